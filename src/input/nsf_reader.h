#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "formats/nsf.h"
#include "input/cpu6502.h"
#include "input/input_event.h"
#include "input/input_formats.h"
#include "input/input_reader.h"
#include "input/nsf_memory.h"
#include "platform/failure.h"
#include "platform/file_calls.h"

namespace vrc7opl {

// Runs an NSF's or NSFe's program on a 6502 and hands out the same events as the other
// readers: each VRC7 register write (the VRC7's, by the port it went to) at the cycle its data port
// is written, and each 2A03 write ($4000-$4013, $4015, $4017) at its cycle, in cycle order, with
// a wait up to each and up to each play tick. The 2A03 runs beside the 6502 (NsfMemory): the
// song's first write is its region (pseudo-register 0x21), and each DMC sample byte's start is a
// write of pseudo-register 0x20 at its cycle, the CPU idle or not. Times are exact: cycles count
// from the start and each event's time is rounded from there, so nothing drifts. The song ends
// after its length, or after 5 s in which no chip sounds, whichever comes first.
class NsfReader final : public InputReader {
  public:
    explicit NsfReader(FileCalls calls = systemFileCalls());
    NsfReader(const NsfReader&) = delete;
    NsfReader& operator=(const NsfReader&) = delete;

    void setOptions(NsfOptions options) { options_ = std::move(options); }
    // Called between block reads; when it returns true, the start ends in an interruption.
    void setStopCheck(std::function<bool()> stopCheck) { stopCheck_ = std::move(stopCheck); }

    // Opens the file, reads it and runs the song's INIT; a failure says why it cannot play.
    std::optional<Failure> open(const std::string& fileName);
    // The same for the file open at `fd`, whose first bytes `firstBytes` have been read
    // already, and where the file ended after them; the reader closes it.
    std::optional<Failure> start(int fd, std::vector<std::uint8_t> firstBytes = {},
                                 bool fileEnded = false);
    // The same for a file's bytes, all of them unless `wholeFile` is off (see parseNsf).
    std::optional<Failure> load(std::vector<std::uint8_t> bytes, bool wholeFile = true);
    NextEventResult nextEvent() override;
    void close() override;

    std::uint64_t bytesRead() const override { return bytesRead_; }
    // The song of how many, its length and fade, its titles (see nsf_description.h).
    InputDescription description() const override;
    // The song's summary, what plays and what it uses that is not heard.
    std::vector<std::string> notices(std::string_view fileName) const override;
    // A song of no length has nothing to play.
    std::optional<Failure> refusal(std::string_view fileName) const override;
    const NsfImage& image() const { return image_; }
    int song() const { return song_; }
    // Where the song ends at the latest; nothing: only the silence ends it.
    std::optional<Ticks> length() const { return length_; }
    // The length is the file's own (an NSFe's time and fade).
    bool lengthKnown() const { return lengthKnown_; }
    // The file asked for more than maxMusicLength, which is what it plays.
    bool lengthCapped() const { return lengthCapped_; }
    // Declared chips other than the VRC7 whose registers the program wrote (nsf:: bits).
    std::uint8_t otherChipsUsed() const { return memory_.otherChips; }
    // INIT had not returned within initCycleBudget: it plays on as the song, without PLAY
    // until it returns.
    bool initPlaysOn() const { return initPlaysOn_; }

    // Silence this long, every VRC7 channel keyed off and the 2A03 silent, ends a song.
    static constexpr Ticks silenceLength = 5 * ticksPerSecond;
    // An INIT that runs longer is taken for one that plays its song itself.
    static constexpr std::uint64_t initCycleBudget = 1'000'000;

  private:
    struct Ratio {
        std::uint64_t num = 1;
        std::uint64_t den = 1;
    };
    struct PendingWrite {
        std::uint64_t cycle = 0;
        SoundChip chip = SoundChip::Vrc7;
        std::uint8_t registerNumber = 0;
        std::uint8_t value = 0;
        bool setUp = false;
    };

    std::optional<Failure> startSong();
    void callRoutine(std::uint16_t address, std::uint64_t atCycle);
    Failure jamFailure(const char* routine);
    // Runs the APU up to the CPU's cycle (a running CPU stalls at its fetches), or up to
    // `idleUntil` once the routine has returned.
    void runApu(std::optional<std::uint64_t> idleUntil = std::nullopt);
    void takeWrites();
    // The 2A03 is silent now (see silenceLength); checked at each play tick.
    bool apuSilent();
    std::optional<Ticks> silentSince() const;
    // One play tick's events: the CPU's writes before it, the wait up to it, a PLAY called.
    void advance();
    // A wait up to `at`, unless the song ends before: then the wait up to its end and End.
    bool waitUntil(Ticks at, bool playTick = false);
    bool giveWrite(const PendingWrite& write);
    std::uint64_t tickCycle(std::uint64_t tick) const;
    Ticks ticksAt(std::uint64_t cycle) const;

    FileCalls calls_;
    std::function<bool()> stopCheck_;
    NsfOptions options_;
    std::uint64_t bytesRead_ = 0;
    NsfImage image_;
    int song_ = 0;
    std::optional<Ticks> length_;
    bool lengthKnown_ = false;
    bool lengthCapped_ = false;

    NsfMemory memory_;
    Cpu6502 cpu_;
    Ratio cyclesPerTick_;  // CPU cycles per play tick
    Ratio ticksPerCycle_;  // music ticks per CPU cycle
    bool started_ = false;
    bool running_ = false;  // a routine has not returned yet
    std::uint64_t returnedAt_ = 0;
    std::uint64_t nextTick_ = 1;
    std::uint8_t selected_ = 0;  // the VRC7 register the last select chose
    std::deque<PendingWrite> pending_;
    std::deque<InputEvent> events_;
    std::optional<Failure> failure_;  // given out after the events before it
    bool ended_ = false;
    Ticks now_ = 0;  // the music time given out so far
    std::array<bool, 6> keyedOn_{};
    std::optional<Ticks> vrc7SilentSince_;
    std::optional<Ticks> apuSilentSince_;
    std::uint8_t dmcLevel_ = 0;  // at the last check: a change is sound
    bool initPlaysOn_ = false;
    const char* routine_ = "INIT";  // the one running, for a jam's message
};

// The NSF's and NSFe's row of the registry.
extern const InputFormatRow nsfFormat;

}  // namespace vrc7opl
