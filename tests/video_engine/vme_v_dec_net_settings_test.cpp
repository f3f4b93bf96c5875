// Decoder protection and transport settings over the recording fake core:
// receive address (and the encoders sharing its port), source filter,
// remote source, key-frame requests, retransmission wait, jitter buffer,
// STG delay, orientation id and the received profile.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "vme_v_dec_test_env.h"

namespace vme_test {
namespace {

using DecoderNetSettingsTest = VmeVDecoderTest;

VME_V_RECV_PARAMS RecvParams(uint32_t port, uint32_t ipv6 = 0)
{
    VME_V_RECV_PARAMS params;
    // Clearing the record first zeroes the fields not set below and, as strncpy copies at most
    // size - 1 characters, keeps the address terminated.
    memset(&params, 0, sizeof(params));
    strncpy(params.szLocalIP, "127.0.0.1", sizeof(params.szLocalIP) - 1);
    params.uiLocalPort = port;
    params.bEnableIPV6 = ipv6;
    return params;
}

TEST_F(DecoderNetSettingsTest, ReceiveAddressChecksAndIpv6Switch)
{
    VME_V_DEC_HANDLE handle = CreateDec();
    struct Case {
        uint32_t port;
        uint32_t expected;
    };
    // The accepted ports run from 1000 to 65534. The good cases come last, so the decoder holds
    // 65534 when the engine call is looked at below.
    const Case cases[] = {{999, VME_V_ERR_INVALID_PARAM}, {65535, VME_V_ERR_INVALID_PARAM}, {1000, 0}, {65534, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.port);
        const VME_V_RECV_PARAMS params = RecvParams(c.port);
        EXPECT_EQ(c.expected, VME_V_Decoder_SetRecvParam(handle, &params));
    }
    const std::vector<int64_t> receiver = LastArgs("ViENetwork::SetLocalReceiver");
    ASSERT_EQ(4U, receiver.size());
    // The engine gets the port and the next one up. With 65534 the second is 65535, the highest
    // port there is, which is why 65535 itself cannot be taken.
    EXPECT_EQ((std::vector<int64_t>{DecChannel(handle), 65534, 65535}),
              std::vector<int64_t>(receiver.begin(), receiver.begin() + 3));
    // A port another decoder holds is refused.
    VME_V_DEC_HANDLE other = CreateDec();
    // The first decoder still holds 65534 here; it moves to 7000 only further down.
    const VME_V_RECV_PARAMS taken = RecvParams(65534);
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Decoder_SetRecvParam(other, &taken));
    // IPv6 on, then off again: DisableIPv6 only when it was on.
    const VME_V_RECV_PARAMS v6 = RecvParams(7000, 1);
    ASSERT_EQ(0U, VME_V_Decoder_SetRecvParam(handle, &v6));
    EXPECT_EQ(1, core_.Count("ViENetwork::EnableIPv6"));
    const VME_V_RECV_PARAMS v4 = RecvParams(7000);
    ASSERT_EQ(0U, VME_V_Decoder_SetRecvParam(handle, &v4));
    // The second identical call finds IPv6 already off, so the count of DisableIPv6 calls stays at
    // 1.
    ASSERT_EQ(0U, VME_V_Decoder_SetRecvParam(handle, &v4));
    EXPECT_EQ(1, core_.Count("ViENetwork::DisableIPv6"));
    VME_V_RECV_PARAMS out;
    ASSERT_EQ(0U, VME_V_Decoder_GetRecvParam(handle, &out));
    EXPECT_EQ(7000U, out.uiLocalPort);
    EXPECT_STREQ("127.0.0.1", out.szLocalIP);
    // A failed receiver keeps the stored record.
    core_.Script("ViENetwork::SetLocalReceiver", -1, 0x21);
    const VME_V_RECV_PARAMS next = RecvParams(8000);
    EXPECT_EQ(0x21U, VME_V_Decoder_SetRecvParam(handle, &next));
    ASSERT_EQ(0U, VME_V_Decoder_GetRecvParam(handle, &out));
    // The record still shows 7000 and not the 8000 that was refused by the engine.
    EXPECT_EQ(7000U, out.uiLocalPort);
    // With the script gone, the error below can only come from the decoder's external receive mode
    // and not from the fake.
    core_.ClearScript("ViENetwork::SetLocalReceiver");
    VME_V_DEC_HANDLE external = CreateDec(VME_V_DATATYPE_RTP_RTCP, 1);
    EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, VME_V_Decoder_SetRecvParam(external, &next));
}

TEST_F(DecoderNetSettingsTest, ReceiveAddressReappliesEncodersOnTheSamePort)
{
    VME_V_ENC_HANDLE same = Configured();  // local port 5000
    VME_V_ENC_HANDLE elsewhere = Create();
    VME_V_SEND_PARAMS send = ValidSendParams();
    // This encoder uses another local port, so the decoder's new address must leave it alone.
    send.uiLocalPort = 5100;
    ASSERT_EQ(0U, VME_V_Encoder_SetSendParams(elsewhere, &send));
    VME_V_DEC_HANDLE decoder = CreateDec();
    // Setting up the encoders may already have logged send destinations, so only calls after this
    // point are counted.
    const size_t from = core_.Calls().size();
    const VME_V_RECV_PARAMS params = RecvParams(5000);
    ASSERT_EQ(0U, VME_V_Decoder_SetRecvParam(decoder, &params));
    int reapplied = 0;
    const std::vector<FakeCall> calls = core_.Calls();
    for (size_t index = from; index < calls.size(); ++index) {
        if (calls[index].name == "ViENetwork::SetSendDestination") {
            ++reapplied;
            // One call is expected, on the channel of the encoder that shares port 5000; the one
            // on 5100 must not appear.
            EXPECT_EQ(Channel(same), calls[index].args[0]);
        }
    }
    EXPECT_EQ(1, reapplied);
}

TEST_F(DecoderNetSettingsTest, SourceFilterTakesThePairedEncodersDestination)
{
    VME_V_DEC_HANDLE decoder = ConfiguredDec();
    // A null decoder gives the parameter error, while a valid decoder without a paired encoder
    // gives the handle error.
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Decoder_EnableIpPortFilter(nullptr, 1));
    EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, VME_V_Decoder_EnableIpPortFilter(decoder, 1));
    // This encoder is paired but never got send parameters, so there is no destination to filter
    // on and the answer is the same as without a pair.
    VME_V_ENC_HANDLE unsent = Create();
    ASSERT_EQ(0U, VME_V_Encoder_Connect(unsent, decoder));
    EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, VME_V_Decoder_EnableIpPortFilter(decoder, 1));
    // The pair is undone first so that the decoder can be connected to another encoder.
    ASSERT_EQ(0U, VME_V_Encoder_Disconnect(unsent));
    VME_V_ENC_HANDLE encoder = Configured();  // sends to 127.0.0.2:6000
    ASSERT_EQ(0U, VME_V_Encoder_Connect(encoder, decoder));
    core_.Script("ViENetwork::SetSourceFilter", 0);
    ASSERT_EQ(0U, VME_V_Decoder_EnableIpPortFilter(decoder, 1));
    const std::vector<int64_t> args = LastArgs("ViENetwork::SetSourceFilter");
    ASSERT_EQ(5U, args.size());
    EXPECT_EQ(DecChannel(decoder), args[0]);
    // The filter gets the port the encoder sends to and the next one up, 6000 and 6001.
    EXPECT_EQ(6000, args[1]);
    EXPECT_EQ(6001, args[2]);
    EXPECT_EQ(1, args[4]);
    core_.Script("ViENetwork::SetSourceFilter", 17);
    // A result other than 0 from the engine's filter call is returned unchanged, here 17.
    EXPECT_EQ(17U, VME_V_Decoder_EnableIpPortFilter(decoder, 0));
}

TEST_F(DecoderNetSettingsTest, RemoteInfoZeroesTheSourceIds)
{
    VME_V_DEC_HANDLE decoder = CreateDec();
    VME_V_REMOTE_INFO info;
    // The record is filled with 0xEE beforehand, so a zero read below must have been written by
    // the call and was not there by chance.
    memset(&info, 0xEE, sizeof(info));
    ASSERT_EQ(0U, VME_V_Decoder_GetRemoteInfo(decoder, &info));
    EXPECT_EQ(0U, info.uiSSRC);
    for (uint32_t csrc : info.uiCSRC) {
        EXPECT_EQ(0U, csrc);
    }
    // Only the last byte is checked: whatever address was written, the string ends inside its
    // buffer.
    EXPECT_EQ(0, info.szRemoteIP[sizeof(info.szRemoteIP) - 1]);
    core_.Script("ViENetwork::GetSourceInfo", -1, 3);
    // Unlike the receive address, a failure here gives the general error and not the engine's own
    // code 3.
    EXPECT_EQ(VME_V_ERR_FAILED, VME_V_Decoder_GetRemoteInfo(decoder, &info));
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Decoder_GetRemoteInfo(decoder, nullptr));
}

TEST_F(DecoderNetSettingsTest, KeyFrameRequestSettings)
{
    VME_V_DEC_HANDLE decoder = CreateDec();
    // Each pair is a method and the expected result. Method 9 is the last one accepted, and the
    // refused 3 and 10 come after it, so 9 must still be in force when the loop ends.
    const uint32_t methods[][2] = {{0, 0}, {1, 0}, {2, 0}, {9, 0}, {3, VME_V_ERR_INVALID_PARAM},
                                   {10, VME_V_ERR_INVALID_PARAM}};
    for (const auto &method : methods) {
        SCOPED_TRACE(method[0]);
        EXPECT_EQ(method[1], VME_V_Decoder_SetFirParams(decoder, method[0]));
        if (method[1] == 0) {
            EXPECT_EQ(method[0], core_.RecvNetParam(DecChannel(decoder)).firMethod);
            // 99 is not an accepted method, so a getter that wrote nothing would be noticed.
            uint32_t stored = 99;
            ASSERT_EQ(0U, VME_V_Decoder_GetFirParams(decoder, &stored));
            EXPECT_EQ(method[0], stored);
        }
    }
    VME_V_DEC_HANDLE rtcp = CreateDec(VME_V_DATATYPE_ONLY_RTCP);
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Decoder_SetFirParams(rtcp, 1));
    ASSERT_EQ(0U, VME_V_Decoder_EnablePLI(decoder, 1));
    EXPECT_EQ(1U, core_.RecvNetParam(DecChannel(decoder)).pliEnable);
    // Switching PLI on changes one field of the channel's receive record and must keep the method
    // set earlier.
    EXPECT_EQ(9U, core_.RecvNetParam(DecChannel(decoder)).firMethod);
    ASSERT_EQ(0U, VME_V_Decoder_RequestIDR(decoder));
    EXPECT_EQ(std::vector<int64_t>{DecChannel(decoder)}, LastArgs("ViECodec::ForceIdrRequest"));
    core_.Script("ViECodec::ForceIdrRequest", 5);
    // The engine's result for the key-frame request goes back to the caller as it is.
    EXPECT_EQ(5U, VME_V_Decoder_RequestIDR(decoder));
}

TEST_F(DecoderNetSettingsTest, RetransmissionWaitClamps)
{
    VME_V_DEC_HANDLE unconfigured = CreateDec();
    // Two refusals are told apart: without parameters the call comes too early, and with
    // parameters that do not include retransmission the value itself is refused.
    EXPECT_EQ(VME_V_ERR_CALL_ORDER, VME_V_Decoder_SetArqParams(unconfigured, 300));
    VME_V_DEC_HANDLE noArq = ConfiguredDec();
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Decoder_SetArqParams(noArq, 300));
    struct Case {
        uint32_t dataChannel;
        uint32_t asked;
        uint32_t kept;
    };
    // Values above 2000 are cut to 2000. A data channel also has a lower bound of 500, so 100
    // becomes 500 there but stays 100 on an ordinary channel, while 800 lies inside the range and
    // is kept.
    const Case cases[] = {{0, 3000, 2000}, {0, 100, 100}, {1, 100, 500}, {1, 3000, 2000}, {1, 800, 800}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.dataChannel << " " << c.asked);
        VME_V_DEC_HANDLE decoder = CreateDec();
        VME_V_DEC_PARAMS params = ValidDecParams();
        params.bDataChannel = c.dataChannel;
        params.eAntiPktLoss = 20;
        ASSERT_EQ(0U, VME_V_Decoder_SetParams(decoder, &params));
        uint32_t latency = 0;
        ASSERT_EQ(0U, VME_V_Decoder_GetArqParams(decoder, &latency));
        // Before the first set the getter already reports the default wait.
        EXPECT_EQ(kVmeVDefaultArqLatencyMs, latency);
        ASSERT_EQ(0U, VME_V_Decoder_SetArqParams(decoder, c.asked));
        ASSERT_EQ(0U, VME_V_Decoder_GetArqParams(decoder, &latency));
        EXPECT_EQ(c.kept, latency);
        ASSERT_EQ(0U, VME_V_Decoder_Delete(decoder));
    }
    // With protection mode 23 the wait can be set but not read back, so setter and getter do not
    // accept the same modes.
    VME_V_DEC_HANDLE mode23 = CreateDec();
    VME_V_DEC_PARAMS params = ValidDecParams();
    params.eAntiPktLoss = 23;
    ASSERT_EQ(0U, VME_V_Decoder_SetParams(mode23, &params));
    ASSERT_EQ(0U, VME_V_Decoder_SetArqParams(mode23, 400));
    uint32_t latency = 0;
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Decoder_GetArqParams(mode23, &latency));
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Decoder_GetArqParams(mode23, nullptr));
}

TEST_F(DecoderNetSettingsTest, JitterBufferStgAndOrientationLimits)
{
    VME_V_DEC_HANDLE decoder = CreateDec();
    // 10000 is the largest depth allowed and 10001 the first one refused.
    VME_V_JB_PARAMS jb{50, 10000};
    ASSERT_EQ(0U, VME_V_Decoder_SetJBParam(decoder, &jb));
    EXPECT_EQ((std::vector<int64_t>{DecChannel(decoder), 50, 10000}), LastArgs("ViEBase::SetJBParam"));
    jb.uiMaxJbDepth = 10001;
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Decoder_SetJBParam(decoder, &jb));
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Decoder_SetJBParam(decoder, nullptr));
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Decoder_SetJBParam(nullptr, &jb));
    core_.Script("ViEBase::SetJBParam", -1, 0x61);
    jb.uiMaxJbDepth = 100;
    // The depth of 100 is valid, so the error can only come from the engine, whose code 0x61 is
    // passed on.
    EXPECT_EQ(0x61U, VME_V_Decoder_SetJBParam(decoder, &jb));

    VME_V_STG_PARAMS stg{5000};
    ASSERT_EQ(0U, VME_V_Decoder_SetSTGParam(decoder, 1, &stg));
    EXPECT_EQ(1, core_.Count("ViEBase::SetSTGParam"));
    // Switching off succeeds without reaching the engine, so the count stays at 1.
    ASSERT_EQ(0U, VME_V_Decoder_SetSTGParam(decoder, 0, &stg));
    EXPECT_EQ(1, core_.Count("ViEBase::SetSTGParam"));
    stg.uiFrameBuildDelay = 5001;
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Decoder_SetSTGParam(decoder, 1, &stg));

    // Ids 1 to 14 are valid, and those just outside give the general error and not the parameter
    // error. The accepted 14 is tried last, so it is the id found stored and sent below.
    const uint32_t ids[][2] = {{0, VME_V_ERR_FAILED}, {15, VME_V_ERR_FAILED}, {1, 0}, {14, 0}};
    for (const auto &id : ids) {
        EXPECT_EQ(id[1], VME_V_Decoder_SetCVOID(decoder, id[0])) << id[0];
    }
    EXPECT_EQ(14U, Dec(decoder)->ucCvoId);
    EXPECT_EQ((std::vector<int64_t>{DecChannel(decoder), 14}), LastArgs("ViEBase::SetNetATERecvCVOID"));
}

TEST_F(DecoderNetSettingsTest, ProfileOfAStartedDecoder)
{
    VME_V_DEC_HANDLE decoder = ConfiguredDec();
    // 7 is none of the known profiles, so it shows whether the call wrote to the variable.
    uint32_t profile = 7;
    EXPECT_EQ(VME_V_ERR_FAILED, VME_V_Decoder_GetVideoProfileInfo(decoder, &profile));
    ASSERT_EQ(0U, VME_V_Decoder_Start(decoder));
    EXPECT_EQ(VME_V_ERR_FAILED, VME_V_Decoder_GetVideoProfileInfo(decoder, nullptr));
    // The fake reports profile 0: not one of 66, 77, 100, so untouched.
    ASSERT_EQ(0U, VME_V_Decoder_GetVideoProfileInfo(decoder, &profile));
    EXPECT_EQ(7U, profile);
    core_.Script("ViEBase::GetVideoProfile", -1);
    EXPECT_EQ(VME_V_ERR_FAILED, VME_V_Decoder_GetVideoProfileInfo(decoder, &profile));
}

TEST_F(DecoderNetSettingsTest, ExitWithAStartedEncoderSucceeds)
{
    VME_V_ENC_HANDLE encoder = Configured();
    ASSERT_EQ(0U, VME_V_Encoder_Start(encoder));
    VME_V_DEC_HANDLE decoder = ConfiguredDec();
    ASSERT_EQ(0U, VME_V_Decoder_Start(decoder));
    // Both channels are still running at the exit. The call returns 0 although an error was
    // logged, so that error does not decide the result.
    EXPECT_EQ(0U, VME_V_Engine_Exit());
    EXPECT_NE(std::string::npos, ApiLog().find("InsertSendSessionInfo err"));
}

uint8_t g_lentBuffer[64];

// Gives the buffer only if both the user id and the request came through, so a lost argument shows
// up as null.
void *LendForUserFive(uint64_t user, void *request)
{
    return user == 5 && request != nullptr ? g_lentBuffer : nullptr;
}

// Returns an address one byte further on, which tells the test which of the two callbacks
// answered.
void *LendForUserSix(uint64_t user, void *)
{
    return user == 6 ? g_lentBuffer + 1 : nullptr;
}

TEST_F(DecoderNetSettingsTest, BufferCallbackReplacesRemovesAndGoesWithTheDecoder)
{
    VME_V_DEC_HANDLE handle = ConfiguredDec();
    // Takes the object's address from the last recorded registration. It is looked up on each use
    // because a replacement may register another object, and the result may be used only while the
    // decoder keeps that object.
    const auto registered = [this] {
        const std::vector<int64_t> args = LastArgs("ViECodec::RegisterGetBufPtrCallback");
        return reinterpret_cast<vme_engine::GetBufPtrCallback *>(static_cast<intptr_t>(args.at(1)));
    };
    int request = 0;
    EXPECT_EQ(0U, VME_V_Decoder_SetBufPtrCallback(handle, 5, nullptr)) << "nothing to remove";
    // Removing when nothing is set succeeds without a call to the engine.
    EXPECT_EQ(0, core_.Count("ViECodec::DeRegisterGetBufPtrCallback"));

    ASSERT_EQ(0U, VME_V_Decoder_SetBufPtrCallback(handle, 5, LendForUserFive));
    EXPECT_EQ(DecChannel(handle), LastArgs("ViECodec::RegisterGetBufPtrCallback").at(0));
    EXPECT_EQ(g_lentBuffer, registered()->GetBufPtr(&request)) << "the user id goes with the request";
    ASSERT_EQ(0U, VME_V_Decoder_SetBufPtrCallback(handle, 6, LendForUserSix));
    EXPECT_EQ(g_lentBuffer + 1, registered()->GetBufPtr(&request));
    void *kept = Dec(handle)->pGetBufPtrCallback;
    // The decoder keeps the same object that it registered, which lets the steps below detect a
    // change by comparing pointers.
    EXPECT_EQ(static_cast<void *>(registered()), kept);

    // This script stays in force until it is cleared near the end; the removals in between do not
    // register anything and are not affected.
    core_.Script("ViECodec::RegisterGetBufPtrCallback", -1, 0x44);
    EXPECT_EQ(0x44U, VME_V_Decoder_SetBufPtrCallback(handle, 5, LendForUserFive));
    EXPECT_EQ(kept, Dec(handle)->pGetBufPtrCallback) << "the previous object stays";
    core_.Script("ViECodec::DeRegisterGetBufPtrCallback", -1, 0x45);
    // If the engine refuses to let go of the object it may still call it, so the decoder has to
    // keep it alive.
    EXPECT_EQ(0x45U, VME_V_Decoder_SetBufPtrCallback(handle, 5, nullptr));
    EXPECT_EQ(kept, Dec(handle)->pGetBufPtrCallback) << "kept after a failed removal";
    core_.ClearScript("ViECodec::DeRegisterGetBufPtrCallback");
    ASSERT_EQ(0U, VME_V_Decoder_SetBufPtrCallback(handle, 5, nullptr));
    EXPECT_EQ(nullptr, Dec(handle)->pGetBufPtrCallback);

    core_.ClearScript("ViECodec::RegisterGetBufPtrCallback");
    ASSERT_EQ(0U, VME_V_Decoder_SetBufPtrCallback(handle, 5, LendForUserFive));
    // The replacement and the removals above may have logged calls of their own, so the deletion
    // is measured against this count.
    const int removals = core_.Count("ViECodec::DeRegisterGetBufPtrCallback");
    ASSERT_EQ(0U, VME_V_Decoder_Delete(handle));
    EXPECT_EQ(removals + 1, core_.Count("ViECodec::DeRegisterGetBufPtrCallback")) << "deleted with the decoder";
    EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, VME_V_Decoder_SetBufPtrCallback(handle, 5, LendForUserFive));
}

}  // namespace
}  // namespace vme_test
