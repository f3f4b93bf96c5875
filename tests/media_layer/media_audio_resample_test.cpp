// Numbered resamplers over a fake engine resampler.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "media_layer/common/media_api.h"
#include "media_layer_test_env.h"

namespace {

using media_test::FakeVme;

// A mono 16-bit frame over its own sample store. frame.pBuffer points into samples, so the frame
// is good only as long as this object, and a copy would still point at the first object's samples.
// For 48000 Hz it gives 480 samples and 960 bytes of data.
struct Frame10ms {
    std::vector<int16_t> samples;
    MediaAudioFrame frame{};

    Frame10ms(int32_t rate, int32_t capacitySamples)
        : samples(static_cast<size_t>(capacitySamples))
    {
        // A ramp makes each sample tell its own position, so a test can see which input sample
        // ended up where.
        for (size_t i = 0; i < samples.size(); ++i) {
            samples[i] = static_cast<int16_t>(i);
        }
        frame.iSamples = rate / 100;
        frame.iSamplesPerSec = rate;
        frame.iBytesPerSample = 2;
        frame.iChannels = 1;
        frame.pBuffer = reinterpret_cast<uint8_t *>(samples.data());
        frame.uiDataLen = static_cast<uint32_t>(rate / 100 * 2);
        // The buffer length follows the capacity and not the rate, so data and buffer sizes can be
        // set apart.
        frame.uiBufferLen = static_cast<uint32_t>(samples.size() * 2);
    }
};

class ResampleTest : public ::testing::Test {
protected:
    FakeVme engine_;
};

TEST_F(ResampleTest, IdsAreNeverReused)
{
    int32_t first = 0;
    ASSERT_EQ(MEDIA_AudioResampleCreate(48000, 16000, &first), 0U);
    ASSERT_EQ(MEDIA_AudioResampleClose(first), 0U);
    int32_t second = 0;
    ASSERT_EQ(MEDIA_AudioResampleCreate(48000, 16000, &second), 0U);
    int32_t third = 0;
    ASSERT_EQ(MEDIA_AudioResampleCreate(16000, 48000, &third), 0U);
    // Compared with first rather than with a fixed number, since other tests in the same process
    // may have taken ids before.
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(third, second + 1);
    EXPECT_EQ(MEDIA_AudioResampleClose(first), MEDIA_ERR_INVALID) << "closed ids stay unknown";
    EXPECT_EQ(MEDIA_AudioResampleClose(second), 0U);
    EXPECT_EQ(MEDIA_AudioResampleClose(third), 0U);
    EXPECT_EQ(engine_.OpenResamplers(), 0);
}

TEST_F(ResampleTest, AppliesOneTenMillisecondFrame)
{
    int32_t id = 0;
    ASSERT_EQ(MEDIA_AudioResampleCreate(48000, 16000, &id), 0U);
    Frame10ms in(48000, 480);
    Frame10ms out(16000, 160);
    // The destination starts blank, with just a buffer and its size, so the rate, counts and data
    // length checked below must have been written by the apply call.
    out.frame = MediaAudioFrame{};
    out.frame.pBuffer = reinterpret_cast<uint8_t *>(out.samples.data());
    // 160 samples of 2 bytes fit exactly.
    out.frame.uiBufferLen = 320;
    ASSERT_EQ(MEDIA_AudioResampleApply(&in.frame, &out.frame, id), 0U);
    EXPECT_EQ(out.frame.iSamplesPerSec, 16000);
    EXPECT_EQ(out.frame.iSamples, 160);
    EXPECT_EQ(out.frame.uiDataLen, 320U);
    EXPECT_EQ(out.frame.iChannels, 1);
    EXPECT_EQ(out.frame.iBytesPerSample, 2);
    // The destination held its own ramp, with 1 at this position, so a 3 shows that it was
    // overwritten.
    EXPECT_EQ(out.samples[1], 3) << "every third input sample";
    EXPECT_EQ(MEDIA_AudioResampleClear(id), 0U);
    EXPECT_EQ(MEDIA_AudioResampleClose(id), 0U);
    EXPECT_EQ(engine_.Calls(), (std::vector<std::string>{"VME_OpenResample", "VME_ApplyResample",
                                                           "VME_ReinitResample", "VME_CloseResample"}));
}

// One way to break a good pair of frames. The lambdas below capture nothing, so they convert to a
// plain function pointer.
struct ApplyRefusal {
    const char *name;
    void (*spoil)(MediaAudioFrame &source, MediaAudioFrame &destination);
};

class ApplyRefusalTest : public ResampleTest, public ::testing::WithParamInterface<ApplyRefusal> {};

TEST_P(ApplyRefusalTest, NeverReachesTheEngine)
{
    int32_t id = 0;
    ASSERT_EQ(MEDIA_AudioResampleCreate(48000, 16000, &id), 0U);
    Frame10ms in(48000, 480);
    Frame10ms out(16000, 160);
    GetParam().spoil(in.frame, out.frame);
    // Taken after the spoiling, because some cases change the destination itself.
    const MediaAudioFrame before = out.frame;
    EXPECT_EQ(MEDIA_AudioResampleApply(&in.frame, &out.frame, id), MEDIA_ERR_INVALID);
    EXPECT_EQ(out.frame.uiDataLen, before.uiDataLen);
    EXPECT_EQ(engine_.Count("VME_ApplyResample"), 0U);
    // A refused apply leaves the resampler open, and its owner still has to close it.
    EXPECT_EQ(MEDIA_AudioResampleClose(id), 0U);
}

// Each case breaks one rule and keeps the rest consistent. A good source has 480 samples and 960
// bytes, and the destination needs 320 bytes. So 44100 Hz comes with its matching 441 samples and
// fails on the rate alone, while 958 bytes of data, a 900-byte source buffer and a 318-byte
// destination each fall just short.
INSTANTIATE_TEST_SUITE_P(
    Frames, ApplyRefusalTest,
    ::testing::Values(
        ApplyRefusal{"OtherRate",
                     [](MediaAudioFrame &s, MediaAudioFrame &) { s.iSamplesPerSec = 44100; s.iSamples = 441; }},
        ApplyRefusal{"NotTenMilliseconds", [](MediaAudioFrame &s, MediaAudioFrame &) { s.iSamples = 960; }},
        ApplyRefusal{"LengthNotTenMilliseconds", [](MediaAudioFrame &s, MediaAudioFrame &) { s.uiDataLen = 958; }},
        ApplyRefusal{"SourceBufferShorterThanItsData",
                     [](MediaAudioFrame &s, MediaAudioFrame &) { s.uiBufferLen = 900; }},
        ApplyRefusal{"EightBitSamples", [](MediaAudioFrame &s, MediaAudioFrame &) {
                         s.iBytesPerSample = 1;
                         // 480 one-byte samples are still ten milliseconds, so the sample width is
                         // what gets refused.
                         s.uiDataLen = 480;
                     }},
        ApplyRefusal{"DestinationTooSmall", [](MediaAudioFrame &, MediaAudioFrame &d) { d.uiBufferLen = 318; }},
        ApplyRefusal{"DestinationWithoutBuffer", [](MediaAudioFrame &, MediaAudioFrame &d) { d.pBuffer = nullptr; }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ResampleTest, UnknownIdsNullArgumentsAndEngineFailures)
{
    Frame10ms in(48000, 480);
    Frame10ms out(16000, 160);
    EXPECT_EQ(MEDIA_AudioResampleApply(&in.frame, &out.frame, 999999), MEDIA_ERR_INVALID);
    EXPECT_EQ(MEDIA_AudioResampleClear(999999), MEDIA_ERR_INVALID);
    EXPECT_EQ(MEDIA_AudioResampleClose(0), MEDIA_ERR_INVALID);
    EXPECT_EQ(MEDIA_AudioResampleCreate(48000, 16000, nullptr), MEDIA_ERR_INVALID);

    engine_.Fail("VME_OpenResample", 2);
    // An odd start value shows that a failed create does not write to the id.
    int32_t id = -7;
    EXPECT_EQ(MEDIA_AudioResampleCreate(48000, 16000, &id), MEDIA_ERR_INVALID);
    EXPECT_EQ(id, -7);
    engine_.Succeed("VME_OpenResample");
    ASSERT_EQ(MEDIA_AudioResampleCreate(48000, 16000, &id), 0U);
    // The id is live here, so the null source is the one reason to refuse.
    EXPECT_EQ(MEDIA_AudioResampleApply(nullptr, &out.frame, id), MEDIA_ERR_INVALID);

    engine_.Fail("VME_ApplyResample", 3);
    EXPECT_EQ(MEDIA_AudioResampleApply(&in.frame, &out.frame, id), MEDIA_ERR_INVALID);
    engine_.Fail("VME_ReinitResample", 3);
    EXPECT_EQ(MEDIA_AudioResampleClear(id), MEDIA_ERR_INVALID);
    // The close is tried twice. If the failed one dropped the entry, the second would not know the
    // id and the engine's resampler would stay open, which the last line would count.
    engine_.Fail("VME_CloseResample", 3);
    EXPECT_EQ(MEDIA_AudioResampleClose(id), MEDIA_ERR_INVALID);
    engine_.Succeed("VME_CloseResample");
    EXPECT_EQ(MEDIA_AudioResampleClose(id), 0U) << "a failed close keeps the entry";
    EXPECT_EQ(engine_.OpenResamplers(), 0);
}

// Threads create, apply, clear and close their own resamplers while others
// close theirs and poke at ids that others own: a resampler is never used
// after the engine freed it (ASan watches the fake's heap records).
TEST_F(ResampleTest, ManyThreadsCreateApplyAndClose)
{
    // Six threads with 150 rounds each make 900 resamplers. Threads count their failures, and the
    // main thread judges them after the joins.
    constexpr int kThreads = 6;
    constexpr int kRounds = 150;
    // The id created last by any thread, shared so that threads reach for each other's resamplers.
    std::atomic<int32_t> lastSeen{0};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            // Each thread has its own frames, because apply writes to the destination and shared
            // ones would race.
            Frame10ms in(48000, 480);
            Frame10ms out(16000, 160);
            for (int r = 0; r < kRounds; ++r) {
                int32_t id = 0;
                if (MEDIA_AudioResampleCreate(48000, 16000, &id) != 0) {
                    ++failures;
                    // Without an id there is nothing to apply or close in this round.
                    continue;
                }
                // Published before the thread's own apply, so others can hit this resampler while
                // it is in use or closing.
                lastSeen.store(id);
                failures += MEDIA_AudioResampleApply(&in.frame, &out.frame, id) != 0 ? 1 : 0;
                // Somebody else's resampler, which may be closing right now.
                (void)MEDIA_AudioResampleApply(&in.frame, &out.frame, lastSeen.load());
                (void)MEDIA_AudioResampleClear(lastSeen.load() - 1);
                // The results of the two calls on foreign ids are dropped, since success and
                // refusal are both right there. The thread's own apply and close must succeed
                // whatever the others do.
                failures += MEDIA_AudioResampleClose(id) != 0 ? 1 : 0;
            }
        });
    }
    // The threads hold references to locals of this test, so they have to end before it returns.
    for (auto &t : threads) {
        t.join();
    }
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(engine_.OpenResamplers(), 0);
}

}  // namespace
