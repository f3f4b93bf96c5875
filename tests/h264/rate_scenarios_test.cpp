// Rate-controlled streams of the own encoder: a 5-second 640x360 clip at 15
// frames/s and 500 kbit/s with each rate-control type, and a 176x144 clip at
// three target rates with each type, keep their mean bit rate within the
// stated tolerance, and every stream decodes in the ffmpeg program and
// libopenh264 to the encoder's reconstruction byte for byte. Screen-content
// mode codes a frame far above its budget a second time at a higher QP.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "codec_fixture.h"
#include "h264/encoder/encoder_context.h"
#include "decoded_frames.h"
#include "h264_encode.h"
#include "openh264_decode.h"
#include "recon_decode_check.h"
#include "scratch_dir.h"

namespace {

using dodada_fixture::DecodedFrames;
using h264_tool::EncodeOptions;
using h264_tool::EncodeResult;

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr int kFrames = 75;
constexpr int kSmallWidth = 176;
constexpr int kSmallHeight = 144;
constexpr int kSmallFrames = 45;
constexpr float kFps = 15.0F;

// The clips are made once per program and removed with it.
struct Clips {
    dodada_scratch::ScratchDir scratch{"h264rate"};
    std::vector<uint8_t> large =
        dodada_fixture::MakeI420Clip(scratch.Path(), "testsrc2", kWidth, kHeight, kFrames);
    std::vector<uint8_t> small =
        dodada_fixture::MakeI420Clip(scratch.Path(), "testsrc2", kSmallWidth, kSmallHeight, kSmallFrames);
};

Clips &SharedClips()
{
    static const std::unique_ptr<Clips> clips = std::make_unique<Clips>();
    return *clips;
}

// A rate-controlled control record of the given type with caller-free limits.
IVL264E_CTRL_PARAM RateCtrl(int width, int height, uint32_t type, int32_t kbps)
{
    IVL264E_CTRL_PARAM c = h264_tool::DefaultCtrl(width, height, 66, 0);
    c.iMinQP = 0;
    c.iMaxQP = 0;
    c.eRcType = type;
    c.iBitRate = kbps;
    c.iMaxBitRate = kbps * 3 / 2;
    c.fFrameRate = kFps;
    c.iKeyInterval = 0;
    return c;
}

double MeanRate(const EncodeResult &r, int frames)
{
    double bytes = 0;
    for (int size : r.frameSizes) {
        bytes += size;
    }
    return bytes * 8 / (frames / kFps);
}

// Both decoders give the encoder's reconstruction for every frame.
void ExpectDecodesToRecon(const std::string &dir, const EncodeResult &r, int width, int height, int frames)
{
    h264_test::ExpectDecodersGiveTheReconstruction(dir, r.stream, r.recon, width, height, frames);
}

class RateScenarios : public ::testing::TestWithParam<uint32_t> {};

TEST_P(RateScenarios, MeanRateNearTargetAndBothDecodersGiveTheReconstruction)
{
    const uint32_t type = GetParam();
    Clips &clips = SharedClips();
    ASSERT_EQ(clips.large.size(), static_cast<size_t>(kWidth) * kHeight * 3 / 2 * kFrames);
    EncodeOptions o;
    o.width = kWidth;
    o.height = kHeight;
    o.ctrl = RateCtrl(kWidth, kHeight, type, 500);
    const EncodeResult r = h264_tool::EncodeClip(clips.large, o);
    ASSERT_EQ(r.createCode, 0U);
    ASSERT_EQ(r.controlCode, 0U);
    ASSERT_EQ(r.frameCodes, std::vector<uint32_t>(kFrames, 0U));

    const double rate = MeanRate(r, kFrames);
    std::printf("type %u: %.1f kbit/s for 500 (%.3f)\n", type, rate / 1000, rate / 500000);
    // Measured: 1.049, 1.106 and 0.943 of the target for types 0, 1 and 2.
    EXPECT_NEAR(rate / 500000, 1.0, 0.2);
    ExpectDecodesToRecon(clips.scratch.Path(), r, kWidth, kHeight, kFrames);
}

// Each type at three target rates on a 3-second 176x144 clip: the mean rate
// follows the target, and a higher target gives a larger stream.
class RateTargets : public ::testing::TestWithParam<uint32_t> {};

TEST_P(RateTargets, ThreeTargetsEachNearItsRate)
{
    const uint32_t type = GetParam();
    Clips &clips = SharedClips();
    ASSERT_EQ(clips.small.size(), static_cast<size_t>(kSmallWidth) * kSmallHeight * 3 / 2 * kSmallFrames);
    const int32_t targets[] = {40, 64, 100};
    // Measured at 40, 64 and 100 kbit/s: type 0 1.021, 1.012, 1.010; type 1
    // 1.231, 1.190, 1.173 (its QP floor of 26 keeps small pictures above the
    // lower targets); type 2 1.024, 0.862, 0.986 of the target. Tolerances
    // leave a margin of about 0.08 to 0.12 over the worst case.
    const double tolerance[] = {0.1, 0.35, 0.25};
    double previous = 0;
    for (int32_t kbps : targets) {
        SCOPED_TRACE("target " + std::to_string(kbps));
        EncodeOptions o;
        o.width = kSmallWidth;
        o.height = kSmallHeight;
        o.ctrl = RateCtrl(kSmallWidth, kSmallHeight, type, kbps);
        const EncodeResult r = h264_tool::EncodeClip(clips.small, o);
        ASSERT_EQ(r.createCode, 0U);
        ASSERT_EQ(r.controlCode, 0U);
        ASSERT_EQ(r.frameCodes, std::vector<uint32_t>(kSmallFrames, 0U));
        const double rate = MeanRate(r, kSmallFrames);
        std::printf("176x144 type %u: %.1f kbit/s for %d (%.3f)\n", type, rate / 1000, kbps, rate / (kbps * 1000.0));
        EXPECT_NEAR(rate / (kbps * 1000.0), 1.0, tolerance[type]);
        EXPECT_GT(rate, previous);
        previous = rate;
        ExpectDecodesToRecon(clips.scratch.Path(), r, kSmallWidth, kSmallHeight, kSmallFrames);
    }
}

// With two and four slice contexts (threads) each type still keeps the
// 176x144 clip near 64 kbit/s, and the stream decodes to the reconstruction
// in both decoders. Type 2's row correction in a context can raise a row's
// QP by 26 over the row before (25 to 51 on the first frame with two
// contexts), which the macroblock's QP delta must carry wrapped.
TEST_P(RateTargets, SliceThreadsKeepTheRate)
{
    const uint32_t type = GetParam();
    Clips &clips = SharedClips();
    // Measured at 64 kbit/s with 2 and 4 threads: type 0 1.020, 1.016;
    // type 1 1.192, 1.204; type 2 0.992, 0.993 of the target. The
    // tolerances are those of the single-thread runs.
    const double tolerance[] = {0.1, 0.35, 0.25};
    for (int threads : {2, 4}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        EncodeOptions o;
        o.width = kSmallWidth;
        o.height = kSmallHeight;
        o.threads = threads;
        o.ctrl = RateCtrl(kSmallWidth, kSmallHeight, type, 64);
        const EncodeResult r = h264_tool::EncodeClip(clips.small, o);
        ASSERT_EQ(r.createCode, 0U);
        ASSERT_EQ(r.controlCode, 0U);
        ASSERT_EQ(r.frameCodes, std::vector<uint32_t>(kSmallFrames, 0U));
        const double rate = MeanRate(r, kSmallFrames);
        std::printf("176x144 type %u, %d threads: %.1f kbit/s for 64 (%.3f)\n", type, threads, rate / 1000,
                    rate / 64000);
        EXPECT_NEAR(rate / 64000, 1.0, tolerance[type]);
        ExpectDecodesToRecon(clips.scratch.Path(), r, kSmallWidth, kSmallHeight, kSmallFrames);
    }
}

// Screen-content mode (type 1, desktop share): a frame of noise hidden from
// the pre-analysis, far above the budget of 1.1 x the peak ratio x 160 kbit,
// is coded a second time, once, at a QP above the one the rate control
// chose; only that coding reaches the stream. A later such frame, which the
// rate control already gives the ceiling QP, is tested again but has no room
// to go higher and is kept. The other frames keep the rate control's QP and
// stay below the limit, and the stream decodes to the reconstruction.
TEST(RateScreenContent, OversizedFrameCodedOnceMoreAtHigherQp)
{
    const int w = 352;
    const int h = 288;
    const int frames = 10;
    const int first = 3;
    const int second = 8;
    dodada_scratch::ScratchDir scratch("h264screen");
    std::vector<uint8_t> clip = dodada_fixture::MakeI420Clip(scratch.Path(), "testsrc2", w, h, frames);
    const size_t frameBytes = static_cast<size_t>(w) * h * 3 / 2;
    ASSERT_EQ(clip.size(), frameBytes * frames);
    // Noise the pre-analysis cannot see: the two pixels of every vertical
    // pair move in opposite directions around grey, so the half-resolution
    // picture is flat and the frame cost small, while the full picture is
    // costly to code (the second frame twice as strong).
    std::mt19937 noise(90);
    for (int f : {first, second}) {
        uint8_t *y = clip.data() + frameBytes * static_cast<size_t>(f);
        for (int row = 0; row < h; row += 2) {
            for (int x = 0; x < w; x++) {
                uint8_t &upper = y[static_cast<size_t>(row) * w + x];
                uint8_t &lower = y[static_cast<size_t>(row + 1) * w + x];
                const int amplitude = f == first ? 60 : 120;
                const int n = static_cast<int>(noise() % static_cast<uint32_t>(2 * amplitude + 1)) - amplitude;
                upper = static_cast<uint8_t>(128 + n);
                lower = static_cast<uint8_t>(128 - n);
            }
        }
        for (size_t i = static_cast<size_t>(w) * h; i < frameBytes; i++) {
            y[i] = static_cast<uint8_t>(noise() & 0xFF);
        }
    }
    EncodeOptions o;
    o.width = w;
    o.height = h;
    o.ctrl = RateCtrl(w, h, 1, 100);
    o.ctrl.iDesktopShare = 1;
    std::vector<int> reencoded;
    std::vector<int> frameQp;
    std::vector<int> rcQp;
    std::vector<int> ceiling;
    o.afterFrame = [&](int, IVL264E_HANDLE handle, const IVL264E_OUTARGS &) {
        const auto *ctx = static_cast<const dodada::h264::EncoderContext *>(handle);
        reencoded.push_back(ctx->reencoded);
        ceiling.push_back(static_cast<int>(ctx->rc.ceilQp));
        frameQp.push_back(ctx->frame.frameQp);
        rcQp.push_back(std::clamp(ctx->rc.qpInt, static_cast<int32_t>(ctx->rc.floorQp),
                                  static_cast<int32_t>(ctx->rc.ceilQp)));
    };
    const EncodeResult r = h264_tool::EncodeClip(clip, o);
    ASSERT_EQ(r.frameCodes, std::vector<uint32_t>(frames, 0U));
    ASSERT_EQ(reencoded.size(), static_cast<size_t>(frames));
    const auto limitBytes = static_cast<int64_t>(o.ctrl.fPeakRatio * 160000) * 11 / 10 / 8;
    for (int f = 0; f < frames; f++) {
        const auto i = static_cast<size_t>(f);
        std::printf("frame %d: %d bytes, QP %d (rate control %d)%s\n", f, r.frameSizes[i], frameQp[i], rcQp[i],
                    reencoded[i] != 0 ? ", coded again" : "");
        if (f == first) {
            EXPECT_EQ(reencoded[i], 1);
            EXPECT_GT(frameQp[i], rcQp[i]);
            EXPECT_LE(frameQp[i], ceiling[i]);
        } else if (f == second) {
            EXPECT_EQ(reencoded[i], 0);
            EXPECT_EQ(frameQp[i], rcQp[i]);
            EXPECT_EQ(frameQp[i], ceiling[i]);
            EXPECT_GT(r.frameSizes[i], limitBytes);
        } else {
            EXPECT_EQ(reencoded[i], 0) << f;
            EXPECT_EQ(frameQp[i], rcQp[i]) << f;
            EXPECT_LT(r.frameSizes[i], limitBytes) << f;
        }
    }
    ExpectDecodesToRecon(scratch.Path(), r, w, h, frames);
}

// The pre-analysis of a frame that predicts from a long-term reference looks
// at that reference's half-resolution picture: the IDR picture shown again
// after nine frames of another scene is found static against it (intra
// share near 0, no motion) instead of a scene change against the frame
// before. The frame before it, new against its own reference, is not.
TEST(RatePreAnalysis, LongTermPredictionAnalysedAgainstItsReference)
{
    dodada_scratch::ScratchDir scratch("h264ltrlowres");
    const int w = kSmallWidth;
    const int h = kSmallHeight;
    const size_t frameBytes = static_cast<size_t>(w) * h * 3 / 2;
    std::vector<uint8_t> clip = dodada_fixture::MakeI420Clip(scratch.Path(), "testsrc2", w, h, 1);
    const std::vector<uint8_t> other = dodada_fixture::MakeI420Clip(scratch.Path(), "mandelbrot", w, h, 9);
    ASSERT_EQ(clip.size(), frameBytes);
    ASSERT_EQ(other.size(), frameBytes * 9);
    const std::vector<uint8_t> first(clip);
    clip.insert(clip.end(), other.begin(), other.end());
    clip.insert(clip.end(), first.begin(), first.end());
    EncodeOptions o;
    o.width = w;
    o.height = h;
    o.longTermRefs = 2;
    o.longTermInterval = 10;
    o.ctrl = h264_tool::DefaultCtrl(w, h, 66, 30);
    o.ctrl.iKeyInterval = 0;
    int idrId = -1;
    std::vector<double> shares;
    std::vector<double> motions;
    o.beforeFrame = [&idrId](int frame, IVL264E_INARGS *in) {
        if (frame == 10) {
            in->bRefBaseLTRF = 1;
            in->iLTRFIdxArray[0] = idrId;
        }
    };
    o.afterFrame = [&](int frame, IVL264E_HANDLE, const IVL264E_OUTARGS &out) {
        if (frame == 0 && out.bIsMarkLTR != 0) {
            idrId = out.iLongTermIdx;
        }
        shares.push_back(out.dIntraRatio);
        motions.push_back(out.dMotion);
    };
    const EncodeResult r = h264_tool::EncodeClip(clip, o);
    ASSERT_EQ(r.frameCodes, std::vector<uint32_t>(11, 0U));
    ASSERT_NE(idrId, -1);
    ASSERT_EQ(shares.size(), 11U);
    std::printf("intra share %.3f at the cut, %.3f on the long-term prediction (motion %.3f)\n", shares[1],
                shares[10], motions[10]);
    EXPECT_GT(shares[1], 0.5);
    EXPECT_LT(shares[10], 0.1);
    EXPECT_EQ(motions[10], 0.0);
    ExpectDecodesToRecon(scratch.Path(), r, w, h, 11);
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
    ExpectDecodesToRecon(scratch.Path(), r, w, h, 2 * half);
}

std::string TypeName(const ::testing::TestParamInfo<uint32_t> &i)
{
    return "type" + std::to_string(i.param);
}

INSTANTIATE_TEST_SUITE_P(Types, RateScenarios, ::testing::Values(0U, 1U, 2U), TypeName);
INSTANTIATE_TEST_SUITE_P(Types, RateTargets, ::testing::Values(0U, 1U, 2U), TypeName);

}  // namespace
