/* The compound RTCP packets the media layer sends itself to ask for and
 * confirm bandwidth: RR without report blocks, SDES with the CNAME "VME",
 * and an RTPFB TMMBR (message type 3) or TMMBN (4) with one FCI entry per
 * stream (RFC 5104; the measured overhead is always 0). */
#ifndef DODADA_MEDIA_LAYER_MEDIA_VIDEO_RTCP_BUILD_H
#define DODADA_MEDIA_LAYER_MEDIA_VIDEO_RTCP_BUILD_H

#include <stdint.h>

#include "media_layer/packet/media_video_rtcp_records.h"

/* Longest CNAME text an SDES chunk carries; a longer one is cut. */
#define RTCP_SDES_TEXT_MAX 255U
/* Most entries a TMMBR or TMMBN packet built here carries. */
#define RTCP_TMMB_BUILD_MAX 25U

/* Each writes the whole compound at the start of buffer; *length is the
 * buffer's size on entry and the packet's length on return. 1, nothing
 * written, for more than 25 entries, null arguments or a buffer too small. */
uint32_t BuildTmmbrCompound(uint32_t senderSsrc, const RtcpBandwidthEntry *entries, uint32_t count, uint8_t *buffer,
                            uint32_t *length);
uint32_t BuildTmmbnCompound(uint32_t senderSsrc, const RtcpBandwidthEntry *entries, uint32_t count, uint8_t *buffer,
                            uint32_t *length);

/* The parts, each appended at *length (the bytes used so far) within
 * capacity; 1 when it does not fit. */
uint32_t buildRR(uint8_t *buffer, uint32_t capacity, uint32_t *length, uint32_t ssrc);
uint32_t buildSDES(uint8_t *buffer, uint32_t capacity, uint32_t *length, uint32_t ssrc, const char *text);
uint32_t buildTMMBR(uint8_t *buffer, uint32_t capacity, uint32_t *length, uint32_t ssrc,
                    const RtcpBandwidthEntry *entries, uint32_t count);
uint32_t buildTMMBN(uint8_t *buffer, uint32_t capacity, uint32_t *length, uint32_t ssrc,
                    const RtcpBandwidthEntry *entries, uint32_t count);

/* The MxTBR word of a bit rate in kbit/s (1 kbit = 1024 bit): the largest
 * 17-bit mantissa with the smallest exponent, overhead 0. */
uint32_t RtcpKbpsToMxTbr(uint32_t kbps);

#endif
