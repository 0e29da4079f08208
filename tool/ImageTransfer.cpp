#include "ImageTransfer.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "ChdMSDDataFlash.h"
#include "DeviceReport.h"
#include "ProgressBar.h"
#include "StdioFile.h"

namespace tool {
namespace {

using VHQ::ChdMSDDataFlash;

// One pass over the memory of an open device, piece by piece: a piece is a block or a page.
class ImagePass {
public:
    ImagePass(ChdMSDDataFlash& device, bool verbose, int block, bool pageMode)
        : device_(device),
          verbose_(verbose),
          piecesPerPage_(pageMode ? 1 : unitsPerPage()),
          piece_(pageMode ? block * unitsPerPage() : block) {
        if (verbose_) printGeometry(device_);
    }

    long fileBytes() const { return device_.pageCount() * piecesPerPage_ * std::ssize(piece_); }

    // Calls movePiece(page, offset, buffer) until one fails, and ends with both sides closed.
    bool run(StdioFile& file, auto movePiece) {
        const std::time_t start = std::time(nullptr);
        if (!moveAll(movePiece) || !closeFile(file) || !device_.close()) return false;
        if (verbose_) printSpeed(static_cast<int>(std::time(nullptr) - start));
        return true;
    }

private:
    int unitsPerPage() const { return device_.pageSize() / VHQ::kUnitBytes; }
    int memoryBytes() const { return device_.pageSize() * device_.pageCount(); }

    bool moveAll(auto movePiece) {
        const int bytesPerStep = memoryBytes() / kProgressBarSteps;
        int done = 0;
        int step = 0;
        drawProgressBar(step);
        for (std::uint16_t page = 0; page < device_.pageCount(); ++page) {
            for (int piece = 0; piece < piecesPerPage_; ++piece) {
                if (!movePiece(page, piece * piece_.size(), Bytes(piece_))) return false;
                done += device_.pageSize() / piecesPerPage_;
                while (step < done / bytesPerStep) drawProgressBar(++step);
            }
        }
        return true;
    }

    void printSpeed(int seconds) const {
        std::printf("\nDone in time %d s, at %0.1f kBps\n", seconds,
                    memoryBytes() / (std::max(seconds, 1) * 1000.0));
    }

    ChdMSDDataFlash& device_;
    bool verbose_;
    int piecesPerPage_;
    std::vector<std::uint8_t> piece_;
};

// Leaves the file at its start.
bool holdsAtLeast(std::FILE* file, long bytes) {
    return std::fseek(file, 0, SEEK_END) == 0 && std::ftell(file) >= bytes &&
           std::fseek(file, 0, SEEK_SET) == 0;
}

}  // namespace

bool isBlockSize(int block) {
    return block == VHQ::kUnitBytes || block == VHQ::kDiskSectorBytes;
}

bool downloadImageFile(const char* drive, const std::string& path, bool verbose, int block,
                       bool pageMode) {
    if (!isBlockSize(block)) return false;
    if (verbose) std::printf("File %s to device %s\n", path.c_str(), drive);
    StdioFile file(std::fopen(path.c_str(), "rb"));
    if (!file) return false;
    ChdMSDDataFlash device(drive);
    if (!device.open()) return false;

    ImagePass pass(device, verbose, block, pageMode);
    if (!holdsAtLeast(file.get(), pass.fileBytes())) return false;
    return pass.run(file, [&](std::uint16_t page, std::uint16_t offset, Bytes piece) {
        return std::fread(piece.data(), 1, piece.size(), file.get()) == piece.size() &&
               device.writePage(page, offset, piece);
    });
}

bool uploadImageFile(const char* drive, const std::string& path, bool verbose, int block,
                     bool pageMode) {
    if (!isBlockSize(block)) return false;
    if (verbose) std::printf("Device %s to file %s\n", drive, path.c_str());
    ChdMSDDataFlash device(drive);
    if (!device.open()) return false;
    StdioFile file(std::fopen(path.c_str(), "wb"));
    if (!file) return false;

    ImagePass pass(device, verbose, block, pageMode);
    return pass.run(file, [&](std::uint16_t page, std::uint16_t offset, Bytes piece) {
        return device.readPage(page, offset, piece) &&
               std::fwrite(piece.data(), 1, piece.size(), file.get()) == piece.size();
    });
}

}  // namespace tool
