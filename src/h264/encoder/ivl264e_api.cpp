// The exported encoder functions: creation, control, per-frame entry,
// long-term index list, version and deletion.
#include "dodada/vl264_encoder.h"
#include "h264/encoder/encoder_codes.h"
#include "h264/encoder/encoder_context.h"
#include "h264/encoder/encoder_instance.h"
#include "h264/encoder/encoder_params.h"
#include "h264/encoder/frame_encode.h"
#include "support/securec.h"

using namespace dodada::h264;

namespace {

// Puts a plain C interface over an opaque handle that is really an EncoderContext, and checks
// arguments before handing work to the encoder proper. The context's state word gates the calls
// that take a handle: control and deletion accept the three live states, while encoding and the
// long-term index query need one of the two configured ones. New control settings are not applied
// when given. They wait in a single slot of the context until the next encode call takes them up,
// before it tests the state or the frame arguments.
bool IsLive(uint32_t word)
{
    return word == kVl264StateCreated || word == kVl264StateConfigured || word == kVl264StateEncoding;
}

bool IsConfigured(uint32_t word)
{
    return word == kVl264StateConfigured || word == kVl264StateEncoding;
}

const IVL264E_VERSION kVersion = {"LOG-Sonara Video Encoder V2.2.0_VL264Enc", "10:59:36  Nov 22 2021", 0, 4};

// Tests run in order and the first failure decides the code, so the null test has to stay ahead of
// the reads through the input pointer.
uint32_t CheckInArgs(EncoderContext *ctx, const IVL264E_INARGS *in, IVL264E_OUTARGS *out)
{
    if (in == nullptr || out == nullptr) {
        VL264E_LOG(ctx, kVl264LogError, "IVL264E_Encode : input/output args is NULL!\n");
        return kVl264ErrArgument;
    }
    if (in->pY == nullptr || in->pU == nullptr || in->pV == nullptr) {
        VL264E_LOG(ctx, kVl264LogError, "IVL264E_Encode : input YUV Addresses is NULL!\n");
        return kVl264ErrInputPlanes;
    }
    if (in->bForceIdr > 1) {
        VL264E_LOG(ctx, kVl264LogError, "IVL264E_Encode : input args bForceIdr =%d is error!\n", in->bForceIdr);
        return kVl264ErrArgument;
    }
    // Five regions pass and six are refused, with a code of its own.
    if (in->uiROINum > 5) {
        VL264E_LOG(ctx, kVl264LogError, "IVL264E_Encode : uiROINum is invalidate: %d !\n", in->uiROINum);
        return kVl264ErrRoiNum;
    }
    if (in->bCurFrmMarkLTR > 1) {
        VL264E_LOG(ctx, kVl264LogError, "IVL264E_Encode : bCurFrmMarkLTR:%d invalid!\n", in->bCurFrmMarkLTR);
        return kVl264ErrArgument;
    }
    if (in->bRefBaseLTRF > 1) {
        VL264E_LOG(ctx, kVl264LogError, "IVL264E_Encode : bRefBaseLTRF:%d invalid!\n", in->bRefBaseLTRF);
        return kVl264ErrArgument;
    }
    // With a long-term count of 0 either flag is an error, because there is no long-term frame to
    // mark or to refer to. Both flags at 0 pass whatever the count is.
    if (ctx->longTermCount == 0 && (in->bCurFrmMarkLTR != 0 || in->bRefBaseLTRF != 0)) {
        VL264E_LOG(ctx, kVl264LogError,
                   "IVL264E_Encode : iLongTermRefFrmCnt:%d  bCurFrmMarkLTR:%d  bCurFrmUseLTR:%d  invalid!\n",
                   ctx->longTermCount, in->bCurFrmMarkLTR, in->bRefBaseLTRF);
        return kVl264ErrArgument;
    }
    // The lowest accepted value is -1, so -1 and 0 pass and -2 is refused.
    if (in->iLTRFIdxArray[0] < -1) {
        VL264E_LOG(ctx, kVl264LogError, "IVL264E_Encode : iLTRFIdxArray:%d !\n", in->iLTRFIdxArray[0]);
        return kVl264ErrArgument;
    }
    return kVl264Ok;
}

}  // namespace

extern "C" {

// The caller's handle is written only on success; after an error it keeps the value it had before.
uint32_t IVL264E_Create(IVL264E_HANDLE *phEncoder, const IVL264E_INIT_PARAM *pstInitParam)
{
    if (phEncoder == nullptr || pstInitParam == nullptr) {
        return kVl264ErrArgument;
    }
    if (pstInitParam->LogFxn == nullptr) {
        return kVl264ErrLogFxn;
    }
    uint32_t result = CheckInitParam(pstInitParam);
    if (result != kVl264Ok) {
        return result;
    }
    // The address of result goes in so that a failed build can leave its reason there; a null
    // context returns that code to the caller.
    EncoderContext *ctx = VL264E_BuildInstance(pstInitParam, &result);
    if (ctx == nullptr) {
        return result;
    }
    *phEncoder = ctx;
    return kVl264Ok;
}

uint32_t IVL264E_Control(IVL264E_HANDLE hEncoder, uint32_t uiCommand, IVL264E_CTRL_PARAM *pstCtrlParam)
{
    if (hEncoder == nullptr) {
        return kVl264ErrNullHandle;
    }
    auto *ctx = static_cast<EncoderContext *>(hEncoder);
    if (!IsLive(ctx->stateWord)) {
        return kVl264ErrHandleState;
    }
    if (pstCtrlParam == nullptr) {
        VL264E_LOG(ctx, kVl264LogError, "IVL264E_Control : pstCtrlParam is NULL!\n");
        return kVl264ErrArgument;
    }
    // Only commands 0 and 1 get past this test, and whichever of them is not the get command falls
    // through to the set path below.
    if (uiCommand >= 2) {
        VL264E_LOG(ctx, kVl264LogError, "IVL264E_Control : control command error!\n");
        return kVl264ErrArgument;
    }
    if (uiCommand == IVL264E_CTRL_GET) {
        GetCtrlParam(ctx, pstCtrlParam);
        return kVl264Ok;
    }
    const uint32_t result = CheckCtrlParam(ctx, pstCtrlParam);
    if (result != kVl264Ok) {
        return result;
    }
    // The record is copied by value, so the caller may reuse its structure at once. There is one
    // slot: a second set before the next encode replaces the first, and the last one wins.
    ctx->queuedCtrl = *pstCtrlParam;
    ctx->ctrlQueued = 1;
    return kVl264Ok;
}

uint32_t IVL264E_Encode(IVL264E_HANDLE hEncoder, const IVL264E_INARGS *pstInArgs, IVL264E_OUTARGS *pstOutArgs)
{
    if (hEncoder == nullptr) {
        return kVl264ErrNullHandle;
    }
    auto *ctx = static_cast<EncoderContext *>(hEncoder);
    // A deleted handle must not take a queued record.
    if (ctx->ctrlQueued != 0 && IsLive(ctx->stateWord)) {
        IVL264E_DoCtrlParam(ctx);
        // Cleared as soon as the record is applied, so settings take effect once even if the frame
        // arguments are then refused.
        ctx->ctrlQueued = 0;
    }
    // Tested after the queued record has been applied, so the state left by that step is the one
    // that counts.
    if (!IsConfigured(ctx->stateWord)) {
        return kVl264ErrNotConfigured;
    }
    const uint32_t result = CheckInArgs(ctx, pstInArgs, pstOutArgs);
    if (result != kVl264Ok) {
        return result;
    }
    return VL264E_EncodeFrame(ctx, pstInArgs, pstOutArgs);
}

uint32_t IVL264E_GetLongIndex(IVL264E_HANDLE hEncoder, int32_t *piLongIndex)
{
    if (hEncoder == nullptr) {
        return kVl264ErrNullHandle;
    }
    auto *ctx = static_cast<EncoderContext *>(hEncoder);
    if (!IsConfigured(ctx->stateWord)) {
        return kVl264ErrNotConfigured;
    }
    if (piLongIndex == nullptr) {
        return kVl264ErrArgument;
    }
    // The caller's array must have room for kMaxRefIds entries. All are preset to -1, so the
    // unused tail reads as empty.
    for (int i = 0; i < kMaxRefIds; i++) {
        piLongIndex[i] = -1;
    }
    int found = 0;
    // Frames marked long-term move into the long-term store when they are
    // saved: that store holds the long-term references.
    for (int32_t i = 0; ctx->stores.longTerm != nullptr && i < ctx->stores.longCount && found < kMaxRefIds; i++) {
        const FrameBuffer &buffer = ctx->stores.longTerm[i];
        // Indices are packed from the front in store order, unsorted: qualifying buffers with
        // indices 2 and 0 around a skipped one give 2, 0, -1 and so on. Without a store the loop
        // never runs and the call still succeeds with all entries -1.
        if (buffer.pictureId != -1 && (buffer.marking == 2 || buffer.marking == 3) && buffer.longTermIdx != -1) {
            piLongIndex[found++] = buffer.longTermIdx;
        }
    }
    return kVl264Ok;
}

uint32_t IVL264E_GetVersion(IVL264E_VERSION *pstVersion)
{
    if (pstVersion == nullptr) {
        return kVl264ErrArgument;
    }
    if (memcpy_s(pstVersion, sizeof(IVL264E_VERSION), &kVersion, sizeof(IVL264E_VERSION)) != 0) {
        return kVl264ErrMemory;
    }
    return kVl264Ok;
}

uint32_t IVL264E_Delete(IVL264E_HANDLE hEncoder)
{
    if (hEncoder == nullptr) {
        return kVl264ErrNullHandle;
    }
    auto *ctx = static_cast<EncoderContext *>(hEncoder);
    if (!IsLive(ctx->stateWord)) {
        return kVl264ErrHandleState;
    }
    ctx->stateWord = kVl264StateDeleted;
    VL264E_DestroyInstance(ctx);
    return kVl264Ok;
}

}  // extern "C"
