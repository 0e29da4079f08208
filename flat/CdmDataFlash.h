#pragma once

#include <string>

namespace DataFlash {

// Stands for a memory that the host has asked for, by its path and its drive letter.
class CdmDataFlash {
public:
    // Keeps the low eight bits of the letter and of each character of the path.
    CdmDataFlash(const wchar_t* path, int driveLetter);
    CdmDataFlash(const CdmDataFlash&) = delete;
    CdmDataFlash& operator=(const CdmDataFlash&) = delete;
    virtual ~CdmDataFlash() = default;

    const std::string& path() const { return path_; }
    char driveLetter() const { return driveLetter_; }

private:
    std::string path_;
    char driveLetter_;
};

}  // namespace DataFlash
