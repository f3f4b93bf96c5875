// Send context initialisation, configuration and destruction.
#include <cinttypes>
#include <cstring>
#include <optional>

#include "support/securec.h"
#include "video_engine/common/critical_section_wrapper.h"
#include "video_engine/common/sys_info.h"
#include "video_engine/netate/netate_context_alloc.h"
#include "video_engine/netate/netate_recv_context.h"
#include "video_engine/netate/netate_send_ops.h"

namespace vme_v_netate {
namespace {

constexpr int kSendTraceModule = 8;
constexpr int kSendTraceInfo = 2;

// Modes 1 and 2 both carry several streams. NetATE_SetSendParams asks this of its own mode and of
// the linked receive context's, and later treats mode 2 apart when it chooses where the bitrates
// come from.
bool MultiStream(uint32_t mode)
{
    return mode == 1 || mode == 2;
}

}  // namespace

uint32_t NetATE_SendNow(const NetATESendContext *ctx)
{
    // Every initialisation replaces the process-wide tick, and all contexts
    // follow it (the one stored in the context is the one given at its own
    // initialisation).
    (void)ctx;
    return NetATE_GetTick();
}

// The order matters: locks and packet store first, then the random SSRC and sequence number, then
// the callbacks, then the members that need those values. An early error return leaves what was
// already created in ctx, with bInitDone not set here, so the caller still has to call
// NetATE_SendDestroy to release it.
int32_t NetATE_SendInit(NetATESendContext *ctx, int32_t encChannel, const VME_V_NETATE_SEND_CB_STRU *callbacks,
                        int32_t channelType)
{
    // The four rates begin at the same value, so none of them is left unset before configuration.
    // NetATE_SetSendParams later replaces only the first two, and only with a rate other than 0.
    ctx->_iCurBitrate = kSendStartBitrate;
    ctx->_iRecvBitrate = kSendStartBitrate;
    ctx->iEncBitrate = kSendStartBitrate;
    ctx->uiLastSendTmmbr = kSendStartBitrate;
    ctx->ucCvoId = 7;
    ctx->bFirstTmmbr = 1;
    ctx->uiIntakeMin = 100000;
    ctx->_fOvershootCoefficientDC = 1.0f;
    ctx->_ucShootCoefficient = 1.0f;
    ctx->fShapingCoefficient = 1.0f;
    ctx->uiBurstFactor = 1;
    ctx->iEncChannel = encChannel;
    // RTCP flows from the start, as the receive side's mirror of this flag
    // (which starts at 1) already assumes; the application switches it off
    // per stream. Off, a channel would send no report, NACK or key-frame
    // request until told otherwise, and lost packets would never be resent.
    ctx->bEnableRTCP = 1;

    // All three locks are created before a single check covers them. If one is missing, the others
    // stay in ctx for NetATE_SendDestroy to delete.
    ctx->pNackLock = vme_engine::CriticalSectionWrapper::CreateCriticalSection();
    ctx->pSendLock = vme_engine::CriticalSectionWrapper::CreateCriticalSection();
    ctx->pRtcpLock = vme_engine::CriticalSectionWrapper::CreateCriticalSection();
    ctx->eChannelType = channelType;
    if (ctx->pNackLock == nullptr || ctx->pSendLock == nullptr || ctx->pRtcpLock == nullptr) {
        return NETATE_ERR_MEMORY;
    }

    const uint32_t storeCount = channelType == VME_V_DATATYPE_ONLY_RTCP ? kSendStoreRtcpOnly : kSendStorePackets;
    // The context owns the node block and the pool is built over it, so both pointers are kept:
    // the pool has to be destroyed before the block is freed.
    ctx->pStoreBlock = NetATE_AllocNodes(storeCount);
    if (ctx->pStoreBlock == nullptr) {
        return NETATE_ERR_MEMORY;
    }
    const int32_t poolResult = VME_NetATE_PacketPool_Create(storeCount, ctx->pStoreBlock, &ctx->pStore);
    if (poolResult != 0) {
        return poolResult;
    }

    ctx->_stSendParams.uiARQMaxStorePktCount = kSendStorePackets;
    ctx->_stSendParams.curbw = 0;
    ctx->_stSendParams.uiMaxBandWidth = 0;
    ctx->_stSendParams.uiMinBandWidth = 0;

    const uint64_t first = vme_engine::GenerateRandomSeed();
    const uint64_t second = vme_engine::GenerateRandomSeed();
    const uint64_t third = vme_engine::GenerateRandomSeed();
    // The low 16 bits of two random values are joined into one SSRC. Values ending in 0x1234 and
    // 0xABCD give 0x1234ABCD; the shift drops the higher bits of the first and the mask those of
    // the second.
    ctx->uiSsrc = (static_cast<uint32_t>(first) << 16) | (static_cast<uint32_t>(second) & 0xFFFFu);
    // Fifteen bits keep the first sequence number within 0 to 32767, so at least 32768 packets can
    // follow before the 16-bit number wraps to 0. A random value ending in 0xFFFF starts at
    // 0x7FFF.
    ctx->usInitSeq = static_cast<uint16_t>(third & 0x7FFFu);
    ctx->_stSendParams.localRtpSSRC = ctx->uiSsrc;
    ctx->_stSendParams.localRtcpSSRC = ctx->uiSsrc;
    // Nothing has been sent yet, so both markers start at the initial sequence number and
    // distances measured from them begin at 0 rather than at a random value.
    ctx->usLastSentSeq = ctx->usInitSeq;
    ctx->_usLastKeyFrameNetSN = ctx->usInitSeq;

    // The callbacks are installed before the trace line and before the first NetATE_SendNow below,
    // so both already use the caller's functions.
    if (callbacks != nullptr) {
        ctx->pfnTick = callbacks->pfnGetTick;
        ctx->pfnTrace = callbacks->pfnTrace;
        NetATE_SetProcessTick(callbacks->pfnGetTick);
        NetATE_SetProcessTrace(callbacks->pfnTrace);
    }
    NETATE_TRACE(kSendTraceModule, kSendTraceInfo, 0, "iEncChannel:%d, SSRC:0x%x, SN:%u", encChannel, ctx->uiSsrc,
                 static_cast<uint32_t>(ctx->usInitSeq));

    // The packetiser needs the SSRC and sequence number drawn above. It also receives the spare
    // block array, whose blocks NetATE_SendDestroy frees, and the address of the context's own FEC
    // encoder, so ctx must stay at the same address while in use.
    ctx->divide.Init(ctx->uiSsrc, ctx->usInitSeq, ctx->apSpareBlocks);
    ctx->divide.SetFecEncoder(&ctx->fec);
    (void)ctx->rtcpSender.Init(ctx->uiSsrc);
    ctx->fec.Init();
    ctx->bandwidth.SetClock(ctx->pfnTick);

    // One reading of the clock starts all these windows together. Left at 0, a window would seem
    // to have been open since the tick began, and the first rate taken over it would be far too
    // low.
    const uint32_t now = NetATE_SendNow(ctx);
    ctx->uiInputWindowStart = now;
    ctx->uiSendWindowStart = now;
    ctx->uiPacketWindowStart = now;
    ctx->uiWindow100Start = now;
    ctx->uiWindow10Start = now;
    ctx->uiHousekeepingTime = now;
    ctx->_dwLastShappingTime = now;
    ctx->_uiLastTrafficTime = now;
    ctx->uiIntakeWindowStart = now;
    ctx->llFrameRateWindowUs = vme_engine::GetMicroseconds();
    // Set last, so the flag stands only for an initialisation that passed every step above.
    ctx->bInitDone = 1;
    return NETATE_OK;
}

// The locks themselves are deleted here and none of them is taken, so the sending thread and all
// other users must have finished with ctx before this call. Each owned pointer is set to null once
// released, so a second call finds nothing left to release.
void NetATE_SendDestroy(NetATESendContext *ctx)
{
    // The pool goes before the node block it was built over; the other way round it would be
    // destroyed while referring to freed nodes.
    if (ctx->pStore != nullptr) {
        VME_NetATE_PacketPool_Destroy(ctx->pStore);
        ctx->pStore = nullptr;
    }
    delete[] ctx->pStoreBlock;
    ctx->pStoreBlock = nullptr;
    // The loop variable is a reference to the array element, so the null is written into ctx and
    // not into a copy.
    for (NetatePacketNode *&block : ctx->apSpareBlocks) {
        delete[] block;
        block = nullptr;
    }
    delete ctx->pNackLock;
    ctx->pNackLock = nullptr;
    delete ctx->pSendLock;
    ctx->pSendLock = nullptr;
    delete ctx->pRtcpLock;
    ctx->pRtcpLock = nullptr;
    ctx->divide.SetFecEncoder(nullptr);
    ctx->pRepeatPacket = nullptr;
    ctx->pSendCursor = nullptr;
    ctx->bInitDone = 0;
}

// params is both input and output: some fields are adjusted in the caller's record. Settings are
// applied in sequence and a failing return undoes none of them. An unsupported codec type, for
// example, is reported after the SSRC, the RTCP sender and the stored parameters have already
// changed.
int32_t NetATE_SetSendParams(NetATESendContext *ctx, VME_V_NETATE_SEND_PARAMS_STRU *params)
{
    if (params == nullptr) {
        return NETATE_ERR_NULL;
    }
    // The sending thread builds RTCP from the parameters and the RTCP
    // sender set here.
    std::optional<vme_engine::CriticalSectionScope> rtcpLock;
    // The optional lets the lock be skipped when it does not exist while still holding it, once
    // taken, until the function ends, on every return path.
    if (ctx->pRtcpLock != nullptr) {
        rtcpLock.emplace(ctx->pRtcpLock);
    }
    // Written before the copy into _stSendParams, so the caller's record, the stored copy and the
    // packetiser all see the same value.
    if (params->eProtectType == VME_V_PROTECT_SEC5_NACK) {
        params->bMultiFrm = 1;
    }
    NetATERecvContext *recv = ctx->_pRecvNetATE;
    VME_V_NETATE_CODEC_PARAM_STRU codec{};
    codec.pacsiPerFrame = params->packOption;
    // Either direction is enough: a send mode of 0 still counts as multi-stream when the linked
    // receive context runs in mode 1 or 2.
    const bool multiStream =
        MultiStream(params->StreamMode) || (recv != nullptr && MultiStream(recv->params.StreamMode));
    // The RTP SSRC the channel was given names the stream in every layout
    // (the RTCP sender below always takes the given RTCP SSRC): a
    // one-stream context keeps the SSRC it drew only while none is given.
    // Otherwise its RTP would leave under a number the peer never heard of,
    // beside RTCP under the given one.
    if ((multiStream || params->localRtpSSRC != 0) && params->localRtpSSRC != ctx->uiSsrc) {
        ctx->uiSsrc = params->localRtpSSRC;
        // RTCP packet and byte counts belong to one SSRC, so they restart when it changes. Setting
        // the same SSRC again skips this branch and lets the counts run on.
        ctx->rtcpSender.SetPacketCounts(0, 0);
    }
    if (multiStream) {
        if (params->streamRecordEnable == 1) {
            // The 64-bit value travels as two halves, low half first: 0x1122334455667788 becomes
            // 0x55667788 in reserved1 and 0x11223344 in reserved2.
            codec.reserved1 = static_cast<uint32_t>(params->streamPart1);
            codec.reserved2 = static_cast<uint32_t>(params->streamPart1 >> 32);
            codec.frameRate = params->streamPart2;
            codec.bitrate = params->curbw;
        }
        if (recv != nullptr) {
            recv->rtcpReceiver.SetAcceptAnySr(1);
        }
        // An empty name leaves the RTCP sender's CNAME as it was. A longer one is cut to
        // kSendCnameSize - 1 characters so that the local copy is always terminated.
        if (params->rtcpCName[0] != '\0') {
            char cname[kSendCnameSize];
            (void)strncpy_s(cname, sizeof(cname), params->rtcpCName, sizeof(cname) - 1);
            (void)ctx->rtcpSender.SetCNAME(cname);
        }
    }
    codec.localSsrc = params->localRtpSSRC;
    // An SSRC of 0 means none was given, so the receiver is not told and keeps the one it has.
    if (recv != nullptr && params->localRtpSSRC != 0) {
        recv->rtcpReceiver.SetOwnSsrc(params->localRtpSSRC);
    }

    ctx->rtcpSender.SetOwnSsrc(params->localRtcpSSRC);
    NETATE_TRACE(kSendTraceModule, kSendTraceInfo, 0,
                 "LocalRtpSSRC:0x%x, LocalRtcpSSRC:0x%x, bDateTrafficShaping:%d, eProtectType:%d",
                 params->localRtpSSRC, params->localRtcpSSRC, params->bDateTrafficShaping, params->eProtectType);
    ctx->qm.SetStreamMode(static_cast<int32_t>(params->StreamMode));

    if (memcpy_s(&ctx->_stSendParams, sizeof(ctx->_stSendParams), params, sizeof(*params)) != 0) {
        NETATE_TRACE(kSendTraceModule, 0, 0, "memcpy_s error");
    }
    // The raw copy may bring in a name that fills its array without a terminator; this bounds
    // later string reads.
    ctx->_stSendParams.rtcpCName[kSendCnameSize - 1] = '\0';

    int32_t result = NETATE_OK;
    // Codec type 1 takes the H.264 packet mode and type 2 the H.265 one; the other arguments are
    // the same. The result is checked once, after both branches.
    if (params->eCodecType == 1) {
        result = ctx->divide.SetH264Params(&codec, params->maxDivideLen, params->h264PacketMode, params->bMultiFrm,
                                           params->packOption, params->eProtectType, params->StreamMode);
    } else if (params->eCodecType == 2) {
        result = ctx->divide.SetH265Params(&codec, params->maxDivideLen, params->h265PacketMode, params->bMultiFrm,
                                           params->packOption, params->eProtectType, params->StreamMode);
    } else {
        return NETATE_ERR_STATE;
    }
    if (result != NETATE_OK) {
        return result;
    }
    ctx->divide.SetPayloadType(params->ucPackFecOption);
    ctx->divide.SetScalePNum(params->uiScalePNum);
    NETATE_TRACE(kSendTraceModule, kSendTraceInfo, 0, "set scalepnum %u", params->uiScalePNum);

    // These two protection types run without FEC, so its rates and automatic control are cleared
    // before the FEC record is filled from params. The stored copy was made earlier and keeps the
    // values as given.
    if (params->eProtectType == VME_V_PROTECT_NACK || params->eProtectType == VME_V_PROTECT_NACK_APP) {
        params->bECAutoCtrl = 0;
        params->ucKeyFrameFecRate = 0;
        params->ucNonKeyFrameFecRate = 0;
    }
    ctx->bNackInApp = NetATE_ProtectRetransmitsInApp(static_cast<int32_t>(params->eProtectType)) ? 1 : 0;

    VME_V_NETATE_FEC_PARAMS_STRU fecParams{};
    fecParams.eProtectionType = params->eProtectType;
    fecParams.StreamMode = params->StreamMode;
    fecParams.bDataChannel = params->bDataChannel;
    fecParams.bECAutoCtrl = params->bECAutoCtrl;
    fecParams.uiARQMaxStorePktCount = params->uiARQMaxStorePktCount;
    fecParams.ucKeyFrameFecRate = params->ucKeyFrameFecRate;
    fecParams.ucNonKeyFrameFecRate = params->ucNonKeyFrameFecRate;
    fecParams.ucPackOption = params->ucPackFecOption;
    fecParams.ucFecOption = params->fecOption;
    fecParams.eCodecType = params->eCodecType;
    result = ctx->fec.SetParams(&fecParams);
    if (result != NETATE_OK) {
        return result;
    }

    QmScope scope{};
    // The count is capped at the size of the scope arrays, so a larger scopeListSize cannot take
    // the loop past their end; entries beyond the cap are ignored.
    scope.listSize = params->scopeListSize < kSendScopeEntries ? params->scopeListSize : kSendScopeEntries;
    for (uint32_t i = 0; i < scope.listSize; ++i) {
        const VME_V_NETATE_SCOPE_ENTRY_STRU &e = params->scopeList[i];
        scope.widthList[i] = static_cast<uint16_t>(e.width);
        scope.heigthList[i] = static_cast<uint16_t>(e.height);
        scope.minFrameRate[i] = static_cast<uint16_t>(e.minFrameRate);
        scope.maxFrameRate[i] = static_cast<uint16_t>(e.maxFrameRate);
        scope.minQmRate[i] = static_cast<uint16_t>(e.minQmRate);
        scope.maxQmRate[i] = static_cast<uint16_t>(e.maxQmRate);
    }
    ctx->qm.SetScope(scope, params->scopeStart != 0);
    ctx->qm.SetCodecAndMotion(static_cast<int32_t>(params->eCodecType), params->bMotiondetect != 0);
    // The first entry serves as the resolution. With an empty list the zero-initialised arrays
    // make it 0 by 0.
    ctx->qm.SetResolution(scope.widthList[0], scope.heigthList[0]);
    NETATE_TRACE(kSendTraceModule, kSendTraceInfo, 0,
                 "connectMode %d,StreamMode %d,curbw %d,minbw %d,maxbw %d,ARQMaxStorePktCount:%d,eProtectType:%d, "
                 "bECAutoCtrl:%d,localRtpSSRC:0x%x,localRtcpSSRC:0x%x",
                 params->connectMode, params->StreamMode, params->curbw, params->uiMinBandWidth,
                 params->uiMaxBandWidth, params->uiARQMaxStorePktCount, params->eProtectType, params->bECAutoCtrl,
                 params->localRtpSSRC, params->localRtcpSSRC);

    ctx->senderEstimator.SetEnableTmmbr(params->bEnableTMMBR != 0);
    ctx->senderEstimator.SetStreamMode(static_cast<int32_t>(params->StreamMode));
    ctx->senderEstimator.SetConnectMode(static_cast<int32_t>(params->connectMode));
    ctx->senderEstimator.SetDataChannel(params->bDataChannel != 0);
    if (recv != nullptr) {
        recv->estimator.SetStreamMode(static_cast<int32_t>(params->StreamMode));
        recv->estimator.SetConnectMode(static_cast<int32_t>(params->connectMode));
    }
    ctx->senderEstimator.SetProtectType(static_cast<int32_t>(params->eProtectType));

    uint32_t cur = params->curbw;
    uint32_t minimum = params->uiMinBandWidth;
    uint32_t maximum = params->uiMaxBandWidth;
    // With TMMBR on and a stream mode other than 2, the rates come from the receive context's
    // parameters instead of this record. If there is no such context, or its curBR is still 0, the
    // call succeeds here and leaves the estimator's bitrates, bandwidth management and the current
    // rate untouched.
    if (params->bEnableTMMBR == 1 && params->StreamMode != 2) {
        if (recv == nullptr || recv->params.curBR == 0) {
            return NETATE_OK;
        }
        cur = recv->params.curBR;
        minimum = recv->params.minBR;
        maximum = recv->params.maxBR;
    }
    ctx->senderEstimator.SetSendBitrate(static_cast<int32_t>(cur), static_cast<int32_t>(minimum),
                                        static_cast<int32_t>(maximum));
    (void)ctx->bandwidth.SetSendBitrate(cur, minimum & 0xFFFFu, maximum & 0xFFFFu);
    ctx->bandwidth.SetEnabled(params->bEnableARS != 0);
    // A rate of 0 means none was configured, so the context keeps its previous rate instead of
    // stopping the stream.
    if (cur != 0) {
        ctx->_iCurBitrate = static_cast<int32_t>(cur);
        ctx->_iRecvBitrate = static_cast<int32_t>(cur);
    }
    return NETATE_OK;
}

// Only the stored parameters change; the estimators are not told here. The next
// NetATE_SetSendParams overwrites both values with its own record.
void NetATE_SetBitrateRange(NetATESendContext *ctx, uint32_t maxBitrate, uint32_t minBitrate)
{
    NETATE_TRACE(kSendTraceModule, kSendTraceInfo, 0, "uiMaxBitrate:%d,uiMinBitrate:%d", maxBitrate, minBitrate);
    ctx->_stSendParams.uiMaxBandWidth = maxBitrate;
    ctx->_stSendParams.uiMinBandWidth = minBitrate;
}

// The coefficient takes the new rate at once, while a second copy is kept with a flag marking it
// as pending.
void NetATE_SetOverAdjRate(NetATESendContext *ctx, float rate)
{
    NETATE_TRACE(kSendTraceModule, kSendTraceInfo, 0, "fRate:%f", static_cast<double>(rate));
    ctx->fPendingOverAdj = rate;
    ctx->bOverAdjPending = 1;
    ctx->_fOvershootCoefficientDC = rate;
}

// Keeps the send flag and the linked receive context's mirror equal. Switching RTCP off also
// raises a resync request on the receive side, and switching it on again does not withdraw that
// request.
void NetATE_EnableRTCP(NetATESendContext *ctx, int32_t enable)
{
    ctx->bEnableRTCP = enable;
    NETATE_TRACE(kSendTraceModule, kSendTraceInfo, 0, "bEnableRTCP: %d", enable);
    NetATERecvContext *recv = ctx->_pRecvNetATE;
    if (recv != nullptr) {
        recv->bRtcpEnabled = enable;
        NETATE_TRACE(kSendTraceModule, kSendTraceInfo, 0, "[OPS]RecvTmmbrUpZero: %d", enable);
        if (enable == 0) {
            recv->bResyncRequest = 1;
        }
    }
}

void NetATE_SetSTGConnectModeParam(NetATESendContext *ctx, int32_t mode, int32_t value)
{
    ctx->iStgMode = mode;
    ctx->iStgValue = value;
    ctx->senderEstimator.SetStgValues(mode, value);
    // The encoder's mode is only ever switched on here: a later call with 0 and 0 updates the
    // stored values and the estimator but leaves the encoder as it is.
    if (mode != 0 || value != 0) {
        ctx->fec.SetStgConnectMode(1);
    }
    NetATERecvContext *recv = ctx->_pRecvNetATE;
    if (recv != nullptr) {
        recv->bStg = value;
        recv->netAnalyze.SetStgMode(static_cast<uint32_t>(value));
    }
}

// Picks the largest non-zero size that is a whole multiple of step. For sizes 1200, 1000 and 960
// with step 320, the first two leave remainders of 240 and 40, so 960 wins. A null list, a count
// of 0 or a step of 0 selects nothing.
void NetATE_SelectDivideSize(NetATESendContext *ctx, const uint16_t *sizes, uint32_t count, uint32_t step)
{
    uint32_t best = 0;
    for (uint32_t i = 0; sizes != nullptr && i < count; ++i) {
        // step is tested first because a remainder by 0 is undefined.
        if (step != 0 && sizes[i] != 0 && sizes[i] % step == 0 && sizes[i] > best) {
            best = sizes[i];
        }
    }
    if (best != 0) {
        ctx->divide.SetDivideSize(static_cast<uint16_t>(best));
        ctx->bDivideSizeSelected = 1;
    } else {
        // The largest 16-bit value stands for no selection. The flag tells it apart from a list
        // that really offered 65535.
        ctx->divide.SetDivideSize(0xFFFF);
        ctx->bDivideSizeSelected = 0;
    }
}

void NetATE_SendEnableCVO(NetATESendContext *ctx, uint32_t enable, uint8_t id)
{
    ctx->bCvoEnable = enable;
    ctx->ucCvoId = id;
    ctx->divide.EnableCVO(enable, id);
}

void NetATE_SetRTPExtHeadSendTimeID(NetATESendContext *ctx, int32_t type, uint8_t id)
{
    if (type != 101) {
        return;
    }
    ctx->ucSendTimeId = id;
    ctx->divide.SetHybridArqId(id);
}

void NetATE_SetRTPExtHeadStreamID(NetATESendContext *ctx, int32_t type, uint8_t id, uint64_t streamId)
{
    if (type != 107) {
        return;
    }
    ctx->ucStreamIdId = id;
    ctx->ullStreamId = streamId;
    ctx->divide.SetStreamIdElement(id, streamId);
}

// Starting from a zeroed record, 100, 200 and 50 give a minimum of 100, 100, 50, a maximum of 100,
// 200, 200 and an average of 100, 150, 100. The average leans towards recent values and is not the
// mean of all of them. Since 0 marks an empty minimum or average, the value after a 0 replaces it
// outright.
void NetATE_RecordStat(NetATEStatValue *stat, int32_t value)
{
    stat->cur = value;
    stat->min = stat->min == 0 || value < stat->min ? value : stat->min;
    stat->max = value > stat->max ? value : stat->max;
    stat->avg = stat->avg == 0 ? value : (stat->avg + value) / 2;
}

// A rate other than 0 is stored without taking a lock. A rate of 0 goes on to use pSendLock, so it
// needs an initialised context.
void NetATE_SetCurBitrate(NetATESendContext *ctx, int32_t kbit)
{
    ctx->_iCurBitrate = kbit;
    if (kbit != 0) {
        return;
    }
    // The sending thread writes these records under the send lock.
    vme_engine::CriticalSectionScope sendLock(ctx->pSendLock);
    ctx->packetRate = {};
    ctx->sendBitrate = {};
    ctx->sendFrameRate = {};
    // The counters of the running window are cleared along with the records; otherwise packets
    // sent before the stop would count in the first rates after it.
    ctx->uiWindowPackets = 0;
    ctx->ullWindowBytes = 0;
    ctx->uiWindowFrames = 0;
}

void NetATE_AppendSendLog(char *log, const char *entry)
{
    const size_t used = strnlen(log, kSendTextLogSize);
    const size_t add = strnlen(entry, kSendTextLogSize);
    // An entry is added whole or not at all, leaving one byte for the terminator. After 500
    // characters an entry of 11 still fits and one of 12 is dropped. A text with no terminator
    // within the limit measures as the full size, so nothing is appended.
    if (used + add <= kSendTextLogSize - 1) {
        (void)strcat_s(log, kSendTextLogSize, entry);
    }
}

void NetATE_SendPushNack(NetATESendContext *ctx, uint16_t seq, uint16_t newestSeq, uint32_t length)
{
    vme_engine::CriticalSectionScope lock(ctx->pNackLock);
    ctx->nackRing[ctx->_NackWriteindex] = {seq, newestSeq, length};
    ctx->_NackWriteindex = (ctx->_NackWriteindex + 1) % kSendNackRingSize;
    // Equal indexes mean an empty ring, so when the writer catches up, the reader moves on and the
    // oldest request is lost. One slot therefore stays unused: in a ring of 4, a fourth push into
    // slots 0 to 3 wraps the writer to 0 and moves the reader to 1, leaving the newest three.
    if (ctx->_NackWriteindex == ctx->uiNackReadIndex) {
        ctx->uiNackReadIndex = (ctx->uiNackReadIndex + 1) % kSendNackRingSize;
    }
    ctx->iArqByteBudget += static_cast<int32_t>(length);
    // Signalled after the entry and the indexes are in place, so the woken sending thread finds
    // the request.
    ctx->wake.Set();
}

}  // namespace vme_v_netate
