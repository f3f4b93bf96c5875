/*
 * Drives VPMSimpleSpatialResampler with patterned I420 frames and checks size, length and, where a
 * reference exists, each byte. The path taken depends on the scale type, the resize mode and the
 * ratio of input to target: box filter with halvings, enlarging steps with a crop, the general
 * scaler, or a plain copy. References are built from libyuv and the step functions, or from a
 * second resampler. A target has to be set before the first frame. Target, mode and orientation
 * carry over between frames, so several tests reuse one resampler on purpose.
 */
#include "video_engine/process/spatial_resampler.h"

#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include <libyuv/scale.h>

#include "video_engine/common/i420_scalers.h"
#include "video_engine/common/video_types.h"
#include "video_engine/common/vie_observers.h"

namespace vme_engine {
namespace {

// An I420 picture with a pattern that differs in every plane and position.
void MakeFrame(VideoFrame &frame, uint32_t width, uint32_t height, uint32_t seed = 0)
{
    std::vector<uint8_t> bytes(CalcBufferSize(kI420, width, height));
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>((i * 7 + (i / width) * 3 + seed) & 0xFF);
    }
    // CopyBuffer receives only bytes and a length, so the dimensions have to be set separately
    // afterwards.
    frame.CopyBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()));
    frame.SetWidth(width);
    frame.SetHeight(height);
    frame.SetTimeStamp(4321 + seed);
}

// Scales the whole picture without regard to aspect and returns the planes back to back, in the
// layout of a frame buffer, so the result can be copied into a frame or compared directly. Chroma
// strides are half the width, which requires even widths.
std::vector<uint8_t> LibyuvBoxScale(const VideoFrame &in, uint32_t width, uint32_t height)
{
    std::vector<uint8_t> out(CalcBufferSize(kI420, width, height));
    const uint32_t iw = in.Width();
    const uint32_t ih = in.Height();
    const uint8_t *s = in.Buffer();
    libyuv::I420Scale(s, static_cast<int>(iw), s + I420UOffset(iw, ih), static_cast<int>(iw / 2),
                      s + I420VOffset(iw, ih), static_cast<int>(iw / 2), static_cast<int>(iw), static_cast<int>(ih),
                      out.data(), static_cast<int>(width), out.data() + I420UOffset(width, height),
                      static_cast<int>(width / 2), out.data() + I420VOffset(width, height),
                      static_cast<int>(width / 2), static_cast<int>(width), static_cast<int>(height),
                      libyuv::kFilterBox);
    return out;
}

// Counts the notifications. The resampler is given a bare pointer, so the test declares this
// object first and it outlives the resampler.
class CountingUpResample : public ViEUpResample {
public:
    void UpResample() override
    {
        ++calls;
    }
    int calls = 0;
};

// resizeMode goes to ResampleFrame with each frame. resamplerMode and halvings are read only by
// the cheap path test; the general scaler test leaves the resampler's scale type untouched.
struct CheapCase {
    uint32_t iw, ih, tw, th;
    int32_t resamplerMode;
    int32_t resizeMode;
    int halvings;  // 2 x 2 halvings after the box resampling
};

TEST(SpatialResamplerTest, CheapPathPicksThePowerOfTwo)
{
    const CheapCase cases[] = {
        {640, 480, 640, 360, kResamplerModeDefault, 2, 0},  // a member equal: k = 1
        {640, 480, 320, 240, kResamplerModeCheap, 1, 1},    // k = 2
        {1280, 720, 640, 360, kResamplerModeCheap, 1, 1},   // k = 2
        {1920, 1080, 480, 270, kResamplerModeCheap, 1, 2},  // k = 4
    };
    for (const CheapCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.iw << "x" << c.ih << " -> " << c.tw << "x" << c.th);
        VPMSimpleSpatialResampler resampler;
        resampler.SetImageScaleType(c.resamplerMode);
        ASSERT_EQ(resampler.SetTargetFrameSize(c.tw, c.th), 0);
        VideoFrame in, out;
        MakeFrame(in, c.iw, c.ih);
        ASSERT_EQ(resampler.ResampleFrame(in, out, c.resizeMode), 0);
        EXPECT_EQ(out.Width(), c.tw);
        EXPECT_EQ(out.Height(), c.th);
        EXPECT_EQ(out.Length(), c.tw * c.th * 3 / 2);
        EXPECT_EQ(out.TimeStamp(), in.TimeStamp());
        // The reference: libyuv's box filter to k x target, then halvings.
        const uint32_t k = 1U << c.halvings;
        VideoFrame expected;
        const std::vector<uint8_t> boxed = LibyuvBoxScale(in, k * c.tw, k * c.th);
        expected.CopyBuffer(boxed.data(), static_cast<uint32_t>(boxed.size()));
        uint32_t w = k * c.tw, h = k * c.th;
        // HalveI420Frame works in place and is told the size before the step, so w and h are
        // halved only after each call.
        for (int i = 0; i < c.halvings; ++i, w /= 2, h /= 2) {
            ASSERT_GT(HalveI420Frame(w, h, expected.Buffer()), 0);
        }
        // The length comes from out: expected still holds the larger box picture's buffer, of
        // which only the front part is the result.
        EXPECT_EQ(memcmp(out.Buffer(), expected.Buffer(), out.Length()), 0);
    }
}

TEST(SpatialResamplerTest, GeneralScalerGivesTargetAndLeavesTheInputAlone)
{
    // 36x20: the chroma planes (180 bytes) are not 8-byte multiples.
    const CheapCase cases[] = {
        {640, 480, 320, 240, kResamplerModeDefault, 2, 0},
        {36, 20, 32, 16, kResamplerModeDefault, 3, 0},
        {1280, 720, 640, 360, kResamplerModeDefault, 1, 0},
    };
    for (const CheapCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.iw << "x" << c.ih << " -> " << c.tw << "x" << c.th);
        VPMSimpleSpatialResampler resampler;
        ASSERT_EQ(resampler.SetTargetFrameSize(c.tw, c.th), 0);
        VideoFrame in, out;
        MakeFrame(in, c.iw, c.ih);
        // A copy taken before the call, because a scaler working in place would change the input
        // and the reference alike.
        const std::vector<uint8_t> before(in.Buffer(), in.Buffer() + in.Length());
        ASSERT_EQ(resampler.ResampleFrame(in, out, c.resizeMode), 0);
        EXPECT_EQ(out.Width(), c.tw);
        EXPECT_EQ(out.Height(), c.th);
        EXPECT_EQ(out.Length(), c.tw * c.th * 3 / 2);
        EXPECT_EQ(memcmp(in.Buffer(), before.data(), before.size()), 0);
    }
}

TEST(SpatialResamplerTest, ContextFollowsTheResizeMode)
{
    // Letterbox (1) and crop (2) differ for a change of aspect; a context
    // built for one mode must not serve the other.
    VideoFrame in;
    MakeFrame(in, 640, 480);
    VPMSimpleSpatialResampler reused;
    ASSERT_EQ(reused.SetTargetFrameSize(320, 180), 0);
    VideoFrame first, second;
    // The order matters: mode 1 builds the context first, and mode 2 must then replace it although
    // sizes and target are unchanged.
    ASSERT_EQ(reused.ResampleFrame(in, first, 1), 0);
    ASSERT_EQ(reused.ResampleFrame(in, second, 2), 0);

    VPMSimpleSpatialResampler fresh;
    ASSERT_EQ(fresh.SetTargetFrameSize(320, 180), 0);
    VideoFrame reference;
    ASSERT_EQ(fresh.ResampleFrame(in, reference, 2), 0);
    // Shows that the two modes really give different pictures here. Without this, the last check
    // would also pass with a context left over from mode 1.
    ASSERT_NE(memcmp(first.Buffer(), reference.Buffer(), reference.Length()), 0);
    EXPECT_EQ(memcmp(second.Buffer(), reference.Buffer(), reference.Length()), 0);
}

// steps lists the enlargements used to build the reference. It is empty where no sequence of steps
// reaches the target and only the size is checked.
struct UpCase {
    uint32_t iw, ih, tw, th;
    const char *steps;  // "d" 2x, "h" 1.5x, then the centre crop
};

TEST(SpatialResamplerTest, SameAspectUpScaleWithStepsAndCrop)
{
    const UpCase cases[] = {
        {320, 240, 640, 480, "d"},
        {320, 240, 480, 360, "h"},
        {320, 240, 400, 300, "h"},
    };
    CountingUpResample callback;
    // One resampler serves all cases, so the callback count spans several targets.
    VPMSimpleSpatialResampler resampler;
    resampler.SetUpResampleCallback(&callback);
    for (const UpCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.tw << "x" << c.th);
        ASSERT_EQ(resampler.SetTargetFrameSize(c.tw, c.th), 0);
        VideoFrame in, out;
        MakeFrame(in, c.iw, c.ih);
        ASSERT_EQ(resampler.ResampleFrame(in, out, 1), 0);
        ASSERT_EQ(out.Width(), c.tw);
        ASSERT_EQ(out.Height(), c.th);
        VideoFrame expected;
        ASSERT_EQ(expected.CopyFrame(in), 0);
        uint32_t w = c.iw, h = c.ih, nw = 0, nh = 0;
        for (const char *step = c.steps; *step != '\0'; ++step) {
            const int32_t r = *step == 'd' ? ScaleI420Double(w, h, expected, expected.Size(), nw, nh)
                                           : ScaleI420ThreeHalves(w, h, expected, expected.Size(), nw, nh);
            ASSERT_GT(r, 0);
            // Records the size of the enlarged picture, since a further step would be handed
            // expected.Size().
            expected.SetSize(CalcBufferSize(kI420, nw, nh));
            w = nw;
            h = nh;
        }
        // Runs only when the steps overshoot; in the first two cases they land exactly on the
        // target.
        if (w != c.tw || h != c.th) {
            ASSERT_GT(CropI420Centre(expected.Buffer(), w, h, c.tw, c.th), 0);
        }
        EXPECT_EQ(memcmp(out.Buffer(), expected.Buffer(), c.tw * c.th * 3 / 2), 0);
    }
    // Told once in the resampler's life, also across Reset.
    resampler.Reset();
    // Reset discards the active target, so it must be set again before the next frame. The
    // callback stays registered, yet this fourth enlargement must not notify it a second time.
    ASSERT_EQ(resampler.SetTargetFrameSize(640, 480), 0);
    VideoFrame in, out;
    MakeFrame(in, 320, 240);
    ASSERT_EQ(resampler.ResampleFrame(in, out, 1), 0);
    EXPECT_EQ(callback.calls, 1);
}

TEST(SpatialResamplerTest, UnreachableUpScalesStillGiveTheTargetSize)
{
    // Factor 8, and a second 1.5x step refused for 60x36 (90 is no multiple
    // of 4): the general scaler reaches the target.
    const UpCase cases[] = {
        {160, 90, 1280, 720, ""},
        {60, 36, 130, 78, ""},
    };
    for (const UpCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.iw << "x" << c.ih << " -> " << c.tw << "x" << c.th);
        VPMSimpleSpatialResampler resampler;
        ASSERT_EQ(resampler.SetTargetFrameSize(c.tw, c.th), 0);
        VideoFrame in, out;
        MakeFrame(in, c.iw, c.ih);
        ASSERT_EQ(resampler.ResampleFrame(in, out, 1), 0);
        EXPECT_EQ(out.Width(), c.tw);
        EXPECT_EQ(out.Height(), c.th);
        EXPECT_EQ(out.Length(), c.tw * c.th * 3 / 2);
    }
}

TEST(SpatialResamplerTest, OutputFollowsInputOrientationUnlessModeKeepsIt)
{
    struct Case {
        // The input is portrait and the target landscape. Mode 1 turns the target to 360x640,
        // while mode 4 keeps 640x360.
        int32_t resizeMode;
        uint32_t outWidth, outHeight;
    } cases[] = {{1, 360, 640}, {4, 640, 360}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.resizeMode);
        VPMSimpleSpatialResampler resampler;
        ASSERT_EQ(resampler.SetTargetFrameSize(640, 360), 0);
        VideoFrame in, out;
        MakeFrame(in, 720, 1280);
        ASSERT_EQ(resampler.ResampleFrame(in, out, c.resizeMode), 0);
        EXPECT_EQ(out.Width(), c.outWidth);
        EXPECT_EQ(out.Height(), c.outHeight);
        EXPECT_EQ(resampler.TargetWidth(0), c.outWidth);
        // The swap stays for the next frames.
        ASSERT_EQ(resampler.ResampleFrame(in, out, c.resizeMode), 0);
        EXPECT_EQ(out.Width(), c.outWidth);
    }
}

TEST(SpatialResamplerTest, GrayResamplingScalesTheLumaPlane)
{
    VideoFrame in;
    MakeFrame(in, 640, 480);
    VPMSimpleSpatialResampler colour;
    VPMSimpleSpatialResampler gray;
    ASSERT_EQ(colour.SetTargetFrameSize(320, 240), 0);
    ASSERT_EQ(gray.SetTargetFrameSize(320, 240), 0);
    VideoFrame full, luma;
    ASSERT_EQ(colour.ResampleFrame(in, full, 2), 0);
    ASSERT_EQ(gray.ResampleFrameGray(in, luma, 2), 0);
    ASSERT_EQ(luma.Width(), 320U);
    ASSERT_EQ(luma.Length(), 320U * 240 * 3 / 2);
    // Compares luma alone, as the colour result has scaled chroma where the gray one is filled
    // with the neutral value 128.
    EXPECT_EQ(memcmp(luma.Buffer(), full.Buffer(), 320 * 240), 0);
    for (uint32_t i = 320 * 240; i < luma.Length(); ++i) {
        ASSERT_EQ(luma.Buffer()[i], 128) << i;
    }

    // Exact 2x in the cheap path: the doubling step.
    VideoFrame small, doubled, expected;
    MakeFrame(small, 160, 120);
    gray.SetImageScaleType(kResamplerModeCheap);
    ASSERT_EQ(gray.SetTargetFrameSize(320, 240), 0);
    ASSERT_EQ(gray.ResampleFrameGray(small, doubled, 1), 0);
    ASSERT_EQ(expected.CopyFrame(small), 0);
    uint32_t w = 0, h = 0;
    ASSERT_GT(ScaleI420Double(160, 120, expected, expected.Size(), w, h), 0);
    EXPECT_EQ(doubled.Width(), 320U);
    // Covers chroma as well: on this path the gray call returns the doubled chroma planes, not the
    // constant 128 seen above.
    EXPECT_EQ(memcmp(doubled.Buffer(), expected.Buffer(), 320 * 240 * 3 / 2), 0);
    // 8x cannot be reached by the steps: a failure, never a wrong size.
    ASSERT_EQ(gray.SetTargetFrameSize(1280, 960), 0);
    EXPECT_EQ(gray.ResampleFrameGray(small, doubled, 1), -1);
}

TEST(SpatialResamplerTest, ResetCodecTypesAndCopyMode)
{
    VideoFrame in, out;
    MakeFrame(in, 320, 180);
    VPMSimpleSpatialResampler resampler;
    EXPECT_EQ(resampler.SetTargetFrameSize(0, 90), -3);
    ASSERT_EQ(resampler.SetTargetFrameSize(160, 90), 0);
    resampler.Reset();
    // After Reset there is no active target, so the frame is refused with the same -3 as a zero
    // size.
    EXPECT_EQ(resampler.ResampleFrame(in, out, 1), -3);
    // Hardware H.264 restores the configured target per frame.
    resampler.SetTargetCodecType(kCodecTypeHardwareH264);
    // No target was set since Reset, so 160x90 can only come from the configured size, which
    // outlives it.
    ASSERT_EQ(resampler.ResampleFrame(in, out, 1), 0);
    EXPECT_EQ(out.Width(), 160U);

    // Hardware H.265: a frame asking for a size of its own aspect is copied,
    // one asking for another aspect is scaled to the target.
    resampler.SetTargetCodecType(kCodecTypeHardwareH265);
    // 320x180 has the input's own aspect, so the frame is copied unscaled. The later 160x120 is
    // 4:3 against 16:9, and the output then takes the resampler's 160x90, not the size the frame
    // asked for.
    in.targetWidth = 320;
    in.targetHeight = 180;
    ASSERT_EQ(resampler.ResampleFrame(in, out, 1), 0);
    EXPECT_EQ(out.Width(), 320U);
    EXPECT_EQ(memcmp(out.Buffer(), in.Buffer(), in.Length()), 0);
    in.targetWidth = 160;
    in.targetHeight = 120;
    ASSERT_EQ(resampler.ResampleFrame(in, out, 1), 0);
    EXPECT_EQ(out.Width(), 160U);
    EXPECT_EQ(out.Height(), 90U);

    // Mode 6 copies every frame and ignores new targets.
    resampler.SetImageScaleType(kResamplerModeCopy);
    // A zero size gave -3 earlier. In copy mode it is accepted and dropped, which is why the
    // target widths read below are still 160.
    EXPECT_EQ(resampler.SetTargetFrameSize(0, 0), 0);
    ASSERT_EQ(resampler.ResampleFrame(in, out, 1), 0);
    EXPECT_EQ(out.Width(), 320U);
    EXPECT_EQ(resampler.TargetWidth(2), 160U);
    EXPECT_EQ(resampler.TargetWidth(3), 160U);
    // An index without a target gives 0.
    EXPECT_EQ(resampler.TargetWidth(9), 0U);
}

}  // namespace
}  // namespace vme_engine
