// Saturating fixed-point operators in the manner of the ITU-T basic
// operators (16-bit Q15 and 32-bit Q31 values), written from their standard
// definitions. The overflow flag is per thread: the engine's threads never
// see each other's overflows.
#ifndef DODADA_AUDIO_ENGINE_BASIC_OPS_H
#define DODADA_AUDIO_ENGINE_BASIC_OPS_H

#include <cstdint>

namespace vme_ops {

// Set by any operation that saturated; cleared only by the caller.
int32_t &Overflow();

int16_t saturate(int32_t value);
int16_t add(int16_t a, int16_t b);
int16_t sub(int16_t a, int16_t b);
int16_t abs_s(int16_t a);
int16_t negate(int16_t a);
int16_t shl(int16_t a, int16_t n);
int16_t shr(int16_t a, int16_t n);
int16_t mult(int16_t a, int16_t b);
int16_t mult_r(int16_t a, int16_t b);
int16_t extract_h(int32_t a);
int16_t extract_l(int32_t a);
int16_t round_q(int32_t a);  // the standard's "round"
int32_t L_mult(int16_t a, int16_t b);
int32_t L_add(int32_t a, int32_t b);
int32_t L_sub(int32_t a, int32_t b);
int32_t L_mac(int32_t acc, int16_t a, int16_t b);
int32_t L_msu(int32_t acc, int16_t a, int16_t b);
int32_t L_shl(int32_t a, int16_t n);
int32_t L_shr(int32_t a, int16_t n);
int32_t L_deposit_h(int16_t a);
int32_t L_deposit_l(int16_t a);
int32_t L_abs(int32_t a);
int32_t L_negate(int32_t a);
int16_t norm_s(int16_t a);
int16_t norm_l(int32_t a);
// Q15 quotient of a by b for 0 <= a <= b, b > 0. Out of that range the
// standard answers 0; this one also tells the engine log (at most once a
// second) instead of printing to standard output.
int16_t div_s(int16_t a, int16_t b);

// Double-precision helpers: a 32-bit value as hi (Q15) and lo (Q15 of the
// rest), their product, and 1 / sqrt of a positive Q31 value in Q30.
void L_Extract(int32_t value, int16_t *hi, int16_t *lo);
int32_t Mpy_32(int16_t hi1, int16_t lo1, int16_t hi2, int16_t lo2);
int32_t Inv_sqrt(int32_t value);

}  // namespace vme_ops

#endif
