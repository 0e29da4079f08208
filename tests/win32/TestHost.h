#pragma once

#include <windows.h>

#include <iostream>

#include "PellwickVer2.h"

// The frame of the 32-bit test program. A case is written in any of its source files as
//
//     DLL_CASE(ClosingNothingSucceeds) {
//         CHECK(dll.close());
//     }
//
// and gets the DLL freshly loaded, so that no case sees another's process-wide state.
namespace testhost {

// The built DLL, loaded for as long as this object lives.
class Dll {
public:
    Dll();
    Dll(const Dll&) = delete;
    Dll& operator=(const Dll&) = delete;
    ~Dll();

    const HMODULE module;

    PellwickGetMeterCount* const getMeterCount = find("getMeterCount");
    PellwickGetMeterDescription* const getMeterDescription = find("getMeterDescription");
    PellwickOpen* const open = find("open");
    PellwickOpenFile* const openFile = find("openFile");
    PellwickClose* const close = find("close");
    PellwickDiskInfo* const diskInfo = find("diskInfo");
    PellwickFirstRawPageNumber* const firstRawPageNumber = find("firstRawPageNumber");
    PellwickReadRawPage* const readRawPage = find("readRawPage");
    PellwickWriteRawPage* const writeRawPage = find("writeRawPage");
    PellwickCreateEntry* const createEntry = find("createEntry");
    PellwickRemoveEntry* const removeEntry = find("removeEntry");
    PellwickWriteEntry* const writeEntry = find("writeEntry");
    PellwickReadEntry* const readEntry = find("readEntry");
    PellwickIsExist* const isExist = find("isExist");
    PellwickGetSize* const getSize = find("getSize");
    PellwickSetProgressCallback* const setProgressCallback = find("setProgressCallback");
    PellwickDownload* const download = find("download");
    PellwickUpload* const upload = find("upload");
    PellwickMultiply3* const multiply3 = find("multiply3");

private:
    // Takes the type of the pointer that it initialises.
    struct Export {
        void (*address)();

        template <typename Function>
        operator Function*() const {
            return reinterpret_cast<Function*>(address);
        }
    };

    // Ends the program when the export is missing.
    Export find(const char* name) const;
};

using Case = void(const Dll& dll);

bool addCase(const char* name, Case* run);

// Counts a failed check and starts its report, which the caller ends with a line break.
std::ostream& fail(const char* file, int line, const char* expression);

inline void check(bool holds, const char* file, int line, const char* expression) {
    if (!holds) fail(file, line, expression) << '\n';
}

inline void checkEqual(long long actual, long long expected, const char* file, int line,
                       const char* expression) {
    if (actual == expected) return;
    fail(file, line, expression) << " is " << actual << ", not " << expected << '\n';
}

}  // namespace testhost

#define DLL_CASE(name)                                              \
    static testhost::Case name;                                     \
    static const bool name##Added = testhost::addCase(#name, name); \
    static void name(const testhost::Dll& dll)

// A check that fails lets its case go on. CHECK_EQUAL is for numbers.
#define CHECK(condition) testhost::check((condition), __FILE__, __LINE__, #condition)
#define CHECK_EQUAL(actual, expected) \
    testhost::checkEqual((actual), (expected), __FILE__, __LINE__, #actual)
