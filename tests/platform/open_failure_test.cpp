/*
 * Checks the tables that turn an errno value into the message for the user, one for opening a file
 * and one for reading it, and the helper that cuts the directory out of a file name. The same
 * errno can read differently in the two: EINVAL is a bad file name on opening but an access error
 * on reading.
 */
#include "platform/open_failure.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace vrc7opl {

namespace {
struct OpenCase {
    int errorNumber;
    const char* fileMissing;       // the directory part exists
    const char* directoryMissing;  // the directory part does not exist
};

TEST(OpenFailureReason, EveryCauseHasItsReasonText) {
    // ENOENT is the one row whose two texts differ, since it alone leaves open whether the file or
    // its directory is missing. EAGAIN and EWOULDBLOCK are the same number on Linux.
    const OpenCase cases[] = {
        {ENOENT, "File not found", "Path not found"},
        {ENOTDIR, "Path not found", "Path not found"},
        {EACCES, "Path/File access error", "Path/File access error"},
        {EPERM, "Path/File access error", "Path/File access error"},
        {EISDIR, "Path/File access error", "Path/File access error"},
        {EAGAIN, "Permission denied", "Permission denied"},
        {EWOULDBLOCK, "Permission denied", "Permission denied"},
        {ETXTBSY, "Permission denied", "Permission denied"},
        {EBUSY, "Permission denied", "Permission denied"},
        {ENAMETOOLONG, "Bad file name", "Bad file name"},
        {EILSEQ, "Bad file name", "Bad file name"},
        {EINVAL, "Bad file name", "Bad file name"},
        // Anything else is reported as a missing file.
        {ELOOP, "File not found", "File not found"},
        {EMFILE, "File not found", "File not found"},
        {EIO, "File not found", "File not found"},
        {0, "File not found", "File not found"},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(std::strerror(c.errorNumber));
        EXPECT_EQ(openFailureReason(c.errorNumber, false), c.fileMissing);
        // True says that the directory part is missing.
        EXPECT_EQ(openFailureReason(c.errorNumber, true), c.directoryMissing);
    }
}

TEST(ReadFailureReason, LockOrBusyIsPermissionDeniedAllElseAccessError) {
    for (int locked : {EAGAIN, EWOULDBLOCK, ETXTBSY, EBUSY}) {
        EXPECT_EQ(readFailureReason(locked), "Permission denied") << std::strerror(locked);
    }
    for (int other : {EIO, EISDIR, EBADF, EACCES, EFAULT, EINVAL}) {
        EXPECT_EQ(readFailureReason(other), "Path/File access error") << std::strerror(other);
    }
}

TEST(DirectoryPart, NamesTheDirectoryThatMustExist) {
    // Slashes at the end go first, then the last name, then the slashes before it: "a/b/" becomes
    // "a/b" and leaves "a". A root slash stays, so "//tune.txt" gives "/". An empty result means
    // that the name has no directory part to check.
    const std::pair<const char*, const char*> cases[] = {
        {"tune.txt", ""},
        {"a/tune.txt", "a"},
        {"a/b/tune.txt", "a/b"},
        {"/tune.txt", "/"},
        {"//tune.txt", "/"},
        {"a//tune.txt", "a"},
        {"a/b/", "a"},
        {"dir/", ""},
        {"./tune.txt", "."},
        {"../x/tune.txt", "../x"},
        {"", ""},
    };
    for (const auto& [name, directory] : cases) EXPECT_EQ(directoryPart(name), directory) << name;
}
}  // namespace

}  // namespace vrc7opl
