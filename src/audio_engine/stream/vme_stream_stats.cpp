// The statistics of a channel as its stream object gathers them: the send
// codec, the jitter buffer, the RTP session and the voice-quality monitor.
#include <algorithm>

#include "audio_engine/log/vme_log.h"
#include "audio_engine/stream/vme_stream.h"
#include "audio_engine/vqm/vme_vqm.h"
#include "support/securec.h"

namespace {

uint8_t Pct(uint32_t value)
{
    return static_cast<uint8_t>(std::min<uint32_t>(value, 100U));
}

void TakeEncoder(VME_STREAM_STRU &s, VME_CHANNEL_STATS_STRU &stats)
{
    VME_CODEC_PARAMS_STRU codec{};
    const uint32_t ret =
        s.pstBase != nullptr ? VME_Stream_GetEncoder(s.pstBase, &codec, nullptr) : VME_STREAM_ERR_NULL;
    if (ret != 0) {
        VME_LOG(VME_LOG_SLOT_STREAM, VME_LOG_ERROR, ". VME_StreamGetChannelStats, VME_Stream_GetEncoder fail, err = 0x%x",
                ret);
        return;
    }
    stats.EncRate = static_cast<uint16_t>(std::clamp(codec.iRate / 1000, 0, 0xFFFF));
    const int32_t perMs = codec.iChannels * codec.iSampleFreq / 1000;
    stats.uiPacketMs = perMs > 0 && codec.iPacketSize > 0 ? static_cast<uint32_t>(codec.iPacketSize / perMs) : 0;
}

void TakeJitterBuffer(VME_STREAM_STRU &s, VME_CHANNEL_STATS_STRU &stats)
{
    VME_JB_STAT_INFO_STRU jb{};
    if (s.pstRecv == nullptr || VME_StreamRecv_GetJBStatInfo(s.pstRecv, &jb) != 0) {
        return;
    }
    const uint32_t rate = VME_StreamRecv_GetSampleRate(s.pstRecv);
    const uint32_t packetMs =
        rate >= 1000 && jb.lFrameLength > 0 ? static_cast<uint32_t>(jb.lFrameLength) * 1000U / rate : 0;
    stats.BufLen = jb.ulRealBufferingDelay;
    stats.PktLos = jb.ulTotalLost;
    stats.PktsDisc = jb.ulTotalTooLate;
    stats.TtlLos = Pct(jb.ucTotalLossRate);
    stats.TtlLosMea = Pct(jb.ucCumulativeLossRate);
    stats.JBPktLos = jb.ulTotalLost;
    stats.JBMaxBufLen = jb.ulMaxBufferingDelay;
    stats.JBMeanBufLen = jb.ulAvgBufferingDelay;
    stats.PlcCnt = jb.ulPlcCount;
    stats.TsmCnt = jb.ulTsmCount;
    stats.RecPktSize = jb.lFrameLength > 0 ? static_cast<uint32_t>(jb.lFrameLength) : 0;
    stats.Jitr90 = jb.ul11thLargest;
    stats.Jitr95 = jb.ul6thLargest;
    stats.Jitr100 = jb.ulLargest;
    static_assert(VME_STATS_JITTER_BINS == VME_JB_DEVIATION_CLASSES);
    for (int32_t i = 0; i < VME_JB_DEVIATION_CLASSES; ++i) {
        stats.auiPktJitrHist[i] = static_cast<uint32_t>(std::max(jb.alDeviationClass[i], 0));
    }
    stats.uiBufferMaxLength = jb.ulMaxBufferingDelay;
    stats.uiBufferTotalLength = jb.ulSumBufferingDelay;
    stats.uiBufferCalCnt = jb.ulBufferingCount;
    stats.uiJbPktCurNumDelay = jb.ulCurPackets * packetMs;
    stats.uiJbPktMaxNumDelay = jb.ulMaxPackets * packetMs;
    stats.uiRecvJBMaxPkt = jb.ulMaxPackets;
    VME_LOG(VME_LOG_SLOT_STREAM, VME_LOG_INFO, "uiJitterBuf %6d %6d %6d %6d %6d %6d %6d %6d %6d",
            static_cast<int>(stats.BufLen), static_cast<int>(jb.ulMaxBufferingDelay),
            static_cast<int>(jb.ulAvgBufferingDelay), static_cast<int>(stats.uiJbPktCurNumDelay),
            static_cast<int>(stats.uiJbPktMaxNumDelay), static_cast<int>(stats.PktLos),
            static_cast<int>(stats.PktsDisc), static_cast<int>(stats.PlcCnt), static_cast<int>(stats.TsmCnt));
}

int32_t Magnitude(double db)
{
    return static_cast<int32_t>(db < 0 ? -db : db);
}

// The monitor keeps one speech and one noise level per point: they go
// into the mean places of the group.
void TakeLevels(const double level[2], VME_LEVEL_GROUP_STRU &group)
{
    group.aiSpeech[2] = Magnitude(level[0]);
    group.aiNoise[2] = Magnitude(level[1]);
}

void TakeMonitor(int32_t channel, VME_CHANNEL_STATS_STRU &stats)
{
    VME_VQM_CHANNEL_STATS_STRU vqm{};
    if (VME_VQM_GetChannelStats(channel, &vqm) != 0) {
        return;
    }
    TakeLevels(vqm.adUpLevel, stats.stUpLevel);
    TakeLevels(vqm.adInLevel, stats.stSendLevel);
    TakeLevels(vqm.adOutLevel, stats.stRecvLevel);
    TakeLevels(vqm.adDownLevel, stats.stDownLevel);
    stats.RedDph = static_cast<uint16_t>(std::max(vqm.iRedLevel, 0));
    stats.SndMaxRedDph = static_cast<uint32_t>(std::max(vqm.iRedLevelMax, 0)) * 100U;
    stats.SndMinRedDph = static_cast<uint32_t>(std::max(vqm.iRedLevelMin, 0)) * 100U;
    stats.SndMaxCodecRate = static_cast<uint32_t>(std::max(vqm.iFigureAMax, 0));
    stats.SndMinCodecRate = static_cast<uint32_t>(std::max(vqm.iFigureAMin, 0));
    stats.SndMeaCodecRate = static_cast<uint32_t>(std::max(vqm.iFigureAAverage, 0));
    stats.uiPlayTotalTime = vqm.uiPlayTotal;
    stats.uiUpEncSendMaxDelay = static_cast<uint32_t>(std::max(vqm.iLastMax, 0));
    stats.uiPreSendMaxDelay = static_cast<uint32_t>(std::max(vqm.aiMoreMax[0], 0));
    stats.uiUpVqeMaxDelay = static_cast<uint32_t>(std::max(vqm.aiMoreMax[1], 0));
    stats.uiUpCaptureMaxInterval = static_cast<uint32_t>(std::max(vqm.aiMoreMax[2], 0));
    // The running counts behind the media layer's mean delays.
    stats.uiUpCaptureCnt = vqm.uiUpFrames;
    stats.uiPreSendTotalDelay = vqm.uiUpPreSendTotal;
    stats.uiUpVqeTotalDelay = vqm.uiUpProcessTotal;
    stats.CapErrCnt = vqm.uiCaptureFaults;
    stats.uiUpEncSendPktCnt = vqm.uiSentPackets;
    stats.uiUpEncSendTotalDelay = vqm.uiSentDelayTotal;
    stats.SsrcChgCnt = vqm.uiSourceChanges;
}

}  // namespace

uint32_t VME_StreamGetChannelStats(VME_STREAM_STRU *stream, uint32_t now, VME_CHANNEL_STATS_STRU *stats)
{
    if (stream == nullptr || stats == nullptr || stream->pstSession == nullptr) {
        return VME_STREAM_ERR_NULL;
    }
    TakeEncoder(*stream, *stats);
    TakeJitterBuffer(*stream, *stats);
    (void)VME_RtpRtcpGetStats(stream->pstSession, now, stats);
    if (stats->PktRecv == 0) {
        stats->NetLosMea = stats->NetLos;
        stats->RtpLosMea = stats->NetLos;
        stats->TtlLos = stats->NetLos;
        stats->TtlLosMea = stats->NetLos;
    }
    TakeMonitor(stream->lChannel, *stats);
    return 0;
}

uint32_t VME_Stream_GetJitter(VME_STREAM_STRU *stream, uint32_t now, uint32_t *jitter)
{
    if (stream == nullptr || jitter == nullptr || stream->pstSession == nullptr) {
        return VME_STREAM_ERR_NULL;
    }
    VME_CHANNEL_STATS_STRU stats{};
    const uint32_t ret = VME_RtpRtcpGetStats(stream->pstSession, now, &stats);
    *jitter = stats.Jitr;
    return ret;
}
