#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "support/CapturedOutput.h"

namespace support {

// A screen that shows what reaches standard output, at a cursor that can be moved.
class SimulatedConsole {
public:
    struct Position {
        std::size_t column = 0;
        std::size_t row = 0;
    };

    Position cursor();
    void moveCursor(Position position);

    // The rows, parted by newlines.
    std::string screen();

private:
    void show(const std::string& text);

    CapturedOutput output_;
    std::vector<std::string> rows_{1};
    Position cursor_;
};

}  // namespace support
