#pragma once

#include <cstdint>

#include "ByteOrder.h"
#include "CKTransfer.h"
#include "Result.h"

namespace VTR {

// The page device: the one way from the layers above to a DataFlash memory. A transfer answers
// true only when all its bytes have moved.
class IKDataStorage {
public:
    static constexpr std::uint16_t kNoPage = 0xFFFF;

    IKDataStorage() = default;
    IKDataStorage(const IKDataStorage&) = delete;
    IKDataStorage& operator=(const IKDataStorage&) = delete;
    virtual ~IKDataStorage() = default;

    [[nodiscard]] virtual bool open() = 0;
    virtual bool close() = 0;

    // The memory's size in bytes. The questions after it need a device that has a geometry.
    virtual std::uint32_t deviceSize() = 0;
    virtual std::uint16_t pageSize() const = 0;
    virtual std::uint16_t pageCount() const = 0;

    // The chip's erase sectors. kNoPage stands for a page beyond the memory.
    virtual std::uint16_t sectorPageCount(std::uint8_t sector) const = 0;
    virtual std::uint16_t sectorFirstPage(std::uint8_t sector) const = 0;
    virtual std::uint16_t sectorLastPage(std::uint8_t sector) const = 0;

    [[nodiscard]] virtual bool readPage(std::uint16_t page, std::uint16_t offset, Bytes buffer) = 0;

    // The chip programs whole pages from its page buffer: to keep the rest of a page, call
    // pageToBuffer before writing a part of it.
    [[nodiscard]] virtual bool writePage(std::uint16_t page, std::uint16_t offset,
                                         ConstBytes data) = 0;

    [[nodiscard]] virtual bool pageToBuffer(std::uint16_t page) = 0;
    [[nodiscard]] virtual bool bufferToPage(std::uint16_t page) = 0;

    // Programs a page with its own content.
    [[nodiscard]] virtual bool rewritePage(std::uint16_t page) = 0;

    // One step of a pass that moves the pages first..last down by one, the first coming round to
    // the last by way of the scratch page. The step at `last` programs two pages; it leaves out the
    // first of them when `lastPageMoved` tells that an earlier attempt got that far.
    [[nodiscard]] virtual bool movePage(std::uint16_t page, std::uint16_t first, std::uint16_t last,
                                        std::uint16_t scratch, bool lastPageMoved) = 0;

    virtual bool isAvailable() const = 0;
    virtual bool isReady() const = 0;
    virtual void waitReady() = 0;
    virtual std::uint8_t statusRegister() const = 0;
    virtual std::uint8_t manufacturerId() const = 0;

    // A device that checks its data by itself may store this value in place of every checksum.
    virtual bool fixedChecksumMode() const { return false; }
    virtual std::uint16_t fixedChecksumValue() const { return 0; }

    virtual void setListener(int ignored, IKTransferListener* listener) = 0;
    virtual void onTransfer(CKTransfer* transfer) = 0;

    virtual void reserved1() = 0;
    virtual void reserved2() { CKPCErrorManager::fatal(); }
    virtual void reserved3() { CKPCErrorManager::fatal(); }
    virtual void reserved4() = 0;

    // Whether a DOS disk should save a page before reprogramming it.
    bool redundantWrite() const { return redundantWrite_; }
    void setRedundantWrite(bool on) { redundantWrite_ = on; }

    // Why the last transfer failed, as far as the device tells.
    Result status() const { return status_; }
    void setStatus(Result status) { status_ = status; }

private:
    bool redundantWrite_ = true;
    Result status_ = Result::NotSupported;
};

}  // namespace VTR
