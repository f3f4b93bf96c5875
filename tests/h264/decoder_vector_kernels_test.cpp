// The decoder's kernel table: every slot filled, the vector forms in exactly
// the slots that have one, and each vector kernel giving the portable
// kernel's bytes on random inputs (fixed seeds), writing nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "common/codec_c_kernels.h"
#include "decoder_host.h"
#include "dodada/vl264_decoder.h"
#include "h264/decoder/dec_context.h"
#include "h264/decoder/dec_kernels.h"
#include "h264/common/kernel_common.h"
#include "h264/common/predict.h"
#include "support/rtc_codec_cpu.h"

namespace {

using namespace dodada::h264dec;

H264D_KERNEL_TABLE Table(uint32_t vectorFlag)
{
    H264D_KERNEL_TABLE t;
    std::memset(&t, 0, sizeof(t));
    init_arch(&t, vectorFlag);
    return t;
}

// Slots that take a vector form where the build has one.
bool HasVectorForm(int lumaIndex)
{
    return lumaIndex < 32 && lumaIndex % 16 != 0;
}

TEST(DecoderKernelTable, VectorFormsTakeExactlyTheirSlots)
{
    const H264D_KERNEL_TABLE p = Table(0);
    const H264D_KERNEL_TABLE v = Table(1);
    const bool built = DODADA_H264_HAVE_SSE2 != 0;
    for (int i = 0; i < 48; ++i) {
        ASSERT_NE(p.lumaMc[i], nullptr);
        ASSERT_NE(v.lumaMc[i], nullptr);
        EXPECT_EQ(p.lumaMc[i] != v.lumaMc[i], built && HasVectorForm(i)) << "luma slot " << i;
    }
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(v.chromaMc[i], nullptr);
        EXPECT_EQ(p.chromaMc[i] != v.chromaMc[i], built) << "chroma slot " << i;
    }
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(v.deblockNormal[i], nullptr);
        ASSERT_NE(v.deblockStrong[i], nullptr);
        EXPECT_EQ(p.deblockNormal[i] != v.deblockNormal[i], built) << "normal deblock slot " << i;
        EXPECT_EQ(p.deblockStrong[i] != v.deblockStrong[i], built) << "strong deblock slot " << i;
    }
    for (int i = 0; i < 2; ++i) {
        ASSERT_NE(v.deblockChromaPair[i], nullptr);
        ASSERT_NE(v.deblockChromaPairStrong[i], nullptr);
        EXPECT_EQ(p.deblockChromaPair[i] != v.deblockChromaPair[i], built) << "chroma pair slot " << i;
        EXPECT_EQ(p.deblockChromaPairStrong[i] != v.deblockChromaPairStrong[i], built) << "strong pair slot " << i;
    }
    EXPECT_EQ(p.idct4x4Add != v.idct4x4Add, built);
    EXPECT_EQ(p.idct8x8Add != v.idct8x8Add, built);
    EXPECT_EQ(p.idctDcAdd[0] != v.idctDcAdd[0], built);
    EXPECT_EQ(p.idctDcAdd[1] != v.idctDcAdd[1], built);
    // AVX2 changes the 8x8 add, the 8-wide chroma interpolation and the
    // four luma deblocking filters alone.
    H264D_KERNEL_TABLE w = Table(dodada::kRtcCpuSse2 | dodada::kRtcCpuAvx2);
    EXPECT_EQ(w.idct8x8Add != v.idct8x8Add, built);
    w.idct8x8Add = v.idct8x8Add;
    EXPECT_EQ(w.chromaMc[0] != v.chromaMc[0], built);
    w.chromaMc[0] = v.chromaMc[0];
    for (const int i : {0, 2}) {
        EXPECT_EQ(w.deblockNormal[i] != v.deblockNormal[i], built) << "normal deblock slot " << i;
        EXPECT_EQ(w.deblockStrong[i] != v.deblockStrong[i], built) << "strong deblock slot " << i;
        w.deblockNormal[i] = v.deblockNormal[i];
        w.deblockStrong[i] = v.deblockStrong[i];
    }
    EXPECT_EQ(std::memcmp(&w, &v, sizeof(w)), 0);
    EXPECT_EQ(p.lumaDcDequantIdct, v.lumaDcDequantIdct);
    EXPECT_EQ(p.chromaDcDequantIdct, v.chromaDcDequantIdct);
    // Prediction stays portable but for the two plane predictors, the
    // directional Intra_8x8 ones and their edge filter.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(p.pred16x16[i] != v.pred16x16[i], built && i == 3) << "16x16 slot " << i;
        EXPECT_EQ(p.predChroma[i] != v.predChroma[i], built && i == 3) << "chroma slot " << i;
    }
    for (int i = 0; i < 13; ++i) {
        EXPECT_EQ(p.pred8x8[i] != v.pred8x8[i], built && i >= 3 && i <= 8) << "8x8 slot " << i;
    }
    EXPECT_EQ(p.pred8x8Filter, &dodada::h264::predict_8x8_filter_c);
    EXPECT_EQ(v.pred8x8Filter != p.pred8x8Filter, built);
    EXPECT_EQ(std::memcmp(p.pred4x4, v.pred4x4, sizeof(p.pred4x4)), 0);
}

// The prediction groups in the table's order, and the DC slot chosen by
// availability: Intra_8x8 both -> 12, top only -> 11; the Intra_4x4 DC
// slot picks its form from the availability bits.
TEST(DecoderKernelTable, PredictionSlotsAndDcSelection)
{
    namespace k = dodada::h264;
    // The portable table (the plane slots take vector forms in the other).
    const H264D_KERNEL_TABLE t = Table(0);
    EXPECT_EQ(DcSlot8x8(true, true), 12);
    EXPECT_EQ(DcSlot8x8(false, true), 11);
    EXPECT_EQ(DcSlot8x8(true, false), 10);
    EXPECT_EQ(DcSlot8x8(false, false), 9);
    EXPECT_EQ(t.pred8x8[12], &k::VL264E_predict_8x8_dc_c);
    EXPECT_EQ(t.pred8x8[11], &k::predict_8x8_dc_top_c);
    EXPECT_EQ(t.pred8x8[10], &k::predict_8x8_dc_left_c);
    EXPECT_EQ(t.pred8x8[9], &k::predict_8x8_dc_128_c);
    EXPECT_EQ(t.pred8x8[3], &k::predict_8x8_ddl_c);
    EXPECT_EQ(t.pred8x8[8], &k::predict_8x8_hu_c);
    const k::PredictFxn dc16[4] = {&k::PredI16x16DCTop, &k::PredI16x16DCLeft, &k::PredI16x16DC, &k::PredI16x16DC128};
    const k::PredictFxn dcC[4] = {&k::PredChromaDCTop, &k::PredChromaDCLeft, &k::PredChromaDC, &k::PredChromaDC128};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(t.pred16x16[4 + i], dc16[i]) << i;
        EXPECT_EQ(t.predChroma[4 + i], dcC[i]) << i;
    }
    EXPECT_EQ(DcSlot16x16(true, true), 6);
    EXPECT_EQ(DcSlot16x16(false, true), 4);
    EXPECT_EQ(DcSlot16x16(true, false), 5);
    EXPECT_EQ(DcSlot16x16(false, false), 7);
    EXPECT_EQ(t.pred16x16[2], &k::PredI16x16DC128);  // the DC mode number's slot
    EXPECT_EQ(t.pred16x16[3], &k::PredI16x16P);
    EXPECT_EQ(t.predChroma[0], &k::PredChromaDC128);
    EXPECT_EQ(t.predChroma[1], &k::PredChromaH);
    EXPECT_EQ(t.predChroma[2], &k::PredChromaV);
    // Intra_4x4 DC: the slot's output with each mask equals the matching
    // predictor's.
    const k::PredictFxn dc4[4] = {&k::PredI4x4DC128, &k::PredI4x4DCLeft, &k::PredI4x4DCTop, &k::PredI4x4DC};
    std::mt19937 rng(4);
    for (int mask = 0; mask < 8; ++mask) {
        alignas(16) uint8_t a[32 * 6];
        for (uint8_t &v : a) {
            v = static_cast<uint8_t>(rng());
        }
        uint8_t b[sizeof(a)];
        std::memcpy(b, a, sizeof(a));
        t.pred4x4[2](a + 33, mask);
        dc4[mask & 3](b + 33);
        EXPECT_EQ(std::memcmp(a, b, sizeof(a)), 0) << "mask " << mask;
    }
}

// The processor queries change nothing and answer 0 on every call; the
// table filled after them is the same.
TEST(DecoderKernelTable, ProcessorQueriesHaveNoEffect)
{
    const H264D_KERNEL_TABLE before = Table(1);
    for (int i = 0; i < 3; ++i) {
        VL264E_GetHostCpuType();
        EXPECT_EQ(VL264E_IsHostVendorCpu(), 0) << "call " << i;
    }
    const H264D_KERNEL_TABLE after = Table(1);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof(before)), 0);
}

// A decoder instance takes the vector forms of every set the processor has,
// or the portable ones alone while the environment switch is set.
TEST(DecoderKernelTable, InstancesHonourThePortableSwitch)
{
    for (const char *value : {static_cast<const char *>(nullptr), "1"}) {
        const dodada::test::CodecCKernelsSetting setting(value);
        h264_test::DecoderHost host;
        ASSERT_EQ(host.createCode, 0U);
        const H264D_KERNEL_TABLE &t = static_cast<dec_obj *>(host.handle)->kernels;
        const H264D_KERNEL_TABLE want = Table(value == nullptr ? dodada::RtcCodecCpuDetected() : 0);
        EXPECT_EQ(std::memcmp(&t, &want, sizeof(t)), 0) << (value != nullptr ? value : "unset");
    }
}

// A plane with a 32-sample margin; samples either uniform random or in a
// narrow band (where the filters and clipping decide differently).
struct Plane {
    static constexpr int kMargin = 32;
    int stride;
    std::vector<uint8_t> bytes;
    Plane(int w, int h) : stride(w + 2 * kMargin), bytes(static_cast<size_t>(stride) * (h + 2 * kMargin)) {}
    uint8_t *At(int x, int y) { return bytes.data() + (y + kMargin) * stride + x + kMargin; }
    void Fill(std::mt19937 &rng, int round)
    {
        const int base = static_cast<int>(rng() % 256);
        for (uint8_t &b : bytes) {
            switch (round % 3) {
            case 0:
                b = static_cast<uint8_t>(rng());
                break;
            case 1:
                b = static_cast<uint8_t>(std::clamp(base + static_cast<int>(rng() % 9) - 4, 0, 255));
                break;
            default:
                b = (rng() % 2) != 0 ? 0 : 255;  // extremes: the six-tap clipping
                break;
            }
        }
    }
};

TEST(DecoderKernelTable, LumaInterpolationMatchesPortable)
{
    const H264D_KERNEL_TABLE p = Table(0);
    const H264D_KERNEL_TABLE v = Table(1);
    std::mt19937 rng(93);
    Plane src(48, 48);
    for (int slot = 0; slot < 32; ++slot) {
        if (!HasVectorForm(slot)) {
            continue;
        }
        const int n = slot < 16 ? 16 : 8;
        for (int round = 0; round < 30; ++round) {
            src.Fill(rng, round);
            const int x = static_cast<int>(rng() % 24);
            const int y = static_cast<int>(rng() % 24);
            uint8_t a[32 * 20];
            uint8_t b[32 * 20];
            std::memset(a, 0x5a, sizeof(a));
            std::memset(b, 0x5a, sizeof(b));
            p.lumaMc[slot](a + 32, 32, src.At(x, y), src.stride);
            v.lumaMc[slot](b + 32, 32, src.At(x, y), src.stride);
            ASSERT_EQ(std::memcmp(a, b, sizeof(a)), 0) << "slot " << slot << " round " << round << " size " << n;
        }
    }
}

// The vector tables this machine runs: SSE2, and SSE2 with AVX2 where the
// processor has it.
std::vector<std::pair<const char *, H264D_KERNEL_TABLE>> VectorTables()
{
    std::vector<std::pair<const char *, H264D_KERNEL_TABLE>> tables = {{"sse2", Table(dodada::kRtcCpuSse2)}};
    if ((dodada::RtcCodecCpuDetected() & dodada::kRtcCpuAvx2) != 0) {
        tables.emplace_back("avx2", Table(dodada::kRtcCpuSse2 | dodada::kRtcCpuAvx2));
    }
    return tables;
}

TEST(DecoderKernelTable, ChromaInterpolationMatchesPortable)
{
    const H264D_KERNEL_TABLE p = Table(0);
    for (const auto &[form, v] : VectorTables()) {
        std::mt19937 rng(930);
        Plane src(24, 24);
        const int widths[3] = {8, 4, 2};
        for (int slot = 0; slot < 3; ++slot) {
            // Every fraction pair four times: the integer position and the
            // pure horizontal and vertical blends included.
            for (int round = 0; round < 256; ++round) {
                src.Fill(rng, round);
                const int height =
                    widths[slot] * (1 + static_cast<int>(rng() % 2)) / (1 + static_cast<int>(rng() % 2));
                const int fx = round % 8;
                const int fy = (round / 8) % 8;
                uint8_t a[32 * 18];
                uint8_t b[32 * 18];
                std::memset(a, 0x3c, sizeof(a));
                std::memset(b, 0x3c, sizeof(b));
                const uint8_t *s = src.At(static_cast<int>(rng() % 16), static_cast<int>(rng() % 16));
                p.chromaMc[slot](a + 32, 32, s, src.stride, height, fx, fy);
                v.chromaMc[slot](b + 32, 32, s, src.stride, height, fx, fy);
                ASSERT_EQ(std::memcmp(a, b, sizeof(a)), 0)
                    << form << " width " << widths[slot] << " fx " << fx << " fy " << fy;
            }
        }
    }
}


TEST(DecoderKernelTable, NormalDeblockingMatchesPortable)
{
    const H264D_KERNEL_TABLE p = Table(0);
    for (const auto &[form, v] : VectorTables()) {
        std::mt19937 rng(9300);
        for (int slot = 0; slot < 4; ++slot) {
            const bool chroma = slot % 2 == 1;
            for (int round = 0; round < 400; ++round) {
                Plane a(16, 16);
                a.Fill(rng, round);
                Plane b = a;
                const int alpha = static_cast<int>(rng() % 256);
                const int beta = static_cast<int>(rng() % 19);
                int8_t tc[4];
                for (int8_t &t : tc) {
                    // Luma tC0 -1..25; chroma tC0 + 1, 0..26.
                    t = static_cast<int8_t>(static_cast<int>(rng() % 27) - (chroma ? 0 : 1));
                }
                const int x = slot < 2 ? 8 : 0;  // a vertical edge needs samples left of it
                const int y = slot < 2 ? 0 : 8;
                p.deblockNormal[slot](a.At(x, y), a.stride, alpha, beta, tc);
                v.deblockNormal[slot](b.At(x, y), b.stride, alpha, beta, tc);
                ASSERT_EQ(a.bytes, b.bytes)
                    << form << " slot " << slot << " round " << round << " alpha " << alpha << " beta " << beta;
            }
        }
    }
}

// Boundary strength 4, luma and planar chroma, both edge directions:
// thresholds over their whole range, samples random, in a narrow band
// (where the strong and weak branches of each luma side part) and at the
// extremes.
TEST(DecoderKernelTable, StrongDeblockingMatchesPortable)
{
    const H264D_KERNEL_TABLE p = Table(0);
    for (const auto &[form, v] : VectorTables()) {
        std::mt19937 rng(9400);
        for (int slot = 0; slot < 4; ++slot) {
            for (int round = 0; round < 600; ++round) {
                Plane a(16, 16);
                a.Fill(rng, round);
                Plane b = a;
                const int alpha = static_cast<int>(rng() % 256);
                const int beta = static_cast<int>(rng() % 19);
                const int x = slot >= 2 ? 8 : 0;  // a vertical edge needs samples left of it
                const int y = slot >= 2 ? 0 : 8;
                p.deblockStrong[slot](a.At(x, y), a.stride, alpha, beta);
                v.deblockStrong[slot](b.At(x, y), b.stride, alpha, beta);
                ASSERT_EQ(a.bytes, b.bytes)
                    << form << " slot " << slot << " round " << round << " alpha " << alpha << " beta " << beta;
            }
        }
    }
}

// Both chroma components in one call, both edge directions, normal and
// strong: each component with thresholds of its own over their whole range
// (0 among them: that component stays as it is), tc entries 0..26, Cr 20
// rows below Cb in one plane (what either form writes outside the edges
// shows too).
TEST(DecoderKernelTable, ChromaPairDeblockingMatchesPortable)
{
    const H264D_KERNEL_TABLE p = Table(0);
    for (const auto &[form, v] : VectorTables()) {
        std::mt19937 rng(9500);
        for (int slot = 0; slot < 2; ++slot) {
            for (int round = 0; round < 800; ++round) {
                Plane a(16, 36);
                a.Fill(rng, round);
                Plane b = a;
                const auto threshold = [&rng](uint32_t range) {
                    return (rng() % 8) == 0 ? 0u : static_cast<uint32_t>(rng() % range);
                };
                const uint32_t alphas = threshold(256) | (threshold(256) << 8);
                const uint32_t betas = threshold(19) | (threshold(19) << 8);
                int8_t tc[8];
                for (int8_t &t : tc) {
                    t = static_cast<int8_t>((rng() % 4) == 0 ? 0 : rng() % 27);
                }
                const int x = slot == 0 ? 8 : 0;  // a vertical edge needs samples left of it
                const int y = slot == 0 ? 0 : 8;
                const bool strong = round % 2 != 0;
                if (strong) {
                    p.deblockChromaPairStrong[slot](a.At(x, y), a.At(x, y + 20), a.stride, alphas, betas);
                    v.deblockChromaPairStrong[slot](b.At(x, y), b.At(x, y + 20), b.stride, alphas, betas);
                } else {
                    p.deblockChromaPair[slot](a.At(x, y), a.At(x, y + 20), a.stride, alphas, betas, tc);
                    v.deblockChromaPair[slot](b.At(x, y), b.At(x, y + 20), b.stride, alphas, betas, tc);
                }
                ASSERT_EQ(a.bytes, b.bytes) << form << " slot " << slot << " round " << round << " strong " << strong
                                            << " alphas " << alphas << " betas " << betas;
            }
        }
    }
}


// Coefficient patterns: random within a range (small levels, typical
// dequantised ones, the 16-bit extremes), every coefficient at one 16-bit
// end, alternating ends, a lone coefficient at the top of the range, and
// blocks at the ends of -2048..2047 (where the 4x4 add leaves its 16-bit
// lanes) with one coefficient just past them.
void FillCoefficients(std::mt19937 &rng, int round, int16_t *c, int n)
{
    const int range = round % 3 == 0 ? 64 : (round % 3 == 1 ? 4096 : 32767);
    const int pattern = round % 16;
    for (int i = 0; i < n; ++i) {
        switch (pattern) {
        case 5:
            c[i] = 32767;
            break;
        case 6:
            c[i] = -32768;
            break;
        case 7:
            c[i] = static_cast<int16_t>((i + i / 8) % 2 == 0 ? 32767 : -32768);
            break;
        case 8:
            c[i] = static_cast<int16_t>(i == static_cast<int>(round / 16 % n) ? (round % 2 == 0 ? 32767 : -32768) : 0);
            break;
        case 9:  // both ends of the 4x4 add's 16-bit range, and just past them
            c[i] = static_cast<int16_t>((i + round / 16) % 2 == 0 ? 2047 : -2048);
            break;
        case 10:
            c[i] = static_cast<int16_t>(i == static_cast<int>(round / 16 % n) ? (round % 2 == 0 ? 2048 : -2049)
                                                                                : ((i % 2) == 0 ? 2047 : -2048));
            break;
        case 12: {  // every coefficient equal: the largest results a bound allows
            static constexpr int16_t kEqual[8] = {2047, -2048, 2048, -2049, 2671, -2672, 4095, -4096};
            c[i] = kEqual[round / 16 % 8];
            break;
        }
        case 11:
            c[i] = static_cast<int16_t>((i % 3) == 0 ? 2047 : ((i % 3) == 1 ? -2048 : static_cast<int>(rng() % 4095) - 2047));
            break;
        default:
            c[i] = static_cast<int16_t>(static_cast<int>(rng() % (2 * range + 1)) - range);
            break;
        }
    }
}

// Every inverse-transform slot: each vector form against the portable one
// on the same coefficients and predictions (random, and near both clipping
// ends), over the 8x8 area around the block, so that a write outside it
// shows too. The add kernels may use the block as scratch, so each form
// gets its own copy.
TEST(DecoderKernelTable, InverseTransformAddMatchesPortable)
{
    const H264D_KERNEL_TABLE p = Table(0);
    struct Slot {
        const char *name;
        int n;        // block size
        bool dcOnly;  // the DC shortcut slot (coefficient 0 alone)
        IdctAddFxn H264D_KERNEL_TABLE::*add;
        int dcIndex;
    };
    const Slot slots[4] = {{"4x4", 4, false, &H264D_KERNEL_TABLE::idct4x4Add, 0},
                           {"8x8", 8, false, &H264D_KERNEL_TABLE::idct8x8Add, 0},
                           {"dc 4x4", 4, true, nullptr, 0},
                           {"dc 8x8", 8, true, nullptr, 1}};
    std::mt19937 rng(93000);
    for (const auto &[tableName, v] : VectorTables()) {
        for (const Slot &slot : slots) {
            for (int round = 0; round < 2000; ++round) {
                alignas(16) int16_t ca[64];
                alignas(16) int16_t cb[64];
                FillCoefficients(rng, round, ca, slot.n * slot.n);
                std::memcpy(cb, ca, sizeof(ca));
                alignas(16) uint8_t da[32 * 10];
                for (uint8_t &d : da) {
                    const uint32_t r = rng();
                    d = static_cast<uint8_t>(round % 4 == 0 ? (r % 2 == 0 ? r % 4 : 255 - r % 4) : r);
                }
                alignas(16) uint8_t db[32 * 10];
                std::memcpy(db, da, sizeof(da));
                uint8_t *ba = da + 32 + 8;
                uint8_t *bb = db + 32 + 8;
                if (slot.dcOnly) {
                    p.idctDcAdd[slot.dcIndex](ba, ca[0]);
                    v.idctDcAdd[slot.dcIndex](bb, cb[0]);
                } else {
                    (p.*slot.add)(ba, ca);
                    (v.*slot.add)(bb, cb);
                }
                ASSERT_EQ(std::memcmp(da, db, sizeof(da)), 0)
                    << tableName << " " << slot.name << " round " << round;
            }
        }
    }
}

}  // namespace
