#include "CKKRV428FlatPartitionMagic.h"

#include <string_view>

#include "FlatVolume.h"

namespace KRV428 {
namespace {

struct TemplateRow {
    std::string_view name;
    std::uint8_t ring;
};

// The entries of a ring lie on the flash in this order.
constexpr TemplateRow kTemplate[] = {
    {".bagel", 6},
    {"Settings.arch", 5},
    {"DescObj/.metadata", 4},
    {"DescObj/desc.arch", 4},
    {"DescMeasPt/.metadata", 4},
    {"DescMeasPt/desc.arch", 4},
    {"Consts/consts.arch", 4},
    {"Consts/.metadata", 4},
    {"Serial/Serial.arch", 4},
    {"Calibration/Coefs.arch", 4},
};

}  // namespace

Result CKKRV428FlatPartitionMagic::buildTemplate() {
    FlatDirectoryPage directory;
    for (const TemplateRow& row : kTemplate) {
        FlatDirEntry entry;
        flatInitEntry(entry, row.name, flatRingAddress(row.ring), 0);
        flatAddEntry(directory, entry);
    }
    return flatMountDirectory(directory);
}

bool CKKRV428FlatPartitionMagic::mount(std::uint8_t /*option*/) {
    return !failed(buildTemplate());
}

Result CKKRV428FlatPartitionMagic::unmount() {
    return flatUnmount();
}

bool CKKRV428FlatPartitionMagic::isMounted() const {
    return flatIsMounted();
}

bool CKKRV428FlatPartitionMagic::remount(std::uint8_t option) {
    return !failed(unmount()) && mount(option);
}

}  // namespace KRV428
