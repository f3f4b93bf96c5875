// Frame buffers of the H.265 decoder: the picture records allocated at
// creation by the picture layout, the per-picture work arrays, the frame
// parameters of the active sequence and the border extension of a finished
// picture.
#ifndef DODADA_H265_PICTURE_H265D_FRAME_H
#define DODADA_H265_PICTURE_H265D_FRAME_H

#include <cstdint>

#include "h265/syntax/h265d_decoder.h"

namespace dodada::h265dec {

// Bytes of one picture allocation for the instance's maximum size.
uint32_t PictureBytes(const H265D_DECODER *dec);
// Plane origins of a picture allocation for the luma stride (samples).
void SetPlaneOrigins(H265D_PLANES *planes, int32_t lumaStride);

void InitDPB(H265D_DECODER *dec);
void InitFrame(H265D_DECODER *dec);
uint32_t SetFrameParam(H265D_DECODER *dec, H265D_FRAME_PARAM *frame);
// Borders of the picture in planes (the spare entry once pictures decode):
// with rowsExtended the left and right borders of every row are written
// already (ExtendFrameLeftRight), and only the rows above and below the
// picture are.
void ExtendFrame(H265D_DECODER *dec, H265D_PLANES *planes, bool rowsExtended);
// Left and right borders of luma rows firstRow .. firstRow + rows - 1 and of
// the chroma rows under them.
void ExtendFrameLeftRight(H265D_DECODER *dec, H265D_PLANES *planes, int32_t rows, int32_t firstRow);

// Whether the current picture's CTUs are reconstructed straight into the
// spare entry's planes, where the loop filters run. Reconstruction reads no
// sample a filter has changed: above the CTB row it reads the line buffers,
// and in the CTB to the left only its last column, which neither that CTB's
// vertical edges (3 samples from an edge on the 8x8 grid) nor its held-back
// horizontal edges (the last 8 columns) have touched before the next CTB is
// reconstructed. A picture that refers to itself (current-picture
// referencing) reads any earlier sample unfiltered: it is reconstructed into
// its own planes and each CTB is copied to the spare entry afterwards.
bool ReconInPlace(const H265D_DECODER *dec);
// The planes the current picture's CTUs are reconstructed into.
const H265D_PLANES &ReconPlanes(const H265D_DECODER *dec);

}  // namespace dodada::h265dec

#endif
