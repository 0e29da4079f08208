// A damaged FLAT image under the entry calls.

#include "ExportState.h"
#include "Exports.h"
#include "FlatVolume.h"
#include "Specimen.h"
#include "support/FlatImage.h"

namespace fuzz {
namespace {

using support::ByteVector;
using support::MemoryFlash;
namespace image = support::flat;

const std::wstring kPrefix = L"A:0/";
// The last is listed on page 1.
const std::string kNames[] = {".bagel",
                              "Settings.arch",
                              "DescObj/.metadata",
                              "DescObj/desc.arch",
                              "Consts/consts.arch",
                              "Calibration/Coefs.arch",
                              "Fixed"};
constexpr std::uint16_t kFixedDirectoryPage = 1;
constexpr std::uint16_t kFixedEntryPage = 3;
// Pages count from 0, so this is one past the last page of the ring that starts at directory 0.
constexpr std::uint16_t kPagesInUse = flatDirectoryAddress(0).stored() + kFlatRingPages;
constexpr std::uint32_t kRingBytes = kFlatRingPages * FlatDataPage::kPayloadBytes;

std::wstring hostName(const std::string& name) {
    // Widens character by character, which is right for plain ASCII names like those above.
    return kPrefix + std::wstring(name.begin(), name.end());
}

bool writeEntry(const std::string& name, const ByteVector& data) {
    return pellwickWriteEntry(hostName(name).c_str(), data.data(), data.size()) == 0;
}

// The library owns its device and destroys it on closing, while the flash has to stay.
class BorrowedFlash : public VHQ::ChdDataFlash {
public:
    // The geometry has to match the flash behind it, which FlatSpecimen builds from the same
    // constant.
    explicit BorrowedFlash(MemoryFlash& flash) : flash_(flash) { setGeometry(VHQ::kAT45DB642); }

    bool open() override { return true; }
    bool close() override { return true; }
    bool isAvailable() const override { return true; }
    std::uint32_t deviceSize() override { return flash_.deviceSize(); }
    bool readPage(std::uint16_t page, std::uint16_t offset, Bytes buffer) override {
        return flash_.readPage(page, offset, buffer);
    }
    bool writePage(std::uint16_t page, std::uint16_t offset, ConstBytes data) override {
        return flash_.writePage(page, offset, data);
    }

private:
    // Reads and writes go straight to the borrowed flash above, so these two have nothing to do
    // and answer false.
    bool fetchPage(std::uint16_t /*page*/, Bytes /*content*/) override { return false; }
    bool programPage(std::uint16_t /*page*/, ConstBytes /*content*/) override { return false; }

    MemoryFlash& flash_;
};

class FlatSpecimen final : public Specimen {
public:
    // Specimen's helpers call flash(), powerOn() and roleOf(), which reach this class only once
    // the base is built. That is why the states are kept here and not by the base constructor.
    FlatSpecimen() : Specimen(kFlatPageBytes, kPagesInUse) {
        expect(flash_.open(), "the flash opens");
        populate();
        keepRestingState();
        // The entry already holds 3000 bytes, so each cut falls while an older copy is being
        // replaced.
        keepInterruptionsOf([] { writeEntry("DescObj/desc.arch", support::randomBytes(2500, 1)); });
    }

    bool open() { return VKX::installDevice(std::make_unique<BorrowedFlash>(flash_), true); }

    void powerOff() override {
        // Closing comes before the power returns, so nothing written while closing can reach the
        // flash after a cut.
        pellwickClose();
        flash_.restorePower();
    }

private:
    MemoryFlash& flash() override { return flash_; }
    void powerOn() override { expect(open(), "an undamaged image opens"); }

    void populate() {
        image::format(flash_.memory());
        // Page 1 and the entry it lists are laid down by hand, since the entry calls do not write
        // there. This has to happen before the image is opened.
        image::putPage(flash_.memory(), kFixedDirectoryPage,
                       image::directoryPage({{"Fixed", kFixedEntryPage, true, 900}}, 1));
        image::putPage(flash_.memory(), kFixedEntryPage,
                       image::dataPage(support::randomBytes(900, 2), 1));
        powerOn();
        const auto store = [](const std::string& name, std::size_t bytes) {
            expect(writeEntry(name, support::randomBytes(bytes, 3)), "an entry is stored");
        };
        store("DescObj/.metadata", 100);
        store("DescObj/desc.arch", 3000);
        store("Calibration/Coefs.arch", 1024);
        // The last copy wraps around the end of its ring.
        for (int copy = 0; copy < 26; ++copy) store("Settings.arch", 10000);
    }

    FlatPageBytes page(std::uint16_t number) { return block(number).first<kFlatPageBytes>(); }

    // A page's type, with the directories that are in force set apart.
    Role roleOf(std::uint16_t number) override {
        enum : Role { kFixedDirectory, kCurrentDirectory };
        const FlatPageType type = FlatPageTrailer::type(page(number));
        if (number == kFixedDirectoryPage) return kFixedDirectory;
        // Directories are written one page after another, so one whose next page is of another
        // type is the last of its run and taken to be in force. For the last block this looks one
        // page past the blocks in use.
        if (type == FlatPageType::Directory && FlatPageTrailer::type(page(number + 1)) != type) {
            return kCurrentDirectory;
        }
        return static_cast<Role>(type);
    }

    void seal(std::uint16_t number) override {
        const Bytes bytes = blockToChange(number);
        // A stored data page has a seal for each quarter and one for the whole. The whole comes
        // last, as the quarter seals change bytes within it.
        if (FlatPageTrailer::type(page(number)) == FlatPageType::DataStored) {
            for (std::uint32_t quarter = 0; quarter < FlatDataPage::kQuarters; ++quarter) {
                flatSeal(bytes.subspan(FlatDataPage::quarterOffset(quarter),
                                       FlatDataPage::kCheckedQuarterBytes));
            }
        }
        flatSeal(bytes);
        // A header counts only when its copy is equal.
        if (number == 0) std::ranges::copy(bytes, blockToChange(image::kHeaderCopyPage).begin());
    }

    MemoryFlash flash_{VHQ::kAT45DB642};
};

std::uint32_t anyLength(Input& input) {
    // Usually at most four pages of payload. One draw in 32 may go up to a whole ring, so that
    // long entries occur without slowing every step.
    return input.upTo(input.oneIn(32) ? kRingBytes : 4 * FlatDataPage::kPayloadBytes);
}

// Reads look on page 1 first, while writes never do.
bool isListedOnPageOne(const std::string& name) {
    FlatDirectoryPage fixed;
    // If page 1 cannot be loaded, nobody can tell what a read would find there, so the name counts
    // as listed and the comparison is skipped.
    return failed(flatLoadFixedDirectory(fixed)) || flatFindEntry(fixed, name) != nullptr;
}

void writeAndReadBack(const std::string& name, Input& input) {
    const std::uint32_t length = anyLength(input);
    // One byte value repeated, so a long entry costs the input no more than a short one.
    const ByteVector data(length, input.upTo(UINT8_MAX));
    // A refused write promises nothing, and a name listed on page 1, as "Fixed" is, would be read
    // from there instead of from the new copy.
    if (!writeEntry(name, data) || isListedOnPageOne(name)) return;
    ByteVector found(length);
    const bool wasRead = pellwickReadEntry(hostName(name).c_str(), found.data(), 0, length) == 0;
    expect(wasRead && found == data, "what was written reads back");
}

void read(const std::wstring& name, Input& input) {
    const std::uint32_t size = pellwickGetSize(name.c_str());
    ByteVector buffer(std::min(size, anyLength(input)));
    // Half the reads end exactly at the entry's end: with a size of 1000 and a buffer of 300 the
    // offset is 700. The buffer is never larger than the size, so this cannot drop below zero. The
    // other reads may start past the end.
    const std::uint32_t offset = input.oneIn(2) ? size - buffer.size() : anyLength(input);
    pellwickReadEntry(name.c_str(), buffer.data(), offset, buffer.size());
}

void takeStep(FlatSpecimen& specimen, Input& input) {
    constexpr const wchar_t* kWords[] = {L"A:0/", L"/", L":", L".bagel", L"Calibration/Coefs.arch"};
    const std::string& listed = input.pick(kNames);
    // One name in 16 is put together from words and stray characters; the others are names the
    // image was filled with.
    const std::wstring name = input.oneIn(16) ? input.text<std::wstring>(kWords) : hostName(listed);
    std::uint32_t firstRawPage = 0;
    switch (input.upTo(9)) {
        case 0: return tolerate(pellwickCreateEntry(name.c_str()));
        case 1: return tolerate(pellwickRemoveEntry(name.c_str()));
        case 2: return tolerate(pellwickIsExist(name.c_str()));
        case 3: return tolerate(pellwickFirstRawPageNumber(0, &firstRawPage));
        // Three times in four the image is damaged under the open library, and otherwise it is
        // opened again as it stands.
        case 4: return input.oneIn(4) ? tolerate(specimen.open()) : specimen.damage(input);
        case 5:
        case 6: return read(name, input);
        // Values 7 to 9 end here, so three steps in ten write.
        default: return writeAndReadBack(listed, input);
    }
}

}  // namespace
}  // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Built once, because replaying the interruptions takes long. Each run begins by returning the
    // flash to a kept moment, which undoes what the run before it left.
    static fuzz::FlatSpecimen specimen;
    fuzz::Input input(data, size);
    specimen.goToDamagedMoment(input);
    fuzz::tolerate(specimen.open());
    while (input.hasMore()) fuzz::takeStep(specimen, input);
    // The library has to let go of the flash before the next run rewrites it.
    specimen.powerOff();
    return 0;
}
