#include "progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vrc7opl {

namespace {
constexpr int barWidth = 30;
constexpr double redrawSeconds = 0.1;

// Music time as minutes:seconds.tenths, "12:03.4".
std::string musicTime(Ticks music) {
    const auto tenths = static_cast<unsigned long long>(std::llround(secondsAt(music) * 10.0));
    char text[32];
    std::snprintf(text, sizeof text, "%llu:%02llu.%llu", tenths / 600, tenths / 10 % 60,
                  tenths % 10);
    return text;
}
}  // namespace

std::string progressLine(const RenderProgress& progress) {
    const double music = secondsAt(progress.musicDone);
    const double speed = progress.elapsedSeconds > 0 ? music / progress.elapsedSeconds : 0.0;
    char text[160];
    if (!progress.musicTotal) {
        std::snprintf(text, sizeof text, "%s  %.1f s, %.1fx", musicTime(progress.musicDone).c_str(),
                      progress.elapsedSeconds, speed);
        return text;
    }
    const std::uint64_t total = *progress.musicTotal;
    const double fraction =
        total == 0
            ? 1.0
            : std::min(1.0, static_cast<double>(progress.musicDone) / static_cast<double>(total));
    const int filled = static_cast<int>(fraction * barWidth);
    const std::string bar = std::string(filled, '#') + std::string(barWidth - filled, '-');
    const double left =
        speed > 0 ? secondsAt(total - std::min(total, progress.musicDone)) / speed : 0.0;
    std::snprintf(text, sizeof text, "[%s] %3d%%  %s / %s  %.1f s, %.1f s left, %.1fx", bar.c_str(),
                  static_cast<int>(fraction * 100), musicTime(progress.musicDone).c_str(),
                  musicTime(total).c_str(), progress.elapsedSeconds, left, speed);
    return text;
}

ProgressBar::ProgressBar(bool enabled, std::optional<Ticks> musicTotal, double start)
    : enabled_(enabled), musicTotal_(musicTotal), start_(start) {}

void ProgressBar::update(Ticks musicDone, double now) {
    if (!enabled_ || now - lastDraw_ < redrawSeconds) return;
    lastDraw_ = now;
    const std::string line = progressLine({musicDone, musicTotal_, now - start_});
    std::fprintf(stderr, "\r%s\033[K", line.c_str());
    drawn_ = true;
}

void ProgressBar::finish() {
    if (drawn_) std::fprintf(stderr, "\r\033[K");
    drawn_ = false;
}

}  // namespace vrc7opl
