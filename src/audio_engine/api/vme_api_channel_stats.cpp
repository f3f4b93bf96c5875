// The statistics of one channel: gathered under the channel-delete lock
// from the stream object, the network statistics, the voice-quality
// monitor and the network adaptation, then logged at most once per 4500 ms
// per channel.
#include <algorithm>
#include <cstring>

#include "audio_engine/api/vme_api_frame.h"
#include "audio_engine/api/vme_api_rtp_stats.h"
#include "audio_engine/api/vme_version.h"
#include "audio_engine/net/vme_net_access.h"
#include "audio_engine/netstat/vme_netstat.h"
#include "audio_engine/os/vme_os.h"
#include "audio_engine/run/vme_engine_run_internal.h"
#include "support/securec.h"

namespace {

// The extra header bytes of a packet on IPv6.
constexpr uint32_t kIpv6ExtraBytes = 20;
constexpr uint32_t kLogEveryMs = 4500;

// Indexed by channel id, and meaningful only where g_logged is true for the same slot. Both arrays
// are read and written under the channel-delete lock in VME_GetChannelStatistics.
uint32_t g_lastLog[VME_MAX_CHANNELS];
// Kept apart from the tick because zero is a possible tick count. Without this flag, a channel
// first queried at tick 3000 would compute 3000 - 0, stay under 4500 and log nothing.
bool g_logged[VME_MAX_CHANNELS];

// The sources count in signed integers while the result is unsigned. A plain cast would turn -1
// into 4294967295, so negative figures become 0.
uint32_t NonNegative(int32_t value)
{
    return value < 0 ? 0U : static_cast<uint32_t>(value);
}

// Step 4: the burst figures of the network statistics.
void FromBursts(int32_t channel, VME_CHANNEL_STATS_STRU &s)
{
    VME_NETSTAT_BURST_RESULT_STRU frame {};
    VME_NETSTAT_BURST_RESULT_STRU net {};
    // When the read fails, the six fields keep what the earlier steps left in them and the
    // statistics call still succeeds.
    if (VME_Netstat_GetBurstResult(channel, &frame, &net) == 0) {
        s.BstPktLos = NonNegative(frame.iLostCount);
        s.BstLosCnt = NonNegative(frame.iBurstCount);
        // The rate is stored in one byte, so it is clamped before the cast: a density of 300 is
        // reported as 255 instead of wrapping to 44.
        s.BstLosRate = static_cast<uint8_t>(std::clamp(frame.iDensity, 0, 255));
        s.NetBstPktLos = NonNegative(net.iLostCount);
        s.NetBstLosCnt = NonNegative(net.iBurstCount);
        s.NetBstLosRate = static_cast<uint8_t>(std::clamp(net.iDensity, 0, 255));
    }
}

// The adaptation's ring of the last five reports, oldest first: from the
// entry after the newest to the end, then from the start.
void FromAdaptation(VME_HANDLE adapter, VME_CHANNEL_STATS_STRU &s)
{
    VME_NETATE_STATS_FIGURES_STRU f {};
    // The packet length goes in with the request and comes from the stream's figures, so the
    // stream has to fill s before this function runs.
    f.iPacketMs = static_cast<int32_t>(s.uiPacketMs);
    if (VME_Ops()->pfnNetateGetStatsFigures(adapter, &f) != 0) {
        return;
    }
    s.RedDph = static_cast<uint16_t>(std::clamp(f.iRedLevel, 0, 0xFFFF));
    s.usNetAteValue = static_cast<uint16_t>(std::clamp(f.iRecvRedDepth, 0, 0xFFFF));
    s.uiNetAteMaxDelay = NonNegative(f.iMaxDelay);
    s.uiNetAteCurDelay = NonNegative(f.iCurDelay);
    // Byte 60 gives the slot after the newest report, which is the oldest one. The modulo keeps
    // the index inside the ring whatever the byte holds. With a byte of 3 the loop visits slots 3,
    // 4, 0, 1, 2, so the newest report ends up at output index 4.
    const uint32_t next = f.aucHistory[60] % VME_STATS_HISTORY;
    for (uint32_t k = 0; k < VME_STATS_HISTORY; ++k) {
        const uint32_t i = (next + k) % VME_STATS_HISTORY;
        // The history is one flat byte array: one loss byte per report in 0 to 4, one depth byte
        // per report in 5 to 9, then ten bytes of run counts per report from 10 to 59. Slot 2
        // therefore reads bytes 2, 7 and 30 onwards.
        s.aucRedSntLos[k] = static_cast<uint8_t>(f.aucHistory[i] / 10);
        s.aucRedDph[k] = f.aucHistory[VME_STATS_HISTORY + i];
        (void)memcpy_s(s.astNetAteRecord[k].aucRuns, VME_STATS_RUN_COUNTS, f.aucHistory + 10 + 10 * i,
                       VME_STATS_RUN_COUNTS);
    }
}

// What the channel record counts itself; the per-query figures restart.
void FromChannel(int32_t channel, VME_CHANNEL_STRU &record, VME_CHANNEL_STATS_STRU &s)
{
    // Three figures here are copied and then set to zero, so they cover the time since the
    // previous query by any caller. Two pollers of one channel would split the figures between
    // them.
    s.ui5sMaxCtnuLos = record.uiLossRunSinceRead;
    record.uiLossRunSinceRead = 0;
    s.uiRecPktCnt = record.uiRecvRtpCount;
    s.uiRecPktMaxInterval = record.uiRtpGapSinceRead;
    record.uiRtpGapSinceRead = 0;
    s.uiRecvJBMaxPkt = record.uiMaxRecvQueue;
    record.uiMaxRecvQueue = 0;
    // Taken from the copy in s because the record's own gap has just been reset. Gaps above 65535
    // ms are reported as 65535.
    s.RxMaxPktInrMs = static_cast<uint16_t>(std::min<uint32_t>(s.uiRecPktMaxInterval, 0xFFFF));
    // A gap needs two arrivals, so 0 is reported until the second packet is counted. This maximum
    // is not restarted by a query, unlike the one above.
    s.RxTtlMaxPktInrMs =
        static_cast<uint16_t>(std::min<uint32_t>(record.uiRecvRtpCount > 1 ? record.uiMaxRtpGap : 0, 0xFFFF));
    // Starts at 0 so that a lookup which writes nothing counts as IPv4.
    uint8_t ipv6 = 0;
    VME_NetAccess_GetIPv6(channel, &ipv6);
    if (ipv6 != 0) {
        // Adds to the byte counts the stream has already filled: 100 packets sent add 2000 bytes.
        // The result is cleared at the start of each query, so the extra is not added twice.
        s.ByteSnt += s.PktSnt * kIpv6ExtraBytes;
        s.ByteRecv += s.PktRecv * kIpv6ExtraBytes;
    }
}

// The name becomes the prefix of the labels, so "Up" prints UpMeaSphLvl. Speech and noise show
// just their entry 2, while the mean speech shows entries 0 to 4.
void LogGroup(int32_t channel, const char *name, const VME_LEVEL_GROUP_STRU &g)
{
    VME_API_LOG(VME_LOG_DEBUG, "channel(%d) %sMeaSphLvl:%d %sMeaNoisLvl:%d %sMeanSpeech:%d,%d,%d,%d,%d",
                static_cast<int>(channel), name, g.aiSpeech[2], name, g.aiNoise[2], name, g.aiMeanSpeech[0],
                g.aiMeanSpeech[1], g.aiMeanSpeech[2], g.aiMeanSpeech[3], g.aiMeanSpeech[4]);
}

// Works from the caller's filled copy and takes no lock. The narrow fields are cast to unsigned to
// match %u in the variadic log call.
void Log(int32_t channel, const VME_CHANNEL_STATS_STRU &s)
{
    const int c = static_cast<int>(channel);
    VME_API_LOG(VME_LOG_INFO, "channel(%d) BufLen:%u ActTime:%u EncRate:%u RedDph:%u", c, s.BufLen, s.ActTime,
                static_cast<unsigned>(s.EncRate), static_cast<unsigned>(s.RedDph));
    VME_API_LOG(VME_LOG_INFO, "channel(%d) PktSnt:%u ByteSnt:%u PktRecv:%u ByteRecv:%u PktLos:%u PktsDisc:%u", c,
                s.PktSnt, s.ByteSnt, s.PktRecv, s.ByteRecv, s.PktLos, s.PktsDisc);
    VME_API_LOG(VME_LOG_INFO, "channel(%d) 5sMaxCtnuLos:%u MaxCtnuLos:%u NetLos:%u NetLosMea:%u RtpLos:%u TtlLos:%u",
                c, s.ui5sMaxCtnuLos, s.MaxCtnuLos, static_cast<unsigned>(s.NetLos), static_cast<unsigned>(s.NetLosMea),
                static_cast<unsigned>(s.RtpLos), static_cast<unsigned>(s.TtlLos));
    VME_API_LOG(VME_LOG_INFO, "channel(%d) Rtt:%u rttMea:%u RttMax:%u RttMin:%u Jitr:%u JitrMax:%u", c, s.Rtt,
                s.rttMea, s.RttMax, s.RttMin, s.Jitr, s.JitrMax);
    // Each triple is printed in the order maximum, minimum, mean.
    VME_API_LOG(VME_LOG_INFO, "channel(%d) SndCodecRate:%u/%u/%u SndRedDph:%u/%u/%u JBBufLen:%u/%u/%u", c,
                s.SndMaxCodecRate, s.SndMinCodecRate, s.SndMeaCodecRate, s.SndMaxRedDph, s.SndMinRedDph,
                s.SndMeaRedDph, s.JBMaxBufLen, s.JBMinBufLen, s.JBMeanBufLen);
    LogGroup(channel, "Up", s.stUpLevel);
    LogGroup(channel, "Snd", s.stSendLevel);
    LogGroup(channel, "Recv", s.stRecvLevel);
    LogGroup(channel, "Dn", s.stDownLevel);
    const uint32_t *h = s.auiPktLosHist;
    VME_API_LOG(VME_LOG_INFO, "channel(%d) PktLos %u %u %u %u %u %u %u %u %u %u %u NetPktLos:%u", c, h[0], h[1], h[2],
                h[3], h[4], h[5], h[6], h[7], h[8], h[9], h[10], s.NetPktLos);
    VME_API_LOG(VME_LOG_INFO, "channel(%d) NetBst:%u/%u/%u Bst:%u/%u/%u SntLosFormRtcp:%u", c, s.NetBstPktLos,
                s.NetBstLosCnt, static_cast<unsigned>(s.NetBstLosRate), s.BstPktLos, s.BstLosCnt,
                static_cast<unsigned>(s.BstLosRate), static_cast<unsigned>(s.SntLosFormRtcp));
    VME_API_LOG(VME_LOG_INFO, "channel(%d) RedSntLos %u %u %u %u %u RedDph %u %u %u %u %u NetAteValue:%u", c,
                static_cast<unsigned>(s.aucRedSntLos[0]), static_cast<unsigned>(s.aucRedSntLos[1]),
                static_cast<unsigned>(s.aucRedSntLos[2]), static_cast<unsigned>(s.aucRedSntLos[3]),
                static_cast<unsigned>(s.aucRedSntLos[4]), static_cast<unsigned>(s.aucRedDph[0]),
                static_cast<unsigned>(s.aucRedDph[1]), static_cast<unsigned>(s.aucRedDph[2]),
                static_cast<unsigned>(s.aucRedDph[3]), static_cast<unsigned>(s.aucRedDph[4]),
                static_cast<unsigned>(s.usNetAteValue));
    VME_API_LOG(VME_LOG_INFO,
                "channel(%d) RecPktCnt:%u RecPktMaxInterval:%u RecvJBMaxPkt:%u PacketMs:%u NetAteDelay:%u/%u "
                "PlayTotal:%u Freeze:%u/%u",
                c, s.uiRecPktCnt, s.uiRecPktMaxInterval, s.uiRecvJBMaxPkt, s.uiPacketMs, s.uiNetAteMaxDelay,
                s.uiNetAteCurDelay, s.uiPlayTotalTime, s.uiFreezeTime, s.uiFreezeAux);
}

}  // namespace

// Returns 0 with *stats filled, or -1 with the last error set. The caller's structure is not
// touched until the state, pointer, id and channel lookup have all passed.
int32_t VME_GetChannelStatistics(int32_t channel, VME_CHANNEL_STATS_STRU *stats)
{
    static const char *const kFunc = "VME_GetChannelStatistics";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    if (stats == nullptr) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, "---INVALID PARAM");
    }
    if (VME_CheckChID(channel) != 0) {
        return VmeApiFail(kFunc, VME_ERR_INVALCHANNELID, "---INVALID CHANNEL");
    }
    bool logNow = false;
    {
        // Held from the lookup to the last use of the record, so that the channel cannot be
        // deleted while its handles are in use.
        VmeLocks guard {VmeApiChannelDeleteLock()};
        VME_CHANNEL_STRU *record = nullptr;
        const uint32_t ret = VME_EngineRun_GetChannel(&record, channel);
        if (ret != 0) {
            return VmeApiFail(kFunc, ret, "---INVALID CHANNEL 2");
        }
        const uint32_t now = VME_OS_GetTickCount();
        *stats = VME_CHANNEL_STATS_STRU {};
        // The stream must fill the cleared structure first: FromAdaptation reads its packet length
        // and FromChannel adds to its byte counts. Running it later would lose the IPv6 addition.
        VME_CHANNEL_STATS_STRU &s = *stats;
        (void)VME_Ops()->pfnStreamGetChannelStats(record->hStream, now, &s);
        {
            // The playout pull counts arrivals and reorders packets under
            // its lock; the figures are read and restarted under it.
            VmeLocks down {g_vmeRun.downLock};
            FromChannel(channel, *record, s);
            FromAdaptation(record->hAdapter, s);
        }
        FromBursts(channel, s);
        const size_t slot = static_cast<size_t>(channel);
        // The unsigned difference stays right when the tick count wraps: a last log at 4294967000
        // and a query at 4300 give 4596, which is enough to log again.
        logNow = !g_logged[slot] || now - g_lastLog[slot] >= kLogEveryMs;
        if (logNow) {
            // Recorded while the lock is still held, so two queries running at once cannot both
            // claim the same log interval.
            g_logged[slot] = true;
            g_lastLog[slot] = now;
        }
    }
    // Written after the lock is released, so that formatting many lines does not hold up channel
    // deletion.
    if (logNow) {
        Log(channel, *stats);
    }
    return 0;
}
