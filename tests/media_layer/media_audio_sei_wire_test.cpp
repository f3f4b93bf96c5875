// Audio SEI messages over the engine's own RTP packer and parser: the
// media layer's queue registered through its engine table, a sending RTP
// session with the header extension on and a receiving one, packets packed
// and parsed byte for byte as the engine's send and receive paths do.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "audio_engine/rtp/vme_rtp_session.h"
#include "media_event_sink.h"
#include "media_layer/common/media_api.h"
#include "media_layer/audio/media_audio.h"
#include "media_layer/audio/media_audio_sei.h"
#include "media_layer/engine/media_vme_ops.h"

namespace {

using media_test::EventSink;

// The number needs more than 32 bits, so a cut to 32 bits anywhere on the way would show.
constexpr uint64_t kSenderUser = 0x0000001234567890ULL;

class AudioSeiWireTest : public ::testing::Test {
protected:
    // Empties the process-wide queue and limiters first, since no test clock is used here and
    // earlier counts would still apply. GenerateCNAME hands back each session through its first
    // argument, and TearDown destroys both.
    void SetUp() override
    {
        ClearAudioSeiMsg();
        RTCAudioSetEventCallback(&MediaAudioEventNotify);
        ASSERT_EQ(GenerateCNAME(&sender_, 3, 0x11223344), 0U);
        ASSERT_EQ(GenerateCNAME(&receiver_, 4, 0x55667788), 0U);
        VME_Rtp_SetExtensionEnabled(sender_, 1);
        VME_Rtp_SetUserId(sender_, kSenderUser);
        // The built-in table entry: the engine's own SEI callbacks.
        ASSERT_EQ(MediaVmeDefault()->VME_RegSeiCallBack(&RTCAudioSeiBuildCallBack, &RTCAudioSeiRecvCallBack), 0);
    }
    void TearDown() override
    {
        (void)MediaVmeDefault()->VME_RegSeiCallBack(nullptr, nullptr);
        // The sessions go after the SEI callbacks are unregistered.
        VME_Rtp_SessionDestroy(sender_);
        VME_Rtp_SessionDestroy(receiver_);
        RTCAudioSetEventCallback(nullptr);
        ClearAudioSeiMsg();
    }
    // Packs one audio packet at A and parses it at B.
    void OnePacket()
    {
        VME_PACKET_STRU packet{};
        std::vector<uint8_t> payload(60, 0x33);
        // The payload lies 1000 bytes into the buffer, well behind its start, where the packed
        // packet begins and from where the copy below reads.
        uint8_t *at = packet.aucData + 1000;
        std::memcpy(at, payload.data(), payload.size());
        packet.u.stRtp.pucPayload = at;
        packet.u.stRtp.uiPayloadLen = static_cast<uint32_t>(payload.size());
        packet.u.stRtp.ucPayloadType = 112;
        packet.u.stRtp.uiAdvanceSeq = 1;
        ASSERT_EQ(VME_RtpRtcp_PackRtpPacket(sender_, &packet, nullptr, 0, 0), 0U);
        VME_PACKET_STRU received{};
        // Just the packed bytes and their length cross over, so whatever the receiver learns came
        // through the wire format.
        std::memcpy(received.aucData, packet.aucData, packet.uiLength);
        received.uiLength = packet.uiLength;
        ASSERT_EQ(ParseRtpUpdateSource(receiver_, &received, ++now_), 0U);
    }

    EventSink sink_;
    VME_RTP_SESSION_STRU *sender_ = nullptr;
    VME_RTP_SESSION_STRU *receiver_ = nullptr;
    uint32_t now_ = 1000;
};

TEST_F(AudioSeiWireTest, MessageReachesTheReceiverWithTheSendersUserNumber)
{
    // 300 is more than one byte can count, so a length cut to 8 bits would arrive as 44.
    const std::string text(300, 'w');
    ASSERT_EQ(MEDIA_AudioSendAudioSEIMsg(reinterpret_cast<const uint8_t *>(text.data()),
                                         static_cast<uint32_t>(text.size()), 2),
              0U);
    // One packet more than the message has repeats, so the third must go without a text.
    for (int i = 0; i < 3; ++i) {
        OnePacket();
    }
    const auto received = sink_.Of(MEDIA_EVENT_A_SEI_RECEIVED);
    ASSERT_EQ(received.size(), 2U) << "two sends, then packets without text";
    for (const auto &e : received) {
        const auto info = e.As<MediaSeiRecvInfo>();
        EXPECT_EQ(info.ulUserNo, kSenderUser);
        EXPECT_EQ(std::string(info.message), text);
    }
    const auto sent = sink_.Of(MEDIA_EVENT_A_SEI_SENT);
    // One event for the message, not one for each of its two sends.
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(std::string(sent[0].payload.begin(), sent[0].payload.end()), text);
}

TEST_F(AudioSeiWireTest, MessagesGoOutOneAfterAnother)
{
    for (const char *text : {"first", "second"}) {
        ASSERT_EQ(MEDIA_AudioSendAudioSEIMsg(reinterpret_cast<const uint8_t *>(text),
                                             static_cast<uint32_t>(std::strlen(text)), 1),
                  0U);
    }
    // The third packet finds the queue empty and must not repeat the second text.
    OnePacket();
    OnePacket();
    OnePacket();
    const auto received = sink_.Of(MEDIA_EVENT_A_SEI_RECEIVED);
    ASSERT_EQ(received.size(), 2U);
    // The comparison reads up to a zero, so the shorter text must also arrive terminated.
    EXPECT_STREQ(received[0].As<MediaSeiRecvInfo>().message, "first");
    EXPECT_STREQ(received[1].As<MediaSeiRecvInfo>().message, "second");
}

}  // namespace
