#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "support/securec.h"

namespace {

using MemcpyFn = int (*)(void *, size_t, const void *, size_t);
using MemsetFn = int (*)(void *, size_t, int, size_t);

constexpr uint8_t kGuard = 0xA5;

struct CopyFamily {
    const char *name;
    MemcpyFn fn;
};

class MemcpyFamilyTest : public ::testing::TestWithParam<CopyFamily> {};

// Every exported copy variant must give exactly memcpy_s's results for
// every failing argument and for the successful paths.
TEST_P(MemcpyFamilyTest, ChecksInOrderAndResetRules)
{
    const MemcpyFn copy = GetParam().fn;
    std::array<uint8_t, 16> dst{};
    const std::array<uint8_t, 16> src{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

    // Capacity 0 wins over everything, even a zero-length copy.
    dst.fill(kGuard);
    EXPECT_EQ(copy(dst.data(), 0, src.data(), 0), 34);
    EXPECT_EQ(dst[0], kGuard);

    // Null destination: untouched, 22.
    EXPECT_EQ(copy(nullptr, 16, src.data(), 4), 22);

    // Null source: the whole capacity is zeroed, 150.
    dst.fill(kGuard);
    EXPECT_EQ(copy(dst.data(), 16, nullptr, 0), 150);
    for (uint8_t b : dst) {
        EXPECT_EQ(b, 0);
    }

    // 9 bytes into 8: the 8 bytes are zeroed, the 9th is never touched.
    dst.fill(kGuard);
    EXPECT_EQ(copy(dst.data(), 8, src.data(), 9), 162);
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(dst[i], 0) << i;
    }
    EXPECT_EQ(dst[8], kGuard);

    // Success copies exactly count bytes.
    dst.fill(kGuard);
    EXPECT_EQ(copy(dst.data(), 16, src.data(), 5), 0);
    EXPECT_EQ(0, std::memcmp(dst.data(), src.data(), 5));
    EXPECT_EQ(dst[5], kGuard);

    // count 0 with a valid capacity is a successful no-op.
    dst.fill(kGuard);
    EXPECT_EQ(copy(dst.data(), 16, src.data(), 0), 0);
    EXPECT_EQ(dst[0], kGuard);
}

TEST_P(MemcpyFamilyTest, OverlapResetsButSamePointerSucceeds)
{
    const MemcpyFn copy = GetParam().fn;
    std::array<uint8_t, 32> buf{};
    for (size_t i = 0; i < buf.size(); ++i) {
        buf[i] = static_cast<uint8_t>(i + 1);
    }
    // 8 bytes from buf to buf + 2 with capacity 16: overlap zeroes the 16
    // destination bytes.
    EXPECT_EQ(copy(buf.data() + 2, 16, buf.data(), 8), 182);
    for (size_t i = 2; i < 18; ++i) {
        EXPECT_EQ(buf[i], 0) << i;
    }
    EXPECT_EQ(buf[1], 2);
    EXPECT_EQ(buf[18], 19);

    // Same pointer: nothing changes.
    std::array<uint8_t, 4> same{9, 8, 7, 6};
    EXPECT_EQ(copy(same.data(), 4, same.data(), 4), 0);
    EXPECT_EQ(same, (std::array<uint8_t, 4>{9, 8, 7, 6}));

    // Adjacent ranges do not overlap.
    std::array<uint8_t, 8> adj{1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(copy(adj.data() + 4, 4, adj.data(), 4), 0);
    EXPECT_EQ(adj, (std::array<uint8_t, 8>{1, 2, 3, 4, 1, 2, 3, 4}));
}

INSTANTIATE_TEST_SUITE_P(Variants, MemcpyFamilyTest,
                         ::testing::Values(CopyFamily{"memcpy_s", &memcpy_s},
                                           CopyFamily{"memcpy_sOptAsm", &memcpy_sOptAsm},
                                           CopyFamily{"memcpy_sOptTc", &memcpy_sOptTc}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(MemcpyOptTc, SkipsOnlyTheCapacityLimitForValidCopies)
{
    std::array<uint8_t, 8> dst{};
    dst.fill(kGuard);
    EXPECT_EQ(memcpy_s(dst.data(), size_t{0x80000000}, dst.data() + 4, 1), 34);
    EXPECT_EQ(memcpy_sOptAsm(dst.data(), size_t{0x80000000}, dst.data() + 4, 1), 34);
    EXPECT_EQ(dst[0], kGuard);
    const std::array<uint8_t, 4> src{1, 2, 3, 4};
    // A compile-time capacity above the limit is not checked on the fast path.
    EXPECT_EQ(memcpy_sOptTc(dst.data(), size_t{0x80000000}, src.data(), 4), 0);
    EXPECT_EQ(dst[3], 4);
    EXPECT_EQ(memcpy_s(dst.data(), size_t{0x80000000}, src.data(), 4), 34);
}

TEST(Memmove, MovesOverlappingRanges)
{
    std::array<uint8_t, 32> buf{};
    for (size_t i = 0; i < buf.size(); ++i) {
        buf[i] = static_cast<uint8_t>(i + 1);
    }
    EXPECT_EQ(memmove_s(buf.data() + 2, 16, buf.data(), 8), 0);
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(buf[i + 2], i + 1);
    }
    EXPECT_EQ(memmove_s(buf.data(), 0, buf.data(), 0), 34);
    EXPECT_EQ(memmove_s(nullptr, 4, buf.data(), 1), 22);
    buf.fill(kGuard);
    EXPECT_EQ(memmove_s(buf.data(), 4, nullptr, 1), 150);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(buf[3], 0);
    EXPECT_EQ(buf[4], kGuard);
    buf.fill(kGuard);
    EXPECT_EQ(memmove_s(buf.data(), 4, buf.data() + 8, 5), 162);
    EXPECT_EQ(buf[3], 0);
    EXPECT_EQ(buf[4], kGuard);
    EXPECT_EQ(memmove_s(buf.data(), 4, buf.data(), 4), 0);
}

struct SetFamily {
    const char *name;
    MemsetFn fn;
};

class MemsetFamilyTest : public ::testing::TestWithParam<SetFamily> {};

TEST_P(MemsetFamilyTest, ResultsAndFill)
{
    const MemsetFn fill = GetParam().fn;
    std::array<uint8_t, 16> dst{};
    dst.fill(kGuard);
    // Capacity 0 with count 0 is the one accepted zero capacity.
    EXPECT_EQ(fill(dst.data(), 0, 0x11, 0), 0);
    EXPECT_EQ(dst[0], kGuard);
    EXPECT_EQ(fill(nullptr, 0, 0x11, 0), 34);
    EXPECT_EQ(fill(nullptr, 8, 0x11, 1), 22);
    // 9 into 8: all 8 bytes take the fill value.
    EXPECT_EQ(fill(dst.data(), 8, 0x1122, 9), 162);
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(dst[i], 0x22) << i;
    }
    EXPECT_EQ(dst[8], kGuard);
    EXPECT_EQ(fill(dst.data(), 16, 0x33, 3), 0);
    EXPECT_EQ(dst[2], 0x33);
    EXPECT_EQ(dst[3], 0x22);
}

INSTANTIATE_TEST_SUITE_P(Variants, MemsetFamilyTest,
                         ::testing::Values(SetFamily{"memset_s", &memset_s},
                                           SetFamily{"memset_sOptAsm", &memset_sOptAsm},
                                           SetFamily{"memset_sOptTc", &memset_sOptTc}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(MemsetOptTc, SkipsOnlyTheCapacityLimit)
{
    std::array<uint8_t, 4> dst{};
    EXPECT_EQ(memset_sOptTc(dst.data(), size_t{0x80000000}, 7, 4), 0);
    EXPECT_EQ(dst[3], 7);
    EXPECT_EQ(memset_s(dst.data(), size_t{0x80000000}, 7, 4), 34);
}

}  // namespace

namespace {

// Every length around the short-copy boundaries must copy exactly count
// bytes, whatever the alignment, and touch nothing behind them.
TEST(MemcpyLengths, ExactBytesForEveryShortLengthAndAlignment)
{
    for (MemcpyFn copy : {&memcpy_s, &memcpy_sOptAsm, &memcpy_sOptTc}) {
        for (size_t offset = 0; offset < 8; ++offset) {
            for (size_t count = 0; count <= 300; ++count) {
                std::array<uint8_t, 320> src{};
                std::array<uint8_t, 320> dst{};
                for (size_t i = 0; i < src.size(); ++i) {
                    src[i] = static_cast<uint8_t>(i * 7 + 1);
                }
                dst.fill(kGuard);
                ASSERT_EQ(copy(dst.data() + offset, 310, src.data() + 3, count), 0);
                for (size_t i = 0; i < dst.size(); ++i) {
                    const bool inside = i >= offset && i < offset + count;
                    const uint8_t want = inside ? src[3 + i - offset] : kGuard;
                    ASSERT_EQ(dst[i], want) << "count " << count << " offset " << offset << " byte " << i;
                }
            }
        }
    }
}

}  // namespace
