// Reconstruction of palette coding units: each sample takes the palette
// entry of its index or, at escape positions, its escape value (as it is
// under transquant bypass, else dequantised with the component's Qp'). One
// routine per CU size, 8x8 to 32x32; chroma samples (4:2:0) use the index
// and escape flag of the luma position at twice their coordinates.
#ifndef DODADA_H265_KERNELS_H265D_PALETTE_KERNELS_H
#define DODADA_H265_KERNELS_H265D_PALETTE_KERNELS_H

#include <cstdint>

namespace dodada::h265dec {

// cu: the H265D_PALETTE_CU of the coding unit.
void GetRecFromPalette8x8(int32_t lumaStride, int32_t chromaStride, const void *cu, uint8_t *luma, uint8_t *cb,
                          uint8_t *cr);
void GetRecFromPalette16x16(int32_t lumaStride, int32_t chromaStride, const void *cu, uint8_t *luma, uint8_t *cb,
                            uint8_t *cr);
void GetRecFromPalette32x32(int32_t lumaStride, int32_t chromaStride, const void *cu, uint8_t *luma, uint8_t *cb,
                            uint8_t *cr);

// An escape value dequantised with qP (8-bit samples).
uint8_t PaletteEscapeSample(uint32_t escape, int32_t qp);

}  // namespace dodada::h265dec

#endif
