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
 * packets cost at most one search per pause. RFC 3711's replay check stays
 * in force; a stream it locks out for good (a burst of far-off sequence
 * numbers moved its window and counter, or the sender started its
 * numbering over) is resynchronised: after VIDEO_SRTP_RESYNC_RUN failures
 * in a row and VIDEO_SRTP_RESYNC_MS without a packet of it passing, a
 * fresh session of its SSRC is tried on the failing packet (counters from
 * VIDEO_ROC_SEARCH_WINDOW above the stream's down to
 * VIDEO_SRTP_RESYNC_ROC_SPAN below it), and replaces the old one when the
 * packet authenticates. Forged packets cannot cause it (they never
 * authenticate), and while real packets pass no replay can; a packet from
 * before the one that resynchronised the stream is refused until the
 * stream has moved a replay window on (the fresh session has no history of
 * them). Packets in the engine's ARQ
 * format (0x01 "ARQ") travel in clear both ways, as the engine sends them.
 * On a protected path the clear exemption covers the leading ARQ block
 * alone (its declared length, 44 to 84 bytes): the blocks after it must
 * pass SRTCP as a packet of their own, else they are dropped and counted
 * (recvRtcpClearTailDropped) and only the ARQ block is split; a clear ARQ
 * block never reaches the TMMBR handling. Of the ARQ blocks of one packet
 * only the first is taken (recvArqSkipped counts the others). */
#ifndef DODADA_MEDIA_LAYER_MEDIA_VIDEO_PACKET_PATHS_H
#define DODADA_MEDIA_LAYER_MEDIA_VIDEO_PACKET_PATHS_H

#include <stdint.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "media_layer/packet/media_video_rtcp_records.h"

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
/* A stream whose packets keep failing (authentication or replay) is
 * resynchronised with a fresh session once this many have failed in a row
 * and no packet of it has passed for VIDEO_SRTP_RESYNC_MS; while it keeps
 * failing it tries again at most once per VIDEO_SRTP_RESYNC_MS. */
#define VIDEO_SRTP_RESYNC_RUN 64U
#define VIDEO_SRTP_RESYNC_MS 1000
/* Counters a resynchronisation tries below the stream's one (above it,
 * VIDEO_ROC_SEARCH_WINDOW). */
#define VIDEO_SRTP_RESYNC_ROC_SPAN 1024U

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
    uint32_t recvRtcpClearTailDropped; /* packets whose blocks after a clear ARQ block failed SRTCP */
    uint32_t recvArqSkipped;   /* ARQ blocks after the first of a packet */
    uint32_t srtpResyncTries;  /* fresh sessions tried for a failing stream */
    uint32_t srtpResyncs;      /* ... that took the packet */
};

struct VideoPacketState {
    /* The receive path takes one packet at a time. */
    std::mutex recvLock;
    uint8_t rtcpBuffer[VIDEO_RECV_RTCP_MAX] = {};
    /* Made on the first received RTCP packet, kept for the object's life. */
    std::unique_ptr<rtcpSRData[]> rtcpSplit;
    /* Per down-stream slot: the SSRC whose search failed and until when
     * its failing packets are dropped without a search. */
    uint32_t pausedSsrc[25] = {};
    int64_t pausedUntilMs[25] = {};
    /* Per down-stream slot: the SSRC of the failure run, its failed packets
     * in a row, when a packet of it last passed and when a resync was last
     * tried. */
    uint32_t failRunSsrc[25] = {};
    uint32_t failRun[25] = {};
    int64_t lastPassedMs[25] = {};
    int64_t resyncTriedMs[25] = {};
    /* After a resynchronisation: the sequence number of the packet that
     * made it, before which nothing passes until the stream has moved
     * a replay window beyond it (the fresh session has no history). */
    uint16_t resyncFloorSeq[25] = {};
    bool resyncFloorOn[25] = {};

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
    std::atomic<uint32_t> replayCount{0};  /* RTP packets received twice (their lines are paced) */
    std::atomic<uint32_t> rocSetErrCount{0};
    std::atomic<uint32_t> rtcpDiscardCount{0};
    std::atomic<uint32_t> firSentCount{0};
    std::atomic<uint32_t> tmmbrReceived{0};
    std::atomic<uint32_t> tmmbnReceived{0};
    std::atomic<uint32_t> recvRtcpClearTailDropped{0};
    std::atomic<uint32_t> recvArqSkipped{0};
    std::atomic<uint32_t> srtpResyncTries{0};
    std::atomic<uint32_t> srtpResyncs{0};
    /* Key-frame requests the engine's decoders made for this object. */
    std::atomic<uint64_t> keyFrameRequests{0};

    VideoPacketCounts Snapshot() const
    {
        return VideoPacketCounts{rtpSent.load(),       rtpSendErr.load(),      rtpDropped.load(),
                                 rtcpSent.load(),      rtcpDropped.load(),     recvRtpDropped.load(),
                                 recvRtcpDropped.load(), rocSearches.load(),   rocRecovered.load(),
                                 rocPausedDrops.load(), tmmbrReceived.load(),  tmmbnReceived.load(),
                                 recvRtcpClearTailDropped.load(), recvArqSkipped.load(),
                                 srtpResyncTries.load(), srtpResyncs.load()};
    }
};

#endif
