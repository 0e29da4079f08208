#pragma once

#include <cstdint>
#include <fstream>
#include <string_view>

// One diagnostic line on standard output, written as one statement:
//
//     TraceLine(kSourcePath, 73) << "OS" << name;
//
// The path and the number identify the line for those who read the output, so they are fixed
// values that do not follow the source. A line that cannot be written is lost.
class TraceLine {
public:
    TraceLine(std::string_view sourcePath, int lineNumber);
    TraceLine(const TraceLine&) = delete;
    TraceLine& operator=(const TraceLine&) = delete;
    ~TraceLine();

    TraceLine& operator<<(std::string_view text);
    TraceLine& operator<<(std::int64_t value);
};

// Writes the value in decimal, and a blank.
void traceValue(std::int64_t value);
void traceEndLine();

// Closed until openTraceLog. Its state tells whether that succeeded.
extern std::ofstream traceLog;

// From now on std::cout, and with it every trace line, is appended to the file, or lost when the
// file does not open. What the C runtime prints stays on standard output.
void openTraceLog(const char* path);
