/* Media transport: the media sockets of a media session, as media control
 * uses them. Up to five sessions, each with one mixed UDP pair (mode 2) or
 * one pair per media type; RTCP port = RTP port + 1. Every single send and
 * receive passes the relay overlay transport. Free functions over
 * process-wide state; creation, closing and address changes run on the
 * service main thread, sends on the media layer's threads, receives on one
 * thread per started pair. */
#ifndef DODADA_MEDIA_TRANSPORT_RTC_MEDIA_SOCKET_H
#define DODADA_MEDIA_TRANSPORT_RTC_MEDIA_SOCKET_H

#include <stddef.h>
#include <stdint.h>

#include "dodada/export.h"

/* Socket media types. */
#define RTC_MEDIA_SOCKET_AUDIO 0U
#define RTC_MEDIA_SOCKET_VIDEO 1U
#define RTC_MEDIA_SOCKET_AUX 2U
#define RTC_MEDIA_SOCKET_MIXED 3U

/* Socket types of a datagram (RtcMediaSocketType): 0..5 equal the media
 * layer's packet types; 6 is anything on the mixed socket. */
#define RTC_MEDIA_AUDIO_RTP 0U
#define RTC_MEDIA_AUDIO_RTCP 1U
#define RTC_MEDIA_VIDEO_RTP 2U
#define RTC_MEDIA_VIDEO_RTCP 3U
#define RTC_MEDIA_AUX_RTP 4U
#define RTC_MEDIA_AUX_RTCP 5U
#define RTC_MEDIA_MIXED 6U
#define RTC_MEDIA_SOCKET_TYPES 7U
/* Classification result when no negotiated range holds the SSRC. */
#define RTC_MEDIA_TYPE_UNKNOWN 7U

/* Session slots and the port search. */
#define RTC_MEDIA_SOCKET_SESSIONS 5U
#define RTC_MEDIA_PORT_TRIES 50U
/* Socket mode of RtcMediaUpdateLocalAddr: one mixed pair. */
#define RTC_MEDIA_SOCKET_MODE_MIXED 2U

DODADA_EXTERN_C_BEGIN

/* Gets every received packet: media session id, packet type, buffer,
 * length; the media layer's result. */
typedef int (*RtcMediaRecvFunc)(uint32_t sessionId, uint32_t packetType, uint8_t *buffer, uint32_t length);

/* Offered every datagram from the media server on a mixed socket before it
 * is classified (the path measurement's receive entry): 0, a media packet
 * starting *skipLength bytes into the buffer; non-zero, the hook consumed
 * or refused it. */
typedef uint32_t (*RtcMediaServerDatagramHook)(uint32_t sessionId, uint8_t *buffer, uint32_t length,
                                              uint32_t *skipLength);

/* One piece of a gather send. */
typedef struct RtcMediaBuffer {
    const void *data;
    uint32_t length;
} RtcMediaBuffer;

/* 0; -1 when the callback is null (the previous state stays). Resets every
 * slot and starts the overlay. */
int32_t RtcMediaSocketInit(RtcMediaRecvFunc recvCallback);
/* Stops the receive threads still running, resets the slots, stops the
 * overlay. */
void RtcMediaSocketUninit(void);
/* Creates and binds the socket pair of that type for the session on the
 * local address, trying ports upwards from *port; writes the bound RTP
 * port back. 0, or -1 on failure. */
int32_t RtcMediaCreateSocket(uint32_t sessionId, uint32_t mediaType, const char *localAddr, uint16_t *port);
void RtcMediaCloseSocket(uint32_t sessionId, uint32_t mediaType);
/* Frees the session's slot (the caller closes the pairs first). */
void RtcMediaCloseSocketSession(uint32_t sessionId);
/* The media server's address of a pair: the private one while the proxy
 * flag is set; RTCP on port + 1. */
void RtcMediaSetRemoteAddr(uint32_t sessionId, uint32_t mediaType, const char *serverAddr, uint16_t port,
                           const char *privateServerAddr);
/* Re-creates the session's pairs (the mixed one in socket mode 2) on new
 * local ports; sends and receives pause meanwhile. 0, or -1. */
int32_t RtcMediaUpdateLocalAddr(uint32_t sessionId, const char *localAddr, uint32_t socketMode);
/* 1: remote addresses set afterwards are the private server addresses. */
void RtcMediaSetNeedProxy(uint32_t flag);

/* One packet of socket type 0..5 through the overlay: on the mixed pair
 * when the session has one, else on the pair of the type (even types RTP,
 * odd RTCP). Bytes sent; 0 while the local address is being updated; -1
 * for an unknown session or a missing pair; else the send's result. */
int32_t RtcMediaSocketSend(uint32_t sessionId, uint32_t socketType, const uint8_t *buffer, uint32_t length,
                           int32_t flags);
/* One datagram gathered from count pieces, sent with sendmsg past the
 * overlay on the pair of the type (6: the mixed pair). Same results. */
int32_t RtcMediaSocketSendMultiBuffer(uint32_t sessionId, uint32_t socketType, const RtcMediaBuffer *buffers,
                                      uint32_t count, int32_t flags);

/* Receive threads: 0 (also for an unknown session, logged); -1 for a bad
 * media type or when the thread cannot be created. */
int32_t RtcMediaStartRecvThread(uint32_t sessionId, uint32_t mediaType);
void RtcMediaStopRecvThread(uint32_t sessionId, uint32_t mediaType);
/* The hook the mixed receive threads offer the media server's datagrams
 * to; the path measurement (media_ctrl/rtc_entruck.cpp) installs its
 * receive entry when the library is loaded. Without one (null) every
 * datagram is a media packet from its first byte. */
void RtcMediaSetServerDatagramHook(RtcMediaServerDatagramHook hook);
/* Socket type 0..5 of a datagram of at least 12 bytes on the mixed socket
 * of the session, by its header and the negotiated SSRC ranges; 7 when no
 * range holds it. */
uint32_t RtcMediaParseRtpHead(uint32_t sessionId, const uint8_t *datagram, uint32_t length);

/* Datagram counters of a pair (socket types 0..6); 0, -1 for an unknown
 * session or media type. */
typedef struct RtcMediaDatagramCounts {
    uint32_t sent[RTC_MEDIA_SOCKET_TYPES];
    uint32_t sendErrors[RTC_MEDIA_SOCKET_TYPES];
    uint32_t received[RTC_MEDIA_SOCKET_TYPES];
    uint32_t receiveErrors[RTC_MEDIA_SOCKET_TYPES];
    uint32_t sourceMismatches[RTC_MEDIA_SOCKET_TYPES];
} RtcMediaDatagramCounts;
int32_t RtcMediaGetDatagramCounts(uint32_t sessionId, uint32_t mediaType, RtcMediaDatagramCounts *counts);
/* The bound local RTP port of a pair, 0 when it has none. */
uint16_t RtcMediaGetLocalPort(uint32_t sessionId, uint32_t mediaType);

DODADA_EXTERN_C_END

#endif
