// Portable intra prediction kernels (see predict.h).
#include "h264/common/predict.h"

#include "h264/common/kernel_common.h"

#include <cstring>

namespace dodada::h264 {
namespace {

// The pitch is a signed int, so dst[x - S] reaches the row above and dst[y * S - 1] the left
// column with plain negative offsets.
constexpr int S = kFdecStride;

// memset keeps only the low byte of value. The callers pass rounded averages of samples or 128,
// which already lie in 0..255, so nothing is clipped here.
void Fill(uint8_t *dst, int width, int height, int value)
{
    for (int y = 0; y < height; y++) {
        std::memset(dst + y * S, value, static_cast<size_t>(width));
    }
}

int SumTop(const uint8_t *dst, int from, int count)
{
    int sum = 0;
    for (int x = from; x < from + count; x++) {
        sum += dst[x - S];
    }
    return sum;
}

// Steps down the column just left of the block; from = 4 starts at the fifth row, as the chroma DC
// modes need for their lower half.
int SumLeft(const uint8_t *dst, int from, int count)
{
    int sum = 0;
    for (int y = from; y < from + count; y++) {
        sum += dst[y * S - 1];
    }
    return sum;
}

void CopyTop(uint8_t *dst, int width, int height)
{
    for (int y = 0; y < height; y++) {
        std::memcpy(dst + y * S, dst - S, static_cast<size_t>(width));
    }
}

// Each row takes its own left neighbour, which lies outside the block and so is not overwritten by
// earlier rows.
void CopyLeft(uint8_t *dst, int width, int height)
{
    for (int y = 0; y < height; y++) {
        std::memset(dst + y * S, dst[y * S - 1], static_cast<size_t>(width));
    }
}

inline int Avg2(int a, int b)
{
    return (a + b + 1) >> 1;
}

// The 1-2-1 low-pass, rounded to nearest. The weights add up to 4, so samples in 0..255 give a
// result in 0..255 and the casts at the callers lose nothing.
inline int Avg3(int a, int b, int c)
{
    return (a + 2 * b + c + 2) >> 2;
}

// The standard's directional modes of an N x N block over neighbour
// accessors: top(x) for x = -1..2N-1 (x = -1 the top-left sample) and
// left(y) for y = -1..N-1 (y = -1 the top-left sample).
template <int N, typename Top, typename Left>
void DirDDL(uint8_t *dst, Top top, Left)
{
    for (int y = 0; y < N; y++) {
        for (int x = 0; x < N; x++) {
            // The bottom-right sample would need top(2N), one past the last neighbour, so
            // top(2N-1) is counted again: a + 2b + b becomes a + 3b. For N = 4 that is (top(6) + 3
            // * top(7) + 2) >> 2.
            dst[y * S + x] = static_cast<uint8_t>(
                (x == N - 1 && y == N - 1) ? (top(2 * N - 2) + 3 * top(2 * N - 1) + 2) >> 2
                                           : Avg3(top(x + y), top(x + y + 1), top(x + y + 2)));
        }
    }
}

// The value depends only on x - y, so every down-right diagonal is constant. Next to the main
// diagonal the first tap is index -1, the corner: x = 1, y = 0 reads top(-1), top(0), top(1).
template <int N, typename Top, typename Left>
void DirDDR(uint8_t *dst, Top top, Left left)
{
    for (int y = 0; y < N; y++) {
        for (int x = 0; x < N; x++) {
            int v;
            if (x > y) {
                v = Avg3(top(x - y - 2), top(x - y - 1), top(x - y));
            } else if (x < y) {
                v = Avg3(left(y - x - 2), left(y - x - 1), left(y - x));
            } else {
                v = Avg3(top(0), top(-1), left(0));
            }
            dst[y * S + x] = static_cast<uint8_t>(v);
        }
    }
}

template <int N, typename Top, typename Left>
void DirVR(uint8_t *dst, Top top, Left left)
{
    for (int y = 0; y < N; y++) {
        for (int x = 0; x < N; x++) {
            // z tells where the steep diagonal through (x, y) meets the edge: even z from 0 up
            // falls between two samples above, odd z on one of them, -1 on the corner, and lower
            // values on the left column. For x = 0, y = 3, z is -3 and the taps are left(2),
            // left(1), left(0).
            const int z = 2 * x - y;
            int v;
            if (z >= 0 && (z & 1) == 0) {
                v = Avg2(top(x - (y >> 1) - 1), top(x - (y >> 1)));
            } else if (z >= 0) {
                v = Avg3(top(x - (y >> 1) - 2), top(x - (y >> 1) - 1), top(x - (y >> 1)));
            } else if (z == -1) {
                v = Avg3(left(0), left(-1), top(0));
            } else {
                v = Avg3(left(y - 2 * x - 1), left(y - 2 * x - 2), left(y - 2 * x - 3));
            }
            dst[y * S + x] = static_cast<uint8_t>(v);
        }
    }
}

// DirVR with x and y, and top and left, exchanged. This works because index -1 gives the same
// corner sample through either accessor.
template <int N, typename Top, typename Left>
void DirHD(uint8_t *dst, Top top, Left left)
{
    for (int y = 0; y < N; y++) {
        for (int x = 0; x < N; x++) {
            const int z = 2 * y - x;
            int v;
            if (z >= 0 && (z & 1) == 0) {
                v = Avg2(left(y - (x >> 1) - 1), left(y - (x >> 1)));
            } else if (z >= 0) {
                v = Avg3(left(y - (x >> 1) - 2), left(y - (x >> 1) - 1), left(y - (x >> 1)));
            } else if (z == -1) {
                v = Avg3(left(0), left(-1), top(0));
            } else {
                v = Avg3(top(x - 2 * y - 1), top(x - 2 * y - 2), top(x - 2 * y - 3));
            }
            dst[y * S + x] = static_cast<uint8_t>(v);
        }
    }
}

template <int N, typename Top, typename Left>
void DirVL(uint8_t *dst, Top top, Left)
{
    for (int y = 0; y < N; y++) {
        for (int x = 0; x < N; x++) {
            // The furthest index is reached at x = y = N - 1: top(6) for N = 4 and top(12) for N =
            // 8. That stays inside the 2N samples above, so no end case is needed as in DirDDL.
            const int i = x + (y >> 1);
            dst[y * S + x] =
                static_cast<uint8_t>((y & 1) == 0 ? Avg2(top(i), top(i + 1)) : Avg3(top(i), top(i + 1), top(i + 2)));
        }
    }
}

template <int N, typename Top, typename Left>
void DirHU(uint8_t *dst, Top, Left left)
{
    for (int y = 0; y < N; y++) {
        for (int x = 0; x < N; x++) {
            // z counts half-sample steps down the left column, which ends at row N - 1. For N = 4,
            // z = 4 averages left(2) and left(3), z = 5 weights left(3) three times in place of
            // the absent left(4), and z above 5 repeats left(3).
            const int z = x + 2 * y;
            const int i = y + (x >> 1);
            int v;
            if (z > 2 * N - 3) {
                v = left(N - 1);
            } else if (z == 2 * N - 3) {
                v = (left(N - 2) + 3 * left(N - 1) + 2) >> 2;
            } else if ((z & 1) == 0) {
                v = Avg2(left(i), left(i + 1));
            } else {
                v = Avg3(left(i), left(i + 1), left(i + 2));
            }
            dst[y * S + x] = static_cast<uint8_t>(v);
        }
    }
}

// Neighbours of a 4x4 block in the fdec area.
struct Top4 {
    const uint8_t *dst;
    int operator()(int x) const { return dst[x - S]; }
};
// operator()(-1) gives dst[-S - 1], the same corner as Top4's index -1.
struct Left4 {
    const uint8_t *dst;
    int operator()(int y) const { return dst[y * S - 1]; }
};
// Neighbours of an 8x8 block in the filtered edge array.
struct Top8 {
    const uint8_t *edge;
    int operator()(int x) const { return edge[16 + x]; }
};
// The left column is stored bottom row first, so the array runs from the bottom-left up through
// the corner at edge[15] and on to the right; index -1 lands on that corner.
struct Left8 {
    const uint8_t *edge;
    int operator()(int y) const { return edge[14 - y]; }
};

// Takes a plane value in 1/32 sample units with the rounding 16 already added. Extrapolation can
// leave the sample range at either end, so the shifted value is clipped before the cast.
int Clip16Plane(int v)
{
    return ClipPixel(v >> 5);
}

}  // namespace

// ---- 16x16 ----

void PredI16x16V(uint8_t *dst)
{
    CopyTop(dst, 16, 16);
}

void PredI16x16H(uint8_t *dst)
{
    CopyLeft(dst, 16, 16);
}

void PredI16x16DC(uint8_t *dst)
{
    // Sixteen samples above and sixteen on the left make 32, hence the shift by 5 with 16 as
    // rounding.
    Fill(dst, 16, 16, (SumTop(dst, 0, 16) + SumLeft(dst, 0, 16) + 16) >> 5);
}

void PredI16x16P(uint8_t *dst)
{
    int h = 0;
    int v = 0;
    // At k = 8 both differences reach index -1, the top-left sample, so this mode needs the corner
    // as well as both edges.
    for (int k = 1; k <= 8; k++) {
        h += k * (dst[7 + k - S] - dst[7 - k - S]);
        v += k * (dst[(7 + k) * S - 1] - dst[(7 - k) * S - 1]);
    }
    // b and c are slopes in 1/32 sample per step. With a corner of 0 and a row above of 1..16,
    // each difference is 2k, h is 408 and b = 2072 >> 6 = 32, exactly one sample value per column.
    const int b = (5 * h + 32) >> 6;
    const int c = (5 * v + 32) >> 6;
    const int a = 16 * (dst[15 - S] + dst[15 * S - 1]);
    for (int y = 0; y < 16; y++) {
        for (int x = 0; x < 16; x++) {
            dst[y * S + x] = static_cast<uint8_t>(Clip16Plane(a + b * (x - 7) + c * (y - 7) + 16));
        }
    }
}

// Reads the left column alone, so the contents of the row above do not matter; PredI16x16DCTop is
// the counterpart.
void PredI16x16DCLeft(uint8_t *dst)
{
    Fill(dst, 16, 16, (SumLeft(dst, 0, 16) + 8) >> 4);
}

void PredI16x16DCTop(uint8_t *dst)
{
    Fill(dst, 16, 16, (SumTop(dst, 0, 16) + 8) >> 4);
}

// Reads no neighbour at all and fills with the middle of the 8-bit range.
void PredI16x16DC128(uint8_t *dst)
{
    Fill(dst, 16, 16, 128);
}

// ---- 4x4 ----

void PredI4x4V(uint8_t *dst)
{
    CopyTop(dst, 4, 4);
}

void PredI4x4H(uint8_t *dst)
{
    CopyLeft(dst, 4, 4);
}

void PredI4x4DC(uint8_t *dst)
{
    Fill(dst, 4, 4, (SumTop(dst, 0, 4) + SumLeft(dst, 0, 4) + 4) >> 3);
}

// Reads dst[4 - S] to dst[7 - S] too, so the four samples above-right must be in place before the
// call. DirDDL ignores the left accessor.
void PredI4x4DDL(uint8_t *dst)
{
    DirDDL<4>(dst, Top4{dst}, Left4{dst});
}

void PredI4x4DDR(uint8_t *dst)
{
    DirDDR<4>(dst, Top4{dst}, Left4{dst});
}

void PredI4x4VR(uint8_t *dst)
{
    DirVR<4>(dst, Top4{dst}, Left4{dst});
}

void PredI4x4HD(uint8_t *dst)
{
    DirHD<4>(dst, Top4{dst}, Left4{dst});
}

void PredI4x4VL(uint8_t *dst)
{
    DirVL<4>(dst, Top4{dst}, Left4{dst});
}

// Uses the left column only; the top accessor is passed just to fit the common template form.
void PredI4x4HU(uint8_t *dst)
{
    DirHU<4>(dst, Top4{dst}, Left4{dst});
}

void PredI4x4DCLeft(uint8_t *dst)
{
    Fill(dst, 4, 4, (SumLeft(dst, 0, 4) + 2) >> 2);
}

void PredI4x4DCTop(uint8_t *dst)
{
    Fill(dst, 4, 4, (SumTop(dst, 0, 4) + 2) >> 2);
}

void PredI4x4DC128(uint8_t *dst)
{
    Fill(dst, 4, 4, 128);
}

// ---- chroma 8x8 ----

void PredChromaDC(uint8_t *dst)
{
    const int t0 = SumTop(dst, 0, 4);
    const int t1 = SumTop(dst, 4, 4);
    const int l0 = SumLeft(dst, 0, 4);
    const int l1 = SumLeft(dst, 4, 4);
    // Each 4x4 quarter gets its own average. The two on the main diagonal use both edges: four 10s
    // above and four 20s on the left give (40 + 80 + 4) >> 3 = 15.
    Fill(dst, 4, 4, (t0 + l0 + 4) >> 3);
    // The top-right quarter uses only the samples above it, and the bottom-left one only those to
    // its left.
    Fill(dst + 4, 4, 4, (t1 + 2) >> 2);
    Fill(dst + 4 * S, 4, 4, (l1 + 2) >> 2);
    Fill(dst + 4 * S + 4, 4, 4, (t1 + l1 + 4) >> 3);
}

void PredChromaH(uint8_t *dst)
{
    CopyLeft(dst, 8, 8);
}

void PredChromaV(uint8_t *dst)
{
    CopyTop(dst, 8, 8);
}

void PredChromaP(uint8_t *dst)
{
    int h = 0;
    int v = 0;
    // Same scheme as PredI16x16P with the centre at 3, so k = 4 reaches the corner. A corner of 0
    // and a row above of 1..8 give h = 60 and b = 1036 >> 5 = 32, again one per column.
    for (int k = 1; k <= 4; k++) {
        h += k * (dst[3 + k - S] - dst[3 - k - S]);
        v += k * (dst[(3 + k) * S - 1] - dst[(3 - k) * S - 1]);
    }
    const int b = (17 * h + 16) >> 5;
    const int c = (17 * v + 16) >> 5;
    const int a = 16 * (dst[7 - S] + dst[7 * S - 1]);
    for (int y = 0; y < 8; y++) {
        for (int x = 0; x < 8; x++) {
            dst[y * S + x] = static_cast<uint8_t>(Clip16Plane(a + b * (x - 3) + c * (y - 3) + 16));
        }
    }
}

void PredChromaDCLeft(uint8_t *dst)
{
    // The two halves are averaged separately, so a brightness step halfway down the left column
    // survives in the prediction.
    const int upper = (SumLeft(dst, 0, 4) + 2) >> 2;
    const int lower = (SumLeft(dst, 4, 4) + 2) >> 2;
    Fill(dst, 8, 4, upper);
    Fill(dst + 4 * S, 8, 4, lower);
}

void PredChromaDCTop(uint8_t *dst)
{
    const int leftHalf = (SumTop(dst, 0, 4) + 2) >> 2;
    const int rightHalf = (SumTop(dst, 4, 4) + 2) >> 2;
    Fill(dst, 4, 8, leftHalf);
    Fill(dst + 4, 4, 8, rightHalf);
}

void PredChromaDC128(uint8_t *dst)
{
    Fill(dst, 8, 8, 128);
}

// ---- 8x8 from the filtered edge ----

void VL264E_predict_8x8_v_c(uint8_t *dst, const uint8_t edge[33])
{
    for (int y = 0; y < 8; y++) {
        std::memcpy(dst + y * S, edge + 16, 8);
    }
}

void VL264E_predict_8x8_h_c(uint8_t *dst, const uint8_t edge[33])
{
    for (int y = 0; y < 8; y++) {
        std::memset(dst + y * S, edge[14 - y], 8);
    }
}

void VL264E_predict_8x8_dc_c(uint8_t *dst, const uint8_t edge[33])
{
    // Starts at 8 to round the division by 16. The loop takes edge[7..14] and edge[16..23] and
    // skips the corner at edge[15].
    int sum = 8;
    for (int i = 0; i < 8; i++) {
        sum += edge[7 + i] + edge[16 + i];
    }
    Fill(dst, 8, 8, sum >> 4);
}

// Reads edge[16..31], so the edge must have been built with both kFilterTop and kFilterTopRight.
void predict_8x8_ddl_c(uint8_t *dst, const uint8_t edge[33])
{
    DirDDL<8>(dst, Top8{edge}, Left8{edge});
}

// Reads edge[7..23], the left column, corner and row above, so kFilterLeft and kFilterTop are both
// needed.
void predict_8x8_ddr_c(uint8_t *dst, const uint8_t edge[33])
{
    DirDDR<8>(dst, Top8{edge}, Left8{edge});
}

void predict_8x8_vr_c(uint8_t *dst, const uint8_t edge[33])
{
    DirVR<8>(dst, Top8{edge}, Left8{edge});
}

void predict_8x8_hd_c(uint8_t *dst, const uint8_t edge[33])
{
    DirHD<8>(dst, Top8{edge}, Left8{edge});
}

// Reads as far as edge[28], so the above-right part has to be built although this mode does not
// use all of it.
void predict_8x8_vl_c(uint8_t *dst, const uint8_t edge[33])
{
    DirVL<8>(dst, Top8{edge}, Left8{edge});
}

void predict_8x8_hu_c(uint8_t *dst, const uint8_t edge[33])
{
    DirHU<8>(dst, Top8{edge}, Left8{edge});
}

void predict_8x8_dc_left_c(uint8_t *dst, const uint8_t edge[33])
{
    int sum = 4;
    for (int i = 7; i <= 14; i++) {
        sum += edge[i];
    }
    Fill(dst, 8, 8, sum >> 3);
}

void predict_8x8_dc_top_c(uint8_t *dst, const uint8_t edge[33])
{
    int sum = 4;
    for (int i = 16; i <= 23; i++) {
        sum += edge[i];
    }
    Fill(dst, 8, 8, sum >> 3);
}

// The edge parameter is unused and exists only to match Predict8x8Fxn, so the edge need not be
// built for this mode.
void predict_8x8_dc_128_c(uint8_t *dst, const uint8_t *)
{
    Fill(dst, 8, 8, 128);
}

// Filters the unfiltered samples around src into edge, writing only the parts that filters asks
// for; other entries keep their old contents.
void predict_8x8_filter_c(const uint8_t *src, uint8_t edge[33], int neighbours, int filters)
{
    const bool haveTopLeft = (neighbours & kNeighbourTopLeft) != 0;
    const bool haveTopRight = (neighbours & kNeighbourTopRight) != 0;
    // Read whatever the availability bits say, so this address must be readable even when the
    // corner is not to be used.
    const int tl = src[-1 - S];
    auto l = [src](int y) { return static_cast<int>(src[y * S - 1]); };
    auto t = [src](int x) { return static_cast<int>(src[x - S]); };
    if ((filters & kFilterLeft) != 0) {
        // Uses the corner and t(0) without checking neighbours, so the modes that read edge[15]
        // depend on those samples being present.
        edge[15] = static_cast<uint8_t>(Avg3(t(0), tl, l(0)));
        // Without a corner l(0) takes its place, giving (3 * l(0) + l(1) + 2) >> 2.
        edge[14] = static_cast<uint8_t>(Avg3(haveTopLeft ? tl : l(0), l(0), l(1)));
        for (int y = 1; y <= 6; y++) {
            edge[14 - y] = static_cast<uint8_t>(Avg3(l(y - 1), l(y), l(y + 1)));
        }
        // There is no tap below row 7, so l(7) is counted again.
        edge[7] = static_cast<uint8_t>((l(6) + 3 * l(7) + 2) >> 2);
    }
    if ((filters & kFilterTop) != 0) {
        edge[16] = static_cast<uint8_t>(Avg3(haveTopLeft ? tl : t(0), t(0), t(1)));
        for (int x = 1; x <= 6; x++) {
            edge[16 + x] = static_cast<uint8_t>(Avg3(t(x - 1), t(x), t(x + 1)));
        }
        edge[23] = static_cast<uint8_t>(Avg3(t(6), t(7), haveTopRight ? t(8) : t(7)));
        // Nested under kFilterTop, so kFilterTopRight on its own writes nothing.
        if ((filters & kFilterTopRight) != 0) {
            if (haveTopRight) {
                for (int i = 0; i <= 6; i++) {
                    edge[24 + i] = static_cast<uint8_t>(Avg3(t(7 + i), t(8 + i), t(9 + i)));
                }
                edge[31] = static_cast<uint8_t>((t(14) + 3 * t(15) + 2) >> 2);
                edge[32] = edge[31];
            } else {
                // Missing above-right samples count as copies of t(7). Filtering a constant run
                // returns the same value, so edge[24..32] can be set directly.
                std::memset(edge + 24, t(7), 9);
            }
        }
    }
}

// The position is the mode number, so reordering entries changes which predictor a mode selects.
// The extern declarations in the header give these const arrays external linkage.
const PredictFxn kPredict16x16C[7] = {PredI16x16V,      PredI16x16H,     PredI16x16DC,   PredI16x16P,
                                      PredI16x16DCLeft, PredI16x16DCTop, PredI16x16DC128};
const PredictFxn kPredict4x4C[12] = {PredI4x4V,  PredI4x4H,  PredI4x4DC,     PredI4x4DDL,
                                     PredI4x4DDR, PredI4x4VR, PredI4x4HD,     PredI4x4VL,
                                     PredI4x4HU,  PredI4x4DCLeft, PredI4x4DCTop, PredI4x4DC128};
// DC comes first here, unlike in the 16x16 table, so mode numbers do not carry over between the
// two.
const PredictFxn kPredictChromaC[7] = {PredChromaDC,     PredChromaH,     PredChromaV,    PredChromaP,
                                       PredChromaDCLeft, PredChromaDCTop, PredChromaDC128};
const Predict8x8Fxn kPredict8x8C[12] = {
    VL264E_predict_8x8_v_c, VL264E_predict_8x8_h_c, VL264E_predict_8x8_dc_c, predict_8x8_ddl_c,
    predict_8x8_ddr_c,      predict_8x8_vr_c,       predict_8x8_hd_c,        predict_8x8_vl_c,
    predict_8x8_hu_c,       predict_8x8_dc_left_c,  predict_8x8_dc_top_c,    predict_8x8_dc_128_c};

}  // namespace dodada::h264
