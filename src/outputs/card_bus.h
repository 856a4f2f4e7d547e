#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "card/audio_device.h"
#include "card/card_write.h"
#include "card/emulated_card.h"
#include "card/spsc_ring.h"
#include "card/wav_writer.h"
#include "hardware/port_bus.h"
#include "platform/clock.h"

namespace vrc7opl {

// Where the rendered card goes; either may be absent, both may be there.
struct CardOutputs {
    std::unique_ptr<AudioDevice> device;
    std::unique_ptr<WavWriter> wav;
};

// The emulated card in real time. The player's thread only stamps each write and pushes it
// into a bounded queue; a render thread applies every write at its stamp's sample position
// and renders the samples between, so the timing of the sound is that of the writes, whatever
// the audio buffers are. The render thread keeps renderDelaySeconds behind the clock, so that
// every write stamped before its horizon is already in the queue.
//
// Writes are never dropped or reordered. When the queue is full (the render thread has
// stalled far behind; a dump at any normal rate comes nowhere near), a write waits for room.
// A write that reaches the render thread after its position was rendered (the player's
// thread was held up between stamp and push for longer than the delay) plays at once.
class CardBus final : public CardWriteBus {
  public:
    static constexpr double renderDelaySeconds = 0.001;
    // After the run the card goes on sounding a little, as a card does after the program has
    // ended: the stop sweep can leave a frozen DC level, whose decay through the output
    // coupling takes that long to reach silence. The device gets less, to close soon.
    static constexpr double wavTailSeconds = stopDecaySeconds;
    static constexpr double deviceTailSeconds = 0.06;
    static constexpr double renderPeriodSeconds = 0.002;
    // Into a file alone nothing waits on the sound, so the render thread wakes seldom: a core
    // that has slept runs the emulator slowly for a while (on a virtual machine, a pass every
    // 20 ms cost twice what the same samples cost in one run; every 250 ms, 1.6 times). The
    // queue holds far more than that time's writes.
    static constexpr double fileRenderPeriodSeconds = 0.25;
    static constexpr std::size_t queueCapacity = 1 << 16;

    // Writes are stamped on `clock`; the card's sample 0 lies at `cardStart` on it.
    CardBus(EmulatedCard card, CardOutputs outputs, Clock clock, double cardStart);
    // Renders up to now and the tails, plays out what the device holds (at most its latency
    // + 100 ms), closes the device and finishes the WAV file.
    ~CardBus() override;
    CardBus(const CardBus&) = delete;
    CardBus& operator=(const CardBus&) = delete;

    // Returns when every write so far is applied and the outputs hold the sound up to now:
    // the WAV file is then complete and valid up to this moment.
    void flush() override;
    std::optional<Failure> failure() const override {
        return outputs_.wav ? outputs_.wav->failure() : std::nullopt;
    }
    // Renders up to now, then stops the card's clock and pauses the device: the time until
    // resume() is heard on neither output, and the WAV file goes on where it stopped.
    void suspend() override;
    void resume() override;

    // From a write's stamp to its sound leaving the device (0 without one).
    double latencySeconds() const;
    // What the device has done; zeros without one.
    AudioDeviceStats deviceStats() const;
    // Stamp-to-speaker latency as measured at the device's pulls so far.
    struct MeasuredLatency {
        double latest;
        double lowest;
        double highest;
    };
    MeasuredLatency measuredLatency() const;

  private:
    struct StampedWrite {
        double stamp;
        CardWrite write;
    };
    void take(const CardWrite& write) override;
    // The clock less the time suspended: the card's own time line.
    double cardClock() const { return clock_() - suspendedSeconds_.load(); }
    void renderLoop();
    void renderThrough(double horizon);
    void renderTails();
    // One rendered block to the device and the WAV file, whichever are there.
    void toOutputs(const std::int16_t* block, std::size_t frames);

    EmulatedCard card_;
    CardOutputs outputs_;
    Clock clock_;
    double cardStart_;
    SpscRing<StampedWrite> queue_{queueCapacity};

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable flushed_;
    std::uint64_t flushRequests_ = 0;  // under mutex_
    std::uint64_t flushesDone_ = 0;    // under mutex_
    bool stopRequested_ = false;       // under mutex_
    bool suspended_ = false;           // under mutex_
    double suspendedAt_ = 0;           // the player's thread only
    std::atomic<double> suspendedSeconds_{0};
    std::thread renderer_;
};

}  // namespace vrc7opl
