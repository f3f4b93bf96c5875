// The half-sample interpolation of block areas: every form this machine
// runs (portable, SSE2, AVX2 where detected) gives the portable form's
// bytes, on every width the chunking treats differently and on inputs that
// drive the taps to their extremes. The source buffer holds exactly the
// samples the portable form reads, so a form reading past them trips the
// address sanitizer.
#include "h264/encoder/kernels/mc.h"
#include "h264/encoder/kernels/x86/hpel_mc_x86.h"
#include "kernel_test_support.h"
#include "support/rtc_codec_cpu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dodada::h264 {
namespace {

using test::Rng;

struct Form {
    const char *name;
    uint32_t needs;  // RtcCodecCpuFlags bits
    McHpelFxn fxn[3];  // 20, 02, 22
};

// Empty in a build without vector forms.
const std::vector<Form> kForms = {
#if DODADA_H264_HAVE_SSE2
    {"sse2", kRtcCpuSse2, {vlenc_mc_hor_ver20_sse2, vlenc_mc_hor_ver02_sse2, vlenc_mc_hor_ver22_sse2}},
    {"avx2", kRtcCpuAvx2, {vlenc_mc_hor_ver20_avx2, vlenc_mc_hor_ver02_avx2, vlenc_mc_hor_ver22_avx2}},
#endif
};
const McHpelFxn kPortable[3] = {McHorVer20_c, McHorVer02_c, McHorVer22_c};
const char *const kPlane[3] = {"20", "02", "22"};

enum class Fill { kRandom, kZero, kFull, kColumnStripes, kRowStripes, kChecker };

uint8_t Sample(Fill fill, int x, int y, Rng &rng)
{
    switch (fill) {
    case Fill::kZero:
        return 0;
    case Fill::kFull:
        return 255;
    case Fill::kColumnStripes:  // 0 255 255 0: the horizontal taps' extremes
        return ((x + 1) & 2) != 0 ? 255 : 0;
    case Fill::kRowStripes:
        return ((y + 1) & 2) != 0 ? 255 : 0;
    case Fill::kChecker:
        return (((x + 1) & 2) ^ ((y + 1) & 2)) != 0 ? 255 : 0;
    case Fill::kRandom:
        break;
    }
    return static_cast<uint8_t>(rng.Int(0, 255));
}

// Runs one form and the portable one on the same area and compares.
void Compare(const Form &form, int plane, int width, int height, Fill fill, Rng &rng)
{
    // Rows -2 .. height + 2, columns -2 .. width + 2: exactly what is read.
    const int srcStride = width + 5;
    std::vector<uint8_t> src(static_cast<size_t>(srcStride) * (height + 5));
    for (int y = 0; y < height + 5; y++) {
        for (int x = 0; x < srcStride; x++) {
            src[static_cast<size_t>(y) * srcStride + x] = Sample(fill, x, y, rng);
        }
    }
    const uint8_t *origin = src.data() + 2 * srcStride + 2;
    const int dstStride = width + 3;
    std::vector<uint8_t> want(static_cast<size_t>(dstStride) * height, 0xA5);
    std::vector<uint8_t> got(want.size() - 3, 0xA5);  // ends at the last written byte
    kPortable[plane](origin, srcStride, want.data(), dstStride, width, height);
    form.fxn[plane](origin, srcStride, got.data(), dstStride, width, height);
    want.resize(got.size());
    ASSERT_EQ(got, want) << form.name << " plane " << kPlane[plane] << " " << width << "x" << height << " fill "
                         << static_cast<int>(fill);
}

TEST(HalfPelForms, MatchThePortableFormsOnEveryWidth)
{
    const uint32_t cpu = RtcCodecCpuDetected();
    int ran = 0;
    for (const Form &form : kForms) {
        if ((cpu & form.needs) == 0) {
            continue;
        }
        ran++;
        Rng rng(17);
        for (int plane = 0; plane < 3; plane++) {
            // Below one chunk, one chunk, a chunk plus a repeated tail, the
            // widths the encoder asks for (5, 9, 17), and past the strip of
            // the centre plane (64) with a narrow last strip.
            for (int width : {1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 23, 24, 31, 33, 63, 64, 65, 66, 71, 80, 129}) {
                for (int height : {1, 4, 9, 17}) {
                    Compare(form, plane, width, height, Fill::kRandom, rng);
                }
            }
        }
    }
    EXPECT_EQ(ran > 0, !kForms.empty()) << "no vector form ran on a build that has them";
}

TEST(HalfPelForms, MatchThePortableFormsAtTheTapsExtremes)
{
    const uint32_t cpu = RtcCodecCpuDetected();
    for (const Form &form : kForms) {
        if ((cpu & form.needs) == 0) {
            continue;
        }
        Rng rng(5);
        for (Fill fill : {Fill::kZero, Fill::kFull, Fill::kColumnStripes, Fill::kRowStripes, Fill::kChecker}) {
            for (int plane = 0; plane < 3; plane++) {
                for (int width : {9, 17, 33, 70}) {
                    Compare(form, plane, width, 16, fill, rng);
                }
            }
        }
    }
}

}  // namespace
}  // namespace dodada::h264
