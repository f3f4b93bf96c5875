// A joined room's streams against the loopback signalling server and its
// media relay, on real sockets: the offer and answer keys reach the media
// layer's channel records, a heartbeat handed to the recorded send callback
// (protected here with libsrtp2 under the send key, as the media layer
// would) is reflected by the relay and comes back through the receive
// thread to MEDIA_RecvPacket, where it unprotects with the receive key; a
// leave whose streams never report closed still ends within the bound.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "common/fake_media_layer.h"
#include "control_base/media_ctrl_cb.h"
#include "media_ctrl/config/media_ctrl_config.h"
#include "media_ctrl/device/media_ctrl_device.h"
#include "media_ctrl/session/media_ctrl_join.h"
#include "media_ctrl/config/media_ctrl_local_cap.h"
#include "media_ctrl/session/media_ctrl_neighbours.h"
#include "media_ctrl/session/media_ctrl_wait.h"
#include "media_relay.h"
#include "media_transport/rtc_media_socket.h"
#include "relay_srtp.h"
#include "room_host.h"
#include "support/kavo_mem.h"
#include "support/kavo_time.h"
#include "support/rtc_json.h"

namespace {

using dodada_test::FakeMediaLayer;
using dodada_test::MediaCall;

constexpr char kRoom[] = "room";

uint32_t &TestUpMs()
{
    static uint32_t now = 5000;
    return now;
}

class RelayStreams : public ::testing::Test {
protected:
    void SetUp() override
    {
        MediaCtrlConfigReset();
        ASSERT_EQ(MediaCtrlCbInit(), 0U);
        ASSERT_EQ(RtcMediaSocketInit(&MediaCtrlRecvPacketCallBack), 0);
        // The close waits run on a test clock; everything else is real.
        MediaCtrlNeighbours table{};
        table.KAVO_SleepMs = [](uint32_t ms) {
            TestUpMs() += ms;
            return 0;
        };
        MediaCtrlSetNeighbours(&table);
        KAVO_TimeSetTestHooks(nullptr, [] { return TestUpMs(); });
        ASSERT_TRUE(relay.Start());
    }
    void TearDown() override
    {
        relay.Stop();
        MediaCtrlSetNeighbours(nullptr);
        KAVO_TimeResetTestHooks();
        RtcMediaSocketUninit();
        MediaCtrlCbUnInit();
    }

    // Joins the room through the room host; the join answer's result.
    uint32_t Join()
    {
        EXPECT_EQ(MediaCtrlCreate(kRoom, 7), 0U);
        EXPECT_EQ(MediaCtrlSetMediaIpAddr(kRoom, "127.0.0.1"), 0U);
        char *sdp = nullptr;
        char *up = nullptr;
        EXPECT_EQ(MediaCtrlJoinRoomReq(kRoom, "alice", MEDIA_CTRL_MEDIA_MASK_VIDEO, 2, 0, 1, 0, 0, 0, &sdp, &up), 0U);
        nlohmann::json join = {{"negSdp", nlohmann::json::array({{{"type", 0}, {"sdp", std::string(sdp)}}})}};
        KAVO_FREE(sdp);
        KAVO_FREE(up);
        signal_server::RoomHost host(&relay);
        const auto out = host.OnRequest(1, kRoom, "alice", "JOIN_ROOM", join.dump());
        EXPECT_TRUE(out.answer.has_value());
        std::unique_ptr<RtcJson, void (*)(RtcJson *)> body(RtcJsonParse(out.answer->body.c_str()), RtcJsonFree);
        return MediaCtrlJoinRoomRsp(kRoom, 55, body.get(), 0, 1, 0, 0, "", nullptr, nullptr);
    }
    MediaCtrlCbBlock *Block() const
    {
        MediaCtrlCbBlock *block = nullptr;
        EXPECT_EQ(MediaCtrlCbBlockFromRoomId(kRoom, &block), 0U);
        return block;
    }
    // Waits (bounded) until the media layer was handed a packet.
    bool WaitReceived(std::chrono::milliseconds limit) const
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (media.Count("MEDIA_RecvPacket") == 0) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            std::this_thread::yield();
        }
        return true;
    }

    FakeMediaLayer media;
    media_relay::MediaRelay relay;
};

media_relay::SrtpKey KeyOf(const MediaSrtpKeyParam &param)
{
    media_relay::SrtpKey key{};
    std::copy(param.aucKey, param.aucKey + key.size(), key.begin());
    return key;
}

TEST_F(RelayStreams, HeartbeatRoundTripsThroughTheRelayUnderTheNegotiatedKeys)
{
    ASSERT_EQ(Join(), 0U);
    const std::vector<MediaCall> opens = media.Calls("MEDIA_OpenStream");
    ASSERT_EQ(opens.size(), 2U);
    const auto audio = opens[0].Record<MediaChanParam>();
    ASSERT_EQ(audio.bEncrypted, 1U);
    ASSERT_EQ(audio.stSrtpParam.stSendKey.uiKeyLen, 30U);
    ASSERT_NE(audio.pfnSendPktCb, nullptr);
    const MediaCtrlCbBlock *block = Block();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(0, memcmp(audio.stSrtpParam.stSendKey.aucKey, block->localCap.srtp.local.keySalt, 30));

    // A heartbeat: payload type 96 without marker, the audio send SSRC and
    // a 30-byte client id.
    std::vector<uint8_t> heartbeat(12 + 30, 0x5A);
    const uint32_t ssrc = block->negotiated.audio.sendSsrcBegin;
    const uint8_t head[12] = {0x80, 0x60, 0x00, 0x01, 0, 0, 0, 10, static_cast<uint8_t>(ssrc >> 24),
                              static_cast<uint8_t>(ssrc >> 16), static_cast<uint8_t>(ssrc >> 8),
                              static_cast<uint8_t>(ssrc)};
    std::copy(head, head + 12, heartbeat.begin());
    std::vector<uint8_t> wire(heartbeat);
    wire.resize(heartbeat.size() + media_relay::kSrtpMaxOverhead);
    size_t len = heartbeat.size();
    auto protect = media_relay::SrtpSession::Create(KeyOf(audio.stSrtpParam.stSendKey),
                                                    media_relay::SrtpSession::Direction::kOutbound);
    ASSERT_TRUE(protect && protect->ProtectRtp(wire.data(), &len, wire.size()));
    ASSERT_EQ(audio.pfnSendPktCb(block->mediaSessionId, MEDIA_PACKET_AUDIO_RTP, wire.data(),
                                 static_cast<uint32_t>(len)),
              static_cast<int32_t>(len));

    ASSERT_TRUE(WaitReceived(std::chrono::milliseconds(3000)));
    const MediaCall received = media.Calls("MEDIA_RecvPacket")[0];
    std::vector<uint8_t> back = received.bytes;
    size_t backLen = back.size();
    auto unprotect = media_relay::SrtpSession::Create(KeyOf(audio.stSrtpParam.stRecvKey),
                                                      media_relay::SrtpSession::Direction::kInbound);
    ASSERT_TRUE(unprotect && unprotect->UnprotectRtp(back.data(), &backLen));
    back.resize(backLen);
    EXPECT_EQ(back, heartbeat);
}

TEST_F(RelayStreams, LeaveEndsWithinTheBoundWhenStreamsNeverClose)
{
    ASSERT_EQ(Join(), 0U);
    const uint32_t session = Block()->mediaSessionId;
    ASSERT_NE(RtcMediaGetLocalPort(session, RTC_MEDIA_SOCKET_MIXED), 0U);
    media.SetClosePolls(1000000);
    const uint32_t before = TestUpMs();
    EXPECT_EQ(MediaCtrlLeaveRoom(kRoom, 0), 0U);
    EXPECT_GE(TestUpMs() - before, MEDIA_CTRL_CLOSE_WAIT_MS);
    EXPECT_LT(TestUpMs() - before, MEDIA_CTRL_CLOSE_WAIT_MS + 50);
    EXPECT_EQ(RtcMediaGetLocalPort(session, RTC_MEDIA_SOCKET_MIXED), 0U);
    EXPECT_EQ(media.Count("MEDIA_DeleteSession"), 1U);
    MediaCtrlCbBlock *block = nullptr;
    EXPECT_NE(MediaCtrlCbBlockFromRoomId(kRoom, &block), 0U);
}

}  // namespace
