#pragma once

#include "Specimen.h"
#include "support/MemoryFileSystem.h"

namespace fuzz {

// A DOS disk whose partition "AB:" holds the entries below, at rest, in the middle of transactions
// and in the middle of a refresh. Several may live side by side while at most one has power.
class DiskSpecimen final : public Specimen {
public:
    static constexpr const char* kFiles[] = {"AB:long",     "AB:short",        "AB:empty",
                                             "AB:dir/unit", "AB:dir/sub/deep", "AB:shrunk"};
    static constexpr const char* kDirectories[] = {"AB:", "AB:dir", "AB:dir/sub"};

    DiskSpecimen(std::uint16_t typeId, const VHQ::AT45Geometry& geometry, std::uint32_t unitBytes);

    support::MemoryFileSystem& fs() { return fs_; }
    support::MemoryFlash& flash() override { return fs_.flash(); }
    void powerOn() override;
    void powerOff() override { fs_.rig().powerOff(); }

    // For when no handle is open: every node but the root is gone, and no buffer is on loan.
    void expectAllReleased();

    // Has the next write start a refresh of the partition's flash sector.
    void wearOut();
    // V3 only. Frees a closed file's content in a commit.
    void freeContentOf(const char* path);

private:
    Role roleOf(std::uint16_t sector) override;
    void seal(std::uint16_t sector) override;

    bool isV3() const { return typeId_ == VTR::kFileSystemV3; }
    VTR::PageHeader headerOf(std::uint16_t sector);
    bool isNewestBootRecord(std::uint16_t slot);
    void populate(std::uint32_t unitBytes);
    void shrinkRecycling(const char* path);
    void keepInterruptions();

    static inline std::size_t buffersOfAll = 0;

    std::uint16_t typeId_;
    support::MemoryFileSystem fs_;
};

}  // namespace fuzz
