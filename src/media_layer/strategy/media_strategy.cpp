// The strategy facade of a media session.
#include "media_layer/strategy/media_strategy.h"

#include <algorithm>

#include "media_layer/common/media_log.h"

Strategy::Strategy(const StrategyCodecQueries &codec, StrategyTimer &timer) : probe_(timer, &mutex_), up_(codec)
{
    probe_.StrategySetBandwidthDetectCb(this, &DetectCallBack);
}

Strategy::~Strategy()
{
    void *timer = nullptr;
    {
        MediaLockGuard guard(&mutex_);
        timer = probe_.DetachTimer();
    }
    // Without the lock: a tick under way needs it to finish.
    probe_.AwaitTimerStop(timer);
}

void Strategy::DetectCallBack(void *user, uint32_t tmmbr, uint32_t flowCtrl)
{
    RtcStrategyDetectBandwidth(static_cast<Strategy *>(user), tmmbr, flowCtrl);
}

void Strategy::ProbeTickForTest()
{
    MediaLockGuard guard(&mutex_);
    CRTCStrategyBandWidthDetect::DetectBandwidthProcess(&probe_);
}

uint32_t Strategy::StrategySetParams(const StrategyParamInfo *params)
{
    MediaLockGuard guard(&mutex_);
    if (params == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "pstStrategyParams is null");
        return 1;
    }
    probe_.SetChannelBandwidth(params->uiEncodeBandwidth);
    if (params->bNetworkDetect == 1) {
        (void)probe_.StartDetect();
    }
    (void)up_.Params().StrategyParamsSetParams(params);
    if (params->uiBweBandwidth != 0 && params->uiBweBandwidth != down_.VideoBandwidth()) {
        down_.SetVideoBandwidth(params->uiBweBandwidth);
    }
    return 0;
}

uint32_t Strategy::StrategyGetParams(uint32_t protocol, MediaResolutionTbl *table)
{
    MediaLockGuard guard(&mutex_);
    if (table == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "pstStrategyParams is false");
        return 1;
    }
    StrategyParamInfo params{};
    (void)up_.Params().StrategyParamsGetParams(&params);
    uint32_t rowCount = 0;
    uint32_t tableType = 0;
    const SvcResolutionConfigRow *rows = nullptr;
    if (up_.SvcStrategyGetDatarateTable(protocol, &rowCount, &tableType, &rows) != 0 || rows == nullptr ||
        rowCount == 0) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "get tbl err");
        return 1;
    }
    table->enTblType = tableType;
    table->usTblNum = static_cast<uint16_t>(rowCount);
    for (uint32_t i = 0; i < std::min<uint32_t>(rowCount, MEDIA_RESOLUTION_ROWS); ++i) {
        const SvcResolutionConfigRow &row = rows[i];
        MediaResolutionCaps &caps = table->stResolutionCaps[i];
        caps.usWidth = row.usWidth;
        caps.usHeight = row.usHeight;
        caps.ucMaxFramerate = static_cast<uint8_t>(row.usMaxFrameRate);
        caps.usMaxBandwidth = CRTCSvcStrategyUp::SvcStrategyGetMaxOrMinDataRateByFrameType(params.uiPFrameType, row,
                                                                                         true);
        caps.ucMiniFramerate = static_cast<uint8_t>(row.usMinFrameRate);
        caps.usMiniBandwidth = CRTCSvcStrategyUp::SvcStrategyGetMaxOrMinDataRateByFrameType(params.uiPFrameType, row,
                                                                                          false);
        caps.enSvcResolutionType = row.enClass;
        caps.usBandwidth = row.usMinChannelBandwidth;
    }
    return 0;
}

uint32_t Strategy::StrategyGetDatarateTable(uint32_t protocol, uint32_t *rowCount, uint32_t *tableType,
                                            const SvcResolutionConfigRow **rows)
{
    MediaLockGuard guard(&mutex_);
    if (rowCount == nullptr || tableType == nullptr || rows == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "pstDatarateTbl is null");
        return 1;
    }
    return up_.SvcStrategyGetDatarateTable(protocol, rowCount, tableType, rows);
}

uint32_t Strategy::StrategySetDatarateTable(const SvcResolutionTableRef *table)
{
    MediaLockGuard guard(&mutex_);
    if (table == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "pstDatarateTbl is null");
        return 1;
    }
    if (table->uiRowCount != 0 && table->pstRows != nullptr) {
        (void)up_.Params().StrategyParamsSetSvcResolutionTable(table);
    }
    return 0;
}

uint32_t Strategy::StrategyGetStragyType()
{
    // The SVC strategy is the only type: the store never takes another.
    MediaLockGuard guard(&mutex_);
    return 0;
}

void Strategy::StrategyUpdateCameraCapability(uint32_t width, uint32_t height, uint32_t frameRate)
{
    MediaLockGuard guard(&mutex_);
    up_.SvcStrategyUpdateCameraCapability(width, height, frameRate);
}

uint32_t Strategy::StrategyJudgeUpdateSvcUpStream(uint32_t width)
{
    MediaLockGuard guard(&mutex_);
    return up_.SvcStrategyJudgeSvcUpStream(width);
}

uint32_t Strategy::StrategyUpdateSvcUpStream()
{
    MediaLockGuard guard(&mutex_);
    return up_.SvcStrategyUpdateUpStreamByCapability();
}

uint32_t Strategy::StrategySetAllUpStream(const SvcUpStreamRequest *request)
{
    MediaLockGuard guard(&mutex_);
    if (request == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "pstSvcReqTable is null");
        return 1;
    }
    if (request->stTable.uiTableNum != 0) {
        (void)probe_.ResumeDetect();
    } else {
        (void)probe_.PauseDetect();
    }
    return up_.SvcStrategySetAllSvcUpStream(request);
}

uint32_t Strategy::StrategySetAllDownStream(SvcDownStreamList *list)
{
    MediaLockGuard guard(&mutex_);
    if (list == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "pstSvcDownStream is null");
        return 1;
    }
    return down_.SvcStrategySetAllSvcDownStream(list->astWindows, list->uiNum, list->bdisableAdjustRes);
}

uint32_t Strategy::StrategyUpdateRemoteTmmbr(uint32_t bandwidth)
{
    MediaLockGuard guard(&mutex_);
    probe_.UpdateDetectInfo(bandwidth);
    return 0;
}

uint32_t Strategy::StrategyUpdateLocalTmmbr(uint32_t bandwidth)
{
    MediaLockGuard guard(&mutex_);
    return down_.DataStrategyRedistributeVideoDataTmmbr(bandwidth, nullptr, 0);
}

uint32_t Strategy::Strategy_RegisterCallBack(void *session, StrategyCallBack callBack)
{
    MediaLockGuard guard(&mutex_);
    MEDIA_LOGI(MEDIA_MODULE_STRATEGY, "pfnCallBack(%u)", callBack == nullptr ? 0U : 1U);
    if (callBack == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "pfnCallBack is null");
        return 1;
    }
    down_.RegisterCallBack(session, callBack);
    up_.RegisterCallBack(session, callBack);
    return 0;
}

uint32_t Strategy::StrategyDataAction(const StrategyDataShareInfo *info)
{
    MediaLockGuard guard(&mutex_);
    if (info == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "dataShareStateInfo is null!");
        return 1;
    }
    MEDIA_LOGI(MEDIA_MODULE_STRATEGY,
               "data action:%d, minDataBitRate:%u, maxDataBitRate:%u, currentCPULevel:%u, maxFrameRate:%u",
               static_cast<int>(info->uiAction), info->uiMinDataBitRate, info->uiMaxDataBitRate,
               info->usCurrentCpuLevel, info->usMaxFrameRate);
    uint32_t result = 0;
    switch (info->uiAction) {
        case 0:
            down_.SetDataState({0, 0, 0});
            if (lastDataAction_ == 2 && down_.DetectedTmmbr() != 0) {
                // The windows get the video bandwidth back without a share.
                (void)down_.DataStrategyRedistributeVideoDataTmmbr(0, nullptr, 0);
            }
            if (lastDataAction_ == 1) {
                up_.SvcStrategySetCpuAapterShareParams(0, info);
            }
            break;
        case 1:
            up_.SvcStrategySetCpuAapterShareParams(1, info);
            down_.SetDataState({1, 0, 0});
            break;
        case 2:
            MEDIA_LOGI(MEDIA_MODULE_STRATEGY, "data maxBitrate:%u, minBitrate:%u", info->uiMaxDataBitRate,
                       info->uiMinDataBitRate);
            down_.SetDataState({2, info->uiMaxDataBitRate, info->uiMinDataBitRate});
            if (down_.DetectedTmmbr() != 0) {
                result = down_.DataStrategyRedistributeVideoDataTmmbr(down_.DetectedTmmbr(), nullptr, 0);
            }
            break;
        default:
            MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "unmatched data state:%d", static_cast<int>(info->uiAction));
            lastDataAction_ = 0;
            return 1;
    }
    lastDataAction_ = info->uiAction;
    return result;
}

uint32_t Strategy::StrategyResetParams()
{
    MediaLockGuard guard(&mutex_);
    up_.SvcStrategyResetParams();
    return 0;
}

void Strategy::RtcStrategyDetectBandwidth(Strategy *strategy, uint32_t tmmbr, uint32_t flowCtrl)
{
    if (strategy == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "obj is null");
        return;
    }
    MediaLockGuard guard(&strategy->mutex_);
    strategy->up_.SvcStrategyRecvRemoteTmmbrProcess(tmmbr, flowCtrl);
}
