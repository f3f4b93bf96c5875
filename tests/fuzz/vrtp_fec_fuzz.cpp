// The RTP stack's FEC decoders over arbitrary packet sets: the first byte
// picks the scheme (bit 0: Sec3 or RERS) and the codec (bit 1); the rest
// is a list of datagrams, each behind a 16-bit big-endian length. Every
// datagram the receiver accepts is examined by UpdateFecInfo; each FEC
// record it accepts is then given to Process, in arrival order, with all
// packets received so far. With DODADA_FUZZ_SEED_DIR set, real FEC groups
// of both schemes and codecs (built by the stack's own sender and encoder,
// one media packet left out) are written there first as seeds.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "fec_harness.h"
#include "vrtp/fec/fec_dec_base.h"
#include "vrtp/packet/rtp_receiver.h"
#include "vrtp/base/log_trace.h"

namespace {

using vrtp_test::Bytes;

VrtpCodecType CodecOf(uint8_t selector)
{
    return (selector & 0x02) != 0 ? VRTP_CODEC_H265 : VRTP_CODEC_H264;
}

VrtpFecType TypeOf(uint8_t selector)
{
    return (selector & 0x01) != 0 ? VRTP_FEC_RERS : VRTP_FEC_SEC3;
}

Bytes Unit(uint8_t a, uint8_t b, size_t size, std::mt19937 &gen, bool h265)
{
    Bytes u = {0, 0, 0, 1, a};
    if (h265) {
        u.push_back(b);
    }
    for (size_t i = 0; i < size; ++i) {
        u.push_back(static_cast<uint8_t>(1 + gen() % 255));
    }
    return u;
}

void WriteSeeds(const std::string &dir)
{
    std::mt19937 gen(1);
    int count = 0;
    for (uint8_t selector = 0; selector < 4; ++selector) {
        const bool h265 = CodecOf(selector) == VRTP_CODEC_H265;
        vrtp_test::FecSender sender(CodecOf(selector), TypeOf(selector), 40, vrtp_test::FecRtpParams(65530, true));
        for (uint32_t f = 0; f < 4; ++f) {
            Bytes frame;
            if (f == 0) {
                for (const Bytes &u : {Unit(h265 ? 0x40 : 0x67, 0x01, 12, gen, h265),
                                       Unit(h265 ? 0x42 : 0x68, 0x01, 5, gen, h265),
                                       Unit(h265 ? 0x26 : 0x65, 0x01, 2500, gen, h265)}) {
                    frame.insert(frame.end(), u.begin(), u.end());
                }
            } else {
                frame = Unit(h265 ? 0x02 : 0x41, 0x01, 600 + 700 * f, gen, h265);
            }
            VrtpFrameInfo info{};
            info.data = frame.data();
            info.length = static_cast<uint32_t>(frame.size());
            info.timestamp = 3000 * f;
            info.height = 288;
            (void)sender.InputFrame(info);
        }
        Bytes seed = {selector};
        for (size_t i = 0; i < sender.Sent().size(); ++i) {
            if (i % 7 == 3) {
                continue;  // lost
            }
            const Bytes &b = sender.Sent()[i].bytes;
            seed.push_back(static_cast<uint8_t>(b.size() >> 8));
            seed.push_back(static_cast<uint8_t>(b.size()));
            seed.insert(seed.end(), b.begin(), b.end());
        }
        std::ofstream out(dir + "/seed_fec_" + std::to_string(count++), std::ios::binary);
        out.write(reinterpret_cast<const char *>(seed.data()), static_cast<std::streamsize>(seed.size()));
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
    // One pool for every input (each input gives all its buffers back); the
    // decoder is new for each input, so an input replays alone.
    static vrtp::PacketPool pool;
    static const bool locked = pool.CreateStreamLock(0);
    static vrtp::RtpReceiver receiver = [] {
        vrtp::RtpReceiver r;
        r.SetRtpParams(vrtp_test::FecRtpParams(0, true));
        return r;
    }();
    (void)locked;
    const uint8_t selector = data[0];
    std::unique_ptr<vrtp::FecDecBase> decoder = vrtp::FecDecBase::Create(TypeOf(selector), 0);
    decoder->RegisterPacketPool(&pool);
    decoder->SetCodecType(CodecOf(selector));
    vrtp::FecPacketList received;
    std::vector<vrtp::FecInfo> groups;
    size_t pos = 1;
    while (pos + 2 <= size && received.size() < 400) {
        const size_t length = static_cast<size_t>(data[pos]) << 8 | data[pos + 1];
        pos += 2;
        if (length > size - pos) {
            break;
        }
        Bytes datagram(data + pos, data + pos + length);
        pos += length;
        vrtp::PacketWrapper *wrapper = pool.AcquireBuffer(0);
        if (wrapper == nullptr) {
            break;
        }
        wrapper->AddRef();
        vrtp::RtpPacket &packet = *wrapper->m_buffer;
        vrtp::ResetRtpPacket(packet);
        if (receiver.InputPacket(datagram.data(), static_cast<uint32_t>(datagram.size()), packet) != 0) {
            wrapper->Release();
            continue;
        }
        vrtp::FecInfo info{};
        const int32_t ret = decoder->UpdateFecInfo(packet.data, &packet.length, packet, &info);
        if (packet.length > vrtp::kRtpPacketDataSize) {
            std::abort();
        }
        packet.isFec = info.isFec;
        received.push_back(wrapper);
        if (ret == 0 && info.valid == 1) {
            bool known = false;
            for (const vrtp::FecInfo &g : groups) {
                known = known || g.firstSeq == info.firstSeq;
            }
            if (!known) {
                groups.push_back(info);
            }
        }
    }
    for (vrtp::FecInfo &info : groups) {
        vrtp::FecPacketList recovered;
        (void)decoder->Process(received, recovered, &info);
        for (vrtp::PacketWrapper *w : recovered) {
            // A rebuilt packet is a whole datagram the receiver can read.
            if (w->m_buffer->length > vrtp::kRtpPacketDataSize || w->m_buffer->length < vrtp::kRtpHeaderSize) {
                std::abort();
            }
            w->Release();
        }
    }
    for (vrtp::PacketWrapper *w : received) {
        w->Release();
    }
    return 0;
}
