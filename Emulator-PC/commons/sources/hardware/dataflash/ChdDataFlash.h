#pragma once

#include <array>
#include <cstdint>

#include "AT45Geometry.h"
#include "IKDataStorage.h"

namespace VHQ {

// Emulates the AT45 chip: its geometry, its status register and its page buffer with the commands
// that use it. A concrete device supplies the medium.
class ChdDataFlash : public VTR::IKDataStorage {
public:
    std::uint16_t pageSize() const override { return geometry().pageSize; }
    std::uint16_t pageCount() const override { return geometry().pageCount; }
    std::uint16_t sectorPageCount(std::uint8_t sector) const override;
    std::uint16_t sectorFirstPage(std::uint8_t sector) const override;
    std::uint16_t sectorLastPage(std::uint8_t sector) const override;
    std::uint8_t sectorOfPage(std::uint16_t page) const;

    bool pageToBuffer(std::uint16_t page) override;
    bool bufferToPage(std::uint16_t page) override;
    bool rewritePage(std::uint16_t page) override { return copyThroughBuffer(page, page); }
    bool movePage(std::uint16_t page, std::uint16_t first, std::uint16_t last,
                  std::uint16_t scratch, bool lastPageMoved) override;

    bool isReady() const override { return (statusRegister() & kReady) != 0; }
    void waitReady() override;
    std::uint8_t statusRegister() const override { return statusRegister_; }
    std::uint8_t manufacturerId() const override { return kManufacturerId; }

    void setListener(int /*ignored*/, VTR::IKTransferListener* listener) override {
        listener_ = listener;
    }
    void onTransfer(VTR::CKTransfer* /*transfer*/) override {}
    VTR::TransferStatus transferStatus() const { return transferStatus_; }

    void reserved1() override {}
    void reserved4() override {}

    // Sectors of the medium that lie ahead of page 0.
    virtual std::uint32_t reservedSectors() const;

    // Chooses the geometry whose size is exactly deviceSize(). A device without one never opens.
    virtual bool detectGeometry();
    bool hasGeometry() const { return geometry_ != nullptr; }

protected:
    ChdDataFlash();

    // One whole page from and to the medium, for the commands that use the page buffer.
    virtual bool fetchPage(std::uint16_t page, Bytes content) = 0;
    virtual bool programPage(std::uint16_t page, ConstBytes content) = 0;

    const AT45Geometry& geometry() const;
    void setGeometry(const AT45Geometry& geometry) { geometry_ = &geometry; }

    // The first pageSize() bytes of the page buffer.
    Bytes pageBuffer() { return Bytes(pageBuffer_).first(pageSize()); }

    VTR::CKTransfer& transfer() { return transfer_; }
    void setReady() { statusRegister_ = kReady; }
    void setBusy() { statusRegister_ = 0; }
    void setTransferStarted() { transfer_.setStatus(VTR::TransferStatus::Started); }
    void setTransferDone();
    void notifyListener() const;

private:
    static constexpr std::uint8_t kReady = 0x80;
    static constexpr std::uint8_t kManufacturerId = 0x1F;

    std::uint32_t pagesBeforeSector(unsigned sector) const;
    bool copyThroughBuffer(std::uint16_t from, std::uint16_t to);

    const AT45Geometry* geometry_ = nullptr;
    std::array<std::uint8_t, kLargestPageBytes> pageBuffer_;
    std::uint8_t statusRegister_ = kReady;
    VTR::TransferStatus transferStatus_ = VTR::TransferStatus::None;
    VTR::CKTransfer transfer_{{}, 0, &transferStatus_, nullptr};
    VTR::IKTransferListener* listener_ = nullptr;
};

}  // namespace VHQ
