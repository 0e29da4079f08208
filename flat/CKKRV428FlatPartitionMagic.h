#pragma once

#include "IKPartitionMagic.h"

namespace KRV428 {

// The meter's layout: a FLAT volume with a fixed directory of ten names. Mounting has no options.
class CKKRV428FlatPartitionMagic : public VTR::IKPartitionMagic {
public:
    // Mounts the volume, giving it the meter's directory when it has none.
    static Result buildTemplate();

    bool mount(std::uint8_t option) override;
    Result unmount() override;
    bool isMounted() const override;
    bool remount(std::uint8_t option) override;

    bool reserved1() override { return true; }
    bool reserved2() override { return true; }
    bool reserved3() override { return true; }
    void reserved4() override { CKPCErrorManager::fatal(); }
    void reserved5() override { CKPCErrorManager::fatal(); }
    bool reserved6() override { return true; }
    void reserved7() override { CKPCErrorManager::fatal(); }
};

}  // namespace KRV428
