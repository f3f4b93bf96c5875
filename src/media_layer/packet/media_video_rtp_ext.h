/* The send step that fills the hybrid-ARQ element of an RTP packet's
 * header extension (RFC 8285 one-byte elements, profile 0xBEDE): bit 0 of
 * the element's first data octet is set, octets 1-2 get a 16-bit packet
 * counter (random start, one per packet filled) and octets 7-10 a 32-bit
 * count of the bytes sent. The main video path and the auxiliary path
 * count apart; each pair of counters lives for the process. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_VIDEO_RTP_EXT_H
#define DODADA_MEDIA_LAYER_MEDIA_VIDEO_RTP_EXT_H

#include <stdint.h>

/* Element id both send paths give the encoder for the hybrid-ARQ element. */
#define VIDEO_ARQ_EXT_ID 1U
/* The element needs 11 data octets (L of at least 10). */
#define VIDEO_ARQ_EXT_MIN_L 10U

/* 0 when an element of the id with room was filled; 1 when the packet has
 * no such element (it is left as it was). Reads and writes only within the
 * packet. */
uint32_t FillVideoRtpExt(uint8_t *packet, uint32_t length, uint32_t id);
uint32_t FillDataRtpExt(uint8_t *packet, uint32_t length, uint32_t id);

#endif
