// The encoder over its fakes: frames go in through the frame entry, the
// processing fake and the coding fake, and the encoded data comes out at the
// owning channel and its network adaptation send context (cut into RTP
// there); across 127.0.0.1 a decoder channel gets the pictures back. Pause,
// the frame gate, contributing sources, target orientation, pre-processing
// time, capture delay, the data hooks (with the size and length checks),
// codec set-up and the header-overhead rate rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iterator>
#include <memory>
#include <thread>

#include "channel_fixture.h"
#include "channel_test_util.h"
#include "common/fake_video_encoder_coding.h"
#include "fake_encoder_processing.h"
#include "tick_clock_fixture.h"
#include "trace_capture.h"
#include "udp_test_util.h"
#include "video_engine/channel/channel_clock.h"
#include "video_engine/channel/encoder_prea.h"
#include "video_engine/channel/vie_encoder.h"
#include "video_engine/common/cpu_pixel_buffer.h"
#include "video_engine/common/vie_capture_frames.h"

namespace {

using vme_engine::FrameType;
using vme_engine::VideoCodec;
using vme_engine::VideoFrame;
using vme_engine::ViEEncoder;
using vme_test::Bytes;
using vme_test::FakeEncoderCodingModule;
using vme_test::FakeEncoderProcessing;
using vme_test::MakeCodedFrame;
using vme_test::TestPicture;

VideoCodec Codec(uint16_t width, uint16_t height, uint32_t bitrate = 500)
{
    VideoCodec codec{};
    codec.codecType = static_cast<vme_engine::VideoCodecType>(1);
    codec.width = width;
    codec.height = height;
    codec.maxFramerate = 30;
    codec.sendBitrate = bitrate;
    return codec;
}

// A hook that records what it is given and answers a scripted size/length.
class ScriptedHook : public vme_engine::DataHook {
public:
    int32_t OutputHookData(vme_engine::DataHookFrame &frame) override
    {
        seen.push_back(frame);
        if (length >= 0) {
            frame.length = static_cast<uint32_t>(length);
        }
        if (width >= 0) {
            frame.width = static_cast<uint32_t>(width);
            frame.height = static_cast<uint32_t>(height);
        }
        return 0;
    }
    void SetHookValues(uint64_t, uint32_t) override {}
    std::vector<vme_engine::DataHookFrame> seen;
    int64_t length = -1;
    int32_t width = -1;
    int32_t height = -1;
};

class EncoderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vme_engine::SetEncoderCodingFactory(vme_test::FakeEncoderCodingRegistry::Create);
        vme_engine::SetEncoderProcessingFactoryForTest(FakeEncoderProcessing::Create);
        vme_engine::SetChannelClockForTest(vme_test::EncoderTestClock::Now);
        channel_ = env_.MakeChannel(1, 0, &sendContext_);
        ASSERT_NE(channel_, nullptr);
        encoder_ = std::make_unique<ViEEncoder>(1, 1, 2, *env_.processThread, channel_.get());
        encoder_->SetSendNetATE(&sendContext_, env_.lock.get());
        vcm_ = vme_test::FakeEncoderCodingRegistry::Find(vme_engine::ViEId(1, 1));
        vpm_ = FakeEncoderProcessing::Find(vme_engine::ViEId(1, 1));
        ASSERT_NE(vcm_, nullptr);
        ASSERT_NE(vpm_, nullptr);
    }
    void TearDown() override
    {
        encoder_.reset();
        channel_.reset();
        vme_engine::SetChannelClockForTest(nullptr);
        vme_engine::SetEncoderProcessingFactoryForTest(nullptr);
        vme_engine::SetEncoderCodingFactory(nullptr);
    }
    // Delivers one picture of the given size; its render time gives the RTP
    // timestamp (90 per ms).
    void Deliver(uint32_t width, uint32_t height, uint32_t index, int csrcs = 0, int64_t captureMs = 0)
    {
        Bytes picture = TestPicture(width, height, index);
        VideoFrame frame;
        frame.CopyBuffer(picture.data(), static_cast<uint32_t>(picture.size()));
        frame.SetWidth(width);
        frame.SetHeight(height);
        frame.SetRenderTimeMs(1000 + 33 * index);
        frame.captureTimeMs = captureMs;
        frame.orientation = 90;
        VideoFrame spare;
        encoder_->DeliverFrame(0, frame, spare, csrcs, nullptr, nullptr);
    }
    size_t PutCount()
    {
        return env_.netate.With([&] { return sendContext_.putFrames.size(); });
    }
    int Added()
    {
        return vcm_->With([&] { return vcm_->added; });
    }

    vme_test::ChannelEnvironment env_;
    vme_test::FakeNetATEContext sendContext_{true, 0xCAFE0001};
    std::unique_ptr<vme_engine::ViEChannel> channel_;
    std::unique_ptr<ViEEncoder> encoder_;
    FakeEncoderCodingModule *vcm_ = nullptr;
    FakeEncoderProcessing *vpm_ = nullptr;
};

TEST_F(EncoderTest, ConstructionRegistersCallbacksButNotProtection)
{
    const auto calls = vcm_->With([&] { return vcm_->calls; });
    EXPECT_EQ(calls, (std::vector<std::string>{"InitializeSender", "RegisterTransportCallback",
                                               "RegisterSendStatisticsCallback", "RegisterQMSettingsCallback"}));
    EXPECT_EQ(vcm_->transport, static_cast<vme_engine::VCMPacketizationCallback *>(encoder_.get()));
    ASSERT_NE(encoder_->QMSettings(), nullptr);
    EXPECT_EQ(encoder_->QMSettings()->MaxPayloadLength(), 1380u);
}

TEST_F(EncoderTest, FramesReachTheSendContextAsRtp)
{
    ASSERT_EQ(encoder_->SetEncoder(Codec(32, 24), false), 0);
    for (uint32_t index = 0; index < 3; ++index) {
        Deliver(32, 24, index);
    }
    EXPECT_EQ(encoder_->FrameCount(), 3u);
    ASSERT_EQ(PutCount(), 3u);
    env_.netate.With([&] {
        for (uint32_t index = 0; index < 3; ++index) {
            const auto &put = sendContext_.putFrames[index];
            EXPECT_EQ(put.payload, MakeCodedFrame(32, 24, TestPicture(32, 24, index))) << index;
            EXPECT_EQ(put.info.timeStamp, 90u * (1000 + 33 * index));
            EXPECT_EQ(put.info.width, 32u);
            EXPECT_EQ(put.info.height, 24u);
            EXPECT_EQ(put.info.rotation, 90u);
            EXPECT_EQ(put.encoderFlag, 7u);
        }
        EXPECT_EQ(sendContext_.frameMark, 0);
        // 1156 bytes per frame: two packets each at 1100 bytes of payload.
        EXPECT_EQ(sendContext_.rtp.size(), 6u);
        return 0;
    });
}

// Frames rendered within one millisecond (an application pushing pictures
// that waited behind a stall) must not share an RTP timestamp: the receiver
// takes the packets under one timestamp as one picture and drops the second
// one, which breaks the reference chain. Each such frame gets the previous
// frame's timestamp plus one tick; a render time a little behind the last
// one too (across the 32-bit wrap as well); a jump back of more than a
// second is a new time line and is taken as it is.
TEST_F(EncoderTest, FramesWithinOneMillisecondGetDistinctTimestamps)
{
    struct Case {
        int64_t renderMs;
        uint32_t timeStamp;
    };
    constexpr int64_t kWrapMs = 47721858;  // 90 x this is 2^32 - 76
    const Case cases[] = {
        {10000, 900000},       {10000, 900001},         {10000, 900002},         {9998, 900003},
        {10033, 902970},       {10033, 902971},         {4000, 360000},          {4033, 362970},
        {kWrapMs, 4294967220}, {kWrapMs, 4294967221},   {kWrapMs + 1, 14},       {kWrapMs + 1, 15},
    };
    ASSERT_EQ(encoder_->SetEncoder(Codec(16, 16), false), 0);
    const Bytes picture = TestPicture(16, 16, 1);
    for (const Case &c : cases) {
        VideoFrame frame;
        frame.CopyBuffer(picture.data(), static_cast<uint32_t>(picture.size()));
        frame.SetWidth(16);
        frame.SetHeight(16);
        frame.SetRenderTimeMs(c.renderMs);
        VideoFrame spare;
        encoder_->DeliverFrame(0, frame, spare, 0, nullptr, nullptr);
    }
    env_.netate.With([&] {
        EXPECT_EQ(sendContext_.putFrames.size(), std::size(cases));
        for (size_t i = 0; i < std::size(cases) && i < sendContext_.putFrames.size(); ++i) {
            EXPECT_EQ(sendContext_.putFrames[i].info.timeStamp, cases[i].timeStamp)
                << "frame " << i << " rendered at " << cases[i].renderMs;
        }
        return 0;
    });
}

TEST_F(EncoderTest, SendContextAnswerAndDropFlagWin)
{
    ASSERT_EQ(encoder_->SetEncoder(Codec(16, 16), false), 0);
    env_.netate.With([&] {
        sendContext_.sendPutResult = 5;
        sendContext_.dropAnswer = 1;
        return 0;
    });
    Deliver(16, 16, 1);
    auto sent = vcm_->With([&] { return vcm_->sent; });
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].result, 5);
    EXPECT_EQ(sent[0].dropNext, 1);
    // An inactive context takes nothing; the plain channel answers 0.
    env_.netate.With([&] {
        sendContext_.active = 0;
        return 0;
    });
    Deliver(16, 16, 2);
    sent = vcm_->With([&] { return vcm_->sent; });
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].result, 0);
    EXPECT_EQ(PutCount(), 1u);
}

TEST_F(EncoderTest, FrameTypesMapToNetATETypes)
{
    const std::vector<std::pair<uint32_t, uint32_t>> table{{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5},
                                                           {6, 6}, {7, 0}, {8, 8}, {9, 0}, {0, 0}};
    ASSERT_EQ(encoder_->SetEncoder(Codec(16, 16), false), 0);
    for (const auto &[in, out] : table) {
        EXPECT_EQ(vme_engine::NetATEFrameTypeOf(in), out) << in;
        vcm_->With([&, in = in] {
            vcm_->frameTypes.push_back(static_cast<FrameType>(in));
            return 0;
        });
    }
    for (uint32_t index = 0; index < table.size(); ++index) {
        Deliver(16, 16, index);
    }
    env_.netate.With([&] {
        EXPECT_EQ(sendContext_.putFrames.size(), table.size());
        for (size_t i = 0; i < table.size() && i < sendContext_.putFrames.size(); ++i) {
            EXPECT_EQ(sendContext_.putFrames[i].info.frameType, table[i].second) << table[i].first;
        }
        return 0;
    });
}

TEST_F(EncoderTest, PausedEncoderNeitherCountsNorSends)
{
    ASSERT_EQ(encoder_->SetEncoder(Codec(16, 16), false), 0);
    encoder_->Pause();
    Deliver(16, 16, 1);
    EXPECT_EQ(encoder_->FrameCount(), 0u);
    EXPECT_EQ(Added(), 0);
    // Data the coding module still delivers is dropped with 0.
    const Bytes data(40, 0xAB);
    int32_t drop = 0;
    env_.netate.With([&] {
        sendContext_.sendPutResult = 9;
        return 0;
    });
    EXPECT_EQ(encoder_->SendData(vme_engine::kVideoFrameDelta, 96, 1, 0, 0, 0, data.data(), 0, 0, 0, 40, 0, nullptr,
                                 &drop, 0, 16, 16),
              0);
    EXPECT_EQ(PutCount(), 0u);
    encoder_->Restart();
    Deliver(16, 16, 2);
    EXPECT_EQ(encoder_->FrameCount(), 1u);
    EXPECT_EQ(PutCount(), 1u);
}

TEST_F(EncoderTest, FrameGateFollowsTheBitRateWithOneKeyFrame)
{
    vme_test::TraceCapture trace(4);
    ASSERT_EQ(encoder_->SetEncoder(Codec(16, 16), false), 0);
    encoder_->JudgeNeedToDeliverFrameToEncode(0);
    EXPECT_FALSE(encoder_->NeedToEncode());
    Deliver(16, 16, 1, 3);
    EXPECT_EQ(encoder_->FrameCount(), 0u);
    EXPECT_EQ(encoder_->CsrcCount(), 0u);  // ignored entirely
    EXPECT_EQ(Added(), 0);
    encoder_->JudgeNeedToDeliverFrameToEncode(0);
    encoder_->JudgeNeedToDeliverFrameToEncode(300);
    encoder_->JudgeNeedToDeliverFrameToEncode(400);
    EXPECT_TRUE(encoder_->NeedToEncode());
    EXPECT_EQ(vcm_->With([&] { return vcm_->keyRequests; }), 1);
    Deliver(16, 16, 2);
    Deliver(16, 16, 3);
    env_.netate.With([&] {
        EXPECT_EQ(sendContext_.putFrames.size(), 2u);
        if (sendContext_.putFrames.size() == 2) {
            EXPECT_EQ(sendContext_.putFrames[0].info.frameType, 3u);
            EXPECT_EQ(sendContext_.putFrames[1].info.frameType, 4u);
        }
        return 0;
    });
    ASSERT_TRUE(trace.Flush());
    EXPECT_EQ(trace.Matching("Recover deliver frame to encode channelId(1)").size(), 1u);
}

TEST_F(EncoderTest, ContributingSourceCounts)
{
    const std::vector<std::pair<int, int>> table{{3, 3}, {0, 3}, {-1, 3}, {15, 15}, {16, 0}, {7, 7}, {255, 0}};
    for (const auto &[given, stored] : table) {
        Deliver(16, 16, 1, given);
        EXPECT_EQ(encoder_->CsrcCount(), stored) << given;
    }
}

TEST_F(EncoderTest, TargetSizeFollowsTheFrameOrientation)
{
    ASSERT_EQ(encoder_->SetEncoder(Codec(36, 64), false), 0);
    Deliver(64, 36, 1);
    Deliver(36, 64, 2);
    Deliver(40, 40, 3);
    const auto targets = vpm_->With([&] { return vpm_->frameTargets; });
    ASSERT_EQ(targets.size(), 3u);
    EXPECT_EQ(targets[0].width, 64u);
    EXPECT_EQ(targets[0].height, 36u);
    EXPECT_EQ(targets[1].width, 36u);
    EXPECT_EQ(targets[1].height, 64u);
    EXPECT_EQ(targets[2].width, 36u);  // square is not wider than high
    EXPECT_EQ(targets[2].height, 64u);
    EXPECT_EQ(targets[0].frameRate, 90u * 1033u);  // the RTP timestamp carried in
}

TEST_F(EncoderTest, PreprocessingTimeAndItsTrace)
{
    vme_test::TraceCapture trace(4);
    ASSERT_EQ(encoder_->SetEncoder(Codec(16, 16), false), 0);
    vpm_->With([&] { return vpm_->takesUs = 10'000; });
    Deliver(16, 16, 1);
    ASSERT_TRUE(trace.Flush());
    EXPECT_TRUE(trace.Matching("[encPro_time]").empty());
    vpm_->With([&] { return vpm_->takesUs = 11'000; });
    Deliver(16, 16, 2);
    ASSERT_TRUE(trace.Flush());
    EXPECT_EQ(trace.Matching("[encPro_time]id(1) difftime(11)").size(), 1u);
    // A dropped frame and a failed one count in the statistics too.
    vpm_->With([&] {
        vpm_->takesUs = 2'000;
        vpm_->results = {1, -5};
        return 0;
    });
    Deliver(16, 16, 3);
    Deliver(16, 16, 4);
    ASSERT_TRUE(trace.Flush());
    EXPECT_EQ(trace.Matching("id(1) drop").size(), 1u);
    EXPECT_EQ(trace.Matching("Error preprocessing id(1) frame").size(), 1u);
    EXPECT_EQ(Added(), 2);
    EXPECT_EQ(encoder_->MaxPreprocessMs(), 11u);
    EXPECT_EQ(encoder_->AvgPreprocessMs(), (10u + 11u + 2u + 2u) / 4u);
}

// A coding module without an encoder yet (VCM_UNINITIALIZED: a frame
// before the session starts, which the module traces itself) is no encoding
// error; any other failure of the coding module is one.
TEST_F(EncoderTest, AFrameBeforeTheEncoderExistsIsNoEncodingError)
{
    vme_test::TraceCapture trace(4);
    ASSERT_EQ(encoder_->SetEncoder(Codec(16, 16), false), 0);
    vcm_->With([&] { return vcm_->addResult = vme_engine::VCM_UNINITIALIZED; });
    Deliver(16, 16, 1);
    ASSERT_TRUE(trace.Flush());
    EXPECT_TRUE(trace.Matching("Error encoding frame").empty());
    vcm_->With([&] { return vcm_->addResult = vme_engine::VCM_ERROR; });
    Deliver(16, 16, 2);
    ASSERT_TRUE(trace.Flush());
    const auto errors = trace.Matching("Error encoding frame");
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0].level, vme_engine::kTraceError);
    EXPECT_EQ(Added(), 2);
}

TEST_F(EncoderTest, CaptureToEncodeDelay)
{
    ASSERT_EQ(encoder_->SetEncoder(Codec(16, 16), false), 0);
    const int64_t now = vme_engine::ChannelNowMs();
    Deliver(16, 16, 1, 0, now - 25);
    EXPECT_EQ(encoder_->CaptureToEncodeDelayMs(), 25);
    EXPECT_EQ(vcm_->With([&] { return vcm_->lastCaptureTimeMs; }), now);
    EXPECT_EQ(vcm_->With([&] { return vcm_->lastOrientation; }), 90u);
    Deliver(16, 16, 2, 0, 0);
    EXPECT_EQ(vcm_->With([&] { return vcm_->lastCaptureTimeMs; }), 0);
    EXPECT_EQ(encoder_->CaptureToEncodeDelayMs(), 25);
}

// The quality-log record: the encoder's own figures (frames accepted,
// average and largest pre-processing time, capture-to-encode delay), the
// configured bit rates with the minimum held to the coding module's current
// rate, then the coding module's figures; a field the channel fills stays.
TEST_F(EncoderTest, ChrRecordJoinsTheEncodersAndTheCodingModulesFigures)
{
    VideoCodec codec = Codec(16, 16);
    codec.maxBitrate = 1200;
    codec.minBitrate = 300;
    ASSERT_EQ(encoder_->SetEncoder(codec, false), 0);
    vpm_->With([&] { return vpm_->takesUs = 12'000; });
    Deliver(16, 16, 1);
    vpm_->With([&] { return vpm_->takesUs = 4'000; });
    Deliver(16, 16, 2, 0, vme_engine::ChannelNowMs() - 40);
    vcm_->With([&] {
        vcm_->encodedSize[0] = 320;
        vcm_->encodedSize[1] = 180;
        vme_engine::VideoEncoderStatistics &s = vcm_->encoderStatistics;
        s.framesEncoded = 2;
        s.bytesEncoded = 5000;
        s.maxEncodeMs = 9;
        s.minEncodeMs = 3;
        s.avgEncodeMs = 5;
        s.windowAvgEncodeMs = 6;
        s.keyFrames = 1;
        s.frameGaps = 4;
        s.slowEncodes = 7;
        s.framesOffered = 2;
        s.inputFrameRate = 25;
        s.captureToEncodeMs = 11;
        s.encoderCaptureToEncodeMs = 13;
        return 0;
    });
    for (const auto &[current, wantMinimum] : std::vector<std::pair<uint32_t, uint32_t>>{{250, 250}, {500, 300}}) {
        vcm_->With([&, current = current] { return vcm_->targetBitrate = current; });
        vme_engine::ChrEncoderStatistics record{};
        record.bufferData = 77;
        EXPECT_EQ(encoder_->GetChrEncoderStatistics(record), 0);
        EXPECT_EQ(record.imageWidth, 320u);
        EXPECT_EQ(record.imageHeight, 180u);
        EXPECT_EQ(record.beforePreProcessFrmCnt, 2u);
        EXPECT_EQ(record.encValue16a, 8u);
        EXPECT_EQ(record.encValue16b, 12u);
        EXPECT_EQ(record.encValue32, 44u);  // 40 ms before delivery, 4 ms pre-processing
        EXPECT_EQ(record.encMaxBitRateSet, 1200u);
        EXPECT_EQ(record.encMinBitRateSet, wantMinimum);
        EXPECT_EQ(record.encCurrentBitRateSet, current);
        EXPECT_EQ(record.encFrameCounts, 2u);
        EXPECT_EQ(record.encBytesOut, 5000u);
        EXPECT_EQ(record.maxEncodeDelay, 9u);
        EXPECT_EQ(record.minEncodeDelay, 3u);
        EXPECT_EQ(record.meanEncodeDelay, 5u);
        EXPECT_EQ(record.currentEncodeDelay, 6u);
        EXPECT_EQ(record.sndFirFrameCount, 1u);
        EXPECT_EQ(record.encOverTimeCnt, 7u);
        EXPECT_EQ(record.encDelayOverTimeCnt, 4u);
        EXPECT_EQ(record.afterPreProcessFrmCnt, 2u);
        EXPECT_EQ(record.beforeEncodeFramesRate, 25u);
        EXPECT_EQ(record.preProcessDelay, 8u);
        EXPECT_EQ(record.preProcessToEncDelay, 11u);
        EXPECT_EQ(record.encDelay, 13u);
        EXPECT_EQ(record.bufferData, 77u);
    }

    // The sending figures come from the coding module; nothing acknowledges
    // I-frames.
    vcm_->With([&] { return vcm_->sendingFps = 24, vcm_->sendingKbps = 480; });
    uint8_t fps = 0;
    uint16_t kbps = 0;
    uint16_t acknowledged = 9;
    EXPECT_EQ(encoder_->GetEncodingFpsAndRate(2000, fps, kbps, acknowledged), 0);
    EXPECT_EQ(fps, 24u);
    EXPECT_EQ(kbps, 480u);
    EXPECT_EQ(acknowledged, 0u);
    EXPECT_EQ(vcm_->With([&] { return vcm_->rateIntervalMs; }), 2000u);
}

TEST_F(EncoderTest, InputHookSizeTakenOnlyWhenItFits)
{
    ASSERT_EQ(encoder_->SetEncoder(Codec(32, 24), false), 0);
    ScriptedHook hook;
    ScriptedHook preRecord;
    encoder_->RegisterEncInputDataHook(&hook);
    encoder_->SetEncInPreRecord(&preRecord);
    struct Case {
        int64_t length;
        int32_t width;
        int32_t height;
        uint32_t wantWidth;
        uint32_t wantHeight;
        uint32_t wantLength;
    };
    const std::vector<Case> table{
        {-1, 16, 24, 16, 24, 1152},   // smaller picture in the same length: taken
        {576, 16, 24, 16, 24, 576},   // exactly fits the shortened length
        {1152, 64, 48, 32, 24, 1152}, // larger than the data: size kept
        {5000, -1, 0, 32, 24, 1152},  // length above the buffer: not taken
    };
    for (size_t i = 0; i < table.size(); ++i) {
        hook.length = table[i].length;
        hook.width = table[i].width;
        hook.height = table[i].height;
        Deliver(32, 24, static_cast<uint32_t>(i));
        const auto sent = vcm_->With([&] { return vcm_->sent; });
        ASSERT_EQ(sent.size(), i + 1);
        EXPECT_EQ(sent[i].width, table[i].wantWidth) << i;
        EXPECT_EQ(sent[i].height, table[i].wantHeight) << i;
        ASSERT_EQ(preRecord.seen.size(), i + 1);
        EXPECT_EQ(preRecord.seen[i].length, table[i].wantLength) << i;
        EXPECT_EQ(preRecord.seen[i].rawType, 0u);
        EXPECT_EQ(preRecord.seen[i].codecType, 23u);
    }
    ASSERT_EQ(hook.seen.size(), table.size());
    EXPECT_EQ(hook.seen[0].width, 32u);
    EXPECT_EQ(hook.seen[0].bufferSize, 1152u);
    encoder_->RegisterEncInputDataHook(nullptr);
    encoder_->SetEncInPreRecord(nullptr);
}

TEST_F(EncoderTest, OutputHookShortensWhatIsSent)
{
    ASSERT_EQ(encoder_->SetEncoder(Codec(16, 16), false), 0);
    ScriptedHook hook;
    ScriptedHook preRecord;
    encoder_->RegisterEncOutputDataHook(&hook);
    encoder_->SetEncOutPreRecord(&preRecord);
    hook.length = 100;
    Deliver(16, 16, 1);
    hook.length = 10'000;  // above the buffer it was given: not taken
    Deliver(16, 16, 2);
    encoder_->RegisterEncOutputDataHook(nullptr);
    encoder_->SetEncOutPreRecord(nullptr);
    env_.netate.With([&] {
        EXPECT_EQ(sendContext_.putFrames.size(), 2u);
        if (sendContext_.putFrames.size() == 2) {
            EXPECT_EQ(sendContext_.putFrames[0].payload.size(), 100u);
            EXPECT_EQ(sendContext_.putFrames[1].payload.size(), 4u + 384u);
        }
        return 0;
    });
    ASSERT_EQ(hook.seen.size(), 2u);
    EXPECT_EQ(hook.seen[0].rawType, 99u);
    EXPECT_EQ(hook.seen[0].codecType, 1u);
    EXPECT_EQ(hook.seen[0].width, 16u);
    EXPECT_EQ(hook.seen[0].bufferSize, 388u);
    ASSERT_EQ(preRecord.seen.size(), 2u);
    EXPECT_EQ(preRecord.seen[0].length, 100u);  // the pre-record sees the hook's result
}

TEST_F(EncoderTest, SetEncoderPayloadAndProcessingOnly)
{
    ASSERT_EQ(encoder_->SetEncoder(Codec(64, 48), false), 0);
    EXPECT_EQ(vcm_->With([&] { return vcm_->registeredPayload; }), 1940u);
    EXPECT_EQ(vcm_->With([&] { return vcm_->registeredCores; }), 2u);
    EXPECT_EQ(encoder_->QMSettings()->MaxPayloadLength(), 1940u);
    Deliver(16, 16, 1, 2);
    vcm_->With([&] { return vcm_->resizeWidth = 32, vcm_->resizeHeight = 24; });
    VideoCodec second = Codec(64, 48);
    second.bMirrorY = 1;
    second.bExternalResample = 1;
    second.bExternalStreamCtrl = 1;
    ASSERT_EQ(encoder_->SetEncoder(second, false), 0);
    EXPECT_EQ(vcm_->With([&] { return vcm_->registeredPayload; }), 1932u);
    const auto targets = vpm_->With([&] { return vpm_->targets; });
    ASSERT_EQ(targets.size(), 4u);
    EXPECT_EQ(targets[3].width, 32u);  // the coding module's resize size
    EXPECT_EQ(targets[3].height, 24u);
    EXPECT_EQ(vpm_->lastCodecType, 1);

    // Processing only: target, mirror, resample and stream control change;
    // the codec, the registration and the current codec stay.
    VideoCodec third = Codec(128, 96, 900);
    third.codecType = static_cast<vme_engine::VideoCodecType>(2);
    const size_t registersBefore = vcm_->With([&] {
        return static_cast<size_t>(std::count(vcm_->calls.begin(), vcm_->calls.end(), "RegisterSendCodec"));
    });
    ASSERT_EQ(encoder_->SetEncoder(third, true), 0);
    EXPECT_EQ(vpm_->With([&] { return vpm_->targets.back().width; }), 128u);
    EXPECT_EQ(vpm_->mirror, 0);
    EXPECT_EQ(vpm_->resample, 0);
    EXPECT_EQ(vcm_->With([&] { return vcm_->externalStreamCtrl; }), 0);
    EXPECT_EQ(vpm_->lastCodecType, 1);
    EXPECT_EQ(encoder_->CurrentCodec().width, 64u);
    EXPECT_EQ(vcm_->With([&] {
        return static_cast<size_t>(std::count(vcm_->calls.begin(), vcm_->calls.end(), "RegisterSendCodec"));
    }),
              registersBefore);
}

TEST_F(EncoderTest, SetEncoderFailuresKeepTheCurrentCodec)
{
    ASSERT_EQ(encoder_->SetEncoder(Codec(64, 48), false), 0);
    enum Failure { kFirstTarget, kRegister, kResize, kSecondTarget };
    for (Failure failure : {kFirstTarget, kRegister, kResize, kSecondTarget}) {
        vcm_->With([&] {
            vcm_->registerResult = failure == kRegister ? -1 : 0;
            vcm_->resizeResult = failure == kResize ? -1 : 0;
            return 0;
        });
        vpm_->With([&] {
            const size_t next = vpm_->targets.size() + 1;
            vpm_->failTargetAt = failure == kFirstTarget ? next : failure == kSecondTarget ? next + 1 : 0;
            return 0;
        });
        EXPECT_EQ(encoder_->SetEncoder(Codec(128, 96), false), -1) << failure;
        EXPECT_EQ(encoder_->CurrentCodec().width, 64u) << failure;
    }
}

TEST_F(EncoderTest, GetEncoderAndKeyFrame)
{
    vme_test::TraceCapture trace(4);
    // Before a codec the coding module answers -7: 0, the record untouched.
    VideoCodec codec{};
    codec.width = 777;
    EXPECT_EQ(encoder_->GetEncoder(codec), 0);
    EXPECT_EQ(codec.width, 777u);
    int width = -1;
    int height = -1;
    int frameRate = -1;
    EXPECT_EQ(encoder_->GetPreferedFrameSettings(width, height, frameRate), -1);
    ASSERT_TRUE(trace.Flush());
    EXPECT_EQ(trace.Matching("encoder has not created!").size(), 1u);
    ASSERT_EQ(encoder_->SetEncoder(Codec(64, 48), false), 0);
    EXPECT_EQ(encoder_->GetPreferedFrameSettings(width, height, frameRate), 0);
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 48);
    EXPECT_EQ(frameRate, 30);
    ASSERT_EQ(encoder_->GetEncoder(codec), 0);
    EXPECT_EQ(codec.width, 64u);
    EXPECT_EQ(encoder_->SendKeyFrame(), 0);
    EXPECT_EQ(vcm_->With([&] { return vcm_->keyRequests; }), 1);
    EXPECT_EQ(encoder_->UpdateProtectionMethod(), 0);
}

TEST_F(EncoderTest, OperationSwitchesAndAnswers)
{
    // Capture state: -1, 0 and 1 are kept; anything else is refused.
    int32_t state = 5;
    EXPECT_EQ(encoder_->GetCaptureState(state), 0);
    EXPECT_EQ(state, -1);
    const std::vector<std::pair<int32_t, int32_t>> states{{1, 0}, {2, -1}, {0, 0}, {-2, -1}, {-1, 0}, {1, 0}};
    int32_t kept = -1;
    for (const auto &[value, result] : states) {
        EXPECT_EQ(encoder_->SetCaptureState(value), result) << value;
        if (result == 0) {
            kept = value;
        }
        encoder_->GetCaptureState(state);
        EXPECT_EQ(state, kept) << value;
    }
    // A one-shot drop answer wins once over the send side's own answer.
    env_.netate.With([&] { return sendContext_.netDropAnswer = 0; });
    encoder_->SetNextDropAnswer(1);
    int32_t drop = -1;
    EXPECT_EQ(encoder_->WhetherDropNextFrame(drop), 0);
    EXPECT_EQ(drop, 1);
    EXPECT_EQ(encoder_->WhetherDropNextFrame(drop), 0);
    EXPECT_EQ(drop, 0);
    // Scale type: only 1 enables the input scaling.
    const std::vector<std::pair<int32_t, int32_t>> scales{{1, 2}, {2, 0}, {0, 0}};
    for (const auto &[enable, passed] : scales) {
        EXPECT_EQ(encoder_->ScaleInputImage(enable), 0);
        EXPECT_EQ(vpm_->With([&] { return vpm_->scaleType; }), passed) << enable;
    }
    // The resize mode reaches the processing module with every raw frame.
    EXPECT_EQ(encoder_->SetResizeMode(3), 0);
    Deliver(16, 16, 1);
    EXPECT_EQ(vpm_->With([&] { return vpm_->lastResizeMode; }), 3);
    // 16-bit crop goes to the processing module and an active send context.
    encoder_->SetEnable16BitCrop(1);
    EXPECT_EQ(vpm_->With([&] { return vpm_->crop16; }), 1);
    EXPECT_EQ(env_.netate.With([&] { return sendContext_.divideParam; }), 1);
    EXPECT_EQ(encoder_->GetSelf(), encoder_.get());
}

// Each forward reaches its coding-module operation with its arguments; it
// answers the module's result, or 0 where the operation ignores it, and
// the QP switch turns a refusal into -1.
TEST_F(EncoderTest, SettingsReachTheirCodingModuleOperations)
{
    const uint32_t widths[2] = {320, 640};
    const uint32_t heights[2] = {180, 360};
    const uint32_t minRates[2] = {5, 10};
    const uint32_t maxRates[2] = {15, 30};
    const uint32_t chrLimits[2] = {100, 200};
    uint32_t marker = 0;
    int controlObject = 0;
    auto *control = reinterpret_cast<vme_engine::ControlVideoSourceCallback *>(&controlObject);
    struct Case {
        const char *call;
        std::function<int32_t()> run;
        int32_t answerWhenModuleSays5;
    };
    const std::vector<Case> table{
        {"SetRateCtrlValue(1)", [&] { return encoder_->EnableARS(1); }, 5},
        {"SetRawFrameRateFlag(1)", [&] { return encoder_->EnableEmptyFrame(1); }, 5},
        {"EnableProtectionType(2)", [&] { return encoder_->EnableProtectionType(2); }, 5},
        {"EnableARSCtrlFrameSize(1)", [&] { return encoder_->EnableARSCtrlSize(1); }, 5},
        {"EnableARSCtrlFrameRate(0)", [&] { return encoder_->EnableARSCtrlFps(0); }, 5},
        {"SetAuxValue(1)", [&] { return encoder_->EnableARSCtrlFec(1); }, 5},
        {"EnableComplementVideoARS(1)", [&] { return encoder_->EnableComplementVideoARS(1); }, 5},
        {"SetUserFrameRateRange(30,10)", [&] { return encoder_->SetARSFramerateRange(30, 10); }, 5},
        {"SetScope(2,640,360,10,30)",
         [&] { return encoder_->SetARSFramesizeRange(2, widths, heights, minRates, maxRates); }, 5},
        {"SetChrEncoderParams(100,200)", [&] { return encoder_->SetChrEncoderParams(1, chrLimits); }, 0},
        {"SetFecType(32)", [&] { return encoder_->SetFecType(32); }, 0},
        {"EnableMultiFrameSEC(1)", [&] { return encoder_->EnableMultiFrameSEC(7); }, 0},
        {"SetFECLossRate(10,2,30)", [&] { return encoder_->SetFECLossRate(10, 2, 30); }, 5},
        {"SetComplexityControlQP(1)", [&] { return encoder_->EnableH264ComplexityControlQP(1); }, -1},
        {"ResetEncoder()", [&] { return encoder_->ResetEncoder(); }, 5},
        {"SetDataConfMode(1)", [&] { return encoder_->SetVcmSendFlag(1), 0; }, 0},
        {"SetSessionStarting(1)", [&] { return encoder_->SetSessionStarting(1); }, 5},
        {"LastFrameMarker()", [&] { return encoder_->GetCurEncInfo(marker); }, 5},
        {"RegisterControlVideoSourceCB(set)", [&] { return encoder_->RegisterControlVideoSourceCB(control); }, 5},
    };
    vcm_->With([&] { return vcm_->forwardResult = 5; });
    for (const Case &c : table) {
        vcm_->With([&] { return vcm_->forwards.clear(), 0; });
        EXPECT_EQ(c.run(), c.answerWhenModuleSays5) << c.call;
        const auto calls = vcm_->With([&] { return vcm_->forwards; });
        EXPECT_EQ(calls, std::vector<std::string>{c.call});
    }
    EXPECT_EQ(marker, 3u);
    EXPECT_TRUE(encoder_->ArsEnabled());
    EXPECT_TRUE(encoder_->ComplementArsEnabled());
    // A null CHR record reaches nothing; an accepted QP switch answers 0.
    vcm_->With([&] { return vcm_->forwards.clear(), vcm_->forwardResult = 0; });
    EXPECT_EQ(encoder_->SetChrEncoderParams(1, nullptr), -1);
    EXPECT_EQ(encoder_->EnableH264ComplexityControlQP(0), 0);
    EXPECT_EQ(vcm_->With([&] { return vcm_->forwards; }), std::vector<std::string>{"SetComplexityControlQP(0)"});

    // Encoding information: the encoded size, then the kind's rate figures;
    // the encoder's frame rate is the frame figure of kind 0.
    vcm_->With([&] {
        vcm_->encodedSize[0] = 320;
        vcm_->encodedSize[1] = 180;
        vcm_->rateFrames = 24;
        vcm_->rateKbps = 500;
        vcm_->ratePeriodMs = 1000;
        return 0;
    });
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t frames = 0;
    uint32_t kbps = 0;
    int64_t period = 0;
    EXPECT_EQ(encoder_->GetCurEncInfo(2, width, height, frames, kbps, period), 0);
    EXPECT_EQ(width, 320u);
    EXPECT_EQ(height, 180u);
    EXPECT_EQ(frames, 24u);
    EXPECT_EQ(kbps, 500u);
    EXPECT_EQ(period, 1000);
    EXPECT_EQ(vcm_->With([&] { return vcm_->forwards.back(); }), "GetSendRateInfo(2)");
    // The encoder's frame rate is the frame count the coding module last
    // reported; answering it asks the module nothing (its send lock is
    // held while it encodes).
    vcm_->With([&] { return vcm_->forwards.clear(), 0; });
    uint32_t frameRate = 99;
    EXPECT_EQ(encoder_->GetEncoderFrameRate(frameRate), 0);
    EXPECT_EQ(frameRate, 0u) << "nothing reported yet";
    EXPECT_EQ(encoder_->SendStatistics(500, 24), 0);
    EXPECT_EQ(encoder_->GetEncoderFrameRate(frameRate), 0);
    EXPECT_EQ(frameRate, 24u);
    EXPECT_TRUE(vcm_->With([&] { return vcm_->forwards; }).empty());
}

TEST(EncoderMotion, LevelTable)
{
    struct Case {
        double first;
        double second;
        int32_t level;
    };
    const std::vector<Case> table{
        {0.2, 0.05, 0}, {0.2, 0.1, 1},  {0.2, 0.49, 1}, {0.2, 0.5, 2},  {0.2, 1.5, 3}, {0.2, 3.99, 3},
        {0.2, 4.0, 4},  {0.34, 9.0, 4}, {0.35, 0.0, 2}, {0.5, 1.5, 2},  {0.5, 1.6, 3}, {0.5, 4.0, 3},
        {0.5, 4.5, 4},  {0.74, 4.01, 4}, {0.75, 0.0, 4}, {0.8, 0.0, 4}, {-1.0, -1.0, 0},
    };
    for (const Case &c : table) {
        EXPECT_EQ(vme_engine::MotionLevelOf(c.first, c.second), c.level) << c.first << "," << c.second;
    }
}

TEST_F(EncoderTest, MotionLevelComputedOncePerDelivery)
{
    vme_test::FakeNetATEContext secondContext{true, 0xCAFE0002};
    auto secondChannel = env_.MakeChannel(2, 0, &secondContext);
    ASSERT_NE(secondChannel, nullptr);
    ViEEncoder second(1, 2, 1, *env_.processThread, secondChannel.get());
    second.SetSendNetATE(&secondContext, env_.lock.get());
    auto *secondVcm = vme_test::FakeEncoderCodingRegistry::Find(vme_engine::ViEId(1, 2));
    ASSERT_NE(secondVcm, nullptr);
    ASSERT_EQ(encoder_->SetEncoder(Codec(16, 16), false), 0);
    ASSERT_EQ(second.SetEncoder(Codec(16, 16), false), 0);
    encoder_->EnableMotionDetect(1);
    second.EnableMotionDetect(1);
    vcm_->With([&] { return vcm_->motion[0] = 0.5, vcm_->motion[1] = 1.6; });
    secondVcm->With([&] { return secondVcm->motion[0] = 0.9, secondVcm->motion[1] = 9.0; });

    Bytes picture = TestPicture(16, 16, 1);
    VideoFrame frame;
    frame.CopyBuffer(picture.data(), static_cast<uint32_t>(picture.size()));
    frame.SetWidth(16);
    frame.SetHeight(16);
    VideoFrame spare;
    int level = -1;  // what a provider hands all its sinks for one delivery
    encoder_->DeliverFrame(0, frame, spare, 0, nullptr, &level);
    second.DeliverFrame(0, frame, spare, 0, nullptr, &level);
    EXPECT_EQ(level, 3);
    EXPECT_EQ(vcm_->With([&] { return vcm_->motionQueries; }), 1);
    EXPECT_EQ(secondVcm->With([&] { return secondVcm->motionQueries; }), 0);
    EXPECT_EQ(env_.netate.With([&] { return sendContext_.motionLevels; }), std::vector<uint32_t>{3});
    EXPECT_EQ(env_.netate.With([&] { return secondContext.motionLevels; }), std::vector<uint32_t>{3});
    // With the switch off nothing is analysed or reported.
    second.EnableMotionDetect(0);
    level = -1;
    second.DeliverFrame(0, frame, spare, 0, nullptr, &level);
    EXPECT_EQ(level, -1);
    EXPECT_EQ(env_.netate.With([&] { return secondContext.motionLevels.size(); }), 1u);
}

int AnswerHard()
{
    return 1;
}
int AnswerSoft()
{
    return 0;
}

TEST_F(EncoderTest, HardwareH264UsesThePreAnalysisAndRemakesItForANewSize)
{
    vme_test::TraceCapture trace(4);
    VideoCodec hard = Codec(128, 96);
    hard.codecType = static_cast<vme_engine::VideoCodecType>(2);
    uint32_t width = 0;
    uint32_t height = 0;
    vme_engine::SetEncoderHardH264ProbeForTest(AnswerSoft);
    ASSERT_EQ(encoder_->SetEncoder(hard, false), 0);
    EXPECT_FALSE(encoder_->HasPreAnalysis(width, height));

    vme_engine::SetEncoderHardH264ProbeForTest(AnswerHard);
    vcm_->With([&] { return vcm_->resizeWidth = 96, vcm_->resizeHeight = 64; });
    ASSERT_EQ(encoder_->SetEncoder(hard, false), 0);
    vme_engine::SetEncoderHardH264ProbeForTest(nullptr);
    ASSERT_TRUE(encoder_->HasPreAnalysis(width, height));
    EXPECT_EQ(width, 96u);  // the resize size
    EXPECT_EQ(height, 64u);

    encoder_->EnableMotionDetect(1);
    for (uint32_t index = 0; index < 3; ++index) {
        Bytes picture = TestPicture(128, 96, index);
        VideoFrame frame;
        frame.CopyBuffer(picture.data(), static_cast<uint32_t>(picture.size()));
        frame.SetWidth(128);
        frame.SetHeight(96);
        VideoFrame spare;
        int level = -1;
        encoder_->DeliverFrame(0, frame, spare, 0, nullptr, &level);
        EXPECT_GE(level, 0);
        EXPECT_LE(level, 4);
    }
    ASSERT_TRUE(encoder_->HasPreAnalysis(width, height));
    EXPECT_EQ(width, 128u);
    EXPECT_EQ(height, 96u);
    EXPECT_EQ(vcm_->With([&] { return vcm_->motionQueries; }), 0);  // measured by the pre-analysis
    EXPECT_EQ(env_.netate.With([&] { return sendContext_.motionLevels.size(); }), 3u);
    ASSERT_TRUE(trace.Flush());
    size_t remakes = 0;
    for (const auto &line : trace.Matching("prea_width 96, prea_height 64 Width 128,Height 96")) {
        remakes += line.queued == 1 ? 1 : 0;
    }
    EXPECT_EQ(remakes, 1u);
}

TEST_F(EncoderTest, LastFrameIsRepeatedEvery50Ms)
{
    vme_test::TraceCapture trace(4);
    ASSERT_EQ(encoder_->SetEncoder(Codec(16, 16), false), 0);
    EXPECT_EQ(encoder_->StartDeliverLastFrame(), 0);
    EXPECT_EQ(encoder_->StartDeliverLastFrame(), 0);
    Deliver(16, 16, 5);  // stored, render time 1165
    EXPECT_TRUE(encoder_->LastFrameStored());
    Deliver(16, 16, 6);  // ignored
    ASSERT_TRUE(vme_test::WaitUntil([&] { return PutCount() >= 3; }));
    encoder_->StopEncoding();
    EXPECT_FALSE(encoder_->LastFrameStored());
    env_.netate.With([&] {
        const auto &puts = sendContext_.putFrames;
        for (size_t i = 0; i < puts.size(); ++i) {
            EXPECT_EQ(puts[i].info.timeStamp, 90u * (1165 + 1 + i)) << i;
            EXPECT_EQ(puts[i].payload, MakeCodedFrame(16, 16, TestPicture(16, 16, 5))) << i;
        }
        return 0;
    });
    // After the stop live frames are encoded again.
    const size_t before = PutCount();
    Deliver(16, 16, 7);
    EXPECT_EQ(PutCount(), before + 1);
    const auto calls = vcm_->With([&] { return vcm_->calls; });
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "StopEncoding"), 1);
    ASSERT_TRUE(trace.Flush());
    EXPECT_EQ(trace.Matching("ViEDeliverLastFrameThread already started").size(), 1u);
    EXPECT_FALSE(trace.Matching("success to stop ViEDeliverLastFrameThread").empty());
}

TEST_F(EncoderTest, StopEncodingWithoutThread)
{
    encoder_->StopEncoding();
    const auto calls = vcm_->With([&] { return vcm_->calls; });
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "StopEncoding"), 1);
}

// The repetition thread is inside an encode that outlasts the thread
// wrapper's (shortened) wait: StopEncoding keeps the thread, and deleting the
// encoder waits for it instead of freeing what it uses (ASan would see it).
TEST_F(EncoderTest, DeletingWhileTheRepetitionEncodeBlocks)
{
    vme_test::TraceCapture trace(4);
    ASSERT_EQ(encoder_->SetEncoder(Codec(16, 16), false), 0);
    ASSERT_EQ(encoder_->StartDeliverLastFrame(), 0);
    Deliver(16, 16, 1);
    // The encode the stop meets is held until the failed stop has been
    // traced, so the first stop (about 10 ms of polls) fails however the
    // threads are scheduled.
    vcm_->holdEncode.store(true);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (vcm_->blockedNow.load() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (vcm_->blockedNow.load() == 0) {
        vcm_->holdEncode.store(false);
        FAIL() << "the repetition thread did not enter its encode";
    }
    std::thread releaser([&] {
        for (int wait = 0; wait < 6 && !trace.WaitForText("fail to stop ViEDeliverLastFrameThread, leaking"); ++wait) {
        }
        vcm_->holdEncode.store(false);
    });
    vme_engine::SetThreadStopPollsForTest(5);  // about 10 ms
    encoder_->StopEncoding();
    encoder_.reset();
    releaser.join();
    vme_engine::SetThreadStopPollsForTest(0);
    ASSERT_TRUE(trace.Flush());
    EXPECT_GE(trace.Matching("fail to stop ViEDeliverLastFrameThread, leaking").size(), 1u);
    EXPECT_FALSE(trace.Matching("success to stop ViEDeliverLastFrameThread").empty());
}

TEST_F(EncoderTest, HeaderOverheadComesOffTheTarget)
{
    struct Case {
        uint32_t bitrate;
        uint32_t packetRate;
        int32_t extension;
        uint8_t sendMode;
        uint32_t want;
    };
    const std::vector<Case> table{
        {500, 30, 0, 0, 498}, {500, 30, 1, 0, 494}, {20, 200, 1, 0, 16}, {500, 30, 1, 2, 500},
        {500, 0, 0, 0, 500},  {10, 0, 0, 0, 16},    {17, 0, 0, 2, 17},   {1000, 1000, 0, 0, 904},
        {100, 1000, 0, 0, 80},  // the overhead is capped at a fifth of the target
    };
    for (const Case &c : table) {
        encoder_->SetRtpExtHeader(c.extension);
        encoder_->SetSendStarted(c.sendMode);
        VideoCodec codec = Codec(64, 48, c.bitrate);
        ASSERT_EQ(encoder_->SetEncoderCb(codec, c.packetRate), 0);
        const VideoCodec applied = vcm_->With([&] { return vcm_->appliedCodecs.back(); });
        EXPECT_EQ(applied.sendBitrate, c.want) << c.bitrate << "/" << c.packetRate << "/" << c.extension;
        EXPECT_EQ(applied.width, 64u);
    }
    vcm_->With([&] { return vcm_->setSendResult = -3; });
    EXPECT_EQ(encoder_->SetEncoderCb(Codec(64, 48), 30), -3);
}

// The three other frame kinds as a capturer hands them on.
struct OtherFrames {
    OtherFrames()
    {
        texture.record.handle = 0x1234;
        texture.record.values[0] = 1;
        texture.record.values[2] = 64;
        texture.record.values[3] = 48;
        texture.record.timeStampMs = 2000;
        EXPECT_EQ(vme_engine::CpuPixelBufferCreate(32, 24, vme_engine::kPixelFormatI420, &pixel.pixelBuffer), 0);
        pixel.ownsPixelBuffer = 1;
        pixel.imageType = vme_engine::kPixelBufferI420;
        pixel.width = 32;
        pixel.height = 24;
        pixel.captureTime = 3000;
        pixelRecord.frame = &pixel;
        codedBytes = {0, 0, 0, 1, 0x65, 0x88, 0x84, 0x21, 0xA0};
        coded.record.data = codedBytes.data();
        coded.record.length = static_cast<uint32_t>(codedBytes.size());
        coded.record.width = 176;
        coded.record.height = 144;
        coded.record.timeStampMs = 4000;
    }
    vme_engine::ViETextureFrame texture{};
    vme_engine::PixelBufferFrame pixel;
    vme_engine::ViEPixelBufferFrame pixelRecord{};
    Bytes codedBytes;
    vme_engine::ViECodedFrame coded{};
};

// Which frames of the texture, pixel-buffer and coded entries are counted and
// reach the coding module: the send codec's data type, the pause, the frame
// gate and the processing module's answer decide.
TEST_F(EncoderTest, OtherFrameKindsPassTheGateThePauseAndTheirDataType)
{
    enum Kind { kTexture, kPixel, kCoded };
    struct Case {
        Kind kind;
        int32_t dataType;
        bool paused;
        bool gateClosed;
        int32_t processing;  // the processing module's answer
        uint64_t counted;
        size_t encoded;
        size_t typeTraces;
    };
    const std::vector<Case> table{
        {kTexture, 1, false, false, 0, 1, 1, 0},  {kTexture, 0, false, false, 0, 0, 0, 1},
        {kTexture, 2, false, false, 0, 0, 0, 1},  {kTexture, 1, true, false, 0, 0, 0, 0},
        {kTexture, 1, false, true, 0, 0, 0, 0},   {kTexture, 1, false, false, 1, 1, 0, 0},
        {kTexture, 1, false, false, -3, 1, 1, 0},  // an error goes on with the frame as it came
        {kPixel, 0, false, false, 0, 1, 1, 0},    {kPixel, 0, true, false, 0, 0, 0, 0},
        {kPixel, 0, false, true, 0, 0, 0, 0},     {kPixel, 0, false, false, 1, 1, 0, 0},
        {kPixel, 0, false, false, -1, 1, 0, 0},
        {kCoded, 2, false, false, 0, 0, 1, 0},  // coded frames are not counted
        {kCoded, 0, false, false, 0, 0, 0, 0},    {kCoded, 1, false, false, 0, 0, 0, 0},
        {kCoded, 2, true, false, 0, 0, 0, 0},     {kCoded, 2, false, true, 0, 0, 0, 0},
    };
    int32_t channel = 10;
    for (const Case &c : table) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " data type " << c.dataType << " paused " << c.paused
                                        << " gate closed " << c.gateClosed << " processing " << c.processing);
        vme_test::TraceCapture trace(4);
        ++channel;
        ViEEncoder encoder(1, channel, 2, *env_.processThread, nullptr);
        FakeEncoderCodingModule *vcm = vme_test::FakeEncoderCodingRegistry::Find(vme_engine::ViEId(1, channel));
        FakeEncoderProcessing *vpm = FakeEncoderProcessing::Find(vme_engine::ViEId(1, channel));
        ASSERT_NE(vcm, nullptr);
        ASSERT_NE(vpm, nullptr);
        VideoCodec codec = Codec(64, 48);
        codec.dataType = static_cast<vme_engine::VideoCodecDataType>(c.dataType);
        ASSERT_EQ(encoder.SetEncoder(codec, false), 0);
        vpm->With([&] { return vpm->results = {c.processing}; });
        if (c.paused) {
            encoder.Pause();
        }
        if (c.gateClosed) {
            encoder.JudgeNeedToDeliverFrameToEncode(0);
        }
        OtherFrames frames;
        switch (c.kind) {
            case kTexture:
                encoder.DeliverTextureFrame(0, &frames.texture, 2, nullptr, nullptr);
                break;
            case kPixel:
                encoder.DeliverPixelBufferFrame(0, &frames.pixelRecord, 2, nullptr, nullptr);
                break;
            case kCoded:
                encoder.DeliverCodedFrame(0, &frames.coded, 2, nullptr);
                break;
        }
        EXPECT_EQ(encoder.FrameCount(), c.counted);
        const size_t encoded = vcm->With([&] {
            return vcm->textureFrames.size() + vcm->pixelFrames.size() + vcm->codedFrames.size();
        });
        EXPECT_EQ(encoded, c.encoded);
        EXPECT_EQ(encoder.CsrcCount(), c.encoded != 0 || c.counted != 0 ? 2u : 0u);
        ASSERT_TRUE(trace.Flush());
        // Error lines come at once and again from the writer thread.
        const auto typeLines = trace.Matching("codec.dataType != kVideoCodecDataTexture");
        EXPECT_EQ(std::count_if(typeLines.begin(), typeLines.end(), [](const auto &line) { return line.queued == 1; }),
                  static_cast<std::ptrdiff_t>(c.typeTraces));
    }
}

// What the coding module is given: the processed texture with the RTP time
// of its time stamp; the producer's pixel buffer with the capture time moved
// to the encode time (the delay measured on the channel clock); an owned
// copy of the coded bytes.
TEST_F(EncoderTest, OtherFrameKindsReachTheCodingModule)
{
    OtherFrames frames;
    VideoCodec codec = Codec(32, 24);
    codec.dataType = static_cast<vme_engine::VideoCodecDataType>(1);
    ASSERT_EQ(encoder_->SetEncoder(codec, false), 0);
    // Delivered twice at the same time: the second one a tick later.
    encoder_->DeliverTextureFrame(0, &frames.texture, 0, nullptr, nullptr);
    encoder_->DeliverTextureFrame(0, &frames.texture, 0, nullptr, nullptr);
    const auto textureIn = vpm_->With([&] { return vpm_->texturesIn; });
    ASSERT_EQ(textureIn.size(), 2u);
    EXPECT_EQ(textureIn[0].width, 64u);
    EXPECT_EQ(textureIn[0].height, 48u);
    EXPECT_EQ(textureIn[0].textureIndex, 0);
    const auto textures = vcm_->With([&] { return vcm_->textureFrames; });
    ASSERT_EQ(textures.size(), 2u);
    EXPECT_EQ(textures[0].textureId, 0x1234u);
    EXPECT_EQ(textures[0].width, 32u);  // the processing module's target
    EXPECT_EQ(textures[0].height, 24u);
    EXPECT_EQ(textures[0].timeStamp, 90u * 2000);
    EXPECT_EQ(textures[1].timeStamp, 90u * 2000 + 1);

    vme_test::EncoderTestClock::nowUs.store(int64_t{3025} * 1000);
    encoder_->DeliverPixelBufferFrame(0, &frames.pixelRecord, 0, nullptr, nullptr);
    const auto pixels = vcm_->With([&] { return vcm_->pixelFrames; });
    ASSERT_EQ(pixels.size(), 1u);
    EXPECT_EQ(pixels[0].pixelBuffer, frames.pixel.pixelBuffer);
    EXPECT_EQ(pixels[0].width, 32u);
    EXPECT_EQ(pixels[0].captureTime, 3025);
    EXPECT_EQ(encoder_->CaptureToEncodeDelayMs(), 25);
    EXPECT_EQ(frames.pixel.captureTime, 3000);  // the producer's frame is left alone
    EXPECT_EQ(vpm_->With([&] { return vpm_->pixelFramesIn.size(); }), 1u);

    codec.dataType = static_cast<vme_engine::VideoCodecDataType>(2);
    ASSERT_EQ(encoder_->SetEncoder(codec, false), 0);
    encoder_->DeliverCodedFrame(0, &frames.coded, 0, nullptr);
    encoder_->DeliverCodedFrame(0, &frames.coded, 0, nullptr);
    const auto coded = vcm_->With([&] { return vcm_->codedFrames; });
    ASSERT_EQ(coded.size(), 2u);
    EXPECT_EQ(coded[0].bytes, frames.codedBytes);
    EXPECT_NE(coded[0].data, frames.codedBytes.data());
    EXPECT_EQ(coded[0].width, 176u);
    EXPECT_EQ(coded[0].height, 144u);
    EXPECT_EQ(coded[0].timeStamp, 90u * 4000);
    EXPECT_EQ(coded[1].timeStamp, 90u * 4000 + 1);
}

// Three levels {width, height, min fps, max fps, min kbit/s, max kbit/s}.
vme_engine::ViEEncoderScope ThreeLevels()
{
    vme_engine::ViEEncoderScope scope{};
    scope.width = 1280;
    scope.height = 720;
    scope.rowCount = 3;
    const uint32_t rows[3][6] = {
        {320, 180, 5, 15, 100, 300}, {640, 360, 10, 20, 300, 800}, {1280, 720, 15, 30, 800, 2000}};
    std::copy(&rows[0][0], &rows[0][0] + 18, &scope.rows[0][0]);
    return scope;
}

TEST_F(EncoderTest, BitRateChoosesTheLevelAndReachesTheCodingModule)
{
    vme_test::ManualTickClock clock;
    ASSERT_EQ(encoder_->SetEncoder(Codec(1280, 720), false), 0);
    struct Case {
        uint32_t rate;
        uint32_t packetRate;
        uint16_t width;
        uint16_t height;
        uint8_t frameRate;
        uint32_t sent;  // after the level cap and the header overhead
    };
    const std::vector<Case> table{
        {1000, 0, 1280, 720, 17, 1000},
        {500, 0, 640, 360, 14, 500},
        {200, 0, 320, 180, 10, 200},
        {5000, 30, 1280, 720, 30, 1998},  // capped at 2000, 2 kbit/s of headers off
    };
    for (const Case &c : table) {
        // A new table makes the next evaluation start from scratch.
        ASSERT_EQ(encoder_->SetScope(ThreeLevels()), 0);
        ASSERT_EQ(encoder_->SetBitrate(c.rate, c.packetRate), 0);
        const VideoCodec applied = vcm_->With([&] { return vcm_->appliedCodecs.back(); });
        EXPECT_EQ(applied.width, c.width) << c.rate;
        EXPECT_EQ(applied.height, c.height) << c.rate;
        EXPECT_EQ(applied.maxFramerate, c.frameRate) << c.rate;
        EXPECT_EQ(applied.sendBitrate, c.sent) << c.rate;
        EXPECT_STREQ(applied.plName, "H264");
        int32_t target = -1;
        EXPECT_EQ(encoder_->GetTargetFrameRate(target), 0);
        EXPECT_EQ(target, c.frameRate) << c.rate;
        uint32_t width = 0;
        uint32_t height = 0;
        uint32_t frameRate = 0;
        encoder_->GetChosenSendSettings(width, height, frameRate);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        EXPECT_EQ(frameRate, c.frameRate);
    }

    // From the lowest level a higher rate steps up only after repeated
    // favourable evaluations, and a rate repeated within 6 s is held: on the
    // test clock, one call a second, the seventh call at 1000 kbit/s moves up.
    ASSERT_EQ(encoder_->SetScope(ThreeLevels()), 0);
    ASSERT_EQ(encoder_->SetBitrate(200, 0), 0);
    std::vector<uint16_t> widths;
    for (int call = 0; call < 8; ++call) {
        clock.AdvanceMs(1000);
        ASSERT_EQ(encoder_->SetBitrate(1000, 0), 0);
        widths.push_back(vcm_->With([&] { return vcm_->appliedCodecs.back().width; }));
    }
    EXPECT_EQ(widths, (std::vector<uint16_t>{320, 320, 320, 320, 320, 320, 640, 640}));
}

TEST_F(EncoderTest, ScopeUsesElevenRowsAndWithoutOneTheCodecSizeStays)
{
    vme_test::ManualTickClock clock;
    ASSERT_EQ(encoder_->SetEncoder(Codec(64, 48), false), 0);
    // Without a table only the rate changes.
    ASSERT_EQ(encoder_->SetBitrate(300, 0), 0);
    VideoCodec applied = vcm_->With([&] { return vcm_->appliedCodecs.back(); });
    EXPECT_EQ(applied.width, 64u);
    EXPECT_EQ(applied.height, 48u);
    EXPECT_EQ(applied.maxFramerate, 30u);
    EXPECT_EQ(applied.sendBitrate, 300u);

    // 14 rows, each wider and allowing more than the last: a very high rate
    // starts at the top row used, the eleventh.
    vme_engine::ViEEncoderScope scope{};
    scope.width = 1920;
    scope.height = 1080;
    scope.rowCount = 14;
    for (uint32_t row = 0; row < 14; ++row) {
        const uint32_t values[6] = {160 + 16 * row, 90 + 9 * row, 1, 30, 100 * row, 100 * row + 100};
        std::copy(values, values + 6, scope.rows[row]);
    }
    vme_test::TraceCapture trace(4);
    ASSERT_EQ(encoder_->SetScope(scope), 0);
    ASSERT_EQ(encoder_->SetBitrate(100000, 0), 0);
    applied = vcm_->With([&] { return vcm_->appliedCodecs.back(); });
    EXPECT_EQ(applied.width, 160u + 16 * 10);
    EXPECT_EQ(applied.height, 90u + 9 * 10);
    EXPECT_EQ(applied.sendBitrate, 1100u);  // the eleventh row's maximum
    ASSERT_TRUE(trace.Flush());
    EXPECT_EQ(trace.Matching("streamBitrate:").size(), 11u);
    EXPECT_EQ(trace.Matching("10 streamBitrate: 320 180 1 30 1000 1100").size(), 1u);
}

TEST_F(EncoderTest, ZeroRateClosesTheGateAndTheNextRateSendsOneKeyFrame)
{
    vme_test::ManualTickClock clock;
    vme_test::TraceCapture trace(4);
    ASSERT_EQ(encoder_->SetEncoder(Codec(16, 16), false), 0);
    ASSERT_EQ(encoder_->SetBitrate(0, 50), 0);
    EXPECT_FALSE(encoder_->NeedToEncode());
    // The floor of 16 kbit/s still reaches the coding module.
    EXPECT_EQ(vcm_->With([&] { return vcm_->appliedCodecs.back().sendBitrate; }), 16u);
    Deliver(16, 16, 1);
    EXPECT_EQ(encoder_->FrameCount(), 0u);
    EXPECT_EQ(Added(), 0);
    ASSERT_EQ(encoder_->SetBitrate(0, 50), 0);
    ASSERT_EQ(encoder_->SetBitrate(300, 0), 0);
    ASSERT_EQ(encoder_->SetBitrate(400, 0), 0);
    EXPECT_TRUE(encoder_->NeedToEncode());
    EXPECT_EQ(vcm_->With([&] { return vcm_->keyRequests; }), 1);
    Deliver(16, 16, 2);
    EXPECT_EQ(Added(), 1);
    ASSERT_TRUE(trace.Flush());
    EXPECT_EQ(trace.Matching("Recover deliver frame to encode channelId(1)").size(), 1u);
    EXPECT_EQ(trace.Matching("output sendBitrate:0 height:16 width:16 maxFramerate:30 _needToEncode:0").size(), 2u);
}

TEST_F(EncoderTest, LtrEventsReachTheCodingModule)
{
    vcm_->With([&] { return vcm_->ltrMarkInterval = 5; });
    EXPECT_EQ(encoder_->NotifyLtrEvent(9000, 40, 1), 0);
    EXPECT_EQ(encoder_->LtrMarkInterval(), 5u);
    EXPECT_EQ(encoder_->LtrInUse(), 1u);
    vcm_->With([&] { return vcm_->ltrMarkInterval = 8; });
    EXPECT_EQ(encoder_->NotifyLtrEvent(12000, 55, 0), 0);
    EXPECT_EQ(encoder_->LtrMarkInterval(), 8u);
    EXPECT_EQ(encoder_->LtrInUse(), 0u);
    const auto events = vcm_->With([&] { return vcm_->ltrEvents; });
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].frameTs, 9000u);
    EXPECT_EQ(events[0].rtt, 40u);
    EXPECT_EQ(events[0].useLtrf, 1u);
    EXPECT_EQ(events[1].frameTs, 12000u);
    EXPECT_EQ(events[1].useLtrf, 0u);
}

TEST_F(EncoderTest, QualityModeSettingsSetTheResizedTarget)
{
    vcm_->With([&] { return vcm_->resizeWidth = 48, vcm_->resizeHeight = 32; });
    ASSERT_NE(vcm_->qmSettings, nullptr);
    EXPECT_EQ(vcm_->qmSettings->SetVideoQMSettings(15, 96, 64), 0);
    const auto target = vpm_->With([&] { return vpm_->targets.back(); });
    EXPECT_EQ(target.width, 48u);
    EXPECT_EQ(target.height, 32u);
    EXPECT_EQ(target.frameRate, 15u);
}

// One provider feeds the encoders of two channels: both send contexts get
// every frame; one encoder is paused around a codec change and restarts with
// a key frame while the other keeps sending.
TEST_F(EncoderTest, ProviderFeedsTwoEncodersAcrossACodecChange)
{
    vme_test::FakeNetATEContext secondContext{true, 0xCAFE0002};
    auto secondChannel = env_.MakeChannel(2, 0, &secondContext);
    ASSERT_NE(secondChannel, nullptr);
    ViEEncoder second(1, 2, 1, *env_.processThread, secondChannel.get());
    second.SetSendNetATE(&secondContext, env_.lock.get());
    auto *secondVcm = vme_test::FakeEncoderCodingRegistry::Find(vme_engine::ViEId(1, 2));
    ASSERT_NE(secondVcm, nullptr);
    ASSERT_EQ(encoder_->SetEncoder(Codec(16, 16), false), 0);
    ASSERT_EQ(second.SetEncoder(Codec(16, 16), false), 0);
    encoder_->EnableMotionDetect(1);
    second.EnableMotionDetect(1);
    struct Provider : vme_engine::ViEFrameProviderBase {
        using ViEFrameProviderBase::ViEFrameProviderBase;
        int FrameCallbackChanged() override { return 0; }
    } provider(0x1001, 1);
    ASSERT_EQ(provider.RegisterFrameCallback(1, encoder_.get()), 0);
    ASSERT_EQ(provider.RegisterFrameCallback(2, &second), 0);
    auto push = [&](uint32_t index) {
        Bytes picture = TestPicture(16, 16, index);
        VideoFrame frame;
        frame.CopyBuffer(picture.data(), static_cast<uint32_t>(picture.size()));
        frame.SetWidth(16);
        frame.SetHeight(16);
        frame.SetRenderTimeMs(100 + index);
        provider.DeliverFrame(frame);
    };
    push(0);
    push(1);
    second.Pause();
    push(2);  // only the first encoder sends it
    ASSERT_EQ(second.SetEncoder(Codec(24, 24), false), 0);
    ASSERT_EQ(second.SendKeyFrame(), 0);
    second.Restart();
    push(3);
    ASSERT_EQ(provider.DeregisterFrameCallback(encoder_.get()), 0);
    ASSERT_EQ(provider.DeregisterFrameCallback(&second), 0);

    EXPECT_EQ(PutCount(), 4u);
    env_.netate.With([&] {
        EXPECT_EQ(secondContext.putFrames.size(), 3u);
        if (secondContext.putFrames.size() == 3) {
            EXPECT_EQ(secondContext.putFrames[1].info.timeStamp, 90u * 101u);
            EXPECT_EQ(secondContext.putFrames[2].info.timeStamp, 90u * 103u);
            EXPECT_EQ(secondContext.putFrames[2].info.frameType, 3u);  // key frame after the change
            EXPECT_EQ(secondContext.putFrames[2].payload, MakeCodedFrame(16, 16, TestPicture(16, 16, 3)));
        }
        EXPECT_EQ(sendContext_.putFrames.back().payload, MakeCodedFrame(16, 16, TestPicture(16, 16, 3)));
        // Both report the provider's one level per delivery.
        EXPECT_EQ(sendContext_.motionLevels.size(), 4u);
        EXPECT_EQ(secondContext.motionLevels.size(), 3u);
        return 0;
    });
    // Whichever encoder comes first in the provider's order measures.
    EXPECT_EQ(vcm_->With([&] { return vcm_->motionQueries; }) +
                  secondVcm->With([&] { return secondVcm->motionQueries; }),
              4);
    EXPECT_EQ(second.FrameCount(), 3u);
    EXPECT_EQ(second.CurrentCodec().width, 24u);
}

// Encoder channel to decoder channel over 127.0.0.1: the pictures delivered
// to the encoder come out of the decoder byte-identical.
TEST_F(EncoderTest, FramesCrossToADecoderChannel)
{
    vme_test::FakeNetATEContext recvContext{false};
    auto decoder = env_.MakeChannel(2, 1, &recvContext);
    ASSERT_NE(decoder, nullptr);
    vme_test::RecordingSink sink;
    ASSERT_EQ(decoder->RegisterFrameCallback(0, &sink), 0);
    const uint16_t encoderPort = vme_test::FreePortPair();
    const uint16_t decoderPort = vme_test::FreePortPair();
    ASSERT_EQ(decoder->SetLocalReceiver(decoderPort, decoderPort + 1, "127.0.0.1"), 0);
    ASSERT_EQ(decoder->StartReceive(), 0);
    ASSERT_EQ(channel_->SetLocalReceiver(encoderPort, encoderPort + 1, "127.0.0.1"), 0);
    ASSERT_EQ(channel_->SetSendDestination("127.0.0.1", 0, decoderPort, decoderPort + 1, 0, 0), 0);
    ASSERT_EQ(channel_->StartSend(0), 0);
    ASSERT_EQ(encoder_->SetEncoder(Codec(64, 48), false), 0);
    for (uint32_t index = 0; index < 4; ++index) {
        const size_t before = sink.Frames().size();
        Deliver(64, 48, index);
        ASSERT_TRUE(sink.WaitFrames(before + 1)) << index;
        const auto frame = sink.Frames().back();
        EXPECT_EQ(frame.width, 64u);
        EXPECT_EQ(frame.height, 48u);
        EXPECT_EQ(frame.data, TestPicture(64, 48, index)) << index;
    }
    channel_->StopSend();
    decoder->StopReceive();
    decoder->DeregisterFrameCallback(&sink);
}

}  // namespace

// The coder's frame rate for a chosen 30 and the rate frames arrive at: the
// measured rate only when the source is slower by a tenth or more.
TEST(CodedFrameRate, TheMeasuredRateOnlyForAClearlySlowerSource)
{
    struct Case {
        uint32_t chosen;
        uint32_t incoming;
        uint32_t coded;
    };
    const std::vector<Case> table{
        {30, 15, 15},  // a camera at half the level's rate
        {30, 30, 30},  // as fast as the level
        {30, 28, 30},  // within a tenth of it
        {30, 27, 27},  // a tenth slower
        {30, 0, 30},   // nothing measured yet
        {30, 60, 30},  // faster than the level: never raised
        {18, 15, 15},
    };
    for (const Case &c : table) {
        EXPECT_EQ(vme_engine::CodedFrameRateOf(c.chosen, c.incoming), c.coded) << c.chosen << "/" << c.incoming;
    }
}

// A source slower than the level's rate: the coding module is told the rate
// frames arrive at (its rate control plans each frame's bits from it), while
// the target frame rate the source is asked for stays the level's.
TEST_F(EncoderTest, TheCoderIsToldTheRateFramesReallyArriveAt)
{
    ASSERT_EQ(encoder_->SetEncoder(Codec(64, 48), false), 0);  // 30 a second
    auto applied = [&] { return vcm_->With([&] { return vcm_->appliedCodecs.back(); }); };

    ASSERT_EQ(encoder_->SetBitrate(390, 0), 0);
    EXPECT_EQ(applied().codedFramerate, 30u);  // nothing measured yet
    vpm_->incomingRate = 15;
    ASSERT_EQ(encoder_->SetBitrate(390, 0), 0);
    EXPECT_EQ(applied().codedFramerate, 15u);
    EXPECT_EQ(applied().maxFramerate, 30u);  // the processing target stays
    EXPECT_EQ(applied().sendBitrate, 390u);
    int32_t target = 0;
    ASSERT_EQ(encoder_->GetTargetFrameRate(target), 0);
    EXPECT_EQ(target, 30);
    vpm_->incomingRate = 30;
    ASSERT_EQ(encoder_->SetBitrate(390, 0), 0);
    EXPECT_EQ(applied().codedFramerate, 30u);
}

// The pace of a rising target: a table of (ms since the start, wanted,
// estimate) and the target applied. A wanted target above what the
// estimate's own rise allows (a level's maximum lifted under an estimate
// that ran ahead) climbs 30 % a second; a rise of the estimate itself is
// followed whole; a fall passes at once and the next rise starts from it.
TEST(SendRamp, ATargetRisesAtMostThirtyPercentASecondOrAsTheEstimateRose)
{
    struct Step {
        int64_t atMs;
        uint32_t wanted;
        uint32_t estimate;
        uint32_t applied;
    };
    const std::vector<Step> steps{
        {0, 390, 812, 390},      // the first target is taken whole
        {200, 812, 812, 507},    // the level's cap lifted, the estimate did not move: 1.3 x the base
        {700, 812, 812, 507},    // the same second: still its cap
        {1000, 812, 812, 659},   // a second on: 1.3 x what was applied
        {1500, 600, 812, 600},   // below the cap: taken
        {2000, 812, 812, 780},   // the base is 600 (the last applied)
        {2100, 150, 150, 150},   // a fall at once
        {2200, 812, 190, 195},   // and the rise starts from it (the estimate rose 40: less than 30 %)
        {3300, 64, 64, 64},      // a dip
        {3400, 593, 593, 593},   // the estimate itself climbs back: followed whole
        {3500, 900, 700, 700},   // within the second: the base 64 plus the estimate's rise of 636
        {4500, 1200, 700, 910},  // a second on, the estimate still: 1.3 x 700
        {5600, 0, 0, 0},         // paused
        {6700, 300, 300, 300},   // nothing to rise from after a pause
    };
    vme_engine::SendRampLimit ramp;
    for (const Step &s : steps) {
        EXPECT_EQ(ramp.Apply(s.wanted, s.estimate, 50000 + s.atMs), s.applied) << "at " << s.atMs << " ms";
    }
}

// A step up to a larger picture holds the target where the smaller one had
// it for a second (the larger picture's key frame is that second's rise),
// then the climb goes on at its pace; a fall passes during the hold. The
// table: (ms since the start, wanted, estimate, the step comes now) and
// the target applied.
TEST(SendRamp, AStepToALargerPictureHoldsTheTargetForASecond)
{
    struct Step {
        int64_t atMs;
        uint32_t wanted;
        uint32_t estimate;
        bool larger;
        uint32_t applied;
    };
    const std::vector<Step> steps{
        {0, 205, 280, false, 205},
        {1500, 280, 280, true, 205},   // the step: held at what the smaller picture had
        {2000, 280, 300, false, 205},  // not even the estimate's own rise
        {2400, 150, 280, false, 150},  // a fall passes
        {2450, 280, 280, false, 150},  // and the hold goes on from it
        {2600, 280, 280, false, 195},  // the hold is over: 1.3 x 150
        {3600, 280, 280, false, 253},  // a second on: 1.3 x 195
    };
    vme_engine::SendRampLimit ramp;
    for (const Step &s : steps) {
        if (s.larger) {
            ramp.HoldForLargerPicture(50000 + s.atMs);
        }
        EXPECT_EQ(ramp.Apply(s.wanted, s.estimate, 50000 + s.atMs), s.applied) << "at " << s.atMs << " ms";
    }
}

// Through SetBitrate: the call that takes the next level keeps the rate the
// lower level was sent at, and a second later the climb goes on.
TEST_F(EncoderTest, AStepUpToALargerLevelKeepsTheRateOfTheSmallerOne)
{
    vme_test::ManualTickClock clock;
    ASSERT_EQ(encoder_->SetEncoder(Codec(1280, 720), false), 0);
    ASSERT_EQ(encoder_->SetScope(ThreeLevels()), 0);
    auto applied = [&] { return vcm_->With([&] { return vcm_->appliedCodecs.back(); }); };
    ASSERT_EQ(encoder_->SetBitrate(200, 0), 0);
    ASSERT_EQ(applied().width, 320u);
    std::vector<std::pair<uint16_t, uint32_t>> seen;
    for (int call = 0; call < 9; ++call) {
        clock.AdvanceMs(1000);
        vme_test::EncoderTestClock::nowUs.fetch_add(1'000'000);
        ASSERT_EQ(encoder_->SetBitrate(500, 0), 0);
        seen.emplace_back(applied().width, applied().sendBitrate);
    }
    // 320x180 is capped at 300 (the estimate's own rise from 200 is taken
    // whole); the seventh call steps to 640x360 at the 300 the smaller
    // picture had, and the climb goes on a second later: 390, then 500.
    const std::vector<std::pair<uint16_t, uint32_t>> expected{
        {320, 300}, {320, 300}, {320, 300}, {320, 300}, {320, 300}, {320, 300}, {640, 300}, {640, 390}, {640, 500}};
    EXPECT_EQ(seen, expected);
}

// The encoder's target from SetBitrate: with no level table the rate is
// the estimate, and its rises are the receiver's own steps, followed whole;
// a fall is never held; a new table starts afresh.
TEST_F(EncoderTest, TheEstimatesOwnRisesReachTheCoderWhole)
{
    ASSERT_EQ(encoder_->SetEncoder(Codec(64, 48), false), 0);
    auto applied = [&] { return vcm_->With([&] { return vcm_->appliedCodecs.back().sendBitrate; }); };
    ASSERT_EQ(encoder_->SetBitrate(300, 0), 0);
    EXPECT_EQ(applied(), 300u);
    vme_test::EncoderTestClock::nowUs.fetch_add(1'000'000);
    ASSERT_EQ(encoder_->SetBitrate(1200, 0), 0);
    EXPECT_EQ(applied(), 1200u);
    ASSERT_EQ(encoder_->SetBitrate(200, 0), 0);
    EXPECT_EQ(applied(), 200u);  // a fall is never held
    ASSERT_EQ(encoder_->SetBitrate(1200, 0), 0);
    EXPECT_EQ(applied(), 1200u);
    ASSERT_EQ(encoder_->SetScope(ThreeLevels()), 0);  // a new table starts afresh
    ASSERT_EQ(encoder_->SetBitrate(1000, 0), 0);
    EXPECT_EQ(applied(), 1000u);
}
