/*
 * Turns stamped register writes into sound on a render thread of its own. take() pushes into the
 * queue from the player's thread; renderLoop() wakes each period, or early for a flush or stop,
 * and renderThrough() alternates between rendering and applying writes. The mutex guards the flush
 * counters and the stop and suspend flags, but it is released while a normal pass renders, so the
 * player's thread is not held up by it.
 */
#include "outputs/card_bus.h"

#include <chrono>

#include "platform/thread_priority.h"
#include "platform/thread_signals.h"

namespace vrc7opl {

namespace {
constexpr double playOutMarginSeconds = 0.1;
}  // namespace

CardBus::CardBus(EmulatedCard card, CardOutputs outputs, Clock clock, double cardStart)
    : card_(std::move(card)),
      outputs_(std::move(outputs)),
      clock_(std::move(clock)),
      cardStart_(cardStart) {
    // A new thread starts with its creator's signal mask, so this guard must be alive when the
    // thread is made.
    SignalsBlockedForNewThreads blocked;
    renderer_ = std::thread([this] { renderLoop(); });
}

CardBus::~CardBus() {
    {
        std::lock_guard lock(mutex_);
        stopRequested_ = true;
    }
    wake_.notify_one();
    // The join comes before playOut, because the render thread writes the tails to the device as
    // its last act.
    renderer_.join();
    if (outputs_.device) outputs_.device->playOut(latencySeconds() + playOutMarginSeconds);
}

void CardBus::take(const CardWrite& write) {
    // Stamped once, before any wait for room, so a full queue delays the push but not the write's
    // place in the sound.
    const StampedWrite item{cardClock(), write};
    while (!queue_.tryPush(item)) {
        wake_.notify_one();
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

void CardBus::flush() {
    std::unique_lock lock(mutex_);
    // With four requests made, this one is ticket 5. A pass that had already read 4 reports 4
    // done, and the caller waits on for the next pass.
    const std::uint64_t ticket = ++flushRequests_;
    wake_.notify_one();
    flushed_.wait(lock, [&] { return flushesDone_ >= ticket; });
}

void CardBus::suspend() {
    // The flush must come first: once suspended_ is set, a pass renders nothing.
    flush();
    {
        std::lock_guard lock(mutex_);
        if (suspended_) return;
        suspended_ = true;
    }
    suspendedAt_ = clock_();
    if (outputs_.device) outputs_.device->pause();
}

void CardBus::resume() {
    {
        std::lock_guard lock(mutex_);
        if (!suspended_) return;
        // Suspended at 5.0 and resumed at 7.5 adds 2.5, so cardClock() goes on from 5.0. The total
        // is stored before suspended_ is cleared under the same lock, so a pass that sees the card
        // running also sees the new total.
        suspendedSeconds_.store(suspendedSeconds_.load() + (clock_() - suspendedAt_));
        suspended_ = false;
    }
    if (outputs_.device) outputs_.device->resume();
}

double CardBus::latencySeconds() const {
    if (!outputs_.device) return 0;
    return renderDelaySeconds + renderPeriodSeconds + outputs_.device->latencySeconds();
}

AudioDeviceStats CardBus::deviceStats() const {
    return outputs_.device ? outputs_.device->stats() : AudioDeviceStats{};
}

CardBus::MeasuredLatency CardBus::measuredLatency() const {
    if (!outputs_.device) return {0, 0, 0};
    const AudioDeviceStats s = outputs_.device->stats();
    // What is handed over now plays after the buffer that is playing.
    const double buffer =
        static_cast<double>(outputs_.device->bufferFrames()) / outputs_.device->rate();
    // A buffer of 480 frames at a rate of 48000 adds 0.01 s; taking cardStart_ off counts from the
    // card's sample 0.
    const double base = buffer - cardStart_;
    return {s.frameZeroHandedLatest + base, s.frameZeroHandedLowest + base,
            s.frameZeroHandedHighest + base};
}

void CardBus::renderLoop() {
    // The device's cushion is a few milliseconds: a render pass must not wait on other work.
    if (outputs_.device) preferCallingThreadForSound();
    const auto period = std::chrono::duration<double>(outputs_.device ? renderPeriodSeconds
                                                                      : fileRenderPeriodSeconds);
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait_for(lock, period,
                       [&] { return stopRequested_ || flushRequests_ > flushesDone_; });
        const bool stop = stopRequested_;
        // Copied under the lock: a request that comes in during the rendering is not counted as
        // done by this pass. flushesDone_ may be read unlocked below, since this thread alone
        // writes it.
        const std::uint64_t flushing = flushRequests_;
        const bool suspended = suspended_;
        lock.unlock();
        // Asked to flush or stop, the caller's writes are all queued: render up to now.
        const bool upToNow = stop || flushing > flushesDone_;
        if (!suspended) renderThrough(cardClock() - (upToNow ? 0 : renderDelaySeconds));
        if (upToNow && outputs_.wav) outputs_.wav->sync();
        lock.lock();
        if (flushing > flushesDone_) {
            flushesDone_ = flushing;
            flushed_.notify_all();
        }
        if (stop) {
            renderTails();
            return;
        }
    }
}

void CardBus::toOutputs(const std::int16_t* block, std::size_t frames) {
    if (outputs_.device) outputs_.device->writeNative(block, frames);
    if (outputs_.wav) outputs_.wav->writeNative(block, frames);
}

void CardBus::renderTails() {
    const std::int64_t deviceEnd = card_.position + samplePosition(deviceTailSeconds);
    renderCardTo(card_, deviceEnd, [this](const std::int16_t* block, std::size_t frames) {
        toOutputs(block, frames);
    });
    if (!outputs_.wav) return;
    // The WAV file already got the device's tail through toOutputs, so only the difference is
    // added.
    const std::int64_t wavEnd = deviceEnd + samplePosition(wavTailSeconds - deviceTailSeconds);
    renderCardTo(card_, wavEnd, [this](const std::int16_t* block, std::size_t frames) {
        outputs_.wav->writeNative(block, frames);
    });
}

void CardBus::renderThrough(double horizon) {
    const auto toOutputs = [this](const std::int16_t* block, std::size_t frames) {
        this->toOutputs(block, frames);
    };
    const std::int64_t end = samplePosition(horizon - cardStart_);
    while (const StampedWrite* next = queue_.peek()) {
        const std::int64_t at = samplePosition(next->stamp - cardStart_);
        // Writes are queued in stamp order, so the first one past the horizon ends the pass and
        // stays queued for a later one.
        if (at > end) break;
        // The samples before the write are rendered with the registers as they were, and only then
        // does the write change them.
        renderCardTo(card_, at, toOutputs);
        applyCardWrite(card_, next->write);
        // Popped last, because next points to the entry in the queue until then.
        queue_.pop();
    }
    renderCardTo(card_, end, toOutputs);
}

}  // namespace vrc7opl
