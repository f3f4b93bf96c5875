// The pipeline's real transforms on kissfft and the own radix-8/16 real FFT.
#include "voice_proc/own_fft.h"
#include "voice_proc/vp_real_fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "common/log_capture.h"

namespace dodada::voice_proc {
namespace {

// Uniform noise over the 16-bit range. The fixed seed gives the same frame on each run with the
// same standard library, so a failure can be repeated.
std::vector<float> RandomFrame(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-32768.0f, 32767.0f);
    std::vector<float> frame(static_cast<size_t>(n));
    for (float &v : frame) {
        v = dist(rng);
    }
    return frame;
}

// Gives the scale for the tolerances: rounding errors in a transform follow the largest samples,
// so a limit relative to each sample would fail on the small ones. An empty frame gives 0.
float MaxAbs(const std::vector<float> &v)
{
    float m = 0.0f;
    for (float x : v) {
        m = std::max(m, std::fabs(x));
    }
    return m;
}

// Naive DFT in double precision, the reference for both transforms.
std::vector<VLDSU_CPX> NaiveSpectrum(const std::vector<float> &x)
{
    const size_t n = x.size();
    // A real frame needs only bins 0 to n / 2; the others are complex conjugates of these.
    std::vector<VLDSU_CPX> out(n / 2 + 1);
    for (size_t k = 0; k <= n / 2; ++k) {
        double re = 0.0;
        double im = 0.0;
        for (size_t t = 0; t < n; ++t) {
            // Taking the product modulo n keeps the angle within one turn without changing its
            // sine or cosine, which avoids precision loss for large arguments. For n = 256, k =
            // 100 and t = 200 the product 20000 becomes 32, an angle of -pi/4.
            const double a = -2.0 * M_PI * static_cast<double>((k * t) % n) / static_cast<double>(n);
            re += x[t] * std::cos(a);
            im += x[t] * std::sin(a);
        }
        out[k] = VLDSU_CPX(static_cast<float>(re), static_cast<float>(im));
    }
    return out;
}

// Largest difference between two spectra relative to the largest magnitude.
double RelativeSpectrumError(const std::vector<VLDSU_CPX> &a, const std::vector<VLDSU_CPX> &b)
{
    double diff = 0.0;
    double peak = 0.0;
    // The length comes from a, and b supplies the reference peak, so b must be at least as long
    // and must not be all zero.
    for (size_t k = 0; k < a.size(); ++k) {
        diff = std::max(diff, std::hypot(double(a[k].re()) - b[k].re(), double(a[k].im()) - b[k].im()));
        peak = std::max(peak, std::hypot(double(b[k].re()), double(b[k].im())));
    }
    return diff / peak;
}

class PipelineFftTest : public ::testing::TestWithParam<int> {};

TEST_P(PipelineFftTest, ForwardThenInverseReturnsTheFrameAndMatchesTheDft)
{
    const int n = GetParam();
    VPRealFft fft;
    ASSERT_TRUE(fft.Create(n));
    const std::vector<float> frame = RandomFrame(n, 7);
    std::vector<VLDSU_CPX> spectrum(static_cast<size_t>(n / 2 + 1));
    fft.Forward(frame.data(), spectrum.data());
    EXPECT_LT(RelativeSpectrumError(spectrum, NaiveSpectrum(frame)), 1e-5);

    std::vector<float> back(static_cast<size_t>(n));
    fft.Inverse(spectrum.data(), back.data());
    for (int i = 0; i < n; ++i) {
        // This inverse includes the factor 1/n, so the frame comes back at its own level.
        ASSERT_NEAR(back[i], frame[i], 1e-5f * MaxAbs(frame)) << "sample " << i;
    }
}

// 1536 is the one size here that is not a power of two. The generated names, such as N256, show
// the size of a failing case.
INSTANTIATE_TEST_SUITE_P(Sizes, PipelineFftTest, ::testing::Values(256, 512, 1024, 1536, 2048),
                         [](const auto &info) { return std::string("N").append(std::to_string(info.param)); });

TEST(PipelineFft, OddSizeIsRefusedInTheServiceLogAndNothingOnStandardError)
{
    VPRealFft fft;
    // The capture has to exist before Create() is called, or the message would be written before
    // anything listens.
    dodada_test::LogCapture capture;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(fft.Create(511));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(capture.Contains("real FFT size 511 is not even"));
    EXPECT_EQ(fft.Size(), 0);
    // An empty object transforms nothing.
    std::vector<VLDSU_CPX> spectrum(4, VLDSU_CPX(3.0f, 4.0f));
    std::vector<float> frame(6, 1.0f);
    fft.Forward(frame.data(), spectrum.data());
    // The spectrum was filled with 3 + 4i beforehand, so an unchanged value shows that the call
    // returned without writing.
    EXPECT_EQ(spectrum[0].re(), 3.0f);
}

// The own transform with its state and two work areas.
class OwnFft {
public:
    // Both areas have the size that the library asks for at this n. The first serves the
    // initialisation of the state, while the second is handed to each transform call as its
    // working space.
    explicit OwnFft(int n) : stateWork_(AudioVqeVoiceFloatFftWorkBytes(n)), callWork_(AudioVqeVoiceFloatFftWorkBytes(n))
    {
        AudioVqeVoiceFloatFftInitFloat32(n, &state_, stateWork_.data());
    }
    void Forward(const float *in, VLDSU_CPX *out) { AudioVqeVoiceFloatFftR2cFloat32Neon(in, out, &state_, callWork_.data()); }
    void Inverse(const VLDSU_CPX *in, float *out) { AudioVqeVoiceFloatFftC2rFloat32Neon(in, out, &state_, callWork_.data()); }
    const AudioVqeVoiceFloatFftState &State() const { return state_; }

private:
    AudioVqeVoiceFloatFftState state_{};
    std::vector<uint8_t> stateWork_;
    std::vector<uint8_t> callWork_;
};

class OwnFftTest : public ::testing::TestWithParam<int> {};

TEST_P(OwnFftTest, MatchesTheDftAndKissfftAndInverseReturnsNTimesTheInput)
{
    const int n = GetParam();
    OwnFft own(n);
    const std::vector<float> frame = RandomFrame(n, 11);
    std::vector<VLDSU_CPX> spectrum(static_cast<size_t>(n / 2 + 1));
    own.Forward(frame.data(), spectrum.data());
    EXPECT_LT(RelativeSpectrumError(spectrum, NaiveSpectrum(frame)), 1e-5);

    VPRealFft kiss;
    ASSERT_TRUE(kiss.Create(n));
    std::vector<VLDSU_CPX> kissSpectrum(spectrum.size());
    kiss.Forward(frame.data(), kissSpectrum.data());
    EXPECT_LT(RelativeSpectrumError(spectrum, kissSpectrum), 1e-5);
    // The sums for bin 0 and bin n / 2 are real for real input. The transform has to return
    // exactly 0 there and not a small rounding residue.
    EXPECT_EQ(spectrum[0].im(), 0.0f);
    EXPECT_EQ(spectrum[static_cast<size_t>(n / 2)].im(), 0.0f);

    std::vector<float> back(static_cast<size_t>(n));
    own.Inverse(spectrum.data(), back.data());
    for (int i = 0; i < n; ++i) {
        // Unlike VPRealFft, this inverse does not divide by n: at n = 256 a sample of 1000 comes
        // back as 256000. The tolerance is scaled by n as well, so it stays as strict as in the
        // kissfft test.
        ASSERT_NEAR(back[i], static_cast<float>(n) * frame[i], 1e-5f * static_cast<float>(n) * MaxAbs(frame))
            << "sample " << i;
    }
}

TEST_P(OwnFftTest, UnitImpulseGivesAllOnes)
{
    const int n = GetParam();
    OwnFft own(n);
    std::vector<float> impulse(static_cast<size_t>(n), 0.0f);
    // An impulse at sample 0 meets only the factor e^0 = 1, so each bin is 1 + 0i. A wrong twiddle
    // or a mixed-up output order that noise would blur appears here at a definite bin.
    impulse[0] = 1.0f;
    std::vector<VLDSU_CPX> spectrum(static_cast<size_t>(n / 2 + 1));
    own.Forward(impulse.data(), spectrum.data());
    for (size_t k = 0; k < spectrum.size(); ++k) {
        ASSERT_NEAR(spectrum[k].re(), 1.0f, 1e-6f) << "bin " << k;
        ASSERT_NEAR(spectrum[k].im(), 0.0f, 1e-6f) << "bin " << k;
    }
}

TEST_P(OwnFftTest, StateTablesSitOn64ByteBoundariesWithSuperTwiddles)
{
    const int n = GetParam();
    OwnFft own(n);
    const AudioVqeVoiceFloatFftState &st = own.State();
    EXPECT_EQ(st.nfft, n);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(st.twiddles) % 64, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(st.superTwiddles) % 64, 0u);
    // The n / 2 twiddles must end before the super twiddles begin, or filling one table would
    // overwrite the other.
    EXPECT_GE(st.superTwiddles, st.twiddles + n / 2);
    for (int i = 1; i <= n / 4; ++i) {
        // The angle equals -2 pi i / n. The table leaves out angle 0, so entry i - 1 belongs to
        // step i, and the last one, i = n / 4, is -pi/2 or the value -i.
        const double angle = -M_PI * i / (n / 2);
        ASSERT_NEAR(st.superTwiddles[i - 1].re(), std::cos(angle), 1e-6);
        ASSERT_NEAR(st.superTwiddles[i - 1].im(), std::sin(angle), 1e-6);
    }
    for (int i = 0; i < n / 2; ++i) {
        ASSERT_EQ(st.twiddles[i].re(), 0.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, OwnFftTest, ::testing::Values(256, 512, 1024, 2048),
                         [](const auto &info) { return std::string("N").append(std::to_string(info.param)); });

TEST(OwnFft, SizeWithoutKernelComputesNothing)
{
    // A real transform of length n runs on a complex one of n / 2, here 768. The complex kernels
    // tested below have lengths 128, 256, 512 and 1024, the halves of 256 to 2048. The marker
    // values in both buffers show that neither direction writes anything.
    OwnFft own(1536);
    const std::vector<float> frame = RandomFrame(1536, 3);
    std::vector<VLDSU_CPX> spectrum(769, VLDSU_CPX(5.0f, -5.0f));
    own.Forward(frame.data(), spectrum.data());
    std::vector<float> back(1536, 9.0f);
    own.Inverse(spectrum.data(), back.data());
    for (const VLDSU_CPX &v : spectrum) {
        ASSERT_EQ(v.re(), 5.0f);
        ASSERT_EQ(v.im(), -5.0f);
    }
    for (float v : back) {
        ASSERT_EQ(v, 9.0f);
    }
}

// The exported butterflies and complex kernels against a naive DFT, both
// directions, in place as well.
TEST(OwnFft, ComplexKernelsInPlaceBothDirections)
{
    // One row of the table below: a complex length with the kernel and the twiddle table for each
    // direction. A table belongs to one length and one direction, so the entries of a row must
    // stay together.
    struct Kernel {
        int n;
        void (*forward)(VLDSU_CPX *, const VLDSU_CPX *, const float *, void *);
        void (*backward)(VLDSU_CPX *, const VLDSU_CPX *, const float *, void *);
        const float *forwardTable;
        const float *backwardTable;
    };
    const Kernel kernels[] = {
        {128, AudioVqeVoiceOpenfftC2cLen128Kernel1dForwardFloat32, AudioVqeVoiceOpenfftC2cLen128Kernel1dBackwardFloat32,
         G_R16_X8_LEN_128_FORWARD_TWIDDLES_FLOA_T32.data(), G_R16_X8_LEN_128_BACKWARD_TWIDDLES_FLOA_T32.data()},
        {256, AudioVqeVoiceOpenfftC2cLen256Kernel1dForwardFloat32, AudioVqeVoiceOpenfftC2cLen256Kernel1dBackwardFloat32,
         G_RADI_X16_LE_N256_FORWARD_TWIDDLES_FLOA_T32.data(), G_RADI_X16_LE_N256_BACKWARD_TWIDDLES_FLOA_T32.data()},
        {512, AudioVqeVoiceOpenfftC2cLen512Kernel1dForwardFloat32, AudioVqeVoiceOpenfftC2cLen512Kernel1dBackwardFloat32,
         G_RADI_X8_LE_N512_FORWARD_TWIDDLES_FLOA_T32.data(), G_RADI_X8_LE_N512_BACKWARD_TWIDDLES_FLOA_T32.data()},
        {1024, AudioVqeVoiceOpenfftC2cLen1024Kernel1dForwardFloat32,
         AudioVqeVoiceOpenfftC2cLen1024Kernel1dBackwardFloat32, G_RADI_X8_LE_N1024_FORWARD_TWIDDLES_FLOA_T32.data(),
         G_RADI_X8_LE_N1024_BACKWARD_TWIDDLES_FLOA_T32.data()},
    };
    for (const Kernel &kernel : kernels) {
        SCOPED_TRACE(kernel.n);
        const std::vector<float> raw = RandomFrame(2 * kernel.n, 5);
        std::vector<VLDSU_CPX> data(static_cast<size_t>(kernel.n));
        for (int i = 0; i < kernel.n; ++i) {
            data[i] = VLDSU_CPX(raw[2 * i], raw[2 * i + 1]);
        }
        const std::vector<VLDSU_CPX> input = data;
        for (const bool forward : {true, false}) {
            // The kernel overwrites its input because source and destination are the same buffer,
            // so each direction starts from a new copy and input stays intact for the reference
            // sum.
            std::vector<VLDSU_CPX> buffer = input;
            (forward ? kernel.forward : kernel.backward)(buffer.data(), buffer.data(),
                                                        forward ? kernel.forwardTable : kernel.backwardTable, nullptr);
            // The directions differ only in the sign of the exponent. The reference applies no 1/n
            // to either, so the backward kernel has to be unscaled too.
            const double sign = forward ? -1.0 : 1.0;
            double worst = 0.0;
            double peak = 0.0;
            for (int k = 0; k < kernel.n; ++k) {
                double re = 0.0;
                double im = 0.0;
                for (int t = 0; t < kernel.n; ++t) {
                    const double a = sign * 2.0 * M_PI * ((static_cast<long>(k) * t) % kernel.n) / kernel.n;
                    // This is the complex product of the input and e^(ia), written out in real and
                    // imaginary parts.
                    re += input[t].re() * std::cos(a) - input[t].im() * std::sin(a);
                    im += input[t].re() * std::sin(a) + input[t].im() * std::cos(a);
                }
                worst = std::max(worst, std::hypot(buffer[k].re() - re, buffer[k].im() - im));
                peak = std::max(peak, std::hypot(re, im));
            }
            // The error is measured against the largest bin, as in RelativeSpectrumError(), so a
            // bin that happens to be small does not fail on rounding alone.
            EXPECT_LT(worst / peak, 1e-5) << (forward ? "forward" : "backward");
        }
    }
}

}  // namespace
}  // namespace dodada::voice_proc
