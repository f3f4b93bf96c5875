// The encoder's in-loop deblocking of a whole reconstructed picture from
// its per-picture macroblock arrays, and the extension of the picture into
// its border for motion compensation.
#ifndef DODADA_H264_ENCODER_LOOP_FILTER_H
#define DODADA_H264_ENCODER_LOOP_FILTER_H

#include <cstdint>

#include "h264/common/loop_filter_tables.h"
#include "h264/encoder/encoder_context.h"

namespace dodada::h264 {

// Sets disable_deblocking_filter_idc and the beta offset to 0.
void VL264E_InitLoopFilter(EncoderContext *ctx);

// Boundary strengths of one macroblock: [edge 0..3][segment 0..3], the
// vertical edges (left, 4, 8, 12) and the horizontal ones (top, 4, 8, 12).
struct MbStrengths {
    uint8_t vertical[4][4];
    uint8_t horizontal[4][4];
    bool leftEdge;
    bool topEdge;
};
// Whether the left and top edges of macroblock (x, y) of a picture w
// macroblocks wide are filtered (disable_deblocking_filter_idc 0: inside
// the picture; 2: inside the slice); spreads its 8x8 coded flags over its
// 4x4 positions for the strengths of the macroblocks after it.
void VL264E_FilteredMbEdges(const MbPictureArrays *a, int32_t x, int32_t y, int32_t w, int32_t idc, bool *leftEdge,
                             bool *topEdge);
// Strengths of macroblock (x, y) of a picture w macroblocks wide.
void VL264E_MbStrengths(const MbPictureArrays *a, int32_t x, int32_t y, int32_t w, int32_t idc, MbStrengths *s);

// Deblocks the decoded-frame buffer (every frame whose slices signal it)
// and, for reference frames, extends it into the border.
void VL264E_LoopFilterFrame(EncoderContext *ctx);
// Border extension of the rows finished after macroblock row y.
void VL264E_FilterHPelRaw(EncoderContext *ctx, int32_t y);

}  // namespace dodada::h264

#endif
