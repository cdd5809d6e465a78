// restore_pass.h - the pass that gives a source back its bytes, piece by piece, against
// its crash record (private to driver/).
#pragma once

#include <cstdint>

#include "driver/scramble.h"
#include "driver/source_record.h"
#include "runtime/runtime.h"

namespace driver {

// How a restoring pass went.
struct RestoreResult {
    ScrambleStatus status = ScrambleStatus::Complete;
    ErrorNumber error = ErrorNumber::kNone;  // the toolbox's error that ended it; kNone for Complete
    int64_t settledTo = 0;                   // bytes from the start that hold what they should now
    int64_t firstChanged = -1;               // start of the first piece another writer changed; -1: none
};

// Reserves the pass's buffers, so that a clean-up allocates nothing.
void ReserveRestoreBuffers();

// Settles every piece of the source open on `handle` against `record`: a piece that holds
// its scrambled bytes is unscrambled (with `key`, at the block length the first pass
// measured in `measured`), one that holds its original bytes is kept, and one that
// neither (another writer's) is left as that writer left it. Where the source had a hole,
// the part that holds zeros is made a hole again. `expectScrambled` says which form most
// pieces are in, for speed only. The modification time `modifiedAt` is put back at the end.
// A source that has shrunk is settled as far as it goes.
void RestorePieces(int16_t handle, const runtime::Text& key, const ScrambleResult& measured, SourceRecord& record,
                   bool expectScrambled, int64_t modifiedAt, RestoreResult& result);

}  // namespace driver
