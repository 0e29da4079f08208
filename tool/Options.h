#pragma once

#include <optional>

#include "ExitCode.h"

namespace tool {

// The command line. A download or an upload is only recorded: no option starts a transfer.
class Options {
public:
    // Takes the options in order and prints what they have to say. Answers an exit code as soon as
    // one of them ends the program.
    [[nodiscard]] std::optional<ExitCode> read(int argc, char** argv);

    bool verbose() const { return verbose_; }
    bool pageMode() const { return pageMode_; }
    bool test() const { return test_; }
    int diskNumber() const { return diskNumber_; }
    bool hasWork() const { return test_ || transfer_ != Transfer::None; }

private:
    enum class Transfer { None, Download, Upload };

    std::optional<ExitCode> take(int option, const char* argument);
    std::optional<ExitCode> takeBlockSize(const char* size) const;
    std::optional<ExitCode> takeTransfer(Transfer transfer, const char* file);
    void takeDiskNumber(const char* number);

    bool verbose_ = false;
    bool pageMode_ = false;
    bool test_ = false;
    int diskNumber_ = 0;
    Transfer transfer_ = Transfer::None;
};

}  // namespace tool
