// The generic encoder and decoder: forced key frames, SEI removal, the
// resolution class and the forwarded operations over a recording encoder;
// decodability, the parameter-set cache, freeze statistics and picture
// delivery over x264 frames; and the whole road over the real wrappers: our
// encoder's frames through the generic encoder and the database's decoder
// give the encoder's reconstruction, and two streams under two payload
// types, switched mid-stream, decode as ffmpeg decodes them (x264 streams
// under the H.264 types, x265 streams under the hardware H.265 types without
// hardware decoding, which decode in software); the hardware payload types
// get the platform's coders from the database by default, and their frames
// come back as the pictures put in.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "annexb_split.h"
#include "codec_fixture.h"
#include "decoded_frames.h"
#include "frame_md5.h"
#include "fake_h264_encoder_codec.h"
#include "hw_codec_fixture.h"
#include "scratch_dir.h"
#include "tick_clock_fixture.h"
#include "video_engine/coding/codec_database.h"
#include "video_engine/coding/codecs/h264/h264_decoder.h"
#include "video_engine/coding/codecs/h264/h264_encoder.h"
#include "video_engine/coding/codecs/h265/h265_soft_decoder.h"
#include "video_engine/coding/codecs/hw/h264_hard_decoder.h"
#include "video_engine/coding/codecs/hw/h264_hard_encoder.h"
#include "video_engine/coding/codecs/hw/h265_hard_decoder.h"
#include "video_engine/coding/codecs/hw/h265_hard_encoder.h"
#include "video_engine/coding/generic_decoder.h"
#include "video_engine/coding/generic_encoder.h"
#include "video_engine/coding/vcm_timing.h"
#include "video_engine/common/metal_device.h"
#include "video_engine/common/video_frame.h"

// Debian's x265 (3.5) keeps about 1 KiB per opened encoder that its close
// does not free (allocated with x265's own allocator); those allocations are
// not counted as leaks. Every other leak stays checked.
extern "C" __attribute__((visibility("default"), used)) const char *__lsan_default_suppressions()
{
    // LeakSanitizer looks this function up by name, hence the C linkage and default visibility;
    // the used attribute keeps it although no code here calls it. The pattern is matched against
    // the allocation's call stack, so it covers whatever is allocated through x265_malloc and
    // nothing else.
    return "leak:x265_malloc\n";
}

namespace {

using vme_engine::EncodedImage;
using vme_engine::FrameType;
using vme_engine::RawImage;
using vme_engine::VideoCodec;
using vme_engine::VideoFrameType;

// Records what the generic encoder asks of it.
class RecordingEncoder : public vme_engine::VideoEncoder {
public:
    int32_t InitEncode(const VideoCodec &, int32_t, uint32_t, uint32_t) override { return 0; }
    int32_t Encode(const RawImage &image, const void *, VideoFrameType &type, uint32_t) override
    {
        // The type is stored as the generic encoder passes it on, after its own key-frame
        // decision, which is what the tests compare. The image's bytes are not kept, just their
        // length.
        types.push_back(type);
        lengths.push_back(image._length);
        return 0;
    }
    int32_t EncodePixelBuffer(const vme_engine::PixelBufferFrame &, const void *, VideoFrameType &,
                              uint32_t) override
    {
        return 0;
    }
    int32_t RegisterEncodeCompleteCallback(vme_engine::EncodedImageCallback *) override { return 0; }
    int32_t GetStatistics(vme_engine::VideoEncoderStatistics &) override { return 0; }
    int32_t Release() override { return 0; }
    int32_t Reset() override { return 0; }
    // Answers whatever the test has put in setRatesResult, so a codec that refuses a rate can be
    // played without a second class.
    int32_t SetRates(uint32_t, uint32_t) override { return setRatesResult; }

    std::vector<VideoFrameType> types;
    std::vector<uint32_t> lengths;
    int32_t setRatesResult = 0;
};

class RecordingSender : public vme_engine::VCMPacketizationCallback {
public:
    int32_t UpdateQmStatistics(uint32_t) override { return 0; }
    int32_t WhetherDropNextFrame(int32_t &) override { return 0; }
    int32_t DropFramebyBitRateDataConf(int64_t, int64_t) override { return 0; }
    int32_t SendData(FrameType frameType, uint8_t payloadType, uint32_t, uint32_t, uint32_t, uint32_t,
                     const uint8_t *payload, uint16_t, uint8_t, uint8_t, uint32_t payloadLength,
                     uint32_t resolutionClass, const void *, int32_t *, uint32_t, uint32_t, uint32_t) override
    {
        // The payload is copied because the tests compare it after the callback has returned and
        // the sender has no claim on the caller's buffer. The four lists grow together, so one
        // index describes one sent frame.
        sent.emplace_back(payload, payload + payloadLength);
        types.push_back(frameType);
        classes.push_back(resolutionClass);
        payloadTypes.push_back(payloadType);
        return 0;
    }
    int32_t FrameEncodedNotify(uint32_t) override { return 0; }
    int32_t EncodeFinishedNotify() override { return 0; }

    std::vector<std::vector<uint8_t>> sent;
    std::vector<FrameType> types;
    std::vector<uint32_t> classes;
    std::vector<uint8_t> payloadTypes;
};

VideoCodec EncoderSettings(uint32_t keyInterval)
{
    // Value-initialised, so the settings not named here are zero. The key interval is given in
    // seconds: the generic encoder turns 2 into 2000 ms, takes 0 as a key frame each time, and
    // leaves 0x7FFFFFFF as it is.
    VideoCodec s{};
    s.codecType = vme_engine::kVideoCodecH264;
    s.plType = 122;
    s.width = 176;
    s.height = 144;
    s.startBitrate = 300;
    s.maxBitrate = 600;
    s.maxFramerate = 15;
    s.keyInterval = keyInterval;
    return s;
}

TEST(CodingGenericEncoder, ForcedKeyFramesRatesAndRequests)
{
    // Time is moved by hand with AdvanceUs, which takes microseconds, so the intervals below are
    // exact and no test has to sleep.
    vme_test::ManualTickClock clock;
    RecordingEncoder codec;
    vme_engine::VCMGenericEncoder encoder(&codec, 1, 0);
    vme_engine::VideoFrame frame;
    ASSERT_EQ(frame.VerifyAndAllocate(16), 0);
    frame.CopyBuffer(std::vector<uint8_t>(16, 7).data(), 16);

    ASSERT_EQ(encoder.InitEncode(EncoderSettings(0), 1, 1200, 0), 0);
    EXPECT_EQ(encoder.KeyFrameIntervalMs(), 0u);
    for (int i = 0; i < 3; ++i) {
        // The type goes in as a delta and comes back as what was really asked of the codec, so it
        // has to be set anew before each call.
        FrameType type = vme_engine::kVideoFrameDelta;
        ASSERT_EQ(encoder.Encode(frame, nullptr, type, 0), 0);
        EXPECT_EQ(type, vme_engine::kVideoFrameKey) << "interval 0 makes every frame a key frame";
        clock.AdvanceUs(66000);
    }
    EXPECT_EQ(codec.types, std::vector<VideoFrameType>(3, vme_engine::kKeyFrame));
    EXPECT_EQ(codec.lengths.front(), 16u);

    ASSERT_EQ(encoder.InitEncode(EncoderSettings(0x7FFFFFFF), 1, 1200, 0), 0);
    // The largest value comes back unchanged; multiplied by 1000 like the 2 below, it would not
    // fit into 32 bits.
    EXPECT_EQ(encoder.KeyFrameIntervalMs(), 0x7FFFFFFFu);
    ASSERT_EQ(encoder.InitEncode(EncoderSettings(2), 1, 1200, 0), 0);
    EXPECT_EQ(encoder.KeyFrameIntervalMs(), 2000u);
    // Emptied so that the indexes below count from the first call after this InitEncode.
    codec.types.clear();
    // Threshold 10 ms; the first call after InitEncode counts no gap, the
    // next ones come 100 ms apart and count; key frame after 2 s.
    const uint32_t params[2] = {10, 50};
    EXPECT_EQ(encoder.SetChrParams(params), 0);
    // Read through a static call, so the threshold does not belong to one encoder object; that is
    // why zeros are put back once this part is done.
    EXPECT_EQ(vme_engine::VCMGenericEncoder::FrameIntervalThresholdMs(), 10u);
    // Taken as a base because the earlier calls went through the same encoder; the checks below
    // look at the growth alone.
    const uint64_t gapsBefore = encoder.FrameGapCount();
    // Five seconds is far beyond the 10 ms threshold, yet the next call adds no gap, since
    // InitEncode has left no earlier frame to measure from.
    clock.AdvanceUs(5000000);
    FrameType type = vme_engine::kVideoFrameDelta;
    ASSERT_EQ(encoder.Encode(frame, nullptr, type, 0), 0);
    EXPECT_EQ(encoder.FrameGapCount(), gapsBefore);
    for (int i = 0; i < 25; ++i) {
        clock.AdvanceUs(100000);
        type = vme_engine::kVideoFrameDelta;
        ASSERT_EQ(encoder.Encode(frame, nullptr, type, 0), 0);
    }
    EXPECT_EQ(encoder.FrameGapCount(), gapsBefore + 25);
    ASSERT_EQ(codec.types.size(), 26u);
    EXPECT_EQ(codec.types[0], vme_engine::kKeyFrame);
    EXPECT_EQ(codec.types[1], vme_engine::kDeltaFrame);
    // Index 0 is the key frame made after the five seconds. Twenty calls at 100 ms later, 2000 ms
    // have passed, which meets the interval of 2 s; index 1, at 100 ms, is still a delta.
    EXPECT_EQ(codec.types[20], vme_engine::kKeyFrame) << "2 s after the last key frame";
    const uint32_t zero[2] = {0, 0};
    encoder.SetChrParams(zero);

    codec.types.clear();
    // The request reaches the codec as one extra Encode call, and the low-rate type arrives there
    // as a skip frame.
    EXPECT_EQ(encoder.RequestFrame(vme_engine::kVideoFrameLowRate), 0);
    ASSERT_EQ(codec.types.size(), 1u);
    EXPECT_EQ(codec.types[0], vme_engine::kSkipFrame);

    EXPECT_EQ(encoder.SetRates(500, 20), 0);
    EXPECT_EQ(encoder.BitRate(), 500u);
    codec.setRatesResult = -1;
    EXPECT_EQ(encoder.SetRates(900, 20), -1);
    // The rate is taken over only once the codec has accepted it: after the refused 900 the
    // encoder still reports the 500 of the last good call.
    EXPECT_EQ(encoder.BitRate(), 500u);

    // Without a codec the operations that need one answer -1, while the plain state can still be
    // asked.
    vme_engine::VCMGenericEncoder none(nullptr, 2, 0);
    EXPECT_EQ(none.RequestFrame(vme_engine::kVideoFrameKey), -1);
    EXPECT_EQ(none.SetRates(100, 10), -1);
    EXPECT_EQ(none.IsVideoScene(), 1);
    uint32_t w = 0;
    uint32_t h = 0;
    // The call fails but still fills the outputs with the size passed in; w and h start at 0 so
    // that this shows.
    EXPECT_EQ(encoder.GetResizeResolution(640, 480, 0, w, h), -1);
    EXPECT_EQ(w, 640u);
    EXPECT_EQ(h, 480u);
}

std::vector<uint8_t> Unit(std::initializer_list<uint8_t> startCode, uint8_t header, size_t payload)
{
    std::vector<uint8_t> unit(startCode);
    unit.push_back(header);
    for (size_t i = 0; i < payload; ++i) {
        // The payload runs through 0x80 to 0xBF and never holds a zero byte, so no start code can
        // appear inside a unit and the split finds just the ones put in on purpose.
        unit.push_back(static_cast<uint8_t>(0x80 + (i % 64)));
    }
    return unit;
}

std::vector<uint8_t> Join(const std::vector<std::vector<uint8_t>> &units)
{
    std::vector<uint8_t> out;
    for (const auto &u : units) {
        out.insert(out.end(), u.begin(), u.end());
    }
    return out;
}

TEST(CodingGenericEncoder, EncodedCallbackStripsTheFirstSeiOfHardwareOutput)
{
    // The low five bits of the header byte are the H.264 unit type: 0x06 is SEI (6), 0x67 SPS (7),
    // 0x68 PPS (8) and 0x65 an IDR slice (5).
    const auto sei = Unit({0, 0, 0, 1}, 0x06, 9);
    const auto sps = Unit({0, 0, 0, 1}, 0x67, 8);
    const auto pps = Unit({0, 0, 0, 1}, 0x68, 4);
    // The same slice as idr4 but for its start code. In the first case the 14 bytes of SEI and the
    // 34 of this unit go in and 35 come out: the SEI is gone and the slice has a four-byte start
    // code.
    const auto idr3 = Unit({0, 0, 1}, 0x65, 30);
    const auto idr4 = Unit({0, 0, 0, 1}, 0x65, 30);
    struct Case {
        const char *what;
        std::vector<uint8_t> in;
        std::vector<uint8_t> out;
        uint32_t codecType;
    };
    const std::vector<Case> cases = {
        {"SEI + IDR with 3-byte start code", Join({sei, idr3}), idr4, vme_engine::kVideoCodecH264Hard},
        {"SEI, SPS, PPS, IDR", Join({sei, sps, pps, idr4}), Join({sps, pps, idr4}), vme_engine::kVideoCodecH264Hard},
        {"only the first SEI", Join({sei, sei, idr4}), Join({sei, idr4}), vme_engine::kVideoCodecH264Hard},
        {"software output untouched", Join({sei, idr3}), Join({sei, idr3}), vme_engine::kVideoCodecH264},
    };
    for (const Case &c : cases) {
        // A new sender and callback for each case, so that index 0 and the byte count belong to
        // this picture alone.
        RecordingSender sender;
        vme_engine::VCMEncodedFrameCallback callback(1);
        callback.SetPayloadType(122);
        callback.SetTransportCallback(&sender);
        // The image needs a writable buffer, and the cases are const, so the input is copied
        // first.
        std::vector<uint8_t> buffer = c.in;
        EncodedImage image;
        image._buffer = buffer.data();
        image._length = static_cast<uint32_t>(buffer.size());
        image._size = image._length;
        image._frameType = vme_engine::kKeyFrame;
        image._codecType = c.codecType;
        image._encodedWidth = 176;
        image._encodedHeight = 144;
        ASSERT_EQ(callback.Encoded(image, nullptr, nullptr), 0) << c.what;
        ASSERT_EQ(sender.sent.size(), 1u) << c.what;
        EXPECT_EQ(sender.sent[0], c.out) << c.what;
        EXPECT_EQ(sender.types[0], vme_engine::kVideoFrameKey);
        EXPECT_EQ(sender.payloadTypes[0], 122);
        // The count is taken after the SEI has been removed, so it matches what was sent and not
        // what the codec delivered.
        EXPECT_EQ(callback.EncodedBytes(), c.out.size());
    }
    // A hardware picture that does not split is not sent.
    RecordingSender sender;
    vme_engine::VCMEncodedFrameCallback callback(1);
    callback.SetTransportCallback(&sender);
    // Six bytes without a start code, so there is no unit to find. The hardware type matters here:
    // a software picture is passed on without being split.
    std::vector<uint8_t> junk = {1, 2, 3, 4, 5, 6};
    EncodedImage image;
    image._buffer = junk.data();
    image._length = static_cast<uint32_t>(junk.size());
    image._codecType = vme_engine::kVideoCodecH264Hard;
    EXPECT_EQ(callback.Encoded(image, nullptr, nullptr), -1);
    EXPECT_TRUE(sender.sent.empty());
    // Without a packetisation callback every picture is refused.
    vme_engine::VCMEncodedFrameCallback unconnected(1);
    // Set back to the software type so that the refusal can come from the absent transport
    // callback alone and not from the junk bytes. The two refusals also have different codes.
    image._codecType = vme_engine::kVideoCodecH264;
    EXPECT_EQ(unconnected.Encoded(image, nullptr, nullptr), vme_engine::VCM_UNINITIALIZED);
}

TEST(CodingGenericEncoder, ResolutionClasses)
{
    struct Case {
        uint32_t width;
        uint32_t height;
        uint32_t expected;
    };
    // The pairs sit on both sides of the bounds: 360x480 is still class 1, and one more row or
    // column gives 0. The area does not decide, since 361x200 has fewer pixels than 360x480 and
    // yet falls in class 0. Swapping the sides matters too: 176x144 is 1 and 144x176 is 2.
    for (const Case &c : std::vector<Case>{{176, 144, 1}, {144, 176, 2}, {640, 360, 0}, {360, 480, 1},
                                           {360, 481, 0}, {361, 200, 0}}) {
        EXPECT_EQ(vme_engine::VCMEncodedResolutionClass(c.width, c.height), c.expected) << c.width << "x" << c.height;
    }
}

// Frames of an x264 stream made once for the decoder tests.
class CodingGenericDecoderTest : public ::testing::Test {
protected:
    // Runs once for the whole fixture, because encoding is slow. The units are therefore shared
    // between the tests and must not be changed; Load gives each test its own copy.
    static void SetUpTestSuite()
    {
        s_dir = new dodada_scratch::ScratchDir("generic_decoder");
        dodada_fixture::EncodeSettings s;
        s.name = "gd.h264";
        s.frames = 8;
        // Eight frames with a key frame every four put the key frames at 0 and 4. Load works out
        // the frame type from the same four, so the two must change together.
        s.keyint = 4;
        s.x264Extra = ":cabac=0:weightp=0:8x8dct=0";
        s_units = dodada_fixture::SplitAccessUnits(dodada_fixture::MakeStream(s_dir->Path(), s),
                                                   dodada_fixture::VideoCodec::H264);
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }

    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the fixed indexes used by
        // the tests cannot reach past a short list.
        ASSERT_EQ(s_units.size(), 8u);
        // The chain must be complete before the first Decode: the codec hands its picture to
        // callback_, which passes it to receiver_ for the test to look at.
        decoder_.RegisterDecodeCompleteCallback(&callback_);
        callback_.SetReceiveCallback(&receiver_);
        VideoCodec s{};
        s.codecType = vme_engine::kVideoCodecH264Dec;
        s.width = 176;
        s.height = 144;
        ASSERT_EQ(decoder_.InitDecode(s, 1, 1), 0);
    }
    // Released while the codec, the callback and the receiver still exist.
    void TearDown() override { decoder_.Release(); }

    // Frame i of the stream; key frames are 0 and 4 (x264 puts SEI before
    // the first only), the others reference deltas.
    void Load(vme_engine::VCMEncodedFrame &frame, size_t i, bool complete = true)
    {
        const std::vector<uint8_t> &bytes = s_units[i];
        // The buffer is made to fit the unit, and _length is set separately after the copy. Tests
        // that put in fewer bytes must therefore lower _length themselves, or the end of the old
        // unit would be decoded as well.
        ASSERT_EQ(frame.VerifyAndAllocate(static_cast<uint32_t>(bytes.size())), 0);
        std::copy(bytes.begin(), bytes.end(), frame._buffer);
        frame._length = static_cast<uint32_t>(bytes.size());
        frame._frameType = (i % 4 == 0) ? vme_engine::kKeyFrame : vme_engine::kAltRefFrame;
        // Frame 0 has timestamp 3000 and frame 3 has 12000. No frame carries 0, and the freeze
        // list and the receiver name frames by these numbers.
        frame._timeStamp = 3000u * static_cast<uint32_t>(i + 1);
        frame._completeFrame = complete ? 1 : 0;
    }

    struct Receiver : vme_engine::VCMReceiveCallback {
        int32_t FrameToRender(vme_engine::VideoFrame &frame) override
        {
            // Keeps the address and not the bytes: it serves to compare buffers by identity, and
            // nothing may be read through it after the call.
            buffers.push_back(frame.Buffer());
            timestamps.push_back(frame.TimeStamp());
            widths.push_back(frame.Width());
            return 0;
        }
        std::vector<const uint8_t *> buffers;
        std::vector<uint32_t> timestamps;
        std::vector<uint32_t> widths;
    };

    static dodada_scratch::ScratchDir *s_dir;
    static std::vector<std::vector<uint8_t>> s_units;
    // Members are built in this order and destroyed in reverse, so the clock is in place before
    // the timing and the decoder and outlives them. The codec likewise stands before the decoder
    // that points to it.
    vme_test::ManualTickClock clock_;
    vme_engine::VCMTiming timing_{1, 1};
    vme_engine::VCMDecodedFrameCallback callback_{&timing_, 1};
    vme_engine::H264Decoder codec_;
    vme_engine::VCMGenericDecoder decoder_{&codec_, 1, 0};
    Receiver receiver_;
};

dodada_scratch::ScratchDir *CodingGenericDecoderTest::s_dir = nullptr;
std::vector<std::vector<uint8_t>> CodingGenericDecoderTest::s_units;

TEST_F(CodingGenericDecoderTest, KeyFrameWaitCompletenessAndFrameNumbers)
{
    vme_engine::DecoderOutputInfo info;
    // Deltas before the first key frame never reach the decoder.
    for (size_t i : {1u, 2u}) {
        vme_engine::VCMEncodedFrame frame;
        Load(frame, i);
        // Refused because no key frame has been seen yet; the zero count and the empty receiver
        // below show that these two left nothing behind.
        EXPECT_EQ(decoder_.Decode(frame, info, 0, 1), vme_engine::VCM_CODEC_ERROR);
    }
    EXPECT_EQ(decoder_.FramesDecoded(), 0u);
    EXPECT_TRUE(receiver_.buffers.empty());
    // An incomplete key frame is refused, an incomplete delta ignored.
    {
        vme_engine::VCMEncodedFrame frame;
        Load(frame, 0, false);
        EXPECT_EQ(decoder_.Decode(frame, info, 0, 1), vme_engine::VCM_CODEC_ERROR);
    }
    // Starts with frame 0 again, this time complete, which ends the wait for a key frame. The
    // timestamps delivered then begin at 3000 with no trace of the refused attempts.
    for (size_t i = 0; i < 4; ++i) {
        vme_engine::VCMEncodedFrame frame;
        Load(frame, i);
        clock_.AdvanceUs(66000);
        EXPECT_EQ(decoder_.Decode(frame, info, 0, 1), 0) << i;
    }
    EXPECT_EQ(decoder_.FramesDecoded(), 4u);
    EXPECT_EQ(receiver_.timestamps, (std::vector<uint32_t>{3000, 6000, 9000, 12000}));
    ASSERT_FALSE(receiver_.widths.empty());
    EXPECT_EQ(receiver_.widths.back(), 176u);
    {
        vme_engine::VCMEncodedFrame frame;
        Load(frame, 5, false);
        // Load would call frame 5 a reference frame. As a plain delta an incomplete frame is
        // ignored: the answer is 0, but the number of decoded frames stays at 4.
        frame._frameType = vme_engine::kDeltaFrame;
        EXPECT_EQ(decoder_.Decode(frame, info, 0, 1), 0) << "an incomplete delta is dropped";
        EXPECT_EQ(decoder_.FramesDecoded(), 4u);
    }
    // Frame 6 after the key frame 4 is missing 5: frame_num continuity is
    // broken, the reference frame is refused.
    {
        vme_engine::VCMEncodedFrame key;
        Load(key, 4);
        EXPECT_EQ(decoder_.Decode(key, info, 0, 1), 0);
        vme_engine::VCMEncodedFrame gap;
        Load(gap, 6);
        EXPECT_EQ(decoder_.Decode(gap, info, 0, 1), vme_engine::VCM_CODEC_ERROR);
    }
    // H.264 codes this value less 4 in the SPS, so 4 is the smallest it can be once a parameter
    // set has been read.
    EXPECT_EQ(decoder_.Log2MaxFrameNum() >= 4, true);
}

TEST_F(CodingGenericDecoderTest, ParameterSetsCachedForKeyFramesWithoutThem)
{
    vme_engine::DecoderOutputInfo info;
    vme_engine::VCMEncodedFrame first;
    Load(first, 0);
    // Fills the cache: frame 0 brings the SPS and PPS that the stripped key frame below has to
    // borrow.
    ASSERT_EQ(decoder_.Decode(first, info, 0, 1), 0);
    // Key frame 4 without its SPS and PPS: the cached ones go in front.
    const std::vector<dodada_fixture::NalSpan> spans = dodada_fixture::SplitNalUnits(s_units[4].data(), s_units[4].size());
    std::vector<uint8_t> slicesOnly;
    for (const auto &span : spans) {
        // The span's offset points at the unit's header byte, just behind the start code; types 7
        // and 8 are SPS and PPS.
        const uint8_t type = s_units[4][span.offset] & 0x1F;
        if (type != 7 && type != 8) {
            // Copied from startCode and not from offset, so the unit keeps its start code and the
            // result is still a valid Annex B stream.
            slicesOnly.insert(slicesOnly.end(), s_units[4].begin() + static_cast<std::ptrdiff_t>(span.startCode),
                              s_units[4].begin() + static_cast<std::ptrdiff_t>(span.offset + span.size));
        }
    }
    // Makes sure that something was really taken out. If key frame 4 had no parameter sets of its
    // own, the rest would pass without using the cache.
    ASSERT_LT(slicesOnly.size(), s_units[4].size());
    vme_engine::VCMEncodedFrame key;
    // Load provides the size and type of a whole key frame; the shorter bytes are then laid over
    // its start and the length is lowered to match.
    Load(key, 4);
    std::copy(slicesOnly.begin(), slicesOnly.end(), key._buffer);
    key._length = static_cast<uint32_t>(slicesOnly.size());
    EXPECT_EQ(decoder_.Decode(key, info, 0, 1), 0);
    // The sets are put into the caller's frame itself, so _length has grown when Decode returns. A
    // caller must not take it for the received size; the byte counter below still counts the
    // shorter one.
    EXPECT_GT(key._length, slicesOnly.size());
    EXPECT_EQ(decoder_.FramesDecoded(), 2u);
    EXPECT_EQ(decoder_.BytesDecoded(), s_units[0].size() + slicesOnly.size()) << "counted as they arrived";

    // A frame of SPS and PPS alone counts as decodable.
    std::vector<uint8_t> sets;
    for (const auto &span : dodada_fixture::SplitNalUnits(s_units[0].data(), s_units[0].size())) {
        const uint8_t type = s_units[0][span.offset] & 0x1F;
        if (type == 7 || type == 8) {
            sets.insert(sets.end(), s_units[0].begin() + static_cast<std::ptrdiff_t>(span.startCode),
                        s_units[0].begin() + static_cast<std::ptrdiff_t>(span.offset + span.size));
        }
    }
    // Loaded as key frame 0 and then cut down to its parameter sets. The question is put to
    // CanBeDecoded directly, since there is no slice in it to make a picture from.
    vme_engine::VCMEncodedFrame setsOnly;
    Load(setsOnly, 0);
    std::copy(sets.begin(), sets.end(), setsOnly._buffer);
    setsOnly._length = static_cast<uint32_t>(sets.size());
    EXPECT_TRUE(decoder_.CanBeDecoded(setsOnly));
}

TEST_F(CodingGenericDecoderTest, FreezeListAndFrameRate)
{
    vme_engine::DecoderOutputInfo info;
    // Decodes 100, 250 and 150 ms apart: only the 250 ms gap is a freeze.
    const int64_t gapsMs[] = {0, 100, 250, 150};
    for (size_t i = 0; i < 4; ++i) {
        // The clock moves before the decode, so gapsMs[i] is the time between frames i - 1 and i;
        // the leading 0 belongs to the first frame, which has nothing before it.
        clock_.AdvanceUs(gapsMs[i] * 1000);
        vme_engine::VCMEncodedFrame frame;
        Load(frame, i);
        ASSERT_EQ(decoder_.Decode(frame, info, 0, 1), 0) << i;
    }
    char list[600] = {};
    ASSERT_EQ(decoder_.GetFreezeList(list, sizeof(list)), 0);
    // The 250 ms lie between frames 1 and 2, whose timestamps are 6000 and 9000. Gaps of 100 and
    // 150 ms are not above 200 and leave no entry.
    EXPECT_STREQ(list, "6000-9000:250;");
    EXPECT_EQ(decoder_.FreezeStatistics().littleCount, 1u);
    EXPECT_EQ(decoder_.FreezeStatistics().littleTimeMs, 250u);
    // 4 frames in a window that closes after 1000 ms: 4 frame/s.
    clock_.AdvanceUs(500000);
    // The gaps add up to 500 ms and the step just made adds another 500, so the window is 1000 ms
    // long when it is closed here. The rate can be asked for only after this update.
    decoder_.UpdateFrameRate();
    float fps = -1;
    ASSERT_EQ(decoder_.FrameRate(0, fps), 0);
    EXPECT_FLOAT_EQ(fps, 4.0F);
    ASSERT_EQ(decoder_.FrameRate(2, fps), 0);
    EXPECT_FLOAT_EQ(fps, 4.0F);
    // A tick without decodes for a second counts the stall as a freeze.
    clock_.AdvanceUs(700000);
    decoder_.FreezeTick();
    // The 500 ms waited before the rate check and the 700 ms after it make 1200 ms, which is above
    // the 1000 ms bound of the long class. The tick counts it without waiting for the next decode
    // to end the gap.
    EXPECT_EQ(decoder_.FreezeStatistics().longCount, 1u) << "1200 ms since the last decode";
}

TEST_F(CodingGenericDecoderTest, PicturesAreSwappedNotCopiedAndUnknownTimestampsRefused)
{
    vme_engine::DecoderOutputInfo info;
    vme_engine::VCMEncodedFrame frame;
    Load(frame, 0);
    ASSERT_EQ(decoder_.Decode(frame, info, 0, 1), 0);
    ASSERT_EQ(receiver_.buffers.size(), 1u);
    // The receiver holds what was the decoder's picture buffer; the decoder
    // got the previous (empty) one back.
    vme_engine::RawImage *picture = decoder_.GetDecodedImage();
    // Checked before its buffer is read. The address must differ from the one the receiver saw: if
    // it were the same, the next decode would write into a picture already handed on.
    ASSERT_NE(picture, nullptr);
    EXPECT_NE(picture->_buffer, receiver_.buffers[0]);

    // A well-formed I420 picture of 38016 bytes, so its timestamp is the one thing wrong with it:
    // no frame with 777 went through Decode.
    RawImage stray;
    std::vector<uint8_t> bytes(176 * 144 * 3 / 2, 0);
    stray._buffer = bytes.data();
    stray._length = static_cast<uint32_t>(bytes.size());
    stray._size = stray._length;
    stray._timeStamp = 777;
    stray._width = 176;
    stray._height = 144;
    EXPECT_EQ(callback_.Decoded(stray), -1);
    // The bytes belong to the vector. A swap would have put another pointer here, so the unchanged
    // address shows that the refusal came first.
    EXPECT_EQ(stray._buffer, bytes.data()) << "not delivered, not swapped";
    EXPECT_EQ(receiver_.buffers.size(), 1u);
}

TEST(CodingGenericDecoder, FreezeClassesAndErrorListBound)
{
    vme_test::ManualTickClock clock;
    // No codec is needed, because the freeze statistics are fed by hand and nothing is decoded.
    vme_engine::VCMGenericDecoder decoder(nullptr, 1, 0);
    struct Case {
        int64_t interval;
        int little;
        int middle;
        int longFreeze;
    };
    // Each bound belongs to the class below it: 200 is no freeze, 201 to 600 is little, 601 to
    // 1000 middle, and 1001 long. The counters are never cleared in the loop, so each round
    // compares with the values from before its call.
    for (const Case &c : std::vector<Case>{{200, 0, 0, 0}, {201, 1, 0, 0}, {600, 1, 0, 0}, {601, 0, 1, 0},
                                           {1000, 0, 1, 0}, {1001, 0, 0, 1}}) {
        const vme_engine::VCMFreezeStatistics before = decoder.FreezeStatistics();
        decoder.UpdateFreezeTimeStatInfo(c.interval);
        const vme_engine::VCMFreezeStatistics after = decoder.FreezeStatistics();
        EXPECT_EQ(after.littleCount - before.littleCount, static_cast<uint64_t>(c.little)) << c.interval;
        EXPECT_EQ(after.middleCount - before.middleCount, static_cast<uint64_t>(c.middle)) << c.interval;
        EXPECT_EQ(after.longCount - before.longCount, static_cast<uint64_t>(c.longFreeze)) << c.interval;
    }
    const uint32_t threshold = 3000;
    EXPECT_EQ(decoder.SetChrDecoderParams(&threshold), 0);
    decoder.UpdateFreezeTimeStatInfo(2000);
    // Two of the three come from the table above, 601 and 1000 ms; the third is the 2000 ms that
    // would have been long under the old bound.
    EXPECT_EQ(decoder.FreezeStatistics().middleCount, 3u) << "2000 ms is middle under a 3000 ms threshold";
    // A null pointer is answered with 1, where a valid threshold gives 0.
    EXPECT_EQ(decoder.SetChrDecoderParams(nullptr), 1);
}

// A decoder that fails every frame: the error list grows to its bound.
class FailingDecoder : public vme_engine::VideoDecoder {
public:
    int32_t InitDecode(const VideoCodec &, int32_t) override { return 0; }
    int32_t Decode(const EncodedImage &, vme_engine::DecoderOutputInfo &, uint32_t, const void *, int64_t,
                   uint32_t) override
    {
        ++calls;
        // An ordinary failure at first; the test later changes result to the fatal code to reach
        // the other branch of the generic decoder.
        return result;
    }
    int32_t RegisterDecodeCompleteCallback(vme_engine::DecodedImageCallback *) override { return 0; }
    int32_t Release() override { return 0; }
    int32_t Reset() override
    {
        // Counted so the test can tell a failure that is merely noted from one that makes the
        // generic decoder reset its codec.
        ++resets;
        return 0;
    }
    RawImage *GetDecodedImage() override { return nullptr; }
    int calls = 0;
    int resets = 0;
    int32_t result = -1;
};

TEST(CodingGenericDecoder, ErrorListStopsShortOf511AndFatalErrorResets)
{
    vme_test::ManualTickClock clock;
    FailingDecoder codec;
    vme_engine::VCMDecodedFrameCallback callback(nullptr, 1);
    vme_engine::VCMGenericDecoder decoder(&codec, 1, 0);
    decoder.RegisterDecodeCompleteCallback(&callback);
    VideoCodec s{};
    s.codecType = vme_engine::kVideoCodecH264;  // no decodability check for this type
    ASSERT_EQ(decoder.InitDecode(s, 1, 0), 0);
    // An IDR header and a single byte behind it are enough, because FailingDecoder does not look
    // at the data.
    std::vector<uint8_t> bytes = {0, 0, 0, 1, 0x65, 0x88};
    // A hundred failures are more than twice what the list can hold, so the bound is certain to be
    // reached.
    for (uint32_t i = 0; i < 100; ++i) {
        vme_engine::VCMEncodedFrame frame;
        ASSERT_EQ(frame.VerifyAndAllocate(static_cast<uint32_t>(bytes.size())), 0);
        std::copy(bytes.begin(), bytes.end(), frame._buffer);
        frame._length = static_cast<uint32_t>(bytes.size());
        frame._frameType = vme_engine::kKeyFrame;
        frame._completeFrame = 1;
        // Ten digits for all hundred frames, so each entry has the same length and the number that
        // fits can be worked out exactly.
        frame._timeStamp = 1000000000u + i;  // 11 characters with ';'
        vme_engine::DecoderOutputInfo info;
        EXPECT_EQ(decoder.Decode(frame, info, 0, 1), -1);
    }
    // The counter goes on after the list is full: 100 errors are counted although fewer are
    // listed.
    EXPECT_EQ(decoder.DecodeErrors(), 100u);
    char list[600] = {};
    ASSERT_EQ(decoder.GetDecErrorFrameList(list, sizeof(list)), 0);
    const std::string text = list;
    // 46 entries take 506 characters, and one more would make 517. Entries are left out whole,
    // never cut in the middle.
    EXPECT_EQ(text.size(), 46u * 11u) << "46 entries fit below 512, a 47th would pass 511";
    EXPECT_EQ(text.substr(0, 11), "1000000000;");
    // Reading the list also empties it, so a second read succeeds with an empty string. A caller
    // that needs the text twice has to keep it.
    ASSERT_EQ(decoder.GetDecErrorFrameList(list, sizeof(list)), 0);
    EXPECT_STREQ(list, "") << "taken lists are cleared";

    codec.result = vme_engine::VCM_DECODER_FATAL;
    vme_engine::VCMEncodedFrame frame;
    ASSERT_EQ(frame.VerifyAndAllocate(static_cast<uint32_t>(bytes.size())), 0);
    std::copy(bytes.begin(), bytes.end(), frame._buffer);
    frame._length = static_cast<uint32_t>(bytes.size());
    frame._frameType = vme_engine::kKeyFrame;
    frame._completeFrame = 1;
    vme_engine::DecoderOutputInfo info;
    EXPECT_EQ(decoder.Decode(frame, info, 0, 1), vme_engine::VCM_DECODER_FATAL);
    // The hundred ordinary failures caused no reset; this single fatal one does, and the caller
    // still gets the fatal code back.
    EXPECT_EQ(codec.resets, 1);
    EXPECT_EQ(decoder.DecodeErrors(), 0u) << "the reset clears the counters";
}

// Our encoder wrapper (over the own encoder library) as the application's
// encoder: frames go through the generic encoder and the encoded-frame
// callback to the sender, then through the database's H.264 decoder; the
// pictures equal the encoder's reconstruction.
TEST(CodingGenericCoders, EncodedFramesDecodeToTheReconstruction)
{
    dodada_scratch::ScratchDir dir("generic_coders");
    constexpr int kFrames = 6;
    const std::vector<uint8_t> clip = dodada_fixture::MakeI420Clip(dir.Path(), "testsrc2", 176, 144, kFrames);
    // One I420 picture of 176x144 takes 38016 bytes, and the loop below reads six of them by
    // offset, so a short clip must stop the test here.
    ASSERT_EQ(clip.size(), 176u * 144u * 3 / 2 * kFrames);

    vme_test::FakeH264EncoderCodec codecLibrary;
    // The fake hands the work on to a real encoder, so the frames can be decoded and there is a
    // reconstruction to compare with at the end.
    codecLibrary.delegate = true;
    vme_engine::H264Encoder wrapper(&vme_test::FakeH264EncoderCodec::Api());
    vme_engine::VCMCodecDatabase db(7);
    RecordingSender sender;
    vme_engine::VCMEncodedFrameCallback encoded(7);
    encoded.SetTransportCallback(&sender);
    // The test's own wrapper is registered before the send codec and under the same payload type
    // 122 as in EncoderSettings, so that SetEncoder finds it when it makes the generic encoder.
    ASSERT_EQ(db.RegisterExternalEncoder(&wrapper, 122, 0), 0);
    // With this interval no key frame comes due by time within six frames; the first one is a key
    // frame because the loop asks for it.
    VideoCodec s = EncoderSettings(0x7FFFFFFF);
    s.codecSpecific.H264.profile = 66;
    s.codecSpecific.H264.peakRatio = 1.5F;
    s.codecSpecific.H264.usMaxWidth = 176;
    s.codecSpecific.H264.usMaxHeight = 144;
    ASSERT_EQ(db.RegisterSendCodec(&s, 1, 1200), 0);
    vme_engine::VCMGenericEncoder *encoder = db.SetEncoder(&s, &encoded);
    ASSERT_NE(encoder, nullptr);

    const size_t frameBytes = 176 * 144 * 3 / 2;
    for (int i = 0; i < kFrames; ++i) {
        vme_engine::VideoFrame frame;
        ASSERT_EQ(frame.VerifyAndAllocate(static_cast<uint32_t>(frameBytes)), 0);
        frame.CopyBuffer(clip.data() + frameBytes * i, static_cast<uint32_t>(frameBytes));
        frame.SetWidth(176);
        frame.SetHeight(144);
        frame.SetTimeStamp(3000u * static_cast<uint32_t>(i + 1));
        FrameType type = i == 0 ? vme_engine::kVideoFrameKey : vme_engine::kVideoFrameAltRef;
        ASSERT_EQ(encoder->Encode(frame, nullptr, type, 0), 0);
        // The encoded frame does not have to be there when Encode returns, so the test waits for
        // it, one millisecond at a time and about 20 s at the least before giving up. Going frame
        // by frame keeps sent[i] the result of picture i.
        for (int w = 0; w < 20000 && sender.sent.size() < static_cast<size_t>(i + 1); ++w) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(sender.sent.size(), static_cast<size_t>(i + 1));
        // The frame may be sent before the wrapper has taken its pool entry back. Waiting for a
        // full pool lets the next picture start from the same state as the first.
        for (int w = 0; w < 5000 && wrapper.FreeEntries() != vme_engine::H264Encoder::kPoolEntries; ++w) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    EXPECT_EQ(sender.types.front(), vme_engine::kVideoFrameKey);
    // 176x144 is within the bounds of class 1, so the sender sees the same class that the
    // resolution test expects.
    EXPECT_EQ(sender.classes.front(), 1u);

    VideoCodec r{};
    r.codecType = vme_engine::kVideoCodecH264Dec;
    // The same number as on the send side; SetDecoder picks the receive codec by this payload
    // type.
    r.plType = 122;
    r.width = 176;
    r.height = 144;
    ASSERT_EQ(db.RegisterReceiveCodec(&r, 1, 1), 0);
    vme_engine::VCMTiming timing(7, 1);
    vme_engine::VCMDecodedFrameCallback decoded(&timing, 7);
    struct Collect : vme_engine::VCMReceiveCallback {
        int32_t FrameToRender(vme_engine::VideoFrame &frame) override
        {
            // The bytes are appended at once, because the frame belongs to the caller; the result
            // is one run of I420 pictures like the reconstruction.
            all.insert(all.end(), frame.Buffer(), frame.Buffer() + frame.Length());
            return 0;
        }
        std::vector<uint8_t> all;
    } pictures;
    decoded.SetReceiveCallback(&pictures);
    vme_engine::VCMGenericDecoder *decoder = db.SetDecoder(122, &decoded, nullptr);
    ASSERT_NE(decoder, nullptr);
    for (size_t i = 0; i < sender.sent.size(); ++i) {
        vme_engine::VCMEncodedFrame frame;
        ASSERT_EQ(frame.VerifyAndAllocate(static_cast<uint32_t>(sender.sent[i].size())), 0);
        std::copy(sender.sent[i].begin(), sender.sent[i].end(), frame._buffer);
        frame._length = static_cast<uint32_t>(sender.sent[i].size());
        // The sender was told a FrameType, while the decoder reads the other enumeration, so the
        // value has to be converted and not cast.
        frame._frameType = vme_engine::FrameTypeToVideoFrameType(sender.types[i]);
        frame._timeStamp = 3000u * static_cast<uint32_t>(i + 1);
        frame._completeFrame = 1;
        vme_engine::DecoderOutputInfo info;
        EXPECT_EQ(decoder->Decode(frame, info, 0, 1), 0) << i;
    }
    EXPECT_EQ(decoder->FramesDecoded(), static_cast<uint32_t>(kFrames));
    const std::vector<uint8_t> recon = codecLibrary.Reconstruction();
    ASSERT_EQ(recon.size(), frameBytes * kFrames);
    // Compared with the encoder's reconstruction and not with the clip, because coding loses
    // detail but a correct decoder must match the reconstruction byte for byte. The answer -1
    // means that no frame differs.
    EXPECT_EQ(dodada_fixture::FirstDifferentFrame(pictures.all, recon, 176, 144), -1);
    // The database lets go first, while the wrapper and both callbacks still exist. The wrapper
    // belongs to the test, which therefore releases it itself.
    db.Reset();
    wrapper.Release();
}

// Pictures of two streams told apart by width (320 is the second's), with
// the width and timestamp of each picture.
struct TwoStreamPictures : vme_engine::VCMReceiveCallback {
    int32_t FrameToRender(vme_engine::VideoFrame &frame) override
    {
        widths.push_back(frame.Width());
        timestamps.push_back(frame.TimeStamp());
        // Width alone decides, and anything but 320 goes to the first stream, so a picture of a
        // wrong size would spoil that comparison and not vanish.
        auto &to = frame.Width() == 320 ? b : a;
        to.insert(to.end(), frame.Buffer(), frame.Buffer() + frame.Length());
        return 0;
    }
    std::vector<uint32_t> widths;
    std::vector<uint32_t> timestamps;
    std::vector<uint8_t> a;
    std::vector<uint8_t> b;
};

// Registers the 176x144 stream under payloadA and the 320x240 one under
// payloadB.
void RegisterTwoReceiveCodecs(vme_engine::VCMCodecDatabase &db, vme_engine::VideoCodecType typeA, uint8_t payloadA,
                              vme_engine::VideoCodecType typeB, uint8_t payloadB)
{
    VideoCodec r{};
    r.codecType = typeA;
    r.plType = payloadA;
    r.width = 176;
    r.height = 144;
    // Off for both streams. For the hardware H.265 types this is what leads to the software
    // decoder; the H.264 types are registered the same way.
    r.hardwareDecode = 0;
    // A fatal assertion leaves just this helper and not the test, so the callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE; RunSwitchSteps is used the same way.
    ASSERT_EQ(db.RegisterReceiveCodec(&r, 1, 1), 0);
    r.codecType = typeB;
    r.plType = payloadB;
    r.width = 320;
    r.height = 240;
    ASSERT_EQ(db.RegisterReceiveCodec(&r, 1, 1), 0);
}

// One access unit decoded under a payload type, and the answer expected;
// units of a stream whose index is a multiple of keyint are key frames.
struct SwitchStep {
    uint8_t payloadType;
    // Points at a list owned by the test, which must live until the steps have run.
    const std::vector<std::vector<uint8_t>> *units;
    size_t index;
    int keyint;
    int32_t expected;
};

// Decodes the steps in order through the database's decoder of each step's
// payload type (timestamps 3000, 6000, ...); keeps the run of receive codec
// types and the timestamps of the frames decoded; check sees each decoder.
struct SwitchRun {
    std::vector<vme_engine::VideoCodecType> decoderTypes;
    std::vector<uint32_t> decodedTimestamps;
};
void RunSwitchSteps(vme_engine::VCMCodecDatabase &db, vme_engine::VCMDecodedFrameCallback &decoded,
                    vme_engine::DecoderPTChangedCallback *changes, const std::vector<SwitchStep> &steps,
                    SwitchRun *run, const std::function<void(vme_engine::VCMGenericDecoder *, size_t)> &check = {})
{
    for (size_t n = 0; n < steps.size(); ++n) {
        const SwitchStep &step = steps[n];
        const std::vector<uint8_t> &bytes = (*step.units)[step.index];
        // Asked for at each step, as on a receive path that sees the payload type packet by
        // packet. The same type again gives the same decoder, which keeps its references; another
        // type makes a new one, which must wait for a key frame.
        vme_engine::VCMGenericDecoder *decoder = db.SetDecoder(step.payloadType, &decoded, changes);
        ASSERT_NE(decoder, nullptr) << n;
        // The check is optional: an empty function tests as false and is skipped.
        if (check) {
            check(decoder, n);
        }
        // Added only when the type differs from the last one noted, so thirteen steps that go from
        // one stream to the other and back leave three entries.
        if (run->decoderTypes.empty() || run->decoderTypes.back() != db.ReceiveCodec()) {
            run->decoderTypes.push_back(db.ReceiveCodec());
        }
        vme_engine::VCMEncodedFrame frame;
        ASSERT_EQ(frame.VerifyAndAllocate(static_cast<uint32_t>(bytes.size())), 0);
        std::copy(bytes.begin(), bytes.end(), frame._buffer);
        frame._length = static_cast<uint32_t>(bytes.size());
        frame._frameType = step.index % static_cast<size_t>(step.keyint) == 0 ? vme_engine::kKeyFrame
                                                                              : vme_engine::kAltRefFrame;
        frame._payloadType = step.payloadType;
        // Counted by step and not by position in the stream, so timestamps go on rising across a
        // switch. A refused step uses up its number too: if step 3 is refused, 12000 is missing
        // from the decoded ones.
        frame._timeStamp = 3000u * static_cast<uint32_t>(n + 1);
        frame._completeFrame = 1;
        vme_engine::DecoderOutputInfo info;
        EXPECT_EQ(decoder->Decode(frame, info, 0, 1), step.expected) << n;
        if (step.expected == 0) {
            run->decodedTimestamps.push_back(frame._timeStamp);
        }
    }
}

// Two x264 streams of different sizes under two payload types of the
// database, switched mid-stream as the receive side does: the decoder of
// each payload type is made when its frames arrive, waits for a key frame,
// and every picture equals ffmpeg's decoding of its stream.
TEST(CodingGenericCoders, PayloadTypeSwitchMidStreamDecodesBothStreams)
{
    dodada_scratch::ScratchDir dir("payload_switch");
    dodada_fixture::EncodeSettings a;
    a.name = "a.h264";
    a.frames = 6;
    // Key frames at 0 and 3, so the stream can be taken up again at its second half. The other
    // stream has its single key frame at 0 and is played through in one go.
    a.keyint = 3;
    a.x264Extra = ":cabac=0:weightp=0:8x8dct=0";
    // Starts as a copy, so frame count and coder options stay the same and only what is set below
    // differs.
    dodada_fixture::EncodeSettings b = a;
    b.name = "b.h264";
    b.width = 320;
    b.height = 240;
    b.keyint = 6;
    b.source = "smptebars";
    const std::vector<uint8_t> streamA = dodada_fixture::MakeStream(dir.Path(), a);
    const std::vector<uint8_t> streamB = dodada_fixture::MakeStream(dir.Path(), b);
    const auto unitsA = dodada_fixture::SplitAccessUnits(streamA, dodada_fixture::VideoCodec::H264);
    const auto unitsB = dodada_fixture::SplitAccessUnits(streamB, dodada_fixture::VideoCodec::H264);
    ASSERT_EQ(unitsA.size(), 6u);
    ASSERT_EQ(unitsB.size(), 6u);
    // The reference comes from decoding the complete stream in one pass, whereas the database
    // decodes it in two parts with a new decoder for the second.
    const dodada_fixture::DecodedFrames expectedA = dodada_fixture::DecodeWithFfmpeg(dir.Path(), streamA, 176, 144);
    const dodada_fixture::DecodedFrames expectedB = dodada_fixture::DecodeWithFfmpeg(dir.Path(), streamB, 320, 240);
    ASSERT_TRUE(expectedA.ok) << expectedA.error;
    ASSERT_TRUE(expectedB.ok) << expectedB.error;

    vme_engine::VCMCodecDatabase db(8);
    ASSERT_NO_FATAL_FAILURE(
        RegisterTwoReceiveCodecs(db, vme_engine::kVideoCodecH264Dec, 96, vme_engine::kVideoCodecSvcDec, 97));

    vme_engine::VCMTiming timing(8, 1);
    vme_engine::VCMDecodedFrameCallback decoded(&timing, 8);
    TwoStreamPictures pictures;
    decoded.SetReceiveCallback(&pictures);
    struct Changes : vme_engine::DecoderPTChangedCallback {
        void notifyDecoderPTChanged(uint32_t codecType, uint8_t payloadType) override
        {
            // Kept as a pair, so the test can see both the order of the calls and which payload
            // type each one named.
            calls.emplace_back(static_cast<int32_t>(codecType), payloadType);
        }
        std::vector<std::pair<int32_t, uint8_t>> calls;
    } changes;

    // The columns are payload type, stream, unit index, key interval and expected answer. The key
    // interval must match the stream's own, since the frame type handed to the decoder is worked
    // out from it.
    const std::vector<SwitchStep> steps = {
        {96, &unitsA, 0, 3, 0},
        {96, &unitsA, 1, 3, 0},
        {96, &unitsA, 2, 3, 0},
        // The new payload type's decoder refuses a delta before its key frame.
        {97, &unitsB, 1, 6, vme_engine::VCM_CODEC_ERROR},
        {97, &unitsB, 0, 6, 0},
        {97, &unitsB, 1, 6, 0},
        {97, &unitsB, 2, 6, 0},
        {97, &unitsB, 3, 6, 0},
        {97, &unitsB, 4, 6, 0},
        {97, &unitsB, 5, 6, 0},
        // Back to the first stream at its next key frame.
        {96, &unitsA, 3, 3, 0},
        {96, &unitsA, 4, 3, 0},
        {96, &unitsA, 5, 3, 0},
    };
    SwitchRun run;
    ASSERT_NO_FATAL_FAILURE(RunSwitchSteps(db, decoded, &changes, steps, &run));
    EXPECT_EQ(run.decoderTypes, (std::vector<vme_engine::VideoCodecType>{vme_engine::kVideoCodecH264Dec,
                                                                      vme_engine::kVideoCodecSvcDec,
                                                                      vme_engine::kVideoCodecH264Dec}));
    // One call per change of decoder, the first one included; further frames of the same payload
    // type bring none.
    EXPECT_EQ(changes.calls, (std::vector<std::pair<int32_t, uint8_t>>{
                                 {vme_engine::kVideoCodecH264Dec, 96}, {vme_engine::kVideoCodecSvcDec, 97},
                                 {vme_engine::kVideoCodecH264Dec, 96}}));
    // Three and not six: the decoder of the first visit was not kept, so the count starts again
    // and covers units 3 to 5.
    EXPECT_EQ(db.CurrentDecoder()->FramesDecoded(), 3u) << "the decoder made on the way back";
    // Three, six and three pictures: the refused delta gives none, so twelve pictures come from
    // thirteen steps.
    std::vector<uint32_t> widths(3, 176);
    widths.insert(widths.end(), 6, 320);
    widths.insert(widths.end(), 3, 176);
    EXPECT_EQ(pictures.widths, widths);
    EXPECT_EQ(dodada_fixture::FirstDifferentFrame(pictures.a, expectedA.i420, 176, 144), -1);
    EXPECT_EQ(dodada_fixture::FirstDifferentFrame(pictures.b, expectedB.i420, 320, 240), -1);
    db.Reset();
}

// The sender side of a hardware encoder: frames arrive on the platform's
// output thread.
class LockedSender : public vme_engine::VCMPacketizationCallback {
public:
    int32_t UpdateQmStatistics(uint32_t) override { return 0; }
    int32_t WhetherDropNextFrame(int32_t &) override { return 0; }
    int32_t DropFramebyBitRateDataConf(int64_t, int64_t) override { return 0; }
    int32_t SendData(FrameType frameType, uint8_t payloadType, uint32_t timeStamp, uint32_t, uint32_t, uint32_t,
                     const uint8_t *payload, uint16_t, uint8_t, uint8_t, uint32_t payloadLength, uint32_t,
                     const void *, int32_t *, uint32_t, uint32_t, uint32_t) override
    {
        // The lock covers the copy as well, so WaitFor cannot see a frame that is half written.
        // The bytes are copied because the test reads them long after the platform's callback has
        // returned.
        std::lock_guard<std::mutex> hold(mutex_);
        frames_.push_back({std::vector<uint8_t>(payload, payload + payloadLength), frameType, payloadType, timeStamp});
        changed_.notify_all();
        return 0;
    }
    int32_t FrameEncodedNotify(uint32_t) override { return 0; }
    int32_t EncodeFinishedNotify() override { return 0; }

    struct Frame {
        std::vector<uint8_t> bytes;
        FrameType type;
        uint8_t payloadType;
        uint32_t timeStamp;
    };
    // The frames sent once count have arrived (fewer after 20 s).
    std::vector<Frame> WaitFor(size_t count)
    {
        std::unique_lock<std::mutex> hold(mutex_);
        // The condition is tested before the first wait and after each wake-up, so frames that
        // came early are not missed and a wake-up without cause does no harm. On a timeout the
        // frames so far are returned and the caller checks the number.
        changed_.wait_for(hold, std::chrono::seconds(20), [&] { return frames_.size() >= count; });
        return frames_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Frame> frames_;
};

// Without a maker or decoder installed by the test, the hardware payload
// types get the platform's coders: a hardware send type encodes real
// frames through the generic encoder (key frame first, Annex B with the
// parameter sets), and the hardware receive type decodes them back into the
// pictures put in.
TEST(CodingGenericCoders, HardwarePayloadTypesMakeThePlatformCoders)
{
    struct Case {
        const char *what;
        vme_engine::VideoCodecType sendType;
        vme_engine::VideoCodecType receiveType;
        int32_t hardwareDecode;
        uint8_t plType;
        std::vector<uint8_t> keyStart;  // the start code and the first unit's header
    };
    // 0x67 is an H.264 SPS (low five bits 7) and 0x40 an H.265 VPS (type 32, held in the six bits
    // above the lowest). The first unit's header thus proves that the parameter sets come before
    // the key picture.
    const std::vector<Case> cases = {
        {"H.264", vme_engine::kVideoCodecH264Hard, vme_engine::kVideoCodecH264HardDec, 0, 122, {0, 0, 0, 1, 0x67}},
        {"H.265", vme_engine::kVideoCodecH265Hard, vme_engine::kVideoCodecH265HardDec, 1, 123, {0, 0, 0, 1, 0x40}},
    };
    // Pictures come back as I420 frames, not as the GPU path's textures.
    vme_engine::MetalDevice &device = vme_engine::MetalDevice::Instance();
    // The device is one object shared by the process, so the flag is remembered and put back. The
    // destructor does this also when a fatal assertion leaves the test early.
    const uint32_t optimalFlow = device.GetOptimalFlowEnable();
    device.SetOptimalFlowEnable(0);
    struct RestoreFlow {
        vme_engine::MetalDevice &device;
        uint32_t flag;
        ~RestoreFlow() { device.SetOptimalFlowEnable(flag); }
    } restoreFlow{device, optimalFlow};
    constexpr uint32_t kWidth = 320;
    constexpr uint32_t kHeight = 240;
    constexpr size_t kFrames = 5;
    const size_t frameBytes = kWidth * kHeight * 3 / 2;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A database of its own for each case, so the second codec cannot be given a coder left
        // over from the first.
        vme_engine::VCMCodecDatabase db(9);
        LockedSender sender;
        vme_engine::VCMEncodedFrameCallback encoded(9);
        encoded.SetTransportCallback(&sender);
        VideoCodec s = EncoderSettings(0x7FFFFFFF);
        s.codecType = c.sendType;
        s.plType = c.plType;
        s.width = kWidth;
        s.height = kHeight;
        s.startBitrate = 800;
        s.maxBitrate = 1200;
        s.codecSpecific.H264.profile = 66;
        s.codecSpecific.H264.usMaxWidth = 1920;
        s.codecSpecific.H264.usMaxHeight = 1088;
        ASSERT_EQ(db.RegisterSendCodec(&s, 1, 1200), 0);
        vme_engine::VCMGenericEncoder *encoder = db.SetEncoder(&s, &encoded);
        ASSERT_NE(encoder, nullptr);
        if (c.sendType == vme_engine::kVideoCodecH264Hard) {
            // The class of the coder is checked and not just that there is one, because software
            // coders would pass the picture comparison as well.
            EXPECT_NE(dynamic_cast<vme_engine::H264HardEncoderChannel *>(encoder->Encoder()), nullptr);
        } else {
            EXPECT_NE(dynamic_cast<vme_engine::H265HardEncoderChannel *>(encoder->Encoder()), nullptr);
        }
        std::vector<std::vector<uint8_t>> pictures;
        for (size_t i = 0; i < kFrames; ++i) {
            pictures.push_back(vme_engine::hwtest::Picture(kWidth, kHeight, static_cast<uint32_t>(i)));
            vme_engine::VideoFrame frame;
            ASSERT_EQ(frame.VerifyAndAllocate(static_cast<uint32_t>(frameBytes)), 0);
            frame.CopyBuffer(pictures.back().data(), static_cast<uint32_t>(frameBytes));
            frame.SetWidth(kWidth);
            frame.SetHeight(kHeight);
            frame.SetTimeStamp(3000u * static_cast<uint32_t>(i + 1));
            FrameType type = i == 0 ? vme_engine::kVideoFrameKey : vme_engine::kVideoFrameDelta;
            // Pictures are handed over without waiting for output, so several may be inside the
            // encoder at once; WaitFor collects the results after the loop.
            ASSERT_EQ(encoder->Encode(frame, nullptr, type, 0), 0) << i;
        }
        const std::vector<LockedSender::Frame> sent = sender.WaitFor(kFrames);
        // Fatal, because a shorter list after the timeout would make the reads below go past its
        // end.
        ASSERT_EQ(sent.size(), kFrames);
        EXPECT_EQ(sent[0].type, vme_engine::kVideoFrameKey);
        ASSERT_GE(sent[0].bytes.size(), c.keyStart.size());
        // Five is the length of keyStart in both cases; the size check just above makes sure that
        // the frame has that many bytes.
        EXPECT_EQ(std::vector<uint8_t>(sent[0].bytes.begin(), sent[0].bytes.begin() + 5), c.keyStart);
        for (size_t i = 1; i < kFrames; ++i) {
            EXPECT_NE(sent[i].type, vme_engine::kVideoFrameKey) << i;
            EXPECT_EQ(sent[i].payloadType, c.plType);
        }

        VideoCodec r{};
        r.codecType = c.receiveType;
        r.plType = c.plType;
        r.width = kWidth;
        r.height = kHeight;
        // The H.264 hardware type gets its hardware decoder even with 0 here. The H.265 one needs
        // 1, since with 0 the same type is decoded in software.
        r.hardwareDecode = c.hardwareDecode;
        ASSERT_EQ(db.RegisterReceiveCodec(&r, 1, 1), 0);
        vme_engine::VCMTiming timing(9, 1);
        vme_engine::VCMDecodedFrameCallback decoded(&timing, 9);
        struct Collect : vme_engine::VCMReceiveCallback {
            int32_t FrameToRender(vme_engine::VideoFrame &frame) override
            {
                sizes.emplace_back(frame.Width(), frame.Height());
                all.emplace_back(frame.Buffer(), frame.Buffer() + frame.Length());
                return 0;
            }
            std::vector<std::pair<uint32_t, uint32_t>> sizes;
            std::vector<std::vector<uint8_t>> all;
        } out;
        decoded.SetReceiveCallback(&out);
        vme_engine::VCMGenericDecoder *decoder = db.SetDecoder(c.plType, &decoded, nullptr);
        ASSERT_NE(decoder, nullptr);
        if (c.receiveType == vme_engine::kVideoCodecH264HardDec) {
            EXPECT_NE(dynamic_cast<vme_engine::H264HardDecoderChannel *>(decoder->Decoder()), nullptr);
        } else {
            EXPECT_NE(dynamic_cast<vme_engine::H265HardDecoderChannel *>(decoder->Decoder()), nullptr);
        }
        for (size_t i = 0; i < sent.size(); ++i) {
            vme_engine::VCMEncodedFrame frame;
            ASSERT_EQ(frame.VerifyAndAllocate(static_cast<uint32_t>(sent[i].bytes.size())), 0);
            std::copy(sent[i].bytes.begin(), sent[i].bytes.end(), frame._buffer);
            frame._length = static_cast<uint32_t>(sent[i].bytes.size());
            frame._frameType = vme_engine::FrameTypeToVideoFrameType(sent[i].type);
            frame._payloadType = c.plType;
            // The timestamp that went through the encoder is used, so a frame stays tied to its
            // own picture across both coders.
            frame._timeStamp = sent[i].timeStamp;
            frame._completeFrame = 1;
            vme_engine::DecoderOutputInfo info;
            EXPECT_EQ(decoder->Decode(frame, info, 0, 1), 0) << i;
        }
        // Checked straight after the last Decode with no wait, so the decoder must have delivered
        // each picture by the time its call returns.
        ASSERT_EQ(out.all.size(), kFrames);
        for (size_t i = 0; i < kFrames; ++i) {
            EXPECT_EQ(out.sizes[i], std::make_pair(kWidth, kHeight)) << i;
            // Fatal, since the comparison that follows reads frameBytes from the decoded picture
            // and would run past a shorter one.
            ASSERT_EQ(out.all[i].size(), frameBytes) << i;
            // The picture put in, through a lossy coder.
            EXPECT_GT(vme_engine::hwtest::Psnr(out.all[i].data(), pictures[i].data(), frameBytes), 30.0) << i;
        }
        // Done inside the loop, while the callbacks the coders were given are still alive.
        db.Reset();
    }
}

// Two x265 streams (IDR and P pictures) under the two hardware H.265
// payload types 13 and 17 without hardware decoding: each payload type's
// decoder is the software H.265 decoder over the own library, made when its
// frames arrive, waiting for its key frame, and every picture equals
// ffmpeg's decoding of its stream.
TEST(CodingGenericCoders, H265PayloadTypesDecodeIntraAndInterPictures)
{
    dodada_scratch::ScratchDir dir("payload_h265");
    dodada_fixture::EncodeSettings a;
    a.name = "a";
    a.codec = dodada_fixture::VideoCodec::H265;
    a.frames = 8;
    // Key frames at 0 and 4, so the stream can be resumed at unit 4 after the switch; the step
    // table repeats this 4.
    a.keyint = 4;
    dodada_fixture::EncodeSettings b = a;
    b.name = "b";
    b.width = 320;
    b.height = 240;
    b.frames = 6;
    b.keyint = 6;
    // Two reference pictures, so the second stream also needs more than the directly preceding
    // picture to be kept.
    b.refs = 2;
    b.source = "smptebars";
    const std::vector<uint8_t> streamA = dodada_fixture::MakeStream(dir.Path(), a);
    const std::vector<uint8_t> streamB = dodada_fixture::MakeStream(dir.Path(), b);
    const auto unitsA = dodada_fixture::SplitAccessUnits(streamA, dodada_fixture::VideoCodec::H265);
    const auto unitsB = dodada_fixture::SplitAccessUnits(streamB, dodada_fixture::VideoCodec::H265);
    ASSERT_EQ(unitsA.size(), 8u);
    ASSERT_EQ(unitsB.size(), 6u);
    // ffmpeg reads the a.h265 that MakeStream has left in the scratch directory. One checksum per
    // picture comes back, so the number of pictures can be checked before anything is decoded
    // here.
    const std::vector<std::string> expectedA =
        dodada_fixture::FfmpegFrameMd5(dir.Path(), "a_ref", {"-f", "hevc", "-i", dir.Path() + "/a.h265"}, 20000);
    const std::vector<std::string> expectedB =
        dodada_fixture::FfmpegFrameMd5(dir.Path(), "b_ref", {"-f", "hevc", "-i", dir.Path() + "/b.h265"}, 20000);
    ASSERT_EQ(expectedA.size(), 8u);
    ASSERT_EQ(expectedB.size(), 6u);

    vme_engine::VCMCodecDatabase db(9);
    ASSERT_NO_FATAL_FAILURE(RegisterTwoReceiveCodecs(db, vme_engine::kVideoCodecH265HardDec2, 98,
                                                     vme_engine::kVideoCodecH265HardDec, 99));

    vme_engine::VCMTiming timing(9, 1);
    vme_engine::VCMDecodedFrameCallback decoded(&timing, 9);
    TwoStreamPictures pictures;
    decoded.SetReceiveCallback(&pictures);

    // Units 0 to 3 and 4 to 7 of the first stream enclose the second one, which opens with a P
    // picture that must be refused. That makes fifteen steps and fourteen pictures.
    const std::vector<SwitchStep> steps = {
        {98, &unitsA, 0, 4, 0},
        {98, &unitsA, 1, 4, 0},
        {98, &unitsA, 2, 4, 0},
        {98, &unitsA, 3, 4, 0},
        // The new payload type's decoder refuses a P picture before its key
        // frame.
        {99, &unitsB, 1, 6, vme_engine::VCM_CODEC_ERROR},
        {99, &unitsB, 0, 6, 0},
        {99, &unitsB, 1, 6, 0},
        {99, &unitsB, 2, 6, 0},
        {99, &unitsB, 3, 6, 0},
        {99, &unitsB, 4, 6, 0},
        {99, &unitsB, 5, 6, 0},
        // Back to the first stream at its next key frame.
        {98, &unitsA, 4, 4, 0},
        {98, &unitsA, 5, 4, 0},
        {98, &unitsA, 6, 4, 0},
        {98, &unitsA, 7, 4, 0},
    };
    SwitchRun run;
    ASSERT_NO_FATAL_FAILURE(RunSwitchSteps(db, decoded, nullptr, steps, &run,
                                           [](vme_engine::VCMGenericDecoder *decoder, size_t n) {
                                               // Asked at each step, so the switch in the middle
                                               // and the way back are covered too: the hardware
                                               // payload types must be served by the software
                                               // decoder throughout.
                                               EXPECT_NE(dynamic_cast<vme_engine::H265SoftDecoder *>(
                                                             decoder->Decoder()),
                                                         nullptr)
                                                   << n;
                                           }));
    // The two types stay distinct in the database although the same class decodes both.
    EXPECT_EQ(run.decoderTypes, (std::vector<vme_engine::VideoCodecType>{vme_engine::kVideoCodecH265HardDec2,
                                                                      vme_engine::kVideoCodecH265HardDec,
                                                                      vme_engine::kVideoCodecH265HardDec2}));
    // Units 4 to 7: the decoder made on the way back counts from zero and knows nothing of the
    // four frames before the switch.
    EXPECT_EQ(db.CurrentDecoder()->FramesDecoded(), 4u) << "the decoder made on the way back";
    // Each picture leaves with its own frame's timestamp, in order.
    EXPECT_EQ(pictures.timestamps, run.decodedTimestamps);
    std::vector<uint32_t> widths(4, 176);
    widths.insert(widths.end(), 6, 320);
    widths.insert(widths.end(), 4, 176);
    EXPECT_EQ(pictures.widths, widths);
    // The pictures of both visits lie one after the other in pictures.a, so its eight checksums
    // line up with those of the uninterrupted stream.
    EXPECT_EQ(dodada_fixture::I420FrameMd5(pictures.a, 176, 144), expectedA);
    EXPECT_EQ(dodada_fixture::I420FrameMd5(pictures.b, 320, 240), expectedB);
    db.Reset();
}

}  // namespace
