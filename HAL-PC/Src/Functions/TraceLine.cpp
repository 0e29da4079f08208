#include "TraceLine.h"

#include <iostream>

std::ofstream traceLog;

namespace {

// std::cout outlives traceLog and is flushed once more at the very end, so it must get its own
// buffer back before the log is destroyed.
struct StandardOutputRestorer {
    std::streambuf* ownBuffer = std::cout.rdbuf();
    ~StandardOutputRestorer() {
        if (std::cout.rdbuf() == traceLog.rdbuf()) std::cout.rdbuf(ownBuffer);
    }
} const standardOutputRestorer;

}  // namespace

// std::cout is left synchronised with the C runtime, which keeps trace lines and printed messages
// in order.
TraceLine::TraceLine(std::string_view sourcePath, int lineNumber) {
    *this << sourcePath << ":    " << lineNumber << ": [D]";
}

TraceLine::~TraceLine() {
    traceEndLine();
}

TraceLine& TraceLine::operator<<(std::string_view text) {
    std::cout << text << ' ';
    return *this;
}

TraceLine& TraceLine::operator<<(std::int64_t value) {
    traceValue(value);
    return *this;
}

void traceValue(std::int64_t value) {
    std::cout << value << ' ';
}

void traceEndLine() {
    std::cout << std::endl;
}

void openTraceLog(const char* path) {
    traceLog.open(path, std::ios::app);
    std::cout.rdbuf(traceLog.rdbuf());
}
