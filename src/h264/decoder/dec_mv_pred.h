// Motion-vector prediction of P partitions (clause 8.4.1.3) on a small grid
// of the current macroblock's 4x4 blocks and their neighbours, and the P_Skip
// vector (clause 8.4.1.1).
#ifndef DODADA_H264_DECODER_DEC_MV_PRED_H
#define DODADA_H264_DECODER_DEC_MV_PRED_H

#include <cstdint>

namespace dodada::h264dec {

// Grid of 8 columns by 5 rows: the current macroblock's 4x4 blocks at rows 1
// to 4, columns 1 to 4; column 0 the left neighbour's right column, row 0 the
// top neighbour's bottom row, position 0 the top-left neighbour's corner,
// position 5 the top-right neighbour's bottom-left block. Column 5 of rows 1
// to 4 is never available.
constexpr int32_t kMvGridStride = 8;
constexpr int8_t kRefUnavailable = -2;
constexpr int8_t kRefIntra = -1;

struct MvCache {
    int8_t ref_cache[5 * kMvGridStride];
    int16_t mv_cache[5 * kMvGridStride][2];
};

// Grid position of the current macroblock's 4x4 block (bx, by).
constexpr int32_t MvGridPos(int32_t bx, int32_t by)
{
    return (by + 1) * kMvGridStride + bx + 1;
}

enum class MvShape { kNone, k16x8, k8x16 };

struct Mv {
    int16_t x;
    int16_t y;
};

// The predictor of a partition with reference index ref whose top-left block
// is (bx, by) and whose width is w 4x4 blocks.
Mv get_mvp(const MvCache &cache, int32_t ref, int32_t bx, int32_t by, int32_t w, MvShape shape);

// The vector of a P_Skip macroblock; leftAvailable and topAvailable say
// whether those macroblocks lie in the slice.
Mv PredictSkipMv(const MvCache &cache, bool leftAvailable, bool topAvailable);

// Sets the blocks of a w x h (in 4x4 blocks) area at (bx, by) to ref and mv.
void FillMvCache(MvCache *cache, int32_t bx, int32_t by, int32_t w, int32_t h, int8_t ref, Mv mv);

}  // namespace dodada::h264dec

#endif
