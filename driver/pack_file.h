// pack_file.h - the per-file step of the driver.
//
// PackFile turns one listed source file into one packed file: a numeric output name,
// the scramble pass, the compression into the packed file, the pass again to restore the
// source, and the trailer line. The driver runs it once per listed name, in directory
// order. That work arrives with the compressor; until then the step does nothing, and
// nothing of a packed file is pretended: no output file, no progress line.
#pragma once

#include "runtime/runtime.h"

namespace driver {

// ============================================================================================
// PackFile
// ============================================================================================

// Packs the source `sourceName` (the directory prefix followed by one blank-padded
// name-list entry). For now: does nothing.
void PackFile(const runtime::Text& sourceName);

}  // namespace driver
