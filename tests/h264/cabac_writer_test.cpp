// The CABAC macroblock writer against the standard's binarisations and
// context indexes: for hand-set macroblocks the writer's bytes must equal
// those of the bins the standard prescribes, coded one by one with the same
// coder and initial states (P_8x8 with four sub-macroblock types and
// reference indexes, mvd prefixes and Exp-Golomb suffixes with their
// neighbour sums, a QP change of +27 written as 50, chroma DC flags, an 8x8
// block without coded_block_flag, I_NxN with four 8x8 prediction modes).
// Also the slice start (states by slice QP, the precomputed table) and the
// safe form for coder bytes that do not fit in the NAL buffer.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "encoder_host.h"
#include "h264/encoder/cabac_init.h"
#include "h264/encoder/cabac_writer.h"
#include "h264/encoder/encoder_context.h"
#include "h264/encoder/encoder_instance.h"
#include "h264/encoder/encoder_params.h"
#include "h264/encoder/intra_analysis.h"
#include "h264/encoder/mb_loop.h"
#include "h264/encoder/nal_writer.h"
#include "h264_encode.h"

namespace {

using namespace dodada::h264;

// One bin of an expected sequence: a decision at ctx, or a bypass bin
// (ctx -1).
struct Bin {
    int ctx;
    int value;
};

void Decisions(std::vector<Bin> *bins, int ctx, std::initializer_list<int> values)
{
    for (int v : values) {
        bins->push_back({ctx, v});
    }
}

void Bypass(std::vector<Bin> *bins, std::initializer_list<int> values)
{
    for (int v : values) {
        bins->push_back({-1, v});
    }
}

std::vector<uint8_t> Finish(CabacCoder *cb, uint8_t *start)
{
    VL264E_CabacEncodeTerminal(cb, 1);
    VL264E_CabacEncodeFlush(cb);
    return std::vector<uint8_t>(start, cb->ptr);
}

std::vector<uint8_t> CodeBins(const std::vector<Bin> &bins, const uint8_t *states)
{
    std::vector<uint8_t> buffer(4096);
    CabacCoder cb{};
    for (int i = 0; i < kCabacContexts; i++) {
        cb.state[i] = states[i];
    }
    VL264E_CabacEncodeInit(&cb, buffer.data(), buffer.data() + buffer.size());
    for (const Bin &b : bins) {
        if (b.ctx < 0) {
            VL264E_CabacEncodeBypass(&cb, b.value);
        } else {
            VL264E_CabacEncodeDecision(&cb, b.ctx, b.value);
        }
    }
    return Finish(&cb, buffer.data());
}

class CabacWriter : public ::testing::Test {
protected:
    void Build(uint32_t profile, int sliceType, int activeRefs)
    {
        IVL264E_INIT_PARAM p = host_.InitParam(176, 144, 1);
        uint32_t result = 1;
        ctx_ = VL264E_BuildInstance(&p, &result);
        ASSERT_EQ(result, 0U);
        IVL264E_CTRL_PARAM record = h264_tool::DefaultCtrl(176, 144, profile, 26);
        record.bCabac = 1;
        ASSERT_EQ(CheckCtrlParam(ctx_, &record), 0U);
        ctx_->queuedCtrl = record;
        IVL264E_DoCtrlParam(ctx_);
        ASSERT_EQ(ctx_->pps.entropyCodingMode, 1);
        ctx_->frame.sliceType = sliceType;
        ctx_->frame.sliceQp = 26;
        ctx_->frame.activeRefs = activeRefs;
        ctx_->frame.firstMb = 0;
        // A slice's first macroblock: no neighbours, previous QP 26.
        VL264E_InvalidLeftMbInfo(ctx_, 26);
        MbState *mb = &ctx_->mb;
        mb->x = 0;
        mb->y = 0;
        mb->address = 0;
        mb->lumaCbp = 0;
        mb->chromaCbp = 0;
        mb->transform8x8 = 0;
        mb->qpDelta = 0;
        CoeffStore &s = mb->buf->store;
        s = CoeffStore{};
        for (int i = 0; i < 24; i++) {
            mb->buf->cache.nonZero[SCAN[i]] = 0;
        }
        VL264E_CabacContextInit(&ctx_->cabac, sliceType, 26, 0);
    }
    void TearDown() override
    {
        if (ctx_ != nullptr) {
            VL264E_DestroyInstance(ctx_);
        }
        EXPECT_TRUE(host_.live.empty());
    }
    // The writer's bytes for the macroblock set up in ctx_, and the bytes
    // of the expected bins from the same initial states.
    void ExpectBins(const std::vector<Bin> &expected)
    {
        uint8_t states[kCabacContexts];
        for (int i = 0; i < kCabacContexts; i++) {
            states[i] = ctx_->cabac.state[i];
        }
        std::vector<uint8_t> buffer(4096);
        VL264E_CabacEncodeInit(&ctx_->cabac, buffer.data(), buffer.data() + buffer.size());
        VL264E_CabacWriteMB(ctx_, &ctx_->cabac);
        const std::vector<uint8_t> written = Finish(&ctx_->cabac, buffer.data());
        EXPECT_EQ(written, CodeBins(expected, states));
    }

    h264_test::EncoderHost host_;
    EncoderContext *ctx_ = nullptr;
};

// mvd_l0 component bins: TU prefix (cMax 9) at ctx base + increment from
// the neighbours' sum, bins 1.. at base + 3, 4, 5, 6, 6...; UEG3 suffix and
// sign in bypass.
void Mvd(std::vector<Bin> *bins, int base, int sum, int v)
{
    const int inc = sum < 3 ? 0 : (sum > 32 ? 2 : 1);
    const int a = v < 0 ? -v : v;
    static const int kInc[9] = {0, 3, 4, 5, 6, 6, 6, 6, 6};
    for (int i = 0; i < 9 && i <= a; i++) {
        const int ctx = base + (i == 0 ? inc : kInc[i]);
        if (i == a) {
            bins->push_back({ctx, 0});
        } else {
            bins->push_back({ctx, 1});
        }
    }
    if (a >= 9) {
        int s = a - 9;
        int k = 3;
        while (s >= (1 << k)) {
            bins->push_back({-1, 1});
            s -= 1 << k;
            k++;
        }
        bins->push_back({-1, 0});
        while (k-- > 0) {
            bins->push_back({-1, (s >> k) & 1});
        }
    }
    if (a != 0) {
        bins->push_back({-1, v < 0 ? 1 : 0});
    }
}

TEST_F(CabacWriter, P8x8CarriesFourSubTypesReferencesAndVectorDifferences)
{
    Build(77, 0, 2);
    MbState *mb = &ctx_->mb;
    MbCache &c = mb->buf->cache;
    mb->type = kMbP8x8;
    ctx_->inter.partition = kPart8x8;
    c.ref[4] = 1;
    const int16_t mvd[4][2] = {{3, -2}, {0, 0}, {12, -40}, {-1, 9}};
    const int pos[4] = {5, 6, 9, 10};
    for (int i = 0; i < 4; i++) {
        c.mvd[pos[i]][0] = mvd[i][0];
        c.mvd[pos[i]][1] = mvd[i][1];
    }
    std::vector<Bin> e;
    Decisions(&e, 14, {0});
    Decisions(&e, 15, {0});
    Decisions(&e, 16, {1});  // P_8x8
    Decisions(&e, 21, {1, 1, 1, 1});  // four P_L0_8x8
    // ref_idx 1 each: the increment counts left (1) and upper (2)
    // partitions inside the macroblock with an index above 0.
    for (int inc : {0, 1, 2, 3}) {
        Decisions(&e, 54 + inc, {1});
        Decisions(&e, 58, {0});
    }
    Mvd(&e, 40, 0, 3);
    Mvd(&e, 47, 0, -2);
    Mvd(&e, 40, 3, 0);    // left: 3
    Mvd(&e, 47, 2, 0);    // left: 2
    Mvd(&e, 40, 3, 12);   // upper: 3, nine prefix bins and a suffix
    Mvd(&e, 47, 2, -40);
    Mvd(&e, 40, 12, -1);  // left 12, upper 0
    Mvd(&e, 47, 40, 9);   // left 40, upper 0: the third increment
    // coded_block_pattern 0: luma bins with the inside neighbours' terms.
    Decisions(&e, 73, {0});
    Decisions(&e, 74, {0});
    Decisions(&e, 75, {0});
    Decisions(&e, 76, {0});
    Decisions(&e, 77, {0});
    ExpectBins(e);
}

TEST_F(CabacWriter, QpChangeOf27IsWrittenAs50AndChromaDcFlagsFollowTheNeighbours)
{
    struct Case {
        int delta;
        int code;
    };
    const Case codes[] = {{27, 50}, {-26, 52}, {26, 52}, {25, 49}, {-27, 49}, {0, 0}, {1, 1}, {-1, 2}, {51, 2}};
    for (const Case &k : codes) {
        EXPECT_EQ(VL264E_CabacQpDeltaCode(k.delta), k.code) << k.delta;
    }
    Build(77, 0, 1);
    MbState *mb = &ctx_->mb;
    MbCache &c = mb->buf->cache;
    mb->type = kMbPInter;
    ctx_->inter.partition = kPart16x16;
    c.ref[4] = 0;
    mb->chromaCbp = 1;
    mb->qpDelta = 27;
    mb->buf->store.chromaDc[0][0] = 1;
    std::vector<Bin> e;
    Decisions(&e, 14, {0});
    Decisions(&e, 15, {0});
    Decisions(&e, 16, {0});  // P_L0_16x16, one reference: no ref_idx
    Mvd(&e, 40, 0, 0);
    Mvd(&e, 47, 0, 0);
    Decisions(&e, 73, {0});
    Decisions(&e, 74, {0});
    Decisions(&e, 75, {0});
    Decisions(&e, 76, {0});
    Decisions(&e, 77, {1});
    Decisions(&e, 81, {0});  // chroma DC only
    Decisions(&e, 60, {1});
    Decisions(&e, 62, {1});
    for (int i = 2; i < 50; i++) {
        Decisions(&e, 63, {1});
    }
    Decisions(&e, 63, {0});
    // Cb DC: flag (inter macroblock, no neighbours: increment 0), the
    // significance of level 0 and its last flag, magnitude 1 and sign.
    Decisions(&e, 97, {1});
    Decisions(&e, 149, {1});
    Decisions(&e, 210, {1});
    Decisions(&e, 258, {0});
    Bypass(&e, {0});
    Decisions(&e, 97, {0});  // Cr DC
    ExpectBins(e);
    EXPECT_EQ(mb->cbp, 0x10 | kCbpCbDc) << "the Cb DC flag for the neighbours";
}

TEST_F(CabacWriter, An8x8BlockHasNoCodedBlockFlag)
{
    Build(100, 0, 1);
    ASSERT_EQ(ctx_->pps.transform8x8Mode, 1);
    MbState *mb = &ctx_->mb;
    mb->type = kMbPInter;
    ctx_->inter.partition = kPart16x16;
    mb->buf->cache.ref[4] = 0;
    mb->lumaCbp = 1;
    mb->transform8x8 = 1;
    mb->buf->store.luma8x8[0][0] = 2;
    mb->buf->store.luma8x8[0][5] = -1;
    std::vector<Bin> e;
    Decisions(&e, 14, {0});
    Decisions(&e, 15, {0});
    Decisions(&e, 16, {0});
    Mvd(&e, 40, 0, 0);
    Mvd(&e, 47, 0, 0);
    Decisions(&e, 73, {1});
    Decisions(&e, 73, {0});  // left inside has levels, upper unavailable
    Decisions(&e, 73, {0});
    Decisions(&e, 76, {0});
    Decisions(&e, 77, {0});
    Decisions(&e, 399, {1});  // transform_size_8x8_flag
    Decisions(&e, 60, {0});   // mb_qp_delta 0
    // The 8x8 block starts with its significance map: no flag at 85 + 20.
    Decisions(&e, 402, {1});
    Decisions(&e, 417, {0});
    Decisions(&e, 403, {0});
    Decisions(&e, 404, {0});
    Decisions(&e, 405, {0});
    Decisions(&e, 406, {0});
    Decisions(&e, 407, {1});
    Decisions(&e, 418, {1});
    Decisions(&e, 427, {0});  // -1
    Bypass(&e, {1});
    Decisions(&e, 428, {1});  // 2: after a magnitude 1
    Decisions(&e, 431, {0});
    Bypass(&e, {0});
    ExpectBins(e);
    // The neighbours see the coded 8x8 block in its four 4x4 positions.
    for (int i = 0; i < 16; i++) {
        EXPECT_EQ(mb->buf->cache.nonZero[SCAN[i]], i < 4 ? 1 : 0) << i;
    }
}

TEST_F(CabacWriter, IntraNxNWith8x8TransformWritesFourModes)
{
    Build(100, 2, 0);
    MbState *mb = &ctx_->mb;
    MbCache &c = mb->buf->cache;
    mb->type = kMbI4x4;
    mb->transform8x8 = 1;
    mb->chromaMode = 1;
    const int modes[4] = {2, 0, 8, 1};
    for (int i = 0; i < 16; i++) {
        c.intraMode[LUMA_SCAN[i]] = static_cast<int8_t>(modes[i / 4]);
    }
    std::vector<Bin> e;
    Decisions(&e, 3, {0});    // I_NxN
    Decisions(&e, 399, {1});  // transform_size_8x8_flag
    Decisions(&e, 68, {1});   // block 0: DC, predicted (no neighbours)
    Decisions(&e, 68, {0});   // block 1: 0 against 2
    Decisions(&e, 69, {0, 0, 0});
    Decisions(&e, 68, {0});   // block 2: 8 against 2, rem 7
    Decisions(&e, 69, {1, 1, 1});
    Decisions(&e, 68, {0});   // block 3: 1 against min(8, 0): rem 0
    Decisions(&e, 69, {0, 0, 0});
    Decisions(&e, 64, {1});   // chroma mode 1
    Decisions(&e, 67, {0});
    Decisions(&e, 73, {0});
    Decisions(&e, 74, {0});
    Decisions(&e, 75, {0});
    Decisions(&e, 76, {0});
    Decisions(&e, 77, {0});
    ExpectBins(e);
}

// The slice start: the states follow the slice QP (QP 26 and 40 give
// different first bytes for the same macroblock), the precomputed table
// gives the same states, and the coder starts behind the alignment bits.
TEST_F(CabacWriter, SliceStartFollowsTheSliceQp)
{
    Build(77, 0, 1);
    for (int type = 0; type < 4; type++) {
        const int sliceType = type == 0 ? 2 : 0;
        for (int qp : {0, 26, 40, 51}) {
            VL264E_CabacContextInit(&ctx_->cabac, sliceType, qp, type - 1);
            const int8_t(&values)[kCabacContexts][2] =
                type == 0 ? CABAC_CONTEXT_INIT_I : CABAC_CONTEXT_INIT_PB[type - 1];
            for (int i : {0, 11, 60, 105, 227, 276, 399, 402, 459}) {
                EXPECT_EQ(ctx_->cabac.state[i], VL264E_CabacInitState(values[i][0], values[i][1], qp)) << i;
            }
        }
    }
    VL264_cabac_init();
    for (int type = 0; type < 4; type++) {
        const int sliceType = type == 0 ? 2 : 0;
        for (int qp = 0; qp < 52; qp++) {
            VL264E_StartNal(ctx_, 1, 2);
            BitWriterPut(&ctx_->nal.bw, 3, 5);
            VL264E_CabacTreatment(ctx_, sliceType, qp, type - 1);
            const CabacCoder computed = ctx_->cabac;
            EXPECT_EQ(computed.start, ctx_->nal.bw.start + 1);
            EXPECT_EQ(ctx_->nal.bw.start[0], 0xBF) << "101 then alignment ones";
            VL264E_StartNal(ctx_, 1, 2);
            BitWriterPut(&ctx_->nal.bw, 3, 5);
            VL264E_CabacTreatmentFor64Asm(ctx_, sliceType, qp, type - 1);
            ASSERT_EQ(std::vector<uint8_t>(computed.state, computed.state + kCabacContexts),
                      std::vector<uint8_t>(ctx_->cabac.state, ctx_->cabac.state + kCabacContexts))
                << type << " " << qp;
        }
    }

    auto firstBytes = [this](int qp) {
        MbState *mb = &ctx_->mb;
        mb->type = kMbPInter;
        ctx_->inter.partition = kPart16x16;
        mb->buf->cache.ref[4] = 0;
        mb->buf->cache.mvd[5][0] = 7;
        mb->buf->cache.mvd[5][1] = -3;
        mb->lumaCbp = 1;
        mb->chromaCbp = 0;
        mb->transform8x8 = 0;
        mb->qpDelta = 0;
        for (int i = 0; i < 4; i++) {
            mb->buf->store.luma4x4[i][0] = static_cast<int16_t>(3 - i);
            mb->buf->store.luma4x4[i][2] = 1;
            mb->buf->cache.nonZero[SCAN[i]] = 2;
        }
        std::vector<uint8_t> buffer(256);
        VL264E_CabacContextInit(&ctx_->cabac, 0, qp, 0);
        VL264E_CabacEncodeInit(&ctx_->cabac, buffer.data(), buffer.data() + buffer.size());
        VL264E_CabacWriteMB(ctx_, &ctx_->cabac);
        return Finish(&ctx_->cabac, buffer.data());
    };
    const std::vector<uint8_t> at26 = firstBytes(26);
    const std::vector<uint8_t> at40 = firstBytes(40);
    ASSERT_GE(at26.size(), 2U);
    ASSERT_GE(at40.size(), 2U);
    EXPECT_NE(at26[0], at40[0]);
    EXPECT_EQ(firstBytes(26), at26) << "the same states give the same bytes";
}

// Coder bytes that do not fit before the end of the NAL buffer are lost
// like the bit writer's: the frame reports 0xF0102000 and the slice unit is
// never delivered.
int g_shrinkAtFrame = -1;
int g_frame = 0;

void ShrinkingAnalysis(EncoderContext *ctx)
{
    VL264E_AnalyseMB(ctx);
    if (g_frame == g_shrinkAtFrame && ctx->mb.address == 20) {
        ctx->cabac.end = ctx->cabac.ptr + 1;
    }
}

TEST(CabacBufferEnd, BytesPastTheEndWithholdTheSliceAndFailTheFrame)
{
    const int w = 176;
    const int h = 144;
    const int frames = 4;
    std::vector<uint8_t> clip(static_cast<size_t>(w) * h * 3 / 2 * frames);
    for (size_t i = 0; i < clip.size(); i++) {
        clip[i] = static_cast<uint8_t>((i * 7 + (i / 176) * 13) & 0xFF);
    }
    h264_tool::EncodeOptions o;
    o.width = w;
    o.height = h;
    o.ctrl = h264_tool::DefaultCtrl(w, h, 77, 20);
    o.ctrl.iKeyInterval = 0;
    o.ctrl.bCabac = 1;
    o.afterControl = [](IVL264E_HANDLE handle) {
        IVL264E_INARGS in{};
        IVL264E_OUTARGS out{};
        ASSERT_EQ(IVL264E_Encode(handle, &in, &out), 0xF0104000U);
        static_cast<EncoderContext *>(handle)->analyseMb = ShrinkingAnalysis;
    };
    o.beforeFrame = [](int frame, IVL264E_INARGS *) { g_frame = frame; };
    g_shrinkAtFrame = 2;
    const h264_tool::EncodeResult r = h264_tool::EncodeClip(clip, o);
    g_shrinkAtFrame = -1;
    ASSERT_EQ(r.frameCodes.size(), static_cast<size_t>(frames));
    EXPECT_EQ(r.frameCodes[0], 0U);
    EXPECT_EQ(r.frameCodes[1], 0U);
    EXPECT_EQ(r.frameCodes[2], 0xF0102000U);
    EXPECT_EQ(r.frameCodes[3], 0U);
    // SPS, PPS and one slice per frame but the failed one.
    int slices = 0;
    for (const h264_tool::UnitRecord &u : r.units) {
        slices += (u.type == 1 || u.type == 5) ? 1 : 0;
    }
    EXPECT_EQ(slices, frames - 1);
    bool logged = false;
    for (const std::string &e : r.errors) {
        logged = logged || e == "VL264E_EndNal : NAL unit type 1 lost bits at the buffer end!\n";
    }
    EXPECT_TRUE(logged);
}

}  // namespace
