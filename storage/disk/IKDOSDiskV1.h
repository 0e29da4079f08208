#pragma once

#include "disk/BootRecord.h"
#include "disk/IKDOSDisk.h"

namespace VTR {

// A disk whose partition records also carry the headers of file systems V1 and V2.
class IKDOSDiskV1 : public IKDOSDisk {
public:
    using IKDOSDisk::IKDOSDisk;

    Result encodePartitionTable(const CKPartitionList& list, CKPageBuffer& buffer) override {
        return encodeTable(kPartitionTableV1, list, buffer);
    }
    Result decodePartitionTable(CKPartitionList& list, CKPageBuffer& buffer) override {
        return decodeTable(kPartitionTableV1, list, buffer);
    }
};

}  // namespace VTR
