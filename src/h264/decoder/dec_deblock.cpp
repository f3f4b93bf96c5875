#include "h264/decoder/dec_deblock.h"

#include <cstddef>
#include <cstring>

#include "h264/decoder/dec_dpb.h"
#include "h264/decoder/dec_quant_tables.h"
#include "h264/common/kernel_common.h"
#include "h264/common/loop_filter_tables.h"
#include "h264/common/nonzero_mask.h"

namespace dodada::h264dec {

namespace {

namespace k = dodada::h264;

bool IsIntra(const mb_info *mb)
{
    return mb->mbType < kMbInter;
}

// 8x8 quadrant of a raster 4x4 block.
int32_t Quadrant(int32_t blk)
{
    return (blk >> 3) * 2 + ((blk & 3) >> 1);
}

// 1 where the uncoded block pb of inter macroblock p and the uncoded block
// qb of inter macroblock q reference different pictures or their vectors
// differ by 4 or more quarter samples in a component, else 0; without a
// branch, so that the four segments of an edge are tested in one run.
inline uint32_t MotionDiffers(const mb_info *p, int32_t pb, const mb_info *q, int32_t qb)
{
    const uint32_t refs = p->refPic[Quadrant(pb)] != q->refPic[Quadrant(qb)] ? 1u : 0u;
    const int32_t dx = p->mv[pb][0] - q->mv[qb][0];
    const int32_t dy = p->mv[pb][1] - q->mv[qb][1];
    // |d| >= 4 as one unsigned comparison: d + 3 lies outside 0..6.
    const uint32_t farX = static_cast<uint32_t>(dx + 3) > 6u ? 1u : 0u;
    const uint32_t farY = static_cast<uint32_t>(dy + 3) > 6u ? 1u : 0u;
    return refs | farX | farY;
}

// One vector and one reference picture for the whole macroblock.
inline bool OneMotion(const mb_info *mb)
{
    return mb->mbType == kMbP16x16 || mb->mbType == kMbPSkip;
}

// Whether the left (top) macroblock edge is filtered.
bool EdgeFiltered(const mb_info *mb, bool inPicture, uint8_t sameSliceBit)
{
    if (!inPicture || mb->filter_idc == 1) {
        return false;
    }
    return mb->filter_idc == 0 || (mb->avail_flags & sameSliceBit) != 0;
}

// The coded-block mask with rows and columns swapped (bit 4y + x to bit
// 4x + y), so that a vertical edge's segments are one nibble as a
// horizontal edge's are in the raster mask.
inline uint32_t TransposeMask(uint32_t m)
{
    uint32_t t = (m ^ (m >> 3)) & 0x0A0Au;
    m ^= t ^ (t << 3);
    t = (m ^ (m >> 6)) & 0x00CCu;
    m ^= t ^ (t << 6);
    return m & 0xFFFFu;
}

// Four bytes of value v at the set bits of a nibble (bit s to byte s), by a
// table of the sixteen nibbles' 0/1 bytes.
inline uint32_t SpreadNibble(uint32_t nibble, uint32_t v)
{
    static constexpr uint32_t kBytes[16] = {
        0x00000000u, 0x00000001u, 0x00000100u, 0x00000101u, 0x00010000u, 0x00010001u, 0x00010100u, 0x00010101u,
        0x01000000u, 0x01000001u, 0x01000100u, 0x01000101u, 0x01010000u, 0x01010001u, 0x01010100u, 0x01010101u,
    };
    return kBytes[nibble & 0xFu] * v;
}

// Segment s of edge e in one direction: the raster blocks on either side
// (p in the neighbour for edge 0).
template <bool Vertical>
inline int32_t PBlock(int32_t e, int32_t s)
{
    return Vertical ? 4 * s + (e == 0 ? 3 : e - 1) : (e == 0 ? 12 : 4 * (e - 1)) + s;
}

template <bool Vertical>
inline int32_t QBlock(int32_t e, int32_t s)
{
    return Vertical ? 4 * s + e : 4 * e + s;
}

// The four strengths of edge e between inter macroblocks p and q as bytes:
// 2 where the coded nibble says either block has coefficients, else the
// motion test (1 or 0). Between two macroblocks of one motion each, one
// test stands for all four segments.
template <bool Vertical>
[[gnu::always_inline]] inline uint32_t InterEdge(const mb_info *p, const mb_info *q, int32_t e, uint32_t coded)
{
    const uint32_t codedBytes = SpreadNibble(coded, 0xFF);
    uint32_t motion = 0;
    if (OneMotion(p) && OneMotion(q)) {
        motion = MotionDiffers(p, 0, q, 0) * 0x01010101u;
    } else {
        for (int32_t s = 0; s < 4; ++s) {
            motion |= MotionDiffers(p, PBlock<Vertical>(e, s), q, QBlock<Vertical>(e, s)) << (8 * s);
        }
    }
    return (codedBytes & 0x02020202u) | (motion & ~codedBytes);
}

// Strengths of the four edges of one direction as words (byte s of word e:
// segment s of edge e); the neighbour holds p of edge 0 (null when that
// edge is not filtered).
template <bool Vertical>
[[gnu::always_inline]] inline void StrengthWords(const mb_info *mb, const mb_info *neighbour, uint32_t words[4])
{
    const bool intra = IsIntra(mb);
    const auto mask = [](const mb_info *m) -> uint32_t { return Vertical ? m->codedMaskT : m->codedMask; };
    if (neighbour == nullptr) {
        words[0] = 0;
    } else if (intra || IsIntra(neighbour)) {
        words[0] = 0x04040404u;
    } else {
        const uint32_t coded = ((mask(neighbour) >> 12) | mask(mb)) & 0xFu;
        words[0] = InterEdge<Vertical>(neighbour, mb, 0, coded);
    }
    if (intra) {
        words[1] = words[2] = words[3] = 0x03030303u;
        return;
    }
    // Bit 4e + s: either block of segment s of inner edge e is coded.
    const uint32_t own = mask(mb);
    const uint32_t inner = own | (own << 4);
    // One vector and one reference for the whole macroblock: only the
    // coefficients decide the inner edges.
    const bool oneMotion = OneMotion(mb);
    if (oneMotion && own == 0) {
        // Most skipped macroblocks: nothing inside is filtered.
        words[1] = words[2] = words[3] = 0;
        return;
    }
    for (int32_t e = 1; e < 4; ++e) {
        const uint32_t coded = (inner >> (4 * e)) & 0xFu;
        words[e] = oneMotion ? SpreadNibble(coded, 2) : InterEdge<Vertical>(mb, mb, e, coded);
    }
}

template <bool Vertical>
void Strengths(const mb_info *mb, const mb_info *neighbour, uint8_t bs[16])
{
    uint32_t words[4];
    StrengthWords<Vertical>(mb, neighbour, words);
    std::memcpy(bs, words, sizeof(words));
}

// Whether the macroblock edge to the neighbour (null: not filtered) has
// strength 0 in all four segments, decided only where that is quick: mb
// is of one motion without coefficients, the neighbour of one motion
// without coefficients along the edge and of the same motion. False
// leaves the question to the strengths.
template <bool Vertical>
[[gnu::always_inline]] inline bool QuietEdge(const mb_info *mb, const mb_info *neighbour)
{
    if (neighbour == nullptr) {
        return true;
    }
    const uint32_t mask = Vertical ? neighbour->codedMaskT : neighbour->codedMask;
    return OneMotion(neighbour) && (mask >> 12) == 0 && MotionDiffers(neighbour, 0, mb, 0) == 0;
}

// alpha, beta and the tC0 column (by strength 0..3) of each
// average QP for one pair of slice offsets: the edges look them up in one
// step instead of clipping the indices and reading three tables each.
struct EdgeLimits {
    uint8_t alpha;
    uint8_t beta;
    int8_t tc0[4];
};

struct PictureLimits {
    int32_t offsetA = 0;
    int32_t offsetB = 0;
    bool built = false;
    EdgeLimits byQp[52];

    // The table of the offsets of mb, rebuilt when they differ from those
    // it holds (a new slice with other offsets).
    const EdgeLimits *For(const mb_info *mb)
    {
        if (!built || mb->filter_offset_a != offsetA || mb->filter_offset_b != offsetB) {
            offsetA = mb->filter_offset_a;
            offsetB = mb->filter_offset_b;
            built = true;
            for (int32_t qp = 0; qp < 52; ++qp) {
                const int32_t indexA = k::Clip3(0, 51, qp + offsetA);
                const int32_t indexB = k::Clip3(0, 51, qp + offsetB);
                EdgeLimits &l = byQp[qp];
                l.alpha = k::LOOPFILTER_ALPHA_TABLE[indexA];
                l.beta = k::LOOPFILTER_BETA_TABLE[indexB];
                for (int32_t bs = 0; bs < 4; ++bs) {
                    l.tc0[bs] = k::LOOPFILTER_TC0_TABLE[indexA][bs];
                }
            }
        }
        return byQp;
    }
};

// The tc bytes of an edge's four segments (strengths 1..3 in the bytes of
// strength) from the tC0 column of its limits, plus one for chroma; an
// edge of one strength throughout (most are) takes one look-up.
inline void TcBytes(const EdgeLimits &l, uint32_t strength, int32_t plus, int8_t tc[4])
{
    const uint32_t first = strength & 0xFFu;
    uint32_t word = 0;
    if (strength == first * 0x01010101u) {
        word = static_cast<uint8_t>(l.tc0[first] + plus) * 0x01010101u;
    } else {
        for (int32_t i = 0; i < 4; ++i) {
            word |= uint32_t{static_cast<uint8_t>(l.tc0[(strength >> (8 * i)) & 0xFFu] + plus)} << (8 * i);
        }
    }
    std::memcpy(tc, &word, sizeof(word));
}

// One luma edge: pix the edge's first sample q0, the average QP of its two
// sides, its four strengths (4 in every byte or in none).
template <bool Vertical>
[[gnu::always_inline]] inline void FilterLumaEdge(const H264D_KERNEL_TABLE &kernels, const EdgeLimits *limits,
                                                  uint8_t *pix, int32_t stride, int32_t qpav, uint32_t strength)
{
    const EdgeLimits &l = limits[qpav];
    if (l.alpha == 0 || l.beta == 0) {
        return;
    }
    if ((strength & 0xFFu) == 4) {
        kernels.deblockStrong[Vertical ? 2 : 0](pix, stride, l.alpha, l.beta);
        return;
    }
    int8_t tc[4];
    TcBytes(l, strength, 0, tc);
    kernels.deblockNormal[Vertical ? 0 : 2](pix, stride, l.alpha, l.beta, tc);
}

// The chroma edge of both components in one call: each component with the
// limits of its average QP (thresholds of 0 leave a component as it is).
template <bool Vertical>
[[gnu::always_inline]] inline void FilterChromaEdge(const H264D_KERNEL_TABLE &kernels, const EdgeLimits *limits,
                                                    uint8_t *u, uint8_t *v, int32_t stride, int32_t qpCb, int32_t qpCr,
                                                    uint32_t strength)
{
    const EdgeLimits &lu = limits[qpCb];
    const EdgeLimits &lv = limits[qpCr];
    if ((lu.alpha == 0 || lu.beta == 0) && (lv.alpha == 0 || lv.beta == 0)) {
        return;
    }
    const uint32_t alphas = lu.alpha | (uint32_t{lv.alpha} << 8);
    const uint32_t betas = lu.beta | (uint32_t{lv.beta} << 8);
    if ((strength & 0xFFu) == 4) {
        kernels.deblockChromaPairStrong[Vertical ? 0 : 1](u, v, stride, alphas, betas);
        return;
    }
    int8_t tc[8];
    TcBytes(lu, strength, 1, tc);
    TcBytes(lv, strength, 1, tc + 4);
    kernels.deblockChromaPair[Vertical ? 0 : 1](u, v, stride, alphas, betas, tc);
}

// One direction of one macroblock: luma edges 0..3 (0 and 2 with the 8x8
// transform), chroma edges 0 and 2 (the chroma 4-sample edge), Cb and Cr
// together.
// Edges whose four strengths are 0 are skipped whole (so is edge 0 when
// the neighbour is null: its strengths are 0).
template <bool Vertical>
void FilterDirection(dec_obj *dec, const EdgeLimits *limits, const mb_info *mb, const mb_info *neighbour,
                     const uint32_t words[4], uint8_t *y, uint8_t *u, uint8_t *v, bool separateCr)
{
    const H264D_KERNEL_TABLE &kernels = dec->kernels;
    const int32_t ls = dec->lumaStride;
    const int32_t cs = dec->chromaStride;
    const int32_t lumaStep = Vertical ? 4 : 4 * ls;
    const int32_t chromaStep = Vertical ? 4 : 4 * cs;
    // The odd luma edges lie inside 8x8 transform blocks: a mask rather than
    // a remainder by the step between filtered edges, which is a division.
    const int32_t oddLumaSkipped = mb->transform_size_8x8_flag == 0 ? 0 : 1;
    const int32_t crComp = separateCr ? 1 : 0;
    for (int32_t e = 0; e < 4; ++e) {
        const uint32_t strength = words[e];
        if (strength == 0) {
            continue;
        }
        const mb_info *p = e == 0 ? neighbour : mb;
        if ((e & oddLumaSkipped) == 0) {
            FilterLumaEdge<Vertical>(kernels, limits, y + e * lumaStep, ls, (p->qp + mb->qp + 1) >> 1, strength);
        }
        if (e % 2 != 0) {
            continue;
        }
        const int32_t offset = (e / 2) * chromaStep;
        FilterChromaEdge<Vertical>(kernels, limits, u + offset, v + offset, cs, (p->qpC[0] + mb->qpC[0] + 1) >> 1,
                                   (p->qpC[crComp] + mb->qpC[crComp] + 1) >> 1, strength);
    }
}

uint32_t DeblockMb(dec_obj *dec, PictureLimits &limits, int32_t mbX, int32_t mbY, uint8_t *y, uint8_t *u, uint8_t *v,
                   bool separateCr)
{
    const int32_t addr = mbY * dec->widthMbs + mbX;
    const mb_info *mb = &dec->mbInfo[addr];
    if (mb->filter_idc == 1) {
        return 0;
    }
    const mb_info *left = EdgeFiltered(mb, mbX > 0, 1) ? mb - 1 : nullptr;
    const mb_info *top = EdgeFiltered(mb, mbY > 0, 2) ? mb - dec->widthMbs : nullptr;
    // Most skipped macroblocks, among neighbours of their motion: nothing
    // to filter, known without the strengths.
    if (OneMotion(mb) && mb->codedMask == 0 && QuietEdge<true>(mb, left) && QuietEdge<false>(mb, top)) {
        return 0;
    }
    const EdgeLimits *l = limits.For(mb);
    // A direction whose sixteen strengths are all 0 (uncoded blocks of one
    // motion) is not entered.
    uint32_t words[4];
    StrengthWords<true>(mb, left, words);
    if ((words[0] | words[1] | words[2] | words[3]) != 0) {
        FilterDirection<true>(dec, l, mb, left, words, y, u, v, separateCr);
    }
    StrengthWords<false>(mb, top, words);
    if ((words[0] | words[1] | words[2] | words[3]) != 0) {
        FilterDirection<false>(dec, l, mb, top, words, y, u, v, separateCr);
    }
    return 0;
}

// Copies the line at from (border included) to count lines at step
// strides from it (step -1: above, 1: below).
void RepeatLine(uint8_t *from, int32_t border, int32_t width, int32_t stride, int32_t count, int32_t step)
{
    const size_t bytes = static_cast<size_t>(width + 2 * border);
    const uint8_t *src = from - border;
    for (int32_t i = 1; i <= count; ++i) {
        std::memcpy(from - border + static_cast<ptrdiff_t>(step * i) * stride, src, bytes);
    }
}

// Pads the lines of one plane that filtering can no longer change after
// macroblock row `row` (mbSize lines per row), 8 (4) lines behind it.
void PadAfterRow(uint8_t *plane, int32_t border, int32_t width, int32_t stride, int32_t mbSize, int32_t row,
                 int32_t rows)
{
    const int32_t lag = mbSize / 2;
    const int32_t from = row == 0 ? 0 : mbSize * row - lag;
    const int32_t to = row == rows - 1 ? mbSize * rows : mbSize * (row + 1) - lag;
    pad_picture_rows(plane + static_cast<ptrdiff_t>(from) * stride, border, width, to - from, stride);
    if (row == 0) {
        RepeatLine(plane, border, width, stride, border, -1);
    }
    if (row == rows - 1) {
        RepeatLine(plane + static_cast<ptrdiff_t>(mbSize * rows - 1) * stride, border, width, stride, border, 1);
    }
}

}  // namespace

void DeblockRecordMb(dec_obj *dec, int32_t mbAddr)
{
    mb_info *mb = &dec->mbInfo[mbAddr];
    const PicParamSet *pps = dec->activePps;
    const int32_t cbOffset = pps->chroma_qp_index_offset;
    const int32_t crOffset = pps->second_chroma_qp_index_offset;
    const auto qpCb = static_cast<uint8_t>(ChromaQp(mb->qp, cbOffset));
    mb->qpC[0] = qpCb;
    mb->qpC[1] = crOffset == cbOffset ? qpCb : static_cast<uint8_t>(ChromaQp(mb->qp, crOffset));
    // A skipped macroblock has no coefficients: its masks are 0.
    uint32_t mask = 0;
    if (mb->mbType != kMbPSkip) {
        mask = dodada::h264::NonZeroMask16(mb->total_coeff);
    }
    if (mask != 0 && mb->transform_size_8x8_flag != 0) {
        // Each 8x8 block's raster bits 0, 1, 4, 5 (shifted by 0, 2, 8, 10).
        uint32_t wide = 0;
        constexpr int32_t kShifts[4] = {0, 2, 8, 10};
        for (const int32_t shift : kShifts) {
            if (((mask >> shift) & 0x33u) != 0) {
                wide |= 0x33u << shift;
            }
        }
        mask = wide;
    }
    mb->codedMask = static_cast<uint16_t>(mask);
    mb->codedMaskT = static_cast<uint16_t>(mask != 0 ? TransposeMask(mask) : 0u);
    // Most macroblocks reference one picture throughout (or none, intra
    // ones): one look-up for the four quadrants.
    uint32_t refs = 0;
    std::memcpy(&refs, mb->ref_idx, sizeof(refs));
    if (refs == (refs & 0xFFu) * 0x01010101u) {
        const int32_t ref = mb->ref_idx[0];
        const DpbPic *pic = (ref >= 0 && ref < dec->refList0Len) ? dec->refList0[ref] : nullptr;
        for (const DpbPic *&quadrant : mb->refPic) {
            quadrant = pic;
        }
    } else {
        for (int32_t q = 0; q < 4; ++q) {
            const int32_t ref = mb->ref_idx[q];
            mb->refPic[q] = (ref >= 0 && ref < dec->refList0Len) ? dec->refList0[ref] : nullptr;
        }
    }
    const int32_t w = dec->widthMbs;
    uint8_t same = 0;
    if (MbColumnOf(dec, mbAddr) > 0 && dec->mbInfo[mbAddr - 1].sliceNum == mb->sliceNum) {
        same |= 1;
    }
    if (mbAddr >= w && dec->mbInfo[mbAddr - w].sliceNum == mb->sliceNum) {
        same |= 2;
    }
    mb->avail_flags = same;
}

void deblock_calc_bs_vertical(const dec_obj *dec, int32_t mbX, int32_t mbAddr, uint8_t bs[16])
{
    const mb_info *mb = &dec->mbInfo[mbAddr];
    const mb_info *left = EdgeFiltered(mb, mbX > 0, 1) ? mb - 1 : nullptr;
    Strengths<true>(mb, left, bs);
}

void deblock_calc_bs_horizontal(const dec_obj *dec, int32_t mbY, int32_t mbAddr, uint8_t bs[16])
{
    const mb_info *mb = &dec->mbInfo[mbAddr];
    const mb_info *top = EdgeFiltered(mb, mbY > 0, 2) ? mb - dec->widthMbs : nullptr;
    Strengths<false>(mb, top, bs);
}

uint32_t deblock_mb(dec_obj *dec, int32_t mbX, int32_t mbY, uint8_t *y, uint8_t *u, uint8_t *v)
{
    PictureLimits limits;
    return DeblockMb(dec, limits, mbX, mbY, y, u, v, false);
}

uint32_t deblock_mb_with_diff_chroma_qp(dec_obj *dec, int32_t mbX, int32_t mbY, uint8_t *y, uint8_t *u, uint8_t *v)
{
    PictureLimits limits;
    return DeblockMb(dec, limits, mbX, mbY, y, u, v, true);
}

void pad_picture_rows(uint8_t *first, int32_t border, int32_t width, int32_t count, int32_t stride)
{
    for (int32_t i = 0; i < count; ++i) {
        uint8_t *line = first + static_cast<ptrdiff_t>(i) * stride;
        std::memset(line - border, line[0], static_cast<size_t>(border));
        std::memset(line + width, line[width - 1], static_cast<size_t>(border));
    }
}

uint32_t deblock_pictrure(dec_obj *dec)
{
    DpbPic *pic = dec->common->curPic;
    const PicParamSet *pps = dec->activePps;
    const bool separateCr = pps->chroma_qp_index_offset != pps->second_chroma_qp_index_offset;
    PictureLimits limits;
    const int32_t ls = dec->lumaStride;
    const int32_t cs = dec->chromaStride;
    const int32_t rows = dec->heightMbs;
    for (int32_t row = 0; row < rows; ++row) {
        uint8_t *y = pic->planes[0] + static_cast<ptrdiff_t>(16 * row) * ls;
        uint8_t *u = pic->planes[1] + static_cast<ptrdiff_t>(8 * row) * cs;
        uint8_t *v = pic->planes[2] + static_cast<ptrdiff_t>(8 * row) * cs;
        for (int32_t x = 0; x < dec->widthMbs; ++x) {
            // The picture was written a whole picture ago, beyond the
            // core's own caches at larger sizes, and the filters' loads
            // would wait on each line in turn: the lines that follow those
            // of the current group of four luma (eight chroma) macroblocks
            // are asked for ahead, a few rows at each macroblock so that
            // the requests do not come in one burst.
            const int32_t lumaPart = x % 4;
            const int32_t chromaPart = x % 8;
            const uint8_t *lumaAhead = y + 64 - 16 * lumaPart + static_cast<ptrdiff_t>(4 * lumaPart) * ls;
            for (int32_t i = 0; i < 4; ++i) {
                __builtin_prefetch(lumaAhead + static_cast<ptrdiff_t>(i) * ls);
            }
            const ptrdiff_t chromaAhead = 64 - 8 * chromaPart + static_cast<ptrdiff_t>(chromaPart) * cs;
            __builtin_prefetch(u + chromaAhead);
            __builtin_prefetch(v + chromaAhead);
            // The records the strengths read, two macroblocks ahead.
            const int32_t recordAhead = row * dec->widthMbs + x + 2;
            if (recordAhead < rows * dec->widthMbs) {
                const char *record = reinterpret_cast<const char *>(&dec->mbInfo[recordAhead]);
                for (size_t offset = 0; offset < sizeof(mb_info); offset += 64) {
                    __builtin_prefetch(record + offset);
                }
            }
            (void)DeblockMb(dec, limits, x, row, y, u, v, separateCr);
            y += 16;
            u += 8;
            v += 8;
        }
        PadAfterRow(pic->planes[0], kLumaBorder, dec->width, ls, 16, row, rows);
        PadAfterRow(pic->planes[1], kChromaBorder, dec->chromaWidth, cs, 8, row, rows);
        PadAfterRow(pic->planes[2], kChromaBorder, dec->chromaWidth, cs, 8, row, rows);
    }
    return 0;
}

}  // namespace dodada::h264dec
