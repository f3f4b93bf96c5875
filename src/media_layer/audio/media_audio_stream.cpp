// What the audio up and down streams share (see media_audio_stream.h).
#include "media_layer/audio/media_audio_stream.h"

#include <algorithm>
#include <cstring>

#include "media_layer/common/media_events.h"
#include "media_layer/common/media_log.h"
#include "support/securec.h"

namespace {

// Suite 1 is AES-CM-128 with an 80-bit HMAC-SHA1 tag, suite 2 with a 32-bit
// tag; security 3 encrypts and authenticates, 2 only authenticates.
constexpr AudioSrtpSuiteRow kSuites[] = {
    {1, 1, 3, 20, 10, 3},
    {2, 1, 3, 20, 4, 3},
    {1, 0, 3, 20, 10, 2},
    {2, 0, 3, 20, 4, 2},
};

// Tuning values for one sampling rate, written over what the engine reports for the channel.
struct NetAteRow {
    uint32_t sampleRate;
    // Values 2..6 and 8..10 (1-based); -1 keeps the engine's value.
    int32_t values[8];
};

// Slots 0 and 6 are missing from the positions because ApplyNetAte sets them from its mode and
// level. Slots 4 and 5 are the largest and smallest frame in samples: 1440 and 480 at 24 kHz are
// 60 ms and 20 ms, as are 2880 and 960 at 48 kHz.
constexpr NetAteRow kNetAteRows[] = {
    {24000, {31000, 22000, 160000, 1440, 480, 10, 950, 40}},
    {48000, {64000, 32000, 280000, 2880, 960, 10, 950, 40}},
    {16000, {30000, 10000, 120000, -1, -1, 10, -1, -1}},
};
// 0-based positions the row's values go to.
constexpr int kNetAtePositions[8] = {1, 2, 3, 4, 5, 7, 8, 9};

// The adaptation's values on a narrow link: the lowest rate only and no
// lowest redundancy level; the rate with its redundancy within a quarter of
// the estimate (at least the rate alone: the engine takes no less), and on
// the floor within the rate alone, with packets of at least 40 ms.
void NarrowLimits(CRTCAudioStream::LinkTier tier, uint32_t kbps, uint32_t sampleRate, int32_t *values)
{
    // Slot 2 holds the lowest rate and slot 1 is pulled down to it, so values must already carry
    // the row's numbers when this runs.
    values[1] = values[2];
    values[6] = 0;
    // Worked in 64 bits so that a large estimate cannot overflow. With the 24 kHz row, 120 kbps
    // gives a share of 30000, which replaces 160000; 60 kbps gives 15000, which is raised to the
    // lowest rate of 22000. On the floor the share is 0, so slot 3 always ends at slot 2.
    const int64_t share = tier == CRTCAudioStream::LinkTier::kFloor ? 0 : static_cast<int64_t>(kbps) * 1000 / 4;
    values[3] = static_cast<int32_t>(std::max<int64_t>(values[2], std::min<int64_t>(values[3], share)));
    if (tier == CRTCAudioStream::LinkTier::kFloor) {
        // A 25th of a second in samples: 960 at 24 kHz. The largest frame is raised only if it
        // lies below that, which keeps the two limits in order.
        const int32_t ms40 = static_cast<int32_t>(sampleRate / 25);
        values[5] = ms40;
        values[4] = std::max(values[4], ms40);
    }
}

}  // namespace

CRTCAudioStream::CRTCAudioStream(uint32_t type, uint32_t sessionId, uint32_t ssrc, MediaSendPktCallback callback)
    : m_uiType(type), m_uiSessionId(sessionId), m_uiSsrc(ssrc), m_pfnSendPkt(callback)
{
    // The count starts at one, for the reference the creator holds.
    m_refs.Set(1);
}

CRTCAudioStream::~CRTCAudioStream()
{
    MEDIA_LOGI(MEDIA_MODULE_AUDIO, "stream type %u ssrc 0x%x destroyed", m_uiType, m_uiSsrc);
}

// Every type other than AUDIO_ALARM_SEND_START gets the playout description, so a new alarm type
// needs its own text here. errInfo reads like "VME_StartSend err:5".
void CRTCAudioStream::RaiseAlarm(uint32_t type, int32_t error, const char *function) const
{
    MediaAlarmInfo alarm{};
    alarm.type = type;
    alarm.ssrc = m_uiSsrc;
    alarm.errCode = error;
    (void)strcpy_s(alarm.typeDesc, sizeof(alarm.typeDesc),
                   type == AUDIO_ALARM_SEND_START ? "audio_start_send" : "audio_start_playout");
    (void)sprintf_s(alarm.errInfo, sizeof(alarm.errInfo), "%s err:%d", function, error);
    (void)MediaAudioEventNotify(RTC_MEDIA_NTF_A_ALARM, 0, &alarm, sizeof(alarm));
}

// Gives 0 when the engine writes no code, so callers must not read 0 as proof of success.
static int32_t LastError()
{
    uint32_t error = 0;
    (void)MediaVme()->VME_GetLastError(&error);
    return static_cast<int32_t>(error);
}

int32_t CRTCAudioStream::StartSend()
{
    const int32_t ret = MediaVme()->VME_StartSend(m_iChannel);
    if (ret != 0) {
        VMEApiCallError(ret, "VME_StartSend");
        const int32_t error = LastError();
        RaiseAlarm(AUDIO_ALARM_SEND_START, error, "VME_StartSend");
        // Falls back to the call's own result when the engine has no error code, so a failed start
        // never returns 0.
        return error != 0 ? error : ret;
    }
    return 0;
}

int32_t CRTCAudioStream::StopSend()
{
    const int32_t ret = MediaVme()->VME_StopSend(m_iChannel);
    VMEApiCallError(ret, "VME_StopSend");
    return ret;
}

// Prepares the jitter buffer, then listens, then plays. A failed step does not stop the later
// ones, and only a failed playout raises an alarm; the other two are just logged.
void CRTCAudioStream::StartRecv()
{
    const MediaVmeJbParams jb{0, 0, 0};
    int32_t ret = MediaVme()->VME_SetJitterBufParams(m_iChannel, 0, &jb);
    VMEApiCallError(ret, "VME_SetJitterBufParams");
    ret = MediaVme()->VME_StartListen(m_iChannel);
    VMEApiCallError(ret, "VME_StartListen");
    ret = MediaVme()->VME_StartPlayout(m_iChannel);
    if (ret != 0) {
        VMEApiCallError(ret, "VME_StartPlayout");
        RaiseAlarm(AUDIO_ALARM_PLAYOUT_START, LastError(), "VME_StartPlayout");
    }
}

// Stops the intake before the playout. Both calls are made whatever the first returns, so the
// channel can be deleted afterwards.
void CRTCAudioStream::StopRecv()
{
    int32_t ret = MediaVme()->VME_StopListen(m_iChannel);
    MEDIA_LOGI(MEDIA_MODULE_AUDIO, "VME_StopListen channel(%d) ret(%d)", m_iChannel.load(), ret);
    ret = MediaVme()->VME_StopPlayout(m_iChannel);
    MEDIA_LOGI(MEDIA_MODULE_AUDIO, "VME_StopPlayout channel(%d) ret(%d)", m_iChannel.load(), ret);
}

// Any enable value other than 1 switches both directions off and does not read srtp, which is why
// CloseStream may pass null. When enabling, the receive side is tried even if the send side
// failed, and one failure is enough for -1.
int32_t CRTCAudioStream::SetSrtp(uint32_t enable, const MediaSrtpParam *srtp)
{
    if (enable == 1) {
        const int32_t send = EnableSrtp(srtp, AUDIO_SRTP_SEND);
        const int32_t recv = EnableSrtp(srtp, AUDIO_SRTP_RECV);
        return send == 0 && recv == 0 ? 0 : -1;
    }
    DisableSrtp(AUDIO_SRTP_SEND);
    DisableSrtp(AUDIO_SRTP_RECV);
    return 0;
}

// Translates one direction's key and suite into the engine's setting. On false the key has already
// been copied into setting, so the caller has to wipe it in that case too.
bool CRTCAudioStream::SetVmeSrtpParam(const MediaSrtpKeyParam *half, VME_SRTP_SETTING_STRU *setting)
{
    const AudioSrtpSuiteRow *row = nullptr;
    // Suite and security must both match. Suite 2 with security 3 finds cipher 1, authentication
    // 3, a 20-byte authentication key and a 4-byte tag.
    for (const AudioSrtpSuiteRow &r : kSuites) {
        if (r.uiSuite == half->uiCryptoSuite && r.uiSecurity == half->uiSecurity) {
            row = &r;
            break;
        }
    }
    const uint32_t keyLen = half->uiKeyLen < sizeof(setting->aucKey) ? half->uiKeyLen : sizeof(setting->aucKey);
    std::memcpy(setting->aucKey, half->aucKey, keyLen);
    setting->iCipherKeyLen = static_cast<int32_t>(half->uiKeyLen);
    if (row == nullptr) {
        return false;
    }
    setting->iCipherType = row->uiCipher == 1 ? 1 : 0;
    setting->iAuthType = row->uiAuth == 3 ? 3 : 0;
    setting->iAuthKeyLen = static_cast<int32_t>(row->uiAuthKeyLen);
    setting->iRtpTagLen = static_cast<int32_t>(row->uiTagLen);
    setting->iRtcpTagLen = static_cast<int32_t>(row->uiTagLen);
    const bool cipher = setting->iCipherType != 0;
    const bool auth = setting->iAuthType != 0;
    // The service number combines the two: 0 none, 1 cipher only, 2 authentication only, 3 both.
    // RTCP has no authentication-only value here, so a row with security 2 gives 2 for RTP and 3
    // for RTCP.
    setting->iRtpSecServ = cipher && auth ? 3 : (cipher ? 1 : (auth ? 2 : 0));
    setting->iRtcpSecServ = !cipher && !auth ? 0 : (cipher && !auth ? 1 : 3);
    MEDIA_LOGI(MEDIA_MODULE_AUDIO, "srtp cipher %d auth %d authKeyLen %d tag %d secServ %d/%d", setting->iCipherType,
               setting->iAuthType, setting->iAuthKeyLen, setting->iRtpTagLen, setting->iRtpSecServ,
               setting->iRtcpSecServ);
    return true;
}

// Any direction other than AUDIO_SRTP_SEND is handled as receive. The engine call acts on
// m_iChannel, so the channel must exist before this runs.
int32_t CRTCAudioStream::EnableSrtp(const MediaSrtpParam *srtp, uint32_t direction)
{
    if (srtp == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "pstSrtpParams is null!");
        return -1;
    }
    const MediaSrtpKeyParam *half = direction == AUDIO_SRTP_SEND ? &srtp->stSendKey : &srtp->stRecvKey;
    // Holds key bytes on the stack, so each return below this point wipes it first. memset_s is
    // used because a plain memset of a dying local may be optimised away.
    VME_SRTP_SETTING_STRU setting{};
    // A suite and security the table does not know would hand the engine a
    // null cipher with null authentication: refused instead.
    if (!SetVmeSrtpParam(half, &setting)) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "refused SRTP setting: suite %u security %u", half->uiCryptoSuite,
                   half->uiSecurity);
        (void)memset_s(&setting, sizeof(setting), 0, sizeof(setting));
        return -1;
    }
    setting.uiSsrc = srtp->uiSsrc;
    if (half->uiMkiLen != 0 && half->uiMkiValue != 0) {
        MEDIA_LOGI(MEDIA_MODULE_AUDIO, "mki len %u value %u (not configured on the channel)", half->uiMkiLen,
                   half->uiMkiValue);
    }
    // The engine has to read the setting before the wipe that follows.
    const int32_t ret = direction == AUDIO_SRTP_SEND ? MediaVme()->VME_EnableSRTPSend(m_iChannel, &setting)
                                                     : MediaVme()->VME_EnableSRTPReceive(m_iChannel, &setting);
    (void)memset_s(&setting, sizeof(setting), 0, sizeof(setting));
    VMEApiCallError(ret, direction == AUDIO_SRTP_SEND ? "VME_EnableSRTPSend" : "VME_EnableSRTPReceive");
    MEDIA_LOGI(MEDIA_MODULE_AUDIO, "enable srtp dir %u channel %d ret %d", direction, m_iChannel.load(), ret);
    return ret == 0 ? 0 : -1;
}

// A refusal by the engine is logged but not returned, so SetSrtp reports 0 for switching off in
// any case.
void CRTCAudioStream::DisableSrtp(uint32_t direction)
{
    const int32_t ret = direction == AUDIO_SRTP_SEND ? MediaVme()->VME_DisableSRTPSend(m_iChannel)
                                                     : MediaVme()->VME_DisableSRTPReceive(m_iChannel);
    VMEApiCallError(ret, direction == AUDIO_SRTP_SEND ? "VME_DisableSRTPSend" : "VME_DisableSRTPReceive");
}

// The Opus test comes first, so Opus in mode 1 or 2 is automatic even with a valid redundancy
// payload type. Otherwise the type decides: 96 to 127 is RTP's dynamic range, and anything outside
// it means no redundancy.
AudioRedundantType CRTCAudioStream::GetRedundantType(const CRTCAudioCoder *coder, uint32_t mode)
{
    if (coder->m_uiEngineCodecKind == MEDIA_ENGINE_CODEC_OPUS && (mode == 1 || mode == 2)) {
        return AUDIO_RED_AUTO;
    }
    if (coder->m_ucRedPt >= 96 && coder->m_ucRedPt <= 127) {
        return AUDIO_RED_MANUAL;
    }
    return AUDIO_RED_NONE;
}

// Null is an expected input: a down stream without a decoder description still calls this.
void CRTCAudioStream::SetRedundantInfo(CRTCAudioCoder *coder)
{
    if (coder == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "pAudioCoder is null.");
        return;
    }
    switch (GetRedundantType(coder, m_uiRedundantMode)) {
        case AUDIO_RED_AUTO:
            SetAutoRedundantInfo(coder);
            break;
        case AUDIO_RED_MANUAL:
            SetManualRedundantInfo(coder);
            break;
        default:
            break;
    }
}

// Picks the next tier with hysteresis. Each tier is entered at one threshold and left only above
// another, so an estimate wavering between the two does not switch the encoder back and forth. The
// floor is tested first; from there a high enough estimate goes straight to wide, without a stop
// at narrow.
CRTCAudioStream::LinkTier CRTCAudioStream::NextTier(LinkTier tier, uint32_t kbps)
{
    if (kbps <= kAudioFloorAtKbps || (tier == LinkTier::kFloor && kbps <= kAudioFloorLeftAboveKbps)) {
        return LinkTier::kFloor;
    }
    if (kbps < kAudioNarrowBelowKbps || (tier != LinkTier::kWide && kbps <= kAudioWideAboveKbps)) {
        return LinkTier::kNarrow;
    }
    return LinkTier::kWide;
}

// Reads the channel's parameters, changes some and writes them all back. The order matters: the
// rate's row first, then saving or restoring the frame limits, then the narrow-link limits, and
// the 20 ms frames last, so that they win over the floor's 40 ms.
void CRTCAudioStream::ApplyNetAte(const CRTCAudioCoder *coder, int32_t mode, int32_t level, bool frames20)
{
    MediaVmeNetAteParams params{};
    int32_t ret = MediaVme()->VME_GetNetATEParams(m_iChannel, &params);
    if (ret != 0) {
        VMEApiCallError(ret, "VME_GetNetATEParams");
        return;
    }
    params.aiValue[0] = mode;
    // A negative level keeps the one the engine has; automatic mode passes -1 and manual mode 3.
    if (level >= 0) {
        params.aiValue[6] = level;
    }
    // A rate without a row, such as 32000, keeps the engine's own values.
    for (const NetAteRow &row : kNetAteRows) {
        if (row.sampleRate != coder->m_uiSampleRate) {
            continue;
        }
        for (int i = 0; i < 8; ++i) {
            if (row.values[i] >= 0) {
                params.aiValue[kNetAtePositions[i]] = row.values[i];
            }
        }
        break;
    }
    // Saved once, before NarrowLimits alters them. At 16 kHz the row leaves both limits alone, so
    // a second pass on the floor reads back the 640 written by the first; saving again would lose
    // the engine's own value.
    if (mode == 1 && m_linkTier == LinkTier::kFloor && !m_frameLimits.saved) {
        // The floor changes the frame limits; those it found come back after
        // it (the engine's own where the row sets none).
        m_frameLimits = {true, params.aiValue[4], params.aiValue[5]};
    } else if (m_linkTier != LinkTier::kFloor && m_frameLimits.saved && !frames20) {
        // Put back on the first pass off the floor that does not force 20 ms frames. Until then
        // the saved pair is kept, since the forced limits would overwrite it anyway.
        params.aiValue[4] = m_frameLimits.largest;
        params.aiValue[5] = m_frameLimits.smallest;
        m_frameLimits.saved = false;
    }
    // Only mode 1 adapts to the link; manual redundancy keeps the row's rates on a narrow link
    // too.
    if (mode == 1 && m_linkTier != LinkTier::kWide) {
        NarrowLimits(m_linkTier, m_uiTierKbps, coder->m_uiSampleRate, params.aiValue);
    }
    if (frames20) {
        // Both frame limits at 20 ms: the engine brings a longer frame back
        // to 20 ms at once (it keeps any frame between the two limits).
        params.aiValue[4] = static_cast<int32_t>(coder->m_uiSampleRate / 50);
        // Equal limits leave the engine a single frame length, for example 960 samples at 48 kHz.
        params.aiValue[5] = params.aiValue[4];
    }
    ret = MediaVme()->VME_SetNetATEParams(m_iChannel, &params);
    VMEApiCallError(ret, "VME_SetNetATEParams");
    MEDIA_LOGI(MEDIA_MODULE_AUDIO, ret == 0 ? "---VME_SetNetATEParams Success!" : "---VME_SetNetATEParams Failed!");
}

void CRTCAudioStream::SetAutoRedundantInfo(CRTCAudioCoder *coder)
{
    // The payload type is set only when the session uses it. If the engine refuses it, the
    // adaptation values are not touched.
    if (coder->m_bUseRed != 0) {
        const int32_t ret = MediaVme()->VME_SetRedundancyPT(m_iChannel, coder->m_ucRedPt);
        if (ret != 0) {
            VMEApiCallError(ret, "VME_SetRedundancyPT");
            return;
        }
    }
    ApplyNetAte(coder, 1, -1);
}

void CRTCAudioStream::SetManualRedundantInfo(CRTCAudioCoder *coder)
{
    // Overwrites whatever type from 96 to 127 the coder carried, so later readers of this coder
    // see 127 as well.
    coder->m_ucRedPt = 127;
    const int32_t ret = MediaVme()->VME_SetRedundancyPT(m_iChannel, 127);
    if (ret != 0) {
        VMEApiCallError(ret, "VME_SetRedundancyPT");
        return;
    }
    ApplyNetAte(coder, 0, 3);
}

// Used for down channels too: UpdateStream calls it with one channel before it sets the receive
// payload type. Needs a non-null coder.
void CRTCAudioStream::SetEncoderCodec(CRTCAudioCoder *coder, int32_t channels)
{
    VME_CODEC_PARAMS_STRU codec;
    VME_ENC_MODE_STRU mode;
    BuildCodec(coder, channels, &codec, &mode);
    if (coder->m_uiEngineCodecKind == MEDIA_ENGINE_CODEC_OPUS) {
        // Opus timestamps run at 48 kHz on the wire whatever the coding
        // rate; the channel reads its peer's with the same clock, so up and
        // down channels both take the format.
        const int32_t ret = MediaVme()->VME_SetRTPTimeStampFormat(m_iChannel, 1);
        VMEApiCallError(ret, "VME_SetRTPTimeStampFormat");
    }
    MEDIA_LOGI(MEDIA_MODULE_AUDIO,
               "EnCoder CodecName:%s,PayloadType:%d,SampleFreq:%d,Channels:%d,Rate:%d,PacketSize:%d,Complexity:%d",
               codec.cCodecName, codec.iPayloadType, codec.iSampleFreq, codec.iChannels, codec.iRate,
               codec.iPacketSize, codec.iComplexity);
    const int32_t ret = MediaVme()->VME_SetSendCodec(m_iChannel, &codec, &mode);
    VMEApiCallError(ret, "VME_SetSendCodec");
    // Writes the channel count back into the coder, even when the engine refused the codec.
    coder->m_uiChannelNum = static_cast<uint32_t>(codec.iChannels);
}

// Starts from the engine's defaults for the codec and lays the session's values over them. The two
// outputs are written completely, so callers may pass them uninitialised.
void CRTCAudioStream::BuildCodec(const CRTCAudioCoder *coder, int32_t channels, VME_CODEC_PARAMS_STRU *codec,
                                 VME_ENC_MODE_STRU *mode) const
{
    // If the engine knows no such codec, the lookup leaves both records alone and these zeros are
    // what the fields not set below keep.
    std::memset(codec, 0, sizeof(*codec));
    std::memset(mode, 0, sizeof(*mode));
    (void)AudioGetDefaultCodecInfo(coder->m_acCodecName, codec, mode);
    // The lookup copies the engine's whole entry, name included; it is cleared so that the coder's
    // own name stands alone.
    std::memset(codec->cCodecName, 0, sizeof(codec->cCodecName));
    if (strncpy_s(codec->cCodecName, kVmeCodecNameLength, coder->m_acCodecName,
                  strnlen(coder->m_acCodecName, kVmeCodecNameLength - 1)) != 0) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "strcpy_s failed");
    }
    codec->iPayloadType = static_cast<int32_t>(coder->m_uiPayloadType);
    codec->iSampleFreq = static_cast<int32_t>(coder->m_uiSampleRate);
    codec->iRate = static_cast<int32_t>(coder->m_uiBandwidth);
    codec->iChannels = channels;
    codec->iComplexity = 0;
    codec->ucFec = 0;
    codec->ucLossPercent = 0;
    // Has to come after iRate is set, because for Opus it replaces the session's rate with its
    // own.
    AudioCodecPacketSize(coder->m_uiEngineCodecKind, coder->m_uiPacketTime, coder->m_uiSampleRate,
                         &codec->iPacketSize, &codec->iRate);
}

// The trace line is written for every call, and a non-zero result adds a warning, so pacing is up
// to the caller.
void CRTCAudioStream::LogDelivery(uint32_t kind, uint32_t length, int32_t ret, const char *label) const
{
    MEDIA_LOGI(MEDIA_MODULE_AUDIO, "recv %s: channel(%d) Ssrc(0x%x) pktType(%u) uiLen(%u)", label, m_iChannel.load(),
               m_uiSsrc, kind, length);
    if (ret != 0) {
        MEDIA_LOGW(MEDIA_MODULE_AUDIO, "VME_PacketRecvEX(%d)", ret);
    }
}

// Returns the first engine entry whose name contains the given text, so the engine's order decides
// when several match. The outputs are written only on success.
bool AudioGetDefaultCodecInfo(const char *name, VME_CODEC_PARAMS_STRU *codec, VME_ENC_MODE_STRU *mode)
{
    int32_t count = 0;
    const int32_t ret = MediaVme()->VME_GetNofCodecs(&count);
    if (ret != 0) {
        // Only the lookup is given up: the engine stays up for the other
        // streams and sessions.
        VMEApiCallError(ret, "VME_GetNofCodecs");
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "VME_GetNofCodecs error! ret(%d)", ret);
        return false;
    }
    for (int32_t index = 0; index < count; ++index) {
        VME_CODEC_PARAMS_STRU entry{};
        VME_ENC_MODE_STRU entryMode{};
        // An entry that cannot be read is skipped, not taken as the end of the list.
        if (MediaVme()->VME_GetCodecInfor(index, &entry, &entryMode) != 0) {
            continue;
        }
        // strstr needs a terminated string, and the engine's name may fill its array.
        entry.cCodecName[sizeof(entry.cCodecName) - 1] = '\0';
        if (std::strstr(entry.cCodecName, name) != nullptr) {
            *codec = entry;
            *mode = entryMode;
            return true;
        }
    }
    MEDIA_LOGW(MEDIA_MODULE_AUDIO, "GetDefaultDeCodecInfo: Failed! No info for (%s)", name);
    return false;
}

// Sends one RTCP report, protected when m_bReportSrtp is set. m_pfnSendPkt is not checked here;
// AudioDecoderSendProc does that before it calls.
void CRTCAudioStream::SendReport(const uint8_t *packet, uint32_t length)
{
    if (m_bReportSrtp.load() == 0) {
        (void)m_pfnSendPkt(m_uiSessionId, MEDIA_PACKET_AUDIO_RTCP, packet, length);
        return;
    }
    // Room for the SRTCP index word and the longest tag behind the report.
    uint8_t buffer[MEDIA_AUDIO_REPORT_MAX + SRTP_MAX_TRAILER_LEN + 4];
    // On an encrypted stream, a report that is too long or has no protector is dropped, not sent
    // in clear.
    if (length > MEDIA_AUDIO_REPORT_MAX || m_pReportSrtp == nullptr) {
        return;
    }
    // Protect works in place and lengthens the report, so it runs on a copy with room behind it
    // and the engine's packet stays unchanged. len goes in as the plain length and comes out as
    // the protected one.
    std::memcpy(buffer, packet, length);
    int32_t len = static_cast<int32_t>(length);
    const bool ok = m_pReportSrtp->Protect(buffer, &len, static_cast<int32_t>(sizeof(buffer)));
    if (!ok) {
        static std::atomic<uint32_t> dropped{0};
        // The counter is shared by all streams: drops 1, 251, 501 and so on are logged.
        if (dropped.fetch_add(1) % 250 == 0) {
            MEDIA_LOGE(MEDIA_MODULE_AUDIO, "report of ssrc 0x%x not protected: dropped", m_uiSsrc);
        }
        return;
    }
    (void)m_pfnSendPkt(m_uiSessionId, MEDIA_PACKET_AUDIO_RTCP, buffer, static_cast<uint32_t>(len));
}
