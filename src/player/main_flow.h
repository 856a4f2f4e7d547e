#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "hardware/port_bus.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/file_calls.h"
#include "platform/keyboard.h"
#include "player/frame_pacer.h"
#include "player/playback.h"

namespace vrc7opl {

// The status line under the transcript, where the music is (stderr, at a terminal). Empty
// hooks: there is none.
struct StatusLineHooks {
    // Shows the line in place of the one shown before.
    std::function<void(std::string_view line)> show;
    // Takes the line off the screen; nothing when none is shown.
    std::function<void()> erase;
    // The terminal's width now: it may be resized while playing.
    std::function<int()> columns;
    // Whether the dump at the path may be read through ahead for its length: a regular file
    // (a FIFO or a device would lose what the count took).
    std::function<bool(const std::string& path)> countable;
};

// What the player takes from the OS; production wires the real ones in main, tests fakes.
struct PlayerPlatform {
    Console console;
    // Called right after the screen is cleared: notices from setting up the output come here,
    // so that the clear does not wipe them off the terminal.
    std::function<void()> afterScreenCleared;
    Clock clock;
    KeyHooks keys;
    FileCalls fileCalls;
    // A line for stderr, without the program's prefix: what a VGM says of itself, or that the
    // input held nothing to play.
    std::function<void(std::string_view)> notice;
    StatusLineHooks status;
    // How the frame waits end: the output's kind decides (a real chip spins to each due time).
    FrameWaitMode frameWait = FrameWaitMode::SleepNapsSpin;
    // The output is an emulated card, which plays the 2A03 beside the OPL; without one (a real
    // chip, a log, none) a line says the NES's own channels are not heard, and an NSF of
    // nothing else is refused.
    bool outputHasCard = true;
};

inline constexpr std::string_view bannerLines[] = {
    "A cheesey VRC7 'emulator'.  It uses your soundcard's OPLx chip to",
    "emulate a VRC7.  Input is via register dump.",
    "It writes to 388/389 so it should work with everyone's soundcard now.",
};

// The whole run after the platform is set up: start-up, naming, playback in real time, the
// ends. Returns the exit status; the bus has been flushed.
int runPlayer(PlayerPlatform& platform, PortBus& bus, std::string_view commandLine,
              PlaybackSettings settings = {});

}  // namespace vrc7opl
