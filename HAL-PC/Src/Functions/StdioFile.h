#pragma once

#include <cstdio>
#include <memory>

struct StdioCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// A C runtime stream that closes by itself.
using StdioFile = std::unique_ptr<std::FILE, StdioCloser>;

// Closes the stream now, for an owner that must know whether its last bytes were written.
[[nodiscard]] inline bool closeFile(StdioFile& file) {
    return !file || std::fclose(file.release()) == 0;
}
