// Test fixture for the stream control: the room block of RoomBlockTest with
// a negotiated description (the decoded answer of a one-port SRTP join:
// server 127.0.0.1 on a UDP socket the test owns, audio send 100, audio
// receive 200..209, top-N 210..212, video receive 300 (screen share) and
// 301..330, video send 400..409), the local offer of the default
// configuration, and a real mixed media socket pair of the session on
// 127.0.0.1 opened through the media socket layer.
#ifndef DODADA_TESTS_MEDIA_CTRL_STREAM_BLOCK_TEST_H
#define DODADA_TESTS_MEDIA_CTRL_STREAM_BLOCK_TEST_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "media_ctrl/config/media_ctrl_config.h"
#include "media_ctrl/device/media_ctrl_device.h"
#include "media_ctrl/stream/media_ctrl_open_stream.h"
#include "media_ctrl/stream/media_ctrl_stream_para.h"
#include "media_ctrl/session/media_ctrl_wait.h"
#include "media_ctrl_offer_fixture.h"
#include "media_transport/rtc_media_socket.h"
#include "room_block_test.h"

namespace dodada_test {

inline MediaCtrlSdpInfo AnswerFixture(uint16_t serverPort)
{
    MediaCtrlSdpInfo sdp{};
    snprintf(sdp.sfuIp, sizeof(sdp.sfuIp), "127.0.0.1");
    sdp.portMode = MEDIA_CTRL_PORT_MODE_MIXED;
    sdp.commonPort = serverPort;
    sdp.srtp.srtpEnabled = 1;
    sdp.srtp.local = DefaultLocalSdp(true).srtp.local;
    sdp.srtp.remote = sdp.srtp.local;
    for (uint32_t i = 0; i < MEDIA_CTRL_KEY_SALT_LEN; ++i) {
        sdp.srtp.remote.keySalt[i] = static_cast<uint8_t>(200 - i);
    }
    sdp.audio.cap.port = serverPort;
    sdp.audio.cap.codecs[0] = {1, 0, 112, 1, 16000};
    sdp.audio.sendSsrcBegin = 100;
    sdp.audio.sendSsrcEnd = 100;
    sdp.audio.receiveSsrcBegin = 200;
    sdp.audio.receiveSsrcEnd = 209;
    sdp.audio.topNSsrcBegin = 210;
    sdp.audio.topNSsrcEnd = 212;
    sdp.video.cap.port = serverPort;
    sdp.video.cap.codecs[0] = {1, 0, 122};
    sdp.video.receiveSsrcBegin = 300;
    sdp.video.receiveSsrcEnd = 330;
    sdp.video.sendSsrcBegin = 400;
    sdp.video.sendSsrcEnd = 409;
    sdp.aux.receiveSsrcBegin = 300;
    return sdp;
}

class StreamBlockTest : public RoomBlockTest {
protected:
    void SetUp() override
    {
        RoomBlockTest::SetUp();
        server = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(bind(server, reinterpret_cast<sockaddr *>(&sa), sizeof(sa)), 0);
        socklen_t len = sizeof(sa);
        getsockname(server, reinterpret_cast<sockaddr *>(&sa), &len);
        serverPort = ntohs(sa.sin_port);
        ASSERT_EQ(RtcMediaSocketInit(&MediaCtrlRecvPacketCallBack), 0);
        uint16_t port = 12010;
        ASSERT_EQ(RtcMediaCreateSocket(kSession, RTC_MEDIA_SOCKET_MIXED, "127.0.0.1", &port), 0);
        block->localCap = DefaultLocalSdp(true);
        block->negotiated = AnswerFixture(serverPort);
        block->videoOpen = 1;
        block->joinMediaParam = MediaHeartBeatParam{5, 3, 1, 10, 0, 0, 1000};
    }
    void TearDown() override
    {
        MediaCtrlCloseSocket(kSession);
        RtcMediaSocketUninit();
        close(server);
        RoomBlockTest::TearDown();
    }

    // The next datagram that reaches the server socket (empty after 2 s).
    std::vector<uint8_t> ServerReceive() const
    {
        pollfd p{server, POLLIN, 0};
        if (poll(&p, 1, 2000) != 1) {
            return {};
        }
        std::vector<uint8_t> data(2048);
        const ssize_t n = recv(server, data.data(), data.size(), 0);
        data.resize(n > 0 ? static_cast<size_t>(n) : 0U);
        return data;
    }

    int server = -1;
    uint16_t serverPort = 0;
};

}  // namespace dodada_test

#endif
