// Both ends of a stream with forward error correction as far as this area
// builds them: frames are divided, built by the real RTP sender and grouped
// by the FEC encoder, whose packets get their headers from the same sender;
// datagrams are parsed by the RTP receiver and examined by the FEC decoder.
// The group walk stands in for the jitter buffer: it calls Process for each
// group in sending order once all of its packets were offered.
#ifndef DODADA_TESTS_VRTP_FEC_HARNESS_H
#define DODADA_TESTS_VRTP_FEC_HARNESS_H

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "vrtp/packet/buffer_pool.h"
#include "vrtp/fec/fec_dec_base.h"
#include "vrtp/fec/fec_enc_base.h"
#include "vrtp/frame/frame_divide.h"
#include "vrtp/packet/rtp_receiver.h"
#include "vrtp/packet/rtp_sender.h"

namespace vrtp_test {

using Bytes = std::vector<uint8_t>;

struct FecSentPacket {
    Bytes bytes;
    bool isFec = false;
    uint32_t headerLength = 0;
};

inline VrtpRtpParams FecRtpParams(uint16_t initSeq, bool cvo = false)
{
    VrtpRtpParams params{};
    params.pt = 96;
    params.enableCvo = cvo ? 1 : 0;
    params.cvoId = 3;
    params.enableRef = 1;
    params.refId = 4;
    params.enableBwe = 1;
    params.bweId = 1;
    params.initSeq = initSeq;
    params.maxDivideLen = 1350;
    return params;
}

class FecSender : public vrtp::PacketDeliverCallback {
public:
    FecSender(VrtpCodecType codec, VrtpFecType fecType, uint32_t redRate, const VrtpRtpParams &params,
              int enableMulti = 0)
        : m_divide(vrtp::FrameDivide::Create(false, codec)), m_maxDivideLen(params.maxDivideLen)
    {
        m_pool.CreateStreamLock(0);
        m_sender.SetRtpParams(params);
        m_sender.SetCodecType(codec);
        m_sender.SetLocalSsrc(0x11223344);
        m_divide->RegisterDeliverCallback(this);
        m_encoder = vrtp::FecEncBase::Create(fecType, 0, VrtpPacketId{1, 1});
        m_encoder->RegisterDeliverCallback(this);
        m_encoder->RegisterPacketPool(&m_pool);
        m_encoder->SetCodecType(codec);
        m_encoder->SetPacketSource(vrtp::PACKET_SOURCE_DIVIDER);
        m_encoder->SetMaxDivideLength(m_maxDivideLen);
        m_encoder->SetFecType(fecType, 1);
        m_encoder->SetFecInfo(redRate, true, enableMulti, 0);
    }
    ~FecSender() override { m_encoder.reset(); }

    // 0, or the layout's or the divider's failure.
    int32_t InputFrame(VrtpFrameInfo &frame)
    {
        std::vector<vrtp::NalInfo> units;
        int32_t ret = m_divide->GetNalInfo(frame, units);
        if (ret != 0) {
            return ret;
        }
        vrtp::FrameFecInfo info;
        for (uint32_t &limit : info.pktLen) {
            limit = m_maxDivideLen;
        }
        info.defaultPktLen = m_maxDivideLen;
        ret = m_encoder->CalcFecInfo(frame, units, info, false);
        if (ret != 0) {
            return ret;
        }
        return m_divide->Divide(frame, units, info);
    }

    int32_t DeliverRawPacket(vrtp::VideoRawPacket &raw) override
    {
        vrtp::PacketWrapper *wrapper = m_pool.AcquireBuffer(0);
        if (wrapper == nullptr) {
            return -1;
        }
        wrapper->AddRef();
        vrtp::RtpPacket &packet = *wrapper->m_buffer;
        vrtp::ResetRtpPacket(packet);
        packet.streamIndex = 0;
        if (m_sender.BuildPacket(raw, packet) == 0) {
            packet.isKeyFrame = raw.isKeyFrame;
            packet.firstPkt = raw.firstPkt;
            Record(packet, false);
            m_encoder->InputPacket(wrapper);
        }
        wrapper->Release();
        return 0;
    }
    int32_t DeliverFecPacket(vrtp::PacketWrapper *wrapper) override
    {
        vrtp::RtpPacket &packet = *wrapper->m_buffer;
        const uint32_t before = packet.length - packet.payloadLength;
        packet.isFec = 1;
        m_sender.BuildFecPacket(packet);
        // The encoder wrote the payload behind the header the sender makes.
        m_headerMismatch += (vrtp::kRtpHeaderSize + packet.extLength != before) ? 1 : 0;
        Record(packet, true);
        return 0;
    }
    int32_t DeliverArqPacket(vrtp::PacketWrapper *) override { return -1; }

    vrtp::FecEncBase &Encoder() { return *m_encoder; }
    vrtp::PacketPool &Pool() { return m_pool; }
    const std::vector<FecSentPacket> &Sent() const { return m_sent; }
    uint32_t HeaderMismatches() const { return m_headerMismatch; }

private:
    void Record(const vrtp::RtpPacket &packet, bool isFec)
    {
        FecSentPacket sent;
        sent.bytes.assign(packet.data, packet.data + packet.length);
        sent.isFec = isFec;
        sent.headerLength = packet.length - packet.payloadLength;
        m_sent.push_back(std::move(sent));
    }

    vrtp::PacketPool m_pool;
    vrtp::RtpSender m_sender;
    std::unique_ptr<vrtp::FrameDivide> m_divide;
    std::unique_ptr<vrtp::FecEncBase> m_encoder;
    uint32_t m_maxDivideLen;
    std::vector<FecSentPacket> m_sent;
    uint32_t m_headerMismatch = 0;
};

// The receiving end: every offered datagram is parsed into a pool packet
// (the list the decoder searches) and examined by the decoder.
class FecReceiver {
public:
    FecReceiver(VrtpCodecType codec, VrtpFecType fecType, const VrtpRtpParams &params)
    {
        m_pool.CreateStreamLock(0);
        m_receiver.SetRtpParams(params);
        m_decoder = vrtp::FecDecBase::Create(fecType, 0);
        m_decoder->RegisterPacketPool(&m_pool);
        m_decoder->SetCodecType(codec);
        m_decoder->SetFecInfo(0);
    }
    ~FecReceiver()
    {
        for (vrtp::PacketWrapper *w : m_received) {
            w->Release();
        }
        for (vrtp::PacketWrapper *w : m_recovered) {
            w->Release();
        }
        m_decoder.reset();
    }

    // The decoder's view of the datagram; result of UpdateFecInfo (or -100
    // when the receiver refused it).
    int32_t Offer(const Bytes &bytes, vrtp::FecInfo &info)
    {
        std::memset(&info, 0, sizeof(info));
        vrtp::PacketWrapper *wrapper = m_pool.AcquireBuffer(0);
        if (wrapper == nullptr) {
            return -100;
        }
        wrapper->AddRef();
        vrtp::RtpPacket &packet = *wrapper->m_buffer;
        vrtp::ResetRtpPacket(packet);
        Bytes copy = bytes;
        if (m_receiver.InputPacket(copy.data(), static_cast<uint32_t>(copy.size()), packet) != 0) {
            wrapper->Release();
            return -100;
        }
        const int32_t ret = m_decoder->UpdateFecInfo(packet.data, &packet.length, packet, &info);
        packet.isFec = info.isFec;
        m_received.push_back(wrapper);
        return ret;
    }

    // Process for one group; the rebuilt packets are kept (and returned).
    int32_t Process(vrtp::FecInfo &info, std::vector<Bytes> *rebuilt = nullptr)
    {
        vrtp::FecPacketList out;
        const int32_t ret = m_decoder->Process(m_received, out, &info);
        for (vrtp::PacketWrapper *w : out) {
            if (rebuilt != nullptr) {
                rebuilt->emplace_back(w->m_buffer->data, w->m_buffer->data + w->m_buffer->length);
            }
            m_recovered.push_back(w);
        }
        return ret;
    }

    vrtp::FecDecBase &Decoder() { return *m_decoder; }
    vrtp::PacketPool &Pool() { return m_pool; }

private:
    vrtp::PacketPool m_pool;
    vrtp::RtpReceiver m_receiver;
    std::unique_ptr<vrtp::FecDecBase> m_decoder;
    vrtp::FecPacketList m_received;
    vrtp::FecPacketList m_recovered;
};

inline uint16_t SeqOf(const Bytes &b)
{
    return static_cast<uint16_t>(b[2] << 8 | b[3]);
}
inline uint32_t TsOf(const Bytes &b)
{
    return static_cast<uint32_t>(b[4]) << 24 | static_cast<uint32_t>(b[5]) << 16 |
           static_cast<uint32_t>(b[6]) << 8 | b[7];
}
inline bool MarkerOf(const Bytes &b)
{
    return (b[1] & 0x80) != 0;
}
// The payload of a datagram with header and extension.
inline Bytes PayloadOf(const Bytes &b)
{
    uint32_t pos = 12 + 4U * (b[0] & 0x0F);
    if ((b[0] & 0x10) != 0) {
        pos += 4 + 4U * (static_cast<uint32_t>(b[pos + 2]) << 8 | b[pos + 3]);
    }
    return Bytes(b.begin() + pos, b.end());
}

}  // namespace vrtp_test

#endif
