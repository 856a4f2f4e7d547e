#pragma once

#include <cstdint>

namespace vrc7opl {

// A one-line progress bar on stderr, redrawn at most ten times a second.
class ProgressBar {
  public:
    ProgressBar(bool enabled, std::uint64_t total, double start);
    void update(std::uint64_t done, double now);
    // Clears the bar's line.
    void finish();

  private:
    bool enabled_;
    std::uint64_t total_;
    double start_;
    double lastDraw_ = -1;
    bool drawn_ = false;
};

}  // namespace vrc7opl
