// libx264 CAVLC streams with the loop filter on through the own decoder,
// NAL unit by NAL unit: every returned picture, cropped, must equal the
// ffmpeg program's decoding sample for sample, once with the vector kernels
// (as created) and once with the portable kernels only.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "codec_fixture.h"
#include "decoded_frames.h"
#include "decoder_host.h"
#include "decoder_stream_check.h"
#include "h264/decoder/dec_context.h"
#include "h264/decoder/dec_kernels.h"

namespace {

using dodada_fixture::EncodeSettings;
using h264_test::DecoderHost;

EncodeSettings Filtered(const std::string &name, const std::string &extra, int refs = 1, int width = 176,
                        int height = 144)
{
    return h264_test::CavlcSettings(name, extra, refs, width, height, 5);
}

struct DeblockCase {
    EncodeSettings settings;
    friend void PrintTo(const DeblockCase &c, std::ostream *os) { *os << c.settings.name << c.settings.x264Extra; }
};

std::vector<DeblockCase> Cases()
{
    EncodeSettings moving = Filtered("f_mandelbrot", ":8x8dct=1:partitions=all:subme=7:mixed-refs=1", 3);
    moving.source = "mandelbrot";
    EncodeSettings wide = Filtered("f_640x360", ":8x8dct=1:partitions=all", 2, 640, 360);
    wide.frames = 3;
    // Noise coded at QP 6: I_PCM macroblocks (filtered as QP 0) beside
    // coded ones.
    EncodeSettings pcm = Filtered("f_pcm", ":8x8dct=0:qp=6:psy=0:subme=7:partitions=all");
    pcm.frames = 3;
    pcm.filter = "noise=alls=100:allf=t";
    EncodeSettings still = Filtered("f_still_skip", ":8x8dct=1:partitions=all");
    still.source = "smptebars";  // a still picture: P_Skip runs and zero vectors
    return {
        {Filtered("f_default", ":8x8dct=0")},
        {Filtered("f_8x8dct", ":8x8dct=1:partitions=all:subme=7")},
        {Filtered("f_offsets_minus6_6", ":8x8dct=1:partitions=all:deblock=-6,6")},
        {Filtered("f_offsets_3_minus2", ":8x8dct=0:partitions=all:deblock=3,-2")},
        {Filtered("f_strong_qp40", ":8x8dct=1:partitions=all:qp=40:deblock=6,6")},
        {Filtered("f_slices4", ":8x8dct=1:partitions=all:slices=4:deblock=2,1")},
        {Filtered("f_chroma_offset", ":8x8dct=1:partitions=all:chroma-qp-offset=-7:qp=30")},
        {Filtered("f_cqm_jvt", ":8x8dct=1:partitions=all:cqm=jvt")},
        {Filtered("f_ref4", ":8x8dct=1:partitions=all:mixed-refs=1", 4)},
        {Filtered("f_off_idc1", ":8x8dct=1:no-deblock=1")},
        {Filtered("f_odd_size", ":8x8dct=0:partitions=all", 2, 180, 100)},
        {moving},
        {wide},
        {pcm},
        {still},
    };
}

using DecoderDeblockMd5 = h264_test::StreamSuite<DeblockCase>;

TEST_P(DecoderDeblockMd5, PicturesEqualTheReferenceDecoderWithEitherKernelSet)
{
    h264_test::ExpectReferencePicturesWithEitherKernelSet(Dir(), GetParam().settings);
}

INSTANTIATE_TEST_SUITE_P(Libx264, DecoderDeblockMd5, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<DeblockCase> &info) { return info.param.settings.name; });

}  // namespace
