/*
 * Turns one received RTCP compound into flags and values in an RtcpPacketInfo and keeps state
 * about the peer between compounds. InputPacket lets RTCPParserV2 check the buffer, then
 * ParserToPacketInfo switches on the current item's type. A handler reads the items it knows,
 * moves the parser on and returns the type of the first item it did not take, which drives the
 * next turn. Members hold what outlives a compound: round-trip extremes, key-frame request times
 * and the last SR, whose times are shared under m_srLock. The SSRCs and RTCP sender must be set
 * first, as they decide which reports count.
 */
#include "vrtp/rtcp/rtcp_receiver.h"

#include "support/securec.h"
#include "vrtp/base/byte_order.h"
#include "vrtp/base/clock.h"
#include "vrtp/base/log_trace.h"
#include "vrtp/rtcp/rtcp_round_trip.h"

namespace vrtp {

namespace {

constexpr uint32_t kFirGapMs = 17;
constexpr int32_t kTmmbRoomLimit = 1607;

// Cut to 32 bits, the clock wraps after about 49.7 days. Users subtract two readings as unsigned
// numbers, which stays right across the wrap: 5 - 0xFFFFFFFB is 10.
uint32_t NowMs32()
{
    return static_cast<uint32_t>(NowMs());
}

// Takes 64 bits so that a difference of two 32-bit values cannot overflow before it is limited: -5
// gives 0 and 70000 gives 65535.
uint16_t ClampU16(int64_t value)
{
    return static_cast<uint16_t>(value < 0 ? 0 : (value > 0xFFFF ? 0xFFFF : value));
}

}  // namespace

// nackList points into this same record, which is why the record cannot be copied: a copy would
// still point at the first record's array. Old entries stay in the array, and nackCount alone says
// how many are valid.
void RtcpPacketInfo::ResetNACKPacketIdArray()
{
    nackList = nackArray;
    nackCount = 0;
}

// Numbers past the 256th are dropped silently. One NACK item can ask for 17 packets, so 15 full
// items fill 255 places and the 16th adds just its first number.
void RtcpPacketInfo::AddNACKPacket(uint16_t seq)
{
    if (nackCount < kRtcpNackListSize) {
        nackArray[nackCount++] = seq;
    }
}

// Data too long for the array is refused whole and leaves the earlier data and length in place. A
// later call replaces the data, it does not append.
void RtcpPacketInfo::AddApplicationData(const uint8_t *data, uint16_t length)
{
    if (length > sizeof(appData)) {
        return;
    }
    if (length > 0 && memcpy_s(appData, sizeof(appData), data, length) != 0) {
        VRTP_TRACE(VRTP_LOG_ERROR, "memcpy_s fails.");
        return;
    }
    appLength = length;
}

void RtcpPacketInfo::AddReportInfo(uint8_t fraction, uint16_t rttLast, uint16_t relDelay, uint16_t rttReport,
                                   uint32_t highestSeq, uint32_t lost, uint32_t jitterTs)
{
    fractionLost = fraction;
    lastRtt = rttLast;
    relativeDelay = relDelay;
    reportRtt = rttReport;
    extendedHighestSeq = highestSeq;
    cumulativeLost = lost;
    jitter = jitterTs;
    reportPresent = 1;
}

void RtcpPacketInfo::AddExtendedReportInfo(uint8_t v1, uint16_t v2, uint16_t v3, uint8_t v4)
{
    extValue1 = v1;
    extValue2 = v2;
    extValue3 = v3;
    extValue4 = v4;
    extReportPresent = 1;
}

void RtcpReceiver::SetSSRC(uint32_t ssrc)
{
    VRTP_TRACE(VRTP_LOG_INFO, "enter ssrc 0x%x", ssrc);
    m_localSsrc = ssrc;
}

// While this is 0 an SR is flagged as an RR and its times are not kept, and HandleXrDlrr takes a
// DLRR answer from any source.
void RtcpReceiver::SetRemoteSSRC(uint32_t ssrc)
{
    VRTP_TRACE(VRTP_LOG_INFO, "enter remoteSsrc 0x%x", ssrc);
    m_remoteSsrc = ssrc;
}

void RtcpReceiver::LastReceivedSR(uint32_t &lastSr, uint32_t &arrival)
{
    // Both pairs are read under one lock so that an SR arriving meanwhile cannot mix its send time
    // with the older arrival time. Seconds 0x12345678 with fraction 0x9ABCDEF0 give 0x56789ABC.
    CriticalSectionScoped hold(m_srLock);
    lastSr = (m_srNtpSeconds << 16) | (m_srNtpFraction >> 16);
    arrival = (m_srArrivalSeconds << 16) | (m_srArrivalFraction >> 16);
}

int32_t RtcpReceiver::rtt(uint32_t, uint16_t *last, uint16_t *lastCopy, uint16_t *smallest, uint16_t *largest) const
{
    if (m_status == 0) {
        if (last != nullptr) {
            *last = 0;
        }
        return -1;
    }
    if (last != nullptr) {
        *last = m_rttLast;
    }
    if (lastCopy != nullptr) {
        *lastCopy = m_rttLastCopy;
    }
    if (smallest != nullptr) {
        *smallest = m_rttMin;
    }
    if (largest != nullptr) {
        *largest = m_rttMax;
    }
    return 0;
}

// A name of 20 characters needs a size of at least 21; a smaller buffer is left untouched.
void RtcpReceiver::GetRemoteRTCPCName(char *buffer, uint32_t size) const
{
    // The buffer must hold the name and its terminating zero.
    if (buffer == nullptr || size <= m_cnameLength) {
        VRTP_TRACE(VRTP_LOG_ERROR, "memcpy_s fails.");
        return;
    }
    if (m_cnameLength > 0 && memcpy_s(buffer, size, m_cname, m_cnameLength) != 0) {
        VRTP_TRACE(VRTP_LOG_ERROR, "memcpy_s fails.");
        return;
    }
    buffer[m_cnameLength] = '\0';
}

void RtcpReceiver::SetRecvParams(ChannelMode mode)
{
    VRTP_TRACE(VRTP_LOG_INFO, "enter mode %d", mode);
    m_mode = mode;
}

void RtcpReceiver::InitFirSeq(uint32_t flag)
{
    VRTP_TRACE(VRTP_LOG_INFO, "uiInitFirSeq:%d", flag);
    m_initFir = flag;
}

void RtcpReceiver::RegisterIDRRequestRec(IdrRequestCallback *callback)
{
    VRTP_TRACE(VRTP_LOG_INFO, "RegisterIDRRequestRec");
    m_idrCallback = callback;
}

void RtcpReceiver::IDRRequestReceive()
{
    VRTP_TRACE(VRTP_LOG_INFO, "m_idrReqCallback:%d", m_idrCallback != nullptr ? 1 : 0);
    if (m_idrCallback != nullptr) {
        m_idrCallback->OnIdrRequest();
    }
}

uint32_t RtcpReceiver::FindSsrc(const uint8_t *data, uint32_t length)
{
    if (data == nullptr || length < 8) {
        return 0;
    }
    return BufferToUWord32(data + 4);
}

int32_t RtcpReceiver::InputPacket(const uint8_t *data, uint32_t length, RtcpPacketInfo &info)
{
    RTCPParserV2 parser(data, length, true);
    if (!parser.IsValid()) {
        return -1;
    }
    ParserToPacketInfo(parser, info);
    // The pending mark comes from HandleNACK, HandleNackMcu or SetSendNackPkt and is used up here,
    // so it flags one compound.
    if (m_nackPending != 0) {
        info.flags |= RTCP_INFO_NACK;
        m_nackPending = 0;
    }
    return 0;
}

void RtcpReceiver::ParserToPacketInfo(RTCPParserV2 &parser, RtcpPacketInfo &info)
{
    m_lastBufferMs = NowMs32();
    uint32_t type = parser.Begin();
    // Every case must move the parser on, or the same item would be handled forever. The loop ends
    // at the first type with no case, which includes the parser's end of input.
    for (;;) {
        switch (type) {
            case RTCP_ITEM_SR:
            case RTCP_ITEM_RR:
                type = HandleSenderReceiverReport(parser, static_cast<RtcpItemType>(type), info);
                break;
            case RTCP_ITEM_SDES:
                type = HandleSDES(parser);
                break;
            case RTCP_ITEM_BYE:
                type = parser.Iterate();
                break;
            case RTCP_ITEM_NACK:
                type = HandleNACK(parser, info);
                break;
            case RTCP_ITEM_ARQ:
                type = HandleNackMcu(parser, info);
                break;
            case RTCP_ITEM_PLI:
                info.flags |= RTCP_INFO_PLI;
                type = parser.Iterate();
                break;
            case RTCP_ITEM_RPSI:
            case RTCP_ITEM_RPSI_ACK:
                type = HandleRPSI(parser, static_cast<RtcpItemType>(type), info);
                break;
            case RTCP_ITEM_SLI:
                type = HandleSLI(parser, info);
                break;
            case RTCP_ITEM_TMMBR:
                type = HandleTMMB(parser, RTCP_ITEM_TMMBR_ITEM, info);
                break;
            case RTCP_ITEM_TMMBN:
                type = HandleTMMB(parser, RTCP_ITEM_TMMBN_ITEM, info);
                break;
            case RTCP_ITEM_FIR:
                m_firType = RTCP_INFO_FIR;
                type = HandleFIR(parser, info);
                break;
            case RTCP_ITEM_XR:
                type = HandleXRLossRLE(parser, info);
                break;
            case RTCP_ITEM_XR_RRTR:
                type = HandleXrRrtr(parser);
                break;
            case RTCP_ITEM_XR_DLRR:
                type = HandleXrDlrr(parser, info);
                break;
            case RTCP_ITEM_APP:
                info.flags |= RTCP_INFO_APP;
                info.appSubType = parser.Packet().app.subType;
                info.appName = parser.Packet().app.name;
                type = parser.Iterate();
                break;
            case RTCP_ITEM_APP_ITEM:
                info.AddApplicationData(parser.Packet().appData.data, parser.Packet().appData.length);
                type = parser.Iterate();
                break;
            case RTCP_ITEM_H261_FIR:
                m_firType = RTCP_INFO_H261_FIR;
                type = HandleH261Fir(parser, info);
                break;
            case RTCP_ITEM_RTPFB_FMT5:
                // Nothing to read in it; what follows is still handled.
                type = parser.Iterate();
                break;
            default:
                return;
        }
    }
}

uint32_t RtcpReceiver::HandleSenderReceiverReport(RTCPParserV2 &parser, RtcpItemType type, RtcpPacketInfo &info)
{
    // packet refers to the parser's single record, which Iterate refills, so the count and the
    // SSRC are copied out before the first Iterate below.
    const RTCPPacket &packet = parser.Packet();
    const bool sr = type == RTCP_ITEM_SR;
    const uint8_t reportCount = sr ? packet.sr.reportCount : packet.rr.reportCount;
    info.senderSsrc = sr ? packet.sr.senderSsrc : packet.rr.senderSsrc;
    if (sr && m_remoteSsrc != 0) {
        info.flags |= RTCP_INFO_SR;
        CriticalSectionScoped hold(m_srLock);
        m_srNtpSeconds = packet.sr.ntpSeconds;
        m_srNtpFraction = packet.sr.ntpFraction;
        m_srRtpTimestamp = packet.sr.rtpTimestamp;
        m_srPacketCount = packet.sr.packetCount;
        m_srOctetCount = packet.sr.octetCount;
        CurrentNTP(m_srArrivalSeconds, m_srArrivalFraction);
    } else {
        info.flags |= RTCP_INFO_RR;
    }
    m_lastReportMs = NowMs32();
    uint32_t next = parser.Iterate();
    while (next == RTCP_ITEM_REPORT_BLOCK || next == RTCP_ITEM_EXT_REPORT_BLOCK) {
        if (next == RTCP_ITEM_REPORT_BLOCK) {
            HandleReportBlock(parser.Packet().reportBlock, reportCount, info);
        } else {
            const RtcpExtReportBlockItem &ext = parser.Packet().extReportBlock;
            if (m_localSsrc != 0 && ext.ssrc == m_localSsrc) {
                m_ext1 = ext.value1;
                m_ext2 = ext.value2;
                m_ext3 = ext.value3;
                m_ext4 = ext.value4;
                info.AddExtendedReportInfo(ext.value1, ext.value2, ext.value3, ext.value4);
            }
        }
        next = parser.Iterate();
    }
    return next;
}

void RtcpReceiver::HandleReportBlock(const RtcpReportBlockItem &block, uint8_t reportCount, RtcpPacketInfo &info)
{
    // With two or more blocks, only the one about our own SSRC is read on. A single block passes
    // here whatever SSRC it names and, unless TakeReceiveRtt claims it, updates the loss and
    // jitter members.
    if (reportCount >= 2 && m_localSsrc != 0) {
        if (block.ssrc != m_localSsrc) {
            return;
        }
        info.matchedLocalSsrc = m_localSsrc;
    }
    if (TakeReceiveRtt(block, info)) {
        return;
    }
    // A send time of 0 means the echoed SR cannot be matched. The round trip is then skipped, but
    // the loss and jitter figures are still reported.
    const int64_t srSendTime = m_sender != nullptr ? m_sender->GetLastSrSendTime(block.lastSr) : 0;
    m_fractionLost = block.fractionLost;
    m_cumulativeLost = block.cumulativeLost;
    m_highestSeq = block.extendedHighestSeq;
    m_jitter = block.jitter;
    m_lastSrEcho = block.lastSr;
    m_dlsr = block.delaySinceLastSr;
    if (block.jitter > m_maxJitter) {
        m_maxJitter = block.jitter;
    }
    VRTP_TRACE(VRTP_LOG_DEBUG, "sr %u %u %u %u", block.ssrc, m_localSsrc, static_cast<uint32_t>(srSendTime),
               block.lastSr);
    if (m_localSsrc == 0 || block.ssrc != m_localSsrc) {
        return;
    }
    uint32_t seconds = 0;
    uint32_t fraction = 0;
    CurrentNTP(seconds, fraction);
    const uint32_t nowMs = ConvertNTPTimeToMS(seconds, fraction);
    uint16_t reportRtt = 0;
    if (srSendTime != 0) {
        // The delay is in units of 1/65536 second. Whole seconds and the remainder are converted
        // apart so the products fit 32 bits: 0x00018000 gives 1000 + 500 = 1500 ms.
        const uint32_t dlsrMs = (block.delaySinceLastSr >> 16) * 1000U + (((block.delaySinceLastSr & 0xFFFF) * 1000U) >> 16);
        // With the SR sent at 10000, held by the peer for 1500 and its report read at 11540, this
        // gives 40 ms. The subtraction is unsigned, so a wrap of the 32-bit times does no harm.
        int32_t rttMs = static_cast<int32_t>(nowMs - dlsrMs - static_cast<uint32_t>(srSendTime));
        VRTP_TRACE(VRTP_LOG_INFO, "recv sr lr %u,time %u d %u,receiveTimeMS %u rtt %d", block.lastSr,
                   static_cast<uint32_t>(srSendTime), dlsrMs, nowMs, rttMs);
        // Rounding can give 0 or a negative result. Raising it to 1 keeps 0 free to mean that this
        // block gave no round trip.
        if (rttMs < 2) {
            rttMs = 1;
        }
        const uint16_t rtt16 = ClampU16(rttMs);
        reportRtt = rtt16;
        m_rttLast = rtt16;
        m_rttLastCopy = rtt16;
        if (rtt16 > m_rttMax) {
            m_rttMax = rtt16;
        }
        // The minimum starts at 0, which no sample could get below, so the first sample is taken
        // as it is.
        if (m_rttSamples == 0 || rtt16 < m_rttMin) {
            m_rttMin = rtt16;
        }
        ++m_rttSamples;
        if ((info.flags & RTCP_INFO_SR) != 0) {
            uint32_t srSeconds = 0;
            uint32_t srFraction = 0;
            {
                CriticalSectionScoped hold(m_srLock);
                srSeconds = m_srNtpSeconds;
                srFraction = m_srNtpFraction;
            }
            // This difference includes the unknown offset between the two hosts' clocks.
            // Subtracting the smallest one seen cancels it: 5030, 5010 and 5025 in turn give
            // relative delays of 0, 0 and 15 ms.
            const auto delay = static_cast<int32_t>(nowMs - ConvertNTPTimeToMS(srSeconds, srFraction));
            if (delay < m_minSrDelay) {
                m_minSrDelay = delay;
            }
            m_relativeDelay = ClampU16(static_cast<int64_t>(delay) - m_minSrDelay);
        } else {
            m_relativeDelay = 0;
        }
    }
    info.AddReportInfo(block.fractionLost, m_rttLast, m_relativeDelay, reportRtt, block.extendedHighestSeq,
                       block.cumulativeLost, block.jitter);
}

// True also covers blocks that give no round trip, because the caller must not take figures about
// the other SSRC for those of its own stream. receiveRtt is then left as it was.
bool RtcpReceiver::TakeReceiveRtt(const RtcpReportBlockItem &block, RtcpPacketInfo &info)
{
    const uint32_t reportSsrc = m_sender != nullptr ? m_sender->SSRC() : 0;
    if (reportSsrc == 0 || reportSsrc == m_localSsrc || block.ssrc != reportSsrc) {
        return false;
    }
    if (block.lastSr == 0) {
        return true;  // the peer has had no SR of ours yet
    }
    const uint32_t now = NtpMiddleNow();
    uint16_t ms = 0;
    if (!NtpMiddleRoundTripMs(now, block.lastSr, block.delaySinceLastSr, ms)) {
        VRTP_TRACE(VRTP_LOG_INFO, "receive rtt refused: lsr %u dlsr %u now %u", block.lastSr,
                   block.delaySinceLastSr, now);
        return true;
    }
    info.receiveRtt = ms;
    return true;
}

uint32_t RtcpReceiver::HandleXrRrtr(RTCPParserV2 &parser)
{
    const RtcpRrtrItem &rrtr = parser.Packet().rrtr;
    if (m_sender != nullptr) {
        m_sender->OnReceivedRrtr(rrtr.ssrc, NtpMiddle(rrtr.ntpSeconds, rrtr.ntpFraction), NtpMiddleNow());
    }
    return parser.Iterate();
}

uint32_t RtcpReceiver::HandleXrDlrr(RTCPParserV2 &parser, RtcpPacketInfo &info)
{
    // The first sub-block is already the parser's current item, so this loop reads before it calls
    // Iterate, unlike the handlers that start on a packet header. If several sub-blocks qualify,
    // the last accepted round trip stays.
    uint32_t type = RTCP_ITEM_XR_DLRR;
    while (type == RTCP_ITEM_XR_DLRR) {
        const RtcpDlrrItem &dlrr = parser.Packet().dlrr;
        // Ours: from the stream we receive, answering an RRTR we sent. The
        // sub-block's SSRC is not asked for: a relay may show the media
        // sender our reports under an SSRC of its own choosing.
        const bool fromOurSource = m_remoteSsrc == 0 || dlrr.ssrc == m_remoteSsrc;
        // An LRR of 0 means the peer has received no RRTR. Asking the sender about the LRR keeps
        // out answers to someone else's RRTR, which would give a meaningless round trip.
        if (fromOurSource && dlrr.lastRr != 0 && m_sender != nullptr && m_sender->SentRrtr(dlrr.lastRr)) {
            const uint32_t now = NtpMiddleNow();
            uint16_t ms = 0;
            if (NtpMiddleRoundTripMs(now, dlrr.lastRr, dlrr.delaySinceLastRr, ms)) {
                info.xrRtt = ms;
            } else {
                VRTP_TRACE(VRTP_LOG_INFO, "xr rtt refused: lrr %u dlrr %u now %u", dlrr.lastRr,
                           dlrr.delaySinceLastRr, now);
            }
        }
        type = parser.Iterate();
    }
    return type;
}

uint32_t RtcpReceiver::HandleSDES(RTCPParserV2 &parser)
{
    uint32_t next = parser.Iterate();
    // With several chunks the last name stays. A chunk without a round-trip value leaves the
    // earlier m_peerRtt in place.
    while (next == RTCP_ITEM_SDES_CHUNK) {
        const RtcpSdesChunkItem &chunk = parser.Packet().sdesChunk;
        (void)memcpy_s(m_cname, sizeof(m_cname), chunk.cname, chunk.cnameLength);
        m_cname[chunk.cnameLength] = '\0';
        m_cnameLength = chunk.cnameLength;
        if (chunk.rtt != 0) {
            m_peerRtt = chunk.rtt;
        }
        next = parser.Iterate();
    }
    return next;
}

uint32_t RtcpReceiver::HandleNACK(RTCPParserV2 &parser, RtcpPacketInfo &info)
{
    info.ResetNACKPacketIdArray();
    m_nackPending = 0;
    uint32_t next = parser.Iterate();
    while (next == RTCP_ITEM_NACK_ITEM) {
        const RtcpNackItem &item = parser.Packet().nack;
        info.AddNACKPacket(item.pid);
        for (uint32_t i = 0; i < 16; ++i) {
            if ((item.blp & (1U << i)) != 0) {
                // Bit i stands for the packet i + 1 after pid: pid 100 with blp 0x0005 asks for
                // 100, 101 and 103. The cast wraps the number, so bit 0 after pid 65535 is 0.
                info.AddNACKPacket(static_cast<uint16_t>(item.pid + i + 1));
            }
        }
        info.flags |= RTCP_INFO_NACK;
        next = parser.Iterate();
    }
    if (info.nackCount != 0) {
        m_nackPending = 1;
    }
    return next;
}

uint32_t RtcpReceiver::HandleNackMcu(RTCPParserV2 &parser, RtcpPacketInfo &info)
{
    info.ResetNACKPacketIdArray();
    m_nackPending = 0;
    const RtcpArqItem &arq = parser.Packet().arq;
    // Every requested number, 0 included.
    for (uint32_t k = 0; k < 32; ++k) {
        if ((arq.mask & (1U << k)) != 0) {
            // Here bit 0 is the base itself, unlike the NACK mask: base 65534 with mask 0x5 gives
            // 65534 and, after the wrap, 0.
            info.AddNACKPacket(static_cast<uint16_t>(arq.base + k));
        }
    }
    info.flags |= RTCP_INFO_ARQ;
    const uint32_t next = parser.Iterate();
    if (info.nackCount != 0) {
        m_nackPending = 1;
    }
    return next;
}

uint32_t RtcpReceiver::HandleTMMB(RTCPParserV2 &parser, RtcpItemType itemType, RtcpPacketInfo &info)
{
    if (parser.LengthLeft() > kTmmbRoomLimit) {
        (void)parser.Iterate();
        return parser.Iterate();
    }
    uint32_t next = parser.Iterate();
    while (next == itemType) {
        const RtcpTmmbItem &item = parser.Packet().tmmb;
        // TMMBN values are taken whatever SSRC the item names, while a TMMBR limit counts only
        // when it names our own SSRC. With several items the last one taken stays.
        if (itemType == RTCP_ITEM_TMMBN_ITEM) {
            info.tmmbnKbps = item.bitrateKbps;
            info.flags |= RTCP_INFO_TMMBN;
        } else if (item.ssrc == m_localSsrc) {
            info.tmmbrKbps = item.bitrateKbps;
            info.flags |= RTCP_INFO_TMMBR;
        }
        next = parser.Iterate();
    }
    return next;
}

uint32_t RtcpReceiver::HandleSLI(RTCPParserV2 &parser, RtcpPacketInfo &info)
{
    uint32_t next = parser.Iterate();
    while (next == RTCP_ITEM_SLI_ITEM) {
        info.flags |= RTCP_INFO_SLI;
        info.sliPictureId = parser.Packet().sli.pictureId;
        next = parser.Iterate();
    }
    VRTP_TRACE(VRTP_LOG_DEBUG, "SLIPictureId:%d", info.sliPictureId);
    return next;
}

uint32_t RtcpReceiver::HandleRPSI(RTCPParserV2 &parser, RtcpItemType itemType, RtcpPacketInfo &info)
{
    // The parser gives the same type twice, first for the packet and then for the item with the
    // value. Another type here means there was no readable item, and it goes back to the switch.
    const uint32_t next = parser.Iterate();
    if (next != itemType) {
        return next;
    }
    if (itemType == RTCP_ITEM_RPSI) {
        info.rpsiValue = parser.Packet().rpsi.value;
        info.flags |= RTCP_INFO_RPSI;
    } else {
        info.rpsiAckValue = parser.Packet().rpsi.value;
        info.flags |= RTCP_INFO_RPSI_ACK;
    }
    return parser.Iterate();
}

uint32_t RtcpReceiver::HandleFIR(RTCPParserV2 &parser, RtcpPacketInfo &info)
{
    m_firSeen = true;
    uint32_t next = parser.Iterate();
    while (next == RTCP_ITEM_FIR_ITEM) {
        const uint32_t seq = parser.Packet().fir.sequenceNumber;
        const uint32_t now = NowMs32();
        // A repeated number is the same request sent again. m_lastFirSeq starts at 0, so a first
        // request numbered 0 counts only after InitFirSeq with a nonzero flag.
        const bool newSeq = seq != m_lastFirSeq || m_initFir != 0;
        const bool late = now - m_lastFirMs > kFirGapMs || m_initFir != 0;
        // A refused item changes nothing, so its number can still count later: 7 at 1000 ms
        // counts, 8 at 1010 is too early, and 8 again at 1020 counts.
        if (newSeq && late) {
            m_initFir = 0;
            m_lastFirMs = now;
            m_lastFirSeq = seq;
            info.flags |= RTCP_INFO_FIR;
        }
        next = parser.Iterate();
    }
    return next;
}

uint32_t RtcpReceiver::HandleH261Fir(RTCPParserV2 &parser, RtcpPacketInfo &info)
{
    const uint32_t now = NowMs32();
    // This message has no sequence number, so time alone separates requests.
    if (now - m_lastH261FirMs > kFirGapMs) {
        info.flags |= RTCP_INFO_H261_FIR;
        m_lastH261FirMs = now;
    }
    m_h261FirSeen = true;
    uint32_t next = parser.Iterate();
    while (next == RTCP_ITEM_H261_FIR) {
        next = parser.Iterate();
    }
    return next;
}

uint32_t RtcpReceiver::HandleXRLossRLE(RTCPParserV2 &parser, RtcpPacketInfo &info)
{
    const uint32_t next = parser.Iterate();
    // As with RPSI, the data comes as a second item of the packet's own type. An RTCP_ITEM_XR
    // without the loss mark is returned, and the switch starts this handler again on it.
    if (next != RTCP_ITEM_XR || parser.Packet().lossRle.isLossRle == 0) {
        return next;
    }
    const RtcpLossRleItem &rle = parser.Packet().lossRle;
    info.flags |= RTCP_INFO_XR_LOSS_RLE;
    info.xrBegin = rle.beginSeq;
    info.xrEnd = rle.endSeq;
    // rle still refers to the parser's record, so the chunks must be copied before the Iterate at
    // the end. The length is first cut to what the item's array can hold.
    const uint16_t bytes = rle.chunkBytes < sizeof(rle.chunks) ? rle.chunkBytes
                                                                : static_cast<uint16_t>(sizeof(rle.chunks));
    if (bytes > 0) {
        (void)memcpy_s(info.xrChunks, sizeof(info.xrChunks), rle.chunks, bytes);
    }
    info.xrChunkBytes = bytes;
    return parser.Iterate();
}

}  // namespace vrtp
