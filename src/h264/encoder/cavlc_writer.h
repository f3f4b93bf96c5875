// The CAVLC macroblock writer (H.264 clauses 7.3.5 and 9.2).
#ifndef DODADA_H264_ENCODER_CAVLC_WRITER_H
#define DODADA_H264_ENCODER_CAVLC_WRITER_H

#include "h264/common/cavlc_tables.h"
#include "h264/encoder/bit_writer.h"
#include "h264/encoder/encoder_context.h"
#include "h264/encoder/mb_state.h"

namespace dodada::h264 {

// Block positions of CavlcWriteResidualBlock besides the cache positions.
constexpr int kCavlcChromaDc = -1;
constexpr int kCavlcLumaDc = -2;

// The largest level magnitude that level_prefix 15 carries in every
// suffix-length state: profiles 66 and 77 allow no longer prefix, so the
// quantiser limits levels to it there.
constexpr int kCavlcMaxLevelPrefix15 = 2063;

// Writes one non-skipped macroblock.
void VL264E_CavlcWriteMb(EncoderContext *ctx, BitWriter *bw);
// The P_L0_16x16 macroblock of a P slice.
void VL264E_CavlcWriteInterMb(EncoderContext *ctx, BitWriter *bw);

// residual_block_cavlc of maxCount levels (scan order) for the block at the
// nonzero-count cache position pos (or one of the two DC positions); stores
// TotalCoeff at pos for the neighbours and returns it.
int CavlcWriteResidualBlock(MbCache *cache, BitWriter *bw, int pos, const int16_t *levels, int maxCount);

// Predicted intra 4x4/8x8 mode of luma block (coding order) from the cache
// (inline: the intra analysis asks it for every block it tries).
inline int VL264E_GetPredPredModeI4x4(const int8_t *modeCache, int block)
{
    const int left = modeCache[LUMA_SCAN[block] - 1];
    const int top = modeCache[LUMA_SCAN[block] - 6];
    if (left < 0 || top < 0) {
        return 2;
    }
    const int l = I4x4_PRED_MODE_TABLE[left];
    const int t = I4x4_PRED_MODE_TABLE[top];
    return l < t ? l : t;
}

}  // namespace dodada::h264

#endif
