#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "audio_engine/notify/vme_notify.h"
#include "audio_engine/signal/vad.h"
#include "audio_engine/signal/voice_detect.h"
#include "common/speech_fixture.h"

namespace {

using Pcm = std::vector<int16_t>;
constexpr int kFrame = 160;  // 10 ms at 16 kHz

int g_events = 0;
int g_lastValue = 0;

int32_t CountEvents(const VME_NOTIFY_STRU *notify)
{
    if (notify->iNotifyId == VME_VOICE_DETECT_NOTIFY) {
        ++g_events;
        g_lastValue = *static_cast<const int32_t *>(notify->pData);
    }
    return 0;
}

// Seeded white noise frames: "loud" stands for talking, "quiet" for the
// room between.
class NoiseSource {
public:
    Pcm Frame(double amplitude)
    {
        Pcm f(kFrame);
        std::normal_distribution<double> n(0.0, amplitude);
        for (auto &s : f) {
            s = static_cast<int16_t>(std::clamp(n(rng_), -32768.0, 32767.0));
        }
        return f;
    }

private:
    std::mt19937 rng_{1234};
};

constexpr double kQuiet = 30.0;
constexpr double kLoud = 6000.0;

class VoiceDetectGlobal : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_events = 0;
        ASSERT_EQ(VME_Notify_SetCallBack(CountEvents), 0u);
        ASSERT_EQ(VoiceDetectInit(), 0);
        ASSERT_EQ(StartVoiceDetect(), 0);
    }
    void TearDown() override
    {
        StopVoiceDetect();
        VoiceDetectUnInit();
        VME_Notify_ClearCallBack();
    }
    void Feed(double amplitude, int frames)
    {
        for (int i = 0; i < frames; ++i) {
            const Pcm f = noise_.Frame(amplitude);
            VoiceDetect(f.data(), kFrame, 16000);
        }
    }
    const VME_VOICE_DETECT_STRU &Record() { return *VoiceDetectRecord(); }
    NoiseSource noise_;
};

TEST_F(VoiceDetectGlobal, NothingCountedDuringTheFirstSecond)
{
    Feed(kLoud, 99);
    EXPECT_EQ(Record().warmedUp, 0);
    EXPECT_EQ(Record().talking, 0);
    EXPECT_EQ(Record().voiceFrameCount, 0);
    Feed(kLoud, 1);
    EXPECT_EQ(Record().warmedUp, 1);
    EXPECT_EQ(g_events, 0);
}

TEST_F(VoiceDetectGlobal, OneEventPerSpurtAndNoneWithinFiveSeconds)
{
    Feed(kQuiet, 100);
    ASSERT_EQ(Record().warmedUp, 1);
    Feed(kLoud, 15);
    EXPECT_EQ(Record().talking, 0) << "150 ms of loud audio is not yet a spurt";
    Feed(kLoud, 1);
    EXPECT_EQ(Record().talking, 1);
    EXPECT_EQ(Record().voiceFrameCount, 1);
    Feed(kLoud, 108);
    EXPECT_EQ(g_events, 0);
    Feed(kLoud, 1);  // the 110th counted frame
    EXPECT_EQ(g_events, 1);
    EXPECT_EQ(g_lastValue, 1);
    // Talking on: the next report needs 5 s since this one.
    Feed(kLoud, 480);
    EXPECT_EQ(g_events, 1);
    Feed(kLoud, 20 + 110);
    EXPECT_EQ(g_events, 2);
}

TEST_F(VoiceDetectGlobal, QuietGapAbove160msEndsTheSpurt)
{
    Feed(kQuiet, 100);
    Feed(kLoud, 50);
    ASSERT_EQ(Record().talking, 1);
    // The first quiet frame may still read loud (its energy window reaches
    // back half a sub-frame); the gap counts from the first quiet reading.
    for (int i = 0; i < 5 && Record().quietMs == 0; ++i) {
        Feed(kQuiet, 1);
    }
    ASSERT_EQ(Record().quietMs, 10);
    Feed(kQuiet, 15);
    EXPECT_EQ(Record().talking, 1) << "160 ms of quiet keeps the spurt";
    Feed(kQuiet, 1);
    EXPECT_EQ(Record().talking, 0) << "170 ms ends it";
    EXPECT_EQ(Record().talkFrames, 0);
    EXPECT_EQ(Record().voiceFrameCount, 0);
    // A new spurt needs its own 160 ms of loud audio again.
    Feed(kLoud, 15);
    EXPECT_EQ(Record().talking, 0);
    Feed(kLoud, 1);
    EXPECT_EQ(Record().talking, 1);
}

TEST_F(VoiceDetectGlobal, StoppedOrUninitialisedDoesNothing)
{
    StopVoiceDetect();
    Feed(kLoud, 120);
    EXPECT_EQ(Record().warmUpMs, 0);
    VoiceDetectUnInit();
    EXPECT_EQ(StartVoiceDetect(), 4);
}

// The application's thread restarts and stops the detector while the
// capture thread feeds it; afterwards a started detector still reports a
// spurt.
TEST_F(VoiceDetectGlobal, StartAndStopWhileTheCaptureThreadFeeds)
{
    NoiseSource loud;
    std::vector<Pcm> frames;
    for (int i = 0; i < 400; ++i) {
        frames.push_back(loud.Frame(kLoud));
    }
    std::thread capture([&frames] {
        for (const Pcm &f : frames) {
            VoiceDetect(f.data(), kFrame, 16000);
        }
    });
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(VoiceDetectInit(), 0);
        ASSERT_EQ(StartVoiceDetect(), 0);
        StopVoiceDetect();
    }
    capture.join();
    ASSERT_EQ(VoiceDetectInit(), 0);
    ASSERT_EQ(StartVoiceDetect(), 0);
    g_events = 0;
    Feed(kQuiet, 100);
    Feed(kLoud, 130);
    EXPECT_EQ(g_events, 1);
}

struct RefusedFrame {
    int32_t count;
    int32_t rate;
    int32_t code;
};

TEST(VoiceDetectRecord, RefusedFramesChangeNothing)
{
    VME_VOICE_DETECT_STRU record;
    ASSERT_EQ(VME_VoiceDetect_InitRecord(&record), 0);
    Pcm big(882, 1000);
    for (const RefusedFrame &r : {RefusedFrame{480, 16000, 3}, RefusedFrame{441, 44100, 2},
                                   RefusedFrame{160, 48000, 2}}) {
        EXPECT_EQ(VME_VoiceDetect_Feed(&record, big.data(), r.count, r.rate), r.code) << r.count << "@" << r.rate;
    }
    EXPECT_EQ(VME_VoiceDetect_Feed(&record, nullptr, 160, 16000), 1);
    EXPECT_EQ(VME_VoiceDetect_Feed(nullptr, big.data(), 160, 16000), 1);
    EXPECT_EQ(record.warmUpMs, 0);
    EXPECT_EQ(record.vad.counter, 15);
    EXPECT_EQ(VME_VoiceDetect_Feed(&record, big.data(), 80, 8000), 0);
    EXPECT_EQ(record.warmUpMs, 10);
}

TEST(VadCurves, SigmoidAndLog2)
{
    EXPECT_EQ(VME_Vad_SigmoidQ15(0), 16384);
    EXPECT_EQ(VME_Vad_SigmoidQ15(32 * 20), 32767);
    EXPECT_EQ(VME_Vad_SigmoidQ15(-32 * 20), 0);
    EXPECT_LT(VME_Vad_SigmoidQ15(-32), VME_Vad_SigmoidQ15(32));
    EXPECT_EQ(VME_Vad_Log2Q7(1), 0);
    EXPECT_EQ(VME_Vad_Log2Q7(256), 8 * 128);
    EXPECT_EQ(VME_Vad_Log2Q7(3), 203);  // 128 x 1.585
}

// Real speech against steady noise: the detector's activity and SNR are
// high on voiced speech and low on the noise alone.
TEST(Vad, SpeechScoresAboveNoise)
{
    const Pcm speech = dodada_test::MakeSpeech("Hello, this is a short test of voice detection in the engine.", 16000);
    ASSERT_GT(speech.size(), 32000u) << "espeak-ng and sox are needed";
    std::mt19937 rng(99);
    std::normal_distribution<double> noise(0.0, 100.0);
    // Two seconds of noise, then speech over the same noise.
    Pcm signal(32000);
    for (auto &s : signal) {
        s = static_cast<int16_t>(noise(rng));
    }
    for (int16_t s : speech) {
        signal.push_back(static_cast<int16_t>(std::clamp(s + noise(rng), -32768.0, 32767.0)));
    }
    VME_VAD_STATE st;
    ASSERT_EQ(VME_Vad_Init(&st), 0);
    VME_VAD_RESULT r{};
    int noiseActive = 0;
    int noiseFrames = 0;
    int speechActive = 0;
    int speechLoudFrames = 0;
    for (size_t f = 0; f + kFrame <= signal.size(); f += kFrame) {
        VME_Vad_Analyse(&st, &r, signal.data() + f, kFrame);
        double energy = 0;
        for (size_t i = f; i < f + kFrame; ++i) {
            energy += static_cast<double>(signal[i]) * signal[i];
        }
        energy /= kFrame;
        if (f >= 16000 && f < 32000) {  // noise after its first second
            ++noiseFrames;
            noiseActive += r.snrQ7 >= 800 ? 1 : 0;
        } else if (f >= 32000 && energy > 1e6) {  // voiced speech frames
            ++speechLoudFrames;
            speechActive += (r.snrQ7 >= 800 && r.speechActivityQ8 > 200) ? 1 : 0;
        }
    }
    ASSERT_GT(speechLoudFrames, 50);
    // Measured: no noise frame and nearly every voiced frame pass; the
    // thresholds leave a wide margin.
    EXPECT_LT(noiseActive, noiseFrames / 20);
    EXPECT_GT(speechActive, speechLoudFrames * 8 / 10);
}

}  // namespace
