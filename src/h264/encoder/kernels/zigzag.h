// Portable frame (zig-zag) scans of the encoder: coefficient blocks in
// column-major frequency order to levels in coding order.
#ifndef DODADA_H264_ENCODER_KERNELS_ZIGZAG_H
#define DODADA_H264_ENCODER_KERNELS_ZIGZAG_H

#include <cstdint>

namespace dodada::h264 {

// Column-major index of the coefficient taken for each scan position.
extern const uint8_t kZigzagScan4x4[16];
extern const uint8_t kZigzagScan8x8[64];

void VL264E_ZigzagScan4x4Frame(int16_t level[16], const int16_t dct[16]);
void VL264E_ZigzagScan8x8Frame(int16_t level[64], const int16_t dct[64]);
// Scan positions 1..15 (the DC position skipped) into level[0..14].
void VL264E_ZigzagScan4x4AcFrame(int16_t level[15], const int16_t dct[16]);
// dc[0], dc[2], dc[1], dc[3]: the horizontal-frequency level before the
// vertical one, the order in which chroma DC levels are coded.
void VL264E_ZigzagScan2x2DcFrame(int16_t level[4], const int16_t dc[4]);

}  // namespace dodada::h264

#endif
