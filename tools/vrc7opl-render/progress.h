#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/music_time.h"

namespace vrc7opl {

// How far a render is: the music time rendered, of how much (unknown for a dump on a pipe),
// and the seconds it has taken so far.
struct RenderProgress {
    Ticks musicDone = 0;
    std::optional<Ticks> musicTotal;
    double elapsedSeconds = 0;
};

// The bar's text: "[#####-----]  50%  0:20.0 / 0:40.0  2.1 s, 2.1 s left, 9.5x"; without a
// total, "0:20.0  2.1 s, 9.5x". It fits in `columns` less one: the bar narrows, from 30
// columns to 10, and then goes; past an hour the times read h:mm:ss.
std::string progressLine(const RenderProgress& progress, int columns);

// A one-line progress bar on stderr, redrawn at most ten times a second.
class ProgressBar {
  public:
    ProgressBar(bool enabled, std::optional<Ticks> musicTotal, double start);
    void update(Ticks musicDone, double now);
    // Clears the bar's line.
    void finish();

  private:
    bool enabled_;
    std::optional<Ticks> musicTotal_;
    double start_;
    double lastDraw_ = -1;
    bool drawn_ = false;
};

}  // namespace vrc7opl
