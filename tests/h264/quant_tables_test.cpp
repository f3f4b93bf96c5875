// The quantiser and motion-vector cost tables of an encoder context.
#include <gtest/gtest.h>

#include "encoder_host.h"
#include "h264/encoder/kernels/kernel_table.h"
#include "h264/encoder/quant_tables.h"

namespace {

using namespace dodada::h264;
using h264_test::EncoderHost;

// Checks the tables that VL264E_InitQuantizer builds, against values worked out by hand and
// against relations between entries. The fixture first fills the kernel state, then ties the
// memory manager to the host's Malloc and Free, and builds the tables last because it passes both
// in. If building fails, the fatal asserts in SetUp keep the test body from reading the tables.
// TearDown destroys the memory manager before it looks at host_.live, so a block still held shows
// up as a leak. The last test does without the fixture because it wants building to fail.
class QuantTablesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VL264E_InitArch(&arch_, nullptr);
        VL264E_InitMM(&mm_, &host_, EncoderHost::Malloc, EncoderHost::Free);
        VL264E_InitQuantizer(&t_, &mm_, &arch_.kernels);
        ASSERT_EQ(mm_.success, 1U);
        ASSERT_EQ(t_.ready, 1);
    }
    void TearDown() override
    {
        VL264E_DestroyMM(&mm_);
        EXPECT_TRUE(host_.live.empty());
    }
    EncoderHost host_;
    KernelArchState arch_{};
    MemoryManager mm_{};
    QuantTables t_{};
};

TEST_F(QuantTablesTest, FourByFourMultipliersBiasesAndDequantisers)
{
    EXPECT_EQ(t_.quant4Mf[kCqm4IntraY][0][0], 26214);
    // The multiplier halves every 6 QPs, with rounding: 51 = 8 x 6 + 3 gives (9362 + 64) >> 7 =
    // 73.
    EXPECT_EQ(t_.quant4Mf[kCqm4IntraY][51][0], 73);
    EXPECT_EQ(t_.quant4Mf[kCqm4InterY][6][5], 5243);   // (1,1) at QP 6: the table value itself
    EXPECT_EQ(t_.quant4Mf[kCqm4InterY][18][1], 2017);  // (8066 + 2) >> 2
    EXPECT_EQ(t_.dequant4[kCqm4IntraCb][0][0], 160);
    EXPECT_EQ(t_.dequant4[kCqm4IntraCb][5][5], 16 * 29);
    bool biasDiffers = false;
    for (int q = 0; q < kQpCount; q++) {
        for (int k = 0; k < 16; k++) {
            const int mf = t_.quant4Mf[0][q][k];
            for (int list = 0; list < 6; list++) {
                EXPECT_EQ(t_.quant4Mf[list][q][k], mf);
                EXPECT_LE(t_.quant4Bias[list][q][k], 32768 / mf);
                // Adding mf / 2 rounds the division to nearest; the cap keeps bias x mf within
                // 32768. For mf = 73 the cap is 448, and 448 x 73 = 32704.
                const int expected = std::min((kCqm4Deadzone[list] * 1024 + mf / 2) / mf, 32768 / mf);
                EXPECT_EQ(t_.quant4Bias[list][q][k], expected);
            }
            EXPECT_EQ(t_.quant4Bias[kCqm4IntraY][q][k], t_.quant4Bias[kCqm4IntraCr][q][k]);
            EXPECT_EQ(t_.quant4Bias[kCqm4InterY][q][k], t_.quant4Bias[kCqm4InterCb][q][k]);
            // The lists share their multipliers, so only the bias can tell intra from inter. One
            // differing entry is enough, as the cap can make both equal where mf is large: for mf
            // = 26214 it is 1.
            biasDiffers = biasDiffers || t_.quant4Bias[kCqm4IntraY][q][k] != t_.quant4Bias[kCqm4InterY][q][k];
        }
    }
    EXPECT_TRUE(biasDiffers);
}

TEST_F(QuantTablesTest, EightByEightTables)
{
    EXPECT_EQ(t_.quant8Mf[kCqm8IntraY][0][0], 13107);
    EXPECT_EQ(t_.quant8Mf[kCqm8IntraY][51][0], 37);  // (9362 + 128) >> 8
    // Position k is y x 8 + x, so 9 is (1,1) and 10 is (2,1).
    EXPECT_EQ(t_.quant8Mf[kCqm8InterY][0][9], 11428);  // (1,1): class 1
    EXPECT_EQ(t_.quant8Mf[kCqm8InterY][0][18], 20972); // (2,2): class 2
    EXPECT_EQ(t_.dequant8[kCqm8IntraY][0][0], 16 * 20);
    EXPECT_EQ(t_.dequant8[kCqm8IntraY][0][1], 16 * 19);  // (1,0): class 3
    EXPECT_EQ(t_.dequant8[kCqm8IntraY][0][2], 16 * 25);  // (2,0): class 4
    EXPECT_EQ(t_.dequant8[kCqm8IntraY][0][10], 16 * 24);  // (2,1): class 5
    for (int q = 0; q < kQpCount; q++) {
        for (int k = 0; k < 64; k++) {
            const int mf = t_.quant8Mf[0][q][k];
            EXPECT_EQ(t_.quant8Mf[1][q][k], mf);
            EXPECT_LE(t_.quant8Bias[0][q][k], 32768 / mf);
            EXPECT_LE(t_.quant8Bias[1][q][k], t_.quant8Bias[0][q][k]);
        }
    }
}

TEST_F(QuantTablesTest, NoiseReductionOffsets)
{
    for (int k = 0; k < 16; k++) {
        // Row j belongs to QP 52 + j, so row 12 is QP 64 and row 17 is QP 69, where the offsets
        // reach the 16-bit maximum.
        EXPECT_EQ(t_.noiseLuma4[17][k], 32767);
        EXPECT_EQ(t_.noiseChroma4[17][k], 32767);
        EXPECT_EQ(t_.noiseLuma4[0][k], 0);  // QP 52
        if (k == 0) {
            EXPECT_EQ(t_.noiseChroma4[0][k], 0);
        } else {
            EXPECT_GT(t_.noiseChroma4[0][k], 0);
        }
        for (int j = 12; j < 17; j++) {
            EXPECT_GT(t_.noiseLuma4[j][k], 0);
            EXPECT_GE(t_.noiseLuma4[j + 1][k], t_.noiseLuma4[j][k]);
        }
    }
    for (int k = 0; k < 64; k++) {
        EXPECT_EQ(t_.noiseLuma8[17][k], 32767);
        EXPECT_EQ(t_.noiseLuma8[11][k], 0);
        EXPECT_GT(t_.noiseLuma8[12][k], 0);
    }
    // QP 64, position 0: 2^(1/6 x 1.8) x 0.003 - 0.003 of 2^31 / 9362, + 0.5.
    EXPECT_EQ(t_.noiseLuma4[12][0], 159);
}

TEST_F(QuantTablesTest, MotionVectorCostRows)
{
    EXPECT_EQ(t_.mvCost[51][1], 338);
    // mvCost[q] points at the zero entry inside its row, which is what makes negative indexes
    // valid.
    EXPECT_EQ(t_.mvCost[51][-1], 338);
    EXPECT_EQ(t_.mvCost[51][0], 65);
    EXPECT_EQ(t_.mvCost[0][0], 1);
    for (int q = 0; q < kQpCount; q++) {
        const bool sameLambda = q > 0 && QP_LAMBDA_TABLE[q] == QP_LAMBDA_TABLE[q - 1];
        if (q > 0) {
            EXPECT_EQ(sameLambda, QP_LAMBDA_TABLE_INDEX[q] == QP_LAMBDA_TABLE_INDEX[q - 1]) << q;
            EXPECT_LE(QP_LAMBDA_TABLE_INDEX[q] - QP_LAMBDA_TABLE_INDEX[q - 1], 1) << q;
            // This compares row addresses, not contents: neighbouring QPs with the same lambda
            // must share one row.
            EXPECT_EQ(sameLambda, t_.mvCost[q] == t_.mvCost[q - 1]) << q;
        }
        EXPECT_EQ(t_.mvCost[q][0], QP_LAMBDA_FLOAT_TABLE[q]);
        // m runs 1, 3, 9 and so on to 6561; three times that would be 19683, so the last step
        // compares with entry 8192 instead.
        for (int m = 1; m < 8192; m *= 3) {
            EXPECT_EQ(t_.mvCost[q][m], t_.mvCost[q][-m]);
            EXPECT_LE(t_.mvCost[q][m], t_.mvCost[q][m * 3 > 8192 ? 8192 : m * 3]);
        }
    }
    EXPECT_EQ(QP_LAMBDA_TABLE_INDEX[kQpCount - 1], kLambdaRows - 1);
}

TEST(QuantTablesMemory, AFailedAllocationLeavesTheTablesNotReady)
{
    EncoderHost host;
    KernelArchState arch{};
    VL264E_InitArch(&arch, nullptr);
    // The host is reused, so its call count restarts for each k. Success must be 0 even for k =
    // 10, so a tenth allocation has to be reached, and blocks handed out before the failure must
    // still go back through VL264E_DestroyMM.
    for (int k = 1; k <= 10; k++) {
        host.calls = 0;
        host.failAt = k;
        MemoryManager mm{};
        VL264E_InitMM(&mm, &host, EncoderHost::Malloc, EncoderHost::Free);
        QuantTables t{};
        VL264E_InitQuantizer(&t, &mm, &arch.kernels);
        EXPECT_EQ(mm.success, 0U);
        EXPECT_EQ(t.ready, 0);
        VL264E_DestroyMM(&mm);
        EXPECT_TRUE(host.live.empty());
    }
}

}  // namespace
