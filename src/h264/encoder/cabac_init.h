// Start of the CABAC slice data: the context states of a slice from the
// standard's initialisation values (m, n) at the slice QP, the
// cabac_alignment_one_bit fill after the slice header, and the start of the
// arithmetic coder behind it. Also a precomputed table of every initial
// state (four initialisation types x 52 QPs) and a slice start that copies
// its states from that table; the encoder itself computes the states.
#ifndef DODADA_H264_ENCODER_CABAC_INIT_H
#define DODADA_H264_ENCODER_CABAC_INIT_H

#include <cstdint>

#include "h264/common/cabac_context_init.h"
#include "h264/encoder/cabac_coder.h"

namespace dodada::h264 {

static_assert(kCabacInitContexts == kCabacContexts, "one initialisation pair per context");

// The shared (m, n) tables under the encoder's names.
extern const int8_t (&CABAC_CONTEXT_INIT_I_TABLE)[kCabacContexts][2];
extern const int8_t (&CABAC_CONTEXT_INIT_PB_TABLE)[3][kCabacContexts][2];

// Bytes per QP in the precomputed table (460 states, padded).
constexpr int kCabacStatesPerQp = 1024;
// Initial states by initialisation type (0 I slices, 1..3 cabac_init_idc
// 0..2 of P slices), QP and context; filled by VL264_cabac_init.
extern uint8_t VL264_cabac_contexts[4][52][kCabacStatesPerQp];

// The 460 states of the coder for a slice of type sliceType (2 I, else P)
// at slice QP qp with cabac_init_idc (P slices only).
void VL264E_CabacContextInit(CabacCoder *cb, int32_t sliceType, int32_t qp, int32_t cabacInitIdc);

// Fills VL264_cabac_contexts (the encoder does not use it).
void VL264_cabac_init();

struct EncoderContext;

// After the slice header: cabac_alignment_one_bit up to the byte boundary,
// the contexts of the slice and the coder started at the bit writer's write
// pointer, ending where the bit writer's buffer ends.
void VL264E_CabacTreatment(EncoderContext *ctx, int32_t sliceType, int32_t sliceQp, int32_t cabacInitIdc);
// The same with the states copied from VL264_cabac_contexts, which
// VL264_cabac_init must have filled.
void VL264E_CabacTreatmentFor64Asm(EncoderContext *ctx, int32_t sliceType, int32_t sliceQp, int32_t cabacInitIdc);

}  // namespace dodada::h264

#endif
