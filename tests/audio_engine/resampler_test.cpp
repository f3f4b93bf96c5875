/*
 * Checks the PCM resampler from the inside out: first the state that Init derives from a rate
 * pair, then the sound that comes out, then the handle-based wrapper around it. The signal tests
 * share ResampleFrames, which sets up one state per call and pushes a signal through it in 10 ms
 * frames, so filter memory carries over between frames but not between calls. Quality is judged by
 * level and signal-to-noise ratio against per-pair thresholds, since filtered output has no exact
 * reference; equal rates are compared sample for sample.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio_engine/signal/pcm_resample.h"
#include "audio_engine/signal/resampler.h"
#include "common/speech_fixture.h"

namespace {

using Pcm = std::vector<int16_t>;

struct PathCase {
    std::string name;
    int32_t in;
    int32_t out;
    int32_t path;
    int32_t up2Kind;
    // Compared by address, so a row must name the very table object the resampler links to, not an
    // equal copy; nullptr means the pair uses no FIR down-sampling table.
    const ResamplerDownTable *table;
    int32_t down2;
    bool arma;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PathCase; otherwise a failure prints the struct as raw bytes.
void PrintTo(const PathCase &c, std::ostream *os)
{
    *os << c.name;
}

class ResamplerPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(ResamplerPath, ChosenByRatePair)
{
    const PathCase &c = GetParam();
    VME_RESAMPLER_STATE st;
    // ASSERT rather than EXPECT: st is not initialised here, so after a failed Init the fields
    // below would hold garbage.
    ASSERT_EQ(VME_Resampler_Init(&st, c.in, c.out), 0);
    EXPECT_EQ(st.path, c.path);
    EXPECT_EQ(st.up2Kind, c.up2Kind);
    EXPECT_EQ(st.downTable, c.table);
    EXPECT_EQ(st.down2, c.down2);
    EXPECT_EQ(st.armaTable != nullptr, c.arma);
    EXPECT_EQ(st.ready, kVmeResamplerReady);
    // Holds for rates divisible by 100, as all in the table are; 44100 gives 441. RatesAndRatio
    // covers a rate that is not.
    EXPECT_EQ(st.batchSize, c.in / 100);
}

// Rows with down2 = 1 halve the rate before the table applies: 48000 becomes 24000, then 1:2 gives
// 12000 or 1:3 gives 8000. The names become part of the test names, so they must be unique and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Pairs, ResamplerPath,
    ::testing::Values(
        PathCase{"EqualRatesCopy", 16000, 16000, VME_RESAMPLER_COPY, 0, nullptr, 0, false},
        PathCase{"Up2Only16To32", 16000, 32000, VME_RESAMPLER_UP2, VME_RESAMPLER_UP2_HQ, nullptr, 0, false},
        PathCase{"Up16To44100HighQuality", 16000, 44100, VME_RESAMPLER_IIR_FIR, VME_RESAMPLER_UP2_HQ, nullptr, 0, false},
        PathCase{"Up32To48LowQuality", 32000, 48000, VME_RESAMPLER_IIR_FIR, VME_RESAMPLER_UP2_LQ, nullptr, 0, false},
        PathCase{"Down44100To16000Arma", 44100, 16000, VME_RESAMPLER_IIR_FIR, VME_RESAMPLER_NO_UP2, nullptr, 0, true},
        PathCase{"Down44100To8000Arma", 44100, 8000, VME_RESAMPLER_IIR_FIR, VME_RESAMPLER_NO_UP2, nullptr, 0, true},
        PathCase{"Down48000To12000Down2Then1To2", 48000, 12000, VME_RESAMPLER_DOWN_FIR, 0, &kResamplerDown1_2, 1, false},
        PathCase{"Down48000To8000Down2Then1To3", 48000, 8000, VME_RESAMPLER_DOWN_FIR, 0, &kResamplerDown1_3, 1, false},
        PathCase{"Down48000To16000OneToThree", 48000, 16000, VME_RESAMPLER_DOWN_FIR, 0, &kResamplerDown1_3, 0, false},
        PathCase{"Down32000To24000ThreeToFour", 32000, 24000, VME_RESAMPLER_DOWN_FIR, 0, &kResamplerDown3_4, 0, false},
        PathCase{"Down24000To16000TwoToThree", 24000, 16000, VME_RESAMPLER_DOWN_FIR, 0, &kResamplerDown2_3, 0, false},
        PathCase{"Down32000To12000ThreeToEight", 32000, 12000, VME_RESAMPLER_DOWN_FIR, 0, &kResamplerDown3_8, 0, false},
        PathCase{"Down48000To44100Default", 48000, 44100, VME_RESAMPLER_IIR_FIR, VME_RESAMPLER_UP2_LQ, nullptr, 0, false}),
    [](const auto &info) { return info.param.name; });

TEST(Resampler, RatesAndRatio)
{
    VME_RESAMPLER_STATE st;
    // One below 8000 and one above 48000, both of which the path table accepts, so these two calls
    // pin the ends of the range.
    EXPECT_EQ(VME_Resampler_Init(&st, 7999, 16000), -1);
    EXPECT_EQ(VME_Resampler_Init(&st, 16000, 48001), -1);
    // Batch: input rate / 100 when exact, else a multiple of in / gcd.
    ASSERT_EQ(VME_Resampler_Init(&st, 11025, 16000), 0);
    // 11025 / 100 is not whole. The gcd of 11025 and 16000 is 25, and 11025 / 25 = 441 input
    // samples, which match exactly 640 output samples.
    EXPECT_EQ(st.batchSize, 441);
    // Ratio in Q16 of (2x) input per output, never below the exact value.
    ASSERT_EQ(VME_Resampler_Init(&st, 44100, 16000), 0);
    // The exact ratio is 180633.6 in Q16. Rounded up to 180634 it gives back 44100 here; cut to
    // 180633 it would give 44099. The product, about 2.89e9, does not fit in 32 bits, hence the
    // cast before multiplying.
    EXPECT_GE(static_cast<int64_t>(st.invRatioQ16) * 16000 >> 16, 44100);
    EXPECT_NEAR(st.invRatioQ16 / 65536.0, 44100.0 / 16000.0, 1e-3);
    ASSERT_EQ(VME_Resampler_Init(&st, 16000, 44100), 0);
    // The up-sampling path steps through input already doubled to 32000, so the ratio is about
    // 0.726 and not 0.363.
    EXPECT_NEAR(st.invRatioQ16 / 65536.0, 32000.0 / 44100.0, 1e-3);
    ASSERT_EQ(VME_Resampler_Init(&st, 48000, 12000), 0);
    // Here the input was halved first: 24000 / 12000 = 2.
    EXPECT_NEAR(st.invRatioQ16 / 65536.0, 2.0, 1e-3);

    // A zeroed state that never went through Init has to be refused, not run with zero sizes.
    VME_RESAMPLER_STATE unready{};
    Pcm in(160);
    Pcm out(160);
    EXPECT_EQ(VME_Resampler_Process(&unready, out.data(), in.data(), 160), -1);
}

// One frame count in, the exact count out, frame after frame.
Pcm ResampleFrames(int32_t in, int32_t out, const Pcm &input)
{
    // Must stay outside the loop: a new state per frame would lose the filter history and put a
    // break at each frame border.
    VME_RESAMPLER_STATE st;
    EXPECT_EQ(VME_Resampler_Init(&st, in, out), 0);
    // Integer division, so both rates must be multiples of 100 for the frames to be exactly 10 ms.
    const size_t frameIn = static_cast<size_t>(in / 100);
    const size_t frameOut = static_cast<size_t>(out / 100);
    Pcm result;
    Pcm buffer(frameOut + 8, 0x5A5A);
    // A tail shorter than one frame is dropped; callers pass whole frames when they compare
    // lengths.
    for (size_t f = 0; f + frameIn <= input.size(); f += frameIn) {
        // Refilled for each frame, so the guard after the frame is fresh, and a sample left
        // unwritten shows up as 23130, louder than any test tone.
        std::fill(buffer.begin(), buffer.end(), int16_t{0x5A5A});
        EXPECT_EQ(VME_Resampler_Process(&st, buffer.data(), input.data() + f, static_cast<int32_t>(frameIn)), 0);
        // EXPECT and not ASSERT, because googletest's fatal checks cannot be used in a function
        // that returns a value.
        EXPECT_EQ(buffer[frameOut], 0x5A5A) << "wrote past the frame";
        result.insert(result.end(), buffer.begin(), buffer.begin() + static_cast<long>(frameOut));
    }
    return result;
}

// Thresholds: the measured figures less 6 to 10 dB. Measured: 1 kHz sine
// 66.9 (16 -> 44.1 kHz, bounded by the interpolator's 144 phases) to 95.2
// dB; image of a tone at 0.48 x the input 38.5..40 dB through the
// high-quality up-sampler, 3.1 dB through the low-quality one (32 kHz
// input); stop band 33.8..77 dB.
struct QualityCase {
    std::string name;
    int32_t in;
    int32_t out;
    double sineSnrDb;      // 1 kHz sine
    // Read when the output rate is below the input rate; rows that up-sample put 0 here.
    double stopBandDb;     // attenuation of a tone above the output's Nyquist
    // Read when the output rate is not below the input rate; rows that down-sample put 0 here.
    double imageSnrDb;     // up-sampling: a tone at 0.48 x the input rate
};

void PrintTo(const QualityCase &c, std::ostream *os)
{
    *os << c.name;
}

class ResamplerQuality : public ::testing::TestWithParam<QualityCase> {};

TEST_P(ResamplerQuality, SineAndStopBand)
{
    const QualityCase &c = GetParam();
    const Pcm sine = dodada_test::MakeSine(1000, 16000, c.in, c.in);  // one second
    const Pcm out = ResampleFrames(c.in, c.out, sine);
    // One second is 100 frames, each giving out / 100 samples, so no sample may be lost or added
    // over the whole run.
    ASSERT_EQ(out.size(), static_cast<size_t>(c.out));
    const double snr = dodada_test::SineFitSnrDb(out, 1000, c.out, static_cast<size_t>(c.out / 50));
    RecordProperty("sine_snr_db", std::to_string(snr));
    EXPECT_GT(snr, c.sineSnrDb);
    // Amplitude is kept (within 1 dB).
    double power = 0;
    // The first 20 ms are left out, as the filters start without history and the level there is
    // not settled.
    for (size_t i = static_cast<size_t>(c.out / 50); i < out.size(); ++i) {
        power += static_cast<double>(out[i]) * out[i];
    }
    power /= static_cast<double>(out.size() - static_cast<size_t>(c.out / 50));
    // A sine of amplitude 16000 has a mean power of 16000 squared / 2 = 1.28e8, which is the 0 dB
    // point.
    EXPECT_NEAR(10 * std::log10(power / (16000.0 * 16000.0 / 2)), 0.0, 1.0);

    if (c.out < c.in) {
        // A tone 25 % above the output's Nyquist must be rejected.
        const double f = std::min(0.5 * c.out * 1.25, 0.45 * c.in);
        // For 48000 to 16000 the tone is at 10000 Hz, above the 8000 Hz limit. For 48000 to 44100
        // the 0.45 cap takes over and gives 21600 Hz, still below 22050, so that row's threshold
        // is 0.
        const Pcm high = dodada_test::MakeSine(f, 16000, c.in, c.in);
        const Pcm alias = ResampleFrames(c.in, c.out, high);
        double p = 0;
        for (size_t i = static_cast<size_t>(c.out / 50); i < alias.size(); ++i) {
            p += static_cast<double>(alias[i]) * alias[i];
        }
        p /= static_cast<double>(alias.size() - static_cast<size_t>(c.out / 50));
        // The floor of 1e-9 keeps the division finite if the output is pure silence.
        const double rejection = 10 * std::log10((16000.0 * 16000.0 / 2) / std::max(p, 1e-9));
        RecordProperty("stop_band_db", std::to_string(rejection));
        EXPECT_GT(rejection, c.stopBandDb);
    } else {
        // Near the input's Nyquist: the tone's image lies just above it,
        // where the 2x up-sampler's all-pass pair rejects least (and its
        // notch sits, in the high-quality form).
        const double f = 0.48 * c.in;
        // At 16000 the tone is 7680 Hz and its image after doubling lies at 16000 - 7680 = 8320
        // Hz, close to the tone and hard to filter out.
        const Pcm high = dodada_test::MakeSine(f, 16000, c.in, c.in);
        // The fit is made at the tone's own frequency, so whatever is left of the image counts as
        // noise.
        const double image =
            dodada_test::SineFitSnrDb(ResampleFrames(c.in, c.out, high), f, c.out, static_cast<size_t>(c.out / 50));
        RecordProperty("image_snr_db", std::to_string(image));
        EXPECT_GT(image, c.imageSnrDb);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, ResamplerQuality,
    ::testing::Values(QualityCase{"Up16000To32000", 16000, 32000, 82, 0, 34},
                      QualityCase{"Up16000To44100", 16000, 44100, 60, 0, 32},
                      QualityCase{"Up16000To48000", 16000, 48000, 80, 0, 33},
                      QualityCase{"Up32000To48000", 32000, 48000, 74, 0, 1},
                      QualityCase{"Down44100To16000", 44100, 16000, 64, 38, 0},
                      QualityCase{"Down48000To16000", 48000, 16000, 89, 28, 0},
                      QualityCase{"Down48000To12000", 48000, 12000, 75, 55, 0},
                      QualityCase{"Down48000To24000", 48000, 24000, 80, 55, 0},
                      QualityCase{"Down32000To24000", 32000, 24000, 70, 70, 0},
                      QualityCase{"Down24000To16000", 24000, 16000, 70, 68, 0},
                      QualityCase{"Down48000To44100", 48000, 44100, 69, 0, 0}),
    [](const auto &info) { return info.param.name; });

// A sweep through the pass band (200 Hz to 0.85 x the lower Nyquist) keeps
// its level: every 20 ms window within the band stays near the input's.
class ResamplerSweep : public ::testing::TestWithParam<std::pair<int32_t, int32_t>> {};

TEST_P(ResamplerSweep, FlatPassBand)
{
    const auto [in, out] = GetParam();
    // The lower of the two rates sets the band: with 16000 the sweep ends at 6800 Hz.
    const double top = 0.85 * 0.5 * std::min(in, out);
    const int count = 2 * in;
    Pcm sweep(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / in;
        // The frequency is the derivative of the phase over 2 pi, 200 + (top - 200) * t / 2, which
        // reaches top at t = 2. A different duration needs a different divisor than 4.
        const double phase = 2.0 * M_PI * (200.0 * t + (top - 200.0) * t * t / 4.0);  // 2 s linear chirp
        sweep[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(16000 * std::sin(phase)));
    }
    const Pcm result = ResampleFrames(in, out, sweep);
    const size_t window = static_cast<size_t>(out / 50);
    // 0 dB is the input's level, so lowest reports 0 at best, even if each window is slightly
    // louder.
    double lowest = 0;
    double highest = -100;
    for (size_t start = window; start + window <= result.size(); start += window) {
        double p = 0;
        for (size_t i = start; i < start + window; ++i) {
            p += static_cast<double>(result[i]) * result[i];
        }
        const double db = 10 * std::log10(p / window / (16000.0 * 16000.0 / 2));
        lowest = std::min(lowest, db);
        highest = std::max(highest, db);
    }
    RecordProperty("lowest_db", std::to_string(lowest));
    RecordProperty("highest_db", std::to_string(highest));
    // Measured within -1.03 .. +0.99 dB over all pairs; 1 dB of margin.
    EXPECT_GT(lowest, -2.0);
    EXPECT_LT(highest, 2.0);
}

INSTANTIATE_TEST_SUITE_P(Pairs, ResamplerSweep,
                         ::testing::Values(std::make_pair(44100, 16000), std::make_pair(16000, 44100),
                                           std::make_pair(48000, 16000), std::make_pair(16000, 48000),
                                           std::make_pair(48000, 12000), std::make_pair(32000, 24000)),
                         [](const auto &info) {
                             return "From" + std::to_string(info.param.first) + "To" + std::to_string(info.param.second);
                         });

TEST(Resampler, EqualRatesCopyExactly)
{
    const Pcm sine = dodada_test::MakeSine(440, 12000, 16000, 1600);
    // 1600 samples are ten whole frames of 160, so nothing is cut off and the vectors can match in
    // length as well.
    EXPECT_EQ(ResampleFrames(16000, 16000, sine), sine);
}

TEST(PcmResample, WrapperChecks)
{
    // A non-null dummy, so that the null check below proves that a failed create overwrites the
    // caller's handle.
    PCM_RESAMPLE_STRU *handle = reinterpret_cast<PCM_RESAMPLE_STRU *>(0x1);
    // A zero input rate with a zero frame size gives 2, whereas a null handle address or a 96 kHz
    // input gives 1.
    EXPECT_EQ(pcm_resample_create(0, 16000, 0, 160, &handle), 2);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(pcm_resample_create(16000, 16000, 160, 160, nullptr), 1);
    EXPECT_EQ(pcm_resample_create(96000, 16000, 960, 160, &handle), 1);
    EXPECT_EQ(handle, nullptr);
    ASSERT_EQ(pcm_resample_create(44100, 16000, 441, 160, &handle), 0);
    Pcm in = dodada_test::MakeSine(500, 10000, 44100, 441);
    Pcm out(160);
    EXPECT_EQ(pcm_resample_process(in.data(), out.data(), handle), 0);
    // The refused call must leave the handle usable, as it is still reset and destroyed below.
    EXPECT_EQ(pcm_resample_process(nullptr, out.data(), handle), 3);
    pcm_resample_reset(handle);
    // A null handle has to be tolerated; returning without a crash is the whole check.
    pcm_resample_reset(nullptr);
    pcm_resample_destroy(handle);
}

}  // namespace
