// The bandwidth estimator's settings and the engine-level network
// statistics: the estimator's state and the RTP stack's per-connection send
// and receive figures, which the engine core hands over in 64-byte buffers
// holding the stack's records.
#include <string.h>

#include "video_engine/api/vme_v_engine_state.h"
#include "video_engine/api/vme_v_net_api.h"
#include "vrtp/interface/vrtp_interface.h"

using vme_engine::TraceFxnIn;
using vme_engine::TraceFxnOut;
using vme_engine::TraceIn;
using vme_engine::TraceOut;

namespace {

constexpr size_t kNetInfoBufferSize = 64;
constexpr size_t kNetInfoValuesSize = 20;

static_assert(sizeof(VrtpConnectionSendStatistic) <= kNetInfoBufferSize, "send record fits the buffer");
static_assert(sizeof(VrtpConnectionRecvStatistic) <= kNetInfoBufferSize, "receive record fits the buffer");

// The frame of the per-connection statistics: the init check under the
// engine mutex, the entry banner, then the engine's query over a zeroed
// buffer into the stack's record (its answer is not looked at).
template <typename StackRecord, typename Query>
uint32_t QueryConnection(const char *function, Query query, StackRecord &stack)
{
    std::unique_lock<std::mutex> lock;
    if (VmeVLockInited(lock) != 0) {
        return VME_V_ERR_NOT_INITED;
    }
    TraceFxnIn(function);
    uint8_t buffer[kNetInfoBufferSize] = {};
    (void)query(*VmeVEngine().vieBase, buffer);
    memcpy(&stack, buffer, sizeof(stack));
    return 0;
}

}  // namespace

uint32_t VME_V_Engine_SetBWEParam(const VME_V_BWE_PARAMS *pstBEWParams)
{
    if (pstBEWParams == nullptr) {
        return VME_V_ERR_INVALID_PARAM;
    }
    std::unique_lock<std::mutex> lock;
    if (VmeVEnter(lock, "VME_V_Engine_SetBWEParam") != 0) {
        return VME_V_ERR_NOT_INITED;
    }
    TraceIn(1, "%-37s%d\r\n                %-37s%d\r\n                %-37s%d\r\n%-37s%d\r\n", "bSTGMode",
            static_cast<int>(pstBEWParams->bSTGMode), "uiBWEBitRate", static_cast<int>(pstBEWParams->uiBWEBitRate),
            "uiBWEMinBitRate", static_cast<int>(pstBEWParams->uiBWEMinBitRate), "uiBWEMaxBitRate",
            static_cast<int>(pstBEWParams->uiBWEMaxBitRate));
    const VME_V_BWE_PARAMS copy = *pstBEWParams;
    (void)VmeVEngine().vieBase->SetBWEParams(&copy, sizeof(copy));
    lock.unlock();
    TraceOut(1, "%-37s%p", "pstBEWParams", static_cast<const void *>(pstBEWParams));
    TraceFxnOut("VME_V_Engine_SetBWEParam");
    return 0;
}

uint32_t VME_V_Engine_GetNetInfoStatistics(VME_V_NET_INFO_STATISTICS *pstNetInfo)
{
    if (pstNetInfo == nullptr) {
        return VME_V_ERR_FAILED;
    }
    if (VmeVCheckInited() != 0) {
        return VME_V_ERR_NOT_INITED;
    }
    uint8_t buffer[kNetInfoBufferSize] = {};
    (void)VmeVEngine().vieBase->GetNetInfoStatistics(buffer);
    static_assert(sizeof(VME_V_NET_INFO_STATISTICS) == kNetInfoValuesSize, "five values");
    memcpy(pstNetInfo, buffer, kNetInfoValuesSize);
    return 0;
}

uint32_t VME_V_Engine_GetSendNetInfoStats(uint32_t connectionId, VME_V_SEND_NET_INFO_STATS *pstSendStat)
{
    if (pstSendStat == nullptr) {
        VME_V_API_ERROR("pstSendStat is NULL, %p!", static_cast<void *>(pstSendStat));
        return VME_V_ERR_INVALID_PARAM;
    }
    VrtpConnectionSendStatistic stack{};
    const auto query = [connectionId](vme_engine::ViEBase &base, uint8_t *buffer) {
        return base.GetSendNetInfoStatistics(connectionId, buffer);
    };
    if (QueryConnection("VME_V_Engine_GetSendNetInfoStats", query, stack) != 0) {
        return VME_V_ERR_NOT_INITED;
    }
    VME_V_SEND_NET_INFO_STATS &out = *pstSendStat;
    out.ullTotalBytes = stack.totalBytes;
    out.uiTotalPacketNum = stack.totalPacketNum;
    out.uiSendBitRate = stack.sendBitrate;
    out.uiTmmbr = stack.targetBandwidth;
    out.uiCachedBytes = stack.cachedDataByte;
    out.uiStreamNum = stack.streamCount;
    out.uiBufferPoolTotalNum = stack.maxPacketBuffers;
    out.uiBufferPoolCurNum = stack.freePacketBuffers;
    return 0;
}

uint32_t VME_V_Engine_GetRecvNetInfoStats(uint32_t connectionId, VME_V_RECV_NET_INFO_STATS *pstRecvStat)
{
    if (pstRecvStat == nullptr) {
        VME_V_API_ERROR("pstRecvStat is NULL, %p!", static_cast<void *>(pstRecvStat));
        return VME_V_ERR_INVALID_PARAM;
    }
    VrtpConnectionRecvStatistic stack{};
    const auto query = [connectionId](vme_engine::ViEBase &base, uint8_t *buffer) {
        return base.GetRecvNetInfoStatistics(connectionId, buffer);
    };
    if (QueryConnection("VME_V_Engine_GetRecvNetInfoStats", query, stack) != 0) {
        return VME_V_ERR_NOT_INITED;
    }
    VME_V_RECV_NET_INFO_STATS &out = *pstRecvStat;
    out.ullTotalRecvBytes = stack.totalBytes;
    out.uiTotalPacketNum = stack.totalPacketNum;
    out.uiRecvBitRate = stack.recvBitrate;
    out.uiTmmbr = stack.estimatedBandwidth;
    out.uiNetState = static_cast<uint32_t>(stack.netState);
    out.uiLostRate = stack.lostRate;
    out.uiLongTermLossRate = stack.longTermLost;
    out.uiAvgDelay = static_cast<uint32_t>(stack.aveDelay);
    // The stack's ninth value is not carried over; ullCachedBytes stays as
    // the caller set it.
    out.uiStreamNum = stack.streamCount;
    out.uiBufferPoolTotalNum = stack.maxPacketBuffers;
    out.uiBufferPoolCurNum = stack.freePacketBuffers;
    return 0;
}
