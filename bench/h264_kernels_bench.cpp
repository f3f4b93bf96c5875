// The H.264 encoder's pixel kernels: each SSE2 form ("ours") against its
// portable form ("ref") on cache-resident blocks, in the same run, the
// AVX2 forms (where the processor has AVX2) against the portable and the
// SSE2 forms, and the 16x16 SSD against libyuv's
// ComputeSumSquareErrorPlane on the same blocks.
// Kernels that work in place get their input copied back before every
// call, in both forms alike.
#include "h264/common/dct.h"
#include "h264/encoder/kernels/mc.h"
#include "h264/encoder/kernels/pixel.h"
#include "h264/common/kernel_common.h"
#include "h264/common/deblock.h"
#include "h264/common/predict.h"
#include "h264/encoder/kernels/quant.h"
#include "h264/encoder/kernels/zigzag.h"
#include "ratio_report.h"
#include "support/rtc_codec_cpu.h"

#if DODADA_H264_HAVE_SSE2
#include "h264/encoder/kernels/x86/dct_avx2.h"
#include "h264/common/x86/dct_sse2.h"
#include "h264/common/x86/deblock_avx2.h"
#include "h264/common/x86/deblock_sse2.h"
#include "h264/encoder/kernels/x86/hpel_mc_x86.h"
#include "h264/encoder/kernels/x86/mc_sse2.h"
#include "h264/encoder/kernels/x86/pixel_avx2.h"
#include "h264/encoder/kernels/x86/pixel_sse2.h"
#include "h264/common/x86/predict_sse2.h"
#include "h264/encoder/kernels/x86/quant_sse2.h"
#endif

#include <benchmark/benchmark.h>
#include <libyuv/compare.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

#if DODADA_H264_HAVE_SSE2

using namespace dodada::h264;

// Rows of the picture around an edge: a multiple of the cache line, as the
// encoder's padded planes are.
constexpr int kPicturePitch = 64;

// Inputs shared by every case: a macroblock's source and reconstruction
// blocks, coefficient blocks as the quantiser leaves them, quantiser tables
// and a picture area around an edge.
struct Inputs {
    // Holds 16 rows of the source block. The block kernels that read it with no stride argument
    // rely on the layout fixed by kFencStride.
    alignas(16) uint8_t fenc[16 * kFencStride];
    // Has 17 rows, one for the neighbours above the block and 16 for the block itself. The block
    // starts 8 columns in, so kFdecStride must be at least 24 for a 16-wide row to end inside its
    // own line.
    alignas(16) uint8_t fdecArea[17 * kFdecStride];
    // The same 256 coefficients serve as four 8x8 blocks or, through a cast to int16_t(*)[16], as
    // sixteen 4x4 blocks. The rows are contiguous, so the cast changes the indexing and not the
    // data.
    alignas(16) int16_t coef[4][64];
    alignas(16) int16_t dc[16];
    alignas(16) uint16_t mf[64];
    alignas(16) uint16_t bias[64];
    int dequant4[6][16];
    int dequant8[6][64];
    // 48 rows of 64 bytes, with the edges under test at column 16 and row 16. RestoreEdge and
    // g_work use the same geometry, so the sizes have to change together.
    alignas(64) uint8_t picture[48 * kPicturePitch];
    alignas(16) int16_t levels[16];

    // Points at the block's top left sample. The row above and the 8 columns to its left are the
    // neighbours that intra prediction reads, so they have to lie inside fdecArea.
    uint8_t *fdec() { return fdecArea + kFdecStride + 8; }
    
    Inputs()
    {
        // A fixed seed repeats the inputs from run to run with the same standard library; the
        // mapping done by uniform_int_distribution may differ between libraries. The fields draw
        // from one generator in turn, so adding or moving a fill changes the values of those after
        // it.
        std::mt19937 rng(1);
        auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        for (uint8_t &v : fenc) {
            v = static_cast<uint8_t>(pick(0, 255));
        }
        for (uint8_t &v : fdecArea) {
            v = static_cast<uint8_t>(pick(0, 255));
        }
        // About a quarter of the coefficients are drawn from -400 to 400 and the rest are zero,
        // which gives sparse blocks.
        for (auto &block : coef) {
            for (int16_t &c : block) {
                c = static_cast<int16_t>(pick(0, 3) == 0 ? pick(-400, 400) : 0);
            }
        }
        for (int16_t &c : dc) {
            c = static_cast<int16_t>(pick(-2000, 2000));
        }
        // The bias is half of 32768 / mf, with both divisions rounding down. An mf of 2000 gives
        // 16 and then 8, and 13107 gives 2 and then 1, so the bias stays between 1 and 8. The
        // lower bound of 2000 also keeps the divisor from being zero.
        for (int i = 0; i < 64; i++) {
            mf[i] = static_cast<uint16_t>(pick(2000, 13107));
            bias[i] = static_cast<uint16_t>(32768 / mf[i] / 2);
        }
        for (int r = 0; r < 6; r++) {
            for (int i = 0; i < 16; i++) {
                dequant4[r][i] = pick(160, 464);
            }
            for (int i = 0; i < 64; i++) {
                dequant8[r][i] = pick(288, 928);
            }
        }
        // A soft edge: every line passes the thresholds.
        for (int y = 0; y < 48; y++) {
            for (int x = 0; x < kPicturePitch; x++) {
                // Samples with x and y both at 16 or more are 100 to 102, the others 90 to 92. The
                // step across either edge is therefore 8 to 12, while neighbours on one side
                // differ by at most 2.
                picture[y * kPicturePitch + x] = static_cast<uint8_t>((x < 16 || y < 16 ? 90 : 100) + pick(0, 2));
            }
        }
        // One draw in five picks from -1, 0 and 1, so about 2 in 15 levels are non-zero and none
        // exceeds 1 in size.
        for (int16_t &l : levels) {
            l = static_cast<int16_t>(pick(0, 4) == 0 ? pick(-1, 1) : 0);
        }
    }
};

// Builds the inputs on the first call and hands out the same object after that. It is writable on
// purpose, as kernels store into the fdec block, and it outlives the registering functions, so
// lambdas may keep references to it.
Inputs &In()
{
    static Inputs inputs;
    return inputs;
}

using dodada_bench::Pair;

// Registers the SSE2 forward and inverse transforms and the zigzag scans against their portable
// forms. Forward transforms and scans write to out, while the inverse transforms add their result
// to the fdec block.
void RegisterTransforms()
{
    Inputs &in = In();
    int16_t *c = &in.coef[0][0];
    // Static, so that the lambdas can use it after this function has returned; a static needs no
    // capture. Its 256 entries hold the largest output here, a 16x16 block as sixteen 4x4 or four
    // 8x8 blocks.
    static int16_t out[4][64];
    Pair(
        "sub4x4_dct", [&in] { vlenc_sub4x4_dct_sse2(out[0], in.fenc, in.fdec()); },
        [&in] { VL264E_SubDct4x4K4(out[0], in.fenc, in.fdec()); });
    Pair(
        "sub8x8_dct", [&in] { vlenc_sub8x8_dct_sse2(reinterpret_cast<int16_t(*)[16]>(out), in.fenc, in.fdec()); },
        [&in] { VL264E_SubDct8x8K4(reinterpret_cast<int16_t(*)[16]>(out), in.fenc, in.fdec()); });
    Pair(
        "sub16x16_dct", [&in] { vlenc_sub16x16_dct_sse2(reinterpret_cast<int16_t(*)[16]>(out), in.fenc, in.fdec()); },
        [&in] { VL264E_SubDct16x16K4(reinterpret_cast<int16_t(*)[16]>(out), in.fenc, in.fdec()); });
    Pair(
        "sub8x8_dct8", [&in] { vlenc_sub8x8_dct8_sse2(out[0], in.fenc, in.fdec()); },
        [&in] { VL264E_SubDct8x8K8(out[0], in.fenc, in.fdec()); });
    Pair(
        "sub16x16_dct8", [&in] { vlenc_sub16x16_dct8_sse2(out, in.fenc, in.fdec()); },
        [&in] { VL264E_SubDct16x16K8(out, in.fenc, in.fdec()); });
    Pair(
        "sub8x8_dct_dc", [&in] { vlenc_sub8x8_dct_dc_sse2(out[0], in.fenc, in.fdec()); },
        [&in] { SubDct8x8Dc(out[0], in.fenc, in.fdec()); });
    Pair(
        "add4x4_idct", [&in, c] { vlenc_add4x4_idct_sse2(in.fdec(), c); },
        [&in, c] { VL264E_AddIDct4x4K4(in.fdec(), c); });
    Pair(
        "add8x8_idct", [&in] { vlenc_add8x8_idct_sse2(in.fdec(), reinterpret_cast<int16_t(*)[16]>(in.coef)); },
        [&in] { VL264E_AddIDct8x8K4(in.fdec(), reinterpret_cast<int16_t(*)[16]>(in.coef)); });
    Pair(
        "add16x16_idct", [&in] { vlenc_add16x16_idct_sse2(in.fdec(), reinterpret_cast<int16_t(*)[16]>(in.coef)); },
        [&in] { VL264E_AddIDct16x16K4(in.fdec(), reinterpret_cast<int16_t(*)[16]>(in.coef)); });
    Pair(
        "add8x8_idct8", [&in, c] { vlenc_add8x8_idct8_sse2(in.fdec(), c); },
        [&in, c] { VL264E_AddIDct8x8K8(in.fdec(), c); });
    Pair(
        "add8x8_idct_dc", [&in] { vlenc_add8x8_idct_dc_sse2(in.fdec(), in.dc); },
        [&in] { VL264E_add8x8_idct_dc(in.fdec(), in.dc); });
    Pair(
        "add16x16_idct_dc", [&in] { vlenc_add16x16_idct_dc_sse2(in.fdec(), in.dc); },
        [&in] { VL264E_add16x16_idct_dc(in.fdec(), in.dc); });
    Pair(
        "dct4x4dc",
        [&in] {
            // The DC transforms overwrite their argument, so the 16 values (32 bytes) are loaded
            // afresh. Without this, each call would transform the result of the one before and the
            // values would drift. The copy is part of both lambdas, so it pulls the measured ratio
            // a little towards 1.
            std::memcpy(out[0], in.dc, sizeof(in.dc));
            vlenc_dct4x4dc_sse2(out[0]);
        },
        [&in] {
            std::memcpy(out[0], in.dc, sizeof(in.dc));
            VL264E_Dct4x4Dc(out[0]);
        });
    Pair(
        "idct4x4dc",
        [&in] {
            std::memcpy(out[0], in.dc, sizeof(in.dc));
            vlenc_idct4x4dc_sse2(out[0]);
        },
        [&in] {
            std::memcpy(out[0], in.dc, sizeof(in.dc));
            VL264E_IDct4x4Dc(out[0]);
        });
    Pair(
        "zigzag_scan_4x4", [c] { vlenc_zigzag_scan_4x4_frame_sse2(out[0], c); },
        [c] { VL264E_ZigzagScan4x4Frame(out[0], c); });
    Pair(
        "zigzag_scan_8x8", [c] { vlenc_zigzag_scan_8x8_frame_sse2(out[0], c); },
        [c] { VL264E_ZigzagScan8x8Frame(out[0], c); });
}

// Registers the quantisers, dequantisers and decimation scores. The quantisers and dequantisers
// replace the block they are given, so those cases first refill work from the shared coefficients.
void RegisterQuant()
{
    Inputs &in = In();
    static int16_t work[4][64];
    // Copies just the bytes the kernel works on, to keep the cost of the copy low: 8 for 4
    // coefficients, 32 for 16 and 128 for 64. A kernel that handles more coefficients needs a
    // larger count, or it would run partly on its own earlier output. Being a local, the lambda
    // has to be captured by value.
    auto load = [&in](size_t bytes) { std::memcpy(work, in.coef, bytes); };
    Pair(
        "quant_4x4",
        [&in, load] {
            load(32);
            // DoNotOptimize keeps the returned value in use, so that the compiler cannot drop the
            // work that produces it.
            benchmark::DoNotOptimize(vlenc_quant_4x4_sse2(work[0], in.mf, in.bias));
        },
        [&in, load] {
            load(32);
            benchmark::DoNotOptimize(VL264E_Quant4x4(work[0], in.mf, in.bias));
        });
    Pair(
        "quant_8x8",
        [&in, load] {
            load(128);
            benchmark::DoNotOptimize(vlenc_quant_8x8_sse2(work[0], in.mf, in.bias));
        },
        [&in, load] {
            load(128);
            benchmark::DoNotOptimize(VL264E_Quant8x8(work[0], in.mf, in.bias));
        });
    Pair(
        "quant_4x4x4",
        [&in, load] {
            load(128);
            // Four 4x4 blocks take the same 128 bytes as one 8x8 block, here seen as rows of 16
            // coefficients. The tables are passed once for the four blocks.
            benchmark::DoNotOptimize(vlenc_quant_4x4x4_sse2(reinterpret_cast<int16_t(*)[16]>(work), in.mf, in.bias));
        },
        [&in, load] {
            load(128);
            benchmark::DoNotOptimize(Quant4x4x4(reinterpret_cast<int16_t(*)[16]>(work), in.mf, in.bias));
        });
    Pair(
        "quant_4x4_dc",
        [load] {
            load(32);
            // The DC forms take a single factor and bias instead of tables. The pair 5000 and 3
            // follows the rule used to fill the tables: 32768 / 5000 is 6, and half of that is 3.
            benchmark::DoNotOptimize(vlenc_quant_4x4_dc_sse2(work[0], 5000, 3));
        },
        [load] {
            load(32);
            benchmark::DoNotOptimize(VL264E_Quant4x4Dc(work[0], 5000, 3));
        });
    Pair(
        "quant_2x2_dc",
        [load] {
            load(8);
            benchmark::DoNotOptimize(vlenc_quant_2x2_dc_sse2(work[0], 5000, 3));
        },
        [load] {
            load(8);
            benchmark::DoNotOptimize(VL264E_Quant2x2Dc(work[0], 5000, 3));
        });
    Pair(
        "dequant_4x4",
        [&in, load] {
            load(32);
            vlenc_dequant_4x4_sse2(work[0], in.dequant4, 20);
        },
        [&in, load] {
            load(32);
            VL264E_Dequant4x4(work[0], in.dequant4, 20);
        });
    Pair(
        "dequant_8x8",
        [&in, load] {
            load(128);
            vlenc_dequant_8x8_sse2(work[0], in.dequant8, 20);
        },
        [&in, load] {
            load(128);
            VL264E_Dequant8x8(work[0], in.dequant8, 20);
        });
    Pair(
        "dequant_4x4_dc",
        [&in, load] {
            load(32);
            vlenc_dequant_4x4_dc_sse2(work[0], in.dequant4, 20);
        },
        [&in, load] {
            load(32);
            VL264E_Dequant4x4Dc(work[0], in.dequant4, 20);
        });
    Pair(
        "decimate_score15", [&in] { benchmark::DoNotOptimize(vlenc_decimate_score15_sse2(in.levels)); },
        [&in] { benchmark::DoNotOptimize(DecimateScore15(in.levels)); });
    Pair(
        "decimate_score16", [&in] { benchmark::DoNotOptimize(vlenc_decimate_score16_sse2(in.levels)); },
        [&in] { benchmark::DoNotOptimize(DecimateScore16(in.levels)); });
}

// Registers the intra predictors. They read neighbours outside the block and write inside it, so
// repeated calls see the same edges and nothing has to be restored between them.
void RegisterPredict()
{
    struct P {
        const char *name;
        PredictFxn ours;
        PredictFxn ref;
    };
    const P predictors[] = {
        {"predict_16x16_v", vlenc_predict_16x16_v_sse2, PredI16x16V},
        {"predict_16x16_h", vlenc_predict_16x16_h_sse2, PredI16x16H},
        {"predict_16x16_dc", vlenc_predict_16x16_dc_sse2, PredI16x16DC},
        {"predict_16x16_p", vlenc_predict_16x16_p_sse2, PredI16x16P},
        {"predict_8x8c_p", vlenc_predict_8x8c_p_sse2, PredChromaP},
        {"predict_8x8c_dc", vlenc_predict_8x8c_dc_sse2, PredChromaDC},
        {"predict_8x8c_h", vlenc_predict_8x8c_h_sse2, PredChromaH},
        {"predict_8x8c_v", vlenc_predict_8x8c_v_sse2, PredChromaV},
        {"predict_4x4_v", vlenc_predict_4x4_v_sse2, PredI4x4V},
        {"predict_4x4_h", vlenc_predict_4x4_h_sse2, PredI4x4H},
        {"predict_4x4_dc", vlenc_predict_4x4_dc_sse2, PredI4x4DC},
    };
    // The table is a local that ends with this function, so the function pointers are copied out
    // and captured by value; a captured reference to p would dangle. The names are string literals
    // and stay valid.
    for (const P &p : predictors) {
        PredictFxn ours = p.ours;
        PredictFxn ref = p.ref;
        Pair(p.name, [ours] { ours(In().fdec()); }, [ref] { ref(In().fdec()); });
    }
}

// Puts back the samples an edge filter may have changed, so that every call
// filters the same picture: 8 rows of 16 bytes around a horizontal edge,
// or 16 rows of the 8 bytes across a vertical one.
alignas(64) uint8_t g_work[48 * kPicturePitch];

// Takes the clean samples from the shared picture, which the filters do not touch. Both branches
// cover four samples on each side of the edge; the H.264 filters read no further than that and
// change at most three a side.
inline void RestoreEdge(bool horizontalEdge)
{
    const uint8_t *src = In().picture;
    if (horizontalEdge) {
        // Rows 12 to 19 are the four above and the four below the edge at row 16, over the 16
        // columns that start at 16.
        for (int y = 12; y < 20; y++) {
            std::memcpy(g_work + y * kPicturePitch + 16, src + y * kPicturePitch + 16, 16);
        }
    } else {
        // Columns 12 to 19 straddle the edge at column 16, over the 16 rows that start at 16.
        for (int y = 16; y < 32; y++) {
            std::memcpy(g_work + y * kPicturePitch + 12, src + y * kPicturePitch + 12, 8);
        }
    }
}

// Registers the normal and the strong (intra) deblocking filters: SSE2 against portable, then AVX2
// against SSE2 where the processor has it. The cases share g_work, which each lambda repairs
// before it filters.
void RegisterDeblock()
{
    // Fills the whole work picture once, since RestoreEdge later rewrites just the strip around
    // one edge. Both arrays have the same size, so sizeof(g_work) fits the source too.
    std::memcpy(g_work, In().picture, sizeof(g_work));
    // Static because the lambdas keep pointers to these limits. Each of the four entries serves a
    // quarter of the edge, and the chroma values are one higher than the luma ones, as H.264 uses
    // tc0 + 1 for chroma. None is zero or negative, so no quarter is switched off.
    static const int8_t tcLuma[4] = {1, 2, 3, 4};
    static const int8_t tcChroma[4] = {2, 3, 4, 5};
    struct D {
        const char *name;
        DeblockFxn ours;
        DeblockFxn ref;
        const int8_t *tc;
        // Gives the direction of the edge, not of the filtering. A "v" filter works vertically
        // across a horizontal edge, so it is true for the "v" rows and false for the "h" rows. The
        // wrong value would restore the wrong strip and let the filtered samples change from call
        // to call.
        bool horizontalEdge;
    };
    const D normal[] = {
        {"deblock_h_luma", vlenc_deblock_h_luma_sse2, FilterNormalLumaH, tcLuma, false},
        {"deblock_v_luma", vlenc_deblock_v_luma_sse2, FilterNormalLumaV, tcLuma, true},
        {"deblock_h_chroma", vlenc_deblock_h_chroma_sse2, FilterNormalChromaH, tcChroma, false},
        {"deblock_v_chroma", vlenc_deblock_v_chroma_sse2, FilterNormalChromaV, tcChroma, true},
    };
    // Asks the running processor, not the build. The AVX2 tables below merely hold addresses and
    // may exist anywhere, but calling their functions without AVX2 would fault, so their rows are
    // added under this flag.
    const bool avx2 = (dodada::RtcCodecCpuDetected() & dodada::kRtcCpuAvx2) != 0;
    const D normalAvx2[] = {
        {"deblock_h_luma_avx2_vs_sse2", vlenc_deblock_h_luma_avx2, vlenc_deblock_h_luma_sse2, tcLuma, false},
        {"deblock_v_luma_avx2_vs_sse2", vlenc_deblock_v_luma_avx2, vlenc_deblock_v_luma_sse2, tcLuma, true},
        {"deblock_h_chroma_avx2_vs_sse2", vlenc_deblock_h_chroma_avx2, vlenc_deblock_h_chroma_sse2, tcChroma, false},
        {"deblock_v_chroma_avx2_vs_sse2", vlenc_deblock_v_chroma_avx2, vlenc_deblock_v_chroma_sse2, tcChroma, true},
    };
    std::vector<D> normalCases(std::begin(normal), std::end(normal));
    if (avx2) {
        normalCases.insert(normalCases.end(), std::begin(normalAvx2), std::end(normalAvx2));
    }
    // The vector is gone once this function returns, so the lambdas capture copies of the fields.
    // The copied tc pointer stays valid, as it leads to one of the static arrays above.
    for (const D &d : normalCases) {
        DeblockFxn ours = d.ours;
        DeblockFxn ref = d.ref;
        const int8_t *tc = d.tc;
        const bool edge = d.horizontalEdge;
        Pair(
            d.name,
            [ours, tc, edge] {
                RestoreEdge(edge);
                // The pointer is the first sample past the edge, at row 16 and column 16, for both
                // directions. The step of at most 12 is below 40 and the differences of at most 2
                // are below 6, so the filter does its full work instead of leaving early.
                ours(g_work + 16 * kPicturePitch + 16, kPicturePitch, 40, 6, tc);
            },
            [ref, tc, edge] {
                RestoreEdge(edge);
                ref(g_work + 16 * kPicturePitch + 16, kPicturePitch, 40, 6, tc);
            });
    }
    // The strong filters take no tc limits, so they need a function type and a table of their own.
    struct S {
        const char *name;
        DeblockIntraFxn ours;
        DeblockIntraFxn ref;
        bool horizontalEdge;
    };
    const S strong[] = {
        {"deblock_h_luma_intra", vlenc_deblock_h_luma_intra_sse2, FilterStrongLumaH, false},
        {"deblock_v_luma_intra", vlenc_deblock_v_luma_intra_sse2, FilterStrongLumaV, true},
        {"deblock_h_chroma_intra", vlenc_deblock_h_chroma_intra_sse2, FilterStrongChromaH, false},
        {"deblock_v_chroma_intra", vlenc_deblock_v_chroma_intra_sse2, FilterStrongChromaV, true},
    };
    const S strongAvx2[] = {
        {"deblock_h_luma_intra_avx2_vs_sse2", vlenc_deblock_h_luma_intra_avx2, vlenc_deblock_h_luma_intra_sse2, false},
        {"deblock_v_luma_intra_avx2_vs_sse2", vlenc_deblock_v_luma_intra_avx2, vlenc_deblock_v_luma_intra_sse2, true},
        {"deblock_h_chroma_intra_avx2_vs_sse2", vlenc_deblock_h_chroma_intra_avx2, vlenc_deblock_h_chroma_intra_sse2,
         false},
        {"deblock_v_chroma_intra_avx2_vs_sse2", vlenc_deblock_v_chroma_intra_avx2, vlenc_deblock_v_chroma_intra_sse2,
         true},
    };
    std::vector<S> strongCases(std::begin(strong), std::end(strong));
    if (avx2) {
        strongCases.insert(strongCases.end(), std::begin(strongAvx2), std::end(strongAvx2));
    }
    for (const S &s : strongCases) {
        DeblockIntraFxn ours = s.ours;
        DeblockIntraFxn ref = s.ref;
        const bool edge = s.horizontalEdge;
        Pair(
            s.name,
            [ours, edge] {
                RestoreEdge(edge);
                // With the same limits, H.264's strong luma filter compares the step with (40 >>
                // 2) + 2 = 12. Steps of 8 to 11 take the long filter and a step of 12 the short
                // one, so the picture can exercise both.
                ours(g_work + 16 * kPicturePitch + 16, kPicturePitch, 40, 6);
            },
            [ref, edge] {
                RestoreEdge(edge);
                ref(g_work + 16 * kPicturePitch + 16, kPicturePitch, 40, 6);
            });
    }
}

// A reference picture around the block: candidates, interpolation sources.
alignas(64) uint8_t g_ref[80 * kPicturePitch];
// Room for three planes of 80 rows each, as the half-pel filter writes three outputs in one call.
alignas(64) uint8_t g_out[3 * 80 * kPicturePitch];

// Registers the SSE2 cost functions: SAD, SATD, SSD, variance and the combined intra costs. It
// also fills g_ref, which RegisterCostsAvx2 and RegisterMc read without filling; without this call
// they would work on a picture of zeros.
void RegisterCosts()
{
    std::mt19937 rng(7);
    for (uint8_t &v : g_ref) {
        v = static_cast<uint8_t>(rng() & 0xFF);
    }
    const uint8_t *fenc = In().fenc;
    // Starts 16 rows down and 16 columns in, so that shifted candidates and interpolation taps
    // before the block stay inside g_ref. The address is a multiple of 16 but not of 32.
    const uint8_t *ref = g_ref + 16 * kPicturePitch + 16;
    constexpr int s = kPicturePitch;
    struct C {
        const char *name;
        PixelCmpFxn ours;
        PixelCmpFxn ref;
    };
    const C costs[] = {
        {"sad_16x16", vlenc_pixel_sad_16x16_sse2, VL264E_SAD_16x16},
        {"sad_8x8", vlenc_pixel_sad_8x8_sse2, VL264E_SAD_8x8},
        {"sad_4x4", vlenc_pixel_sad_4x4_sse2, VL264E_SAD_4x4},
        {"satd_16x16", vlenc_pixel_satd_16x16_sse2, VL264E_SATD4_16x16},
        {"satd_8x8", vlenc_pixel_satd_8x8_sse2, VL264E_SATD4_8x8},
        {"satd_4x4", vlenc_pixel_satd_4x4_sse2, VL264E_SATD4_4x4},
        {"sa8d_16x16", vlenc_pixel_sa8d_16x16_sse2, VL264E_SATD8_16x16},
        {"sa8d_8x8", vlenc_pixel_sa8d_8x8_sse2, VL264E_SATD8_8x8},
        {"ssd_16x16", vlenc_pixel_ssd_16x16_sse2, VL264E_SSD_16x16},
        {"ssd_8x8", vlenc_pixel_ssd_8x8_sse2, VL264E_SSD_8x8},
    };
    for (const C &c : costs) {
        PixelCmpFxn ours = c.ours;
        // Named in full because ref is already the picture pointer, and the lambda below needs
        // both.
        PixelCmpFxn reference = c.ref;
        Pair(
            c.name, [=] { benchmark::DoNotOptimize(ours(fenc, kFencStride, ref, s)); },
            [=] { benchmark::DoNotOptimize(reference(fenc, kFencStride, ref, s)); });
    }
    // The reference here is libyuv's general plane function, which takes the width and height as
    // arguments and picks its own row kernel for the processor. This ratio is thus not one against
    // plain portable code.
    Pair(
        "ssd_16x16_libyuv", [=] { benchmark::DoNotOptimize(vlenc_pixel_ssd_16x16_sse2(fenc, kFencStride, ref, s)); },
        [=] { benchmark::DoNotOptimize(libyuv::ComputeSumSquareErrorPlane(fenc, kFencStride, ref, s, 16, 16)); });
    // Results go to static storage through a pointer, so these cases need no DoNotOptimize. The
    // cases overwrite one another's scores, and nothing here reads them.
    static int32_t scores[4];
    // The candidates are the block itself, one sample to the right and one row down; the x4 cases
    // add the diagonal. The shift by one sample makes that candidate unaligned, as motion search
    // often does.
    Pair(
        "sad_x3_16x16", [=] { vlenc_pixel_sad_x3_16x16_sse2(fenc, ref, ref + 1, ref + s, s, scores); },
        [=] { VL264E_SAD_16x16_M3(fenc, ref, ref + 1, ref + s, s, scores); });
    Pair(
        "sad_x4_16x16", [=] { vlenc_pixel_sad_x4_16x16_sse2(fenc, ref, ref + 1, ref + s, ref + s + 1, s, scores); },
        [=] { VL264E_SAD_16x16_M4(fenc, ref, ref + 1, ref + s, ref + s + 1, s, scores); });
    Pair(
        "sad_x3_8x8", [=] { vlenc_pixel_sad_x3_8x8_sse2(fenc, ref, ref + 1, ref + s, s, scores); },
        [=] { VL264E_SAD_8x8_M3(fenc, ref, ref + 1, ref + s, s, scores); });
    Pair(
        "sad_x4_8x8", [=] { vlenc_pixel_sad_x4_8x8_sse2(fenc, ref, ref + 1, ref + s, ref + s + 1, s, scores); },
        [=] { VL264E_SAD_8x8_M4(fenc, ref, ref + 1, ref + s, ref + s + 1, s, scores); });
    Pair(
        "sad_x4_4x4", [=] { vlenc_pixel_sad_x4_4x4_sse2(fenc, ref, ref + 1, ref + s, ref + s + 1, s, scores); },
        [=] { VL264E_SAD_4x4_M4(fenc, ref, ref + 1, ref + s, ref + s + 1, s, scores); });
    Pair(
        "var_16x16", [=] { benchmark::DoNotOptimize(vlenc_pixel_var_16x16_sse2(ref, s)); },
        [=] { benchmark::DoNotOptimize(PixelVar16x16(ref, s)); });
    // Intra predict-and-cost: three predictions of a block from its fdec
    // edges and their costs against the source.
    struct I {
        const char *name;
        IntraCmpX3Fxn ours;
        IntraCmpX3Fxn ref;
    };
    const I intra[] = {
        {"intra_sad_x3_4x4", IPredict_V_H_DC_SAD_4x4_M3_sse2, IPredict_V_H_DC_SAD_4x4_M3},
        {"intra_sad_x3_chroma", IPredict_V_H_DC_SAD_Chroma_M3_sse2, IPredict_V_H_DC_SAD_Chroma_M3},
        {"intra_satd_x3_4x4", IPredict_V_H_DC_SATD_4x4_M3_sse2, IPredict_V_H_DC_SATD_4x4_M3},
        {"intra_satd_x3_chroma", IPredict_V_H_DC_SATD_Chroma_M3_sse2, IPredict_V_H_DC_SATD_Chroma_M3},
    };
    uint8_t *fdec = In().fdec();
    for (const I &c : intra) {
        IntraCmpX3Fxn ours = c.ours;
        IntraCmpX3Fxn reference = c.ref;
        Pair(
            c.name, [=] { ours(fenc, fdec, scores); }, [=] { reference(fenc, fdec, scores); });
    }
}

// Registers the AVX2 cost functions, or nothing at all when the processor lacks AVX2. Names ending
// in "_avx2" are measured against the portable form and those ending in "_avx2_vs_sse2" against
// the SSE2 form; the 16x16 SAD of four candidates appears both ways.
void RegisterCostsAvx2()
{
    if ((dodada::RtcCodecCpuDetected() & dodada::kRtcCpuAvx2) == 0) {
        return;
    }
    const uint8_t *fenc = In().fenc;
    const uint8_t *ref = g_ref + 16 * kPicturePitch + 16;
    constexpr int s = kPicturePitch;
    static int32_t scores[4];
    Pair(
        "sad_16x16_avx2", [=] { benchmark::DoNotOptimize(vlenc_pixel_sad_16x16_avx2(fenc, kFencStride, ref, s)); },
        [=] { benchmark::DoNotOptimize(VL264E_SAD_16x16(fenc, kFencStride, ref, s)); });
    Pair(
        "sad_x4_16x16_avx2", [=] { vlenc_pixel_sad_x4_16x16_avx2(fenc, ref, ref + 1, ref + s, ref + s + 1, s, scores); },
        [=] { VL264E_SAD_16x16_M4(fenc, ref, ref + 1, ref + s, ref + s + 1, s, scores); });
    Pair(
        "sad_x4_16x16_avx2_vs_sse2",
        [=] { vlenc_pixel_sad_x4_16x16_avx2(fenc, ref, ref + 1, ref + s, ref + s + 1, s, scores); },
        [=] { vlenc_pixel_sad_x4_16x16_sse2(fenc, ref, ref + 1, ref + s, ref + s + 1, s, scores); });
    Pair(
        "sad_8x8_avx2_vs_sse2", [=] { benchmark::DoNotOptimize(vlenc_pixel_sad_8x8_avx2(fenc, kFencStride, ref, s)); },
        [=] { benchmark::DoNotOptimize(vlenc_pixel_sad_8x8_sse2(fenc, kFencStride, ref, s)); });
    Pair(
        "sad_16x8_avx2_vs_sse2", [=] { benchmark::DoNotOptimize(vlenc_pixel_sad_16x8_avx2(fenc, kFencStride, ref, s)); },
        [=] { benchmark::DoNotOptimize(vlenc_pixel_sad_16x8_sse2(fenc, kFencStride, ref, s)); });
    Pair(
        "sad_x4_8x8_avx2_vs_sse2",
        [=] { vlenc_pixel_sad_x4_8x8_avx2(fenc, ref, ref + 1, ref + s, ref + s + 1, s, scores); },
        [=] { vlenc_pixel_sad_x4_8x8_sse2(fenc, ref, ref + 1, ref + s, ref + s + 1, s, scores); });
    static uint8_t fdecArea[17 * kFdecStride];
    // Takes a private copy of the edges as they are at this point, so that the cases writing
    // through In().fdec() do not alter this one's input.
    std::memcpy(fdecArea, In().fdecArea, sizeof(fdecArea));
    uint8_t *fdec = fdecArea + kFdecStride + 8;
    Pair(
        "intra_sad_x3_16x16_avx2_vs_sse2", [=] { IPredict_V_H_DC_SAD_16x16_M3_avx2(fenc, fdec, scores); },
        [=] { IPredict_V_H_DC_SAD_16x16_M3_sse2(fenc, fdec, scores); });
}

// The AVX2 transforms against their SSE2 forms (the forms the table would
// take without AVX2).
void RegisterTransformsAvx2()
{
    if ((dodada::RtcCodecCpuDetected() & dodada::kRtcCpuAvx2) == 0) {
        return;
    }
    Inputs &in = In();
    // Already shaped as sixteen 4x4 blocks, so unlike the buffer in RegisterTransforms it needs no
    // cast.
    static int16_t out[16][16];
    auto *coef = reinterpret_cast<int16_t(*)[16]>(in.coef);
    Pair(
        "sub8x8_dct_avx2_vs_sse2", [&in] { vlenc_sub8x8_dct_avx2(out, in.fenc, in.fdec()); },
        [&in] { vlenc_sub8x8_dct_sse2(out, in.fenc, in.fdec()); });
    Pair(
        "sub16x16_dct_avx2_vs_sse2", [&in] { vlenc_sub16x16_dct_avx2(out, in.fenc, in.fdec()); },
        [&in] { vlenc_sub16x16_dct_sse2(out, in.fenc, in.fdec()); });
    Pair(
        "add8x8_idct_avx2_vs_sse2", [&in, coef] { vlenc_add8x8_idct_avx2(in.fdec(), coef); },
        [&in, coef] { vlenc_add8x8_idct_sse2(in.fdec(), coef); });
    Pair(
        "add16x16_idct_avx2_vs_sse2", [&in, coef] { vlenc_add16x16_idct_avx2(in.fdec(), coef); },
        [&in, coef] { vlenc_add16x16_idct_sse2(in.fdec(), coef); });
}

// Registers motion compensation, half-pel filters and plane copies, reading g_ref and writing
// g_out. No input is restored, because source and destination are separate buffers.
void RegisterMc()
{
    const uint8_t *ref = g_ref + 16 * kPicturePitch + 16;
    constexpr int s = kPicturePitch;
    uint8_t *out = g_out;
    Pair(
        "avg_16x16_w32", [=] { vlenc_pixel_avg_16x16_sse2(out, s, ref, s, ref + 3, s, 32); },
        [=] { PixelWAvg16x16(out, s, ref, s, ref + 3, s, 32); });
    // Differs from the case above in the weight alone, so that an even and an uneven average are
    // timed apart.
    Pair(
        "avg_16x16_w20", [=] { vlenc_pixel_avg_16x16_sse2(out, s, ref, s, ref + 3, s, 20); },
        [=] { PixelWAvg16x16(out, s, ref, s, ref + 3, s, 20); });
    Pair(
        "avg_8x8_w32", [=] { vlenc_pixel_avg_8x8_sse2(out, s, ref, s, ref + 3, s, 32); },
        [=] { PixelWAvg8x8(out, s, ref, s, ref + 3, s, 32); });
    Pair(
        "copy_w16", [=] { vlenc_mc_copy_w16_sse2(out, s, ref, s, 16); }, [=] { BlockCopyW16(out, s, ref, s, 16); });
    // The two output blocks lie side by side, 16 bytes apart in the same rows. Both fractions are
    // non-zero, so the H.264 bilinear filter needs its four neighbours: with 3 across and 5 down,
    // in eighths, the weights are 15, 9, 25 and 15, which add up to 64.
    Pair(
        "mc_chroma_8x8", [=] { vlenc_mc_chroma_sse2(out, out + 16, s, ref, s, 3, 5, 8, 8); },
        [=] { McChroma(out, out + 16, s, ref, s, 3, 5, 8, 8); });
    Pair(
        "mc_chroma_4x4", [=] { vlenc_mc_chroma_sse2(out, out + 16, s, ref, s, 3, 5, 4, 4); },
        [=] { McChroma(out, out + 16, s, ref, s, 3, 5, 4, 4); });
    // One entry for each of the 48 columns plus the five extra that a six-tap filter needs around
    // a row. It has to grow with the width passed below.
    static int16_t scratch[48 + 5];
    // Starting at column 8, the 48 columns leave 8 on either side within the 64-byte row for the
    // filter taps.
    const uint8_t *rows = g_ref + 8 * kPicturePitch + 8;
    Pair(
        "hpel_filter_48x16",
        [=] {
            vlenc_hpel_filter_sse2(out, out + 80 * s, out + 160 * s, rows, s, 48, 16, scratch);
        },
        [=] { HPelFilter(out, out + 80 * s, out + 160 * s, rows, s, 48, 16, scratch); });
    // The half-pel planes of a 16x16 block's search area (17 columns).
    Pair(
        "mc_hor_ver20_17x16", [=] { vlenc_mc_hor_ver20_sse2(ref, s, out, s, 17, 16); },
        [=] { McHorVer20_c(ref, s, out, s, 17, 16); });
    // These functions take the source first and the destination second, the reverse of the copy
    // and average kernels above.
    Pair(
        "mc_hor_ver02_17x16", [=] { vlenc_mc_hor_ver02_sse2(ref, s, out, s, 17, 16); },
        [=] { McHorVer02_c(ref, s, out, s, 17, 16); });
    Pair(
        "mc_hor_ver22_17x17", [=] { vlenc_mc_hor_ver22_sse2(ref, s, out, s, 17, 17); },
        [=] { McHorVer22_c(ref, s, out, s, 17, 17); });
    // A block of its own rather than an early return, since the cases after it have to be
    // registered without AVX2 as well.
    if ((dodada::RtcCodecCpuDetected() & dodada::kRtcCpuAvx2) != 0) {
        Pair(
            "mc_hor_ver20_17x16_avx2_vs_sse2", [=] { vlenc_mc_hor_ver20_avx2(ref, s, out, s, 17, 16); },
            [=] { vlenc_mc_hor_ver20_sse2(ref, s, out, s, 17, 16); });
        Pair(
            "mc_hor_ver22_17x17_avx2_vs_sse2", [=] { vlenc_mc_hor_ver22_avx2(ref, s, out, s, 17, 17); },
            [=] { vlenc_mc_hor_ver22_sse2(ref, s, out, s, 17, 17); });
    }
    Pair(
        "lowres_32x16", [=] { vlenc_frame_init_lowres_core_sse2(g_ref, out, s, s, 32, 16); },
        [=] { DownSampleLowres(g_ref, out, s, s, 32, 16); });
    // The second source starts 8 rows below the first, right after its last row. Two rows of 32
    // bytes interleave into 64, exactly one line of the output pitch.
    Pair(
        "plane_copy_interleave_32x8", [=] { vlenc_plane_copy_interleave_sse2(out, s, ref, s, ref + 8 * s, s, 32, 8); },
        [=] { Interleave(out, s, ref, s, ref + 8 * s, s, 32, 8); });
    Pair(
        "plane_copy_deinterleave_32x8",
        [=] { vlenc_plane_copy_deinterleave_sse2(out, s, out + 40 * s, s, ref, s, 32, 8); },
        [=] { Deinterleave(out, s, out + 40 * s, s, ref, s, 32, 8); });
    // Both pointers meet a 16-byte alignment: out starts a 64-byte aligned array, and ref lies 16
    // * 64 + 16 = 1040 bytes into another.
    Pair(
        "memcpy_aligned_512", [=] { vlenc_memcpy_aligned_sse2(out, ref, 512); }, [=] { MemcpyAligned(out, ref, 512); });
    Pair(
        "memzero_aligned_128", [=] { vlenc_memzero_aligned_sse2(out, 128); }, [=] { MemzeroAligned(out, 128); });
}

#endif

}  // namespace

// Registers the groups and then hands over to the runner, whose result becomes the exit code. In a
// build without the SSE2 kernels nothing is registered, but the runner is still called.
int main(int argc, char **argv)
{
#if DODADA_H264_HAVE_SSE2
    RegisterTransforms();
    RegisterQuant();
    RegisterPredict();
    RegisterDeblock();
    RegisterCosts();
    RegisterCostsAvx2();
    RegisterTransformsAvx2();
    RegisterMc();
#endif
    return dodada_bench::RunWithRatios(argc, argv);
}
