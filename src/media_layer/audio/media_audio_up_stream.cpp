// The sending audio stream (see media_audio_stream.h).
#include "media_layer/audio/media_audio_stream.h"

#include "media_layer/common/media_events.h"
#include "media_layer/common/media_log.h"

namespace {

// Log pacing of the up streams' received packets, one count per receiving
// thread: the streams of every session share it, and no cache line moves
// between receiving threads for it.
thread_local uint32_t g_upRecvLog = 0;
std::atomic<uint32_t> g_upSendLog{0};

}  // namespace

CRTCAudioUpStream::CRTCAudioUpStream(uint32_t sessionId, uint32_t ssrc, MediaSendPktCallback callback,
                                     uint32_t sendRtp, CRTCAudioCoder *coder)
    : CRTCAudioStream(AUDIO_STREAM_UP, sessionId, ssrc, callback), m_pCoder(coder), m_bSendRTPData(sendRtp)
{
}

void CRTCAudioUpStream::CreateChannel()
{
    if (m_iChannel != -1) {
        return;
    }
    if (!AudioSsrcUsable(m_uiSsrc)) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "no channel for ssrc 0");
        return;
    }
    int32_t channel = -1;
    const int32_t ret = MediaVme()->VME_CreateChannelEx(&channel, m_uiSsrc);
    VMEApiCallError(ret, "VME_CreateChannelEx");
    if (ret == 0) {
        m_iChannel = channel;
    }
    MEDIA_LOGI(MEDIA_MODULE_AUDIO, "VME_CreateChannelEx channel(%d), ssrc(%u)", m_iChannel.load(), m_uiSsrc);
}

int32_t CRTCAudioUpStream::SetChannelDataType()
{
    int32_t ret;
    if (m_bSendRTPData == 1) {
        ret = MediaVme()->VME_SetChannelDataType(m_iChannel, 0);
        m_bFirstPacket.store(1);
    } else {
        ret = MediaVme()->VME_SetChannelDataType(m_iChannel, 3);
    }
    VMEApiCallError(ret, "VME_SetChannelDataType");
    MEDIA_LOGI(MEDIA_MODULE_AUDIO, "VME_SetChannelDataType ok. channel(%d), m_bSendRTPData(%u)", m_iChannel.load(),
               m_bSendRTPData);
    return ret;
}

void CRTCAudioUpStream::SetChannelUserID(uint64_t userNo)
{
    if (m_iChannel == -1) {
        return;
    }
    const MediaVmeChannelParams params{userNo};
    const int32_t ret = MediaVme()->VME_SetChannelParams(m_iChannel, &params);
    VMEApiCallError(ret, "VME_SetChannelParams");
    MEDIA_LOGI(MEDIA_MODULE_AUDIO, "VME_SetChannelParams ok. channel(%d), uiUserNo(%llu)", m_iChannel.load(),
               static_cast<unsigned long long>(userNo));
}

int32_t CRTCAudioUpStream::UpdateStream(uint32_t bSrtp, const MediaSrtpParam *srtp, uint64_t userNo)
{
    CreateChannel();
    if (m_iChannel == -1) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "RETURN");
        return 0;
    }
    int32_t ret = MediaVme()->VME_SetSendTransport(m_iChannel, &AudioEncoderSendProc, this);
    VMEApiCallError(ret, "VME_SetSendTransport");
    SetEncoderCodec(m_pCoder, static_cast<int32_t>(m_pCoder->m_uiChannelNum));
    int32_t srtpRet = SetSrtp(bSrtp, srtp);
    if (bSrtp == 1 && srtpRet == 0) {
        // The channel's reports leave the engine in clear and are protected
        // in the session's one SRTCP series for the up SSRC, with the down
        // channels' reports: one owner of the index series.
        ret = MediaVme()->VME_SetReportsByTransport(m_iChannel, 1);
        VMEApiCallError(ret, "VME_SetReportsByTransport");
        srtpRet = ret == 0 ? 0 : -1;
    }
    m_bReportSrtp.store(bSrtp == 1 ? 1U : 0U);
    (void)SetChannelDataType();
    ret = MediaVme()->VME_EnableRtpExtension(m_iChannel, 1);
    VMEApiCallError(ret, "VME_EnableRtpExtension");
    SetRedundantInfo(m_pCoder);
    SetChannelUserID(userNo);
    if (bSrtp == 1 && srtpRet != 0) {
        // Encrypted stream without its SRTP: nothing may leave or be played
        // in clear.
        m_bBlocked = 1;
        RaiseAlarm(AUDIO_ALARM_SEND_START, -1, "VME_EnableSRTPSend");
        return -1;
    }
    const int32_t sent = StartSend();
    StartRecv();
    // The channel sends (silence) even when the microphone cannot start, but
    // the update must not count as a started microphone: the device failure
    // goes back to the caller. Other send failures leave the stream as it is.
    return sent == static_cast<int32_t>(VME_ERR_DEVICE) ? sent : 0;
}

bool CRTCAudioUpStream::SetSendEstimate(uint32_t kbps)
{
    const LinkTier tier = NextTier(m_linkTier, kbps);
    // Only the automatic adaptation is held: a manual redundancy is the
    // application's choice.
    if (tier == m_linkTier || m_pCoder == nullptr || m_iChannel.load() < 0 ||
        GetRedundantType(m_pCoder, m_uiRedundantMode) != AUDIO_RED_AUTO) {
        return false;
    }
    const LinkTier before = m_linkTier;
    m_linkTier = tier;
    m_uiTierKbps = kbps;
    static const char *const kNames[] = {"adapts over its whole range again", "held at its lowest rate",
                                         "held at its lowest rate without redundancy, in 40 ms packets"};
    MEDIA_LOGI(MEDIA_MODULE_AUDIO, "send estimate %u kbit/s: audio %s", kbps, kNames[static_cast<int>(tier)]);
    // The redundancy level the engine reads back is the current one: it
    // would become the lowest the adaptation may choose. A narrow link's
    // redundancy starts from none.
    if (before == LinkTier::kFloor) {
        // The floor's 40 ms packets are brought back to 20 ms first: the
        // adaptation keeps a frame it may use, and would lengthen the delay
        // of a link that is wider again.
        ApplyNetAte(m_pCoder, 1, 0, true);
    }
    ApplyNetAte(m_pCoder, 1, 0);
    return true;
}

int32_t CRTCAudioUpStream::SetSendState(uint32_t state, uint64_t userNo)
{
    m_bSendRTPData = state;
    if (SetChannelDataType() != 0) {
        return -1;
    }
    if (m_bBlocked != 0) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "encrypted stream 0x%x without SRTP stays stopped", m_uiSsrc);
        return -1;
    }
    int32_t ret;
    if (state == 1) {
        m_bRestart.store(1);
        ret = StartSend();
    } else {
        ret = StopSend();
    }
    SetChannelUserID(userNo);
    return ret;
}

void CRTCAudioUpStream::CloseStream()
{
    if (m_iChannel == -1) {
        MEDIA_LOGI(MEDIA_MODULE_AUDIO, "RETURN");
        return;
    }
    (void)StopSend();
    StopRecv();
    (void)SetSrtp(0, nullptr);
    const int32_t ret = MediaVme()->VME_DeleteChannel(m_iChannel);
    MEDIA_LOGI(MEDIA_MODULE_AUDIO, "VME_DeleteChannel channel(%d) ret(%d)", m_iChannel.load(), ret);
    m_iChannel = -1;
}

int32_t CRTCAudioUpStream::RecvPacket(uint32_t kind, const uint8_t *packet, uint32_t length)
{
    if (kind == MEDIA_VME_PACKET_RTP) {
        // Counted, never handed to the engine: the up channel takes RTCP
        // only.
        ++m_iRtpRecv;
        return -1;
    }
    if (kind == MEDIA_VME_PACKET_RTCP) {
        ++m_iRtcpRecv;
    }
    return Deliver(kind, packet, length, g_upRecvLog, "up");
}

int32_t CRTCAudioUpStream::AudioEncoderSendProc(void *user, int32_t channel, const uint8_t *packet, uint32_t length,
                                                int32_t kind)
{
    auto *self = static_cast<CRTCAudioUpStream *>(user);
    if (self == nullptr || packet == nullptr || length == 0) {
        return -1;
    }
    const uint32_t count = g_upSendLog.fetch_add(1) + 1;
    if (count > 500) {
        g_upSendLog.store(0);
    }
    if (count == 1) {
        MEDIA_LOGI(MEDIA_MODULE_AUDIO, "send up: channel(%d) Ssrc(0x%x) RedPT(%u) pktType(%d) uiLen(%u)", channel,
                   self->m_uiSsrc, self->m_pCoder != nullptr ? self->m_pCoder->m_ucRedPt : 0U, kind, length);
    }
    if (self->m_pfnSendPkt == nullptr) {
        if (count == 1) {
            MEDIA_LOGE(MEDIA_MODULE_AUDIO, "pCallback is NULL.");
        }
        return -1;
    }
    if (kind == MEDIA_VME_PACKET_RTP) {
        (void)self->m_pfnSendPkt(self->m_uiSessionId, MEDIA_PACKET_AUDIO_RTP, packet, length);
        if (self->m_bFirstPacket.exchange(0) == 1) {
            MediaStreamStartInfo info{0, 0, self->m_pCoder != nullptr ? self->m_pCoder->m_uiSampleRate : 0U,
                                      self->m_uiSsrc};
            (void)MediaAudioEventNotify(RTC_MEDIA_NTF_A_STREAM_ENCODER_START, 0, &info, sizeof(info));
        }
    } else {
        self->SendReport(packet, length);
    }
    return 0;
}
