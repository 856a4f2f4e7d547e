/*
 * Drives the chip and mixer through port calls that the caller supplies. open() gets both port
 * ranges or keeps neither, and the destructor gives both back. Each chip register write is an
 * index byte and a data byte, with settle() after each to hold off the next; mixer writes go out
 * without a pause.
 */
#include "outputs/io_port_bus.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "hardware/port_pairs.h"
#include "outputs/chip_timing.h"

namespace vrc7opl {

namespace {
struct PortRange {
    std::uint16_t first;
    std::uint16_t last;
};
constexpr PortPair opl2 = oplPortPair(0);
constexpr PortRange oplPorts{opl2.index, opl2.data};
constexpr PortRange mixerPorts{mixerPortPair.index, mixerPortPair.data};

bool permit(const PortIoCalls& io, PortRange range, bool on) {
    // The range includes both ends, so 0x388-0x389 asks for 2 ports.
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
        // Saved first, since giving the OPL ports back may change errno before the message is
        // made.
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

void IoPortBus::writeMixer(std::uint8_t reg, std::uint8_t value) {
    io_.out(mixerPortPair.index, reg);
    io_.out(mixerPortPair.data, value);
}

void IoPortBus::sendRegister(std::uint8_t reg, std::uint8_t value) {
    io_.out(opl2.index, reg);
    // The chip must have taken the index before the data byte arrives, or the value could be lost.
    settle(readsAfterIndex, chip_timing::afterIndexSeconds);
    io_.out(opl2.data, value);
    settle(readsAfterData, chip_timing::afterDataSeconds);
}

void IoPortBus::settle(int reads, double minimumSeconds) {
    // Taken before the reads, so that their time counts: if six reads take 2 us, the spin adds the
    // remaining 1.3 of 3.3 us.
    const double start = clock_.now();
    for (int i = 0; i < reads; ++i) io_.in(opl2.index);
    clock_.spinUntil(start + minimumSeconds);
}

}  // namespace vrc7opl
