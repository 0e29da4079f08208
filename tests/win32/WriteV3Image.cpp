// Takes a V3 partition through a short life and writes the flash to a file: write-v3-image FILE
// Every platform has to arrive at the same bytes.

#include <fstream>
#include <iostream>

#include "support/MemoryFileSystem.h"

namespace {

using namespace VTR;
using support::MemoryFileSystem;
using support::randomBytes;

Result renameAndProtect(const std::string& path, const char* newName) {
    CKDiskObject object;
    RETURN_IF_FAILED(object.setPath(path.c_str()));
    RETURN_IF_FAILED(object.rename(newName));
    return object.setAccess(CKAccess::fromFlags(CKAccess::kRead));
}

Result live(MemoryFileSystem& fs) {
    RETURN_IF_FAILED(fs.formatAndMount());
    RETURN_IF_FAILED(fs.create("AB:logs", EntryKind::Directory));
    RETURN_IF_FAILED(fs.create("AB:logs/today"));
    RETURN_IF_FAILED(fs.create("AB:settings"));
    RETURN_IF_FAILED(fs.write("AB:logs/today", 0, randomBytes(40000, 1)));
    RETURN_IF_FAILED(fs.rig().wearOutAfter(1, 5));
    RETURN_IF_FAILED(fs.write("AB:settings", 0, randomBytes(700, 2)));
    RETURN_IF_FAILED(fs.truncate("AB:logs/today", 9001));

    fs.flash().cutPowerAfter(9, support::MemoryFlash::Cut::Torn);
    if (!failed(fs.write("AB:settings", 300, randomBytes(3000, 3)))) return Result::CheckFailed;
    RETURN_IF_FAILED(fs.reboot());

    RETURN_IF_FAILED(fs.write("AB:logs/today", 8000, randomBytes(2000, 4)));
    RETURN_IF_FAILED(renameAndProtect("AB:logs/today", "yesterday"));
    RETURN_IF_FAILED(fs.remount());
    return fs.check() == Finding::Consistent ? Result::Ok : Result::Damaged;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    MemoryFileSystem fs({kFileSystemV3, VHQ::kAT45DB161, 240, 64});
    if (const Result lived = live(fs); failed(lived)) {
        std::cerr << "failed with " << lived << '\n';
        return 1;
    }
    const support::ByteVector& memory = fs.flash().memory();
    std::ofstream image(argv[1], std::ios::binary);
    image.write(reinterpret_cast<const char*>(memory.data()), std::ssize(memory));
    return image.flush().good() ? 0 : 1;
}
