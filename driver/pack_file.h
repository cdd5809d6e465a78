// pack_file.h - the per-file step of the driver.
//
// PackFile turns one listed source file into one packed file: a numeric output name,
// the scramble pass, the compression into the packed file, the pass again to restore the
// source, and the trailer line. The driver runs it once per listed name, in directory
// order.
#pragma once

#include "runtime/runtime.h"

namespace driver {

// ============================================================================================
// PackFile
// ============================================================================================

// Packs the source `sourceName` (the directory prefix followed by one blank-padded
// name-list entry) into a new packed file in the current directory, and restores the
// source. A failure ends the run with the failure report; the source is then restored and
// the incomplete packed file removed before the program ends.
void PackFile(const runtime::Text& sourceName);

// After the last PackFile of a run: the run's crash record, empty by then, goes.
void EndPacking();

// The packed file's name for `number`: the number and ".VRN" in a 12-character field. A
// number of more than 8 digits fits no DOS name: run-time error 67 "Too many files".
runtime::Text PackedFileName(const runtime::Text& number);

}  // namespace driver
