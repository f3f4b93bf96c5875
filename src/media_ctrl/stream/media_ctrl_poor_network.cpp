// The server's run-time switches of the video transport (poor-network
// mode 1: the RTP-stack transport; 0: the network-adaptation transport),
// the security capability and bandwidth estimation.
#include "media_ctrl/config/media_ctrl_config.h"
#include "media_ctrl/config/media_ctrl_local_cap.h"
#include "media_ctrl/session/media_ctrl_neighbours.h"
#include "media_ctrl/device/media_ctrl_raw.h"
#include "media_ctrl/session/media_ctrl_wait.h"
#include "media_ctrl/trace/media_trace_callers.h"
#include "support/rtc_log.h"

namespace {

// Value of a switch argument that asks for nothing to change. mode, secCap and bwe are each tested
// against it before being compared with the setting in g_mediaCfg, so it can't also serve as a
// real mode.
constexpr uint32_t kNoChange = 2;
constexpr uint32_t kRtpStackMode = 1;
// Bounds the wait for capture to close. The poll that reaches 500 returns without sleeping, so the
// wait is at most 499 sleeps of MEDIA_CTRL_CLOSE_POLL_MS.
constexpr uint32_t kCaptureClosePolls = 500;

}  // namespace

extern "C" {

// Capture has to be reported closed before the video engine is rebuilt, so a timeout returns
// before MEDIA_ReInitVideo is reached. A failed rebuild passes on the media layer's own code.
// Capture isn't reopened here: the caller does that when a local view is held.
uint32_t MediaCtrlReInitVideo(MediaCtrlCbBlock *block, uint32_t mode)
{
    if (block == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    RTC_LOG_INF("ReInit video with packet loss mode: %d", static_cast<int>(mode));
    if (block->captureOn == 1) {
        (void)MEDIA_CloseCapture_Caller(block->mediaSessionId, 0);
        block->captureOn = 0;
        uint32_t polls = 0;
        while (MEDIA_IsCaptureClosed_Caller(block->mediaSessionId) == 0) {
            if (++polls >= kCaptureClosePolls) {
                RTC_LOG_ERR("wait media capture close failed");
                return MEDIA_CTRL_ERR_GENERAL;
            }
            RTC_LOG_DBG("waiting for capture closed");
            (void)MEDIA_CTRL_CALL(KAVO_SleepMs)(MEDIA_CTRL_CLOSE_POLL_MS);
        }
    }
    // Mode 1 alone selects the RTP stack; any other value is passed as 0.
    const uint32_t ret = MEDIA_ReInitVideo_Caller(mode == kRtpStackMode ? 1 : 0);
    if (ret != 0) {
        RTC_LOG_ERR("call MEDIA_ReInitVideo fail");
        return ret;
    }
    // The camera list is asked for to check that devices can still be enumerated; its content
    // isn't read. The memory is released before the result is tested, so the failure path releases
    // it too.
    MediaVideoCapsInfo info{};
    info.uiParamMask = MEDIA_VIDEO_CAPS_CAMERA_LIST_MASK;
    const uint32_t caps = MEDIA_GetVideoCaps_Caller(&info);
    (void)MEDIA_ReleaseMem_Caller(&info, ENUM_FREE_VIDEO_CAPS);
    if (caps != 0) {
        RTC_LOG_ERR("failed to get video device list! ret:%d", static_cast<int>(caps));
        return MEDIA_CTRL_ERR_DEVICE;
    }
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlCheckVideoPoorNetworkMode(const char *roomId, uint32_t mode, uint32_t secCap, uint32_t bwe)
{
    MediaCtrlCbBlock *block = nullptr;
    if (roomId != nullptr) {
        (void)MediaCtrlCbBlockFromRoomId(roomId, &block);
    }
    RTC_LOG_INF("check poor network mode: %u, sec-cap: %u, bandwidth estimation: %u", mode, secCap, bwe);
    if (block == nullptr) {
        RTC_LOG_ERR("Get block fail, roomId:%s", roomId != nullptr ? roomId : "(null)");
        return MEDIA_CTRL_ERR_NO_BLOCK;
    }
    // A failed switch doesn't end the call. The old mode stays stored, the steps below follow that
    // old mode, and the same request tries the switch again next time.
    uint32_t result = MEDIA_CTRL_OK;
    if (mode != kNoChange && mode != g_mediaCfg.videoPoorNetworkMode) {
        result = MediaCtrlReInitVideo(block, mode);
        if (result == MEDIA_CTRL_OK) {
            g_mediaCfg.videoPoorNetworkMode = mode;
        } else {
            RTC_LOG_ERR("poor network mode switch failed: %u, reason: %d", mode, static_cast<int>(result));
        }
    }
    // Runs whether or not the mode changed. The held view is released last, because the render
    // call still needs it.
    if (g_mediaCfg.localView != nullptr) {
        MediaCtrlCbId id = MEDIA_CTRL_CB_ID_NONE;
        (void)MediaCtrlCbGetId(block->roomId, &id);
        (void)MEDIA_CTRL_CALL(MediaCtrlOpenCapture)(id, 1);
        (void)MediaCtrlSetLocalRender(id, g_mediaCfg.localView, g_mediaCfg.localViewDisplayMode);
        MediaCtrlReleaseLocalView(1);
    }
    // Tests the mode now in force, not the argument: with mode 2 and a stored mode of 1, secCap
    // and bwe are still applied.
    if (g_mediaCfg.videoPoorNetworkMode == kRtpStackMode) {
        if (secCap != kNoChange && secCap != g_mediaCfg.secCap) {
            g_mediaCfg.secCap = secCap;
            RTC_LOG_INF("sec cap switch: %u", secCap);
        }
        if (bwe != kNoChange && bwe != g_mediaCfg.bweEnabled) {
            g_mediaCfg.bweEnabled = bwe;
            RTC_LOG_INF("bandwidth estimation switch: %u", bwe);
        }
        if (g_mediaCfg.secCap != 0) {
            RTC_LOG_INF("sec cap only support sec3.0: %u", g_mediaCfg.secCap);
            g_mediaCfg.secCap = 0;
        }
        return result;
    }
    g_mediaCfg.secCap = 0;
    g_mediaCfg.bweEnabled = 0;
    if (MediaCtrlIsExtEncryptEnable() != 0) {
        // The application asked for its frames to be encrypted: the setting
        // and the hooks stay, and the caller is told the server's transport
        // cannot carry it.
        RTC_LOG_WARN("poor network is not vrtp mode, ext encrypt stays on");
        return MEDIA_CTRL_ERR_NO_ENTRY;
    }
    RTC_LOG_INF("poor network is not vrtp mode, close rers, rl");
    return result;
}

}  // extern "C"
