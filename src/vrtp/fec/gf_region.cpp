/*
 * Multiplies byte regions by GF(2^8) constants and XORs the products together, for a single region
 * or for a whole matrix of dot products. Multiplication distributes over XOR, so a product can be
 * put together from two 16-entry tables, one per nibble, which a byte shuffle looks up for many
 * bytes at once. On x86-64 the vector kernels handle full chunks and return the number of bytes
 * done, and the multiplication table finishes the rest. The split tables of the dot products are
 * cached per thread. On other processors the table does all the work.
 */
#include "vrtp/fec/gf_region.h"

#include <cstring>
#include <utility>
#include <vector>

#include "vrtp/fec/cauchy_rs.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vrtp {

// It serves both as the tail of the vector path and as the whole path without one, so it has to
// accept short lengths, including 0.
void GfRegionMulAddTable(uint8_t *dst, const uint8_t *mulRow, const uint8_t *src, uint32_t len)
{
    uint32_t t = 0;
    for (; t + 4 <= len; t += 4) {
        dst[t] ^= mulRow[src[t]];
        dst[t + 1] ^= mulRow[src[t + 1]];
        dst[t + 2] ^= mulRow[src[t + 2]];
        dst[t + 3] ^= mulRow[src[t + 3]];
    }
    for (; t < len; ++t) {
        dst[t] ^= mulRow[src[t]];
    }
}

#if defined(__x86_64__)

namespace {

// Handles whole 32-byte chunks only, leaving up to 31 bytes to the caller. The function is
// compiled for AVX2 whatever the build flags are, so a call without a HasAvx2 check can end in an
// illegal instruction.
__attribute__((target("avx2"))) uint32_t MulAddAvx2(uint8_t *dst, const uint8_t *mulRow, const uint8_t *src,
                                                    uint32_t len)
{
    alignas(16) uint8_t low[16];
    alignas(16) uint8_t high[16];
    // For a source byte 0xA7 the product is low[7] ^ high[0xA], that is mulRow[0x07] ^
    // mulRow[0xA0].
    for (uint32_t x = 0; x < 16; ++x) {
        low[x] = mulRow[x];
        high[x] = mulRow[x << 4];
    }
    // The 256-bit byte shuffle looks up within each 128-bit half, so both halves need their own
    // copy of the table.
    const __m256i tableLow = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i *>(low)));
    const __m256i tableHigh = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i *>(high)));
    const __m256i mask = _mm256_set1_epi8(0x0F);
    uint32_t t = 0;
    for (; t + 32 <= len; t += 32) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src + t));
        const __m256i lo = _mm256_and_si256(s, mask);
        // The shift works on 64-bit lanes and drags in bits of the neighbouring byte. The mask
        // removes them and keeps the index below 16; an index byte with its top bit set would make
        // the shuffle return 0.
        const __m256i hi = _mm256_and_si256(_mm256_srli_epi64(s, 4), mask);
        const __m256i product =
            _mm256_xor_si256(_mm256_shuffle_epi8(tableLow, lo), _mm256_shuffle_epi8(tableHigh, hi));
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(dst + t));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst + t), _mm256_xor_si256(d, product));
    }
    return t;
}

// Bounds the accumulator array of DotAvx2 and the number of AVX-512 kernels; GfDotProducts sends
// larger row counts to the table path.
constexpr uint32_t kMaxRows = 16;

// The split tables of every coefficient, input-major: 16 products of the
// low nibble, then 16 of the high nibble.
// The last coefficient matrix's tables are kept: a stream codes group after
// group with the same matrix.
const uint8_t *SplitTables(const CauchyRS &field, uint32_t rows, const uint8_t *coef, uint32_t cols)
{
    // The returned pointer holds until this thread asks for another matrix, which overwrites the
    // tables and may move them. Being thread-local, the cache needs no lock.
    thread_local std::vector<uint8_t> tables;
    thread_local std::vector<uint8_t> lastCoef;
    thread_local uint32_t lastRows = 0;
    const size_t count = static_cast<size_t>(rows) * cols;
    // For a nonzero row count, equal rows and equal count imply equal cols, so cols is not stored.
    if (rows == lastRows && lastCoef.size() == count && std::memcmp(lastCoef.data(), coef, count) == 0) {
        return tables.data();
    }
    lastRows = rows;
    lastCoef.assign(coef, coef + count);
    tables.resize(static_cast<size_t>(rows) * cols * 32);
    for (uint32_t i = 0; i < rows; ++i) {
        for (uint32_t j = 0; j < cols; ++j) {
            // The tables of all rows for one input lie side by side, in the order the kernels read
            // them: with 3 rows, input 2 and row 1 start at (2 * 3 + 1) * 32 = 224.
            uint8_t *t = &tables[(static_cast<size_t>(j) * rows + i) * 32];
            const uint8_t *row = field.mulRow(coef[i * cols + j]);
            for (uint32_t x = 0; x < 16; ++x) {
                t[x] = row[x];
                t[16 + x] = row[x << 4];
            }
        }
    }
    return tables.data();
}

// Outputs in up to kMaxRows accumulators over 32-byte chunks from byte
// start on; returns the bytes done.
__attribute__((target("avx2"))) uint32_t DotAvx2(const uint8_t *tables, uint8_t *const *out, uint32_t rows,
                                                 const uint8_t *const *in, uint32_t cols, uint32_t start,
                                                 uint32_t len)
{
    const __m256i mask = _mm256_set1_epi8(0x0F);
    uint32_t t = start;
    for (; t + 32 <= len; t += 32) {
        // Sums are gathered here and stored once per chunk, so the old output contents do not
        // matter. More than kMaxRows rows would run past the array.
        __m256i acc[kMaxRows];
        for (uint32_t i = 0; i < rows; ++i) {
            acc[i] = _mm256_setzero_si256();
        }
        for (uint32_t j = 0; j < cols; ++j) {
            const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in[j] + t));
            const __m256i lo = _mm256_and_si256(s, mask);
            const __m256i hi = _mm256_and_si256(_mm256_srli_epi64(s, 4), mask);
            const uint8_t *tj = tables + static_cast<size_t>(j) * rows * 32;
            for (uint32_t i = 0; i < rows; ++i) {
                const __m256i tl =
                    _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(tj + i * 32)));
                const __m256i th = _mm256_broadcastsi128_si256(
                    _mm_loadu_si128(reinterpret_cast<const __m128i *>(tj + i * 32 + 16)));
                acc[i] = _mm256_xor_si256(
                    acc[i], _mm256_xor_si256(_mm256_shuffle_epi8(tl, lo), _mm256_shuffle_epi8(th, hi)));
            }
        }
        for (uint32_t i = 0; i < rows; ++i) {
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(out[i] + t), acc[i]);
        }
    }
    return t;
}

// The same over 64-byte chunks (AVX-512 byte shuffles), with the row count
// fixed at compile time so that the accumulators stay in registers.
template <uint32_t R>
__attribute__((target("avx512f,avx512bw"))) uint32_t DotAvx512Rows(const uint8_t *tables, uint8_t *const *out,
                                                                   const uint8_t *const *in, uint32_t cols,
                                                                   uint32_t len)
{
    const __m512i mask = _mm512_set1_epi8(0x0F);
    uint32_t t = 0;
    for (; t + 64 <= len; t += 64) {
        __m512i acc[R];
        for (uint32_t i = 0; i < R; ++i) {
            acc[i] = _mm512_setzero_si512();
        }
        for (uint32_t j = 0; j < cols; ++j) {
            const __m512i s = _mm512_loadu_si512(in[j] + t);
            const __m512i lo = _mm512_and_si512(s, mask);
            const __m512i hi = _mm512_and_si512(_mm512_srli_epi64(s, 4), mask);
            const uint8_t *tj = tables + static_cast<size_t>(j) * R * 32;
            for (uint32_t i = 0; i < R; ++i) {
                const __m512i tl =
                    _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i *>(tj + i * 32)));
                const __m512i th =
                    _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i *>(tj + i * 32 + 16)));
                // 0x96 is the truth table of a three-way XOR, so one instruction adds both nibble
                // products to the accumulator.
                acc[i] = _mm512_ternarylogic_epi64(acc[i], _mm512_shuffle_epi8(tl, lo), _mm512_shuffle_epi8(th, hi),
                                                   0x96);
            }
        }
        for (uint32_t i = 0; i < R; ++i) {
            _mm512_storeu_si512(out[i] + t, acc[i]);
        }
    }
    return t;
}

template <uint32_t... R>
uint32_t DotAvx512Dispatch(std::integer_sequence<uint32_t, R...>, const uint8_t *tables, uint8_t *const *out,
                           uint32_t rows, const uint8_t *const *in, uint32_t cols, uint32_t len)
{
    using Kernel = uint32_t (*)(const uint8_t *, uint8_t *const *, const uint8_t *const *, uint32_t, uint32_t);
    // Entry 0 is the kernel for one row and entry 15 the one for 16, hence the index rows - 1. A
    // row count of 0 would wrap, so it has to be stopped before this call.
    static constexpr Kernel kernels[] = {&DotAvx512Rows<R + 1>...};
    return kernels[rows - 1](tables, out, in, cols, len);
}

uint32_t DotAvx512(const uint8_t *tables, uint8_t *const *out, uint32_t rows, const uint8_t *const *in,
                   uint32_t cols, uint32_t len)
{
    // A return of 0 says that no byte was done, and the next pass then starts from the beginning.
    if (rows == 0 || rows > kMaxRows) {
        return 0;
    }
    return DotAvx512Dispatch(std::make_integer_sequence<uint32_t, kMaxRows>{}, tables, out, rows, in, cols, len);
}

bool HasAvx512()
{
    // The 512-bit byte shuffle belongs to AVX512BW, so the foundation set is not enough. The
    // static keeps the answer after the first call.
    static const bool has = __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0;
    return has;
}

bool HasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2") != 0;
    return has;
}

}  // namespace

bool GfRegionVectorised()
{
    return HasAvx2();
}

void GfRegionMulAdd(uint8_t *dst, const uint8_t *mulRow, const uint8_t *src, uint32_t len)
{
    uint32_t done = 0;
    // Filling the nibble tables costs 32 lookups, so short regions go straight to the full table.
    // Of 100 bytes the vector part does 96 and the table 4.
    if (len >= 64 && HasAvx2()) {
        done = MulAddAvx2(dst, mulRow, src, len);
    }
    GfRegionMulAddTable(dst + done, mulRow, src + done, len - done);
}

void GfDotProducts(const CauchyRS &field, uint8_t *const *out, uint32_t rows, const uint8_t *coef,
                   const uint8_t *const *in, uint32_t cols, uint32_t len)
{
    uint32_t done = 0;
    // The field is checked before SplitTables runs, because that reads the field's product rows.
    if (len >= 32 && rows <= kMaxRows && HasAvx2() && field.valid()) {
        const uint8_t *tables = SplitTables(field, rows, coef, cols);
        if (HasAvx512()) {
            done = DotAvx512(tables, out, rows, in, cols, len);
        }
        // For len 100 the AVX-512 pass ends at 64 and this one at 96, and the loop below does the
        // last 4 bytes. Without AVX-512 this pass starts at 0 and also ends at 96.
        done = DotAvx2(tables, out, rows, in, cols, done, len);
    }
    for (uint32_t i = 0; i < rows; ++i) {
        // The field call adds into its target, so the remaining bytes must start at zero. Those
        // before done are already final and must not be cleared.
        std::memset(out[i] + done, 0, len - done);
        for (uint32_t j = 0; j < cols; ++j) {
            field.matrix_multiply_add_list_table(out[i] + done, coef[i * cols + j], in[j] + done, len - done);
        }
    }
}

#else

// Keeps the contract of the vector build: the outputs are cleared first, so their old contents do
// not show in the sums.
void GfDotProducts(const CauchyRS &field, uint8_t *const *out, uint32_t rows, const uint8_t *coef,
                   const uint8_t *const *in, uint32_t cols, uint32_t len)
{
    for (uint32_t i = 0; i < rows; ++i) {
        std::memset(out[i], 0, len);
        for (uint32_t j = 0; j < cols; ++j) {
            field.matrix_multiply_add_list_table(out[i], coef[i * cols + j], in[j], len);
        }
    }
}

bool GfRegionVectorised()
{
    return false;
}

void GfRegionMulAdd(uint8_t *dst, const uint8_t *mulRow, const uint8_t *src, uint32_t len)
{
    GfRegionMulAddTable(dst, mulRow, src, len);
}

#endif

}  // namespace vrtp
