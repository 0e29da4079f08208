#pragma once

#include <cstdint>

#include "Result.h"

namespace VTR {

// The layout of one family's partition, and the way to mount it on the open device.
class IKPartitionMagic {
public:
    virtual ~IKPartitionMagic() = default;

    [[nodiscard]] virtual bool mount(std::uint8_t option) = 0;
    virtual Result unmount() = 0;
    virtual bool isMounted() const = 0;
    [[nodiscard]] virtual bool remount(std::uint8_t option) = 0;

    virtual bool reserved1() = 0;
    virtual bool reserved2() = 0;
    virtual bool reserved3() = 0;
    virtual void reserved4() = 0;
    virtual void reserved5() = 0;
    virtual bool reserved6() = 0;
    virtual void reserved7() = 0;
};

}  // namespace VTR
