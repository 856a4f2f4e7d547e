#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "hardware/frame_pacer.h"
#include "hardware/opl_port.h"
#include "platform/console.h"
#include "platform/file_calls.h"
#include "player/dump_reader.h"
#include "translate/translation_state.h"

namespace vrc7opl {

// Everything one run keeps; created once in main.
struct PlayerState {
    TranslationState translation;
    FramePacer pacer;
};

// What the player takes from the OS; production wires the real ones in main, tests fakes.
struct PlayerPlatform {
    Console console;
    // Called right after the screen is cleared: notices from setting up the output come here,
    // so that the clear does not wipe them off the terminal.
    std::function<void()> afterScreenCleared;
    SecondsClock clock;
    // Returns at once: whether a key press was waiting; takes it.
    std::function<bool()> keyPoll;
    // SIGTERM or SIGHUP, else SIGINT, else 0.
    std::function<int()> pendingStopSignal;
    // Acts on Ctrl+Z and on being continued.
    std::function<void()> serviceJobControl;
    // Standard input and standard output are both the terminal.
    bool interactive = false;
    // Forgets the keys typed so far.
    std::function<void()> discardTypedKeys;
    // Waits for one key press and takes it; also ends at a stop signal or when no keyboard is
    // left to wait on.
    std::function<void()> waitForKey;
    FileCalls fileCalls;
};

namespace exit_status {
inline constexpr int played = 0;   // end of input, key stop
inline constexpr int failed = 1;   // the dump cannot be opened or read; no output file
inline constexpr int refused = 2;  // no usable dump name; unknown output setting
constexpr int terminatedBy(int signo) { return 128 + signo; }
}  // namespace exit_status

inline constexpr std::string_view bannerLines[] = {
    "A cheesey VRC7 'emulator'.  It uses your soundcard's OPLx chip to",
    "emulate a VRC7.  Input is via register dump.",
    "It writes to 388/389 so it should work with everyone's soundcard now.",
};

// The chip's start-up, in two steps because the banner comes between them: the mixer's FM
// volume; then the clear sweep, the patch table and register 0xBD.
void startUpMixer(OplPort& port);
void startUpChip(OplPort& port, TranslationState& translation);
// Every register cleared (all channels keyed off), and the writes sent on.
void finishChip(OplPort& port);

// One event's effect: a frame mark waits through `waitFrame`, a register write is routed by
// its group to its handler; a truncated pair or the end of input does nothing.
void applyEvent(TranslationState& translation, OplPort& port, const DumpEvent& event,
                const std::function<void()>& waitFrame);

// The whole run after the platform is set up: start-up, naming, playback, the ends. Returns
// the exit status; the bus has been flushed.
int runPlayer(PlayerState& state, PlayerPlatform& platform, PortBus& bus,
              std::string_view commandLine);

}  // namespace vrc7opl
