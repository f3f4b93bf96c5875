// The hostile packets of a datagram attack, made from a client's own stream.
#include "relay_attack.h"

#include <cstring>

#include "relay_rtp.h"

namespace media_relay {

namespace {

constexpr size_t kRtpHeader = 12;
constexpr size_t kMaxRandomPayload = 1100;

void Put16(uint8_t *at, uint32_t value)
{
    at[0] = static_cast<uint8_t>(value >> 8);
    at[1] = static_cast<uint8_t>(value);
}

}  // namespace

void HostileMaker::NoteRtp(const uint8_t *rtp, size_t len, bool video)
{
    if (len < kRtpHeader) {
        return;
    }
    std::vector<uint8_t> &kept = video ? video_ : audio_;
    kept.assign(rtp, rtp + len);
}

void HostileMaker::NoteHeartbeat(const uint8_t *rtp, size_t len)
{
    if (len >= kRtpHeader) {
        heartbeat_.assign(rtp, rtp + len);
    }
}

void HostileMaker::Fill(uint8_t *out, size_t len)
{
    for (size_t i = 0; i < len; ++i) {
        out[i] = static_cast<uint8_t>(rng_());
    }
}

// The template packet with its sequence number moved by 1000 to 64535 and
// its timestamp anywhere.
size_t HostileMaker::FarSequence(const std::vector<uint8_t> &from, uint8_t *out, size_t capacity)
{
    if (from.size() > capacity) {
        return 0;
    }
    std::memcpy(out, from.data(), from.size());
    const uint32_t seq = (static_cast<uint32_t>(out[2]) << 8) | out[3];
    Put16(out + 2, (seq + 1000 + Draw(63536)) & 0xFFFF);
    WriteBe32(out + 4, static_cast<uint32_t>(rng_()));
    out[1] = static_cast<uint8_t>((out[1] & 0x7F) | (Draw(2) << 7));
    return from.size();
}

// The template's header (no CSRCs, no extension) with a sequence number a
// few ahead and a random payload.
size_t HostileMaker::RandomPayload(const std::vector<uint8_t> &from, uint8_t *out, size_t capacity)
{
    const size_t payload = 1 + Draw(kMaxRandomPayload);
    if (kRtpHeader + payload > capacity) {
        return 0;
    }
    std::memcpy(out, from.data(), kRtpHeader);
    out[0] = 0x80;
    const uint32_t seq = (static_cast<uint32_t>(out[2]) << 8) | out[3];
    Put16(out + 2, (seq + 1 + Draw(8)) & 0xFFFF);
    WriteBe32(out + 4, ReadBe32(out + 4) + Draw(9000));
    Fill(out + kRtpHeader, payload);
    return kRtpHeader + payload;
}

// One forged RTCP packet from the template's SSRC.
size_t HostileMaker::ForgedRtcp(const std::vector<uint8_t> &from, uint8_t *out, size_t capacity)
{
    constexpr size_t kLongest = 4 + 4 + 4 * 64;
    if (capacity < kLongest) {
        return 0;
    }
    const uint32_t ssrc = ReadBe32(from.data() + 8);
    size_t len = 0;
    switch (Draw(6)) {
        case 0:  // sender report: wild NTP and RTP times and counts
            out[0] = 0x80;
            out[1] = 200;
            WriteBe32(out + 4, ssrc);
            Fill(out + 8, 20);
            len = 28;
            break;
        case 1:  // receiver report: everything lost, a huge jitter
            out[0] = 0x81;
            out[1] = 201;
            WriteBe32(out + 4, ssrc);
            WriteBe32(out + 8, ssrc);
            out[12] = 0xFF;
            out[13] = 0x7F;
            out[14] = 0xFF;
            out[15] = 0xFF;
            Fill(out + 16, 4);
            WriteBe32(out + 20, 0x7FFFFFFF - Draw(1000));
            Fill(out + 24, 8);
            len = 32;
            break;
        case 2: {  // generic NACK of many packets
            out[0] = 0x81;
            out[1] = 205;
            WriteBe32(out + 4, ssrc);
            WriteBe32(out + 8, ssrc);
            const size_t items = 1 + Draw(60);
            Fill(out + 12, 4 * items);
            len = 12 + 4 * items;
            break;
        }
        case 3:  // picture loss
            out[0] = 0x81;
            out[1] = 206;
            WriteBe32(out + 4, ssrc);
            WriteBe32(out + 8, ssrc);
            len = 12;
            break;
        case 4:  // an estimate of a few kbit/s
            out[0] = 0x8F;
            out[1] = 206;
            WriteBe32(out + 4, ssrc);
            WriteBe32(out + 8, 0);
            std::memcpy(out + 12, "REMB", 4);
            out[16] = 1;
            out[17] = 0;  // exponent 0
            Put16(out + 18, 1000 + Draw(8000));
            WriteBe32(out + 20, ssrc);
            len = 24;
            break;
        default: {  // a valid common header over random words
            const size_t words = 1 + Draw(60);
            out[0] = static_cast<uint8_t>(0x80 | Draw(32));
            out[1] = static_cast<uint8_t>(200 + Draw(7));
            WriteBe32(out + 4, ssrc);
            Fill(out + 8, 4 * words);
            len = 8 + 4 * words;
            break;
        }
    }
    Put16(out + 2, static_cast<uint32_t>(len / 4 - 1));
    return len;
}

bool HostileMaker::Next(uint8_t *out, size_t capacity, HostilePacket *packet)
{
    const bool haveVideo = !video_.empty();
    if (!haveVideo && audio_.empty()) {
        return false;
    }
    // Mostly video: that is the stream whose picture size and delay the
    // attack is to leave alone.
    const std::vector<uint8_t> &from = haveVideo && (audio_.empty() || Draw(4) != 0) ? video_ : audio_;
    packet->kind = static_cast<HostileKind>(Draw(heartbeat_.empty() ? 3 : 4));
    packet->rtcp = packet->kind == HostileKind::kForgedRtcp;
    packet->heartbeat = packet->kind == HostileKind::kHeartbeat;
    packet->keyed = Draw(2) == 0;
    packet->offPath = Draw(4) == 0;
    switch (packet->kind) {
        case HostileKind::kFarSequence:
            packet->len = FarSequence(from, out, capacity);
            break;
        case HostileKind::kRandomPayload:
            packet->len = RandomPayload(from, out, capacity);
            break;
        case HostileKind::kForgedRtcp:
            packet->len = ForgedRtcp(from, out, capacity);
            break;
        case HostileKind::kHeartbeat:
            packet->len = FarSequence(heartbeat_, out, capacity);
            if (packet->len != 0) {
                out[1] = heartbeat_[1];  // the heartbeat's marker and payload type
            }
            break;
    }
    return packet->len != 0;
}

}  // namespace media_relay
