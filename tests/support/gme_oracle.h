#pragma once

// libgme as an oracle for the console's own sound: the same NSF rendered by a player that does
// the same job, to compare figures with (never code).

#include <string>
#include <vector>

namespace vrc7opl {

namespace test {

struct GmeRender {
    std::string error;         // empty when it rendered
    std::vector<double> mono;  // the two sides' mean, on a 16-bit sample's scale
    std::vector<std::string> voices;
};

// `seconds` of song `track` (1-based) of the NSF at `path`, at `rate`, with the voices in
// `mutedVoices` (a bit per voice, libgme's order) silent.
GmeRender renderWithGme(const std::string& path, int track, double seconds, int rate,
                        int mutedVoices = 0);

}  // namespace test

}  // namespace vrc7opl
