/*
 * Runs a convolutional and recurrent network on one spectrum per call and turns the result into a
 * gain for each frequency bin, applied to the spectrum of the previous call. AudioVoiceVqeAinrInit
 * lays a handle out in the caller's memory and must run before AudioVoiceVqeAinrApply on the same
 * block. A frame goes through log magnitudes, gated encoder convolutions with attention blocks,
 * two GRU layers and decoder convolutions that also read stored encoder maps. Rings, GRU states
 * and spectrum history in the handle carry the past, so frames must come in order and calls on one
 * handle must not overlap.
 */
#include "voice_proc/ainr.h"

#include "voice_proc/ainr_weights.h"

#include <cmath>
#include <cstring>

namespace dodada::voice_proc {

// Entries 0..7: encoder convolutions 1..4 (value, gate); 8..15: decoder
// transposed convolutions 2..5.
const int PARA_TRANSPOSE[16] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1};
// Decoder inputs are the running map with an equally large encoder map appended, hence the doubled
// counts: 20 is 10 + 10, 32 is 16 + 16, 24 is 12 + 12 and 16 is 8 + 8.
const int PARA_INCHANNELS[16] = {1, 1, 8, 8, 12, 12, 16, 16, 20, 20, 32, 32, 24, 24, 16, 16};
const int PARA_OUTCHANNELS[16] = {8, 8, 12, 12, 16, 16, 20, 20, 16, 16, 12, 12, 8, 8, 1, 1};
// Each encoder layer takes a height h to (h - 1) / 2 + 1, so 257 becomes 129, then 65, 33 and 17.
// Each decoder layer goes back with 2h - 1, so 17 becomes 33 and at last 257.
const int PARA_HEIGHT[16] = {257, 257, 129, 129, 65, 65, 33, 33, 17, 17, 33, 33, 65, 65, 129, 129};
// Three frames: the two held in a ring and the current one.
const int PARA_WIDTH[16] = {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3};
// Floats per frame in each ring. Rings 0 to 7 hold feature maps, such as 12 x 65 = 780 in ring 3.
// Rings 8 to 15 hold the decoders' kernel products, nine per output channel and input row, such as
// 16 x 9 x 17 = 2448. A changed layer size must be carried over here too.
const int BUFFER_LEN[16] = {257, 1032, 1032, 780, 528, 528, 340, 170, 2448, 2448, 3564, 3564, 4680, 4680, 1161, 1161};
// Per block (8 x 129, 16 x 33, 16 x 33, 8 x 129): attention 1x1 value and
// gate, attention 1-D value and gate, output 1x1 value and gate.
const int PARA_GATE_FTB_INCHANNELS[24] = {8, 8, 1, 1, 16, 16, 16, 16, 1, 1, 32, 32,
                                          16, 16, 1, 1, 32, 32, 8, 8, 1, 1, 16, 16};
const int PARA_GATE_FTB_OUTCHANNELS[24] = {5, 5, 8, 8, 8, 8, 5, 5, 16, 16, 16, 16,
                                           5, 5, 16, 16, 16, 16, 5, 5, 8, 8, 8, 8};
// The 1-D attention entries see the five 1x1 output maps as one column: 5 x 129 = 645 and 5 x 33 =
// 165.
const int PARA_GATE_FTB_HEIGHT[24] = {129, 129, 645, 645, 129, 129, 33, 33, 165, 165, 33, 33,
                                      33, 33, 165, 165, 33, 33, 129, 129, 645, 645, 129, 129};
const int PARA_GATE_FTB_DATAOUT_LEN[24] = {645, 645, 1032, 1032, 1032, 1032, 165, 165, 528, 528, 528, 528,
                                           165, 165, 528, 528, 528, 528, 645, 645, 1032, 1032, 1032, 1032};
// The same sizes as the gated tables above, with one entry in place of each value and gate pair.
const int PARA_FTB_INCHANNELS[12] = {8, 1, 16, 16, 1, 32, 16, 1, 32, 8, 1, 16};
const int PARA_FTB_OUTCHANNELS[12] = {5, 8, 8, 5, 16, 16, 5, 16, 16, 5, 8, 8};
const int PARA_FTB_HEIGHT[12] = {129, 645, 129, 33, 165, 33, 33, 165, 33, 129, 645, 129};
const int PARA_FTB_DATAOUT_LEN[12] = {645, 1032, 1032, 165, 528, 528, 165, 528, 528, 645, 1032, 1032};

namespace {

// Offsets in floats into the caller's scratch memory. The merge area has room for 5000; the
// largest merged map, three frames of 8 x 129, takes 3096.
constexpr int kScratchA = 0;
constexpr int kScratchB = 30000;
constexpr int kScratchMerge = 60000;
constexpr int kScratchWork = 65000;
constexpr int kEncoderFrames = 3;

// Rounds up to the handle's alignment: with an alignment of 8, an address ending in 4 moves up by
// 4 bytes. Init and Apply must both go through here to find the same record.
AinrHandle *HandleAt(void *memory)
{
    auto address = reinterpret_cast<std::uintptr_t>(memory);
    address = (address + alignof(AinrHandle) - 1) & ~(static_cast<std::uintptr_t>(alignof(AinrHandle)) - 1);
    return reinterpret_cast<AinrHandle *>(address);
}

// The index order differs between the arrays: kernelSize has time first and frequency second,
// while stride, padding and dilation have frequency first.
void SetGeometry(AinrConvEntry &e, int kernelTime, int kernelFreq, int strideFreq, int padFreq, int padTime)
{
    e.dilation[0] = e.dilation[1] = 1;
    e.kernelSize[0] = kernelTime;
    e.kernelSize[1] = kernelFreq;
    e.stride[0] = strideFreq;
    e.stride[1] = 1;
    e.padding[0] = padFreq;
    e.padding[1] = padTime;
}

struct Weights {
    const float *kernel;
    const float *bias;
};

// The value (K1, B1) and gate (K2, B2) tables of the 16 convolution entries.
const Weights kConvWeights[16] = {
    {AUDIO_VOICE_VQE_AINR_ENCODER_C1_K1, AUDIO_VOICE_VQE_AINR_ENCODER_C1_B1},
    {AUDIO_VOICE_VQE_AINR_ENCODER_C1_K2, AUDIO_VOICE_VQE_AINR_ENCODER_C1_B2},
    {AUDIO_VOICE_VQE_AINR_ENCODER_C2_K1, AUDIO_VOICE_VQE_AINR_ENCODER_C2_B1},
    {AUDIO_VOICE_VQE_AINR_ENCODER_C2_K2, AUDIO_VOICE_VQE_AINR_ENCODER_C2_B2},
    {AUDIO_VOICE_VQE_AINR_ENCODER_C3_K1, AUDIO_VOICE_VQE_AINR_ENCODER_C3_B1},
    {AUDIO_VOICE_VQE_AINR_ENCODER_C3_K2, AUDIO_VOICE_VQE_AINR_ENCODER_C3_B2},
    {AUDIO_VOICE_VQE_AINR_ENCODER_C4_K1, AUDIO_VOICE_VQE_AINR_ENCODER_C4_B1},
    {AUDIO_VOICE_VQE_AINR_ENCODER_C4_K2, AUDIO_VOICE_VQE_AINR_ENCODER_C4_B2},
    {AUDIO_VOICE_VQE_AINR_DECODER_C2_K1, AUDIO_VOICE_VQE_AINR_DECODER_C2_B1},
    {AUDIO_VOICE_VQE_AINR_DECODER_C2_K2, AUDIO_VOICE_VQE_AINR_DECODER_C2_B2},
    {AUDIO_VOICE_VQE_AINR_DECODER_C3_K1, AUDIO_VOICE_VQE_AINR_DECODER_C3_B1},
    {AUDIO_VOICE_VQE_AINR_DECODER_C3_K2, AUDIO_VOICE_VQE_AINR_DECODER_C3_B2},
    {AUDIO_VOICE_VQE_AINR_DECODER_C4_K1, AUDIO_VOICE_VQE_AINR_DECODER_C4_B1},
    {AUDIO_VOICE_VQE_AINR_DECODER_C4_K2, AUDIO_VOICE_VQE_AINR_DECODER_C4_B2},
    {AUDIO_VOICE_VQE_AINR_DECODER_C5_K1, AUDIO_VOICE_VQE_AINR_DECODER_C5_B1},
    {AUDIO_VOICE_VQE_AINR_DECODER_C5_K2, AUDIO_VOICE_VQE_AINR_DECODER_C5_B2},
};

// entries alternates value and gate tables in the order attention 1x1, attention 1-D, output 1x1;
// freq is the square matrix that mixes the frequency rows.
struct BlockWeights {
    Weights entries[6];
    const float *freq;
};

#define DODADA_AINR_BLOCK(P)                                                                               \
    {{{P##_TFA_CONV1X1_K1, P##_TFA_CONV1X1_B1},                                                            \
      {P##_TFA_CONV1X1_K2, P##_TFA_CONV1X1_B2},                                                            \
      {P##_TFA_CONV1D_K1, P##_TFA_CONV1D_B1},                                                              \
      {P##_TFA_CONV1D_K2, P##_TFA_CONV1D_B2},                                                              \
      {P##_OUT_CONV1X1_2_K1, P##_OUT_CONV1X1_2_B1},                                                        \
      {P##_OUT_CONV1X1_2_K2, P##_OUT_CONV1X1_2_B2}},                                                       \
     P##_FREQ_FC_W}

// The order must match the block index used in InitFtbLists: blocks 0 and 1 serve the encoder, 2
// and 3 the decoder.
const BlockWeights kBlockWeights[4] = {
    DODADA_AINR_BLOCK(AUDIO_VOICE_VQE_AINR_ENCODER_FTB_1),
    DODADA_AINR_BLOCK(AUDIO_VOICE_VQE_AINR_ENCODER_FTB_2),
    DODADA_AINR_BLOCK(AUDIO_VOICE_VQE_AINR_DECODER_FTB_3),
    DODADA_AINR_BLOCK(AUDIO_VOICE_VQE_AINR_DECODER_FTB_4),
};
#undef DODADA_AINR_BLOCK

void InitConvList(AinrHandle &h)
{
    for (int i = 0; i < 16; ++i) {
        AinrConvEntry &e = h.conv[i];
        e.transposed = PARA_TRANSPOSE[i];
        e.inChannels = PARA_INCHANNELS[i];
        e.outChannels = PARA_OUTCHANNELS[i];
        e.inHeight = PARA_HEIGHT[i];
        e.inWidth = PARA_WIDTH[i];
        SetGeometry(e, 3, 3, 2, 1, e.transposed != 0 ? 2 : 0);
        // Entry 0 gives 8 x 129 = 1032 floats, and entry 8 gives 16 x 33 = 528. GatedConv and
        // TransposeGateconv2dForward rely on this length to split their work area.
        e.outLength = e.transposed != 0 ? e.outChannels * (2 * e.inHeight - 1)
                                         : e.outChannels * ((e.inHeight - 1) / 2 + 1);
        e.kernel = kConvWeights[i].kernel;
        e.bias = kConvWeights[i].bias;
    }
    // The last encoder convolution has no gate and a stride of 1, so the height stays 17 and just
    // the channels drop from 20 to 10.
    AinrConvEntry &c5 = h.encoderConv5;
    c5.inChannels = 20;
    c5.outChannels = 10;
    c5.inHeight = 17;
    c5.inWidth = 3;
    SetGeometry(c5, 3, 3, 1, 1, 0);
    c5.outLength = 10 * 17;
    c5.kernel = AUDIO_VOICE_VQE_AINR_ENCODER_C5_K1;
    c5.bias = AUDIO_VOICE_VQE_AINR_ENCODER_C5_B1;
}

// An FTB entry of kind 0 (attention 1x1), 1 (attention 1-D) or 2 (output 1x1).
void InitFtbEntry(AinrConvEntry &e, int kind, int in, int out, int height, int outLength, const Weights &w)
{
    e.transposed = 0;
    e.inChannels = in;
    e.outChannels = out;
    e.inHeight = height;
    e.inWidth = 1;
    e.outLength = outLength;
    if (kind == 1) {
        // A kernel of 9, a step of 5 and a padding of 2 yield one output per frequency row: (645 +
        // 4 - 8 - 1) / 5 + 1 = 129. Each window covers the row's own five values and two more on
        // either side.
        SetGeometry(e, 1, 9, 5, 2, 0);
    } else {
        SetGeometry(e, 1, 1, 1, 0, 0);
    }
    e.kernel = w.kernel;
    e.bias = w.bias;
}

void InitFtbLists(AinrHandle &h)
{
    for (int i = 0; i < 12; ++i) {
        const int block = i / 3;
        const int kind = i % 3;
        // Weights are stored in value and gate pairs, so 2 * kind picks the value table and skips
        // the gate.
        InitFtbEntry(h.ftb[i], kind, PARA_FTB_INCHANNELS[i], PARA_FTB_OUTCHANNELS[i], PARA_FTB_HEIGHT[i],
                     PARA_FTB_DATAOUT_LEN[i], kBlockWeights[block].entries[2 * kind]);
    }
    for (int i = 0; i < 24; ++i) {
        const int block = i / 6;
        // Entry 9, for example, is block 1, position 3: kind 1 with the gate weights.
        InitFtbEntry(h.gateFtb[i], (i % 6) / 2, PARA_GATE_FTB_INCHANNELS[i], PARA_GATE_FTB_OUTCHANNELS[i],
                     PARA_GATE_FTB_HEIGHT[i], PARA_GATE_FTB_DATAOUT_LEN[i], kBlockWeights[block].entries[i % 6]);
    }
    const int channels[4] = {8, 16, 16, 8};
    const int heights[4] = {129, 33, 33, 129};
    for (int b = 0; b < 4; ++b) {
        for (int j = 0; j < 6; ++j) {
            h.gateFtbBlocks[b].entries[j] = &h.gateFtb[6 * b + j];
        }
        for (int j = 0; j < 3; ++j) {
            h.ftbBlocks[b].entries[2 * j] = &h.ftb[3 * b + j];
            // These blocks have no gates, whereas AudioVoiceVqeAinrGateFtbForwardV2 reads every
            // gate entry. It must therefore be given gateFtbBlocks.
            h.ftbBlocks[b].entries[2 * j + 1] = nullptr;
        }
        h.gateFtbBlocks[b].freqWeight = h.ftbBlocks[b].freqWeight = kBlockWeights[b].freq;
        h.gateFtbBlocks[b].channels = h.ftbBlocks[b].channels = channels[b];
        h.gateFtbBlocks[b].height = h.ftbBlocks[b].height = heights[b];
    }
    // Layers 0 to 3 are the encoder and 4 to 7 the decoder; the layer numbers passed in
    // AudioVoiceVqeAinrForward10ms count this way.
    for (int l = 0; l < 8; ++l) {
        h.gateConvLayers[l].value = &h.conv[2 * l];
        h.gateConvLayers[l].gate = &h.conv[2 * l + 1];
    }
}

void InitGruList(AinrHandle &h)
{
    // The two cells of a layer share one set of weights but keep separate states, because each
    // handles its own 85 of the 170 features.
    for (int c = 0; c < 4; ++c) {
        AinrGruCell &cell = h.cells[c];
        const bool first = c < 2;
        cell.activation = 0;
        cell.inputSize = kAinrGruUnits;
        cell.stateSize = kAinrGruUnits;
        cell.gatesKernel = first ? AUDIO_VOICE_VQE_AINR_GRU1_RNN_GRU_CELL_GATES_KERNEL
                                 : AUDIO_VOICE_VQE_AINR_GRU2_RNN_GRU_CELL_GATES_KERNEL;
        cell.candidateKernel = first ? AUDIO_VOICE_VQE_AINR_GRU1_RNN_GRU_CELL_CANDIDATE_KERNEL
                                     : AUDIO_VOICE_VQE_AINR_GRU2_RNN_GRU_CELL_CANDIDATE_KERNEL;
        cell.gatesBias = first ? AUDIO_VOICE_VQE_AINR_GRU1_RNN_GRU_CELL_GATES_BIAS
                               : AUDIO_VOICE_VQE_AINR_GRU2_RNN_GRU_CELL_GATES_BIAS;
        cell.candidateBias = first ? AUDIO_VOICE_VQE_AINR_GRU1_RNN_GRU_CELL_CANDIDATE_BIAS
                                   : AUDIO_VOICE_VQE_AINR_GRU2_RNN_GRU_CELL_CANDIDATE_BIAS;
    }
    h.gruLayers[0].cells[0] = &h.cells[0];
    h.gruLayers[0].cells[1] = &h.cells[1];
    h.gruLayers[1].cells[0] = &h.cells[2];
    h.gruLayers[1].cells[1] = &h.cells[3];
}

void InitRings(AinrHandle &h)
{
    // Cuts one array into consecutive rings of two frames each. The 16 lengths add up to 28373, so
    // the storage must hold 56746 floats.
    float *next = h.ringStorage;
    for (int r = 0; r < kAinrRingCount; ++r) {
        h.rings[r].length = 2 * BUFFER_LEN[r];
        h.rings[r].slots = 2;
        h.rings[r].writePos = 0;
        h.rings[r].readPos = 0;
        h.rings[r].storage = next;
        next += h.rings[r].length;
    }
}

// The slot of ring r written by the previous frame once this frame's update
// is done (t - 1), or the one written by this frame (current).
void ReadSlot(const AinrHandle &h, int ring, bool current, float *out)
{
    const AinrRing &r = h.rings[ring];
    const int slot = current ? 1 - r.writePos : r.writePos;
    for (int i = 0; i < BUFFER_LEN[ring]; ++i) {
        // Slots are interleaved, with the two frames of one value side by side.
        out[i] = r.storage[2 * i + slot];
    }
}

// Needs n floats of work and leaves gate unchanged.
void GateInPlace(float *value, const float *gate, int n, float *work)
{
    AudioVqeVoiceAinrDnnVecSigmoid(gate, n, work);
    for (int i = 0; i < n; ++i) {
        value[i] *= work[i];
    }
}

// value (x) sigmoid(gate) of two ordinary convolutions.
void GatedConv(const AinrConvEntry *value, const AinrConvEntry *gate, const float *input, float *output, float *work)
{
    const int n = value->outLength;
    float *gateOut = work;
    float *rest = work + n;
    AudioVqeVoiceAinrConv2dForward(value, input, output, rest);
    // The input is read again after output has been written, so the two must not overlap. The gate
    // result sits at the start of work, and the convolutions get the part behind it.
    AudioVqeVoiceAinrConv2dForward(gate, input, gateOut, rest);
    GateInPlace(output, gateOut, n, rest);
}

// A ringed encoder layer: merge its input with the ring, update the ring,
// convolve the merged three frames.
void EncoderLayer(AinrHandle &h, int layer, int ring, const float *input, float *output, float *merge, float *work)
{
    // The merge has to come before the update, which overwrites the oldest frame. The other way
    // round, the current frame would appear twice and the oldest would be lost.
    AudioVqeVoiceAinrMergeRingBufferV2(&h, ring, input, merge);
    AudioVqeVoiceAinrUpdateDataRingBufferV2(&h, ring, input);
    GatedConv(h.gateConvLayers[layer].value, h.gateConvLayers[layer].gate, merge, output, work);
}

void TransposeGateconv2dForward(AinrHandle &h, const float *input, float *output, int layer, int valueRing,
                                int gateRing, float *work)
{
    // Value and gate need a ring each, because what is kept between frames is the product with
    // their own kernel and not the common input.
    const int n = h.gateConvLayers[layer].value->outLength;
    float *gateOut = work;
    float *rest = work + n;
    AudioVqeVoiceAinrTransposeConv2dForward(h.gateConvLayers[layer].value, input, output, rest, &h, valueRing);
    AudioVqeVoiceAinrTransposeConv2dForward(h.gateConvLayers[layer].gate, input, gateOut, rest, &h, gateRing);
    GateInPlace(output, gateOut, n, rest);
}

// The current map followed by a skip map, then the gated transposed
// convolution of the layer.
void DeConv(AinrHandle &h, const float *current, int currentLen, const float *skip, int skipLen, float *output,
            int layer, int firstRing, float *merge, float *work)
{
    // Maps are stored channel after channel, so appending the skip map simply adds its channels
    // behind the current ones.
    std::memcpy(merge, current, sizeof(float) * static_cast<size_t>(currentLen));
    std::memcpy(merge + currentLen, skip, sizeof(float) * static_cast<size_t>(skipLen));
    TransposeGateconv2dForward(h, merge, output, layer, firstRing, firstRing + 1, work);
}

// Row-major transpose of rows x cols into cols x rows.
void Transpose(const float *in, int rows, int cols, float *out)
{
    // Input and output must not overlap, as values would be overwritten before they are read.
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            out[c * rows + r] = in[r * cols + c];
        }
    }
}

void Gru(AinrHandle &h, const float *input, float *output, float *work)
{
    float *t = work;             // 170
    float *firstOut = work + 170;
    float *secondIn = work + 340;
    float *secondOut = work + 510;
    float *rest = work + 680;
    // Keeps the GRU input, which the first decoder layer reads back as its skip map in the same
    // call.
    AudioVqeVoiceAinrUpdateDataRingBufferV2(&h, 7, input);
    // Puts the ten channels of a row together, so the split at 85 divides the features by
    // frequency: the first cell gets rows 0 to 7 and half of row 8.
    Transpose(input, 10, 17, t);  // 17 x 10, frequency-major
    AudioVqeVoiceAinrDnnGruForward(h.gruLayers[0].cells[0], t, firstOut, rest);
    AudioVqeVoiceAinrDnnGruForward(h.gruLayers[0].cells[1], t + kAinrGruUnits, firstOut + kAinrGruUnits, rest);
    // Deals the outputs out alternately, so the first cell of the second layer gets values 0, 2, 4
    // and so on and the second cell 1, 3, 5. Each of them thus sees results from both halves.
    Transpose(firstOut, kAinrGruUnits, 2, secondIn);  // 85 x 2 -> 2 x 85
    AudioVqeVoiceAinrDnnGruForward(h.gruLayers[1].cells[0], secondIn, secondOut, rest);
    AudioVqeVoiceAinrDnnGruForward(h.gruLayers[1].cells[1], secondIn + kAinrGruUnits, secondOut + kAinrGruUnits,
                                   rest);
    Transpose(secondOut, 17, 10, output);  // 17 x 10 -> 10 x 17
}

}  // namespace

// Splits x into n * ln 2 + r, approximates e^r with a polynomial and multiplies by 2^n through the
// exponent bits. For x = 1, n is 1, r is about 0.307, the polynomial gives about 1.359, and
// doubling that gives about 2.718.
float AudioVqeVoiceAinrExpfc(float x)
{
    // The limit keeps n within -115 to 115, so adding it to the exponent field cannot run out of
    // the range of normal floats.
    x = x > 80.0f ? 80.0f : (x < -80.0f ? -80.0f : x);
    const int n = static_cast<int>(x * 1.442695f);
    const float r = x - static_cast<float>(n) * 0.6931472f;
    const float r2 = r * r;
    const float p = 1.0000001f * r + 1.0f + (0.1666657f * r + 0.5000006f) * r2 +
                    (0.008336937f * r + 0.04165989f + (0.00019578093f * r + 0.0014122663f) * r2) * (r2 * r2);
    uint32_t bits;
    std::memcpy(&bits, &p, sizeof(bits));
    // A negative n works as well: the unsigned sum wraps and so lowers the exponent.
    bits += static_cast<uint32_t>(n) << 23;
    float result;
    std::memcpy(&result, &bits, sizeof(result));
    return result;
}

// Splits x into m * 2^e with m from 1 up to 2 and returns a polynomial for ln m plus e * ln 2; for
// 8, m is 1 and e is 3, giving about 2.079. The sign bit is ignored, so x must be positive. Zero
// yields about -88 and not minus infinity.
float AudioVqeVoiceAinrLogfc(float x)
{
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof(bits));
    const int e = static_cast<int>((bits >> 23) & 0xFFu) - 127;
    const uint32_t mantissaBits = (bits & 0x007FFFFFu) | 0x3F800000u;
    float m;
    std::memcpy(&m, &mantissaBits, sizeof(m));
    const float m2 = m * m;
    return 5.1759124f * m - 2.295615f + (4.584459f * m - 5.686926f) * m2 +
           (0.844007f * m - 2.4707117f + (0.014127822f * m - 0.16525355f) * m2) * (m2 * m2) +
           static_cast<float>(e) * 0.6931472f;
}

// May run in place, as the GRU and the last encoder step do. The limit inside the exponential
// keeps the denominator finite for large negative input.
void AudioVqeVoiceAinrDnnVecSigmoid(const float *input, int n, float *output)
{
    for (int i = 0; i < n; ++i) {
        output[i] = 1.0f / (1.0f + AudioVqeVoiceAinrExpfc(-input[i]));
    }
}

void AudioVqeVoiceAinrDnnVecTanh(const float *input, int n, float *output)
{
    for (int i = 0; i < n; ++i) {
        output[i] = std::tanh(input[i]);
    }
}

void AudioVqeVoiceAinrDnnActivation(const float *input, int kind, int n, float *output)
{
    // Any kind other than 0 and 2 leaves output untouched.
    if (kind == 0) {
        AudioVqeVoiceAinrDnnVecSigmoid(input, n, output);
    } else if (kind == 2) {
        AudioVqeVoiceAinrDnnVecTanh(input, n, output);
    }
}

void AudioVqeVoiceAinrCommonVecSetFloat(float *buffer, int n, float value)
{
    for (int i = 0; i < n; ++i) {
        buffer[i] = value;
    }
}

void AudioVqeVoiceCommonVecSetInt8(int8_t *buffer, int n, int8_t value)
{
    for (int i = 0; i < n; ++i) {
        buffer[i] = value;
    }
}

// Adds a times the transpose of b to out and does not clear it first. Callers must fill out with
// zeros or with the bias, and the columns of a and b must match.
void AudioVqeVoiceAinrGemmNt(const AinrMatrix &a, const AinrMatrix &b, AinrMatrix &out)
{
    const int k = a.cols;
    for (int i = 0; i < a.rows; ++i) {
        const float *ar = a.data + static_cast<size_t>(i) * k;
        float *o = out.data + static_cast<size_t>(i) * out.cols;
        for (int j = 0; j < b.rows; ++j) {
            const float *br = b.data + static_cast<size_t>(j) * k;
            float s = 0.0f;
            for (int x = 0; x < k; ++x) {
                s += ar[x] * br[x];
            }
            o[j] += s;
        }
    }
}

void AudioVqeVoiceAinrGemmB(int transA, const AinrMatrix &a, int transB, const AinrMatrix &b, AinrMatrix &out)
{
    // Just this combination is carried out; with other flags out keeps its contents.
    if (transA == 0 && transB == 1) {
        AudioVqeVoiceAinrGemmNt(a, b, out);
    }
}

void AudioVqeVoiceAinrUpdateDataRingBufferV2(AinrHandle *handle, int ring, const float *frame)
{
    AinrRing &r = handle->rings[ring];
    for (int i = 0; i < BUFFER_LEN[ring]; ++i) {
        r.storage[2 * i + r.writePos] = frame[i];
    }
    // Both positions start at 0 and move together, so after an update each points at the older
    // frame, the next to be overwritten.
    r.writePos = (r.writePos + 1) % r.slots;
    r.readPos = (r.readPos + 1) % r.slots;
}

void AudioVqeVoiceAinrMergeRingBufferV2(AinrHandle *handle, int ring, const float *frame, float *out)
{
    const AinrRing &r = handle->rings[ring];
    // Gives each value three neighbours in time order: two frames ago, one frame ago, now. In the
    // first calls the past frames are the zeros left by Init.
    const int older = r.readPos;
    const int newer = 1 - r.readPos;
    for (int i = 0; i < BUFFER_LEN[ring]; ++i) {
        out[3 * i] = r.storage[2 * i + older];
        out[3 * i + 1] = r.storage[2 * i + newer];
        out[3 * i + 2] = frame[i];
    }
}

// Gathers each output position's input window into a row of work, then gets all outputs from one
// matrix product with the kernel. work needs outH * outW * inChannels * kernel size floats.
void AudioVqeVoiceAinrConv2dForward(const AinrConvEntry *e, const float *input, float *output, float *work)
{
    const int h = e->inHeight;
    const int w = e->inWidth;
    const int kt = e->kernelSize[0];
    const int kf = e->kernelSize[1];
    // Entry 0 gives (257 + 2 - 2 - 1) / 2 + 1 = 129 rows. Time has no padding, so three frames
    // give (3 - 2 - 1) / 1 + 1 = 1 column.
    const int outH = (h + 2 * e->padding[0] - e->dilation[0] * (kf - 1) - 1) / e->stride[0] + 1;
    const int outW = (w + 2 * e->padding[1] - e->dilation[1] * (kt - 1) - 1) / e->stride[1] + 1;
    const int positions = outH * outW;
    const int rows = e->inChannels * kf * kt;
    // im2col, one row per output position: (input channel, kernel row, kernel column).
    for (int oh = 0; oh < outH; ++oh) {
        for (int ow = 0; ow < outW; ++ow) {
            float *col = work + static_cast<size_t>(oh * outW + ow) * rows;
            for (int c = 0; c < e->inChannels; ++c) {
                for (int i = 0; i < kf; ++i) {
                    const int y = oh * e->stride[0] - e->padding[0] + i * e->dilation[0];
                    for (int j = 0; j < kt; ++j) {
                        const int x = ow * e->stride[1] - e->padding[1] + j * e->dilation[1];
                        // Positions in the padding have no input value and count as zero.
                        const bool inside = y >= 0 && y < h && x >= 0 && x < w;
                        *col++ = inside ? input[(c * h + y) * w + x] : 0.0f;
                    }
                }
            }
        }
    }
    // The product adds to what is there, so filling with the bias first both clears the output and
    // applies the bias.
    for (int o = 0; o < e->outChannels; ++o) {
        AudioVqeVoiceAinrCommonVecSetFloat(output + static_cast<size_t>(o) * positions, positions, e->bias[o]);
    }
    const AinrMatrix a{const_cast<float *>(e->kernel), e->outChannels, rows};
    const AinrMatrix b{work, positions, rows};
    AinrMatrix out{output, e->outChannels, positions};
    AudioVqeVoiceAinrGemmB(0, a, 1, b, out);
}

// Works for a 3 x 3 kernel and a frequency step of 2, whatever the entry's geometry fields say.
// Multiplies just the new frame by the kernel and takes the products of the two earlier frames
// from the ring, then sums them into overlapping output rows.
void AudioVqeVoiceAinrTransposeConv2dForward(const AinrConvEntry *e, const float *input, float *output, float *work,
                                             AinrHandle *handle, int ring)
{
    const int f = e->inHeight;
    const int outH = 2 * f - 1;
    const int rows = e->outChannels * 9;
    float *inT = work;                                        // f x in
    float *cols = inT + static_cast<size_t>(f) * e->inChannels;  // rows x f
    float *merged = cols + static_cast<size_t>(rows) * f;      // 3 per column value
    Transpose(input, e->inChannels, f, inT);
    AudioVqeVoiceAinrCommonVecSetFloat(cols, rows * f, 0.0f);
    const AinrMatrix a{const_cast<float *>(e->kernel), rows, e->inChannels};
    const AinrMatrix b{inT, f, e->inChannels};
    AinrMatrix c{cols, rows, f};
    // Yields a row of f values for every output channel, kernel row and kernel column.
    AudioVqeVoiceAinrGemmNt(a, b, c);
    AudioVqeVoiceAinrMergeRingBufferV2(handle, ring, cols, merged);
    AudioVqeVoiceAinrUpdateDataRingBufferV2(handle, ring, cols);
    // col2im: output row 2f + kf - 1 takes, for kt = 0, 1, 2, the column of
    // frame t - kt (merged slot 2 - kt).
    AudioVqeVoiceAinrCommonVecSetFloat(output, e->outChannels * outH, 0.0f);
    for (int o = 0; o < e->outChannels; ++o) {
        float *out = output + static_cast<size_t>(o) * outH;
        for (int kfi = 0; kfi < 3; ++kfi) {
            for (int kti = 0; kti < 3; ++kti) {
                // Skips whole merged rows of 3f floats and then picks the frame. With f = 17,
                // channel 1, kernel row 2 and time 0 this is row 15, so the offset is 15 * 51 + 2
                // = 767.
                const float *src = merged + static_cast<size_t>((o * 3 + kfi) * 3 + kti) * f * 3 + (2 - kti);
                for (int fi = 0; fi < f; ++fi) {
                    // Even output rows get one kernel row, odd ones the sum of two neighbours.
                    // Rows -1 and 2f - 1 fall outside the map and are dropped, which leaves 2f - 1
                    // rows.
                    const int row = 2 * fi + kfi - 1;
                    if (row >= 0 && row < outH) {
                        out[row] += src[3 * fi];
                    }
                }
            }
        }
        for (int row = 0; row < outH; ++row) {
            out[row] += e->bias[o];
        }
    }
}

// Weights the input with an attention map, lets every frequency row draw on all the others through
// a full matrix, and then merges that result with the untouched input.
void AudioVoiceVqeAinrGateFtbForwardV2(const float *x, float *output, const AinrFtbBlock *block, float *work)
{
    const int ch = block->channels;
    const int f = block->height;
    float *a = work;                              // 5 x f
    float *s = a + 5 * f;                         // 5f (f x 5)
    float *b = s + 5 * f;                         // ch x f
    float *z = b + ch * f;                        // f x ch
    float *cat = z + ch * f;                      // 2ch x f
    float *rest = cat + 2 * ch * f;
    GatedConv(block->entries[0], block->entries[1], x, a, rest);
    // Brings the five values of one frequency row together, so that the 1-D convolution with its
    // step of 5 moves on by one row at a time.
    Transpose(a, 5, f, s);
    GatedConv(block->entries[2], block->entries[3], s, b, rest);
    for (int i = 0; i < ch * f; ++i) {
        b[i] *= x[i];  // y = x (x) b
    }
    // z[f][c] = sum_k W[f][k] y[c][k]: W times y transposed.
    AudioVqeVoiceAinrCommonVecSetFloat(z, f * ch, 0.0f);
    const AinrMatrix w{const_cast<float *>(block->freqWeight), f, f};
    const AinrMatrix y{b, ch, f};
    AinrMatrix zm{z, f, ch};
    AudioVqeVoiceAinrGemmNt(w, y, zm);
    Transpose(z, f, ch, cat);
    // x is needed once more here, so the attention product above goes into b and leaves x as it
    // was.
    std::memcpy(cat + ch * f, x, sizeof(float) * static_cast<size_t>(ch * f));
    GatedConv(block->entries[4], block->entries[5], cat, output, rest);
}

// One GRU step: computes the gates from input and state, a candidate from the input and the reset
// state, and then blends the candidate into the state. x must hold stateSize values, since the
// input and state halves are taken to be equally long.
void AudioVqeVoiceAinrDnnGruForward(AinrGruCell *cell, const float *x, float *output, float *work)
{
    const int n = cell->stateSize;
    float *v = work;            // [x, h] then [x, r (x) h]
    float *g = work + 2 * n;    // 2n gates
    float *c = g + 2 * n;       // n candidate
    std::memcpy(v, x, sizeof(float) * static_cast<size_t>(n));
    std::memcpy(v + n, cell->state, sizeof(float) * static_cast<size_t>(n));
    // The bias goes in first because the product is added onto it.
    std::memcpy(g, cell->gatesBias, sizeof(float) * static_cast<size_t>(2 * n));
    AinrMatrix gm{g, 1, 2 * n};
    AudioVqeVoiceAinrGemmNt(AinrMatrix{v, 1, 2 * n}, AinrMatrix{const_cast<float *>(cell->gatesKernel), 2 * n, 2 * n},
                            gm);
    cell->activation = 0;
    AudioVqeVoiceAinrDnnActivation(g, cell->activation, 2 * n, g);
    for (int i = 0; i < n; ++i) {
        // The first n gates reset: they scale the old state before the candidate is computed. The
        // input half of v stays in place for the second product.
        v[n + i] = g[i] * cell->state[i];
    }
    std::memcpy(c, cell->candidateBias, sizeof(float) * static_cast<size_t>(n));
    AinrMatrix cm{c, 1, n};
    AudioVqeVoiceAinrGemmNt(AinrMatrix{v, 1, 2 * n}, AinrMatrix{const_cast<float *>(cell->candidateKernel), n, 2 * n},
                            cm);
    cell->activation = 2;
    AudioVqeVoiceAinrDnnActivation(c, cell->activation, n, c);
    cell->activation = 0;
    for (int i = 0; i < n; ++i) {
        // The second n gates say how much of the old state to keep: with u = 0.9 the new state is
        // 0.1 of the candidate plus 0.9 of the old one.
        const float u = g[n + i];
        cell->state[i] = (1.0f - u) * c[i] + u * cell->state[i];
        output[i] = cell->state[i];
    }
}

// Just one channel is supported; any other count gives the error -3 in place of a size.
int AudioVoiceVqeAinrGetSize(int channels) { return channels == 1 ? kAinrHandleBytes : -3; }

// Checks what AudioVoiceVqeAinrInit does not check itself: memory that is not null, a 4-byte
// aligned address and a single channel, each with its own error code.
int AudioVoiceVqeAinrInitCheckInput(const void *memory, int channels)
{
    if (memory == nullptr) {
        return -20;
    }
    if (reinterpret_cast<std::uintptr_t>(memory) % 4 != 0) {
        return -21;
    }
    return channels == 1 ? 0 : -22;
}

int AudioVoiceVqeAinrInit(void *memory, int)
{
    // The record starts at the first suitably aligned address of the memory
    // (it needs less than the reported size by far more than that slack).
    std::memset(memory, 0, kAinrHandleBytes);
    // The clearing above is what zeroes rings, GRU states, history and frame count, so calling
    // Init again restarts the stream. The lists built here point into the handle itself, so the
    // memory must not be moved or copied elsewhere afterwards.
    AinrHandle &h = *HandleAt(memory);
    InitRings(h);
    InitConvList(h);
    InitFtbLists(h);
    InitGruList(h);
    h.layerCount = 15;
    for (int l = 0; l < 15; ++l) {
        h.layers[l] = l;
    }
    return 0;
}

int AudioVoiceVqeAinrApply(void *memory, float *spectrum, float *mask, void *scratch)
{
    if (memory == nullptr) {
        return -13;
    }
    AinrHandle *h = HandleAt(memory);
    AudioVoiceVqeAinrForward10ms(h, spectrum, mask, scratch);
    // Counted after the frame, so the first call sees 0 and the calls with counts 0, 1 and 2 are
    // the silent ones.
    ++h->forwardCount;
    return 0;
}

void AudioVoiceVqeAinrForward10ms(AinrHandle *handle, float *spectrum, float *mask, void *scratch)
{
    AinrHandle &h = *handle;
    float *s = static_cast<float *>(scratch);
    float *a = s + kScratchA;
    float *b = s + kScratchB;
    float *merge = s + kScratchMerge;
    float *work = s + kScratchWork;

    // Saved before anything writes to spectrum, which is also the output. After the flip,
    // historySlot points at the spectrum of the previous call.
    std::memcpy(h.history[h.historySlot], spectrum, sizeof(float) * kAinrSpectrumFloats);
    h.historySlot ^= 1;
    for (int k = 0; k < kAinrBins; ++k) {
        const float x = spectrum[2 * k] * spectrum[2 * k] + spectrum[2 * k + 1] * spectrum[2 * k + 1];
        // Log magnitude as half the log of the power: a power of 4 gives about 0.693. Powers up to
        // 1 go through the reciprocal with a tiny addend, so that zero gives about -18 and not a
        // division by zero.
        b[k] = x > 1.0f ? 0.5f * AudioVqeVoiceAinrLogfc(x)
                        : -0.5f * AudioVqeVoiceAinrLogfc(static_cast<float>(1.0 / (x + std::ldexp(1.0, -52))));
    }
    // From here a and b swap roles from layer to layer, because a layer must not write over its
    // own input.
    EncoderLayer(h, 0, 0, b, a, merge, work);                      // 8 x 129
    // Rings 1 and 4 keep encoder maps for the decoder alone. The 12 x 65 map needs no such step,
    // since ring 3 already stores it as the next layer's input.
    AudioVqeVoiceAinrUpdateDataRingBufferV2(&h, 1, a);
    AudioVoiceVqeAinrGateFtbForwardV2(a, b, &h.gateFtbBlocks[0], work);  // 8 x 129
    EncoderLayer(h, 1, 2, b, a, merge, work);                      // 12 x 65
    EncoderLayer(h, 2, 3, a, b, merge, work);                      // 16 x 33
    AudioVqeVoiceAinrUpdateDataRingBufferV2(&h, 4, b);
    AudioVoiceVqeAinrGateFtbForwardV2(b, a, &h.gateFtbBlocks[1], work);  // 16 x 33
    EncoderLayer(h, 3, 5, a, b, merge, work);                      // 20 x 17
    // Done by hand and not through EncoderLayer, because this layer has no gate; the merge still
    // has to precede the update.
    AudioVqeVoiceAinrMergeRingBufferV2(&h, 6, b, merge);
    AudioVqeVoiceAinrUpdateDataRingBufferV2(&h, 6, b);
    AudioVqeVoiceAinrConv2dForward(&h.encoderConv5, merge, a, work);  // 10 x 17
    AudioVqeVoiceAinrDnnVecSigmoid(a, 170, a);
    // The encoder rings lack real past frames at first. Returning here leaves mask unwritten, and
    // the GRU states and decoder rings do not advance until the fourth call.
    if (h.forwardCount < kEncoderFrames) {
        AudioVqeVoiceAinrCommonVecSetFloat(spectrum, kAinrSpectrumFloats, 0.0f);
        return;
    }
    Gru(h, a, b, work);  // 10 x 17; ring 7 now holds a (this frame)
    // The largest skip map takes 1032 floats, so the decoder's work area at 2100 does not touch
    // it.
    float *skip = work;
    float *rest = work + 2100;
    // Ring 7 was updated within this call, so this reads the current frame; the skip maps further
    // down come from the previous one.
    ReadSlot(h, 7, true, skip);
    DeConv(h, b, 170, skip, 170, a, 4, 8, merge, rest);      // 16 x 33
    AudioVoiceVqeAinrGateFtbForwardV2(a, b, &h.gateFtbBlocks[2], work);  // 16 x 33
    ReadSlot(h, 4, false, skip);
    DeConv(h, b, 528, skip, 528, a, 5, 10, merge, rest);     // 12 x 65
    ReadSlot(h, 3, false, skip);
    DeConv(h, a, 780, skip, 780, b, 6, 12, merge, rest);     // 8 x 129
    AudioVoiceVqeAinrGateFtbForwardV2(b, a, &h.gateFtbBlocks[3], work);  // 8 x 129
    ReadSlot(h, 1, false, skip);
    DeConv(h, a, 1032, skip, 1032, b, 7, 14, merge, rest);   // 1 x 257: the mask
    // The mask belongs with the previous call's spectrum, so the output lags the input by one
    // frame.
    const float *previous = h.history[h.historySlot];
    for (int k = 0; k < kAinrBins; ++k) {
        // Real and imaginary parts get the same factor, which scales the magnitude. The factor is
        // a convolution value times a sigmoid, so it is not confined to 0 to 1.
        spectrum[2 * k] = previous[2 * k] * b[k];
        spectrum[2 * k + 1] = previous[2 * k + 1] * b[k];
        mask[k] = b[k];
    }
}

}  // namespace dodada::voice_proc
