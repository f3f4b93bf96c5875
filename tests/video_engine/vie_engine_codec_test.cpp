// The codec and RTP/RTCP interfaces of a real engine over real channels and
// encoders (coding-module and network adaptation fakes below them): codec
// validation, the send-codec set-up with its restart rules and shared
// encoders, the checks before Init, the display operations' id range, hooks
// and observers reaching the channel's coding module, the decoder CHR record
// (the channel's frame rate and delays, then the module's figures) and
// thresholds, the encoder's switches, ranges, information and statistics
// reaching its coding module, the protection settings with their FEC types and error codes, the channel's
// status figures mapped into the API's records, SSRCs on both channel
// kinds, an encoded frame leaving a channel pair and connection made
// through the interfaces over the RTP stack to a socket on 127.0.0.1, and
// calls from several threads while channels come and go.
#include <gtest/gtest.h>

#include <string.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "channel_test_util.h"
#include "engine_fixture.h"
#include "udp_test_util.h"
#include "video_engine/api/vme_v_dec_api.h"
#include "video_engine/api/vme_v_enc_api.h"
#include "video_engine/channel/vie_vrtp_channel.h"
#include "video_engine/core/vie_vrtp_channel_manager.h"

namespace {

using vme_engine::VideoCodec;
using vme_test::CodecRecord;

struct ValidityCase {
    int32_t type;
    const char *name;
    uint16_t width;
    uint16_t height;
    uint8_t plType;
    bool valid;
};

TEST(CodecValidityTest, NamesSizesAndPayloadTypes)
{
    // Width and height are limited separately, not by area: for type 1, 3840x2400 passes while
    // 3841x2160 and 1920x2401 fail, although both have fewer pixels. The rows sit on both sides of
    // each limit, and payload type 127 is the last one accepted for the checked types.
    const ValidityCase cases[] = {
        {1, "H264", 3840, 2400, 96, true},
        {1, "H264", 3841, 2160, 96, false},
        {1, "H264", 1920, 2401, 96, false},
        {1, "H265", 640, 480, 96, false},
        {1, "H264", 640, 480, 127, true},
        {1, "H264", 640, 480, 128, false},
        {10, "H264", 640, 480, 96, true},
        {6, "H265", 7680, 4800, 96, true},
        {6, "H265", 7680, 4801, 96, false},
        {6, "H264", 640, 480, 96, false},
        {16, "H265", 7680, 7680, 96, true},
        {16, "H265", 7680, 7681, 96, false},
        {13, "H265", 3840, 2400, 96, true},
        {13, "H265", 3841, 2400, 96, false},
        {20, "I420", 640, 480, 96, true},
        {20, "I42", 640, 480, 96, false},
        // Types 21 and 22 take any name, size and payload type.
        {21, "", 65535, 65535, 200, true},
        {22, "VP8", 9000, 9000, 128, true},
        {0, "H264", 640, 480, 96, false},
        {4, "H264", 640, 480, 96, false},
        {5, "H264", 640, 480, 96, false},
        {15, "H264", 640, 480, 96, false},
        {18, "H265", 640, 480, 96, false},
        {19, "H265", 640, 480, 96, false},
        {23, "I420", 640, 480, 96, false},
    };
    for (const ValidityCase &c : cases) {
        VideoCodec codec = CodecRecord(c.type, c.name, c.width, c.height);
        codec.plType = c.plType;
        // The payload type is cast to int for the message because a uint8_t would be printed as a
        // character.
        EXPECT_EQ(vme_engine::ViECodecValid(codec), c.valid) << c.type << " " << c.name << " " << c.width << "x"
                                                              << c.height << " pt " << int(c.plType);
    }
    // The name needs no terminator: four bytes are compared.
    VideoCodec unterminated = CodecRecord(2, "", 640, 480);
    // Filling the whole field with 'x' first leaves no zero byte in it. A comparison that looked
    // for a terminator would read past the field, and one of the full name would fail.
    memset(unterminated.plName, 'x', sizeof(unterminated.plName));
    memcpy(unterminated.plName, "H264", 4);
    EXPECT_TRUE(vme_engine::ViECodecValid(unterminated));
}

class CodecTest : public vme_test::EngineTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because it provides base_. The engine is initialised here,
        // so tests of the state before Init can't use this fixture.
        EngineTest::SetUp();
        ASSERT_EQ(base_->Init(), 0);
    }
    VideoCodec Sent(int32_t channel)
    {
        // The module pointer is used unchecked, so the channel must have an encoder. The codec is
        // returned as a copy taken inside With and can be compared later without touching the
        // module again.
        vme_test::FakeEncoderCodingModule *coding = CodingOf(channel);
        return coding->With([&] { return coding->sendCodec; });
    }
    int KeyRequests(int32_t channel)
    {
        vme_test::FakeEncoderCodingModule *coding = CodingOf(channel);
        return coding->With([&] { return coding->keyRequests; });
    }
};

TEST_F(CodecTest, MissingMaximumBitrateComesFromSizeAndFrameRate)
{
    const int32_t channel = Encoder();
    VideoCodec codec = CodecRecord(1, "H264", 640, 480);
    // Zero stands for a missing maximum and makes the engine work one out.
    codec.maxBitrate = 0;
    ASSERT_EQ(codec_->SetSendCodec(channel, codec, 0, 0), 0);
    // 640 x 480 is 307200 pixels; at 15 bits per pixel and second that makes 4608000 bit/s, or
    // 4608 kbit/s.
    EXPECT_EQ(Sent(channel).maxBitrate, 4608u);
    EXPECT_EQ(Lines("New max bitrate set to 4608 kbps"), 1u);
    // A start rate above the derived 4608 lifts the maximum to itself, so the module gets 5000 and
    // never a start rate beyond its maximum.
    codec.startBitrate = 5000;
    ASSERT_EQ(codec_->SetSendCodec(channel, codec, 0, 0), 0);
    EXPECT_EQ(Sent(channel).maxBitrate, 5000u);
    // The caller's record is left as it was.
    EXPECT_EQ(codec.maxBitrate, 0u);

    VideoCodec read{};
    EXPECT_EQ(Codec().GetSendCodec(channel, read), 0);
    // Reading back gives the maximum in effect, not the 0 that was passed in.
    EXPECT_EQ(read.maxBitrate, 5000u);
}

TEST_F(CodecTest, OnlyACodecSizeOrModeChangeRestartsTheEncoder)
{
    const int32_t channel = Encoder();
    VideoCodec codec = CodecRecord(1, "H264", 640, 480);
    const size_t pauses = Pauses();
    ASSERT_EQ(codec_->SetSendCodec(channel, codec, 0, 0), 0);
    // The first codec differs from what the encoder had, so it costs one pause and one key-frame
    // request. The counts below start from this state.
    EXPECT_EQ(Pauses(), pauses + 1);
    EXPECT_EQ(KeyRequests(channel), 1);

    // New bit rates only: reconfigured in place.
    codec.startBitrate = 600;
    codec.maxBitrate = 1200;
    ASSERT_EQ(codec_->SetSendCodec(channel, codec, 0, 0), 0);
    EXPECT_EQ(Sent(channel).maxBitrate, 1200u);
    EXPECT_EQ(Pauses(), pauses + 1);
    EXPECT_EQ(KeyRequests(channel), 1);

    // The mode word counts as a change.
    codec.enableLtrf = 1;
    // Size, name and rates are the same as in the call before; enableLtrf alone brings the second
    // pause and key frame.
    ASSERT_EQ(codec_->SetSendCodec(channel, codec, 0, 0), 0);
    EXPECT_EQ(Pauses(), pauses + 2);
    EXPECT_EQ(KeyRequests(channel), 2);

    // With a second channel on the encoder a new size is refused.
    const int32_t sharing = Derived(channel);
    // A copy, so that codec keeps the settings in effect for the last call of this test.
    VideoCodec wider = codec;
    wider.width = 1280;
    wider.height = 720;
    EXPECT_EQ(codec_->SetSendCodec(sharing, wider, 0, 0), -1);
    EXPECT_EQ(base_->LastError(), 12105u);
    EXPECT_EQ(Sent(channel).width, 640);
    // The refusal comes before the pause. The other channel on this encoder keeps sending at 640
    // and notices nothing.
    EXPECT_EQ(Pauses(), pauses + 2);
    // Equal settings are still accepted on the shared encoder.
    codec.maxBitrate = 1300;
    EXPECT_EQ(codec_->SetSendCodec(sharing, codec, 0, 0), 0);
    EXPECT_EQ(Sent(channel).maxBitrate, 1300u);
}

TEST_F(CodecTest, AFailedEncoderChangeLeavesTheEncoderPaused)
{
    const int32_t channel = Encoder();
    ASSERT_EQ(codec_->SetSendCodec(channel, CodecRecord(1, "H264", 640, 480), 0, 0), 0);
    vme_test::FakeEncoderCodingModule *coding = CodingOf(channel);
    // From here the fake module refuses codec registration, which makes the change fail after the
    // encoder was already paused. The assignment is returned because With hands on the lambda's
    // result.
    coding->With([&] { return coding->registerResult = -1; });
    const size_t pauses = Pauses();
    const size_t restarts = Restarts();
    EXPECT_EQ(codec_->SetSendCodec(channel, CodecRecord(1, "H264", 320, 240), 0, 0), -1);
    EXPECT_EQ(base_->LastError(), 12106u);
    EXPECT_EQ(Pauses(), pauses + 1);
    // The pause count goes up and the restart count doesn't: after a failed registration the call
    // returns with the encoder still paused, unlike a refused StartSend, which restarts it.
    EXPECT_EQ(Restarts(), restarts);
    // The refused 320x240 record doesn't replace the last codec that was registered.
    EXPECT_EQ(Sent(channel).width, 640);
}

TEST_F(CodecTest, RecordsAreCheckedBeforeChannels)
{
    VideoCodec invalid = CodecRecord(1, "H265", 640, 480);
    // Channel 30 doesn't exist either, yet the answer is 12103 and not 12104: the record is judged
    // before the channel is looked up. The valid record below gets as far as the lookup.
    EXPECT_EQ(codec_->SetReceiveCodec(30, invalid), -1);
    EXPECT_EQ(base_->LastError(), 12103u);
    EXPECT_EQ(codec_->SetSendCodec(30, invalid, 0, 0), -1);
    EXPECT_EQ(base_->LastError(), 12103u);
    EXPECT_EQ(codec_->SetSendCodec(30, CodecRecord(1, "H264", 640, 480), 0, 0), -1);
    EXPECT_EQ(base_->LastError(), 12104u);
    // A decoder channel has no encoder.
    const int32_t decoder = Decoder();
    EXPECT_EQ(codec_->SetSendCodec(decoder, CodecRecord(1, "H264", 640, 480), 0, 0), -1);
    EXPECT_EQ(base_->LastError(), 12104u);
    EXPECT_EQ(Lines("No encoder found for channel"), 1u);

    const VideoCodec receive = CodecRecord(10, "H264", 1280, 720);
    ASSERT_EQ(codec_->SetReceiveCodec(decoder, receive), 0);
    vme_test::FakeCodingModule *module = env_.channels.Module(decoder);
    ASSERT_EQ(module, nullptr) << "the fixture's lookup uses engine 1";
    // Modules are registered under instance id and channel id together, so the lookup needs this
    // engine's own instance id.
    module = vme_test::FakeCodingRegistry::Find(vme_engine::ViEId(Shared().InstanceId(), decoder));
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->lastReceiveCodec.width, 1280);
}

TEST(CodecBeforeInitTest, CodecQueriesNeedAnInitialisedEngine)
{
    vme_test::TraceCapture trace;
    vme_test::EngineEnvironment env(0);
    vme_engine::VideoEngine *engine = vme_engine::VideoEngine::Create();
    ASSERT_NE(engine, nullptr);
    vme_engine::ViECodec *codec = vme_engine::ViECodec::GetInterface(engine);
    vme_engine::ViEBase *base = vme_engine::ViEBase::GetInterface(engine);
    VideoCodec record{};
    // No Init yet: both queries must refuse with 12000 rather than answer from an engine that
    // isn't set up.
    EXPECT_EQ(codec->IsSupportHardCodec(0), -1);
    EXPECT_EQ(base->LastError(), 12000u);
    EXPECT_EQ(codec->GetCodec(0, record), -1);
    EXPECT_EQ(base->LastError(), 12000u);
    ASSERT_EQ(base->Init(), 0);
    EXPECT_EQ(codec->GetCodec(0, record), 0);
    // The record was zeroed, so a type other than 0 shows that index 0 filled it in.
    EXPECT_NE(record.codecType, 0);
    // Index 250 lies beyond the list of codecs and gives 12100, a code apart from the one for a
    // missing Init.
    EXPECT_EQ(codec->GetCodec(250, record), -1);
    EXPECT_EQ(base->LastError(), 12100u);
    // Only a non-negative answer is asked for, so the test doesn't depend on what the machine
    // supports.
    EXPECT_GE(codec->IsSupportHardCodec(0), 0);
    EXPECT_EQ(codec->Release(), 0);
    // The interface is released once too often. The error can still be read because the base
    // interface is held until after this check.
    EXPECT_EQ(codec->Release(), -1);
    EXPECT_EQ(base->LastError(), 12003u);
    EXPECT_EQ(base->Release(), 0);
    EXPECT_TRUE(vme_engine::VideoEngine::Delete(engine));
}

// Observers of the application that are only stored.
class Freeze : public vme_engine::ViEDecoderFreeze {
public:
    void DecoderFreeze(int32_t, uint32_t) override {}
};

class Hook : public vme_engine::DataHook {
public:
    int32_t OutputHookData(vme_engine::DataHookFrame &) override { return 0; }
    void SetHookValues(uint64_t, uint32_t) override {}
};

TEST_F(CodecTest, ChannelSideOperationsReachTheChannel)
{
    const int32_t decoder = Decoder();
    vme_test::FakeCodingModule *module =
        vme_test::FakeCodingRegistry::Find(vme_engine::ViEId(Shared().InstanceId(), decoder));
    ASSERT_NE(module, nullptr);
    Freeze freeze;
    EXPECT_EQ(codec_->RegisterDecoderFreeze(decoder, &freeze), 0);
    // The observer arrives as the very pointer that was passed in. For the decoding hook below
    // only its presence is checked, so the channel is free to hand the module an object of its
    // own.
    EXPECT_EQ(module->freeze, &freeze);
    Hook hook;
    EXPECT_EQ(codec_->RegisterDecodingDataHook(decoder, &hook), 0);
    EXPECT_NE(module->decodingHook, nullptr);
    EXPECT_EQ(codec_->DeregisterDecodingDataHook(decoder), 0);
    EXPECT_EQ(codec_->RegisterDecodedDataI420Hook(decoder, &hook), 0);
    EXPECT_EQ(codec_->DeregisterDecodedDataI420Hook(decoder), 0);
    EXPECT_EQ(codec_->SetDecInPreRecord(decoder, &hook), 0);
    // The coding module refuses the key-frame request.
    EXPECT_EQ(codec_->ForceIdrRequest(decoder), -1);
    EXPECT_EQ(base_->LastError(), 12106u);
    EXPECT_EQ(Lines("ForceIdrRequest() failed."), 1u);

    // The encryption hooks belong to the RTP-stack channel.
    EXPECT_EQ(codec_->RegisterEncryptAfterEncoderDataHook(decoder, &hook), -1);
    // On this kind of channel the call fails with -1 and stores no last error, so a caller has
    // only the return value to go by.
    EXPECT_EQ(base_->LastError(), 0u);

    // The three switches share one signature, so a loop over member pointers puts each through the
    // same two cases: an existing channel, then the missing channel 44, which must give 12104.
    for (auto operation : {&vme_engine::ViECodecImpl::SetEnableSuperResolution,
                           &vme_engine::ViECodecImpl::SetEnableSharpness, &vme_engine::ViECodecImpl::SetEnableDering}) {
        EXPECT_EQ((Codec().*operation)(decoder, 1), 0);
        EXPECT_EQ((Codec().*operation)(44, 1), -1);
        EXPECT_EQ(base_->LastError(), 12104u);
    }

    // Display operations: ids past 255 (and -1) are not channels.
    EXPECT_EQ(codec_->setNativeWindow(256, nullptr, 0), 0);
    // As an unsigned value -1 is 4294967295, far above 255. Such ids are answered with 0 and no
    // error, while 255 is still in the channel range and fails because no such channel exists.
    EXPECT_EQ(codec_->setNativeWindow(static_cast<uint32_t>(-1), nullptr, 0), 0);
    EXPECT_EQ(base_->LastError(), 0u);
    EXPECT_EQ(codec_->setNativeWindow(255, nullptr, 0), -1);
    EXPECT_EQ(base_->LastError(), 12104u);
    // The window is only passed through as a pointer here; the address of the observer serves as
    // any non-null value.
    EXPECT_EQ(codec_->setNativeWindow(static_cast<uint32_t>(decoder), &freeze, 0), 0);
    EXPECT_EQ(codec_->setDisplayMode(static_cast<uint32_t>(decoder), 1), 0);
    EXPECT_EQ(codec_->SetDisplayOrientation(static_cast<uint32_t>(decoder), 90), 0);
    EXPECT_EQ(codec_->MirrorRenderStream(static_cast<uint32_t>(decoder), 1, 0), 0);
    EXPECT_EQ(codec_->SetDevOrientation(77, 1), -1);
    EXPECT_EQ(base_->LastError(), 12104u);
}

// A read-only I420 hook that moves the channel clock on once, while the
// frame it sees is on its way to the delivery thread.
class ClockStepHook : public vme_engine::DataHook {
public:
    int32_t OutputHookData(vme_engine::DataHookFrame &) override
    {
        // exchange takes the step and leaves 0, so the clock moves once and later calls advance it
        // by nothing.
        vme_test::TestClock::AdvanceMs(stepMs.exchange(0));
        return 0;
    }
    void SetHookValues(uint64_t, uint32_t) override {}
    // Atomic because the test arms it while the hook that consumes it is called from within the
    // channel.
    std::atomic<int64_t> stepMs{0};
};

// The decoder's quality-log record: the channel's own decoded frame rate
// (25 frames in one second of the channel clock), its decode-to-render delay
// (the last frame's render time 35 ms behind) and its delivery delay (the
// clock moved 20 ms before the delivery thread took the last frame), then
// the coding module's figures; the thresholds reach the module as a pair.
TEST_F(CodecTest, DecoderChrRecordAndThresholdsGoThroughTheChannel)
{
    // Created before the decoder channel, so the times the channel takes from the start come from
    // this clock and not from the real one.
    vme_test::TestClock clock;
    const int32_t decoder = Decoder();
    vme_test::FakeCodingModule *module =
        vme_test::FakeCodingRegistry::Find(vme_engine::ViEId(Shared().InstanceId(), decoder));
    ASSERT_NE(module, nullptr);
    vme_engine::ViEChannel *channel = ChannelOf(decoder);
    ASSERT_NE(channel, nullptr);
    ClockStepHook hook;
    ASSERT_EQ(codec_->RegisterDecodedDataI420Hook(decoder, &hook), 0);
    // Each scripted figure has a different value, so a field copied into the wrong place shows up
    // in the checks below.
    module->scriptedChr.maxDecodeDelay = 41;
    module->scriptedChr.decErrorCnt = 3;
    module->scriptedChr.decFrameCounts = 250;
    module->scriptedChr.longFreezeTime = 1800;

    // An I420 picture of 16x16 takes 256 bytes of luma and 128 of chroma, 384 in all.
    const vme_test::Bytes picture(16 * 16 * 3 / 2, 0x80);
    vme_engine::VideoFrame frame;
    for (int i = 1; i <= 25; ++i) {
        // 25 steps of 40 ms make exactly one second, from which the rate of 25 frames per second
        // follows.
        vme_test::TestClock::AdvanceMs(40);
        frame.CopyBuffer(picture.data(), static_cast<uint32_t>(picture.size()));
        frame.SetWidth(16);
        frame.SetHeight(16);
        // The clock counts microseconds and the frame takes milliseconds, hence the division. The
        // first 24 frames lie 10 ms behind and the last one 35, so a delay of 35 in the record can
        // only come from the last frame.
        frame.SetRenderTimeMs(vme_test::TestClock::Now() / 1000 - (i == 25 ? 35 : 10));
        if (i == 25) {
            // Armed for the last frame only. The hook then moves the clock 20 ms between the
            // frame's arrival and its delivery, which is the delivery delay looked for below.
            hook.stepMs.store(20);
        }
        ASSERT_EQ(channel->FrameToRender(frame), 0);
    }
    // The step is used up, which proves the hook ran before FrameToRender returned.
    EXPECT_EQ(hook.stepMs.load(), 0);

    vme_engine::ChrDecoderStatistics record;
    bool delivered = false;
    // Delivery happens on another thread, so the record is polled until the delay appears: at most
    // 2000 tries with 5 ms between them, about 10 seconds. The test clock stands still meanwhile,
    // so waiting doesn't change the figures.
    for (int tries = 0; tries < 2000 && !delivered; ++tries) {
        // Refilled before each try, so a field that the call leaves out reads 0x5A5A5A5A and can't
        // pass with a value from the try before.
        memset(&record, 0x5A, sizeof(record));
        ASSERT_EQ(codec_->GetChrDecoderStatistics(decoder, record), 0);
        delivered = record.postProcessDelay == 20;
        if (!delivered) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    EXPECT_TRUE(delivered) << "delivery delay " << record.postProcessDelay;
    EXPECT_EQ(record.beforePostprocessFramesRate, 25u);
    EXPECT_EQ(record.afterPostprocessFramesRate, 25u);
    EXPECT_EQ(record.decDelay, 35u);
    EXPECT_EQ(record.maxDecodeDelay, 41u);
    EXPECT_EQ(record.decErrorCnt, 3u);
    EXPECT_EQ(record.decFrameCounts, 250u);
    EXPECT_EQ(record.longFreezeTime, 1800u);
    // Proves that the module was asked for its part of the record; the exact number depends on how
    // often the loop had to poll.
    EXPECT_GT(module->chrStatisticsFills, 0);

    EXPECT_EQ(codec_->SetChrDecoderParams(decoder, 500, 800), 0);
    EXPECT_EQ(codec_->SetChrDecoderParams(decoder, 0, 7), 0);
    // Both pairs arrive in call order with their two values unswapped. The 0 in the second pair is
    // passed on as it is and not taken for a missing value.
    EXPECT_EQ(module->chrDecParams, (std::vector<std::vector<uint32_t>>{{500, 800}, {0, 7}}));

    // A missing record is refused by the channel before the module sees it.
    EXPECT_EQ(channel->SetChrDecoderParams(nullptr), -1);
    EXPECT_EQ(Lines("NULL == pstChrDecParams"), 1u);
    EXPECT_EQ(module->chrDecParams.size(), 2u);

    // Missing channels: 12104 and the error line; nothing reaches a module.
    const int fills = module->chrStatisticsFills;
    // The fill count taken above must not move: a call for a missing channel ends at the lookup
    // and may not fall through to another channel's module.
    EXPECT_EQ(codec_->GetChrDecoderStatistics(77, record), -1);
    EXPECT_EQ(base_->LastError(), 12104u);
    EXPECT_EQ(codec_->SetChrDecoderParams(78, 1, 2), -1);
    EXPECT_EQ(base_->LastError(), 12104u);
    EXPECT_EQ(Lines("No channel 77"), 1u);
    // The parameters' missing-channel line is an argument line.
    ASSERT_TRUE(trace_.Flush());
    const std::vector<vme_test::CapturedLine> missing = trace_.Matching("No channel 78");
    // The loop below would pass on an empty list, so it is first made sure that the line was
    // traced at all.
    ASSERT_FALSE(missing.empty());
    for (const vme_test::CapturedLine &line : missing) {
        EXPECT_EQ(line.kind, vme_engine::kTraceArgument) << line.text;
    }
    EXPECT_EQ(module->chrStatisticsFills, fills);
    EXPECT_EQ(module->chrDecParams.size(), 2u);
    // The hook lives on this function's stack, so it is taken off the channel before it goes out
    // of scope.
    EXPECT_EQ(codec_->DeregisterDecodedDataI420Hook(decoder), 0);
}

TEST_F(CodecTest, EncoderSideOperationsNeedAnEncoder)
{
    const int32_t channel = Encoder();
    Hook hook;
    EXPECT_EQ(codec_->RegisterEncInputDataHook(channel, &hook), 0);
    EXPECT_EQ(codec_->RegisterEncOutputDataHook(channel, &hook), 0);
    EXPECT_EQ(codec_->SetEncInPreRecord(channel, &hook), 0);
    // A null hook is accepted here and is not treated as an argument error.
    EXPECT_EQ(codec_->SetEncOutPreRecord(channel, nullptr), 0);
    EXPECT_EQ(codec_->DeregisterEncOutputDataHook(channel), 0);
    EXPECT_EQ(codec_->DeregisterEncInputDataHook(channel), 0);
    EXPECT_EQ(codec_->EnableMotionDetect(channel, 1), 0);
    EXPECT_EQ(codec_->SetResizeMode(channel, 2), 0);
    // Earlier calls may have asked for key frames, so only the difference made by SendKeyFrame is
    // checked.
    const int keys = KeyRequests(channel);
    EXPECT_EQ(codec_->SendKeyFrame(channel), 0);
    EXPECT_EQ(KeyRequests(channel), keys + 1);

    const int32_t decoder = Decoder();
    // The decoder channel exists but has no encoder, and the answer is the same 12104 as for the
    // missing channel 9.
    EXPECT_EQ(codec_->SendKeyFrame(decoder), -1);
    EXPECT_EQ(base_->LastError(), 12104u);
    EXPECT_EQ(codec_->EnableARSCtrlSize(9, 1), -1);
    EXPECT_EQ(base_->LastError(), 12104u);
    EXPECT_EQ(Lines("> No channel 9"), 1u);
}

// What the encoder's coding module was handed since the last look.
std::vector<std::string> TakeForwards(vme_test::FakeEncoderCodingModule *coding)
{
    // The list is swapped out and emptied within a single With call, so an entry can't be added
    // between reading and clearing and get lost. Every check thus sees only what was forwarded
    // since the call before.
    return coding->With([&] {
        std::vector<std::string> taken;
        taken.swap(coding->forwards);
        return taken;
    });
}

TEST_F(CodecTest, EncoderSwitchesAndRangesReachTheCodingModule)
{
    const int32_t channel = Encoder();
    const int32_t decoder = Decoder();
    vme_test::FakeEncoderCodingModule *coding = CodingOf(channel);
    ASSERT_NE(coding, nullptr);
    // Both arrays have as many entries as the count of 2 passed with them. The module gets one
    // value from each, the last: 640, 360, 10 and 30, as the SetScope row expects.
    const uint32_t widths[] = {320, 640};
    const uint32_t heights[] = {180, 360};
    const uint32_t minRates[] = {5, 10};
    const uint32_t maxRates[] = {15, 30};
    // Each operation, what the coding module receives, and what the
    // interface answers when the coding module refuses with -5: its answer
    // passed on, 0 for the operations that answer 0 whatever happens, -1
    // where the encoder turns a refusal into -1.
    const struct {
        const char *name;
        // The channel id is a parameter so that the same row can run on the encoder channel and on
        // the decoder channel, which must refuse.
        std::function<int32_t(int32_t)> call;
        // The text the fake records, with the arguments in it. It also pins down what is not
        // corrected on the way: the frame rate range 30 to 5 arrives as (30,5), without being put
        // in order.
        const char *forward;
        int32_t refused;
    } table[] = {
        {"EnableARS", [&](int32_t id) { return codec_->EnableARS(id, 1); }, "SetRateCtrlValue(1)", -5},
        {"EnableEmptyFrame", [&](int32_t id) { return codec_->EnableEmptyFrame(id, 1); }, "SetRawFrameRateFlag(1)",
         -5},
        {"EnableProtectionType", [&](int32_t id) { return codec_->EnableProtectionType(id, 1); },
         "EnableProtectionType(1)", -5},
        {"EnableARSCtrlSize", [&](int32_t id) { return codec_->EnableARSCtrlSize(id, 1); },
         "EnableARSCtrlFrameSize(1)", 0},
        {"EnableARSCtrlFps", [&](int32_t id) { return codec_->EnableARSCtrlFps(id, 0); }, "EnableARSCtrlFrameRate(0)",
         0},
        {"EnableARSCtrlFec", [&](int32_t id) { return codec_->EnableARSCtrlFec(id, 1); }, "SetAuxValue(1)", 0},
        {"EnableComplementVideoARS", [&](int32_t id) { return codec_->EnableComplementVideoARS(id, 1); },
         "EnableComplementVideoARS(1)", 0},
        {"SetARSFramerateRange", [&](int32_t id) { return codec_->SetARSFramerateRange(id, 30, 5); },
         "SetUserFrameRateRange(30,5)", 0},
        {"SetARSFramesizeRange",
         [&](int32_t id) { return codec_->SetARSFramesizeRange(id, 2, widths, heights, minRates, maxRates); },
         "SetScope(2,640,360,10,30)", 0},
        {"EnableH264ComplexityControlQP", [&](int32_t id) { return codec_->EnableH264ComplexityControlQP(id, 1); },
         "SetComplexityControlQP(1)", -1},
        {"SetSessionStarting", [&](int32_t id) { return codec_->SetSessionStarting(id, 1); }, "SetSessionStarting(1)",
         -5},
        {"ResetEncoder", [&](int32_t id) { return Codec().ResetEncoder(id); }, "ResetEncoder()", -5},
        {"SetChrEncoderParams", [&](int32_t id) { return codec_->SetChrEncoderParams(id, 500, 800); },
         "SetChrEncoderParams(500,800)", 0},
    };
    (void)TakeForwards(coding);
    for (const auto &row : table) {
        // The row before left the refusal of -5 set, so the module is made to accept again first.
        coding->With([&] { return coding->forwardResult = 0; });
        EXPECT_EQ(row.call(channel), 0) << row.name;
        // Comparing the whole list shows that the call reached the module once and set off nothing
        // else.
        EXPECT_EQ(TakeForwards(coding), std::vector<std::string>{row.forward}) << row.name;

        coding->With([&] { return coding->forwardResult = -5; });
        EXPECT_EQ(row.call(channel), row.refused) << row.name;
        // The module sees the call even when it refuses, so a 0 in the refused column means its
        // answer was dropped and not that the call was skipped.
        EXPECT_EQ(TakeForwards(coding), std::vector<std::string>{row.forward}) << row.name;
        // The encoder's answer is passed on without a last error.
        EXPECT_EQ(base_->LastError(), 0u) << row.name;

        // A channel without encoder.
        EXPECT_EQ(row.call(decoder), -1) << row.name;
        // A missing encoder does store a last error, which lets a caller tell it from the module's
        // own refusal above.
        EXPECT_EQ(base_->LastError(), 12104u) << row.name;
    }
    // The switches the encoder keeps itself.
    EXPECT_TRUE(EncoderOf(channel)->ArsEnabled());
    EXPECT_TRUE(EncoderOf(channel)->ComplementArsEnabled());
    // The module still refuses with -5 from the last row of the loop. The encoder's own flag goes
    // off all the same, so it follows the request and not the module's answer.
    EXPECT_EQ(codec_->EnableARS(channel, 0), -5);
    EXPECT_FALSE(EncoderOf(channel)->ArsEnabled());
}

TEST_F(CodecTest, EncoderInformationAndStatisticsComeFromTheCodingModule)
{
    const int32_t channel = Encoder();
    ASSERT_EQ(codec_->SetSendCodec(channel, CodecRecord(1, "H264", 640, 360), 0, 0), 0);
    vme_test::FakeEncoderCodingModule *coding = CodingOf(channel);
    // The scripted size of 480x272 differs from the codec's 640x360, so the checks can tell the
    // size really encoded from the size that was configured.
    coding->With([&] {
        coding->encodedSize[0] = 480;
        coding->encodedSize[1] = 272;
        coding->rateFrames = 14;
        coding->rateKbps = 420;
        coding->ratePeriodMs = 2000;
        coding->targetBitrate = 350;
        coding->sendingFps = 12;
        coding->sendingKbps = 333;
        return 0;
    });
    (void)TakeForwards(coding);

    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t frameRate = 0;
    uint32_t bitrate = 0;
    uint32_t window = 0;
    // Starts at 99 so that the 0 expected below must have been written by the call.
    uint32_t bytesLeft = 99;
    uint32_t contentMode = 0;
    ASSERT_EQ(codec_->GetCurEncInfo(channel, 2, width, height, frameRate, bitrate, window, bytesLeft, contentMode), 0);
    EXPECT_EQ(width, 480u);
    EXPECT_EQ(height, 272u);
    EXPECT_EQ(frameRate, 14u);
    EXPECT_EQ(bitrate, 420u);
    EXPECT_EQ(window, 2000u);
    EXPECT_EQ(bytesLeft, 0u);  // nothing waits in the sender
    EXPECT_EQ(contentMode, 3u);
    // One query makes exactly two module calls in this order, and the 2 given to GetCurEncInfo
    // arrives in the first of them.
    EXPECT_EQ(TakeForwards(coding), (std::vector<std::string>{"GetSendRateInfo(2)", "LastFrameMarker()"}));

    vme_engine::ChrEncoderStatistics record;
    // Filled with a pattern so that a field the call leaves out can't pass for a 0, as with
    // bufferData below.
    memset(&record, 0x5A, sizeof(record));
    ASSERT_EQ(codec_->GetChrEncoderStatistics(channel, record), 0);
    EXPECT_EQ(record.imageWidth, 480u);
    EXPECT_EQ(record.imageHeight, 272u);
    EXPECT_EQ(record.encCurrentBitRateSet, 350u);
    // 800 is not among the scripted figures: the maximum comes from the codec that was set, while
    // the current rate of 350 is the module's target.
    EXPECT_EQ(record.encMaxBitRateSet, 800u);
    EXPECT_EQ(record.bufferData, 0u);

    uint8_t fps = 0;
    uint16_t kbps = 0;
    uint16_t acknowledged = 9;
    ASSERT_EQ(Codec().GetEncodingFpsAndRate(channel, 1500, fps, kbps, acknowledged), 0);
    EXPECT_EQ(fps, 12);
    EXPECT_EQ(kbps, 333);
    // This one started at 9, so the 0 was written by the call. Nothing has been acknowledged in
    // this test.
    EXPECT_EQ(acknowledged, 0);
    // The interval is handed on to the module unchanged.
    EXPECT_EQ(coding->With([&] { return coding->rateIntervalMs; }), 1500u);

    const int32_t decoder = Decoder();
    // The same three queries on a channel without encoder each store their own 12104, since every
    // read of the last error clears it.
    EXPECT_EQ(codec_->GetCurEncInfo(decoder, 0, width, height, frameRate, bitrate, window, bytesLeft, contentMode), -1);
    EXPECT_EQ(base_->LastError(), 12104u);
    EXPECT_EQ(codec_->GetChrEncoderStatistics(decoder, record), -1);
    EXPECT_EQ(base_->LastError(), 12104u);
    EXPECT_EQ(Codec().GetEncodingFpsAndRate(decoder, 1000, fps, kbps, acknowledged), -1);
    EXPECT_EQ(base_->LastError(), 12104u);
}

TEST_F(CodecTest, TheDataChannelFlagReachesTheCodingModule)
{
    const int32_t channel = Encoder();
    vme_test::FakeEncoderCodingModule *coding = CodingOf(channel);
    (void)TakeForwards(coding);
    ASSERT_EQ(codec_->SetSendCodec(channel, CodecRecord(1, "H264", 640, 360), 0, 0), 0);
    // With the flag at 0 nothing is forwarded, not even a call that sets 0; only the 1 below
    // reaches the module.
    EXPECT_EQ(TakeForwards(coding), std::vector<std::string>{});
    ASSERT_EQ(codec_->SetSendCodec(channel, CodecRecord(1, "H264", 640, 360), 1, 0), 0);
    EXPECT_EQ(TakeForwards(coding), std::vector<std::string>{"SetDataConfMode(1)"});
    // An H.265 send codec is accepted like any other.
    ASSERT_EQ(codec_->SetSendCodec(channel, CodecRecord(7, "H265", 1280, 720), 0, 0), 0);
    EXPECT_EQ(static_cast<int32_t>(Sent(channel).codecType), 7);
}

// Takes the initialised engine from CodecTest and uses the RTP interface on it. The separate name
// only groups these tests.
class RtpRtcpTest : public CodecTest {};

TEST_F(RtpRtcpTest, FecMethodNumbersGiveTheEncoderFecTypes)
{
    // Only methods 1 to 3 have a type of their own. Any other number tried here, -1 included,
    // gives 0 and is not refused.
    const struct {
        int32_t method;
        uint32_t type;
    } table[] = {{1, 1}, {2, 31}, {3, 32}, {0, 0}, {4, 0}, {7, 0}, {-1, 0}};
    for (const auto &row : table) {
        EXPECT_EQ(vme_engine::ViEFecTypeOfMethod(row.method), row.type) << row.method;
    }
}

TEST_F(RtpRtcpTest, ProtectionSwitchesTellTheEncoder)
{
    const int32_t channel = Encoder();
    const int32_t decoder = Decoder();
    vme_test::FakeCodingModule *module =
        vme_test::FakeCodingRegistry::Find(vme_engine::ViEId(Shared().InstanceId(), channel));
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(rtp_->SetNACKStatus(channel, 1, 0), 0);
    // NACK reaches the channel's own coding module as protection method 0, switched on. This is
    // the receiving side's module, not the encoder's fake used in the next test.
    EXPECT_EQ(module->lastProtectionMethod, 0);
    EXPECT_TRUE(module->lastProtectionEnable);
    // Switching off updates the encoder and sets no FEC type.
    EXPECT_EQ(rtp_->SetFECStatus(channel, 0, 116, 117), 0);
    EXPECT_EQ(rtp_->SetSECStatus(channel, 0, 2, 1), 0);
    EXPECT_EQ(base_->LastError(), 0u);

    // A channel without encoder.
    EXPECT_EQ(rtp_->SetNACKStatus(decoder, 1, 0), -1);
    // The channel is there but its encoder isn't, which gives 12606. That is kept apart from 12600
    // for a missing channel, except where the channel itself is never looked up.
    EXPECT_EQ(base_->LastError(), 12606u);
    EXPECT_EQ(rtp_->SetSECStatus(decoder, 0, 2, 1), -1);
    EXPECT_EQ(base_->LastError(), 12606u);
    EXPECT_EQ(rtp_->SetFECLossRate(decoder, 1, 0, 5, 15), -1);
    EXPECT_EQ(base_->LastError(), 12606u);
    // No channel: 12600, except the loss rate, which looks for the encoder only.
    EXPECT_EQ(rtp_->SetFECStatus(50, 0, 116, 117), -1);
    EXPECT_EQ(base_->LastError(), 12600u);
    EXPECT_EQ(Lines("> Channel 50 doesn't exist"), 1u);
    // The same missing channel 50 as above, but another code: this call asks for the encoder
    // straight away, so it can't tell a missing channel from a missing encoder.
    EXPECT_EQ(rtp_->SetFECLossRate(50, 1, 0, 5, 15), -1);
    EXPECT_EQ(base_->LastError(), 12606u);
}

TEST_F(RtpRtcpTest, SwitchingProtectionOnGivesTheEncoderItsFecType)
{
    const int32_t channel = Encoder();
    vme_test::FakeEncoderCodingModule *coding = CodingOf(channel);
    (void)TakeForwards(coding);
    // SEC sends two calls, the type and then the multi-frame flag. Method 7 with flag 5 shows both
    // conversions: the unknown method becomes type 0, and any non-zero flag becomes 1. The rows
    // that switch off forward nothing, so the module keeps the type it had.
    const struct {
        const char *name;
        std::function<int32_t()> call;
        std::vector<std::string> forwards;
    } table[] = {
        {"FEC on", [&] { return rtp_->SetFECStatus(channel, 1, 116, 117); }, {"SetFecType(1)"}},
        {"SEC method 2", [&] { return rtp_->SetSECStatus(channel, 1, 2, 1); },
         {"SetFecType(31)", "EnableMultiFrameSEC(1)"}},
        {"SEC method 3", [&] { return rtp_->SetSECStatus(channel, 1, 3, 0); },
         {"SetFecType(32)", "EnableMultiFrameSEC(0)"}},
        {"SEC method 7", [&] { return rtp_->SetSECStatus(channel, 1, 7, 5); },
         {"SetFecType(0)", "EnableMultiFrameSEC(1)"}},
        {"FEC off", [&] { return rtp_->SetFECStatus(channel, 0, 116, 117); }, {}},
        {"SEC off", [&] { return rtp_->SetSECStatus(channel, 0, 2, 1); }, {}},
        {"loss rate", [&] { return rtp_->SetFECLossRate(channel, 2, 1200, 15, 30); }, {"SetFECLossRate(31,1200,15)"}},
    };
    for (const auto &row : table) {
        EXPECT_EQ(row.call(), 0) << row.name;
        // The order of the calls is part of the check: the type goes first, the multi-frame flag
        // second.
        EXPECT_EQ(TakeForwards(coding), row.forwards) << row.name;
    }
    // The settings answer 0 whatever the coding module says; the loss rate
    // passes its answer on.
    coding->With([&] { return coding->forwardResult = -4; });
    EXPECT_EQ(rtp_->SetSECStatus(channel, 1, 2, 0), 0);
    // The loss-rate call passes on the third argument and not the fourth: 15 of (15, 30) in the
    // table and 20 of (20, 15) here. The swapped sizes rule out that the smaller or the larger of
    // the two is taken. The method goes through the same conversion to a type, 1 to 1 and 2 to 31.
    EXPECT_EQ(rtp_->SetFECLossRate(channel, 1, 800, 20, 15), -4);
    EXPECT_EQ(TakeForwards(coding),
              (std::vector<std::string>{"SetFecType(31)", "EnableMultiFrameSEC(0)", "SetFECLossRate(1,800,20)"}));
}

// A network adaptation whose contexts report fixed status figures while
// they are active.
class ReportingNetATE : public vme_test::FakeNetATE {
public:
    // Switches every context between active and inactive while the channels exist. It is atomic so
    // that it can change while the engine asks from a thread of its own.
    std::atomic<int32_t> activeAnswer{1};

    int32_t SendIsActive(void *) override { return activeAnswer.load(); }
    int32_t RecvIsActive(void *) override { return activeAnswer.load(); }
    int32_t GetSendNetStatus(void *, int32_t type, vme_engine::NetATEStatusRecord &record) override
    {
        // The requested type is worked into the figure: asking with type 2 gives 42, which proves
        // that the argument came all the way through.
        record.values[0] = 40 + static_cast<uint32_t>(type);  // packet rate
        record.values[1] = 700;                                // sent kbit/s
        record.values[2] = 24;                                 // send frame rate
        record.values[3] = 650;                                // input kbit/s
        record.rate = 0.25F;
        return 0;
    }
    int32_t GetRecvNetStatus(void *, int32_t, vme_engine::NetATEStatusRecord &record) override
    {
        // All figures differ from one another and from those of the sending side, so a mix-up
        // between fields or directions can't go unnoticed.
        record.values[0] = 3;    // loss
        record.values[1] = 80;   // round-trip time
        record.values[2] = 12;   // jitter
        record.values[3] = 900;  // received kbit/s
        return 0;
    }
    int32_t GetRecvInfo(void *, vme_engine::NetATERecvInfo &info) override
    {
        info.value0 = 51;
        info.values[0] = 7;
        // Larger than 65535 on purpose: if this figure passed through a 16-bit field it would come
        // out as 4464.
        info.values[1] = 70000;
        info.values[2] = 900;
        info.values[3] = 45;
        info.value5 = 2;
        info.value6 = 300;
        info.value7 = 4;
        return 0;
    }
};

class NetStatusTest : public CodecTest {
protected:
    void SetUp() override
    {
        // The adapter is put in place before the engine is created, so everything the engine and
        // its channels open goes to this object.
        vme_engine::SetNetATEAdapter(&reporting_);
        CodecTest::SetUp();
    }
    void TearDown() override
    {
        // The engine goes first, while the adapter it uses still exists. The fixture's own adapter
        // is then put back, because reporting_ is destroyed with this object and the global
        // pointer must not outlive it.
        CodecTest::TearDown();
        vme_engine::SetNetATEAdapter(&env_.channels.netate);
    }
    ReportingNetATE reporting_;
};

TEST_F(NetStatusTest, ChannelFiguresLandInTheApiRecordsFieldByField)
{
    const int32_t encoder = Encoder();
    const int32_t decoder = Decoder();

    VME_V_ENC_STATISTICS send;
    memset(&send, 0, sizeof(send));
    // The channel doesn't measure this field or the next one. Both must come back unchanged, so
    // the call has to fill in single fields and not overwrite the whole record.
    send.uiImageWidth = 640;
    send.uiBufferData = 11;
    ASSERT_EQ(rtp_->GetSendNetStatus(encoder, 2, &send), 0);
    // 40 plus the type 2 that was asked for.
    EXPECT_EQ(send.uiPktRate, 42u);
    EXPECT_EQ(send.uiSendBitRate, 700u);
    EXPECT_EQ(send.uiEncFrameRate, 24u);
    EXPECT_EQ(send.uiEncBitRate, 650u);
    // The channel has one redundancy rate while the API's record has three fields for it, so the
    // same 0.25 goes into each.
    EXPECT_FLOAT_EQ(send.fKeyRedundanceRate, 0.25F);
    EXPECT_FLOAT_EQ(send.fRefRedundanceRate, 0.25F);
    EXPECT_FLOAT_EQ(send.fNoRefRedundanceRate, 0.25F);
    EXPECT_EQ(send.uiImageWidth, 640u);
    EXPECT_EQ(send.uiBufferData, 11u);

    VME_V_DEC_RECV_STATISTICS recv;
    memset(&recv, 0, sizeof(recv));
    recv.uiImageWidth = 320;
    recv.fDecFrameRate = 15.0F;
    ASSERT_EQ(rtp_->GetRecvNetStatus(decoder, 0, &recv), 0);
    // The channel gives the loss as the integer 3 and the record holds a float; the number is
    // converted, not copied bit by bit.
    EXPECT_FLOAT_EQ(recv.fPktLoss, 3.0F);
    EXPECT_EQ(recv.uiRtt, 80u);
    EXPECT_EQ(recv.uiJitter, 12u);
    EXPECT_EQ(recv.uiBitRate, 900u);
    EXPECT_EQ(recv.uiImageWidth, 320u);
    EXPECT_FLOAT_EQ(recv.fDecFrameRate, 15.0F);

    uint16_t fraction = 0;
    uint32_t cumulative = 0;
    uint32_t extended = 0;
    uint32_t jitter = 0;
    int32_t rtt = 0;
    uint16_t extra16 = 0;
    uint8_t extra8a = 0;
    uint8_t extra8b = 0;
    ASSERT_EQ(rtp_->GetSentRTCPStatistics(decoder, fraction, cumulative, extended, jitter, rtt, extra16, extra8a,
                                          extra8b),
              0);
    EXPECT_EQ(fraction, 51);
    EXPECT_EQ(cumulative, 7u);
    EXPECT_EQ(extended, 70000u);
    EXPECT_EQ(jitter, 900u);
    EXPECT_EQ(rtt, 45);
    // The last three outputs are not in the order of the source: extra16 takes value6, which is
    // 300 and wouldn't fit into 8 bits, extra8a takes value5 and extra8b takes value7.
    EXPECT_EQ(extra16, 300);
    EXPECT_EQ(extra8a, 2);
    EXPECT_EQ(extra8b, 4);

    // Without an active context the channel reports nothing and the
    // caller's records keep every value.
    reporting_.activeAnswer.store(0);
    // Filled with values that the active adapter never reports, so any write by the inactive path
    // would change the record.
    VME_V_ENC_STATISTICS sendBefore;
    memset(&sendBefore, 0, sizeof(sendBefore));
    sendBefore.uiPktRate = 5;
    sendBefore.uiEncFrameRate = 9;
    sendBefore.fKeyRedundanceRate = 0.5F;
    sendBefore.fRefRedundanceRate = 0.75F;
    VME_V_ENC_STATISTICS sendAfter = sendBefore;
    // No active context is not an error: the answer is 0. A caller can't tell from it whether the
    // figures are new.
    ASSERT_EQ(rtp_->GetSendNetStatus(encoder, 0, &sendAfter), 0);
    // The whole record is compared, so a field that this test doesn't name can't change unnoticed
    // either.
    EXPECT_EQ(memcmp(&sendAfter, &sendBefore, sizeof(sendBefore)), 0);
    VME_V_DEC_RECV_STATISTICS recvBefore;
    memset(&recvBefore, 0, sizeof(recvBefore));
    recvBefore.fPktLoss = 1.5F;
    recvBefore.uiRtt = 33;
    VME_V_DEC_RECV_STATISTICS recvAfter = recvBefore;
    ASSERT_EQ(rtp_->GetRecvNetStatus(decoder, 0, &recvAfter), 0);
    EXPECT_EQ(memcmp(&recvAfter, &recvBefore, sizeof(recvBefore)), 0);

    // A missing channel, on the other hand, does fail, so the 0 above stands for a channel that
    // exists but has nothing to report.
    EXPECT_EQ(rtp_->GetSendNetStatus(60, 0, &send), -1);
    EXPECT_EQ(base_->LastError(), 12600u);
}

TEST_F(RtpRtcpTest, StatisticsAndObserversOfAPlainChannel)
{
    const int32_t channel = Encoder();
    EXPECT_EQ(rtp_->SetLocalSSRC(channel, 0x1234, 0x5678), 0);
    EXPECT_EQ(rtp_->SetRTCPCName(channel, "cname"), 0);
    vme_engine::ChrSndRtpRtcpStatistics send{};
    EXPECT_EQ(rtp_->GetChrSndRTPRTCPStatistics(channel, send), 0);
    // A null observer is accepted, and taking it off again works as well, for this call and for
    // the key-frame request one below.
    EXPECT_EQ(rtp_->RegisterJBIsFull(channel, nullptr), 0);
    EXPECT_EQ(rtp_->DeRegisterJBIsFull(channel), 0);
    EXPECT_EQ(rtp_->RegisterIDRRequestRec(channel, nullptr), 0);
    EXPECT_EQ(rtp_->DeRegisterIDRRequestRec(channel), 0);
    // The receive record is filled from the channel's receiver.
    const int32_t decoder = Decoder();
    vme_engine::ChrRcvRtpRtcpStatistics receive;
    // The pattern makes the zeros below meaningful: the counters and the first byte of the text
    // must have been written by the call.
    memset(&receive, 0x5A, sizeof(receive));
    EXPECT_EQ(rtp_->GetChrRcvRtpRtcpStatistics(decoder, &receive), 0);
    EXPECT_EQ(receive.rcvPkts, 0u);
    EXPECT_EQ(receive.rcvBytes, 0u);
    EXPECT_EQ(receive.texts[0][0], '\0');
    // A null record is refused before the lookup, without a last error.
    EXPECT_EQ(base_->DeleteChannel(55), -1);
    EXPECT_EQ(rtp_->GetChrRcvRtpRtcpStatistics(55, nullptr), -1);
    // 12002 was stored by the failed DeleteChannel just before. Had the null record led to a
    // channel lookup, 12600 would have replaced it; the next call, with a real record, shows that.
    EXPECT_EQ(base_->LastError(), 12002u);
    EXPECT_EQ(rtp_->GetChrSndRTPRTCPStatistics(55, send), -1);
    EXPECT_EQ(base_->LastError(), 12600u);
}

class VrtpCodecTest : public vme_test::EngineTest {
protected:
    // The 1 selects the RTP-stack channel manager, whose channels the tests below need.
    VrtpCodecTest() : EngineTest(1) {}
};

TEST_F(VrtpCodecTest, RtpStackChannelsTakeSsrcPairsAndEncryptionHooks)
{
    ASSERT_EQ(vme_engine::ViEConnection::Init(), 0);
    ASSERT_EQ(base_->Init(), 0);
    const int32_t channel = Encoder();
    ASSERT_EQ(rtp_->SetLocalSSRC(channel, 1111, 2222), 0);
    // The pair can be read back only from the RTP-stack class. The cast also makes sure that the
    // fixture's mode really led to that kind of channel.
    auto *vrtp = dynamic_cast<vme_engine::ViEVrtpChannel *>(ChannelOf(channel));
    ASSERT_NE(vrtp, nullptr);
    uint32_t rtpSsrc = 0;
    uint32_t rtcpSsrc = 0;
    // Two different values went in, so a swap of the RTP and RTCP identifiers would show.
    ASSERT_EQ(vrtp->GetLocalSSRC(rtpSsrc, rtcpSsrc), 0);
    EXPECT_EQ(rtpSsrc, 1111u);
    EXPECT_EQ(rtcpSsrc, 2222u);
    EXPECT_EQ(Lines("(Remote RTP_SSRC: 1111, RTCP_SSRC: 2222)"), 1u);
    Hook hook;
    // The call that the other kind of channel refuses is accepted here.
    EXPECT_EQ(codec_->RegisterEncryptAfterEncoderDataHook(channel, &hook), 0);
    EXPECT_EQ(codec_->DeregisterEncryptAfterEncoderDataHook(channel), 0);
}

TEST_F(VrtpCodecTest, EncodedFramesLeaveThroughTheRtpStackTo127001)
{
    ASSERT_EQ(vme_engine::ViEConnection::Init(), 0);
    ASSERT_EQ(base_->Init(), 0);
    const int32_t encoder = Encoder();
    const int32_t companion = Decoder(2);
    // The encoder channel is joined to a companion channel, and the same pair is named again when
    // the stream is added to the connection and removed from it.
    ASSERT_EQ(base_->ConnectEncDecChannel(encoder, companion), 0);
    vme_engine::NetATESendParam send{};
    send.payloadType = 96;
    // The access unit built below has 21 + 300 = 321 bytes and so stays well under this packet
    // length.
    send.maxPacketLength = 1100;
    send.antiLossMode = 20;
    send.packetStoreTimeMs = 1000;
    send.codecFamily = 1;
    EXPECT_EQ(base_->SetNetATESendParam(encoder, send), 0);
    ASSERT_EQ(rtp_->SetLocalSSRC(encoder, 0x11223344, 0x11223344), 0);

    // A pair of neighbouring ports, RTP on the first and RTCP on the next. Both sockets are bound
    // before anything is sent, because a datagram to a port without a listener would be lost.
    const uint16_t port = vme_test::FreePortPair();
    vme_test::PlainSocket rtpIn("127.0.0.1", port);
    vme_test::PlainSocket rtcpIn("127.0.0.1", static_cast<uint16_t>(port + 1));
    vme_engine::ViEChannel *channel = ChannelOf(encoder);
    ASSERT_EQ(channel->SetLocalReceiver(vme_test::FreePortPair(), 0, "127.0.0.1"), 0);
    ASSERT_EQ(channel->SetSendDestination("127.0.0.1", 0, port, static_cast<uint16_t>(port + 1), 0, 0), 0);

    uint32_t connection = 0;
    ASSERT_EQ(base_->CreateConnection(&connection, 0), 0);
    // The settings carry the connection's id, so the connection has to be created first.
    const vme_engine::VrtpConnectionBweSettings bwe{0, 3000, 100, 5000, connection, 0};
    ASSERT_EQ(base_->SetBWEParams(&bwe, sizeof(bwe)), 0);
    // The stream joins the connection before sending starts; the end of the test undoes these
    // steps in reverse order.
    ASSERT_EQ(base_->AddConnectionStream(connection, 0, encoder, companion), 0);
    ASSERT_EQ(codec_->SetSendCodec(encoder, CodecRecord(1, "H264", 176, 144), 0, 0), 0);
    ASSERT_EQ(base_->StartSend(encoder, 0), 0);

    // One key access unit: parameter sets and an IDR slice.
    std::vector<uint8_t> unit = {0, 0, 0, 1, 0x67, 0x42, 0x00, 0x1e, 0, 0, 0, 1, 0x68, 0xce, 0x3c, 0x80, 0, 0, 0, 1, 0x65};
    // The bytes run from 0x11 to 0xD8 and are never 0, so the slice can't contain a start code by
    // accident and be split into further units.
    for (int i = 0; i < 300; ++i) {
        unit.push_back(static_cast<uint8_t>(0x11 + i % 200));
    }
    int32_t dropNext = 0;
    EXPECT_EQ(EncoderOf(encoder)->SendData(vme_engine::kVideoFrameKey, 96, 9000, 0, 0, 0, unit.data(), 0, 0, 0,
                                           static_cast<uint32_t>(unit.size()), 0, nullptr, &dropNext, 0, 176, 144),
              0);
    uint8_t packet[2048];
    const ssize_t got = rtpIn.Receive(packet, sizeof(packet));
    // The fixed RTP header alone takes 12 bytes, so more than that means there is a payload, and
    // the header bytes read below are present.
    ASSERT_GT(got, 12);
    // The top two bits of the first byte are the RTP version, which is 2.
    EXPECT_EQ(packet[0] >> 6, 2);
    // The mask drops the marker bit and leaves the payload type set in the send parameters.
    EXPECT_EQ(packet[1] & 0x7F, 96);
    // Bytes 8 to 11 hold the sender's identifier, highest byte first. Each is widened to 32 bits
    // before the shift, since a byte shifted by 24 as a plain int could overflow.
    EXPECT_EQ((uint32_t{packet[8]} << 24) | (uint32_t{packet[9]} << 16) | (uint32_t{packet[10]} << 8) | packet[11],
              0x11223344u);

    // The stream reports packet rate, sent bit rate and one redundancy rate;
    // the frame rate and input bit rate stay the caller's.
    VME_V_ENC_STATISTICS status;
    memset(&status, 0, sizeof(status));
    status.uiEncFrameRate = 21;
    status.uiEncBitRate = 555;
    // A start value that the stream is not expected to report. The three rates must move away from
    // it and agree with each other; their actual size depends on the stream and is left open.
    status.fKeyRedundanceRate = 9.5F;
    status.fRefRedundanceRate = 9.5F;
    status.fNoRefRedundanceRate = 9.5F;
    ASSERT_EQ(rtp_->GetSendNetStatus(encoder, 0, &status), 0);
    EXPECT_EQ(status.uiEncFrameRate, 21u);
    EXPECT_EQ(status.uiEncBitRate, 555u);
    EXPECT_NE(status.fKeyRedundanceRate, 9.5F);
    EXPECT_EQ(status.fRefRedundanceRate, status.fKeyRedundanceRate);
    EXPECT_EQ(status.fNoRefRedundanceRate, status.fKeyRedundanceRate);

    // Sending stops first, then the stream leaves the connection, and only then is the empty
    // connection deleted.
    EXPECT_EQ(base_->StopSend(encoder), 0);
    EXPECT_EQ(base_->RemoveConnectionStream(connection, 0, encoder, companion), 0);
    EXPECT_EQ(base_->DeleteConnection(connection, 0), 0);
}

TEST_F(CodecTest, InterfaceCallsWhileChannelsComeAndGo)
{
    std::atomic<bool> stop{false};
    std::vector<std::thread> callers;
    for (int t = 0; t < 3; ++t) {
        // t is captured by value because the loop goes on changing it while the thread starts;
        // everything else is shared by reference and outlives the threads, which are joined below.
        callers.emplace_back([&, t] {
            Hook hook;
            uint32_t width = 0;
            uint32_t height = 0;
            while (!stop.load()) {
                // At most two channels exist at any time, so at least two of these four ids are
                // missing in every pass. The calls thus keep hitting channels that exist, are
                // being deleted or are gone, and their answers are ignored because any of them may
                // be right.
                for (int32_t id = 0; id < 4; ++id) {
                    (void)codec_->SendKeyFrame(id);
                    (void)codec_->RegisterDecodedDataHook(id, &hook);
                    (void)codec_->DeregisterDecodedDataHook(id);
                    (void)codec_->GetDecodedSize(id, 0, width, height);
                    (void)rtp_->SetNACKStatus(id, t & 1, 0);
                    (void)rtp_->SetLocalSSRC(id, 1, 2);
                    (void)base_->StopDecode(id);
                }
            }
        });
    }
    // Each round creates a pair, sets a codec on the encoder and deletes both again while the
    // callers keep running. The test passes when the deletions succeed and nothing crashes or
    // hangs.
    for (int round = 0; round < 30; ++round) {
        const int32_t encoder = Encoder();
        const int32_t decoder = Decoder();
        ASSERT_EQ(codec_->SetSendCodec(encoder, CodecRecord(1, "H264", 320, 240), 0, 0), 0);
        EXPECT_EQ(base_->DeleteChannel(encoder), 0);
        EXPECT_EQ(base_->DeleteDecChannel(decoder), 0);
    }
    // The callers loop until they see this flag, so it has to be set before the joins, which would
    // otherwise never return.
    stop.store(true);
    for (std::thread &caller : callers) {
        caller.join();
    }
}

}  // namespace
