#include "outputs/vgm_capture_bus.h"

#include <cmath>
#include <limits>

#include "formats/vgm.h"

namespace vrc7opl {

namespace {
// Every count in the header is 32 bits wide.
constexpr std::uint64_t fieldMax = std::numeric_limits<std::uint32_t>::max();

std::array<std::uint8_t, vgm::packedHeaderSize> ym3812Header(const VgmLayout& layout) {
    return packVgmHeader(vgm::ym3812ClockField, ym3812Clock, layout);
}
}  // namespace

VgmCaptureBus::VgmCaptureBus(std::FILE* file) : file_(file), time_(vgmSampleRate) {
    const auto placeholder = ym3812Header({});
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

void VgmCaptureBus::writeRegister(std::uint8_t bank, std::uint8_t reg, std::uint8_t value) {
    if (bank != 0) return;
    catchUp();
    const std::uint8_t command[] = {vgm::ym3812Write, reg, value};
    file_.append(command, sizeof command);
    if (file_.size() + 1 + gd3_.size() > fieldMax) file_.fail("too many writes for a VGM file");
}

std::optional<Failure> VgmCaptureBus::finish() {
    catchUp();
    const std::uint8_t end = vgm::endOfData;
    file_.append(&end, 1);
    const std::uint64_t dataBytes = file_.size() - vgm::packedHeaderSize;
    file_.append(gd3_.data(), gd3_.size());
    if (file_.size() > fieldMax) file_.fail("too many writes for a VGM file");
    const auto header = ym3812Header({static_cast<std::uint32_t>(time_.waited()),
                                      static_cast<std::uint32_t>(dataBytes),
                                      static_cast<std::uint32_t>(gd3_.size())});
    file_.finish(header.data(), header.size());
    return file_.failure();
}

}  // namespace vrc7opl
