// packed_file.cpp - one pass over a packed file on a descriptor: the decoder reads it
// through a callback, so the file never has to fit in memory, and the output is bounded
// by what a stream of the file's length can decode to.
#include "untolva/packed_file.h"

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "untolva/modes.h"

namespace untolva {

namespace {

// Carries the descriptor into the decoder's callback and the errno of a failed read back out.
// `error` stays 0 unless read fails, which is how ReadPacked tells a host failure from a fault of
// the file.
struct FileInput {
    int fd = -1;
    int error = 0;
};

// A short read is passed on as it is, and 0 means the end of the file.
ptrdiff_t ReadInput(void* context, uint8_t* buffer, size_t size) {
    FileInput& input = *static_cast<FileInput*>(context);
    for (;;) {
        const ssize_t got = read(input.fd, buffer, size);
        if (got >= 0) return got;
        // A read interrupted by a signal has taken no bytes, so repeating it loses nothing.
        if (errno == EINTR) continue;
        input.error = errno;
        return -1;
    }
}

// The context must be the Sink pointer itself, as ReadPacked passes it; the sink's false goes back
// to the decoder.
bool WriteOutput(void* context, const uint8_t* data, size_t size) {
    return static_cast<Sink*>(context)->Take(data, size);
}

bool IsHeaderFault(explode::StreamFault fault) {
    return fault == explode::StreamFault::TruncatedHeader || fault == explode::StreamFault::BadLiteralMode ||
           fault == explode::StreamFault::BadDictionaryCode;
}

// Safe as a file name in the output directory: a DOS name, so no separator, no "..",
// no control byte and at most 12 characters.
bool UsableName(const std::string& name) {
    return !name.empty() && name.size() <= explode::kNameFieldLength && explode::IsDosName(name) &&
           name.find('/') == std::string::npos && name.find('\\') == std::string::npos && name != "." && name != "..";
}

}  // namespace

// The outcome starts as Bad, so the returns below that set only `fault` report a bad file.
Reading ReadPacked(int fd, Sink* sink) {
    Reading reading;
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        reading.outcome = Outcome::ReadFailed;
        reading.fault = std::string("cannot read: ") + std::strerror(errno);
        return reading;
    }
    reading.packedSize = static_cast<uint64_t>(status.st_size);

    FileInput input{fd, 0};
    explode::Options options;
    // The whole file's length goes in, trailer included, because where the stream ends is not
    // known until it is decoded.
    options.outputLimit = explode::LargestDecodedSize(reading.packedSize);
    const explode::Sink out{sink != nullptr ? WriteOutput : nullptr, sink};
    const explode::PackedEnd end = explode::ReadPacked(ReadInput, &input, out, options);
    // Copied before any check, so a failed reading also tells how far it got.
    reading.decoded = end.stream.decoded;
    reading.streamFault = end.stream.fault;
    // Comes before the decoder's verdict: input cut off by a failed read could otherwise pass for
    // a file that ends early.
    if (input.error != 0) {
        reading.outcome = Outcome::ReadFailed;
        reading.fault = std::string("cannot read: ") + std::strerror(input.error);
        return reading;
    }
    // `fault` stays empty here, since the sink holds the reason.
    if (end.stream.fault == explode::StreamFault::WriteRefused) {
        reading.outcome = Outcome::SinkStopped;
        return reading;
    }
    if (!end.ok()) {
        // The trailer's fault counts only once the stream has ended well; after a stream fault it
        // says nothing about a cut trailer.
        reading.incomplete = reading.packedSize == 0 || end.stream.fault == explode::StreamFault::TruncatedStream ||
                             (end.stream.ok() && (end.trailer.fault == explode::TrailerFault::Missing ||
                                                  end.trailer.fault == explode::TrailerFault::NoLineEnd));
        if (reading.packedSize == 0) {
            reading.fault = "empty file, not a packed file";
        } else if (end.stream.fault == explode::StreamFault::OutputTooLong) {
            reading.fault =
                "expands more than a stream of its length can, at byte " + std::to_string(end.stream.FaultByte());
        } else if (IsHeaderFault(end.stream.fault)) {
            reading.fault = "not a packed file: " + end.Describe();
        } else {
            reading.fault = end.Describe();
        }
        return reading;
    }
    // The layout is complete by now, so an unusable name leaves `incomplete` false, and the
    // trailer is not handed over.
    if (!UsableName(end.trailer.name)) {
        reading.fault = "trailer: the name is not a DOS name";
        return reading;
    }
    reading.trailer = end.trailer;
    reading.outcome = Outcome::Good;
    return reading;
}

PackedFile::~PackedFile() {
    if (fd_ >= 0) close(fd_);
}

bool PackedFile::Open(const std::string& path, Report& report) {
    fd_ = OpenPacked(path, report);
    return fd_ >= 0;
}

Reading PackedFile::Read(Sink* sink) {
    // An earlier pass leaves the offset where it stopped, and ReadPacked reads from the current
    // one.
    if (lseek(fd_, 0, SEEK_SET) != 0) {
        Reading reading;
        reading.outcome = Outcome::ReadFailed;
        reading.fault = std::string("cannot read: ") + std::strerror(errno);
        return reading;
    }
    return ReadPacked(fd_, sink);
}

// pread leaves the offset alone. With `most` 64, a file of 5000 bytes is read from 4936, and one
// of 10 bytes from 0.
std::vector<uint8_t> PackedFile::Tail(size_t most) const {
    struct stat status {};
    if (fstat(fd_, &status) != 0) return {};
    const uint64_t size = static_cast<uint64_t>(status.st_size);
    const size_t length = static_cast<size_t>(std::min<uint64_t>(size, most));
    std::vector<uint8_t> tail(length);
    // A short count, as when the file shrank after fstat, gives an empty result, not a partly
    // filled one.
    if (pread(fd_, tail.data(), length, static_cast<off_t>(size - length)) != static_cast<ssize_t>(length)) return {};
    return tail;
}

}  // namespace untolva
