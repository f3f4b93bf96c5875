#include "voice_proc/vpaecplus.h"

#include "voice_proc/vp_vector.h"

#include <algorithm>

namespace dodada::voice_proc {

namespace {
constexpr int kPlusDelays = 50;
}  // namespace

int VPAECPLUS::Initialize(const int *params)
{
    slowResidualEcho.assign(static_cast<size_t>(bins), 0.0f);
    enabled = params[VP_PARAM_AEC_PLUS_ON] == 1 ? 1 : 0;
    if (enabled != 1) {
        return 1;
    }
    ringDepth = kRingDepth;
    ringSlot = 0;
    micRing.assign(static_cast<size_t>(ringDepth * bins), VLDSU_CPX());
    // The state band ends at the last bin where 7500 Hz lies beyond it (8 kHz).
    SetUp(kPlusDelays, 100.0f, 7500.0f);
    return 1;
}

void VPAECPLUS::Release()
{
    FreeArrays();
    std::vector<VLDSU_CPX>().swap(micRing);
}

void VPAECPLUS::Process(InterParameters *record, const VLDSU_CPX *mic, VLDSU_CPX *out)
{
    if (enabled != 1) {
        return;
    }
    std::copy(mic, mic + bins, micRing.begin() + static_cast<std::ptrdiff_t>(ringSlot * bins));
    ringSlot = (ringSlot + 1) % ringDepth;
    // The oldest row: the microphone of 49 frames ago (zeros at first).
    const VLDSU_CPX *reference = &micRing[static_cast<size_t>(ringSlot * bins)];
    TakeFrame(mic, reference, nullptr);
    EchoCanceling(record, out);
    EchoSuppression(record, mic, out);
}

void VPAECPLUS::EchoCanceling(InterParameters *record, VLDSU_CPX *out) { CancelAndChoose(record, out); }

void VPAECPLUS::EchoSuppression(InterParameters *record, const VLDSU_CPX *mic, VLDSU_CPX *out)
{
    const float *err = record->errPower;
    UpdateEchoRatio(err);
    const float over = VLDSU_Max(5.0f * echoRatio - 0.5f, 2.0f);
    for (int k = 0; k < bins; ++k) {
        slowResidualEcho[k] = VLDSU_Max(0.9f * slowResidualEcho[k], VLDSU_Min(over * echoPower[k], 2.0f * err[k]));
    }
    if (echoRatio > 0.5f) {
        const float keep = 0.9f;
        const float take = 1.0f - keep;
        for (int k = 0; k < bins; ++k) {
            const float p = err[k];
            residualSmooth[k] = keep * residualSmooth[k] + take * p;
            residualEchoSmooth[k] = keep * residualEchoSmooth[k] + take * VLDSU_Min(p, slowResidualEcho[k]);
            const float g = VLDSU_Max(0.001f, (residualSmooth[k] + 1e-5f) / (residualEchoSmooth[k] + 1e-10f) - 1.0f);
            record->echoGain[k] = g / (g + 1.0f);
            out[k].realPart *= record->echoGain[k];
            out[k].imagPart *= record->echoGain[k];
        }
    } else if (echoRatio < 0.2f) {
        std::copy(mic + 1, mic + bins, out + 1);
    }
}

}  // namespace dodada::voice_proc
