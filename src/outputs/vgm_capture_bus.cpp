#include "outputs/vgm_capture_bus.h"

#include <cmath>
#include <limits>

#include "hardware/opl_port.h"
#include "outputs/vgm_format.h"

namespace vrc7opl {

namespace {
// Every count in the header is 32 bits wide.
constexpr std::uint64_t fieldMax = std::numeric_limits<std::uint32_t>::max();
}  // namespace

VgmCaptureBus::VgmCaptureBus(std::FILE* file) : file_(file), time_(vgmSampleRate) {
    const auto placeholder = packVgmHeader({});
    file_.append(placeholder.data(), placeholder.size());
}

void VgmCaptureBus::catchUp() {
    const std::uint64_t wait = time_.takeWait();
    if (wait == 0) return;
    commands_.clear();
    appendVgmWait(commands_, wait);
    file_.append(commands_.data(), commands_.size());
    if (time_.waited() > fieldMax) file_.fail("the music is too long for a VGM file");
}

void VgmCaptureBus::write(std::uint16_t port, std::uint8_t value) {
    const auto reg = opl_.registerOf(port, value);
    if (!reg) return;
    catchUp();
    const std::uint8_t command[] = {vgmYm3812Write, *reg, value};
    file_.append(command, sizeof command);
    if (file_.size() + 1 + gd3_.size() > fieldMax) file_.fail("too many writes for a VGM file");
}

std::optional<Failure> VgmCaptureBus::finish() {
    catchUp();
    const std::uint8_t end = vgmEndOfData;
    file_.append(&end, 1);
    const std::uint64_t dataBytes = file_.size() - vgmHeaderSize;
    file_.append(gd3_.data(), gd3_.size());
    if (file_.size() > fieldMax) file_.fail("too many writes for a VGM file");
    const auto header = packVgmHeader({static_cast<std::uint32_t>(time_.waited()),
                                       static_cast<std::uint32_t>(dataBytes),
                                       static_cast<std::uint32_t>(gd3_.size())});
    file_.finish(header.data(), header.size());
    return file_.failure();
}

}  // namespace vrc7opl
