// The quantiser and motion-vector cost tables of an encoder context, built
// once at creation: 4x4 and 8x8 multipliers, biases and dequantisation
// factors for QP 0..51, the noise-reduction offsets that replace quantiser
// steps for the rate control's QP 52..69, and one motion-vector cost row per
// distinct lambda.
#ifndef DODADA_H264_ENCODER_QUANT_TABLES_H
#define DODADA_H264_ENCODER_QUANT_TABLES_H

#include <cstdint>

#include "h264/encoder/kernels/kernel_table.h"
#include "h264/encoder/memory_manager.h"

namespace dodada::h264 {

constexpr int kQpCount = 52;
constexpr int kNoiseQpCount = 18;  // QP 52..69
constexpr int kMvCostRange = 8192;
constexpr int kMvCostRowLength = 2 * kMvCostRange + 1;
constexpr int kLambdaRows = 29;

// List indices: 4x4 intra/inter luma, Cb, Cr; 8x8 intra/inter luma.
enum Cqm4List { kCqm4IntraY = 0, kCqm4InterY, kCqm4IntraCb, kCqm4InterCb, kCqm4IntraCr, kCqm4InterCr };
enum Cqm8List { kCqm8IntraY = 0, kCqm8InterY };
enum NoiseCategory { kNoiseLuma4x4 = 0, kNoiseLuma8x8, kNoiseChroma4x4 };

extern const uint8_t CQM_FLAT_8_TABLE[64];
extern const uint8_t CQM_JVT_4I_TABLE[16];
extern const uint8_t CQM_JVT_4P_TABLE[16];
extern const uint8_t CQM_JVT_8I_TABLE[64];
extern const uint8_t CQM_JVT_8P_TABLE[64];
extern const int32_t DEQUANT_4_SCALEING_TABLE[6][3];
extern const int32_t QUANT_4_SCALEING_TABLE[6][3];
extern const int32_t DEQUANT_8_SCALEING_TABLE[6][6];
extern const int32_t QUANT_8_SCALEING_TABLE[6][6];
extern const uint16_t QP_LAMBDA_TABLE[kQpCount];
extern const uint16_t QP_LAMBDA_FLOAT_TABLE[kQpCount];
// The cost row of each QP (QPs with the same lambda share one).
extern const uint8_t QP_LAMBDA_TABLE_INDEX[kQpCount];
extern const int32_t kCqm4Deadzone[6];
extern const int32_t kCqm8Deadzone[2];

struct QuantTables {
    uint16_t (*quant4Mf)[kQpCount][16];     // [6]
    uint16_t (*quant4Bias)[kQpCount][16];   // [6]
    int32_t (*dequant4)[6][16];             // [6]
    uint16_t (*quant8Mf)[kQpCount][64];     // [2]
    uint16_t (*quant8Bias)[kQpCount][64];   // [2]
    int32_t (*dequant8)[6][64];             // [2]
    uint16_t (*noiseLuma4)[16];             // [18]
    uint16_t (*noiseLuma8)[64];             // [18]
    uint16_t (*noiseChroma4)[16];           // [18]
    uint16_t *mvCostRows;                   // kLambdaRows rows
    uint16_t *mvCost[kQpCount];             // centre of each QP's row
    int32_t listType;                       // 0 flat
    int32_t ready;
};

// Builds every table from the context's memory manager with the kernel
// table's float_log2 slot; allocation failures show in the manager's flag.
void VL264E_InitQuantizer(QuantTables *tables, MemoryManager *mm, const KernelTable *kernels);

}  // namespace dodada::h264

#endif
