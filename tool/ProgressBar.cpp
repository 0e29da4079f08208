#include "ProgressBar.h"

#include <cstdio>
#include <optional>

#include "WindowsServices.h"

namespace tool {
namespace {

constexpr short kPercentColumn = 28;

std::optional<COORD> cursorOf(HANDLE console) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    std::fflush(stdout);
    if (console == INVALID_HANDLE_VALUE || GetConsoleScreenBufferInfo(console, &info) == FALSE) {
        return std::nullopt;
    }
    return info.dwCursorPosition;
}

void moveCursor(HANDLE console, COORD position) {
    // Text that the C runtime still holds belongs where the cursor is now.
    std::fflush(stdout);
    SetConsoleCursorPosition(console, position);
}

}  // namespace

void drawProgressBar(int step) {
    HANDLE console = GetStdHandle(STD_OUTPUT_HANDLE);
    const std::optional<COORD> start = cursorOf(console);
    if (!start) return;

    COORD next{static_cast<short>(start->X + 1), start->Y};
    if (step == 0) {
        std::putchar('[');
        moveCursor(console, {kProgressBarSteps, start->Y});
        std::putchar(']');
    } else if (step == kProgressBarSteps) {
        std::putchar('\n');
        next = cursorOf(console).value_or(*start);
    } else {
        std::putchar('.');
    }
    moveCursor(console, {kPercentColumn, start->Y});
    std::printf("%d%%", step * 100 / kProgressBarSteps);
    moveCursor(console, next);
}

}  // namespace tool
