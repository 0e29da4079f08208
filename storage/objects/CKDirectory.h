#pragma once

#include "Result.h"

namespace VTR {

class CKDirectoryNode;

// The place of a current directory. It keeps nothing and is never valid, so the system has no
// current directory and every path must be a full one.
class CKDirectory {
public:
    CKDirectory() = default;
    explicit CKDirectory(const char* /*path*/) {}
    virtual ~CKDirectory() = default;

    virtual void reserved1() {}
    virtual bool isValid() const { return false; }
    virtual int reserved2() { return 0; }
    virtual void reserved3() {}
    virtual const char* path() const { return ""; }

    void attach(CKDirectoryNode& /*node*/) {}
    Result close() { return Result::Ok; }
};

}  // namespace VTR
