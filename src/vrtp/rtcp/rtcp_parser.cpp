/*
 * Walks a buffer of compound RTCP as a pull parser: Begin rewinds and each Iterate call hands out
 * one item, whose type is the return value and whose fields lie in the shared union m_packet.
 * IterateTopLevel reads a packet header, sets m_blockEnd and the padding count, and calls that
 * packet type's parser, which yields a header item and picks the state for the items that follow.
 * Later calls go by m_state to the item parsers until one runs dry and the walk moves to the next
 * packet. Callers must take what they need from the union before iterating again.
 * RTCPPacketIterator is a lighter walk over the same framing that yields headers only.
 */
#include "vrtp/rtcp/rtcp_parser.h"

#include <cstddef>
#include <cstring>

#include "support/securec.h"
#include "vrtp/base/byte_order.h"
#include "vrtp/base/log_trace.h"

namespace vrtp {

namespace {

constexpr uint32_t kReportBlockSize = 24;
// The stack's own block is a third of a standard one, so the two kinds cannot be stepped over with
// one size.
constexpr uint32_t kExtReportBlockSize = 8;
// 4 bytes of common header, 4 of sender SSRC and 20 of sender information (NTP time, RTP
// timestamp, two counters).
constexpr uint32_t kSrHeaderSize = 28;
constexpr uint32_t kRrHeaderSize = 8;
constexpr uint8_t kSdesEnd = 0;
constexpr uint8_t kSdesCname = 1;
constexpr uint8_t kSdesPriv = 8;

// Reads four bytes unconditionally; both callers check first that four are left.
bool IsArq(const uint8_t *p)
{
    return std::memcmp(p, kArqMagic, sizeof(kArqMagic)) == 0;
}

}  // namespace

// The header is filled before the checks on length, version and type, so its fields mean nothing
// when the result is false. paddingCount is not written on every failing path either, which is why
// the parser passes in a variable already set to 0.
bool RTCPParseCommonHeader(const uint8_t *begin, const uint8_t *end, uint16_t &paddingCount, uint16_t maxLength,
                           RTCPCommonHeader &header)
{
    if (begin == nullptr || end == nullptr) {
        return false;
    }
    const std::ptrdiff_t available = end - begin;
    // available runs to the end of the buffer, not of the packet, so maxLength has to be the size
    // of the whole buffer or more; otherwise the first packet of a long compound is refused.
    if (available < 4 || available > maxLength) {
        paddingCount = 0;
        return false;
    }
    header.version = static_cast<uint8_t>(begin[0] >> 6);
    header.padding = (begin[0] & 0x20) != 0 ? 1 : 0;
    header.count = static_cast<uint8_t>(begin[0] & 0x1F);
    header.packetType = begin[1];
    // The length field counts 32-bit words less one: a field of 6 gives (6 + 1) * 4 = 28 bytes, an
    // SR without report blocks.
    const uint32_t length = (static_cast<uint32_t>(BufferToUWord16(begin + 2)) + 1) * 4;
    header.lengthInOctets = static_cast<uint16_t>(length);
    // Compares the 32-bit length, not the 16-bit copy in the header. A field of 0x3FFF gives
    // 65536, which the copy holds as 0; as available is at most maxLength, and so at most 65535,
    // such a packet is refused here.
    if (available < static_cast<std::ptrdiff_t>(length)) {
        return false;
    }
    if (header.version != 2 || header.packetType < kRtcpPtH261Fir || header.packetType > kRtcpPtXr) {
        VRTP_TRACE(VRTP_LOG_ERROR, "Check fail PT:%d ", header.packetType);
        return false;
    }
    if (header.lengthInOctets == 0) {
        VRTP_TRACE(VRTP_LOG_ERROR, "Check fail len is zero");
        return false;
    }
    if (header.padding == 0) {
        paddingCount = 0;
        return true;
    }
    // The last byte of the packet holds the number of padding bytes, itself included. It is read
    // only after the length check above has shown that the byte lies within the buffer.
    paddingCount = begin[header.lengthInOctets - 1];
    // Padding has to be shorter than the packet. A count of 0 with the flag set is accepted and
    // acts as no padding.
    if (paddingCount >= header.lengthInOctets) {
        VRTP_TRACE(VRTP_LOG_ERROR, "Check fail len is abnormal.");
        paddingCount = 0;
        return false;
    }
    return true;
}

// Members are initialised in the order the class declares them, so m_end must be declared before
// m_blockEnd, which copies it. Lengths above 0xFFFF are capped in m_maxLength; the header check
// then finds more bytes available than the maximum and refuses the buffer, unless it starts with
// the ARQ mark. The data is not copied, so it must outlive the parser.
RTCPParserV2::RTCPParserV2(const uint8_t *data, uint32_t length, bool reducedSizeAllowed)
    : m_data(data),
      m_reducedSize(reducedSizeAllowed),
      m_end(data != nullptr ? data + length : nullptr),
      m_ptr(data),
      m_blockEnd(m_end),
      m_maxLength(static_cast<uint16_t>(length > 0xFFFF ? 0xFFFF : length))
{
    (void)memset_s(&m_packet, sizeof(m_packet), 0, sizeof(m_packet));
    Validate();
}

// Looks at the start of the buffer only; packets further on are checked as the walk reaches them.
// Without m_valid, Iterate returns RTCP_ITEM_NONE.
void RTCPParserV2::Validate()
{
    if (m_data == nullptr) {
        VRTP_TRACE(VRTP_LOG_ERROR, "INVALID, m_rtcpData == NULL");
        return;
    }
    // An ARQ block has no RTCP header, so it has to be recognised before the common header check,
    // which would refuse it: its first byte 0x01 reads as version 0.
    if (m_end - m_data >= 4 && IsArq(m_data)) {
        m_valid = true;
        return;
    }
    RTCPCommonHeader header{};
    uint16_t padding = 0;
    if (!RTCPParseCommonHeader(m_data, m_end, padding, m_maxLength, header)) {
        VRTP_TRACE(VRTP_LOG_ERROR, "INVALID, success == 0");
        return;
    }
    // Unless reduced-size RTCP is allowed, a compound has to open with a sender or receiver
    // report.
    if (!m_reducedSize && header.packetType != kRtcpPtSr && header.packetType != kRtcpPtRr) {
        VRTP_TRACE(VRTP_LOG_ERROR, "INVALID, header.PT:%d != RTCP_PT_SR:%d && != RTCP_PT_RR:%d", header.packetType,
                   kRtcpPtSr, kRtcpPtRr);
        return;
    }
    m_valid = true;
}

int32_t RTCPParserV2::LengthLeft() const
{
    return static_cast<int32_t>(m_end - m_ptr) - m_paddingCount;
}

// Signed on purpose: padding can exceed what is left once items have been read. With 4 bytes to
// the packet's end and 8 of padding the result is -4, which fails the parsers' minimum size tests
// as it should.
int32_t RTCPParserV2::RoomAfterPadding() const
{
    return static_cast<int32_t>(m_blockEnd - m_ptr) - m_paddingCount;
}

// Leaves the current packet, whatever is still unread in it. The constant false lets a parser end
// with "return EndBlock()", telling its caller that no item was produced and that m_ptr already
// stands at the next packet.
bool RTCPParserV2::EndBlock()
{
    m_state = STATE_TOP_LEVEL;
    m_ptr = m_blockEnd;
    return false;
}

// Resets the walk but not m_valid, which was settled in the constructor, so the same buffer can be
// walked again.
RtcpItemType RTCPParserV2::Begin()
{
    m_ptr = m_data;
    // A buffer may start with an ARQ block: the check looks up to its end.
    m_blockEnd = m_end;
    m_state = STATE_TOP_LEVEL;
    m_paddingCount = 0;
    return Iterate();
}

RtcpItemType RTCPParserV2::Iterate()
{
    // Cleared first, so a call that finds nothing more returns RTCP_ITEM_NONE; parsers set the
    // type only once they have an item.
    m_packetType = RTCP_ITEM_NONE;
    if (!m_valid) {
        return m_packetType;
    }
    bool produced = false;
    switch (m_state) {
        case STATE_TOP_LEVEL:
            IterateTopLevel();
            return m_packetType;
        case STATE_REPORT_BLOCK:
            produced = ParseReportBlockItem();
            break;
        case STATE_EXT_REPORT_BLOCK:
            produced = ParseExtendedReportBlockItem();
            break;
        case STATE_SDES_CHUNK:
            produced = ParseSDESChunk();
            break;
        case STATE_BYE:
            produced = ParseBYEItem();
            break;
        case STATE_NACK_ITEM:
            produced = ParseNACKItem();
            break;
        case STATE_TMMBR_ITEM:
            produced = ParseTMMBItem(RTCP_ITEM_TMMBR_ITEM);
            break;
        case STATE_TMMBN_ITEM:
            produced = ParseTMMBItem(RTCP_ITEM_TMMBN_ITEM);
            break;
        case STATE_SLI_ITEM:
            produced = ParseSLIItem();
            break;
        case STATE_RPSI_ITEM:
            produced = ParseRPSIItem();
            break;
        case STATE_RPSI_ACK_ITEM:
            produced = ParseRPSIAckItem();
            break;
        case STATE_FIR_ITEM:
            produced = ParseFIRItem();
            break;
        case STATE_XR_BLOCK:
            produced = ParseXRItem();
            break;
        case STATE_XR_DLRR:
            produced = ParseXRDlrrItem();
            break;
        case STATE_APP_ITEM:
            produced = ParseAPPItem();
            break;
        case STATE_H261_FIR_ITEM:
            produced = ParseH261FirItem();
            break;
        // STATE_END lands here, so calls after the end keep returning RTCP_ITEM_NONE until Begin.
        default:
            return m_packetType;
    }
    // An exhausted item list is not shown to the caller: the same call goes on to the next packet,
    // so RTCP_ITEM_NONE means the end of the walk and not the end of one packet.
    if (!produced) {
        IterateTopLevel();
    }
    return m_packetType;
}

// Looks up to m_blockEnd, which Begin sets to the buffer's end. When a packet has been read to its
// end, m_ptr equals m_blockEnd and the test fails for lack of bytes.
bool RTCPParserV2::ArqCheck()
{
    if (m_blockEnd - m_ptr < 4 || !IsArq(m_ptr)) {
        return false;
    }
    if (m_blockEnd - m_ptr >= static_cast<std::ptrdiff_t>(kArqBlockSize)) {
        m_packet.arq.base = BufferToUWord32(m_ptr + 32);
        m_packet.arq.mask = BufferToUWord32(m_ptr + 36);
        m_packetType = RTCP_ITEM_ARQ;
        m_ptr += kArqBlockSize;
    }
    // The walk stops after the mark in either case. A block shorter than 84 bytes leaves the item
    // type at none, so the caller just sees the end.
    m_state = STATE_END;
    return true;
}

// Loops until a packet yields an item or the walk ends. Apart from SR and RR, a parser that fails
// has moved m_ptr to the packet's end through EndBlock, so the loop advances by at least one
// 4-byte header each time and one malformed packet does not hide those after it.
void RTCPParserV2::IterateTopLevel()
{
    for (;;) {
        if (ArqCheck()) {
            return;
        }
        RTCPCommonHeader header{};
        uint16_t padding = 0;
        // Also the normal way out: at the buffer's end fewer than 4 bytes are available and the
        // check fails.
        if (!RTCPParseCommonHeader(m_ptr, m_end, padding, m_maxLength, header)) {
            m_state = STATE_END;
            return;
        }
        m_blockEnd = m_ptr + header.lengthInOctets;
        if (m_blockEnd > m_end) {
            m_state = STATE_END;
            return;
        }
        m_paddingCount = padding;
        bool produced = false;
        switch (header.packetType) {
            case kRtcpPtSr:
            case kRtcpPtRr: {
                const bool sr = header.packetType == kRtcpPtSr;
                // Has to come before ParseSR or ParseRR, because it measures the room from the
                // start of the packet and those move m_ptr past the header.
                SetReportCount(header.count, sr ? kSrHeaderSize : kRrHeaderSize);
                if (!(sr ? ParseSR() : ParseRR())) {
                    VRTP_TRACE(VRTP_LOG_ERROR, "ParseSR Packet fail!");
                    // A truncated SR or RR ends the whole walk, unlike the other packet types,
                    // whose failure only skips the packet.
                    m_state = STATE_END;
                    return;
                }
                return;
            }
            case kRtcpPtH261Fir:
                VRTP_TRACE(VRTP_LOG_INFO, "Incoming Rtcp FIR Packet!");
                produced = ParseH261Fir();
                if (!produced) {
                    VRTP_TRACE(VRTP_LOG_WARNING, "parse FIR Packet fail!");
                }
                break;
            case kRtcpPtSdes:
                m_remaining = header.count;
                produced = ParseSDES();
                if (!produced) {
                    VRTP_TRACE(VRTP_LOG_WARNING, "ParseSDES Packet fail!");
                }
                break;
            case kRtcpPtBye:
                m_remaining = header.count;
                produced = ParseBYE();
                if (!produced) {
                    VRTP_TRACE(VRTP_LOG_WARNING, "ParseBYE Packet fail!");
                }
                break;
            case kRtcpPtApp:
                produced = ParseAPP(header);
                if (!produced) {
                    VRTP_TRACE(VRTP_LOG_WARNING, "ParseAPP Packet fail!");
                }
                break;
            case kRtcpPtRtpfb:
            case kRtcpPtPsfb:
                produced = ParseFBCommon(header);
                if (!produced) {
                    VRTP_TRACE(VRTP_LOG_WARNING, "ParseFBCommon Packet fail!");
                }
                break;
            case kRtcpPtXr:
                produced = ParseXR();
                if (!produced) {
                    VRTP_TRACE(VRTP_LOG_WARNING, "Parse XR Packet fail!");
                }
                break;
            default:
                // Types 193 to 199 pass the range check but have no parser, so they are stepped
                // over without an item.
                m_ptr = m_blockEnd;
                break;
        }
        if (produced) {
            return;
        }
    }
}

// m_splitMark is the number of reports still to come at which the reading changes to extended
// blocks. For an RR with 4 reports, 96 bytes after the header mean four standard blocks and a mark
// of 0; 64 bytes mean 2 * 24 + 2 * 8 and a mark of 2. An odd count gives the extra report to the
// standard half: 3 makes a mark of 1.
void RTCPParserV2::SetReportCount(uint8_t count, uint32_t headerSize)
{
    m_remaining = count;
    // A packet long enough for all its blocks at 24 bytes holds standard
    // blocks only (as every RFC 3550 peer sends them); a shorter one has the
    // stack's own layout, the last half as 8-byte extended blocks.
    const int32_t room = static_cast<int32_t>(m_blockEnd - m_ptr) - m_paddingCount - static_cast<int32_t>(headerSize);
    if (room >= static_cast<int32_t>(count * kReportBlockSize)) {
        m_splitMark = 0;
    } else {
        m_splitMark = static_cast<uint8_t>(count / 2);
    }
}

bool RTCPParserV2::ParseSR()
{
    const int32_t room = RoomAfterPadding();
    if (room < static_cast<int32_t>(kSrHeaderSize)) {
        VRTP_TRACE(VRTP_LOG_ERROR, "INVALID, length %d < 28", room);
        m_ptr = m_blockEnd;
        return false;
    }
    RtcpSrItem &sr = m_packet.sr;
    // The count as the header states it; the packet may turn out to hold fewer blocks.
    sr.reportCount = m_remaining;
    sr.senderSsrc = BufferToUWord32(m_ptr + 4);
    sr.ntpSeconds = BufferToUWord32(m_ptr + 8);
    sr.ntpFraction = BufferToUWord32(m_ptr + 12);
    sr.rtpTimestamp = BufferToUWord32(m_ptr + 16);
    sr.packetCount = BufferToUWord32(m_ptr + 20);
    sr.octetCount = BufferToUWord32(m_ptr + 24);
    m_packetType = RTCP_ITEM_SR;
    // Without reports, or with less than one word behind the header, the walk goes straight on to
    // the next packet.
    if (room >= 32 && m_remaining != 0) {
        m_ptr += kSrHeaderSize;
        m_state = STATE_REPORT_BLOCK;
    } else {
        m_state = STATE_TOP_LEVEL;
        m_ptr = m_blockEnd;
    }
    return true;
}

bool RTCPParserV2::ParseRR()
{
    const int32_t room = RoomAfterPadding();
    if (room < static_cast<int32_t>(kRrHeaderSize)) {
        VRTP_TRACE(VRTP_LOG_ERROR, "INVALID, length %d < 8", room);
        m_ptr = m_blockEnd;
        return false;
    }
    m_packet.rr.senderSsrc = BufferToUWord32(m_ptr + 4);
    m_packet.rr.reportCount = m_remaining;
    m_packetType = RTCP_ITEM_RR;
    if (room >= 12 && m_remaining != 0) {
        m_ptr += kRrHeaderSize;
    }
    // Set even for an RR without reports: the next call then finds m_remaining at 0 and ends the
    // packet through EndBlock, which also moves m_ptr.
    m_state = STATE_REPORT_BLOCK;
    return true;
}

bool RTCPParserV2::ParseReportBlockItem()
{
    if (BytesLeft() < static_cast<int32_t>(kReportBlockSize) || m_remaining == 0) {
        return EndBlock();
    }
    RtcpReportBlockItem &block = m_packet.reportBlock;
    block.ssrc = BufferToUWord32(m_ptr);
    block.fractionLost = m_ptr[4];
    block.cumulativeLost = BufferToUWord24(m_ptr + 5);
    block.extendedHighestSeq = BufferToUWord32(m_ptr + 8);
    block.jitter = BufferToUWord32(m_ptr + 12);
    block.lastSr = BufferToUWord32(m_ptr + 16);
    block.delaySinceLastSr = BufferToUWord32(m_ptr + 20);
    m_ptr += kReportBlockSize;
    --m_remaining;
    // With 4 reports and a mark of 2, the second standard block brings m_remaining to 2 and the
    // next call reads 8-byte blocks. With a mark of 0 the change comes after the last block, and
    // the extended parser then only ends the packet.
    if (m_remaining == m_splitMark) {
        m_state = STATE_EXT_REPORT_BLOCK;
    }
    if (m_remaining == 0) {
        // After the last block the rest of the packet is passed over.
        m_ptr = m_blockEnd;
    }
    m_packetType = RTCP_ITEM_REPORT_BLOCK;
    return true;
}

bool RTCPParserV2::ParseExtendedReportBlockItem()
{
    if (BytesLeft() < static_cast<int32_t>(kExtReportBlockSize) || m_remaining == 0) {
        return EndBlock();
    }
    RtcpExtReportBlockItem &block = m_packet.extReportBlock;
    block.ssrc = BufferToUWord32(m_ptr);
    block.value1 = m_ptr[4];
    block.value2 = static_cast<uint16_t>(m_ptr[5] >> 4);
    // value2 and value3 share byte 5: bytes 0xA1 0x2C give value2 = 10 and value3 = 0x12C = 300.
    block.value3 = static_cast<uint16_t>((m_ptr[5] & 0x0F) << 8 | m_ptr[6]);
    block.value4 = m_ptr[7];
    m_ptr += kExtReportBlockSize;
    --m_remaining;
    if (m_remaining == 0) {
        m_state = STATE_TOP_LEVEL;
        m_ptr = m_blockEnd;
    }
    m_packetType = RTCP_ITEM_EXT_REPORT_BLOCK;
    return true;
}

bool RTCPParserV2::ParseSDES()
{
    const int32_t room = RoomAfterPadding();
    if (room < 8) {
        VRTP_TRACE(VRTP_LOG_ERROR, "INVALID, length %d < 8", room);
        return EndBlock();
    }
    m_ptr += 4;
    m_state = STATE_SDES_CHUNK;
    m_packetType = RTCP_ITEM_SDES;
    return true;
}

// Reports only chunks that carry a CNAME; one without is read to its end and dropped, along with
// its round-trip time, and the loop tries the next. A malformed item gives up the rest of the
// packet, as the start of the next chunk can no longer be found.
bool RTCPParserV2::ParseSDESChunk()
{
    while (m_remaining > 0) {
        --m_remaining;
        if (BytesLeft() < 4) {
            return EndBlock();
        }
        RtcpSdesChunkItem &chunk = m_packet.sdesChunk;
        chunk.ssrc = BufferToUWord32(m_ptr);
        // The union still holds the previous item, so the fields that a chunk may leave out are
        // reset here.
        chunk.cnameLength = 0;
        chunk.cname[0] = '\0';
        chunk.rtt = 0;
        m_ptr += 4;
        const uint8_t *items = m_ptr;
        bool hasCname = false;
        for (;;) {
            const int ret = ParseSDESItem(hasCname);
            if (ret < 0) {
                return EndBlock();
            }
            if (ret == 0) {
                break;
            }
        }
        // Zero bytes up to the next 32-bit boundary from the item list.
        const std::ptrdiff_t used = m_ptr - items;
        // A CNAME of 6 characters uses 2 + 6 bytes plus the end mark, 9 in all, so 3 more are
        // skipped; one of 5 characters uses 8 and none are. The outer remainder turns a full 4
        // into 0.
        const std::ptrdiff_t pad = (4 - used % 4) % 4;
        m_ptr = m_blockEnd - m_ptr < pad ? m_blockEnd : m_ptr + pad;
        if (hasCname) {
            m_packetType = RTCP_ITEM_SDES_CHUNK;
            return true;
        }
    }
    return EndBlock();
}

// Returns 1 when an item was read or passed over, 0 at the end mark and -1 when the list is cut
// short or malformed. Item types other than CNAME and PRIV are stepped over by their length.
int RTCPParserV2::ParseSDESItem(bool &hasCname)
{
    if (BytesLeft() < 1) {
        return -1;
    }
    const uint8_t type = m_ptr[0];
    if (type == kSdesEnd) {
        ++m_ptr;
        return 0;
    }
    if (BytesLeft() < 2) {
        return -1;
    }
    const uint8_t length = m_ptr[1];
    const uint8_t *value = m_ptr + 2;
    if (BytesLeft() < 2 + length) {
        return -1;
    }
    RtcpSdesChunkItem &chunk = m_packet.sdesChunk;
    if (type == kSdesCname) {
        // The item must end before the packet's last byte.
        if (BytesLeft() <= 2 + length) {
            return -1;
        }
        for (uint32_t i = 0; i < length; ++i) {
            const uint8_t c = value[i];
            // One character outside this set rejects the chunk. As zero bytes are refused too,
            // cnameLength equals the string length of cname.
            if (c < 0x20 || c > 0x7B || c == '%' || c == '\\') {
                return -1;
            }
            chunk.cname[i] = static_cast<char>(c);
        }
        // length comes from one byte, so at most 255, and the terminator still fits in the
        // 256-byte array.
        chunk.cname[length] = '\0';
        chunk.cnameLength = length;
        hasCname = true;
    } else if (type == kSdesPriv) {
        // value[0] is the prefix length, and the prefix must fit behind it. This also covers the
        // comparison below: a prefix of 3 requires a length of at least 4.
        if (length < 1 || value[0] >= length) {
            return -1;
        }
        const uint8_t prefixLength = value[0];
        if (prefixLength == 3 && std::memcmp(value + 1, "RTT", 3) == 0) {
            uint32_t rtt = 0;
            // What follows the prefix is a decimal number in text: length 7 with 3, "RTT", "120"
            // gives 120. An empty number gives 0.
            for (uint32_t i = 1 + prefixLength; i < length; ++i) {
                if (value[i] < '0' || value[i] > '9') {
                    return -1;
                }
                rtt = rtt * 10 + static_cast<uint32_t>(value[i] - '0');
            }
            chunk.rtt = rtt;
        }
    }
    m_ptr += 2 + length;
    return 1;
}

bool RTCPParserV2::ParseBYE()
{
    m_ptr += 4;
    m_state = STATE_BYE;
    // BYE has no separate header item, so the first call already delivers the SSRC.
    return ParseBYEItem();
}

bool RTCPParserV2::ParseBYEItem()
{
    if (RoomAfterPadding() < 4 || m_remaining == 0) {
        return EndBlock();
    }
    // Only the first SSRC is reported.
    m_packet.bye.ssrc = BufferToUWord32(m_ptr);
    // Steps over the whole SSRC list: a count of 3 skips 12 bytes. With m_remaining at 0, the next
    // call ends the packet and passes over any reason text.
    const int32_t skip = static_cast<int32_t>(m_remaining) * 4;
    m_ptr = BytesLeft() >= skip ? m_ptr + skip : m_blockEnd;
    m_remaining = 0;
    m_packetType = RTCP_ITEM_BYE;
    return true;
}

// Yields the item that opens a feedback packet and picks the state for its entries. The count
// field holds the feedback format, whose meaning depends on the packet type: format 1 is a NACK
// under RTPFB and a PLI under PSFB. A format with no item type drops the packet, so the state
// chosen beside it is never used.
bool RTCPParserV2::ParseFBCommon(const RTCPCommonHeader &header)
{
    const int32_t room = RoomAfterPadding();
    if (room < 12) {
        VRTP_TRACE(VRTP_LOG_ERROR, "INVALID, length %d < 12", room);
        return EndBlock();
    }
    const uint32_t sender = BufferToUWord32(m_ptr + 4);
    const uint32_t media = BufferToUWord32(m_ptr + 8);
    m_packet.feedback.senderSsrc = sender;
    m_packet.feedback.mediaSsrc = media;
    const bool rtpfb = header.packetType == kRtcpPtRtpfb;
    RtcpItemType type = RTCP_ITEM_NONE;
    uint32_t next = STATE_TOP_LEVEL;
    switch (header.count) {
        case 1:
            type = rtpfb ? RTCP_ITEM_NACK : RTCP_ITEM_PLI;
            next = rtpfb ? STATE_NACK_ITEM : STATE_TOP_LEVEL;
            if (rtpfb) {
                // A NACK item carries the sender's SSRC in both fields; the packet's media SSRC is
                // not handed out.
                m_packet.feedback.mediaSsrc = sender;
            }
            break;
        case 2:
            type = rtpfb ? RTCP_ITEM_NONE : RTCP_ITEM_SLI;
            next = STATE_SLI_ITEM;
            break;
        case 3:
            type = rtpfb ? RTCP_ITEM_TMMBR : RTCP_ITEM_RPSI;
            next = rtpfb ? STATE_TMMBR_ITEM : STATE_RPSI_ITEM;
            break;
        case 4:
            type = rtpfb ? RTCP_ITEM_TMMBN : RTCP_ITEM_FIR;
            next = rtpfb ? STATE_TMMBN_ITEM : STATE_FIR_ITEM;
            break;
        case 5:
            type = rtpfb ? RTCP_ITEM_RTPFB_FMT5 : RTCP_ITEM_NONE;
            next = STATE_TOP_LEVEL;
            break;
        case 6:
            type = rtpfb ? RTCP_ITEM_NONE : RTCP_ITEM_RPSI_ACK;
            next = STATE_RPSI_ACK_ITEM;
            break;
        default:
            break;
    }
    if (type == RTCP_ITEM_NONE) {
        VRTP_TRACE(VRTP_LOG_ERROR, "INVALID, header.IC %d", header.count);
        return EndBlock();
    }
    m_ptr += 12;
    m_state = next;
    m_packetType = type;
    return true;
}

// Gives one entry per call and stays in its state, so the list ends when fewer than 4 bytes remain
// before the padding. The other feedback entry parsers work the same way.
bool RTCPParserV2::ParseNACKItem()
{
    if (RoomAfterPadding() < 4) {
        return EndBlock();
    }
    m_packet.nack.pid = BufferToUWord16(m_ptr);
    m_packet.nack.blp = BufferToUWord16(m_ptr + 2);
    VRTP_TRACE(VRTP_LOG_DEBUG, "RecRTCP_Nack_Log:PacketID[%d] BitMask[0x%x]", m_packet.nack.pid, m_packet.nack.blp);
    m_ptr += 4;
    m_packetType = RTCP_ITEM_NACK_ITEM;
    return true;
}

// TMMBR and TMMBN entries have the same layout, so the caller passes in the item type to report.
bool RTCPParserV2::ParseTMMBItem(RtcpItemType type)
{
    if (RoomAfterPadding() < 8) {
        return EndBlock();
    }
    RtcpTmmbItem &item = m_packet.tmmb;
    item.ssrc = BufferToUWord32(m_ptr);
    // The exponent is read with five of its six bits.
    const uint32_t exponent = (m_ptr[4] >> 2) & 0x1FU;
    // The 17-bit mantissa is spread over three bytes: 2 bits, 8 bits and 7 bits. The lowest bit of
    // byte 6 already belongs to the 9-bit overhead.
    const uint32_t mantissa = (static_cast<uint32_t>(m_ptr[4] & 0x03) << 15) | (static_cast<uint32_t>(m_ptr[5]) << 7) |
                              (m_ptr[6] >> 1);
    item.overhead = (static_cast<uint32_t>(m_ptr[6] & 0x01) << 8) | m_ptr[7];
    // Widened to 64 bits before the shift, as 17 bits moved by up to 31 need 48. A mantissa of
    // 125000 with exponent 3 is 1000000 bit/s, reported as 1000.
    item.bitrateKbps = static_cast<uint32_t>((static_cast<uint64_t>(mantissa) << exponent) / 1000);
    m_ptr += 8;
    m_packetType = type;
    return true;
}

bool RTCPParserV2::ParseSLIItem()
{
    if (BytesLeft() < 4) {
        return EndBlock();
    }
    const uint32_t word = BufferToUWord32(m_ptr);
    // The word splits into 13, 13 and 6 bits: 0x00080085 gives first 1, number 2 and pictureId 5.
    m_packet.sli.first = static_cast<uint16_t>(word >> 19);
    m_packet.sli.number = static_cast<uint16_t>((word >> 6) & 0x1FFF);
    m_packet.sli.pictureId = static_cast<uint8_t>(word & 0x3F);
    m_ptr += 4;
    m_packetType = RTCP_ITEM_SLI_ITEM;
    return true;
}

// The opening item and the values share the type RTCP_ITEM_RPSI: the first one after a packet's
// header fills feedback, those after it fill rpsi.value in the same memory, so a caller can tell
// them apart only by their order.
bool RTCPParserV2::ParseRPSIItem()
{
    if (RoomAfterPadding() < 4) {
        return EndBlock();
    }
    m_packet.rpsi.value = BufferToUWord32(m_ptr);
    m_ptr += 4;
    m_packetType = RTCP_ITEM_RPSI;
    return true;
}

bool RTCPParserV2::ParseRPSIAckItem()
{
    const int32_t room = RoomAfterPadding();
    // More than 32 bytes before the padding drops the packet without a value.
    if (room < 4 || room > 32) {
        return EndBlock();
    }
    m_packet.rpsi.value = BufferToUWord32(m_ptr);
    m_ptr += 4;
    m_packetType = RTCP_ITEM_RPSI_ACK;
    return true;
}

bool RTCPParserV2::ParseFIRItem()
{
    if (RoomAfterPadding() < 8) {
        return EndBlock();
    }
    m_packet.fir.ssrc = BufferToUWord32(m_ptr);
    m_packet.fir.sequenceNumber = m_ptr[4];
    // An entry takes 8 bytes; the three behind the sequence number are passed over.
    m_ptr += 8;
    m_packetType = RTCP_ITEM_FIR_ITEM;
    return true;
}

bool RTCPParserV2::ParseXR()
{
    const int32_t room = RoomAfterPadding();
    if (room < 8) {
        VRTP_TRACE(VRTP_LOG_ERROR, "INVALID, length %d < 8", room);
        return EndBlock();
    }
    // Kept outside the union, because each block's item overwrites m_packet and still has to name
    // the XR packet's sender.
    m_xrSsrc = BufferToUWord32(m_ptr + 4);
    m_packet.xr.ssrc = m_xrSsrc;
    // Marks this as the header item; a Loss RLE block comes later under the same type with
    // isLossRle set to 1.
    m_packet.xr.isLossRle = 0;
    m_packet.xr.chunkBytes = 0;
    m_ptr += 8;
    m_state = STATE_XR_BLOCK;
    m_packetType = RTCP_ITEM_XR;
    return true;
}

// The XR blocks one after another, each within the packet less its
// padding: a Loss RLE block takes the rest of the packet; an RRTR block is
// one item and a DLRR block one item per sub-block; a block of another type
// (or an RRTR or DLRR of a length its type does not have) is stepped over
// by its length; a block longer than the room left ends the packet.
bool RTCPParserV2::ParseXRItem()
{
    for (;;) {
        const int32_t room = RoomAfterPadding();
        if (room < 4) {
            // Reaching the packet's end after its blocks is not an error.
            if (room > 0) {
                VRTP_TRACE(VRTP_LOG_ERROR, "INVALID, length %d < 4", room);
            }
            return EndBlock();
        }
        const uint8_t blockType = m_ptr[0];
        const uint16_t blockLength = BufferToUWord16(m_ptr + 2);
        if (blockType == kXrBlockLossRle) {
            return ParseXRLossRle();
        }
        // The block length counts words after the 4-byte block header, so an RRTR with length 2
        // has 12 bytes.
        const int32_t blockBytes = 4 + 4 * static_cast<int32_t>(blockLength);
        if (blockBytes > room) {
            VRTP_TRACE(VRTP_LOG_ERROR, "INVALID, blockLength %d ", blockLength);
            return EndBlock();
        }
        if (blockType == kXrBlockRrtr && blockBytes == static_cast<int32_t>(kXrRrtrBlockSize)) {
            m_packet.rrtr.ssrc = m_xrSsrc;
            m_packet.rrtr.ntpSeconds = BufferToUWord32(m_ptr + 4);
            m_packet.rrtr.ntpFraction = BufferToUWord32(m_ptr + 8);
            m_ptr += kXrRrtrBlockSize;
            m_packetType = RTCP_ITEM_XR_RRTR;
            return true;
        }
        // A length of 6 words gives 28 bytes, thus two 12-byte sub-blocks. Length 0 would pass the
        // remainder test and is excluded by itself, so the call below finds at least one
        // sub-block.
        if (blockType == kXrBlockDlrr && blockLength != 0 && (blockBytes - 4) % kXrDlrrSubBlockSize == 0) {
            m_xrBlockEnd = m_ptr + blockBytes;
            m_ptr += 4;
            m_state = STATE_XR_DLRR;
            return ParseXRDlrrItem();
        }
        VRTP_TRACE(VRTP_LOG_DEBUG, "XR block type %d length %d skipped", blockType, blockLength);
        m_ptr += blockBytes;
    }
}

bool RTCPParserV2::ParseXRDlrrItem()
{
    // When the sub-blocks are used up, reading resumes at the block's recorded end in the same
    // call. The calls between this method and ParseXRItem do not nest further, since a DLRR block
    // entered there yields its first sub-block at once.
    if (m_xrBlockEnd == nullptr || m_xrBlockEnd > m_blockEnd ||
        m_xrBlockEnd - m_ptr < static_cast<std::ptrdiff_t>(kXrDlrrSubBlockSize)) {
        m_ptr = m_xrBlockEnd != nullptr && m_xrBlockEnd <= m_blockEnd ? m_xrBlockEnd : m_blockEnd;
        m_xrBlockEnd = nullptr;
        m_state = STATE_XR_BLOCK;
        return ParseXRItem();
    }
    RtcpDlrrItem &item = m_packet.dlrr;
    item.ssrc = m_xrSsrc;
    item.receiverSsrc = BufferToUWord32(m_ptr);
    item.lastRr = BufferToUWord32(m_ptr + 4);
    item.delaySinceLastRr = BufferToUWord32(m_ptr + 8);
    m_ptr += kXrDlrrSubBlockSize;
    m_packetType = RTCP_ITEM_XR_DLRR;
    return true;
}

bool RTCPParserV2::ParseXRLossRle()
{
    const uint8_t blockType = m_ptr[0];
    if (m_ptr[1] != 0) {
        VRTP_TRACE(VRTP_LOG_ERROR, "INVALID, blockType %d", blockType);
        return EndBlock();
    }
    const uint16_t blockLength = BufferToUWord16(m_ptr + 2);
    if ((blockLength & 0x3FFF) == 0x3FFF) {
        VRTP_TRACE(VRTP_LOG_ERROR, "INVALID, blockLength %d ", blockLength);
        return EndBlock();
    }
    m_ptr += 4;
    if (BytesLeft() < 8) {
        VRTP_TRACE(VRTP_LOG_ERROR, "INVALID, length %d < 8", BytesLeft());
        return EndBlock();
    }
    RtcpLossRleItem &item = m_packet.lossRle;
    item.ssrc = m_xrSsrc;
    item.isLossRle = 1;
    item.sourceSsrc = BufferToUWord32(m_ptr);
    item.beginSeq = BufferToUWord16(m_ptr + 4);
    item.endSeq = BufferToUWord16(m_ptr + 6);
    m_ptr += 8;
    // Not negative, since at least 8 bytes were left before the fixed fields were passed.
    const auto chunkBytes = static_cast<uint32_t>(BytesLeft());
    // Chunks beyond the 1492 bytes of the item are dropped; chunkBytes tells how many were kept.
    const uint32_t copied = chunkBytes < kRtcpLossRleBytes ? chunkBytes : kRtcpLossRleBytes;
    if (copied > 0) {
        (void)memcpy_s(item.chunks, sizeof(item.chunks), m_ptr, copied);
    }
    item.chunkBytes = static_cast<uint16_t>(copied);
    m_ptr = m_blockEnd;
    m_packetType = RTCP_ITEM_XR;
    return true;
}

bool RTCPParserV2::ParseAPP(const RTCPCommonHeader &header)
{
    const int32_t room = RoomAfterPadding();
    if (room < 12) {
        VRTP_TRACE(VRTP_LOG_ERROR, "INVALID, length %d < 12", room);
        return EndBlock();
    }
    m_packet.app.subType = header.count;
    // The name is kept as a 32-bit number of its four characters; the SSRC in the word before it
    // is not handed out.
    m_packet.app.name = BufferToUWord32(m_ptr + 8);
    m_ptr += 12;
    m_state = STATE_APP_ITEM;
    m_packetType = RTCP_ITEM_APP;
    return true;
}

bool RTCPParserV2::ParseAPPItem()
{
    // The APP packet's own data, up to its end less padding.
    const int32_t room = RoomAfterPadding();
    // Less than one word of data yields no data item, so RTCP_ITEM_APP may stand alone.
    if (room <= 3) {
        return EndBlock();
    }
    const uint32_t copied = static_cast<uint32_t>(room) < kRtcpAppDataSize ? static_cast<uint32_t>(room)
                                                                            : kRtcpAppDataSize;
    if (memcpy_s(m_packet.appData.data, sizeof(m_packet.appData.data), m_ptr, copied) != 0) {
        VRTP_TRACE(VRTP_LOG_ERROR, "memcpy_s fails.");
        return EndBlock();
    }
    m_packet.appData.length = static_cast<uint16_t>(copied);
    // Data over 1500 bytes is cut, and the rest is passed over here instead of coming as a second
    // item.
    m_ptr = m_blockEnd;
    m_state = STATE_TOP_LEVEL;
    m_packetType = RTCP_ITEM_APP_ITEM;
    return true;
}

bool RTCPParserV2::ParseH261Fir()
{
    if (RoomAfterPadding() < 8) {
        return EndBlock();
    }
    m_packet.h261Fir.ssrc = BufferToUWord32(m_ptr + 4);
    m_ptr += 8;
    m_state = STATE_H261_FIR_ITEM;
    m_packetType = RTCP_ITEM_H261_FIR;
    return true;
}

// Yields nothing, so Iterate goes on to the top level within the same call.
bool RTCPParserV2::ParseH261FirItem()
{
    VRTP_TRACE(VRTP_LOG_INFO, "not support ParseH261FirItem");
    m_state = STATE_TOP_LEVEL;
    return false;
}

RTCPPacketIterator::RTCPPacketIterator(const uint8_t *data, uint16_t length)
    : m_data(data), m_end(data != nullptr ? data + length : nullptr), m_current(nullptr), m_length(length)
{
}

const RTCPCommonHeader *RTCPPacketIterator::Begin()
{
    m_current = m_data;
    return Iterate();
}

// Returns a pointer to the one header member, which the next successful call overwrites. m_current
// already stands behind the returned packet, so its start is m_current less lengthInOctets. After
// the end, or before Begin, m_current is null and the result stays null until Begin is called.
const RTCPCommonHeader *RTCPPacketIterator::Iterate()
{
    if (m_current == nullptr ||
        !RTCPParseCommonHeader(m_current, m_end, m_paddingCount, m_length, m_header) ||
        m_current + m_header.lengthInOctets > m_end) {
        m_current = nullptr;
        return nullptr;
    }
    m_current += m_header.lengthInOctets;
    return &m_header;
}

}  // namespace vrtp
