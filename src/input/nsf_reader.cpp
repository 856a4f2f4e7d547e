#include "input/nsf_reader.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "formats/bytes.h"
#include "hardware/registers.h"
#include "input/failure_modules.h"
#include "input/input_file.h"
#include "input/nsf_description.h"
#include "platform/open_failure.h"
#include "platform/printable_text.h"

namespace vrc7opl {

namespace {
// Where INIT and PLAY return to: an address no program runs code at, so that reaching it
// means the routine's RTS.
constexpr std::uint16_t returnAddress = 0x4100;
// The player's JSR into a routine takes its 6 cycles before the routine's first one.
constexpr std::uint64_t jsrCycles = 6;
constexpr std::size_t readChunk = 64 * 1024;

// The CPU clocks as exact fractions, in Hz: 236.25 MHz / 11 / 12 and 26.6017125 MHz / 16.
constexpr std::uint64_t ntscClockNum = 236'250'000, ntscClockDen = 132;
// 26.6017125 MHz is 26,601,712.5 Hz, not a whole number, so both halves are doubled: 53,203,425 /
// 32, about 1,662,607 Hz.
constexpr std::uint64_t palClockNum = 53'203'425, palClockDen = 32;

Failure nsfFailure(std::string message, std::optional<std::uint64_t> at = std::nullopt) {
    Failure failure{std::move(message)};
    failure.byteOffset = at;
    failure.module = nsfReadModule;
    return failure;
}
}  // namespace

constinit const InputFormatRow nsfFormat{
    "nsf", std::max(nsfMagic.size(), nsfeMagic.size()),
    [](std::span<const std::uint8_t> first) {
        return startsWithMagic(first, nsfMagic) || startsWithMagic(first, nsfeMagic);
    },
    [](ReaderStart start) -> OpenedReader {
        auto reader = std::make_unique<NsfReader>(std::move(start.files));
        reader->setStopCheck(std::move(start.options.stopCheck));
        reader->setOptions({start.options.track, start.options.seconds, start.options.knownLength,
                            start.options.secondsBoundAll});
        if (auto failure = reader->start(start.fd, std::move(start.firstBytes), start.fileEnded))
            return std::move(*failure);
        return reader;
    }};

NsfReader::NsfReader(FileCalls calls) : calls_(std::move(calls)) {}

InputDescription NsfReader::description() const {
    InputDescription description;
    description.format = nsfFormat.name;
    // The VRC7 first, where it plays: the hosts' translation is chosen by the first chip it
    // knows.
    if ((image_.chips & nsf::vrc7Chip) != 0) description.chips.push_back({SoundChip::Vrc7});
    description.chips.push_back(
        {SoundChip::Apu2a03, static_cast<std::uint32_t>(cpuHz(nsfApuRegion(image_)))});
    description.length = length_;
    description.cutAtLength = true;
    const auto& fades = image_.fadesMs;
    const auto index = static_cast<std::size_t>(song_ - 1);
    if (lengthKnown_ && index < fades.size() && fades[index] >= 0)
        description.endFade =
            std::min(static_cast<Ticks>(fades[index]) * (ticksPerSecond / 1000), *length_);
    description.tags = nsfGd3Tag(*this);
    description.track = song_;
    description.trackCount = image_.songs;
    description.frameRate = image_.region == NsfRegion::Pal ? 50 : 60;
    description.waitsAtPlayTicks = true;
    description.noWritesText = " wrote nothing to its sound chips (is it a music file?)";
    return description;
}

std::vector<std::string> NsfReader::notices(std::string_view fileName) const {
    return nsfNotices(*this, fileName);
}

std::optional<Failure> NsfReader::refusal(std::string_view fileName) const {
    if (!length_ || *length_ > 0) return std::nullopt;
    return nsfFailure(printableText(fileName) + ": song " + std::to_string(song_) +
                      " has no length");
}

std::optional<Failure> NsfReader::open(const std::string& fileName) {
    close();
    auto opened = openInputFile(calls_, fileName);
    if (auto* failure = std::get_if<Failure>(&opened)) return std::move(*failure);
    return start(std::get<int>(opened));
}

// Each return below comes after fd is closed. The song before is closed first, so after a start
// that fails nextEvent gives End.
std::optional<Failure> NsfReader::start(int fd, std::vector<std::uint8_t> firstBytes,
                                        bool fileEnded) {
    close();
    // One byte past what a program can use tells a file that is too large; the rest is never
    // read.
    std::vector<std::uint8_t> bytes = std::move(firstBytes);
    bytesRead_ = bytes.size();
    while (!fileEnded && bytes.size() <= nsf::maxFileBytes) {
        if (stopCheck_ && stopCheck_()) {
            calls_.close(fd);
            return Failure::interrupted();
        }
        const std::size_t had = bytes.size();
        bytes.resize(std::min(had + readChunk, nsf::maxFileBytes + 1));
        const ssize_t got = calls_.read(fd, bytes.data() + had, bytes.size() - had);
        // errno is taken at once, before the resize or the stop check can change it.
        const int error = errno;
        bytes.resize(had + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
        bytesRead_ = bytes.size();
        if (got > 0) continue;
        if (got == 0) {
            fileEnded = true;
            break;
        }
        const bool stop = stopCheck_ && stopCheck_();
        // A signal that breaks into the read ends the start only when the stop check agrees;
        // otherwise the read is tried again and the bytes so far are kept.
        if (error == EINTR && !stop) continue;
        calls_.close(fd);
        if (error == EINTR) return Failure::interrupted();
        return Failure{std::string(readFailureReason(error)), exit_status::failed, error,
                       bytes.size(), readFailureModule};
    }
    calls_.close(fd);
    // The loop also stops at maxFileBytes + 1 bytes. Then the spare byte is cut off and the parser
    // is told that it does not have the whole file.
    const bool whole = fileEnded && bytes.size() <= nsf::maxFileBytes;
    if (!whole) bytes.resize(std::min(bytes.size(), nsf::maxFileBytes));
    return load(std::move(bytes), whole);
}

std::optional<Failure> NsfReader::load(std::vector<std::uint8_t> bytes, bool wholeFile) {
    auto parsed = parseNsf(bytes, wholeFile);
    if (auto* failure = std::get_if<Failure>(&parsed))
        return nsfFailure(std::move(failure->message), failure->byteOffset);
    // startSong reads image_ and memory_, so both are set first. memory_ holds its own copy of the
    // program and does not need the bytes later.
    image_ = std::move(std::get<NsfImage>(parsed));
    memory_ = makeNsfMemory(image_, bytes);
    return startSong();
}

// image_, song_ and length_ are left alone, so their accessors still answer after the close.
void NsfReader::close() {
    started_ = running_ = ended_ = false;
    events_.clear();
    pending_.clear();
    failure_.reset();
}

std::optional<Failure> NsfReader::startSong() {
    song_ = options_.track.value_or(image_.startSong);
    if (song_ < 1 || song_ > image_.songs)
        return nsfFailure("there is no song " + std::to_string(song_) + ": the file has " +
                          std::to_string(image_.songs) + (image_.songs == 1 ? " song" : " songs"));
    length_.reset();
    lengthKnown_ = lengthCapped_ = false;
    if (const auto ms = nsfSongLengthMs(image_, song_); ms && options_.knownLength) {
        length_ = static_cast<Ticks>(*ms) * (ticksPerSecond / 1000);
        lengthKnown_ = true;
    }
    // The user's length bounds the file's where it is shorter; the file's fade then gives way
    // to the hosts' own.
    if (options_.seconds && (!length_ || options_.secondsBoundAll)) {
        const auto seconds = static_cast<Ticks>(
            std::llround(std::max(*options_.seconds, 0.0) * static_cast<double>(ticksPerSecond)));
        if (!length_ || seconds < *length_) {
            length_ = seconds;
            lengthKnown_ = false;
        }
    }
    // No file plays past a day, whatever it asks for.
    if (length_ && *length_ > maxMusicLength) {
        length_ = maxMusicLength;
        lengthCapped_ = true;
    }

    // A file for both regions plays as NTSC.
    const bool pal = image_.region == NsfRegion::Pal;
    const std::uint64_t clockNum = pal ? palClockNum : ntscClockNum;
    const std::uint64_t clockDen = pal ? palClockDen : ntscClockDen;
    const std::uint64_t period = pal ? image_.palPeriodMicroseconds : image_.ntscPeriodMicroseconds;
    const auto reduced = [](std::uint64_t num, std::uint64_t den) {
        const std::uint64_t common = std::gcd(num, den);
        return Ratio{num / common, den / common};
    };
    cyclesPerTick_ = reduced(period * clockNum, clockDen * 1'000'000);
    ticksPerCycle_ = reduced(ticksPerSecond * clockDen, clockNum);

    resetNsfMemory(memory_, image_);
    cpu_ = Cpu6502{};
    cpu_.a = static_cast<std::uint8_t>(song_ - 1);
    cpu_.x = pal ? 1 : 0;
    cpu_.y = 0;
    cpu_.p = 0x24;
    selected_ = 0;
    routine_ = "INIT";
    callRoutine(image_.initAddress, 0);
    const CpuRunEnd end = runCpu(cpu_, nsfBus(memory_), initCycleBudget, returnAddress);
    if (end == CpuRunEnd::Jammed) return jamFailure("INIT");
    // An INIT that does not return is a program that plays its song itself (a test program, a
    // driver that waits for an interrupt): it runs on, and its writes are the song.
    initPlaysOn_ = end == CpuRunEnd::Reached;
    runApu();
    running_ = initPlaysOn_;
    returnedAt_ = cpu_.cycles;
    takeWrites();
    nextTick_ = 1;
    now_ = 0;
    keyedOn_.fill(false);
    vrc7SilentSince_ = 0;
    apuSilentSince_.reset();
    dmcLevel_ = memory_.apu.dmc().level;
    if (apuSilent()) apuSilentSince_ = 0;
    started_ = true;
    return std::nullopt;
}

// Sets the clock to atCycle, which passes over the time the CPU sat idle since the last return,
// and starts with an empty stack.
void NsfReader::callRoutine(std::uint16_t routine, std::uint64_t atCycle) {
    cpu_.cycles = atCycle;
    cpu_.s = 0xFF;
    vrc7opl::callRoutine(cpu_, nsfBus(memory_), routine, returnAddress);
    cpu_.cycles += jsrCycles;
    running_ = true;
}

Failure NsfReader::jamFailure(const char* routine) {
    char opcode[8];
    std::snprintf(opcode, sizeof opcode, "$%02X",
                  static_cast<unsigned>(readNsfMemory(memory_, cpu_.jamAddress)));
    return nsfFailure(std::string("the 6502 jammed on the opcode ") + opcode + " at " +
                      cpuAddressText(cpu_.jamAddress) + " in " + routine + " of song " +
                      std::to_string(song_));
}

void NsfReader::runApu(std::optional<std::uint64_t> idleUntil) {
    if (idleUntil) {
        runNsfApu(memory_, *idleUntil, false);
        return;
    }
    runNsfApu(memory_, cpu_.cycles);
    cpu_.cycles += memory_.timing.stallCycles;
    memory_.timing.stallCycles = 0;
}

void NsfReader::takeWrites() {
    // A data write goes to the register the last select chose; of two selects in a row the
    // second counts.
    for (const NsfPortWrite& write : memory_.writes) {
        switch (write.port) {
            case NsfPort::Vrc7Select:
                selected_ = write.value;
                break;
            case NsfPort::Vrc7Data:
                pending_.push_back({write.cycle, SoundChip::Vrc7, selected_, write.value});
                break;
            case NsfPort::Apu:
                pending_.push_back(
                    {write.cycle, SoundChip::Apu2a03, write.reg, write.value, write.setUp});
                break;
        }
    }
    memory_.writes.clear();
}

// What cannot be heard: a channel without length, volume or enable, a muted pulse, a triangle
// whose linear counter ran out or whose tone lies far above hearing (it holds its level), and a
// DMC with no bytes left whose level has not moved.
bool NsfReader::apuSilent() {
    const Apu2a03& apu = memory_.apu;
    for (int i = 0; i < 2; ++i) {
        const apu::Pulse& pulse = apu.pulse(i);
        if (pulse.enabled && pulse.length > 0 && pulse.envelope.volume() > 0 && !pulse.muted())
            return false;
    }
    const apu::Triangle& triangle = apu.triangle();
    if (triangle.enabled && triangle.length > 0 && triangle.linear > 0 && triangle.timer >= 2)
        return false;
    const apu::Noise& noise = apu.noise();
    if (noise.enabled && noise.length > 0 && noise.envelope.volume() > 0) return false;
    const apu::Dmc& dmc = apu.dmc();
    const bool levelMoved = dmc.level != dmcLevel_;
    dmcLevel_ = dmc.level;
    return !levelMoved && dmc.bytesRemaining == 0 && !dmc.buffer && dmc.silence;
}

std::optional<Ticks> NsfReader::silentSince() const {
    if (!vrc7SilentSince_ || !apuSilentSince_) return std::nullopt;
    return std::max(*vrc7SilentSince_, *apuSilentSince_);
}

// The cycle of a tick, rounded down. Whole multiples of den are split off so that the full product
// tick * num is not needed: with 7/2 cycles per tick, tick 3 gives 1 * 7 + 1 * 7 / 2 = 10.
std::uint64_t NsfReader::tickCycle(std::uint64_t tick) const {
    const Ratio& r = cyclesPerTick_;
    return tick / r.den * r.num + tick % r.den * r.num / r.den;
}

// Split like tickCycle, but half of den is added to round to the nearest: at 1/4 tick per cycle,
// cycle 6 gives 1 + (2 + 2) / 4 = 2.
Ticks NsfReader::ticksAt(std::uint64_t cycle) const {
    const Ratio& r = ticksPerCycle_;
    return cycle / r.den * r.num + (cycle % r.den * r.num + r.den / 2) / r.den;
}

bool NsfReader::waitUntil(Ticks at, bool playTick) {
    std::optional<Ticks> endAt = length_;
    if (const auto since = silentSince())
        endAt = std::min(endAt.value_or(*since + silenceLength), *since + silenceLength);
    if (endAt && at >= *endAt) {
        if (*endAt > now_) events_.push_back(InputEvent::wait(*endAt - now_));
        now_ = std::max(now_, *endAt);
        events_.push_back(InputEvent::end());
        ended_ = true;
        return false;
    }
    // A tick that falls on the last write's time still gets its wait, of no length.
    if (playTick)
        events_.push_back(InputEvent::tickWait(at > now_ ? at - now_ : 0));
    else if (at > now_)
        events_.push_back(InputEvent::wait(at - now_));
    now_ = std::max(now_, at);
    return true;
}

bool NsfReader::giveWrite(const PendingWrite& write) {
    if (!waitUntil(ticksAt(write.cycle))) return false;
    InputEvent event = InputEvent::write(write.registerNumber, write.value, write.chip);
    event.setUp = write.setUp;
    events_.push_back(event);
    if (write.chip != SoundChip::Vrc7) return true;
    const std::uint8_t r = write.registerNumber;
    if (r >= vrc7::fnumHighKey && r < vrc7::fnumHighKey + vrc7::channelCount) {
        keyedOn_[r - vrc7::fnumHighKey] = (write.value & vrc7::keyOn) != 0;
        const bool anyOn =
            std::any_of(keyedOn_.begin(), keyedOn_.end(), [](bool on) { return on; });
        if (anyOn)
            vrc7SilentSince_.reset();
        else if (!vrc7SilentSince_)
            vrc7SilentSince_ = now_;
    }
    return true;
}

void NsfReader::advance() {
    const std::uint64_t tick = tickCycle(nextTick_);
    bool jammed = false;
    if (running_) {
        const CpuRunEnd end = runCpu(cpu_, nsfBus(memory_), tick, returnAddress);
        jammed = end == CpuRunEnd::Jammed;
        runApu();
        if (end == CpuRunEnd::AtStop) {
            running_ = false;
            returnedAt_ = cpu_.cycles;
        }
    }
    // Between the routines the APU runs on: the DMC's bytes keep starting.
    if (!running_) runApu(tick);
    takeWrites();
    // The writes before the tick; those of an instruction that runs over it come after it.
    while (!pending_.empty() && (jammed || pending_.front().cycle <= tick)) {
        if (!giveWrite(pending_.front())) return;
        pending_.pop_front();
    }
    if (jammed) {
        failure_ = jamFailure(routine_);
        return;
    }
    if (!apuSilent())
        apuSilentSince_.reset();
    else if (!apuSilentSince_)
        apuSilentSince_ = ticksAt(tick);
    if (!waitUntil(ticksAt(tick), true)) return;
    // A PLAY that is still running is not entered again; the next tick after it returns is.
    if (!running_ && returnedAt_ <= tick) {
        routine_ = "PLAY";
        callRoutine(image_.playAddress, tick);
    }
    ++nextTick_;
}

NextEventResult NsfReader::nextEvent() {
    // A jam with no writes left adds no event, so the loop looks at failure_ again before it runs
    // the CPU. The failure stays set and is given again on each later call until close.
    while (events_.empty()) {
        if (failure_) return *failure_;
        if (!started_ || ended_) return InputEvent::end();
        advance();
    }
    const InputEvent event = events_.front();
    events_.pop_front();
    return event;
}

}  // namespace vrc7opl
