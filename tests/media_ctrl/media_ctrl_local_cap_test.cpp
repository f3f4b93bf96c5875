// Local media capabilities: the SRTP key and salt, the media sockets of a
// capability build, the name and format maps, the local media address and
// the audio SSRC slots.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "common/log_capture.h"
#include "control_base/media_ctrl_cb.h"
#include "media_ctrl/config/media_ctrl_config.h"
#include "media_ctrl/config/media_ctrl_local_cap.h"
#include "named_cases.h"
#include "room_block_test.h"

namespace {

using dodada_test::PrintTo;

using dodada_test::LogCapture;

class LocalCapTest : public dodada_test::RoomBlockTest {
protected:
    void SetUp() override
    {
        RoomBlockTest::SetUp();
        ASSERT_EQ(MediaCtrlSetMediaIpAddr("room", "127.0.0.1"), 0U);
        // Ports the rest of the machine is unlikely to hold.
        g_mediaCfg.mixedBasePort = 41010;
        g_mediaCfg.audioBasePort = 41010;
        g_mediaCfg.videoBasePort = 41020;
        g_mediaCfg.auxBasePort = 41030;
        fake.calls.clear();
    }
};

TEST_F(LocalCapTest, TwoBuildsGiveTwoDifferentKeys)
{
    MediaCtrlLocalSdp first{};
    MediaCtrlLocalSdp second{};
    ASSERT_EQ(MediaCtrlConfigGetLocalCap(id, 1, 0, 1, 0, 2, &first), 0U);
    // The sockets of the first build are closed by the leave; here by hand.
    MediaCtrlGetNeighbours()->RtcMediaCloseSocket(kSession, RTC_MEDIA_SOCKET_MIXED);
    ASSERT_EQ(MediaCtrlConfigGetLocalCap(id, 1, 0, 1, 0, 2, &second), 0U);
    EXPECT_EQ(first.srtp.local.enabled, 1U);
    EXPECT_EQ(first.srtp.local.keySaltLen, 30U);
    EXPECT_EQ(first.srtp.local.suite, 0U);
    EXPECT_EQ(first.srtp.local.keyType, 3U);
    EXPECT_NE(std::memcmp(first.srtp.local.keySalt, second.srtp.local.keySalt, 30), 0);
    const uint8_t zero[30] = {0};
    EXPECT_NE(std::memcmp(first.srtp.local.keySalt, zero, 30), 0);
}

TEST_F(LocalCapTest, ApplicationFrameEncryptionGivesKeyTypeTwo)
{
    MediaCtrlCryptoParam crypto{};
    ASSERT_EQ(MediaCtrlGetLocalCryptoParams(&crypto, 1, 1), 0U);
    EXPECT_EQ(crypto.keyType, 2U);
    EXPECT_EQ(MediaCtrlGetLocalCryptoParams(nullptr, 1, 1), 3U);
}

TEST_F(LocalCapTest, SrtpOffGivesAnAllZeroCryptoRecord)
{
    MediaCtrlLocalSdp cap{};
    ASSERT_EQ(MediaCtrlConfigGetLocalCap(id, 1, 0, 0, 1, 2, &cap), 0U);
    const MediaCtrlCryptoParam zero{};
    EXPECT_EQ(std::memcmp(&cap.srtp.local, &zero, sizeof(zero)), 0);
    EXPECT_EQ(cap.bandwidths, 4096000U);
}

TEST_F(LocalCapTest, MixedModeCreatesOneSocketAndSharesItsPort)
{
    MediaCtrlLocalSdp cap{};
    ASSERT_EQ(MediaCtrlConfigGetLocalCap(id, 1, 0, 1, 0, 2, &cap), 0U);
    EXPECT_EQ(fake.Count("RtcMediaCreateSocket"), 1U);
    EXPECT_EQ(fake.calls[0], "RtcMediaCreateSocket:3:127.0.0.1");
    EXPECT_NE(cap.audio.port, 0U);
    EXPECT_EQ(cap.audio.port, fake.BoundPort(kSession, 3));
    EXPECT_EQ(cap.video.port, cap.audio.port);
    EXPECT_EQ(cap.aux.port, cap.audio.port);
    EXPECT_EQ(cap.audio.codecs[0].pt, 112U);
    EXPECT_EQ(cap.audio.bandwidth, 64000U);
    EXPECT_EQ(cap.video.bandwidth, 4096000U);
    EXPECT_EQ(cap.aux.bandwidth, 2048000U);
    EXPECT_EQ(cap.aux.codecs[0].pt, 122U);
}

TEST_F(LocalCapTest, SeparateSocketsFromTheirBasePorts)
{
    MediaCtrlLocalSdp cap{};
    ASSERT_EQ(MediaCtrlConfigGetLocalCap(id, 1, 2, 1, 0, 1, &cap), 0U);
    EXPECT_EQ(fake.Count("RtcMediaCreateSocket"), 3U);
    EXPECT_EQ(cap.audio.port, fake.BoundPort(kSession, 0));
    EXPECT_EQ(cap.video.port, fake.BoundPort(kSession, 1));
    EXPECT_EQ(cap.aux.port, fake.BoundPort(kSession, 2));
    EXPECT_GE(cap.video.port, 41020U);
    EXPECT_EQ(cap.video.direction, 2U);
    EXPECT_EQ(cap.aux.direction, 2U);
}

TEST_F(LocalCapTest, AudioOnlyLeavesTheVideoPartsZero)
{
    MediaCtrlLocalSdp cap{};
    ASSERT_EQ(MediaCtrlConfigGetLocalCap(id, 0, 0, 1, 0, 1, &cap), 0U);
    EXPECT_EQ(fake.Count("RtcMediaCreateSocket"), 1U);
    const MediaCtrlVideoCap zero{};
    EXPECT_EQ(std::memcmp(&cap.video, &zero, sizeof(zero)), 0);
}

struct SocketFailureCase {
    const char *name;
    uint32_t failingType;
    const char *closed; // the closes expected, in order
};

class SocketFailureTest : public LocalCapTest, public ::testing::WithParamInterface<SocketFailureCase> {};

TEST_P(SocketFailureTest, FailedBuildLeavesNoSocketOpen)
{
    fake.failingSocketTypes = {GetParam().failingType};
    MediaCtrlLocalSdp cap{};
    EXPECT_EQ(MediaCtrlConfigGetLocalCap(id, 1, 0, 1, 0, 1, &cap), 10U);
    EXPECT_TRUE(fake.sockets.empty());
    std::string closes;
    for (const std::string &c : fake.calls) {
        if (c.rfind("RtcMediaCloseSocket", 0) == 0) {
            closes += c.substr(std::strlen("RtcMediaCloseSocket:")) + ";";
        }
    }
    EXPECT_EQ(closes, GetParam().closed);
}

INSTANTIATE_TEST_SUITE_P(Cases, SocketFailureTest,
                         ::testing::Values(SocketFailureCase{"AudioSocket", 0, ""},
                                           SocketFailureCase{"VideoSocketClosesAudio", 1, "0;"},
                                           SocketFailureCase{"AuxSocketClosesAudioAndVideo", 2, "0;1;"}),
                         dodada_test::CaseName());

TEST_F(LocalCapTest, RefusedArgumentsAndAddresses)
{
    MediaCtrlLocalSdp cap{};
    EXPECT_EQ(MediaCtrlConfigGetLocalCap(4, 1, 0, 1, 0, 2, &cap), 3U);
    EXPECT_EQ(MediaCtrlConfigGetLocalCap(id, 1, 4, 1, 0, 2, &cap), 3U);
    EXPECT_EQ(MediaCtrlConfigGetLocalCap(id, 1, 0, 1, 0, 2, nullptr), 3U);
    ASSERT_EQ(MediaCtrlSetMediaIpAddr("room", "media.example"), 0U);
    LogCapture log;
    EXPECT_EQ(MediaCtrlConfigGetLocalCap(id, 1, 0, 1, 0, 2, &cap), 10U);
    EXPECT_TRUE(log.Contains("call MediaCtrlGetLocalMediaAddr err"));
    EXPECT_EQ(fake.Count("RtcMediaCreateSocket"), 0U);
}

struct AddrCase {
    const char *name;
    const char *text;
    uint32_t result;
    uint32_t family;
};

class AddrTest : public ::testing::TestWithParam<AddrCase> {};

TEST_P(AddrTest, Family)
{
    MediaAddr addr{};
    const AddrCase &c = GetParam();
    EXPECT_EQ(MediaCtrlGetLocalMediaAddr(&addr, c.text, static_cast<uint32_t>(std::strlen(c.text) + 1)), c.result);
    if (c.result == 0) {
        EXPECT_EQ(addr.enAddrType, c.family);
        EXPECT_STREQ(addr.unIpAddr, c.text);
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, AddrTest,
                         ::testing::Values(AddrCase{"Ipv4", "192.168.1.20", 0, 2}, AddrCase{"Ipv6", "fe80::1", 0, 23},
                                           AddrCase{"Ipv6Full", "2001:db8:0:0:0:0:0:1", 0, 23},
                                           AddrCase{"HostName", "media.example", 9, 0}, AddrCase{"Empty", "", 9, 0}),
                         dodada_test::CaseName());

TEST(LocalCapNames, MapsIgnoreCaseAndLeaveUnknownNamesAlone)
{
    uint32_t v = 77;
    EXPECT_EQ(MediaCtrlGetVideoCodecValue(&v, "h264hP"), 0U);
    EXPECT_EQ(v, 0U);
    v = 77;
    EXPECT_EQ(MediaCtrlGetVideoCodecValue(&v, "H264"), 0U);
    EXPECT_EQ(v, 77U);
    EXPECT_EQ(MediaCtrlGetVideoCodecValue(&v, "h265-scc"), 0U);
    EXPECT_EQ(v, 3U);
    EXPECT_EQ(MediaCtrlGetAudioCodecValue(&v, "aacld"), 0U);
    EXPECT_EQ(v, 1U);
    EXPECT_EQ(MediaCtrlGetRtpDirect(&v, "RecvOnly"), 0U);
    EXPECT_EQ(v, 2U);
    EXPECT_EQ(MediaCtrlGetSupportSec(&v, "SEC6.0"), 0U);
    EXPECT_EQ(v, 1U);
    EXPECT_EQ(MediaCtrlGetSupportSec(nullptr, "sec3.0"), 3U);
    EXPECT_EQ(MediaCtrlGetRtpDirect(&v, nullptr), 3U);
}

TEST(LocalCapNames, FormatAndDisplayConversions)
{
    const uint32_t media[] = {100, 102, 201, 206, 207};
    for (uint32_t api = 0; api < 5; ++api) {
        EXPECT_EQ(MediaCtrlGetMediaFormatType(api), media[api]);
        EXPECT_EQ(MediaCtrlGetRtcVideoFormat(media[api]), api);
    }
    EXPECT_EQ(MediaCtrlGetMediaFormatType(5), 100U);
    EXPECT_EQ(MediaCtrlGetRtcVideoFormat(401), 0U);
    EXPECT_EQ(MediaCtrlConvertDisplayMode(0), 1U);
    EXPECT_EQ(MediaCtrlConvertDisplayMode(1), 2U);
    EXPECT_EQ(MediaCtrlConvertDisplayMode(2), 0U);
    EXPECT_EQ(MediaCtrlConvertDisplayMode(3), 6U);
}

TEST_F(LocalCapTest, AudioSsrcSlots)
{
    MediaCtrlSdpAudio &audio = block->negotiated.audio;
    audio.topNSsrcBegin = 100;
    audio.topNSsrcEnd = 103;
    audio.receiveSsrcBegin = 200;
    audio.receiveSsrcEnd = 209;
    EXPECT_EQ(MediaCtrlGetAudioSsrcIndex(block, 102), 2U);
    EXPECT_EQ(MediaCtrlGetAudioSsrcIndex(block, 201), 5U);
    EXPECT_EQ(MediaCtrlGetAudioSsrcIndex(block, 150), 0xFFFFFFFFU);
    EXPECT_EQ(MediaCtrlGetAudioSsrcIndex(block, 209), 13U);
    EXPECT_EQ(MediaCtrlGetAudioSsrcIndex(nullptr, 102), 0xFFFFFFFFU);
}

TEST_F(LocalCapTest, SendAndReceiveFollowTheDirections)
{
    block->negotiated.audio.cap.direction = MEDIA_CTRL_DIR_SENDONLY;
    block->localCap.video.direction = MEDIA_CTRL_DIR_RECVONLY;
    block->negotiated.video.cap.direction = MEDIA_CTRL_DIR_INACTIVE;
    EXPECT_EQ(MediaCtrlIsSupportSendOrRecvStream(id, 0, 1), 1U);
    EXPECT_EQ(MediaCtrlIsSupportSendOrRecvStream(id, 0, 0), 0U);
    EXPECT_EQ(MediaCtrlIsSupportSendOrRecvStream(id, 1, 0), 1U) << "local direction before video is open";
    block->videoOpen = 1;
    EXPECT_EQ(MediaCtrlIsSupportSendOrRecvStream(id, 1, 0), 0U);
    EXPECT_EQ(MediaCtrlIsSupportSendOrRecvStream(4, 0, 1), 0U);
}

TEST_F(LocalCapTest, UserIdentityAndDigest)
{
    MediaCtrlSetLocalUserId(id, "alice");
    MediaCtrlSetLocalUserUid(id, 12);
    MediaCtrlSetLocalAudioStreamUid(id, 34);
    EXPECT_STREQ(block->localUserId, "alice");
    EXPECT_EQ(block->localUserUid, 12U);
    EXPECT_EQ(block->localAudioStreamUid, 34U);
    EXPECT_EQ(MediaCtrlSetStreamDigest(id, "a:7,b:12"), 0U);
    char digest[MEDIA_CTRL_DIGEST_LEN] = {0};
    EXPECT_EQ(MediaCtrlGetStreamDigest(id, digest), 0U);
    EXPECT_STREQ(digest, "a:7,b:12");
    EXPECT_EQ(MediaCtrlGetStreamDigest(id, nullptr), 3U);
    EXPECT_EQ(MediaCtrlGetStreamDigest(4, digest), 6U);
    EXPECT_EQ(MediaCtrlSetStreamDigest(4, "x"), 6U);
    EXPECT_NE(MediaCtrlSetStreamDigest(id, std::string(65, 'd').c_str()), 0U);
}

TEST(LocalCapLog, LogParametersInKilobytes)
{
    MediaCtrlLogSettings settings{};
    std::strcpy(settings.path, "/var/log/rtc");
    settings.level = 3;
    settings.fileSizeKb = 1048576;
    settings.fileCount = 4;
    settings.secondLevel = 2;
    settings.secondFileSizeKb = 2048;
    settings.thirdLevel = 1;
    settings.thirdFileSizeKb = 3072;
    MediaFullLogParam param{};
    ASSERT_EQ(MediaCtrlGetLogParam(&settings, &param), 0U);
    EXPECT_STREQ(param.acLogPath, "/var/log/rtc");
    EXPECT_EQ(param.uSonaraLogSize, 1024U);
    EXPECT_EQ(param.uSonaraLogCount, 4U);
    EXPECT_EQ(param.SonaraLogLevel, 3);
    EXPECT_EQ(param.iAudioLogSize, 2);
    EXPECT_EQ(param.iVideoLogSize, 3);
    EXPECT_EQ(param.bMediaLogSwitch, 1);
    EXPECT_EQ(param.SonaraLogMode, 0);
    EXPECT_EQ(MediaCtrlGetLogParam(nullptr, &param), 3U);
}

}  // namespace
