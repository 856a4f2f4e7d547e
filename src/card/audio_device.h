#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "card/drift_correction.h"
#include "card/rate_converter.h"
#include "card/sample_sink.h"
#include "card/spsc_ring.h"
#include "platform/failure.h"

namespace vrc7opl {

// What the device path has done so far, for tests and measurements.
struct AudioDeviceStats {
    std::int64_t framesPlayed = 0;     // card frames handed to the device
    std::int64_t framesPadded = 0;     // silence handed over while waiting for a cushion
    std::int64_t framesDropped = 0;    // card frames thrown away to hold the latency
    std::int64_t underruns = 0;        // times the cushion ran dry mid-play
    double firstCallbackSeconds = -1;  // secondsSinceStart of the device's first pull
    // When (secondsSinceStart) the ring's frame 0 would have been handed to the device, had
    // the device played steadily since: latest, lowest and highest over the pulls that
    // played. Frame 0 is the card's sample 0, so this less the card's origin, plus one device
    // buffer, is the latency from a stamp to the speaker.
    double frameZeroHandedLatest = 0;
    double frameZeroHandedLowest = 0;
    double frameZeroHandedHighest = 0;
};

// The default audio device through SDL2 (SDL_AUDIODRIVER picks the driver). The render thread
// hands it the card's samples; SDL's callback pulls them from a ring at the device's pace.
//
// The callback starts playing once the ring holds one device buffer plus a cushion, which
// fixes the latency from then on. The device's clock and the system's differ by a few parts
// in a million (SDL's disk driver runs about 1% slow): when the lowest fill over 50 ms has
// grown half a millisecond past that level (the lowest, so that a late render pass does not
// count as drift), frames are taken out one at a time back to it, and when the cushion is
// used up frames are put in, each blended with its neighbours so that nothing clicks (see
// drift_correction.h). Only a ring that runs dry gives the device silence, until the cushion
// is back; it comes back a millisecond wider each time, to at most 10 ms. Either keeps sound
// and stamps within the latency of each other.
class AudioDevice final : public SampleSink {
  public:
    // SDL's reason text when no device opens.
    static std::variant<std::unique_ptr<AudioDevice>, Failure> open();
    ~AudioDevice() override;
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    // Render thread: samples at oplNativeRate, converted to the device's rate and queued.
    void writeNative(const std::int16_t* stereo, std::size_t frames) override;
    // After the last writeNative: lets what is queued play, at most `maxWaitSeconds`, and
    // stops the device.
    void playOut(double maxWaitSeconds);

    // Stops pulling and plays silence until resume(); what the ring holds then plays on. The
    // time paused counts in none of the latency figures.
    void pause();
    void resume();

    // Covers a late render pass: the render thread's period and its wake-up lateness. Each
    // underrun widens it by a millisecond, up to the most: a machine too busy for the first
    // width gets one crackle, not one every few seconds.
    static constexpr double cushionSeconds = 0.003;
    static constexpr double cushionGrowthSeconds = 0.001;
    static constexpr double maximumCushionSeconds = 0.010;

    int rate() const { return rate_; }
    std::size_t bufferFrames() const { return bufferFrames_; }
    // From a sample entering the ring to its leaving the device, when playing steadily.
    double latencySeconds() const;
    AudioDeviceStats stats() const;

  private:
    using Frame = StereoFrame;
    AudioDevice();
    static void callback(void* self, std::uint8_t* stream, int length);
    void fill(Frame* out, std::size_t frames);
    // The steps of one pull, on the callback thread.
    bool prime(std::size_t& available, bool draining);
    void checkDrift(std::size_t available, std::size_t frames, bool draining);
    std::size_t playFromRing(Frame* out, std::size_t frames);
    void notePull(double frameZero, std::size_t played, std::size_t frames, bool draining,
                  Frame* out);

    std::uint32_t device_ = 0;
    int rate_ = 0;
    std::size_t bufferFrames_ = 0;
    // Written by the callback thread when an underrun widens it; read by any.
    std::atomic<std::size_t> cushionFrames_{0};
    std::size_t cushionGrowthFrames_ = 0;
    std::size_t maximumCushionFrames_ = 0;
    // Play starts, and drift is held, at one buffer plus the cushion.
    std::size_t primeFrames() const {
        return bufferFrames_ + cushionFrames_.load(std::memory_order_relaxed);
    }
    std::size_t driftSlackFrames_ = 0;
    std::size_t driftWindowFrames_ = 0;
    std::unique_ptr<RateConverter> converter_;
    SpscRing<Frame> ring_;
    // Callback thread only.
    bool primed_ = false;
    std::size_t lowestFill_ = SIZE_MAX;
    std::size_t framesSinceCheck_ = 0;
    DriftCorrection drift_;
    std::vector<Frame> scratch_;
    std::atomic<bool> draining_{false};
    std::atomic<std::int64_t> framesPlayed_{0};
    std::atomic<std::int64_t> framesPadded_{0};
    std::atomic<std::int64_t> framesDropped_{0};
    std::atomic<std::int64_t> underruns_{0};
    std::atomic<double> firstCallbackSeconds_{-1};
    double pausedAt_ = 0;  // the pausing thread only
    std::atomic<double> pausedSeconds_{0};
    std::int64_t framesConsumed_ = 0;  // callback thread: played or dropped from the ring
    std::atomic<double> frameZeroLatest_{0};
    std::atomic<double> frameZeroLowest_{1e300};
    std::atomic<double> frameZeroHighest_{-1e300};
};

}  // namespace vrc7opl
