/* SRTP of the heartbeats: the libsrtp2 sessions of one heartbeat object
 * (RTP and RTCP, send and receive), built from one direction's record of
 * the stream's negotiated keys. The heartbeats have contexts of their own,
 * apart from the stream's, so their sequence numbers never meet the
 * stream's replay window; a receive stream locked out by its replay state
 * is started afresh from a packet that authenticates
 * (media_srtp_lockout.h). The library itself is started and stopped by the
 * media layer's set-up through the support runtime's reference-counted
 * switch. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_HEARTBEAT_SRTP_H
#define DODADA_MEDIA_LAYER_MEDIA_HEARTBEAT_SRTP_H

#include <srtp2/srtp.h>
#include <stdint.h>

#include <mutex>

#include "media_layer/common/media_chan_records.h"
#include "media_layer/srtp/media_srtp_lockout.h"
#include "media_layer/srtp/media_srtp_policy.h"

/* Values of the intermediate SRTP record (the fields of the video API's
 * SRTP record that the heartbeat fills). */
#define HEARTBEAT_SRTP_KEY_LEN 32U
#define HEARTBEAT_SRTP_WINDOW 4096U

typedef struct HeartBeatSrtpParams {
    uint32_t uiCipherType; /* 1 AES counter mode, 0 null */
    uint32_t uiKeyLen;     /* master key + salt */
    uint32_t uiAuthType;   /* 3 HMAC-SHA1, 0 null */
    uint32_t uiAuthKeyLen;
    uint32_t uiAuthTagLen;
    uint8_t aucKey[HEARTBEAT_SRTP_KEY_LEN];
    uint32_t uiFlag;
    uint32_t uiMkiLen;   /* carried, never put on the wire */
    uint32_t uiMkiValue; /* carried, never put on the wire */
    uint8_t aucReserved[12];
    uint32_t uiWindowSize;
} HeartBeatSrtpParams;

/* One row of the heartbeat's suite table. */
typedef struct SrtpSuiteEntry {
    uint32_t iCryptoSuiteType;
    uint32_t iCipherType;
    uint32_t iAuthType;
    uint32_t uiAuthKeyLen;
    uint32_t uiAuthTagLen;
    uint32_t iSecurity;
} SrtpSuiteEntry;

/* The row of (suite, security), or null when the pair is not known. */
const SrtpSuiteEntry *HeartBeatSrtpFindSuite(uint32_t suite, uint32_t security);
/* The crypto numbers of a negotiated key's suite; false for a suite the
 * table does not know or a key longer than keyRoom. */
bool MediaSrtpNumbersOfKey(const MediaSrtpKeyParam *key, uint32_t keyRoom, MediaSrtpCryptoNumbers *numbers);
/* The session record of one direction's negotiated key; false (record
 * untouched) for a suite the table does not know or a key longer than the
 * record holds, which would give null crypto or a zero key. */
bool HeartBeatSrtpParamsOfKey(const MediaSrtpKeyParam *key, HeartBeatSrtpParams *params);

class HeartBeatSrtp {
public:
    HeartBeatSrtp() = default;
    /* Frees every session still held. */
    virtual ~HeartBeatSrtp();
    HeartBeatSrtp(const HeartBeatSrtp &) = delete;
    HeartBeatSrtp &operator=(const HeartBeatSrtp &) = delete;

    /* Creates the RTCP then the RTP session of the direction (bSend 1 send,
     * 0 receive), freeing the direction's sessions first. 0, or libsrtp2's
     * status of the failing srtp_create (the direction then has none). */
    int32_t HeartBeatEnableSvcSrtp(const HeartBeatSrtpParams *params, uint32_t bSend);
    /* Frees the direction's sessions; always 0. */
    int32_t HeartBeatDisableSvcSrtp(uint32_t bSend);
    /* In place; capacity is the buffer's size, which must leave room for
     * the tag. 0, or 1 without a session or on a failure. */
    int32_t HeartBeatSrtpProtectRtp(uint8_t *packet, int32_t *length, int32_t capacity);
    /* In place. 0, 1 without a session, or libsrtp2's status. */
    int32_t HeartBeatSrtpUnprotectRtp(uint8_t *packet, int32_t *length);
    int32_t HeartBeatSrtpProtectRtcp(uint8_t *packet, int32_t *length, int32_t capacity);
    int32_t HeartBeatSrtpUnprotectRtcp(uint8_t *packet, int32_t *length);
    /* Receive streams started afresh after a replay lock-out (RTP and RTCP). */
    uint32_t RecvRestarts();

private:
    int32_t DisableLocked(uint32_t bSend);

    /* The sessions are replaced on the message thread while the heartbeat
     * thread protects and the receive thread unprotects: one lock keeps a
     * session from going away under a packet. */
    std::mutex m_lock;
    srtp_t m_rtcpSend = nullptr;
    srtp_t m_rtcpRecv = nullptr;
    srtp_t m_rtpSend = nullptr;
    srtp_t m_rtpRecv = nullptr;
    MediaSrtpLockout m_rtcpRecvLockout;
    MediaSrtpLockout m_rtpRecvLockout;
};

#endif
