#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hardware/opl_port.h"
#include "hardware/port_bus.h"
#include "input/input_reader.h"
#include "input/open_input.h"
#include "platform/failure.h"
#include "platform/file_calls.h"
#include "translate/instrument_set.h"
#include "translate/translation_state.h"

namespace vrc7opl {

// What one step of playback did.
enum class StepKind {
    RegisterWrite,   // a chip's register write went through its translation to the output
    Wait,            // a wait: the host waits it out, or moves its virtual card on
    ScheduledWrite,  // a write the translation asked for at this time went to the chip
    TruncatedPair,   // an address line without its data line ended the input
    End,             // the input ended
    Stopped,         // the stop check asked to stop while the reader skipped records
    ReadFailed,      // the OS refused a block read of the input, or the input is bad
    OutputFailed,    // the output lost writes (a full disk, a device that is gone)
};

struct PlaybackStep {
    StepKind kind = StepKind::End;
    // Wait: its length.
    Ticks length = 0;
    // ReadFailed: the failure report's reason, module and byte offset; OutputFailed: the
    // output's message.
    Failure failure{};
};

// What the hosts tell about the input before playing it: what the file tells of itself, and its
// reader for the lines only it can give (valid while the playback's input is open; null before
// an input is open).
struct InputInfo : InputDescription {
    const InputReader* reader = nullptr;
};

// "FILE is a YM2413 song; playing its nine channels". Whether the song turns its rhythm section
// on is known only once it has played, after the line.
std::string ym2413Notice(std::string_view fileName);

// The stderr lines, without the program's prefix, that tell what is played: the GD3 summary,
// and that a YM2413 song plays as one; the reader's own (an NSF's summary and what it uses that
// is not played).
std::vector<std::string> inputNotices(const InputInfo& info, std::string_view fileName);

// What has played so far.
struct PlaybackCounts {
    std::uint64_t frames = 0;  // waits
    std::uint64_t registerWrites = 0;
    // Of them, the writes of chips the card plays with a source of its own (the 2A03's).
    std::uint64_t cardSourceWrites = 0;
    Ticks elapsed = 0;  // the music time: the waits' lengths added up
};

// The chip's start-up, in two steps because the player's banner comes between them: the
// mixer's FM volume; then the clear sweep, what the instrument set adds after it, the patch
// table and register 0xBD.
void startUpMixer(OplPort& port);
void startUpChip(OplPort& port, TranslationState& translation);

// The instrument set an input plays with when none is chosen: a register dump the DOS
// player's own (original), every other format (VGM, NSF) the chip's own sound (chip).
InstrumentSet defaultInstrumentSet(const InputDescription& input);

// An output that drops the writes of the chips the card plays with a source of its own (the
// 2A03's: a real chip, a log, a DRO file): what it tells of an input that has such a chip,
// refused at the open when it has nothing else, else told at the first such write (an NSF
// always has the console, but a VRC7 song may never write it).
struct UnheardChips {
    // "FILE: the NES's own channels are not heard on this output (WHY)", without the prefix.
    std::string line;
    // Nothing else of the input plays: the output refuses it, with the line.
    bool nothingElse = false;
};
// Nothing when every chip of the input plays on the OPL.
std::optional<UnheardChips> unheardChips(const InputDescription& input, std::string_view fileName,
                                         std::string_view why = "it has no emulated card");

// What a run is set to play with.
struct PlaybackSettings {
    // Nothing: the input's format chooses (defaultInstrumentSet).
    std::optional<InstrumentSet> instruments{};
    // An NSF's song and how long it plays (see NsfReader).
    NsfOptions nsf{};
};

// One run's playback, the same for the player (real time) and the renderer (virtual time): it
// owns the input, the translation state and the OPL port, and moves on one step at a time.
// The hosts do what lies between the steps: pacing frames, polling keys, moving a card on.
class Playback {
  public:
    explicit Playback(PortBus& bus, FileCalls files = systemFileCalls(),
                      PlaybackSettings settings = {});
    Playback(const Playback&) = delete;
    Playback& operator=(const Playback&) = delete;

    // The chip's start-up (startUpMixer, startUpChip above) on this run's port.
    void startUpMixer() { vrc7opl::startUpMixer(port_); }
    void startUpChip();

    // Opens the input (see openInput), and plays it as the chip it was written for, the first of
    // its description's with a translation (see translate/chip_translations.h): a VGM without the
    // VRC7 bit as a YM2413, whatever the instrument set; with the set chosen, or else its
    // format's (defaultInstrumentSet).
    // `stopCheck` is asked between block reads (a long stretch of skipped records makes no step);
    // when it stops the open, the failure is an interruption.
    std::optional<Failure> open(const std::string& path, std::function<bool()> stopCheck = {});
    // A VGM goes back to its loop offset at its end, for ever (see VgmReader); call before open.
    void setLoopReplay(bool replay) { loopReplay_ = replay; }
    // Reads the next event and applies it.
    PlaybackStep step();
    // Every register cleared (all channels keyed off), the input's other chips silenced (the
    // 2A03's channels off), and the writes sent on; the writes still due later are dropped.
    void finish();
    void close();

    const PlaybackCounts& counts() const { return counts_; }
    // Bytes taken from the input file so far (compressed, for a VGZ).
    std::uint64_t bytesRead() const;
    InputInfo inputInfo() const;
    // Times the input has gone back to its loop point (a VGM's loop offset).
    std::uint64_t loopsCompleted() const;
    const TranslationState& translation() const { return translation_; }
    TranslationState& translation() { return translation_; }

  private:
    // A write the translation asked for, due at a music time.
    struct PendingWrite {
        Ticks due = 0;
        std::uint8_t reg = 0;
        std::uint8_t value = 0;
    };
    void takeLaterWrites();
    // The next piece of the input's wait in progress: up to its end, or to the next write due
    // before it.
    PlaybackStep nextWait();

    PortBus& bus_;
    OplPort port_;
    TranslationState translation_;
    FileCalls files_;
    NsfOptions nsfOptions_;
    std::optional<InstrumentSet> chosenInstruments_;
    bool loopReplay_ = false;
    bool startedUp_ = false;
    std::unique_ptr<Input> input_;
    std::vector<SourceChip> inputChips_;  // the open input's, silenced at the end
    PlaybackCounts counts_;
    // In order of their due times; of equal ones, in the order they were asked for.
    std::vector<PendingWrite> pending_;
    Ticks waitLeft_ = 0;
    // Where the music ends at the latest (see the constructor).
    Ticks lengthLimit_ = maxMusicLength;
};

// What the input at `path` holds (frames, writes, music time), by a quick pass that plays it to
// no output; nothing when it cannot be opened or read to its end, or `stopCheck` (asked between
// block reads) said stop. An NSF plays with `nsf`'s song and length.
std::optional<PlaybackCounts> countInput(const std::string& path,
                                         FileCalls files = systemFileCalls(),
                                         std::function<bool()> stopCheck = {}, NsfOptions nsf = {});
inline std::optional<std::uint64_t> countFrames(const std::string& path,
                                                FileCalls files = systemFileCalls()) {
    const auto counts = countInput(path, std::move(files));
    return counts ? std::optional(counts->frames) : std::nullopt;
}

}  // namespace vrc7opl
