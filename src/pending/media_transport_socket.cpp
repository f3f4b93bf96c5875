// Placeholders until the media sockets are built: the socket layer starts
// and stops with a warning (so media control and the service run), and no
// socket can be created.
#include "media_transport/rtc_media_socket.h"
#include "support/rtc_log.h"

extern "C" {

int32_t RtcMediaSocketInit(RtcMediaRecvFunc recvCallback)
{
    if (recvCallback == nullptr) {
        return -1;
    }
    RTC_LOG_WARN("%s is not built: no media socket will be created", __func__);
    return 0;
}

void RtcMediaSocketUninit(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
}

int32_t RtcMediaCreateSocket(uint32_t, uint32_t mediaType, const char *, uint16_t *)
{
    RTC_LOG_WARN("%s is not built: media type %u has no socket", __func__, mediaType);
    return -1;
}

void RtcMediaCloseSocket(uint32_t, uint32_t)
{
    RTC_LOG_WARN("%s is not built", __func__);
}

void RtcMediaSetNeedProxy(uint32_t)
{
    RTC_LOG_WARN("%s is not built: the proxy choice of the media sockets is not kept", __func__);
}

}  // extern "C"
