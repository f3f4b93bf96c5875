/*
 * Inserts and removes the 03 bytes that break up runs of zeros inside NAL units. The forward
 * passes carry a count of the zeros just seen and share one rule: after two zeros a byte of 3 or
 * less gets an escape, and the count starts again. Counting, listing positions and writing must
 * keep that rule identical, since the first two predict what the third produces. Stretches without
 * a zero pair are skipped with a scanner chosen once for the CPU. To undo a region, trim its end
 * byte first, then unescape it.
 */
#include "media_transport/nal_escape.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

// Both the inserted byte and the highest value that needs one in front of it. A 03 of the data is
// therefore escaped too, which keeps it distinct from an inserted one.
constexpr uint8_t kEscape = 0x03;
constexpr uint32_t kZeroRun = 2;

// True when the escaped region (length bytes, nonzero) needs the
// end-of-region byte: it ends in 00 followed by any number of 03s.
bool NeedsEndByte(const uint8_t *escaped, uint32_t length)
{
    uint32_t i = length;
    while (i > 0 && escaped[i - 1] == kEscape) {
        --i;
    }
    return i > 0 && escaped[i - 1] == 0;
}

}  // namespace

namespace {

uint32_t FindZeroPairTail(const uint8_t *data, uint32_t i, uint32_t length)
{
    for (; i + 1 < length; ++i) {
        if (data[i] == 0 && data[i + 1] == 0) {
            return i;
        }
    }
    return length;
}

#if defined(__x86_64__) || defined(__i386__)
// The zero bytes of 32 (AVX2) or 16 (SSE2) bytes at a time as a bit mask; a
// pair is two neighbouring bits, also across two blocks.
__attribute__((target("avx2"))) uint32_t FindZeroPairWide(const uint8_t *data, uint32_t length)
{
    const __m256i zero = _mm256_setzero_si256();
    uint32_t i = 0;
    uint32_t carry = 0;
    // 64 bytes a step while far from the end.
    for (; i + 64 <= length; i += 64) {
        const auto lo = static_cast<uint32_t>(_mm256_movemask_epi8(
            _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(data + i)), zero)));
        const auto hi = static_cast<uint32_t>(_mm256_movemask_epi8(
            _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(data + i + 32)), zero)));
        const uint64_t m = static_cast<uint64_t>(hi) << 32 | lo;
        // A pair may straddle two blocks: carry holds the zero bit of the previous block's last
        // byte, and bit 0 of m is this block's first byte. Such a pair comes before any pair
        // inside the block, so it is tested first.
        if ((carry & m & 1U) != 0) {
            return i - 1;
        }
        // Bit k survives when bytes k and k + 1 are both zero: m = 0110 gives 0110 & 0011 = 0010,
        // a pair starting at byte 1. The top bit has no neighbour here and moves on in carry.
        const uint64_t pairs = m & (m >> 1);
        if (pairs != 0) {
            return i + static_cast<uint32_t>(__builtin_ctzll(pairs));
        }
        carry = static_cast<uint32_t>(m >> 63);
    }
    for (; i + 32 <= length; i += 32) {
        const auto m = static_cast<uint32_t>(_mm256_movemask_epi8(
            _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(data + i)), zero)));
        if ((carry & m & 1U) != 0) {
            return i - 1;
        }
        const uint32_t pairs = m & (m >> 1);
        if (pairs != 0) {
            return i + static_cast<uint32_t>(__builtin_ctz(pairs));
        }
        carry = m >> 31;
    }
    // The tail scan starts at i, so it would miss a pair made of the last block's final byte and
    // data[i].
    if (carry != 0 && i < length && data[i] == 0) {
        return i - 1;
    }
    return FindZeroPairTail(data, i, length);
}
#endif

uint32_t FindZeroPairNarrow(const uint8_t *data, uint32_t length)
{
    uint32_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    uint32_t carry = 0;
    for (; i + 16 <= length; i += 16) {
        const auto m = static_cast<uint32_t>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i)), zero)));
        if ((carry & m & 1U) != 0) {
            return i - 1;
        }
        const uint32_t pairs = m & (m >> 1);
        if (pairs != 0) {
            return i + static_cast<uint32_t>(__builtin_ctz(pairs));
        }
        carry = m >> 15;
    }
    if (carry != 0 && i < length && data[i] == 0) {
        return i - 1;
    }
#endif
    return FindZeroPairTail(data, i, length);
}

using FindZeroPairFn = uint32_t (*)(const uint8_t *, uint32_t);

FindZeroPairFn ChooseFindZeroPair()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    // AVX2 instructions fault on a CPU without them, so the choice is made at run time.
    if (__builtin_cpu_supports("avx2")) {
        return &FindZeroPairWide;
    }
#endif
    return &FindZeroPairNarrow;
}

}  // namespace

uint32_t NalFindZeroPair(const uint8_t *data, uint32_t length)
{
    // The first call makes the choice; C++ initializes a local static once even when threads race
    // here.
    static const FindZeroPairFn find = ChooseFindZeroPair();
    return find(data, length);
}

uint32_t NalEscapeZerosBefore(const uint8_t *data, uint32_t pos, uint32_t floor)
{
    uint32_t zeros = 0;
    while (zeros < kZeroRun && pos > floor && data[pos - 1] == 0) {
        ++zeros;
        --pos;
    }
    return zeros;
}

// The carried count finds escapes across a piece boundary: 41 00 leaves it at 1, and 00 01 then
// counts one extra byte, which a fresh count of 0 would miss. The end byte is not included.
uint32_t NalEscapeCount(const uint8_t *src, uint32_t length, uint32_t *zerosInOut)
{
    uint32_t extra = 0;
    uint32_t zeros = *zerosInOut;
    uint32_t i = 0;
    while (i < length) {
        if (zeros == 0) {
            // Nothing is inserted before the next pair of zeros.
            const uint32_t next = i + NalFindZeroPair(src + i, length - i);
            if (next >= length) {
                // A single zero may end the piece.
                zeros = length > i && src[length - 1] == 0 ? 1 : 0;
                i = length;
                break;
            }
            i = next;
        }
        const uint8_t b = src[i++];
        if (zeros >= kZeroRun && b <= kEscape) {
            ++extra;
            // The inserted byte breaks the run, so a zero after it counts as the first of a new
            // one: five zeros become 00 00 03 00 00 03 00, two extra bytes.
            zeros = 0;
        }
        zeros = b == 0 ? zeros + 1 : 0;
    }
    *zerosInOut = zeros > kZeroRun ? kZeroRun : zeros;
    return extra;
}

bool NalEscapeNeedsEndByte(const uint8_t *src, uint32_t length)
{
    // Inserted bytes are 03s that are never last, so the raw tail tells
    // whether the escaped form ends in 00 03*.
    uint32_t i = length;
    while (i > 0 && src[i - 1] == kEscape) {
        --i;
    }
    return i > 0 && src[i - 1] == 0;
}

// This is exactly the growth of NalEscapeWrite for the same arguments, so length plus the result
// sizes its destination.
uint32_t NalEscapeExtra(const uint8_t *src, uint32_t length, uint32_t zerosBefore)
{
    uint32_t zeros = zerosBefore;
    const uint32_t extra = NalEscapeCount(src, length, &zeros);
    return NalEscapeNeedsEndByte(src, length) ? extra + 1 : extra;
}

// With base 100, the bytes 41 00 00 01 00 yield 103 for the 01 and 105 for the end byte.
void NalEscapePositions(const uint8_t *src, uint32_t length, uint32_t zerosBefore, uint32_t base,
                        std::vector<uint32_t> *out)
{
    uint32_t zeros = zerosBefore;
    uint32_t i = 0;
    while (i < length) {
        if (zeros == 0) {
            i += NalFindZeroPair(src + i, length - i);
            if (i >= length) {
                break;
            }
        }
        const uint8_t b = src[i];
        if (zeros >= kZeroRun && b <= kEscape) {
            out->push_back(base + i);
            zeros = 0;
        }
        zeros = b == 0 ? zeros + 1 : 0;
        ++i;
    }
    if (NalEscapeNeedsEndByte(src, length)) {
        out->push_back(base + length);
    }
}

uint32_t NalEscapeWrite(const uint8_t *src, uint32_t length, uint32_t zerosBefore, uint8_t *dst)
{
    uint32_t out = 0;
    uint32_t zeros = zerosBefore;
    for (uint32_t i = 0; i < length; ++i) {
        const uint8_t b = src[i];
        if (zeros >= kZeroRun && b <= kEscape) {
            dst[out++] = kEscape;
            zeros = 0;
        }
        dst[out++] = b;
        zeros = b == 0 ? zeros + 1 : 0;
    }
    if (out > 0 && NeedsEndByte(dst, out)) {
        dst[out++] = kEscape;
    }
    return out;
}

uint32_t NalEscapeTrimEnd(const uint8_t *data, uint32_t length)
{
    // The last 03 is dropped only when 00, or 00 and more 03s, stand before it: 41 00 03 becomes
    // 41 00, while 41 03 stays.
    if (length >= 2 && data[length - 1] == kEscape && NeedsEndByte(data, length - 1)) {
        return length - 1;
    }
    return length;
}

// Without the trim beforehand, the end byte of 41 00 03 would stay as data, because only one zero
// precedes it.
uint32_t NalUnescapeInPlace(uint8_t *data, uint32_t length, uint32_t zerosBefore)
{
    uint32_t out = 0;
    uint32_t zeros = zerosBefore;
    uint32_t i = 0;
    while (i < length) {
        if (zeros == 0) {
            // Bytes up to the next pair of zeros stay as they are.
            const uint32_t next = i + NalFindZeroPair(data + i, length - i);
            // Until the first removal both indexes are equal and nothing moves; afterwards source
            // and target can overlap, hence memmove.
            if (out != i) {
                std::memmove(data + out, data + i, next - i);
            }
            out += next - i;
            i = next;
            if (i == length) {
                break;
            }
        }
        const uint8_t b = data[i++];
        if (zeros >= kZeroRun && b == kEscape) {
            // Clearing the count keeps a data 03 that follows the inserted one: 00 00 03 03 gives
            // 00 00 03.
            zeros = 0;
            continue;
        }
        data[out++] = b;
        zeros = b == 0 ? zeros + 1 : 0;
    }
    return out;
}

int64_t NalEscapeFindTail(const uint8_t *data, uint32_t floor, uint32_t end, uint32_t count, uint8_t *raw)
{
    uint32_t found = 0;
    uint32_t i = end;
    // An inserted byte is a 03 with two zeros in front of it.
    const auto inserted = [&](uint32_t pos) {
        // Both zeros must lie at or after floor, so bytes in front of the region are never read.
        return data[pos] == kEscape && pos >= floor + 2 && data[pos - 1] == 0 && data[pos - 2] == 0;
    };
    while (found < count && i > floor) {
        --i;
        if (inserted(i)) {
            continue;
        }
        ++found;
        // The copy fills raw from its last slot down, so a walk that returns -1 may already have
        // written the later slots.
        if (raw != nullptr) {
            raw[count - found] = data[i];
        }
    }
    if (found < count) {
        return -1;
    }
    // For 00 00 03 01 55 and a count of 3, the walk takes 55 and 01, skips the 03, takes a zero
    // and returns position 1.
    return i;
}
