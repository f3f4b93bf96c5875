// Encoder statistics over the recording fake core: every field of the
// short record checked against its scripted source (all sources distinct),
// the unit conversion of the window, the content mode, the order of the
// refusals, the auto-test-log gating and the quality-counter thresholds; the
// quality-log (CHR) record field by field from its two engine records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "statistics_fill.h"
#include "trace_capture.h"
#include "video_engine/api/vme_v_log_files.h"
#include "vme_v_enc_test_env.h"

namespace {

using vme_test::ValidEncParams;
using vme_test::VmeVEncoderTest;

// Fixture for both statistics calls. SetUp scripts what the fake core reports, Started brings a
// channel to the running state, and the tests compare the public record with the scripted numbers.
// The scripted values differ from the configured ones, so a field filled from the channel's
// parameters instead of the engine shows up as a wrong number.
class VmeVEncStatisticsTest : public VmeVEncoderTest {
protected:
    void SetUp() override
    {
        // The base SetUp initialises the engine, so it has to run before the channels of this
        // fixture can be created.
        VmeVEncoderTest::SetUp();
        // In order: width, height, frame rate, bit rate, window, buffered data and content mode.
        // The size is 641 x 481 because ValidEncParams configures 640 x 480; a size echoed from
        // the parameters would fail.
        core_.SetEncInfo({641, 481, 29, 777, 4999, 1234, 7});
        // The fake passes an untyped record, which the fill treats as the public statistics
        // record. It writes five members and leaves the others as they are, so the encoder's
        // figures must survive this second source.
        core_.SetSendNetStatusFill([](void *record) {
            auto *out = static_cast<VME_V_ENC_STATISTICS *>(record);
            out->uiPktRate = 88;
            out->uiSendBitRate = 999;
            out->fKeyRedundanceRate = 0.25F;
            out->fRefRedundanceRate = 0.25F;
            out->fNoRefRedundanceRate = 0.25F;
        });
    }
    void TearDown() override
    {
        // The switch is set through a free function and belongs to no channel. Resetting it here
        // keeps a test that stops at a failed ASSERT from leaving the tracing on for the next one.
        VmeVSetAutoTestLog(0);
        VmeVEncoderTest::TearDown();
    }
    // Creates, configures and starts a channel of the given codec type. It checks with EXPECT
    // because gtest's ASSERT macros can only be used in functions returning void; after a failure
    // the handle is still returned and the later calls report their own errors.
    VME_V_ENC_HANDLE Started(uint32_t type)
    {
        VME_V_ENC_HANDLE handle = Create();
        VME_V_ENC_PARAMS params = ValidEncParams(type);
        // The automatic H265 type is given a data channel, rate control type 1 and a hardware
        // codec in the fake, all before the parameters are handed over. The H264 software type
        // starts without them.
        if (type == VME_V_ENCODER_H265_SCC_AUTO) {
            params.bDataChannel = 1;
            params.eRCType = 1;
            core_.SetHardCodec(1, 0x100);
        }
        EXPECT_EQ(0U, VME_V_Encoder_SetParams(handle, &params));
        const VME_V_SEND_PARAMS send = vme_test::ValidSendParams();
        EXPECT_EQ(0U, VME_V_Encoder_SetSendParams(handle, &send));
        VME_V_RTCP_PARAMS rtcp = vme_test::RtcpParams("cam");
        EXPECT_EQ(0U, VME_V_Encoder_SetRtcpParams(handle, &rtcp));
        EXPECT_EQ(0U, VME_V_Encoder_Start(handle));
        return handle;
    }
};

// One call merges two engine sources: the encoder information and the send network status. Both
// must be asked about the same channel and stream.
TEST_F(VmeVEncStatisticsTest, EveryFieldComesFromItsSource)
{
    VME_V_ENC_HANDLE handle = Started(VME_V_ENCODER_H264_SW);
    VME_V_ENC_STATISTICS stats{};
    // A preset that no source supplies: if the call wrote the content mode for this codec type,
    // the 55 would be gone.
    stats.uiContentMode = 55;
    ASSERT_EQ(0U, VME_V_Encoder_GetStatistics(handle, 3, &stats));
    // The scripted window lies just under a whole multiple on purpose: 4999 / 1000 gives 4, while
    // rounding to nearest would give 5.
    EXPECT_EQ(4U, stats.uiStatInterval) << "window / 1000, truncated";
    EXPECT_EQ(641U, stats.uiImageWidth);
    EXPECT_EQ(481U, stats.uiImageHeight);
    EXPECT_EQ(29U, stats.uiEncFrameRate);
    EXPECT_EQ(777U, stats.uiEncBitRate);
    EXPECT_EQ(88U, stats.uiPktRate);
    EXPECT_EQ(999U, stats.uiSendBitRate);
    EXPECT_FLOAT_EQ(0.25F, stats.fKeyRedundanceRate);
    EXPECT_EQ(1234U, stats.uiBufferData);
    // The codec type is reported in a numbering of its own: 1 for this H264 channel, 2 for the
    // automatic H265 type in the next test.
    EXPECT_EQ(1, stats.eStatCodecType);
    EXPECT_EQ(55U, stats.uiContentMode) << "kept for a type other than 1032";
    // The third recorded argument is the content mode the record held when it reached the engine.
    // It is 23, neither the caller's 55 nor the scripted 7, so the call hands the engine a record
    // it has prepared itself.
    EXPECT_EQ((std::vector<int64_t>{Channel(handle), 3, 23}), LastArgs("ViECodec::GetCurEncInfo"))
        << "stream passed on, content mode preset to 23";
    EXPECT_EQ((std::vector<int64_t>{Channel(handle), 3}), LastArgs("ViERTP_RTCP::GetSendNetStatus"));
}

// The engine's mode is translated for this type: 6 becomes 1, 7 becomes 2, and 5, standing for a
// mode without a translation, becomes 0.
TEST_F(VmeVEncStatisticsTest, ContentModeOfTheAutomaticH265Type)
{
    const std::vector<std::pair<uint32_t, uint32_t>> cases = {{6, 1}, {7, 2}, {5, 0}};
    // One running channel serves all three cases, because the engine's information is read anew at
    // each statistics call.
    VME_V_ENC_HANDLE handle = Started(VME_V_ENCODER_H265_SCC_AUTO);
    for (const auto &test : cases) {
        SCOPED_TRACE(test.first);
        core_.SetEncInfo({641, 481, 29, 777, 4999, 1234, test.first});
        VME_V_ENC_STATISTICS stats{};
        // With 55 preset, the expected 0 of the last case proves that the field is written; a
        // zeroed record could not tell a written 0 from an untouched field.
        stats.uiContentMode = 55;
        ASSERT_EQ(0U, VME_V_Encoder_GetStatistics(handle, 0, &stats));
        EXPECT_EQ(test.second, stats.uiContentMode);
        EXPECT_EQ(2, stats.eStatCodecType);
    }
}

// Each refusal is provoked with as little else wrong as possible, so that the returned code tells
// which check answered.
TEST_F(VmeVEncStatisticsTest, RefusalsInOrder)
{
    VME_V_ENC_STATISTICS stats{};
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Encoder_GetStatistics(nullptr, 4, &stats)) << "before the engine state";
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Encoder_GetStatistics(nullptr, 0, nullptr));
    VME_V_ENC_HANDLE stopped = Create();
    VME_V_ENC_PARAMS params = ValidEncParams();
    ASSERT_EQ(0U, VME_V_Encoder_SetParams(stopped, &params));
    // This channel has its parameters but was never started, so the missing start is the only
    // reason left to refuse it.
    EXPECT_EQ(VME_V_ERR_NOT_STARTED, VME_V_Encoder_GetStatistics(stopped, 0, &stats));
    VME_V_ENC_HANDLE rtcp = Create(VME_V_DATATYPE_ONLY_RTCP);
    // The RTCP-only channel is not started either, yet the answer is INVALID_HANDLE and not
    // NOT_STARTED: the data type is tested before the start. The quality-log call tests them the
    // other way round.
    EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, VME_V_Encoder_GetStatistics(rtcp, 0, &stats));
    VME_V_ENC_HANDLE started = Started(VME_V_ENCODER_H264_SW);
    // The scripted call returns -1 with 0x515 as the engine's error, and the API must pass on that
    // very code instead of a general failure.
    core_.Script("ViECodec::GetCurEncInfo", -1, 0x515);
    EXPECT_EQ(0x515U, VME_V_Encoder_GetStatistics(started, 0, &stats));
    // After the encoder query fails the call returns at once, so the network status is never asked
    // for. The earlier refusals in this test did not reach the engine either, which is why the
    // total is 0.
    EXPECT_EQ(0, core_.Count("ViERTP_RTCP::GetSendNetStatus"));
}

// The same call is made twice on the same channel with only the switch changed, so the traced
// lines can come from nothing else.
TEST_F(VmeVEncStatisticsTest, TracedOnlyWithTheAutoTestLog)
{
    vme_test::TraceCapture capture(0);
    VME_V_ENC_HANDLE handle = Started(VME_V_ENCODER_H264_SW);
    VME_V_ENC_STATISTICS stats{};
    ASSERT_EQ(0U, VME_V_Encoder_GetStatistics(handle, 0, &stats));
    // The trace is flushed before it is searched; otherwise an empty result could merely mean that
    // the lines had not arrived yet.
    ASSERT_TRUE(capture.Flush());
    EXPECT_TRUE(capture.Matching("VME_V_Encoder_GetStatistics").empty());
    EXPECT_TRUE(capture.Matching("uiEncBitRate").empty());
    VmeVSetAutoTestLog(1);
    ASSERT_EQ(0U, VME_V_Encoder_GetStatistics(handle, 0, &stats));
    ASSERT_TRUE(capture.Flush());
    EXPECT_FALSE(capture.Matching("uiEncBitRate").empty());
    EXPECT_FALSE(capture.Matching("Fxn IN: VME_V_Encoder_GetStatistics").empty());
    VmeVSetAutoTestLog(0);
    // The engine goes away while the test still holds the handle. A non-null handle then gets
    // NOT_INITED, whereas a null handle gets INVALID_PARAM while the engine is up.
    vme_test::ExitCompletely();
    EXPECT_EQ(VME_V_ERR_NOT_INITED, VME_V_Encoder_GetStatistics(handle, 0, &stats)) << "from the handle check";
}

// The gate takes the remembered time by reference: it answers whether to print now and stores the
// time of that print for the next question.
TEST_F(VmeVEncStatisticsTest, PrintGateFollowsTheMonotonicClock)
{
    // Zero means nothing was printed yet, so the gate opens on the first question and replaces the
    // zero.
    uint64_t remembered = 0;
    EXPECT_TRUE(VmeVStatisticsPrintGate(remembered, false));
    EXPECT_NE(0U, remembered);
    // The remembered value is now 3600000 ahead of the one just stored. Subtracting it from the
    // clock in unsigned arithmetic would wrap to a huge elapsed time and open the gate, so the
    // gate must stay shut here.
    remembered += 3600U * 1000U;  // a remembered time ahead of the clock
    EXPECT_FALSE(VmeVStatisticsPrintGate(remembered, false));
}

// The one public record is split over two engine calls: 11 and 22 go to the codec, 33 goes to the
// network side. The channel is only created, so thresholds can be set before any parameters or
// start.
TEST_F(VmeVEncStatisticsTest, ChrThresholdsReachTheEngine)
{
    VME_V_ENC_HANDLE handle = Create();
    const VME_V_ENC_CHR_PARAMS params{11, 22, 33};
    ASSERT_EQ(0U, VME_V_Encoder_SetChrParams(handle, &params));
    EXPECT_EQ((std::vector<int64_t>{Channel(handle), 33}), LastArgs("ViEBase::SetSendNetChrParams"));
    EXPECT_EQ((std::vector<int64_t>{Channel(handle), 11, 22}), LastArgs("ViECodec::SetChrEncoderParams"));
    // Only the codec call is scripted to fail, and its error 0x606 becomes the result of the whole
    // call.
    core_.Script("ViECodec::SetChrEncoderParams", -1, 0x606);
    EXPECT_EQ(0x606U, VME_V_Encoder_SetChrParams(handle, &params));
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Encoder_SetChrParams(handle, nullptr));
    // A null handle gives INVALID_HANDLE here, while both statistics calls answer a null handle
    // with INVALID_PARAM.
    EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, VME_V_Encoder_SetChrParams(nullptr, &params));
}

// Adds the two engine records behind the quality log. The fills copy them when the engine is
// asked, not during SetUp, so a test that changes encoder_ or sender_ sees the change in its next
// call.
class VmeVEncChrStatisticsTest : public VmeVEncStatisticsTest {
protected:
    void SetUp() override
    {
        VmeVEncStatisticsTest::SetUp();
        // The two records are filled with different numbers, because some members exist in both.
        // The check of encBytesOut depends on the two values disagreeing.
        vme_test::FillDistinct(encoder_, 0x1234);
        vme_test::FillDistinct(sender_, 0x5678);
        // The texts are set after FillDistinct so that the fill cannot overwrite them. They cover
        // an ordinary list, an empty one and one that fills its whole array.
        vme_test::SetText(sender_.seqTexts[0], "7;9-12;");
        vme_test::SetText(sender_.seqTexts[1], "");
        memset(sender_.seqTexts[2], 'x', sizeof(sender_.seqTexts[2]));  // no terminator
        core_.SetFill("ViECodec::GetChrEncoderStatistics",
                      [this](void *record) { *static_cast<vme_engine::ChrEncoderStatistics *>(record) = encoder_; });
        core_.SetFill("ViERTP_RTCP::GetChrSndRTPRTCPStatistics", [this](void *record) {
            *static_cast<vme_engine::ChrSndRtpRtcpStatistics *>(record) = sender_;
        });
    }
    // These two records are at once what the fake hands out and what the tests expect to find in
    // the public record.
    vme_engine::ChrEncoderStatistics encoder_{};
    vme_engine::ChrSndRtpRtcpStatistics sender_{};
};

TEST_F(VmeVEncChrStatisticsTest, EveryFieldComesFromItsSource)
{
    VME_V_ENC_HANDLE handle = Started(VME_V_ENCODER_H264_SW);
    VME_V_ENC_CHR_STATISTICS out;
    // The record starts as 0xAB bytes instead of zeros, so a field the call forgets is seen. This
    // matters most for the reserved words, whose expected 0 would otherwise pass without being
    // written.
    memset(&out, 0xAB, sizeof(out));
    ASSERT_EQ(0U, VME_V_Encoder_GetChrStatistics(handle, &out));
    const vme_engine::ChrEncoderStatistics &e = encoder_;
    const vme_engine::ChrSndRtpRtcpStatistics &c = sender_;
    // Each row pairs a public field with its source: e for the encoder record, c for the channel
    // record. Two kinds of row use literals: the maximum size, which is the 640 x 480 configured
    // through ValidEncParams, and the reserved words. A new public field needs its own row, since
    // nothing here notices one that is absent.
    const std::vector<vme_test::StatisticsField> cases = {
        {"uiImageMaxWidth", out.uiImageMaxWidth, 640},
        {"uiImageMaxHeight", out.uiImageMaxHeight, 480},
        {"uiImageWidth", out.uiImageWidth, e.imageWidth},
        {"uiImageHeight", out.uiImageHeight, e.imageHeight},
        {"uiActualImageWidth", out.uiActualImageWidth, c.actualImageWidth},
        {"uiActualImageHeight", out.uiActualImageHeight, c.actualImageHeight},
        {"uiActualImageFrameRate", out.uiActualImageFrameRate, c.actualImageFrameRate},
        {"uiFirstSendSeq", out.uiFirstSendSeq, c.firstSendSeq},
        {"fKeyRedundanceRate", out.fKeyRedundanceRate, c.keyRedundanceRate},
        {"fRefRedundanceRate", out.fRefRedundanceRate, c.refRedundanceRate},
        {"fNoRefRedundanceRate", out.fNoRefRedundanceRate, c.noRefRedundanceRate},
        {"uiEncMaxBitRateSet", out.uiEncMaxBitRateSet, e.encMaxBitRateSet},
        {"uiEncMinBitRateSet", out.uiEncMinBitRateSet, e.encMinBitRateSet},
        {"uiEncCurrentBitRateSet", out.uiEncCurrentBitRateSet, e.encCurrentBitRateSet},
        {"uiMaxEncodeDelay", out.uiMaxEncodeDelay, e.maxEncodeDelay},
        {"uiMinEncodeDelay", out.uiMinEncodeDelay, e.minEncodeDelay},
        {"uiMeanEncodeDelay", out.uiMeanEncodeDelay, e.meanEncodeDelay},
        {"uiCurrentEncodeDelay", out.uiCurrentEncodeDelay, e.currentEncodeDelay},
        {"uiBufferData", out.uiBufferData, e.bufferData},
        {"uiSendFirRequestCount", out.uiSendFirRequestCount, c.sendFirRequestCount},
        {"auiReserved[0]", out.auiReserved[0], 0},
        {"auiReserved[1]", out.auiReserved[1], 0},
        {"auiReserved[2]", out.auiReserved[2], 0},
        {"uiSndFirFrameCount", out.uiSndFirFrameCount, e.sndFirFrameCount},
        {"uiMaxChannelEncodeDelay", out.uiMaxChannelEncodeDelay, c.maxChannelEncodeDelay},
        {"uiMinChannelEncodeDelay", out.uiMinChannelEncodeDelay, c.minChannelEncodeDelay},
        {"uiMeanChannelEncodeDelay", out.uiMeanChannelEncodeDelay, c.meanChannelEncodeDelay},
        {"uiCurrentChannelEncodeDelay", out.uiCurrentChannelEncodeDelay, c.currentChannelEncodeDelay},
        {"uiEncFrameCounts", out.uiEncFrameCounts, e.encFrameCounts},
        {"uiSendFrameCounts", out.uiSendFrameCounts, c.sendFrameCounts},
        {"uiEncBytesOut (the channel's count)", out.uiEncBytesOut, c.encBytesOut},
        {"uiBytesSent", out.uiBytesSent, c.bytesSent},
        {"uiPacketsSent", out.uiPacketsSent, c.packetsSent},
        {"uiEstimateBitrate", out.uiEstimateBitrate, c.estimateBitrate},
        {"uiRedBytesOut", out.uiRedBytesOut, c.redBytesOut},
        {"uiNackBytesOut", out.uiNackBytesOut, c.nackBytesOut},
        {"uiEncOverTimeCnt", out.uiEncOverTimeCnt, e.encOverTimeCnt},
        {"uiEncDelayOverTimeCnt", out.uiEncDelayOverTimeCnt, e.encDelayOverTimeCnt},
        {"uiChannelEncodeOverTimeCnt", out.uiChannelEncodeOverTimeCnt, c.channelEncodeOverTimeCnt},
        {"uiBeforePreProcessFrmCnt", out.uiBeforePreProcessFrmCnt, e.beforePreProcessFrmCnt},
        {"uiAfterPreProcessFrmCnt", out.uiAfterPreProcessFrmCnt, e.afterPreProcessFrmCnt},
        {"uiSndValue32", out.uiSndValue32, c.sndValue32},
        {"uiUsableBitrate", out.uiUsableBitrate, c.usableBitrate},
        {"uiAvailableEncBitrate", out.uiAvailableEncBitrate, c.availableEncBitrate},
        {"uiSendPktOvertimeCnt", out.uiSendPktOvertimeCnt, c.sendPktOvertimeCnt},
        {"usSndValue16", out.usSndValue16, c.sndValue16},
        {"uiAdvancedFrameCnt", out.uiAdvancedFrameCnt, c.advancedFrameCnt},
        {"uiBaseFrameCnt", out.uiBaseFrameCnt, c.baseFrameCnt},
        {"usEncValue16a", out.usEncValue16a, e.encValue16a},
        {"usEncValue16b", out.usEncValue16b, e.encValue16b},
        {"uiEncValue32", out.uiEncValue32, e.encValue32},
        {"uiBeforeEncodeFramesRate", out.uiBeforeEncodeFramesRate, e.beforeEncodeFramesRate},
        {"uiBeforeSendFramesRate", out.uiBeforeSendFramesRate, c.beforeSendFramesRate},
        {"uiAfterSendFramesRate", out.uiAfterSendFramesRate, c.afterSendFramesRate},
        {"dataCacheBytes", out.dataCacheBytes, c.dataCacheBytes},
        {"inputFrameCnt", out.inputFrameCnt, c.inputFrameCnt},
        {"inputPacingPktCnt", out.inputPacingPktCnt, c.inputPacingPktCnt},
        {"inputPacingFecPktCnt", out.inputPacingFecPktCnt, c.inputPacingFecPktCnt},
        {"inputPacingArqPktCnt", out.inputPacingArqPktCnt, c.inputPacingArqPktCnt},
        {"sendFecPktCnt", out.sendFecPktCnt, c.sendFecPktCnt},
        {"sendArqPktCnt", out.sendArqPktCnt, c.sendArqPktCnt},
        {"auiSndValues[0]", out.auiSndValues[0], c.sndValues[0]},
        {"auiSndValues[6]", out.auiSndValues[6], c.sndValues[6]},
        {"uiPreProcessDelay", out.uiPreProcessDelay, e.preProcessDelay},
        {"uiPreProcessToEncDelay", out.uiPreProcessToEncDelay, e.preProcessToEncDelay},
        {"uiEncDelay", out.uiEncDelay, e.encDelay},
    };
    vme_test::ExpectFields(cases);
    // Both engine records carry a bytes-out count and the public record has room for one. The
    // table expects the channel's; this line makes sure that the two sources really differed.
    EXPECT_NE(e.encBytesOut, out.uiEncBytesOut) << "the encoder's bytes-out is overwritten";
    EXPECT_STREQ("7;9-12;", out.szSendSeqTexts[0]);
    EXPECT_STREQ("", out.szSendSeqTexts[1]);
    // The source has no terminator, so the copy has to be bounded by its own limit: 511 characters
    // and a terminator make 512 bytes.
    EXPECT_EQ(std::string(511, 'x'), std::string(out.szSendSeqTexts[2])) << "cut to 511 and terminated";
    // Exactly one copy error is logged, for the third text; the first two fit and must stay
    // silent.
    EXPECT_EQ(1U, vme_test::CountOf(ApiLog(), "[ERR] strcpy_s"));
}

// Walks through the checks in the order the call makes them, then through the failures of its two
// engine queries.
TEST_F(VmeVEncChrStatisticsTest, RefusalsInOrder)
{
    VME_V_ENC_CHR_STATISTICS out{};
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Encoder_GetChrStatistics(nullptr, nullptr));
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Encoder_GetChrStatistics(nullptr, &out));
    VME_V_ENC_HANDLE stopped = Create();
    EXPECT_EQ(VME_V_ERR_NOT_STARTED, VME_V_Encoder_GetChrStatistics(stopped, &out));
    // Configured is used instead of Create because this channel is started two steps later. The
    // same channel gets NOT_STARTED before its start and INVALID_PARAM after it, so its data type
    // is looked at only once it runs.
    VME_V_ENC_HANDLE rtcp = Configured(VME_V_DATATYPE_ONLY_RTCP);
    EXPECT_EQ(VME_V_ERR_NOT_STARTED, VME_V_Encoder_GetChrStatistics(rtcp, &out)) << "start tested first";
    ASSERT_EQ(0U, VME_V_Encoder_Start(rtcp));
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Encoder_GetChrStatistics(rtcp, &out));
    EXPECT_EQ(0, core_.Count("ViECodec::GetChrEncoderStatistics"));

    VME_V_ENC_HANDLE started = Started(VME_V_ENCODER_H264_SW);
    core_.Script("ViECodec::GetChrEncoderStatistics", -1, 0x717);
    EXPECT_EQ(0x717U, VME_V_Encoder_GetChrStatistics(started, &out));
    EXPECT_EQ(0, core_.Count("ViERTP_RTCP::GetChrSndRTPRTCPStatistics"));
    // The first query must succeed again, or its failure would return before the second query is
    // reached.
    core_.ClearScript("ViECodec::GetChrEncoderStatistics");
    core_.Script("ViERTP_RTCP::GetChrSndRTPRTCPStatistics", -1, 0x718);
    EXPECT_EQ(0x718U, VME_V_Encoder_GetChrStatistics(started, &out));
}

// Besides the entry line the switch also enables a dump of the record, which the search for a
// field name detects.
TEST_F(VmeVEncChrStatisticsTest, TracedOnlyWithTheAutoTestLog)
{
    vme_test::TraceCapture capture(0);
    VME_V_ENC_HANDLE handle = Started(VME_V_ENCODER_H264_SW);
    VME_V_ENC_CHR_STATISTICS out{};
    ASSERT_EQ(0U, VME_V_Encoder_GetChrStatistics(handle, &out));
    ASSERT_TRUE(capture.Flush());
    EXPECT_TRUE(capture.Matching("VME_V_Encoder_GetChrStatistics").empty());
    VmeVSetAutoTestLog(1);
    ASSERT_EQ(0U, VME_V_Encoder_GetChrStatistics(handle, &out));
    ASSERT_TRUE(capture.Flush());
    EXPECT_FALSE(capture.Matching("Fxn IN: VME_V_Encoder_GetChrStatistics").empty());
    EXPECT_FALSE(capture.Matching("uiChannelEncodeOverTimeCnt").empty());
    VmeVSetAutoTestLog(0);
    vme_test::ExitCompletely();
    EXPECT_EQ(VME_V_ERR_NOT_INITED, VME_V_Encoder_GetChrStatistics(handle, &out)) << "from the handle check";
}

}  // namespace
