// The stream object's part of the channel statistics as the engine's
// modules hold it: the encoder's rate and packet time, the receive jitter,
// the round trip and the peer's loss from the RTCP reports, the network
// statistics' counts and loss, and the voice-quality monitor's levels,
// send rates and playout figures.
#include <algorithm>
#include <cmath>
#include <iterator>

#include "audio_engine/api/vme_api_stream_ops.h"
#include "audio_engine/netstat/vme_netstat.h"
#include "audio_engine/stream/vme_stream.h"
#include "audio_engine/vqm/vme_vqm.h"

namespace {

// Header bytes counted per packet (Ethernet, IPv4, UDP and, for the sent
// side, RTP).
constexpr uint32_t kSentHeaderBytes = 54;
constexpr uint32_t kRecvHeaderBytes = 42;

uint8_t Percent(uint32_t fraction256)
{
    return static_cast<uint8_t>(std::min<uint32_t>(fraction256 * 100 / 256, 100));
}

int32_t Magnitude(double level)
{
    return static_cast<int32_t>(std::lround(std::fabs(level)));
}

uint32_t NonNegative(int32_t value)
{
    return value < 0 ? 0U : static_cast<uint32_t>(value);
}

// The speech and noise levels the monitor keeps (already negated) go to
// the mean slots of the group.
void Levels(VME_LEVEL_GROUP_STRU &group, const double levels[2])
{
    group.aiSpeech[2] = Magnitude(levels[0]);
    group.aiNoise[2] = Magnitude(levels[1]);
}

void FromEncoder(VME_HANDLE stream, VME_CHANNEL_STATS_STRU &s)
{
    VME_ENCODER_RECORD_STRU encoder {};
    if (VME_Stream_OpsGetEncoder(stream, -1, &encoder) != 0) {
        return;
    }
    const VME_CODEC_PARAMS_STRU &codec = encoder.stCodec;
    s.EncRate = static_cast<uint16_t>(std::clamp(codec.iRate / 1000, 0, 0xFFFF));
    const int32_t perMs = codec.iChannels * codec.iSampleFreq / 1000;
    s.uiPacketMs = perMs > 0 ? NonNegative(codec.iPacketSize / perMs) : 0;
}

void FromRtcp(VME_HANDLE stream, uint32_t now, VME_CHANNEL_STATS_STRU &s)
{
    const VME_ENGINE_OPS_STRU *ops = VME_Ops();
    uint32_t jitter = 0;
    if (ops->pfnStreamGetJitter(stream, &jitter) == 0) {
        s.Jitr = jitter;
    }
    VME_RTCP_SENDER_REPORT_STRU sender {};
    VME_RTCP_REMOTE_REPORT_STRU aboutUs {};
    (void)VME_Stream_OpsGetRemoteReports(stream, now, &sender, &aboutUs);
    if (aboutUs.uiRttCount != 0) {
        s.Rtt = aboutUs.uiRttLast;
        s.rttMea = aboutUs.uiRttMean;
        s.RttMax = aboutUs.uiRttMax;
        s.RttMin = aboutUs.uiRttMin;
    }
    if (aboutUs.uiExtSeq != 0) {
        const uint32_t fraction = std::max<uint32_t>(aboutUs.ucFraction, aboutUs.ucHighestFraction);
        s.SntLosFormRtcp = static_cast<uint8_t>((fraction * 100 + 77) >> 8);
    }
}

void FromNetstat(int32_t channel, uint32_t now, VME_CHANNEL_STATS_STRU &s)
{
    VME_NETSTAT_SEND_STRU send {};
    if (VME_NetStat_GetSend(channel, &send) == 0) {
        s.PktSnt = send.uiPackets;
        s.ByteSnt = send.uiBytes + send.uiPackets * kSentHeaderBytes;
    }
    VME_NETSTAT_RECV_STRU recv {};
    if (VME_NetStat_GetStatistics(channel, &recv, 1) != 0) {
        return;
    }
    s.PktRecv = recv.uiReceived;
    s.ByteRecv = recv.uiBytes + recv.uiReceived * kRecvHeaderBytes;
    s.ActTime = recv.uiSeen != 0 ? now - recv.uiFirstTime : 0;
    s.NetPktLos = recv.uiLost;
    s.MaxCtnuLos = recv.uiLongestRun;
    s.NetLos = Percent(recv.uiFraction);
    s.NetLosMea = Percent(recv.uiCumFraction);
    std::copy(std::begin(recv.auiRuns), std::end(recv.auiRuns), s.auiPktLosHist);
}

void FromMonitor(int32_t channel, VME_CHANNEL_STATS_STRU &s)
{
    VME_VQM_CHANNEL_STATS_STRU vqm {};
    if (VME_VQM_GetChannelStats(channel, &vqm) != 0) {
        return;
    }
    Levels(s.stUpLevel, vqm.adUpLevel);
    Levels(s.stSendLevel, vqm.adInLevel);
    Levels(s.stRecvLevel, vqm.adOutLevel);
    Levels(s.stDownLevel, vqm.adDownLevel);
    // Figure A is the send bit rate, figure B the redundancy level.
    s.SndMaxCodecRate = NonNegative(vqm.iFigureAMax);
    s.SndMinCodecRate = NonNegative(vqm.iFigureAMin);
    s.SndMeaCodecRate = NonNegative(vqm.iFigureAAverage);
    s.SndMaxRedDph = NonNegative(vqm.iRedLevelMax) * 100;
    s.SndMinRedDph = NonNegative(vqm.iRedLevelMin) * 100;
    s.SndMeaRedDph = NonNegative(vqm.iRedLevel);
    s.uiPlayTotalTime = vqm.uiPlayTotal;
    s.uiFreezeTime = vqm.uiPlayStalls;
    s.uiFreezeAux = vqm.uiPlayGaps;
}

}  // namespace

uint32_t VME_Stream_OpsGetChannelStats(VME_HANDLE stream, uint32_t now, VME_CHANNEL_STATS_STRU *stats)
{
    const VME_STREAM_STRU *s = static_cast<const VME_STREAM_STRU *>(stream);
    if (s == nullptr || stats == nullptr) {
        return VME_STREAM_ERR_NULL;
    }
    FromEncoder(stream, *stats);
    FromRtcp(stream, now, *stats);
    FromNetstat(s->lChannel, now, *stats);
    FromMonitor(s->lChannel, *stats);
    if (stats->PktRecv == 0) {
        stats->NetLosMea = stats->NetLos;
        stats->RtpLosMea = stats->NetLos;
        stats->TtlLos = stats->NetLos;
        stats->TtlLosMea = stats->NetLos;
    }
    return 0;
}
