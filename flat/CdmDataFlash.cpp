#include "CdmDataFlash.h"

#include <string_view>

namespace DataFlash {

CdmDataFlash::CdmDataFlash(const wchar_t* path, int driveLetter)
    : driveLetter_(static_cast<char>(driveLetter)) {
    for (const wchar_t character : std::wstring_view(path)) path_ += static_cast<char>(character);
}

}  // namespace DataFlash
