// Media control: the local preview outside a room, the camera re-opened
// after the application was suspended, and external frames handed to the
// media layer.
#include "control_base/media_ctrl_cb.h"
#include "control_base/media_ctrl_result.h"
#include "media_ctrl/config/media_ctrl_config.h"
#include "media_ctrl/config/media_ctrl_local_cap.h"
#include "media_ctrl/device/media_ctrl_local_view.h"
#include "media_ctrl/session/media_ctrl_restart.h"
#include "media_ctrl/session/media_ctrl_session.h"
#include "media_ctrl/stream/media_ctrl_video_caps.h"
#include "media_ctrl/trace/media_trace_callers.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

constexpr const char *kPreviewUser = "local";

// The room's block, or the lowest block in use for an empty or null id.
MediaCtrlCbBlock *RoomOrFirstBlock(const char *roomId)
{
    MediaCtrlCbId id = MEDIA_CTRL_CB_ID_NONE;
    if (roomId != nullptr && roomId[0] != '\0') {
        (void)MediaCtrlCbGetId(roomId, &id);
    } else {
        id = MediaCtrlCbGetValidCbId();
    }
    return MediaCtrlCbGetBlock(id);
}

uint32_t FailPreview(MediaCtrlCbId id, uint32_t ret)
{
    (void)MediaCtrlCbDestroy(id);
    return ret;
}

}  // namespace

extern "C" {

uint32_t MediaCtrlStartLocalPreview(const MediaCtrlDevice *device)
{
    RTC_LOG_INF("Call MediaCtrlStartLocalPreview");
    if (device == nullptr) {
        RTC_LOG_ERR("mediaCtrlDevice is null!");
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlCbId id = MEDIA_CTRL_CB_ID_NONE;
    if (MediaCtrlCbGetNonRoomBlock(&id) != MEDIA_CTRL_OK) {
        const uint32_t ret = MediaCtrlCbCreateForPreview(&id);
        if (ret != MEDIA_CTRL_OK) {
            RTC_LOG_ERR("MediaCtrlCbCreateForPreview failed, ret:%u", ret);
            return MEDIA_CTRL_ERR_GENERAL;
        }
    }
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (block == nullptr) {
        RTC_LOG_ERR("MediaCtrlCbCreateForPreview Get block fail");
        return MEDIA_CTRL_ERR_GENERAL;
    }
    uint32_t ret = MediaCtrlCreatSession(id);
    if (ret != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("MediaCtrlCreatSession failed, ret:%u, mediaCtrlCbId:%u", ret, id);
        return FailPreview(id, MEDIA_CTRL_ERR_GENERAL);
    }
    if (strcpy_s(block->localUserId, sizeof(block->localUserId), kPreviewUser) != 0) {
        RTC_LOG_ERR("strcpy_s localUserId failed");
    }
    MediaCtrlInitSession(id, MEDIA_CTRL_ROOM_HANDLE_NONE);
    if (device->captureId[0] != '\0') {
        ret = MediaCtrlSetDeviceProc(id, MEDIA_CTRL_DEVTYPE_VIDEO_CAPTURE, device->captureId);
        if (ret != MEDIA_CTRL_OK) {
            RTC_LOG_ERR("device for preview MEDIACTRL_DEVTYPE_VIDEO_CAPTURE failed! ret:%u", ret);
            return FailPreview(id, ret);
        }
    }
    ret = MediaCtrlOpenCapture(id, 0);
    if (ret != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("MediaCtrlOpenCapture failed, ret:%u, mediaCtrlCbId:%u", ret, id);
        return FailPreview(id, MEDIA_CTRL_ERR_GENERAL);
    }
    block->previewOn = 1;
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlStopLocalPreview(void)
{
    RTC_LOG_INF("Call MediaCtrlStopLocalPreview");
    MediaCtrlCbId id = MEDIA_CTRL_CB_ID_NONE;
    const uint32_t found = MediaCtrlCbGetNonRoomBlock(&id);
    if (found != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("MediaCtrlCbGetNonRoomBlock failed! ret:%u", found);
        return MEDIA_CTRL_ERR_NO_BLOCK;
    }
    const uint32_t ret = MediaCtrlStopLocalPreviewProc(id);
    if (ret != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("MediaCtrlStopCapture failed, ret:%u, mediaCtrlCbId:%u", ret, id);
        return MEDIA_CTRL_ERR_GENERAL;
    }
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlReOpenCapture(const char *roomId)
{
    RTC_LOG_INF("Call MediaCtrlReOpenCapture");
    MediaCtrlCbBlock *block = RoomOrFirstBlock(roomId);
    if (block == nullptr) {
        RTC_LOG_ERR("MediaCtrlReOpenCapture Get block fail");
        return MEDIA_CTRL_ERR_NO_BLOCK;
    }
    if (block->captureOn == 0) {
        return MEDIA_CTRL_OK;
    }
    uint32_t ret = MEDIA_CloseCapture_Caller(block->mediaSessionId, 0);
    if (ret != 0) {
        RTC_LOG_ERR("call MEDIA_CloseCapture  fail");
        return ret;
    }
    MediaCameraParam param {};
    MediaGetMaxCameraParam(&param);
    param.pfnPreprocessingOutput = nullptr;
    param.pfnRenderOutput = nullptr;
    RTC_LOG_INF("g_mediaCfg.extLocalVideoFrameOutFun:%p", reinterpret_cast<void *>(g_mediaCfg.extLocalVideoFrameOutFun));
    if (g_mediaCfg.extLocalVideoFrameOutFun != nullptr) {
        param.pfnRenderOutput = g_mediaCfg.extLocalVideoFrameOutFun;
        param.uiRenderFormat = MediaCtrlGetMediaFormatType(g_mediaCfg.localVideoOutFormat);
    }
    RTC_LOG_INF("g_mediaCfg.rawDataRreProcessVideoFrameOutFun:%p",
                reinterpret_cast<void *>(g_mediaCfg.rawDataRreProcessVideoFrameOutFun));
    if (block->rawDataCfg.rawOut[1] != 0 && g_mediaCfg.rawDataRreProcessVideoFrameOutFun != nullptr) {
        param.pfnPreprocessingOutput = g_mediaCfg.rawDataRreProcessVideoFrameOutFun;
    }
    ret = MEDIA_OpenCapture_Caller(block->mediaSessionId, &param);
    if (ret != 0) {
        RTC_LOG_ERR("call MEDIA_OpenCapture  fail");
        block->captureOn = 0;
        return ret;
    }
    block->stream.cameraParam = param;
    RTC_LOG_INF("Call MediaCtrlReOpenCapture successs");
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlCaptureInput(const char *roomId, MediaRawFrame *frame)
{
    MediaCtrlCbBlock *block = RoomOrFirstBlock(roomId);
    if (block == nullptr) {
        RTC_LOG_ERR("MediaCtrlCaptureInput Get block fail");
        return MEDIA_CTRL_ERR_NO_BLOCK;
    }
    if (frame == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    static const char *const kClosed[] = {"audio stream has closed", "video stream has closed",
                                          "data stream has closed"};
    if (frame->enMediaType <= MEDIA_STREAM_DATA &&
        MEDIA_IsStreamClosed_Caller(block->mediaSessionId, frame->enMediaType) == 1) {
        RTC_LOG_ERR("%s", kClosed[frame->enMediaType]);
        return MEDIA_CTRL_ERR_GENERAL;
    }
    const uint32_t ret = MEDIA_CaptureInput_Caller(block->mediaSessionId, frame);
    if (ret != 0) {
        RTC_LOG_ERR("call MediaCtrlCaptureInput fail, enMediaType:%u", frame->enMediaType);
    }
    return ret;
}

}  // extern "C"
