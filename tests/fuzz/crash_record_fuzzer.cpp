// crash_record_fuzzer.cpp - the crash record's reader on arbitrary bytes: it never reads
// outside what it is given, and a record it finds whole is one that the writer gives back
// byte for byte from what the reader found.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/platform.h"

namespace {

struct Bytes {
    const uint8_t* data;
    size_t size;
};

bool FromBytes(void* context, int64_t offset, uint8_t* buffer, size_t count) {
    const auto* bytes = static_cast<const Bytes*>(context);
    if (offset < 0 || static_cast<uint64_t>(offset) > bytes->size || count > bytes->size - static_cast<size_t>(offset)) {
        return false;
    }
    std::memcpy(buffer, bytes->data + offset, count);
    return true;
}

bool ToVector(void* context, const uint8_t* data, size_t size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), data, data + size);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Bytes bytes{data, size};
    platform::RecordLayout layout;
    if (!platform::ReadRecord(FromBytes, &bytes, static_cast<int64_t>(size), layout)) return 0;
    // Whole: the writer, given what the reader found, writes the same bytes.
    std::vector<uint8_t> again;
    platform::RecordWriter writer(ToVector, &again);
    bool good = writer.Begin(layout.facts);
    for (int64_t h = 0; good && h < layout.holeCount; ++h) {
        platform::RecordHole hole;
        good = platform::ReadRecordHoles(FromBytes, &bytes, layout, h, 1, &hole) && writer.AddHole(hole);
    }
    for (int64_t p = 0; good && p < layout.pieceCount; ++p) {
        uint32_t checksum = 0;
        good = platform::ReadRecordPieces(FromBytes, &bytes, layout, p, 1, &checksum) && writer.AddPiece(checksum);
    }
    good = good && writer.Finish();
    if (!good || again.size() != size || std::memcmp(again.data(), data, size) != 0) std::abort();
    return 0;
}
