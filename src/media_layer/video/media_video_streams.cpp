// Stream management of the main video object: the session's open and
// close, the sending layers kept in step with the SVC layer table, the
// watched streams kept in step with media control's list, and the
// per-stream settings (remote status, mirror, processing switches).
#include <algorithm>
#include <cstring>
#include <new>

#include "media_layer/common/media_event_records.h"
#include "media_layer/common/media_log.h"
#include "media_layer/video/media_video.h"
#include "media_layer/video/media_video_capture.h"
#include "media_layer/engine/media_video_codec_config.h"
#include "media_layer/video/media_video_encoder.h"
#include "media_layer/engine/media_video_engine.h"
#include "media_layer/engine/media_video_engine_callbacks.h"
#include "media_layer/srtp/media_video_srtp.h"
#include "media_layer/stats/media_video_statistics.h"
#include "media_layer/video/media_video_view_refs.h"

namespace {

constexpr uint32_t kFail = MEDIA_ERR_INVALID;
// Lowest bandwidth SetBWEParam gives the engine, and also the amount it takes off the total.
constexpr uint32_t kBweFloor = 64;
constexpr uint32_t kKeyInterval = 5;
constexpr uint32_t kMainH264PeakRatio = 4;
// Switches of the watched streams: super resolution, sharpness, dering.
constexpr uint32_t kDownProcessMask = MEDIA_VIDEO_SWITCH_SUPER_RESOLUTION_MASK | MEDIA_VIDEO_SWITCH_SHARPNESS_MASK |
                                      MEDIA_VIDEO_SWITCH_DERING_MASK;

// A layer matches a slot when its SSRC is not 0 and both SSRC and
// protocol are the slot's.
bool LayerMatches(const SvcResolutionSet &layer, const CRTCVideoUpStream *stream)
{
    return layer.uiSsrc != 0 && layer.uiSsrc == stream->Ssrc() && layer.enProtocolType == stream->ProtocolType();
}

// Caps the announced count at the slot number, so loops over astLayers stay in bounds even for a
// table that did not pass through UpdateUpStream's own cap.
uint32_t LayerCount(const MediaSvcResolutionTable *table)
{
    return table->uiLayerNum < RTCV_MAX_SVC_UP_STREAM_NUM ? table->uiLayerNum : RTCV_MAX_SVC_UP_STREAM_NUM;
}

}  // namespace

// The loops run to the RTCV_ limits while the arrays are sized by the VIDEO_ ones, so a difference
// between them would index past the end or leave slots unvisited.
static_assert(RTCV_MAX_SVC_UP_STREAM_NUM == VIDEO_UP_STREAM_SLOTS, "one slot per sending layer");
static_assert(RTCV_MAX_SVC_DOWN_STREAM_NUM == VIDEO_DOWN_STREAM_SLOTS, "one slot per watched stream");

// A failed allocation leaves a null slot instead of throwing, which is why the loops over the
// slots test for null before they use a stream.
VideoStreamTable::VideoStreamTable(uint32_t sessionId)
{
    for (auto &slot : up) {
        slot = new (std::nothrow) CRTCVideoUpStream(sessionId);
    }
    for (auto &slot : down) {
        slot = new (std::nothrow) CRTCVideoDownStream();
    }
}

VideoStreamTable::~VideoStreamTable()
{
    for (auto &slot : up) {
        // An SSRC of 0 marks a free slot, so only streams in use are closed before the delete.
        if (slot != nullptr && slot->Ssrc() != 0) {
            slot->CloseUpStream();
        }
        delete slot;
        slot = nullptr;
    }
    for (auto &slot : down) {
        if (slot != nullptr && slot->Ssrc() != 0) {
            (void)slot->CloseDownStream();
        }
        delete slot;
        slot = nullptr;
    }
}

CRTCVideoUpStream *CRTCVideo::UpStreamSlot(uint32_t index) const
{
    return index < RTCV_MAX_SVC_UP_STREAM_NUM ? m_streams.up[index] : nullptr;
}

CRTCVideoDownStream *CRTCVideo::DownStreamSlot(uint32_t index) const
{
    return index < RTCV_MAX_SVC_DOWN_STREAM_NUM ? m_streams.down[index] : nullptr;
}

// SSRC 0 is refused up front, because it would otherwise match the first free slot.
CRTCVideoDownStream *CRTCVideo::FindDownStream(uint32_t ssrc)
{
    if (ssrc == 0) {
        return nullptr;
    }
    for (CRTCVideoDownStream *stream : m_streams.down) {
        if (stream != nullptr && stream->Ssrc() == ssrc) {
            return stream;
        }
    }
    return nullptr;
}

// Takes exactly one switch mask. A combination of masks matches no case and gives 0, like an
// unknown one.
uint32_t CRTCVideo::ProcessSwitch(uint32_t mask) const
{
    switch (mask) {
        case MEDIA_VIDEO_SWITCH_SUPER_RESOLUTION_MASK:
            return m_streams.superResolution;
        case MEDIA_VIDEO_SWITCH_SHARPNESS_MASK:
            return m_streams.sharpness;
        case MEDIA_VIDEO_SWITCH_DERING_MASK:
            return m_streams.dering;
        default:
            return 0;
    }
}

// Runs in two halves. Off the main video thread it records the payload types and SSRC range and
// posts the open message; on that thread it sets up bandwidth, heartbeat, the TMMBR state and
// statistics. No stream is opened here: UpdateUpStream and UpdateDownStreams do that later from
// the recorded values.
uint32_t CRTCVideo::OpenStream(const MediaChanParam *chanParam)
{
    if (chanParam == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "OpenStream pstChanParam is null!");
        return kFail;
    }
    const MediaVideoChanParam &video = chanParam->chan.stVideoChanParam;
    if (CMediaMsg::IsMainVideoThread() == 0) {
        uiMaxBandwidth = chanParam->uiBandwidth;
        const uint16_t encCount =
            video.usEncPtNum < MEDIA_VIDEO_CODEC_PARAMS ? video.usEncPtNum : MEDIA_VIDEO_CODEC_PARAMS;
        for (uint16_t i = 0; i < encCount; ++i) {
            // Emplace alone would keep an old entry, so the protocol is erased first. If a list
            // names one protocol twice, the later payload type stands; protocols known from an
            // earlier open but not listed now remain.
            m_streams.encTypeToPt.erase(video.astEncParamsArry[i].enProType);
            m_streams.encTypeToPt.emplace(video.astEncParamsArry[i].enProType, video.astEncParamsArry[i].usPt);
        }
        m_uiSendSSRCStart = video.stSvcSendSsrcRange.uiSendSsrcStart;
        m_uiSendSSRCEnd = video.stSvcSendSsrcRange.uiSendSsrcEnd;
        const uint16_t decCount =
            video.usDecPtNum < MEDIA_VIDEO_CODEC_PARAMS ? video.usDecPtNum : MEDIA_VIDEO_CODEC_PARAMS;
        for (uint16_t i = 0; i < decCount; ++i) {
            // Both arrays are filled at the same index, and OpenDownStreamInFreeSlot passes them
            // on as a pair with one count.
            m_streams.decPts[i] = video.astDecParamsArry[i].usPt;
            m_streams.decProtocols[i] = static_cast<uint16_t>(video.astDecParamsArry[i].enProType);
        }
        m_streams.decPtNum = decCount;
        // Both flags are cleared before the message is posted. CloseUpStreamEvents and
        // CloseDownStreamEvents set them again once their side is closed.
        bDownStreamClosed.store(0);
        bUpStreamClosed.store(0);
        MEDIA_LOGI(MEDIA_MODULE_VIDEO,
                   "Send Msg MEDIA_MSG_ASYN_VIDEO_OPEN_STREAM m_uiSendSSRCStart %d m_uiSendSSRCEnd %d",
                   static_cast<int32_t>(m_uiSendSSRCStart), static_cast<int32_t>(m_uiSendSSRCEnd));
        return VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_OPEN_STREAM, 0, 0, chanParam, sizeof(*chanParam)) == 0 ? 0
                                                                                                          : kFail;
    }
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "Handle Msg MEDIA_MSG_ASYN_VIDEO_OPEN_STREAM");
    (void)SetBWEParam(video.uiBWEBandwidth != 0 ? video.uiBWEBandwidth : uiMaxBandwidth);
    // Kept for later: every sending and watched stream opened afterwards receives this value as
    // its uiAntiLossMode.
    uiDownStreamOption = video.bSecCap;
    if (m_pHeartBeat != nullptr) {
        m_pHeartBeat->SetSendHeartBeatPktCallback(m_uiSessionId, chanParam->pfnSendPktCb);
        (void)m_pHeartBeat->SetHeartBeatInfo(HEARTBEAT_MEDIA_VIDEO, &chanParam->stHeartBeatInfo, chanParam,
                                             m_uiSendSSRCStart);
    }
    StartEmptyPacketSendThread();
    {
        // The control state and the RTCP table are reset under one lock, so that no other holder
        // of it sees one cleared and the other still filled from the last session. The callback is
        // registered only afterwards.
        MediaLockGuard guard(&m_tmmbr.mutex);
        m_mediaBWCtrl.ClearTmmbrControl();
        m_tmmbr.rtcpTable = MediaDownStreamTmmbrTable{};
    }
    (void)RegisterLocalTmmbrCallback();
    if (m_pVideoStatistcs != nullptr) {
        m_pVideoStatistcs->StartTimer();
    }
    return 0;
}

// Gives the receiving and the sending connection the same limits. A bandwidth of 0 counts as not
// set and leaves the engine untouched with a success result. Both calls are always made, and a
// failure of either gives the failure code.
uint32_t CRTCVideo::SetBWEParam(uint32_t kbps)
{
    if (kbps == 0) {
        MEDIA_LOGW(MEDIA_MODULE_VIDEO, "uiBandwidth(%u)", kbps);
        return 0;
    }
    // Holds back 64 from the total but never goes below 64: 1000 gives 936, 129 gives 65, and 128
    // or less gives 64. Testing against twice the floor also keeps the unsigned subtraction from
    // wrapping.
    const uint32_t bitRate = kbps > 2 * kBweFloor ? kbps - kBweFloor : kBweFloor;
    // The start rate is capped by VIDEO_START_BITRATE, but a smaller limit wins, so the start
    // never lies above the maximum.
    const uint32_t start = std::min(bitRate, VIDEO_START_BITRATE);
    VME_V_BWE_PARAMS recv{0, start, kBweFloor, bitRate, m_uiRecvConnectionId.load(), VME_V_CONNECTION_RECV};
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "Recv bweBitRate(%u), bweMaxBiteRate(%u), bweMinBitRate(%u), stgMode(%d)",
               recv.uiBWEBitRate, recv.uiBWEMaxBitRate, recv.uiBWEMinBitRate, 0);
    uint32_t ret = MediaVmeV()->VME_V_Engine_SetBWEParam(&recv);
    RTCReportVmeInterfaceError(MEDIA_MODULE_VIDEO, "err>>VME_V_Engine_SetBWEParam;ret(%d)", ret, __func__, __LINE__);
    VME_V_BWE_PARAMS send{0, start, kBweFloor, bitRate, m_uiSendConnectionId.load(), VME_V_CONNECTION_SEND};
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "Send bweBitRate(%u), bweMaxBiteRate(%u), bweMinBitRate(%u), stgMode(%d)",
               send.uiBWEBitRate, send.uiBWEMaxBitRate, send.uiBWEMinBitRate, 0);
    const uint32_t sendRet = MediaVmeV()->VME_V_Engine_SetBWEParam(&send);
    RTCReportVmeInterfaceError(MEDIA_MODULE_VIDEO, "err>>VME_V_Engine_SetBWEParam;ret(%d)", sendRet, __func__,
                               __LINE__);
    // The codes are merged bit by bit, which is enough to tell success from failure; the separate
    // codes were already handed to the error report.
    ret |= sendRet;
    if (ret == 0 && MediaVideoNetAdaptMode() == 1) {
        // The receive estimator reports its first estimate a statistics
        // period after the first packets; until then the receive strategy
        // would hand the sender the whole video bandwidth, and the first
        // pictures would be coded for it into whatever link there is. The
        // start rate stands for the estimate until the estimator reports.
        const MediaVideoEventFunc notify = EventCb();
        uint32_t estimate = start;
        if (notify != nullptr) {
            (void)notify(RTC_MEDIA_NTF_V_LOCAL_TMMBR, SessionId(), &estimate, sizeof(estimate));
        }
    }
    return ret == 0 ? 0 : kFail;
}

uint32_t CRTCVideo::CloseStream()
{
    uint32_t ret = 0;
    if (CMediaMsg::IsMainVideoThread() == 0) {
        bDownStreamClosed.store(0);
        bUpStreamClosed.store(0);
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "Send Msg MEDIA_MSG_ASYN_VIDEO_CLOSE_UPSTREAM Begin");
        ret |= VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_CLOSE_UPSTREAM, 0, 0, nullptr, 0);
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "Send Msg MEDIA_MSG_ASYN_VIDEO_CLOSE_DOWNSTREAM Begin");
        ret |= VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_CLOSE_DOWNSTREAM, 0, 0, nullptr, 0);
    }
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "CloseStream End");
    return ret == 0 ? 0 : kFail;
}

// Winds down the sending side from the outside in: statistics and the TMMBR timer and callback
// stop before the streams they work with are closed, then the packet thread and the heartbeat. The
// closed flag comes last, so that a reader who sees 1 knows the steps above are done.
void CRTCVideo::CloseUpStreamEvents()
{
    if (m_pVideoStatistcs != nullptr) {
        m_pVideoStatistcs->Stop();
    }
    StopTmmbrResendTimer();
    (void)DeRegisterLocalTmmbrCallback();
    CloseAllUpStream();
    StopEmptyPacketSendThread();
    if (m_pHeartBeat != nullptr) {
        m_pHeartBeat->ReSet();
    }
    bUpStreamClosed.store(1);
}

// Closes the watched streams in use, then raises the flag; with none open the flag is raised all
// the same.
void CRTCVideo::CloseDownStreamEvents()
{
    for (CRTCVideoDownStream *stream : m_streams.down) {
        if (stream != nullptr && stream->Ssrc() != 0) {
            (void)stream->CloseDownStream();
        }
    }
    bDownStreamClosed.store(1);
}

void CRTCVideo::CloseAllUpStream()
{
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "CloseAllUpStream begin");
    // A table with no layers keeps no stream, so the ordinary delete pass closes every sending
    // stream in use and also does its SRTP follow-up.
    MediaSvcResolutionTable empty{};
    empty.uiSsrcStart = m_uiSendSSRCStart;
    empty.uiSsrcEnd = m_uiSendSSRCEnd;
    TravelAndDelNotExistUpStream(&empty);
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "CloseAllUpStream end");
}

// Brings the sending slots in step with the layer table, on the main video thread; a call from
// elsewhere is posted there. Running A and B with a table of A and C, it updates A if its layer
// changed, closes B and opens C.
uint32_t CRTCVideo::UpdateUpStream(const MediaSvcResolutionTable *layers)
{
    if (layers == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "UpdateUpStream pstResTable is null!");
        return kFail;
    }
    if (CMediaMsg::IsMainVideoThread() == 0) {
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "Send Msg MEDIA_MSG_ASYN_VIDEO_UPSTREAM");
        return VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_UPSTREAM, 0, 0, layers, sizeof(*layers)) == 0 ? 0 : kFail;
    }
    // Works on a copy, as the layer count may be cut down below and the caller's table is const.
    MediaSvcResolutionTable table = *layers;
    // The range is stored before the passes run, because GetMaxResolutionOfUpStreamsSSRC falls
    // back to its start when no stream is left.
    m_uiSendSSRCStart = table.uiSsrcStart;
    m_uiSendSSRCEnd = table.uiSsrcEnd;
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "SSRC Range[%u, %u], UPPER SVC RESOLUTION TABLE(%d)", table.uiSsrcStart,
               table.uiSsrcEnd, static_cast<int32_t>(table.uiLayerNum));
    if (table.uiLayerNum > RTCV_MAX_SVC_UP_STREAM_NUM) {
        MEDIA_LOGW(MEDIA_MODULE_VIDEO, "Encoder Svc Count(%d) Change to RTCV_MAX_SVC_UP_STREAM_NUM(%d)",
                   static_cast<int32_t>(table.uiLayerNum), static_cast<int32_t>(RTCV_MAX_SVC_UP_STREAM_NUM));
        table.uiLayerNum = RTCV_MAX_SVC_UP_STREAM_NUM;
    }
    for (uint32_t i = 0; i < table.uiLayerNum; ++i) {
        const SvcResolutionSet &layer = table.astLayers[i];
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "RES TABLE(%d)BEGIN==============================", static_cast<int32_t>(i));
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "ssrc(%u) %u*%u bw(%u) fps(%u) protocol(%u) streamId(%llu) bEnableLtrf(%u)",
                   layer.uiSsrc, layer.usWidth, layer.usHeight, layer.usBandwidth, layer.usFrameRate,
                   layer.enProtocolType, static_cast<unsigned long long>(layer.ulStreamId), layer.bEnableLtrf);
        const uint32_t rows = layer.uiTableNum < kSvcLayersMax ? layer.uiTableNum : kSvcLayersMax;
        for (uint32_t r = 0; r < rows; ++r) {
            const SvcResolutionRow &row = layer.astTable[r];
            MEDIA_LOGI(MEDIA_MODULE_VIDEO, "  row(%u) %u*%u fps[%u,%u] kbps[%u,%u]", r, row.usWidth, row.usHeight,
                       row.usMinFrameRate, row.usMaxFrameRate, row.usMinBitRate, row.usMaxBitRate);
        }
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "RES TABLE(%d)END================================", static_cast<int32_t>(i));
    }
    // The order matters. Updating first touches only streams that were already running, and
    // deleting before adding frees slots: with all five in use and one layer replaced, the new
    // layer would otherwise find no free slot.
    TravelAndUpateExistedUpStream(&table);
    TravelAndDelNotExistUpStream(&table);
    TravelAndAddNewUpStream(&table);
    // Must follow the three passes, since the largest sending stream may have been closed or
    // replaced by them.
    SVCUpdateDownStreamEncSsrc();
    m_streams.upStreamNum = table.uiLayerNum;
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "UpdateUpStream process success");
    return 0;
}

// Passes changed layer settings to the streams that stay. A layer whose protocol changed under the
// same SSRC does not match here; the delete pass closes its stream and the add pass opens it anew.
void CRTCVideo::TravelAndUpateExistedUpStream(const MediaSvcResolutionTable *table)
{
    const uint32_t count = LayerCount(table);
    for (uint32_t slot = 0; slot < RTCV_MAX_SVC_UP_STREAM_NUM; ++slot) {
        CRTCVideoUpStream *stream = m_streams.up[slot];
        if (stream == nullptr) {
            continue;
        }
        for (uint32_t i = 0; i < count; ++i) {
            const SvcResolutionSet &layer = table->astLayers[i];
            if (!LayerMatches(layer, stream)) {
                continue;
            }
            if (stream->IsLayerChanged(&layer) != 0) {
                MEDIA_LOGI(MEDIA_MODULE_VIDEO,
                           "Update UpStream[%d] Ssrc(%u) from Resolution(%u*%u) Table[%d].tableNum(%u) bEnableLtrf(%d)",
                           static_cast<int32_t>(slot), layer.uiSsrc, layer.usWidth, layer.usHeight,
                           static_cast<int32_t>(i), layer.uiTableNum, static_cast<int32_t>(layer.bEnableLtrf));
                // Starts at zero and the lookup result is not checked, so a config that was not
                // filled in reads as no hard encoder and no bEnableLtrf.
                EncoderConfig config{};
                (void)RTCVideoCodecConfig().GetEncoderConfig(layer.enProtocolType, layer.usWidth, layer.usHeight,
                                                             &config);
                if (config.bSupportHardEncoder != 0) {
                    stream->SVCUpdateUpStreamEncInfo(&layer);
                }
                VideoUpStreamUpdate update{};
                update.stResSet = layer;
                // The encoder config can only switch this off: a layer that did not ask for it
                // keeps its 0 even when the config allows it. The change is made in the update's
                // copy, not in the table.
                if (config.bEnableLtrf == 0) {
                    update.stResSet.bEnableLtrf = 0;
                }
                update.bHardEncoder = config.bSupportHardEncoder;
                update.uiScalePNum = config.uiScalePNum;
                (void)stream->UpdateUpStream(&update);
            }
            // A slot follows the first layer that matches it; a repeated entry further down is
            // ignored.
            break;
        }
    }
}

// Closes each stream in use that no layer matches by both SSRC and protocol. It holds
// m_streamMutex for the whole pass, so it must not be called with that lock already taken unless
// the lock is recursive.
void CRTCVideo::TravelAndDelNotExistUpStream(const MediaSvcResolutionTable *table)
{
    MediaLockGuard guard(&m_streamMutex);
    const uint32_t count = LayerCount(table);
    for (uint32_t slot = 0; slot < RTCV_MAX_SVC_UP_STREAM_NUM; ++slot) {
        CRTCVideoUpStream *stream = m_streams.up[slot];
        if (stream == nullptr || stream->Ssrc() == 0) {
            continue;
        }
        bool kept = false;
        for (uint32_t i = 0; i < count && !kept; ++i) {
            kept = LayerMatches(table->astLayers[i], stream);
        }
        if (kept) {
            continue;
        }
        // Read before the close, because the number is still needed for the log and the SRTP step,
        // and a closed slot no longer carries it.
        const uint32_t ssrc = stream->Ssrc();
        stream->CloseUpStream();
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "Delete UpStream[%d] Ssrc(%d)", static_cast<int32_t>(slot),
                   static_cast<int32_t>(ssrc));
        // Only an SSRC that InSendSsrcRange answers with 0 has its SRTP state set up again; for
        // the others the state is left as it is.
        if (InSendSsrcRange(ssrc) == 0) {
            ReinitSrtpSessionParam(ssrc);
        }
    }
}

void CRTCVideo::ReinitSrtpSessionParam(uint32_t ssrc)
{
    // The local shared pointer keeps the SRTP object alive through both calls, even if the owner
    // lets go of it meanwhile. Without one there is no state to reset.
    std::shared_ptr<CRTCVideoSrtp> srtp = VideoSrtp();
    if (srtp == nullptr) {
        return;
    }
    if (srtp->VME_SrtpReinitSendSession(ssrc) != 0) {
        MEDIA_LOGW(MEDIA_MODULE_VIDEO, "VME_SrtpReinitSendSession ssrc(%u) failed", ssrc);
    }
    // Tried even when the session reset above failed; each failure is logged by itself and neither
    // reaches the caller.
    if (srtp->VME_LastPktSnReInit(ssrc) != 0) {
        MEDIA_LOGW(MEDIA_MODULE_VIDEO, "VME_LastPktSnReInit ssrc(%u) failed", ssrc);
    }
}

// Opens a stream for each layer whose SSRC is not in a slot yet. It relies on the delete pass
// having run, as it compares SSRCs alone and would take a stream with an outdated protocol for a
// running one.
void CRTCVideo::TravelAndAddNewUpStream(const MediaSvcResolutionTable *table)
{
    const uint32_t count = LayerCount(table);
    if (count == 0) {
        return;
    }
    // The first layer's protocol stands for the whole table: its payload type and protocol go to
    // every stream opened here. If the open's encoder list did not name it, no layer is added.
    const uint32_t protocol = table->astLayers[0].enProtocolType;
    const auto pt = m_streams.encTypeToPt.find(protocol);
    if (pt == m_streams.encTypeToPt.end()) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "Can't find payload type of encode type : %d", static_cast<int32_t>(protocol));
        return;
    }
    std::shared_ptr<CRTCVideoSrtp> srtp = VideoSrtp();
    for (uint32_t i = 0; i < count; ++i) {
        const SvcResolutionSet &layer = table->astLayers[i];
        bool present = false;
        for (const CRTCVideoUpStream *stream : m_streams.up) {
            present = present || (stream != nullptr && stream->Ssrc() == layer.uiSsrc);
        }
        if (present) {
            continue;  // running already, or SSRC 0 (a free slot's)
        }
        uint32_t slot = 0;
        // Skips null slots as well as used ones, so a slot whose allocation failed is never picked
        // as free.
        while (slot < RTCV_MAX_SVC_UP_STREAM_NUM &&
               (m_streams.up[slot] == nullptr || m_streams.up[slot]->Ssrc() != 0)) {
            ++slot;
        }
        if (slot == RTCV_MAX_SVC_UP_STREAM_NUM) {
            slot = 0;  // every slot in use: slot 0's stream refuses the open
        }
        CRTCVideoUpStream *stream = m_streams.up[slot];
        if (stream == nullptr) {
            continue;
        }
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "Add UpStream[%d] Ssrc(%d) from Resolution Table[%d]",
                   static_cast<int32_t>(slot), static_cast<int32_t>(layer.uiSsrc), static_cast<int32_t>(i));
        EncoderConfig config{};
        (void)RTCVideoCodecConfig().GetEncoderConfig(layer.enProtocolType, layer.usWidth, layer.usHeight, &config);
        if (config.bSupportHardEncoder != 0) {
            stream->SVCUpdateUpStreamEncInfo(&layer);
        }
        VideoUpStreamParam param{};
        param.uiScalePNum = config.uiScalePNum;
        param.uiPayloadType = pt->second;
        // The new stream is given the last sequence number known for its SSRC, from the SRTP
        // session when sending is encrypted and from the packet record otherwise. Without an SRTP
        // object it stays 0.
        if (srtp != nullptr) {
            param.uiLastSendSeq = SendSrtpOn() != 0 ? srtp->VME_SrtpGetLastSendSn(layer.uiSsrc)
                                                    : srtp->VME_GetUpStreamLastPktSnBySSRC(layer.uiSsrc);
        }
        param.bHardEncoder = config.bSupportHardEncoder;
        param.bDisableAdjustRes = table->bDisableAdjustRes;
        param.uiResizeMode = uiPreProcResizeMode;
        param.uiKeyInterval = kKeyInterval;
        param.uiSendConnectionId = m_uiSendConnectionId.load();
        param.pCapture = this;
        param.pOwner = this;
        param.uiH264PeakRatio = kMainH264PeakRatio;
        param.enProtocolType = protocol;
        param.stResSet = layer;
        if (config.bEnableLtrf == 0) {
            param.stResSet.bEnableLtrf = 0;
        }
        param.pfnPktCallback = &VideoUpStreamSendProcCallback;
        // Decided once, at the open: the hook is installed only if an encryption callback is set
        // at this moment, otherwise the stream gets none.
        param.pfnEncryptHook = EncryptAfterEncoderCb() != nullptr ? &VideoEncryptAfterEncoderCallback : nullptr;
        param.pfnIdrCallback = &NotifyMsgProcCallback;
        param.uiAntiLossMode = uiDownStreamOption;
        param.bPaddingSwitch = m_bPaddingSwitch.load();
        // The padding setting is applied only to a stream that really opened, and its result does
        // not affect the layers that follow.
        if (stream->OpenUpStream(&param) == 0) {
            (void)stream->UpdateRtpStreamTypePadding(stream->IsPictureUpStream() != 0 ? 1 : 0);
        }
    }
}

// Picks the stream that is at least as wide and as high as the one held so far, so equal sizes go
// to the later slot. Between 1280x720 and 720x1280 neither covers the other and the earlier one
// stays. With nothing open it returns the start of the sending range.
uint32_t CRTCVideo::GetMaxResolutionOfUpStreamsSSRC()
{
    const CRTCVideoUpStream *picked = nullptr;
    for (const CRTCVideoUpStream *stream : m_streams.up) {
        if (stream == nullptr || stream->Ssrc() == 0) {
            continue;
        }
        if (picked == nullptr || (stream->Width() >= picked->Width() && stream->Height() >= picked->Height())) {
            picked = stream;
        }
    }
    if (picked == nullptr) {
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "SenderSsrc %d Use SSRCStart", static_cast<int32_t>(m_uiSendSSRCStart));
        return m_uiSendSSRCStart;
    }
    return picked->Ssrc();
}

// Tells every allocated watched slot, free ones included, which sending SSRC to use for its RTCP.
void CRTCVideo::SVCUpdateDownStreamEncSsrc()
{
    const uint32_t ssrc = GetMaxResolutionOfUpStreamsSSRC();
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "update downstream enc ssrc:%u", ssrc);
    for (CRTCVideoDownStream *stream : m_streams.down) {
        if (stream != nullptr) {
            (void)stream->UpdateDownStreamRtcpSsrc(ssrc);
        }
    }
}

uint32_t CRTCVideo::CloseUpStream(uint32_t ssrc)
{
    // Free slots carry SSRC 0, so without this test the search below would close a slot that is
    // not in use.
    if (ssrc == 0) {
        return 0;
    }
    if (CMediaMsg::IsMainVideoThread() == 0) {
        return VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_CLOSE_ONE_UPSTREAM, 0, 0, &ssrc, sizeof(ssrc)) == 0 ? 0 : kFail;
    }
    // Taken only on the main video thread, after the posting branch, and held over the search, the
    // close and the SRTP step. An SSRC that no slot carries is not an error and gives 0.
    MediaLockGuard guard(&m_streamMutex);
    for (uint32_t slot = 0; slot < RTCV_MAX_SVC_UP_STREAM_NUM; ++slot) {
        CRTCVideoUpStream *stream = m_streams.up[slot];
        if (stream == nullptr || stream->Ssrc() != ssrc) {
            continue;
        }
        stream->CloseUpStream();
        if (InSendSsrcRange(ssrc) == 0) {
            ReinitSrtpSessionParam(ssrc);
        }
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "Delete UpStream[%d] Ssrc(%d)", static_cast<int32_t>(slot),
                   static_cast<int32_t>(ssrc));
        break;
    }
    return 0;
}

// Brings the watched slots in step with the list in two passes: first close what is no longer
// listed or has become too small, then update or open each entry. Closing first frees slots for
// new entries. Entries beyond the 25 slots are ignored.
uint32_t CRTCVideo::UpdateDownStreams(const MediaVideoDownStreamParam *down)
{
    if (down == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "pstDownStreams is null!");
        return kFail;
    }
    const uint32_t count = down->uiStreamNum < RTCV_MAX_SVC_DOWN_STREAM_NUM ? down->uiStreamNum
                                                                            : RTCV_MAX_SVC_DOWN_STREAM_NUM;
    if (CMediaMsg::IsMainVideoThread() == 0) {
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "_count(%u)", down->uiStreamNum);
        for (uint32_t i = 0; i < count; ++i) {
            const MediaVideoDownStreamInfo &info = down->stDownStream[i];
            MEDIA_LOGI(MEDIA_MODULE_VIDEO, "%u  %u %u*%u %u", i, info.ulLable, info.ulWidth, info.ulHeight,
                       info.bSharpness);
            // Each view in the list is retained before posting, because the message is handled
            // later, when the caller may have dropped its own reference.
            VideoRetainCarriedView(MEDIA_MODULE_VIDEO, VideoViewOf(info));
        }
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "uiStreamNum(%u)", down->uiStreamNum);
        if (VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_DOWNSTREAM, 0, 0, down, sizeof(*down)) != 0) {
            // The message never arrives to give the views back.
            VideoReleaseCarriedViews(MEDIA_MODULE_VIDEO, down, count);
            return kFail;
        }
        return 0;
    }
    {
        // The lock covers only the closing pass and ends with this block; the updates and opens
        // below run without it.
        MediaLockGuard guard(&m_streamMutex);
        for (uint32_t slot = 0; slot < RTCV_MAX_SVC_DOWN_STREAM_NUM; ++slot) {
            CRTCVideoDownStream *stream = m_streams.down[slot];
            if (stream == nullptr || stream->Ssrc() == 0) {
                continue;
            }
            bool listed = false;
            for (uint32_t i = 0; i < count && !listed; ++i) {
                listed = down->stDownStream[i].ulLable == stream->Ssrc();
            }
            if (!listed) {
                (void)stream->CloseDownStream();
            } else {
                // Called with m_streamMutex held. It may close this very stream, and the second
                // pass then finds no open stream for the entry and opens it again with the new
                // size.
                DownStreamResolutionCheck(slot, down);
            }
        }
    }
    for (uint32_t i = 0; i < count; ++i) {
        const MediaVideoDownStreamInfo &info = down->stDownStream[i];
        CRTCVideoDownStream *existing = FindDownStream(info.ulLable);
        // A stream is updated in place only if it also has a decoder; in all other cases the entry
        // goes to a free slot.
        if (existing != nullptr && existing->HasDecoder() != 0) {
            (void)existing->UpdateDownStream(&info);
        } else {
            OpenDownStreamInFreeSlot(&info);
        }
    }
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "step out UpdateDownStreams ");
    return 0;
}

// Uses the first allocated slot with SSRC 0. When all are taken the entry is dropped with a
// warning and the rest of the list goes on.
void CRTCVideo::OpenDownStreamInFreeSlot(const MediaVideoDownStreamInfo *info)
{
    CRTCVideoDownStream *stream = nullptr;
    for (CRTCVideoDownStream *slot : m_streams.down) {
        if (slot != nullptr && slot->Ssrc() == 0) {
            stream = slot;
            break;
        }
    }
    if (stream == nullptr) {
        MEDIA_LOGW(MEDIA_MODULE_VIDEO, "no free down stream slot for ssrc(%u)", info->ulLable);
        return;
    }
    VideoDownStreamBasicParams basic{};
    // These point into the stream table and are not separate copies, so they hold what the last
    // OpenStream recorded.
    basic.pusPayloadTypes = m_streams.decPts;
    basic.pusProtocols = m_streams.decProtocols;
    basic.usPayloadNum = m_streams.decPtNum;
    basic.uiTmmbrBitRate = 0;
    // Worked out at each open, so a stream added after the sending layers changed starts with the
    // present SSRC; later changes reach it through SVCUpdateDownStreamEncSsrc.
    basic.uiMainUpStreamSsrc = GetMaxResolutionOfUpStreamsSSRC();
    basic.uiDataFormat = uiDataFormat.load();
    basic.uiRenderDataFormat = uiRenderDataFormat.load();
    basic.bDecoderTexture = bDecoderTexture.load();
    basic.uiRecvConnectionId = m_uiRecvConnectionId.load();
    basic.bDataChannel = 0;
    basic.uiSessionId = m_uiSessionId;
    basic.pOwner = this;
    basic.pfnRtcpSend = &VideoDownStreamSendProcCallback;
    basic.pfnMsg = &NotifyMsgProcCallback;
    basic.pfnDecodedOutput = &VideoDecoderOutputCallback;
    basic.pfnRenderOutput = &VideoDecoderRenderOutputCallback;
    // As with the encryption hook, this is chosen at the open from whether a decryption callback
    // is set.
    basic.pfnDecryptBeforeDecode = DecryptBeforeDecoderCb() != nullptr ? &VideoDecryptBeforeDecoderCallback : nullptr;
    basic.uiAntiLossMode = uiDownStreamOption;
    (void)stream->SetDownStreamBasicParams(&basic);
    (void)stream->OpenDownStream(info);
}

// Closes a stream whose decoder was made for smaller pictures than the list now asks for. A stream
// made large enough stays open, even when the wanted size shrinks.
void CRTCVideo::DownStreamResolutionCheck(uint32_t slot, const MediaVideoDownStreamParam *down)
{
    CRTCVideoDownStream *stream = m_streams.down[slot];
    const uint32_t count = down->uiStreamNum < RTCV_MAX_SVC_DOWN_STREAM_NUM ? down->uiStreamNum
                                                                            : RTCV_MAX_SVC_DOWN_STREAM_NUM;
    // The SSRC is tested on every round because the close in the loop can free the slot, and a
    // freed slot must not be compared any further.
    for (uint32_t i = 0; i < count && stream->Ssrc() != 0; ++i) {
        const MediaVideoDownStreamInfo &info = down->stDownStream[i];
        if (info.ulLable != stream->Ssrc()) {
            continue;
        }
        // The longer side is compared, so turning the picture does not force a new decoder:
        // 1280x720 and 720x1280 both want 1280. With a decoder made for 1280, a 1920x1080 entry
        // closes the stream.
        const uint32_t wanted = info.ulWidth > info.ulHeight ? info.ulWidth : info.ulHeight;
        const uint32_t created = stream->MaxFrameWidthOrHeight();
        if (created < wanted) {
            // Has to be set before the close, so that the stream knows of it while it is being
            // closed.
            stream->SetUiNeedRemainFrame(1);
            (void)stream->CloseDownStream();
            MEDIA_LOGI(MEDIA_MODULE_VIDEO, "uiMaxFrameWidthOrHeight:%u uiMaxParamsWidthOrHeight:%u close downstream",
                       created, wanted);
        }
    }
}

uint32_t CRTCVideo::UpdateRmoteStreamStatus(const MediaRemoteStreamStatus *status)
{
    if (status == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "UpdateRmoteStreamStatus status is null");
        return kFail;
    }
    if (CMediaMsg::IsMainVideoThread() == 0) {
        return VideoSendAsynMsg(MEDIA_MSG_ASYN_UPDATE_REMOTE_STREAM_STATUS, 0, 0, status, sizeof(*status)) == 0
                   ? 0
                   : kFail;
    }
    MediaLockGuard guard(&m_streamMutex);
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "Handle Msg MEDIA_MSG_ASYN_UPDATE_REMOTE_STREAM_STATUS, ssrc:%d, status:%d",
               static_cast<int32_t>(status->ssrc), static_cast<int32_t>(status->streamStatus));
    // Every watched slot is searched: the status is meant for the stream
    // with that SSRC wherever it sits.
    for (uint32_t slot = 0; slot < RTCV_MAX_SVC_DOWN_STREAM_NUM; ++slot) {
        CRTCVideoDownStream *stream = m_streams.down[slot];
        if (stream == nullptr || status->ssrc == 0 || stream->Ssrc() != status->ssrc) {
            continue;
        }
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "got i:%d, ssrc:%d, status:%d", static_cast<int32_t>(slot),
                   static_cast<int32_t>(status->ssrc), static_cast<int32_t>(status->streamStatus));
        // Only the states 0 and 1 are passed to the stream; another value is accepted and ignored.
        // An unknown SSRC likewise gives 0.
        if (status->streamStatus == 0 || status->streamStatus == 1) {
            return stream->UpdateRmoteStreamStatus(static_cast<int32_t>(status->streamStatus));
        }
        return 0;
    }
    return 0;
}

uint32_t CRTCVideo::SetAdvancedEncoderConfig(uint32_t mirrorY)
{
    if (CMediaMsg::IsMainVideoThread() == 0) {
        return VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_SET_ENCODER_MIRROR_Y, 0, 0, &mirrorY, sizeof(mirrorY)) == 0
                   ? 0
                   : kFail;
    }
    // All allocated slots are told, whether a stream is open in them or not, unlike the resize
    // mode, which goes only to open ones.
    for (CRTCVideoUpStream *stream : m_streams.up) {
        if (stream != nullptr) {
            (void)stream->SetAdvancedEncoderConfig(mirrorY);
        }
    }
    return 0;
}

// Handles three groups of switches: resize for the sending streams, the three kept for the watched
// streams, and the rest for the capture. A record without the switch bit in its outer mask changes
// nothing.
uint32_t CRTCVideo::SetVideoProcessInfo(const MediaVideoProcess *process)
{
    if (process == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "SetVideoProcessInfo pstProcessInfo null");
        return kFail;
    }
    if (CMediaMsg::IsMainVideoThread() == 0) {
        return VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_SET_VIDEOPROCESSINFO, 0, 0, process, sizeof(*process)) == 0
                   ? 0
                   : kFail;
    }
    if ((process->uiParamMask & MEDIA_VIDEO_PROCESS_SWITCH_MASK) == 0) {
        return 0;
    }
    const MediaVideoProcessSwitch &sw = process->switchInfo;
    MEDIA_LOGI(MEDIA_MODULE_VIDEO,
               "SetVideoProcessInfo mask(0x%x) resize(%u) superResolution(%u) sharpness(%u) dering(%u)",
               sw.uiParamMask, sw.enResizeMode, sw.bVideoSuperResolution, sw.bVideoSharpness, sw.bVideoDering);
    if ((sw.uiParamMask & MEDIA_VIDEO_SWITCH_RESIZE_MASK) != 0) {
        // Kept as well as sent, because TravelAndAddNewUpStream gives the stored mode to streams
        // opened later.
        uiPreProcResizeMode = sw.enResizeMode;
        uint32_t failed = 0;
        // One refusal does not stop the loop: every open stream is tried, and the failure is
        // reported at the end. A record with the resize bit returns here, before the other groups.
        for (CRTCVideoUpStream *stream : m_streams.up) {
            if (stream != nullptr && stream->Ssrc() != 0 &&
                stream->SetVideoPreProcessResizeMode(sw.enResizeMode) != 0) {
                failed = 1;
            }
        }
        return failed != 0 ? kFail : 0;
    }
    if ((sw.uiParamMask & kDownProcessMask) != 0) {
        // Only switches whose mask bit is set are taken over, so a record that changes sharpness
        // alone leaves the other two as they were.
        if ((sw.uiParamMask & MEDIA_VIDEO_SWITCH_SUPER_RESOLUTION_MASK) != 0) {
            m_streams.superResolution = sw.bVideoSuperResolution;
        }
        if ((sw.uiParamMask & MEDIA_VIDEO_SWITCH_SHARPNESS_MASK) != 0) {
            m_streams.sharpness = sw.bVideoSharpness;
        }
        if ((sw.uiParamMask & MEDIA_VIDEO_SWITCH_DERING_MASK) != 0) {
            m_streams.dering = sw.bVideoDering;
        }
        // The new values are stored before this, as the notice carries none; ProcessSwitch gives
        // the stored ones.
        for (CRTCVideoDownStream *stream : m_streams.down) {
            if (stream != nullptr && stream->Ssrc() != 0) {
                stream->NotifyProcessSwitchChanged();
            }
        }
    }
    // The capture takes the remaining switches (beauty, background,
    // brighten, denoise) and hands them to its engine capture when one runs.
    if (Capture() == nullptr) {
        return 0;
    }
    // The full switch record is passed on, including bits already handled above for the watched
    // streams.
    return Capture()->SetProcessInfo(&sw);
}

// Moves the sending streams in use to another capture source. Free slots are skipped, as
// TravelAndAddNewUpStream gives a stream its capture when it opens.
void CRTCVideo::UpdateUpStreamsCapture(CRTCVideo *capture)
{
    for (CRTCVideoUpStream *stream : m_streams.up) {
        if (stream != nullptr && stream->Ssrc() != 0) {
            (void)stream->UpdateCapture(capture);
        }
    }
}
