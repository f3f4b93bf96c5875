// Frame parameters of the active sequence against the rounded maximum size,
// border extension of whole pictures (corners, odd heights, both sample
// sizes), row extension, block copies and block fills of the work maps.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "decoder_host.h"
#include "h265/kernels/h265d_border_copy.h"
#include "h265/picture/h265d_frame.h"
#include "h265/syntax/h265d_block_fill.h"
#include "hevc_writer.h"

namespace {

using h265_test::DecoderHost;
using namespace dodada::h265dec;
namespace hw = dodada_hevc;

// Activates an SPS of the given size (CTB 1 << ctbLog2, minimum CB 8) as a
// slice would.
uint32_t ActivateSize(DecoderHost &host, int width, int height, int ctbLog2 = 6)
{
    // Assertions in here are EXPECT because gtest's fatal ASSERT macros can't be used in a
    // function that returns a value, so a failed parameter set decode is recorded and the run goes
    // on to SetFrameParam.
    hw::Vps vps;
    hw::Sps sps;
    sps.width = width;
    sps.height = height;
    sps.log2_diff_max_min_cb = ctbLog2 - 3;
    // Transform blocks start at 4x4, so a difference of 3 gives the HEVC maximum of 32. A 16x16
    // CTB (ctbLog2 4) gets 4 - 2 = 2, a 16x16 transform, since a transform block may not exceed
    // the CTB.
    sps.log2_diff_max_min_tb = ctbLog2 >= 5 ? 3 : ctbLog2 - 2;
    EXPECT_EQ(host.DecodeAU(hw::Concat({hw::WriteVps(vps), hw::WriteSps(sps)})), kH265Ok) << host.AllLogs();
    // No slice is decoded, so the SPS has to be made current by hand before SetFrameParam can read
    // it.
    host.Dec()->pstCurSPS = host.Dec()->apstSPS[0];
    // Clearing after the parameter sets are decoded leaves only what SetFrameParam logs, which is
    // what the callers look for.
    host.logs.clear();
    return SetFrameParam(host.Dec(), &host.Dec()->stFrame);
}

TEST(H265FrameBuffers, FrameParametersAndTheRoundedMaximum)
{
    DecoderHost host;  // 176 x 144: W64 192, H64 192
    ASSERT_EQ(host.Create(), kH265Ok);
    struct Case {
        int width, height, ctbLog2;
        uint32_t code;
        const char *log;
    };
    // One decoder runs through all the cases in order, so each refused size is tested against the
    // geometry an earlier accepted one left. Each of the two refused cases exceeds the limit in
    // one dimension only, which ties the code and the message to that dimension.
    const Case cases[] = {
        {192, 192, 6, kH265Ok, nullptr},  // wider and taller than asked, inside W64 x H64
        {200, 96, 6, kH265BadWidth, "PicWidthInSamplesY is 200, should be less than or equal to 192!\n"},
        {96, 200, 6, kH265BadHeight, "PicHeightInSamplesY is 200, should be less than or equal to 192!\n"},
        {176, 104, 4, kH265Ok, nullptr},
        {120, 72, 5, kH265Ok, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        // Must be a copy, not a reference: SetFrameParam works on this same structure.
        const H265D_FRAME_PARAM before = host.Dec()->stFrame;
        EXPECT_EQ(ActivateSize(host, c.width, c.height, c.ctbLog2), c.code);
        if (c.log != nullptr) {
            EXPECT_TRUE(host.Logged(c.log, kLogError)) << host.AllLogs();
        }
        const H265D_FRAME_PARAM &f = host.Dec()->stFrame;
        if (c.code != kH265Ok) {
            // A refused size leaves the geometry the maps are sized for.
            EXPECT_EQ(std::memcmp(&f, &before, sizeof(f)), 0);
            continue;
        }
        const int ctb = 1 << c.ctbLog2;
        EXPECT_EQ(f.iPicWidth, c.width);
        EXPECT_EQ(f.iPicHeight, c.height);
        EXPECT_EQ(f.iPicWidthC, c.width / 2);
        EXPECT_EQ(f.iPicHeightC, c.height / 2);
        // Both 128-sample borders are added before rounding up to whole CTBs: 120 wide with CTB 32
        // gives 376, rounded to 384, and 176 with CTB 16 gives exactly 432.
        EXPECT_EQ(f.iLumaStride, (c.width + 256 + ctb - 1) / ctb * ctb);
        EXPECT_EQ(f.iChromaStride, f.iLumaStride / 2);
        EXPECT_EQ(f.iAlignedWidth, (c.width + ctb - 1) / ctb * ctb);
        // Partial CTBs count as whole ones: 120x72 with CTB 32 is 4 by 3, 12 CTBs in all, although
        // the last row holds just 8 sample rows.
        EXPECT_EQ(f.iPicWidthInCtbs, (c.width + ctb - 1) / ctb);
        EXPECT_EQ(f.iPicHeightInCtbs, (c.height + ctb - 1) / ctb);
        EXPECT_EQ(f.iPicSizeInCtbs, f.iPicWidthInCtbs * f.iPicHeightInCtbs);
        EXPECT_EQ(f.iPicWidthIn4x4, c.width / 4);
        EXPECT_EQ(f.iPicHeightIn8x8, c.height / 8);
        // Sizes here are multiples of 8, so the 4x4 and 8x8 counts divide exactly, but 120 is 7.5
        // units of 16 and must round up to 8.
        EXPECT_EQ(f.iPicWidthIn16x16, (c.width + 15) / 16);
        EXPECT_EQ(f.iPicWidthInMinCbs, c.width / 8);
        EXPECT_EQ(f.iPicWidthInMinTbs, c.width / 4);
        // A 192-wide picture needs a stride of 448, which fits only if iMaxWidth holds the rounded
        // 192 and not the 176 asked for.
        EXPECT_LE(f.iLumaStride, host.Dec()->iMaxWidth + 256);
        // The origins follow the stride: 80 rows and 128 samples in.
        const H265D_PLANES &p = host.Dec()->astDpb[0].stPlanes;
        // At 120x72 the luma stride is 384, so the origin lies 80 * 384 + 128 = 30848 bytes in. An
        // origin kept from the previous size would point at the wrong sample.
        EXPECT_EQ(p.apucOrigin[0] - p.apucBase[0], 80 * f.iLumaStride + 128);
        EXPECT_EQ(p.apucOrigin[1] - p.apucBase[1], 40 * f.iChromaStride + 64);
    }
}

uint8_t Pattern(int x, int y, int plane)
{
    // Neighbouring columns differ by 7 and neighbouring rows by 13, modulo 256, so a border
    // replicated from one column or row inside the edge doesn't match. The plane term does the
    // same for mixed-up planes.
    return static_cast<uint8_t>(x * 7 + y * 13 + plane * 50 + 1);
}

// The whole plane area a picture may touch, border included, checked
// against the replicated edge samples.
void CheckBorders(const uint8_t *origin, int width, int height, int stride, int bx, int by, int plane)
{
    // Coordinates run negative, so origin must have by rows and bx samples of allocated memory
    // around the picture. A failing ASSERT leaves this helper only; the calling test carries on
    // with its next plane.
    for (int y = -by; y < height + by; ++y) {
        // Clamping x and y separately also defines the corners: (-5, -3) expects the sample at (0,
        // 0).
        const int sy = y < 0 ? 0 : y >= height ? height - 1 : y;
        for (int x = -bx; x < width + bx; ++x) {
            const int sx = x < 0 ? 0 : x >= width ? width - 1 : x;
            ASSERT_EQ(origin[y * stride + x], Pattern(sx, sy, plane)) << "plane " << plane << " at " << x << "," << y;
        }
    }
}

// Both thread types: neither extends rows while decoding them, so the
// picture end writes every border.
TEST(H265FrameBuffers, BorderExtensionFillsSidesAndCorners)
{
    // With 64x64 CTBs, 64 is exactly one CTB row, while 104 and 200 end in partial rows of 40 and
    // 8 samples.
    for (int height : {104, 64, 200}) {
        for (uint32_t threads : {0u, 1u}) {
            SCOPED_TRACE(height);
            SCOPED_TRACE(threads);
            DecoderHost host;
            host.params.iMaxWidth = 176;
            // The default height limit of 192 would refuse the 200-row picture, so the maximum is
            // raised before Create.
            host.params.iMaxHeight = 200;
            host.params.eThreadType = threads;
            ASSERT_EQ(host.Create(), kH265Ok);
            ASSERT_EQ(ActivateSize(host, 176, height), kH265Ok);
            H265D_DECODER *dec = host.Dec();
            const H265D_FRAME_PARAM &f = dec->stFrame;
            H265D_PLANES &planes = dec->astDpb[1].stPlanes;
            // Filling stops at the picture edges, so the border values checked below have to come
            // from ExtendFrame.
            for (int c = 0; c < 3; ++c) {
                const int w = c == 0 ? f.iPicWidth : f.iPicWidth / 2;
                const int h = c == 0 ? f.iPicHeight : f.iPicHeight / 2;
                const int s = c == 0 ? f.iLumaStride : f.iChromaStride;
                for (int y = 0; y < h; ++y) {
                    for (int x = 0; x < w; ++x) {
                        planes.apucOrigin[c][y * s + x] = Pattern(x, y, c);
                    }
                }
            }
            ExtendFrame(dec, &planes, false);
            CheckBorders(planes.apucOrigin[0], f.iPicWidth, f.iPicHeight, f.iLumaStride, 128, 80, 0);
            // Chroma borders are half the luma ones in both directions, 64 by 40, matching the
            // halved stride and origin offset.
            for (int c = 1; c < 3; ++c) {
                CheckBorders(planes.apucOrigin[c], f.iPicWidth / 2, f.iPicHeight / 2, f.iChromaStride, 64, 40, c);
            }
        }
    }
}

TEST(H265FrameBuffers, TwoByteSamplesAndRowExtension)
{
    // A 2-byte plane: 20 x 6 samples with borders 8 and 3, stride 40.
    const int width = 20, height = 6, bx = 8, by = 3, stride = 40;
    // Stride and borders count samples, not bytes: the plane is 40 * 12 = 480 samples, and a row
    // uses 8 + 20 + 8 = 36 of its 40.
    std::vector<uint16_t> plane(static_cast<size_t>(stride * (height + 2 * by)), 0);
    uint16_t *origin = plane.data() + by * stride + bx;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Values run from 1000 to 1557 and so need both bytes, which makes a copy that handles
            // single bytes fail.
            origin[y * stride + x] = static_cast<uint16_t>(1000 + x * 3 + y * 100);
        }
    }
    // Type 1 skips the side pass (done row by row while filtering): sides first.
    ExtendRowsLeftRight_10(reinterpret_cast<uint8_t *>(origin), 0, width, height, stride, bx);
    // Corners depend on the order of these two calls. The side pass covers rows 0 to 5 alone, so
    // the rows above and below take their corners from edge rows that are already extended. The
    // pointer is cast to bytes, but stride and borders stay in samples.
    PixExtendBorder_10(1, reinterpret_cast<uint8_t *>(origin), width, height, stride, bx, by);
    for (int y = -by; y < height + by; ++y) {
        const int sy = y < 0 ? 0 : y >= height ? height - 1 : y;
        for (int x = -bx; x < width + bx; ++x) {
            const int sx = x < 0 ? 0 : x >= width ? width - 1 : x;
            ASSERT_EQ(origin[y * stride + x], 1000 + sx * 3 + sy * 100) << x << "," << y;
        }
    }
    // Row extension of rows 2..3 of a 1-byte plane touches only them.
    std::vector<uint8_t> bytes(static_cast<size_t>(stride * height), 0);
    // Only side borders exist in this plane, with no spare rows above or below, so the pointer
    // skips bx samples and no rows.
    uint8_t *o = bytes.data() + bx;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Samples lie between 1 and 70, never 0, so a 0 in the border means it was not
            // written.
            o[y * stride + x] = static_cast<uint8_t>(x + 10 * y + 1);
        }
    }
    // The pointer stays at the plane's origin; the first row (2) and the row count (the second 2)
    // are separate arguments.
    ExtendRowsLeftRight(o, 2, width, 2, stride, bx);
    for (int y = 0; y < height; ++y) {
        const bool extended = y == 2 || y == 3;
        // The outermost sample on each side is checked, which proves the extension reaches its
        // full width. Row 2 expects 21 on the left and 40 on the right.
        EXPECT_EQ(o[y * stride - bx], extended ? o[y * stride] : 0) << y;
        EXPECT_EQ(o[y * stride + width + bx - 1], extended ? o[y * stride + width - 1] : 0) << y;
    }
}

TEST(H265FrameBuffers, BlockCopies)
{
    // Size 7 is there for the leftover path: it is odd and no multiple of a usual vector width.
    for (int size : {64, 48, 16, 7}) {
        const int stride = 80;
        std::vector<uint8_t> source(static_cast<size_t>(stride * 2 * size));
        for (size_t i = 0; i < source.size(); ++i) {
            source[i] = static_cast<uint8_t>(i * 31 + 7);
        }
        std::vector<uint8_t> target(source.size(), 0);
        MemCopy2d2d(source.data(), target.data(), size, size, stride);
        for (int y = 0; y < size; ++y) {
            EXPECT_EQ(std::memcmp(&source[static_cast<size_t>(y * stride)], &target[static_cast<size_t>(y * stride)],
                                  static_cast<size_t>(size)), 0);
            EXPECT_EQ(target[static_cast<size_t>(y * stride + size)], 0);  // nothing past the width
        }
        std::vector<uint8_t> wide(source.size(), 0);
        // The same bytes are now treated as 2-byte samples, so width and stride are halved and a
        // row is still 80 bytes apart. Size 7 becomes 3 samples, hence the 6 bytes compared below.
        MemCopy2d2d_10(source.data(), wide.data(), size / 2, size, stride / 2);
        for (int y = 0; y < size; ++y) {
            EXPECT_EQ(std::memcmp(&source[static_cast<size_t>(y * stride)], &wide[static_cast<size_t>(y * stride)],
                                  static_cast<size_t>(size / 2 * 2)), 0);
        }
    }
}

// A block of a work map set to one value at every width the fill has a
// form for and some it has not, at odd offsets: exactly the block's
// entries change, each to the value.
TEST(H265FrameBuffers, MapBlockFillsSetExactlyTheBlock)
{
    const int stride = 40;
    for (int width : {1, 2, 3, 4, 5, 8, 12, 16, 17, 24}) {
        for (int rows : {1, 3, 16}) {
            SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(rows));
            std::vector<uint8_t> map(static_cast<size_t>(stride * 20));
            for (size_t i = 0; i < map.size(); ++i) {
                // A varied background, compared as a whole map afterwards, exposes writes before,
                // after, above or below the block.
                map[i] = static_cast<uint8_t>(i * 13 + 1);
            }
            std::vector<uint8_t> want = map;
            const int x0 = 3;
            const int y0 = 1;
            for (int y = y0; y < y0 + rows; ++y) {
                for (int x = x0; x < x0 + width; ++x) {
                    want[static_cast<size_t>(y * stride + x)] = 0xA5;
                }
            }
            FillMapBlock(map.data() + y0 * stride + x0, stride, width, rows, 0xA5);
            EXPECT_EQ(map, want);
        }
    }
}

TEST(H265FrameBuffers, WorkArraysComeFromThePoolAligned)
{
    DecoderHost host;
    ASSERT_EQ(host.Create(), kH265Ok);
    // No parameter sets are decoded in this test, so the arrays must already exist after Create,
    // before the stream's size is known.
    const H265D_WORK_ARRAYS &w = host.Dec()->stWork;
    const void *arrays[] = {w.pstMvInfo, w.pucIntraModeMap, w.pucCbfMap, w.pucQpMap, w.piMvIndexMap, w.piRowMvNum,
                            w.pucDbfMap0, w.pucDbfMap1, w.pstDbfRowState, w.pLineY, w.pLineCb, w.pLineCr,
                            w.pusCtbMap16, w.pucSkipMap, w.pucDepthMap, w.pstSaoParam, w.piCtbMap32, w.pucCtbMap8,
                            w.stSaoCopy.apucBase[0]};
    for (const void *array : arrays) {
        // Null has to be ruled out first, because address 0 would pass the alignment check.
        ASSERT_NE(array, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(array) % 64, 0u);
    }
    // Without an active SPS there is no picture stride, so this origin is laid out for the widest
    // one, iMaxWidth + 256, with the same 80 rows and 128 samples as the picture buffers.
    EXPECT_EQ(w.stSaoCopy.apucOrigin[0] - w.stSaoCopy.apucBase[0], 80 * (host.Dec()->iMaxWidth + 256) + 128);
}

}  // namespace
