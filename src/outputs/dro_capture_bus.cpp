/*
 * Builds a DRO capture behind a placeholder header and the codemap. Each write that the codemap
 * knows is preceded by the delay owed since the last one, and finish() replaces the header once
 * the pair count and length are known. Failures, including counts too large for the header, are
 * kept in file_.
 */
#include "outputs/dro_capture_bus.h"

#include <cmath>
#include <limits>

#include "formats/dro.h"

namespace vrc7opl {

namespace {
constexpr std::uint64_t fieldMax = std::numeric_limits<std::uint32_t>::max();
constexpr std::size_t dataStart = droHeaderSize + droCodemapSize;
constexpr double msPerSecond = 1000.0;
}  // namespace

DroCaptureBus::DroCaptureBus(std::FILE* file) : file_(file), time_(msPerSecond) {
    const auto placeholder = packDroHeader(0, 0);
    file_.append(placeholder.data(), placeholder.size());
    file_.append(droCodemap().data(), droCodemap().size());
}

void DroCaptureBus::catchUp() {
    const std::uint64_t wait = time_.takeWait();
    if (wait == 0) return;
    pairs_.clear();
    appendDroDelay(pairs_, wait);
    file_.append(pairs_.data(), pairs_.size());
    if (time_.waited() > fieldMax) file_.fail("the music is too long for a DRO file");
}

void DroCaptureBus::writeRegister(std::uint8_t bank, std::uint8_t reg, std::uint8_t value) {
    if (bank != 0) return;
    const auto index = droCodemapIndex(reg);
    if (!index) return;
    // Called after both checks, so a dropped write leaves the delay to grow whole until the next
    // kept one.
    catchUp();
    const std::uint8_t pair[] = {*index, value};
    file_.append(pair, sizeof pair);
    if ((file_.size() - dataStart) / 2 > fieldMax) file_.fail("too many writes for a DRO file");
}

std::optional<Failure> DroCaptureBus::finish() {
    catchUp();
    // Counted after catchUp(), so the last delay is included: 10 bytes past dataStart make 5
    // pairs.
    const auto header = packDroHeader(static_cast<std::uint32_t>((file_.size() - dataStart) / 2),
                                      static_cast<std::uint32_t>(time_.waited()));
    file_.finish(header.data(), header.size());
    return file_.failure();
}

}  // namespace vrc7opl
