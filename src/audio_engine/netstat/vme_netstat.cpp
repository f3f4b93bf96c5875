// Network statistics per channel under one lock: RFC 3550-style receive
// figures, loss-run histograms, frame and network burst rings over the last
// 250 frames, send counts and the call summary.
#include "audio_engine/netstat/vme_netstat.h"

#include <algorithm>
#include <mutex>

#include "audio_engine/log/vme_log.h"

namespace {

constexpr uint32_t kAheadLimit = 30000;
// Bounds a sequence step both ways. A packet up to 3000 behind the highest number still counts as
// received, and one more than 3000 ahead moves neither the highest number nor the received count.
constexpr uint32_t kWithin = 3000;
constexpr uint32_t kWrapSlack = 10;
// The comparison is iGood <= 15, so a burst stays open through 15 good frames in a row and closes
// on the 16th.
constexpr int32_t kGoodToClose = 15;
constexpr int32_t kWindow = 250;

struct Channel {
    VME_NETSTAT_RECV_STRU recv;
    VME_NETSTAT_SEND_STRU send;
    // Set by VME_NetStat_CountSend and consumed by the next VME_NetStat_UpdateSendStatistics, so
    // the old counts stay readable until a packet is sent.
    uint32_t sendCleared;
    int32_t maxRedLevel;
    uint8_t session[VME_NETSTAT_SESSION_BYTES];
    bool hasSession;
};

// Guards the whole channel table. The public functions take it and the helpers above them do not;
// std::mutex is not recursive, so a helper that locked it again would break its callers.
std::mutex g_lock;
Channel g_channels[VME_MAX_CHANNELS];

Channel *Of(int32_t channel)
{
    return channel >= 0 && channel < VME_MAX_CHANNELS ? &g_channels[channel] : nullptr;
}

// Signed distance from b to a on the 16-bit sequence circle, so a wrap looks like a small step: a
// = 2, b = 65535 gives 3, and the reverse gives -3.
int32_t Seq16(uint32_t a, uint32_t b)
{
    return static_cast<int16_t>(static_cast<uint16_t>(a - b));
}

// Rebuilds the three totals from the ring. The burst still open counts too, since its slot is
// filled from its first lost frame on.
void Recompute(VME_NETSTAT_BURST_STRU &b)
{
    const int32_t from = b.iFrame - kWindow;
    b.iLostCount = 0;
    b.iSpan = 0;
    b.iBurstCount = 0;
    for (int32_t i = 0; i < VME_NETSTAT_BURSTS; ++i) {
        // A slot with no losses is empty. A burst that only reaches into the window counts whole:
        // at frame 400 the window starts after 150, and a burst from 140 to 160 adds its full span
        // of 21.
        if (b.aiLost[i] == 0 || (b.aiFirst[i] <= from && b.aiLast[i] <= from)) {
            continue;
        }
        ++b.iBurstCount;
        b.iLostCount += b.aiLost[i];
        b.iSpan += b.aiLast[i] - b.aiFirst[i] + 1;
    }
}

// Advances the frame clock by one and feeds the burst state. Consecutive losses, or losses with at
// most 15 good frames between them, merge into one burst whose span ends at its last lost frame.
void BurstFrame(VME_NETSTAT_BURST_STRU &b, bool lost)
{
    ++b.iFrame;
    const int32_t i = b.iIndex;
    if (lost) {
        if (b.iInBurst == 0) {
            // The slot may hold the oldest finished burst of the ring. It is saved before being
            // overwritten because the new burst may turn out to be a single lost frame, and then
            // the old entry is put back.
            b.aiSaved[0] = b.aiFirst[i];
            b.aiSaved[1] = b.aiLast[i];
            b.aiSaved[2] = b.aiLost[i];
            b.aiFirst[i] = b.iFrame;
            b.aiLast[i] = b.iFrame;
            b.aiLost[i] = 1;
            b.iInBurst = 1;
        } else {
            b.aiLast[i] = b.iFrame;
            ++b.aiLost[i];
        }
        b.iGood = 0;
        return;
    }
    ++b.iGood;
    if (b.iInBurst == 0 || b.iGood <= kGoodToClose) {
        return;
    }
    b.iInBurst = 0;
    if (b.aiLast[i] <= b.aiFirst[i]) {
        // A single lost frame is no burst.
        b.aiFirst[i] = b.aiSaved[0];
        b.aiLast[i] = b.aiSaved[1];
        b.aiLost[i] = b.aiSaved[2];
        return;
    }
    Recompute(b);
    // The index moves on only for a burst that is kept, so a restored slot is used again by the
    // next loss.
    b.iIndex = (i + 1) % VME_NETSTAT_BURSTS;
}

// The window moves with each frame but the totals are otherwise refreshed only when a burst
// closes, so they are rebuilt here before reading.
VME_NETSTAT_BURST_RESULT_STRU Result(VME_NETSTAT_BURST_STRU &b)
{
    Recompute(b);
    VME_NETSTAT_BURST_RESULT_STRU r{};
    r.iLostCount = b.iLostCount;
    r.iBurstCount = b.iBurstCount;
    // Four lost in a span of 10 give 4 * 256 / 10 = 102. A span lost entirely would give 256, and
    // is reported as 255 instead. An empty window gives 0 and avoids the division.
    r.iDensity = b.iSpan == 0 ? 0 : (b.iLostCount == b.iSpan ? 255 : b.iLostCount * 256 / b.iSpan);
    return r;
}

// Expected minus received; a negative count (repeated packets) is logged
// and the stored one kept.
uint32_t StoredLost(const VME_NETSTAT_RECV_STRU &r, uint16_t seq)
{
    // The caller must already have updated the highest number, the cycles and the received count.
    // Base 65530, highest 5 and one cycle give 65536 + 5 - 65530 + 1 = 12 expected; with 10
    // received, 2 are lost. Signed 64-bit arithmetic lets duplicates push the result below zero.
    const int64_t expected = static_cast<int64_t>(r.uiCycles) * 65536 + r.uiHighestSeq - r.uiBaseSeq + 1;
    const int64_t lost = expected - r.uiReceived;
    if (lost >= 0) {
        return static_cast<uint32_t>(lost);
    }
    VME_LOG(VME_LOG_SLOT_CONF, VME_LOG_ERROR,
            "VME_NETATE_NMI_Update_Statistics : iLostPkts = %d, usSN:%u, biggestSN = %u,rollingCount = %u, orginSn = "
            "%u, recvPkts = %u",
            static_cast<int>(lost), static_cast<unsigned>(seq), r.uiHighestSeq, r.uiCycles, r.uiBaseSeq, r.uiReceived);
    return r.uiLost;
}

// Closes a report interval: computes its loss fraction in 1/256 units from the marks left by the
// previous call, then moves the marks. Each call therefore starts a new interval.
void Interval(VME_NETSTAT_RECV_STRU &r)
{
    const uint32_t expected = r.uiCycles * 65536U + r.uiHighestSeq - r.uiBaseSeq + 1;
    if (r.uiReceived == r.uiReceivedAtReport) {
        // Nothing arrived since the last report, which counts as total loss (256). The exception
        // is the first report of a channel that has received nothing, which gives 0.
        r.uiFraction = r.uiReceived == 0 && r.uiReportedOnce == 0 ? 0 : 256;
    } else {
        const int64_t expectedInterval = static_cast<int64_t>(expected) - r.uiExpectedAtReport;
        const int64_t receivedInterval = static_cast<int64_t>(r.uiReceived) - r.uiReceivedAtReport;
        // With 50 expected and 45 received the fraction is 5 * 256 / 50 = 25. Duplicates or late
        // packets can make received exceed expected, and the fraction is then 0 rather than
        // negative.
        r.uiFraction = expectedInterval > 0 && expectedInterval >= receivedInterval
                           ? static_cast<uint32_t>((expectedInterval - receivedInterval) * 256 / expectedInterval)
                           : 0;
    }
    r.uiMaxFraction = std::max(r.uiMaxFraction, r.uiFraction);
    const uint64_t total = static_cast<uint64_t>(r.uiReceived) + r.uiLost;
    r.uiCumFraction = total == 0 ? 0 : static_cast<uint32_t>(static_cast<uint64_t>(r.uiLost) * 256 / total);
    r.uiReceivedAtReport = r.uiReceived;
    r.uiLostAtReport = r.uiLost;
    r.uiExpectedAtReport = expected;
    r.uiReportedOnce = 1;
}

// Stores the high byte first whatever the host's byte order; bits above the low 16 are dropped.
void Put16(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

void Put32(uint8_t *p, uint32_t v)
{
    Put16(p, v >> 16);
    Put16(p + 2, v & 0xFFFF);
}

}  // namespace

uint32_t VME_NetStat_Create(void)
{
    std::lock_guard<std::mutex> guard(g_lock);
    for (Channel &c : g_channels) {
        c = Channel{};
    }
    return 0;
}

void VME_NetStat_Free(void)
{
    std::lock_guard<std::mutex> guard(g_lock);
    for (Channel &c : g_channels) {
        c = Channel{};
    }
}

// Clears the counters but leaves the session record and its flag, so a call summary written before
// the reset can still be fetched. The summary reads these counters, so it has to be written first.
void VME_NetStat_Reset(int32_t channel)
{
    std::lock_guard<std::mutex> guard(g_lock);
    Channel *c = Of(channel);
    if (c != nullptr) {
        c->recv = VME_NETSTAT_RECV_STRU{};
        c->send = VME_NETSTAT_SEND_STRU{};
        c->sendCleared = 0;
        c->maxRedLevel = 0;
    }
}

void VME_NetStat_NoteRedLevel(int32_t channel, int32_t level)
{
    std::lock_guard<std::mutex> guard(g_lock);
    Channel *c = Of(channel);
    if (c != nullptr) {
        c->maxRedLevel = std::max(c->maxRedLevel, level);
    }
}

uint32_t VME_NetStat_GetStatistics(int32_t channel, VME_NETSTAT_RECV_STRU *out, int32_t update)
{
    std::lock_guard<std::mutex> guard(g_lock);
    Channel *c = Of(channel);
    if (c == nullptr) {
        return VME_NETSTAT_ERR_CHANNEL;
    }
    VME_NETSTAT_RECV_STRU &r = c->recv;
    // A non-zero update ends the current interval even when out is null. Zero returns the
    // fractions of the last closed interval.
    if (update != 0) {
        Interval(r);
    }
    if (out != nullptr) {
        *out = r;
        const uint32_t *b = r.auiRuns;
        VME_LOG(VME_LOG_SLOT_CONF, VME_LOG_ERROR, "szNetATEPacketLoss %6d %6d %6d %6d %6d %6d %6d %6d %6d %6d %6d",
                b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10]);
    }
    return 0;
}

// Takes a packet through restart, gap histogram, late arrival, loss count and network bursts, in
// that order. The early returns leave the highest number and last timestamp as they were.
void VME_NetStat_Update_Statistics(int32_t channel, uint16_t seq, uint32_t timestamp, uint32_t ssrc, uint32_t length,
                                   uint32_t rate, uint32_t now)
{
    std::lock_guard<std::mutex> guard(g_lock);
    Channel *c = Of(channel);
    if (c == nullptr) {
        return;
    }
    VME_NETSTAT_RECV_STRU &r = c->recv;
    uint32_t step = 0;
    if (r.uiSeen == 0 || ssrc != r.uiSsrc) {
        // A new SSRC restarts the whole receive record, burst rings and gap bins included; only
        // the listen count is carried over. With the highest number set to seq, the code below
        // sees a step of 0 and counts this packet as the first, with no loss.
        const uint32_t listens = r.uiListens;
        r = VME_NETSTAT_RECV_STRU{};
        r.uiListens = listens;
        r.uiSeen = 1;
        r.uiSsrc = ssrc;
        r.uiBaseSeq = seq;
        r.uiHighestSeq = seq;
        r.uiLastTs = timestamp;
        r.uiFirstTime = now;
    } else {
        const uint32_t gap = static_cast<uint16_t>(seq - r.uiHighestSeq);
        const int32_t signedGap = Seq16(seq, r.uiHighestSeq);
        // Bins 0 to 9 hold runs of 1 to 10 missing packets: 105 after 100 is a gap of 5, so 4 are
        // missing and bin 3 grows. Bin 10 takes both longer gaps and packets that arrive behind
        // the highest.
        if (signedGap < 0 || gap > 11) {
            ++r.auiRuns[10];
        } else if (gap >= 2) {
            ++r.auiRuns[gap - 2];
        }
        if (signedGap > 1) {
            r.uiLongestRun = std::max(r.uiLongestRun, static_cast<uint32_t>(signedGap - 1));
        }
        if (gap > kAheadLimit && signedGap > 0) {
            return;
        }
        if (signedGap < 0) {
            // A reordered packet arrived after all: received, not lost.
            if (static_cast<uint32_t>(-signedGap) <= kWithin) {
                ++r.uiReceived;
                r.uiBytes += length;
                r.uiLost = StoredLost(r, seq);
            }
            return;
        }
        step = gap;
    }
    const uint32_t forward = static_cast<uint16_t>(seq - r.uiHighestSeq);
    if (forward > kWithin) {
        return;
    }
    // The step is known to be 0 to 3000 forward here, so a clearly smaller number means the 16-bit
    // counter wrapped. This must run before the highest number is replaced.
    if (seq + kWrapSlack < r.uiHighestSeq) {
        ++r.uiCycles;
    }
    r.uiHighestSeq = seq;
    ++r.uiReceived;
    r.uiBytes += length;
    r.uiLost = StoredLost(r, seq);
    // Network bursts counted in 20 ms frames.
    if (step >= 1) {
        // The floor of 8000 also keeps a rate of 0 from dividing by zero. The timestamp difference
        // is unsigned, so it survives a 32-bit wrap.
        const uint32_t clock = std::max<uint32_t>(rate, 8000);
        const uint32_t ms = static_cast<uint32_t>(static_cast<uint64_t>(timestamp - r.uiLastTs) * 1000 / clock);
        // Steps outside 20 to 240 ms, such as a repeated timestamp or a long pause, add nothing to
        // the ring.
        if (ms >= 20 && ms <= 240) {
            // Spreads the elapsed time over the step. A step of 2 covering 80 ms gives 80 / 40 = 2
            // frames per packet: two lost frames for the missing packet, then two good ones for
            // the packet that came. Losses go first because they precede it in time.
            const uint32_t perPacket = std::max<uint32_t>(ms / (step * 20), 1);
            for (uint32_t i = 0; i < (step - 1) * perPacket; ++i) {
                BurstFrame(r.stNet, true);
            }
            for (uint32_t i = 0; i < perPacket; ++i) {
                BurstFrame(r.stNet, false);
            }
        }
    }
    r.uiLastTs = timestamp;
}

void VME_NetStat_UpdateSendStatistics(int32_t channel, uint32_t ssrc, uint32_t length, uint32_t now)
{
    std::lock_guard<std::mutex> guard(g_lock);
    Channel *c = Of(channel);
    if (c == nullptr) {
        return;
    }
    VME_NETSTAT_SEND_STRU &s = c->send;
    // An SSRC of 0 means none has been stored yet, so the first packet does not count as a change.
    if ((s.uiSsrc != 0 && s.uiSsrc != ssrc) || c->sendCleared != 0) {
        if (c->sendCleared == 0) {
            VME_LOG(VME_LOG_SLOT_CONF, VME_LOG_INFO, "send SSRC change , clear send statistics");
        }
        s.uiPackets = 0;
        s.uiBytes = 0;
        s.uiFirstTime = 0;
        c->sendCleared = 0;
    }
    s.uiSsrc = ssrc;
    if (s.uiPackets == 0) {
        s.uiFirstTime = now;
    }
    ++s.uiPackets;
    // The 12 bytes are the fixed RTP header. A shorter length adds 0 instead of wrapping below
    // zero.
    s.uiBytes += length >= 12 ? length - 12 : 0;
}

void VME_NetStat_CountSend(int32_t channel)
{
    std::lock_guard<std::mutex> guard(g_lock);
    Channel *c = Of(channel);
    if (c != nullptr) {
        c->sendCleared = 1;
    }
}

void VME_NetStat_CountListen(int32_t channel)
{
    std::lock_guard<std::mutex> guard(g_lock);
    Channel *c = Of(channel);
    if (c != nullptr) {
        ++c->recv.uiListens;
    }
}

// Compares with the previous packet, not the highest, so a late one moves the reference. The order
// 10, 12, 11, 13 gives gaps 2, -1, 2: bin 0 twice and bin 10 once. Bin 9 takes gaps of 11 and
// more, and bin 10 only backward steps.
void VME_NetStat_UpdateRecvLossBins(int32_t channel, uint16_t seq)
{
    std::lock_guard<std::mutex> guard(g_lock);
    Channel *c = Of(channel);
    if (c == nullptr) {
        return;
    }
    VME_NETSTAT_RECV_STRU &r = c->recv;
    if (r.uiPrevSet != 0) {
        const int32_t gap = Seq16(seq, r.uiPrevSeq);
        if (gap < 0) {
            ++r.auiGaps[10];
        } else if (gap >= 11) {
            ++r.auiGaps[9];
        } else if (gap >= 2) {
            ++r.auiGaps[gap - 2];
        }
    }
    r.uiPrevSet = 1;
    r.uiPrevSeq = seq;
}

void VME_NetStat_UpdateFrameBurst(int32_t channel, int32_t lost)
{
    std::lock_guard<std::mutex> guard(g_lock);
    Channel *c = Of(channel);
    if (c != nullptr) {
        BurstFrame(c->recv.stFrame, lost != 0);
    }
}

uint32_t VME_Netstat_GetBurstResult(int32_t channel, VME_NETSTAT_BURST_RESULT_STRU *frame,
                                    VME_NETSTAT_BURST_RESULT_STRU *net)
{
    std::lock_guard<std::mutex> guard(g_lock);
    Channel *c = Of(channel);
    if (c == nullptr) {
        return VME_NETSTAT_ERR_CHANNEL;
    }
    const VME_NETSTAT_BURST_RESULT_STRU f = Result(c->recv.stFrame);
    const VME_NETSTAT_BURST_RESULT_STRU n = Result(c->recv.stNet);
    VME_LOG(VME_LOG_SLOT_CONF, VME_LOG_ERROR, "stBurst: iChannel %d LostCount %6d BurstCount %6d BurstDensity %6d",
            static_cast<int>(channel), f.iLostCount, f.iBurstCount, f.iDensity);
    VME_LOG(VME_LOG_SLOT_CONF, VME_LOG_ERROR, "stNetBurst: iChannel %d LostCount %6d BurstCount %6d BurstDensity %6d",
            static_cast<int>(channel), n.iLostCount, n.iBurstCount, n.iDensity);
    if (frame != nullptr) {
        *frame = f;
    }
    if (net != nullptr) {
        *net = n;
    }
    return 0;
}

void VME_NetStat_SetRecvValue(int32_t channel, int32_t value)
{
    std::lock_guard<std::mutex> guard(g_lock);
    Channel *c = Of(channel);
    if (c != nullptr) {
        c->recv.iRecvValue = value;
    }
}

uint32_t VME_NetStat_GetSend(int32_t channel, VME_NETSTAT_SEND_STRU *out)
{
    std::lock_guard<std::mutex> guard(g_lock);
    Channel *c = Of(channel);
    if (c == nullptr || out == nullptr) {
        return VME_NETSTAT_ERR_CHANNEL;
    }
    *out = c->send;
    return 0;
}

// Fills all 72 bytes on each call, so nothing of an earlier summary remains. Multi-byte fields go
// through Put16 and Put32, and their offsets are the record's layout.
uint32_t VME_Netstat_DataWrite(int32_t channel, const VME_NETSTAT_SESSION_INPUT_STRU *input)
{
    std::lock_guard<std::mutex> guard(g_lock);
    Channel *c = Of(channel);
    if (c == nullptr || input == nullptr) {
        return VME_NETSTAT_ERR_CHANNEL;
    }
    const VME_NETSTAT_SESSION_INPUT_STRU &in = *input;
    const VME_NETSTAT_RECV_STRU &r = c->recv;
    const VME_NETSTAT_SEND_STRU &s = c->send;
    uint8_t *p = c->session;
    Put16(p, 0x201C);
    // The larger of the gathered depth and the levels noted on the channel wins; only its low four
    // bits are stored.
    p[2] = static_cast<uint8_t>(std::max<int32_t>(in.ucMaxRedDepth, c->maxRedLevel) & 0x0F);
    p[3] = in.ucPeerLossMax;
    Put16(p + 4, in.usMaxPercent);
    Put32(p + 6, in.uiMinRate);
    Put32(p + 10, in.uiMaxRate);
    Put32(p + 14, in.uiPeerTotalLost);
    Put32(p + 18, s.uiPackets);
    Put32(p + 22, s.uiFirstTime);
    Put32(p + 26, s.uiSsrc);
    Put16(p + 30, 40);
    // Turns the 0 to 256 scale into percent: 64 becomes 25 and 256 becomes 100. The maximum moves
    // only when VME_NetStat_GetStatistics is called with update set.
    p[32] = static_cast<uint8_t>(r.uiMaxFraction * 100 / 256);
    p[33] = in.ucRtpLossMax;
    p[34] = in.ucJbLossMax;
    p[35] = in.ucJbReinits;
    Put16(p + 36, in.usJitter);
    Put16(p + 38, in.usJitterMax);
    Put16(p + 40, in.usMeanRtt);
    Put16(p + 42, in.usMaxRtt);
    Put16(p + 44, in.usJbMeanDepth);
    Put16(p + 46, in.usJbMaxDepth);
    Put16(p + 48, 0);
    Put16(p + 50, 0);
    Put16(p + 52, in.usMaxPacketInterval);
    Put16(p + 54, 0);
    Put32(p + 56, r.uiFirstTime);
    Put32(p + 60, r.uiReceived);
    Put32(p + 64, r.uiLost);
    // The SSRC from the input is preferred; 0 means it had none, and the one seen on received
    // packets is used.
    Put32(p + 68, in.uiPeerSsrc != 0 ? in.uiPeerSsrc : r.uiSsrc);
    c->hasSession = true;
    VME_LOG(VME_LOG_SLOT_CONF, VME_LOG_INFO,
            ". VME_Netstat_DataWrite, txData(MaxRedDep=%u,LossFraMax=%u,MaxPer=%u,MinRate=%u,MaxRate=%u,TotalLost=%u,"
            "Pkts=%u,FirstPkttime=%u,SSRC=%u)",
            static_cast<unsigned>(p[2]), static_cast<unsigned>(p[3]), static_cast<unsigned>(in.usMaxPercent),
            in.uiMinRate, in.uiMaxRate, in.uiPeerTotalLost, s.uiPackets, s.uiFirstTime, s.uiSsrc);
    VME_LOG(VME_LOG_SLOT_CONF, VME_LOG_INFO,
            ". VME_Netstat_DataWrite, rxData(NetLossMax=%u,RtpLossMax=%u,JBLossMax=%u,JBReinitTimes=%u,Jitter=%u,"
            "JitterMax=%u,MeanRTT=%u,MaxRTT=%u,JBMeanDepth=%u)",
            static_cast<unsigned>(p[32]), static_cast<unsigned>(p[33]), static_cast<unsigned>(p[34]),
            static_cast<unsigned>(p[35]), static_cast<unsigned>(in.usJitter), static_cast<unsigned>(in.usJitterMax),
            static_cast<unsigned>(in.usMeanRtt), static_cast<unsigned>(in.usMaxRtt),
            static_cast<unsigned>(in.usJbMeanDepth));
    VME_LOG(VME_LOG_SLOT_CONF, VME_LOG_INFO,
            ". VME_Netstat_DataWrite, rxData(JBMaxDepth=%u,DeviceMeanLatency=%u,DeviceMaxLatency=%u,MaxPktInterval=%u,"
            "Resv=%u,FirstPktTime=%u,Pkts=%u,TotalLost=%u,SSRC=%u)",
            static_cast<unsigned>(in.usJbMaxDepth), 0U, 0U, static_cast<unsigned>(in.usMaxPacketInterval), 0U,
            r.uiFirstTime, r.uiReceived, r.uiLost, in.uiPeerSsrc != 0 ? in.uiPeerSsrc : r.uiSsrc);
    return 0;
}

// Hands out a pointer into the channel table, not a copy. The caller does not own it, and a later
// VME_Netstat_DataWrite, Create or Free changes the bytes behind it.
uint32_t VME_NetStat_GetSessionInfo(int32_t channel, const uint8_t **record, int32_t *length)
{
    std::lock_guard<std::mutex> guard(g_lock);
    Channel *c = Of(channel);
    if (c == nullptr || record == nullptr || length == nullptr || !c->hasSession) {
        return VME_NETSTAT_ERR_CHANNEL;
    }
    *record = c->session;
    *length = VME_NETSTAT_SESSION_BYTES;
    return 0;
}
