/*
 * Checks the path from a setting's text to an open output: parsing splits the text into kind,
 * path, options and a log beside it, and opening turns the result into a bus or a failure. Text
 * that cannot be read gives status 2, while a device or file that cannot be opened gives status 1.
 * A missing audio device is neither: the run goes on silently after one notice. Most tests are
 * tables of texts run through the two helpers or a loop of their own.
 */
#include "outputs/output_setting.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "hardware/opl_port.h"
#include "support/card_test_support.h"

namespace vrc7opl {

namespace {
using card_test::ScopedEnv;

// A setting's text and what it reads as.
struct Form {
    const char* text;
    std::string_view kind;
    // Empty for a kind that takes no path.
    const char* path;
    // Empty when no log runs beside the output.
    const char* logPath;
};

// A failed ASSERT leaves only this helper: the remaining forms go unchecked, but the calling test
// carries on with its next statement.
void expectForms(std::initializer_list<Form> forms) {
    for (const Form& f : forms) {
        const auto parsed = parseOutputSetting(std::string(f.text));
        ASSERT_TRUE(std::holds_alternative<OutputSetting>(parsed)) << f.text;
        const OutputSetting& setting = std::get<OutputSetting>(parsed);
        EXPECT_EQ(setting.kind, f.kind) << f.text;
        EXPECT_EQ(setting.path, f.path) << f.text;
        EXPECT_EQ(setting.logPath, f.logPath) << f.text;
    }
}

// Each text is refused with status 2 and a message that names every form.
void expectRefused(std::initializer_list<const char*> texts) {
    for (const char* bad : texts) {
        const auto parsed = parseOutputSetting(std::string(bad));
        ASSERT_TRUE(std::holds_alternative<Failure>(parsed)) << bad;
        const Failure& error = std::get<Failure>(parsed);
        EXPECT_EQ(error.exitStatus, 2) << bad;
        // The list is matched as one piece, wording and order included, so a new kind of output
        // must be added to it here as well.
        EXPECT_NE(error.message.find(
                      "audio, wav:PATH, port, lpt:DEVICE, serial:DEVICE, log:PATH or none"),
                  std::string::npos)
            << error.message;
    }
}

TEST(OutputSetting, TheRealChipsFormsAndTheirLogBeside) {
    // The log is split off at ",log:" and not at the first comma, so
    // "lpt:/dev/parport1,log:a,b.log" gives the log path "a,b.log".
    expectForms({
        {"port", "port", "", ""},
        {"lpt:/dev/parport0", "lpt", "/dev/parport0", ""},
        {"serial:/dev/ttyUSB0", "serial", "/dev/ttyUSB0", ""},
        {"port,log:p.log", "port", "", "p.log"},
        {"lpt:/dev/parport1,log:a,b.log", "lpt", "/dev/parport1", "a,b.log"},
        {"serial:/dev/ttyACM0,log:/tmp/s.log", "serial", "/dev/ttyACM0", "/tmp/s.log"},
    });
    // A kind without a path refuses a colon, and one with a path refuses to go without it. A log
    // may stand beside a real output but not beside none.
    expectRefused(
        {"port:", "ports", "lpt:", "lpt", "serial:", "serial", "PORT", "port,log:", "none,log:x"});
}

TEST(OutputSetting, TheSerialBoardWaitsTwoSecondsToBootUnlessToldOtherwise) {
    struct Case {
        const char* text;
        const char* device;
        double waitSeconds;
        const char* logPath;
    };
    // The wait belongs between the device and the log, and it is cut from the device path.
    const Case cases[] = {
        {"serial:/dev/ttyUSB0", "/dev/ttyUSB0", 2.0, ""},
        {"serial:/dev/ttyUSB0,wait=0", "/dev/ttyUSB0", 0.0, ""},
        {"serial:/dev/ttyACM0,wait=1.5", "/dev/ttyACM0", 1.5, ""},
        {"serial:/dev/ttyACM0,wait=0.5,log:s.log", "/dev/ttyACM0", 0.5, "s.log"},
    };
    for (const Case& c : cases) {
        const auto parsed = parseOutputSetting(std::string(c.text));
        ASSERT_TRUE(std::holds_alternative<OutputSetting>(parsed)) << c.text;
        const OutputSetting& setting = std::get<OutputSetting>(parsed);
        EXPECT_EQ(setting.kind, "serial") << c.text;
        EXPECT_EQ(setting.path, c.device) << c.text;
        // Exact comparison works because 0, 0.5, 1.5 and 2 have exact binary values; a case such
        // as 0.1 would depend on how the text is converted.
        EXPECT_EQ(setting.boardWaitSeconds, c.waitSeconds) << c.text;
        EXPECT_EQ(setting.logPath, c.logPath) << c.text;
    }
    // Not-a-number needs its own case: its comparisons with a lower and an upper limit are both
    // false, so a check that only looks for values outside the range would let it through.
    expectRefused({"serial:/dev/ttyUSB0,wait=", "serial:/dev/ttyUSB0,wait=-1",
                   "serial:/dev/ttyUSB0,wait=2s", "serial:/dev/ttyUSB0,wait=61", "serial:,wait=1",
                   "serial:/dev/ttyUSB0,wait=nan"});
}

TEST(OutputSetting, OnlyTheRealChipsDriveARealChipAndOnlyTheCardsOutputsHaveACard) {
    struct Case {
        const char* text;
        bool realChip;
        bool card;
    };
    // A log beside an output changes neither answer, and a log alone or none answers no to both,
    // so the two questions are not opposites.
    for (const Case& c :
         {Case{"port", true, false}, Case{"lpt:/dev/parport0,log:p.log", true, false},
          Case{"serial:/dev/ttyUSB0", true, false}, Case{"port,log:p.log", true, false},
          Case{"audio", false, true}, Case{"audio,log:p.log", false, true},
          Case{"wav:a.wav,log:p.log", false, true}, Case{"log:p.log", false, false},
          Case{"none", false, false}}) {
        const auto parsed = parseOutputSetting(std::string(c.text));
        ASSERT_TRUE(std::holds_alternative<OutputSetting>(parsed)) << c.text;
        EXPECT_EQ(drivesRealChip(std::get<OutputSetting>(parsed)), c.realChip) << c.text;
        EXPECT_EQ(hasEmulatedCard(std::get<OutputSetting>(parsed)), c.card) << c.text;
    }
}

TEST(OutputSetting, ADeviceThatCannotBeUsedEndsTheRunWithStatusOne) {
    struct Case {
        OutputSetting setting;
        std::string message;
    };
    // The settings are built directly, without the parser. /dev/null can be opened but is no
    // terminal, which tests the step after opening. In the third case both the device and the log
    // are unusable, and the log's message is the one expected, so the log's failure must win.
    const Case cases[] = {
        {{"serial", "/dev/null"},
         "serial:/dev/null: not a terminal (the board is a serial port such as /dev/ttyUSB0)"},
        {{"lpt", "/nonexistent-dir/parport0"},
         "lpt:/nonexistent-dir/parport0: No such file or directory (is the ppdev module loaded?)"},
        {{"serial", "/nonexistent-dir/ttyUSB0", "/nonexistent-dir/x.log"},
         "cannot create log file '/nonexistent-dir/x.log': No such file or directory"},
        {{"wav", "/nonexistent-dir/x.wav"},
         "cannot create WAV file '/nonexistent-dir/x.wav': No such file or directory"},
    };
    for (const Case& c : cases) {
        auto opened = openOutput(c.setting);
        ASSERT_TRUE(std::holds_alternative<Failure>(opened)) << c.message;
        EXPECT_EQ(std::get<Failure>(opened).message, c.message);
        EXPECT_EQ(std::get<Failure>(opened).exitStatus, 1);
    }
}

TEST(CardOutput, NoAudioDeviceGivesOneNoticeAndASilentRun) {
    // A driver name SDL does not know makes opening fail even on a machine with a working sound
    // card.
    ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
    // Being static, the list is reachable from the lambda without a capture, but it also outlives
    // the test, so it is cleared for runs that repeat the test in one process.
    static std::vector<std::string> notices;
    notices.clear();
    auto opened = openOutput(OutputSetting{"audio", {}},
                             [](const std::string& line) { notices.push_back(line); });
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<PortBus>>(opened));
    ASSERT_EQ(notices.size(), 1U);
    EXPECT_EQ(notices[0].rfind("vrc7opl: no audio device (", 0), 0U) << notices[0];
    EXPECT_NE(notices[0].find("no-such-driver"), std::string::npos) << notices[0];
    const std::string tail = "); playing silently";
    EXPECT_EQ(notices[0].substr(notices[0].size() - tail.size()), tail);
    PortBus& bus = *std::get<std::unique_ptr<PortBus>>(opened);
    // The silent bus must still take a full run's calls, so the sweep and a flush are sent through
    // it.
    OplPort(bus).silenceChip();
    bus.flush();
}

TEST(CardOutput, AudioIsTheDefaultAndWavTakesAPath) {
    EXPECT_EQ(std::get<OutputSetting>(parseOutputSetting(std::nullopt)).kind, "audio");
    expectForms({
        {"audio", "audio", "", ""},
        {"wav:runs/a b.wav", "wav", "runs/a b.wav", ""},
        {"wav:a,b.wav,log:c.log", "wav", "a,b.wav", "c.log"},
        {"audio,log:c.log", "audio", "", "c.log"},
        // A log path may hold what looks like a second form; a log beside a log is just a path.
        {"log:x,log:y", "log", "x,log:y", ""},
    });
    expectRefused({"wav:", "WAV:x", "audio ", "sdl", "audio,log:", "none,log:x"});
}

TEST(CardOutput, AWavTakesARateAfterItsPath) {
    struct Case {
        const char* text;
        const char* path;
        int rate;
    };
    // Only the last ",rate=" before any log is the option: "wav:x,rate=1.wav,rate=192000" keeps
    // "x,rate=1.wav" as its path. The cases at 8000 and 192000 show that both limits are
    // themselves allowed.
    for (const Case& c : {Case{"wav:a.wav", "a.wav", WavWriter::defaultRate},
                          Case{"wav:a.wav,rate=49716", "a.wav", oplNativeRate},
                          Case{"wav:a,b.wav,rate=8000,log:c.log", "a,b.wav", 8000},
                          Case{"wav:x,rate=1.wav,rate=192000", "x,rate=1.wav", 192000}}) {
        const auto parsed = parseOutputSetting(std::string(c.text));
        ASSERT_TRUE(std::holds_alternative<OutputSetting>(parsed)) << c.text;
        EXPECT_EQ(std::get<OutputSetting>(parsed).path, c.path) << c.text;
        EXPECT_EQ(std::get<OutputSetting>(parsed).rate, c.rate) << c.text;
    }
    // 7999 and 192001 lie just outside the limits, and "48k" shows that a number followed by other
    // characters is refused and not cut short to 48.
    expectRefused({"wav:a.wav,rate=", "wav:a.wav,rate=7999", "wav:a.wav,rate=192001",
                   "wav:a.wav,rate=48k", "wav:a.wav,rate=-1", "wav:,rate=48000",
                   "wav:a.wav,rate=99999999"});
}

}  // namespace

}  // namespace vrc7opl
