/*
 * Checks that a path counts as existing when its own directory entry does, whatever a link there
 * points to.
 */
#include "platform/path_exists.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/player_process_runner.h"

namespace vrc7opl {

namespace {

TEST(PathExists, AnyEntryOfTheNameCountsEvenADanglingLink) {
    e2e::TempDir dir;
    e2e::writeFile(dir / "--help", "");
    ASSERT_EQ(::symlink("nowhere", (dir / "dangling").c_str()), 0);
    EXPECT_TRUE(pathExists((dir / "--help").c_str()));
    EXPECT_TRUE(pathExists(dir.path.c_str()));
    // Following the link would look for "nowhere", which is not there, and answer false.
    EXPECT_TRUE(pathExists((dir / "dangling").c_str()));
    EXPECT_FALSE(pathExists((dir / "--version").c_str()));
    EXPECT_FALSE(pathExists(""));
}

}  // namespace

}  // namespace vrc7opl
