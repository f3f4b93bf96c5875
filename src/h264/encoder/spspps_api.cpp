// IVL264E_GetSpsPps: a parameter-set pair without an encoding instance,
// written with the same records and checks as an encoder's.
#include "dodada/vl264_encoder.h"
#include "h264/encoder/encoder_codes.h"
#include "h264/encoder/encoder_context.h"
#include "h264/encoder/encoder_params.h"
#include "h264/encoder/nal_writer.h"
#include "support/securec.h"

using namespace dodada::h264;

namespace {

// Accepts exact level_idc values, which are ten times the level number: 41 is level 4.1, whereas
// 14 matches no entry and is refused.
bool IsKnownLevel(int32_t level)
{
    static const int32_t kLevels[] = {9, 10, 11, 12, 13, 20, 21, 22, 30, 31, 32, 40, 41, 42, 50, 51};
    for (int32_t known : kLevels) {
        if (level == known) {
            return true;
        }
    }
    return false;
}

// Builds the control record that a real encoder would get from its user. The caller supplies the
// size, profile and CABAC choice; the rest are fixed values, there so that the shared checks and
// setup can run. Fields not named here stay zero.
IVL264E_CTRL_PARAM StackRecord(const IVL264E_SPSPPS_PARAM *p)
{
    IVL264E_CTRL_PARAM record{};
    record.eQuality = 1;
    record.iImgWidth = p->iMaxWidth;
    record.iImgHeight = p->iMaxHeight;
    record.iImgStride = p->iMaxWidth;
    // The rate grows with the bytes of a 4:2:0 frame: 1920x1080 gives 3110400 * 200 / 100000 =
    // 6220. The product needs 64 bits, since 4096x2304 already reaches 2831155200. Multiplying
    // before dividing keeps small sizes from being rounded away early.
    const int64_t rate = (static_cast<int64_t>(p->iMaxWidth) * p->iMaxHeight * 3 / 2) * 200 / 100000;
    record.iBitRate = static_cast<int32_t>(rate);
    record.iMaxBitRate = static_cast<int32_t>(rate);
    record.fFrameRate = 25.0F;
    record.eProfile = p->eProfile;
    record.bCabac = p->bCabac;
    record.eRcType = 2;
    record.fPeakRatio = 4.0F;
    record.fSkipThresh = 3.0F;
    return record;
}

// The common exit once the context exists. The memory manager is a member of the context, so it is
// torn down first; the result passes through, which lets callers clean up and return in one
// statement.
uint32_t Release(EncoderContext *ctx, uint32_t result)
{
    VL264E_DestroyMM(&ctx->mm);
    VL264E_FreeContext(ctx->pUserData, ctx->FreeFxn, ctx);
    return result;
}

// Writes one parameter set as a NAL unit (nal_ref_idc 3, four-byte start
// code) and appends it to the buffer behind *used bytes.
uint32_t AppendUnit(EncoderContext *ctx, int32_t type, uint8_t *buffer, int32_t *used)
{
    VL264E_StartNal(ctx, type, 3);
    if (type == 7) {
        VL264E_WriteSPS(&ctx->nal.bw, &ctx->sps);
    } else {
        VL264E_WritePPS(&ctx->nal.bw, &ctx->pps);
    }
    IVL264E_NAL record{};
    // Closing the unit fills the record with its address and size. On failure nothing is copied
    // and *used stays as it was.
    const uint32_t framed = VL264E_EndSpsPpsNal(ctx, &record);
    if (framed != kVl264Ok) {
        VL264E_LOG(ctx, kVl264LogError, "IVL264E_GetSpsPps : parameter set lost bits!\n");
        return framed;
    }
    // The comparison also refuses an exact fit: with 100 bytes left, a unit of 99 is accepted and
    // one of 100 is not. The limit is a constant, so the caller's buffer must really hold
    // IVL264E_SPSPPS_BUFFER_SIZE bytes.
    if (record.iSize >= IVL264E_SPSPPS_BUFFER_SIZE - *used) {
        VL264E_LOG(ctx, kVl264LogError, "IVL264E_GetSpsPps : ucSpsPps is too small for SPS!\n");
        return kVl264ErrArgument;
    }
    const size_t room = static_cast<size_t>(IVL264E_SPSPPS_BUFFER_SIZE - *used);
    // The bytes go into the caller's buffer here because Release later destroys the context and
    // its memory manager.
    if (memcpy_s(buffer + *used, room, record.pData, static_cast<size_t>(record.iSize)) != 0) {
        return kVl264ErrMemory;
    }
    *used += record.iSize;
    return kVl264Ok;
}

}  // namespace

// Builds a temporary encoder context, runs the encoder's parameter checks and setup on it, writes
// the SPS and PPS, and releases it on each path after the allocation. The caller owns the buffer
// and receives the two units back to back.
extern "C" uint32_t IVL264E_GetSpsPps(const IVL264E_SPSPPS_PARAM *pstParam, uint8_t *pucSpsPps, int32_t *piLength)
{
    if (pstParam == nullptr || pucSpsPps == nullptr || piLength == nullptr) {
        return kVl264ErrArgument;
    }
    IVL264E_LogFxn log = pstParam->LogFxn;
    void *user = kVl264SpsPpsUserData;
    // The log callback is checked before the other callbacks because their failures are reported
    // through it; its own absence can only be returned as a code.
    if (log == nullptr) {
        return kVl264ErrLogFxn;
    }
    if (pstParam->MallocFxn == nullptr) {
        log(user, kVl264LogError, "CheckInitParam : MallocFxn is null!\n");
        return kVl264ErrMallocFxn;
    }
    if (pstParam->FreeFxn == nullptr) {
        log(user, kVl264LogError, "CheckInitParam : FreeFxn is null!\n");
        return kVl264ErrFreeFxn;
    }
    // Size and reference count are checked before anything is allocated, so these failures can
    // return without Release.
    uint32_t result = CheckMaxSize(log, user, pstParam->iMaxWidth, pstParam->iMaxHeight);
    if (result != kVl264Ok) {
        return result;
    }
    if (pstParam->iRefNum < 1 || pstParam->iRefNum > 16) {
        log(user, kVl264LogError, "CheckInitParam : Invalid iRefNum : %d!\n", pstParam->iRefNum);
        return kVl264ErrRefCounts;
    }
    const IVL264E_CTRL_PARAM record = StackRecord(pstParam);
    auto *ctx =
        static_cast<EncoderContext *>(VL264E_AllocContext(user, pstParam->MallocFxn, sizeof(EncoderContext)));
    if (ctx == nullptr) {
        log(user, kVl264LogError, "IVL264E_GetSpsPps : Malloc encoder Context is failed!\n");
        return kVl264ErrMemory;
    }
    // The callbacks go in first: Release needs FreeFxn and the user pointer, and the checks below
    // may fail right away.
    ctx->pUserData = user;
    ctx->MallocFxn = pstParam->MallocFxn;
    ctx->FreeFxn = pstParam->FreeFxn;
    ctx->LogFxn = log;
    ctx->arch.alignment = 16;
    ctx->maxWidth = pstParam->iMaxWidth;
    ctx->maxHeight = pstParam->iMaxHeight;
    // Rounds up to whole macroblocks: a height of 1080 becomes 1095 / 16 * 16 = 1088, while 720
    // stays 720.
    ctx->maxWidthAligned = (pstParam->iMaxWidth + 15) / 16 * 16;
    ctx->maxHeightAligned = (pstParam->iMaxHeight + 15) / 16 * 16;
    ctx->refNum = pstParam->iRefNum;
    ctx->threadNum = 1;
    // The references of the pair: iRefNum short-term frames, no long-term.
    ctx->shortTermCount = pstParam->iRefNum;
    ctx->longTermCount = 0;
    // Takes the context as well as the record, so the limits and reference counts above have to be
    // set before this call.
    result = CheckCtrlParam(ctx, &record);
    if (result != kVl264Ok) {
        return Release(ctx, result);
    }
    // The level is a separate input that the control record doesn't carry, so it gets its own
    // check before it is stored in the parameters.
    if (!IsKnownLevel(pstParam->iLevelId)) {
        log(user, kVl264LogError, "IVL264E_GetSpsPps : level_id is %d ,exceeds the scale!\n", pstParam->iLevelId);
        return Release(ctx, kVl264ErrArgument);
    }
    ctx->params.level = pstParam->iLevelId;
    VL264E_LOG(ctx, kVl264LogInfo, "CPU             : 0x%x\n", ctx->arch.cpuFlags);
    VL264E_LOG(ctx, kVl264LogInfo, "Alignment       : %d\n", ctx->arch.alignment);
    VL264E_LOG(ctx, kVl264LogInfo, "MaxWid(aligned) : %d\n", ctx->maxWidth);
    VL264E_LOG(ctx, kVl264LogInfo, "MaxHei(aligned) : %d\n", ctx->maxHeight);
    VL264E_LOG(ctx, kVl264LogInfo, "RefNum          : %d\n", ctx->refNum);
    SetCtrlParam(ctx, &record);
    VL264E_InitMM(&ctx->mm, user, pstParam->MallocFxn, pstParam->FreeFxn);
    VL264E_InitNal(ctx);
    // The manager's success flag is tested once after the NAL setup instead of after each
    // allocation; nothing may be written to the NAL buffers before this test.
    if (ctx->mm.success == 0) {
        VL264E_LOG(ctx, kVl264LogError, "IVL264E_GetSpsPps : stMM is failed!\n");
        return Release(ctx, kVl264ErrMemory);
    }
    // Fills ctx->sps and ctx->pps from the settings; AppendUnit writes them out, so this has to
    // come first.
    VL264E_UpdateParamSets(ctx);
    int32_t used = 0;
    // The SPS (type 7) goes before the PPS (type 8), because a PPS refers to an SPS that the
    // decoder must already have.
    result = AppendUnit(ctx, 7, pucSpsPps, &used);
    if (result == kVl264Ok) {
        result = AppendUnit(ctx, 8, pucSpsPps, &used);
    }
    // The length is stored only when both units were appended. After a failed PPS the buffer may
    // already hold the SPS, but *piLength is unchanged.
    if (result == kVl264Ok) {
        *piLength = used;
    }
    return Release(ctx, result);
}
