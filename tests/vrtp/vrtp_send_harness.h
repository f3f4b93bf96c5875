// The sending half of a stream as far as this area builds it: frames are
// divided into RTP payloads and built into pooled packets by the RTP sender,
// and each finished packet is handed to a sink. Used by the interop tests,
// the fuzz target's seeds and the packetising benchmark.
#ifndef DODADA_TESTS_VRTP_VRTP_SEND_HARNESS_H
#define DODADA_TESTS_VRTP_VRTP_SEND_HARNESS_H

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "vrtp/packet/buffer_pool.h"
#include "vrtp/frame/frame_divide.h"
#include "vrtp/packet/rtp_sender.h"

namespace vrtp_test {

// The same payload limit for every unit of a frame (frames without FEC).
inline vrtp::FrameFecInfo UniformLimits(uint32_t maxDivideLen)
{
    vrtp::FrameFecInfo limits;
    for (uint32_t &limit : limits.pktLen) {
        limit = maxDivideLen;
    }
    limits.defaultPktLen = maxDivideLen;
    return limits;
}

// A pooled packet of stream index 0 for a raw packet, with one reference
// held by the caller; null when the pool has none.
inline vrtp::PacketWrapper *AcquireRawPacket(vrtp::PacketPool &pool, const vrtp::VideoRawPacket &raw)
{
    vrtp::PacketWrapper *wrapper = pool.AcquireBuffer(0);
    if (wrapper == nullptr) {
        return nullptr;
    }
    wrapper->AddRef();
    vrtp::RtpPacket &packet = *wrapper->m_buffer;
    vrtp::ResetRtpPacket(packet);
    packet.streamIndex = 0;
    packet.isKeyFrame = raw.isKeyFrame;
    packet.firstPkt = raw.firstPkt;
    return wrapper;
}

class SendHarness : public vrtp::PacketDeliverCallback {
public:
    using Sink = std::function<void(const vrtp::RtpPacket &)>;

    SendHarness(VrtpCodecType codec, uint32_t maxDivideLen, const VrtpRtpParams &params, uint32_t ssrc,
                bool e2ee = false)
        : m_divide(vrtp::FrameDivide::Create(e2ee, codec)), m_maxDivideLen(maxDivideLen)
    {
        m_pool.CreateStreamLock(0);
        m_sender.SetRtpParams(params);
        m_sender.SetCodecType(codec);
        m_sender.enableE2EE(e2ee);
        m_sender.SetLocalSsrc(ssrc);
        if (m_divide) {
            m_divide->RegisterDeliverCallback(this);
        }
    }

    // Divides one frame; every packet goes to the sink before it returns.
    // 0, or negative when the frame has no unit or a packet failed.
    int32_t InputFrame(VrtpFrameInfo &frame, const Sink &sink)
    {
        if (!m_divide) {
            return -1;
        }
        m_sink = &sink;
        m_failed = false;
        std::vector<vrtp::NalInfo> &units = m_units;
        const int32_t ret = m_divide->GetNalInfo(frame, units);
        if (ret != 0) {
            return ret;
        }
        (void)m_divide->Divide(frame, units, UniformLimits(m_maxDivideLen));
        m_sink = nullptr;
        return m_failed ? -1 : 0;
    }

    int32_t DeliverRawPacket(vrtp::VideoRawPacket &raw) override
    {
        vrtp::PacketWrapper *wrapper = AcquireRawPacket(m_pool, raw);
        if (wrapper == nullptr) {
            m_failed = true;
            return -1;
        }
        vrtp::RtpPacket &packet = *wrapper->m_buffer;
        if (m_sender.BuildPacket(raw, packet) == 0) {
            if (m_sink != nullptr) {
                (*m_sink)(packet);
            }
        } else {
            m_failed = true;
        }
        wrapper->Release();
        return 0;
    }
    int32_t DeliverFecPacket(vrtp::PacketWrapper *) override { return -1; }
    int32_t DeliverArqPacket(vrtp::PacketWrapper *) override { return -1; }

private:
    vrtp::PacketPool m_pool;
    vrtp::RtpSender m_sender;
    std::unique_ptr<vrtp::FrameDivide> m_divide;
    std::vector<vrtp::NalInfo> m_units;
    uint32_t m_maxDivideLen;
    const Sink *m_sink = nullptr;
    bool m_failed = false;
};

}  // namespace vrtp_test

#endif
