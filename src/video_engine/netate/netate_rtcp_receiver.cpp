// The RTCP receiver of a network adaptation receive context.
#include "video_engine/netate/netate_rtcp_receiver.h"

#include <string.h>

#include "support/securec.h"
#include "video_engine/common/critical_section_wrapper.h"
#include "video_engine/netate/netate_com_func.h"
#include "video_engine/netate/netate_defs.h"
#include "video_engine/netate/netate_rtcp_sender.h"

namespace vme_v_netate {

namespace {

constexpr int32_t kTraceModule = 6;
constexpr int32_t kTraceInfo = 2;
constexpr int32_t kTraceDebug = 3;
// Zero is the level for errors in this trace scheme, so a larger number means a less severe
// message.
constexpr int32_t kTraceError = 0;
// A TMMBR or TMMBN followed by more than this many bytes is not examined.
constexpr int32_t kTmmbMaxBytesAfter = 1607;
// HandleFir tests for a gap strictly greater than this and HandleH261Fir tests for at least its
// own limit, so with 17 and 18 both accept from 18 ms onwards.
constexpr uint32_t kFirMinGapMs = 17;
constexpr uint32_t kH261FirMinGapMs = 18;

uint32_t CompactNtp(uint32_t seconds, uint32_t fraction)
{
    // Keeps the middle 32 bits of a 64-bit NTP time, the form RTCP uses for LSR. Seconds
    // 0x12345678 with fraction 0x9ABCDEF0 give 0x56789ABC. The sender stores its report history in
    // the same form, so the values can be compared directly.
    return seconds << 16 | fraction >> 16;
}

uint16_t ClampU16(int64_t value)
{
    // Saturates instead of truncating: -5 becomes 0 and 70000 becomes 65535, where a plain cast
    // would turn 70000 into 4464.
    if (value < 0) {
        return 0;
    }
    return value > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(value);
}

}  // namespace

VMEVideoNATERtcpReceiver::VMEVideoNATERtcpReceiver()
    : lock_(vme_engine::CriticalSectionWrapper::CreateCriticalSection())
{
}

VMEVideoNATERtcpReceiver::~VMEVideoNATERtcpReceiver()
{
    // The lock is the only object owned here; the paired sender and the IDR callback belong to
    // others and must outlive their use.
    delete lock_;
}

void VMEVideoNATERtcpReceiver::InitFirSeq(uint8_t value)
{
    // Only zero or non-zero matters; the value is not compared with any sequence number. HandleFir
    // clears it when it accepts an item, so one call lets one item through.
    firRearm_ = value;
    NETATE_TRACE(kTraceModule, kTraceInfo, 0, "uiInitFirSeq:%d", value);
}

uint32_t VMEVideoNATERtcpReceiver::LossPercent() const
{
    // Scales the 8-bit loss fraction so that its largest value, 255, gives exactly 100. The
    // division rounds down: 128 gives 50 and 2 gives 0.
    return static_cast<uint32_t>(lastBlock_.fractionLost) * 100u / 255u;
}

void VMEVideoNATERtcpReceiver::LastSrTimes(uint32_t *lastSr, uint32_t *arrival) const
{
    // HandleReport writes the SR time fields under this lock, so both results describe the same
    // sender report. Either pointer may be null when the caller needs just one of them.
    vme_engine::CriticalSectionScope scope(lock_);
    if (lastSr != nullptr) {
        *lastSr = CompactNtp(lastSrNtpSeconds_, lastSrNtpFraction_);
    }
    if (arrival != nullptr) {
        *arrival = CompactNtp(lastSrArrivalSeconds_, lastSrArrivalFraction_);
    }
}

int32_t VMEVideoNATERtcpReceiver::GetRtt(uint16_t *last, uint16_t *current, uint16_t *minimum,
                                        uint16_t *maximum) const
{
    // When disabled, only *last is written; the other three outputs keep whatever the caller had
    // in them, so the return value must be checked first.
    if (enabled_ == 0) {
        if (last != nullptr) {
            *last = 0;
        }
        return -1;
    }
    if (last != nullptr) {
        *last = lastRtt_;
    }
    if (current != nullptr) {
        *current = currentRtt_;
    }
    if (minimum != nullptr) {
        *minimum = minRtt_;
    }
    if (maximum != nullptr) {
        *maximum = maxRtt_;
    }
    return 0;
}

void VMEVideoNATERtcpReceiver::GetCNAME(char cname[kRtcpCnameSize]) const
{
    if (cname == nullptr) {
        return;
    }
    memcpy(cname, remoteCname_, remoteCnameLength_);
    cname[remoteCnameLength_] = '\0';
}

void VMEVideoNATERtcpReceiver::RegisterIDRRequestRec(NetATEIDRReqReceive *callback)
{
    NETATE_TRACE(kTraceModule, kTraceInfo, 0, "RegisterIDRRequestRec");
    idrCallback_ = callback;
}

void VMEVideoNATERtcpReceiver::IDRRequestReceive()
{
    NETATE_TRACE(kTraceModule, kTraceInfo, 0, "_IDRRequestRecevie:%d", idrCallback_ != nullptr ? 1 : 0);
    // Having no callback is a normal state: the request is traced and then dropped. Registering
    // null therefore switches the forwarding off.
    if (idrCallback_ != nullptr) {
        idrCallback_->IDRRequestReceive();
    }
}

int32_t VMEVideoNATERtcpReceiver::HandleRtcpDatagram(NetATERtcpInfo *info, NetATERtcpParser *parser)
{
    if (info == nullptr || parser == nullptr) {
        return 0;
    }
    // Clearing the record first matters because the handlers only add flags and fill the fields
    // they meet; leftovers would look like content of this datagram.
    memset(info, 0, sizeof(*info));
    lastDatagramTime_ = NetATE_GetTick();
    int32_t type = parser->Begin();
    // Each pass must move the parser on, or the loop would not end. Handlers that take the parser
    // by pointer consume their own sub-items and return the type of the first item they did not
    // use; for the others the case calls Iterate itself.
    while (type != kRtcpItemNone) {
        switch (type) {
            case kRtcpItemSr:
            case kRtcpItemRr:
                type = HandleReport(info, parser);
                break;
            case kRtcpItemSdes:
                type = HandleSdes(parser);
                break;
            case kRtcpItemBye:
                type = parser->Iterate();
                break;
            case kRtcpItemNack:
                type = HandleNack(info, parser);
                break;
            case kRtcpItemNackMcu:
                HandleNackMcu(info, *parser);
                type = parser->Iterate();
                break;
            case kRtcpItemPli:
                info->rtcpPacketTypeFlags |= kRtcpFlagPli;
                type = parser->Iterate();
                break;
            case kRtcpItemTmmbr:
                type = HandleTmmb(info, parser, true);
                break;
            case kRtcpItemTmmbn:
                type = HandleTmmb(info, parser, false);
                break;
            case kRtcpItemFir:
                type = HandleFir(info, parser);
                break;
            case kRtcpItemApp:
                info->rtcpPacketTypeFlags |= kRtcpFlagApp;
                info->appSubtype = parser->Item().app.subtype;
                info->appName = parser->Item().app.name;
                type = parser->Iterate();
                break;
            case kRtcpItemAppData: {
                const NetATERtcpAppData &data = parser->Item().appData;
                // The bounded copy refuses data larger than appData. In that case appLength stays
                // as it was, while the APP flag, subtype and name set by the preceding APP item
                // remain.
                if (memcpy_s(info->appData, sizeof(info->appData), data.data, data.size) != 0) {
                    NETATE_TRACE(kTraceModule, kTraceError, 0, "memcpy_s error, size:%u", data.size);
                } else {
                    info->appLength = data.size;
                }
                type = parser->Iterate();
                break;
            }
            case kRtcpItemH261Fir:
                HandleH261Fir(info);
                type = parser->Iterate();
                break;
            default:
                // Report items outside a report, RPSI, SLI, RTPFB type 5 and
                // XR end the datagram's handling.
                return 0;
        }
    }
    return 0;
}

int32_t VMEVideoNATERtcpReceiver::HandleReport(NetATERtcpInfo *info, NetATERtcpParser *parser)
{
    const int32_t headerType = parser->ItemType();
    // Copied by value because itemCount is still needed after Iterate has moved the parser on to
    // the report blocks.
    const NetATERtcpReport report = parser->Item().report;
    info->senderSsrc = report.senderSsrc;
    // An SR counts as the remote's if its sender SSRC matches, if its first block's SSRC matches,
    // or if any SR is accepted. An SR that meets none of these is flagged as an RR and its times
    // are not stored, but its report blocks are still handled below.
    const bool fromRemote =
        headerType == kRtcpItemSr &&
        (report.senderSsrc == remoteSsrc_ || (report.itemCount > 0 && report.firstBlockSsrc == remoteSsrc_) ||
         acceptAnySr_ != 0);
    if (fromRemote) {
        info->rtcpPacketTypeFlags |= kRtcpFlagSr;
        uint32_t seconds = 0;
        uint32_t fraction = 0;
        // The arrival time is taken before the lock, and then stored together with the SR's own
        // NTP time. LastSrTimes needs the two as a pair, since the delay since the last SR is
        // counted from the arrival.
        NetATE_NtpNow(&seconds, &fraction);
        vme_engine::CriticalSectionScope scope(lock_);
        lastSrNtpSeconds_ = report.ntpSeconds;
        lastSrNtpFraction_ = report.ntpFraction;
        lastSrRtpTimestamp_ = report.rtpTimestamp;
        lastSrPacketCount_ = report.packetCount;
        lastSrOctetCount_ = report.octetCount;
        lastSrArrivalSeconds_ = seconds;
        lastSrArrivalFraction_ = fraction;
    } else {
        info->rtcpPacketTypeFlags |= kRtcpFlagRr;
    }
    lastReportTime_ = NetATE_GetTick();
    int32_t type = parser->Iterate();
    while (type == kRtcpItemReportBlock || type == kRtcpItemReportExtension) {
        if (type == kRtcpItemReportBlock) {
            HandleReportBlock(parser->Item().reportBlock, report.itemCount, info);
        } else {
            const NetATERtcpReportExtension &extension = parser->Item().extension;
            // An extension is kept only if it names the local stream; until an own SSRC is set,
            // all extensions are ignored.
            if (ownSsrc_ != 0 && extension.ssrc == ownSsrc_) {
                extension_ = extension;
                info->extensionPresent = 1;
                info->extensionFirstByte = extension.firstByte;
                info->extensionSecondByte = extension.secondByte;
                info->extensionValue4 = extension.value4;
                info->extensionValue12 = extension.value12;
            }
        }
        type = parser->Iterate();
    }
    return type;
}

void VMEVideoNATERtcpReceiver::HandleReportBlock(const NetATERtcpReportBlock &block, uint32_t itemCount,
                                                 NetATERtcpInfo *info)
{
    // With two or more blocks, only the one about the local stream is used. A lone block passes
    // even if it names another SSRC: it then updates lastBlock_ and maxJitter_, but the check
    // further down stops it before the round-trip calculation.
    if (itemCount >= 2 && ownSsrc_ != 0) {
        if (block.ssrc != ownSsrc_) {
            return;
        }
        info->reportSsrc = ownSsrc_;
    }
    // Looks up when the SR that this block echoes was sent, in local milliseconds. Zero means that
    // there is no paired sender or the LSR is not in its history, and then no round-trip time is
    // computed.
    const uint32_t sendTime = sender_ != nullptr ? sender_->SrSendTime(block.lastSr) : 0;
    lastBlock_ = block;
    if (block.jitter > maxJitter_) {
        maxJitter_ = block.jitter;
    }
    NETATE_TRACE(kTraceModule, kTraceDebug, 0, "sr %u %u %u", block.ssrc, ownSsrc_, sendTime);
    if (ownSsrc_ == 0 || block.ssrc != ownSsrc_) {
        return;
    }
    uint32_t seconds = 0;
    uint32_t fraction = 0;
    NetATE_NtpNow(&seconds, &fraction);
    const uint32_t now = NetATE_NtpToMs(seconds, fraction);
    // DLSR counts in units of 1/65536 second. The whole seconds and the fraction are converted
    // separately so that the multiplication stays within 32 bits: 0x00018000 gives 1000 + 500 =
    // 1500 ms.
    const uint32_t dlsrMs = (block.delaySinceLastSr >> 16) * 1000u + (((block.delaySinceLastSr & 0xFFFF) * 1000u) >> 16);
    NETATE_TRACE(kTraceModule, kTraceDebug, 0, "recv sr lr %u,time %u %u,d %u,receiveTimeMS %u", block.lastSr,
                 sendTime, now, dlsrMs, now);
    uint16_t rtt = 0;
    if (sendTime != 0) {
        // Round trip is the time since our SR left, less the time the remote held it: now 10000,
        // held 1500, sent 8420 gives 80 ms. The signed cast turns a small negative result, from
        // rounding or clock steps, into a value the next line can raise to 1, because 0 is kept
        // for "not found".
        const auto computed = static_cast<int32_t>(now - dlsrMs - sendTime);
        rtt = computed <= 0 ? 1 : ClampU16(computed);
        if (rtt > maxRtt_) {
            maxRtt_ = rtt;
        }
        // Zero marks a minimum that has not been set yet; a real sample is at least 1, so the two
        // cannot be confused.
        if (minRtt_ == 0 || rtt < minRtt_) {
            minRtt_ = rtt;
        }
        lastRtt_ = rtt;
        currentRtt_ = rtt;
        ++rttSamples_;
        // The variation needs an SR from this same datagram, as only then do the stored NTP fields
        // belong to the packet that has just arrived.
        if ((info->rtcpPacketTypeFlags & kRtcpFlagSr) != 0) {
            uint32_t srSeconds = 0;
            uint32_t srFraction = 0;
            {
                vme_engine::CriticalSectionScope scope(lock_);
                srSeconds = lastSrNtpSeconds_;
                srFraction = lastSrNtpFraction_;
            }
            // The two clocks need not agree, so this difference may be negative and is not a true
            // delay. Its distance from the smallest value seen is what counts: with a minimum of
            // -30, a new value of 10 gives a variation of 40.
            const auto oneWay = static_cast<int32_t>(now - NetATE_NtpToMs(srSeconds, srFraction));
            if (oneWay < minOneWay_) {
                minOneWay_ = oneWay;
            }
            delayVariation_ = ClampU16(static_cast<int64_t>(oneWay) - minOneWay_);
        } else {
            delayVariation_ = 0;
        }
    }
    info->reportPresent = 1;
    info->fractionLost = block.fractionLost;
    // rtt belongs to this block alone and is 0 without a match, while lastRtt on the next line
    // keeps the latest measured value.
    info->rtt = rtt;
    info->lastRtt = currentRtt_;
    info->delayVariation = delayVariation_;
    info->jitter = block.jitter;
    info->extendedHighestSeq = block.extendedHighestSeq;
    info->cumulativeLost = block.cumulativeLost;
}

int32_t VMEVideoNATERtcpReceiver::HandleSdes(NetATERtcpParser *parser)
{
    int32_t type = parser->Iterate();
    while (type == kRtcpItemSdesChunk) {
        const NetATERtcpSdesChunk &chunk = parser->Item().sdesChunk;
        // The stored length changes only after a successful copy, because GetCNAME uses it both to
        // copy the name and to place the terminator.
        if (memcpy_s(remoteCname_, sizeof(remoteCname_), chunk.cname, chunk.cnameLength) != 0) {
            NETATE_TRACE(kTraceModule, kTraceError, 0, "memcpy_s error, namelen:%u", chunk.cnameLength);
        } else {
            remoteCnameLength_ = chunk.cnameLength;
        }
        // Zero means the chunk brought no value, so an earlier one is kept.
        if (chunk.rttValue != 0) {
            privateRtt_ = chunk.rttValue;
        }
        type = parser->Iterate();
    }
    return type;
}

void VMEVideoNATERtcpReceiver::AppendNack(NetATERtcpInfo *info, uint16_t sequence)
{
    // Once the list is full, further sequence numbers are dropped silently.
    if (info->nackCount < kRtcpMaxNackList) {
        info->nackList[info->nackCount++] = sequence;
    }
}

int32_t VMEVideoNATERtcpReceiver::HandleNack(NetATERtcpInfo *info, NetATERtcpParser *parser)
{
    // The list restarts with each NACK packet, so if a datagram holds two of them, info ends up
    // with the entries of the last.
    info->nackCount = 0;
    nackPending_ = 0;
    int32_t type = parser->Iterate();
    while (type == kRtcpItemNackItem) {
        const uint16_t pid = parser->Item().nackItem.pid;
        const uint16_t blp = parser->Item().nackItem.blp;
        AppendNack(info, pid);
        // Bit i-1 of the mask stands for packet pid + i, so pid 100 with mask 5 yields 100, 101
        // and 103. The 16-bit cast carries the numbering over the wrap: pid 65535 with bit 0 set
        // yields 0.
        for (uint32_t i = 1; i <= 16; ++i) {
            if ((blp >> (i - 1) & 1u) != 0) {
                AppendNack(info, static_cast<uint16_t>(pid + i));
            }
        }
        info->rtcpPacketTypeFlags |= kRtcpFlagNack;
        type = parser->Iterate();
    }
    nackPending_ = info->nackCount > 0 ? 1 : 0;
    return type;
}

void VMEVideoNATERtcpReceiver::HandleNackMcu(NetATERtcpInfo *info, const NetATERtcpParser &parser)
{
    info->nackCount = 0;
    const uint32_t base = parser.Item().nackMcu.base;
    const uint32_t mask = parser.Item().nackMcu.mask;
    // Here bit 0 stands for the base itself, unlike the mask of an ordinary NACK: base 100 with
    // mask 9 gives 100 and 103. With base 0, bit 0 is passed over, so sequence number 0 is not
    // reported from that position.
    for (uint32_t i = 0; i < 32; ++i) {
        if ((mask >> i & 1u) == 0 || (base == 0 && i == 0)) {
            continue;
        }
        AppendNack(info, static_cast<uint16_t>(base + i));
    }
    info->rtcpPacketTypeFlags |= kRtcpFlagNackMcu;
    nackPending_ = info->nackCount > 0 ? 1 : 0;
}

int32_t VMEVideoNATERtcpReceiver::HandleTmmb(NetATERtcpInfo *info, NetATERtcpParser *parser, bool tmmbr)
{
    const int32_t itemType = tmmbr ? kRtcpItemTmmbrItem : kRtcpItemTmmbnItem;
    // Measured before Iterate, while the parser still stands at the packet header. Items of a
    // packet that is not examined are still walked through, so the caller gets the next item type
    // as usual.
    const bool examine = parser->BytesLeft() <= kTmmbMaxBytesAfter;
    int32_t type = parser->Iterate();
    while (type == itemType) {
        const NetATERtcpTmmbItem &item = parser->Item().tmmbItem;
        // A TMMBR counts only if it addresses the local stream, whereas a TMMBN is taken whatever
        // its SSRC. If several items qualify, the last one's bitrate stays.
        if (examine && tmmbr && item.ssrc == ownSsrc_) {
            info->tmmbrKbit = item.bitrateKbit;
            info->rtcpPacketTypeFlags |= kRtcpFlagTmmbr;
        } else if (examine && !tmmbr) {
            info->tmmbnKbit = item.bitrateKbit;
            info->rtcpPacketTypeFlags |= kRtcpFlagTmmbn;
        }
        type = parser->Iterate();
    }
    return type;
}

int32_t VMEVideoNATERtcpReceiver::HandleFir(NetATERtcpInfo *info, NetATERtcpParser *parser)
{
    lastFirKind_ = kRtcpFirKindFir;
    // Set for each FIR packet, even if all of its items are then ignored; the flag in info is what
    // marks an accepted request.
    firReceived_ = 1;
    int32_t type = parser->Iterate();
    while (type == kRtcpItemFirItem) {
        const uint32_t sequence = parser->Item().firItem.sequence;
        const uint32_t now = NetATE_GetTick();
        if (ownSsrc_ != 0 && parser->Item().firItem.ssrc != ownSsrc_) {
            // a key-frame request for another stream (as TMMBR items are)
        } else if (sequence == lastFirSequence_ && firRearm_ == 0) {
            // the same request again
        } else if (now - lastFirTime_ > kFirMinGapMs || firRearm_ != 0) {
            firRearm_ = 0;
            lastFirTime_ = now;
            lastFirSequence_ = sequence;
            info->rtcpPacketTypeFlags |= kRtcpFlagFir;
        }
        type = parser->Iterate();
    }
    return type;
}

void VMEVideoNATERtcpReceiver::HandleH261Fir(NetATERtcpInfo *info)
{
    lastFirKind_ = kRtcpFirKindH261;
    const uint32_t now = NetATE_GetTick();
    // The time moves only when a request is accepted, so a steady stream of requests still gets
    // one through every 18 ms or so. This packet type has no sequence number to compare, which
    // leaves the gap as the only filter.
    if (now - lastH261FirTime_ >= kH261FirMinGapMs) {
        info->rtcpPacketTypeFlags |= kRtcpFlagH261Fir;
        lastH261FirTime_ = now;
    }
    h261FirReceived_ = 1;
}

}  // namespace vme_v_netate
