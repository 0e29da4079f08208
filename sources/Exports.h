#pragma once

#include <cstdint>

#include "PellwickVer2.h"
#include "Result.h"

// The functions behind the exports, declared through the public header's types so that the two
// cannot drift apart. PellwickVer2.def gives them their plain names, some of which the C runtime
// has taken.
extern "C" {

PellwickGetMeterCount pellwickGetMeterCount;
PellwickGetMeterDescription pellwickGetMeterDescription;

PellwickOpen pellwickOpen;
PellwickOpenFile pellwickOpenFile;
PellwickClose pellwickClose;

PellwickDiskInfo pellwickDiskInfo;
PellwickFirstRawPageNumber pellwickFirstRawPageNumber;
PellwickReadRawPage pellwickReadRawPage;
PellwickWriteRawPage pellwickWriteRawPage;

PellwickCreateEntry pellwickCreateEntry;
PellwickRemoveEntry pellwickRemoveEntry;
PellwickWriteEntry pellwickWriteEntry;
PellwickReadEntry pellwickReadEntry;
PellwickIsExist pellwickIsExist;
PellwickGetSize pellwickGetSize;

PellwickSetProgressCallback pellwickSetProgressCallback;
PellwickDownload pellwickDownload;
PellwickUpload pellwickUpload;

PellwickMultiply3 pellwickMultiply3;

}  // extern "C"

namespace VKX {

constexpr std::int32_t toCode(Result result) {
    return static_cast<std::int32_t>(result);
}

// Whether the host passed every one of these.
template <typename... Pointee>
bool allPresent(const Pointee*... pointers) {
    return ((pointers != nullptr) && ...);
}

// A host may pass no buffer for no bytes.
inline bool isBufferFor(const void* bytes, std::uint32_t length) {
    return bytes != nullptr || length == 0;
}

}  // namespace VKX
