// Rate-controlled streams of the own encoder: a 5-second 640x360 clip at 15
// frames/s and 500 kbit/s with each rate-control type keeps its mean bit
// rate within the stated tolerance, and every stream decodes in the ffmpeg
// program and libopenh264 to the encoder's reconstruction byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "codec_fixture.h"
#include "h264/encoder/encoder_context.h"
#include "decoded_frames.h"
#include "h264_encode.h"
#include "openh264_decode.h"
#include "scratch_dir.h"

namespace {

using dodada_fixture::DecodedFrames;
using h264_tool::EncodeOptions;
using h264_tool::EncodeResult;

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr int kFrames = 75;
constexpr float kFps = 15.0F;

class RateScenarios : public ::testing::TestWithParam<uint32_t> {
protected:
    static void SetUpTestSuite()
    {
        scratch_ = new dodada_scratch::ScratchDir("h264rate");
        clip_ = new std::vector<uint8_t>(
            dodada_fixture::MakeI420Clip(scratch_->Path(), "testsrc2", kWidth, kHeight, kFrames));
    }
    static void TearDownTestSuite()
    {
        delete clip_;
        clip_ = nullptr;
        delete scratch_;
        scratch_ = nullptr;
    }
    static dodada_scratch::ScratchDir *scratch_;
    static std::vector<uint8_t> *clip_;
};

dodada_scratch::ScratchDir *RateScenarios::scratch_ = nullptr;
std::vector<uint8_t> *RateScenarios::clip_ = nullptr;

TEST_P(RateScenarios, MeanRateNearTargetAndBothDecodersGiveTheReconstruction)
{
    const uint32_t type = GetParam();
    ASSERT_EQ(clip_->size(), static_cast<size_t>(kWidth) * kHeight * 3 / 2 * kFrames);
    EncodeOptions o;
    o.width = kWidth;
    o.height = kHeight;
    o.ctrl = h264_tool::DefaultCtrl(kWidth, kHeight, 66, 0);
    o.ctrl.iMinQP = 0;
    o.ctrl.iMaxQP = 0;
    o.ctrl.eRcType = type;
    o.ctrl.iBitRate = 500;
    o.ctrl.iMaxBitRate = 750;
    o.ctrl.fFrameRate = kFps;
    o.ctrl.iKeyInterval = 0;
    const EncodeResult r = h264_tool::EncodeClip(*clip_, o);
    ASSERT_EQ(r.createCode, 0U);
    ASSERT_EQ(r.controlCode, 0U);
    ASSERT_EQ(r.frameCodes, std::vector<uint32_t>(kFrames, 0U));

    double bytes = 0;
    for (int size : r.frameSizes) {
        bytes += size;
    }
    const double rate = bytes * 8 / (kFrames / kFps);
    std::printf("type %u: %.1f kbit/s for 500 (%.3f)\n", type, rate / 1000, rate / 500000);
    // Measured: 1.049, 1.106 and 0.943 of the target for types 0, 1 and 2.
    EXPECT_NEAR(rate / 500000, 1.0, 0.2);

    const DecodedFrames av = dodada_fixture::DecodeWithFfmpeg(scratch_->Path(), r.stream, kWidth, kHeight);
    EXPECT_TRUE(av.ok) << av.error;
    EXPECT_EQ(av.frames, kFrames);
    EXPECT_EQ(dodada_fixture::FirstDifferentFrame(av.i420, r.recon, kWidth, kHeight), -1);
    const DecodedFrames oh = dodada_fixture::DecodeWithOpenh264(r.stream, kWidth, kHeight);
    EXPECT_TRUE(oh.ok) << oh.error;
    EXPECT_EQ(oh.frames, kFrames);
    EXPECT_EQ(dodada_fixture::FirstDifferentFrame(oh.i420, r.recon, kWidth, kHeight), -1);
}

// Type 1 on a scene cut (testsrc2, then a mandelbrot zoom) with caller-free
// limits: the intra share jumps at the cut and the limits follow it; a
// rate-only change keeps the sequence while a key-interval change restarts
// it with an IDR frame; and the stream still decodes to the reconstruction.
TEST(RateScenes, SceneCutLimitsAndControlChanges)
{
    dodada_scratch::ScratchDir scratch("h264scene");
    const int w = 176;
    const int h = 144;
    const int half = 20;
    std::vector<uint8_t> clip = dodada_fixture::MakeI420Clip(scratch.Path(), "testsrc2", w, h, half);
    const std::vector<uint8_t> second = dodada_fixture::MakeI420Clip(scratch.Path(), "mandelbrot", w, h, half);
    ASSERT_EQ(clip.size(), second.size());
    clip.insert(clip.end(), second.begin(), second.end());
    EncodeOptions o;
    o.width = w;
    o.height = h;
    o.ctrl = h264_tool::DefaultCtrl(w, h, 66, 0);
    o.ctrl.iMinQP = 0;
    o.ctrl.iMaxQP = 0;
    o.ctrl.eRcType = 1;
    o.ctrl.iBitRate = 200;
    o.ctrl.iMaxBitRate = 300;
    o.ctrl.fFrameRate = 15.0F;
    o.ctrl.iKeyInterval = 0;
    const IVL264E_CTRL_PARAM base = o.ctrl;
    std::vector<double> shares;
    std::vector<double> floors;
    std::vector<double> ceilings;
    o.afterFrame = [&](int frame, IVL264E_HANDLE handle, const IVL264E_OUTARGS &out) {
        const auto *ctx = static_cast<const dodada::h264::EncoderContext *>(handle);
        shares.push_back(out.dIntraRatio);
        floors.push_back(ctx->rc.floorQp);
        ceilings.push_back(ctx->rc.ceilQp);
        IVL264E_CTRL_PARAM c = base;
        if (frame == 9 || frame == 29) {
            if (frame == 9) {
                c.iBitRate = 250;  // rate only
            } else {
                c.iBitRate = 250;
                c.iKeyInterval = 100;  // full re-initialisation
            }
            ASSERT_EQ(IVL264E_Control(handle, IVL264E_CTRL_SET, &c), 0U);
        }
    };
    const EncodeResult r = h264_tool::EncodeClip(clip, o);
    ASSERT_EQ(r.frameCodes, std::vector<uint32_t>(2 * half, 0U));
    ASSERT_EQ(shares.size(), static_cast<size_t>(2 * half));
    for (int f = 0; f < 2 * half; f++) {
        const int expectIdr = (f == 0 || f == 30) ? 3 : 0;
        EXPECT_EQ(r.frameTypes[static_cast<size_t>(f)], expectIdr) << f;
        const bool high = shares[static_cast<size_t>(f)] > 0.95;
        EXPECT_EQ(floors[static_cast<size_t>(f)], high ? 22.0 : 26.0) << f;
        EXPECT_EQ(ceilings[static_cast<size_t>(f)], high ? 44.0 : 45.0) << f;
    }
    double before = 0;
    for (int f = 1; f < half; f++) {
        before = std::max(before, shares[static_cast<size_t>(f)]);
    }
    std::printf("intra share: at most %.3f before the cut, %.3f at the cut\n", before, shares[half]);
    EXPECT_GT(shares[half], 0.5);
    EXPECT_GT(shares[half], before + 0.3);
    const DecodedFrames av = dodada_fixture::DecodeWithFfmpeg(scratch.Path(), r.stream, w, h);
    EXPECT_TRUE(av.ok) << av.error;
    EXPECT_EQ(dodada_fixture::FirstDifferentFrame(av.i420, r.recon, w, h), -1);
    const DecodedFrames oh = dodada_fixture::DecodeWithOpenh264(r.stream, w, h);
    EXPECT_TRUE(oh.ok) << oh.error;
    EXPECT_EQ(dodada_fixture::FirstDifferentFrame(oh.i420, r.recon, w, h), -1);
}

INSTANTIATE_TEST_SUITE_P(Types, RateScenarios, ::testing::Values(0U, 1U, 2U),
                         [](const ::testing::TestParamInfo<uint32_t> &i) { return "type" + std::to_string(i.param); });

}  // namespace
