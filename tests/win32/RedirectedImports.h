#pragma once

#include <windows.h>

#include <utility>
#include <vector>

namespace testhost {

// While it lives, a loaded module calls the SimulatedWindows in place of every service that has a
// simulation. The module's code is left as it was built.
class RedirectedImports {
public:
    explicit RedirectedImports(HMODULE module);
    RedirectedImports(const RedirectedImports&) = delete;
    RedirectedImports& operator=(const RedirectedImports&) = delete;
    ~RedirectedImports();

private:
    // Each entry of the import table that was changed, and what it held.
    std::vector<std::pair<DWORD*, DWORD>> replaced_;
};

}  // namespace testhost
