// The coding module's send side: frames of a generated clip through our
// software H.264 encoder (forced key frames, statistics once a second on the
// test clock), key-frame requests that survive failing encodes and shaping
// drops (over a recording external encoder), the empty frame type, the
// data-conference drop check, encoder creation at session start and the
// hardware-to-software fallback, scope and resize answers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "codec_fixture.h"
#include "coding_module_fixture.h"
#include "decoded_frames.h"
#include "netate_context_fixture.h"
#include "scratch_dir.h"
#include "tick_clock_fixture.h"
#include "trace_capture.h"
#include "video_engine/coding/codec_database.h"

namespace vme_test {
namespace {

using vme_engine::FrameType;
using vme_engine::VideoCodec;
using vme_engine::VideoCodingModule;
using vme_engine::VideoCodingModuleImpl;

constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 180;
constexpr int kClipFrames = 60;

const std::vector<uint8_t> &Clip()
{
    static const std::vector<uint8_t> clip = [] {
        dodada_scratch::ScratchDir dir("coding_module_send");
        return dodada_fixture::MakeI420Clip(dir.Path(), "testsrc2", kWidth, kHeight, kClipFrames);
    }();
    return clip;
}

struct ModuleDeleter {
    void operator()(VideoCodingModule *module) const { VideoCodingModule::Destroy(module); }
};
using ModulePtr = std::unique_ptr<VideoCodingModule, ModuleDeleter>;

VideoCodingModuleImpl *Impl(const ModulePtr &module)
{
    return static_cast<VideoCodingModuleImpl *>(module.get());
}

class CodingModuleSendTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(Clip().size(), size_t{kWidth} * kHeight * 3 / 2 * kClipFrames);
        module_.reset(VideoCodingModule::Create(3, 2));
        ASSERT_NE(module_, nullptr);
        ASSERT_EQ(module_->RegisterTransportCallback(&channel_), 0);
    }

    // A send module over the recording external encoder under payload type 122.
    void UseExternalEncoder(vme_engine::VideoCodecType type = vme_engine::kVideoCodecH264)
    {
        ASSERT_EQ(module_->RegisterExternalEncoder(&external_, 122, 0), 0);
        VideoCodec s = H264SendSettings(kWidth, kHeight, vme_engine::kNoPeriodicKeyFrame);
        s.codecType = type;
        ASSERT_EQ(module_->RegisterSendCodec(&s, 1, 1200), 0);
        ASSERT_EQ(module_->SetSessionStarting(1), 0);
    }

    int32_t Add(size_t index, uint32_t timeStamp)
    {
        vme_engine::VideoFrame frame;
        LoadFrame(frame, Clip(), kWidth, kHeight, index % kClipFrames, timeStamp);
        return module_->AddVideoFrame(frame, nullptr, nullptr);
    }

    ManualTickClock clock_;
    RecordingSendChannel channel_;
    RecordingEncoder external_;
    ModulePtr module_;
};

// 60 frames at 15 frame/s through our encoder with a key frame every
// second: the first frame is a key frame, the next ones come once a second
// has passed, the rest are deltas; the stream decodes in
// ffmpeg to the clip within a stated PSNR.
TEST_F(CodingModuleSendTest, SoftwareEncoderForcesKeyFramesByInterval)
{
    VideoCodec s = H264SendSettings(kWidth, kHeight, 1);
    ASSERT_EQ(module_->RegisterSendCodec(&s, 1, 1200), 0);
    ASSERT_EQ(module_->SetSessionStarting(1), 0);
    std::vector<int64_t> timesMs;
    for (int i = 0; i < kClipFrames; ++i) {
        timesMs.push_back(clock_.Ms());
        ASSERT_EQ(Add(static_cast<size_t>(i), 6000u * static_cast<uint32_t>(i + 1)), 0) << i;
        ASSERT_TRUE(WaitFor([&] { return channel_.count.load() == static_cast<size_t>(i + 1); })) << i;
        clock_.AdvanceMs(66);
    }
    const auto frames = channel_.Frames();
    ASSERT_EQ(frames.size(), static_cast<size_t>(kClipFrames));
    // The encoder wrapper reports a key frame with the call after it (its
    // output is asynchronous), so the interval runs from that next frame.
    int64_t lastKeyMs = timesMs[0];
    int keys = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].timeStamp, 6000u * (i + 1));
        const bool due = i == 0 || timesMs[i] - lastKeyMs >= 1000;
        // Our encoder marks its reference deltas kVideoFrameAltRef.
        EXPECT_EQ(frames[i].type == vme_engine::kVideoFrameKey, due) << "frame " << i;
        EXPECT_NE(frames[i].type, vme_engine::kFrameEmpty);
        if (frames[i].type == vme_engine::kVideoFrameKey) {
            lastKeyMs = i + 1 < timesMs.size() ? timesMs[i + 1] : timesMs[i];
            ++keys;
        }
    }
    EXPECT_EQ(keys, 4) << "frames 0, 17, 34 and 51 at 66 ms apart";

    std::vector<uint8_t> stream;
    for (const auto &f : frames) {
        stream.insert(stream.end(), f.bytes.begin(), f.bytes.end());
    }
    dodada_scratch::ScratchDir dir("coding_module_send_decode");
    const dodada_fixture::DecodedFrames decoded = dodada_fixture::DecodeWithFfmpeg(dir.Path(), stream, kWidth, kHeight);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    ASSERT_EQ(decoded.frames, kClipFrames);
    // Measured 50.5 dB at the lowest at 600 kbit/s for this clip; 40 dB
    // leaves a margin for encoder tuning.
    EXPECT_GT(MinimumPsnr(decoded.i420, Clip(), kWidth, kHeight), 40.0);

    vme_engine::VideoEncoderStatistics stats{};
    ASSERT_EQ(module_->GetEncoderStatistics(stats), 0);
    EXPECT_EQ(stats.framesOffered, static_cast<uint64_t>(kClipFrames));
    EXPECT_EQ(stats.shapingDrops, 0u);
    uint32_t width = 0;
    uint32_t height = 0;
    ASSERT_EQ(module_->GetEncodedSize(width, height), 0);
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(height, kHeight);
}

// A key-frame request stays pending across a failing encode and across a
// frame dropped for traffic shaping; the next encoded frame carries it.
TEST_F(CodingModuleSendTest, KeyFrameRequestSurvivesEncodeErrorAndShapingDrop)
{
    UseExternalEncoder();
    ASSERT_EQ(Add(0, 100), 0);
    EXPECT_EQ(external_.requested.back(), vme_engine::kDeltaFrame);

    ASSERT_EQ(module_->FrameTypeRequest(vme_engine::kVideoFrameKey), 0);
    external_.results = {-1};
    EXPECT_EQ(Add(1, 200), -1);
    EXPECT_EQ(external_.requested.back(), vme_engine::kKeyFrame);
    EXPECT_EQ(Impl(module_)->NextFrameType(), vme_engine::kVideoFrameKey) << "restored after the error";

    channel_.dropNextAnswers = 1;
    const size_t askedBefore = external_.requested.size();
    EXPECT_EQ(Add(2, 300), 0);
    EXPECT_EQ(external_.requested.size(), askedBefore) << "dropped before the encoder";
    EXPECT_EQ(Impl(module_)->NextFrameType(), vme_engine::kVideoFrameKey);

    ASSERT_EQ(Add(3, 400), 0);
    EXPECT_EQ(external_.requested.back(), vme_engine::kKeyFrame);
    ASSERT_EQ(Add(4, 500), 0);
    EXPECT_EQ(external_.requested.back(), vme_engine::kDeltaFrame);
    const auto frames = channel_.Frames();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[1].type, vme_engine::kVideoFrameKey);
    EXPECT_EQ(frames[1].timeStamp, 400u);

    vme_engine::VideoEncoderStatistics stats{};
    ASSERT_EQ(module_->GetEncoderStatistics(stats), 0);
    EXPECT_EQ(stats.framesOffered, 5u);
    EXPECT_EQ(stats.shapingDrops, 1u);

    // The drop switch turns the network adaptation's advice off.
    ASSERT_EQ(module_->SetNetATEFrameDropDisabled(1), 0);
    channel_.dropNextAnswers = 1;
    const int questions = channel_.dropQuestions;
    ASSERT_EQ(Add(5, 600), 0);
    EXPECT_EQ(channel_.dropQuestions, questions);
    EXPECT_EQ(channel_.Frames().size(), 4u);
}

// The empty frame type stops encoding (frames are neither encoded nor
// counted as drops) until a delta request resumes it.
TEST_F(CodingModuleSendTest, EmptyFrameTypeStopsEncodingUntilRequested)
{
    UseExternalEncoder();
    ASSERT_EQ(module_->FrameTypeRequest(vme_engine::kFrameEmpty), 0);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Add(i, static_cast<uint32_t>(i)), 0);
    }
    EXPECT_TRUE(external_.requested.empty());
    EXPECT_EQ(channel_.dropQuestions, 0);
    ASSERT_EQ(module_->FrameTypeRequest(vme_engine::kVideoFrameDelta), 0);
    EXPECT_EQ(Add(3, 3), 0);
    ASSERT_EQ(external_.requested.size(), 1u);
    vme_engine::VideoEncoderStatistics stats{};
    ASSERT_EQ(module_->GetEncoderStatistics(stats), 0);
    EXPECT_EQ(stats.framesOffered, 4u);
    EXPECT_EQ(stats.shapingDrops, 0u);
}

// Data-conference mode: the interval handed to the rate check is 500 ms for
// the first frame and at most 1000 ms through AddVideoFrame for the H.265
// send types; the pixel-buffer path asks only for screen content, uncapped.
TEST_F(CodingModuleSendTest, DataConferenceIntervals)
{
    struct Case {
        const char *what;
        vme_engine::VideoCodecType type;
        bool pixelBuffer;
        std::vector<int64_t> expected;  // gaps 0 (first), 300, 3000 ms after a drop
    };
    const std::vector<Case> cases = {
        {"hard H.265 frames", vme_engine::kVideoCodecH265Hard, false, {500, 300, 1000}},
        {"screen H.265 frames", vme_engine::kVideoCodecH265Scc, false, {500, 300, 1000}},
        {"hard H.265 pixel buffers", vme_engine::kVideoCodecH265Hard, true, {}},
        {"screen H.265 pixel buffers", vme_engine::kVideoCodecH265Scc, true, {500, 300, 3000}},
        {"H.264 frames", vme_engine::kVideoCodecH264, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RecordingSendChannel channel;
        RecordingEncoder external;
        ModulePtr module(VideoCodingModule::Create(4, 2));
        ASSERT_EQ(module->RegisterTransportCallback(&channel), 0);
        ASSERT_EQ(module->RegisterExternalEncoder(&external, 122, 0), 0);
        VideoCodec s = H264SendSettings(kWidth, kHeight, vme_engine::kNoPeriodicKeyFrame);
        s.codecType = c.type;
        ASSERT_EQ(module->RegisterSendCodec(&s, 1, 1200), 0);
        ASSERT_EQ(module->SetSessionStarting(1), 0);
        ASSERT_EQ(module->SetDataConfMode(1), 0);
        channel.dataConfDrop = true;
        for (int64_t gap : {0, 300, 3000}) {
            clock_.AdvanceMs(gap);
            if (c.pixelBuffer) {
                vme_engine::PixelBufferFrame frame;
                frame.width = kWidth;
                frame.height = kHeight;
                ASSERT_EQ(module->AddPixelBufferVideoFrame(frame, nullptr, nullptr), 0);
            } else {
                vme_engine::VideoFrame frame;
                LoadFrame(frame, Clip(), kWidth, kHeight, 0, 1);
                ASSERT_EQ(module->AddVideoFrame(frame, nullptr, nullptr), 0);
            }
        }
        EXPECT_EQ(channel.dataConfIntervals, c.expected);
        // Every asked frame was dropped; the others were encoded.
        EXPECT_EQ(external.requested.size(), 3 - c.expected.size());
    }
}

// The send context's own shaping advice: with frame-rate adaptation on, a
// send context holding more than seven unsent frames asks for drops, which
// the module honours and counts; once its packets are sent, frames flow
// again.
TEST_F(CodingModuleSendTest, SendContextShapingAdviceDropsFrames)
{
    FakeNow() = 500000;
    ContextPair pair;
    pair.Configure(1, VME_V_PROTECT_NACK, 0);
    VME_V_NETATE_SEND_PARAMS_STRU params = SendParams(1, VME_V_PROTECT_NACK, 0);
    params.bEnableARS = 1;
    ASSERT_EQ(VME_V_NetATE_SetSendParams(pair.send, &params), 0);
    channel_.send = pair.send;
    // The module (and its encoder thread) goes before the contexts.
    struct Release {
        ModulePtr &module;
        ~Release() { module.reset(); }
    } release{module_};
    VideoCodec s = H264SendSettings(kWidth, kHeight, vme_engine::kNoPeriodicKeyFrame);
    ASSERT_EQ(module_->RegisterSendCodec(&s, 1, 1200), 0);
    ASSERT_EQ(module_->SetSessionStarting(1), 0);

    auto drops = [&] {
        vme_engine::VideoEncoderStatistics stats{};
        EXPECT_EQ(module_->GetEncoderStatistics(stats), 0);
        return stats.shapingDrops;
    };
    auto addAndWait = [&](size_t i) {
        const size_t before = channel_.count.load();
        const uint32_t dropsBefore = drops();
        ASSERT_EQ(Add(i, 3600u * static_cast<uint32_t>(i + 1)), 0);
        if (drops() == dropsBefore) {
            ASSERT_TRUE(WaitFor([&] { return channel_.count.load() > before; })) << i;
        }
        FakeNow() += 66;
    };
    for (size_t i = 0; i < 12; ++i) {
        addAndWait(i);
    }
    vme_engine::VideoEncoderStatistics stats{};
    ASSERT_EQ(module_->GetEncoderStatistics(stats), 0);
    EXPECT_EQ(channel_.count.load(), 8u) << "eight frames queued, the rest dropped";
    EXPECT_EQ(stats.shapingDrops, 4u);
    EXPECT_EQ(stats.framesOffered, 12u);
    for (int32_t result : channel_.putResults) {
        EXPECT_EQ(result, 0);
    }

    EXPECT_FALSE(Drain(pair.send).empty());
    addAndWait(12);
    EXPECT_EQ(channel_.count.load(), 9u) << "sent packets end the advice";
    ASSERT_EQ(module_->GetEncoderStatistics(stats), 0);
    EXPECT_EQ(stats.shapingDrops, 4u);
}

// The texture and coded-frame paths: the pending key-frame request reaches
// the encoder through them too, the encoded size follows the frame, and
// without an encoder the texture path is refused while a coded frame is
// ignored.
TEST_F(CodingModuleSendTest, TextureAndCodedFramePaths)
{
    vme_engine::TextureFrame texture;
    texture.width = 640;
    texture.height = 360;
    texture.timeStamp = 10;
    vme_engine::CodedFrame coded;
    coded.width = 1280;
    coded.height = 720;
    coded.timeStamp = 20;
    EXPECT_EQ(module_->AddVideoTextureFrame(texture, nullptr, nullptr), vme_engine::VCM_UNINITIALIZED);
    EXPECT_EQ(module_->AddVideoCodedFrame(coded, nullptr), 0);

    UseExternalEncoder();
    ASSERT_EQ(module_->FrameTypeRequest(vme_engine::kVideoFrameKey), 0);
    ASSERT_EQ(module_->AddVideoTextureFrame(texture, nullptr, nullptr), 0);
    ASSERT_EQ(module_->AddVideoTextureFrame(texture, nullptr, nullptr), 0);
    uint32_t width = 0;
    uint32_t height = 0;
    ASSERT_EQ(module_->GetEncodedSize(width, height), 0);
    EXPECT_EQ(width, 640u);
    ASSERT_EQ(module_->FrameTypeRequest(vme_engine::kVideoFrameKey), 0);
    ASSERT_EQ(module_->AddVideoCodedFrame(coded, nullptr), 0);
    ASSERT_EQ(module_->GetEncodedSize(width, height), 0);
    EXPECT_EQ(height, 720u);
    EXPECT_EQ(external_.requested, (std::vector<vme_engine::VideoFrameType>{
                                       vme_engine::kKeyFrame, vme_engine::kDeltaFrame, vme_engine::kKeyFrame}));
    const auto frames = channel_.Frames();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].timeStamp, 10u);
    EXPECT_EQ(frames[2].timeStamp, 20u);
    EXPECT_EQ(frames[2].width, 1280u);
}

TEST_F(CodingModuleSendTest, EncoderMadeAtSessionStart)
{
    VideoCodec s = H264SendSettings(kWidth, kHeight, vme_engine::kNoPeriodicKeyFrame);
    ASSERT_EQ(module_->RegisterSendCodec(&s, 1, 1200), 0);
    EXPECT_EQ(Add(0, 1), vme_engine::VCM_UNINITIALIZED) << "settings stored, no encoder yet";
    VideoCodec stored{};
    EXPECT_EQ(module_->SendCodec(&stored), vme_engine::VCM_UNINITIALIZED) << "no encoder yet";
    ASSERT_EQ(module_->SetSessionStarting(1), 0);
    EXPECT_EQ(module_->SendCodec(&stored), 0);
    EXPECT_EQ(stored.width, kWidth);
    EXPECT_EQ(Add(0, 1), 0);
    EXPECT_TRUE(WaitFor([&] { return channel_.count.load() == 1; }));
    EXPECT_EQ(module_->SendCodec(), vme_engine::kVideoCodecH264);
    EXPECT_EQ(module_->Bitrate(), 600u);

    ModulePtr receiver(VideoCodingModule::Create(5, 1));
    EXPECT_EQ(receiver->SetSessionStarting(1), -1);
    EXPECT_EQ(module_->SendCodec(nullptr), vme_engine::VCM_PARAMETER_ERROR);
}

// A hardware H.264 encoder that cannot be made falls back to the software
// one; under an external encoder's payload type there is no fallback.
TEST_F(CodingModuleSendTest, HardwareH264FallsBackToSoftware)
{
    vme_engine::VCMCodecDatabase::SetHardwareEncoderMakerForTest(nullptr);
    struct RestoreMaker {
        ~RestoreMaker()
        {
            vme_engine::VCMCodecDatabase::SetHardwareEncoderMakerForTest(&vme_engine::MakeHardwareEncoderChannel);
        }
    } restore;
    VideoCodec s = H264SendSettings(kWidth, kHeight, vme_engine::kNoPeriodicKeyFrame);
    s.codecType = vme_engine::kVideoCodecH264Hard;
    ASSERT_EQ(module_->RegisterSendCodec(&s, 1, 1200), 0);
    ASSERT_EQ(module_->SetSessionStarting(1), 0);
    ASSERT_EQ(Add(0, 1), 0);
    ASSERT_TRUE(WaitFor([&] { return channel_.count.load() == 1; }));
    EXPECT_EQ(channel_.Frames()[0].bytes.size() > 100, true) << "a real software-encoded picture";

    ModulePtr other(VideoCodingModule::Create(6, 2));
    RecordingEncoder failing;
    failing.initResult = -1;
    ASSERT_EQ(other->RegisterExternalEncoder(&failing, 122, 0), 0);
    ASSERT_EQ(other->RegisterSendCodec(&s, 1, 1200), 0);
    EXPECT_EQ(other->SetSessionStarting(1), vme_engine::VCM_CODEC_ERROR);
    EXPECT_EQ(failing.inits, 1) << "tried once, no software retry";
    // A frame of the started session without an encoder is an error.
    TraceCapture capture(4);
    vme_engine::VideoFrame frame;
    LoadFrame(frame, Clip(), kWidth, kHeight, 0, 1);
    EXPECT_EQ(other->AddVideoFrame(frame, nullptr, nullptr), vme_engine::VCM_UNINITIALIZED);
    ASSERT_TRUE(capture.Flush());
    const auto started = capture.Matching("Not initaialized");
    ASSERT_FALSE(started.empty());
    EXPECT_EQ(started[0].level, vme_engine::kTraceError);
}

// A frame before the session starts finds no encoder by design (a stream
// connects its capture when it is prepared, the encoder is made at the
// start): it is not encoded and traced below error level, where before it
// was an error line in every call whose camera delivered a picture in that
// gap (a started session whose encoder could not be made still traces an
// error for each frame: HardwareH264FallsBackToSoftware).
TEST_F(CodingModuleSendTest, AFrameBeforeTheSessionStartIsNoError)
{
    TraceCapture capture(4);
    VideoCodec s = H264SendSettings(kWidth, kHeight, vme_engine::kNoPeriodicKeyFrame);
    ASSERT_EQ(module_->RegisterSendCodec(&s, 1, 1200), 0);
    EXPECT_EQ(Add(0, 1), vme_engine::VCM_UNINITIALIZED);
    ASSERT_TRUE(capture.Flush());
    EXPECT_TRUE(capture.Matching("Not initaialized").empty());
    const auto before = capture.Matching("frame before the encoder started");
    ASSERT_FALSE(before.empty());
    for (const CapturedLine &line : before) {
        EXPECT_NE(line.level, vme_engine::kTraceError) << line.text;
    }
}

TEST_F(CodingModuleSendTest, ScopeKeepsElevenLevelsAndResizeAnswers)
{
    std::vector<uint32_t> widths;
    std::vector<uint32_t> heights;
    std::vector<uint32_t> minRates;
    std::vector<uint32_t> maxRates;
    for (uint32_t i = 0; i < 20; ++i) {
        widths.push_back(1280 - 40 * i);
        heights.push_back(720 - 20 * i);
        minRates.push_back(5 + i);
        maxRates.push_back(15 + i);
    }
    ASSERT_EQ(module_->SetScope(20, widths.data(), heights.data(), minRates.data(), maxRates.data()), 0);
    const vme_engine::VCMQmScope &scope = Impl(module_)->QmResolution().Scope();
    EXPECT_EQ(scope.listSize, 11u);
    EXPECT_EQ(scope.widthList[10], 1280u - 400u);
    EXPECT_EQ(scope.maxFrameRate[10], 25u);

    struct Case {
        uint32_t times;
        bool withEncoder;
        uint32_t width;
        uint32_t height;
        int32_t result;
    };
    // Without an encoder the size is divided; times 0 gives the input size.
    for (const Case &c : std::vector<Case>{{0, false, 640, 360, -1}, {2, false, 320, 180, -1}, {0, true, 640, 360, -1},
                                           {2, true, 320, 180, 0}}) {
        if (c.withEncoder && Impl(module_)->SendCodec() == vme_engine::kVideoCodecUnknown) {
            UseExternalEncoder();
        }
        uint32_t w = 1;
        uint32_t h = 1;
        EXPECT_EQ(module_->GetEncResizeResolution(640, 360, c.times, w, h), c.result) << c.times;
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
    }
}

// Encoder settings without an encoder answer VCM_UNINITIALIZED;
// SetSendCodec without a quality-mode callback still applies the rates.
TEST_F(CodingModuleSendTest, EncoderSettingsWithoutEncoder)
{
    uint16_t interval = 0;
    EXPECT_EQ(module_->SetKeyFramePeriodAtLowBitrate(1), vme_engine::VCM_UNINITIALIZED);
    EXPECT_EQ(module_->SetCodecHighQuality(1), vme_engine::VCM_UNINITIALIZED);
    EXPECT_EQ(module_->SetLtrfInfo(1, 2, 3, interval), vme_engine::VCM_UNINITIALIZED);
    VideoCodec change = H264SendSettings(kWidth, kHeight, 0);
    change.sendBitrate = 400;
    EXPECT_EQ(module_->SetSendCodec(&change), vme_engine::VCM_ERROR);

    UseExternalEncoder();
    EXPECT_EQ(module_->SetSendCodec(&change), 0);
    EXPECT_EQ(module_->Bitrate(), 400u);
    VideoCodec stored{};
    ASSERT_EQ(module_->SendCodec(&stored), 0);
    EXPECT_EQ(stored.startBitrate, 400u);
    EXPECT_EQ(module_->SetVideoProtection(3, true), vme_engine::VCM_PARAMETER_ERROR);
}

// The encoder's rate control plans with the coded frame rate when it is
// given and lower; the registered codec (and the processing target) keep
// the maximum.
TEST_F(CodingModuleSendTest, TheCodedFrameRateReachesOnlyTheRateControl)
{
    UseExternalEncoder();
    struct Case {
        uint8_t maxRate;
        uint8_t coded;
        uint32_t toEncoder;
    };
    for (const Case &c : std::vector<Case>{{30, 15, 15}, {30, 0, 30}, {20, 25, 20}, {30, 30, 30}}) {
        VideoCodec change = H264SendSettings(kWidth, kHeight, 0);
        change.sendBitrate = 400;
        change.maxFramerate = c.maxRate;
        change.codedFramerate = c.coded;
        ASSERT_EQ(module_->SetSendCodec(&change), 0);
        ASSERT_FALSE(external_.rates.empty());
        EXPECT_EQ(external_.rates.back(), std::make_pair(400u, c.toEncoder)) << int(c.maxRate) << "/" << int(c.coded);
        VideoCodec stored{};
        ASSERT_EQ(module_->SendCodec(&stored), 0);
        EXPECT_EQ(stored.maxFramerate, c.maxRate);
    }
}

class StatsRecorder : public vme_engine::VCMSendStatisticsCallback {
public:
    int32_t SendStatistics(uint32_t bitrate, uint32_t frameRate) override
    {
        calls.emplace_back(bitrate, frameRate);
        return 0;
    }
    std::vector<std::pair<uint32_t, uint32_t>> calls;
};

// Statistics once a second on the test clock, with the frames encoded in
// that second.
TEST_F(CodingModuleSendTest, ProcessReportsOnceASecond)
{
    StatsRecorder stats;
    ASSERT_EQ(module_->RegisterSendStatisticsCallback(&stats), 0);
    UseExternalEncoder();
    EXPECT_EQ(module_->TimeUntilNextProcess(), 1000);
    for (size_t i = 0; i < 5; ++i) {
        ASSERT_EQ(Add(i, static_cast<uint32_t>(i)), 0);
    }
    clock_.AdvanceMs(999);
    EXPECT_EQ(module_->TimeUntilNextProcess(), 1);
    module_->Process();
    EXPECT_TRUE(stats.calls.empty());
    clock_.AdvanceMs(1);
    EXPECT_EQ(module_->TimeUntilNextProcess(), 0);
    module_->Process();
    ASSERT_EQ(stats.calls.size(), 1u);
    EXPECT_EQ(stats.calls[0].second, 5u);
    EXPECT_EQ(module_->TimeUntilNextProcess(), 500) << "the 1500 ms rate tick comes next";
    clock_.AdvanceMs(1000);
    module_->Process();
    ASSERT_EQ(stats.calls.size(), 2u);
    EXPECT_EQ(stats.calls[1].second, 0u);
    uint32_t frames = 9;
    uint32_t kbps = 0;
    int64_t period = 0;
    ASSERT_EQ(module_->GetSendRateInfo(0, frames, kbps, period), 0);
    EXPECT_EQ(frames, 0u);
}

// Destroying a module in the middle of a stream through our encoder frees
// the encoder and its queue (the sanitizers see leaks and late calls).
TEST_F(CodingModuleSendTest, DestroyMidStream)
{
    VideoCodec s = H264SendSettings(kWidth, kHeight, 1);
    ASSERT_EQ(module_->RegisterSendCodec(&s, 1, 1200), 0);
    ASSERT_EQ(module_->SetSessionStarting(1), 0);
    for (size_t i = 0; i < 4; ++i) {
        ASSERT_EQ(Add(i, static_cast<uint32_t>(i)), 0);
    }
    module_.reset();
    const size_t after = channel_.count.load();
    EXPECT_LE(after, 4u);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(channel_.count.load(), after) << "nothing delivered after the module is gone";
}

}  // namespace
}  // namespace vme_test
