// The RTP stack's H.264 reference parser on arbitrary NAL sequences: the
// input is an Annex B byte stream, split at its start codes and fed unit by
// unit to one parser, then once whole as a buffer to locate a unit in. With
// DODADA_FUZZ_SEED_DIR set, streams of crafted headers (POC types 0-2,
// reordering, MMCOs, long-term pictures) and an x264 stream (when ffmpeg is
// at hand) are written there first as seeds.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "annexb_split.h"
#include "codec_fixture.h"
#include "h264_header_writer.h"
#include "vrtp/ref_parser/h264_ref.h"

namespace {

using namespace dodada_fixture;

void *Malloc(uint64_t, uint32_t size)
{
    return std::malloc(size);
}

void Free(uint64_t, void *block)
{
    std::free(block);
}

void Log(uint64_t, int32_t, const char *, ...) {}

void Append(std::vector<uint8_t> &stream, const std::vector<uint8_t> &unit)
{
    stream.insert(stream.end(), unit.begin(), unit.end());
}

void WriteSeed(const std::string &dir, int index, const std::vector<uint8_t> &stream)
{
    std::ofstream out(dir + "/seed_" + std::to_string(index), std::ios::binary);
    out.write(reinterpret_cast<const char *>(stream.data()), static_cast<std::streamsize>(stream.size()));
}

void WriteSeeds(const std::string &dir)
{
    int index = 0;
    for (int pocType = 0; pocType < 3; ++pocType) {
        SpsFields sps;
        sps.poc_type = pocType;
        sps.num_ref_frames = 3;
        PpsFields pps;
        pps.num_ref_idx_l0_minus1 = 2;
        std::vector<uint8_t> stream;
        Append(stream, WriteSps(sps));
        Append(stream, WritePps(pps));
        SliceFields idr;
        idr.idr = true;
        idr.slice_type = 7;
        Append(stream, WriteSlice(idr, sps, pps));
        for (int n = 1; n < 6; ++n) {
            SliceFields p;
            p.frame_num = n;
            p.poc_lsb = 2 * n;
            p.delta_poc0 = n;
            if (n == 2) {
                p.adaptive = true;
                p.mmcos = {{6, 0, 0}};
            } else if (n == 3) {
                p.adaptive = true;
                p.mmcos = {{3, 0, 1}, {1, 0, 0}};
            } else if (n == 4) {
                p.reorder = true;
                p.reorder_cmds = {{2, 0}, {0, 0}};
            } else if (n == 5) {
                p.nal_ref_idc = 0;
            }
            Append(stream, WriteSlice(p, sps, pps));
        }
        WriteSeed(dir, index++, stream);
    }
    EncodeSettings settings{"h264ref_seed", VideoCodec::H264, 3, 2, true, 5, 64, 64, 8, ":weightp=0:scenecut=0"};
    const std::vector<uint8_t> stream = MakeStream(dir, settings);
    if (!stream.empty()) {
        WriteSeed(dir, index++, stream);
    }
    std::remove((dir + "/h264ref_seed.h264").c_str());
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
    vrtp::tagIVL264DRef_INIT_PARAM init{7, &Malloc, &Free, &Log};
    vrtp::IVL264DRef_HANDLE handle = nullptr;
    if (vrtp::IVL264DRef_Create(&handle, &init) != 0) {
        return 0;
    }
    vrtp::tagIVL264DRef_OUTARGS out{};
    for (const NalSpan &span : SplitNalUnits(data, size)) {
        std::vector<uint8_t> unit(data + span.startCode, data + span.offset + span.size);
        vrtp::tagIVL264DRef_INARGS in{unit.data(), static_cast<int32_t>(unit.size()), 1};
        (void)vrtp::IVL264DRef_Decode(handle, &in, &out);
    }
    std::vector<uint8_t> whole(data, data + size);
    vrtp::tagIVL264DRef_INARGS in{whole.data(), static_cast<int32_t>(whole.size()), 0};
    (void)vrtp::IVL264DRef_Decode(handle, &in, &out);
    (void)vrtp::IVL264DRef_Delete(handle);
    return 0;
}
