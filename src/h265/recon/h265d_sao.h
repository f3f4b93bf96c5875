// Sample adaptive offset of the H.265 decoder: applied to the deblocked
// filter picture once the picture is complete, reading the deblocked
// samples from the SAO copy picture.
#ifndef DODADA_H265_RECON_H265D_SAO_H
#define DODADA_H265_RECON_H265D_SAO_H

#include <cstdint>

#include "h265/syntax/h265d_decoder.h"

namespace dodada::h265dec {

void SaoPicture(H265D_DECODER *dec, const H265D_PLANES &planes);

// Band offset of one sample: the four bands from bandPosition (wrapping
// after band 31) take offsets[1..4].
uint8_t SaoBandSample(uint8_t sample, int32_t bandPosition, const int8_t offsets[5]);
// Edge offset of one sample against its two neighbours along the class.
uint8_t SaoEdgeSample(uint8_t sample, uint8_t n0, uint8_t n1, const int8_t offsets[5]);

}  // namespace dodada::h265dec

#endif
