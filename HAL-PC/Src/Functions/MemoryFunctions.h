#pragma once

// The C runtime's memory routines with signed lengths. A negative length is a fatal error.
// Those that write answer `destination`.

// The areas may overlap in any way.
void* memoryMove(void* destination, const void* source, int length);

// The areas may overlap only with `destination` at or below `source`.
void* memoryCopy(void* destination, const void* source, int length);

void* memoryFill(void* destination, int value, int length);

int memoryCompare(const void* a, const void* b, int length);
