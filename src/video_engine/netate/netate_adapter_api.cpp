// The flat adapter over the send and receive contexts.
#include "video_engine/netate/netate_adapter_api.h"

#include <new>
#include <optional>

#include "support/securec.h"
#include "video_engine/common/critical_section_wrapper.h"
#include "video_engine/netate/netate_context_alloc.h"
#include "video_engine/netate/netate_recv_ops.h"
#include "video_engine/netate/netate_rtcp_ops.h"
#include "video_engine/netate/netate_send_ops.h"

namespace vme_v_netate {
namespace {

constexpr int kAdapterTraceModule = 8;
constexpr int kAdapterTraceInfo = 2;

// The registration pattern the rate and stream-id callbacks share: a
// function registers (logging `registered`), null deregisters; handle and
// user id are overwritten either way.
template <typename Func>
void RegisterCallback(Func *slot, void **handleSlot, uint32_t *userSlot, Func function, void *handle,
                      uint32_t userId, const char *registered, const char *name)
{
    // Read before the slot is overwritten, since afterwards a first deregistration could not be
    // told from a repeated one. Null over a function logs the deregister line; null over null logs
    // the warning about a missing registration.
    const bool had = *slot != nullptr;
    *slot = function;
    *handleSlot = handle;
    *userSlot = userId;
    if (function != nullptr) {
        // The handle is narrowed to int to match the %d in the format, so with 64-bit pointers the
        // log shows only its low 32 bits. It identifies a handle in the trace but cannot be turned
        // back into one.
        NETATE_TRACE(kAdapterTraceModule, kAdapterTraceInfo, 0, registered, static_cast<int>(
                         reinterpret_cast<intptr_t>(handle)), userId);
    } else if (had) {
        NETATE_TRACE(kAdapterTraceModule, kAdapterTraceInfo, 0,
                     "you're calling deregister %s, mk sure you'r calling it for some reason", name);
    } else {
        NETATE_TRACE(kAdapterTraceModule, kAdapterTraceInfo, 0,
                     "register hav not been called yet and you call deregister  OR  deregister has been called more "
                     "than once, mk sure that is not a mistake");
    }
}

template <typename Ctx>
Ctx *NewContext()
{
    // Allocation and construction are separate steps, because the memory comes from the module's
    // own allocator. A failed allocation gives null and runs no constructor. The result must go
    // back through DeleteContext, never through plain delete.
    void *memory = NetATE_AllocRaw(sizeof(Ctx));
    return memory != nullptr ? new (memory) Ctx() : nullptr;
}

template <typename Ctx>
void DeleteContext(Ctx *ctx)
{
    // The destructor has to be called by hand before the memory is returned, as NetATE_FreeRaw
    // gets raw storage and knows nothing of the members. The context must not be null, and its
    // Destroy step has to have run already.
    ctx->~Ctx();
    NetATE_FreeRaw(ctx);
}

// A channel that carries only RTCP counts as active whatever its protection and codec are, so
// those two values matter only for channels that carry RTP.
bool Active(int32_t channelType, uint32_t protect, uint32_t codec)
{
    if (channelType == VME_V_DATATYPE_ONLY_RTCP) {
        return true;
    }
    return NetATE_RtpActive(static_cast<int32_t>(protect), static_cast<int32_t>(codec));
}

}  // namespace

// Builds one context of the given kind plus a separate critical section, and hands both to the
// caller, who owns them until VME_V_NetATE_Adapt_Destroy. Any kind other than kNetATEKindSend
// makes a receive context. The owner is used only on the receive side. The early -1 returns leave
// both outputs untouched.
int32_t VME_V_NetATE_Adapt_Create(void *owner, void **context, vme_engine::CriticalSectionWrapper **section,
                                  int32_t kind, const VME_V_NETATE_RECV_CB_STRU *callbacks, int32_t channelType)
{
    if (context == nullptr || section == nullptr) {
        return -1;
    }
    const uint32_t size = kind == kNetATEKindSend ? VME_V_NetATE_GetSendSize() : VME_V_NetATE_GetRecvSize();
    if (size < 1) {
        return -1;
    }
    int32_t result;
    void *created;
    if (kind == kNetATEKindSend) {
        NetATESendContext *ctx = NewContext<NetATESendContext>();
        if (ctx == nullptr) {
            return -1;
        }
        // Callers pass the receive callback struct for both kinds. A send context takes only the
        // tick and trace functions from it; the braces zero the other fields of the send struct.
        VME_V_NETATE_SEND_CB_STRU sendCallbacks{};
        if (callbacks != nullptr) {
            sendCallbacks.pfnGetTick = callbacks->pfnGetTick;
            sendCallbacks.pfnTrace = callbacks->pfnTrace;
        }
        // Null callbacks are passed on as null, not as the empty struct, and the init then answers
        // NETATE_ERR_NULL. The encoder channel is -1 because this function is given no channel
        // number.
        result = VME_V_NetATE_SendInit(ctx, -1, callbacks != nullptr ? &sendCallbacks : nullptr, channelType);
        created = ctx;
    } else {
        NetATERecvContext *ctx = NewContext<NetATERecvContext>();
        if (ctx == nullptr) {
            return -1;
        }
        result = VME_V_NetATE_RecvInit(ctx, owner, callbacks, channelType);
        created = ctx;
    }
    *context = created;
    *section = vme_engine::CriticalSectionWrapper::CreateCriticalSection();
    // By now both outputs are stored, even when the init failed. A caller that sees an init error
    // therefore still holds a context and a section and has to release them with
    // VME_V_NetATE_Adapt_Destroy.
    return result;
}

// The kind must be the one used at creation: the context arrives as void, and the kind alone
// decides which type it is cast to and which destructor runs. If either pointer is null, nothing
// is released, so a context without its section stays allocated.
int32_t VME_V_NetATE_Adapt_Destroy(void *context, vme_engine::CriticalSectionWrapper *section, int32_t kind)
{
    if (context == nullptr || section == nullptr) {
        return NETATE_ERR_NULL;
    }
    if (kind == kNetATEKindSend) {
        NetATESendContext *ctx = static_cast<NetATESendContext *>(context);
        // Teardown comes first, while the object is still whole; only then are the destructor run
        // and the memory freed. The core function is called directly because the null check above
        // already covers this pointer.
        NetATE_SendDestroy(ctx);
        DeleteContext(ctx);
    } else {
        NetATERecvContext *ctx = static_cast<NetATERecvContext *>(context);
        NetATE_RecvDestroy(ctx);
        DeleteContext(ctx);
    }
    delete section;
    return NETATE_OK;
}

// The size covers the context object alone, not what its members allocate for themselves. The
// memory still needs the constructor run on it before any init, as NewContext does.
uint32_t VME_V_NetATE_GetSendSize()
{
    return sizeof(NetATESendContext);
}

uint32_t VME_V_NetATE_GetRecvSize()
{
    return sizeof(NetATERecvContext);
}

int32_t VME_V_NetATE_SendInit(NetATESendContext *ctx, int32_t encChannel, const VME_V_NETATE_SEND_CB_STRU *callbacks,
                              int32_t channelType)
{
    // The tick function is mandatory, so callbacks without one are refused before the core sees
    // the context. A missing trace function is let through here.
    if (ctx == nullptr || callbacks == nullptr || callbacks->pfnGetTick == nullptr) {
        return NETATE_ERR_NULL;
    }
    return NetATE_SendInit(ctx, encChannel, callbacks, channelType);
}

int32_t VME_V_NetATE_RecvInit(NetATERecvContext *ctx, void *owner, const VME_V_NETATE_RECV_CB_STRU *callbacks,
                              int32_t channelType)
{
    if (ctx == nullptr) {
        return NETATE_ERR_NULL;
    }
    // Unlike the send side, only the context is checked here; the owner and the callbacks go to
    // the core as given, null included.
    return NetATE_RecvInit(ctx, owner, callbacks, channelType);
}

// Tears down the content only; the object and its memory stay. VME_V_NetATE_Adapt_Destroy runs the
// same teardown itself, so a context made by VME_V_NetATE_Adapt_Create needs only that call.
int32_t VME_V_NetATE_SendDestroy(NetATESendContext *ctx)
{
    if (ctx == nullptr) {
        return NETATE_ERR_NULL;
    }
    NetATE_SendDestroy(ctx);
    return NETATE_OK;
}

int32_t VME_V_NetATE_RecvDestroy(NetATERecvContext *ctx)
{
    if (ctx == nullptr) {
        return NETATE_ERR_NULL;
    }
    NetATE_RecvDestroy(ctx);
    return NETATE_OK;
}

// Links the two contexts both ways, so each holds a raw pointer to the other and neither owns its
// partner. Both must stay alive until VME_V_NetATE_SendDisconnect and VME_V_NetATE_RecvDisconnect
// have each cleared their side. The receive lock is required, while the RTCP lock is taken only
// when it exists.
int32_t VME_V_NetATE_ConnectEncDecChannel(NetATESendContext *send, NetATERecvContext *recv)
{
    if (send == nullptr || recv == nullptr || recv->pRecvLock == nullptr) {
        return NETATE_ERR_NULL;
    }
    // The send context's RTCP lock before the receive context's lock, as the
    // RTCP builder takes them.
    std::optional<vme_engine::CriticalSectionScope> rtcpLock;
    // The optional makes the lock conditional yet keeps it held to the end of the function; a
    // scope declared inside this block would release it at the closing brace. On return the
    // receive lock is released first, then this one.
    if (send->pRtcpLock != nullptr) {
        rtcpLock.emplace(send->pRtcpLock);
    }
    send->_pRecvNetATE = recv;
    vme_engine::CriticalSectionScope lock(recv->pRecvLock);
    recv->_pSendNetATE = send;
    // The receiver gets a pointer to a member inside the send context, so this pointer has the
    // same lifetime limit as the link itself. VME_V_NetATE_RecvDisconnect resets it together with
    // _pSendNetATE.
    recv->rtcpReceiver.SetPairedSender(&send->rtcpSender);
    // The SSRC depends on the stream mode at the time of linking. With uiSsrc 9 and localRtcpSSRC
    // 7, a StreamMode of 0 gives the receiver 7 and any other mode gives it 9. The send parameters
    // should therefore be set before the channels are connected.
    recv->rtcpReceiver.SetOwnSsrc(send->_stSendParams.StreamMode != 0 ? send->uiSsrc
                                                                      : send->_stSendParams.localRtcpSSRC);
    // Clears the TMMBR state, so a bitrate received under an earlier link is not carried over to
    // this sender.
    recv->_uiLastRecvTmmbr = 0;
    recv->bTmmbrActive = 0;
    // The RTCP schedule starts with the link.
    send->wake.Set();
    return NETATE_OK;
}

// Clears the sender's half of the link only. The receive context still points here until
// VME_V_NetATE_RecvDisconnect is called on it. The RTCP lock, when present, keeps the pointer from
// changing under code that holds the same lock.
int32_t VME_V_NetATE_SendDisconnect(NetATESendContext *ctx)
{
    if (ctx == nullptr) {
        return NETATE_ERR_NULL;
    }
    std::optional<vme_engine::CriticalSectionScope> rtcpLock;
    if (ctx->pRtcpLock != nullptr) {
        rtcpLock.emplace(ctx->pRtcpLock);
    }
    ctx->_pRecvNetATE = nullptr;
    return NETATE_OK;
}

int32_t VME_V_NetATE_RecvDisconnect(NetATERecvContext *ctx)
{
    if (ctx == nullptr || ctx->pRecvLock == nullptr) {
        return NETATE_ERR_NULL;
    }
    vme_engine::CriticalSectionScope lock(ctx->pRecvLock);
    // The back pointer and the receiver's paired sender both lead into the same send context, so
    // they are cleared under one hold of the lock. Leaving either set would keep a path to a
    // sender that may be destroyed next.
    ctx->_pSendNetATE = nullptr;
    ctx->rtcpReceiver.SetPairedSender(nullptr);
    return NETATE_OK;
}

int32_t VME_V_NetATE_EnableRTCP(NetATESendContext *ctx, int32_t enable)
{
    if (ctx == nullptr) {
        return NETATE_ERR_NULL;
    }
    NetATE_EnableRTCP(ctx, enable);
    // Signalled after the setting has changed, so a thread that wakes finds the new state.
    // Connecting the channels signals the same event.
    ctx->wake.Set();
    return NETATE_OK;
}

int32_t VME_V_NetATE_SetSTGConnectModeParam(NetATESendContext *ctx, int32_t mode, int32_t value)
{
    if (ctx == nullptr) {
        return NETATE_ERR_NULL;
    }
    NetATE_SetSTGConnectModeParam(ctx, mode, value);
    return NETATE_OK;
}

// The parameters are not const, so the core is free to write into the caller's struct. Callers
// should not count on it being unchanged afterwards.
int32_t VME_V_NetATE_SetSendParams(NetATESendContext *ctx, VME_V_NETATE_SEND_PARAMS_STRU *params)
{
    if (ctx == nullptr || params == nullptr) {
        return NETATE_ERR_NULL;
    }
    return NetATE_SetSendParams(ctx, params);
}

// Fills the caller's struct with the current values. Editing that struct changes nothing in the
// context until it is passed to VME_V_NetATE_SetSendParams.
int32_t VME_V_NetATE_GetSendParams(NetATESendContext *ctx, VME_V_NETATE_SEND_PARAMS_STRU *params)
{
    if (ctx == nullptr || params == nullptr) {
        return NETATE_ERR_NULL;
    }
    *params = ctx->_stSendParams;
    return NETATE_OK;
}

int32_t VME_V_NetATE_SetBitrateRange(NetATESendContext *ctx, uint32_t maxBitrate, uint32_t minBitrate)
{
    if (ctx == nullptr) {
        return NETATE_ERR_NULL;
    }
    NetATE_SetBitrateRange(ctx, maxBitrate, minBitrate);
    return NETATE_OK;
}

int32_t VME_V_NetATE_SetFlowCtrlBitrate(NetATESendContext *ctx, int32_t bitrate)
{
    if (ctx == nullptr) {
        return NETATE_ERR_NULL;
    }
    ctx->_iFlowCtrlBitrate = bitrate;
    return NETATE_OK;
}

int32_t VME_V_NetATE_SetOverAdjRate(NetATESendContext *ctx, float rate)
{
    if (ctx == nullptr) {
        return NETATE_ERR_NULL;
    }
    NetATE_SetOverAdjRate(ctx, rate);
    return NETATE_OK;
}

int32_t VME_V_NetATE_SetFirRespondInterval(NetATESendContext *ctx, uint32_t ms)
{
    if (ctx == nullptr) {
        return NETATE_ERR_NULL;
    }
    ctx->uiFirRespondInterval = ms;
    return NETATE_OK;
}

int32_t VME_V_NetATE_UpdateQmStatistics(NetATESendContext *ctx, int32_t motion)
{
    if (ctx == nullptr) {
        return NETATE_ERR_NULL;
    }
    ctx->qm.AddMotionSample(motion);
    return NETATE_OK;
}

int32_t VME_V_NetATE_WhetherDropNextFrame(NetATESendContext *ctx, int32_t *drop)
{
    if (ctx == nullptr || drop == nullptr) {
        return NETATE_ERR_NULL;
    }
    NetATE_WhetherDropNextFrame(ctx, drop);
    return NETATE_OK;
}

int32_t VME_V_NetATE_DropFramebyBitRateDataConf(NetATESendContext *ctx, uint32_t now, uint32_t frameInterval)
{
    if (ctx == nullptr) {
        return NETATE_ERR_NULL;
    }
    return NetATE_DropFramebyBitRateDataConf(ctx, now, frameInterval);
}

// Only the context and the data pointer are checked here. The length, the frame info and the drop
// flag pointer go to the core as given, and its result is returned unchanged.
int32_t VME_V_NetATE_Send_PutFrame(NetATESendContext *ctx, const uint8_t *data, uint32_t length,
                                   const VME_V_NETATE_FRAME_INFO_STRU *info, uint32_t flag, int32_t *dropNext)
{
    if (ctx == nullptr || data == nullptr) {
        return NETATE_ERR_NULL;
    }
    return NetATE_Send_PutFrame(ctx, data, length, info, flag, dropNext);
}

// NETATE_OK does not tell a signal from a timeout, so the caller has to look for work after each
// return. A null context returns at once without waiting, so a loop that ignores the result would
// spin.
int32_t VME_V_NetATE_Send_WaitForWork(NetATESendContext *ctx, uint32_t maxMs)
{
    if (ctx == nullptr) {
        return NETATE_ERR_NULL;
    }
    NetATE_Send_WaitForWork(ctx, maxMs);
    return NETATE_OK;
}

int32_t VME_V_NetATE_Send_Wake(NetATESendContext *ctx)
{
    if (ctx == nullptr) {
        return NETATE_ERR_NULL;
    }
    NetATE_Send_Wake(ctx);
    return NETATE_OK;
}

// As with the send wait, NETATE_OK does not promise that a frame is ready. The caller finds out by
// asking VME_V_NetATE_Recv_GetFrameSize.
int32_t VME_V_NetATE_Recv_WaitForFrame(NetATERecvContext *ctx, uint32_t maxMs)
{
    if (ctx == nullptr) {
        return NETATE_ERR_NULL;
    }
    NetATE_Recv_WaitForFrame(ctx, maxMs);
    return NETATE_OK;
}

int32_t VME_V_NetATE_Recv_Wake(NetATERecvContext *ctx)
{
    if (ctx == nullptr) {
        return NETATE_ERR_NULL;
    }
    NetATE_Recv_Wake(ctx);
    return NETATE_OK;
}

int32_t VME_V_NetATE_Send_GetRTP(NetATESendContext *ctx, uint8_t *buffer, uint32_t *length)
{
    if (ctx == nullptr || buffer == nullptr || length == nullptr) {
        return NETATE_ERR_NULL;
    }
    return NetATE_Send_GetRTP(ctx, buffer, length);
}

// The answer is a plain 1 or 0, and a missing context counts as inactive instead of giving an
// error code. A caller may therefore test the result directly as a condition.
int32_t VME_V_NetATE_SendIsActive(NetATESendContext *ctx)
{
    if (ctx == nullptr) {
        return 0;
    }
    return Active(ctx->eChannelType, ctx->_stSendParams.eProtectType, ctx->_stSendParams.eCodecType) ? 1 : 0;
}

// The channel type and the error code share one return value, so the caller must compare with
// NETATE_ERR_NULL before using the result as a type.
int32_t VME_V_NetATE_GetChannelType(NetATESendContext *ctx)
{
    if (ctx == nullptr) {
        return NETATE_ERR_NULL;
    }
    return ctx->eChannelType;
}

int32_t VME_V_NetATE_SetSendNetChrParams(NetATESendContext *ctx, const uint32_t *threshold)
{
    if (ctx == nullptr || threshold == nullptr) {
        return NETATE_ERR_NULL;
    }
    // The value is copied, not the pointer, so the caller's variable may go away after the call.
    ctx->uiIntakeThreshold = *threshold;
    return NETATE_OK;
}

int32_t VME_V_NetATE_SetSendRtpSeq(NetATESendContext *ctx, uint16_t seq)
{
    if (ctx == nullptr) {
        return -1;
    }
    // The new number is set before the lock is taken and also when there is no lock, in which case
    // the resend marks below keep their old values.
    ctx->divide.SetSequenceNumber(seq);
    // The resend bookkeeping follows the new numbering: packets are stamped
    // with the number sent before them, and none is older than the mark.
    if (ctx->pNackLock == nullptr) {
        return NETATE_OK;
    }
    vme_engine::CriticalSectionScope nackLock(ctx->pNackLock);
    // Both marks become the number just before the new start, so 1000 gives 999. The cast back to
    // 16 bits makes the wrap work: a start of 0 gives 65535, the number before 0 in RTP sequence
    // order.
    ctx->usLastSentSeq = static_cast<uint16_t>(seq - 1);
    ctx->_usLastKeyFrameNetSN = static_cast<uint16_t>(seq - 1);
    return NETATE_OK;
}

int32_t VME_V_NetATE_SenderTmmbrCallback(NetATESendContext *ctx, void *hEncHandle, uint32_t userId,
                                         NetATETmmbrNotifyFunc function)
{
    if (ctx == nullptr) {
        return NETATE_ERR_NULL;
    }
    RegisterCallback(&ctx->pfnSenderTmmbr, &ctx->hEncHandle, &ctx->uiTmmbrUser, function, hEncHandle, userId,
                     "this is SenderTmmbrCallback in VME_V_NETATE. hEncHandle is %d , userID is %d",
                     "SenderTmmbrCallback");
    return NETATE_OK;
}

int32_t VME_V_NetATE_SelectDivideSize(NetATESendContext *ctx, const uint16_t *sizes, uint32_t count, uint32_t step)
{
    if (ctx == nullptr) {
        return NETATE_ERR_NULL;
    }
    NetATE_SelectDivideSize(ctx, sizes, count, step);
    return NETATE_OK;
}

int32_t VME_V_NetATE_EnableCVO(NetATESendContext *ctx, uint32_t enable, uint8_t id)
{
    if (ctx == nullptr) {
        return NETATE_ERR_NULL;
    }
    NetATE_SendEnableCVO(ctx, enable, id);
    return NETATE_OK;
}

int32_t VME_V_NetATE_SetRTPExtHeadSendTimeID(NetATESendContext *ctx, int32_t type, uint8_t id)
{
    if (ctx == nullptr) {
        return NETATE_ERR_NULL;
    }
    NetATE_SetRTPExtHeadSendTimeID(ctx, type, id);
    return NETATE_OK;
}

int32_t VME_V_NetATE_SetRTPExtHeadStreamID(NetATESendContext *ctx, int32_t type, uint8_t id, uint64_t streamId)
{
    if (ctx == nullptr) {
        return NETATE_ERR_NULL;
    }
    NetATE_SetRTPExtHeadStreamID(ctx, type, id, streamId);
    return NETATE_OK;
}

int32_t VME_V_NetATE_SetSocketUnsentDataLen(NetATESendContext *ctx, int32_t bytes)
{
    if (ctx == nullptr) {
        return NETATE_ERR_NULL;
    }
    ctx->_iSocketUnsentDataLen = bytes;
    return NETATE_OK;
}

int32_t VME_V_NetATE_UpdateSendTransportState(NetATESendContext *ctx, int32_t count)
{
    if (ctx == nullptr) {
        return NETATE_ERR_NULL;
    }
    // The old count must be saved before the new one replaces it. After calls with 3 and then 7,
    // the last count is 3 and the current one is 7, which gives readers the direction of change.
    // Each access is atomic on its own, but the pair is not updated as one step.
    ctx->_iLastUnsentPktCount = ctx->_iUnsentPktCount.load();
    ctx->_iUnsentPktCount = count;
    return NETATE_OK;
}

int32_t VME_V_NetATE_SetRtpExtHeader(NetATESendContext *ctx, uint32_t enable)
{
    if (ctx == nullptr) {
        return NETATE_ERR_NULL;
    }
    ctx->bRtpExtHeader = enable;
    return NETATE_OK;
}

int32_t VME_V_NetATE_Send_GetRTCP(NetATESendContext *ctx, uint8_t *buffer, uint32_t capacity, uint32_t *length)
{
    // The length is zeroed before any check, so a caller that ignores the result still sees no
    // bytes to send after a refusal.
    if (length != nullptr) {
        *length = 0;
    }
    // The core call below is not told the capacity, so a buffer smaller than the largest datagram
    // has to be refused here. This holds even if the packet to be built would be short.
    if (ctx == nullptr || buffer == nullptr || length == nullptr || capacity < kRtcpMaxDatagram) {
        return NETATE_ERR_NULL;
    }
    return NetATE_Send_GetRTCP(ctx, buffer, length);
}

int32_t VME_V_NetATE_GetFIR(NetATESendContext *ctx, uint8_t *buffer, uint32_t capacity, uint32_t *length)
{
    if (length != nullptr) {
        *length = 0;
    }
    // The same buffer rule as in VME_V_NetATE_Send_GetRTCP: the capacity ends here and is not
    // passed on, so it must cover a full kRtcpMaxDatagram.
    if (ctx == nullptr || buffer == nullptr || length == nullptr || capacity < kRtcpMaxDatagram) {
        return NETATE_ERR_NULL;
    }
    return NetATE_GetFIR(ctx, buffer, length);
}

int32_t VME_V_NetATE_SetSendState(NetATESendContext *ctx, int32_t sending)
{
    if (ctx == nullptr) {
        return NETATE_ERR_NULL;
    }
    NetATE_SetSendState(ctx, sending);
    return NETATE_OK;
}

int32_t VME_V_NetATE_GetSendNetStatus(NetATESendContext *ctx, int32_t kind, NetATESendNetStatus *out)
{
    if (ctx == nullptr || out == nullptr) {
        return NETATE_ERR_NULL;
    }
    return NetATE_GetSendNetStatus(ctx, kind, out);
}

int32_t VME_V_NetATE_GetChrSndRTPRTCPStatistics(NetATESendContext *ctx, NetATESendChrStatistics *out)
{
    if (ctx == nullptr || out == nullptr) {
        return NETATE_ERR_NULL;
    }
    return NetATE_GetChrSndRTPRTCPStatistics(ctx, out);
}

int32_t VME_V_NetATE_SetAssignedTMMBR(NetATESendContext *ctx, uint32_t bitrate)
{
    if (ctx == nullptr) {
        return NETATE_ERR_NULL;
    }
    NetATE_SetAssignedTMMBR(ctx, bitrate);
    return NETATE_OK;
}

int32_t VME_V_NetATE_GetAssignedTMMBR(NetATESendContext *ctx, uint32_t *bitrate)
{
    if (ctx == nullptr || bitrate == nullptr) {
        return NETATE_ERR_NULL;
    }
    *bitrate = NetATE_GetAssignedTMMBR(ctx);
    return NETATE_OK;
}

int32_t VME_V_NetATE_SetRecvTMMBR(NetATERecvContext *ctx, int32_t type, uint32_t bitrate)
{
    if (ctx == nullptr) {
        return NETATE_ERR_NULL;
    }
    NetATE_SetRecvTMMBR(ctx, type, bitrate);
    return NETATE_OK;
}

int32_t VME_V_NetATE_SetWIFIInfo(NetATESendContext *ctx, int32_t rssi, int32_t linkSpeed, int32_t frequency,
                                 const char *bssid)
{
    if (ctx == nullptr) {
        return NETATE_ERR_NULL;
    }
    NetATE_SetWIFIInfo(ctx, rssi, linkSpeed, frequency, bssid);
    return NETATE_OK;
}

int32_t VME_V_NetATE_Recv_PutRTCP(NetATERecvContext *ctx, const uint8_t *data, uint32_t length)
{
    if (ctx == nullptr || data == nullptr) {
        return NETATE_ERR_NULL;
    }
    return NetATE_Recv_PutRTCP(ctx, data, length);
}

int32_t VME_V_NetATE_SetRTCPCName(NetATESendContext *ctx, const char *cname)
{
    if (ctx == nullptr || cname == nullptr) {
        return NETATE_ERR_NULL;
    }
    (void)ctx->rtcpSender.SetCNAME(cname);
    return NETATE_OK;
}

int32_t VME_V_NetATE_SetDivideParam(NetATESendContext *ctx, uint32_t value)
{
    if (ctx == nullptr) {
        return NETATE_ERR_NULL;
    }
    // Any nonzero value is reduced to 1 here, whereas VME_V_NetATE_SetDivideOption passes its
    // value through unchanged.
    ctx->divide.SetSpsCrop(value != 0 ? 1 : 0);
    return NETATE_OK;
}

int32_t VME_V_NetATE_SetDivideOption(NetATESendContext *ctx, uint32_t value)
{
    if (ctx == nullptr) {
        return NETATE_ERR_NULL;
    }
    ctx->divide.SetNriPromotion(value);
    return NETATE_OK;
}

int32_t VME_V_NetATE_RecvReset(NetATERecvContext *ctx)
{
    if (ctx == nullptr) {
        return NETATE_ERR_NULL;
    }
    NetATE_RecvReset(ctx);
    return NETATE_OK;
}

int32_t VME_V_NetATE_SetSTGParam(NetATERecvContext *ctx, uint32_t value)
{
    if (ctx == nullptr) {
        return NETATE_ERR_NULL;
    }
    ctx->jb.SetSTGParam(value);
    // The jitter buffer gets every value, but the mode flags are only ever switched on here, from
    // 500 upwards. A call with 500 sets them, and a later call with 499 changes the jitter buffer
    // parameter while leaving both flags at 1.
    if (value >= 500) {
        ctx->bStg = 1;
        ctx->netAnalyze.SetStgMode(1);
    }
    return NETATE_OK;
}

int32_t VME_V_NetATE_Recv_ForceFir(NetATERecvContext *ctx, int32_t need)
{
    NetATE_Recv_ForceFir(ctx, need);
    return NETATE_OK;
}

int32_t VME_V_NetATE_SetRecvParams(NetATERecvContext *ctx, const VME_V_NETATE_RECV_PARAMS_STRU *params)
{
    if (ctx == nullptr) {
        return NETATE_ERR_NULL;
    }
    return NetATE_SetRecvParams(ctx, params);
}

int32_t VME_V_NetATE_GetRecvParams(NetATERecvContext *ctx, VME_V_NETATE_RECV_PARAMS_STRU *params)
{
    if (ctx == nullptr || params == nullptr) {
        return NETATE_ERR_NULL;
    }
    *params = ctx->params;
    return NETATE_OK;
}

// The result is a codec type, so a missing context is reported as -1 rather than with the
// NETATE_ERR_NULL used by most of this adapter.
int32_t VME_V_NetATE_GetCodecTypeFromPT(NetATERecvContext *ctx, uint32_t payloadType)
{
    if (ctx == nullptr) {
        return -1;
    }
    return NetATE_GetCodecTypeFromPT(ctx, payloadType);
}

int32_t VME_V_NetATE_Recv_PutRTP(NetATERecvContext *ctx, const uint8_t *packet, uint32_t length, uint32_t arrival)
{
    if (ctx == nullptr || packet == nullptr) {
        return NETATE_ERR_NULL;
    }
    return NetATE_Recv_PutRTP(ctx, packet, length, arrival, 0);
}

int32_t VME_V_NetATE_Recv_GetFrameSize(NetATERecvContext *ctx, uint32_t *length, int32_t decoderState,
                                       uint8_t *catchUp)
{
    if (ctx == nullptr || length == nullptr || catchUp == nullptr) {
        return NETATE_ERR_NULL;
    }
    // Starts at 0 so that the caller's flag is defined even if the core returns early without
    // writing it. The flag is then reduced to 0 or 1; a bare cast to eight bits would turn a value
    // such as 256 into 0.
    int32_t hurry = 0;
    const int32_t result = NetATE_Recv_GetFrameSize(ctx, length, decoderState, &hurry);
    *catchUp = static_cast<uint8_t>(hurry != 0 ? 1 : 0);
    return result;
}

// The buffer, length and payload type are required; the other outputs may be null and are then
// skipped. They are written whatever the result is, so the caller must check the return value
// before trusting them.
int32_t VME_V_NetATE_Recv_GetFrame(NetATERecvContext *ctx, uint8_t *buffer, uint32_t *length, int32_t *complete,
                                   int32_t *frameType, int32_t *needFir, int32_t *needPli, uint8_t *payloadType,
                                   uint32_t *timeStamp, uint16_t *rotation, int32_t *temporal, uint16_t moduleId)
{
    if (ctx == nullptr || buffer == nullptr || length == nullptr || payloadType == nullptr) {
        return NETATE_ERR_NULL;
    }
    // Zeroed first, so any field the core leaves alone on an early return reaches the caller as 0
    // and not as leftover stack content.
    NetATEJbFrameOut out{};
    const int32_t result = NetATE_Recv_GetFrame(ctx, buffer, length, &out, moduleId);
    *payloadType = out.payloadType;
    // The types of pointer and value are deduced separately, which lets one helper serve outputs
    // of different widths. Each value is converted to the caller's type on assignment.
    const auto give = [](auto *to, auto value) {
        if (to != nullptr) {
            *to = value;
        }
    };
    give(complete, out.isFrameOk);
    give(frameType, out.frameType);
    give(needFir, out.needKeyFrame);
    give(needPli, out.needKeyFrameAfterReset);
    give(timeStamp, out.timeStamp);
    give(rotation, out.rotation);
    give(temporal, out.temporal);
    return result;
}

int32_t VME_V_NetATE_SetJBParam(NetATERecvContext *ctx, uint32_t minDelay, uint32_t maxBuildTime)
{
    if (ctx == nullptr) {
        return NETATE_ERR_NULL;
    }
    ctx->jb.SetJBParam(minDelay, maxBuildTime);
    return NETATE_OK;
}

int32_t VME_V_NetATE_SetJitterDelay(NetATERecvContext *ctx, int32_t dynamic, uint32_t jitterDelay)
{
    if (ctx == nullptr) {
        return NETATE_ERR_NULL;
    }
    // The range applies only to a fixed delay: 1 and 1000 are accepted, 0 and 1001 give
    // NETATE_ERR_STATE and leave the jitter buffer as it was. With a nonzero dynamic flag the
    // delay is passed on unchecked.
    if (dynamic == 0 && (jitterDelay < 1 || jitterDelay > 1000)) {
        return NETATE_ERR_STATE;
    }
    ctx->jb.SetJitterDelay(dynamic, jitterDelay);
    return NETATE_OK;
}

int32_t VME_V_NetATE_RegisterJBIsFull(NetATERecvContext *ctx, NetATEJBIsFull *notifier)
{
    if (ctx == nullptr) {
        return NETATE_ERR_NULL;
    }
    NETATE_TRACE(kAdapterTraceModule, kAdapterTraceInfo, 0, "RegisterJBReinit");
    ctx->jb.RegisterJBIsFull(notifier);
    return NETATE_OK;
}

int32_t VME_V_NetATE_RecvIsActive(NetATERecvContext *ctx)
{
    if (ctx == nullptr) {
        return 0;
    }
    // The conditional applies to the whole test, so the result is 1 for an RTCP-only channel or
    // when the flag is set. The sender works its answer out from its parameters, while this side
    // reads a stored atomic flag.
    return ctx->eChannelType == VME_V_DATATYPE_ONLY_RTCP || ctx->rtpActive.load() ? 1 : 0;
}

int32_t VME_V_NetATE_GetRecvNetStatus(NetATERecvContext *ctx, int32_t kind, NetATERecvNetStatus *out)
{
    return NetATE_GetRecvNetStatus(ctx, kind, out);
}

int32_t VME_V_NetATE_GetRecvNetChrStatus(NetATERecvContext *ctx, NetATERecvNetChrStatus *out)
{
    return NetATE_GetRecvNetChrStatus(ctx, out);
}

int32_t VME_V_NetATE_GetRecvInfo(NetATERecvContext *ctx, NetATERecvInfo *out)
{
    return NetATE_GetRecvInfo(ctx, out);
}

int32_t VME_V_NetATE_SetRecvNetChrParams(NetATERecvContext *ctx, const uint32_t *threshold)
{
    if (ctx == nullptr || threshold == nullptr) {
        return NETATE_ERR_NULL;
    }
    ctx->uiFecRecoveryThreshold = *threshold;
    return NETATE_OK;
}

int32_t VME_V_NetATE_SetRecvCVOID(NetATERecvContext *ctx, uint8_t id)
{
    if (ctx == nullptr) {
        return NETATE_ERR_NULL;
    }
    NetATE_SetRecvCVOID(ctx, id);
    return NETATE_OK;
}

int32_t VME_V_NetATE_SetRecvRTPExtHeadSendTimeID(NetATERecvContext *ctx, int32_t type, uint8_t id)
{
    if (ctx == nullptr) {
        return NETATE_ERR_NULL;
    }
    NetATE_SetRecvRTPExtHeadSendTimeID(ctx, type, id);
    return NETATE_OK;
}

int32_t VME_V_NetATE_SetRecvRTPExtHeadStreamID(NetATERecvContext *ctx, int32_t type, uint8_t id)
{
    if (ctx == nullptr) {
        return NETATE_ERR_NULL;
    }
    NetATE_SetRecvRTPExtHeadStreamID(ctx, type, id);
    return NETATE_OK;
}

int32_t VME_V_NetATE_SetInitFirSeq(NetATERecvContext *ctx, uint8_t seq)
{
    if (ctx == nullptr) {
        return NETATE_ERR_NULL;
    }
    ctx->rtcpReceiver.InitFirSeq(seq);
    return NETATE_OK;
}

// No buffer size is passed, so the caller must provide room for the longest name the RTCP receiver
// can copy out, including its terminator.
int32_t VME_V_NetATE_GetRemoteCName(NetATERecvContext *ctx, char *cname)
{
    if (ctx == nullptr || cname == nullptr) {
        return NETATE_ERR_NULL;
    }
    ctx->rtcpReceiver.GetCNAME(cname);
    return NETATE_OK;
}

int32_t VME_V_NetATE_RegisterIDRRequestRec(NetATERecvContext *ctx, NetATEIDRReqReceive *receiver)
{
    if (ctx == nullptr) {
        return NETATE_ERR_NULL;
    }
    NETATE_TRACE(kAdapterTraceModule, kAdapterTraceInfo, 0, "RegisterIDRRequestRec");
    ctx->rtcpReceiver.RegisterIDRRequestRec(receiver);
    return NETATE_OK;
}

int32_t VME_V_NetATE_RecvTmmbrCallback(NetATERecvContext *ctx, void *hDecHandle, uint32_t userId,
                                       NetATETmmbrNotifyFunc function)
{
    if (ctx == nullptr) {
        return NETATE_ERR_NULL;
    }
    RegisterCallback(&ctx->pfnRecvTmmbr, &ctx->hDecHandle, &ctx->uiTmmbrUser, function, hDecHandle, userId,
                     "this is SetUploadSenderTmmbrCallback in VME_V_NETATE. hDecHandle is %d , userID is %d",
                     "SetUploadSenderTmmbrCallback");
    return NETATE_OK;
}

int32_t VME_V_NetATE_SetNetATEStreamID(NetATERecvContext *ctx, uint64_t streamId)
{
    if (ctx == nullptr) {
        return NETATE_ERR_NULL;
    }
    ctx->_streamId = streamId;
    // The cast matches %llu on every platform, since uint64_t is unsigned long on some and
    // unsigned long long on others.
    NETATE_TRACE(kAdapterTraceModule, kAdapterTraceInfo, 0, "set _streamId:%llu",
                 static_cast<unsigned long long>(streamId));
    return NETATE_OK;
}

int32_t VME_V_NetATE_RecvStreamIdChangeCallback(NetATERecvContext *ctx, void *owner, void *hDecHandle,
                                                uint32_t userId, NetATEStreamIdChangeFunc function)
{
    if (ctx == nullptr) {
        return NETATE_ERR_NULL;
    }
    // The owner is stored apart from the shared registration helper, which has no slot for it.
    // Like the handle and the user id, it is overwritten on deregistration too, so it does not
    // keep its former value.
    ctx->pStreamIdOwner = owner;
    RegisterCallback(&ctx->pfnStreamIdChange, &ctx->hStreamIdHandle, &ctx->uiStreamIdUser, function, hDecHandle,
                     userId, "this is StreamIdChangeCallback in VME_V_NETATE. hDecHandle is %d , userID is %d",
                     "StreamIdChangeCallback");
    return NETATE_OK;
}

}  // namespace vme_v_netate
