/* The split of a received compound RTCP packet into single-stream packets,
 * one per stream SSRC, each a small compound of its own: the report block
 * that concerns the stream (under the report's head), the sender's SDES and
 * BYE, and the feedback addressed to the stream. TMMBR and TMMBN entries go
 * to a table of their own.
 *
 * How compounds beyond the usual are split:
 * - a block type outside 200..207 is stepped over by its length field;
 * - of an extended report (XR) only its receiver reference time and DLRR
 *   blocks are carried, on every packet as SDES is (they tell the
 *   reporter's clock and the answers to it, not one stream); the last XR
 *   holding one wins;
 * - of several SR (RR) blocks the first makes the head, and the report
 *   blocks of the others become per-SSRC packets on it; an SR and an RR
 *   together give the SR's packets first, then the RR's; feedback entries
 *   join the first of the two;
 * - only the first ARQ block is taken (the engine builds one per packet and
 *   reads nothing after it), so one packet asks for at most 32
 *   retransmissions of one stream; later ARQ blocks are counted in the work
 *   area's uiArqSkipped;
 * - everything stays within the table capacities, the output capacity and
 *   1500 bytes per packet; what does not fit is dropped. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_VIDEO_RTCP_SPLIT_H
#define DODADA_MEDIA_LAYER_MEDIA_VIDEO_RTCP_SPLIT_H

#include <stdint.h>

#include "media_layer/packet/media_video_rtcp_records.h"

/* Splits packet into output (at most capacity packets, count in
 * *outCount) and adds the TMMBR and TMMBN entries to *tmmbr (which the
 * caller clears). 0 when the split ran (the count may be 0); 1 when an
 * argument is null ("rtcpBlockData is NULL") or a block of length 0 was
 * met. A malformed block ends the walk; what came before it is split. */
uint32_t VME_ParseRtcpToSingleStreamForZD84(const uint8_t *packet, uint32_t length, rtcpSRData *output,
                                            uint32_t *outCount, uint32_t capacity, FbTmmbrInfo *tmmbr,
                                            rtcpBlockData *work);

/* The assembly steps. */
/* Copies the entries of one report table into the work area's packets
 * (packet 0 is the head). */
void VME_CopyPacketData(rtcpBlockData *work, uint32_t table);
/* Adds SDES, BYE and the XR record (when xr is set and holds a packet) to
 * each packet, places the feedback entries (when feedback is set) and
 * appends packets 1.. to output from *outCount on. */
void VME_HandleSrRrPacket(rtcpBlockData *work, const RtcpSingleBlock *sdes, bool hasSdes,
                          const RtcpSingleBlock *bye, bool hasBye, const RtcpSingleBlock *xr, bool feedback,
                          rtcpSRData *output, uint32_t *outCount, uint32_t capacity);
/* Places the entries of one feedback table (NACK, PSFB, ARQ) on the
 * packets of their SSRC, or on new packets made from the head. */
void VME_HandleFeedbackPacket(rtcpBlockData *work, uint32_t outputRoom);
void VME_HandlePsfbPacket(rtcpBlockData *work, uint32_t outputRoom);
void VME_HandleArqPacket(rtcpBlockData *work, uint32_t outputRoom);
/* Copies the TMMBR and TMMBN entries, at most 25 of each. */
void BuildFbTmmbrInfo(const rtcpBlockData *work, FbTmmbrInfo *tmmbr);

#endif
