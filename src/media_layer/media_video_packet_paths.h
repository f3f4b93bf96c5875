/* State of the main video object's packet paths: the fixed buffers of the
 * receive path, the per-stream pause of the rollover-counter search, the
 * split output area of received RTCP and the counters of what was sent,
 * dropped and recovered.
 *
 * Safe forms of the paths: a packet whose SRTP or SRTCP protection fails
 * is dropped and counted, never sent in clear; with receive SRTP on, every
 * received RTCP packet is unprotected first (a TMMBR inside does not exempt
 * it) and dropped when that fails; a stream whose rollover-counter search
 * failed does not search again for VIDEO_ROC_SEARCH_PAUSE_MS, so forged
 * packets cost at most one search per pause. Packets in the engine's ARQ
 * format (0x01 "ARQ") travel in clear both ways, as the engine sends them;
 * a clear ARQ packet taken on a protected path is given to the streams but
 * never to the TMMBR handling. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_VIDEO_PACKET_PATHS_H
#define DODADA_MEDIA_LAYER_MEDIA_VIDEO_PACKET_PATHS_H

#include <stdint.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "media_layer/media_video_rtcp_records.h"

/* Receive buffer of one RTP packet: the longest packet taken. */
#define VIDEO_RECV_RTP_MAX 1500U
/* Send buffer of one protected packet. */
#define VIDEO_SEND_BUFFER_LEN 2000U
/* Received RTCP: what is taken (with its SRTCP trailer) and the longest
 * packet after unprotect. */
#define VIDEO_RECV_RTCP_MAX 2000U
#define VIDEO_RECV_RTCP_PLAIN_MAX 1500U
/* Single-stream packets a received RTCP packet is split into. */
#define VIDEO_RTCP_SPLIT_MAX 20U
/* Rollover-counter values tried either side of the current one. */
#define VIDEO_ROC_SEARCH_WINDOW 20U
/* How long a stream whose search failed drops failing packets at once. */
#define VIDEO_ROC_SEARCH_PAUSE_MS 100

/* A snapshot of the counters. */
struct VideoPacketCounts {
    uint32_t rtpSent;          /* handed to the send function */
    uint32_t rtpSendErr;       /* the send function answered negative */
    uint32_t rtpDropped;       /* no up stream, or protection failed */
    uint32_t rtcpSent;
    uint32_t rtcpDropped;      /* engine TMMBR/TMMBN, SSRC 0, protection failed */
    uint32_t recvRtpDropped;   /* refused, unknown SSRC or not unprotected */
    uint32_t recvRtcpDropped;  /* not unprotected, bad length or bad split */
    uint32_t rocSearches;      /* searches run */
    uint32_t rocRecovered;     /* searches that found the counter */
    uint32_t rocPausedDrops;   /* failing packets dropped during a pause */
    uint32_t tmmbrReceived;    /* received TMMBR entries */
    uint32_t tmmbnReceived;    /* received TMMBN entries */
};

struct VideoPacketState {
    /* The receive path takes one packet at a time. */
    std::mutex recvLock;
    uint8_t rtpBuffer[VIDEO_RECV_RTP_MAX] = {};
    uint8_t rtcpBuffer[VIDEO_RECV_RTCP_MAX] = {};
    /* Made on the first received RTCP packet, kept for the object's life. */
    std::unique_ptr<rtcpSRData[]> rtcpSplit;
    /* Per down-stream slot: the SSRC whose search failed and until when
     * its failing packets are dropped without a search. */
    uint32_t pausedSsrc[25] = {};
    int64_t pausedUntilMs[25] = {};

    std::atomic<uint32_t> rtpSent{0};
    std::atomic<uint32_t> rtpSendErr{0};
    std::atomic<uint32_t> rtpDropped{0};
    std::atomic<uint32_t> rtcpSent{0};
    std::atomic<uint32_t> rtcpDropped{0};
    std::atomic<uint32_t> recvRtpDropped{0};
    std::atomic<uint32_t> recvRtcpDropped{0};
    std::atomic<uint32_t> rocSearches{0};
    std::atomic<uint32_t> rocRecovered{0};
    std::atomic<uint32_t> rocPausedDrops{0};
    std::atomic<uint32_t> rocErrCount{0};
    std::atomic<uint32_t> rocSetErrCount{0};
    std::atomic<uint32_t> rtcpDiscardCount{0};
    std::atomic<uint32_t> firSentCount{0};
    std::atomic<uint32_t> tmmbrReceived{0};
    std::atomic<uint32_t> tmmbnReceived{0};
    /* Key-frame requests the engine's decoders made for this object. */
    std::atomic<uint64_t> keyFrameRequests{0};

    VideoPacketCounts Snapshot() const
    {
        return VideoPacketCounts{rtpSent.load(),       rtpSendErr.load(),      rtpDropped.load(),
                                 rtcpSent.load(),      rtcpDropped.load(),     recvRtpDropped.load(),
                                 recvRtcpDropped.load(), rocSearches.load(),   rocRecovered.load(),
                                 rocPausedDrops.load(), tmmbrReceived.load(),  tmmbnReceived.load()};
    }
};

#endif
