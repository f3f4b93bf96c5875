// RTP heartbeats of one media path (see media_heartbeat.h).
#include "media_layer/packet/media_heartbeat.h"

#include <cstring>
#include <new>

#include "media_layer/common/media_events.h"
#include "media_layer/common/media_log.h"
#include "support/kavo_time.h"
#include "support/securec.h"

namespace {

// The fixed client text carried by every heartbeat: 29 characters and NUL.
constexpr char kClientId[HEARTBEAT_CLIENT_ID_LEN] = "media-path-keepalive-00000001";
static_assert(sizeof(kClientId) == HEARTBEAT_CLIENT_ID_LEN, "client id is 29 characters and a NUL");

// Writes in network byte order whatever the host's order is: 0x1234 becomes the bytes 12 34.
void PutU16(uint8_t *p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

void PutU32(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

}  // namespace

RtpHeartbeat::RtpHeartbeat()
{
    // A failed allocation does not stop construction. The pointer stays null, which is why each
    // use of m_pSrtp checks it first; encrypted paths then send nothing and accept nothing.
    m_pSrtp = new (std::nothrow) HeartBeatSrtp();
    if (m_pSrtp == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_HB, "new CRTCVideoSrtp failed");
    }
    std::memcpy(m_aucClientId, kClientId, sizeof(kClientId));
}

RtpHeartbeat::~RtpHeartbeat()
{
    delete m_pSrtp;
}

void RtpHeartbeat::SetSendHeartBeatPktCallback(uint32_t sessionId, MediaSendPktCallback func)
{
    // A null function is refused and the one set before stays in use. Only ReSet takes the
    // function away.
    if (func == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_HB, "SetSendHeartBeatPktCallback input param is illegal.");
        return;
    }
    // The session id is stored before the function, and SendHeartBeatPkt loads the function before
    // the id, so a newly set function is not called with the id of the previous session.
    m_uiSessionId = sessionId;
    m_pfnSend = func;
}

// Returns -1 only for an unknown media type. A failed SRTP setup still returns 0, with the path
// marked as encrypted so that its heartbeats are refused rather than sent in clear. A null param
// keeps the timing values set earlier.
int32_t RtpHeartbeat::SetHeartBeatInfo(uint32_t mediaType, const MediaHeartBeatParam *param,
                                       const MediaChanParam *chan, uint32_t ssrc)
{
    if (mediaType > HEARTBEAT_MEDIA_DATA) {
        MEDIA_LOGE(MEDIA_MODULE_HB, "mediaType is illegal.");
        return -1;
    }
    m_uiMediaType = mediaType;
    if (param != nullptr) {
        SetHeartInterval(param->heartInterval);
        SetHeartTimeOutCnt(param->heartTimeOutCnt);
        SetDelayTime(param->delayTime);
        SetAuthPacketCnt(param->authPacketCnt);
        SetAuthPacketInterval(param->authPacketInterval);
        SetRspTimeOut(param->rspTimeOut);
    }
    SetHeartBeatSSRC(ssrc);
    if (chan != nullptr && chan->bEncrypted != 0) {
        // Set before the keys are tried, so it stays 1 when they are refused. BuildRtpPacket and
        // RecvHeartBeatPacket rely on it to tell an encrypted path without a session from a clear
        // one.
        m_bSrtpRequired = 1;
        const int32_t ret = HeartBeatEnableSRTP(&chan->stSrtpParam);
        if (ret != 0) {
            MEDIA_LOGE(MEDIA_MODULE_HB,
                       "enable srtp failed, ret=%d mediaChannelType %u isSendRtcp %d ssrc %u: "
                       "heartbeats of the path stay off until the next open",
                       ret, mediaType, 0, ssrc);
        }
    } else {
        m_bSrtpRequired = 0;
        (void)HeartBeatDisableSRTP();
    }
    return 0;
}

void RtpHeartbeat::SetHeartInterval(uint32_t seconds)
{
    // A value outside 1 to 30 seconds is replaced by 5, not moved to the nearest limit: 30 stays
    // 30, but 31 becomes 5.
    if (seconds == 0 || seconds > 30) {
        MEDIA_LOGW(MEDIA_MODULE_HB, "out of range value %u", seconds);
        seconds = 5;
    }
    m_uiHeartInterval = seconds;
}

void RtpHeartbeat::SetHeartTimeOutCnt(uint32_t count)
{
    // The result lies in 1 to 10: 0 becomes 3 and 12 becomes 10.
    m_uiTimeOutCnt = count == 0 ? 3 : (count > 10 ? 10 : count);
}

void RtpHeartbeat::SetAuthPacketCnt(uint32_t count)
{
    if (count > 20) {
        MEDIA_LOGW(MEDIA_MODULE_HB, "out of range value %u", count);
        count = 20;
    }
    // The result lies in 1 to 20, with 0 meaning 10, so the first burst of SendHeartBeatPkt is
    // never empty after this call.
    m_uiAuthPacketCnt = count == 0 ? 10 : count;
}

void RtpHeartbeat::SetAuthPacketInterval(uint32_t seconds)
{
    // No value but 0 is kept; another one is only logged. GetSendIntervalMs then goes by the heart
    // interval.
    if (seconds != 0) {
        MEDIA_LOGW(MEDIA_MODULE_HB, "out of range value %u", seconds);
    }
    m_uiAuthPacketInterval = 0;
}

void RtpHeartbeat::SetDelayTime(uint32_t seconds)
{
    // Delays of 0 to 5 seconds are kept. From 6 on the value falls back to 1, not to 5.
    if (seconds >= 6) {
        MEDIA_LOGW(MEDIA_MODULE_HB, "out of range value %u", seconds);
        seconds = 1;
    }
    m_uiDelayTime = seconds;
}

void RtpHeartbeat::SetRspTimeOut(uint32_t ms)
{
    // The result lies in 1 to 5000 ms: 0 becomes 1000 and 8000 becomes 5000.
    m_uiRspTimeOut = ms == 0 ? 1000 : (ms > 5000 ? 5000 : ms);
}

void RtpHeartbeat::SetHeartBeatSSRC(uint32_t ssrc)
{
    // While the SSRC is 0, RtpHeartbeatTick neither sends nor checks for a timeout.
    m_uiSsrc.store(ssrc);
    MEDIA_LOGI(MEDIA_MODULE_HB, "ssrc %u", ssrc);
}

uint32_t RtpHeartbeat::GetSendIntervalMs() const
{
    // A test interval other than 0 wins over everything else and is already in milliseconds. The
    // other two are kept in seconds, so 5 gives 5000.
    const uint32_t forTest = m_uiIntervalForTestMs.load();
    if (forTest != 0) {
        return forTest;
    }
    if (m_uiAuthPacketInterval != 0 && !m_bReceived.load()) {
        return m_uiAuthPacketInterval * 1000U;
    }
    return m_uiHeartInterval * 1000U;
}

MediaPacketType RtpHeartbeat::PacketType() const
{
    switch (m_uiMediaType.load()) {
        case HEARTBEAT_MEDIA_AUDIO:
            return MEDIA_PACKET_AUDIO_RTP;
        case HEARTBEAT_MEDIA_VIDEO:
            return MEDIA_PACKET_VIDEO_RTP;
        // Also covers HEARTBEAT_MEDIA_NONE, but SendHeartBeatPkt does not call the send function
        // for that type.
        default:
            return MEDIA_PACKET_DATA_RTP;
    }
}

// Builds the packet in the member buffer, protects it there and copies it out last. On -1 neither
// out nor length has been written, but the send count has advanced, and so has the sequence
// number.
int32_t RtpHeartbeat::BuildRtpPacket(uint8_t *out, uint32_t capacity, uint32_t *length)
{
    const uint32_t sent = ++m_uiSendCount;
    if (sent % 10 == 0) {
        MEDIA_LOGD(MEDIA_MODULE_HB, "heartbeat send count %u", sent);
    }
    // Protection writes over this buffer and may make the packet longer, so the remains of the
    // previous packet are cleared first. Bytes behind the client text thus go out as zeros.
    std::memset(m_aucPacket, 0, sizeof(m_aucPacket));
    // RTP version 2 in the top two bits, with no padding, no extension and no contributing
    // sources.
    m_aucPacket[0] = 0x80;
    m_aucPacket[1] = HEARTBEAT_MARKER_PT;
    PutU16(m_aucPacket + 2, m_usSeq);
    // Starts at 0 after ReSet and wraps from 65535 to 0, as RTP sequence numbers do.
    m_usSeq = static_cast<uint16_t>(m_usSeq + 1);
    // The low 32 bits of the millisecond clock, which wrap after about 49.7 days.
    PutU32(m_aucPacket + 4, static_cast<uint32_t>(KAVO_GetTimeMs()));
    PutU32(m_aucPacket + 8, m_uiSsrc.load());
    m_aucPacket[HEARTBEAT_RTP_HEADER_LEN] = static_cast<uint8_t>(m_usClientIdLen);
    if (memcpy_s(m_aucPacket + HEARTBEAT_RTP_HEADER_LEN + 1, sizeof(m_aucPacket) - HEARTBEAT_RTP_HEADER_LEN - 1,
                 m_aucClientId, m_usClientIdLen) != 0) {
        MEDIA_LOGE(MEDIA_MODULE_HB, "memcpy_s everyMeetingClientID to rtp buffer failed.");
        return -1;
    }
    int32_t len = static_cast<int32_t>(HEARTBEAT_RTP_LEN);
    MEDIA_LOGD(MEDIA_MODULE_HB, "BuildRTPHeartPkt mediaID %u mediaType %u rtpHeadLen %d rtpLen %d clientidLen %d ssrc %u",
               m_uiSessionId.load(), m_uiMediaType.load(), 13, len, static_cast<int>(m_usClientIdLen), m_uiSsrc.load());
    // Both tests are needed: EnableUnidirectionalSRTP sets the flag to 1 even when there is no
    // SRTP object.
    if (m_bSrtpSend == 1 && m_pSrtp != nullptr) {
        const int32_t ret = m_pSrtp->HeartBeatSrtpProtectRtp(m_aucPacket, &len, sizeof(m_aucPacket));
        if (ret != 0) {
            MEDIA_LOGE(MEDIA_MODULE_HB, "RtpHeartbeat::SendRtpProtect ret = %d", ret);
            return -1;
        }
    } else if (m_bSrtpRequired != 0) {
        // The stream is encrypted but its heartbeat sessions could not be
        // made: nothing leaves in clear.
        MEDIA_LOGE(MEDIA_MODULE_HB, "heartbeat not sent: the path is encrypted and has no SRTP session");
        return -1;
    }
    // Checked only now because protection may have raised len above the plain length.
    if (static_cast<uint32_t>(len) > capacity) {
        MEDIA_LOGE(MEDIA_MODULE_HB, "Illegal len = %d maxlen %u", len, capacity);
        return -1;
    }
    std::memcpy(out, m_aucPacket, static_cast<size_t>(len));
    *length = static_cast<uint32_t>(len);
    return 0;
}

void RtpHeartbeat::SendHeartBeatPkt()
{
    uint32_t count = 1;
    // The first call after ReSet sends a burst, later ones a single packet: with a count of 10 the
    // calls send 10, 1, 1 and so on. The burst is marked as sent before the loop, so a build
    // failure inside it does not bring a second burst.
    if (m_uiBurstSent == 0 && m_uiAuthPacketCnt != 0) {
        count = m_uiAuthPacketCnt;
        m_uiBurstSent = count;
    }
    for (uint32_t index = 0; index < count; ++index) {
        uint8_t packet[HEARTBEAT_PACKET_BUF];
        uint32_t length = 0;
        if (BuildRtpPacket(packet, sizeof(packet), &length) != 0) {
            return;
        }
        const MediaSendPktCallback send = m_pfnSend.load();
        if (send != nullptr && m_uiMediaType.load() != HEARTBEAT_MEDIA_NONE) {
            (void)send(m_uiSessionId.load(), PacketType(), packet, length);
            MEDIA_LOGD(MEDIA_MODULE_HB, "Send RTP m_uiUserID %u mediaChannelType %u index %u count %u", m_uiSessionId.load(),
                       m_uiMediaType.load(), index, count);
        }
    }
}

void RtpHeartbeat::PeriodCheckHeartBeatTimeOut()
{
    const uint32_t silent = ++m_uiNoResponse;
    // With a limit of 3, the first three silent checks pass and the fourth raises the event. The
    // count then restarts at 0, so lasting silence raises it again every fourth check.
    if (silent > m_uiTimeOutCnt) {
        m_uiNoResponse.store(0);
        MEDIA_LOGI(MEDIA_MODULE_HB, "callback isRtp mediaChannelType %u reason %u", m_uiMediaType.load(),
                   MEDIA_HEARTBEAT_TIMED_OUT);
        RaiseEvent(MEDIA_HEARTBEAT_TIMED_OUT);
    }
}

// Answers 0 in every case, so the caller cannot tell from the result whether the packet was
// accepted; only the event and the cleared silence count show it.
int32_t RtpHeartbeat::RecvHeartBeatPacket(const uint8_t *packet, uint32_t length, uint32_t isRtcp)
{
    const bool protectedPath = m_bSrtpRequired != 0 || m_bSrtpRecv == 1;
    if (packet == nullptr || length < HEARTBEAT_RTP_HEADER_LEN || length > HEARTBEAT_MAX_PACKET) {
        MEDIA_LOGW(MEDIA_MODULE_HB, "len err %u %d", length, packet == nullptr ? 1 : 0);
        // A packet that cannot be authenticated must not clear the silence count of a protected
        // path. On a clear path a bad length is only logged and the call still counts as a sign of
        // life.
        if (protectedPath) {
            return 0;
        }
    } else {
        const uint32_t received = ++m_uiRecvCount;
        if (received % 5 == 0) {
            MEDIA_LOGD(MEDIA_MODULE_HB, "mediaChannelType:%u Heartbeat recv rtpcount = %u", m_uiMediaType.load(), received);
        }
        if (protectedPath) {
            // Only a packet that authenticates with the path's key is a
            // heartbeat of the path; a forged one keeps nothing alive.
            uint8_t copy[HEARTBEAT_MAX_PACKET];
            // Unprotecting works in place and the caller's packet is const, hence the copy. The
            // length check above keeps it within the array.
            std::memcpy(copy, packet, length);
            int32_t len = static_cast<int32_t>(length);
            // With SRTP required but no usable receive session, ret is 1 and the packet is dropped
            // just like one that fails to authenticate.
            const int32_t ret = m_bSrtpRecv == 1 && m_pSrtp != nullptr ? m_pSrtp->HeartBeatSrtpUnprotectRtp(copy, &len)
                                                                       : 1;
            if (ret != 0) {
                MEDIA_LOGW(MEDIA_MODULE_HB, "mediaChannelType %u isRtcp %u packetLen %u len %d ret %d", m_uiMediaType.load(),
                           isRtcp, length, len, ret);
                return 0;
            }
        }
    }
    m_bReceived.store(true);
    m_uiNoResponse.store(0);
    MEDIA_LOGD(MEDIA_MODULE_HB, "callback isRtcp:%u mediaChannelType %u reason %u", isRtcp, m_uiMediaType.load(),
               MEDIA_HEARTBEAT_RECEIVED);
    RaiseEvent(MEDIA_HEARTBEAT_RECEIVED);
    return 0;
}

void RtpHeartbeat::RaiseEvent(uint32_t reason) const
{
    const uint32_t mediaType = m_uiMediaType.load();
    const uint32_t sessionId = m_uiSessionId.load();
    // With the type HEARTBEAT_MEDIA_NONE, as after ReSet, neither branch below is taken and no
    // event is raised.
    MediaHeartbeatEventInfo info{mediaType, 0, reason};
    if (mediaType == HEARTBEAT_MEDIA_AUDIO) {
        (void)MediaAudioEventNotify(MEDIA_EVENT_HEARTBEAT, sessionId, &info, sizeof(info));
    } else if (mediaType == HEARTBEAT_MEDIA_VIDEO || mediaType == HEARTBEAT_MEDIA_DATA) {
        (void)MediaEventNotify(MEDIA_EVENT_HEARTBEAT, sessionId, &info, sizeof(info));
    }
}

// Puts the path back to its state before opening, so the next send starts with a burst again. The
// SSRC and the timing settings are kept.
void RtpHeartbeat::ReSet()
{
    m_bReceived.store(false);
    m_uiBurstSent = 0;
    m_uiSendCount.store(0);
    m_uiRecvCount.store(0);
    m_uiNoResponse.store(0);
    m_usSeq = 0;
    m_uiSessionId = 0;
    // Goes before the SRTP flags: a packet built in clear once those are 0 finds no function to
    // send it.
    m_pfnSend = nullptr;
    m_bSrtpSend = 0;
    m_bSrtpRecv = 0;
    m_bSrtpRequired = 0;
    m_uiMediaType = HEARTBEAT_MEDIA_NONE;
    MEDIA_LOGI(MEDIA_MODULE_HB, "Heartbeat reset");
}

int32_t RtpHeartbeat::HeartBeatEnableSRTP(const MediaSrtpParam *param)
{
    // The send direction is set up first, and a refusal there ends the chain before the receive
    // key is tried.
    if (param == nullptr || EnableUnidirectionalSRTP(1, &param->stSendKey) != 0 ||
        EnableUnidirectionalSRTP(0, &param->stRecvKey) != 0) {
        return -1;
    }
    MEDIA_LOGI(MEDIA_MODULE_HB, "HeartBeatEnableSRTP end, mediaChannelType %u", m_uiMediaType.load());
    return 0;
}

int32_t RtpHeartbeat::HeartBeatDisableSRTP()
{
    (void)DisableUnidirectionalSRTP(1);
    (void)DisableUnidirectionalSRTP(0);
    MEDIA_LOGI(MEDIA_MODULE_HB, "HeartBeatDisableSRTP end, mediaChannelType %u", m_uiMediaType.load());
    return 0;
}

int32_t RtpHeartbeat::EnableUnidirectionalSRTP(uint32_t bSend, const MediaSrtpKeyParam *key)
{
    MEDIA_LOGI(MEDIA_MODULE_HB, "Enter, bSend: %u mediaChannelType %u", bSend, m_uiMediaType.load());
    // The reference lets the code below set the flag of the chosen direction without repeating the
    // choice.
    std::atomic<uint32_t> &flag = bSend != 0 ? m_bSrtpSend : m_bSrtpRecv;
    // A suite the table does not know would give null crypto, and a key
    // longer than its field would leave it zero: both are refused, and the
    // direction's old sessions go so that nothing runs on stale keys.
    HeartBeatSrtpParams params{};
    if (!HeartBeatSrtpParamsOfKey(key, &params)) {
        MEDIA_LOGE(MEDIA_MODULE_HB, "err> refused SRTP setting: suite %u security %u key length %u",
                   key != nullptr ? key->uiCryptoSuite : 0U, key != nullptr ? key->uiSecurity : 0U,
                   key != nullptr ? key->uiKeyLen : 0U);
        (void)DisableUnidirectionalSRTP(bSend);
        return -1;
    }
    int32_t ret = 0;
    if (m_pSrtp != nullptr) {
        ret = m_pSrtp->HeartBeatEnableSvcSrtp(&params, bSend);
    }
    (void)memset_s(&params, sizeof(params), 0, sizeof(params));
    // The parameters were wiped just before this test, so neither outcome of the setup leaves key
    // bytes on the stack in params.
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_HB, "err> VME_EnableSvcSrtp:ret(%u)", static_cast<uint32_t>(ret));
        flag = 0;
        return -1;
    }
    flag = 1;
    MEDIA_LOGI(MEDIA_MODULE_HB, "Leave, bSend: %u bSrtpSend %u bSrtpRecv %u mediaChannelType %u", bSend, m_bSrtpSend.load(),
               m_bSrtpRecv.load(), m_uiMediaType.load());
    return 0;
}

int32_t RtpHeartbeat::DisableUnidirectionalSRTP(uint32_t bSend)
{
    MEDIA_LOGI(MEDIA_MODULE_HB, "Enter, bSend:%u mediaChannelType %u", bSend, m_uiMediaType.load());
    if (m_pSrtp != nullptr) {
        (void)m_pSrtp->HeartBeatDisableSvcSrtp(bSend);
    }
    (bSend != 0 ? m_bSrtpSend : m_bSrtpRecv) = 0;
    MEDIA_LOGI(MEDIA_MODULE_HB, "Leave mediaChannelType %u", m_uiMediaType.load());
    return 0;
}

// Called once per timer tick, with the counter owned by the caller. With ticks at 5 it acts on
// counts 0, 5, 10 and so on, so the first call sends at once. While the SSRC is 0 the counter
// stands still, and that first send waits until an SSRC is set.
void RtpHeartbeatTick(RtpHeartbeat *heartbeat, uint32_t ticks, uint32_t *tick)
{
    if (heartbeat == nullptr || tick == nullptr || ticks == 0 || heartbeat->GetHeartBeatSSRC() == 0) {
        return;
    }
    if (*tick % ticks == 0) {
        // The silence check runs before the send, so the wait for an answer to this heartbeat is
        // first judged at the next round.
        heartbeat->PeriodCheckHeartBeatTimeOut();
        heartbeat->SendHeartBeatPkt();
    }
    // A plain wrap to 0 would break the rhythm when ticks does not divide 2^32. With ticks at 7
    // the remainder is 3, so the counter goes on with 4 and the next round comes at 7, as if it
    // had never wrapped.
    if (*tick == 0xFFFFFFFFU) {
        *tick = 0xFFFFFFFFU % ticks;
    }
    ++*tick;
}
