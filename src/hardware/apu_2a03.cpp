/*
 * Emulates the NES sound chip by jumping from event to event rather than ticking through CPU
 * cycles. Register writes change the state at the current cycle, and wake() then decides which
 * channels need clocking. step() moves to the earliest due clock among those channels, the DMC and
 * the frame counter, and serves the clocks that fall there; runTo() repeats it until the target or
 * a DMC event. Due times are absolute cycle counts that must stay ahead of the current cycle. The
 * frame counter changes volumes and lengths, so it is followed by wake() too, and outputs() relies
 * on the running flags this leaves.
 */
#include "hardware/apu_2a03.h"

#include <algorithm>

namespace vrc7opl {

namespace {
using apu::never;

// Indexed by duty, then by the pulse's sequence, which counts down. From sequence 0, row 0 is read
// at 0, 7, 6 ... 1, so its one high step comes eighth.
constexpr std::uint8_t dutySequences[4][8] = {
    {0, 1, 0, 0, 0, 0, 0, 0},
    {0, 1, 1, 0, 0, 0, 0, 0},
    {0, 1, 1, 1, 1, 0, 0, 0},
    {1, 0, 0, 1, 1, 1, 1, 1},
};

// Lengths in half frames, indexed by the top five bits of the value written: 0x08 gives index 1,
// so 254.
constexpr std::uint8_t lengthTable[32] = {10, 254, 20,  2,  40, 4,  80, 6,  160, 8,  60,
                                          10, 14,  12,  26, 14, 12, 16, 24, 18,  48, 20,
                                          96, 22,  192, 24, 72, 26, 16, 28, 32,  30};

constexpr std::uint16_t noisePeriods[2][16] = {
    {4, 8, 16, 32, 64, 96, 128, 160, 202, 254, 380, 508, 762, 1016, 2034, 4068},
    {4, 8, 14, 30, 60, 88, 118, 148, 188, 236, 354, 472, 708, 944, 1890, 3778},
};

// CPU cycles per bit, not per byte: at index 15 of the first row, a byte lasts 8 * 54 = 432
// cycles.
constexpr std::uint16_t dmcRates[2][16] = {
    {428, 380, 340, 320, 286, 254, 226, 214, 190, 160, 142, 128, 106, 84, 72, 54},
    {398, 354, 316, 298, 276, 236, 210, 198, 176, 148, 132, 118, 98, 78, 66, 50},
};

// The frame counter's steps in CPU cycles after its reset: quarter frames at each, half
// frames at the second and the last, and in the 4-step mode the IRQ with the last. The 5-step
// mode's fourth step does nothing.
struct FrameSequence {
    std::uint32_t at[5];
    std::uint8_t steps;
    // The next sequence counts from start + period, not from the last step. In the first 4-step
    // row the last step is at 29829, and the next quarter frame at 29830 + 7457 = 37287.
    std::uint32_t period;
};
// Indexed by region, then by the 5-step flag. The 0 that ends the 4-step rows is not reached,
// since steps is 4 there.
constexpr FrameSequence frameSequences[2][2] = {
    {{{7457, 14913, 22371, 29829, 0}, 4, 29830}, {{7457, 14913, 22371, 29829, 37281}, 5, 37282}},
    {{{8313, 16627, 24939, 33253, 0}, 4, 33254}, {{8313, 16627, 24939, 33253, 41565}, 5, 41566}},
};

int regionIndex(ApuRegion region) { return region == ApuRegion::Pal ? 1 : 0; }

// The divider passes through 0 before it reloads, so the decay drops once in period + 1 quarter
// frames: with period 2 it goes 2, 1, 0 and the third clock after a reload lowers the level. The
// decay runs on under a constant volume, so clearing that bit reveals the level reached meanwhile.
void clockEnvelope(apu::Envelope& envelope) {
    if (envelope.start) {
        envelope.start = false;
        envelope.decay = 15;
        envelope.divider = envelope.period;
    } else if (envelope.divider == 0) {
        envelope.divider = envelope.period;
        if (envelope.decay > 0) {
            --envelope.decay;
        } else if (envelope.loop) {
            envelope.decay = 15;
        }
    } else {
        --envelope.divider;
    }
}

void writeEnvelope(apu::Envelope& envelope, std::uint8_t value) {
    envelope.loop = (value & 0x20) != 0;
    envelope.constant = (value & 0x10) != 0;
    envelope.period = value & 0x0F;
}

void clockLength(std::uint8_t& length, bool halt) {
    if (!halt && length > 0) --length;
}

void loadLength(std::uint8_t& length, bool enabled, std::uint8_t value) {
    // A disabled channel ignores the load and stays at the 0 that writeStatus() gave it, so
    // enabling it later does not make it sound until its length is written again.
    if (enabled) length = lengthTable[value >> 3];
}

// A timer left unclocked while its channel was silent: the clocks it missed up to `now`,
// with its next clock moved past `now`.
std::uint64_t catchUp(std::uint64_t& next, std::uint64_t period, std::uint64_t now) {
    if (next > now) return 0;
    // A clock due exactly at `now` counts as missed. With next 100, period 30 and now 170, the
    // clocks at 100, 130 and 160 give 70 / 30 + 1 = 3, and next becomes 190.
    const std::uint64_t clocks = (now - next) / period + 1;
    next += clocks * period;
    return clocks;
}

// One step of the eight-step duty sequence: timer 253 gives 508 cycles, so a whole wave takes
// 4064, about 440 Hz at the NTSC clock.
std::uint64_t pulsePeriod(const apu::Pulse& pulse) { return 2 * (pulse.timer + 1u); }

bool pulseSounds(const apu::Pulse& pulse) {
    return pulse.length > 0 && !pulse.muted() && pulse.envelope.volume() > 0;
}

}  // namespace

namespace apu {

// muted() tests this sum whether or not the sweep is enabled: timer 0x400 with shift 0 and no
// negation gives 0x800, past 0x7FF, and silences the pulse. Negated with shift 1, the same timer
// gives 512 on pulse 2 and 511 on pulse 1.
int Pulse::sweepTarget() const {
    const int change = timer >> sweepShift;
    if (!sweepNegate) return timer + change;
    return twosComplement ? timer - change : timer - change - 1;
}

std::uint8_t Pulse::output() const {
    if (length == 0 || muted() || dutySequences[duty][sequence] == 0) return 0;
    return envelope.volume();
}

// Not gated by the length or linear counter: a stopped triangle holds its last level instead of
// dropping to 0, which would click.
std::uint8_t Triangle::output() const {
    return static_cast<std::uint8_t>(sequence < 16 ? 15 - sequence : sequence - 16);
}

std::uint8_t Noise::output() const {
    if (length == 0 || (shift & 1) != 0) return 0;
    return envelope.volume();
}

}  // namespace apu

Apu2a03::Apu2a03(ApuRegion region, DmcFeed feed) : region_(region), feed_(feed) { reset(region); }

// cycle_ is kept, so a reset through the region register does not turn back the caller's clock.
// The first clocks are therefore set relative to it, and region_ must be stored first because the
// period lookups use it.
void Apu2a03::reset(ApuRegion region) {
    region_ = region;
    pulse_ = {};
    pulse_[1].twosComplement = true;
    triangle_ = {};
    noise_ = {};
    dmc_ = {};
    frame_ = {};
    startedByte_.reset();
    for (auto& pulse : pulse_) pulse.next = cycle_ + pulsePeriod(pulse);
    triangle_.next = cycle_ + triangle_.timer + 1;
    noise_.next = cycle_ + noisePeriods[regionIndex(region_)][0];
    dmc_.next = cycle_ + dmcRates[regionIndex(region_)][0];
    writeFrameCounter(0);
}

void Apu2a03::write(std::uint16_t reg, std::uint8_t value) {
    switch (reg) {
        case 0x00:
        case 0x01:
        case 0x02:
        case 0x03:
            writePulse(pulse_[0], reg, value);
            break;
        case 0x04:
        case 0x05:
        case 0x06:
        case 0x07:
            writePulse(pulse_[1], reg - 4, value);
            break;
        case 0x08:
            triangle_.control = (value & 0x80) != 0;
            triangle_.linearReloadValue = value & 0x7F;
            break;
        case 0x0A:
            triangle_.timer = static_cast<std::uint16_t>((triangle_.timer & 0x700) | value);
            break;
        case 0x0B:
            triangle_.timer =
                static_cast<std::uint16_t>((triangle_.timer & 0xFF) | ((value & 7) << 8));
            loadLength(triangle_.length, triangle_.enabled, value);
            triangle_.linearReload = true;
            break;
        case 0x0C:
            writeEnvelope(noise_.envelope, value);
            break;
        case 0x0E:
            noise_.mode = (value & 0x80) != 0;
            noise_.periodIndex = value & 0x0F;
            break;
        case 0x0F:
            loadLength(noise_.length, noise_.enabled, value);
            noise_.envelope.start = true;
            break;
        case 0x10:
            // Only a real change of rate counts, and lastClock is that of any bit, not just the
            // first of a byte. The flag makes the next startDmcByte() restart the timer rather
            // than trust its phase.
            if (feed_ == DmcFeed::Started && (value & 0x0F) != dmc_.rateIndex &&
                (cycle_ - dmc_.lastClock <= apu::dmcStartTolerance ||
                 dmc_.next - cycle_ <= apu::dmcStartTolerance)) {
                // The console's timer may have reloaded on the other side of this write.
                dmc_.phaseUncertain = true;
            }
            dmc_.irqEnabled = (value & 0x80) != 0;
            if (!dmc_.irqEnabled) dmc_.irq = false;
            dmc_.loop = (value & 0x40) != 0;
            // dmc_.next is left alone: the bit under way ends at its old time, and the new rate
            // counts from there.
            dmc_.rateIndex = value & 0x0F;
            break;
        case 0x11:
            dmc_.level = value & 0x7F;
            break;
        case 0x12:
            dmc_.sampleAddress = static_cast<std::uint16_t>(0xC000 + value * 64);
            break;
        case 0x13:
            dmc_.sampleLength = static_cast<std::uint16_t>(value * 16 + 1);
            break;
        case apu::status:
            writeStatus(value);
            break;
        case apu::frameCounter:
            writeFrameCounter(value);
            break;
        case apu::dmcStartByte:
            if (feed_ == DmcFeed::Started) startDmcByte(value);
            break;
        case apu::region:
            reset((value & 1) != 0 ? ApuRegion::Pal : ApuRegion::Ntsc);
            break;
        default:
            break;
    }
    // A write can start or silence a channel, and both step() and outputs() go by the running
    // flags, so they must be brought up to date before either is called.
    wake();
}

void Apu2a03::writePulse(apu::Pulse& pulse, int reg, std::uint8_t value) {
    switch (reg) {
        case 0:
            pulse.duty = value >> 6;
            writeEnvelope(pulse.envelope, value);
            break;
        case 1:
            pulse.sweepEnabled = (value & 0x80) != 0;
            pulse.sweepPeriod = (value >> 4) & 7;
            pulse.sweepNegate = (value & 0x08) != 0;
            pulse.sweepShift = value & 7;
            pulse.sweepReload = true;
            break;
        case 2:
            pulse.timer = static_cast<std::uint16_t>((pulse.timer & 0x700) | value);
            break;
        default:
            pulse.timer = static_cast<std::uint16_t>((pulse.timer & 0xFF) | ((value & 7) << 8));
            loadLength(pulse.length, pulse.enabled, value);
            // Restarts the wave at its first step but leaves pulse.next alone, so the timer's own
            // countdown is not restarted.
            pulse.sequence = 0;
            pulse.envelope.start = true;
            break;
    }
}

void Apu2a03::writeStatus(std::uint8_t value) {
    const auto enable = [&](bool& enabled, std::uint8_t& length, int bit) {
        enabled = (value >> bit & 1) != 0;
        if (!enabled) length = 0;
    };
    enable(pulse_[0].enabled, pulse_[0].length, 0);
    enable(pulse_[1].enabled, pulse_[1].length, 1);
    enable(triangle_.enabled, triangle_.length, 2);
    enable(noise_.enabled, noise_.length, 3);
    dmc_.irq = false;
    // Disabling drops only the bytes still to be fetched; one in the buffer or the shift register
    // plays out. Enabling while bytes remain does not restart the sample.
    if ((value & 0x10) == 0) {
        dmc_.bytesRemaining = 0;
    } else if (dmc_.bytesRemaining == 0) {
        dmc_.address = dmc_.sampleAddress;
        dmc_.bytesRemaining = dmc_.sampleLength;
    }
}

void Apu2a03::writeFrameCounter(std::uint8_t value) {
    frame_.fiveStep = (value & 0x80) != 0;
    frame_.irqInhibit = (value & 0x40) != 0;
    if (frame_.irqInhibit) frame_.irq = false;
    frame_.step = 0;
    frame_.start = cycle_;
    frame_.next = cycle_ + frameSequences[regionIndex(region_)][frame_.fiveStep].at[0];
    // The 5-step mode clocks both units at the write itself; the 4-step mode waits for its first
    // step.
    if (frame_.fiveStep) {
        quarterFrame();
        halfFrame();
    }
}

std::uint8_t Apu2a03::readStatus() {
    std::uint8_t value = 0;
    if (pulse_[0].length > 0) value |= 0x01;
    if (pulse_[1].length > 0) value |= 0x02;
    if (triangle_.length > 0) value |= 0x04;
    if (noise_.length > 0) value |= 0x08;
    if (dmc_.bytesRemaining > 0) value |= 0x10;
    if (frame_.irq) value |= 0x40;
    if (dmc_.irq) value |= 0x80;
    // The flag is cleared after it was copied into the result. The DMC's flag survives the read;
    // it goes with a $4015 write, or a $4010 write that turns its IRQ off.
    frame_.irq = false;
    return value;
}

void Apu2a03::quarterFrame() {
    clockEnvelope(pulse_[0].envelope);
    clockEnvelope(pulse_[1].envelope);
    clockEnvelope(noise_.envelope);
    if (triangle_.linearReload) {
        triangle_.linear = triangle_.linearReloadValue;
    } else if (triangle_.linear > 0) {
        --triangle_.linear;
    }
    // While control is set the reload flag stays, so the linear counter is refilled at each
    // quarter frame and does not run down. Once control is clear, one more refill happens and the
    // countdown begins.
    if (!triangle_.control) triangle_.linearReload = false;
}

void Apu2a03::halfFrame() {
    for (auto& pulse : pulse_) {
        clockLength(pulse.length, pulse.envelope.loop);
        // The sweep is tested against the divider's old value, before the reload below. As muted()
        // is false and the shift is above 0, the target lies within 0..0x7FF and fits the timer:
        // timer 8 with shift 1, negated on pulse 1, gives 3.
        if (pulse.sweepDivider == 0 && pulse.sweepEnabled && pulse.sweepShift > 0 &&
            !pulse.muted()) {
            pulse.timer = static_cast<std::uint16_t>(pulse.sweepTarget());
        }
        if (pulse.sweepDivider == 0 || pulse.sweepReload) {
            pulse.sweepDivider = pulse.sweepPeriod;
            pulse.sweepReload = false;
        } else {
            --pulse.sweepDivider;
        }
    }
    clockLength(triangle_.length, triangle_.control);
    clockLength(noise_.length, noise_.envelope.loop);
}

void Apu2a03::clockFrameCounter() {
    const FrameSequence& sequence = frameSequences[regionIndex(region_)][frame_.fiveStep];
    const int step = frame_.step;
    const bool last = step + 1 == sequence.steps;
    if (!(frame_.fiveStep && step == 3)) quarterFrame();
    if (step == 1 || last) halfFrame();
    if (last && !frame_.fiveStep && !frame_.irqInhibit) frame_.irq = true;
    if (last) {
        frame_.step = 0;
        // Advancing from the old start, not from cycle_, keeps the sequence exactly periodic.
        frame_.start += sequence.period;
    } else {
        frame_.step = static_cast<std::uint8_t>(step + 1);
    }
    frame_.next = frame_.start + sequence.at[frame_.step];
}

// Plays one bit, lowest first. A step that would leave 0..127 is skipped, not clamped: 125 rises
// to 127, but 126 stays. Bits are counted in silence too, so a new byte can begin only at an 8-bit
// boundary. Taking the buffer there empties it, which makes dmcNeedsByte() true if bytes remain.
void Apu2a03::clockDmc() {
    if (!dmc_.silence) {
        if ((dmc_.shift & 1) != 0) {
            if (dmc_.level <= 125) dmc_.level = static_cast<std::uint8_t>(dmc_.level + 2);
        } else if (dmc_.level >= 2) {
            dmc_.level = static_cast<std::uint8_t>(dmc_.level - 2);
        }
    }
    dmc_.shift >>= 1;
    if (--dmc_.bitsRemaining > 0) return;
    dmc_.bitsRemaining = 8;
    dmc_.cycleStart = cycle_;
    if (dmc_.buffer) {
        dmc_.silence = false;
        dmc_.shift = *dmc_.buffer;
        dmc_.buffer.reset();
        startedByte_ = dmc_.shift;
    } else {
        dmc_.silence = true;
    }
}

// The console begins a byte at one of its timer's clocks, the one that ends the byte before
// (or a silent cycle). Near one of this timer's clocks of that kind, the byte is that clock's:
// an early one waits in the buffer for it, a late one takes over the silent cycle it began
// (whose first bit is still to come). Anywhere else this timer is out of step with the
// console's (the first byte after a restart, or a rate change that fell on the other side of a
// clock, which a rate change near a clock leaves uncertain): the byte begins here, and the
// timer with it.
void Apu2a03::startDmcByte(std::uint8_t value) {
    // For example, with a byte's last clock due at cycle 1000, a byte that comes at 970 is 30
    // cycles early, within the tolerance of 40, and waits in the buffer.
    const bool lastBit = dmc_.bitsRemaining == 1 && dmc_.next - cycle_ <= apu::dmcStartTolerance;
    const std::uint64_t rate = dmcRates[regionIndex(region_)][dmc_.rateIndex];
    // The last test fails if the rate has changed since that clock: the bit under way then has the
    // old length, and taking over the cycle would misplace the bits.
    const bool justBegan = dmc_.bitsRemaining == 8 &&
                           cycle_ - dmc_.cycleStart <= apu::dmcStartTolerance &&
                           dmc_.next == dmc_.cycleStart + rate;
    const bool certain = !dmc_.phaseUncertain;
    dmc_.phaseUncertain = false;
    if (certain && !dmc_.buffer && lastBit) {
        dmc_.buffer = value;
        return;
    }
    if (certain && !dmc_.buffer && justBegan && dmc_.silence) {
        // Neither bitsRemaining nor next is touched. A byte that comes at 1025 for a cycle begun
        // at 1000 still has its first bit clocked at 1000 + rate.
        dmc_.shift = value;
        dmc_.silence = false;
        return;
    }
    // What is left of the bytes before plays at once.
    while (!dmc_.silence || dmc_.buffer) clockDmc();
    dmc_.shift = value;
    dmc_.silence = false;
    dmc_.bitsRemaining = 8;
    dmc_.cycleStart = cycle_;
    dmc_.next = cycle_ + rate;
}

bool Apu2a03::dmcNeedsByte() const {
    return feed_ == DmcFeed::Memory && !dmc_.buffer && dmc_.bytesRemaining > 0;
}

int Apu2a03::supplyDmcByte(std::uint8_t value) {
    if (!dmcNeedsByte()) return 0;
    dmc_.buffer = value;
    // The address wraps from 0xFFFF to 0x8000, not to 0.
    dmc_.address = dmc_.address == 0xFFFF ? 0x8000 : static_cast<std::uint16_t>(dmc_.address + 1);
    // The end is reached when the last byte is fetched, not when it has been played, so the IRQ
    // comes while that byte still waits in the buffer. Looping takes precedence over the IRQ.
    if (--dmc_.bytesRemaining == 0) {
        if (dmc_.loop) {
            dmc_.address = dmc_.sampleAddress;
            dmc_.bytesRemaining = dmc_.sampleLength;
        } else if (dmc_.irqEnabled) {
            dmc_.irq = true;
        }
    }
    return apu::dmcStallCycles;
}

// Which channels the event loop clocks. A silent pulse or noise channel is not clocked (its
// state is caught up when it sounds again; the noise's shift register simply waits), nor a
// stopped triangle, nor one whose period is below 2 CPU cycles: its tone lies far above
// hearing and it holds its level, as a stopped one does.
void Apu2a03::wake() {
    for (auto& pulse : pulse_) {
        const bool running = pulseSounds(pulse);
        if (running && !pulse.running) {
            const auto missed = catchUp(pulse.next, pulsePeriod(pulse), cycle_);
            // The sequence counts down, so the missed clocks are subtracted and the mask wraps the
            // result: from 2, five clocks pass 1, 0, 7, 6 and end at 5.
            pulse.sequence = static_cast<std::uint8_t>((pulse.sequence - missed) & 7);
        }
        pulse.running = running;
    }
    const bool triangleRuns = triangle_.length > 0 && triangle_.linear > 0 && triangle_.timer >= 2;
    // The missed clocks are discarded, for the triangle resumes from the step it held; only its
    // next clock has to move ahead of cycle_.
    if (triangleRuns && !triangle_.running) catchUp(triangle_.next, triangle_.timer + 1u, cycle_);
    triangle_.running = triangleRuns;
    const bool noiseRuns = noise_.length > 0 && noise_.envelope.volume() > 0;
    if (noiseRuns && !noise_.running) {
        catchUp(noise_.next, noisePeriods[regionIndex(region_)][noise_.periodIndex], cycle_);
    }
    noise_.running = noiseRuns;
}

std::uint64_t Apu2a03::step(std::uint64_t target) {
    startedByte_.reset();
    if (target <= cycle_) return cycle_;
    // The due times compared here must lie after cycle_. One left behind would pull the clock
    // backwards, which is why wake() catches a channel up before marking it running. The DMC is
    // compared without a running flag, as its bit timing must go on in silence.
    std::uint64_t at = std::min(target, frame_.next);
    for (const auto& pulse : pulse_) {
        if (pulse.running) at = std::min(at, pulse.next);
    }
    if (triangle_.running) at = std::min(at, triangle_.next);
    if (noise_.running) at = std::min(at, noise_.next);
    at = std::min(at, dmc_.next);
    cycle_ = at;

    for (auto& pulse : pulse_) {
        if (pulse.running && pulse.next == at) {
            pulse.sequence = (pulse.sequence - 1) & 7;
            pulse.next += pulsePeriod(pulse);
        }
    }
    if (triangle_.running && triangle_.next == at) {
        triangle_.sequence = (triangle_.sequence + 1) & 31;
        triangle_.next += triangle_.timer + 1u;
    }
    if (noise_.running && noise_.next == at) {
        const int tap = noise_.mode ? 6 : 1;
        // Bit 0 XOR the tap enters at bit 14. The register must not be 0, or the feedback would
        // stay 0 for good; from its initial 1, one clock gives 0x4000.
        const int feedback = (noise_.shift ^ (noise_.shift >> tap)) & 1;
        noise_.shift = static_cast<std::uint16_t>((noise_.shift >> 1) | (feedback << 14));
        noise_.next += noisePeriods[regionIndex(region_)][noise_.periodIndex];
    }
    if (dmc_.next == at) {
        dmc_.lastClock = at;
        clockDmc();
        dmc_.next += dmcRates[regionIndex(region_)][dmc_.rateIndex];
    }
    if (frame_.next == at) {
        clockFrameCounter();
        // The frame clock may have ended a length, stepped a volume or swept a timer, so the
        // running flags are worked out again before the next event is chosen.
        wake();
    }
    return cycle_;
}

std::uint64_t Apu2a03::runTo(std::uint64_t target) {
    while (cycle_ < target && !dmcNeedsByte()) {
        step(target);
        // Taking a byte usually stops the loop through dmcNeedsByte(), but after a sample's last
        // byte no fetch is due, and without this break the next step() would clear startedByte_
        // before the caller saw it. If the loop runs no step, the previous step's byte stays
        // reported.
        if (startedByte_) break;
    }
    return cycle_;
}

// A pulse or the noise runs exactly while it sounds (wake() keeps it so), which spares the
// sweep's sum on every change.
ApuOutputs Apu2a03::outputs() const {
    const auto pulse = [](const apu::Pulse& p) {
        return p.running && dutySequences[p.duty][p.sequence] != 0 ? p.envelope.volume()
                                                                   : std::uint8_t{0};
    };
    const std::uint8_t noise =
        noise_.running && (noise_.shift & 1) == 0 ? noise_.envelope.volume() : std::uint8_t{0};
    return {pulse(pulse_[0]), pulse(pulse_[1]), triangle_.output(), noise, dmc_.level};
}

}  // namespace vrc7opl
