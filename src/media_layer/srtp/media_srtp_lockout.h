/* The way back for a stream that the replay state of its libsrtp2 receive
 * session locked out. One validly keyed packet far ahead of a stream (a
 * sender that knows the key, or a far end that started its numbering
 * over) moves the stream's replay window there, and every real packet
 * after it fails as a replay, for as long as the real numbers need to
 * catch up: for SRTCP, whose index grows by one a report, that is hours.
 *
 * MediaSrtpLockout keeps, for the few SSRCs last seen, the run of such
 * failures and when a packet last passed. Once a run has lasted
 * (MEDIA_SRTP_LOCKOUT_RUN failures in a row, and MEDIA_SRTP_LOCKOUT_QUIET_MS
 * without a packet of that SSRC passing or a try being made), the failing
 * packet is tried on a fresh stream of the session's own policy; only
 * when it authenticates there is the session's stream of that SSRC
 * dropped and the packet unprotected again in the session, which then
 * starts the stream afresh from it. Forged packets never authenticate, so
 * they can never cause it, and while real packets pass, no replay can;
 * each try costs one unprotect. The fresh stream has no history of the
 * packets before the one it started from: those are refused until the
 * stream has moved a replay window past it (the SRTCP index, or the RTP
 * sequence number, is the packet's own). The failures counted are the replay
 * failures (9, 10) and, for RTP, authentication failures (7), which a
 * stream whose rollover counter was moved gives; a fresh RTP stream
 * starts at rollover counter 0 (the heartbeats, which use it, never wrap
 * in a call's time). */
#ifndef DODADA_MEDIA_LAYER_MEDIA_SRTP_LOCKOUT_H
#define DODADA_MEDIA_LAYER_MEDIA_SRTP_LOCKOUT_H

#include <srtp2/srtp.h>
#include <stddef.h>
#include <stdint.h>

#define MEDIA_SRTP_LOCKOUT_RUN 3U
#define MEDIA_SRTP_LOCKOUT_QUIET_MS 2000
#define MEDIA_SRTP_LOCKOUT_SSRCS 8U
#define MEDIA_SRTP_LOCKOUT_KEY_LEN 64U

class MediaSrtpLockout {
public:
    MediaSrtpLockout() = default;
    ~MediaSrtpLockout() { Clear(); }
    MediaSrtpLockout(const MediaSrtpLockout &) = delete;
    MediaSrtpLockout &operator=(const MediaSrtpLockout &) = delete;

    /* The policy the session was made with; its key (keyLen bytes, at most
     * MEDIA_SRTP_LOCKOUT_KEY_LEN) is copied. Forgets the runs. */
    void SetPolicy(const srtp_policy_t &policy, const uint8_t *key, size_t keyLen);
    /* Forgets the policy (the key copy is wiped) and the runs. */
    void Clear();

    /* Called after srtp_unprotect (rtcp false) or srtp_unprotect_rtcp of
     * length bytes at packet in session gave status. A success is noted;
     * a lock-out that has lasted is tried as above. Returns the status the
     * packet ends with (ok when the stream was started afresh from it, then
     * *plainLen is its plain length). The caller holds the session's lock. */
    srtp_err_status_t AfterUnprotect(srtp_t session, bool rtcp, uint8_t *packet, int length, int *plainLen,
                                     srtp_err_status_t status, int64_t nowMs);

    /* Streams started afresh, and tries made. */
    uint32_t Restarts() const { return m_restarts; }
    uint32_t Tries() const { return m_tries; }

private:
    struct Entry {
        uint32_t ssrc;
        bool used;
        uint32_t run;
        int64_t lastPassedMs;
        int64_t triedMs;
        uint64_t seen;     // for replacing the entry least recently seen
        bool floorOn;      // packets below floor are refused (after a restart)
        uint32_t floor;
    };
    uint32_t IndexOf(bool rtcp, const uint8_t *packet, int length) const;
    bool BelowFloor(Entry &entry, bool rtcp, uint32_t index) const;
    Entry &Find(uint32_t ssrc, int64_t nowMs);
    bool Authenticates(bool rtcp, const uint8_t *packet, int length);

    bool m_hasPolicy = false;
    srtp_policy_t m_policy{};
    uint8_t m_key[MEDIA_SRTP_LOCKOUT_KEY_LEN] = {};
    Entry m_entries[MEDIA_SRTP_LOCKOUT_SSRCS] = {};
    uint64_t m_seen = 0;
    uint32_t m_restarts = 0;
    uint32_t m_tries = 0;
};

#endif
