/*
 * Checks the PCM helpers for gain, level metering and mixing against values worked out by hand.
 * Inputs are synthetic, mostly constant frames, sines and square waves, so each expected number
 * follows from simple arithmetic. Many helpers keep state between calls in a record the caller
 * owns: the last gain, the level history, the energy queue or the energy of each input. The order
 * and number of calls therefore matter as much as the samples, and each test starts with its own
 * record.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio_engine/signal/pcm_gain.h"
#include "audio_engine/signal/pcm_level.h"
#include "audio_engine/signal/pcm_mix.h"

namespace {

// Amplitude must not exceed 32767, or the rounded value would not fit in 16 bits. The default of
// 0.01 cycles per sample makes one period 100 samples long.
std::vector<int16_t> Sine(int count, double amplitude, double cyclesPerSample = 0.01)
{
    std::vector<int16_t> out(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        out[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * cyclesPerSample * i)));
    }
    return out;
}

TEST(PcmGain, PeakLimitsGainAndIsRemembered)
{
    VME_PCM_GAIN_MEMORY memory;
    std::vector<int16_t> frame(160, 100);
    frame[50] = 20000;
    // Doubling the peak of 20000 would give 40000, beyond 16 bits, so the gain is limited to 32767
    // / 20000, about 1.638. That limited gain is remembered, not the requested 2.0.
    VME_PCM_ApplyGain(frame.data(), 160, 2.0, &memory);
    EXPECT_DOUBLE_EQ(memory.lastGain, 32767.0 / 20000.0);
    EXPECT_EQ(frame[50], 32767);
    // The ramp starts from the initial 1.0: first sample 1.0 + 0.063835.
    EXPECT_EQ(frame[0], static_cast<int16_t>(std::trunc(100 * (1.0 + (32767.0 / 20000.0 - 1.0) / 10))));
    // Well past the ten-sample ramp the full gain applies: 100 * 1.638 = 163.8, truncated to 163.
    EXPECT_EQ(frame[100], static_cast<int16_t>(std::trunc(100 * 32767.0 / 20000.0)));

    // Gain 1.0 changes neither the frame nor the memory.
    std::vector<int16_t> unchanged(160, 1234);
    VME_PCM_ApplyGain(unchanged.data(), 160, 1.0, &memory);
    EXPECT_EQ(unchanged, std::vector<int16_t>(160, 1234));
    EXPECT_DOUBLE_EQ(memory.lastGain, 32767.0 / 20000.0);

    // The next change ramps from the remembered gain to 1.5 over ten samples.
    std::vector<int16_t> quiet(160, 1000);
    VME_PCM_ApplyGain(quiet.data(), 160, 1.5, &memory);
    const double g0 = 32767.0 / 20000.0;
    // Sample k uses (k + 1) / 10 of the step, so the first sample has already moved and the tenth
    // reaches the target. For k = 0 the gain is about 1.6245, which turns 1000 into 1624.
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(quiet[static_cast<size_t>(k)], static_cast<int16_t>(std::trunc(1000 * (g0 + (1.5 - g0) * (k + 1) / 10))))
            << "sample " << k;
    }
    EXPECT_EQ(quiet[10], 1500);
    EXPECT_DOUBLE_EQ(memory.lastGain, 1.5);
}

TEST(PcmGain, EachStreamRampsFromItsOwnGain)
{
    // Two streams with their own memories: a change on one does not make
    // the other ramp.
    VME_PCM_GAIN_MEMORY mic;
    VME_PCM_GAIN_MEMORY speaker;
    std::vector<int16_t> a(160, 1000);
    VME_PCM_ApplyGain(a.data(), 160, 0.5, &mic);
    std::vector<int16_t> b(160, 1000);
    VME_PCM_ApplyGain(b.data(), 160, 2.0, &speaker);
    // The mic memory already holds 0.5, so there is no ramp and all samples become 500. With one
    // shared memory the ramp would start from the speaker's 2.0, and the first sample would be
    // 1850.
    std::vector<int16_t> c(160, 1000);
    VME_PCM_ApplyGain(c.data(), 160, 0.5, &mic);
    EXPECT_EQ(c, std::vector<int16_t>(160, 500));
    EXPECT_DOUBLE_EQ(speaker.lastGain, 2.0);
}

TEST(PcmGain, ClipsAndTruncatesTowardZero)
{
    VME_PCM_GAIN_MEMORY memory;
    // Starting at the gain that is about to be applied removes the ramp, so the first sample shows
    // the rounding alone. Rounding down would give -3.
    memory.lastGain = 0.3;
    std::vector<int16_t> frame(20, -7);
    VME_PCM_ApplyGain(frame.data(), 20, 0.3, &memory);
    EXPECT_EQ(frame[0], -2);  // -2.1 truncates toward zero
    VME_PCM_ApplyGain(nullptr, 20, 2.0, &memory);  // ignored
    VME_PCM_ApplyGain(frame.data(), 0, 2.0, &memory);
    // A null frame and a zero length must both return before the memory is updated, so it still
    // holds 0.3 and not 2.0.
    EXPECT_DOUBLE_EQ(memory.lastGain, 0.3);
}

TEST(PcmLevel, ZeroToTenOverTenFrames)
{
    VME_PCM_LEVEL_STRU level{};
    const std::vector<int16_t> loud = Sine(160, 30000);
    for (int i = 0; i < 9; ++i) {
        VME_PCMLevel_Process(loud.data(), &level, 160);
    }
    // The marker -1 proves that GetLevel writes a 0 even while no level has been worked out yet.
    int16_t value = -1;
    VME_PCMLevel_GetLevel(&level, &value);
    EXPECT_EQ(value, 0) << "no level before the tenth frame";
    VME_PCMLevel_Process(loud.data(), &level, 160);
    VME_PCMLevel_GetLevel(&level, &value);
    // Mean square of a 30000 sine: 4.5e8 -> -3.77 dB; log10(1600) + (-3.77/3) + 10 = 11.95 -> 10.
    EXPECT_EQ(value, 10);

    // Ten silent frames: the history still holds the loud level.
    const std::vector<int16_t> silence(160, 0);
    for (int i = 0; i < 10; ++i) {
        VME_PCMLevel_Process(silence.data(), &level, 160);
    }
    // The latest block of ten frames is silent, but the reported level stays at 10 until a second
    // silent block has pushed the loud one out of the history.
    EXPECT_EQ(level.latestLevel, 0);
    VME_PCMLevel_GetLevel(&level, &value);
    EXPECT_EQ(value, 10);
    for (int i = 0; i < 10; ++i) {
        VME_PCMLevel_Process(silence.data(), &level, 160);
    }
    VME_PCMLevel_GetLevel(&level, &value);
    EXPECT_EQ(value, 0);
}

// The expected value is the distance below full scale in dB without its sign: 0 is the loudest and
// 127 is silence.
struct DbovCase {
    std::string name;
    std::vector<int16_t> frame;
    uint8_t expected;
};

void PrintTo(const DbovCase &c, std::ostream *os)
{
    *os << c.name;
}

class PcmDbov : public ::testing::TestWithParam<DbovCase> {};

TEST_P(PcmDbov, SteadyFrames)
{
    uint8_t value = 255;
    VME_PCM_DBOV_STRU queued{};
    VME_EnergyQue_Init(&queued.queue);
    // Filling the whole queue with equal frames makes the average equal to the value of one frame
    // and leaves nothing of the initial content.
    for (int i = 0; i < kVmeEnergyQueueLength; ++i) {
        VME_PCMLevel_CalcDbov(GetParam().frame.data(), &queued, static_cast<int32_t>(GetParam().frame.size()));
    }
    VME_PCMLevel_GetDbov(&queued, &value);
    EXPECT_EQ(value, GetParam().expected);
    VME_EnergyQue_Destroy(&queued.queue);
}

// Alternates eight samples up and eight down. Using -32767 rather than -32768 keeps both halves
// equally strong, so the energy does not depend on where the frame ends.
std::vector<int16_t> Square(int count)
{
    std::vector<int16_t> out(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        out[static_cast<size_t>(i)] = (i / 8) % 2 == 0 ? 32767 : -32767;
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(Frames, PcmDbov,
                         ::testing::Values(DbovCase{"Silence", std::vector<int16_t>(160, 0), 127},
                                           DbovCase{"FullScaleSquare", Square(160), 0},
                                           DbovCase{"HalfScaleSquareIsSix", [] {
                                                        auto s = Square(160);
                                                        for (auto &v : s) {
                                                            // Halving truncates 32767 to 16383, and 20 *
                                                            // log10(16383 / 32767) is about -6.02, hence 6.
                                                            v = static_cast<int16_t>(v / 2);
                                                        }
                                                        return s;
                                                    }(),
                                                    6}),
                         [](const auto &info) { return info.param.name; });

TEST(PcmDbov, AverageOverTheLastTenFrames)
{
    VME_PCM_DBOV_STRU record{};
    VME_EnergyQue_Init(&record.queue);
    const std::vector<int16_t> silence(160, 0);
    const std::vector<int16_t> loud = Square(160);
    for (int i = 0; i < 10; ++i) {
        VME_PCMLevel_CalcDbov(silence.data(), &record, 160);
    }
    EXPECT_EQ(record.currentDbov, 127);
    VME_PCMLevel_CalcDbov(loud.data(), &record, 160);
    // A frame louder than the average replaces the result directly; an average would still read
    // 114 here. Only the drop back to quiet is smoothed.
    EXPECT_EQ(record.currentDbov, 0) << "a loud frame shows at once";
    VME_PCMLevel_CalcDbov(silence.data(), &record, 160);
    // Nine silent and one loud frame: (9 * 127 + 0) / 10.
    EXPECT_EQ(record.currentDbov, 114);
}

// A new queue holds silence: the first frames of a quiet signal read as
// quiet, not as the loudest level.
TEST(PcmDbov, ANewQueueStartsFromSilence)
{
    VME_PCM_DBOV_STRU record{};
    VME_EnergyQue_Init(&record.queue);
    const std::vector<int16_t> silence(160, 0);
    VME_PCMLevel_CalcDbov(silence.data(), &record, 160);
    EXPECT_EQ(record.currentDbov, 127);
    std::vector<int16_t> quiet = Square(160);
    for (auto &v : quiet) {
        // 32767 / 100 truncates to 327, and 20 * log10(327 / 32767) rounds to -40.
        v = static_cast<int16_t>(v / 100);  // -40 dBov
    }
    VME_PCMLevel_CalcDbov(quiet.data(), &record, 160);
    EXPECT_EQ(record.currentDbov, 40);
    VME_EnergyQue_Destroy(&record.queue);
}

struct MixCase {
    std::string name;
    int16_t a;
    int16_t b;
    int16_t expected;
};

void PrintTo(const MixCase &c, std::ostream *os)
{
    *os << c.name;
}

class PcmMixSamples : public ::testing::TestWithParam<MixCase> {};

// Both inputs are constant, so any sample could be compared; the last one also shows that the loop
// reaches the end of the frame.
TEST_P(PcmMixSamples, Mixes)
{
    const std::vector<int16_t> a(4, GetParam().a);
    const std::vector<int16_t> b(4, GetParam().b);
    const int16_t *frames[] = {a.data(), b.data()};
    std::vector<int16_t> out(4);
    VME_PCM_MixFrames(4, frames, out.data(), 2);
    EXPECT_EQ(out[3], GetParam().expected);
}

// Samples of the same sign are compressed by subtracting their scaled product, so full scale mixed
// with full scale stays at full scale. For 16384 twice, the product over 32767 is 8192, which
// leaves 32768 - 8192 = 24576. The negative side divides by 32768 because its range is one step
// longer.
INSTANTIATE_TEST_SUITE_P(
    Pairs, PcmMixSamples,
    ::testing::Values(MixCase{"PositiveFullScale", 0x7FFF, 0x7FFF, 0x7FFF},
                      MixCase{"NegativeFullScale", -0x8000, -0x8000, -0x8000},
                      MixCase{"OppositeSignsAddPlainly", 16384, -16384, 0},
                      MixCase{"OppositeSignsKeepDifference", 20000, -5000, 15000},
                      MixCase{"SameSignCompressed", 16384, 16384, 16384 + 16384 - (16384 * 16384) / 32767},
                      MixCase{"NegativeCompressed", -16384, -16384, -16384 - 16384 + (16384 * 16384) / 32768},
                      MixCase{"ZeroIsNeutral", 0, -1234, -1234}),
    [](const auto &info) { return info.param.name; });

TEST(PcmMix, ThreeFramesMixInOrder)
{
    const std::vector<int16_t> a(8, 1000);
    const std::vector<int16_t> b(8, -300);
    const std::vector<int16_t> c(8, 20000);
    const int16_t *frames[] = {a.data(), b.data(), c.data()};
    std::vector<int16_t> out(8);
    VME_PCM_MixFrames(8, frames, out.data(), 3);
    // The result depends on the order: 1000 and -300 give 700, and 700 with 20000 gives 20700 -
    // 427 = 20273. Mixing the 20000 in before the -300 would give 20090.
    EXPECT_EQ(out[0], VME_PCM_MixSamples(VME_PCM_MixSamples(1000, -300), 20000));
}

TEST(PcmMix, ThreeLoudestInputsAreActive)
{
    VME_PCM_MIX_INPUT_STRU inputs[5] = {{10, 0, nullptr}, {50, 0, nullptr}, {50, 0, nullptr},
                                        {5, 0, nullptr},  {40, 0, nullptr}};
    VME_PCM_SetMixFlags(inputs, 5);
    EXPECT_EQ(inputs[0].active, 0);
    EXPECT_EQ(inputs[1].active, 1);
    EXPECT_EQ(inputs[2].active, 1);
    EXPECT_EQ(inputs[3].active, 0);
    EXPECT_EQ(inputs[4].active, 1);

    // With fewer than three inputs there is no contest, so both are active even at zero energy.
    VME_PCM_MIX_INPUT_STRU few[2] = {{0, 0, nullptr}, {0, 0, nullptr}};
    VME_PCM_SetMixFlags(few, 2);
    EXPECT_EQ(few[0].active + few[1].active, 2);
}

TEST(PcmMix, EqualEnergiesLaterInputWins)
{
    VME_PCM_MIX_INPUT_STRU inputs[4] = {{7, 0, nullptr}, {7, 0, nullptr}, {7, 0, nullptr}, {7, 0, nullptr}};
    VME_PCM_SetMixFlags(inputs, 4);
    // Four equal energies compete for three places, and the first input is the one left out.
    EXPECT_EQ(inputs[0].active, 0);
}

TEST(PcmMix, ThirtyTwoBitSumsOfActiveInputsAndEnergyTracking)
{
    std::vector<std::vector<int16_t>> samples = {std::vector<int16_t>(160, 100), std::vector<int16_t>(160, 2000),
                                                 std::vector<int16_t>(160, 3000), std::vector<int16_t>(160, 4000)};
    // Energy and active flag must be set before the first call, since MixFrames32 reads the old
    // energy to choose and then updates it.
    VME_PCM_MIX_INPUT_STRU inputs[4];
    for (int i = 0; i < 4; ++i) {
        inputs[i] = {0, 0, samples[static_cast<size_t>(i)].data()};
    }
    std::vector<int32_t> sums(160);
    // The first call chooses on zero energies (later inputs win), then the
    // energies settle and the three loudest stay chosen.
    for (int frame = 0; frame < 50; ++frame) {
        VME_PCM_MixFrames32(160, inputs, sums.data(), 4);
    }
    EXPECT_EQ(inputs[0].active, 0);
    // The sums are plain 32-bit additions without the compression used by MixSamples; the inactive
    // input's 100 is left out.
    EXPECT_EQ(sums[0], 2000 + 3000 + 4000);
    EXPECT_GT(inputs[3].energy, inputs[2].energy);

    const int32_t before = inputs[3].energy;
    VME_PCM_MixFrames32(0, inputs, sums.data(), 4);
    // With no samples there is no new energy, and the old value loses 1/64 of itself: 6400 would
    // become 6300.
    EXPECT_EQ(inputs[3].energy, before - (before >> 6));
}

}  // namespace
