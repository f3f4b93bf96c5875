// The frame body of IVL264E_Encode. The macroblock pipeline (analysis,
// transform, entropy coding, deblocking, rate control) is not part of this
// build yet, so no frame can be encoded: the call fails without touching the
// instance's state, and says so.
#include "h264/encoder/frame_encode.h"

#include "h264/encoder/encoder_codes.h"

namespace dodada::h264 {

uint32_t VL264E_EncodeFrame(EncoderContext *ctx, const IVL264E_INARGS *, IVL264E_OUTARGS *)
{
    VL264E_LOG(ctx, kVl264LogError, "IVL264E_Encode : frame encoding is not available in this build!\n");
    return kVl264ErrMemory;
}

}  // namespace dodada::h264
