// The video codec configuration over scripted engine codec lists: the
// derived capabilities, the texture bits, the per-layer encoder choice, the
// strategy's queries and a failed reload that keeps the capabilities.
#include <gtest/gtest.h>

#include <vector>

#include "media_fake_video_engine.h"
#include "media_layer/engine/media_video_codec_config.h"
#include "media_layer/session/media_video_member.h"

namespace {

using media_test::FakeVideoEngine;

// Builds one entry of a scripted codec list. Size and rate are always 1920x1080 at 30 fps, so a
// 1280x720 capability in a test cannot come from the entry and must be derived by the
// configuration. The last three arguments fill the reserved words: two texture kinds, then how
// many of them count.
VME_V_CODEC_INFO Codec(uint32_t type, uint32_t instances = 1, uint32_t layers = 1, uint32_t kind0 = 0,
                       uint32_t kind1 = 0, uint32_t kinds = 0)
{
    VME_V_CODEC_INFO info{};
    info.eCodecType = static_cast<VME_V_CODEC_TYPE>(type);
    info.uiMaxWidth = 1920;
    info.uiMaxHeight = 1080;
    info.uiMaxFps = 30;
    info.uiMaxInstanceNum = instances;
    info.uiHierarchicalLayer = layers;
    info.auiReserved[0] = kind0;
    info.auiReserved[1] = kind1;
    info.auiReserved[2] = kinds;
    return info;
}

class CodecConfigTest : public ::testing::Test {
protected:
    // The configuration object outlives the fixture, so its state is put back here. The count
    // script is reset before the reload, because a failed count would make that reload keep the
    // old capabilities for the next test.
    void TearDown() override
    {
        MediaVideoSetNetAdaptMode(0);
        engine_.SetCodecs({});
        engine_.Script("VME_V_Engine_GetCodecCount", 0);
        // An empty list keeps the capabilities: load a plain one last.
        Load({Codec(1000), Codec(2000)});
    }
    void Load(std::vector<VME_V_CODEC_INFO> codecs)
    {
        engine_.SetCodecs(std::move(codecs));
        config().LoadCodecConfig();
    }
    static CRTCVideoCodecConfigSingleton &config() { return RTCVideoCodecConfig(); }
    // Index 0 is H.264 and index 1 is H.265. The buffer starts zeroed, so an entry the call leaves
    // alone reads as not valid.
    static std::vector<VideoCodecCapsEntry> Caps()
    {
        std::vector<VideoCodecCapsEntry> caps(2);
        // EXPECT is used because a fatal ASSERT cannot stand in a function that returns a value.
        EXPECT_EQ(config().GetVideoCodecCaps(caps.data()), 0);
        return caps;
    }

    FakeVideoEngine engine_;
};

TEST_F(CodecConfigTest, SoftwareH264OnlyGivesSmallCapabilitiesAndNoH265)
{
    // The engine also lists H.265 coders; no slot takes them.
    Load({Codec(1000), Codec(2000), Codec(1030, 4), Codec(2030, 4)});
    const auto caps = Caps();
    const VideoCodecCapsEntry h264 = caps[0];
    EXPECT_EQ(h264.isValid, 1U);
    EXPECT_EQ(h264.enProtocolType, 0U);
    EXPECT_EQ(h264.isSupportEncoder, 1U);
    EXPECT_EQ(h264.isSupportHardEncoder, 0U);
    EXPECT_EQ(h264.isSupportDecoder, 1U);
    EXPECT_EQ(h264.uiMaxEncWidth, 1280U);
    EXPECT_EQ(h264.uiMaxEncHeight, 720U);
    EXPECT_EQ(h264.uiMaxEncFramesize, 30U);
    EXPECT_EQ(h264.uiMaxDecWidth, 1280U);
    EXPECT_EQ(h264.uiMaxDecHeight, 720U);
    EXPECT_EQ(h264.isDecoderSupportLtrf, 0U) << "net-adapt mode 0";
    EXPECT_EQ(caps[1].isValid, 0U);
    EXPECT_EQ(caps[1].uiMaxEncWidth, 0U);
    EXPECT_EQ(config().GetCodecSupportTexture(), 0U);
    EXPECT_FALSE(config().IsH265EncoderAvailable());
    EXPECT_EQ(config().H265TableVariant(), 0U);
    EXPECT_EQ(config().GetVideoCodecCaps(nullptr), -1);
}

TEST_F(CodecConfigTest, HardwareCodersRaiseTheSizesAndListTheirTextureKinds)
{
    struct Case {
        const char *name;
        std::vector<VME_V_CODEC_INFO> codecs;
        // Bit 0x1 comes from a hardware encoder and 0x4 from a hardware decoder, so both together
        // give 0x5. The second kind counts only if the count reaches it: kinds {0, 1} with count 2
        // set the bit, with count 1 they do not.
        uint32_t texture;
        uint32_t hardEncoder;
        // Decides the decoder size too. A hardware decoder beside software encoder 1000 leaves
        // both at 1280.
        uint32_t width;
    };
    const Case cases[] = {
        {"encoder, texture second, two kinds", {Codec(1001, 1, 1, 0, 1, 2)}, 0x1, 1, 1920},
        {"encoder, texture second, one kind", {Codec(1001, 1, 1, 0, 1, 1)}, 0x0, 1, 1920},
        {"encoder, texture first, count above two", {Codec(1001, 1, 1, 1, 0, 7)}, 0x1, 1, 1920},
        {"decoder 2001, texture first", {Codec(1000), Codec(2001, 1, 1, 1, 0, 1)}, 0x4, 0, 1280},
        {"decoder 2002, texture second, two kinds", {Codec(1000), Codec(2002, 1, 1, 0, 1, 2)}, 0x4, 0, 1280},
        {"both", {Codec(1001, 1, 1, 1, 0, 1), Codec(2001, 1, 1, 1, 0, 1)}, 0x5, 1, 1920},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each load has to rebuild the texture bits from nothing: the second row expects 0x0
        // straight after the first row's 0x1.
        Load(c.codecs);
        EXPECT_EQ(config().GetCodecSupportTexture(), c.texture);
        const auto caps = Caps();
        EXPECT_EQ(caps[0].isSupportHardEncoder, c.hardEncoder);
        EXPECT_EQ(caps[0].uiMaxEncWidth, c.width);
        EXPECT_EQ(caps[0].uiMaxDecWidth, c.width);
        EXPECT_EQ(caps[0].uiMaxEncHeight, c.width == 1920 ? 1080U : 720U);
        EXPECT_EQ(MediaVideo()->DecoderTextureSupport(), c.texture) << "the video side reads the same bits";
    }
}

TEST_F(CodecConfigTest, EncoderConfigPerProtocolAndSize)
{
    struct Case {
        const char *name;
        std::vector<VME_V_CODEC_INFO> codecs;
        uint32_t protocol;
        int32_t width;
        int32_t height;
        int32_t result;
        EncoderConfig answer;
    };
    // No row expects the call to write 77, so a field that still holds it was not written. The
    // refused H.265 row shows one field already set to 0 before the -1 comes back, while protocol
    // 2 leaves all three alone.
    constexpr EncoderConfig kUntouched{77, 77, 77};
    // Pixel count alone does not pick the scale value: 1280x180 has 230400 pixels and gives 1,
    // while 320x240 has 76800 and gives 3. A single-layer hardware encoder is chosen at 640x480
    // with one instance, but not at 1280x720 with two.
    const Case cases[] = {
        {"one instance, one layer, 640x480", {Codec(1001, 1, 1)}, 0, 640, 480, 0, {1, 0, 0}},
        {"one instance, two layers, 640x480", {Codec(1001, 1, 2)}, 0, 640, 480, 0, {1, 2, 0}},
        {"one instance, 320x240", {Codec(1001, 1, 1)}, 0, 320, 240, 0, {0, 3, 0}},
        {"one instance, 600x449", {Codec(1001, 1, 1)}, 0, 600, 449, 0, {0, 3, 0}},
        {"one instance, 160x160", {Codec(1001, 1, 1)}, 0, 160, 160, 0, {0, 1, 0}},
        {"two instances, one layer", {Codec(1001, 2, 1)}, 0, 1280, 720, 0, {0, 3, 0}},
        {"two instances, two layers", {Codec(1001, 2, 2)}, 0, 1280, 720, 0, {1, 2, 0}},
        {"no instance", {Codec(1001, 0, 2)}, 0, 1280, 720, 0, {0, 3, 0}},
        {"software only, 640x480", {Codec(1000)}, 0, 640, 480, 0, {0, 3, 1}},
        {"software only, 1280x180", {Codec(1000)}, 0, 1280, 180, 0, {0, 1, 1}},
        {"H.265 160x90 without any H.265 coder", {Codec(1000)}, 1, 160, 90, 0, {0, 1, 0}},
        {"H.265 640x360 without an H.265 slot", {Codec(1000), Codec(1030, 4)}, 1, 640, 360, -1, {77, 77, 0}},
        {"protocol 2", {Codec(1001, 1, 1)}, 2, 640, 480, -1, kUntouched},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Load(c.codecs);
        EncoderConfig answer = kUntouched;
        EXPECT_EQ(config().GetEncoderConfig(c.protocol, c.width, c.height, &answer), c.result);
        EXPECT_EQ(answer.bSupportHardEncoder, c.answer.bSupportHardEncoder);
        EXPECT_EQ(answer.uiScalePNum, c.answer.uiScalePNum);
        EXPECT_EQ(answer.bEnableLtrf, c.answer.bEnableLtrf);
    }
}

TEST_F(CodecConfigTest, StrategyQueriesAndHardwareEncoderValues)
{
    VME_V_CODEC_INFO hardware = Codec(1001, 1, 1);
    // The two extension fields get different values so that the test can tell which one
    // HardEncoderCapValue returns for each flag: 1 for false, 0 for true.
    hardware.uiExtParam = 1;
    hardware.ulExtValue = 0;
    Load({hardware, Codec(2000)});
    // Bound to the same object that Load refills, so the second load below is seen through it
    // without asking again.
    const StrategyCodecQueries &queries = config();
    bool present = false;
    // The return value says whether the protocol has an encoder at all, and the flag whether that
    // encoder is hardware. With software coder 1000 alone the call still returns 1 but clears the
    // flag.
    EXPECT_EQ(queries.QueryHardwareEncoder(0, &present), 1);
    EXPECT_TRUE(present);
    // Set to true first, so that the later EXPECT_FALSE proves the flag was written and does not
    // pass on its initial value.
    present = true;
    EXPECT_EQ(queries.QueryHardwareEncoder(1, &present), 0) << "no H.265 encoder slot";
    EXPECT_EQ(queries.QueryHardwareEncoder(5, &present), 0);
    EXPECT_FALSE(present);
    EXPECT_EQ(config().HardEncoderCapValue(1001, false), 1U);
    EXPECT_EQ(config().HardEncoderCapValue(1001, true), 0U);
    EXPECT_EQ(config().HardEncoderCapValue(1000, false), 0U);
    EXPECT_EQ(config().IsHardH264DecoderValid(), 0U);

    Load({Codec(1000), Codec(2000)});
    EXPECT_EQ(queries.QueryHardwareEncoder(0, &present), 1);
    EXPECT_FALSE(present);
}

TEST_F(CodecConfigTest, RtpStackModeLetsTheH264DecoderUseLongTermReferences)
{
    MediaVideoSetNetAdaptMode(1);
    Load({Codec(1000), Codec(2000)});
    EXPECT_EQ(Caps()[0].isDecoderSupportLtrf, 1U);
    EXPECT_EQ(config().IsDecoderSupportLtrf(1), 0U);
    // There is no reload after this change, so the query has to follow the current mode.
    MediaVideoSetNetAdaptMode(2);
    EXPECT_EQ(config().IsDecoderSupportLtrf(0), 0U);
}

TEST_F(CodecConfigTest, AFailedCountKeepsThePreviousCapabilitiesAndAFailedEntryIsSkipped)
{
    // Hardware with a texture kind gives the failed reload something to lose: 1920 wide and
    // texture bit 0x1.
    Load({Codec(1001, 1, 1, 1, 0, 1), Codec(2000)});
    ASSERT_EQ(Caps()[0].uiMaxEncWidth, 1920U);

    engine_.Script("VME_V_Engine_GetCodecCount", VME_V_ERR_NOT_INITED);
    config().LoadCodecConfig();
    const auto kept = Caps();
    EXPECT_EQ(kept[0].uiMaxEncWidth, 1920U);
    EXPECT_EQ(kept[0].isSupportHardEncoder, 1U);
    EXPECT_EQ(config().GetCodecSupportTexture(), 0U) << "the slots and texture bits were cleared";
    // Must come before the empty load, or the failed count would be what keeps the capabilities.
    engine_.Script("VME_V_Engine_GetCodecCount", 0);

    Load({});
    EXPECT_EQ(Caps()[0].uiMaxEncWidth, 1920U) << "an empty list keeps them too";

    // Only index 0 fails, which is where hardware encoder 1001 stands. Software encoder 1000 at
    // index 1 is then the one left, and the drop from 1920 to 1280 shows that this load did
    // replace the capabilities.
    engine_.Script("VME_V_Engine_EnumCodec(0)", VME_V_ERR_INVALID_PARAM);
    Load({Codec(1001), Codec(1000), Codec(2000)});
    const auto skipped = Caps();
    EXPECT_EQ(skipped[0].isSupportHardEncoder, 0U) << "the failed first entry is skipped";
    EXPECT_EQ(skipped[0].isSupportEncoder, 1U);
    EXPECT_EQ(skipped[0].uiMaxEncWidth, 1280U);
    // TearDown reloads through the same fake, and with this script still set its first entry,
    // encoder 1000, would be skipped.
    engine_.Script("VME_V_Engine_EnumCodec(0)", 0);
}

}  // namespace
