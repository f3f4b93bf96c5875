#include "relay_rtp.h"

#include <vector>

namespace media_relay {

namespace {

constexpr uint8_t kRtcpSr = 200;
constexpr uint8_t kRtcpRr = 201;
constexpr uint8_t kRtcpBye = 203;
constexpr uint8_t kRtcpRtpfb = 205;
constexpr uint8_t kRtcpPsfb = 206;
constexpr uint8_t kPsfbFir = 4;
constexpr uint8_t kRtpfbTmmbr = 3;
constexpr size_t kTmmbrEntryLen = 8;
constexpr size_t kReportBlockLen = 24;
constexpr size_t kSenderInfoLen = 20;
constexpr size_t kFirEntryLen = 8;
constexpr uint8_t kHeartbeatByte = 0x60;

}  // namespace

uint32_t ReadBe32(const uint8_t *p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

void WriteBe32(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

PacketKind ClassifyPacket(const uint8_t *packet, size_t len)
{
    if (len < 8 || (packet[0] >> 6) != 2) {
        return PacketKind::kInvalid;
    }
    if (packet[1] >= 192 && packet[1] <= 223) {
        return PacketKind::kRtcp;
    }
    if (len < 12) {
        return PacketKind::kInvalid;
    }
    return packet[1] == kHeartbeatByte ? PacketKind::kHeartbeat : PacketKind::kRtp;
}

uint32_t SenderSsrc(const uint8_t *packet, PacketKind kind)
{
    return ReadBe32(packet + (kind == PacketKind::kRtcp ? 4 : 8));
}

void SetRtpSsrc(uint8_t *packet, uint32_t ssrc)
{
    WriteBe32(packet + 8, ssrc);
}

bool RewriteRtcpSsrcs(uint8_t *packet, size_t len, const SsrcMap &map)
{
    size_t offset = 0;
    while (offset < len) {
        if (len - offset < 8 || (packet[offset] >> 6) != 2) {
            return false;
        }
        const size_t words = (static_cast<size_t>(packet[offset + 2]) << 8) | packet[offset + 3];
        const size_t size = (words + 1) * 4;
        if (size > len - offset) {
            return false;
        }
        const uint8_t type = packet[offset + 1];
        const size_t count = type == kRtcpBye ? (packet[offset] & 0x1F) : 1;
        if (4 + count * 4 > size) {
            return false;
        }
        for (size_t i = 0; i < count; ++i) {
            uint8_t *field = packet + offset + 4 + i * 4;
            const std::optional<uint32_t> mapped = map(ReadBe32(field));
            if (!mapped) {
                return false;
            }
            WriteBe32(field, *mapped);
        }
        offset += size;
    }
    return true;
}

int RewriteRtcpMediaSsrcs(uint8_t *packet, size_t len, const SsrcMap &map)
{
    // The places of the SSRCs, found over the whole compound first so that a
    // malformed one is left untouched.
    std::vector<size_t> fields;
    size_t offset = 0;
    while (offset < len) {
        if (len - offset < 8 || (packet[offset] >> 6) != 2) {
            return -1;
        }
        const size_t size = (((static_cast<size_t>(packet[offset + 2]) << 8) | packet[offset + 3]) + 1) * 4;
        if (size > len - offset) {
            return -1;
        }
        const uint8_t type = packet[offset + 1];
        const size_t count = packet[offset] & 0x1F;
        if (type == kRtcpSr || type == kRtcpRr) {
            const size_t blocks = offset + 8 + (type == kRtcpSr ? kSenderInfoLen : 0);
            if (blocks + count * kReportBlockLen > offset + size) {
                return -1;
            }
            for (size_t i = 0; i < count; ++i) {
                fields.push_back(blocks + i * kReportBlockLen);
            }
        } else if (type == kRtcpRtpfb || type == kRtcpPsfb) {
            if (size < 12) {
                return -1;
            }
            fields.push_back(offset + 8);
            if (type == kRtcpPsfb && count == kPsfbFir) {
                for (size_t at = offset + 12; at + kFirEntryLen <= offset + size; at += kFirEntryLen) {
                    fields.push_back(at);
                }
            }
            // A rate request names the stream it bounds in each entry (the
            // media source field is 0); the sender heeds only entries
            // naming its own SSRC.
            if (type == kRtcpRtpfb && count == kRtpfbTmmbr) {
                for (size_t at = offset + 12; at + kTmmbrEntryLen <= offset + size; at += kTmmbrEntryLen) {
                    fields.push_back(at);
                }
            }
        }
        offset += size;
    }
    int rewritten = 0;
    for (size_t at : fields) {
        const std::optional<uint32_t> mapped = map(ReadBe32(packet + at));
        if (mapped) {
            WriteBe32(packet + at, *mapped);
            ++rewritten;
        }
    }
    return rewritten;
}

}  // namespace media_relay
