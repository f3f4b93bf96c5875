#include "h265/recon/h265d_deblock.h"

#include <bit>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "h265/recon/h265d_mv_pred.h"

namespace dodada::h265dec {

namespace {

constexpr uint8_t kNotIntra = 255;

constexpr uint8_t kBeta[52] = {0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  6,  7,
                               8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 20, 22, 24, 26, 28, 30, 32,
                               34, 36, 38, 40, 42, 44, 46, 48, 50, 52, 54, 56, 58, 60, 62, 64};
constexpr uint8_t kTc[54] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  0,  0,  1,  1,  1,  1,  1,  1,  1,  1,  1,
                             2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 9, 10, 11, 13, 14, 16, 18, 20, 22, 24};
constexpr uint8_t kChromaQp[14] = {29, 30, 31, 32, 33, 33, 34, 34, 35, 35, 36, 36, 37, 37};

int32_t Clip3(int32_t lo, int32_t hi, int32_t v)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

uint8_t Pixel(int32_t v)
{
    return static_cast<uint8_t>(Clip3(0, 255, v));
}

int32_t ChromaQp(int32_t qPi)
{
    if (qPi < 30) {
        return qPi;
    }
    return qPi > 43 ? qPi - 6 : kChromaQp[qPi - 30];
}

// Two vectors a whole luma sample or more apart in either component.
bool FarApart(const int16_t a[2], const int16_t b[2])
{
    return std::abs(a[0] - b[0]) >= 4 || std::abs(a[1] - b[1]) >= 4;
}

// Calls visit(i) for each non-zero entry i of row[first .. end), in order.
// Most entries of the edge maps are zero (edges lie on the 8x8 grid only,
// and only where blocks meet), so eight entries are tested at a time.
template <typename Visit>
void ForEachMark(const uint8_t *row, int32_t first, int32_t end, Visit &&visit)
{
    int32_t i = first;
    if constexpr (std::endian::native == std::endian::little) {
        for (; i + 8 <= end; i += 8) {
            uint64_t word = 0;
            std::memcpy(&word, row + i, sizeof(word));
            while (word != 0) {
                const int32_t at = std::countr_zero(word) >> 3;
                visit(i + at);
                word &= ~(uint64_t{0xFF} << (8 * at));
            }
        }
    }
    for (; i < end; ++i) {
        if (row[i] != 0) {
            visit(i);
        }
    }
}

// Calls visit(i) for each i of [first .. end) where a or b is non-zero,
// in order.
template <typename Visit>
void ForEachMarkOfTwo(const uint8_t *a, const uint8_t *b, int32_t first, int32_t end, Visit &&visit)
{
    int32_t i = first;
    if constexpr (std::endian::native == std::endian::little) {
        for (; i + 8 <= end; i += 8) {
            uint64_t wa = 0;
            uint64_t wb = 0;
            std::memcpy(&wa, a + i, sizeof(wa));
            std::memcpy(&wb, b + i, sizeof(wb));
            uint64_t word = wa | wb;
            while (word != 0) {
                const int32_t at = std::countr_zero(word) >> 3;
                visit(i + at);
                word &= ~(uint64_t{0xFF} << (8 * at));
            }
        }
    }
    for (; i < end; ++i) {
        if (a[i] != 0 || b[i] != 0) {
            visit(i);
        }
    }
}

// Everything the edge loops read, gathered once per picture.
struct EdgeContext {
    H265D_DECODER *dec;
    const H265D_SPS *sps;
    const H265D_PPS *pps;
    int32_t width;
    int32_t height;
    int32_t width4;
    int32_t ctbLog2;
    bool pcmProtect;
    bool paletteProtect;
    int32_t firstY = 0;  // the luma rows worked on
    int32_t endY = 0;
    int32_t firstX = 0;  // the luma columns worked on
    int32_t endX = 0;

    int32_t CtbAt(int32_t x, int32_t y) const
    {
        return (y >> ctbLog2) * sps->PicWidthInCtbsY + (x >> ctbLog2);
    }
    // Slice beta and tC offsets (doubled) of the CTB holding (x, y).
    int32_t BetaOffset(int32_t x, int32_t y) const
    {
        return static_cast<int8_t>(dec->stWork.pusCtbMap16[CtbAt(x, y)] & 0xFF);
    }
    int32_t TcOffset(int32_t x, int32_t y) const
    {
        return static_cast<int8_t>(dec->stWork.pusCtbMap16[CtbAt(x, y)] >> 8);
    }
    // An edge between CTBs that the slice holding q0 or the tiles forbid.
    bool Blocked(int32_t xp, int32_t yp, int32_t xq, int32_t yq) const
    {
        const int32_t p = CtbAt(xp, yp);
        const int32_t q = CtbAt(xq, yq);
        if (p == q) {
            return false;
        }
        const H265D_WORK_ARRAYS &w = dec->stWork;
        if (w.piCtbMap32[p] != w.piCtbMap32[q] && w.pucCtbMap8[q] == 0) {
            return true;
        }
        return pps->tiles_enabled_flag != 0 && pps->loop_filter_across_tiles_enabled_flag == 0 &&
               pps->TileId[pps->CtbAddrRsToTs[p]] != pps->TileId[pps->CtbAddrRsToTs[q]];
    }
};

// The same motion in two records: vectors, list use and reference
// pictures all equal (a list's unused vector too, which MotionStrength does
// not look at: records that differ only there take the full comparison).
bool SameMotion(const H265D_MV_INFO &a, const H265D_MV_INFO &b)
{
    static_assert(offsetof(H265D_MV_INFO, refPicIdx) + sizeof(a.refPicIdx) == 12, "mv, predFlag, refPicIdx");
    uint64_t a8 = 0;
    uint64_t b8 = 0;
    uint32_t a4 = 0;
    uint32_t b4 = 0;
    std::memcpy(&a8, &a, sizeof(a8));
    std::memcpy(&b8, &b, sizeof(b8));
    std::memcpy(&a4, reinterpret_cast<const uint8_t *>(&a) + 8, sizeof(a4));
    std::memcpy(&b4, reinterpret_cast<const uint8_t *>(&b) + 8, sizeof(b4));
    return a8 == b8 && a4 == b4;
}

// Turns the edge marks into boundary strengths 0, 1 or 2.
void ResolveStrengths(const EdgeContext &e)
{
    // Edges lie on the 8x8 grid only (MarkBlockEdges marks nothing else):
    // vertical ones at columns x % 8 == 0, horizontal ones at rows
    // y % 8 == 0; the CTU's range starts on that grid. The range is one
    // CTB, so only its first column and row of edges lie between CTBs,
    // each against one neighbour whose edge is blocked or not as a whole.
    H265D_WORK_ARRAYS &w = e.dec->stWork;
    const bool leftBlocked = e.firstX > 0 && e.Blocked(e.firstX - 1, e.firstY, e.firstX, e.firstY);
    const bool topBlocked = e.firstY > 0 && e.Blocked(e.firstX, e.firstY - 1, e.firstX, e.firstY);
    const int32_t first = e.firstX >> 2;
    const int32_t end = (e.endX + 3) >> 2;
    const int32_t width4 = e.width4;
    const int32_t ctbLog2 = e.ctbLog2;
    const uint8_t *intraMap = w.pucIntraModeMap;
    const uint8_t *cbfMap = w.pucCbfMap;
    const int32_t *mvIndex = w.piMvIndexMap;
    // The motion records of a CTB row's region, as MvInfoAt finds them.
    const auto *records = reinterpret_cast<const H265D_MV_INFO *>(w.pstMvInfo);
    const int32_t capacity = width4 * ((1 << ctbLog2) >> 2);
    const BoundaryStrengthFxn motion = e.dec->stKernel.pfnBoundaryStrength;
    auto record = [&](int32_t block, int32_t y) -> const H265D_MV_INFO & {
        const int32_t index = mvIndex[block];
        return records[(y >> ctbLog2) * capacity + (index < 0 || index >= capacity ? 0 : index)];
    };
    // The strength of an edge segment between blocks p and q (4x4 indices)
    // whose edge the slices and tiles allow to be filtered.
    auto strength = [&](int32_t p, int32_t yp, int32_t q, int32_t yq, uint8_t mark) -> uint8_t {
        if (intraMap[p] != kNotIntra || intraMap[q] != kNotIntra) {
            return 2;
        }
        if ((mark & kEdgeTransform) != 0 && (cbfMap[p] != 0 || cbfMap[q] != 0)) {
            return 1;
        }
        // Both sides in one prediction unit (an edge inside it, between
        // transform blocks): one record, the same motion, strength 0.
        if (mvIndex[p] == mvIndex[q] && (yp >> ctbLog2) == (yq >> ctbLog2)) {
            return 0;
        }
        const H265D_MV_INFO &a = record(p, yp);
        const H265D_MV_INFO &b = record(q, yq);
        return SameMotion(a, b) ? 0 : static_cast<uint8_t>(motion(a, b));
    };
    for (int32_t y = e.firstY; y < e.endY; y += 4) {
        uint8_t *ver = w.pucEdgeVer + (y >> 2) * width4;
        ForEachMark(ver, first, end, [&](int32_t i) {
            const int32_t q = (y >> 2) * width4 + i;
            ver[i] = (i << 2) == e.firstX && leftBlocked ? 0 : strength(q - 1, y, q, y, ver[i]);
        });
    }
    for (int32_t y = e.firstY; y < e.endY; y += 8) {
        uint8_t *hor = w.pucEdgeHor + (y >> 2) * width4;
        const bool blocked = y == e.firstY && topBlocked;
        ForEachMark(hor, first, end, [&](int32_t i) {
            const int32_t q = (y >> 2) * width4 + i;
            hor[i] = blocked ? 0 : strength(q - width4, y - 1, q, y, hor[i]);
        });
    }
}

// Filters the luma and chroma edges of one direction. Vertical edges have
// their samples across x, horizontal ones across y. Everything the loop
// reads of the decoder is taken into locals first: the kernels are called
// through pointers, after which the compiler would load it all again.
void FilterEdges(const EdgeContext &e, const H265D_PLANES &planes, bool vertical)
{
    const H265D_DECODER *dec = e.dec;
    const H265D_FRAME_PARAM &f = dec->stFrame;
    const uint8_t *bs = vertical ? dec->stWork.pucEdgeVer : dec->stWork.pucEdgeHor;
    const intptr_t lumaStride = f.iLumaStride;
    const intptr_t chromaStride = f.iChromaStride;
    const int32_t width4 = e.width4;
    // The QP map of the minimum coding blocks and the 8x8 protection maps.
    const uint8_t *qpMap = dec->stWork.pucQpMap;
    const int32_t qpLog2 = e.sps->MinCbLog2SizeY;
    const int32_t qpWidth = f.iPicWidthInMinCbs;
    const uint8_t *dbfMap0 = dec->stWork.pucDbfMap0;
    const uint8_t *dbfMap1 = dec->stWork.pucDbfMap1;
    const int32_t width8 = f.iPicWidthIn8x8;
    const bool pcmProtect = e.pcmProtect;
    const bool paletteProtect = e.paletteProtect;
    auto qpAt = [&](int32_t x, int32_t y) { return qpMap[(y >> qpLog2) * qpWidth + (x >> qpLog2)]; };
    // Samples deblocking keeps: transquant-bypass blocks, PCM blocks when
    // the stream keeps them out of the loop filters, palette blocks.
    auto kept = [&](int32_t x, int32_t y) {
        const int32_t i = (y >> 3) * width8 + (x >> 3);
        const uint8_t v = dbfMap0[i];
        return v > 1 || (pcmProtect && (v & 1) != 0) || (paletteProtect && dbfMap1[i] != 0);
    };
    const DeblockLumaPairFxn lumaPair = dec->stKernel.apfnDeblockLumaPair[vertical ? 0 : 1];
    const DeblockChromaFxn chromaPlain = dec->stKernel.apfnDeblockChroma[vertical ? 0 : 1];
    const DeblockChromaFxn chromaKept = dec->stKernel.apfnDeblockChroma[vertical ? 2 : 3];
    uint8_t *const luma = planes.apucOrigin[0];
    uint8_t *const chroma[2] = {planes.apucOrigin[1], planes.apucOrigin[2]};
    const int32_t chromaOffsets[2] = {e.pps->pps_cb_qp_offset, e.pps->pps_cr_qp_offset};
    const int32_t dx = vertical ? -1 : 0;
    const int32_t dy = vertical ? 0 : -1;
    // The rows lie in one CTB and the columns in at most two (the
    // horizontal edges reach 8 columns into the left neighbour): the slice
    // offsets of q's CTB are those of the first column's CTB before
    // splitX, of the next CTB from there on.
    const int32_t splitX = ((e.firstX >> e.ctbLog2) + 1) << e.ctbLog2;
    const int32_t betaOffsets[2] = {e.BetaOffset(e.firstX, e.firstY),
                                    splitX < e.endX ? e.BetaOffset(splitX, e.firstY) : 0};
    const int32_t tcOffsets[2] = {e.TcOffset(e.firstX, e.firstY), splitX < e.endX ? e.TcOffset(splitX, e.firstY) : 0};
    // Without transquant bypass, kept PCM samples or palette blocks in the
    // picture no side is kept.
    const bool mayProtect = pcmProtect || paletteProtect || e.pps->transquant_bypass_enabled_flag != 0;
    const int32_t firstX = e.firstX;
    const int32_t endX = e.endX;
    // The luma segments go in pairs: the two 4-line segments of an edge's
    // 8-sample span on the 8x8 grid (rows y and y + 4 of a vertical edge's
    // map, entries i and i + 1 of a horizontal one's). The span lies in one
    // minimum coding block (8x8 or larger) on each side, so both segments
    // have the same QP, beta and kept sides; their strengths, and so tC,
    // may differ. Segments along different edges or spans share no
    // sample, so their order does not change the result.
    const intptr_t nextSegment = vertical ? width4 : 1;
    for (int32_t y = e.firstY; y < e.endY; y += 8) {
        const uint8_t *row = bs + (y >> 2) * width4;
        // Inline in both loops below: out of line, every value it reads
        // would be loaded again after each kernel call.
        auto pair = [&](int32_t i) __attribute__((always_inline)) {
            const int32_t x = i << 2;
            const int32_t strengths[2] = {row[i], row[i + nextSegment]};
            const int32_t qPL = (qpAt(x + dx, y + dy) + qpAt(x, y) + 1) >> 1;
            const int32_t side = x < splitX ? 0 : 1;
            const int32_t tcOffset = tcOffsets[side];
            const int32_t beta = kBeta[Clip3(0, 51, qPL + betaOffsets[side])];
            int32_t tcs[2] = {0, 0};
            for (int32_t k = 0; k < 2; ++k) {
                if (strengths[k] != 0) {
                    tcs[k] = kTc[Clip3(0, 53, qPL + 2 * (strengths[k] - 1) + tcOffset)];
                }
            }
            const bool protectP = mayProtect && kept(x + dx, y + dy);
            const bool protectQ = mayProtect && kept(x, y);
            const bool protect = protectP || protectQ;
            // With tC or beta 0 the luma filter changes nothing.
            if ((tcs[0] != 0 || tcs[1] != 0) && beta != 0) {
                const int32_t betas[2] = {beta, beta};
                lumaPair(luma + y * lumaStride + x, lumaStride, betas, tcs, protectP, protectQ);
            }
            // Chroma edges lie on the 16-sample luma grid; a 4-sample chroma
            // segment takes the strength of the luma segment at twice its
            // position, the first of the pair.
            if (strengths[0] != 2 || ((vertical ? x : y) & 15) != 0) {
                return;
            }
            const intptr_t at = (y >> 1) * chromaStride + (x >> 1);
            for (int32_t c = 0; c < 2; ++c) {
                const int32_t ctc = kTc[Clip3(0, 53, ChromaQp(qPL + chromaOffsets[c]) + 2 + tcOffset)];
                if (ctc != 0) {
                    (protect ? chromaKept : chromaPlain)(chroma[c] + at, chromaStride, ctc, protectP, protectQ);
                }
            }
        };
        if (vertical) {
            ForEachMarkOfTwo(row, row + width4, firstX >> 2, (endX + 3) >> 2, pair);
        } else {
            // A pair starts at an even entry; an odd one after a marked even
            // one was done with it.
            ForEachMark(row, firstX >> 2, (endX + 3) >> 2, [&](int32_t i) {
                if ((i & 1) == 0) {
                    pair(i);
                } else if (row[i - 1] == 0) {
                    pair(i - 1);
                }
            });
        }
    }
}

}  // namespace

int32_t MotionStrength(const H265D_MV_INFO &p, const H265D_MV_INFO &q)
{
    const int32_t countP = p.predFlag[0] + p.predFlag[1];
    const int32_t countQ = q.predFlag[0] + q.predFlag[1];
    if (countP != countQ) {
        return 1;
    }
    if (countP == 1) {
        const int32_t lp = p.predFlag[0] != 0 ? 0 : 1;
        const int32_t lq = q.predFlag[0] != 0 ? 0 : 1;
        if (p.refPicIdx[lp] != q.refPicIdx[lq]) {
            return 1;
        }
        return FarApart(p.mv[lp], q.mv[lq]) ? 1 : 0;
    }
    if (countP == 0) {
        return 0;
    }
    const int8_t p0 = p.refPicIdx[0], p1 = p.refPicIdx[1], q0 = q.refPicIdx[0], q1 = q.refPicIdx[1];
    const bool straight = p0 == q0 && p1 == q1;
    const bool crossed = p0 == q1 && p1 == q0;
    if (!straight && !crossed) {
        return 1;
    }
    if (p0 != p1) {
        // Two different pictures: compare the vectors of the same picture.
        if (straight) {
            return FarApart(p.mv[0], q.mv[0]) || FarApart(p.mv[1], q.mv[1]) ? 1 : 0;
        }
        return FarApart(p.mv[0], q.mv[1]) || FarApart(p.mv[1], q.mv[0]) ? 1 : 0;
    }
    // Both vectors of both blocks refer to one picture: either pairing may
    // match.
    const bool straightFar = FarApart(p.mv[0], q.mv[0]) || FarApart(p.mv[1], q.mv[1]);
    const bool crossedFar = FarApart(p.mv[0], q.mv[1]) || FarApart(p.mv[1], q.mv[0]);
    return straightFar && crossedFar ? 1 : 0;
}

int32_t DeblockBeta(int32_t q)
{
    return kBeta[Clip3(0, 51, q)];
}

int32_t DeblockTc(int32_t q)
{
    return kTc[Clip3(0, 53, q)];
}

void MarkBlockEdges(H265D_DECODER *dec, int32_t x0, int32_t y0, int32_t width, int32_t height, uint8_t kind)
{
    const H265D_FRAME_PARAM &f = dec->stFrame;
    const int32_t right = x0 + width < f.iPicWidth ? x0 + width : f.iPicWidth;
    const int32_t bottom = y0 + height < f.iPicHeight ? y0 + height : f.iPicHeight;
    H265D_WORK_ARRAYS &w = dec->stWork;
    if (x0 > 0 && (x0 & 7) == 0) {
        for (int32_t y = y0; y < bottom; y += 4) {
            w.pucEdgeVer[(y >> 2) * f.iPicWidthIn4x4 + (x0 >> 2)] |= kind;
        }
    }
    if (y0 > 0 && (y0 & 7) == 0) {
        for (int32_t x = x0; x < right; x += 4) {
            w.pucEdgeHor[(y0 >> 2) * f.iPicWidthIn4x4 + (x >> 2)] |= kind;
        }
    }
}

void DeblockCtu(H265D_DECODER *dec, const H265D_PLANES &planes, int32_t ctbX, int32_t ctbY)
{
    const H265D_SPS *sps = dec->pstCurSPS;
    EdgeContext e{dec,
                  sps,
                  dec->pstCurPPS,
                  dec->stFrame.iPicWidth,
                  dec->stFrame.iPicHeight,
                  dec->stFrame.iPicWidthIn4x4,
                  sps->CtbLog2SizeY,
                  sps->pcm_enabled_flag != 0 && sps->pcm_loop_filter_disabled_flag != 0,
                  sps->palette_mode_enabled_flag != 0};
    const int32_t size = 1 << sps->CtbLog2SizeY;
    const int32_t x0 = ctbX << sps->CtbLog2SizeY;
    const int32_t y0 = ctbY << sps->CtbLog2SizeY;
    const int32_t x1 = x0 + size < e.width ? x0 + size : e.width;
    e.firstY = y0;
    e.endY = y0 + size < e.height ? y0 + size : e.height;
    e.firstX = x0;
    e.endX = x1;
    ResolveStrengths(e);
    FilterEdges(e, planes, true);
    // The horizontal edges of the last 8 columns wait for the vertical edge
    // on the CTB's right, which changes up to 3 of them; this CTB filters
    // the ones its left neighbour held back.
    e.firstX = x0 > 0 ? x0 - 8 : 0;
    e.endX = x1 == e.width ? e.width : x1 - 8;
    FilterEdges(e, planes, false);
}

void DeblockLumaSegment(uint8_t *q0, intptr_t step, intptr_t line, int32_t beta, int32_t tc, bool protectP,
                        bool protectQ)
{
    auto at = [&](int32_t k, int32_t i) -> uint8_t & { return q0[k * line + i * step]; };
    auto dp = [&](int32_t k) { return std::abs(at(k, -3) - 2 * at(k, -2) + at(k, -1)); };
    auto dq = [&](int32_t k) { return std::abs(at(k, 2) - 2 * at(k, 1) + at(k, 0)); };
    const int32_t dp0 = dp(0);
    const int32_t dq0 = dq(0);
    const int32_t dp3 = dp(3);
    const int32_t dq3 = dq(3);
    const int32_t d0 = dp0 + dq0;
    const int32_t d3 = dp3 + dq3;
    if (tc == 0 || d0 + d3 >= beta) {
        return;
    }
    auto strongLine = [&](int32_t k, int32_t d) {
        return 2 * d < (beta >> 2) && std::abs(at(k, -4) - at(k, -1)) + std::abs(at(k, 0) - at(k, 3)) < (beta >> 3) &&
               std::abs(at(k, -1) - at(k, 0)) < ((5 * tc + 1) >> 1);
    };
    if (strongLine(0, d0) && strongLine(3, d3)) {
        const int32_t tc2 = 2 * tc;
        for (int32_t k = 0; k < 4; ++k) {
            const int32_t p3 = at(k, -4), p2 = at(k, -3), p1 = at(k, -2), p0 = at(k, -1);
            const int32_t q0v = at(k, 0), q1 = at(k, 1), q2 = at(k, 2), q3 = at(k, 3);
            if (!protectP) {
                at(k, -1) = Pixel(Clip3(p0 - tc2, p0 + tc2, (p2 + 2 * p1 + 2 * p0 + 2 * q0v + q1 + 4) >> 3));
                at(k, -2) = Pixel(Clip3(p1 - tc2, p1 + tc2, (p2 + p1 + p0 + q0v + 2) >> 2));
                at(k, -3) = Pixel(Clip3(p2 - tc2, p2 + tc2, (2 * p3 + 3 * p2 + p1 + p0 + q0v + 4) >> 3));
            }
            if (!protectQ) {
                at(k, 0) = Pixel(Clip3(q0v - tc2, q0v + tc2, (p1 + 2 * p0 + 2 * q0v + 2 * q1 + q2 + 4) >> 3));
                at(k, 1) = Pixel(Clip3(q1 - tc2, q1 + tc2, (p0 + q0v + q1 + q2 + 2) >> 2));
                at(k, 2) = Pixel(Clip3(q2 - tc2, q2 + tc2, (p0 + q0v + q1 + 3 * q2 + 2 * q3 + 4) >> 3));
            }
        }
        return;
    }
    const int32_t side = (beta + (beta >> 1)) >> 3;
    const bool filterP1 = dp0 + dp3 < side;
    const bool filterQ1 = dq0 + dq3 < side;
    for (int32_t k = 0; k < 4; ++k) {
        const int32_t p2 = at(k, -3), p1 = at(k, -2), p0 = at(k, -1);
        const int32_t q0v = at(k, 0), q1 = at(k, 1), q2 = at(k, 2);
        int32_t delta = (9 * (q0v - p0) - 3 * (q1 - p1) + 8) >> 4;
        if (std::abs(delta) >= tc * 10) {
            continue;
        }
        delta = Clip3(-tc, tc, delta);
        if (!protectP) {
            at(k, -1) = Pixel(p0 + delta);
            if (filterP1) {
                at(k, -2) = Pixel(p1 + Clip3(-(tc >> 1), tc >> 1, (((p2 + p0 + 1) >> 1) - p1 + delta) >> 1));
            }
        }
        if (!protectQ) {
            at(k, 0) = Pixel(q0v - delta);
            if (filterQ1) {
                at(k, 1) = Pixel(q1 + Clip3(-(tc >> 1), tc >> 1, (((q2 + q0v + 1) >> 1) - q1 - delta) >> 1));
            }
        }
    }
}

void DeblockChromaSegment(uint8_t *q0, intptr_t step, intptr_t line, int32_t tc, bool protectP, bool protectQ)
{
    if (tc == 0) {
        return;
    }
    for (int32_t k = 0; k < 4; ++k) {
        uint8_t *q = q0 + k * line;
        const int32_t p1 = q[-2 * step], p0 = q[-step], q0v = q[0], q1 = q[step];
        const int32_t delta = Clip3(-tc, tc, ((((q0v - p0) * 4) + p1 - q1 + 4) >> 3));
        if (!protectP) {
            q[-step] = Pixel(p0 + delta);
        }
        if (!protectQ) {
            q[0] = Pixel(q0v - delta);
        }
    }
}

}  // namespace dodada::h265dec
