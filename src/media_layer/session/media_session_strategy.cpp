// The media session's strategy bridge: media control's stream records
// turned into the strategy's input records, and the strategy's callbacks
// turned into video-object calls and events.
#include <algorithm>
#include <cstring>

#include "media_layer/common/media_event_records.h"
#include "media_layer/common/media_log.h"
#include "media_layer/session/media_session.h"
#include "media_layer/strategy/media_strategy.h"

namespace {

// Returned for a missing record, strategy or video object; other non-zero results come from the
// strategy or the video object and are passed on as they are.
constexpr uint32_t kFail = 0xFFFFFFFFU;
/* Floor of the auxiliary stream's bit rate the data actions hand over. */
constexpr uint32_t kDataMinBitRate = 64;
/* CPU level handed over when the share is not in smooth mode. */
constexpr uint16_t kDataDefaultCpuLevel = 3;
/* Size of the 1001 event's record. */
constexpr uint32_t kUpStreamReportLen = sizeof(MediaUpStreamInfo);

// Media control never sends more entries than the tables hold; should it,
// the first ones are taken and the rest is logged away.
uint32_t Clip(uint32_t count, uint32_t limit, const char *what)
{
    // Keeps the copy loops inside their fixed arrays. With a limit of 4, a count of 6 is logged
    // and becomes 4, while 4 or less comes back unchanged without a log. The text in what tells
    // the log which table was cut.
    if (count > limit) {
        MEDIA_LOGW(MEDIA_MODULE_STRATEGY, "%s: %u entries, only the first %u are taken", what, count, limit);
        return limit;
    }
    return count;
}

}  // namespace

// Called by OpenVideoStream on each video open, after the stream itself has been opened. It reads
// the video part of chan, so the record has to describe a video stream.
uint32_t CMedia::MediaSetStrategyParams(const MediaChanParam *chanParam)
{
    if (chanParam == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "pstChanParam is null");
        return kFail;
    }
    if (m_pStrategy == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "m_pStrategy is null");
        return kFail;
    }
    const MediaVideoChanParam &video = chanParam->chan.stVideoChanParam;
    // Value-initialised, so a field that is not set below reaches the strategy as zero and not as
    // stack garbage. The other records built in this file rely on the same.
    StrategyParamInfo info{};
    info.uiEncodeBandwidth = chanParam->uiBandwidth;
    info.uiBweBandwidth = video.uiBWEBandwidth;
    info.uiStrategyType = 0;
    info.uiPFrameType = kPFrameBigLittle;
    info.uiSsrcStart = video.stSvcSendSsrcRange.uiSendSsrcStart;
    info.uiSsrcEnd = video.stSvcSendSsrcRange.uiSendSsrcEnd;
    info.bNetworkDetect = video.enNetworkDetectType;
    return m_pStrategy->StrategySetParams(&info);
}

// Copies the request row by row into the strategy's own record and passes it on. A table with 0
// rows is valid and means no layers: CloseStream sends one to stop the encoders. The answer comes
// back separately, through the callback that ends in HandleStrategyReportUpVideoStream.
uint32_t CMedia::MediaSetAllUpStream(const MediaUpStreamInfo *info)
{
    if (info == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "pstReqTable is null!");
        return kFail;
    }
    if (m_pStrategy == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "m_pStrategy is null");
        return kFail;
    }
    const MediaUpStreamTbl &table = info->stUpStreamTbl;
    // The limit is the size of the strategy's table, and the clipped count is used both for the
    // loop and for uiTableNum, so the strategy is not told of rows that were not copied.
    const uint32_t rows = Clip(table.uiTableNum, kSvcLayersMax, "up-stream rows");
    // The zero fill also terminates ucSeqNo: the copy below takes at most kSvcSeqNoLen - 1
    // characters and leaves the last byte at 0.
    SvcUpStreamRequest request{};
    // At most 128 characters; the request stays terminated.
    std::memcpy(request.ucSeqNo, info->ucSeqNo, strnlen(info->ucSeqNo, kSvcSeqNoLen - 1));
    request.stTable.uiTableNum = rows;
    for (uint32_t i = 0; i < rows; ++i) {
        const MediaSvcResolution &layer = table.astSvcResolutionTable[i];
        MEDIA_LOGI(MEDIA_MODULE_STRATEGY, "%u %u*%u %ukbps %u %u %llu LTRF:%d", layer.uiSsrc, layer.usWidth,
                   layer.usHeight, layer.usBandwidth, layer.usStatus, layer.enResolutionType,
                   static_cast<unsigned long long>(layer.ulStreamId), static_cast<int32_t>(layer.bEnableLtrf));
        // usStatus appears in the log above but is not copied, so the row goes to the strategy
        // with 0 there. On the way back the status is read from the row the strategy reports.
        SvcRawResolutionRow &row = request.stTable.astRows[i];
        row.enProtocolType = layer.enProtocolType;
        row.uiSsrc = layer.uiSsrc;
        row.usHeight = layer.usHeight;
        row.usWidth = layer.usWidth;
        row.usBandwidth = layer.usBandwidth;
        row.enResolutionType = layer.enResolutionType;
        row.ulStreamId = layer.ulStreamId;
        row.bEnableLtrf = layer.bEnableLtrf;
    }
    request.bdisableAdjustRes = info->bdisableAdjustRes;
    const uint32_t ret = m_pStrategy->StrategySetAllUpStream(&request);
    if (ret != 0) {
        // Also the result of a repeated request, which was answered again.
        MEDIA_LOGW(MEDIA_MODULE_STRATEGY, "MediaSessionSetAllUpStream failed!");
    }
    return ret;
}

// Works in both directions: the windows go to the strategy through a local list, and the bandwidth
// it gives each of them is written back into the caller's record. That is why down is not const
// here, unlike in MediaSetDataDownStream.
uint32_t CMedia::MediaSetAllDownStream(MediaVideoDownStreamParam *down)
{
    if (down == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "pstReqTable is null!");
        return kFail;
    }
    if (m_pStrategy == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "m_pStrategy is null");
        return kFail;
    }
    // The same count limits the copy in and the copy back, so streams past the limit are not sent
    // and their ulDistributeBandwidth keeps the value the caller left in it.
    const uint32_t count = Clip(down->uiStreamNum, kSvcDownWindowsMax, "down streams");
    SvcDownStreamList list{};
    list.uiNum = count;
    for (uint32_t i = 0; i < count; ++i) {
        const MediaVideoDownStreamInfo &stream = down->stDownStream[i];
        MEDIA_LOGI(MEDIA_MODULE_STRATEGY, "%u %u*%u %u-%ukbps %u %u", stream.ulLable, stream.ulHeight,
                   stream.ulWidth, stream.ulMinBandwidth, stream.ulMaxBandwidth, stream.bIsSynSend,
                   stream.bSharpness);
        // The stream's ulLable takes the place of the SSRC in the window. Windows keep the order
        // of the streams, and the copy back depends on that, since it matches them by index alone.
        SvcDownWindow &window = list.astWindows[i];
        window.ulRender = stream.ulRender;
        window.uiSsrc = stream.ulLable;
        window.uiWidth = stream.ulWidth;
        window.uiHeight = stream.ulHeight;
        window.bSharpness = stream.bSharpness;
        window.uiMaxBandwidth = stream.ulMaxBandwidth;
        window.bIsSynSend = stream.bIsSynSend;
        window.uiMinBandwidth = stream.ulMinBandwidth;
    }
    list.bdisableAdjustRes = down->bdisableAdjustRes;
    const uint32_t ret = m_pStrategy->StrategySetAllDownStream(&list);
    // A failure does not skip the copy back. Entries the strategy did not fill are still 0 from
    // the initialisation, so the caller reads 0 there rather than an old share.
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "MediaSessionSetAllDownStream failed, ret %u", ret);
    }
    // Media control reads each stream's share from its record afterwards.
    for (uint32_t i = 0; i < count; ++i) {
        down->stDownStream[i].ulDistributeBandwidth = list.astWindows[i].uiDistributeBandwidth;
    }
    return ret;
}

// Tells the strategy whether a share is being received. Only the stream count and the first
// stream's maximum are used; further entries have no influence.
uint32_t CMedia::MediaSetDataDownStream(const MediaVideoDownStreamParam *down)
{
    if (down == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "pstReqTable is null");
        return kFail;
    }
    if (m_pStrategy == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "m_pStrategy is null");
        return kFail;
    }
    StrategyDataShareInfo share{};
    // Action 2 stands for a received share and 0 for none; MediaSetDataUpStream uses 1 for a sent
    // one. Both directions send 0 when their table is empty.
    share.uiAction = down->uiStreamNum != 0 ? 2 : 0;
    share.uiMinDataBitRate = kDataMinBitRate;
    share.uiMaxDataBitRate = down->stDownStream[0].ulMaxBandwidth;
    // A maximum in the record wins, and 0 means that none was given: 1500 stays 1500, while 0 is
    // replaced by the data object's downward share bandwidth. Without a data object it stays 0.
    if (share.uiMaxDataBitRate == 0 && m_pData != nullptr) {
        share.uiMaxDataBitRate = m_pData->ShareBandwidth(MEDIA_STREAM_DIR_DOWN);
    }
    const uint32_t ret = m_pStrategy->StrategyDataAction(&share);
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "data down action failed, ret %u", ret);
    }
    return ret;
}

// The sending counterpart of MediaSetDataDownStream. From the record it takes only whether there
// are rows and the smooth mode; bandwidth and frame rate come from the data object and are 0 when
// there is none.
uint32_t CMedia::MediaSetDataUpStream(const MediaUpStreamInfo *info)
{
    if (info == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "pstReqTable is null");
        return kFail;
    }
    if (m_pStrategy == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "m_pStrategy is null");
        return kFail;
    }
    const uint32_t frameRate = m_pData != nullptr ? m_pData->ShareCaptureFrameRate() : 0;
    StrategyDataShareInfo share{};
    share.uiAction = info->stUpStreamTbl.uiTableNum != 0 ? 1 : 0;
    share.uiMinDataBitRate = kDataMinBitRate;
    share.uiMaxDataBitRate = m_pData != nullptr ? m_pData->ShareBandwidth(MEDIA_STREAM_DIR_UP) : 0;
    // In smooth mode the capture frame rate itself is handed over as the level. At 15 frames,
    // bSmoothMode 1 gives level 15 and maximum 15, while any other mode gives level 3 and maximum
    // 15.
    share.usCurrentCpuLevel = info->bSmoothMode == 1 ? static_cast<uint16_t>(frameRate) : kDataDefaultCpuLevel;
    share.usMaxFrameRate = static_cast<uint16_t>(frameRate);
    const uint32_t ret = m_pStrategy->StrategyDataAction(&share);
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "data up action failed, ret %u", ret);
    }
    return ret;
}

// Translates media control's resolution rows into the strategy's layout, the opposite direction to
// GetVideoResolutionTable. Any refusal by the strategy is reported as kFail, without its own code.
uint32_t CMedia::SetVideoResTblInfo(const MediaResolutionTbl *table)
{
    if (table == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "pstStrategyParams is null");
        return kFail;
    }
    // An oversized table is refused as a whole, not clipped as the stream lists are. The upper
    // bound also keeps the loop inside the local rows array; the log text is the same for both
    // cases.
    if (table->usTblNum == 0 || table->usTblNum > MEDIA_RESOLUTION_ROWS) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "usTblNum is zero");
        return kFail;
    }
    if (m_pStrategy == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "m_pStrategy is null");
        return kFail;
    }
    // The strategy copies the rows, so they can live here.
    SvcResolutionConfigRow rows[MEDIA_RESOLUTION_ROWS] = {};
    for (uint32_t i = 0; i < table->usTblNum; ++i) {
        const MediaResolutionCaps &caps = table->stResolutionCaps[i];
        SvcResolutionConfigRow &row = rows[i];
        row.enClass = caps.enSvcResolutionType;
        // usBandwidth is the channel bandwidth from which the row applies, and is separate from
        // the stream's own range in usMiniBandwidth and usMaxBandwidth.
        row.usMinChannelBandwidth = caps.usBandwidth;
        row.usHeight = caps.usHeight;
        row.usWidth = caps.usWidth;
        row.usMinFrameRate = caps.ucMiniFramerate;
        row.usMaxFrameRate = caps.ucMaxFramerate;
        // The strategy keeps a range for each of three P-frame types, but the incoming row has
        // only one, so all three get the same. A row with 300 and 900 sets every minimum to 300
        // and every maximum to 900.
        row.usSinglePMin = row.usBigLittlePMin = row.usRefPMin = caps.usMiniBandwidth;
        row.usSinglePMax = row.usBigLittlePMax = row.usRefPMax = caps.usMaxBandwidth;
    }
    // The reference record points at the local rows, so it must not be used after this method
    // returns.
    const SvcResolutionTableRef ref{table->enTblType, table->usTblNum, rows};
    if (m_pStrategy->StrategySetDatarateTable(&ref) != 0) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "Strategy set datarate table fail");
        return kFail;
    }
    return 0;
}

// Reads into a local first and copies only on success, so a failed call leaves the caller's table
// untouched. FillVideoCodecCaps depends on this when it passes a table inside its own record.
uint32_t CMedia::GetVideoResolutionTable(uint32_t protocol, MediaResolutionTbl *table)
{
    if (table == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "pstStrategyParams is null");
        return kFail;
    }
    if (m_pStrategy == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "m_pStrategy is null");
        return kFail;
    }
    MediaResolutionTbl read{};
    if (m_pStrategy->StrategyGetParams(protocol, &read) != 0) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "Strategy Get Params fail");
        return kFail;
    }
    *table = read;
    return 0;
}

// Gives each usable codec entry the strategy's table, then lowers the entry's limits to fit it.
// The record is used without a null test, so the caller must pass a valid one. The result is 0
// even if no entry was filled.
uint32_t CMedia::FillVideoCodecCaps(MediaVideoCapsInfo *info)
{
    for (MediaVideoCodecCaps &codec : info->stVideoCapInfo.stVideoCodec) {
        // Only valid entries with encoder support are filled, since the strategy's tables describe
        // what is sent.
        if (codec.isValid == 0 || codec.isSupportEncoder == 0) {
            continue;
        }
        if (GetVideoResolutionTable(codec.enProtocolType, &codec.stVideoResolutionTbl) != 0) {
            continue;
        }
        const MediaResolutionTbl &table = codec.stVideoResolutionTbl;
        // The row count comes from the strategy, so it is bounded again before it is used as an
        // index.
        const uint32_t rows = std::min<uint32_t>(table.usTblNum, MEDIA_RESOLUTION_ROWS);
        for (uint32_t i = 0; i < rows; ++i) {
            const MediaResolutionCaps &row = table.stResolutionCaps[i];
            MEDIA_LOGI(MEDIA_MODULE_STRATEGY, "i:%u, w(%u)*h(%u),minF(%u),maxF(%u), minBW(%u), maxBW(%u)", i,
                       row.usWidth, row.usHeight, row.ucMiniFramerate, row.ucMaxFramerate, row.usMiniBandwidth,
                       row.usMaxBandwidth);
        }
        // An empty table has no first row to compare with, and its zeroes would reduce the limits
        // below to 0. The entry keeps its own limits instead.
        if (rows == 0) {
            continue;
        }
        // Row 0 is taken as the table's top without looking at the others, so the result depends
        // on the strategy listing its highest resolution first.
        const MediaResolutionCaps &top = table.stResolutionCaps[0];
        // Limits can only shrink. With a top row of 1280, an entry of 1920 becomes 1280 and one of
        // 640 stays 640.
        codec.uiMaxEncWidth = std::min<uint32_t>(codec.uiMaxEncWidth, top.usWidth);
        codec.uiMaxEncHeight = std::min<uint32_t>(codec.uiMaxEncHeight, top.usHeight);
        // uiMaxEncFramesize is held against the row's maximum frame rate, so here it is handled as
        // frames and not as a size in pixels or bytes.
        codec.uiMaxEncFramesize = std::min<uint32_t>(codec.uiMaxEncFramesize, top.ucMaxFramerate);
    }
    return 0;
}

// Spreads one bandwidth estimate to all who need it: the strategy, the statistics of the media
// objects and, for the up direction, the audio sender. Without a strategy it returns before any of
// them is told. A direction other than up or down changes nothing and gives 0.
uint32_t CMedia::SetVideoTmmbr(uint32_t streamDir, uint32_t tmmbr)
{
    if (m_pStrategy == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "m_pStrategy is null");
        return kFail;
    }
    if (streamDir == MEDIA_STREAM_DIR_UP) {
        (void)m_pStrategy->StrategyUpdateRemoteTmmbr(tmmbr);
        if (m_pVideo != nullptr) {
            // The first argument is the direction in the statistics: 0 for up here, 1 for down in
            // the branch below.
            m_pVideo->SetStatTmmbr(0, tmmbr);
        }
        // The audio crosses the same uplink as the video the peer's TMMBR
        // estimates.
        if (m_pAudio != nullptr) {
            (void)m_pAudio->SetSendEstimate(tmmbr);
        }
    } else if (streamDir == MEDIA_STREAM_DIR_DOWN) {
        if (m_pVideo != nullptr) {
            m_pVideo->SetStatTmmbr(1, tmmbr);
        }
        if (m_pData != nullptr) {
            m_pData->SetStatTmmbr(1, tmmbr);
        }
        (void)m_pStrategy->StrategyUpdateLocalTmmbr(tmmbr);
    }
    return 0;
}

// Checks the pointers for HandleVideoUpdateCameraCapability, which uses both without testing them
// again. Capabilities for a direction other than up are logged and otherwise ignored, and the
// helper's result does not reach the caller.
uint32_t CMedia::SetStrategyCaps(uint32_t streamDir, const MediaStrategyCapsParam *caps)
{
    if (m_pStrategy == nullptr || caps == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "[CameraCapabilty]m_pStrategy or prams is null");
        return kFail;
    }
    MEDIA_LOGI(MEDIA_MODULE_STRATEGY, "[CameraCapability] w %d h %d fps %d mask:%d ",
               static_cast<int32_t>(caps->uiWidth), static_cast<int32_t>(caps->uiHeight),
               static_cast<int32_t>(caps->uiFramerate), static_cast<int32_t>(caps->uiParamMask));
    if (streamDir == MEDIA_STREAM_DIR_UP) {
        (void)HandleVideoUpdateCameraCapability(caps);
    }
    return 0;
}

uint32_t CMedia::HandleVideoUpdateCameraCapability(const MediaStrategyCapsParam *caps)
{
    // A single zero among width, height and frame rate rejects the whole record, before the
    // strategy has seen any part of it.
    if (caps->uiWidth == 0 || caps->uiHeight == 0 || caps->uiFramerate == 0) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "[CameraCapability]pstInfo illegal");
        return kFail;
    }
    // The capability has to be stored before the judgement and the update, so that a new layer
    // choice is worked out from the new camera values. The layers are recomputed only if the
    // judgement on the width asks for it, which spares the encoders a needless change.
    m_pStrategy->StrategyUpdateCameraCapability(caps->uiWidth, caps->uiHeight, caps->uiFramerate);
    if (m_pStrategy->StrategyJudgeUpdateSvcUpStream(caps->uiWidth) != 0) {
        (void)m_pStrategy->StrategyUpdateSvcUpStream();
        MEDIA_LOGI(MEDIA_MODULE_STRATEGY, "[CameraCapabilty]Update By CameraCapbility end");
    } else {
        MEDIA_LOGI(MEDIA_MODULE_STRATEGY, "[CameraCapability]No need UpdateSvcUpStream end");
    }
    return 0;
}

// A static function, because the strategy calls back through a plain function pointer. obj is the
// session that the constructor registered; the strategy is deleted first in the destructor, so the
// pointer is valid for as long as callbacks can come.
uint32_t CMedia::MediaStrategyCbProcess(void *obj, uint32_t type, StrategyCbParam *param)
{
    if (obj == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "pObj is null");
        return kFail;
    }
    MEDIA_LOGI(MEDIA_MODULE_STRATEGY, "MediaStrategyCbProcess pOjb:%u, ulCbType:%u",
               static_cast<CMedia *>(obj)->m_uiSessionId, type);
    if (param == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "pData is null!");
        return kFail;
    }
    return static_cast<CMedia *>(obj)->HandleStrategyCallBack(type, param);
}

// The type decides what pData points to, and the casts cannot check it, so each case must match
// the record the strategy sends for that type. The result goes back to the strategy.
uint32_t CMedia::HandleStrategyCallBack(uint32_t type, StrategyCbParam *param)
{
    switch (type) {
        case MEDIA_STRATEGY_CB_UP_LAYERS:
            return HandleStrategyUpdateUpVideoStream(param->uiValue,
                                                     static_cast<const MediaSvcResolutionTable *>(param->pData));
        case MEDIA_STRATEGY_CB_UP_BANDWIDTH: {
            const auto *shares = static_cast<const SvcSsrcBandwidthTable *>(param->pData);
            if (shares == nullptr) {
                MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "pData is null!");
                return kFail;
            }
            // The shares are copied into the video object's own record type, with the count
            // clipped to the strategy's table size. The down-stream case below does the same field
            // by field, as its entry is a different type.
            MediaUpStreamTmmbrTable table{};
            table.uiNum = Clip(shares->uiNum, kSvcSsrcBandwidthMax, "up-stream bandwidths");
            std::copy_n(shares->astEntries, table.uiNum, table.astEntries);
            return m_pVideo != nullptr ? m_pVideo->UpdateUpStreamTmmbr(&table) : kFail;
        }
        // Here pData is an output: the strategy passes the address of a 32-bit value and finds it
        // set to 0 on return.
        case MEDIA_STRATEGY_CB_CLEAR_VALUE:
            if (param->pData == nullptr) {
                MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "pData is null!");
                return kFail;
            }
            *static_cast<uint32_t *>(param->pData) = 0;
            return 0;
        case MEDIA_STRATEGY_CB_UP_RESPONSE:
            return HandleStrategyReportUpVideoStream(static_cast<const SvcUpStreamRequest *>(param->pData));
        case MEDIA_STRATEGY_CB_DOWN_TMMBR: {
            const auto *shares = static_cast<const SvcSsrcBandwidthTable *>(param->pData);
            if (shares == nullptr) {
                MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "pData is null!");
                return kFail;
            }
            MediaDownStreamTmmbrTable table{};
            table.uiNum = Clip(shares->uiNum, kSvcSsrcBandwidthMax, "down-stream TMMBR");
            for (uint32_t i = 0; i < table.uiNum; ++i) {
                table.astEntries[i] = {shares->astEntries[i].uiSsrc, shares->astEntries[i].uiBandwidth};
            }
            return m_pVideo != nullptr ? m_pVideo->UpdateDownStreamTmmbr(&table) : kFail;
        }
        case MEDIA_STRATEGY_CB_DATA_FRAMERATE: {
            // The event takes an address and a length, so the value is put into a local. It lives
            // only until the notification returns.
            uint32_t frameRate = param->uiValue;
            (void)MediaEventNotify(RTC_MEDIA_NTF_V_UPDATE_DATA_FRAMERATE_BYE_CPU, m_uiSessionId, &frameRate,
                                   sizeof(frameRate));
            return 0;
        }
        case MEDIA_STRATEGY_CB_DATA_TMMBR:
            if (m_pData == nullptr) {
                MEDIA_LOGE(MEDIA_MODULE_DATA, "m_pData error");
                return kFail;
            }
            // This type carries its bandwidth in uiValue2; the frame-rate case above uses uiValue.
            return m_pData->UpdateDataDownStreamTmmbr(param->uiValue2);
        default:
            return 0;  // types 4 and 6 ask nothing of the session
    }
}

// Takes the layers the strategy has chosen to the video object, which applies them to its
// encoders. bandwidth is only recorded for the statistics, and this happens even if the update
// then fails.
uint32_t CMedia::HandleStrategyUpdateUpVideoStream(uint32_t bandwidth, const MediaSvcResolutionTable *layers)
{
    if (layers == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "pData is null!");
        return kFail;
    }
    if (m_pVideo == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "m_pVideo is null!");
        return kFail;
    }
    m_pVideo->SetStatUpBandwidth(bandwidth);
    // Both bounds protect just the logging loops. UpdateUpStream receives the record as the
    // strategy built it, with its count unclipped.
    const uint32_t count = std::min(layers->uiLayerNum, kSvcLayersMax);
    for (uint32_t i = 0; i < count; ++i) {
        const SvcResolutionSet &layer = layers->astLayers[i];
        MEDIA_LOGI(MEDIA_MODULE_STRATEGY, "ssrc:%u, w:%u, h:%u, bandwidth:%u protocol:%u streamId:%llu", layer.uiSsrc,
                   layer.usWidth, layer.usHeight, layer.usBandwidth, layer.enProtocolType,
                   static_cast<unsigned long long>(layer.ulStreamId));
        for (uint32_t k = 0; k < std::min(layer.uiTableNum, kSvcLayersMax); ++k) {
            const SvcResolutionRow &row = layer.astTable[k];
            MEDIA_LOGI(MEDIA_MODULE_STRATEGY,
                       "datarataTbl:w:%u, h:%u, minf:%u, maxf:%u,minDatarate:%u, maxDatarate:%u", row.usWidth,
                       row.usHeight, row.usMinFrameRate, row.usMaxFrameRate, row.usMinBitRate, row.usMaxBitRate);
        }
    }
    const uint32_t ret = m_pVideo->UpdateUpStream(layers);
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "UpdateSvcUpStream failed! iRet:%d", static_cast<int32_t>(ret));
    }
    return ret;
}

// Mirror of MediaSetAllUpStream: the strategy's answer is turned back into media control's record
// and sent as an event. The sequence number is returned with it, which lets the receiver match the
// answer to its request.
uint32_t CMedia::HandleStrategyReportUpVideoStream(const SvcUpStreamRequest *response)
{
    if (response == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "pData is null!");
        return kFail;
    }
    MediaUpStreamInfo report{};
    std::memcpy(report.ucSeqNo, response->ucSeqNo, strnlen(response->ucSeqNo, kSvcSeqNoLen - 1));
    // The limit is now the size of media control's table, the one being written, and not the
    // strategy's.
    const uint32_t rows = Clip(response->stTable.uiTableNum, MEDIA_SVC_LAYERS, "response rows");
    report.stUpStreamTbl.uiTableNum = rows;
    for (uint32_t i = 0; i < rows; ++i) {
        const SvcRawResolutionRow &row = response->stTable.astRows[i];
        MediaSvcResolution &entry = report.stUpStreamTbl.astSvcResolutionTable[i];
        // Resolution type, stream id and the LTR flag are not carried back; they stay 0 in the
        // event, so the receiver has to identify a row by its SSRC. usStatus, which the request
        // did not hand over, is filled in here.
        entry.uiSsrc = row.uiSsrc;
        entry.usHeight = row.usHeight;
        entry.usWidth = row.usWidth;
        entry.usBandwidth = row.usBandwidth;
        entry.usStatus = row.usStatus;
        entry.enProtocolType = row.enProtocolType;
    }
    (void)MediaEventNotify(RTC_MEDIA_NTF_V_RESP_UP_STREAM, m_uiSessionId, &report, kUpStreamReportLen);
    return 0;
}
