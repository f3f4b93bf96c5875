/*
 * Turns microphone and reference frames into output samples, one hop per call, through windowed
 * FFTs and overlap-add. Initialize must come first: it sizes the buffers, computes the tables and
 * creates the parameter record through which the modules exchange their results. Process then
 * appends the hop to two sliding histories, transforms them, lets FrameProcess build the output
 * spectrum and adds the resynthesised frame to olaBuffer. The histories and olaBuffer carry state
 * between calls, so frames must arrive in order.
 */
#include "voice_proc/voice_processor.h"

#include "voice_proc/ainr.h"
#include "voice_proc/vp_vector.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace dodada::voice_proc {

// Centres lie a third of an octave apart, so every third entry doubles: 31.25, 62.5, 125.
const std::array<float, 34> VoiceProcessor::EQBand = {
    31.25f,  39.373f, 49.606f, 62.5f,   78.745f, 99.213f, 125.0f,  157.49f, 198.43f, 250.0f,  314.98f, 396.85f,
    500.0f,  629.96f, 793.7f,  1000.0f, 1259.9f, 1587.4f, 2000.0f, 2519.8f, 3174.8f, 4000.0f, 5039.7f, 6349.6f,
    8000.0f, 10079.0f, 12699.0f, 16000.0f, 20159.0f, 25398.0f, 32000.0f, 40317.0f, 50797.0f, 64000.0f};
const std::array<float, 34> VoiceProcessor::EQBandGain = {-18.0f, -15.0f, -12.0f, -10.0f, -5.0f, 0.0f, 0.0f, 2.0f, 2.0f,
                                                          2.0f,   2.0f,   3.0f,   1.0f,   -3.0f, -2.0f, 0.0f, 1.6f, 0.2f,
                                                          3.0f,   6.0f,   7.0f,   7.0f,   6.0f,  3.0f,  3.2f, 2.0f, 2.0f,
                                                          1.0f,   1.0f,   1.0f,   1.0f,   1.0f,  0.0f,  0.0f};

namespace {

// assign both resizes and overwrites, so a repeated Initialize leaves no samples of the earlier
// run behind.
void FillZero(std::vector<float> &v, int n) { v.assign(static_cast<size_t>(n), 0.0f); }
void FillZero(std::vector<VLDSU_CPX> &v, int n) { v.assign(static_cast<size_t>(n), VLDSU_CPX()); }

// Truncates toward zero and keeps the value inside the 16-bit range: an
// overload clips instead of wrapping round to the opposite sign.
int16_t ToSample(float v)
{
    // The negated comparison also catches NaN, which becomes -32768; converting NaN or an
    // out-of-range float to an integer is undefined in C++.
    if (!(v > -32768.0f)) {
        return std::numeric_limits<int16_t>::min();
    }
    if (v >= 32767.0f) {
        return std::numeric_limits<int16_t>::max();
    }
    return static_cast<int16_t>(v);
}

}  // namespace

// Only the geometry is stored here. Until Initialize creates params, Process returns without
// touching out.
VoiceProcessor::VoiceProcessor(int rate, int size, int len)
    : sampleRate(rate),
      fftSize(size),
      bins(size / 2 + 1),
      frameLen(len),
      aec(rate, size, len),
      ns(rate, size, len),
      agc(rate, size, len),
      aecPlus(rate, size, len)
{
}

int VoiceProcessor::Initialize(const int *p)
{
    frameCount = 0;
    const int gain = p[VP_PARAM_PRE_GAIN];
    // Zero and negative values mean unity gain, and anything above 10 is held at 10.
    preGain = static_cast<float>(gain > 10 ? 10 : (gain <= 0 ? 1 : gain));

    const int n = fftSize;
    fft.Create(n);
    FillZero(fftIn, n);
    FillZero(fftOut, bins);
    FillZero(synthIn, bins);
    FillZero(synthOut, n);
    ownFftWork.assign(AudioVqeVoiceFloatFftWorkBytes(n), 0);
    FillZero(ownFftSpare, bins);
    AudioVqeVoiceFloatFftInitFloat32(n, &ownFft, ownFftWork.data());

    window.resize(static_cast<size_t>(n));
    invWindow.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        window[i] = static_cast<float>(std::sqrt(0.5 * (1.0 - std::cos(2.0 * M_PI * i / (n - 1)))));
        // The window is 0 at both ends; the added 0.02 limits the inverse there to 50 instead of
        // dividing by zero.
        invWindow[i] = 1.0f / (window[i] + 0.02f);
    }
    olaNorm.resize(static_cast<size_t>(frameLen));
    // The window is applied twice, at analysis and at synthesis, so each output sample is weighted
    // by the sum of the squared window over all frames that overlap on it. With N 512 and L 160, m
    // = 0 sums positions 0, 160, 320 and 480, while m = 32 has only three.
    for (int m = 0; m < frameLen; ++m) {
        float sum = 0.0f;
        for (int at = m; at < n; at += frameLen) {
            sum += window[at] * window[at];
        }
        olaNorm[m] = 1.0f / sum;
    }
    // The bin nearest 150 Hz, at least 1: 150 x 512 / 16000 + 0.5 = 5.3 gives 5.
    lowCutBins = std::max(1, static_cast<int>(150.0f * static_cast<float>(n) / static_cast<float>(sampleRate) + 0.5f));
    lowCutRamp.resize(static_cast<size_t>(lowCutBins));
    for (int i = 0; i < lowCutBins; ++i) {
        // A single bin (very high rates) is DC alone: removed.
        const double h = lowCutBins > 1 ? 0.5 * (1.0 - std::cos(M_PI * i / (lowCutBins - 1))) : 0.0;
        // A squared raised cosine from 0 at DC to 1 at the last ramp bin; five bins give about 0,
        // 0.02, 0.25, 0.73 and 1.
        lowCutRamp[i] = static_cast<float>(h * h);
    }
    FillZero(micHistory, n);
    FillZero(refHistory, n);
    FillZero(olaBuffer, n);
    FillZero(micSpectrum, bins);
    FillZero(refSpectrum, bins);
    FillZero(outSpectrum, bins);

    aec.Initialize(p);
    ns.Initialize(p);
    agc.Initialize(p);
    aecPlus.Initialize(p);

    plusEnabled = p[VP_PARAM_AEC_PLUS_ON] == 1 ? 1 : 0;
    if (plusEnabled == 1) {
        // The second canceller gets a record of its own, apart from the one the other modules
        // share.
        plusParams = std::make_unique<InterParameters>(bins);
        FillZero(plusSpectrum, bins);
    }
    // The neural suppressor exists for 16 kHz only; elsewhere the mask in
    // the record stays 1.0.
    nnEnabled = (p[VP_PARAM_NN_ON] == 1 && sampleRate == 16000) ? 1 : 0;
    if (nnEnabled == 1) {
        nnHandle.assign(static_cast<size_t>(AudioVoiceVqeAinrGetSize(1)), 0);
        AudioVoiceVqeAinrInit(nnHandle.data(), 1);
        nnScratch.assign(kAinrScratchBytes / sizeof(float), 0.0f);
        // n + 2 floats are the real and imaginary parts of all n/2 + 1 bins, interleaved.
        nnInput.assign(static_cast<size_t>(n + 2), 0.0f);
        nnMask.assign(static_cast<size_t>(bins), 1.0f);
    }

    params = std::make_unique<InterParameters>(bins);
    for (int k = 0; k < bins; ++k) {
        float g = 1.0f;
        if (p[VP_PARAM_EQ_ON] == 1) {
            // Each bin takes the gain of the band nearest in Hz, the lower band on a tie. Bin 64
            // of 512 at 16 kHz is 2000 Hz, whose 3 dB becomes a factor of about 1.41.
            const int f = sampleRate * k / n;
            int best = 0;
            for (int b = 1; b < static_cast<int>(EQBand.size()); ++b) {
                if (std::fabs(EQBand[b] - static_cast<float>(f)) < std::fabs(EQBand[best] - static_cast<float>(f))) {
                    best = b;
                }
            }
            g = std::pow(10.0f, EQBandGain[best] / 20.0f);
        }
        params->eqGain[k] = g;
    }
    return 1;
}

void VoiceProcessor::FrameProcess()
{
    aec.Process(params.get(), micSpectrum.data(), refSpectrum.data(), outSpectrum.data());
    if (plusEnabled == 1) {
        aecPlus.Process(plusParams.get(), micSpectrum.data(), plusSpectrum.data());
        // Per bin the result with less power wins, and a tie keeps the first canceller's. DC needs
        // no choice, as lowCutRamp[0] is 0 and removes it before synthesis.
        for (int k = 1; k < bins; ++k) {
            if (VP_Abs2(outSpectrum[k]) > VP_Abs2(plusSpectrum[k])) {
                outSpectrum[k] = plusSpectrum[k];
            }
        }
    }
    if (nnEnabled == 1) {
        constexpr float kToUnit = 1.0f / 32768.0f;
        for (int k = 0; k < bins; ++k) {
            nnInput[2 * k] = micSpectrum[k].realPart * kToUnit;
            nnInput[2 * k + 1] = micSpectrum[k].imagPart * kToUnit;
        }
        AudioVoiceVqeAinrApply(nnHandle.data(), nnInput.data(), nnMask.data(), nnScratch.data());
        // The mask has to be in the record before ns.Process runs on it, or the suppressor would
        // be handed the previous frame's.
        std::copy(nnMask.begin(), nnMask.end(), params->nnGain);
    }
    ns.Process(params.get(), outSpectrum.data(), lowCutRamp.data(), lowCutBins);
}

void VoiceProcessor::Process(const int16_t *mic, const int16_t *ref, int16_t *out)
{
    if (mic == nullptr || ref == nullptr || out == nullptr || !params) {
        return;
    }
    ++frameCount;
    const int n = fftSize;
    const int l = frameLen;
    // The new hop fills the last L places behind the N - L older samples that the previous call
    // shifted down. Only the microphone gets the pre-gain.
    for (int j = 0; j < l; ++j) {
        micHistory[n - l + j] = static_cast<float>(mic[j]) * preGain;
        refHistory[n - l + j] = static_cast<float>(ref[j]);
    }
    for (int i = 0; i < n; ++i) {
        fftIn[i] = micHistory[i] * window[i];
    }
    fft.Forward(fftIn.data(), fftOut.data());
    // fftOut serves both transforms, so the result is copied out before the reference overwrites
    // it.
    std::copy(fftOut.begin(), fftOut.end(), micSpectrum.begin());
    for (int i = 0; i < n; ++i) {
        fftIn[i] = refHistory[i] * window[i];
    }
    fft.Forward(fftIn.data(), fftOut.data());
    std::copy(fftOut.begin(), fftOut.end(), refSpectrum.begin());

    FrameProcess();

    for (int k = 0; k < bins; ++k) {
        const float ramp = k < lowCutBins ? lowCutRamp[k] : 1.0f;
        synthIn[k] = VLDSU_CPX(outSpectrum[k].realPart * ramp, outSpectrum[k].imagPart * ramp);
    }
    fft.Inverse(synthIn.data(), synthOut.data());
    agc.Process(params.get(), synthOut.data(), invWindow.data());
    // Read after agc.Process, so a gain stored by that call already applies to this frame.
    const float gain = params->agcGain;
    for (int i = 0; i < n; ++i) {
        olaBuffer[i] += synthOut[i] * window[i] * gain;
    }
    // No later frame reaches the first L samples, so they are final. They lie N - L samples behind
    // the newest input: 352 samples, or 22 ms, at 16 kHz.
    for (int m = 0; m < l; ++m) {
        out[m] = ToSample(olaBuffer[m] * olaNorm[m]);
    }
    std::move(olaBuffer.begin() + l, olaBuffer.end(), olaBuffer.begin());
    // The next frame adds onto this tail, so it must start from zero.
    std::fill(olaBuffer.end() - l, olaBuffer.end(), 0.0f);
    std::move(micHistory.begin() + l, micHistory.end(), micHistory.begin());
    std::move(refHistory.begin() + l, refHistory.end(), refHistory.begin());
}

void VoiceProcessor::Release()
{
    aec.Release();
    ns.Release();
    agc.Release();
    aecPlus.Release();
    fft.Release();
    // With params gone Process does nothing, and Params() must not be called until Initialize has
    // run again.
    params.reset();
    plusParams.reset();
    for (std::vector<float> *v : {&nnScratch, &nnInput, &nnMask}) {
        // Swapping with an empty vector gives the memory back, whereas clear() would keep the
        // capacity.
        std::vector<float>().swap(*v);
    }
    std::vector<uint8_t>().swap(nnHandle);
}

}  // namespace dodada::voice_proc
