/* Header readers of RTP and RTCP packets. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_RTP_H
#define DODADA_MEDIA_LAYER_MEDIA_RTP_H

#include <stdint.h>

#define RTP_DEFAULT_HEAD_LEN 12U
#define RTCP_DEFAULT_HEAD_LEN 8U

/* The RTCP packet type (second byte); 0 for a null or short packet. */
uint8_t GetRtcpPacketPtType(const uint8_t *packet, uint32_t length);
/* The RTCP sender SSRC (bytes 4..7); 0 for a null or short packet. */
uint32_t GetRtcpPacketSsrc(const uint8_t *packet, uint32_t length);
/* The RTP SSRC (bytes 8..11); 0 for a null or short packet. */
uint32_t GetRtpPacketSsrc(const uint8_t *packet, uint32_t length);

#endif
