// Send destination, RTCP, retransmission, FEC and private payload types of
// encoder channels over the recording fake core.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "vme_v_enc_test_env.h"

namespace {

using vme_test::RtcpParams;
using vme_test::ValidEncParams;
using vme_test::ValidSendParams;
using vme_test::VmeVEncoderTest;

// One destination case. The fields local and tos are read for accepted rows alone, so refused rows
// can leave the address null.
struct SendCase {
    const char *name;
    std::function<void(VME_V_SEND_PARAMS &)> change;
    uint32_t expected;
    const char *local;  // the local address the engine gets, when accepted
    bool tos;           // SetSendToS called
};

TEST_F(VmeVEncoderTest, SendDestinationChecksAndEngineCalls)
{
    // Ports 1000 and 65534 are the accepted ends for the local and the remote port. The upper end
    // leaves room for the second port: the engine is given port and port + 1, and 65534 + 1 is
    // 65535, the highest port there is.
    const std::vector<SendCase> cases = {
        {"local port 999", [](VME_V_SEND_PARAMS &p) { p.uiLocalPort = 999; }, VME_V_ERR_INVALID_PARAM, nullptr, false},
        {"remote port 65535", [](VME_V_SEND_PARAMS &p) { p.uiRemotePort = 65535; }, VME_V_ERR_INVALID_PARAM, nullptr,
         false},
        {"ports 1000 and 65534",
         [](VME_V_SEND_PARAMS &p) {
             p.uiLocalPort = 1000;
             p.uiRemotePort = 65534;
         },
         0, "127.0.0.1", true},
        {"ToS 64", [](VME_V_SEND_PARAMS &p) { p.iTos = 64; }, VME_V_ERR_INVALID_PARAM, nullptr, false},
        {"ToS -2", [](VME_V_SEND_PARAMS &p) { p.iTos = -2; }, VME_V_ERR_INVALID_PARAM, nullptr, false},
        {"ToS -1 sends from the unspecified address", [](VME_V_SEND_PARAMS &p) { p.iTos = -1; }, 0, "0.0.0.0", false},
        {"ToS -1 with IPv6",
         [](VME_V_SEND_PARAMS &p) {
             p.iTos = -1;
             p.bEnableIPV6 = 1;
         },
         0, "0000:0000:0000:0000:0000:0000:0000:0000", false},
        {"ToS 63 with IPv6 only warns",
         [](VME_V_SEND_PARAMS &p) {
             // The highest accepted ToS together with IPv6. The call succeeds with the caller's
             // own address, but the engine's ToS call is left out and a warning is logged.
             p.iTos = 63;
             p.bEnableIPV6 = 1;
             strncpy(p.szLocalIP, "::1", sizeof(p.szLocalIP) - 1);
         },
         0, "::1", false},
    };
    for (const SendCase &item : cases) {
        SCOPED_TRACE(item.name);
        VME_V_ENC_HANDLE handle = Create();
        VME_V_SEND_PARAMS params = ValidSendParams();
        item.change(params);
        // The fake core counts over the whole test, so each row compares with the count before its
        // own call.
        const int tosBefore = core_.Count("ViENetwork::SetSendToS");
        EXPECT_EQ(item.expected, VME_V_Encoder_SetSendParams(handle, &params));
        if (item.expected == 0) {
            EXPECT_EQ(std::string(item.local), core_.Text("ViENetwork::SetSendDestination.local"));
            EXPECT_EQ(std::string(params.szRemoteIP), core_.Text("ViENetwork::SetSendDestination.destination"));
            // Remote ports come before local ones, each followed by its neighbour. For the row
            // with ports 1000 and 65534 the list reads 65534, 65535, 1000, 1001 after the channel.
            EXPECT_EQ(std::vector<int64_t>({Channel(handle), params.uiRemotePort, params.uiRemotePort + 1,
                                            params.uiLocalPort, params.uiLocalPort + 1}),
                      LastArgs("ViENetwork::SetSendDestination"));
            EXPECT_EQ(item.tos ? 1 : 0, core_.Count("ViENetwork::SetSendToS") - tosBefore);
            VME_V_SEND_PARAMS stored{};
            ASSERT_EQ(0U, VME_V_Encoder_GetSendParams(handle, &stored));
            // The caller's record is stored as given. With ToS -1 the engine gets the unspecified
            // address, but reading back still returns the address the caller wrote.
            EXPECT_EQ(0, memcmp(&params, &stored, sizeof(stored)));
        } else {
            VME_V_SEND_PARAMS stored{};
            // A refused destination leaves nothing behind, so the getter answers as if the setter
            // had never been called.
            EXPECT_EQ(VME_V_ERR_CALL_ORDER, VME_V_Encoder_GetSendParams(handle, &stored));
        }
        ASSERT_EQ(0U, VME_V_Encoder_Delete(handle));
    }
    EXPECT_NE(std::string::npos, ApiLog().find("IPV6 is enabled,set ucServiceTos(63) failed!"));
    // The rows after the one with ports 1000 and 65534 make no ToS call, so these are still that
    // row's arguments.
    const std::vector<int64_t> tos = LastArgs("ViENetwork::SetSendToS");
    ASSERT_EQ(3U, tos.size());
    EXPECT_EQ(46, tos[1]);
    EXPECT_EQ(1, tos[2]);
}

TEST_F(VmeVEncoderTest, IPv6IsSwitchedOffOnlyWhenItWasOn)
{
    VME_V_ENC_HANDLE handle = Create();
    VME_V_SEND_PARAMS params = ValidSendParams();
    ASSERT_EQ(0U, VME_V_Encoder_SetSendParams(handle, &params));
    // The repeated call goes from IPv6 off to off. The engine's disable call is made on the change
    // from 1 to 0 alone, as the end of this test shows.
    ASSERT_EQ(0U, VME_V_Encoder_SetSendParams(handle, &params));
    EXPECT_EQ(0, core_.Count("ViENetwork::DisableIPv6")) << "0 to 0 calls nothing";
    params.bEnableIPV6 = 1;
    ASSERT_EQ(0U, VME_V_Encoder_SetSendParams(handle, &params));
    EXPECT_EQ(1, core_.Count("ViENetwork::EnableIPv6"));
    params.bEnableIPV6 = 0;
    ASSERT_EQ(0U, VME_V_Encoder_SetSendParams(handle, &params));
    EXPECT_EQ(1, core_.Count("ViENetwork::DisableIPv6"));
    // Setting a destination closes the old sender as well, and a failure of that step is returned
    // to the caller.
    core_.Script("ViENetwork::CloseDestSender", -1, 12600);
    EXPECT_EQ(12600U, VME_V_Encoder_SetSendParams(handle, &params));
}

TEST_F(VmeVEncoderTest, AStartedChannelIsStoppedChangedAndRestarted)
{
    VME_V_ENC_HANDLE handle = Configured();
    ASSERT_EQ(0U, VME_V_Encoder_Start(handle));
    // Used as a filter for CallsSince, which leaves out calls not named here. It lists more than
    // each step needs, so an unexpected RTCP name or FEC call during a destination change would
    // show up and fail the comparison.
    const std::vector<std::string> order = {"ViEBase::StopSend", "ViENetwork::CloseDestSender",
                                            "ViENetwork::SetSendDestination", "ViENetwork::SetSendToS",
                                            "ViERTP_RTCP::SetRTCPCName", "ViERTP_RTCP::SetFECStatus",
                                            "ViEBase::StartSend"};
    size_t from = core_.Calls().size();
    const VME_V_SEND_PARAMS send = ValidSendParams();
    ASSERT_EQ(0U, VME_V_Encoder_SetSendParams(handle, &send));
    EXPECT_EQ(std::vector<std::string>({"ViEBase::StopSend", "ViENetwork::CloseDestSender",
                                        "ViENetwork::SetSendDestination", "ViENetwork::SetSendToS",
                                        "ViEBase::StartSend"}),
              CallsSince(from, order));
    EXPECT_EQ(1U, Record(handle)->bStarted);

    from = core_.Calls().size();
    VME_V_RTCP_PARAMS rtcp = RtcpParams("other");
    ASSERT_EQ(0U, VME_V_Encoder_SetRtcpParams(handle, &rtcp));
    EXPECT_EQ(std::vector<std::string>({"ViEBase::StopSend", "ViERTP_RTCP::SetRTCPCName", "ViEBase::StartSend"}),
              CallsSince(from, order));

    // A refused name leaves the channel stopped.
    core_.Script("ViERTP_RTCP::SetRTCPCName", -1, 12700);
    // The setter stops the channel before it changes the name and does not restart it after an
    // error. A caller has to start the channel again itself, as the test does below.
    EXPECT_EQ(12700U, VME_V_Encoder_SetRtcpParams(handle, &rtcp));
    EXPECT_EQ(0U, Record(handle)->bStarted);
    core_.ClearScript("ViERTP_RTCP::SetRTCPCName");
    ASSERT_EQ(0U, VME_V_Encoder_Start(handle));

    // Private payload types need the FEC mode.
    VME_V_PRIVATE_FEC_PARAMS pts = {100, 101};
    // The channel still has the loss mode it was configured with. The payload types are accepted
    // once SetParams has stored the FEC mode, and until then the refusal must not touch the
    // running channel.
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Encoder_SetPrivateFecParams(handle, &pts));
    VME_V_ENC_PARAMS params = ValidEncParams();
    params.eAntiPktLoss = VME_V_ANTI_PACKET_LOSS_FEC;
    ASSERT_EQ(0U, VME_V_Encoder_SetParams(handle, &params));
    EXPECT_EQ(1U, Record(handle)->bStarted) << "parameters do not stop the channel";
    from = core_.Calls().size();
    ASSERT_EQ(0U, VME_V_Encoder_SetPrivateFecParams(handle, &pts));
    EXPECT_EQ(std::vector<std::string>({"ViEBase::StopSend", "ViERTP_RTCP::SetFECStatus", "ViEBase::StartSend"}),
              CallsSince(from, order));
    // The engine takes the RED type before the FEC type, the reverse of the record's order: {100,
    // 101} is passed on as 101, 100. Swapping them would go unnoticed by the compiler.
    EXPECT_EQ(std::vector<int64_t>({Channel(handle), 1, 101, 100}), LastArgs("ViERTP_RTCP::SetFECStatus"));
}

TEST_F(VmeVEncoderTest, RtcpNameDefaultsAndIsMirrored)
{
    // A channel for RTP alone has no RTCP settings, so both setter and getter refuse its handle.
    VME_V_ENC_HANDLE onlyRtp = Create(VME_V_DATATYPE_ONLY_RTP);
    VME_V_RTCP_PARAMS rtcp = RtcpParams();
    EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, VME_V_Encoder_SetRtcpParams(onlyRtp, &rtcp));
    EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, VME_V_Encoder_GetRtcpParams(onlyRtp, &rtcp));

    VME_V_ENC_HANDLE handle = Create(VME_V_DATATYPE_ONLY_RTCP);
    EXPECT_EQ(VME_V_ERR_CALL_ORDER, VME_V_Encoder_GetRtcpParams(handle, &rtcp));
    rtcp.eRtcpType = 2;
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Encoder_SetRtcpParams(handle, &rtcp));
    rtcp.eRtcpType = VME_V_RTCP_NOCOMPOUND;
    rtcp.bEnableTmmbr = 1;
    ASSERT_EQ(0U, VME_V_Encoder_SetRtcpParams(handle, &rtcp));
    // The setter fills in the name in the caller's own record, which therefore cannot be const.
    // The same default then reaches the engine, the network parameters and the stored copy.
    EXPECT_STREQ("VME-video", rtcp.szRtcpCName) << "the caller's record reads the default";
    EXPECT_EQ("VME-video", core_.Text("ViERTP_RTCP::SetRTCPCName"));
    const vme_engine::NetATESendParam net = core_.NetParam(Channel(handle));
    EXPECT_EQ(1U, net.tmmbr);
    EXPECT_STREQ("VME-video", net.cname);
    EXPECT_EQ(2U, net.channelDataType);
    // Starts with another name, so the comparison below can succeed only if the getter has
    // overwritten it.
    VME_V_RTCP_PARAMS stored = RtcpParams("x");
    ASSERT_EQ(0U, VME_V_Encoder_GetRtcpParams(handle, &stored));
    EXPECT_EQ(0, memcmp(&rtcp, &stored, sizeof(stored)));

    // An RTCP-only channel is started by its destination and stopped
    // directly for a new name.
    const VME_V_SEND_PARAMS send = ValidSendParams();
    ASSERT_EQ(0U, VME_V_Encoder_SetSendParams(handle, &send));
    EXPECT_EQ(std::vector<int64_t>({Channel(handle), 2}), LastArgs("ViEBase::StartSend"));
    // The engine has been told to send, yet the record's flag stays 0 until VME_V_Encoder_Start is
    // called. An external RTCP-only channel differs: there, installing the packet callback sets
    // the flag.
    EXPECT_EQ(0U, Record(handle)->bStarted);
    ASSERT_EQ(0U, VME_V_Encoder_Start(handle));
    const size_t from = core_.Calls().size();
    ASSERT_EQ(0U, VME_V_Encoder_SetRtcpParams(handle, &rtcp));
    // SetSessionStarting is in the filter but not in the expected list, which proves that the
    // restart for a new name goes straight to StartSend.
    EXPECT_EQ(std::vector<std::string>({"ViEBase::StopSend", "ViERTP_RTCP::SetRTCPCName", "ViEBase::StartSend"}),
              CallsSince(from, {"ViEBase::StopSend", "ViERTP_RTCP::SetRTCPCName", "ViEBase::StartSend",
                                "ViECodec::SetSessionStarting"}));
    EXPECT_EQ(1U, Record(handle)->bStarted);
}

// Retransmission needs two things in place, RTCP settings and a NACK loss mode. The first two
// refusals tell them apart by code: call order without RTCP, invalid parameter in mode 0.
TEST_F(VmeVEncoderTest, RetransmissionStoreTime)
{
    VME_V_ENC_HANDLE handle = Create();
    uint32_t storeTime = 0;
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Encoder_GetArqParams(handle, nullptr));
    EXPECT_EQ(VME_V_ERR_CALL_ORDER, VME_V_Encoder_SetArqParams(handle, 300)) << "RTCP first";
    VME_V_RTCP_PARAMS rtcp = RtcpParams("a");
    ASSERT_EQ(0U, VME_V_Encoder_SetRtcpParams(handle, &rtcp));
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Encoder_SetArqParams(handle, 300)) << "mode 0";
    VME_V_ENC_PARAMS params = ValidEncParams();
    params.eAntiPktLoss = 20;
    ASSERT_EQ(0U, VME_V_Encoder_SetParams(handle, &params));
    ASSERT_EQ(0U, VME_V_Encoder_GetArqParams(handle, &storeTime));
    // The value a channel reports before any store time has been set.
    EXPECT_EQ(200U, storeTime);
    // NACK goes on with 1000 ms when RTCP is set in a NACK mode.
    ASSERT_EQ(0U, VME_V_Encoder_SetRtcpParams(handle, &rtcp));
    EXPECT_EQ(std::vector<int64_t>({Channel(handle), 1, 1000}), LastArgs("ViERTP_RTCP::SetNACKStatus"));

    // Pairs of the time asked for and the time kept. Values above 1000 are cut to 1000 without an
    // error, so 5000 becomes 1000, while 1, 200 and 1000 are kept as they are.
    const std::vector<std::pair<uint32_t, uint32_t>> cases = {{5000, 1000}, {200, 200}, {1000, 1000}, {1, 1}};
    for (const auto &[asked, kept] : cases) {
        SCOPED_TRACE(asked);
        const size_t from = core_.Calls().size();
        ASSERT_EQ(0U, VME_V_Encoder_SetArqParams(handle, asked));
        // FEC is switched off before NACK is switched on, and the order is checked because
        // CallsSince returns the calls as they were made.
        EXPECT_EQ(std::vector<std::string>({"ViERTP_RTCP::SetFECStatus", "ViERTP_RTCP::SetNACKStatus"}),
                  CallsSince(from, {"ViERTP_RTCP::SetFECStatus", "ViERTP_RTCP::SetNACKStatus"}));
        EXPECT_EQ(0, LastArgs("ViERTP_RTCP::SetFECStatus").at(1)) << "FEC off";
        EXPECT_EQ(std::vector<int64_t>({Channel(handle), 1, kept}), LastArgs("ViERTP_RTCP::SetNACKStatus"));
        ASSERT_EQ(0U, VME_V_Encoder_GetArqParams(handle, &storeTime));
        EXPECT_EQ(kept, storeTime);
        // The limited value, not the one asked for, must reach the engine call, the getter and the
        // network parameters alike.
        EXPECT_EQ(kept, core_.NetParam(Channel(handle)).packetStoreTimeMs);
    }
    // Mode 23 is accepted by the setter only.
    params.eAntiPktLoss = 23;
    ASSERT_EQ(0U, VME_V_Encoder_SetParams(handle, &params));
    EXPECT_EQ(0U, VME_V_Encoder_SetArqParams(handle, 100));
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Encoder_GetArqParams(handle, &storeTime));
    core_.Script("ViERTP_RTCP::SetNACKStatus", -1, 12800);
    EXPECT_EQ(12800U, VME_V_Encoder_SetArqParams(handle, 100));
}

// One FEC case. Redundancy and method are what the engine side should receive, and they are not
// looked at when expected is an error.
struct FecCase {
    uint32_t mode;
    float lossRate;
    uint32_t multiFrame;
    uint32_t expected;
    uint32_t redundancy;
    int64_t method;
};

TEST_F(VmeVEncoderTest, FecSettingsByLossMode)
{
    // The accepted rows fit whole per cent times five, limited to 100. A loss of 7.9 counts as 7
    // and gives 35, 3.0 gives 15, and 25.0 would give 125 and is cut to 100. The method follows
    // the mode: 1 for 10, 2 for 11, and 3 for 12 and 31.
    const std::vector<FecCase> cases = {
        {0, 5.0F, 0, VME_V_ERR_INVALID_PARAM, 0, 0},    {20, 5.0F, 0, VME_V_ERR_INVALID_PARAM, 0, 0},
        {10, 100.0F, 0, 0, 100, 1},                     {10, 100.5F, 0, VME_V_ERR_INVALID_PARAM, 0, 0},
        {12, 7.9F, 1, 0, 35, 3},                        {11, 25.0F, 1, 0, 100, 2},
        {31, 3.0F, 1, 0, 15, 3},                        {12, -0.5F, 0, VME_V_ERR_INVALID_PARAM, 0, 0},
    };
    for (const FecCase &item : cases) {
        SCOPED_TRACE("mode " + std::to_string(item.mode) + " loss " + std::to_string(item.lossRate));
        VME_V_ENC_HANDLE handle = Create();
        VME_V_FEC_PARAMS fec = {item.lossRate, item.multiFrame};
        // FEC settings need the loss mode from SetParams, so calling the setter earlier is a
        // matter of call order and not a bad parameter, even in rows whose values are invalid.
        EXPECT_EQ(VME_V_ERR_CALL_ORDER, VME_V_Encoder_SetFecParams(handle, &fec)) << "parameters first";
        VME_V_ENC_PARAMS params = ValidEncParams();
        params.eAntiPktLoss = item.mode;
        // Chosen for an easy quotient: 900 divided by 15 frames gives the 60 expected in the
        // SetFECLossRate arguments below.
        params.uiBitRate = 900;
        params.fFrameRate = 15.0F;
        ASSERT_EQ(0U, VME_V_Encoder_SetParams(handle, &params));
        EXPECT_EQ(item.expected, VME_V_Encoder_SetFecParams(handle, &fec));
        // Starts with values that no accepted row uses, so whatever is compared below was written
        // by the getter. The getter succeeds even after a refused setter and then reports a loss
        // rate of 0.
        VME_V_FEC_PARAMS stored = {-1.0F, 9};
        ASSERT_EQ(0U, VME_V_Encoder_GetFecParams(handle, &stored));
        if (item.expected == 0) {
            EXPECT_EQ(std::vector<int64_t>({Channel(handle), item.method, 60, static_cast<int64_t>(item.lossRate), 15}),
                      LastArgs("ViERTP_RTCP::SetFECLossRate"));
            const vme_engine::NetATESendParam net = core_.NetParam(Channel(handle));
            EXPECT_EQ(item.redundancy, net.fecRedundancy[0]);
            EXPECT_EQ(item.redundancy, net.fecRedundancy[1]);
            // In the STND mode the multi-frame flag is expected to be 0 whatever was asked; in the
            // other modes the asked value is kept. The stored record and the network parameters
            // have to agree on it.
            const uint32_t multiFrame = item.mode == VME_V_ANTI_PACKET_LOSS_STND ? 0 : item.multiFrame;
            EXPECT_EQ(multiFrame, stored.bMultiFrm);
            EXPECT_EQ(multiFrame, net.multiFrameFec);
            EXPECT_FLOAT_EQ(item.lossRate, stored.fLossRate);
        } else {
            EXPECT_FLOAT_EQ(0.0F, stored.fLossRate) << "nothing stored";
        }
        ASSERT_EQ(0U, VME_V_Encoder_Delete(handle));
    }
    VME_V_ENC_HANDLE rtcpOnly = Create(VME_V_DATATYPE_ONLY_RTCP);
    VME_V_FEC_PARAMS fec{};
    EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, VME_V_Encoder_SetFecParams(rtcpOnly, &fec));
    EXPECT_EQ(VME_V_ERR_INVALID_HANDLE, VME_V_Encoder_GetFecParams(rtcpOnly, &fec));
}

TEST_F(VmeVEncoderTest, PrivatePayloadTypesAreChecked)
{
    VME_V_ENC_HANDLE handle = Create();
    VME_V_ENC_PARAMS params = ValidEncParams();
    params.eAntiPktLoss = VME_V_ANTI_PACKET_LOSS_FEC;
    ASSERT_EQ(0U, VME_V_Encoder_SetParams(handle, &params));
    // Types 0 and 128 fall outside the accepted range, two equal types are refused, and 96 is
    // refused in either position. The one valid pair comes last, so its values are the ones read
    // back below.
    const std::vector<std::pair<VME_V_PRIVATE_FEC_PARAMS, uint32_t>> cases = {
        {{0, 100}, VME_V_ERR_INVALID_PARAM},  {{100, 128}, VME_V_ERR_INVALID_PARAM},
        {{100, 100}, VME_V_ERR_INVALID_PARAM}, {{96, 100}, VME_V_ERR_INVALID_PARAM},
        {{100, 96}, VME_V_ERR_INVALID_PARAM},  {{110, 111}, 0},
    };
    for (const auto &[pts, expected] : cases) {
        EXPECT_EQ(expected, VME_V_Encoder_SetPrivateFecParams(handle, &pts))
            << pts.uiFecPktPT << "/" << pts.uiRedPktPT;
    }
    VME_V_PRIVATE_FEC_PARAMS stored{};
    ASSERT_EQ(0U, VME_V_Encoder_GetPrivateFecParams(handle, &stored));
    EXPECT_EQ(110U, stored.uiFecPktPT);
    EXPECT_EQ(111U, stored.uiRedPktPT);
    // The encoder's payload type may not take one of them now; the FEC
    // setting uses them.
    params.uiPayloadType = 110;
    // The check works in both directions, since a stored private type also blocks a later encoder
    // payload type. The refused call leaves the FEC mode in force, which the FEC setter below
    // depends on.
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_V_Encoder_SetParams(handle, &params));
    VME_V_FEC_PARAMS fec = {10.0F, 0};
    ASSERT_EQ(0U, VME_V_Encoder_SetFecParams(handle, &fec));
    // Setting FEC parameters passes the stored private types to the engine, again with RED 111
    // ahead of FEC 110.
    EXPECT_EQ(std::vector<int64_t>({Channel(handle), 1, 111, 110}), LastArgs("ViERTP_RTCP::SetFECStatus"));
}

}  // namespace
