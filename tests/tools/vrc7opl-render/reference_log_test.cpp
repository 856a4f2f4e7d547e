// The default instrument set's port writes for the example dump, against the stored log.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "support/player_process_runner.h"

namespace vrc7opl {

namespace {
std::string contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ReferenceLog, DefaultAndOriginalSetsWriteTheStoredDemoLogByteForByte) {
    const std::string reference = contents(VRC7OPL_SOURCE_DIR "/tests/data/demo.ports");
    ASSERT_FALSE(reference.empty());
    for (const std::string option : {"", "--instruments original "}) {
        e2e::TempDir dir;
        const std::string command = "timeout 120 " VRC7OPL_BUILD_DIR "/vrc7opl-render -q " +
                                    option + "--port-log '" + (dir / "demo.ports").string() +
                                    "' " VRC7OPL_SOURCE_DIR "/examples/demo.txt '" +
                                    (dir / "demo.wav").string() + "' </dev/null";
        const int raw = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << command;
        // One EXPECT, not a diff: the log has thousands of lines.
        EXPECT_TRUE(contents(dir / "demo.ports") == reference) << command;
    }
}
}  // namespace

}  // namespace vrc7opl
