// A locked-out SRTP receive stream started afresh from a packet that
// authenticates (see media_srtp_lockout.h).
#include "media_layer/srtp/media_srtp_lockout.h"

#include <arpa/inet.h>

#include <cstring>
#include <vector>

#include "media_layer/srtp/media_srtp_policy.h"

namespace {

// Keeps a receive session usable after its replay window was moved away. AfterUnprotect takes the
// result of an unprotect, finds the SSRC's entry, notes a pass or counts a failure, and after a
// long enough run proves the packet on a throwaway session before it touches the real one. A
// restart sets a floor in the entry, against which later passed packets are checked. Nothing here
// locks: the caller's session lock also covers the entries, the policy copy and the counters.
uint32_t Read32(const uint8_t *at)
{
    return (static_cast<uint32_t>(at[0]) << 24) | (static_cast<uint32_t>(at[1]) << 16) |
           (static_cast<uint32_t>(at[2]) << 8) | at[3];
}

// The failures a lock-out gives: replays, and for RTP the authentication
// failures of a stream whose rollover counter was moved.
bool LockoutStatus(srtp_err_status_t status, bool rtcp)
{
    // SRTCP carries its whole index in the packet, so a moved window shows as a replay there.
    // RTP's rollover counter is estimated and goes into the tag, so a wrong one shows as an
    // authentication failure.
    return status == srtp_err_status_replay_fail || status == srtp_err_status_replay_old ||
           (!rtcp && status == srtp_err_status_auth_fail);
}

}  // namespace

void MediaSrtpLockout::SetPolicy(const srtp_policy_t &policy, const uint8_t *key, size_t keyLen)
{
    // Clearing first means a refused key leaves no policy at all; failures are then counted but no
    // try is made.
    Clear();
    if (key == nullptr || keyLen > sizeof(m_key)) {
        return;
    }
    std::memcpy(m_key, key, keyLen);
    m_policy = policy;
    // The copied policy still points at the caller's key, which may go away before a later try.
    m_policy.key = m_key;
    m_policy.next = nullptr;
    m_hasPolicy = true;
}

void MediaSrtpLockout::Clear()
{
    // Written through volatile so that the wipe is kept even when it runs from the destructor.
    volatile uint8_t *key = m_key;
    for (size_t i = 0; i < sizeof(m_key); ++i) {
        key[i] = 0;
    }
    m_policy = srtp_policy_t{};
    m_hasPolicy = false;
    for (Entry &entry : m_entries) {
        entry = Entry{};
    }
}

MediaSrtpLockout::Entry &MediaSrtpLockout::Find(uint32_t ssrc, int64_t nowMs)
{
    Entry *oldest = &m_entries[0];
    for (Entry &entry : m_entries) {
        if (entry.used && entry.ssrc == ssrc) {
            entry.seen = ++m_seen;
            return entry;
        }
        // An unused entry wins over a used one; otherwise the entry with the lowest seen goes, and
        // its run and floor with it.
        if (!entry.used || (oldest->used && entry.seen < oldest->seen)) {
            oldest = &entry;
        }
    }
    // A stream first seen now counts as passed now: its first failures
    // are no lock-out yet.
    *oldest = Entry{ssrc, true, 0, nowMs, 0, ++m_seen, false, 0};
    return *oldest;
}

// The SRTCP index (in clear before the tag) or the RTP sequence number.
uint32_t MediaSrtpLockout::IndexOf(bool rtcp, const uint8_t *packet, int length) const
{
    if (!rtcp) {
        return (static_cast<uint32_t>(packet[2]) << 8) | packet[3];
    }
    // With length 50 and a 10-byte tag the index word is at 36. The mask drops its top bit, the
    // encryption flag.
    const int at = length - static_cast<int>(m_policy.rtcp.auth_tag_len) - 4;
    return at >= 8 ? Read32(packet + at) & 0x7FFFFFFFU : 0;
}

// Whether a packet that passed comes from before the one the stream was
// started afresh from; the floor goes once the stream is a window past it.
bool MediaSrtpLockout::BelowFloor(Entry &entry, bool rtcp, uint32_t index) const
{
    if (!entry.floorOn) {
        return false;
    }
    const int64_t window = rtcp ? 128 : static_cast<int64_t>(m_policy.window_size);
    int64_t ahead = static_cast<int64_t>(index) - static_cast<int64_t>(entry.floor);
    if (!rtcp) {
        // The 16-bit difference carries over a wrap: with floor 65530, number 5 is 11 ahead, and
        // 65520 is -10 and refused.
        ahead = static_cast<int16_t>(static_cast<uint16_t>(index - entry.floor));
    }
    if (ahead < 0) {
        return true;
    }
    if (ahead >= window) {
        entry.floorOn = false;
    }
    return false;
}

bool MediaSrtpLockout::Authenticates(bool rtcp, const uint8_t *packet, int length)
{
    srtp_t fresh = nullptr;
    if (srtp_create(&fresh, &m_policy) != srtp_err_status_ok) {
        return false;
    }
    // Unprotect works in place, and the caller's packet must stay protected for the second pass.
    std::vector<uint8_t> copy(packet, packet + length);
    int len = length;
    const srtp_err_status_t status =
        rtcp ? MediaSrtpUnprotectRtcp(fresh, copy.data(), &len) : MediaSrtpUnprotect(fresh, copy.data(), &len);
    (void)srtp_dealloc(fresh);
    return status == srtp_err_status_ok;
}

srtp_err_status_t MediaSrtpLockout::AfterUnprotect(srtp_t session, bool rtcp, uint8_t *packet, int length,
                                                   int *plainLen, srtp_err_status_t status, int64_t nowMs)
{
    const int header = rtcp ? 8 : 12;
    if (packet == nullptr || length < header) {
        return status;
    }
    const uint32_t ssrc = Read32(packet + (rtcp ? 4 : 8));
    Entry &entry = Find(ssrc, nowMs);
    if (status == srtp_err_status_ok) {
        if (BelowFloor(entry, rtcp, IndexOf(rtcp, packet, length))) {
            return srtp_err_status_replay_old;
        }
        entry.run = 0;
        entry.lastPassedMs = nowMs;
        return status;
    }
    if (!LockoutStatus(status, rtcp)) {
        return status;
    }
    ++entry.run;
    // If a packet last passed at 10000 ms and failures come at 10020, 11000 and 12100, the third
    // is tried; the next try waits until 14100.
    if (!m_hasPolicy || session == nullptr || entry.run < MEDIA_SRTP_LOCKOUT_RUN ||
        nowMs - entry.lastPassedMs < MEDIA_SRTP_LOCKOUT_QUIET_MS ||
        (entry.triedMs != 0 && nowMs - entry.triedMs < MEDIA_SRTP_LOCKOUT_QUIET_MS)) {
        return status;
    }
    entry.triedMs = nowMs;
    ++m_tries;
    if (!Authenticates(rtcp, packet, length)) {
        return status;
    }
    // With its stream removed, the session makes a new one from its template on the next packet.
    // The SSRC goes to libsrtp2 in network order.
    const uint32_t index = IndexOf(rtcp, packet, length);
    (void)srtp_remove_stream(session, htonl(ssrc));
    int len = length;
    const srtp_err_status_t again =
        rtcp ? MediaSrtpUnprotectRtcp(session, packet, &len) : MediaSrtpUnprotect(session, packet, &len);
    if (again == srtp_err_status_ok) {
        ++m_restarts;
        entry.run = 0;
        entry.lastPassedMs = nowMs;
        entry.floorOn = true;
        entry.floor = index;
        *plainLen = len;
    }
    return again;
}
