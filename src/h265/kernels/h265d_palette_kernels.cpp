/*
 * Rebuilds palette-coded blocks from index and escape maps held at luma resolution. The three size
 * entry points differ only in the template size; each runs the same per-component loop for luma,
 * Cb and Cr, which calls PaletteEscapeSample for escapes that need scaling. Nothing is kept
 * between calls, and the old content of the destination is not read.
 */
#include "h265/kernels/h265d_palette_kernels.h"

#include "h265/syntax/h265d_palette.h"

namespace dodada::h265dec {

namespace {

constexpr int32_t kLevelScale[6] = {40, 45, 51, 57, 64, 72};

// One component: positions of the output block at step `step` in the luma
// maps (1 for luma, 2 for chroma), read across with the transpose.
template <int32_t n>
void Component(const H265D_PALETTE_CU &pal, int32_t comp, uint8_t *dst, int32_t stride)
{
    constexpr int32_t kMaxQp = 51 + 6 * 2;  // Qp' of 8-bit samples stays below this
    const int32_t step = comp == 0 ? 1 : 2;
    const int32_t size = n / step;
    const bool bypass = pal.cu_transquant_bypass_flag != 0;
    int32_t qp = pal.aiQp[comp];
    // PaletteEscapeSample indexes kLevelScale with qp % 6 and shifts by qp / 6, so a negative
    // value must not get through.
    qp = qp < 0 ? 0 : (qp > kMaxQp ? kMaxQp : qp);
    const uint8_t *entries = pal.aucPalette[comp];
    for (int32_t y = 0; y < size; ++y) {
        for (int32_t x = 0; x < size; ++x) {
            // Transposing swaps only the map coordinates: chroma sample x = 3, y = 1 reads row 6,
            // column 2 instead of row 2, column 6.
            const int32_t my = pal.palette_transpose_flag != 0 ? x * step : y * step;
            const int32_t mx = pal.palette_transpose_flag != 0 ? y * step : x * step;
            uint8_t sample = 0;
            if (pal.aucEscapeMap[my][mx] != 0) {
                const uint32_t escape = pal.ausEscape[comp][my][mx];
                sample = bypass ? static_cast<uint8_t>(escape > 255 ? 255 : escape) : PaletteEscapeSample(escape, qp);
            } else {
                // The mask bounds the index only while kPaletteEntries is a power of two.
                sample = entries[pal.ausIndexMap[my][mx] & (kPaletteEntries - 1)];
            }
            dst[y * stride + x] = sample;
        }
    }
}

template <int32_t n>
void RecFromPalette(int32_t lumaStride, int32_t chromaStride, const void *cu, uint8_t *luma, uint8_t *cb, uint8_t *cr)
{
    const auto &pal = *static_cast<const H265D_PALETTE_CU *>(cu);
    Component<n>(pal, 0, luma, lumaStride);
    Component<n>(pal, 1, cb, chromaStride);
    Component<n>(pal, 2, cr, chromaStride);
}

}  // namespace

uint8_t PaletteEscapeSample(uint32_t escape, int32_t qp)
{
    // The scale doubles every six qp steps, and 32 rounds the shift by 6: escape 10 at qp 28 gives
    // ((10 * 64) << 4) + 32 = 10272, then 160. 64 bits hold the product of a full 32-bit escape at
    // qp 63.
    const int64_t value = ((static_cast<int64_t>(escape) * kLevelScale[qp % 6]) << (qp / 6)) + 32;
    const int64_t sample = value >> 6;
    return static_cast<uint8_t>(sample > 255 ? 255 : sample);
}

void GetRecFromPalette8x8(int32_t lumaStride, int32_t chromaStride, const void *cu, uint8_t *luma, uint8_t *cb,
                          uint8_t *cr)
{
    RecFromPalette<8>(lumaStride, chromaStride, cu, luma, cb, cr);
}

void GetRecFromPalette16x16(int32_t lumaStride, int32_t chromaStride, const void *cu, uint8_t *luma, uint8_t *cb,
                            uint8_t *cr)
{
    RecFromPalette<16>(lumaStride, chromaStride, cu, luma, cb, cr);
}

void GetRecFromPalette32x32(int32_t lumaStride, int32_t chromaStride, const void *cu, uint8_t *luma, uint8_t *cb,
                            uint8_t *cr)
{
    RecFromPalette<32>(lumaStride, chromaStride, cu, luma, cb, cr);
}

}  // namespace dodada::h265dec
