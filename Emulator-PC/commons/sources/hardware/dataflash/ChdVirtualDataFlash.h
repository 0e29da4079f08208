#pragma once

#include <string>

#include "ChdDataFlash.h"
#include "StdioFile.h"

namespace VHQ {

// A memory kept as an image file: its pages back to back, with no header. The file's length at
// construction selects the geometry. This device never changes its status().
class ChdVirtualDataFlash : public ChdDataFlash {
public:
    explicit ChdVirtualDataFlash(const char* path);

    // Opens the existing file for reading and writing. False when it is open already.
    bool open() override;
    bool close() override;

    // The file's length, 0 when it cannot be learnt.
    std::uint32_t deviceSize() override;

    bool readPage(std::uint16_t page, std::uint16_t offset, Bytes buffer) override;
    bool writePage(std::uint16_t page, std::uint16_t offset, ConstBytes data) override;

    bool isAvailable() const override { return true; }

private:
    bool fetchPage(std::uint16_t page, Bytes content) override;
    bool programPage(std::uint16_t page, ConstBytes content) override;

    bool canReach(std::uint16_t page) const { return file_ && page < pageCount(); }
    bool seekTo(std::uint16_t page, std::uint16_t offset);
    bool readAt(std::uint16_t page, std::uint16_t offset, Bytes buffer);

    std::string path_;
    StdioFile file_;
};

}  // namespace VHQ
