/*
 * Maps errno values to a few fixed reason texts; an unlisted one reads as a missing file on open
 * and as an access error on read.
 */
#include "platform/open_failure.h"

#include <cerrno>

namespace vrc7opl {

namespace {
bool lockedOrBusy(int errorNumber) {
    // EAGAIN and EWOULDBLOCK are the same number on Linux, which comparisons allow and switch
    // cases would not.
    return errorNumber == EAGAIN || errorNumber == EWOULDBLOCK || errorNumber == ETXTBSY ||
           errorNumber == EBUSY;
}
}  // namespace

std::string_view openFailureReason(int errorNumber, bool directoryMissing) {
    if (errorNumber == ENOENT) return directoryMissing ? "Path not found" : "File not found";
    if (errorNumber == ENOTDIR) return "Path not found";
    if (errorNumber == EACCES || errorNumber == EPERM || errorNumber == EISDIR) {
        return "Path/File access error";
    }
    if (lockedOrBusy(errorNumber)) return "Permission denied";
    if (errorNumber == ENAMETOOLONG || errorNumber == EILSEQ || errorNumber == EINVAL) {
        return "Bad file name";
    }
    return "File not found";
}

std::string_view readFailureReason(int errorNumber) {
    return lockedOrBusy(errorNumber) ? "Permission denied" : "Path/File access error";
}

std::string_view directoryPart(std::string_view name) {
    while (name.size() > 1 && name.back() == '/') name.remove_suffix(1);
    // Trailing slashes are gone by now, so "a/b/" gives "a". The result is a view into the
    // caller's text.
    std::size_t slash = name.rfind('/');
    if (slash == std::string_view::npos) return {};
    std::string_view directory = name.substr(0, slash);
    while (directory.size() > 1 && directory.back() == '/') directory.remove_suffix(1);
    // For "/c" nothing precedes the slash, so the slash itself is returned as the root.
    return directory.empty() ? name.substr(0, 1) : directory;
}

}  // namespace vrc7opl
