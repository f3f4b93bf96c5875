// Building RTCP: SR or RR with report blocks, SDES, BYE and APP, the
// regular compound report and the APP compound.
#include <algorithm>
#include <cstring>

#include "audio_engine/log/vme_log.h"
#include "audio_engine/netstat/vme_netstat.h"
#include "audio_engine/rtp/vme_rtp_internal.h"
#include "support/securec.h"

namespace {

// Builds RTCP compound packets straight into the packet's data area through a small appending
// writer. The regular path first turns the remote source's counters into at most one report block,
// then writes SR or RR, SDES and, if there is room, BYE or a pending APP. The APP path puts an
// empty RR and a one-item SDES in front of the APP data. Both change session and source state
// while packing, so building a report is not repeatable; VME_RtpRtcp_RTCPCtrl calls them with the
// session's lock held.
constexpr uint32_t kMaxBlocks = 31;
constexpr uint8_t kPtSr = 200;
constexpr uint8_t kPtRr = 201;
constexpr uint8_t kPtSdes = 202;
constexpr uint8_t kPtBye = 203;
constexpr uint8_t kPtApp = 204;
constexpr uint32_t kSdesSentItems = 7;

// Appends big-endian fields to the packet's data area without passing it.
class RtcpWriter {
public:
    explicit RtcpWriter(VME_PACKET_STRU &packet) : data_(packet.aucData) {}
    // The writing methods do not check space themselves, so the Pack helpers ask here before they
    // append.
    bool Room(uint32_t bytes) const { return used_ + bytes <= VME_PACKET_DATA_SIZE; }
    void Byte(uint8_t value) { data_[used_++] = value; }
    void Word16(uint32_t value)
    {
        VmePutBe16(data_ + used_, value);
        used_ += 2;
    }
    void Word32(uint32_t value)
    {
        VmePutBe32(data_ + used_, value);
        used_ += 4;
    }
    void Bytes(const uint8_t *bytes, uint32_t count)
    {
        (void)memcpy_s(data_ + used_, VME_PACKET_DATA_SIZE - used_, bytes, count);
        used_ += count;
    }
    uint32_t Used() const { return used_; }
    // Writes the length field of the packet begun at start.
    void CloseAt(uint32_t start) { VmePutBe16(data_ + start + 2, (used_ - start) / 4 - 1); }

private:
    uint8_t *data_;
    uint32_t used_ = 0;
};

struct Block {
    uint32_t ssrc;
    uint8_t fraction;
    uint32_t cumulative;
    uint32_t extSeq;
    uint32_t jitter;
    uint32_t lsr;
    uint32_t dlsr;
};

// Report blocks for the remote source while it is a sender (at most 31).
uint32_t BuildReportBlocks(VME_RTP_SESSION_STRU &session, Block *blocks, uint32_t now)
{
    uint32_t count = 0;
    VME_RTP_SOURCE_STRU *source = LookupSource(&session, session.uiRemoteSsrc);
    if (session.uiSenders == 0 || source == nullptr || source->ucSender == 0 || count >= kMaxBlocks) {
        return 0;
    }
    // uiCycles is added as it stands, so it already counts in whole sequence ranges. With cycles
    // 65536, highest 10 and base 65530, expected is 65546 - 65530 + 1 = 17.
    uint32_t extended = source->uiCycles + source->uiMaxSeq;
    uint32_t expected = extended - source->uiBaseSeq + 1;
    // Duplicates can push received above expected. Leaving here keeps the unsigned loss below from
    // wrapping, and the prior counters and sender flag stay as they were, so the next report
    // covers this interval too.
    if (source->uiReceived > expected) {
        VME_LOG(VME_LOG_SLOT_RTP, VME_LOG_INFO, "received repeat packets");
        return 0;
    }
    // Signed, because late or repeated packets can make the interval's loss negative; that is
    // reported as 0.
    int32_t expectedInterval = static_cast<int32_t>(expected - source->uiExpectedPrior);
    int32_t lostInterval = expectedInterval - static_cast<int32_t>(source->uiReceived - source->uiReceivedPrior);
    // Loss in 256ths: 50 expected and 40 received give 10 * 256 / 50 = 51, which the next lines
    // store as 19 percent.
    uint32_t fraction = expectedInterval > 0 && lostInterval > 0
                            ? static_cast<uint32_t>(lostInterval) * 256U / static_cast<uint32_t>(expectedInterval)
                            : 0;
    source->uiIntervalFraction = fraction;
    source->ucIntervalLossPct = static_cast<uint8_t>(std::min<uint32_t>(fraction * 100U / 256U, 100U));
    source->ucLossPctSinceStart = static_cast<uint8_t>(
        expected == 0 ? 0 : std::min<uint64_t>(static_cast<uint64_t>(expected - source->uiReceived) * 100U / expected, 100U));
    source->ucMaxIntervalLossPct = std::max(source->ucMaxIntervalLossPct, source->ucIntervalLossPct);
    // Moves the interval's starting point; from here on a second call would measure a new
    // interval.
    source->uiExpectedPrior = expected;
    source->uiReceivedPrior = source->uiReceived;
    source->uiGapSinceReport = 0;
    // Fraction and cumulative loss come from the channel's network
    // statistics while they follow this source (they also count what the
    // network adaptation rebuilt); a session without them reports its own.
    uint32_t cumulative = expected - source->uiReceived;
    VME_NETSTAT_RECV_STRU net{};
    if (VME_NetStat_GetStatistics(session.iChannel, &net, 1) == 0 && net.uiSsrc == source->uiSsrc &&
        net.uiReceived != 0) {
        // Only the block takes these figures; the percentages stored in the source above stay
        // based on its own counters.
        fraction = net.uiFraction;
        cumulative = net.uiLost;
    }
    Block &block = blocks[count++];
    block.ssrc = source->uiSsrc;
    // A wholly lost interval gives 256, which would become 0 in a byte without this limit.
    block.fraction = static_cast<uint8_t>(fraction > 255 ? 255 : fraction);
    block.cumulative = cumulative & 0xFFFFFF;
    block.extSeq = extended;
    // fJitter is in milliseconds and the block wants timestamp units: 20 ms at 8000 Hz becomes
    // 160.
    block.jitter = static_cast<uint32_t>(source->fJitter * static_cast<float>(session.uiRecvClockRate) / 1000.0F);
    if (source->uiSrArrival != 0) {
        // The middle 32 bits of the SR's NTP time: low half of the seconds, high half of the
        // fraction.
        block.lsr = ((source->uiNtpSec & 0xFFFF) << 16) | (source->uiNtpFrac >> 16);
        // Delay in 1/65536 s, so 500 ms becomes 32768. The product needs 64 bits, as 32 would
        // overflow after about 65 seconds.
        block.dlsr = static_cast<uint32_t>(static_cast<uint64_t>(now - source->uiSrArrival) * 65536U / 1000U);
        session.ucAnswerFirstSr = 0;
    } else {
        block.lsr = 0;
        block.dlsr = 0;
        // Notes that this block went out without an LSR; the control pass sends its early answer
        // when it finds 2 here.
        session.ucAnswerFirstSr = 1;
    }
    // The source must be marked as sender again before it gets another block. The check at the top
    // ensures uiSenders is above 0 here.
    source->ucSender = 0;
    session.uiSenders--;
    return count;
}

void WriteBlocks(RtcpWriter &writer, const Block *blocks, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        writer.Word32(blocks[i].ssrc);
        // The fraction takes the top byte; cumulative was already masked to 24 bits and cannot
        // spill into it.
        writer.Word32((static_cast<uint32_t>(blocks[i].fraction) << 24) | blocks[i].cumulative);
        writer.Word32(blocks[i].extSeq);
        writer.Word32(blocks[i].jitter);
        writer.Word32(blocks[i].lsr);
        writer.Word32(blocks[i].dlsr);
    }
}

bool PackSDESPacket(RtcpWriter &writer, const VME_RTP_SOURCE_STRU &own, uint32_t items)
{
    uint32_t start = writer.Used();
    if (!writer.Room(8)) {
        return false;
    }
    writer.Byte(0x81);
    writer.Byte(kPtSdes);
    writer.Word16(0);
    writer.Word32(own.uiSsrc);
    for (uint32_t item = 0; item < items; ++item) {
        uint32_t length = static_cast<uint32_t>(strnlen(own.aszSdes[item], VME_RTP_SDES_LEN - 1));
        if (!writer.Room(2 + length)) {
            return false;
        }
        // Item types start at 1 (CNAME), so array index 0 is written as type 1.
        writer.Byte(static_cast<uint8_t>(item + 1));
        writer.Byte(static_cast<uint8_t>(length));
        writer.Bytes(reinterpret_cast<const uint8_t *>(own.aszSdes[item]), length);
    }
    // At least one zero byte ends the chunk on a word boundary.
    do {
        // The zero is written even when already aligned. A lone 5-byte item ends at 15 and gets
        // one zero; a 6-byte item ends at 16 and gets four.
        if (!writer.Room(1)) {
            return false;
        }
        writer.Byte(0);
    } while (writer.Used() % 4 != 0);
    writer.CloseAt(start);
    return true;
}

bool PackBYEPacket(RtcpWriter &writer, uint32_t ssrc)
{
    if (!writer.Room(8)) {
        return false;
    }
    writer.Byte(0x81);
    writer.Byte(kPtBye);
    writer.Word16(1);
    writer.Word32(ssrc);
    return true;
}

bool PackAPPPacket(RtcpWriter &writer, VME_RTP_SESSION_STRU &session)
{
    // Rounds up to whole words, 5 bytes to 8, so the single check below also covers the padding.
    uint32_t padded = (session.uiAppLength + 3U) & ~3U;
    if (!writer.Room(12 + padded)) {
        return false;
    }
    uint32_t start = writer.Used();
    writer.Byte(static_cast<uint8_t>(0x80 | (session.ucAppSubtype & 0x1F)));
    writer.Byte(kPtApp);
    writer.Word16(0);
    writer.Word32(session.pstOwn->uiSsrc);
    writer.Bytes(session.aucAppName, 4);
    writer.Bytes(session.aucAppData, session.uiAppLength);
    while (writer.Used() % 4 != 0) {
        writer.Byte(0);
    }
    writer.CloseAt(start);
    // Cleared only once the data is written; without room the APP stays pending.
    session.ucAppPending = 0;
    return true;
}

}  // namespace

uint32_t VME_RtpRtcp_PackRtcpPacket(VME_RTP_SESSION_STRU *session, VME_PACKET_STRU *packet, uint32_t now)
{
    if (session == nullptr || packet == nullptr || session->pstOwn == nullptr) {
        return VME_RTP_NULL;
    }
    VME_RTP_SOURCE_STRU &own = *session->pstOwn;
    Block blocks[kMaxBlocks];
    uint32_t count = BuildReportBlocks(*session, blocks, now);
    // A leaving session reports as a receiver even if it has sent. Without an SR there must be a
    // block, or nothing is built.
    bool sr = own.ucWeSent != 0 && session->ucLeaving == 0;
    if (!sr && (count == 0 || session->uiRemoteSsrc == 0)) {
        return VME_RTP_NOT_DONE;
    }
    if (count != 0) {
        VME_RTCP_REMOTE_REPORT_STRU &sent = session->stSentReport;
        // Keeps the stored time nonzero even when the clock reads 0.
        sent.uiArrival = now == 0 ? 1 : now;
        sent.ucFraction = blocks[0].fraction;
        sent.uiCumulative = blocks[0].cumulative;
        sent.uiExtSeq = blocks[0].extSeq;
        const uint32_t rate = session->uiRecvClockRate;
        // Turns the jitter back into milliseconds, 160 at 8000 Hz to 20; a zero rate must not
        // reach the division.
        sent.uiJitterMs = rate == 0 ? 0 : static_cast<uint32_t>(static_cast<uint64_t>(blocks[0].jitter) * 1000U / rate);
        sent.uiLsr = blocks[0].lsr;
        sent.uiDlsr = blocks[0].dlsr;
    }
    RtcpWriter writer(*packet);
    writer.Byte(static_cast<uint8_t>(0x80 | count));
    writer.Byte(sr ? kPtSr : kPtRr);
    writer.Word16(0);
    writer.Word32(own.uiSsrc);
    if (sr) {
        own.uiNtpSec = VmeNtpSeconds(now);
        own.uiNtpFrac = VmeNtpFraction(now);
        writer.Word32(own.uiNtpSec);
        writer.Word32(own.uiNtpFrac);
        writer.Word32(session->uiLastSentTs);
        // The channel's send statistics count what really left; a session
        // without them reports its own counts.
        VME_NETSTAT_SEND_STRU sent{};
        if (VME_NetStat_GetSend(session->iChannel, &sent) == 0 && sent.uiSsrc == own.uiSsrc && sent.uiPackets != 0) {
            own.uiPackets = sent.uiPackets;
            own.uiOctets = sent.uiBytes;
        }
        writer.Word32(own.uiPackets);
        writer.Word32(own.uiOctets);
    }
    WriteBlocks(writer, blocks, count);
    writer.CloseAt(0);
    // SDES may fail halfway through; cutting the length back to this point drops its partial
    // bytes.
    const uint32_t afterReport = writer.Used();
    if (!PackSDESPacket(writer, own, kSdesSentItems)) {
        // The report goes without its SDES.
        VME_LOG(VME_LOG_SLOT_RTP, VME_LOG_ERROR, "PackSDESPacket Error");
        packet->uiLength = afterReport;
        packet->uiPacketType = VME_PACKET_TYPE_RTCP;
        return VME_RTP_OK;
    }
    // BYE takes precedence over APP. Both check their room before writing, so a refusal leaves the
    // compound intact and its length valid.
    if (session->ucLeaving != 0) {
        (void)PackBYEPacket(writer, own.uiSsrc);
    } else if (session->ucAppPending != 0) {
        (void)PackAPPPacket(writer, *session);
    }
    packet->uiLength = writer.Used();
    packet->uiPacketType = VME_PACKET_TYPE_RTCP;
    return VME_RTP_OK;
}

uint32_t VmeRtcpPackAppCompound(VME_RTP_SESSION_STRU *session, VME_PACKET_STRU *packet)
{
    RtcpWriter writer(*packet);
    // A complete RR header: version 2, no blocks, type 201, length 1, which covers the SSRC that
    // follows.
    writer.Word32(0x80C90001U);
    writer.Word32(session->pstOwn->uiSsrc);
    if (!PackSDESPacket(writer, *session->pstOwn, 1) || !PackAPPPacket(writer, *session)) {
        return VME_RTP_NOT_DONE;
    }
    packet->uiLength = writer.Used();
    packet->uiPacketType = VME_PACKET_TYPE_RTCP;
    return VME_RTP_OK;
}
