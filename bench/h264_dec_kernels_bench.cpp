// The H.264 decoder's kernel table, slot by slot: the table the processor
// gets ("ours": SSE2, AVX2 where the processor has it) against the portable
// table ("ref") on cache-resident blocks, in the same run, and the AVX2 8x8
// add against the SSE2 one, the decoder's 4x4 add against the encoder's
// 32-bit SSE2 one. Coefficient blocks are as the decoder's
// dequantisation leaves them (about a quarter of the positions coded);
// DC-only blocks carry a DC of either sign. Kernels that work in place get
// their input copied back before every call, in both forms alike.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstddef>
#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "h264/decoder/dec_kernels.h"
#include "h264/common/kernel_common.h"
#if DODADA_H264_HAVE_SSE2
#include "h264/common/x86/dct_sse2.h"
#endif
#include "ratio_report.h"
#include "support/rtc_codec_cpu.h"

namespace {

using namespace dodada::h264dec;
using dodada_bench::Pair;

constexpr int kRow = 32;     // the reconstruction scratch's row pitch
constexpr int kPitch = 64;   // picture rows around a deblocking edge

struct Inputs {
    alignas(16) uint8_t scratch[kRow * 8];
    alignas(16) int16_t coef4[16];
    alignas(16) int16_t coef8[64];
    alignas(64) uint8_t picture[48 * kPitch];
    alignas(64) uint8_t pictureCopy[48 * kPitch];
    int16_t dc[2] = {300, -300};

    Inputs()
    {
        std::mt19937 rng(7);
        auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        for (uint8_t &v : scratch) {
            v = static_cast<uint8_t>(pick(0, 255));
        }
        for (int16_t &c : coef4) {
            c = static_cast<int16_t>(pick(0, 3) == 0 ? pick(-800, 800) : 0);
        }
        for (int16_t &c : coef8) {
            c = static_cast<int16_t>(pick(0, 3) == 0 ? pick(-800, 800) : 0);
        }
        // A soft edge at x = 16 and y = 16: every line passes the thresholds.
        for (int y = 0; y < 48; ++y) {
            for (int x = 0; x < kPitch; ++x) {
                picture[y * kPitch + x] = static_cast<uint8_t>((x < 16 || y < 16 ? 90 : 100) + pick(0, 2));
            }
        }
        std::memcpy(pictureCopy, picture, sizeof(picture));
    }
};

Inputs &In()
{
    static Inputs inputs;
    return inputs;
}

H264D_KERNEL_TABLE Table(uint32_t flags)
{
    H264D_KERNEL_TABLE t;
    std::memset(&t, 0, sizeof(t));
    init_arch(&t, flags);
    return t;
}

// One call of an add kernel on a fresh copy of the coefficients (the
// kernels may use the block as scratch).
std::function<void()> AddCall(IdctAddFxn f, const int16_t *coef, size_t bytes)
{
    return [f, coef, bytes] {
        static int16_t block[64];
        std::memcpy(block, coef, bytes);
        f(In().scratch, block);
    };
}

void RegisterTransforms(const H264D_KERNEL_TABLE &v, const H264D_KERNEL_TABLE &p)
{
    Inputs &in = In();
    Pair("idct4x4_add", AddCall(v.idct4x4Add, in.coef4, sizeof(in.coef4)),
         AddCall(p.idct4x4Add, in.coef4, sizeof(in.coef4)));
#if DODADA_H264_HAVE_SSE2
    // The 16-bit-lane 4x4 add against the encoder's 32-bit SSE2 one.
    Pair("idct4x4_add_vs_32bit_sse2", AddCall(v.idct4x4Add, in.coef4, sizeof(in.coef4)),
         AddCall(&dodada::h264::vlenc_add4x4_idct_sse2, in.coef4, sizeof(in.coef4)));
#endif
    Pair("idct8x8_add", AddCall(v.idct8x8Add, in.coef8, sizeof(in.coef8)),
         AddCall(p.idct8x8Add, in.coef8, sizeof(in.coef8)));
    for (int size = 0; size < 2; ++size) {
        const std::string name = size == 0 ? "dc4x4_add" : "dc8x8_add";
        Pair(
            name,
            [&in, f = v.idctDcAdd[size]] {
                f(in.scratch, in.dc[0]);
                f(in.scratch, in.dc[1]);
            },
            [&in, f = p.idctDcAdd[size]] {
                f(in.scratch, in.dc[0]);
                f(in.scratch, in.dc[1]);
            });
    }
}

void RegisterAvx2(const H264D_KERNEL_TABLE &avx2, const H264D_KERNEL_TABLE &sse2)
{
    Inputs &in = In();
    Pair("idct8x8_add_avx2_vs_sse2", AddCall(avx2.idct8x8Add, in.coef8, sizeof(in.coef8)),
         AddCall(sse2.idct8x8Add, in.coef8, sizeof(in.coef8)));
}

// Each deblocking slot on the soft edge (alpha 40, beta 10, tC0 4 or
// chroma 5 on every group), the picture copied back before each call.
void RegisterDeblock(const H264D_KERNEL_TABLE &v, const H264D_KERNEL_TABLE &p)
{
    Inputs &in = In();
    static const int8_t tcLuma[4] = {4, 4, 4, 4};
    static const int8_t tcChroma[4] = {5, 5, 5, 5};
    const char *normal[4] = {"deblock_h_luma", "deblock_h_chroma", "deblock_v_luma", "deblock_v_chroma"};
    const char *strong[4] = {"deblock_v_luma_intra", "deblock_v_chroma_intra", "deblock_h_luma_intra",
                             "deblock_h_chroma_intra"};
    for (int slot = 0; slot < 4; ++slot) {
        // Normal slots 0, 1 and strong slots 2, 3 are vertical edges (x 16).
        uint8_t *edgeN = slot < 2 ? in.picture + 16 * kPitch + 16 : in.picture + 16 * kPitch;
        uint8_t *edgeS = slot >= 2 ? in.picture + 16 * kPitch + 16 : in.picture + 16 * kPitch;
        const int8_t *tc = slot % 2 == 0 ? tcLuma : tcChroma;
        auto normalCall = [&in, edgeN, tc](dodada::h264::DeblockFxn f) {
            std::memcpy(in.picture, in.pictureCopy, sizeof(in.picture));
            f(edgeN, kPitch, 40, 10, tc);
        };
        auto strongCall = [&in, edgeS](dodada::h264::DeblockIntraFxn f) {
            std::memcpy(in.picture, in.pictureCopy, sizeof(in.picture));
            f(edgeS, kPitch, 40, 10);
        };
        Pair(
            normal[slot], [normalCall, f = v.deblockNormal[slot]] { normalCall(f); },
            [normalCall, f = p.deblockNormal[slot]] { normalCall(f); });
        Pair(
            strong[slot], [strongCall, f = v.deblockStrong[slot]] { strongCall(f); },
            [strongCall, f = p.deblockStrong[slot]] { strongCall(f); });
    }
    // Both chroma components at once (the same thresholds and tc), Cr 24
    // rows below Cb.
    static const int8_t tcPair[8] = {5, 5, 5, 5, 5, 5, 5, 5};
    constexpr uint32_t kAlphas = 40 | (40 << 8);
    constexpr uint32_t kBetas = 10 | (10 << 8);
    const char *pairNormal[2] = {"deblock_h_chroma_pair", "deblock_v_chroma_pair"};
    const char *pairStrong[2] = {"deblock_h_chroma_pair_intra", "deblock_v_chroma_pair_intra"};
    for (int slot = 0; slot < 2; ++slot) {
        uint8_t *u = slot == 0 ? in.picture + 8 * kPitch + 16 : in.picture + 8 * kPitch;  // slot 0: a vertical edge
        uint8_t *cr = u + 24 * kPitch;
        auto normalCall = [&in, u, cr](dodada::h264::DeblockChromaPairFxn f) {
            std::memcpy(in.picture, in.pictureCopy, sizeof(in.picture));
            f(u, cr, kPitch, kAlphas, kBetas, tcPair);
        };
        auto strongCall = [&in, u, cr](dodada::h264::DeblockChromaPairIntraFxn f) {
            std::memcpy(in.picture, in.pictureCopy, sizeof(in.picture));
            f(u, cr, kPitch, kAlphas, kBetas);
        };
        Pair(
            pairNormal[slot], [normalCall, f = v.deblockChromaPair[slot]] { normalCall(f); },
            [normalCall, f = p.deblockChromaPair[slot]] { normalCall(f); });
        Pair(
            pairStrong[slot], [strongCall, f = v.deblockChromaPairStrong[slot]] { strongCall(f); },
            [strongCall, f = p.deblockChromaPairStrong[slot]] { strongCall(f); });
    }
}

}  // namespace

int main(int argc, char **argv)
{
    const uint32_t flags = dodada::RtcCodecCpuDetected();
    static const H264D_KERNEL_TABLE portable = Table(0);
    static const H264D_KERNEL_TABLE vector = Table(flags);
    static const H264D_KERNEL_TABLE sse2 = Table(flags & dodada::kRtcCpuSse2);
    RegisterTransforms(vector, portable);
    RegisterDeblock(vector, portable);
    if ((flags & dodada::kRtcCpuAvx2) != 0) {
        RegisterAvx2(vector, sse2);
    }
    return dodada_bench::RunWithRatios(argc, argv);
}
