/*
 * Wraps an SDL audio stream, translating between the frames callers count and the bytes SDL
 * counts. Samples pass from put to take, and finish must follow the last put for the remaining
 * frames to come out.
 */
#include "platform/rate_converter.h"

#include <SDL.h>

#include "platform/emulated_card.h"

namespace {
constexpr int channels = 2;
constexpr std::size_t frameBytes = channels * sizeof(std::int16_t);
}  // namespace

std::unique_ptr<RateConverter> RateConverter::create(int outputRate) {
    // Works without SDL_Init: the stream is plain memory and arithmetic.
    SDL_AudioStream* stream = SDL_NewAudioStream(AUDIO_S16SYS, channels, oplNativeRate,
                                                 AUDIO_S16SYS, channels, outputRate);
    if (!stream) return nullptr;
    // The constructor is private, so make_unique could not call it.
    return std::unique_ptr<RateConverter>(new RateConverter(stream, outputRate));
}

RateConverter::~RateConverter() { SDL_FreeAudioStream(stream_); }

void RateConverter::put(const std::int16_t* stereo, std::size_t frames) {
    if (frames) SDL_AudioStreamPut(stream_, stereo, static_cast<int>(frames * frameBytes));
}

std::size_t RateConverter::take(std::int16_t* stereo, std::size_t maxFrames) {
    const int bytes = SDL_AudioStreamGet(stream_, stereo, static_cast<int>(maxFrames * frameBytes));
    // SDL returns -1 on failure; that counts as nothing ready, which also ends drainTo's loop.
    return bytes > 0 ? static_cast<std::size_t>(bytes) / frameBytes : 0;
}

void RateConverter::finish() { SDL_AudioStreamFlush(stream_); }
