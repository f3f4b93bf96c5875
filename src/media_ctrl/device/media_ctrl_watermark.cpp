// Media control: the screen-share watermark. The application sets it on its
// own thread while the service thread may read it, so it lives behind its
// own lock instead of in g_mediaCfg.
#include <mutex>

#include "media_ctrl/config/media_ctrl_config.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

std::mutex g_waterMarkLock;
MediaCtrlWaterMark g_waterMark = {};

}  // namespace

extern "C" {

uint32_t MediaCtrlSetAuxWaterMark(uint32_t enabled, float widthRatio, float xOffset, float yOffset,
                                  const char *imagePath)
{
    std::lock_guard<std::mutex> lock(g_waterMarkLock);
    g_waterMark.enabled = enabled;
    g_waterMark.widthRatio = widthRatio;
    g_waterMark.xOffset = xOffset;
    g_waterMark.yOffset = yOffset;
    if (imagePath == nullptr) {
        g_waterMark.imagePath[0] = '\0';
        return 0;
    }
    // At most 254 characters and the terminator.
    const int ret = strcpy_s(g_waterMark.imagePath, MEDIA_CTRL_PATH_LEN - 1, imagePath);
    if (ret != 0) {
        RTC_LOG_ERR("secure func strcpy_s failed, %d", ret);
    }
    return 0;
}

void MediaCtrlGetAuxWaterMark(MediaCtrlWaterMark *out)
{
    if (out == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(g_waterMarkLock);
    *out = g_waterMark;
}

void MediaCtrlResetAuxWaterMark(void)
{
    std::lock_guard<std::mutex> lock(g_waterMarkLock);
    g_waterMark = MediaCtrlWaterMark{};
}

}  // extern "C"
