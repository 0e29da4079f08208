#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "CegProgress.h"
#include "FlatPage.h"
#include "IKDataStorage.h"
#include "disk/CKPartitionList.h"
#include "disk/PageLease.h"

namespace VTR {

class CKPartition;
struct PartitionTableFormat;

// Presents a page device as a row of checksummed 264-byte sectors behind the page cache, and keeps
// the partitions that its boot record lists. A derived class supplies the device, the place of
// each sector, the boot record's format and wear management.
//
// Every operation that can fail also leaves its code in lastError(). Destruction writes nothing.
class IKDOSDisk : public CegProgress {
public:
    // The flag of mountPartition that asks for writing.
    static constexpr std::uint8_t kMountWritable = 0x02;

    explicit IKDOSDisk(std::uint8_t id);
    ~IKDOSDisk() override;

    std::uint8_t id() const { return id_; }
    Result lastError() const { return lastError_; }
    void setLastError(Result code) { lastError_ = code; }

    CKPageBufferList* pageBuffers() const { return pageBuffers_; }
    void setPageBuffers(CKPageBufferList* list) { pageBuffers_ = list; }

    // Opens the device and reads the partition table. A disk without one mounts empty.
    virtual Result mount();
    virtual Result unmount();

    // The device (IKDOSDisk.cpp).

    virtual IKDataStorage* storage() = 0;
    bool isStorageAvailable();
    void waitStorageReady();
    std::uint16_t pageSize();
    std::uint16_t sectorsPerPage();
    bool redundantWrite();
    void setRedundantWrite(bool on);

    // Sectors as the device stores them, past the cache and the checksum.

    virtual Result readSector(SectorNumber sector, PageBytes buffer) = 0;
    virtual Result writeSector(SectorNumber sector, PageBytes data) = 0;
    virtual std::uint8_t flashSectorOf(SectorNumber sector) = 0;
    virtual std::uint16_t rotationOf(SectorNumber sector) = 0;

    // Wear management. A step answers true while refresh work remains.

    virtual bool checkWear() = 0;
    virtual bool refreshStep() = 0;

    // Sectors through the cache (DiskSectors.cpp).

    // A sector that fails its checksum twice is lent all the same, as not intact, and lastError()
    // is CheckFailed. getIntactSector answers that code instead.
    Expected<PageLease> getSector(SectorNumber sector);
    Expected<PageLease> getIntactSector(SectorNumber sector);

    // A buffer for a sector that is about to be written whole. Nothing is read.
    Expected<PageLease> getBlankSector(SectorNumber sector);

    // Stores the checksum and returns the buffer to the cache, to be written at the next flush or
    // when it is evicted. writeSectorThrough writes it at once.
    void markSectorDirty(PageLease lease);
    Result writeSectorThrough(PageLease lease);

    // Writes a buffer that is out of the cache. It stays dirty when that fails.
    Result writeBuffer(CKPageBuffer& buffer);

    // Stops at a sector that cannot be written, which stays dirty. With nothing to write,
    // lastError() stays as it is.
    Result flushSectors();

    // Forgets cached sectors, dirty or not.
    void dropCachedSectors();
    void dropCachedSectors(SectorNumber first, SectorNumber count);

    virtual std::uint16_t checksum(ConstBytes data) const;
    void setChecksum(PageBytes image) const;
    Result verifyChecksum(PageBytes image);
    Result verifyFixedChecksum(PageBytes image, std::uint16_t value);

    // Pages of the device (DiskPages.cpp).

    // Copies a page as it is stored, damaged sectors included.
    Result copyPage(std::uint16_t destination, std::uint16_t source);

    // The first page of first..last, leaving out `skip`, whose last sector fails its checksum on
    // the device. kNoDamagedPage when there is none.
    static constexpr std::uint16_t kNoDamagedPage = 0;
    Expected<std::uint16_t> findDamagedPage(std::uint16_t first, std::uint16_t last,
                                            std::uint16_t skip = kNoDamagedPage);

    // These take the page where it lies on the device, whatever its rotation, as it is once a
    // refresh pass that would still program it is over.
    Result readPagePart(std::uint16_t page, std::uint16_t offset, Bytes part);
    Result writeFlatPage(std::uint16_t page, FlatPageBytes buffer);
    Result readFlatPage(std::uint16_t page, FlatPageBytes buffer);
    Result writeFlatPageVerified(std::uint16_t page, FlatPageBytes buffer);
    Result readFlatPageRetry(std::uint16_t page, FlatPageBytes buffer);

    // Erases flash sector 0, and with it every boot record.
    bool eraseBootArea();

    // The reserved area (DiskReservedArea.cpp): plain data, 256 bytes to a sector, behind
    // partitions that end exactly at its first sector, in sectors that none of them holds.

    static constexpr SectorNumber kFirstReservedSector = 8192;
    static constexpr unsigned kReservedAreaEnd = 32768;

    Result writeReservedArea(SectorNumber sector, ConstBytes data);

    // Sectors that fail their checksum are delivered too, and the answer is CheckFailed.
    Result readReservedArea(SectorNumber sector, Bytes out);

    // The boot record (DiskBootRecord.cpp). It is read and written past the cache, so that it needs
    // no buffer and a store that failed is never carried out later.

    virtual Result loadBootRecord(CKPartitionList& list) = 0;
    virtual Result storeBootRecord(const CKPartitionList& list) = 0;
    virtual Result encodePartitionTable(const CKPartitionList& list, CKPageBuffer& buffer) = 0;
    virtual Result decodePartitionTable(CKPartitionList& list, CKPageBuffer& buffer) = 0;

    // The newest valid record, which also sets bootSlot() and bootSequence(). NotFound when there
    // is none. A slot that the device fails to deliver might be the newest, so that is an error.
    Expected<CKPageBuffer> findBootRecord();

    std::uint8_t bootSlot() const { return bootSlot_; }
    void setBootSlot(std::uint8_t slot) { bootSlot_ = slot; }
    std::uint16_t bootSequence() const { return bootSequence_; }

    // The partitions (DiskPartitions.cpp).

    const CKPartitionList& partitionList() const { return partitionList_; }
    bool validatePartitionList(const CKPartitionList& list);
    Result setPartitionTable(const CKPartitionList* list);
    Result storePartitionTable() { return storeBootRecord(partitionList_); }

    void buildPartitionObjects();
    void deletePartitionObjects();
    CKPartition* partitionAt(std::size_t index) const;
    CKPartition* findPartitionById(std::uint8_t partitionId) const;

    // The index of the first mounted partition.
    std::optional<std::size_t> findBusyPartition() const;

    // The first sector behind the last partition: 0 without partitions, -1 without their objects.
    std::int32_t partitionsEnd() const;

    Result mountPartition(std::uint8_t partitionId, std::uint8_t flags);

    // Busy while anything on it is open, unless the medium has failed.
    Result unmountPartition(std::uint8_t partitionId);

protected:
    // The storage, which must exist.
    IKDataStorage& device();

    Result record(Result code) { return lastError_ = code; }
    void setBootSequence(std::uint16_t sequence) { bootSequence_ = sequence; }

    // CheckFailed when the slot holds no valid record.
    Expected<CKPageBuffer> readBootSlot(std::uint8_t slot);

    // The slot that the store after a record in `slot` writes.
    virtual std::uint8_t bootSlotAfter(std::uint8_t slot) = 0;

    // Gives the record the next sequence number. Slot and number advance only when it is written.
    // The other slots of its page are left without a record.
    Result writeBootSlot(std::uint8_t slot, PageBytes image);

    // One page of a refresh in place, programmed with its own content. In flash sector 0 the page
    // of the record in force is passed over, and the other boot pages are left without records.
    Result refreshPageInPlace(std::uint8_t flashSector, std::uint16_t page);

    // Makes way for a write past the cache that replaces these sectors on the flash. A change that
    // waits in the cache for one of them is written first: kept back, it would land later over the
    // new content, and dropped, it would be lost where that write fails. The cache then forgets
    // its copies, which would hide the new content.
    Result writeBackAndForget(SectorNumber first, SectorNumber count);

    // Carries out what the disk has under way that would program the device pages first..last
    // again, or take an older copy for what they hold, so that a write past the cache can go
    // there. A disk that writes every page in place has nothing of the kind.
    virtual Result settleDevicePages(std::uint16_t /*first*/, std::uint16_t /*last*/) {
        return Result::Ok;
    }

    // The same for a read past the cache, which changes nothing: the answer is the device page that
    // holds what the disk has for this one.
    virtual Expected<std::uint16_t> settleDevicePageForReading(std::uint16_t devicePage) {
        return devicePage;
    }

    // Neither a refresh of flash sector 0 nor the next store programs this page: a tear would take
    // the record in force with it.
    bool holdsBootRecordInForce(std::uint16_t page);

    Result encodeTable(const PartitionTableFormat& format, const CKPartitionList& list,
                       CKPageBuffer& buffer);
    Result decodeTable(const PartitionTableFormat& format, CKPartitionList& list,
                       const CKPageBuffer& buffer);

private:
    struct BootSlotImage {
        std::uint8_t slot;
        PageBytes image;
    };

    // With the record in its slot, if there is one, and every other slot of the page erased.
    Result programBootPage(std::uint16_t page, std::optional<BootSlotImage> slot);

    Expected<PageLease> borrowOldestBuffer();
    Result readAndVerify(SectorNumber sector, PageBytes image);
    Result decodeRecord(const PartitionTableFormat& format, CKPartitionList& list,
                        ConstBytes stored);
    // Both bounds, which need not be in order.
    bool liesOnDevice(const CKPartitionDescriptor& descriptor);
    bool isReserved(SectorNumber first, std::size_t count = 1) const;
    Result makeWayForDevicePages(std::uint16_t first, std::uint16_t last);
    std::uint16_t logicalPageIn(std::uint16_t devicePage);
    Expected<bool> writeBackChanges(SectorNumber first, SectorNumber count);
    Result writeWithRetries(CKPageBuffer& buffer);

    std::uint8_t id_;
    std::uint8_t bootSlot_ = 0;
    std::uint16_t bootSequence_ = 0;
    bool bootRecordInForce_ = false;
    CKPageBufferList* pageBuffers_ = nullptr;
    CKPartitionList partitionList_;
    // The end of a table that broke off. It is stored again as it is, so that no partition is lost.
    std::vector<std::uint8_t> undecodedRecords_;
    std::vector<std::unique_ptr<CKPartition>> partitions_;
    Result lastError_ = Result::Ok;
};

// Keeps a disk from saving pages to the spare page for as long as it lives.
class RedundantWritePause {
public:
    explicit RedundantWritePause(IKDOSDisk& disk) : disk_(disk), wasOn_(disk.redundantWrite()) {
        disk_.setRedundantWrite(false);
    }
    RedundantWritePause(const RedundantWritePause&) = delete;
    RedundantWritePause& operator=(const RedundantWritePause&) = delete;
    ~RedundantWritePause() { disk_.setRedundantWrite(wasOn_); }

private:
    IKDOSDisk& disk_;
    bool wasOn_;
};

}  // namespace VTR
