// Encoder channel handles over the recording fake core: slot and type
// limits, argument checks, the handle check, start preconditions, delete
// and teardown order, key frames and the connect mode.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "vme_v_enc_test_env.h"

namespace {

using vme_test::VmeVEncoderTest;

// The 32 slots are split by type: at most 6 channels with media and at most 26 with RTCP only. The
// test fills both shares, then frees one media slot to show that the RTCP-only limit holds even
// with a slot free.
TEST_F(VmeVEncoderTest, MediaChannelsStopAtSixWhileRtcpOnlyOnesGoOnToTwentySix)
{
    std::vector<VME_V_ENC_HANDLE> handles;
    for (int index = 0; index < 6; ++index) {
        // The types alternate, three of each, because RTP_RTCP and ONLY_RTP channels share the one
        // limit of six.
        handles.push_back(Create(index % 2 == 0 ? VME_V_DATATYPE_RTP_RTCP : VME_V_DATATYPE_ONLY_RTP));
    }
    VME_V_ENC_HANDLE refused = nullptr;
    EXPECT_EQ(VME_V_ERR_NO_RESOURCE, VME_V_Encoder_Create(&refused, 0, VME_V_DATATYPE_RTP_RTCP));
    EXPECT_EQ(VME_V_ERR_NO_RESOURCE, VME_V_Encoder_Create(&refused, 0, VME_V_DATATYPE_ONLY_RTP));
    // A refused create leaves the caller's handle as it was.
    EXPECT_EQ(nullptr, refused);
    for (int index = 0; index < 26; ++index) {
        handles.push_back(Create(VME_V_DATATYPE_ONLY_RTCP));
    }
    EXPECT_NE(std::string::npos, ApiLog().find("No free encoder channel id to create a new RTP_RTCP/ONLY_RTP channel!"));
    // All 32 slots are taken.
    EXPECT_EQ(VME_V_ERR_NO_RESOURCE, VME_V_Encoder_Create(&refused, 0, VME_V_DATATYPE_ONLY_RTCP));
    EXPECT_NE(std::string::npos, ApiLog().find("No free encoder channel id to create a new encoder channel!"));
    // A free slot, but 26 RTCP-only channels already.
    ASSERT_EQ(0U, VME_V_Encoder_Delete(handles[0]));
    // 31 slots are in use now, so the refusal comes from the count of RTCP-only channels, and the
    // log names that reason instead of the full table.
    EXPECT_EQ(VME_V_ERR_NO_RESOURCE, VME_V_Encoder_Create(&refused, 0, VME_V_DATATYPE_ONLY_RTCP));
    EXPECT_NE(std::string::npos, ApiLog().find("No free encoder channel id to create a new RTCP(ENC) channel!"));
    VME_V_ENC_HANDLE again = Create(VME_V_DATATYPE_RTP_RTCP);
    // The handle is the very pointer kept in the slot table, and slot 0 is the one that handles[0]
    // gave up.
    EXPECT_EQ(again, VmeVEngine().encoderSlots[0]) << "the lowest free slot is taken";
    // 6 media, 26 RTCP-only and 1 created again make 33. The refused creates add nothing, so the
    // limits are checked before the engine is asked.
    EXPECT_EQ(33, core_.Count("ViEBase::CreateChannel"));
}

TEST_F(VmeVEncoderTest, ArgumentsAreCheckedBeforeTheInitCheck)
{
    vme_test::ExitCompletely();
    VME_V_ENC_HANDLE handle = nullptr;
    // The valid data types are 0 to 2. Type 3 and the null output pointer in the next call are
    // both reported although the engine is down.
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Encoder_Create(&handle, 0, 3));
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Encoder_Create(nullptr, 0, 0));
    EXPECT_EQ(VME_V_ERR_NOT_INITED, VME_V_Encoder_Create(&handle, 0, 0));
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Encoder_SetConnectMode(nullptr, 2));
    // With no argument besides the handle to check, the engine state comes first: the null handle
    // is not what gets reported.
    EXPECT_EQ(VME_V_ERR_NOT_INITED, VME_V_Encoder_Start(nullptr));
}

TEST_F(VmeVEncoderTest, AFailingEngineCreateReleasesEverything)
{
    // The engine answers -1 and keeps 12011 as its last error, and the create must return that
    // last error.
    core_.Script("ViEBase::CreateChannel", -1, 12011);
    VME_V_ENC_HANDLE handle = nullptr;
    EXPECT_EQ(12011U, VME_V_Encoder_Create(&handle, 1, VME_V_DATATYPE_RTP_RTCP));
    EXPECT_EQ(nullptr, handle);
    // No slot may keep the half-made channel; otherwise it would count against the limits and look
    // like a live handle.
    for (void *slot : VmeVEngine().encoderSlots) {
        EXPECT_EQ(nullptr, slot);
    }
    core_.ClearScript("ViEBase::CreateChannel");
    // Creating works again once the engine does, so the failure left nothing behind that blocks
    // it.
    EXPECT_NE(nullptr, Create());
}

// A handle must be recognised before anything behind it is read. Each call is tried with a freed
// record, with the address of an unrelated variable and with null, and all three must give the
// same answer.
TEST_F(VmeVEncoderTest, DeletedOrForeignHandlesAreRefusedUnread)
{
    VME_V_ENC_HANDLE deleted = Create();
    ASSERT_EQ(0U, VME_V_Encoder_Delete(deleted));
    // Much smaller than a channel record, so using it as one would go beyond it. The value is
    // checked at the end to show that it was not written either.
    int foreign = 7;
    VME_V_PRIVATE_FEC_PARAMS pts{};
    VME_V_FEC_PARAMS fec{};
    VME_V_ENC_PARAMS params = vme_test::ValidEncParams();
    VME_V_SEND_PARAMS send = vme_test::ValidSendParams();
    VME_V_RTCP_PARAMS rtcp = vme_test::RtcpParams();
    uint32_t storeTime = 0;
    VME_V_QM_PARAMS qm{};
    // The calls get filled-in arguments, because an argument check can come before the handle
    // check, as in VME_V_Encoder_SetConnectMode, and would then hide the answer wanted here.
    qm.uiResolutionLevel = 1;
    // Each entry is reduced to a function of the handle alone, so one loop can run them all. The
    // lambdas refer to the locals above, which outlive the loop.
    const std::vector<std::function<uint32_t(VME_V_ENC_HANDLE)>> calls = {
        VME_V_Encoder_Delete,
        VME_V_Encoder_Start,
        VME_V_Encoder_Stop,
        VME_V_Encoder_Disconnect,
        VME_V_Encoder_ForceKeyFrame,
        [](VME_V_ENC_HANDLE h) { return VME_V_Encoder_Connect(h, nullptr); },
        [](VME_V_ENC_HANDLE h) { return VME_V_Encoder_SetConnectMode(h, 1); },
        [&](VME_V_ENC_HANDLE h) { return VME_V_Encoder_SetParams(h, &params); },
        [&](VME_V_ENC_HANDLE h) { return VME_V_Encoder_GetParams(h, &params); },
        [&](VME_V_ENC_HANDLE h) { return VME_V_Encoder_SetQulityModeParams(h, 1, &qm); },
        [&](VME_V_ENC_HANDLE h) { return VME_V_Encoder_SetSendParams(h, &send); },
        [&](VME_V_ENC_HANDLE h) { return VME_V_Encoder_GetSendParams(h, &send); },
        [&](VME_V_ENC_HANDLE h) { return VME_V_Encoder_SetRtcpParams(h, &rtcp); },
        [&](VME_V_ENC_HANDLE h) { return VME_V_Encoder_GetRtcpParams(h, &rtcp); },
        [&](VME_V_ENC_HANDLE h) { return VME_V_Encoder_SetArqParams(h, 100); },
        [&](VME_V_ENC_HANDLE h) { return VME_V_Encoder_GetArqParams(h, &storeTime); },
        [&](VME_V_ENC_HANDLE h) { return VME_V_Encoder_SetFecParams(h, &fec); },
        [&](VME_V_ENC_HANDLE h) { return VME_V_Encoder_GetFecParams(h, &fec); },
        [&](VME_V_ENC_HANDLE h) { return VME_V_Encoder_SetPrivateFecParams(h, &pts); },
        [&](VME_V_ENC_HANDLE h) { return VME_V_Encoder_GetPrivateFecParams(h, &pts); },
        [](VME_V_ENC_HANDLE h) { return VME_V_Encoder_SetPktCallBack(h, 1, nullptr); },
        [](VME_V_ENC_HANDLE h) { return VME_V_Encoder_SetUnsentPktCallBack(h, 1, nullptr); },
    };
    // Drops the calls of the create and the delete, so that an empty log at the end speaks for the
    // refused calls alone.
    core_.ClearCalls();
    for (size_t index = 0; index < calls.size(); ++index) {
        // The deleted record is freed: reading it would stop the run under
        // the address sanitizer.
        EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, calls[index](deleted)) << "call " << index;
        EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, calls[index](&foreign)) << "call " << index;
        EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, calls[index](nullptr)) << "call " << index;
    }
    EXPECT_TRUE(core_.Calls().empty()) << "no engine call for a refused handle";
    EXPECT_EQ(7, foreign);
}

// One combination of data type and settings made before the start. A setting that the type does
// not take is skipped, not tried.
struct StartCase {
    uint32_t dataType;
    bool params;
    bool rtcp;
    bool destination;
};

TEST_F(VmeVEncoderTest, StartNeedsWhatItsDataTypeNeeds)
{
    // 3 types with 8 combinations each give 24 rows. Bit 0 of the mask stands for the codec
    // parameters, bit 1 for RTCP and bit 2 for the destination. Mask 5, parameters and destination
    // without RTCP, is enough for ONLY_RTP but gives VME_V_ERR_CALL_ORDER for RTP_RTCP.
    std::vector<StartCase> cases;
    for (uint32_t type = 0; type < 3; ++type) {
        for (int mask = 0; mask < 8; ++mask) {
            cases.push_back({type, (mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0});
        }
    }
    for (const StartCase &item : cases) {
        SCOPED_TRACE("type " + std::to_string(item.dataType) + " params " + std::to_string(item.params) + " rtcp " +
                     std::to_string(item.rtcp) + " destination " + std::to_string(item.destination));
        VME_V_ENC_HANDLE handle = Create(item.dataType);
        // The two conditions overlap for RTP_RTCP, which needs both settings; each of the other
        // types needs one. The destination is needed by all three.
        const bool takesParams = item.dataType != VME_V_DATATYPE_ONLY_RTCP;
        const bool takesRtcp = item.dataType != VME_V_DATATYPE_ONLY_RTP;
        if (item.params && takesParams) {
            VME_V_ENC_PARAMS params = vme_test::ValidEncParams();
            ASSERT_EQ(0U, VME_V_Encoder_SetParams(handle, &params));
        }
        if (item.rtcp && takesRtcp) {
            VME_V_RTCP_PARAMS rtcp = vme_test::RtcpParams();
            ASSERT_EQ(0U, VME_V_Encoder_SetRtcpParams(handle, &rtcp));
        }
        if (item.destination) {
            const VME_V_SEND_PARAMS send = vme_test::ValidSendParams();
            ASSERT_EQ(0U, VME_V_Encoder_SetSendParams(handle, &send));
        }
        // A setting counts as fulfilled when the type does not take it, so an RTCP-only channel is
        // ready without codec parameters.
        const bool ready =
            (item.params || !takesParams) && (item.rtcp || !takesRtcp) && item.destination;
        // The fake core counts over the whole test, so a row that must not start is compared with
        // the count just before it.
        const int startsBefore = core_.Count("ViEBase::StartSend");
        const uint32_t result = VME_V_Encoder_Start(handle);
        EXPECT_EQ(ready ? 0U : VME_V_ERR_CALL_ORDER, result);
        EXPECT_EQ(ready ? 1U : 0U, Record(handle)->bStarted);
        if (ready) {
            // The data type goes to the engine by its own number, as the second argument.
            EXPECT_EQ(std::vector<int64_t>({Channel(handle), static_cast<int64_t>(item.dataType)}),
                      LastArgs("ViEBase::StartSend"));
        } else {
            EXPECT_EQ(startsBefore, core_.Count("ViEBase::StartSend"));
        }
        // Needed for the loop itself: 16 of the 24 rows create media channels, and no more than
        // six may exist at once.
        ASSERT_EQ(0U, VME_V_Encoder_Delete(handle));
    }
}

TEST_F(VmeVEncoderTest, StartingAStartedAndStoppingAStoppedChannelOnlyWarn)
{
    VME_V_ENC_HANDLE handle = Configured();
    // Stopping a channel that was not started succeeds with a warning and does not reach the
    // engine, as the count of 0 shows.
    EXPECT_EQ(0U, VME_V_Encoder_Stop(handle));
    EXPECT_NE(std::string::npos, ApiLog().find("has not started before!"));
    EXPECT_EQ(0, core_.Count("ViEBase::StopSend"));
    ASSERT_EQ(0U, VME_V_Encoder_Start(handle));
    EXPECT_EQ(0U, VME_V_Encoder_Start(handle));
    EXPECT_NE(std::string::npos, ApiLog().find("has started already!"));
    // Still one after two starts: the second returned before the engine call.
    EXPECT_EQ(1, core_.Count("ViEBase::StartSend"));
    EXPECT_EQ(std::vector<int64_t>({Channel(handle), 1}), LastArgs("ViECodec::SetSessionStarting"));

    // The stop must return the engine's last error, 12077, rather than its answer of -1.
    core_.Script("ViEBase::StopSend", -1, 12077);
    EXPECT_EQ(12077U, VME_V_Encoder_Stop(handle));
    EXPECT_EQ(1U, Record(handle)->bStarted) << "a refused stop leaves the channel started";
    core_.ClearScript("ViEBase::StopSend");
    // Taken after the refused stop, whose engine calls would otherwise appear in the list as well.
    const size_t from = core_.Calls().size();
    EXPECT_EQ(0U, VME_V_Encoder_Stop(handle));
    EXPECT_EQ(std::vector<std::string>({"ViEBase::StopRecord", "ViEBase::StopSend", "ViECodec::SetSessionStarting"}),
              CallsSince(from, {"ViEBase::StopRecord", "ViEBase::StopSend", "ViECodec::SetSessionStarting"}));
    // The sending flag is cleared along with the stop.
    EXPECT_EQ(0U, Record(handle)->bSending);
}

// A send callback that sends nothing and answers 0. Its use is to be registered, so that deleting
// the channel has a transport to deregister.
int32_t DropPacket(uint64_t, int32_t, const void *, int32_t, int32_t)
{
    return 0;
}

// Goes through teardown with everything attached: sending, a packet callback, SRTP and SRTCP.
// Sending stops first, then transport and encryption are removed, and the engine channel goes
// last, because the steps before it still need the channel.
TEST_F(VmeVEncoderTest, DeletingAStartedChannelUndoesEverythingInOrder)
{
    VME_V_ENC_HANDLE handle = Create(VME_V_DATATYPE_RTP_RTCP, 1);
    VME_V_ENC_PARAMS params = vme_test::ValidEncParams();
    ASSERT_EQ(0U, VME_V_Encoder_SetParams(handle, &params));
    VME_V_RTCP_PARAMS rtcp = vme_test::RtcpParams();
    ASSERT_EQ(0U, VME_V_Encoder_SetRtcpParams(handle, &rtcp));
    ASSERT_EQ(0U, VME_V_Encoder_SetPktCallBack(handle, 5, DropPacket));
    ASSERT_EQ(0U, VME_V_Encoder_Start(handle));
    // Read now, because the record holding the number is gone after the delete.
    const int32_t channel = Channel(handle);
    // SRTP with an MKI and SRTCP without one, as the security settings leave
    // them (with the encryption interface they obtain).
    VmeVEngine().vieEncryption = vme_engine::ViEEncryption::GetInterface(VmeVEngine().videoEngine);
    ASSERT_NE(nullptr, VmeVEngine().vieEncryption);
    // The record is set by hand, so the flags alone steer the teardown. SRTP has an MKI length of
    // 4, while the one for SRTCP is left alone, so just one of the two has an MKI to disable.
    Record(handle)->bSrtpEnable = 1;
    Record(handle)->stSrtpParams.uiMkiLength = 4;
    Record(handle)->bSrtcpEnable = 1;

    const size_t from = core_.Calls().size();
    // The handle is passed by value, so deleting cannot clear the caller's variable. It keeps the
    // old address and is refused from then on.
    const VME_V_ENC_HANDLE callerCopy = handle;
    ASSERT_EQ(0U, VME_V_Encoder_Delete(handle));
    EXPECT_EQ(callerCopy, handle);
    const std::vector<std::string> expected = {
        "ViEBase::StopRecord",           "ViEBase::StopSend",         "ViECodec::SetSessionStarting",
        "ViENetwork::DeregisterSendTransport", "ViEEncryption::DisableSRTPMKI", "ViEEncryption::DisableSRTP",
        "ViEEncryption::DisableSRTP",    "ViEBase::DeleteChannel"};
    // ViEEncryption::DisableSRTP is expected twice, for SRTP and for SRTCP.
    // ViEEncryption::DisableSRTCPMKI is in the filter but not in the expected list, which proves
    // that it is skipped without an MKI.
    EXPECT_EQ(expected, CallsSince(from, {"ViEBase::StopRecord", "ViEBase::StopSend", "ViECodec::SetSessionStarting",
                                          "ViENetwork::DeregisterSendTransport", "ViEEncryption::DisableSRTPMKI",
                                          "ViEEncryption::DisableSRTP", "ViEEncryption::DisableSRTCPMKI",
                                          "ViEBase::DeleteChannel"}));
    EXPECT_EQ(std::vector<int64_t>({channel, 1, 1}), LastArgs("ViEEncryption::DisableSRTPMKI"));
    // These are the arguments of the later of the two calls; their second value is 0, where the
    // MKI call above has 1.
    EXPECT_EQ(std::vector<int64_t>({channel, 0, 1}), LastArgs("ViEEncryption::DisableSRTP"));
    EXPECT_EQ(nullptr, core_.SendTransport(channel));
    EXPECT_NE(std::string::npos, ApiLog().find("InsertSendSessionInfo failed"))
        << "no send-session recorder yet: its failure is only written";
    EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, VME_V_Encoder_Start(handle));
}

TEST_F(VmeVEncoderTest, AFailingEngineDeleteStillFreesTheHandle)
{
    VME_V_ENC_HANDLE handle = Create();
    core_.Script("ViEBase::DeleteChannel", -1, 12003);
    // The engine's last error is reported, but the handle is given up all the same: the second
    // delete no longer finds it, so a failed delete cannot be repeated.
    EXPECT_EQ(12003U, VME_V_Encoder_Delete(handle));
    EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, VME_V_Encoder_Delete(handle));
}

TEST_F(VmeVEncoderTest, EngineExitDeletesLiveChannels)
{
    VME_V_ENC_HANDLE started = Configured();
    ASSERT_EQ(0U, VME_V_Encoder_Start(started));
    // A second channel of another type that is not started, so the exit has to delete both but
    // stop only the first.
    Create(VME_V_DATATYPE_ONLY_RTCP, 1);
    // Saved before the exit, which frees the record it is read from.
    const int32_t channel = Channel(started);
    // The send-session recorder answers failure until it exists, which the
    // exit reports; the channels go all the same.
    (void)VME_V_Engine_Exit();
    EXPECT_EQ(2, core_.Count("ViEBase::DeleteChannel"));
    EXPECT_EQ(std::vector<int64_t>({channel}), LastArgs("ViEBase::StopSend"));
    for (void *slot : VmeVEngine().encoderSlots) {
        EXPECT_EQ(nullptr, slot);
    }
}

TEST_F(VmeVEncoderTest, KeyFrameNeedsParametersAndMedia)
{
    VME_V_ENC_HANDLE media = Create();
    VME_V_ENC_HANDLE rtcpOnly = Create(VME_V_DATATYPE_ONLY_RTCP);
    // The two refusals differ: a media channel can still be given its parameters, so the order of
    // calls is at fault, while an RTCP-only channel has no video to request a key frame for.
    EXPECT_EQ(VME_V_ERR_CALL_ORDER, VME_V_Encoder_ForceKeyFrame(media));
    EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, VME_V_Encoder_ForceKeyFrame(rtcpOnly));
    // Neither refusal reached the engine.
    EXPECT_EQ(0, core_.Count("ViECodec::SendKeyFrame"));
    VME_V_ENC_PARAMS params = vme_test::ValidEncParams();
    ASSERT_EQ(0U, VME_V_Encoder_SetParams(media, &params));
    EXPECT_EQ(0U, VME_V_Encoder_ForceKeyFrame(media));
    EXPECT_EQ(std::vector<int64_t>({Channel(media)}), LastArgs("ViECodec::SendKeyFrame"));
    core_.Script("ViECodec::SendKeyFrame", -1, 12104);
    EXPECT_EQ(12104U, VME_V_Encoder_ForceKeyFrame(media));
}

TEST_F(VmeVEncoderTest, ConnectModeAndDecoderPairing)
{
    VME_V_ENC_HANDLE handle = Create();
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Encoder_SetConnectMode(handle, 2));
    EXPECT_EQ(0U, VME_V_Encoder_SetConnectMode(handle, 1));
    // The mode is read back from the network parameters, first as 1 and then as 0, so both
    // directions are seen to arrive.
    EXPECT_EQ(1U, core_.NetParam(Channel(handle)).connectMode);
    EXPECT_EQ(0U, VME_V_Encoder_SetConnectMode(handle, 0));
    EXPECT_EQ(0U, core_.NetParam(Channel(handle)).connectMode);

    // No decoder channel can be found yet: every decoder is refused.
    int decoder = 0;
    EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, VME_V_Encoder_Connect(handle, &decoder));
    EXPECT_EQ(0, core_.Count("ViEBase::ConnectEncDecChannel"));
    // Disconnecting an unconnected encoder is not an error; it returns 0 and leaves a warning in
    // the log.
    EXPECT_EQ(0U, VME_V_Encoder_Disconnect(handle));
    EXPECT_NE(std::string::npos, ApiLog().find("has not connect!"));

    int capture = 0;
    int other = 0;
    // An encoder takes one capture at a time: the first registration succeeds and a different one
    // is then refused with VME_V_ERR_CONNECTED.
    EXPECT_EQ(0U, RegisterConnectCap(&capture, Record(handle)));
    EXPECT_EQ(VME_V_ERR_CONNECTED, RegisterConnectCap(&other, Record(handle)));
    // The record would otherwise keep the address of a local variable into the fixture's teardown,
    // which runs after this function has ended.
    Record(handle)->hCapHandle = nullptr;
}

}  // namespace

namespace {

// A stand-in decoder side for the pairing, through the encoder's peer table.
struct StubDecoder {
    uint32_t started = 0;
    // An arbitrary number that the tests look for in the arguments of the engine's link call.
    int32_t channel = 40;
    void *encoder = nullptr;
    // Borrowed from the test. It must be set before the decoder is stopped or started, since both
    // write to it without a check.
    std::vector<std::string> *events = nullptr;
};

// The one address that the table's handle check accepts. The lambdas capture nothing, so it has to
// be a global. Tests set it before pairing and clear it at the end, because the decoder lives on
// their stack.
StubDecoder *g_decoder = nullptr;

// The entries are filled by position, so their order must match VmeVEncoderPeers: handle check,
// started state, stop, start, channel number, reading the paired encoder and setting it. The last
// entry is left null.
const VmeVEncoderPeers kStubPeers{
    [](void *decoder) { return decoder == g_decoder ? 0U : VME_V_ERR_INVALID_HANDLE; },
    [](void *decoder) { return static_cast<StubDecoder *>(decoder)->started; },
    [](void *decoder) {
        // Records the event and also changes the state, so a test can check both the order of the
        // steps and how the decoder ends up.
        static_cast<StubDecoder *>(decoder)->events->push_back("decoder stop");
        static_cast<StubDecoder *>(decoder)->started = 0;
        return 0U;
    },
    [](void *decoder) {
        static_cast<StubDecoder *>(decoder)->events->push_back("decoder start");
        static_cast<StubDecoder *>(decoder)->started = 1;
        return 0U;
    },
    [](void *decoder) { return static_cast<StubDecoder *>(decoder)->channel; },
    [](void *decoder) { return static_cast<StubDecoder *>(decoder)->encoder; },
    [](void *decoder, void *encoder) { static_cast<StubDecoder *>(decoder)->encoder = encoder; },
    nullptr,
};

// Follows one pair through connecting and deleting. A running decoder is stopped around each
// change of the link and started again afterwards, which gives the same two events both times.
TEST_F(VmeVEncoderTest, PairingWithADecoderStopsAndRestartsIt)
{
    std::vector<std::string> events;
    StubDecoder decoder;
    decoder.started = 1;
    decoder.events = &events;
    g_decoder = &decoder;
    VmeVSetEncoderPeers(&kStubPeers);

    VME_V_ENC_HANDLE handle = Configured();
    ASSERT_EQ(0U, VME_V_Encoder_Start(handle));
    ASSERT_EQ(0U, VME_V_Encoder_Connect(handle, &decoder));
    EXPECT_EQ(std::vector<std::string>({"decoder stop", "decoder start"}), events);
    EXPECT_EQ(std::vector<int64_t>({Channel(handle), 40}), LastArgs("ViEBase::ConnectEncDecChannel"));
    // The link is kept on both sides, the encoder in the decoder and the decoder in the encoder's
    // record, so unlinking has to clear both.
    EXPECT_EQ(handle, decoder.encoder);
    EXPECT_EQ(&decoder, Record(handle)->ahDecHandle);
    // Even the decoder already linked is refused; the encoder has to be disconnected first.
    EXPECT_EQ(VME_V_ERR_CONNECTED, VME_V_Encoder_Connect(handle, &decoder));

    // Deleting the started encoder stops it first, then unlinks the decoder
    // (stopped around the engine's unlink and running again afterwards).
    events.clear();
    const size_t from = core_.Calls().size();
    ASSERT_EQ(0U, VME_V_Encoder_Delete(handle));
    EXPECT_EQ(std::vector<std::string>({"decoder stop", "decoder start"}), events);
    // ViEBase::StartSend is in the filter but not expected: an encoder being deleted is not
    // restarted after the unlink, unlike one that is only disconnected.
    EXPECT_EQ(std::vector<std::string>({"ViEBase::StopSend", "ViEBase::DisconnectEncDecChannel",
                                        "ViECodec::EnableARS", "ViEBase::DeleteChannel"}),
              CallsSince(from, {"ViEBase::StopSend", "ViEBase::DisconnectEncDecChannel", "ViEBase::StartSend",
                                "ViECodec::EnableARS", "ViEBase::DeleteChannel"}));
    EXPECT_EQ(nullptr, decoder.encoder);
    EXPECT_EQ(1U, decoder.started);
    g_decoder = nullptr;
}

TEST_F(VmeVEncoderTest, AnEngineRefusingTheLinkLeavesTheDecoderStopped)
{
    std::vector<std::string> events;
    StubDecoder decoder;
    decoder.started = 1;
    decoder.events = &events;
    g_decoder = &decoder;
    VmeVSetEncoderPeers(&kStubPeers);
    VME_V_ENC_HANDLE handle = Create();
    core_.Script("ViEBase::ConnectEncDecChannel", -1, 12900);
    // The engine's own answer of -1 comes back as an unsigned number, not the last error 12900 as
    // with a failing create or stop.
    EXPECT_EQ(static_cast<uint32_t>(-1), VME_V_Encoder_Connect(handle, &decoder));
    // There is no start event: the decoder was stopped before the link was tried, and it is
    // started again only after a link that succeeded.
    EXPECT_EQ(std::vector<std::string>({"decoder stop"}), events);
    // The encoder stays unpaired, since the record is written only after the engine has accepted
    // the link.
    EXPECT_EQ(nullptr, Record(handle)->ahDecHandle);
    g_decoder = nullptr;
}

}  // namespace

namespace {

TEST_F(VmeVEncoderTest, DisconnectRestartsBothChannels)
{
    std::vector<std::string> events;
    StubDecoder decoder;
    decoder.started = 1;
    decoder.events = &events;
    g_decoder = &decoder;
    VmeVSetEncoderPeers(&kStubPeers);
    VME_V_ENC_HANDLE handle = Configured();
    // Pairing works on an encoder that is not started yet; the start afterwards makes both sides
    // run when the disconnect comes.
    ASSERT_EQ(0U, VME_V_Encoder_Connect(handle, &decoder));
    ASSERT_EQ(0U, VME_V_Encoder_Start(handle));
    // Connecting has already stopped and started the decoder once, so those two events are dropped
    // before the disconnect is observed.
    events.clear();
    const size_t from = core_.Calls().size();
    ASSERT_EQ(0U, VME_V_Encoder_Disconnect(handle));
    EXPECT_EQ(std::vector<std::string>({"decoder stop", "decoder start"}), events);
    // Both sides are stopped for the unlink. The encoder sends again right after it, and
    // ViECodec::EnableARS follows last.
    EXPECT_EQ(std::vector<std::string>({"ViEBase::StopSend", "ViEBase::DisconnectEncDecChannel", "ViEBase::StartSend",
                                        "ViECodec::EnableARS"}),
              CallsSince(from, {"ViEBase::StopSend", "ViEBase::DisconnectEncDecChannel", "ViEBase::StartSend",
                                "ViECodec::EnableARS"}));
    // The encoder ends up started as before, while the link is cleared on both sides.
    EXPECT_EQ(1U, Record(handle)->bStarted);
    EXPECT_EQ(nullptr, Record(handle)->ahDecHandle);
    EXPECT_EQ(nullptr, decoder.encoder);
    g_decoder = nullptr;
}

}  // namespace
