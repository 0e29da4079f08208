#pragma once

#include <cstddef>
#include <string>

#include "support/TestData.h"

namespace support {

// Collects what the process writes to standard output while this object lives. Line ends arrive
// as they were written: as "\r\n" on Windows.
class CapturedOutput {
public:
    CapturedOutput();
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;
    ~CapturedOutput();

    // What has been written since the last call of either.
    std::string take();
    // The same, but without what the C runtime still holds back.
    std::string takeFlushed();

private:
    TemporaryFile file_;
    int standardOutput_;
    std::size_t taken_ = 0;
};

// What the action writes to standard output.
std::string outputOf(const auto& action) {
    CapturedOutput output;
    action();
    return output.take();
}

// The two trace lines with which every raw disk device starts on a SimulatedWindows.
std::string rawDiskGreeting(const std::string& lineEnd = "\n");

}  // namespace support
