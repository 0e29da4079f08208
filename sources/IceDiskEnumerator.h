#pragma once

#include <vector>

#include "CceDiskPath.h"
#include "CceMeterDescription.h"

namespace VKX {

// Finds the attached meters and their drives. Every call looks afresh.
class IceDiskEnumerator {
public:
    virtual ~IceDiskEnumerator() = default;

    // In the order in which the platform lists their first drives.
    virtual std::vector<CceMeterDescription> enumerateMeters() const = 0;

    // Each drive is inserted at the place that its LUN names among those found before it. That
    // gives LUN order for the usual cases, but it is no sort: 2, 1, 0 end up as 0, 2, 1.
    virtual std::vector<CceDiskPath> drivesOf(const CceMeterDescription& meter) const = 0;
};

}  // namespace VKX
