/*
 * Predicts a partition's motion vector from its left (A), upper (B) and upper-right (C) neighbours
 * in MvCache, found by offsets from the partition's first block. Partitions of one macroblock
 * depend on each other, so FillMvCache has to store the final vector of one before get_mvp runs
 * for the next.
 */
#include "h264/decoder/dec_mv_pred.h"

namespace dodada::h264dec {

namespace {

int16_t Median(int16_t a, int16_t b, int16_t c)
{
    const int16_t lo = a < b ? a : b;
    const int16_t hi = a < b ? b : a;
    return c < lo ? lo : (c > hi ? hi : c);
}

Mv At(const MvCache &cache, int32_t pos)
{
    return {cache.mv_cache[pos][0], cache.mv_cache[pos][1]};
}

}  // namespace

Mv get_mvp(const MvCache &cache, int32_t ref, int32_t bx, int32_t by, int32_t w, MvShape shape)
{
    const int32_t p = MvGridPos(bx, by);
    const int32_t a = p - 1;
    const int32_t b = p - kMvGridStride;
    // An 8x8 partition at (2, 0) with w 2 has p 11 and C at position 5. At (2, 2) p is 27 and C is
    // 21, in the unavailable column 5, so D at 18 is used.
    int32_t c = p - kMvGridStride + w;
    if (cache.ref_cache[c] == kRefUnavailable) {
        c = p - kMvGridStride - 1;  // D stands in for a missing C
    }
    const int32_t refA = cache.ref_cache[a];
    const int32_t refB = cache.ref_cache[b];
    const int32_t refC = cache.ref_cache[c];
    // The upper half prefers B and the lower half A; for 8x16 the left half prefers A and the
    // right half C. If that neighbour has another reference index, the general rule below decides.
    if (shape == MvShape::k16x8) {
        if (by == 0 && refB == ref) {
            return At(cache, b);
        }
        if (by != 0 && refA == ref) {
            return At(cache, a);
        }
    } else if (shape == MvShape::k8x16) {
        if (bx == 0 && refA == ref) {
            return At(cache, a);
        }
        if (bx != 0 && refC == ref) {
            return At(cache, c);
        }
    }
    const int matches = (refA == ref ? 1 : 0) + (refB == ref ? 1 : 0) + (refC == ref ? 1 : 0);
    if (matches == 1) {
        return At(cache, refA == ref ? a : (refB == ref ? b : c));
    }
    if (refB == kRefUnavailable && refC == kRefUnavailable && refA != kRefUnavailable) {
        return At(cache, a);
    }
    // Unavailable and intra neighbours enter the median too, so their mv_cache entries have to be
    // 0.
    return {Median(cache.mv_cache[a][0], cache.mv_cache[b][0], cache.mv_cache[c][0]),
            Median(cache.mv_cache[a][1], cache.mv_cache[b][1], cache.mv_cache[c][1])};
}

Mv PredictSkipMv(const MvCache &cache, bool leftAvailable, bool topAvailable)
{
    const int32_t p = MvGridPos(0, 0);
    const int32_t a = p - 1;
    const int32_t b = p - kMvGridStride;
    if (!leftAvailable || !topAvailable) {
        return {0, 0};
    }
    // One neighbour at rest on reference 0 is enough to give the zero vector, without looking at
    // C.
    if ((cache.ref_cache[a] == 0 && cache.mv_cache[a][0] == 0 && cache.mv_cache[a][1] == 0) ||
        (cache.ref_cache[b] == 0 && cache.mv_cache[b][0] == 0 && cache.mv_cache[b][1] == 0)) {
        return {0, 0};
    }
    return get_mvp(cache, 0, 0, 0, 4, MvShape::kNone);
}

void FillMvCache(MvCache *cache, int32_t bx, int32_t by, int32_t w, int32_t h, int8_t ref, Mv mv)
{
    for (int32_t y = by; y < by + h; ++y) {
        for (int32_t x = bx; x < bx + w; ++x) {
            const int32_t p = MvGridPos(x, y);
            cache->ref_cache[p] = ref;
            cache->mv_cache[p][0] = mv.x;
            cache->mv_cache[p][1] = mv.y;
        }
    }
}

}  // namespace dodada::h264dec
