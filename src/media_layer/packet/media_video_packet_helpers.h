/* The SRTP steps both video objects' packet paths share (the main camera
 * object with its many streams, the screen-share object with one up and
 * one down stream): protecting an outgoing RTP or RTCP packet, unprotecting
 * a received one with the rollover-counter search. Each works on the
 * caller's VideoPacketState (buffers, per-slot search pause, counters), so
 * every object keeps its own.
 *
 * The safe forms are those of media_video_packet_paths.h: a packet whose
 * protection fails is dropped and counted, never sent in clear; a stream
 * whose search failed does not search again for VIDEO_ROC_SEARCH_PAUSE_MS;
 * after a search the counter in force stays the stream's (the one found,
 * or the old one when none was). */
#ifndef DODADA_MEDIA_LAYER_MEDIA_VIDEO_PACKET_HELPERS_H
#define DODADA_MEDIA_LAYER_MEDIA_VIDEO_PACKET_HELPERS_H

#include <stdint.h>

#include <atomic>

#include "media_layer/packet/media_video_packet_paths.h"

class CRTCVideoSrtp;
class CRTCVideoDownStream;
class RtpHeartbeat;

/* A received RTP packet on a path with a heartbeat: a heartbeat (its
 * marker and payload type) goes to the heartbeat object, which clears the
 * silence count itself (on a protected path only when it authenticates),
 * and true is returned; any other packet clears the silence count and
 * false is returned. Without a heartbeat object: false. */
bool VideoTakeHeartbeat(RtpHeartbeat *heartbeat, const uint8_t *packet, uint32_t length);

/* Readers of the fixed RTP header. */
uint32_t VideoRtpSsrc(const uint8_t *packet);

/* An outgoing RTP packet of ssrc already copied into buffer (room
 * VIDEO_SEND_BUFFER_LEN): stamps the send-counter element of extId (from
 * the auxiliary path's counters for a share packet, else from the main
 * path's: FillDataRtpExt, FillVideoRtpExt), records
 * the sequence number in the SRTP object's last-packet table and, with
 * protect, protects it in the SSRC's send slot (a changed counter is noted
 * in lastRoc and logged). 0 and *sendLen, or -1: protection failed, the
 * packet is counted in state.rtpDropped and must not be sent. */
int32_t VideoPrepareRtpForSend(CRTCVideoSrtp *srtp, uint32_t protect, uint32_t extId, bool auxiliary, uint32_t ssrc,
                               uint8_t *buffer, uint32_t length, int32_t *sendLen, std::atomic<uint32_t> &lastRoc,
                               VideoPacketState &state, uint32_t module);

/* An outgoing RTCP packet: with protect (and not the engine's clear ARQ
 * format) a protected copy in buffer (room VIDEO_SEND_BUFFER_LEN) becomes
 * *out, else the packet itself. 0, or -1: protection failed, counted in
 * state.rtcpDropped, nothing to send. */
int32_t VideoProtectRtcpForSend(CRTCVideoSrtp *srtp, uint32_t protect, const uint8_t *packet, uint32_t length,
                                uint8_t *buffer, const uint8_t **out, int32_t *outLen, VideoPacketState &state,
                                uint32_t module);

/* The writable buffer a received packet is unprotected in: data holds a
 * copy of the packet, in capacity bytes. */
struct VideoRecvBuffer {
    uint8_t *data;
    uint32_t capacity;
};

/* A received RTP packet (packet, length) of the down stream in slot whose
 * copy is in out: unprotects it there in the SSRC's receive slot and, on an
 * authentication or replay failure, searches the rollover counter (at most
 * one search per pause and stream, each try on a fresh copy of packet);
 * keeps the stream's failure count and recorded counter. 0 and the plain
 * length, or -1 (drop). */
int32_t VideoRecvUnprotectRtp(CRTCVideoSrtp *srtp, VideoPacketState &state, uint32_t slot,
                              CRTCVideoDownStream *stream, uint32_t ssrc, const uint8_t *packet, uint32_t length,
                              VideoRecvBuffer out, uint32_t *plainLen, uint32_t module);

/* A received RTCP packet (at most VIDEO_RECV_RTCP_MAX) copied into
 * state.rtcpBuffer and, with recvSrtp, unprotected. With recvSrtp a packet
 * that starts with the engine's clear ARQ block keeps that block (44 to 84
 * bytes by its length field; other lengths drop the packet); the bytes
 * after it are unprotected as an SRTCP packet of their own and follow the
 * block in the buffer, or, when that fails, are dropped and counted in
 * state.recvRtcpClearTailDropped. *trusted is false when a clear block came
 * without authenticated blocks behind it. 0 with the plain length (at most
 * VIDEO_RECV_RTCP_PLAIN_MAX) and *trusted, or -1 (dropped, counted). */
int32_t VideoRecvUnprotectRtcp(CRTCVideoSrtp *srtp, uint32_t recvSrtp, VideoPacketState &state, const uint8_t *packet,
                               uint32_t length, uint32_t *plainLen, bool *trusted, uint32_t module);

#endif
