#include "progress.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace vrc7opl {

namespace {
constexpr int barWidth = 30;
constexpr double redrawSeconds = 0.1;
}  // namespace

ProgressBar::ProgressBar(bool enabled, std::uint64_t total, double start)
    : enabled_(enabled), total_(total), start_(start) {}

void ProgressBar::update(std::uint64_t done, double now) {
    if (!enabled_ || now - lastDraw_ < redrawSeconds) return;
    lastDraw_ = now;
    const double fraction =
        total_ == 0 ? 1.0 : std::min(1.0, static_cast<double>(done) / static_cast<double>(total_));
    const int filled = static_cast<int>(fraction * barWidth);
    const std::string bar = std::string(filled, '#') + std::string(barWidth - filled, '-');
    std::fprintf(stderr, "\r[%s] %3d%%  %.1f / %.1f MB  %.1f s", bar.c_str(),
                 static_cast<int>(fraction * 100), static_cast<double>(done) / 1e6,
                 static_cast<double>(total_) / 1e6, now - start_);
    drawn_ = true;
}

void ProgressBar::finish() {
    if (drawn_) std::fprintf(stderr, "\r\033[K");
    drawn_ = false;
}

}  // namespace vrc7opl
