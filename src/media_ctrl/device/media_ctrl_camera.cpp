// Media control: camera switch and rotation, capture and display
// parameters, and the local audio, local video and still-image switches.
#include <atomic>
#include <cstring>

#include "control_base/media_ctrl_result.h"
#include "media_ctrl/config/media_ctrl_config.h"
#include "media_ctrl/device/media_ctrl_device.h"
#include "media_ctrl/config/media_ctrl_local_cap.h"
#include "media_ctrl/session/media_ctrl_neighbours.h"
#include "media_ctrl/stream/media_ctrl_down_video.h"
#include "media_ctrl/stream/media_ctrl_stream_para.h"
#include "media_ctrl/trace/media_trace_callers.h"
#include "support/kavo_time.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

// The captureIndex that counts as the front camera. It decides the mirroring in
// MediaCtrlSetRotation and the frontCamera flag.
constexpr uint32_t kFrontCamera = 1;
// Value of uiMirrorType for a mirrored local view; 0 is sent for a view that is not mirrored.
constexpr uint8_t kMirrored = 2;
// The wndType of the user's own preview. MediaCtrlSetDisplayParamProc treats all other values as
// remote windows.
constexpr uint32_t kLocalWindow = 1;
// Resize modes of an upright and of a sideways capture.
constexpr uint32_t kResizeUpright = 2;
constexpr uint32_t kResizeSideways = 5;

// Lets camera and preview settings be sent before a block exists: they go to session 0. Functions
// that need data from the block check it for null themselves instead.
uint32_t SessionOf(const MediaCtrlCbBlock *block)
{
    return block == nullptr ? 0U : block->mediaSessionId;
}

// The capture type with the option word that follows it in the record.
uint32_t SetCaptureType(const MediaCtrlCbBlock *block, uint32_t captureType, uint32_t option)
{
    // The block is used without a check, so callers must have ruled out null first.
    MediaVideoCaps caps{};
    caps.uiSessionID = block->mediaSessionId;
    caps.uiParamMask = VIDEOCAPS_DEVICE_MASK;
    caps.stVideoDevice.uiParamMask = MEDIA_VIDEO_DEVICE_CAPTURE_TYPE_MASK;
    caps.stVideoDevice.enCaptureType = captureType;
    caps.stVideoDevice.uiReserved = option;
    return MEDIA_SetVideoCaps_Caller(&caps);
}

}  // namespace

extern "C" {

uint32_t MediaCtrlSwitchCamera(const RtcRotationParam *rotationParam)
{
    if (rotationParam == nullptr) {
        RTC_LOG_ERR("MediaCtrlSwitchCamera input param err");
        return MEDIA_CTRL_ERR_PARAM;
    }
    // Each existing block gets the rotation, and a failure in one does not keep the rest from
    // being tried. Failures are only logged; the call itself reports success once the parameter is
    // not null.
    for (MediaCtrlCbId id = 0; id < MEDIA_CTRL_CB_COUNT; ++id) {
        if (MediaCtrlCbGetBlock(id) == nullptr) {
            continue;
        }
        const uint32_t ret = MediaCtrlSetRotation(id, rotationParam);
        if (ret != MEDIA_CTRL_OK) {
            RTC_LOG_ERR("MediaCtrlSetRotation failed, mediaCtrlCbId[%u], return: %d", id, static_cast<int>(ret));
        }
    }
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlSetRotation(MediaCtrlCbId id, const RtcRotationParam *rotationParam)
{
    // Frames then come from outside and not from the camera, so there is nothing to rotate. This
    // is tested before the parameter, so even a null pointer gives success in that mode.
    if (g_mediaCfg.isEnableExtVideoCapture != 0) {
        RTC_LOG_INF("MEDIA_SetVideoCaps isEnableExtVideoFrameIn true");
        return MEDIA_CTRL_OK;
    }
    if (rotationParam == nullptr) {
        RTC_LOG_ERR("MediaCtrlSetRotation input param err");
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaVideoCaps caps{};
    caps.uiSessionID = SessionOf(MediaCtrlCbGetBlock(id));
    caps.uiParamMask = VIDEOCAPS_DEVICE_MASK;
    // Decides whether the camera part is filled in. Without an index the display rotation can
    // still be sent, but camera position, mirroring and the later resize step are left out.
    const bool indexGiven = rotationParam->captureIndex != MEDIA_CTRL_CAPTURE_INDEX_NONE;
    if (!indexGiven) {
        RTC_LOG_WARN("invalid captureIndex");
    } else {
        caps.stVideoDevice.uiParamMask = MEDIA_VIDEO_DEVICE_ROTATION_MASK | MEDIA_VIDEO_DEVICE_CAMERA_POSITION_MASK;
        caps.stVideoDevice.enCameraPosition = rotationParam->captureIndex;
        caps.stVideoDevice.uiCameraRotation = static_cast<uint8_t>(rotationParam->captureRotation);
        caps.stVideoDevice.enCaptureType = MEDIA_CAPTURE_CAMERA;
        // The mirror setting travels in the same request as the camera position, because front and
        // rear cameras can need different mirroring.
        caps.uiParamMask |= VIDEO_LOCALRENDER_MASK;
        caps.stVideoLclRender.uiParamMask = MEDIA_LCL_RENDER_MIRROR_MASK;
        bool mirror = false;
        // Mirror mode 1 mirrors both cameras, 2 mirrors neither, and other values mirror just the
        // front one. In mode 0, for example, the front camera gives mirror type 2 and a switch to
        // another camera gives 0.
        if (rotationParam->captureIndex == kFrontCamera) {
            g_mediaCfg.frontCamera = 1;
            mirror = g_mediaCfg.localViewMirrorMode != 2;
        } else {
            g_mediaCfg.frontCamera = 0;
            mirror = g_mediaCfg.localViewMirrorMode == 1;
        }
        caps.stVideoLclRender.uiMirrorType = mirror ? kMirrored : 0;
    }
    if (rotationParam->wndType == kLocalWindow) {
        caps.uiParamMask |= VIDEO_LOCALRENDER_MASK;
        // Added with |= because the mirror bit may already be set above; a plain assignment would
        // drop the mirror change from the request.
        caps.stVideoLclRender.uiParamMask |= MEDIA_LCL_RENDER_ROTATE_MASK;
        caps.stVideoLclRender.uiRotateType = static_cast<uint8_t>(rotationParam->displayRotation);
    } else {
        RTC_LOG_WARN("unsupported wndType:%d", static_cast<int>(rotationParam->wndType));
    }
    const uint32_t ret = MEDIA_SetVideoCaps_Caller(&caps);
    if (ret != 0) {
        RTC_LOG_ERR("MEDIA_SetVideoCaps Error, ret : %d", static_cast<int>(ret));
        return ret;
    }
    // The resize mode depends on how the capture is turned, so it follows a successful rotation,
    // and only in resolution mode 1 with a camera index. The session id may be 0 here, in which
    // case the called function does nothing.
    if (indexGiven && g_mediaCfg.videoEncodeResolutionMode == 1) {
        return MediaCtrlSetVideoResizeMode(rotationParam->captureRotation, caps.uiSessionID);
    }
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlSetVideoResizeMode(uint32_t rotation, uint32_t sessionId)
{
    // Unlike the rotation itself, the resize mode is set only on a real session.
    if (sessionId == 0) {
        RTC_LOG_INF("sessionId is zero, no need to set MediaCtrlSetVideoResizeMode!");
        return MEDIA_CTRL_OK;
    }
    MediaVideoCaps caps{};
    caps.uiSessionID = sessionId;
    caps.uiParamMask = VIDEOCAPS_VIDEO_PROCESS_MASK;
    caps.stVideoProcess.uiParamMask = MEDIA_VIDEO_PROCESS_SWITCH_MASK;
    caps.stVideoProcess.switchInfo.uiParamMask = MEDIA_VIDEO_SWITCH_RESIZE_MASK;
    // Rotation counts in quarter turns: 0 and 2 keep the picture upright (resize mode 2), 1 and 3
    // lay it on its side (resize mode 5).
    if (rotation == 0 || rotation == 2) {
        caps.stVideoProcess.switchInfo.enResizeMode = kResizeUpright;
    } else if (rotation == 1 || rotation == 3) {
        caps.stVideoProcess.switchInfo.enResizeMode = kResizeSideways;
    }
    const uint32_t ret = MEDIA_SetVideoCaps_Caller(&caps);
    if (ret != 0) {
        RTC_LOG_ERR("MEDIA_SetVideoCaps Error, ret:%d", static_cast<int>(ret));
        return MEDIA_CTRL_ERR_MEDIA;
    }
    return MEDIA_CTRL_OK;
}

// Sets camera position and capture rotation only. In contrast to MediaCtrlSetRotation it does not
// touch mirroring, the frontCamera flag or the resize mode, and it does not look at the external
// capture setting. The media layer's code is returned unmapped.
uint32_t MediaCtrlSetCaptureParamProc(MediaCtrlCbId id, const RtcCaptureParam *captureParam)
{
    if (captureParam == nullptr) {
        RTC_LOG_ERR("MediaCtrlSetCaptureParamProc input param err");
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaVideoCaps caps{};
    caps.uiSessionID = SessionOf(MediaCtrlCbGetBlock(id));
    caps.uiParamMask = VIDEOCAPS_DEVICE_MASK;
    if (captureParam->captureIndex == MEDIA_CTRL_CAPTURE_INDEX_NONE) {
        RTC_LOG_WARN("invalid captureIndex");
    } else {
        caps.stVideoDevice.uiParamMask = MEDIA_VIDEO_DEVICE_ROTATION_MASK | MEDIA_VIDEO_DEVICE_CAMERA_POSITION_MASK;
        caps.stVideoDevice.enCameraPosition = captureParam->captureIndex;
        caps.stVideoDevice.uiCameraRotation = static_cast<uint8_t>(captureParam->captureRotation);
    }
    const uint32_t ret = MEDIA_SetVideoCaps_Caller(&caps);
    if (ret != 0) {
        RTC_LOG_ERR("MEDIA_SetVideoCaps Error, ret:%d", static_cast<int>(ret));
    }
    return ret;
}

uint32_t MediaCtrlSetDisplayParamProc(MediaCtrlCbId id, const RtcRenderParam *renderParam)
{
    if (renderParam == nullptr) {
        RTC_LOG_ERR("MediaCtrlSetDisplayParamProc input param err");
        return MEDIA_CTRL_ERR_PARAM;
    }
    return renderParam->wndType == kLocalWindow ? MediaCtrlSetLocalDisplayParam(id, renderParam)
                                                : MediaCtrlSetRemoteDisplayParam(id, renderParam);
}

// Needs no block, since the values go straight to the media layer and are not stored here. Display
// type, rotation, mirror and orientation are marked together, so the caller must fill in all four;
// a field left at zero is sent as zero.
uint32_t MediaCtrlSetLocalDisplayParam(MediaCtrlCbId id, const RtcRenderParam *renderParam)
{
    if (renderParam == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaVideoCaps caps{};
    caps.uiSessionID = SessionOf(MediaCtrlCbGetBlock(id));
    caps.uiParamMask = VIDEO_LOCALRENDER_MASK;
    // A reference into caps, so what is written through it is part of the request below.
    MediaVideoLclRender &render = caps.stVideoLclRender;
    render.uiParamMask = MEDIA_LCL_RENDER_DISPLAY_MASK | MEDIA_LCL_RENDER_MIRROR_MASK | MEDIA_LCL_RENDER_ROTATE_MASK |
                         MEDIA_LCL_RENDER_ORIENTATION_MASK;
    render.uiDisplayType = static_cast<uint8_t>(MediaCtrlConvertDisplayMode(renderParam->displayType));
    render.uiRotateType = static_cast<uint8_t>(renderParam->rotation);
    render.uiMirrorType = static_cast<uint8_t>(renderParam->mirrorType);
    render.uiDevideOrientation = static_cast<uint8_t>(renderParam->devideOrientation);
    const uint32_t ret = MEDIA_SetVideoCaps_Caller(&caps);
    if (ret != 0) {
        RTC_LOG_ERR("MEDIA_SetVideoCaps Error, ret:%d", static_cast<int>(ret));
    }
    return ret;
}

// Remote display settings travel with the down stream parameters: they are stored in the block, an
// update is built from the block and sent, the stream table is brought in line with it, and the
// update is freed. A block is therefore required, unlike for the local window.
uint32_t MediaCtrlSetRemoteDisplayParam(MediaCtrlCbId id, const RtcRenderParam *renderParam)
{
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (block == nullptr || renderParam == nullptr) {
        RTC_LOG_ERR("MediaCtrlSetRemoteDisplayParam Get block fail");
        return MEDIA_CTRL_ERR_PARAM;
    }
    // Stored before the update is built, because MediaCtrlGetVideoDownStreamPara is given the
    // block and not renderParam.
    block->remoteDisplayParam.wndType = renderParam->wndType;
    block->remoteDisplayParam.displayMode = renderParam->displayType;
    block->remoteDisplayParam.rotation = renderParam->rotation;
    block->remoteDisplayParam.mirror = renderParam->mirrorType;
    block->remoteDisplayParam.orientation = renderParam->devideOrientation;
    MediaStreamUpdateParam update{};
    const uint32_t ret = MediaCtrlGetVideoDownStreamPara(&update, block);
    if (ret != MEDIA_CTRL_OK) {
        return ret;
    }
    if (MEDIA_UpdateStream_Caller(block->mediaSessionId, &update) != 0) {
        RTC_LOG_ERR("call MEDIA_UpdateStream fail");
    }
    // Only the table change is done under the lock; the call into the media layer has already
    // returned by then.
    MediaCtrlDownStreamTableLock();
    MediaCtrlSyncDownStreamBySsrc(static_cast<const MediaVideoDownStreamParam *>(update.param), block->downStreams);
    MediaCtrlDownStreamTableUnlock();
    // Must come after the sync, which still reads update.param.
    MediaCtrlFreeStreamUpdateBranch(&update);
    return MEDIA_CTRL_OK;
}

// Starting builds full stream parameters from the block and sends them. Stopping sends a short
// record with no streams for the negotiated SSRC. Both are stream updates on the block's session
// and return MEDIA_CTRL_ERR_MEDIA when refused.
uint32_t MediaCtrlEnableLocalAudioProc(MediaCtrlCbId id, uint32_t enable)
{
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (block == nullptr) {
        RTC_LOG_ERR("MediaCtrlEnableLocalAudioProc Get block fail");
        return MEDIA_CTRL_ERR_PARAM;
    }
    const uint32_t sendSsrc = block->negotiated.audio.sendSsrcBegin;
    // Only exactly 1 starts the audio; other values take the stop path below.
    if (enable == 1) {
        MediaStreamUpdateParam update{};
        const uint32_t ret = MediaCtrlGetAudioUpStreamPara(&update, block);
        if (ret != MEDIA_CTRL_OK) {
            return ret;
        }
        // Points into update, so it must not be used after MediaCtrlFreeStreamUpdateBranch.
        auto *audio = static_cast<MediaAudioStreamParam *>(update.param);
        (void)MEDIA_CTRL_CALL(MediaCtrlTrackPushStream)(id, 0, 0, audio->stAudioStream.uiSsrc, 0, 0);
        audio->bNeedCallBack = 1;
        // The media send thread reads both (first sent audio frame).
        std::atomic_ref<uint64_t>(block->localAudioStartTime).store(KAVO_GetTimeMs());
        // Reset after the start time is stored: with the default ordering, a thread that reads
        // this 0 also sees the new start time. Both come before the stream update, since the first
        // frame may be sent as soon as that takes effect.
        std::atomic_ref<uint32_t>(block->firstAudioSentReported).store(0);
        const uint32_t sent = MEDIA_UpdateStream_Caller(block->mediaSessionId, &update);
        // Freed before the result is looked at, so the success and failure paths both release it.
        MediaCtrlFreeStreamUpdateBranch(&update);
        if (sent != 0) {
            RTC_LOG_ERR("call MEDIA_UpdateStream fail");
            return MEDIA_CTRL_ERR_MEDIA;
        }
        return MEDIA_CTRL_OK;
    }
    (void)MEDIA_CTRL_CALL(MediaCtrlTrackPushStream)(id, 0, 2, sendSsrc, 0, 0);
    MediaAudioStreamParam audio{};
    audio.uiStreamNum = 0;
    audio.bNeedCallBack = 1;
    audio.stAudioStream.uiSsrc = sendSsrc;
    // Refers to the record on the stack, so this update is not passed to
    // MediaCtrlFreeStreamUpdateBranch as the one above is.
    MediaStreamUpdateParam update{MEDIA_STREAM_DIR_UP, MEDIA_STREAM_AUDIO, &audio};
    const uint32_t ret = MEDIA_UpdateStream_Caller(block->mediaSessionId, &update);
    if (ret != 0) {
        RTC_LOG_ERR("MEDIA_UpdateStream failed! ret:%d", static_cast<int>(ret));
        return MEDIA_CTRL_ERR_MEDIA;
    }
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlEnableLocalVideoProc(MediaCtrlCbId id, uint32_t enable)
{
    if (g_mediaCfg.isEnableExtVideoCapture != 0) {
        RTC_LOG_INF("MediaCtrlEnableLocalVideoProc EnableExtVideoFrameIn");
        return MEDIA_CTRL_OK;
    }
    // Without a block there is no capture to open or close; the wish is only noted in
    // localVideoEnabled.
    if (MediaCtrlCbGetBlock(id) == nullptr) {
        g_mediaCfg.localVideoEnabled = enable;
        return MEDIA_CTRL_OK;
    }
    if (enable != 0) {
        // Set before the capture is opened, while the other branch clears it after closing. The
        // flag therefore reads 1 during both calls.
        g_mediaCfg.localVideoEnabled = 1;
        (void)MEDIA_CTRL_CALL(MediaCtrlOpenCapture)(id, 1);
    } else {
        (void)MEDIA_CTRL_CALL(MediaCtrlCloseCaptureForce)(id);
        g_mediaCfg.localVideoEnabled = 0;
    }
    RTC_LOG_INF("MediaCtrlEnableLocalVideoProc :%u", enable);
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlEnableLocalVideoProcForMeeting(MediaCtrlCbId id, uint32_t enable, uint32_t option)
{
    // Set on each call, even when enable is 0 or one of the early returns follows.
    g_mediaCfg.localVideoEnabledForMeeting = 1;
    if (g_mediaCfg.isEnableExtVideoCapture != 0) {
        RTC_LOG_INF("MediaCtrlEnableLocalVideoProcForMeeting EnableExtVideoFrameIn");
        return MEDIA_CTRL_OK;
    }
    const MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (block == nullptr) {
        g_mediaCfg.localVideoEnabled = enable;
        return MEDIA_CTRL_OK;
    }
    // Turning the video off does not close the capture, as MediaCtrlEnableLocalVideoProc does; it
    // changes the source from the camera to the still picture.
    const uint32_t captureType = enable == 1 ? MEDIA_CAPTURE_CAMERA : MEDIA_CAPTURE_PICTURE;
    const uint32_t ret = SetCaptureType(block, captureType, option);
    if (ret != 0) {
        RTC_LOG_ERR("MediaCtrlEnableLocalVideoProcForMeeting MEDIA_SetVideoCaps err, ret:%d", static_cast<int>(ret));
        return MEDIA_CTRL_ERR_MEDIA;
    }
    // Updated only after the capture type was accepted, so a refused change leaves the earlier
    // state in place.
    g_mediaCfg.localVideoEnabled = enable;
    // Comes after the capture type is set, so the capture is opened with the camera already chosen
    // as its source.
    if (enable == 1) {
        (void)MEDIA_CTRL_CALL(MediaCtrlOpenCapture)(id, 0);
    }
    RTC_LOG_INF("MediaCtrlEnableLocalVideoProcForMeeting uiSessionID:%u %u %u", block->mediaSessionId,
                static_cast<uint32_t>(VIDEOCAPS_DEVICE_MASK), captureType);
    return MEDIA_CTRL_OK;
}

// Hands over the picture and its frame rate without changing what is captured;
// MediaCtrlEnableImageProc makes that switch.
uint32_t MediaCtrlSetImageProc(MediaCtrlCbId id, const char *imagePath, uint32_t frameRate)
{
    if (imagePath == nullptr) {
        RTC_LOG_ERR("MediaCtrlSetImage input param imagePath err");
        return MEDIA_CTRL_ERR_PARAM;
    }
    const MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (block == nullptr) {
        RTC_LOG_ERR("MediaCtrlSetImage Get media control block fail");
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaVideoCaps caps{};
    caps.uiSessionID = block->mediaSessionId;
    caps.uiParamMask = VIDEOCAPS_DEVICE_MASK;
    caps.stVideoDevice.uiParamMask = MEDIA_VIDEO_DEVICE_DEFAULT_IMAGE_MASK | MEDIA_VIDEO_DEVICE_FRAME_RATE_MASK;
    // The copy fails when the path with its terminator does not fit in MEDIA_CTRL_PATH_LEN.
    // Nothing has been sent by then, so the earlier picture setting stays.
    if (strcpy_s(caps.stVideoDevice.defaultImage, MEDIA_CTRL_PATH_LEN, imagePath) != 0) {
        RTC_LOG_ERR("videoCaps.stVideoDevice.image strcpy_s call failed");
        return MEDIA_CTRL_ERR_PARAM;
    }
    // Narrowed to 16 bits: 15 stays 15, while values above 65535 lose their upper bits.
    caps.stVideoDevice.usImageFrameRate = static_cast<uint16_t>(frameRate);
    const uint32_t ret = MEDIA_SetVideoCaps_Caller(&caps);
    if (ret != 0) {
        RTC_LOG_ERR("MediaCtrlSetImageProc err, ret:%d", static_cast<int>(ret));
        return MEDIA_CTRL_ERR_DEVICE;
    }
    RTC_LOG_INF("MediaCtrlSetImageProc set image OK");
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlEnableImageProc(MediaCtrlCbId id, uint32_t enable)
{
    if (g_mediaCfg.isEnableExtVideoCapture != 0) {
        RTC_LOG_INF("MediaCtrlEnableImageProc EnableExtVideoFrameIn");
        return MEDIA_CTRL_OK;
    }
    const MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    // Counts as success, but nothing is remembered, in contrast to the local video switch. The
    // call has to be made again once the block exists.
    if (block == nullptr) {
        RTC_LOG_WARN("mediaCtrlCbBlock is invalid");
        return MEDIA_CTRL_OK;
    }
    // The reverse of the meeting switch: here 1 selects the picture and other values the camera,
    // with 0 as the option word.
    const uint32_t ret = SetCaptureType(block, enable == 1 ? MEDIA_CAPTURE_PICTURE : MEDIA_CAPTURE_CAMERA, 0);
    if (ret != 0) {
        RTC_LOG_ERR("MediaCtrlEnableImageProc MEDIA_SetVideoCaps err, ret:%d", static_cast<int>(ret));
        return MEDIA_CTRL_ERR_MEDIA;
    }
    // Going back to the camera also opens the capture, after the type change has succeeded. While
    // the picture is shown no open is needed here.
    if (enable == 0) {
        (void)MEDIA_CTRL_CALL(MediaCtrlOpenCapture)(id, 0);
    }
    return MEDIA_CTRL_OK;
}

}  // extern "C"
