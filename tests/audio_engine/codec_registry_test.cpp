/*
 * Drives the codec manager through its global calls, first with opus registered, then through the
 * engine's start and stop, and last with nothing registered. The manager has no handle, so tests
 * share one registry and the fixture creates, fills and deletes it around each of its tests. A
 * parameter record flows from the defaults through the encoder check, which may rewrite it, into
 * the codec info that initialises an encoder and a decoder. The round trip then follows speech
 * along that path and compares what comes out with what went in.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "audio_engine/api/vme_api.h"
#include "audio_engine/codec/codec_registry.h"
#include "common/temp_dir.h"
#include "common/speech_fixture.h"

namespace {

// Needs opus to be registered already: on an empty registry the defaults call returns not found
// and the record keeps nothing but its name and rate. A failure is recorded without stopping the
// calling test.
VME_CODEC_PARAMS_STRU OpusRecord(int32_t rate)
{
    VME_CODEC_PARAMS_STRU codec{};
    std::strcpy(codec.cCodecName, "opus");
    codec.iSampleFreq = rate;
    EXPECT_EQ(VME_Codec_Mgr_GetDefaultParams(&codec, nullptr), 0u);
    return codec;
}

// Creation must come before registration. If either fails in SetUp, GoogleTest skips the test body
// but still runs TearDown, so the registry is deleted in both cases.
class CodecRegistry : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(VME_Codec_Mgr_Create(nullptr), 0u);
        ASSERT_EQ(VME_Codec_Mgr_CallBackRegCodec(nullptr), 0u);
    }
    void TearDown() override { VME_Codec_Mgr_Delete(); }
};

TEST_F(CodecRegistry, OneOpusEntry)
{
    int32_t count = 0;
    ASSERT_EQ(VME_Codec_Mgr_GetSupportNum(&count), 0u);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(VME_Codec_Mgr_GetSupportNum(nullptr), VME_CODEC_MGR_ERR_NULL);

    VME_CODEC_PARAMS_STRU codec{};
    // The rate is an input as well as an output: it selects the description that the defaults come
    // from. Here 960 samples at 48000 Hz make a 20 ms packet.
    codec.iSampleFreq = 48000;
    // Filled with 7 so that the -1 read back below proves both options were written by the call.
    VME_ENC_MODE_STRU options{{7, 7}};
    ASSERT_EQ(VME_Codec_Mgr_GetDefaultInfo(0, &codec, &options), 0u);
    EXPECT_STREQ(codec.cCodecName, "opus");
    EXPECT_EQ(codec.iSampleFreq, 48000);
    EXPECT_EQ(codec.iPayloadType, 112);
    EXPECT_EQ(codec.iRate, 64000);
    EXPECT_EQ(codec.iPacketSize, 960);
    EXPECT_EQ(codec.iChannels, 1);
    EXPECT_EQ(options.iOption[0], -1) << "DTX not set at 48 kHz";
    EXPECT_EQ(options.iOption[1], -1);
    EXPECT_EQ(VME_Codec_Mgr_GetDefaultInfo(1, &codec, nullptr), VME_CODEC_MGR_ERR_INVALID);
    EXPECT_EQ(VME_Codec_Mgr_GetDefaultInfo(0, nullptr, nullptr), VME_CODEC_MGR_ERR_NULL);

    // Any other rate picks the 16 kHz description.
    codec.iSampleFreq = 8000;
    // The options pointer may be null, unlike the record. The requested 8000 is overwritten with
    // 16000, so a caller has to read the rate back; 320 samples are again 20 ms.
    ASSERT_EQ(VME_Codec_Mgr_GetDefaultInfo(0, &codec, nullptr), 0u);
    EXPECT_EQ(codec.iSampleFreq, 16000);
    EXPECT_EQ(codec.iPacketSize, 320);
}

TEST_F(CodecRegistry, UnknownCodecs)
{
    // A non-null dummy that must not be dereferenced. Finding null afterwards shows that a failed
    // lookup clears the caller's pointer instead of leaving a stale one.
    VME_CODEC_INST_STRU *holder = reinterpret_cast<VME_CODEC_INST_STRU *>(0x1);
    EXPECT_EQ(VME_Codec_Mgr_GetCodec("PCMA", &holder), VME_CODEC_MGR_ERR_NOT_FOUND);
    EXPECT_EQ(holder, nullptr);
    VME_CODEC_PARAMS_STRU codec{};
    std::strcpy(codec.cCodecName, "G729");
    VME_CODEC_INFO_STRU info{};
    EXPECT_EQ(VME_Codec_Mgr_FindInfo(&codec, &info), VME_CODEC_MGR_ERR_NOT_FOUND);
    EXPECT_EQ(VME_Codec_Mgr_CheckEncParams(&codec), VME_CODEC_MGR_ERR_NOT_FOUND);
}

// Each case starts from a valid default record and changes at most one field, so a refusal can be
// traced to that field. The change is a plain function pointer, which works because the lambdas
// capture nothing.
struct CheckCase {
    std::string name;
    int32_t rate;
    void (*change)(VME_CODEC_PARAMS_STRU &);
    uint32_t expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const CheckCase &c, std::ostream *os)
{
    *os << c.name;
}

class CodecRegistryCheck : public CodecRegistry, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(CodecRegistryCheck, EncoderRecord)
{
    // The defaults come first and the change second; the other way round, the defaults call could
    // overwrite the value under test.
    VME_CODEC_PARAMS_STRU codec = OpusRecord(GetParam().rate);
    GetParam().change(codec);
    EXPECT_EQ(VME_Codec_Mgr_CheckEncParams(&codec), GetParam().expected);
}

// At 16 kHz, packets of 640 and 960 samples are 40 and 60 ms and pass, while 400 (25 ms) and 1280
// (80 ms) are refused; 2880 at 48 kHz is 60 ms again. The last case changes the rate after the
// defaults were filled in: the defaults call quietly turns 8000 into 16000, but the check refuses
// it.
INSTANTIATE_TEST_SUITE_P(
    Records, CodecRegistryCheck,
    ::testing::Values(
        CheckCase{"Defaults16k", 16000, [](auto &) {}, 0},
        CheckCase{"Packet640", 16000, [](auto &c) { c.iPacketSize = 640; }, 0},
        CheckCase{"Packet960", 16000, [](auto &c) { c.iPacketSize = 960; }, 0},
        CheckCase{"Packet400", 16000, [](auto &c) { c.iPacketSize = 400; }, VME_CODEC_MGR_ERR_INVALID},
        CheckCase{"Packet1280", 16000, [](auto &c) { c.iPacketSize = 1280; }, VME_CODEC_MGR_ERR_INVALID},
        CheckCase{"Packet2880At48k", 48000, [](auto &c) { c.iPacketSize = 2880; }, 0},
        CheckCase{"PayloadType120", 16000, [](auto &c) { c.iPayloadType = 120; }, 0},
        CheckCase{"PayloadType8", 16000, [](auto &c) { c.iPayloadType = 8; }, VME_CODEC_MGR_ERR_INVALID},
        CheckCase{"PayloadType128", 16000, [](auto &c) { c.iPayloadType = 128; }, VME_CODEC_MGR_ERR_INVALID},
        CheckCase{"RateLevelThree", 16000, [](auto &c) { c.iRate = 3; }, 0},
        CheckCase{"RateNotListed", 16000, [](auto &c) { c.iRate = 16000; }, VME_CODEC_MGR_ERR_INVALID},
        CheckCase{"TwoChannels", 16000, [](auto &c) { c.iChannels = 2; }, VME_CODEC_MGR_ERR_INVALID},
        CheckCase{"FecTwo", 16000, [](auto &c) { c.ucFec = 2; }, VME_CODEC_MGR_ERR_INVALID},
        CheckCase{"FecNotSet", 16000, [](auto &c) { c.ucFec = 255; }, 0},
        CheckCase{"Loss101", 16000, [](auto &c) { c.ucLossPercent = 101; }, VME_CODEC_MGR_ERR_INVALID},
        CheckCase{"Rate8000UsesTheSixteenKilohertzDescription", 16000,
                  [](auto &c) { c.iSampleFreq = 8000; }, VME_CODEC_MGR_ERR_INVALID}),
    [](const auto &info) { return info.param.name; });

// The check writes to its argument. A small iRate is a zero-based index into the rate list, so 3
// becomes 15000, and the real bit rate is in the record only after the check.
TEST_F(CodecRegistry, RateLevelIndexIsReplacedInPlace)
{
    VME_CODEC_PARAMS_STRU codec = OpusRecord(16000);
    codec.iRate = 3;
    ASSERT_EQ(VME_Codec_Mgr_CheckEncParams(&codec), 0u);
    EXPECT_EQ(codec.iRate, 15000) << "the fourth level of the 16 kHz list";
}

TEST_F(CodecRegistry, CodecInfoForTheSlots)
{
    VME_CODEC_PARAMS_STRU codec = OpusRecord(24000);
    codec.iRate = 26000;
    codec.iComplexity = 2;
    codec.ucFec = 1;
    codec.ucLossPercent = 15;
    // The first option arrives as dtx and the second as secondSwitch; the differing values 1 and 0
    // would reveal a swap.
    const VME_ENC_MODE_STRU options{{1, 0}};
    VME_CODEC_INFO_STRU info{};
    ASSERT_EQ(VME_Codec_Mgr_GetCodecInfo(&codec, &options, &info), 0u);
    EXPECT_EQ(info.sampleRate, 24000);
    EXPECT_EQ(info.encBitRate, 26000);
    EXPECT_EQ(info.complexity, 2u);
    EXPECT_EQ(info.fec, 1);
    EXPECT_EQ(info.lossPercent, 15);
    EXPECT_EQ(info.dtx, 1);
    EXPECT_EQ(info.secondSwitch, 0);
    EXPECT_EQ(VME_Codec_Mgr_GetCodecInfo(nullptr, nullptr, &info), VME_CODEC_MGR_ERR_NULL);
}

// Uses no fixture because VME_Init has to create and fill the registry itself. iParaNum tells the
// engine how many fields of the parameters count, and the codec field is the sixth.
TEST(CodecRegistryEngine, InitRegistersOpusAndTerminateClears)
{
    dodada_test::TempDir logs("registry");
    VME_INIT_PARAMS_STRU params{};
    params.iParaNum = 6;
    // The copy stops one byte short of the array, and the zeroed struct supplies the terminator
    // even for a path that fills it.
    std::strncpy(params.szLogPath, logs.Path().c_str(), sizeof(params.szLogPath) - 1);
    ASSERT_EQ(VME_Init(&params), 0);
    int32_t count = 0;
    ASSERT_EQ(VME_Codec_Mgr_GetSupportNum(&count), 0u);
    EXPECT_EQ(count, 1);
    VME_CODEC_PARAMS_STRU codec{};
    ASSERT_EQ(VME_Codec_Mgr_GetDefaultInfo(0, &codec, nullptr), 0u);
    EXPECT_STREQ(codec.cCodecName, "opus");
    EXPECT_EQ(VME_Codec_Mgr_GetDefaultInfo(1, &codec, nullptr), VME_CODEC_MGR_ERR_INVALID);
    ASSERT_EQ(VME_Terminate(), 0);
    // Asking for the count after termination still succeeds and gives 0, rather than an error.
    ASSERT_EQ(VME_Codec_Mgr_GetSupportNum(&count), 0u);
    EXPECT_EQ(count, 0);

    // Without the codec field (fewer than six parameters) nothing registers.
    params.iParaNum = 5;
    ASSERT_EQ(VME_Init(&params), 0);
    ASSERT_EQ(VME_Codec_Mgr_GetSupportNum(&count), 0u);
    EXPECT_EQ(count, 0);
    ASSERT_EQ(VME_Terminate(), 0);
}

TEST(CodecRegistryEmpty, EveryLookupFails)
{
    VME_Codec_Mgr_Create(nullptr);
    VME_CODEC_PARAMS_STRU codec{};
    std::strcpy(codec.cCodecName, "opus");
    codec.iSampleFreq = 16000;
    VME_CODEC_INFO_STRU info{};
    EXPECT_EQ(VME_Codec_Mgr_FindInfo(&codec, &info), VME_CODEC_MGR_ERR_NOT_FOUND);
    EXPECT_EQ(VME_Codec_Mgr_GetDefaultParams(&codec, nullptr), VME_CODEC_MGR_ERR_NOT_FOUND);
    EXPECT_EQ(VME_Codec_Mgr_CheckEncParams(&codec), VME_CODEC_MGR_ERR_NOT_FOUND);
    EXPECT_EQ(VME_Codec_Mgr_GetCodecInfo(&codec, nullptr, &info), VME_CODEC_MGR_ERR_NOT_FOUND);
    VME_CODEC_INST_STRU *holder = nullptr;
    EXPECT_EQ(VME_Codec_Mgr_GetCodec("opus", &holder), VME_CODEC_MGR_ERR_NOT_FOUND);
    // Index 0, valid once opus is registered, fails here with the same error as the higher ones.
    for (uint32_t index : {0u, 1u, 15u, 16u}) {
        EXPECT_EQ(VME_Codec_Mgr_GetDefaultInfo(index, &codec, nullptr), VME_CODEC_MGR_ERR_INVALID) << index;
    }
}

// Opus round trip through the registry: instance, settings and slots as
// the send and receive streams use them.
class CodecRegistryRoundTrip : public CodecRegistry, public ::testing::WithParamInterface<int32_t> {};

TEST_P(CodecRegistryRoundTrip, SpeechComesBack)
{
    const int32_t rate = GetParam();
    const std::vector<int16_t> speech = dodada_test::MakeSpeech("Registry round trip.", rate);
    ASSERT_GT(speech.size(), static_cast<size_t>(rate / 2));

    VME_CODEC_PARAMS_STRU codec = OpusRecord(rate);
    // Checked before the codec info is derived, since the check may replace the bit rate in the
    // record.
    ASSERT_EQ(VME_Codec_Mgr_CheckEncParams(&codec), 0u);
    VME_CODEC_INFO_STRU info{};
    ASSERT_EQ(VME_Codec_Mgr_GetCodecInfo(&codec, nullptr, &info), 0u);
    VME_CODEC_INST_STRU *enc = nullptr;
    VME_CODEC_INST_STRU *dec = nullptr;
    ASSERT_EQ(VME_Codec_Mgr_GetCodec("opus", &enc), 0u);
    ASSERT_EQ(VME_Codec_Mgr_GetCodec("opus", &dec), 0u);
    // Creation takes the holder, while every later operation takes the instance inside it. Both
    // sides must be created and then initialised with the same info before the first packet.
    ASSERT_EQ(enc->ops->encCreate(enc), 0);
    ASSERT_EQ(dec->ops->decCreate(dec), 0);
    ASSERT_EQ(enc->ops->encCtl(enc->instance, VME_CODEC_CTL_INIT, &info), 0);
    ASSERT_EQ(dec->ops->decCtl(dec->instance, VME_CODEC_CTL_INIT, &info), 0);

    const int frame = codec.iPacketSize;
    std::vector<int16_t> out;
    std::vector<int16_t> buffer(static_cast<size_t>(3 * frame));
    // Integer division drops a trailing partial frame, because each encode call is given exactly
    // one full frame.
    const size_t frames = speech.size() / static_cast<size_t>(frame);
    for (size_t f = 0; f < frames; ++f) {
        std::vector<unsigned char> packet(1500);
        VME_CODEC_ENCODE_STRU e{speech.data() + f * static_cast<size_t>(frame), frame, 0, 0, packet.data(), 0, 0};
        ASSERT_EQ(enc->ops->encode(enc->instance, &e), 0);
        // The encoder's output length tells the decoder how much of the 1500-byte packet is in
        // use.
        VME_CODEC_DECODE_STRU d{buffer.data(), 0, 0, 0, packet.data(), static_cast<uint32_t>(e.outputLength)};
        ASSERT_EQ(dec->ops->decode(dec->instance, &d, 0), 0);
        ASSERT_EQ(d.decodedSamples, frame);
        out.insert(out.end(), buffer.begin(), buffer.begin() + frame);
    }
    // The instances are destroyed before their holders are freed, since the operations table and
    // the instance are both reached through the holder.
    enc->ops->encDestroy(enc->instance);
    dec->ops->decDestroy(dec->instance);
    VME_Codec_Mgr_Free(enc);
    VME_Codec_Mgr_Free(dec);
    VME_Codec_Mgr_Free(nullptr);

    // Cut to the decoded length, which lacks the dropped partial frame, so both signals cover the
    // same stretch of speech.
    const std::vector<int16_t> input(speech.begin(), speech.begin() + static_cast<long>(out.size()));
    // The codec delays its output, so the decoded signal is advanced by the lag before the
    // comparison; a sample-by-sample SNR would collapse without that. The value rate / 50 is 20
    // ms, or 320 samples at 16 kHz.
    const int lag = dodada_test::BestLag(input, out, rate / 50);
    // Measured about 10-12 dB waveform SNR at the default bit rates; 5 dB
    // is far below that and far above a broken path.
    EXPECT_GT(dodada_test::SnrDb(input, std::vector<int16_t>(out.begin() + lag, out.end())), 5.0);
}

INSTANTIATE_TEST_SUITE_P(Rates, CodecRegistryRoundTrip, ::testing::Values(16000, 24000, 48000),
                         [](const auto &info) { return "At" + std::to_string(info.param) + "Hz"; });

}  // namespace
