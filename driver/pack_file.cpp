// pack_file.cpp - PackFile, the per-file step.
//
// Empty for now: the step's work (output name, scramble passes, compression, trailer
// line) arrives with the compressor. It touches no file and prints nothing, so a run
// shows exactly what the driver itself did: the banner, the checks and the listing.
#include "driver/pack_file.h"

namespace driver {

// ============================================================================================
// PackFile
// ============================================================================================

void PackFile(const runtime::Text& /*sourceName*/) {}

}  // namespace driver
