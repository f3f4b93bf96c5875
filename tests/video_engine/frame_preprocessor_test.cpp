/*
 * Feeds made-up camera frames to the frame preprocessor, and to the processing module around it,
 * and checks output sizes, edge filling, frame dropping, callbacks and return codes. Frame
 * dropping depends on time, so the tests move a ManualTickClock forward by hand before each frame
 * they expect to be judged. The fixture's Run does this, keeps the return code in result and hands
 * back the output frame; the crop tests pass that frame to ExpectFilledEdges. The module tests
 * create their own module, with or without a preprocessor, and release it through Destroy.
 */
#include "video_engine/process/frame_preprocessor.h"

#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "tick_clock_fixture.h"
#include "video_engine/common/video_capture_defines.h"
#include "video_engine/common/colour_convert.h"
#include "video_engine/common/video_types.h"
#include "video_engine/process/spatial_resampler.h"
#include "video_engine/process/video_decimator.h"
#include "video_engine/process/video_processing_module_impl.h"

namespace vme_engine {
namespace {

using vme_test::ManualTickClock;

// Builds an I420 frame whose bytes change along the row and from row to row, so that shifted or
// repeated lines show up in comparisons.
void MakeFrame(VideoFrame &frame, uint32_t width, uint32_t height)
{
    std::vector<uint8_t> bytes(CalcBufferSize(kI420, width, height));
    for (size_t i = 0; i < bytes.size(); ++i) {
        // At width 640, byte 1 is 5, and byte 641, just below it, is 3205 + 11 = 3216, which the
        // mask cuts to 144.
        bytes[i] = static_cast<uint8_t>((i * 5 + (i / width) * 11) & 0xFF);
    }
    frame.CopyBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()));
    // CopyBuffer gets only bytes and a length, so the dimensions have to be set separately.
    frame.SetWidth(width);
    frame.SetHeight(height);
}

// Keeps rates and sizes in the order they arrive, so the tests can compare whole histories.
class RecordingControl : public ControlVideoSourceCallback {
public:
    void CVS_SetFrameRate(int32_t id, uint32_t frameRate) override
    {
        rates.push_back(frameRate);
        lastId = id;
    }
    void CVS_SetResolution(int32_t id, uint32_t width, uint32_t height) override
    {
        (void)id;
        // Packs both numbers into one: 320x180 becomes 3200180. Heights below 10000 keep this
        // unambiguous.
        sizes.push_back(width * 10000 + height);
    }
    std::vector<uint32_t> rates;
    std::vector<uint32_t> sizes;
    int32_t lastId = -1;
};

// Both orientations of a size find the same entry, as 640x368 and 368x640 both give 4. Sizes
// outside the table give -1: 1920x1088 is listed, but 1920x1080 is not.
TEST(FramePreprocessorTest, CropTableMatches)
{
    const struct {
        uint32_t width, height;
        int32_t index;
    } cases[] = {
        {640, 368, 4},  {368, 640, 4},  {1920, 1088, 0}, {1920, 1080, -1}, {640, 480, -1},
        {160, 96, 7},   {160, 128, 9},  {480, 368, 8},   {960, 544, 2},    {1120, 640, 1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(FindCropSizeIndex(c.width, c.height), c.index) << c.width << "x" << c.height;
    }
}

// A preprocessor whose frames are far enough apart that none is dropped.
class PreprocessorFixture : public testing::Test {
protected:
    // The out pointer starts as null, so a failed run does not hand back the frame of the run
    // before.
    VideoFrame *Run(VideoFrame &in, int32_t resizeMode = 1)
    {
        // At the highest target rate used here, 30, frames are due about every 33 ms, so 100 ms is
        // well clear of the limit.
        clock.AdvanceMs(100);
        VideoFrame *out = nullptr;
        result = pre.PreprocessFrame(&in, &out, resizeMode);
        return out;
    }

    // Declared before the preprocessor, so it is built first and destroyed last, and time is under
    // the test's control for the preprocessor's whole life.
    ManualTickClock clock;
    VPMFramePreprocessor pre;
    int32_t result = 0;
};

// Row y of a plane of the frame (stride = frame width).
const uint8_t *Row(const VideoFrame &frame, int plane, uint32_t y)
{
    const uint32_t w = frame.Width();
    const uint32_t h = frame.Height();
    // Planes lie one after the other. For 640x368 luma takes 235520 bytes, so plane 1 starts there
    // and plane 2 starts 58880 bytes later, at 294400.
    const uint8_t *base = frame.Buffer() + (plane == 0 ? 0 : (plane == 1 ? w * h : w * h + w * h / 4));
    return base + y * (plane == 0 ? w : w / 2);
}

// The edges beyond the copied iw x ih picture repeat its last row and column.
void ExpectFilledEdges(const VideoFrame &out, uint32_t iw, uint32_t ih)
{
    for (int plane = 0; plane < 3; ++plane) {
        // The chroma planes have half the width and height, so both the output and the copied
        // picture are halved for them.
        const uint32_t shift = plane == 0 ? 0 : 1;
        const uint32_t pw = out.Width() >> shift, ph = out.Height() >> shift;
        const uint32_t cw = iw >> shift, ch = ih >> shift;
        for (uint32_t y = 0; y < ph; ++y) {
            // Rows beyond the copied picture are held against its last row. For 640x360 in
            // 640x368, luma rows 360 to 367 must equal row 359, and chroma rows 180 to 183 must
            // equal row 179.
            const uint8_t *row = Row(out, plane, y < ch ? y : ch - 1);
            const uint8_t *actual = Row(out, plane, y);
            // For rows inside the copied picture both pointers are the same, so this comparison
            // tells something only about the filled rows.
            ASSERT_EQ(memcmp(actual, row, cw), 0) << "plane " << plane << " row " << y;
            // Columns to the right repeat the last copied pixel of the row. In a filled row that
            // is the pixel of the last copied row, which settles the corner too.
            for (uint32_t x = cw; x < pw; ++x) {
                ASSERT_EQ(actual[x], row[cw - 1]) << "plane " << plane << " row " << y << " col " << x;
            }
        }
    }
}

// The output follows the orientation of the camera frame, not of the target: a 368x640 target with
// a 640x360 frame gives 640x368. In the last case 320x180 is scaled to 160x90 and 6 rows are
// filled to reach 96.
TEST_F(PreprocessorFixture, SixteenBitCropLayoutsFillTheirEdges)
{
    const struct {
        uint32_t tw, th;    // target
        uint32_t iw, ih;    // camera frame
        uint32_t ow, oh;    // output
        uint32_t cw, ch;    // copied picture
    } cases[] = {
        {640, 368, 640, 360, 640, 368, 640, 360},   // landscape: 8 rows filled
        {640, 368, 360, 640, 368, 640, 360, 640},   // portrait: 8 columns filled
        {368, 640, 640, 360, 640, 368, 640, 360},   // portrait target, landscape frame
        {368, 640, 360, 640, 368, 640, 360, 640},
        {160, 96, 320, 180, 160, 96, 160, 90},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.tw << "x" << c.th << " from " << c.iw << "x" << c.ih);
        // One preprocessor serves all the cases, so each size follows on buffers used for the one
        // before.
        ASSERT_EQ(pre.SetTargetResolution(c.tw, c.th, 30), 0);
        VideoFrame in;
        MakeFrame(in, c.iw, c.ih);
        // Stale bytes from an earlier, larger frame must not survive.
        VideoFrame *out = Run(in);
        ASSERT_EQ(result, 0);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->Width(), c.ow);
        EXPECT_EQ(out->Height(), c.oh);
        EXPECT_EQ(out->Length(), c.ow * c.oh * 3 / 2);
        // Turning the target round does not change its area, so the output must fit the target's
        // size in either orientation: 353280 bytes for 640x368.
        EXPECT_LE(static_cast<uint64_t>(out->Length()), static_cast<uint64_t>(c.tw) * c.th * 3 / 2);
        ExpectFilledEdges(*out, c.cw, c.ch);
    }
}

TEST_F(PreprocessorFixture, CropOffScalesTwiceAndNoMatchScalesOnce)
{
    // Without the crop layout the picture is scaled to the full 640x368, still turned to match the
    // frame, so 720x1280 comes out as 368x640.
    pre.SetEnable16BitCrop(0);
    ASSERT_EQ(pre.SetTargetResolution(640, 368, 30), 0);
    VideoFrame in;
    MakeFrame(in, 1280, 720);
    VideoFrame *out = Run(in);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(out->Width(), 640U);
    EXPECT_EQ(out->Height(), 368U);
    MakeFrame(in, 720, 1280);
    out = Run(in);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(out->Width(), 368U);
    EXPECT_EQ(out->Height(), 640U);

    // A copying resampler leaves the camera size: refused, never written
    // past the target's buffer.
    pre.SetEnable16BitCrop(1);
    // An uncopied size check matters here: a 1280x720 frame needs 1382400 bytes, while the 640x368
    // target has 353280.
    pre.SetImageScaleType(kResamplerModeCopy);
    MakeFrame(in, 1280, 720);
    out = Run(in);
    EXPECT_EQ(result, -1);
    pre.SetImageScaleType(kResamplerModeDefault);

    // This size is not in the crop table, so the crop being switched on again makes no difference
    // to it.
    ASSERT_EQ(pre.SetTargetResolution(640, 480, 30), 0);
    MakeFrame(in, 1280, 960);
    out = Run(in);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(out->Width(), 640U);
    EXPECT_EQ(out->Height(), 480U);
}

TEST_F(PreprocessorFixture, ResampleFlagMirrorAndBadFrames)
{
    VideoFrame in;
    MakeFrame(in, 320, 240);
    VideoFrame *out = nullptr;
    // A missing frame and a frame without data are both refused with -3, even before a target is
    // set.
    EXPECT_EQ(pre.PreprocessFrame(nullptr, &out, 1), -3);
    VideoFrame empty;
    EXPECT_EQ(pre.PreprocessFrame(&empty, &out, 1), -3);

    ASSERT_EQ(pre.SetTargetResolution(160, 120, 30), 0);
    pre.SetResampleFlag(1);
    out = Run(in);
    EXPECT_EQ(result, 0);
    // With the flag set the caller gets its own input frame back, not a copy, and still at
    // 320x240.
    EXPECT_EQ(out, &in);
    // The frame bypassed the decimator, which has noted no arrival.
    EXPECT_EQ(pre.Decimator()->ArrivalTime(0), 0);
    pre.SetResampleFlag(0);

    out = Run(in);
    ASSERT_EQ(result, 0);
    // Copied out, because the output frame is not the test's own and the next Run may write over
    // it.
    std::vector<uint8_t> expected(out->Buffer(), out->Buffer() + out->Length());
    ASSERT_EQ(MirrorI420LeftRight(expected.data(), expected.data(), 160, 120), 0);
    pre.EnableMirrorLeftRight(1);
    // The output is a different frame from the input, so both times have to be carried across.
    // Setting them just before the run shows that they are.
    in.SetTimeStamp(77);
    in.SetRenderTimeMs(88);
    out = Run(in);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(out->Width(), 160U);
    EXPECT_EQ(out->TimeStamp(), 77U);
    EXPECT_EQ(out->RenderTimeMs(), 88);
    EXPECT_EQ(memcmp(out->Buffer(), expected.data(), expected.size()), 0);
}

TEST_F(PreprocessorFixture, ControlCallbackHearsRatesAndZeroOnRemoval)
{
    // The id is made of two halves, 3 above and 5 below; the callback is given only the low 16
    // bits, hence 5.
    pre.SetId((3U << 16) + 5U);
    RecordingControl control;
    ASSERT_EQ(pre.SetTargetResolution(640, 360, 15), 0);
    ASSERT_EQ(pre.RegisterControlVideoSourceCB(&control), 0);
    // Registering reports the current rate at once, without waiting for a change. It reports no
    // size, which is why sizes holds a single entry further down.
    ASSERT_EQ(control.rates, std::vector<uint32_t>({15}));
    EXPECT_EQ(control.lastId, 5);
    ASSERT_EQ(pre.SetTargetResolution(320, 180, 10), 0);
    EXPECT_EQ(control.sizes, std::vector<uint32_t>({3200180}));
    ASSERT_EQ(pre.RegisterControlVideoSourceCB(nullptr), 0);
    // Removing the callback sends it a last rate of 0.
    EXPECT_EQ(control.rates, std::vector<uint32_t>({15, 10, 0}));
    // A zero width and a zero frame rate are both refused with -3.
    EXPECT_EQ(pre.SetTargetResolution(0, 180, 10), -3);
    EXPECT_EQ(pre.SetMaxFrameRate(0), -3);
}

TEST_F(PreprocessorFixture, FramesAboveTheTargetRateAreDropped)
{
    ASSERT_EQ(pre.SetTargetResolution(160, 120, 15), 0);
    VideoFrame in;
    MakeFrame(in, 160, 120);
    int kept = 0, dropped = 0;
    for (int i = 0; i < 90; ++i) {
        // About 30 frames a second against a target of 15, so every other frame should go: 45 of
        // 90.
        clock.AdvanceUs(33333);
        VideoFrame *out = nullptr;
        const int32_t r = pre.PreprocessFrame(&in, &out, 1);
        // A return of 1 means the frame was dropped, which is not an error.
        ASSERT_TRUE(r == 0 || r == 1);
        (r == 0 ? kept : dropped) += 1;
    }
    // The tolerance of one allows for where the pattern starts and ends.
    EXPECT_NEAR(kept, 45, 1);
    EXPECT_NEAR(dropped, 45, 1);

    // Reset: the decimator's rates return to 30, the resampler forgets its
    // target (frames fail with -3 until a new one).
    pre.Reset();
    EXPECT_EQ(pre.GetTargetFrameRate(), 30U);
    // Time moves on first, so that a drop for rate cannot hide the -3 expected from the missing
    // target.
    clock.AdvanceMs(100);
    VideoFrame *out = nullptr;
    MakeFrame(in, 320, 240);
    EXPECT_EQ(pre.PreprocessFrame(&in, &out, 1), -3);
}

TEST_F(PreprocessorFixture, TextureFramesGetTheirNominalSize)
{
    // Its address stands for a texture. Nothing is drawn; the test only checks that the same
    // pointer comes out.
    int texture = 0;
    VideoTextureFrame in;
    in.texture = &texture;
    in.textureIndex = 0;
    in.width = 1280;
    in.height = 720;
    const struct {
        // A 360x640 target is turned to suit the landscape texture. For 640x480 the shape differs
        // from 1280x720, and the texture keeps its own size.
        uint32_t tw, th, ow, oh;
    } cases[] = {{640, 360, 640, 360}, {360, 640, 640, 360}, {640, 480, 1280, 720}};
    for (const auto &c : cases) {
        ASSERT_EQ(pre.SetTargetResolution(c.tw, c.th, 30), 0);
        clock.AdvanceMs(100);
        VideoTextureFrame out;
        ASSERT_EQ(pre.PreprocessTextureFrame(&in, &out), 0);
        EXPECT_EQ(out.width, c.ow) << c.tw << "x" << c.th;
        EXPECT_EQ(out.height, c.oh) << c.tw << "x" << c.th;
        EXPECT_EQ(out.texture, &texture);
    }
    // A negative index marks the texture as unusable, although the pointer is still set.
    in.textureIndex = -1;
    VideoTextureFrame out;
    EXPECT_EQ(pre.PreprocessTextureFrame(&in, &out), -3);

    PixelBufferFrame pixelIn, pixelOut;
    // A frame of zero size is refused; once width and height are set it is accepted.
    EXPECT_EQ(pre.PreprocessPixelBufferFrame(&pixelIn, &pixelOut), -3);
    pixelIn.width = 640;
    pixelIn.height = 360;
    clock.AdvanceMs(100);
    EXPECT_EQ(pre.PreprocessPixelBufferFrame(&pixelIn, &pixelOut), 0);
}

// Created with 0 as the second argument, the module has no preprocessor. The preprocessing calls
// answer -2, the two rate getters still give 30 and the metrics are null.
TEST(VideoProcessingModuleTest, WithoutPreprocessor)
{
    VideoProcessingModule *module = VideoProcessingModule::Create(7, 0);
    ASSERT_NE(module, nullptr);
    VideoFrame frame;
    MakeFrame(frame, 64, 48);
    VideoFrame *out = nullptr;
    RecordingControl control;
    int texture = 0;
    VideoTextureFrame textureIn, textureOut;
    textureIn.texture = &texture;
    textureIn.textureIndex = 0;
    PixelBufferFrame pixelIn, pixelOut;
    EXPECT_EQ(module->SetTargetResolution(64, 48, 30), -2);
    EXPECT_EQ(module->SetMaxFrameRate(30), -2);
    EXPECT_EQ(module->PreprocessFrame(&frame, &out, 1), -2);
    EXPECT_EQ(module->PreprocessPixelBufferFrame(&pixelIn, &pixelOut), -2);
    EXPECT_EQ(module->PreprocessTextureFrame(&textureIn, &textureOut), -2);
    EXPECT_EQ(module->RegisterControlVideoSourceCB(&control), -2);
    EXPECT_EQ(module->GetDecimatedFrameRate(), 30U);
    EXPECT_EQ(module->GetTargetFrameRate(), 30U);
    EXPECT_EQ(module->GetContentMetrics(), nullptr);
    // These three return nothing, so the test only shows that they can be called without a
    // preprocessor.
    module->EnableMirrorLeftRight(1);
    module->SetResampleFlag(1);
    module->EnableTemporalDecimation(0);
    EXPECT_EQ(module->TimeUntilNextProcess(), -1);
    EXPECT_EQ(module->Process(), -1);
    // Destroy takes the address of the pointer and sets it to null, which makes the second call
    // below a harmless one.
    VideoProcessingModule::Destroy(&module);
    EXPECT_EQ(module, nullptr);
    VideoProcessingModule::Destroy(&module);
}

TEST(VideoProcessingModuleTest, ProcessParamsMasksAndFilters)
{
    VideoProcessingModule *base = VideoProcessingModule::Create(1, 0);
    // The filter methods are called through the implementation type, while base is kept because
    // Destroy takes the address of an interface pointer.
    auto *module = static_cast<VideoProcessingModuleImpl *>(base);
    VideoFrame frame;
    MakeFrame(frame, 64, 48);
    FrameStats stats{};
    ASSERT_EQ(VideoProcessingModule::GetFrameStats(stats, frame), 0);
    // Before the filters are made, both calls answer -2 instead of passing the frame through.
    EXPECT_EQ(module->Deflickering(frame, stats), -2);
    EXPECT_EQ(module->Denoising(frame), -2);

    VPMProcessParams params{};
    EXPECT_EQ(module->SetProcessParams(params), 0);
    // These two bits are accepted but create neither of the filters asked about below.
    params.mask = kVpmColorEnhancementBit | kVpmBackgroundBit;
    params.colorEnhancement = 1;
    EXPECT_EQ(module->SetProcessParams(params), 0);
    EXPECT_FALSE(module->HasDeflickering());
    EXPECT_FALSE(module->HasDenoising());

    // The mask says which settings are meant and the fields say on or off, so a filter is made
    // only when its bit and its field are both set.
    params.mask = kVpmDeflickeringBit | kVpmDenoisingBit;
    params.deflickering = 1;
    params.denoising = 1;
    ASSERT_EQ(module->SetProcessParams(params), 0);
    ASSERT_TRUE(module->HasDeflickering());
    // Sending the same settings again must keep the filter that is already there.
    ASSERT_EQ(module->SetProcessParams(params), 0);
    EXPECT_TRUE(module->HasDeflickering());
    // Taken so that the next three calls can be shown to leave this frame's bytes as they were.
    // Deflickering comes after the comparison and is not held to that.
    const std::vector<uint8_t> before(frame.Buffer(), frame.Buffer() + frame.Length());
    EXPECT_EQ(module->Denoising(frame), 0);
    EXPECT_EQ(module->ColorEnhancement(frame), 0);
    EXPECT_EQ(module->BackgroundProcess(frame), 0);
    EXPECT_EQ(memcmp(frame.Buffer(), before.data(), before.size()), 0);
    EXPECT_EQ(module->Deflickering(frame, stats), 0);
    // Starting from 9 shows that the call really writes both values.
    uint32_t a = 9, b = 9;
    module->GetDenoiseStats(a, b);
    EXPECT_EQ(a + b, 0U);
    module->Reset();

    // The mask still names both filters, so these zeros remove them. The repeated call shows that
    // switching off what is already off succeeds.
    params.deflickering = 0;
    params.denoising = 0;
    EXPECT_EQ(module->SetProcessParams(params), 0);
    EXPECT_EQ(module->SetProcessParams(params), 0);
    EXPECT_FALSE(module->HasDeflickering());
    EXPECT_FALSE(module->HasDenoising());

    // Face beauty switched on makes its filter, which leaves a frame it
    // cannot take (no textures) as it is; switched off it goes (the GPU
    // passes themselves: metal_face_beauty_test).
    PixelBufferFrame pixel;
    EXPECT_EQ(module->FaceBeauty(pixel, 1), 0);
    EXPECT_NE(module->FaceBeautyWrapper(), nullptr);
    EXPECT_EQ(pixel.textures, nullptr);
    EXPECT_EQ(pixel.pixelBuffer, nullptr);
    EXPECT_EQ(module->FaceBeauty(pixel, 0), 0);
    EXPECT_EQ(module->FaceBeautyWrapper(), nullptr);
    VideoProcessingModule::Destroy(&base);
}

TEST(VideoProcessingModuleTest, FrameStatsSampling)
{
    // The exponent gives the sampling step as a power of two. For 640x480 it is 3, so every 8th
    // pixel in each direction counts: 80 * 60 = 4800. For 352x288 it is 2, and 88 * 72 = 6336.
    const struct {
        uint32_t width, height, pixels;
        uint8_t exponent;
    } cases[] = {{640, 480, 4800, 3}, {176, 144, 6336, 1}, {160, 120, 19200, 0}, {352, 288, 6336, 2}};
    for (const auto &c : cases) {
        VideoFrame frame;
        // One value everywhere puts all samples into bin 3 and makes the sum checkable: 3 * 4800 =
        // 14400 for the first case.
        std::vector<uint8_t> bytes(c.width * c.height * 3 / 2, 3);
        frame.CopyBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()));
        frame.SetWidth(c.width);
        frame.SetHeight(c.height);
        FrameStats stats{};
        ASSERT_EQ(VideoProcessingModule::GetFrameStats(stats, frame), 0);
        EXPECT_EQ(stats.numPixels, c.pixels) << c.width;
        EXPECT_EQ(stats.hist[3], c.pixels) << c.width;
        EXPECT_EQ(stats.sum, 3 * c.pixels) << c.width;
        EXPECT_EQ(stats.mean, 3U);
        EXPECT_EQ(stats.subSamplWidth, c.exponent);
        EXPECT_TRUE(VideoProcessingModule::ValidFrameStats(stats));
        // Clearing makes the statistics invalid again, so old figures cannot be taken for those of
        // a new frame.
        VideoProcessingModule::ClearFrameStats(stats);
        EXPECT_FALSE(VideoProcessingModule::ValidFrameStats(stats));
    }
    VideoFrame empty;
    FrameStats stats{};
    EXPECT_EQ(VideoProcessingModule::GetFrameStats(stats, empty), -3);
    EXPECT_EQ(VideoProcessingModule::LoadAlgoCommonResources(nullptr), -3);
}

TEST(VideoProcessingModuleTest, EncoderModuleReturnsTargetFramesAtTargetRate)
{
    ManualTickClock clock;
    // With 1 as the second argument the module has a preprocessor, so the calls that answered -2
    // above now do their work.
    VideoProcessingModule *module = VideoProcessingModule::Create(2, 1);
    module->EnableTemporalDecimation(1);
    ASSERT_EQ(module->SetTargetResolution(320, 192, 15), 0);
    module->SetTargetCodecType(1);
    VideoFrame in;
    MakeFrame(in, 640, 360);
    int kept = 0;
    for (int i = 0; i < 60; ++i) {
        // Time passes at about 30 frames a second against the target of 15, so about 30 of the 60
        // frames are kept.
        clock.AdvanceUs(33333);
        VideoFrame *out = nullptr;
        const int32_t r = module->PreprocessFrame(&in, &out, 1);
        if (r == 0) {
            ++kept;
            ASSERT_EQ(out->Width(), 320U);
            // The remaining 12 rows are filled in to reach 192.
            ASSERT_EQ(out->Height(), 192U);  // 320x180 in the 16-bit-crop layout
        } else {
            ASSERT_EQ(r, 1);
        }
        // Checked on every pass, so metrics must be available after a dropped frame as well.
        EXPECT_NE(module->GetContentMetrics(), nullptr);
    }
    EXPECT_NEAR(kept, 30, 1);
    VideoProcessingModule::Destroy(&module);
}

}  // namespace
}  // namespace vme_engine
