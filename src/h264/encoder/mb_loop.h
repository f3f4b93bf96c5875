// The macroblock loop's neighbour handling: the macroblock buffers, the
// preparation of a macroblock (neighbour availability, the neighbour cache,
// the source block), the edge pixels intra prediction reads, saving a coded
// macroblock for its neighbours and the loop filter, and writing it.
#ifndef DODADA_H264_ENCODER_MB_LOOP_H
#define DODADA_H264_ENCODER_MB_LOOP_H

#include "h264/common/coeff_classes.h"
#include "h264/encoder/encoder_context.h"

namespace dodada::h264 {

// Nonzero-count cache position of the luma 4x4 block at raster (x, y).
constexpr int NzLumaPos(int x, int y)
{
    return 8 * (2 + y) + 4 + x;
}
// ... and of the chroma block (x, y) of plane 0 (Cb) or 1 (Cr).
constexpr int NzChromaPos(int plane, int x, int y)
{
    return 8 * (1 + 3 * plane + y) + 1 + x;
}
// Intra-mode cache position of the luma 4x4 block at raster (x, y).
constexpr int ModePos(int x, int y)
{
    return 6 * (y + 1) + x + 1;
}

// Buffers of one slice context (failures show in the manager's flag).
void VL264E_InitMB(EncoderContext *ctx);
// Resets the interior availability values at a slice start.
void VL264E_MBSliceStart(EncoderContext *ctx);
void VL264E_MBUpdateInfo(EncoderContext *ctx, int32_t x, int32_t y, int32_t address, int32_t qp);
void VL264E_InvalidLeftMbInfo(EncoderContext *ctx, int32_t qp);
void VL264E_MBUpdateInfo_UpLeftEdge(EncoderContext *ctx);
void VL264E_MBSaveInfo(EncoderContext *ctx);
void VL264E_MBLineUpdate(EncoderContext *ctx);
// Writes the coded macroblock with the picture's entropy coder (CABAC:
// end_of_slice_flag 0 before every macroblock but the slice's first, and
// mb_skip_flag in P slices).
void VL264E_WriteMb(EncoderContext *ctx);

}  // namespace dodada::h264

#endif
