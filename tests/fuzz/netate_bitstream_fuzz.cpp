// The video network adaptation's bitstream helpers on arbitrary bytes: the
// input is an Annex B byte stream that both access-unit splitters take whole;
// every unit found goes through the H.264 and H.265 header readers (each
// with the parameter sets read before it), the packet classifiers (as a
// payload and behind a 12-byte header) and the APP reader. With
// DODADA_FUZZ_SEED_DIR set, access units of x264 and x265 streams (when
// ffmpeg is at hand) and of crafted H.264 headers are written there first.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "annexb_split.h"
#include "codec_fixture.h"
#include "h264_header_writer.h"
#include "scratch_dir.h"
#include "video_engine/netate/netate_app.h"
#include "video_engine/netate/netate_au_info.h"
#include "video_engine/netate/netate_com_func.h"
#include "video_engine/netate/netate_h264_headers.h"
#include "video_engine/netate/netate_h265_headers.h"

namespace {

using namespace vme_v_netate;

void WriteSeed(const std::string &dir, int index, const std::vector<uint8_t> &bytes)
{
    std::ofstream out(dir + "/seed_" + std::to_string(index), std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// One index numbers the crafted seed and the encoded ones, so no file replaces another. The
// crafted seed is written before the try block and so does not depend on the encoders.
void WriteSeeds(const std::string &dir)
{
    using namespace dodada_fixture;
    int index = 0;
    SpsFields sps;
    sps.poc_type = 1;
    sps.num_ref_frames = 3;
    PpsFields pps;
    // The three units share one seed because the fuzz target keeps no parameter sets between
    // inputs: a slice alone would be read against zeroed records. SPS and PPS come first, as units
    // are read front to back.
    std::vector<uint8_t> crafted = WriteSps(sps);
    std::vector<uint8_t> unit = WritePps(pps);
    crafted.insert(crafted.end(), unit.begin(), unit.end());
    SliceFields slice;
    slice.frame_num = 1;
    slice.reorder = true;
    slice.reorder_cmds = {{0, 1}, {2, 0}};
    slice.adaptive = true;
    slice.mmcos = {{1, 0, 0}, {3, 1, 2}, {6, 0, 1}};
    slice.mb_count = 0;
    // The slice takes the same sps and pps as the units before it, since they decide which fields
    // its header carries and how wide some are.
    unit = WriteSlice(slice, sps, pps);
    crafted.insert(crafted.end(), unit.begin(), unit.end());
    WriteSeed(dir, index++, crafted);
    try {
        dodada_scratch::ScratchDir scratch("netate_fuzz_seeds");
        for (VideoCodec codec : {VideoCodec::H264, VideoCodec::H265}) {
            EncodeSettings s;
            s.name = codec == VideoCodec::H264 ? "seed264" : "seed265";
            s.codec = codec;
            s.refs = 2;
            s.slices = 2;
            s.frames = 4;
            s.keyint = 2;
            s.x264Extra = ":weightp=0";
            for (const std::vector<uint8_t> &au : SplitAccessUnits(MakeStream(scratch.Path(), s), codec)) {
                WriteSeed(dir, index++, au);
            }
        }
    } catch (...) {
        // No scratch folder: the crafted seed only.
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
    // The limit also keeps the narrowing to 32 bits lossless.
    if (size > 65536) {
        return 0;
    }
    const uint32_t length = static_cast<uint32_t>(size);
    H264Information h264;
    H265Information h265;
    const AuTable *table = nullptr;
    (void)h264.Parse(data, length, &table);
    (void)h265.Parse(data, length, &table);

    NetATEAppMessage message{};
    if (NetATE_ParseApp(data, length, &message) == 0) {
        // All three readers get the same message body whatever its kind, so each also meets data
        // laid out for the others.
        NetAppReport net{};
        bool shortForm = false;
        (void)NetATE_ReadNetAppData(message.data, message.dataLength, &net, &shortForm);
        JitterAppReport jitter{};
        (void)NetATE_ReadJitterAppData(message.data, message.dataLength, &jitter);
        ExtendAppReport extend{};
        (void)NetATE_ReadExtendAppData(message.data, message.dataLength, &extend);
    }

    // These records outlive a loop pass, so a slice is read against the latest parameter sets, or
    // against zeroes when none came before it.
    H264SpsRecord sps{};
    H264PpsRecord pps{};
    H265SpsRecord sps265{};
    H265PpsRecord pps265{};
    for (const auto &span : dodada_fixture::SplitNalUnits(data, size)) {
        const uint8_t *unit = data + span.offset;
        const uint32_t unitLength = static_cast<uint32_t>(span.size);
        // For an empty unit, unit[0] would not belong to it and unitLength - 1 would wrap to
        // 4294967295.
        if (unitLength == 0) {
            continue;
        }
        (void)NetATE_H264PacketKind(unit, 0, unitLength);
        (void)NetATE_H265PacketKind(unit, 0, unitLength);
        // The same unit behind an RTP header.
        std::vector<uint8_t> packet(12, 0x80);
        // The length passed with offset 12 counts the header too: a 5-byte unit makes a 17-byte
        // packet.
        packet.insert(packet.end(), unit, unit + unitLength);
        (void)NetATE_H264PacketKind(packet.data(), 12, static_cast<uint32_t>(packet.size()));
        (void)NetATE_H265PacketKind(packet.data(), 12, static_cast<uint32_t>(packet.size()));

        // Nothing in the input names its codec, so each unit is tried as both. A first byte of
        // 0x67 gives type 7 and nri 3, the SPS branch; 0x01 gives H.264 type 1 and H.265 type 0,
        // so a longer unit reaches both slice readers.
        const uint32_t type = unit[0] & 0x1F;
        const uint32_t nri = (unit[0] >> 5) & 3;
        if (type == 7) {
            // Cleared first, so that a read that stops early cannot leave fields of the previous
            // SPS among the new ones.
            sps = H264SpsRecord{};
            (void)NetATE_H264ReadSps(unit + 1, unitLength - 1, &sps);
        } else if (type == 8) {
            pps = H264PpsRecord{};
            (void)NetATE_H264ReadPps(unit + 1, unitLength - 1, &sps, &pps);
        } else if (type == 1 || type == 5) {
            H264SliceHeaderRecord header{};
            (void)NetATE_H264ReadSliceHeader(unit + 1, unitLength - 1, &sps, &pps, type, nri, &header);
        }
        // The H.265 unit header takes two bytes, and unitLength - 2 would wrap for a one-byte
        // unit. The check follows the H.264 readers, which skip only one byte.
        if (unitLength < 2) {
            continue;
        }
        const uint32_t type265 = (unit[0] >> 1) & 0x3F;
        if (type265 == 33) {
            sps265 = H265SpsRecord{};
            (void)NetATE_H265ReadSps(unit + 2, unitLength - 2, &sps265);
        } else if (type265 == 34) {
            pps265 = H265PpsRecord{};
            (void)NetATE_H265ReadPps(unit + 2, unitLength - 2, &pps265);
        } else if (type265 <= 21) {
            // The type is passed along because the header layout depends on it: H.265 types 16 to
            // 23 carry a flag that the others lack.
            H265SliceHeaderRecord header{};
            (void)NetATE_H265ReadSliceHeader(unit + 2, unitLength - 2, type265, &sps265, &pps265, &header);
        }
    }
    return 0;
}
