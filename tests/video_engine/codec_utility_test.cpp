// Codec helpers of the video engine runtime: NAL layer marking, start codes,
// I420 padding and aligned allocation.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "trace_capture.h"
#include "video_engine/common/aligned_memory.h"
#include "video_engine/common/codec_utility.h"

namespace {

// The layer sits in bits 5 and 6 of the NAL byte and the unit type in the low five. 0x61 is type 1
// with layer 3: the layer becomes 2, which gives 0x41, and the call returns 2. Types 5, 7 and 8
// keep their byte and return 3.
TEST(VideoCodecUtility, NalLayerMarkingTable)
{
    struct Row {
        uint8_t byte;
        int32_t result;
        uint8_t after;
        bool traced;
    };
    const Row rows[] = {
        {0x65, 3, 0x65, false},  // IDR slice: left alone
        {0x67, 3, 0x67, false},  // sequence parameter set
        {0x68, 3, 0x68, false},  // picture parameter set
        {0x41, 2, 0x41, false},  // already layer 2
        {0x61, 2, 0x41, true},   // layer 3 traced, marked
        {0x01, 2, 0x41, true},   // layer 0
        {0x21, 2, 0x41, true},   // layer 1
        {0x81, 2, 0xC1, true},   // forbidden bit kept
    };
    vme_test::TraceCapture capture(2);
    for (const Row &row : rows) {
        SCOPED_TRACE(static_cast<int>(row.byte));
        // Rows share message text: 0x01 and 0x81 both log layer 0, so a line left from the first
        // would hide a missing one for the second.
        capture.Clear();
        uint8_t buffer[3] = {0x00, row.byte, 0xAA};
        EXPECT_EQ(vme_engine::SetHardEncoderLayerIdTo2(buffer, sizeof(buffer), 1), row.result);
        EXPECT_EQ(buffer[1], row.after);
        EXPECT_EQ(buffer[0], 0x00);
        EXPECT_EQ(buffer[2], 0xAA);
        ASSERT_TRUE(capture.Flush());
        char expected[64];
        snprintf(expected, sizeof(expected), "curLayerId:%u", (row.byte & 0x60) >> 5);
        EXPECT_EQ(!capture.Matching(expected).empty(), row.traced);
    }
    uint8_t buffer[2] = {0x61, 0x61};
    capture.Clear();
    EXPECT_EQ(vme_engine::SetHardEncoderLayerIdTo2(nullptr, 2, 0), 0);
    // Index 2 equals the length and is one past the last byte, so it is refused like the null
    // buffer: result 0 and one message per call.
    EXPECT_EQ(vme_engine::SetHardEncoderLayerIdTo2(buffer, 2, 2), 0);
    EXPECT_EQ(buffer[0], 0x61);
    EXPECT_EQ(capture.Matching("No enough data").size(), 2u);
}

// The code has to stand at the very start: 00 00 01 gives 3 and 00 00 00 01 gives 4. Three zero
// bytes are not enough, since the fourth byte decides, and 00 01 00 01 has no second zero.
TEST(VideoCodecUtility, StartCodeLengthTable)
{
    struct Row {
        std::vector<uint8_t> bytes;
        int32_t expected;
    };
    const Row rows[] = {
        {{0x00, 0x00, 0x01, 0x65}, 3}, {{0x00, 0x00, 0x00, 0x01}, 4}, {{0x00, 0x00}, -1},
        {{0x00, 0x00, 0x01}, 3},       {{0x00, 0x00, 0x00}, -1},       {{0x00, 0x01, 0x00, 0x01}, -1},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(vme_engine::GetStartCodeLength(row.bytes.data(), static_cast<uint32_t>(row.bytes.size())),
                  row.expected);
    }
    EXPECT_EQ(vme_engine::GetStartCodeLength(nullptr, 4), -1);
}

// An I420 picture whose every byte tells its plane and position.
std::vector<uint8_t> Picture(uint32_t width, uint32_t height)
{
    std::vector<uint8_t> picture(width * height * 3 / 2);
    for (size_t i = 0; i < picture.size(); ++i) {
        // The values run from 1 to 251, so picture bytes never equal the black luma fill of 0. A
        // row of 100 or 64 bytes is not a multiple of 251, so a copy taken from the neighbouring
        // row shows.
        picture[i] = static_cast<uint8_t>(1 + i % 251);
    }
    return picture;
}

TEST(VideoCodecUtility, AlignYuvI420PadsCentredAndTopAligned)
{
    const uint32_t inW = 100;
    const uint32_t inH = 50;
    const uint32_t outW = 128;
    const uint32_t outH = 50;
    const auto source = Picture(inW, inH);
    std::vector<uint8_t> y(outW * outH, 0xEE);
    std::vector<uint8_t> u(outW * outH / 4, 0xEE);
    std::vector<uint8_t> v(outW * outH / 4, 0xEE);
    ASSERT_EQ(vme_engine::AlignYuvI420Buffer(source.data(), inW, inH, y.data(), u.data(), v.data(), outW, outH), 0);
    for (uint32_t row = 0; row < outH; ++row) {
        for (uint32_t col = 0; col < outW; ++col) {
            // The spare 128 - 100 = 28 columns are split in two, so the picture covers columns 14
            // to 113 and the rest is 0. Chroma has half of that: a margin of 7, with the picture
            // in columns 7 to 56.
            const uint8_t expected = col >= 14 && col < 114 ? source[row * inW + col - 14] : 0;
            ASSERT_EQ(y[row * outW + col], expected) << "Y row " << row << " column " << col;
        }
    }
    const uint8_t *planes[2] = {u.data(), v.data()};
    const size_t offsets[2] = {inW * inH, inW * inH * 5 / 4};
    for (int p = 0; p < 2; ++p) {
        for (uint32_t row = 0; row < outH / 2; ++row) {
            for (uint32_t col = 0; col < outW / 2; ++col) {
                const uint8_t expected =
                    row < inH / 2 && col >= 7 && col < 57 ? source[offsets[p] + row * (inW / 2) + col - 7] : 128;
                ASSERT_EQ(planes[p][row * (outW / 2) + col], expected) << "plane " << p << " row " << row;
            }
        }
    }
    // Taller output: rows below the picture are black.
    std::vector<uint8_t> y2(128 * 60);
    std::vector<uint8_t> u2(128 * 60 / 4);
    std::vector<uint8_t> v2(128 * 60 / 4);
    ASSERT_EQ(vme_engine::AlignYuvI420Buffer(source.data(), inW, inH, y2.data(), u2.data(), v2.data(), 128, 60), 0);
    // Luma row 55 and chroma row 28 lie below the picture's 50 and 25 rows. Row 10 of the output
    // equals row 10 of the source, which shows that spare height is added at the bottom and not
    // split.
    EXPECT_EQ(y2[55 * 128 + 50], 0);
    EXPECT_EQ(u2[28 * 64 + 30], 128);
    EXPECT_EQ(y2[10 * 128 + 14], source[10 * inW]);
}

TEST(VideoCodecUtility, AlignYuvI420SameSizeCopiesAndRefusals)
{
    const auto source = Picture(64, 4);
    std::vector<uint8_t> y(64 * 4);
    std::vector<uint8_t> u(64);
    std::vector<uint8_t> v(64);
    ASSERT_EQ(vme_engine::AlignYuvI420Buffer(source.data(), 64, 4, y.data(), u.data(), v.data(), 64, 4), 0);
    EXPECT_TRUE(std::equal(y.begin(), y.end(), source.begin()));
    EXPECT_TRUE(std::equal(u.begin(), u.end(), source.begin() + 256));
    EXPECT_TRUE(std::equal(v.begin(), v.end(), source.begin() + 320));

    vme_test::TraceCapture capture(1);
    struct Row {
        uint32_t outW;
        uint32_t outH;
        bool nullPlane;
        int32_t expected;
        const char *text;
    };
    const Row rows[] = {
        {32, 4, false, -1, "outputWidth must > inputWidth"},
        {64, 2, false, -1, "outputWidth must > inputWidth"},
        {96, 4, false, -2, "must 64 align"},
        {128, 5, false, -2, "must 64 align"},
        {64, 4, true, -3, "buffer is NULL"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        capture.Clear();
        // The planes hold 64 by 4, so a larger size such as 128 by 5 has to be refused before
        // anything is written. In the last row the size is right, which leaves the null plane as
        // the cause.
        EXPECT_EQ(vme_engine::AlignYuvI420Buffer(source.data(), 64, 4, y.data(), row.nullPlane ? nullptr : u.data(),
                                                 v.data(), row.outW, row.outH),
                  row.expected);
        EXPECT_EQ(capture.Matching(row.text).size(), 1u);
    }
}

// An allocator that hands out blocks starting at a chosen distance from a
// 16-byte boundary and checks that each comes back.
std::map<void *, void *> g_blocks;  // block given out -> real allocation
size_t g_shift = 0;

void *ShiftedAllocate(size_t size)
{
    // The 32 spare bytes leave room for a shift of up to 15. free needs the address that malloc
    // returned, so the map keeps it under the shifted one.
    auto *real = static_cast<uint8_t *>(malloc(size + 32));
    uint8_t *block = real + g_shift;
    g_blocks[block] = real;
    return block;
}

void ShiftedRelease(void *block)
{
    auto found = g_blocks.find(block);
    // A second release of the same block fails here too, because the entry is erased below. The
    // macro returns on failure, which a void function allows, so end() is not dereferenced.
    ASSERT_NE(found, g_blocks.end()) << "freed a pointer that was not handed out";
    free(found->second);
    g_blocks.erase(found);
}

TEST(VideoCodecUtility, AlignedAllocation)
{
    void *zero = vme_engine::AlignedMalloc(0);
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(zero) % 16, 0u);
    vme_engine::AlignedFree(zero);
    vme_engine::AlignedFree(nullptr);
    EXPECT_EQ(vme_engine::AlignedMalloc(0x7FFFFFF0), nullptr);
    EXPECT_EQ(vme_engine::VideoMalloc(0), nullptr);
    void *frame = vme_engine::VideoMalloc(640 * 480 * 3 / 2);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(frame) % 16, 0u);
    std::memset(frame, 0x10, 640 * 480 * 3 / 2);
    vme_engine::VideoFree(frame);

    // Every distance to the boundary: offsets 16 down to 1.
    vme_engine::SetAlignedAllocatorForTest(&ShiftedAllocate, &ShiftedRelease);
    std::set<int> offsets;
    for (size_t shift = 0; shift < 16; ++shift) {
        g_shift = shift;
        auto *pointer = static_cast<uint8_t *>(vme_engine::AlignedMalloc(100));
        ASSERT_NE(pointer, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(pointer) % 16, 0u);
        // The byte before the pointer holds the distance back to the start of the block. With
        // malloc's block on a 16-byte boundary, a shift of 4 gives 12, a shift of 15 gives 1 and a
        // shift of 0 gives 16, not 0, since that byte has to fit in front.
        offsets.insert(pointer[-1]);
        std::memset(pointer, 0x5A, 100);
        vme_engine::AlignedFree(pointer);
    }
    vme_engine::SetAlignedAllocatorForTest(nullptr, nullptr);
    EXPECT_TRUE(g_blocks.empty());
    EXPECT_EQ(offsets.size(), 16u);
    EXPECT_EQ(*offsets.begin(), 1);
    EXPECT_EQ(*offsets.rbegin(), 16);
}

}  // namespace
