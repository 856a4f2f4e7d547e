/*
 * Drives the OPL chip and the mixer through real I/O ports, pacing each OPL byte. open() obtains
 * both port ranges or neither. write() records levels before sending, while suspend() and resume()
 * send their pairs directly, so the recorded levels survive the muting.
 */
#include "outputs/io_port_bus.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "hardware/opl_port.h"
#include "outputs/chip_timing.h"

namespace vrc7opl {

namespace {
struct PortRange {
    std::uint16_t first;
    std::uint16_t last;
};
constexpr PortRange oplPorts{port::oplIndex, port::oplData};
constexpr PortRange mixerPorts{port::mixerIndex, port::mixerData};

bool permit(const PortIoCalls& io, PortRange range, bool on) {
    // The call takes a count, not an end: 0x388-0x389 asks for 2 ports.
    return io.permit(range.first, range.last - range.first + 1u, on) == 0;
}

Failure refusal(PortRange range, int error) {
    char ports[32];
    std::snprintf(ports, sizeof ports, "0x%X-0x%X", range.first, range.last);
    std::string text =
        std::string("cannot use the I/O ports ") + ports + ": " + std::strerror(error);
    if (error == EPERM || error == EACCES)
        text += " (run as root, or give the program CAP_SYS_RAWIO)";
    else if (error == ENOSYS)
        text += " (this machine has no I/O ports)";
    return Failure{text};
}
}  // namespace

std::variant<std::unique_ptr<IoPortBus>, Failure> IoPortBus::open(PortIoCalls io, SpinClock clock) {
    if (!permit(io, oplPorts, true)) return refusal(oplPorts, errno);
    if (!permit(io, mixerPorts, true)) {
        // Saved first, because giving the OPL ports back may change errno.
        const int error = errno;
        permit(io, oplPorts, false);
        return refusal(mixerPorts, error);
    }
    return std::unique_ptr<IoPortBus>(new IoPortBus(std::move(io), std::move(clock)));
}

IoPortBus::~IoPortBus() {
    permit(io_, mixerPorts, false);
    permit(io_, oplPorts, false);
}

void IoPortBus::write(std::uint16_t port, std::uint8_t value) {
    levels_.note(port, value);
    send(port, value);
}

void IoPortBus::suspend() { sendPairs(levels_.muted()); }

void IoPortBus::resume() { sendPairs(levels_.restored()); }

void IoPortBus::send(std::uint16_t port, std::uint8_t value) {
    io_.out(port, value);
    // Mixer writes match neither branch and get no wait.
    if (port == port::oplIndex)
        settle(readsAfterIndex, chip_timing::afterIndexSeconds);
    else if (port == port::oplData)
        settle(readsAfterData, chip_timing::afterDataSeconds);
}

void IoPortBus::sendPairs(const std::array<CarrierLevels::Pair, 9>& pairs) {
    for (const CarrierLevels::Pair& pair : pairs) {
        send(port::oplIndex, pair.reg);
        send(port::oplData, pair.value);
    }
}

void IoPortBus::settle(int reads, double minimumSeconds) {
    // Started before the reads, so their time counts towards the minimum. If 35 reads take 10 us
    // after a data byte, the spin adds the remaining 13 us; if they take 35 us, it adds nothing.
    const double start = clock_.now();
    for (int i = 0; i < reads; ++i) io_.in(port::oplIndex);
    clock_.spinUntil(start + minimumSeconds);
}

}  // namespace vrc7opl
