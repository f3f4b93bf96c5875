// Test helpers of the receive side: the jitter buffer's stream callbacks as
// recording fakes, and small H.264 packets made by hand (single NAL units
// and FU-A fragments; a key frame starts with its SPS packet) carrying a reference timestamp, so that the frame
// builder's timestamp path decides whether a frame's reference is there.
#ifndef DODADA_TESTS_VRTP_JB_HARNESS_H
#define DODADA_TESTS_VRTP_JB_HARNESS_H

#include <cstdint>
#include <cstring>
#include <vector>

#include "vrtp/packet/buffer_pool.h"
#include "vrtp/base/ext_mem.h"
#include "vrtp/jitter/jitter_buffer.h"
#include "vrtp/packet/rtp_packet.h"

namespace vrtp_test {

class RecordingJbEvents : public vrtp::JbEventProcessCallback {
public:
    void JbNeedKeyFrame() override { ++keyRequests; }
    uint32_t keyRequests = 0;
};

struct OutputRecord {
    uint16_t seq;
    uint32_t timestamp;
    std::vector<uint8_t> bytes;
};

// Keeps what the buffer pushes; packet copies are given back with the
// external free function, as the stream would.
class RecordingStreamOutput : public StreamOutputCallback {
public:
    void OutputFrame(VrtpPacketId &, VrtpFrameInfo &frame) override
    {
        frames.push_back({0, frame.timestamp, std::vector<uint8_t>(frame.data, frame.data + frame.length)});
    }
    void OutputPacket(VrtpPacketId &, VrtpPacketInfo &info) override
    {
        const uint16_t seq = static_cast<uint16_t>(info.data[2] << 8 | info.data[3]);
        const uint32_t ts = static_cast<uint32_t>(info.data[4]) << 24 | static_cast<uint32_t>(info.data[5]) << 16 |
                            static_cast<uint32_t>(info.data[6]) << 8 | info.data[7];
        packets.push_back({seq, ts, std::vector<uint8_t>(info.data, info.data + info.length)});
        vrtp::ExtFree(info.data);
    }
    std::vector<OutputRecord> frames;
    std::vector<OutputRecord> packets;
};

enum class Unit { kSps, kIdr, kSlice, kFuStart, kFuMiddle, kFuEnd };

struct SynthPacket {
    uint16_t seq = 0;
    uint32_t timestamp = 0;
    Unit unit = Unit::kSlice;
    bool marker = true;
    uint32_t refTs = 0;
    uint8_t tag = 0;  // a payload byte that tells packets apart
    uint32_t payloadBytes = 20;
};

inline std::vector<uint8_t> SynthPayload(const SynthPacket &p)
{
    std::vector<uint8_t> payload;
    switch (p.unit) {
    case Unit::kSps:
        payload = {0x67, 0x42, 0xC0, 0x1E};  // a key frame's first packet
        break;
    case Unit::kIdr:
        payload = {0x65, 0x88};  // IDR, first_mb_in_slice 0
        break;
    case Unit::kSlice:
        payload = {0x41, 0x9A};  // non-IDR slice, first_mb_in_slice 0
        break;
    case Unit::kFuStart:
        payload = {0x7C, 0x85, 0x88};  // FU-A start of an IDR unit
        break;
    case Unit::kFuMiddle:
        payload = {0x7C, 0x05};
        break;
    case Unit::kFuEnd:
        payload = {0x7C, 0x45};
        break;
    }
    while (payload.size() < p.payloadBytes) {
        payload.push_back(static_cast<uint8_t>(p.tag + payload.size()));
    }
    return payload;
}

// A pool packet as the RTP receiver fills it, one reference held by the
// caller.
inline vrtp::PacketWrapper *MakeSynthPacket(vrtp::PacketPool &pool, const SynthPacket &p, int64_t arrivalMs = 0)
{
    vrtp::PacketWrapper *wrapper = pool.AcquireBuffer(0);
    if (wrapper == nullptr) {
        return nullptr;
    }
    wrapper->AddRef();
    vrtp::RtpPacket &packet = *wrapper->m_buffer;
    vrtp::ResetRtpPacket(packet);
    const std::vector<uint8_t> payload = SynthPayload(p);
    uint8_t *d = packet.data;
    d[0] = 0x80;
    d[1] = static_cast<uint8_t>((p.marker ? 0x80 : 0) | 96);
    d[2] = static_cast<uint8_t>(p.seq >> 8);
    d[3] = static_cast<uint8_t>(p.seq);
    for (int i = 0; i < 4; ++i) {
        d[4 + i] = static_cast<uint8_t>(p.timestamp >> (24 - 8 * i));
        d[8 + i] = static_cast<uint8_t>(0x11223344U >> (24 - 8 * i));
    }
    std::memcpy(d + vrtp::kRtpHeaderSize, payload.data(), payload.size());
    packet.length = vrtp::kRtpHeaderSize + static_cast<uint32_t>(payload.size());
    packet.payload = d + vrtp::kRtpHeaderSize;
    packet.payloadLength = static_cast<uint32_t>(payload.size());
    packet.sequenceNumber = p.seq;
    packet.timestamp = p.timestamp;
    packet.marker = p.marker ? 1 : 0;
    packet.payloadType = 96;
    packet.ssrc = 0x11223344;
    packet.refTimestamp = p.refTs;
    packet.bweSendTimeMs = p.timestamp / 90;
    packet.timeMs = arrivalMs;
    return wrapper;
}

}  // namespace vrtp_test

#endif
