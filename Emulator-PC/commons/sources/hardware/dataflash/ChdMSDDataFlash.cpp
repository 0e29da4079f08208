#include "ChdMSDDataFlash.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "CegSleeper.h"
#include "CweOSVersion.h"
#include "TraceLine.h"
#include "WindowsServices.h"

namespace VHQ {
namespace {

constexpr const char* kSourcePath =
    "../../../Emulator-PC/commons/sources/hardware/dataflash/ChdMSDDataFlash";
constexpr int kSystemLine = 73;
constexpr int kAlreadyOpenLine = 138;
constexpr int kOpenFailedLine = 164;
constexpr int kQueryFailedLine = 257;

constexpr int kOpenAttempts = 16;
constexpr int kMillisecondsBetweenAttempts = 500;

constexpr std::uint32_t kUnreachable = 0xFFFFFFFF;

// The largest memory also comes on a disk with these sectors ahead of it.
constexpr std::uint32_t kReservedSectors = 8;

// The data of a FLAT quarter and its CRC.
constexpr std::size_t kQuarterBytes = 258;

constexpr std::uint8_t kSectorFiller = 0xCD;

// The sectors of the largest page. An unbuffered volume accepts only memory aligned to a sector.
struct alignas(kDiskSectorBytes) SectorBuffer {
    std::array<std::uint8_t, kLargestPageBytes / kUnitBytes * kDiskSectorBytes> bytes;

    void pack(ConstBytes data, std::size_t unit) {
        for (std::size_t index = 0; index * unit < data.size(); ++index) {
            std::ranges::copy(data.subspan(index * unit, unit), sector(index).begin());
            std::ranges::fill(sector(index).subspan(unit), kSectorFiller);
        }
    }

    void unpack(Bytes data, std::size_t unit) {
        for (std::size_t index = 0; index * unit < data.size(); ++index) {
            const Bytes rest = data.subspan(index * unit);
            std::ranges::copy(sector(index).first(std::min(unit, rest.size())), rest.begin());
        }
    }

    Bytes sector(std::size_t index) {
        return Bytes(bytes).subspan(index * kDiskSectorBytes, kDiskSectorBytes);
    }
};

int lastError() {
    return static_cast<int>(GetLastError());
}

}  // namespace

ChdMSDDataFlash::ChdMSDDataFlash(const char* drive) : volume_(INVALID_HANDLE_VALUE) {
    CKPCErrorManager::require(drive != nullptr);
    const bool isVista = CweOSVersion::isVista();
    wsprintfW(volumePath_.data(), LR"(\\.\%c:)", std::toupper(static_cast<unsigned char>(*drive)));
    TraceLine(kSourcePath, kSystemLine) << "OS" << (isVista ? "MS Vista" : "MS Windows");
    ChdMSDDataFlash::detectGeometry();
    ChdMSDDataFlash::open();
}

ChdMSDDataFlash::~ChdMSDDataFlash() {
    ChdMSDDataFlash::close();
}

bool ChdMSDDataFlash::isOpen() const {
    return volume_ != INVALID_HANDLE_VALUE;
}

bool ChdMSDDataFlash::open() {
    if (!hasGeometry()) return false;
    if (!close()) {
        TraceLine(kSourcePath, kAlreadyOpenLine) << "Already opened";
        std::puts("Already opened");
        return false;
    }
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        if (openVolume()) return true;
        const int reason = lastError();
        TraceLine(kSourcePath, kOpenFailedLine) << "INVALID_HANDLE_VALUE" << reason;
        std::printf("INVALID_HANDLE_VALUE %d\n", reason);
        if (reason != ERROR_SHARING_VIOLATION) break;
        CegSleeper::sleep(kMillisecondsBetweenAttempts);
    }
    return false;
}

bool ChdMSDDataFlash::openVolume() {
    volume_ = CreateFileW(
        volumePath_.data(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
        nullptr, OPEN_EXISTING,
        FILE_FLAG_WRITE_THROUGH | FILE_FLAG_NO_BUFFERING | FILE_FLAG_RANDOM_ACCESS, nullptr);
    if (!isOpen()) return false;
    cachedPosition_ = 0;
    controlDevice(volume_, FSCTL_LOCK_VOLUME);
    return true;
}

bool ChdMSDDataFlash::close() {
    if (!isOpen()) return true;
    controlDevice(volume_, FSCTL_UNLOCK_VOLUME);
    if (CloseHandle(volume_) == FALSE) return false;
    volume_ = INVALID_HANDLE_VALUE;
    return true;
}

bool ChdMSDDataFlash::isMediaPresent() {
    if (isOpen() && controlDevice(volume_, IOCTL_STORAGE_CHECK_VERIFY)) return true;
    close();
    // Even a handle that does not close is given up: the next medium may be another one.
    volume_ = INVALID_HANDLE_VALUE;
    setStatus(Result::MediumError);
    return false;
}

bool ChdMSDDataFlash::detectGeometry() {
    const bool hasReserved =
        deviceSize() == kAT45DB642.memoryBytes() + kReservedSectors * kUnitBytes;
    reservedSectorCount_ = hasReserved ? kReservedSectors : 0;
    if (!hasReserved) return ChdDataFlash::detectGeometry();
    setGeometry(kAT45DB642);
    return true;
}

std::uint32_t ChdMSDDataFlash::deviceSize() {
    if (isOpen()) return querySize(volume_);
    const QueryHandle volume(volumePath_.data(), QueryHandle::kShareAll);
    if (volume.isOpen()) return querySize(volume.get());
    const int reason = lastError();
    TraceLine(kSourcePath, kQueryFailedLine) << "INVALID_HANDLE_VALUE" << reason;
    std::printf("CreateFile INVALID_HANDLE_VALUE %d\n", reason);
    return kUnreachable;
}

std::uint32_t ChdMSDDataFlash::querySize(Handle volume) {
    constexpr std::size_t kAnswerBytes = 40;
    constexpr std::size_t kDiskBytesLow = 24;
    constexpr std::size_t kDiskBytesHigh = 28;

    alignas(std::uint64_t) std::array<std::uint8_t, kAnswerBytes> answer{};
    if (!controlDevice(volume, IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, answer.data(), answer.size())) {
        std::printf("IOCTL_DISK_GET_DRIVE_GEOMETRY_EX GetLastError %d\n", lastError());
        return 0;
    }
    // By its low half alone, an ordinary disk could pass for a meter and be overwritten.
    if (loadLittle32(answer, kDiskBytesHigh) != 0) return 0;
    const std::uint32_t diskBytes = loadLittle32(answer, kDiskBytesLow);
    return diskBytes % kDiskSectorBytes == 0 ? diskBytes / kDiskSectorBytes * kUnitBytes : 0;
}

bool ChdMSDDataFlash::readPage(std::uint16_t page, std::uint16_t offset, Bytes buffer) {
    CKPCErrorManager::require(buffer.data() != nullptr);
    const std::size_t length = buffer.size() == kQuarterBytes ? kUnitBytes : buffer.size();
    const std::optional<Placement> placement = seekSector(page, offset, length);
    if (!placement) return false;

    SectorBuffer sectors;
    DWORD moved = 0;
    const BOOL read =
        ReadFile(volume_, sectors.bytes.data(), placement->diskBytes, &moved, nullptr);
    if (!finishTransfer(read != FALSE, moved, placement->diskBytes)) return false;
    sectors.unpack(buffer, placement->unit);
    return true;
}

bool ChdMSDDataFlash::writePage(std::uint16_t page, std::uint16_t offset, ConstBytes data) {
    CKPCErrorManager::require(data.data() != nullptr);
    const std::optional<Placement> placement = seekSector(page, offset, data.size());
    if (!placement) return false;

    SectorBuffer sectors;
    sectors.pack(data, placement->unit);
    DWORD moved = 0;
    const BOOL written =
        WriteFile(volume_, sectors.bytes.data(), placement->diskBytes, &moved, nullptr);
    if (!finishTransfer(written != FALSE, moved, placement->diskBytes)) return false;
    FlushFileBuffers(volume_);
    onTransfer(&transfer());
    return true;
}

bool ChdMSDDataFlash::fetchPage(std::uint16_t page, Bytes content) {
    return readPage(page, 0, content);
}

bool ChdMSDDataFlash::programPage(std::uint16_t page, ConstBytes content) {
    return writePage(page, 0, content);
}

// 0 for a length that is made of neither units nor sectors.
std::uint16_t ChdMSDDataFlash::unitSize(std::size_t length) {
    if (length % kUnitBytes == 0) return kUnitBytes;
    return length % kDiskSectorBytes == 0 ? kDiskSectorBytes : 0;
}

std::optional<ChdMSDDataFlash::Placement> ChdMSDDataFlash::seekSector(std::uint16_t page,
                                                                      std::uint16_t offset,
                                                                      std::size_t length) {
    if (!isMediaPresent()) return std::nullopt;
    const std::uint16_t unit = unitSize(length);
    const bool liesInOnePage =
        page < pageCount() && unit != 0 && offset / unit + length / unit <= sectorsPerPage();
    if (!liesInOnePage ||
        !seekTo((reservedSectors() + page * sectorsPerPage() + offset / unit) * kDiskSectorBytes)) {
        setStatus(Result::OutOfRange);
        return std::nullopt;
    }
    if (length == 0) return std::nullopt;
    return Placement{unit, static_cast<std::uint32_t>(length / unit * kDiskSectorBytes)};
}

bool ChdMSDDataFlash::seekTo(std::uint32_t position) {
    if (cachedPosition_ == position) return true;
    const bool reached = SetFilePointer(volume_, static_cast<LONG>(position), nullptr,
                                        FILE_BEGIN) != INVALID_SET_FILE_POINTER;
    cachedPosition_ = reached ? std::optional(position) : std::nullopt;
    return reached;
}

bool ChdMSDDataFlash::finishTransfer(bool succeeded, std::uint32_t moved, std::uint32_t wanted) {
    if (!succeeded || moved != wanted) {
        cachedPosition_.reset();
        setStatus(Result::Busy);
        return false;
    }
    *cachedPosition_ += moved;
    setStatus(Result::Ok);
    return true;
}

}  // namespace VHQ
