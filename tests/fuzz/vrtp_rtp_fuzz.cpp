// The RTP stack's receive-side readers on arbitrary bytes: the RTP header
// with its extension elements (every element id configured, the service
// stream id on), the receiver's packet fill, the payload-type recognition
// of both codecs, the first-slice readers and the start-code scan with the
// dividers behind it. The low two bits of the first byte pick the target.
// With DODADA_FUZZ_SEED_DIR set, packets built by the stack's own sender
// (every element combination, H.264 and H.265 single units and fragments,
// encrypted payloads) are written there first as seeds.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "vrtp/packet/buffer_pool.h"
#include "vrtp/frame/frame_divide.h"
#include "vrtp/frame/nal_info.h"
#include "vrtp/packet/rtp_receiver.h"
#include "vrtp/packet/rtp_sender.h"
#include "vrtp/frame/stream_parse.h"

namespace {

// The seed sender and the fuzzed receiver both take their configuration from here, so the element
// ids a seed carries (1, 3, 4 and 5) are the ones the receiver is set up to look for. The ids must
// stay distinct, and one changed on one side only would make the seeds' elements unknown to the
// receiver.
VrtpRtpParams Params(bool cvo, bool bwe, bool ref)
{
    VrtpRtpParams p{};
    p.pt = 96;
    p.enableCvo = cvo ? 1 : 0;
    p.cvoId = 3;
    p.enableBwe = bwe ? 1 : 0;
    p.bweId = 1;
    p.enableRef = ref ? 1 : 0;
    p.refId = 4;
    p.initSeq = 1000;
    p.maxDivideLen = 1350;
    p.enableServiceStreamId = 1;
    p.serviceStreamId = 5;
    return p;
}

// Collects the packets a divider and the sender make of a frame.
class SeedWriter : public vrtp::PacketDeliverCallback {
public:
    SeedWriter(const std::string &dir, uint8_t selector, vrtp::RtpSender &sender)
        : m_dir(dir), m_selector(selector), m_sender(sender)
    {
    }
    // Called back from the divider with a piece of the frame; the sender turns it into a finished
    // RTP packet and that becomes one seed file. A packet the sender refuses leaves no file and
    // uses up no number, and the divider still gets 0.
    int32_t DeliverRawPacket(vrtp::VideoRawPacket &raw) override
    {
        vrtp::RtpPacket packet{};
        vrtp::ResetRtpPacket(packet);
        if (m_sender.BuildPacket(raw, packet) == 0) {
            std::ofstream out(m_dir + "/seed_" + std::to_string(m_selector) + "_" + std::to_string(m_count++),
                              std::ios::binary);
            // The target selector goes ahead of the packet because the fuzz entry strips one byte
            // and switches on its low two bits; the packet itself then starts at the second byte.
            out.put(static_cast<char>(m_selector));
            out.write(reinterpret_cast<const char *>(packet.data), packet.length);
        }
        return 0;
    }
    int32_t DeliverFecPacket(vrtp::PacketWrapper *) override { return 0; }
    int32_t DeliverArqPacket(vrtp::PacketWrapper *) override { return 0; }

private:
    std::string m_dir;
    uint8_t m_selector;
    // Held by reference, so the sender must outlive the writer; the seed loop declares it first
    // for that reason.
    vrtp::RtpSender &m_sender;
    int m_count = 0;
};

void WriteSeeds(const std::string &dir)
{
    std::vector<uint8_t> frame;
    // The low five bits of the first byte are the H.264 unit type: 0x67 gives 7 (SPS), 0x68 gives
    // 8 (PPS), 0x65 gives 5 (IDR slice).
    const uint8_t units[][2] = {{0x67, 0x42}, {0x68, 0xCE}, {0x65, 0x88}};
    for (const auto &unit : units) {
        frame.insert(frame.end(), {0, 0, 0, 1, unit[0], unit[1]});
        // Or-ing in 1 keeps the filler from being zero, so no start code can appear inside a unit.
        // With its two leading bytes a unit is 902 bytes, under the 1350 limit below but over 255,
        // 400 and 500.
        frame.insert(frame.end(), 900, static_cast<uint8_t>(unit[1] | 1));
    }
    std::vector<uint8_t> frame265;
    // H.265 keeps the unit type one bit up in the first header byte, hence the shift: VPS, SPS,
    // PPS and an IDR slice.
    const uint8_t units265[] = {32 << 1, 33 << 1, 34 << 1, 19 << 1};
    for (uint8_t h : units265) {
        // Three-byte start codes here, four-byte ones in the H.264 frame, so the scan meets both
        // forms.
        frame265.insert(frame265.end(), {0, 0, 1, h, 1, 0xAF});
        frame265.insert(frame265.end(), 700, 0x5A);
    }
    struct Variant {
        bool cvo, bwe, ref, e2ee;
        VrtpCodecType codec;
        uint8_t selector;
        uint32_t limit;
    };
    // The selector column names the switch case a seed will land in, not the codec; the last
    // column is the packet length limit handed to the divider.
    const Variant variants[] = {
        {true, true, true, false, VRTP_CODEC_H264, 0, 1350}, {false, false, false, false, VRTP_CODEC_H264, 0, 255},
        {true, false, true, false, VRTP_CODEC_H265, 1, 300},  {false, true, false, true, VRTP_CODEC_H264, 2, 500},
        {false, false, true, false, VRTP_CODEC_H264, 3, 400}, {false, false, false, false, VRTP_CODEC_H265, 3, 300},
    };
    for (const Variant &v : variants) {
        vrtp::RtpSender sender;
        sender.SetRtpParams(Params(v.cvo, v.bwe, v.ref));
        sender.SetCodecType(v.codec);
        // The same flag goes to the sender and to the divider's factory, so both agree on whether
        // the payload is encrypted.
        sender.enableE2EE(v.e2ee);
        sender.EnableLtrf(true);
        SeedWriter writer(dir, v.selector, sender);
        std::unique_ptr<vrtp::FrameDivide> divide = vrtp::FrameDivide::Create(v.e2ee, v.codec);
        divide->RegisterDeliverCallback(&writer);
        // A fresh copy for each variant, so a divider that writes into the frame cannot change the
        // next variant's input. The frame info holds only a pointer to it, so the copy has to live
        // until the divide is done.
        std::vector<uint8_t> bytes = v.codec == VRTP_CODEC_H265 ? frame265 : frame;
        VrtpFrameInfo info{};
        info.data = bytes.data();
        info.length = static_cast<uint32_t>(bytes.size());
        info.frameType = 1;
        info.rotation = 90;
        std::vector<vrtp::NalInfo> found;
        // This frame is well formed, so a refusal means the scan or the frame above is broken;
        // stop at once rather than run without seeds.
        if (divide->GetNalInfo(info, found) != 0) {
            std::abort();
        }
        vrtp::FrameFecInfo limits;
        // Every slot and the default get the same limit, so it applies whichever of them the
        // divider looks up.
        for (uint32_t &l : limits.pktLen) {
            l = v.limit;
        }
        limits.defaultPktLen = v.limit;
        (void)divide->Divide(info, found, limits);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The directory has to exist already: the output stream creates files, not directories.
    const char *dir = std::getenv("DODADA_FUZZ_SEED_DIR");
    if (dir != nullptr) {
        WriteSeeds(dir);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Without a first byte there is no selector. A single byte does pass and gives the target a
    // zero-length buffer.
    if (size < 1) {
        return 0;
    }
    const uint8_t selector = data[0] & 0x03;
    // The readers may write (the padding bit, emulation prevention): work on
    // a copy of exactly the input's length.
    std::vector<uint8_t> bytes(data + 1, data + size);
    const auto length = static_cast<uint32_t>(bytes.size());
    // Built once and kept for the whole run, so any state the receiver holds carries over from one
    // input to the next.
    static vrtp::RtpReceiver receiver = [] {
        vrtp::RtpReceiver r;
        r.SetRtpParams(Params(true, true, true));
        return r;
    }();
    switch (selector) {
        case 0: {
            vrtp::RTPHeader header;
            vrtp::ResetRtpHeader(header);
            if (receiver.ParseRtpHeader(bytes.data(), length, header) == 0) {
                // Every pointer the header gives stays inside the datagram.
                const uint8_t *end = bytes.data() + bytes.size();
                // Ends are inclusive: an empty payload may point just past the last byte, as with
                // a 12-byte datagram that is all header. The check comes before the payload is
                // read below, so a bad pointer stops here.
                if (header.payload < bytes.data() || header.payload + header.payloadLength > end ||
                    header.refExtOffset > length || header.extLength > length) {
                    std::abort();
                }
                vrtp::RtpPacket packet{};
                vrtp::ResetRtpPacket(packet);
                (void)receiver.InputPacket(header, packet);
                (void)vrtp::H264Info::ParseNalType(header.payload, header.payloadLength);
                (void)vrtp::H265Info::ParseNalType(header.payload, header.payloadLength);
            }
            break;
        }
        case 1: {
            (void)vrtp::H264Info::ParseNalType(bytes.data(), length);
            (void)vrtp::H265Info::ParseNalType(bytes.data(), length);
            uint32_t value = 0;
            (void)vrtp::StreamParse::Create(VRTP_CODEC_H264)->ParseFirstMb(bytes.data(), static_cast<int32_t>(length), value);
            (void)vrtp::StreamParse::Create(VRTP_CODEC_H265)->ParseFirstMb(bytes.data(), static_cast<int32_t>(length), value);
            break;
        }
        default: {
            // The start-code scan and a divider over the bytes as a frame.
            class Sink : public vrtp::PacketDeliverCallback {
            public:
                int32_t DeliverRawPacket(vrtp::VideoRawPacket &raw) override
                {
                    // Only the piece records are walked; the bytes they point to are not read.
                    for (const vrtp::RawPiece &piece : raw.pieces) {
                        sum += piece.length;
                    }
                    return 0;
                }
                int32_t DeliverFecPacket(vrtp::PacketWrapper *) override { return 0; }
                int32_t DeliverArqPacket(vrtp::PacketWrapper *) override { return 0; }
                uint64_t sum = 0;
            } sink;
            // Selectors 2 and 3 both arrive here and differ only in the codec.
            const VrtpCodecType codec = selector == 2 ? VRTP_CODEC_H264 : VRTP_CODEC_H265;
            std::unique_ptr<vrtp::FrameDivide> divide = vrtp::FrameDivide::Create(false, codec);
            divide->RegisterDeliverCallback(&sink);
            VrtpFrameInfo info{};
            info.data = bytes.data();
            info.length = length;
            std::vector<vrtp::NalInfo> units;
            if (divide->GetNalInfo(info, units) == 0) {
                vrtp::FrameFecInfo limits;
                for (size_t i = 0; i < vrtp::kMaxFrameNalUnits; ++i) {
                    // Limits run from 1 to 300 and differ from unit to unit: for 500 bytes, unit 0
                    // gets 1 + 500 % 300 = 201 and unit 1 gets 1 + 537 % 300 = 238. They depend on
                    // the input's length alone, so a replay divides the same way.
                    limits.pktLen[i] = 1 + (i * 37 + length) % 300;
                }
                limits.defaultPktLen = 7;
                (void)divide->Divide(info, units, limits);
            }
            break;
        }
    }
    return 0;
}
