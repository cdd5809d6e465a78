// crash_record.cpp - the crash record's format: its name, its checksum, its writer and
// its reader, and the rule that settles a piece of a source against it.
//
// The layout, all numbers little-endian (docs/crash-record.md gives it with the rules):
//
//   header   "TOLVAREC", version, header length, piece bytes, block length, size,
//            modification time, mode, run length, device, inode, path length, path,
//            packed path length, packed path
//   holes    (start, length) pairs of 8-byte numbers, in file order
//   pieces   the CRC-32C of each 512-byte piece of the original source, in file order
//   footer   hole count, piece count, record length, CRC-32C of every byte before it, "TEND"
//
// The footer comes last and carries the counts, so that the record is written in one
// pass with nothing held back; a reader checks the whole record before it trusts any of
// it. The piece is one disk sector: a write that a power cut tears leaves each sector
// wholly old or wholly new, so each piece is either original or scrambled.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "platform/check.h"
#include "platform/platform.h"

namespace platform {

namespace {

// ============================================================================================
// Layout
// ============================================================================================

constexpr char kMagic[8] = {'T', 'O', 'L', 'V', 'A', 'R', 'E', 'C'};
constexpr char kEndMagic[4] = {'T', 'E', 'N', 'D'};
constexpr size_t kFixedHeaderBytes = 68;  // everything of the header before the path
constexpr size_t kPackedLengthBytes = 4;  // the packed path's length, after the path
constexpr size_t kHoleBytes = 16;
constexpr size_t kPieceEntryBytes = 4;
constexpr size_t kMostPathBytes = 65536;
constexpr char kNamePrefix[] = "TOLVA";
constexpr char kNameExtension[] = ".TCR";
constexpr size_t kPrefixLength = 5;
constexpr size_t kNumberDigits = 3;

void PutU32(uint8_t* at, uint32_t value) {
    for (size_t i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}
void PutU64(uint8_t* at, uint64_t value) {
    for (size_t i = 0; i < 8; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}
uint32_t GetU32(const uint8_t* at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) value |= static_cast<uint32_t>(at[i]) << (8 * i);
    return value;
}
uint64_t GetU64(const uint8_t* at) {
    uint64_t value = 0;
    for (size_t i = 0; i < 8; ++i) value |= static_cast<uint64_t>(at[i]) << (8 * i);
    return value;
}

// ============================================================================================
// CRC-32C
// ============================================================================================

constexpr uint32_t kCastagnoli = 0x82F63B78u;  // reflected polynomial

constexpr std::array<uint32_t, 256> MakeTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? (c >> 1) ^ kCastagnoli : c >> 1;
        table[n] = c;
    }
    return table;
}
constexpr std::array<uint32_t, 256> kTable = MakeTable();

uint32_t UpdateByTable(uint32_t crc, const uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i) crc = kTable[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The instruction takes a word every cycle but gives its result three cycles later, so a
// piece is run as three lanes at once, each from its own register, and the lanes are
// joined by the register's change over a lane of zero bytes: the CRC of A then B is that
// change applied to A's register, XORed with B's CRC from zero. Three lanes of 21 words
// cover 504 bytes of a 512-byte piece.
constexpr size_t kLaneBytes = 168;

// kShift[k][b]: the register (b << 8k) after kLaneBytes zero bytes. The change is linear
// in the register, so four lookups give it for any register.
constexpr std::array<std::array<uint32_t, 256>, 4> MakeShift() {
    std::array<std::array<uint32_t, 256>, 4> shift{};
    for (uint32_t k = 0; k < 4; ++k) {
        for (uint32_t b = 0; b < 256; ++b) {
            uint32_t c = b << (8 * k);
            for (size_t n = 0; n < kLaneBytes; ++n) c = kTable[c & 0xFF] ^ (c >> 8);
            shift[k][b] = c;
        }
    }
    return shift;
}
constexpr std::array<std::array<uint32_t, 256>, 4> kShift = MakeShift();

uint64_t ShiftOverLane(uint64_t crc) {
    return kShift[0][crc & 0xFF] ^ kShift[1][(crc >> 8) & 0xFF] ^ kShift[2][(crc >> 16) & 0xFF] ^
           kShift[3][(crc >> 24) & 0xFF];
}

uint64_t WordAt(const uint8_t* at) {
    uint64_t word = 0;
    std::memcpy(&word, at, 8);
    return word;
}

// The processor's own CRC-32C instruction: the record's checksums then cost a small part
// of reading the source at all.
__attribute__((target("sse4.2"))) uint32_t UpdateByInstruction(uint32_t crc, const uint8_t* data, size_t size) {
    uint64_t wide = crc;
    for (; size >= 3 * kLaneBytes; size -= 3 * kLaneBytes, data += 3 * kLaneBytes) {
        uint64_t second = 0;
        uint64_t third = 0;
        for (size_t at = 0; at < kLaneBytes; at += 8) {
            wide = __builtin_ia32_crc32di(wide, WordAt(data + at));
            second = __builtin_ia32_crc32di(second, WordAt(data + kLaneBytes + at));
            third = __builtin_ia32_crc32di(third, WordAt(data + 2 * kLaneBytes + at));
        }
        wide = ShiftOverLane(ShiftOverLane(wide) ^ second) ^ third;
    }
    for (; size >= 8; size -= 8, data += 8) wide = __builtin_ia32_crc32di(wide, WordAt(data));
    uint32_t narrow = static_cast<uint32_t>(wide);
    for (; size > 0; --size, ++data) narrow = __builtin_ia32_crc32qi(narrow, *data);
    return narrow;
}
const bool kHasInstruction = __builtin_cpu_supports("sse4.2");
#endif

uint32_t Update(uint32_t crc, const uint8_t* data, size_t size) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    if (kHasInstruction) return UpdateByInstruction(crc, data, size);
#endif
    return UpdateByTable(crc, data, size);
}

}  // namespace

uint32_t RecordChecksum(const void* data, size_t size, uint32_t previous) {
    return ~Update(~previous, static_cast<const uint8_t*>(data), size);
}

// ============================================================================================
// Names and geometry
// ============================================================================================

std::string RecordName(int number) {
    TOLVA_CHECK(number >= 0 && number <= kMostRecordNumber);
    std::string name = kNamePrefix;
    name += static_cast<char>('0' + number / 100);
    name += static_cast<char>('0' + number / 10 % 10);
    name += static_cast<char>('0' + number % 10);
    name += kNameExtension;
    return name;
}

bool IsRecordName(const std::string& name) {
    const size_t length = kPrefixLength + kNumberDigits + sizeof(kNameExtension) - 1;
    if (name.size() != length) return false;
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    for (size_t i = 0; i < kPrefixLength; ++i) {
        if (upper(name[i]) != kNamePrefix[i]) return false;
    }
    for (size_t i = kPrefixLength; i < kPrefixLength + kNumberDigits; ++i) {
        if (name[i] < '0' || name[i] > '9') return false;
    }
    for (size_t i = 0; i < sizeof(kNameExtension) - 1; ++i) {
        if (upper(name[kPrefixLength + kNumberDigits + i]) != kNameExtension[i]) return false;
    }
    return true;
}

int64_t RecordPieceCount(int64_t size) {
    const auto piece = static_cast<int64_t>(kRecordPieceBytes);
    return size <= 0 ? 0 : (size + piece - 1) / piece;
}

// ============================================================================================
// Writer
// ============================================================================================

bool RecordWriter::Flush() {
    if (failed_) return false;
    if (fill_ > 0 && !sink_(context_, buffer_, fill_)) failed_ = true;
    fill_ = 0;
    return !failed_;
}

bool RecordWriter::Put(const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    checksum_ = RecordChecksum(bytes, size, checksum_);
    written_ += static_cast<int64_t>(size);
    while (size > 0 && !failed_) {
        if (fill_ == kRecordBufferBytes && !Flush()) break;
        const size_t part = std::min(size, kRecordBufferBytes - fill_);
        std::memcpy(buffer_ + fill_, bytes, part);
        fill_ += part;
        bytes += part;
        size -= part;
    }
    return !failed_;
}

bool RecordWriter::Begin(const RecordFacts& facts) {
    TOLVA_CHECK(written_ == 0 && facts.size >= 0 && facts.path.size() <= kMostPathBytes &&
                facts.packedPath.size() <= kMostPathBytes);
    uint8_t fixed[kFixedHeaderBytes] = {};
    std::memcpy(fixed, kMagic, sizeof(kMagic));
    PutU32(fixed + 8, kRecordVersion);
    PutU32(fixed + 12,
           static_cast<uint32_t>(kFixedHeaderBytes + facts.path.size() + kPackedLengthBytes + facts.packedPath.size()));
    PutU32(fixed + 16, static_cast<uint32_t>(kRecordPieceBytes));
    PutU32(fixed + 20, static_cast<uint32_t>(facts.blockLength));
    PutU64(fixed + 24, static_cast<uint64_t>(facts.size));
    PutU64(fixed + 32, static_cast<uint64_t>(facts.modifiedAt));
    PutU32(fixed + 40, facts.mode);
    PutU32(fixed + 44, static_cast<uint32_t>(facts.runLength));
    PutU64(fixed + 48, facts.device);
    PutU64(fixed + 56, facts.inode);
    PutU32(fixed + 64, static_cast<uint32_t>(facts.path.size()));
    size_ = facts.size;
    layout_ = RecordLayout{};
    layout_.facts = facts;
    layout_.holesAt =
        static_cast<int64_t>(kFixedHeaderBytes + facts.path.size() + kPackedLengthBytes + facts.packedPath.size());
    uint8_t packedLength[kPackedLengthBytes];
    PutU32(packedLength, static_cast<uint32_t>(facts.packedPath.size()));
    return Put(fixed, sizeof(fixed)) && Put(facts.path.data(), facts.path.size()) &&
           Put(packedLength, sizeof(packedLength)) && Put(facts.packedPath.data(), facts.packedPath.size());
}

bool RecordWriter::AddHole(const RecordHole& hole) {
    // Holes come in file order, before any piece, and inside the source.
    TOLVA_CHECK(pieces_ == 0 && hole.start >= holeEnd_ && hole.length > 0 && hole.start + hole.length <= size_);
    uint8_t entry[kHoleBytes];
    PutU64(entry, static_cast<uint64_t>(hole.start));
    PutU64(entry + 8, static_cast<uint64_t>(hole.length));
    holeEnd_ = hole.start + hole.length;
    ++holes_;
    return Put(entry, sizeof(entry));
}

bool RecordWriter::AddPiece(uint32_t checksum) {
    TOLVA_CHECK(pieces_ < RecordPieceCount(size_));
    uint8_t entry[kPieceEntryBytes];
    PutU32(entry, checksum);
    ++pieces_;
    return Put(entry, sizeof(entry));
}

bool RecordWriter::Finish() {
    TOLVA_CHECK(pieces_ == RecordPieceCount(size_));
    uint8_t footer[kRecordFooterBytes] = {};
    PutU64(footer, static_cast<uint64_t>(holes_));
    PutU64(footer + 8, static_cast<uint64_t>(pieces_));
    PutU64(footer + 16, static_cast<uint64_t>(written_ + static_cast<int64_t>(kRecordFooterBytes)));
    if (!Put(footer, 24)) return false;
    PutU32(footer + 24, checksum_);
    layout_.holeCount = holes_;
    layout_.piecesAt = layout_.holesAt + holes_ * static_cast<int64_t>(kHoleBytes);
    layout_.pieceCount = pieces_;
    layout_.length = written_ + 8;
    std::memcpy(footer + 28, kEndMagic, sizeof(kEndMagic));
    return Put(footer + 24, 8) && Flush();
}

// ============================================================================================
// Reader
// ============================================================================================

bool ReadFromDescriptor(void* context, int64_t offset, uint8_t* buffer, size_t count) {
    const int fd = *static_cast<const int*>(context);
    while (count > 0) {
        const ssize_t got = pread(fd, buffer, count, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        buffer += got;
        count -= static_cast<size_t>(got);
        offset += got;
    }
    return true;
}

bool ReadRecord(RecordSource source, void* context, int64_t length, RecordLayout& layout) {
    layout = RecordLayout{};
    if (length < static_cast<int64_t>(kFixedHeaderBytes + kRecordFooterBytes)) return false;
    uint8_t footer[kRecordFooterBytes];
    if (!source(context, length - static_cast<int64_t>(kRecordFooterBytes), footer, sizeof(footer))) return false;
    if (std::memcmp(footer + 28, kEndMagic, sizeof(kEndMagic)) != 0) return false;
    if (GetU64(footer + 16) != static_cast<uint64_t>(length)) return false;
    uint8_t fixed[kFixedHeaderBytes];
    if (!source(context, 0, fixed, sizeof(fixed))) return false;
    if (std::memcmp(fixed, kMagic, sizeof(kMagic)) != 0 || GetU32(fixed + 8) != kRecordVersion) return false;
    if (GetU32(fixed + 16) != kRecordPieceBytes) return false;
    const uint64_t pathLength = GetU32(fixed + 64);
    const uint64_t headerLength = GetU32(fixed + 12);
    if (pathLength > kMostPathBytes || headerLength < kFixedHeaderBytes + pathLength + kPackedLengthBytes) {
        return false;
    }
    uint8_t packedLength[kPackedLengthBytes];
    if (!source(context, static_cast<int64_t>(kFixedHeaderBytes + pathLength), packedLength, sizeof(packedLength))) {
        return false;
    }
    const uint64_t packedPathLength = GetU32(packedLength);
    if (headerLength != kFixedHeaderBytes + pathLength + kPackedLengthBytes + packedPathLength) return false;
    const uint64_t size = GetU64(fixed + 24);
    const uint64_t holes = GetU64(footer);
    const uint64_t pieces = GetU64(footer + 8);
    if (size > static_cast<uint64_t>(INT64_MAX / 2)) return false;
    if (pieces != static_cast<uint64_t>(RecordPieceCount(static_cast<int64_t>(size)))) return false;
    if (holes > static_cast<uint64_t>(length) / kHoleBytes) return false;
    if (headerLength + holes * kHoleBytes + pieces * kPieceEntryBytes + kRecordFooterBytes !=
        static_cast<uint64_t>(length)) {
        return false;
    }

    // The whole record against its checksum, a buffer at a time.
    uint8_t buffer[4096];
    const int64_t covered = length - 8;
    uint32_t checksum = 0;
    for (int64_t at = 0; at < covered;) {
        const size_t part = static_cast<size_t>(std::min<int64_t>(covered - at, sizeof(buffer)));
        if (!source(context, at, buffer, part)) return false;
        checksum = RecordChecksum(buffer, part, checksum);
        at += static_cast<int64_t>(part);
    }
    if (checksum != GetU32(footer + 24)) return false;

    RecordFacts& facts = layout.facts;
    facts.path.resize(pathLength);
    if (pathLength > 0 &&
        !source(context, kFixedHeaderBytes, reinterpret_cast<uint8_t*>(facts.path.data()), pathLength)) {
        return false;
    }
    facts.packedPath.resize(packedPathLength);
    if (packedPathLength > 0 &&
        !source(context, static_cast<int64_t>(kFixedHeaderBytes + pathLength + kPackedLengthBytes),
                reinterpret_cast<uint8_t*>(facts.packedPath.data()), packedPathLength)) {
        return false;
    }
    facts.size = static_cast<int64_t>(size);
    facts.blockLength = static_cast<int32_t>(GetU32(fixed + 20));
    facts.modifiedAt = static_cast<int64_t>(GetU64(fixed + 32));
    facts.mode = GetU32(fixed + 40);
    facts.runLength = static_cast<int32_t>(GetU32(fixed + 44));
    facts.device = GetU64(fixed + 48);
    facts.inode = GetU64(fixed + 56);
    layout.length = length;
    layout.holesAt = static_cast<int64_t>(headerLength);
    layout.holeCount = static_cast<int64_t>(holes);
    layout.piecesAt = layout.holesAt + static_cast<int64_t>(holes * kHoleBytes);
    layout.pieceCount = static_cast<int64_t>(pieces);

    // Holes in file order, inside the source: a reader may walk them alongside the pieces.
    int64_t holeEnd = 0;
    for (int64_t index = 0; index < layout.holeCount; ++index) {
        RecordHole hole;
        if (!ReadRecordHoles(source, context, layout, index, 1, &hole)) return false;
        if (hole.start < holeEnd || hole.length <= 0 || hole.length > facts.size - hole.start) return false;
        holeEnd = hole.start + hole.length;
    }
    return true;
}

bool ReadRecordHoles(RecordSource source, void* context, const RecordLayout& layout, int64_t first, size_t count,
                     RecordHole* holes) {
    if (first < 0 || first + static_cast<int64_t>(count) > layout.holeCount) return false;
    uint8_t entry[kHoleBytes];
    for (size_t i = 0; i < count; ++i) {
        const int64_t at = layout.holesAt + (first + static_cast<int64_t>(i)) * static_cast<int64_t>(kHoleBytes);
        if (!source(context, at, entry, sizeof(entry))) return false;
        holes[i].start = static_cast<int64_t>(GetU64(entry));
        holes[i].length = static_cast<int64_t>(GetU64(entry + 8));
    }
    return true;
}

bool ReadRecordPieces(RecordSource source, void* context, const RecordLayout& layout, int64_t first, size_t count,
                      uint32_t* checksums) {
    if (first < 0 || first + static_cast<int64_t>(count) > layout.pieceCount) return false;
    if (count == 0) return true;
    const int64_t at = layout.piecesAt + first * static_cast<int64_t>(kPieceEntryBytes);
    auto* bytes = reinterpret_cast<uint8_t*>(checksums);
    if (!source(context, at, bytes, count * kPieceEntryBytes)) return false;
    // In place, from the front: entry i is read before checksum i is written over it.
    for (size_t i = 0; i < count; ++i) {
        uint8_t entry[kPieceEntryBytes];
        std::memcpy(entry, bytes + i * kPieceEntryBytes, sizeof(entry));
        checksums[i] = GetU32(entry);
    }
    return true;
}

// ============================================================================================
// Settling a piece
// ============================================================================================

PieceState SettlePiece(uint8_t* bytes, size_t count, int64_t offset, uint32_t original, bool expectScrambled,
                       PieceFlip flip, void* context) {
    if (!expectScrambled && RecordChecksum(bytes, count) == original) return PieceState::Original;
    flip(context, bytes, count, offset);
    if (RecordChecksum(bytes, count) == original) return PieceState::Scrambled;
    flip(context, bytes, count, offset);
    if (expectScrambled && RecordChecksum(bytes, count) == original) return PieceState::Original;
    return PieceState::Changed;
}

PieceState SettlePiece(uint8_t* bytes, size_t count, int64_t offset, uint32_t original, bool expectScrambled,
                       PieceFlip flip, void* context, size_t split) {
    const PieceState whole = SettlePiece(bytes, count, offset, original, expectScrambled, flip, context);
    if (whole != PieceState::Changed || split == 0 || split >= count) return whole;
    // One part in each form: the first write's part scrambled and the next's not, or, where
    // a power cut kept the later write and lost the earlier, the other way round.
    const auto at = static_cast<int64_t>(split);
    for (const bool firstScrambled : {true, false}) {
        if (firstScrambled) {
            flip(context, bytes, split, offset);
        } else {
            flip(context, bytes + split, count - split, offset + at);
        }
        if (RecordChecksum(bytes, count) == original) return PieceState::Scrambled;
        if (firstScrambled) {
            flip(context, bytes, split, offset);
        } else {
            flip(context, bytes + split, count - split, offset + at);
        }
    }
    return PieceState::Changed;
}

size_t RecordPieceSplit(const RecordFacts& facts, int64_t offset, size_t count) {
    if (facts.runLength <= 0) return 0;
    const int64_t next = (offset / facts.runLength + 1) * facts.runLength;
    return next < offset + static_cast<int64_t>(count) ? static_cast<size_t>(next - offset) : 0;
}

}  // namespace platform
