// The RTP stack's connections over arbitrary input: the first byte picks
// the FEC scheme (bits 0-1: none, Sec3, RERS) and the codec (bit 2) of a
// one-stream receive connection and a one-stream send connection, and
// (bit 3) whether RTP goes through a relay stream first (a record-made
// connection whose stream rebuilds frames and sends them on into the
// receive connection); then records of a step byte (bit 7: RTCP into the
// send connection, else RTP into the receive connection or the relay;
// bits 0-6: ms on the test clock), a 16-bit big-endian length and the
// datagram. Both connections run their process
// step and the receive stream gives frames between records and for two
// seconds after the last. With DODADA_FUZZ_SEED_DIR set, a record file of
// small frames sent by our own send connection is written there first.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "vrtp/stream/vrtp_connection_impl.h"
#include "vrtp_manual_clock.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Collects what a connection sends.
class Capture : public ConnectionOutputCallback {
public:
    int32_t SendPacket(VrtpPacketId &, VrtpPacketInfo &info) override
    {
        packets.emplace_back(info.data, info.data + info.length);
        return 0;
    }
    int32_t SendPacketReserved(VrtpPacketId &, VrtpPacketInfo &) override { return 0; }
    std::vector<Bytes> packets;
};

// Hands a relay's RTP to the receive connection.
class Wire : public ConnectionOutputCallback {
public:
    int32_t SendPacket(VrtpPacketId &, VrtpPacketInfo &info) override
    {
        if (to != nullptr && info.isRtcp == 0) {
            VrtpPacketInfo in{info.data, info.length, info.length, 0, 0, 0};
            (void)to->InputPacket(nullptr, in);
        }
        return 0;
    }
    int32_t SendPacketReserved(VrtpPacketId &, VrtpPacketInfo &) override { return 0; }
    VrtpConnection *to = nullptr;
};

struct Pair {
    std::unique_ptr<VrtpConnection> send;
    std::unique_ptr<VrtpConnection> recv;
    std::unique_ptr<VrtpConnection> relay;
    VrtpStream *out = nullptr;
    VrtpStream *in = nullptr;
    vrtp::VrtpStreamImpl *relayStream = nullptr;
    Wire wire;
    ~Pair()
    {
        relay.reset();  // before the receive connection it writes into
    }
};

void Configure(Pair &p, uint8_t selector, Capture &sendCapture, Capture &recvCapture)
{
    const VrtpCodecType codecType = (selector & 0x04) != 0 ? VRTP_CODEC_H265 : VRTP_CODEC_H264;
    const auto fecType = static_cast<VrtpFecType>(selector & 0x03);
    p.send.reset(VrtpConnection::Create(1, VRTP_DIRECTION_SEND));
    p.recv.reset(VrtpConnection::Create(2, VRTP_DIRECTION_RECV));
    VrtpPacingParams pacing{1, 2000, 500};
    VrtpPacingPriorityParams priority{1, 1.0F, 1.0F, 1.0F, 1.0F};
    for (VrtpConnection *c : {p.send.get(), p.recv.get()}) {
        c->SetPacingParams(pacing);
        c->SetPacingPriorityParams(2, priority);
    }
    p.send->RegisterPacketOutputCallback(&sendCapture);
    p.recv->RegisterPacketOutputCallback(&recvCapture);
    VrtpRtpParams rtp{};
    rtp.pt = 96;
    rtp.maxDivideLen = 400;
    VrtpCodecParams codec{codecType, 0, 800, 0};
    VrtpErrorCorrectionParams ec{fecType, 1, 1000, 30, 1, 0};
    VrtpSsrc a{0x1111, 0x1111};
    VrtpSsrc b{0x2222, 0x2222};
    p.out = p.send->CreateStream(1);
    p.out->SetRtpParams(rtp);
    p.out->SetCodecParams(codec);
    p.out->SetErrorCorrectionParams(ec);
    p.out->SetSendSsrc(a);
    p.out->SetReceiveSsrc(b);
    p.out->SetSendBandwidth(2000);
    p.in = p.recv->CreateStream(2);
    p.in->SetRtpParams(rtp);
    p.in->SetCodecParams(codec);
    p.in->SetErrorCorrectionParams(ec);
    VrtpJitterBufferParams jb{3, 0};
    p.in->SetJitterBufferParams(jb);
    p.in->SetSendSsrc(b);
    p.in->SetReceiveSsrc(a);
    if ((selector & 0x08) != 0) {
        VrtpConnectionEnabled enabled{1, 0, 0};
        p.relay.reset(VrtpConnection::Create(3, enabled));
        p.relay->SetPacingParams(pacing);
        p.relay->SetPacingPriorityParams(2, priority);
        p.wire.to = p.recv.get();
        p.relay->RegisterPacketOutputCallback(&p.wire);
        VrtpStreamEnabled parts{};
        parts.enableBuild = 1;
        parts.enableDivide = 1;
        parts.enableRtpBuild = 1;
        parts.enableRtpParse = 1;
        VrtpStream *relay = p.relay->CreateStream(3, parts);
        relay->SetRtpParams(rtp);
        relay->SetCodecParams(codec);
        relay->SetSendSsrc(a);
        p.relayStream = static_cast<vrtp::VrtpStreamImpl *>(relay);
    }
}

void Step(Pair &p, vrtp_test::ManualClock &clock, uint32_t ms)
{
    for (uint32_t i = 0; i < ms; ++i) {
        clock.Advance(1);
        if (p.relay != nullptr) {
            p.relay->ProcessInternalEvent(nullptr, 0);
        }
        p.send->ProcessInternalEvent(nullptr, 0);
        p.recv->ProcessInternalEvent(nullptr, 0);
        VrtpFrameInfo frame{};
        if (p.in->GetFrame(frame) == 1) {
            delete[] frame.data;
        }
    }
}

void Input(VrtpConnection &c, const uint8_t *data, uint32_t length, bool rtcp)
{
    Bytes copy(data, data + length);
    VrtpPacketInfo info{copy.data(), length, length, rtcp ? 1U : 0U, 0, 0};
    (void)c.InputPacket(nullptr, info);
}

// Frames from our own send connection, written as RTP records (every
// tenth packet left out) for each FEC scheme.
void WriteSeeds(const std::string &dir)
{
    for (uint8_t selector : {0, 1, 2, 4, 5, 6, 8, 12}) {
        vrtp_test::ManualClock clock;
        Capture sendCapture;
        Capture recvCapture;
        Pair p;
        Configure(p, selector, sendCapture, recvCapture);
        const bool h265 = (selector & 0x04) != 0;
        for (uint32_t f = 0; f < 12; ++f) {
            Bytes frame;
            if (f == 0) {
                const Bytes ps = h265 ? Bytes{0, 0, 0, 1, 0x40, 1, 0xAA, 0, 0, 0, 1, 0x42, 1, 0xBB, 0, 0, 0, 1, 0x44,
                                              1, 0xCC}
                                      : Bytes{0, 0, 0, 1, 0x67, 0x42, 0, 0, 0, 1, 0x68, 0xCE};
                frame = ps;
            }
            const Bytes head = h265 ? Bytes{0, 0, 0, 1, static_cast<uint8_t>(f == 0 ? 0x26 : 0x02), 1}
                                    : Bytes{0, 0, 0, 1, static_cast<uint8_t>(f == 0 ? 0x65 : 0x41)};
            frame.insert(frame.end(), head.begin(), head.end());
            for (uint32_t i = 0; i < (f == 0 ? 1500U : 300U); ++i) {
                frame.push_back(static_cast<uint8_t>(1 + (i * 7 + f) % 250));
            }
            VrtpFrameInfo info{};
            info.data = frame.data();
            info.bufSize = static_cast<uint32_t>(frame.size());
            info.length = info.bufSize;
            info.timestamp = 3000 * (f + 1);
            (void)p.out->InputFrame(info);
            Step(p, clock, 33);
        }
        Bytes record = {selector};
        for (size_t i = 0; i < sendCapture.packets.size(); ++i) {
            const Bytes &packet = sendCapture.packets[i];
            if (i % 10 == 9 || packet.size() > 0xFFFF) {
                continue;
            }
            const bool rtcp = packet.size() > 1 && packet[1] >= 192 && packet[1] <= 207;
            if (rtcp) {
                continue;
            }
            record.push_back(3);
            record.push_back(static_cast<uint8_t>(packet.size() >> 8));
            record.push_back(static_cast<uint8_t>(packet.size()));
            record.insert(record.end(), packet.begin(), packet.end());
        }
        for (const Bytes &packet : recvCapture.packets) {
            record.push_back(0x80 | 5);
            record.push_back(static_cast<uint8_t>(packet.size() >> 8));
            record.push_back(static_cast<uint8_t>(packet.size()));
            record.insert(record.end(), packet.begin(), packet.end());
        }
        std::ofstream(dir + "/connection_" + std::to_string(selector), std::ios::binary)
            .write(reinterpret_cast<const char *>(record.data()), static_cast<std::streamsize>(record.size()));
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const char *dir = std::getenv("DODADA_FUZZ_SEED_DIR");
    if (dir != nullptr) {
        WriteSeeds(dir);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    vrtp_test::ManualClock clock;
    Capture sendCapture;
    Capture recvCapture;
    Pair p;
    Configure(p, data[0], sendCapture, recvCapture);
    size_t pos = 1;
    while (pos + 3 <= size) {
        const uint8_t step = data[pos];
        const uint32_t length = static_cast<uint32_t>(data[pos + 1]) << 8 | data[pos + 2];
        pos += 3;
        if (length > size - pos) {
            break;
        }
        Step(p, clock, step & 0x7FU);
        if ((step & 0x80U) != 0) {
            Input(*p.send, data + pos, length, true);
        } else if (p.relayStream != nullptr) {
            Bytes copy(data + pos, data + pos + length);
            VrtpPacketInfo info{copy.data(), length, length, 0, 0, 0};
            (void)p.relayStream->RecvRtpPacket(info);
        } else {
            Input(*p.recv, data + pos, length, false);
        }
        pos += length;
    }
    Step(p, clock, 2000);
    return 0;
}
