// The kernel table: what the two-pass fill leaves in it, and that a table
// filled by the portable pass alone and the full table give the same
// results for every slot on the same inputs.
#include "h264/encoder/kernels/kernel_table.h"
#include "h264/encoder/kernels/x86/dct_avx2.h"
#include "h264/common/x86/dct_sse2.h"
#include "h264/encoder/kernels/x86/hpel_mc_x86.h"
#include "kernel_test_support.h"
#include "common/codec_c_kernels.h"
#include "support/rtc_codec_cpu.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace dodada::h264 {
namespace {

using test::Rng;

// Builds the kernel table in two ways, through seven separate fills called with 0 and through the
// full set-up call, and compares the two. The tables are first looked at as plain pointers, to see
// which slots are set and which keep or lose their portable kernel. Then the kernels are run, once
// against worked numbers and once against each other on seeded random blocks. In the agreement
// test the output of one kernel is often the input of the next, so its buffers and the order of
// its calls belong together. The log line of the set-up is caught by a callback that writes into a
// record owned by the test.
struct LogRecord {
    std::vector<std::pair<int, std::string>> lines;
};

// The log target passes userData back untouched, so it must point to a LogRecord that is still
// alive when the set-up call logs. vsnprintf cuts a message at 255 characters and ends it with a
// zero; a longer one would be stored short and fail the exact comparison of the text.
void RecordLog(void *userData, int level, const char *format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    static_cast<LogRecord *>(userData)->lines.emplace_back(level, text);
}

// Runs the fills one by one with 0 in place of processor flags, which leaves the portable kernel
// in each slot they set. The state starts zeroed, so a slot that no fill touches stays null; the
// slot by slot comparison with Full() relies on that.
KernelArchState Portable()
{
    KernelArchState s{};
    InitPredictFxn(&s.kernels, 0);
    InitPixelFxn(&s.kernels, 0);
    InitDctFxn(&s.kernels, 0);
    InitZigzagFxn(&s.kernels, 0);
    InitQuantFxn(&s.kernels, 0);
    InitDeblockFxn(&s.kernels, 0);
    InitPixelMcFxn(&s.kernels, 0);
    return s;
}

// Goes through the same set-up call the encoder table test uses, with a null log target so that
// nothing is reported. The result depends on the machine and on the portable switch in force at
// the time of the call, so tests that change the switch must call this again.
KernelArchState Full()
{
    KernelArchState s{};
    VL264E_InitArch(&s, nullptr);
    return s;
}

// Every member of the table is a function pointer: walk them as an array.
using AnyFxn = void (*)();
// The table has to be a whole number of pointers long, or kSlots would round down and the copy in
// Slots would run past the end of its vector.
static_assert(sizeof(KernelTable) % sizeof(AnyFxn) == 0);
constexpr size_t kSlots = sizeof(KernelTable) / sizeof(AnyFxn);

// Copies the bytes of the table instead of reading it through a cast pointer, since the members
// have many different function types. The pointers that come out have lost their real type: they
// can be compared with each other or with null, but must not be called.
std::vector<AnyFxn> Slots(const KernelTable &t)
{
    std::vector<AnyFxn> v(kSlots);
    std::memcpy(v.data(), &t, sizeof(t));
    return v;
}

// Runs the encoder set-up in the first turn and the analysis set-up in the second, with the same
// expectations for both apart from the text of the log line.
TEST(KernelTable, FillLeavesEverySlotSetFlagsAndAlignment)
{
    for (int preAnalysis = 0; preAnalysis < 2; preAnalysis++) {
        LogRecord log;
        // The target holds a pointer to log, and both are made anew in each turn, so the count of
        // lines below covers one set-up call.
        const KernelArchLog target{&log, RecordLog};
        KernelArchState s{};
        s.cpuFlags = 0x55;  // whatever the context held: the fill sets 0
        if (preAnalysis != 0) {
            VL264PreA_InitArch(&s, &target);
        } else {
            VL264E_InitArch(&s, &target);
        }
        EXPECT_EQ(s.cpuFlags, 0U);
        EXPECT_EQ(s.alignment, 16U);
        // This has to stop the test when it fails, because the next two checks index the first
        // line and an empty record has none.
        ASSERT_EQ(log.lines.size(), 1U);
        EXPECT_EQ(log.lines[0].first, 2);
        // The two set-ups log texts that differ only in the leading run of dashes, so the
        // comparison must be exact; it is also what shows that the right set-up ran.
        EXPECT_EQ(log.lines[0].second, preAnalysis != 0 ? "-------------- enable ENC NEON asm --------------\n"
                                                         : "------------- enable ENC NEON asm --------------\n");
        // The three selected arrays belong to the analysis set-up; every
        // other slot is filled.
        const KernelTable &t = s.kernels;
        const auto *base = reinterpret_cast<const char *>(&t);
        // Turns a slot number into a byte address and asks whether it falls in the array. The
        // range is half open: with 8-byte pointers, an array of 7 slots starting at slot 10 covers
        // bytes 80 to 135, so slot 16 is inside and slot 17, at byte 136, is not.
        auto inside = [base](size_t slot, const void *array, size_t bytes) {
            const char *p = base + slot * sizeof(AnyFxn);
            return p >= static_cast<const char *>(array) && p < static_cast<const char *>(array) + bytes;
        };
        const std::vector<AnyFxn> slots = Slots(t);
        for (size_t i = 0; i < kSlots; i++) {
            // Both set-ups are expected to leave these three arrays null, so nothing may call
            // through them until a later step has chosen their kernels. A new member that is also
            // filled later has to be added to this condition, or the check for a set slot fails.
            const bool selected = inside(i, t.cmp_x3, sizeof(t.cmp_x3)) || inside(i, t.cmp_x4, sizeof(t.cmp_x4)) ||
                                  inside(i, t.intra_cmp_x3, sizeof(t.intra_cmp_x3));
            if (selected) {
                EXPECT_EQ(slots[i], nullptr) << "slot " << i;
            } else {
                EXPECT_NE(slots[i], nullptr) << "slot " << i;
            }
        }
        // The second set of SAD slots holds the very same functions as the first for all seven
        // sizes, after either set-up. The same goes for the last copy slot and the first one
        // below.
        for (int i = 0; i < 7; i++) {
            EXPECT_EQ(t.sad2[i], t.sad[i]) << i;
        }
        EXPECT_EQ(t.copy[3], t.copy[0]);
    }
    // Without a log callback the fill still completes.
    KernelArchState quiet{};
    VL264E_InitArch(&quiet, nullptr);
    EXPECT_NE(quiet.kernels.sad[0], nullptr);
}

// Compares addresses and runs no kernel. An equal address means that the slot kept its portable
// function, a different one that the vector pass replaced it. When a vector form is added for one
// of the slots listed as portable, its line has to move to the second group.
TEST(KernelTable, VectorPassOnlyOverwritesSlots)
{
    const KernelArchState portable = Portable();
    const KernelArchState full = Full();
    // The slots that keep their portable kernel in every build.
    EXPECT_EQ(full.kernels.predict_16x16[6], portable.kernels.predict_16x16[6]);
    EXPECT_EQ(full.kernels.satd_x3[0], portable.kernels.satd_x3[0]);
    EXPECT_EQ(full.kernels.hist_check_16x16, portable.kernels.hist_check_16x16);
    EXPECT_EQ(full.kernels.dct2x2dc, portable.kernels.dct2x2dc);
    EXPECT_EQ(full.kernels.zigzag_scan_4x4_ac, portable.kernels.zigzag_scan_4x4_ac);
    EXPECT_EQ(full.kernels.dequant_2x2_dc, portable.kernels.dequant_2x2_dc);
    EXPECT_EQ(full.kernels.decimate_score64, portable.kernels.decimate_score64);
    EXPECT_EQ(full.kernels.avg[8], portable.kernels.avg[8]);
    EXPECT_EQ(full.kernels.float_log2, portable.kernels.float_log2);
    EXPECT_EQ(full.kernels.optimize_chroma_2x2_dc, portable.kernels.optimize_chroma_2x2_dc);
#if DODADA_H264_HAVE_SSE2
    // These checks hold only while the portable switch tried in the next test is off, since that
    // switch makes Full() return the portable kernels. They are compiled only where SSE2 forms
    // exist; elsewhere both tables would hold the same functions.
    EXPECT_NE(full.kernels.sad[0], portable.kernels.sad[0]);
    EXPECT_NE(full.kernels.deblock_h_luma, portable.kernels.deblock_h_luma);
    EXPECT_NE(full.kernels.mc_hor_ver22, portable.kernels.mc_hor_ver22);
    EXPECT_NE(full.kernels.predict_16x16[3], portable.kernels.predict_16x16[3]);
    for (int i = 1; i < 4; i++) {  // 8x8, chroma and 4x4 intra costs
        EXPECT_NE(full.kernels.intra_sad_x3[i], portable.kernels.intra_sad_x3[i]) << i;
        EXPECT_NE(full.kernels.intra_satd_x3[i], portable.kernels.intra_satd_x3[i]) << i;
    }
    for (int m = 3; m < 9; m++) {  // the directional 4x4 and 8x8 predictors
        EXPECT_NE(full.kernels.predict_4x4[m], portable.kernels.predict_4x4[m]) << m;
        EXPECT_NE(full.kernels.predict_8x8[m], portable.kernels.predict_8x8[m]) << m;
    }
    EXPECT_NE(full.kernels.predict_8x8_filter, portable.kernels.predict_8x8_filter);
#endif
}

// The processor detection picks the widest form the machine has, and the
// environment switch leaves every slot with its portable kernel.
TEST(KernelTable, DetectionAndThePortableSwitch)
{
#if DODADA_H264_HAVE_SSE2
    // The expected functions follow from what the processor reports at run time, so the same test
    // passes on machines with and without AVX2. Each slot is compared with the exact function,
    // which tells an AVX2 form from an SSE2 one where a mere difference from the portable kernel
    // would not.
    const bool avx2 = (RtcCodecCpuDetected() & kRtcCpuAvx2) != 0;
    const KernelArchState full = Full();
    EXPECT_EQ(full.kernels.mc_hor_ver20, avx2 ? vlenc_mc_hor_ver20_avx2 : vlenc_mc_hor_ver20_sse2);
    EXPECT_EQ(full.kernels.mc_hor_ver22, avx2 ? vlenc_mc_hor_ver22_avx2 : vlenc_mc_hor_ver22_sse2);
    EXPECT_EQ(full.kernels.sub16x16_dct, avx2 ? vlenc_sub16x16_dct_avx2 : vlenc_sub16x16_dct_sse2);
    EXPECT_EQ(full.kernels.add8x8_idct, avx2 ? vlenc_add8x8_idct_avx2 : vlenc_add8x8_idct_sse2);
    // The single 4x4 block keeps its SSE2 form (one block fills no wider
    // register).
    EXPECT_EQ(full.kernels.sub4x4_dct, vlenc_sub4x4_dct_sse2);
#endif
    for (const char *value : {"1", "yes"}) {
        // The setting works through its lifetime, so it must be declared before Full() is called
        // and stay in scope until the comparison is done. Both values must turn the vector forms
        // off, which shows that the switch is not tied to the text 1.
        const dodada::test::CodecCKernelsSetting setting(value);
        EXPECT_EQ(Slots(Full().kernels), Slots(Portable().kernels)) << value;
    }
    // Unset, empty or "0" keeps the vector forms.
    for (const char *value : {static_cast<const char *>(nullptr), "", "0"}) {
        const dodada::test::CodecCKernelsSetting setting(value);
        // Compares two truth values: the slots differ exactly when the build has SSE2 forms. A
        // build without them therefore expects equal slots and needs no separate branch. The null
        // value stands for a variable that is not set, and is replaced in the message because it
        // can't be printed as text.
        EXPECT_EQ(Full().kernels.sad[0] != Portable().kernels.sad[0], DODADA_H264_HAVE_SSE2 != 0)
            << (value != nullptr ? value : "unset");
    }
}

// Puts hand-worked numbers through both tables. The agreement test can't notice a mistake that the
// portable and the vector kernel share; these cases can.
TEST(KernelTable, TableCasesOfTheParts)
{
    for (const KernelArchState &s : {Portable(), Full()}) {
        const KernelTable &t = s.kernels;
        // sub8x8_dct_dc: left half of the residual +1, right half 0.
        alignas(16) uint8_t fenc[16 * kFencStride];
        alignas(16) uint8_t fdec[16 * kFdecStride];
        std::memset(fenc, 60, sizeof(fenc));
        std::memset(fdec, 60, sizeof(fdec));
        for (int y = 0; y < 8; y++) {
            // Raises the first four bytes of each of the eight rows to 61 against a prediction of
            // 60. The two left 4x4 blocks then sum to 16 each and the two right ones to 0.
            std::memset(fenc + y * kFencStride, 61, 4);
        }
        int16_t dc[4];
        t.sub8x8_dct_dc(dc, fenc, fdec);
        // With block sums 16, 0, 16, 0 the left minus right difference is (16 + 16) - (0 + 0) = 32
        // and the top minus bottom one is (16 + 0) - (16 + 0) = 0. The kernel thus returns the
        // sums already transformed, with the horizontal difference at index 2; a swapped order
        // would put 32 at index 1.
        EXPECT_EQ(dc[2], 32);
        EXPECT_EQ(dc[1], 0);
        // quant_4x4x4 with only the third block non-zero after quantisation.
        int16_t blocks[4][16] = {};
        blocks[2][5] = 300;
        blocks[0][0] = 2;
        uint16_t mf[16];
        uint16_t bias[16];
        std::fill(mf, mf + 16, 8192);
        std::fill(bias, bias + 16, 4);
        // The result is a mask with one bit per block. Taking (|c| + bias) * mf >> 16, the 300
        // becomes 304 * 8192 >> 16 = 38, while the 2 becomes 6 * 8192 >> 16 = 0, so only bit 2 is
        // set: 1 << 2 = 4. The small value in block 0 shows that the mask describes the levels
        // after quantisation, not the input.
        EXPECT_EQ(t.quant_4x4x4(blocks, mf, bias), 4);
        // The motion-vector cost of a component of 1 at lambda 91:
        // 91 x 2 + 91 x 1.718 + 0.5 = 338.8 -> 338.
        std::vector<uint16_t> row(2 * 8192 + 1);
        // The kernel gets a pointer to the middle of the row and writes on both sides of it, so
        // the row needs 8192 entries before the centre and 8192 after it.
        t.float_log2(row.data() + 8192, 91, 91 * 1.718F + 0.5F);
        EXPECT_EQ(row[8192 + 1], 338);
        EXPECT_EQ(row[8192 - 1], 338);
        EXPECT_EQ(row[8192], 0) << "the centre is the caller's";
        // Index 8192 + 8192 is the last entry of the row. The row starts as zeros, so this also
        // shows that the fill reaches the end.
        EXPECT_GT(row[8192 + 8192], row[8192 + 100]);
    }
}

// The same inputs through both tables, every slot: identical costs,
// coefficients and pictures.
TEST(KernelTable, PortableAndFullTablesAgree)
{
    // The tables are copied out of the returned states, which are gone at the end of the
    // statement.
    const KernelTable p = Portable().kernels;
    const KernelTable f = Full().kernels;
    // A fixed seed gives the same blocks on each run, so a failing round can be repeated. Draws
    // added or removed in the loop shift the inputs of everything after them.
    Rng rng(2025);
    constexpr int kStride = 64;
    for (int round = 0; round < 60; round++) {
        alignas(16) uint8_t fenc[16 * kFencStride];
        alignas(16) uint8_t picture[48 * kStride];
        test::FillRandom(fenc, sizeof(fenc), rng);
        test::FillRandom(picture, sizeof(picture), rng);
        // Row 8, column 8 leaves room around the block for the shifted candidates and the filter
        // taps. The offset 8 * 64 + 8 = 520 is not a multiple of 16, so the kernels also meet
        // references that are not aligned, while fenc is.
        const uint8_t *ref = picture + 8 * kStride + 8;
        // Costs.
        for (int i = 0; i < 7; i++) {
            ASSERT_EQ(p.sad[i](fenc, kFencStride, ref, kStride), f.sad[i](fenc, kFencStride, ref, kStride));
            ASSERT_EQ(p.sad2[i](fenc, kFencStride, ref, kStride), f.sad2[i](fenc, kFencStride, ref, kStride));
            ASSERT_EQ(p.satd[i](fenc, kFencStride, ref, kStride), f.satd[i](fenc, kFencStride, ref, kStride));
            ASSERT_EQ(p.ssd[i](fenc, kFencStride, ref, kStride), f.ssd[i](fenc, kFencStride, ref, kStride));
            int32_t a[4], b[4];
            p.sad_x3[i](fenc, ref, ref + 1, ref + kStride, kStride, a);
            f.sad_x3[i](fenc, ref, ref + 1, ref + kStride, kStride, b);
            // The x3 kernels return three costs, so the fourth entry of a and b is not set yet and
            // must stay out of the comparison. The x4 kernels below fill all four.
            ASSERT_EQ(0, std::memcmp(a, b, 3 * sizeof(int32_t)));
            p.satd_x3[i](fenc, ref, ref + 1, ref + kStride, kStride, a);
            f.satd_x3[i](fenc, ref, ref + 1, ref + kStride, kStride, b);
            ASSERT_EQ(0, std::memcmp(a, b, 3 * sizeof(int32_t)));
            p.sad_x4[i](fenc, ref, ref + 1, ref + kStride, ref + 2, kStride, a);
            f.sad_x4[i](fenc, ref, ref + 1, ref + kStride, ref + 2, kStride, b);
            ASSERT_EQ(0, std::memcmp(a, b, sizeof(a)));
            p.satd_x4[i](fenc, ref, ref + 1, ref + kStride, ref + 2, kStride, a);
            f.satd_x4[i](fenc, ref, ref + 1, ref + kStride, ref + 2, kStride, b);
            ASSERT_EQ(0, std::memcmp(a, b, sizeof(a)));
        }
        for (int i = 0; i < 4; i++) {
            ASSERT_EQ(p.sa8d[i](fenc, kFencStride, ref, kStride), f.sa8d[i](fenc, kFencStride, ref, kStride));
        }
        for (int i = 0; i < 2; i++) {
            ASSERT_EQ(p.var[i](ref, kStride), f.var[i](ref, kStride));
        }
        ASSERT_EQ(p.hist_check_16x16(ref, kStride), f.hist_check_16x16(ref, kStride));
        // Predictions and intra costs on the same fdec area.
        alignas(16) uint8_t area[18 * kFdecStride];
        test::FillRandom(area, sizeof(area), rng);
        // The block starts at row 1, column 8, which leaves the row above and the columns to the
        // left as neighbours to predict from. A block 16 wide ends at column 23, with 8 more
        // columns to its right.
        uint8_t *block = area + kFdecStride + 8;
        // Gives each mode two new copies of the area, since a prediction written by one mode would
        // change what the next one reads. The whole area is compared, so a stray write by one of
        // the two forms shows as well. A failed ASSERT leaves this lambda only; the test goes on
        // with the next call.
        auto predicts = [&](auto pp, auto fp, int n) {
            for (int m = 0; m < n; m++) {
                alignas(16) uint8_t x[sizeof(area)];
                alignas(16) uint8_t y[sizeof(area)];
                std::memcpy(x, area, sizeof(area));
                std::memcpy(y, area, sizeof(area));
                pp[m](x + kFdecStride + 8);
                fp[m](y + kFdecStride + 8);
                ASSERT_EQ(0, std::memcmp(x, y, sizeof(x))) << "mode " << m;
            }
        };
        predicts(p.predict_16x16, f.predict_16x16, 7);
        predicts(p.predict_4x4, f.predict_4x4, 12);
        predicts(p.predict_chroma, f.predict_chroma, 7);
        uint8_t edge[33];
        // The edge filter for every set of neighbours and of edges asked
        // for: the same bytes written, and no other.
        for (const int neighbours : {0, kNeighbourTopLeft, kNeighbourTopRight, kNeighbourTopLeft | kNeighbourTopRight}) {
            for (const int filters : {kFilterLeft, kFilterTop, kFilterLeft | kFilterTop, kFilterTop | kFilterTopRight,
                                      kFilterLeft | kFilterTop | kFilterTopRight}) {
                uint8_t x[33];
                uint8_t y[33];
                // Both buffers start with the same fill, so bytes that neither filter writes
                // compare equal, and a byte written by just one of them stands out.
                std::memset(x, 0xA5, sizeof(x));
                std::memset(y, 0xA5, sizeof(y));
                p.predict_8x8_filter(block, x, neighbours, filters);
                f.predict_8x8_filter(block, y, neighbours, filters);
                ASSERT_EQ(0, std::memcmp(x, y, sizeof(x))) << "neighbours " << neighbours << " filters " << filters;
            }
        }
        // The edge comes from the portable filter and goes to both tables, so a difference found
        // below lies in the predictors and not in their input.
        p.predict_8x8_filter(block, edge, kNeighbourTopLeft | kNeighbourTopRight, 7);
        // Also an edge the filter never gives: any bytes side by side.
        uint8_t rawEdge[33];
        test::FillRandom(rawEdge, sizeof(rawEdge), rng);
        for (const uint8_t *e : {static_cast<const uint8_t *>(edge), static_cast<const uint8_t *>(rawEdge)}) {
            for (int m = 0; m < 12; m++) {
                alignas(16) uint8_t x[8 * kFdecStride];
                alignas(16) uint8_t y[8 * kFdecStride];
                p.predict_8x8[m](x, e);
                f.predict_8x8[m](y, e);
                for (int r = 0; r < 8; r++) {
                    // Only 8 columns of each row are compared, because the rest of x and y is not
                    // set by anything.
                    ASSERT_EQ(0, std::memcmp(x + r * kFdecStride, y + r * kFdecStride, 8)) << "mode " << m;
                }
            }
        }
        for (int k = 0; k < 4; k++) {
            alignas(16) uint8_t x[sizeof(area)];
            alignas(16) uint8_t y[sizeof(area)];
            std::memcpy(x, area, sizeof(area));
            std::memcpy(y, area, sizeof(area));
            // Slot 1 takes the filtered edge array in place of a position in the reconstruction;
            // the other three read their neighbours from the area. For those, the area is compared
            // afterwards too, so both forms must leave the same bytes in it.
            uint8_t *xb = k == 1 ? edge : x + kFdecStride + 8;
            uint8_t *yb = k == 1 ? edge : y + kFdecStride + 8;
            int32_t a[3], b[3];
            p.intra_sad_x3[k](fenc, xb, a);
            f.intra_sad_x3[k](fenc, yb, b);
            ASSERT_EQ(0, std::memcmp(a, b, sizeof(a)));
            p.intra_satd_x3[k](fenc, xb, a);
            f.intra_satd_x3[k](fenc, yb, b);
            ASSERT_EQ(0, std::memcmp(a, b, sizeof(a)));
            ASSERT_EQ(0, std::memcmp(x, y, sizeof(x)));
        }
        int ssd0[2], ssd1[2];
        ASSERT_EQ(p.var2_8x8(fenc, block, ssd0), f.var2_8x8(fenc, block, ssd1));
        ASSERT_EQ(0, std::memcmp(ssd0, ssd1, sizeof(ssd0)));
        // Transforms, quantisation and scans down one chain.
        const int qp = rng.Int(0, 51);
        // Worked for qp 28 at position 0: the shift is 28 / 6 - 1 = 3 and the base 8192, so mf =
        // (8192 + 4) >> 3 = 1024, and the bias is (11 * 1024 + 512) / 1024 = 11, below the limit
        // of 32768 / 1024 = 32.
        const test::QuantTables4 q4 = test::FlatQuant4(qp, 11);
        const test::QuantTables8 q8 = test::FlatQuant8(qp, 11);
        const test::Dequant4 d4 = test::FlatDequant4();
        const test::Dequant8 d8 = test::FlatDequant8();
        // Runs one table through transform, quantisation, scan, dequantisation and inverse
        // transform, and records the values on the way in out and the picture in pic. The steps
        // feed each other, so an early difference spreads; the first entry of out that differs is
        // the place to start looking.
        auto chain = [&](const KernelTable &t, std::vector<int16_t> &out, std::vector<uint8_t> &pic) {
            alignas(16) int16_t c16[16][16];
            alignas(16) int16_t c8[4][64];
            alignas(16) int16_t level[64];
            alignas(16) int16_t dc[16];
            uint8_t *fd = pic.data() + kFdecStride + 8;
            t.sub16x16_dct(c16, fenc, fd);
            t.sub16x16_dct8(c8, fenc, fd);
            for (int b = 0; b < 16; b++) {
                dc[b] = c16[b][0];
            }
            t.dct4x4dc(dc);
            // Only zero or non-zero is recorded, so the two forms are free to return different
            // non-zero values. The mask of quant_4x4x4 below is recorded as it is, since each of
            // its bits has a meaning.
            out.push_back(static_cast<int16_t>(t.quant_4x4_dc(dc, q4.mf[0], q4.bias[0]) != 0));
            t.dequant_4x4_dc(dc, d4.m, qp);
            t.idct4x4dc(dc);
            out.insert(out.end(), dc, dc + 16);
            for (int b = 0; b < 16; b += 4) {
                out.push_back(static_cast<int16_t>(t.quant_4x4x4(&c16[b], q4.mf, q4.bias)));
            }
            for (int b = 0; b < 16; b++) {
                t.zigzag_scan_4x4(level, c16[b]);
                out.insert(out.end(), level, level + 16);
                t.zigzag_scan_4x4_ac(level, c16[b]);
                out.push_back(static_cast<int16_t>(t.decimate_score15(level)));
                out.push_back(static_cast<int16_t>(t.decimate_score16(c16[b])));
                // Dequantisation works in place, so it comes after the scans and scores, which
                // need the quantised levels.
                t.dequant_4x4(c16[b], d4.m, qp);
            }
            out.push_back(static_cast<int16_t>(t.quant_8x8(c8[0], q8.mf, q8.bias) != 0));
            t.zigzag_scan_8x8(level, c8[0]);
            out.insert(out.end(), level, level + 64);
            out.push_back(static_cast<int16_t>(t.decimate_score64(level)));
            t.dequant_8x8(c8[0], d8.m, qp);
            t.add16x16_idct(fd, c16);
            t.add8x8_idct8(fd, c8[0]);
            t.add16x16_idct_dc(fd, dc);
            alignas(16) int16_t c4[4][16];
            t.sub8x8_dct(c4, fenc, fd);
            t.sub4x4_dct(c4[0], fenc, fd);
            t.add8x8_idct(fd, c4);
            t.add4x4_idct(fd, c4[1]);
            alignas(16) int16_t c64[4][64];
            // Takes c8 as the earlier steps left it: block 0 has been quantised, dequantised and
            // added once, while blocks 1 to 3 still hold raw transform output with much larger
            // values.
            std::memcpy(c64, c8, sizeof(c64));
            t.add16x16_idct8(fd, c64);
            int16_t cdc[4];
            t.sub8x8_dct_dc(cdc, fenc, fd);
            // The transform overwrites its argument, so it runs on a copy and cdc goes on
            // unchanged to the quantiser.
            int16_t cdc2[4] = {cdc[0], cdc[1], cdc[2], cdc[3]};
            t.dct2x2dc(cdc2);
            out.insert(out.end(), cdc2, cdc2 + 4);
            out.push_back(static_cast<int16_t>(t.quant_2x2_dc(cdc, q4.mf[0], q4.bias[0]) != 0));
            int16_t scanned[4];
            t.zigzag_scan_2x2_dc(scanned, cdc);
            out.insert(out.end(), scanned, scanned + 4);
            // The last argument is the dequantiser scale for position 0. At qp 28 it is 16 * 16 =
            // 256 from row 28 % 6 = 4, shifted left by 28 / 6 = 4, which gives 4096.
            out.push_back(static_cast<int16_t>(t.optimize_chroma_2x2_dc(cdc, d4.m[qp % 6][0] << (qp / 6))));
            t.dequant_2x2_dc(cdc, d4.m, qp);
            out.insert(out.end(), cdc, cdc + 4);
            t.add8x8_idct_dc(fd, cdc);
            out.insert(out.end(), cdc, cdc + 4);
        };
        std::vector<int16_t> outP, outF;
        std::vector<uint8_t> picP(area, area + sizeof(area)), picF(area, area + sizeof(area));
        chain(p, outP, picP);
        chain(f, outF, picF);
        ASSERT_EQ(outP, outF) << "round " << round;
        ASSERT_EQ(picP, picF) << "round " << round;
        // Deblocking on the same picture.
        const int alpha = rng.Int(1, 60);
        const int beta = rng.Int(1, 18);
        // The first two limits may come out as -1 and the other two start at 0, so negative and
        // zero limits both turn up among the rounds.
        const int8_t tc[4] = {static_cast<int8_t>(rng.Int(-1, 5)), static_cast<int8_t>(rng.Int(-1, 5)),
                              static_cast<int8_t>(rng.Int(0, 5)), static_cast<int8_t>(rng.Int(0, 5))};
        const DeblockFxn pn[4] = {p.deblock_h_luma, p.deblock_v_luma, p.deblock_h_chroma, p.deblock_v_chroma};
        const DeblockFxn fn[4] = {f.deblock_h_luma, f.deblock_v_luma, f.deblock_h_chroma, f.deblock_v_chroma};
        const DeblockIntraFxn pi[4] = {p.deblock_h_luma_intra, p.deblock_v_luma_intra, p.deblock_h_chroma_intra,
                                       p.deblock_v_chroma_intra};
        const DeblockIntraFxn fi[4] = {f.deblock_h_luma_intra, f.deblock_v_luma_intra, f.deblock_h_chroma_intra,
                                       f.deblock_v_chroma_intra};
        std::vector<uint8_t> x(picture, picture + sizeof(picture)), y = x;
        for (int k = 0; k < 4; k++) {
            // The eight filters of a table work on one picture, each on what the previous one
            // left, so both tables must be called in the same order. The edges start at row and
            // column 16 and 24; 16 samples from 24 end at 39, inside the 48 rows and 64 columns.
            pn[k](x.data() + 16 * kStride + 16, kStride, alpha, beta, tc);
            fn[k](y.data() + 16 * kStride + 16, kStride, alpha, beta, tc);
            pi[k](x.data() + 24 * kStride + 24, kStride, alpha, beta);
            fi[k](y.data() + 24 * kStride + 24, kStride, alpha, beta);
        }
        ASSERT_EQ(x, y);
        // Motion compensation, copies and layout kernels.
        std::vector<uint8_t> dp(48 * kStride, 0), df(48 * kStride, 0);
        // Half of the rounds use the plain average at 32. The others range beyond 0 to 64, where
        // one of the two weights is negative and the result may need clipping.
        const int weight = rng.Chance(50) ? 32 : rng.Int(-16, 80);
        for (int i = 0; i < 10; i++) {
            p.avg[i](dp.data() + i * 3, kStride, ref, kStride, ref + 5, kStride, weight);
            f.avg[i](df.data() + i * 3, kStride, ref, kStride, ref + 5, kStride, weight);
        }
        for (int i = 0; i < 4; i++) {
            p.copy[i](dp.data() + 20 * kStride + i, kStride, ref, kStride, 8);
            f.copy[i](df.data() + 20 * kStride + i, kStride, ref, kStride, 8);
        }
        const int mvx = rng.Int(-20, 20);
        const int mvy = rng.Int(-20, 20);
        // Vectors count in eighths, so -20 to 20 moves the block at most three rows up or three
        // pairs left, which stays inside the picture. The two outputs start 10 bytes apart and are
        // 8 wide, with a gap of two bytes between them.
        p.mc_chroma(dp.data() + 30 * kStride, dp.data() + 30 * kStride + 10, kStride, picture + 16 * kStride + 24,
                    kStride, mvx, mvy, 8, 8);
        f.mc_chroma(df.data() + 30 * kStride, df.data() + 30 * kStride + 10, kStride, picture + 16 * kStride + 24,
                    kStride, mvx, mvy, 8, 8);
        ASSERT_EQ(dp, df);
        std::vector<int16_t> scratch(32 + 5);
        std::vector<uint8_t> hp(3 * 16 * kStride), hf(3 * 16 * kStride);
        // One buffer holds the three half-sample planes, 16 rows each. The filter fills columns 0
        // to 31, and the block functions below write from column 40 on, so their results don't
        // overlap and one comparison covers both.
        p.hpel_filter(hp.data(), hp.data() + 16 * kStride, hp.data() + 32 * kStride, ref + 4 * kStride, kStride, 32, 8,
                      scratch.data());
        f.hpel_filter(hf.data(), hf.data() + 16 * kStride, hf.data() + 32 * kStride, ref + 4 * kStride, kStride, 32, 8,
                      scratch.data());
        p.mc_hor_ver20(ref + 4 * kStride, kStride, hp.data() + 40, kStride, 16, 8);
        f.mc_hor_ver20(ref + 4 * kStride, kStride, hf.data() + 40, kStride, 16, 8);
        p.mc_hor_ver02(ref + 4 * kStride, kStride, hp.data() + 16 * kStride + 40, kStride, 16, 8);
        f.mc_hor_ver02(ref + 4 * kStride, kStride, hf.data() + 16 * kStride + 40, kStride, 16, 8);
        p.mc_hor_ver22(ref + 4 * kStride, kStride, hp.data() + 32 * kStride + 40, kStride, 17, 8);
        f.mc_hor_ver22(ref + 4 * kStride, kStride, hf.data() + 32 * kStride + 40, kStride, 17, 8);
        ASSERT_EQ(hp, hf);
        std::vector<uint8_t> lp(16 * kStride), lf(16 * kStride);
        p.frame_init_lowres_core(picture, lp.data(), kStride, kStride, 24, 16);
        f.frame_init_lowres_core(picture, lf.data(), kStride, kStride, 24, 16);
        p.store_interleave_chroma(lp.data() + 24, kStride, block, block + 16, 8);
        f.store_interleave_chroma(lf.data() + 24, kStride, block, block + 16, 8);
        p.plane_copy_interleave(lp.data() + 8 * kStride, kStride, ref, kStride, ref + 3, kStride, 20, 8);
        f.plane_copy_interleave(lf.data() + 8 * kStride, kStride, ref, kStride, ref + 3, kStride, 20, 8);
        ASSERT_EQ(lp, lf);
        alignas(16) uint8_t bp[16 * kFdecStride], bf[16 * kFdecStride];
        std::memset(bp, 1, sizeof(bp));
        std::memset(bf, 1, sizeof(bf));
        // The first load packs its rows 16 bytes apart and so fills the first 128 bytes; the
        // second starts at byte 256 with rows 32 bytes apart. Both buffers were set to 1, so the
        // bytes between are defined and can be compared.
        p.load_deinterleave_chroma_fenc(bp, ref, kStride, 8);
        f.load_deinterleave_chroma_fenc(bf, ref, kStride, 8);
        p.load_deinterleave_chroma_fdec(bp + 8 * kFdecStride, ref, kStride, 8);
        f.load_deinterleave_chroma_fdec(bf + 8 * kFdecStride, ref, kStride, 8);
        ASSERT_EQ(0, std::memcmp(bp, bf, sizeof(bp)));
        p.plane_copy_deinterleave(bp, kFdecStride, bp + 16, kFdecStride, ref, kStride, 16, 8);
        f.plane_copy_deinterleave(bf, kFdecStride, bf + 16, kFdecStride, ref, kStride, 16, 8);
        p.memzero_aligned(bp + 8 * kFdecStride, 128);
        f.memzero_aligned(bf + 8 * kFdecStride, 128);
        p.memcpy_aligned(bp + 12 * kFdecStride, ref, 96);
        f.memcpy_aligned(bf + 12 * kFdecStride, ref, 96);
        ASSERT_EQ(0, std::memcmp(bp, bf, sizeof(bp)));
        std::vector<uint16_t> rp(2 * 8192 + 1), rf(2 * 8192 + 1);
        p.float_log2(rp.data() + 8192, 1 + round, 2.5F);
        f.float_log2(rf.data() + 8192, 1 + round, 2.5F);
        ASSERT_EQ(rp, rf);
    }
}

}  // namespace
}  // namespace dodada::h264
