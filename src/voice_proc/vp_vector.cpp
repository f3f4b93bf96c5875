/*
 * Clears arrays, finds a maximum and computes squared magnitudes; a count of zero or less touches
 * no element.
 */
#include "voice_proc/vp_vector.h"

namespace dodada::voice_proc {

namespace {

template <typename T>
void ClearN(T *v, int n)
{
    for (int i = 0; i < n; ++i) {
        v[i] = T{};
    }
}

}  // namespace

void VLDSU_VectorClear(short *v, int n) { ClearN(v, n); }
void VLDSU_VectorClear(float *v, int n) { ClearN(v, n); }
void VLDSU_VectorClear(int *v, int n) { ClearN(v, n); }
void VLDSU_VectorClear(VLDSU_CPX *v, int n) { ClearN(v, n); }

int VLDSU_FindMax(const float *v, int n)
{
    int best = 0;
    for (int i = 1; i < n; ++i) {
        // A NaN in v[0] is never replaced, because comparisons with it are false, so the result is
        // then 0.
        if (v[i] > v[best]) {
            best = i;
        }
    }
    return best;
}

void VLDSU_VectorAbs2(float *out, const VLDSU_CPX *in, int n)
{
    for (int i = 0; i < n; ++i) {
        out[i] = VP_Abs2(in[i]);
    }
}

}  // namespace dodada::voice_proc
