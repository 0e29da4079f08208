#include "CKFile.h"
#include "ExportState.h"
#include "Exports.h"
#include "NarrowString.h"

using namespace VKX;
using VTR::CKFile;

namespace {

// Runs `action` on a handle for the entry, once there is a file system and an acceptable name.
template <typename Action>
Result withEntry(const wchar_t* name, Action action) {
    if (!exportState.device) return Result::NotOpen;
    if (!exportState.partitionMagic) return Result::NotFound;
    const NarrowString narrowName(name);
    if (!narrowName.isWhole()) return Result::InvalidArgument;
    CKFile file(narrowName.c_str());
    RETURN_IF_FAILED(file.lastError());
    return action(file);
}

}  // namespace

std::int32_t PELLWICK_CALL pellwickCreateEntry(const wchar_t* name) {
    return toCode(withEntry(name, [](CKFile& file) { return file.create(); }));
}

std::int32_t PELLWICK_CALL pellwickRemoveEntry(const wchar_t* name) {
    return toCode(withEntry(name, [](CKFile& file) { return file.remove(); }));
}

std::int32_t PELLWICK_CALL pellwickWriteEntry(const wchar_t* name, const void* data,
                                              std::uint32_t length) {
    return toCode(withEntry(name, [&](CKFile& file) {
        if (!isBufferFor(data, length)) return Result::InvalidArgument;
        RETURN_IF_FAILED(file.open(CKFile::kWrite));
        RETURN_IF_FAILED(file.write({static_cast<const std::uint8_t*>(data), length}));
        return file.close();
    }));
}

std::int32_t PELLWICK_CALL pellwickReadEntry(const wchar_t* name, void* buffer,
                                             std::uint32_t offset, std::uint32_t length) {
    return toCode(withEntry(name, [&](CKFile& file) {
        if (!isBufferFor(buffer, length)) return Result::InvalidArgument;
        RETURN_IF_FAILED(file.open(CKFile::kRead));
        RETURN_IF_FAILED(file.seek(static_cast<std::int32_t>(offset), CKFile::Origin::Start));
        RETURN_IF_FAILED(file.read({static_cast<std::uint8_t*>(buffer), length}));
        return file.close();
    }));
}

bool PELLWICK_CALL pellwickIsExist(const wchar_t* name) {
    return !failed(withEntry(
        name, [](CKFile& file) { return file.exists() ? Result::Ok : Result::NotFound; }));
}

std::uint32_t PELLWICK_CALL pellwickGetSize(const wchar_t* name) {
    std::uint32_t size = 0;
    const Result result = withEntry(name, [&](CKFile& file) {
        size = file.size();
        return Result::Ok;
    });
    // Hosts know these two codes in place of a size. Any other would be taken for one.
    const bool answersCode = result == Result::NotOpen || result == Result::InvalidArgument;
    return answersCode ? toCode(result) : size;
}
