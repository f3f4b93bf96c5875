// The CABAC macroblock layer on crafted slices whose bins come from the
// encoder's arithmetic coder: the context increments read from the
// neighbours, the mb_qp_delta range, the ref_idx_l0 refusal, the
// transform_size_8x8_flag rule with the 8x8 block's coefficient count, and
// I_PCM samples cut short by the end of the data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "cabac_slice_writer.h"
#include "decoder_host.h"
#include "h264/decoder/dec_cabac_syntax.h"
#include "h264/decoder/dec_context.h"
#include "h264_header_writer.h"

namespace {

using dodada_fixture::PpsFields;
using dodada_fixture::SliceFields;
using dodada_fixture::SpsFields;
using dodada_fixture::WritePps;
using dodada_fixture::WriteSlice;
using dodada_fixture::WriteSps;
using h264_test::CabacSliceData;
using h264_test::DecoderHost;
namespace d = dodada::h264dec;

constexpr uint32_t kSliceError = 0xF020400Bu;

// A decoder that has taken an SPS (11 x 9 macroblocks) and a CABAC PPS.
struct Crafted {
    SpsFields sps;
    PpsFields pps;
    DecoderHost host;
    int widthMbs = 0;
    int mbs = 0;

    explicit Crafted(bool transform8x8)
    {
        sps.num_ref_frames = 2;
        pps.cabac = 1;
        pps.high_tail = transform8x8;
        pps.transform_8x8 = transform8x8 ? 1 : 0;
        widthMbs = sps.width_mbs_minus1 + 1;
        mbs = widthMbs * (sps.height_map_units_minus1 + 1);
        EXPECT_EQ(host.Feed(WriteSps(sps)), 0u) << host.LastLog();
        EXPECT_EQ(host.Feed(WritePps(pps)), 0u) << host.LastLog();
    }
    d::dec_obj *Dec() { return static_cast<d::dec_obj *>(host.handle); }
    uint32_t Feed(SliceFields slice, const std::vector<uint8_t> &data)
    {
        slice.cabac_data = data;
        return host.Feed(WriteSlice(slice, sps, pps));
    }
    // A whole IDR picture of I_PCM macroblocks at slice QP 26.
    void Idr()
    {
        SliceFields s;
        s.idr = true;
        s.slice_type = 7;
        ASSERT_EQ(Feed(s, h264_test::PcmOrSkipSliceData(true, 0, 26, widthMbs, 0, mbs)), 0u) << host.LastLog();
        ASSERT_EQ(host.out.bPictureOut, 1);
    }
    bool Logged(const std::string &text) const
    {
        return std::find(host.logs.begin(), host.logs.end(), text) != host.logs.end();
    }
};

SliceFields PSlice(int frameNum)
{
    SliceFields s;
    s.frame_num = frameNum;
    return s;
}

// The unary bins of a value with ctxIdx first, second, rest; ones one-bins,
// then a zero unless capped.
void Unary(CabacSliceData *d, int first, int second, int rest, int ones, bool zero)
{
    for (int i = 0; i <= ones; ++i) {
        if (i == ones && !zero) {
            break;
        }
        d->Decision(i == 0 ? first : (i == 1 ? second : rest), i < ones ? 1 : 0);
    }
}

TEST(DecoderCabacSyntax, ContextIncrementsFromNeighbours)
{
    d::mb_info skip{};
    skip.mbType = d::kMbPSkip;
    d::mb_info inter{};
    inter.mbType = d::kMbP16x16;
    inter.transform_size_8x8_flag = 1;
    d::mb_info nxn{};
    nxn.mbType = d::kMbI4x4;
    nxn.intra_chroma_pred_mode = 2;
    d::mb_info pcm{};
    pcm.mbType = d::kMbIPcm;
    struct Case {
        const char *name;
        const d::mb_info *a;
        const d::mb_info *b;
        int skipCtx;
        int intraInc;
        int transformCtx;
        int chromaInc;
    };
    const Case cases[] = {
        {"left P_Skip, top missing", &skip, nullptr, 11, 1, 399, 0},
        {"both missing", nullptr, nullptr, 11, 0, 399, 0},
        {"left coded inter, top P_Skip", &inter, &skip, 12, 2, 400, 0},
        {"left I_NxN, top I_PCM", &nxn, &pcm, 13, 1, 399, 1},
        {"both coded inter", &inter, &inter, 13, 2, 401, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(d::CabacSkipFlagCtx(c.a, c.b), c.skipCtx);
        EXPECT_EQ(d::CabacIntraMbTypeInc(c.a, c.b), c.intraInc);
        EXPECT_EQ(d::CabacTransform8x8Ctx(c.a, c.b), c.transformCtx);
        EXPECT_EQ(d::CabacChromaPredModeInc(c.a, c.b), c.chromaInc);
    }
}

TEST(DecoderCabacSyntax, MbQpDeltaRange)
{
    struct Case {
        int delta;
        bool accepted;
        int qp;  // QP_Y of the macroblock at slice QP 40
    };
    const Case cases[] = {{25, true, 13}, {-26, true, 14}, {26, false, 0}, {-27, false, 0}, {0, true, 40}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.delta);
        Crafted t(false);
        // One I_16x16 macroblock (DC prediction, no coded luma or chroma)
        // with the delta, then the end of the slice.
        CabacSliceData data(true, 0, 40);
        data.Decision(3, 1);  // not I_NxN
        dodada::h264::VL264E_CabacEncodeTerminal(&data.coder, 0);
        data.Decision(6, 0);  // no luma AC
        data.Decision(7, 0);  // no chroma
        data.Decision(9, 1);  // Intra16x16PredMode 2
        data.Decision(10, 0);
        data.Decision(64, 0);  // intra_chroma_pred_mode DC
        const int ones = c.delta > 0 ? 2 * c.delta - 1 : -2 * c.delta;
        Unary(&data, 60, 62, 63, ones, true);
        data.Decision(85 + 3, 0);  // luma DC coded_block_flag: missing neighbours count as coded
        data.EndOfSlice(true);
        SliceFields s;
        s.idr = true;
        s.slice_type = 7;
        s.slice_qp_delta = 14;
        const uint32_t code = t.Feed(s, data.Bytes());
        if (c.accepted) {
            EXPECT_EQ(code, 0u) << t.host.LastLog();
            EXPECT_EQ(t.Dec()->mbInfo[0].qp, c.qp);
            EXPECT_EQ(t.Dec()->lastMbIndex, 0);
        } else {
            EXPECT_EQ(code, kSliceError);
            EXPECT_TRUE(t.Logged("cabac_decode_i_slice_mb : dqp exceeds range [-26,25]!\n")) << t.host.LastLog();
        }
    }
}

TEST(DecoderCabacSyntax, RefIdxBeyondTheListIsRefused)
{
    struct Case {
        const char *name;
        int pType;         // 0 P_L0_16x16, 1 P_L0_L0_16x8, 2 P_L0_L0_8x16
        int ones[2];       // one-bins of each partition's ref_idx (-1: not coded)
        bool capped;       // 32 one-bins end the value at 127 without a zero-bin
        const char *log;   // null: accepted
    };
    const Case cases[] = {
        {"16x16 127", 0, {32, -1}, true, "cabac_get_p16x16_ref_mvd : ref_idx error!\n"},
        {"16x16 1", 0, {1, -1}, false, "cabac_get_p16x16_ref_mvd : ref_idx error!\n"},
        {"16x16 0", 0, {0, -1}, false, nullptr},
        {"16x8 first 1", 1, {1, -1}, false, "cabac_get_p16x8_ref_mvd : first part ref_idx error!\n"},
        {"16x8 second 1", 1, {0, 1}, false, "cabac_get_p16x8_ref_mvd : second part ref_idx error!\n"},
        {"8x16 second 1", 2, {0, 1}, false, "cabac_get_p8x16_ref_mvd : second part ref_idx error!\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Crafted t(false);
        t.Idr();
        // Two active references, one picture in the list; when accepted a
        // zero vector difference and nothing coded. The second partition's
        // increment is 0: its neighbours are missing or use index 0.
        CabacSliceData data(false, 0, 26);
        data.Decision(11, 0);  // not skipped
        data.Decision(14, 0);
        data.Decision(15, c.pType != 0 ? 1 : 0);
        data.Decision(c.pType != 0 ? 17 : 16, c.pType == 1 ? 1 : 0);
        for (const int ones : c.ones) {
            if (ones >= 0) {
                Unary(&data, 54, 58, 59, ones, !c.capped);
            }
        }
        if (c.log == nullptr) {
            data.Decision(40, 0);
            data.Decision(47, 0);
            data.Decision(73, 0);  // luma bits; missing neighbours count as coded
            data.Decision(74, 0);
            data.Decision(75, 0);
            data.Decision(76, 0);
            data.Decision(77, 0);  // no chroma
        }
        data.EndOfSlice(true);
        SliceFields s = PSlice(1);
        s.override_refs = true;
        s.num_ref_idx_l0_minus1 = 1;
        const uint32_t code = t.Feed(s, data.Bytes());
        if (c.log == nullptr) {
            EXPECT_EQ(code, 0u) << t.host.LastLog();
            EXPECT_EQ(t.Dec()->mbInfo[0].ref_idx[3], 0);
            EXPECT_EQ(t.Dec()->lastMbIndex, 0);
        } else {
            EXPECT_EQ(code, kSliceError);
            EXPECT_TRUE(t.Logged(c.log)) << t.host.LastLog();
            EXPECT_TRUE(t.Logged("cabac_decode_mb : cabac_get_p8x8_ref_mvd failed!\n"));
        }
    }
}

TEST(DecoderCabacSyntax, TransformSizeFlagOnlyWithoutSubPartitions)
{
    for (const bool split : {false, true}) {
        SCOPED_TRACE(split ? "quadrant 3 split 8x4" : "all quadrants 8x8");
        Crafted t(true);
        t.Idr();
        // P_8x8 with zero vector differences and luma coded in quadrant 0
        // only: one coefficient of level 1 at scanning position 0.
        CabacSliceData data(false, 0, 26);
        data.Decision(11, 0);
        data.Decision(14, 0);
        data.Decision(15, 0);
        data.Decision(16, 1);  // P_8x8
        for (int q = 0; q < 4; ++q) {
            if (split && q == 3) {
                data.Decision(21, 0);
                data.Decision(22, 0);  // P_L0_8x4
            } else {
                data.Decision(21, 1);  // P_L0_8x8
            }
        }
        for (int part = 0; part < (split ? 5 : 4); ++part) {
            data.Decision(40, 0);
            data.Decision(47, 0);
        }
        data.Decision(73, 1);  // quadrant 0 coded
        data.Decision(73, 0);
        data.Decision(73, 0);
        data.Decision(76, 0);
        data.Decision(77, 0);
        if (!split) {
            data.Decision(399, 1);  // transform_size_8x8_flag
        }
        data.Decision(60, 0);  // mb_qp_delta 0
        if (!split) {
            data.Decision(402, 1);  // significant, last at position 0
            data.Decision(417, 1);
            data.Decision(426 + 1, 0);
            data.Bypass(0);
        } else {
            data.Decision(85 + 8 + 0, 1);  // block 0: missing neighbours of an inter macroblock
            data.Decision(134, 1);
            data.Decision(195, 1);
            data.Decision(247 + 1, 0);
            data.Bypass(0);
            data.Decision(85 + 8 + 1, 0);  // block 1: block 0 coded on the left
            data.Decision(85 + 8 + 2, 0);  // block 2: block 0 coded above
            data.Decision(85 + 8 + 0, 0);  // block 3
        }
        data.EndOfSlice(true);
        const uint32_t code = t.Feed(PSlice(1), data.Bytes());
        ASSERT_EQ(code, 0u) << t.host.LastLog();
        const d::mb_info &mb = t.Dec()->mbInfo[0];
        EXPECT_EQ(t.Dec()->lastMbIndex, 0);
        EXPECT_EQ(mb.transform_size_8x8_flag, split ? 0 : 1);
        // The 8x8 block's count goes to all four of its 4x4 entries.
        const int expected[4] = {1, split ? 0 : 1, split ? 0 : 1, split ? 0 : 1};
        const int raster[4] = {0, 1, 4, 5};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(mb.total_coeff[raster[i]], expected[i]) << i;
        }
        EXPECT_EQ(mb.total_coeff[15], 0);
    }
}

TEST(DecoderCabacSyntax, PSlicesOfEachInitialisationSet)
{
    // libx264 writes cabac_init_idc 0 only: P pictures of P_Skip
    // macroblocks coded with each set's contexts (a mixed slice QP) repeat
    // the I_PCM picture before them.
    for (int idc = 0; idc < 3; ++idc) {
        SCOPED_TRACE(idc);
        Crafted t(false);
        SliceFields idr;
        idr.idr = true;
        idr.slice_type = 7;
        ASSERT_EQ(t.Feed(idr, h264_test::PcmOrSkipSliceData(true, 0, 26, t.widthMbs, 0, t.mbs, 90)), 0u);
        SliceFields p = PSlice(1);
        p.cabac_init_idc = idc;
        p.slice_qp_delta = 7 - 5 * idc;
        ASSERT_EQ(t.Feed(p, h264_test::PcmOrSkipSliceData(false, idc, 33 - 5 * idc, t.widthMbs, 0, t.mbs)), 0u)
            << t.host.LastLog();
        ASSERT_EQ(t.host.out.bPictureOut, 1);
        EXPECT_EQ(t.host.out.apucPlane[0][0], 90);
        EXPECT_EQ(t.host.out.apucPlane[0][(t.host.out.iHeight - 1) * t.host.out.iStride + t.host.out.iWidth - 1], 90);
        EXPECT_EQ(t.host.out.auiMbStat[7], static_cast<uint32_t>(t.mbs));
    }
}

TEST(DecoderCabacSyntax, PcmSamplesCopiedOrRefusedWhenCut)
{
    // A whole picture of I_PCM macroblocks: the engine restarts behind each
    // macroblock's samples, which reach the picture unchanged.
    {
        Crafted t(false);
        SliceFields s;
        s.idr = true;
        s.slice_type = 7;
        ASSERT_EQ(t.Feed(s, h264_test::PcmOrSkipSliceData(true, 0, 26, t.widthMbs, 0, t.mbs, 77)), 0u)
            << t.host.LastLog();
        ASSERT_EQ(t.host.out.bPictureOut, 1);
        const IVL264D_OUTARGS &o = t.host.out;
        for (int plane = 0; plane < 3; ++plane) {
            const int w = plane == 0 ? o.iWidth : o.iWidth / 2;
            const int h = plane == 0 ? o.iHeight : o.iHeight / 2;
            const int stride = plane == 0 ? o.iStride : o.iStride / 2;
            int other = 0;
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    other += o.apucPlane[plane][y * stride + x] != 77 ? 1 : 0;
                }
            }
            EXPECT_EQ(other, 0) << plane;
        }
    }
    // I_PCM samples cut short: the slice fails instead of copying bytes
    // beyond the data.
    {
        Crafted t(false);
        std::vector<uint8_t> data = h264_test::PcmOrSkipSliceData(true, 0, 26, t.widthMbs, 0, 2);
        data.resize(200);
        SliceFields s;
        s.idr = true;
        s.slice_type = 7;
        EXPECT_EQ(t.Feed(s, data), kSliceError);
        EXPECT_TRUE(t.Logged("cabac_decode_i_slice_mb : pcm samples exceed the slice data!\n")) << t.host.LastLog();
        EXPECT_EQ(t.host.out.bPictureOut, 0);
    }
}

}  // namespace
