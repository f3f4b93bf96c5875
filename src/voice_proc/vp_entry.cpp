// The voice processor's entry points: one instance per direction behind a
// flag, created by Initialize and destroyed by Release.
#include "voice_proc/voice_processor.h"

using dodada::voice_proc::VoiceProcessor;

namespace {

// The flag is tested before the pointer: a running instance answers 1 even for null params, while
// a null on a stopped direction returns 0 and creates nothing.
int Start(VoiceProcessor *&instance, unsigned char &flag, const int *params)
{
    if (flag != 0) {
        return 1;
    }
    if (params == nullptr) {
        return 0;
    }
    flag = 1;
    // The sample rate alone fixes the geometry; the other parameters are read by Initialize.
    const dodada::voice_proc::VPFrameGeometry g = dodada::voice_proc::VP_GeometryForRate(params[0]);
    instance = new VoiceProcessor(g.sampleRate, g.fftSize, g.frameLen);
    return instance->Initialize(params) == 1 ? 1 : 0;
}

// Does nothing on a stopped direction, so a repeated release is harmless. Clearing the flag lets
// the next Start build a new instance with new parameters.
void Stop(VoiceProcessor *&instance, unsigned char &flag)
{
    if (flag == 0) {
        return;
    }
    instance->Release();
    delete instance;
    instance = nullptr;
    flag = 0;
}

void Run(VoiceProcessor *instance, unsigned char flag, const short *mic, const short *ref, short *out)
{
    // On a stopped direction out keeps its old contents.
    if (flag != 0) {
        instance->Process(mic, ref, out);
    }
}

}  // namespace

extern "C" {

VoiceProcessor *vp_ = nullptr;
VoiceProcessor *vpdn_ = nullptr;
unsigned char InitFlag = 0;
unsigned char InitFlagDown = 0;

int Initialize(int *params) { return Start(vp_, InitFlag, params); }
void Process(short *mic, short *ref, short *out) { Run(vp_, InitFlag, mic, ref, out); }
void Release(void) { Stop(vp_, InitFlag); }

int InitializeDown(int *params) { return Start(vpdn_, InitFlagDown, params); }
void ProcessDown(short *mic, short *ref, short *out) { Run(vpdn_, InitFlagDown, mic, ref, out); }
void ReleaseDown(void) { Stop(vpdn_, InitFlagDown); }

const char *GetSDKVersion(void) { return "DSU_VP_2_0_2020_08_25"; }
}
