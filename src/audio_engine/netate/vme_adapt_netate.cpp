// The adapter between the engine and a channel's network adaptation: entry
// checks, code mapping (0x5500 plus the module's code) and the glue between
// the packet format, the network model and the control.
#include "audio_engine/netate/vme_adapt_netate.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "audio_engine/log/vme_log.h"
#include "audio_engine/netate/vme_netate_internal.h"
#include "audio_engine/os/vme_os.h"
#include "audio_engine/os/vme_os_guard.h"

namespace {

// These two are complete codes with the 0x5500 base already in them, so they are returned as they
// stand. Passing them through Map would add the base a second time.
constexpr uint32_t kNullAdapter = 0x5505U;
constexpr uint32_t kNoMemory = 0x5510U;
constexpr int32_t kFixedLevelMax = 3;
constexpr uint8_t kFirstBlockPeer = 26;
constexpr uint8_t kLastBlockPeer = 29;

// One observer serves all adapters in the process, which is why each call passes the channel
// number. It is atomic because it can be replaced while another thread is setting a level.
std::atomic<VME_NetateLevelFn> g_levelObserver{nullptr};

// What a VME_HANDLE points to. It owns ctx and holds its own copy of the codec hooks, so the
// caller's hook struct need not outlive Create.
struct Adapter {
    VME_NETATE_CTX_STRU *ctx;
    int32_t channel;
    VME_NETATE_CODEC_HOOKS_STRU hooks;
    VME_NetateClockFn clock;
};

// The clock of the adapter being called (each entry installs its own).
thread_local VME_NetateClockFn t_clock = nullptr;

// The clock callback takes no argument, so the adapter's own clock reaches it through the
// thread-local that Ready sets. Code that reads the time must therefore run after Ready on the
// same thread; with no clock installed the system tick count is used.
uint32_t EngineNow()
{
    return t_clock != nullptr ? t_clock() : VME_OS_GetTickCount();
}

// Zero stays zero so that success does not turn into 0x5500; a module code of 5, for example,
// becomes 0x5505.
uint32_t Map(uint32_t code)
{
    return code == 0 ? 0 : VME_NETATE_BASE + code;
}

// Checks an adapter and installs its clock for the call.
VME_NETATE_CTX_STRU *Ready(VME_HANDLE handle, uint32_t *error)
{
    // The error is written just on failure, so callers test the returned pointer and not the code.
    Adapter *a = static_cast<Adapter *>(handle);
    if (a == nullptr || a->ctx == nullptr) {
        *error = kNullAdapter;
        return nullptr;
    }
    if (a->ctx->ucCreated != 1) {
        *error = Map(NETATE_NOT_CREATED);
        return nullptr;
    }
    // Stored even when null: otherwise a clock left by another adapter on this thread would stay
    // in force for this one.
    t_clock = a->clock;
    return a->ctx;
}

// Out-of-range levels are clamped, not refused. The highest level can only rise here: setting 2
// and then 1 leaves highest 2 and current 1. The observer runs on the calling thread for each set,
// also when the level has not changed.
void SetLevel(VME_NETATE_CTX_STRU &ctx, int32_t level)
{
    level = std::clamp(level, 0, NETATE_MAX_LEVEL);
    ctx.stRed.iLevel = level;
    ctx.stRed.iHighestLevel = std::max(ctx.stRed.iHighestLevel, level);
    // Loaded once into a local, so that clearing the observer between the test and the call cannot
    // lead to a call through null.
    VME_NetateLevelFn observer = g_levelObserver.load();
    if (observer != nullptr) {
        observer(ctx.stRed.iChannel, level);
    }
}

// The network model counts time in samples of the send codec's rate.
uint32_t RefreshRate(VME_NETATE_CTX_STRU &ctx)
{
    // On failure the model keeps its previous sample rate. SetParams ignores that result, while
    // Parse returns it as an error.
    const VME_NETATE_CODEC_HOOKS_STRU &hooks = ctx.stCtrl.stHooks;
    VME_CODEC_PARAMS_STRU codec{};
    if (hooks.pfnGetCurrent == nullptr || hooks.pfnGetCurrent(ctx.stCtrl.iChannel, &codec) != 0) {
        return NETATE_GET_CODEC;
    }
    ctx.stNmi.iSampleRate = codec.iSampleFreq;
    return NETATE_OK;
}

}  // namespace

// Builds the adapter in steps and frees what exists so far when a later step fails. The handle is
// written at the very end, so on error the caller's variable is unchanged.
uint32_t VME_AdaptNetATE_Create(VME_HANDLE *adapter, int32_t channel, const VME_NETATE_CODEC_HOOKS_STRU *hooks)
{
    if (adapter == nullptr) {
        return kNullAdapter;
    }
    Adapter *a = static_cast<Adapter *>(VME_malloc(sizeof(Adapter)));
    if (a == nullptr) {
        return kNoMemory;
    }
    // Raw memory without constructors: the memset that follows gives the fields their starting
    // zeros, and the init calls below build on that.
    auto *ctx = static_cast<VME_NETATE_CTX_STRU *>(VME_malloc(sizeof(VME_NETATE_CTX_STRU)));
    if (ctx == nullptr) {
        VME_free(a);
        return kNoMemory;
    }
    (void)std::memset(ctx, 0, sizeof(*ctx));
    ctx->hNmiLock = VME_OS_CriticalSection_Create();
    if (ctx->hNmiLock == nullptr) {
        VME_free(ctx);
        VME_free(a);
        return kNoMemory;
    }
    a->ctx = ctx;
    a->channel = channel;
    // Null hooks are accepted and become an empty set. RefreshRate then fails for lack of a codec
    // getter, so Parse reports an error once adaptation is enabled.
    a->hooks = hooks != nullptr ? *hooks : VME_NETATE_CODEC_HOOKS_STRU{};
    a->clock = nullptr;
    // The wrapper is installed here and not a concrete clock, so a later SetClock takes effect
    // without initialising the parts again.
    ctx->pfnTime = EngineNow;
    VME_NetATE_NmiInit(&ctx->stNmi);
    VME_NetATE_RedInit(&ctx->stRed, channel);
    VME_NetATE_CtrlInit(&ctx->stCtrl, channel, &a->hooks, EngineNow);
    ctx->iReportMarker = NETATE_REPORT_MARKER;
    // Set after all parts are initialised, because Ready takes this flag as proof that the context
    // can be used.
    ctx->ucCreated = 1;
    *adapter = a;
    return 0;
}

// Accepts null. The handle is dead afterwards, and no other call may still be using it, since
// nothing here waits for one.
void VME_AdaptNetATE_Destroy(VME_HANDLE adapter)
{
    Adapter *a = static_cast<Adapter *>(adapter);
    if (a == nullptr) {
        return;
    }
    if (a->ctx != nullptr) {
        // The control's state and the lock are reached through ctx, so both are released before
        // ctx itself is freed.
        VME_NetATE_NetCtrl_Delete(&a->ctx->stCtrl);
        VmeDeleteLock(a->ctx->hNmiLock);
        VME_free(a->ctx);
    }
    VME_free(a);
}

// Just stores the pointer; the new clock is used from the next entry that passes through Ready.
void VME_AdaptNetATE_SetClock(VME_HANDLE adapter, VME_NetateClockFn clock)
{
    Adapter *a = static_cast<Adapter *>(adapter);
    if (a != nullptr) {
        a->clock = clock;
    }
}

void VME_AdaptNetATE_SetLevelObserver(VME_NetateLevelFn observer)
{
    g_levelObserver.store(observer);
}

// Element 0 switches adaptation on (1) or off (0). When off, element 6 is the fixed redundancy
// level, 0 to 3; when on, this function does not look at element 6, and Pack picks the level from
// the peer's reports.
uint32_t VME_AdaptNetATE_SetParams(VME_HANDLE adapter, const VME_NETATE_PARAMS_STRU *params)
{
    uint32_t error = 0;
    VME_NETATE_CTX_STRU *ctx = Ready(adapter, &error);
    if (ctx == nullptr) {
        return error;
    }
    if (params == nullptr) {
        return Map(NETATE_NULL);
    }
    const int32_t *p = params->aiParam;
    if (p[0] < 0 || p[0] > 1) {
        return Map(NETATE_RANGE);
    }
    if (p[0] == 0) {
        if (p[6] < 0 || p[6] > kFixedLevelMax) {
            return Map(NETATE_RANGE);
        }
        SetLevel(*ctx, p[6]);
    }
    const uint32_t ret = VME_NetATE_NetCtrl_SetParams(&ctx->stCtrl, p);
    if (ret != NETATE_OK) {
        return Map(ret);
    }
    // Both switches change once the control has accepted the settings. The first gates metering,
    // the loss model and the level choice in Pack; the second gates the loss reports in PackRtcp.
    ctx->iEnabled = p[0];
    ctx->iAppEnabled = p[0];
    // A level the new settings lowered reaches the next packet.
    VME_NetATE_PublishRed(ctx);
    (void)RefreshRate(*ctx);
    return 0;
}

uint32_t VME_AdaptNetATE_GetParams(VME_HANDLE adapter, VME_NETATE_PARAMS_STRU *params)
{
    uint32_t error = 0;
    VME_NETATE_CTX_STRU *ctx = Ready(adapter, &error);
    if (ctx == nullptr) {
        return error;
    }
    if (params == nullptr) {
        return Map(NETATE_NULL);
    }
    std::copy(ctx->stCtrl.aiParam, ctx->stCtrl.aiParam + 10, params->aiParam);
    // Element 6 is replaced by the level in force, which may have moved away from the configured
    // one while adapting.
    params->aiParam[6] = ctx->stRed.iLevel;
    return 0;
}

uint32_t VME_AdaptNetATE_SetREDPt(VME_HANDLE adapter, uint32_t payloadType)
{
    uint32_t error = 0;
    VME_NETATE_CTX_STRU *ctx = Ready(adapter, &error);
    if (ctx == nullptr) {
        return error;
    }
    // An RTP payload type has seven bits, so 127 is the largest that fits.
    if (payloadType > 127) {
        return Map(NETATE_RANGE);
    }
    ctx->stRed.ucRedPt = static_cast<uint8_t>(payloadType);
    return 0;
}

uint32_t VME_AdaptNetATE_SetREDMode(VME_HANDLE adapter, uint32_t mode)
{
    uint32_t error = 0;
    VME_NETATE_CTX_STRU *ctx = Ready(adapter, &error);
    if (ctx == nullptr) {
        return error;
    }
    if (mode > 1) {
        return Map(NETATE_RANGE);
    }
    ctx->stRed.iMode = static_cast<int32_t>(mode);
    return 0;
}

uint32_t VME_AdaptNetATE_GetREDPt(VME_HANDLE adapter, uint32_t *payloadType)
{
    uint32_t error = 0;
    VME_NETATE_CTX_STRU *ctx = Ready(adapter, &error);
    if (ctx == nullptr) {
        return error;
    }
    if (payloadType == nullptr) {
        return Map(NETATE_NULL);
    }
    *payloadType = ctx->stRed.ucRedPt;
    return 0;
}

void VME_AdaptNetATE_SetPacketTime(VME_HANDLE adapter, int32_t ms)
{
    uint32_t error = 0;
    VME_NETATE_CTX_STRU *ctx = Ready(adapter, &error);
    // There is no result to return, so a bad handle or a negative time is ignored and the old
    // packet time stays.
    if (ctx != nullptr && ms >= 0) {
        ctx->stRed.stReorder.iPacketTime = ms;
    }
}

uint32_t VME_AdaptNetATE_PutJitter(VME_HANDLE adapter, int32_t jitter)
{
    uint32_t error = 0;
    VME_NETATE_CTX_STRU *ctx = Ready(adapter, &error);
    if (ctx == nullptr) {
        return error;
    }
    if (jitter < 0) {
        return Map(NETATE_RANGE);
    }
    return Map(VME_NetATE_NetCtrl_Jitter(&ctx->stCtrl, jitter, ctx->iEnabled, VME_NetATE_PeerMode(ctx)));
}

// Rewrites the packet in place: choose the level, parse the header, add redundancy, then meter the
// result. The order matters because RedPack uses the level and the parsed header, and the meter
// must count the bytes as packed.
uint32_t VME_AdaptNetATE_Pack(VME_HANDLE adapter, VME_PACKET_STRU *packet)
{
    if (packet == nullptr) {
        return Map(NETATE_NULL);
    }
    if (packet->uiLength < 1 || packet->uiLength > NETATE_MAX_PACKET) {
        return Map(NETATE_RANGE);
    }
    uint32_t error = 0;
    VME_NETATE_CTX_STRU *ctx = Ready(adapter, &error);
    if (ctx == nullptr) {
        return error;
    }
    // The level follows the peer only with adaptation on and a peer mode known (nonzero). Until
    // then the level set earlier stays in use.
    if (ctx->iEnabled != 0 && VME_NetATE_PeerMode(ctx) != 0) {
        SetLevel(*ctx, VME_NetATE_SendRed(ctx));
    }
    VME_NETATE_RTP_INFO_STRU info{};
    if (VME_NetATE_ParseRtp(packet->aucData, packet->uiLength, 0, &info) != NETATE_OK) {
        return Map(NETATE_PARSE);
    }
    // The extension travels beside the packet bytes, so the parser cannot find it and it is copied
    // over by hand.
    info.stSide = packet->u.stRtp.stExt;
    ctx->uiLastSsrc = info.uiSsrc;
    uint32_t length = packet->uiLength;
    const uint32_t ret = VME_NetATE_RedPack(ctx, packet->aucData, &length, &info);
    packet->uiLength = length;
    // Remembered for AppParse, which passes the last sent sequence number to the control together
    // with the block end the peer reports.
    VME_NetATE_SetLastSeq(ctx, info.usSeq);
    if (ctx->iEnabled != 0) {
        int32_t rate = 0;
        uint16_t blockEnd = 0;
        int32_t metered = 0;
        {
            // The lock covers the network model, which the receive and report paths use too. It is
            // released before the control is called.
            VmeLockGuard guard(ctx->hNmiLock);
            metered =
                VME_NETATE_NMI_Send_PutPacket(&ctx->stNmi, packet->aucData, &length, EngineNow(), &rate, &blockEnd);
        }
        // Rate and block end are handed on just when the meter returns 1.
        if (metered == 1) {
            VME_NetATE_NetCtrl_StoreSend(&ctx->stCtrl, rate, blockEnd);
        }
        packet->uiLength = length;
    }
    // The result is that of the redundancy packing; the meter's outcome does not affect it.
    return Map(ret);
}

uint32_t VME_AdaptNetATE_Parse(VME_HANDLE adapter, const VME_PACKET_STRU *packet)
{
    if (packet == nullptr) {
        return Map(NETATE_NULL);
    }
    if (packet->uiLength < 1 || packet->uiLength > NETATE_MAX_PACKET) {
        return Map(NETATE_RANGE);
    }
    uint32_t error = 0;
    VME_NETATE_CTX_STRU *ctx = Ready(adapter, &error);
    if (ctx == nullptr) {
        return error;
    }
    VME_NETATE_RTP_INFO_STRU info{};
    if (VME_NetATE_ParseRtp(packet->aucData, packet->uiLength, packet->uiTime, &info) != NETATE_OK) {
        return Map(NETATE_PARSE);
    }
    // Splitting comes before the enabled check, so redundant packets are unpacked even with
    // adaptation off.
    uint32_t ret = VME_NetATE_RedSplit(ctx, packet->aucData, &info);
    if (ret != NETATE_OK) {
        return Map(ret);
    }
    if (ctx->iEnabled == 0) {
        return 0;
    }
    {
        VmeLockGuard guard(ctx->hNmiLock);
        // Repeated for each packet because the send codec, and with it the sample rate, can change
        // during a call.
        ret = RefreshRate(*ctx);
        if (ret == NETATE_OK) {
            ret = VME_NetATE_NmiRecv(&ctx->stNmi, &info);
        }
    }
    if (ret != NETATE_OK) {
        return Map(ret);
    }
    // A block time travels as a bare extension head (length 0); the
    // engine's element extension carries its profile, never a time.
    const uint8_t peerMode = VME_NetATE_PeerMode(ctx);
    // For example, with peer mode 26 a header extension of profile 240 and length 0 is taken as
    // block time 240. The same profile with length 1 is an ordinary extension and is skipped.
    if (peerMode >= kFirstBlockPeer && peerMode <= kLastBlockPeer && info.ucX != 0 &&
        info.usExtProfile != 0 && info.usExtWords == 0) {
        ret = VME_NetATE_NetCtrl_BlockProc(&ctx->stCtrl, info.usExtProfile, info.uiArrival);
        VME_NetATE_PublishRed(ctx);
        if (ret == NETATE_OK) {
            // The time is noted only for a block time the control accepted.
            ctx->uiLastBlockReport = EngineNow();
        }
    }
    return Map(ret);
}

uint32_t VME_AdaptNetATE_GetPacket(VME_HANDLE adapter, VME_PACKET_STRU *packet)
{
    if (packet == nullptr) {
        return Map(NETATE_NULL);
    }
    uint32_t error = 0;
    VME_NETATE_CTX_STRU *ctx = Ready(adapter, &error);
    if (ctx == nullptr) {
        return error;
    }
    uint32_t length = 0;
    uint32_t arrival = 0;
    // Read once, so the reorder decision and the packet's time stamp agree.
    const uint32_t now = EngineNow();
    // Any failure is reported as 0x5507, which callers should read as nothing to deliver yet. The
    // length, times and type of the packet are then left unchanged.
    if (VME_NetATE_ReorderOutput(&ctx->stRed.stReorder, now, packet->aucData, &length, &arrival) != NETATE_OK) {
        return VME_NETATE_NONE_READY;
    }
    packet->uiLength = length;
    packet->uiTime = now;
    packet->uiPacketType = VME_PACKET_TYPE_RTP;
    // The original network arrival time is kept here, since uiTime now holds the moment of release
    // from the reorder buffer.
    packet->u.stRtp.uiArrivalTime = arrival;
    return 0;
}

uint32_t VME_AdaptNetATE_PackRtcp(VME_HANDLE adapter, VME_PACKET_STRU *packet, uint32_t ssrc, int32_t *wrap)
{
    if (packet == nullptr || wrap == nullptr) {
        return Map(NETATE_NULL);
    }
    uint32_t error = 0;
    VME_NETATE_CTX_STRU *ctx = Ready(adapter, &error);
    if (ctx == nullptr) {
        return error;
    }
    // With reports switched off the answer is the same as when none is due, so callers need no
    // separate case.
    if (ctx->iAppEnabled != 1) {
        return VME_NETATE_NONE_READY;
    }
    uint32_t length = 0;
    const uint32_t ret = VME_NetATE_AppBuild(ctx, ssrc, packet->aucData, sizeof(packet->aucData), &length);
    if (ret != NETATE_OK) {
        return Map(ret);
    }
    packet->uiLength = length;
    packet->uiPacketType = VME_PACKET_TYPE_RTCP;
    *wrap = VME_NetATE_PeerMode(ctx) < 28 ? 1 : 0;
    return 0;
}

// RTCP that is not a loss report gives code 0 with *isReport 0. The flag is cleared before the
// length and handle checks, so those failures also leave it 0.
uint32_t VME_AdaptNetATE_PutRtcpForIdentify(VME_HANDLE adapter, const uint8_t *data, uint32_t length,
                                            int32_t *isReport)
{
    if (data == nullptr || isReport == nullptr) {
        return Map(NETATE_NULL);
    }
    *isReport = 0;
    if (length < 1 || length > NETATE_MAX_PACKET) {
        return Map(NETATE_RANGE);
    }
    uint32_t error = 0;
    VME_NETATE_CTX_STRU *ctx = Ready(adapter, &error);
    if (ctx == nullptr) {
        return error;
    }
    // The length check above guarantees that the data fits this buffer.
    uint8_t copy[NETATE_MAX_PACKET];
    (void)VME_NETATE_mmcpy(copy, sizeof(copy), data, length);
    return Map(VME_NetATE_AppParse(ctx, copy, length, isReport));
}

uint32_t VME_AdaptNetATE_Reinit(VME_HANDLE adapter)
{
    uint32_t error = 0;
    VME_NETATE_CTX_STRU *ctx = Ready(adapter, &error);
    if (ctx == nullptr) {
        return error;
    }
    // Clears the reorder state alone; redundancy level, loss model and control settings carry on.
    VME_NetATE_ReorderReset(&ctx->stRed.stReorder);
    return 0;
}

uint32_t VME_AdaptNetATE_SendErrProcess(VME_HANDLE adapter, uint32_t result)
{
    uint32_t error = 0;
    VME_NETATE_CTX_STRU *ctx = Ready(adapter, &error);
    if (ctx == nullptr) {
        return error;
    }
    VME_NetATECrl_SendErrProcess(&ctx->stCtrl, ctx->iEnabled, result);
    return 0;
}

uint32_t VME_AdaptNetATE_GetRedLevel(VME_HANDLE adapter, int32_t *highest, int32_t *current)
{
    uint32_t error = 0;
    VME_NETATE_CTX_STRU *ctx = Ready(adapter, &error);
    if (ctx == nullptr) {
        return error;
    }
    if (highest == nullptr || current == nullptr) {
        return Map(NETATE_NULL);
    }
    *highest = ctx->stRed.iHighestLevel;
    *current = ctx->stRed.iLevel;
    return 0;
}

uint32_t VME_AdaptNetATE_GetRecvRedDepth(VME_HANDLE adapter, int32_t *depth)
{
    uint32_t error = 0;
    VME_NETATE_CTX_STRU *ctx = Ready(adapter, &error);
    if (ctx == nullptr) {
        return error;
    }
    if (depth == nullptr) {
        return Map(NETATE_NULL);
    }
    *depth = ctx->stRed.stReorder.iDepthPrev;
    return 0;
}

uint32_t VME_AdaptNetATE_GetReportHistory(VME_HANDLE adapter, uint8_t history[64])
{
    uint32_t error = 0;
    VME_NETATE_CTX_STRU *ctx = Ready(adapter, &error);
    if (ctx == nullptr) {
        return error;
    }
    if (history == nullptr) {
        return Map(NETATE_NULL);
    }
    (void)VME_NETATE_mmcpy(history, 64, ctx->stCtrl.aucHistory, sizeof(ctx->stCtrl.aucHistory));
    return 0;
}

uint32_t VME_AdaptNetATE_GetReorderLevel(VME_HANDLE adapter, VME_NETATE_REORDER_LEVEL_STRU *level)
{
    uint32_t error = 0;
    VME_NETATE_CTX_STRU *ctx = Ready(adapter, &error);
    if (ctx == nullptr) {
        return error;
    }
    if (level == nullptr) {
        return Map(NETATE_NULL);
    }
    VME_NETATE_REORDER_STRU &r = ctx->stRed.stReorder;
    // iPacketMs is an input the caller fills in before the call. With 20 ms packets, a peak of 3
    // and a count of 1, the delays are 60 and 20 ms.
    level->iMaxDelay = r.iHighest * level->iPacketMs;
    level->iCurDelay = r.iCount * level->iPacketMs;
    // Reading restarts the peak, so each call reports the highest since the one before; two
    // readers would take peaks from each other.
    r.iHighest = 0;
    return 0;
}

uint32_t VME_AdaptNetATE_SetSvcCallbacks(VME_HANDLE adapter, VME_NetateGetLayerCodecFn get,
                                         VME_NetateSetLayerCodecFn set, int32_t enable)
{
    uint32_t error = 0;
    VME_NETATE_CTX_STRU *ctx = Ready(adapter, &error);
    if (ctx == nullptr) {
        return error;
    }
    // Disabling clears both hooks, whatever pointers were passed in.
    ctx->stCtrl.stHooks.pfnGetLayer = enable != 0 ? get : nullptr;
    ctx->stCtrl.stHooks.pfnSetLayer = enable != 0 ? set : nullptr;
    return 0;
}

uint32_t VME_AdaptNetATE_EnableSvc(VME_HANDLE adapter, int32_t enable)
{
    uint32_t error = 0;
    VME_NETATE_CTX_STRU *ctx = Ready(adapter, &error);
    if (ctx == nullptr) {
        return error;
    }
    return Map(VME_NetATE_NetCtrl_EnableSvc(&ctx->stCtrl, enable));
}

uint32_t VME_AdaptNetATE_GetSvcInfo(VME_HANDLE adapter, uint8_t info[8])
{
    uint32_t error = 0;
    VME_NETATE_CTX_STRU *ctx = Ready(adapter, &error);
    if (ctx == nullptr) {
        return error;
    }
    if (info == nullptr) {
        return Map(NETATE_NULL);
    }
    // Without layer state the buffer is left as it was and the code is still 0, so the caller
    // should preset it.
    if (ctx->stCtrl.pstSvc != nullptr) {
        (void)VME_NETATE_mmcpy(info, 8, ctx->stCtrl.pstSvc, sizeof(VME_NETATE_SVC_INFO_STRU));
    }
    return 0;
}
