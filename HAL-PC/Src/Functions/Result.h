#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "CKPCErrorManager.h"

// The outcome of an operation. Hosts receive these numbers, so they never change.
// clang-format off
enum class [[nodiscard]] Result : std::int32_t {
    Ok = 0,
    Busy = 1,
    InvalidArgument = 2,
    NotFound = 3,
    AlreadyExists = 4,
    NotWritable = 5,
    OutOfRange = 6,
    WrongKind = 7,
    NotADirectory = 8,
    CheckFailed = 9,
    Damaged = 10,
    OutOfMemory = 11,
    NotSupported = 12,
    MediumError = 14,
    NoSpace = 15,
    NotOpen = 16,
    BeyondEnd = 17,
    AccessDenied = 19,
    TransactionOpen = 20,
    CommitPending = 21,
};
// clang-format on

[[nodiscard]] constexpr bool failed(Result result) {
    return result != Result::Ok;
}

// Leaves the enclosing function with the code of a step that failed.
#define RETURN_IF_FAILED(step)                                                       \
    do {                                                                             \
        if (const Result stepResult = (step); failed(stepResult)) return stepResult; \
    } while (false)

// A value, or the code that tells why there is none.
template <typename T>
class [[nodiscard]] Expected {
public:
    Expected(T value) : value_(std::move(value)) {}
    Expected(Result error) : error_(error) { CKPCErrorManager::require(failed(error)); }

    explicit operator bool() const { return value_.has_value(); }

    // Ok when there is a value.
    Result error() const { return error_; }

    T& operator*() {
        CKPCErrorManager::require(value_.has_value());
        return *value_;
    }
    const T& operator*() const {
        CKPCErrorManager::require(value_.has_value());
        return *value_;
    }
    T* operator->() { return &**this; }
    const T* operator->() const { return &**this; }

    T valueOr(T fallback) const { return value_.value_or(std::move(fallback)); }

private:
    std::optional<T> value_;
    Result error_ = Result::Ok;
};
