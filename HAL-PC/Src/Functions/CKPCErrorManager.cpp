#include "CKPCErrorManager.h"

// The report is wanted in every kind of build.
#undef NDEBUG
#include <cassert>
#include <cstdlib>

namespace CKPCErrorManager {
namespace {

constexpr const char* kExpression = "false";
constexpr const char* kSourcePath = "../../../HAL-PC/Src/Functions/CKPCErrorManager";
constexpr unsigned kLine = 32;

}  // namespace

void error(int /*code*/) {
#ifdef _WIN32
    _assert(kExpression, kSourcePath, kLine);
    // The runtime's dialog lets the user ignore an assertion.
    std::abort();
#else
    __assert_fail(kExpression, kSourcePath, kLine, nullptr);
#endif
}

void fatal() {
    error(0);
}

}  // namespace CKPCErrorManager
