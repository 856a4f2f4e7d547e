/*
 * Turns a VGM's byte stream, plain or gzip-compressed, into input events pulled one at a time by
 * nextEvent(). Bytes land in one block, out_: readRaw() reads the file, fill() tops the block up,
 * and ensure() and skip() sit on top of it. open() or start() must succeed first; they take in the
 * header and tag, then leave the reader before the first command. From there takeCommand() finds a
 * whole command, and eventOf() or startDataBlock() acts on it. Unfinished work lives in members,
 * so an interrupted call can be repeated. With a NES APU, apuEvent() hands out what is due before
 * another command is read.
 */
#include "input/vgm_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#include "formats/bytes.h"
#include "formats/gzip.h"
#include "hardware/cpu_clock.h"
#include "input/failure_modules.h"
#include "input/input_file.h"
#include "input/vgm_inflater.h"
#include "platform/open_failure.h"

namespace vrc7opl {

namespace {
// ram_ holds only the addresses from here to the end of the address space, so the byte at address
// A is ram_[A - ramStart]: 0xC000 is ram_[0x4000].
constexpr std::uint32_t ramStart = 0x8000;
constexpr std::uint32_t addressSpace = 0x10000;
// Between the NTSC and PAL clocks: a header's clock below it is a PAL console's.
constexpr std::uint32_t palClockBelow = (nesApuNtscClock + nesApuPalClock) / 2;

std::string commandName(std::uint8_t command) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%02X", command);
    return text;
}
}  // namespace

// start() takes the bytes read to tell the format into a single block, so they must fit in one.
static_assert(firstReadSize <= VgmReader::blockCapacity);

// A gzip magic only says that the file is compressed; whether a VGM is inside is known once
// start() has inflated and parsed the header.
constinit const InputFormatRow vgmFormat{
    "vgm", std::max(vgmMagic.size(), gzipMagic.size()),
    [](std::span<const std::uint8_t> first) {
        return startsWithMagic(first, vgmMagic) || startsWithMagic(first, gzipMagic);
    },
    [](ReaderStart start) -> OpenedReader {
        auto reader = std::make_unique<VgmReader>(std::move(start.files));
        // Both settings come before start(): the header is already read under the stop check, and
        // readHeader() looks at the loop replay to decide whether to keep the loop's bytes.
        // resetState() leaves them alone.
        reader->setStopCheck(std::move(start.options.stopCheck));
        reader->setLoopReplay(start.options.loopReplay);
        if (auto failure = reader->start(start.fd, std::move(start.firstBytes))) {
            reader->close();
            return std::move(*failure);
        }
        return reader;
    }};

// The blocks are left uninitialised, since only the bytes below rawLength_ and outLength_ count as
// filled. They are allocated once and serve every file this reader opens.
VgmReader::VgmReader(FileCalls calls)
    : calls_(std::move(calls)),
      raw_(std::make_unique_for_overwrite<std::uint8_t[]>(blockCapacity)),
      out_(std::make_unique_for_overwrite<std::uint8_t[]>(blockCapacity)) {}

VgmReader::~VgmReader() { close(); }

// May be called repeatedly: fd_ at -1 keeps the descriptor from being closed twice and makes
// nextEvent() return the end. The header, the tag and the counters stay readable until the next
// start().
void VgmReader::close() {
    if (fd_ >= 0) calls_.close(fd_);
    fd_ = -1;
    inflater_.reset();
}

void VgmReader::setStopCheck(std::function<bool()> stopCheck) { stopCheck_ = std::move(stopCheck); }

InputDescription VgmReader::description() const {
    InputDescription description;
    description.format = vgmFormat.name;
    description.chips.clear();
    if (info_.header.ym2413Clock != 0)
        description.chips.push_back({chip_, info_.header.ym2413Clock});
    if (apu_) description.chips.push_back({SoundChip::Apu2a03, info_.header.nesApuClock});
    description.gd3 = info_.gd3;
    description.tags = info_.gd3;
    description.looped = info_.header.loopStart != 0;
    // A total of 0 samples leaves the length unset instead of claiming a song of no length.
    if (const std::uint32_t samples = info_.header.totalSamples; samples != 0)
        description.length = Ticks{samples} * ticksPerVgmSample;
    description.noWritesText = info_.header.ym2413Clock != 0
                                   ? " holds no YM2413 writes (is it a VRC7 song?)"
                                   : " holds no NES APU writes";
    return description;
}

// The offset just past the last command byte. With data at 0x100, a tag at 0xF00 and an
// end-of-file offset of 0x1000 it is 0xF00; a tag placed before the data does not limit it. With
// neither bound it is the largest 64-bit value, so the comparisons against it never trigger and
// the file's real end decides.
std::uint64_t VgmReader::dataEnd() const {
    const VgmHeader& header = info_.header;
    std::uint64_t end =
        header.endOfFile != 0 ? header.endOfFile : std::numeric_limits<std::uint64_t>::max();
    // Without an end command the data stops where the tag begins.
    if (header.gd3Start > header.dataStart) end = std::min(end, header.gd3Start);
    return end;
}

// Besides returning the failure, stores it in failure_, from where callers with another return
// type (a Fill, an optional Failure) pick it up. Setting ended_ means the fault is reported once,
// and later nextEvent() calls return the end.
NextEventResult VgmReader::fault(std::string reason, std::uint64_t at, int errorNumber) {
    failure_ = Failure{std::move(reason), exit_status::failed, errorNumber, at, vgmReadModule};
    ended_ = true;
    return *failure_;
}

// Appends to the compressed block when there is an inflater, otherwise straight to the output
// block. The caller must leave room: with a full block the read would ask for 0 bytes, and the 0
// it got back would pass for the end of the file.
VgmReader::Fill VgmReader::readRaw() {
    std::uint8_t* into = inflater_ ? raw_.get() : out_.get();
    std::size_t& length = inflater_ ? rawLength_ : outLength_;
    for (;;) {
        if (stopCheck_ && stopCheck_()) return Fill::Interrupted;
        const ssize_t got = calls_.read(fd_, into + length, blockCapacity - length);
        if (got > 0) {
            length += static_cast<std::size_t>(got);
            rawRead_ += static_cast<std::uint64_t>(got);
            return Fill::More;
        }
        if (got == 0) return Fill::End;
        // A signal cut the read short; the stop check decides whether to go on.
        const int error = errno;
        if (error == EINTR) continue;
        fault(std::string(readFailureReason(error)), position(), error);
        return Fill::Failed;
    }
}

// Moving the unread bytes changes outBase_ and outPosition_ together, so position() stays the
// same: base 1000, position 300 and length 500 become base 1300, position 0 and length 200. Any
// pointer or span into out_ is stale after this call.
VgmReader::Fill VgmReader::fill() {
    if (outPosition_ > 0) {
        std::memmove(out_.get(), out_.get() + outPosition_, outLength_ - outPosition_);
        outBase_ += outPosition_;
        outLength_ -= outPosition_;
        outPosition_ = 0;
    }
    if (outEnded_) return Fill::End;
    const std::size_t had = outLength_;
    const Fill filled = produce();
    if (filled == Fill::End) outEnded_ = true;
    // Only the bytes just added are offered to the loop copy, and they are offered whatever
    // produce() returned, as the last ones may arrive together with the end.
    if (outLength_ > had) keepLoopBytes(outBase_ + had, out_.get() + had, outLength_ - had);
    return filled;
}

// Makes `count` bytes available without consuming them; `count` must not exceed blockCapacity, or
// the loop could never be satisfied. On End the shorter remainder is still in the block, which
// readHeader() relies on.
VgmReader::Fill VgmReader::ensure(std::size_t count) {
    while (outLength_ - outPosition_ < count) {
        const Fill filled = fill();
        if (filled != Fill::More) return filled;
    }
    return Fill::More;
}

// Progress is kept in skipRemaining_, so a skip that was interrupted goes on where it stopped. It
// can be far longer than a block, since each piece is dropped before the next is fetched.
VgmReader::Fill VgmReader::skip() {
    while (skipRemaining_ > 0) {
        const std::size_t available = outLength_ - outPosition_;
        if (available == 0) {
            const Fill filled = fill();
            if (filled != Fill::More) return filled;
            continue;
        }
        const std::size_t taken =
            static_cast<std::size_t>(std::min<std::uint64_t>(available, skipRemaining_));
        if (ramBlock_) takeRamBytes(out_.get() + outPosition_, taken);
        outPosition_ += taken;
        skipRemaining_ -= taken;
    }
    return Fill::More;
}

// Gives the event for a failure or a stop. End comes back as nothing, just like More, because its
// meaning differs by place: callers must test for it themselves.
std::optional<NextEventResult> VgmReader::settle(Fill filled) {
    if (filled == Fill::Failed) return *failure_;
    if (filled == Fill::Interrupted) return Failure::interrupted();
    return std::nullopt;
}

std::optional<Failure> VgmReader::readGd3() {
    const VgmHeader& header = info_.header;
    const std::uint64_t start = header.gd3Start;
    // A tag after the data is read only where the reader can come back to the data.
    if (start > header.dataStart && !seekable_) return std::nullopt;
    // An interruption is returned without being stored, a read failure has already been stored by
    // fault(), and only the end of the file still needs its message made here.
    const auto failed = [this](Fill filled, const std::string& endReason,
                               std::uint64_t at) -> std::optional<Failure> {
        if (filled == Fill::Interrupted) return Failure::interrupted();
        if (filled == Fill::End) fault(endReason, at);
        return failure_;
    };
    skipRemaining_ = start - position();
    if (const Fill filled = skip(); filled != Fill::More)
        return failed(filled, "GD3 tag offset " + hex(start) + " lies past the end of the file",
                      vgm::gd3OffsetField);
    const std::string cut = "the GD3 tag is cut short by the end of the file";
    if (const Fill filled = ensure(gd3HeadLength); filled != Fill::More)
        return failed(filled, cut, start);
    const auto head = parseGd3Head(
        std::span<const std::uint8_t, gd3HeadLength>(out_.get() + outPosition_, gd3HeadLength),
        start);
    if (const auto* bad = std::get_if<Failure>(&head)) {
        fault(bad->message, bad->byteOffset.value_or(0));
        return failure_;
    }
    const std::uint32_t length = std::get<std::uint32_t>(head);
    // Checked before any text is read, so that a wrong length is reported at the length field, 8
    // bytes into the tag, and not as a file cut short.
    if (header.endOfFile != 0 && start + gd3HeadLength + length > header.endOfFile) {
        fault("the GD3 tag's " + std::to_string(length) +
                  " bytes run past the end-of-file offset " + hex(header.endOfFile),
              start + 8);
        return failure_;
    }
    outPosition_ += gd3HeadLength;
    std::vector<std::uint8_t> text;
    // Text beyond the maximum is left unread. That does no harm, as start() next moves to the data
    // by its absolute offset.
    std::size_t wanted = std::min<std::size_t>(length, gd3MaxTextLength);
    // Collected piece by piece instead of through ensure(), which cannot provide more than one
    // block at a time.
    while (text.size() < wanted) {
        const std::size_t available = outLength_ - outPosition_;
        if (available == 0) {
            if (const Fill filled = fill(); filled != Fill::More)
                return failed(filled, cut, position());
            continue;
        }
        const std::size_t taken = std::min(available, wanted - text.size());
        text.insert(text.end(), out_.get() + outPosition_, out_.get() + outPosition_ + taken);
        outPosition_ += taken;
    }
    info_.gd3 = parseGd3Strings(text);
    return std::nullopt;
}

// Swapping with an empty vector gives the memory back, where clear() would keep the capacity: the
// kept loop alone can take 4 MB. The descriptor, seekable_ and the inflater are not touched here;
// close() and start() see to them.
void VgmReader::resetState() {
    rawLength_ = rawPosition_ = outLength_ = outPosition_ = 0;
    rawEnded_ = outEnded_ = ended_ = atEnd_ = false;
    rawRead_ = outBase_ = skipRemaining_ = 0;
    failure_.reset();
    info_ = {};
    chip_ = SoundChip::Vrc7;
    samples_ = loopsCompleted_ = 0;
    samplesAtLastLoop_.reset();
    loopCopy_ = LoopCopy::None;
    std::vector<std::uint8_t>().swap(loopBytes_);
    loopKeptEnd_ = 0;
    replaying_ = false;
    replayPosition_ = 0;
    trailerChecked_ = false;
    apu_.reset();
    std::vector<std::uint8_t>().swap(ram_);
    regionSent_ = false;
    now_ = waitEnd_ = 0;
    queued_.reset();
    ramBlock_ = false;
    ramAddressBytes_ = 0;
    ramAddress_ = announceAt_ = announceEnd_ = 0;
    announceStage_ = 0;
}

// Nothing has been consumed yet, so out_ still begins with the file's first byte. Content with
// enough bytes to compare and a different magic is not a VGM; an empty file, or one that ends
// after a good magic, is too short.
std::optional<Failure> VgmReader::openFailed(Fill filled) {
    if (filled == Fill::Interrupted) return Failure::interrupted();
    if (filled == Fill::End) {
        const std::span<const std::uint8_t> got(out_.get(), outLength_);
        if (!startsWithMagic(got, vgmMagic) && got.size() >= vgmMagic.size())
            fault("not a VGM file (no 'Vgm ' at its start)", 0);
        else
            fault("the file is too short for a VGM header", outBase_ + outLength_);
    }
    return failure_;
}

std::optional<Failure> VgmReader::readHeader() {
    // As far as the chips' clocks; a short file may end after the first part.
    const Fill filled = ensure(vgm::chipHeaderSize);
    // Reaching the end is acceptable as long as the first header part is whole; the parser is then
    // given just the bytes there are.
    const std::size_t available = outLength_ - outPosition_;
    if (filled != Fill::More && (filled != Fill::End || available < vgm::headerSize))
        return openFailed(filled);
    const auto parsed = parseVgmHeader(std::span<const std::uint8_t>(
        out_.get() + outPosition_, std::min(available, vgm::chipHeaderSize)));
    if (const auto* bad = std::get_if<Failure>(&parsed)) {
        fault(bad->message, bad->byteOffset.value_or(0));
        return failure_;
    }
    info_.header = std::get<VgmHeader>(parsed);
    chip_ = info_.header.vrc7 ? SoundChip::Vrc7 : SoundChip::Ym2413;
    // A clock of 0 means no NES APU: apu_ stays empty and no RAM is allocated. Otherwise the RAM
    // is 0x10000 - 0x8000 = 32768 bytes, zeroed, so addresses that no block fills read as 0.
    if (const std::uint32_t clock = info_.header.nesApuClock; clock != 0) {
        apu_.emplace(clock < palClockBelow ? ApuRegion::Pal : ApuRegion::Ntsc, DmcFeed::Memory);
        ram_.assign(addressSpace - ramStart, 0);
    }
    // Only the first part is consumed, although more was parsed: in a file with a short header the
    // data can begin before chipHeaderSize. start() skips whatever lies between here and the data.
    outPosition_ += vgm::headerSize;
    if (loopReplay_ && seekable_ && info_.header.loopStart != 0) {
        // The loop's bytes are kept as they go by; the first block went by already.
        loopCopy_ = LoopCopy::Filling;
        loopKeptEnd_ = info_.header.loopStart;
        keepLoopBytes(outBase_, out_.get(), outLength_);
    }
    return std::nullopt;
}

std::optional<Failure> VgmReader::open(const std::string& fileName) {
    close();
    auto opened = openInputFile(calls_, fileName);
    if (auto* failure = std::get_if<Failure>(&opened)) return std::move(*failure);
    return start(std::get<int>(opened));
}

// Takes over `fd` even when it fails: fd_ is set before anything can go wrong, so close() or the
// destructor closes it. The previous file is closed first, while fd_ still names it.
std::optional<Failure> VgmReader::start(int fd, std::vector<std::uint8_t> firstBytes) {
    close();
    resetState();
    fd_ = fd;
    // Moving by 0 bytes changes nothing but fails on a pipe, which tells whether going back is
    // possible.
    seekable_ = calls_.seek && calls_.seek(fd_, 0, SEEK_CUR) >= 0;
    if (auto failure = startInflating(std::move(firstBytes))) return failure;
    if (auto failure = readHeader()) return failure;
    if (info_.header.gd3Start != 0) {
        if (auto failure = readGd3()) return failure;
    }
    const std::uint64_t dataStart = info_.header.dataStart;
    // After a tag that precedes the data, or no tag, the gap is merely noted and the first
    // nextEvent() skips it. After a tag behind the data (data at 0x100, tag at 0x5000) the
    // position is past the data and the reader has to seek back.
    if (position() <= dataStart) {
        skipRemaining_ = dataStart - position();
    } else if (!seekTo(dataStart)) {
        fault("cannot go back to the data after reading the GD3 tag", dataStart);
        return failure_;
    }
    return std::nullopt;
}

// Returns nothing when the reader went back to the loop offset, and the caller then reads on from
// there; otherwise returns the end, a fault or a stop.
std::optional<NextEventResult> VgmReader::endOfData() {
    // Set before the trailer check, which can be interrupted: nextEvent() then comes straight back
    // here. The loop copy is no longer Filling by that time, so it is not settled twice.
    atEnd_ = true;
    const std::uint64_t loopStart = info_.header.loopStart;
    // Settled before the trailer check, while position() is still the data's end. The resize drops
    // bytes that the block took in beyond it: a loop from 0x100 to 0x900 keeps 0x800 bytes, the
    // end command included if there was one.
    if (loopCopy_ == LoopCopy::Filling) {
        // The whole loop went by within the bytes kept: its passes come from memory.
        const bool whole = position() >= loopStart && loopKeptEnd_ >= position();
        loopCopy_ = whole ? LoopCopy::Ready : LoopCopy::TooLong;
        if (whole)
            loopBytes_.resize(static_cast<std::size_t>(position() - loopStart));
        else
            std::vector<std::uint8_t>().swap(loopBytes_);
    }
    // A gzip file's checks (its data's CRC and length) follow the VGM's end command: the rest
    // of the stream is inflated for them.
    if (auto bad = checkTrailer()) return bad;
    atEnd_ = false;
    if (loopReplay_ && loopStart != 0) {
        // A pass of the loop that waits no sample would repeat for ever in no time.
        const bool waited = !samplesAtLastLoop_ || *samplesAtLastLoop_ != samples_;
        if (waited && seekTo(loopStart)) {
            samplesAtLastLoop_ = samples_;
            ++loopsCompleted_;
            return std::nullopt;
        }
    }
    ended_ = true;
    return InputEvent::end();
}

// Events the 2A03 still owes go out before another command is read, which keeps them in the file's
// order. Commands that make no event are passed over within the loop, so a call returns only with
// an event, a fault, a stop or the end.
NextEventResult VgmReader::nextEvent() {
    if (fd_ < 0 || ended_) return InputEvent::end();
    if (auto event = apuEvent()) return *event;
    for (;;) {
        if (atEnd_) {
            if (auto ended = endOfData()) return *ended;
            continue;
        }
        if (skipRemaining_ > 0) {
            // Worked out beforehand for the message, as skip() changes both terms.
            const std::uint64_t skipEnd = position() + skipRemaining_;
            const Fill skipped = skip();
            if (auto stop = settle(skipped)) return *stop;
            if (skipped == Fill::End)
                return fault("the data runs past the end of the file, which ends at byte " +
                                 hex(position()) + " before " + hex(skipEnd),
                             position());
            // The block is now wholly in RAM. ramAddress_ stands after its last byte, so 0x100
            // bytes at 0xC000 are announced up to 0xC100, and a block running off the top only up
            // to 0x10000. ramBlock_ must be cleared first, because apuEvent() announces nothing
            // while it is set.
            if (ramBlock_) {
                ramBlock_ = false;
                announceEnd_ = std::min(ramAddress_, addressSpace);
                if (auto event = apuEvent()) return *event;
            }
        }
        const std::uint64_t at = position();
        std::span<const std::uint8_t> bytes;
        if (auto ended = takeCommand(at, bytes)) return *ended;
        // The data went back to the loop offset, so there is no command yet: look again from the
        // new position.
        if (bytes.empty()) continue;
        if (bytes[0] == vgm::dataBlock) {
            if (auto wrong = startDataBlock(bytes, at)) return *wrong;
            continue;
        }
        // Consumed before the event is made. `bytes` remains valid because nothing refills the
        // block until the next round.
        outPosition_ += bytes.size();
        if (auto event = eventOf(bytes)) return *event;
    }
}

// Consumes nothing but an end command, so after a stop the same command is simply looked up again.
// The span it yields points into out_ and holds only until the next fill().
std::optional<NextEventResult> VgmReader::takeCommand(std::uint64_t at,
                                                      std::span<const std::uint8_t>& bytes) {
    const VgmHeader& header = info_.header;
    if (at >= dataEnd()) return endOfData();
    if (const Fill filled = ensure(1); filled != Fill::More) {
        if (auto stop = settle(filled)) return stop;
        // Without an end-of-file offset in the header, the file's own end is a proper end of the
        // data; with one, the file is shorter than it promised.
        if (header.endOfFile == 0) return endOfData();
        return fault("the file ends at byte " + hex(at) + ", before its end-of-file offset " +
                         hex(header.endOfFile),
                     at);
    }
    const std::uint8_t command = out_[outPosition_];
    if (command == vgm::endOfData) {
        ++outPosition_;
        return endOfData();
    }
    const std::optional<std::size_t> length = vgmCommandLength(command, header.version);
    if (!length)
        return fault("unknown command " + commandName(command) + " at byte " + hex(at), at);
    // Tested before more bytes are fetched, so that a command is not completed with bytes of the
    // tag that follows the data.
    if (at + *length > dataEnd())
        return fault("truncated command " + commandName(command) + ": the data ends at byte " +
                         hex(dataEnd()),
                     at);
    if (const Fill filled = ensure(*length); filled != Fill::More) {
        if (auto stop = settle(filled)) return stop;
        return fault("truncated command " + commandName(command) + ": the file ends at byte " +
                         hex(position() + outLength_ - outPosition_),
                     at);
    }
    bytes = std::span<const std::uint8_t>(out_.get() + outPosition_, *length);
    return std::nullopt;
}

std::optional<NextEventResult> VgmReader::startDataBlock(std::span<const std::uint8_t> bytes,
                                                         std::uint64_t at) {
    if (bytes[1] != vgm::endOfData)
        return fault("data block without its 0x66 byte at byte " + hex(at), at);
    // The size is little-endian after the two command bytes and the type: 02 01 00 00 is 258. The
    // sum below is made in 64 bits, so a size near 4 GB cannot wrap around and pass.
    const std::uint32_t size = readLe32(bytes, 3);
    if (at + bytes.size() + size > dataEnd())
        return fault("data block of " + std::to_string(size) +
                         " bytes runs past the end of the file at byte " + hex(dataEnd()),
                     at);
    // Only the block's header is consumed here; the contents may exceed the block buffer and are
    // left to skip().
    outPosition_ += bytes.size();
    skipRemaining_ = size;
    // The NES APU's RAM is read as it is skipped.
    if (apu_ && bytes[2] == vgm::nesApuRamBlock && size > vgm::ramBlockAddressLength) {
        ramBlock_ = true;
        ramAddressBytes_ = 0;
        ramAddress_ = 0;
    }
    return std::nullopt;
}

// Gets the contents in pieces cut wherever the buffer ended, even inside the address, so how far
// it has come is kept in members. The address is little-endian: 0x00 then 0xC0 gives 0xC000.
void VgmReader::takeRamBytes(const std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (ramAddressBytes_ < static_cast<int>(vgm::ramBlockAddressLength)) {
            ramAddress_ |= static_cast<std::uint32_t>(bytes[i]) << (8 * ramAddressBytes_);
            if (++ramAddressBytes_ == static_cast<int>(vgm::ramBlockAddressLength)) {
                // A block that starts below the RAM is announced from 0x8000 on. If it also ends
                // below, announceEnd_ is not above announceAt_ and nothing is announced.
                announceAt_ = std::max(ramAddress_, ramStart);
                announceStage_ = 0;
            }
            continue;
        }
        // Bytes outside the RAM are dropped but still counted, so the rest land at their right
        // addresses: for a block at 0x7FFE the third byte goes to ram_[0].
        if (ramAddress_ >= ramStart && ramAddress_ < addressSpace)
            ram_[ramAddress_ - ramStart] = bytes[i];
        ++ramAddress_;
    }
}

// Hands out one event per call, and the order of the tests matters: the region precedes
// everything, a queued DMC byte belongs to the tick just reached, and the rest of a wait comes
// last.
std::optional<InputEvent> VgmReader::apuEvent() {
    if (!apu_) return std::nullopt;
    if (!regionSent_) {
        regionSent_ = true;
        const std::uint8_t pal = apu_->region() == ApuRegion::Pal ? 1 : 0;
        return InputEvent::write(apu::region, pal, SoundChip::Apu2a03);
    }
    if (queued_) {
        const InputEvent event = *queued_;
        queued_.reset();
        return event;
    }
    if (!ramBlock_ && announceAt_ < announceEnd_) {
        const auto write = [](std::uint16_t reg, std::uint32_t value) {
            return InputEvent::write(static_cast<std::uint8_t>(reg),
                                     static_cast<std::uint8_t>(value), SoundChip::Apu2a03);
        };
        // For 0xC000 up to 0xC002 this gives 0x00, 0xC0, ram_[0x4000] and ram_[0x4001] in four
        // calls. announceAt_ moves only with the sample bytes, so both address halves come from
        // the same value.
        switch (announceStage_++) {
            case 0:
                return write(apu::sampleAddressLow, announceAt_ & 0xFF);
            case 1:
                return write(apu::sampleAddressHigh, announceAt_ >> 8);
            default:
                const std::uint32_t at = announceAt_++;
                return write(apu::sampleByte, ram_[at - ramStart]);
        }
    }
    if (waitEnd_ > now_) return nextApuWait();
    return std::nullopt;
}

// Runs the APU towards the end of the wait and stops at each byte the DMC begins. With now_ at
// 1000, the end at 5000 and a byte at 3000, the calls give a wait of 2000, the byte's write, then
// a wait of 2000.
InputEvent VgmReader::nextApuWait() {
    const ApuRegion region = apu_->region();
    // Converted from the absolute end, not from this wait's length, so rounding to CPU cycles does
    // not add up over the song.
    const std::uint64_t target = cpuCycleAt(waitEnd_, region);
    for (;;) {
        // Asked before each run, so that the DMC has its byte before time moves on.
        if (apu_->dmcNeedsByte()) {
            const std::uint16_t address = apu_->dmcAddress();
            apu_->supplyDmcByte(address >= ramStart ? ram_[address - ramStart] : 0);
        }
        if (apu_->cycle() >= target) break;
        apu_->runTo(target);
        if (const auto byte = apu_->dmcStartedByte()) {
            const InputEvent started =
                InputEvent::write(apu::dmcStartByte, *byte, SoundChip::Apu2a03);
            // The tick computed from a cycle may round to just before now_; the maximum keeps the
            // wait below from going negative.
            const Ticks at = std::max(now_, ticksAtCycle(apu_->cycle(), region));
            // Due at the present tick: the write goes out at once, with no empty wait before it.
            // Whatever is left of the wait follows on the next call.
            if (at == now_) return started;
            queued_ = started;
            const Ticks length = at - now_;
            now_ = at;
            return InputEvent::wait(length);
        }
    }
    // The last part is whatever remains, so the parts add up to exactly the wait in the file.
    const Ticks length = waitEnd_ - now_;
    now_ = waitEnd_;
    return InputEvent::wait(length);
}

std::optional<InputEvent> VgmReader::eventOf(std::span<const std::uint8_t> bytes) {
    if (bytes[0] == vgm::ym2413Write && info_.header.ym2413Clock != 0)
        return InputEvent::write(bytes[1], bytes[2], chip_);
    // The first APU's own registers; a second one's, the FDS's and the test registers are not
    // played.
    if (bytes[0] == vgm::nesApuWrite && apu_ && bytes[1] <= apu::lastCpuRegister) {
        // The local APU gets the same write the listener does, so that its DMC fetches follow the
        // song's settings.
        apu_->write(bytes[1], bytes[2]);
        return InputEvent::write(bytes[1], bytes[2], SoundChip::Apu2a03);
    }
    if (const std::uint32_t samples = vgmWaitSamples(bytes); samples != 0) {
        // Counted with or without an APU: endOfData() compares this total to recognise a loop that
        // waits nothing.
        samples_ += samples;
        if (apu_) {
            // The end comes from the running total of samples. now_ already stands at the previous
            // end, since apuEvent() hands out a wait completely before another command is read.
            waitEnd_ = samples_ * ticksPerVgmSample;
            return nextApuWait();
        }
        return InputEvent::wait(samples * ticksPerVgmSample);
    }
    return std::nullopt;
}

}  // namespace vrc7opl
