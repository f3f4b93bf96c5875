// The engine's network interface over real channels and UDP sockets on
// 127.0.0.1: which operations test initialisation (12000 before the channel
// lookup's 12500), the already-receiving refusal that leaves the sockets
// alone, external receive with packets from the application reaching a
// channel without sockets (the caller's buffer untouched even when the
// channel unprotects SRTP in place), and the type-of-service and source
// filter settings read back from the channel's transport.
#include <gtest/gtest.h>

#include <string.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "channel_test_util.h"
#include "engine_fixture.h"
#include "srtp_reference.h"
#include "udp_test_util.h"

namespace {

using vme_test::Bytes;

constexpr uint16_t kWidth = 64;
constexpr uint16_t kHeight = 48;

class NullHook : public vme_engine::DataHook {
public:
    int32_t OutputHookData(vme_engine::DataHookFrame &) override { return 0; }
    void SetHookValues(uint64_t, uint32_t) override {}
};

// Both send methods answer the full length, so a caller that compares the result with the size it
// passed sees a complete send.
class NullTransport : public vme_engine::Transport {
public:
    int SendPacket(int, const void *, int length) override { return length; }
    void Reset() override {}
    uint32_t UnsentPacketCount() override { return 0; }
    int SendRTCPPacket(int, const void *, int length) override { return length; }
    int32_t SetSendEnabled(int32_t) override { return 0; }
    int32_t SetMaxPacketLength(uint32_t) override { return 0; }
    int32_t SendFir(int) override { return 0; }
};

// Takes the network interface once the base fixture has made the engine and hands it back before
// the base fixture takes the engine down, so this order of SetUp and TearDown has to stay.
class NetworkTest : public vme_test::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        network_ = vme_engine::ViENetwork::GetInterface(engine_);
        ASSERT_NE(network_, nullptr);
    }
    void TearDown() override
    {
        // gtest runs TearDown even when an ASSERT in SetUp has failed, so the pointer can still be
        // null here.
        if (network_ != nullptr) {
            EXPECT_EQ(network_->Release(), 0);
        }
        EngineTest::TearDown();
    }
    // Gives the receive context as the fake's type. The cast holds only while the channel runs on
    // the fake NetATE from the fixture. The lock that comes back is dropped, because the tests
    // read the context inside env_.channels.netate.With.
    vme_test::FakeNetATEContext *RecvContext(int32_t channel)
    {
        void *context = nullptr;
        vme_engine::CriticalSectionWrapper *lock = nullptr;
        ChannelOf(channel)->GetRecvNetATE(context, lock);
        return static_cast<vme_test::FakeNetATEContext *>(context);
    }

    vme_engine::ViENetwork *network_ = nullptr;
    NullHook hook_;
    NullTransport transport_;
};

// Each operation on a missing channel before and after Init: those that
// test initialisation answer 12000 first; the others reach the lookup.
TEST_F(NetworkTest, InitialisationTestPerOperation)
{
    // The first byte carries RTP version 2 and the second payload type 96; the other 14 bytes are
    // zero. No channel takes the packet in this test, so the RTCP call can use it too.
    const uint8_t packet[16] = {0x80, 96};
    char address[64] = {};
    uint16_t rtp = 0;
    uint16_t rtcp = 0;
    int32_t dscp = 0;
    int32_t option = 0;
    // One operation with the answer expected from it: testsInit true means 12000 before Init,
    // false means the channel lookup's 12500 in both passes.
    struct Case {
        const char *name;
        bool testsInit;
        std::function<int32_t(vme_engine::ViENetwork &)> call;
    };
    // No channel is created under this id, so even after Init the calls in the table fail at the
    // lookup.
    const int32_t id = 40;
    // The lambdas capture the locals above by reference and share the output variables, which is
    // harmless because every call is expected to fail and the outputs are not checked.
    const std::vector<Case> cases = {
        {"SetLocalReceiver", true, [&](auto &n) { return n.SetLocalReceiver(id, 5000, 5001, "127.0.0.1"); }},
        {"GetLocalReceiver", false, [&](auto &n) { return n.GetLocalReceiver(id, rtp, rtcp, address); }},
        {"SetSendDestination", true,
         [&](auto &n) { return n.SetSendDestination(id, "127.0.0.1", nullptr, 5000, 5001, 0, 0); }},
        {"RegisterSendTransport", true, [&](auto &n) { return n.RegisterSendTransport(id, transport_); }},
        {"DeregisterSendTransport", false, [&](auto &n) { return n.DeregisterSendTransport(id); }},
        {"ReceivedRTPPacket", true, [&](auto &n) { return n.ReceivedRTPPacket(id, packet, 16); }},
        {"ReceivedRTCPPacket", true, [&](auto &n) { return n.ReceivedRTCPPacket(id, packet, 16); }},
        {"GetSourceInfo", false, [&](auto &n) { return n.GetSourceInfo(id, rtp, rtcp, address, 64); }},
        {"EnableIPv6", false, [&](auto &n) { return n.EnableIPv6(id); }},
        {"DisableIPv6", false, [&](auto &n) { return n.DisableIPv6(id); }},
        {"SetSourceFilter", false, [&](auto &n) { return n.SetSourceFilter(id, 0, 0, "127.0.0.1", 1); }},
        {"GetSourceFilter", false, [&](auto &n) { return n.GetSourceFilter(id, rtp, rtcp, address); }},
        {"SetSendToS", false, [&](auto &n) { return n.SetSendToS(id, 46, 1); }},
        {"GetSendToS", false, [&](auto &n) { return n.GetSendToS(id, dscp, option); }},
        {"SetReceiveType", true, [&](auto &n) { return n.SetReceiveType(id, 1, 0); }},
        {"RegisterSendDataHook", true, [&](auto &n) { return n.RegisterSendDataHook(id, &hook_); }},
        {"DeregisterSendDataHook", true, [&](auto &n) { return n.DeregisterSendDataHook(id); }},
        {"RegisterRecvDataHook", true, [&](auto &n) { return n.RegisterRecvDataHook(id, &hook_); }},
        {"DeregisterRecvDataHook", false, [&](auto &n) { return n.DeregisterRecvDataHook(id); }},
        {"SetSendPreRecord", false, [&](auto &n) { return n.SetSendPreRecord(id, &hook_); }},
        {"SetRecvPreRecord", true, [&](auto &n) { return n.SetRecvPreRecord(id, &hook_); }},
        {"CloseDestSender", true, [&](auto &n) { return n.CloseDestSender(id); }},
    };
    // The pass without Init has to come first, since the test has no step that takes Init back.
    for (bool initialised : {false, true}) {
        if (initialised) {
            ASSERT_EQ(base_->Init(), 0);
        }
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (initialised ? " after Init" : " before Init"));
            // Without this reset a 12500 left by the previous operation would satisfy the check
            // for one that set no code at all.
            Shared().SetLastError(0);
            EXPECT_EQ(c.call(*network_), -1);
            // SetLocalReceiver, for example, gives 12000 in the first pass and 12500 in the
            // second, while GetLocalReceiver gives 12500 in both.
            EXPECT_EQ(base_->LastError(), c.testsInit && !initialised ? 12000u : 12500u);
        }
    }
    EXPECT_EQ(Lines(" - ViE instance"), 6u);   // SetLocalReceiver ... SetReceiveType
    // Not every refused lookup writes this line: of the 44 calls, 11 stop at 12000 and 33 answer
    // 12500, yet 8 lines are expected over both passes.
    EXPECT_EQ(Lines("Channel(40) doesn't exist"), 6u + 2u);
    // A missing channel's IPv6 state is 0 (not -1), with 12500; SetMTU is
    // without effect for any id.
    Shared().SetLastError(0);
    EXPECT_EQ(network_->IsIPv6Enabled(id), 0);
    EXPECT_EQ(base_->LastError(), 12500u);
    EXPECT_EQ(network_->SetMTU(id, 1200), 0);
    EXPECT_EQ(network_->SetMTU(Decoder(), 0), 0);
    EXPECT_EQ(network_->InspectReceivedPacket(packet, 16, 0, 0, 0), 0);
}

TEST_F(NetworkTest, LocalReceiverWhileReceivingIsRefused)
{
    ASSERT_EQ(base_->Init(), 0);
    const int32_t decoder = Decoder();
    uint16_t rtp = 0;
    uint16_t rtcp = 0;
    char address[64] = {};
    // The channel exists but has no receiver yet, which has its own code, 12502, apart from the
    // 12500 of a missing channel.
    EXPECT_EQ(network_->GetLocalReceiver(decoder, rtp, rtcp, address), -1);
    EXPECT_EQ(base_->LastError(), 12502u);
    const uint16_t port = vme_test::FreePortPair();
    // RTCP takes the port after RTP. The sum is an int after promotion, hence the cast back to
    // uint16_t.
    ASSERT_EQ(network_->SetLocalReceiver(decoder, port, static_cast<uint16_t>(port + 1), "127.0.0.1"), 0);
    ASSERT_EQ(base_->StartReceive(decoder), 0);
    const uint16_t other = vme_test::FreePortPair();
    // The second pair is free, so the refusal comes from the running receive and not from a port
    // conflict.
    EXPECT_EQ(network_->SetLocalReceiver(decoder, other, static_cast<uint16_t>(other + 1), "127.0.0.1"), -1);
    EXPECT_EQ(base_->LastError(), 12501u);
    EXPECT_EQ(Lines("Network Already Receiving"), 1u);
    // Reading the receiver back shows that the refused call did not replace the stored ports and
    // address.
    ASSERT_EQ(network_->GetLocalReceiver(decoder, rtp, rtcp, address), 0);
    EXPECT_EQ(rtp, port);
    EXPECT_EQ(rtcp, port + 1);
    EXPECT_STREQ(address, "127.0.0.1");
    // The socket still receives: a datagram to the old port is taken.
    vme_test::PlainSocket peer("127.0.0.1");
    const Bytes packet = vme_test::RtpPacket(7, 1, 40, 96, 0x55667788);
    ASSERT_EQ(peer.SendTo("127.0.0.1", port, packet.data(), packet.size()), static_cast<ssize_t>(packet.size()));
    vme_test::FakeNetATEContext *context = RecvContext(decoder);
    ASSERT_NE(context, nullptr);
    // The datagram arrives asynchronously, so the test polls for it instead of looking once.
    EXPECT_TRUE(vme_test::WaitUntil(
        [&] { return env_.channels.netate.With([&] { return !context->rtpIn.empty(); }); }));
    EXPECT_EQ(base_->StopReceive(decoder), 0);
    // Stopped: the receiver can move.
    EXPECT_EQ(network_->SetLocalReceiver(decoder, other, static_cast<uint16_t>(other + 1), "127.0.0.1"), 0);
}

// External receive: no sockets; packets the application hands over reach
// the channel (decoded to the frame), the application's buffers stay as
// they were although the channel unprotects SRTP in place.
TEST_F(NetworkTest, ExternalReceiveFeedsTheChannel)
{
    ASSERT_EQ(base_->Init(), 0);
    const int32_t decoder = Decoder();
    vme_engine::ViEEncryption *encryption = vme_engine::ViEEncryption::GetInterface(engine_);
    // Declared ahead of the SRTP writer below, so it is destroyed after the writer and the library
    // stays held for the writer's whole life.
    vme_test::SrtpLibraryHold library;
    ASSERT_TRUE(library.ok);
    const Bytes key = vme_test::TestSrtpKey(31);
    // The channel gets the same key as the writer below; with different keys the packets could not
    // be unprotected and no picture would come out.
    ASSERT_EQ(encryption->EnableSRTP(decoder, vme_test::kSrtpCipherAes128, vme_test::kSrtpKeyLength,
                                     vme_test::kSrtpAuthHmacSha1, vme_test::kSrtpAuthKeyLength,
                                     vme_test::kSrtpTagLength, key.data(), 1, 0, 0, 128),
              0);
    // Chosen before StartReceive, which then succeeds although no local receiver was ever set on
    // this channel.
    ASSERT_EQ(network_->SetReceiveType(decoder, 1, 0), 0);
    vme_test::RecordingSink sink;
    ASSERT_EQ(ChannelOf(decoder)->RegisterFrameCallback(0, &sink), 0);
    ASSERT_EQ(base_->StartReceive(decoder), 0);
    const uint16_t port = vme_test::FreePortPair();
    // External receive counts as receiving too, so setting sockets now gets the same 12501 as on a
    // channel that has them.
    EXPECT_EQ(network_->SetLocalReceiver(decoder, port, static_cast<uint16_t>(port + 1), "127.0.0.1"), -1);
    EXPECT_EQ(base_->LastError(), 12501u);

    vme_test::SrtpReference writer(true, key);
    ASSERT_TRUE(writer.Ok());
    // This separate adapter plays the sending side: it cuts one coded picture into the RTP packets
    // collected in cutter.rtp.
    vme_test::FakeNetATE cutterAdapter;
    vme_test::FakeNetATEContext cutter{true};
    const Bytes picture = vme_test::TestPicture(kWidth, kHeight, 3);
    cutterAdapter.PutFrame(cutter, vme_test::MakeCodedFrame(kWidth, kHeight, picture), 6000);
    // Were cutter.rtp empty, the loop would check nothing, but the wait for a frame below would
    // then fail.
    for (const Bytes &packet : cutter.rtp) {
        const Bytes wire = writer.Protect(packet);
        ASSERT_FALSE(wire.empty());
        // Unprotecting strips the authentication tag and decrypts, so work done directly in the
        // caller's buffer would make it differ from this copy.
        const Bytes sent = wire;
        EXPECT_EQ(network_->ReceivedRTPPacket(decoder, wire.data(), static_cast<int32_t>(wire.size())), 0);
        EXPECT_EQ(wire, sent);
    }
    ASSERT_TRUE(sink.WaitFrames(1));
    // The picture has to match byte for byte, so a lost or wrongly decrypted packet shows up here.
    EXPECT_EQ(sink.Frames()[0].data, picture);
    // RTCP (no SRTCP session) reaches the receive context unchanged.
    const Bytes report = vme_test::RtcpPacket(201, 32);
    EXPECT_EQ(network_->ReceivedRTCPPacket(decoder, report.data(), static_cast<int32_t>(report.size())), 0);
    vme_test::FakeNetATEContext *context = RecvContext(decoder);
    ASSERT_NE(context, nullptr);
    // An ASSERT, because the next check reads rtcpIn[0], which must not happen on an empty list.
    ASSERT_TRUE(vme_test::WaitUntil(
        [&] { return env_.channels.netate.With([&] { return !context->rtcpIn.empty(); }); }));
    EXPECT_EQ(env_.channels.netate.With([&] { return context->rtcpIn[0]; }), report);
    // A null packet is refused even with a plausible length; the call comes before StopReceive, so
    // a stopped channel cannot be the reason.
    EXPECT_EQ(network_->ReceivedRTPPacket(decoder, nullptr, 20), -1);
    EXPECT_EQ(base_->StopReceive(decoder), 0);
    // The sink is a local while the channel lives on until the fixture is torn down, so it has to
    // be taken off before the test returns.
    ChannelOf(decoder)->DeregisterFrameCallback(&sink);
    EXPECT_EQ(encryption->Release(), 0);
}

TEST_F(NetworkTest, TypeOfServiceAndSourceFilterReadBackFromTheTransport)
{
    ASSERT_EQ(base_->Init(), 0);
    const int32_t decoder = Decoder();
    const uint16_t port = vme_test::FreePortPair();
    ASSERT_EQ(network_->SetLocalReceiver(decoder, port, static_cast<uint16_t>(port + 1), "127.0.0.1"), 0);
    ASSERT_EQ(network_->SetSendToS(decoder, 46, 1), 0);
    // Both start at -1, so the 46 and 1 expected below can come only from the call.
    int32_t dscp = -1;
    int32_t option = -1;
    ASSERT_EQ(network_->GetSendToS(decoder, dscp, option), 0);
    EXPECT_EQ(dscp, 46);
    EXPECT_EQ(option, 1);
    // A DSCP has six bits, so 63 is the largest value and 64 the first one out of range.
    EXPECT_EQ(network_->SetSendToS(decoder, 64, 1), -1);
    EXPECT_EQ(base_->LastError(), 12511u);
    EXPECT_EQ(Lines("NetworkUnknownError"), 1u);

    ASSERT_EQ(network_->SetSourceFilter(decoder, 6000, 6001, "127.0.0.1", 1), 0);
    uint16_t rtp = 0;
    uint16_t rtcp = 0;
    char address[64] = {};
    ASSERT_EQ(network_->GetSourceFilter(decoder, rtp, rtcp, address), 0);
    EXPECT_EQ(rtp, 6000);
    EXPECT_EQ(rtcp, 6001);
    EXPECT_STREQ(address, "127.0.0.1");
    // The ports and the last argument are those of the accepted call above; just the address text
    // differs, so it alone causes the refusal.
    EXPECT_EQ(network_->SetSourceFilter(decoder, 6000, 6001, "not an address", 1), -1);
    EXPECT_EQ(base_->LastError(), 12511u);

    // A channel with sockets refuses an application transport; one without
    // takes it, and the socket settings are then refused.
    EXPECT_EQ(network_->RegisterSendTransport(decoder, transport_), -1);
    EXPECT_EQ(base_->LastError(), 12511u);
    EXPECT_EQ(Lines("RegisterSendTransport failed."), 1u);
    // No SetLocalReceiver is made on this second channel, so it has no sockets when the
    // application's transport is registered.
    const int32_t external = Decoder();
    ASSERT_EQ(network_->RegisterSendTransport(external, transport_), 0);
    // The refusal above left 12511, the same code the next check expects, so it is cleared first.
    Shared().SetLastError(0);
    EXPECT_EQ(network_->GetSendToS(external, dscp, option), -1);
    EXPECT_EQ(base_->LastError(), 12511u);
    EXPECT_EQ(network_->SetSourceFilter(external, 6000, 6001, "127.0.0.1", 1), -1);
    EXPECT_EQ(network_->DeregisterSendTransport(external), 0);
    // Removing a transport twice is an error: the first call took it off, and the second fails
    // with one trace line.
    EXPECT_EQ(network_->DeregisterSendTransport(external), -1);
    EXPECT_EQ(Lines("DeregisterSendTransport failed."), 1u);
}

}  // namespace
