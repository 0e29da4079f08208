#include "fs/v1/CKPartitionCheckerV1.h"

#include "fs/v1/V1Volume.h"

namespace VTR {

Finding CKPartitionCheckerV1::checkStructures(CKPartition& partition, PageMap& pageMap) {
    V1Pages pages(partition);
    return checkListsCoverPartition(pages, pageMap);
}

bool CKPartitionCheckerV1::verify(CKPartition& partition) {
    V1Pages pages(partition);
    return readsAndChecks(pages);
}

Result CKPartitionCheckerV1::copyPartition(CKPartition& target, CKPartition& source) {
    CKPCErrorManager::require(target.disk() == source.disk());
    V1Pages from(source);
    V1Pages to(target);
    if (to.physicalPageCount() < from.physicalPageCount()) return Result::OutOfRange;

    to.descriptor().flags = from.descriptor().flags;
    for (PageNumber number = 0; number < from.physicalPageCount(); ++number) {
        auto original = from.readPhysicalPage(number);
        if (!original) return original.error();
        const PageImage image = original->buffer().image;
        original->releasePage();

        auto copy = to.blankPage(number);
        if (!copy) return copy.error();
        copy->buffer().image = image;
        to.writePageInPlace(std::move(*copy));
    }
    return Result::Ok;
}

}  // namespace VTR
