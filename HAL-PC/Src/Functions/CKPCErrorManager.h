#pragma once

// Ends the process when a caller has broken a precondition. What a medium holds or a device
// answers is never a reason to come here: that is reported as a Result.
namespace CKPCErrorManager {

// Raises the C runtime's assertion failure. The code is not part of the report.
[[noreturn]] void error(int code);

[[noreturn]] void fatal();

constexpr void require(bool precondition) {
    if (!precondition) fatal();
}

}  // namespace CKPCErrorManager
