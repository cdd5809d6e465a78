// source_record.h - the crash record a run keeps of the source it packs (private to
// driver/).
//
// Before the first byte of a source is scrambled, the run writes a record that holds all
// that a restore needs (docs/crash-record.md): beside the source when its folder takes a
// new file, else in the current folder. The record is created new under the first free
// name of its kind, locked for as long as the run holds it, and written in one read-only
// pass over the source. From kDurableFrom bytes on it is committed, with its folder entry,
// before the pass ends; a source of that size is committed again before its record goes.
// The second pass settles each piece of the source against the record. A run keeps one
// record file for all its sources, emptied once a source is done with and removed at the
// run's end: an empty record names nothing, and creating and removing a file for every
// source would cost more than packing a small one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/runtime.h"
#include "toolbox/toolbox.h"

namespace driver {

// From this size on, a power cut is covered too: the record and its folder are committed
// before the source is changed, and the restored source before the record is removed.
// Below it the syncs would cost more than packing the file does.
inline constexpr int64_t kDurableFrom = int64_t{8} << 20;

struct SourceRecord {
    int16_t handle = -1;           // the record, open and locked; -1 when closed
    runtime::Text name;            // its DOS name, folder included
    runtime::Text folder;          // the folder of the sources it was made for
    bool exists = false;           // this run created it and has not removed it yet
    bool empty = false;            // it holds nothing: made new, or emptied after its last source
    bool durable = false;          // its source is of kDurableFrom bytes or more
    toolbox::RecordLayout layout;  // where its parts lie, once it is whole
};

// Reserves what writing and reading a record needs, so that a clean-up allocates nothing.
void ReserveRecordBuffers();

// Writes the record of the source open on `source`, which the run reaches as
// `sourceName`, for a scramble pass of block length `blockLength` whose packed file is
// `packedName`, into the run's record file (made new for the first source of a folder).
// Gives kNone once the record is whole (and committed, for a durable source), else the
// run-time error of the request that failed, as a channel reports it; `record` then still names what exists of it, for
// RemoveSourceRecord. The source's position is left at its start.
ErrorNumber WriteSourceRecord(int16_t source, const runtime::Text& sourceName, const runtime::Text& packedName,
                              SourceRecord& record);

// Empties the record once its source is whole again and its packed file complete: it
// names nothing then, and waits for the run's next source.
void EmptySourceRecord(SourceRecord& record);

// Closes and removes the record, when this run created it.
void RemoveSourceRecord(SourceRecord& record);

// A toolbox::RecordSource over the record's handle (`context` is the SourceRecord).
bool ReadFromRecord(void* context, int64_t offset, uint8_t* buffer, size_t count);

}  // namespace driver
