/*
 * Drives the SRTP calls of the public engine interface against a started engine with two channels,
 * and checks return values, the last-error code and the session handles kept in the channels. The
 * fixture starts the engine and creates both channels before each test, then shuts it down and
 * compares the number of users of the shared SRTP library with the count taken before the start.
 * Packets pass from the send session of one channel to the receive session of the other directly
 * through the session functions, so no network takes part.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "audio_engine/api/vme_api.h"
#include "audio_engine/run/vme_engine_run.h"
#include "audio_engine/srtp/vme_srtp_api.h"
#include "audio_engine/srtp/vme_srtp_profile.h"
#include "support/rtc_srtp_lib.h"
#include "vme_test_env.h"

namespace {

// The key bytes are 1 to 30 whatever length is asked for; keyLength changes just the length stated
// in the setting, so a test can present a wrong one.
VME_SRTP_SETTING_STRU Setting(int32_t keyLength = 30)
{
    uint8_t key[30];
    for (int i = 0; i < 30; ++i) {
        key[i] = static_cast<uint8_t>(i + 1);
    }
    return VME_srtp_ProfileSetting(key, 0, keyLength);
}

uint32_t LastError()
{
    uint32_t error = 0;
    VME_GetLastError(&error);
    return error;
}

int32_t Encrypt(void *, const uint8_t *, uint32_t, uint8_t *, uint32_t *)
{
    return 0;
}

class SrtpApi : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Counted before VME_Init, so the comparison in TearDown covers whatever the engine
        // acquires during its whole run.
        users_ = RtcSrtpLibUsers();
        ASSERT_EQ(VME_Init(nullptr), 0);
        // 0x1111 is also the SSRC that the test packets carry in header bytes 8 to 11.
        ASSERT_EQ(VME_EngineRun_ChannelCreate(&a_, 0x1111), 0u);
        ASSERT_EQ(VME_EngineRun_ChannelCreate(&b_, 0x2222), 0u);
    }
    void TearDown() override
    {
        (void)VME_Terminate();
        EXPECT_EQ(RtcSrtpLibUsers(), users_) << "shutdown drops the engine's reference";
    }
    VME_CHANNEL_STRU *Channel(int32_t id)
    {
        VME_CHANNEL_STRU *channel = nullptr;
        EXPECT_EQ(VME_EngineRun_GetChannel(&channel, id), 0u);
        return channel;
    }
    uint32_t users_ = 0;
    int32_t a_ = -1;
    int32_t b_ = -1;
};

TEST_F(SrtpApi, NothingLoadedBeforeTheFirstSession)
{
    EXPECT_EQ(VME_DisableSRTPReceive(a_), -1);
    EXPECT_EQ(LastError(), VME_ERR_SRTPNOTLOADED);
    const VME_SRTP_MKI_STRU mki{4, {1, 2, 3, 4}};
    EXPECT_EQ(VME_EnableSRTPSendMKI(a_, &mki), -1);
    EXPECT_EQ(LastError(), VME_ERR_SRTPNOTLOADED);
    EXPECT_EQ(VME_DisableSRTPRecvMKI(a_), -1);
    EXPECT_EQ(LastError(), VME_ERR_SRTPNOTLOADED);
}

TEST_F(SrtpApi, SettingAndChannelChecks)
{
    const VME_SRTP_SETTING_STRU sixteen = Setting(16);
    EXPECT_EQ(VME_EnableSRTPSend(a_, &sixteen), -1);
    EXPECT_EQ(LastError(), VME_ERR_INVALPARAM);
    EXPECT_EQ(VME_EnableSRTPReceive(a_, nullptr), -1);
    EXPECT_EQ(LastError(), VME_ERR_INVALPARAM);
    const VME_SRTP_SETTING_STRU zero = Setting(0);
    (void)VME_EnableSRTPSend(a_, &zero);
    // The refused null setting left VME_ERR_INVALPARAM behind, so this also needs the call with
    // length 0 to replace the stored code.
    EXPECT_NE(LastError(), VME_ERR_INVALPARAM) << "0 passes the interface's check";
    const VME_SRTP_SETTING_STRU good = Setting();
    EXPECT_EQ(VME_EnableSRTPSend(17, &good), -1);
    EXPECT_EQ(LastError(), VME_ERR_INVALCHANNELID);
    // The MKI checks below need a session first, because before any session exists an MKI call
    // ends in VME_ERR_SRTPNOTLOADED.
    ASSERT_EQ(VME_EnableSRTPSend(a_, &good), 0);
    const VME_SRTP_MKI_STRU tooLong{17, {}};
    EXPECT_EQ(VME_EnableSRTPSendMKI(a_, &tooLong), -1);
    EXPECT_EQ(LastError(), VME_ERR_INVALPARAM);
    const VME_SRTP_MKI_STRU mki{4, {1, 2, 3, 4}};
    EXPECT_EQ(VME_EnableSRTPRecvMKI(a_, &mki), -1) << "no receive session on the channel";
    EXPECT_NE(LastError(), VME_ERR_OK);
}

TEST_F(SrtpApi, ChannelSessionsCarryPacketsWithMki)
{
    const VME_SRTP_SETTING_STRU setting = Setting();
    ASSERT_EQ(VME_EnableSRTPSend(a_, &setting), 0);
    ASSERT_EQ(VME_EnableSRTPReceive(b_, &setting), 0);
    const VME_SRTP_MKI_STRU mki{4, {9, 8, 7, 6}};
    ASSERT_EQ(VME_EnableSRTPSendMKI(a_, &mki), 0);
    ASSERT_EQ(VME_EnableSRTPRecvMKI(b_, &mki), 0);

    std::vector<uint8_t> packet(kVmeSrtpPacketMax, 0);
    const uint8_t header[12] = {0x80, 112, 0, 1, 0, 0, 0, 160, 0, 0, 0x11, 0x11};
    std::memcpy(packet.data(), header, sizeof(header));
    // 12 bytes of header and 160 of payload. Protection adds the 4-byte MKI and the 10-byte tag in
    // place, giving 186 bytes, which is why the buffer has to be larger than the packet.
    int32_t length = 172;
    auto *send = static_cast<VME_SRTP_SESSION_STRU *>(Channel(a_)->hSrtpSend);
    auto *recv = static_cast<VME_SRTP_SESSION_STRU *>(Channel(b_)->hSrtpRecv);
    ASSERT_EQ(VME_srtp_Protect(send, VME_SRTP_PACKET_RTP, packet.data(), &length), VME_SRTP_OK);
    EXPECT_EQ(length, 172 + 4 + 10);
    ASSERT_EQ(VME_srtp_Unprotect(recv, VME_SRTP_PACKET_RTP, packet.data(), &length, 0), VME_SRTP_OK);
    EXPECT_EQ(length, 172);
    EXPECT_EQ(std::memcmp(packet.data(), header, sizeof(header)), 0);

    ASSERT_EQ(VME_DisableSRTPSendMKI(a_), 0);
    ASSERT_EQ(VME_DisableSRTPSend(a_), 0);
    EXPECT_EQ(Channel(a_)->hSrtpSend, nullptr);
    ASSERT_EQ(VME_DisableSRTPReceive(b_), 0);
    EXPECT_EQ(Channel(b_)->hSrtpRecv, nullptr);
}

// Ending a receive session keeps the counter of the stream that came. The
// up-link has a receive session for the reports about what it sends but
// never takes RTP: it has no remote SSRC, nothing is asked, and its saved
// counter stays.
TEST_F(SrtpApi, EndingAReceiveSessionKeepsTheCounterOnlyOfAStreamThatCame)
{
    vme_test::LogFolder log;
    VME_Log_UnInit();
    ASSERT_EQ(VME_Log_Init(), 0U);
    ASSERT_EQ(VME_Log_SetPath(log.Path().c_str()), 0U);
    const VME_SRTP_SETTING_STRU setting = Setting();
    ASSERT_EQ(VME_EnableSRTPSend(a_, &setting), 0);
    ASSERT_EQ(VME_EnableSRTPReceive(a_, &setting), 0);
    ASSERT_EQ(VME_EnableSRTPReceive(b_, &setting), 0);
    // 7 serves as a marker. The one packet sent has sequence number 1 and leaves the rollover
    // counter at 0, so afterwards 7 means the field was not touched and 0 means the counter was
    // read from the session.
    Channel(a_)->uiSavedRoc = 7;
    Channel(b_)->uiSavedRoc = 7;

    std::vector<uint8_t> packet(kVmeSrtpPacketMax, 0);
    const uint8_t header[12] = {0x80, 112, 0, 1, 0, 0, 0, 160, 0, 0, 0x11, 0x11};
    std::memcpy(packet.data(), header, sizeof(header));
    int32_t length = 172;
    auto *send = static_cast<VME_SRTP_SESSION_STRU *>(Channel(a_)->hSrtpSend);
    auto *recv = static_cast<VME_SRTP_SESSION_STRU *>(Channel(b_)->hSrtpRecv);
    ASSERT_EQ(VME_srtp_Protect(send, VME_SRTP_PACKET_RTP, packet.data(), &length), VME_SRTP_OK);
    ASSERT_EQ(VME_srtp_Unprotect(recv, VME_SRTP_PACKET_RTP, packet.data(), &length, 0), VME_SRTP_OK);
    Channel(b_)->uiRemoteSsrc = 0x1111;  // as the distribution of that packet sets it

    ASSERT_EQ(VME_DisableSRTPReceive(a_), 0);
    EXPECT_EQ(Channel(a_)->uiSavedRoc, 7U) << "no stream came: nothing read";
    ASSERT_EQ(VME_DisableSRTPReceive(b_), 0);
    EXPECT_EQ(Channel(b_)->uiSavedRoc, 0U) << "the stream's counter was read";
    VME_Log_CloseAll();
    for (const char *slot : {"VME_MediaEngine", "VME_Rtp", "VME_Net", "VME_Stream"}) {
        EXPECT_EQ(log.Slot(slot).find("VME_srtp_GetRoc failed"), std::string::npos) << slot;
    }
}

TEST_F(SrtpApi, PayloadCallbacksLiveUntilShutdown)
{
    int context = 0;
    ASSERT_EQ(VME_RegDateEncrypt(&context, Encrypt), 0);
    void *user = nullptr;
    EXPECT_EQ(VME_Srtp_EncryptCallback(&user), Encrypt);
    EXPECT_EQ(user, &context);
    ASSERT_EQ(VME_UnRegDateEncrypt(), 0);
    EXPECT_EQ(VME_Srtp_EncryptCallback(nullptr), nullptr);
    // Registered again so that shutdown has a callback to clear; after the unregistration above, a
    // null result would prove nothing about VME_Terminate.
    ASSERT_EQ(VME_RegDateEncrypt(&context, Encrypt), 0);
    (void)VME_Terminate();
    EXPECT_EQ(VME_Srtp_EncryptCallback(nullptr), nullptr);
    EXPECT_EQ(VME_RegDateEncrypt(&context, Encrypt), -1);
    EXPECT_EQ(LastError(), VME_ERR_NOTINIT);
    ASSERT_EQ(VME_Init(nullptr), 0);  // for the tear-down
}

}  // namespace
