// Media control: session creation, the camera capture of a block and the
// default down stream.
#include "media_ctrl/session/media_ctrl_session.h"

#include "media_ctrl/config/media_ctrl_config.h"
#include "media_ctrl/config/media_ctrl_local_cap.h"
#include "media_ctrl/config/media_ctrl_res_tables.h"
#include "media_ctrl/stream/media_ctrl_stream_neighbours.h"
#include "media_ctrl/stream/media_ctrl_stream_para.h"
#include "media_ctrl/stream/media_ctrl_stream_timer.h"
#include "media_ctrl/stream/media_ctrl_video_caps.h"
#include "media_ctrl/trace/media_trace_callers.h"
#include "support/kavo_mem.h"
#include "support/kavo_time.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

bool LocalVideoOff()
{
    return g_mediaCfg.localVideoEnabled == 0 && g_mediaCfg.localVideoEnabledForMeeting == 0;
}

uint32_t CloseCapture(MediaCtrlCbBlock *block, uint32_t force)
{
    if (block->captureOn == 0) {
        return MEDIA_CTRL_OK;
    }
    const uint32_t ret = MEDIA_CloseCapture_Caller(block->mediaSessionId, force);
    if (ret != 0) {
        RTC_LOG_ERR("call MEDIA_CloseCapture preview fail");
        return ret;
    }
    block->captureOn = 0;
    return MEDIA_CTRL_OK;
}

}  // namespace

extern "C" {

uint32_t MediaCtrlCreatSession(MediaCtrlCbId id)
{
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (block == nullptr) {
        RTC_LOG_ERR("MediaCtrlCreatSession Get block fail");
        return MEDIA_CTRL_ERR_PARAM;
    }
    if (block->mediaSessionId != MEDIA_CTRL_NO_SESSION) {
        return MEDIA_CTRL_OK;
    }
    MediaSessionId session = MEDIA_CTRL_NO_SESSION;
    if (MEDIA_CreateSession_Caller(&session) != 0) {
        RTC_LOG_ERR("call MEDIA_CreateSession fail");
        return MEDIA_CTRL_ERR_MEDIA;
    }
    MediaCtrlCbSetSessionId(block, session);
    return MEDIA_CTRL_OK;
}

void MediaCtrlInitSession(MediaCtrlCbId id, uint32_t roomHandle)
{
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (block == nullptr) {
        return;
    }
    block->roomHandle = roomHandle;
    MediaCtrlExtFrameOutAndRawDataConfigInit(block);
    if (g_mediaCfg.encTable.pending == 1) {
        MediaVideoResTableProc(id, &g_mediaCfg.encTable);
        g_mediaCfg.encTable.pending = 0;
    } else {
        MediaVideoResTableReapply(id);
    }
    (void)MediaCtrlEnableVideoBeauty(id, g_mediaCfg.beauty);
    RTC_LOG_INF("MediaCtrlInitSession recordingScale[%u], playbackScale[%u]", g_mediaCfg.recordingScale,
                g_mediaCfg.playbackScale);
}

uint32_t MediaCtrlOpenCapture(MediaCtrlCbId id, uint32_t needCallBack)
{
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    RTC_LOG_INF("Call MediaCtrlOpenCapture mediaCtrlCbId[%d], mediaCtrlCbBlock[%p], needCallBack=%u",
                static_cast<int>(id), static_cast<void *>(block), needCallBack);
    if (block == nullptr) {
        RTC_LOG_ERR("MediaCtrlOpenCapture Get block fail");
        return MEDIA_CTRL_ERR_NO_BLOCK;
    }
    if (LocalVideoOff()) {
        RTC_LOG_INF("MediaCtrlOpenCapture do nothing because g_mediaCfg.localVideoEnabled is False.");
        return MEDIA_CTRL_OK;
    }
    if (block->captureOn == 1) {
        RTC_LOG_INF("MediaCtrlOpenCapture do nothing because captureOn is True.");
        return MEDIA_CTRL_OK;
    }
    MediaCameraParam param{};
    MediaCameraParam max{};
    MediaGetMaxCameraParam(&max);
    param.uiWidth = max.uiWidth;
    param.uiHeight = max.uiHeight;
    param.uiFramesize = max.uiFramesize;
    param.bNeedCallback = needCallBack;
    if (g_mediaCfg.extLocalVideoFrameOutFun != nullptr) {
        param.pfnRenderOutput = g_mediaCfg.extLocalVideoFrameOutFun;
        param.uiRenderFormat = MediaCtrlGetMediaFormatType(g_mediaCfg.localVideoOutFormat);
        RTC_LOG_INF("cameraParam uiRenderFormat[%u], pfnRenderOutput:%p", param.uiRenderFormat,
                    reinterpret_cast<void *>(param.pfnRenderOutput));
    }
    // The second raw-output word of a block switches the pre-processed
    // local video output on.
    if (block->rawDataCfg.rawOut[1] != 0 && g_mediaCfg.rawDataRreProcessVideoFrameOutFun != nullptr) {
        param.pfnPreprocessingOutput = g_mediaCfg.rawDataRreProcessVideoFrameOutFun;
        RTC_LOG_INF("cameraParam.pfnPreprocessingOutput:%p", reinterpret_cast<void *>(param.pfnPreprocessingOutput));
    }
    const MediaCtrlCbId holder = MediaCtrlCbGetCaptureOnCbId();
    if (holder != MEDIA_CTRL_CB_ID_NONE) {
        (void)MediaCtrlCloseCaptureForce(holder);
    }
    const uint32_t ret = MEDIA_OpenCapture_Caller(block->mediaSessionId, &param);
    if (ret != 0) {
        RTC_LOG_ERR("call MEDIA_OpenCapture fail, return: %d", static_cast<int>(ret));
        return ret;
    }
    block->stream.cameraParam = param;
    block->captureOn = 1;
    block->stream.captureOpenTimeMs = KAVO_GetTimeMs();
    RTC_LOG_INF("open Capture leaved");
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlCloseCapture(MediaCtrlCbId id)
{
    RTC_LOG_INF("Call MediaCtrlCloseCapture");
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (block == nullptr) {
        RTC_LOG_ERR("MediaCtrlCloseCapture Get block fail");
        return MEDIA_CTRL_ERR_NO_BLOCK;
    }
    if (block->previewOn != 0) {
        RTC_LOG_INF("MediaCtrlCloseCapture is in preview");
        return MEDIA_CTRL_OK;
    }
    return CloseCapture(block, 0);
}

uint32_t MediaCtrlCloseCaptureForce(MediaCtrlCbId id)
{
    RTC_LOG_INF("Call MediaCtrlCloseCaptureForce");
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (block == nullptr) {
        RTC_LOG_ERR("MediaCtrlCloseCapture Get block fail");
        return MEDIA_CTRL_ERR_NO_BLOCK;
    }
    return CloseCapture(block, 1);
}

void MediaCtrlSetDefaultDownStream(MediaCtrlCbId id, const MediaCtrlDefaultDownStream *stream,
                                   MediaCtrlDefaultStreamList *out)
{
    if (stream == nullptr || out == nullptr) {
        RTC_LOG_ERR("MediaCtrlSetUpStream input param err");
        return;
    }
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (block == nullptr) {
        RTC_LOG_ERR("MediaCtrlSetUpStream Get block fail");
        return;
    }
    MediaCtrlDefaultDownStream stored = *stream;
    MediaCtrlDefaultStreamEntry taken{};
    bool haveEntry = false;
    if (stored.userId[0] != '\0') {
        if (stored.width == 0 || stored.height == 0) {
            stored.width = block->defaultDownStream.width;
            stored.height = block->defaultDownStream.height;
        }
        if (stored.streamType == MEDIA_CTRL_STREAM_NONE) {
            stored.streamType = MediaCtrlGetResolutionLevel(stored.width);
        }
        (void)strncpy_s(taken.userId, sizeof(taken.userId), stored.userId, MEDIA_CTRL_ID_LEN - 1);
        (void)strncpy_s(taken.roomId, sizeof(taken.roomId), stored.roomId, MEDIA_CTRL_ID_LEN - 1);
        (void)strncpy_s(taken.nickname, sizeof(taken.nickname), stored.nickname, MEDIA_CTRL_NICKNAME_LEN - 1);
        taken.streamType = stored.streamType;
        haveEntry = true;
    }
    block->defaultDownStream = stored;
    if (!haveEntry) {
        return;
    }
    auto *entries = static_cast<MediaCtrlDefaultStreamEntry *>(KAVO_MALLOC_ZERO(sizeof(MediaCtrlDefaultStreamEntry)));
    if (entries != nullptr) {
        entries[0] = taken;
        out->count = 1;
        out->entries = entries;
    }
    block->defaultStreamSet = 1;
    MediaCtrlStreamTimerDrop(&block->defaultStreamTimer);
    block->defaultStreamTimer =
        MediaCtrlGetTimerOps()->create(&MediaCtrlDefaultStreamTimerCallBack, KAVO_TIMER_ONESHOT);
    if (block->defaultStreamTimer == nullptr) {
        RTC_LOG_ERR("KAVO_CreateRelTimer default stream Timer failed!");
        return;
    }
    if (MediaCtrlGetTimerOps()->start(block->defaultStreamTimer, MEDIA_CTRL_DEFAULT_STREAM_TIMER_MS, id) != 0) {
        RTC_LOG_ERR("KAVO_StartRelTimer defaultStreamTimer fail");
        return;
    }
    RTC_LOG_INF("MediaCtrlSetDefaultDownStream have default down stream [%u*%u] roomid[%s]",
                block->defaultDownStream.width, block->defaultDownStream.height, block->defaultDownStream.roomId);
}

}  // extern "C"
