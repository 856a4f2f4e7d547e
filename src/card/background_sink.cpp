/*
 * Samples pass from the caller through a ring to one worker thread, which pops blocks and writes
 * them to the target. The mutex guards the flags that tell who is asleep, not the samples, and
 * each side wakes the other through its own condition variable. Destruction drains before it
 * raises the stop flag and joins.
 */
#include "card/background_sink.h"

#include <vector>

#include "platform/thread_signals.h"

namespace vrc7opl {

BackgroundSink::BackgroundSink(SampleSink& target) : target_(target) {
    SignalsBlockedForNewThreads blocked;
    thread_ = std::thread([this] { run(); });
}

BackgroundSink::~BackgroundSink() {
    drain();
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void BackgroundSink::writeNative(const std::int16_t* stereo, std::size_t frames) {
    std::size_t left = 2 * frames;
    while (left > 0) {
        const std::size_t pushed = samples_.pushSome(stereo, left);
        stereo += pushed;
        left -= pushed;
        std::unique_lock lock(mutex_);
        if (waiting_ && samples_.size() >= wakeAt()) wake_.notify_one();
        if (left > 0) {
            callerWaiting_ = true;
            wake_.notify_one();
            progress_.wait(lock, [&] { return samples_.size() < samples_.capacity() / 2; });
            callerWaiting_ = false;
        }
    }
}

void BackgroundSink::drain() {
    std::unique_lock lock(mutex_);
    draining_ = true;
    wake_.notify_one();
    // An empty ring is not enough: the last block may still be inside the target's writeNative.
    // The thread sets waiting_ only after that call has returned.
    progress_.wait(lock, [&] { return samples_.size() == 0 && waiting_; });
    draining_ = false;
}

void BackgroundSink::run() {
    // Whole frames only: the stereo pairs stay together.
    std::vector<std::int16_t> block(8192);
    for (;;) {
        const std::size_t got = samples_.popSome(block.data(), block.size());
        if (got > 0) {
            target_.writeNative(block.data(), got / 2);
            std::lock_guard lock(mutex_);
            if (callerWaiting_) progress_.notify_one();
            continue;
        }
        std::unique_lock lock(mutex_);
        // Samples may have arrived since the pop came back empty; looking again before stopping_
        // keeps the thread from ending with them unwritten.
        if (samples_.size() > 0) continue;
        if (stopping_) return;
        waiting_ = true;
        progress_.notify_one();
        // Whoever waits on the thread gets what is queued, however little.
        wake_.wait(lock, [&] {
            const std::size_t queued = samples_.size();
            return stopping_ || queued >= wakeAt() || ((draining_ || callerWaiting_) && queued > 0);
        });
        waiting_ = false;
    }
}

}  // namespace vrc7opl
