// Vector helpers shared by the modules of the voice processor.
#ifndef DODADA_VOICE_PROC_VP_VECTOR_H
#define DODADA_VOICE_PROC_VP_VECTOR_H

#include "voice_proc/vp_types.h"

namespace dodada::voice_proc {

// Set n elements to zero (complex: both parts).
void VLDSU_VectorClear(short *v, int n);
void VLDSU_VectorClear(float *v, int n);
void VLDSU_VectorClear(int *v, int n);
void VLDSU_VectorClear(VLDSU_CPX *v, int n);

// Index of the largest of v[0..n-1], the first one on ties; 0 when n <= 1.
int VLDSU_FindMax(const float *v, int n);

// out[i] = re^2 + im^2 of in[i].
void VLDSU_VectorAbs2(float *out, const VLDSU_CPX *in, int n);

// The smaller / larger value; on ties both return b.
inline float VLDSU_Min(float a, float b) { return a < b ? a : b; }
inline float VLDSU_Max(float a, float b) { return a > b ? a : b; }

// |z|^2.
inline float VP_Abs2(const VLDSU_CPX &z) { return z.realPart * z.realPart + z.imagPart * z.imagPart; }

// Complex arithmetic on spectrum values, for the transforms and cancellers.
namespace vp_complex {
inline VLDSU_CPX Add(VLDSU_CPX a, VLDSU_CPX b) { return {a.realPart + b.realPart, a.imagPart + b.imagPart}; }
inline VLDSU_CPX Sub(VLDSU_CPX a, VLDSU_CPX b) { return {a.realPart - b.realPart, a.imagPart - b.imagPart}; }
inline VLDSU_CPX Mul(VLDSU_CPX a, VLDSU_CPX b)
{
    return {a.realPart * b.realPart - a.imagPart * b.imagPart, a.realPart * b.imagPart + a.imagPart * b.realPart};
}
// a x conj(b)
inline VLDSU_CPX MulConj(VLDSU_CPX a, VLDSU_CPX b)
{
    return {a.realPart * b.realPart + a.imagPart * b.imagPart, a.imagPart * b.realPart - a.realPart * b.imagPart};
}
inline VLDSU_CPX Conj(VLDSU_CPX a) { return {a.realPart, -a.imagPart}; }
inline VLDSU_CPX Scale(VLDSU_CPX a, float s) { return {a.realPart * s, a.imagPart * s}; }
}  // namespace vp_complex

}  // namespace dodada::voice_proc

#endif
