// The video transport the client asks for in its NOTIFY_CONFIG values.
#include "signalling/rtc_video_transport.h"

#include <strings.h>

#include <atomic>

#include "support/rtc_log.h"

namespace {

// Starts as vrtp, so a reader gets a usable mode before any name was set. An unknown name returns
// before the store, so the value is always one of the two constants.
std::atomic<uint32_t> g_videoTransport{RTC_VIDEO_TRANSPORT_VRTP};

}  // namespace

extern "C" {

uint32_t RtcAdapterSetVideoTransport(const char *name)
{
    uint32_t mode = 0;
    if (name != nullptr && strcasecmp(name, "netate") == 0) {
        mode = RTC_VIDEO_TRANSPORT_NETATE;
    } else if (name != nullptr && strcasecmp(name, "vrtp") == 0) {
        mode = RTC_VIDEO_TRANSPORT_VRTP;
    } else {
        // Printing a null pointer with %s is undefined, hence the substitute text.
        RTC_LOG_ERR("video transport %s unknown: takes netate or vrtp", name != nullptr ? name : "(none)");
        return 3;
    }
    g_videoTransport.store(mode);
    RTC_LOG_INF("video transport set: %s", mode == RTC_VIDEO_TRANSPORT_VRTP ? "vrtp" : "netate");
    return 0;
}

uint32_t RtcAdapterVideoTransport(void)
{
    return g_videoTransport.load();
}

}  // extern "C"
