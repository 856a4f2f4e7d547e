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

    SampleSink& target_;
    SpscRing<std::int16_t> samples_{1 << 17};  // about 1.3 s of stereo frames
    std::mutex mutex_;
    std::condition_variable wake_;      // the thread: samples queued, or asked to stop
    std::condition_variable progress_;  // the caller: room made, or all written
    bool stopping_ = false;             // under mutex_
    bool waiting_ = false;              // under mutex_: the thread sleeps on wake_
    std::thread thread_;
};

}  // namespace vrc7opl
