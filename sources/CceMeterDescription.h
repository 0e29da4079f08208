#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace VKX {

// The platform's handle of a device in its device tree.
using DeviceInstance = std::uint32_t;
inline constexpr DeviceInstance kNoDevice = 0;

// One meter, however many drives it has.
class CceMeterDescription {
public:
    CceMeterDescription() = default;
    CceMeterDescription(std::wstring vendor, std::wstring product, std::wstring revision,
                        std::wstring serial, std::wstring extra)
        : vendor(std::move(vendor)),
          product(std::move(product)),
          revision(std::move(revision)),
          serial(std::move(serial)),
          extra_(std::move(extra)) {}
    virtual ~CceMeterDescription() = default;

    const std::wstring& extra() const { return extra_; }
    void setExtra(std::wstring extra) { extra_ = std::move(extra); }

    // From the id of the meter's first disk.
    std::wstring vendor;
    std::wstring product;
    std::wstring revision;
    std::wstring serial;
    DeviceInstance diskInstance = kNoDevice;

    // The USB device, which all the meter's disks have as their parent.
    DeviceInstance parentInstance = kNoDevice;
    std::uint16_t vid = 0;
    std::uint16_t pid = 0;

private:
    std::wstring extra_;
};

}  // namespace VKX
