/*
 * Checks the text a log bus writes and how settings that name a log are read, opened or refused.
 * The tests hand the bus their own clock, so the stamp on each line and the moment of a flush are
 * fixed. Writes stay buffered until a flush, so a disk error shows in failure() after the flush
 * and not at the write that caused it.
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
        // The time column is read for each line.
        const double times[] = {0.000015, 12.5, 12.5, 12.5, 13, 13};
        // Each logged line uses up one entry, and the writes below make exactly six lines; another
        // logged write needs another time in the array, or the index runs past its end.
        std::size_t read = 0;
        auto created = LogBus::create(path, [&] { return times[read++]; });
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<LogBus>>(created));
        LogBus& bus = *std::get<std::unique_ptr<LogBus>>(created);
        bus.writeRegister(0, 0xB0, 0x0F);
        bus.writeMixer(0x26, 0xFF);
        bus.writeRegister(1, 0x05, 0x01);
        bus.writeSource(SoundChip::Apu2a03, 0x15, 0x0F);  // no port on the card: not logged
        bus.flush();
        // The bus is still open here, so it is the flush above that puts the lines in the file.
        EXPECT_EQ(readFile(path),
                  "0.000015 388 B0\n12.500000 389 0F\n12.500000 224 26\n12.500000 225 FF\n"
                  "13.000000 38A 05\n13.000000 38B 01\n");
    }
    std::remove(path.c_str());
}

TEST(OutputSetting, AcceptedAndRefusedForms) {
    auto none = std::get<OutputSetting>(parseOutputSetting("none"));
    EXPECT_EQ(none.kind, "none");
    auto log = std::get<OutputSetting>(parseOutputSetting("log:/tmp/a b.log"));
    EXPECT_EQ(log.kind, "log");
    EXPECT_EQ(log.path, "/tmp/a b.log");
    for (const char* bad : {"", "log:", "LOG:x", "speaker", "none "}) {
        auto parsed = parseOutputSetting(std::string(bad));
        ASSERT_TRUE(std::holds_alternative<Failure>(parsed)) << bad;
        const Failure& error = std::get<Failure>(parsed);
        EXPECT_EQ(error.exitStatus, 2);
        EXPECT_NE(error.message.find("log:PATH"), std::string::npos) << error.message;
    }
}

TEST(OutputSetting, UncreatableLogNamesThePathAndTheReason) {
    OutputSetting setting{"log", "/nonexistent-dir/x.log"};
    auto opened = openOutput(setting);
    ASSERT_TRUE(std::holds_alternative<Failure>(opened));
    const Failure& error = std::get<Failure>(opened);
    EXPECT_EQ(error.exitStatus, 1);
    EXPECT_NE(error.message.find("/nonexistent-dir/x.log"), std::string::npos);
    EXPECT_NE(error.message.find("No such file or directory"), std::string::npos);
}
TEST(LogBus, AFullDiskIsKnownAtTheFirstFrameEndAFrameAfterTheLastFlush) {
    double now = 0;
    // On Linux /dev/full opens normally but fails writes with ENOSPC, so the error appears only
    // once buffered text is sent out.
    LogBus bus(::open("/dev/full", O_WRONLY), "/dev/full", [&] { return now; });
    bus.writeRegister(0, 0x20, 0x01);
    // A frame is 1/60 s, about 0.0167 s: 0.01 falls short of it and 0.02 passes it.
    now = 0.01;
    bus.frameEnd();
    EXPECT_EQ(bus.failure(), std::nullopt) << "less than a frame: still buffered";
    now = 0.02;
    bus.frameEnd();
    ASSERT_TRUE(bus.failure());
    EXPECT_EQ(bus.failure()->message,
              "writing the log '/dev/full' failed: No space left on device");
}
}  // namespace

}  // namespace vrc7opl
