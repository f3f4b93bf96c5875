// What the H.264 encoder and decoder share about coefficient positions and
// chroma quantisation: the position classes that pick a (de)quantisation
// factor, and the chroma QP of a clipped luma QP.
#ifndef DODADA_H264_COEFF_CLASSES_H
#define DODADA_H264_COEFF_CLASSES_H

#include <cstdint>

namespace dodada::h264 {

// Class of a 4x4 coefficient by raster index: 0 both coordinates even, 1 one
// odd, 2 both odd.
inline int CoeffClass4x4(int index)
{
    return (index & 1) + ((index >> 2) & 1);
}

// The six position classes of an 8x8 coefficient, symmetric in row and
// column so the storage order does not matter.
inline int CoeffClass8x8(int index)
{
    const int i = index & 7;
    const int j = index >> 3;
    if (i % 4 == 0 && j % 4 == 0) {
        return 0;
    }
    if (i % 2 == 1 && j % 2 == 1) {
        return 1;
    }
    if (i % 4 == 2 && j % 4 == 2) {
        return 2;
    }
    if ((i % 4 == 0 && j % 2 == 1) || (i % 2 == 1 && j % 4 == 0)) {
        return 3;
    }
    if ((i % 4 == 0 && j % 4 == 2) || (i % 4 == 2 && j % 4 == 0)) {
        return 4;
    }
    return 5;
}

// Chroma QP by luma QP plus the picture's offset, clipped to 0..51.
inline constexpr int8_t CHROMA_QP_TABLE[52] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17,
                                               18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 29, 30, 31, 32, 32, 33,
                                               34, 34, 35, 35, 36, 36, 37, 37, 37, 38, 38, 38, 39, 39, 39, 39};

}  // namespace dodada::h264

#endif
