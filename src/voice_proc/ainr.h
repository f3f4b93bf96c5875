// Neural noise suppressor: for every 10 ms frame at 16 kHz a causal
// convolutional recurrent network (gated-convolution encoder with
// frequency-transformation blocks, two layers of grouped GRUs, gated
// transposed-convolution decoder with skips) turns the 257-bin spectrum into
// a gain mask. Its weights are constant tables of the library
// (ainr_weights.h); the instance ("handle") lives in caller memory and the
// step works in a caller's scratch area, so nothing is allocated per frame.
#ifndef DODADA_VOICE_PROC_AINR_H
#define DODADA_VOICE_PROC_AINR_H

#include "dodada/export.h"

#include <cstdint>

namespace dodada::voice_proc {

constexpr int kAinrBins = 257;
constexpr int kAinrSpectrumFloats = 2 * kAinrBins;
constexpr int kAinrRingCount = 16;
constexpr int kAinrRingFloats = 56746;  // 2 x the sum of BUFFER_LEN
constexpr int kAinrHandleBytes = 402512;
constexpr int kAinrScratchBytes = 4000000;
constexpr int kAinrGruUnits = 85;

// Per-convolution configuration (value/gate pairs; encoder 1..4, decoder 2..5).
extern const int PARA_TRANSPOSE[16];
extern const int PARA_INCHANNELS[16];
extern const int PARA_OUTCHANNELS[16];
extern const int PARA_HEIGHT[16];
extern const int PARA_WIDTH[16];
// Per-frame length of each ring of time context.
extern const int BUFFER_LEN[16];
// Gated frequency-transformation blocks, six entries per block.
extern const int PARA_GATE_FTB_INCHANNELS[24];
extern const int PARA_GATE_FTB_OUTCHANNELS[24];
extern const int PARA_GATE_FTB_HEIGHT[24];
extern const int PARA_GATE_FTB_DATAOUT_LEN[24];
// The ungated variant (configured, not used by the step).
extern const int PARA_FTB_INCHANNELS[12];
extern const int PARA_FTB_OUTCHANNELS[12];
extern const int PARA_FTB_HEIGHT[12];
extern const int PARA_FTB_DATAOUT_LEN[12];

struct AinrConvEntry {
    int transposed;
    const float *kernel;
    const float *bias;
    int inChannels;
    int outChannels;
    int outLength;
    int dilation[2];    // frequency, time
    int kernelSize[2];  // time, frequency
    int stride[2];      // frequency, time
    int padding[2];     // frequency, time
    int inHeight;
    int inWidth;
};

struct AinrGruCell {
    int activation;  // 0 sigmoid, 2 tanh; 0 between uses
    int inputSize;
    int stateSize;
    const float *gatesKernel;
    const float *candidateKernel;
    const float *gatesBias;
    const float *candidateBias;
    float state[89];
};

struct AinrRing {
    int length;  // 2 x BUFFER_LEN
    int slots;   // 2
    int writePos;
    int readPos;
    float *storage;  // element i of slot s at 2i + s
};

struct AinrGateLayer {
    AinrConvEntry *value;
    AinrConvEntry *gate;
};

struct AinrFtbBlock {
    AinrConvEntry *entries[6];  // attention 1x1, attention 1-D, output 1x1 (value, gate each)
    const float *freqWeight;    // F x F, row = output frequency
    int channels;
    int height;
};

struct AinrGruLayer {
    AinrGruCell *cells[2];
};

// The instance. Caller memory of kAinrHandleBytes, 4-byte aligned; filled by
// AudioVoiceVqeAinrInit and not to be moved afterwards (it points into itself).
struct AinrHandle {
    float ringStorage[kAinrRingFloats];
    int forwardCount;
    float history[2][kAinrSpectrumFloats];
    int historySlot;
    float channelArea[2056];
    AinrRing rings[kAinrRingCount];
    AinrConvEntry conv[16];
    AinrConvEntry ftb[12];
    AinrConvEntry gateFtb[24];
    AinrGruCell cells[4];
    AinrGateLayer gateConvLayers[8];
    AinrFtbBlock ftbBlocks[4];
    AinrFtbBlock gateFtbBlocks[4];
    AinrConvEntry encoderConv5;
    AinrGruLayer gruLayers[2];
    int layerCount;
    int layers[15];
};

static_assert(sizeof(AinrHandle) <= kAinrHandleBytes, "the instance fits the size reported for one channel");

struct AinrMatrix {
    float *data;
    int rows;
    int cols;
};

// 402,512 for one channel, -3 for any other count.
int AudioVoiceVqeAinrGetSize(int channels);
// -20 null memory, -21 memory not 4-byte aligned, -22 count other than 1, else 0.
int AudioVoiceVqeAinrInitCheckInput(const void *memory, int channels);
// Zero-fills the instance and builds its configuration; 0.
int AudioVoiceVqeAinrInit(void *handle, int channels);
// One frame: spectrum (514 floats: re, im of bins 0..256) in and out, mask
// (257 floats) out, scratch of kAinrScratchBytes. 0, or -13 for a null handle.
int AudioVoiceVqeAinrApply(void *handle, float *spectrum, float *mask, void *scratch);
void AudioVoiceVqeAinrForward10ms(AinrHandle *handle, float *spectrum, float *mask, void *scratch);

// Layer functions used by the step.
void AudioVqeVoiceAinrUpdateDataRingBufferV2(AinrHandle *handle, int ring, const float *frame);
void AudioVqeVoiceAinrMergeRingBufferV2(AinrHandle *handle, int ring, const float *frame, float *out);
void AudioVqeVoiceAinrConv2dForward(const AinrConvEntry *entry, const float *input, float *output,
                                               float *work);
void AudioVqeVoiceAinrTransposeConv2dForward(const AinrConvEntry *entry, const float *input, float *output,
                                                        float *work, AinrHandle *handle, int ring);
void AudioVoiceVqeAinrGateFtbForwardV2(const float *input, float *output, const AinrFtbBlock *block,
                                                  float *work);
void AudioVqeVoiceAinrDnnGruForward(AinrGruCell *cell, const float *input, float *output, float *work);
void AudioVqeVoiceAinrGemmNt(const AinrMatrix &a, const AinrMatrix &b, AinrMatrix &out);
void AudioVqeVoiceAinrGemmB(int transA, const AinrMatrix &a, int transB, const AinrMatrix &b,
                                       AinrMatrix &out);
void AudioVqeVoiceAinrDnnActivation(const float *input, int kind, int n, float *output);
void AudioVqeVoiceAinrDnnVecSigmoid(const float *input, int n, float *output);
void AudioVqeVoiceAinrDnnVecTanh(const float *input, int n, float *output);
float AudioVqeVoiceAinrExpfc(float x);
float AudioVqeVoiceAinrLogfc(float x);
void AudioVqeVoiceAinrCommonVecSetFloat(float *buffer, int n, float value);
void AudioVqeVoiceCommonVecSetInt8(int8_t *buffer, int n, int8_t value);

}  // namespace dodada::voice_proc

#endif
