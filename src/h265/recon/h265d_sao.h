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

// One stage of SaoPicture over the CTB rows firstRow .. endRow - 1: 0 the
// copy of the deblocked samples, 1 the offsets. The copy must be complete
// over the whole picture before any offset is applied.
constexpr int32_t kSaoStages = 2;
void SaoRows(H265D_DECODER *dec, const H265D_PLANES &planes, int32_t stage, int32_t firstRow, int32_t endRow);


}  // namespace dodada::h265dec

#endif
