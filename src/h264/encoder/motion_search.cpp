// Motion search and luma motion compensation (see motion_search.h).
#include "h264/encoder/motion_search.h"

#include <climits>
#include <cstdint>

#include "h264/encoder/p_analysis.h"

namespace dodada::h264 {

namespace {

// Finds motion vectors for inter partitions and builds their predictions. VL264E_SetMvLimits sets
// the allowed range, VL264E_MeSearch picks a full-pel start and walks a diamond from it,
// VL264E_SubPelRefine goes on to half and quarter samples, and VL264E_MbMcP makes the final luma
// and chroma prediction. The InterBlock carries the vector, its best cost and its vector cost
// between these steps, so their order matters. Vectors are in quarter samples. Half-pel samples
// are computed on demand, and ctx->inter.halfAreas records which areas are present so that they
// are not interpolated again.
int32_t Clip(int32_t lo, int32_t hi, int32_t v)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// Planes by index: 0 full-pel, 1 H, 2 V, 3 HV.
constexpr uint8_t kFirstPlane[16] = {0, 1, 1, 1, 0, 1, 1, 1, 2, 3, 3, 3, 0, 1, 1, 1};
// Both tables are indexed by 4 * (my & 3) + (mx & 3). A quarter position averages the two planes;
// where both fractions are even only the first plane is read, and the entry here is unused.
constexpr uint8_t kSecondPlane[16] = {0, 0, 0, 0, 2, 2, 3, 2, 2, 2, 3, 2, 2, 2, 3, 2};

const uint8_t *PlaneOf(const InterBlock *b, int plane)
{
    return plane == 0 ? b->full : b->half[plane - 1];
}

// Sample addresses (offsets from the partition's position in the planes)
// of the two planes a vector reads.
struct PlaneRead {
    int first;
    int second;
    int32_t firstOffset;
    int32_t secondOffset;
    bool quarter;
};

// Splits a vector into whole and fractional parts; the shift rounds down, so negative vectors work
// too. For (7, -3) the fractions are 3 and 1, index 7: H at row -1, column 1 is averaged with V at
// row -1, column 2.
PlaneRead ReadOf(const InterBlock *b, int32_t mx, int32_t my)
{
    const int fx = mx & 3;
    const int fy = my & 3;
    const int i = 4 * fy + fx;
    PlaneRead r;
    r.first = kFirstPlane[i];
    r.second = kSecondPlane[i];
    const int32_t base = (my >> 2) * b->stride + (mx >> 2) + b->lumaOffset;
    // A fraction of 3 is nearer to the next whole sample, so the first plane moves down a row for
    // y and the second moves right a column for x.
    r.firstOffset = base + (fy == 3 ? b->stride : 0);
    r.secondOffset = base + (fx == 3 ? 1 : 0);
    r.quarter = ((mx | my) & 1) != 0;
    return r;
}

// Whether the w x h area at offset (from the block's position) of half-pel
// plane 1..3 holds its samples already; if not, records it as about to. An
// area is kept by its sample addresses as (address mod stride, address /
// stride) corners, and the reference by the distance from the half-pel
// plane to the full-pel one.
bool HalfPelAreaHeld(const EncoderContext *ctx, const InterBlock *b, int plane, int32_t offset, int w, int h)
{
    // A false result obliges the caller to fill the area at once, because it is already recorded
    // as present. The key covers addresses and stride, not sample values, so a zero count is what
    // forces refilling after a reference's content changes.
    const int p = plane - 1;
    HalfPelAreas &a = ctx->inter.halfAreas;
    const uintptr_t ref = reinterpret_cast<uintptr_t>(b->full) - reinterpret_cast<uintptr_t>(b->half[p]);
    const uintptr_t at = reinterpret_cast<uintptr_t>(b->half[p] + offset);
    const auto s = static_cast<uintptr_t>(b->stride);
    const uintptr_t x0 = at % s;
    const uintptr_t y0 = at / s;
    const uintptr_t x1 = x0 + static_cast<uintptr_t>(w);
    const uintptr_t y1 = y0 + static_cast<uintptr_t>(h);
    // Another reference or stride makes the recorded areas of this plane meaningless, so the list
    // starts again.
    if (a.count[p] == 0 || a.ref[p] != ref || a.stride[p] != s) {
        a.ref[p] = ref;
        a.stride[p] = s;
        a.count[p] = 0;
        a.next[p] = 0;
    }
    for (int32_t i = 0; i < a.count[p]; i++) {
        const uintptr_t *r = a.area[p][i];
        // The request has to fit inside one recorded area; two areas that cover it together do not
        // count, which costs a repeated interpolation but gives the same samples. The right and
        // lower corners are exclusive.
        if (x0 >= r[0] && y0 >= r[1] && x1 <= r[2] && y1 <= r[3]) {
            return true;
        }
    }
    uintptr_t *r = a.area[p][a.next[p]];
    r[0] = x0;
    r[1] = y0;
    r[2] = x1;
    r[3] = y1;
    // The table is a ring: once full, the oldest area is forgotten and would be interpolated again
    // if needed.
    a.next[p] = (a.next[p] + 1) % kHalfPelAreas;
    if (a.count[p] < kHalfPelAreas) {
        a.count[p]++;
    }
    return false;
}

// Interpolates the samples of a w x h area of one half-pel plane at the
// given offset (full-pel plane: nothing to do) unless the plane holds them.
void Interpolate(const EncoderContext *ctx, const InterBlock *b, int plane, int32_t offset, int w, int h)
{
    const KernelTable &k = ctx->arch.kernels;
    const int32_t s = b->stride;
    if (plane >= 1 && plane <= 3 && HalfPelAreaHeld(ctx, b, plane, offset, w, h)) {
        return;
    }
    // Source and destination use the same offset, so a half-pel sample is stored at the address of
    // the full-pel sample to its left, above it, or both.
    switch (plane) {
    case 1:
        k.mc_hor_ver20(b->full + offset, s, b->half[0] + offset, s, w, h);
        break;
    case 2:
        k.mc_hor_ver02(b->full + offset, s, b->half[1] + offset, s, w, h);
        break;
    case 3:
        k.mc_hor_ver22(b->full + offset, s, b->half[2] + offset, s, w, h);
        break;
    default:
        break;
    }
}

// Interpolates the areas a prediction at (mx, my) reads: H samples
// (w + 1) x h, V samples w x h, HV samples (w + 1) x (h + 1).
void InterpolateFor(const EncoderContext *ctx, const InterBlock *b, const PlaneRead &r)
{
    const int w = b->width;
    const int h = b->height;
    auto area = [&](int plane, int32_t offset) {
        if (plane == 1) {
            Interpolate(ctx, b, 1, offset, w + 1, h);
        } else if (plane == 2) {
            Interpolate(ctx, b, 2, offset, w, h);
        } else if (plane == 3) {
            Interpolate(ctx, b, 3, offset, w + 1, h + 1);
        }
    };
    area(r.first, r.firstOffset);
    // Without a quarter fraction Predict ignores the second plane, so its area is not
    // interpolated.
    if (r.quarter) {
        area(r.second, r.secondOffset);
    }
}

// Reads the planes as they are and interpolates nothing, so any half-pel area behind r has to be
// filled beforehand.
void Predict(const EncoderContext *ctx, const InterBlock *b, const PlaneRead &r, uint8_t *dst)
{
    const KernelTable &k = ctx->arch.kernels;
    const uint8_t *p1 = PlaneOf(b, r.first) + r.firstOffset;
    if (r.quarter) {
        const uint8_t *p2 = PlaneOf(b, r.second) + r.secondOffset;
        k.avg[b->sizeIndex](dst, kFdecStride, p1, b->stride, p2, b->stride, 32);
        return;
    }
    // The copy kernels are chosen by width: 0 for 16, 1 for 8, 2 for anything narrower.
    const int copy = b->width == 16 ? 0 : (b->width == 8 ? 1 : 2);
    k.copy[copy](dst, kFdecStride, p1, b->stride, b->height);
}

// Drops the fraction of the vector, so the result is exact only for multiples of 4.
int32_t FullPelSad(const EncoderContext *ctx, const InterBlock *b, int32_t mx, int32_t my)
{
    const uint8_t *p = b->full + b->lumaOffset + (my >> 2) * b->stride + (mx >> 2);
    return static_cast<int32_t>(ctx->arch.kernels.sad[b->sizeIndex](b->fenc, kFencStride, p, b->stride));
}

// The full-pel SADs of n candidate vectors, four (and a last three) to a
// kernel call.
void FullPelSads(const EncoderContext *ctx, const InterBlock *b, const int16_t (*list)[2], int32_t n, int32_t *sads)
{
    const KernelTable &k = ctx->arch.kernels;
    auto at = [b](const int16_t v[2]) { return b->full + b->lumaOffset + (v[1] >> 2) * b->stride + (v[0] >> 2); };
    int32_t i = 0;
    // Seven candidates take one call of four and one of three; six take one call of four and two
    // single ones.
    for (; i + 4 <= n; i += 4) {
        k.sad_x4[b->sizeIndex](b->fenc, at(list[i]), at(list[i + 1]), at(list[i + 2]), at(list[i + 3]), b->stride,
                               sads + i);
    }
    if (n - i == 3) {
        k.sad_x3[b->sizeIndex](b->fenc, at(list[i]), at(list[i + 1]), at(list[i + 2]), b->stride, sads + i);
        i += 3;
    }
    for (; i < n; i++) {
        sads[i] = FullPelSad(ctx, b, list[i][0], list[i][1]);
    }
}

bool Seen(const int16_t (*list)[2], int32_t n, int16_t x, int16_t y)
{
    for (int32_t i = 0; i < n; i++) {
        if (list[i][0] == x && list[i][1] == y) {
            return true;
        }
    }
    return false;
}

// Full-pel step of the diamond by direction 1 left, 2 down, 3 right, 4 up.
constexpr int32_t kDirX[5] = {0, -4, 0, 4, 0};
constexpr int32_t kDirY[5] = {0, 0, 4, 0, -4};

// The directions form a cycle 1 to 4, so PrevDir and NextDir give the two perpendicular to d; the
// one left out is opposite. For 1 (left) they are 4 (up) and 2 (down).
int PrevDir(int d)
{
    return d == 1 ? 4 : d - 1;
}

int NextDir(int d)
{
    return d == 4 ? 1 : d + 1;
}

}  // namespace

// Computes the vector limits of a macroblock in quarter samples: pic limits reach 24 samples past
// the macroblock's position at the picture edge, search limits also respect the range, and fpel
// limits lie 5 samples further in. With mbX = 2, mbW = 10 and range = 16, pic is -224..544, search
// -64..64 and fpel -44..44. The x and y limits built here are multiples of 4.
void VL264E_SetMvLimits(MvLimits *l, int32_t mbX, int32_t mbY, int32_t mbW, int32_t mbH, int32_t range, bool withY)
{
    const int32_t r4 = 4 * range;
    const int32_t minX = -96 - 64 * mbX;
    const int32_t maxX = 64 * (mbW - 1 - mbX) + 96;
    l->picMinX = static_cast<int16_t>(minX);
    l->picMaxX = static_cast<int16_t>(maxX);
    l->searchMinX = static_cast<int16_t>(Clip(-r4, r4, minX));
    l->searchMaxX = static_cast<int16_t>(Clip(-r4, r4, maxX));
    l->fpelMinX = static_cast<int16_t>(l->searchMinX + 20);
    l->fpelMaxX = static_cast<int16_t>(l->searchMaxX - 20);
    // The vertical limits depend on the row alone, so they can be kept while mbX advances; an
    // earlier call with withY has to have set them for this row.
    if (!withY) {
        return;
    }
    const int32_t minY = -96 - 64 * mbY;
    const int32_t maxY = 64 * (mbH - 1 - mbY) + 96;
    l->picMinY = static_cast<int16_t>(minY);
    l->picMaxY = static_cast<int16_t>(maxY);
    // The upward range is held to 2016 quarter samples, which is 504 rows.
    const int32_t lowY = -r4 > -2016 ? -r4 : -2016;
    l->searchMinY = static_cast<int16_t>(Clip(lowY, r4, minY));
    int32_t searchMaxY = Clip(-r4, r4, maxY);
    searchMaxY = searchMaxY > 16 * range ? 16 * range : searchMaxY;
    l->searchMaxY = static_cast<int16_t>(searchMaxY);
    l->fpelMinY = static_cast<int16_t>(l->searchMinY + 20);
    l->fpelMaxY = static_cast<int16_t>(l->searchMaxY - 20);
}

// Chooses the cheapest distinct candidate as the full-pel start. The cost pointers and limits of b
// have to be set beforehand; on equal cost the earlier candidate stays.
void GetMeStartPointQPel(const EncoderContext *ctx, InterBlock *b, int32_t count, const int16_t (*cands)[2],
                         int32_t *result)
{
    *result = INT32_MAX;
    b->bestCost = INT32_MAX;
    const MvLimits *l = b->limits;
    int16_t list[kMaxCandidates][2];
    int32_t n = 0;
    for (int32_t i = 0; i < count && i < kMaxCandidates; i++) {
        // Masking rounds down to a full-pel vector, 7 to 4 and -1 to -4. Clipping afterwards keeps
        // it full-pel because the limits are multiples of 4.
        const auto x = static_cast<int16_t>(Clip(l->fpelMinX, l->fpelMaxX, cands[i][0] & ~3));
        const auto y = static_cast<int16_t>(Clip(l->fpelMinY, l->fpelMaxY, cands[i][1] & ~3));
        if (!Seen(list, n, x, y)) {
            list[n][0] = x;
            list[n][1] = y;
            n++;
        }
    }
    // With no candidates the zero vector is tried, so b receives a valid vector and cost in any
    // case.
    if (n == 0) {
        list[0][0] = 0;
        list[0][1] = 0;
        n = 1;
    }
    for (int32_t i = 0; i < n; i++) {
        const int32_t cost = FullPelSad(ctx, b, list[i][0], list[i][1]) + VL264E_MvCost(b, list[i][0], list[i][1]);
        if (cost < b->bestCost) {
            b->bestCost = cost;
            b->mv[0] = list[i][0];
            b->mv[1] = list[i][1];
        }
    }
}

// Like GetMeStartPointQPel, but it keeps duplicates, rounds to the nearest sample and compares
// against the cost already in b, which therefore has to be set by the caller.
void GetMeStartPointFPel(const EncoderContext *ctx, InterBlock *b, int32_t count, const int16_t (*cands)[2])
{
    const MvLimits *l = b->limits;
    const int32_t n = count < kMaxCandidates ? count : kMaxCandidates;
    int16_t list[kMaxCandidates][2];
    for (int32_t i = 0; i < n; i++) {
        // Adding 2 before masking rounds to the nearest full sample: 5 becomes 4, 6 becomes 8 and
        // -3 becomes -4. The mask cannot fall below the lower limit, itself a multiple of 4.
        list[i][0] = static_cast<int16_t>((Clip(l->fpelMinX, l->fpelMaxX, cands[i][0] + 2)) & ~3);
        list[i][1] = static_cast<int16_t>((Clip(l->fpelMinY, l->fpelMaxY, cands[i][1] + 2)) & ~3);
    }
    int32_t sads[kMaxCandidates];
    FullPelSads(ctx, b, list, n, sads);
    for (int32_t i = 0; i < n; i++) {
        const int16_t x = list[i][0];
        const int16_t y = list[i][1];
        const int32_t sad = sads[i];
        // A nonzero first candidate replaces the stored best without a comparison and without its
        // vector cost; the later ones have to beat that plain SAD with their full cost.
        if (i == 0 && (x != 0 || y != 0)) {
            b->bestCost = sad;
            b->mv[0] = x;
            b->mv[1] = y;
            continue;
        }
        const int32_t cost = sad + VL264E_MvCost(b, x, y);
        if (cost < b->bestCost) {
            b->bestCost = cost;
            b->mv[0] = x;
            b->mv[1] = y;
        }
    }
}

// Walks in full-pel steps from b->mv to the cheapest neighbour until none is cheaper, the
// iterations run out or the centre leaves the fpel limits. With zero iterations vector and cost
// come back unchanged.
void DiamondSearch(const EncoderContext *ctx, InterBlock *b, int32_t iterations)
{
    const KernelTable &k = ctx->arch.kernels;
    const MvLimits *l = b->limits;
    int32_t cx = b->mv[0];
    int32_t cy = b->mv[1];
    // Costs are scaled by 8 and carry the direction in the low three bits, so one comparison
    // settles both. From 100 (800), left at 99 gives 793 and wins; up at 99 gives 796 and loses to
    // it. An equal cost does not move the centre. 64 bits leave room for a start cost of
    // INT32_MAX.
    int64_t best = static_cast<int64_t>(b->bestCost) * 8;
    auto at = [&](int32_t x, int32_t y) {
        return b->full + b->lumaOffset + (y >> 2) * b->stride + (x >> 2);
    };
    auto cost = [&](int32_t sad, int d) {
        return static_cast<int64_t>(sad + VL264E_MvCost(b, cx + kDirX[d], cy + kDirY[d])) * 8 + d;
    };
    int dir = 0;
    int32_t left = iterations;
    if (left > 0) {
        int32_t s[4];
        k.sad_x4[b->sizeIndex](b->fenc, at(cx - 4, cy), at(cx, cy + 4), at(cx + 4, cy), at(cx, cy - 4), b->stride, s);
        for (int d = 1; d <= 4; d++) {
            const int64_t c = cost(s[d - 1], d);
            if (c < best) {
                best = c;
                dir = d;
            }
        }
        left--;
    }
    while (dir != 0) {
        cx += kDirX[dir];
        cy += kDirY[dir];
        // Clears the direction so that the next round compares against the bare cost of the new
        // centre; 793 becomes 792.
        best &= ~static_cast<int64_t>(7);
        // The step is already taken when this test stops the walk, so the result may lie one
        // sample outside the fpel limits, well within their 5-sample margin to the search limits.
        if (left <= 0 || cx < l->fpelMinX || cx > l->fpelMaxX || cy < l->fpelMinY || cy > l->fpelMaxY) {
            break;
        }
        // The opposite direction leads back to the previous centre, whose cost is known to be
        // higher, so three probes suffice.
        const int dirs[3] = {PrevDir(dir), dir, NextDir(dir)};
        int32_t s[3];
        k.sad_x3[b->sizeIndex](b->fenc, at(cx + kDirX[dirs[0]], cy + kDirY[dirs[0]]),
                               at(cx + kDirX[dirs[1]], cy + kDirY[dirs[1]]),
                               at(cx + kDirX[dirs[2]], cy + kDirY[dirs[2]]), b->stride, s);
        dir = 0;
        for (int j = 0; j < 3; j++) {
            const int64_t c = cost(s[j], dirs[j]);
            if (c < best) {
                best = c;
                dir = dirs[j];
            }
        }
        left--;
    }
    b->mv[0] = static_cast<int16_t>(cx);
    b->mv[1] = static_cast<int16_t>(cy);
    b->bestCost = static_cast<int32_t>(best >> 3);
}

// Full-pel search of one partition. The stored vector cost is part of bestCost, and
// VL264E_SubPelRefine needs it to exchange that part when the predictor changes.
void VL264E_MeSearch(const EncoderContext *ctx, InterBlock *b, int32_t count, const int16_t (*cands)[2])
{
    int32_t unused = 0;
    GetMeStartPointQPel(ctx, b, count, cands, &unused);
    DiamondSearch(ctx, b, ctx->analysis.diamondIterations);
    b->mvCost = VL264E_MvCost(b, b->mv[0], b->mv[1]);
}

void HPelDiamondSearch_FQMC(EncoderContext *ctx, InterBlock *b, int32_t iterations)
{
    const KernelTable &k = ctx->arch.kernels;
    const int32_t s = b->stride;
    const int32_t fpel = (b->mv[1] >> 2) * s + (b->mv[0] >> 2) + b->lumaOffset;
    // One extra column starting a sample to the left gives the half positions on both sides of the
    // block; the extra row above does the same for V.
    Interpolate(ctx, b, 1, fpel - 1, b->width + 1, b->height);
    Interpolate(ctx, b, 2, fpel - s, b->width, b->height + 1);
    ctx->inter.lastMove = 0;
    for (int32_t it = 0; it < iterations; it++) {
        const int32_t mx = b->mv[0];
        const int32_t my = b->mv[1];
        // Steps of 2 keep both fractions even, so each candidate is read from a single plane
        // without averaging.
        const int32_t cand[4][2] = {{mx, my - 2}, {mx, my + 2}, {mx - 2, my}, {mx + 2, my}};
        const uint8_t *p[4];
        for (int j = 0; j < 4; j++) {
            const PlaneRead r = ReadOf(b, cand[j][0], cand[j][1]);
            p[j] = PlaneOf(b, r.first) + r.firstOffset;
        }
        int32_t sad[4];
        k.sad_x4[b->sizeIndex](b->fenc, p[0], p[1], p[2], p[3], s, sad);
        int move = 0;
        for (int j = 0; j < 4; j++) {
            const int32_t c = sad[j] + VL264E_MvCost(b, cand[j][0], cand[j][1]);
            if (c < b->bestCost) {
                b->bestCost = c;
                // Moves are 1 up, 2 down, 3 left and 4 right; 0 means that no candidate was
                // cheaper and the search ends.
                move = j + 1;
            }
        }
        if (move == 0) {
            break;
        }
        b->mv[0] = static_cast<int16_t>(cand[move - 1][0]);
        b->mv[1] = static_cast<int16_t>(cand[move - 1][1]);
        ctx->inter.lastMove = move;
    }
    const int32_t at = (b->mv[1] >> 2) * s + (b->mv[0] >> 2) + b->lumaOffset;
    int32_t offset;
    // Prepares the HV samples for the quarter-pel step. After a move down the candidates need the
    // columns on both sides, after a move right the rows above and below; otherwise the area
    // starts one sample up and left.
    if (ctx->inter.lastMove == 2) {
        offset = at - 1;
    } else if (ctx->inter.lastMove == 4) {
        offset = at - s;
    } else {
        offset = at - s - 1;
    }
    Interpolate(ctx, b, 3, offset, b->width + 1, b->height + 1);
}

// Tries the four quarter-pel neighbours of the half-pel result. They are fixed before the loop, so
// an improvement does not shift the later ones. Afterwards b->fdec holds the last prediction
// tried, not necessarily the best.
void QPelD4PointSearch(EncoderContext *ctx, InterBlock *b)
{
    const KernelTable &k = ctx->arch.kernels;
    const int32_t mx = b->mv[0];
    const int32_t my = b->mv[1];
    const int32_t cand[4][2] = {{mx + 1, my}, {mx - 1, my}, {mx, my + 1}, {mx, my - 1}};
    for (const auto &c : cand) {
        const PlaneRead r = ReadOf(b, c[0], c[1]);
        InterpolateFor(ctx, b, r);
        Predict(ctx, b, r, b->fdec);
        const int32_t cost = static_cast<int32_t>(k.sad[b->sizeIndex](b->fenc, kFencStride, b->fdec, kFdecStride)) +
                             VL264E_MvCost(b, c[0], c[1]);
        if (cost < b->bestCost) {
            b->bestCost = cost;
            b->mv[0] = static_cast<int16_t>(c[0]);
            b->mv[1] = static_cast<int16_t>(c[1]);
        }
    }
}

// Refines the vector found by VL264E_MeSearch to sub-pel precision and keeps it inside the limits.
void VL264E_SubPelRefine(EncoderContext *ctx, InterBlock *b)
{
    const int32_t oldMvCost = b->mvCost;
    VL264E_GetMVP(ctx, b->ref, b);
    const uint16_t *row = ctx->quant.mvCost[ctx->mb.qp];
    // The pointers are shifted by the predictor, so indexing them with a vector component yields
    // the table entry for its difference from the predictor.
    b->costX = row - b->mvp[0];
    b->costY = row - b->mvp[1];
    // Replaces the old vector cost inside bestCost and keeps the SAD: 500 with an old cost of 20
    // and a new one of 12 becomes 492.
    b->bestCost = b->bestCost - oldMvCost + VL264E_MvCost(b, b->mv[0], b->mv[1]);
    if (ctx->analysis.halfPelIterations > 0) {
        HPelDiamondSearch_FQMC(ctx, b, ctx->analysis.halfPelIterations);
    }
    const MvLimits *l = b->limits;
    if (ctx->analysis.quarterPelIterations > 0) {
        QPelD4PointSearch(ctx, b);
        if (b->mv[1] > l->searchMaxY) {
            b->mv[1] = l->searchMaxY;
        }
    } else {
        // The limit is applied before the prediction, so that the SAD and cost belong to the
        // limited vector.
        if (b->mv[1] > l->searchMaxY) {
            b->mv[1] = l->searchMaxY;
        }
        const PlaneRead r = ReadOf(b, b->mv[0], b->mv[1]);
        InterpolateFor(ctx, b, r);
        Predict(ctx, b, r, b->fdec);
        b->bestCost = static_cast<int32_t>(ctx->arch.kernels.sad[b->sizeIndex](b->fenc, kFencStride, b->fdec,
                                                                              kFdecStride)) +
                      VL264E_MvCost(b, b->mv[0], b->mv[1]);
    }
    b->mv[0] = static_cast<int16_t>(Clip(l->picMinX, l->picMaxX, b->mv[0]));
    b->mv[1] = static_cast<int16_t>(Clip(l->picMinY, l->picMaxY, b->mv[1]));
    // Taken after the last clipping, so that mvCost matches the vector that is kept.
    b->mvCost = VL264E_MvCost(b, b->mv[0], b->mv[1]);
}

// For use when the half-pel planes already hold what the vector reads; VL264E_McLuma_FQMC fills
// them first.
void VL264E_McLuma(const EncoderContext *ctx, const InterBlock *b, uint8_t *dst)
{
    Predict(ctx, b, ReadOf(b, b->mv[0], b->mv[1]), dst);
}

void VL264E_McLuma_FQMC(const EncoderContext *ctx, const InterBlock *b, uint8_t *dst)
{
    const PlaneRead r = ReadOf(b, b->mv[0], b->mv[1]);
    InterpolateFor(ctx, b, r);
    Predict(ctx, b, r, dst);
}

void VL264E_McChroma(const EncoderContext *ctx, const InterBlock *b, int16_t mx, int16_t my, bool zeroShortcut)
{
    const KernelTable &k = ctx->arch.kernels;
    uint8_t *fdec = ctx->mb.buf->fdec;
    // Chroma has half the luma resolution both ways, so the partition at (8, 8) lands 4 rows down
    // and 4 columns right.
    const int32_t at = (b->y / 2) * kFdecStride + b->x / 2;
    // The shortcut loads a full 8x8 block of both planes and ignores the partition's offsets, so
    // it suits a 16x16 partition; VL264E_MbMcP passes true just for that.
    if (zeroShortcut && mx == 0 && my == 0) {
        k.load_deinterleave_chroma_fdec(fdec + kFdecCb, b->chroma, b->stride, 8);
        return;
    }
    k.mc_chroma(fdec + kFdecCb + at, fdec + kFdecCr + at, kFdecStride, b->chroma + b->chromaOffset, b->stride, mx,
                my, b->width / 2, b->height / 2);
}

// Builds the final prediction of the macroblock in the fdec buffers from the chosen partition's
// vectors.
void VL264E_MbMcP(EncoderContext *ctx)
{
    InterState *in = &ctx->inter;
    // The stored half-pel samples of a search may belong to another
    // reference by now: the prediction interpolates what it reads.
    if (in->partition == kPart16x16) {
        InterBlock *b = &in->blocks[0];
        VL264E_McLuma_FQMC(ctx, b, b->fdec);
        VL264E_McChroma(ctx, b, b->mv[0], b->mv[1], true);
        return;
    }
    // The blocks array holds the partitions one after another: 0 is 16x16, 1 and 2 are 16x8, 3 and
    // 4 are 8x16, and 5 to 8 are the 8x8 quarters.
    int first = 0;
    int count = 4;
    if (in->partition == kPart16x8) {
        first = 1;
        count = 2;
    } else if (in->partition == kPart8x16) {
        first = 3;
        count = 2;
    } else {
        first = 5;
    }
    for (int i = first; i < first + count; i++) {
        InterBlock *b = &in->blocks[i];
        VL264E_McLuma_FQMC(ctx, b, b->fdec);
        VL264E_McChroma(ctx, b, b->mv[0], b->mv[1], false);
    }
}

}  // namespace dodada::h264
