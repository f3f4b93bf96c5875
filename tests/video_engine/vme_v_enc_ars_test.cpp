// Adaptive resolution and frame rate, the send and flow-control bit rates
// and the assigned TMMBR of encoder channels over the recording fake core.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "vme_v_dec_test_env.h"

namespace {

using vme_test::ValidEncParams;

// A baseline that passes the bound checks, from which each test bends single fields. The bit rates
// 300 to 1500 lie inside 12 to 8000 and the frame rates 10 to 30 inside 1 to 30. Fields not named
// here, such as bDateTrafficShaping, start at 0 through the empty braces.
VME_V_ARS_PARAMS ValidArs()
{
    VME_V_ARS_PARAMS params{};
    params.bCtrlResolution = 1;
    params.bMotiondetect = 1;
    params.bCtrlFrameRate = 1;
    params.bCtrlFec = 1;
    params.uiMaxBitRate = 1500;
    params.uiMinBitRate = 300;
    params.uiMaxFrameRate = 30;
    params.uiMinFrameRate = 10;
    params.bBandWidthRiseCtrl = 1;
    return params;
}

class VmeVArsTest : public vme_test::VmeVDecoderTest {
protected:
    // ARS needs an encoder that already has its parameters. Level 1 keeps the ladder given by
    // ValidEncParams, while level 0 asks for the default ladder. The encoder's own bit rate of 300
    // differs from the ARS maximum of 1500, so a test can tell which of them reached the send
    // codec.
    VME_V_ENC_HANDLE WithParams(uint32_t level = 1, float frameRate = 30.0F)
    {
        VME_V_ENC_HANDLE handle = Create();
        VME_V_ENC_PARAMS params = ValidEncParams();
        params.uiResolutionLevel = level;
        params.fFrameRate = frameRate;
        params.uiBitRate = 300;
        EXPECT_EQ(0U, VME_V_Encoder_SetParams(handle, &params));
        return handle;
    }
};

// One row of the bounds table. The change function edits a fresh ValidArs before the call, and a
// null logLine skips the log check.
struct ArsCase {
    const char *name;
    uint32_t enable;
    std::function<void(VME_V_ARS_PARAMS &)> change;
    uint32_t expected;
    const char *logLine;
};

TEST_F(VmeVArsTest, ArsBoundsAreCheckedOnlyWhenEnabling)
{
    // The ranges in the messages depend on the opposite bound: the minimum bit rate may reach the
    // maximum in force (1500), and the maximum frame rate may not fall below the minimum (10). So
    // a minimum of 1600 fails although it is below 8000.
    const std::vector<ArsCase> cases = {
        {"valid", 1, [](VME_V_ARS_PARAMS &) {}, 0, nullptr},
        {"maximum 8000", 1, [](VME_V_ARS_PARAMS &p) { p.uiMaxBitRate = 8000; }, 0, nullptr},
        {"maximum 8001", 1, [](VME_V_ARS_PARAMS &p) { p.uiMaxBitRate = 8001; }, VME_V_ERR_INVALID_PARAM,
         "ARS uiMaxBitRate(8001) is not in the Range[12,8000]!"},
        {"minimum 11", 1, [](VME_V_ARS_PARAMS &p) { p.uiMinBitRate = 11; }, VME_V_ERR_INVALID_PARAM,
         "ARS uiMinBitRate(11) is not in the Range[12,1500]!"},
        {"minimum above maximum", 1, [](VME_V_ARS_PARAMS &p) { p.uiMinBitRate = 1600; }, VME_V_ERR_INVALID_PARAM,
         nullptr},
        {"minimum frame rate 0", 1, [](VME_V_ARS_PARAMS &p) { p.uiMinFrameRate = 0; }, VME_V_ERR_INVALID_PARAM,
         "ARS uiMinFrameRate(0)  is not in the Range[1,30]!"},
        {"maximum frame rate 31", 1, [](VME_V_ARS_PARAMS &p) { p.uiMaxFrameRate = 31; }, VME_V_ERR_INVALID_PARAM,
         "ARS uiMaxFrameRate(31)  is not in the Range[10,30]!"},
        {"disabling skips the checks", 0,
         [](VME_V_ARS_PARAMS &p) {
             // Both values would be refused when enabling: 9000 exceeds 8000 and 0 is below 1.
             // With enable 0 the call still succeeds.
             p.uiMaxBitRate = 9000;
             p.uiMinFrameRate = 0;
         },
         0, nullptr},
    };
    for (const ArsCase &test : cases) {
        SCOPED_TRACE(test.name);
        // Every row works on an encoder of its own, so bArsEnable starts fresh and a row that
        // enabled ARS cannot affect the next one.
        VME_V_ENC_HANDLE handle = WithParams();
        VME_V_ARS_PARAMS params = ValidArs();
        test.change(params);
        EXPECT_EQ(test.expected, VME_V_Encoder_SetArsParams(handle, test.enable, &params));
        // The switch follows enable only when the call succeeds. A refused enable leaves it at 0,
        // the value of a new channel.
        EXPECT_EQ(test.expected == 0 ? test.enable : 0U, Record(handle)->bArsEnable);
        if (test.logLine != nullptr) {
            EXPECT_NE(std::string::npos, ApiLog().find(test.logLine)) << test.logLine;
        }
        EXPECT_EQ(0U, VME_V_Encoder_Delete(handle));
    }
    // The minimum frame rate is lowered before anything else, even without
    // an engine.
    vme_test::ExitCompletely();
    VME_V_ARS_PARAMS params = ValidArs();
    params.uiMinFrameRate = 25;
    params.uiMaxFrameRate = 15;
    EXPECT_EQ(VME_V_ERR_NOT_INITED, VME_V_Encoder_SetArsParams(nullptr, 1, &params));
    // The clamp is written into the caller's struct, so it shows although the call failed: 25 is
    // lowered to the maximum of 15, and the maximum itself stays.
    EXPECT_EQ(15U, params.uiMinFrameRate);
    EXPECT_EQ(15U, params.uiMaxFrameRate);
    // The engine is down here as well, yet the answer is not VME_V_ERR_NOT_INITED: the pointer is
    // checked before the engine state.
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Encoder_SetArsParams(nullptr, 1, nullptr));
}

TEST_F(VmeVArsTest, EnablingReachesEngineNetworkAdaptationAndSendCodec)
{
    VME_V_ENC_HANDLE handle = WithParams();
    VME_V_ARS_PARAMS params = ValidArs();
    // A switch value other than 0 or 1 is reduced to 1. The setter does this in the caller's
    // struct, and the network parameters receive the 1 too.
    params.bDateTrafficShaping = 4;
    // Marks the end of the call log, so the comparison below leaves out the calls that WithParams
    // caused.
    const size_t from = core_.Calls().size();
    ASSERT_EQ(0U, VME_V_Encoder_SetArsParams(handle, 1, &params));
    EXPECT_EQ(1U, params.bDateTrafficShaping);
    // The order matters: the ARS switches and ranges go first and the send codec is applied last.
    // The filter also names ViECodec::EnableComplementVideoARS, which the expected list lacks, so
    // equality proves that it was not called.
    EXPECT_EQ((std::vector<std::string>{"ViECodec::EnableMotionDetect", "ViECodec::EnableARS",
                                        "ViECodec::EnableARSCtrlFec", "ViECodec::EnableARSCtrlSize",
                                        "ViECodec::EnableARSCtrlFps", "ViECodec::SetARSFramerateRange",
                                        "ViECodec::SetARSFramesizeRange", "ViECodec::SetSendCodec"}),
              CallsSince(from, {"ViECodec::EnableMotionDetect", "ViECodec::EnableARS", "ViECodec::EnableARSCtrlFec",
                                "ViECodec::EnableARSCtrlSize", "ViECodec::EnableARSCtrlFps",
                                "ViECodec::SetARSFramerateRange", "ViECodec::SetARSFramesizeRange",
                                "ViECodec::EnableComplementVideoARS", "ViECodec::SetSendCodec"}));
    // The engine takes the maximum before the minimum.
    EXPECT_EQ((std::vector<int64_t>{Channel(handle), 30, 10}), LastArgs("ViECodec::SetARSFramerateRange"));
    const vme_engine::NetATESendParam net = core_.NetParam(Channel(handle));
    EXPECT_EQ(1U, net.ars);
    EXPECT_EQ(1500U, net.arsMaxBitrate);
    EXPECT_EQ(300U, net.arsMinBitrate);
    EXPECT_EQ(1U, net.trafficShaping);
    EXPECT_EQ(1U, net.arsFec);
    EXPECT_EQ(1U, net.motionDetect);
    EXPECT_EQ(1U, net.bandwidthRise);
    vme_engine::VideoCodec codec{};
    ASSERT_TRUE(core_.SendCodec(Channel(handle), codec));
    EXPECT_EQ(1500U, codec.maxBitrate) << "send codec takes the ARS bounds";
    EXPECT_EQ(300U, codec.minBitrate);

    // Neither 0 nor 1, so the check below proves that the getter wrote it.
    uint32_t enabled = 7;
    VME_V_ARS_PARAMS read{};
    ASSERT_EQ(0U, VME_V_Encoder_GetArsParams(handle, &enabled, &read));
    EXPECT_EQ(1U, enabled);
    // The whole struct can be compared because params was normalised in place: both sides hold 1
    // for the traffic shaping switch, not the 4 set at first.
    EXPECT_EQ(0, memcmp(&params, &read, sizeof(read)));

    // Disabling keeps the stored record and does not re-apply the codec.
    const int codecs = core_.Count("ViECodec::SetSendCodec");
    // A maximum of 9999 is out of range but passes, since disabling skips the checks. It must not
    // reach the stored record, which is why the getter still answers 1500 below.
    VME_V_ARS_PARAMS off = ValidArs();
    off.uiMaxBitRate = 9999;
    ASSERT_EQ(0U, VME_V_Encoder_SetArsParams(handle, 0, &off));
    // The count is compared rather than the call list, because the send codec was already applied
    // by the earlier calls.
    EXPECT_EQ(codecs, core_.Count("ViECodec::SetSendCodec"));
    EXPECT_EQ(0U, core_.NetParam(Channel(handle)).ars);
    ASSERT_EQ(0U, VME_V_Encoder_GetArsParams(handle, &enabled, &read));
    EXPECT_EQ(0U, enabled);
    EXPECT_EQ(1500U, read.uiMaxBitRate);

    // An engine refusal reports the engine's last error and keeps the state.
    core_.Script("ViECodec::EnableARSCtrlSize", -1, 0x4242);
    // The refused call comes fourth in the enable sequence, after ViECodec::EnableARS. The
    // record's switch is still 0 from the disable above, so it is set only once the engine has
    // accepted the calls.
    EXPECT_EQ(0x4242U, VME_V_Encoder_SetArsParams(handle, 1, &params));
    EXPECT_EQ(0U, Record(handle)->bArsEnable);
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Encoder_GetArsParams(handle, nullptr, &read));
    // The handle is live, but a channel without media has no ARS settings, so it is refused like
    // an unknown handle.
    VME_V_ENC_HANDLE rtcp = Create(VME_V_DATATYPE_ONLY_RTCP);
    EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, VME_V_Encoder_GetArsParams(rtcp, &enabled, &read));
}

TEST_F(VmeVArsTest, DefaultLadderCollapsesAndFrameRatesArePinned)
{
    // One row per ladder outcome. expectedLevels serves twice: as the entry count, and less one as
    // the index of the largest entry.
    struct LadderCase {
        const char *name;
        uint32_t minBitRate;
        uint32_t ctrlFrameRate;
        uint32_t expectedLevels;
        uint32_t expectedMinFps;
        uint32_t expectedMaxFps;
    };
    // 640x480 with a default ladder has two entries (320x240 and 640x480).
    const std::vector<LadderCase> cases = {
        {"equal bounds collapse", 800, 1, 1, 10, 30},
        {"distinct bounds keep the ladder", 300, 1, 2, 10, 30},
        {"frame rate pinned", 300, 0, 2, 24, 24},
    };
    for (const LadderCase &test : cases) {
        SCOPED_TRACE(test.name);
        // Level 0 selects the default ladder. The rate of 24.5 matters only in the pinned row:
        // with frame rate control off, both bounds of each entry become 24, the fraction being
        // dropped. With control on they are the ARS bounds 10 and 30.
        VME_V_ENC_HANDLE handle = WithParams(0, 24.5F);
        VME_V_ARS_PARAMS params = ValidArs();
        params.uiMaxBitRate = 800;
        params.uiMinBitRate = test.minBitRate;
        params.bCtrlFrameRate = test.ctrlFrameRate;
        ASSERT_EQ(0U, VME_V_Encoder_SetArsParams(handle, 1, &params));
        const VME_V_ENC_PARAMS &stored = Record(handle)->stEncParams;
        EXPECT_EQ(test.expectedLevels, stored.uiResolutionLevel);
        // The full size is the last entry: index 1 in a ladder of two, index 0 after the collapse.
        // With both bounds at 800 it is therefore the 320x240 entry that goes.
        EXPECT_EQ(640U, stored.stResolutionArch[test.expectedLevels - 1].uiWidth);
        EXPECT_EQ(480U, stored.stResolutionArch[test.expectedLevels - 1].uiHeight);
        const vme_engine::NetATESendParam net = core_.NetParam(Channel(handle));
        // Must hold before going on, since the loop and the width check after it index the ladder
        // by this count.
        ASSERT_EQ(test.expectedLevels, net.ladderCount);
        for (uint32_t index = 0; index < net.ladderCount; ++index) {
            EXPECT_EQ(test.expectedMinFps, net.ladder[index].minFrameRate) << "entry " << index;
            EXPECT_EQ(test.expectedMaxFps, net.ladder[index].maxFrameRate) << "entry " << index;
        }
        EXPECT_EQ(640U, net.ladder[test.expectedLevels - 1].width);
        EXPECT_EQ(0U, VME_V_Encoder_Delete(handle));
    }
    // A ladder given by the caller is not collapsed.
    VME_V_ENC_HANDLE handle = WithParams(1);
    VME_V_ARS_PARAMS params = ValidArs();
    // Both bounds are now 1500, the condition that collapses a default ladder.
    params.uiMinBitRate = params.uiMaxBitRate;
    ASSERT_EQ(0U, VME_V_Encoder_SetArsParams(handle, 1, &params));
    // The entry answers 15, not the ARS minimum of 10, so a ladder from the caller keeps its own
    // frame rates too.
    EXPECT_EQ(15U, core_.NetParam(Channel(handle)).ladder[0].minFrameRate);
}

TEST_F(VmeVArsTest, SendAndFlowControlBitRates)
{
    VME_V_ENC_HANDLE handle = WithParams();
    // A null handle with a bad range reports the range: 8001 is above the limit of 8000, and in
    // the next call the minimum of 900 is above the maximum of 800. Only a valid range gets as far
    // as the handle check.
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Encoder_SetSendBitrateRange(nullptr, 8001, 100));
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Encoder_SetSendBitrateRange(nullptr, 800, 900));
    EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, VME_V_Encoder_SetSendBitrateRange(nullptr, 800, 100));
    // The same range on a live handle fails while ARS is off, with the same code as a bad range,
    // so the log line tells the two apart.
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Encoder_SetSendBitrateRange(handle, 800, 100));
    EXPECT_NE(std::string::npos, ApiLog().find("ARS is not enable"));
    VME_V_ARS_PARAMS params = ValidArs();
    ASSERT_EQ(0U, VME_V_Encoder_SetArsParams(handle, 1, &params));
    // The engine is made to refuse, and the call below must succeed regardless.
    core_.Script("ViEBase::SetNetATESendBitrateRange", -1, 5);
    EXPECT_EQ(0U, VME_V_Encoder_SetSendBitrateRange(handle, 800, 100)) << "engine answer not used";
    EXPECT_EQ((std::vector<int64_t>{Channel(handle), 800, 100}), LastArgs("ViEBase::SetNetATESendBitrateRange"));
    // The value goes to the engine unchanged; the limit of 8000 for the send range does not apply
    // here.
    EXPECT_EQ(0U, VME_V_Encoder_SetFlowCtrlBitrate(handle, 123456));
    EXPECT_EQ((std::vector<int64_t>{Channel(handle), 123456}), LastArgs("ViEBase::SetNetATEFlowCtrlBitrate"));
    EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, VME_V_Encoder_SetFlowCtrlBitrate(nullptr, 1));
}

class VmeVTmmbrTest : public VmeVArsTest {
protected:
    // An encoder with TMMBR as asked, paired with a decoder of range
    // 300-1500 that is started when asked.
    VME_V_ENC_HANDLE Paired(uint32_t tmmbr, bool started)
    {
        // The encoder itself is not started in either case, so the started flag of the decoder is
        // what the TMMBR calls depend on.
        VME_V_ENC_HANDLE encoder = WithParams();
        VME_V_RTCP_PARAMS rtcp = vme_test::RtcpParams("cam");
        rtcp.bEnableTmmbr = tmmbr;
        EXPECT_EQ(0U, VME_V_Encoder_SetRtcpParams(encoder, &rtcp));
        VME_V_DEC_HANDLE decoder = CreateDec();
        VME_V_DEC_PARAMS params = vme_test::ValidDecParams();
        params.uiTMMBRMinBitRate = 300;
        params.uiTMMBRMaxBitRate = 1500;
        EXPECT_EQ(0U, VME_V_Decoder_SetParams(decoder, &params));
        if (started) {
            EXPECT_EQ(0U, VME_V_Decoder_Start(decoder));
        }
        // Connecting comes last, when the decoder has its range and its state; the assigned TMMBR
        // is checked against the decoder found through this link.
        EXPECT_EQ(0U, VME_V_Encoder_Connect(encoder, decoder));
        return encoder;
    }
};

TEST_F(VmeVTmmbrTest, AssignedTmmbrAgainstTheDecoderRange)
{
    struct TmmbrCase {
        uint32_t value;
        uint32_t expected;
        int applied;  // -1 nothing applied
    };
    // 0 is accepted although it lies below the minimum of 300. 2000 is refused in the return code,
    // yet the maximum of 1500 is applied. 200 is refused and nothing is applied, so the two ends
    // of the range behave differently.
    const std::vector<TmmbrCase> cases = {
        {0, 0, 0}, {300, 0, 300}, {1500, 0, 1500}, {2000, VME_V_ERR_INVALID_PARAM, 1500},
        {200, VME_V_ERR_INVALID_PARAM, -1},
    };
    VME_V_ENC_HANDLE handle = Paired(1, true);
    for (const TmmbrCase &test : cases) {
        SCOPED_TRACE(test.value);
        // Counted anew for each row, because the last arguments alone would still show the 1500 of
        // the row before when nothing is applied.
        const int before = core_.Count("ViEBase::SetAssignedTMMBR");
        EXPECT_EQ(test.expected, VME_V_Encoder_SetAssignedTMMBR(handle, test.value));
        if (test.applied < 0) {
            EXPECT_EQ(before, core_.Count("ViEBase::SetAssignedTMMBR"));
        } else {
            EXPECT_EQ((std::vector<int64_t>{Channel(handle), test.applied}), LastArgs("ViEBase::SetAssignedTMMBR"));
        }
    }
    EXPECT_NE(std::string::npos, ApiLog().find("uiSetTMMBR illegal curr max is 1500 , min is 300, and set is 200"));
    core_.Script("ViEBase::SetAssignedTMMBR", 9);
    // The engine's nonzero answer is itself the return code here; there is no detour through its
    // last error. 500 lies inside the range, so the call does reach the engine.
    EXPECT_EQ(9U, VME_V_Encoder_SetAssignedTMMBR(handle, 500));
    core_.Script("ViEBase::GetAssignedTMMBR", 11);
    // Preset to show that the getter resets the output to 0 even when the engine fails.
    uint32_t value = 5;
    EXPECT_EQ(11U, VME_V_Encoder_GetAssignedTMMBR(handle, &value));
    EXPECT_EQ(0U, value);
    core_.ClearScript("ViEBase::GetAssignedTMMBR");
    EXPECT_EQ(0U, VME_V_Encoder_GetAssignedTMMBR(handle, &value));
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Encoder_GetAssignedTMMBR(handle, nullptr));
}

TEST_F(VmeVTmmbrTest, SetAndGetCheckStartAndSwitchInOppositeOrders)
{
    // Neither started nor switched on: the setter names the decoder, the
    // getter the switch.
    VME_V_ENC_HANDLE handle = Paired(0, false);
    // The value is inside the decoder's range, so the refusal can only come from the state of the
    // pair.
    EXPECT_EQ(VME_V_ERR_NOT_STARTED, VME_V_Encoder_SetAssignedTMMBR(handle, 500));
    uint32_t value = 9;
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Encoder_GetAssignedTMMBR(handle, &value));
    EXPECT_EQ(0U, value);
    // Without a decoder there is no range to check against, and the setter reports an invalid
    // handle although the encoder's own handle is valid.
    VME_V_ENC_HANDLE lone = WithParams();
    EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, VME_V_Encoder_SetAssignedTMMBR(lone, 500));
    EXPECT_NE(std::string::npos, ApiLog().find("pstEncChannelHandle->ahDecHandle is NULL"));
    // Set again, since the getter above has already reset it to 0.
    value = 9;
    EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, VME_V_Encoder_GetAssignedTMMBR(nullptr, &value));
    EXPECT_EQ(0U, value) << "written before any check";
    EXPECT_NE(std::string::npos, ApiLog().find("iEncHandleAvailable not success"));
}

}  // namespace
