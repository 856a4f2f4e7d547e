#pragma once

// Fakes of the OS calls behind the real chips' backends, on one fake clock: every call is
// kept in order with the time it was made at, and each kind of call can be given a duration
// or an error.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/failure.h"
#include "platform/parport_calls.h"
#include "platform/port_io_calls.h"
#include "platform/serial_calls.h"
#include "platform/spin_clock.h"

namespace vrc7opl {

// The backend that opened; a failure to open fails the test.
template <typename Bus>
std::unique_ptr<Bus> openedBus(std::variant<std::unique_ptr<Bus>, Failure> opened) {
    EXPECT_TRUE(std::holds_alternative<std::unique_ptr<Bus>>(opened));
    if (!std::holds_alternative<std::unique_ptr<Bus>>(opened)) return nullptr;
    return std::move(std::get<std::unique_ptr<Bus>>(opened));
}

// A backend's failure as its text, "" while all is well.
inline std::string failureText(const std::optional<Failure>& failure) {
    return failure ? failure->message : "";
}

namespace fake_io {

struct Call {
    std::string text;  // "out 388 20", "in 388", "data 20", "control 0D", "write FF A5", ...
    double at;         // when it was made, seconds on the fake clock
};

class FakeChipIo {
  public:
    double now = 1000.0;
    // How long each kind of call takes ("in", "out", "data", "control", ...).
    std::map<std::string, double> durations;
    // The errno each kind of call fails with (0: it succeeds).
    std::map<std::string, int> errors;
    // At most this many bytes taken by one serial write; and EINTR at the first try.
    std::size_t writeLimit = 1 << 20;
    bool interruptFirstWrite = false;
    termios attributes{};  // the serial line's, as set

    std::vector<Call> calls;
    std::vector<double> spinDeadlines;

    SpinClock clock() {
        return {[this] { return now; },
                [this](double deadline) {
                    spinDeadlines.push_back(deadline);
                    if (deadline > now) now = deadline;
                }};
    }

    PortIoCalls portIo() {
        return {[this](unsigned long first, unsigned long count, bool on) {
                    char text[48];
                    std::snprintf(text, sizeof text, "permit %lX %lu %s", first, count,
                                  on ? "on" : "off");
                    return result("permit", text);
                },
                [this](std::uint16_t port) {
                    record("in", "in " + hex(port));
                    return std::uint8_t{0x06};
                },
                [this](std::uint16_t port, std::uint8_t value) {
                    record("out", "out " + hex(port) + " " + hex(value, 2));
                }};
    }

    ParportCalls parport() {
        return {[this](const char* path) {
                    return result("open", std::string("open ") + path) == 0 ? fd : -1;
                },
                [this](int) { return result("claim", "claim"); },
                [this](int) { return result("release", "release"); },
                [this](int, std::uint8_t value) { return result("data", "data " + hex(value, 2)); },
                [this](int, std::uint8_t value) {
                    return result("control", "control " + hex(value, 2));
                },
                [this](int) { return result("close", "close"); }};
    }

    SerialCalls serial() {
        return {[this](const char* path) {
                    return result("open", std::string("open ") + path) == 0 ? fd : -1;
                },
                [this](int) { return result("isatty", "isatty") == 0; },
                [this](int, termios& out) {
                    out = attributes;
                    return result("getattr", "getattr");
                },
                [this](int, const termios& in) {
                    attributes = in;
                    return result("setattr", "setattr");
                },
                [this](int, const void* bytes, std::size_t size) -> ssize_t {
                    if (interruptFirstWrite) {
                        interruptFirstWrite = false;
                        errno = EINTR;
                        return -1;
                    }
                    const std::size_t taken = size < writeLimit ? size : writeLimit;
                    std::string text = "write";
                    for (std::size_t i = 0; i < taken; ++i)
                        text += " " + hex(static_cast<const std::uint8_t*>(bytes)[i], 2);
                    if (result("write", text) != 0) return -1;
                    return static_cast<ssize_t>(taken);
                },
                [this](int) { return result("drain", "drain"); },
                [this](int) { return result("close", "close"); }};
    }

    // The texts of the calls, in order.
    std::vector<std::string> texts() const {
        std::vector<std::string> all;
        for (const Call& call : calls) all.push_back(call.text);
        return all;
    }

    static constexpr int fd = 7;

  private:
    static std::string hex(unsigned value, int digits = 3) {
        char text[8];
        std::snprintf(text, sizeof text, "%0*X", digits, value);
        return text;
    }
    void record(const std::string& kind, const std::string& text) {
        calls.push_back({text, now});
        if (auto it = durations.find(kind); it != durations.end()) now += it->second;
    }
    // Records the call; 0, or -1 with the kind's errno.
    int result(const std::string& kind, const std::string& text) {
        record(kind, text);
        auto it = errors.find(kind);
        if (it == errors.end() || it->second == 0) return 0;
        errno = it->second;
        return -1;
    }
};

}  // namespace fake_io

}  // namespace vrc7opl
