/* Audio streams of a session: the sending stream (CRTCAudioUpStream) and
 * one receiving stream per remote source (CRTCAudioDownStream), each one
 * engine channel bound to one SSRC, reached only through the media layer's
 * engine table. The base class holds what both share: start and stop of
 * sending and receiving, the channel's SRTP setting from the negotiated
 * keys, and automatic or manual redundancy. Streams are reference counted:
 * the manager's table holds one reference, a packet being delivered
 * another. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_AUDIO_STREAM_H
#define DODADA_MEDIA_LAYER_MEDIA_AUDIO_STREAM_H

#include <atomic>

#include "media_layer/audio/media_audio_common.h"
#include "media_layer/srtp/media_audio_report_srtp.h"
#include "media_layer/common/media_utils.h"
#include "media_layer/engine/media_vme_ops.h"

#define AUDIO_STREAM_UP 1U
#define AUDIO_STREAM_DOWN 2U
/* SRTP directions of EnableSrtp and DisableSrtp. */
#define AUDIO_SRTP_SEND 1U
#define AUDIO_SRTP_RECV 0U
/* Alarm types of RTC_MEDIA_NTF_A_ALARM. */
#define AUDIO_ALARM_SEND_START 1U
#define AUDIO_ALARM_PLAYOUT_START 2U

/* One row of the channel SRTP suite table. */
typedef struct AudioSrtpSuiteRow {
    uint32_t uiSuite;
    uint32_t uiCipher;
    uint32_t uiAuth;
    uint32_t uiAuthKeyLen;
    uint32_t uiTagLen;
    uint32_t uiSecurity;
} AudioSrtpSuiteRow;

/* Redundancy kinds. */
enum AudioRedundantType : uint32_t { AUDIO_RED_NONE = 0, AUDIO_RED_AUTO = 1, AUDIO_RED_MANUAL = 2 };

/* The SSRC the engine takes for a channel: 1..0xFFFFFFFE as given, 0xFFFFFFFF
 * lets the engine pick one; 0 means no channel. */
inline bool AudioSsrcUsable(uint32_t ssrc)
{
    return ssrc != 0;
}

class CRTCAudioStream {
public:
    CRTCAudioStream(uint32_t type, uint32_t sessionId, uint32_t ssrc, MediaSendPktCallback callback);
    virtual ~CRTCAudioStream();
    CRTCAudioStream(const CRTCAudioStream &) = delete;
    CRTCAudioStream &operator=(const CRTCAudioStream &) = delete;

    /* 0, or -1 when the stream must not run (an encrypted stream whose SRTP
     * set-up the engine refused: it neither sends nor plays). */
    virtual int32_t UpdateStream(uint32_t bSrtp, const MediaSrtpParam *srtp, uint64_t userNo) = 0;
    virtual void CloseStream() = 0;
    virtual int32_t RecvPacket(uint32_t kind, const uint8_t *packet, uint32_t length) = 0;
    virtual uint32_t GetSendState() { return 0; }
    virtual int32_t SetSendState(uint32_t, uint64_t) { return 0; }

    void AddRef() { (void)m_refs.Increase(); }
    /* Drops a reference; the last one deletes the stream. */
    void Release()
    {
        if (m_refs.Decrease() == 0) {
            delete this;
        }
    }

    int32_t StartSend();
    int32_t StopSend();
    void StartRecv();
    void StopRecv();
    /* 0 when both directions are as asked, -1 when an enable failed. */
    int32_t SetSrtp(uint32_t enable, const MediaSrtpParam *srtp);
    int32_t EnableSrtp(const MediaSrtpParam *srtp, uint32_t direction);
    void DisableSrtp(uint32_t direction);
    /* Fills the crypto fields of setting; false for a suite and security
     * the table does not know. */
    static bool SetVmeSrtpParam(const MediaSrtpKeyParam *half, VME_SRTP_SETTING_STRU *setting);
    static AudioRedundantType GetRedundantType(const CRTCAudioCoder *coder, uint32_t mode);
    void SetRedundantInfo(CRTCAudioCoder *coder);
    /* The send estimate of the session's video path, in kbit/s. Below
     * kAudioNarrowBelowKbps the automatic adaptation of the send stream is
     * held at its lowest rate, without a lowest redundancy level, and its
     * redundancy may take no more than a quarter of the estimate (what it
     * adds on a link that is full is lost with the rest) until the
     * estimate is above kAudioWideAboveKbps again (the call's audio is a
     * large share of such a link). At or below kAudioFloorAtKbps (the
     * video's own floor is near: the link may be narrower than anything the
     * estimate can say) it sends no redundancy at all and 40 ms packets,
     * whose headers cost half those of 20 ms ones, until the estimate is
     * above kAudioFloorLeftAboveKbps. Each pair of levels keeps a gap so
     * that an estimate near one does not switch it back and forth. true
     * when the adaptation changed. */
    virtual bool SetSendEstimate(uint32_t) { return false; }
    static constexpr uint32_t kAudioNarrowBelowKbps = 200;
    static constexpr uint32_t kAudioWideAboveKbps = 400;
    static constexpr uint32_t kAudioFloorAtKbps = 100;
    static constexpr uint32_t kAudioFloorLeftAboveKbps = 150;
    enum class LinkTier { kWide, kNarrow, kFloor };
    LinkTier Tier() const { return m_linkTier; }
    /* The tier an estimate of kbps leads to from tier. */
    static LinkTier NextTier(LinkTier tier, uint32_t kbps);
    bool NarrowLink() const { return m_linkTier != LinkTier::kWide; }

    uint32_t Type() const { return m_uiType; }
    uint32_t Ssrc() const { return m_uiSsrc; }
    int32_t Channel() const { return m_iChannel.load(); }
    uint32_t Received() const { return m_bReceived.load(); }
    uint32_t RtpCount() const { return static_cast<uint32_t>(m_iRtpRecv.load()); }
    uint32_t RtcpCount() const { return static_cast<uint32_t>(m_iRtcpRecv.load()); }
    uint32_t TakeRestart() { return m_bRestart.exchange(0); }
    void ClearReceived() { m_bReceived.store(0); }
    /* The session's one SRTCP series for the reports under the up SSRC
     * (the manager's, which outlives its streams); set before
     * UpdateStream. */
    void SetReportSrtp(CRTCAudioReportSrtp *reportSrtp) { m_pReportSrtp = reportSrtp; }

protected:
    void SetAutoRedundantInfo(CRTCAudioCoder *coder);
    void SetManualRedundantInfo(CRTCAudioCoder *coder);
    /* Reads the channel's adaptation values, sets the mode (and the lowest
     * redundancy level when level is not -1), the row of the coder's
     * sample rate and the narrow link's limits, with frames20 both frame
     * limits at 20 ms, and writes them back. */
    void ApplyNetAte(const CRTCAudioCoder *coder, int32_t mode, int32_t level, bool frames20 = false);
    /* Codec record from the engine entry whose name contains the coder's,
     * with the coder's values and codec defaults over it. */
    void BuildCodec(const CRTCAudioCoder *coder, int32_t channels, VME_CODEC_PARAMS_STRU *codec,
                    VME_ENC_MODE_STRU *mode) const;
    /* The channel's encoder from BuildCodec, Opus timestamps at 48 kHz;
     * the coder keeps the record's channel count. */
    void SetEncoderCodec(CRTCAudioCoder *coder, int32_t channels);
    void RaiseAlarm(uint32_t type, int32_t error, const char *function) const;
    /* Delivers to the engine; counts the packet in logCounter, the receiving
     * thread's log pacing counter of the stream's direction, and logs the
     * first of every 501. Inline: every received packet comes this way. */
    int32_t Deliver(uint32_t kind, const uint8_t *packet, uint32_t length, uint32_t &logCounter,
                    const char *label)
    {
        const uint32_t count = logCounter;
        logCounter = count >= 500 ? 0 : count + 1;
        int32_t ret = -1;
        if (kind == MEDIA_VME_PACKET_RTP || kind == MEDIA_VME_PACKET_RTCP) {
            ret = MediaVme()->VME_PacketRecvEX(m_iChannel.load(), packet, static_cast<int32_t>(length),
                                               static_cast<int32_t>(kind));
        }
        if (count == 0) {
            LogDelivery(kind, length, ret, label);
        }
        return ret;
    }
    void LogDelivery(uint32_t kind, uint32_t length, int32_t ret, const char *label) const;

    uint32_t m_uiType;
    uint32_t m_uiSessionId;
    uint32_t m_uiSsrc;
    MediaSendPktCallback m_pfnSendPkt;
    std::atomic<int32_t> m_iChannel{-1};
    std::atomic<uint32_t> m_bReceived{0};
    uint32_t m_uiRedundantMode = 2;
    /* How narrow the send estimate says the link is, and the estimate
     * (kbit/s) the adaptation's limits were taken from (on the audio
     * thread). */
    LinkTier m_linkTier = LinkTier::kWide;
    uint32_t m_uiTierKbps = 0;
    /* The frame limits (values 5 and 6) the floor found, given back when
     * the estimate leaves it. */
    struct FrameLimits {
        bool saved = false;
        int32_t largest = 0;
        int32_t smallest = 0;
    };
    FrameLimits m_frameLimits;
    std::atomic<uint32_t> m_bRestart{1};
    MediaRwValue m_refs;
    std::atomic<int32_t> m_iRtpRecv{0};
    std::atomic<int32_t> m_iRtcpRecv{0};
    CRTCAudioReportSrtp *m_pReportSrtp = nullptr;
    /* 1 while the stream is encrypted: its reports go out only through
     * the report SRTCP series. */
    std::atomic<uint32_t> m_bReportSrtp{0};
    /* Sends a report of the channel (in clear from the engine): protected
     * in the session's one series when the stream is encrypted, dropped
     * when that fails. */
    void SendReport(const uint8_t *packet, uint32_t length);
};

/* Looks up the engine's default record of a codec by name (substring); a
 * failed codec count is reported and the lookup given up, the engine left
 * running. true when an entry was found. */
bool AudioGetDefaultCodecInfo(const char *name, VME_CODEC_PARAMS_STRU *codec, VME_ENC_MODE_STRU *mode);

class CRTCAudioUpStream final : public CRTCAudioStream {
public:
    CRTCAudioUpStream(uint32_t sessionId, uint32_t ssrc, MediaSendPktCallback callback, uint32_t sendRtp,
                      CRTCAudioCoder *coder);
    int32_t UpdateStream(uint32_t bSrtp, const MediaSrtpParam *srtp, uint64_t userNo) override;
    void CloseStream() override;
    int32_t RecvPacket(uint32_t kind, const uint8_t *packet, uint32_t length) override;
    uint32_t GetSendState() override { return m_bSendRTPData; }
    int32_t SetSendState(uint32_t state, uint64_t userNo) override;
    bool SetSendEstimate(uint32_t kbps) override;

private:
    static int32_t AudioEncoderSendProc(void *user, int32_t channel, const uint8_t *packet, uint32_t length,
                                        int32_t kind);
    void CreateChannel();
    int32_t SetChannelDataType();
    void SetChannelUserID(uint64_t userNo);

    CRTCAudioCoder *m_pCoder;
    uint32_t m_bSendRTPData;
    std::atomic<uint32_t> m_bFirstPacket{0};
    /* Set when the stream is encrypted and the engine refused its SRTP:
     * it then never sends. */
    uint32_t m_bBlocked = 0;
};

class CRTCAudioDownStream final : public CRTCAudioStream {
public:
    CRTCAudioDownStream(uint32_t sessionId, uint32_t ssrc, uint32_t upSsrc, MediaSendPktCallback callback,
                        CRTCAudioCoder *coder);
    int32_t UpdateStream(uint32_t bSrtp, const MediaSrtpParam *srtp, uint64_t userNo) override;
    void CloseStream() override;
    int32_t RecvPacket(uint32_t kind, const uint8_t *packet, uint32_t length) override;

private:
    static int32_t AudioDecoderSendProc(void *user, int32_t channel, const uint8_t *packet, uint32_t length,
                                        int32_t kind);

    CRTCAudioCoder *m_pCoder;
    uint32_t m_uiUpSsrc;
};

#endif
