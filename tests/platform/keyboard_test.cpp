/*
 * Drives key input at two levels. First the assembler alone is fed byte strings and must tell
 * where one key press ends. Then a whole keyboard reads from pipes, /dev/null and a closed
 * descriptor, which stand in for redirected input. There it must neither block in a poll nor wait
 * for a key that cannot come.
 */
#include "platform/keyboard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace vrc7opl {

namespace {

// The bytes that make the assembler call a key press complete, from the front of `bytes`.
std::size_t keyLength(const std::string& bytes) {
    KeyPressAssembler key;
    for (char c : bytes)
        if (key.add(static_cast<std::uint8_t>(c))) return key.length();
    return 0;  // still waiting for more
}

TEST(KeyPressAssembler, TakesOneWholeKeyPress) {
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t length;
    };
    // The trailing q belongs to the next press and must not be counted: in the F5 row, ESC [ 1 5 ~
    // makes five bytes and the q is left over. Length 0 means that the bytes ran out before a
    // press was complete.
    const std::vector<Case> cases{
        {"letter", "qx", 1},
        {"Ctrl+C byte", "\x03q", 1},
        {"cursor up", "\x1b[Aq", 3},
        {"cursor up, application mode", "\x1bOAq", 3},
        {"F5 with parameters", "\x1b[15~q", 5},
        {"shift+F5", "\x1b[15;2~q", 7},
        {"Linux console F1", "\x1b[[Aq", 4},
        {"Alt+x", "\x1bxq", 2},
        {"two-byte UTF-8 letter", "\xc3\xa4q", 2},
        {"three-byte UTF-8 sign",
         "\xe2\x82\xac"
         "q",
         3},
        {"lone ESC waits for more", "\x1b", 0},
        {"unfinished sequence waits for more", "\x1b[1;", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(keyLength(c.bytes), c.length) << c.name;
}

TEST(KeyPressAssembler, AnEndlessSequenceIsCutAtItsLongest) {
    // Digits never finish a sequence, so of these 102 bytes only the length limit can end the
    // press.
    std::string bytes = "\x1b[" + std::string(100, '1');
    EXPECT_EQ(keyLength(bytes), KeyPressAssembler::maxLength);
}

// Owns both ends; -1 marks an end that is already closed.
struct Pipe {
    int read = -1, write = -1;
    Pipe() {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        read = fds[0];
        write = fds[1];
    }
    ~Pipe() {
        if (read >= 0) ::close(read);
        if (write >= 0) ::close(write);
    }
    void closeWriteEnd() {
        ::close(write);
        // Without this the destructor would close the number a second time, and by then it may
        // belong to another descriptor.
        write = -1;
    }
};

TEST(Keyboard, OnAPipeEachWaitingByteIsOneKeyPressAndIsTaken) {
    Pipe pipe;
    TerminalMode mode(pipe.read);
    Keyboard keyboard(pipe.read, mode);
    EXPECT_FALSE(keyboard.poll());
    ASSERT_EQ(::write(pipe.write, "\x1b[A", 3), 3);
    // On a terminal these three bytes would be one cursor-up press; on a pipe they answer three
    // polls.
    EXPECT_TRUE(keyboard.poll());
    EXPECT_TRUE(keyboard.poll());
    EXPECT_TRUE(keyboard.poll());
    EXPECT_FALSE(keyboard.poll());
}

TEST(Keyboard, EndOfInputCountsAsNoKeyForTheRestOfTheRun) {
    Pipe pipe;
    TerminalMode mode(pipe.read);
    Keyboard keyboard(pipe.read, mode);
    pipe.closeWriteEnd();
    EXPECT_FALSE(keyboard.poll());
    EXPECT_FALSE(keyboard.poll());
    // The stop check never says yes, so the wait has to end by itself, or the test hangs.
    EXPECT_EQ(keyboard.waitForKey([] { return false; }), Keyboard::WaitEnd::NoKeyboard);

    int devNull = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(devNull, 0);
    TerminalMode nullMode(devNull);
    Keyboard nothing(devNull, nullMode);
    EXPECT_FALSE(nothing.poll());
    EXPECT_FALSE(nothing.poll());
    ::close(devNull);
}

TEST(Keyboard, AClosedDescriptorCountsAsNoKey) {
    int fd = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // The number is still in fd but no longer names an open file.
    TerminalMode mode(fd);
    Keyboard keyboard(fd, mode);
    EXPECT_FALSE(keyboard.poll());
    EXPECT_EQ(keyboard.waitForKey([] { return false; }), Keyboard::WaitEnd::NoKeyboard);
}

TEST(Keyboard, WaitForKeyEndsAtAKeyOrWhenToldToStop) {
    Pipe pipe;
    TerminalMode mode(pipe.read);
    Keyboard keyboard(pipe.read, mode);
    // The pipe is empty here, so only the stop check can end the wait.
    EXPECT_EQ(keyboard.waitForKey([] { return true; }), Keyboard::WaitEnd::Stopped);
    ASSERT_EQ(::write(pipe.write, "k", 1), 1);
    EXPECT_EQ(keyboard.waitForKey([] { return false; }), Keyboard::WaitEnd::Key);
}

}  // namespace

}  // namespace vrc7opl
