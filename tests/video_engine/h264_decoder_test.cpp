// The software H.264 decoder wrapper over the own decoder: libx264 streams
// made at test time decode to the pictures ffmpeg decodes from the same
// stream; each call feeds one counting NAL unit; damage, rotation and the
// codec's error codes (through a codec table that wraps the library).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codec_fixture.h"
#include "decoded_frames.h"
#include "decoded_picture_sink.h"
#include "scratch_dir.h"
#include "video_engine/coding/codecs/h264/h264_decoder.h"
#include "video_engine/coding/frame_types.h"

namespace {

using dodada_fixture::EncodeSettings;
using dodada_fixture::VideoCodec;
using vme_engine::EncodedImage;
using vme_engine::H264Decoder;

// The own library behind a table that records every chunk and can answer a
// chosen code instead.
struct RecordingCodec {
    // One entry per RecDecode call, in call order. The bytes are copied, because the pointer in
    // the input record belongs to a buffer that DecodeAll drops after each frame.
    std::vector<std::vector<uint8_t>> chunks;
    // 0 passes calls on to the library. Any other value is returned by RecDecode in place of
    // decoding, until a test sets it back to 0.
    uint32_t forcedCode = 0;
    int creates = 0;
};
// The codec table holds plain function pointers with no context argument, so the two recording
// functions find their recorder here. They use it without a null check: it must be set before a
// decoder on kRecordingApi is initialised, and stay set until that decoder is released.
RecordingCodec *g_codec = nullptr;

uint32_t RecCreate(IVL264D_HANDLE *h, const IVL264D_INIT_PARAM *p)
{
    // Counted before the library answers, so a create that fails counts too.
    ++g_codec->creates;
    return IVL264D_Create(h, p);
}
uint32_t RecDecode(IVL264D_HANDLE h, const IVL264D_INARGS *in, IVL264D_OUTARGS *out)
{
    // Recorded ahead of the forced-code check, so chunks also holds the input of calls that were
    // answered with an error.
    g_codec->chunks.emplace_back(in->pStream, in->pStream + in->iStreamSize);
    if (g_codec->forcedCode != 0) {
        return g_codec->forcedCode;
    }
    return IVL264D_Decode(h, in, out);
}
// Only create and decode are watched; version and delete go straight to the library.
const vme_engine::H264DecoderCodecApi kRecordingApi = {RecCreate, RecDecode, IVL264D_GetVersion, IVL264D_Delete};

vme_engine::VideoCodec Settings()
{
    vme_engine::VideoCodec settings{};
    settings.codecType = vme_engine::kVideoCodecH264Dec;
    settings.width = 176;
    settings.height = 144;
    return settings;
}

class H264DecoderTest : public ::testing::Test {
protected:
    // Both streams are encoded once for the suite and then only read by the tests, so no test may
    // change them.
    static void SetUpTestSuite()
    {
        s_dir = std::make_unique<dodada_scratch::ScratchDir>("h264_decoder_wrapper");
        // CAVLC with the loop filter, IDR every 4 frames; and two slices.
        EncodeSettings s;
        s.name = "wrapper_one_slice";
        s.frames = 9;
        s.keyint = 4;
        s.x264Extra = ":cabac=0:weightp=0:8x8dct=0";
        s_oneSlice = dodada_fixture::MakeStream(s_dir->Path(), s);
        // The same settings object is changed, not rebuilt: keyint 4 and the x264 options carry
        // over, so the five-frame stream has key frames at 0 and 4.
        s.name = "wrapper_two_slices";
        s.slices = 2;
        s.width = 320;
        s.height = 180;
        s.frames = 5;
        s_twoSlices = dodada_fixture::MakeStream(s_dir->Path(), s);
    }
    static void TearDownTestSuite()
    {
        // The first test also hands this directory to ffmpeg, so it has to last until the whole
        // suite has run.
        s_dir.reset();
    }
    void SetUp() override
    {
        // gtest builds a new fixture object for each test, so chunks, creates and forcedCode start
        // fresh every time.
        g_codec = &codec_;
        decoder_.RegisterDecodeCompleteCallback(&sink_);
    }
    void TearDown() override
    {
        // The decoder is released while g_codec still points at codec_; the other order would
        // leave the recording functions a null recorder if they were still called.
        decoder_.Release();
        g_codec = nullptr;
    }

    // Decodes every access unit as one frame; frame i carries timestamp
    // 3000 i. complete[i] false marks it incomplete.
    std::vector<int32_t> DecodeAll(const std::vector<uint8_t> &stream, const std::vector<bool> &complete = {})
    {
        std::vector<int32_t> results;
        const auto units = dodada_fixture::SplitAccessUnits(stream, VideoCodec::H264);
        for (size_t i = 0; i < units.size(); ++i) {
            // The copy gives the image a writable buffer that lives through the Decode call.
            std::vector<uint8_t> bytes = units[i];
            EncodedImage image;
            image._buffer = bytes.data();
            image._length = static_cast<uint32_t>(bytes.size());
            image._size = image._length;
            image._timeStamp = static_cast<uint32_t>(3000 * i);
            // Relies on a four-byte start code, which puts the NAL header at index 4. The low five
            // bits are the unit type and 7 is an SPS: 0x67 & 0x1F = 7 makes a key frame, 0x41 &
            // 0x1F = 1 a delta frame.
            image._frameType = (bytes[4] & 0x1F) == 7 ? vme_engine::kKeyFrame : vme_engine::kDeltaFrame;
            // Frames past the end of the vector count as complete, so the default empty vector
            // marks them all complete.
            image._completeFrame = i < complete.size() && !complete[i] ? 0 : 1;
            // Comes back as captureTimeMs in the delivered picture, which the first test checks.
            image._reservedValue = static_cast<int64_t>(1000 + i);
            vme_engine::DecoderOutputInfo info;
            results.push_back(decoder_.Decode(image, info, 0, nullptr, 0, 0));
        }
        return results;
    }

    static std::unique_ptr<dodada_scratch::ScratchDir> s_dir;
    static std::vector<uint8_t> s_oneSlice;
    static std::vector<uint8_t> s_twoSlices;
    RecordingCodec codec_;
    vme_test::DecodedPictureSink sink_;
    // Declared last, so it is destroyed before the sink and the recorder it uses.
    H264Decoder decoder_{&kRecordingApi};
};

std::unique_ptr<dodada_scratch::ScratchDir> H264DecoderTest::s_dir;
std::vector<uint8_t> H264DecoderTest::s_oneSlice;
std::vector<uint8_t> H264DecoderTest::s_twoSlices;

TEST_F(H264DecoderTest, PicturesEqualFfmpegsAndEachCallTakesOneCountingUnit)
{
    struct Case {
        const std::vector<uint8_t> *stream;
        int width;
        int height;
        int frames;
        size_t keyChunks;  // SPS, PPS, SEI, then each IDR slice
    };
    // The second round initialises the same decoder at another size without a Release in between,
    // so this also covers re-initialisation.
    for (const Case &c : {Case{&s_oneSlice, 176, 144, 9, 4}, Case{&s_twoSlices, 320, 180, 5, 5}}) {
        SCOPED_TRACE(c.width);
        ASSERT_FALSE(c.stream->empty());
        // Sink and recorder both accumulate. Without clearing them, the picture count and the
        // chunk indexes below would include the first stream.
        sink_.pictures.clear();
        codec_.chunks.clear();
        vme_engine::VideoCodec settings = Settings();
        settings.width = static_cast<uint16_t>(c.width);
        settings.height = static_cast<uint16_t>(c.height);
        ASSERT_EQ(decoder_.InitDecode(settings, 1), 0);
        for (int32_t r : DecodeAll(*c.stream)) {
            EXPECT_EQ(r, 0);
        }
        ASSERT_EQ(static_cast<int>(sink_.pictures.size()), c.frames);
        const dodada_fixture::DecodedFrames expected =
            dodada_fixture::DecodeWithFfmpeg(s_dir->Path(), *c.stream, c.width, c.height);
        ASSERT_TRUE(expected.ok) << expected.error;
        // -1 means that no frame differs; the comparison is exact, with no tolerance.
        EXPECT_EQ(dodada_fixture::FirstDifferentFrame(sink_.All(), expected.i420, c.width, c.height), -1);
        for (size_t i = 0; i < sink_.pictures.size(); ++i) {
            EXPECT_EQ(sink_.pictures[i].width, static_cast<uint32_t>(c.width));
            EXPECT_EQ(sink_.pictures[i].timeStamp, 3000 * i);
            EXPECT_EQ(sink_.pictures[i].captureTimeMs, static_cast<int64_t>(1000 + i));
        }
        // The key frame went in one chunk per counting unit, each starting
        // with its start code; delta frames of one slice went in whole.
        const auto units = dodada_fixture::SplitAccessUnits(*c.stream, VideoCodec::H264);
        const auto keyNals = dodada_fixture::SplitNalUnits(units[0].data(), units[0].size());
        ASSERT_EQ(keyNals.size(), c.keyChunks);
        for (size_t k = 0; k < c.keyChunks; ++k) {
            // A chunk runs from the first byte of its start code to the end of the unit. With a
            // start code at 0, the unit at 4 and a size of 20, that is 4 + 20 - 0 = 24 bytes.
            EXPECT_EQ(codec_.chunks[k].size(), keyNals[k].offset + keyNals[k].size - keyNals[k].startCode);
            EXPECT_EQ(codec_.chunks[k][0], 0);
        }
        // Chunks 0 to 3 belong to the key frame, so chunk 4 is the first delta frame. The check is
        // limited to the one-slice stream, where a delta frame holds a single counting unit.
        if (c.keyChunks == 4) {
            EXPECT_EQ(codec_.chunks[4].size(), units[1].size());
        }
    }
}

TEST_F(H264DecoderTest, DamageLastsUntilTheNextKeyFrame)
{
    ASSERT_EQ(decoder_.InitDecode(Settings(), 1), 0);
    // Frames 0..8: key at 0, 4, 8; frame 1 arrives incomplete.
    DecodeAll(s_oneSlice, {true, false, true, true, true, true, true, true, true});
    // The incomplete frame and those after it are still decoded and delivered; they are marked,
    // not dropped.
    ASSERT_EQ(sink_.pictures.size(), 9u);
    // Frame 1 is damaged itself, and 2 and 3 follow it without a key frame between. The IDR at 4
    // ends the damage, so 4 to 8 are 0 again.
    const std::vector<uint32_t> want = {0, 2, 2, 2, 0, 0, 0, 0, 0};
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(sink_.pictures[i].damage, want[i]) << "frame " << i;
    }
}

TEST_F(H264DecoderTest, RotationSwapsOnlyTheOutputSizeAndIsKept)
{
    ASSERT_EQ(decoder_.InitDecode(Settings(), 1), 0);
    const auto units = dodada_fixture::SplitAccessUnits(s_oneSlice, VideoCodec::H264);
    struct Step {
        uint16_t rotation;
        uint16_t expected;
        uint32_t displayWidth;
    };
    // The steps run in order on one decoder and depend on each other: 0xFFFF means no new value,
    // so it yields 90 after the 90 step and 0 after the 0 step.
    const Step steps[] = {{270, 270, 144}, {90, 90, 144}, {0xFFFF, 90, 144}, {0, 0, 176}, {0xFFFF, 0, 176}};
    size_t i = 0;
    for (const Step &step : steps) {
        std::vector<uint8_t> bytes = units[i];
        EncodedImage image;
        image._buffer = bytes.data();
        image._length = static_cast<uint32_t>(bytes.size());
        image._frameType = i == 0 ? vme_engine::kKeyFrame : vme_engine::kDeltaFrame;
        image._completeFrame = 1;
        image._rotation = step.rotation;
        vme_engine::DecoderOutputInfo info;
        ASSERT_EQ(decoder_.Decode(image, info, 0, nullptr, 0, 0), 0);
        ASSERT_EQ(sink_.pictures.size(), i + 1);
        EXPECT_EQ(sink_.pictures[i].rotation, step.expected);
        // The picture stays 176x144 at every rotation; only the display size in info is swapped.
        EXPECT_EQ(sink_.pictures[i].width, 176u);
        EXPECT_EQ(sink_.pictures[i].height, 144u);
        EXPECT_EQ(info.displayWidth, step.displayWidth);
        EXPECT_EQ(info.displayHeight, step.displayWidth == 176 ? 144u : 176u);
        // 176 * 144 * 3 / 2 = 38016 bytes of I420, the same for each rotation.
        EXPECT_EQ(info.pictureBytes, 176u * 144u * 3 / 2);
        ++i;
    }
}

TEST_F(H264DecoderTest, CodecErrorsAndRefusals)
{
    // A start code and an IDR slice header byte (0x65 & 0x1F = 5), with no parameter sets before
    // it. That is enough here, since the codec's answer is forced or the call is refused earlier.
    uint8_t byte[8] = {0, 0, 0, 1, 0x65, 0x88, 0x80, 0x40};
    EncodedImage image;
    image._buffer = byte;
    image._length = sizeof(byte);
    image._completeFrame = 1;
    vme_engine::DecoderOutputInfo info;
    // Never initialised, so both Reset and Decode have to refuse.
    H264Decoder fresh(&kRecordingApi);
    EXPECT_EQ(fresh.Reset(), vme_engine::VCM_UNINITIALIZED);
    EXPECT_EQ(fresh.Decode(image, info, 0, nullptr, 0, 0), vme_engine::VCM_UNINITIALIZED);

    ASSERT_EQ(decoder_.InitDecode(Settings(), 1), 0);
    struct Case {
        uint32_t code;
        int32_t result;
    };
    // The mapping is not one to one: two different codes both give -30.
    for (const Case &c : {Case{0xF0201002u, -15}, Case{0xF020400Bu, -30}, Case{0xE0204000u, -30},
                          Case{0xF0204001u, -1}}) {
        codec_.forcedCode = c.code;
        EXPECT_EQ(decoder_.Decode(image, info, 0, nullptr, 0, 0), c.result) << std::hex << c.code;
    }
    EXPECT_TRUE(sink_.pictures.empty());
    codec_.forcedCode = 0;

    EncodedImage empty = image;
    empty._length = 0;
    EXPECT_EQ(decoder_.Decode(empty, info, 0, nullptr, 0, 0), vme_engine::VCM_PARAMETER_ERROR);
    EncodedImage noBuffer = image;
    noBuffer._buffer = nullptr;
    EXPECT_EQ(decoder_.Decode(noBuffer, info, 0, nullptr, 0, 0), vme_engine::VCM_PARAMETER_ERROR);
    // Initialised but given no callback, so the missing callback alone causes the refusal.
    H264Decoder noCallback(&kRecordingApi);
    ASSERT_EQ(noCallback.InitDecode(Settings(), 1), 0);
    EXPECT_EQ(noCallback.Decode(image, info, 0, nullptr, 0, 0), vme_engine::VCM_UNINITIALIZED);

    // Reset creates the codec again from the kept settings.
    const int before = codec_.creates;
    EXPECT_EQ(decoder_.Reset(), 0);
    // The recorder counts for every decoder on the table, noCallback included, so the test
    // compares a difference and not a total.
    EXPECT_EQ(codec_.creates, before + 1);
}

TEST_F(H264DecoderTest, DropAfterDecodingKeepsThePictureFromTheCallback)
{
    ASSERT_EQ(decoder_.InitDecode(Settings(), 1), 0);
    const auto units = dodada_fixture::SplitAccessUnits(s_oneSlice, VideoCodec::H264);
    std::vector<uint8_t> bytes = units[0];
    EncodedImage image;
    image._buffer = bytes.data();
    image._length = static_cast<uint32_t>(bytes.size());
    image._frameType = vme_engine::kKeyFrame;
    image._completeFrame = 1;
    vme_engine::DecoderOutputInfo info;
    // The final argument is 1 here and 0 in the other tests. It holds the picture back from the
    // callback while the call still succeeds and fills info.
    ASSERT_EQ(decoder_.Decode(image, info, 0, nullptr, 0, 1), 0);
    EXPECT_TRUE(sink_.pictures.empty());
    EXPECT_EQ(info.displayWidth, 176u);
    // The picture is still there for the caller.
    EXPECT_EQ(decoder_.GetDecodedImage()->_width, 176u);
    EXPECT_EQ(decoder_.GetDecodedImage()->_length, 176u * 144u * 3 / 2);
}

}  // namespace
