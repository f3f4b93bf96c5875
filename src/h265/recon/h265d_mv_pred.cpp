/*
 * Derives the motion of each inter prediction unit and keeps it for later units and pictures.
 * GetMrgMv and GetAmvpList build their candidates from neighbours in the motion store and from the
 * collocated picture through TemporalMv. StoreMvInfo has to record a unit before the next one is
 * derived, since that one may be its neighbour. Once a CTU's units are stored, CompressColMv
 * reduces them to one record per 16x16 block, the form TemporalMv reads when a later picture uses
 * this one as its collocated picture.
 */
#include "h265/recon/h265d_mv_pred.h"

#include <cstdlib>
#include <cstring>

#include "h265/recon/h265d_intra_pred.h"
#include "h265/syntax/h265d_cabac_syntax.h"
#include "h265/syntax/h265d_slice_header.h"

namespace dodada::h265dec {

namespace {

constexpr uint8_t kNotIntra = 255;
constexpr int kMaxMergeCand = 5;

int32_t Clip3(int32_t lo, int32_t hi, int32_t v)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

int32_t RegionStart(const H265D_DECODER *dec, int32_t ctbRow)
{
    const int32_t ctbLog2 = dec->pstCurSPS->CtbLog2SizeY;
    // Each CTB row owns a region with one record per 4x4 block of the row, the most it could need.
    // A picture 1920 wide with 64x64 CTBs has 480 * 16 = 7680 records a row, so row 2 starts at
    // 15360.
    return ctbRow * dec->stFrame.iPicWidthIn4x4 * ((1 << ctbLog2) >> 2);
}

bool IsInter(const H265D_DECODER *dec, int32_t x, int32_t y)
{
    // The position must lie inside the picture; the map is read without a bounds check, so callers
    // test availability first.
    return dec->stWork.pucIntraModeMap[(y >> 2) * dec->stFrame.iPicWidthIn4x4 + (x >> 2)] == kNotIntra;
}

// Whether (xN, yN) was decoded before (xCurr, yCurr) in the same slice and
// tile: in the picture, and in the current CTB at an earlier z-scan address
// or in a neighbouring CTB the CTU record marks available.
bool Z_ScanBlockAvail(const H265D_DECODER *dec, const H265D_CTU_INFO &ctu, int32_t xCurr, int32_t yCurr, int32_t xN,
                     int32_t yN)
{
    if (xN < 0 || yN < 0 || xN >= dec->stFrame.iPicWidth || yN >= dec->stFrame.iPicHeight) {
        return false;
    }
    const int32_t dx = (xN >> ctu.CtbLog2SizeY) - ctu.iCtbX;
    const int32_t dy = (yN >> ctu.CtbLog2SizeY) - ctu.iCtbY;
    if (dx == 0 && dy == 0) {
        // Equal addresses count as available, since positions within one minimum transform block
        // share an address.
        return CalMinTbAddrInCtb(dec, xN, yN) <= CalMinTbAddrInCtb(dec, xCurr, yCurr);
    }
    if (dy == 0) {
        return dx == -1 && ctu.bLeftAvail != 0;
    }
    if (dy == -1) {
        return (dx == 0 && ctu.bAboveAvail != 0) || (dx == -1 && ctu.bAboveLeftAvail != 0) ||
               (dx == 1 && ctu.bAboveRightAvail != 0);
    }
    return false;
}

// Bundles what the neighbour tests of one prediction unit need. ctu and cu are references and must
// outlive the object, while pb is a copy, so the merge code can pass a unit it has replaced.
struct Neighbourhood {
    const H265D_DECODER *dec;
    const H265D_CTU_INFO &ctu;
    const H265D_CU_INFO &cu;
    H265D_PB pb;

    // The availability of a prediction block's neighbour, intra blocks
    // excluded.
    bool CheckPredictionBlockAvailable(int32_t xN, int32_t yN) const
    {
        const int32_t nCbS = 1 << cu.log2CbSize;
        // A neighbour inside the same CU belongs to another unit of that CU, so the z-scan test is
        // skipped. It is usable if that unit came earlier, and the one exception is excluded
        // below. In a 16x16 NxN CU at (0,0), unit 1 at (8,0) has its below-left neighbour at
        // (7,8), in unit 2, which has no motion yet.
        const bool sameCb = cu.x0 <= xN && yN >= cu.y0 && cu.x0 + nCbS > xN && cu.y0 + nCbS > yN;
        bool available = false;
        if (!sameCb) {
            available = Z_ScanBlockAvail(dec, ctu, pb.xPb, pb.yPb, xN, yN);
        } else {
            // The second of four NxN units may not use the third.
            available = !(pb.nPbW << 1 == nCbS && pb.nPbH << 1 == nCbS && pb.partIdx == 1 &&
                          cu.y0 + pb.nPbH <= yN && cu.x0 + pb.nPbW > xN);
        }
        return available && IsInter(dec, xN, yN);
    }
};

bool CompareMvRefIdx(const H265D_MV_INFO &a, const H265D_MV_INFO &b)
{
    if (a.predFlag[0] != b.predFlag[0] || a.predFlag[1] != b.predFlag[1]) {
        return false;
    }
    // Vectors and indices of an unused list are ignored, so leftover values there cannot make
    // equal motion look different.
    for (int x = 0; x < 2; ++x) {
        if (a.predFlag[x] != 0 &&
            (a.refIdx[x] != b.refIdx[x] || a.mv[x][0] != b.mv[x][0] || a.mv[x][1] != b.mv[x][1])) {
            return false;
        }
    }
    return true;
}

int32_t RefPoc(const H265D_DECODER *dec, int32_t listX, int32_t refIdx)
{
    return RefEntry(dec, listX, refIdx).iPoc;
}

// The collocated picture of the slice, or null.
const H265D_DPB_PIC *ColPic(const H265D_DECODER *dec)
{
    const H265D_SLICE_HEADER &sh = dec->stSliceHeader;
    if (sh.slice_type == SLICE_I || sh.slice_temporal_mvp_enabled_flag == 0) {
        return nullptr;
    }
    // Only a B slice can take the collocated picture from list 1; a P slice uses list 0 whatever
    // the flag says.
    const int32_t list = sh.slice_type == SLICE_B && sh.collocated_from_l0_flag == 0 ? 1 : 0;
    const H265D_RPS_ENTRY &e = RefEntry(dec, list, sh.collocated_ref_idx);
    if (e.ucDpbIdx >= dec->iDpbSize) {
        return nullptr;
    }
    const H265D_DPB_PIC *pic = &dec->astDpb[e.ucDpbIdx];
    // The current picture is refused because its own motion field is still being filled. A picture
    // without a field has nothing to offer either.
    return pic == dec->pstCurPic || pic->pstColMv == nullptr ? nullptr : pic;
}

// No reference of either list follows the current picture in output order.
bool NoBackwardPred(const H265D_DECODER *dec)
{
    const int32_t poc = dec->pstCurPic->iPoc;
    for (const H265D_RPS_LIST &list : dec->astRefPicList) {
        for (int32_t i = 0; i < list.iNumPic; ++i) {
            // A reference with the same order count as the current picture does not count as
            // following it.
            if (list.astPic[i].iPoc > poc) {
                return false;
            }
        }
    }
    return true;
}

// The vector of list X from the collocated record at (x, y), or 0.
int32_t CalTemporalColMv(const H265D_DECODER *dec, const H265D_DPB_PIC &col, int32_t x, int32_t y, int32_t refIdx,
                         int16_t mv[2], int32_t listX)
{
    const H265D_COL_MV &c = col.pstColMv[(y >> 4) * dec->stFrame.iPicWidthIn16x16 + (x >> 4)];
    if (c.predFlag[0] == 0 && c.predFlag[1] == 0) {
        return 0;
    }
    int32_t listCol = 0;
    // Chooses which of the record's lists to read. If just one is used, it is that one. If both
    // are, the requested list is taken when no reference lies in the future; otherwise the value
    // of collocated_from_l0_flag serves directly as the list number.
    if (c.predFlag[0] == 0) {
        listCol = 1;
    } else if (c.predFlag[1] != 0) {
        listCol = NoBackwardPred(dec) ? listX : dec->stSliceHeader.collocated_from_l0_flag;
    }
    const H265D_RPS_ENTRY &target = RefEntry(dec, listX, refIdx);
    // A long-term and a short-term reference cannot stand in for each other, as their order-count
    // distances are not comparable. The candidate is then dropped and mv is left untouched.
    if ((target.bLongTerm != 0) != (c.longTerm[listCol] != 0)) {
        return 0;
    }
    // The distance the stored vector spans in its own picture, against the distance needed now.
    // Equal distances, or a long-term target, take the vector unscaled.
    const int32_t colPocDiff = col.iPoc - c.poc[listCol];
    const int32_t currPocDiff = dec->pstCurPic->iPoc - target.iPoc;
    for (int k = 0; k < 2; ++k) {
        const int32_t v = c.mv[listCol][k];
        mv[k] = static_cast<int16_t>(target.bLongTerm != 0 || colPocDiff == currPocDiff
                                         ? v
                                         : ScaleMvComponent(v, colPocDiff, currPocDiff));
    }
    return 1;
}

// Spatial AMVP candidate of list X at a neighbour: its list X or list Y
// vector when that list's reference is the target picture (by order
// count).
bool SameRefCandidate(const H265D_DECODER *dec, const H265D_MV_INFO &n, int32_t listX, int32_t targetPoc,
                      int16_t mv[2])
{
    for (int32_t k = 0; k < 2; ++k) {
        const int32_t list = k == 0 ? listX : 1 - listX;
        // References are compared by order count, not by index, because the same picture can sit
        // at different indices in the two lists. The requested list is tried first.
        if (n.predFlag[list] != 0 && RefPoc(dec, list, n.refIdx[list]) == targetPoc) {
            mv[0] = n.mv[list][0];
            mv[1] = n.mv[list][1];
            return true;
        }
    }
    return false;
}

// The same with any reference of the target's long-term state, scaled by
// the order-count distances when both are short-term.
bool CalNeighborMvLt(const H265D_DECODER *dec, const H265D_MV_INFO &n, int32_t listX, int32_t refIdx, int16_t mv[2])
{
    const H265D_RPS_ENTRY &target = RefEntry(dec, listX, refIdx);
    for (int32_t k = 0; k < 2; ++k) {
        const int32_t list = k == 0 ? listX : 1 - listX;
        if (n.predFlag[list] == 0) {
            continue;
        }
        const H265D_RPS_ENTRY &ref = RefEntry(dec, list, n.refIdx[list]);
        if ((ref.bLongTerm != 0) != (target.bLongTerm != 0)) {
            continue;
        }
        mv[0] = n.mv[list][0];
        mv[1] = n.mv[list][1];
        // Long-term vectors are never scaled, and a reference with the target's order count needs
        // no scaling. Otherwise both distances are measured from the current picture.
        if (target.bLongTerm == 0 && ref.iPoc != target.iPoc) {
            const int32_t poc = dec->pstCurPic->iPoc;
            for (int c = 0; c < 2; ++c) {
                mv[c] = static_cast<int16_t>(ScaleMvComponent(mv[c], poc - ref.iPoc, poc - target.iPoc));
            }
        }
        return true;
    }
    return false;
}

bool HasFraction(const int16_t mv[2])
{
    // Vectors are in quarter samples, so the low two bits are the fraction: 5 is one and a quarter
    // samples, while -4 is a whole step with no fraction.
    return (mv[0] & 3) != 0 || (mv[1] & 3) != 0;
}

// Drops list 1 of a bi-predictive 8x8 unit with fractional vectors in both
// lists when the current picture may be referenced and is filtered.
void CurrPicBiRestriction(const H265D_DECODER *dec, const H265D_PB &pb, H265D_MV_INFO *info)
{
    const H265D_PPS *pps = dec->pstCurPPS;
    const bool twoVersions = pps->pps_curr_pic_ref_enabled_flag != 0 &&
                             (dec->pstCurSPS->sample_adaptive_offset_enabled_flag != 0 ||
                              pps->pps_deblocking_filter_disabled_flag == 0 ||
                              pps->deblocking_filter_override_enabled_flag != 0);
    // Only an exact 8x8 unit is affected, and two identical motions keep both lists. The index of
    // the dropped list becomes -1 to match its cleared flag.
    if (twoVersions && info->predFlag[0] != 0 && info->predFlag[1] != 0 && pb.nPbW == 8 && pb.nPbH == 8 &&
        IdenticalMv(dec, *info) == 0 && HasFraction(info->mv[0]) && HasFraction(info->mv[1])) {
        info->predFlag[1] = 0;
        info->refIdx[1] = -1;
    }
}

// The merge list up to candidate mergeIdx; returns that candidate.
H265D_MV_INFO GetMrgList(const H265D_DECODER *dec, const H265D_CTU_INFO &ctu, const H265D_CU_INFO &cu, H265D_PB pb,
                         int32_t mergeIdx)
{
    // Candidates are appended in a fixed order and never changed afterwards, so the function
    // returns as soon as entry mergeIdx exists. Moving a candidate or adding a test shifts the
    // later indices and breaks agreement with the encoder.
    const H265D_PPS *pps = dec->pstCurPPS;
    const H265D_SLICE_HEADER &sh = dec->stSliceHeader;
    const int32_t mer = pps->Log2ParMrgLevel;
    // With a merge region larger than 4x4, all units of an 8x8 CU share the list of the whole CU.
    // Setting partIdx to 0 also switches off the second-unit exclusions below.
    if (mer > 2 && cu.log2CbSize == 3) {
        pb = {cu.x0, cu.y0, 8, 8, 0};  // one list for the whole 8x8 CU
    }
    const Neighbourhood nb{dec, ctu, cu, pb};
    H265D_MV_INFO list[kMaxMergeCand] = {};
    int32_t count = 0;
    auto sameMer = [&](int32_t x, int32_t y) {
        // Neighbours in the same merge region are treated as missing, so units of one region do
        // not depend on each other. With mer = 3, (24,8) and (31,15) both map to region (3,1).
        return (pb.xPb >> mer) == (x >> mer) && (pb.yPb >> mer) == (y >> mer);
    };
    auto usable = [&](int32_t x, int32_t y) { return !sameMer(x, y) && nb.CheckPredictionBlockAvailable(x, y); };
    const int32_t xA1 = pb.xPb - 1, yA1 = pb.yPb + pb.nPbH - 1;
    const int32_t xB1 = pb.xPb + pb.nPbW - 1, yB1 = pb.yPb - 1;
    const int32_t xB0 = pb.xPb + pb.nPbW, yB0 = pb.yPb - 1;
    const int32_t xA0 = pb.xPb - 1, yA0 = pb.yPb + pb.nPbH;
    const int32_t xB2 = pb.xPb - 1, yB2 = pb.yPb - 1;
    const int32_t part = cu.PartMode;

    // For the second unit of a side-by-side split, A1 lies in the first unit. Merging with it
    // would give both halves the same motion, which an unsplit CU expresses already. B1 is
    // excluded likewise for stacked splits.
    const bool availA1 = usable(xA1, yA1) &&
                         !(pb.partIdx == 1 && (part == PART_Nx2N || part == PART_nLx2N || part == PART_nRx2N));
    const H265D_MV_INFO *a1 = availA1 ? MvInfoAt(dec, xA1, yA1) : nullptr;
    if (a1 != nullptr) {
        list[count++] = *a1;
        if (mergeIdx < count) {
            return list[mergeIdx];
        }
    }
    const bool availB1 = usable(xB1, yB1) &&
                         !(pb.partIdx == 1 && (part == PART_2NxN || part == PART_2NxnU || part == PART_2NxnD));
    const H265D_MV_INFO *b1 = availB1 ? MvInfoAt(dec, xB1, yB1) : nullptr;
    if (b1 != nullptr && !(a1 != nullptr && CompareMvRefIdx(*a1, *b1))) {
        list[count++] = *b1;
        if (mergeIdx < count) {
            return list[mergeIdx];
        }
    }
    const H265D_MV_INFO *b0 = usable(xB0, yB0) ? MvInfoAt(dec, xB0, yB0) : nullptr;
    // Only certain pairs are compared, so equal candidates can remain in the list. b1 stays set
    // even when it was dropped as a copy of a1, and B0 is still checked against it.
    if (b0 != nullptr && !(b1 != nullptr && CompareMvRefIdx(*b1, *b0))) {
        list[count++] = *b0;
        if (mergeIdx < count) {
            return list[mergeIdx];
        }
    }
    const H265D_MV_INFO *a0 = usable(xA0, yA0) ? MvInfoAt(dec, xA0, yA0) : nullptr;
    if (a0 != nullptr && !(a1 != nullptr && CompareMvRefIdx(*a1, *a0))) {
        list[count++] = *a0;
        if (mergeIdx < count) {
            return list[mergeIdx];
        }
    }
    const H265D_MV_INFO *b2 = usable(xB2, yB2) ? MvInfoAt(dec, xB2, yB2) : nullptr;
    // B2 is considered only while fewer than four spatial candidates were found, which keeps the
    // spatial part at four and leaves a place for the temporal one.
    if (b2 != nullptr && count < 4 && !(a1 != nullptr && CompareMvRefIdx(*a1, *b2)) &&
        !(b1 != nullptr && CompareMvRefIdx(*b1, *b2))) {
        list[count++] = *b2;
        if (mergeIdx < count) {
            return list[mergeIdx];
        }
    }
    const bool bSlice = sh.slice_type == SLICE_B;
    if (sh.slice_temporal_mvp_enabled_flag != 0 && count < sh.MaxNumMergeCand) {
        H265D_MV_INFO col{};
        // The temporal merge candidate always aims at reference index 0. In a B slice either list
        // alone is enough to make it valid.
        const int32_t l0 = TemporalMv(dec, pb, 0, col.mv[0], 0);
        const int32_t l1 = bSlice ? TemporalMv(dec, pb, 0, col.mv[1], 1) : 0;
        if (l0 != 0 || l1 != 0) {
            col.predFlag[0] = static_cast<uint8_t>(l0);
            col.predFlag[1] = static_cast<uint8_t>(l1);
            col.refIdx[0] = static_cast<int8_t>(l0 != 0 ? 0 : -1);
            col.refIdx[1] = static_cast<int8_t>(l1 != 0 ? 0 : -1);
            list[count++] = col;
            if (mergeIdx < count) {
                return list[mergeIdx];
            }
        }
    }
    const int32_t maxCand = sh.MaxNumMergeCand < kMaxMergeCand ? sh.MaxNumMergeCand : kMaxMergeCand;
    if (bSlice && count > 1 && count < maxCand) {
        static constexpr int8_t kL0[12] = {0, 1, 0, 2, 1, 2, 0, 3, 1, 3, 2, 3};
        static constexpr int8_t kL1[12] = {1, 0, 2, 0, 2, 1, 3, 0, 3, 1, 3, 2};
        const int32_t orig = count;
        // Pairs the list 0 motion of one candidate with the list 1 motion of another, in table
        // order. orig is frozen so that new pairs are not combined again: 2 candidates allow 2
        // pairs, 3 allow 6 and 4 allow 12. Since count is below maxCand, orig is at most 4 and the
        // tables are long enough.
        for (int32_t combIdx = 0; combIdx < orig * (orig - 1) && count < maxCand; ++combIdx) {
            const H265D_MV_INFO &c0 = list[kL0[combIdx]];
            const H265D_MV_INFO &c1 = list[kL1[combIdx]];
            if (c0.predFlag[0] == 0 || c1.predFlag[1] == 0) {
                continue;
            }
            // A pair pointing twice at the same picture with the same vector would be
            // uni-prediction in effect, so it is left out.
            if (RefPoc(dec, 0, c0.refIdx[0]) == RefPoc(dec, 1, c1.refIdx[1]) && c0.mv[0][0] == c1.mv[1][0] &&
                c0.mv[0][1] == c1.mv[1][1]) {
                continue;
            }
            H265D_MV_INFO &comb = list[count++];
            comb = {};
            comb.mv[0][0] = c0.mv[0][0];
            comb.mv[0][1] = c0.mv[0][1];
            comb.mv[1][0] = c1.mv[1][0];
            comb.mv[1][1] = c1.mv[1][1];
            comb.predFlag[0] = comb.predFlag[1] = 1;
            comb.refIdx[0] = c0.refIdx[0];
            comb.refIdx[1] = c1.refIdx[1];
            if (mergeIdx < count) {
                return list[mergeIdx];
            }
        }
    }
    const int32_t numRefIdx = bSlice && sh.num_ref_idx_l1_active < sh.num_ref_idx_l0_active
                                  ? sh.num_ref_idx_l1_active
                                  : sh.num_ref_idx_l0_active;
    // Fills the rest with zero vectors, counting up through the reference indices valid in all
    // lists used, then staying at 0. With two active references the indices run 0, 1, 0, 0.
    for (int32_t zeroIdx = 0; count < maxCand; ++zeroIdx) {
        H265D_MV_INFO &zero = list[count++];
        zero = {};
        const auto ref = static_cast<int8_t>(zeroIdx < numRefIdx ? zeroIdx : 0);
        zero.predFlag[0] = 1;
        zero.refIdx[0] = ref;
        zero.predFlag[1] = bSlice ? 1 : 0;
        zero.refIdx[1] = static_cast<int8_t>(bSlice ? ref : -1);
        if (mergeIdx < count) {
            return list[mergeIdx];
        }
    }
    // Reached only when mergeIdx is not below the final count; the first entry is returned then,
    // which is zeroed if nothing was added.
    return list[mergeIdx < count ? mergeIdx : 0];
}

}  // namespace

const H265D_RPS_ENTRY &RefEntry(const H265D_DECODER *dec, int32_t listX, int32_t refIdx)
{
    const H265D_RPS_LIST &list = dec->astRefPicList[listX & 1];
    // An index outside the list, -1 included, falls back to entry 0, so the lookup stays within
    // the array. A caller must therefore check predFlag to know whether the entry means anything.
    return list.astPic[refIdx >= 0 && refIdx < list.iNumPic ? refIdx : 0];
}

int32_t IdenticalMv(const H265D_DECODER *dec, const H265D_MV_INFO &info)
{
    return info.predFlag[0] != 0 && info.predFlag[1] != 0 &&
                   RefPoc(dec, 0, info.refIdx[0]) == RefPoc(dec, 1, info.refIdx[1]) &&
                   info.mv[0][0] == info.mv[1][0] && info.mv[0][1] == info.mv[1][1]
               ? 1
               : 0;
}

// Appends one record for the unit to its CTB row and points each 4x4 map entry under the unit at
// it. The stored number is relative to the row's region, so a reader has to add RegionStart for
// that row. The row counter only grows here and must be reset before a new picture.
void StoreMvInfo(H265D_DECODER *dec, int32_t ctbRow, const H265D_PB &pb, const H265D_MV_INFO &info)
{
    H265D_WORK_ARRAYS &w = dec->stWork;
    const int32_t width4 = dec->stFrame.iPicWidthIn4x4;
    const int32_t capacity = width4 * ((1 << dec->pstCurSPS->CtbLog2SizeY) >> 2);
    int32_t n = w.piRowMvNum[ctbRow];
    if (n >= capacity) {
        n = capacity - 1;  // never for a stream: each unit covers two 4x4 blocks of the row
    } else {
        w.piRowMvNum[ctbRow] = n + 1;
    }
    auto *records = reinterpret_cast<H265D_MV_INFO *>(w.pstMvInfo);
    records[RegionStart(dec, ctbRow) + n] = info;
    // Four entries a store (units are 4 to 64 samples wide: 1 to 16
    // entries, 3 and 12 for the asymmetric partitions).
    const int32_t pattern[4] = {n, n, n, n};
    const int32_t first = pb.xPb >> 2;
    const int32_t end = (pb.xPb + pb.nPbW) >> 2;
    for (int32_t y = pb.yPb >> 2; y < (pb.yPb + pb.nPbH) >> 2; ++y) {
        int32_t *row = w.piMvIndexMap + static_cast<intptr_t>(y) * width4;
        int32_t x = first;
        // A unit 24 samples wide covers 6 entries: one copy of four, then two single writes. A
        // 12-wide unit has 3 and uses only the loop below.
        for (; x + 4 <= end; x += 4) {
            std::memcpy(row + x, pattern, sizeof(pattern));
        }
        for (; x < end; ++x) {
            row[x] = n;
        }
    }
}

void GetMrgMv(const H265D_DECODER *dec, const H265D_CTU_INFO &ctu, const H265D_CU_INFO &cu, const H265D_PB &pb,
              int32_t mergeIdx, H265D_MV_INFO *out)
{
    *out = GetMrgList(dec, ctu, cu, pb, mergeIdx);
    for (int x = 0; x < 2; ++x) {
        if (out->predFlag[x] == 0) {
            out->refIdx[x] = -1;
        }
    }
    // A width plus height of 12 means 8x4 or 4x8, which may not be bi-predicted, so list 0 alone
    // is kept. The test uses the real unit, not the 8x8 one that GetMrgList may have put in its
    // place.
    if (out->predFlag[0] != 0 && out->predFlag[1] != 0 && pb.nPbW + pb.nPbH == 12) {
        out->predFlag[1] = 0;
        out->refIdx[1] = -1;
    }
    CurrPicBiRestriction(dec, pb, out);
}

// Writes the chosen vector predictor into info->mv[listX]. info->refIdx[listX] must be set before
// the call, as it names the target picture; the coded vector difference is not added here.
void GetAmvpList(const H265D_DECODER *dec, const H265D_CTU_INFO &ctu, const H265D_CU_INFO &cu, const H265D_PB &pb,
                 H265D_MV_INFO *info, int32_t listX, int32_t mvpFlag)
{
    const Neighbourhood nb{dec, ctu, cu, pb};
    const int32_t refIdx = info->refIdx[listX];
    const int32_t targetPoc = RefPoc(dec, listX, refIdx);
    const int32_t xA[2] = {pb.xPb - 1, pb.xPb - 1};
    const int32_t yA[2] = {pb.yPb + pb.nPbH, pb.yPb + pb.nPbH - 1};
    const H265D_MV_INFO *a[2] = {};
    for (int k = 0; k < 2; ++k) {
        a[k] = nb.CheckPredictionBlockAvailable(xA[k], yA[k]) ? MvInfoAt(dec, xA[k], yA[k]) : nullptr;
    }
    // Tells whether a left neighbour with motion exists at all, not whether it gave a candidate.
    // It decides below if the row above may supply a scaled vector.
    const bool isScaled = a[0] != nullptr || a[1] != nullptr;
    int16_t mvA[2] = {};
    bool availA = false;
    // Both left positions are first tried for a vector to the very target picture, below-left
    // before left. Only if neither has one does the second loop accept other references and
    // scaling.
    for (int k = 0; k < 2 && !availA; ++k) {
        availA = a[k] != nullptr && SameRefCandidate(dec, *a[k], listX, targetPoc, mvA);
    }
    for (int k = 0; k < 2 && !availA; ++k) {
        availA = a[k] != nullptr && CalNeighborMvLt(dec, *a[k], listX, refIdx, mvA);
    }
    const int32_t xB[3] = {pb.xPb + pb.nPbW, pb.xPb + pb.nPbW - 1, pb.xPb - 1};
    const int32_t yB = pb.yPb - 1;
    const H265D_MV_INFO *b[3] = {};
    for (int k = 0; k < 3; ++k) {
        b[k] = nb.CheckPredictionBlockAvailable(xB[k], yB) ? MvInfoAt(dec, xB[k], yB) : nullptr;
    }
    int16_t mvB[2] = {};
    bool availB = false;
    for (int k = 0; k < 3 && !availB; ++k) {
        availB = b[k] != nullptr && SameRefCandidate(dec, *b[k], listX, targetPoc, mvB);
    }
    // With no left neighbour, the unscaled candidate from above moves into the left slot and the
    // above slot is searched again with scaling allowed. This may find the same vector again, and
    // the comparison further down then drops it.
    if (!isScaled) {
        if (availB) {
            availA = true;
            mvA[0] = mvB[0];
            mvA[1] = mvB[1];
        }
        availB = false;
        for (int k = 0; k < 3 && !availB; ++k) {
            availB = b[k] != nullptr && CalNeighborMvLt(dec, *b[k], listX, refIdx, mvB);
        }
    }
    int16_t candidates[3][2] = {};
    int32_t count = 0;
    if (availA) {
        candidates[count][0] = mvA[0];
        candidates[count][1] = mvA[1];
        ++count;
    }
    if (availB && !(availA && mvA[0] == mvB[0] && mvA[1] == mvB[1])) {
        candidates[count][0] = mvB[0];
        candidates[count][1] = mvB[1];
        ++count;
    }
    // The temporal candidate is fetched only if mvpFlag can select it. With one spatial candidate
    // and mvpFlag 0 the collocated field is not read.
    if (count < 2 && mvpFlag >= count && dec->stSliceHeader.slice_temporal_mvp_enabled_flag != 0) {
        if (TemporalMv(dec, pb, refIdx, candidates[count], listX) != 0) {
            ++count;
        }
    }
    // Entry 2 is never written, because count is below 2 whenever a temporal vector is stored, so
    // it still holds zero.
    const int32_t pick = mvpFlag < count ? mvpFlag : 2;  // zero vectors fill the list
    info->mv[listX][0] = candidates[pick][0];
    info->mv[listX][1] = candidates[pick][1];
}

int32_t TemporalMv(const H265D_DECODER *dec, const H265D_PB &pb, int32_t refIdx, int16_t mv[2], int32_t listX)
{
    // Clears the result first, so a caller gets a zero vector together with a return value of 0.
    mv[0] = mv[1] = 0;
    const H265D_DPB_PIC *col = ColPic(dec);
    if (col == nullptr) {
        return 0;
    }
    const int32_t ctbLog2 = dec->pstCurSPS->CtbLog2SizeY;
    const int32_t xBr = pb.xPb + pb.nPbW;
    const int32_t yBr = pb.yPb + pb.nPbH;
    // The bottom-right position is tried first, but only inside the picture and the current CTB
    // row. A 32x32 unit at (32,32) with 64x64 CTBs has yBr = 64, in the next row, so the centre
    // (48,48) is used instead.
    if ((pb.yPb >> ctbLog2) == (yBr >> ctbLog2) && yBr < dec->stFrame.iPicHeight && xBr < dec->stFrame.iPicWidth &&
        CalTemporalColMv(dec, *col, xBr, yBr, refIdx, mv, listX) != 0) {
        return 1;
    }
    return CalTemporalColMv(dec, *col, pb.xPb + (pb.nPbW >> 1), pb.yPb + (pb.nPbH >> 1), refIdx, mv, listX);
}

int32_t ScaleMvComponent(int32_t mv, int32_t td, int32_t tb)
{
    td = Clip3(-128, 127, td);
    tb = Clip3(-128, 127, tb);
    // Keeps the division below defined when both order counts are equal.
    if (td == 0) {
        td = 1;
    }
    const int32_t tx = (16384 + (std::abs(td) >> 1)) / td;
    const int32_t factor = Clip3(-4096, 4095, (tb * tx + 32) >> 6);
    const int32_t product = factor * mv;
    // Rounding works on the magnitude, so opposite vectors scale to opposite results. With td = 4
    // and tb = 2, tx is 4096 and factor 128; a component of 9 gives 1152, then (1152 + 127) >> 8 =
    // 4, and -9 gives -4.
    const int32_t magnitude = (std::abs(product) + 127) >> 8;
    return Clip3(-32768, 32767, product < 0 ? -magnitude : magnitude);
}

namespace {

// One compressed record (cleared by the caller) from the motion record of an
// inter block: per list used, its vector, the reference's POC and whether
// it is a long-term reference.
void CalCompressedMvFiled(const H265D_DECODER *dec, const H265D_MV_INFO &m, H265D_COL_MV *c)
{
    for (int l = 0; l < 2; ++l) {
        if (m.predFlag[l] == 0) {
            continue;
        }
        // The order count and long-term state are stored instead of the index, because the
        // reference lists belong to the current slice and a later picture could not resolve the
        // index. This must run while those lists are still in place.
        const H265D_RPS_ENTRY &ref = RefEntry(dec, l, m.refIdx[l]);
        c->predFlag[l] = 1;
        c->mv[l][0] = m.mv[l][0];
        c->mv[l][1] = m.mv[l][1];
        c->poc[l] = ref.iPoc;
        c->longTerm[l] = static_cast<uint8_t>(ref.bLongTerm != 0 ? 1 : 0);
    }
}

}  // namespace

// Fills the current picture's motion field for one CTU, after all its units have been stored. Each
// 16x16 block keeps the motion at its top-left sample; other motion inside it is lost.
void CompressColMv(H265D_DECODER *dec, const H265D_CTU_INFO &ctu)
{
    H265D_COL_MV *field = dec->pstCurPic->pstColMv;
    if (field == nullptr) {
        return;
    }
    const H265D_FRAME_PARAM &f = dec->stFrame;
    const int32_t right = ctu.x + ctu.CtbSizeY < f.iPicWidth ? ctu.x + ctu.CtbSizeY : f.iPicWidth;
    const int32_t bottom = ctu.iBottomY;
    for (int32_t y = ctu.y; y < bottom; y += 16) {
        for (int32_t x = ctu.x; x < right; x += 16) {
            H265D_COL_MV &c = field[(y >> 4) * f.iPicWidthIn16x16 + (x >> 4)];
            // A cleared record has neither list flag set, and CalTemporalColMv takes that as no
            // candidate. Intra blocks are left in this state.
            c = {};
            if (!IsInter(dec, x, y)) {
                continue;
            }
            CalCompressedMvFiled(dec, *MvInfoAt(dec, x, y), &c);
        }
    }
}

int16_t MvRange(int32_t v)
{
    // Wraps to 16 bits instead of clamping, so 40000 becomes -25536. Going through unsigned types
    // makes the reduction modulo 65536 explicit.
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v)));
}

int32_t ClipMvZ(int32_t mv, int32_t pos, int32_t size)
{
    // Limits a quarter-sample component so that the block at pos starts no further than 71 samples
    // before the picture or 7 past its end. With pos = 64 and size = 1920 the range is -540 to
    // 7452.
    return Clip3(-4 * (pos + 71), 4 * (size - pos + 7), mv);
}

}  // namespace dodada::h265dec
