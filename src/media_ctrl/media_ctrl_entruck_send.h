/* Media control: the path measurement's reports and acknowledgements sent
 * on a session's mixed socket pair, each followed by an 8-byte private head
 * (FF 01, 0 RTP or 1 RTCP, 1 audio / 0 video / 2 data, four zero bytes) and
 * past the overlay transport. */
#ifndef DODADA_MEDIA_CTRL_MEDIA_CTRL_ENTRUCK_SEND_H
#define DODADA_MEDIA_CTRL_MEDIA_CTRL_ENTRUCK_SEND_H

#include <stdint.h>

#include "dodada/export.h"

#define MEDIA_CTRL_PRIVATE_HEAD_LEN 8U

DODADA_EXTERN_C_BEGIN

/* The two head bytes of a packet kind (0 to 5): 0, or -1 for another kind. */
int32_t MediaCtrlGetSocketTypeByPktType(uint32_t pktType, uint8_t *rtpOrRtcp, uint8_t *mediaByte);
/* Bytes sent (length + 8); 1 for a refused kind or a short send; -1 when no
 * control block has the session. */
int32_t MediaCtrlSendEntruckPkt(int32_t sessionId, int32_t pktType, const uint8_t *packet, int32_t length);

DODADA_EXTERN_C_END

#endif
