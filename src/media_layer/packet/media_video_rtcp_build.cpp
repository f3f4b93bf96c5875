// TMMBR and TMMBN compound packets (see media_video_rtcp_build.h).
#include "media_layer/packet/media_video_rtcp_build.h"

#include <cstring>

#include "support/securec.h"

namespace {

constexpr char kCname[] = "VME";

// Appends one packet at *length and advances *length only once it is complete, so a refused call
// leaves the count of used bytes as it was. A null entries pointer is accepted with a count of 0,
// which gives a bare 12-byte packet.
uint32_t BuildFeedback(uint8_t *buffer, uint32_t capacity, uint32_t *length, uint32_t ssrc,
                       const RtcpBandwidthEntry *entries, uint32_t count, uint8_t fmt)
{
    if (buffer == nullptr || length == nullptr || (entries == nullptr && count != 0) || count > RTCP_TMMB_BUILD_MAX) {
        return 1;
    }
    const uint32_t size = 12 + 8 * count;
    // The comparison with capacity has to come first: if *length were beyond it, the unsigned
    // subtraction would wrap to a huge number and the room test would pass.
    if (*length > capacity || capacity - *length < size) {
        return 1;
    }
    uint8_t *p = buffer + *length;
    p[0] = static_cast<uint8_t>(0x80 | fmt);
    p[1] = RTCP_TYPE_RTPFB;
    // RTCP counts the length in 32-bit words minus one: 2 entries take 12 + 16 = 28 bytes, 7
    // words, so 6 is written.
    RtcpWrite16(p + 2, 2 + 2 * count);
    RtcpWrite32(p + 4, ssrc);
    RtcpWrite32(p + 8, 0);
    for (uint32_t i = 0; i < count; ++i) {
        RtcpWrite32(p + 12 + 8 * i, entries[i].uiSsrc);
        RtcpWrite32(p + 16 + 8 * i, RtcpKbpsToMxTbr(entries[i].uiBitrate));
    }
    *length += size;
    return 0;
}

uint32_t BuildCompound(uint32_t senderSsrc, const RtcpBandwidthEntry *entries, uint32_t count, uint8_t *buffer,
                       uint32_t *length, uint8_t fmt)
{
    if (buffer == nullptr || length == nullptr || count > RTCP_TMMB_BUILD_MAX) {
        return 1;
    }
    // *length still holds the buffer size here and is replaced only on success, so a failed call
    // leaves it unchanged. With one entry the three parts take 8 + 16 + 20 = 44 bytes.
    const uint32_t capacity = *length;
    uint32_t used = 0;
    if (buildRR(buffer, capacity, &used, senderSsrc) != 0 || buildSDES(buffer, capacity, &used, senderSsrc, kCname) != 0 ||
        BuildFeedback(buffer, capacity, &used, senderSsrc, entries, count, fmt) != 0) {
        return 1;
    }
    *length = used;
    return 0;
}

}  // namespace

uint32_t RtcpKbpsToMxTbr(uint32_t kbps)
{
    // Widened first, because kbps * 1024 no longer fits 32 bits from 4194304 up. For 2000 the
    // product 2048000 is halved 4 times to 128000, giving the word 0x13E80000. The largest input
    // ends at exponent 25, within the 6-bit field.
    uint64_t mantissa = static_cast<uint64_t>(kbps) * 1024;
    uint32_t exponent = 0;
    while (mantissa > 0x1FFFFU) {
        mantissa >>= 1;
        ++exponent;
    }
    return exponent << 26 | static_cast<uint32_t>(mantissa) << 9;
}

uint32_t buildRR(uint8_t *buffer, uint32_t capacity, uint32_t *length, uint32_t ssrc)
{
    if (buffer == nullptr || length == nullptr || *length > capacity || capacity - *length < 8) {
        return 1;
    }
    uint8_t *p = buffer + *length;
    p[0] = 0x80;
    p[1] = RTCP_TYPE_RR;
    RtcpWrite16(p + 2, 1);
    RtcpWrite32(p + 4, ssrc);
    *length += 8;
    return 0;
}

uint32_t buildSDES(uint8_t *buffer, uint32_t capacity, uint32_t *length, uint32_t ssrc, const char *text)
{
    if (buffer == nullptr || length == nullptr || text == nullptr || *length > capacity) {
        return 1;
    }
    const uint32_t textLen = static_cast<uint32_t>(strnlen(text, RTCP_SDES_TEXT_MAX));
    // Header, SSRC, item type and length, the text, at least one zero
    // octet, then zeros up to a 32-bit boundary.
    const uint32_t size = (4 + 4 + 2 + textLen + 1 + 3) / 4 * 4;
    // "VME" has textLen 3, so size is 17 / 4 * 4 = 16: 13 bytes used and 3 zeros, which the memset
    // below supplies as terminator and padding.
    if (capacity - *length < size) {
        return 1;
    }
    uint8_t *p = buffer + *length;
    (void)memset_s(p, capacity - *length, 0, size);
    p[0] = 0x81;
    p[1] = RTCP_TYPE_SDES;
    RtcpWrite16(p + 2, size / 4 - 1);
    RtcpWrite32(p + 4, ssrc);
    p[8] = 1;  // CNAME
    // Counts the text alone, without the zeros after it; the cut at 255 keeps it within one octet.
    p[9] = static_cast<uint8_t>(textLen);
    (void)memcpy_s(p + 10, size - 10, text, textLen);
    *length += size;
    return 0;
}

uint32_t buildTMMBR(uint8_t *buffer, uint32_t capacity, uint32_t *length, uint32_t ssrc,
                    const RtcpBandwidthEntry *entries, uint32_t count)
{
    return BuildFeedback(buffer, capacity, length, ssrc, entries, count, RTCP_FMT_TMMBR);
}

uint32_t buildTMMBN(uint8_t *buffer, uint32_t capacity, uint32_t *length, uint32_t ssrc,
                    const RtcpBandwidthEntry *entries, uint32_t count)
{
    return BuildFeedback(buffer, capacity, length, ssrc, entries, count, RTCP_FMT_TMMBN);
}

uint32_t BuildTmmbrCompound(uint32_t senderSsrc, const RtcpBandwidthEntry *entries, uint32_t count, uint8_t *buffer,
                            uint32_t *length)
{
    return BuildCompound(senderSsrc, entries, count, buffer, length, RTCP_FMT_TMMBR);
}

uint32_t BuildTmmbnCompound(uint32_t senderSsrc, const RtcpBandwidthEntry *entries, uint32_t count, uint8_t *buffer,
                            uint32_t *length)
{
    return BuildCompound(senderSsrc, entries, count, buffer, length, RTCP_FMT_TMMBN);
}
