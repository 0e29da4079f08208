#include "MemoryFunctions.h"

#include <cstring>

#include "CKPCErrorManager.h"

namespace {

std::size_t byteCount(int length) {
    CKPCErrorManager::require(length >= 0);
    return length;
}

}  // namespace

void* memoryMove(void* destination, const void* source, int length) {
    return std::memmove(destination, source, byteCount(length));
}

void* memoryCopy(void* destination, const void* source, int length) {
    // memcpy would allow no overlap at all.
    return memoryMove(destination, source, length);
}

void* memoryFill(void* destination, int value, int length) {
    return std::memset(destination, value, byteCount(length));
}

int memoryCompare(const void* a, const void* b, int length) {
    return std::memcmp(a, b, byteCount(length));
}
