// Carry framing between device buffers and 10 ms engine frames: frames
// pushed and samples carried per device buffer size, render requests
// served from pulled frames, nothing lost or repeated.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "audio_engine/device/vme_dev_framing.h"

namespace {

// 10 ms at 44100 Hz is 441 samples, or 882 bytes of 16-bit mono.
constexpr uint32_t kFrame = 441;
constexpr int32_t kRate = 44100;

// Records every pushed frame and serves a counting ramp on pulls.
struct Engine {
    // Accepted frames are appended back to back, so one comparison with a ramp shows a lost,
    // repeated or swapped sample.
    std::vector<int16_t> pushed;
    std::vector<int32_t> positions;
    // Wraps past 32767 in the long runs: 41 requests of 1024 need 41984 samples. Ramp narrows its
    // values the same way, so the expected data wraps at the same sample.
    int16_t next = 0;
    int pulls = 0;
    int failAfter = -1;  // frames accepted before the engine refuses

    static uint32_t Push(void *user, VME_AUDIO_FRAME_STRU *frame)
    {
        auto *self = static_cast<Engine *>(user);
        // A negative failAfter never refuses. The check comes before anything is stored, so a
        // refused frame leaves neither samples nor a position.
        if (self->failAfter >= 0 && static_cast<int>(self->positions.size()) >= self->failAfter) {
            return 1;
        }
        EXPECT_EQ(frame->iBytes, static_cast<int32_t>(kFrame * 2));
        EXPECT_EQ(frame->iFrequency, kRate);
        EXPECT_EQ(frame->iBitsPerSample, 16);
        const auto *data = static_cast<const int16_t *>(frame->pData);
        self->pushed.insert(self->pushed.end(), data, data + kFrame);
        self->positions.push_back(frame->iSamplePos);
        return 0;
    }
    static uint32_t Pull(void *user, VME_AUDIO_FRAME_STRU *frame)
    {
        auto *self = static_cast<Engine *>(user);
        if (self->failAfter >= 0 && self->pulls >= self->failAfter) {
            return 1;
        }
        self->pulls++;
        auto *data = static_cast<int16_t *>(frame->pData);
        for (uint32_t i = 0; i < kFrame; ++i) {
            data[i] = self->next++;
        }
        return 0;
    }
};

// from is an index into the whole stream and may exceed 32767; the cast folds it into 16 bits,
// which lets a test compare tens of thousands of samples.
std::vector<int16_t> Ramp(uint32_t from, uint32_t count)
{
    std::vector<int16_t> out(count);
    for (uint32_t i = 0; i < count; ++i) {
        out[i] = static_cast<int16_t>(from + i);
    }
    return out;
}

// For the first buffer, buffer = framesAfterFirst * 441 + carriedAfterFirst, with the carry below
// 441: 997 = 2 * 441 + 115.
struct SizeCase {
    std::string name;
    uint32_t buffer;
    uint32_t framesAfterFirst;
    uint32_t carriedAfterFirst;
};

class CaptureSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(CaptureSizes, PushesWholeFramesCarriesTheRestAndLosesNothing)
{
    const SizeCase &c = GetParam();
    CDevFraming framing;
    ASSERT_TRUE(framing.Init(kFrame, kRate, 1));
    Engine engine;
    std::vector<int16_t> first = Ramp(0, c.buffer);
    framing.Capture(first.data(), c.buffer, Engine::Push, &engine);
    EXPECT_EQ(engine.positions.size(), c.framesAfterFirst);
    EXPECT_EQ(framing.Carried(), c.carriedAfterFirst);
    // Forty more buffers: every sample arrives once, in order.
    uint32_t total = c.buffer;
    for (int i = 0; i < 40; ++i) {
        std::vector<int16_t> more = Ramp(total, c.buffer);
        framing.Capture(more.data(), c.buffer, Engine::Push, &engine);
        total += c.buffer;
    }
    // Pushed plus carried must equal what was handed over. For buffers of 1024 that is 41984
    // samples: 95 frames (41895) and 89 still carried.
    ASSERT_EQ(engine.pushed.size() + framing.Carried(), total);
    EXPECT_EQ(engine.pushed, Ramp(0, static_cast<uint32_t>(engine.pushed.size())));
    for (size_t i = 0; i < engine.positions.size(); ++i) {
        // A frame's position is the index of its first sample in the whole stream, not in the
        // device buffer it came from.
        EXPECT_EQ(engine.positions[i], static_cast<int32_t>(i * kFrame));
    }
}

INSTANTIATE_TEST_SUITE_P(Framing, CaptureSizes,
                         ::testing::Values(SizeCase {"Buffer1024", 1024, 2, 142}, SizeCase {"Buffer512", 512, 1, 71},
                                           SizeCase {"Buffer256", 256, 0, 256}, SizeCase {"Odd333", 333, 0, 333},
                                           SizeCase {"Odd997", 997, 2, 115}, SizeCase {"ExactlyOneFrame", 441, 1, 0}),
                         [](const auto &info) { return info.param.name; });

TEST(CaptureFraming, NextBufferCompletesTheCarriedFrameFirst)
{
    CDevFraming framing;
    ASSERT_TRUE(framing.Init(kFrame, kRate, 1));
    Engine engine;
    std::vector<int16_t> a = Ramp(0, 1024);
    framing.Capture(a.data(), 1024, Engine::Push, &engine);
    std::vector<int16_t> b = Ramp(1024, 1024);
    framing.Capture(b.data(), 1024, Engine::Push, &engine);
    // 142 carried + 299 new make the third frame; then 725 -> one more, 284 carried.
    ASSERT_EQ(engine.positions.size(), 4U);
    // The third frame must open with the oldest carried sample: 882 is the first value left over
    // by the two whole frames of the first buffer.
    EXPECT_EQ(engine.pushed[2 * kFrame], 882);
    EXPECT_EQ(framing.Carried(), 284U);
}

TEST(CaptureFraming, RefusedPushDropsTheRestOfThatBuffer)
{
    CDevFraming framing;
    ASSERT_TRUE(framing.Init(kFrame, kRate, 1));
    Engine engine;
    // The engine takes samples 0 to 440 and refuses the frame that starts at 441, so the other 583
    // samples go, including the 142 that would otherwise be carried.
    engine.failAfter = 1;
    std::vector<int16_t> a = Ramp(0, 1024);
    framing.Capture(a.data(), 1024, Engine::Push, &engine);
    EXPECT_EQ(engine.positions.size(), 1U);
    EXPECT_EQ(framing.Carried(), 0U);  // nothing of the refused buffer kept
}

// Here the kept count is what was pulled beyond the request: pullsAfterFirst * 441 - request, as
// in 3 * 441 - 1024 = 299.
struct RenderCase {
    std::string name;
    uint32_t request;
    int pullsAfterFirst;
    uint32_t keptAfterFirst;
};

class RenderSizes : public ::testing::TestWithParam<RenderCase> {};

TEST_P(RenderSizes, PullsFramesKeepsTheRestAndRepeatsNothing)
{
    const RenderCase &c = GetParam();
    CDevFraming framing;
    ASSERT_TRUE(framing.Init(kFrame, kRate, 1));
    Engine engine;
    std::vector<int16_t> out(c.request);
    ASSERT_EQ(framing.Render(out.data(), c.request, Engine::Pull, &engine), 0);
    EXPECT_EQ(engine.pulls, c.pullsAfterFirst);
    EXPECT_EQ(framing.Carried(), c.keptAfterFirst);
    // out is reused by the following requests, so their samples are gathered here; a kept sample
    // served twice or skipped would break the ramp.
    std::vector<int16_t> all(out);
    for (int i = 0; i < 40; ++i) {
        ASSERT_EQ(framing.Render(out.data(), c.request, Engine::Pull, &engine), 0);
        all.insert(all.end(), out.begin(), out.end());
    }
    EXPECT_EQ(all, Ramp(0, static_cast<uint32_t>(all.size())));
}

INSTANTIATE_TEST_SUITE_P(Framing, RenderSizes,
                         ::testing::Values(RenderCase {"Request256", 256, 1, 185}, RenderCase {"Request1024", 1024, 3, 299},
                                           RenderCase {"Request512", 512, 2, 370}, RenderCase {"Odd333", 333, 1, 108},
                                           RenderCase {"ExactlyOneFrame", 441, 1, 0}),
                         [](const auto &info) { return info.param.name; });

TEST(RenderFraming, FailedPullIsReported)
{
    CDevFraming framing;
    ASSERT_TRUE(framing.Init(kFrame, kRate, 1));
    Engine engine;
    // With the first pull refused and nothing kept from before, there is no sample to serve, so
    // Render answers -1 instead of 0.
    engine.failAfter = 0;
    std::vector<int16_t> out(256);
    EXPECT_EQ(framing.Render(out.data(), 256, Engine::Pull, &engine), -1);
}

TEST(RenderFraming, ResetForgetsTheKeptSamples)
{
    CDevFraming framing;
    ASSERT_TRUE(framing.Init(kFrame, kRate, 1));
    Engine engine;
    std::vector<int16_t> out(256);
    ASSERT_EQ(framing.Render(out.data(), 256, Engine::Pull, &engine), 0);
    // The request pulled 441 samples and used 256, so 185 are kept at this point; Reset has to
    // clear both them and the position.
    framing.Reset();
    EXPECT_EQ(framing.Carried(), 0U);
    EXPECT_EQ(framing.Position(), 0U);
}

}  // namespace
