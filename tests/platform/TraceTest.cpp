#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "TraceLine.h"
#include "support/CapturedOutput.h"

namespace {

TEST(Trace, LinesHaveOneFormatAndStayInOrderWithPrintedText) {
    const std::string printed = support::outputOf([] {
        std::printf("before\n");
        TraceLine("a/path", 7) << "text" << -32 << std::uint8_t{65} << 0xFFFFFFFFU;
        std::printf("between\n");
        TraceLine("b", 12345);
    });
    EXPECT_EQ(printed,
              "before\na/path :     7 : [D] text -32 65 4294967295 \n"
              "between\nb :     12345 : [D] \n");
}

[[noreturn]] void traceIntoLog(const std::string& path) {
    openTraceLog(path.c_str());
    const bool opened = traceLog.good();
    TraceLine("p", 1) << "logged";
    std::printf("printed\n");
    std::exit(opened ? 0 : 1);
}

TEST(TraceDeathTest, TheLogTakesTraceLinesOnlyAndTheProcessEndsCleanly) {
    const support::TemporaryFile log(support::ByteVector{'>'});
    const std::string printed = support::outputOf([&] {
        EXPECT_EXIT(traceIntoLog(log.path()), testing::ExitedWithCode(0), "^$");
        EXPECT_EXIT(traceIntoLog(log.path() + "/none"), testing::ExitedWithCode(1), "^$");
    });
    const support::ByteVector logged = log.read();
    EXPECT_EQ(std::string(logged.begin(), logged.end()), ">p :     1 : [D] logged \n");
    EXPECT_EQ(printed, "printed\nprinted\n");
}

}  // namespace
