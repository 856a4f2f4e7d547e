#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

#include "card/sample_sink.h"
#include "card/spsc_ring.h"

namespace vrc7opl {

// Hands the samples on to another sink on a thread of its own: the caller's thread only
// renders, and the other one converts the rate and writes the file. The samples arrive whole
// and in order; when the queue is full the caller waits for room.
class BackgroundSink final : public SampleSink {
  public:
    explicit BackgroundSink(SampleSink& target);
    // Drains, then ends the thread.
    ~BackgroundSink() override;
    BackgroundSink(const BackgroundSink&) = delete;
    BackgroundSink& operator=(const BackgroundSink&) = delete;

    void writeNative(const std::int16_t* stereo, std::size_t frames) override;
    // Returns when the target has every sample written so far.
    void drain();

  private:
    void run();
    // The thread wakes for a batch this large, not for every block: a wake-up per block cost
    // the renderer more than its file writes.
    std::size_t wakeAt() const { return samples_.capacity() / 8; }

    SampleSink& target_;
    SpscRing<std::int16_t> samples_{1 << 17};  // about 1.3 s of stereo frames
    std::mutex mutex_;
    std::condition_variable wake_;      // the thread: samples queued, or asked to stop
    std::condition_variable progress_;  // the caller: room made, or all written
    bool stopping_ = false;             // under mutex_
    bool waiting_ = false;              // under mutex_: the thread sleeps on wake_
    bool callerWaiting_ = false;        // under mutex_: the caller waits for room
    bool draining_ = false;             // under mutex_: the caller waits for all to be written
    std::thread thread_;
};

}  // namespace vrc7opl
