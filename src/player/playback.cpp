/*
 * Turns an input's events into chip register writes and waits, one step at a time, against a music
 * time that is added up from the waits and never read from a clock. Writes that a translation asks
 * for later go into a queue ordered by due time, and the waits are cut short so that each leaves
 * when due. A successful open() has to come before step(), which otherwise ends at once; finish()
 * drops what is queued and silences the chips. Counting an input ahead runs these same steps into
 * a silent bus, so both follow one set of rules.
 */
#include "player/playback.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/printable_text.h"
#include "translate/chip_translations.h"
#include "translate/patches.h"

namespace vrc7opl {

std::string ym2413Notice(std::string_view fileName) {
    return printableText(fileName) + " is a YM2413 song; playing its nine channels";
}

std::vector<std::string> inputNotices(const InputInfo& info, std::string_view fileName) {
    std::vector<std::string> lines;
    if (info.gd3) {
        if (std::string summary = gd3Summary(*info.gd3); !summary.empty())
            lines.push_back(std::move(summary));
    }
    if (info.holds(SoundChip::Ym2413)) lines.push_back(ym2413Notice(fileName));
    if (info.reader) {
        for (std::string& line : info.reader->notices(fileName)) lines.push_back(std::move(line));
    }
    return lines;
}

InstrumentSet defaultInstrumentSet(const InputDescription& input) {
    return input.format == "dump" ? InstrumentSet::Original : InstrumentSet::Chip;
}

// Only the 2A03 can go unheard here, so an input without it gets nothing back. Listed alone, it
// sets nothingElse; beside one chip that plays on the OPL, nothingElse stays false and the line is
// merely told.
std::optional<UnheardChips> unheardChips(const InputDescription& input, std::string_view fileName,
                                         std::string_view why) {
    if (!input.holds(SoundChip::Apu2a03)) return std::nullopt;
    return UnheardChips{
        printableText(fileName) + ": the NES's own channels are not heard on this output (" +
            std::string(why) + ")",
        std::ranges::none_of(input.chips,
                             [](const SourceChip& source) { return playsOnOpl(source.chip); })};
}

// The seconds lower the limit only when they bound every input; otherwise they just reach the
// reader through open(). Negative seconds count as 0, and a limit of 0 makes the first step the
// end.
Playback::Playback(PortBus& bus, FileCalls files, PlaybackSettings settings)
    : bus_(bus),
      port_(bus),
      files_(std::move(files)),
      nsfOptions_(settings.nsf),
      chosenInstruments_(settings.instruments) {
    // Until an input is open, a dump's: the start-up before it adds what a set adds at open.
    translation_.instruments = settings.instruments.value_or(InstrumentSet::Original);
    // No input plays past a day, nor past the seconds the user set, whatever its own length.
    if (settings.nsf.secondsBoundAll && settings.nsf.seconds)
        lengthLimit_ = std::min(
            lengthLimit_, static_cast<Ticks>(std::llround(std::max(*settings.nsf.seconds, 0.0) *
                                                          static_cast<double>(ticksPerSecond))));
}

void startUpMixer(OplPort& port) { port.setMixerFmVolume(); }

void Playback::startUpChip() {
    // The qualified name is needed: inside the class the plain one finds this member, which takes
    // no arguments.
    vrc7opl::startUpChip(port_, translation_);
    startedUp_ = true;
}

// The clear has to come first, since it would wipe whatever the instrument set and the rhythm
// depth write after it.
void startUpChip(OplPort& port, TranslationState& translation) {
    port.clearAllRegisters();
    afterStartUpSweep(translation, port);
    initPatchTable(translation.patches);
    port.writeRhythmDepth(opl::deepAmAndVibrato);
}

// The old input is dropped before the new one is tried, so after a failure there is no input and
// no chip list, and the translation is left as it was.
std::optional<Failure> Playback::open(const std::string& path, std::function<bool()> stopCheck) {
    close();
    input_.reset();
    inputChips_.clear();
    auto opened = openInput(
        path, files_,
        InputOptions{std::move(stopCheck), loopReplay_, nsfOptions_.track, nsfOptions_.seconds,
                     nsfOptions_.knownLength, nsfOptions_.secondsBoundAll});
    if (auto* failure = std::get_if<Failure>(&opened)) return std::move(*failure);
    input_ = std::get<std::unique_ptr<Input>>(std::move(opened));
    // The chip the song was written for, and the set its format plays with, are known now. A
    // chip started up before the open gets what they add after the start-up sweep.
    const SoundChip startedAs = translation_.chip;
    const InstrumentSet startedWith = translation_.instruments;
    const InputDescription description = input_->description();
    translation_.instruments = chosenInstruments_.value_or(defaultInstrumentSet(description));
    // Set afresh, so that a chip chosen by an earlier open does not carry over when no listed chip
    // is accepted below.
    translation_.chip = SoundChip::Vrc7;
    inputChips_ = description.chips;
    for (const SourceChip& source : description.chips)
        if (beginChip(translation_, source.chip, source.clock)) break;
    // For example, a chip started with no set chosen has the original one; a VGM then changes it
    // to the chip's own, and the additions are sent again. Before any start-up nothing is sent, as
    // startUpChip() will use the values set here.
    if (startedUp_ && (translation_.chip != startedAs || translation_.instruments != startedWith))
        afterStartUpSweep(translation_, port_);
    return std::nullopt;
}

// Turns delays into due times, so it must run before the music time moves on: a delay of 5 asked
// for at 100 is due at 105.
void Playback::takeLaterWrites() {
    for (const LaterWrite& later : translation_.later) {
        const PendingWrite write{counts_.elapsed + later.after, later.reg, later.value};
        // The upper bound lands behind equal due times: a new 105 among 105, 105, 110 goes in
        // third, which keeps the order of asking.
        const auto at =
            std::upper_bound(pending_.begin(), pending_.end(), write.due,
                             [](Ticks due, const PendingWrite& other) { return due < other.due; });
        pending_.insert(at, write);
    }
    translation_.later.clear();
}

// With 100 ticks left and a write due in 30, this gives a wait of 30; the write goes out in the
// next step, and a wait of 70 follows.
PlaybackStep Playback::nextWait() {
    Ticks length = std::min(waitLeft_, lengthLimit_ - counts_.elapsed);
    if (!pending_.empty()) length = std::min(length, pending_.front().due - counts_.elapsed);
    waitLeft_ -= length;
    counts_.elapsed += length;
    return {StepKind::Wait, length};
}

PlaybackStep Playback::step() {
    // What the last write asked for counts from its time, which is still now.
    if (!translation_.later.empty()) takeLaterWrites();
    // Tested before the queue, so a write due exactly at the limit is not sent.
    if (counts_.elapsed >= lengthLimit_) return {StepKind::End};
    if (!pending_.empty() && pending_.front().due <= counts_.elapsed) {
        const PendingWrite write = pending_.front();
        pending_.erase(pending_.begin());
        port_.writeRegister(write.reg, write.value);
        return {StepKind::ScheduledWrite};
    }
    // The input is not read again until its last wait is used up, however many pieces that takes.
    if (waitLeft_ > 0) return nextWait();
    // Goes round again only for writes that no translation takes; every other event returns a
    // step.
    for (;;) {
        NextEventResult result = input_ ? input_->nextEvent() : InputEvent::end();
        if (auto* failure = std::get_if<Failure>(&result)) {
            if (failure->isInterrupted()) return {StepKind::Stopped};
            return {StepKind::ReadFailed, 0, std::move(*failure)};
        }
        const InputEvent& event = std::get<InputEvent>(result);
        switch (event.kind) {
            case InputEventKind::Write:
                translation_.now = counts_.elapsed;
                // A chip with no translation is not played: its write is passed by. The 2A03's
                // goes to the output's card source (none: dropped there), and counts unless it
                // is the reader's set-up of every file.
                if (!routeChipWrite(translation_, port_, event.chip, event.registerNumber,
                                    event.value))
                    continue;
                // A set-up write, or one that is not music, still reaches the output and makes a
                // step, but leaves the counts alone.
                if (!event.setUp && isMusicWrite(event.chip, event.registerNumber)) {
                    ++counts_.registerWrites;
                    if (!playsOnOpl(event.chip)) ++counts_.cardSourceWrites;
                }
                return {StepKind::RegisterWrite};
            case InputEventKind::Wait:
                // Counted here and not in nextWait(), so a wait cut into several pieces is still
                // one frame.
                ++counts_.frames;
                // A slow line lets the wait's writes leave before it is waited out.
                bus_.frameEnd();
                // Once a wait: a device that is gone ends the run instead of being written on.
                if (auto failure = bus_.failure()) return {StepKind::OutputFailed, 0, *failure};
                waitLeft_ = event.length;
                return nextWait();
            case InputEventKind::TruncatedPair:
                return {StepKind::TruncatedPair};
            case InputEventKind::End:
                return {StepKind::End};
        }
        return {StepKind::End};
    }
}

std::uint64_t Playback::bytesRead() const { return input_ ? input_->bytesRead() : 0; }

InputInfo Playback::inputInfo() const {
    InputInfo info;
    if (!input_) return info;
    // Assigns only the description part of the info; the reader is filled in separately.
    static_cast<InputDescription&>(info) = input_->description();
    info.reader = input_.get();
    return info;
}

std::uint64_t Playback::loopsCompleted() const { return input_ ? input_->loopsCompleted() : 0; }

// The queue is emptied so that no later step can send a write to the silenced chip. The flush
// comes last, to send the silencing writes on too.
void Playback::finish() {
    translation_.later.clear();
    pending_.clear();
    waitLeft_ = 0;
    port_.silenceChip();
    for (const SourceChip& source : inputChips_) silenceChip(source.chip, port_);
    bus_.flush();
}

// The reader object is kept, so its byte and loop counts can still be asked for; the next open()
// replaces it.
void Playback::close() {
    if (input_) input_->close();
}

std::optional<PlaybackCounts> countInput(const std::string& path, FileCalls files,
                                         std::function<bool()> stopCheck, NsfOptions nsf) {
    // Declared before the playback, which keeps a reference to it and so must be destroyed first.
    SilentBus nowhere;
    Playback pass(nowhere, std::move(files), {std::nullopt, std::move(nsf)});
    // A returned value here is a failure, so the test is true when the open went wrong.
    if (pass.open(path, std::move(stopCheck))) return std::nullopt;
    for (;;) {
        switch (pass.step().kind) {
            case StepKind::End:
                return pass.counts();
            case StepKind::ReadFailed:
            case StepKind::Stopped:
            case StepKind::OutputFailed:
                return std::nullopt;
            case StepKind::RegisterWrite:
            case StepKind::Wait:
            case StepKind::ScheduledWrite:
            case StepKind::TruncatedPair:
                break;
        }
    }
}

}  // namespace vrc7opl
