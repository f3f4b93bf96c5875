/* SRTP of a media session's video: one libsrtp2 session per SSRC (6 send
 * slots for the layers and the auxiliary stream, 51 receive slots), one
 * session for every sent RTCP packet and one for every received one. A
 * stream's session can be made again alone (fresh rollover counter and
 * replay window), and each stream's rollover counter can be read and set
 * so that the receive paths can resynchronise a drifted stream. The object
 * also keeps the last sequence number sent per up stream, so that a stream
 * added again continues its sequence.
 *
 * SSRCs are bound to slots by the first lookup, under one table lock, so two
 * streams never share a slot; every use of a libsrtp2 session holds that
 * slot's own lock. Enable, disable and re-init run on one thread (the video
 * message thread); protect, unprotect and the lookups on any. The SRTP
 * record is the video engine's (its header only; nothing of it is called).
 * A receive stream locked out by its replay state (see
 * VME_SrtpResyncRecvStream) can be given a fresh session alone; so can
 * the stream of a received RTCP sender that the SRTCP replay state locked
 * out (media_srtp_lockout.h). */
#ifndef DODADA_MEDIA_LAYER_MEDIA_VIDEO_SRTP_H
#define DODADA_MEDIA_LAYER_MEDIA_VIDEO_SRTP_H

#include <srtp2/srtp.h>
#include <stdint.h>

#include <mutex>

#include "media_layer/common/media_chan_records.h"
#include "media_layer/srtp/media_srtp_lockout.h"
#include "video_engine/api/vme_v_enc_api.h"

#define VIDEO_SRTP_SEND_SLOTS 6U
#define VIDEO_SRTP_RECV_SLOTS 51U
#define VIDEO_SRTP_SLOTS (VIDEO_SRTP_SEND_SLOTS + VIDEO_SRTP_RECV_SLOTS)
/* Last sequence number of a slot or up stream that has none. */
#define VIDEO_SRTP_NO_SN 0x10000U
/* Sequence numbers and timestamp high halves kept per receive slot. */
#define VIDEO_SRTP_STAT_RING 25U
/* Statistics lines come with every this many packets or failures. */
#define VIDEO_SRTP_STAT_PERIOD 10000U
/* The replay window of every video session. */
#define VIDEO_SRTP_WINDOW 4096U

/* Statistics of one receive slot (64 words). */
typedef struct VideoSrtpRecvStat {
    uint32_t uiSsrc;
    uint32_t auiSn[VIDEO_SRTP_STAT_RING];
    uint32_t auiTsHigh[VIDEO_SRTP_STAT_RING];
    uint32_t uiRingIndex;
    uint32_t uiLastSn;
    uint32_t uiLastTsHigh;
    uint32_t uiPkts;
    uint32_t uiErrPkts;
    uint32_t uiErrAuth;    /* libsrtp2 status 7 */
    uint32_t uiErrReplay;  /* status 9 */
    uint32_t uiErrOld;     /* status 10 */
    uint32_t uiRecvMaxSn;
    uint32_t uiMyRoc;
    uint32_t uiReserved;
    uint64_t ullRocResult; /* highest ROC << 16 | sequence number seen */
} VideoSrtpRecvStat;

/* Starts libsrtp2 for the media layer's video (one reference of the
 * process-wide switch). 0 or libsrtp2's status. */
int32_t VME_SvcSrtpInit(void);
/* Gives the reference back. 0, or -1 when none was taken. */
int32_t VME_SvcSrtpUninit(void);

/* The session record of one direction's negotiated key (the suites of the
 * heartbeats: 1 is AES-CM-128 with a 10-byte tag, 2 with a 4-byte tag);
 * false, record untouched, for an unknown suite or a key that does not fit. */
bool VideoSrtpParamsOfKey(const MediaSrtpKeyParam *key, VME_V_SRTP_PARAMS *params);

class CRTCVideoSrtp {
public:
    CRTCVideoSrtp();
    /* Frees every session still held. */
    virtual ~CRTCVideoSrtp();
    CRTCVideoSrtp(const CRTCVideoSrtp &) = delete;
    CRTCVideoSrtp &operator=(const CRTCVideoSrtp &) = delete;

    /* Makes the RTCP session and the sessions of every slot of the
     * direction (bSend 1 send, 0 receive) with one policy: SSRC any
     * outbound, the params' crypto for RTP, AES-CM for RTCP, the params'
     * key, no MKI, the params' window, repeated transmission allowed. 0, 1
     * for a null or unusable record (cipher other than 0/1, authentication
     * other than 0/3, key longer than the record), or the first failing
     * srtp_create status (the sessions made so far stay). */
    int32_t VME_EnableSvcSrtp(const VME_V_SRTP_PARAMS *params, uint32_t bSend);
    /* Frees the direction's sessions and slots and clears its key; 0. */
    int32_t VME_DisableSvcSrtp(uint32_t bSend);

    /* Slot of an SSRC, binding a free one to an unknown SSRC; 6 (51) for
     * SSRC 0 or when every slot is bound. */
    uint32_t srtpGetSend(uint32_t ssrc);
    uint32_t srtpGetRecv(uint32_t ssrc);

    /* In place; capacity is the buffer's size and must leave room for the
     * tag. 0, or 1 (bad index, no session, short packet, failure). */
    int32_t VME_SrtpProtectById(uint32_t index, uint8_t *packet, int32_t *length, int32_t capacity);
    /* In place. 0, 1 for a bad index, a missing session or a packet
     * shorter than an RTP header, else libsrtp2's status. */
    int32_t VME_SrtpUnprotectById(uint32_t index, uint8_t *packet, int32_t *length);
    /* In place; capacity must leave room for the SRTCP index and tag. 0, 1
     * without a session or room, else libsrtp2's status. */
    int32_t VME_SrtpProtectRtcp(uint8_t *packet, int32_t *length, int32_t capacity);
    int32_t VME_SrtpUnprotectRtcp(uint8_t *packet, int32_t *length);
    /* Received RTCP streams started afresh after a replay lock-out. */
    uint32_t RtcpRecvRestarts();

    /* -1 when the direction has no slot or no session for the SSRC, else
     * libsrtp2's status (2 while it has seen no packet of the SSRC). */
    int32_t VME_GetSrtpStreamRoc(uint32_t bSend, uint32_t ssrc, uint32_t *roc);
    int32_t VME_SetSrtpStreamRoc(uint32_t bSend, uint32_t ssrc, uint32_t roc);

    /* Resynchronises the receive stream of an SSRC that already has a
     * receive slot: a fresh session of the receive direction's policy for
     * this SSRC alone (new rollover counter, empty replay window) takes the
     * packet (length bytes, copied into out, whose room is outRoom) with
     * the counters from highRoc down to lowRoc in turn. When one
     * authenticates, that session replaces the slot's (the old replay state
     * is gone), out holds the plain packet, *outLen its length and *roc the
     * counter; 0. Otherwise the slot keeps its session: 1 without a slot, a
     * receive key or room, else libsrtp2's last status. */
    int32_t VME_SrtpResyncRecvStream(uint32_t ssrc, const uint8_t *packet, int32_t length, uint32_t lowRoc,
                                     uint32_t highRoc, uint8_t *out, int32_t outRoom, int32_t *outLen, uint32_t *roc);

    /* Last sequence number protected for the SSRC, or 0x10000. Binds a
     * free send slot to an unknown SSRC. */
    uint32_t VME_SrtpGetLastSendSn(uint32_t ssrc);
    /* Frees the send slot of the SSRC and gives it a fresh session from the
     * send direction's policy; 1 when no send slot holds the SSRC. */
    int32_t VME_SrtpReinitSendSession(uint32_t ssrc);

    /* The up-stream last-packet table (kept with SRTP on or off). */
    uint32_t GetLastPktIndexBySsrc(uint32_t ssrc);
    /* Stores the packet's sequence number in the entry; 1 for a bad index
     * or a packet shorter than an RTP header. */
    int32_t VME_SetUpStreamLastPktSnBySSRC(uint32_t index, const uint8_t *packet, int32_t length);
    /* 0 for an entry never set, 0x10000 after a re-init or when the table
     * is full. */
    uint32_t VME_GetUpStreamLastPktSnBySSRC(uint32_t ssrc);
    /* Frees the SSRC's entry; 1 when absent. */
    int32_t VME_LastPktSnReInit(uint32_t ssrc);

    void VME_SrtpResetRecvStat(uint32_t index);
    void VME_SrtpPrintRecvStat(uint32_t index, int32_t code, const char *reason);
    /* A copy of a receive slot's statistics; false for a bad index. */
    bool VME_SrtpGetRecvStat(uint32_t index, VideoSrtpRecvStat *stat);

private:
    struct Slot {
        uint32_t ssrc = 0; /* written under the table lock */
        uint32_t lastSn = VIDEO_SRTP_NO_SN;
        srtp_t session = nullptr;
    };
    /* Reads 0 until its first packet, 0x10000 after a re-init. */
    struct UpPkt {
        uint32_t ssrc = 0;
        uint32_t lastSn = 0;
    };
    struct Direction {
        uint8_t key[VME_V_SRTP_KEY_LEN] = {};
        srtp_policy_t policy{};
        bool hasPolicy = false;
    };

    uint32_t Lookup(uint32_t first, uint32_t count, uint32_t ssrc);
    uint32_t FindBound(uint32_t first, uint32_t count, uint32_t ssrc);
    /* The table slot of a direction's SSRC (bound on first use), or
     * VIDEO_SRTP_SLOTS when it has none. */
    uint32_t DirectionSlot(uint32_t bSend, uint32_t ssrc);
    void FreeSlot(uint32_t slot);
    void UpdateRecvStat(uint32_t index, const uint8_t *packet);
    void CountRecvError(uint32_t index, int32_t status);
    void PrintRecvStatLocked(uint32_t index, int32_t code, const char *reason);

    Direction m_send;
    Direction m_recv;
    /* Guards the two directions' keys and policies: the receive path reads
     * the receive one to resynchronise a stream. */
    std::mutex m_policyLock;
    std::mutex m_rtcpSendLock;
    std::mutex m_rtcpRecvLock;
    srtp_t m_rtcpSend = nullptr;
    srtp_t m_rtcpRecv = nullptr;
    MediaSrtpLockout m_rtcpRecvLockout;  /* under m_rtcpRecvLock */
    /* Binds SSRCs to slots and entries; never held while taking a slot
     * lock. */
    std::mutex m_tableLock;
    std::mutex m_slotLock[VIDEO_SRTP_SLOTS];
    Slot m_slots[VIDEO_SRTP_SLOTS];
    VideoSrtpRecvStat m_recvStat[VIDEO_SRTP_RECV_SLOTS];
    UpPkt m_upPkt[VIDEO_SRTP_SEND_SLOTS];
};

#endif
