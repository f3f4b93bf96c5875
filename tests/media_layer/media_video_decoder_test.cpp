// The decoder channel wrapper over the recording fake engine: one
// parameter call per negotiated payload type with the codec choice and the
// stream's fixed values, the payload count bounded by the arrays, the fixed
// settings, the message and hook registrations and the channel's life.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "media_fake_video_engine.h"
#include "media_layer/common/media_log.h"
#include "media_layer/common/media_types.h"
#include "media_layer/engine/media_video_codec_config.h"
#include "media_layer/video/media_video_decoder.h"

namespace {

using dodada_test::ReadFileText;
using dodada_test::TempDir;
using media_test::FakeVideoEngine;
using Calls = std::vector<std::string>;

// Empty bodies are enough, since these tests check which callbacks are registered and never need
// one to do work.
void OnMsg(uint64_t, int32_t, const void *) {}
void OnHook(uint64_t, uint32_t, VME_V_HOOK_DATA *) {}

class DecoderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        decoder_.reset(CRTCVideoDecoder::CreateDecoder(0));
        ASSERT_NE(decoder_, nullptr);
        // Drops the calls made by the creation, so a test can compare the whole call list with its
        // own steps alone.
        engine_.ClearCalls();
    }
    // Also runs when SetUp fails its assertion, hence the null check. The result of Delete is
    // ignored because a test may have closed the channel already.
    void TearDown() override
    {
        if (decoder_ != nullptr) {
            (void)decoder_->Delete();
        }
        // Emptying the fake's list changes nothing in the configuration until it is reloaded.
        // Without the reload a hardware decoder slot loaded by one test would still steer the
        // codec choice in the next.
        engine_.SetCodecs({});
        RTCVideoCodecConfig().LoadCodecConfig();
    }
    void *Handle() const { return decoder_->GetHandle(); }

    // Declared before the decoder so that it is destroyed after it, and the channel's end still
    // finds an engine.
    FakeVideoEngine engine_;
    std::unique_ptr<CRTCVideoDecoder> decoder_;
};

TEST_F(DecoderTest, OneParameterCallPerPayloadType)
{
    struct Case {
        const char *name;
        std::vector<uint16_t> protocols;
        bool hardwareH264;
        uint32_t dataChannel;
        uint32_t tmmbr;
        uint32_t antiLoss;
        std::vector<uint32_t> types;
        // The data channel row expects 3 and the others 2.
        uint32_t mode;
        // In the order rate, minimum, maximum. They are filled for a data channel only: the first
        // row also passes TMMBR 800 but expects three zeros, while the data channel row expects
        // 800, 64 and 800.
        uint32_t rates[3];
        uint32_t antiPktLoss;
    };
    // An unknown protocol ends the loop without an error. For {1, 2, 0} the first entry gives
    // 2030, the 2 stops the walk, and the final 0 is never set although it would be valid.
    const Case cases[] = {
        {"H.264 then H.265", {0, 1}, false, 0, 800, 0, {2000, 2030}, 2, {0, 0, 0}, 30},
        {"hardware H.264 decoder", {0, 1}, true, 0, 0, 1, {2001, 2030}, 2, {0, 0, 0}, 40},
        {"protocol 2 first: nothing", {2, 0}, false, 0, 0, 0, {}, 2, {0, 0, 0}, 30},
        {"protocol 2 second stops the loop", {1, 2, 0}, false, 0, 0, 0, {2030}, 2, {0, 0, 0}, 30},
        {"data channel TMMBR 800", {0}, false, 1, 800, 0, {2000}, 3, {800, 64, 800}, 30},
        {"no payload types", {}, false, 0, 0, 0, {}, 2, {0, 0, 0}, 30},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.hardwareH264) {
            VME_V_CODEC_INFO hardware{};
            hardware.eCodecType = static_cast<VME_V_CODEC_TYPE>(2001);
            engine_.SetCodecs({hardware});
        } else {
            engine_.SetCodecs({});
        }
        // The codec choice reads the loaded configuration and not the fake's list, so each row
        // reloads. With 2001 listed, H.264 moves from 2000 to 2001, while H.265 gets 2030 in
        // either case without being listed.
        RTCVideoCodecConfig().LoadCodecConfig();
        std::vector<uint16_t> payloads;
        for (size_t i = 0; i < c.protocols.size(); ++i) {
            // Numbered from 100 by position, so the payload type found in a record also shows
            // which entry it came from.
            payloads.push_back(static_cast<uint16_t>(100 + i));
        }
        VideoDecoderInfo info{};
        // In the row without payload types both arrays come from empty vectors and their pointers
        // may be null. The count of 0 is what keeps them from being read.
        info.usPayloadNum = static_cast<uint16_t>(c.protocols.size());
        info.pusPayloadTypes = payloads.data();
        info.pusProtocols = c.protocols.data();
        info.uiWidth = 1280;
        info.uiHeight = 720;
        info.uiSsrc = 0xABCD;
        info.uiTmmbrBitRate = c.tmmbr;
        info.bDataChannel = c.dataChannel;
        info.uiAntiLossMode = c.antiLoss;
        // Records of earlier rows stay in the fake, so the number before the call marks where this
        // row's own records start.
        const size_t before = engine_.Records<VME_V_DEC_PARAMS>("VME_V_Decoder_SetParams").size();
        EXPECT_EQ(decoder_->SetBasicParams(&info), 0U);
        const auto all = engine_.Records<VME_V_DEC_PARAMS>("VME_V_Decoder_SetParams");
        const std::vector<VME_V_DEC_PARAMS> made(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
        // Fatal on a mismatch, because the loop below indexes the expected types by the number of
        // records made.
        ASSERT_EQ(made.size(), c.types.size());
        for (size_t i = 0; i < made.size(); ++i) {
            const VME_V_DEC_PARAMS &p = made[i];
            EXPECT_EQ(p.eCodecType, c.types[i]);
            EXPECT_EQ(p.uiPayloadType, 100 + i) << "in the negotiated order";
            EXPECT_EQ(p.eChannelMode, c.mode);
            EXPECT_EQ(p.bDataChannel, c.dataChannel);
            EXPECT_EQ(p.uiTMMBRBitRate, c.rates[0]);
            EXPECT_EQ(p.uiTMMBRMinBitRate, c.rates[1]);
            EXPECT_EQ(p.uiTMMBRMaxBitRate, c.rates[2]);
            EXPECT_EQ(p.eAntiPktLoss, c.antiPktLoss);
            EXPECT_EQ(p.uiMaxWidth, 1280U);
            EXPECT_EQ(p.uiMaxHeight, 720U);
            EXPECT_EQ(p.bRenderBaseTS, 1U);
            EXPECT_EQ(p.bErrorConcealment, 1U);
            EXPECT_EQ(p.eCodecDataType, 0U);
        }
    }
}

TEST_F(DecoderTest, PayloadCountIsBoundedByThePayloadArrays)
{
    // 40 claimed, 18 held: the arrays are heap blocks of 18 entries, so a
    // read past them would fault.
    auto payloads = std::make_unique<uint16_t[]>(VIDEO_DECODER_MAX_PAYLOADS);
    auto protocols = std::make_unique<uint16_t[]>(VIDEO_DECODER_MAX_PAYLOADS);
    // Every entry gets protocol 0, which the decoder accepts, so nothing but the array bound can
    // end the loop before 40.
    for (uint32_t i = 0; i < VIDEO_DECODER_MAX_PAYLOADS; ++i) {
        payloads[i] = static_cast<uint16_t>(96 + i);
        protocols[i] = 0;
    }
    VideoDecoderInfo info{};
    info.usPayloadNum = 40;
    info.pusPayloadTypes = payloads.get();
    info.pusProtocols = protocols.get();
    EXPECT_EQ(decoder_->SetBasicParams(&info), 0U);
    EXPECT_EQ(engine_.Count("VME_V_Decoder_SetParams"), VIDEO_DECODER_MAX_PAYLOADS);

    engine_.ClearCalls();
    // Three entries are well under the bound, so stopping after one call can only come from the
    // refusal.
    info.usPayloadNum = 3;
    engine_.Script("VME_V_Decoder_SetParams", VME_V_ERR_INVALID_PARAM);
    EXPECT_EQ(decoder_->SetBasicParams(&info), MEDIA_ERR_INVALID) << "a refusal ends the loop";
    EXPECT_EQ(engine_.Count("VME_V_Decoder_SetParams"), 1U);
    engine_.Script("VME_V_Decoder_SetParams", 0);

    VME_V_DEC_PARAMS params{};
    // With a null argument the choice answers 0, whereas SetBasicParams reports a null description
    // as MEDIA_ERR_INVALID. The two results cannot be read the same way.
    EXPECT_EQ(decoder_->ChooseCodecType(0, nullptr, &params), 0U);
    EXPECT_EQ(decoder_->ChooseCodecType(0, &info, nullptr), 0U);
    EXPECT_EQ(decoder_->SetBasicParams(nullptr), MEDIA_ERR_INVALID);
}

TEST_F(DecoderTest, FixedSettings)
{
    EXPECT_EQ(decoder_->SetJBParams(), 0U);
    EXPECT_EQ(decoder_->SetChrParams(), 0U);
    EXPECT_EQ(decoder_->SetFirParams(), 0U);
    EXPECT_EQ(decoder_->SetHarqExtParams(), 0U);
    EXPECT_EQ(decoder_->SetStreamIdParams(), 0U);
    // The value needs more than 32 bits. It is recorded as 73588229205; cut to its low 32 bits it
    // would read 573785173.
    EXPECT_EQ(decoder_->SetStreamID(0x1122334455ULL), 0U);
    EXPECT_EQ(decoder_->SetAssignedTMMBR(700), 0U);
    EXPECT_EQ(decoder_->SetArqParams(300), 0U);
    EXPECT_EQ(decoder_->UpdateRmoteStreamStatus(2), 0U);
    // Succeeds without an engine call: ten setters run here and the list below holds nine entries.
    EXPECT_EQ(decoder_->SetPostProcessParams(), 0U);
    EXPECT_EQ(engine_.Calls(),
              (Calls{"VME_V_Decoder_SetJBParam", "VME_V_Decoder_SetChrParams", "VME_V_Decoder_SetFirParams(1)",
                     "VME_V_Decoder_SetHighExtAttribute(101,1)", "VME_V_Decoder_SetHighExtAttribute(104,5)",
                     "VME_V_Decoder_SetStreamID(73588229205)", "VME_V_Decoder_SetAssignedTMMBR(700)",
                     "VME_V_Decoder_SetArqParams(300)", "VME_V_Decoder_UpdateRemoteStreamStatus(2)"}));
    const VME_V_JB_PARAMS jb = engine_.Records<VME_V_JB_PARAMS>("VME_V_Decoder_SetJBParam").back();
    EXPECT_EQ(jb.uiMinJbDepth, 0U);
    EXPECT_EQ(jb.uiMaxJbDepth, 2500U);
    const VME_V_CHR_PARAMS chr = engine_.Records<VME_V_CHR_PARAMS>("VME_V_Decoder_SetChrParams").back();
    EXPECT_EQ(chr.uiDecOverTimeInterval, 1000U);
    EXPECT_EQ(chr.uiDecDelayOverTimeInterval, 5U);
    EXPECT_EQ(chr.uiSecOverTimeInterval, 25U);

    // Scripted without arguments, so it refuses both attribute 101 and attribute 104. The same
    // engine failure is then swallowed by one setter and turned into MEDIA_ERR_INVALID by the
    // other.
    engine_.Script("VME_V_Decoder_SetHighExtAttribute", VME_V_ERR_INVALID_PARAM);
    EXPECT_EQ(decoder_->SetHarqExtParams(), 0U) << "only logged";
    EXPECT_EQ(decoder_->SetStreamIdParams(), MEDIA_ERR_INVALID);
    engine_.Script("VME_V_Decoder_SetArqParams", VME_V_ERR_INVALID_PARAM);
    EXPECT_EQ(decoder_->SetArqParams(1), VME_V_ERR_INVALID_PARAM) << "the engine's code";
    engine_.Script("VME_V_Decoder_InputPacket", VME_V_ERR_NOT_STARTED);
    // Twelve bytes are the length of a fixed RTP header, and 0x80 in the first byte marks RTP
    // version 2.
    const uint8_t packet[12] = {0x80};
    EXPECT_EQ(decoder_->InputPacket(packet, sizeof(packet), 1), MEDIA_ERR_INVALID);
    // A refused call is recorded as well, which lets the test check that the length and the last
    // argument reached the engine unchanged.
    EXPECT_EQ(engine_.Count("VME_V_Decoder_InputPacket(12,1)"), 1U);
}

// A packet the engine refuses is dropped either way; the log tells a
// refusal because the channel stopped (a packet that came while the stream
// closed) at warning level and any other refusal at error level.
TEST_F(DecoderTest, RefusedPacketsAreLoggedByWhyTheyWereRefused)
{
    struct Case {
        const char *name;
        uint32_t engineCode;
        const char *level;  // the level mark of the line the refusal leaves
    };
    const Case cases[] = {
        {"channel stopped", VME_V_ERR_NOT_STARTED, "][War][video]"},
        {"bad packet", VME_V_ERR_INVALID_PARAM, "][Err][video]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new directory and log for each row keep the previous row's refusal out of the line
        // count.
        TempDir dir("decoder_log");
        const std::string log = dir.Join("rtc_media.log");
        ASSERT_EQ(MediaLogInit(MEDIA_LOG_DEBUG, 4096, log.c_str()), 0);
        engine_.Script("VME_V_Decoder_InputPacket", c.engineCode);
        const uint8_t packet[12] = {0x80};
        EXPECT_EQ(decoder_->InputPacket(packet, sizeof(packet), 0), MEDIA_ERR_INVALID);
        engine_.Script("VME_V_Decoder_InputPacket", 0);
        // An accepted packet must leave no line of its own; the count of exactly one below depends
        // on that.
        EXPECT_EQ(decoder_->InputPacket(packet, sizeof(packet), 0), 0U);
        (void)MediaLogExit();
        std::vector<std::string> lines;
        // Read only after MediaLogExit, when this row writes nothing more to the file.
        const std::string text = ReadFileText(log);
        // Splits the text into lines. A last line without a newline ends at the text's size, and
        // stepping one past that ends the loop: for "a\nb" the starts are 0 and 2, then 4 stops
        // it.
        for (size_t at = 0, end = 0; at < text.size(); at = end + 1) {
            end = text.find('\n', at);
            end = end == std::string::npos ? text.size() : end;
            const std::string line = text.substr(at, end - at);
            // The log is open at debug level and may hold other messages, so only lines naming the
            // refused call count.
            if (line.find("VME_V_Decoder_InputPacket") != std::string::npos) {
                lines.push_back(line);
            }
        }
        ASSERT_EQ(lines.size(), 1U) << text;
        EXPECT_NE(lines[0].find(c.level), std::string::npos) << lines[0];
    }
}

TEST_F(DecoderTest, StatisticsResults)
{
    VME_V_DEC_CHR_STATISTICS chr{};
    VME_V_DEC_RECV_STATISTICS recv{};
    VME_V_DEC_SEND_STATISTICS send{};
    // Stays scripted for the calls that follow. While the receive read succeeds its result hides
    // this failure; with no receive buffer the failure becomes the return value.
    engine_.Script("VME_V_Decoder_GetChrStatistics", VME_V_ERR_NOT_STARTED);
    EXPECT_EQ(decoder_->GetRecvStatisticInfos(&chr, &recv), 0U) << "the receive read decides";
    EXPECT_EQ(decoder_->GetRecvStatisticInfos(&chr, nullptr), VME_V_ERR_NOT_STARTED);
    engine_.Script("VME_V_Decoder_GetRecvStatistics", VME_V_ERR_NOT_STARTED);
    EXPECT_EQ(decoder_->GetRecvStatisticInfos(nullptr, &recv), VME_V_ERR_NOT_STARTED);
    EXPECT_EQ(decoder_->GetSendStatisticInfos(nullptr), 0U);
    EXPECT_EQ(decoder_->GetSendStatisticInfos(&send), 0U);
    // Two calls were made and one is counted, so the null buffer never reached the engine although
    // it also returned 0.
    EXPECT_EQ(engine_.Count("VME_V_Decoder_GetSendStatistics(0)"), 1U);
}

TEST_F(DecoderTest, OutputHookFormats)
{
    struct Case {
        const char *name;
        bool render;
        bool function;
        uint32_t format;
        uint32_t result;
        int32_t kind; // 0: no engine call
    };
    // A result of 0 does not always mean that a hook exists. Format 206 for decoded output is
    // accepted but registers nothing, while an unknown format such as 999 is an error on both
    // paths.
    const Case cases[] = {
        {"render I420", true, true, 100, 0, VME_V_HOOK_DECODER_RENDER_I420},
        {"render RGBA", true, true, 206, 0, VME_V_HOOK_DECODER_RENDER_RGBA},
        {"render BGRA", true, true, 207, 0, VME_V_HOOK_DECODER_RENDER_BGRA},
        {"render format 5", true, true, 5, MEDIA_ERR_INVALID, 0},
        {"render format 999", true, true, 999, MEDIA_ERR_INVALID, 0},
        {"render without a function", true, false, 100, MEDIA_ERR_INVALID, 0},
        {"decoded I420", false, true, 100, 0, VME_V_HOOK_DECODER_OUTPUT},
        {"decoded RGBA: nothing to register", false, true, 206, 0, 0},
        {"decoded format 999", false, true, 999, MEDIA_ERR_INVALID, 0},
        {"decoded without a function", false, false, 100, MEDIA_ERR_INVALID, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each row, so the comparison below sees either this row's single registration
        // or an empty list.
        engine_.ClearCalls();
        const VME_V_HOOK_CALLBACK fn = c.function ? &OnHook : nullptr;
        const uint32_t result = c.render ? decoder_->RegisterDecoderRenderOutputCallback(fn, c.format)
                                         : decoder_->RegisterDecoderOutputCallback(fn, c.format);
        EXPECT_EQ(result, c.result);
        if (c.kind == 0) {
            EXPECT_TRUE(engine_.Calls().empty());
        } else {
            EXPECT_EQ(engine_.Calls(), (Calls{"VME_V_DFX_SetHookCallback(" + std::to_string(c.kind) + ")"}));
            EXPECT_TRUE(engine_.HookRegistered(Handle(), c.kind));
        }
    }
    EXPECT_EQ(decoder_->RegisterDecryptBeforeDecoderCallback(nullptr), MEDIA_ERR_INVALID);
}

TEST_F(DecoderTest, CallbacksRegisterAndAllSixKindsAreRemoved)
{
    VideoDecoderCallbacks callbacks{};
    // The formats select the hook kinds: 100 leads to the decoded output hook, and 206 to the RGBA
    // render hook out of the three render kinds.
    callbacks.uiDecodedFormat = 100;
    callbacks.uiRenderFormat = 206;
    callbacks.fxnMsg = &OnMsg;
    callbacks.fxnDecodedOutput = &OnHook;
    callbacks.fxnRenderOutput = &OnHook;
    callbacks.fxnDecryptBeforeDecode = &OnHook;
    // One refused registration leaves the others in place.
    engine_.Script("VME_V_Engine_SetMsgCallback(412)", VME_V_ERR_INVALID_PARAM);
    EXPECT_EQ(decoder_->RegisterCallbacks(42, &callbacks), 0U);
    engine_.Script("VME_V_Engine_SetMsgCallback(412)", 0);
    // The refused 412 is in the list because the call was made. That it left nothing registered
    // shows only in the MessageRegistered check for VME_V_MSG_RECV_STREAM_CHANGED below.
    EXPECT_EQ(engine_.Calls(),
              (Calls{"VME_V_Engine_SetMsgCallback(401)", "VME_V_Engine_SetMsgCallback(400)",
                     "VME_V_Engine_SetMsgCallback(412)", "VME_V_DFX_SetHookCallback(8)", "VME_V_DFX_SetHookCallback(18)",
                     "VME_V_DFX_SetHookCallback(12)"}));
    uint64_t user = 0;
    EXPECT_TRUE(engine_.MessageRegistered(Handle(), VME_V_MSG_IDR_REQUEST, &user));
    EXPECT_EQ(user, 42U) << "the owning stream is the user id";
    EXPECT_TRUE(engine_.MessageRegistered(Handle(), VME_V_MSG_DECODE_SIZE_CHANGED));
    EXPECT_FALSE(engine_.MessageRegistered(Handle(), VME_V_MSG_RECV_STREAM_CHANGED));
    EXPECT_TRUE(engine_.HookRegistered(Handle(), VME_V_HOOK_DECODER_OUTPUT));
    EXPECT_TRUE(engine_.HookRegistered(Handle(), VME_V_HOOK_DECODER_RENDER_RGBA));
    EXPECT_TRUE(engine_.HookRegistered(Handle(), VME_V_HOOK_DECRYPT_BEFORE_DECODER));
    EXPECT_EQ(decoder_->UserData(), 42U);

    // The sending stream's key-frame receipt takes its own user.
    ASSERT_EQ(decoder_->RegisterRecvIDRCallback(99, &OnMsg), 0U);
    EXPECT_TRUE(engine_.MessageRegistered(Handle(), VME_V_MSG_IDR_RECIEVE, &user));
    EXPECT_EQ(user, 99U);
    ASSERT_EQ(decoder_->DeRegisterRecvIDRCallback(), 0U);
    EXPECT_FALSE(engine_.MessageRegistered(Handle(), VME_V_MSG_IDR_RECIEVE));

    engine_.ClearCalls();
    // Removal does not depend on what was registered. It clears all three render kinds, 17, 18 and
    // 20, though only 18 was set, and also 412, which the engine had refused.
    EXPECT_EQ(decoder_->DeRegisterCallbacks(), 0U);
    EXPECT_EQ(engine_.Calls(),
              (Calls{"VME_V_Engine_SetMsgCallback(400)", "VME_V_Engine_SetMsgCallback(401)",
                     "VME_V_DFX_SetHookCallback(8)", "VME_V_Engine_SetMsgCallback(412)",
                     "VME_V_DFX_SetHookCallback(12)", "VME_V_DFX_SetHookCallback(17)",
                     "VME_V_DFX_SetHookCallback(18)", "VME_V_DFX_SetHookCallback(20)"}));
    for (int32_t type : {VME_V_MSG_IDR_REQUEST, VME_V_MSG_DECODE_SIZE_CHANGED, VME_V_MSG_RECV_STREAM_CHANGED}) {
        EXPECT_FALSE(engine_.MessageRegistered(Handle(), type)) << type;
    }
    for (int32_t kind : {VME_V_HOOK_DECODER_OUTPUT, VME_V_HOOK_DECRYPT_BEFORE_DECODER, VME_V_HOOK_DECODER_RENDER_I420,
                         VME_V_HOOK_DECODER_RENDER_RGBA, VME_V_HOOK_DECODER_RENDER_BGRA}) {
        EXPECT_FALSE(engine_.HookRegistered(Handle(), kind)) << kind;
    }

    // The rendered-frame removal stops at its first refusal.
    engine_.ClearCalls();
    // Refusing the middle of the three render kinds shows the stop: 17 has been cleared, 18 fails,
    // and 20 is not asked for.
    engine_.Script("VME_V_DFX_SetHookCallback(18)", VME_V_ERR_INVALID_HANDLE);
    EXPECT_EQ(decoder_->DeRegisterDecoderRenderOutputCallback(), MEDIA_ERR_INVALID);
    EXPECT_EQ(engine_.Calls(), (Calls{"VME_V_DFX_SetHookCallback(17)", "VME_V_DFX_SetHookCallback(18)"}));
}

TEST_F(DecoderTest, ChannelLife)
{
    // Stopping a channel that does not run is a success and must not touch the engine.
    EXPECT_EQ(decoder_->Stop(), 0U) << "never started";
    EXPECT_TRUE(engine_.Calls().empty());

    engine_.Script("VME_V_Decoder_Start", VME_V_ERR_CALL_ORDER);
    EXPECT_EQ(decoder_->Start(), VME_V_ERR_CALL_ORDER) << "the engine's code";
    EXPECT_EQ(decoder_->IsStarted(), 0U);
    EXPECT_NE(decoder_->GetHandle(), nullptr) << "a failed start keeps the channel";
    engine_.Script("VME_V_Decoder_Start", 0);
    ASSERT_EQ(decoder_->Start(), 0U);
    EXPECT_EQ(decoder_->IsStarted(), 1U);
    EXPECT_GT(decoder_->StartTimeMs(), 0U);

    // A failed stop reports MEDIA_ERR_INVALID, unlike the failed start above, which passes on the
    // engine's code. The started flag changes only when the engine agrees, and the start time goes
    // back to 0 with it.
    engine_.Script("VME_V_Decoder_Stop", VME_V_ERR_FAILED);
    EXPECT_EQ(decoder_->Stop(), MEDIA_ERR_INVALID);
    EXPECT_EQ(decoder_->IsStarted(), 1U) << "kept so that the stop can be repeated";
    engine_.Script("VME_V_Decoder_Stop", 0);
    EXPECT_EQ(decoder_->Stop(), 0U);
    EXPECT_EQ(decoder_->IsStarted(), 0U);
    EXPECT_EQ(decoder_->StartTimeMs(), 0U);

    // Taken before the deletes, so the check needs only the difference of one and not the total
    // number of handles in the fake.
    const size_t live = engine_.LiveHandles();
    engine_.Script("VME_V_Decoder_Delete", VME_V_ERR_FAILED);
    EXPECT_EQ(decoder_->Delete(), MEDIA_ERR_INVALID);
    EXPECT_NE(decoder_->GetHandle(), nullptr) << "kept so that the delete can be repeated";
    engine_.Script("VME_V_Decoder_Delete", 0);
    EXPECT_EQ(decoder_->Delete(), 0U);
    EXPECT_EQ(engine_.LiveHandles(), live - 1);
    engine_.ClearCalls();
    // Repeating the delete must be harmless: TearDown calls it once more on this same decoder.
    EXPECT_EQ(decoder_->Delete(), 0U);
    EXPECT_TRUE(engine_.Calls().empty()) << "already closed";

    // A refused creation gives a null pointer and not an object without a channel, which is why
    // SetUp asserts on it.
    engine_.Script("VME_V_Decoder_Create", VME_V_ERR_NO_RESOURCE);
    EXPECT_EQ(CRTCVideoDecoder::CreateDecoder(2), nullptr);
    engine_.Script("VME_V_Decoder_Create", 0);
    std::unique_ptr<CRTCVideoDecoder> rtcpOnly(CRTCVideoDecoder::CreateDecoder(2));
    ASSERT_NE(rtcpOnly, nullptr);
    EXPECT_EQ(rtcpOnly->ChannelType(), 2U);
    // Both creations with argument 2 are counted, the refused one included. The fixture's own
    // channel was created with 0 and does not match.
    EXPECT_EQ(engine_.Count("VME_V_Decoder_Create(1,2)"), 2U);
    EXPECT_EQ(rtcpOnly->Delete(), 0U);
}

}  // namespace
