// packed_file.h - reads one packed file from an open descriptor: the stream decoded in
// full through the caller's sink, then the trailer line after it, and every check of
// the layout, with the first fault as a message that names its byte offset.
//
// A packed file is untrusted input: the decoder never reads outside what it was given,
// the output is bounded by the most a stream of that length can expand to, and the
// trailer's name is accepted only as a plain DOS 8.3 name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "explode/explode.h"
#include "untolva/report.h"

namespace untolva {

// Takes decoded bytes in order; false stops the reading (the sink keeps its own reason).
class Sink {
public:
    virtual ~Sink() = default;
    virtual bool Take(const uint8_t* data, size_t size) = 0;
};

enum class Outcome : uint8_t {
    Good,         // the stream, its end and the trailer are all as the layout fixes them
    Bad,          // a fault of the file; `fault` says which and where
    SinkStopped,  // the sink refused more bytes (its own failure)
    ReadFailed,   // the host could not read the file; `fault` says why
};

struct Reading {
    Outcome outcome = Outcome::Bad;
    std::string fault;        // "stream ends early at byte 5012"
    uint64_t packedSize = 0;  // the file's size in bytes
    uint64_t decoded = 0;     // bytes handed to the sink
    explode::StreamFault streamFault = explode::StreamFault::None;
    explode::Trailer trailer;  // filled when the stream ended well
    // The file ends before its layout does (it is empty, its stream is cut, its trailer is
    // missing or cut before the line end), as a run that was stopped leaves it.
    bool incomplete = false;
};

// Reads the packed file on `fd` (at its start) to its end. `sink` may be null.
Reading ReadPacked(int fd, Sink* sink);

// A packed file open for reading, closed with the object: the modes reach a packed file
// only through it.
class PackedFile {
public:
    PackedFile() = default;
    ~PackedFile();
    PackedFile(const PackedFile&) = delete;
    PackedFile& operator=(const PackedFile&) = delete;

    // Opens `path`; false after reporting why it cannot be read.
    bool Open(const std::string& path, Report& report);
    // Reads the whole file from its start, however often it was read before.
    Reading Read(Sink* sink);
    // Up to `most` bytes at its end; empty when they cannot be read.
    std::vector<uint8_t> Tail(size_t most) const;

private:
    int fd_ = -1;
};

}  // namespace untolva
