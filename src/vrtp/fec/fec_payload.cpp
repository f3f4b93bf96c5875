/*
 * Byte-level framing for parity carried in SEI NAL units, with no state between calls. A sender
 * writes the NAL header, then the SEI size, then its data, and escapes the finished unit if its
 * scheme needs that; the other functions recognise and take apart such payloads.
 */
#include "vrtp/fec/fec_payload.h"

#include "vrtp/packet/rtp_packet.h"

namespace vrtp {

namespace {

constexpr uint8_t kH264SeiType = 6;
constexpr uint8_t kH265SeiType = 39;

}  // namespace

uint32_t FecNalHeaderSize(uint32_t codecType)
{
    return codecType == VRTP_CODEC_H265 ? 2 : 1;
}

uint32_t WriteFecNalHeader(uint8_t *out, uint32_t codecType, uint8_t schemeByte)
{
    if (codecType == VRTP_CODEC_H265) {
        // 0x4E is type 39 shifted left by one, which IsFecPayload shifts back.
        out[0] = 0x4E;
        out[1] = 0x00;
        out[2] = schemeByte;
        return 3;
    }
    out[0] = 0x06;
    out[1] = schemeByte;
    return 2;
}

bool IsFecPayload(const uint8_t *payload, uint32_t length, uint32_t codecType, uint8_t schemeByte)
{
    // Length is tested first, so a short payload is never read beyond its end.
    if (codecType == VRTP_CODEC_H264) {
        return length >= 2 && (payload[0] & 0x1F) == kH264SeiType && payload[1] == schemeByte;
    }
    if (codecType == VRTP_CODEC_H265) {
        return length >= 3 && ((payload[0] >> 1) & 0x3F) == kH265SeiType && payload[2] == schemeByte;
    }
    return false;
}

uint32_t WriteSeiSize(uint8_t *out, uint32_t room, uint32_t value)
{
    const uint32_t count = SeiSizeByteCount(value);
    if (count > room) {
        return 0;
    }
    for (uint32_t i = 0; i + 1 < count; ++i) {
        out[i] = 0xFF;
    }
    // The remainder is at most 254, so this byte cannot be mistaken for another 0xFF: 510 becomes
    // FF FF 00.
    out[count - 1] = static_cast<uint8_t>(value % 255);
    return count;
}

uint32_t SeiSizeBytes(const uint8_t *data, uint32_t length)
{
    uint32_t i = 0;
    while (i < length && data[i] == 0xFF) {
        ++i;
    }
    // A run of 0xFF up to the end has no final byte and yields 0.
    return i < length ? i + 1 : 0;
}

bool RtpPayloadOffset(const uint8_t *data, uint32_t length, uint32_t &offset)
{
    if (length < kRtpHeaderSize) {
        return false;
    }
    // The low four bits count 4-byte CSRC entries. An extension adds 4 bytes plus its length in
    // words, so two CSRCs and a one-word extension give 12 + 8 + 8 = 28.
    uint32_t pos = kRtpHeaderSize + 4U * (data[0] & 0x0F);
    if ((data[0] & 0x10) != 0) {
        if (pos + 4 > length) {
            return false;
        }
        pos += 4 + 4U * ((static_cast<uint32_t>(data[pos + 2]) << 8) | data[pos + 3]);
    }
    // Equality passes: a packet may have an empty payload.
    if (pos > length) {
        return false;
    }
    offset = pos;
    return true;
}

uint32_t EscapeEmulation(const uint8_t *src, uint32_t length, uint8_t *dst, uint32_t room)
{
    uint32_t out = 0;
    uint32_t zeros = 0;
    for (uint32_t i = 0; i < length; ++i) {
        // 00 00 01 becomes 00 00 03 01. The inserted byte restarts the count, so four zeros become
        // 00 00 03 00 00.
        if (zeros >= 2 && src[i] <= 3) {
            if (out >= room) {
                return 0;
            }
            dst[out++] = 0x03;
            zeros = 0;
        }
        if (out >= room) {
            return 0;
        }
        dst[out++] = src[i];
        zeros = src[i] == 0 ? zeros + 1 : 0;
    }
    return out;
}

uint32_t UnescapeEmulation(uint8_t *data, uint32_t length)
{
    uint32_t out = 0;
    uint32_t zeros = 0;
    for (uint32_t i = 0; i < length; ++i) {
        // Working in place is possible because out never passes i.
        if (zeros == 2 && data[i] == 0x03) {
            zeros = 0;
            continue;
        }
        data[out++] = data[i];
        zeros = data[i] == 0 ? zeros + 1 : 0;
    }
    return out;
}

}  // namespace vrtp
