// The hardware H.265 decoder channel and driver over the platform stand-in
// (libavcodec's hevc), fed streams of the "hvc1" compression session
// (libx265) turned into Annex B; pictures are compared with libavcodec's own
// decoding of the same units.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "hw_codec_fixture.h"
#include "video_engine/coding/codecs/hw/compression_session.h"
#include "video_engine/coding/codecs/hw/h265_hard_decoder.h"
#include "video_engine/common/platform_version.h"

// Debian's x265 (3.5) keeps about 1 KiB per opened encoder that its close
// does not free (allocated with x265's own allocator); those allocations are
// not counted as leaks. Every other leak stays checked.
extern "C" __attribute__((visibility("default"), used)) const char *__lsan_default_suppressions()
{
    // LeakSanitizer reads one rule per line from this text, and "leak:" matches a function name
    // found in the allocation's call stack.
    return "leak:x265_malloc\n";
}

namespace vme_engine {
namespace {

// units and keys run in parallel: entry i of both describes the same frame.
struct Stream {
    std::vector<std::vector<uint8_t>> units;
    std::vector<bool> keys;
    std::vector<std::vector<uint8_t>> sets;  // VPS, SPS, PPS of the last key frame
};

// Output callback of the compression session. It rewrites each length-prefixed sample as Annex B
// and puts the parameter sets in front of key frames, since an "hvc1" sample carries them in its
// format description and not in its data.
void Collect(void *ref, void *, int32_t status, uint32_t flags, const std::shared_ptr<HwSampleBuffer> &sample)
{
    // The session hands back the pointer given to Create, so the Stream has to outlive the
    // session.
    auto *stream = static_cast<Stream *>(ref);
    // A failed or dropped frame adds no entry, and the tests notice it by the number of units.
    if (status != 0 || (flags & kHwInfoFrameDropped) != 0 || !sample) {
        return;
    }
    std::vector<uint8_t> unit;
    const bool key = !sample->dependsOnOthers;
    if (key) {
        stream->sets = sample->format->parameterSets;
        for (const auto &set : sample->format->parameterSets) {
            unit.insert(unit.end(), {0, 0, 0, 1});
            unit.insert(unit.end(), set.begin(), set.end());
        }
    }
    // Each NAL unit follows a four-byte big-endian length: 00 00 01 2C means 300 bytes, and the
    // next length stands 304 bytes further on. The loop condition keeps the read of the length
    // itself inside the data.
    for (size_t offset = 0; offset + 4 <= sample->data.size();) {
        const uint32_t length = (uint32_t{sample->data[offset]} << 24) | (uint32_t{sample->data[offset + 1]} << 16) |
                                (uint32_t{sample->data[offset + 2]} << 8) | sample->data[offset + 3];
        unit.insert(unit.end(), {0, 0, 0, 1});
        unit.insert(unit.end(), sample->data.begin() + static_cast<ptrdiff_t>(offset + 4),
                    sample->data.begin() + static_cast<ptrdiff_t>(offset + 4 + length));
        offset += 4 + length;
    }
    stream->units.push_back(unit);
    stream->keys.push_back(key);
}

Stream EncodeHevc(uint32_t width, uint32_t height, uint32_t frames)
{
    Stream stream;
    // Declared after the stream, so on return it is destroyed first.
    std::unique_ptr<HwCompressionSession> session;
    EXPECT_EQ(HwCompressionSession::Create(width, height, "hvc1", Collect, &stream, session), 0);
    // EXPECT_EQ only records the failure, and ASSERT macros cannot be used in a function that
    // returns a value. The empty stream then stops the caller at its own size check.
    if (!session) {
        return stream;
    }
    (void)session->SetProperty(kHwAverageBitRate, 1500000);
    (void)session->SetProperty(kHwExpectedFrameRate, 30);
    for (uint32_t i = 0; i < frames; ++i) {
        const std::vector<uint8_t> picture = hwtest::Picture(width, height, i);
        auto buffer = HwPixelBuffer::Create(HwPixelBuffer::kI420, width, height);
        // I420 keeps Y first, then U and V at a quarter of its size each. At 640x360, Y ends at
        // 230400, U at 288000 and V at 345600. Whole planes are copied, which relies on rows
        // without padding.
        std::copy(picture.begin(), picture.begin() + width * height, buffer->Plane(0));
        std::copy(picture.begin() + width * height, picture.begin() + width * height * 5 / 4, buffer->Plane(1));
        std::copy(picture.begin() + width * height * 5 / 4, picture.end(), buffer->Plane(2));
        EXPECT_EQ(session->EncodeFrame(buffer, 33333 * (i + 1), false, nullptr), 0);
    }
    // Ends the session while the stream is still in place. The callers count on every frame having
    // been collected by this point.
    session->Invalidate();
    return stream;
}

// Copies every delivered picture, so earlier ones can still be compared after the decoder has
// moved on to its next output.
class PictureSink : public DecodedImageCallback {
public:
    int32_t Decoded(RawImage &image) override
    {
        pictures.emplace_back(image._buffer, image._buffer + image._length);
        rotations.push_back(image._rotation);
        return 0;
    }
    int32_t DecodedTexture(const TextureFrame &) override { return 0; }
    int32_t DecodedSizeChanged(uint32_t, uint32_t) override { return 0; }
    int32_t DecodedPixelBuffer(const PixelBufferFrame &) override { return 0; }

    std::vector<std::vector<uint8_t>> pictures;
    std::vector<uint16_t> rotations;
};

// The image only borrows the bytes, so the vector has to live until Decode returns. The const_cast
// is there because the field is a plain pointer.
EncodedImage Unit(const std::vector<uint8_t> &bytes, bool key, uint16_t rotation = 0)
{
    EncodedImage image;
    image._buffer = const_cast<uint8_t *>(bytes.data());
    image._length = image._size = static_cast<uint32_t>(bytes.size());
    image._frameType = key ? kKeyFrame : kAltRefFrame;
    image._rotation = rotation;
    return image;
}

class H265HardDecoderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fault switches and the platform version are shared by the whole process. They are
        // reset on both sides of a test, so neither an earlier test nor this one leaves a setting
        // behind.
        ResetHwFaults();
        SetPlatformMajorVersion(kDefaultPlatformVersion);
    }
    void TearDown() override
    {
        ResetHwFaults();
        SetPlatformMajorVersion(kDefaultPlatformVersion);
    }
};

TEST_F(H265HardDecoderTest, PicturesEqualLibavcodecsWithOutputInformation)
{
    const Stream stream = EncodeHevc(640, 360, 8);
    ASSERT_EQ(stream.units.size(), 8u);
    ASSERT_TRUE(stream.keys[0]);
    H265HardDecoderChannel channel;
    PictureSink sink;
    ASSERT_EQ(channel.InitDecode(VideoCodec{}, 1), 0);
    ASSERT_EQ(channel.RegisterDecodeCompleteCallback(&sink), 0);
    hwtest::AvDecoder reference(AV_CODEC_ID_HEVC);
    ASSERT_TRUE(reference.ok());
    for (size_t i = 0; i < stream.units.size(); ++i) {
        DecoderOutputInfo info;
        // Runs through 0, 90, 180 and 270 degrees, so a rotation kept from the previous frame
        // would be noticed.
        const uint16_t rotation = static_cast<uint16_t>(90 * (i % 4));
        ASSERT_EQ(channel.Decode(Unit(stream.units[i], stream.keys[i], rotation), info, 0, nullptr, 0, 0), 0) << i;
        // The reference decoder gets the same units in the same order, because delta frames build
        // on the pictures before them.
        const auto expected = reference.Decode(stream.units[i]);
        ASSERT_EQ(expected.size(), 1u);
        ASSERT_EQ(sink.pictures.size(), i + 1);
        // Compared as a bool on purpose: EXPECT_EQ would print both pictures, 345600 bytes each,
        // on a mismatch.
        EXPECT_TRUE(sink.pictures[i] == expected[0]) << i;
        EXPECT_EQ(sink.rotations[i], rotation);
        EXPECT_EQ(info.displayWidth, 640u);
        EXPECT_EQ(info.displayHeight, 360u);
        EXPECT_EQ(info.pictureBytes, 640u * 360 * 3 / 2);
    }
    // The key frame went as its slice alone, after VPS, SPS and PPS built
    // the session.
    const HwDecompressionSession *session = channel.Driver()->Session();
    ASSERT_NE(session, nullptr);
    ASSERT_EQ(session->Format().parameterSets.size(), 3u);
    EXPECT_EQ(session->Format().parameterSets[0], stream.sets[0]);
    // Index 2 is the PPS, in the order VPS, SPS, PPS.
    EXPECT_EQ(channel.Driver()->ParameterSet(2), stream.sets[2]);
    const auto &first = session->Submitted().front();
    const uint32_t length = (uint32_t{first[0]} << 24) | (uint32_t{first[1]} << 16) | (uint32_t{first[2]} << 8) | first[3];
    // The length field plus its own four bytes fills the whole submission, so exactly one NAL unit
    // was sent.
    EXPECT_EQ(length + 4, first.size());
    // The HEVC type is the six bits after the top bit of the header's first byte: 0x26 >> 1 is 19.
    const int type = (first[4] >> 1) & 0x3F;
    EXPECT_TRUE(type == 19 || type == 20) << type;  // an IDR slice
}

TEST_F(H265HardDecoderTest, OlderPlatformAndIncompleteKeyFrames)
{
    SetPlatformMajorVersion(10);
    H265HardDecoderDriver old;
    VideoCodec settings{};
    EXPECT_EQ(old.InitDecode(settings, 1), -1);
    SetPlatformMajorVersion(kDefaultPlatformVersion);
    // The same object succeeds once the version is raised, so the version is looked up at each
    // InitDecode and a refusal leaves no lasting mark.
    EXPECT_EQ(old.InitDecode(settings, 1), 0);

    const Stream stream = EncodeHevc(320, 180, 1);
    ASSERT_EQ(stream.units.size(), 1u);
    const auto nals = hwtest::NalUnits(stream.units[0]);
    // VPS, SPS, PPS and one slice. The cuts below depend on this order.
    ASSERT_EQ(nals.size(), 4u);
    H265HardDecoderDriver driver;
    PictureSink sink;
    ASSERT_EQ(driver.RegisterDecodeCompleteCallback(&sink), 0);
    DecoderOutputInfo info;
    // A unit's offset lies after its four-byte start code, so going back 4 cuts just before the
    // code of the PPS.
    const std::vector<uint8_t> vpsSps(stream.units[0].begin(), stream.units[0].begin() + nals[2].offset - 4);
    // Incomplete sets are not an error for the caller: the answer is 0, but no session is made.
    EXPECT_EQ(driver.Decode(Unit(vpsSps, true), info, 0, nullptr, 0, 0), 0);
    EXPECT_EQ(driver.Session(), nullptr);
    // All three sets, no slice: the sets run to their own ends, the session
    // is made and nothing is submitted.
    const std::vector<uint8_t> setsOnly(stream.units[0].begin(), stream.units[0].begin() + nals[3].offset - 4);
    EXPECT_EQ(driver.Decode(Unit(setsOnly, true), info, 0, nullptr, 0, 0), 0);
    ASSERT_NE(driver.Session(), nullptr);
    EXPECT_TRUE(driver.Session()->Submitted().empty());
    // The PPS is the last unit here, so its end comes from the end of the buffer and not from a
    // following start code.
    EXPECT_EQ(driver.ParameterSet(2), stream.sets[2]);
    EXPECT_TRUE(sink.pictures.empty());
}

TEST_F(H265HardDecoderTest, SubmissionWithoutPictureAnswersMinusOne)
{
    const Stream stream = EncodeHevc(320, 180, 3);
    ASSERT_EQ(stream.units.size(), 3u);
    H265HardDecoderDriver driver;
    PictureSink sink;
    ASSERT_EQ(driver.RegisterDecodeCompleteCallback(&sink), 0);
    DecoderOutputInfo info;
    // A good key frame first, so that the faults below meet a working session and a picture that
    // could wrongly be delivered again.
    ASSERT_EQ(driver.Decode(Unit(stream.units[0], true), info, 0, nullptr, 0, 0), 0);
    ASSERT_EQ(sink.pictures.size(), 1u);
    // The platform cannot lock the next picture: no picture of this frame,
    // so -1 and nothing delivered (not the previous picture again).
    HwFaultSwitches().lockFailures = 1;
    // A fresh structure, so that the zero size checked below cannot be hidden by the values of the
    // first frame.
    DecoderOutputInfo empty;
    EXPECT_EQ(driver.Decode(Unit(stream.units[1], false), empty, 0, nullptr, 0, 0), -1);
    EXPECT_EQ(sink.pictures.size(), 1u);
    EXPECT_EQ(empty.pictureBytes, 0u);
    // A green picture is refused too; the next one is delivered.
    HwFaultSwitches().greenPictures = 1;
    EXPECT_EQ(driver.Decode(Unit(stream.units[2], false), info, 0, nullptr, 0, 0), -1);
    EXPECT_EQ(sink.pictures.size(), 1u);
    HwFaultSwitches().invalidSession = 1;
    ASSERT_NE(driver.Session(), nullptr);
    // The serial is copied before the call because the driver replaces its session there.
    // Comparing addresses would not do, as a new session may be placed where the old one was.
    const uint64_t before = driver.Session()->serial();
    // The frame that meets the invalid session is lost: the session is rebuilt during the call,
    // but the answer is still -1.
    EXPECT_EQ(driver.Decode(Unit(stream.units[2], false), info, 0, nullptr, 0, 0), -1);
    // A new session from the stored parameter sets, told by its serial.
    ASSERT_NE(driver.Session(), nullptr);
    EXPECT_NE(driver.Session()->serial(), before);
    // A new session has no reference pictures, so decoding resumes with the key frame, and the
    // count goes from 1 to 2.
    EXPECT_EQ(driver.Decode(Unit(stream.units[0], true), info, 0, nullptr, 0, 0), 0);
    EXPECT_EQ(sink.pictures.size(), 2u);
}

}  // namespace
}  // namespace vme_engine
