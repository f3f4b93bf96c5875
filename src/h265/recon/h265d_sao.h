// Sample adaptive offset of the H.265 decoder: applied to the deblocked
// filter picture once the picture is complete, reading the deblocked
// samples from the SAO copy picture.
#ifndef DODADA_H265_RECON_H265D_SAO_H
#define DODADA_H265_RECON_H265D_SAO_H

#include <cstdint>

#include "h265/kernels/h265d_sao_kernels.h"
#include "h265/syntax/h265d_decoder.h"

namespace dodada::h265dec {

void SaoPicture(H265D_DECODER *dec, const H265D_PLANES &planes);


}  // namespace dodada::h265dec

#endif
