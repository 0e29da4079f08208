/*
 * Puts a driver's node behind the handle: open finds the drive by path and rewinds, while seek and
 * close take the drive from the held node.
 */
#include "objects/CKDiskFile.h"

namespace VTR {

CKDiskFile::~CKDiskFile() {
    static_cast<void>(close());
}

Result CKDiskFile::open(OpenMode mode) {
    if (node() != nullptr) return record(Result::Busy);
    const auto drive = resolveDriveRecorded();
    if (!drive) return drive.error();
    const auto opened = drive->driver.open(drive->partition, fullPath(), mode);
    if (!opened) return record(opened.error());

    hold(drive->partition, **opened);
    const Result rewound = drive->driver.rewind(drive->partition, *this);
    // close records its own code, so the rewind's failure has to be recorded after it.
    if (failed(rewound)) static_cast<void>(close());
    return record(rewound);
}

Result CKDiskFile::seek(std::int32_t offset, SeekOrigin origin) {
    if (node() == nullptr) return record(Result::NotOpen);
    const auto target = seekTarget(offset, origin, size());
    if (!target) return record(Result::InvalidArgument);
    const auto drive = resolveDriveRecorded();
    return record(drive->driver.seek(drive->partition, *this, *target));
}

Result CKDiskFile::close() {
    CKDirectoryNode* held = node();
    if (held == nullptr) return record(Result::NotOpen);
    // This must precede letGo: afterwards node() is null and the path would decide the drive.
    const auto drive = resolveDriveRecorded();
    letGo();
    return record(drive->driver.close(drive->partition, held));
}

}  // namespace VTR
