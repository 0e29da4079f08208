#pragma once

#include <cstdint>

// The type id of the file system that this test program is about.
std::uint16_t versionUnderTest();
