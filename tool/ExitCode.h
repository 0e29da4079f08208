#pragma once

#include <cstdio>

namespace tool {

enum class ExitCode {
    Done = 0,
    // A bad command line, no meter, or no such disk.
    Refused = 1,
    SeveralMeters = 2,
    NothingToDo = 3,
};

// Prints why the program ends.
[[nodiscard]] inline ExitCode endWith(const char* message, ExitCode code = ExitCode::Refused) {
    std::puts(message);
    return code;
}

}  // namespace tool
