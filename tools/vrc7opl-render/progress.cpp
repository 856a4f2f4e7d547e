#include "progress.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/terminal_columns.h"

namespace vrc7opl {

namespace {
constexpr int widestBar = 30;
// A bar narrower than this says too little to be worth its room.
constexpr int narrowestBar = 10;
constexpr double redrawSeconds = 0.1;

// Music time as minutes:seconds.tenths, "12:03.4"; from an hour on, "6:28:48".
std::string musicTime(Ticks music) {
    const auto tenths = static_cast<unsigned long long>(std::llround(secondsAt(music) * 10.0));
    char text[32];
    if (tenths >= 36000)
        std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", tenths / 36000, tenths / 600 % 60,
                      tenths / 10 % 60);
    else
        std::snprintf(text, sizeof text, "%llu:%02llu.%llu", tenths / 600, tenths / 10 % 60,
                      tenths % 10);
    return text;
}

// A span of the machine's time: "12.3 s"; from an hour on, "1:02:03".
std::string span(double seconds) {
    char text[32];
    if (seconds >= 3600) {
        const auto whole = static_cast<unsigned long long>(seconds);
        std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", whole / 3600, whole / 60 % 60,
                      whole % 60);
    } else {
        std::snprintf(text, sizeof text, "%.1f s", seconds);
    }
    return text;
}
}  // namespace

std::string progressLine(const RenderProgress& progress, int columns) {
    // The last column stays free: a line that fills it wraps on some terminals.
    const auto room = static_cast<std::size_t>(std::max(columns - 1, 1));
    const double music = secondsAt(progress.musicDone);
    const double speed = progress.elapsedSeconds > 0 ? music / progress.elapsedSeconds : 0.0;
    char text[160];
    if (!progress.musicTotal) {
        std::snprintf(text, sizeof text, "%s  %s, %.1fx", musicTime(progress.musicDone).c_str(),
                      span(progress.elapsedSeconds).c_str(), speed);
        return std::string(text).substr(0, room);
    }
    const std::uint64_t total = *progress.musicTotal;
    const double fraction =
        total == 0
            ? 1.0
            : std::min(1.0, static_cast<double>(progress.musicDone) / static_cast<double>(total));
    const double left =
        speed > 0 ? secondsAt(total - std::min(total, progress.musicDone)) / speed : 0.0;
    std::snprintf(text, sizeof text, "%3d%%  %s / %s  %s, %s left, %.1fx",
                  static_cast<int>(fraction * 100), musicTime(progress.musicDone).c_str(),
                  musicTime(total).c_str(), span(progress.elapsedSeconds).c_str(),
                  span(left).c_str(), speed);
    const std::string figures = text;
    // The bar gives way first: narrower, then gone.
    const int width =
        std::min(widestBar, static_cast<int>(room) - static_cast<int>(figures.size()) - 3);
    if (width < narrowestBar) return figures.substr(0, room);
    const int filled = static_cast<int>(fraction * width);
    return "[" + std::string(filled, '#') + std::string(width - filled, '-') + "] " + figures;
}

ProgressBar::ProgressBar(bool enabled, std::optional<Ticks> musicTotal, double start)
    : enabled_(enabled), musicTotal_(musicTotal), start_(start) {}

void ProgressBar::update(Ticks musicDone, double now) {
    if (!enabled_ || now - lastDraw_ < redrawSeconds) return;
    lastDraw_ = now;
    // Asked at every draw: the terminal may have been resized.
    const std::string line =
        progressLine({musicDone, musicTotal_, now - start_}, terminalColumns(STDERR_FILENO));
    std::fprintf(stderr, "\r%s\033[K", line.c_str());
    drawn_ = true;
}

void ProgressBar::finish() {
    if (drawn_) std::fprintf(stderr, "\r\033[K");
    drawn_ = false;
}

}  // namespace vrc7opl
