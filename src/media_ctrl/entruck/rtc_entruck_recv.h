/* The path measurement's receive entry on the mixed socket: the media
 * transport's receive thread calls it through the datagram hook
 * (RtcMediaSetServerDatagramHook, media_transport/rtc_media_socket.h) that
 * rtc_entruck.cpp installs when the library is loaded. */
#ifndef DODADA_MEDIA_CTRL_RTC_ENTRUCK_RECV_H
#define DODADA_MEDIA_CTRL_RTC_ENTRUCK_RECV_H

#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* Offers a datagram from the media server to the path measurement. 0: a
 * media packet, starting *skipLength bytes into the buffer; non-zero: the
 * measurement consumed or refused it. */
uint32_t RtcEntruckRecvPkt(uint32_t sessionId, uint8_t *buffer, uint32_t length, uint32_t *skipLength);

DODADA_EXTERN_C_END

#endif
