#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "player/main_flow.h"
#include "player/playback.h"
#include "support/recording_bus.h"

namespace vrc7opl {

// The player in one process over the given file calls, a clock that moves 5 ms a reading and
// no key: its transcript, its stderr lines and the chip's writes.
struct PlayerRun {
    RecordingBus bus;
    std::string out;
    std::vector<std::string> notices;
    int run(FileCalls files, std::string_view commandLine, PlaybackSettings settings = {}) {
        PlayerPlatform platform;
        platform.console = Console{[this](std::string_view t) { out.append(t); }, false};
        auto now = std::make_shared<double>(5000.0);
        platform.clock = [now] { return *now += 0.005; };
        platform.keys.poll = [] { return false; };
        platform.keys.stopSignal = [] { return 0; };
        platform.keys.waitForFreshKey = [] {};
        platform.fileCalls = std::move(files);
        platform.notice = [this](std::string_view line) { notices.emplace_back(line); };
        return runPlayer(platform, bus, commandLine, settings);
    }
    // The transcript from the line that names the file.
    std::string tail() const { return out.substr(out.find("\r\nPlaying ")); }
};

}  // namespace vrc7opl
