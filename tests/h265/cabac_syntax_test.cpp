// Syntax elements over the CABAC engine, with bins written by the H.264
// encoder's coder: motion vector differences at and past the 16-bit bounds,
// reference indices and inter prediction directions by their bin counts,
// last-position prefixes and suffixes, cu_qp_delta_abs with its suffix;
// the most probable mode lists, the luma mode from them, and the QP wrap.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "cabac_bins.h"
#include "decoder_host.h"
#include "h265/syntax/h265d_cabac_syntax.h"
#include "h265/syntax/h265d_decoder.h"

namespace {

using h265_test::CabacBins;
using h265_test::DecoderHost;
using namespace dodada::h265dec;

void WriteMvdComponent(CabacBins &bins, int32_t value, int part)
{
    const uint32_t magnitude = static_cast<uint32_t>(value < 0 ? -static_cast<int64_t>(value) : value);
    if (part == 0) {
        bins.Decision(CTX_MVD_GREATER0, magnitude > 0 ? 1 : 0);
    } else if (part == 1 && magnitude > 0) {
        bins.Decision(CTX_MVD_GREATER1, magnitude > 1 ? 1 : 0);
    } else if (part == 2 && magnitude > 0) {
        if (magnitude > 1) {
            bins.ExpGolomb(magnitude - 2, 1);
        }
        bins.Bypass(value < 0 ? 1 : 0);
    }
}

TEST(H265CabacSyntax, MotionVectorDifferenceBounds)
{
    struct Case {
        int32_t x, y;
        uint32_t result;
        const char *message;
    };
    const Case cases[] = {
        {0, 0, kH265Ok, ""},
        {1, -1, kH265Ok, ""},
        {2, -3, kH265Ok, ""},
        {32767, -32768, kH265Ok, ""},
        {-32768, 32767, kH265Ok, ""},
        {32768, 0, kH265BadSliceData, "stMvd is 32768,it should be in the range of -32768~32767"},
        {-32769, 0, kH265BadSliceData, "stMvd is -32769,it should be in the range of -32768~32767"},
        {0, 32768, kH265BadSliceData, "stMvd is 32768,it should be in the range of 0~32767"},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(std::to_string(tc.x) + "," + std::to_string(tc.y));
        CabacBins bins(1, 30);
        // Greater-0 flags of both components, then greater-1 flags, then
        // each component's remainder and sign.
        for (int part = 0; part < 3; ++part) {
            WriteMvdComponent(bins, tc.x, part);
            WriteMvdComponent(bins, tc.y, part);
        }
        H265D_CABAC cabac{};
        bins.Finish(&cabac);
        DecoderHost host;
        int16_t mvd[2] = {0, 0};
        EXPECT_EQ(mvd_coding(&cabac, mvd, &host, &DecoderHost::Log), tc.result);
        if (tc.result == kH265Ok) {
            EXPECT_EQ(mvd[0], tc.x);
            EXPECT_EQ(mvd[1], tc.y);
            EXPECT_EQ(decode_end_of_slice_flag(&cabac), 1);
        } else {
            EXPECT_TRUE(host.Logged(tc.message, kLogError)) << host.AllLogs();
        }
    }
}

// ref_idx: one context bin with two active references; two context bins
// then bypass bins up to num_ref_idx_active - 1 otherwise. inter_pred_idc
// of an 8x4 or 4x8 block is one bin and never bi-prediction.
TEST(H265CabacSyntax, ReferenceIndexAndPredictionDirection)
{
    for (int active : {1, 2, 3, 5, 15}) {
        for (int value = 0; value < active; ++value) {
            SCOPED_TRACE(std::to_string(active) + "/" + std::to_string(value));
            CabacBins bins(2, 26);
            const int cMax = active - 1;
            for (int i = 0; i < cMax && i <= value; ++i) {
                const int bin = i < value ? 1 : 0;
                if (i < 2) {
                    bins.Decision(CTX_REF_IDX + i, bin);
                } else {
                    bins.Bypass(bin);
                }
            }
            bins.Decision(CTX_INTER_PRED_IDC + 4, 1);  // an 8x4 block: L1
            bins.Decision(CTX_INTER_PRED_IDC + 2, 1);  // 16x16 at depth 2: bi
            H265D_CABAC cabac{};
            bins.Finish(&cabac);
            EXPECT_EQ(decode_ref_idx_lx(&cabac, active), value);
            EXPECT_EQ(decode_inter_pred_idc(&cabac, 8, 4, 2), PRED_L1);
            EXPECT_EQ(decode_inter_pred_idc(&cabac, 16, 16, 2), PRED_BI);
            EXPECT_EQ(decode_end_of_slice_flag(&cabac), 1);
        }
    }
}

// Last position: prefix bins on the size's context offset and shift, the
// suffix for prefixes over 3; every position of every block size.
TEST(H265CabacSyntax, LastPositionPrefixAndSuffix)
{
    for (int log2Size = 2; log2Size <= 5; ++log2Size) {
        for (int cIdx : {0, 1}) {
            if (cIdx == 1 && log2Size == 5) {
                continue;
            }
            for (int position = 0; position < (1 << log2Size); ++position) {
                SCOPED_TRACE(std::to_string(log2Size) + "/" + std::to_string(cIdx) + "/" + std::to_string(position));
                int prefix = 0;
                while (prefix < 9 && (prefix <= 3 ? prefix : (1 << ((prefix >> 1) - 1)) * (2 + (prefix & 1))) +
                                             (prefix > 3 ? (1 << ((prefix >> 1) - 1)) - 1 : 0) <
                                         position) {
                    ++prefix;
                }
                const int offset = cIdx == 0 ? 3 * (log2Size - 2) + ((log2Size - 1) >> 2) : 15;
                const int shift = cIdx == 0 ? (log2Size + 1) >> 2 : log2Size - 2;
                const int cMax = 2 * log2Size - 1;
                CabacBins bins(0, 32);
                for (int i = 0; i < cMax && i <= prefix; ++i) {
                    bins.Decision(CTX_LAST_X_PREFIX + offset + (i >> shift), i < prefix ? 1 : 0);
                }
                if (prefix > 3) {
                    const int bits = (prefix >> 1) - 1;
                    bins.BypassBits(static_cast<uint32_t>(position - (1 << bits) * (2 + (prefix & 1))), bits);
                }
                H265D_CABAC cabac{};
                bins.Finish(&cabac);
                const int got = decode_last_significant_coeff_x_prefix(&cabac, log2Size, cIdx);
                EXPECT_EQ(got, prefix);
                EXPECT_EQ(decode_last_significant_coeff_suffix(&cabac, got), position);
                EXPECT_EQ(decode_end_of_slice_flag(&cabac), 1);
            }
        }
    }
}

// cu_qp_delta_abs: a truncated unary prefix up to 5 (first bin on its own
// context), then an order-0 Exp-Golomb suffix.
TEST(H265CabacSyntax, QpDeltaMagnitude)
{
    for (int value : {0, 1, 4, 5, 6, 26, 64}) {
        SCOPED_TRACE(value);
        CabacBins bins(0, 22);
        for (int i = 0; i < 5 && i <= value; ++i) {
            bins.Decision(CTX_CU_QP_DELTA + (i == 0 ? 0 : 1), i < value ? 1 : 0);
        }
        if (value >= 5) {
            bins.ExpGolomb(static_cast<uint32_t>(value - 5), 0);
        }
        H265D_CABAC cabac{};
        bins.Finish(&cabac);
        EXPECT_EQ(decode_cu_qp_delta_abs(&cabac), value);
        EXPECT_EQ(decode_end_of_slice_flag(&cabac), 1);
    }
}

// PCM samples of an 8x8 CU at PCM depths 8/8 and 5/7 (shifted up to 8
// bits): found after pcm_flag, also when they end exactly at the data end;
// one byte short is refused.
TEST(H265CabacSyntax, PcmSamples)
{
    std::mt19937 random(23);
    for (int depthY : {8, 5}) {
        const int depthC = depthY == 8 ? 8 : 7;
        for (int cut : {0, 1}) {
            SCOPED_TRACE(std::to_string(depthY) + "/" + std::to_string(cut));
            std::vector<int> samples(64 + 16 + 16);
            for (size_t i = 0; i < samples.size(); ++i) {
                samples[i] = static_cast<int>(random() % (1u << (i < 64 ? depthY : depthC)));
            }
            CabacBins bins(0, 30);
            bins.Decision(CTX_SPLIT_CU, 0);
            bins.Terminate(1);  // pcm_flag
            bins.EndSubstreamFlushOnly();
            std::vector<uint8_t> data = bins.Bytes();
            uint32_t acc = 0;
            int held = 0;
            for (size_t i = 0; i < samples.size(); ++i) {
                const int depth = i < 64 ? depthY : depthC;
                acc = (acc << depth) | static_cast<uint32_t>(samples[i]);
                held += depth;
                while (held >= 8) {
                    data.push_back(static_cast<uint8_t>(acc >> (held - 8)));
                    held -= 8;
                }
            }
            data.resize(data.size() - static_cast<size_t>(cut));
            H265D_CABAC cabac{};
            CabacStateInit(&cabac, 0, 30);
            InitCabacDecoder(&cabac, data.data(), static_cast<int32_t>(data.size()));
            ASSERT_EQ(decode_split_coding_unit_flag(&cabac, 0, 0), 0);
            ASSERT_EQ(decode_pcm_flag(&cabac), 1);
            int16_t luma[64];
            int16_t cb[16];
            int16_t cr[16];
            DecoderHost host;
            const uint32_t result = pcm_sample(&cabac, 3, depthY, depthC, 8, luma, cb, cr, &host, &DecoderHost::Log);
            if (cut != 0) {
                EXPECT_EQ(result, kH265BadSliceData);
                EXPECT_TRUE(host.Logged("the pcm is enable but it is empty!", kLogError));
                continue;
            }
            ASSERT_EQ(result, kH265Ok);
            for (int i = 0; i < 64; ++i) {
                ASSERT_EQ(luma[i], samples[static_cast<size_t>(i)] << (8 - depthY)) << i;
            }
            for (int i = 0; i < 16; ++i) {
                ASSERT_EQ(cb[i], samples[static_cast<size_t>(64 + i)] << (8 - depthC)) << i;
                ASSERT_EQ(cr[i], samples[static_cast<size_t>(80 + i)] << (8 - depthC)) << i;
            }
        }
    }
}

TEST(H265CabacSyntax, MostProbableModes)
{
    struct Case {
        int a, b;
        int list[3];
    };
    const Case cases[] = {
        {0, 0, {0, 1, 26}},  {1, 1, {0, 1, 26}},   {10, 10, {10, 9, 11}}, {2, 2, {2, 33, 3}},
        {34, 34, {34, 33, 3}}, {0, 1, {0, 1, 26}}, {1, 0, {1, 0, 26}},    {0, 26, {0, 26, 1}},
        {1, 5, {1, 5, 0}},   {5, 7, {5, 7, 0}},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(std::to_string(tc.a) + "," + std::to_string(tc.b));
        int list[3];
        IntraMpmList(tc.a, tc.b, list);
        EXPECT_EQ(list[0], tc.list[0]);
        EXPECT_EQ(list[1], tc.list[1]);
        EXPECT_EQ(list[2], tc.list[2]);
        for (int idx = 0; idx < 3; ++idx) {
            EXPECT_EQ(LumaIntraMode(tc.a, tc.b, 1, idx, 0), tc.list[idx]);
        }
    }
    // Without the flag the 32 remaining modes are the 35 minus the list,
    // in order.
    for (const Case &tc : cases) {
        std::vector<int> modes;
        for (int rem = 0; rem < 32; ++rem) {
            modes.push_back(LumaIntraMode(tc.a, tc.b, 0, 0, rem));
        }
        std::vector<int> expected;
        for (int mode = 0; mode < 35; ++mode) {
            if (mode != tc.list[0] && mode != tc.list[1] && mode != tc.list[2]) {
                expected.push_back(mode);
            }
        }
        EXPECT_EQ(modes, expected);
    }
}

// QpY wraps within -QpBdOffsetY..51.
TEST(H265CabacSyntax, QpFromPrediction)
{
    EXPECT_EQ(QpYFromPrediction(30, 5, 0, 0), 30);  // no delta coded
    EXPECT_EQ(QpYFromPrediction(26, 0, 1, 0), 26);
    EXPECT_EQ(QpYFromPrediction(26, 25, 1, 0), 51);
    EXPECT_EQ(QpYFromPrediction(26, 26, 1, 0), 0);
    EXPECT_EQ(QpYFromPrediction(0, -1, 1, 0), 51);
    EXPECT_EQ(QpYFromPrediction(0, -26, 1, 0), 26);
    EXPECT_EQ(QpYFromPrediction(-12, -1, 1, 12), 51);
    EXPECT_EQ(QpYFromPrediction(51, 1, 1, 12), -12);
}

}  // namespace
