/*
 * Writes register traffic to a VGM file as it arrives and fills in the header last. Both write
 * paths call catchUp first, which turns the music time passed since the last write into a wait
 * command, then build their commands in the shared commands_ buffer and append them. finish must
 * come last, since only then are the totals known.
 */
#include "outputs/vgm_capture_bus.h"

#include <cmath>
#include <limits>

#include "formats/vgm.h"

namespace vrc7opl {

namespace {
// Every count in the header is 32 bits wide.
constexpr std::uint64_t fieldMax = std::numeric_limits<std::uint32_t>::max();

std::vector<std::uint8_t> ym3812Header(const VgmLayout& layout, std::uint32_t nesApuClock) {
    return packVgmHeader(vgm::ym3812ClockField, ym3812Clock, layout, nesApuClock);
}
}  // namespace

VgmCaptureBus::VgmCaptureBus(std::FILE* file) : file_(file), time_(vgmSampleRate) {
    // The header grows at the end if the 2A03 came.
    const auto placeholder = ym3812Header({}, 0);
    file_.append(placeholder.data(), placeholder.size());
}

void VgmCaptureBus::append(const std::vector<std::uint8_t>& commands) {
    file_.append(commands.data(), commands.size());
    // The extra 1 is the end command still to come; with the tag's size added, the limit trips
    // while capturing and not only in finish.
    if (file_.size() + 1 + gd3_.size() > fieldMax) file_.fail("too many writes for a VGM file");
}

void VgmCaptureBus::catchUp() {
    const std::uint64_t wait = time_.takeWait();
    if (wait == 0) return;
    commands_.clear();
    // What apu_ still holds belongs before this wait; flushed after it, those writes would play
    // late.
    apu_.flush(commands_);
    appendVgmWait(commands_, wait);
    append(commands_);
    if (time_.waited() > vgmMaxSamples) file_.fail(std::string(vgmTooLongReason));
}

void VgmCaptureBus::writeRegister(std::uint8_t bank, std::uint8_t reg, std::uint8_t value) {
    if (bank != 0) return;
    catchUp();
    commands_.clear();
    // catchUp returns early when no time has passed, so apu_ is flushed here too, keeping its
    // writes ahead of this one.
    apu_.flush(commands_);
    commands_.insert(commands_.end(), {vgm::ym3812Write, reg, value});
    append(commands_);
}

void VgmCaptureBus::writeSource(SoundChip chip, std::uint16_t reg, std::uint8_t value) {
    if (chip != SoundChip::Apu2a03) return;
    catchUp();
    commands_.clear();
    apu_.write(reg, value, commands_);
    append(commands_);
}

std::optional<Failure> VgmCaptureBus::finish() {
    catchUp();
    commands_.clear();
    apu_.flush(commands_);
    commands_.push_back(vgm::endOfData);
    file_.append(commands_.data(), commands_.size());
    // Measured after the end command and before the tag, so it covers the first and leaves out the
    // second.
    const std::uint64_t dataBytes = file_.size() - vgm::packedHeaderSize;
    file_.append(gd3_.data(), gd3_.size());
    if (file_.size() > fieldMax) file_.fail("too many writes for a VGM file");
    const auto header = ym3812Header(
        {static_cast<std::uint32_t>(time_.waited()), static_cast<std::uint32_t>(dataBytes),
         static_cast<std::uint32_t>(gd3_.size())},
        apu_.clock());
    file_.growHeader(vgm::packedHeaderSize, header.size());
    file_.finish(header.data(), header.size());
    return file_.failure();
}

}  // namespace vrc7opl
