#include "TestHost.h"

#include <cstdlib>
#include <utility>
#include <vector>

namespace testhost {
namespace {

constexpr const wchar_t* kDllName = L"PellwickVer2.dll";

int failures = 0;

auto& cases() {
    static std::vector<std::pair<const char*, Case*>> added;
    return added;
}

[[noreturn]] void giveUp(const char* reason, const char* detail = "") {
    std::cout << reason << detail << std::endl;
    std::exit(EXIT_FAILURE);
}

HMODULE load() {
    if (GetModuleHandleW(kDllName) != nullptr) giveUp("The DLL is still loaded");
    const HMODULE module = LoadLibraryW(kDllName);
    if (module == nullptr) giveUp("The DLL does not load");
    return module;
}

}  // namespace

Dll::Dll() : module(load()) {}

Dll::~Dll() {
    FreeLibrary(module);
}

Dll::Export Dll::find(const char* name) const {
    const FARPROC address = GetProcAddress(module, name);
    if (address == nullptr) giveUp("The DLL does not export ", name);
    return {reinterpret_cast<void (*)()>(address)};
}

bool addCase(const char* name, Case* run) {
    cases().emplace_back(name, run);
    return true;
}

std::ostream& fail(const char* file, int line, const char* expression) {
    ++failures;
    return std::cout << file << ':' << line << ": failed: " << expression;
}

}  // namespace testhost

int main() {
    using namespace testhost;
    for (const auto& [name, run] : cases()) {
        std::cout << name << std::endl;
        run(Dll());
    }
    std::cout << cases().size() << " cases, " << failures << " failed checks" << std::endl;
    return cases().empty() || failures > 0 ? EXIT_FAILURE : EXIT_SUCCESS;
}
