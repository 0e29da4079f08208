#include "support/CapturedOutput.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <utility>

namespace support {

CapturedOutput::CapturedOutput() : standardOutput_(dup(STDOUT_FILENO)) {
    std::fflush(stdout);
    const int file = open(file_.path().c_str(), O_WRONLY);
    CKPCErrorManager::require(file >= 0 && dup2(file, STDOUT_FILENO) >= 0);
    close(file);
}

CapturedOutput::~CapturedOutput() {
    std::fflush(stdout);
    dup2(standardOutput_, STDOUT_FILENO);
    close(standardOutput_);
}

std::string CapturedOutput::take() {
    std::fflush(stdout);
    return takeFlushed();
}

std::string CapturedOutput::takeFlushed() {
    const ByteVector all = file_.read();
    return {all.begin() + std::exchange(taken_, all.size()), all.end()};
}

std::string rawDiskGreeting(const std::string& lineEnd) {
    return "../../../Tools-PC/Pellwick/sources/win32/CweOSVersion"
           " :     45 : [D] OS version 10 0 1 " +
           lineEnd +
           "../../../Emulator-PC/commons/sources/hardware/dataflash/ChdMSDDataFlash"
           " :     73 : [D] OS MS Windows " +
           lineEnd;
}

}  // namespace support
