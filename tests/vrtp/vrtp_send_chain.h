// The sending half of a stream with pacing and retransmission, as far as
// this area builds it: frames are divided, built by the RTP sender into
// pooled packets, queued in the pacing sender, handed to the
// retransmission store as they leave, and resent on a NACK list. Stands in
// for the stream and the connection between the components; used by the
// send-chain test and benchmark.
#ifndef DODADA_TESTS_VRTP_VRTP_SEND_CHAIN_H
#define DODADA_TESTS_VRTP_VRTP_SEND_CHAIN_H

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "vrtp/packet/buffer_pool.h"
#include "vrtp/frame/frame_divide.h"
#include "vrtp/send/nack_response.h"
#include "vrtp/send/pacing_sender.h"
#include "vrtp/packet/rtp_sender.h"
#include "vrtp_send_harness.h"

namespace vrtp_test {

class SendChain : public vrtp::PacketDeliverCallback, public vrtp::NackPacketEnqueueCallback {
public:
    static constexpr uint32_t kConnection = 7;
    static constexpr uint32_t kStreamId = 100;

    // bandwidth in kbit/s for the one stream (priority 2, the 1000 ms
    // check); keepBuilt records every built packet's bytes by sequence
    // number.
    SendChain(const VrtpRtpParams &params, uint32_t maxDivideLen, uint32_t bandwidth, bool keepBuilt)
        : divide(vrtp::FrameDivide::Create(false, VRTP_CODEC_H264)), m_maxDivideLen(maxDivideLen),
          m_keepBuilt(keepBuilt)
    {
        pool.CreateStreamLock(0);
        sender.SetRtpParams(params);
        sender.SetCodecType(VRTP_CODEC_H264);
        sender.SetLocalSsrc(0x5eed);
        divide->RegisterDeliverCallback(this);
        nack.RegisterDeliverCallback(this);
        pacer.SetInitParam({1, 0, 500});
        pacer.SetPacingPriorityParams(2, {vrtp::PriorityQueue::kModeCheck1000, 1.0F, 1.0F, 1.0F, 1.0F});
        pacer.SetStreamEnabled(0, {kConnection, kStreamId}, true);
        pacer.SetStreamPriority(0, 2, true);
        pacer.SetStreamBandwidth(0, bandwidth);
        nack.SetParams(1000, 1);
        nack.UpdateRtt(100, bandwidth);
    }

    // Divides and builds one frame into the pacing queue; 0 or negative.
    int32_t InputFrame(std::vector<uint8_t> &bytes, uint32_t timestamp)
    {
        VrtpFrameInfo frame{};
        frame.data = bytes.data();
        frame.bufSize = static_cast<uint32_t>(bytes.size());
        frame.length = static_cast<uint32_t>(bytes.size());
        frame.timestamp = timestamp;
        frame.payloadType = 96;
        const int32_t ret = divide->GetNalInfo(frame, m_units);
        if (ret != 0) {
            return ret;
        }
        m_failed = false;
        (void)divide->Divide(frame, m_units, UniformLimits(m_maxDivideLen));
        return m_failed ? -1 : 0;
    }

    int32_t DeliverRawPacket(vrtp::VideoRawPacket &raw) override
    {
        vrtp::PacketWrapper *wrapper = AcquireRawPacket(pool, raw);
        if (wrapper == nullptr) {
            m_failed = true;
            return -1;
        }
        vrtp::RtpPacket &packet = *wrapper->m_buffer;
        packet.packetId = {kConnection, kStreamId};
        int32_t ret = sender.BuildPacket(raw, packet);
        if (ret == 0) {
            ++builtCount;
            if (m_keepBuilt) {
                built[packet.sequenceNumber] = std::vector<uint8_t>(packet.data, packet.data + packet.length);
            }
            ret = pacer.InputPacket(wrapper);
        }
        m_failed = m_failed || ret != 0;
        wrapper->Release();
        return ret;
    }
    int32_t DeliverFecPacket(vrtp::PacketWrapper *) override { return -1; }
    int32_t DeliverArqPacket(vrtp::PacketWrapper *wrapper) override { return pacer.InputArqPacket(wrapper); }
    int32_t EnqueueNackPacket(vrtp::PacketWrapper *wrapper) override { return nack.InputPacket(wrapper); }

    // Members in destruction order: the pacer and the store give their
    // packets back before the pool goes.
    vrtp::PacketPool pool;
    vrtp::RtpSender sender;
    std::unique_ptr<vrtp::FrameDivide> divide;
    vrtp::NackResponse nack{{kConnection, kStreamId}};
    vrtp::PacingSender pacer{kConnection, this};
    std::map<uint16_t, std::vector<uint8_t>> built;
    uint64_t builtCount = 0;

private:
    std::vector<vrtp::NalInfo> m_units;
    uint32_t m_maxDivideLen;
    bool m_keepBuilt;
    bool m_failed = false;
};

}  // namespace vrtp_test

#endif
