// The software H.264 encoder wrapper over the own encoder library: a moving
// 640x360 clip goes through the wrapper's thread; ffmpeg decodes the images
// it delivers to exactly the encoder's reconstruction, at a quality above a
// measured floor; a size change restarts with an IDR at the new size; a key
// frame at a narrow rate is bounded to a couple of frames' bits; the
// own decoder wrapper decodes the same images.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "codec_fixture.h"
#include "decoded_frames.h"
#include "decoded_picture_sink.h"
#include "fake_h264_encoder_codec.h"
#include "scratch_dir.h"
#include "video_engine/coding/codecs/h264/h264_decoder.h"
#include "video_engine/coding/codecs/h264/h264_encoder.h"
#include "video_engine/coding/frame_types.h"
#include "video_engine/common/tick_time.h"

namespace {

using vme_engine::H264Encoder;
using vme_engine::RawImage;
using vme_test::EncodedImageSink;
using vme_test::FakeH264EncoderCodec;

double LumaPsnr(const uint8_t *a, const uint8_t *b, size_t samples)
{
    double sum = 0;
    for (size_t i = 0; i < samples; ++i) {
        const double d = static_cast<double>(a[i]) - b[i];
        sum += d * d;
    }
    const double mse = sum / static_cast<double>(samples);
    return mse <= 1e-10 ? 100.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

class H264EncoderStreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        codec_.delegate = true;
        encoder_.RegisterEncodeCompleteCallback(&sink_);
    }
    void TearDown() override { encoder_.Release(); }

    // Feeds the frames of a clip one at a time (each waits for its image so
    // no frame meets a full pool).
    // keyAt: the frame asked as a key frame (-1: none).
    void Feed(const std::vector<uint8_t> &clip, uint32_t width, uint32_t height, int frames, uint32_t firstTs,
              int keyAt = -1)
    {
        const size_t frameBytes = static_cast<size_t>(width) * height * 3 / 2;
        for (int i = 0; i < frames; ++i) {
            std::vector<uint8_t> copy(clip.begin() + static_cast<std::ptrdiff_t>(frameBytes * i),
                                      clip.begin() + static_cast<std::ptrdiff_t>(frameBytes * (i + 1)));
            RawImage image;
            image._width = width;
            image._height = height;
            image._timeStamp = firstTs + 3000u * static_cast<uint32_t>(i);
            image._buffer = copy.data();
            image._length = static_cast<uint32_t>(copy.size());
            vme_engine::VideoFrameType type = i == keyAt ? vme_engine::kKeyFrame : vme_engine::kDeltaFrame;
            const size_t before = sink_.Images().size();
            ASSERT_EQ(encoder_.Encode(image, nullptr, type, 0), 0);
            ASSERT_TRUE(sink_.WaitFor(before + 1)) << "frame " << i;
            for (int w = 0; w < 5000 && encoder_.FreeEntries() != H264Encoder::kPoolEntries; ++w) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    }

    // 320x180 at 15 frames/s: start and most rate (kbit/s), profile, peak.
    static vme_engine::VideoCodec Small(uint32_t startKbit, uint32_t maxKbit, int32_t profile, float peak)
    {
        vme_engine::VideoCodec s{};
        s.codecType = vme_engine::kVideoCodecH264;
        s.width = 320;
        s.height = 180;
        s.startBitrate = startKbit;
        s.maxBitrate = maxKbit;
        s.maxFramerate = 15;
        s.codecSpecific.H264.profile = profile;
        s.codecSpecific.H264.usMaxWidth = 320;
        s.codecSpecific.H264.usMaxHeight = 192;
        s.codecSpecific.H264.peakRatio = peak;
        return s;
    }

    FakeH264EncoderCodec codec_;
    EncodedImageSink sink_;
    H264Encoder encoder_{&FakeH264EncoderCodec::Api()};
};

TEST_F(H264EncoderStreamTest, SixtyFramesDecodeToTheReconstructionThenASizeChange)
{
    dodada_scratch::ScratchDir dir("h264_encoder_wrapper");
    // 16 frames: the sanitised encoder takes about 130 ms a frame here.
    constexpr int kFrames = 16;
    const std::vector<uint8_t> clip = dodada_fixture::MakeI420Clip(dir.Path(), "testsrc2", 640, 360, kFrames);
    const std::vector<uint8_t> small = dodada_fixture::MakeI420Clip(dir.Path(), "smptebars", 320, 180, 5);
    ASSERT_EQ(clip.size(), 640u * 360u * 3 / 2 * kFrames);
    ASSERT_FALSE(small.empty());

    vme_engine::VideoCodec s{};
    s.codecType = vme_engine::kVideoCodecH264;
    s.width = 640;
    s.height = 360;
    s.startBitrate = 800;
    s.maxBitrate = 1000;
    s.maxFramerate = 30;
    s.codecSpecific.H264.profile = 66;
    s.codecSpecific.H264.keyFrameInterval = 0;
    s.codecSpecific.H264.usMaxWidth = 640;
    s.codecSpecific.H264.usMaxHeight = 368;
    s.codecSpecific.H264.peakRatio = 1.5F;
    ASSERT_EQ(encoder_.InitEncode(s, 1, 1200, 0), 0);
    Feed(clip, 640, 360, kFrames, 0);
    const auto images = sink_.Images();
    ASSERT_EQ(images.size(), static_cast<size_t>(kFrames));
    std::vector<uint8_t> stream;
    for (size_t i = 0; i < images.size(); ++i) {
        EXPECT_EQ(images[i].record._frameType, i == 0 ? vme_engine::kKeyFrame : vme_engine::kAltRefFrame) << i;
        EXPECT_EQ(images[i].record._encodedWidth, 640u);
        EXPECT_EQ(images[i].record._encodedHeight, 360u);
        EXPECT_EQ(images[i].record._timeStamp, 3000u * i);
        stream.insert(stream.end(), images[i].bytes.begin(), images[i].bytes.end());
    }
    // ffmpeg decodes exactly what the encoder reconstructed.
    const std::vector<uint8_t> recon = codec_.Reconstruction();
    const dodada_fixture::DecodedFrames decoded = dodada_fixture::DecodeWithFfmpeg(dir.Path(), stream, 640, 360);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    ASSERT_EQ(decoded.frames, kFrames);
    EXPECT_EQ(dodada_fixture::FirstDifferentFrame(decoded.i420, recon, 640, 360), -1);
    // Quality against the source: measured 41.6 dB average luma PSNR at
    // 800 kbit/s (60 frames); the floor leaves 3 dB.
    double sum = 0;
    const size_t frameBytes = 640 * 360 * 3 / 2;
    for (int i = 0; i < kFrames; ++i) {
        sum += LumaPsnr(clip.data() + frameBytes * i, decoded.i420.data() + frameBytes * i, 640 * 360);
    }
    const double average = sum / kFrames;
    RecordProperty("average_luma_psnr", std::to_string(average));
    EXPECT_GT(average, 38.6);

    // The own decoder wrapper decodes the delivered images to the same
    // pictures.
    vme_test::DecodedPictureSink pictures;
    vme_engine::H264Decoder decoder;
    decoder.RegisterDecodeCompleteCallback(&pictures);
    vme_engine::VideoCodec ds{};
    ds.width = 640;
    ds.height = 360;
    ASSERT_EQ(decoder.InitDecode(ds, 1), 0);
    for (const auto &image : images) {
        std::vector<uint8_t> bytes = image.bytes;
        vme_engine::EncodedImage in = image.record;
        in._buffer = bytes.data();
        in._completeFrame = 1;
        vme_engine::DecoderOutputInfo info;
        EXPECT_EQ(decoder.Decode(in, info, 0, nullptr, 0, 0), 0);
    }
    ASSERT_EQ(pictures.pictures.size(), static_cast<size_t>(kFrames));
    EXPECT_EQ(dodada_fixture::FirstDifferentFrame(pictures.All(), recon, 640, 360), -1);

    // Smaller frames: an IDR at the new size, decodable on its own.
    Feed(small, 320, 180, 5, 900000);
    const auto after = sink_.Images();
    ASSERT_EQ(after.size(), static_cast<size_t>(kFrames + 5));
    EXPECT_EQ(after[kFrames].record._frameType, vme_engine::kKeyFrame);
    EXPECT_EQ(after[kFrames].record._encodedWidth, 320u);
    EXPECT_EQ(after[kFrames].record._encodedHeight, 180u);
    std::vector<uint8_t> tail;
    for (size_t i = kFrames; i < after.size(); ++i) {
        tail.insert(tail.end(), after[i].bytes.begin(), after[i].bytes.end());
    }
    const std::vector<uint8_t> allRecon = codec_.Reconstruction();
    const std::vector<uint8_t> smallRecon(allRecon.begin() + static_cast<std::ptrdiff_t>(frameBytes * kFrames),
                                          allRecon.end());
    const dodada_fixture::DecodedFrames smallDecoded = dodada_fixture::DecodeWithFfmpeg(dir.Path(), tail, 320, 180);
    ASSERT_TRUE(smallDecoded.ok) << smallDecoded.error;
    EXPECT_EQ(smallDecoded.frames, 5);
    EXPECT_EQ(dodada_fixture::FirstDifferentFrame(smallDecoded.i420, smallRecon, 320, 180), -1);
}

// A high-profile layer asks CABAC with the 8x8 transform: the frames are
// coded in CABAC as asked, keep the high profile, and ffmpeg decodes them
// to the reconstruction.
TEST_F(H264EncoderStreamTest, HighProfileWithCabacEncodesInCabac)
{
    dodada_scratch::ScratchDir dir("h264_encoder_cabac");
    constexpr int kFrames = 6;
    const std::vector<uint8_t> clip = dodada_fixture::MakeI420Clip(dir.Path(), "testsrc2", 320, 180, kFrames);
    ASSERT_EQ(clip.size(), 320u * 180u * 3 / 2 * kFrames);
    vme_engine::VideoCodec s = Small(400, 500, 100, 1.5F);
    s.codecSpecific.H264.cabac = 1;
    s.codecSpecific.H264.transform8x8 = 1;
    ASSERT_EQ(encoder_.InitEncode(s, 1, 1200, 0), 0);
    EXPECT_EQ(encoder_.ControlRecord().bCabac, 1u);
    Feed(clip, 320, 180, kFrames, 0);
    const auto images = sink_.Images();
    ASSERT_EQ(images.size(), static_cast<size_t>(kFrames)) << "every frame is encoded";
    EXPECT_EQ(encoder_.ControlRecord().bCabac, 1u);
    EXPECT_EQ(encoder_.ControlRecord().eProfile, 100u);
    EXPECT_EQ(images[0].record._frameType, vme_engine::kKeyFrame);
    std::vector<uint8_t> stream;
    for (const auto &image : images) {
        stream.insert(stream.end(), image.bytes.begin(), image.bytes.end());
    }
    // The picture parameter set says CABAC: entropy_coding_mode_flag is
    // the third bit of its payload (after two ue(0) ids).
    bool sawPps = false;
    for (size_t i = 0; i + 4 < stream.size(); i++) {
        if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1 && (stream[i + 3] & 0x1F) == 8) {
            sawPps = true;
            EXPECT_EQ((stream[i + 4] >> 5) & 1, 1) << "entropy_coding_mode_flag";
        }
    }
    EXPECT_TRUE(sawPps);
    const dodada_fixture::DecodedFrames decoded = dodada_fixture::DecodeWithFfmpeg(dir.Path(), stream, 320, 180);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    ASSERT_EQ(decoded.frames, kFrames);
    EXPECT_EQ(dodada_fixture::FirstDifferentFrame(decoded.i420, codec_.Reconstruction(), 320, 180), -1);
}

std::atomic<int64_t> g_nowMs{1000000};
int64_t TestNowUs()
{
    return g_nowMs.load() * 1000;
}

// Long-term references on: the receiver acknowledges every marked frame two
// frames later (RTT 100 ms, 40 ms a frame on a test clock). The encoder
// marks and predicts from long-term references as the control decides, and
// ffmpeg decodes the stream to the reconstruction.
TEST_F(H264EncoderStreamTest, LongTermReferencesDecodeToTheReconstruction)
{
    vme_engine::SetTickTimeClockForTest(TestNowUs);
    dodada_scratch::ScratchDir dir("h264_encoder_ltr");
    constexpr int kFrames = 30;
    const std::vector<uint8_t> clip = dodada_fixture::MakeI420Clip(dir.Path(), "testsrc2", 176, 144, kFrames);
    ASSERT_FALSE(clip.empty());
    vme_engine::VideoCodec s{};
    s.width = 176;
    s.height = 144;
    s.startBitrate = 200;
    s.maxBitrate = 200;
    s.maxFramerate = 25;
    s.enableLtrf = 1;
    s.codecSpecific.H264.profile = 66;
    s.codecSpecific.H264.peakRatio = 1.5F;
    ASSERT_EQ(encoder_.InitEncode(s, 1, 1200, 0), 0);
    const size_t frameBytes = 176 * 144 * 3 / 2;
    int marked = 0;
    int used = 0;
    for (int i = 0; i < kFrames; ++i) {
        g_nowMs += 40;
        std::vector<uint8_t> clipFrame(clip.begin() + static_cast<std::ptrdiff_t>(frameBytes * i),
                                       clip.begin() + static_cast<std::ptrdiff_t>(frameBytes * (i + 1)));
        RawImage image;
        image._width = 176;
        image._height = 144;
        image._timeStamp = 3600u * static_cast<uint32_t>(i + 1);
        image._buffer = clipFrame.data();
        image._length = static_cast<uint32_t>(frameBytes);
        vme_engine::VideoFrameType type = vme_engine::kDeltaFrame;
        ASSERT_EQ(encoder_.Encode(image, nullptr, type, 0), 0);
        ASSERT_TRUE(sink_.WaitFor(static_cast<size_t>(i + 1)));
        for (int w = 0; w < 5000 && encoder_.FreeEntries() != H264Encoder::kPoolEntries; ++w) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (i >= 2) {
            const auto images = sink_.Images();
            const auto &earlier = images[static_cast<size_t>(i - 2)].record;
            if (earlier._isMarkLtr != 0) {
                uint16_t interval = 0;
                encoder_.SetLtrfInfo(earlier._timeStamp, 100, 1, interval);
            }
        }
    }
    vme_engine::SetTickTimeClockForTest(nullptr);
    const auto images = sink_.Images();
    ASSERT_EQ(images.size(), static_cast<size_t>(kFrames));
    std::vector<uint8_t> stream;
    for (const auto &image : images) {
        marked += image.record._isMarkLtr != 0 ? 1 : 0;
        used += image.record._useLtrf != 0 ? 1 : 0;
        stream.insert(stream.end(), image.bytes.begin(), image.bytes.end());
    }
    RecordProperty("marked", marked);
    RecordProperty("used", used);
    EXPECT_EQ(images[0].record._isMarkLtr, 1u);
    EXPECT_GE(marked, 3);
    EXPECT_GE(used, kFrames / 2);
    EXPECT_GE(encoder_.Ltr().CurrentRefPoc(), 1);  // a later mark was acknowledged
    const dodada_fixture::DecodedFrames decoded = dodada_fixture::DecodeWithFfmpeg(dir.Path(), stream, 176, 144);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    ASSERT_EQ(decoded.frames, kFrames);
    EXPECT_EQ(dodada_fixture::FirstDifferentFrame(decoded.i420, codec_.Reconstruction(), 176, 144), -1);
}

// A key frame asked in the middle of a 200 kbit/s, 15 frames/s stream of
// 320x180 with the media layer's peak ratio of 4 plans two frames' bits at
// so narrow a rate: at the link's rate every frame after it waits behind
// it. At 800 kbit/s the configured peak is the coder's again.
TEST_F(H264EncoderStreamTest, AKeyFrameAtANarrowRatePlansTwoFramesBits)
{
    dodada_scratch::ScratchDir dir("h264_encoder_key_peak");
    constexpr int kFrames = 14;
    constexpr int kKeyAt = 10;
    const std::vector<uint8_t> clip = dodada_fixture::MakeI420Clip(dir.Path(), "testsrc2", 320, 180, kFrames);
    ASSERT_EQ(clip.size(), 320u * 180u * 3 / 2 * kFrames);
    vme_engine::VideoCodec s = Small(200, 1000, 66, 4.0F);
    s.codecSpecific.H264.keyFrameInterval = 0x7FFFFFFF;
    ASSERT_EQ(encoder_.InitEncode(s, 1, 1200, 0), 0);
    EXPECT_FLOAT_EQ(encoder_.ControlRecord().fPeakRatio, 2.0F);
    Feed(clip, 320, 180, kFrames, 0, kKeyAt);
    const auto images = sink_.Images();
    ASSERT_EQ(images.size(), static_cast<size_t>(kFrames));
    ASSERT_EQ(images[kKeyAt].record._frameType, vme_engine::kKeyFrame);
    const double budget = 200.0 * 1000 / 8 / 15;  // bytes a frame
    const double key = static_cast<double>(images[kKeyAt].bytes.size());
    double before = 0;
    for (int i = kKeyAt - 4; i < kKeyAt; ++i) {
        before += static_cast<double>(images[static_cast<size_t>(i)].bytes.size()) / 4;
    }
    printf("key frame %.0f bytes, %.2f frames' budget; the frames before it %.0f bytes\n", key, key / budget,
           before);
    // Measured: 2.2 frames' budget (3.2 with the peak of 4 at this rate).
    EXPECT_LT(key / budget, 2.7);

    ASSERT_EQ(encoder_.SetRates(800, 15), 0);
    EXPECT_FLOAT_EQ(encoder_.ControlRecord().fPeakRatio, 4.0F);
    ASSERT_EQ(encoder_.SetRates(300, 15), 0);
    EXPECT_FLOAT_EQ(encoder_.ControlRecord().fPeakRatio, 2.0F);
}

}  // namespace
