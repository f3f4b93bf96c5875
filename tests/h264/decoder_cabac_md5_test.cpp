// libx264 CABAC streams through the own decoder, NAL unit by NAL unit: every
// returned picture, cropped, must equal the ffmpeg program's decoding sample
// for sample, once with the vector kernels (as created) and once with the
// portable kernels only.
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

// A CABAC stream without weighted prediction (libx264 writes
// cabac_init_idc 0).
EncodeSettings Cabac(const std::string &name, const std::string &extra, int refs = 1, int width = 176,
                     int height = 144, int frames = 5)
{
    EncodeSettings s = h264_test::CavlcSettings(name, extra, refs, width, height, frames);
    s.x264Extra = ":cabac=1:weightp=0" + extra;
    return s;
}

struct CabacCase {
    EncodeSettings settings;
    friend void PrintTo(const CabacCase &c, std::ostream *os) { *os << c.settings.name << c.settings.x264Extra; }
};

std::vector<CabacCase> Cases()
{
    EncodeSettings moving = Cabac("c_mandelbrot_refs3", ":8x8dct=1:partitions=all:subme=7:mixed-refs=1", 3);
    moving.source = "mandelbrot";
    EncodeSettings wide = Cabac("c_640x360", ":8x8dct=1:partitions=all", 2, 640, 360, 3);
    // Noise coded at QP 6: I_PCM macroblocks between coded ones, in the I
    // and the P pictures.
    EncodeSettings pcm = Cabac("c_pcm", ":8x8dct=0:qp=6:psy=0:subme=7:partitions=all", 1, 176, 144, 3);
    pcm.filter = "noise=alls=100:allf=t";
    EncodeSettings pcm8x8 = Cabac("c_pcm_8x8dct", ":8x8dct=1:qp=6:psy=0:subme=7", 1, 176, 144, 2);
    pcm8x8.filter = "noise=alls=100:allf=t";
    EncodeSettings still = Cabac("c_still_skip", ":8x8dct=1:partitions=all");
    still.source = "smptebars";  // P_Skip runs, a slice ending in skipped macroblocks
    EncodeSettings aq = Cabac("c_aq2_noise", ":8x8dct=1:aq-mode=2:aq-strength=2.0:partitions=all", 2);
    aq.filter = "noise=alls=20:allf=t";
    return {
        {Cabac("c_main", ":8x8dct=0", 2)},
        {Cabac("c_high_8x8_cqm_jvt", ":8x8dct=1:partitions=all:subme=7:cqm=jvt", 2)},
        {Cabac("c_slices4", ":8x8dct=1:partitions=all:slices=4")},
        {aq},
        {Cabac("c_qp_extremes", ":8x8dct=1:partitions=all:qpmin=0:qpmax=51:aq-mode=2:aq-strength=3.0:crf=40")},
        {Cabac("c_chroma_offset_ref4", ":8x8dct=1:partitions=all:chroma-qp-offset=-7:mixed-refs=1", 4)},
        {Cabac("c_constrained_intra", ":8x8dct=1:constrained-intra=1:intra-refresh=0")},
        {Cabac("c_odd_size", ":8x8dct=1:partitions=all", 2, 180, 100)},
        {moving},
        {wide},
        {pcm},
        {pcm8x8},
        {still},
    };
}

using DecoderCabacMd5 = h264_test::StreamSuite<CabacCase>;

TEST_P(DecoderCabacMd5, PicturesEqualTheReferenceDecoderWithEitherKernelSet)
{
    h264_test::ExpectReferencePicturesWithEitherKernelSet(Dir(), GetParam().settings);
}

INSTANTIATE_TEST_SUITE_P(Libx264, DecoderCabacMd5, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<CabacCase> &info) { return info.param.settings.name; });

}  // namespace
