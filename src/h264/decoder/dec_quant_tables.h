// Scaling matrices and the dequantisation tables built from them: the weight
// lists chosen for the active parameter sets and, for every QP 0..51, the
// level-scale factors of each 4x4 and 8x8 list. Lists are stored in
// column-major order (entry 4 x column + row, 8 x column + row), the order in
// which the residual layer stores coefficients.
#ifndef DODADA_H264_DECODER_DEC_QUANT_TABLES_H
#define DODADA_H264_DECODER_DEC_QUANT_TABLES_H

#include <cstdint>

#include "h264/common/coeff_classes.h"
#include "h264/decoder/dec_context.h"
#include "h26x_syntax/h264_param_sets.h"

namespace dodada::h264dec {

// Zig-zag scans of frame blocks, as column-major indices.
inline constexpr const auto &AC_ZIGZAG_SCAN_4x4 = dodada::h26x::kH264Zigzag4x4ColumnMajor;
inline constexpr const auto &AC_ZIGZAG_SCAN_8x8 = dodada::h26x::kH264Zigzag8x8ColumnMajor;
// The Intra_16x16 DC levels take the 4x4 scan: their 4x4 array is indexed
// as a coefficient block (element 4 x column + row).
inline constexpr const auto &LUMA_DC_ZIGZAG_SCAN = AC_ZIGZAG_SCAN_4x4;

// QPc by qPi (Table 8-15), the table the decoder shares with the encoder.
inline constexpr const auto &QP_TO_QPC_MAP = h264::CHROMA_QP_TABLE;

// Table 8-15: chroma QP for qPi 0..51; inline, as every macroblock's
// record takes two.
inline int32_t ChromaQp(int32_t lumaQp, int32_t offset)
{
    int32_t qpi = lumaQp + offset;
    qpi = qpi < 0 ? 0 : (qpi > 51 ? 51 : qpi);
    return QP_TO_QPC_MAP[qpi];
}

void init_dequant_tables(dec_obj *dec);
void assign_quant_params(dec_obj *dec);
void CalculateQuant4x4Param(dec_obj *dec);
void CalculateQuant8x8Param(dec_obj *dec);

}  // namespace dodada::h264dec

#endif
