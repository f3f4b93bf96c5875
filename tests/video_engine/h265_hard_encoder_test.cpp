// The hardware H.265 encoder channel and driver over the platform stand-in
// (libx265 through libavcodec): the temporal-layer scheme's clock and
// rates, and key frames that libavcodec's hevc decoder reads.
#include <gtest/gtest.h>

#include "hw_codec_fixture.h"
#include "video_engine/coding/codecs/hw/h265_hard_encoder.h"
#include "video_engine/common/platform_version.h"

// Debian's x265 (3.5) keeps about 1 KiB per opened encoder that its close
// does not free (allocated with x265's own allocator); those allocations are
// not counted as leaks. Every other leak stays checked.
extern "C" __attribute__((visibility("default"), used)) const char *__lsan_default_suppressions()
{
    // LeakSanitizer finds this function by its plain C name, which is why it has C linkage and
    // stands outside the namespaces.
    return "leak:x265_malloc\n";
}

namespace vme_engine {
namespace {

using hwtest::AccessUnit;

// The bit rate is given in kbit/s, while the driver and the session report bit/s: 600 here becomes
// 600000 there.
VideoCodec Settings(uint32_t kbit, uint8_t frameRate)
{
    VideoCodec settings{};
    settings.codecType = kVideoCodecH265Hard;
    settings.width = 640;
    settings.height = 360;
    settings.startBitrate = kbit;
    settings.maxFramerate = frameRate;
    // Longer than any sequence in these tests, so no periodic key frame turns up unless a test
    // lowers it.
    settings.codecSpecific.H265.keyFrameInterval = 60;
    return settings;
}

class H265HardEncoderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetHwFaults();
        SetPlatformMajorVersion(kDefaultPlatformVersion);
    }
    void TearDown() override
    {
        ResetHwFaults();
        SetPlatformMajorVersion(kDefaultPlatformVersion);
    }

    int32_t EncodeFrame(VideoEncoder &encoder, uint32_t index)
    {
        // The image only points at the picture, so the pixels are kept in the fixture, where the
        // quality check also reads them. When the outer vector grows, the inner ones are moved and
        // their pixel buffers stay where they are.
        std::vector<uint8_t> &picture = pictures_.emplace_back(hwtest::Picture(640, 360, index));
        RawImage image;
        image._width = image._encodeWidth = 640;
        image._height = image._encodeHeight = 360;
        image._buffer = picture.data();
        image._length = image._size = static_cast<uint32_t>(picture.size());
        // The same step is used at every frame rate. The session's own times do not follow it, as
        // the expected steps in the tests show.
        image._timeStamp = 6000 * index;
        image._encodeTimeMs = 1000 + index;
        // Always asks for a delta frame, so the key frame at the start is the encoder's own
        // choice.
        VideoFrameType type = kDeltaFrame;
        return encoder.Encode(image, nullptr, type, 0);
    }

    // Gives -1 for a property the session does not hold, which tells "not set" from a set value.
    // The session must exist, so call it only after a successful InitEncode.
    static int64_t Property(const H265HardEncoderDriver &driver, HwCompressionProperty property)
    {
        int64_t value = -1;
        return driver.Session()->GetProperty(property, value) ? value : -1;
    }

    // Differences between successive submission times. The first entry is the first frame's own
    // time, counted from 0.
    static std::vector<int64_t> Steps(const H265HardEncoderDriver &driver)
    {
        const std::vector<int64_t> times = driver.Session()->SubmittedTimes();
        std::vector<int64_t> steps;
        int64_t last = 0;
        for (int64_t t : times) {
            steps.push_back(t - last);
            last = t;
        }
        return steps;
    }

    std::vector<std::vector<uint8_t>> pictures_;
    hwtest::CollectingCallback callback_;
};

// With the layer scheme the session runs on a fixed clock of 32 frames a second, 8 of them in the
// base layer, whatever the input rate. Times and bit rate are converted to that clock.
TEST_F(H265HardEncoderTest, LayerSchemeScalesClockAndRate)
{
    H265HardEncoderChannel channel;
    ASSERT_EQ(channel.RegisterEncodeCompleteCallback(&callback_), 0);
    ASSERT_EQ(channel.InitEncode(Settings(600, 15), 1, 1200, 0), 0);
    const H265HardEncoderDriver &driver = *channel.Driver();
    ASSERT_TRUE(driver.BaseLayerSupported());
    EXPECT_EQ(Property(driver, kHwExpectedFrameRate), 32);
    EXPECT_EQ(Property(driver, kHwBaseLayerFrameRate), 8);
    // The session spreads its rate over 32 frames a second but gets only 15, so the target is
    // scaled up: 600000 * 32 / 15 = 1280000.
    EXPECT_EQ(Property(driver, kHwAverageBitRate), 1280000);
    // The limit follows the scaled rate and not the 600 kbit/s asked for: 1280000 * 6 / 40 =
    // 192000.
    EXPECT_EQ(Property(driver, kHwDataRateLimits), 1280000 * 6 / 40);
    EXPECT_EQ(Property(driver, kHwProfileLevel), kHwHevcMainAuto);
    for (uint32_t i = 0; i < 3; ++i) {
        ASSERT_EQ(EncodeFrame(channel, i), 0);
    }
    // Brings out the first three frames before the fault is armed, so that the invalid sample is
    // that of frame 3.
    channel.Driver()->FlushOutput();
    // An invalid sample: the next frame jumps a whole base-layer period.
    HwFaultSwitches().droppedSamples = 1;
    ASSERT_EQ(EncodeFrame(channel, 3), 0);
    // The driver has to see the invalid sample before frame 4 is submitted, or the jump would come
    // at a later frame.
    channel.Driver()->FlushOutput();
    ASSERT_EQ(EncodeFrame(channel, 4), 0);
    ASSERT_EQ(EncodeFrame(channel, 5), 0);
    channel.Driver()->FlushOutput();
    // One tick is 1000000 / 32 = 31250 microseconds. The base layer has every fourth tick, so the
    // jump after the loss is 4 * 31250 = 125000, after which single ticks resume.
    EXPECT_EQ(Steps(driver), (std::vector<int64_t>{31250, 31250, 31250, 31250, 4 * 31250, 31250}));
    // Six frames went in and one sample was lost.
    EXPECT_EQ(callback_.Units().size(), 5u);

    // (600, 20) after (600, 15): the target stays, the session gets 600 x 32 / 20.
    EXPECT_EQ(channel.SetRates(600, 20), 0);
    EXPECT_EQ(driver.BitRate(), 600000u);
    // At 20 frames a second the factor is smaller, 600000 * 32 / 20 = 960000, while the expected
    // frame rate stays at 32.
    EXPECT_EQ(Property(driver, kHwAverageBitRate), 960000);
    EXPECT_EQ(Property(driver, kHwExpectedFrameRate), 32);
    EXPECT_EQ(channel.SetRates(600, 31), -4);
    // A refused rate change leaves the session at the last accepted rate.
    EXPECT_EQ(Property(driver, kHwAverageBitRate), 960000);
}

TEST_F(H265HardEncoderTest, WithoutTheSchemeTheClockFollowsTheFrameRate)
{
    // Has to be set before InitEncode, where the session is made and its properties are tried.
    HwFaultSwitches().baseLayerUnsupported = true;
    H265HardEncoderDriver driver;
    ASSERT_EQ(driver.RegisterEncodeCompleteCallback(&callback_), 0);
    ASSERT_EQ(driver.InitEncode(Settings(600, 20), 1, 1200, 0), 0);
    EXPECT_FALSE(driver.BaseLayerSupported());
    EXPECT_EQ(Property(driver, kHwExpectedFrameRate), 20);
    EXPECT_EQ(Property(driver, kHwBaseLayerFrameRate), -1);
    // The clock now matches the input rate, so the target is passed on without scaling.
    EXPECT_EQ(Property(driver, kHwAverageBitRate), 600000);
    for (uint32_t i = 0; i < 3; ++i) {
        ASSERT_EQ(EncodeFrame(driver, i), 0);
    }
    driver.FlushOutput();
    // 1000000 / 20 = 50000 microseconds per frame.
    EXPECT_EQ(Steps(driver), (std::vector<int64_t>{50000, 50000, 50000}));
}

TEST_F(H265HardEncoderTest, KeyFramesCarryVpsSpsPpsAndDecode)
{
    H265HardEncoderChannel channel;
    ASSERT_EQ(channel.RegisterEncodeCompleteCallback(&callback_), 0);
    ASSERT_EQ(channel.InitEncode(Settings(1500, 30), 1, 1200, 0), 0);
    for (uint32_t i = 0; i < 4; ++i) {
        ASSERT_EQ(EncodeFrame(channel, i), 0);
    }
    // Built by hand because EncodeFrame has no way to force a key frame. The picture still goes
    // into pictures_, so that entry i there belongs to unit i.
    std::vector<uint8_t> &picture = pictures_.emplace_back(hwtest::Picture(640, 360, 4));
    RawImage image;
    image._width = image._encodeWidth = 640;
    image._height = image._encodeHeight = 360;
    image._buffer = picture.data();
    image._length = image._size = static_cast<uint32_t>(picture.size());
    VideoFrameType type = kDeltaFrame;
    // The type still asks for a delta frame, so the last argument alone makes this a key frame.
    ASSERT_EQ(channel.EncodeForcing(image, nullptr, type, 0, true), 0);
    channel.Driver()->FlushOutput();
    const std::vector<AccessUnit> units = callback_.Units();
    ASSERT_EQ(units.size(), 5u);
    hwtest::AvDecoder decoder(AV_CODEC_ID_HEVC);
    ASSERT_TRUE(decoder.ok());
    double worst = 99;
    for (size_t i = 0; i < units.size(); ++i) {
        // The first frame and the forced one, and no others.
        const bool key = i == 0 || i == 4;
        EXPECT_EQ(units[i].frameType, key ? static_cast<uint32_t>(kKeyFrame) : static_cast<uint32_t>(kAltRefFrame))
            << i;
        EXPECT_EQ(units[i].codecType, static_cast<uint32_t>(kVideoCodecH265Hard));
        const auto nals = hwtest::NalUnits(units[i].bytes);
        ASSERT_FALSE(nals.empty());
        if (key) {
            ASSERT_GE(nals.size(), 4u);
            for (int s = 0; s < 3; ++s) {
                EXPECT_EQ(nals[s].codeLength, 4u);
                // Types 32, 33 and 34 are VPS, SPS and PPS, in that order. A header byte of 0x40
                // gives 0x40 >> 1 = 32.
                EXPECT_EQ((units[i].bytes[nals[s].offset] >> 1) & 0x3F, 32 + s) << i;
            }
        } else {
            // Types below 32 are slices, so a delta frame starts with picture data and not with
            // parameter sets.
            EXPECT_LT((units[i].bytes[nals[0].offset] >> 1) & 0x3F, 32) << i;
        }
        // A single decoder takes all units in order, since each delta frame needs the pictures
        // before it.
        const auto decoded = decoder.Decode(units[i].bytes);
        ASSERT_EQ(decoded.size(), 1u) << i;
        // Keeps the lowest quality of the five pictures, so one bad frame cannot be hidden by an
        // average.
        worst = std::min(worst, hwtest::Psnr(decoded[0].data(), pictures_[i].data(), pictures_[i].size()));
    }
    // Measured 47.4 dB at 1.5 Mbit/s (5 dB margin); a plane mix-up falls below 20 dB.
    EXPECT_GT(worst, 42.3);
    EXPECT_EQ(channel.EncodePixelBuffer(PixelBufferFrame{}, nullptr, type, 0), -1);
    EXPECT_EQ(channel.SetCabac(1), 0);
}

TEST_F(H265HardEncoderTest, PeriodicKeyFramesAreIdrPictures)
{
    // Receivers take an IDR picture labelled IDR_W_RADL (NAL type 19) as
    // a key frame, as the platform encoder makes them; not the CRA picture
    // (21) of an open GOP nor x265's IDR_N_LP (20).
    H265HardEncoderChannel channel;
    ASSERT_EQ(channel.RegisterEncodeCompleteCallback(&callback_), 0);
    VideoCodec settings = Settings(1500, 30);
    // Short enough for eight frames to contain a key frame beyond the first.
    settings.codecSpecific.H265.keyFrameInterval = 3;
    ASSERT_EQ(channel.InitEncode(settings, 1, 1200, 0), 0);
    for (uint32_t i = 0; i < 8; ++i) {
        ASSERT_EQ(EncodeFrame(channel, i), 0);
    }
    channel.Driver()->FlushOutput();
    const std::vector<AccessUnit> units = callback_.Units();
    ASSERT_EQ(units.size(), 8u);
    uint32_t keys = 0;
    for (size_t i = 0; i < units.size(); ++i) {
        if (units[i].frameType != static_cast<uint32_t>(kKeyFrame)) {
            continue;
        }
        // Counted so that the loop cannot pass without having looked at a periodic key frame.
        ++keys;
        for (const auto &nal : hwtest::NalUnits(units[i].bytes)) {
            const uint32_t type = (units[i].bytes[nal.offset] >> 1) & 0x3F;
            // Parameter sets and SEI have types from 32 up and are skipped. Every slice of a key
            // frame is checked.
            if (type < 32) {
                EXPECT_EQ(type, 19u) << "unit " << i;
            }
        }
    }
    EXPECT_GE(keys, 2u) << "the key interval gives more than the first key frame";
}

TEST_F(H265HardEncoderTest, OlderPlatformHasNoSession)
{
    SetPlatformMajorVersion(10);
    H265HardEncoderChannel channel;
    ASSERT_EQ(channel.RegisterEncodeCompleteCallback(&callback_), 0);
    EXPECT_EQ(channel.InitEncode(Settings(600, 15), 1, 1200, 0), -1);
    EXPECT_EQ(channel.Driver()->Session(), nullptr);
    // The version is checked before any attempt to create a session. SetUp resets the counter, so
    // 0 covers this test alone.
    EXPECT_EQ(HwFaultSwitches().createAttempts, 0);
}

}  // namespace
}  // namespace vme_engine
