// Mixing, down-mixing, the codec description and engine-call reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "audio_engine/api/vme_api_rtp_stats.h"
#include "media_layer/common/media_api.h"
#include "media_layer/audio_settings/media_audio_algo.h"
#include "media_layer/audio/media_audio_common.h"
#include "media_layer/common/media_log.h"
#include "support/logone.h"
#include "media_layer_test_env.h"

namespace {

using media_test::FakeVme;

// A 16-bit PCM frame with its own buffer.
struct Pcm {
    // Owns the memory that frame.pBuffer points into. Resizing it later, or copying a Pcm, would
    // leave a frame pointing at the wrong buffer.
    std::vector<int16_t> samples;
    MediaAudioFrame frame{};

    // Describes the data as used bytes inside a buffer that may be larger. Six values in 3
    // channels give 2 samples per channel and 12 bytes. Empty data with capacity 160 gives an
    // output frame of length 0 with 320 bytes of room.
    Pcm(std::vector<int16_t> data, size_t capacitySamples, int32_t channels = 1) : samples(std::move(data))
    {
        // Taken before the resize, which pads with zeros that must not count as audio.
        const size_t used = samples.size();
        // The larger of the two sizes is used, so a small capacity never cuts the data. The resize
        // may move the buffer, so the frame's pointer is taken after it.
        samples.resize(std::max(capacitySamples, used));
        frame.eFrameType = 0;
        frame.iSamples = static_cast<int32_t>(used / static_cast<size_t>(channels));
        frame.iSamplesPerSec = 16000;
        frame.iBytesPerSample = 2;
        frame.iChannels = channels;
        frame.pBuffer = reinterpret_cast<uint8_t *>(samples.data());
        frame.uiDataLen = static_cast<uint32_t>(used * 2);
        frame.uiBufferLen = static_cast<uint32_t>(samples.size() * 2);
    }
};

// Gives each position its own value as long as the range fits 16 bits, so a copy shifted by one
// sample would be noticed. Ramp(320, -100, 1) runs from -100 to 219.
std::vector<int16_t> Ramp(size_t count, int16_t start, int16_t step)
{
    std::vector<int16_t> out(count);
    for (size_t i = 0; i < count; ++i) {
        out[i] = static_cast<int16_t>(start + static_cast<int16_t>(i) * step);
    }
    return out;
}

struct MixSampleCase {
    const char *name;
    int16_t destination;
    int16_t source;
    int16_t mixed;
};

class MixSampleTest : public ::testing::TestWithParam<MixSampleCase> {};

// One-sample frames take the value through the whole frame mix. The direct call then passes the
// two samples in the other order and must agree.
TEST_P(MixSampleTest, MixesOneSampleThroughTheFrameMix)
{
    const MixSampleCase &c = GetParam();
    Pcm dst({c.destination}, 1);
    Pcm src({c.source}, 1);
    ASSERT_EQ(MEDIA_AudioMix(&src.frame, &dst.frame), 0U);
    EXPECT_EQ(dst.samples[0], c.mixed);
    EXPECT_EQ(Audio_MixSample(c.source, c.destination), c.mixed) << "the rule is symmetric";
}

// For equal signs the rows fit the sum drawn back by product / full scale: 20000 + 20000 -
// 400000000 / 32767 = 40000 - 12207 = 27793. Full scale mixed with full scale therefore stays at
// full scale and does not wrap. For small values the product term vanishes, as in 100 + 200 = 300.
// Opposite signs cannot overflow and are simply added.
INSTANTIATE_TEST_SUITE_P(
    Samples, MixSampleTest,
    ::testing::Values(MixSampleCase{"BothPositive", 20000, 20000, 27793},
                      MixSampleCase{"BothNegative", -20000, -20000, -27793},
                      MixSampleCase{"OppositeSignsAddPlainly", 30000, -30000, 0},
                      MixSampleCase{"OppositeSignsSmall", -1200, 500, -700},
                      MixSampleCase{"FullScalePositive", 32767, 32767, 32767},
                      MixSampleCase{"FullScaleNegative", -32768, -32768, -32768},
                      MixSampleCase{"ZeroKeepsTheOther", 0, -12345, -12345},
                      MixSampleCase{"SmallPositive", 100, 200, 300}),
    [](const auto &info) { return std::string(info.param.name); });

// The first 160 samples have a partner and are mixed. The other 160 have none and are taken over
// as they are, which doubles the length from 320 to 640 bytes.
TEST(AudioMixTest, ALongerSourceIsMixedThenCopied)
{
    Pcm dst(std::vector<int16_t>(160, 1000), 320);  // 320 bytes in a 640-byte buffer
    const std::vector<int16_t> source = Ramp(320, -100, 1);
    Pcm src(source, 320);
    ASSERT_EQ(MEDIA_AudioMix(&src.frame, &dst.frame), 0U);
    EXPECT_EQ(dst.frame.uiDataLen, 640U);
    // The fatal check stops at the first wrong sample and prints its index, which avoids a long
    // run of failures.
    for (size_t i = 0; i < 160; ++i) {
        // The expected value comes from the sample function itself, so this loop checks positions.
        // The arithmetic is pinned by the table of single samples.
        ASSERT_EQ(dst.samples[i], Audio_MixSample(1000, source[i])) << i;
    }
    for (size_t i = 160; i < 320; ++i) {
        ASSERT_EQ(dst.samples[i], source[i]) << i;
    }
}

// The mixed frame takes the source's length, so the destination shrinks from 640 to 320 bytes.
// Both ends of the mixed part are checked, and then the first sample behind it.
TEST(AudioMixTest, AShorterSourceCutsTheFrameToItsLength)
{
    Pcm dst(std::vector<int16_t>(320, 500), 320);
    Pcm src(std::vector<int16_t>(160, 700), 160);
    ASSERT_EQ(MEDIA_AudioMix(&src.frame, &dst.frame), 0U);
    EXPECT_EQ(dst.frame.uiDataLen, 320U);
    EXPECT_EQ(dst.samples[0], Audio_MixSample(500, 700));
    EXPECT_EQ(dst.samples[159], Audio_MixSample(500, 700));
    EXPECT_EQ(dst.samples[160], 500) << "past the frame, untouched";
}

// A row holds a function that breaks a pair of frames which would otherwise mix. A plain function
// pointer is enough because the lambdas capture nothing.
struct MixRefusal {
    const char *name;
    void (*spoil)(MediaAudioFrame &source, MediaAudioFrame &destination);
};

class MixRefusalTest : public ::testing::TestWithParam<MixRefusal> {};

TEST_P(MixRefusalTest, IsRefusedAndChangesNothing)
{
    Pcm dst(std::vector<int16_t>(8, 11), 8);
    Pcm src(std::vector<int16_t>(8, 22), 8);
    GetParam().spoil(src.frame, dst.frame);
    // Copied after the spoiling, so the comparison shows only what the refused call changed, in
    // the frame's fields as well as in its samples.
    const MediaAudioFrame before = dst.frame;
    const std::vector<int16_t> samplesBefore = dst.samples;
    EXPECT_EQ(MEDIA_AudioMix(&src.frame, &dst.frame), MEDIA_ERR_INVALID);
    EXPECT_EQ(std::memcmp(&before, &dst.frame, sizeof(before)), 0);
    EXPECT_EQ(dst.samples, samplesBefore);
}

// Both frames start with 8 samples, which is 16 bytes. A 14-byte destination cannot take 16, and
// its own length is lowered too so that it stays valid in itself. A source of 16 bytes in a
// 10-byte buffer is refused. For the destination length of 20 in a 16-byte buffer, the source is
// cut to 4 bytes so that it fits and only the destination is at fault. Lengths 15 and 7 would
// split a 16-bit sample.
INSTANTIATE_TEST_SUITE_P(
    Frames, MixRefusalTest,
    ::testing::Values(
        MixRefusal{"EightBitSource", [](MediaAudioFrame &s, MediaAudioFrame &) { s.iBytesPerSample = 1; }},
        MixRefusal{"OtherFrameType", [](MediaAudioFrame &, MediaAudioFrame &d) { d.eFrameType = 1; }},
        MixRefusal{"StereoSource", [](MediaAudioFrame &s, MediaAudioFrame &) { s.iChannels = 2; }},
        MixRefusal{"DestinationTooSmall",
                   [](MediaAudioFrame &, MediaAudioFrame &d) { d.uiBufferLen = 14; d.uiDataLen = 14; }},
        MixRefusal{"SourceLengthPastItsBuffer", [](MediaAudioFrame &s, MediaAudioFrame &) { s.uiBufferLen = 10; }},
        MixRefusal{"DestinationLengthPastItsBuffer",
                   [](MediaAudioFrame &s, MediaAudioFrame &d) { s.uiDataLen = 4; d.uiDataLen = 20; }},
        MixRefusal{"SourceOddLength", [](MediaAudioFrame &s, MediaAudioFrame &) { s.uiDataLen = 15; }},
        MixRefusal{"DestinationOddLength", [](MediaAudioFrame &, MediaAudioFrame &d) { d.uiDataLen = 7; }},
        MixRefusal{"SourceWithoutBuffer", [](MediaAudioFrame &s, MediaAudioFrame &) { s.pBuffer = nullptr; }}),
    [](const auto &info) { return std::string(info.param.name); });

// The other frame is valid each time, so the null pointer is the only ground for refusal, on
// either side.
TEST(AudioMixTest, NullFramesAreRefused)
{
    Pcm frame({1}, 1);
    EXPECT_EQ(MEDIA_AudioMix(nullptr, &frame.frame), MEDIA_ERR_INVALID);
    EXPECT_EQ(MEDIA_AudioMix(&frame.frame, nullptr), MEDIA_ERR_INVALID);
}

TEST(AudioToMonoTest, StereoBecomesTheAverageOfEachPair)
{
    std::vector<int16_t> stereo(320);
    for (size_t i = 0; i < 160; ++i) {
        // The two channels differ in slope and sign, so taking just one of them would show. Pair 2
        // is 20 and -7, whose average 13 / 2 gives 6; pair 0 is 0 and -1, which gives 0.
        stereo[2 * i] = static_cast<int16_t>(i * 10);
        stereo[2 * i + 1] = static_cast<int16_t>(-static_cast<int>(i) * 3 - 1);
    }
    Pcm src(stereo, 320, 2);
    src.frame.iSamplesPerSec = 48000;
    Pcm dst({}, 160);
    // A wrong value on purpose: reading 1 afterwards proves that the call writes the field. The
    // rate works the same way, as the destination starts at 16000 and must end at 48000.
    dst.frame.iChannels = 7;
    ASSERT_EQ(MEDIA_AudioToMono(&src.frame, &dst.frame), 0U);
    // 160 mono samples of 2 bytes are 320 bytes, half of the stereo input.
    EXPECT_EQ(dst.frame.uiDataLen, 320U);
    EXPECT_EQ(dst.frame.iChannels, 1);
    EXPECT_EQ(dst.frame.iSamplesPerSec, 48000);
    EXPECT_EQ(dst.frame.iSamples, 160);
    for (size_t i = 0; i < 160; ++i) {
        ASSERT_EQ(dst.samples[i], (stereo[2 * i] + stereo[2 * i + 1]) / 2) << i;
    }
}

TEST(AudioToMonoTest, ThreeChannelsTruncateTowardZero)
{
    // Two groups of three: the first sums to -2 and the second to 16. Rounding down would turn the
    // first into -1, so the negative sum is the telling one.
    Pcm src({-1, -1, 0, 5, 5, 6}, 6, 3);
    Pcm dst({}, 2);
    ASSERT_EQ(MEDIA_AudioToMono(&src.frame, &dst.frame), 0U);
    EXPECT_EQ(dst.samples[0], 0);  // -2 / 3
    EXPECT_EQ(dst.samples[1], 5);  // 16 / 3
}

struct MonoRefusal {
    const char *name;
    void (*spoil)(MediaAudioFrame &source, MediaAudioFrame &destination);
};

class MonoRefusalTest : public ::testing::TestWithParam<MonoRefusal> {};

// The source holds 4 stereo pairs in 16 bytes, and the destination has exactly the 8 bytes that
// their averages need. Unspoiled, the pair of frames would be accepted.
TEST_P(MonoRefusalTest, IsRefusedAndChangesNothing)
{
    Pcm src(std::vector<int16_t>(8, 22), 8, 2);
    Pcm dst({}, 4);
    GetParam().spoil(src.frame, dst.frame);
    const MediaAudioFrame before = dst.frame;
    EXPECT_EQ(MEDIA_AudioToMono(&src.frame, &dst.frame), MEDIA_ERR_INVALID);
    EXPECT_EQ(std::memcmp(&before, &dst.frame, sizeof(before)), 0);
}

// With two channels a group is 4 bytes, so 14 bytes are three and a half groups although the
// length is even, and 13 splits a sample. A 6-byte destination is short of the 8 needed, and 16
// bytes of data do not fit a 12-byte source buffer.
INSTANTIATE_TEST_SUITE_P(
    Frames, MonoRefusalTest,
    ::testing::Values(
        MonoRefusal{"NoChannels", [](MediaAudioFrame &s, MediaAudioFrame &) { s.iChannels = 0; }},
        MonoRefusal{"EightBit", [](MediaAudioFrame &s, MediaAudioFrame &) { s.iBytesPerSample = 1; }},
        MonoRefusal{"OtherFrameType", [](MediaAudioFrame &s, MediaAudioFrame &) { s.eFrameType = 2; }},
        MonoRefusal{"DestinationTooSmall", [](MediaAudioFrame &, MediaAudioFrame &d) { d.uiBufferLen = 6; }},
        MonoRefusal{"LengthPastTheBuffer", [](MediaAudioFrame &s, MediaAudioFrame &) { s.uiBufferLen = 12; }},
        MonoRefusal{"HalfASampleGroup", [](MediaAudioFrame &s, MediaAudioFrame &) { s.uiDataLen = 14; }},
        MonoRefusal{"OddLength", [](MediaAudioFrame &s, MediaAudioFrame &) { s.uiDataLen = 13; }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(AudioCoderTest, CodecNamesByType)
{
    const std::vector<std::pair<uint32_t, std::string>> cases = {{12, "AAC_LD"}, {14, "opus"}, {13, "unchanged"}};
    for (const auto &[type, expected] : cases) {
        // Filled anew for each type, so the name from one round cannot pass as the result of the
        // next. Type 13 is not known to the function, which leaves the text alone.
        char name[CRTCAudioCoder::kNameLen] = "unchanged";
        CRTCAudioCoder::GetAudioCodecName(type, name, sizeof(name));
        EXPECT_EQ(std::string(name), expected) << "type " << type;
    }
}

struct PacketSizeCase {
    const char *name;
    uint32_t kind;
    uint32_t packetTime;
    uint32_t sampleRate;
    int32_t packetSize;
    int32_t rate;  // -1: untouched
};

class PacketSizeTest : public ::testing::TestWithParam<PacketSizeCase> {};

TEST_P(PacketSizeTest, FollowsTheCodecRules)
{
    const PacketSizeCase &c = GetParam();
    // Both outputs start at -1, a value no size or rate takes, so an output the function leaves
    // alone can be told apart.
    int32_t size = -1;
    int32_t rate = -1;
    AudioCodecPacketSize(c.kind, c.packetTime, c.sampleRate, &size, &rate);
    EXPECT_EQ(size, c.packetSize);
    EXPECT_EQ(rate, c.rate);
}

// For Opus the size is the samples per packet: 48000 * 40 / 1000 = 1920 and 16000 * 60 / 1000 =
// 960. With 44110 at 40 ms it is 882, which is 44110 / 50 and so only 20 ms worth. The Opus rate
// is 48000 for 48000, 31000 for 24000 and 30000 in the other rows. AAC-LD gives 160 here whatever
// the 40 ms and 48000 would suggest. The remaining kind gives 320 at 40 ms and 160 at 30 ms or 0.
INSTANTIATE_TEST_SUITE_P(
    Codecs, PacketSizeTest,
    ::testing::Values(PacketSizeCase{"Opus48kAt40ms", 3, 40, 48000, 1920, 48000},
                      PacketSizeCase{"Opus24kAt20ms", 3, 20, 24000, 480, 31000},
                      PacketSizeCase{"Opus16kAt60ms", 3, 60, 16000, 960, 30000},
                      PacketSizeCase{"OpusRateNotAMultipleOf20", 3, 40, 44110, 882, 30000},
                      PacketSizeCase{"OpusZeroRate", 3, 20, 0, 0, 30000},
                      PacketSizeCase{"AacLd", 8, 40, 48000, 160, -1},
                      PacketSizeCase{"OtherAt40ms", 1, 40, 8000, 320, -1},
                      PacketSizeCase{"OtherAt30ms", 1, 30, 8000, 160, -1},
                      PacketSizeCase{"OtherAtZero", 1, 0, 8000, 160, -1}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(AudioCoderTest, InitParamFillsTheDescription)
{
    MediaChanParam param{};
    param.bEncrypted = 1;
    param.uiBandwidth = 64000;
    MediaAudioChanParam &audio = param.chan.stAudioChanParam;
    audio.enProtocolType = MEDIA_AUDIO_CODEC_AAC_LD;
    audio.ulPayloadType = 101;
    // Zero means not given and ends up as 20 below.
    audio.ulPacketTime = 0;
    // Given in thousands and stored in full, so 48 becomes 48000.
    audio.ulSampleRate = 48;
    audio.ulChannelNum = 1;
    audio.stSvcSendSsrcRange = {1000, 1009};
    // The first member is the switch. While it is 0, the payload type 99 and level 3 are dropped;
    // with 1 further down, both come through.
    audio.stRedInfo = {0, 99, 3};
    // The first and the last byte are marked, so a copy that stops short of the full length is
    // caught.
    audio.aucCodecCfg[0] = 0x5A;
    audio.aucCodecCfg[MEDIA_AUDIO_CODEC_CFG_LEN - 1] = 0xA5;
    CRTCAudioCoder coder;
    CRTCAudioCoder::InitParam(&coder, &param);
    EXPECT_STREQ(coder.m_acCodecName, "AAC_LD");
    EXPECT_EQ(coder.m_uiEngineCodecKind, MEDIA_ENGINE_CODEC_AAC_LD);
    EXPECT_EQ(coder.m_uiSampleRate, 48000U);
    EXPECT_EQ(coder.m_uiPacketTime, 20U);
    EXPECT_EQ(coder.m_ucRedPt, MEDIA_RED_PT_NONE) << "redundancy not used";
    EXPECT_EQ(coder.m_uiRedLevel, 0U);
    EXPECT_EQ(coder.m_uiConstant, 6U);
    EXPECT_EQ(coder.m_uiSendSsrcEnd, 1009U);
    EXPECT_EQ(coder.m_bEncrypted, 1U);
    EXPECT_EQ(coder.m_aucAacLdCfg[0], 0x5A);
    EXPECT_EQ(coder.m_aucAacLdCfg[MEDIA_AUDIO_CODEC_CFG_LEN - 1], 0xA5);

    // The same parameters are used again with three changes. The marked codec bytes are still in
    // them, so the zero expected at the end shows that the block was not copied for Opus.
    audio.enProtocolType = MEDIA_AUDIO_CODEC_OPUS;
    audio.ulPacketTime = 40;
    audio.stRedInfo = {1, 99, 3};
    // A fresh coder, so nothing from the AAC-LD round can be mistaken for a result of this one.
    CRTCAudioCoder opus;
    CRTCAudioCoder::InitParam(&opus, &param);
    EXPECT_STREQ(opus.m_acCodecName, "opus");
    EXPECT_EQ(opus.m_uiEngineCodecKind, MEDIA_ENGINE_CODEC_OPUS);
    EXPECT_EQ(opus.m_ucRedPt, 99);
    EXPECT_EQ(opus.m_uiRedLevel, 3U);
    EXPECT_EQ(opus.m_aucAacLdCfg[0], 0) << "the AAC-LD block only for AAC-LD";
}

TEST(EngineCallTest, EncodingSwitchAndFailureReportWithTheEngineLastError)
{
    dodada_test::TempDir dir("media_vme");
    // The log has to be open before the failing call, since the report being tested is a line in
    // this file.
    ASSERT_EQ(MediaLogInit(MEDIA_LOG_DEBUG, 1024, dir.Join("rtc_media.log").c_str()), 0);
    FakeVme engine;
    EXPECT_EQ(AudioEnableEncoding(1), 0U);
    // Any value would do for the return code, but the recorded call shows that 7 reaches the
    // engine as 0 and not as an enabled switch.
    EXPECT_EQ(AudioEnableEncoding(7), 0U);
    // Only the call with argument 1 is made to fail, and 5 is set as the engine's last error, the
    // number that must appear in the log.
    engine.Fail("VME_EnableEncoding(1)", 5);
    EXPECT_EQ(AudioEnableEncoding(1), MEDIA_ERR_INVALID);
    EXPECT_EQ(engine.Calls(), (std::vector<std::string>{"VME_EnableEncoding(1)", "VME_EnableEncoding(0)",
                                                          "VME_EnableEncoding(1)"}));
    // Called with result 0 while the log is still open, so the name's absence from the file means
    // that success writes nothing.
    VMEApiCallError(0, "VME_Nothing");
    (void)MediaLogExit();
    // Read only after the log was closed, so that the lines written before are in the file.
    const std::string text = dodada_test::ReadFileText(dir.Join("rtc_media.log"));
    EXPECT_NE(text.find("VME api call error:<"), std::string::npos) << text;
    EXPECT_NE(text.find("> err>>VME_EnableEncoding:ret(5)"), std::string::npos) << text;
    EXPECT_EQ(text.find("VME_Nothing"), std::string::npos) << "a 0 result reports nothing";
}

// Volume 25 becomes scale 2.5 and 100 becomes 10.0. The value 101 is neither clamped nor turned
// away beforehand: it reaches the engine as 10.1 and fails only because the fake was told to fail.
TEST(EngineCallTest, VolumeScalesAreTenthsOfTheVolume)
{
    FakeVme engine;
    EXPECT_EQ(MEDIA_AdjustPlaybackVolume(25), 0U);
    EXPECT_EQ(MEDIA_AdjustRecordingVolume(100), 0U);
    engine.Fail("VME_SetMicVolumeScale", 2);
    EXPECT_EQ(MEDIA_AdjustRecordingVolume(101), MEDIA_ERR_INVALID);
    EXPECT_EQ(engine.Scales(), (std::vector<float>{2.5F, 10.0F, 10.1F}));
}

TEST(EngineCallTest, BuiltInTableNamesTheEngine)
{
    // No fake engine is set up in this test, so the table's pointers are compared with the real
    // engine functions.
    const MediaVmeOps *ops = MediaVmeDefault();
    EXPECT_EQ(ops->VME_Init, &VME_Init);
    EXPECT_EQ(ops->VME_GetLastError, &VME_GetLastError);
    EXPECT_EQ(ops->VME_EnableEncoding, &VME_EnableEncoding);
    EXPECT_EQ(ops->VME_OpenResample, &VME_OpenResample);
    // The engine refuses the resampler while it is not initialised.
    void *handle = nullptr;
    EXPECT_EQ(ops->VME_OpenResample(48000, 16000, &handle), -1);
    // The refused call must leave the caller's handle null, so it cannot be mistaken for an open
    // resampler.
    EXPECT_EQ(handle, nullptr);
}

TEST(LogOneFormatTimeTest, WritesTheLocalTimeOrRefusesAShortBuffer)
{
    // The text is 23 characters, with the date before the blank at 10, the time before the point
    // at 19 and three digits after it. With the terminator it fills these 24 bytes exactly.
    char text[24] = {};
    ASSERT_EQ(LogOne_FormatTime(text, sizeof(text)), 0);
    EXPECT_EQ(std::strlen(text), 23U);
    EXPECT_EQ(text[4], '-');
    EXPECT_EQ(text[10], ' ');
    EXPECT_EQ(text[19], '.');
    // One byte short of what is needed. It starts with "x" so that the emptied text is seen to be
    // the function's work.
    char shortText[23] = "x";
    EXPECT_EQ(LogOne_FormatTime(shortText, sizeof(shortText)), -1);
    EXPECT_EQ(shortText[0], '\0');
    EXPECT_EQ(LogOne_FormatTime(nullptr, 24), -1);
}

}  // namespace
