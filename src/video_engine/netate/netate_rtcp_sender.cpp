// The RTCP sender of a network adaptation send context.
#include "video_engine/netate/netate_rtcp_sender.h"

#include <string.h>

#include "support/securec.h"
#include "video_engine/common/critical_section_wrapper.h"
#include "video_engine/netate/netate_com_func.h"
#include "video_engine/netate/netate_defs.h"
#include "video_engine/netate/netate_rtcp_utility.h"

namespace vme_v_netate {

namespace {

constexpr int32_t kTraceModule = 6;
constexpr int32_t kTraceInfo = 2;
constexpr int32_t kTraceError = 0;
// SendRTCP treats the two results differently: after kBuildNoRoom it stops adding packets but
// sends those already built, while kBuildFailed discards the whole datagram.
constexpr int32_t kBuildNoRoom = -2;
constexpr int32_t kBuildFailed = -1;
// Together with the two in BuildNack's length formula this gives at most 255, the largest value
// its 8-bit mask lets through.
constexpr uint32_t kMaxNackItems = 253;

void PutHeader(uint8_t *at, uint8_t first, uint8_t type, uint16_t words)
{
    // The length field counts 32-bit words minus one, as RTCP defines it, so a 12-byte packet
    // passes 2.
    at[0] = first;
    at[1] = type;
    NetATE_Write16(at + 2, words);
}

// RFC 5104 MxTBR: 6-bit exponent, 17-bit mantissa, 9-bit overhead.
void PutMxTbr(uint8_t *at, uint32_t kbit, uint32_t overhead)
{
    const uint32_t bps = kbit * 1000u;
    uint32_t exponent = 0;
    // Finds the smallest exponent whose 17-bit mantissa can hold the rate, which keeps the most
    // precision. For 1000 kbit/s, 131071 << 3 = 1048568 is the first value to reach 1000000, so
    // the exponent is 3 and the mantissa 125000.
    for (uint32_t e = 0; e < 64; ++e) {
        if ((0x1FFFFu << (e % 32)) >= bps) {
            exponent = e;
            break;
        }
    }
    const uint32_t mantissa = (bps >> (exponent % 32)) & 0x1FFFF;
    // The fields straddle the byte borders: six exponent bits plus the top two mantissa bits,
    // eight mantissa bits, the last seven with the top overhead bit, then the rest of the
    // overhead. Exponent 3 with mantissa 125000 and no overhead gives 0F D0 90 00.
    at[0] = static_cast<uint8_t>(exponent << 2 | mantissa >> 15);
    at[1] = static_cast<uint8_t>(mantissa >> 7);
    at[2] = static_cast<uint8_t>((mantissa << 1) | ((overhead >> 8) & 0x01));
    at[3] = static_cast<uint8_t>(overhead);
}

}  // namespace

VMEVideoNATERtcpSender::VMEVideoNATERtcpSender()
    : historyLock_(vme_engine::CriticalSectionWrapper::CreateCriticalSection())
{
}

VMEVideoNATERtcpSender::~VMEVideoNATERtcpSender()
{
    delete historyLock_;
}

int32_t VMEVideoNATERtcpSender::Init(uint32_t ownSsrc)
{
    rtcpStatus_ = 1;
    {
        vme_engine::CriticalSectionScope scope(historyLock_);
        // Only the NTP slots need clearing: SrSendTime finds an entry through them and refuses an
        // LSR of 0, so old time slots can no longer be reached.
        memset(srHistoryNtp_, 0, sizeof(srHistoryNtp_));
    }
    ownSsrc_ = ownSsrc;
    nackSwitch_ = 2;
    measuredOverhead_ = 0;
    memset(appData_, 0, 16);
    // The length of 4 takes in the terminator, which the strnlen calls on cname_ rely on.
    if (memcpy_s(cname_, sizeof(cname_), "vme", 4) != 0) {
        NETATE_TRACE(kTraceModule, kTraceError, 0, "memcpy_s error");
    }
    return 0;
}

int32_t VMEVideoNATERtcpSender::SetCNAME(const char *cname)
{
    if (cname == nullptr) {
        return -1;
    }
    // The bounded scan never reads past the size of cname_, even if the caller's string has no
    // terminator in that range. Names of sizeof(cname_) - 1 characters or more are refused and the
    // current name stays.
    const size_t length = strnlen(cname, sizeof(cname_));
    if (length >= sizeof(cname_) - 1) {
        NETATE_TRACE(kTraceModule, kTraceError, 0,
                     "invalid argument, too long cName, length:%d > RTCP_CNAME_SIZE:%d", static_cast<int>(length),
                     static_cast<int>(sizeof(cname_)));
        return -1;
    }
    (void)memcpy_s(cname_, sizeof(cname_), cname, length + 1);
    return 0;
}

void VMEVideoNATERtcpSender::SetRtcpCName(const char *cname)
{
    // A null or empty name leaves the current one in place, so this call cannot switch off the
    // SDES packet, which SendRTCP omits when cname_ is empty.
    if (cname == nullptr || cname[0] == '\0') {
        return;
    }
    const size_t length = strnlen(cname, sizeof(cname_));
    // The length test comes first, so an overlong name never reaches memcpy_s and the old name
    // survives. The limit is one character higher than in SetCNAME.
    if (length >= sizeof(cname_) || memcpy_s(cname_, sizeof(cname_), cname, length + 1) != 0) {
        NETATE_TRACE(kTraceModule, kTraceError, 0, "memcpy_s error");
    }
}

void VMEVideoNATERtcpSender::SetPacketCounts(uint32_t packets, uint32_t octets)
{
    // These are totals supplied by the caller; BuildSr copies them into the report as they stand
    // and does no counting itself.
    packetCount_ = packets;
    octetCount_ = octets;
}

void VMEVideoNATERtcpSender::SetTmmbrBitrate(uint32_t kbit)
{
    tmmbrKbit_ = kbit;
    // The request stays pending after it has been sent, so each SendRTCP call with the TMMBR flag
    // repeats it until CheckTmmbrAcknowledged accepts an answer.
    tmmbrPending_ = true;
}

void VMEVideoNATERtcpSender::CheckTmmbrAcknowledged(uint32_t receivedKbit)
{
    // The answer need not match exactly, since the rate may be rounded on its way. For a request
    // of 1000 kbit/s, anything from 750 to 1050 ends the repeats.
    const auto low = static_cast<uint32_t>(0.75 * tmmbrKbit_);
    const auto high = static_cast<uint32_t>(1.05 * tmmbrKbit_);
    if (receivedKbit >= low && receivedKbit <= high) {
        tmmbrPending_ = false;
    }
}

uint32_t VMEVideoNATERtcpSender::SrSendTime(uint32_t lsr) const
{
    // Zero must be refused here because unused history slots also hold 0 and would match.
    if (lsr == 0) {
        return 0;
    }
    // Under the history lock: the receive thread never sees an entry whose
    // NTP and time slots belong to two different reports.
    vme_engine::CriticalSectionScope scope(historyLock_);
    for (uint32_t i = 0; i < kRtcpSrHistorySize; ++i) {
        if (srHistoryNtp_[i] == lsr) {
            return srHistoryTimeMs_[i];
        }
    }
    return 0;
}

void VMEVideoNATERtcpSender::SetApp(uint8_t subtype, const uint8_t *data, uint32_t length)
{
    // There is one APP slot, shared by all setters, so a later call replaces data that has not
    // been sent yet. BuildApp does not empty it, and the same data goes out again whenever the APP
    // flag is set.
    appSubtype_ = subtype;
    appLength_ = static_cast<uint16_t>(length);
    memcpy(appData_, data, length);
}

int32_t VMEVideoNATERtcpSender::SetNetAppData(const NetAppReport &report, uint32_t length)
{
    if (length != kNetAppLongSize && length != kNetAppShortSize) {
        return -1;
    }
    uint8_t data[kNetAppLongSize];
    // The length argument only selects the long or the short layout; the byte count returned by
    // the writer is what gets stored.
    const uint32_t written = NetATE_WriteNetAppData(report, length == kNetAppShortSize, data);
    SetApp(kNetAppSubtype, data, written);
    return 0;
}

void VMEVideoNATERtcpSender::SetJitterAppData(uint16_t jitter)
{
    // Value-initialised so that the fields other than jitter are written as zero and not as stack
    // contents.
    JitterAppReport report{};
    report.jitter = jitter;
    uint8_t data[kJitterAppSize];
    NetATE_WriteJitterAppData(report, data);
    SetApp(kJitterAppSubtype, data, kJitterAppSize);
}

void VMEVideoNATERtcpSender::SetExtendAppData(const JitterReportBlock &block)
{
    uint8_t data[kExtendAppSize];
    NetATE_WriteExtendAppData(block, data);
    SetApp(kExtendAppSubtype, data, kExtendAppSize);
}

int32_t VMEVideoNATERtcpSender::PutNackdata(const uint8_t *packet, uint32_t length)
{
    // Checked first: a refused copy would clear the pending APP data.
    if (packet == nullptr || length > sizeof(appData_) || memcpy_s(appData_, sizeof(appData_), packet, length) != 0) {
        NETATE_TRACE(kTraceModule, kTraceError, 0, "memcpy_s error");
        return -1;
    }
    // Subtype and length change only after the copy has succeeded, so a refused call leaves the
    // earlier APP data ready to send.
    appSubtype_ = kNackDataSubtype;
    appLength_ = static_cast<uint16_t>(length);
    return 0;
}

int32_t VMEVideoNATERtcpSender::RequestNack(const uint16_t *list, uint32_t count)
{
    if (count > kRtcpMaxNackList) {
        return -1;
    }
    // The time and the last sequence number are recorded even when the NACK switch is off; the
    // return value alone tells the caller that nothing should be sent.
    lastNackRequestTime_ = NetATE_GetTick();
    if (list != nullptr && count > 0) {
        lastNackSeq_ = list[count - 1];
    }
    return nackSwitch_ == 0 ? -1 : 0;
}

void VMEVideoNATERtcpSender::SetRemoteStream(uint32_t key, uint32_t ssrc)
{
    // Creates the entry if the key is new; for a known key it replaces the SSRC and keeps the
    // statistics and the pending TMMBN. The other two setters ignore unknown keys, so this call
    // has to come first.
    remoteStreams_[key].ssrc = ssrc;
}

void VMEVideoNATERtcpSender::SetRemoteStreamTmmbnPending(uint32_t key)
{
    auto found = remoteStreams_.find(key);
    if (found != remoteStreams_.end()) {
        found->second.tmmbnPending = true;
    }
}

void VMEVideoNATERtcpSender::SetRemoteStreamStats(uint32_t key, const NetATEReportStats &stats)
{
    auto found = remoteStreams_.find(key);
    if (found != remoteStreams_.end()) {
        found->second.stats = stats;
        // BuildSr and BuildRr leave this mark set, so the stream's latest statistics are repeated
        // in later reports until new ones replace them.
        found->second.hasStats = true;
    }
}

bool VMEVideoNATERtcpSender::MediaSsrc(uint32_t streamKey, uint32_t *ssrc) const
{
    // With no streams registered, the single remote SSRC serves for every key. Once one is
    // registered, an unknown key is an error, and builders that depend on this lookup then fail
    // the whole datagram.
    if (remoteStreams_.empty()) {
        *ssrc = remoteSsrc_;
        return true;
    }
    auto found = remoteStreams_.find(streamKey);
    if (found == remoteStreams_.end()) {
        return false;
    }
    *ssrc = found->second.ssrc;
    return true;
}

int32_t VMEVideoNATERtcpSender::SendRTCP(uint8_t *out, uint32_t *outLength, uint32_t flags, uint16_t nackCount,
                                         const uint16_t *nackList, uint32_t firIntervalMs, uint8_t sliPictureId,
                                         uint32_t streamKey, const NetATEReportStats *stats)
{
    // Cleared before any check, so the caller reads a length of 0 on each failing path.
    if (outLength != nullptr) {
        *outLength = 0;
    }
    if (rtcpStatus_ == 0 || out == nullptr || outLength == nullptr) {
        return -1;
    }
    // Without a report flag an RR is added, because a compound RTCP packet has to begin with a
    // report, and the caller's statistics are dropped. The exception is a call for TMMBR alone
    // with none pending: no RR is added, so the call may produce nothing.
    if ((flags & (kRtcpFlagSr | kRtcpFlagRr)) == 0) {
        stats = nullptr;
        if (flags == kRtcpFlagTmmbr) {
            if (tmmbrPending_) {
                flags |= kRtcpFlagRr;
            }
        } else {
            flags |= kRtcpFlagRr;
        }
    }
    // The NACK MCU message has its own layout and is written at the start of the buffer, so it
    // displaces all other requested packets. If a FIR is wanted too, the key-frame request wins
    // and the NACK MCU is dropped.
    if ((flags & kRtcpFlagNackMcu) != 0) {
        if ((flags & (kRtcpFlagFir | kRtcpFlagH261Fir)) == 0) {
            flags = kRtcpFlagNackMcu;
        } else {
            flags &= ~static_cast<uint32_t>(kRtcpFlagNackMcu);
        }
    }
    if (!remoteStreams_.empty()) {
        auto found = remoteStreams_.find(streamKey);
        if (found != remoteStreams_.end() && found->second.tmmbnPending) {
            found->second.tmmbnPending = false;
            flags |= kRtcpFlagTmmbn;
        }
    }

    // Packets are put together in a local buffer, so out stays untouched unless the call succeeds.
    // No capacity is passed in, so out must have room for kRtcpMaxDatagram bytes.
    uint8_t buffer[kRtcpMaxDatagram];
    BuildContext ctx{buffer, 0, nackCount, nackList, firIntervalMs, sliPictureId, streamKey, stats, NetATE_GetTick()};
    // A datagram that carries a key-frame request leaves out TMMBR and TMMBN.
    const bool tmmbPath = (flags & (kRtcpFlagFir | kRtcpFlagH261Fir)) == 0;
    int32_t result = 0;
    // Runs the builders in the order of the calls below and skips the rest after the first
    // non-zero result. The order matters: the report comes first and the SDES directly after it,
    // as the compound format asks.
    auto run = [&](bool wanted, auto build) {
        if (result != 0 || !wanted) {
            return;
        }
        result = build();
    };
    run((flags & kRtcpFlagSr) != 0, [&] { return BuildSr(ctx); });
    run((flags & kRtcpFlagSr) != 0 && cname_[0] != '\0', [&] { return BuildSdes(ctx); });
    // An RR that travels with an APP packet omits the caller's statistics; blocks of registered
    // streams are still included.
    run((flags & kRtcpFlagSr) == 0 && (flags & kRtcpFlagRr) != 0,
        [&] { return BuildRr(ctx, (flags & kRtcpFlagApp) == 0); });
    run((flags & kRtcpFlagSr) == 0 && (flags & kRtcpFlagRr) != 0 && cname_[0] != '\0',
        [&] { return BuildSdes(ctx); });
    run((flags & kRtcpFlagPli) != 0, [&] { return BuildPli(ctx); });
    run((flags & kRtcpFlagFir) != 0, [&] { return BuildFir(ctx); });
    run((flags & kRtcpFlagFir) == 0 && (flags & kRtcpFlagH261Fir) != 0, [&] { return BuildH261Fir(ctx); });
    run(tmmbPath && (flags & kRtcpFlagTmmbr) != 0 && tmmbrPending_, [&] { return BuildTmmbr(ctx); });
    run(tmmbPath && (flags & kRtcpFlagTmmbn) != 0, [&] { return BuildTmmbn(ctx); });
    run((flags & kRtcpFlagSli) != 0, [&] { return BuildSli(ctx); });
    run((flags & kRtcpFlagBye) != 0, [&] { return BuildBye(ctx); });
    run((flags & kRtcpFlagApp) != 0, [&] { return BuildApp(ctx); });
    run((flags & kRtcpFlagNack) != 0, [&] { return BuildNack(ctx); });
    run((flags & kRtcpFlagNackMcu) != 0, [&] { return BuildNackMcu(ctx); });
    if (result == kBuildFailed) {
        return -1;
    }
    // Reached with an empty buffer when no builder was wanted, when the ones that ran had nothing
    // to write, or when the first one found no room. The separate result tells the caller that
    // this is not an error.
    if (ctx.position == 0) {
        return static_cast<int32_t>(kRtcpNothingBuilt);
    }
    memcpy(out, buffer, ctx.position);
    *outLength = ctx.position;
    return 0;
}

int32_t VMEVideoNATERtcpSender::AddReportBlocks(BuildContext &ctx, const NetATEReportStats *stats, uint8_t *count)
{
    uint32_t blocks = stats != nullptr ? 1 : 0;
    for (const auto &entry : remoteStreams_) {
        blocks += entry.second.hasStats ? 1 : 0;
    }
    *count = static_cast<uint8_t>(blocks);
    // Room for all blocks is checked at once, before the first is written, so the writes below
    // need no checks of their own. Each block takes 24 bytes.
    if (Room(ctx) < blocks * 24) {
        return kBuildFailed;
    }
    auto put = [&](uint32_t ssrc, const NetATEReportStats &s) {
        uint8_t *at = ctx.buffer + ctx.position;
        NetATE_Write32(at, ssrc);
        at[4] = s.fractionLost;
        // The cumulative loss has 24 bits on the wire, and the mask keeps higher bits from
        // spilling over.
        NetATE_Write24(at + 5, s.cumulativeLost & 0xFFFFFF);
        NetATE_Write32(at + 8, s.extendedHighestSeq);
        // Converts milliseconds to ticks of the 90 kHz video clock: 10 ms becomes 900.
        NetATE_Write32(at + 12, s.jitterMs * 90u);
        NetATE_Write32(at + 16, s.lastSr);
        NetATE_Write32(at + 20, s.delaySinceLastSr);
        ctx.position += 24;
    };
    if (stats != nullptr) {
        uint32_t ssrc = 0;
        if (!MediaSsrc(ctx.streamKey, &ssrc)) {
            return kBuildFailed;
        }
        put(ssrc, *stats);
    }
    for (const auto &entry : remoteStreams_) {
        if (entry.second.hasStats) {
            put(entry.second.ssrc, entry.second.stats);
        }
    }
    return 0;
}

int32_t VMEVideoNATERtcpSender::BuildSr(BuildContext &ctx)
{
    // 28 bytes for the fixed part, 24 for one report block and the 8 that must remain free at the
    // end. AddReportBlocks checks again for the real number of blocks.
    if (Room(ctx) < 60) {
        return kBuildNoRoom;
    }
    uint32_t seconds = 0;
    uint32_t fraction = 0;
    NetATE_NtpFromTick(ctx.tick, &seconds, &fraction);
    uint32_t sentSeconds = 0;
    uint32_t sentFraction = 0;
    // With a negative offset the report goes out with a zero NTP time. The history then gets an
    // NTP entry of 0, which SrSendTime does not look up, so such a report yields no round-trip
    // time.
    if (ntpOffsetMs_ >= 0) {
        // One millisecond is about 2^32 / 1000 = 4294967 units of the NTP fraction, so an offset
        // of 10 ms subtracts 42949670. If the offset is not smaller than the fraction, the
        // unsigned subtraction wraps and one second is borrowed.
        const uint32_t offset = static_cast<uint32_t>(ntpOffsetMs_) * 4294967u;
        sentSeconds = seconds;
        sentFraction = fraction - offset;
        if (offset >= fraction) {
            sentSeconds = seconds - 1;
            sentFraction -= 1;
        }
    }
    {
        vme_engine::CriticalSectionScope scope(historyLock_);
        // Both arrays shift by one slot under the same lock, so an index always refers to one
        // report in each. The newest sits at 0 and the oldest falls off the end.
        memmove(srHistoryNtp_ + 1, srHistoryNtp_, (kRtcpSrHistorySize - 1) * sizeof(uint32_t));
        memmove(srHistoryTimeMs_ + 1, srHistoryTimeMs_, (kRtcpSrHistorySize - 1) * sizeof(uint32_t));
        srHistoryNtp_[0] = sentSeconds << 16 | sentFraction >> 16;
        // The time slot takes the local time without the offset, while the NTP slot holds what the
        // remote will echo. The receiver subtracts this time from its own unshifted clock, so the
        // offset does not distort the round trip.
        srHistoryTimeMs_[0] = NetATE_NtpToMs(seconds, fraction);
    }
    const uint32_t start = ctx.position;
    uint8_t *at = ctx.buffer + start;
    NetATE_Write32(at + 4, ownSsrc_);
    NetATE_Write32(at + 8, sentSeconds);
    NetATE_Write32(at + 12, sentFraction);
    // RTP time on the 90 kHz clock, derived from the NTP time just written. 429496 fraction units
    // are about 0.1 ms, or 9 ticks: half a second gives 5000 * 9 = 45000. The sum wraps at 32
    // bits, as RTP timestamps do.
    NetATE_Write32(at + 16, sentSeconds * 90000u + (sentFraction / 429496u) * 9u);
    NetATE_Write32(at + 20, packetCount_);
    NetATE_Write32(at + 24, octetCount_);
    ctx.position += 28;
    uint8_t count = 0;
    if (remoteSsrc_ != 0) {
        const int32_t blocks = AddReportBlocks(ctx, ctx.stats, &count);
        if (blocks != 0) {
            // Going back to the start removes the half-written report from the buffer.
            ctx.position = start;
            return blocks;
        }
    }
    if (Room(ctx) < 8) {
        ctx.position = start;
        return kBuildFailed;
    }
    // Written last because the block count and length are known only now. No block gives 28 / 4 -
    // 1 = 6, one block gives 52 / 4 - 1 = 12.
    PutHeader(at, static_cast<uint8_t>(0x80 + count), 200, static_cast<uint16_t>((ctx.position - start) / 4 - 1));
    return 0;
}

int32_t VMEVideoNATERtcpSender::BuildRr(BuildContext &ctx, bool withStats)
{
    // 8 bytes of header and SSRC, 24 for one block and the 8 that must remain free afterwards.
    if (Room(ctx) < 40) {
        return kBuildNoRoom;
    }
    const uint32_t start = ctx.position;
    uint8_t *at = ctx.buffer + start;
    NetATE_Write32(at + 4, ownSsrc_);
    ctx.position += 8;
    uint8_t count = 0;
    const int32_t blocks = AddReportBlocks(ctx, withStats ? ctx.stats : nullptr, &count);
    if (blocks != 0 || Room(ctx) < 8) {
        ctx.position = start;
        return kBuildFailed;
    }
    PutHeader(at, static_cast<uint8_t>(0x80 + count), 201, static_cast<uint16_t>((ctx.position - start) / 4 - 1));
    return 0;
}

int32_t VMEVideoNATERtcpSender::BuildSdes(BuildContext &ctx)
{
    const uint32_t n = static_cast<uint32_t>(strnlen(cname_, sizeof(cname_) - 1));
    if (Room(ctx) < n + 12) {
        return kBuildNoRoom;
    }
    // Pads the chunk to a whole word with at least one zero, since a zero byte ends the item list.
    // For n = 3 it adds 3 bytes and for n = 2 it adds 4; both packets come to 16 bytes.
    const uint32_t zeros = 4 - (2 + n) % 4;
    // The first check covers n + 12 bytes, but with four padding bytes the packet needs n + 14, so
    // the exact size is tested again.
    if (Room(ctx) < 10 + n + zeros) {
        return kBuildNoRoom;
    }
    uint8_t *at = ctx.buffer + ctx.position;
    PutHeader(at, 0x81, 202, static_cast<uint16_t>((n + zeros + 10) / 4 - 1));
    NetATE_Write32(at + 4, ownSsrc_);
    // Item type 1 is CNAME in RTCP; the next byte is its length without the padding.
    at[8] = 1;
    at[9] = static_cast<uint8_t>(n);
    memcpy(at + 10, cname_, n);
    memset(at + 10 + n, 0, zeros);
    ctx.position += 10 + n + zeros;
    return 0;
}

int32_t VMEVideoNATERtcpSender::BuildPli(BuildContext &ctx)
{
    if (Room(ctx) < 12) {
        return kBuildNoRoom;
    }
    uint32_t media = 0;
    if (!MediaSsrc(ctx.streamKey, &media)) {
        return kBuildFailed;
    }
    uint8_t *at = ctx.buffer + ctx.position;
    PutHeader(at, 0x81, 206, 2);
    NetATE_Write32(at + 4, ownSsrc_);
    NetATE_Write32(at + 8, media);
    ctx.position += 12;
    return 0;
}

int32_t VMEVideoNATERtcpSender::BuildFir(BuildContext &ctx)
{
    if (Room(ctx) < 20) {
        return kBuildNoRoom;
    }
    uint32_t media = 0;
    if (!MediaSsrc(ctx.streamKey, &media)) {
        return kBuildFailed;
    }
    // Counts requests, including those that the interval test below holds back.
    ++firCount_;
    const uint32_t interval = ctx.firIntervalMs < 100 ? ctx.firIntervalMs : 100;
    const uint32_t since = ctx.tick - lastFirTime_;
    // Too soon after the last new request: nothing is written, but 0 is returned so that the other
    // packets of the datagram are still built.
    if (since < interval + 3) {
        return 0;
    }
    // A new sequence number is a new request; below this limit the old number is repeated, which a
    // receiver can recognise as the same request. With an interval of 50, nothing is sent below 53
    // ms, 53 to 116 repeats, and 117 or more starts a new one. A repeat leaves lastFirTime_ alone,
    // so repeating cannot postpone the next new request.
    if (since >= 2 * interval + 17) {
        ++firSequence_;
        lastFirTime_ = ctx.tick;
    }
    uint8_t *at = ctx.buffer + ctx.position;
    PutHeader(at, 0x84, 206, 4);
    NetATE_Write32(at + 4, ownSsrc_);
    // For FIR the media SSRC in the header is zero, and the target stream is named in the item
    // that follows.
    NetATE_Write32(at + 8, 0);
    NetATE_Write32(at + 12, media);
    at[16] = firSequence_;
    at[17] = 0;
    at[18] = 0;
    at[19] = 0;
    ctx.position += 20;
    return 0;
}

int32_t VMEVideoNATERtcpSender::BuildH261Fir(BuildContext &ctx)
{
    if (Room(ctx) < 8) {
        return kBuildNoRoom;
    }
    uint32_t media = 0;
    // The packet does not carry the media SSRC; the lookup serves only to refuse an unknown stream
    // key.
    if (!MediaSsrc(ctx.streamKey, &media)) {
        return kBuildFailed;
    }
    uint8_t *at = ctx.buffer + ctx.position;
    PutHeader(at, 0x81, 192, 1);
    NetATE_Write32(at + 4, ownSsrc_);
    // Shares its time with BuildFir, so this request also delays the next FIR there. No interval
    // is tested here.
    lastFirTime_ = ctx.tick;
    ++firCount_;
    ctx.position += 8;
    return 0;
}

int32_t VMEVideoNATERtcpSender::BuildTmmbr(BuildContext &ctx)
{
    if (Room(ctx) < 20) {
        return kBuildNoRoom;
    }
    uint32_t media = 0;
    if (!MediaSsrc(ctx.streamKey, &media)) {
        return kBuildFailed;
    }
    uint8_t *at = ctx.buffer + ctx.position;
    PutHeader(at, 0x83, 205, 4);
    NetATE_Write32(at + 4, ownSsrc_);
    NetATE_Write32(at + 8, 0);
    NetATE_Write32(at + 12, media);
    // The rate goes out with the measured overhead. tmmbrPending_ is left set on purpose of
    // repetition: only CheckTmmbrAcknowledged clears it.
    PutMxTbr(at + 16, tmmbrKbit_, measuredOverhead_);
    lastTmmbrSentKbit_ = tmmbrKbit_;
    ctx.position += 20;
    return 0;
}

int32_t VMEVideoNATERtcpSender::BuildTmmbn(BuildContext &ctx)
{
    if (Room(ctx) < 20) {
        return kBuildNoRoom;
    }
    NETATE_TRACE(kTraceModule, kTraceInfo, 0, "Send TMMBN %d", tmmbnKbit_);
    uint8_t *at = ctx.buffer + ctx.position;
    PutHeader(at, 0x84, 205, 4);
    NetATE_Write32(at + 4, ownSsrc_);
    NetATE_Write32(at + 8, 0);
    // The item names the local stream as the owner of the limit, so no remote stream is looked up
    // and an unknown key cannot fail this packet.
    NetATE_Write32(at + 12, ownSsrc_);
    PutMxTbr(at + 16, tmmbnKbit_, 0);
    ctx.position += 20;
    return 0;
}

int32_t VMEVideoNATERtcpSender::BuildSli(BuildContext &ctx)
{
    if (Room(ctx) < 16) {
        return kBuildNoRoom;
    }
    uint32_t media = 0;
    if (!MediaSsrc(ctx.streamKey, &media)) {
        return kBuildFailed;
    }
    uint8_t *at = ctx.buffer + ctx.position;
    PutHeader(at, 0x82, 206, 3);
    NetATE_Write32(at + 4, ownSsrc_);
    NetATE_Write32(at + 8, media);
    // Packs first macroblock 0, a count of 8191 (all 13 bits set) and the low six bits of the
    // picture ID, so the loss report spans the largest range the format allows.
    NetATE_Write32(at + 12, 0x0007FFC0u | (ctx.sliPictureId & 0x3Fu));
    ctx.position += 16;
    return 0;
}

int32_t VMEVideoNATERtcpSender::BuildBye(BuildContext &ctx)
{
    if (Room(ctx) < 12) {
        return kBuildNoRoom;
    }
    uint8_t *at = ctx.buffer + ctx.position;
    // The count of 2 covers the two words that follow: the local SSRC and a fixed second value.
    PutHeader(at, 0x82, 203, 2);
    NetATE_Write32(at + 4, ownSsrc_);
    NetATE_Write32(at + 8, 0x00010001u);
    ctx.position += 12;
    return 0;
}

int32_t VMEVideoNATERtcpSender::BuildApp(BuildContext &ctx)
{
    // Data that does not fill whole words is padded the RTCP way, so that
    // the packets behind it keep their place.
    const uint32_t written =
        NetATE_BuildApp(ctx.buffer + ctx.position, Room(ctx), appSubtype_, ownSsrc_, appData_, appLength_);
    if (written == 0) {
        return kBuildNoRoom;
    }
    ctx.position += written;
    return 0;
}

int32_t VMEVideoNATERtcpSender::BuildNack(BuildContext &ctx)
{
    // An empty list is not an error here, so the rest of the datagram goes out; BuildNackMcu
    // treats the same case as a failure.
    if (ctx.nackList == nullptr || ctx.nackCount == 0) {
        return 0;
    }
    if (Room(ctx) < 16) {
        return kBuildNoRoom;
    }
    uint32_t media = 0;
    if (!MediaSsrc(ctx.streamKey, &media)) {
        return kBuildFailed;
    }
    const uint32_t start = ctx.position;
    uint8_t *at = ctx.buffer + start;
    NetATE_Write32(at + 4, ownSsrc_);
    NetATE_Write32(at + 8, media);
    ctx.position += 12;
    uint32_t items = 0;
    uint32_t i = 0;
    // Stops at the item limit or when the buffer is full; sequence numbers not reached by then are
    // left out of this packet.
    while (i < ctx.nackCount && items < kMaxNackItems && Room(ctx) >= 4) {
        const uint16_t pid = ctx.nackList[i++];
        uint16_t blp = 0;
        while (i < ctx.nackCount) {
            // The 16-bit difference keeps working across the wrap: 0 after 65535 is a distance of
            // 1. A list of 100, 101, 103 becomes one item with pid 100 and mask 5. A duplicate, a
            // step backwards or a distance above 15 starts a new item, so an ascending list packs
            // best.
            const auto diff = static_cast<uint16_t>(ctx.nackList[i] - pid);
            if (diff < 1 || diff > 15) {
                break;
            }
            blp = static_cast<uint16_t>(blp | 1u << (diff - 1));
            ++i;
        }
        NetATE_Write16(ctx.buffer + ctx.position, pid);
        NetATE_Write16(ctx.buffer + ctx.position + 2, blp);
        ctx.position += 4;
        ++items;
    }
    // The packet has three fixed words plus one per item, and the length field is one less than
    // that total.
    PutHeader(at, 0x81, 205, static_cast<uint16_t>((items + 2) & 0xFF));
    ++nackPacketsBuilt_;
    return 0;
}

int32_t VMEVideoNATERtcpSender::BuildNackMcu(BuildContext &ctx)
{
    if (ctx.nackList == nullptr || ctx.nackCount == 0) {
        return kBuildFailed;
    }
    // This message is written from the first byte of the buffer and would overwrite any packet
    // already there.
    if (ctx.position != 0) {
        return kBuildNoRoom;
    }
    uint8_t *at = ctx.buffer;
    memset(at, 0, kNackMcuSize);
    memcpy(at, kNackMcuMagic, 4);
    at[5] = 0x54;
    const uint32_t first = ctx.nackList[0];
    uint32_t mask = 1;
    // The mask cannot cross the end of the 16-bit range, because entries are compared as plain
    // numbers. When the list wraps right after its first entry, only that entry is requested.
    const bool wraps = ctx.nackCount > 1 && first > 65248 && ctx.nackList[1] < 4095;
    // Bit k of the mask stands for first + k, so 100 and 103 give mask 9, the layout HandleNackMcu
    // reads. Entries below the first are skipped, and the first one 32 or more above it ends the
    // scan.
    for (uint32_t i = 1; !wraps && i < ctx.nackCount; ++i) {
        const uint32_t entry = ctx.nackList[i];
        if (entry >= first + 32) {
            break;
        }
        if (entry > first) {
            mask |= 1u << (entry - first);
        }
    }
    NetATE_Write32(at + 32, first);
    NetATE_Write32(at + 36, mask);
    NetATE_Write32(at + 40, remoteSsrc_);
    ctx.position = kNackMcuSize;
    return 0;
}

}  // namespace vme_v_netate
