/*
 * Runs a frame through stages whose order matters: the core takes in the spectra, the canceller
 * fills out, errPower and echoPower, the echo state is judged from echoPower, and the suppressor
 * turns all of this into gains. The shared record carries the flags between stages and into the
 * next frame. Switched off, the microphone passes through with unit gains.
 */
#include "voice_proc/vpaec.h"

#include "voice_proc/vp_vector.h"

#include <algorithm>

namespace dodada::voice_proc {

int VPAEC::Initialize(const int *params)
{
    // Filled before the switch is tested, since Process hands this array out as a zero residual
    // even when cancelling is off.
    slowResidualEcho.assign(static_cast<size_t>(bins), 0.0f);
    enabled = params[VP_PARAM_AEC_ON];
    if (enabled != 1) {
        return 1;
    }
    SetUp(static_cast<int>(std::min(std::max(static_cast<float>(params[VP_PARAM_DELAY_RANGE]), 15.0f), 100.0f)),
          600.0f, 3900.0f);
    suppressionGain.assign(static_cast<size_t>(bins), 0.0f);
    fastResidualEcho.assign(static_cast<size_t>(bins), 0.0f);
    stateCount = nearSpeechFrames = 0;
    echoEnergy = micEnergy = 0.0f;
    return 1;
}

void VPAEC::Release()
{
    FreeArrays();
    std::vector<float>().swap(suppressionGain);
    std::vector<float>().swap(fastResidualEcho);
}

void VPAEC::SmoothErrPower(InterParameters *record) const
{
    const float *p = record->errPower;
    float *s = record->errPowerSmooth;
    const int b = bins;
    s[1] = 0.5f * p[1] + 0.3f * p[2] + 0.2f * p[3];
    s[2] = 0.2f * p[1] + 0.3f * p[2] + 0.3f * p[3] + 0.2f * p[4];
    s[b - 1] = 0.5f * p[b - 1] + 0.3f * p[b - 2] + 0.2f * p[b - 3];
    s[b - 2] = 0.2f * p[b - 1] + 0.3f * p[b - 2] + 0.3f * p[b - 3] + 0.2f * p[b - 4];
    // The weights sum to 1 in every row, and the narrower rows at both ends keep bin 0 and
    // anything past the last bin from being read.
    for (int k = 3; k <= b - 3; ++k) {
        s[k] = 0.15f * p[k - 2] + 0.2f * p[k - 1] + 0.3f * p[k] + 0.2f * p[k + 1] + 0.15f * p[k + 2];
    }
}

void VPAEC::Process(InterParameters *record, const VLDSU_CPX *mic, const VLDSU_CPX *ref, VLDSU_CPX *out)
{
    if (enabled != 1) {
        record->echoFreeState = 1;
        record->echoFreeFrame = 1;
        for (int k = 0; k < bins; ++k) {
            out[k] = mic[k];
            record->echoGain[k] = 1.0f;
            record->errPower[k] = record->micPower[k] = VP_Abs2(out[k]);
        }
        SmoothErrPower(record);
        record->echoResidual = slowResidualEcho.data();
        return;
    }
    TakeFrame(mic, ref, record->micPower);
    EchoCanceling(record, out);
    EchoStateCalculate(record);
    EchoSuppression(record);
}

void VPAEC::EchoCanceling(InterParameters *record, VLDSU_CPX *out)
{
    CancelAndChoose(record, out);
    SmoothErrPower(record);
}

void VPAEC::EchoStateCalculate(InterParameters *record)
{
    float em = 0.0f;
    float ee = 0.0f;
    for (int k = stateBandStart; k <= stateBandEnd; ++k) {
        em += micFramePower[k];
        ee += echoPower[k];
    }
    echoEnergy = 0.5f * echoEnergy + ee;
    micEnergy = 0.5f * micEnergy + em;
    // The halved carry-over lets a steady level settle at twice its frame value on both sides, so
    // the 10 percent test is unaffected; the small constant makes silence count as echo-free.
    const float threshold = 0.1f * (micEnergy + 1e-4f);
    if (record->echoFreeState == 1) {
        if (echoEnergy > threshold) {
            ++stateCount;
            record->echoFreeFrame = 0;
        } else {
            stateCount = 0;
            record->echoFreeFrame = 1;
        }
        // Three echo frames in a row leave the echo-free state and twenty quiet ones restore it;
        // one contrary frame restarts the count.
        if (stateCount >= 3) {
            stateCount = 0;
            record->echoFreeState = 0;
        }
        nearSpeechFrames = 0;
    } else {
        if (echoEnergy < threshold) {
            ++stateCount;
            record->echoFreeFrame = 1;
        } else {
            stateCount = 0;
            record->echoFreeFrame = 0;
        }
        if (stateCount >= 20) {
            stateCount = 0;
            record->echoFreeState = 1;
        }
        nearSpeechFrames = record->speechProb > 0.4f ? nearSpeechFrames + 1 : 0;
    }
}

void VPAEC::EchoSuppression(InterParameters *record)
{
    const float *err = record->errPower;
    if (record->echoFreeFrame == 0) {
        UpdateEchoRatio(err);
    }
    // echoRatio does not exceed 1, so the factor lies between 2 and 4.5: a ratio of 0.5 gives 2, a
    // ratio of 1 gives 4.5.
    const float over = VLDSU_Max(5.0f * echoRatio - 0.5f, 2.0f);
    const bool limitToFrame = record->echoFreeFrame == 0 && record->echoFreeState == 1;
    for (int k = 0; k < bins; ++k) {
        const float m = VLDSU_Min(over * echoPower[k], 2.0f * err[k]);
        fastResidualEcho[k] = VLDSU_Max(0.75f * fastResidualEcho[k], m);
        slowResidualEcho[k] = VLDSU_Max(0.9f * slowResidualEcho[k], m);
        const float b = err[k];
        residualSmooth[k] = 0.75f * residualSmooth[k] + 0.25f * b;
        residualEchoSmooth[k] = 0.75f * residualEchoSmooth[k] + 0.25f * VLDSU_Min(b, fastResidualEcho[k]);
        // Smoothed error 4 over smoothed echo 1 gives g = 3 and a gain of 0.75; an error that is
        // all echo falls to the 0.001 floor.
        float g = VLDSU_Max(0.001f, (residualSmooth[k] + 1e-5f) / (residualEchoSmooth[k] + 1e-10f) - 1.0f);
        if (limitToFrame) {
            g = VLDSU_Min(g, VLDSU_Max(0.001f, (b + 1e-5f) / (VLDSU_Min(b, fastResidualEcho[k]) + 1e-10f) - 1.0f));
        }
        suppressionGain[k] = g / (g + 1.0f);
        record->echoGain[k] = suppressionGain[k];
    }
    // The slower decay is used unless the frame is echo-free and either the state is too or speech
    // has lasted more than three frames.
    const bool slow = record->echoFreeFrame == 0 || (record->echoFreeState == 0 && nearSpeechFrames <= 3);
    record->echoResidual = slow ? slowResidualEcho.data() : fastResidualEcho.data();
}

}  // namespace dodada::voice_proc
