// Emulation-prevention removal: the in-place form and the copying form
// under both zero-run rules, on fixed cases and against a byte-by-byte model
// on random payloads, short and dense or long with sparse zero runs.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "h26x_syntax/h26x_rbsp.h"

namespace {

using dodada::h26x::H26X_RbspCopy;
using dodada::h26x::H26X_RbspInPlace;
using dodada::h26x::H26xEpbRule;

using Bytes = std::vector<uint8_t>;

Bytes InPlace(Bytes bytes)
{
    const int32_t kept = H26X_RbspInPlace(bytes.data(), static_cast<int32_t>(bytes.size()));
    bytes.resize(static_cast<size_t>(kept));
    return bytes;
}

Bytes Copy(const Bytes &bytes, H26xEpbRule rule)
{
    Bytes out(bytes.size() + 1, 0xEE);
    const int32_t written = H26X_RbspCopy(bytes.data(), static_cast<int32_t>(bytes.size()), out.data(), rule);
    out.resize(static_cast<size_t>(written));
    return out;
}

// The byte-by-byte model: a 03 goes when the zeros counted since the last
// non-zero byte or dropped 03 are two (orMore: two or more).
Bytes Model(const Bytes &in, bool orMore)
{
    Bytes out;
    int zeros = 0;
    for (const uint8_t b : in) {
        if (b == 0x03 && (zeros == 2 || (orMore && zeros > 2))) {
            zeros = 0;
            continue;
        }
        out.push_back(b);
        zeros = b == 0 ? zeros + 1 : 0;
    }
    return out;
}

struct Case {
    const char *name;
    Bytes in;
    Bytes exactlyTwo;  // in place and copied under the exactly-two rule
    Bytes twoOrMore;   // copied under the two-or-more rule
};

TEST(H26xRbsp, RemovesThe03BehindTwoZerosUnderEachRule)
{
    const Case cases[] = {
        {"none", {0x67, 0x42, 0x00, 0x1E}, {0x67, 0x42, 0x00, 0x1E}, {0x67, 0x42, 0x00, 0x1E}},
        {"at the start", {0x00, 0x00, 0x03, 0x01}, {0x00, 0x00, 0x01}, {0x00, 0x00, 0x01}},
        {"at the end", {0x25, 0x00, 0x00, 0x03}, {0x25, 0x00, 0x00}, {0x25, 0x00, 0x00}},
        {"two in a row", {0x00, 0x00, 0x03, 0x00, 0x00, 0x03, 0x00}, {0x00, 0x00, 0x00, 0x00, 0x00},
         {0x00, 0x00, 0x00, 0x00, 0x00}},
        // The byte behind a removed 03 is kept even when it is a 03.
        {"03 behind a removed one", {0x00, 0x00, 0x03, 0x03, 0x10}, {0x00, 0x00, 0x03, 0x10},
         {0x00, 0x00, 0x03, 0x10}},
        // A removed 03 restarts the zero count.
        {"zeros across the removal", {0x00, 0x00, 0x03, 0x00, 0x03}, {0x00, 0x00, 0x00, 0x03},
         {0x00, 0x00, 0x00, 0x03}},
        {"one zero", {0x11, 0x00, 0x03, 0x00}, {0x11, 0x00, 0x03, 0x00}, {0x11, 0x00, 0x03, 0x00}},
        // Three zeros: only the two-or-more rule drops the 03.
        {"three zeros", {0x80, 0x00, 0x00, 0x00, 0x03, 0x44}, {0x80, 0x00, 0x00, 0x00, 0x03, 0x44},
         {0x80, 0x00, 0x00, 0x00, 0x44}},
        {"03 not behind zeros", {0x03, 0x03, 0x00, 0x03}, {0x03, 0x03, 0x00, 0x03}, {0x03, 0x03, 0x00, 0x03}},
        // The scan steps over a stretch of high bytes; the 03 sits at each
        // offset behind it.
        {"after high bytes +0", {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x03, 0x05}, {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x05},
         {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x05}},
        {"after high bytes +1", {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x03}, {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00},
         {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
        {"after high bytes +2", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x03, 0x00},
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00}},
        {"short", {0x00, 0x00}, {0x00, 0x00}, {0x00, 0x00}},
        {"empty", {}, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(InPlace(c.in), c.exactlyTwo);
        EXPECT_EQ(Copy(c.in, H26xEpbRule::kExactlyTwoZeros), c.exactlyTwo);
        EXPECT_EQ(Copy(c.in, H26xEpbRule::kTwoOrMoreZeros), c.twoOrMore);
    }
}

void ExpectAsTheModel(const Bytes &bytes, int round)
{
    const Bytes exactlyTwo = Model(bytes, false);
    ASSERT_EQ(InPlace(bytes), exactlyTwo) << "round " << round;
    ASSERT_EQ(Copy(bytes, H26xEpbRule::kExactlyTwoZeros), exactlyTwo) << "round " << round;
    ASSERT_EQ(Copy(bytes, H26xEpbRule::kTwoOrMoreZeros), Model(bytes, true)) << "round " << round;
}

TEST(H26xRbsp, EveryFormAgreesWithTheModelOnRandomRunsOfSmallBytes)
{
    // Bytes of 0..4 and a few high ones make zero runs and 03s everywhere,
    // at every position and next to each other.
    std::mt19937 rng(180);
    for (int round = 0; round < 3000; ++round) {
        Bytes bytes(static_cast<size_t>(rng() % 40));
        for (uint8_t &b : bytes) {
            const uint32_t r = rng() % 10;
            b = static_cast<uint8_t>(r < 8 ? r % 5 : 0x80 + r);
        }
        ExpectAsTheModel(bytes, round);
    }
}

TEST(H26xRbsp, EveryFormAgreesWithTheModelOnLongPayloadsWithSparseZeroRuns)
{
    // Slice-like payloads: long stretches of non-zero bytes, which the scan
    // steps over, broken by runs of one to four zeros, each followed by a 03
    // or another small byte, and now and then a 03 or a run at either end.
    std::mt19937 rng(195);
    for (int round = 0; round < 400; ++round) {
        Bytes bytes;
        const size_t size = rng() % 3000;
        while (bytes.size() < size) {
            if (rng() % 60 != 0) {
                bytes.push_back(static_cast<uint8_t>(1 + rng() % 255));
                continue;
            }
            bytes.insert(bytes.end(), 1 + rng() % 4, uint8_t{0});
            bytes.push_back(static_cast<uint8_t>(rng() % 2 == 0 ? 0x03 : rng() % 5));
        }
        ExpectAsTheModel(bytes, round);
    }
}

TEST(H26xRbsp, CopyMayWriteOverItsInputAndRefusesNullOrEmpty)
{
    Bytes bytes = {0x09, 0x00, 0x00, 0x03, 0x02, 0x00, 0x00, 0x03, 0x01};
    const int32_t written = H26X_RbspCopy(bytes.data(), static_cast<int32_t>(bytes.size()), bytes.data(),
                                          H26xEpbRule::kExactlyTwoZeros);
    ASSERT_EQ(written, 7);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + written), (Bytes{0x09, 0x00, 0x00, 0x02, 0x00, 0x00, 0x01}));

    uint8_t out[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    EXPECT_EQ(H26X_RbspCopy(nullptr, 4, out, H26xEpbRule::kExactlyTwoZeros), 0);
    EXPECT_EQ(H26X_RbspCopy(bytes.data(), -1, out, H26xEpbRule::kTwoOrMoreZeros), 0);
    EXPECT_EQ(out[0], 0xAA);
    EXPECT_EQ(H26X_RbspInPlace(nullptr, 4), 0);
    EXPECT_EQ(H26X_RbspInPlace(bytes.data(), -3), 0);
}

}  // namespace
