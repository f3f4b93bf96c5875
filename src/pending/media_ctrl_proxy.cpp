// Placeholder until media control is built: the proxy choice of the media
// sockets is not kept.
#include "media_ctrl/media_ctrl_proxy.h"
#include "support/rtc_log.h"

extern "C" void MediaCtrlSetNeedProxy(uint32_t)
{
    RTC_LOG_WARN("%s is not built", __func__);
}
