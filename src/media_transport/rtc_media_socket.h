/* Media transport: the media sockets of a media session, as media control
 * uses them. */
#ifndef DODADA_MEDIA_TRANSPORT_RTC_MEDIA_SOCKET_H
#define DODADA_MEDIA_TRANSPORT_RTC_MEDIA_SOCKET_H

#include <stdint.h>

#include "dodada/export.h"

/* Socket media types. */
#define RTC_MEDIA_SOCKET_AUDIO 0U
#define RTC_MEDIA_SOCKET_VIDEO 1U
#define RTC_MEDIA_SOCKET_AUX 2U
#define RTC_MEDIA_SOCKET_MIXED 3U

DODADA_EXTERN_C_BEGIN

/* Gets every received packet: media session id, packet type, buffer,
 * length; the media layer's result. */
typedef int (*RtcMediaRecvFunc)(uint32_t sessionId, uint32_t packetType, uint8_t *buffer, uint32_t length);

/* 0; -1 when the callback is null. */
int32_t RtcMediaSocketInit(RtcMediaRecvFunc recvCallback);
void RtcMediaSocketUninit(void);
/* Creates and binds the socket pair of that type for the session on the
 * local address, trying ports upwards from *port; writes the bound RTP
 * port back. 0, or -1 on failure. */
int32_t RtcMediaCreateSocket(uint32_t sessionId, uint32_t mediaType, const char *localAddr, uint16_t *port);
void RtcMediaCloseSocket(uint32_t sessionId, uint32_t mediaType);
/* 1: media sockets go through the relay overlay; 0: direct. */
void RtcMediaSetNeedProxy(uint32_t flag);

DODADA_EXTERN_C_END

#endif
