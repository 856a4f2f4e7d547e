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
// is written, with a wait up to it, and a wait up to each play tick. Times are exact: cycles count
// from the start and each event's time is rounded from there, so nothing drifts. The song ends
// after its length, or after 5 s in which every VRC7 channel is keyed off, whichever comes first.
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
    // The song's summary and what it uses that is not heard; at the end, the console's
    // channels that its PLAY turned on later; a file without the VRC7 is refused.
    std::vector<std::string> notices(std::string_view fileName) const override;
    std::vector<std::string> endNotices(std::string_view fileName) const override;
    std::optional<Failure> refusal(std::string_view fileName) const override;
    const NsfImage& image() const { return image_; }
    int song() const { return song_; }
    // Where the song ends at the latest; nothing: only the silence ends it.
    std::optional<Ticks> length() const { return length_; }
    // The length is the file's own (an NSFe's time and fade).
    bool lengthKnown() const { return lengthKnown_; }
    // The program enabled the console's own channels, which are not heard here.
    bool consoleChannelsUsed() const { return memory_.consoleChannels; }
    // Declared chips other than the VRC7 whose registers the program wrote (nsf:: bits).
    std::uint8_t otherChipsUsed() const { return memory_.otherChips; }

    // Silence this long, every VRC7 channel keyed off, ends a song.
    static constexpr Ticks silenceLength = 5 * ticksPerSecond;
    // An INIT that runs longer is taken for one that never returns.
    static constexpr std::uint64_t initCycleBudget = 1'000'000;

  private:
    struct Ratio {
        std::uint64_t num = 1;
        std::uint64_t den = 1;
    };
    struct PendingWrite {
        std::uint64_t cycle = 0;
        std::uint8_t registerNumber = 0;
        std::uint8_t value = 0;
    };

    std::optional<Failure> startSong();
    void callRoutine(std::uint16_t address, std::uint64_t atCycle);
    Failure jamFailure(const char* routine) const;
    void takeWrites();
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
    std::optional<Ticks> silentSince_;
    // The console's channels were on once INIT returned: the lines at the start told them.
    bool consoleAtStart_ = false;
};

// The NSF's and NSFe's row of the registry.
extern const InputFormatRow nsfFormat;

}  // namespace vrc7opl
