// Placeholder until media control is built: configuration values are
// refused; the application id copy is plain storage.
#include "media_ctrl/media_ctrl_config.h"
#include "support/rtc_log.h"

namespace {
constexpr uint32_t kNotOffered = 90000001;
}

extern "C" {

char g_mediaCtrlAppId[MEDIA_CTRL_APP_ID_LEN] = {0};

uint32_t MediaCtrlSetConfig(uint32_t configId, uint32_t value)
{
    RTC_LOG_WARN("media control is not built: config %u (value %u) not applied", configId, value);
    return kNotOffered;
}

}  // extern "C"
