// Media control: the local render, the padding switch and the local
// video-processing switches, each sent as one video capability update.
#include <cstring>

#include "control_base/media_ctrl_result.h"
#include "media_ctrl/config/media_ctrl_config.h"
#include "media_ctrl/config/media_ctrl_local_cap.h"
#include "media_ctrl/trace/media_trace_callers.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

// Mirror types of the local render.
constexpr uint8_t kMirrored = 2;
constexpr uint8_t kNotMirrored = 0;

uint32_t SessionOf(MediaCtrlCbId id)
{
    const MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    return block == nullptr ? 0U : block->mediaSessionId;
}

MediaVideoCaps RenderCaps(MediaCtrlCbId id, uint32_t renderMask)
{
    MediaVideoCaps caps{};
    caps.uiSessionID = SessionOf(id);
    caps.uiParamMask = VIDEO_LOCALRENDER_MASK;
    caps.stVideoLclRender.uiParamMask = renderMask;
    return caps;
}

// One processing switch; the value is stored for the next session after a
// success.
uint32_t SetProcessSwitch(MediaCtrlCbId id, uint32_t switchMask, uint32_t enable, uint32_t *stored,
                          const char *failText)
{
    MediaVideoCaps caps{};
    caps.uiSessionID = SessionOf(id);
    caps.uiParamMask = VIDEOCAPS_VIDEO_PROCESS_MASK;
    caps.stVideoProcess.uiParamMask = MEDIA_VIDEO_PROCESS_SWITCH_MASK;
    caps.stVideoProcess.switchInfo.uiParamMask = switchMask;
    const uint32_t value = enable != 0 ? 1U : 0U;
    switch (switchMask) {
        case MEDIA_VIDEO_SWITCH_BEAUTY_MASK: caps.stVideoProcess.switchInfo.bVideoBeauty = value; break;
        case MEDIA_VIDEO_SWITCH_BRIGHTEN_MASK: caps.stVideoProcess.switchInfo.bVideoBrighten = value; break;
        default: caps.stVideoProcess.switchInfo.bVideoSuperResolution = value; break;
    }
    const uint32_t ret = MEDIA_SetVideoCaps_Caller(&caps);
    if (ret != 0) {
        RTC_LOG_ERR("%s, ret:%d", failText, static_cast<int>(ret));
        return MEDIA_CTRL_ERR_MEDIA;
    }
    *stored = enable;
    return MEDIA_CTRL_OK;
}

}  // namespace

extern "C" {

uint32_t MediaCtrlSetLocalRender(MediaCtrlCbId id, void *view, uint32_t displayMode)
{
    if (g_mediaCfg.extLocalVideoFrameOutFun != nullptr) {
        return MEDIA_CTRL_OK;
    }
    MediaVideoCaps caps = RenderCaps(id, MEDIA_LCL_RENDER_VIEW_MASK | MEDIA_LCL_RENDER_DISPLAY_MASK);
    caps.stVideoLclRender.hRenderHandle = view;
    caps.stVideoLclRender.uiDisplayType = static_cast<uint8_t>(MediaCtrlConvertDisplayMode(displayMode));
    if (MEDIA_SetVideoCaps_Caller(&caps) != 0) {
        RTC_LOG_ERR("call MEDIA_SetVideoCaps VIDEO_LOCALRENDER_MASK err");
        return MEDIA_CTRL_ERR_MEDIA;
    }
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlSetPaddingModel(MediaCtrlCbId id, uint32_t startPadding)
{
    const MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (block == nullptr) {
        RTC_LOG_ERR("mediaCtrlCbBlock is NULL!");
        return MEDIA_CTRL_ERR_MEDIA;
    }
    MediaVideoCaps caps{};
    caps.uiSessionID = block->mediaSessionId;
    caps.uiParamMask = VIDEOCAPS_VIDEO_PADDING_MASK;
    caps.bPaddingSwitch = startPadding;
    const uint32_t ret = MEDIA_SetVideoCaps_Caller(&caps);
    if (ret != 0) {
        RTC_LOG_ERR("call MEDIA_SetVideoCaps VIDEOCAPS_VIDEO_PADDING_MASK err ret:%d", static_cast<int>(ret));
        return MEDIA_CTRL_ERR_MEDIA;
    }
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlEnableVideoBeauty(MediaCtrlCbId id, uint32_t enable)
{
    return SetProcessSwitch(id, MEDIA_VIDEO_SWITCH_BEAUTY_MASK, enable, &g_mediaCfg.beauty, "set video beauty fail");
}

uint32_t MediaCtrlEnableVideoBrighten(MediaCtrlCbId id, uint32_t enable)
{
    return SetProcessSwitch(id, MEDIA_VIDEO_SWITCH_BRIGHTEN_MASK, enable, &g_mediaCfg.brighten,
                            "set video brighten fail");
}

uint32_t MediaCtrlEnableVideoSuperResolutionProc(MediaCtrlCbId id, uint32_t enable)
{
    return SetProcessSwitch(id, MEDIA_VIDEO_SWITCH_SUPER_RESOLUTION_MASK, enable, &g_mediaCfg.superResolution,
                            "set video super resolution fail");
}

uint32_t MediaCtrlSetLocalViewMirrorProc(MediaCtrlCbId id, uint32_t mode)
{
    MediaVideoCaps caps = RenderCaps(id, MEDIA_LCL_RENDER_MIRROR_MASK);
    uint8_t mirror = kNotMirrored;
    if (mode == 1 || (mode == 0 && g_mediaCfg.frontCamera == 1)) {
        mirror = kMirrored;
    }
    caps.stVideoLclRender.uiMirrorType = mirror;
    if (MEDIA_SetVideoCaps_Caller(&caps) != 0) {
        RTC_LOG_ERR("call MEDIA_SetVideoCaps VIDEO_LOCALRENDER_MASK err");
        return MEDIA_CTRL_ERR_MEDIA;
    }
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlSetLocalViewDisplayModeProc(MediaCtrlCbId id, uint32_t displayMode)
{
    MediaVideoCaps caps = RenderCaps(id, MEDIA_LCL_RENDER_DISPLAY_MASK);
    caps.stVideoLclRender.uiDisplayType = static_cast<uint8_t>(MediaCtrlConvertDisplayMode(displayMode));
    if (MEDIA_SetVideoCaps_Caller(&caps) != 0) {
        RTC_LOG_ERR("call MEDIA_SetVideoCaps VIDEO_LOCALRENDER_MASK err");
        return MEDIA_CTRL_ERR_MEDIA;
    }
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlApplyVideoProcessSettings(MediaCtrlCbId id)
{
    uint32_t ret = MediaCtrlEnableVideoBeauty(id, g_mediaCfg.beauty);
    const uint32_t brighten = MediaCtrlEnableVideoBrighten(id, g_mediaCfg.brighten);
    const uint32_t superResolution = MediaCtrlEnableVideoSuperResolutionProc(id, g_mediaCfg.superResolution);
    if (ret == MEDIA_CTRL_OK) {
        ret = brighten != MEDIA_CTRL_OK ? brighten : superResolution;
    }
    return ret;
}

}  // extern "C"
