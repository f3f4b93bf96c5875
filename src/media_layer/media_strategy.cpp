// The strategy facade of a media session.
#include "media_layer/media_strategy.h"

#include <algorithm>

#include "media_layer/media_log.h"

// Puts one mutex in front of the up-stream strategy object up_, which holds the parameters and the
// resolution table and does the actual work. Methods take the lock for their whole body, refuse a
// null argument with 1, and then forward the call. Setters change what up_ holds, and later table
// and up-stream calls work on that. A few calls end here: the down-stream request is only checked
// and the two TMMBR notices are only logged.
Strategy::Strategy(const StrategyCodecQueries &codec) : up_(codec) {}

uint32_t Strategy::StrategySetParams(const StrategyParamInfo *params)
{
    MediaLockGuard guard(&mutex_);
    if (params == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "pstStrategyParams is null");
        return 1;
    }
    (void)up_.Params().StrategyParamsSetParams(params);
    return 0;
}

uint32_t Strategy::StrategyGetParams(uint32_t protocol, MediaResolutionTbl *table)
{
    MediaLockGuard guard(&mutex_);
    if (table == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "pstStrategyParams is false");
        return 1;
    }
    // Zeroed first because the result of the read below is ignored; the frame type used further
    // down is then defined in any case.
    StrategyParamInfo params{};
    (void)up_.Params().StrategyParamsGetParams(&params);
    uint32_t rowCount = 0;
    uint32_t tableType = 0;
    const SvcResolutionConfigRow *rows = nullptr;
    // A failed lookup, a missing row pointer and an empty table all count as errors, and the
    // caller's table is not touched before this test passes.
    if (up_.SvcStrategyGetDatarateTable(protocol, &rowCount, &tableType, &rows) != 0 || rows == nullptr ||
        rowCount == 0) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "get tbl err");
        return 1;
    }
    table->enTblType = tableType;
    table->usTblNum = static_cast<uint16_t>(rowCount);
    // The smaller of the two limits ends the copy, so no more than MEDIA_RESOLUTION_ROWS entries
    // are written.
    for (uint32_t i = 0; i < std::min<uint32_t>(rowCount, MEDIA_RESOLUTION_ROWS); ++i) {
        const SvcResolutionConfigRow &row = rows[i];
        MediaResolutionCaps &caps = table->stResolutionCaps[i];
        caps.usWidth = row.usWidth;
        caps.usHeight = row.usHeight;
        caps.ucMaxFramerate = static_cast<uint8_t>(row.usMaxFrameRate);
        // The stored P-frame type takes part in choosing the rate, so the same row can give other
        // bandwidths after StrategySetParams. The last argument picks the maximum here and the
        // minimum below.
        caps.usMaxBandwidth = CRTCSvcStrategyUp::SvcStrategyGetMaxOrMinDataRateByFrameType(params.uiPFrameType, row,
                                                                                         true);
        caps.ucMiniFramerate = static_cast<uint8_t>(row.usMinFrameRate);
        caps.usMiniBandwidth = CRTCSvcStrategyUp::SvcStrategyGetMaxOrMinDataRateByFrameType(params.uiPFrameType, row,
                                                                                          false);
        caps.enSvcResolutionType = row.enClass;
        // Taken straight from the row, independent of the frame type.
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
    // The lookup's result goes back as it is; unlike StrategyGetParams, this call does not turn an
    // empty table into an error, so the caller has to look at the row count.
    return up_.SvcStrategyGetDatarateTable(protocol, rowCount, tableType, rows);
}

uint32_t Strategy::StrategySetDatarateTable(const SvcResolutionTableRef *table)
{
    MediaLockGuard guard(&mutex_);
    if (table == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "pstDatarateTbl is null");
        return 1;
    }
    // A table without rows is skipped and the one in use stays, yet the answer is still 0; a 0
    // therefore does not prove that the table changed.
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
    // The values go on unchecked and no result comes back.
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
    return up_.SvcStrategySetAllSvcUpStream(request);
}

uint32_t Strategy::StrategySetAllDownStream(const void *windows)
{
    MediaLockGuard guard(&mutex_);
    if (windows == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "pstSvcDownStream is null");
        return 1;
    }
    return 0;
}

uint32_t Strategy::StrategyUpdateRemoteTmmbr(uint32_t bandwidth)
{
    MediaLockGuard guard(&mutex_);
    // The bandwidth stops at the log; the TMMBR value that reaches up_ comes through
    // RtcStrategyDetectBandwidth.
    MEDIA_LOGI(MEDIA_MODULE_STRATEGY, "remote tmmbr %u", bandwidth);
    return 0;
}

uint32_t Strategy::StrategyUpdateLocalTmmbr(uint32_t bandwidth)
{
    MediaLockGuard guard(&mutex_);
    MEDIA_LOGI(MEDIA_MODULE_STRATEGY, "local tmmbr %u", bandwidth);
    return 0;
}

uint32_t Strategy::Strategy_RegisterCallBack(void *session, StrategyCallBack callBack)
{
    MediaLockGuard guard(&mutex_);
    // Logged before the null test, so a refused registration shows up as 0 and a real one as 1.
    MEDIA_LOGI(MEDIA_MODULE_STRATEGY, "pfnCallBack(%u)", callBack == nullptr ? 0U : 1U);
    // Null cannot be used to unregister: it is refused and the earlier callback stays.
    if (callBack == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "pfnCallBack is null");
        return 1;
    }
    // The session pointer is passed along unchecked. If up_ calls back from inside one of these
    // methods, the callback runs with mutex_ held.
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
    // Actions 0, 1 and 2 are accepted, and 2 also logs the bit rate limits. After action 2, an
    // action 7 sets lastDataAction_ back to 0 and returns 1, whereas a null info leaves it at 2.
    switch (info->uiAction) {
        case 0:
        case 1:
            break;
        case 2:
            MEDIA_LOGI(MEDIA_MODULE_STRATEGY, "data maxBitrate:%u, minBitrate:%u", info->uiMaxDataBitRate,
                       info->uiMinDataBitRate);
            break;
        default:
            MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "unmatched data state:%d", static_cast<int>(info->uiAction));
            lastDataAction_ = 0;
            return 1;
    }
    lastDataAction_ = info->uiAction;
    return 0;
}

uint32_t Strategy::StrategyResetParams()
{
    MediaLockGuard guard(&mutex_);
    // Only up_ is reset; lastDataAction_ keeps its value.
    up_.SvcStrategyResetParams();
    return 0;
}

void Strategy::RtcStrategyDetectBandwidth(Strategy *strategy, uint32_t tmmbr, uint32_t flowCtrl)
{
    // This function gets its object as an argument, so the null test has to come before the lock,
    // which lives inside that object.
    if (strategy == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "obj is null");
        return;
    }
    MediaLockGuard guard(&strategy->mutex_);
    strategy->up_.SvcStrategyRecvRemoteTmmbrProcess(tmmbr, flowCtrl);
}
