// stream_decoder.cpp - the imploded-stream decoder: a 64-bit bit buffer filled a word at a
// time, the two prefix codes read through lookup tables, and copies moved in words.
//
// No token takes more than 30 bits, so once the bit buffer holds that many a whole token
// is decoded without a single bounds check; only the last few tokens of an input (or of a
// read chunk) go through the checked path. Decoded bytes collect in one buffer that keeps
// the last 4096 bytes before the part not yet handed on, so copies read straight from it;
// it is flushed to the sink in large chunks and slid down when full. A long run of
// literals takes the processor's bit extraction where it has a quick one.
#include <algorithm>
#include <bit>
#include <cstring>
#include <sstream>

#include "explode/explode.h"
#include "explode/stream_tables.h"

// A processor's bit extraction, chosen as the program runs, where the compiler can build
// code for it apart from the rest.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TOLVA_BIT_EXTRACT 1
#else
#define TOLVA_BIT_EXTRACT 0
#endif

namespace explode {

namespace {

constexpr uint64_t Mask(unsigned bits) { return (uint64_t{1} << bits) - 1; }

constexpr unsigned kLongestToken = 1 + 7 + 8 + 8 + 6;  // flag, length code, extra bits, distance code, low bits
constexpr unsigned kLiteralBits = 9;
constexpr uint64_t kMostLiteralsAtOnce = 64 / kLiteralBits;  // what one bit buffer can hold
// Six literals fill 54 bits of the bit buffer; their flags, all 0 in a run of literals.
constexpr unsigned kLiteralGroup = 6;
constexpr uint64_t kGroupFlags = [] {
    uint64_t flags = 0;
    for (unsigned i = 0; i < kLiteralGroup; ++i) flags |= uint64_t{1} << (i * kLiteralBits);
    return flags;
}();
constexpr unsigned kTwoByteLowBits = 2;

// One step of gathering literals' bytes: those of the first `kCount` literals whose index
// has the bit `kShift` move down by it, past as many of the flags before them. Before the
// step, literal i stands at 9i less the lower bits of its index, the steps already taken.
template <unsigned kCount, unsigned kShift>
inline uint64_t GatherStep(uint64_t fields) {
    constexpr auto masks = [] {
        uint64_t stay = 0;
        uint64_t moved = 0;
        for (unsigned i = 0; i < kCount; ++i) {
            const unsigned at = i * kLiteralBits - (i & (kShift - 1));
            if (i & kShift) {
                moved |= uint64_t{0xFF} << (at - kShift);
            } else {
                stay |= uint64_t{0xFF} << at;
            }
        }
        return std::array<uint64_t, 2>{stay, moved};
    }();
    return (fields & masks[0]) | ((fields >> kShift) & masks[1]);
}

// The bytes of the `kCount` (up to 7) literals that start `bits`, one after another from a
// word's lowest byte (the bytes above are 0): three steps for all of them at once.
template <unsigned kCount>
inline uint64_t GatherLiterals(uint64_t bits) {
    static_assert(kCount <= 7 && kLiteralBits == 9);
    return GatherStep<kCount, 4>(GatherStep<kCount, 2>(GatherStep<kCount, 1>(bits >> 1)));
}

// Stores the eight bytes of `word` at `bytes`, the lowest first.
inline void StoreWord(uint8_t* bytes, uint64_t word) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(bytes, &word, sizeof word);
    } else {
        for (unsigned i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(word >> (8 * i));
    }
}
constexpr size_t kInputChunk = 64 * 1024;
constexpr size_t kInputSlack = 8;  // room to put back the bytes of a bit buffer
constexpr size_t kOutputChunk = 64 * 1024;
constexpr size_t kCopyOvershoot = 16;  // a word copy may write this far past a copy's end
// The fast loop decodes a group of literals and a copy between two checks of its room.
constexpr size_t kFastInput = 16;  // two word refills, each loading 8 bytes and taking up to 7
constexpr uint64_t kFastOutput = kLiteralGroup + kLongestCopy;

uint64_t LoadWord(const uint8_t* bytes) {
    uint64_t word = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&word, bytes, sizeof word);
    } else {
        for (unsigned i = 0; i < 8; ++i) word |= uint64_t{bytes[i]} << (8 * i);
    }
    return word;
}

}  // namespace

struct Exploder::State {
    // Input: either the own buffer, filled through the read callback, or a caller's span.
    std::array<uint8_t, kInputChunk + kInputSlack> inBuffer;  // left unset: only read where filled
    const uint8_t* in = inBuffer.data();
    size_t inPos = 0;
    size_t inEnd = 0;
    bool external = false;
    bool inputEnded = false;
    bool readFailed = false;
    ReadInput read = nullptr;
    void* readContext = nullptr;

    // Output: the window of 4096 bytes, then what is not yet flushed.
    std::array<uint8_t, kWindowSize + kOutputChunk + kLiteralGroup + kLongestCopy + kCopyOvershoot> out;  // likewise
    size_t outPos = 0;
    size_t flushed = 0;

    // Asks the read callback for more input once the buffer is used up: false when there
    // is none. Unless the input is a span or has ended, the buffer starts again at 0.
    bool Fetch() {
        if (external || inputEnded) return false;
        inPos = inEnd = 0;
        const ptrdiff_t got = read(readContext, inBuffer.data(), kInputChunk);
        if (got <= 0) {
            inputEnded = true;
            readFailed = got < 0;
            return false;
        }
        inEnd = std::min(static_cast<size_t>(got), kInputChunk);
        return true;
    }

    bool Flush(const Sink& sink) {
        const size_t size = outPos - flushed;
        flushed = outPos;
        return size == 0 || sink.write(sink.context, out.data() + outPos - size, size);
    }

    // Hands on the full buffer and keeps its last 4096 bytes as the window.
    bool FlushAndSlide(const Sink& sink) {
        if (!Flush(sink)) return false;
        std::memmove(out.data(), out.data() + outPos - kWindowSize, kWindowSize);
        outPos = flushed = kWindowSize;
        return true;
    }

    // kStore: the decoded bytes go to a sink; kWatched: a callback sees every token.
    template <bool kStore, bool kWatched>
    StreamEnd Decode(Sink sink, const Options& options);
    StreamEnd Decode(Sink sink, const Options& options);
};

namespace {

// The bit buffer and the input position, held by the decoding loop in locals of its own so
// that they stay in registers (a store of an output byte may alias any member of State).
// `count` bits of the stream wait in `bits`, the first in bit 0; bits above them are 0 or
// the true bits of the next input byte, never anything else.
struct BitReader {
    uint64_t bits = 0;
    unsigned count = 0;
    const uint8_t* p;      // next input byte
    const uint8_t* end;    // end of the input bytes at hand
    const uint8_t* start;  // start of the input buffer
    uint64_t base;         // stream offset of `start` (modulo 2^64: negative while Rest bytes lead)

    uint64_t Loaded() const { return base + static_cast<uint64_t>(p - start); }
    uint64_t BitPosition() const { return Loaded() * 8 - count; }

    uint32_t Take(unsigned n) {
        const uint32_t value = static_cast<uint32_t>(bits & Mask(n));
        bits >>= n;
        count -= n;
        return value;
    }
};

// Appends a copy at `dst`; the bytes `distance` back are in the buffer already. Moves
// words of 16 or 8 bytes and may write up to 15 bytes past the copy's end.
inline void CopyBytes(uint8_t* dst, uint32_t distance, uint32_t length) {
    const uint8_t* src = dst - distance;
    if (distance >= 16) {
        for (uint32_t i = 0; i < length; i += 16) std::memcpy(dst + i, src + i, 16);
    } else if (distance >= 8) {
        for (uint32_t i = 0; i < length; i += 8) std::memcpy(dst + i, src + i, 8);
    } else if (distance == 1) {
        std::memset(dst, *src, length);
    } else {
        // A short period repeats: once its first multiple of 8 or more bytes is written
        // byte by byte, the rest is a copy from that far back, in words.
        const uint32_t period = distance * ((8 + distance - 1) / distance);
        const uint32_t head = std::min(length, period);
        for (uint32_t i = 0; i < head; ++i) dst[i] = src[i];
        for (uint32_t i = head; i < length; i += 8) std::memcpy(dst + i, dst + i - period, 8);
    }
}

#ifdef TOLVA_CHECKS
bool bitExtractAllowed = true;
#endif

#if TOLVA_BIT_EXTRACT
// Whether the processor extracts scattered bits (BMI2's PEXT) in one quick step: not on
// the AMD family 17h, where the instruction is microcoded and far slower than the shifts.
bool HasFastBitExtract() {
    static const bool fast = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("bmi2") && !__builtin_cpu_is("amdfam17h");
    }();
#ifdef TOLVA_CHECKS
    if (!bitExtractAllowed) return false;
#endif
    return fast;
}

// The long run's loop of DecodeLiteralRun, eight literals at a time from the byte `q` and
// bit `bit` on, with the seven bytes whose flags fill one word taken out by a single bit
// extraction; moves `q` (and `o`, when storing) past the eights it decoded and gives how many.
template <bool kStore>
[[gnu::target("bmi2")]] [[gnu::noinline]] uint64_t ExtractEights(const uint8_t*& q, const uint8_t* end, unsigned bit,
                                                                 uint64_t most, uint8_t*& o) {
    constexpr uint64_t kEightFlags = kGroupFlags | (uint64_t{1} << (6 * kLiteralBits)) | (uint64_t{1} << 63);
    constexpr ptrdiff_t kEightInput = 17;
    uint64_t eight = 0;
    while (eight < most && end - q >= kEightInput) {
        const uint64_t low = LoadWord(q);
        const uint64_t high = LoadWord(q + 8);
        const uint64_t next = (low >> bit) | ((high << 1) << (63 - bit));
        if ((next & kEightFlags) != 0) break;
        if constexpr (kStore) {
            StoreWord(o, _pext_u64(next, ~kEightFlags) | (((high >> bit) & 0xFF) << 56));
            o += 8;
        }
        q += kLiteralBits;
        ++eight;
    }
    return eight;
}
#endif

// Decodes the run of literals that starts the bit buffer, which holds a whole token or
// more, with no token callback and `room` (kMostLiteralsAtOnce or more) bytes left below
// the limit; gives how many it decoded, and moves `o` on past them when they are stored.
// Six go at a time, the bit buffer refilled from a whole word after each six: they take 54
// bits, and such a refill leaves 56 or more. A run is 9 bits a literal throughout, so eight
// literals take 9 whole bytes: in a long run, from the byte and bit where it stands, eight
// go at a time, each eight read from two words whose places depend on nothing decoded
// before, and the bit buffer is taken up again where they stop; then six again. They stop
// at the limit, at the slide point and near the end of the input at hand; then three, two
// and one go while their flags are 0 and the bits are there.
template <bool kStore>
[[gnu::always_inline]] inline uint64_t DecodeLiteralRun(BitReader& r, uint8_t*& o, const uint8_t* slideAt,
                                                        uint64_t room) {
    uint64_t done = 0;
    // Six at a time, `most` times at the most: whether it went on that long.
    const auto sixes = [&](uint64_t most) {
        uint64_t groups = std::min(most, (room - done) / kLiteralGroup);
        if constexpr (kStore) {
            groups =
                o >= slideAt ? 0 : std::min<uint64_t>(groups, static_cast<uint64_t>(slideAt - o) / kLiteralGroup + 1);
        }
        uint64_t group = 0;
        while (group < groups && r.count >= kLiteralGroup * kLiteralBits && (r.bits & kGroupFlags) == 0) {
            if constexpr (kStore) {
                StoreWord(o, GatherLiterals<kLiteralGroup>(r.bits));
                o += kLiteralGroup;
            }
            r.bits >>= kLiteralGroup * kLiteralBits;
            r.count -= kLiteralGroup * kLiteralBits;
            ++group;
            // The refill's word step, written out: with its path for the input's end in the
            // loop too, checking runs a fifth slower.
            if (r.end - r.p < 8) break;
            r.bits |= LoadWord(r.p) << r.count;
            r.p += (63 - r.count) >> 3;
            r.count |= 56;  // 8 bits a byte taken: the low three bits of the count stay
        }
        done += group * kLiteralGroup;
        return group == most;
    };
    // Eight at a time, where every bit held came from the input at hand.
    const auto eights = [&]() {
        constexpr uint64_t kEightFlags = kGroupFlags | (uint64_t{1} << (6 * kLiteralBits)) | (uint64_t{1} << 63);
        constexpr ptrdiff_t kEightInput = 17;  // two words for eight, then one to take the bit buffer up from
        const uint64_t held = static_cast<uint64_t>(r.p - r.start) * 8;
        if (held < r.count) return;
        const uint64_t at = held - r.count;
        const uint8_t* q = r.start + at / 8;
        const unsigned bit = static_cast<unsigned>(at % 8);
        uint64_t most = (room - done) / 8;
        if constexpr (kStore) {
            most = o >= slideAt ? 0 : std::min<uint64_t>(most, static_cast<uint64_t>(slideAt - o) / 8 + 1);
        }
        uint64_t eight = 0;
#if TOLVA_BIT_EXTRACT
        if (HasFastBitExtract()) {
            eight = ExtractEights<kStore>(q, r.end, bit, most, o);
        } else
#endif
        {
            while (eight < most && r.end - q >= kEightInput) {
                const uint64_t low = LoadWord(q);
                const uint64_t high = LoadWord(q + 8);
                const uint64_t next = (low >> bit) | ((high << 1) << (63 - bit));  // the run's next 64 bits
                if ((next & kEightFlags) != 0) break;
                if constexpr (kStore) {
                    StoreWord(o, GatherLiterals<7>(next) | (((high >> bit) & 0xFF) << 56));
                    o += 8;
                }
                q += kLiteralBits;
                ++eight;
            }
        }
        if (eight == 0) return;
        done += eight * 8;
        r.bits = LoadWord(q) >> bit;
        r.p = q + (bit == 0 ? 7 : 8);
        r.count = bit == 0 ? 56 : 64 - bit;
    };
    // A run that goes on past two sixes is a long one, worth taking eight at a time.
    if (sixes(2)) {
        eights();
        sixes(UINT64_MAX);
    }
    if (room - done < kMostLiteralsAtOnce) return done;  // the checked path takes the rest
    constexpr uint64_t kThreeFlags = 1 | (uint64_t{1} << kLiteralBits) | (uint64_t{1} << (2 * kLiteralBits));
    while (r.count >= 3 * kLiteralBits && (r.bits & kThreeFlags) == 0) {
        if constexpr (kStore) {
            o[0] = static_cast<uint8_t>(r.bits >> 1);
            o[1] = static_cast<uint8_t>(r.bits >> (kLiteralBits + 1));
            o[2] = static_cast<uint8_t>(r.bits >> (2 * kLiteralBits + 1));
            o += 3;
        }
        r.bits >>= 3 * kLiteralBits;
        r.count -= 3 * kLiteralBits;
        done += 3;
    }
    constexpr uint64_t kTwoFlags = 1 | (uint64_t{1} << kLiteralBits);
    if (r.count >= 2 * kLiteralBits && (r.bits & kTwoFlags) == 0) {
        if constexpr (kStore) {
            o[0] = static_cast<uint8_t>(r.bits >> 1);
            o[1] = static_cast<uint8_t>(r.bits >> (kLiteralBits + 1));
            o += 2;
        }
        r.bits >>= 2 * kLiteralBits;
        r.count -= 2 * kLiteralBits;
        done += 2;
    }
    if (r.count >= kLiteralBits && (r.bits & 1) == 0) {
        if constexpr (kStore) *o++ = static_cast<uint8_t>(r.bits >> 1);
        r.bits >>= kLiteralBits;
        r.count -= kLiteralBits;
        ++done;
    }
    return done;
}

}  // namespace

template <bool kStore, bool kWatched>
StreamEnd Exploder::State::Decode(Sink sink, const Options& options) {
    // The options in locals too: the loop's stores may not make them be read again.
    const uint64_t limit = options.outputLimit;
    const SeeToken see = options.see;
    void* const seeContext = options.seeContext;

    BitReader r;
    r.start = in;
    r.p = in + inPos;
    r.end = in + inEnd;
    r.base = 0 - static_cast<uint64_t>(inPos);
    uint8_t* o = out.data() + outPos;
    uint8_t* const slideAt = out.data() + kWindowSize + kOutputChunk;

    // Fills the bit buffer to at least 57 bits, or as far as the input goes.
    const auto refill = [&]() {
        if (r.end - r.p >= 8) {
            r.bits |= LoadWord(r.p) << r.count;
            const unsigned take = (63 - r.count) >> 3;
            r.p += take;
            r.count += take * 8;
            return;
        }
        while (r.count <= 56) {
            if (r.p == r.end) {
                if (external || inputEnded) return;
                r.base += static_cast<uint64_t>(r.end - r.start);  // every byte of it is loaded
                const bool more = Fetch();
                r.p = in + inPos;
                r.end = in + inEnd;
                if (!more) return;
            }
            r.bits |= uint64_t{*r.p++} << r.count;
            r.count += 8;
        }
    };
    const auto need = [&](unsigned n) {
        if (r.count < n) refill();
        return r.count >= n;
    };

    // Gives the whole bytes left in the bit buffer back to the input, so that they are the
    // first that Rest() shows and the next stream reads.
    const auto putBack = [&]() {
        const size_t back = (r.count - r.count % 8) / 8;  // the padding below them is checked
        const size_t pos = static_cast<size_t>(r.p - in);
        const size_t stop = static_cast<size_t>(r.end - in);
        if (external || pos >= back) {
            inPos = pos - back;  // those bytes still stand just before the next one
            inEnd = stop;
            return;
        }
        uint8_t saved[8];
        for (size_t i = 0; i < back; ++i) saved[i] = static_cast<uint8_t>(r.bits >> (r.count % 8 + 8 * i));
        std::memmove(inBuffer.data() + back, inBuffer.data() + pos, stop - pos);
        std::memcpy(inBuffer.data(), saved, back);
        inEnd = stop - pos + back;
        inPos = 0;
    };

    StreamEnd end;
    uint64_t decoded = 0;
    const auto fail = [&](StreamFault fault, uint64_t bit) {
        end.fault = fault;
        end.faultBit = bit;
        end.decoded = decoded;
        outPos = static_cast<size_t>(o - out.data());
        if (kStore && fault != StreamFault::WriteRefused) Flush(sink);  // what was decoded before the fault
        inPos = inEnd;                                                  // nothing of a broken stream is left for Rest()
        return end;
    };
    const auto cut = [&]() {
        return fail(readFailed ? StreamFault::ReadFailed : StreamFault::TruncatedStream, r.Loaded() * 8);
    };

    // Header: two whole bytes.
    if (!need(16)) return fail(readFailed ? StreamFault::ReadFailed : StreamFault::TruncatedHeader, r.Loaded() * 8);
    end.literalMode = static_cast<uint8_t>(r.Take(8));
    end.dictionaryCode = static_cast<uint8_t>(r.Take(8));
    const uint8_t highestMode = options.packedHeader ? kBinaryLiterals : kCodedLiterals;
    if (end.literalMode > highestMode) return fail(StreamFault::BadLiteralMode, 0);
    const uint8_t lowestCode = options.packedHeader ? kPackDictionaryCode : 4;
    if (end.dictionaryCode < lowestCode || end.dictionaryCode > kPackDictionaryCode) {
        return fail(StreamFault::BadDictionaryCode, 8);
    }
    const unsigned longBits = end.dictionaryCode;
    const detail::DistanceStart* const twoDistances = detail::kDistanceStart<kTwoByteLowBits>.data();
    const detail::DistanceStart* const longDistances = longBits == 6   ? detail::kDistanceStart<6>.data()
                                                       : longBits == 5 ? detail::kDistanceStart<5>.data()
                                                                       : detail::kDistanceStart<4>.data();
    const uint32_t longMask = static_cast<uint32_t>(Mask(longBits));

    for (;;) {
        if (kStore && o >= slideAt) {
            outPos = static_cast<size_t>(o - out.data());
            if (!FlushAndSlide(sink)) return fail(StreamFault::WriteRefused, r.BitPosition());
            o = out.data() + outPos;
        }
        if constexpr (!kWatched) {
            // The fast loop: while the input, the buffer and the limit leave room for a group
            // of literals and a copy, neither needs a check of its own. The literals that
            // lead the bit buffer are counted from their flags rather than tested one by one,
            // and six bytes are stored whatever the count: where fewer are literals, the copy
            // after them overwrites the rest. Whether a copy comes next is then no branch of
            // its own, the one a processor guesses worst. The copy's length code is looked up
            // in the bits as they stood before the refill after the literals (five of them
            // leave 11 bits of a refill, more than the lookup's 8), so that the refill does
            // not hold the lookup up; the tables give each bit count summed.
            while (r.end - r.p >= static_cast<ptrdiff_t>(kFastInput) && (!kStore || o < slideAt) &&
                   limit - decoded >= kFastOutput) {
                r.bits |= LoadWord(r.p) << r.count;
                r.p += (63 - r.count) >> 3;
                r.count |= 56;
                if constexpr (kStore) StoreWord(o, GatherLiterals<kLiteralGroup>(r.bits));
                const uint64_t flags = r.bits & kGroupFlags;
                if (flags == 0) {
                    // Six literals, maybe a long run, which goes on in the loop made for one.
                    if constexpr (kStore) o += kLiteralGroup;
                    decoded += kLiteralGroup;
                    r.bits >>= kLiteralGroup * kLiteralBits;
                    r.count -= kLiteralGroup * kLiteralBits;
                    r.bits |= LoadWord(r.p) << r.count;
                    r.p += (63 - r.count) >> 3;
                    r.count |= 56;
                    if ((r.bits & kGroupFlags) == 0 && (!kStore || o < slideAt)) {
                        decoded += DecodeLiteralRun<kStore>(r, o, slideAt, limit - decoded);
                    }
                    continue;
                }
                // Bits up to the first flag that is 1: 9 for each literal before it.
                const unsigned literalBits = static_cast<unsigned>(std::countr_zero(flags));
                const unsigned literals = literalBits / kLiteralBits;
                if constexpr (kStore) o += literals;
                decoded += literals;
                const uint64_t copyBits = r.bits >> literalBits;  // the copy's flag first
                r.count -= literalBits;
                r.bits = copyBits | (LoadWord(r.p) << r.count);
                r.p += (63 - r.count) >> 3;
                r.count |= 56;

                const detail::CopyStart copy = detail::kCopyStart[copyBits & Mask(1 + detail::kLengthPeekBits)];
                const uint32_t length =
                    copy.length + static_cast<uint32_t>((copyBits >> copy.extraShift) & copy.extraMask);
                if (length == detail::kEndMarkLength + 2) break;  // the careful path ends the stream
                r.bits >>= copy.bits;
                r.count -= copy.bits;
                const detail::DistanceStart* const distances = copy.twoBytes ? twoDistances : longDistances;
                const uint32_t lowMask = copy.twoBytes ? Mask(kTwoByteLowBits) : longMask;
                const detail::DistanceStart code = distances[r.bits & Mask(detail::kDistancePeekBits)];
                const uint32_t distance = code.distance + (static_cast<uint32_t>(r.bits >> code.codeBits) & lowMask);
                r.bits >>= code.bits;
                r.count -= code.bits;
                if (distance > decoded) {
                    return fail(StreamFault::CopyBeforeStart, r.BitPosition() - copy.bits - code.bits);
                }
                if constexpr (kStore) {
                    CopyBytes(o, distance, length);
                    o += length;
                }
                decoded += length;
            }
            if (kStore && o >= slideAt) continue;
        }
        if (r.count < kLongestToken) refill();
        const bool checked = r.count < kLongestToken;
        if (checked && r.count < 1) return cut();

        if ((r.bits & 1) == 0) {
            // Literals: the flag, then the byte; as many as the bit buffer holds. With no
            // limit near and no token callback, the bits are all there is to look at.
            if (!kWatched && !checked && limit - decoded >= kMostLiteralsAtOnce) {
                decoded += DecodeLiteralRun<kStore>(r, o, slideAt, limit - decoded);
                continue;
            }
            do {
                if (checked && r.count < kLiteralBits) return cut();
                if (decoded >= limit) return fail(StreamFault::OutputTooLong, r.BitPosition());
                if (kWatched)
                    see(seeContext, Token{false, decoded, r.BitPosition(), static_cast<uint8_t>(r.bits >> 1), 0, 0});
                const uint8_t byte = static_cast<uint8_t>(r.Take(kLiteralBits) >> 1);
                if constexpr (kStore) *o++ = byte;
                ++decoded;
            } while (!checked && r.count >= kLiteralBits && (r.bits & 1) == 0);
            continue;
        }

        // Copy or end mark: the flag, the length code, its extra bits.
        const detail::LengthDecode lengthCode = detail::kLengthDecode[(r.bits >> 1) & Mask(detail::kLengthPeekBits)];
        const unsigned lengthBits = 1u + lengthCode.codeBits + lengthCode.extraBits;
        if (checked && r.count < lengthBits) return cut();
        const uint32_t lengthField = r.Take(lengthBits);
        const uint32_t lengthValue = lengthCode.base + (lengthField >> (1 + lengthCode.codeBits));
        if (lengthValue == detail::kEndMarkLength) {
            end.endBit = r.BitPosition();
            end.streamBytes = (end.endBit + 7) / 8;
            end.decoded = decoded;
            const unsigned pad = static_cast<unsigned>(end.streamBytes * 8 - end.endBit);
            if ((r.bits & Mask(pad)) != 0) return fail(StreamFault::NonZeroPadding, end.endBit);
            outPos = static_cast<size_t>(o - out.data());
            if (kStore && !Flush(sink)) return fail(StreamFault::WriteRefused, end.endBit);
            putBack();
            end.fault = StreamFault::None;
            return end;
        }
        const uint32_t length = lengthValue + 2;

        // The distance code and its low bits.
        const detail::Lookup distanceCode = detail::kDistanceLookup[r.bits & Mask(detail::kDistancePeekBits)];
        const unsigned lowBits = length == 2 ? kTwoByteLowBits : longBits;
        const unsigned distanceBits = distanceCode.bits + lowBits;
        if (checked && r.count < distanceBits) return cut();
        const uint32_t distanceField = r.Take(distanceBits);
        const uint32_t distance =
            ((uint32_t{distanceCode.symbol} << lowBits) | (distanceField >> distanceCode.bits)) + 1;

        // Where the token began, worked out only when it is wanted.
        const auto tokenBit = [&]() { return r.BitPosition() - lengthBits - distanceBits; };
        if (distance > decoded) return fail(StreamFault::CopyBeforeStart, tokenBit());
        if (length > limit - decoded) return fail(StreamFault::OutputTooLong, tokenBit());
        if constexpr (kStore) {
            CopyBytes(o, distance, length);
            o += length;
        }
        if (kWatched) see(seeContext, Token{true, decoded, tokenBit(), 0, static_cast<uint16_t>(length), distance});
        decoded += length;
    }
}

StreamEnd Exploder::State::Decode(Sink sink, const Options& options) {
    const bool watched = options.see != nullptr;
    if (sink.write) return watched ? Decode<true, true>(sink, options) : Decode<true, false>(sink, options);
    return watched ? Decode<false, true>(sink, options) : Decode<false, false>(sink, options);
}

#ifdef TOLVA_CHECKS
void AllowBitExtract(bool allow) { bitExtractAllowed = allow; }
#endif

Exploder::Exploder() : state_(new State) {}  // not value-initialized: the buffers need no zeros
Exploder::~Exploder() = default;

StreamEnd Exploder::Run(ReadInput read, void* readContext, Sink sink, const Options& options) {
    State& s = *state_;
    if (s.external) {
        s.external = false;
        s.in = s.inBuffer.data();
        s.inPos = s.inEnd = 0;
    }
    s.read = read;
    s.readContext = readContext;
    s.inputEnded = false;
    s.readFailed = false;
    s.outPos = s.flushed = 0;
    return s.Decode(sink, options);
}

std::span<const uint8_t> Exploder::Rest() const {
    const State& s = *state_;
    return {s.in + s.inPos, s.inEnd - s.inPos};
}

void Exploder::Reset() {
    State& s = *state_;
    s.external = false;
    s.in = s.inBuffer.data();
    s.inPos = s.inEnd = 0;
}

StreamEnd ExplodeBytes(std::span<const uint8_t> stream, Sink sink, const Options& options) {
    Exploder exploder;
    return exploder.RunOver(stream, sink, options);
}

StreamEnd Exploder::RunOver(std::span<const uint8_t> input, Sink sink, const Options& options) {
    State& s = *state_;
    s.external = true;
    s.in = input.data();
    s.inPos = 0;
    s.inEnd = input.size();
    s.inputEnded = true;
    s.readFailed = false;
    s.outPos = s.flushed = 0;
    return s.Decode(sink, options);
}

// ============================================================================================
// Messages
// ============================================================================================

const char* DescribeFault(StreamFault fault) {
    switch (fault) {
        case StreamFault::None: return "OK";
        case StreamFault::TruncatedHeader: return "stream header cut short";
        case StreamFault::BadLiteralMode: return "bad literal mode";
        case StreamFault::BadDictionaryCode: return "bad dictionary-size code";
        case StreamFault::TruncatedStream: return "stream ends early";
        case StreamFault::CopyBeforeStart: return "copy reaches before the start of the data";
        case StreamFault::NonZeroPadding: return "padding after the end mark is not zero";
        case StreamFault::OutputTooLong: return "decoded data longer than the limit";
        case StreamFault::WriteRefused: return "output refused";
        case StreamFault::ReadFailed: return "read error";
    }
    return "unknown fault";
}

std::string StreamEnd::Describe() const {
    if (ok()) return DescribeFault(fault);
    std::ostringstream text;
    text << DescribeFault(fault) << " at byte " << FaultByte();
    return text.str();
}

}  // namespace explode
