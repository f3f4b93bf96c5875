// libx264 CAVLC streams with P pictures and without deblocking through the
// own decoder, NAL unit by NAL unit: every returned picture, cropped, must
// equal the ffmpeg program's decoding of the same stream sample for sample,
// and the macroblock statistics must count every macroblock once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec_fixture.h"
#include "decoded_frames.h"
#include "decoder_host.h"
#include "scratch_dir.h"

namespace {

using dodada_fixture::EncodeSettings;
using dodada_fixture::NalSpan;
using h264_test::DecoderHost;

EncodeSettings Inter(const std::string &name, const std::string &extra, int refs = 1, int width = 176,
                     int height = 144)
{
    EncodeSettings s;
    s.name = name;
    s.keyint = 30;
    s.frames = 10;
    s.refs = refs;
    s.width = width;
    s.height = height;
    s.x264Extra = ":cabac=0:no-deblock=1:weightp=0" + extra;
    return s;
}

std::vector<EncodeSettings> Cases()
{
    EncodeSettings keyint4 = Inter("p_keyint4", ":8x8dct=0");
    keyint4.keyint = 4;
    EncodeSettings moving = Inter("p_mandelbrot_all", ":8x8dct=1:partitions=all:subme=7:mixed-refs=1", 3);
    moving.source = "mandelbrot";
    EncodeSettings wide = Inter("p_640x360", ":8x8dct=1:partitions=all", 2, 640, 360);
    wide.frames = 4;
    return {
        Inter("p_baseline", ":8x8dct=0"),
        Inter("p_8x8dct", ":8x8dct=1:partitions=p8x8,i8x8,i4x4"),
        Inter("p_partitions_all", ":8x8dct=0:partitions=all:subme=7"),
        Inter("p_partitions_all_8x8dct", ":8x8dct=1:partitions=all:subme=7"),
        Inter("p_ref4_mixed", ":8x8dct=1:partitions=all:mixed-refs=1", 4),
        Inter("p_ref16_mixed", ":8x8dct=0:partitions=p8x8:mixed-refs=1", 16),
        Inter("p_slices4", ":8x8dct=1:partitions=all:slices=4"),
        Inter("p_constrained", ":8x8dct=1:partitions=all:constrained-intra=1"),
        Inter("p_cqm_jvt", ":8x8dct=1:partitions=all:cqm=jvt"),
        Inter("p_chroma_offset", ":8x8dct=0:partitions=all:chroma-qp-offset=-5"),
        Inter("p_low_qp", ":8x8dct=1:partitions=all:qp=5"),
        Inter("p_high_qp", ":8x8dct=0:partitions=all:qp=48"),
        Inter("p_odd_size", ":8x8dct=0:partitions=all", 2, 180, 100),
        keyint4,
        moving,
        wide,
    };
}

class DecoderInterMd5 : public ::testing::TestWithParam<EncodeSettings> {
protected:
    static void SetUpTestSuite() { dir_ = new dodada_scratch::ScratchDir("h264dec_inter_md5"); }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }
    static dodada_scratch::ScratchDir *dir_;
};

dodada_scratch::ScratchDir *DecoderInterMd5::dir_ = nullptr;

TEST_P(DecoderInterMd5, PicturesEqualTheReferenceDecoder)
{
    const EncodeSettings &s = GetParam();
    const std::vector<uint8_t> stream = dodada_fixture::MakeStream(dir_->Path(), s);
    ASSERT_FALSE(stream.empty());
    const dodada_fixture::DecodedFrames expected = dodada_fixture::DecodeWithFfmpeg(dir_->Path(), stream, s.width,
                                                                                    s.height);
    ASSERT_TRUE(expected.ok) << expected.error;
    ASSERT_EQ(expected.frames, s.frames);

    DecoderHost host;
    ASSERT_EQ(host.createCode, 0u);
    std::vector<uint8_t> ours;
    int pictures = 0;
    uint32_t interCounts = 0;
    const uint32_t mbs = static_cast<uint32_t>(((s.width + 15) / 16) * ((s.height + 15) / 16));
    for (const NalSpan &nal : dodada_fixture::SplitNalUnits(stream.data(), stream.size())) {
        const std::vector<uint8_t> unit(stream.begin() + static_cast<std::ptrdiff_t>(nal.startCode),
                                        stream.begin() + static_cast<std::ptrdiff_t>(nal.offset + nal.size));
        ASSERT_EQ(host.Feed(unit), 0u) << "picture " << pictures << ": " << host.LastLog();
        if (host.out.bPictureOut == 0) {
            continue;
        }
        const IVL264D_OUTARGS &o = host.out;
        ASSERT_EQ(o.iWidth, s.width);
        ASSERT_EQ(o.iHeight, s.height);
        dodada_fixture::AppendCroppedI420(&ours, o.apucPlane[0], o.iStride, o.apucPlane[1], o.apucPlane[2],
                                          o.iStride / 2, s.width, s.height, false);
        const uint32_t *st = o.auiMbStat;
        EXPECT_EQ(st[0] / 16 + st[1] / 4 + st[2] + st[3] + st[4] / 2 + st[5] / 2 + st[6] / 4 + st[7], mbs)
            << "picture " << pictures;
        EXPECT_EQ(st[4] % 2 + st[5] % 2 + st[6] % 4, 0u);
        interCounts += st[3] + st[4] + st[5] + st[6] + st[7];
        ++pictures;
    }
    ASSERT_EQ(pictures, s.frames);
    EXPECT_GT(interCounts, 0u);
    EXPECT_EQ(dodada_fixture::FirstDifferentFrame(ours, expected.i420, s.width, s.height), -1);
}

INSTANTIATE_TEST_SUITE_P(Libx264, DecoderInterMd5, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<EncodeSettings> &info) { return info.param.name; });

}  // namespace
