// The own H.264 decoder on arbitrary byte streams: the input is split at its
// start codes and fed unit by unit (mode 1) to one instance, then to the
// same instance as one buffer in stream mode (following iBytesUsed), and
// its units go through the stateless stream-information parsers. The
// allocator refuses to hold more than 64 MiB at once, so hostile picture
// sizes end in allocation failures rather than exhausting memory. With
// DODADA_FUZZ_SEED_DIR set, small libx264 streams (when ffmpeg is at hand)
// and crafted header streams are written there first as seeds.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "annexb_split.h"
#include "capped_memory.h"
#include "codec_fixture.h"
#include "dodada/vl264_decoder.h"
#include "h264_header_writer.h"

namespace {

using namespace dodada_fixture;

void *Malloc(void *, uint32_t size)
{
    return dodada_fuzz::CappedMalloc(size);
}

void Free(void *, void *block)
{
    dodada_fuzz::CappedFree(block);
}

void Log(void *, int32_t, const char *, ...) {}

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
        sps.width_mbs_minus1 = 3;
        sps.height_map_units_minus1 = 2;
        PpsFields pps;
        pps.num_ref_idx_l0_minus1 = 2;
        std::vector<uint8_t> stream;
        Append(stream, WriteSps(sps));
        Append(stream, WritePps(pps));
        SliceFields idr;
        idr.idr = true;
        idr.slice_type = 7;
        idr.long_term_reference = pocType == 1 ? 1 : 0;
        Append(stream, WriteSlice(idr, sps, pps));
        for (int n = 1; n < 7; ++n) {
            SliceFields p;
            p.frame_num = n;
            p.poc_lsb = 2 * n;
            p.delta_poc0 = n;
            if (n == 2) {
                p.adaptive = true;
                p.mmcos = {{4, 1}, {6, 0, 0}};
            } else if (n == 3) {
                p.adaptive = true;
                p.mmcos = {{3, 0, 0}, {1, 0, 0}};
            } else if (n == 4) {
                p.reorder = true;
                p.reorder_cmds = {{2, 0}, {0, 0}};
            } else if (n == 5) {
                p.adaptive = true;
                p.mmcos = {{5}};
            } else if (n == 6) {
                p.nal_ref_idc = 0;
            }
            Append(stream, WriteSlice(p, sps, pps));
        }
        Append(stream, WrapNal(3, 14, {0xC0, 0x80, 0x07, 0x20}));
        Append(stream, WrapNal(0, 6, {0x60, 0x80}));
        WriteSeed(dir, index++, stream);
    }
    // CAVLC P streams without deblocking reach the inter macroblock layer:
    // every partition size, several references, slices, constrained intra,
    // quantisation matrices with a chroma QP offset, a high QP; and filtered
    // streams with uneven deblocking offsets across slices.
    const std::vector<std::string> extras = {
        ":cabac=0:8x8dct=0",
        ":8x8dct=0",
        "",
        ":cabac=0",
        ":cabac=0:no-deblock=1:8x8dct=0:partitions=all:subme=7",
        ":cabac=0:no-deblock=1:8x8dct=1:partitions=all:mixed-refs=1",
        ":cabac=0:no-deblock=1:slices=4:constrained-intra=1:partitions=p8x8",
        ":cabac=0:no-deblock=1:qp=6:psy=0:partitions=all",
        ":cabac=0:no-deblock=1:8x8dct=1:cqm=jvt:chroma-qp-offset=6",
        ":cabac=0:no-deblock=1:8x8dct=0:qp=50:partitions=all",
        ":cabac=0:8x8dct=1:partitions=all:deblock=-3,3:chroma-qp-offset=-4",
        ":cabac=0:8x8dct=0:slices=4:deblock=6,-6:qp=40",
    };
    for (size_t i = 0; i < extras.size(); ++i) {
        EncodeSettings settings{"h264dec_seed", VideoCodec::H264, 1 + static_cast<int>(i), 1, false, 4, 64, 48, 6,
                                ":weightp=0" + extras[i]};
        const std::vector<uint8_t> stream = MakeStream(dir, settings);
        if (!stream.empty()) {
            WriteSeed(dir, index++, stream);
        }
    }
    // CABAC streams reach the arithmetic-coded macroblock layer: 8x8
    // transform with quantisation matrices and every partition size, slices,
    // spread mb_qp_delta values, and I_PCM macroblocks over noise.
    const std::vector<std::string> cabacExtras = {
        ":cabac=1:8x8dct=1:partitions=all:cqm=jvt:mixed-refs=1",
        ":cabac=1:8x8dct=0:slices=4:constrained-intra=1",
        ":cabac=1:8x8dct=1:aq-mode=2:aq-strength=3.0:qpmin=0:qpmax=51",
        ":cabac=1:qp=6:psy=0:subme=7:partitions=all",
    };
    for (size_t i = 0; i < cabacExtras.size(); ++i) {
        EncodeSettings settings{"h264dec_seed", VideoCodec::H264, 1 + static_cast<int>(i % 2), 1, false, 4, 64, 48, 4,
                                ":weightp=0" + cabacExtras[i]};
        settings.filter = "noise=alls=60:allf=t";
        const std::vector<uint8_t> stream = MakeStream(dir, settings);
        if (!stream.empty()) {
            WriteSeed(dir, index++, stream);
        }
    }
    std::remove((dir + "/h264dec_seed.h264").c_str());
}

void StreamInfo(const uint8_t *data, const std::vector<NalSpan> &spans)
{
    const NalSpan *sps = nullptr;
    const NalSpan *pps = nullptr;
    for (const NalSpan &span : spans) {
        if (span.size == 0) {
            continue;  // a start code closing the input
        }
        const int type = data[span.offset] & 0x1F;
        if (type == 7 && sps == nullptr) {
            sps = &span;
        } else if (type == 8 && pps == nullptr) {
            pps = &span;
        }
    }
    IVL264D_STREAM_INFO info{};
    if (sps != nullptr && pps != nullptr) {
        (void)IVL264D_DecodeSpsPps(data + sps->startCode, static_cast<int32_t>(sps->offset + sps->size - sps->startCode),
                                   data + pps->startCode, static_cast<int32_t>(pps->offset + pps->size - pps->startCode),
                                   &info, &Log);
    }
    for (const NalSpan &span : spans) {
        IVL264D_SLICE_INFO slice{};
        (void)IVL264D_DecodeSliceHeader(data + span.startCode,
                                        static_cast<int32_t>(span.offset + span.size - span.startCode),
                                        info.iLog2MaxFrameNumMinus4, &slice, &Log);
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
    IVL264D_INIT_PARAM init{nullptr, 30, &Malloc, &Free, &Log};
    IVL264D_HANDLE handle = nullptr;
    if (IVL264D_Create(&handle, &init) != 0) {
        return 0;
    }
    const std::vector<NalSpan> spans = SplitNalUnits(data, size);
    IVL264D_OUTARGS out{};
    for (const NalSpan &span : spans) {
        std::vector<uint8_t> unit(data + span.startCode, data + span.offset + span.size);
        IVL264D_INARGS in{unit.data(), static_cast<int32_t>(unit.size()), 1};
        (void)IVL264D_Decode(handle, &in, &out);
    }
    std::vector<uint8_t> whole(data, data + size);
    size_t pos = 0;
    while (pos < whole.size()) {
        IVL264D_INARGS in{whole.data() + pos, static_cast<int32_t>(whole.size() - pos), 0};
        out.iBytesUsed = 0;
        (void)IVL264D_Decode(handle, &in, &out);
        if (out.iBytesUsed <= 0) {
            break;
        }
        pos += static_cast<size_t>(out.iBytesUsed);
    }
    (void)IVL264D_Delete(handle);
    StreamInfo(data, spans);
    if (dodada_fuzz::CappedLive() != 0) {
        std::abort();  // a block outlived its instance
    }
    return 0;
}
