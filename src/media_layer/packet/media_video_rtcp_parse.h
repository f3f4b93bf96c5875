/* Parsers of the blocks of a received compound RTCP packet, each turning one
 * block into single-stream entries of a table of the split's work area.
 * Every parser reads only within the block and the remaining packet it is
 * given, whatever the length fields say.
 *
 * Common arguments: the block, the out block length (bytes, from the
 * length field), the table with its in/out entry count and capacity (an
 * entry beyond the capacity is dropped), and the bytes left in the packet
 * from the block on. Each returns 0, or 1 when the block is shorter than
 * its type needs, announces more than the packet holds, or has a padding
 * count that leaves nothing valid. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_VIDEO_RTCP_PARSE_H
#define DODADA_MEDIA_LAYER_MEDIA_VIDEO_RTCP_PARSE_H

#include <stdint.h>

#include "media_layer/packet/media_video_rtcp_records.h"

/* 1 and the block type when the block is RTCP (top bit of the first
 * octet set: the second octet) or the video engine's ARQ block (0x01 "ARQ":
 * 207); 0 otherwise, also when fewer than 4 octets are left. */
uint32_t CheckPacketHeader(const uint8_t *block, uint32_t remaining, uint8_t *type);

/* SR: the first SR of a compound makes the 28-byte head entry (SSRC 0);
 * each report block, when the count matches the length, a 52-byte SR
 * entry keyed by the report's SSRC. */
uint32_t VME_ParseSRPacket(const uint8_t *block, uint32_t *blockLen, RtcpSingleBlock *table, uint32_t *count,
                           uint32_t capacity, uint32_t remaining);
/* RR: the same with an 8-byte head and 32-byte report entries. */
uint32_t VME_ParseRRPacket(const uint8_t *block, uint32_t *blockLen, RtcpSingleBlock *table, uint32_t *count,
                           uint32_t capacity, uint32_t remaining);
/* SDES: the whole block into the record; 1 also for a zero capacity or a
 * block longer than a single-stream packet. */
uint32_t VME_ParseSDESPacket(const uint8_t *block, uint32_t *blockLen, RtcpSingleBlock *record, uint32_t *count,
                             uint32_t capacity, uint32_t remaining);
/* BYE and APP: validated and measured only. */
uint32_t VME_ParseBYEPacket(const uint8_t *block, uint32_t *blockLen, uint32_t remaining);
uint32_t VME_ParseAPPPacket(const uint8_t *block, uint32_t *blockLen, uint32_t remaining);
/* XR (a block of type 207 whose first octet has the top bit set, unlike
 * the ARQ block): its receiver reference time (RRTR) and DLRR blocks, which
 * tell the reporter's own NTP time and the answers to it, not any one
 * stream, become one XR packet in the record (the received sender SSRC,
 * those blocks in their order); other blocks are stepped over by their
 * length. The record's length stays 0 when none was kept. A block length
 * beyond the packet ends the walk over the blocks; 1 as the other parsers
 * for a packet its header and padding make unreadable. */
uint32_t VME_ParseXRPacket(const uint8_t *block, uint32_t *blockLen, RtcpSingleBlock *record, uint32_t remaining);
/* RTPFB: a generic NACK becomes one entry of the NACK table (the whole
 * block); TMMBR and TMMBN one 20-byte entry per FCI entry in the TMMB
 * table, with the bit rate in kbit/s. Other message types give nothing. */
uint32_t VME_ParseRTPFBPacket(const uint8_t *block, uint32_t *blockLen, RtcpSingleBlock *nackTable,
                              uint32_t *nackCount, RtcpSingleBlock *tmmbTable, uint32_t *tmmbCount,
                              uint32_t capacity, uint32_t remaining);
/* PSFB: FIR gives one 20-byte entry per FCI entry, RPSI one entry (the
 * block without padding); others (PLI among them) give nothing. */
uint32_t VME_ParsePSFBPacket(const uint8_t *block, uint32_t *blockLen, RtcpSingleBlock *table, uint32_t *count,
                             uint32_t capacity, uint32_t remaining);
/* ARQ: one entry, the whole block, keyed by the media source SSRC. Its
 * length is the 16-bit byte count at offset 4; 0 there gives block length
 * 0 and the result 0 (the split refuses the packet). */
uint32_t VME_ParseARQPacket(const uint8_t *block, uint32_t *blockLen, RtcpSingleBlock *table, uint32_t *count,
                            uint32_t capacity, uint32_t remaining);

/* The bit rate of an MxTBR word in kbit/s: mantissa << exponent, over 1024,
 * saturated at 0xFFFFFFFF. */
uint32_t RtcpMxTbrToKbps(uint32_t word);

#endif
