// The hardware H.264 encoder channel and driver over the platform stand-in
// (libx264 through libavcodec), read back by libavcodec's h264 decoder.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "hw_codec_fixture.h"
#include "openh264_decode.h"
#include "video_engine/api/vme_v_engine_state.h"
#include "video_engine/coding/codecs/hw/h264_hard_encoder.h"
#include "video_engine/common/pixel_buffer_frame.h"

namespace vme_engine {
namespace {

using hwtest::AccessUnit;
using hwtest::CollectingCallback;

// Default picture size; the tests that change size use 320x180 instead. As I420 one default
// picture takes 640 * 360 * 3 / 2 = 345600 bytes.
constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 360;

// Gives a valid configuration that a test can spoil or adjust in one field. Rates are in kbit/s,
// and the start rate of 1200 lies below the maximum of 2000, which InitEncode insists on. Width
// and height are narrowed to 16 bits, so larger values would wrap.
VideoCodec Settings(uint32_t width = kWidth, uint32_t height = kHeight)
{
    VideoCodec settings{};
    settings.codecType = kVideoCodecH264Hard;
    settings.width = static_cast<uint16_t>(width);
    settings.height = static_cast<uint16_t>(height);
    settings.startBitrate = 1200;
    settings.maxBitrate = 2000;
    settings.maxFramerate = 30;
    settings.codecSpecific.H264.profile = 66;
    settings.codecSpecific.H264.keyFrameInterval = 30;
    return settings;
}

// The fault switches and the network mode are global, so they are reset both before and after each
// test; a fatal assertion that leaves a test early then can't change the next one. Encoders are
// locals of the test bodies and so are destroyed before callback_, which they hold a pointer to.
class H264HardEncoderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetHwFaults();
        VmeVNetAdaptMode().store(0);
    }
    void TearDown() override
    {
        ResetHwFaults();
        VmeVNetAdaptMode().store(0);
    }

    // Builds the picture for index, keeps it for later comparison and submits it as a raw image.
    // The timestamp advances 3000 per index, one frame at 30 fps on a 90 kHz clock, so index 2
    // gives 6000. The encoder's result is returned unchanged, and a refused frame still adds its
    // picture.
    int32_t EncodeFrame(VideoEncoder &encoder, uint32_t index, uint32_t width = kWidth, uint32_t height = kHeight,
                        VideoFrameType type = kDeltaFrame)
    {
        // The image below points into this vector. When pictures_ grows, the inner vectors are
        // moved and keep their heap buffers, so earlier picture pointers stay valid.
        std::vector<uint8_t> &picture = pictures_.emplace_back(hwtest::Picture(width, height, index));
        RawImage image;
        image._width = image._encodeWidth = width;
        image._height = image._encodeHeight = height;
        image._buffer = picture.data();
        image._length = image._size = static_cast<uint32_t>(picture.size());
        image._timeStamp = 3000 * index;
        return encoder.Encode(image, nullptr, type, 0);
    }

    // One entry per EncodeFrame call, in call order, so pictures_[i] matches output unit i only
    // while no frame was refused or dropped.
    std::vector<std::vector<uint8_t>> pictures_;
    CollectingCallback callback_;
};

TEST_F(H264HardEncoderTest, ThirtyFramesGiveAnnexBUnitsThatDecodeWell)
{
    H264HardEncoderChannel channel;
    ASSERT_EQ(channel.RegisterEncodeCompleteCallback(&callback_), 0);
    ASSERT_EQ(channel.InitEncode(Settings(), 1, 1200, 0), 0);
    for (uint32_t i = 0; i < 30; ++i) {
        ASSERT_EQ(EncodeFrame(channel, i), 0) << i;
    }
    // Output is collected only after a flush, so the count below includes frames that were still
    // pending in the encoder.
    channel.Driver()->FlushOutput();
    const std::vector<AccessUnit> units = callback_.Units();
    ASSERT_EQ(units.size(), 30u);

    hwtest::AvDecoder decoder(AV_CODEC_ID_H264);
    ASSERT_TRUE(decoder.ok());
    // Starts above the expected PSNR values so that the first frame replaces it; only the worst
    // frame is judged at the end.
    double worst = 99;
    std::vector<uint8_t> stream;
    std::vector<uint8_t> avPictures;
    for (size_t i = 0; i < units.size(); ++i) {
        const AccessUnit &unit = units[i];
        stream.insert(stream.end(), unit.bytes.begin(), unit.bytes.end());
        // Units must come out in input order with their own timestamps: unit 29 carries 87000.
        EXPECT_EQ(unit.timeStamp, 3000 * i);
        EXPECT_EQ(unit.codecType, static_cast<uint32_t>(kVideoCodecH264Hard));
        EXPECT_EQ(unit.width, kWidth);
        EXPECT_EQ(unit.height, kHeight);
        const std::vector<hwtest::NalPosition> nals = hwtest::NalUnits(unit.bytes);
        // Fatal, because both branches below index the first two NAL units.
        ASSERT_GE(nals.size(), 2u);
        // The stand-in codes two slices per picture: the second follows a
        // three-byte start code.
        if (i == 0) {
            EXPECT_EQ(unit.frameType, static_cast<uint32_t>(kKeyFrame));
            ASSERT_EQ(nals.size(), 4u);
            // A key frame carries SPS (7), PPS (8) and two IDR slices (5). The type is the low
            // five bits of the NAL header, for example 0x67 & 0x1F = 7.
            const int types[] = {7, 8, 5, 5};
            const uint32_t codes[] = {4, 4, 4, 3};
            for (size_t n = 0; n < 4; ++n) {
                EXPECT_EQ(unit.bytes[nals[n].offset] & 0x1F, types[n]) << n;
                EXPECT_EQ(nals[n].codeLength, codes[n]) << n;
            }
        } else {
            // Frames submitted as kDeltaFrame are reported to the callback as kAltRefFrame.
            EXPECT_EQ(unit.frameType, static_cast<uint32_t>(kAltRefFrame)) << i;
            ASSERT_EQ(nals.size(), 2u) << i;
            EXPECT_EQ(unit.bytes[nals[0].offset] & 0x1F, 1) << i;
            EXPECT_EQ(nals[0].codeLength, 4u);
            EXPECT_EQ(nals[1].codeLength, 3u);
        }
        // Each unit must yield its picture at once, so the stream may not need later units before
        // a frame can be shown.
        const auto decoded = decoder.Decode(unit.bytes);
        ASSERT_EQ(decoded.size(), 1u) << i;
        // The comparison below reads as many bytes as the source picture has, so the decoded size
        // must match first.
        ASSERT_EQ(decoded[0].size(), pictures_[i].size());
        avPictures.insert(avPictures.end(), decoded[0].begin(), decoded[0].end());
        worst = std::min(worst, hwtest::Psnr(decoded[0].data(), pictures_[i].data(), pictures_[i].size()));
    }
    // A second conforming decoder gives the same pictures.
    const dodada_fixture::DecodedFrames openh264 = dodada_fixture::DecodeWithOpenh264(stream, kWidth, kHeight);
    ASSERT_TRUE(openh264.ok) << openh264.error;
    EXPECT_EQ(openh264.frames, 30);
    // Both decoders' pictures are compared as one run of I420 frames; -1 means that no frame
    // differs.
    EXPECT_EQ(dodada_fixture::FirstDifferentFrame(openh264.i420, avPictures, kWidth, kHeight), -1);
    // Measured 46.7 dB for this picture at 1.2 Mbit/s (5 dB margin); a wrong plane
    // copy or stride drops it below 20 dB.
    EXPECT_GT(worst, 41.7);
}

// A key frame can be asked for in two ways: by the frame type passed to Encode, as for frame 2, or
// through the callback, as for frame 3. Either request holds for one frame only, so frame 4 is a
// delta again.
TEST_F(H264HardEncoderTest, KeyFrameRequestsGiveParameterSetsAgain)
{
    H264HardEncoderDriver driver;
    ASSERT_EQ(driver.RegisterEncodeCompleteCallback(&callback_), 0);
    ASSERT_EQ(driver.InitEncode(Settings(), 1, 1200, 0), 0);
    ASSERT_EQ(EncodeFrame(driver, 0), 0);
    ASSERT_EQ(EncodeFrame(driver, 1), 0);
    ASSERT_EQ(EncodeFrame(driver, 2, kWidth, kHeight, kKeyFrame), 0);
    // Frame 3 is submitted as a delta frame, so only this request can turn it into a key frame.
    callback_.RequestKeyFrame();
    ASSERT_EQ(EncodeFrame(driver, 3), 0);
    ASSERT_EQ(EncodeFrame(driver, 4), 0);
    driver.FlushOutput();
    const std::vector<AccessUnit> units = callback_.Units();
    ASSERT_EQ(units.size(), 5u);
    const uint32_t expected[] = {kKeyFrame, kAltRefFrame, kKeyFrame, kKeyFrame, kAltRefFrame};
    for (size_t i = 0; i < units.size(); ++i) {
        EXPECT_EQ(units[i].frameType, expected[i]) << i;
        const auto nals = hwtest::NalUnits(units[i].bytes);
        ASSERT_FALSE(nals.empty());
        // Key frames must open with an SPS (7), so that a receiver can start there; delta frames
        // open directly with a slice (1).
        EXPECT_EQ(units[i].bytes[nals[0].offset] & 0x1F, expected[i] == kKeyFrame ? 7 : 1) << i;
    }
}

TEST_F(H264HardEncoderTest, SizeChangeRecreatesTheSessionAndKeepsDecoding)
{
    H264HardEncoderChannel channel;
    ASSERT_EQ(channel.RegisterEncodeCompleteCallback(&callback_), 0);
    ASSERT_EQ(channel.InitEncode(Settings(), 1, 1200, 0), 0);
    ASSERT_EQ(EncodeFrame(channel, 0), 0);
    ASSERT_NE(channel.Driver()->Session(), nullptr);
    // Sessions are told apart by their serial: the allocator may give the
    // new session the old one's address.
    const uint64_t first = channel.Driver()->Session()->serial();
    // The new size arrives with the frame itself, without another InitEncode; Encode has to
    // replace the session before it submits the picture.
    ASSERT_EQ(EncodeFrame(channel, 1, 320, 180), 0);
    const HwCompressionSession *second = channel.Driver()->Session();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->serial(), first);
    EXPECT_EQ(second->width(), 320u);
    EXPECT_EQ(second->height(), 180u);
    const uint64_t secondSerial = second->serial();
    ASSERT_EQ(EncodeFrame(channel, 2, 320, 180), 0);
    // Not forced: the second frame of the new session is a delta.
    ASSERT_NE(channel.Driver()->Session(), nullptr);
    EXPECT_EQ(channel.Driver()->Session()->serial(), secondSerial);
    channel.Driver()->FlushOutput();
    const auto units = callback_.Units();
    // The frame coded by the first session must survive the switch, although nothing was flushed
    // before the size changed.
    ASSERT_EQ(units.size(), 3u);
    EXPECT_EQ(units[1].width, 320u);
    EXPECT_EQ(units[2].frameType, static_cast<uint32_t>(kAltRefFrame));
    // One decoder reads all three units, which works only if the new session sends its own
    // parameter sets for 320x180.
    hwtest::AvDecoder decoder(AV_CODEC_ID_H264);
    for (const auto &unit : units) {
        EXPECT_EQ(decoder.Decode(unit.bytes).size(), 1u);
    }
    EXPECT_EQ(decoder.width(), 320u);
}

// SetRates takes kbit/s while the driver and session hold bit/s. A maximum of 0 sets no cap;
// otherwise the rate is clamped, so 1500 under a maximum of 1300 becomes 1300000 and still
// succeeds. A frame rate of 0 or above the configured 30 refuses the whole call: the 500 kbit/s
// beside it is not applied, and 1200000 stays.
TEST_F(H264HardEncoderTest, SetRatesTable)
{
    struct Case {
        uint32_t maxKbit;
        uint32_t kbit;
        uint32_t frameRate;
        int32_t result;
        uint32_t bitRate;
        uint32_t fps;
    };
    const Case cases[] = {
        {0, 500, kKeepFrameRate, 0, 500000, 30},
        {0, 500, 31, -4, 1200000, 30},
        {0, 500, 0, -4, 1200000, 30},
        {0, 800, 15, 0, 800000, 15},
        {1300, 1500, 15, 0, 1300000, 15},
    };
    for (const Case &c : cases) {
        H264HardEncoderDriver driver;
        VideoCodec settings = Settings();
        settings.maxBitrate = c.maxKbit;
        // No callback is registered here: InitEncode alone creates the session whose properties
        // are read below.
        ASSERT_EQ(driver.InitEncode(settings, 1, 1200, 0), 0);
        EXPECT_EQ(driver.SetRates(c.kbit, c.frameRate), c.result) << c.kbit << " " << c.frameRate;
        EXPECT_EQ(driver.BitRate(), c.bitRate);
        EXPECT_EQ(driver.FrameRate(), c.fps);
        int64_t value = 0;
        int64_t seconds = 0;
        ASSERT_TRUE(driver.Session()->GetProperty(kHwAverageBitRate, value));
        EXPECT_EQ(value, c.bitRate);
        ASSERT_TRUE(driver.Session()->GetProperty(kHwDataRateLimits, value, &seconds));
        // The limit is one and a half times the average rate, counted in bytes over one second:
        // 500000 * 3 / 16 = 93750, against an average of 62500 bytes.
        EXPECT_EQ(value, static_cast<int64_t>(c.bitRate) * 3 / 16);
        EXPECT_EQ(seconds, 1);
        ASSERT_TRUE(driver.Session()->GetProperty(kHwExpectedFrameRate, value));
        EXPECT_EQ(value, c.fps);
    }
}

// A channel without InitEncode and a driver without a callback both answer -7. Bad settings are
// refused with -4 and must not leave the channel able to encode.
TEST_F(H264HardEncoderTest, RefusalsBeforeSetUp)
{
    H264HardEncoderChannel channel;
    EXPECT_EQ(EncodeFrame(channel, 0), -7);
    EXPECT_EQ(channel.SetRates(500, 15), -7);
    EXPECT_EQ(channel.RegisterEncodeCompleteCallback(nullptr), -1);

    H264HardEncoderDriver driver;
    ASSERT_EQ(driver.InitEncode(Settings(), 1, 1200, 0), 0);
    EXPECT_EQ(EncodeFrame(driver, 0), -7);

    struct Bad {
        const char *what;
        // The lambdas in the table capture nothing, so they convert to plain function pointers.
        void (*change)(VideoCodec &);
        int32_t cores;
    };
    const Bad bad[] = {
        {"frame rate 0", [](VideoCodec &s) { s.maxFramerate = 0; }, 1},
        {"frame rate 61", [](VideoCodec &s) { s.maxFramerate = 61; }, 1},
        {"start above max", [](VideoCodec &s) { s.startBitrate = s.maxBitrate + 1; }, 1},
        {"zero width", [](VideoCodec &s) { s.width = 0; }, 1},
        {"no cores", [](VideoCodec &) {}, 0},
    };
    for (const Bad &b : bad) {
        // Each row starts from valid settings, so the one change it makes is the only cause of the
        // refusal. The last row changes nothing and fails on its core count of 0.
        VideoCodec settings = Settings();
        b.change(settings);
        EXPECT_EQ(channel.InitEncode(settings, b.cores, 1200, 0), -4) << b.what;
        EXPECT_EQ(EncodeFrame(channel, 0), -7) << b.what;
    }
}

TEST_F(H264HardEncoderTest, FourFailedCreationsRefuseFramesWithoutThePlatform)
{
    H264HardEncoderDriver driver;
    ASSERT_EQ(driver.RegisterEncodeCompleteCallback(&callback_), 0);
    // The switch counts down: one failure is used up by InitEncode and three by Reset, so the
    // later InitEncode can succeed.
    HwFaultSwitches().sessionCreations = 4;
    EXPECT_EQ(driver.InitEncode(Settings(), 1, 1200, 0), -1);
    // Three more creations fail through Reset.
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(driver.Reset(), 0);
    }
    // Taken before the refused frame; unchanged counters afterwards show that -6 came from the
    // driver itself, with no creation or submission tried.
    const int32_t creations = HwFaultSwitches().createAttempts;
    const int32_t submissions = HwFaultSwitches().submitAttempts;
    EXPECT_EQ(EncodeFrame(driver, 0), -6);
    EXPECT_EQ(HwFaultSwitches().createAttempts, creations);
    EXPECT_EQ(HwFaultSwitches().submitAttempts, submissions);
    // A re-creating InitEncode lifts the refusal.
    VideoCodec other = Settings(320, 180);
    ASSERT_EQ(driver.InitEncode(other, 1, 1200, 0), 0);
    EXPECT_EQ(EncodeFrame(driver, 1, 320, 180), 0);
    driver.FlushOutput();
    EXPECT_EQ(callback_.Units().size(), 1u);
}

// A failed submission loses its frame and only marks the driver for reset. The session is replaced
// when the next frame is encoded, not inside the failing call.
TEST_F(H264HardEncoderTest, FailedSubmissionRecreatesTheSessionForTheNextFrame)
{
    struct Case {
        const char *what;
        // A pointer to member lets each row choose which fault counter to arm.
        int32_t HwFaults::*fault;
        int32_t status;
    };
    const Case cases[] = {
        {"invalid session", &HwFaults::invalidSession, kHwStatusInvalidSession},
        {"submission refused", &HwFaults::submissions, kHwStatusParameterError},
    };
    for (const Case &c : cases) {
        CollectingCallback callback;
        H264HardEncoderDriver driver;
        ASSERT_EQ(driver.RegisterEncodeCompleteCallback(&callback), 0);
        ASSERT_EQ(driver.InitEncode(Settings(), 1, 1200, 0), 0);
        ASSERT_EQ(EncodeFrame(driver, 0), 0) << c.what;
        ASSERT_NE(driver.Session(), nullptr) << c.what;
        const uint64_t before = driver.Session()->serial();
        HwFaultSwitches().*(c.fault) = 1;
        // The platform's status reaches the caller as it is, not mapped to one of the driver's own
        // codes.
        EXPECT_EQ(EncodeFrame(driver, 1), c.status) << c.what;
        EXPECT_TRUE(driver.NeedReset());
        ASSERT_EQ(EncodeFrame(driver, 2), 0) << c.what;
        ASSERT_NE(driver.Session(), nullptr) << c.what;
        EXPECT_NE(driver.Session()->serial(), before) << c.what;
        EXPECT_FALSE(driver.NeedReset());
        driver.FlushOutput();
        const auto units = callback.Units();
        // Frames 0 and 2 come out; frame 1 was lost with the failed submission.
        ASSERT_EQ(units.size(), 2u) << c.what;
        // The new session starts with a key frame that decodes alone.
        EXPECT_EQ(units[1].frameType, static_cast<uint32_t>(kKeyFrame));
        // A fresh decoder has seen nothing of the first session, so success here proves that the
        // unit depends on no earlier one.
        hwtest::AvDecoder decoder(AV_CODEC_ID_H264);
        const auto decoded = decoder.Decode(units[1].bytes);
        ASSERT_EQ(decoded.size(), 1u);
        // The last stored picture is frame 2, the source of units[1].
        EXPECT_GT(hwtest::Psnr(decoded[0].data(), pictures_.back().data(), decoded[0].size()), 30.0);
    }
}

TEST_F(H264HardEncoderTest, DroppedSampleGivesNoOutputAndNoDelay)
{
    H264HardEncoderDriver driver;
    ASSERT_EQ(driver.RegisterEncodeCompleteCallback(&callback_), 0);
    ASSERT_EQ(driver.InitEncode(Settings(), 1, 1200, 0), 0);
    HwFaultSwitches().droppedSamples = 1;
    std::vector<uint8_t> picture = hwtest::Picture(kWidth, kHeight, 0);
    RawImage image;
    image._width = image._encodeWidth = kWidth;
    image._height = image._encodeHeight = kHeight;
    image._buffer = picture.data();
    image._length = image._size = static_cast<uint32_t>(picture.size());
    image._captureTimeMs = 1;
    VideoFrameType type = kDeltaFrame;
    // A dropped sample is no error to the caller: Encode still returns 0, and the loss shows only
    // in the missing unit and a delay that stays 0.
    ASSERT_EQ(driver.Encode(image, nullptr, type, 0), 0);
    driver.FlushOutput();
    EXPECT_TRUE(callback_.Units().empty());
    EXPECT_EQ(driver.EncodeDelayMs(), 0u);
    // The same image goes in again with the fault used up, so the drop is the only difference
    // between the two calls.
    ASSERT_EQ(driver.Encode(image, nullptr, type, 0), 0);
    driver.FlushOutput();
    EXPECT_EQ(callback_.Units().size(), 1u);
    EXPECT_GT(driver.EncodeDelayMs(), 0u);
}

TEST_F(H264HardEncoderTest, RtpTransportMarksDeltaSlicesAsLayerTwo)
{
    for (const int32_t mode : {0, 1}) {
        CollectingCallback callback;
        // The mode is stored before the driver exists, so creation, set-up and encoding all see
        // the same value.
        VmeVNetAdaptMode().store(mode);
        H264HardEncoderDriver driver;
        ASSERT_EQ(driver.RegisterEncodeCompleteCallback(&callback), 0);
        ASSERT_EQ(driver.InitEncode(Settings(), 1, 1200, 0), 0);
        ASSERT_EQ(EncodeFrame(driver, 0), 0);
        ASSERT_EQ(EncodeFrame(driver, 1), 0);
        driver.FlushOutput();
        const auto units = callback.Units();
        ASSERT_EQ(units.size(), 2u);
        const auto keyNals = hwtest::NalUnits(units[0].bytes);
        const auto deltaNals = hwtest::NalUnits(units[1].bytes);
        // The SPS in front of a key frame is left alone.
        EXPECT_EQ(units[0].bytes[keyNals[0].offset], 0x67) << mode;
        // Bits 5 and 6 of the NAL header hold nal_ref_idc: 0x41 gives 2 and 0x61 gives 3. Mode 1
        // must give exactly 2, while mode 0 only has to leave the slice usable as a reference.
        const uint8_t refIdc = (units[1].bytes[deltaNals[0].offset] >> 5) & 3;
        if (mode == 1) {
            EXPECT_EQ(refIdc, 2) << mode;
        } else {
            EXPECT_NE(refIdc, 0) << mode;
        }
    }
}

TEST_F(H264HardEncoderTest, PixelBufferFramesEncodeLikeRawFrames)
{
    H264HardEncoderChannel channel;
    ASSERT_EQ(channel.RegisterEncodeCompleteCallback(&callback_), 0);
    ASSERT_EQ(channel.InitEncode(Settings(), 1, 1200, 0), 0);
    VideoFrameType type = kDeltaFrame;
    PixelBufferFrame empty;
    // A frame without a pixel buffer is refused with -4 even though the channel is fully set up.
    EXPECT_EQ(channel.EncodePixelBuffer(empty, nullptr, type, 0), -4);
    std::vector<std::vector<uint8_t>> sources;
    for (uint32_t i = 0; i < 3; ++i) {
        sources.push_back(hwtest::Picture(kWidth, kHeight, i));
        PixelBufferFrame frame;
        // The I420 source is converted to NV12 here, so the PSNR check below also covers the
        // chroma interleaving.
        ASSERT_EQ(frame.ConvertNormalBuffer2PixelBufferFrame(sources.back().data(), sources.back().size(),
                                                             kPixelBufferI420, kWidth, kHeight, kPixelBufferNV12),
                  0);
        frame.captureTime = 100 + i;
        ASSERT_EQ(channel.EncodePixelBuffer(frame, nullptr, type, 0), 0) << i;
    }
    channel.Driver()->FlushOutput();
    const auto units = callback_.Units();
    ASSERT_EQ(units.size(), 3u);
    hwtest::AvDecoder decoder(AV_CODEC_ID_H264);
    for (size_t i = 0; i < units.size(); ++i) {
        // The timestamp comes from the capture time in milliseconds, times 90 for the 90 kHz
        // clock: 101 ms gives 9090.
        EXPECT_EQ(units[i].timeStamp, (100 + i) * 90);
        const auto decoded = decoder.Decode(units[i].bytes);
        ASSERT_EQ(decoded.size(), 1u);
        EXPECT_GT(hwtest::Psnr(decoded[0].data(), sources[i].data(), sources[i].size()), 41.7) << i;
    }
}

// Each NAL unit in a sample follows a four-byte big-endian length. The conversion puts a four-byte
// start code before the first unit and a three-byte one before later units, so two one-byte units
// give 4 + 1 + 3 + 1 = 9 bytes from 10. A length that is zero, cut short or longer than the
// remaining data refuses the whole sample with -1.
TEST_F(H264HardEncoderTest, SampleConversionRejectsBadLengths)
{
    uint8_t out[64];
    struct Case {
        std::vector<uint8_t> sample;
        int32_t result;
    };
    const Case cases[] = {
        {{0, 0, 0, 2, 0x65, 0x88}, 6},
        {{0, 0, 0, 1, 0x65, 0, 0, 0, 1, 0x41}, 9},
        {{0, 0, 0, 3, 0x65, 0x88}, -1},     // runs past the end
        {{0, 0, 0, 1, 0x65, 0, 0}, -1},     // a cut length
        {{0, 0x0F, 0x42, 0x40, 0x65}, -1},  // 1000000
        {{0, 0, 0, 0}, -1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(SampleToAnnexB(c.sample.data(), static_cast<uint32_t>(c.sample.size()), out, sizeof out, 0),
                  c.result);
    }
    const uint8_t two[] = {0, 0, 0, 1, 0x65, 0, 0, 0, 1, 0x41};
    ASSERT_EQ(SampleToAnnexB(two, sizeof two, out, sizeof out, 0), 9);
    const uint8_t expected[] = {0, 0, 0, 1, 0x65, 0, 0, 1, 0x41};
    EXPECT_EQ(std::memcmp(out, expected, sizeof expected), 0);
    // No room: refused, never written past the end.
    EXPECT_EQ(SampleToAnnexB(two, sizeof two, out, 6, 0), -1);
}

}  // namespace
}  // namespace vme_engine
