// explode_fuzzer.cpp - libFuzzer target of the reading side: arbitrary bytes as a stream and
// as a packed file, decoded from memory and through read callbacks in chunks, and as a
// trailer on its own.
//
// Every way of reading the same bytes has to give the same outcome (fault, where, bytes
// decoded, the data itself); every token has to be one the format allows at its place; a
// trailer that parses has to be exactly the line that its fields give back; the running
// key with its fix-up has to give the key rule's bytes. The sanitizers catch any read
// outside the input.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "explode/explode.h"
#include "explode/stream_tables.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Runs each input through several ways of decoding and aborts as soon as two of them disagree or a
// result breaks a rule of the format. The entry point takes a mode byte off the front and uses the
// remaining bytes either directly or as a program from which WriteStream builds a valid stream.
// CheckStream compares reading from memory, in chunks and without a sink; CheckPacked does the
// same for a stream with its trailer and passes the trailer to CheckTrailer. Written streams also
// have known data, so their decoded bytes can be compared with what was meant.
constexpr uint64_t kOutputLimit = 1 << 20;

// The abort is what makes the fuzzer treat a broken rule as a crash and keep the input that led to
// it.
[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "explode_fuzzer: %s\n", what);
    std::abort();
}

struct Input {
    const uint8_t* data;
    size_t size;
    // Must not be 0: a read would then return 0 bytes, which means the end of the input.
    size_t chunk;
    size_t at = 0;
};

ptrdiff_t Read(void* context, uint8_t* buffer, size_t size) {
    Input& in = *static_cast<Input*>(context);
    // The position never passes the size, so the subtraction cannot wrap. At the end the smallest
    // value is 0, and the callback reports the end by returning it.
    const size_t n = std::min({size, in.chunk, in.size - in.at});
    if (n > 0) std::memcpy(buffer, in.data + in.at, n);
    in.at += n;
    return static_cast<ptrdiff_t>(n);
}

bool Collect(void* context, const uint8_t* data, size_t size) {
    auto& bytes = *static_cast<Bytes*>(context);
    bytes.insert(bytes.end(), data, data + size);
    return true;
}

// Checks each token against the format as it comes.
struct TokenCheck {
    // The position the next token must have, which is the sum of the lengths seen so far. At the
    // end it must equal the decoded count.
    uint64_t next = 0;
    uint64_t lastBit = 0;
    size_t count = 0;
};

void See(void* context, const explode::Token& token) {
    TokenCheck& check = *static_cast<TokenCheck*>(context);
    if (token.position != check.next) Fail("token out of place");
    // The first 16 bits are the header, so no token can start before them, and since each token
    // takes at least one bit, the starts must rise strictly.
    if (token.bit < 16 || (check.count > 0 && token.bit <= check.lastBit)) Fail("token bit out of order");
    if (token.copy) {
        // 519 would be the length of the end mark, which is not a token.
        if (token.length < 2 || token.length > 518) Fail("copy length outside 2 to 518");
        // The largest distance code in use is 63, with six low bits: 63 * 64 + 63 + 1 = 4096. A
        // distance above the position would reach before the start of the data.
        if (token.distance < 1 || token.distance > 4096 || token.distance > token.position) Fail("copy distance");
        // A copy of two bytes has only two low bits, so it reaches 63 * 4 + 3 + 1 = 256 at most.
        if (token.length == 2 && token.distance > 256) Fail("two-byte copy beyond 256");
        check.next += token.length;
    } else {
        check.next += 1;
    }
    check.lastBit = token.bit;
    ++check.count;
}

bool SameEnd(const explode::StreamEnd& a, const explode::StreamEnd& b) {
    return a.fault == b.fault && a.faultBit == b.faultBit && a.decoded == b.decoded && a.endBit == b.endBit &&
           a.streamBytes == b.streamBytes;
}

void CheckStream(const uint8_t* data, size_t size, size_t chunk) {
    explode::Options options;
    // Keeps a small input full of long copies from costing much time and memory. The same limit
    // applies to the three runs, so they must also stop at the same token.
    options.outputLimit = kOutputLimit;
    TokenCheck tokens;
    options.see = See;
    options.seeContext = &tokens;

    Bytes whole;
    explode::Exploder fromMemory;
    const explode::StreamEnd end = fromMemory.RunOver(std::span(data, size), {Collect, &whole}, options);
    // This holds after a fault too: what was counted has reached the sink, and the tokens reported
    // cover exactly those bytes.
    if (whole.size() != end.decoded || tokens.next != end.decoded) Fail("decoded count differs from the data");
    if (end.ok()) {
        // The stream's length is its end bit rounded up to whole bytes: an end at bit 41 gives (41
        // + 7) / 8 = 6.
        if (end.streamBytes > size || end.streamBytes != (end.endBit + 7) / 8) Fail("stream length");
        if (fromMemory.Rest().size() != size - end.streamBytes) Fail("rest after the stream");
    } else if (end.FaultByte() > size) {
        // A fault at exactly the input's size is allowed, since that is where a cut stream is
        // reported.
        Fail("fault beyond the input");
    }

    // Without the callback literals are decoded on the faster path, so this run checks that path
    // as well as the chunks.
    options.see = nullptr;
    Bytes chunked;
    Input input{data, size, chunk};
    explode::Exploder throughReads;
    const explode::StreamEnd read = throughReads.Run(Read, &input, {Collect, &chunked}, options);
    if (!SameEnd(end, read) || chunked != whole) Fail("chunked reading differs");
    // The bytes after the stream are in two places: some were read and are held by the exploder,
    // the others are still in the input. Together they must be all that follows the stream.
    if (end.ok() && (throughReads.Rest().size() + (size - input.at) != size - end.streamBytes)) {
        Fail("rest after the stream, read in chunks");
    }

    const explode::StreamEnd counted = explode::ExplodeBytes(std::span(data, size), {}, options);
    if (!SameEnd(end, counted)) Fail("decoding without a sink differs");
}

void CheckTrailer(const uint8_t* data, size_t size) {
    const explode::Trailer trailer = explode::ParseTrailer(std::span(data, size));
    if (!trailer.ok()) {
        // The offset may equal the size, as it does when the line end is missing.
        if (trailer.faultOffset > size) Fail("trailer fault beyond the input");
        return;
    }
    // Has to come before the padding below: a DOS name has at most 12 characters, which keeps that
    // subtraction from wrapping.
    if (!explode::IsDosName(trailer.name)) Fail("trailer name not a DOS name");
    std::string line(explode::kTrailerMark);
    line += trailer.prefix + trailer.name + std::string(explode::kNameFieldLength - trailer.name.size(), ' ');
    line += explode::kLineEnd;
    // The sizes are compared first, so the memory comparison never runs past the shorter of the
    // two.
    if (line.size() != size || std::memcmp(line.data(), data, size) != 0) Fail("trailer not given back by its fields");
}

void CheckPacked(const uint8_t* data, size_t size, size_t chunk) {
    Bytes whole;
    const explode::PackedEnd end = explode::ReadPackedBytes(std::span(data, size), {Collect, &whole});
    Bytes chunked;
    Input input{data, size, chunk};
    const explode::PackedEnd read = explode::ReadPacked(Read, &input, {Collect, &chunked});
    // The description holds both the fault and its byte, so comparing the texts compares the
    // outcomes.
    if (end.Describe() != read.Describe() || whole != chunked) Fail("packed file read in chunks differs");
    if (end.ok() && (end.stream.literalMode != 0 || end.stream.dictionaryCode != 6)) Fail("packed header");
    // The trailer starts at the byte where the stream ends and runs to the end of the file.
    if (end.ok()) CheckTrailer(data + end.stream.streamBytes, size - end.stream.streamBytes);
}

// The running key, applied in chunks as data is decoded and fixed once its size is known,
// gives the key rule's bytes for the whole.
void CheckRunningKey(const Bytes& data, size_t chunk) {
    const explode::WorkingKey key = explode::BuildWorkingKey();
    Bytes expected = data;
    explode::ApplyKey(key, expected.size(), 0, expected);
    Bytes running = data;
    const size_t piece = chunk * 509;  // across block and key boundaries alike
    for (size_t at = 0; at < running.size(); at += piece) {
        explode::ApplyRunningKey(key, at, std::span(running).subspan(at, std::min(piece, running.size() - at)));
    }
    if (explode::RunningKeyNeedsFixing(running.size())) {
        for (size_t at = 0; at < running.size(); at += piece + 3) {
            const size_t part = std::min(piece + 3, running.size() - at);
            explode::FixRunningKey(key, running.size(), at, std::span(running).subspan(at, part));
        }
    }
    if (running != expected) Fail("the running key with its fix-up differs from the key rule");
}

// ============================================================================================
// Valid streams from a program
// ============================================================================================

constexpr size_t kMaxWritten = 256 * 1024;

// Writes the lowest bit of a value first and fills each byte from its lowest bit up. Four bits of
// value 13 go out as 1, 0, 1, 1.
class BitWriter {
public:
    BitWriter() : bytes_{0, 6} {}
    void Bits(unsigned n, uint32_t value) {
        for (unsigned i = 0; i < n; ++i, ++bit_) {
            // The bit count starts after the two header bytes, so a new byte is due whenever it is
            // a multiple of 8.
            if (bit_ % 8 == 0) bytes_.push_back(0);
            bytes_.back() = static_cast<uint8_t>(bytes_.back() | (((value >> i) & 1u) << (bit_ % 8)));
        }
    }
    // Gives the bytes themselves, not a copy, so the caller can append the trailer. No bits may be
    // written after that, as they would land in the trailer's last byte.
    Bytes& bytes() { return bytes_; }

private:
    Bytes bytes_;
    uint64_t bit_ = 0;
};

// Writes a stream from the program's bytes and gives the data it must decode to.
Bytes WriteStream(const uint8_t* program, size_t size, BitWriter& writer) {
    Bytes data;
    size_t at = 0;
    // Past the end of the program this gives 0, so an operation that is cut short still makes a
    // complete token.
    const auto next = [&]() -> unsigned { return at < size ? program[at++] : 0; };
    // The limit is checked before each token, so the data may pass it by up to 517 bytes. That is
    // still far below the output limit, and an unflipped stream is decoded to its end.
    while (at < size && data.size() < kMaxWritten) {
        const unsigned op = next();
        // The first token has to be a literal whatever the operation says, because a copy would
        // have nothing to reach back to.
        if (op < 0x60 || data.empty()) {
            const uint8_t byte = static_cast<uint8_t>(next());
            writer.Bits(1, 0);
            writer.Bits(8, byte);
            data.push_back(byte);
            continue;
        }
        // A copy: length 2 to 518, distance 1 to what is reachable.
        const uint32_t length = op >= 0xF0 ? 518 - (op & 0x0F) : 2 + ((op & 0x01) << 8 | next()) % 517;
        // Never 0, since there is data by now. Two-byte copies are held to 256 because their two
        // low bits cannot express more.
        const uint32_t reach = static_cast<uint32_t>(std::min<size_t>(data.size(), length == 2 ? 256 : 4096));
        const uint32_t distance = 1 + ((next() << 8 | next()) % reach);
        const uint32_t value = length - 2;
        // Looks for the last length code whose base is not above the value, which relies on the
        // bases rising. For length 518 the value is 516 and the base 262, so the extra bits hold
        // 254 and never the 255 of the end mark.
        size_t code = 0;
        while (code + 1 < explode::detail::kLengths.size() && explode::detail::kLengths[code + 1].base <= value) ++code;
        const explode::detail::LengthEntry& entry = explode::detail::kLengths[code];
        writer.Bits(1, 1);
        writer.Bits(entry.code.bits, entry.code.value);
        writer.Bits(entry.extraBits, value - entry.base);
        // Splits the distance, less one, into a code and its low bits. Distance 100 gives 99: with
        // six low bits that is code 1 and 35, with two it is code 24 and 3.
        const unsigned lowBits = length == 2 ? 2 : 6;
        const explode::detail::Code& high = explode::detail::kDistances[(distance - 1) >> lowBits];
        writer.Bits(high.bits, high.value);
        writer.Bits(lowBits, (distance - 1) & ((1u << lowBits) - 1));
        // Copies byte by byte, so a copy longer than its distance repeats the bytes it has just
        // added, as the decoder must do too.
        for (uint32_t i = 0; i < length; ++i) data.push_back(data[data.size() - distance]);
    }
    // The end mark, lowest bit first: the copy flag 1, seven 0 bits for the length code and eight
    // 1 bits.
    writer.Bits(16, 0xFF01);
    return data;
}

void CheckWritten(const uint8_t* program, size_t size, size_t chunk, bool flip) {
    BitWriter writer;
    const Bytes data = WriteStream(program, size, writer);
    Bytes& stream = writer.bytes();
    const std::string trailer = "OUTPUTFILENAMEA.TXT       \r\n";
    stream.insert(stream.end(), trailer.begin(), trailer.end());
    if (flip && size >= 2) {
        const size_t bit = (size_t{program[0]} << 8 | program[1]) % (stream.size() * 8);
        stream[bit / 8] = static_cast<uint8_t>(stream[bit / 8] ^ (1u << (bit % 8)));
    }
    CheckStream(stream.data(), stream.size(), chunk);
    CheckPacked(stream.data(), stream.size(), chunk);
    if (flip) return;
    Bytes decoded;
    const explode::PackedEnd end = explode::ReadPackedBytes(stream, {Collect, &decoded});
    if (!end.ok()) Fail(("a written stream does not read back: " + end.Describe()).c_str());
    if (decoded != data) Fail("a written stream decodes to other data");
    CheckRunningKey(decoded, chunk);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Without a first byte there is no mode to read, and the size below would wrap.
    if (size == 0) return 0;
    // The first byte chooses the read chunk (low 3 bits) and whether the rest is the input
    // itself or a program that writes it (bit 3), with a bit flipped (bit 4).
    static const size_t kChunks[] = {1, 2, 3, 7, 8, 9, 64, 4096};
    const size_t chunk = kChunks[data[0] % std::size(kChunks)];
    const bool written = (data[0] & 0x08) != 0;
    const bool flip = (data[0] & 0x10) != 0;
    ++data;
    --size;
    if (written) {
        CheckWritten(data, size, chunk, flip);
        return 0;
    }
    CheckStream(data, size, chunk);
    CheckPacked(data, size, chunk);
    // Tries the bytes as a bare trailer line too, so the parser is reached without a valid stream
    // in front of it.
    CheckTrailer(data, size);
    return 0;
}
