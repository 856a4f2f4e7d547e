/*
 * Renders one track through libgme to interleaved 16-bit stereo and folds it to mono; an error in
 * opening, starting or playing returns early with libgme's text in `error` and `mono` empty.
 */
#include "support/gme_oracle.h"

#include <gme/gme.h>

#include <cmath>
#include <memory>

namespace vrc7opl {

namespace test {

GmeRender renderWithGme(const std::string& path, int track, double seconds, int rate,
                        int mutedVoices) {
    GmeRender render;
    Music_Emu* opened = nullptr;
    if (gme_err_t error = gme_open_file(path.c_str(), &opened, rate)) {
        render.error = error;
        return render;
    }
    // Owns the emulator from here, so each later return frees it.
    const std::unique_ptr<Music_Emu, void (*)(Music_Emu*)> emu(opened, gme_delete);
    for (int i = 0; i < gme_voice_count(emu.get()); ++i)
        render.voices.emplace_back(gme_voice_name(emu.get(), i));
    gme_set_stereo_depth(emu.get(), 0);
    // The whole song as it plays, silences included: the comparison is sample for sample.
    gme_ignore_silence(emu.get(), 1);
    gme_mute_voices(emu.get(), mutedVoices);
    // libgme counts tracks from 0: track 1 is passed as 0.
    if (gme_err_t error = gme_start_track(emu.get(), track - 1)) {
        render.error = error;
        return render;
    }
    const auto frames = static_cast<std::size_t>(std::llround(seconds * rate));
    // gme_play counts samples, not frames: 0.5 s at 44100 is 22050 frames, 44100 shorts.
    std::vector<short> stereo(2 * frames);
    if (gme_err_t error = gme_play(emu.get(), static_cast<int>(stereo.size()), stereo.data())) {
        render.error = error;
        return render;
    }
    render.mono.reserve(frames);
    // The shorts add as int, so loud sides can't overflow; 2.0 keeps halves (3 and 4 give 3.5).
    for (std::size_t i = 0; i < frames; ++i)
        render.mono.push_back((stereo[2 * i] + stereo[2 * i + 1]) / 2.0);
    return render;
}

}  // namespace test

}  // namespace vrc7opl
