// H.264 and H.265 encoder settings over the recording fake core: the checks
// as tables, what is stored and read back, the send codec re-applied with
// the new settings, the complexity-control QP switch and the calls this
// platform does not offer.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "vme_v_enc_test_env.h"

namespace {

using vme_test::ValidEncParams;
using vme_test::VmeVEncoderTest;

// Baseline record that the tests below start from and then change. The fields not named here are
// value-initialised, so slice bytes, scale-P and the empty-frame flag start at 0, and a refusal
// can be traced to the field a case has touched.
VME_V_H264_PARAMS ValidH264()
{
    VME_V_H264_PARAMS params{};
    params.eRtpType = 1;
    params.eProfile = 66;
    params.uiPeakRatio = 2;
    return params;
}

// The H.265 counterpart of ValidH264. Its values lie inside the accepted ranges: peak ratio 4 sits
// between the refused 1 and 11, two WPP threads between the refused 0 and 5, and two temporal
// layers between the refused 0 and 4.
VME_V_H265_PARAMS ValidH265()
{
    VME_V_H265_PARAMS params{};
    params.eRtpType = 1;
    params.uiPeakRatio = 4;
    params.uiWppThreadNum = 2;
    params.eQualityLevel = 3;
    params.iHierarchical = 1;
    params.iTemporallayerNum = 2;
    return params;
}

class VmeVCodecSettingsTest : public VmeVEncoderTest {
protected:
    // Creates a channel and stores general encoder parameters of the given type first, because the
    // codec setters compare that stored type with their own codec and refuse a channel that has
    // none.
    VME_V_ENC_HANDLE WithParams(uint32_t type)
    {
        VME_V_ENC_HANDLE handle = Create();
        VME_V_ENC_PARAMS params = ValidEncParams(type);
        if (type == VME_V_ENCODER_H265_VL || type == VME_V_ENCODER_H265_SCC_AUTO) {
            params.bDataChannel = 1;
            params.eRCType = 1;
        }
        // EXPECT is needed here: a fatal ASSERT returns without a value and does not compile in a
        // function that returns a handle. The caller therefore gets the handle even when this step
        // fails.
        EXPECT_EQ(0U, VME_V_Encoder_SetParams(handle, &params));
        return handle;
    }
    // Reads back the codec the fake core holds for the channel, so a test sees what arrived at the
    // engine and not just what the record stores. When the core has none the test fails, but the
    // zeroed codec is still returned.
    vme_engine::VideoCodec SendCodec(VME_V_ENC_HANDLE handle)
    {
        vme_engine::VideoCodec codec{};
        EXPECT_TRUE(core_.SendCodec(Channel(handle), codec));
        return codec;
    }
};

// One row of the H.264 table. The change is applied to a fresh ValidH264, expected is 0 for an
// accepted record, and logLine is a part of the message to look for, or null when no message is
// checked.
struct H264Case {
    const char *name;
    uint32_t type;
    std::function<void(VME_V_H264_PARAMS &)> change;
    uint32_t expected;
    const char *logLine;
};

TEST_F(VmeVCodecSettingsTest, H264SettingsAreChecked)
{
    // The rows sit on both sides of each limit. Slice bytes accept 0 and 100 but refuse 99, so 0
    // is a special value below a minimum of 100. Profiles form a list and not a range: 66, 77 and
    // 100 pass, while 88 is refused although it lies between two accepted values.
    const std::vector<H264Case> cases = {
        {"slice bytes 99", VME_V_ENCODER_H264_SW, [](VME_V_H264_PARAMS &p) { p.uiSliceBytes = 99; },
         VME_V_ERR_INVALID_PARAM, "SliceBytes[99] is invalid !Range{0,>=100}"},
        {"slice bytes 0", VME_V_ENCODER_H264_SW, [](VME_V_H264_PARAMS &p) { p.uiSliceBytes = 0; }, 0, nullptr},
        {"slice bytes 100", VME_V_ENCODER_H264_SW, [](VME_V_H264_PARAMS &p) { p.uiSliceBytes = 100; }, 0, nullptr},
        {"peak ratio 0", VME_V_ENCODER_H264_SW, [](VME_V_H264_PARAMS &p) { p.uiPeakRatio = 0; },
         VME_V_ERR_INVALID_PARAM, "uiPeakRatio(0) is invalid !Min value(1)"},
        {"peak ratio 1", VME_V_ENCODER_H264_SW, [](VME_V_H264_PARAMS &p) { p.uiPeakRatio = 1; }, 0, nullptr},
        {"profile 66", VME_V_ENCODER_H264_SW, [](VME_V_H264_PARAMS &p) { p.eProfile = 66; }, 0, nullptr},
        {"profile 77", VME_V_ENCODER_H264_SW, [](VME_V_H264_PARAMS &p) { p.eProfile = 77; }, 0, nullptr},
        {"profile 100", VME_V_ENCODER_H264_SW, [](VME_V_H264_PARAMS &p) { p.eProfile = 100; }, 0, nullptr},
        {"profile 88", VME_V_ENCODER_H264_SW, [](VME_V_H264_PARAMS &p) { p.eProfile = 88; }, VME_V_ERR_INVALID_PARAM,
         "ARS eProfile(88) is not VME_V_H264_BP"},
        {"scale-P 3", VME_V_ENCODER_H264_SW, [](VME_V_H264_PARAMS &p) { p.uiScalePNum = 3; }, 0, nullptr},
        {"scale-P 4", VME_V_ENCODER_H264_SW, [](VME_V_H264_PARAMS &p) { p.uiScalePNum = 4; }, VME_V_ERR_INVALID_PARAM,
         "ARS uiScalePNum(4) is not in the Range[0,3]!"},
        {"packetisation 3", VME_V_ENCODER_H264_SW, [](VME_V_H264_PARAMS &p) { p.eRtpType = 3; },
         VME_V_ERR_INVALID_PARAM, "eRtpType(3) is invalid !range[0, 2]"},
        {"single NAL on software", VME_V_ENCODER_H264_SW, [](VME_V_H264_PARAMS &p) { p.eRtpType = 0; }, 0, nullptr},
        {"single NAL on hardware", VME_V_ENCODER_H264_VL, [](VME_V_H264_PARAMS &p) { p.eRtpType = 0; },
         VME_V_ERR_INVALID_PARAM, "hardware encode not support VME_V_H264_PACKET_SINGLE"},
        {"H.264 settings on an H.265 channel", VME_V_ENCODER_H265_SCC_SW, [](VME_V_H264_PARAMS &) {},
         VME_V_ERR_INVALID_PARAM, "eCodecType is not VME_V_ENCODER_H264_SW or VME_V_ENCODER_SVC_SW"},
        {"empty frames with scale-P", VME_V_ENCODER_H264_SW,
         [](VME_V_H264_PARAMS &p) {
             // It is the pair that is refused. Scale-P 3 passes above with empty frames off, and
             // the storing test below switches empty frames on with scale-P 0.
             p.bEnableEmptyFrame = 1;
             p.uiScalePNum = 2;
         },
         VME_V_ERR_INVALID_PARAM, "pstParams->bEnableEmptyFrame 1 pstParams->uiScalePNum 2"},
    };
    for (const H264Case &test : cases) {
        SCOPED_TRACE(test.name);
        // A new channel for each row keeps the stored flag checked below independent of the rows
        // before it; an earlier accepted row would otherwise leave it at 1.
        VME_V_ENC_HANDLE handle = WithParams(test.type);
        VME_V_H264_PARAMS params = ValidH264();
        test.change(params);
        EXPECT_EQ(test.expected, VME_V_Encoder_SetH264Params(handle, &params));
        // The flag must follow the result: a refused record may not mark the channel as
        // configured.
        EXPECT_EQ(test.expected == 0 ? 1U : 0U, Record(handle)->bH264ParamsSet);
        if (test.logLine != nullptr) {
            EXPECT_NE(std::string::npos, ApiLog().find(test.logLine)) << test.logLine;
        }
        EXPECT_EQ(0U, VME_V_Encoder_Delete(handle));
    }
}

TEST_F(VmeVCodecSettingsTest, H264SettingsAreStoredAndReachTheSendCodec)
{
    VME_V_ENC_HANDLE handle = WithParams(VME_V_ENCODER_H264_SW);
    VME_V_H264_PARAMS params = ValidH264();
    params.eRtpType = 2;
    params.eProfile = 100;
    params.uiPeakRatio = 3;
    params.uiSliceBytes = 900;
    params.bSvcPasciNal = 1;
    params.bEnableLtrf = 1;
    // Neither 0 nor 1, so the checks below can tell a normalised flag from one that was merely
    // copied: 5 becomes 1 in this record, in the stored one and in the engine call.
    params.bEnableEmptyFrame = 5;
    // These three reference values are accepted without an error but not kept. Reading back gives
    // 1, 0 and 0 in place of 20, 7 and 9.
    params.iShortTermRefFrmCnt = 20;
    params.iLongTermRefFrmCnt = 7;
    params.iLongTermRefFrmInterval = 9;
    // Counted after WithParams, so calls made while the channel was created and given its
    // parameters do not blur the check for exactly one new call.
    const int before = core_.Count("ViECodec::SetSendCodec");
    ASSERT_EQ(0U, VME_V_Encoder_SetH264Params(handle, &params));
    EXPECT_EQ(1U, params.bEnableEmptyFrame) << "normalised in the caller's record";
    EXPECT_EQ(before + 1, core_.Count("ViECodec::SetSendCodec"));
    EXPECT_EQ((std::vector<int64_t>{Channel(handle), 1}), LastArgs("ViECodec::EnableEmptyFrame"));

    VME_V_H264_PARAMS read{};
    ASSERT_EQ(0U, VME_V_Encoder_GetH264Params(handle, &read));
    EXPECT_EQ(1, read.iShortTermRefFrmCnt) << "reference structure fixed";
    EXPECT_EQ(0, read.iLongTermRefFrmCnt);
    EXPECT_EQ(0, read.iLongTermRefFrmInterval);
    EXPECT_EQ(1U, read.bEnableEmptyFrame);
    EXPECT_EQ(100U, read.eProfile);
    EXPECT_EQ(900U, read.uiSliceBytes);

    // The record's fields arrive under other names and types: eRtpType 2 as packetizationMode 2,
    // the integer peak ratio 3 as 3.0F, and the short-term count as the fixed 1 instead of the 20
    // asked for.
    const vme_engine::VideoCodec codec = SendCodec(handle);
    EXPECT_EQ(2, codec.codecSpecific.H264.packetizationMode);
    EXPECT_EQ(100, codec.codecSpecific.H264.profile);
    EXPECT_FLOAT_EQ(3.0F, codec.codecSpecific.H264.peakRatio);
    EXPECT_EQ(900U, codec.codecSpecific.H264.sliceBytes);
    EXPECT_EQ(1, codec.codecSpecific.H264.shortTermRefCount);
    EXPECT_EQ(1, codec.enableLtrf);

    // The same call also updates the network parameters, where packetisation, the PACSI flag and
    // the long-term flag appear a second time. A change to the setter has to keep both copies in
    // step.
    const vme_engine::NetATESendParam net = core_.NetParam(Channel(handle));
    EXPECT_EQ(2U, net.h264Packetization);
    EXPECT_EQ(1U, net.svcPacsiNal);
    EXPECT_EQ(1U, net.longTermRef);

    // Empty frames off is not passed on: only switching on reaches the engine.
    params.bEnableEmptyFrame = 0;
    // Scale-P can be raised here because the empty-frame flag has just been cleared; with the flag
    // still at 1 the pair would be refused. The 2 must show up as scalePCount in the network
    // parameters and as temporalLayerMode in the codec.
    params.uiScalePNum = 2;
    const int emptyCalls = core_.Count("ViECodec::EnableEmptyFrame");
    ASSERT_EQ(0U, VME_V_Encoder_SetH264Params(handle, &params));
    EXPECT_EQ(emptyCalls, core_.Count("ViECodec::EnableEmptyFrame"));
    EXPECT_EQ(2U, core_.NetParam(Channel(handle)).scalePCount);
    EXPECT_EQ(2, SendCodec(handle).codecSpecific.H264.temporalLayerMode);
}

// Uses the returned code to tell which check answered, so the order of the checks inside the
// setter is part of what this test fixes.
TEST_F(VmeVCodecSettingsTest, H264RefusalsAndEngineFailures)
{
    // Before VME_V_Encoder_SetParams the stored type is 0.
    VME_V_ENC_HANDLE bare = Create();
    VME_V_H264_PARAMS params = ValidH264();
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Encoder_SetH264Params(bare, &params));
    EXPECT_NE(std::string::npos, ApiLog().find("eCodecType is not VME_V_ENCODER_H264_SW or VME_V_ENCODER_SVC_SW"));
    VME_V_H264_PARAMS read{};
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Encoder_GetH264Params(bare, &read));
    // Empty frames with scale-P are refused before the handle is looked at.
    params.bEnableEmptyFrame = 1;
    params.uiScalePNum = 2;
    // The address of a local int is a non-null pointer that is no channel. With the bad pair the
    // answer is an invalid parameter, and once the pair is gone the same pointer gives an invalid
    // handle.
    int stale = 0;
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Encoder_SetH264Params(&stale, &params));
    params.uiScalePNum = 0;
    EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, VME_V_Encoder_SetH264Params(&stale, &params));
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Encoder_SetH264Params(bare, nullptr));
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Encoder_GetH264Params(bare, nullptr));

    // Getter and setter answer differently for an RTCP-only channel: the getter with an invalid
    // handle, the setter with an invalid parameter.
    VME_V_ENC_HANDLE rtcp = Create(VME_V_DATATYPE_ONLY_RTCP);
    EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, VME_V_Encoder_GetH264Params(rtcp, &read));
    // Starts again from the valid record, so the refusal comes from the channel's data type and
    // not from the empty-frame flag set above.
    params = ValidH264();
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Encoder_SetH264Params(rtcp, &params));
    EXPECT_NE(std::string::npos, ApiLog().find("is VME_V_DATATYPE_ONLY_RTCP"));

    // An engine refusal of empty frames returns the engine's error; the
    // settings are stored all the same.
    VME_V_ENC_HANDLE handle = WithParams(VME_V_ENCODER_H264_SW);
    params.bEnableEmptyFrame = 1;
    // The scripted call returns -1 and leaves 12345 as the engine's error, which the setter must
    // hand on unchanged.
    core_.Script("ViECodec::EnableEmptyFrame", -1, 12345);
    EXPECT_EQ(12345U, VME_V_Encoder_SetH264Params(handle, &params));
    EXPECT_EQ(1U, Record(handle)->bH264ParamsSet);
    // Cleared before the next failure is scripted. Empty frames are still on in this record, so
    // the old script would answer with 12345 and hide the 777 expected from SetSendCodec.
    core_.ClearScript("ViECodec::EnableEmptyFrame");
    core_.Script("ViECodec::SetSendCodec", -1, 777);
    EXPECT_EQ(777U, VME_V_Encoder_SetH264Params(handle, &params));
}

struct H265Case {
    const char *name;
    std::function<void(VME_V_H265_PARAMS &)> change;
    uint32_t expected;
};

TEST_F(VmeVCodecSettingsTest, H265SettingsAreCheckedStoredAndApplied)
{
    // Packetisation 0 and 2 are both refused, which leaves the baseline's 1 between them. Peak
    // ratio 10 and temporal layers 3 are the highest accepted values, with 11 and 4 just beyond
    // them.
    const std::vector<H265Case> cases = {
        {"packetisation 0", [](VME_V_H265_PARAMS &p) { p.eRtpType = 0; }, VME_V_ERR_INVALID_PARAM},
        {"packetisation 2", [](VME_V_H265_PARAMS &p) { p.eRtpType = 2; }, VME_V_ERR_INVALID_PARAM},
        {"quality level 5", [](VME_V_H265_PARAMS &p) { p.eQualityLevel = 5; }, VME_V_ERR_INVALID_PARAM},
        {"quality level 4", [](VME_V_H265_PARAMS &p) { p.eQualityLevel = 4; }, 0},
        {"peak ratio 1", [](VME_V_H265_PARAMS &p) { p.uiPeakRatio = 1; }, VME_V_ERR_INVALID_PARAM},
        {"peak ratio 10", [](VME_V_H265_PARAMS &p) { p.uiPeakRatio = 10; }, 0},
        {"peak ratio 11", [](VME_V_H265_PARAMS &p) { p.uiPeakRatio = 11; }, VME_V_ERR_INVALID_PARAM},
        {"WPP threads 0", [](VME_V_H265_PARAMS &p) { p.uiWppThreadNum = 0; }, VME_V_ERR_INVALID_PARAM},
        {"WPP threads 5", [](VME_V_H265_PARAMS &p) { p.uiWppThreadNum = 5; }, VME_V_ERR_INVALID_PARAM},
        {"temporal layers 0", [](VME_V_H265_PARAMS &p) { p.iTemporallayerNum = 0; }, VME_V_ERR_INVALID_PARAM},
        {"temporal layers 4", [](VME_V_H265_PARAMS &p) { p.iTemporallayerNum = 4; }, VME_V_ERR_INVALID_PARAM},
        {"temporal layers 3", [](VME_V_H265_PARAMS &p) { p.iTemporallayerNum = 3; }, 0},
    };
    for (const H265Case &test : cases) {
        SCOPED_TRACE(test.name);
        VME_V_ENC_HANDLE handle = WithParams(VME_V_ENCODER_H265_SCC_SW);
        VME_V_H265_PARAMS params = ValidH265();
        test.change(params);
        EXPECT_EQ(test.expected, VME_V_Encoder_SetH265Params(handle, &params));
        EXPECT_EQ(test.expected == 0 ? 1U : 0U, Record(handle)->bH265ParamsSet);
        EXPECT_EQ(0U, VME_V_Encoder_Delete(handle));
    }

    VME_V_ENC_HANDLE h264 = WithParams(VME_V_ENCODER_H264_SW);
    // An unchanged valid record, so the H.264 type of the channel is the one thing left to refuse.
    VME_V_H265_PARAMS params = ValidH265();
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Encoder_SetH265Params(h264, &params));
    EXPECT_NE(std::string::npos, ApiLog().find("eCodecType is not VME_V_ENCODER_H265"));

    VME_V_ENC_HANDLE handle = WithParams(VME_V_ENCODER_H265_SCC_SW);
    // The two switches are normalised to 1, while iHierarchical is passed through as it is: -3 is
    // accepted and reaches the engine as -3.
    params.bTransformSkipOn = 7;
    params.bSkipStaticFrameOn = 9;
    params.iHierarchical = -3;
    ASSERT_EQ(0U, VME_V_Encoder_SetH265Params(handle, &params));
    EXPECT_EQ(1U, params.bTransformSkipOn);
    EXPECT_EQ(1U, Record(handle)->stH265Params.bTransformSkipOn);
    EXPECT_EQ(1U, Record(handle)->stH265Params.bSkipStaticFrameOn);
    const vme_engine::H265Settings h265 = SendCodec(handle).codecSpecific.H265;
    EXPECT_FLOAT_EQ(4.0F, h265.peakRatio);
    EXPECT_EQ(2, h265.wppThreadNum);
    EXPECT_EQ(3, h265.qualityLevel);
    EXPECT_EQ(-3, h265.hierarchical);
    EXPECT_EQ(1, h265.transformSkip);
    EXPECT_EQ(1, h265.skipStaticFrame);
    EXPECT_EQ(2, h265.temporalLayerNum);
    EXPECT_EQ(1U, core_.NetParam(Channel(handle)).h265Packetization);
}

// The switch has a fixed order of calls: general parameters, then H.264 settings, then the switch
// itself. Asking before the H.264 settings are stored is refused with its own message.
TEST_F(VmeVCodecSettingsTest, ComplexityControlQPCallsTheEngineOnChangeOnly)
{
    VME_V_ENC_HANDLE handle = Create();
    VME_V_ENC_PARAMS enc = ValidEncParams();
    enc.bDataChannel = 1;
    enc.eRCType = 1;
    ASSERT_EQ(0U, VME_V_Encoder_SetParams(handle, &enc));
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Encoder_Enable_ComplexityControlQP(handle, 1));
    EXPECT_NE(std::string::npos, ApiLog().find("H264 Codec params has not been configured"));
    VME_V_H264_PARAMS params = ValidH264();
    ASSERT_EQ(0U, VME_V_Encoder_SetH264Params(handle, &params));
    // Nobody has asked for the switch yet, so the 0 passed here is the channel's own value.
    // Storing H.264 settings sends it to the engine, which is why the count below is taken
    // afterwards.
    EXPECT_EQ((std::vector<int64_t>{Channel(handle), 0}), LastArgs("ViECodec::EnableH264ComplexityControlQP"))
        << "re-applied by the H.264 settings";
    const int before = core_.Count("ViECodec::EnableH264ComplexityControlQP");
    // The 5 counts as 1. This call goes from 0 to 1 and reaches the engine, the next one asks for
    // 1 again and does not, so two calls add one to the count.
    EXPECT_EQ(0U, VME_V_Encoder_Enable_ComplexityControlQP(handle, 5));
    EXPECT_EQ(0U, VME_V_Encoder_Enable_ComplexityControlQP(handle, 1));
    EXPECT_EQ(before + 1, core_.Count("ViECodec::EnableH264ComplexityControlQP"));
    EXPECT_EQ((std::vector<int64_t>{Channel(handle), 1}), LastArgs("ViECodec::EnableH264ComplexityControlQP"));
    // A failing engine call with an error code returns it; the value stays.
    core_.Script("ViECodec::EnableH264ComplexityControlQP", -1, 4321);
    // Going from 1 to 0 is a change, so the engine is called and its 4321 comes back. The record
    // reads 0 afterwards: the new value is kept and not rolled back.
    EXPECT_EQ(4321U, VME_V_Encoder_Enable_ComplexityControlQP(handle, 0));
    EXPECT_EQ(0U, Record(handle)->bControlQP);
    // Only the H.264 software type offers it.
    VME_V_ENC_HANDLE hardware = WithParams(VME_V_ENCODER_H264_VL);
    // H.264 settings are stored first, so the refusal that follows comes from the hardware type
    // and not from missing settings.
    ASSERT_EQ(0U, VME_V_Encoder_SetH264Params(hardware, &params));
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Encoder_Enable_ComplexityControlQP(hardware, 1));
    EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, VME_V_Encoder_Enable_ComplexityControlQP(nullptr, 1));
}

TEST_F(VmeVCodecSettingsTest, UnsupportedCallsAnswerNotSupported)
{
    VME_V_ENC_HANDLE handle = WithParams(VME_V_ENCODER_H265_SCC_SW);
    VME_V_H265_PARAMS read = ValidH265();
    // Handle and record are both usable here, so the answer comes from the platform. The null
    // record below gets an invalid parameter instead, which shows that this argument is checked
    // first.
    EXPECT_EQ(VME_V_ERR_NOT_SUPPORTED, VME_V_Encoder_GetH265Params(handle, &read));
    EXPECT_NE(std::string::npos, ApiLog().find("not android, don't support H265!"));
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Encoder_GetH265Params(handle, nullptr));
    vme_test::ExitCompletely();
    uint8_t buffer[16] = {};
    uint32_t length = sizeof(buffer);
    // A null handle gives an invalid handle for the complexity-control switch, but these three
    // calls answer not supported even with null and after ExitCompletely. The answer depends on
    // neither the handle nor a running engine.
    EXPECT_EQ(VME_V_ERR_NOT_SUPPORTED, VME_V_Encoder_EnableH264EncFastMode(nullptr, 1));
    EXPECT_EQ(VME_V_ERR_NOT_SUPPORTED, VME_V_Encoder_SetH264EncThreadNumber(nullptr, 2));
    EXPECT_EQ(VME_V_ERR_NOT_SUPPORTED, VME_V_Encoder_GetH264SpsPps(nullptr, buffer, &length));
}

}  // namespace
