/*
 * Captures a render's register writes into a VGM, VGZ or DRO file, with an optional port log
 * beside it. create() opens the files under temporary names and picks one capture bus; after that
 * each write goes to the port log first and then to that bus. Time reaches the capture bus through
 * toMusic(), while the port log reads it from the caller's music counter. finish() has to come
 * last: it ends the capture, compresses it for VGZ and only then renames the result to the
 * requested path.
 */
#include "capture_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "card/emulated_card.h"
#include "formats/vgm.h"
#include "outputs/gzip_file.h"
#include "outputs/log_bus.h"
#include "platform/printable_text.h"
#include "platform/signals.h"

namespace vrc7opl {

// Sets only the message, so an interruption's exit status would be lost here: callers return an
// interrupted failure as it is.
Failure cannot(const char* verb, const std::string& path, const std::string& reason) {
    return Failure{std::string("cannot ") + verb + " '" + printableText(path) + "': " + reason};
}

std::variant<std::unique_ptr<PortBus>, Failure> openPortLog(const std::string& path,
                                                            const Ticks& music) {
    // The lambda holds a reference, not a copy: the caller's counter must outlive the log, and
    // each later update to it shows in the log's times.
    auto log = LogBus::create(path, [&music] { return secondsAt(music); });
    if (auto* failure = std::get_if<Failure>(&log))
        return failure->isInterrupted() ? *failure : cannot("create", path, failure->message);
    return std::unique_ptr<PortBus>(std::move(std::get<std::unique_ptr<LogBus>>(log)));
}

std::optional<Failure> CaptureOutput::create(const Ticks& music, std::optional<Ticks>) {
    const std::string& path = options_.outputPath;
    output_ = std::make_unique<TemporaryOutput>(path);
    if (!output_->created()) return cannot("create", path, std::strerror(errno));
    // A gzip stream cannot go back to fill in the header: the VGM is made whole first.
    std::string capturePath = output_->path();
    if (options_.format == OutputFormat::Vgz) {
        // For VGZ the capture bus writes to this second temporary file, and output_ stays without
        // data until finish() compresses into it.
        uncompressed_ = std::make_unique<TemporaryOutput>(path);
        if (!uncompressed_->created()) return cannot("create", path, std::strerror(errno));
        capturePath = uncompressed_->path();
    }
    std::FILE* file = std::fopen(capturePath.c_str(), "w+b");
    if (!file) return cannot("create", path, std::strerror(errno));
    // VGM and VGZ share one bus, as they differ only in the later compression. Exactly one of dro_
    // and vgm_ is set from here on, which onCapture() relies on.
    if (options_.format == OutputFormat::Dro)
        dro_ = std::make_unique<DroCaptureBus>(file);
    else
        vgm_ = std::make_unique<VgmCaptureBus>(file);
    if (!options_.portLogPath.empty()) {
        auto log = openPortLog(options_.portLogPath, music);
        if (auto* failure = std::get_if<Failure>(&log)) return *failure;
        portLog_ = std::move(std::get<std::unique_ptr<PortBus>>(log));
    }
    return std::nullopt;
}

std::optional<UnheardChips> CaptureOutput::unheard(const InputDescription& input,
                                                   const std::string& fileName) const {
    // A VGM or VGZ carries the 2A03 as VGM 1.61's NES APU beside the YM3812.
    if (options_.format != OutputFormat::Dro) return std::nullopt;
    return unheardChips(input, fileName);
}

std::optional<Failure> CaptureOutput::refusal(const InputDescription& input) const {
    // An input of unknown length is let through, since there is nothing to measure yet.
    if (options_.format == OutputFormat::Dro || !input.length || vgmHoldsMusic(*input.length))
        return std::nullopt;
    return cannot("write", options_.outputPath, std::string(vgmTooLongReason));
}

void CaptureOutput::setGd3(std::vector<std::uint8_t> tag) {
    if (vgm_) vgm_->setGd3(std::move(tag));
}

void CaptureOutput::toMusic(Ticks music) {
    // The port log needs no call here, because it looks up the music time itself.
    onCapture([&](auto& bus) { bus.advanceTo(music); });
}

void CaptureOutput::writeRegister(std::uint8_t bank, std::uint8_t reg, std::uint8_t value) {
    onEveryBus([&](PortBus& bus) { bus.writeRegister(bank, reg, value); });
}

void CaptureOutput::writeMixer(std::uint8_t reg, std::uint8_t value) {
    onEveryBus([&](PortBus& bus) { bus.writeMixer(reg, value); });
}

void CaptureOutput::writeSource(SoundChip chip, std::uint16_t reg, std::uint8_t value) {
    onEveryBus([&](PortBus& bus) { bus.writeSource(chip, reg, value); });
}

void CaptureOutput::flush() {
    if (portLog_) portLog_->flush();
    onCapture([](auto& bus) { bus.flush(); });
}

std::optional<Failure> CaptureOutput::captureFailure() const {
    if (vgm_) return vgm_->failure();
    if (dro_) return dro_->failure();
    return std::nullopt;
}

std::optional<Failure> CaptureOutput::failure() const {
    // The capture file's failure comes before the port log's. failedPath() tests in the same
    // order, so the path and the message belong together.
    if (auto failure = captureFailure()) return failure;
    return portLog_ ? portLog_->failure() : std::nullopt;
}

const std::string& CaptureOutput::failedPath() const {
    // Without any failure this still gives the port log's path, so it means something only after
    // failure() has returned one.
    return captureFailure() ? options_.outputPath : options_.portLogPath;
}

std::optional<Failure> CaptureOutput::finish(Ticks music) {
    // The same length as a WAV render: the music, then the final sweep's decay.
    onCapture([&](auto& bus) {
        // The cast drops any fraction of a tick.
        bus.advanceTo(music + static_cast<Ticks>(stopDecaySeconds * ticksPerSecond));
    });
    // The capture must be ended before gzipFile() below, which reads it back by its path.
    if (const auto failure = onCapture([](auto& bus) { return bus.finish(); }))
        return cannot("write", options_.outputPath, failure->message);
    if (portLog_) {
        // Flushed before failure() is asked, so that an error in writing the last buffered lines
        // is still seen, and seen before the capture gets its final name.
        portLog_->flush();
        if (const auto failure = portLog_->failure())
            return cannot("write", options_.portLogPath, failure->message);
    }
    const auto stopRequested = [] { return pendingStopSignal() != 0; };
    if (uncompressed_)
        if (const auto failure = gzipFile(uncompressed_->path(), output_->path(), stopRequested))
            return failure->isInterrupted()
                       ? failure
                       : cannot("write", options_.outputPath, failure->message);
    // A stop signal up to the last moment leaves no file.
    if (stopRequested()) return Failure::interrupted();
    // The one step that touches the requested path: each earlier return leaves whatever stood
    // there as it was.
    if (!output_->commitAs(options_.outputPath))
        return cannot("create", options_.outputPath, std::strerror(errno));
    return std::nullopt;
}

}  // namespace vrc7opl
