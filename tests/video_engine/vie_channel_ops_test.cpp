// The video channel's operation table: forwards to the network adaptation
// context of the channel's direction (and their answers without one), the
// codec operations, notification objects, the encoder operations offered to
// the network side, the transport choice and the SRTP set-up.
#include <gtest/gtest.h>

#include <functional>

#include "channel_fixture.h"
#include "channel_test_util.h"
#include "srtp_reference.h"
#include "trace_capture.h"
#include "video_engine/channel/vie_channel.h"

namespace {

using vme_engine::ViEChannel;
using vme_test::Bytes;

// Fixture with one channel per direction: encoder_ is channel 1 and gets the context built with
// true, decoder_ is channel 2 and gets the one built with false. Neither has the other's context,
// so each can play the channel without a context in the negative checks.
class ChannelOpsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        encoder_ = env_.MakeChannel(1, 0, &sendContext_);
        decoder_ = env_.MakeChannel(2, 1, &recvContext_);
        // A fatal failure here makes gtest skip the test body, so the tests dereference both
        // channels without checking them again.
        ASSERT_NE(encoder_, nullptr);
        ASSERT_NE(decoder_, nullptr);
        // 5 differs from the 0 and -1 that a channel answers by itself, so a result of 5 proves
        // that the adapter's answer was passed through. Calls recorded while the channels were
        // being made are dropped, so each test starts with an empty list.
        env_.netate.forwardResult = 5;
        env_.netate.ClearCalls();
    }
    void TearDown() override
    {
        // The explicit resets destroy the encoder channel first; left to the members' reverse
        // order, the decoder channel would go first.
        encoder_.reset();
        decoder_.reset();
    }

    // The environment and both contexts are declared before the channels, because members are
    // destroyed in reverse order and the channels were given pointers to these contexts.
    vme_test::ChannelEnvironment env_;
    vme_test::FakeNetATEContext sendContext_{true};
    vme_test::FakeNetATEContext recvContext_{false};
    std::unique_ptr<ViEChannel> encoder_;
    std::unique_ptr<ViEChannel> decoder_;
};

TEST_F(ChannelOpsTest, ForwardsReachTheContextOfTheirDirection)
{
    // The lambdas that capture by reference write into these locals. That is sound because the
    // table and its loop stay inside this function.
    uint32_t rate = 0;
    vme_engine::NetATESendParam sendParams{};
    vme_engine::NetATERecvParam recvParams{};
    struct Case {
        // The text does two jobs: it must equal the recorded adapter call exactly, and its @send
        // or @recv suffix tells the loop which channel owns the context.
        const char *call;  // adapter call with the context's direction
        std::function<int32_t(ViEChannel &)> op;
        int32_t missing;  // answer on the channel without that context
    };
    // The last column is not uniform: without a context some operations answer -1 and others 0, so
    // a caller of the latter cannot tell a skipped forward from a successful one. A new forward
    // needs its own row with the right value.
    const Case cases[] = {
        {"SetSTGConnectModeParam@send", [](ViEChannel &c) { return c.SetSTGConnectModeParam(1, 2); }, -1},
        {"EnableRTCP@send", [](ViEChannel &c) { return c.EnableRTCP(1); }, -1},
        {"SetBitrateRange@send", [](ViEChannel &c) { return c.SetNetATESendBitrateRange(900, 100); }, 0},
        {"SetOverAdjRate@send", [](ViEChannel &c) { return c.SetOverAdjRate(3); }, 0},
        {"SetFlowCtrlBitrate@send", [](ViEChannel &c) { return c.SetNetATEFlowCtrlBitrate(3); }, 0},
        {"SetWIFIInfo@send", [](ViEChannel &c) { return c.SetNetATEWIFIInfo(1, 2, 3, "bssid"); }, 0},
        {"SetAssignedTMMBR@send", [](ViEChannel &c) { return c.SetAssignedTMMBR(3); }, -1},
        {"GetAssignedTMMBR@send", [&](ViEChannel &c) { return c.GetAssignedTMMBR(rate); }, -1},
        {"SenderTmmbrCallback@send", [](ViEChannel &c) { return c.SenderTmmbrCallback(nullptr, 1, nullptr); }, -1},
        {"SetSendParams@send", [&](ViEChannel &c) { return c.SetNetATESendParam(sendParams); }, 0},
        {"GetSendParams@send", [&](ViEChannel &c) { return c.GetNetATESendParam(sendParams); }, 0},
        {"SetSendNetChrParams@send", [](ViEChannel &c) { return c.SetSendNetChrParams(3); }, 0},
        {"SetRTPExtHeadHARQID@send", [](ViEChannel &c) { return c.SetNetATERTPExtHeadHARQID(1, 2); }, 0},
        {"SetSendRtpSeq@send", [](ViEChannel &c) { return c.SetNetATESendRtpSeq(3); }, 0},
        {"SetRtpExtHeader@send", [](ViEChannel &c) { return c.SetNetATERtpExtHeader(3); }, 0},
        {"SetFirRespondInterval@send", [](ViEChannel &c) { return c.SetNetATEFirRespondInterval(3); }, 0},
        {"SetRTPExtHeadStreamID@send", [](ViEChannel &c) { return c.SetNetATERTPExtHeadStreamID(1, 2, 3); }, 0},
        {"RecvTmmbrCallback@recv", [](ViEChannel &c) { return c.RecvTmmbrCallback(nullptr, 1, nullptr); }, -1},
        {"SetRecvParams@recv", [&](ViEChannel &c) { return c.SetNetATERecvParam(recvParams); }, 0},
        {"GetRecvParams@recv", [&](ViEChannel &c) { return c.GetNetATERecvParam(recvParams); }, 0},
        {"SetRecvNetChrParams@recv", [](ViEChannel &c) { return c.SetRecvNetChrParams(3); }, 0},
        {"SetRecvRTPExtHeadHARQID@recv", [](ViEChannel &c) { return c.SetNETATERecvRTPExtHeadHARQID(1, 2); }, 0},
        {"SetRecvCVOID@recv", [](ViEChannel &c) { return c.SetNetATERecvCVOID(3); }, 0},
        {"SetRecvTMMBR@recv", [](ViEChannel &c) { return c.SetNETATERecvTMMBR(102, 3); }, 0},
        {"SetInitFirSeq@recv", [](ViEChannel &c) { return c.SetInitFirSeq(3); }, 0},
        {"SetRecvRTPExtHeadStreamID@recv", [](ViEChannel &c) { return c.SetNETATERecvRTPExtHeadStreamID(1, 2); },
         0},
        {"SetNetATEStreamID@recv", [](ViEChannel &c) { return c.SetStreamIDLastest(9); }, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.call);
        const bool send = std::string(c.call).find("@send") != std::string::npos;
        // For "SetOverAdjRate@send", with is encoder_ and must return 5 with exactly that one call
        // recorded, while without is decoder_ and must return 0 with nothing recorded.
        ViEChannel &with = send ? *encoder_ : *decoder_;
        ViEChannel &without = send ? *decoder_ : *encoder_;
        env_.netate.ClearCalls();
        EXPECT_EQ(c.op(with), 5);
        EXPECT_EQ(env_.netate.Calls(), std::vector<std::string>{c.call});
        // The first half has just left one entry in the list; without this second clearing the
        // empty check below would fail.
        env_.netate.ClearCalls();
        EXPECT_EQ(c.op(without), c.missing);
        EXPECT_TRUE(env_.netate.Calls().empty());
    }
    // Operations answering 0 or -1 themselves.
    EXPECT_EQ(encoder_->SetRTCPCName("x"), 0);
    EXPECT_EQ(decoder_->SetRTCPCName("x"), 0);
    // forwardResult is still 5 here. SetSTGParam does not hand that value on as the table's
    // operations do, but turns it into -1 on the decoder channel.
    EXPECT_EQ(encoder_->SetSTGParam(1), -1);
    EXPECT_EQ(decoder_->SetSTGParam(1), -1) << "a failing adapter answer gives -1";
    // With the adapter now answering 0, the -1 that the encoder channel still gives for SetJBParam
    // comes from its missing receive context and not from the adapter.
    env_.netate.forwardResult = 0;
    EXPECT_EQ(decoder_->SetSTGParam(1), 0);
    EXPECT_EQ(decoder_->SetJBParam(1, 2), 0);
    EXPECT_EQ(encoder_->SetJBParam(1, 2), -1);
    EXPECT_EQ(encoder_->RecvStreamIdChangeCallback(1, nullptr), -1);
}

TEST_F(ChannelOpsTest, CodecOperations)
{
    vme_engine::VideoCodec codec{};
    codec.codecType = static_cast<vme_engine::VideoCodecType>(21);
    // Three different rates, so that a mix-up between start, maximum and minimum would show in the
    // send parameters checked below.
    codec.startBitrate = 300;
    codec.maxBitrate = 900;
    codec.minBitrate = 100;
    EXPECT_EQ(encoder_->SetSendCodec(codec, 0, 0), -1);
    EXPECT_TRUE(env_.netate.Calls().empty()) << "refused codec leaves the send parameters alone";
    codec.codecType = vme_engine::kVideoCodecH264;
    EXPECT_EQ(encoder_->SetSendCodec(codec, 0, 1), 0);
    EXPECT_EQ(sendContext_.sendParams.startBitrate, 300u);
    EXPECT_EQ(sendContext_.sendParams.arsMaxBitrate, 900u);
    EXPECT_EQ(sendContext_.sendParams.arsMinBitrate, 100u);

    // Module 2 is the coding module of decoder_, found by the channel number used in SetUp.
    vme_test::FakeCodingModule *module = env_.Module(2);
    codec.codecType = static_cast<vme_engine::VideoCodecType>(22);
    // An unsupported receive codec type is answered with 0 but never reaches the module, unlike on
    // the send side, where such a type gives -1. The counter is therefore the real check here.
    EXPECT_EQ(decoder_->SetReceiveCodec(codec), 0);
    EXPECT_EQ(module->receiveCodecs, 0);
    codec.codecType = vme_engine::kVideoCodecH264Dec;
    EXPECT_EQ(decoder_->SetReceiveCodec(codec), 0);
    EXPECT_EQ(module->receiveCodecs, 1);
    // The module's own error code is not exposed: -3 from registration comes out of the channel as
    // -1.
    module->registerResult = -3;
    EXPECT_EQ(decoder_->SetReceiveCodec(codec), -1);

    EXPECT_EQ(decoder_->SetNACKStatus(1), 0);
    // Method 0 together with the enable flag is what SetNACKStatus(1) hands to the module.
    // SetFECStatus(1) then reaches the same module call with the flag off.
    EXPECT_EQ(module->lastProtectionMethod, 0);
    EXPECT_TRUE(module->lastProtectionEnable);
    EXPECT_EQ(decoder_->SetFECStatus(1), 0);
    EXPECT_FALSE(module->lastProtectionEnable) << "FEC on turns NACK off";
    module->protectionResult = -2;
    EXPECT_EQ(decoder_->SetNACKStatus(1), -1);
    EXPECT_EQ(decoder_->SetFECStatus(1), -1) << "the refusal is passed on";
    // The module would still refuse with -2, yet switching FEC off succeeds, so this path does not
    // depend on the module's answer.
    EXPECT_EQ(decoder_->SetFECStatus(0), 0);
    EXPECT_EQ(decoder_->ForceIdrRequest(), 7);
    EXPECT_EQ(decoder_->StopRecord(), 3);
    // Starts at a non-zero value so that the 0 read afterwards proves the call wrote its output.
    uint32_t value = 9;
    EXPECT_EQ(decoder_->GetCurEncInfo(4, value), 0);
    EXPECT_EQ(value, 0u);
}

// Keeps the values in order of arrival, so a test can check both how often it was notified and
// with what.
class CountingJb : public vme_engine::ViEJitterBufferIsFull {
public:
    void JitterBufferIsFull(int32_t value) override { values.push_back(value); }
    std::vector<int32_t> values;
};
class CountingIdr : public vme_engine::ViEIDRRequestReceive {
public:
    void IDRRequestReceive() override { ++calls; }
    int calls = 0;
};

TEST_F(ChannelOpsTest, NotificationObjects)
{
    CountingJb first;
    CountingJb second;
    ASSERT_EQ(decoder_->RegisterJBIsFull(&first), 0);
    // Kept to compare with the pointer after the second registration. A context that stored it
    // goes on using the same object while the observer behind it changes.
    vme_engine::NetATEJBIsFull *object = recvContext_.jbObject;
    ASSERT_NE(object, nullptr);
    ASSERT_EQ(decoder_->RegisterJBIsFull(&second), 0);
    EXPECT_EQ(recvContext_.jbObject, object) << "one object, its observer replaced";
    // Fires the notification as the network side would; 4 must arrive at the second observer and
    // nothing at the replaced one.
    object->JBIsFull(4);
    EXPECT_TRUE(first.values.empty());
    EXPECT_EQ(second.values, std::vector<int32_t>{4});
    // Deregistering also clears the pointer held by the context, so the network side has no object
    // left to call.
    ASSERT_EQ(decoder_->DeRegisterJBIsFull(), 0);
    EXPECT_EQ(recvContext_.jbObject, nullptr);

    CountingIdr idr;
    ASSERT_EQ(decoder_->RegisterIDRRequestRec(&idr), 0);
    ASSERT_NE(recvContext_.idrObject, nullptr);
    recvContext_.idrObject->IDRRequestReceive();
    EXPECT_EQ(idr.calls, 1);
}

class FakeEncoder : public vme_engine::ViEChannelEncoder {
public:
    int32_t GetEncoder(vme_engine::VideoCodec &codec) override
    {
        codec.startBitrate = 500;
        codec.maxFramerate = 25;
        codec.width = 320;
        codec.height = 180;
        return 0;
    }
    int32_t SendKeyFrame() override { return 11; }
    int32_t SetEncoderCb(const vme_engine::VideoCodec &codec, uint32_t packetRate) override
    {
        // Copies the codec, since the reference is only known to be valid during the call.
        last = codec;
        lastPacketRate = packetRate;
        return 12;
    }
    vme_engine::VideoCodec last{};
    uint32_t lastPacketRate = 0;
};

TEST_F(ChannelOpsTest, EncoderOperationsOfferedToTheNetworkSide)
{
    vme_engine::NetATEEncoderSettings settings{};
    // These callbacks are static and receive the channel as their first argument. Until an encoder
    // is registered each of them answers -1.
    EXPECT_EQ(ViEChannel::GetEncoderSettingsCb(encoder_.get(), settings), -1);
    EXPECT_EQ(ViEChannel::SendKeyFrameCb(encoder_.get()), -1);
    EXPECT_EQ(ViEChannel::SetSendCodecCb(encoder_.get(), settings, 30), -1);
    FakeEncoder fake;
    encoder_->RegisterSendEncoder(&fake);
    ASSERT_EQ(ViEChannel::GetEncoderSettingsCb(encoder_.get(), settings), 0);
    // The bitrate offered to the network side is taken from the codec's startBitrate, whereas the
    // way back, checked below, fills sendBitrate.
    EXPECT_EQ(settings.bitrate, 500u);
    EXPECT_EQ(settings.frameRate, 25u);
    EXPECT_EQ(settings.height, 180u);
    EXPECT_EQ(settings.width, 320u);
    EXPECT_EQ(ViEChannel::SendKeyFrameCb(encoder_.get()), 11);
    // The fields run bitrate, frame rate, height, width. Height comes before width, so 240 and 424
    // must end up as a codec 424 wide and 240 high.
    const vme_engine::NetATEEncoderSettings wanted{400, 15, 240, 424};
    EXPECT_EQ(ViEChannel::SetSendCodecCb(encoder_.get(), wanted, 30), 12);
    EXPECT_STREQ(fake.last.plName, "H264");
    EXPECT_EQ(fake.last.width, 424);
    EXPECT_EQ(fake.last.height, 240);
    EXPECT_EQ(fake.last.maxFramerate, 15);
    EXPECT_EQ(fake.last.sendBitrate, 400u);
    EXPECT_EQ(fake.lastPacketRate, 30u);
    // Registering null detaches the encoder and brings back the -1 answer. It also keeps the
    // channel from holding a pointer to the local fake, which dies before the channel does.
    encoder_->RegisterSendEncoder(nullptr);
    EXPECT_EQ(ViEChannel::SendKeyFrameCb(encoder_.get()), -1);
}

// Transport that sends nothing and reports the full length, so the channel sees each packet as
// sent.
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

TEST_F(ChannelOpsTest, TransportChoiceAndReceiving)
{
    vme_test::TraceCapture trace(4);
    NullTransport transport;
    EXPECT_EQ(encoder_->StartSend(0), -1) << "no send sockets";
    ASSERT_EQ(encoder_->RegisterSendTransport(&transport), 0);
    // A second registration is refused even for the same object; DeregisterSendTransport has to
    // come first.
    EXPECT_EQ(encoder_->RegisterSendTransport(&transport), -1);
    // An external transport and local sockets exclude each other. Here the transport came first,
    // so the sockets are refused; the decoder channel below shows the opposite order.
    EXPECT_EQ(encoder_->SetLocalReceiver(40000, 40001, "127.0.0.1"), -1);
    EXPECT_EQ(encoder_->StartSend(2), 0);
    // The context still holds -1 after StartSend(2), while StopSend does write 0 to it.
    EXPECT_EQ(sendContext_.sendState, -1) << "mode 2 leaves the send state";
    EXPECT_EQ(encoder_->StopSend(), 0);
    EXPECT_EQ(sendContext_.sendState, 0);
    // Succeeds once and then gives -1, because nothing is registered any more.
    EXPECT_EQ(encoder_->DeregisterSendTransport(), 0);
    EXPECT_EQ(encoder_->DeregisterSendTransport(), -1);

    const uint16_t port = vme_test::FreePortPairForChannels();
    ASSERT_EQ(decoder_->SetLocalReceiver(port, port + 1, "127.0.0.1"), 0);
    EXPECT_EQ(decoder_->RegisterSendTransport(&transport), -1) << "socket transport already initialized";
    ASSERT_EQ(decoder_->StartReceive(), 0);
    // Starting twice is harmless: the second call answers 0 and the context has still been reset
    // just once.
    EXPECT_EQ(decoder_->StartReceive(), 0);
    EXPECT_EQ(decoder_->Receiving(), 1);
    EXPECT_EQ(recvContext_.resets, 1);
    EXPECT_EQ(decoder_->SetLocalReceiver(port, port + 1, "127.0.0.1"), -1) << "already receiving";
    EXPECT_EQ(decoder_->StopReceive(), 0);
    EXPECT_EQ(decoder_->Receiving(), 0);
    EXPECT_EQ(decoder_->IsDecodeThreadAlive(), 0);

    // External receive: packets come from the application.
    vme_test::FakeNetATEContext context{false};
    // The context is declared before the channel, so it outlives it.
    auto external = env_.MakeChannel(3, 1, &context);
    ASSERT_NE(external, nullptr);
    // With external receive selected, StartReceive succeeds without any SetLocalReceiver call.
    external->SetReceiveType(true);
    Bytes packet = vme_test::RtpPacket(1, 90, 100);
    // Packets are refused until StartReceive. The single entry in rtpIn further down confirms that
    // this first one was not delivered late or in addition.
    EXPECT_EQ(external->ReceivedRTPPacket(packet.data(), 100), -1);
    ASSERT_EQ(external->StartReceive(), 0);
    EXPECT_EQ(external->Receiving(), 1);
    EXPECT_EQ(external->ReceivedRTPPacket(packet.data(), 100), 0);
    EXPECT_EQ(context.rtpIn.size(), 1u);
    EXPECT_EQ(external->StopReceive(), 0);
    EXPECT_EQ(external->Receiving(), 0);
    // Flushed before the searches so that lines still pending are included.
    trace.Flush();
    EXPECT_FALSE(trace.Matching("external transport registered").empty());
    EXPECT_FALSE(trace.Matching("already receiving").empty());
}

TEST_F(ChannelOpsTest, SrtpSetUp)
{
    // Declared first, so it is destroyed last and covers every SRTP call in the test.
    vme_test::SrtpLibraryHold library;
    ASSERT_TRUE(library.ok);
    vme_test::TraceCapture trace(4);
    // Disabling succeeds although SRTP was never enabled on either channel.
    EXPECT_EQ(encoder_->DisableSRTP(1, 1), 0);
    EXPECT_EQ(decoder_->DisableSRTP(0, 2), 0);
    const Bytes key = vme_test::TestSrtpKey(1);
    EXPECT_EQ(decoder_->EnableSRTP(vme_test::kSrtpCipherAes128, vme_test::kSrtpKeyLength, vme_test::kSrtpAuthHmacSha1,
                                   vme_test::kSrtpAuthKeyLength, vme_test::kSrtpTagLength, key.data(), 0, 0, 0, 128),
              0);
    // An invalid cipher is refused by libsrtp2.
    EXPECT_EQ(decoder_->EnableSRTP(77, 30, 3, 20, 10, key.data(), 1, 0, 0, 128), -1);
    // A missing key is refused with -1.
    EXPECT_EQ(decoder_->EnableSRTP(1, 30, 3, 20, 10, nullptr, 1, 0, 0, 128), -1);
    const Bytes longMki(17, 1);
    // A 17-byte MKI is refused, and the memcpy_s error looked for at the end of the test is the
    // trace of the failed copy.
    EXPECT_EQ(decoder_->EnableSRTPMKI(1, 17, longMki.data(), 0), -1);
    // Disabling the MKI succeeds even though the attempt to enable it has just failed.
    EXPECT_EQ(decoder_->DisableSRTPMKI(1, 0), 0);
    EXPECT_EQ(decoder_->DisableSRTP(0, 2), 0) << "is-sender 2 selects the receiving side";
    trace.Flush();
    EXPECT_FALSE(trace.Matching("SRTP Disabled for sending").empty());
    EXPECT_FALSE(trace.Matching("SRTP Disabled for receiving").empty());
    EXPECT_FALSE(trace.Matching("session:0x").empty()) << "the receive RTCP session went to the receiver";
    EXPECT_FALSE(trace.Matching("srtp_create failed with error code").empty());
    // These trace checks tie the -1 answers above to their causes, which the return values alone
    // do not tell apart.
    EXPECT_FALSE(trace.Matching("memcpy_s error").empty());
}

}  // namespace
