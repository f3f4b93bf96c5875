// Checks of the compound RTCP packets the video engine hands over for
// sending: TMMBR/TMMBN (which this layer makes itself), the FIR target, and
// reports whose first block names SSRC 0.
#include <cstring>

#include "media_layer/common/media_log.h"
#include "media_layer/video/media_video_base.h"
#include "media_layer/packet/media_video_rtcp_parse.h"

namespace {

constexpr uint32_t kTmmbrScratch = 15;
// Also the size of the shared table, so no capacity handed to ParsedLength may exceed it.
constexpr uint32_t kReportScratch = 30;
// An SR has 8 bytes of header and sender SSRC, then 20 bytes of sender info, before its first
// report block; an RR lacks the sender info.
constexpr uint32_t kSrFirstReportSsrc = 28;
constexpr uint32_t kRrFirstReportSsrc = 8;
constexpr uint32_t kFirFirstSsrc = 12;

// The parsers want a table to write entries into; the walkers only need
// the block lengths. One scratch table per sending thread, made once.
RtcpSingleBlock *Scratch()
{
    // The entries are overwritten by the next call on the same thread, since ParsedLength starts
    // its count at 0 each time. Nothing may hold on to them.
    thread_local RtcpSingleBlock table[kReportScratch];
    return table;
}

// The length of an SR, RR, SDES or PSFB block as its parser measures it;
// 0 when the block is malformed.
uint32_t ParsedLength(uint8_t type, const uint8_t *block, uint32_t remaining, uint32_t capacity)
{
    RtcpSingleBlock *table = Scratch();
    uint32_t count = 0;
    uint32_t blockLen = 0;
    // Starts as a failure, so a type without a case below yields 0. A full table is no failure:
    // the parsers still report the block length, and a small capacity does not stop the walk.
    uint32_t ret = 1;
    switch (type) {
        case RTCP_TYPE_SR:
            ret = VME_ParseSRPacket(block, &blockLen, table, &count, capacity, remaining);
            break;
        case RTCP_TYPE_RR:
            ret = VME_ParseRRPacket(block, &blockLen, table, &count, capacity, remaining);
            break;
        case RTCP_TYPE_SDES:
            ret = VME_ParseSDESPacket(block, &blockLen, table, &count, capacity, remaining);
            break;
        case RTCP_TYPE_PSFB:
            ret = VME_ParsePSFBPacket(block, &blockLen, table, &count, capacity, remaining);
            break;
        default:
            break;
    }
    // Both walkers subtract the result from their remaining bytes, so a larger value would wrap
    // the counter. A parsed block measures at least 4 bytes, which leaves 0 free to mean failure
    // and makes each step advance.
    if (ret != 0 || blockLen > remaining) {
        return 0;
    }
    return blockLen;
}

}  // namespace

uint32_t VideoGetRtcpBlockType(const uint8_t *packet, uint32_t length, uint8_t *type)
{
    if (packet == nullptr || type == nullptr) {
        return 0;
    }
    return CheckPacketHeader(packet, length, type);
}

uint32_t VideoIsArqPacket(const uint8_t *packet, uint32_t length)
{
    // Looks at octets 1 to 3 and ignores the first one, whereas CheckPacketHeader also wants that
    // to be 0x01.
    return packet != nullptr && length > 3 && std::memcmp(packet + 1, "ARQ", 3) == 0 ? 1U : 0U;
}

// Returns 1 when the first RTPFB block reached is a TMMBR or TMMBN; a NACK there ends the walk
// with 0. For the 44-byte compound of BuildTmmbrCompound, remaining goes 44, 36, 20, and the third
// block gives 1.
uint32_t VideoCheckTmmbrPacket(const uint8_t *packet, uint32_t length, uint32_t *firSsrc)
{
    const uint8_t *block = packet;
    uint32_t remaining = length;
    while (remaining > 0) {
        uint8_t type = 0;
        if (VideoGetRtcpBlockType(block, remaining, &type) == 0) {
            return 0;
        }
        const uint32_t fmt = block[0] & 0x1FU;
        switch (type) {
            case RTCP_TYPE_RTPFB:
                return fmt == RTCP_FMT_TMMBR || fmt == RTCP_FMT_TMMBN ? 1U : 0U;
            case RTCP_TYPE_PSFB:
                // With firSsrc given, a FIR ends the walk, and *firSsrc stays unchanged if fewer
                // than 16 bytes remain. With a null firSsrc the FIR is stepped over like other
                // PSFB blocks.
                if (fmt == RTCP_FMT_FIR && firSsrc != nullptr) {
                    if (remaining >= kFirFirstSsrc + 4) {
                        *firSsrc = RtcpRead32(block + kFirFirstSsrc);
                    }
                    return 0;
                }
                [[fallthrough]];
            case RTCP_TYPE_SR:
            case RTCP_TYPE_RR:
            case RTCP_TYPE_SDES: {
                const uint32_t blockLen = ParsedLength(type, block, remaining, kTmmbrScratch);
                if (blockLen == 0) {
                    MEDIA_LOGW(MEDIA_MODULE_VIDEO, "rtcp block type %u unreadable, check ends", type);
                    return 0;
                }
                block += blockLen;
                remaining -= blockLen;
                break;
            }
            default:
                return 0;
        }
    }
    return 0;
}

// Writes 1 on a match and otherwise leaves *zeroSsrc alone, so the caller has to set it
// beforehand. An RTPFB or other unlisted block ends the walk, and reports behind it are not looked
// at.
void VideoCheckRtcpReportSsrc(const uint8_t *packet, uint32_t length, uint32_t *zeroSsrc)
{
    if (zeroSsrc == nullptr) {
        return;
    }
    const uint8_t *block = packet;
    uint32_t remaining = length;
    while (remaining > 0) {
        uint8_t type = 0;
        if (VideoGetRtcpBlockType(block, remaining, &type) == 0) {
            return;
        }
        if (type != RTCP_TYPE_SR && type != RTCP_TYPE_RR && type != RTCP_TYPE_SDES && type != RTCP_TYPE_PSFB) {
            return;
        }
        const uint32_t blockLen = ParsedLength(type, block, remaining, kReportScratch);
        if (blockLen == 0) {
            return;
        }
        const uint32_t reports = block[0] & 0x1FU;
        const uint32_t offset = type == RTCP_TYPE_SR ? kSrFirstReportSsrc : kRrFirstReportSsrc;
        // The count must be at least 1, or the bytes at offset are not a report SSRC. The length
        // test asks for 32 bytes in an SR and 12 in an RR before the word is read.
        if ((type == RTCP_TYPE_SR || type == RTCP_TYPE_RR) && reports >= 1 && blockLen >= offset + 4 &&
            RtcpRead32(block + offset) == 0) {
            *zeroSsrc = 1;
            return;
        }
        block += blockLen;
        remaining -= blockLen;
    }
}
