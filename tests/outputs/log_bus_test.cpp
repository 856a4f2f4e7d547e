/*
 * Checks the text that the log bus writes, how setting strings are parsed, and how failures to
 * create or write a log are reported. The bus reads time through a lambda over a local variable,
 * so a test moves the clock by assigning to it. Written lines stay buffered until a flush or a
 * late enough frame end, which decides when the file can be read and when a disk error shows.
 */
#include "outputs/log_bus.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "outputs/output_setting.h"

namespace vrc7opl {

namespace {
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(LogBus, WritesOneLfTerminatedLinePerPortWrite) {
    std::string path = testing::TempDir() + "log_bus_test.log";
    {
        // 15 us is the smallest stamp here and needs all six decimals: it prints as 0.000015.
        double now = 0.000015;
        auto created = LogBus::create(path, [&] { return now; });
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<LogBus>>(created));
        LogBus& bus = *std::get<std::unique_ptr<LogBus>>(created);
        bus.write(0x388, 0xB0);
        now = 12.5;
        bus.write(0x389, 0x0F);
        bus.write(0x224, 0x26);
        // Without the flush the lines could still be in the buffer when the file is read, as the
        // bus is still open.
        bus.flush();
        EXPECT_EQ(readFile(path), "0.000015 388 B0\n12.500000 389 0F\n12.500000 224 26\n");
    }
    std::remove(path.c_str());
}

TEST(OutputSetting, AcceptedAndRefusedForms) {
    auto none = std::get<OutputSetting>(parseOutputSetting("none"));
    EXPECT_EQ(none.kind, OutputSetting::Kind::None);
    auto log = std::get<OutputSetting>(parseOutputSetting("log:/tmp/a b.log"));
    EXPECT_EQ(log.kind, OutputSetting::Kind::Log);
    EXPECT_EQ(log.path, "/tmp/a b.log");
    // The prefix is case-sensitive, an empty path is refused, and a trailing space is not trimmed.
    for (const char* bad : {"", "log:", "LOG:x", "speaker", "none "}) {
        auto parsed = parseOutputSetting(std::string(bad));
        ASSERT_TRUE(std::holds_alternative<Failure>(parsed)) << bad;
        const Failure& error = std::get<Failure>(parsed);
        EXPECT_EQ(error.exitStatus, 2);
        EXPECT_NE(error.message.find("log:PATH"), std::string::npos) << error.message;
    }
}

TEST(OutputSetting, UncreatableLogNamesThePathAndTheReason) {
    OutputSetting setting{OutputSetting::Kind::Log, "/nonexistent-dir/x.log"};
    auto opened = openOutput(setting);
    ASSERT_TRUE(std::holds_alternative<Failure>(opened));
    const Failure& error = std::get<Failure>(opened);
    EXPECT_EQ(error.exitStatus, 1);
    EXPECT_NE(error.message.find("/nonexistent-dir/x.log"), std::string::npos);
    EXPECT_NE(error.message.find("No such file or directory"), std::string::npos);
}
TEST(LogBus, AFullDiskIsKnownAtTheFirstFrameEndAFrameAfterTheLastFlush) {
    double now = 0;
    // On Linux this device opens normally but fails every write with ENOSPC, so the error can only
    // appear once the buffer is written out.
    LogBus bus(::open("/dev/full", O_WRONLY), "/dev/full", [&] { return now; });
    bus.write(0x388, 0x20);
    now = 0.01;
    bus.frameEnd();
    EXPECT_EQ(bus.failure(), std::nullopt) << "less than a frame: still buffered";
    // A 60 Hz frame lasts about 16.7 ms: 10 ms falls short of it and 20 ms is past it.
    now = 0.02;
    bus.frameEnd();
    ASSERT_TRUE(bus.failure());
    EXPECT_EQ(bus.failure()->message,
              "writing the log '/dev/full' failed: No space left on device");
}
}  // namespace

}  // namespace vrc7opl
