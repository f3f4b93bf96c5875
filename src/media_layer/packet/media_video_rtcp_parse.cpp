// Block parsers of the compound RTCP split (see media_video_rtcp_parse.h).
#include "media_layer/packet/media_video_rtcp_parse.h"

#include "media_layer/common/media_log.h"
#include "support/securec.h"

namespace {

constexpr uint32_t kHeaderLen = 4;
constexpr uint32_t kSrHeadLen = 28;
constexpr uint32_t kRrHeadLen = 8;
constexpr uint32_t kReportLen = 24;
constexpr uint32_t kFbHeadLen = 12;
constexpr uint32_t kFciLen = 8;
constexpr uint32_t kFciPacketLen = kFbHeadLen + kFciLen;
constexpr uint32_t kXrHeadLen = 8;
constexpr uint8_t kXrRrtr = 4;
constexpr uint8_t kXrDlrr = 5;
// A 4-byte block header and an 8-byte timestamp; the DLRR sub-block length below leaves out the
// block header.
constexpr uint32_t kXrRrtrLen = 12;
constexpr uint32_t kXrDlrrSubLen = 12;

// The length the header announces, checked against the packet.
uint32_t MeasureBlock(const uint8_t *block, uint32_t remaining, uint32_t *blockLen)
{
    if (block == nullptr || blockLen == nullptr || remaining < kHeaderLen) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "pktLen(%u) beyond maxPktLen(%u) !", kHeaderLen, remaining);
        return 1;
    }
    // The length field holds 32-bit words minus one, so 0 means 4 bytes and the result is never 0.
    // The largest value, 65535, gives 262144, which is why the sum is made in 32 bits and not in
    // 16.
    const uint32_t len = (static_cast<uint32_t>(RtcpRead16(block + 2)) + 1) * 4;
    if (len > remaining) {
        // Malformed from the wire (or protected RTCP met before the receive
        // key is set): dropped.
        MEDIA_LOGW(MEDIA_MODULE_VIDEO, "pktLen(%u) beyond maxPktLen(%u) !", len, remaining);
        return 1;
    }
    *blockLen = len;
    return 0;
}

// The block length without its padding; 1 when the padding leaves less
// than the type's head.
uint32_t ValidLength(const uint8_t *block, uint32_t blockLen, uint32_t minLen, uint32_t *valid)
{
    uint32_t len = blockLen;
    if ((block[0] & 0x20) != 0) {
        // The last octet of a padded block counts the padding, itself included: 32 bytes ending in
        // 4 leave 28. A count of 0 leaves the length unchanged and is refused just below; a count
        // of the whole block or more becomes 0 and fails the head test.
        const uint32_t pad = block[blockLen - 1];
        len = pad < blockLen ? blockLen - pad : 0;
        if (len >= blockLen) {
            MEDIA_LOGE(MEDIA_MODULE_VIDEO, "vallidPktlen(%u) beyond pktLen(%u) !", len, blockLen);
            return 1;
        }
    }
    if (len < minLen) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "vallidPktlen(%u) below the %u bytes of its head", len, minLen);
        return 1;
    }
    *valid = len;
    return 0;
}

// The next free entry, or null when the table is full.
RtcpSingleBlock *NextEntry(RtcpSingleBlock *table, uint32_t *count, uint32_t capacity)
{
    if (*count >= capacity) {
        return nullptr;
    }
    RtcpSingleBlock *entry = &table[*count];
    ++*count;
    // Tables are reused, so the descriptive fields are cleared here. aucData is not: bytes past
    // usLen may be left from an earlier packet.
    entry->ucType = 0;
    entry->ucFmt = 0;
    entry->uiSsrc = 0;
    entry->uiValue = 0;
    entry->usLen = 0;
    return entry;
}

// The entry for a whole block, or null when the table is full or the block
// does not fit a single-stream packet (it is dropped, never cut).
RtcpSingleBlock *WholeBlockEntry(RtcpSingleBlock *table, uint32_t *count, uint32_t capacity, const uint8_t *data,
                                 uint32_t len)
{
    // Tested before an entry is taken, so a block that is dropped for its size does not use up a
    // place in the table.
    if (len > RTCP_SINGLE_MAX_LEN) {
        MEDIA_LOGW(MEDIA_MODULE_VIDEO, "block of %u bytes does not fit a packet, dropped", len);
        return nullptr;
    }
    RtcpSingleBlock *entry = NextEntry(table, count, capacity);
    if (entry != nullptr) {
        CheckSafeFuncRet("WholeBlockEntry", "memcpy_s",
                         memcpy_s(entry->aucData, sizeof(entry->aucData), data, len), MEDIA_MODULE_VIDEO);
        entry->usLen = static_cast<uint16_t>(len);
    }
    return entry;
}

// The SR and RR scheme: a head entry for the first report of the compound,
// one entry per report block when the count matches the length.
uint32_t ParseReport(const uint8_t *block, uint32_t *blockLen, RtcpSingleBlock *table, uint32_t *count,
                     uint32_t capacity, uint32_t remaining, uint8_t type, uint32_t headLen)
{
    uint32_t len = 0;
    uint32_t valid = 0;
    // The order matters: MeasureBlock proves that the block lies within the packet before
    // ValidLength reads its last octet. The caller's *blockLen is set once both have passed, and
    // before any table work, so a full table does not keep the caller from stepping on.
    if (table == nullptr || count == nullptr || MeasureBlock(block, remaining, &len) != 0 ||
        ValidLength(block, len, headLen, &valid) != 0) {
        return 1;
    }
    *blockLen = len;
    // The count runs over the whole compound, so a second SR or RR adds no head. The head keeps
    // uiSsrc 0 and a report count of 0, and carries the sender's part even when there are no
    // report blocks. An SR with 2 reports on an empty table makes 3 entries: 28, 52 and 52 bytes.
    if (*count == 0) {
        RtcpSingleBlock *head = NextEntry(table, count, capacity);
        if (head != nullptr) {
            head->ucType = type;
            head->aucData[0] = 0x80;
            head->aucData[1] = type;
            RtcpWrite16(head->aucData + 2, headLen / 4 - 1);
            (void)memcpy_s(head->aucData + 4, sizeof(head->aucData) - 4, block + 4, headLen - 4);
            head->usLen = static_cast<uint16_t>(headLen);
        }
    }
    const uint32_t reports = block[0] & 0x1F;
    // Compared without padding: an SR with 2 reports must have exactly 28 + 48 = 76 bytes. On a
    // mismatch the reports are left out, but the block still counts as parsed. The equality also
    // bounds the reads in the loop below.
    if (reports == 0 || valid != headLen + kReportLen * reports) {
        return 0;
    }
    for (uint32_t i = 0; i < reports; ++i) {
        RtcpSingleBlock *entry = NextEntry(table, count, capacity);
        // Reports that find no room are dropped without an error; those already split off stay in
        // the table.
        if (entry == nullptr) {
            break;
        }
        const uint8_t *report = block + headLen + kReportLen * i;
        entry->ucType = type;
        entry->uiSsrc = RtcpRead32(report);
        // Version 2 with a report count of 1. Each entry becomes a complete packet of its own,
        // with the sender's part copied again: an RR entry has 8 + 24 = 32 bytes and a length word
        // of 7.
        entry->aucData[0] = 0x81;
        entry->aucData[1] = type;
        RtcpWrite16(entry->aucData + 2, (headLen + kReportLen) / 4 - 1);
        (void)memcpy_s(entry->aucData + 4, sizeof(entry->aucData) - 4, block + 4, headLen - 4);
        (void)memcpy_s(entry->aucData + headLen, sizeof(entry->aucData) - headLen, report, kReportLen);
        entry->usLen = static_cast<uint16_t>(headLen + kReportLen);
    }
    return 0;
}

// One 20-byte feedback packet per FCI entry: the received first octet and
// the two SSRCs, then the entry.
void SplitFci(const uint8_t *block, uint32_t valid, uint8_t type, RtcpSingleBlock *table, uint32_t *count,
              uint32_t capacity, bool bitrate)
{
    // Both callers have checked valid against the 12-byte head, so the subtraction cannot wrap. A
    // list that is no multiple of 8 yields no entries, while the parser still returns 0.
    if ((valid - kFbHeadLen) % kFciLen != 0) {
        return;
    }
    const uint32_t entries = (valid - kFbHeadLen) / kFciLen;
    for (uint32_t i = 0; i < entries; ++i) {
        RtcpSingleBlock *entry = NextEntry(table, count, capacity);
        if (entry == nullptr) {
            return;
        }
        const uint8_t *fci = block + kFbHeadLen + kFciLen * i;
        entry->ucType = type;
        entry->ucFmt = block[0] & 0x1F;
        // The stream is named by the FCI entry and not by the media SSRC of the head, so one
        // packet can address several streams: valid 28 gives 2 entries.
        entry->uiSsrc = RtcpRead32(fci);
        // A FIR entry has a sequence number in its second word and no bit rate, so its uiValue
        // stays 0.
        entry->uiValue = bitrate ? RtcpMxTbrToKbps(RtcpRead32(fci + 4)) : 0;
        entry->aucData[0] = block[0];
        entry->aucData[1] = type;
        RtcpWrite16(entry->aucData + 2, kFciPacketLen / 4 - 1);
        (void)memcpy_s(entry->aucData + 4, sizeof(entry->aucData) - 4, block + 4, 8);
        (void)memcpy_s(entry->aucData + kFbHeadLen, sizeof(entry->aucData) - kFbHeadLen, fci, kFciLen);
        entry->usLen = static_cast<uint16_t>(kFciPacketLen);
    }
}

}  // namespace

// Undoes RtcpKbpsToMxTbr: 0x13E80000 has exponent 4 and mantissa 128000, and 128000 * 16 / 1024 is
// 2000. The low 9 bits, the overhead, are ignored, and rates below 1024 bit/s come out as 0.
uint32_t RtcpMxTbrToKbps(uint32_t word)
{
    const uint32_t exponent = word >> 26;
    const uint64_t mantissa = (word >> 9) & 0x1FFFFU;
    // Up to 17 + 63 bits: shifted in two steps so nothing is lost below the
    // saturation point.
    if (exponent >= 47) {
        return mantissa == 0 ? 0 : 0xFFFFFFFFU;
    }
    const uint64_t kbps = (mantissa << exponent) >> 10;
    return kbps > 0xFFFFFFFFULL ? 0xFFFFFFFFU : static_cast<uint32_t>(kbps);
}

// Returns 1 when the header is recognised and 0 otherwise, the reverse of the parsers, where 0 is
// success. *type is written only on a match.
uint32_t CheckPacketHeader(const uint8_t *block, uint32_t remaining, uint8_t *type)
{
    if (block == nullptr || type == nullptr || remaining < kHeaderLen) {
        return 0;
    }
    // Only the top bit is tested, not the full two-bit version. The ARQ form starts with 0x01, so
    // the two cannot be confused.
    if ((block[0] & 0x80) != 0) {
        *type = block[1];
        return 1;
    }
    if (block[0] == 0x01) {
        if (block[1] == 'A' && block[2] == 'R' && block[3] == 'Q') {
            *type = RTCP_TYPE_ARQ;
            return 1;
        }
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "RFC Version error too !");
    }
    return 0;
}

uint32_t VME_ParseSRPacket(const uint8_t *block, uint32_t *blockLen, RtcpSingleBlock *table, uint32_t *count,
                           uint32_t capacity, uint32_t remaining)
{
    return ParseReport(block, blockLen, table, count, capacity, remaining, RTCP_TYPE_SR, kSrHeadLen);
}

uint32_t VME_ParseRRPacket(const uint8_t *block, uint32_t *blockLen, RtcpSingleBlock *table, uint32_t *count,
                           uint32_t capacity, uint32_t remaining)
{
    return ParseReport(block, blockLen, table, count, capacity, remaining, RTCP_TYPE_RR, kRrHeadLen);
}

uint32_t VME_ParseSDESPacket(const uint8_t *block, uint32_t *blockLen, RtcpSingleBlock *record, uint32_t *count,
                             uint32_t capacity, uint32_t remaining)
{
    // The capacity matters only as zero or not, because this parser uses just the first entry of
    // the record.
    if (capacity == 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "rtcpDataLen(%u) is 0 !", capacity);
        return 1;
    }
    uint32_t len = 0;
    if (record == nullptr || count == nullptr || MeasureBlock(block, remaining, &len) != 0) {
        return 1;
    }
    // Tested here although WholeBlockEntry tests it too: with this check passed and a fresh count
    // of 0 against a capacity of 1, the entry below cannot be null and is used without a test. An
    // oversized SDES therefore fails the call, where an oversized NACK is merely dropped.
    if (len > RTCP_SINGLE_MAX_LEN) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "SDES of %u bytes does not fit a packet", len);
        return 1;
    }
    *blockLen = len;
    // A local count makes each SDES land in record[0], so a later one in the compound replaces the
    // earlier.
    uint32_t none = 0;
    RtcpSingleBlock *entry = WholeBlockEntry(record, &none, 1, block, len);
    entry->ucType = RTCP_TYPE_SDES;
    *count = 1;
    return 0;
}

// BYE and APP blocks are only measured, so the caller can step over them; nothing of their content
// is recorded.
uint32_t VME_ParseBYEPacket(const uint8_t *block, uint32_t *blockLen, uint32_t remaining)
{
    return MeasureBlock(block, remaining, blockLen);
}

uint32_t VME_ParseAPPPacket(const uint8_t *block, uint32_t *blockLen, uint32_t remaining)
{
    return MeasureBlock(block, remaining, blockLen);
}

uint32_t VME_ParseXRPacket(const uint8_t *block, uint32_t *blockLen, RtcpSingleBlock *record, uint32_t remaining)
{
    uint32_t len = 0;
    uint32_t valid = 0;
    if (record == nullptr || MeasureBlock(block, remaining, &len) != 0 ||
        ValidLength(block, len, kXrHeadLen, &valid) != 0) {
        return 1;
    }
    *blockLen = len;
    uint8_t *out = record->aucData;
    // The first 8 bytes of out are kept free for the packet head, which is written after the loop,
    // when the total length is known.
    uint32_t outLen = kXrHeadLen;
    for (uint32_t at = kXrHeadLen; at + 4 <= valid;) {
        const uint8_t type = block[at];
        const uint32_t size = 4 + 4 * static_cast<uint32_t>(RtcpRead16(block + at + 2));
        // The loop condition guarantees at + 4 <= valid, so the subtraction cannot wrap. Blocks
        // copied before an overlong one are still carried on.
        if (size > valid - at) {
            MEDIA_LOGW(MEDIA_MODULE_VIDEO, "xr block of %u bytes beyond its packet, the rest skipped", size);
            break;
        }
        // An RRTR must have its exact size; a DLRR needs one or more whole sub-blocks, so 4 + 24 =
        // 28 bytes passes and 20 does not. Other XR types are skipped.
        const bool kept = (type == kXrRrtr && size == kXrRrtrLen) ||
                          (type == kXrDlrr && size > 4 && (size - 4) % kXrDlrrSubLen == 0);
        // A block that would exceed the packet limit is left out by itself; the loop goes on, and
        // a smaller one after it can still fit.
        if (kept && outLen + size <= RTCP_SINGLE_MAX_LEN) {
            (void)memcpy_s(out + outLen, sizeof(record->aucData) - outLen, block + at, size);
            outLen += size;
        }
        at += size;
    }
    // Nothing has been written to the record at this point, so it keeps its former content
    // although the call returns 0.
    if (outLen == kXrHeadLen) {
        return 0;  // nothing of it is carried on
    }
    out[0] = 0x80;
    out[1] = RTCP_TYPE_XR;
    // With a single RRTR the packet has 8 + 12 = 20 bytes and a length word of 4.
    RtcpWrite16(out + 2, outLen / 4 - 1);
    (void)memcpy_s(out + 4, sizeof(record->aucData) - 4, block + 4, 4);
    record->ucType = RTCP_TYPE_XR;
    record->uiSsrc = 0;
    record->usLen = static_cast<uint16_t>(outLen);
    return 0;
}

uint32_t VME_ParseRTPFBPacket(const uint8_t *block, uint32_t *blockLen, RtcpSingleBlock *nackTable,
                              uint32_t *nackCount, RtcpSingleBlock *tmmbTable, uint32_t *tmmbCount,
                              uint32_t capacity, uint32_t remaining)
{
    uint32_t len = 0;
    uint32_t valid = 0;
    if (nackTable == nullptr || nackCount == nullptr || tmmbTable == nullptr || tmmbCount == nullptr ||
        MeasureBlock(block, remaining, &len) != 0 || ValidLength(block, len, kFbHeadLen, &valid) != 0) {
        return 1;
    }
    *blockLen = len;
    const uint32_t fmt = block[0] & 0x1FU;
    // A NACK is kept whole and filed under the media SSRC of its head, since its FCI words name
    // packets and not streams. TMMBR and TMMBN are split by entry into the other table. Other
    // formats are only measured.
    if (fmt == RTCP_FMT_NACK) {
        RtcpSingleBlock *entry = WholeBlockEntry(nackTable, nackCount, capacity, block, len);
        if (entry != nullptr) {
            entry->ucType = RTCP_TYPE_RTPFB;
            entry->ucFmt = static_cast<uint8_t>(fmt);
            entry->uiSsrc = RtcpRead32(block + 8);
        }
    } else if (fmt == RTCP_FMT_TMMBR || fmt == RTCP_FMT_TMMBN) {
        SplitFci(block, valid, RTCP_TYPE_RTPFB, tmmbTable, tmmbCount, capacity, true);
    }
    return 0;
}

uint32_t VME_ParsePSFBPacket(const uint8_t *block, uint32_t *blockLen, RtcpSingleBlock *table, uint32_t *count,
                             uint32_t capacity, uint32_t remaining)
{
    uint32_t len = 0;
    uint32_t valid = 0;
    if (table == nullptr || count == nullptr || MeasureBlock(block, remaining, &len) != 0 ||
        ValidLength(block, len, kFbHeadLen, &valid) != 0) {
        return 1;
    }
    *blockLen = len;
    const uint32_t fmt = block[0] & 0x1FU;
    // A FIR is split per stream, while an RPSI stays in one piece. Formats such as PLI add no
    // entry, but *blockLen is set for them as well.
    if (fmt == RTCP_FMT_FIR) {
        SplitFci(block, valid, RTCP_TYPE_PSFB, table, count, capacity, false);
    } else if (fmt == RTCP_FMT_RPSI) {
        RtcpSingleBlock *entry = WholeBlockEntry(table, count, capacity, block, valid);
        if (entry != nullptr) {
            entry->ucType = RTCP_TYPE_PSFB;
            entry->ucFmt = static_cast<uint8_t>(fmt);
            entry->uiSsrc = RtcpRead32(block + 8);
            MEDIA_LOGI(MEDIA_MODULE_VIDEO, "parse rpsi media ssrc : %u length:%u", entry->uiSsrc, valid);
        }
    }
    return 0;
}

uint32_t VME_ParseARQPacket(const uint8_t *block, uint32_t *blockLen, RtcpSingleBlock *table, uint32_t *count,
                            uint32_t capacity, uint32_t remaining)
{
    if (block == nullptr || blockLen == nullptr || table == nullptr || count == nullptr ||
        remaining < RTCP_ARQ_LEN_OFFSET + 2) {
        return 1;
    }
    // ARQ has its own length field, which counts bytes, not words minus one. *blockLen receives it
    // before the range checks, so unlike in the other parsers it is also set when the length is
    // refused.
    const uint32_t len = RtcpRead16(block + RTCP_ARQ_LEN_OFFSET);
    *blockLen = len;
    // A zero length is reported as success with *blockLen 0 and no entry, so a caller stepping by
    // *blockLen makes no progress here.
    if (len == 0) {
        return 0;
    }
    if (len > remaining || len < RTCP_ARQ_MIN_LEN) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "pktLen(%u) beyond maxPktLen(%u) !", len, remaining);
        return 1;
    }
    RtcpSingleBlock *entry = WholeBlockEntry(table, count, capacity, block, len);
    if (entry != nullptr) {
        entry->ucType = RTCP_TYPE_ARQ;
        entry->uiSsrc = RtcpRead32(block + RTCP_ARQ_SSRC_OFFSET);
    }
    return 0;
}
