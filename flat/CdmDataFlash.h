#pragma once

#include <array>
#include <string>

#include "Result.h"

namespace VTR {
struct CKPageBuffer;
class IKDOSDisk;
}  // namespace VTR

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

    // The way into the storage system, which also defines these two (DataManagerMount.cpp).
    //
    // mount() fills the volume manager's page cache and mounts a version-3 disk under the drive
    // letter: the raw disk when the path is one letter, else the image file. A letter that a
    // listed disk holds is refused with AlreadyExists. When it fails it leaves nothing behind.
    // unmount() first writes the changes that other disks keep in its buffers. It is false, with
    // nothing unmounted, while one of them cannot be written, and while the disk cannot leave the
    // volume manager; it may then be tried again. After either, mountStatus() tells what went
    // wrong, a loss of this disk's unwritten sectors included.
    bool mount();
    bool unmount();

    Result mountStatus() const { return mountStatus_; }
    VTR::IKDOSDisk* dosDisk() const { return dosDisk_; }

private:
    void allocateBuffers();
    Result writeBackOtherDisks();
    void freeBuffers();
    void releaseDisk();

    std::string path_;
    char driveLetter_;

    // The volume manager points to these, so only unmount() frees them, never the destructor.
    std::array<VTR::CKPageBuffer*, 128> pageBuffers_{};
    VTR::IKDOSDisk* dosDisk_ = nullptr;
    Result mountStatus_ = Result::NotSupported;
};

}  // namespace DataFlash
