// The RTCP pull parser of the network adaptation engine.
#include "video_engine/netate/netate_rtcp_utility.h"

#include <string.h>

#include "support/securec.h"
#include "video_engine/netate/netate_com_func.h"
#include "video_engine/netate/netate_defs.h"

namespace vme_v_netate {

namespace {

// The lowest and highest constants here double as the accepted range in ParseCommonHeader. Types
// 193 to 199 therefore pass the header check too, and ParseTopLevel steps over them by their
// length.
constexpr uint8_t kPtH261Fir = 192;
constexpr uint8_t kPtSr = 200;
constexpr uint8_t kPtRr = 201;
constexpr uint8_t kPtSdes = 202;
constexpr uint8_t kPtBye = 203;
constexpr uint8_t kPtApp = 204;
constexpr uint8_t kPtRtpfb = 205;
constexpr uint8_t kPtPsfb = 206;
constexpr uint8_t kPtXr = 207;
constexpr int32_t kTraceModule = 6;
constexpr int32_t kTraceInfo = 2;

// The length test must come first, because memcmp reads four bytes. At the very end of the
// datagram the difference is 0 and the answer is false.
bool IsNackMcu(const uint8_t *at, const uint8_t *end)
{
    return end - at >= 4 && memcmp(at, kNackMcuMagic, 4) == 0;
}

// Accepts 0x20 to 0x7B, so '{' passes while '|', '}', '~', control characters and bytes above 0x7F
// fail. '%' is refused as well, so an accepted name holds nothing that a printf-style format would
// treat as a conversion.
bool CnameCharAllowed(uint8_t c)
{
    return c >= 0x20 && c <= 0x7B && c != '%' && c != '\\';
}

}  // namespace

// Items are read straight from the caller's buffer, which must therefore outlive the parser.
// Validation runs once, here. The caller then uses Begin for the first item and Iterate for each
// further one, reading the values from item_ before the next call overwrites them.
NetATERtcpParser::NetATERtcpParser(const uint8_t *data, uint32_t length, int32_t acceptAnyFirst)
    : dataBegin_(data),
      dataEnd_(data == nullptr ? nullptr : data + length),
      acceptAnyFirst_(acceptAnyFirst),
      position_(data),
      totalLength_(static_cast<uint16_t>(length))
{
    memset(&item_, 0, sizeof(item_));
    Validate();
}

// Checks one header without moving the position; Validate and ParseTopLevel share it. On false the
// output may be partly filled and must not be used.
bool NetATERtcpParser::ParseCommonHeader(const uint8_t *at, Header *header) const
{
    const ptrdiff_t left = dataEnd_ - at;
    // totalLength_ keeps 16 bits of the size, so a datagram of 65536 bytes or more has more bytes
    // left than totalLength_ says and fails at its first header.
    if (left < 4 || left > totalLength_) {
        return false;
    }
    header->version = static_cast<uint8_t>(at[0] >> 6);
    header->padding = (at[0] & 0x20) != 0;
    header->count = static_cast<uint8_t>(at[0] & 0x1F);
    header->type = at[1];
    // The wire field counts 32-bit words minus one: a field of 6 gives 6 * 4 + 4 = 28 bytes, the
    // size of a sender report without blocks.
    header->length = static_cast<uint16_t>(NetATE_Read16(at + 2) * 4u + 4u);
    if (header->version != 2 || header->type < kPtH261Fir || header->type > kPtXr) {
        NETATE_TRACE(kTraceModule, kTraceInfo, 0, "Check fail PT:%d ", header->type);
        return false;
    }
    // The length is held in 16 bits, so a field of 0x3FFF gives 65536, which wraps to 0. With a
    // zero length the packet would end where it starts and the walk would not advance.
    if (header->length == 0) {
        NETATE_TRACE(kTraceModule, kTraceInfo, 0, "Check fail len is zero");
        return false;
    }
    if (header->padding) {
        // The order matters: the last byte of the packet may be read only once the packet is known
        // to fit. That byte is the padding count and must be smaller than the packet, so 8 in an
        // 8-byte packet is refused and 7 passes. Unpadded packets get their fit test in
        // ParseTopLevel.
        if (static_cast<ptrdiff_t>(header->length) > left || at[header->length - 1] >= header->length) {
            NETATE_TRACE(kTraceModule, kTraceInfo, 0, "Check fail len is abnormal.");
            return false;
        }
    }
    return true;
}

// Looks at the first packet only; later headers are checked as the walk reaches them, so a valid
// datagram can still end early. Each failure returns without setting valid_.
void NetATERtcpParser::Validate()
{
    if (dataBegin_ == nullptr) {
        NetATE_RtcpParseTrace(kTraceInfo, kTraceModule, 0, "INVALID, _ptrRTCPData == NULL");
        return;
    }
    // A datagram that starts with the NACK-MCU block has no RTCP header to check and is accepted
    // whatever acceptAnyFirst_ says.
    if (IsNackMcu(dataBegin_, dataEnd_)) {
        valid_ = true;
        return;
    }
    Header header{};
    if (!ParseCommonHeader(dataBegin_, &header)) {
        NetATE_RtcpParseTrace(kTraceInfo, kTraceModule, 0, "INVALID, success == 0");
        return;
    }
    // With acceptAnyFirst_ 0 the datagram must open with a sender or receiver report, as compound
    // RTCP does. Any other value also lets a lone feedback packet through.
    if (acceptAnyFirst_ == 0 && header.type != kPtSr && header.type != kPtRr) {
        NetATE_RtcpParseTrace(kTraceInfo, kTraceModule, 0, "INVALID, header.PT:%d != PT_SR:%d && != PT_RR:%d",
                              header.type, kPtSr, kPtRr);
        return;
    }
    valid_ = true;
}

// Counts to the end of the datagram, less the padding of the current packet; PacketBytesLeft is
// the counterpart for one packet.
int32_t NetATERtcpParser::BytesLeft() const
{
    if (dataBegin_ == nullptr) {
        return 0;
    }
    return static_cast<int32_t>(dataEnd_ - position_) - static_cast<int32_t>(padding_);
}

// The subtraction is signed, so a position already inside the padding gives 0 and not a huge
// unsigned number. The handlers compare this value with the size of the next field group before
// reading it.
uint32_t NetATERtcpParser::PacketBytesLeft() const
{
    const ptrdiff_t left = packetEnd_ - position_ - static_cast<ptrdiff_t>(padding_);
    return left > 0 ? static_cast<uint32_t>(left) : 0;
}

// Jumps over whatever is unread, padding included. It leaves itemType_ and item_ alone, so a
// handler can set its item first and then call this to finish the packet.
void NetATERtcpParser::EndPacket()
{
    position_ = packetEnd_;
    state_ = State::kTopLevel;
}

void NetATERtcpParser::SkipPacket(const char *trace)
{
    NetATE_RtcpParseTrace(kTraceInfo, kTraceModule, 0, "%s", trace);
    EndPacket();
}

// Rewinds to the first packet and may be called again for another walk. The packet bounds need no
// reset, since ParseTopLevel sets them before any other handler runs.
int32_t NetATERtcpParser::Begin()
{
    position_ = dataBegin_;
    state_ = State::kTopLevel;
    padding_ = 0;
    return Iterate();
}

// Returns kRtcpItemNone for an invalid datagram and at the end of the walk, so a caller can loop
// until it sees that value. State, position and remaining count persist between calls, which lets
// one packet yield several items.
int32_t NetATERtcpParser::Iterate()
{
    itemType_ = kRtcpItemNone;
    if (!valid_) {
        return kRtcpItemNone;
    }
    // Each pass either produces an item, ends the walk, or moves the
    // position forward (a packet or a chunk at a time), so the loop is
    // bounded by the datagram's length.
    while (itemType_ == kRtcpItemNone && state_ != State::kDone) {
        switch (state_) {
            case State::kTopLevel:
                ParseTopLevel();
                break;
            case State::kReportBlock:
                ParseReportBlock();
                break;
            case State::kReportExtension:
                ParseReportExtension();
                break;
            case State::kSdesChunk:
                ParseSdesChunk();
                break;
            case State::kBye:
                ParseBye();
                break;
            case State::kNackItem:
                ParseNackItem();
                break;
            case State::kTmmbrItem:
                ParseTmmbItem(kRtcpItemTmmbrItem);
                break;
            case State::kTmmbnItem:
                ParseTmmbItem(kRtcpItemTmmbnItem);
                break;
            case State::kSliItem:
                ParseSliItem();
                break;
            case State::kRpsi:
                ParseRpsi();
                break;
            case State::kFirItem:
                ParseFirItem();
                break;
            case State::kAppData:
                ParseAppData();
                break;
            case State::kH261Fir:
                ParseH261Fir();
                break;
            case State::kDone:
                break;
        }
    }
    return itemType_;
}

// The block claims the rest of the datagram: the state goes to kDone before the size test, so
// nothing after it is parsed, even when it is too short to give an item.
bool NetATERtcpParser::ParseNackMcu()
{
    NetATE_RtcpParseTrace(kTraceInfo, kTraceModule, 0, "ParseNACKMCU");
    state_ = State::kDone;
    // The base and the mask sit at bytes 32-39 of the block: read only when
    // the datagram holds them.
    if (dataEnd_ - position_ < 40) {
        position_ = dataEnd_;
        return false;
    }
    memset(&item_, 0, sizeof(item_));
    item_.nackMcu.base = NetATE_Read32(position_ + 32);
    item_.nackMcu.mask = NetATE_Read32(position_ + 36);
    position_ = dataEnd_;
    itemType_ = kRtcpItemNackMcu;
    return true;
}

void NetATERtcpParser::ParseTopLevel()
{
    // The magic is tested before the header because the block is recognised by its first four
    // bytes and not by a payload type.
    if (IsNackMcu(position_, dataEnd_)) {
        (void)ParseNackMcu();
        return;
    }
    Header header{};
    // This is also the normal end of the walk: after the last packet fewer than 4 bytes remain and
    // the header check fails. Trailing garbage ends it in the same way, and items already returned
    // stand.
    if (!ParseCommonHeader(position_, &header)) {
        state_ = State::kDone;
        return;
    }
    // Without this test packetEnd_ could lie past the buffer, and every later size check in the
    // packet relies on packetEnd_.
    if (static_cast<ptrdiff_t>(header.length) > dataEnd_ - position_) {
        state_ = State::kDone;
        return;
    }
    packetBegin_ = position_;
    packetEnd_ = position_ + header.length;
    // The last byte of a padded packet is its padding count. ParseCommonHeader has already made
    // sure that it is smaller than the packet, so the usable end stays behind the start.
    padding_ = header.padding ? packetEnd_[-1] : 0;
    packetCount_ = header.count;
    itemsLeft_ = header.count;
    // Splits the entries of a report between ParseReportBlock and ParseReportExtension; an odd
    // count gives the extra entry to the blocks.
    halfCount_ = header.count / 2;
    // Clears the previous packet's values, as the handlers below fill only the fields they know.
    memset(&item_, 0, sizeof(item_));
    switch (header.type) {
        case kPtSr:
            if (!ParseSr()) {
                SkipPacket("ParseSR Packet fail!");
            }
            break;
        case kPtRr:
            if (!ParseRr()) {
                SkipPacket("ParseSR Packet fail!");
            }
            break;
        case kPtSdes:
            if (PacketBytesLeft() < 8) {
                SkipPacket("ParseSDES Packet fail!");
                break;
            }
            // Moves past the common header to the first chunk. The SDES item itself carries just
            // the chunk count; the chunks follow as items of their own.
            position_ += 4;
            item_.sdesCount = header.count;
            itemType_ = kRtcpItemSdes;
            state_ = State::kSdesChunk;
            break;
        case kPtBye:
            position_ += 4;
            // No item is set yet, so the loop in Iterate goes straight on to ParseBye within the
            // same call.
            state_ = State::kBye;
            break;
        case kPtApp:
            if (!ParseApp()) {
                SkipPacket("ParseAPP Packet fail!");
            }
            break;
        case kPtRtpfb:
        case kPtPsfb:
            if (!ParseFeedbackCommon(header.count, header.type == kPtPsfb)) {
                EndPacket();
            }
            break;
        case kPtXr:
            if (!ParseXr()) {
                EndPacket();
            }
            break;
        case kPtH261Fir:
            NetATE_RtcpParseTrace(kTraceInfo, kTraceModule, 0, "Incoming Rtcp FIR Packet!");
            if (PacketBytesLeft() < 8) {
                SkipPacket("parse FIR Packet fail!");
                break;
            }
            state_ = State::kH261Fir;
            break;
        default:  // 193..199
            EndPacket();
            break;
    }
}

// The 28 bytes are the 4-byte header, the sender SSRC and 20 bytes of sender information. The
// report blocks are left for the next calls.
bool NetATERtcpParser::ParseSr()
{
    if (PacketBytesLeft() < 28) {
        return false;
    }
    const uint8_t *p = position_ + 4;
    NetATERtcpReport &r = item_.report;
    r.senderSsrc = NetATE_Read32(p);
    r.itemCount = packetCount_;
    r.ntpSeconds = NetATE_Read32(p + 4);
    r.ntpFraction = NetATE_Read32(p + 8);
    r.rtpTimestamp = NetATE_Read32(p + 12);
    r.packetCount = NetATE_Read32(p + 16);
    r.octetCount = NetATE_Read32(p + 20);
    position_ += 28;
    // Peeks at the SSRC of the first block without moving on, so the caller can see which stream
    // the report concerns before it fetches the block.
    if (packetCount_ > 0 && PacketBytesLeft() >= 4) {
        r.firstBlockSsrc = NetATE_Read32(position_);
    }
    itemType_ = kRtcpItemSr;
    state_ = packetCount_ > 0 ? State::kReportBlock : State::kTopLevel;
    // With no blocks to follow, anything left in the packet is skipped here, because the next
    // state expects the position at a packet boundary.
    if (packetCount_ == 0) {
        position_ = packetEnd_;
    }
    return true;
}

bool NetATERtcpParser::ParseRr()
{
    if (PacketBytesLeft() < 8) {
        return false;
    }
    NetATERtcpReport &r = item_.report;
    r.senderSsrc = NetATE_Read32(position_ + 4);
    r.itemCount = packetCount_;
    position_ += 8;
    if (packetCount_ > 0 && PacketBytesLeft() >= 4) {
        r.firstBlockSsrc = NetATE_Read32(position_);
    }
    itemType_ = kRtcpItemRr;
    state_ = packetCount_ > 0 ? State::kReportBlock : State::kTopLevel;
    if (packetCount_ == 0) {
        position_ = packetEnd_;
    }
    return true;
}

// Returns one 24-byte block per call until the count reaches its half, then hands over. With a
// count of 3 the half is 1: entries 3 and 2 are read as blocks and the last one as an extension.
void NetATERtcpParser::ParseReportBlock()
{
    // Tested before the half count because a count of 1 has a half of 0. After its single block
    // both conditions hold, and the packet must end instead of switching to extensions.
    if (itemsLeft_ == 0) {
        EndPacket();
        return;
    }
    if (itemsLeft_ == halfCount_) {
        state_ = State::kReportExtension;
        return;
    }
    if (PacketBytesLeft() < 24) {
        EndPacket();
        return;
    }
    memset(&item_, 0, sizeof(item_));
    NetATERtcpReportBlock &b = item_.reportBlock;
    b.ssrc = NetATE_Read32(position_);
    b.fractionLost = position_[4];
    b.cumulativeLost = NetATE_Read24(position_ + 5);
    b.extendedHighestSeq = NetATE_Read32(position_ + 8);
    b.jitter = NetATE_Read32(position_ + 12);
    b.lastSr = NetATE_Read32(position_ + 16);
    b.delaySinceLastSr = NetATE_Read32(position_ + 20);
    position_ += 24;
    --itemsLeft_;
    itemType_ = kRtcpItemReportBlock;
}

// Reads the second half of the entries, 8 bytes each, from right behind the report blocks. It
// shares itemsLeft_ with ParseReportBlock, which has brought the count down to the half.
void NetATERtcpParser::ParseReportExtension()
{
    if (itemsLeft_ == 0 || PacketBytesLeft() < 8) {
        EndPacket();
        return;
    }
    memset(&item_, 0, sizeof(item_));
    NetATERtcpReportExtension &e = item_.extension;
    e.ssrc = NetATE_Read32(position_);
    e.firstByte = position_[4];
    e.value4 = static_cast<uint8_t>(position_[5] >> 4);
    // Two values share bytes 5 and 6: for 0x5A 0x3C, value4 is 5 and value12 is 0xA3C, or 2620.
    e.value12 = static_cast<uint16_t>((position_[5] & 0x0F) << 8 | position_[6]);
    e.secondByte = position_[7];
    position_ += 8;
    --itemsLeft_;
    itemType_ = kRtcpItemReportExtension;
}

// Walks the type, length and value items of one chunk, starting behind its SSRC. Only kBad leaves
// the position inside the chunk; the other results leave it at the next chunk.
NetATERtcpParser::SdesChunkResult NetATERtcpParser::ParseSdesItems(NetATERtcpSdesChunk *chunk)
{
    const uint8_t *limit = packetEnd_ - padding_;
    const uint8_t *itemsBegin = position_;
    bool hasCname = false;
    for (;;) {
        if (position_ >= limit) {
            return SdesChunkResult::kBad;  // no terminating zero byte
        }
        const uint8_t type = *position_++;
        if (type == 0) {
            const auto used = static_cast<uint32_t>(position_ - itemsBegin);
            // Chunks end on a 32-bit boundary. A 4-character CNAME uses 2 + 4 bytes plus the zero
            // byte, 7 in all, so 1 more is skipped; with 5 characters it is 8 and none is. If the
            // packet ends sooner, the position stops at its limit.
            const uint32_t align = (4 - used % 4) % 4;
            position_ = static_cast<uint32_t>(limit - position_) < align ? limit : position_ + align;
            break;
        }
        if (position_ >= limit) {
            return SdesChunkResult::kBad;
        }
        const uint8_t length = *position_++;
        // The length byte comes from the sender, so it is compared with what remains before any of
        // the value is read.
        if (length > limit - position_) {
            return SdesChunkResult::kBad;
        }
        if (type == 1) {  // CNAME
            for (uint32_t i = 0; i < length; ++i) {
                if (!CnameCharAllowed(position_[i])) {
                    return SdesChunkResult::kBad;
                }
            }
            memcpy(chunk->cname, position_, length);
            chunk->cname[length] = '\0';
            chunk->cnameLength = length;
            // A CNAME resets the value, so an RTT entry counts only when it comes after the CNAME
            // in the chunk.
            chunk->rttValue = 0;
            hasCname = true;
        } else if (type == 8) {  // PRIV: prefix length, prefix, value
            // The zero test guards the read of the prefix length, which is the first byte of the
            // value. The prefix must fit in the rest: a length of 7 allows a prefix of at most 6.
            if (length == 0 || position_[0] >= length) {
                return SdesChunkResult::kBad;
            }
            const uint8_t prefixLength = position_[0];
            if (prefixLength == 3 && memcmp(position_ + 1, "RTT", 3) == 0) {
                uint32_t value = 0;
                // The number starts at index 4, behind the length byte and the three prefix
                // letters. For "120" the item length is 7 and the value grows 1, 12, 120. An empty
                // number gives 0, and any other character rejects the chunk.
                for (uint32_t i = 4; i < length; ++i) {
                    const uint8_t c = position_[i];
                    if (c < '0' || c > '9') {
                        return SdesChunkResult::kBad;
                    }
                    value = value * 10u + static_cast<uint32_t>(c - '0');
                }
                chunk->rttValue = value;
            }
        }
        position_ += length;
    }
    return hasCname ? SdesChunkResult::kCname : SdesChunkResult::kNoCname;
}

void NetATERtcpParser::ParseSdesChunk()
{
    // Chunks without a CNAME yield no item and the loop tries the next one, so fewer chunks may be
    // returned than the SDES item announced.
    while (itemsLeft_ > 0) {
        --itemsLeft_;
        if (PacketBytesLeft() < 4) {
            SkipPacket("ParseSDES Packet fail!");
            return;
        }
        // Clearing per chunk keeps an RTT value read from a skipped chunk out of the next item.
        memset(&item_, 0, sizeof(item_));
        NetATERtcpSdesChunk &chunk = item_.sdesChunk;
        chunk.ssrc = NetATE_Read32(position_);
        position_ += 4;
        const SdesChunkResult result = ParseSdesItems(&chunk);
        if (result == SdesChunkResult::kCname) {
            itemType_ = kRtcpItemSdesChunk;
            return;
        }
        // After a bad chunk the start of the next one is unknown, so the rest of the packet is
        // dropped.
        if (result == SdesChunkResult::kBad) {
            SkipPacket("ParseSDES Packet fail!");
            return;
        }
    }
    EndPacket();
}

// Reports the first SSRC only; further ones and a reason text are skipped. A BYE that names no
// source gives no item.
void NetATERtcpParser::ParseBye()
{
    if (packetCount_ == 0 || PacketBytesLeft() < 4) {
        SkipPacket("ParseBYE Packet fail!");
        return;
    }
    memset(&item_, 0, sizeof(item_));
    item_.byeSsrc = NetATE_Read32(position_);
    itemType_ = kRtcpItemBye;
    EndPacket();
}

bool NetATERtcpParser::ParseApp()
{
    if (PacketBytesLeft() < 12) {
        return false;
    }
    // In an APP packet the five count bits of the header hold the subtype. The sender SSRC at
    // bytes 4 to 7 is not passed on.
    item_.app.subtype = static_cast<uint8_t>(packetCount_);
    item_.app.name = NetATE_Read32(position_ + 8);
    position_ += 12;
    itemType_ = kRtcpItemApp;
    state_ = State::kAppData;
    return true;
}

void NetATERtcpParser::ParseAppData()
{
    // The data runs to the end of the datagram, not only of the APP packet.
    const auto left = static_cast<uint32_t>(dataEnd_ - position_);
    if (left < 4) {
        EndPacket();
        return;
    }
    memset(&item_, 0, sizeof(item_));
    // Data beyond kRtcpAppDataSize is cut off, and size tells how much was copied.
    const uint32_t size = left < kRtcpAppDataSize ? left : kRtcpAppDataSize;
    memcpy(item_.appData.data, position_, size);
    item_.appData.size = static_cast<uint16_t>(size);
    itemType_ = kRtcpItemAppData;
    // The position goes to the end of the APP packet and not of the copied data, so packets that
    // follow are still parsed in their own right.
    EndPacket();
}

// Reads the part that feedback packets share, then picks the handler for the entries by the format
// number, which sits in the count bits of the header. On false no item is set and the caller skips
// the packet.
bool NetATERtcpParser::ParseFeedbackCommon(uint32_t fmt, bool payloadSpecific)
{
    if (PacketBytesLeft() < 12) {
        NetATE_RtcpParseTrace(kTraceInfo, kTraceModule, 0, "ParseFBCommon Packet fail!");
        return false;
    }
    const uint32_t sender = NetATE_Read32(position_ + 4);
    const uint32_t media = NetATE_Read32(position_ + 8);
    position_ += 12;
    item_.feedback.senderSsrc = sender;
    item_.feedback.mediaSsrc = media;
    if (!payloadSpecific) {
        switch (fmt) {
            case 1:
                // For a generic NACK both SSRC fields of the item carry the sender's value.
                item_.feedback.mediaSsrc = sender;
                itemType_ = kRtcpItemNack;
                state_ = State::kNackItem;
                return true;
            case 3:
                itemType_ = kRtcpItemTmmbr;
                state_ = State::kTmmbrItem;
                return true;
            case 4:
                itemType_ = kRtcpItemTmmbn;
                state_ = State::kTmmbnItem;
                return true;
            case 5:
                // This format is reported by its type alone: the SSRCs stored above are wiped and
                // the entries skipped.
                memset(&item_, 0, sizeof(item_));
                itemType_ = kRtcpItemRtpfbType5;
                EndPacket();
                return true;
            default:
                NetATE_RtcpParseTrace(kTraceInfo, kTraceModule, 0, "INVALID, header.IC %d", fmt);
                return false;
        }
    }
    switch (fmt) {
        case 1:
            itemType_ = kRtcpItemPli;
            EndPacket();
            return true;
        case 2:
            itemType_ = kRtcpItemSli;
            state_ = State::kSliItem;
            return true;
        case 3:
            // No item is set here, so ParseRpsi runs in the same Iterate call and its item
            // replaces the SSRCs.
            state_ = State::kRpsi;
            return true;
        case 4:
            itemType_ = kRtcpItemFir;
            state_ = State::kFirItem;
            return true;
        default:
            NetATE_RtcpParseTrace(kTraceInfo, kTraceModule, 0, "INVALID, header.IC %d", fmt);
            return false;
    }
}

// Gives one entry per call until fewer than 4 bytes are left. The mask is handed over unexpanded:
// pid 100 with blp 0x0005 stands for packets 100, 101 and 103.
void NetATERtcpParser::ParseNackItem()
{
    if (PacketBytesLeft() < 4) {
        EndPacket();
        return;
    }
    memset(&item_, 0, sizeof(item_));
    item_.nackItem.pid = NetATE_Read16(position_);
    item_.nackItem.blp = NetATE_Read16(position_ + 2);
    NetATE_RtcpParseTrace(kTraceInfo, kTraceModule, 0, "RecRTCP_Nack_Log:PacketID[%d] BitMask[0x%x]",
                          item_.nackItem.pid, item_.nackItem.blp);
    position_ += 4;
    itemType_ = kRtcpItemNackItem;
}

// TMMBR and TMMBN entries have the same 8-byte layout, so one routine serves both and the caller
// passes the item type.
void NetATERtcpParser::ParseTmmbItem(int32_t type)
{
    if (PacketBytesLeft() < 8) {
        EndPacket();
        return;
    }
    memset(&item_, 0, sizeof(item_));
    const uint8_t *p = position_;
    // The word packs 6 bits of exponent, 17 of mantissa and 9 of overhead. Bytes 0B D0 90 28 give
    // exponent 2, mantissa 125000 and overhead 40, so 125000 << 2 = 500000 bit/s becomes 500 kbit.
    const uint32_t exponent = p[4] >> 2;
    const uint32_t mantissa = static_cast<uint32_t>(p[4] & 0x03) << 15 | static_cast<uint32_t>(p[5]) << 7 |
                              static_cast<uint32_t>(p[6] >> 1);
    item_.tmmbItem.ssrc = NetATE_Read32(p);
    // The exponent can reach 63, and shifting a 32-bit value by 32 or more is undefined in C++,
    // hence the modulo.
    item_.tmmbItem.bitrateKbit = (mantissa << (exponent % 32)) / 1000u;
    item_.tmmbItem.measuredOverhead = static_cast<uint32_t>(p[6] & 0x01) << 8 | p[7];
    position_ += 8;
    itemType_ = type;
}

void NetATERtcpParser::ParseSliItem()
{
    if (PacketBytesLeft() < 4) {
        EndPacket();
        return;
    }
    memset(&item_, 0, sizeof(item_));
    const uint32_t word = NetATE_Read32(position_);
    // The word holds 13, 13 and 6 bits. 0x005000C5 gives a first macroblock of 10, a number of 3
    // and a picture id of 5.
    item_.sliItem.firstMb = static_cast<uint16_t>(word >> 19);
    item_.sliItem.number = static_cast<uint16_t>((word >> 6) & 0x1FFF);
    item_.sliItem.pictureId = static_cast<uint8_t>(word & 0x3F);
    position_ += 4;
    itemType_ = kRtcpItemSliItem;
}

void NetATERtcpParser::ParseRpsi()
{
    // The whole remainder is a single entry, so its size comes from the packet length. Two bytes
    // lead the bit string, which leaves 2 to 30 bytes to copy.
    const uint32_t fci = PacketBytesLeft();
    if (fci < 4 || fci > 32) {
        EndPacket();
        return;
    }
    memset(&item_, 0, sizeof(item_));
    const uint8_t paddingBits = position_[0];
    item_.rpsi.payloadType = position_[1];
    const uint32_t bytes = fci - 2;
    memcpy(item_.rpsi.bitString, position_ + 2, bytes);
    // The unused bits at the end are taken off: 8 bytes with 4 padding bits give 6 * 8 - 4 = 44
    // valid bits.
    item_.rpsi.validBits = static_cast<int32_t>(bytes * 8) - paddingBits;
    itemType_ = kRtcpItemRpsi;
    EndPacket();
}

// Each entry names one stream and takes 8 bytes, of which the last three are ignored. Entries
// repeat until the packet runs out.
void NetATERtcpParser::ParseFirItem()
{
    if (PacketBytesLeft() < 8) {
        EndPacket();
        return;
    }
    memset(&item_, 0, sizeof(item_));
    item_.firItem.ssrc = NetATE_Read32(position_);
    item_.firItem.sequence = position_[4];
    NetATE_RtcpParseTrace(kTraceInfo, kTraceModule, 0, "recv RTCP I Key quest in ParseFIRItem !");
    position_ += 8;
    itemType_ = kRtcpItemFirItem;
}

// The position is still at the packet header, so the SSRC is at offset 4; ParseTopLevel has
// checked that 8 bytes are there. Despite the trace text, the item is returned to the caller.
void NetATERtcpParser::ParseH261Fir()
{
    memset(&item_, 0, sizeof(item_));
    item_.h261FirSsrc = NetATE_Read32(position_ + 4);
    NetATE_RtcpParseTrace(kTraceInfo, kTraceModule, 0, "not support ParseH261FirItem");
    itemType_ = kRtcpItemH261Fir;
    EndPacket();
}

// Reads just the first block and accepts it only as VoIP metrics, so a usable packet has at least
// 8 + 4 + 32 = 44 bytes. A false return may leave the position moved, which is harmless because
// the caller then ends the packet.
bool NetATERtcpParser::ParseXr()
{
    if (PacketBytesLeft() < 8) {
        NetATE_RtcpParseTrace(kTraceInfo, kTraceModule, 0, "Parse XR Packet fail!");
        return false;
    }
    const uint32_t ssrc = NetATE_Read32(position_ + 4);
    position_ += 8;
    if (PacketBytesLeft() < 4) {
        NetATE_RtcpParseTrace(kTraceInfo, kTraceModule, 0, "Parse XR Packet fail!");
        return false;
    }
    const uint8_t blockType = position_[0];
    const uint16_t blockLength = NetATE_Read16(position_ + 2);
    if (blockType != 7 || position_[1] != 0) {
        NetATE_RtcpParseTrace(kTraceInfo, kTraceModule, 0, "INVALID, blockType %d", blockType);
        return false;
    }
    // Block lengths count 32-bit words without the block header, so 8 stands for the 32 bytes read
    // below.
    if (blockLength != 8) {
        NetATE_RtcpParseTrace(kTraceInfo, kTraceModule, 0, "INVALID, blockLength %d != 8", blockLength);
        return false;
    }
    position_ += 4;
    if (PacketBytesLeft() < 32) {
        NetATE_RtcpParseTrace(kTraceInfo, kTraceModule, 0, "Parse XR Packet fail!");
        return false;
    }
    (void)ssrc;
    const uint8_t *p = position_;
    NetATERtcpXrVoipMetrics &m = item_.xrVoipMetrics;
    m.ssrc = NetATE_Read32(p);
    m.lossRate = p[4];
    m.discardRate = p[5];
    m.burstDensity = p[6];
    m.gapDensity = p[7];
    m.burstDuration = NetATE_Read16(p + 8);
    m.gapDuration = NetATE_Read16(p + 10);
    m.roundTripDelay = NetATE_Read16(p + 12);
    m.endSystemDelay = NetATE_Read16(p + 14);
    m.signalLevel = p[16];
    m.noiseLevel = p[17];
    m.rerl = p[18];
    m.gmin = p[19];
    m.rFactor = p[20];
    m.extRFactor = p[21];
    m.mosLq = p[22];
    m.mosCq = p[23];
    m.rxConfig = p[24];
    // Byte 25 is skipped; the three 16-bit jitter buffer values start at 26.
    m.jbNominal = NetATE_Read16(p + 26);
    m.jbMaximum = NetATE_Read16(p + 28);
    m.jbAbsMax = NetATE_Read16(p + 30);
    itemType_ = kRtcpItemXrVoipMetrics;
    EndPacket();
    return true;
}

// Judges by the second byte alone, without looking at the version. An RTP packet with the marker
// bit set and payload type 64 or 72 to 79 has the same byte, for example 128 + 72 = 200, so those
// types are taken for RTCP.
int32_t NetATE_IsRtcpPacket(const uint8_t *data, uint32_t length)
{
    if (data == nullptr || length < 2) {
        return 0;
    }
    return data[1] == kPtH261Fir || (data[1] >= kPtSr && data[1] <= kPtXr) ? 1 : 0;
}

// Returns 1 for a well-formed header and 0 otherwise. The output is cleared first and filled step
// by step, so after a 0 it may hold some fields and should not be used.
int32_t NetATE_RtpHeaderCheck(const uint8_t *data, uint32_t length, NetATERtpHeader *header)
{
    if (data == nullptr || header == nullptr) {
        return 0;
    }
    memset(header, 0, sizeof(*header));
    if (length < 12) {
        NetATE_RtcpParseTrace(kTraceInfo, kTraceModule, 0, "length:%d < 12", length);
        return 0;
    }
    const uint8_t version = data[0] >> 6;
    if (version != 2) {
        NetATE_RtcpParseTrace(kTraceInfo, kTraceModule, 0, "V:%d != 2", version);
        return 0;
    }
    const bool padding = (data[0] & 0x20) != 0;
    const bool extension = (data[0] & 0x10) != 0;
    const uint8_t csrcCount = data[0] & 0x0F;
    header->marker = data[1] >> 7;
    header->payloadType = data[1] & 0x7F;
    header->sequenceNumber = NetATE_Read16(data + 2);
    header->timestamp = NetATE_Read32(data + 4);
    header->ssrc = NetATE_Read32(data + 8);
    const uint32_t csrcOctets = 4u * csrcCount;
    // The count has 4 bits, so the list takes at most 60 bytes. This test also keeps headerLength
    // within the packet, so the unsigned subtraction for remain below cannot wrap.
    if (12 + csrcOctets > length) {
        NetATE_RtcpParseTrace(kTraceInfo, kTraceModule, 0, "(ptr:0x%x + CSRCocts:%d) > _ptrRTPDataEnd:0x%x", 12,
                              csrcOctets, length);
        return 0;
    }
    header->csrcCount = csrcCount;
    for (uint32_t i = 0; i < csrcCount; ++i) {
        header->csrcs[i] = NetATE_Read32(data + 12 + 4 * i);
    }
    header->paddingLength = padding ? data[length - 1] : 0;
    header->headerLength = 12 + csrcOctets;
    if (extension) {
        const uint32_t remain = length - header->headerLength;
        if (remain < 4) {
            NetATE_RtcpParseTrace(kTraceInfo, kTraceModule, 0, "remain: %d < 4", remain);
            return 0;
        }
        // The extension length counts 32-bit words without its own 4-byte header. A field of 2
        // means 8 bytes, so with no CSRCs headerLength becomes 12 + 4 + 8 = 24, the offset of the
        // payload.
        const uint32_t extensionLength = NetATE_Read16(data + header->headerLength + 2) * 4u;
        if (remain < 4 + extensionLength) {
            NetATE_RtcpParseTrace(kTraceInfo, kTraceModule, 0, "remain:%d < (4 + XLen:%d)", remain,
                                  extensionLength);
            return 0;
        }
        header->headerLength += 4 + extensionLength;
    }
    return 1;
}

}  // namespace vme_v_netate
