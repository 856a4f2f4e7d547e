#pragma once

// The console's own sound, the 2A03's APU: two pulse channels, a triangle, noise and the DMC's
// delta-coded samples, as a state machine clocked in CPU cycles. It holds no memory and makes
// no sound: the caller applies each write at the cycle it belongs to, runs the clock between
// them and reads the channels' 4-bit and 7-bit outputs (the card's source mixes them).
// It jumps from one channel clock to the next, and does not clock what cannot be heard: a
// silent pulse or noise channel (caught up when it sounds again; the noise's shift register
// waits) and a triangle whose period is below 2 cycles (far above hearing; it holds its
// level, as a stopped one does).
//
// Registers: reg = address - $4000, as VGM's 0xB4 command
//
// clang-format off
//  reg     | D7   | D6   | D5   | D4   | D3   | D2   | D1   | D0   |
//  --------+------+------+------+------+------+------+------+------+
//  00, 04  |    DUTY     | HALT | CONST|  VOLUME / ENVELOPE PERIOD |  pulse 1, 2
//  01, 05  | SWEEP|       PERIOD       | NEG  |       SHIFT        |
//  02, 06  |                timer bits 0-7                         |
//  03, 07  |            LENGTH INDEX            |  timer bits 8-10  |  restarts the envelope
//  08      | CTRL |            LINEAR COUNTER RELOAD               |  triangle
//  0A, 0B  |  as 02, 03 (0B sets the linear counter's reload flag) |
//  0C      |  -   |  -   | HALT | CONST|  VOLUME / ENVELOPE PERIOD |  noise
//  0E      | MODE |  -   |  -   |  -   |       PERIOD INDEX        |
//  0F      |            LENGTH INDEX            |  -   |  -   |  -   |
//  10      | IRQ  | LOOP |  -   |  -   |        RATE INDEX         |  DMC
//  11      |  -   |        OUTPUT LEVEL (loaded at once)           |
//  12      |        sample address = $C000 + value * 64            |
//  13      |        sample length = value * 16 + 1                 |
//  15      |  -   |  -   |  -   | DMC  | NOISE| TRI  | P2   | P1   |  enables
//  17      |5-STEP| IRQ INHIBIT |  -  |  -   |  -   |  -   |  -   |  frame counter
// clang-format on
//
// Pseudo registers, which the CPU never writes but the card needs:
//  20  dmcStartByte: the DMC's output unit begins this sample byte now (see "DMC bytes")
//  21  region: bit 0 set = PAL; the APU is reset to its power-on state in that region
//  22  sample memory address, low byte
//  23  sample memory address, high byte
//  24  one byte of sample memory at that address, which then moves on by one
// 22-24 carry the DMC's sample bytes to a writer whose player fetches them itself (a VGM's NES
// APU RAM): a reader that knows the console's memory sends a sample's bytes ($C000 + A * 64,
// L * 16 + 1 of them) before the write that starts it, once per content. The card ignores them.
//
// DMC bytes. The sample bytes live in the 6502's memory, banks included, so the APU that runs
// beside the 6502 (DmcFeed::Memory) asks for each: when dmcNeedsByte() is true, the caller
// reads the byte at dmcAddress() through the 6502's memory, hands it over with supplyDmcByte()
// and stalls the CPU the cycles that returns (dmcStallCycles). runTo() stops at that cycle, so
// the fetch lands where the console makes it. The same stop reports, through dmcStartedByte(),
// the byte that the output unit began at that cycle; the caller sends it to the card as
// register 0x20 at that cycle's sample position. The caller's loop, to CPU cycle `target`:
//
//   while (apu.cycle() < target + stall || apu.dmcNeedsByte()) {
//       if (apu.dmcNeedsByte()) stall += apu.supplyDmcByte(read6502(apu.dmcAddress()));
//       apu.runTo(target + stall);
//       if (auto byte = apu.dmcStartedByte()) card(apu::dmcStartByte, *byte, apu.cycle());
//   }
//
// (every CPU write after a fetch lands `stall` cycles later), then each CPU write to
// $4000-$4017 goes to both APUs, and the region once at the start to the card's.
//
// The card's APU (DmcFeed::Started) has no memory and fetches nothing: register 0x20 hands it
// each byte at the moment the console's output unit began it. Its DMC timer runs as the
// console's does, and the output unit plays each byte's 8 bits at the $4010 rate. The card
// applies writes at sample positions (about 36 CPU cycles apart), so a byte comes a little
// early or late against the clock that begins it: within dmcStartTolerance, an early byte
// waits for that clock and a late one takes over the silent cycle that clock began (its first
// bit is still to come), so the bits keep the console's spacing exactly. Only the clocks that
// end a byte or a silent cycle count, 8 bits apart, so a byte cannot slip by a bit. A byte far
// from such a clock begins at once, and the timer is restarted with it (the first byte ever,
// or after a rate change that fell near a clock: the console's timer may have reloaded on the
// other side of it; until then its bits may be off by the rate's change): the two sides are
// then in step again, to within a sample. Each byte is placed anew from the console's moment, so
// they never drift apart by a byte, whatever the enables, restarts and loops that decided which
// bytes were fetched: those happen on the console's side only.

#include <array>
#include <cstdint>
#include <optional>

namespace vrc7opl {

enum class ApuRegion : std::uint8_t { Ntsc, Pal };

inline constexpr int ntscCpuHz = 1789773;
inline constexpr int palCpuHz = 1662607;
constexpr int cpuHz(ApuRegion region) { return region == ApuRegion::Pal ? palCpuHz : ntscCpuHz; }

namespace apu {
constexpr std::uint16_t status = 0x15;
constexpr std::uint16_t frameCounter = 0x17;
constexpr std::uint16_t dmcStartByte = 0x20;
constexpr std::uint16_t region = 0x21;
constexpr std::uint16_t sampleAddressLow = 0x22;
constexpr std::uint16_t sampleAddressHigh = 0x23;
constexpr std::uint16_t sampleByte = 0x24;
// The last register the CPU writes, $4017.
constexpr std::uint16_t lastCpuRegister = 0x17;
// The CPU cycles a DMC sample fetch takes from the 6502.
constexpr int dmcStallCycles = 4;
// How far from the console's moment a byte begun through register 0x20 may come, in CPU
// cycles: a card's sample (36 cycles; the two sides' errors lie within one), and some.
constexpr std::uint64_t dmcStartTolerance = 40;
}  // namespace apu

// Where the DMC's sample bytes come from; see "DMC bytes" above.
enum class DmcFeed : std::uint8_t { Memory, Started };

// The channels' outputs, the mixer's inputs: 0..15 each, the DMC 0..127.
struct ApuOutputs {
    std::uint8_t pulse1 = 0;
    std::uint8_t pulse2 = 0;
    std::uint8_t triangle = 0;
    std::uint8_t noise = 0;
    std::uint8_t dmc = 0;
    bool operator==(const ApuOutputs&) const = default;
};

namespace apu {

inline constexpr std::uint64_t never = ~std::uint64_t{0};

struct Envelope {
    bool start = false;
    bool loop = false;  // also the length counter's halt
    bool constant = false;
    std::uint8_t period = 0;  // the constant volume, or the decay's divider period
    std::uint8_t divider = 0;
    std::uint8_t decay = 0;
    std::uint8_t volume() const { return constant ? period : decay; }
};

struct Pulse {
    bool twosComplement = false;  // pulse 2 negates its sweep by two's complement, pulse 1 ones'
    bool enabled = false;         // $4015
    std::uint8_t duty = 0;
    std::uint8_t sequence = 0;  // counts down from 0: 0, 7, 6, ... 1
    std::uint16_t timer = 0;    // 11 bits; the period is 2 * (timer + 1) CPU cycles
    std::uint8_t length = 0;
    Envelope envelope;
    bool sweepEnabled = false;
    bool sweepNegate = false;
    bool sweepReload = false;
    std::uint8_t sweepPeriod = 0;
    std::uint8_t sweepShift = 0;
    std::uint8_t sweepDivider = 0;
    std::uint64_t next = 0;  // the cycle of the timer's next clock
    bool running = false;    // clocked by the event loop; a silent pulse is caught up on waking

    int sweepTarget() const;
    bool muted() const { return timer < 8 || sweepTarget() > 0x7FF; }
    std::uint8_t output() const;
};

struct Triangle {
    bool enabled = false;
    bool control = false;  // also the length counter's halt
    std::uint8_t linearReloadValue = 0;
    std::uint8_t linear = 0;
    bool linearReload = false;
    std::uint8_t sequence = 0;  // 0..31 into 15..0, 0..15
    std::uint16_t timer = 0;    // the period is timer + 1 CPU cycles
    std::uint8_t length = 0;
    std::uint64_t next = 0;
    bool running = false;
    std::uint8_t output() const;
};

struct Noise {
    bool enabled = false;
    bool mode = false;  // feedback from bit 6 instead of bit 1: the short, metallic sequence
    std::uint8_t periodIndex = 0;
    std::uint16_t shift = 1;  // 15 bits
    std::uint8_t length = 0;
    Envelope envelope;
    std::uint64_t next = 0;
    bool running = false;
    std::uint8_t output() const;
};

struct Dmc {
    bool irqEnabled = false;
    bool loop = false;
    std::uint8_t rateIndex = 0;
    std::uint8_t level = 0;  // 7 bits
    std::uint16_t sampleAddress = 0xC000;
    std::uint16_t sampleLength = 1;
    std::uint16_t address = 0xC000;  // the next fetch's
    std::uint16_t bytesRemaining = 0;
    std::optional<std::uint8_t> buffer;
    std::uint8_t shift = 0;
    std::uint8_t bitsRemaining = 8;
    bool silence = true;
    std::uint64_t cycleStart = 0;  // the clock that began the output unit's current cycle
    std::uint64_t lastClock = 0;
    bool phaseUncertain = false;  // the card's: a rate change fell near a clock
    bool irq = false;
    std::uint64_t next = 0;
};

struct FrameCounter {
    bool fiveStep = false;
    bool irqInhibit = false;
    bool irq = false;
    std::uint8_t step = 0;
    std::uint64_t start = 0;  // the cycle of the sequence's last reset
    std::uint64_t next = 0;
};

}  // namespace apu

class Apu2a03 {
  public:
    explicit Apu2a03(ApuRegion region = ApuRegion::Ntsc, DmcFeed feed = DmcFeed::Memory);

    ApuRegion region() const { return region_; }
    // CPU cycles run since power-on.
    std::uint64_t cycle() const { return cycle_; }

    // A write at the current cycle: reg = address - $4000, or a pseudo register above.
    void write(std::uint16_t reg, std::uint8_t value);
    // The CPU's read of $4015: bits 0-3 the length counters above 0, bit 4 DMC bytes left,
    // bit 6 the frame IRQ, bit 7 the DMC IRQ. Clears the frame IRQ.
    std::uint8_t readStatus();
    // The IRQ line: the frame counter's or the DMC's flag.
    bool irq() const { return frame_.irq || dmc_.irq; }

    // Runs the clock to `target`, stopping early at a DMC fetch or byte start (memory feed);
    // returns cycle(). Stays put while a fetch is pending.
    std::uint64_t runTo(std::uint64_t target);
    // Runs the clock to the next cycle at which a channel or the frame counter is clocked, at
    // most to `target`, and clocks them; returns cycle(). The outputs change only there.
    std::uint64_t step(std::uint64_t target);

    ApuOutputs outputs() const;

    // Memory feed: a sample byte is due now, from dmcAddress().
    bool dmcNeedsByte() const;
    std::uint16_t dmcAddress() const { return dmc_.address; }
    // Returns the CPU cycles the fetch takes from the 6502: dmcStallCycles, or 0 when no byte
    // was due.
    int supplyDmcByte(std::uint8_t value);
    // The byte the output unit began at the last step's cycle, if it began one.
    std::optional<std::uint8_t> dmcStartedByte() const { return startedByte_; }

    // The channels' state, for tests and for the caller's checks.
    const apu::Pulse& pulse(int index) const { return pulse_[index]; }
    const apu::Triangle& triangle() const { return triangle_; }
    const apu::Noise& noise() const { return noise_; }
    const apu::Dmc& dmc() const { return dmc_; }
    const apu::FrameCounter& frameCounter() const { return frame_; }

  private:
    void reset(ApuRegion region);
    void writePulse(apu::Pulse& pulse, int reg, std::uint8_t value);
    void writeStatus(std::uint8_t value);
    void writeFrameCounter(std::uint8_t value);
    void startDmcByte(std::uint8_t value);
    void quarterFrame();
    void halfFrame();
    void clockFrameCounter();
    void clockDmc();
    void wake();

    ApuRegion region_;
    DmcFeed feed_;
    std::uint64_t cycle_ = 0;
    std::array<apu::Pulse, 2> pulse_;
    apu::Triangle triangle_;
    apu::Noise noise_;
    apu::Dmc dmc_;
    apu::FrameCounter frame_;
    std::optional<std::uint8_t> startedByte_;
};

}  // namespace vrc7opl
