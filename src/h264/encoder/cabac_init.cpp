// CABAC slice start (see cabac_init.h).
#include "h264/encoder/cabac_init.h"

#include "h264/encoder/encoder_context.h"

namespace dodada::h264 {

// Prepares the coder at the start of a slice: StartCoder fills the bit writer's current byte with
// ones and points the coder at the next byte, then the 460 context states are set.
// VL264E_CabacTreatment computes them from the (m, n) pairs, while VL264E_CabacTreatmentFor64Asm
// copies them from VL264_cabac_contexts, which stays zero until VL264_cabac_init has run. Both
// clip QP to 0..51 and cabac_init_idc to 0..2, so the table indices stay in range.
const int8_t (&CABAC_CONTEXT_INIT_I_TABLE)[kCabacContexts][2] = CABAC_CONTEXT_INIT_I;
const int8_t (&CABAC_CONTEXT_INIT_PB_TABLE)[3][kCabacContexts][2] = CABAC_CONTEXT_INIT_PB;

uint8_t VL264_cabac_contexts[4][52][kCabacStatesPerQp];

namespace {

const int8_t (&InitValues(int32_t sliceType, int32_t cabacInitIdc))[kCabacContexts][2]
{
    if (sliceType == 2) {
        return CABAC_CONTEXT_INIT_I_TABLE;
    }
    const int32_t idc = cabacInitIdc < 0 ? 0 : (cabacInitIdc > 2 ? 2 : cabacInitIdc);
    return CABAC_CONTEXT_INIT_PB_TABLE[idc];
}

// Gives the first index of VL264_cabac_contexts in the order VL264_cabac_init fills it: 0 for
// slice type 2, otherwise the clipped idc + 1.
int32_t InitType(int32_t sliceType, int32_t cabacInitIdc)
{
    if (sliceType == 2) {
        return 0;
    }
    return 1 + (cabacInitIdc < 0 ? 0 : (cabacInitIdc > 2 ? 2 : cabacInitIdc));
}

int32_t ClipQp(int32_t qp)
{
    return qp < 0 ? 0 : (qp > 51 ? 51 : qp);
}

// cabac_alignment_one_bit, then the coder at the first whole byte.
void StartCoder(EncoderContext *ctx)
{
    BitWriter *bw = &ctx->nal.bw;
    // A full buffer leaves freeBits unchanged while droppedBits rises, so without the second test
    // this loop would not end.
    while (bw->freeBits != 8 && bw->droppedBits == 0) {
        BitWriterPut1(bw, 1);
    }
    VL264E_CabacEncodeInit(&ctx->cabac, bw->ptr, bw->end);
}

}  // namespace

void VL264E_CabacContextInit(CabacCoder *cb, int32_t sliceType, int32_t qp, int32_t cabacInitIdc)
{
    const int8_t(&values)[kCabacContexts][2] = InitValues(sliceType, cabacInitIdc);
    const int32_t q = ClipQp(qp);
    for (int i = 0; i < kCabacContexts; i++) {
        cb->state[i] = VL264E_CabacInitState(values[i][0], values[i][1], q);
    }
}

void VL264_cabac_init()
{
    for (int32_t type = 0; type < 4; type++) {
        const int32_t sliceType = type == 0 ? 2 : 0;
        // type - 1 is the cabac_init_idc of rows 1..3; for row 0 it is -1, which InitValues
        // ignores for slice type 2.
        const int8_t(&values)[kCabacContexts][2] = InitValues(sliceType, type - 1);
        for (int32_t qp = 0; qp < 52; qp++) {
            uint8_t *states = VL264_cabac_contexts[type][qp];
            for (int i = 0; i < kCabacContexts; i++) {
                states[i] = VL264E_CabacInitState(values[i][0], values[i][1], qp);
            }
        }
    }
}

void VL264E_CabacTreatment(EncoderContext *ctx, int32_t sliceType, int32_t sliceQp, int32_t cabacInitIdc)
{
    StartCoder(ctx);
    VL264E_CabacContextInit(&ctx->cabac, sliceType, sliceQp, cabacInitIdc);
}

void VL264E_CabacTreatmentFor64Asm(EncoderContext *ctx, int32_t sliceType, int32_t sliceQp, int32_t cabacInitIdc)
{
    StartCoder(ctx);
    const uint8_t *states = VL264_cabac_contexts[InitType(sliceType, cabacInitIdc)][ClipQp(sliceQp)];
    for (int i = 0; i < kCabacContexts; i++) {
        ctx->cabac.state[i] = states[i];
    }
}

}  // namespace dodada::h264
