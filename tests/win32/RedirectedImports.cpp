#include "RedirectedImports.h"

#include "support/SimulatedWindows.h"

namespace testhost {
namespace {

template <typename T>
T* at(HMODULE module, DWORD offset) {
    return reinterpret_cast<T*>(reinterpret_cast<char*>(module) + offset);
}

const IMAGE_IMPORT_DESCRIPTOR* importedLibraries(HMODULE module) {
    const auto* headers = at<IMAGE_NT_HEADERS>(module, at<IMAGE_DOS_HEADER>(module, 0)->e_lfanew);
    return at<IMAGE_IMPORT_DESCRIPTOR>(
        module, headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress);
}

DWORD exchangeEntry(DWORD* entry, DWORD address) {
    DWORD protection = 0;
    CKPCErrorManager::require(VirtualProtect(entry, sizeof *entry, PAGE_READWRITE, &protection));
    const DWORD before = std::exchange(*entry, address);
    VirtualProtect(entry, sizeof *entry, protection, &protection);
    return before;
}

}  // namespace

RedirectedImports::RedirectedImports(HMODULE module) {
    for (const auto* library = importedLibraries(module); library->Name != 0; ++library) {
        DWORD* entry = at<DWORD>(module, library->FirstThunk);
        for (const DWORD* name = at<DWORD>(module, library->OriginalFirstThunk); *name != 0;
             ++name, ++entry) {
            if (IMAGE_SNAP_BY_ORDINAL(*name)) continue;
            const auto simulation = support::SimulatedWindows::service(
                reinterpret_cast<const char*>(at<IMAGE_IMPORT_BY_NAME>(module, *name)->Name));
            if (simulation == nullptr) continue;
            replaced_.emplace_back(entry,
                                   exchangeEntry(entry, reinterpret_cast<DWORD>(simulation)));
        }
    }
}

RedirectedImports::~RedirectedImports() {
    for (const auto& [entry, address] : replaced_) exchangeEntry(entry, address);
}

}  // namespace testhost
