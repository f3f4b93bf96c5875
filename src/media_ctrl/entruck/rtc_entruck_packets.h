/* In-band media-path measurement: the packet formats (big-endian) and the
 * measurement clock.
 *
 * - Measured media packet: a 16-byte header (AB CD, packets of the period,
 *   period number, period length s, send time, RTP timestamp) in front of
 *   an RTP packet.
 * - Report: a 12-byte head (DC BA, cell count, 0, send time, SSRC) and 1 to
 *   8 cells of 116 bytes, one per node that saw the period.
 * - Acknowledgement: 24 bytes (DC FE 03 00, SSRC, period number, period
 *   length, echoed report time, receive time, answer time).
 *
 * Measurement time is the wall clock in units of 100 us, cut to 32 bits. */
#ifndef DODADA_MEDIA_CTRL_RTC_ENTRUCK_PACKETS_H
#define DODADA_MEDIA_CTRL_RTC_ENTRUCK_PACKETS_H

#include <stdint.h>

#include "dodada/export.h"

#define ENTRUCK_SMP_HEADER_LEN 16U
#define ENTRUCK_REPORT_HEAD_LEN 12U
#define ENTRUCK_CELL_LEN 116U
#define ENTRUCK_MAX_CELLS 8U
#define ENTRUCK_REPORT_MAX_LEN (ENTRUCK_REPORT_HEAD_LEN + ENTRUCK_CELL_LEN * ENTRUCK_MAX_CELLS)
#define ENTRUCK_CLIENT_REPORT_LEN (ENTRUCK_REPORT_HEAD_LEN + ENTRUCK_CELL_LEN)
#define ENTRUCK_ACK_LEN 24U
#define ENTRUCK_NODE_ID_LEN 64U
#define ENTRUCK_RTP_HEAD_LEN 12U

/* Cell fields (offsets in a cell). */
#define ENTRUCK_CELL_ECHO 76U
#define ENTRUCK_CELL_RECV_BLOCK 92U
#define ENTRUCK_CELL_JITTER 94U
#define ENTRUCK_CELL_DELAY 96U
#define ENTRUCK_CELL_RECV_PKTS 100U
#define ENTRUCK_CELL_RECV_KB 102U
#define ENTRUCK_CELL_SEND_BLOCK 104U
#define ENTRUCK_CELL_PERIOD 106U
#define ENTRUCK_CELL_START 108U
#define ENTRUCK_CELL_SEND_PKTS 112U
#define ENTRUCK_CELL_SEND_KB 114U

DODADA_EXTERN_C_BEGIN

/* Measurement time: wall-clock microseconds / 100, cut to 32 bits. */
uint32_t RtcEntruckGetTime(void);
/* Signed distance from a to b on the 32-bit circle (positive: b later). */
int32_t EntruckWrapDiff(uint32_t a, uint32_t b);
/* The RTCP packet kind of a media type: 0 -> 1, 1 -> 3, 2 -> 5, else 0. */
uint32_t RtcEntruckGetPktType(uint32_t mediaType);

/* Classification by the first two bytes: 16, 12 and 24 for a measured
 * media packet, a report and an acknowledgement; 0 otherwise. */
uint32_t RtcEntruckCheckSmpHeader(const uint8_t *packet, uint32_t length);
uint32_t RtcEntruckCheckReportHeader(const uint8_t *packet, uint32_t length);
uint32_t RtcEntruckCheckMetaHeader(const uint8_t *packet, uint32_t length);

DODADA_EXTERN_C_END

#ifdef __cplusplus
namespace entruck {

inline void Put16(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
inline void Put32(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}
inline uint32_t Get16(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) << 8 | p[1];
}
inline uint32_t Get32(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}

}  // namespace entruck
#endif

#endif
