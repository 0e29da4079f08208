#include <gtest/gtest.h>

#include <vector>

#include "CegProgress.h"

namespace {

TEST(Progress, PercentTruncatesItsStepFirst) {
    const struct {
        std::uint32_t done, total;
        int percent;
    } cases[] = {{0, 0, 0},  {5, 0, 100},    {50, 1000, 5},  {150, 199, 150},
                 {1, 3, 33}, {299, 300, 99}, {300, 300, 100}};
    for (const auto& c : cases) {
        EXPECT_EQ(CegProgress::percent(c.done, c.total, 100), c.percent)
            << c.done << '/' << c.total;
    }
}

TEST(Progress, PassesOnOnlyChangesAndAtMostOneHundred) {
    static std::vector<int> reports;
    CegProgress progress;
    progress.report(0);
    progress.setCallback([](std::uint8_t percent) { reports.push_back(percent); });
    for (const std::uint8_t percent : {0, 0, 40, 250, 120}) progress.report(percent);
    EXPECT_EQ(reports, (std::vector{0, 40, 100}));
}

}  // namespace
