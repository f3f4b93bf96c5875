// Media control: the settings of the local picture on the right control
// block: mirror, display mode, encoder mirror, capture and display
// parameters, and the picture-processing switches, which a room without a
// block keeps for its next session.
#include "control_base/media_ctrl_cb.h"
#include "control_base/media_ctrl_result.h"
#include "media_ctrl/config/media_ctrl_config.h"
#include "media_ctrl/config/media_ctrl_local_cap.h"
#include "media_ctrl/device/media_ctrl_local_view.h"
#include "media_ctrl/stream/media_ctrl_up_stream.h"
#include "media_ctrl/config/media_ctrl_vqe.h"
#include "media_ctrl/trace/media_trace_callers.h"
#include "support/rtc_log.h"

namespace {

using SwitchProc = uint32_t (*)(MediaCtrlCbId id, uint32_t enable);

// The room's block id; MEDIA_CTRL_CB_ID_NONE when the room has none.
MediaCtrlCbId RoomBlockId(const char *roomId)
{
    MediaCtrlCbId id = MEDIA_CTRL_CB_ID_NONE;
    if (roomId == nullptr || MediaCtrlCbGetId(roomId, &id) != MEDIA_CTRL_OK) {
        return MEDIA_CTRL_CB_ID_NONE;
    }
    return id;
}

uint32_t PictureSwitch(const char *roomId, uint32_t enabled, SwitchProc proc, uint32_t *stored)
{
    RTC_LOG_INF("enabled:%u", enabled);
    const MediaCtrlCbId id = RoomBlockId(roomId);
    if (MediaCtrlCbGetBlock(id) == nullptr) {
        RTC_LOG_INF("room not exist!");
        *stored = enabled;
        return MEDIA_CTRL_OK;
    }
    return proc(id, enabled);
}

}  // namespace

extern "C" {

uint32_t MediaCtrlSetLocalViewMirror(const char *roomId, uint32_t mirror)
{
    if (roomId == nullptr) {
        RTC_LOG_ERR("MediaCtrlSetLocalViewMirror input param err");
        return MEDIA_CTRL_ERR_PARAM;
    }
    return MediaCtrlSetLocalViewMirrorProc(RoomBlockId(roomId), mirror);
}

uint32_t MediaCtrlSetLocalViewDisplayMode(const char *roomId, uint32_t displayMode)
{
    MediaCtrlCbId id = MEDIA_CTRL_CB_ID_NONE;
    if (roomId == nullptr) {
        if (MediaCtrlCbGetNonRoomBlock(&id) != MEDIA_CTRL_OK) {
            RTC_LOG_ERR("MediaCtrlSetLocalViewDisplayMode input param err, roomId is null and no preview.");
            return MEDIA_CTRL_ERR_PARAM;
        }
    } else {
        id = RoomBlockId(roomId);
    }
    g_mediaCfg.localViewDisplayMode = displayMode;
    return MediaCtrlSetLocalViewDisplayModeProc(id, displayMode);
}

uint32_t MediaCtrlSetVideoEncoderMirror(const char *roomId, uint32_t enabled)
{
    if (roomId == nullptr) {
        RTC_LOG_ERR("MediaCtrlSetVideoEncoderMirror input param err");
        return MEDIA_CTRL_ERR_PARAM;
    }
    return MediaCtrlSetVideoEncoderMirrorProc(RoomBlockId(roomId), enabled);
}

uint32_t MediaCtrlSetCaptureParam(const char *roomId, const RtcCaptureParam *captureParam)
{
    if (roomId == nullptr) {
        RTC_LOG_ERR("MediaCtrlSwitchCamera input param err roomId");
        return MEDIA_CTRL_ERR_PARAM;
    }
    return MediaCtrlSetCaptureParamProc(RoomBlockId(roomId), captureParam);
}

uint32_t MediaCtrlSetDisplayParam(const char *roomId, const RtcRenderParam *renderParam)
{
    if (roomId == nullptr) {
        RTC_LOG_ERR("MediaCtrlSwitchCamera input param err");
        return MEDIA_CTRL_ERR_PARAM;
    }
    return MediaCtrlSetDisplayParamProc(RoomBlockId(roomId), renderParam);
}

uint32_t MediaCtrlSetVideoBeauty(const char *roomId, uint32_t enabled)
{
    return PictureSwitch(roomId, enabled, MediaCtrlEnableVideoBeauty, &g_mediaCfg.beauty);
}

uint32_t MediaCtrlSetVideoBrighten(const char *roomId, uint32_t enabled)
{
    return PictureSwitch(roomId, enabled, MediaCtrlEnableVideoBrighten, &g_mediaCfg.brighten);
}

uint32_t MediaCtrlEnableVideoSuperResolution(const char *roomId, uint32_t enabled)
{
    return PictureSwitch(roomId, enabled, MediaCtrlEnableVideoSuperResolutionProc, &g_mediaCfg.superResolution);
}

uint32_t MediaCtrlGetSuperResolutionAbility(uint32_t *ability)
{
    if (ability == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaVideoCapsInfo info {};
    info.uiParamMask = MEDIA_VIDEO_CAPS_SUPER_RESOLUTION_MASK;
    const uint32_t ret = MEDIA_GetVideoCaps_Caller(&info);
    if (ret != 0) {
        RTC_LOG_ERR("failed to get super resolution ability! ret:%d", static_cast<int>(ret));
        (void)MEDIA_ReleaseMem_Caller(&info, ENUM_FREE_VIDEO_CAPS);
        return MEDIA_CTRL_ERR_SR_ABILITY;
    }
    *ability = info.uiSuperResolutionAbility;
    RTC_LOG_INF("MediaCtrlGetSuperResolutionAbility OK, ability: %d", static_cast<int>(*ability));
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlLoadVideoSuperResolutionModel(const char *path, uint32_t ability, uint32_t count)
{
    return MediaCtrlLoadVideoSuperResolutionModelProc(path, ability, count);
}

uint32_t MediaCtrlUnloadVideoSuperResolutionModel(void)
{
    return MediaCtrlUnloadVideoSuperResolutionModelProc();
}

void MediaCtrlResetLocalMediaSwitches(void)
{
    const uint32_t off = 0;
    (void)MediaCtrlSetConfig(MEDIA_CFG_FRONT_CAMERA, &off);
    (void)MediaCtrlSetConfig(MEDIA_CFG_EXT_ENCRYPTION, &off);
    g_mediaCfg.localAudioEnabled = 1;
    g_mediaCfg.localVideoEnabled = 1;
}

}  // extern "C"
