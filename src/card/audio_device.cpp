#include "card/audio_device.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/thread_priority.h"
#include "platform/thread_signals.h"

namespace vrc7opl {

namespace {
constexpr int preferredRate = 48000;
// 5 ms at 48 kHz: a pull often enough that the cushion above it can be small, and a whole
// number of milliseconds (SDL's disk driver sleeps whole milliseconds per buffer: at 256
// frames it would run 6% fast).
constexpr int preferredBufferFrames = 240;
constexpr double driftSlackSeconds = 0.0005;
constexpr double driftWindowSeconds = 0.05;
constexpr double ringSeconds = 1.0;

// The prototype of ALSA's snd_lib_error_handler_t, declared here so that no ALSA headers or
// link are needed: the library is the one SDL loads, found by its soname.
extern "C" {
using AlsaErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
using AlsaSetErrorHandler = int (*)(AlsaErrorHandler);
void quietAlsaError(const char*, int, const char*, int, const char*, ...) {}
void quietSdlLog(void*, int, SDL_LogPriority, const char*) {}
}

// ALSA prints a dozen lines of its own while SDL probes a machine without a sound card; the
// one line about the missing device is ours to print.
void silenceLibraryMessages() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL)) {
            auto set =
                reinterpret_cast<AlsaSetErrorHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
            if (set) set(quietAlsaError);
            // Left loaded: the handler must stay in place for SDL's use of the library.
        }
        SDL_LogSetOutputFunction(quietSdlLog, nullptr);
        // The player handles its own signals.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    });
}

// The buffer to ask the driver for. SDL's dummy driver rounds the buffer up to a power of
// two but leaves SDL's own work buffer at the size asked for, and its thread then clears 1,024
// bytes of a 960-byte buffer: it is asked for the power of two it takes.
Uint16 bufferFramesFor(const char* driver) {
    const bool powerOfTwoOnly = driver != nullptr && std::strcmp(driver, "dummy") == 0;
    return static_cast<Uint16>(powerOfTwoOnly ? std::bit_ceil(unsigned{preferredBufferFrames})
                                              : preferredBufferFrames);
}

std::size_t framesFor(double seconds, int rate) {
    return static_cast<std::size_t>(seconds * rate + 0.5);
}
}  // namespace

AudioDevice::AudioDevice() : ring_(framesFor(ringSeconds, preferredRate * 2)) {}

std::variant<std::unique_ptr<AudioDevice>, Failure> AudioDevice::open() {
    silenceLibraryMessages();
    std::unique_ptr<AudioDevice> self(new AudioDevice());
    // SDL starts its threads (device, sound server connection) in here.
    SignalsBlockedForNewThreads blocked;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return Failure{SDL_GetError()};
    SDL_AudioSpec want{};
    want.freq = preferredRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = bufferFramesFor(SDL_GetCurrentAudioDriver());
    want.callback = callback;
    want.userdata = self.get();
    SDL_AudioSpec have{};
    const SDL_AudioDeviceID device =
        SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                            SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (device == 0) {
        Failure failure{SDL_GetError()};
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return failure;
    }
    self->converter_ = RateConverter::create(have.freq, RateConverter::Stretches::Short);
    if (!self->converter_) {
        Failure failure{"unsupported rate " + std::to_string(have.freq)};
        SDL_CloseAudioDevice(device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return failure;
    }
    self->device_ = device;
    self->rate_ = have.freq;
    self->bufferFrames_ = have.samples;
    self->cushionFrames_.store(framesFor(cushionSeconds, have.freq));
    self->cushionGrowthFrames_ = framesFor(cushionGrowthSeconds, have.freq);
    self->maximumCushionFrames_ = framesFor(maximumCushionSeconds, have.freq);
    self->driftSlackFrames_ = framesFor(driftSlackSeconds, have.freq);
    self->driftWindowFrames_ = framesFor(driftWindowSeconds, have.freq);
    // Room for one pull and the frames a drop takes besides.
    self->scratch_.resize(2 * static_cast<std::size_t>(have.samples) + 64);
    SDL_PauseAudioDevice(device, 0);
    return self;
}

AudioDevice::~AudioDevice() {
    if (device_ == 0) return;
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

double AudioDevice::latencySeconds() const {
    return static_cast<double>(primeFrames() + bufferFrames_) / rate_;
}

AudioDeviceStats AudioDevice::stats() const {
    return {framesPlayed_.load(),    framesPadded_.load(),         framesDropped_.load(),
            underruns_.load(),       firstCallbackSeconds_.load(), frameZeroLatest_.load(),
            frameZeroLowest_.load(), frameZeroHighest_.load()};
}

void AudioDevice::writeNative(const std::int16_t* stereo, std::size_t frames) {
    converter_->put(stereo, frames);
    converter_->drainTo([this](const std::int16_t* block, std::size_t n) {
        // Full only when the device has stopped pulling; the newest samples give way.
        const std::size_t pushed = ring_.pushSome(reinterpret_cast<const Frame*>(block), n);
        if (pushed < n) framesDropped_.fetch_add(static_cast<std::int64_t>(n - pushed));
    });
}

void AudioDevice::playOut(double maxWaitSeconds) {
    converter_->finish();
    writeNative(nullptr, 0);
    draining_.store(true);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(maxWaitSeconds);
    while (ring_.size() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The last pull's buffer is still on its way through the device.
    const auto lastBuffer =
        std::chrono::steady_clock::now() +
        std::chrono::duration<double>(static_cast<double>(bufferFrames_) / rate_);
    std::this_thread::sleep_until(std::min(lastBuffer, deadline));
    SDL_PauseAudioDevice(device_, 1);
}

void AudioDevice::pause() {
    SDL_PauseAudioDevice(device_, 1);
    pausedAt_ = secondsSinceStart();
}

void AudioDevice::resume() {
    pausedSeconds_.store(pausedSeconds_.load() + (secondsSinceStart() - pausedAt_));
    SDL_PauseAudioDevice(device_, 0);
}

void AudioDevice::callback(void* self, std::uint8_t* stream, int length) {
    static_cast<AudioDevice*>(self)->fill(reinterpret_cast<Frame*>(stream),
                                          static_cast<std::size_t>(length) / sizeof(Frame));
}

void AudioDevice::fill(Frame* out, std::size_t frames) {
    const double now = secondsSinceStart() - pausedSeconds_.load(std::memory_order_relaxed);
    if (firstCallbackSeconds_.load(std::memory_order_relaxed) < 0) {
        firstCallbackSeconds_.store(now, std::memory_order_relaxed);
        // SDL's own thread runs the pulls; a late one plays a late buffer.
        preferCallingThreadForSound();
    }
    const bool draining = draining_.load(std::memory_order_acquire);
    std::size_t available = ring_.size();
    if (!prime(available, draining)) {
        std::memset(out, 0, frames * sizeof(Frame));
        framesPadded_.fetch_add(static_cast<std::int64_t>(frames), std::memory_order_relaxed);
        return;
    }
    checkDrift(available, frames, draining);
    if (draining) drift_.pending = 0;
    const double zero = now - static_cast<double>(framesConsumed_) / rate_;
    const std::size_t played = playFromRing(out, frames);
    notePull(zero, played, frames, draining, out);
}

// Starts playing once the ring holds the cushion; false while it does not yet.
bool AudioDevice::prime(std::size_t& available, bool draining) {
    const std::size_t primeFrames = this->primeFrames();
    if (!primed_ && (available >= primeFrames || draining)) {
        primed_ = true;
        // Whatever piled up before the first pull (the device opens before the card starts)
        // would only add to the latency.
        if (available > primeFrames && !draining) {
            const std::size_t excess = available - primeFrames;
            ring_.discard(excess);
            framesConsumed_ += static_cast<std::int64_t>(excess);
            framesDropped_.fetch_add(static_cast<std::int64_t>(excess), std::memory_order_relaxed);
            available = primeFrames;
        }
    }
    return primed_;
}

// Once a window: the lowest fill against the cushion says how many frames to drop or add.
void AudioDevice::checkDrift(std::size_t available, std::size_t frames, bool draining) {
    lowestFill_ = std::min(lowestFill_, available);
    framesSinceCheck_ += frames;
    if (framesSinceCheck_ < driftWindowFrames_) return;
    if (!draining && drift_.pending == 0) {
        const std::size_t primeFrames = this->primeFrames();
        if (lowestFill_ > primeFrames + driftSlackFrames_)
            drift_.pending = static_cast<std::int64_t>(lowestFill_ - primeFrames);
        else if (lowestFill_ < bufferFrames_)
            drift_.pending = -static_cast<std::int64_t>(primeFrames - lowestFill_);
    }
    lowestFill_ = SIZE_MAX;
    framesSinceCheck_ = 0;
}

// Hands the ring's frames over, a dropped or added frame blended in where drift asks for one;
// returns how many were handed over.
std::size_t AudioDevice::playFromRing(Frame* out, std::size_t frames) {
    const std::int64_t pendingBefore = drift_.pending;
    std::size_t n = 0;
    while (n < frames) {
        const std::size_t got = ring_.peekSome(scratch_.data(), scratch_.size());
        if (got == 0) break;
        const DriftStep step = correctDrift(drift_, scratch_.data(), got, out + n, frames - n);
        ring_.discard(step.consumed);
        framesConsumed_ += static_cast<std::int64_t>(step.consumed);
        n += step.produced;
    }
    if (drift_.pending < pendingBefore)
        framesDropped_.fetch_add(pendingBefore - drift_.pending, std::memory_order_relaxed);
    return n;
}

// The pull's figures, and silence for what the ring could not give.
void AudioDevice::notePull(double frameZero, std::size_t played, std::size_t frames, bool draining,
                           Frame* out) {
    framesPlayed_.fetch_add(static_cast<std::int64_t>(played), std::memory_order_relaxed);
    if (played > 0) {
        frameZeroLatest_.store(frameZero, std::memory_order_relaxed);
        if (frameZero < frameZeroLowest_.load(std::memory_order_relaxed))
            frameZeroLowest_.store(frameZero, std::memory_order_relaxed);
        if (frameZero > frameZeroHighest_.load(std::memory_order_relaxed))
            frameZeroHighest_.store(frameZero, std::memory_order_relaxed);
    }
    if (played < frames) {
        std::memset(out + played, 0, (frames - played) * sizeof(Frame));
        framesPadded_.fetch_add(static_cast<std::int64_t>(frames - played),
                                std::memory_order_relaxed);
        if (!draining) {
            primed_ = false;
            underruns_.fetch_add(1, std::memory_order_relaxed);
            const std::size_t cushion = cushionFrames_.load(std::memory_order_relaxed);
            cushionFrames_.store(std::min(cushion + cushionGrowthFrames_, maximumCushionFrames_),
                                 std::memory_order_relaxed);
        }
    }
}

}  // namespace vrc7opl
