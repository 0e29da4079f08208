// Arbitrary paths and names on sound partitions, which must stay sound.

#include "DiskSpecimen.h"
#include "objects/Paths.h"
#include "volume/CKDOS.h"

namespace fuzz {
namespace {

using namespace VTR;

// The separator stands here twice to be drawn twice as often. "AC:" names a drive other than the
// specimen's, and the last word is 16 characters long.
constexpr const char* kWords[] = {"/",    "/",        "AB:", ":",   ".",
                                  "..",   "../",      "dir", "sub", "deep",
                                  "long", "dir/sub/", "x",   "AC:", "sixteen-letters!"};

std::string anyPath(Input& input) {
    // One path in four gets no drive in front and is relative unless its words happen to spell
    // one.
    const std::string drive = input.oneIn(4) ? "" : "AB:";
    return drive + input.text<std::string>(kWords);
}

void takeApart(const std::string& path, const std::string& other) {
    expect(normalise(path).size() <= path.size(), "normalising adds nothing");
    tolerate(pathBetween(path, other));
    tolerate(componentCount(path));
    tolerate(CKDOS::instance().changeDirectory(path.c_str()));
}

// The path may name nothing, a directory or the root, so every answer is accepted. Both objects
// end with this call, which lets run expect that all nodes are released afterwards.
void useObject(support::MemoryFileSystem& fs, const std::string& path, const std::string& other) {
    CKDiskFile file;
    tolerate(file.setPath(path.c_str()));
    tolerate(file.relativePath());
    tolerate(file.isFile());
    tolerate(file.remove());
    tolerate(file.setAccess(file.getAccess()));
    tolerate(file.open(OpenMode::Write));
    // A new name is a bare one, so only what follows the last separator is passed, or all of it if
    // there is none.
    tolerate(file.rename(other.substr(lastSeparatorEnd(other).value_or(0)).c_str()));
    CKDiskObject partner;
    tolerate(partner.setPath(other.c_str()));
    tolerate(fs.driver().exchangeNames(fs.partition(), file, partner));
}

// A driver also takes paths that no object has normalised.
void useDriver(support::MemoryFileSystem& fs, const std::string& path, EntryKind kind) {
    // Asked before the creation, since afterwards the answer would be yes in either case.
    const bool existed = fs.driver().exists(fs.partition(), path);
    if (failed(fs.create(path, kind))) return;
    expect(!existed, "nothing is created twice");
    expect(fs.driver().exists(fs.partition(), path), "what was created is found");
}

void run(DiskSpecimen& specimen, Input& input) {
    // Undoes the changes of earlier runs, and has to come before the power, as it rewrites the
    // flash beneath the driver.
    specimen.goToRest();
    specimen.powerOn();
    while (input.hasMore()) {
        const std::string path = anyPath(input);
        const std::string other = anyPath(input);
        takeApart(path, other);
        useDriver(specimen.fs(), path, input.oneIn(2) ? EntryKind::Directory : EntryKind::File);
        useObject(specimen.fs(), path, other);
        specimen.expectAllReleased();
    }
    // Checked while still mounted, once after all steps, because a check each time round would
    // slow the run.
    expect(specimen.fs().check() == Finding::Consistent, "the partition stays consistent");
    specimen.powerOff();
}

}  // namespace
}  // namespace fuzz

// Both specimens are built on the first call and kept. A run powers its own off again, so at most
// one has power.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // V2 takes its paths like V1.
    static fuzz::DiskSpecimen specimens[] = {{VTR::kFileSystemV1, VHQ::kAT45DB041, 32},
                                             {VTR::kFileSystemV3, VHQ::kAT45DB041, 32}};
    fuzz::Input input(data, size);
    fuzz::run(input.pick(specimens), input);
    return 0;
}
