// The RTP stack's frame builders on arbitrary payload runs: classification,
// the completeness checks (with the reference check by POCs and by
// timestamps) and the rebuild, into an owned buffer and into a small one.
// Input: a selector byte (builder: H.264, H.265, encrypted; reference path),
// then records of [flags][length hi][length lo][payload]: flags bit 0 is
// the marker, bit 1 a sequence gap, bit 2 a new timestamp, bit 3 FEC.
// With DODADA_FUZZ_SEED_DIR set, runs made by the stack's own dividers are
// written there first as seeds.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "vrtp/frame/frame_build.h"
#include "vrtp/frame/frame_divide.h"

namespace {

// Turns a divider's output into fuzz records: each raw packet appends one record to bytes. The
// selector byte is not included, so WriteSeeds must put it in front.
class SeedRun : public vrtp::PacketDeliverCallback {
public:
    std::vector<uint8_t> bytes;
    int32_t DeliverRawPacket(vrtp::VideoRawPacket &raw) override
    {
        std::vector<uint8_t> payload;
        for (const vrtp::RawPiece &piece : raw.pieces) {
            payload.insert(payload.end(), piece.data, piece.data + piece.length);
        }
        // Only the marker bit can be set, so a seed replays as one frame: consecutive sequence
        // numbers, one timestamp, layer 0.
        bytes.push_back(static_cast<uint8_t>(raw.marker != 0 ? 1 : 0));
        bytes.push_back(static_cast<uint8_t>(payload.size() >> 8));
        bytes.push_back(static_cast<uint8_t>(payload.size()));
        bytes.insert(bytes.end(), payload.begin(), payload.end());
        return 0;
    }
    int32_t DeliverFecPacket(vrtp::PacketWrapper *) override { return -1; }
    int32_t DeliverArqPacket(vrtp::PacketWrapper *) override { return -1; }
};

void WriteSeeds(const std::string &dir)
{
    const std::vector<uint8_t> avc = {0, 0, 0, 1, 0x67, 0x42, 0xc0, 0x1e, 0xab, 0x40, 0xb0, 0, 0, 0, 1, 0x68,
                                      0xce, 0x3c, 0x80, 0, 0, 0, 1, 0x65, 0x88, 0x84, 0x01, 0x02, 0x03, 0x04};
    const std::vector<uint8_t> hevc = {0, 0, 0, 1, 0x40, 0x01, 0x0c, 0x01, 0, 0, 0, 1, 0x42, 0x01, 0x01, 0x01,
                                       0, 0, 0, 1, 0x44, 0x01, 0xc1, 0x72, 0, 0, 0, 1, 0x26, 0x01, 0xaf, 0x11,
                                       0x22, 0x33, 0x44};
    struct Seed {
        uint8_t selector;
        bool e2ee;
        VrtpCodecType codec;
        const std::vector<uint8_t> *frame;
    };
    // Each selector must decode in LLVMFuzzerTestOneInput to the builder that matches the divider
    // used here; 4 is plain H.264 again, with the reference extension on.
    const Seed seeds[] = {{0, false, VRTP_CODEC_H264, &avc}, {1, false, VRTP_CODEC_H265, &hevc},
                          {2, true, VRTP_CODEC_H264, &avc}, {4, false, VRTP_CODEC_H264, &avc}};
    int index = 0;
    for (const Seed &seed : seeds) {
        // The frames are 30 and 35 bytes long, so 1350 exceeds a whole frame while 8 is shorter
        // than either. Four seeds with two limits give seed_0 to seed_7.
        for (const uint32_t limit : {1350U, 8U}) {
            auto divide = vrtp::FrameDivide::Create(seed.e2ee, seed.codec);
            SeedRun run;
            divide->RegisterDeliverCallback(&run);
            std::vector<uint8_t> copy = *seed.frame;
            VrtpFrameInfo frame{};
            frame.data = copy.data();
            frame.length = static_cast<uint32_t>(copy.size());
            frame.bufSize = frame.length;
            frame.frameType = 1;
            frame.layerId = 3;
            std::vector<vrtp::NalInfo> units;
            vrtp::FrameFecInfo limits;
            for (uint32_t &l : limits.pktLen) {
                l = limit;
            }
            limits.defaultPktLen = limit;
            // If the units cannot be listed, run.bytes stays empty and the seed file holds just
            // its selector.
            if (divide->GetNalInfo(frame, units) == 0) {
                (void)divide->Divide(frame, units, limits);
            }
            std::ofstream out(dir + "/seed_" + std::to_string(index++), std::ios::binary);
            out.put(static_cast<char>(seed.selector));
            out.write(reinterpret_cast<const char *>(run.bytes.data()), static_cast<std::streamsize>(run.bytes.size()));
        }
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
    const uint8_t selector = data[0];
    // The low two bits choose the builder: 1 is H.265, 2 is encrypted (created with the H.264
    // codec), and both 0 and 3 fall to plain H.264.
    const bool e2ee = (selector & 3) == 2;
    auto builder = vrtp::FrameBuild::Create(e2ee, (selector & 3) == 1 ? VRTP_CODEC_H265 : VRTP_CODEC_H264);
    builder->EnableReferenceExt((selector & 4) != 0);
    // These vectors own what frame and m_buffer merely point to, until the input ends. Wrappers
    // are declared last of the two, so they are destroyed before the packets they refer to.
    std::vector<std::unique_ptr<vrtp::RtpPacket>> packets;
    std::vector<std::unique_ptr<vrtp::PacketWrapper>> wrappers;
    vrtp::FramePacketList frame;
    uint16_t seq = 100;
    uint32_t timestamp = 3000;
    // Runs the packets gathered so far through the checks and three rebuilds, then empties the
    // list. The completeness result is ignored, so frames with holes are rebuilt too. The list can
    // be empty when the first record asks for a new timestamp or the parser refused all packets.
    auto finish = [&]() {
        if (frame.empty()) {
            return;
        }
        for (const bool endKnown : {false, true}) {
            (void)builder->IsFrameComplete(frame, endKnown, true);
        }
        // Starts with null data and zero bufSize; whatever buffer the builder leaves there is the
        // caller's to delete, and deleting null does nothing.
        VrtpFrameInfo owned{};
        (void)builder->BuildFrame(frame, owned, true);
        delete[] owned.data;
        // This buffer is on the stack, so unlike the other two results it must not be deleted.
        uint8_t small[64];
        VrtpFrameInfo bounded{};
        bounded.data = small;
        bounded.bufSize = sizeof(small);
        (void)builder->BuildFrame(frame, bounded, false);
        VrtpFrameInfo reference{};
        (void)builder->BuildFrame(frame, reference, false);
        delete[] reference.data;
        frame.clear();
    };
    size_t at = 1;
    // The limit of 64 counts accepted packets; refused ones still use up at least three input
    // bytes, so the loop ends.
    while (at + 3 <= size && packets.size() < 64) {
        const uint8_t flags = data[at];
        const size_t length = (static_cast<size_t>(data[at + 1]) << 8) | data[at + 2];
        at += 3;
        // An overlong length is cut to what is left: 256 announced with 10 bytes remaining takes
        // 10.
        const size_t take = length < size - at ? length : size - at;
        auto packet = std::make_unique<vrtp::RtpPacket>();
        vrtp::ResetRtpPacket(*packet);
        // The first 12 bytes are left for the fixed RTP header, and the payload must fit behind
        // them.
        const size_t room = sizeof(packet->data) - 12;
        const size_t copy = take < room ? take : room;
        std::copy(data + at, data + at + copy, packet->data + 12);
        // Advances by take, not copy, so the tail of a shortened payload is not read as the next
        // record.
        at += take;
        packet->payload = packet->data + 12;
        packet->payloadLength = static_cast<uint32_t>(copy);
        packet->length = static_cast<uint32_t>(12 + copy);
        // The old frame is finished before this packet is added, as the packet belongs to the new
        // timestamp.
        if ((flags & 4) != 0) {
            finish();
            timestamp += 3000;
        }
        // Counted before parsing, so a refused packet also leaves a gap. The cast wraps 65535 to
        // 0.
        seq = static_cast<uint16_t>(seq + ((flags & 2) != 0 ? 2 : 1));
        packet->sequenceNumber = seq;
        packet->timestamp = timestamp;
        packet->refTimestamp = timestamp - 3000;
        packet->marker = flags & 1;
        packet->isFec = (flags & 8) != 0 ? 1 : 0;
        packet->layerId = static_cast<uint8_t>((flags >> 4) & 3);
        vrtp::PacketParseInfo info{};
        info.layerId = packet->layerId;
        if (builder->ParsePacket(packet->payload, packet->payloadLength, info) != 0) {
            continue;
        }
        // GetFrameType receives the packet rather than info, so the parsed fields are copied over
        // first.
        packet->nalType = info.nalType;
        packet->firstPkt = info.firstPkt;
        packet->firstMb = info.firstMb;
        (void)builder->GetFrameType(*packet);
        auto wrapper = std::make_unique<vrtp::PacketWrapper>();
        wrapper->m_buffer = packet.get();
        frame.push_back(wrapper.get());
        wrappers.push_back(std::move(wrapper));
        packets.push_back(std::move(packet));
    }
    // No later timestamp change flushes the last frame, so it is done here.
    finish();
    return 0;
}
