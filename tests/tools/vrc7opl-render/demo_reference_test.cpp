// The renderer's port-write log of the bundled example against the one stored with the tests:
// any change in what reaches the card's ports, or when, shows here byte for byte. A change
// meant to alter the writes renews the file: vrc7opl-render --port-log tests/data/demo.ports
// examples/demo.txt out.wav
#include <gtest/gtest.h>

#include <string>

#include "support/player_process_runner.h"

namespace vrc7opl {

namespace {

TEST(DemoReference, TheExamplesPortWriteLogIsTheStoredOne) {
    e2e::TempDir dir;
    const std::string log = (dir / "demo.ports").string();
    e2e::ChildProcess renderer(
        e2e::Command{{VRC7OPL_BUILD_DIR "/vrc7opl-render", "-q", "--port-log", log,
                      VRC7OPL_SOURCE_DIR "/examples/demo.txt", (dir / "demo.wav").string()},
                     e2e::environmentWithOutput("none")},
        dir.path);
    const e2e::Outcome result = renderer.finish(120);
    ASSERT_FALSE(result.timedOut);
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const std::string stored = e2e::readFile(VRC7OPL_SOURCE_DIR "/tests/data/demo.ports");
    ASSERT_FALSE(stored.empty());
    EXPECT_TRUE(e2e::readFile(log) == stored) << "the log differs from tests/data/demo.ports";
}

}  // namespace

}  // namespace vrc7opl
