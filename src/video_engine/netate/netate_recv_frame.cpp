// Frame output of a receive context: the decoding thread asks the jitter
// buffer for the size of the next frame due, then takes it; the buffer's
// key-frame requests go into the linked send context's FIR and PLI flags.
#include "video_engine/common/critical_section_wrapper.h"
#include "video_engine/netate/netate_recv_ops.h"

namespace vme_v_netate {

int32_t NetATE_Recv_GetFrameSize(NetATERecvContext *ctx, uint32_t *length, int32_t decoderState, int32_t *catchUp)
{
    *length = 0;
    *catchUp = 0;
    if (ctx->pStore == nullptr || ctx->pRecvLock == nullptr) {
        return NETATE_ERR_STATE;
    }
    ctx->iDecoderState = decoderState;
    int32_t needFir = 0;
    ctx->jb.GetFrameSize(ctx->pStore, length, decoderState, &needFir, catchUp);
    if (needFir != 0) {
        vme_engine::CriticalSectionScope lock(ctx->pRecvLock);
        if (ctx->_pSendNetATE != nullptr) {
            ctx->_pSendNetATE->bNeedFir = 1;
            ctx->_pSendNetATE->wake.Set();
        }
    }
    return NetATE_RecvUpdateStatistics(ctx, NetATE_RecvNow(ctx));
}

int32_t NetATE_Recv_GetFrame(NetATERecvContext *ctx, uint8_t *buffer, uint32_t *length, NetATEJbFrameOut *out,
                             int32_t channelId)
{
    *out = NetATEJbFrameOut{};
    if (ctx->pRecvLock == nullptr) {
        *length = 0;
        return NETATE_ERR_STATE;
    }
    const int32_t taken = ctx->jb.GetFrame(buffer, *length, out, channelId);
    *length = taken == 0 ? out->length : 0;
    if (taken == 0) {
        ctx->ullFramesOut++;
        if (out->frameType == kNetateFrameKey) {
            ctx->ullKeyFramesOut++;
        }
    }
    vme_engine::CriticalSectionScope lock(ctx->pRecvLock);
    if (ctx->_pSendNetATE != nullptr) {
        ctx->_pSendNetATE->bNeedFir = out->needKeyFrame;
        ctx->_pSendNetATE->bNeedPli = out->needKeyFrameAfterReset;
        if (out->needKeyFrame != 0 || out->needKeyFrameAfterReset != 0) {
            ctx->_pSendNetATE->wake.Set();
        }
    }
    return NETATE_OK;
}

}  // namespace vme_v_netate
