#include "outputs/output_setting.h"

#include <gtest/gtest.h>

namespace vrc7opl {

namespace {
using Kind = OutputSetting::Kind;

TEST(OutputSetting, TheRealChipsFormsAndTheirLogBeside) {
    struct Case {
        const char* text;
        Kind kind;
        const char* path;
        const char* logPath;
    };
    const Case cases[] = {
        {"port", Kind::Port, "", ""},
        {"lpt:/dev/parport0", Kind::Lpt, "/dev/parport0", ""},
        {"serial:/dev/ttyUSB0", Kind::Serial, "/dev/ttyUSB0", ""},
        {"port,log:p.log", Kind::Port, "", "p.log"},
        {"lpt:/dev/parport1,log:a,b.log", Kind::Lpt, "/dev/parport1", "a,b.log"},
        {"serial:/dev/ttyACM0,log:/tmp/s.log", Kind::Serial, "/dev/ttyACM0", "/tmp/s.log"},
    };
    for (const Case& c : cases) {
        const auto parsed = parseOutputSetting(std::string(c.text));
        ASSERT_TRUE(std::holds_alternative<OutputSetting>(parsed)) << c.text;
        const OutputSetting& setting = std::get<OutputSetting>(parsed);
        EXPECT_EQ(setting.kind, c.kind) << c.text;
        EXPECT_EQ(setting.path, c.path) << c.text;
        EXPECT_EQ(setting.logPath, c.logPath) << c.text;
    }
    for (const char* bad : {"port:", "ports", "lpt:", "lpt", "serial:", "serial", "PORT",
                            "port,log:", "none,log:x"}) {
        const auto parsed = parseOutputSetting(std::string(bad));
        ASSERT_TRUE(std::holds_alternative<Failure>(parsed)) << bad;
        EXPECT_EQ(std::get<Failure>(parsed).exitStatus, 2) << bad;
        EXPECT_NE(std::get<Failure>(parsed).message.find("serial:DEVICE"), std::string::npos);
    }
}

TEST(OutputSetting, ADeviceThatCannotBeUsedEndsTheRunWithStatusOne) {
    struct Case {
        OutputSetting setting;
        std::string message;
    };
    const Case cases[] = {
        {{Kind::Serial, "/dev/null"},
         "serial:/dev/null: not a terminal (the board is a serial port such as /dev/ttyUSB0)"},
        {{Kind::Lpt, "/nonexistent-dir/parport0"},
         "lpt:/nonexistent-dir/parport0: No such file or directory (is the ppdev module loaded?)"},
        {{Kind::Serial, "/nonexistent-dir/ttyUSB0", "/nonexistent-dir/x.log"},
         "cannot create log file '/nonexistent-dir/x.log': No such file or directory"},
    };
    for (const Case& c : cases) {
        auto opened = openOutput(c.setting);
        ASSERT_TRUE(std::holds_alternative<Failure>(opened)) << c.message;
        EXPECT_EQ(std::get<Failure>(opened).message, c.message);
        EXPECT_EQ(std::get<Failure>(opened).exitStatus, 1);
    }
}
}  // namespace

}  // namespace vrc7opl
