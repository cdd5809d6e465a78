// program_image.cpp - where an address of the program's code lies in its image.
//
// The failure report names a place in the program as an offset, so that one build gives
// the same location on every run wherever the loader put it. The start of the image is a
// symbol that the ELF linker places at the first loaded byte; this is the one place that
// knows it.
#include <cstdint>

#include "platform/platform.h"

// Start of the executable's first loaded segment, placed by the linker.
extern "C" char __executable_start;

namespace platform {

uint32_t ImageOffset(const void* address) {
    const uintptr_t start = reinterpret_cast<uintptr_t>(&__executable_start);
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address) - start);
}

}  // namespace platform
