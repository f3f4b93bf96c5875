// The WAV device's synthetic echo path: what is rendered comes back in the
// capture after the delay, shaped by the room response, only while the
// render side runs, and saturated rather than wrapped.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio_engine/device/vme_dev_echo_path.h"

namespace {

// At this rate 1 ms is 8 samples, so a buffer of 64 lasts 8 ms.
constexpr int32_t kRate = 8000;
constexpr uint32_t kBuffer = 64;

// One device pass as the I/O thread makes it: capture, then render.
std::vector<int16_t> Pass(CDevEchoPath &path, const std::vector<int16_t> &render, int16_t near = 0)
{
    // Prefilled with the near-end level because AddEcho mixes into the buffer. Capture runs before
    // render, so a buffer rendered in this pass can be heard in the next one at the earliest. An
    // empty render vector stands for a stopped render side.
    std::vector<int16_t> captured(kBuffer, near);
    path.AddEcho(captured.data(), kBuffer);
    if (!render.empty()) {
        path.Rendered(render.data(), kBuffer);
    }
    return captured;
}

TEST(DevEchoPathTest, AnImpulseComesBackAfterTheDelayAsTheRoomResponse)
{
    const int32_t delayMs = 20;  // 160 samples: two and a half buffers
    CDevEchoPath path(kRate, delayMs, 0.5F);
    ASSERT_TRUE(path.On());
    const std::vector<float> &response = path.Response();
    // The response lasts 6 ms, which is 48 samples at 8000 Hz, and its first value is the gain
    // passed to the constructor.
    ASSERT_EQ(response.size(), static_cast<size_t>(kRate * 6 / 1000));
    EXPECT_FLOAT_EQ(response[0], 0.5F);

    std::vector<int16_t> impulse(kBuffer, 0);
    impulse[0] = 10000;
    const std::vector<int16_t> silence(kBuffer, 0);
    std::vector<int16_t> heard;
    // Six passes give 384 samples. The echo covers 160 to 207, so the silence before and after it
    // is checked too.
    for (int pass = 0; pass < 6; ++pass) {
        const std::vector<int16_t> captured = Pass(path, pass == 0 ? impulse : silence);
        heard.insert(heard.end(), captured.begin(), captured.end());
    }
    // The impulse was rendered at the time of the first captured buffer.
    const size_t delay = kRate * delayMs / 1000;
    for (size_t i = 0; i < heard.size(); ++i) {
        // The comparison with delay comes first because the unsigned subtraction would wrap for
        // earlier samples. At sample 160 the expected value is 10000 * 0.5 = 5000.
        const float expected = i >= delay && i - delay < response.size() ? 10000.0F * response[i - delay] : 0.0F;
        // Rounding to a whole sample is off by at most 0.5; the rest is slack for float
        // arithmetic.
        EXPECT_NEAR(heard[i], expected, 0.51F) << "sample " << i;
    }
}

struct OffCase {
    const char *name;
    int32_t rate;
    int32_t delayMs;
};

class DevEchoPathOffTest : public ::testing::TestWithParam<OffCase> {};

TEST_P(DevEchoPathOffTest, NoPathLeavesTheCaptureAsItIs)
{
    CDevEchoPath path(GetParam().rate, GetParam().delayMs, 0.5F);
    EXPECT_FALSE(path.On());
    const std::vector<int16_t> loud(kBuffer, 20000);
    (void)Pass(path, loud);
    // The loud buffer rendered in the previous pass would show up here if the path were active.
    EXPECT_EQ(Pass(path, loud, 7), std::vector<int16_t>(kBuffer, 7));
}

INSTANTIATE_TEST_SUITE_P(Settings, DevEchoPathOffTest,
                         ::testing::Values(OffCase{"NoDelay", kRate, 0}, OffCase{"NegativeDelay", kRate, -5},
                                           OffCase{"NoRate", 0, 20}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(DevEchoPathTest, NothingComesBackWhileTheRenderSideIsStopped)
{
    // The delay is 40 samples, shorter than a buffer. The tone fills samples 0 to 127 and the
    // third pass captures 128 to 191, where echo is due. At sample 192 the 48-sample response
    // could still reach back to rendered samples 105 to 127, so the silence in the fourth pass
    // comes from the stopped render side and not from the delay running out.
    CDevEchoPath path(kRate, 5, 1.0F);
    const std::vector<int16_t> tone(kBuffer, 8000);
    (void)Pass(path, tone);
    (void)Pass(path, tone);
    EXPECT_NE(Pass(path, {}), std::vector<int16_t>(kBuffer, 0)) << "rendered last pass: echo due";
    EXPECT_EQ(Pass(path, {}), std::vector<int16_t>(kBuffer, 0)) << "nothing rendered since the last capture";
}

struct SaturationCase {
    const char *name;
    int16_t impulse;
    int16_t near;
    int16_t heard;
};

class DevEchoPathSaturationTest : public ::testing::TestWithParam<SaturationCase> {};

TEST_P(DevEchoPathSaturationTest, ALoudEchoOverLoudSpeechSaturatesInsteadOfWrapping)
{
    const SaturationCase &c = GetParam();
    CDevEchoPath path(kRate, 10, 1.0F);  // 80 samples: the next pass, at 16
    std::vector<int16_t> impulse(kBuffer, 0);
    impulse[0] = c.impulse;
    (void)Pass(path, impulse, c.near);
    const std::vector<int16_t> captured = Pass(path, std::vector<int16_t>(kBuffer, 0), c.near);
    // In the positive case 32767 + 30000 = 62767 is held at 32767, where 16-bit wrapping would
    // give -2769. The cancelling case gives exactly 0.
    EXPECT_EQ(captured[16], c.heard);
    // The sample just before the arrival holds near-end speech alone, which pins the delay to the
    // sample.
    EXPECT_EQ(captured[15], c.near);
}

INSTANTIATE_TEST_SUITE_P(Signs, DevEchoPathSaturationTest,
                         ::testing::Values(SaturationCase{"Positive", 32767, 30000, 32767},
                                           SaturationCase{"Negative", -32768, -30000, -32768},
                                           SaturationCase{"Cancelling", -30000, 30000, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
