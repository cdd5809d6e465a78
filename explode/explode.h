// explode.h - the reading side of packed files: the imploded-stream decoder, the key rule
// that undoes the scrambling, and the trailer parser.
//
// Everything here is bytes in, bytes out: the caller supplies the input through a read
// callback (or one span) and takes the decoded bytes through a write callback, so the same
// decoder serves a reader of files, a pipe, the tests and the fuzzer. The decoder keeps a
// 4096-byte window and fixed buffers (well under 1 MB in all), never reads outside what
// the callback gave it, and ends a malformed stream with a fault and the byte where it was
// found. It depends on the standard library alone.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace explode {

// ============================================================================================
// Stream decoder
// ============================================================================================

inline constexpr uint8_t kBinaryLiterals = 0;  // literal mode of every packed file
// Coded literals carry the flat 8-bit code, the byte itself, as this system's encoder writes
// them: such a stream reads like one of binary literals.
inline constexpr uint8_t kCodedLiterals = 1;
inline constexpr uint8_t kPackDictionaryCode = 6;  // dictionary-size code of every packed file
inline constexpr size_t kWindowSize = 4096;        // the farthest a copy reaches back
inline constexpr uint64_t kHeaderBytes = 2;        // literal mode, dictionary-size code

// The longest copy (518 bytes) takes 18 + d bits at the least (flag, length code 15 and
// its 8 extra bits, distance code 0, d low bits), so no stream decodes to more than 518
// bytes per 18 + d of its bits: about 173 times its length with the 4096-byte dictionary.
inline constexpr uint64_t kLongestCopy = 518;
inline constexpr uint64_t kLongestCopyBitsBeforeLowBits = 18;
constexpr uint64_t LargestDecodedSize(uint64_t streamBytes, uint8_t dictionaryCode = kPackDictionaryCode) {
    return (streamBytes * 8 / (kLongestCopyBitsBeforeLowBits + dictionaryCode) + 1) * kLongestCopy;
}

enum class StreamFault : uint8_t {
    None,               // the end mark was read and the padding after it is 0
    TruncatedHeader,    // fewer than the 2 header bytes
    BadLiteralMode,     // header byte 0 is not 0 or 1 (0 only, for packed files)
    BadDictionaryCode,  // header byte 1 is not 4, 5 or 6 (6 only, for packed files)
    TruncatedStream,    // the input ran out before the end mark
    CopyBeforeStart,    // a copy's distance reaches before the first decoded byte
    NonZeroPadding,     // a bit after the end mark in its last byte is 1
    OutputTooLong,      // the data would grow past the caller's limit
    WriteRefused,       // the write callback asked to stop
    ReadFailed,         // the read callback reported an error
};

// A short description of the fault, for messages ("stream ends early").
const char* DescribeFault(StreamFault fault);

// One decoded token, for callers that look at the encoder's choices.
struct Token {
    bool copy = false;
    uint64_t position = 0;  // offset in the decoded data where the token starts
    uint64_t bit = 0;       // where its flag bit stands, counted from the stream's first bit
    uint8_t byte = 0;       // a literal's byte
    uint16_t length = 0;    // a copy's length, 2 to 518
    uint32_t distance = 0;  // a copy's distance, 1 to 4096
};

// Places up to `size` bytes at `buffer` and gives how many; 0 ends the input, a negative
// result is a read error (ReadFailed).
using ReadInput = ptrdiff_t (*)(void* context, uint8_t* buffer, size_t size);
// Takes `size` decoded bytes (in chunks of any size); false stops the decoding
// (WriteRefused). The bytes are valid only during the call.
using WriteOutput = bool (*)(void* context, const uint8_t* data, size_t size);
// Sees every token as it is decoded; the end mark is not one.
using SeeToken = void (*)(void* context, const Token& token);

struct Sink {
    WriteOutput write = nullptr;  // null: decode and check only, nothing is written
    void* context = nullptr;
};

struct Options {
    uint64_t outputLimit = UINT64_MAX;  // more decoded bytes than this: OutputTooLong
    bool packedHeader = false;          // the header must be 00 06, as in every packed file
    SeeToken see = nullptr;             // called for every token when not null
    void* seeContext = nullptr;
};

struct StreamEnd {
    StreamFault fault = StreamFault::TruncatedHeader;
    uint8_t literalMode = 0;
    uint8_t dictionaryCode = 0;  // low distance bits of copies of 3 bytes or more
    uint64_t decoded = 0;        // bytes decoded (and handed to the sink, when it has one)
    uint64_t endBit = 0;         // bits from the stream's first byte through the end mark
    uint64_t streamBytes = 0;    // bytes of the stream: header, tokens, end mark, padding
    uint64_t faultBit = 0;       // where the fault was found, counted from the stream's first bit

    bool ok() const { return fault == StreamFault::None; }
    uint64_t FaultByte() const { return faultBit / 8; }
    std::string Describe() const;  // "stream ends early at byte 5012"; "OK" when ok()
};

// Decodes one stream at a time. Read ahead is kept: after a stream, Rest() gives the input
// bytes that followed it within what was read, and the read callback goes on with the
// bytes after those. An Exploder may run any number of streams, one after another.
class Exploder {
public:
    Exploder();
    ~Exploder();
    Exploder(const Exploder&) = delete;
    Exploder& operator=(const Exploder&) = delete;

    // Decodes the stream at the start of the input. On a fault every byte decoded before
    // the faulty token has gone to the sink (unless the sink itself refused), so a cut
    // stream still shows all that it holds.
    StreamEnd Run(ReadInput read, void* readContext, Sink sink, const Options& options = {});
    // Decodes the stream at the start of `input`, held whole in memory (no copy is made).
    StreamEnd RunOver(std::span<const uint8_t> input, Sink sink, const Options& options = {});

    // The input bytes read past the stream's last byte (empty after a fault).
    std::span<const uint8_t> Rest() const;
    // Forgets the read-ahead input, for a caller that starts its input again (a rewind).
    void Reset();

private:
    struct State;
    std::unique_ptr<State> state_;
};

#ifdef TOLVA_CHECKS
// For the tests: whether long runs of literals may take the processor's bit extraction,
// where it has a quick one (they may unless told not to), so one host tests both ways.
void AllowBitExtract(bool allow);
#endif

// Decodes a stream held whole in memory; the bytes after it are not looked at.
StreamEnd ExplodeBytes(std::span<const uint8_t> stream, Sink sink, const Options& options = {});

// ============================================================================================
// Key rule
// ============================================================================================

inline constexpr size_t kScrambleKeyLength = 8;  // ASCII decimal digits
inline constexpr size_t kKeyMaskLength = 6;
inline constexpr uint64_t kLongestBlock = 4096;

using ScrambleKey = std::array<uint8_t, kScrambleKeyLength>;
using KeyMask = std::array<uint8_t, kKeyMaskLength>;
using WorkingKey = std::array<uint8_t, kScrambleKeyLength>;

// The key and mask this build packs with (the same as tolva's).
ScrambleKey BuildScrambleKey();
KeyMask BuildKeyMask();

// "40719236": exactly 8 ASCII decimal digits.
std::optional<ScrambleKey> ParseScrambleKey(std::string_view digits);
// "5AC3178E64B9", or six bytes apart: "0x5A,0xC3,0x17,0x8E,0x64,0xB9" ("," or blanks
// between, each byte 1 or 2 hex digits, "0x" optional).
std::optional<KeyMask> ParseKeyMask(std::string_view hex);

// The working key: byte i of the scramble key XORed with byte (i mod 6) of the key mask.
WorkingKey MakeWorkingKey(const ScrambleKey& key, const KeyMask& mask);
WorkingKey BuildWorkingKey();  // of BuildScrambleKey() and BuildKeyMask()

// The block length of the scramble pass over a source of `size` bytes: 4096 (or the size,
// when smaller) less size mod 8; the size itself when that leaves 0.
uint64_t BlockLength(uint64_t size);

// Undoes (or applies: the XOR is its own inverse) the scrambling of the `data.size()`
// bytes that stand at offset `offset` of a source of `size` bytes: byte x is XORed with
// working-key byte ((x mod B) mod 8).
void ApplyKey(const WorkingKey& key, uint64_t size, uint64_t offset, std::span<uint8_t> data);

// The key of a source whose size is not known yet: byte x gets working-key byte x mod 8.
// That is the key rule's byte for every byte of a source under 4096 bytes or of a size
// that is a multiple of 8, and for the first 4088 bytes of any source, so a reader can
// unscramble while it decodes and fix the rest once the size is known.
void ApplyRunningKey(const WorkingKey& key, uint64_t offset, std::span<uint8_t> data);
// ApplyRunningKey on a copy: the `to.size()` bytes at `from` go to `to` unscrambled, in one
// pass over them rather than a copy and then a pass.
void CopyUnderRunningKey(const WorkingKey& key, uint64_t offset, const uint8_t* from, std::span<uint8_t> to);
// Whether the running key differs from the key rule anywhere in a source of `size` bytes.
bool RunningKeyNeedsFixing(uint64_t size);
// Turns bytes that ApplyRunningKey unscrambled (at offset `offset` of a source of `size`
// bytes) into bytes unscrambled by the key rule.
void FixRunningKey(const WorkingKey& key, uint64_t size, uint64_t offset, std::span<uint8_t> data);

// A sink that unscrambles what it is given (a source of `size` bytes, from offset 0) and
// hands it on to `next`. The size has to be known first: decode once without a sink to
// learn it (StreamEnd::decoded), then again through this one.
class Unscrambler {
public:
    Unscrambler(const WorkingKey& key, uint64_t size, Sink next);
    Sink AsSink();
    uint64_t offset() const { return offset_; }

private:
    static bool Write(void* context, const uint8_t* data, size_t size);
    WorkingKey key_;
    uint64_t size_;
    uint64_t offset_ = 0;
    Sink next_;
    std::array<uint8_t, 16384> buffer_{};
};

// ============================================================================================
// Trailer
// ============================================================================================

inline constexpr std::string_view kTrailerMark = "OUTPUTFILENAME";
inline constexpr size_t kNameFieldLength = 12;  // the DOS name, padded with blanks
inline constexpr std::string_view kLineEnd = "\r\n";
inline constexpr size_t kLongestPrefix = 128;
// The longest trailer accepted: the mark, a prefix of at most 128 bytes, the name, CR LF.
inline constexpr size_t kLongestTrailer = kTrailerMark.size() + kLongestPrefix + kNameFieldLength + kLineEnd.size();

enum class TrailerFault : uint8_t {
    None,
    Missing,      // nothing follows the stream
    NoMark,       // it does not begin with OUTPUTFILENAME
    NoLineEnd,    // no CR LF ends it
    NotLastLine,  // more follows its CR LF
    TooShort,     // no room for the 12-byte name field before CR LF
    TooLong,      // no line end within the longest trailer (a prefix of more than 128 bytes)
    BadPrefix,    // a prefix that is not a drive letter, a colon and a path ending with \ or /
    BadName,      // the name field is not a DOS 8.3 name padded with blanks
    ReadFailed,   // the read callback reported an error while the trailer was read
};

const char* DescribeTrailerFault(TrailerFault fault);

struct Trailer {
    TrailerFault fault = TrailerFault::Missing;
    size_t faultOffset = 0;  // offset of the fault within the bytes after the stream
    std::string prefix;      // "C:\DATA\", or empty
    std::string name;        // "README.TXT", without its padding

    bool ok() const { return fault == TrailerFault::None; }
    std::string Source() const { return prefix + name; }  // the source as the run named it
};

// Parses the bytes after the stream, which must be exactly one trailer line.
Trailer ParseTrailer(std::span<const uint8_t> bytes);

// A DOS 8.3 name: 1 to 8 letters (upper case), digits or ! # $ % & ' ( ) - @ ^ _ ` { } ~,
// optionally "." and 1 to 3 more.
bool IsDosName(std::string_view name);

// ============================================================================================
// Packed files
// ============================================================================================

struct PackedEnd {
    StreamEnd stream;
    Trailer trailer;           // parsed only when the stream is whole
    uint64_t packedBytes = 0;  // bytes read in all (stream and what followed it)

    bool ok() const { return stream.ok() && trailer.ok(); }
    // The first fault with its byte offset in the packed file ("stream ends early at byte
    // 5012", "trailer: no line end at byte 40"); "OK" when ok().
    std::string Describe() const;
};

// Reads one packed file: the stream (its header must be 00 06) and then the trailer, which
// must be its last line. `options.packedHeader` is set here whatever the caller gave.
PackedEnd ReadPacked(ReadInput read, void* readContext, Sink sink, Options options = {});
PackedEnd ReadPackedBytes(std::span<const uint8_t> file, Sink sink, Options options = {});

}  // namespace explode
