// Intra analysis (see intra_analysis.h).
#include "h264/encoder/intra_analysis.h"

#include <climits>

#include "h264/encoder/cavlc_tables.h"
#include "h264/encoder/cavlc_writer.h"
#include "h264/encoder/mb_encode.h"
#include "h264/encoder/mb_loop.h"
#include "h264/encoder/p_analysis.h"

namespace dodada::h264 {

namespace {

// Modes of the predictor slots.
constexpr int kI16V = 0;
constexpr int kI16H = 1;
constexpr int kI16DC = 2;
constexpr int kI16P = 3;
constexpr int kI16DCLeft = 4;
constexpr int kI16DCTop = 5;
constexpr int kI16DC128 = 6;
constexpr int kI4V = 0;
constexpr int kI4H = 1;
constexpr int kI4DC = 2;
constexpr int kI4DDL = 3;
constexpr int kI4DDR = 4;
constexpr int kI4VR = 5;
constexpr int kI4HD = 6;
constexpr int kI4VL = 7;
constexpr int kI4HU = 8;
constexpr int kI4DCLeft = 9;
constexpr int kI4DCTop = 10;
constexpr int kI4DC128 = 11;
constexpr int kCDC = 0;
constexpr int kCH = 1;
constexpr int kCV = 2;
constexpr int kCP = 3;
constexpr int kCDCLeft = 4;
constexpr int kCDCTop = 5;
constexpr int kCDC128 = 6;

const AnalysisPreset kPresets[3] = {
    {16, 1, 1, 0, 1, 1, 0, 1, 128},
    {16, 1, 1, 0, 1, 1, 1, 1, 128},
    {16, 1, 1, 0, 1, 1, 1, 1, 128},
};

struct ModeList {
    int count;
    int modes[4];
};

// Mode lists by availability: none, left only, top only.
ModeList ListByAvailability(uint8_t avail, const ModeList &none, const ModeList &left, const ModeList &top)
{
    const bool l = (avail & kNbLeft) != 0;
    const bool t = (avail & kNbTop) != 0;
    if (l) {
        return left;
    }
    return t ? top : none;
}

uint8_t *FdecBlock(MbBuffers *buf, int block)
{
    const int raster = BLK4x4_IDX_MAP[block];
    return buf->fdec + kFdecLuma + (raster >> 2) * 4 * kFdecStride + (raster & 3) * 4;
}

const uint8_t *FencBlock(const MbBuffers *buf, int block)
{
    const int raster = BLK4x4_IDX_MAP[block];
    return buf->fenc + (raster >> 2) * 4 * kFencStride + (raster & 3) * 4;
}

// Best mode of one 4x4 block; returns its cost.
int32_t Analyse4x4Block(EncoderContext *ctx, int block, int *bestMode)
{
    MbState *mb = &ctx->mb;
    MbBuffers *buf = mb->buf;
    const KernelTable &k = ctx->arch.kernels;
    const int32_t lambda = mb->lambda;
    const uint8_t avail = mb->avail4x4[block];
    const int pred = VL264E_GetPredPredModeI4x4(buf->cache.intraMode, block);
    uint8_t *fdec = FdecBlock(buf, block);
    const uint8_t *fenc = FencBlock(buf, block);
    const bool left = (avail & kNbLeft) != 0;
    const bool top = (avail & kNbTop) != 0;
    if (top && (avail & kNbTopRight) == 0) {
        const uint8_t last = fdec[3 - kFdecStride];
        for (int i = 4; i < 8; i++) {
            fdec[i - kFdecStride] = last;
        }
    }
    auto costOf = [&](int mode) {
        k.predict_4x4[mode](fdec);
        int32_t c = static_cast<int32_t>(k.sad[6](fenc, kFencStride, fdec, kFdecStride));
        if (I4x4_PRED_MODE_TABLE[mode] == pred) {
            c -= 3 * lambda;
        }
        return c;
    };
    int best;
    int32_t bestCost;
    if (left && top) {
        int32_t s[3];
        k.intra_cmp_x3[3](fenc, fdec, s);
        const int32_t sadV = s[0];
        const int32_t sadH = s[1];
        int32_t c[3] = {s[0], s[1], s[2]};
        for (int m = 0; m < 3; m++) {
            if (m == pred) {
                c[m] -= 3 * lambda;
            }
        }
        best = kI4DC;
        bestCost = c[kI4DC];
        if (c[kI4H] < bestCost) {
            best = kI4H;
            bestCost = c[kI4H];
        }
        if (c[kI4V] < bestCost) {
            best = kI4V;
            bestCost = c[kI4V];
        }
        if (bestCost >= 1) {
            static const ModeList kNoTopLeftH = {1, {kI4HU}};
            static const ModeList kNoTopLeftV = {2, {kI4DDL, kI4VL}};
            static const ModeList kTopLeftH = {3, {kI4DDR, kI4HD, kI4HU}};
            static const ModeList kTopLeftV = {4, {kI4DDL, kI4DDR, kI4VR, kI4VL}};
            const bool vBetter = sadV < sadH;
            const ModeList &extra = (avail & kNbTopLeft) != 0 ? (vBetter ? kTopLeftV : kTopLeftH)
                                                               : (vBetter ? kNoTopLeftV : kNoTopLeftH);
            for (int i = 0; i < extra.count && bestCost >= 1; i++) {
                const int32_t c2 = costOf(extra.modes[i]);
                if (c2 < bestCost) {
                    bestCost = c2;
                    best = extra.modes[i];
                }
            }
        }
    } else {
        static const ModeList kNone = {1, {kI4DC128}};
        static const ModeList kLeft = {3, {kI4DCLeft, kI4H, kI4HU}};
        static const ModeList kTop = {4, {kI4DCTop, kI4V, kI4DDL, kI4VL}};
        const ModeList list = ListByAvailability(avail, kNone, kLeft, kTop);
        best = list.modes[0];
        bestCost = costOf(best);
        for (int i = 1; i < list.count; i++) {
            const int32_t c2 = costOf(list.modes[i]);
            if (c2 < bestCost) {
                bestCost = c2;
                best = list.modes[i];
            }
        }
    }
    *bestMode = best;
    return bestCost;
}

void SaveBackup4x4(MbState *mb, const int modes[16])
{
    MbBuffers *buf = mb->buf;
    IntraBackup &b = buf->backup4x4;
    for (int y = 0; y < 16; y++) {
        for (int x = 0; x < 16; x++) {
            b.recon[16 * y + x] = buf->fdec[kFdecLuma + y * kFdecStride + x];
        }
    }
    for (int i = 0; i < 16; i++) {
        for (int j = 0; j < 16; j++) {
            b.levels[i][j] = buf->store.luma4x4[i][j];
        }
        b.nonZero[i] = buf->cache.nonZero[SCAN[i]];
        b.modes[i] = static_cast<int8_t>(modes[i]);
    }
    b.lumaCbp = mb->lumaCbp;
}

int32_t Analyse16x16(EncoderContext *ctx)
{
    MbState *mb = &ctx->mb;
    MbBuffers *buf = mb->buf;
    const KernelTable &k = ctx->arch.kernels;
    const int32_t lambda = mb->lambda;
    uint8_t *fdec = buf->fdec + kFdecLuma;
    const uint8_t avail = mb->intraAvail;
    auto costOf = [&](int mode) {
        k.predict_16x16[mode](fdec);
        return static_cast<int32_t>(k.sad[0](buf->fenc, kFencStride, fdec, kFdecStride)) +
               lambda * UeBits(I16x16_PRED_MODE_TABLE[mode]);
    };
    int best;
    int32_t bestCost;
    if ((avail & kNbLeft) != 0 && (avail & kNbTop) != 0) {
        int32_t s[3];
        k.intra_cmp_x3[0](buf->fenc, fdec, s);
        const int32_t c[3] = {s[0] + lambda, s[1] + 3 * lambda, s[2] + 3 * lambda};
        best = kI16V;
        bestCost = c[0];
        for (int m = 1; m < 3; m++) {
            if (c[m] < bestCost) {
                best = m;
                bestCost = c[m];
            }
        }
        if ((avail & kNbTopLeft) != 0) {
            const int32_t cp = costOf(kI16P);
            if (cp < bestCost) {
                best = kI16P;
                bestCost = cp;
            }
        }
    } else {
        static const ModeList kNone = {1, {kI16DC128}};
        static const ModeList kLeft = {2, {kI16DCLeft, kI16H}};
        static const ModeList kTop = {2, {kI16DCTop, kI16V}};
        const ModeList list = ListByAvailability(avail, kNone, kLeft, kTop);
        best = list.modes[0];
        bestCost = costOf(best);
        for (int i = 1; i < list.count; i++) {
            const int32_t c2 = costOf(list.modes[i]);
            if (c2 < bestCost) {
                best = list.modes[i];
                bestCost = c2;
            }
        }
    }
    (void)kI16H;
    (void)kI16DC;
    mb->i16Mode = best;
    return bestCost;
}

// The intra 4x4 candidate under bound b4; INT32_MAX when abandoned.
int32_t Analyse4x4(EncoderContext *ctx, int32_t b4)
{
    MbState *mb = &ctx->mb;
    MbBuffers *buf = mb->buf;
    const KernelTable &k = ctx->arch.kernels;
    const int32_t lambda = mb->lambda;
    int modes[16] = {};
    mb->lumaCbp = 0;
    int64_t total = static_cast<int64_t>(Analyse4x4Block(ctx, 0, &modes[0])) + 43LL * lambda;
    if (b4 < total) {
        return INT32_MAX;
    }
    int analysed = 0;
    for (int j = 0; j < 15; j++) {
        buf->cache.intraMode[LUMA_SCAN[j]] = static_cast<int8_t>(modes[j]);
        k.predict_4x4[modes[j]](FdecBlock(buf, j));
        VL264E_EncodeI4x4(ctx, j, mb->qp);
        total += Analyse4x4Block(ctx, j + 1, &modes[j + 1]) + 3LL * lambda;
        analysed = j + 1;
        if (total > b4) {
            break;
        }
    }
    if (analysed != 15) {
        return INT32_MAX;
    }
    buf->cache.intraMode[LUMA_SCAN[15]] = static_cast<int8_t>(modes[15]);
    SaveBackup4x4(mb, modes);
    return total > INT32_MAX ? INT32_MAX : static_cast<int32_t>(total);
}

}  // namespace

int32_t UeBits(uint32_t v)
{
    int32_t bits = 1;
    uint32_t x = v + 1;
    while (x > 1) {
        x >>= 1;
        bits += 2;
    }
    return bits;
}

void VL264E_InitAnalysis(EncoderContext *ctx)
{
    AnalysisPreset *preset = &ctx->analysis;
    const uint32_t level = ctx->params.quality < 3 ? ctx->params.quality : 0;
    *preset = kPresets[level];
    if (ctx->params.rcType == 1 && ctx->params.desktopShare == 1) {
        preset->halfPelIterations = 0;
        preset->quarterPelIterations = 0;
    }
    preset->intra8x8I = static_cast<int32_t>(ctx->params.dct8x8);
    if (level != 0) {
        preset->intra8x8P = static_cast<int32_t>(ctx->params.dct8x8);
    } else {
        preset->intra8x8P = 0;
    }
    KernelTable &k = ctx->arch.kernels;
    for (int i = 0; i < 7; i++) {
        k.cmp_x3[i] = k.sad_x3[i];
        k.cmp_x4[i] = k.sad_x4[i];
    }
    for (int i = 0; i < 4; i++) {
        k.intra_cmp_x3[i] = k.intra_sad_x3[i];
    }
    ctx->analyseMb = VL264E_AnalyseMB;
    VL264E_InitInterBlock(ctx);
}

void VL264E_AnalyseMB(EncoderContext *ctx)
{
    if (ctx->frame.sliceType != 0) {
        VL264E_AnalyseIMB(ctx);
        return;
    }
    MbState *mb = &ctx->mb;
    mb->lambda = QP_LAMBDA_TABLE[mb->qp];
    mb->transform8x8 = 0;
    mb->cost4 = INT32_MAX;
    if (VL264E_AnalysePMB(ctx) == 1) {
        VL264E_PMBSaveCache(ctx, 1);
        return;
    }
    VL264E_PMBSaveCache(ctx, 0);
    mb->intraCount++;
}

int32_t VL264E_FastILumaAnalyse(EncoderContext *ctx, int32_t bound)
{
    MbState *mb = &ctx->mb;
    const int32_t c16 = Analyse16x16(ctx);
    mb->cost16 = c16;
    mb->type = kMbI16x16;
    if (2LL * bound < c16) {
        return INT32_MAX;
    }
    const int32_t cb = c16;
    const uint32_t fiveB = (5U * static_cast<uint32_t>(bound)) >> 2;
    if (fiveB < static_cast<uint32_t>(cb)) {
        return cb;
    }
    const int32_t b4 = bound < cb ? bound : cb;
    const int32_t c4 = Analyse4x4(ctx, b4);
    mb->cost4 = c4;
    if (c4 < cb) {
        mb->type = kMbI4x4;
        return c4;
    }
    return cb;
}

int32_t VL264E_FastIChromaAnalyse(EncoderContext *ctx)
{
    MbState *mb = &ctx->mb;
    MbBuffers *buf = mb->buf;
    const KernelTable &k = ctx->arch.kernels;
    const uint8_t avail = mb->intraAvail;
    ModeList list;
    if ((avail & kNbLeft) != 0 && (avail & kNbTop) != 0) {
        list = (avail & kNbTopLeft) != 0 ? ModeList{4, {kCV, kCH, kCDC, kCP}} : ModeList{3, {kCV, kCH, kCDC}};
    } else {
        list = ListByAvailability(avail, ModeList{1, {kCDC128}}, ModeList{2, {kCDCLeft, kCH}},
                                  ModeList{2, {kCDCTop, kCV}});
    }
    int32_t bestCost = INT32_MAX;
    for (int i = 0; i < 7; i++) {
        mb->chromaModeCosts[i] = INT32_MAX;
    }
    for (int i = 0; i < list.count; i++) {
        const int m = list.modes[i];
        k.predict_chroma[m](buf->fdec + kFdecCb);
        k.predict_chroma[m](buf->fdec + kFdecCr);
        const int32_t c =
            static_cast<int32_t>(k.sad[3](buf->fenc + kFencCb, kFencStride, buf->fdec + kFdecCb, kFdecStride) +
                                 k.sad[3](buf->fenc + kFencCr, kFencStride, buf->fdec + kFdecCr, kFdecStride)) +
            mb->lambda * UeBits(CHROMA_PRED_MODE_TABLE[m]);
        mb->chromaModeCosts[m] = c;
        if (c < bestCost) {
            bestCost = c;
            mb->chromaMode = m;
        }
    }
    (void)kCDC;
    mb->chromaCost = bestCost;
    return bestCost;
}

void VL264E_IMBSaveCache(EncoderContext *ctx)
{
    MbState *mb = &ctx->mb;
    if (mb->type != kMbI4x4) {
        for (int i = 0; i < 16; i++) {
            mb->buf->cache.intraMode[LUMA_SCAN[i]] = 2;
        }
    }
}

void VL264E_AnalyseIMB(EncoderContext *ctx)
{
    MbState *mb = &ctx->mb;
    mb->lambda = QP_LAMBDA_TABLE[mb->qp];
    mb->transform8x8 = 0;
    mb->cost4 = INT32_MAX;
    VL264E_MBUpdateInfo_UpLeftEdge(ctx);
    VL264E_FastILumaAnalyse(ctx, (1 << 30) - 1);
    VL264E_FastIChromaAnalyse(ctx);
    VL264E_IMBSaveCache(ctx);
    mb->intraCount++;
}

}  // namespace dodada::h264
