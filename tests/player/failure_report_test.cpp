/*
 * Checks how a failure is worded with its module and its byte offset, written as two 16-bit hex
 * halves: 0x12A00 becomes 0001:2A00.
 */
#include "player/failure_report.h"

#include <gtest/gtest.h>

namespace vrc7opl {

namespace {

TEST(FailureReportLine, NamesTheReasonModuleAndByteOffset) {
    EXPECT_EQ(failureReportLine("File not found", openFailureModule, 0),
              "File not found in module DUMPOPEN at address 0000:0000");
    EXPECT_EQ(failureReportLine("Path/File access error", readFailureModule, 0x12A00),
              "Path/File access error in module DUMPREAD at address 0001:2A00");
    // A failure with no place in the file names none.
    EXPECT_EQ(
        failureReportLine("there is no song 2: the file has 1 song", nsfReadModule, std::nullopt),
        "there is no song 2: the file has 1 song in module NSFREAD");
    // An offset beyond 32 bits is held at the last address rather than wrapping to 0000:0000.
    EXPECT_EQ(reportLocation(0xFFFFFFFFull), "FFFF:FFFF");
    EXPECT_EQ(reportLocation(0x100000000ull), "FFFF:FFFF");
}

}  // namespace

}  // namespace vrc7opl
