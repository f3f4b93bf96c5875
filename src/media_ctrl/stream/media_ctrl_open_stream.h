/* Media control: opening a joined room's streams with their channel and
 * SRTP parameters, the receive threads of the room's media sockets, the two
 * closes (leave, rejoin), the packet send callback of the media layer, the
 * path-measurement send and the stream-change bookkeeping. Service main
 * thread, except the two sends (media-layer and measurement threads). */
#ifndef DODADA_MEDIA_CTRL_MEDIA_CTRL_OPEN_STREAM_H
#define DODADA_MEDIA_CTRL_MEDIA_CTRL_OPEN_STREAM_H

#include <stdint.h>

#include "control_base/media_ctrl_cb.h"
#include "dodada/export.h"
#include "media_layer/common/media_chan_records.h"

/* Length of the private head behind a path-measurement packet. */
#define MEDIA_CTRL_ENTRUCK_HEAD_LEN 8U
/* Short measurement sends are logged once per this many. */
#define MEDIA_CTRL_ENTRUCK_SHORT_LOG_EVERY 5000U

DODADA_EXTERN_C_BEGIN

uint32_t MediaCtrlOpenStream(MediaCtrlCbId id, const MediaCtrlSdpInfo *negotiated, uint32_t isNetWorkTestJoin);
/* 0, or 1 for a missing argument or a suite other than AES128-80. */
uint32_t MediaCtrlGetSrtpParam(const MediaCtrlSdpInfo *negotiated, MediaChanParam *chan);

uint32_t MediaCtrlStartSocketRecv(uint32_t sessionId, uint32_t audio, uint32_t video,
                                  const MediaCtrlSdpInfo *negotiated);
void MediaCtrlStopSocketRecv(uint32_t sessionId, uint32_t audio, uint32_t video, uint32_t aux, uint32_t portMode);
void MediaCtrlCloseSocket(uint32_t sessionId);

/* Closes streams, capture (unless previewing), session (unless previewing)
 * and sockets. The wait for the media layer's closes is bounded by
 * MEDIA_CTRL_CLOSE_WAIT_MS: when it runs out the close is finished all the
 * same and the result is 1. 0, 1, or 3 without a block. */
uint32_t MediaCtrlCloseStream(MediaCtrlCbId id, uint32_t keepAudioRecv);
/* Drops streams and sockets, keeps session, capture, default-stream timer
 * and tables. Results as MediaCtrlCloseStream. */
uint32_t MediaCtrlCloseStreamForReJoin(MediaCtrlCbId id);

/* The media layer's send callback: the socket send's byte count. No
 * allocation. */
int32_t MediaCtrlSendPktCallBack(MediaSessionId sessionId, MediaPacketType packetType, const uint8_t *packet,
                                 uint32_t length);
/* Sends a measurement packet with the 8-byte private head behind it:
 * length + 8 when sent whole, 1 refused kind or short send, -1 no block
 * with that session. */
int32_t MediaCtrlSendEntruckPkt(int32_t sessionId, int32_t packetType, const uint8_t *packet, int32_t length);
/* Byte 2 (0 RTP, 1 RTCP) and byte 3 (1 audio, 0 video, 2 data) of the head;
 * -1 for another kind. */
int32_t MediaCtrlGetSocketTypeByPktType(uint32_t packetType, uint8_t *rtpOrRtcp, uint8_t *media);
/* Short measurement sends since the last stream open or close. */
uint32_t MediaCtrlGetEntruckShortSendCount(void);

DODADA_EXTERN_C_END

#endif
