// Units of the inter road on a configured encoder context and hand-made
// planes: the search start point, the diamond descent, the sub-pel
// refinement's final clip, the reference costs, the candidate list with
// and without temporal candidates and with the pre-analysis vector, the skip decision, the inter luma
// decimation and the CAVLC writing of a P_L0_16x16 macroblock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dodada/vl264_encoder.h"
#include "encoder_host.h"
#include "h264/encoder/cavlc_writer.h"
#include "h264/encoder/encoder_context.h"
#include "h264/encoder/intra_analysis.h"
#include "h264/encoder/mb_encode.h"
#include "h264/encoder/mb_loop.h"
#include "h264_encode.h"
#include "h264/encoder/motion_search.h"
#include "h264/encoder/p_analysis.h"

namespace {

using namespace dodada::h264;

constexpr int kStride = 256;
constexpr int kRows = 256;
constexpr int kOrigin = 128 * kStride + 128;

int g_sadCalls = 0;
PixelCmpFxn g_realSad = nullptr;

uint32_t CountingSad(const uint8_t *a, int sa, const uint8_t *b, int sb)
{
    g_sadCalls++;
    return g_realSad(a, sa, b, sb);
}

class InterUnits : public ::testing::Test {
protected:
    void SetUp() override
    {
        IVL264E_INIT_PARAM init = host_.InitParam(64, 64, 1);
        ASSERT_EQ(IVL264E_Create(&handle_, &init), 0U);
        IVL264E_CTRL_PARAM ctrl = h264_test::GoodCtrl(64, 64);
        ctrl.iMinQP = 26;
        ctrl.iMaxQP = 26;
        ASSERT_EQ(IVL264E_Control(handle_, IVL264E_CTRL_SET, &ctrl), 0U);
        IVL264E_INARGS in{};
        IVL264E_OUTARGS out{};
        ASSERT_EQ(IVL264E_Encode(handle_, &in, &out), 0xF0104000U);  // applies the record
        ctx_ = static_cast<EncoderContext *>(handle_);
        ctx_->mb.qp = 26;
        plane_.assign(static_cast<size_t>(kStride) * kRows, 0);
        zeroCost_.assign(2 * 8192 + 1, 0);
        limits_ = {-400, 400, -400, 400, -380, 380, -400, 400, -400, 400, -380, 380};
        block_.fenc = fenc_;
        block_.fdec = fdec_;
        block_.width = 16;
        block_.height = 16;
        block_.sizeIndex = 0;
        block_.cachePos = 5;
        block_.stride = kStride;
        block_.lumaOffset = 0;
        block_.limits = &limits_;
        block_.full = plane_.data() + kOrigin;
        for (int k = 0; k < 3; k++) {
            halves_[k].assign(plane_.size(), 0);
            block_.half[k] = halves_[k].data() + kOrigin;
        }
        block_.costX = zeroCost_.data() + 8192;
        block_.costY = zeroCost_.data() + 8192;
    }
    void TearDown() override
    {
        if (g_realSad != nullptr) {
            ctx_->arch.kernels.sad[0] = g_realSad;
            g_realSad = nullptr;
        }
        ASSERT_EQ(IVL264E_Delete(handle_), 0U);
    }
    void CountSads()
    {
        g_realSad = ctx_->arch.kernels.sad[0];
        ctx_->arch.kernels.sad[0] = CountingSad;
        g_sadCalls = 0;
    }
    // Plane sample at (x, y) pixels from the origin.
    uint8_t &At(int x, int y) { return plane_[static_cast<size_t>(kOrigin + y * kStride + x)]; }

    h264_test::EncoderHost host_;
    IVL264E_HANDLE handle_ = nullptr;
    EncoderContext *ctx_ = nullptr;
    std::vector<uint8_t> plane_;
    std::vector<uint8_t> halves_[3];
    std::vector<uint16_t> zeroCost_;
    MvLimits limits_{};
    InterBlock block_{};
    uint8_t fenc_[16 * 16] = {};
    alignas(16) uint8_t fdec_[16 * 32] = {};
};

TEST_F(InterUnits, StartPointMeasuresEachFullPelCandidateOnce)
{
    // The block matches the plane at (+2, +1) pixels; elsewhere it does not.
    for (int y = -40; y < 40; y++) {
        for (int x = -40; x < 40; x++) {
            At(x, y) = static_cast<uint8_t>((x * 7 + y * 13) & 0xFF);
        }
    }
    for (int y = 0; y < 16; y++) {
        for (int x = 0; x < 16; x++) {
            fenc_[y * 16 + x] = At(x + 2, y + 1);
        }
    }
    CountSads();
    // Quarter-pel candidates rounding down to (0, 0), (8, 4) twice and
    // (0, 0) again: three distinct full-pel vectors.
    const int16_t cands[][2] = {{1, 2}, {8, 4}, {9, 6}, {0, 0}, {11, 7}, {-4, 0}};
    int32_t result = 0;
    GetMeStartPointQPel(ctx_, &block_, 6, cands, &result);
    EXPECT_EQ(result, INT32_MAX);
    EXPECT_EQ(g_sadCalls, 3);
    EXPECT_EQ(block_.mv[0], 8);
    EXPECT_EQ(block_.mv[1], 4);
    EXPECT_EQ(block_.bestCost, 0);

    // Clipped to the full-pel limits before the duplicates are removed.
    limits_.fpelMaxX = 4;
    g_sadCalls = 0;
    const int16_t far[][2] = {{100, 0}, {200, 0}, {4, 0}};
    GetMeStartPointQPel(ctx_, &block_, 3, far, &result);
    EXPECT_EQ(g_sadCalls, 1);
    EXPECT_EQ(block_.mv[0], 4);

    // No candidates: (0, 0).
    GetMeStartPointQPel(ctx_, &block_, 0, far, &result);
    EXPECT_EQ(block_.mv[0], 0);
    EXPECT_EQ(block_.mv[1], 0);
}

// The half-resolution start point rounds to the nearest full-pel vector
// and takes a first candidate other than (0, 0) at its bare SAD; the others
// must beat it with their vector cost added.
TEST_F(InterUnits, FullPelStartPointRoundsToNearest)
{
    for (int y = -40; y < 40; y++) {
        for (int x = -40; x < 40; x++) {
            At(x, y) = static_cast<uint8_t>((x * 7 + y * 13) & 0xFF);
        }
    }
    for (int y = 0; y < 16; y++) {
        for (int x = 0; x < 16; x++) {
            fenc_[y * 16 + x] = At(x + 2, y + 2);
        }
    }
    const uint16_t *row = ctx_->quant.mvCost[26];
    block_.costX = row;
    block_.costY = row;
    block_.bestCost = INT32_MAX;
    // (6, 5) rounds to (8, 4): not the match, taken at its bare SAD; (7, 7)
    // rounds to (8, 8), the match, cheaper even with its vector cost.
    const int16_t cands[][2] = {{6, 5}, {7, 7}};
    GetMeStartPointFPel(ctx_, &block_, 1, cands);
    EXPECT_EQ(block_.mv[0], 8);
    EXPECT_EQ(block_.mv[1], 4);
    EXPECT_EQ(block_.bestCost,
              static_cast<int32_t>(ctx_->arch.kernels.sad[0](fenc_, 16, block_.full + 2 + kStride, kStride)));
    block_.bestCost = INT32_MAX;
    GetMeStartPointFPel(ctx_, &block_, 2, cands);
    EXPECT_EQ(block_.mv[0], 8);
    EXPECT_EQ(block_.mv[1], 8);
    EXPECT_EQ(block_.bestCost, row[8] + row[8]);
}

TEST_F(InterUnits, DiamondKeepsTheCentreOnTiesAndPrefersLowerDirections)
{
    struct Case {
        const char *name;
        int leftValue;   // plane value one pixel column left of the block
        int rightValue;  // and one column right
        int16_t expectedX;
    };
    // The block is flat 50 over a flat-50 plane; only the columns next to
    // it differ. A neighbour equal to the centre is not taken; of two equal
    // better neighbours, left (direction 1) beats right (direction 3).
    const Case cases[] = {
        {"tie_keeps_centre", 50, 50, 0},
        {"left_and_right_equal", 200, 200, 0},
        {"only_centre_best", 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::memset(fenc_, 50, sizeof(fenc_));
        std::fill(plane_.begin(), plane_.end(), 50);
        for (int y = -20; y < 20; y++) {
            At(-1, y) = static_cast<uint8_t>(c.leftValue);
            At(16, y) = static_cast<uint8_t>(c.rightValue);
        }
        block_.mv[0] = 0;
        block_.mv[1] = 0;
        block_.bestCost = 0;
        DiamondSearch(ctx_, &block_, 16);
        EXPECT_EQ(block_.mv[0], c.expectedX);
        EXPECT_EQ(block_.mv[1], 0);
    }
    // Left and right equally better than the centre: left wins.
    std::memset(fenc_, 50, sizeof(fenc_));
    std::fill(plane_.begin(), plane_.end(), 50);
    for (int y = -20; y < 36; y++) {
        At(15, y) = 90;  // inside the block at the centre, outside it one step left or right
        At(0, y) = 90;
    }
    block_.mv[0] = 0;
    block_.mv[1] = 0;
    block_.bestCost = 16 * 40 * 2;
    DiamondSearch(ctx_, &block_, 1);
    EXPECT_EQ(block_.mv[0], -4);
}

TEST_F(InterUnits, DiamondStopsOnceItsCentreLeavesTheFullPelLimits)
{
    // Every step left is better: the plane darkens towards the block's
    // value leftwards.
    std::memset(fenc_, 0, sizeof(fenc_));
    for (int y = -40; y < 60; y++) {
        for (int x = -120; x < 120; x++) {
            At(x, y) = static_cast<uint8_t>(x + 120);
        }
    }
    limits_.fpelMinX = -8;
    block_.mv[0] = 0;
    block_.mv[1] = 0;
    block_.bestCost = static_cast<int32_t>(ctx_->arch.kernels.sad[0](fenc_, 16, block_.full, kStride));
    DiamondSearch(ctx_, &block_, 16);
    // 0 -> -4 -> -8 (inside) -> -12: outside, the descent ends there.
    EXPECT_EQ(block_.mv[0], -12);
    EXPECT_EQ(block_.mv[1], 0);
    EXPECT_EQ(block_.bestCost, static_cast<int32_t>(ctx_->arch.kernels.sad[0](fenc_, 16, block_.full - 3, kStride)));

    // Without the limit the descent runs its sixteen iterations.
    limits_.fpelMinX = -380;
    block_.mv[0] = 0;
    block_.bestCost = static_cast<int32_t>(ctx_->arch.kernels.sad[0](fenc_, 16, block_.full, kStride));
    DiamondSearch(ctx_, &block_, 16);
    EXPECT_EQ(block_.mv[0], -64);
}

// Predictions at random quarter-pel vectors, from two references in turn
// and from blocks at several positions, with the half-pel planes reusing
// the areas they hold, against the same predictions interpolated afresh
// every time (into planes of their own): sample for sample equal.
TEST_F(InterUnits, QuarterPelPredictionsReuseOnlyTheHalfPelAreasOfTheirReference)
{
    std::vector<uint8_t> refs[2];
    uint32_t seed = 7;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1664525U + 1013904223U;
        return static_cast<int>((seed >> 8) % n);
    };
    std::mt19937 samples(11);
    for (std::vector<uint8_t> &r : refs) {
        r.resize(plane_.size());
        for (uint8_t &v : r) {
            v = static_cast<uint8_t>(samples() >> 24);
        }
    }
    std::vector<uint8_t> fresh[3];
    for (std::vector<uint8_t> &f : fresh) {
        f.assign(plane_.size(), 0);
    }
    ctx_->inter.halfAreas = HalfPelAreas{};
    for (int i = 0; i < 600; i++) {
        const int ref = next(3) == 0 ? 1 : 0;
        // Few positions and vectors (H, V, HV and quarter-pel reads between
        // them, a sample apart), so that areas come back, from either
        // reference.
        static const int16_t kVectors[][2] = {{1, 0}, {2, 0}, {0, 2}, {2, 2}, {3, 1}, {1, 3}, {-2, 0}, {6, -1}};
        const int32_t pos = next(2) * 16 + next(2) * 16 * kStride;
        InterBlock cached = block_;
        cached.full = refs[ref].data() + kOrigin + pos;
        const int16_t *v = kVectors[next(8)];
        cached.mv[0] = v[0];
        cached.mv[1] = v[1];
        InterBlock afresh = cached;
        for (int k = 0; k < 3; k++) {
            cached.half[k] = halves_[k].data() + kOrigin + pos;
            afresh.half[k] = fresh[k].data() + kOrigin + pos;
        }
        alignas(16) uint8_t got[16 * 32] = {};
        alignas(16) uint8_t want[16 * 32] = {};
        VL264E_McLuma_FQMC(ctx_, &cached, got);
        const HalfPelAreas held = ctx_->inter.halfAreas;
        ctx_->inter.halfAreas = HalfPelAreas{};
        VL264E_McLuma_FQMC(ctx_, &afresh, want);
        ctx_->inter.halfAreas = held;
        for (int y = 0; y < 16; y++) {
            ASSERT_EQ(std::memcmp(got + 32 * y, want + 32 * y, 16), 0)
                << "call " << i << " reference " << ref << " vector " << cached.mv[0] << "," << cached.mv[1] << " row "
                << y;
        }
    }
}

TEST_F(InterUnits, FinalClipKeepsTheMeasuredCost)
{
    // The predictor comes from a cache without neighbours: (0, 0).
    MbCache *c = &ctx_->mb.buf->cache;
    for (int i = 0; i < 6; i++) {
        c->ref[i] = -2;
    }
    std::memset(c->mv, 0, sizeof(c->mv));
    ctx_->analysis.halfPelIterations = 0;
    ctx_->analysis.quarterPelIterations = 0;
    for (int y = -40; y < 60; y++) {
        for (int x = -40; x < 60; x++) {
            At(x, y) = static_cast<uint8_t>((x * 3 + y * 5) & 0xFF);
        }
    }
    std::memset(fenc_, 77, sizeof(fenc_));
    limits_.picMaxX = 20;
    block_.ref = 0;
    block_.mv[0] = 40;
    block_.mv[1] = 0;
    block_.mvCost = 0;
    block_.bestCost = 0;
    VL264E_SubPelRefine(ctx_, &block_);
    const uint16_t *row = ctx_->quant.mvCost[26];
    const int32_t measured =
        static_cast<int32_t>(ctx_->arch.kernels.sad[0](fenc_, 16, block_.full + 10, kStride)) + row[40] + row[0];
    EXPECT_EQ(block_.mv[0], 20);
    EXPECT_EQ(block_.bestCost, measured);
    EXPECT_EQ(block_.mvCost, row[20] + row[0]);
}

TEST(InterCosts, ReferenceIndexBits)
{
    struct Case {
        int active;
        int ref;
        int bits;
    };
    const Case cases[] = {{1, 0, 0}, {2, 0, 1}, {2, 1, 1}, {3, 0, 1}, {3, 1, 3}, {4, 2, 3}, {5, 3, 5}, {16, 7, 7}};
    for (const Case &c : cases) {
        EXPECT_EQ(VL264E_RefCostBits(c.active, c.ref), c.bits) << c.active << "/" << c.ref;
    }
    // The squared lambda grows with the QP.
    EXPECT_LT(VL264E_Lambda2(20), VL264E_Lambda2(30));
    EXPECT_EQ(VL264E_Lambda2(-5), VL264E_Lambda2(0));
    EXPECT_EQ(VL264E_Lambda2(60), VL264E_Lambda2(51));
}

TEST_F(InterUnits, TemporalCandidatesOnlyWhenTheFirstReferenceIsAPFrame)
{
    FrameBuffer *first = &ctx_->stores.shortTerm[1];
    ctx_->frame.refs[0] = first;
    ctx_->frame.mbWidth = 4;
    ctx_->frame.mbHeight = 4;
    ctx_->frame.poc = 6;
    first->pictureId = 4;
    first->refCount = 1;
    first->refIds[0] = 0;  // the first reference was predicted from POC 0
    MbState *mb = &ctx_->mb;
    mb->x = 1;
    mb->y = 1;
    mb->address = 5;
    mb->neighbours = 0;
    first->mbArrays.ref[5] = 0;
    first->mbArrays.mv[5][0][0] = 40;
    first->mbArrays.mv[5][0][1] = -20;
    first->mbArrays.ref[9] = -1;  // the macroblock below was intra
    const int16_t mvp[2] = {3, 4};
    int16_t list[kMaxCandidates][2];

    first->frameType = 3;
    EXPECT_EQ(GetCandidateMvs(ctx_, mvp, 0, list), 2);
    EXPECT_EQ(list[0][0], 3);
    EXPECT_EQ(list[1][0], 0);

    first->frameType = 0;
    // t = (6 - 4) x 256 / (4 - 0) = 128: half the co-located vector.
    ASSERT_EQ(GetCandidateMvs(ctx_, mvp, 0, list), 3);
    EXPECT_EQ(list[2][0], 20);
    EXPECT_EQ(list[2][1], -10);

    first->mbArrays.ref[9] = 0;
    first->mbArrays.mv[9][0][0] = -8;
    first->mbArrays.mv[9][0][1] = 8;
    ASSERT_EQ(GetCandidateMvs(ctx_, mvp, 0, list), 4);
    EXPECT_EQ(list[3][0], -4);
    EXPECT_EQ(list[3][1], 4);

    // In the last row there is no macroblock below.
    mb->y = 3;
    mb->address = 13;
    first->mbArrays.ref[13] = -1;
    EXPECT_EQ(GetCandidateMvs(ctx_, mvp, 0, list), 2);
}

// The pre-analysis vector of the macroblock, doubled from the
// half-resolution picture, follows the predictor and (0, 0); a zero one
// adds nothing, and it comes before the spatial neighbours.
TEST_F(InterUnits, PreAnalysisVectorDoubledIsTheThirdCandidate)
{
    ctx_->frame.refs[0] = nullptr;  // no temporal candidates
    PreAnalysisState &pa = ctx_->prea;
    ASSERT_NE(pa.mvs, nullptr);
    ASSERT_EQ(pa.blocksX, 4);  // 64x64: one block per macroblock
    MbState *mb = &ctx_->mb;
    mb->x = 1;
    mb->y = 1;
    mb->address = 5;
    mb->neighbours = 0;
    const int16_t mvp[2] = {3, 4};
    int16_t list[kMaxCandidates][2];

    pa.mvs[5][0] = 0;
    pa.mvs[5][1] = 0;
    EXPECT_EQ(GetCandidateMvs(ctx_, mvp, 0, list), 2);

    pa.mvs[5][0] = 5;
    pa.mvs[5][1] = -3;
    pa.mvs[4][0] = 7;  // another macroblock's vector is not this one's
    ASSERT_EQ(GetCandidateMvs(ctx_, mvp, 0, list), 3);
    EXPECT_EQ(list[0][0], 3);
    EXPECT_EQ(list[1][0], 0);
    EXPECT_EQ(list[1][1], 0);
    EXPECT_EQ(list[2][0], 10);
    EXPECT_EQ(list[2][1], -6);

    // With the left neighbour available (not skip) its vector comes after.
    mb->neighbours = kNbLeft;
    ctx_->mb.buf->cache.neighbourType[3] = 0;
    ctx_->inter.rowMvCur[0][0] = -12;
    ctx_->inter.rowMvCur[0][1] = 8;
    ASSERT_EQ(GetCandidateMvs(ctx_, mvp, 0, list), 4);
    EXPECT_EQ(list[2][0], 10);
    EXPECT_EQ(list[3][0], -12);
    EXPECT_EQ(list[3][1], 8);
}

}  // namespace

namespace {

// The skip decision of macroblock (1, 1) of the second frame of a clip,
// with skipped neighbours forced into its cache (the stream does not
// depend on them): the motion search runs or not, counted by its
// multi-candidate SAD calls.
struct SkipProbeRun {
    int forced = 0;  // 0 none, 1 left, top and top-right skipped, 2 left only
    int searchCalls = 0;
    int type = -1;
};
SkipProbeRun *g_probe = nullptr;
int g_x4Calls = 0;
PixelCmpX4Fxn g_realX4 = nullptr;

void CountingX4(const uint8_t *fenc, const uint8_t *c0, const uint8_t *c1, const uint8_t *c2, const uint8_t *c3,
                int stride, int32_t scores[4])
{
    g_x4Calls++;
    g_realX4(fenc, c0, c1, c2, c3, stride, scores);
}

void ForcedNeighbourAnalysis(EncoderContext *ctx)
{
    if (ctx->frame.sliceType != 0 || ctx->mb.address != 5 || g_probe == nullptr) {
        VL264E_AnalyseMB(ctx);
        return;
    }
    // The real neighbours of a still picture are skipped: each case sets
    // all four.
    int32_t *types = ctx->mb.buf->cache.neighbourType;
    for (int i = 0; i < 4; i++) {
        types[i] = kMbPInter;
    }
    if (g_probe->forced == 1) {
        types[1] = kMbPSkip;
        types[2] = kMbPSkip;
        types[3] = kMbPSkip;
    } else if (g_probe->forced == 2) {
        types[3] = kMbPSkip;
    }
    g_realX4 = ctx->arch.kernels.sad_x4[0];
    ctx->arch.kernels.sad_x4[0] = CountingX4;
    g_x4Calls = 0;
    VL264E_AnalyseMB(ctx);
    ctx->arch.kernels.sad_x4[0] = g_realX4;
    g_probe->searchCalls = g_x4Calls;
    g_probe->type = ctx->mb.type;
}

TEST(InterSkip, SkippedNeighboursAndTheProbeDecide)
{
    const int w = 64;
    const int h = 64;
    const size_t size = static_cast<size_t>(w) * h * 3 / 2;
    std::vector<uint8_t> textured(size);
    for (size_t i = 0; i < size; i++) {
        textured[i] = static_cast<uint8_t>((i * 37 + (i >> 6) * 11) & 0xFF);
    }
    // A flat picture: intra 16x16 predicts it exactly from its neighbours,
    // as the zero vector does from the last frame.
    const std::vector<uint8_t> flat(size, 90);
    // The textured picture with the luma of macroblock (1, 1) brightened:
    // its residual is coded, so the probe must not let it be skipped.
    std::vector<uint8_t> changed = textured;
    for (int y = 16; y < 32; y++) {
        for (int x = 16; x < 32; x++) {
            uint8_t &p = changed[static_cast<size_t>(y) * w + x];
            p = static_cast<uint8_t>(p < 200 ? p + 40 : p - 40);
        }
    }
    enum Picture { kTextured, kFlat, kChanged };
    struct Case {
        Picture picture;
        int forced;
        bool searched;
        bool skipped;
    };
    // All three skipped: skip at once. Left only: the search runs, and its
    // vector (0, 0) is within 3 quarter-pels of the skip vector. None: the
    // probe runs after the search, before intra is tried. The flat picture
    // is skipped too, which intra's cheaper mode used to win. A changed
    // block is not skipped, whatever its neighbours.
    const Case cases[] = {
        {kTextured, 1, false, true}, {kTextured, 2, true, true}, {kTextured, 0, true, true},
        {kFlat, 2, true, true},      {kFlat, 0, true, true},     {kChanged, 0, true, false},
        {kChanged, 2, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "picture " << c.picture << ", forced " << c.forced);
        const std::vector<uint8_t> &first = c.picture == kFlat ? flat : textured;
        const std::vector<uint8_t> &second = c.picture == kFlat ? flat : c.picture == kChanged ? changed : textured;
        std::vector<uint8_t> clip = first;
        clip.insert(clip.end(), second.begin(), second.end());
        SkipProbeRun run;
        run.forced = c.forced;
        g_probe = &run;
        h264_tool::EncodeOptions o;
        o.width = w;
        o.height = h;
        o.ctrl = h264_tool::DefaultCtrl(w, h, 66, 26);
        o.ctrl.iKeyInterval = 0;
        o.afterControl = [](IVL264E_HANDLE handle) {
            IVL264E_INARGS in{};
            IVL264E_OUTARGS out{};
            ASSERT_EQ(IVL264E_Encode(handle, &in, &out), 0xF0104000U);
            static_cast<EncoderContext *>(handle)->analyseMb = ForcedNeighbourAnalysis;
        };
        const h264_tool::EncodeResult r = h264_tool::EncodeClip(clip, o);
        g_probe = nullptr;
        ASSERT_EQ(r.frameCodes, std::vector<uint32_t>(2, 0U));
        EXPECT_EQ(run.searchCalls > 0, c.searched);
        EXPECT_EQ(run.type == kMbPSkip, c.skipped) << "type " << run.type;
    }
}

// A still picture of flat bars, as a shared screen or black borders give:
// after the first frame every macroblock is skipped, in each entropy coder,
// so a P frame is its slice header and one skip run. Coded as intra 16x16
// without residual, as the decision used to, the 99 macroblocks of a P
// frame took 87 bytes with CAVLC and 35 with CABAC.
TEST(InterSkip, StillFlatPictureCodesEveryPFrameAsOneSkipRun)
{
    const int w = 176;
    const int h = 144;
    std::vector<uint8_t> picture(static_cast<size_t>(w) * h * 3 / 2);
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            picture[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(40 + 48 * (x / 48));
        }
    }
    for (size_t i = static_cast<size_t>(w) * h; i < picture.size(); i++) {
        picture[i] = 128;
    }
    std::vector<uint8_t> clip;
    for (int f = 0; f < 6; f++) {
        clip.insert(clip.end(), picture.begin(), picture.end());
    }
    struct Profile {
        uint32_t profile;
        uint32_t cabac;
        uint32_t dct8x8;
    };
    for (const Profile &p : {Profile{66, 0, 0}, Profile{77, 1, 0}, Profile{100, 1, 1}}) {
        SCOPED_TRACE(p.profile);
        h264_tool::EncodeOptions o;
        o.width = w;
        o.height = h;
        o.ctrl = h264_tool::DefaultCtrl(w, h, p.profile, 30);
        o.ctrl.iKeyInterval = 0;
        o.ctrl.bCabac = p.cabac;
        o.ctrl.bDct8x8 = p.dct8x8;
        const h264_tool::EncodeResult r = h264_tool::EncodeClip(clip, o);
        ASSERT_EQ(r.frameCodes, std::vector<uint32_t>(6, 0U));
        ASSERT_EQ(r.frameSizes.size(), 6U);
        for (size_t f = 1; f < r.frameSizes.size(); f++) {
            EXPECT_LE(r.frameSizes[f], 16) << "frame " << f;
        }
    }
}

}  // namespace

namespace {

// Inter luma decimation at QP 26: residual blocks whose only level is a DC
// of 1 score 3 each; a quadrant below 4 is dropped, a macroblock below 6
// codes no luma.
TEST_F(InterUnits, LumaDecimationDropsQuadrantsAndMacroblocks)
{
    MbBuffers *buf = ctx_->mb.buf;
    const KernelTable &k = ctx_->arch.kernels;
    const QuantTables &q = ctx_->quant;
    // The smallest flat difference whose 4x4 block quantises to one DC 1.
    int d = 0;
    for (int v = 1; v < 40 && d == 0; v++) {
        uint8_t e[16 * 4];
        uint8_t p[32 * 4];
        std::memset(e, 100 + v, sizeof(e));
        std::memset(p, 100, sizeof(p));
        int16_t dct[16];
        k.sub4x4_dct(dct, e, p);
        if (k.quant_4x4(dct, q.quant4Mf[kCqm4InterY][26], q.quant4Bias[kCqm4InterY][26]) != 0 && dct[0] == 1) {
            d = v;
        }
    }
    ASSERT_GT(d, 0);
    struct Case {
        std::vector<int> blocks;  // coding order
        int lumaCbp;
    };
    const Case cases[] = {
        {{0}, 0},        // total 3
        {{0, 1}, 1},     // quadrant 0 scores 6
        {{0, 4}, 0},     // two quadrants of 3, both dropped
        {{0, 1, 4}, 1},  // quadrant 0 kept, quadrant 1 dropped
    };
    const int raster[16] = {0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15};
    for (const Case &c : cases) {
        std::memset(buf->fenc, 100, 16 * 16);
        for (int y = 0; y < 16; y++) {
            std::memset(buf->fdec + kFdecLuma + y * kFdecStride, 100, 16);
        }
        for (int b : c.blocks) {
            const int r = raster[b];
            for (int y = 0; y < 4; y++) {
                std::memset(buf->fenc + ((r >> 2) * 4 + y) * 16 + (r & 3) * 4, 100 + d, 4);
            }
        }
        VL264E_EncodePBLumaDct4x4(ctx_);
        EXPECT_EQ(ctx_->mb.lumaCbp, c.lumaCbp) << c.blocks.size() << " blocks";
        int nonZero = 0;
        for (int i = 0; i < 16; i++) {
            nonZero += buf->cache.nonZero[SCAN[i]] != 0 ? 1 : 0;
        }
        EXPECT_EQ(nonZero, c.lumaCbp == 0 ? 0 : 2);
        // The reconstruction moved towards the source only where coded.
        EXPECT_EQ(buf->fdec[kFdecLuma] != 100, c.lumaCbp != 0);
    }
}

}  // namespace

namespace {

// Bits of a P_L0_16x16 macroblock without residual: mb_type ue(0), the
// reference index (one inverted bit with two references, ue with more,
// nothing with one), the vector difference as two se(v), the inter coded
// block pattern 0 (ue(0)).
TEST_F(InterUnits, CavlcWritesTheInterMacroblock)
{
    struct Case {
        int active;
        int ref;
        const char *bits;
    };
    const Case cases[] = {
        {1, 0, "1" "00110" "00101" "1"},
        {2, 1, "1" "0" "00110" "00101" "1"},
        {2, 0, "1" "1" "00110" "00101" "1"},
        {3, 2, "1" "011" "00110" "00101" "1"},
    };
    MbState *mb = &ctx_->mb;
    MbCache *c = &mb->buf->cache;
    for (const Case &k : cases) {
        ctx_->frame.activeRefs = k.active;
        mb->type = kMbPInter;
        mb->lumaCbp = 0;
        mb->chromaCbp = 0;
        c->ref[4] = static_cast<int8_t>(k.ref);
        c->mvd[5][0] = 3;
        c->mvd[5][1] = -2;
        uint8_t buffer[64] = {};
        BitWriter bw{};
        BitWriterInit(&bw, buffer, sizeof(buffer));
        VL264E_CavlcWriteInterMb(ctx_, &bw);
        const uint32_t n = BitWriterBits(&bw);
        BitWriterAlignZero(&bw);
        std::string bits;
        for (uint32_t i = 0; i < n; i++) {
            bits += ((buffer[i / 8] >> (7 - i % 8)) & 1) != 0 ? '1' : '0';
        }
        EXPECT_EQ(bits, k.bits) << k.active << "/" << k.ref;
    }
}

}  // namespace
