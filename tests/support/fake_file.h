/*
 * Stands in for the operating system's file calls with one in-memory file, whose fields a test
 * sets beforehand and inspects afterwards. The lambdas share ownership of the same FakeFile, so
 * the test sees their effects at once and the file outlives its last user. Reads and seeks move
 * one common position, which opening and closing leave alone.
 */
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_calls.h"

namespace vrc7opl {

// An in-memory file behind FileCalls, with steerable read sizes and errors.
struct FakeFile {
    std::string bytes;
    std::size_t readSize = std::numeric_limits<std::size_t>::max();  // at most this per read
    int openErrno = 0;
    bool directoriesExist = true;
    std::map<int, int> readErrnos;         // read call number (from 0) → errno of that call
    bool interruptEveryOtherRead = false;  // EINTR at read calls 0, 2, 4, ...
    bool seekable = true;                  // false: a pipe, whose seek fails with ESPIPE

    std::size_t position = 0;
    int readCalls = 0;
    int closeCalls = 0;
    std::vector<std::string> openedNames;
    std::vector<std::string> directoriesAsked;
};

// The calls on `file`; its descriptor is 7.
inline FileCalls fakeFileCalls(const std::shared_ptr<FakeFile>& file) {
    FileCalls calls;
    calls.openReadOnly = [file](const char* path) {
        file->openedNames.emplace_back(path);
        if (file->openErrno != 0) {
            errno = file->openErrno;
            return -1;
        }
        return 7;
    };
    calls.read = [file](int fd, void* buffer, size_t size) -> ssize_t {
        EXPECT_EQ(fd, 7);
        // Failed reads are counted too, so a retry gets the next number: with
        // interruptEveryOtherRead, call 0 gives EINTR and call 1 delivers. An entry in readErrnos
        // wins over that pattern, and neither failure moves the position.
        const int call = file->readCalls++;
        if (auto failure = file->readErrnos.find(call); failure != file->readErrnos.end()) {
            errno = failure->second;
            return -1;
        }
        if (file->interruptEveryOtherRead && call % 2 == 0) {
            errno = EINTR;
            return -1;
        }
        // The smallest limit wins: with 10 bytes held, position 8, readSize 4 and 16 asked for, 2
        // are copied. The next read returns 0, the end of the file.
        const std::size_t count =
            std::min({size, file->readSize, file->bytes.size() - file->position});
        std::memcpy(buffer, file->bytes.data() + file->position, count);
        file->position += count;
        return static_cast<ssize_t>(count);
    };
    calls.close = [file](int) {
        ++file->closeCalls;
        return 0;
    };
    calls.seek = [file](int, off_t offset, int whence) -> off_t {
        if (!file->seekable) {
            errno = ESPIPE;
            return -1;
        }
        if (whence == SEEK_SET) file->position = static_cast<std::size_t>(offset);
        return static_cast<off_t>(file->position);
    };
    calls.isDirectory = [file](const char* path) {
        file->directoriesAsked.emplace_back(path);
        return file->directoriesExist;
    };
    return calls;
}

}  // namespace vrc7opl
