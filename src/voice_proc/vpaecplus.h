// The second echo canceller: its reference is the microphone's own spectrum
// 49 frames earlier, so with the shared delay machinery it removes what
// repeats an earlier stretch of the captured signal 49 to 98 frames later,
// and suppresses the rest with a gain rule it applies to its output itself.
#ifndef DODADA_VOICE_PROC_VPAECPLUS_H
#define DODADA_VOICE_PROC_VPAECPLUS_H

#include "voice_proc/vpaec_core.h"

namespace dodada::voice_proc {

class VPAECPLUS : public VPAECCore {
public:
    VPAECPLUS(int sampleRate, int fftSize, int frameLen) : VPAECCore(sampleRate, fftSize, frameLen) {}

    // Reads params[8] (on when 1; anything else is stored as 0). Always 1.
    int Initialize(const int *params);
    void Release();
    // One frame of mic into out (`bins` values each); nothing when off.
    void Process(InterParameters *record, const VLDSU_CPX *mic, VLDSU_CPX *out);

    void EchoCanceling(InterParameters *record, VLDSU_CPX *out);
    void EchoSuppression(InterParameters *record, const VLDSU_CPX *mic, VLDSU_CPX *out);

    bool Enabled() const { return enabled == 1; }

private:
    static constexpr int kRingDepth = 50;

    std::vector<VLDSU_CPX> micRing;
    int ringDepth = kRingDepth;
    int ringSlot = 0;
};

}  // namespace dodada::voice_proc

#endif
