// The decoder's table of sample routines: every slot that decoding calls
// for 8-bit samples is filled and two instances hold the same table; and
// each vector form (interpolation, weighting, dequantisation, inverse
// transforms, SAO, copies, border extension, luma deblocking) gives the
// bytes of its portable routine on random samples (fixed seeds) for a
// table of block sizes, fractions and weights, writing nothing beyond the
// block; the
// interpolation, SAO and border extension in each form the processor has
// (SSE2, AVX2).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "common/codec_c_kernels.h"
#include "dodada/vl265_decoder.h"
#include "h265/kernels/h265d_kernel_table.h"
#include "h265/syntax/h265d_decoder.h"
#include "support/rtc_codec_cpu.h"

namespace {

namespace hd = dodada::h265dec;

void *TestMalloc(void *, uint32_t size)
{
    return std::malloc(size);
}
void TestFree(void *, void *p)
{
    std::free(p);
}
void TestLog(void *, uint32_t, const char *, ...) {}

IVL265D_HANDLE CreateDecoder()
{
    IVL265D_INIT_PARAM params{};
    params.iMaxWidth = 64;
    params.iMaxHeight = 64;
    params.iMaxRefNum = 1;
    params.iMaxVPSNum = 1;
    params.iMaxSPSNum = 1;
    params.iMaxPPSNum = 1;
    params.iBitDepth = 8;
    params.MallocFxn = &TestMalloc;
    params.FreeFxn = &TestFree;
    params.LogFxn = &TestLog;
    IVL265D_HANDLE handle = nullptr;
    EXPECT_EQ(IVL265D_Create(&handle, &params), 0u);
    return handle;
}

template <typename T, size_t n>
void ExpectFilled(const T (&group)[n], size_t count, const char *name)
{
    for (size_t i = 0; i < count; ++i) {
        EXPECT_NE(group[i], nullptr) << name << " entry " << i;
    }
}

TEST(KernelTable, EverySlotDecodingCallsIsFilledAndInstancesAgree)
{
    IVL265D_HANDLE a = CreateDecoder();
    IVL265D_HANDLE b = CreateDecoder();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const hd::H265D_KERNEL_FXN &t = static_cast<hd::H265D_DECODER *>(a)->stKernel;
    EXPECT_NE(t.pfnSaoBand, nullptr);
    EXPECT_NE(t.pfnSaoEdge, nullptr);
    ExpectFilled(t.apfnIQuantScaling, 4, "scaling dequantisation");
    ExpectFilled(t.apfnIQuant, 4, "flat dequantisation");
    ExpectFilled(t.apfnITransformPortable, 5, "portable transforms");
    ExpectFilled(t.apfnITransform, 5, "transforms");
    EXPECT_NE(t.pfnITransformSkip, nullptr);
    for (const auto *group : {t.apfnPlanar, t.apfnAngular, t.apfnDc, t.apfnVer, t.apfnHor, t.apfnAngle34,
                              t.apfnAngle2, t.apfnAngle18}) {
        for (int i = 0; i < 4; ++i) {
            EXPECT_NE(group[i], nullptr) << "intra entry " << i;
        }
    }
    ExpectFilled(t.apfnFilterRef, 3, "reference filter");
    ExpectFilled(t.apfnPcm, 4, "PCM");
    ExpectFilled(t.apfnPalette, 3, "palette");
    EXPECT_NE(t.pfnCopyLumaForDb, nullptr);
    EXPECT_NE(t.pfnCopyChromaForDb, nullptr);
    ExpectFilled(t.apfnLumaUnWp, 16, "luma UnWP");
    ExpectFilled(t.apfnLumaWp, 16, "luma WP");
    ExpectFilled(t.apfnLumaWpAvg, 16, "luma WpAvg");
    ExpectFilled(t.apfnChromaUnWp, 4, "chroma UnWP");
    ExpectFilled(t.apfnChromaWp, 4, "chroma WP");
    ExpectFilled(t.apfnChromaWpAvg, 4, "chroma WpAvg");
    for (int i : {hd::kWpLumaUni, hd::kWpChromaUni}) {
        EXPECT_NE(t.apfnWeightUni[i], nullptr);
    }
    for (int i : {hd::kWpLumaBi, hd::kWpChromaBi}) {
        EXPECT_NE(t.apfnWeightBi[i], nullptr);
    }
    ExpectFilled(t.apfnDeblockLuma, 4, "luma deblocking");
    ExpectFilled(t.apfnDeblockChroma, 4, "chroma deblocking");
    ExpectFilled(t.apfnDeblockLumaPair, 2, "luma segment pairs");
    EXPECT_NE(t.pfnBoundaryStrength, nullptr);
    EXPECT_NE(t.pfnCopyA, nullptr);
    EXPECT_NE(t.pfnCopyB, nullptr);
    EXPECT_NE(t.pfnBorder, nullptr);
    // Wider samples never reach the sample routines: their groups stay
    // empty but for copies and border extension.
    EXPECT_EQ(t.apfnLumaUnWpWide[5], nullptr);
    EXPECT_EQ(t.pfnSaoEdgeWide, nullptr);
    EXPECT_NE(t.pfnCopyAWide, nullptr);
    EXPECT_NE(t.pfnBorderWide, nullptr);
    EXPECT_EQ(std::memcmp(&t, &static_cast<hd::H265D_DECODER *>(b)->stKernel, sizeof(t)), 0);
    EXPECT_EQ(IVL265D_Delete(a), 0u);
    EXPECT_EQ(IVL265D_Delete(b), 0u);
}

// A decoder instance takes the vector forms, or the portable ones alone
// while the environment switch is set.
TEST(KernelTable, InstancesHonourThePortableSwitch)
{
    hd::H265D_KERNEL_FXN portable{};
    hd::FillPortableKernels(&portable);
    hd::H265D_KERNEL_FXN vector = portable;
    const bool hasVector = hd::FillVectorKernels(&vector);
    for (const char *value : {static_cast<const char *>(nullptr), "1"}) {
        const dodada::test::CodecCKernelsSetting setting(value);
        IVL265D_HANDLE h = CreateDecoder();
        ASSERT_NE(h, nullptr);
        const hd::H265D_KERNEL_FXN &t = static_cast<hd::H265D_DECODER *>(h)->stKernel;
        const hd::H265D_KERNEL_FXN &want = value == nullptr && hasVector ? vector : portable;
        EXPECT_EQ(std::memcmp(&t, &want, sizeof(t)), 0) << (value != nullptr ? value : "unset");
        EXPECT_EQ(IVL265D_Delete(h), 0u);
    }
}

// Both tables; the test is meaningful only where the build has vector forms.
// forms: the table of each set of vector forms the processor has (the SSE2
// forms alone, then with AVX2), for the groups that have more than one.
struct Tables {
    hd::H265D_KERNEL_FXN portable{};
    hd::H265D_KERNEL_FXN vector{};
    bool hasVector = false;
    std::vector<std::pair<std::string, hd::H265D_KERNEL_FXN>> forms;
    Tables()
    {
        hd::FillPortableKernels(&portable);
        hd::FillPortableKernels(&vector);
        hasVector = hd::FillVectorKernels(&vector);
        const uint32_t detected = dodada::RtcCodecCpuDetected();
        for (const auto &[name, flags] : {std::pair<const char *, uint32_t>{"SSE2", dodada::kRtcCpuSse2},
                                          {"AVX2", dodada::kRtcCpuSse2 | dodada::kRtcCpuAvx2}}) {
            if ((detected & flags) != flags) {
                continue;
            }
            hd::H265D_KERNEL_FXN form{};
            hd::FillPortableKernels(&form);
            if (hd::FillVectorKernels(&form, flags)) {
                forms.emplace_back(name, form);
            }
        }
    }
};

constexpr int kStride = 96;
constexpr int kMargin = 8;
constexpr int kRows = 64 + 2 * kMargin + 8;

std::vector<uint8_t> RandomBytes(std::mt19937 &random, size_t n)
{
    std::vector<uint8_t> v(n);
    for (uint8_t &b : v) {
        b = static_cast<uint8_t>(random() & 0xFF);
    }
    return v;
}

// 16-bit first predictions as WP produces them: 14-bit values, with the
// -8192 offset for either sign.
std::vector<int16_t> RandomFirst(std::mt19937 &random)
{
    std::vector<int16_t> v(64 * 64);
    for (int16_t &s : v) {
        s = static_cast<int16_t>(static_cast<int32_t>(random() % 32768) - 16384);
    }
    return v;
}

struct Size {
    int w;
    int h;
};

// Luma prediction-unit sizes (with AMP and 8x4/4x8) and chroma ones (half
// of them, so 2-, 6- and 12-wide blocks).
const Size kLumaSizes[] = {{4, 8}, {8, 4}, {8, 8}, {12, 16}, {16, 12}, {16, 4}, {4, 16},
                           {24, 32}, {32, 8}, {32, 32}, {48, 64}, {64, 16}, {64, 64}};
const Size kChromaSizes[] = {{2, 4}, {4, 2}, {2, 8}, {4, 4}, {6, 8}, {8, 6},
                             {8, 2}, {12, 16}, {16, 12}, {24, 32}, {32, 32}, {32, 8}};

// Runs a kernel into a destination with guard bytes and returns it all.
template <typename T, typename F>
std::vector<T> RunKernel(F &&kernel, T fill)
{
    std::vector<T> dst(kStride * 72, fill);
    kernel(dst.data() + kStride * 4 + 4, kStride);
    return dst;
}

TEST(KernelTable, VectorInterpolationEqualsPortable)
{
    Tables t;
    if (!t.hasVector) {
        GTEST_SKIP() << "no vector forms in this build";
    }
    ASSERT_FALSE(t.forms.empty());
    for (const auto &[form, vector] : t.forms) {
        std::mt19937 random(97);
        int cases = 0;
        for (const Size &s : kLumaSizes) {
            const std::vector<uint8_t> src = RandomBytes(random, kStride * kRows);
            const std::vector<int16_t> first = RandomFirst(random);
            const uint8_t *block = src.data() + kMargin * kStride + kMargin;
            for (int i = 0; i < 16; ++i) {
                const std::string where = std::to_string(s.w) + "x" + std::to_string(s.h) + " frac " + std::to_string(i);
                auto unwp = [&](const hd::H265D_KERNEL_FXN &k) {
                    return RunKernel<uint8_t>([&](uint8_t *d, int ds) { k.apfnLumaUnWp[i](d, ds, block, kStride, s.w, s.h); },
                                        0xA5);
                };
                EXPECT_EQ(unwp(t.portable), unwp(vector)) << form << " UnWP " << where;
                auto wp = [&](const hd::H265D_KERNEL_FXN &k) {
                    return RunKernel<int16_t>([&](int16_t *d, int ds) { k.apfnLumaWp[i](d, ds, block, kStride, s.w, s.h); },
                                        0x5A5A);
                };
                EXPECT_EQ(wp(t.portable), wp(vector)) << form << " WP " << where;
                for (int flag = 0; flag < 2; ++flag) {
                    auto avg = [&](const hd::H265D_KERNEL_FXN &k) {
                        return RunKernel<uint8_t>(
                            [&](uint8_t *d, int ds) {
                                k.apfnLumaWpAvg[i](d, ds, block, kStride, first.data(), s.w, s.h, flag);
                            },
                            0xA5);
                    };
                    EXPECT_EQ(avg(t.portable), avg(vector)) << form << " WpAvg " << where << " offset flag " << flag;
                }
                ++cases;
            }
        }
        for (const Size &s : kChromaSizes) {
            const std::vector<uint8_t> src = RandomBytes(random, kStride * kRows);
            const std::vector<int16_t> first = RandomFirst(random);
            const uint8_t *block = src.data() + kMargin * kStride + kMargin;
            for (int fx = 0; fx < 8; ++fx) {
                for (int fy = 0; fy < 8; ++fy) {
                    const int index = hd::ChromaKernelIndex(fx, fy);
                    const std::string where = std::to_string(s.w) + "x" + std::to_string(s.h) + " fractions " +
                                              std::to_string(fx) + "," + std::to_string(fy);
                    auto unwp = [&](const hd::H265D_KERNEL_FXN &k) {
                        return RunKernel<uint8_t>(
                            [&](uint8_t *d, int ds) { k.apfnChromaUnWp[index](d, ds, block, kStride, s.w, s.h, fx, fy); },
                            0xA5);
                    };
                    EXPECT_EQ(unwp(t.portable), unwp(vector)) << form << " UnWP " << where;
                    auto wp = [&](const hd::H265D_KERNEL_FXN &k) {
                        return RunKernel<int16_t>(
                            [&](int16_t *d, int ds) { k.apfnChromaWp[index](d, ds, block, kStride, s.w, s.h, fx, fy); },
                            0x5A5A);
                    };
                    EXPECT_EQ(wp(t.portable), wp(vector)) << form << " WP " << where;
                    auto avg = [&](const hd::H265D_KERNEL_FXN &k) {
                        return RunKernel<uint8_t>(
                            [&](uint8_t *d, int ds) {
                                k.apfnChromaWpAvg[index](d, ds, block, kStride, first.data(), s.w, s.h, fx, fy);
                            },
                            0xA5);
                    };
                    EXPECT_EQ(avg(t.portable), avg(vector)) << form << " WpAvg " << where;
                    ++cases;
                }
            }
        }
        EXPECT_EQ(cases, 13 * 16 + 12 * 64);
    }
}

// Extreme sources: all 0 and all 255 columns alternating give the largest
// sums of either sign the 8-tap filters can make.
TEST(KernelTable, VectorInterpolationEqualsPortableAtExtremeSums)
{
    Tables t;
    if (!t.hasVector) {
        GTEST_SKIP() << "no vector forms in this build";
    }
    ASSERT_FALSE(t.forms.empty());
    for (const auto &[form, vector] : t.forms) {
        for (int pattern = 0; pattern < 4; ++pattern) {
            std::vector<uint8_t> src(kStride * kRows);
            for (int y = 0; y < kRows; ++y) {
                for (int x = 0; x < kStride; ++x) {
                    // Taps alternate in sign around the centre: so do the samples.
                    const bool high = pattern < 2 ? ((x + y + pattern) & 1) != 0 : (((x >> 1) + (y >> 1) + pattern) & 1) != 0;
                    src[y * kStride + x] = high ? 255 : 0;
                }
            }
            const uint8_t *block = src.data() + kMargin * kStride + kMargin;
            for (int i = 0; i < 16; ++i) {
                auto wp = [&](const hd::H265D_KERNEL_FXN &k) {
                    return RunKernel<int16_t>([&](int16_t *d, int ds) { k.apfnLumaWp[i](d, ds, block, kStride, 16, 16); },
                                        0);
                };
                EXPECT_EQ(wp(t.portable), wp(vector)) << form << " pattern " << pattern << " frac " << i;
                auto unwp = [&](const hd::H265D_KERNEL_FXN &k) {
                    return RunKernel<uint8_t>([&](uint8_t *d, int ds) { k.apfnLumaUnWp[i](d, ds, block, kStride, 16, 16); },
                                        0);
                };
                EXPECT_EQ(unwp(t.portable), unwp(vector)) << form << " pattern " << pattern << " frac " << i;
            }
        }
    }
}

TEST(KernelTable, VectorSaoEqualsPortable)
{
    Tables t;
    if (!t.hasVector) {
        GTEST_SKIP() << "no vector forms in this build";
    }
    std::mt19937 random(4121);
    // Neighbour offsets of the four edge classes (horizontal, vertical and
    // the two diagonals) in a source of stride kStride.
    const intptr_t before[4] = {-1, -kStride, -kStride - 1, -kStride + 1};
    const intptr_t after[4] = {1, kStride, kStride + 1, kStride - 1};
    for (const Size &s : {Size{1, 1}, Size{2, 3}, Size{7, 5}, Size{14, 14}, Size{15, 2}, Size{16, 16}, Size{30, 30},
                          Size{31, 9}, Size{48, 5}, Size{62, 62}, Size{63, 7}, Size{64, 64}}) {
        for (int round = 0; round < 8; ++round) {
            const std::vector<uint8_t> src = RandomBytes(random, kStride * kRows);
            const uint8_t *block = src.data() + kMargin * kStride + kMargin;
            int8_t offsets[5] = {0};
            for (int k = 1; k < 5; ++k) {
                // Offsets beyond the 8-bit range of SAO as well: clipping.
                offsets[k] = static_cast<int8_t>(static_cast<int32_t>(random() % 255) - 127);
            }
            const int band = round < 4 ? 28 + round : static_cast<int>(random() % 32);
            const std::string where =
                std::to_string(s.w) + "x" + std::to_string(s.h) + " round " + std::to_string(round);
            auto bandRun = [&](const hd::H265D_KERNEL_FXN &k) {
                return RunKernel<uint8_t>(
                    [&](uint8_t *d, int ds) { k.pfnSaoBand(d, ds, block, kStride, s.w, s.h, band, offsets); }, 0xA5);
            };
            for (const auto &[form, vector] : t.forms) {
                EXPECT_EQ(bandRun(t.portable), bandRun(vector)) << form << " band " << band << " " << where;
                for (int c = 0; c < 4; ++c) {
                    auto edgeRun = [&](const hd::H265D_KERNEL_FXN &k) {
                        return RunKernel<uint8_t>(
                            [&](uint8_t *d, int ds) {
                                k.pfnSaoEdge(d, ds, block, kStride, s.w, s.h, before[c], after[c], offsets);
                            },
                            0xA5);
                    };
                    EXPECT_EQ(edgeRun(t.portable), edgeRun(vector)) << form << " edge class " << c << " " << where;
                }
            }
        }
    }
}

TEST(KernelTable, VectorWeightingEqualsPortable)
{
    Tables t;
    if (!t.hasVector) {
        GTEST_SKIP() << "no vector forms in this build";
    }
    std::mt19937 random(39);
    for (const Size &s : {Size{2, 2}, Size{2, 8}, Size{4, 4}, Size{6, 8}, Size{8, 8}, Size{12, 16}, Size{16, 4},
                          Size{24, 32}, Size{32, 32}, Size{48, 64}, Size{64, 64}}) {
        for (int round = 0; round < 12; ++round) {
            const std::vector<int16_t> a = RandomFirst(random);
            const std::vector<int16_t> b = RandomFirst(random);
            const int denom = static_cast<int>(random() % 8);
            // Weights (1 << denom) + -128..127, offsets -128..127; the
            // extremes first.
            auto weight = [&]() {
                if (round == 0) {
                    return (1 << denom) - 128;
                }
                if (round == 1) {
                    return (1 << denom) + 127;
                }
                return (1 << denom) + static_cast<int>(random() % 256) - 128;
            };
            const int w0 = weight();
            const int w1 = weight();
            const int o0 = static_cast<int>(random() % 256) - 128;
            const int o1 = static_cast<int>(random() % 256) - 128;
            const int flag0 = static_cast<int>(random() & 1);
            const int flag1 = static_cast<int>(random() & 1);
            const std::string where = std::to_string(s.w) + "x" + std::to_string(s.h) + " denom " +
                                      std::to_string(denom) + " weights " + std::to_string(w0) + "," +
                                      std::to_string(w1);
            auto uni = [&](const hd::H265D_KERNEL_FXN &k) {
                return RunKernel<uint8_t>(
                    [&](uint8_t *d, int ds) {
                        k.apfnWeightUni[hd::kWpLumaUni](denom, w0, o0, d, ds, a.data(), 64, s.w, s.h, flag0);
                    },
                    0xA5);
            };
            EXPECT_EQ(uni(t.portable), uni(t.vector)) << "uni " << where;
            auto bi = [&](const hd::H265D_KERNEL_FXN &k) {
                return RunKernel<uint8_t>(
                    [&](uint8_t *d, int ds) {
                        k.apfnWeightBi[hd::kWpLumaBi](denom, w0, w1, o0, o1, d, ds, a.data(), b.data(), 64, s.w,
                                                      s.h, flag0, flag1);
                    },
                    0xA5);
            };
            EXPECT_EQ(bi(t.portable), bi(t.vector)) << "bi " << where;
        }
    }
}

// Copies and border extension on a plane with its borders: the same plane
// afterwards, bytes outside the extended area included.
TEST(KernelTable, VectorCopiesAndBordersEqualPortable)
{
    Tables t;
    if (!t.hasVector) {
        GTEST_SKIP() << "no vector forms in this build";
    }
    std::mt19937 random(47);
    struct Plane {
        int width;
        int height;
        int borderX;
        int borderY;
    };
    for (const Plane &p : {Plane{64, 64, 128, 80}, Plane{180, 100, 128, 80}, Plane{90, 50, 64, 40},
                           Plane{17, 3, 64, 40}, Plane{1, 1, 16, 4}}) {
        const int stride = p.width + 2 * p.borderX + 8;
        const int rows = p.height + 2 * p.borderY + 2;
        const std::vector<uint8_t> start = RandomBytes(random, static_cast<size_t>(stride * rows));
        const size_t origin = static_cast<size_t>((p.borderY + 1) * stride + p.borderX + 4);
        auto border = [&](const hd::H265D_KERNEL_FXN &k) {
            std::vector<uint8_t> plane = start;
            k.pfnBorder(0, plane.data() + origin, p.width, p.height, stride, p.borderX, p.borderY);
            return plane;
        };
        for (const auto &[form, vector] : t.forms) {
            EXPECT_EQ(border(t.portable), border(vector)) << form << " " << p.width << "x" << p.height;
        }
        auto copy = [&](const hd::H265D_KERNEL_FXN &k) {
            std::vector<uint8_t> to(start.size(), 0x3C);
            k.pfnCopyA(start.data() + origin, to.data() + origin, p.width, p.height, stride);
            return to;
        };
        EXPECT_EQ(copy(t.portable), copy(t.vector)) << p.width << "x" << p.height;
    }
    for (int size : {8, 16, 32, 64}) {
        const std::vector<uint8_t> start = RandomBytes(random, 96 * 72);
        auto ctb = [&](const hd::H265D_KERNEL_FXN &k) {
            std::vector<uint8_t> to(start.size(), 0x3C);
            k.pfnCopyLumaForDb(start.data() + 96 + 4, to.data() + 96 + 4, 96, size);
            k.pfnCopyChromaForDb(start.data() + 96 + 4 + size, to.data() + 96 + 4 + size, 96, size / 2);
            return to;
        };
        EXPECT_EQ(ctb(t.portable), ctb(t.vector)) << size;
    }
}

// Luma edge segments in both directions with each side protected or not:
// flat sides with small noise and a small step (the strong filter), rougher
// sides (the normal filter, with and without the second samples), steps
// large enough for the normal filter to leave some lines, random and
// extreme samples (0 and 255), over the whole range of beta and tc the
// tables give. The whole buffer must match, guard samples included; both
// filters must have changed samples somewhere.
TEST(KernelTable, VectorLumaDeblockingEqualsPortable)
{
    Tables t;
    if (!t.hasVector) {
        GTEST_SKIP() << "no vector forms in this build";
    }
    constexpr int kSide = 24;
    std::mt19937 random(211);
    int strong = 0;
    int normal = 0;
    for (int round = 0; round < 6000; ++round) {
        const int kind = round % 5;
        const int base = static_cast<int>(random() % 256);
        // Kind 2: steps large enough for the normal filter to leave lines.
        const int stepSize = kind == 2 ? static_cast<int>(random() % 161) - 80 : static_cast<int>(random() % 25) - 12;
        const int noise = kind == 0 ? 2 : (kind == 1 ? 6 : 1);
        std::vector<uint8_t> buffer(kSide * kSide);
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                int v;
                if (kind == 3) {
                    v = static_cast<int>(random() % 256);
                } else if (kind == 4) {
                    v = (random() & 1) != 0 ? 255 : 0;
                } else {
                    // The step lies between samples 11 and 12 in both
                    // directions (the segment edges below).
                    const bool qSide = (round & 1) != 0 ? x >= 12 : y >= 12;
                    v = base + (qSide ? stepSize : 0) + static_cast<int>(random() % (2 * noise + 1)) - noise;
                }
                buffer[y * kSide + x] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
            }
        }
        const bool vertical = (round & 1) != 0;
        const bool protectP = (round / 2) % 4 == 1 || (round / 2) % 4 == 3;
        const bool protectQ = (round / 2) % 4 >= 2;
        const int beta = static_cast<int>(random() % 65);
        const int tc = static_cast<int>(random() % 25);
        // q0 of a vertical edge at column 12 (lines 10..13), of a
        // horizontal one at row 12 (columns 10..13).
        const int offset = vertical ? 10 * kSide + 12 : 12 * kSide + 10;
        const int index = (vertical ? hd::kDbLumaVer : hd::kDbLumaHor) + (protectP || protectQ ? 2 : 0);
        std::vector<uint8_t> want = buffer;
        t.portable.apfnDeblockLuma[index](want.data() + offset, kSide, beta, tc, protectP, protectQ);
        std::vector<uint8_t> got = buffer;
        t.vector.apfnDeblockLuma[index](got.data() + offset, kSide, beta, tc, protectP, protectQ);
        ASSERT_EQ(want, got) << "round " << round << (vertical ? " vertical" : " horizontal") << " beta " << beta
                             << " tc " << tc << " protect " << protectP << protectQ;
        // p2 (or q2) changes only under the strong filter.
        const int p2 = offset - 3 * (vertical ? 1 : kSide);
        const int q2 = offset + 2 * (vertical ? 1 : kSide);
        if (want[p2] != buffer[p2] || want[q2] != buffer[q2]) {
            ++strong;
        } else if (want != buffer) {
            ++normal;
        }
    }
    EXPECT_GT(strong, 100);
    EXPECT_GT(normal, 100);
}

// Pairs of luma segments (8 lines) in both directions against the
// portable filter of each segment: each segment with its own content kind
// (flat, rough, large steps, random, extreme) and its own tC (0 now and
// then: that segment is left alone), the same beta and kept sides, so that
// one pair can take the strong filter on one segment and the normal one
// (or none) on the other. The whole buffer must match.
TEST(KernelTable, VectorLumaDeblockingPairsEqualPortable)
{
    Tables t;
    if (!t.hasVector) {
        GTEST_SKIP() << "no vector forms in this build";
    }
    constexpr int kSide = 24;
    std::mt19937 random(3407);
    int mixed = 0;
    for (int round = 0; round < 8000; ++round) {
        const bool vertical = (round & 1) != 0;
        std::vector<uint8_t> buffer(kSide * kSide);
        int kinds[2];
        for (int k = 0; k < 2; ++k) {
            kinds[k] = static_cast<int>(random() % 5);
        }
        const int base = static_cast<int>(random() % 256);
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                // The segment of the sample: lines 8..11 and 12..15 along
                // the edge (rows of a vertical edge, columns of a
                // horizontal one); the edge lies between samples 11 and 12
                // across it.
                const int along = vertical ? y : x;
                const int across = vertical ? x : y;
                const int kind = kinds[along < 12 ? 0 : 1];
                const int stepSize = kind == 2 ? static_cast<int>(random() % 161) - 80 : static_cast<int>(random() % 25) - 12;
                const int noise = kind == 0 ? 2 : (kind == 1 ? 6 : 1);
                int v;
                if (kind == 3) {
                    v = static_cast<int>(random() % 256);
                } else if (kind == 4) {
                    v = (random() & 1) != 0 ? 255 : 0;
                } else {
                    v = base + (across >= 12 ? stepSize / 4 : 0) + static_cast<int>(random() % (2 * noise + 1)) - noise;
                }
                buffer[y * kSide + x] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
            }
        }
        const bool protectP = (round / 2) % 4 == 1 || (round / 2) % 4 == 3;
        const bool protectQ = (round / 2) % 4 >= 2;
        const int beta = static_cast<int>(random() % 65);
        const int betas[2] = {beta, beta};
        int tcs[2];
        for (int &tc : tcs) {
            tc = random() % 6 == 0 ? 0 : static_cast<int>(random() % 25);
        }
        // q0 of the first line: a vertical edge at column 12 (lines 8..15),
        // a horizontal one at row 12 (columns 8..15).
        const int offset = vertical ? 8 * kSide + 12 : 12 * kSide + 8;
        std::vector<uint8_t> want = buffer;
        t.portable.apfnDeblockLumaPair[vertical ? 0 : 1](want.data() + offset, kSide, betas, tcs, protectP, protectQ);
        for (const auto &[form, vector] : t.forms) {
            std::vector<uint8_t> got = buffer;
            vector.apfnDeblockLumaPair[vertical ? 0 : 1](got.data() + offset, kSide, betas, tcs, protectP, protectQ);
            ASSERT_EQ(want, got) << form << " round " << round << (vertical ? " vertical" : " horizontal") << " beta "
                                 << beta << " tc " << tcs[0] << "," << tcs[1] << " protect " << protectP << protectQ;
        }
        // Both segments changed, differently: the pair did not act as one.
        const int lineStep = vertical ? kSide : 1;
        bool changed[2] = {false, false};
        for (int k = 0; k < 2; ++k) {
            for (int line = 0; line < 4; ++line) {
                for (int i = -3; i < 3; ++i) {
                    const int at = offset + (4 * k + line) * lineStep + i * (vertical ? 1 : kSide);
                    changed[k] = changed[k] || want[at] != buffer[at];
                }
            }
        }
        mixed += changed[0] != changed[1] ? 1 : 0;
    }
    EXPECT_GT(mixed, 100);
}

// Flat dequantisation of every block size: random levels over the whole
// 16-bit range and small ones, the scales of every QP (levelScale << per),
// the largest 16-bit scale and one beyond it, level counts that leave a
// remainder of every length; the whole buffer must match (saturation, and
// nothing changed past the count).
TEST(KernelTable, VectorDequantisationEqualsPortable)
{
    Tables t;
    if (!t.hasVector) {
        GTEST_SKIP() << "no vector forms in this build";
    }
    std::mt19937 random(919);
    constexpr int kLevelScale[6] = {40, 45, 51, 57, 64, 72};
    std::vector<int> scales;
    for (int qp = 0; qp < 52; ++qp) {
        scales.push_back(kLevelScale[qp % 6] << (qp / 6));
    }
    scales.push_back(32767);
    scales.push_back(40000);
    for (int log2 = 2; log2 <= 5; ++log2) {
        const int size = 1 << (2 * log2);
        for (const int scale : scales) {
            for (const int count : {1, 7, 8, 9, 15, 16, size / 2 + 3, size}) {
                if (count > size) {
                    continue;
                }
                std::vector<int16_t> levels(static_cast<size_t>(size));
                for (int16_t &v : levels) {
                    v = static_cast<int16_t>((random() & 1) != 0 ? static_cast<int32_t>(random() % 65536) - 32768
                                                                 : static_cast<int32_t>(random() % 33) - 16);
                }
                std::vector<int16_t> want = levels;
                t.portable.apfnIQuant[log2 - 2](count, scale, want.data());
                std::vector<int16_t> got = levels;
                t.vector.apfnIQuant[log2 - 2](count, scale, got.data());
                ASSERT_EQ(want, got) << (1 << log2) << "x" << (1 << log2) << " scale " << scale << " count " << count;
            }
        }
    }
}

// Inverse transforms with the reconstruction: small levels, levels over the
// whole 16-bit range (the stages saturate), sparse blocks, levels in a
// top-left corner of every extent and single extreme levels, over random
// predictions; the destination and the coefficients the first stage leaves.
TEST(KernelTable, VectorTransformsEqualPortable)
{
    Tables t;
    if (!t.hasVector) {
        GTEST_SKIP() << "no vector forms in this build";
    }
    std::mt19937 random(117);
    for (int index = 0; index < 5; ++index) {
        const int n = index < 2 ? 4 : 1 << (index + 1);
        for (int round = 0; round < 60; ++round) {
            std::vector<int16_t> coeffs(static_cast<size_t>(n * n), 0);
            const int kind = round % 5;
            // Kinds 3 and 4: levels only in a top-left corner of random
            // size, or one level anywhere (the stages skip the rest).
            const int cornerRows = 1 + static_cast<int>(random() % static_cast<uint32_t>(n));
            const int cornerColumns = 1 + static_cast<int>(random() % static_cast<uint32_t>(n));
            const size_t single = random() % coeffs.size();
            for (size_t i = 0; i < coeffs.size(); ++i) {
                const int y = static_cast<int>(i) / n;
                const int x = static_cast<int>(i) % n;
                if (kind == 0) {
                    coeffs[i] = static_cast<int16_t>(static_cast<int32_t>(random() % 512) - 256);
                } else if (kind == 1) {
                    coeffs[i] = static_cast<int16_t>(random() & 0xFFFF);
                } else if (kind == 2 && random() % 16 == 0) {
                    coeffs[i] = static_cast<int16_t>(static_cast<int32_t>(random() % 8192) - 4096);
                } else if (kind == 3 && y < cornerRows && x < cornerColumns) {
                    coeffs[i] = static_cast<int16_t>(static_cast<int32_t>(random() % 2048) - 1024);
                } else if (kind == 4 && i == single) {
                    coeffs[i] = static_cast<int16_t>((random() & 1) != 0 ? 32767 : -32768);
                }
            }
            const std::vector<uint8_t> pred = RandomBytes(random, 40 * 40);
            auto run = [&](const hd::H265D_KERNEL_FXN &k) {
                std::vector<int16_t> c = coeffs;
                std::vector<uint8_t> d = pred;
                k.apfnITransform[index](40, c.data(), d.data(), n);
                return std::make_pair(d, c);
            };
            const auto portable = run(t.portable);
            const auto vector = run(t.vector);
            EXPECT_EQ(portable.first, vector.first) << "transform " << index << " round " << round;
            EXPECT_EQ(portable.second, vector.second) << "first stage, transform " << index << " round " << round;
        }
    }
}

}  // namespace
