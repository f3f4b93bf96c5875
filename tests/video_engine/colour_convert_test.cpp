/*
 * Checks conversions between I420 and other pixel layouts, plus the two mirrors, against either
 * direct libyuv calls or integer formulas and layout rules written out per pixel. The usual path
 * is to fill a source from a seeded generator, run the converter, then compare its return value
 * and output bytes with the reference. Larger sweeps prefill the output with 0xA5 and start the
 * expected buffer from the same fill, so a stray or missing write shows up as a difference. Some
 * tests call the row-pair steps directly, because those report how many blocks or pairs they
 * handled. Tests share no mutable state, and the fixed seeds make a failure repeatable.
 */
#include "video_engine/common/colour_convert.h"

#include <gtest/gtest.h>
#include <libyuv/convert.h>
#include <libyuv/convert_from.h>
#include <libyuv/video_common.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "video_engine/common/byte_lanes.h"
#include "video_engine/common/rgb_rows.h"

namespace vme_engine {
namespace {

// Frame contents the whole-buffer converter tests run over: byte i of a
// frame made with a seed.
struct FrameContent {
    // Appears in the trace or failure text, so it has to tell one content from another within a
    // sweep.
    const char *name;
    // A plain function pointer, so the lambdas stored here cannot capture; whatever varies between
    // frames has to come in through i or seed.
    uint8_t (*at)(size_t i, uint32_t seed);
};

// The constant and alternating frames drive the arithmetic to its extremes, where clamping and
// saturation matter, while the random one mixes ordinary values. The result is returned by value,
// so a test may append contents of its own.
std::vector<FrameContent> FrameContents()
{
    // In the alternating entry the value flips every 3 bytes: bytes 0 to 2 are 0, 3 to 5 are 255,
    // 6 to 8 are 0 again. On packed 3-byte pixels that gives black and white neighbours.
    return {
        {"random", [](size_t i, uint32_t seed) { return static_cast<uint8_t>((i * 2654435761U + seed * 40503U) >> 13); }},
        {"zero", [](size_t, uint32_t) { return uint8_t {0}; }},
        {"full", [](size_t, uint32_t) { return uint8_t {255}; }},
        {"alternating", [](size_t i, uint32_t) { return static_cast<uint8_t>((i / 3) % 2 != 0 ? 255 : 0); }},
    };
}

// Random bytes that depend only on size and seed. The C++ standard fixes the output sequence of
// mt19937, so the same seed gives the same frame on each platform.
std::vector<uint8_t> Noise(size_t size, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(size);
    for (auto &b : v) {
        // Keeps the low 8 bits of each 32-bit draw, one draw per byte, so a longer buffer with the
        // same seed begins with the bytes of a shorter one.
        b = static_cast<uint8_t>(rng());
    }
    return v;
}

// Reference BT.601 formulas written per pixel.
void RefYuvToRgb(int y, int u, int v, int &r, int &g, int &b)
{
    // Needed because the formulas leave the byte range for many inputs: Y 16 with V 100 gives a
    // red of (409 * -28 + 128) >> 8 = -45, which has to become 0.
    auto clamp = [](int x) { return x < 0 ? 0 : (x > 255 ? 255 : x); };
    // Fixed point with 8 fraction bits; the added 128 rounds to nearest. Y 235 with neutral chroma
    // gives (298 * 219 + 128) >> 8 = 65390 >> 8 = 255.
    r = clamp((298 * (y - 16) + 409 * (v - 128) + 128) >> 8);
    g = clamp((298 * (y - 16) - 100 * (u - 128) - 208 * (v - 128) + 128) >> 8);
    b = clamp((298 * (y - 16) + 516 * (u - 128) + 128) >> 8);
}

// Runs the same noise through ConvertToI420 and through libyuv directly for three source types,
// four rotations and two sizes, and wants identical frames.
TEST(ColourConvertTest, LibyuvTypesMatchLibyuvAcrossRotations)
{
    struct Type {
        VideoType type;
        uint32_t fourcc;
    };
    const Type types[] = {{kI420, libyuv::FOURCC_I420}, {kNV12, libyuv::FOURCC_NV12}, {kNV21, libyuv::FOURCC_NV21}};
    // -90 is this interface's form of a quarter turn the other way; libyuv calls it 270, so the
    // reference call has to map it, while 0, 90 and 180 cast straight to RotationMode.
    const int rotations[] = {0, 90, 180, -90};
    const uint32_t sizes[][2] = {{64, 48}, {18, 10}};
    for (const Type &t : types) {
        for (int rotation : rotations) {
            for (const auto &size : sizes) {
                const uint32_t w = size[0];
                const uint32_t h = size[1];
                const auto source = Noise(CalcBufferSize(t.type, w, h), w + h + t.type);
                std::vector<uint8_t> ours(w * h * 3 / 2, 0);
                std::vector<uint8_t> ref(w * h * 3 / 2, 0);
                // A quarter turn swaps the output's width and height, so the strides given to
                // libyuv must follow the turned width: a 64 x 48 source gives rows of 48 luma and
                // 24 chroma bytes.
                const bool turned = rotation == 90 || rotation == -90;
                const uint32_t ow = turned ? h : w;
                // Success returns the byte count of the I420 frame, 64 * 48 * 3 / 2 = 4608 for the
                // larger size. The count is the same for turned frames.
                EXPECT_EQ(ConvertToI420(t.type, source.data(), w, h, ours.data(), 0, rotation, 0),
                          static_cast<int32_t>(w * h * 3 / 2));
                libyuv::ConvertToI420(source.data(), source.size(), ref.data(), ow, ref.data() + w * h, ow / 2,
                                      ref.data() + w * h + w * h / 4, ow / 2, 0, 0, w, h, w, h,
                                      rotation == -90 ? libyuv::kRotate270 : static_cast<libyuv::RotationMode>(rotation),
                                      t.fourcc);
                EXPECT_EQ(ours, ref) << t.type << " " << rotation << " " << w;
            }
        }
        // Odd sizes would make libyuv overrun the frame: refused.
        std::vector<uint8_t> src(64), dst(64);
        // An odd size is an error, -1, unlike the unsupported rotation below, which gives 0.
        // Callers that test only for negative values would treat the two differently.
        EXPECT_EQ(ConvertToI420(t.type, src.data(), 5, 3, dst.data(), 0, 0, 0), -1);
        // Other rotation values give 0.
        std::vector<uint8_t> big(CalcBufferSize(kI420, 16, 16));
        EXPECT_EQ(ConvertToI420(t.type, big.data(), 16, 16, big.data(), 0, 45, 0), 0);
    }
}

// A conversion said to write its whole frame gives the same bytes into a
// destination of zeros and one of 0xFF: no byte of it is left as it was.
TEST(ColourConvertTest, WholeFrameWritersLeaveNoByteUnwritten)
{
    // The four rotations for which even-sized I420 sources are promised a full write; 45 degrees
    // is checked below as one that is not.
    const int rotations[] = {0, 90, 180, -90};
    for (int rotation : rotations) {
        for (const auto &size : {std::pair<uint32_t, uint32_t>{64, 48}, {18, 10}}) {
            const uint32_t w = size.first;
            const uint32_t h = size.second;
            // The promise is asserted before the conversions, so the byte comparison is made only
            // for cases where the predicate has said yes.
            ASSERT_TRUE(ConvertToI420WritesWholeFrame(kI420, w, h, rotation)) << w << " " << rotation;
            const auto source = Noise(CalcBufferSize(kI420, w, h), w + h);
            // The two destinations start out different in every byte. A position the converter
            // skips therefore stays 0x00 in one and 0xFF in the other, and the final comparison
            // fails.
            std::vector<uint8_t> zeros(w * h * 3 / 2, 0x00);
            std::vector<uint8_t> ones(w * h * 3 / 2, 0xFF);
            ASSERT_EQ(ConvertToI420(kI420, source.data(), w, h, zeros.data(), 0, rotation, 0),
                      static_cast<int32_t>(zeros.size()));
            ASSERT_EQ(ConvertToI420(kI420, source.data(), w, h, ones.data(), 0, rotation, 0),
                      static_cast<int32_t>(ones.size()));
            EXPECT_EQ(zeros, ones) << w << " " << rotation;
        }
    }
    // Odd sizes, other rotations, empty frames and the own row loops are not
    // said to.
    EXPECT_FALSE(ConvertToI420WritesWholeFrame(kI420, 5, 4, 0));
    EXPECT_FALSE(ConvertToI420WritesWholeFrame(kI420, 4, 5, 0));
    EXPECT_FALSE(ConvertToI420WritesWholeFrame(kI420, 0, 4, 0));
    EXPECT_FALSE(ConvertToI420WritesWholeFrame(kI420, 16, 16, 45));
    // None of these types gets the promise even at 16 x 16 without rotation, so the answer depends
    // on the type as well as on size and angle.
    for (VideoType type : {kYV12, kRGB24, kYUY2, kNV12SemiPlanar, kMJPEG, kARGB, kUnknown}) {
        EXPECT_FALSE(ConvertToI420WritesWholeFrame(type, 16, 16, 0)) << type;
    }
}

// Pins the direction of a 90 degree turn by plain index arithmetic, without relying on libyuv as
// the reference.
TEST(ColourConvertTest, Nv12At90GivesPortraitFrame)
{
    const uint32_t w = 640;
    const uint32_t h = 480;
    std::vector<uint8_t> source(CalcBufferSize(kNV12, w, h));
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            // One column changes the value by 1 and one row by 3, modulo 256, so swapped axes or a
            // reversed direction give other values at the sampled points. The chroma part stays
            // zero, as only luma is compared.
            source[y * w + x] = static_cast<uint8_t>(x + 3 * y);
        }
    }
    std::vector<uint8_t> out(w * h * 3 / 2);
    // 640 * 480 * 3 / 2 = 460800 bytes, the same total as for the unturned frame.
    ASSERT_EQ(ConvertToI420(kNV12, source.data(), w, h, out.data(), 0, 90, 0), 460800);
    // Output is 480 wide: row r is source column r read bottom-up.
    for (uint32_t r : {0U, 17U, 639U}) {
        for (uint32_t c : {0U, 5U, 479U}) {
            // The output's first pixel is the source's bottom left one: r = 0, c = 0 reads row
            // 479, column 0, whose value is 3 * 479 = 1437, or 157 modulo 256.
            EXPECT_EQ(out[r * 480 + c], source[(h - 1 - c) * w + r]);
        }
    }
}

// Fixes which refusals return 0 and which return -1, and that neither kind touches the
// destination. Both values mean nothing was converted, but they are kept apart by type and
// direction.
TEST(ColourConvertTest, UnsupportedTypes)
{
    // Four bytes a pixel is enough room for the widest layouts used in this file, so a refusal
    // here cannot be put down to a short buffer.
    std::vector<uint8_t> source(64 * 48 * 4, 7);
    std::vector<uint8_t> out(64 * 48 * 4, 0xAB);
    EXPECT_EQ(ConvertToI420(kARGB, source.data(), 64, 48, out.data(), 0, 0, 0), 0);
    EXPECT_EQ(out, std::vector<uint8_t>(64 * 48 * 4, 0xAB));
    EXPECT_EQ(ConvertToI420(kReserved16, source.data(), 64, 48, out.data(), 0, 0, 0), 0);
    // These give -1 when converting to I420, in contrast to kARGB and kReserved16 above, which
    // give 0.
    for (uint32_t type : {kBGRA, kIYUV, kARGB4444, kARGB1555, kUnknown, kReserved14, kReserved15, kReserved19,
                          static_cast<VideoType>(40), kMJPEG}) {
        EXPECT_EQ(ConvertToI420(static_cast<VideoType>(type), source.data(), 64, 48, out.data(), 0, 0, 0), -1)
            << type;
    }
    // In the other direction an unsupported type gives 0. kMJPEG, kUnknown and kIYUV are in both
    // lists, so the same type returns -1 one way and 0 the other.
    for (uint32_t type : {kNV12, kNV21, kMJPEG, kNV12SemiPlanar, kUnknown, kIYUV}) {
        EXPECT_EQ(ConvertFromI420(static_cast<VideoType>(type), source.data(), 64, 48, out.data(), 0, 0), 0) << type;
    }
    // Checked once after both loops; the fill would have been disturbed by a write from any of the
    // calls above, including those that returned -1.
    EXPECT_EQ(out, std::vector<uint8_t>(64 * 48 * 4, 0xAB));
    // An empty width or height is an error in either direction, even when the type itself is
    // supported.
    EXPECT_EQ(ConvertToI420(kI420, source.data(), 0, 48, out.data(), 0, 0, 0), -1);
    EXPECT_EQ(ConvertFromI420(kRGB24, source.data(), 64, 0, out.data(), 0, 0), -1);
    // For kYV12 an unsupported angle gives -1, whereas kI420, kNV12 and kNV21 give 0 for the same
    // 45 degrees.
    EXPECT_EQ(ConvertToI420(kYV12, source.data(), 64, 48, out.data(), 0, 45, 0), -1);
}

// The own YUV-to-RGB rows, bit-exactly against the per-pixel formulas.
TEST(ColourConvertTest, FromI420OwnRowsMatchFormulas)
{
    // 7 x 5 brings in an odd column and an odd row; the comparison loop keeps to pixels that have
    // a chroma sample.
    const uint32_t sizes[][2] = {{64, 48}, {6, 4}, {7, 5}};
    for (const auto &size : sizes) {
        const uint32_t w = size[0];
        const uint32_t h = size[1];
        const auto source = Noise(CalcBufferSize(kI420, w, h), w * h);
        const uint8_t *yp = source.data();
        const uint8_t *up = yp + w * h;
        // The V plane starts w * h / 4 bytes after U, which for odd sizes is not the number of
        // chroma samples in use: at 7 x 5 the gap is 35 / 4 = 8 bytes, while U holds 3 * 2 = 6
        // samples.
        const uint8_t *vp = up + w * h / 4;
        std::vector<uint8_t> rgb24(w * h * 3), argb(w * h * 4), rgb565(w * h * 2), yuy2(w * h * 2), uyvy(w * h * 2);
        // The return value counts the full nominal frame, odd column and row included: 7 * 5 * 3 =
        // 105 for the smallest odd case.
        ASSERT_EQ(ConvertFromI420(kRGB24, source.data(), w, h, rgb24.data(), 0, 0), static_cast<int32_t>(w * h * 3));
        ASSERT_EQ(ConvertFromI420(kARGB, source.data(), w, h, argb.data(), 0, 0), static_cast<int32_t>(w * h * 4));
        ASSERT_EQ(ConvertFromI420(kRGB565, source.data(), w, h, rgb565.data(), 0, 0),
                  static_cast<int32_t>(w * h * 2));
        ASSERT_EQ(ConvertFromI420(kYUY2, source.data(), w, h, yuy2.data(), 0, 0), static_cast<int32_t>(w * h * 2));
        ASSERT_EQ(ConvertFromI420(kUYVY, source.data(), w, h, uyvy.data(), 0, 0), static_cast<int32_t>(w * h * 2));
        for (uint32_t y = 0; y + 1 < h; ++y) {
            for (uint32_t x = 0; x + 1 < w; ++x) {
                if (y >= h / 2 * 2 || x >= w / 2 * 2) {
                    continue;
                }
                const int Y = yp[y * w + x];
                // One chroma sample serves a 2 x 2 block, and its row length is w / 2 rounded
                // down, so at width 7 the chroma rows are 3 bytes apart.
                const int U = up[(y / 2) * (w / 2) + x / 2];
                const int V = vp[(y / 2) * (w / 2) + x / 2];
                int r = 0, g = 0, b = 0;
                RefYuvToRgb(Y, U, V, r, g, b);
                // RGB24 comes out bottom-up: source row y is found at output row h - 1 - y, with
                // the bytes in the order R, G, B.
                const uint8_t *p = &rgb24[((h - 1 - y) * w + x) * 3];
                EXPECT_EQ(p[0], r);
                EXPECT_EQ(p[1], g);
                EXPECT_EQ(p[2], b);
                // kARGB keeps the rows top-down and stores B, G, R and then an opaque alpha, so
                // neither row order nor byte order carries over from RGB24.
                const uint8_t *q = &argb[(y * w + x) * 4];
                EXPECT_EQ(q[0], b);
                EXPECT_EQ(q[1], g);
                EXPECT_EQ(q[2], r);
                EXPECT_EQ(q[3], 255);
                // RGB565 is bottom-up like RGB24. Each pixel is a 16-bit value, low byte first,
                // with 5 bits of red at the top, 6 of green and 5 of blue; pure red is 0xF800,
                // stored as 0x00, 0xF8.
                const uint8_t *s = &rgb565[((h - 1 - y) * w + x) * 2];
                EXPECT_EQ(s[0] | (s[1] << 8), ((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3));
                // Two pixels share 4 bytes, so x is rounded down to its pair. Pixel 5 belongs to
                // the group at byte 8 of the row and has its luma at byte 10, with U at byte 9 and
                // V at byte 11.
                const uint8_t *k = &yuy2[(y * w + (x & ~1U)) * 2];
                EXPECT_EQ(k[(x & 1U) * 2], Y);
                EXPECT_EQ(k[1], U);
                EXPECT_EQ(k[3], V);
                // UYVY puts U first in the group, where YUY2 has the first luma.
                EXPECT_EQ(uyvy[(y * w + (x & ~1U)) * 2], U);
            }
        }
    }
}

// The RGB row step against the per-pixel formulas for every Y, U and V,
// both layouts, in steps of 8 blocks (the SSSE3 form, the AVX2 one taking
// only 16) and of 256 (the AVX2 form where the processor has it): row pair
// k of chroma row V holds U = block, Y = 4 k + 2 row + column.
TEST(ColourConvertTest, RgbRowStepMatchesFormulasForEveryYuv)
{
    // Without SSSE3 there is no vector step to test, and the later demand that the step handles
    // all the blocks could not be met.
    if (__builtin_cpu_supports("ssse3") == 0) {
        GTEST_SKIP() << "no vector form on this processor";
    }
    // One block for each U value, so a single row pair covers the whole U range. Together with 64
    // values of k, 4 luma samples a block and 256 of V, that makes 2^24 combinations.
    constexpr uint32_t kBlocks = 256;
    // One layout and call size under test, together with its output and its failure tally, so the
    // four variants can be fed the same input and judged in one sweep.
    struct Run {
        RgbRowLayout layout;
        // Bytes a pixel in this layout; output offsets are pixel positions times this.
        uint32_t bytes;
        // Blocks handed over in one call. It has to divide kBlocks, or the last call of a row pair
        // would run past the buffers.
        uint32_t step;
        const char *name;
        std::vector<uint8_t> out;
        // Mismatches are counted and reported once at the end, since one broken coefficient could
        // otherwise print millions of failures.
        uint64_t wrong;
        std::string first;
    };
    Run runs[] = {
        {RgbRowLayout::kBgra, 4, 8, "BGRA, 8 blocks a call", {}, 0, {}},
        {RgbRowLayout::kBgra, 4, kBlocks, "BGRA, 256 blocks a call", {}, 0, {}},
        {RgbRowLayout::kRgb24, 3, 8, "RGB24, 8 blocks a call", {}, 0, {}},
        {RgbRowLayout::kRgb24, 3, kBlocks, "RGB24, 256 blocks a call", {}, 0, {}},
    };
    std::vector<uint8_t> y(2 * 2 * kBlocks), u(kBlocks), v(kBlocks);
    for (uint32_t V = 0; V < 256; ++V) {
        for (uint32_t k = 0; k < 64; ++k) {
            for (uint32_t block = 0; block < kBlocks; ++block) {
                u[block] = static_cast<uint8_t>(block);
                v[block] = static_cast<uint8_t>(V);
                for (uint32_t i = 0; i < 4; ++i) {
                    // The two luma rows lie one after the other, 512 bytes each. Block 3 with i =
                    // 2 is the second row's column 6, at index 512 + 6. With k = 63 the four
                    // samples are 252 to 255, the end of the Y range.
                    y[(i / 2) * 2 * kBlocks + 2 * block + i % 2] = static_cast<uint8_t>(4 * k + i);
                }
            }
            for (Run &run : runs) {
                // The output is refilled before each row pair, so a pixel the step fails to write
                // shows the fill and not a leftover from the previous pair.
                run.out.assign(2 * 2 * kBlocks * run.bytes, 0xA5);
                uint8_t *top = run.out.data();
                uint8_t *bottom = top + 2 * kBlocks * run.bytes;
                uint32_t done = 0;
                for (uint32_t at = 0; at < kBlocks; at += run.step) {
                    // A block is two pixels wide, so luma advances by 2 and chroma by 1 per block,
                    // and the output by 2 pixels times the pixel size.
                    done += I420RowPairToRgb(y.data() + 2 * at, y.data() + 2 * kBlocks + 2 * at, u.data() + at,
                                             v.data() + at, top + 2 * at * run.bytes, bottom + 2 * at * run.bytes,
                                             run.step, run.layout);
                }
                // The step returns the number of blocks it converted. Anything less than 256 would
                // mean it left a tail, and the comparison below would then be reading fill.
                ASSERT_EQ(done, kBlocks) << run.name;
            }
            for (uint32_t x = 0; x < 2 * 2 * kBlocks; ++x) {
                const int Y = y[x];
                // Folds the second row back onto the first before halving: x = 515 is column 3 of
                // the second row, so it uses block 1.
                const int U = u[(x % (2 * kBlocks)) / 2];
                int r = 0, g = 0, b = 0;
                RefYuvToRgb(Y, U, static_cast<int>(V), r, g, b);
                for (Run &run : runs) {
                    const uint8_t *p = run.out.data() + x * run.bytes;
                    const bool right = run.layout == RgbRowLayout::kBgra
                                           ? p[0] == b && p[1] == g && p[2] == r && p[3] == 255
                                           : p[0] == r && p[1] == g && p[2] == b;
                    // The increment happens only for a wrong pixel, and its old value is 0 just
                    // once, so the text keeps the first failing triple.
                    if (!right && run.wrong++ == 0) {
                        run.first = "Y " + std::to_string(Y) + " U " + std::to_string(U) + " V " + std::to_string(V);
                    }
                }
            }
        }
    }
    for (const Run &run : runs) {
        EXPECT_EQ(run.wrong, 0U) << run.name << ", first at " << run.first;
    }
}

// The RGB24 row step against the per-pixel formulas, 8 blocks a call (the
// SSSE3 form) and 256 (the AVX2 form where the processor has it): every
// B, G, R as a block of four equal pixels (its U and V are the pixel's
// own), then random blocks for the means.
TEST(ColourConvertTest, Rgb24RowStepMatchesFormulasForEveryColour)
{
    if (__builtin_cpu_supports("ssse3") == 0) {
        GTEST_SKIP() << "no vector form on this processor";
    }
    // A row pair of 256 blocks takes one value of the lowest colour byte per block in the uniform
    // sweep, leaving the pass number to supply the other two bytes.
    constexpr uint32_t kBlocks = 256;
    constexpr uint32_t kSteps[2] = {8, kBlocks};
    // No clamp is needed, as the coefficients keep the results in range: luma runs from 16 for
    // black to ((220 * 255 + 128) >> 8) + 16 = 235 for white, and both chroma formulas stay within
    // 16 to 240.
    const auto yOf = [](int r, int g, int b) { return ((66 * r + 129 * g + 25 * b + 128) >> 8) + 16; };
    const auto uOf = [](int r, int g, int b) { return ((112 * b - 38 * r - 74 * g + 128) >> 8) + 128; };
    const auto vOf = [](int r, int g, int b) { return ((112 * r - 94 * g - 18 * b + 128) >> 8) + 128; };
    std::mt19937 rng(178);
    std::vector<uint8_t> rows(2 * 6 * kBlocks);
    std::vector<uint8_t> luma[2], u[2], v[2];
    // Equal pixels cover the colour formulas exhaustively but cannot show a wrong mean, since the
    // mean of four equal values is that value. The random round exists to test the averaging.
    for (const bool uniform : {true, false}) {
        uint64_t wrong[2] = {0, 0};
        std::string first[2];
        // 65536 passes of 256 blocks reach each of the 2^24 colours once.
        for (uint32_t pass = 0; pass < (uniform ? 65536U : 128U); ++pass) {
            for (uint32_t block = 0; block < kBlocks; ++block) {
                // Blue is the block number, green the low byte of the pass and red its high byte:
                // pass 258, block 7 gives B 7, G 2, R 1. This also lets a reported pass and block
                // be turned back into a colour.
                const uint32_t colour = pass * kBlocks + block;
                for (uint32_t i = 0; i < 4; ++i) {
                    uint8_t *p = &rows[(i / 2) * 6 * kBlocks + (2 * block + i % 2) * 3];
                    for (uint32_t c = 0; c < 3; ++c) {
                        // In the random round the generator is drawn from once per byte and
                        // carries on from pass to pass, so the 128 passes do not repeat one
                        // another's input.
                        p[c] = static_cast<uint8_t>(uniform ? colour >> (8 * c) : rng());
                    }
                }
            }
            for (uint32_t s = 0; s < 2; ++s) {
                luma[s].assign(2 * 2 * kBlocks, 0xA5);
                u[s].assign(kBlocks, 0xA5);
                v[s].assign(kBlocks, 0xA5);
                uint32_t done = 0;
                for (uint32_t at = 0; at < kBlocks; at += kSteps[s]) {
                    // A block covers 6 bytes of each RGB row, 2 luma samples and 1 sample in each
                    // chroma plane, which gives the offsets; the second source row starts at 6 *
                    // kBlocks.
                    done += Bgr24RowPairToI420(&rows[6 * at], &rows[6 * kBlocks + 6 * at], &luma[s][2 * at],
                                               &luma[s][2 * kBlocks + 2 * at], &u[s][at], &v[s][at], kSteps[s]);
                }
                ASSERT_EQ(done, kBlocks);
            }
            for (uint32_t block = 0; block < kBlocks; ++block) {
                int wantY[4], uSum = 0, vSum = 0;
                for (uint32_t i = 0; i < 4; ++i) {
                    const uint8_t *p = &rows[(i / 2) * 6 * kBlocks + (2 * block + i % 2) * 3];
                    const int b = p[0], g = p[1], r = p[2];
                    // For equal pixels the formulas are evaluated once and reused, which keeps the
                    // sweep over 2^24 colours affordable.
                    if (i == 0 || !uniform) {
                        wantY[i] = yOf(r, g, b);
                        uSum += uOf(r, g, b);
                        vSum += vOf(r, g, b);
                    } else {
                        wantY[i] = wantY[0];
                    }
                }
                // Scales the single chroma value to a sum of four, so that the shift by 2 in the
                // comparison gives it back unchanged.
                if (uniform) {
                    uSum *= 4;
                    vSum *= 4;
                }
                for (uint32_t s = 0; s < 2; ++s) {
                    // Chroma is converted per pixel first and averaged afterwards, rounding down:
                    // per-pixel values 128, 128, 128 and 131 sum to 515 and give 128. Averaging
                    // the RGB values first could give another result.
                    bool right = u[s][block] == (uSum >> 2) && v[s][block] == (vSum >> 2);
                    for (uint32_t i = 0; i < 4; ++i) {
                        right = right && luma[s][(i / 2) * 2 * kBlocks + 2 * block + i % 2] == wantY[i];
                    }
                    if (!right && wrong[s]++ == 0) {
                        first[s] = "pass " + std::to_string(pass) + " block " + std::to_string(block);
                    }
                }
            }
        }
        for (uint32_t s = 0; s < 2; ++s) {
            EXPECT_EQ(wrong[s], 0U) << (uniform ? "every colour, " : "random, ") << kSteps[s]
                                    << " blocks a call, first at " << first[s];
        }
    }
}

// The RGB24 input path over a whole frame: bytes are read as B, G, R and rows top-down, so there
// is no vertical flip here, unlike RGB24 output.
TEST(ColourConvertTest, ToI420OwnRowsMatchFormulas)
{
    const uint32_t w = 64;
    const uint32_t h = 48;
    const auto rgb = Noise(w * h * 3, 3);
    std::vector<uint8_t> out(w * h * 3 / 2);
    // The 90 degrees are passed on purpose to a type that ignores rotation: the loops below
    // compare against the unturned positions.
    ASSERT_EQ(ConvertToI420(kRGB24, rgb.data(), w, h, out.data(), 0, 90, 0), static_cast<int32_t>(w * h * 3 / 2));
    for (uint32_t by = 0; by < h / 2; ++by) {
        for (uint32_t bx = 0; bx < w / 2; ++bx) {
            int uSum = 0, vSum = 0;
            for (uint32_t dy = 0; dy < 2; ++dy) {
                for (uint32_t dx = 0; dx < 2; ++dx) {
                    const uint8_t *p = &rgb[((2 * by + dy) * w + 2 * bx + dx) * 3];
                    const int b = p[0], g = p[1], r = p[2];
                    ASSERT_EQ(out[(2 * by + dy) * w + 2 * bx + dx], ((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
                    uSum += ((112 * b - 38 * r - 74 * g + 128) >> 8) + 128;
                    vSum += ((112 * r - 94 * g - 18 * b + 128) >> 8) + 128;
                }
            }
            // Each chroma byte is the truncated mean of four values already converted and offset
            // by 128, so the sum is never negative when it is shifted.
            ASSERT_EQ(out[w * h + by * (w / 2) + bx], uSum >> 2);
            ASSERT_EQ(out[w * h + w * h / 4 + by * (w / 2) + bx], vSum >> 2);
        }
    }
}

// The RGB converters against the per-pixel formulas over whole buffers, at
// every width up to 80 (so every vector step count and every tail length,
// odd widths included) and odd and even heights, on random and extreme
// frames; bytes outside the converted part must keep the fill.
TEST(ColourConvertTest, RgbConvertersMatchFormulasAtEveryWidth)
{
    // The formulas are written out again in this test so that both directions can be filled into
    // expected buffers in one place.
    auto clamp = [](int x) { return x < 0 ? 0 : (x > 255 ? 255 : x); };
    const std::vector<FrameContent> contents = FrameContents();
    for (const FrameContent &content : contents) {
        for (uint32_t h : {2U, 3U, 6U}) {
            for (uint32_t w = 2; w <= 80; ++w) {
                // The loops run many size and content combinations, so the trace is what names the
                // failing one.
                SCOPED_TRACE(std::string(content.name) + " " + std::to_string(w) + "x" + std::to_string(h));
                std::vector<uint8_t> i420(CalcBufferSize(kI420, w, h));
                std::vector<uint8_t> rgbIn(static_cast<size_t>(w) * h * 3);
                for (size_t i = 0; i < i420.size(); ++i) {
                    i420[i] = content.at(i, w * h);
                }
                for (size_t i = 0; i < rgbIn.size(); ++i) {
                    // Shifted by 7 positions and seeded differently, so that the random RGB input
                    // is not simply the I420 input over again.
                    rgbIn[i] = content.at(i + 7, w + h);
                }
                const uint8_t *yp = i420.data();
                const uint8_t *up = yp + static_cast<size_t>(w) * h;
                // Takes the V position from I420VOffset instead of repeating the division, so
                // reference and converter agree on where the plane starts at odd sizes.
                const uint8_t *vp = yp + I420VOffset(w, h);
                std::vector<uint8_t> rgb24(static_cast<size_t>(w) * h * 3, 0xA5);
                std::vector<uint8_t> argb(static_cast<size_t>(w) * h * 4, 0xA5);
                std::vector<uint8_t> yuv(CalcBufferSize(kI420, w, h), 0xA5);
                // The expected buffers begin as copies of the 0xA5 fill. Positions the loops below
                // do not set therefore demand that the converter leaves them alone.
                std::vector<uint8_t> wantRgb24 = rgb24, wantArgb = argb, wantYuv = yuv;
                for (uint32_t y = 0; y < h / 2 * 2; ++y) {
                    for (uint32_t x = 0; x < w / 2 * 2; ++x) {
                        const int Y = yp[y * w + x];
                        const int U = up[(y / 2) * (w / 2) + x / 2];
                        const int V = vp[(y / 2) * (w / 2) + x / 2];
                        const int r = clamp((298 * (Y - 16) + 409 * (V - 128) + 128) >> 8);
                        const int g = clamp((298 * (Y - 16) - 100 * (U - 128) - 208 * (V - 128) + 128) >> 8);
                        const int b = clamp((298 * (Y - 16) + 516 * (U - 128) + 128) >> 8);
                        // The flip uses the full height, odd row included. At h = 3 source rows 0
                        // and 1 land in output rows 2 and 1, and output row 0 must keep the fill.
                        uint8_t *p = &wantRgb24[((h - 1 - y) * w + x) * 3];
                        p[0] = static_cast<uint8_t>(r);
                        p[1] = static_cast<uint8_t>(g);
                        p[2] = static_cast<uint8_t>(b);
                        // BGRA rows are not flipped, so at odd heights it is the last output row
                        // that keeps the fill, not the first.
                        uint8_t *q = &wantArgb[(y * w + x) * 4];
                        q[0] = static_cast<uint8_t>(b);
                        q[1] = static_cast<uint8_t>(g);
                        q[2] = static_cast<uint8_t>(r);
                        q[3] = 255;
                    }
                }
                for (uint32_t by = 0; by < h / 2; ++by) {
                    for (uint32_t bx = 0; bx < w / 2; ++bx) {
                        int uSum = 0, vSum = 0;
                        for (uint32_t dy = 0; dy < 2; ++dy) {
                            for (uint32_t dx = 0; dx < 2; ++dx) {
                                const uint8_t *p = &rgbIn[((2 * by + dy) * w + 2 * bx + dx) * 3];
                                const int b = p[0], g = p[1], r = p[2];
                                wantYuv[(2 * by + dy) * w + 2 * bx + dx] =
                                    static_cast<uint8_t>(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
                                uSum += ((112 * b - 38 * r - 74 * g + 128) >> 8) + 128;
                                vSum += ((112 * r - 94 * g - 18 * b + 128) >> 8) + 128;
                            }
                        }
                        wantYuv[w * h + by * (w / 2) + bx] = static_cast<uint8_t>(uSum >> 2);
                        wantYuv[I420VOffset(w, h) + by * (w / 2) + bx] = static_cast<uint8_t>(vSum >> 2);
                    }
                }
                EXPECT_EQ(ConvertI420ToRGB24(i420.data(), rgb24.data(), w, h), static_cast<int32_t>(w * h * 3));
                EXPECT_EQ(ConvertFromI420(kARGB, i420.data(), w, h, argb.data(), 0, 0), static_cast<int32_t>(w * h * 4));
                // Towards I420 the return value drops the odd column but not the odd row: 5 x 3
                // gives 3 * 2 * 3 = 18. For even widths this equals w * h * 3 / 2.
                EXPECT_EQ(ConvertToI420(kRGB24, rgbIn.data(), w, h, yuv.data(), 0, 0, 0),
                          static_cast<int32_t>(h * (w / 2) * 3));
                // Whole buffers are compared, so the odd column and row are checked along with the
                // converted pixels.
                EXPECT_EQ(rgb24, wantRgb24);
                EXPECT_EQ(argb, wantArgb);
                EXPECT_EQ(yuv, wantYuv);
            }
        }
    }
}

// Covers packed 4:2:2 with and without de-interlacing, then the planar and semi-planar types,
// whose rotations are compared with libyuv.
TEST(ColourConvertTest, PackedAndPlanarToI420)
{
    const uint32_t w = 8;
    const uint32_t h = 6;
    const auto yuy2 = Noise(w * h * 2, 11);
    std::vector<uint8_t> out(w * h * 3 / 2), deint(w * h * 3 / 2);
    // Rotation is ignored.
    ASSERT_EQ(ConvertToI420(kYUY2, yuy2.data(), w, h, out.data(), 0, 90, 0), static_cast<int32_t>(w * h * 3 / 2));
    // The argument after the destination switches de-interlacing on; the same source is used so
    // that both outputs can be traced to the same rows.
    ASSERT_EQ(ConvertToI420(kYUY2, yuy2.data(), w, h, deint.data(), 1, 0, 0), static_cast<int32_t>(w * h * 3 / 2));
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            EXPECT_EQ(out[y * w + x], yuy2[y * w * 2 + x * 2]);
        }
    }
    // V starts at w x 6 + (w x 6) / 4 and comes from the upper row of a pair.
    for (uint32_t by = 0; by < h / 2; ++by) {
        for (uint32_t p = 0; p < w / 2; ++p) {
            EXPECT_EQ(out[w * 6 + by * (w / 2) + p], yuy2[2 * by * w * 2 + p * 4 + 1]);
            EXPECT_EQ(out[w * 6 + (w * 6) / 4 + by * (w / 2) + p], yuy2[2 * by * w * 2 + p * 4 + 3]);
        }
    }
    // De-interlace: lower rows are the truncated average of the upper rows
    // around them; the last pair repeats its upper row.
    for (uint32_t x = 0; x < w; ++x) {
        // Row 1 is built from source rows 0 and 2, so the source's own row 1 plays no part in it.
        EXPECT_EQ(deint[1 * w + x], (yuy2[x * 2] + yuy2[2 * w * 2 + x * 2]) >> 1);
        // Row 5 would need row 6, which does not exist in a frame of 6 rows, so row 4 is used on
        // its own.
        EXPECT_EQ(deint[5 * w + x], yuy2[4 * w * 2 + x * 2]);
        EXPECT_EQ(deint[4 * w + x], yuy2[4 * w * 2 + x * 2]);
    }
    // YV12 and semi-planar NV12 at 90 degrees match libyuv's rotation.
    const uint32_t W = 16, H = 12;
    // The same random bytes serve as YV12 and then as NV12; both layouts take W * H * 3 / 2 bytes
    // and any byte values are valid samples.
    const auto planar = Noise(W * H * 3 / 2, 5);
    std::vector<uint8_t> ours(W * H * 3 / 2), ref(W * H * 3 / 2);
    for (int rotation : {0, 90, 180, -90}) {
        const bool turned = rotation == 90 || rotation == -90;
        const uint32_t ow = turned ? H : W;
        const auto mode = rotation == -90 ? libyuv::kRotate270 : static_cast<libyuv::RotationMode>(rotation);
        // kYV12 stores V before U. Passing FOURCC_YV12 to the reference while keeping its
        // destination planes in I420 order checks that the swap happens.
        ASSERT_EQ(ConvertToI420(kYV12, planar.data(), W, H, ours.data(), 0, rotation, 0),
                  static_cast<int32_t>(W * H * 3 / 2));
        libyuv::ConvertToI420(planar.data(), planar.size(), ref.data(), ow, ref.data() + W * H, ow / 2,
                              ref.data() + W * H + W * H / 4, ow / 2, 0, 0, W, H, W, H, mode, libyuv::FOURCC_YV12);
        EXPECT_EQ(ours, ref) << rotation;
        ASSERT_EQ(ConvertToI420(kNV12SemiPlanar, planar.data(), W, H, ours.data(), 0, rotation, 0),
                  static_cast<int32_t>(W * H * 3 / 2));
        libyuv::ConvertToI420(planar.data(), planar.size(), ref.data(), ow, ref.data() + W * H, ow / 2,
                              ref.data() + W * H + W * H / 4, ow / 2, 0, 0, W, H, W, H, mode, libyuv::FOURCC_NV12);
        EXPECT_EQ(ours, ref) << rotation;
    }
    // The semi-planar type answers an unsupported angle with 0, where kYV12 answers -1.
    EXPECT_EQ(ConvertToI420(kNV12SemiPlanar, planar.data(), W, H, ours.data(), 0, 45, 0), 0);
}

// Wide rows go through the vector lane splits, with a scalar tail.
TEST(ColourConvertTest, WidePackedAndSemiPlanarRows)
{
    // 70 pixels are 35 pairs, a count that is not a multiple of 8, 16 or 32, so wide steps leave a
    // remainder for the scalar tail.
    const uint32_t w = 70, h = 4;
    for (bool lumaFirst : {true, false}) {
        const auto packed = Noise(w * h * 2, lumaFirst ? 21 : 22);
        std::vector<uint8_t> out(w * h * 3 / 2);
        ASSERT_GT(ConvertToI420(lumaFirst ? kYUY2 : kUYVY, packed.data(), w, h, out.data(), 0, 0, 0), 0);
        // Byte positions within a 4-byte group: Y U Y V when luma comes first, U Y V Y otherwise.
        // The second luma of the group is 2 bytes after the first, which x * 2 + yAt covers.
        const uint32_t yAt = lumaFirst ? 0 : 1, uAt = lumaFirst ? 1 : 0, vAt = lumaFirst ? 3 : 2;
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x) {
                ASSERT_EQ(out[y * w + x], packed[y * w * 2 + x * 2 + yAt]);
            }
        }
        for (uint32_t y = 0; y < h / 2; ++y) {
            for (uint32_t p = 0; p < w / 2; ++p) {
                // Chroma is taken from the upper row of each pair, source row 2 * y; the lower
                // row's chroma is dropped, not averaged.
                ASSERT_EQ(out[w * h + y * w / 2 + p], packed[2 * y * w * 2 + 4 * p + uAt]);
                ASSERT_EQ(out[w * h + w * h / 4 + y * w / 2 + p], packed[2 * y * w * 2 + 4 * p + vAt]);
            }
        }
    }
    // Exactly sized, so that a read past the chroma area would be caught.
    const auto nv12 = Noise(w * h * 3 / 2, 23);
    std::vector<uint8_t> ours(w * h * 3 / 2), ref(w * h * 3 / 2);
    ASSERT_GT(ConvertToI420(kNV12SemiPlanar, nv12.data(), w, h, ours.data(), 0, 0, 0), 0);
    // The interleaved chroma rows are as long as the luma rows, w bytes for w / 2 pairs, which is
    // why the source stride is w for both planes.
    libyuv::NV12ToI420(nv12.data(), w, nv12.data() + w * h, w, ref.data(), w, ref.data() + w * h, w / 2,
                       ref.data() + w * h + w * h / 4, w / 2, w, h);
    EXPECT_EQ(ours, ref);
    // The mirror's vector reversal at 70, 37 and 32 columns.
    for (uint32_t mw : {70U, 37U, 32U}) {
        // Two rows of luma plus chroma, with 2 spare bytes, since halving sizes at an odd width
        // such as 37 does not come out even.
        const auto plane = Noise(mw * 2 * 3 / 2 + 2, mw);
        std::vector<uint8_t> mirrored(plane.size());
        ASSERT_EQ(MirrorI420LeftRight(plane.data(), mirrored.data(), static_cast<int>(mw), 2), 0);
        for (uint32_t y = 0; y < 2; ++y) {
            for (uint32_t x = 0; x < mw; ++x) {
                // Only luma is compared: column x must hold the source's column mw - 1 - x of the
                // same row, so at 37 columns the middle one, 18, stays in place.
                ASSERT_EQ(mirrored[y * mw + x], plane[y * mw + mw - 1 - x]) << mw;
            }
        }
    }
}

// The packed 4:2:2 converters against the per-pixel rule over whole
// buffers: every width to 70 (every count of vector steps and every tail,
// odd widths included), odd and even heights, with and without
// de-interlacing, on random and extreme frames. The source is exactly sized
// (a read past it is a sanitizer error) and bytes the rule does not write
// (the odd column and row) must keep the fill.
TEST(ColourConvertTest, PackedToI420MatchesRuleAtEveryWidth)
{
    std::vector<FrameContent> contents = FrameContents();
    // The seed passed in is the width, so a stripe of 4 * w bytes is exactly two packed rows.
    // Consecutive row pairs are then all 0 and all 255, and de-interlacing has to average across
    // that edge: (0 + 255) >> 1 = 127.
    contents.push_back(
        {"stripes", [](size_t i, uint32_t seed) { return static_cast<uint8_t>((i / (4 * seed)) % 2 != 0 ? 255 : 0); }});
    for (const bool lumaFirst : {true, false}) {
        const uint32_t yAt = lumaFirst ? 0 : 1, uAt = lumaFirst ? 1 : 0, vAt = lumaFirst ? 3 : 2;
        for (const FrameContent &content : contents) {
            for (const int deinterlace : {0, 1}) {
                // Height 1 has no complete row pair, so nothing may be written and the return
                // value is 0; odd heights above it leave their last row unconverted.
                for (const uint32_t h : {1U, 2U, 3U, 4U, 5U, 6U}) {
                    for (uint32_t w = 1; w <= 70; ++w) {
                        SCOPED_TRACE(std::string(lumaFirst ? "YUY2 " : "UYVY ") + content.name + " " +
                                     std::to_string(w) + "x" + std::to_string(h) + " deinterlace " +
                                     std::to_string(deinterlace));
                        std::vector<uint8_t> packed(static_cast<size_t>(w) * h * 2);
                        for (size_t i = 0; i < packed.size(); ++i) {
                            packed[i] = content.at(i, w);
                        }
                        std::vector<uint8_t> out(CalcBufferSize(kI420, w, h), 0xA5);
                        std::vector<uint8_t> want = out;
                        const auto luma = [&](uint32_t y, uint32_t x) { return packed[(y * w + x) * 2 + yAt]; };
                        for (uint32_t y = 0; y + 1 < h; y += 2) {
                            // The averaging partner is the upper row of the next pair, but only if
                            // that pair is complete. At h = 6, y = 2 uses row 4; at h = 5 it falls
                            // back to row 2 itself, and the lone row 4 is not read.
                            const uint32_t next = y + 3 < h ? y + 2 : y;
                            for (uint32_t x = 0; x < w / 2 * 2; ++x) {
                                want[y * w + x] = luma(y, x);
                                // The sum of two bytes is formed as int, so it cannot wrap before
                                // the shift; if next equals y the average is simply the upper row.
                                want[(y + 1) * w + x] = deinterlace != 0
                                                            ? static_cast<uint8_t>((luma(y, x) + luma(next, x)) >> 1)
                                                            : luma(y + 1, x);
                            }
                            for (uint32_t p = 0; p < w / 2; ++p) {
                                // Chroma rows are w / 2 bytes apart, rounded down, so at odd
                                // widths the last column contributes no sample.
                                want[I420UOffset(w, h) + y / 2 * (w / 2) + p] = packed[y * w * 2 + 4 * p + uAt];
                                want[I420VOffset(w, h) + y / 2 * (w / 2) + p] = packed[y * w * 2 + 4 * p + vAt];
                            }
                        }
                        // Here the count drops the odd row but keeps the odd column: 5 x 3 gives 5
                        // * 1 * 3 = 15. The RGB24 path rounds the other way, dropping the column
                        // and keeping the row.
                        ASSERT_EQ(ConvertToI420(lumaFirst ? kYUY2 : kUYVY, packed.data(), w, h, out.data(),
                                                deinterlace, 0, 0),
                                  static_cast<int32_t>(w * (h / 2) * 3));
                        ASSERT_EQ(out, want);
                    }
                }
            }
        }
    }
}

// The one-pass row step on its own, on rows at a stride with padding (odd
// pads leave every row unaligned) into output rows with padding: the pairs
// it reports as done follow the rule, and it writes nothing else (the
// caller's portable loops own the rest). On a processor with SSSE3 it must
// leave fewer than 8 pairs, so the vector steps are what is checked.
TEST(ColourConvertTest, PackedRowStepOnStridedRows)
{
    // Decides at run time how strict the test is. Without SSSE3 the step may report fewer pairs,
    // even none, and only what it reports is checked.
    const bool vector = __builtin_cpu_supports("ssse3") != 0;
    for (const Packed422Layout layout : {Packed422Layout::kYuy2, Packed422Layout::kUyvy}) {
        const uint32_t yAt = layout == Packed422Layout::kYuy2 ? 0 : 1;
        // Follows from the luma position: with luma at byte 0 the chroma is at 1 and 3, with luma
        // at byte 1 it is at 0 and 2.
        const uint32_t uAt = 1 - yAt, vAt = 3 - yAt;
        for (const bool average : {false, true}) {
            for (const uint32_t pad : {0U, 1U, 13U, 64U}) {
                // Zero pairs is included: the step must then report 0 and leave the output rows as
                // they were.
                for (uint32_t pairs = 0; pairs <= 70; ++pairs) {
                    SCOPED_TRACE(std::to_string(pairs) + " pairs, pad " + std::to_string(pad) +
                                 (average ? " averaged" : ""));
                    const size_t rowBytes = 4 * pairs;
                    const size_t stride = rowBytes + pad;
                    // Two rows, the second ending at the buffer's end.
                    const auto source = Noise(stride + rowBytes, 100 + pairs + pad);
                    const uint8_t *upper = source.data();
                    const uint8_t *lower = upper + stride;
                    const size_t lumaStride = 2 * pairs + pad;
                    // The output rows carry the same padding as the source, so a vector store that
                    // runs beyond the row end changes the fill and is caught.
                    std::vector<uint8_t> lumaRows(2 * lumaStride, 0xA5), u(pairs + pad, 0xA5), v(pairs + pad, 0xA5);
                    auto wantLuma = lumaRows;
                    auto wantU = u, wantV = v;
                    // The return value is the contract between this step and its caller: pairs
                    // below it are finished, and the rest must be untouched for the caller to
                    // convert.
                    const uint32_t done = Packed422RowPairToI420(upper, lower, lumaRows.data(),
                                                                 lumaRows.data() + lumaStride, u.data(), v.data(),
                                                                 pairs, layout, average);
                    ASSERT_LE(done, pairs);
                    if (vector) {
                        // At 70 pairs this demands at least 63 done; a step that gave up early
                        // would pass the content checks but fail here.
                        ASSERT_LT(pairs - done, 8U);
                    }
                    // Expectations are written only up to done. Pairs beyond it keep the fill in
                    // the expected rows, so partly written leftovers count as errors.
                    for (uint32_t x = 0; x < 2 * done; ++x) {
                        const uint8_t top = upper[2 * x + yAt];
                        const uint8_t bottom = lower[2 * x + yAt];
                        wantLuma[x] = top;
                        // With averaging the second output row is the mean of the two rows passed
                        // in, while the first stays a plain copy of the upper one.
                        wantLuma[lumaStride + x] = average ? static_cast<uint8_t>((top + bottom) >> 1) : bottom;
                    }
                    for (uint32_t p = 0; p < done; ++p) {
                        wantU[p] = upper[4 * p + uAt];
                        wantV[p] = upper[4 * p + vAt];
                    }
                    ASSERT_EQ(lumaRows, wantLuma);
                    ASSERT_EQ(u, wantU);
                    ASSERT_EQ(v, wantV);
                }
            }
        }
    }
}

TEST(ColourConvertTest, ColourPoints)
{
    struct Case {
        uint8_t y, u, v;
        int r, g, b;
    };
    // The third case shows the clamp at work: V 100 is 28 below neutral, so red is -45 before
    // clamping and becomes 0, while green is (208 * 28 + 128) >> 8 = 23.
    const Case cases[] = {{16, 128, 128, 0, 0, 0}, {235, 128, 128, 255, 255, 255}, {16, 128, 100, 0, 23, 0}};
    for (const Case &c : cases) {
        // The smallest complete I420 frame, 2 x 2: four luma bytes, one U and one V.
        std::vector<uint8_t> frame = {c.y, c.y, c.y, c.y, c.u, c.v};
        uint8_t rgb[12] = {};
        ASSERT_EQ(ConvertI420ToRGB24(frame.data(), rgb, 2, 2), 12);
        EXPECT_EQ(rgb[0], c.r);
        EXPECT_EQ(rgb[1], c.g);
        EXPECT_EQ(rgb[2], c.b);
    }
    // A 2 x 2 picture's top row lands in the second output row.
    std::vector<uint8_t> frame = {235, 235, 16, 16, 128, 128};
    uint8_t rgb[12] = {};
    ConvertI420ToRGB24(frame.data(), rgb, 2, 2);
    // Output rows are 6 bytes long, so index 6 starts the second one. It holds the white top row,
    // and index 0 holds the black bottom row.
    EXPECT_EQ(rgb[6], 255);
    EXPECT_EQ(rgb[0], 0);
}

// Ties the type names here to libyuv's: kBGRA matches ARGB and kRGBA matches ABGR. Libyuv names a
// format by its little-endian 32-bit word, so its ARGB lies in memory as B, G, R, A.
TEST(ColourConvertTest, RgbaAndBgraThroughLibyuv)
{
    const uint32_t w = 64, h = 48;
    const auto source = Noise(w * h * 3 / 2, 9);
    std::vector<uint8_t> ours(w * h * 4), ref(w * h * 4);
    ASSERT_EQ(ConvertFromI420(kBGRA, source.data(), w, h, ours.data(), 0, 0), static_cast<int32_t>(w * h * 4));
    libyuv::I420ToARGB(source.data(), w, source.data() + w * h, w / 2, source.data() + w * h + w * h / 4, w / 2,
                       ref.data(), w * 4, w, h);
    EXPECT_EQ(ours, ref);
    ASSERT_EQ(ConvertFromI420(kRGBA, source.data(), w, h, ours.data(), 0, 0), static_cast<int32_t>(w * h * 4));
    libyuv::I420ToABGR(source.data(), w, source.data() + w * h, w / 2, source.data() + w * h + w * h / 4, w / 2,
                       ref.data(), w * 4, w, h);
    EXPECT_EQ(ours, ref);
    std::vector<uint8_t> i420(w * h * 3 / 2), refI420(w * h * 3 / 2);
    // The input is the reference picture just made by I420ToABGR. The 90 degrees have no effect
    // for this type, since the result must equal an unrotated libyuv conversion.
    ASSERT_EQ(ConvertToI420(kRGBA, ref.data(), w, h, i420.data(), 0, 90, 0), static_cast<int32_t>(w * h * 3 / 2));
    libyuv::ABGRToI420(ref.data(), w * 4, refI420.data(), w, refI420.data() + w * h, w / 2,
                       refI420.data() + w * h + w * h / 4, w / 2, w, h);
    EXPECT_EQ(i420, refI420);
    // Odd sizes would make libyuv read past the I420 frame: refused.
    EXPECT_EQ(ConvertFromI420(kBGRA, source.data(), 63, 47, ours.data(), 0, 0), -1);
    EXPECT_EQ(ConvertFromI420(kRGBA, source.data(), 64, 47, ours.data(), 0, 0), -1);
    // YV12 from I420 swaps the chroma planes.
    std::vector<uint8_t> yv12(w * h * 3 / 2);
    ASSERT_EQ(ConvertFromI420(kYV12, source.data(), w, h, yv12.data(), 0, 0), static_cast<int32_t>(w * h * 3 / 2));
    // The first byte after luma is the first V sample of the I420 source, which stood a quarter of
    // w * h further on.
    EXPECT_EQ(yv12[w * h], source[w * h + w * h / 4]);
}

// Mirroring twice must give the picture back, at even and odd widths and with an odd height, both
// into a second buffer and in place.
TEST(ColourConvertTest, MirrorsTwiceRestore)
{
    for (uint32_t w : {6U, 7U, 10U}) {
        const uint32_t h = 5;
        const auto source = Noise(w * h * 3 / 2 + 4, w);
        std::vector<uint8_t> once(source.size()), twice(source.size()), inPlace = source;
        ASSERT_EQ(MirrorI420LeftRight(source.data(), once.data(), static_cast<int>(w), static_cast<int>(h)), 0);
        EXPECT_EQ(once[0], source[w - 1]);
        ASSERT_EQ(MirrorI420LeftRight(once.data(), twice.data(), static_cast<int>(w), static_cast<int>(h)), 0);
        // The comparison between separate buffers covers the luma plane only; the in-place pass
        // below compares the complete buffer, chroma and spare bytes included.
        EXPECT_TRUE(std::equal(source.begin(), source.begin() + w * h, twice.begin())) << w;
        // Source and destination are the same buffer, so the mirror has to read both ends of a row
        // before it overwrites either one.
        ASSERT_EQ(MirrorI420LeftRight(inPlace.data(), inPlace.data(), static_cast<int>(w), static_cast<int>(h)), 0);
        EXPECT_EQ(inPlace[0], source[w - 1]);
        ASSERT_EQ(MirrorI420LeftRight(inPlace.data(), inPlace.data(), static_cast<int>(w), static_cast<int>(h)), 0);
        EXPECT_EQ(inPlace, source);
        ASSERT_EQ(MirrorI420UpDown(source.data(), once.data(), w, h), 0);
        EXPECT_EQ(once[0], source[(h - 1) * w]);
        // With 5 rows the middle one, row 2, is its own mirror image and must come through
        // unchanged.
        EXPECT_EQ(once[2 * w + 1], source[2 * w + 1]);
        ASSERT_EQ(MirrorI420UpDown(once.data(), once.data(), w, h), 0);
        EXPECT_TRUE(std::equal(source.begin(), source.begin() + w * h, once.begin()));
    }
    uint8_t b[6] = {};
    // A zero width or height is refused with -1, in contrast to the 0 that marks success for the
    // mirrors; the converters instead return a byte count on success.
    EXPECT_EQ(MirrorI420LeftRight(b, b, 0, 2), -1);
    EXPECT_EQ(MirrorI420UpDown(b, b, 2, 0), -1);
}

}  // namespace
}  // namespace vme_engine
