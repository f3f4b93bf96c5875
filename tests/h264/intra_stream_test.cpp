// Streams of the own encoder's intra road decoded by two independent
// decoders (the ffmpeg program and libopenh264 in process): every frame
// must decode without error and equal the encoder's reconstruction byte for
// byte. One table row per setting (profile, quality, QP, size, threads,
// slice byte limit, SVC flag, key interval), each over ten frames of a lavfi
// source.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "codec_fixture.h"
#include "encoder_host.h"
#include "h264/encoder/encoder_context.h"
#include "h264/encoder/intra_analysis.h"
#include "decoded_frames.h"
#include "ffmpeg_trace_headers.h"
#include "h264_encode.h"
#include "openh264_decode.h"
#include "recon_decode_check.h"
#include "scratch_dir.h"

namespace {

using dodada_fixture::DecodedFrames;
using h264_tool::EncodeOptions;
using h264_tool::EncodeResult;

struct StreamCase {
    const char *name;
    const char *source;
    int width;
    int height;
    uint32_t profile;
    uint32_t quality;
    uint32_t qp;
    int threads;
    int sliceBytes;
    bool svc;
    int keyInterval;  // 1: every frame IDR
};

const StreamCase kStreams[] = {
    {"baseline_qp26", "testsrc2", 176, 144, 66, 1, 26, 1, 0, false, 1},
    {"main_quality0_qp10", "mandelbrot", 176, 144, 77, 0, 10, 1, 0, false, 1},
    {"high_8x8_quality2_qp40", "testsrc2", 176, 144, 100, 2, 40, 1, 0, false, 1},
    {"baseline_qp51_64x64", "smptebars", 64, 64, 66, 1, 51, 1, 0, false, 1},
    {"crop_650x480", "testsrc2", 650, 480, 66, 1, 26, 1, 0, false, 1},
    {"threads4_640x360", "testsrc2", 640, 360, 100, 1, 26, 4, 0, false, 1},
    {"slice_bytes_1200_qp10", "testsrc2", 176, 144, 66, 1, 10, 1, 1200, false, 1},
    {"svc_prefix_units", "testsrc2", 176, 144, 66, 1, 26, 1, 0, true, 1},
    {"p_frames_of_intra_macroblocks", "testsrc2", 176, 144, 77, 1, 26, 1, 0, false, 0},
    // Two temporal layers: every second P frame is not a reference.
    {"non_reference_frames", "testsrc2", 176, 144, 66, 1, 26, 1, 0, true, 0},
};

constexpr int kFrames = 10;

class IntraStreams : public ::testing::TestWithParam<StreamCase> {
protected:
    static void SetUpTestSuite() { scratch_ = new dodada_scratch::ScratchDir("h264intra"); }
    static void TearDownTestSuite()
    {
        delete rows_;
        rows_ = nullptr;
        delete scratch_;
        scratch_ = nullptr;
    }
    // The table's rows, on the first case that needs them: every row is
    // encoded and their streams decoded in one ffmpeg run (the cases of
    // the fixture outside the table need none of it).
    static const std::vector<h264_test::EncodedRow> &Rows();
    static dodada_scratch::ScratchDir *scratch_;
    static std::vector<h264_test::EncodedRow> *rows_;
};

dodada_scratch::ScratchDir *IntraStreams::scratch_ = nullptr;
std::vector<h264_test::EncodedRow> *IntraStreams::rows_ = nullptr;

EncodeOptions OptionsOf(const StreamCase &c)
{
    EncodeOptions o;
    o.width = c.width;
    o.height = c.height;
    o.threads = c.threads;
    o.ctrl = h264_tool::DefaultCtrl(c.width, c.height, c.profile, c.qp);
    o.ctrl.eQuality = c.quality;
    o.ctrl.iSliceBytes = c.sliceBytes;
    o.ctrl.iKeyInterval = c.keyInterval;
    if (c.svc) {
        o.ctrl.svc_extension_flag = 1;
        o.ctrl.temporallayer_num = 2;
        o.ctrl.iSmallPFrame_num = 1;
    }
    return o;
}

// Payload bytes of a framed unit without start code, header and emulation
// prevention bytes.
size_t PayloadBytes(const uint8_t *unit, size_t size)
{
    size_t start = unit[2] == 1 ? 3 : 4;
    size_t bytes = 0;
    int zeros = 0;
    for (size_t i = start + 1; i < size; i++) {
        if (zeros >= 2 && unit[i] == 3) {
            zeros = 0;
            continue;
        }
        zeros = unit[i] == 0 ? zeros + 1 : 0;
        bytes++;
    }
    return bytes;
}

const std::vector<h264_test::EncodedRow> &IntraStreams::Rows()
{
    if (rows_ != nullptr) {
        return *rows_;
    }
    rows_ = new std::vector<h264_test::EncodedRow>(std::size(kStreams));
    std::vector<h264_test::EncodedRow *> rows;
    const std::vector<bool> wanted = h264_test::RowsToRun(kStreams);
    for (size_t i = 0; i < std::size(kStreams); ++i) {
        if (!wanted[i]) {
            continue;  // a case the filter or shard leaves out
        }
        const StreamCase &c = kStreams[i];
        h264_test::EncodedRow &row = (*rows_)[i];
        const std::vector<uint8_t> clip =
            dodada_fixture::MakeI420Clip(scratch_->Path(), c.source, c.width, c.height, kFrames);
        row.width = c.width;
        row.height = c.height;
        rows.push_back(&row);
        if (clip.size() == static_cast<size_t>(c.width) * c.height * 3 / 2 * kFrames) {
            row.r = h264_tool::EncodeClip(clip, OptionsOf(c));
            row.encoded = true;
        }
    }
    h264_test::DecodeRows(scratch_->Path(), rows);
    return *rows_;
}

TEST_P(IntraStreams, BothDecodersGiveTheReconstruction)
{
    const StreamCase &c = GetParam();
    const size_t at = h264_test::RowIndex(kStreams, c);
    ASSERT_LT(at, std::size(kStreams));
    const h264_test::EncodedRow &row = Rows()[at];
    ASSERT_TRUE(row.encoded) << "the clip was not made";
    const EncodeResult &r = row.r;
    ASSERT_EQ(r.createCode, 0U);
    ASSERT_EQ(r.controlCode, 0U);
    ASSERT_EQ(r.frameCodes, std::vector<uint32_t>(kFrames, 0U));
    EXPECT_TRUE(r.errors.empty()) << r.errors.front();
    for (int f = 0; f < kFrames; f++) {
        EXPECT_EQ(r.frameTypes[static_cast<size_t>(f)], (c.keyInterval == 1 || f == 0) ? 3 : 0) << "frame " << f;
    }

    h264_test::ExpectDecodersGiveTheReconstruction(row.av, r.stream, r.recon, c.width, c.height, kFrames);

    int slices = 0;
    int prefixes = 0;
    for (const h264_tool::UnitRecord &u : r.units) {
        if (u.type == 1 || u.type == 5) {
            slices++;
            if (c.sliceBytes > 0) {
                EXPECT_LT(PayloadBytes(r.stream.data() + u.offset, u.size), static_cast<size_t>(c.sliceBytes));
            }
        }
        prefixes += u.type == 14 ? 1 : 0;
    }
    EXPECT_EQ(prefixes, c.svc ? slices : 0);
    if (c.sliceBytes > 0) {
        EXPECT_GT(slices, kFrames);
    } else {
        EXPECT_EQ(slices, kFrames * (c.threads > 1 ? c.threads : 1));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, IntraStreams, ::testing::ValuesIn(kStreams),
                         [](const ::testing::TestParamInfo<StreamCase> &info) { return info.param.name; });

// The 650x480 picture is coded as 656x480 with a crop of 6 columns, and the
// slices of a byte-limited stream are the slice headers libavcodec reads.
TEST_F(IntraStreams, HeadersShowTheCropAndTheSlices)
{
    const StreamCase crop = kStreams[4];
    const std::vector<uint8_t> clip = dodada_fixture::MakeI420Clip(scratch_->Path(), "testsrc2", 650, 480, 1);
    const EncodeResult r = h264_tool::EncodeClip(clip, OptionsOf(crop));
    ASSERT_EQ(r.frameCodes, std::vector<uint32_t>(1, 0U));
    const auto units = h264_test::TraceHeaders(r.stream);
    ASSERT_FALSE(units.empty());
    EXPECT_EQ(units[0].title, "Sequence Parameter Set");
    EXPECT_EQ(units[0].Get("pic_width_in_mbs_minus1"), 40);
    EXPECT_EQ(units[0].Get("frame_cropping_flag"), 1);
    EXPECT_EQ(units[0].Get("frame_crop_right_offset"), 3);
    EXPECT_EQ(units[0].Get("frame_crop_bottom_offset"), 0);

    const StreamCase sliced = kStreams[6];
    const std::vector<uint8_t> small = dodada_fixture::MakeI420Clip(scratch_->Path(), "testsrc2", 176, 144, 1);
    const EncodeResult s = h264_tool::EncodeClip(small, OptionsOf(sliced));
    ASSERT_EQ(s.frameCodes, std::vector<uint32_t>(1, 0U));
    std::vector<long long> firstMbs;
    for (const auto &u : h264_test::TraceHeaders(s.stream)) {
        if (u.title.find("Slice") != std::string::npos) {
            firstMbs.push_back(u.Get("first_mb_in_slice"));
        }
    }
    ASSERT_GT(firstMbs.size(), 1U);
    EXPECT_EQ(firstMbs[0], 0);
    for (size_t i = 1; i < firstMbs.size(); i++) {
        EXPECT_GE(firstMbs[i] - firstMbs[i - 1], 2) << "slice " << i;
    }
}

// Unaligned planes with a stride above the width are copied row by row
// with that stride: the stream equals that of the same picture handed over
// aligned.
TEST_F(IntraStreams, UnalignedInputWithStrideMatchesAlignedInput)
{
    const std::vector<uint8_t> clip = dodada_fixture::MakeI420Clip(scratch_->Path(), "testsrc2", 176, 144, 2);
    EncodeOptions o = OptionsOf(kStreams[0]);
    o.stride = 192;
    o.ctrl.iImgStride = 192;
    const EncodeResult aligned = h264_tool::EncodeClip(clip, o);
    o.unalignedOffset = 1;
    const EncodeResult unaligned = h264_tool::EncodeClip(clip, o);
    ASSERT_EQ(aligned.frameCodes, std::vector<uint32_t>(2, 0U));
    ASSERT_EQ(unaligned.frameCodes, std::vector<uint32_t>(2, 0U));
    EXPECT_EQ(aligned.stream, unaligned.stream);
    EXPECT_EQ(aligned.recon, unaligned.recon);
    const DecodedFrames av = dodada_fixture::DecodeWithFfmpeg(scratch_->Path(), unaligned.stream, 176, 144);
    EXPECT_TRUE(av.ok) << av.error;
    EXPECT_EQ(dodada_fixture::FirstDifferentFrame(av.i420, unaligned.recon, 176, 144), -1);
}

// A crafted intra 16x16 macroblock at QP 1: macroblock 1 is white beside a
// black macroblock 0 and is forced to horizontal prediction (from black),
// so its DC levels need a level_prefix above 15, which profiles 66 and 77
// do not allow. There the levels are limited at quantisation and the
// reconstruction follows (openh264 refuses longer prefixes); profile 100
// keeps them.
void ForceWhiteMacroblockToHorizontal(dodada::h264::EncoderContext *ctx)
{
    dodada::h264::VL264E_AnalyseMB(ctx);
    if (ctx->mb.address == 1) {
        ctx->mb.type = dodada::h264::kMbI16x16;
        ctx->mb.i16Mode = 1;
        dodada::h264::VL264E_IMBSaveCache(ctx);
    }
}

TEST(IntraLevelLimit, CraftedDcLevelsFollowTheProfile)
{
    const int w = 64;
    const int h = 64;
    std::vector<uint8_t> picture(static_cast<size_t>(w) * h * 3 / 2, 128);
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            picture[static_cast<size_t>(y) * w + x] = x < 16 ? 0 : 255;
        }
    }
    for (uint32_t profile : {66U, 77U, 100U}) {
        SCOPED_TRACE(profile);
        h264_test::EncoderHost host;
        IVL264E_INIT_PARAM init = host.InitParam(w, h, 1);
        IVL264E_HANDLE handle = nullptr;
        ASSERT_EQ(IVL264E_Create(&handle, &init), 0U);
        IVL264E_CTRL_PARAM ctrl = h264_tool::DefaultCtrl(w, h, profile, 1);
        ASSERT_EQ(IVL264E_Control(handle, IVL264E_CTRL_SET, &ctrl), 0U);
        IVL264E_INARGS in{};
        IVL264E_OUTARGS out{};
        // Applies the record (no planes: the call stops at its checks).
        ASSERT_EQ(IVL264E_Encode(handle, &in, &out), 0xF0104000U);
        static_cast<dodada::h264::EncoderContext *>(handle)->analyseMb = ForceWhiteMacroblockToHorizontal;
        in.pY = picture.data();
        in.pU = picture.data() + w * h;
        in.pV = picture.data() + w * h * 5 / 4;
        for (int &id : in.iLTRFIdxArray) {
            id = -1;
        }
        ASSERT_EQ(IVL264E_Encode(handle, &in, &out), 0U);
        std::vector<uint8_t> recon;
        dodada_fixture::AppendCroppedI420(&recon, out.pRecY, out.iRecStrideY, out.pRecUV, nullptr, out.iRecStrideUV,
                                          w, h, true);
        std::vector<uint8_t> stream;
        for (const auto &nal : host.nals) {
            stream.insert(stream.end(), nal.bytes.begin(), nal.bytes.end());
        }
        ASSERT_EQ(IVL264E_Delete(handle), 0U);

        const DecodedFrames oh = dodada_fixture::DecodeWithOpenh264(stream, w, h);
        if (profile != 100) {
            EXPECT_TRUE(oh.ok) << oh.error;
            EXPECT_EQ(dodada_fixture::FirstDifferentFrame(oh.i420, recon, w, h), -1);
            EXPECT_LT(recon[16], 250);  // the limited DC falls short of white
        } else {
            EXPECT_GE(recon[16], 250);
        }
        dodada_scratch::ScratchDir dir("h264limit");
        const DecodedFrames av = dodada_fixture::DecodeWithFfmpeg(dir.Path(), stream, w, h);
        EXPECT_TRUE(av.ok) << av.error;
        EXPECT_EQ(dodada_fixture::FirstDifferentFrame(av.i420, recon, w, h), -1);
    }
}

}  // namespace
