// The quantiser and motion-vector cost tables (see quant_tables.h).
#include "h264/encoder/quant_tables.h"

#include "h264/common/coeff_classes.h"

#include <algorithm>
#include <cmath>

namespace dodada::h264 {

// Fills an encoder's quantiser multipliers, rounding biases, dequantisation factors, noise offsets
// and motion-vector costs from small constant tables. VL264E_InitQuantizer reserves the memory
// first, then runs the builders, which expand tables stored per QP % 6 and coefficient class into
// one entry per QP and coefficient position. Build4x4 and Build8x8 also hand back their unshifted
// multipliers, which BuildNoise reads, so they have to run before it. BuildMvCost depends only on
// the lambda tables and the kernel table.
const uint8_t CQM_FLAT_8_TABLE[64] = {16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,
                                      16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,
                                      16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,
                                      16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};
// The standard's default scaling lists (raster order).
const uint8_t CQM_JVT_4I_TABLE[16] = {6, 13, 20, 28, 13, 20, 28, 32, 20, 28, 32, 37, 28, 32, 37, 42};
const uint8_t CQM_JVT_4P_TABLE[16] = {10, 14, 20, 24, 14, 20, 24, 27, 20, 24, 27, 30, 24, 27, 30, 34};
const uint8_t CQM_JVT_8I_TABLE[64] = {6,  10, 13, 16, 18, 23, 25, 27, 10, 11, 16, 18, 23, 25, 27, 29,
                                      13, 16, 18, 23, 25, 27, 29, 31, 16, 18, 23, 25, 27, 29, 31, 33,
                                      18, 23, 25, 27, 29, 31, 33, 36, 23, 25, 27, 29, 31, 33, 36, 38,
                                      25, 27, 29, 31, 33, 36, 38, 40, 27, 29, 31, 33, 36, 38, 40, 42};
const uint8_t CQM_JVT_8P_TABLE[64] = {9,  13, 15, 17, 19, 21, 22, 24, 13, 13, 17, 19, 21, 22, 24, 25,
                                      15, 17, 19, 21, 22, 24, 25, 27, 17, 19, 21, 22, 24, 25, 27, 28,
                                      19, 21, 22, 24, 25, 27, 28, 30, 21, 22, 24, 25, 27, 28, 30, 32,
                                      22, 24, 25, 27, 28, 30, 32, 33, 24, 25, 27, 28, 30, 32, 33, 35};

// Rows are QP % 6 and columns the class from CoeffClass4x4, the same layout as
// QUANT_4_SCALEING_TABLE. The two belong together: in the first column 10 * 13107 and 18 * 7282
// both land next to 2^17, so changing one table alone shifts the reconstructed level.
const int32_t DEQUANT_4_SCALEING_TABLE[6][3] = {{10, 13, 16}, {11, 14, 18}, {13, 16, 20},
                                                {14, 18, 23}, {16, 20, 25}, {18, 23, 29}};
const int32_t QUANT_4_SCALEING_TABLE[6][3] = {{13107, 8066, 5243}, {11916, 7490, 4660}, {10082, 6554, 4194},
                                              {9362, 5825, 3647},  {8192, 5243, 3355},  {7282, 4559, 2893}};
const int32_t DEQUANT_8_SCALEING_TABLE[6][6] = {{20, 18, 32, 19, 25, 24}, {22, 19, 35, 21, 28, 26},
                                                {26, 23, 42, 24, 33, 31}, {28, 25, 45, 26, 35, 33},
                                                {32, 28, 51, 30, 40, 38}, {36, 32, 58, 34, 46, 43}};
const int32_t QUANT_8_SCALEING_TABLE[6][6] = {
    {13107, 11428, 20972, 12222, 16777, 15481}, {11916, 10826, 19174, 11058, 14980, 14290},
    {10082, 8943, 15978, 9675, 12710, 11985},   {9362, 8228, 14913, 8931, 11984, 11259},
    {8192, 7346, 13159, 7740, 10486, 9777},     {7282, 6428, 11570, 6830, 9118, 8640}};

const uint16_t QP_LAMBDA_TABLE[kQpCount] = {1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  2,  2,
                                            2,  2,  3,  3,  3,  4,  4,  4,  5,  6,  6,  7,  8,  9,  10, 11, 13, 14,
                                            16, 18, 20, 23, 25, 29, 32, 36, 40, 45, 51, 57, 64, 72, 81, 91};
const uint16_t QP_LAMBDA_FLOAT_TABLE[kQpCount] = {1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,
                                                  1,  1,  1,  1,  1,  1,  1,  2,  2,  2,  3,  3,  3,
                                                  4,  4,  4,  5,  6,  6,  7,  8,  9,  10, 11, 13, 14,
                                                  17, 18, 21, 23, 26, 29, 32, 37, 41, 46, 52, 58, 65};
const uint8_t QP_LAMBDA_TABLE_INDEX[kQpCount] = {0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
                                                 0,  0,  0,  1,  1,  1,  1,  2,  2,  2,  3,  3,  3,
                                                 4,  5,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                                 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28};
// Indexed by Cqm4List, where intra and inter alternate. Bias turns a value d into d / 64 of a
// 65536 step, so 21 rounds intra up from a lower fraction than is needed than 11 would.
const int32_t kCqm4Deadzone[6] = {21, 11, 21, 11, 21, 11};
const int32_t kCqm8Deadzone[2] = {21, 11};

namespace {


// Picks the bias so that bias * mf comes close to deadzone * 1024. For deadzone 21 and mf 73 that
// is (21504 + 36) / 73 = 295. The second bound, 32768 / mf, keeps the product from passing half of
// 65536, and a zero mf returns early because both terms divide by it.
uint16_t Bias(int deadzone, int mf)
{
    if (mf == 0) {
        return 0;
    }
    return static_cast<uint16_t>(std::min((deadzone * 1024 + mf / 2) / mf, 32768 / mf));
}

// Halves the multiplier for every 6 QP, with rounding, starting from twice the base. A base of
// 13107 gives 26214 at QP 0, 13107 at QP 6 and 6554 at QP 12. The first two cases are separate
// because shift - 2 would be negative there.
int Mf4(int base, int qp)
{
    const int shift = qp / 6;
    if (shift == 0) {
        return base << 1;
    }
    if (shift == 1) {
        return base;
    }
    return (base + (1 << (shift - 2))) >> (shift - 1);
}

// Starts at the base itself, one doubling below Mf4. Shift 0 is handled apart since the rounding
// term would need a negative shift.
int Mf8(int base, int qp)
{
    const int shift = qp / 6;
    if (shift == 0) {
        return base;
    }
    return (base + (1 << (shift - 1))) >> shift;
}

void Build4x4(QuantTables *t, int base4[6][16])
{
    const uint8_t *flat = CQM_FLAT_8_TABLE;  // all lists are flat
    for (int c = 0; c < 6; c++) {
        for (int k = 0; k < 16; k++) {
            // With a flat weight of 16 the scaling cancels and the base equals the table entry; a
            // larger weight would shrink the multiplier in proportion.
            base4[c][k] = (QUANT_4_SCALEING_TABLE[c][CoeffClass4x4(k)] * 16 + flat[k] / 2) / flat[k];
        }
    }
    for (int list = 0; list < 6; list++) {
        for (int c = 0; c < 6; c++) {
            for (int k = 0; k < 16; k++) {
                t->dequant4[list][c][k] = flat[k] * DEQUANT_4_SCALEING_TABLE[c][CoeffClass4x4(k)];
            }
        }
        for (int q = 0; q < kQpCount; q++) {
            for (int k = 0; k < 16; k++) {
                const int mf = Mf4(base4[q % 6][k], q);
                t->quant4Mf[list][q][k] = static_cast<uint16_t>(mf);
                t->quant4Bias[list][q][k] = Bias(kCqm4Deadzone[list], mf);
            }
        }
    }
}

void Build8x8(QuantTables *t, int base8[6][64])
{
    const uint8_t *flat = CQM_FLAT_8_TABLE;
    for (int c = 0; c < 6; c++) {
        for (int k = 0; k < 64; k++) {
            base8[c][k] = (QUANT_8_SCALEING_TABLE[c][CoeffClass8x8(k)] * 16 + flat[k] / 2) / flat[k];
        }
    }
    for (int list = 0; list < 2; list++) {
        for (int c = 0; c < 6; c++) {
            for (int k = 0; k < 64; k++) {
                t->dequant8[list][c][k] = flat[k] * DEQUANT_8_SCALEING_TABLE[c][CoeffClass8x8(k)];
            }
        }
        for (int q = 0; q < kQpCount; q++) {
            for (int k = 0; k < 64; k++) {
                const int mf = Mf8(base8[q % 6][k], q);
                t->quant8Mf[list][q][k] = static_cast<uint16_t>(mf);
                t->quant8Bias[list][q][k] = Bias(kCqm8Deadzone[list], mf);
            }
        }
    }
}

// Offsets are zero below the threshold, then grow exponentially, and the last step is forced to
// 32767. For threshold 12 and j 12 the exponent is 1/6 * 1.8 = 0.3; with a base of 9362 the unit
// is about 229383, which yields 159. The cap at 32767 keeps the cast within range.
uint16_t NoiseOffset(int j, int threshold, double unit)
{
    if (j == kNoiseQpCount - 1) {
        return 32767;
    }
    if (j < threshold) {
        return 0;
    }
    const double exponent = (static_cast<double>(j - threshold + 1) / (18 - threshold)) * 18.0 / 10.0;
    const double value = (std::pow(2.0, exponent) * 0.003 - 0.003) * unit + 0.5;
    return static_cast<uint16_t>(std::min(value, 32767.0));
}

void BuildNoise(QuantTables *t, int base4[6][16], int base8[6][64])
{
    for (int j = 0; j < kNoiseQpCount; j++) {
        for (int k = 0; k < 16; k++) {
            // Row 3 is the remainder of QP 51 (8 * 6 + 3). The 4x4 unit uses 2^31 where the 8x8
            // one uses 2^32, because Mf4 works from a doubled base and Mf8 does not.
            const double unit = 2147483648.0 / base4[3][k];
            t->noiseLuma4[j][k] = NoiseOffset(j, 12, unit);
            // Chroma position 0 waits until step 12 like luma, while the other positions get a
            // non-zero offset from step 0 on.
            t->noiseChroma4[j][k] = NoiseOffset(j, k == 0 ? 12 : 0, unit);
        }
        for (int k = 0; k < 64; k++) {
            t->noiseLuma8[j][k] = NoiseOffset(j, 12, 4294967296.0 / base8[3][k]);
        }
    }
}

void BuildMvCost(QuantTables *t, const KernelTable *kernels)
{
    for (int q = 0; q < kQpCount; q++) {
        // Points at the middle of the row, so a signed difference from -8192 to 8192 indexes it
        // directly. QP 26 has row 4, hence element 4 * 16385 + 8192 = 73732.
        uint16_t *centre = t->mvCostRows + static_cast<long>(QP_LAMBDA_TABLE_INDEX[q]) * kMvCostRowLength + kMvCostRange;
        t->mvCost[q] = centre;
        // Equal row indices are adjacent in the table, so comparing with the previous QP is enough
        // to fill a shared row once. The pointer is set before this test because each QP needs its
        // own.
        if (q > 0 && QP_LAMBDA_TABLE_INDEX[q] == QP_LAMBDA_TABLE_INDEX[q - 1]) {
            continue;
        }
        const int lambda = QP_LAMBDA_TABLE[q];
        centre[0] = QP_LAMBDA_FLOAT_TABLE[q];
        kernels->float_log2(centre, lambda, static_cast<float>(lambda) * 1.718F + 0.5F);
    }
}

// T may itself be an array type, so the result is a pointer to arrays that fits the QuantTables
// fields; six uint16_t[52][16] come to 9984 bytes.
template <typename T>
T *Take(MemoryManager *mm, size_t count)
{
    return static_cast<T *>(VL264E_MmMalloc(mm, sizeof(T) * count, 16));
}

}  // namespace

void VL264E_InitQuantizer(QuantTables *t, MemoryManager *mm, const KernelTable *kernels)
{
    t->quant4Mf = Take<uint16_t[kQpCount][16]>(mm, 6);
    t->quant4Bias = Take<uint16_t[kQpCount][16]>(mm, 6);
    t->dequant4 = Take<int32_t[6][16]>(mm, 6);
    t->quant8Mf = Take<uint16_t[kQpCount][64]>(mm, 2);
    t->quant8Bias = Take<uint16_t[kQpCount][64]>(mm, 2);
    t->dequant8 = Take<int32_t[6][64]>(mm, 2);
    t->noiseLuma4 = Take<uint16_t[16]>(mm, kNoiseQpCount);
    t->noiseLuma8 = Take<uint16_t[64]>(mm, kNoiseQpCount);
    t->noiseChroma4 = Take<uint16_t[16]>(mm, kNoiseQpCount);
    t->mvCostRows = Take<uint16_t>(mm, static_cast<size_t>(kLambdaRows) * kMvCostRowLength);
    // One test covers the ten requests above. On failure nothing is built and ready is left as it
    // was, so callers must look at the manager's flag.
    if (mm->success == 0) {
        return;
    }
    int base4[6][16];
    int base8[6][64];
    Build4x4(t, base4);
    Build8x8(t, base8);
    BuildNoise(t, base4, base8);
    BuildMvCost(t, kernels);
    t->listType = 0;
    t->ready = 1;
}

}  // namespace dodada::h264
