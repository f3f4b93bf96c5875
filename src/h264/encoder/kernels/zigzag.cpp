// Portable zig-zag scans (see zigzag.h).
#include "h264/encoder/kernels/zigzag.h"

namespace dodada::h264 {

// Each entry is 4 * x + y for horizontal frequency x and vertical frequency y: position 1 holds 4,
// so x = 1, y = 0.
const uint8_t kZigzagScan4x4[16] = {0, 4, 1, 2, 5, 8, 12, 9, 6, 3, 7, 10, 13, 14, 11, 15};

const uint8_t kZigzagScan8x8[64] = {
    0,  8,  1,  2,  9,  16, 24, 17, 10, 3,  4,  11, 18, 25, 32, 40, 33, 26, 19, 12, 5,  6,
    13, 20, 27, 34, 41, 48, 56, 49, 42, 35, 28, 21, 14, 7,  15, 22, 29, 36, 43, 50, 57, 58,
    51, 44, 37, 30, 23, 31, 38, 45, 52, 59, 60, 53, 46, 39, 47, 54, 61, 62, 55, 63};

void VL264E_ZigzagScan4x4Frame(int16_t level[16], const int16_t dct[16])
{
    // level must not overlap dct: step 1 writes level[1] before step 2 reads dct[1].
    for (int i = 0; i < 16; i++) {
        level[i] = dct[kZigzagScan4x4[i]];
    }
}

void VL264E_ZigzagScan8x8Frame(int16_t level[64], const int16_t dct[64])
{
    for (int i = 0; i < 64; i++) {
        level[i] = dct[kZigzagScan8x8[i]];
    }
}

void VL264E_ZigzagScan4x4AcFrame(int16_t level[15], const int16_t dct[16])
{
    // Levels shift down by one, so level[0] takes dct[4] and dct[0] is never read.
    for (int i = 1; i < 16; i++) {
        level[i - 1] = dct[kZigzagScan4x4[i]];
    }
}

void VL264E_ZigzagScan2x2DcFrame(int16_t level[4], const int16_t dc[4])
{
    level[0] = dc[0];
    level[1] = dc[2];
    level[2] = dc[1];
    level[3] = dc[3];
}

}  // namespace dodada::h264
