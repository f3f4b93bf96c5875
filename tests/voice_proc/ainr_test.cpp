// The neural noise suppressor: its interface checks, the encoder-only start,
// the feature of a silent frame, the fast exponential and logarithm, a
// constant mask from zero kernels, and a golden check of whole frames
// against an independent reference written with direct loops.
#include "voice_proc/ainr.h"
#include "voice_proc/ainr_weights.h"

#include "scratch_dir.h"
#include "speech_fixture.h"
#include "voice_proc/vp_test_frames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace dodada::voice_proc {
namespace {

// Handle memory (at an offset from an 8-byte boundary when asked) and
// scratch as the pipeline gives them.
struct Instance {
    // The two extra 64-bit words leave room for the offset and for rounding the handle up to its
    // boundary. With an offset of 4 the handle starts 8 bytes into storage.
    explicit Instance(size_t offset = 0)
        : storage(kAinrHandleBytes / 8 + 2), memory(reinterpret_cast<uint8_t *>(storage.data()) + offset), scratch(kAinrScratchBytes / sizeof(float))
    {
        // The fatal ASSERT macros return from the enclosing function and cannot be used in a
        // constructor, so a failed start is reported here but does not stop the test.
        EXPECT_EQ(AudioVoiceVqeAinrInit(memory, 1), 0);
    }
    AinrHandle &Handle()
    {
        auto address = reinterpret_cast<std::uintptr_t>(memory);
        // Adding the alignment less one and clearing the low bits rounds up: with an alignment of
        // 8, 0x1004 becomes 0x100B and then 0x1008, while 0x1000 stays as it is. The result must
        // be the place where the initialisation put the handle, or the tests would read and patch
        // the wrong bytes.
        address = (address + alignof(AinrHandle) - 1) & ~(static_cast<std::uintptr_t>(alignof(AinrHandle)) - 1);
        return *reinterpret_cast<AinrHandle *>(address);
    }
    // The call works in place: spectrum enters as this frame's input and is overwritten, so a
    // caller that still needs the input has to copy it first.
    int Apply(float *spectrum, float *mask) { return AudioVoiceVqeAinrApply(memory, spectrum, mask, scratch.data()); }

    // Declared before memory, which is taken from storage.data() in the initialiser list. A copied
    // Instance would still point into the storage of its source, so each one is used where it was
    // built.
    std::vector<uint64_t> storage;
    uint8_t *memory;
    std::vector<float> scratch;
};

TEST(NeuralSuppressor, SizesAndInputChecks)
{
    EXPECT_EQ(AudioVoiceVqeAinrGetSize(1), 402512);
    EXPECT_EQ(AudioVoiceVqeAinrGetSize(2), -3);
    EXPECT_EQ(AudioVoiceVqeAinrGetSize(0), -3);
    // The forced alignment makes memory + 2 miss a 4-byte boundary on each run; a plain byte array
    // could start at any address.
    alignas(8) static uint8_t memory[16];
    EXPECT_EQ(AudioVoiceVqeAinrInitCheckInput(nullptr, 1), -20);
    EXPECT_EQ(AudioVoiceVqeAinrInitCheckInput(memory + 2, 1), -21);
    EXPECT_EQ(AudioVoiceVqeAinrInitCheckInput(memory, 2), -22);
    EXPECT_EQ(AudioVoiceVqeAinrInitCheckInput(memory, 1), 0);
    float spectrum[kAinrSpectrumFloats] = {};
    float mask[kAinrBins] = {};
    std::vector<float> scratch(16);
    EXPECT_EQ(AudioVoiceVqeAinrApply(nullptr, spectrum, mask, scratch.data()), -13);
    EXPECT_EQ(kAinrWeightTableCount, 94);
}

TEST(NeuralSuppressor, FirstThreeFramesZeroTheSpectrumAndLeaveTheMask)
{
    Instance nn;
    std::vector<float> spectrum(kAinrSpectrumFloats);
    // The value 7 marks bins that have not been written. It has to survive three calls and be gone
    // from each bin after the fourth.
    std::vector<float> mask(kAinrBins, 7.0f);
    for (int frame = 0; frame < 4; ++frame) {
        for (int i = 0; i < kAinrSpectrumFloats; ++i) {
            // The remainder runs from 0 to 12, so the values lie between -0.05 and 0.07 and shift
            // from frame to frame. They are filled in again for each frame because the call before
            // has zeroed the buffer.
            spectrum[i] = 0.01f * static_cast<float>((i * 7 + frame) % 13) - 0.05f;
        }
        ASSERT_EQ(nn.Apply(spectrum.data(), mask.data()), 0);
        if (frame < 3) {
            for (int i = 0; i < kAinrSpectrumFloats; ++i) {
                ASSERT_EQ(spectrum[i], 0.0f) << frame;
            }
            for (float m : mask) {
                ASSERT_EQ(m, 7.0f) << frame;
            }
        }
    }
    int written = 0;
    for (float m : mask) {
        written += m != 7.0f ? 1 : 0;
    }
    EXPECT_EQ(written, kAinrBins);
}

// The input check accepts any 4-byte-aligned memory; the instance, which
// holds pointers, is placed at the next 8-byte boundary inside it, so such
// memory runs clean under the sanitizers and gives the same mask.
TEST(NeuralSuppressor, FourByteAlignedMemoryWorksLikeAligned)
{
    Instance aligned;
    Instance shifted(4);
    ASSERT_EQ(AudioVoiceVqeAinrInitCheckInput(shifted.memory, 1), 0);
    std::vector<float> a(kAinrSpectrumFloats);
    std::vector<float> b(kAinrSpectrumFloats);
    std::vector<float> maskA(kAinrBins);
    std::vector<float> maskB(kAinrBins);
    // The first three frames give no mask. The fifth frame's mask also depends on the state left
    // by the fourth, so the comparison covers state kept in the shifted memory as well.
    for (int frame = 0; frame < 5; ++frame) {
        for (int i = 0; i < kAinrSpectrumFloats; ++i) {
            a[i] = b[i] = std::cos(0.05f * static_cast<float>(i * (frame + 1)));
        }
        aligned.Apply(a.data(), maskA.data());
        shifted.Apply(b.data(), maskB.data());
    }
    // The comparison has no tolerance: placement must not change a single value.
    EXPECT_EQ(maskA, maskB);
}

TEST(NeuralSuppressor, SilentFrameFeatureIsHalfTheLogOfTheFloor)
{
    Instance nn;
    std::vector<float> spectrum(kAinrSpectrumFloats, 0.0f);
    std::vector<float> mask(kAinrBins);
    nn.Apply(spectrum.data(), mask.data());
    // Ring 0 holds the input of the first layer: this frame's feature.
    const AinrRing &ring = nn.Handle().rings[0];
    // The ring keeps two frames interleaved bin by bin, and writePos has already moved on when the
    // call returns, so the newest frame is in the other slot. With writePos at 1 it is slot 0,
    // found at storage[0], storage[2], storage[4] and so on.
    const int slot = 1 - ring.writePos;
    for (int k = 0; k < kAinrBins; ++k) {
        ASSERT_NEAR(ring.storage[2 * k + slot], 0.5 * std::log(std::ldexp(1.0, -52)), 1e-3) << k;
    }
    // This checks the arithmetic of the expected value and not the network: 0.5 * -52 * ln 2 is
    // -26 * 0.6931, about -18.022.
    EXPECT_NEAR(0.5 * std::log(std::ldexp(1.0, -52)), -18.02, 0.005);
}

TEST(NeuralSuppressor, FastExpAndLogFollowTheStandardFunctions)
{
    double worstExp = 0.0;
    for (double step = -80.0; step <= 80.0; step += 0.01) {
        const float x = static_cast<float>(step);
        // The exact value is taken at the rounded float and not at step. Near 80 neighbouring
        // floats are about 7.6e-6 apart, so rounding the argument alone could show up as a
        // relative error of 3.8e-6, close to the error being measured.
        const double exact = std::exp(static_cast<double>(x));
        worstExp = std::max(worstExp, std::fabs(AudioVqeVoiceAinrExpfc(x) - exact) / exact);
    }
    // Measured 4.1e-6 relative (at the ends of the range).
    EXPECT_LT(worstExp, 1e-5);
    // Arguments above 80 are limited to 80, which keeps the result finite: e^200 does not fit in a
    // float.
    EXPECT_EQ(AudioVqeVoiceAinrExpfc(200.0f), AudioVqeVoiceAinrExpfc(80.0f));
    double worstLog = 0.0;
    // Normal floats (the feature never asks for less than 2^-52's reciprocal).
    for (double e = -37.0; e <= 38.0; e += 0.013) {
        const float x = static_cast<float>(std::pow(10.0, e));
        // The error is absolute here because the logarithm passes through zero at 1, where a
        // relative error would grow without bound.
        worstLog = std::max(worstLog, std::fabs(AudioVqeVoiceAinrLogfc(x) - std::log(static_cast<double>(x))));
    }
    // Measured 9.8e-6 absolute.
    EXPECT_LT(worstLog, 5e-5);
}

// Zero kernels in the last layer: the mask is its value bias times the
// sigmoid of its gate bias, in every bin.
TEST(NeuralSuppressor, ZeroKernelsGiveTheConstantMask)
{
    Instance nn;
    // The last layer has 16 input channels and one output channel, with a 3 x 3 kernel for each
    // pair. The handle keeps only pointers, so these arrays must outlive the calls to Apply.
    static const std::vector<float> zeros(9 * 16, 0.0f);
    static const float valueBias[1] = {0.8f};
    static const float gateBias[1] = {1.5f};
    AinrHandle &h = nn.Handle();
    // Entry 14 is the value convolution of the last layer and entry 15 its gate. The two biases
    // differ so that a swap would show: 0.8 times the sigmoid of 1.5 is about 0.654, while 1.5
    // times the sigmoid of 0.8 is about 1.035.
    h.conv[14].kernel = zeros.data();
    h.conv[14].bias = valueBias;
    h.conv[15].kernel = zeros.data();
    h.conv[15].bias = gateBias;
    std::vector<float> spectrum(kAinrSpectrumFloats);
    std::vector<float> mask(kAinrBins);
    for (int frame = 0; frame < 6; ++frame) {
        for (int i = 0; i < kAinrSpectrumFloats; ++i) {
            spectrum[i] = std::sin(0.1f * static_cast<float>(i + 3 * frame));
        }
        nn.Apply(spectrum.data(), mask.data());
    }
    const float expected = 0.8f / (1.0f + std::exp(-1.5f));
    for (int k = 0; k < kAinrBins; ++k) {
        ASSERT_NEAR(mask[k], expected, 1e-6f) << k;
    }
}

// ---- An independent reference of the network, written from its
// description with direct loops and the standard exp, log and tanh. ----

using Map = std::vector<float>;  // channel-major Ch x F

float Sigmoid(float x) { return 1.0f / (1.0f + std::exp(-x)); }

// Encoder convolution over frames (t-2, t-1, t): kernel [out][in][3][3],
// time index 0 = oldest; stride and padding along frequency.
Map EncoderConv(const Map *frames[3], int in, int f, int out, const float *k, const float *b, int stride)
{
    // With stride 2 the heights go from 257 to 129, 65, 33 and 17; stride 1 keeps the height.
    const int outF = stride == 2 ? (f - 1) / 2 + 1 : f;
    Map y(static_cast<size_t>(out * outF));
    for (int o = 0; o < out; ++o) {
        for (int oh = 0; oh < outF; ++oh) {
            // Sums run in double and are rounded to float once at the end, so the reference adds
            // little rounding error of its own to the comparison.
            double s = b[o];
            for (int c = 0; c < in; ++c) {
                for (int i = 0; i < 3; ++i) {
                    // The window starts one row before the centre, and rows outside the map are
                    // skipped, which equals zero padding. At stride 2 and height 257, output row 0
                    // covers rows -1 to 1 and output row 128 covers rows 255 to 257.
                    const int row = oh * stride - 1 + i;
                    if (row < 0 || row >= f) {
                        continue;
                    }
                    for (int t = 0; t < 3; ++t) {
                        s += k[((o * in + c) * 3 + i) * 3 + t] * (*frames[t])[static_cast<size_t>(c * f + row)];
                    }
                }
            }
            y[static_cast<size_t>(o * outF + oh)] = static_cast<float>(s);
        }
    }
    return y;
}

// Each value is scaled by a factor between 0 and 1 from the gate entry at the same place. The size
// comes from value alone, so gate must hold at least as many entries.
Map Gate(const Map &value, const Map &gate)
{
    Map y(value.size());
    for (size_t i = 0; i < y.size(); ++i) {
        y[i] = value[i] * Sigmoid(gate[i]);
    }
    return y;
}

// 1x1 convolution, kernel [out][in].
Map Pointwise(const Map &x, int in, int f, int out, const float *k, const float *b)
{
    Map y(static_cast<size_t>(out * f));
    for (int o = 0; o < out; ++o) {
        for (int p = 0; p < f; ++p) {
            double s = b[o];
            for (int c = 0; c < in; ++c) {
                // The sum runs over the channels at one frequency p; neighbouring frequencies do
                // not mix here.
                s += k[o * in + c] * x[static_cast<size_t>(c * f + p)];
            }
            y[static_cast<size_t>(o * f + p)] = static_cast<float>(s);
        }
    }
    return y;
}

// The tables of one Ftb call. Kernels and biases come in pairs of value and gate: entries 0 and 1
// reduce the channels, 2 and 3 are the 1-D convolutions, 4 and 5 form the output. The matrix w has
// f x f weights across frequency.
struct BlockTables {
    const float *k[6];
    const float *b[6];
    const float *w;
};

// The prefix is pasted onto thirteen table names, and BlockTables is filled by position. The order
// here must therefore match the indices that Ftb reads, with K1 as the value and K2 as the gate.
#define REF_BLOCK(P)                                                                                              \
    BlockTables{{P##_TFA_CONV1X1_K1, P##_TFA_CONV1X1_K2, P##_TFA_CONV1D_K1, P##_TFA_CONV1D_K2, P##_OUT_CONV1X1_2_K1, \
                 P##_OUT_CONV1X1_2_K2},                                                                           \
                {P##_TFA_CONV1X1_B1, P##_TFA_CONV1X1_B2, P##_TFA_CONV1D_B1, P##_TFA_CONV1D_B2, P##_OUT_CONV1X1_2_B1, \
                 P##_OUT_CONV1X1_2_B2},                                                                           \
                P##_FREQ_FC_W}

// Weights the map by an attention map derived from itself and mixes it across frequency. The input
// is reduced to five channels, from which two 1-D convolutions make a ch x f map of weights; the
// weighted input goes through the matrix w, is joined with the unchanged input, and a gated
// pointwise layer brings the 2 * ch channels back to ch. The result has the shape of x.
Map Ftb(const Map &x, int ch, int f, const BlockTables &t)
{
    const Map a = Gate(Pointwise(x, ch, f, 5, t.k[0], t.b[0]), Pointwise(x, ch, f, 5, t.k[1], t.b[1]));
    // One channel of height 5F: s[f * 5 + j] = a[j][f].
    Map s(static_cast<size_t>(5 * f));
    for (int j = 0; j < 5; ++j) {
        for (int p = 0; p < f; ++p) {
            s[static_cast<size_t>(p * 5 + j)] = a[static_cast<size_t>(j * f + p)];
        }
    }
    auto conv1d = [&](const float *k, const float *b) {
        Map y(static_cast<size_t>(ch * f));
        for (int c = 0; c < ch; ++c) {
            for (int o = 0; o < f; ++o) {
                double sum = b[c];
                for (int i = 0; i < 9; ++i) {
                    // A step of 5 moves one frequency on, since s holds five channels for each.
                    // For o = 1 the window covers positions 3 to 11: the last two entries of
                    // frequency 0, all of frequency 1 and the first two of frequency 2. At either
                    // end two positions fall outside and count as zero.
                    const int at = o * 5 + i - 2;
                    if (at >= 0 && at < 5 * f) {
                        sum += k[c * 9 + i] * s[static_cast<size_t>(at)];
                    }
                }
                y[static_cast<size_t>(c * f + o)] = static_cast<float>(sum);
            }
        }
        return y;
    };
    const Map bmap = Gate(conv1d(t.k[2], t.b[2]), conv1d(t.k[3], t.b[3]));
    Map cat(static_cast<size_t>(2 * ch * f));
    for (int c = 0; c < ch; ++c) {
        for (int p = 0; p < f; ++p) {
            double z = 0.0;
            for (int q = 0; q < f; ++q) {
                // Row p of w belongs to the output frequency and q runs over the input, so the
                // attention weight is applied before the frequencies are mixed.
                z += t.w[p * f + q] * x[static_cast<size_t>(c * f + q)] * bmap[static_cast<size_t>(c * f + q)];
            }
            cat[static_cast<size_t>(c * f + p)] = static_cast<float>(z);
            // The upper half of the channels carries x unchanged, so the output layer sees the
            // input beside its mixed form.
            cat[static_cast<size_t>((ch + c) * f + p)] = x[static_cast<size_t>(c * f + p)];
        }
    }
    return Gate(Pointwise(cat, 2 * ch, f, ch, t.k[4], t.b[4]), Pointwise(cat, 2 * ch, f, ch, t.k[5], t.b[5]));
}

// Transposed convolution over the layer's inputs at t, t-1, t-2 (kt = 0 is
// the newest): kernel [(o*3 + kf)*3 + kt][in]; output height 2F - 1.
Map TransposedConv(const Map *inputs[3], int in, int f, int out, const float *k, const float *b)
{
    // The heights retrace the encoder's: 17 becomes 33, then 65, 129 and 257.
    const int outF = 2 * f - 1;
    Map y(static_cast<size_t>(out * outF));
    for (int o = 0; o < out; ++o) {
        for (int h = 0; h < outF; ++h) {
            double s = b[o];
            for (int kf = 0; kf < 3; ++kf) {
                // Input row p reaches output rows 2p - 1 to 2p + 1, so a kernel row contributes
                // only where h + 1 - kf is even. Output row 4 takes input row 2 through kf = 1,
                // while row 3 takes input rows 2 and 1 through kf = 0 and 2. The test is against 0
                // and not 1 because the remainder is -1 for h = 0 and kf = 2.
                if ((h + 1 - kf) % 2 != 0) {
                    continue;
                }
                const int p = (h + 1 - kf) / 2;
                if (p < 0 || p >= f) {
                    continue;
                }
                for (int kt = 0; kt < 3; ++kt) {
                    for (int c = 0; c < in; ++c) {
                        s += k[((o * 3 + kf) * 3 + kt) * in + c] * (*inputs[kt])[static_cast<size_t>(c * f + p)];
                    }
                }
            }
            y[static_cast<size_t>(o * outF + h)] = static_cast<float>(s);
        }
    }
    return y;
}

// One step of a GRU with 85 units; h enters as the old state and leaves as the new one, which is
// also the output. Rows 0 to 84 of the gate kernel give the reset gate r and rows 85 to 169 the
// update gate u. Each kernel row has 85 weights for x followed by 85 for h.
void GruStep(const float *x, std::vector<float> &h, const float *gk, const float *gb, const float *ck, const float *cb)
{
    const int n = 85;
    std::vector<float> r(n), u(n), c(n);
    for (int j = 0; j < 2 * n; ++j) {
        double s = gb[j];
        for (int i = 0; i < n; ++i) {
            s += gk[j * 2 * n + i] * x[i] + gk[j * 2 * n + n + i] * h[static_cast<size_t>(i)];
        }
        (j < n ? r[static_cast<size_t>(j)] : u[static_cast<size_t>(j - n)]) = Sigmoid(static_cast<float>(s));
    }
    for (int j = 0; j < n; ++j) {
        double s = cb[j];
        for (int i = 0; i < n; ++i) {
            // The reset gate scales the old state before the kernel is applied, not the weighted
            // sum afterwards; the two orders give different results.
            s += ck[j * 2 * n + i] * x[i] + ck[j * 2 * n + n + i] * r[static_cast<size_t>(i)] * h[static_cast<size_t>(i)];
        }
        c[static_cast<size_t>(j)] = std::tanh(static_cast<float>(s));
    }
    // An update gate of 1 keeps the old state and 0 takes the candidate. This has to be a loop of
    // its own: h is overwritten in place, and each candidate above needs the whole old state.
    for (int j = 0; j < n; ++j) {
        h[static_cast<size_t>(j)] = (1.0f - u[static_cast<size_t>(j)]) * c[static_cast<size_t>(j)] +
                                    u[static_cast<size_t>(j)] * h[static_cast<size_t>(j)];
    }
}

// Appending is enough to stack channels because maps are channel-major. Both maps must have the
// same height, which is not checked.
Map Concat(const Map &a, const Map &b)
{
    Map y(a);
    y.insert(y.end(), b.begin(), b.end());
    return y;
}

// Step() runs the encoder on each frame and, from the fourth frame on, the recurrent layers and
// the decoder. Past layer inputs, the skips and the GRU states carry over between calls, so frames
// must be passed once each and in order, and a new signal needs a new object.
class ReferenceNetwork {
public:
    // Returns true and fills mask once the decoder runs (from the fourth frame).
    bool Step(const float *spectrum, Map &mask)
    {
        Map feature(257);
        for (int k = 0; k < 257; ++k) {
            const double x = double(spectrum[2 * k]) * spectrum[2 * k] + double(spectrum[2 * k + 1]) * spectrum[2 * k + 1];
            // Half the logarithm of the power is the logarithm of the magnitude. The floor of
            // 2^-52 keeps it finite for an empty bin.
            feature[static_cast<size_t>(k)] = static_cast<float>(0.5 * std::log(x > 1.0 ? x : x + std::ldexp(1.0, -52)));
        }
        const Map e1 = Encoder(0, feature, 1, 257, 8, AUDIO_VOICE_VQE_AINR_ENCODER_C1_K1, AUDIO_VOICE_VQE_AINR_ENCODER_C1_B1,
                               AUDIO_VOICE_VQE_AINR_ENCODER_C1_K2, AUDIO_VOICE_VQE_AINR_ENCODER_C1_B2);
        const Map f1 = Ftb(e1, 8, 129, REF_BLOCK(AUDIO_VOICE_VQE_AINR_ENCODER_FTB_1));
        const Map e2 = Encoder(1, f1, 8, 129, 12, AUDIO_VOICE_VQE_AINR_ENCODER_C2_K1, AUDIO_VOICE_VQE_AINR_ENCODER_C2_B1,
                               AUDIO_VOICE_VQE_AINR_ENCODER_C2_K2, AUDIO_VOICE_VQE_AINR_ENCODER_C2_B2);
        const Map e3 = Encoder(2, e2, 12, 65, 16, AUDIO_VOICE_VQE_AINR_ENCODER_C3_K1, AUDIO_VOICE_VQE_AINR_ENCODER_C3_B1,
                               AUDIO_VOICE_VQE_AINR_ENCODER_C3_K2, AUDIO_VOICE_VQE_AINR_ENCODER_C3_B2);
        const Map f2 = Ftb(e3, 16, 33, REF_BLOCK(AUDIO_VOICE_VQE_AINR_ENCODER_FTB_2));
        const Map e4 = Encoder(3, f2, 16, 33, 20, AUDIO_VOICE_VQE_AINR_ENCODER_C4_K1, AUDIO_VOICE_VQE_AINR_ENCODER_C4_B1,
                               AUDIO_VOICE_VQE_AINR_ENCODER_C4_K2, AUDIO_VOICE_VQE_AINR_ENCODER_C4_B2);
        const Map *frames5[3] = {&enc5Prev2_, &enc5Prev1_, &e4};
        // The fifth layer keeps its height of 17 and ends in a plain sigmoid without a separate
        // gate, so it cannot go through Encoder(), and its two past inputs are kept in members of
        // their own.
        Map e5 = EncoderConv(frames5, 20, 17, 10, AUDIO_VOICE_VQE_AINR_ENCODER_C5_K1, AUDIO_VOICE_VQE_AINR_ENCODER_C5_B1, 1);
        for (float &v : e5) {
            v = Sigmoid(v);
        }
        // The older frame is replaced first, or it would receive e4 as well. Both moves must
        // follow the convolution, because frames5 points at these members.
        enc5Prev2_ = enc5Prev1_;
        enc5Prev1_ = e4;
        // Skips of the previous frame, taken before this frame's maps replace them.
        const Map skip11 = prevE3_;
        const Map skip12 = prevE2_;
        const Map skip14 = prevE1_;
        prevE1_ = e1;
        prevE2_ = e2;
        prevE3_ = e3;
        // The return comes after the histories and skips have been updated, so the fourth frame
        // finds three frames of encoder context. The GRU states and decoder histories are still
        // zero at that point.
        if (++frames_ <= 3) {
            return false;
        }
        // GRUs: 10 x 17 -> 17 x 10, halves of 85; outputs as 85 x 2 -> 2 x 85.
        Map t(170);
        for (int c = 0; c < 10; ++c) {
            for (int p = 0; p < 17; ++p) {
                // The map is turned from channel-major to frequency-major: channel 2 at frequency
                // 3 moves from e5[37] to t[32].
                t[static_cast<size_t>(p * 10 + c)] = e5[static_cast<size_t>(c * 17 + p)];
            }
        }
        // Both halves use the same kernels but have states of their own. The cut at 85 falls
        // inside frequency 8, which has its first five channels in one half and the other five in
        // the next.
        GruStep(&t[0], h_[0], AUDIO_VOICE_VQE_AINR_GRU1_RNN_GRU_CELL_GATES_KERNEL,
                AUDIO_VOICE_VQE_AINR_GRU1_RNN_GRU_CELL_GATES_BIAS, AUDIO_VOICE_VQE_AINR_GRU1_RNN_GRU_CELL_CANDIDATE_KERNEL,
                AUDIO_VOICE_VQE_AINR_GRU1_RNN_GRU_CELL_CANDIDATE_BIAS);
        GruStep(&t[85], h_[1], AUDIO_VOICE_VQE_AINR_GRU1_RNN_GRU_CELL_GATES_KERNEL,
                AUDIO_VOICE_VQE_AINR_GRU1_RNN_GRU_CELL_GATES_BIAS, AUDIO_VOICE_VQE_AINR_GRU1_RNN_GRU_CELL_CANDIDATE_KERNEL,
                AUDIO_VOICE_VQE_AINR_GRU1_RNN_GRU_CELL_CANDIDATE_BIAS);
        Map second(170);
        for (int i = 0; i < 85; ++i) {
            for (int j = 0; j < 2; ++j) {
                // Reading the joined outputs as 85 x 2 and transposing sends even positions to the
                // first half and odd ones to the second, so each second-stage GRU sees both
                // first-stage outputs. For i = 42, second[42] is h_[0][84] and second[127] is
                // h_[1][0].
                const int flat = 2 * i + j;  // element (i, j) of the 85 x 2 view
                second[static_cast<size_t>(j * 85 + i)] = flat < 85 ? h_[0][static_cast<size_t>(flat)]
                                                                    : h_[1][static_cast<size_t>(flat - 85)];
            }
        }
        GruStep(&second[0], h_[2], AUDIO_VOICE_VQE_AINR_GRU2_RNN_GRU_CELL_GATES_KERNEL,
                AUDIO_VOICE_VQE_AINR_GRU2_RNN_GRU_CELL_GATES_BIAS, AUDIO_VOICE_VQE_AINR_GRU2_RNN_GRU_CELL_CANDIDATE_KERNEL,
                AUDIO_VOICE_VQE_AINR_GRU2_RNN_GRU_CELL_CANDIDATE_BIAS);
        GruStep(&second[85], h_[3], AUDIO_VOICE_VQE_AINR_GRU2_RNN_GRU_CELL_GATES_KERNEL,
                AUDIO_VOICE_VQE_AINR_GRU2_RNN_GRU_CELL_GATES_BIAS, AUDIO_VOICE_VQE_AINR_GRU2_RNN_GRU_CELL_CANDIDATE_KERNEL,
                AUDIO_VOICE_VQE_AINR_GRU2_RNN_GRU_CELL_CANDIDATE_BIAS);
        Map gru(170);
        for (int p = 0; p < 17; ++p) {
            for (int c = 0; c < 10; ++c) {
                // This undoes the first transposition, so the output is channel-major again and
                // can be stacked with e5 into 20 channels.
                const int flat = p * 10 + c;  // 17 x 10 view of the outputs
                gru[static_cast<size_t>(c * 17 + p)] =
                    flat < 85 ? h_[2][static_cast<size_t>(flat)] : h_[3][static_cast<size_t>(flat - 85)];
            }
        }
        const Map d2 = Decoder(0, Concat(gru, e5), 20, 17, 16, AUDIO_VOICE_VQE_AINR_DECODER_C2_K1,
                               AUDIO_VOICE_VQE_AINR_DECODER_C2_B1, AUDIO_VOICE_VQE_AINR_DECODER_C2_K2,
                               AUDIO_VOICE_VQE_AINR_DECODER_C2_B2);
        const Map f3 = Ftb(d2, 16, 33, REF_BLOCK(AUDIO_VOICE_VQE_AINR_DECODER_FTB_3));
        // The input channels are the sum of the two stacked maps: 16 + 16 here, then 12 + 12 and 8
        // + 8 in the layers after it. The skips belong to the previous frame, as does the spectrum
        // that the mask is applied to.
        const Map d3 = Decoder(1, Concat(f3, skip11), 32, 33, 12, AUDIO_VOICE_VQE_AINR_DECODER_C3_K1,
                               AUDIO_VOICE_VQE_AINR_DECODER_C3_B1, AUDIO_VOICE_VQE_AINR_DECODER_C3_K2,
                               AUDIO_VOICE_VQE_AINR_DECODER_C3_B2);
        const Map d4 = Decoder(2, Concat(d3, skip12), 24, 65, 8, AUDIO_VOICE_VQE_AINR_DECODER_C4_K1,
                               AUDIO_VOICE_VQE_AINR_DECODER_C4_B1, AUDIO_VOICE_VQE_AINR_DECODER_C4_K2,
                               AUDIO_VOICE_VQE_AINR_DECODER_C4_B2);
        const Map f4 = Ftb(d4, 8, 129, REF_BLOCK(AUDIO_VOICE_VQE_AINR_DECODER_FTB_4));
        mask = Decoder(3, Concat(f4, skip14), 16, 129, 1, AUDIO_VOICE_VQE_AINR_DECODER_C5_K1,
                       AUDIO_VOICE_VQE_AINR_DECODER_C5_B1, AUDIO_VOICE_VQE_AINR_DECODER_C5_K2,
                       AUDIO_VOICE_VQE_AINR_DECODER_C5_B2);
        return true;
    }

private:
    // Runs a gated stride-2 layer on this input and the two before it. The history is created on
    // the first call, when the size is known, and starts as zeros; for layer 0 that differs from a
    // silent frame, whose feature is about -18.02.
    Map Encoder(int layer, const Map &x, int in, int f, int out, const float *k1, const float *b1, const float *k2,
                const float *b2)
    {
        Map &p1 = encPrev1_[layer];
        Map &p2 = encPrev2_[layer];
        if (p1.empty()) {
            p1.assign(x.size(), 0.0f);
            p2.assign(x.size(), 0.0f);
        }
        const Map *frames[3] = {&p2, &p1, &x};
        const Map y = Gate(EncoderConv(frames, in, f, out, k1, b1, 2), EncoderConv(frames, in, f, out, k2, b2, 2));
        // The shift comes after the convolutions, which read p1 and p2 through frames, and p2 must
        // take the old p1 before x replaces it.
        p2 = p1;
        p1 = x;
        return y;
    }

    Map Decoder(int layer, const Map &x, int in, int f, int out, const float *k1, const float *b1, const float *k2,
                const float *b2)
    {
        Map &p1 = decPrev1_[layer];
        Map &p2 = decPrev2_[layer];
        if (p1.empty()) {
            p1.assign(x.size(), 0.0f);
            p2.assign(x.size(), 0.0f);
        }
        // The order is newest first, the reverse of Encoder(), because the time index of the
        // transposed kernels starts at the newest frame.
        const Map *inputs[3] = {&x, &p1, &p2};
        const Map y = Gate(TransposedConv(inputs, in, f, out, k1, b1), TransposedConv(inputs, in, f, out, k2, b2));
        p2 = p1;
        p1 = x;
        return y;
    }

    int frames_ = 0;
    Map encPrev1_[4], encPrev2_[4], decPrev1_[4], decPrev2_[4];
    Map enc5Prev1_ = Map(340, 0.0f), enc5Prev2_ = Map(340, 0.0f);
    // The sizes are channels times height: 8 x 129, 12 x 65 and 16 x 33. The 340 above is 20 x 17.
    Map prevE1_ = Map(1032, 0.0f), prevE2_ = Map(780, 0.0f), prevE3_ = Map(528, 0.0f);
    std::vector<float> h_[4] = {std::vector<float>(85), std::vector<float>(85), std::vector<float>(85),
                                std::vector<float>(85)};
};

TEST(NeuralSuppressor, StepMatchesAnIndependentReferenceOnSpeech)
{
    dodada_scratch::ScratchDir dir("vp_nn");
    const std::vector<int16_t> speech =
        dodada_fixture::MakeSpeech(dir.Path(), "Glue the sheet to the dark blue background.", 16000);
    ASSERT_GT(speech.size(), 160u * 60);
    test::FrameAnalyzer analyzer(16000);
    Instance nn;
    ReferenceNetwork reference;
    std::vector<float> spectrum(kAinrSpectrumFloats);
    std::vector<float> previous(kAinrSpectrumFloats, 0.0f);
    std::vector<float> mask(kAinrBins);
    Map expected;
    double worst = 0.0;
    int compared = 0;
    for (size_t frame = 0; frame < 40; ++frame) {
        const std::vector<VLDSU_CPX> &s = analyzer.Push(speech, frame + 30);
        for (int k = 0; k < kAinrBins; ++k) {
            // The samples are on the 16-bit scale, and dividing by 32768 brings the spectrum to
            // the scale of samples within -1 to 1. The logarithm in the feature makes the network
            // depend on this level.
            spectrum[2 * k] = s[k].re() / 32768.0f;
            spectrum[2 * k + 1] = s[k].im() / 32768.0f;
        }
        // Copied before Apply() overwrites the buffer: the reference needs the same input, and the
        // next frame's check needs it as previous.
        const std::vector<float> input = spectrum;
        nn.Apply(spectrum.data(), mask.data());
        if (reference.Step(input.data(), expected)) {
            ++compared;
            for (int k = 0; k < kAinrBins; ++k) {
                // Dividing by 1 plus the expected value makes the error absolute for small mask
                // values and relative for large ones, so bins near zero do not dominate.
                worst = std::max(worst, std::fabs(double(mask[k]) - expected[static_cast<size_t>(k)]) /
                                            (1.0 + std::fabs(expected[static_cast<size_t>(k)])));
                // The spectrum out is the previous frame's input times the mask.
                ASSERT_NEAR(spectrum[2 * k], previous[2 * k] * mask[k], 1e-6f + 1e-5f * std::fabs(spectrum[2 * k]));
            }
        }
        previous = input;
    }
    // Forty frames less the three without a mask. Without this check a reference that gave no mask
    // would leave worst at 0 and the test would pass with nothing compared.
    EXPECT_EQ(compared, 37);
    // The fast exponential and logarithm against the standard ones, through
    // 15 layers: measured 2.4e-7.
    EXPECT_LT(worst, 1e-5);
}

}  // namespace
}  // namespace dodada::voice_proc
