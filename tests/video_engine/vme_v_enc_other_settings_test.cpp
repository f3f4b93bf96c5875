// The remaining encoder settings over the recording fake core: argument
// bounds as a table, what reaches the engine, the pre-processing record,
// the SSRC refusal that still updates the network adaptation and the
// frames-sent callback registration.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "vme_v_enc_test_env.h"

namespace {

using vme_test::VmeVEncoderTest;

// One row of the table. The loop runs call on a live handle and compares its result with expected.
// A null op demands complete silence towards the engine, so it fits refused values and also kind
// 100, which returns 0 without an engine call.
struct SettingCase {
    const char *name;
    std::function<uint32_t(VME_V_ENC_HANDLE)> call;
    uint32_t expected;
    const char *op;                // engine operation expected (null: none)
    // An empty list beside a non-null op skips the comparison, as for kind 102, whose input is a
    // float: there the call and its channel are checked, but not the rate.
    std::vector<int64_t> argsTail;  // its arguments after the channel id
};

// Does nothing; the registration test needs a function to hand over and looks only at what the
// engine is told.
void NoMessage(uint64_t, int32_t, const void *) {}

TEST_F(VmeVEncoderTest, OtherSettingsBoundsAndEngineCalls)
{
    // The ext lambda keeps just the address of its input, so these objects must outlive every call
    // made from the table. Static storage ensures that; a temporary in their place would dangle.
    static uint8_t id0 = 0;
    static uint8_t id1 = 1;
    static uint8_t id15 = 15;
    static float half = 0.5F;
    static float two = 2.0F;
    static uint16_t sequence = 4321;
    static uint8_t crop = 9;
    static uint32_t rtcpOn = 1;
    static VME_V_STG_MODE_PARAMS stg{1, 0};
    static VME_V_STREAM_ID_EXT_PARAMS stream{5, 0x1234567890ULL};
    // Carries a usable second field, so id 0 is the one reason left for its refusal.
    static VME_V_STREAM_ID_EXT_PARAMS badStream{0, 1};
    // The outer lambda binds kind and pointer, the inner one takes the handle later, because the
    // table is built before the channel is created. The copy capture copies the pointer, not the
    // value behind it.
    auto ext = [](uint32_t type, const void *in) {
        return [=](VME_V_ENC_HANDLE h) { return VME_V_Encoder_SetHighExtAttribute(h, type, in); };
    };
    // The record is built inside the inner lambda so that its address is valid for the duration of
    // the call; the mode is the one field that varies.
    auto resize = [](uint32_t mode) {
        return [=](VME_V_ENC_HANDLE h) {
            const VME_V_PREPROCESS_PARAMS params{1, 0, mode};
            return VME_V_Encoder_SetPreProcessParams(h, &params);
        };
    };
    auto fir = [](uint32_t interval) {
        return [=](VME_V_ENC_HANDLE h) { return VME_V_Encoder_SetFirResponseInterval(h, interval); };
    };
    // The SSRCs are fixed at 0x11 and 0x22 and reappear as the expected engine arguments. The id
    // is not among them, so the rows for 63 and 64 differ in result and in whether the engine is
    // called.
    auto priority = [](uint8_t id) {
        return [=](VME_V_ENC_HANDLE h) {
            const VME_V_LOCAL_SSRC_PARAMS params{id, 0x11, 0x22};
            return VME_V_Encoder_SetLocalSSRC(h, &params);
        };
    };
    // Takes a signed value because -1 is a legal setting that must reach the engine unchanged,
    // while 3 is refused.
    auto padding = [](int32_t value) {
        return [=](VME_V_ENC_HANDLE h) { return VME_V_Encoder_UpdateRtpStreamTypePadding(h, value); };
    };
    // Limits are tested in pairs on both sides: 5 and 6, 5000 and 5001, 63 and 64. Kind 105 shows
    // a conversion, since the caller's 9 arrives as 1, and kinds 101 and 107 pass their own number
    // on ahead of the value.
    const std::vector<SettingCase> cases = {
        {"resize 5", resize(5), 0, "ViECodec::SetResizeMode", {5}},
        {"resize 6", resize(6), VME_V_ERR_INVALID_PARAM, nullptr, {}},
        {"interval 5000", fir(5000), 0, "ViEBase::SetNetATEFirRespondInterval", {5000}},
        {"interval 5001", fir(5001), VME_V_ERR_INVALID_PARAM, nullptr, {}},
        {"priority 63", priority(63), 0, "ViERTP_RTCP::SetLocalSSRC", {0x11, 0x22}},
        {"priority 64", priority(64), VME_V_ERR_INVALID_PARAM, nullptr, {}},
        {"kind 99", ext(99, &id1), VME_V_ERR_INVALID_PARAM, nullptr, {}},
        {"kind 108", ext(108, &id1), VME_V_ERR_INVALID_PARAM, nullptr, {}},
        {"kind 100", ext(100, &id1), 0, nullptr, {}},
        {"kind 101 id 0", ext(101, &id0), VME_V_ERR_INVALID_PARAM, nullptr, {}},
        {"kind 101 id 15", ext(101, &id15), VME_V_ERR_INVALID_PARAM, nullptr, {}},
        {"kind 101 id 1", ext(101, &id1), 0, "ViEBase::SetNetATERTPExtHeadHARQID", {101, 1}},
        {"kind 102 rate 0.5", ext(102, &half), VME_V_ERR_INVALID_PARAM, nullptr, {}},
        {"kind 102 rate 2", ext(102, &two), 0, "ViEBase::SetOverAdjRate", {}},
        {"kind 103", ext(103, &stg), 0, "ViEBase::SetSTGConnectModeParam", {1, 0}},
        {"kind 104", ext(104, &sequence), 0, "ViEBase::SetNetATESendRtpSeq", {4321}},
        {"kind 105", ext(105, &crop), 0, "ViEBase::SetEnable16BitCrop", {1}},
        {"kind 106", ext(106, &rtcpOn), 0, "ViEBase::EnableRTCP", {1}},
        {"kind 107", ext(107, &stream), 0, "ViEBase::SetNetATERTPExtHeadStreamID", {107, 5, 0x1234567890LL}},
        {"kind 107 id 0", ext(107, &badStream), VME_V_ERR_INVALID_PARAM, nullptr, {}},
        {"padding 3", padding(3), VME_V_ERR_INVALID_PARAM, nullptr, {}},
        {"padding 2", padding(2), 0, "ViEBase::UpdateRtpStreamTypePadding", {2}},
        {"padding -1", padding(-1), 0, "ViEBase::UpdateRtpStreamTypePadding", {-1}},
    };
    // All rows share this channel, so accepted settings stay in place for the rows that follow.
    VME_V_ENC_HANDLE handle = Create();
    for (const SettingCase &test : cases) {
        SCOPED_TRACE(test.name);
        // Taken anew in each row, so silence is measured against this row's call and not against
        // earlier ones.
        const size_t from = core_.Calls().size();
        EXPECT_EQ(test.expected, test.call(handle));
        if (test.op == nullptr) {
            EXPECT_EQ(from, core_.Calls().size()) << "no engine call";
            continue;
        }
        std::vector<int64_t> args = LastArgs(test.op);
        // Stops the test before args[0] would index an empty vector.
        ASSERT_FALSE(args.empty());
        EXPECT_EQ(Channel(handle), args[0]);
        if (!test.argsTail.empty()) {
            // Compares as many arguments as the row lists, starting after the channel id. For kind
            // 107 that is args[1] to args[3]: 107, 5 and 0x1234567890.
            EXPECT_EQ(test.argsTail, std::vector<int64_t>(args.begin() + 1, args.begin() + 1 +
                                                          static_cast<std::ptrdiff_t>(test.argsTail.size())));
        }
    }
    // An engine refusal of kind 103 is returned; of the others it is not.
    core_.Script("ViEBase::SetSTGConnectModeParam", -1, 0);
    // The result type is unsigned, so the engine's -1 comes back as 0xFFFFFFFF.
    EXPECT_EQ(static_cast<uint32_t>(-1), VME_V_Encoder_SetHighExtAttribute(handle, 103, &stg));
    core_.Script("ViEBase::EnableRTCP", -1, 0);
    EXPECT_EQ(0U, VME_V_Encoder_SetHighExtAttribute(handle, 106, &rtcpOn));
    core_.Script("ViEBase::UpdateRtpStreamTypePadding", -1, 0);
    EXPECT_EQ(0xFFFFFFFFU, VME_V_Encoder_UpdateRtpStreamTypePadding(handle, 1));
    // Kind 101 was accepted above with a proper id, so the null pointer alone causes this refusal.
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Encoder_SetHighExtAttribute(handle, 101, nullptr));
}

TEST_F(VmeVEncoderTest, PreProcessingRecordAndSsrcRefusal)
{
    VME_V_ENC_HANDLE handle = Create();
    VME_V_PREPROCESS_PARAMS read{};
    ASSERT_EQ(0U, VME_V_Encoder_GetPreProcessParams(handle, &read));
    EXPECT_EQ(1U, read.eResizeMode) << "creation default";
    // 7 and 9 have no influence on acceptance here but must be read back unchanged, which the
    // bytewise comparison below covers together with the mode.
    const VME_V_PREPROCESS_PARAMS set{7, 9, 3};
    ASSERT_EQ(0U, VME_V_Encoder_SetPreProcessParams(handle, &set));
    ASSERT_EQ(0U, VME_V_Encoder_GetPreProcessParams(handle, &read));
    EXPECT_EQ(0, memcmp(&set, &read, sizeof(read)));
    core_.Script("ViECodec::SetResizeMode", -1, 0x99);
    // Mode 4 is within the bounds, so the call gets as far as the engine and meets the scripted
    // refusal, whose error 0x99 becomes the result.
    const VME_V_PREPROCESS_PARAMS refused{0, 0, 4};
    EXPECT_EQ(0x99U, VME_V_Encoder_SetPreProcessParams(handle, &refused));
    ASSERT_EQ(0U, VME_V_Encoder_GetPreProcessParams(handle, &read));
    EXPECT_EQ(3U, read.eResizeMode) << "stored only after the engine accepted it";
    VME_V_ENC_HANDLE rtcp = Create(VME_V_DATATYPE_ONLY_RTCP);
    EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, VME_V_Encoder_GetPreProcessParams(rtcp, &read));

    core_.Script("ViERTP_RTCP::SetLocalSSRC", -1, 0x77);
    const VME_V_LOCAL_SSRC_PARAMS ssrc{12, 0xAABB, 0xCCDD};
    // Unlike the resize mode, a failed call here does leave a trace: the result is 0x77, yet both
    // SSRCs and the priority are already in the network record. Callers cannot read an error as
    // "nothing changed".
    EXPECT_EQ(0x77U, VME_V_Encoder_SetLocalSSRC(handle, &ssrc));
    const vme_engine::NetATESendParam net = core_.NetParam(Channel(handle));
    EXPECT_EQ(0xAABBU, net.rtpSsrc);
    EXPECT_EQ(0xCCDDU, net.rtcpSsrc);
    EXPECT_EQ(12, net.rtpPriorityId);
    // A null handle counts as an invalid parameter here, not as an invalid handle.
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Encoder_SetLocalSSRC(nullptr, &ssrc));
}

TEST_F(VmeVEncoderTest, LinkInformationNeedsTmmbr)
{
    VME_V_ENC_HANDLE handle = Create();
    VME_V_LINKED_PARAMS link{-60, 300, 5180, {}};
    // With every byte filled, code that searched for a terminating zero would run past the array,
    // so the setter has to limit its read to the array size.
    memset(link.szWifiBssid, 'a', sizeof(link.szWifiBssid));  // no terminator
    for (uint32_t type : {0U, 4U}) {
        EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Encoder_SetLinkedParam(handle, type, &link)) << type;
    }
    // Type 1 is refused with the same code as the bad types 0 and 4, so the log line checked next
    // is what proves that the missing TMMBR was the cause.
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Encoder_SetLinkedParam(handle, 1, &link));
    EXPECT_NE(std::string::npos, ApiLog().find("Should Enable tmmbr first"));
    EXPECT_EQ(0, core_.Count("ViEBase::SetNetATEWIFIInfo"));
    VME_V_RTCP_PARAMS rtcp = vme_test::RtcpParams("cam");
    rtcp.bEnableTmmbr = 1;
    ASSERT_EQ(0U, VME_V_Encoder_SetRtcpParams(handle, &rtcp));
    EXPECT_EQ(0U, VME_V_Encoder_SetLinkedParam(handle, 3, &link));
    const std::vector<int64_t> args = LastArgs("ViEBase::SetNetATEWIFIInfo");
    // Guards the four-element range built below; arguments beyond the fourth are not compared.
    ASSERT_GE(args.size(), 4U);
    EXPECT_EQ((std::vector<int64_t>{Channel(handle), -60, 300, 5180}), std::vector<int64_t>(args.begin(), args.begin() + 4));
}

TEST_F(VmeVEncoderTest, FramesSentCallbackAndCaptureLink)
{
    VME_V_ENC_HANDLE handle = Create();
    // Held to the end of the test, covering both EncoderChannel_ calls and the direct change to
    // the record.
    std::unique_lock<std::mutex> lock(VmeVEngineMutex());
    EXPECT_EQ(0U, EncoderChannel_RegisterFramesSentCB(77, handle, NoMessage));
    // In this engine call the caller's number comes first and the channel second, the reverse of
    // the calls in the table above.
    EXPECT_EQ(77, LastArgs("ViEBase::SetNoStreamFramesSentCB").at(0));
    EXPECT_EQ(Channel(handle), LastArgs("ViEBase::SetNoStreamFramesSentCB").at(1));
    int stale = 0;
    EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, EncoderChannel_RegisterFramesSentCB(77, &stale, NoMessage));
    // The address is a mere non-null marker that the test never follows; it makes the reset to
    // null visible.
    Record(handle)->hCapHandle = &stale;
    EncoderChannel_ClearCaptureLink(handle);
    EXPECT_EQ(nullptr, Record(handle)->hCapHandle);
}

}  // namespace
