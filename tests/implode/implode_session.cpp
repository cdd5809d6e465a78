// implode_session.cpp - the recording callbacks and the session record they serve.
#include "tests/implode/implode_session.h"

#include <algorithm>

#include "implode/work_area.h"

namespace implode_test {

namespace {

// Connects the encoder's plain-function callbacks to one compression at a time. CompressBytes
// fills the static record, the encoder then pulls input through ReadInput and hands output to
// WriteStream, and the record is cleared before the result is returned. TailAfterInput reads the
// work area afterwards, so it must run before that area is used again.
struct Session {
    std::span<const uint8_t> input;
    size_t delivered = 0;
    std::span<const uint16_t> readSizes;
    size_t readCall = 0;
    bool ended = false;
    bool record = true;
    Compression* out = nullptr;
};

Session gSession;

int16_t ReadInput(uint8_t* buffer, int16_t& count) {
    Session& s = gSession;
    const int asked = count;
    // Set even when call recording is off.
    if (s.ended) s.out->calls.readAfterEnd = true;
    size_t n = std::min<size_t>(static_cast<size_t>(asked > 0 ? asked : 0), s.input.size() - s.delivered);
    // With sizes {1, 7}, the third call is capped at 1 again; an entry of 0 would end the input
    // early.
    if (!s.readSizes.empty()) n = std::min<size_t>(n, s.readSizes[s.readCall % s.readSizes.size()]);
    ++s.readCall;
    std::copy_n(s.input.begin() + static_cast<std::ptrdiff_t>(s.delivered), n, buffer);
    s.delivered += n;
    if (n == 0) s.ended = true;
    if (s.record) {
        s.out->calls.readAsked.push_back(asked);
        s.out->calls.readGiven.push_back(static_cast<int>(n));
    }
    count = 0;  // the encoder must not look at its copy
    return static_cast<int16_t>(n);
}

void WriteStream(uint8_t* buffer, int16_t& count) {
    Session& s = gSession;
    if (s.record) s.out->calls.writeCounts.push_back(count);
    // A final write may carry 0 bytes: it is logged but adds nothing.
    if (count > 0) s.out->stream.insert(s.out->stream.end(), buffer, buffer + count);
    count = -1;  // nor at this one
}

}  // namespace

// ============================================================================================
// Sessions
// ============================================================================================

Compression CompressBytes(std::span<const uint8_t> input, uint16_t literalMode, uint16_t dictionarySize, void* workArea,
                          std::span<const uint16_t> readSizes, bool recordCalls) {
    Compression out;
    gSession = Session{input, 0, readSizes, 0, false, recordCalls, &out};
    out.result = implode::ImplodeStream(ReadInput, WriteStream, workArea, literalMode, dictionarySize);
    // Drops the pointer to the local result and the view of the caller's input.
    gSession = Session{};
    return out;
}

std::vector<uint8_t> TailAfterInput(void* workArea, size_t inputSize, uint16_t dictionarySize) {
    if (inputSize == 0) return {};
    implode::WorkArea& area = *static_cast<implode::WorkArea*>(workArea);
    // With 4096-byte blocks, 10000 input bytes leave 1808 in the last one; 4096 leave 0, an empty
    // last block.
    const size_t dataEnd = implode::kLookAhead + dictionarySize + inputSize % implode::kBlockSize;
    const uint8_t* tail = implode::WindowBytes(area) + dataEnd;
    return std::vector<uint8_t>(tail, tail + implode::kMaxMatchLength);
}

}  // namespace implode_test
