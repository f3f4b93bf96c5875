// The generated FEC tables: the reference rows verbatim, the shapes every
// row must keep, and look-ups that stay inside the tables.
#include <gtest/gtest.h>

#include <vector>

#include "video_engine/coding/fec_tables.h"
#include "video_engine/coding/protection_methods.h"

using vme_engine::FecTriple;
using namespace vme_engine;

namespace {

// One table row sampled at four loss columns: values[i] is what row[columns[i]] must hold. The row
// pointer aims straight into a generated table and carries no length, so a column must exist in
// the table it points to: the A rows are sampled up to 128, the B rows up to 42.
struct RefRow {
    const char *name;
    const FecTriple *row;  // indexed by loss column
    int columns[4];
    FecTriple values[4];
};

// Compares field by field, so a failure says which of the three numbers differs; EXPECT lets the
// remaining columns still be checked.
void ExpectTriple(const FecTriple &want, const FecTriple &got, const char *name, int column)
{
    EXPECT_EQ(want.media, got.media) << name << " column " << column;
    EXPECT_EQ(want.factor, got.factor) << name << " column " << column;
    EXPECT_EQ(want.third, got.third) << name << " column " << column;
}

}  // namespace

TEST(FecTablesTest, ReferenceRowsAreKeptVerbatim)
{
    // The indexes follow from the names. In A the first is the loss count less 2 and the second
    // the frame size less 1, so c5 fs20 is [3][19]. In the B tables the first is the frame size
    // divided by 3, less 1: fs30 gives 9 and fs99 gives 32.
    const RefRow rows[] = {
        {"A c2 fs1", kFecTableA[0][0], {0, 13, 51, 128}, {{2, 127, 1}, {3, 170, 1}, {8, 255, 1}, {3, 255, 51}}},
        {"A c2 fs70", kFecTableA[0][69], {0, 13, 51, 128}, {{12, 21, 1}, {9, 85, 1}, {8, 255, 1}, {3, 255, 51}}},
        {"A c5 fs20", kFecTableA[3][19], {0, 13, 51, 128}, {{6, 42, 1}, {11, 162, 1}, {8, 255, 1}, {7, 255, 63}}},
        {"B1 fs3 c2", kFecTableB1[0][0], {0, 4, 17, 42}, {{1, 0, 1}, {1, 0, 4}, {1, 0, 17}, {1, 0, 49}}},
        {"B1 fs99 c2", kFecTableB1[32][0], {0, 4, 17, 42}, {{12, 21, 1}, {11, 70, 1}, {9, 198, 1}, {8, 255, 34}}},
        {"B2 fs30 c2", kFecTableB2[9][0], {0, 4, 17, 42}, {{4, 32, 2}, {3, 85, 2}, {4, 223, 2}, {2, 255, 1}}},
        {"B3 fs99 c2", kFecTableB3[32][0], {0, 4, 17, 42}, {{9, 9, 3}, {8, 43, 3}, {7, 146, 3}, {8, 255, 1}}},
    };
    for (const RefRow &r : rows) {
        for (int i = 0; i < 4; ++i) {
            ExpectTriple(r.values[i], r.row[r.columns[i]], r.name, r.columns[i]);
        }
    }
    // These columns serve all the P rows below, so their number must stay equal to the length of
    // values and to the loop bound of 7.
    const int pColumns[] = {0, 5, 13, 26, 51, 77, 128};
    struct PRow {
        int row;
        int values[7];
    };
    const PRow pRows[] = {
        {0, {0, 0, 0, 0, 0, 0, 0}},
        {1, {0, 0, 0, 0, 63, 63, 127}},
        {10, {0, 42, 42, 85, 85, 127, 127}},
        {30, {0, 36, 54, 72, 109, 127, 127}},
        {49, {0, 33, 66, 88, 110, 121, 121}},
    };
    for (const PRow &p : pRows) {
        for (int i = 0; i < 7; ++i) {
            EXPECT_EQ(p.values[i], kFecTableP[p.row][pColumns[i]]) << "P row " << p.row << " loss " << pColumns[i];
        }
    }
    const int wAt[][2] = {{0, 27}, {20, 73}, {45, 246}, {64, 581}, {80, 1101}, {99, 1996}};
    for (const auto &w : wAt) {
        EXPECT_EQ(w[1], kFecTableW[w[0]]) << "W rtt " << w[0];
    }
}

TEST(FecTablesTest, EveryRowKeepsItsShape)
{
    int bad = 0;
    // Counts faults instead of asserting, so a badly generated table gives one number and not
    // thousands of messages. Along a row the factor may stay level but not fall; the test on c
    // keeps the first column from reading the entry before the row.
    auto checkRow = [&bad](const FecTriple *row, int columns, int minThird, int maxThird) {
        for (int c = 0; c < columns; ++c) {
            if (c > 0 && row[c].factor < row[c - 1].factor) {
                ++bad;
            }
            if (row[c].media == 0 || row[c].third < minThird || row[c].third > maxThird) {
                ++bad;
            }
        }
    };
    for (int c = 0; c < kFecAContiLossCount; ++c) {
        for (int fs = 0; fs < kFecAFrameSizeMax; ++fs) {
            // A row holds losses 0 to kFecLossMax inclusive, hence the added one; the B tables
            // give their column count directly.
            checkRow(kFecTableA[c][fs], kFecLossMax + 1, 1, 255);
        }
    }
    for (int b = 0; b < kFecBBucketCount; ++b) {
        for (int c = 0; c < kFecBContiLossCount; ++c) {
            checkRow(kFecTableB1[b][c], kFecBLossColumns, 1, 255);
            // B2 and B3 keep third within 1 to 3, while B1 may use up to 255.
            checkRow(kFecTableB2[b][c], kFecBLossColumns, 1, 3);
            checkRow(kFecTableB3[b][c], kFecBLossColumns, 1, 3);
        }
    }
    EXPECT_EQ(0, bad) << "table entries out of shape";
    for (int r = 0; r < kFecPRows; ++r) {
        for (int c = 1; c <= kFecLossMax; ++c) {
            // P may repeat a value, as row 1 does with 63 at losses 51 and 77, whereas W below
            // must rise at each step.
            ASSERT_GE(kFecTableP[r][c], kFecTableP[r][c - 1]) << "P row " << r << " loss " << c;
        }
    }
    for (int i = 1; i < kFecWEntries; ++i) {
        ASSERT_GT(kFecTableW[i], kFecTableW[i - 1]) << "W rtt " << i;
    }
}

// Sizes, continuous-loss counts and losses outside a table read the nearest
// entry inside it.
TEST(FecTablesTest, LookUpsClampIntoTheTables)
{
    VCMFecMethod fec(0);
    struct Case {
        uint32_t type;
        uint8_t contiLoss;
        uint16_t frameSize;
        uint8_t loss;
        FecTriple want;
    };
    // Size 0 reads the row of size 1 and 65535 that of 70; loss counts 0 and 9 read the first and
    // last group. With type 1 the size 5000 lands in bucket 65 and loss 255 in column 42.
    const Case cases[] = {
        {0, 2, 0, 13, kFecTableA[0][0][13]},
        {0, 2, 65535, 13, kFecTableA[0][69][13]},
        {0, 0, 20, 255, kFecTableA[0][19][128]},
        {0, 9, 20, 200, kFecTableA[3][19][128]},
        {1, 2, 1, 0, kFecTableB3[0][0][0]},
        {1, 200, 5000, 255, kFecTableB3[65][4][42]},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.want.factor, fec.GetProtectionFactor(c.type, c.contiLoss, c.frameSize, c.loss))
            << c.type << "/" << int(c.contiLoss) << "/" << c.frameSize << "/" << int(c.loss);
        EXPECT_EQ(c.want.media, fec.GetTargetPacketNum(c.type, c.contiLoss, c.frameSize, c.loss));
    }
    // A wrong type reads nothing.
    EXPECT_EQ(0, fec.GetProtectionFactor(7, 2, 20, 13));
    EXPECT_EQ(0, fec.GetTargetPacketNum(7, 2, 20, 13));
    // The frame count answers 1 for an unknown type, not 0 as the other two look-ups do.
    EXPECT_EQ(1, fec.GetMultiFrameNum(7, 2, 20, 13));
}
