#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "formats/gd3.h"
#include "formats/vgm.h"
#include "hardware/apu_2a03.h"
#include "input/input_event.h"
#include "input/input_formats.h"
#include "input/input_reader.h"
#include "platform/failure.h"
#include "platform/file_calls.h"

namespace vrc7opl {

// What a VGM tells about itself, for the hosts' lines.
struct VgmInfo {
    VgmHeader header;
    std::optional<Gd3Tag> gd3;  // when the file has one and it could be read before the data
};

// Reads a VGM file, plain or gzip-compressed, front to back in blocks, and hands out the same
// events as the register-dump reader: every YM2413 write is a register write, the VRC7's when
// the header's clock says so, else the YM2413's (whatever registers it reaches: whoever needs
// a VRC7's only keeps those), and each wait command a wait of its exact length. Memory stays
// the same whatever the file's length.
//
// A file with the NES APU (from 1.61) plays the console's sound too, as the 2A03's events: the
// region first (register 0x21, from the header's clock), each 0xB4 write to $4000-$4017, and
// its NES APU RAM blocks both kept in the 32 KB at $8000-$FFFF and told as the sample memory
// of registers 0x22-0x24. A console-side APU runs beside the waits and fetches the DMC's bytes
// from that RAM, as a VGM player's does: each byte the DMC begins is register 0x20 at the
// tick its CPU cycle begins (the waits are split there), so that the card plays the bytes.
class VgmReader final : public InputReader {
  public:
    explicit VgmReader(FileCalls calls = systemFileCalls());
    ~VgmReader() override;
    VgmReader(const VgmReader&) = delete;
    VgmReader& operator=(const VgmReader&) = delete;

    // Opens the file and reads its header and GD3 tag. A failure's message says what is wrong,
    // and failureOffset() where.
    std::optional<Failure> open(const std::string& fileName);
    // Reads the VGM open at `fd`, whose first bytes `firstBytes` (at most blockCapacity) have
    // been read already to tell its format; the reader closes it.
    std::optional<Failure> start(int fd, std::vector<std::uint8_t> firstBytes = {});
    NextEventResult nextEvent() override;
    void close() override;

    // Called between block reads; when it returns true, nextEvent returns an interruption.
    void setStopCheck(std::function<bool()> stopCheck);
    // At the end of the data, go on again at the loop offset, for ever (a loop that waits no
    // sample ends the input). Off: a loop plays once.
    void setLoopReplay(bool replay) { loopReplay_ = replay; }

    // Bytes taken from the file so far, compressed as they are on disk (for progress displays).
    std::uint64_t bytesRead() const override { return rawRead_; }
    const VgmInfo& info() const { return info_; }
    // The chip its writes are, its tag, its total samples and whether it loops.
    InputDescription description() const override;
    // Times the data has gone back to the loop offset.
    std::uint64_t loopsCompleted() const override { return loopsCompleted_; }
    // The samples waited so far.
    std::uint64_t samplesWaited() const { return samples_; }
    // The next command read is the loop's first (a data block's contents still to be skipped
    // come before it): for a writer that keeps the loop in what it makes of the file.
    bool atLoopStart() const override {
        return info_.header.loopStart != 0 && !apuPending() &&
               position() + skipRemaining_ == info_.header.loopStart;
    }

    static constexpr std::size_t blockCapacity = 64 * 1024;
    // A looped part up to this long is kept as it is read, and its passes come from memory;
    // a longer one in a gzip file starts from an inflate checkpoint near the loop offset.
    static constexpr std::size_t loopKeptCapacity = 4 * 1024 * 1024;

  private:
    enum class Fill { More, End, Failed, Interrupted };
    struct Inflater;

    Fill readRaw();
    // Moves the unread bytes to the front of the block and adds what comes next: from the
    // file, the inflater or the kept loop.
    Fill fill();
    Fill produce();
    // After a gzip member: the next member's start, or the end of the stream.
    Fill nextMember();
    bool wantsCheckpoint(std::size_t room) const;
    void keepLoopBytes(std::uint64_t at, const std::uint8_t* bytes, std::size_t count);
    Fill ensure(std::size_t count);
    Fill skip();
    bool seekTo(std::uint64_t offset);
    std::optional<Failure> readGd3();
    // A failure at byte `at` of the uncompressed VGM.
    NextEventResult fault(std::string reason, std::uint64_t at, int errorNumber = 0);
    std::optional<NextEventResult> settle(Fill fill);
    // A gzip file inflated to its end once, so that zlib checks its CRC and length: nothing
    // when they hold, else the fault or the stop.
    std::optional<NextEventResult> checkTrailer();
    std::optional<NextEventResult> endOfData();
    // The steps of open: the state of a fresh file; telling gzip from plain by the first two
    // bytes; the header; and why the file ended or stopped before its header was whole.
    void resetState();
    std::optional<Failure> startInflating(std::vector<std::uint8_t> firstBytes);
    std::optional<Failure> readHeader();
    std::optional<Failure> openFailed(Fill filled);
    // The whole command at `at` in the block, its bytes in `bytes`; or what ends the search
    // there (the end of the data, a fault, a stop). Nothing and no bytes: look again.
    std::optional<NextEventResult> takeCommand(std::uint64_t at,
                                               std::span<const std::uint8_t>& bytes);
    // A data block's header at `at`: its contents are skipped next; a fault when it is wrong.
    std::optional<NextEventResult> startDataBlock(std::span<const std::uint8_t> bytes,
                                                  std::uint64_t at);
    // The event a whole command makes: a register write, or a frame its wait completes.
    std::optional<InputEvent> eventOf(std::span<const std::uint8_t> bytes);
    // The 2A03's next event, when one is due before the next command: the region, the sample
    // memory of a RAM block, or the next part of a wait.
    std::optional<InputEvent> apuEvent();
    // The 2A03 has events due before the next command (the last one's are not all out).
    bool apuPending() const {
        return queued_ || waitEnd_ > now_ || (!ramBlock_ && announceAt_ < announceEnd_);
    }
    // The wait up to the next byte the DMC begins, or to the end of the wait.
    InputEvent nextApuWait();
    // The bytes of an NES APU RAM block into the RAM: its address first.
    void takeRamBytes(const std::uint8_t* bytes, std::size_t count);
    std::uint64_t position() const { return outBase_ + outPosition_; }
    std::uint64_t dataEnd() const;

    FileCalls calls_;
    std::function<bool()> stopCheck_;
    bool loopReplay_ = false;
    int fd_ = -1;
    bool seekable_ = false;
    std::unique_ptr<Inflater> inflater_;  // gzip files only
    std::unique_ptr<std::uint8_t[]> raw_;
    std::size_t rawLength_ = 0;
    std::size_t rawPosition_ = 0;
    bool rawEnded_ = false;
    std::uint64_t rawRead_ = 0;
    std::unique_ptr<std::uint8_t[]> out_;
    std::size_t outLength_ = 0;
    std::size_t outPosition_ = 0;
    std::uint64_t outBase_ = 0;  // the offset of out_[0] in the VGM
    bool outEnded_ = false;
    std::uint64_t skipRemaining_ = 0;
    std::optional<Failure> failure_;
    bool ended_ = false;

    VgmInfo info_;
    SoundChip chip_ = SoundChip::Vrc7;  // whose writes the file holds, by its header
    std::uint64_t samples_ = 0;
    std::optional<std::uint64_t> samplesAtLastLoop_;
    std::uint64_t loopsCompleted_ = 0;
    // The looped part in memory: None (no loop replay), Filling while its bytes go by, Ready
    // once whole, TooLong when it passed loopKeptCapacity.
    enum class LoopCopy { None, Filling, Ready, TooLong };
    LoopCopy loopCopy_ = LoopCopy::None;
    std::vector<std::uint8_t> loopBytes_;
    std::uint64_t loopKeptEnd_ = 0;  // the VGM offset after the last byte kept
    bool replaying_ = false;         // the block is filled from loopBytes_
    std::size_t replayPosition_ = 0;
    bool trailerChecked_ = false;

    // The NES APU, when the header has one.
    std::optional<Apu2a03> apu_;
    std::vector<std::uint8_t> ram_;  // $8000-$FFFF
    bool regionSent_ = false;
    Ticks now_ = 0;                     // the waits handed out so far
    Ticks waitEnd_ = 0;                 // where the wait being handed out in parts ends
    std::optional<InputEvent> queued_;  // the DMC byte at the end of the last part
    // A RAM block being read: the bytes of its address taken, the next byte's address (past
    // 0xFFFF: off the end), and where it began.
    bool ramBlock_ = false;
    int ramAddressBytes_ = 0;
    std::uint32_t ramAddress_ = 0;
    // The sample memory still to tell: from announceAt_ to announceEnd_, its address's two
    // bytes first (announceStage_ 0 and 1).
    std::uint32_t announceAt_ = 0;
    std::uint32_t announceEnd_ = 0;
    int announceStage_ = 0;
    // An end of the data was met and what follows it (the gzip trailer, the loop) is not done:
    // an interrupted trailer check goes on from here, not from the bytes after the end command.
    bool atEnd_ = false;
};

// The VGM's row of the registry: a VGM, or a gzip file (a VGZ).
extern const InputFormatRow vgmFormat;

}  // namespace vrc7opl
