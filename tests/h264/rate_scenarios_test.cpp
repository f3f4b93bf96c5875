// Rate-controlled streams of the own encoder: a 5-second 640x360 clip at 15
// frames/s and 500 kbit/s with each rate-control type keeps its mean bit
// rate within the stated tolerance, and every stream decodes in the ffmpeg
// program and libopenh264 to the encoder's reconstruction byte for byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "codec_fixture.h"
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

INSTANTIATE_TEST_SUITE_P(Types, RateScenarios, ::testing::Values(0U, 1U, 2U),
                         [](const ::testing::TestParamInfo<uint32_t> &i) { return "type" + std::to_string(i.param); });

}  // namespace
