// The recording fake core the video API tests share: calls with their
// arguments, scripted results and last errors, fake ids, and work run on the
// core's own thread (transports and hooks called from there).
#include <gtest/gtest.h>

#include <thread>

#include "vme_v_test_env.h"

namespace {

class CountingTransport : public vme_engine::Transport {
public:
    int SendPacket(int channel, const void *, int length) override
    {
        last = {channel, length};
        thread = std::this_thread::get_id();
        return length;
    }
    void Reset() override {}
    uint32_t UnsentPacketCount() override
    {
        return 0;
    }
    int SendRTCPPacket(int, const void *, int length) override
    {
        return length;
    }
    int32_t SetSendEnabled(int32_t) override
    {
        return 0;
    }
    int32_t SetMaxPacketLength(uint32_t) override
    {
        return 0;
    }
    int32_t SendFir(int) override
    {
        return 0;
    }
    std::pair<int, int> last{-1, -1};
    std::thread::id thread;
};

class FakeVideoCoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VME_V_ENGINE_INIT_PARAMS record = vme_test::InitRecord(folder_.Path());
        ASSERT_EQ(0U, VME_V_Engine_Init(&record));
        core_.ClearCalls();
    }
    void TearDown() override
    {
        vme_test::ExitCompletely();
    }

    vme_test::TempFolder folder_;
    vme_test::FakeVideoCore core_;
};

TEST_F(FakeVideoCoreTest, CallsAreRecordedWithTheirArguments)
{
    VmeVEngineBlock &engine = VmeVEngine();
    const uint8_t packet[12] = {0x80};
    EXPECT_EQ(0, engine.vieNetwork->ReceivedRTPPacket(3, packet, sizeof(packet)));
    EXPECT_EQ(0, engine.vieRtpRtcp->SetFECStatus(4, 1, 97, 98));
    const std::vector<vme_test::FakeCall> calls = core_.Calls();
    ASSERT_EQ(2U, calls.size());
    EXPECT_EQ("ViENetwork::ReceivedRTPPacket", calls[0].name);
    EXPECT_EQ((std::vector<int64_t>{3, reinterpret_cast<intptr_t>(packet), 12}), calls[0].args);
    EXPECT_EQ((std::vector<int64_t>{4, 1, 97, 98}), calls[1].args);
}

TEST_F(FakeVideoCoreTest, ScriptedFailuresLeaveTheirLastError)
{
    VmeVEngineBlock &engine = VmeVEngine();
    core_.Script("ViENetwork::SetSendToS", -1, 12345);
    EXPECT_EQ(-1, engine.vieNetwork->SetSendToS(0, 46, 1));
    EXPECT_EQ(12345U, engine.vieBase->LastError());
    EXPECT_EQ(0U, engine.vieBase->LastError()) << "reading resets it";
    core_.ClearScript("ViENetwork::SetSendToS");
    EXPECT_EQ(0, engine.vieNetwork->SetSendToS(0, 46, 1));

    core_.Script("ViERender::CreateRenderer", -1);
    int view = 0;
    EXPECT_EQ(nullptr, engine.vieRender->CreateRenderer(&view, 33));
    core_.ClearScript("ViERender::CreateRenderer");
    EXPECT_NE(nullptr, engine.vieRender->CreateRenderer(&view, 33));
}

TEST_F(FakeVideoCoreTest, ChannelsAndConnectionsGetFakeIds)
{
    vme_engine::ViEBase *base = VmeVEngine().vieBase;
    int32_t first = -5, second = -5;
    ASSERT_EQ(0, base->CreateChannel(first, 0));
    ASSERT_EQ(0, base->CreateChannel(second, 2));
    EXPECT_EQ(first + 1, second);
    struct DecoderRecord {
        int32_t channel;
        uint32_t magic;
    } decoder{-5, 0x50505050};
    ASSERT_EQ(0, base->CreateDecChannel(&decoder, 0));
    EXPECT_EQ(second + 1, decoder.channel);
    core_.Script("ViEBase::CreateChannel", -1, 12001);
    EXPECT_EQ(-1, base->CreateChannel(first, 0));
    EXPECT_EQ(-1, first);
    EXPECT_EQ(12001U, base->LastError());
    uint32_t connection = 99;
    EXPECT_EQ(0, base->CreateConnection(&connection, 1));
    EXPECT_NE(99U, connection);
    EXPECT_EQ(-1, base->CreateConnection(nullptr, 1));
}

TEST_F(FakeVideoCoreTest, TheCoreThreadCallsTransports)
{
    CountingTransport transport;
    ASSERT_EQ(0, VmeVEngine().vieNetwork->RegisterSendTransport(2, transport));
    const uint8_t packet[20] = {};
    core_.RunOnCoreThread([&] { transport.SendPacket(2, packet, sizeof(packet)); });
    EXPECT_EQ(std::make_pair(2, 20), transport.last);
    EXPECT_EQ(core_.CoreThreadId(), transport.thread);
    EXPECT_NE(std::this_thread::get_id(), transport.thread);
}

}  // namespace
