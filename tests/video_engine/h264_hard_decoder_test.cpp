// The hardware H.264 decoder channel and driver over the platform stand-in
// (libavcodec's h264), fed streams of the hardware encoder stand-in
// (libx264) and crafted units; its pictures are compared with libavcodec's
// own decoding of the same units.
#include <gtest/gtest.h>

#include <cstring>

#include "h264_header_writer.h"
#include "hw_codec_fixture.h"
#include "video_engine/coding/codecs/hw/h264_hard_decoder.h"
#include "video_engine/coding/codecs/hw/h264_hard_encoder.h"
#include "video_engine/coding/codecs/hw/hw_annexb.h"
#include "video_engine/common/gpu_texture.h"
#include "video_engine/common/metal_device.h"
#include "video_engine/common/pixel_buffer_frame.h"
#include "video_engine/common/platform_object_array.h"

namespace vme_engine {
namespace {

using hwtest::AccessUnit;

// Keeps what the I420 path delivers. The three vectors grow together, so one index names the same
// picture in each. The other callbacks answer 0 and record nothing: a picture that arrives by
// another path leaves `pictures` as it was, which is how a test can tell the paths apart.
class PictureSink : public DecodedImageCallback {
public:
    int32_t Decoded(RawImage &image) override
    {
        // Copied over `_length`, the bytes in use, not `_size`, the capacity. The copy lets tests
        // compare an early picture after later decodes, whatever happens to the image's buffer.
        pictures.emplace_back(image._buffer, image._buffer + image._length);
        timeStamps.push_back(image._timeStamp);
        widths.push_back(image._width);
        return 0;
    }
    int32_t DecodedTexture(const TextureFrame &) override { return 0; }
    int32_t DecodedSizeChanged(uint32_t, uint32_t) override { return 0; }
    int32_t DecodedPixelBuffer(const PixelBufferFrame &) override { return 0; }

    std::vector<std::vector<uint8_t>> pictures;
    std::vector<uint32_t> timeStamps;
    std::vector<uint32_t> widths;
};

// Access units of the hardware encoder stand-in; frames listed in keys are
// requested as key frames.
std::vector<AccessUnit> EncodeStream(uint32_t width, uint32_t height, uint32_t frames,
                                     std::vector<uint32_t> keys = {})
{
    // Declared before the encoder, so that it is destroyed after the encoder it is registered
    // with.
    hwtest::CollectingCallback callback;
    H264HardEncoderDriver encoder;
    VideoCodec settings{};
    settings.width = static_cast<uint16_t>(width);
    settings.height = static_cast<uint16_t>(height);
    settings.startBitrate = 1500;
    settings.maxFramerate = 30;
    settings.codecSpecific.H264.profile = 100;
    settings.codecSpecific.H264.cabac = 1;
    settings.codecSpecific.H264.keyFrameInterval = 300;
    // EXPECT and not ASSERT here and below: gtest's ASSERT macros return without a value, which
    // does not compile in a function returning a vector. A failed encode therefore does not stop
    // the helper, and callers check the number of units themselves.
    EXPECT_EQ(encoder.RegisterEncodeCompleteCallback(&callback), 0);
    EXPECT_EQ(encoder.InitEncode(settings, 1, 1200, 0), 0);
    for (uint32_t i = 0; i < frames; ++i) {
        std::vector<uint8_t> picture = hwtest::Picture(width, height, i);
        RawImage image;
        image._width = image._encodeWidth = width;
        image._height = image._encodeHeight = height;
        image._buffer = picture.data();
        image._length = image._size = static_cast<uint32_t>(picture.size());
        // Frames get 0, 3000, 6000 and so on. The values are distinct, so a delivered picture can
        // be matched to the unit it came from.
        image._timeStamp = 3000 * i;
        VideoFrameType type = kDeltaFrame;
        for (uint32_t key : keys) {
            if (key == i) {
                type = kKeyFrame;
            }
        }
        EXPECT_EQ(encoder.Encode(image, nullptr, type, 0), 0);
    }
    // Flushed before the units are read, so that output still pending in the encoder would be
    // among them.
    encoder.FlushOutput();
    return callback.Units();
}

// Wraps the bytes without copying them: the image points into the vector, which must outlive its
// use. A temporary, as in `Unit({}, kKeyFrame)`, lives to the end of the full expression, so the
// image may be passed straight to Decode but not kept. The `const_cast` is there only because
// `_buffer` is a non-const pointer.
EncodedImage Unit(const std::vector<uint8_t> &bytes, uint32_t frameType, uint32_t timeStamp = 0)
{
    EncodedImage image;
    image._buffer = const_cast<uint8_t *>(bytes.data());
    image._length = image._size = static_cast<uint32_t>(bytes.size());
    image._frameType = frameType;
    image._timeStamp = timeStamp;
    return image;
}

// Length-prefixed form of the units after the first `skip` ones.
std::vector<uint8_t> LengthPrefixed(const std::vector<uint8_t> &unit, size_t skip)
{
    // Builds the expected sample independently of the converter under test. A unit's offset is
    // that of its first byte behind the start code, so a unit ends where the next start code
    // begins. For 00 00 00 01 41 AA 00 00 01 41 BB the offsets are 4 and 9 and the second code is
    // 3 bytes long: the first unit ends at 9 - 3 = 6, has size 2 and becomes 00 00 00 02 41 AA.
    const auto nals = hwtest::NalUnits(unit);
    std::vector<uint8_t> out;
    for (size_t n = skip; n < nals.size(); ++n) {
        const size_t end = n + 1 < nals.size() ? nals[n + 1].offset - nals[n + 1].codeLength : unit.size();
        const uint32_t size = static_cast<uint32_t>(end - nals[n].offset);
        // The size is written big-endian in four bytes, whether the start code it replaces had
        // three or four.
        const uint8_t prefix[4] = {static_cast<uint8_t>(size >> 24), static_cast<uint8_t>(size >> 16),
                                   static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)};
        out.insert(out.end(), prefix, prefix + 4);
        out.insert(out.end(), unit.begin() + nals[n].offset, unit.begin() + static_cast<ptrdiff_t>(end));
    }
    return out;
}

// The I420 path unless a test turns the optimised flow on (the process
// default, taken whenever a GL device exists).
class H264HardDecoderTest : public ::testing::Test {
protected:
    // Both the fault switches and the optimal flow setting are shared by the whole process. They
    // are set here and put back in TearDown, which gtest runs even after a failed ASSERT, so a
    // test that stops halfway does not change the next one.
    void SetUp() override
    {
        ResetHwFaults();
        MetalDevice::Instance().SetOptimalFlowEnable(0);
    }
    void TearDown() override
    {
        ResetHwFaults();
        MetalDevice::Instance().SetOptimalFlowEnable(1);
    }
};

TEST_F(H264HardDecoderTest, PicturesEqualLibavcodecsDecoding)
{
    const std::vector<AccessUnit> units = EncodeStream(640, 360, 12);
    ASSERT_EQ(units.size(), 12u);
    H264HardDecoderChannel channel;
    PictureSink sink;
    // The settings name no picture size. The 640 x 360 of the stream has to come from its SPS.
    ASSERT_EQ(channel.InitDecode(VideoCodec{}, 1), 0);
    ASSERT_EQ(channel.RegisterDecodeCompleteCallback(&sink), 0);
    hwtest::AvDecoder reference(AV_CODEC_ID_H264);
    ASSERT_TRUE(reference.ok());
    DecoderOutputInfo info;
    // Channel and reference decode in lockstep, since a delta depends on the pictures before it
    // and a unit skipped on one side would spoil the comparison from there on.
    for (size_t i = 0; i < units.size(); ++i) {
        ASSERT_EQ(channel.Decode(Unit(units[i].bytes, units[i].frameType, units[i].timeStamp), info, 0, nullptr, 0, 0),
                  0)
            << i;
        const auto expected = reference.Decode(units[i].bytes);
        ASSERT_EQ(expected.size(), 1u);
        // Each picture has to be there when Decode returns, with no flush and no delay of a frame.
        // Without this check the next line could read past the end of the vector.
        ASSERT_EQ(sink.pictures.size(), i + 1);
        EXPECT_TRUE(sink.pictures[i] == expected[0]) << "picture " << i;
        EXPECT_EQ(sink.timeStamps[i], units[i].timeStamp);
    }
    // The key frame went to the platform as its two slices, length-prefixed,
    // after the session was built from its own SPS and PPS.
    const H264HardDecoderDriver &driver = *channel.Driver();
    // The key frame holds SPS, PPS and two slices, in that order. The SPS is cut out without its
    // start code, and the 4 taken off its end is the length of the start code before the PPS.
    const auto nals = hwtest::NalUnits(units[0].bytes);
    ASSERT_EQ(nals.size(), 4u);
    const std::vector<uint8_t> sps(units[0].bytes.begin() + nals[0].offset,
                                   units[0].bytes.begin() + nals[1].offset - 4);
    EXPECT_EQ(driver.Sps(), sps);
    ASSERT_NE(driver.Session(), nullptr);
    EXPECT_EQ(driver.Session()->Format().parameterSets[0], sps);
    EXPECT_EQ(driver.Session()->Submitted().front(), LengthPrefixed(units[0].bytes, 2));
    // A delta with its second slice behind 00 00 01 goes as two units.
    EXPECT_EQ(driver.Session()->Submitted().back(), LengthPrefixed(units.back().bytes, 0));
    // Once the picture is delivered the channel's image reports no bytes in use, so what is left
    // in its buffer does not count as a picture.
    EXPECT_EQ(channel.GetDecodedImage()->_length, 0u);
}

// A session decodes for a whole call: what it records of the samples stays
// bounded, and every picture still comes.
TEST_F(H264HardDecoderTest, LongStreamKeepsTheSessionRecordBounded)
{
    // Six samples more than the record holds, so the limit is passed. The checks at the end also
    // fix which samples stay: the front is still the first key frame, so a full record does not
    // drop its oldest entry.
    const size_t frames = HwDecompressionSession::kRecordedSamples + 6;
    const std::vector<AccessUnit> units = EncodeStream(192, 108, static_cast<uint32_t>(frames));
    ASSERT_EQ(units.size(), frames);
    H264HardDecoderDriver driver;
    PictureSink sink;
    ASSERT_EQ(driver.RegisterDecodeCompleteCallback(&sink), 0);
    DecoderOutputInfo info;
    for (const AccessUnit &unit : units) {
        ASSERT_EQ(driver.Decode(Unit(unit.bytes, unit.frameType, unit.timeStamp), info, 0, nullptr, 0, 0), 0);
    }
    EXPECT_EQ(sink.pictures.size(), frames);
    ASSERT_NE(driver.Session(), nullptr);
    EXPECT_EQ(driver.Session()->Submitted().size(), HwDecompressionSession::kRecordedSamples);
    EXPECT_EQ(driver.Session()->Submitted().front(), LengthPrefixed(units[0].bytes, 2));
}

TEST_F(H264HardDecoderTest, KeyFramesWithoutSlicesDecodeNothing)
{
    const std::vector<AccessUnit> units = EncodeStream(320, 180, 1);
    ASSERT_EQ(units.size(), 1u);
    const auto &key = units[0].bytes;
    const auto nals = hwtest::NalUnits(key);
    ASSERT_EQ(nals.size(), 4u);
    // Both prefixes stop 4 bytes before the first byte of the next unit, which leaves out that
    // unit's whole start code. The first ends after the PPS, the second after the SPS.
    const std::vector<uint8_t> setsOnly(key.begin(), key.begin() + nals[2].offset - 4);
    const std::vector<uint8_t> spsOnly(key.begin(), key.begin() + nals[1].offset - 4);

    H264HardDecoderDriver driver;
    PictureSink sink;
    ASSERT_EQ(driver.RegisterDecodeCompleteCallback(&sink), 0);
    DecoderOutputInfo info;
    // An SPS without a PPS is not an error, but it is not stored either and builds no session: the
    // sets are taken as a pair. The empty unit below, of length zero, is answered with 0 as well.
    EXPECT_EQ(driver.Decode(Unit(spsOnly, kKeyFrame), info, 0, nullptr, 0, 0), 0);
    EXPECT_EQ(driver.Session(), nullptr);
    EXPECT_TRUE(driver.Sps().empty());
    EXPECT_EQ(driver.Decode(Unit({}, kKeyFrame), info, 0, nullptr, 0, 0), 0);

    // After a key frame of another stream (other sets), SPS and PPS alone:
    // the sets are taken at this frame's own positions (the PPS to the
    // frame's end) and nothing is submitted.
    const std::vector<AccessUnit> other = EncodeStream(1280, 720, 1);
    ASSERT_EQ(driver.Decode(Unit(other[0].bytes, kKeyFrame), info, 0, nullptr, 0, 0), 0);
    ASSERT_EQ(sink.pictures.size(), 1u);
    EXPECT_NE(driver.Sps(), std::vector<uint8_t>(key.begin() + nals[0].offset, key.begin() + nals[1].offset - 4));
    EXPECT_EQ(driver.Decode(Unit(setsOnly, kKeyFrame), info, 0, nullptr, 0, 0), 0);
    // The earlier session had been given the 1280 x 720 key frame, so an empty record shows that
    // this is a new session, built from the new sets before any slice arrived.
    ASSERT_NE(driver.Session(), nullptr);
    EXPECT_TRUE(driver.Session()->Submitted().empty());
    EXPECT_EQ(driver.Sps(), std::vector<uint8_t>(key.begin() + nals[0].offset, key.begin() + nals[1].offset - 4));
    EXPECT_EQ(driver.Pps(), std::vector<uint8_t>(key.begin() + nals[1].offset, key.begin() + nals[2].offset - 4));
    EXPECT_EQ(sink.pictures.size(), 1u);
    // The slices of that key frame now decode with the stored sets.
    ASSERT_EQ(driver.Decode(Unit(key, kKeyFrame), info, 0, nullptr, 0, 0), 0);
    ASSERT_EQ(sink.pictures.size(), 2u);
    // A width of 320 shows that the picture was decoded with the new sets and not with those of
    // the 1280 x 720 stream.
    EXPECT_EQ(sink.widths[1], 320u);
}

TEST_F(H264HardDecoderTest, ConversionTable)
{
    // One row per conversion. `sets` is how many leading units the caller expects to be parameter
    // sets: 0 for a delta, 2 for an H.264 key frame, 3 for an HEVC one. `setsSeen` is how many
    // were found, `setSizes` their sizes without start codes, and `output` the remaining units
    // with length prefixes. In "key, sets only" the sizes are 3 (67 01 02) and 4 (68 03 04 05),
    // and nothing is left to write.
    struct Case {
        const char *what;
        std::vector<uint8_t> input;
        int32_t sets;
        int32_t setsSeen;
        std::vector<uint32_t> setSizes;
        std::vector<uint8_t> output;
    };
    const Case cases[] = {
        {"delta, two slices", {0, 0, 0, 1, 0x41, 0xAA, 0, 0, 1, 0x41, 0xBB}, 0, 0, {},
         {0, 0, 0, 2, 0x41, 0xAA, 0, 0, 0, 2, 0x41, 0xBB}},
        {"bytes before the first start code", {9, 9, 0, 0, 1, 0x41}, 0, 0, {}, {0, 0, 0, 1, 0x41}},
        {"key, one start code", {0, 0, 0, 1, 0x67, 1}, 2, 1, {2, 0}, {}},
        {"key, sets only", {0, 0, 0, 1, 0x67, 1, 2, 0, 0, 0, 1, 0x68, 3, 4, 5}, 2, 2, {3, 4}, {}},
        {"key, sets and slice", {0, 0, 0, 1, 0x67, 1, 0, 0, 1, 0x68, 3, 0, 0, 0, 1, 0x65, 7}, 2, 2, {2, 2},
         {0, 0, 0, 2, 0x65, 7}},
        {"hevc key, three sets and slice",
         {0, 0, 0, 1, 0x40, 1, 0, 0, 0, 1, 0x42, 1, 0, 0, 0, 1, 0x44, 1, 0, 0, 0, 1, 0x26, 1, 9}, 3, 3, {2, 2, 2},
         {0, 0, 0, 3, 0x26, 1, 9}},
        {"no start code", {1, 2, 3, 4}, 0, 0, {}, {}},
    };
    for (const Case &c : cases) {
        const uint32_t length = static_cast<uint32_t>(c.input.size());
        // The buffer gets the capacity computed from the input's length and its number of start
        // codes, so each row also checks that this capacity is enough.
        std::vector<uint8_t> out(LengthPrefixedCapacity(length, CountStartCodes(c.input.data(), length)));
        AnnexBConversion result{};
        ASSERT_EQ(ConvertToLengthPrefixed(c.input.data(), length, c.sets, out.data(),
                                          static_cast<uint32_t>(out.size()), result),
                  0)
            << c.what;
        EXPECT_EQ(result.setsSeen, c.setsSeen) << c.what;
        // Only the sizes a row lists are compared. Rows with an empty list say nothing about
        // `setSize`.
        for (size_t s = 0; s < c.setSizes.size(); ++s) {
            EXPECT_EQ(result.setSize[s], c.setSizes[s]) << c.what << " set " << s;
        }
        // The buffer may be larger than the result, so only the first `outLength` bytes count.
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + result.outLength), c.output) << c.what;
    }
    // Three-byte start codes only: each unit needs a byte more than it had,
    // and the capacity covers it; a smaller buffer is refused.
    std::vector<uint8_t> dense;
    // 200 units of 4 bytes make 800 bytes of input. Each one-byte payload becomes 4 + 1 = 5 bytes,
    // so the output is 1000 bytes, longer than the input. The refused call offers 800 + 100 = 900,
    // which is too little.
    for (int i = 0; i < 200; ++i) {
        dense.insert(dense.end(), {0, 0, 1, 0x41});
    }
    const uint32_t length = static_cast<uint32_t>(dense.size());
    const uint32_t codes = CountStartCodes(dense.data(), length);
    EXPECT_EQ(codes, 200u);
    std::vector<uint8_t> out(LengthPrefixedCapacity(length, codes));
    AnnexBConversion result{};
    EXPECT_EQ(ConvertToLengthPrefixed(dense.data(), length, 0, out.data(), static_cast<uint32_t>(out.size()), result),
              0);
    EXPECT_EQ(result.outLength, 1000u);
    EXPECT_EQ(ConvertToLengthPrefixed(dense.data(), length, 0, out.data(), length + 100, result), -1);
}

TEST_F(H264HardDecoderTest, GreenOrGreyTable)
{
    // The size in bytes of a 640 x 360 I420 picture: 345600, of which the first two thirds,
    // 230400, are luma.
    constexpr uint32_t n = 640 * 360 * 3 / 2;
    struct Case {
        const char *what;
        uint8_t tail;
        uint8_t luma;
        int32_t result;
    };
    // Both stretches must agree for a verdict: 1 for green, 2 for grey, 0 for neither. The grey
    // row has luma 130 beside chroma 128, so luma need not equal the chroma value.
    const Case cases[] = {
        {"green", 0, 0, 1}, {"grey", 128, 130, 2}, {"grey tail, black luma", 128, 0, 0},
        {"green tail, grey luma", 0, 130, 0}, {"other tail", 100, 0, 0},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> picture(n, 77);
        // The fill runs from byte 201599 to the end of the luma plane at 230400, and the next one
        // from byte 316799 to the end of the picture at 345600, inside the last chroma plane.
        // Everything else stays 77, so a verdict of 1 or 2 shows that the bytes outside these
        // stretches do not matter.
        std::memset(picture.data() + n * 7 / 12 - 1, c.luma, n * 2 / 3 - n * 7 / 12 + 1);
        std::memset(picture.data() + n * 11 / 12 - 1, c.tail, n - n * 11 / 12 + 1);
        EXPECT_EQ(GreenOrGreyFrame(picture.data(), n), c.result) << c.what;
    }
    // One sampled byte off breaks the pattern.
    std::vector<uint8_t> picture(n, 0);
    // The rest is all zero and would be reported as green. The index, 345099, lies in the final
    // stretch and has to be one the function samples: a change to the sampling positions may
    // require another index here.
    picture[n - 501] = 1;
    EXPECT_EQ(GreenOrGreyFrame(picture.data(), n), 0);

    // Pictures the platform paints green or grey are not delivered.
    const std::vector<AccessUnit> units = EncodeStream(320, 180, 3);
    H264HardDecoderDriver driver;
    PictureSink sink;
    ASSERT_EQ(driver.RegisterDecodeCompleteCallback(&sink), 0);
    DecoderOutputInfo info;
    // Each switch lasts for one picture. The second decode reports grey and no longer green, and
    // the third delivers its picture although no switch was reset. Decode answers 0 for a withheld
    // picture too, so only `LastGreenOrGrey` and the sink tell that it was dropped.
    HwFaultSwitches().greenPictures = 1;
    EXPECT_EQ(driver.Decode(Unit(units[0].bytes, kKeyFrame), info, 0, nullptr, 0, 0), 0);
    EXPECT_EQ(driver.LastGreenOrGrey(), 1);
    HwFaultSwitches().greyPictures = 1;
    EXPECT_EQ(driver.Decode(Unit(units[1].bytes, kAltRefFrame), info, 0, nullptr, 0, 0), 0);
    EXPECT_EQ(driver.LastGreenOrGrey(), 2);
    EXPECT_TRUE(sink.pictures.empty());
    EXPECT_EQ(driver.Decode(Unit(units[2].bytes, kAltRefFrame), info, 0, nullptr, 0, 0), 0);
    EXPECT_EQ(sink.pictures.size(), 1u);
}

TEST_F(H264HardDecoderTest, LargePictureGrowsBothBuffers)
{
    const std::vector<AccessUnit> small = EncodeStream(320, 180, 1);
    const std::vector<AccessUnit> large = EncodeStream(2560, 1440, 1);
    H264HardDecoderDriver driver;
    PictureSink sink;
    ASSERT_EQ(driver.RegisterDecodeCompleteCallback(&sink), 0);
    DecoderOutputInfo info;
    // A 320 x 180 picture needs 86400 bytes and fits the initial buffers, which keep their size.
    // The 2560 x 1440 one needs 5529600, and the same driver then grows both buffers to exactly
    // that.
    ASSERT_EQ(driver.Decode(Unit(small[0].bytes, kKeyFrame), info, 0, nullptr, 0, 0), 0);
    EXPECT_EQ(driver.GetDecodedImage()->_size, kHardDecoderBufferBytes);
    EXPECT_EQ(driver.TempBufferSize(), kHardDecoderBufferBytes);
    ASSERT_EQ(driver.Decode(Unit(large[0].bytes, kKeyFrame), info, 0, nullptr, 0, 0), 0);
    EXPECT_EQ(driver.GetDecodedImage()->_size, 2560u * 1440 * 3 / 2);
    EXPECT_EQ(driver.TempBufferSize(), 2560u * 1440 * 3 / 2);
    ASSERT_EQ(sink.pictures.size(), 2u);
    EXPECT_EQ(sink.pictures[1].size(), 2560u * 1440 * 3 / 2);
    EXPECT_EQ(sink.widths[1], 2560u);
}

// The platform stand-in decodes pictures up to the largest a decoder channel
// may be configured for (7680 x 4352); a stream announcing a larger one is
// refused before a picture buffer of its size is made: nothing is delivered,
// and the next key frame of a usual size decodes. The key frames are crafted
// (flat intra macroblocks), so pictures of these sizes cost little to code.
TEST_F(H264HardDecoderTest, PicturesAboveTheLargestDecoderSizeAreRefused)
{
    // Sizes are in macroblocks of 16 x 16 pixels: 480 x 272 is 7680 x 4352. The two rows after it
    // exceed the limit by one macroblock in a single direction, so width and height are each
    // checked at their edge.
    struct Case {
        const char *name;
        int widthMbs;
        int heightMbs;
        bool decoded;
    };
    const Case cases[] = {
        {"7680 x 4352, the largest", 480, 272, true},
        {"7696 x 4352, a column more", 481, 272, false},
        {"7680 x 4368, a row more", 480, 273, false},
        {"8192 x 8192", 512, 512, false},
    };
    // Builds a whole key frame: SPS, PPS and one IDR slice, appended in that order because the
    // driver expects the sets ahead of the slices. The SPS stores its dimensions minus one, so 20
    // x 15 macroblocks are written as 19 and 14 and give 320 x 240.
    auto keyFrame = [](int widthMbs, int heightMbs) {
        dodada_fixture::SpsFields sps;
        sps.profile_idc = 66;
        sps.level_idc = 51;
        sps.width_mbs_minus1 = widthMbs - 1;
        sps.height_map_units_minus1 = heightMbs - 1;
        const dodada_fixture::PpsFields pps;
        dodada_fixture::SliceFields idr;
        idr.idr = true;
        idr.slice_type = 7;
        std::vector<uint8_t> unit = dodada_fixture::WriteSps(sps);
        const std::vector<uint8_t> ppsUnit = dodada_fixture::WritePps(pps);
        const std::vector<uint8_t> slice = dodada_fixture::WriteSlice(idr, sps, pps);
        unit.insert(unit.end(), ppsUnit.begin(), ppsUnit.end());
        unit.insert(unit.end(), slice.begin(), slice.end());
        return unit;
    };
    const std::vector<uint8_t> usual = keyFrame(20, 15);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new driver for each size, so that the second key frame shows recovery from this case
        // alone.
        H264HardDecoderDriver driver;
        PictureSink sink;
        ASSERT_EQ(driver.RegisterDecodeCompleteCallback(&sink), 0);
        DecoderOutputInfo info;
        // The answer to this first Decode is ignored on purpose: the test fixes what is delivered
        // for a refused size, not the code returned.
        const std::vector<uint8_t> unit = keyFrame(c.widthMbs, c.heightMbs);
        (void)driver.Decode(Unit(unit, kKeyFrame, 3000), info, 0, nullptr, 0, 0);
        if (c.decoded) {
            ASSERT_EQ(sink.pictures.size(), 1u);
            EXPECT_EQ(sink.widths[0], 16u * c.widthMbs);
            // 256 luma bytes per macroblock, and half as much again for chroma. The largest size
            // gives 256 * 480 * 272 * 3 / 2 = 50135040 bytes.
            EXPECT_EQ(sink.pictures[0].size(), 256u * c.widthMbs * c.heightMbs * 3 / 2);
        } else {
            EXPECT_TRUE(sink.pictures.empty());
        }
        ASSERT_EQ(driver.Decode(Unit(usual, kKeyFrame, 6000), info, 0, nullptr, 0, 0), 0);
        // The usual key frame must decode after either outcome: it is the second picture when the
        // large one was delivered and the first when that was refused.
        ASSERT_EQ(sink.pictures.size(), c.decoded ? 2u : 1u);
        EXPECT_EQ(sink.widths.back(), 320u);
        EXPECT_EQ(sink.timeStamps.back(), 6000u);
    }
}

TEST_F(H264HardDecoderTest, PlatformFailuresAnswerMinusOneAndRecover)
{
    const std::vector<AccessUnit> units = EncodeStream(320, 180, 4, {2});
    // The rest of the test relies on the layout key, delta, key, delta. This confirms that the key
    // frame requested at index 2 was really coded as one.
    ASSERT_EQ(units[2].frameType, static_cast<uint32_t>(kKeyFrame));
    H264HardDecoderDriver driver;
    PictureSink sink;
    ASSERT_EQ(driver.RegisterDecodeCompleteCallback(&sink), 0);
    DecoderOutputInfo info;
    // A delta before any key frame: no session.
    EXPECT_EQ(driver.Decode(Unit(units[1].bytes, kAltRefFrame), info, 0, nullptr, 0, 0), -1);
    ASSERT_EQ(driver.Decode(Unit(units[0].bytes, kKeyFrame), info, 0, nullptr, 0, 0), 0);
    // Bad data: -1, the session stays.
    ASSERT_NE(driver.Session(), nullptr);
    // The number is kept and not the pointer, because the session may be replaced further down.
    const uint64_t session = driver.Session()->serial();
    // The fault hits one decode only. The session has to survive it, as the unchanged serial
    // shows.
    HwFaultSwitches().badData = 1;
    EXPECT_EQ(driver.Decode(Unit(units[1].bytes, kAltRefFrame), info, 0, nullptr, 0, 0), -1);
    ASSERT_NE(driver.Session(), nullptr);
    EXPECT_EQ(driver.Session()->serial(), session);
    // An interrupted session: -1 and a new session from the stored sets
    // (told by its serial: it may be given the old one's address).
    HwFaultSwitches().invalidSession = 1;
    EXPECT_EQ(driver.Decode(Unit(units[1].bytes, kAltRefFrame), info, 0, nullptr, 0, 0), -1);
    ASSERT_NE(driver.Session(), nullptr);
    EXPECT_NE(driver.Session()->serial(), session);
    // The next key frame and its delta decode, equal to libavcodec's.
    ASSERT_EQ(driver.Decode(Unit(units[2].bytes, kKeyFrame, 6000), info, 0, nullptr, 0, 0), 0);
    ASSERT_EQ(driver.Decode(Unit(units[3].bytes, kAltRefFrame, 9000), info, 0, nullptr, 0, 0), 0);
    // The reference is fed all four units in order, although the driver delivered nothing for the
    // second. The results still have to agree from the third on, because that key frame does not
    // depend on earlier pictures.
    hwtest::AvDecoder reference(AV_CODEC_ID_H264);
    (void)reference.Decode(units[0].bytes);
    (void)reference.Decode(units[1].bytes);
    const auto key = reference.Decode(units[2].bytes);
    const auto delta = reference.Decode(units[3].bytes);
    // Only units 0, 2 and 3 gave pictures, so the second key frame is at index 1 of the sink and
    // its delta at index 2.
    ASSERT_EQ(sink.pictures.size(), 3u);
    ASSERT_EQ(key.size(), 1u);
    ASSERT_EQ(delta.size(), 1u);
    EXPECT_TRUE(sink.pictures[1] == key[0]);
    EXPECT_TRUE(sink.pictures[2] == delta[0]);
    EXPECT_EQ(sink.timeStamps[2], 9000u);
}

// Reads the two plane textures of every delivered pixel-buffer frame back.
class TextureSink : public PictureSink {
public:
    // Counts the frame before checking it, so a frame of another shape is still seen by the test
    // but leaves the other fields untouched. The textures are read back inside the callback, while
    // the frame is at hand. I420 pictures still go to the inherited `Decoded`.
    int32_t DecodedPixelBuffer(const PixelBufferFrame &frame) override
    {
        ++frames;
        if (frame.textures == nullptr || frame.textures->GetCount() != 2 || frame.imageType != kPixelBufferNV12) {
            return 0;
        }
        const GpuTexture *luma = frame.textures->At(0);
        const GpuTexture *chroma = frame.textures->At(1);
        lumaFormat = luma->format;
        chromaFormat = chroma->format;
        y.assign(static_cast<size_t>(luma->width) * luma->height, 0);
        // Chroma has two bytes per texel, U and V interleaved. At 320 x 180 its texture is 160 x
        // 90, so it takes 28800 bytes with rows of 320; luma has one byte per texel and rows of
        // its width.
        uv.assign(static_cast<size_t>(chroma->width) * chroma->height * 2, 0);
        lumaRead = GpuReadTexture(*luma, y.data(), luma->width, y.size());
        chromaRead = GpuReadTexture(*chroma, uv.data(), static_cast<size_t>(chroma->width) * 2, uv.size());
        return 0;
    }

    int frames = 0;
    uint32_t lumaFormat = 0;
    uint32_t chromaFormat = 0;
    // Starts at a value other than 0, so that a frame whose textures were never read does not pass
    // for a successful read.
    int32_t lumaRead = -9;
    int32_t chromaRead = -9;
    std::vector<uint8_t> y;
    std::vector<uint8_t> uv;
};

TEST_F(H264HardDecoderTest, OptimalFlowDeliversPlaneTexturesEqualToThePicture)
{
    const std::vector<AccessUnit> units = EncodeStream(320, 180, 2);
    ASSERT_EQ(units.size(), 2u);
    MetalDevice &device = MetalDevice::Instance();
    // No GL context in CI is a failure, not a skip.
    ASSERT_NE(device.GetDevice(), nullptr);
    // SetUp has turned the flow off, so it must be turned on here, before the first decode.
    device.SetOptimalFlowEnable(1);
    H264HardDecoderDriver driver;
    TextureSink sink;
    ASSERT_EQ(driver.RegisterDecodeCompleteCallback(&sink), 0);
    hwtest::AvDecoder reference(AV_CODEC_ID_H264);
    DecoderOutputInfo info;
    for (size_t i = 0; i < units.size(); ++i) {
        ASSERT_EQ(driver.Decode(Unit(units[i].bytes, units[i].frameType), info, 0, nullptr, 0, 0), 0);
        const auto expected = reference.Decode(units[i].bytes);
        ASSERT_EQ(expected.size(), 1u);
        ASSERT_EQ(sink.frames, static_cast<int>(i + 1));
        EXPECT_EQ(sink.lumaRead, 0);
        EXPECT_EQ(sink.chromaRead, 0);
        EXPECT_EQ(sink.lumaFormat, static_cast<uint32_t>(kGpuTextureR8));
        EXPECT_EQ(sink.chromaFormat, static_cast<uint32_t>(kGpuTextureRG8));
        const std::vector<uint8_t> y(expected[0].begin(), expected[0].begin() + 320 * 180);
        std::vector<uint8_t> uv;
        // The reference gives I420 with separate U and V planes, so they are interleaved before
        // the comparison. U starts at byte 57600, behind the luma, and V 14400 bytes further on,
        // at 72000.
        const uint8_t *u = expected[0].data() + 320 * 180;
        const uint8_t *v = u + 160 * 90;
        for (size_t k = 0; k < 160 * 90; ++k) {
            uv.push_back(u[k]);
            uv.push_back(v[k]);
        }
        EXPECT_TRUE(sink.y == y) << i;
        EXPECT_TRUE(sink.uv == uv) << i;
    }
    // No I420 picture on this path.
    EXPECT_TRUE(sink.pictures.empty());
    // The same driver goes on in use: with the flow off, its next key frame arrives as an I420
    // picture, so the setting is not fixed when the driver or its session is made.
    device.SetOptimalFlowEnable(0);
    ASSERT_EQ(driver.Decode(Unit(units[0].bytes, kKeyFrame), info, 0, nullptr, 0, 0), 0);
    EXPECT_EQ(sink.pictures.size(), 1u);
}

}  // namespace
}  // namespace vme_engine
