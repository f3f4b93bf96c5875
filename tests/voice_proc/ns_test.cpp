// The noise suppressor: pass-through, estimated bins per rate, the speech
// gate, the final speech checks, and noise reduction on speech in noise.
#include "voice_proc/vpaec.h"
#include "voice_proc/vpans.h"

#include "scratch_dir.h"
#include "speech_fixture.h"
#include "voice_proc/vp_test_frames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

namespace dodada::voice_proc {
namespace {

using test::FrameAnalyzer;
using test::MakeRecord;

// This text is spoken into the signal that both the gate test and the per-rate test run on, so
// changing it shifts their frame counts and measured decibels.
const char *const kSpeechText = "Open the crate but do not break the glass. The birch canoe slid on the smooth planks.";

// The echo canceller switched off in front of the suppressor, as on the
// playout side: it fills the powers of the record the suppressor reads.
class SuppressorChain {
public:
    // The initialisers of the later members read geometry_, which works because members are built
    // in declaration order and geometry_ is declared first.
    explicit SuppressorChain(int rate, int nsOn = 1)
        : geometry_(VP_GeometryForRate(rate)),
          aec_(rate, geometry_.fftSize, geometry_.frameLen),
          ns_(rate, geometry_.fftSize, geometry_.frameLen),
          record_(MakeRecord(geometry_.bins)),
          out_(static_cast<size_t>(geometry_.bins))
    {
        // Entry 1 is the echo canceller's switch, held at 0, and entry 2 is the suppressor's. Both
        // modules are started from the same ten values.
        const std::vector<int> params = {rate, 0, nsOn, 1, 0, 0, 50, 0, 0, 0};
        aec_.Initialize(params.data());
        ns_.Initialize(params.data());
    }
    ~SuppressorChain()
    {
        ns_.Release();
        aec_.Release();
    }

    // Takes one frame's spectrum and returns a reference to out_, which the next call overwrites,
    // so a caller must copy it to keep a frame. Frames have to come in order because the
    // suppressor carries state from one to the next.
    const std::vector<VLDSU_CPX> &Run(const std::vector<VLDSU_CPX> &mic)
    {
        // The microphone spectrum stands in for the far-end one too, as the canceller is off. This
        // call must come first: it writes out_ and the record that the suppressor then works on.
        aec_.Process(record_.get(), mic.data(), mic.data(), out_.data());
        // The suppressor changes out_ in place. The ramp has a single step of 1.0, so it adds no
        // gain of its own.
        ns_.Process(record_.get(), out_.data(), ramp_, 1);
        return out_;
    }

    // The flags read through this describe the last frame given to Run; read before Run, they
    // still describe the frame before.
    VPANS &Ns() { return ns_; }
    InterParameters &Record() { return *record_; }

private:
    // Must stay ahead of the members below, whose sizes are taken from it.
    VPFrameGeometry geometry_;
    VPAEC aec_;
    VPANS ns_;
    std::unique_ptr<InterParameters> record_;
    std::vector<VLDSU_CPX> out_;
    const float ramp_[1] = {1.0f};
};

struct NsBinsCase {
    int rate;
    int nsBins;
};

class NoiseSuppressorBins : public ::testing::TestWithParam<NsBinsCase> {};

// The bin count is the smaller of all bins and those up to 10 kHz. At 16 kHz the 512-point
// transform has 257 bins, which end at 8 kHz, so all are used. At 48 kHz a bin is 48000 / 1536 =
// 31.25 Hz wide and 10000 / 31.25 gives 320. At 44.1 kHz a bin is about 43.07 Hz wide and 10000 /
// 43.07 = 232.2 gives 232.
TEST_P(NoiseSuppressorBins, EstimatesAtMost10kHzOfBins)
{
    const VPFrameGeometry g = VP_GeometryForRate(GetParam().rate);
    VPANS ns(g.sampleRate, g.fftSize, g.frameLen);
    const std::vector<int> params = test::CaptureParams(g.sampleRate);
    ns.Initialize(params.data());
    EXPECT_EQ(ns.NsBins(), GetParam().nsBins);
    ns.Release();
}

INSTANTIATE_TEST_SUITE_P(Rates, NoiseSuppressorBins,
                         ::testing::Values(NsBinsCase{8000, 129}, NsBinsCase{16000, 257}, NsBinsCase{32000, 320},
                                           NsBinsCase{44100, 232}, NsBinsCase{48000, 320}),
                         [](const auto &info) { return "Rate" + std::to_string(info.param.rate); });

TEST(NoiseSuppressor, SwitchedOffAppliesOnlyTheEchoAndNeuralGains)
{
    const VPFrameGeometry g = VP_GeometryForRate(16000);
    VPANS ns(g.sampleRate, g.fftSize, g.frameLen);
    std::vector<int> params = test::CaptureParams(16000);
    params[VP_PARAM_NS_ON] = 0;
    ns.Initialize(params.data());
    auto record = MakeRecord(g.bins);
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<VLDSU_CPX> spectrum(static_cast<size_t>(g.bins));
    std::vector<VLDSU_CPX> before(spectrum.size());
    // Independent random gains make the echo gain the smaller one in some bins and the neural gain
    // in others, so using just one of them would fail.
    for (int k = 0; k < g.bins; ++k) {
        spectrum[k] = VLDSU_CPX(1000.0f * unit(rng), -500.0f * unit(rng));
        record->echoGain[k] = unit(rng);
        record->nnGain[k] = unit(rng);
        record->eqGain[k] = 3.0f;  // not applied
    }
    // Process overwrites the spectrum, so the input has to be saved first for the comparison.
    before = spectrum;
    std::vector<float> expectedGain(record->echoGain, record->echoGain + g.bins);
    for (int k = 0; k < g.bins; ++k) {
        // The two gains combine by minimum, not by product: 0.8 and 0.5 give 0.5, where a product
        // would give 0.4.
        expectedGain[k] = std::min(record->echoGain[k], record->nnGain[k]);
    }
    const float ramp[1] = {1.0f};
    ns.Process(record.get(), spectrum.data(), ramp, 1);
    // With the switch off, the probability reads full speech while the activity flag stays 0, so
    // the two do not agree in this mode.
    EXPECT_EQ(record->speechProb, 1.0f);
    EXPECT_EQ(record->voiceActive, 0);
    for (int k = 0; k < g.bins; ++k) {
        ASSERT_FLOAT_EQ(spectrum[k].re(), before[k].re() * expectedGain[k]) << k;
        ASSERT_FLOAT_EQ(spectrum[k].im(), before[k].im() * expectedGain[k]) << k;
        ASSERT_EQ(record->nsGain[k], 1.0f);
    }
    ns.Release();
}

// Noise, then speech, then noise again.
std::vector<float> SpeechInNoise(int rate, float noiseLevel, size_t &speechStart, size_t &speechEnd)
{
    dodada_scratch::ScratchDir dir("vp_ns");
    const std::vector<int16_t> speech = dodada_fixture::MakeSpeech(dir.Path(), kSpeechText, rate);
    const size_t lead = static_cast<size_t>(rate);
    // The tail must outlast the gate's 80 quiet frames. At 16 kHz a frame is 160 samples, so two
    // seconds hold 200 frames.
    const size_t tail = static_cast<size_t>(2 * rate);
    const size_t total = lead + speech.size() + tail;
    // The extra 0.1 s keeps the noise from ending up shorter than the mix through rounding.
    const std::vector<int16_t> noise =
        dodada_fixture::MakeNoise(dir.Path(), "pinknoise", rate, static_cast<double>(total) / rate + 0.1, noiseLevel);
    // An empty result means the fixture could not be made. The start and end arguments are then
    // left as they were, so callers check for emptiness before using them.
    if (speech.empty() || noise.size() < total) {
        return {};
    }
    std::vector<float> signal(total);
    for (size_t i = 0; i < total; ++i) {
        const float s = (i >= lead && i - lead < speech.size()) ? static_cast<float>(speech[i - lead]) : 0.0f;
        // The sum stays in float and is not clipped to 16 bits.
        signal[i] = s + static_cast<float>(noise[i]);
    }
    speechStart = lead;
    speechEnd = lead + speech.size();
    return signal;
}

// Speech in noise at a rate, framed for the suppressor chain.
struct NoisySpeechRun {
    explicit NoisySpeechRun(int rate) : analyzer(rate), chain(rate)
    {
        // The default values of speechStart and speechEnd are set before this body runs, so what
        // the call writes into them lasts.
        signal = SpeechInNoise(rate, 0.02, speechStart, speechEnd);
        // The division drops a last partial frame, and an empty signal gives 0 frames.
        frames = signal.size() / static_cast<size_t>(analyzer.Geometry().frameLen);
    }

    size_t speechStart = 0;
    size_t speechEnd = 0;
    std::vector<float> signal;
    FrameAnalyzer analyzer;
    SuppressorChain chain;
    size_t frames = 0;
};

TEST(NoiseSuppressor, GateKeepsTheOutputSilentUntilSpeechAndClosesAfter80QuietFrames)
{
    NoisySpeechRun run(16000);
    ASSERT_FALSE(run.signal.empty());
    const VPFrameGeometry g = run.analyzer.Geometry();
    bool opened = false;
    int firstSpeech = -1;
    int closedAt = -1;
    std::vector<bool> speechFrames;
    for (size_t frame = 0; frame < run.frames; ++frame) {
        const std::vector<VLDSU_CPX> spectrum = run.analyzer.Push(run.signal, frame);
        // Read before Run, because muting depends on the gate's state when the frame arrives. The
        // frame that opens the gate is therefore still silent itself.
        const bool wasOpen = run.chain.Ns().SpeechRecent();
        const std::vector<VLDSU_CPX> &out = run.chain.Run(spectrum);
        speechFrames.push_back(run.chain.Ns().SpeechFrame());
        if (!wasOpen) {
            // Closed at the start of the frame: the frame is muted.
            ASSERT_EQ(test::PowerAbove0(out.data(), g.bins), 0.0) << "frame " << frame;
        }
        if (run.chain.Ns().SpeechFrame() && firstSpeech < 0) {
            firstSpeech = static_cast<int>(frame);
        }
        opened = opened || run.chain.Ns().SpeechRecent();
        // Catches the first change from open to closed within one frame; later closings leave
        // closedAt alone.
        if (opened && wasOpen && !run.chain.Ns().SpeechRecent() && closedAt < 0) {
            closedAt = static_cast<int>(frame);
        }
    }
    ASSERT_GE(firstSpeech, 0);
    // The gate opens with the speech, not with the leading noise.
    EXPECT_GE(firstSpeech, static_cast<int>(run.speechStart / g.frameLen) - 5);
    ASSERT_GT(closedAt, firstSpeech);
    // Pins the hold time exactly. If the last speech frame is 300, frames 301 to 380 are the 80
    // quiet ones and the gate closes at 380.
    EXPECT_TRUE(speechFrames[static_cast<size_t>(closedAt - 80)]);
    for (int f = closedAt - 79; f <= closedAt; ++f) {
        EXPECT_FALSE(speechFrames[static_cast<size_t>(f)]) << "frame " << f;
    }
}

class NoiseSuppressorRates : public ::testing::TestWithParam<int> {};

// Speech in noise at every rate through the whole suppressor (8 kHz cuts the
// upper bands at the last estimated bin): speech is found, the output stays
// finite, and the noise left between words is far below the input's.
TEST_P(NoiseSuppressorRates, FindsSpeechAndLowersTheNoiseFloor)
{
    const int rate = GetParam();
    NoisySpeechRun run(rate);
    ASSERT_FALSE(run.signal.empty());
    const VPFrameGeometry g = run.analyzer.Geometry();
    const size_t lastSpeechFrame = run.speechEnd / static_cast<size_t>(g.frameLen);
    int speechCount = 0;
    // Input and output powers are summed over the same frames, so each ratio below compares like
    // with like.
    double noiseIn = 0.0;
    double noiseOut = 0.0;
    double speechIn = 0.0;
    double speechOut = 0.0;
    for (size_t frame = 0; frame < run.frames; ++frame) {
        const std::vector<VLDSU_CPX> spectrum = run.analyzer.Push(run.signal, frame);
        const double in = test::PowerAbove0(spectrum.data(), g.bins);
        const std::vector<VLDSU_CPX> &out = run.chain.Run(spectrum);
        const double o = test::PowerAbove0(out.data(), g.bins);
        ASSERT_TRUE(std::isfinite(o)) << "frame " << frame;
        // Without an open gate the output would be zero and the noise figure would measure muting
        // instead of suppression. The upper limit of 70 stays short of the 80-frame hold for the
        // same reason.
        speechCount += run.chain.Ns().SpeechFrame() ? 1 : 0;
        // Noise only, the gate still open: 10 to 70 frames after the speech.
        if (frame > lastSpeechFrame + 10 && frame < lastSpeechFrame + 70 && run.chain.Ns().SpeechRecent()) {
            noiseIn += in;
            noiseOut += o;
        }
        // The first half second of speech is left out, so the gate's opening does not count as
        // speech loss.
        if (frame * g.frameLen > run.speechStart + static_cast<size_t>(rate / 2) && frame * g.frameLen < run.speechEnd) {
            speechIn += in;
            speechOut += o;
        }
    }
    EXPECT_GT(speechCount, 20);
    // Also fails when no frame fell into the noise window, which would leave nothing to take a
    // logarithm of.
    ASSERT_GT(noiseIn, 0.0);
    // The lower bound of 1e-9 avoids a division by zero when the output is fully silent.
    const double noiseReduction = 10.0 * std::log10(noiseIn / std::max(noiseOut, 1e-9));
    const double speechLoss = 10.0 * std::log10(speechIn / std::max(speechOut, 1e-9));
    std::printf("rate %d: noise reduced by %.1f dB, speech stretch by %.1f dB\n", rate, noiseReduction, speechLoss);
    // Measured 75.8 to 79.6 dB of noise reduction (the gain curve's floor is
    // -88 dB) and 0.4 to 0.5 dB over the speech stretch, over the rates;
    // thresholds 15 dB and 2.5 dB away.
    EXPECT_GT(noiseReduction, 60.0);
    // A loss of 3 dB means about half of the speech power is gone.
    EXPECT_LT(speechLoss, 3.0);
}

INSTANTIATE_TEST_SUITE_P(Rates, NoiseSuppressorRates, ::testing::Values(8000, 16000, 32000, 44100, 48000),
                         [](const auto &info) { return "Rate" + std::to_string(info.param); });

// A frame with a strong band and weak noise elsewhere, echo present, no
// speech period: with the spectral peak above 1200 Hz and few strong bins
// below it the frame is not speech; the same band reaching down to 300 Hz is.
struct PeakCase {
    // Used as the test's name suffix, so it may hold only letters, digits and underscores.
    const char *name;
    float bandLowHz;
    bool speech;
};

class NoiseSuppressorPeakCheck : public ::testing::TestWithParam<PeakCase> {};

TEST_P(NoiseSuppressorPeakCheck, JudgesTheFrameByItsLowBins)
{
    const VPFrameGeometry g = VP_GeometryForRate(16000);
    VPANS ns(g.sampleRate, g.fftSize, g.frameLen);
    const std::vector<int> params = test::CaptureParams(16000);
    ns.Initialize(params.data());
    auto record = MakeRecord(g.bins);
    // No canceller runs in this test, so the record's gains and powers are filled by hand.
    std::fill(record->echoGain, record->echoGain + g.bins, 1.0f);
    // Bins are 31.25 Hz wide: 1300 Hz falls near bin 41.6 and 300 Hz near 9.6, either side of 1200
    // Hz at 38.4. The peak near bin 80 is the same in both cases, so only the low bins can change
    // the verdict.
    const int bandLow = VP_FreqToBin(GetParam().bandLowHz, g.fftSize, g.sampleRate);
    const int bandHigh = VP_FreqToBin(3000.0f, g.fftSize, g.sampleRate);
    const int peak = VP_FreqToBin(2500.0f, g.fftSize, g.sampleRate);
    const float ramp[1] = {1.0f};
    std::vector<VLDSU_CPX> spectrum(static_cast<size_t>(g.bins));
    auto frame = [&](bool withBand) {
        for (int k = 0; k < g.bins; ++k) {
            float p = 1e5f;
            if (withBand && k >= bandLow && k < bandHigh) {
                // The band lies 40 dB above the 1e5 background, and the peak bin is doubled so
                // that the maximum has one definite place.
                p = k == peak ? 2e9f : 1e9f;
            }
            // Equal error and microphone powers describe a frame from which no echo was taken
            // away.
            record->errPower[k] = record->errPowerSmooth[k] = record->micPower[k] = p;
            // Rebuilt for every frame, since Process changes the spectrum in place.
            spectrum[k] = VLDSU_CPX(std::sqrt(p));
        }
        record->echoFreeFrame = 0;
        record->echoFreeState = 0;
        ns.Process(record.get(), spectrum.data(), ramp, 1);
    };
    // Ten weak frames come first, so the band arrives after a steady background that has not been
    // taken for speech.
    for (int i = 0; i < 10; ++i) {
        frame(false);
        ASSERT_FALSE(ns.SpeechFrame());
    }
    frame(true);
    EXPECT_EQ(ns.SpeechFrame(), GetParam().speech);
    EXPECT_EQ(record->voiceActive, GetParam().speech ? 1 : 0);
    if (!GetParam().speech) {
        // A rejected frame keeps a small probability of 0.1 rather than 0.
        EXPECT_FLOAT_EQ(record->speechProb, 0.1f);
    }
    ns.Release();
}

INSTANTIATE_TEST_SUITE_P(Cases, NoiseSuppressorPeakCheck,
                         ::testing::Values(PeakCase{"BandFrom1300HzRejected", 1300.0f, false},
                                           PeakCase{"BandFrom300HzAccepted", 300.0f, true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(NoiseSuppressor, TablesFollowTheirFormulas)
{
    // The first entry is the lowest gain: 20 * log10(4.01e-05) is about -88 dB. The curve must
    // rise at every step up to exactly 1.0 at entry 299.
    EXPECT_NEAR(VPANS::TableOUT[0], 4.01e-05f, 1e-9f);
    EXPECT_NEAR(VPANS::TableOUT[150], 0.0067091f, 1e-7f);
    EXPECT_NEAR(VPANS::TableOUT[275], 0.4384401f, 1e-6f);
    EXPECT_EQ(VPANS::TableOUT[299], 1.0f);
    for (size_t i = 1; i < VPANS::TableOUT.size(); ++i) {
        ASSERT_GT(VPANS::TableOUT[i], VPANS::TableOUT[i - 1]) << i;
    }
    EXPECT_NEAR(VPANS::NOISEFLOOR[0], 1000.0f, 1e-3f);
    EXPECT_NEAR(VPANS::NOISEFLOOR[511], 10.0f, 1e-4f);
    // The floor falls evenly in decibels from 1000 to 10 over 512 entries, as 1000 * 10^(-2k /
    // 511). Entry 200 is about 164.9.
    EXPECT_NEAR(VPANS::NOISEFLOOR[200], 1000.0 * std::pow(10.0, -400.0 / 511.0), 1e-3);
    EXPECT_NEAR(VPANS::NOISETABLE[0], std::sqrt(21.0f), 1e-5f);
    // Entry i is sqrt(21 / (i + 1)), so the first is about 4.583 and entry 1024 about 0.143.
    EXPECT_NEAR(VPANS::NOISETABLE[1024], std::sqrt(21.0f / 1025.0f), 1e-6f);
    double mean = 0.0;
    for (size_t i = 0; i < VPANS::REALTABLE.size(); ++i) {
        // Both bounds are strict: a value of exactly 0 or 1 fails in either table, and so does the
        // same value at one index in both.
        ASSERT_GT(VPANS::REALTABLE[i], 0.0f);
        ASSERT_LT(VPANS::REALTABLE[i], 1.0f);
        ASSERT_GT(VPANS::IMAGTABLE[i], 0.0f);
        ASSERT_LT(VPANS::IMAGTABLE[i], 1.0f);
        ASSERT_NE(VPANS::REALTABLE[i], VPANS::IMAGTABLE[i]);
        mean += VPANS::REALTABLE[i];
    }
    EXPECT_NEAR(mean / VPANS::REALTABLE.size(), 0.5, 0.05);
}

}  // namespace
}  // namespace dodada::voice_proc
