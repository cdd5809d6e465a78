// ahead.h - packing later sources ahead of their turn, on other threads, without touching
// them.
//
// A thread ahead reads a later source for reading only, scrambles its bytes in memory as
// the scramble pass would, compresses them with a work area of its own and keeps the
// stream in an unnamed spool file, with a digest of the scrambled bytes it compressed. At
// the source's turn the step runs as always (its number, its record, its scramble pass,
// its line); only the compression is replaced by the spooled stream, and only when the
// scramble pass wrote back the very bytes that stream was made from. Anything else
// (no spool, a failed read, a changed source) leaves the step to compress as it always
// does, so every packed file and every console line is what one thread alone makes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/runtime.h"

namespace driver {

// ============================================================================================
// Work done ahead
// ============================================================================================

// How many threads may pack ahead: one per processor the run may use, capped by memory and
// by the descriptors the run may hold; 0 on one processor, where nothing is done ahead.
int AheadWorkerCount();

// Readies `workers` threads for the sources `prefix` + names[1...] (blank entries passed
// over); they start at the first source of 16 KiB or more, while it is compressed, since
// for smaller ones the hand-over costs more than it saves. 0 starts nothing, and every call
// below then does nothing. `names` must outlive the run's packing.
void StartAhead(const std::vector<runtime::Text>& names, const runtime::Text& prefix, int workers);

// Before the step of names[index], in list order: the sources up to a window beyond it
// are offered to the threads; work on the source itself, if begun, is waited for, and work
// on the ones before it is dropped.
void BeginTurn(size_t index);

// In the step of the turn's source, once it is scrambled and channel 1 is open, just
// before the packed file is created (`size` the source's length as the scramble pass
// measured it): when the pass wrote back the bytes that a stream made ahead was made from,
// that stream's spool is offered to the create, which then links it under the packed
// file's name where the host can.
void OfferAheadStream(int64_t size);

// In the same step, once both channels are open: gives true when channel 2 holds the
// stream made ahead, linked or printed there; false when the step must compress, with
// nothing printed, or with what a relay that broke off printed left for the encoder to
// pass over.
bool RelayAheadStream(int64_t size);

// Stops the threads and drops all work done ahead. Cheap when nothing was started.
void StopAhead();

}  // namespace driver
