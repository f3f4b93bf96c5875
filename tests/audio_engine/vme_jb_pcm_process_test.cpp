// The jitter buffer's PCM process on its own: decoding into the decode
// stage, the two concealment modes, and compression that removes 2.5 ms
// plus the chosen lag per 20 ms step and stops at the compress level.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio_engine/jb/vme_jb_algorithm.h"
#include "audio_engine/jb/vme_jb_pcm_ops.h"

namespace {

// Runs the PCM stages one call at a time through the operations table, with a synthetic decoder in
// place of a codec. Decoded samples enter the decode stage, pfnPlcApply moves or conceals them
// into the conceal stage, and pfnTsmWrite passes or shortens them into the output stage, where
// pfnTake removes them. A normal step needs the stage before it filled. The process keeps using
// the configuration given at reset, so the tests set the compress level and read the play
// timestamp through config_.
constexpr int kRate = 16000;
constexpr int kF20 = 320;

// Global because the decoder is a plain function that ignores its context argument; SetUp resets
// all three so that no test inherits another's state.
int g_lostCalls = 0;
bool g_fail = false;
double g_phase = 0;

// 20 ms of a voiced signal (125 Hz, 128-sample period) per call; a lost
// request gets the same signal at half level.
uint32_t VoicedDecoder(void *, VME_JB_DECODE_REQ_STRU *request)
{
    if (g_fail) {
        return 7;
    }
    g_lostCalls += request->lLost;
    const double level = request->lLost != 0 ? 4000 : 8000;
    for (int i = 0; i < kF20; ++i) {
        request->psOutput[i] = static_cast<int16_t>(level * std::sin(g_phase));
        // The phase runs on between calls, so consecutive frames join without a jump.
        g_phase += 2 * M_PI * 125.0 / kRate;
    }
    request->usOutputCount = kF20;
    request->ucFrameType = 1;
    return 0;
}

class PcmProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_lostCalls = 0;
        g_fail = false;
        g_phase = 0;
        ops_ = VME_JB_PcmOps();
        pcm_ = ops_->pfnCreate();
        ASSERT_NE(pcm_, nullptr);
        VME_JB_Configure_Reset(&config_, kRate);
        VME_JB_DelayEstimate_Reset(&estimate_);
        ASSERT_EQ(ops_->pfnReset(pcm_, &config_, 1, &estimate_), 0);
        ops_->pfnSetDecoder(pcm_, VoicedDecoder);
    }
    void TearDown() override { ops_->pfnDestroy(pcm_); }

    // One packet decoded and moved into the concealment stage.
    void DecodeAndPass(uint32_t concealMode)
    {
        VME_PACKET_STRU packet {};
        packet.u.stRtp.uiTimeStamp = ts_;
        ts_ += kF20;
        ops_->pfnNoteTimestamp(pcm_, packet.u.stRtp.uiTimeStamp);
        ASSERT_EQ(ops_->pfnDecode(pcm_, nullptr, &packet), 0);
        ASSERT_EQ(ops_->pfnPlcApply(pcm_, nullptr, VME_JB_PLC_NORMAL, 0, concealMode), 0);
    }

    const VME_JB_PCM_OPS_STRU *ops_ = nullptr;
    void *pcm_ = nullptr;
    VME_JB_CONFIGURE_STRU config_ {};
    VME_JB_DELAY_ESTIMATE_STRU estimate_ {};
    uint32_t ts_ = 1000;
};

TEST_F(PcmProcess, CompressionStopsAtTheLevel)
{
    // Prime the output stage with one unchanged step.
    DecodeAndPass(0);
    ASSERT_EQ(ops_->pfnTsmWrite(pcm_, VME_JB_DECISION_NONE, VME_JB_TSM_STEP), 0);
    config_.usTsmLevel = 10;
    int input = 0;
    int removed = 0;
    int compressedSteps = 0;
    for (int step = 0; step < 30; ++step) {
        DecodeAndPass(0);
        // Read just before the write, so the growth is this step's output alone and 320 minus it
        // is what was removed.
        const int before = ops_->pfnStageSamples(pcm_, VME_JB_STAGE_OUTPUT);
        ASSERT_EQ(ops_->pfnTsmWrite(pcm_, VME_JB_DECISION_COMPRESS, VME_JB_TSM_STEP), 0);
        const int made = ops_->pfnStageSamples(pcm_, VME_JB_STAGE_OUTPUT) - before;
        input += kF20;
        if (made < kF20) {
            ++compressedSteps;
            // 2.5 ms plus the lag, at most 12.5 ms.
            EXPECT_GE(kF20 - made, 40);
            EXPECT_LE(kF20 - made, 200);
            // A step runs only while the share is still below the level.
            EXPECT_LT((removed * 100) / (input - kF20 > 0 ? input - kF20 : 1), 10) << step;
        }
        // Added after the check above, which must see only earlier steps. Had the first step
        // removed 168 samples, 16800 / 1600 = 10 would still bar another, while 16800 / 1920 = 8
        // would allow one.
        removed += kF20 - made;
        int16_t *samples = nullptr;
        // Draining in 5 ms frames keeps the output stage from growing over the 30 steps; a
        // remainder under 80 samples does not affect the growth measured.
        while (ops_->pfnStageSamples(pcm_, VME_JB_STAGE_OUTPUT) >= 80) {
            ASSERT_EQ(ops_->pfnTake(pcm_, &samples, 80), 0);
        }
    }
    EXPECT_GT(compressedSteps, 1);
    // Both sides are scaled by 100. With 30 x 320 = 9600 samples in, 10 % is 960, and one largest
    // step of 200 either way allows 760 to 1160.
    EXPECT_LE(removed * 100, 10 * input + 200 * 100) << "at most one step past the level";
    EXPECT_GE(removed * 100, 10 * input - 200 * 100) << "compression kept up to the level";
    uint32_t plc = 0;
    uint32_t tsm = 0;
    ops_->pfnCounts(pcm_, &plc, &tsm);
    EXPECT_EQ(tsm, static_cast<uint32_t>(compressedSteps));
}

TEST_F(PcmProcess, DecoderConcealmentAsksTheDecoderAndCountsConcealedSamples)
{
    DecodeAndPass(0);
    const uint32_t play = config_.ulPlayTs;
    ASSERT_EQ(ops_->pfnPlcApply(pcm_, nullptr, VME_JB_PLC_CONCEAL, 0, 0), 0);
    EXPECT_EQ(g_lostCalls, 1);
    EXPECT_EQ(config_.ulPlayTs, play + kF20) << "the concealed frame moves the play timestamp";
    EXPECT_EQ(ops_->pfnStageSamples(pcm_, VME_JB_STAGE_CONCEAL), 2 * kF20);
    uint32_t output = 0;
    uint32_t concealed = 0;
    ops_->pfnPeriod(pcm_, &output, &concealed);
    // The output count starts at 1, so the good and the concealed frame together read as 641.
    EXPECT_EQ(output, 1u + 2 * kF20);
    EXPECT_EQ(concealed, static_cast<uint32_t>(kF20));
}

TEST_F(PcmProcess, BufferConcealmentRepeatsAndFadesInFiveMsSteps)
{
    // Three good frames give the buffer concealment 60 ms of signal to repeat from.
    for (int i = 0; i < 3; ++i) {
        DecodeAndPass(1);
    }
    uint32_t output = 0;
    uint32_t concealed = 0;
    ops_->pfnPeriod(pcm_, &output, &concealed);
    EXPECT_EQ(concealed, 0u) << "good frames conceal nothing";
    const int before = ops_->pfnStageSamples(pcm_, VME_JB_STAGE_CONCEAL);
    // In this mode a call makes 80 samples, not the decoder's whole 320-sample frame, so 40 calls
    // are needed for 200 ms.
    for (int i = 0; i < 40; ++i) {
        ASSERT_EQ(ops_->pfnPlcApply(pcm_, nullptr, VME_JB_PLC_CONCEAL, 0, 1), 0);
    }
    EXPECT_EQ(g_lostCalls, 0) << "the decoder is not asked";
    EXPECT_EQ(ops_->pfnStageSamples(pcm_, VME_JB_STAGE_CONCEAL) - before, 40 * 80);
    ops_->pfnPeriod(pcm_, &output, &concealed);
    EXPECT_GT(concealed, 0u);
    uint32_t plc = 0;
    uint32_t tsm = 0;
    ops_->pfnCounts(pcm_, &plc, &tsm);
    EXPECT_GT(plc, 0u);
    // 200 ms of loss (35 ms of it still pending behind the output): the
    // gain, down 30 per sample, has reached zero.
    ASSERT_EQ(ops_->pfnTsmWrite(pcm_, VME_JB_DECISION_NONE, VME_JB_TSM_PASS), 0);
    int16_t *samples = nullptr;
    // Taken in one piece so that the indexes below count from the start of the output; the last
    // 160 samples are its final 10 ms.
    const int total = ops_->pfnStageSamples(pcm_, VME_JB_STAGE_OUTPUT);
    ASSERT_EQ(ops_->pfnTake(pcm_, &samples, total), 0);
    for (int i = total - 160; i < total; ++i) {
        EXPECT_EQ(samples[i], 0) << i;
    }
}

// The decoder's own code 7 is not passed on: the step reports -1 and leaves the decode stage
// empty. Concealment in mode 0 fails too because it asks the same decoder.
TEST_F(PcmProcess, DecoderFailureFailsTheStep)
{
    g_fail = true;
    VME_PACKET_STRU packet {};
    EXPECT_EQ(ops_->pfnDecode(pcm_, nullptr, &packet), -1);
    EXPECT_EQ(ops_->pfnStageSamples(pcm_, VME_JB_STAGE_DECODE), 0);
    EXPECT_EQ(ops_->pfnPlcApply(pcm_, nullptr, VME_JB_PLC_CONCEAL, 0, 0), -1);
    EXPECT_EQ(ops_->pfnPlcApply(pcm_, nullptr, VME_JB_PLC_NORMAL, 0, 0), -1) << "nothing decoded to pass on";
}

// The refusal comes from pfnReset, not from storing the rate in the configuration. The handle
// stays valid after a refused reset, and TearDown still destroys it.
TEST_F(PcmProcess, ResetRefusesRatesTheConcealmentCannotRun)
{
    VME_JB_Configure_Reset(&config_, 96000);
    EXPECT_NE(ops_->pfnReset(pcm_, &config_, 1, &estimate_), 0);
    VME_JB_Configure_Reset(&config_, 4000);
    EXPECT_NE(ops_->pfnReset(pcm_, &config_, 1, &estimate_), 0);
}

}  // namespace
