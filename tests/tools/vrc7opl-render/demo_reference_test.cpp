// The renderer's port-write log of the bundled example against the one stored with the tests:
// any change in what reaches the card's ports, or when, shows here byte for byte. A change
// meant to alter the writes renews the file: vrc7opl-render --port-log tests/data/demo.ports
// examples/demo.txt out.wav
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/player_process_runner.h"

namespace vrc7opl {

namespace {

// The port log of the example rendered with `options`.
std::string demoLog(const e2e::TempDir& dir, const std::vector<std::string>& options) {
    const std::string log = (dir / "demo.ports").string();
    std::vector<std::string> argv{VRC7OPL_BUILD_DIR "/vrc7opl-render", "-q", "--port-log", log};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(VRC7OPL_SOURCE_DIR "/examples/demo.txt");
    argv.push_back((dir / "demo.wav").string());
    e2e::ChildProcess renderer(e2e::Command{argv, e2e::environmentWithOutput("none")}, dir.path);
    const e2e::Outcome result = renderer.finish(120);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    return e2e::readFile(log);
}

TEST(DemoReference, TheExamplesPortWriteLogIsTheStoredOneInTheOriginalSet) {
    const std::string stored = e2e::readFile(VRC7OPL_SOURCE_DIR "/tests/data/demo.ports");
    ASSERT_FALSE(stored.empty());
    for (const auto& options :
         std::vector<std::vector<std::string>>{{}, {"--instruments", "original"}}) {
        e2e::TempDir dir;
        // One EXPECT, not a diff: the log has thousands of lines.
        EXPECT_TRUE(demoLog(dir, options) == stored)
            << "the log differs from tests/data/demo.ports with " << options.size() << " options";
    }
}

TEST(DemoReference, TheChipSetEnablesWaveformSelectRightAfterTheSweepAndPlaysOtherwise) {
    e2e::TempDir dir;
    const std::string chip = demoLog(dir, {"--instruments", "chip"});
    const std::string stored = e2e::readFile(VRC7OPL_SOURCE_DIR "/tests/data/demo.ports");
    EXPECT_NE(chip, stored);
    // The mixer pair, the 256-pair sweep, then 0x01 := 0x20 before 0xBD.
    const std::string afterSweep = "0.000000 388 01\n0.000000 389 20\n0.000000 388 BD\n";
    const std::size_t sweepEnd = chip.find("0.000000 388 FF\n0.000000 389 00\n");
    ASSERT_NE(sweepEnd, std::string::npos);
    EXPECT_EQ(chip.substr(sweepEnd + 32, afterSweep.size()), afterSweep);
}

// The WAV of the example, byte for byte, by its MD5 in tests/data/demo.wav.md5: a change of the
// card, a core or the rate conversion shows here. A change meant to alter the sound renews the
// file: md5sum < out.wav | cut -c1-32 > tests/data/demo.wav.md5, after measuring that the
// conversion's figures (RateConverter.PassBandRippleAndStopBandAttenuation) hold.
TEST(DemoReference, TheExamplesWavIsTheStoredOne) {
    e2e::TempDir dir;
    demoLog(dir, {});
    std::string sum;
    if (std::FILE* md5 = ::popen(("md5sum < '" + (dir / "demo.wav").string() + "'").c_str(), "r")) {
        char text[33] = {};
        if (std::fread(text, 1, 32, md5) == 32) sum = text;
        ::pclose(md5);
    }
    std::string stored = e2e::readFile(VRC7OPL_SOURCE_DIR "/tests/data/demo.wav.md5");
    stored = stored.substr(0, stored.find('\n'));
    EXPECT_EQ(sum, stored);
}

}  // namespace

}  // namespace vrc7opl
