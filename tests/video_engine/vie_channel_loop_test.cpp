// Two video channels over 127.0.0.1 with the passthrough coding fake and the
// network adaptation fake: frames cross "SendingThread", the UDP transport,
// the receiver, decoding and delivery byte-identical, in clear and with SRTP
// (and a 4-byte MKI) both ways, each side also checked against libsrtp2
// alone; SRTP is switched on and off under traffic.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "channel_fixture.h"
#include "channel_test_util.h"
#include "srtp_reference.h"
#include "udp_test_util.h"
#include "video_engine/channel/vie_channel.h"

namespace {

using vme_engine::ViEChannel;
using vme_test::Bytes;
using vme_test::MakeCodedFrame;
using vme_test::TestPicture;

constexpr uint16_t kWidth = 64;
constexpr uint16_t kHeight = 48;  // 4608 bytes: five packets per frame

class ChannelLoopTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { library_ = new vme_test::SrtpLibraryHold(); }
    static void TearDownTestSuite()
    {
        delete library_;
        library_ = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(library_->ok);
        encoder_ = env_.MakeChannel(1, 0, &sendContext_);
        decoder_ = env_.MakeChannel(2, 1, &recvContext_);
        ASSERT_NE(encoder_, nullptr);
        ASSERT_NE(decoder_, nullptr);
        ASSERT_EQ(decoder_->RegisterFrameCallback(0, &sink_), 0);
    }
    void TearDown() override
    {
        if (encoder_ != nullptr) {
            encoder_->StopSend();
        }
        if (decoder_ != nullptr) {
            decoder_->StopReceive();
            decoder_->DeregisterFrameCallback(&sink_);
        }
        encoder_.reset();
        decoder_.reset();
    }
    // The decoder receives on its own port pair; the encoder has its own
    // local pair too and sends to destPort.
    void Connect(uint16_t destPort)
    {
        ASSERT_EQ(encoder_->SetLocalReceiver(encoderPort_, encoderPort_ + 1, "127.0.0.1"), 0);
        ASSERT_EQ(encoder_->SetSendDestination("127.0.0.1", 0, destPort, destPort + 1, 0, 0), 0);
        ASSERT_EQ(encoder_->StartSend(0), 0);
        EXPECT_EQ(sendContext_.sendState, 1);
    }
    void StartDecoder()
    {
        ASSERT_EQ(decoder_->SetLocalReceiver(decoderPort_, decoderPort_ + 1, "127.0.0.1"), 0);
        ASSERT_EQ(decoder_->StartReceive(), 0);
    }
    void SendFrame(uint32_t index)
    {
        env_.netate.PutFrame(sendContext_, MakeCodedFrame(kWidth, kHeight, TestPicture(kWidth, kHeight, index)),
                             3000 * index);
    }
    // Sends frames one at a time (so none is replaced while pending) and
    // checks each arrives byte-identical.
    void ExpectFramesCross(uint32_t first, uint32_t count)
    {
        for (uint32_t index = first; index < first + count; ++index) {
            const size_t before = sink_.Frames().size();
            SendFrame(index);
            ASSERT_TRUE(sink_.WaitFrames(before + 1)) << index;
            const auto frame = sink_.Frames().back();
            EXPECT_EQ(frame.width, kWidth);
            EXPECT_EQ(frame.height, kHeight);
            EXPECT_EQ(frame.data, TestPicture(kWidth, kHeight, index)) << index;
        }
    }
    void EnableSrtp(ViEChannel &channel, int32_t isSender, const Bytes &key, const Bytes &mki)
    {
        for (int32_t isRtp : {1, 0}) {
            ASSERT_EQ(channel.EnableSRTP(vme_test::kSrtpCipherAes128, vme_test::kSrtpKeyLength,
                                         vme_test::kSrtpAuthHmacSha1, vme_test::kSrtpAuthKeyLength,
                                         vme_test::kSrtpTagLength, key.data(), isRtp, isSender, 0, 128),
                      0);
            if (!mki.empty()) {
                ASSERT_EQ(channel.EnableSRTPMKI(isRtp, static_cast<uint32_t>(mki.size()), mki.data(), isSender), 0);
            }
        }
    }

    static inline vme_test::SrtpLibraryHold *library_ = nullptr;
    vme_test::ChannelEnvironment env_;
    vme_test::FakeNetATEContext sendContext_{true, 0xCAFE0001};
    vme_test::FakeNetATEContext recvContext_{false};
    std::unique_ptr<ViEChannel> encoder_;
    std::unique_ptr<ViEChannel> decoder_;
    vme_test::RecordingSink sink_;
    const uint16_t encoderPort_ = vme_test::FreePortPair();
    const uint16_t decoderPort_ = vme_test::FreePortPair();
};

TEST_F(ChannelLoopTest, FramesCrossInClear)
{
    ASSERT_NE(encoderPort_, decoderPort_);
    StartDecoder();
    Connect(decoderPort_);
    ExpectFramesCross(1, 8);
    // RTCP of the send context reaches the receive context unchanged.
    const Bytes report = vme_test::RtcpPacket(201, 32);
    env_.netate.QueueRtcp(sendContext_, report);
    ASSERT_TRUE(vme_test::WaitUntil([&] { return env_.netate.With([&] { return !recvContext_.rtcpIn.empty(); }); }));
    EXPECT_EQ(env_.netate.With([&] { return recvContext_.rtcpIn[0]; }), report);
    EXPECT_GE(encoder_->GetSentPacketCount(), 8u * 5u);
    vme_engine::ViEReceiverStatistics stats{};
    decoder_->GetReceiverStatistics(stats);
    EXPECT_EQ(stats.packetsReceived, 8u * 5u);
    EXPECT_EQ(stats.lost, 0u);
    // The send CHR record carries the sender's counters; a channel without
    // a send context leaves the record alone.
    const uint64_t sentBefore = encoder_->GetSentPacketCount();
    vme_engine::ChrSndRtpRtcpStatistics chr{};
    ASSERT_EQ(encoder_->GetChrSndRTPRTCPStatistics(chr), 0);
    EXPECT_GE(chr.packetsSent, sentBefore);
    EXPECT_GE(chr.packetsSent, 8u * 5u);
    vme_engine::ChrSndRtpRtcpStatistics none{};
    none.packetsSent = 3;
    ASSERT_EQ(decoder_->GetChrSndRTPRTCPStatistics(none), 0);
    EXPECT_EQ(none.packetsSent, 3u);
}

TEST_F(ChannelLoopTest, SrtpBothWaysWithMki)
{
    const Bytes key = vme_test::TestSrtpKey(42);
    const Bytes mki{0x10, 0x20, 0x30, 0x40};
    EnableSrtp(*encoder_, 1, key, mki);
    EnableSrtp(*decoder_, 0, key, mki);
    StartDecoder();
    Connect(decoderPort_);
    ExpectFramesCross(1, 6);
    const Bytes report = vme_test::RtcpPacket(201, 32);
    env_.netate.QueueRtcp(sendContext_, report);
    ASSERT_TRUE(vme_test::WaitUntil([&] { return env_.netate.With([&] { return !recvContext_.rtcpIn.empty(); }); }));
    EXPECT_EQ(env_.netate.With([&] { return recvContext_.rtcpIn[0]; }), report);
    // A second EnableSRTP replaces the session (the old one is freed): the
    // stream goes on.
    EnableSrtp(*encoder_, 1, key, mki);
    EnableSrtp(*decoder_, 0, key, mki);
    ExpectFramesCross(7, 2);
}

TEST_F(ChannelLoopTest, EncoderSrtpIsReadByLibsrtp)
{
    const Bytes key = vme_test::TestSrtpKey(7);
    const Bytes mki{0xA0, 0xB0, 0xC0, 0xD0};
    EnableSrtp(*encoder_, 1, key, mki);
    vme_test::PlainSocket peer("127.0.0.1");
    Connect(peer.Port());
    vme_test::SrtpReference reader(false, key, mki);
    ASSERT_TRUE(reader.Ok());
    SendFrame(1);
    const Bytes coded = MakeCodedFrame(kWidth, kHeight, TestPicture(kWidth, kHeight, 1));
    Bytes payload;
    for (int packetIndex = 0; packetIndex < 5; ++packetIndex) {
        uint8_t buffer[2048];
        const ssize_t received = peer.Receive(buffer, sizeof(buffer));
        ASSERT_GT(received, 0);
        const Bytes wire(buffer, buffer + received);
        const Bytes plain = reader.Unprotect(wire);
        ASSERT_FALSE(plain.empty()) << packetIndex;
        // RTP, then the MKI, then the 10-byte tag.
        EXPECT_EQ(wire.size(), plain.size() + 4 + 10);
        EXPECT_EQ(Bytes(wire.end() - 14, wire.end() - 10), mki);
        payload.insert(payload.end(), plain.begin() + 12, plain.end());
    }
    EXPECT_EQ(payload, coded);
}

TEST_F(ChannelLoopTest, DecoderReadsLibsrtpAndCountsAFlippedPacket)
{
    const Bytes key = vme_test::TestSrtpKey(99);
    const Bytes mki{1, 2, 3, 4};
    EnableSrtp(*decoder_, 0, key, mki);
    StartDecoder();
    vme_test::SrtpReference writer(true, key, mki);
    ASSERT_TRUE(writer.Ok());
    vme_test::PlainSocket peer("127.0.0.1");
    // Packets cut by the fake's own packetiser, protected by libsrtp2 alone.
    vme_test::FakeNetATEContext cutter{true};
    env_.netate.PutFrame(cutter, MakeCodedFrame(kWidth, kHeight, TestPicture(kWidth, kHeight, 5)), 900);
    std::deque<Bytes> packets = cutter.rtp;
    // The flipped packet carries a number of its own: libsrtp2 may keep the
    // number of a packet that failed, and would then refuse its resend.
    Bytes flipped = writer.Protect(vme_test::RtpPacket(990, 1, 200, 96, cutter.ssrc));
    flipped[30] ^= 0x80;
    ASSERT_EQ(peer.SendTo("127.0.0.1", decoderPort_, flipped.data(), flipped.size()),
              static_cast<ssize_t>(flipped.size()));
    ASSERT_TRUE(vme_test::WaitUntil([&] {
        vme_engine::ViEReceiverStatistics stats{};
        decoder_->GetReceiverStatistics(stats);
        return stats.unprotectFailures == 1;
    }));
    for (const Bytes &packet : packets) {
        const Bytes wire = writer.Protect(packet);
        ASSERT_EQ(peer.SendTo("127.0.0.1", decoderPort_, wire.data(), wire.size()), static_cast<ssize_t>(wire.size()));
    }
    ASSERT_TRUE(sink_.WaitFrames(1));
    EXPECT_EQ(sink_.Frames()[0].data, TestPicture(kWidth, kHeight, 5));
    vme_engine::ViEReceiverStatistics stats{};
    decoder_->GetReceiverStatistics(stats);
    EXPECT_EQ(stats.unprotectFailures, 1u);
}

TEST_F(ChannelLoopTest, SrtpToggledUnderTraffic)
{
    const Bytes key = vme_test::TestSrtpKey(13);
    const Bytes mki{5, 6, 7, 8};
    StartDecoder();
    Connect(decoderPort_);
    std::atomic<bool> stop{false};
    std::thread feeder([&] {
        uint32_t index = 1000;
        while (!stop.load()) {
            SendFrame(index++);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    for (int round = 0; round < 40; ++round) {
        EnableSrtp(*encoder_, 1, key, mki);
        EnableSrtp(*decoder_, 0, key, mki);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        for (int32_t isRtp : {1, 0}) {
            ASSERT_EQ(encoder_->DisableSRTP(isRtp, 1), 0);
            ASSERT_EQ(decoder_->DisableSRTP(isRtp, 0), 0);
            ASSERT_EQ(encoder_->DisableSRTPMKI(isRtp, 1), 0);
            ASSERT_EQ(decoder_->DisableSRTPMKI(isRtp, 0), 0);
        }
    }
    stop.store(true);
    feeder.join();
    // Drain what is queued, then frames cross in clear again.
    ASSERT_TRUE(vme_test::WaitUntil([&] { return env_.netate.With([&] { return sendContext_.rtp.empty(); }); }));
    // Frames already sent may still be on their way to the sink (long on a
    // loaded machine): wait until none has arrived for 300 ms.
    size_t seen = sink_.Frames().size();
    auto quietSince = std::chrono::steady_clock::now();
    ASSERT_TRUE(vme_test::WaitUntil([&] {
        const size_t now = sink_.Frames().size();
        if (now != seen) {
            seen = now;
            quietSince = std::chrono::steady_clock::now();
        }
        return std::chrono::steady_clock::now() - quietSince > std::chrono::milliseconds(300);
    }));
    ExpectFramesCross(1, 2);
}

}  // namespace
