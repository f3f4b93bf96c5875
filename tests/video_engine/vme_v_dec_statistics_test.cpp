// Decoder statistics over the recording fake core: every field of the three
// records checked against its scripted source (all sources distinct), the
// unit conversions, the zeroing of a stopped channel, the order of the
// refusals, the auto-test-log gating and the quality-counter thresholds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "statistics_fill.h"
#include "trace_capture.h"
#include "video_engine/api/vme_v_log_files.h"
#include "vme_v_dec_test_env.h"

namespace {

using vme_test::FakeDecodedSize;
using vme_test::FakeSentRtcp;
using vme_test::VmeVDecoderTest;

// Scripts the three core queries shared by the tests below. Each fill writes into the record that
// the fake core is handed, so a test only overrides the query it wants to vary or fail.
class VmeVDecStatisticsTest : public VmeVDecoderTest {
protected:
    void SetUp() override
    {
        VmeVDecoderTest::SetUp();
        // One more than 1280x720 in each direction. The channel-quality test expects 1280 and 720
        // as the maximum size, so a mix-up of decoded and maximum size shows as a mismatch.
        core_.SetFill("ViECodec::GetDecodedSize", [](void *record) {
            *static_cast<FakeDecodedSize *>(record) = {1281, 721};
        });
        core_.SetFill("ViECodec::GetDecFrameRate", [](void *record) { *static_cast<float *>(record) = 24.5F; });
        // Writes only the six fields the core is expected to supply. Anything else a test reads
        // from the record was put there by the decoder call itself or was left over from the
        // caller.
        core_.SetFill("ViERTP_RTCP::GetRecvNetStatus", [](void *record) {
            auto *out = static_cast<VME_V_DEC_RECV_STATISTICS *>(record);
            out->uiBitRate = 901;
            out->uiPktRate = 77;
            out->fPktLoss = 3.5F;
            out->uiRtt = 41;
            out->uiJitter = 17;
            out->eStatCodecType = 2;
        });
    }
    void TearDown() override
    {
        // A failed ASSERT leaves the test body at once and would skip the switch-off there. Doing
        // it here as well keeps the log setting from carrying over into the next test.
        VmeVSetAutoTestLog(0);
        VmeVDecoderTest::TearDown();
    }
    // Uses EXPECT because the ASSERT macros only work in functions returning void. If the start
    // fails, the test is marked as failed but still receives the handle and runs on.
    VME_V_DEC_HANDLE StartedDec()
    {
        VME_V_DEC_HANDLE handle = ConfiguredDec();
        EXPECT_EQ(0U, VME_V_Decoder_Start(handle));
        return handle;
    }
};

TEST_F(VmeVDecStatisticsTest, ReceiveStatisticsOfStartedAndStoppedChannels)
{
    // Holds only the values that depend on whether the channel is started. Those that must be the
    // same in both states are written as constants in the loop.
    struct Case {
        bool started;
        uint32_t width;
        uint32_t height;
        float loss;
        uint32_t rtt;
        uint32_t jitter;
    };
    // The core fill is the same for both rows, so the zeros in the second row can only come from
    // the decoder call clearing what the core reported, not from a core with nothing to say.
    const std::vector<Case> cases = {{true, 1281, 721, 3.5F, 41, 17}, {false, 0, 0, 0.0F, 0, 0}};
    for (const Case &test : cases) {
        SCOPED_TRACE(test.started);
        VME_V_DEC_HANDLE handle = test.started ? StartedDec() : ConfiguredDec();
        VME_V_DEC_RECV_STATISTICS stats;
        // Fills the record with a pattern no expectation matches. A 32-bit field the call forgot
        // to write would read 0x5A5A5A5A instead of passing as zero.
        memset(&stats, 0x5A, sizeof(stats));
        ASSERT_EQ(0U, VME_V_Decoder_GetRecvStatistics(handle, 3, &stats));
        EXPECT_EQ(test.width, stats.uiImageWidth);
        EXPECT_EQ(test.height, stats.uiImageHeight);
        EXPECT_FLOAT_EQ(test.loss, stats.fPktLoss);
        EXPECT_EQ(test.rtt, stats.uiRtt);
        EXPECT_EQ(test.jitter, stats.uiJitter);
        EXPECT_FLOAT_EQ(24.5F, stats.fDecFrameRate) << "reported whether started or not";
        // Bit rate, packet rate and codec type, like the frame rate, are kept for a stopped
        // channel. Size, loss, round-trip time and jitter are what gets zeroed.
        EXPECT_EQ(901U, stats.uiBitRate);
        EXPECT_EQ(77U, stats.uiPktRate);
        EXPECT_EQ(2, stats.eStatCodecType);
        // The fill never writes these five fields, so zero here means the record was cleared and
        // not merely passed through with its 0x5A bytes.
        EXPECT_EQ(0U, stats.uiJBDepth);
        EXPECT_FLOAT_EQ(0.0F, stats.fLossFrameRate);
        EXPECT_FLOAT_EQ(0.0F, stats.fResidualPktLoss);
        EXPECT_EQ(0U, stats.uiContinuousPktLossNum);
        EXPECT_EQ(0U, stats.uiDownloadBw);
        EXPECT_EQ((std::vector<int64_t>{DecChannel(handle), 3}), LastArgs("ViERTP_RTCP::GetRecvNetStatus"))
            << "eType handed on";
        // In the first pass the decoder is still started, so this also shows that deletion
        // succeeds without a stop call before it.
        EXPECT_EQ(0U, VME_V_Decoder_Delete(handle));
    }
}

TEST_F(VmeVDecStatisticsTest, ReceiveStatisticsRefusals)
{
    VME_V_DEC_RECV_STATISTICS stats{};
    // With the engine down, a call with good arguments returns VME_V_ERR_NOT_INITED. Getting
    // VME_V_ERR_INVALID_PARAM instead proves that the arguments are looked at first.
    vme_test::ExitCompletely();
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Decoder_GetRecvStatistics(nullptr, 4, &stats))
        << "before the init check";
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Decoder_GetRecvStatistics(nullptr, 0, nullptr));
    // The engine has to be up again before a decoder can be created for the failure cases that
    // follow.
    ASSERT_EQ(0U, VME_V_Engine_Init(&record_));
    VME_V_DEC_HANDLE handle = StartedDec();
    // No error code is scripted along with the -1, so the caller gets the -1 itself, seen as the
    // unsigned value 0xFFFFFFFF.
    core_.Script("ViECodec::GetDecodedSize", -1);
    // A leftover from the caller. It must read zero after the failed call, which shows the record
    // is cleared even when no statistics can be delivered.
    stats.uiImageWidth = 9;
    EXPECT_EQ(0xFFFFFFFFU, VME_V_Decoder_GetRecvStatistics(handle, 0, &stats));
    EXPECT_EQ(0U, stats.uiImageWidth);
    // No query has succeeded yet in this test, so a count of zero fixes the order: size first,
    // then frame rate, with the first failure ending the chain.
    EXPECT_EQ(0, core_.Count("ViECodec::GetDecFrameRate"));
    // The first step must succeed again, otherwise the scripted frame-rate failure would never be
    // reached.
    core_.ClearScript("ViECodec::GetDecodedSize");
    core_.Script("ViECodec::GetDecFrameRate", -1);
    EXPECT_EQ(0xFFFFFFFFU, VME_V_Decoder_GetRecvStatistics(handle, 0, &stats));
    EXPECT_FLOAT_EQ(0.0F, stats.fDecFrameRate);
    EXPECT_EQ(0, core_.Count("ViERTP_RTCP::GetRecvNetStatus"));
    // The address is not null but belongs to no decoder, so it passes the argument check and is
    // refused by the handle check.
    EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, VME_V_Decoder_GetRecvStatistics(&stats, 0, &stats));
}

TEST_F(VmeVDecStatisticsTest, SendStatisticsConvertLossAndJitter)
{
    struct Case {
        uint16_t fraction;
        uint32_t jitter;
        float loss;
        uint32_t jitterMs;
    };
    // Loss is fraction * 100 / 255: 255 gives 100 and 64 gives 25.098039. Jitter is divided by 90,
    // the ticks per millisecond of the 90 kHz RTP video clock, and the remainder is dropped: 900
    // gives 10, 899 gives 9 and not 10, 89 gives 0.
    const std::vector<Case> cases = {{255, 900, 100.0F, 10}, {64, 899, 25.098039F, 9}, {0, 89, 0.0F, 0}};
    VME_V_DEC_HANDLE handle = StartedDec();
    for (const Case &test : cases) {
        SCOPED_TRACE(test.fraction);
        // Replaces the previous row's fill. The case is captured by value, so the function kept by
        // the core does not depend on the local vector.
        core_.SetFill("ViERTP_RTCP::GetSentRTCPStatistics", [test](void *record) {
            *static_cast<FakeSentRtcp *>(record) = {test.fraction, 1001, 70002, test.jitter, 33, 0x1234, 0x56, 0x78};
        });
        VME_V_DEC_SEND_STATISTICS stats{};
        ASSERT_EQ(0U, VME_V_Decoder_GetSendStatistics(handle, 3, &stats));
        EXPECT_FLOAT_EQ(test.loss, stats.fPktLoss);
        EXPECT_EQ(test.jitterMs, stats.uiJitter);
        EXPECT_EQ(1001U, stats.uiCumulativeLost);
        // 70002 does not fit in 16 bits. Cut to that width it would read 4466, so the check also
        // guards the upper half of the extended sequence number.
        EXPECT_EQ(70002U, stats.uiExtendedMaxSeqNum);
        EXPECT_EQ(33U, stats.uiRTT);
        EXPECT_EQ(0x1234, stats.usReserved);
        EXPECT_EQ(0x56, stats.ucReserved1);
        EXPECT_EQ(0x78, stats.ucReserved2);
    }
    VME_V_DEC_SEND_STATISTICS stats{};
    // The handle is valid and started, so the refusal is due to the type alone. The loop passes 3
    // successfully, which makes 4 the first value beyond the accepted range.
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Decoder_GetSendStatistics(handle, 4, &stats));
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Decoder_GetSendStatistics(handle, 0, nullptr));
    core_.Script("ViERTP_RTCP::GetSentRTCPStatistics", -1);
    EXPECT_EQ(0xFFFFFFFFU, VME_V_Decoder_GetSendStatistics(handle, 0, &stats));
}

// Adds the two engine records from which the channel-quality statistics are put together. Tests
// compare the output with these members directly, so expected values need not be repeated as
// literals.
class VmeVDecChrStatisticsTest : public VmeVDecStatisticsTest {
protected:
    void SetUp() override
    {
        VmeVDecStatisticsTest::SetUp();
        // The two records are filled from different numbers, so that a field copied from the wrong
        // record can be told apart. Texts are set afterwards, so they hold known strings whatever
        // the fill left in them.
        vme_test::FillDistinct(receive_, 0x2468);
        vme_test::FillDistinct(decoder_, 0x1357);
        const char *const texts[] = {"r0", "r1", "r2", "r3"};
        for (int index = 0; index < 4; ++index) {
            vme_test::SetText(receive_.texts[index], texts[index]);
        }
        vme_test::SetText(receive_.moreTexts[0], "m0");
        // Occupies the source array to its last byte, to force the copy into its truncation path.
        memset(receive_.moreTexts[1], 'y', sizeof(receive_.moreTexts[1]));  // no terminator
        vme_test::SetText(decoder_.texts[0], "d0");
        vme_test::SetText(decoder_.texts[1], "d1");
        // Captures the fixture and not a copy of the record, so the contents are read when the
        // query runs. A test may change receive_ after set-up and the change takes effect.
        core_.SetFill("ViERTP_RTCP::GetChrRcvRtpRtcpStatistics", [this](void *record) {
            *static_cast<vme_engine::ChrRcvRtpRtcpStatistics *>(record) = receive_;
        });
        core_.SetFill("ViECodec::GetChrDecoderStatistics",
                      [this](void *record) { *static_cast<vme_engine::ChrDecoderStatistics *>(record) = decoder_; });
    }
    vme_engine::ChrRcvRtpRtcpStatistics receive_{};
    vme_engine::ChrDecoderStatistics decoder_{};
};

TEST_F(VmeVDecChrStatisticsTest, EveryFieldComesFromItsSource)
{
    VME_V_DEC_HANDLE handle = StartedDec();
    VME_V_DEC_CHR_STATISTICS out;
    // Ensures that a field missing from the copy shows up as 0xAB bytes and not as a plausible
    // zero.
    memset(&out, 0xAB, sizeof(out));
    ASSERT_EQ(0U, VME_V_Decoder_GetChrStatistics(handle, &out));
    const vme_engine::ChrRcvRtpRtcpStatistics &r = receive_;
    const vme_engine::ChrDecoderStatistics &d = decoder_;
    // Each row holds a name, the value delivered and the value expected. Decoding delays and
    // freeze counters come from the decoder record, while channel delays and packet counters come
    // from the receive record. The size fields come from neither: the current size is the scripted
    // decoded size. A new output field needs a row here to be covered.
    const std::vector<vme_test::StatisticsField> cases = {
        {"uiJitter", out.uiJitter, r.jitter},
        {"uiRTT", out.uiRTT, r.rtt},
        {"uiImageMaxWidth", out.uiImageMaxWidth, 1280},
        {"uiImageMaxHeight", out.uiImageMaxHeight, 720},
        {"uiImageWidth", out.uiImageWidth, 1281},
        {"uiImageHeight", out.uiImageHeight, 721},
        {"uiFirstRcvSeq", out.uiFirstRcvSeq, r.firstRcvSeq},
        {"uiJBCurrentDepth", out.uiJBCurrentDepth, r.jbCurrentDepth},
        {"uiMaxDecodeDelay", out.uiMaxDecodeDelay, d.maxDecodeDelay},
        {"uiMinDecodeDelay", out.uiMinDecodeDelay, d.minDecodeDelay},
        {"uiMeanDecodeDelay", out.uiMeanDecodeDelay, d.meanDecodeDelay},
        {"uiCurrentDecodeDelay", out.uiCurrentDecodeDelay, d.currentDecodeDelay},
        {"uiMaxChannelDecodeDelay", out.uiMaxChannelDecodeDelay, r.maxChannelDecodeDelay},
        {"uiMinChannelDecodeDelay", out.uiMinChannelDecodeDelay, r.minChannelDecodeDelay},
        {"uiMeanChannelDecodeDelay", out.uiMeanChannelDecodeDelay, r.meanChannelDecodeDelay},
        {"uiCurrentChannelDecodeDelay", out.uiCurrentChannelDecodeDelay, r.currentChannelDecodeDelay},
        {"uiRcvFirRequestCount", out.uiRcvFirRequestCount, r.rcvFirRequestCount},
        {"uiAbnormalPktCount", out.uiAbnormalPktCount, r.abnormalPktCount},
        {"uiParseSrtpFail", out.uiParseSrtpFail, r.parseSrtpFail},
        {"uiCodecPtError", out.uiCodecPtError, r.codecPtError},
        {"uiDecErrorCnt", out.uiDecErrorCnt, d.decErrorCnt},
        {"uiNoDecDataCnt", out.uiNoDecDataCnt, d.noDecDataCnt},
        {"uiRcvBytes", out.uiRcvBytes, r.rcvBytes},
        {"uiJBDiscardBytes", out.uiJBDiscardBytes, r.jbDiscardBytes},
        {"uiRcvPkts", out.uiRcvPkts, r.rcvPkts},
        {"uiRealLostPktCounts", out.uiRealLostPktCounts, r.realLostPktCounts},
        {"uiNetLostPktCounts", out.uiNetLostPktCounts, r.netLostPktCounts},
        {"uiRcvFrameCounts", out.uiRcvFrameCounts, r.rcvFrameCounts},
        {"uiDecFrameCounts", out.uiDecFrameCounts, d.decFrameCounts},
        {"uiDecBytesOut", out.uiDecBytesOut, d.decBytesOut},
        {"uiRcvFirFrameCount (widened)", out.uiRcvFirFrameCount, r.rcvFirFrameCount},
        {"uiRcvRedBytes", out.uiRcvRedBytes, r.rcvRedBytes},
        {"uiLittleFreezeCnt", out.uiLittleFreezeCnt, d.littleFreezeCnt},
        {"uiMiddleFreezeCnt", out.uiMiddleFreezeCnt, d.middleFreezeCnt},
        {"uiLongFreezeCnt", out.uiLongFreezeCnt, d.longFreezeCnt},
        {"uiLittleFreezeTime", out.uiLittleFreezeTime, d.littleFreezeTime},
        {"uiMiddleFreezeTime", out.uiMiddleFreezeTime, d.middleFreezeTime},
        {"uiLongFreezeTime", out.uiLongFreezeTime, d.longFreezeTime},
        {"uiDecDelayOverTimeCnt", out.uiDecDelayOverTimeCnt, d.decDelayOverTimeCnt},
        {"uiChannelDecodeOverTimeCnt", out.uiChannelDecodeOverTimeCnt, r.channelDecodeOverTimeCnt},
        {"uiDecNonKeyFrameSize", out.uiDecNonKeyFrameSize, d.decNonKeyFrameSize},
        {"uiDecNonKeyFrameCnt", out.uiDecNonKeyFrameCnt, d.decNonKeyFrameCnt},
        {"uiDecKeyFrameCnt", out.uiDecKeyFrameCnt, d.decKeyFrameCnt},
        {"uiDecKeyFrameSize", out.uiDecKeyFrameSize, d.decKeyFrameSize},
        {"uiMaxContinuousLostPktCount", out.uiMaxContinuousLostPktCount, r.maxContinuousLostPktCount},
        {"uiFrameFailCnt", out.uiFrameFailCnt, r.frameFailCnt},
        {"uiAdvancedFrameCount", out.uiAdvancedFrameCount, r.advancedFrameCount},
        {"uiBaseFrameCount", out.uiBaseFrameCount, r.baseFrameCount},
        {"uiBeforePostprocessFramesRate", out.uiBeforePostprocessFramesRate, d.beforePostprocessFramesRate},
        {"uiAfterPostprocessFramesRate", out.uiAfterPostprocessFramesRate, d.afterPostprocessFramesRate},
        {"lostPktCnt", out.lostPktCnt, r.lostPktCnt},
        {"redRate", out.redRate, r.redRate},
        {"recoverRate", out.recoverRate, r.recoverRate},
        {"JBListpacketNum", out.JBListpacketNum, r.jbListPacketNum},
        {"notRecvPktCnt", out.notRecvPktCnt, r.notRecvPktCnt},
        {"notRecvPktTotalTime", out.notRecvPktTotalTime, r.notRecvPktTotalTime},
        {"nackRequestCnt", out.nackRequestCnt, r.nackRequestCnt},
        {"sendKeyRequestCnt", out.sendKeyRequestCnt, r.sendKeyRequestCnt},
        {"JbJitter", out.JbJitter, r.jbJitter},
        {"recvFrameRate", out.recvFrameRate, r.recvFrameRate},
        {"recvBaseLayerFrameCnt", out.recvBaseLayerFrameCnt, r.recvBaseLayerFrameCnt},
        {"recvMidLayerFrameCnt", out.recvMidLayerFrameCnt, r.recvMidLayerFrameCnt},
        {"recvOutLayerFrameCnt", out.recvOutLayerFrameCnt, r.recvOutLayerFrameCnt},
        {"JbTotalFrameCnt", out.JbTotalFrameCnt, r.jbTotalFrameCnt},
        {"JbListframeNum", out.JbListframeNum, r.jbListFrameNum},
        {"outputTotalFreezetime", out.outputTotalFreezetime, r.outputTotalFreezetime},
        {"outputFreezeCnt", out.outputFreezeCnt, r.outputFreezeCnt},
        {"refFrameErrorCnt", out.refFrameErrorCnt, r.refFrameErrorCnt},
        {"forceOut4KeyCnt", out.forceOut4KeyCnt, r.forceOut4KeyCnt},
        {"forceOut4StructCnt", out.forceOut4StructCnt, r.forceOut4StructCnt},
        {"currentOutputDiftime", out.currentOutputDiftime, r.currentOutputDiftime},
        {"currentCompleteType", out.currentCompleteType, r.currentCompleteType},
        {"uiDecDelay", out.uiDecDelay, d.decDelay},
        {"uiPostProcessDelay", out.uiPostProcessDelay, d.postProcessDelay},
        {"auiRecvValues[0]", out.auiRecvValues[0], r.rcvValues[0]},
        {"auiRecvValues[2]", out.auiRecvValues[2], r.rcvValues[2]},
        {"ulRecvValue64", out.ulRecvValue64, r.rcvValue64},
        {"uiRecvValue32", out.uiRecvValue32, r.rcvValue32},
    };
    vme_test::ExpectFields(cases);
    // If both sources held the same number, exchanging the two fields would go unnoticed in the
    // table above.
    EXPECT_NE(r.parseSrtpFail, r.codecPtError) << "distinct sources for the swapped pair";
    EXPECT_STREQ("r0", out.szRecvTexts[0]);
    EXPECT_STREQ("r3", out.szRecvTexts[3]);
    EXPECT_STREQ("m0", out.szRecvMoreTexts[0]);
    // Building the string stops at the first zero byte, so a length of exactly 511 proves both the
    // cut and the terminator behind it.
    EXPECT_EQ(std::string(511, 'y'), std::string(out.szRecvMoreTexts[1])) << "cut to 511 and terminated";
    // Exactly one entry also means that the short texts were copied without raising an error.
    EXPECT_EQ(1U, vme_test::CountOf(vme_test::ReadWholeFile(folder_.File("vme_v_log_error.txt")), "[ERR] strcpy_s"))
        << "the cut is traced as a copy error";
    EXPECT_STREQ("d0", out.szDecTexts[0]);
    EXPECT_STREQ("d1", out.szDecTexts[1]);
    EXPECT_EQ((std::vector<int64_t>{DecChannel(handle), 0}), LastArgs("ViECodec::GetDecodedSize"));
}

TEST_F(VmeVDecChrStatisticsTest, StoppedRefusedAndFailedQueriesLeaveZeros)
{
    VME_V_DEC_CHR_STATISTICS out;
    memset(&out, 0xAB, sizeof(out));
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Decoder_GetChrStatistics(nullptr, &out));
    // Only the low byte is compared, which is enough to see that the 0xAB pattern survived. A null
    // handle is refused before the output record is cleared.
    EXPECT_EQ(0xABU, out.uiJitter & 0xFFU) << "untouched before everything";
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Decoder_GetChrStatistics(&out, nullptr));
    VME_V_DEC_HANDLE stopped = ConfiguredDec();
    // Unlike the refusal above, this one comes after the clearing, so the caller gets an error
    // code together with a zeroed record.
    EXPECT_EQ(VME_V_ERR_NOT_STARTED, VME_V_Decoder_GetChrStatistics(stopped, &out));
    const VME_V_DEC_CHR_STATISTICS zero{};
    // Compares the record as a whole, so the text arrays and the fields without a row in the table
    // are covered too.
    EXPECT_EQ(0, memcmp(&zero, &out, sizeof(out))) << "a stopped decoder's record stays zero";

    VME_V_DEC_HANDLE started = StartedDec();
    // Both quality queries fail, yet the call succeeds. Their fields must then be zero, while the
    // decoded size still arrives from its own query.
    core_.Script("ViERTP_RTCP::GetChrRcvRtpRtcpStatistics", -1);
    core_.Script("ViECodec::GetChrDecoderStatistics", -1);
    memset(&out, 0xAB, sizeof(out));
    ASSERT_EQ(0U, VME_V_Decoder_GetChrStatistics(started, &out)) << "their results are not looked at";
    EXPECT_EQ(0U, out.uiJitter);
    EXPECT_EQ(0U, out.uiRcvBytes);
    EXPECT_EQ(0U, out.uiDecFrameCounts);
    EXPECT_STREQ("", out.szDecTexts[0]);
    EXPECT_EQ(1281U, out.uiImageWidth);
    // The size query is the one whose failure is passed on to the caller. The width was 1281 after
    // the previous call, so reading zero afterwards shows that the record is cleared anew on each
    // call.
    core_.Script("ViECodec::GetDecodedSize", -1);
    EXPECT_EQ(0xFFFFFFFFU, VME_V_Decoder_GetChrStatistics(started, &out));
    EXPECT_EQ(0U, out.uiImageWidth);
}

TEST_F(VmeVDecChrStatisticsTest, TracedOnlyWithTheAutoTestLog)
{
    vme_test::TraceCapture capture(0);
    VME_V_DEC_HANDLE handle = StartedDec();
    VME_V_DEC_CHR_STATISTICS chr{};
    VME_V_DEC_RECV_STATISTICS recv{};
    VME_V_DEC_SEND_STATISTICS send{};
    // First round with the log off: the calls succeed as usual but must leave no trace.
    ASSERT_EQ(0U, VME_V_Decoder_GetChrStatistics(handle, &chr));
    ASSERT_EQ(0U, VME_V_Decoder_GetRecvStatistics(handle, 0, &recv));
    ASSERT_EQ(0U, VME_V_Decoder_GetSendStatistics(handle, 0, &send));
    // Flushing comes before the search, so that a missing line means it was not traced and not
    // that it was still pending.
    ASSERT_TRUE(capture.Flush());
    // This prefix is common to all three query functions. The two searches after it look for field
    // names from the send and quality records, in case the contents were traced without the
    // function name.
    EXPECT_TRUE(capture.Matching("VME_V_Decoder_Get").empty());
    EXPECT_TRUE(capture.Matching("uiCumulativeLost").empty());
    EXPECT_TRUE(capture.Matching("JbListframeNum").empty());
    // Same three calls with the log on. One field name per record is enough to show that its
    // contents were traced: JbListframeNum for quality, uiCumulativeLost for send, uiDownloadBw
    // for receive.
    VmeVSetAutoTestLog(1);
    ASSERT_EQ(0U, VME_V_Decoder_GetChrStatistics(handle, &chr));
    ASSERT_EQ(0U, VME_V_Decoder_GetRecvStatistics(handle, 0, &recv));
    ASSERT_EQ(0U, VME_V_Decoder_GetSendStatistics(handle, 0, &send));
    ASSERT_TRUE(capture.Flush());
    EXPECT_FALSE(capture.Matching("Fxn IN: VME_V_Decoder_GetChrStatistics").empty());
    EXPECT_FALSE(capture.Matching("JbListframeNum").empty());
    EXPECT_FALSE(capture.Matching("uiCumulativeLost").empty());
    EXPECT_FALSE(capture.Matching("uiDownloadBw").empty());
    VmeVSetAutoTestLog(0);
    // The handle is kept past the exit on purpose. Arguments are all in order, so the calls get
    // beyond the argument check and fail because the engine is down.
    vme_test::ExitCompletely();
    EXPECT_EQ(VME_V_ERR_NOT_INITED, VME_V_Decoder_GetChrStatistics(handle, &chr)) << "from the handle check";
    EXPECT_EQ(VME_V_ERR_NOT_INITED, VME_V_Decoder_GetRecvStatistics(handle, 0, &recv));
    EXPECT_EQ(VME_V_ERR_NOT_INITED, VME_V_Decoder_GetSendStatistics(handle, 0, &send));
}

TEST_F(VmeVDecStatisticsTest, ChrThresholdsReachTheEngine)
{
    // The decoder is only created, neither configured nor started through the helpers, so setting
    // the thresholds does not depend on either step.
    VME_V_DEC_HANDLE handle = CreateDec();
    const VME_V_CHR_PARAMS params{11, 22, 33};
    ASSERT_EQ(0U, VME_V_Decoder_SetChrParams(handle, &params));
    // The first two thresholds go to the codec together with the channel. The third, 33, is not
    // among these arguments.
    EXPECT_EQ((std::vector<int64_t>{DecChannel(handle), 11, 22}), LastArgs("ViECodec::SetChrDecoderParams"));
    EXPECT_EQ(1, core_.Count("ViEBase::SetRecvNetChrParams"));
    // Here an error code accompanies the -1, and the caller receives that code, 0x606, in place of
    // 0xFFFFFFFF.
    core_.Script("ViECodec::SetChrDecoderParams", -1, 0x606);
    EXPECT_EQ(0x606U, VME_V_Decoder_SetChrParams(handle, &params));
    // The count is still the one from the successful call, so the codec is set first and its
    // failure ends the sequence.
    EXPECT_EQ(1, core_.Count("ViEBase::SetRecvNetChrParams")) << "not reached after the failure";
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Decoder_SetChrParams(handle, nullptr));
    // A null handle is reported as an invalid handle here, whereas the quality query above answers
    // it with VME_V_ERR_INVALID_PARAM.
    EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, VME_V_Decoder_SetChrParams(nullptr, &params));
}

}  // namespace
