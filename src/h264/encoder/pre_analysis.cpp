// Pre-analysis (see pre_analysis.h).
#include "h264/encoder/pre_analysis.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <cstdlib>

#include "h264/common/kernel_common.h"
#include "h264/encoder/motion_search.h"

namespace dodada::h264 {

namespace {

// Halves the luma into a bordered plane, estimates an inter and an intra cost for each 8x8 block
// of it, and condenses these into figures for the frame. The layout must be set first, since it
// fixes the stride and block counts used everywhere else. GetLowreFrame then fills cur and its
// border, FrameCost compares cur with prev in raster order, and VL264E_PreAHistory folds the
// results into running sums. All of them share PreAnalysisState; nothing here allocates its planes
// or swaps cur and prev.
constexpr int32_t kLowresQp = 26;
constexpr int32_t kSize8x8 = 3;
// An 8x8 block has 64 pixels, so a SAD of 63 is a mean difference below one level per pixel.
constexpr int32_t kSkipSad = 63;

// An alignment of 0 or 1 returns v unchanged, which also avoids dividing by zero. For example,
// 1000 aligned to 64 gives 1063 / 64 * 64 = 1024.
int32_t AlignUp(int32_t v, int32_t a)
{
    return a > 1 ? (v + a - 1) / a * a : v;
}

int16_t Median3(int16_t a, int16_t b, int16_t c)
{
    return static_cast<int16_t>(std::max(std::min(a, b), std::min(std::max(a, b), c)));
}

// Averages each column first, then the two results, rounding up each time. One pixel of 1 among
// three zeros therefore gives 1, where a single (sum + 2) >> 2 would give 0.
uint8_t LowresPixel(const uint8_t *r0, const uint8_t *r1, int32_t x)
{
    const int32_t left = (r0[2 * x] + r1[2 * x] + 1) >> 1;
    const int32_t right = (r0[2 * x + 1] + r1[2 * x + 1] + 1) >> 1;
    return static_cast<uint8_t>((left + right + 1) >> 1);
}

// Inter cost of block (j, i); the chosen vector goes into the array.
int32_t InterCost(const EncoderContext *ctx, PreAnalysisState *s, InterBlock *b, MvLimits *lim, int32_t j, int32_t i,
                  int64_t *motionSum)
{
    const int32_t nx = s->blocksX;
    const int16_t zero[2] = {0, 0};
    // The raster scan has already stored this frame's vectors for these neighbours.
    const int16_t *left = j > 0 ? s->mvs[i * nx + j - 1] : nullptr;
    const int16_t *up = i > 0 ? s->mvs[(i - 1) * nx + j] : nullptr;
    const int16_t *diag = nullptr;
    if (i > 0) {
        // The last column has no upper-right block and takes the upper-left one; a plane one block
        // wide has neither.
        diag = j < nx - 1 ? s->mvs[(i - 1) * nx + j + 1] : (j > 0 ? s->mvs[(i - 1) * nx + j - 1] : nullptr);
    }
    // A missing neighbour enters the median as a zero vector, so a left vector of 8 alone still
    // predicts 0.
    const int16_t *a = left != nullptr ? left : zero;
    const int16_t *bb = up != nullptr ? up : zero;
    const int16_t *c = diag != nullptr ? diag : zero;
    b->mvp[0] = Median3(a[0], bb[0], c[0]);
    b->mvp[1] = Median3(a[1], bb[1], c[1]);
    const uint16_t *row = ctx->quant.mvCost[kLowresQp];
    // Shifting the table pointer by the predictor lets the search index it by the vector itself:
    // costX[v] reads row[v - mvp].
    b->costX = row - b->mvp[0];
    b->costY = row - b->mvp[1];
    // Limits are in quarter pixels: a block is 32 units wide, and 16 more let it pass the block
    // grid by 4 pixels, well inside the 32-pixel border. For j = 3 the minimum is -112.
    lim->fpelMinX = lim->picMinX = lim->searchMinX = static_cast<int16_t>(-32 * j - 16);
    lim->fpelMaxX = lim->picMaxX = lim->searchMaxX = static_cast<int16_t>(32 * (nx - 1 - j) + 16);
    lim->fpelMinY = lim->picMinY = lim->searchMinY = static_cast<int16_t>(-32 * i - 16);
    lim->fpelMaxY = lim->picMaxY = lim->searchMaxY = static_cast<int16_t>(32 * (s->blocksY - 1 - i) + 16);
    b->lumaOffset = 8 * j + 8 * i * s->stride;
    int64_t best = 0;
    bool searched = true;
    b->mv[0] = 0;
    b->mv[1] = 0;
    // A nearly unchanged block with a zero predictor keeps the zero vector and skips the search.
    if (b->mvp[0] == 0 && b->mvp[1] == 0) {
        const uint8_t *p = s->prev + b->lumaOffset;
        const int32_t sad = static_cast<int32_t>(ctx->arch.kernels.sad[kSize8x8](b->fenc, kFencStride, p, s->stride));
        if (sad <= kSkipSad) {
            best = sad;
            searched = false;
        }
    }
    if (searched) {
        int16_t cands[kMaxCandidates][2];
        int32_t n = 0;
        cands[n][0] = b->mvp[0];
        cands[n++][1] = b->mvp[1];
        cands[n][0] = 0;
        cands[n++][1] = 0;
        for (const int16_t *v : {left, up, diag}) {
            if (v != nullptr) {
                cands[n][0] = v[0];
                cands[n++][1] = v[1];
            }
        }
        // The record is reused for every block, so the previous block's cost must be cleared
        // before the search.
        b->bestCost = INT32_MAX;
        GetMeStartPointFPel(ctx, b, n, cands);
        DiamondSearch(ctx, b, ctx->analysis.diamondIterations);
        best = b->bestCost;
    }
    // Favours still blocks by 5 in the comparison with intra; the vector itself is already chosen.
    // The bound keeps the sum within 32 bits: 2147483644 + 3 = 2147483647.
    if ((b->mv[0] != 0 || b->mv[1] != 0) && best < 2147483645) {
        best += 3;
    } else {
        best -= 2;
    }
    s->mvs[i * nx + j][0] = b->mv[0];
    s->mvs[i * nx + j][1] = b->mv[1];
    *motionSum += std::abs(b->mv[0]) + std::abs(b->mv[1]);
    // A search cost of 200 with a non-zero vector costing 12 returns 200 + 3 - 12 = 191. The floor
    // of 1 matters for a still block with SAD 0, which would go negative.
    const int64_t inter = best - VL264E_MvCost(b, b->mv[0], b->mv[1]);
    return static_cast<int32_t>(std::max<int64_t>(inter, 1));
}

int32_t IntraCost(const EncoderContext *ctx, const PreAnalysisState *s, const uint8_t *fenc, int32_t j, int32_t i)
{
    // Only the edges are read (the predictions are written before they are
    // measured), so the rest of the block stays unset.
    alignas(16) uint8_t edge[9 * kFdecStride];
    uint8_t *block = edge + kFdecStride + 8;
    const uint8_t *src = s->cur + 8 * j + 8 * i * s->stride;
    // Copies the corner, 8 pixels above and 8 above right. Edge blocks read these from the border,
    // so cur must be expanded first.
    std::memcpy(block - kFdecStride - 1, src - s->stride - 1, 17);
    for (int32_t y = 0; y < 8; y++) {
        block[y * kFdecStride - 1] = src[y * s->stride - 1];
    }
    int32_t scores[3];
    ctx->arch.kernels.intra_sad_x3[2](fenc, block, scores);
    return std::min({scores[0], scores[1], scores[2]}) + 5;
}

}  // namespace

void VL264E_PreALayout(PreAnalysisState *s, int32_t width, int32_t height, int32_t alignment)
{
    s->width = width / 2;
    s->height = height / 2;
    s->stride = AlignUp(s->width + 2 * kLowresBorder, alignment);
    s->planeRows = s->height + 2 * kLowresBorder;
    // Blocks cover whole macroblocks and can pass the lowres plane: 1080 rows give 540 lowres rows
    // but 68 blocks, or 544 rows. The border supplies the last 4.
    s->blocksX = (width + 15) / 16;
    s->blocksY = (height + 15) / 16;
}

size_t VL264E_PreAPlaneBytes(const PreAnalysisState *s)
{
    return static_cast<size_t>(s->stride) * static_cast<size_t>(s->planeRows + 32);
}

// Sides go first, so that the full-width row copies also fill the corners. The buffer needs 32
// bytes and 32 rows free around the visible plane.
void PlaneBorderExpand(uint8_t *first, int32_t stride, int32_t width, int32_t height)
{
    for (int32_t y = 0; y < height; y++) {
        uint8_t *row = first + y * stride;
        std::memset(row - kLowresBorder, row[0], kLowresBorder);
        std::memset(row + width, row[width - 1], kLowresBorder);
    }
    const size_t span = static_cast<size_t>(width + 2 * kLowresBorder);
    for (int32_t y = 1; y <= kLowresBorder; y++) {
        std::memcpy(first - kLowresBorder - y * stride, first - kLowresBorder, span);
        std::memcpy(first - kLowresBorder + (height - 1 + y) * stride, first - kLowresBorder + (height - 1) * stride,
                    span);
    }
}

void GetLowreFrame(const KernelTable *k, const uint8_t *luma, int32_t lumaStride, PreAnalysisState *s)
{
    const int32_t w = s->width;
    const int32_t h = s->height;
    // The kernel stops 16 columns and one row short of the plane; the loop below fills the rest,
    // and everything when the plane is at most 16 wide.
    const int32_t coreW = w > 16 ? w - 16 : 0;
    if (coreW > 0 && h > 1) {
        k->frame_init_lowres_core(luma, s->cur, lumaStride, s->stride, coreW, h - 1);
    }
    for (int32_t y = 0; y < h; y++) {
        const uint8_t *r0 = luma + 2 * y * lumaStride;
        const uint8_t *r1 = r0 + lumaStride;
        const int32_t from = (y == h - 1) ? 0 : coreW;
        for (int32_t x = from; x < w; x++) {
            s->cur[y * s->stride + x] = LowresPixel(r0, r1, x);
        }
    }
    PlaneBorderExpand(s->cur, s->stride, w, h);
}

void FrameCost(const EncoderContext *ctx, PreAnalysisState *s, bool intraOnly)
{
    const int32_t nx = s->blocksX;
    const int32_t ny = s->blocksY;
    alignas(16) uint8_t fenc[8 * kFencStride];
    MvLimits lim{};
    InterBlock b{};
    b.fenc = fenc;
    b.full = s->prev;
    b.stride = s->stride;
    b.width = 8;
    b.height = 8;
    b.sizeIndex = kSize8x8;
    b.limits = &lim;
    int64_t motionSum = 0;
    int64_t frameCost = 0;
    int64_t intraSum = 0;
    int32_t intraCheaper = 0;
    const int32_t scale = s->longTermRef != 0 ? 2 : 1;
    for (int32_t i = 0; i < ny; i++) {
        for (int32_t j = 0; j < nx; j++) {
            ctx->arch.kernels.copy[1](fenc, kFencStride, s->cur + 8 * j + 8 * i * s->stride, s->stride, 8);
            int32_t inter = INT32_MAX;
            // An intra-only pass never reads prev. Its zero vectors replace old ones, and inter
            // stays at INT32_MAX so that intra wins.
            if (intraOnly) {
                s->mvs[i * nx + j][0] = 0;
                s->mvs[i * nx + j][1] = 0;
            } else {
                inter = InterCost(ctx, s, &b, &lim, j, i, &motionSum);
            }
            const int32_t intra = IntraCost(ctx, s, fenc, j, i);
            const int64_t best = std::min(inter, intra);
            // Outermost blocks get a vector, cost and flag but stay out of the frame sums.
            if (j > 0 && j < nx - 1 && i > 0 && i < ny - 1) {
                intraCheaper += intra < inter ? 1 : 0;
                frameCost += best * scale;
                intraSum += intra;
            }
            const int32_t mb = i * nx + j;
            if (s->mbFlag != nullptr) {
                // Inter 100 sets the flag for intra up to 299. The 64-bit product holds even
                // INT32_MAX times 3.
                s->mbFlag[mb] = (static_cast<int64_t>(intra) < 3LL * inter || s->longTermRef != 0) ? 1 : 0;
            }
            if (s->mbCost != nullptr) {
                s->mbCost[mb] = static_cast<int32_t>(intraOnly ? intra : std::min<int64_t>(best * scale, INT32_MAX));
            }
        }
    }
    if (intraOnly) {
        s->cost = std::max<int64_t>(intraSum, 1);
    } else {
        s->cost = std::max<int64_t>(frameCost, 1);
        const int64_t q = motionSum / 4;
        // Scales by the square root of the area ratio to 352x288: a 1920x1080 source gives about
        // 4.52. An intra-only pass leaves the previous motion value in place.
        const double norm = std::sqrt(4.0 * s->width * s->height / 101376.0);
        s->motion = static_cast<double>(q) / norm / static_cast<double>(ny * nx);
    }
    const int32_t interior = (nx - 2) * (ny - 2);
    s->intraShare = interior > 0 ? static_cast<double>(intraCheaper) / interior : 0.0;
}

// Call once after each FrameCost. The ring holds five entries, but only the newest four are
// summed: with a count of 7 these are slots 1, 0, 4 and 3.
void VL264E_PreAHistory(PreAnalysisState *s)
{
    const int32_t at = s->historyCount % kPreAHistory;
    s->shareHistory[at] = s->intraShare;
    s->motionHistory[at] = s->motion;
    s->historyCount++;
    s->shareSum = 0.0;
    s->motionSum = 0.0;
    for (int32_t k = 0; k < 4 && k < s->historyCount; k++) {
        const int32_t idx = (s->historyCount - 1 - k) % kPreAHistory;
        s->shareSum += s->shareHistory[idx];
        s->motionSum += s->motionHistory[idx];
    }
    // These are sums, not means: over four frames they equal averages of 7.5 and 0.75. As a share
    // is at most 1, the second test needs four frames to pass.
    s->motionFlag = (s->motionSum > 30.0 || s->shareSum > 3.0) ? 1 : 0;
    s->highIntra = s->intraShare > 0.85 ? 1 : 0;
}

}  // namespace dodada::h264
