// A receiving audio stream (see media_audio_stream.h).
#include "media_layer/audio/media_audio_stream.h"

#include "media_layer/common/media_log.h"

namespace {

// Log pacing of the down streams' received packets, one count per receiving
// thread: the streams of every session share it, and no cache line moves
// between receiving threads for it.
thread_local uint32_t g_downRecvLog = 0;
std::atomic<uint32_t> g_downSendLog{0};

}  // namespace

CRTCAudioDownStream::CRTCAudioDownStream(uint32_t sessionId, uint32_t ssrc, uint32_t upSsrc,
                                         MediaSendPktCallback callback, CRTCAudioCoder *coder)
    : CRTCAudioStream(AUDIO_STREAM_DOWN, sessionId, ssrc, callback), m_pCoder(coder), m_uiUpSsrc(upSsrc)
{
}

int32_t CRTCAudioDownStream::UpdateStream(uint32_t bSrtp, const MediaSrtpParam *srtp, uint64_t)
{
    if (m_iChannel == -1 && AudioSsrcUsable(m_uiUpSsrc)) {
        int32_t channel = -1;
        const int32_t ret = MediaVme()->VME_CreateChannelEx(&channel, m_uiUpSsrc);
        VMEApiCallError(ret, "VME_CreateChannelEx");
        if (ret == 0) {
            m_iChannel = channel;
        }
        MEDIA_LOGI(MEDIA_MODULE_AUDIO, "VME_CreateChannelEx ok. channel(%d), m_uiUpStreamSsrc(%u)", m_iChannel.load(),
                   m_uiUpSsrc);
    }
    if (m_iChannel == -1) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "RETURN");
        return 0;
    }
    if (m_pCoder != nullptr) {
        SetEncoderCodec(m_pCoder, 1);
        VME_CODEC_PARAMS_STRU codec;
        VME_ENC_MODE_STRU mode;
        BuildCodec(m_pCoder, 1, &codec, &mode);
        MEDIA_LOGI(MEDIA_MODULE_AUDIO,
                   "DeCoder CodecName:%s,PayloadType:%d,SampleFreq:%d,Channels:%d,Rate:%d,PacketSize:%d,Complexity:%d",
                   codec.cCodecName, codec.iPayloadType, codec.iSampleFreq, codec.iChannels, codec.iRate,
                   codec.iPacketSize, codec.iComplexity);
        const int32_t ret = MediaVme()->VME_SetRecvPayloadType(m_iChannel, &codec);
        if (ret != 0) {
            MEDIA_LOGE(MEDIA_MODULE_AUDIO, "err VME_SetRecvPayloadType:%d", ret);
        }
    } else {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "m_pDecoder is null.");
    }
    int32_t ret = MediaVme()->VME_SetSendTransport(m_iChannel, &AudioDecoderSendProc, this);
    VMEApiCallError(ret, "VME_SetSendTransport");
    // The channel sends its reports under the up SSRC: they leave in clear
    // and are protected in the session's one SRTCP series for that SSRC,
    // so the engine protects only what the channel receives.
    const int32_t srtpRet = bSrtp == 1 ? EnableSrtp(srtp, AUDIO_SRTP_RECV) : SetSrtp(bSrtp, srtp);
    m_bReportSrtp.store(bSrtp == 1 ? 1U : 0U);
    ret = MediaVme()->VME_SetChannelDataType(m_iChannel, 1);
    VMEApiCallError(ret, "VME_SetChannelDataType");
    SetRedundantInfo(m_pCoder);
    if (bSrtp == 1 && srtpRet != 0) {
        // Encrypted stream without its SRTP: nothing is taken or played in
        // clear.
        RaiseAlarm(AUDIO_ALARM_PLAYOUT_START, -1, "VME_EnableSRTPReceive");
        return -1;
    }
    (void)StartSend();
    StartRecv();
    return 0;
}

void CRTCAudioDownStream::CloseStream()
{
    if (m_iChannel == -1) {
        MEDIA_LOGI(MEDIA_MODULE_AUDIO, "RETURN");
        return;
    }
    StopRecv();
    (void)SetSrtp(0, nullptr);
    const int32_t ret = MediaVme()->VME_DeleteChannel(m_iChannel);
    MEDIA_LOGI(MEDIA_MODULE_AUDIO, "VME_DeleteChannel channel(%d) ret(%d)", m_iChannel.load(), ret);
    m_iChannel = -1;
}

int32_t CRTCAudioDownStream::RecvPacket(uint32_t kind, const uint8_t *packet, uint32_t length)
{
    if (kind == MEDIA_VME_PACKET_RTP) {
        m_iRtpRecv.fetch_add(1, std::memory_order_relaxed);
        // A flag the statistics poll: set once, without a full barrier per
        // packet.
        if (m_bReceived.load(std::memory_order_relaxed) == 0) {
            m_bReceived.store(1, std::memory_order_relaxed);
        }
    } else if (kind == MEDIA_VME_PACKET_RTCP) {
        ++m_iRtcpRecv;
    }
    return Deliver(kind, packet, length, g_downRecvLog, "down");
}

int32_t CRTCAudioDownStream::AudioDecoderSendProc(void *user, int32_t channel, const uint8_t *packet, uint32_t length,
                                                  int32_t kind)
{
    auto *self = static_cast<CRTCAudioDownStream *>(user);
    if (self == nullptr || packet == nullptr || length == 0) {
        return -1;
    }
    const uint32_t count = g_downSendLog.fetch_add(1) + 1;
    if (count > 500) {
        g_downSendLog.store(0);
    }
    if (count == 1) {
        MEDIA_LOGI(MEDIA_MODULE_AUDIO, "send down: channel(%d) Ssrc(0x%x) pktType(%d) uiLen(%u)", channel,
                   self->m_uiSsrc, kind, length);
    }
    if (self->m_pfnSendPkt == nullptr) {
        if (count == 1) {
            MEDIA_LOGE(MEDIA_MODULE_AUDIO, "pCallback is NULL.");
        }
        return -1;
    }
    if (kind == MEDIA_VME_PACKET_RTCP) {
        self->SendReport(packet, length);
    }
    return 0;
}
