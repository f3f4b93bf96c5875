// The audio statistics pass and its interval arithmetic (see
// media_audio_statistics.h).
#include "media_layer/stats/media_audio_statistics.h"

#include <cstring>

#include "media_layer/audio/media_audio.h"
#include "media_layer/common/media_log.h"

namespace {

// Format reported while the owner has no coder: 16000 Hz, one channel.
constexpr int32_t kDefaultSampleRate = 16000;
constexpr int32_t kDefaultChannels = 1;
constexpr uint32_t kCodecType = 1;

// The zero check lets callers divide by an interval or a packet count without testing it first;
// the result is then 0. The quotient is rounded down and cut to 32 bits.
uint32_t Div(uint64_t value, uint64_t by)
{
    return by == 0 ? 0U : static_cast<uint32_t>(value / by);
}

// kbit/s of a byte amount over an interval in seconds.
uint32_t KbitPerSecond(uint32_t bytes, uint32_t interval)
{
    // Bits over milliseconds gives kbit/s: 4000 bytes in 2 seconds are 32000 / 2000 = 16. The
    // product is formed in 64 bits because bytes * 8 would overflow 32 bits from 536870912 bytes
    // on.
    return Div(static_cast<uint64_t>(bytes) * 8U, static_cast<uint64_t>(interval) * 1000U);
}

// Both arrays are references with the same N, so a size mismatch does not compile and sizeof(to)
// is the size of the whole array, not of a pointer.
template <size_t N>
void CopyLevels(int32_t (&to)[N], const int32_t (&from)[N])
{
    std::memcpy(to, from, sizeof(to));
}

void CoderFormat(const CRTCAudioCoder *coder, int32_t *rate, int32_t *channels)
{
    *rate = coder != nullptr ? static_cast<int32_t>(coder->m_uiSampleRate) : kDefaultSampleRate;
    *channels = coder != nullptr ? static_cast<int32_t>(coder->m_uiChannelNum) : kDefaultChannels;
}

void RaiseMax(uint32_t &stored, uint32_t current)
{
    if (current > stored) {
        stored = current;
    }
}

// Runs on each sampling pass, while the maxima are reported and cleared only at the end of an
// interval. With passes reading 12, 40 and 9, the stored value ends at 40, so a peak between two
// reports is not lost.
void KeepEncMaxima(EncDotDataStatistics &stored, const EncDotDataStatistics &current)
{
    RaiseMax(stored.uiUpVqeMaxDelay, current.uiUpVqeMaxDelay);
    RaiseMax(stored.uiUpCaptureMaxInterval, current.uiUpCaptureMaxInterval);
    RaiseMax(stored.uiPreSendMaxDelay, current.uiPreSendMaxDelay);
    RaiseMax(stored.uiUpEncSendMaxDelay, current.uiUpEncSendMaxDelay);
}

void KeepDecMaxima(DecDotdataStatistics &stored, const DecDotdataStatistics &current)
{
    RaiseMax(stored.uiBufferMaxLength, current.uiBufferMaxLength);
    RaiseMax(stored.uiNetAteMaxDelay, current.uiNetAteMaxDelay);
    RaiseMax(stored.uiJbPktMaxNumDelay, current.uiJbPktMaxNumDelay);
    RaiseMax(stored.uiPktRecvMaxInterval, current.uiPktRecvMaxInterval);
}

// Turns the encoder entry's counts into amounts over the interval against
// prev, and moves prev on to the current counts.
void EncInterval(EncDotDataStatistics &e, EncDotDataStatistics &prev, uint32_t interval)
{
    // The entry is rewritten in place below, so the raw counts are saved first. Both the
    // differences and the new baseline must come from this copy: e.uiUpCaptureCnt, for example,
    // soon holds the interval's amount.
    const EncDotDataStatistics cur = e;
    e.uiPktRate = Div(cur.uiPktSnd - prev.uiPktSnd, interval);
    // Unsigned 32-bit subtraction stays right when the counter wraps once between two reports: 5
    // after 4294967290 gives 11.
    const uint32_t bytes = cur.uiSrcAudioBytesCount - prev.uiSrcAudioBytesCount;
    e.uiSrcAudioBitRate = KbitPerSecond(bytes, interval);
    e.uiSrcIncBytes = bytes;
    const uint32_t captured = cur.uiUpCaptureCnt - prev.uiUpCaptureCnt;
    if (captured != 0) {
        e.uiUpCaptureCnt = captured;
        // The maxima come from prev, where KeepEncMaxima gathered them over the interval's passes;
        // the entry itself holds just the latest reading.
        e.uiUpVqeMaxDelay = prev.uiUpVqeMaxDelay;
        e.uiUpCaptureMaxInterval = prev.uiUpCaptureMaxInterval;
        e.uiPreSendMaxDelay = prev.uiPreSendMaxDelay;
        // Mean over the interval alone: a total that went from 1000 to 1600 while 30 captures were
        // counted gives 20.
        e.uiUpVqeMeanDelay = Div(cur.uiUpVqeTotalDelay - prev.uiUpVqeTotalDelay, captured);
        // The interval in milliseconds over the captures: 500 captures in 5 seconds are 10 ms
        // apart.
        e.uiUpCaptureMeanInterval = Div(static_cast<uint64_t>(interval) * 1000U, captured);
        e.uiPreSendMeanDelay = Div(cur.uiPreSendTotalDelay - prev.uiPreSendTotalDelay, captured);
    }
    const uint32_t encSent = cur.uiUpEncSendPktCnt - prev.uiUpEncSendPktCnt;
    if (encSent != 0) {
        e.uiUpEncSendPktCnt = encSent;
        e.uiUpEncSendMaxDelay = prev.uiUpEncSendMaxDelay;
        e.uiUpEncSendMeanDelay = Div(cur.uiUpEncSendTotalDelay - prev.uiUpEncSendTotalDelay, encSent);
    }
    // The current counts become the baseline of the next interval. Without this step, the next
    // report would count this interval's traffic again.
    prev.uiPktSnd = cur.uiPktSnd;
    prev.uiSrcAudioBytesCount = cur.uiSrcAudioBytesCount;
    prev.uiUpCaptureCnt = cur.uiUpCaptureCnt;
    prev.uiUpVqeTotalDelay = cur.uiUpVqeTotalDelay;
    prev.uiPreSendTotalDelay = cur.uiPreSendTotalDelay;
    prev.uiUpEncSendPktCnt = cur.uiUpEncSendPktCnt;
    prev.uiUpEncSendTotalDelay = cur.uiUpEncSendTotalDelay;
    // The maxima start again from zero for the next interval. This has to come after they were
    // copied into the entry above.
    prev.uiUpVqeMaxDelay = 0;
    prev.uiUpCaptureMaxInterval = 0;
    prev.uiPreSendMaxDelay = 0;
    prev.uiUpEncSendMaxDelay = 0;
}

// The decoder's counterpart of EncInterval. Running counts and interval amounts sit side by side
// here: uiPktLost and uiDstBytesReceived stay cumulative, while uiPktLoss and uiDstIncBytes hold
// the difference to the previous report.
void DecInterval(DecDotdataStatistics &d, DecDotdataStatistics &prev, uint32_t interval)
{
    const DecDotdataStatistics cur = d;
    d.uiPktLoss = cur.uiPktLost - prev.uiPktLost;
    const uint32_t bytes = cur.uiDstBytesReceived - prev.uiDstBytesReceived;
    d.uiDstAudioBitRate = KbitPerSecond(bytes, interval);
    d.uiDstIncBytes = bytes;
    // Taken whether or not packets arrived, because KeepDecMaxima has already merged this pass's
    // reading into prev.
    d.uiBufferMaxLength = prev.uiBufferMaxLength;
    d.uiNetAteMaxDelay = prev.uiNetAteMaxDelay;
    d.uiJbPktMaxNumDelay = prev.uiJbPktMaxNumDelay;
    d.uiPktRecvMaxInterval = prev.uiPktRecvMaxInterval;
    // Stays 0 when no buffer length was sampled in the interval. Otherwise it is the growth of the
    // length total over the growth of the sample count: 900 more over 30 samples is 30.
    d.uiBufferMeanLength = 0;
    const uint32_t samples = cur.uiBufferCalCnt - prev.uiBufferCalCnt;
    if (samples != 0) {
        d.uiBufferCalCnt = samples;
        d.uiBufferMeanLength = Div(cur.uiBufferTotalLength - prev.uiBufferTotalLength, samples);
    }
    // With no packet received there is no interval to average and 0 is reported; 250 packets in 5
    // seconds give 20 ms.
    d.uiPktRecvMeanInterval = 0;
    const uint32_t received = cur.uiRecPktCnt - prev.uiRecPktCnt;
    if (received != 0) {
        d.uiRecPktCnt = received;
        d.uiPktRecvMeanInterval = Div(static_cast<uint64_t>(interval) * 1000U, received);
    }
    // Moves the baseline on, then clears the maxima, as for the encoder. The order matters: d must
    // already have its maxima from prev.
    prev.uiPktLost = cur.uiPktLost;
    prev.uiDstBytesReceived = cur.uiDstBytesReceived;
    prev.uiBufferCalCnt = cur.uiBufferCalCnt;
    prev.uiBufferTotalLength = cur.uiBufferTotalLength;
    prev.uiRecPktCnt = cur.uiRecPktCnt;
    prev.uiBufferMaxLength = 0;
    prev.uiNetAteMaxDelay = 0;
    prev.uiJbPktMaxNumDelay = 0;
    prev.uiPktRecvMaxInterval = 0;
}

// The failure is logged but not returned. Callers go on with a zeroed record, so a channel that
// could not be read still appears in the report with its SSRC and channel number.
void ReadChannel(int32_t channel, MediaVmeChannelStats *stats)
{
    const int32_t ret = MediaVme()->VME_GetChannelStatistics(channel, stats);
    if (ret != 0) {
        VMEApiCallError(ret, "VME_GetChannelStatistics");
        // A failed read reports nothing of this channel, never what an
        // earlier read left in the record.
        std::memset(stats, 0, sizeof(*stats));
    }
}

}  // namespace

// Timer callback. It takes no samples itself but only passes the tick on through PostInspect,
// which asks the owner for an inspection. The parameter must be the address of a CRTCStatistcs
// that is really a CRTCAudioStatistcs, since the downcast below is not checked at run time.
void AudioInspectTimerFunc(uint64_t param)
{
    auto *stats = reinterpret_cast<CRTCStatistcs *>(param);
    if (stats == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_STATISTIC, "pAudioStatistcs is null!");
        return;
    }
    auto *audio = static_cast<CRTCAudioStatistcs *>(stats);
    audio->PostInspect();
}

// Fills the microphone part from two sources: the levels and the error count come from the channel
// statistics already read by the caller, the volumes from further engine calls. Each volume that
// cannot be read becomes 0 and leaves the rest of the record valid.
void GetMicStatistics(AudioDotdataStatistics *record, const MediaVmeChannelStats *stats)
{
    MicDotdataStatistics &mic = record->stMicDotdataStatistics;
    mic.uiSrcCapVEL = static_cast<uint32_t>(stats->stUpLevel.aiSpeech[2]);
    mic.uiSrcCapNEL = static_cast<uint32_t>(stats->stUpLevel.aiNoise[2]);
    mic.uiMicRecoderErrNum = stats->CapErrCnt;
    CopyLevels(mic.aiMicSpeech, stats->stUpLevel.aiMeanSpeech);
    CopyLevels(mic.aiMicNoise, stats->stUpLevel.aiMeanNoise);
    const MediaVmeOps *vme = MediaVme();
    int32_t ret = vme->VME_GetMicVolumeScale(&mic.fSrcMicVolumeScale);
    if (ret != 0) {
        VMEApiCallError(ret, "VME_GetMicVolumeScale");
        mic.fSrcMicVolumeScale = 0.0F;
    }
    ret = vme->VME_GetInputLevel(&mic.ucMicVolume);
    if (ret != 0) {
        VMEApiCallError(ret, "VME_GetInputLevel");
        MEDIA_LOGE(MEDIA_MODULE_STATISTIC, "err>VME_GetInputLevel error");
        mic.ucMicVolume = 0;
    }
}

// Writes 0 before asking the engine, and copies the number only after a successful call, so a
// caller sees either the real number or 0.
void GetAudioStreamUuid(int32_t channel, uint64_t *uuid)
{
    *uuid = 0;
    uint64_t userNo = 0;
    // The engine writes into a local variable, so nothing it may have stored before failing
    // reaches the caller.
    const int32_t ret = MediaVme()->VME_GetChannelParams(channel, &userNo);
    if (ret != 0) {
        VMEApiCallError(ret, "VME_GetChannelParams");
        MEDIA_LOGE(MEDIA_MODULE_STATISTIC, "err>VME_GetChannelParams error");
        return;
    }
    *uuid = userNo;
}

// Hands the base class the callback above, which leads back to this object through its parameter.
// The owner may be null; PostInspect and AudioInspectProcess test for it.
CRTCAudioStatistcs::CRTCAudioStatistcs(IAudioStatsOwner *owner)
    : CRTCStatistcs(owner, 0, &AudioInspectTimerFunc, nullptr)
{
}

CRTCAudioStatistcs::~CRTCAudioStatistcs()
{
    // The owner stops the timer when its stream closes; an object that goes
    // with its timer still running must not leave the timer pointing at it.
    Stop();
}

// Asks the owner to schedule a pass and returns the owner's answer, or -1 without an owner.
int32_t CRTCAudioStatistcs::PostInspect()
{
    IAudioStatsOwner *owner = Owner();
    return owner != nullptr ? owner->StatsPostInspect() : -1;
}

// Fills the encoder and microphone parts for the up stream. The counts are stored as the engine's
// running totals; Report turns them into interval amounts later. The owner is used without a null
// test, so the caller must have checked it, as AudioInspectProcess does.
void CRTCAudioStatistcs::FillEncoder(AudioDotdataStatistics *record, const AudioStreamList &list)
{
    const AudioStreamListEntry *up = nullptr;
    // The loop is bounded by the array size as well as by the count the owner supplied. It does
    // not stop at a match, so with several up entries the last one is used.
    for (uint32_t i = 0; i < list.ucCount && i < AUDIO_STREAM_LIST_MAX; ++i) {
        if (list.astEntry[i].uiType == AUDIO_STREAM_UP) {
            up = &list.astEntry[i];
        }
    }
    // Without an up stream, or with SSRC 0, uiCount stays 0, and KeepPrevious and Report then
    // leave the encoder part alone.
    if (up == nullptr || up->uiSsrc == 0) {
        return;
    }
    MediaVmeChannelStats stats{};
    ReadChannel(up->iChannel, &stats);
    const MediaVmeOps *vme = MediaVme();
    EncDotDataStatistics &e = record->stEncDotDataStatistics;
    CoderFormat(Owner()->StatsCoder(), &e.iSampleRate, &e.iChannels);
    e.enCodecType = kCodecType;
    GetMicStatistics(record, &stats);
    // Marks the encoder part as filled; KeepPrevious and Report test for exactly 1.
    record->uiCount = 1;
    e.uiSsrc = up->uiSsrc;
    int32_t ret = vme->VME_GetChannelInputVolumeScale(up->iChannel, &e.fSrcChanInputVolumeSacle);
    if (ret != 0) {
        VMEApiCallError(ret, "VME_GetChannelInputVolumeScale");
        e.fSrcChanInputVolumeSacle = 0.0F;
    }
    e.uiSrcSndVEL = static_cast<uint32_t>(stats.stSendLevel.aiSpeech[2]);
    e.uiSrcSndNEL = static_cast<uint32_t>(stats.stSendLevel.aiNoise[2]);
    CopyLevels(e.aiSendSpeech, stats.stSendLevel.aiMeanSpeech);
    CopyLevels(e.aiSendNoise, stats.stSendLevel.aiMeanNoise);
    e.uiRTT = stats.Rtt;
    // Jitter comes from the remote RTCP report and not from the channel statistics. If the call
    // fails, the field keeps the 0 that the pass initialised it with.
    MediaVmeRtcpReport report{};
    ret = vme->VME_GetRemoteRtcpReports(up->iChannel, nullptr, nullptr, &report);
    if (ret != 0) {
        VMEApiCallError(ret, "VME_GetRemoteRtcpReports");
    } else {
        e.uiJitter = report.uiJitter;
    }
    // From here on the entry takes running totals and the latest maxima. They must stay
    // unconverted until KeepPrevious has seen them.
    e.uiSrcAudioBytesCount = stats.ByteSnt;
    e.ucSrcLossFormRtcp = stats.SntLosFormRtcp;
    e.uiPktSnd = stats.PktSnt;
    e.uiRednRate = stats.RedDph;
    e.iChannelId = up->iChannel;
    e.uiRestart = up->uiRestart;
    e.uiUpCaptureCnt = stats.uiUpCaptureCnt;
    e.uiUpVqeMaxDelay = stats.uiUpVqeMaxDelay;
    e.uiUpVqeTotalDelay = stats.uiUpVqeTotalDelay;
    e.uiUpCaptureMaxInterval = stats.uiUpCaptureMaxInterval;
    e.uiPreSendMaxDelay = stats.uiPreSendMaxDelay;
    e.uiPreSendTotalDelay = stats.uiPreSendTotalDelay;
    e.uiUpEncSendPktCnt = stats.uiUpEncSendPktCnt;
    e.uiUpEncSendMaxDelay = stats.uiUpEncSendMaxDelay;
    e.uiUpEncSendTotalDelay = stats.uiUpEncSendTotalDelay;
    GetAudioStreamUuid(up->iChannel, &e.streamUuid);
}

// Fills one decoder entry per down stream that has a channel, and the speaker part along with it.
// As in FillEncoder, the counts are running totals and the owner must not be null.
void CRTCAudioStatistcs::FillDecoders(AudioDotdataStatistics *record, const AudioStreamList &list)
{
    const MediaVmeOps *vme = MediaVme();
    int32_t rate = 0;
    int32_t channels = 0;
    // The owner has one coder for these entries, so the format is looked up once, and each decoder
    // reports the same rate and channel number.
    CoderFormat(Owner()->StatsCoder(), &rate, &channels);
    uint32_t count = 0;
    // i walks the stream list and count the output, so skipped entries leave no gaps. A list of
    // up, down on channel 3, down on channel -1 and down on channel 7 fills entries 0 and 1 and
    // gives a uiDecCount of 2. The last condition stops the loop once the output array is full.
    for (uint32_t i = 0; i < list.ucCount && i < AUDIO_STREAM_LIST_MAX && count < AUDIO_DEC_DOTDATA_MAX; ++i) {
        const AudioStreamListEntry &entry = list.astEntry[i];
        if (entry.uiType != AUDIO_STREAM_DOWN || entry.iChannel == -1) {
            continue;
        }
        MediaVmeChannelStats s{};
        ReadChannel(entry.iChannel, &s);
        DecDotdataStatistics &d = record->stDecDotdataStatistics[count++];
        d.uiSsrc = entry.uiSsrc;
        GetAudioStreamUuid(entry.iChannel, &d.streamUuid);
        d.uiDstRcvVEL = static_cast<uint32_t>(s.stRecvLevel.aiSpeech[2]);
        d.uiDstRcvNEL = static_cast<uint32_t>(s.stRecvLevel.aiNoise[2]);
        CopyLevels(d.aiRcvSpeech, s.stRecvLevel.aiMeanSpeech);
        CopyLevels(d.aiRcvNoise, s.stRecvLevel.aiMeanNoise);
        d.uiRTT = s.Rtt;
        d.uiJitter = s.Jitr;
        d.uiDstBytesReceived = s.ByteRecv;
        d.iSampleRate = rate;
        d.iChannels = channels;
        d.enCodecType = kCodecType;
        d.uiPktRecd = s.PktRecv;
        d.uiPktLost = s.PktLos;
        d.uiMaxContLostPkts = s.ui5sMaxCtnuLos;
        const int32_t ret = vme->VME_GetVQMResult(entry.iChannel, &d.fMos);
        if (ret != 0) {
            VMEApiCallError(ret, "VME_GetVQMResult");
            d.fMos = 0.0F;
        }
        d.uiSrtpUnpackErrCnt = s.SrtpUnpkErrCnt;
        d.uiRenderErrCnt = s.RndrErrCnt;
        d.uiBufferLength = s.BufLen;
        d.uiBufferMaxLength = s.uiBufferMaxLength;
        d.uiBufferTotalLength = s.uiBufferTotalLength;
        d.uiBufferCalCnt = s.uiBufferCalCnt;
        d.uiNetAteMaxDelay = s.uiNetAteMaxDelay;
        d.uiNetAteCurDelay = s.uiNetAteCurDelay;
        d.uiJbPktMaxNumDelay = s.uiJbPktMaxNumDelay;
        d.uiJbPktCurNumDelay = s.uiJbPktCurNumDelay;
        d.uiPktRecvMaxInterval = s.uiRecPktMaxInterval;
        d.uiRecPktCnt = s.uiRecPktCnt;
        d.iChannelId = entry.iChannel;
        d.uiRestart = entry.uiRestart;
        d.uiRecvRednRate = s.usNetAteValue;
        d.uiJitter90 = s.Jitr90;
        d.uiJitter95 = s.Jitr95;
        d.uiJitter100 = s.Jitr100;
        d.uiPlcCnt = s.PlcCnt;
        d.uiTsmCnt = s.TsmCnt;
        d.uiTsExpCnt = s.TsExpCnt;
        d.uiSsrcChgCnt = s.SsrcChgCnt;
        // These two counts are stored in 16 bits, so a value above 65535 keeps just its low half:
        // 65537 would show as 1.
        d.usDecExcCnt = static_cast<uint16_t>(s.DecExcCnt);
        d.usPktParErrCnt = static_cast<uint16_t>(s.PktParErrCnt);
        d.uiBstPktLos = s.BstPktLos;
        d.uiBstLosCnt = s.BstLosCnt;
        d.uiBstLosRate = s.BstLosRate;
        d.ucTtlLos = s.TtlLos;
        d.ucNetLos = s.NetLos;
        d.ucDstAudioRealLostRate = s.RtpLos;
        d.ucRtpLosMea = s.RtpLosMea;
        d.uiFreezeTime = s.uiFreezeTime;
        d.uiFreezeLossTime = s.uiFreezeAux;
        d.uiPlayTotalTime = s.uiPlayTotalTime;

        // The record has a single speaker part, written again for each down stream, so the values
        // of the last one remain. Without a down stream it stays zero.
        SpeakerDotdataStatistics &spk = record->stSpeakerDotdataStatistics;
        spk.uiDstDownVEL = static_cast<uint32_t>(s.stDownLevel.aiSpeech[2]);
        spk.uiDstDownNEL = static_cast<uint32_t>(s.stDownLevel.aiNoise[2]);
        spk.ucSpeakerVolume = Owner()->StatsSpeakerVolume();
        if (vme->VME_GetSpeakerVolumeScale(&spk.fSpeakerVolumeScale) != 0) {
            spk.fSpeakerVolumeScale = 0.0F;
        }
        spk.uiSpeakerPlayErrNum = s.RndrErrCnt;
        CopyLevels(spk.aiDownSpeech, s.stDownLevel.aiMeanSpeech);
        CopyLevels(spk.aiDownNoise, s.stDownLevel.aiMeanNoise);
    }
    // Set after the loop, so it equals the number of filled entries; the later loops over the
    // decoders rely on it.
    record->uiDecCount = count;
}

// Prepares the baselines that Report subtracts. It creates a zero entry for a channel seen for the
// first time, clears counts after a restart and merges this pass's maxima. Dotdata and UIStats
// have separate maps because their intervals end at different times, and a report moves just its
// own baseline on.
void CRTCAudioStatistcs::KeepPrevious(const AudioDotdataStatistics &record)
{
    if (record.uiCount == 1) {
        const EncDotDataStatistics &e = record.stEncDotDataStatistics;
        auto found = m_encDotdata.find(e.iChannelId);
        // Looking in one map is enough: the two are filled together here, so a channel known to
        // one is known to the other. With a zero baseline, the first report of a channel covers
        // all that it has counted so far.
        if (found == m_encDotdata.end()) {
            m_encDotdata[e.iChannelId] = EncDotDataStatistics{};
            m_encUIStats[e.iChannelId] = EncDotDataStatistics{};
        } else if (e.uiRestart != 0) {
            for (auto *map : {&m_encDotdata, &m_encUIStats}) {
                EncDotDataStatistics &prev = (*map)[e.iChannelId];
                prev.uiPktSnd = 0;
                prev.uiSrcAudioBytesCount = 0;
                prev.uiUpCaptureCnt = 0;
                prev.uiUpEncSendPktCnt = 0;
            }
        }
        // Interval maxima for both kinds: each report shows the largest
        // value of its own interval.
        KeepEncMaxima(m_encDotdata[e.iChannelId], e);
        KeepEncMaxima(m_encUIStats[e.iChannelId], e);
    }
    for (uint32_t i = 0; i < record.uiDecCount && i < AUDIO_DEC_DOTDATA_MAX; ++i) {
        const DecDotdataStatistics &d = record.stDecDotdataStatistics[i];
        auto found = m_decDotdata.find(d.iChannelId);
        if (found == m_decDotdata.end()) {
            m_decDotdata[d.iChannelId] = DecDotdataStatistics{};
            m_decUIStats[d.iChannelId] = DecDotdataStatistics{};
        } else if (d.uiRestart != 0) {
            // After a restart the old baseline would be larger than the new count, and the
            // unsigned difference would be huge: 20 - 5000 gives 4294962316. From zero, the
            // difference is simply the new count.
            for (auto *map : {&m_decDotdata, &m_decUIStats}) {
                DecDotdataStatistics &prev = (*map)[d.iChannelId];
                prev.uiPktLost = 0;
                prev.uiDstBytesReceived = 0;
            }
        }
        // Comes after the entry was created or cleared, so a new channel's first reading already
        // counts towards its maxima.
        KeepDecMaxima(m_decDotdata[d.iChannelId], d);
        KeepDecMaxima(m_decUIStats[d.iChannelId], d);
    }
}

// Completes a record for one kind of report, with the maps and the interval of that kind. It
// rewrites the record in place and moves the baselines on, so it must run once per record and
// interval, after KeepPrevious. The interval is in seconds.
void CRTCAudioStatistcs::Report(AudioDotdataStatistics *record, std::map<int32_t, EncDotDataStatistics> &encMap,
                                std::map<int32_t, DecDotdataStatistics> &decMap, uint32_t interval)
{
    MediaVmeRecPlayStats device{};
    const int32_t ret = MediaVme()->VME_GetRecAndPlayStats(&device);
    if (ret != 0) {
        VMEApiCallError(ret, "VME_GetRecAndPlayStats");
        std::memset(&device, 0, sizeof(device));
    }
    // The device block is copied as raw bytes, so the build stops if the two arrays ever differ in
    // size.
    static_assert(sizeof(device.aiValue) == sizeof(record->aiRecPlayStats), "device block sizes agree");
    std::memcpy(record->aiRecPlayStats, device.aiValue, sizeof(record->aiRecPlayStats));
    record->uiTotalSendBitRate = 0;
    if (record->uiCount == 1) {
        EncDotDataStatistics &e = record->stEncDotDataStatistics;
        // Indexing the map would create a zero baseline for an unknown channel, but KeepPrevious
        // has normally added it earlier in the same pass.
        EncInterval(e, encMap[e.iChannelId], interval);
        record->uiTotalSendBitRate = e.uiSrcAudioBitRate;
    }
    // The sum of the decoders' rates, each already rounded down to whole kbit/s: streams of 15 and
    // 31 give 46.
    record->uiTotalRecvBitRate = 0;
    for (uint32_t i = 0; i < record->uiDecCount && i < AUDIO_DEC_DOTDATA_MAX; ++i) {
        DecDotdataStatistics &d = record->stDecDotdataStatistics[i];
        DecInterval(d, decMap[d.iChannelId], interval);
        record->uiTotalRecvBitRate += d.uiDstAudioBitRate;
    }
}

// One sampling pass: it reads the streams into a record, updates the baselines of both report
// kinds and raises the events whose interval has ended. Sampling happens on passes without a
// report too, since the maxima need it. The durations count passes here but seconds in the rate
// arithmetic, so the figures hold for one pass per second.
void CRTCAudioStatistcs::AudioInspectProcess()
{
    m_uiBusy.store(1);
    IAudioStatsOwner *owner = Owner();
    if (owner == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_STATISTIC, "pAudio is null.");
        return;
    }
    // One duration is enough to go on; a kind whose duration is 0 is simply not reported.
    if (m_uiDotdataDuration == 0 && m_uiUIStatsDuration == 0) {
        MEDIA_LOGE(MEDIA_MODULE_STATISTIC, "both of dotdata duration and UIStats duration not set!");
        return;
    }
    // Zero-initialised, because the fill steps leave fields untouched when a stream is absent or a
    // query fails.
    AudioDotdataStatistics dot{};
    AudioStreamList list{};
    owner->StatsStreamsInfo(&list);
    FillEncoder(&dot, list);
    FillDecoders(&dot, list);
    // The copy has to be taken while the counts are still running totals. Report overwrites them
    // with interval amounts, and a UIStats report made from an already converted record would
    // subtract its baseline from the wrong numbers.
    AudioDotdataStatistics ui = dot;
    // Must precede both reports: they take their maxima from the maps, which would otherwise lack
    // this pass's readings.
    KeepPrevious(dot);
    const uint32_t sessionId = owner->StatsSessionId();
    // The tick restarts at 1 because the reporting pass also counts as the first of the next
    // round. With a duration of 5, the following four passes raise it to 5 and the fifth reports,
    // so reports are 5 passes apart. With a duration of 1, a tick of 1 reports on each pass.
    if (m_uiDotdataTick < m_uiDotdataDuration) {
        ++m_uiDotdataTick;
    } else if (m_uiDotdataDuration != 0) {
        m_uiDotdataTick = 1;
        Report(&dot, m_encDotdata, m_decDotdata, m_uiDotdataDuration);
        PrintAudioDotData(&dot);
        // The event carries the address of a record on this stack frame, valid only until the pass
        // returns.
        RTCAudioRaiseEvent(RTC_MEDIA_NTF_A_DOTDATA, sessionId, &dot, sizeof(dot));
    }
    // Counted apart from the Dotdata tick, so one pass may raise both events, Dotdata first.
    if (m_uiUIStatsTick < m_uiUIStatsDuration) {
        ++m_uiUIStatsTick;
    } else if (m_uiUIStatsDuration != 0) {
        m_uiUIStatsTick = 1;
        Report(&ui, m_encUIStats, m_decUIStats, m_uiUIStatsDuration);
        RTCAudioRaiseEvent(RTC_MEDIA_NTF_A_UISTATS, sessionId, &ui, sizeof(ui));
    }
    m_uiBusy.store(0);
}

// Logs a finished Dotdata record. It belongs after Report, since the bit rates, means and totals
// it prints are computed there.
void CRTCAudioStatistcs::PrintAudioDotData(const AudioDotdataStatistics *record)
{
    // Takes the array by reference with its exact length, so only arrays of AUDIO_LEVEL_MEANS
    // values are accepted. Five values are printed, so that constant must not drop below 5.
    const auto levels = [](const char *name, const int32_t (&v)[AUDIO_LEVEL_MEANS]) {
        MEDIA_LOGI(MEDIA_MODULE_STATISTIC, "%s(%d, %d, %d, %d, %d)", name, v[0], v[1], v[2], v[3], v[4]);
    };
    const MicDotdataStatistics &mic = record->stMicDotdataStatistics;
    const SpeakerDotdataStatistics &spk = record->stSpeakerDotdataStatistics;
    const EncDotDataStatistics &e = record->stEncDotDataStatistics;
    // Receive levels are logged for the first decoder entry alone. It exists even when uiDecCount
    // is 0 and then prints zeros.
    const DecDotdataStatistics &first = record->stDecDotdataStatistics[0];
    levels("MicSpeech", mic.aiMicSpeech);
    levels("MicNoise", mic.aiMicNoise);
    levels("DownSpeech", spk.aiDownSpeech);
    levels("DownNoise", spk.aiDownNoise);
    levels("SendSpeech", e.aiSendSpeech);
    levels("SendNoise", e.aiSendNoise);
    levels("RcvSpeech", first.aiRcvSpeech);
    levels("RcvNoise", first.aiRcvNoise);
    MEDIA_LOGI(MEDIA_MODULE_STATISTIC,
               "enc count:%u ssrc:%u scale:%.2f vel:%u nel:%u bitrate:%u rtt:%u jitter:%u bytes:%u loss:%u rate:%d "
               "channels:%d pkts:%u pktRate:%u red:%u chan:%d restart:%u inc:%u cap:%u vqeMax:%u vqeMean:%u "
               "capMax:%u capMean:%u preMax:%u preMean:%u encSend:%u encMax:%u encMean:%u total:%u",
               record->uiCount, e.uiSsrc, static_cast<double>(e.fSrcChanInputVolumeSacle), e.uiSrcSndVEL,
               e.uiSrcSndNEL, e.uiSrcAudioBitRate, e.uiRTT, e.uiJitter, e.uiSrcAudioBytesCount, e.ucSrcLossFormRtcp,
               e.iSampleRate, e.iChannels, e.uiPktSnd, e.uiPktRate, e.uiRednRate, e.iChannelId, e.uiRestart,
               e.uiSrcIncBytes, e.uiUpCaptureCnt, e.uiUpVqeMaxDelay, e.uiUpVqeMeanDelay, e.uiUpCaptureMaxInterval,
               e.uiUpCaptureMeanInterval, e.uiPreSendMaxDelay, e.uiPreSendMeanDelay, e.uiUpEncSendPktCnt,
               e.uiUpEncSendMaxDelay, e.uiUpEncSendMeanDelay, record->uiTotalSendBitRate);
    // The array bound is tested along with the count, so a record with too large a uiDecCount is
    // not read past its end.
    for (uint32_t i = 0; i < record->uiDecCount && i < AUDIO_DEC_DOTDATA_MAX; ++i) {
        const DecDotdataStatistics &d = record->stDecDotdataStatistics[i];
        MEDIA_LOGI(MEDIA_MODULE_STATISTIC,
                   "dec[%u] ssrc:%u vel:%u nel:%u bitrate:%u rtt:%u jitter:%u bytes:%u pkts:%u lost:%u loss:%u "
                   "maxCont:%u mos:%.2f srtpErr:%u renderErr:%u buf:%u bufMax:%u bufMean:%u netAte:%u/%u jb:%u/%u "
                   "recvMax:%u recvMean:%u recv:%u chan:%d restart:%u inc:%u red:%u ucDstAudioRealLostRate:%u "
                   "freeze:%u/%u play:%u",
                   i, d.uiSsrc, d.uiDstRcvVEL, d.uiDstRcvNEL, d.uiDstAudioBitRate, d.uiRTT, d.uiJitter,
                   d.uiDstBytesReceived, d.uiPktRecd, d.uiPktLost, d.uiPktLoss, d.uiMaxContLostPkts,
                   static_cast<double>(d.fMos), d.uiSrtpUnpackErrCnt, d.uiRenderErrCnt, d.uiBufferLength,
                   d.uiBufferMaxLength, d.uiBufferMeanLength, d.uiNetAteMaxDelay, d.uiNetAteCurDelay,
                   d.uiJbPktMaxNumDelay, d.uiJbPktCurNumDelay, d.uiPktRecvMaxInterval, d.uiPktRecvMeanInterval,
                   d.uiRecPktCnt, d.iChannelId, d.uiRestart, d.uiDstIncBytes, d.uiRecvRednRate,
                   d.ucDstAudioRealLostRate, d.uiFreezeTime, d.uiFreezeLossTime, d.uiPlayTotalTime);
    }
    MEDIA_LOGI(MEDIA_MODULE_STATISTIC, "mic vel:%u nel:%u scale:%.2f volume:%u err:%u", mic.uiSrcCapVEL,
               mic.uiSrcCapNEL, static_cast<double>(mic.fSrcMicVolumeScale), mic.ucMicVolume,
               mic.uiMicRecoderErrNum);
    MEDIA_LOGI(MEDIA_MODULE_STATISTIC, "speaker vel:%u nel:%u volume:%u scale:%.2f err:%u", spk.uiDstDownVEL,
               spk.uiDstDownNEL, spk.ucSpeakerVolume, static_cast<double>(spk.fSpeakerVolumeScale),
               spk.uiSpeakerPlayErrNum);
}
