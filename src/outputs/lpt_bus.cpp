/*
 * Sends OPL register writes out of a parallel port, each as an index byte and then a data byte.
 * open() opens and claims the port before it constructs a bus, so the destructor can release and
 * close without checks. Both bytes go through send(), which keeps the first error in failure_ and
 * sends nothing after it.
 */
#include "outputs/lpt_bus.h"

#include <cerrno>
#include <cstring>

#include "platform/printable_text.h"

namespace vrc7opl {

namespace {
std::string openRefusal(const std::string& name, int error) {
    std::string text = name + ": " + std::strerror(error);
    if (error == ENOENT || error == ENODEV || error == ENXIO)
        text += " (is the ppdev module loaded?)";
    else if (error == EACCES || error == EPERM)
        text += " (join the lp group, or run as root)";
    return text;
}

std::string claimRefusal(const std::string& name, int error) {
    if (error == EBUSY)
        return name + ": the port is in use by another program (" + std::strerror(error) + ")";
    if (error == ENOTTY || error == EINVAL)
        return name + ": not a parallel port (" + std::strerror(error) + ")";
    return name + ": cannot claim the port: " + std::strerror(error);
}
}  // namespace

std::variant<std::unique_ptr<LptBus>, Failure> LptBus::open(const std::string& device,
                                                            ParportCalls calls, SpinClock clock) {
    const std::string name = "lpt:" + printableText(device);
    const int fd = calls.open(device.c_str());
    if (fd < 0) {
        const int error = errno;
        return Failure{openRefusal(name, error), exit_status::failed, error};
    }
    if (calls.claim(fd) != 0) {
        // Saved before close(), which may set errno itself. The claim failed, so there is nothing
        // to release.
        const int error = errno;
        calls.close(fd);
        return Failure{claimRefusal(name, error), exit_status::failed, error};
    }
    return std::unique_ptr<LptBus>(new LptBus(name, fd, std::move(calls), std::move(clock)));
}

LptBus::~LptBus() {
    calls_.release(fd_);
    calls_.close(fd_);
}

void LptBus::sendRegister(std::uint8_t reg, std::uint8_t value) {
    send(reg, indexStrobe, waitAfterIndexSeconds);
    send(value, dataStrobe, waitAfterDataSeconds);
}

void LptBus::send(std::uint8_t value, const std::array<std::uint8_t, 3>& strobe,
                  double waitSeconds) {
    if (failure_) return;
    bool sent = calls_.writeData(fd_, value) == 0;
    // Stops at the first call that fails, so errno below still belongs to that call. The index
    // strobe 0x0D, 0x09, 0x0D drops bit 0x04 and raises it again while the other bits stay put.
    for (std::size_t i = 0; sent && i < strobe.size(); ++i)
        sent = calls_.writeControl(fd_, strobe[i]) == 0;
    if (!sent) {
        const int error = errno;
        failure_ = Failure{name_ + ": writing to the port failed: " + std::strerror(error) +
                               " (was the adapter unplugged?)",
                           exit_status::failed, error};
        return;
    }
    // Counted from the last strobe state, so a whole register write takes at least 4 + 23 = 27
    // microseconds.
    clock_.spinUntil(clock_.now() + waitSeconds);
}

}  // namespace vrc7opl
