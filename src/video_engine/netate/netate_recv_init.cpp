// Receive context initialisation, configuration and destruction, the
// payload-type map, the key-frame request paths into the linked send
// context and the extension ids.
#include <cmath>
#include <cstdint>
#include <new>
#include <optional>

#include "video_engine/common/critical_section_wrapper.h"
#include "video_engine/netate/netate_context_alloc.h"
#include "video_engine/netate/netate_recv_ops.h"

namespace vme_v_netate {
namespace {

// Builds and tears down a receive context and spreads its configuration over the parts that need
// it. NetATE_RecvInit must come first, since it creates the packet store, the payload map and the
// receive lock, and installs the clock. NetATE_SetRecvParams then passes one parameter record to
// the jitter buffer, estimator, FEC and RTCP receiver, and to the linked send context if there is
// one. Writes into that send context happen under the receive lock. NetATE_RecvDestroy releases
// what initialisation allocated.
constexpr int kRecvTraceModule = 8;
constexpr int kRecvTraceInfo = 2;

// The minimum starts at a high value so that the first real sample can lower it; starting at 0
// would hide every later minimum.
void ResetStat(NetATERecvStat *stat, int32_t minimum)
{
    *stat = NetATERecvStat{0, minimum, 0, 0};
}

}  // namespace

uint32_t NetATE_RecvNow(const NetATERecvContext *ctx)
{
    // Every initialisation replaces the process-wide tick, and all contexts
    // follow it (the one stored in the context is the one given at its own
    // initialisation).
    (void)ctx;
    return NetATE_GetTick();
}

int32_t NetATE_LossPercent(uint8_t fraction)
{
    // Rounding up keeps the slightest loss visible: fraction 1 is 0.39 and gives 1, 128 is 50.2
    // and gives 51, while 0 stays 0 and 255 gives 100.
    return static_cast<int32_t>(std::ceil(fraction * 100.0 / 255.0));
}

int32_t NetATE_RecvInit(NetATERecvContext *ctx, void *owner, const VME_V_NETATE_RECV_CB_STRU *callbacks,
                        int32_t channelType)
{
    // Checked before the context is touched, so a rejected record changes nothing.
    if (!NetATE_RecvCallbacksValid(callbacks)) {
        return NETATE_ERR_NULL;
    }
    ctx->pOwner = owner;
    ctx->eChannelType = channelType;
    ctx->_eVer = 0;
    ResetStat(&ctx->recvBitrate, 99999);
    ResetStat(&ctx->packetRate, 99999);
    ResetStat(&ctx->jitter, 99999);
    ResetStat(&ctx->zeroLostRate, 100);
    ctx->_uiLastRecvTmmbr = 0;
    ctx->bRtcpEnabled = 1;
    ctx->iFirstSeq = -1;
    ctx->iDecoderState = -1;
    ctx->_iLastRedRate = -1;
    ctx->m_bLRedRate = 50;

    // A context that carries only RTCP gets 100 packet nodes instead of 500.
    const uint32_t count = channelType == VME_V_DATATYPE_ONLY_RTCP ? kRecvStoreRtcpOnly : kRecvStorePackets;
    ctx->pStoreBlock = NetATE_AllocNodes(count);
    if (ctx->pStoreBlock == nullptr) {
        return NETATE_ERR_MEMORY;
    }
    // The pool works on the node block but does not replace its ownership: pStoreBlock stays with
    // the context and is freed separately in NetATE_RecvDestroy.
    const int32_t poolResult = VME_NetATE_PacketPool_Create(count, ctx->pStoreBlock, &ctx->pStore);
    if (poolResult != 0) {
        return poolResult;
    }

    ctx->pfnTick = callbacks->pfnGetTick;
    // Must precede the NetATE_RecvNow call below, which reads this process-wide tick and not
    // ctx->pfnTick.
    NetATE_SetProcessTick(callbacks->pfnGetTick);
    NetATE_SetProcessTrace(callbacks->pfnTrace);
    ctx->pfnRequestKeyFrame = callbacks->pfnRequestKeyFrame;
    ctx->pfnGetEncSetting = callbacks->pfnGetEncSetting;
    ctx->pfnSetEncSetting = callbacks->pfnSetEncSetting;
    ctx->pfnSpare = callbacks->pfnSpare;
    ctx->netAnalyze.Init(callbacks->pfnGetTick);

    if (ctx->jb.Init() != NETATE_OK) {
        return NETATE_ERR_MEMORY;
    }
    ctx->fec.Init();
    ctx->estimator.SetClock(callbacks->pfnGetTick);
    ctx->estimator.Reset();
    ctx->pPayloadMap = new (std::nothrow) vme_engine::MapWrapper();
    ctx->pRecvLock = vme_engine::CriticalSectionWrapper::CreateCriticalSection();
    // Both allocations are checked together. Whatever did succeed stays in the context, and
    // NetATE_RecvDestroy frees it.
    if (ctx->pPayloadMap == nullptr || ctx->pRecvLock == nullptr) {
        return NETATE_ERR_MEMORY;
    }
    const uint32_t now = NetATE_RecvNow(ctx);
    // Both timers start at the present time, so their first intervals are not measured from tick
    // 0.
    ctx->uiFecTimer = now;
    ctx->uiStatWindowStart = now;
    // Set last, so an initialisation that failed at any step above does not set it.
    ctx->bInitDone = 1;
    return NETATE_OK;
}

// Other threads must have left the context before this call, because the lock that guards it is
// deleted here. Pointers are nulled after release, and deleting a null pointer does nothing, which
// covers members a partial initialisation never filled.
void NetATE_RecvDestroy(NetATERecvContext *ctx)
{
    ctx->rtcpReceiver.SetPairedSender(nullptr);
    // The jitter buffer is given the pool while it still exists; the pool goes next, and the node
    // memory beneath it last.
    ctx->jb.ReInit(ctx->pStore);
    ctx->jb.Destroy();
    delete ctx->pRecvLock;
    ctx->pRecvLock = nullptr;
    if (ctx->pStore != nullptr) {
        VME_NetATE_PacketPool_Destroy(ctx->pStore);
        ctx->pStore = nullptr;
    }
    delete ctx->pPayloadMap;  // erases what is left
    ctx->pPayloadMap = nullptr;
    delete[] ctx->pStoreBlock;
    ctx->pStoreBlock = nullptr;
    // Iterates by reference so that the null is written to the context's array and not to a copy.
    for (NetatePacketNode *&block : ctx->apGrowBlocks) {
        delete[] block;
        block = nullptr;
    }
    ctx->bInitDone = 0;
}

int32_t NetATE_SetRecvParams(NetATERecvContext *ctx, const VME_V_NETATE_RECV_PARAMS_STRU *params)
{
    if (params == nullptr) {
        return NETATE_ERR_NULL;
    }
    // The linked send context's RTCP builder reads the parameters and the
    // jitter buffer's settings under the receive lock.
    std::optional<vme_engine::CriticalSectionScope> recvLock;
    if (ctx->pRecvLock != nullptr) {
        recvLock.emplace(ctx->pRecvLock);
    }
    // Only the entry of this payload type is replaced; types mapped by earlier calls remain. The
    // codec type itself is stored in the pointer value, so there is no object to free.
    if (ctx->pPayloadMap != nullptr) {
        (void)ctx->pPayloadMap->Erase(static_cast<int64_t>(params->payloadType));
        (void)ctx->pPayloadMap->Insert(static_cast<int64_t>(params->payloadType),
                                       reinterpret_cast<void *>(static_cast<intptr_t>(params->eCodecType)));
    }
    ctx->params = *params;
    ctx->rtpActive.store(
        NetATE_RtpActive(static_cast<int32_t>(params->eProtectType), static_cast<int32_t>(params->eCodecType)));
    // Codec type 2 selects H.265; any other value is treated as H.264.
    ctx->jb.SetParams(static_cast<int32_t>(params->jbOption), params->eProtectType,
                      params->eCodecType == 2 ? kNetateCodecH265 : kNetateCodecH264, params->StreamMode,
                      static_cast<int32_t>(params->bDataChannel));
    ctx->estimator.SetStreamMode(static_cast<int32_t>(params->StreamMode));
    ctx->estimator.SetProtectType(static_cast<int32_t>(params->eProtectType));
    ctx->estimator.SetDataChannel(params->bDataChannel != 0);
    ctx->estimator.SetMaxBitrate(static_cast<int32_t>(params->maxBR));
    ctx->netAnalyze.SetDataChannel(params->bDataChannel);
    ctx->uiExpectedPT = params->payloadType;
    ctx->rtcpReceiver.SetAcceptAnySr(params->StreamMode);

    // Stays null without a lock or a link, which leads to the else branch at the end. The outer
    // lock is held until return, so the link cannot change under the receive lock while send is
    // used below.
    NetATESendContext *send = nullptr;
    if (ctx->pRecvLock != nullptr) {
        vme_engine::CriticalSectionScope lock(ctx->pRecvLock);
        send = ctx->_pSendNetATE;
        if (send != nullptr) {
            send->senderEstimator.SetStreamMode(static_cast<int32_t>(params->StreamMode));
            send->senderEstimator.SetDataChannel(params->bDataChannel != 0);
            // The RTCP receiver learns the own SSRC here only in stream modes 1 and 2, and only
            // once the sender has one; 0 means not yet assigned.
            if ((params->StreamMode == 1 || params->StreamMode == 2) && send->uiSsrc != 0) {
                ctx->rtcpReceiver.SetOwnSsrc(send->uiSsrc);
                NETATE_TRACE(kRecvTraceModule, kRecvTraceInfo, 0,
                             "StreamMode %d,eProtectType:%d, curBR %d,minBR %d,maxBR %d,SSRC:0x%x", params->StreamMode,
                             params->eProtectType, params->curBR, params->minBR, params->maxBR, send->uiSsrc);
            }
        }
    }

    VME_V_NETATE_FEC_PARAMS_STRU fecParams{};
    fecParams.eProtectionType = params->eProtectType;
    fecParams.StreamMode = params->StreamMode;
    fecParams.uiARQMaxStorePktCount = 1000;
    fecParams.eCodecType = params->eCodecType;
    (void)ctx->fec.SetParams(&fecParams);

    // The stream mode tested is the send context's own, not the one in params. With TMMBR on and
    // send mode 2, bDataChannel 1 configures the sender's rate control, while bDataChannel 0 only
    // seeds the receive bitrate statistic.
    if (send != nullptr && send->_stSendParams.bEnableTMMBR == 1 &&
        (send->_stSendParams.StreamMode < 2 || params->bDataChannel == 1)) {
        send->senderEstimator.SetEnableTmmbr(true);
        send->senderEstimator.SetSendBitrate(static_cast<int32_t>(params->curBR), static_cast<int32_t>(params->minBR),
                                             static_cast<int32_t>(params->maxBR));
        (void)send->bandwidth.SetSendBitrate(params->curBR, params->minBR & 0xFFFFu, params->maxBR & 0xFFFFu);
        send->bandwidth.SetEnabled(send->_stSendParams.bEnableARS != 0);
        // A current rate of 0 leaves the sender's running rates as they were.
        if (params->curBR != 0) {
            send->_iCurBitrate = static_cast<int32_t>(params->curBR);
            send->_iRecvBitrate = static_cast<int32_t>(params->curBR);
        }
    } else {
        ctx->recvBitrate.cur = static_cast<int32_t>(params->curBR);
        ctx->recvBitrate.max = static_cast<int32_t>(params->maxBR);
        ctx->recvBitrate.min = static_cast<int32_t>(params->minBR);
    }
    return NETATE_OK;
}

int32_t NetATE_GetCodecTypeFromPT(NetATERecvContext *ctx, uint32_t payloadType)
{
    vme_engine::MapItem *item =
        ctx->pPayloadMap != nullptr ? ctx->pPayloadMap->Find(static_cast<int64_t>(payloadType)) : nullptr;
    // An unknown payload type and a missing map both give -1, which keeps them distinct from a
    // mapped codec type of 0.
    if (item == nullptr) {
        NETATE_TRACE(kRecvTraceModule, kRecvTraceInfo, 0, "not find payloadType:%d", payloadType);
        return -1;
    }
    return static_cast<int32_t>(reinterpret_cast<intptr_t>(item->GetItem()));
}

void NetATE_Recv_ForceFir(NetATERecvContext *ctx, int32_t need)
{
    // Only the exact value 1 makes a request; other non-zero values are ignored.
    if (need != 1 || ctx->pRecvLock == nullptr) {
        return;
    }
    vme_engine::CriticalSectionScope lock(ctx->pRecvLock);
    if (ctx->_pSendNetATE != nullptr) {
        // The flag is set before the wake, so the sending thread finds it when it runs. Without a
        // link the request is dropped and only the trace below remains.
        ctx->_pSendNetATE->bNeedFir = 1;
        ctx->_pSendNetATE->wake.Set();
    }
    NETATE_TRACE(kRecvTraceModule, kRecvTraceInfo, 0, "Recv_GetFrame needFir %d", need);
}

void NetATE_SetRecvCVOID(NetATERecvContext *ctx, uint8_t id)
{
    ctx->ucCvoId = id;
    // Any id, 0 included, turns this on, and nothing here turns it off again.
    ctx->bCvoEnable = 1;
    ctx->jb.SetCVOID(id);
}

void NetATE_SetRecvRTPExtHeadSendTimeID(NetATERecvContext *ctx, int32_t type, uint8_t id)
{
    // Other types are silently ignored. An id of 0 returns the context to having no send-time
    // extension configured.
    if (type == kRecvExtSendTime) {
        ctx->ucSendTimeId = id;
    }
}

void NetATE_SetRecvRTPExtHeadStreamID(NetATERecvContext *ctx, int32_t type, uint8_t id)
{
    if (type == kRecvExtStreamId) {
        ctx->ucStreamIdId = id;
        NETATE_TRACE(kRecvTraceModule, kRecvTraceInfo, 0, "recv,rtpheadextType: %d,rtpheadextID: %d", type, id);
    }
}

}  // namespace vme_v_netate
