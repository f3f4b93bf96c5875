// P-frame streams of the own encoder decoded by two independent decoders
// (the ffmpeg program and libopenh264 in process): every frame must decode
// without error and equal the encoder's reconstruction byte for byte. One
// table row per setting (profile, 8x8 transform, references, quality, QP,
// threads, slice byte limit, skip mode, desktop mode, key interval and a
// forced IDR, CAVLC or CABAC), each over 30 frames of moving content made at test time:
// lavfi testsrc2, a mandelbrot zoom, and a still picture panned across.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "codec_fixture.h"
#include "decoded_frames.h"
#include "h264/encoder/encoder_context.h"
#include "h264/encoder/intra_analysis.h"
#include "h264/encoder/motion_search.h"
#include "h264/encoder/p_analysis.h"
#include "h264_encode.h"
#include "openh264_decode.h"
#include "recon_decode_check.h"
#include "scratch_dir.h"

namespace {

using dodada::h264::EncoderContext;
using dodada_fixture::DecodedFrames;
using h264_tool::EncodeOptions;
using h264_tool::EncodeResult;

struct InterCase {
    const char *name;
    const char *source;  // a lavfi source, or "pan"
    int width;
    int height;
    uint32_t profile;
    uint32_t quality;
    uint32_t qp;
    int refs;
    int threads;
    int sliceBytes;
    uint32_t skipMode;
    bool desktop;      // VBR screen sharing: full-pel vectors
    int keyInterval;   // 0: only the first frame is IDR
    int forcedIdr;     // frame handed over with bForceIdr, -1 none
    bool cabac;
};

const InterCase kCases[] = {
    {"baseline_testsrc2_qp30", "testsrc2", 176, 144, 66, 1, 30, 1, 1, 0, 0, false, 0, -1, false},
    {"baseline_mandelbrot_quality0_qp20", "mandelbrot", 320, 240, 66, 0, 20, 1, 1, 0, 0, false, 0, -1, false},
    {"pan_two_references_quality2_qp40", "pan", 352, 288, 66, 2, 40, 2, 1, 0, 0, false, 0, -1, false},
    {"main_mandelbrot_two_references_threads2", "mandelbrot", 176, 144, 77, 1, 26, 2, 2, 0, 0, false, 0, -1, false},
    {"high_8x8_pan_qp20", "pan", 176, 144, 100, 1, 20, 1, 1, 0, 0, false, 0, -1, false},
    {"high_8x8_mandelbrot_qp30", "mandelbrot", 176, 144, 100, 2, 30, 1, 1, 0, 0, false, 0, -1, false},
    {"threads4_640x360", "testsrc2", 640, 360, 66, 1, 30, 1, 4, 0, 0, false, 0, -1, false},
    {"slice_bytes_1200_qp20", "testsrc2", 176, 144, 66, 1, 20, 1, 1, 1200, 0, false, 0, -1, false},
    {"skip_mode", "pan", 176, 144, 66, 1, 26, 1, 1, 0, 1, false, 0, -1, false},
    {"desktop_vbr_full_pel", "mandelbrot", 176, 144, 66, 1, 26, 1, 1, 0, 0, true, 0, -1, false},
    {"key_interval_10_forced_idr_15", "testsrc2", 176, 144, 66, 1, 30, 1, 1, 0, 0, false, 10, 15, false},
    {"main_cabac_testsrc2_qp30", "testsrc2", 176, 144, 77, 1, 30, 1, 1, 0, 0, false, 0, -1, true},
    {"main_cabac_mandelbrot_two_references_qp20", "mandelbrot", 320, 240, 77, 1, 20, 2, 1, 0, 0, false, 0, -1, true},
    {"main_cabac_pan_quality2_qp40", "pan", 352, 288, 77, 2, 40, 1, 1, 0, 0, false, 0, -1, true},
    {"high_cabac_8x8_pan_qp20", "pan", 176, 144, 100, 1, 20, 1, 1, 0, 0, false, 0, -1, true},
    {"high_cabac_8x8_mandelbrot_two_references_qp30", "mandelbrot", 176, 144, 100, 2, 30, 2, 1, 0, 0, false, 0, -1, true},
    {"high_cabac_8x8_threads4_640x360_qp40", "testsrc2", 640, 360, 100, 1, 40, 1, 4, 0, 0, false, 0, -1, true},
    {"main_cabac_slice_bytes_1200_qp20", "testsrc2", 176, 144, 77, 1, 20, 1, 1, 1200, 0, false, 0, -1, true},
    {"high_cabac_8x8_slice_bytes_1200_qp26", "mandelbrot", 320, 240, 100, 1, 26, 1, 1, 1200, 0, false, 0, -1, true},
    {"main_cabac_key_interval_10_forced_idr_15", "testsrc2", 176, 144, 77, 1, 30, 1, 1, 0, 0, false, 10, 15, true},
};

constexpr int kFrames = 30;

// What the analysis decided, macroblock by macroblock, of the P frames.
struct Decisions {
    int pMacroblocks = 0;
    int skip = 0;
    int inter = 0;
    int intra = 0;
    int fractionalVectors = 0;
    int transform8x8 = 0;
    int cabacPps = -1;  // entropy_coding_mode_flag of the frames' PPS
};
Decisions *g_decisions = nullptr;

void RecordingAnalysis(EncoderContext *ctx)
{
    dodada::h264::VL264E_AnalyseMB(ctx);
    if (ctx->frame.sliceType != 0 || g_decisions == nullptr) {
        return;
    }
    Decisions &d = *g_decisions;
    d.cabacPps = ctx->pps.entropyCodingMode;
    d.pMacroblocks++;
    if (ctx->mb.type == dodada::h264::kMbPSkip) {
        d.skip++;
    } else if (ctx->mb.type == dodada::h264::kMbPInter) {
        d.inter++;
        const int16_t *mv = ctx->inter.blocks[0].mv;
        d.fractionalVectors += ((mv[0] | mv[1]) & 3) != 0 ? 1 : 0;
        d.transform8x8 += ctx->mb.transform8x8;
    } else {
        d.intra++;
    }
}

// One row's clip, encoding with the decisions seen, and the ffmpeg
// program's decoding of its stream.
struct InterRun {
    h264_test::EncodedRow row;
    Decisions decisions;
};

class InterStreams : public ::testing::TestWithParam<InterCase> {
protected:
    // Every row is encoded first and their streams decoded in one ffmpeg
    // run; each case then checks its row.
    static void SetUpTestSuite();
    static void TearDownTestSuite()
    {
        delete runs_;
        runs_ = nullptr;
        delete scratch_;
        scratch_ = nullptr;
    }
    void TearDown() override { g_decisions = nullptr; }
    static dodada_scratch::ScratchDir *scratch_;
    static std::vector<InterRun> *runs_;
};

dodada_scratch::ScratchDir *InterStreams::scratch_ = nullptr;
std::vector<InterRun> *InterStreams::runs_ = nullptr;

// A still picture (a testsrc2 frame 64 pixels larger each way) panned by
// two pixels right and one pixel down per frame.
std::vector<uint8_t> PannedStill(const std::string &dir, int w, int h, int frames)
{
    const int bw = w + 64;
    const int bh = h + 64;
    const std::vector<uint8_t> big = dodada_fixture::MakeI420Clip(dir, "testsrc2", bw, bh, 1);
    if (big.size() != static_cast<size_t>(bw) * bh * 3 / 2) {
        return {};
    }
    std::vector<uint8_t> clip;
    for (int f = 0; f < frames; f++) {
        const int dx = 2 * f;
        const int dy = f;
        for (int y = 0; y < h; y++) {
            const uint8_t *row = big.data() + static_cast<size_t>(y + dy) * bw + dx;
            clip.insert(clip.end(), row, row + w);
        }
        for (int p = 0; p < 2; p++) {
            const uint8_t *plane = big.data() + static_cast<size_t>(bw) * bh + static_cast<size_t>(p) * (bw / 2) * (bh / 2);
            for (int y = 0; y < h / 2; y++) {
                const uint8_t *row = plane + static_cast<size_t>(y + dy / 2) * (bw / 2) + dx / 2;
                clip.insert(clip.end(), row, row + w / 2);
            }
        }
    }
    return clip;
}

// Applies the control record (a call without planes stops after that) and
// puts an analysis of the test's into every slice context.
void InstallAnalysis(IVL264E_HANDLE handle, void (*analysis)(EncoderContext *))
{
    IVL264E_INARGS in{};
    IVL264E_OUTARGS out{};
    ASSERT_EQ(IVL264E_Encode(handle, &in, &out), 0xF0104000U);
    auto *ctx = static_cast<EncoderContext *>(handle);
    for (EncoderContext *slice : ctx->sliceContexts) {
        if (slice != nullptr) {
            slice->analyseMb = analysis;
        }
    }
}

EncodeOptions OptionsOf(const InterCase &c)
{
    EncodeOptions o;
    o.width = c.width;
    o.height = c.height;
    o.threads = c.threads;
    o.refNum = c.refs;
    o.shortTermRefs = c.refs;
    o.ctrl = h264_tool::DefaultCtrl(c.width, c.height, c.profile, c.qp);
    o.ctrl.eQuality = c.quality;
    o.ctrl.iSliceBytes = c.sliceBytes;
    o.ctrl.iKeyInterval = c.keyInterval;
    o.ctrl.iSkipMode = c.skipMode;
    o.ctrl.bCabac = c.cabac ? 1U : 0U;
    if (c.desktop) {
        o.ctrl.eRcType = 1;
        o.ctrl.iDesktopShare = 1;
    }
    if (c.forcedIdr >= 0) {
        o.forceIdrAt.push_back(c.forcedIdr);
    }
    o.afterControl = [](IVL264E_HANDLE h) { InstallAnalysis(h, RecordingAnalysis); };
    return o;
}

std::vector<int> ExpectedTypes(const InterCase &c)
{
    std::vector<int> types;
    int since = -1;
    for (int f = 0; f < kFrames; f++) {
        since++;
        const bool idr = f == 0 || f == c.forcedIdr || (c.keyInterval > 0 && since >= c.keyInterval);
        if (idr) {
            since = 0;
        }
        types.push_back(idr ? 3 : 0);
    }
    return types;
}

void InterStreams::SetUpTestSuite()
{
    scratch_ = new dodada_scratch::ScratchDir("h264inter");
    runs_ = new std::vector<InterRun>(std::size(kCases));
    std::vector<h264_test::EncodedRow *> rows;
    const std::vector<bool> wanted = h264_test::RowsToRun(kCases);
    for (size_t i = 0; i < std::size(kCases); ++i) {
        if (!wanted[i]) {
            continue;  // a case the filter or shard leaves out
        }
        const InterCase &c = kCases[i];
        InterRun &run = (*runs_)[i];
        const std::string source = c.source;
        const std::vector<uint8_t> clip = source == "pan"
                                              ? PannedStill(scratch_->Path(), c.width, c.height, kFrames)
                                              : dodada_fixture::MakeI420Clip(scratch_->Path(), source, c.width,
                                                                             c.height, kFrames);
        run.row.width = c.width;
        run.row.height = c.height;
        rows.push_back(&run.row);
        if (clip.size() != static_cast<size_t>(c.width) * c.height * 3 / 2 * kFrames) {
            continue;
        }
        g_decisions = &run.decisions;
        run.row.r = h264_tool::EncodeClip(clip, OptionsOf(c));
        g_decisions = nullptr;
        run.row.encoded = true;
    }
    h264_test::DecodeRows(scratch_->Path(), rows);
}

TEST_P(InterStreams, BothDecodersGiveTheReconstruction)
{
    const InterCase &c = GetParam();
    const std::string source = c.source;
    const size_t at = h264_test::RowIndex(kCases, c);
    ASSERT_LT(at, std::size(kCases));
    const InterRun &run = (*runs_)[at];
    ASSERT_TRUE(run.row.encoded) << "the clip was not made";
    const Decisions &decisions = run.decisions;
    const EncodeResult &r = run.row.r;
    ASSERT_EQ(r.createCode, 0U);
    ASSERT_EQ(r.controlCode, 0U);
    ASSERT_EQ(r.frameCodes, std::vector<uint32_t>(kFrames, 0U));
    // The picture parameter set names the entropy coder the slices use.
    EXPECT_EQ(decisions.cabacPps, c.cabac ? 1 : 0);
    // The one call without planes that applies the control record.
    ASSERT_FALSE(r.errors.empty());
    EXPECT_EQ(r.errors.front(), "IVL264E_Encode : input YUV Addresses is NULL!\n");
    EXPECT_EQ(r.errors.size(), 1U) << r.errors.back();
    EXPECT_EQ(r.frameTypes, ExpectedTypes(c));

    h264_test::ExpectDecodersGiveTheReconstruction(run.row.av, r.stream, r.recon, c.width, c.height, kFrames);

    // The P frames are predicted: flat areas that move may go intra (its
    // cost is below that of a vector; still ones are skipped), the rest is
    // inter or skipped.
    ASSERT_GT(decisions.pMacroblocks, 0);
    EXPECT_GT(decisions.skip + decisions.inter, decisions.pMacroblocks / 4)
        << decisions.intra << " intra of " << decisions.pMacroblocks;
    if (c.skipMode == 1) {
        EXPECT_EQ(decisions.skip, decisions.pMacroblocks);
    }
    // The 8x8 transform is chosen where its cost is lower, with profile 100
    // only.
    if (c.profile == 100) {
        EXPECT_GT(decisions.transform8x8, 0);
    } else {
        EXPECT_EQ(decisions.transform8x8, 0);
    }
    if (c.desktop) {
        EXPECT_GT(decisions.inter, 0);
        EXPECT_EQ(decisions.fractionalVectors, 0);
    } else if (c.skipMode == 0 && source != "pan") {
        EXPECT_GT(decisions.fractionalVectors, 0);
    }
    int idrBytes = 0;
    int pBytes = 0;
    int pFrames = 0;
    for (int f = 0; f < kFrames; f++) {
        if (r.frameTypes[static_cast<size_t>(f)] == 3) {
            idrBytes = idrBytes == 0 ? r.frameSizes[static_cast<size_t>(f)] : idrBytes;
        } else {
            pBytes += r.frameSizes[static_cast<size_t>(f)];
            pFrames++;
        }
    }
    EXPECT_LT(pBytes / pFrames, idrBytes);
}

INSTANTIATE_TEST_SUITE_P(Table, InterStreams, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<InterCase> &info) { return info.param.name; });

}  // namespace

namespace {

// Four slice threads search their own macroblocks and interpolate into
// half-pel planes of their own: the stream is the same on every run,
// whatever the threads' timing.
TEST(InterThreads, FourThreadsGiveTheSameStreamEveryRun)
{
    dodada_scratch::ScratchDir dir("h264threads");
    const int w = 320;
    const int h = 240;
    const std::vector<uint8_t> clip = dodada_fixture::MakeI420Clip(dir.Path(), "mandelbrot", w, h, 8);
    ASSERT_EQ(clip.size(), static_cast<size_t>(w) * h * 3 / 2 * 8);
    EncodeOptions o;
    o.width = w;
    o.height = h;
    o.threads = 4;
    o.ctrl = h264_tool::DefaultCtrl(w, h, 66, 24);
    o.ctrl.iKeyInterval = 0;
    const EncodeResult first = h264_tool::EncodeClip(clip, o);
    ASSERT_EQ(first.frameCodes, std::vector<uint32_t>(8, 0U));
    for (int run = 0; run < 3; run++) {
        const EncodeResult again = h264_tool::EncodeClip(clip, o);
        EXPECT_EQ(again.stream, first.stream) << "run " << run;
        EXPECT_EQ(again.recon, first.recon) << "run " << run;
    }
}

}  // namespace

namespace {

using dodada::h264::InterBlock;
using dodada::h264::InterState;
using dodada::h264::MbCache;

// Counts of the partitioned macroblocks the forcing analysis made.
struct PartitionCounts {
    int p16x8 = 0;
    int p8x16 = 0;
    int p8x8 = 0;
};
PartitionCounts *g_partitions = nullptr;

// The encoder's analysis, then every P_L0_16x16 macroblock turned into
// 16x8, 8x16 or P_8x8 (by address) with a different vector in each
// partition around the one found: the writer must carry every partition's
// vector difference, with predictors from the partitions before it.
void PartitionForcingAnalysis(EncoderContext *ctx)
{
    using namespace dodada::h264;
    VL264E_AnalyseMB(ctx);
    MbState *mb = &ctx->mb;
    if (ctx->frame.sliceType != 0 || mb->type != kMbPInter || g_partitions == nullptr) {
        return;
    }
    InterState *in = &ctx->inter;
    MbCache *c = &mb->buf->cache;
    const int kind = mb->address % 3;
    int first = 1;
    int count = 2;
    if (kind == 0) {
        in->partition = kPart16x8;
        g_partitions->p16x8++;
    } else if (kind == 1) {
        in->partition = kPart8x16;
        first = 3;
        g_partitions->p8x16++;
    } else {
        in->partition = kPart8x8;
        mb->type = kMbP8x8;
        first = 5;
        count = 4;
        g_partitions->p8x8++;
    }
    static constexpr int kDx[4] = {0, 6, -5, 3};
    static constexpr int kDy[4] = {0, -3, 4, 7};
    const InterBlock &whole = in->blocks[0];
    const auto &l = in->limits;
    for (int i = 0; i < count; i++) {
        InterBlock *b = &in->blocks[first + i];
        VL264E_PointBlockAtRef(ctx, b, whole.ref);
        VL264E_GetMVP(ctx, whole.ref, b);
        b->mv[0] = static_cast<int16_t>(Clip3(l.picMinX, l.picMaxX, whole.mv[0] + kDx[i]));
        b->mv[1] = static_cast<int16_t>(Clip3(l.picMinY, l.picMaxY, whole.mv[1] + kDy[i]));
        // Later partitions predict from this one.
        for (int y = 0; y < b->height / 8; y++) {
            for (int x = 0; x < b->width / 8; x++) {
                const int pos = b->cachePos + x + 4 * y;
                c->mv[pos][0] = b->mv[0];
                c->mv[pos][1] = b->mv[1];
            }
        }
    }
    VL264E_MbMcP(ctx);
    VL264E_PMBSaveCache(ctx, 1);
}

// CABAC streams whose P macroblocks are 16x8, 8x16 and P_8x8 (four
// P_L0_8x8 sub-macroblocks), with one and two references and with the 8x8
// transform: both decoders give the reconstruction.
TEST(CabacPartitions, EveryPartitionShapeDecodesToTheReconstruction)
{
    struct Case {
        const char *source;
        uint32_t profile;
        int refs;
        uint32_t qp;
    };
    const Case cases[] = {
        {"mandelbrot", 77, 1, 24},
        {"testsrc2", 77, 2, 32},
        {"mandelbrot", 100, 2, 28},
    };
    dodada_scratch::ScratchDir dir("h264partitions");
    const int w = 176;
    const int h = 144;
    const int frames = 8;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.source) + " profile " + std::to_string(c.profile) + " refs " +
                     std::to_string(c.refs));
        const std::vector<uint8_t> clip = dodada_fixture::MakeI420Clip(dir.Path(), c.source, w, h, frames);
        ASSERT_EQ(clip.size(), static_cast<size_t>(w) * h * 3 / 2 * frames);
        EncodeOptions o;
        o.width = w;
        o.height = h;
        o.refNum = c.refs;
        o.shortTermRefs = c.refs;
        o.ctrl = h264_tool::DefaultCtrl(w, h, c.profile, c.qp);
        o.ctrl.iKeyInterval = 0;
        o.ctrl.bCabac = 1;
        o.afterControl = [](IVL264E_HANDLE h) { InstallAnalysis(h, PartitionForcingAnalysis); };
        PartitionCounts counts;
        g_partitions = &counts;
        const EncodeResult r = h264_tool::EncodeClip(clip, o);
        g_partitions = nullptr;
        ASSERT_EQ(r.frameCodes, std::vector<uint32_t>(frames, 0U));
        EXPECT_GT(counts.p16x8, 0);
        EXPECT_GT(counts.p8x16, 0);
        EXPECT_GT(counts.p8x8, 0);
        h264_test::ExpectDecodersGiveTheReconstruction(dir.Path(), r.stream, r.recon, w, h, frames);
    }
}

}  // namespace
