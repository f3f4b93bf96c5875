// Portable quantisation kernels (see quant.h).
#include "h264/encoder/kernels/quant.h"

namespace dodada::h264 {

// Turns transform coefficients into levels and back, and judges levels to see whether they are
// worth keeping. Small helpers in the unnamed namespace do the work for any length, and the
// exported functions fix the block size, the scale and the shift. Quantisation and dequantisation
// overwrite the caller's block, the decimation and last-level searches only read it, and the
// chroma DC trim repeats the reconstruction to find smaller levels with the same outcome. The
// tables are constant, so calls share no changing state.
const uint8_t VL264E_decimate_table4[16] = {3, 2, 2, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const uint8_t decimate_table4[16] = {3, 2, 2, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
// Indexed by the run of zeros before a level: runs of 0..3 score 3, 4..11 score 2, 12..23 score 1
// and longer ones nothing. A run in a 64-level block is at most 63, so the index stays inside.
const uint8_t VL264E_decimate_table8[64] = {
    3, 3, 3, 3, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

namespace {

// Works on the magnitude and restores the sign, so c and -c give opposite levels. With bias 10 and
// mf 1000, c = 100 gives 110 * 1000 >> 16 = 1 and c = -100 gives -1.
inline int16_t QuantOne(int16_t coef, uint32_t mf, uint32_t bias)
{
    const int c = coef;
    if (c > 0) {
        return static_cast<int16_t>(((static_cast<uint32_t>(c) + bias) * mf) >> 16);
    }
    // The unsigned subtraction wraps, so bias minus a negative c becomes bias + |c|. Zero takes
    // this path too and stays zero as long as bias * mf is below 65536.
    return static_cast<int16_t>(-static_cast<int32_t>(((bias - static_cast<uint32_t>(c)) * mf) >> 16));
}

int QuantBlock(int16_t *dct, const uint16_t *mf, const uint16_t *bias, int n)
{
    int nz = 0;
    for (int i = 0; i < n; i++) {
        dct[i] = QuantOne(dct[i], mf[i], bias[i]);
        // The cast keeps a negative level from sign-extending, so the result stays in 0..65535; a
        // lone level of -1 gives 65535.
        nz |= static_cast<uint16_t>(dct[i]);
    }
    return nz;
}

int QuantDc(int16_t *dct, int mf, int bias, int n)
{
    int nz = 0;
    for (int i = 0; i < n; i++) {
        dct[i] = QuantOne(dct[i], static_cast<uint32_t>(mf), static_cast<uint32_t>(bias));
        nz |= static_cast<uint16_t>(dct[i]);
    }
    return nz;
}

// c * m scaled by 2^shift (shift >= 0) or by 2^shift with rounding (< 0).
inline int16_t Rescale(int coef, int m, int shift, bool round)
{
    const int product = coef * m;
    if (shift >= 0) {
        // Shifted as unsigned, since a left shift of a negative int is undefined before C++20.
        return static_cast<int16_t>(static_cast<uint32_t>(product) << shift);
    }
    // Half the divisor: for a shift of -4, r is 8 and a product of 40 becomes 48 >> 4 = 3, or 2
    // without rounding.
    const int r = round ? (1 << (-shift - 1)) : 0;
    return static_cast<int16_t>((product + r) >> -shift);
}

// Walks from the last non-zero level down, adding a table score for the zeros before each. The
// levels 1, 0, 0, -1 with the 4x4 table give 2 for the run of two and 3 for the run of none, 5 in
// all.
int DecimateScore(const int16_t *level, int n, const uint8_t *table)
{
    int idx = n - 1;
    while (idx >= 0 && level[idx] == 0) {
        idx--;
    }
    int score = 0;
    while (idx >= 0) {
        // Adding 1 maps -1..1 to 0..2, and anything below wraps to a huge unsigned value, so one
        // comparison tests both sides. The 9 is no upper bound: four adjacent levels of 1 already
        // score 12.
        if (static_cast<unsigned>(level[idx] + 1) > 2U) {
            return 9;
        }
        idx--;
        int run = 0;
        while (idx >= 0 && level[idx] == 0) {
            idx--;
            run++;
        }
        score += table[run];
    }
    return score;
}

int CoeffLast(const int16_t *level, int n)
{
    int i = n - 1;
    while (i >= 0 && level[i] == 0) {
        i--;
    }
    return i;
}

// The 2x2 inverse and (t * q >> 5) + 32 of each reconstructed DC, as 16 bits.
void ChromaDcRecon(const int16_t l[4], int q, int16_t r[4])
{
    const int t[4] = {l[0] + l[1] + l[2] + l[3], (l[0] + l[1]) - (l[2] + l[3]), (l[0] - l[1]) + (l[2] - l[3]),
                      (l[0] - l[1]) - (l[2] - l[3])};
    for (int k = 0; k < 4; k++) {
        r[k] = static_cast<int16_t>(((t[k] * q) >> 5) + 32);
    }
}

}  // namespace

int VL264E_Quant4x4(int16_t dct[16], const uint16_t mf[16], const uint16_t bias[16])
{
    return QuantBlock(dct, mf, bias, 16);
}

int VL264E_Quant8x8(int16_t dct[64], const uint16_t mf[64], const uint16_t bias[64])
{
    return QuantBlock(dct, mf, bias, 64);
}

int VL264E_Quant4x4Dc(int16_t dct[16], int mf, int bias)
{
    return QuantDc(dct, mf, bias, 16);
}

int VL264E_Quant2x2Dc(int16_t dct[4], int mf, int bias)
{
    return QuantDc(dct, mf, bias, 4);
}

// The mask keeps the blocks apart, where a plain OR of levels would only tell that one of them is
// non-zero.
int Quant4x4x4(int16_t dct[4][16], const uint16_t mf[16], const uint16_t bias[16])
{
    int mask = 0;
    for (int k = 0; k < 4; k++) {
        if (QuantBlock(dct[k], mf, bias, 16) != 0) {
            mask |= 1 << k;
        }
    }
    return mask;
}

// The scale comes from qp % 6 and the shift from qp / 6: at qp 20 the product is halved with
// rounding, and from qp 24 on it is shifted left or kept.
void VL264E_Dequant4x4(int16_t dct[16], const int dequant[6][16], int qp)
{
    const int s = qp / 6;
    const int *m = dequant[qp % 6];
    for (int i = 0; i < 16; i++) {
        dct[i] = Rescale(dct[i], m[i], s - 4, true);
    }
}

void VL264E_Dequant8x8(int16_t dct[64], const int dequant[6][64], int qp)
{
    const int s = qp / 6;
    const int *m = dequant[qp % 6];
    for (int i = 0; i < 64; i++) {
        dct[i] = Rescale(dct[i], m[i], s - 6, true);
    }
}

void VL264E_Dequant4x4Dc(int16_t dct[16], const int dequant[6][16], int qp)
{
    const int s = qp / 6;
    const int m = dequant[qp % 6][0];
    for (int i = 0; i < 16; i++) {
        dct[i] = Rescale(dct[i], m, s - 6, true);
    }
}

// The only dequantiser here without rounding, so below qp 30 the right shift rounds down, also for
// negative products.
void VL264E_Dequant2x2Dc(int16_t dct[4], const int dequant[6][16], int qp)
{
    const int s = qp / 6;
    const int m = dequant[qp % 6][0];
    for (int i = 0; i < 4; i++) {
        dct[i] = Rescale(dct[i], m, s - 5, false);
    }
}

int DecimateScore15(const int16_t *level)
{
    return DecimateScore(level + 1, 15, VL264E_decimate_table4);
}

int DecimateScore16(const int16_t *level)
{
    return DecimateScore(level, 16, VL264E_decimate_table4);
}

int DecimateScore64(const int16_t *level)
{
    return DecimateScore(level, 64, VL264E_decimate_table8);
}

int VL264E_coeff_last4(const int16_t *level)
{
    return CoeffLast(level, 4);
}

// The index counts from the pointer passed in; unlike DecimateScore15, this does not skip a first
// entry.
int VL264E_coeff_last15(const int16_t *level)
{
    return CoeffLast(level, 15);
}

int VL264E_coeff_last16(const int16_t *level)
{
    return CoeffLast(level, 16);
}

int VL264E_coeff_last64(const int16_t *level)
{
    return CoeffLast(level, 64);
}

// A constant table: every encoder shares it and nothing writes it at run time.
const CoeffLastFxn coeff_last[6] = {VL264E_coeff_last16, VL264E_coeff_last15, VL264E_coeff_last16,
                                    VL264E_coeff_last4,  VL264E_coeff_last15, VL264E_coeff_last64};

int optimize_chroma_2x2_dc_c(int16_t dct[4], int dequantMf)
{
    int16_t entry[4];
    ChromaDcRecon(dct, dequantMf, entry);
    if (((entry[0] | entry[1] | entry[2] | entry[3]) >> 6) == 0) {
        // Every r lies in 0..63 (a negative r has its sign bit in the OR).
        return 0;
    }
    int nz = 0;
    // Each level is stepped towards zero from the last to the first, and later trials build on the
    // levels already reduced. With dct {3, 0, 0, 0} and dequantMf 640 the reconstruction before
    // the final shift is 92, then 72 at level 2 and 52 at level 1; only the last changes the value
    // after >> 6, so the level ends at 2.
    for (int k = 3; k >= 0; k--) {
        while (dct[k] != 0) {
            const int16_t before = dct[k];
            dct[k] = static_cast<int16_t>(before > 0 ? before - 1 : before + 1);
            int16_t now[4];
            ChromaDcRecon(dct, dequantMf, now);
            // The comparison is with the values on entry, not with the previous step, so that
            // small changes cannot add up.
            if ((now[0] >> 6) != (entry[0] >> 6) || (now[1] >> 6) != (entry[1] >> 6) ||
                (now[2] >> 6) != (entry[2] >> 6) || (now[3] >> 6) != (entry[3] >> 6)) {
                // Takes back the one step that changed the output; the break leaves only this
                // level's loop, and the lower ones are still tried.
                dct[k] = before;
                nz = 1;
                break;
            }
        }
    }
    return nz;
}

}  // namespace dodada::h264
