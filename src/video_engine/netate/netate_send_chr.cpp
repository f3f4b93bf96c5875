// The send side's CHR record: selected size, intake, send, resend and FEC
// counts, the rate figures and the three sequence-number texts, which the
// copy empties.
#include <string.h>

#include "support/securec.h"
#include "video_engine/common/critical_section_wrapper.h"
#include "video_engine/netate/netate_send_ops.h"

namespace vme_v_netate {
namespace {

// Takes a snapshot of a send context for the CHR record. After a state check the waiting frames
// are counted, then both locks are held while counters and rates are copied and the texts moved
// out. TakeText empties its source after copying, so the next record starts with fresh text, while
// the numeric counters keep running.
void TakeText(char *text, char *out)
{
    (void)strncpy_s(out, kSendTextLogSize, text, kSendTextLogSize - 1);
    text[0] = '\0';
}

// The record holds 32 bits, so a larger counter wraps: 4294967297 is reported as 1.
uint32_t Low32(uint64_t value)
{
    return static_cast<uint32_t>(value);
}

}  // namespace

int32_t NetATE_GetChrSndRTPRTCPStatistics(NetATESendContext *ctx, NetATESendChrStatistics *out)
{
    const VME_V_NETATE_SEND_PARAMS_STRU &p = ctx->_stSendParams;
    const bool active = ctx->eChannelType == VME_V_DATATYPE_ONLY_RTCP ||
                        NetATE_RtpActive(static_cast<int32_t>(p.eProtectType), static_cast<int32_t>(p.eCodecType));
    if (!active || ctx->pSendLock == nullptr || ctx->pNackLock == nullptr) {
        return NETATE_ERR_STATE;
    }
    // This call takes and releases the send lock by itself, so it runs before the scopes below. A
    // frame put in between can make it differ slightly from the counters.
    out->framesWaiting = NetATE_FramesWaiting(ctx);
    // The NACK lock before the send lock, as everywhere.
    vme_engine::CriticalSectionScope nackLock(ctx->pNackLock);
    vme_engine::CriticalSectionScope sendLock(ctx->pSendLock);
    QmResolution selected{};
    (void)ctx->qm.GetSelectResolution(&selected);
    out->width = selected.width;
    out->height = selected.height;
    out->frameRate = selected.frameRate;
    out->initialSeq = ctx->usInitSeq;
    out->framesPut = ctx->ullFramesPut;
    out->bytesPut = ctx->ullBytesPut;
    out->bytesSent = ctx->ullSentBytes;
    out->rtcpPackets = Low32(ctx->ullRtcpPackets);
    out->intakeMax = ctx->uiIntakeMax;
    // The minimum starts at 100000, which would be misleading before the first frame, so 0 is
    // reported instead.
    out->intakeMin = ctx->uiIntakeFrames == 0 ? 0 : ctx->uiIntakeMin;
    out->intakeAvg = ctx->uiIntakeAvg;
    out->intakeLast = ctx->uiIntakeLast;
    out->redRate[0] = ctx->redRate.cur;
    out->redRate[1] = ctx->redRate.avg;
    out->redRate[2] = ctx->redRate.max;
    out->curBitrate = ctx->_iCurBitrate.load();
    out->slowIntakes = ctx->uiIntakeOverThreshold;
    out->resentPackets = Low32(ctx->ullResentPackets);
    out->resentBytes = Low32(ctx->ullResentBytes);
    out->fecPackets = Low32(ctx->fec.GetFecPackets());
    out->repeatedPackets = Low32(ctx->ullRepeatPackets);
    out->lastEngineTmmbr = ctx->uiLastEngineTmmbr;
    out->encBitrate = ctx->iEncBitrate.load();
    // Copying and clearing happen under the send lock, which the frame intake also holds when it
    // appends a key-frame entry, so no entry is lost between the two.
    TakeText(ctx->szKeyFrameLog, out->keyFrameLog);
    TakeText(ctx->szRecvNackLog, out->recvNackLog);
    NetATE_TakeResendLog(ctx, out->resentLog, kSendTextLogSize);
    out->singleGroupFrames = ctx->uiSingleGroupFrames;
    out->multiGroupFrames = ctx->uiMultiGroupFrames;
    out->intakeFrameRate = ctx->uiPutFrameRate;
    return NETATE_OK;
}

}  // namespace vme_v_netate
