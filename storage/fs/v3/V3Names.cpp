// CKFileSystemDataFlashV3: renaming.

#include <string>

#include "fs/v3/CKFileSystemDataFlashV3.h"
#include "objects/CKPathBuilder.h"

namespace VTR {
namespace {

// Holds references, so the object and the node must outlive the call, but owns its name.
struct Renaming {
    CKDiskObject& object;
    CKDirectoryNode& node;
    std::string name;
};

std::string pathBeside(CKDiskObject& object, const char* name) {
    CKPathBuilder path(object.directory());
    path.add(name);
    return path.text();
}

// Stores all the names and touches all the entries in one transaction, so that an exchange cannot
// commit one name without the other. The nodes in memory and the objects' paths follow only after
// the transaction.
Result storeNames(FlashVolume& volume, std::initializer_list<Renaming> renamings) {
    DirectoryTree tree(volume);
    const Result stored = volume.transact([&] {
        for (const Renaming& one : renamings) {
            RETURN_IF_FAILED(tree.storeEntryName(one.node.entryRef(), one.name));
        }
        for (const Renaming& one : renamings) {
            RETURN_IF_FAILED(asMediumError(tree.touchEntry(one.node.entryRef())));
        }
        return Result::Ok;
    });

    for (const Renaming& one : renamings) {
        // After a failure the node is not renamed here, and the check below asks it which name it
        // really has before the object's path is changed.
        if (!failed(stored)) one.node.info().setEntryName(one.name);
        // A failed commit that the recovery has completed has renamed the node as well.
        if (!one.node.info().isNamed(one.name)) continue;
        RETURN_IF_FAILED(one.object.setPath(pathBeside(one.object, one.name.c_str()).c_str()));
    }
    return stored;
}

}  // namespace

Result CKFileSystemDataFlashV3::rename(CKPartition& partition, CKDiskObject& object,
                                       const char* newName) {
    // The work is in giveName(), so each of its early returns passes through record().
    return record(giveName(partition, object, newName));
}

Result CKFileSystemDataFlashV3::giveName(CKPartition& partition, CKDiskObject& object,
                                         const char* newName) {
    if (newName == nullptr || !isValidName(newName) || object.directory() == nullptr) {
        return Result::InvalidArgument;
    }
    const auto entered = enter(partition, OpenMode::Write);
    if (!entered) return entered.error();
    FlashVolume& volume = **entered;
    // Only a successful probe means that the name is taken. Any error lets the renaming go on to
    // the stricter check of the parent directory below.
    if (openPath(volume, pathBeside(object, newName), OpenMode::Probe)) {
        return Result::AlreadyExists;
    }

    const auto target = nodeOf(volume, object, ReadRight::OnEveryComponent);
    if (!target) return target.error();
    const CKDirectoryNode* parent = target->node().parent();
    // Without a parent there is no directory in which the new name could be checked.
    if (parent == nullptr) return Result::InvalidArgument;
    // The probe above does not see an entry that may not be read.
    RETURN_IF_FAILED(DirectoryTree(volume).checkNameFree(newName, parent->entryRef()).error());
    return storeNames(volume, {{object, target->node(), newName}});
}

Result CKFileSystemDataFlashV3::exchangeNames(CKPartition& partition, CKDiskObject& a,
                                              CKDiskObject& b) {
    return record(swapNames(partition, a, b));
}

// Exchanges the names of two different entries of one directory. The paths are compared first,
// which needs no access to the volume, and the nodes again once they are found.
Result CKFileSystemDataFlashV3::swapNames(CKPartition& partition, CKDiskObject& a,
                                          CKDiskObject& b) {
    if (a.directory() == nullptr || b.directory() == nullptr) return Result::InvalidArgument;
    // The directories are compared as text, so both objects must spell theirs alike. Equal names
    // are refused too, as they would mean the same path.
    if (std::string_view(a.directory()) != b.directory() ||
        std::string_view(a.name()) == b.name()) {
        return Result::AccessDenied;
    }
    const auto volume = enter(partition, OpenMode::Write);
    if (!volume) return volume.error();
    const auto first = nodeOf(**volume, a, ReadRight::OnEveryComponent);
    if (!first) return first.error();
    const auto second = nodeOf(**volume, b, ReadRight::OnEveryComponent);
    if (!second) return second.error();

    // An open handle's path may be out of date, and the root's directory is its children's too.
    CKDirectoryNode& nodeA = first->node();
    CKDirectoryNode& nodeB = second->node();
    // Compares the nodes themselves, as the paths alone do not prove that these are two entries
    // with the same parent.
    if (&nodeA == &nodeB || nodeA.parent() != nodeB.parent()) return Result::AccessDenied;
    // A name that no entry may have, such as a stored "..", is not passed on to another entry.
    if (!isValidName(nodeA.info().name()) || !isValidName(nodeB.info().name())) {
        return Result::InvalidArgument;
    }
    // Both names are copied before anything is stored. storeNames() renames the first node before
    // it comes to the second, so a name read from the node by then would already be the new one:
    // with "a" and "b", both would end up as "b".
    return storeNames(**volume, {{a, nodeA, std::string(nodeB.info().name())},
                                 {b, nodeB, std::string(nodeA.info().name())}});
}

}  // namespace VTR
