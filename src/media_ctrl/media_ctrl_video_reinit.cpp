// Media control: re-initialising the media layer's video when the server
// switches the video transport (poor-network mode). The camera capture is
// closed first and waited for, and the device list is read again after.
#include "media_ctrl/media_ctrl_join.h"
#include "media_ctrl/media_ctrl_neighbours.h"
#include "media_ctrl/media_ctrl_result.h"
#include "media_ctrl/media_trace_callers.h"
#include "media_layer/media_audio_caps_records.h"
#include "support/rtc_log.h"

namespace {

constexpr uint32_t kCaptureClosePolls = 500U;
constexpr uint32_t kCaptureClosePollMs = 10U;
constexpr uint32_t kDeviceListMask = 1U;

}  // namespace

extern "C" uint32_t MediaCtrlReInitVideo(MediaCtrlCbBlock *block, uint32_t mode)
{
    RTC_LOG_INF("ReInit video with packet loss mode: %u", mode);
    if (block == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    if (block->captureOn == 1) {
        (void)MEDIA_CloseCapture_Caller(block->mediaSessionId, 0);
        block->captureOn = 0;
        uint32_t polls = 0;
        while (MEDIA_IsCaptureClosed_Caller(block->mediaSessionId) != 1) {
            if (++polls > kCaptureClosePolls) {
                RTC_LOG_ERR("wait media capture close failed");
                return MEDIA_CTRL_ERR_GENERAL;
            }
            RTC_LOG_DBG("waiting for capture closed");
            (void)MEDIA_CTRL_CALL(KAVO_SleepMs)(kCaptureClosePollMs);
        }
    }
    const uint32_t ret = MEDIA_ReInitVideo_Caller(mode == 1 ? 1 : 0);
    if (ret != 0) {
        RTC_LOG_ERR("call MEDIA_ReInitVideo fail");
        return ret;
    }
    // The device list is read again after the re-initialisation and given
    // back on both paths (the media layer owns what it filled).
    MediaVideoCapsInfo caps{};
    caps.uiSessionID = block->mediaSessionId;
    caps.uiParamMask = kDeviceListMask;
    const uint32_t listed = MEDIA_GetVideoCaps_Caller(&caps);
    (void)MEDIA_ReleaseMem_Caller(&caps, ENUM_FREE_VIDEO_CAPS);
    if (listed != 0) {
        RTC_LOG_ERR("failed to get video device list! ret:%u", listed);
        return MEDIA_CTRL_ERR_DEVICE;
    }
    return MEDIA_CTRL_OK;
}
