// Media control: publish, watch and timer reports.
#include "media_ctrl/events/media_ctrl_reports.h"

#include <pthread.h>

#include <cstring>

#include "control_base/media_ctrl_notify_records.h"
#include "media_ctrl/session/media_ctrl_start.h"
#include "media_ctrl/sdp/media_ctrl_stream_json.h"
#include "media_ctrl/stream/media_ctrl_stream_para.h"
#include "media_ctrl/sdp/media_ctrl_watch_json.h"
#include "support/kavo_mem.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

uint32_t KindOfEvent(uint32_t eventId, uint32_t audioId, uint32_t videoId)
{
    if (eventId == audioId) {
        return MEDIA_CTRL_KIND_AUDIO;
    }
    return eventId == videoId ? MEDIA_CTRL_KIND_VIDEO : MEDIA_CTRL_KIND_AUX;
}

uint32_t LevelOf(uint32_t kind, uint32_t height)
{
    if (kind != MEDIA_CTRL_KIND_VIDEO) {
        return 0;
    }
    return MediaCtrlGetResolutionLevel(static_cast<uint16_t>(height > UINT16_MAX ? UINT16_MAX : height));
}

// Hands a JSON text over with a report; the receiving handler frees it.
// Without a service callback nobody takes it, so it is freed here.
void ReportText(uint32_t type, int32_t roomHandle, uint32_t value, void *data, uint32_t length, char *text)
{
    if (MediaCtrlHasServiceNotify() == 0) {
        KAVO_FREE(text);
        return;
    }
    MediaCtrlNotifyServiceEx(type, roomHandle, value, data, length);
}

// Report 2 with the block's watch JSON, also when it cannot be made.
void ReportWatchJson(MediaCtrlCbBlock &block)
{
    char *text = nullptr;
    if (MediaCtrlEncodeWatchJson(&block, block.downStreams, &block.auxDownStream, &text) != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("call MediaCtrlEncodeWatchJson fail");
    }
    const auto length = static_cast<uint32_t>(text == nullptr ? 1 : strlen(text) + 1);
    ReportText(MEDIA_CTRL_NTF_SEND_WATCH, static_cast<int32_t>(block.roomHandle), 0, text, length, text);
}

}  // namespace

extern "C" {

uint32_t MediaCtrlMediaCaptureStart(uint32_t eventId, const MediaCaptureStartInfo *info)
{
    if (info == nullptr) {
        RTC_LOG_ERR("startCaptureInfo is null!");
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlCaptureStartInfo start;
    (void)memset_s(&start, sizeof(start), 0, sizeof(start));
    start.mediaKind =
        KindOfEvent(eventId, RTC_MEDIA_NTF_A_STREAM_CAPTURE_START, RTC_MEDIA_NTF_V_STREAM_CAPTURE_START);
    // The device name is a payload text: it is read within its field only.
    const size_t nameLen = strnlen(info->InputDevice, sizeof(info->InputDevice));
    RTC_LOG_INF("capture start msgType:%d, input device name:%.*s", static_cast<int>(start.mediaKind),
                static_cast<int>(nameLen), info->InputDevice);
    const int ret = nameLen < sizeof(info->InputDevice)
                        ? strcpy_s(start.deviceName, sizeof(start.deviceName), info->InputDevice)
                        : KAVO_SECUREC_ERANGE;
    if (ret != 0) {
        RTC_LOG_ERR("strcpy_s inputDeviceName failed! ret:%d", ret);
        return MEDIA_CTRL_ERR_GENERAL;
    }
    MediaCtrlNotifyService(MEDIA_CTRL_NTF_CAPTURE_START, 0, &start, sizeof(start));
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlMediaEncoderStart(uint32_t eventId, const MediaStreamStartInfo *info)
{
    if (info == nullptr) {
        RTC_LOG_ERR("startEncoderInfo is null!");
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlEncoderStartInfo start;
    (void)memset_s(&start, sizeof(start), 0, sizeof(start));
    start.mediaKind =
        KindOfEvent(eventId, RTC_MEDIA_NTF_A_STREAM_ENCODER_START, RTC_MEDIA_NTF_V_STREAM_ENCODER_START);
    start.uiWidth = info->uiWidth;
    start.uiHeight = info->uiHeight;
    start.uiSampleRate = info->uiSampleRate;
    start.uiSsrc = info->uiSsrc;
    MediaCtrlNotifyService(MEDIA_CTRL_NTF_ENCODER_START, 0, &start, sizeof(start));
    MediaCtrlPushStreamInfo push;
    (void)memset_s(&push, sizeof(push), 0, sizeof(push));
    push.mediaKind = start.mediaKind;
    push.resolutionLevel = LevelOf(push.mediaKind, info->uiHeight);
    push.action = MEDIA_CTRL_PUSH_ENCODER_STARTED;
    push.ssrc = info->uiSsrc;
    MediaCtrlNotifyService(MEDIA_CTRL_NTF_PUSH_STREAM, 0, &push, sizeof(push));
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlTrackPushStream(MediaCtrlCbId id, uint32_t mediaType, uint32_t action, uint32_t ssrc,
                                  uint32_t height, uint64_t streamUid)
{
    const MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (block == nullptr) {
        RTC_LOG_ERR("MediaCtrlTrackPushStream Get block fail, mediaCtrlCbId[%u]", id);
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlPushStreamInfo push;
    (void)memset_s(&push, sizeof(push), 0, sizeof(push));
    push.mediaKind = mediaType;
    push.resolutionLevel = LevelOf(mediaType, height);
    push.action = action;
    push.ssrc = ssrc;
    push.streamId = streamUid;
    MediaCtrlNotifyServiceEx(MEDIA_CTRL_NTF_PUSH_STREAM, static_cast<int32_t>(block->roomHandle), 0, &push,
                             sizeof(push));
    return MEDIA_CTRL_OK;
}

void MediaCtrlNotifyWatchRsp(int32_t roomHandle, const MediaCtrlUpStream *upStreams, const uint32_t *ssrcs,
                             uint32_t ssrcCount, uint32_t watchValue, int64_t auxSsrc, const char *userId)
{
    MediaCtrlWatchRspInfo info;
    MediaCtrlWatchRspStates states;
    (void)memset_s(&info, sizeof(info), 0, sizeof(info));
    (void)memset_s(&states, sizeof(states), 0, sizeof(states));
    if (upStreams == nullptr || userId == nullptr || userId[0] == '\0' || (ssrcs == nullptr && ssrcCount != 0)) {
        RTC_LOG_ERR("MediaCtrlNotifyWatchRsp input param err");
        return;
    }
    const int copied = strncpy_s(info.userId, sizeof(info.userId), userId, sizeof(info.userId) - 1);
    if (copied != 0) {
        RTC_LOG_WARN("secure func strcpy_s failed, %d", copied);
    }
    states.count = ssrcCount < MEDIA_CTRL_WATCH_RSP_LINES ? ssrcCount : MEDIA_CTRL_WATCH_RSP_LINES;
    for (uint32_t i = 0; i < states.count; ++i) {
        // The screen share is answered separately by the JSON encoder.
        if (auxSsrc != -1 && ssrcs[i] == static_cast<uint32_t>(auxSsrc)) {
            continue;
        }
        MediaCtrlWatchRspLine &line = states.lines[i];
        line.ssrc = ssrcs[i];
        for (uint32_t j = 0; j < MEDIA_CTRL_UP_STREAMS; ++j) {
            if (upStreams[j].watched != 0 && upStreams[j].ssrc == ssrcs[i]) {
                line.published = 1;
                break;
            }
        }
    }
    if (MediaCtrlEncodeWatchRspJson(&states, watchValue, auxSsrc, &info.json) != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("call MediaCtrlEncodeWatchRspJson fail");
        KAVO_FREE(info.json);
        return;
    }
    ReportText(MEDIA_CTRL_NTF_WATCH_RSP, roomHandle, 0, &info, sizeof(info), info.json);
}

void MediaCtrlNotifyWatchDownStream(MediaCtrlCbBlock *block)
{
    if (block == nullptr) {
        RTC_LOG_ERR("MediaCtrlNotifyWatchDownStream input param err");
        return;
    }
    ReportWatchJson(*block);
}

void MediaCtrlNotifyVideoUpStreamCap(MediaCtrlCbId id, const MediaCtrlUpStreamCaps *caps,
                                     const MediaCtrlAuxUpStream *aux)
{
    const MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (block == nullptr) {
        RTC_LOG_ERR("Get block fail, mediaCtrlCbId[%u]", id);
        return;
    }
    char *text = nullptr;
    if (MediaCtrlEncodeVideoUpStreamJsonStr(&block->negotiated, caps, aux, 0, &text) != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("call MediaCtrlEncodeUpstreamJson fail");
        KAVO_FREE(text);
        return;
    }
    const auto length = static_cast<uint32_t>(text == nullptr ? 1 : strlen(text) + 1);
    ReportText(MEDIA_CTRL_NTF_VIDEO_UP_STREAMS, static_cast<int32_t>(block->roomHandle), id, text, length, text);
}

uint32_t MediaCtrlDefaultStreamNeedUpdate(const MediaCtrlCbBlock *block)
{
    if (block == nullptr || block->defaultDownStream.userId[0] == '\0') {
        return 0;
    }
    return MediaCtrlGetDownStreamIndexByUserId(block->downStreams, block->defaultDownStream.userId) >=
                   MEDIA_CTRL_DOWN_STREAMS
               ? 1U
               : 0U;
}

uint32_t MediaCtrlCbDefaultStreamTimerProc(uint32_t id)
{
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (block == nullptr) {
        RTC_LOG_ERR("MediaCtrlCbGetDefaultDownStream Get block fail");
        return MEDIA_CTRL_OK;
    }
    const uint32_t needUpdate = MediaCtrlDefaultStreamNeedUpdate(block);
    block->defaultStreamSet = 0;
    (void)memset_s(&block->defaultDownStream, sizeof(block->defaultDownStream), 0, sizeof(block->defaultDownStream));
    if (needUpdate == 0) {
        RTC_LOG_INF("no need to update stream");
        return MEDIA_CTRL_OK;
    }
    if (MediaCtrlStartDownStream(id, MEDIA_CTRL_START_VIDEO, 0) != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("call MediaCtrlStartDownStream fail");
    }
    ReportWatchJson(*block);
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlReferenceFrameTimerProc(uint32_t id)
{
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (block == nullptr) {
        RTC_LOG_ERR("MediaCtrlStartUpStream Get block fail");
        return MEDIA_CTRL_OK;
    }
    block->stream.ltrEffective = block->stream.ltrRequested;
    for (MediaCtrlUpStream &up : block->upStreams) {
        if (up.watched != 0) {
            up.referenceFrame = block->stream.ltrRequested;
        }
    }
    RTC_LOG_DBG("MediaCtrlReferenceFrameTimerProc enter");
    if (MediaCtrlStartUpStream(id, nullptr, MEDIA_CTRL_START_VIDEO) != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("MediaCtrlStartUpStream err");
    }
    return MEDIA_CTRL_OK;
}

}  // extern "C"
