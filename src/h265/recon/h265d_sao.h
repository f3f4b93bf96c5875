// Sample adaptive offset of the H.265 decoder: applied CTB by CTB to the
// deblocked filter picture, one CTB row and column behind the deblocking,
// reading the deblocked samples from the SAO copy picture.
#ifndef DODADA_H265_RECON_H265D_SAO_H
#define DODADA_H265_RECON_H265D_SAO_H

#include <cstdint>

#include "h265/kernels/h265d_sao_kernels.h"
#include "h265/syntax/h265d_decoder.h"

namespace dodada::h265dec {

// Applies the offsets of the CTB at column ctbX, row ctbY to the filter
// picture once every deblocking that changes it or the samples around it is
// done (its right, lower and lower-right neighbours are deblocked). Its
// deblocked samples, and the not yet offset ones around it that edge offset
// reads, are kept in the SAO copy picture first, since the offsets are
// applied in place and later CTBs read this one's deblocked samples. Every
// CTB of a picture gets exactly one call; pucSaoSaved (cleared per picture)
// marks, per component, the CTBs whose offsets are applied already, and this
// call marks its own.
void SaoCtu(H265D_DECODER *dec, const H265D_PLANES &planes, int32_t ctbX, int32_t ctbY);

}  // namespace dodada::h265dec

#endif
