// The software H.265 decoder wrapper: against a scripted stand-in of the
// decoder library (pictures with the warning result, size refusals,
// ignorable failures, fatal codes: results the real library gives only on
// broken streams), its log callback, and with libx265 streams made at test
// time over the own decoder library.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <memory>
#include <string>
#include <vector>

#include "codec_fixture.h"
#include "decoded_frames.h"
#include "decoded_picture_sink.h"
#include "scratch_dir.h"
#include "trace_capture.h"
#include "video_engine/coding/codecs/h265/h265_soft_decoder.h"
#include "video_engine/coding/frame_types.h"

namespace {

using vme_engine::EncodedImage;
using vme_engine::H265SoftDecoder;

// What the stand-in answers to the next decode calls.
struct ScriptedCodec {
    uint32_t result = 0;
    uint32_t status = 0;  // 0 picture
    uint32_t width = 64;
    uint32_t height = 48;
    uint32_t yStride = 80;
    uint32_t cStride = 48;
    std::vector<uint8_t> planes[3];
    IVL265D_INIT_PARAM init{};
    int calls = 0;
    uint64_t lastTimeStamp = 0;

    void MakePlanes()
    {
        for (int p = 0; p < 3; ++p) {
            const uint32_t stride = p == 0 ? yStride : cStride;
            const uint32_t rows = p == 0 ? height : height / 2;
            planes[p].assign(static_cast<size_t>(stride) * rows, 0);
            for (size_t i = 0; i < planes[p].size(); ++i) {
                planes[p][i] = static_cast<uint8_t>(i * (p + 3) + p);
            }
        }
    }
};
ScriptedCodec *g_script = nullptr;
int g_handle = 0;

uint32_t ScriptCreate(IVL265D_HANDLE *h, IVL265D_INIT_PARAM *p)
{
    g_script->init = *p;
    *h = &g_handle;
    return 0;
}
uint32_t ScriptDecode(IVL265D_HANDLE, IVL265D_INARGS *in, IVL265D_OUTARGS *out)
{
    ++g_script->calls;
    g_script->lastTimeStamp = in->uiTimeStamp;
    out->eDecodeStatus = g_script->status;
    if (g_script->status == 0) {
        out->uiDecWidth = g_script->width;
        out->uiDecHeight = g_script->height;
        out->uiYStride = g_script->yStride;
        out->uiUVStride = g_script->cStride;
        for (int p = 0; p < 3; ++p) {
            out->apucPlane[p] = g_script->planes[p].data();
        }
    }
    return g_script->result;
}
uint32_t ScriptVersion(IVL265D_VERSION *v)
{
    *v = IVL265D_VERSION{};
    return 0;
}
uint32_t ScriptDelete(IVL265D_HANDLE)
{
    return 0;
}
const vme_engine::H265DecoderCodecApi kScriptApi = {ScriptCreate, ScriptDecode, ScriptVersion, ScriptDelete};

std::string Md5Hex(const std::vector<uint8_t> &bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1) {
        return {};
    }
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 15];
    }
    return out;
}

vme_engine::VideoCodec Settings(uint16_t width, uint16_t height)
{
    vme_engine::VideoCodec s{};
    s.codecType = vme_engine::kVideoCodecH265Dec;
    s.width = width;
    s.height = height;
    return s;
}

class H265SoftDecoderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_script = &script_;
        script_.MakePlanes();
        decoder_.RegisterDecodeCompleteCallback(&sink_);
    }
    void TearDown() override
    {
        decoder_.Release();
        g_script = nullptr;
    }
    int32_t DecodeOne(uint32_t timeStamp, uint32_t drop = 0)
    {
        EncodedImage image;
        image._buffer = unit_;
        image._length = sizeof(unit_);
        image._timeStamp = timeStamp;
        image._completeFrame = 1;
        return decoder_.Decode(image, info_, 0, nullptr, 0, drop);
    }
    // The scripted picture packed as I420.
    std::vector<uint8_t> Expected() const
    {
        std::vector<uint8_t> out;
        dodada_fixture::AppendCroppedI420(&out, script_.planes[0].data(), static_cast<int>(script_.yStride),
                                          script_.planes[1].data(), script_.planes[2].data(),
                                          static_cast<int>(script_.cStride), static_cast<int>(script_.width),
                                          static_cast<int>(script_.height), false);
        return out;
    }

    ScriptedCodec script_;
    vme_test::DecodedPictureSink sink_;
    H265SoftDecoder decoder_{&kScriptApi};
    vme_engine::DecoderOutputInfo info_;
    uint8_t unit_[8] = {0, 0, 0, 1, 0x26, 0x01, 0xAF, 0x10};
};

TEST_F(H265SoftDecoderTest, CreationRecordAndPicturesWithTheWarningResult)
{
    ASSERT_EQ(decoder_.InitDecode(Settings(1280, 720), 2), 0);
    EXPECT_EQ(script_.init.iMaxWidth, 1280);
    EXPECT_EQ(script_.init.iMaxHeight, 720);
    EXPECT_EQ(script_.init.iMaxRefNum, 4u);
    EXPECT_EQ(script_.init.iMaxVPSNum, 1u);
    EXPECT_EQ(script_.init.iMaxSPSNum, 1u);
    EXPECT_EQ(script_.init.iMaxPPSNum, 1u);
    EXPECT_EQ(script_.init.iBitDepth, 8u);
    EXPECT_EQ(script_.init.eThreadType, 0u);
    EXPECT_EQ(script_.init.eOutputOrder, 1u);
    EXPECT_EQ(script_.init.pUserData, static_cast<void *>(&decoder_));

    for (uint32_t result : {0u, 0xE0404007u}) {
        sink_.pictures.clear();
        script_.result = result;
        EXPECT_EQ(DecodeOne(3000), 0) << std::hex << result;
        ASSERT_EQ(sink_.pictures.size(), 1u);
        EXPECT_EQ(sink_.pictures[0].i420, Expected());
        EXPECT_EQ(sink_.pictures[0].width, 64u);
        EXPECT_EQ(sink_.pictures[0].timeStamp, 3000u);
        EXPECT_EQ(script_.lastTimeStamp, 3000u);
        EXPECT_EQ(info_.displayWidth, 64u);
        EXPECT_EQ(info_.pictureBytes, 64u * 48u * 3 / 2);
    }
    EXPECT_EQ(decoder_.LastTimestamp(), 3000u);
    // The drop-after-decoding flag still delivers the picture.
    sink_.pictures.clear();
    EXPECT_EQ(DecodeOne(6000, 1), 0);
    EXPECT_EQ(sink_.pictures.size(), 1u);
}

TEST_F(H265SoftDecoderTest, LargerPicturesAreRefusedEveryTime)
{
    ASSERT_EQ(decoder_.InitDecode(Settings(1280, 720), 1), 0);
    script_.width = 1920;
    script_.height = 1080;
    script_.yStride = 1920;
    script_.cStride = 960;
    script_.MakePlanes();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(DecodeOne(3000 * i), vme_engine::VCM_ERROR);
    }
    EXPECT_TRUE(sink_.pictures.empty());
    // A new InitDecode with the larger size takes them.
    ASSERT_EQ(decoder_.InitDecode(Settings(1920, 1080), 1), 0);
    EXPECT_EQ(DecodeOne(9000), 0);
    EXPECT_EQ(sink_.pictures.size(), 1u);
}

TEST_F(H265SoftDecoderTest, FailuresIgnorableFatalAndOther)
{
    ASSERT_EQ(decoder_.InitDecode(Settings(1280, 720), 1), 0);
    // Status 1: the failure may be ignored; counted, no picture.
    script_.result = 0xF0404001;
    script_.status = 1;
    const uint64_t before = decoder_.TimedDecodes();
    EXPECT_EQ(DecodeOne(1), 0);
    EXPECT_EQ(decoder_.TimedDecodes(), before + 1);
    EXPECT_TRUE(sink_.pictures.empty());
    // Otherwise the call ends at once, uncounted.
    script_.status = 2;
    script_.result = 0xF0402000;
    EXPECT_EQ(DecodeOne(2), vme_engine::VCM_DECODER_FATAL);
    script_.result = 0xF0404002;
    EXPECT_EQ(DecodeOne(3), vme_engine::VCM_ERROR);
    EXPECT_EQ(decoder_.TimedDecodes(), before + 1);
    // A success without a picture (the library's status says none) delivers
    // nothing.
    script_.result = 0;
    EXPECT_EQ(DecodeOne(4), 0);
    EXPECT_TRUE(sink_.pictures.empty());
    // Planes whose rows would run past them are refused.
    script_.status = 0;
    script_.width = 96;  // wider than the 80-byte luma stride
    EXPECT_EQ(DecodeOne(5), vme_engine::VCM_MEMORY);
    EXPECT_TRUE(sink_.pictures.empty());

    H265SoftDecoder idle(&kScriptApi);
    EXPECT_EQ(idle.Reset(), vme_engine::VCM_UNINITIALIZED);
    EncodedImage image;
    image._buffer = unit_;
    image._length = sizeof(unit_);
    EXPECT_EQ(idle.Decode(image, info_, 0, nullptr, 0, 0), vme_engine::VCM_UNINITIALIZED);
}

TEST(H265SoftDecoderLog, LevelsAndRefusedFormats)
{
    vme_test::TraceCapture capture(4);
    vme_engine::H265SoftDecoderLog(nullptr, 1, "library says %d\n", 41);
    vme_engine::H265SoftDecoderLog(nullptr, 4, "too chatty %d\n", 42);
    vme_engine::H265SoftDecoderLog(nullptr, 7, "too chatty %d\n", 43);
    const std::string tooLong(3000, 'x');
    vme_engine::H265SoftDecoderLog(nullptr, 0, "%s", tooLong.c_str());
    ASSERT_TRUE(capture.Flush());
    EXPECT_EQ(capture.Matching("library says 41").size(), 1u);
    EXPECT_TRUE(capture.Matching("too chatty").empty());
    // Error lines are also delivered at once; count the module's queued
    // lines.
    size_t queued = 0;
    for (const auto &line : capture.Matching("vsprintf_s error")) {
        queued += line.queued == 1 && line.kind == vme_engine::kTraceModule ? 1 : 0;
    }
    EXPECT_EQ(queued, 1u);
    EXPECT_TRUE(capture.Matching("xxxxxxxxxx").empty());
}

// libx265 streams through the wrapper over the own decoder library (its
// real function table): every picture, intra and inter, comes out with its
// own call and equals ffmpeg's picture of its timestamp; streams larger than
// InitDecode's size are refused on every frame, whether the library refuses
// them (past its rounded-up size) or the wrapper does (within the library's
// rounding, past the wrapper's size).
class H265SoftDecoderStreamTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = std::make_unique<dodada_scratch::ScratchDir>("h265_wrapper_streams");
        dodada_fixture::EncodeSettings s;
        s.name = "h265_small";
        s.codec = dodada_fixture::VideoCodec::H265;
        s.frames = 8;
        s.keyint = 4;
        s.refs = 2;
        s_small = dodada_fixture::MakeStream(s_dir->Path(), s);
        s.name = "h265_large";
        s.width = 1920;
        s.height = 1080;
        s.frames = 2;
        s.keyint = 30;
        s.refs = 1;
        s_large = dodada_fixture::MakeStream(s_dir->Path(), s);
        // The library rounds its size up to whole 64-sample blocks: a
        // 176x144 decoder takes 160 rows, the wrapper does not.
        s.name = "h265_taller";
        s.width = 176;
        s.height = 160;
        s_taller = dodada_fixture::MakeStream(s_dir->Path(), s);
    }
    static void TearDownTestSuite() { s_dir.reset(); }

    // Decodes every access unit; the results in order.
    static std::vector<int32_t> DecodeAll(H265SoftDecoder &decoder, const std::vector<uint8_t> &stream)
    {
        std::vector<int32_t> results;
        uint32_t ts = 0;
        for (const auto &unit : dodada_fixture::SplitAccessUnits(stream, dodada_fixture::VideoCodec::H265)) {
            std::vector<uint8_t> bytes = unit;
            EncodedImage image;
            image._buffer = bytes.data();
            image._length = static_cast<uint32_t>(bytes.size());
            image._timeStamp = ts += 3000;
            image._completeFrame = 1;
            vme_engine::DecoderOutputInfo info;
            results.push_back(decoder.Decode(image, info, 0, nullptr, 0, 0));
        }
        return results;
    }

    // Each access unit's picture as 'I' (IDR) or 'P' (a trailing picture
    // whose first slice is a P slice), read from the first slice header:
    // first_slice_segment_in_pic_flag, no_output_of_prior_pics_flag for
    // IDR, slice_pic_parameter_set_id, slice_type (the encoder writes no
    // extra slice header bits); '?' for anything else.
    static std::string PictureKinds(const std::vector<uint8_t> &stream)
    {
        std::string kinds;
        for (const auto &unit : dodada_fixture::SplitAccessUnits(stream, dodada_fixture::VideoCodec::H265)) {
            for (size_t i = 0; i + 8 < unit.size(); ++i) {
                const int type = (unit[i + 3] >> 1) & 0x3F;
                if (unit[i] != 0 || unit[i + 1] != 0 || unit[i + 2] != 1 || type >= 32) {
                    continue;
                }
                size_t bit = (i + 5) * 8;
                auto read = [&unit, &bit] {
                    const size_t at = bit++;
                    return at / 8 < unit.size() ? (unit[at / 8] >> (7 - at % 8)) & 1 : 0;
                };
                auto readUe = [&read] {
                    int zeros = 0;
                    while (read() == 0 && zeros < 16) {
                        ++zeros;
                    }
                    int value = 1;
                    for (int z = 0; z < zeros; ++z) {
                        value = value * 2 + read();
                    }
                    return value - 1;
                };
                const bool idr = type == 19 || type == 20;
                const bool first = read() == 1;
                if (idr) {
                    (void)read();
                }
                (void)readUe();
                const int sliceType = first ? readUe() : -1;
                kinds += idr && sliceType == 2 ? 'I' : type == 1 && sliceType == 1 ? 'P' : '?';
                break;
            }
        }
        return kinds;
    }

    static std::unique_ptr<dodada_scratch::ScratchDir> s_dir;
    static std::vector<uint8_t> s_small;
    static std::vector<uint8_t> s_large;
    static std::vector<uint8_t> s_taller;
};

std::unique_ptr<dodada_scratch::ScratchDir> H265SoftDecoderStreamTest::s_dir;
std::vector<uint8_t> H265SoftDecoderStreamTest::s_small;
std::vector<uint8_t> H265SoftDecoderStreamTest::s_large;
std::vector<uint8_t> H265SoftDecoderStreamTest::s_taller;

TEST_F(H265SoftDecoderStreamTest, IntraAndInterPicturesEqualFfmpegs)
{
    ASSERT_FALSE(s_small.empty());
    // Two IDR pictures, each followed by three P pictures.
    EXPECT_EQ(PictureKinds(s_small), "IPPPIPPP");
    vme_test::DecodedPictureSink sink;
    H265SoftDecoder decoder;
    decoder.RegisterDecodeCompleteCallback(&sink);
    ASSERT_EQ(decoder.InitDecode(Settings(176, 144), 1), 0);
    for (int32_t r : DecodeAll(decoder, s_small)) {
        EXPECT_EQ(r, 0);
    }
    EXPECT_EQ(decoder.TimedDecodes(), 8u);
    const std::vector<std::string> expected = dodada_fixture::FfmpegFrameMd5(
        s_dir->Path(), "h265_small_ref", {"-f", "hevc", "-i", s_dir->Path() + "/h265_small.h265"}, 20000);
    ASSERT_EQ(expected.size(), 8u);
    ASSERT_EQ(sink.pictures.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(Md5Hex(sink.pictures[i].i420), expected[i]) << "picture " << i;
        EXPECT_EQ(sink.pictures[i].timeStamp, 3000u * (i + 1));
        EXPECT_EQ(sink.pictures[i].width, 176u);
    }
    EXPECT_EQ(decoder.LastTimestamp(), 24000u);
}

TEST_F(H265SoftDecoderStreamTest, LargerStreamsAreRefusedOnEveryFrame)
{
    struct Case {
        const std::vector<uint8_t> *stream;
        uint16_t width;
        uint16_t height;
    };
    const std::vector<Case> cases = {
        {&s_large, 1280, 720},  // past the library's size too
        {&s_taller, 176, 144},  // decoded by the library, refused by the wrapper
    };
    for (const Case &c : cases) {
        ASSERT_FALSE(c.stream->empty());
        vme_test::TraceCapture capture(4);
        vme_test::DecodedPictureSink sink;
        H265SoftDecoder decoder;
        decoder.RegisterDecodeCompleteCallback(&sink);
        ASSERT_EQ(decoder.InitDecode(Settings(c.width, c.height), 1), 0);
        const std::vector<int32_t> results = DecodeAll(decoder, *c.stream);
        ASSERT_EQ(results.size(), 2u);
        for (int32_t r : results) {
            EXPECT_EQ(r, vme_engine::VCM_ERROR) << c.width;
        }
        EXPECT_TRUE(sink.pictures.empty());
        // Only the picture the library decoded reaches the wrapper's check.
        ASSERT_TRUE(capture.Flush());
        EXPECT_EQ(capture.Matching("decode_info.uiDecWidth:176,decode_info.uiDecHeight:160").empty(),
                  c.width != 176);
    }
    // With the size it has, the taller stream decodes.
    vme_test::DecodedPictureSink sink;
    H265SoftDecoder decoder;
    decoder.RegisterDecodeCompleteCallback(&sink);
    ASSERT_EQ(decoder.InitDecode(Settings(176, 160), 1), 0);
    for (int32_t r : DecodeAll(decoder, s_taller)) {
        EXPECT_EQ(r, 0);
    }
    EXPECT_EQ(sink.pictures.size(), 2u);
}

}  // namespace
