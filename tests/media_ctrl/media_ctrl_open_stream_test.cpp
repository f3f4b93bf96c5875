// Opening and closing a room's streams: the channel records the media layer
// gets (SRTP keys, heartbeat settings, network-test overrides), the camera
// handed between blocks, the measurement send with its private head, the
// stream-change listeners and the bounded close.
#include "media_ctrl/stream/media_ctrl_open_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/log_capture.h"
#include "media_ctrl/session/media_ctrl_session.h"
#include "media_ctrl/stream/media_ctrl_stream_hook.h"
#include "media_ctrl/trace/media_trace_callers.h"
#include "named_cases.h"
#include "stream_block_test.h"

namespace {

using dodada_test::LogCapture;
using dodada_test::MediaCall;
using dodada_test::StreamBlockTest;
using dodada_test::PrintTo;

struct SrtpCase {
    const char *name;
    uint8_t srtpEnabled;
    uint32_t localSuite;
    uint32_t remoteSuite;
    uint32_t result;
    size_t opened;  // MEDIA_OpenStream calls made
};

const SrtpCase kSrtpCases[] = {
    {"Aes128BothWays", 1, MEDIA_CTRL_CRYPTO_AES128_80, MEDIA_CTRL_CRYPTO_AES128_80, 0, 2},
    {"LocalAes256Refused", 1, MEDIA_CTRL_CRYPTO_AES256_80, MEDIA_CTRL_CRYPTO_AES128_80, 17, 0},
    {"RemoteAes256Refused", 1, MEDIA_CTRL_CRYPTO_AES128_80, MEDIA_CTRL_CRYPTO_AES256_80, 17, 0},
    {"SrtpOffIgnoresTheSuite", 0, MEDIA_CTRL_CRYPTO_AES256_80, MEDIA_CTRL_CRYPTO_AES256_80, 0, 2},
};

class OpenStreamSrtp : public StreamBlockTest, public ::testing::WithParamInterface<SrtpCase> {};

TEST_P(OpenStreamSrtp, KeysOfOfferAndAnswerGoToTheChannels)
{
    const SrtpCase &c = GetParam();
    MediaCtrlSdpInfo &sdp = block->negotiated;
    sdp.srtp.srtpEnabled = c.srtpEnabled;
    sdp.srtp.local.suite = c.localSuite;
    sdp.srtp.remote.suite = c.remoteSuite;
    EXPECT_EQ(MediaCtrlOpenStream(id, &sdp, 0), c.result);
    const std::vector<MediaCall> opens = media.Calls("MEDIA_OpenStream");
    ASSERT_EQ(opens.size(), c.opened);
    for (const MediaCall &call : opens) {
        const auto chan = call.Record<MediaChanParam>();
        EXPECT_EQ(chan.bEncrypted, c.srtpEnabled);
        EXPECT_EQ(chan.pfnSendPktCb, &MediaCtrlSendPktCallBack);
        if (c.srtpEnabled == 0) {
            EXPECT_EQ(chan.stSrtpParam.stSendKey.uiKeyLen, 0U);
            continue;
        }
        const MediaSrtpKeyParam &send = chan.stSrtpParam.stSendKey;
        const MediaSrtpKeyParam &recv = chan.stSrtpParam.stRecvKey;
        EXPECT_EQ(send.uiCryptoSuite, 1U);
        EXPECT_EQ(recv.uiCryptoSuite, 1U);
        EXPECT_EQ(send.uiKeyLen, 30U);
        EXPECT_EQ(send.uiSecurity, 3U);
        EXPECT_EQ(send.uiMkiLen, 1U);
        EXPECT_EQ(recv.uiMkiValue, 1U);
        EXPECT_EQ(0, memcmp(send.aucKey, sdp.srtp.local.keySalt, 30));
        EXPECT_EQ(0, memcmp(recv.aucKey, sdp.srtp.remote.keySalt, 30));
    }
    if (c.opened == 2) {
        const auto audio = opens[0].Record<MediaChanParam>();
        EXPECT_EQ(audio.enMediaType, 0U);
        EXPECT_EQ(audio.stHeartBeatInfo.heartInterval, 5U);
        EXPECT_EQ(audio.stHeartBeatInfo.rspTimeOut, 1000U);
        EXPECT_EQ(audio.chan.stAudioChanParam.ulPayloadType, 112U);
        const auto video = opens[1].Record<MediaChanParam>();
        EXPECT_EQ(video.enMediaType, 1U);
        EXPECT_EQ(video.stHeartBeatInfo.heartInterval, 0U);
        EXPECT_EQ(block->heartbeatState, 4U);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, OpenStreamSrtp, ::testing::ValuesIn(kSrtpCases), dodada_test::CaseName());

TEST_F(StreamBlockTest, NetworkTestOpensZeroedAudioWithoutItsReceiveThreadAndMeasuringVideo)
{
    // Per-medium sockets: only the video one exists, so starting an audio
    // receive thread would fail the open.
    MediaCtrlCloseSocket(kSession);
    uint16_t port = 12110;
    ASSERT_EQ(RtcMediaCreateSocket(kSession, RTC_MEDIA_SOCKET_VIDEO, "127.0.0.1", &port), 0);
    block->negotiated.portMode = 0;
    g_mediaCfg.networkTestUpBitrate = 1234567;
    g_mediaCfg.networkTestDownBitrate = 2345999;
    ASSERT_EQ(MediaCtrlOpenStream(id, &block->negotiated, 1), 0U);
    const std::vector<MediaCall> opens = media.Calls("MEDIA_OpenStream");
    ASSERT_EQ(opens.size(), 2U);
    const auto audio = opens[0].Record<MediaChanParam>();
    EXPECT_EQ(audio.enMediaType, 0U);
    EXPECT_EQ(audio.uiBandwidth, 0U);
    EXPECT_EQ(audio.chan.stAudioChanParam.ulPayloadType, 0U);
    EXPECT_EQ(audio.stHeartBeatInfo.heartInterval, 5U);
    const auto video = opens[1].Record<MediaChanParam>();
    EXPECT_EQ(video.chan.stVideoChanParam.enNetworkDetectType, 1U);
    EXPECT_EQ(video.uiBandwidth, 1234U);
    EXPECT_EQ(video.chan.stVideoChanParam.uiBWEBandwidth, 2345U);
}

TEST_F(StreamBlockTest, CameraIsHandedFromTheBlockThatHoldsIt)
{
    g_mediaCfg.localVideoEnabled = 1;
    MediaCtrlCbId other = MEDIA_CTRL_CB_ID_NONE;
    ASSERT_EQ(MediaCtrlCbCreate("second", &other), 0U);
    MediaCtrlCbSetSessionId(MediaCtrlCbGetBlock(other), 77);
    ASSERT_EQ(MediaCtrlOpenCapture(id, 1), 0U);
    ASSERT_EQ(block->captureOn, 1U);
    EXPECT_EQ(media.Calls("MEDIA_OpenCapture")[0].Record<MediaCameraParam>().bNeedCallback, 1U);
    media.ClearCalls();
    ASSERT_EQ(MediaCtrlOpenCapture(other, 0), 0U);
    EXPECT_EQ(media.Names(), (std::vector<std::string>{"MEDIA_CloseCapture", "MEDIA_OpenCapture"}));
    EXPECT_EQ(media.Calls("MEDIA_CloseCapture")[0].args, (std::vector<uint64_t>{kSession, 1}));
    EXPECT_EQ(block->captureOn, 0U);
    EXPECT_EQ(MediaCtrlCbGetBlock(other)->captureOn, 1U);
    media.ClearCalls();
    EXPECT_EQ(MediaCtrlOpenCapture(other, 0), 0U);
    EXPECT_TRUE(media.Names().empty());
}

TEST_F(StreamBlockTest, PreviewKeepsItsCaptureUnlessForced)
{
    g_mediaCfg.localVideoEnabled = 1;
    ASSERT_EQ(MediaCtrlOpenCapture(id, 0), 0U);
    block->previewOn = 1;
    media.ClearCalls();
    EXPECT_EQ(MediaCtrlCloseCapture(id), 0U);
    EXPECT_EQ(block->captureOn, 1U);
    EXPECT_EQ(media.Count("MEDIA_CloseCapture"), 0U);
    EXPECT_EQ(MediaCtrlCloseCaptureForce(id), 0U);
    EXPECT_EQ(block->captureOn, 0U);
    EXPECT_EQ(MediaCtrlCloseCapture(9), 19U);
}

TEST_F(StreamBlockTest, MeasurementPacketCarriesItsPrivateHeadBehindIt)
{
    ASSERT_EQ(MediaCtrlOpenStream(id, &block->negotiated, 0), 0U);
    const uint8_t rtcp[12] = {0x80, 200, 0, 2, 0, 0, 1, 0x90, 1, 2, 3, 4};
    EXPECT_EQ(MediaCtrlSendEntruckPkt(kSession, MEDIA_PACKET_VIDEO_RTCP, rtcp, sizeof(rtcp)), 20);
    const std::vector<uint8_t> got = ServerReceive();
    ASSERT_GE(got.size(), 20U);
    const std::vector<uint8_t> tail(got.end() - 20, got.end());
    EXPECT_EQ(tail, (std::vector<uint8_t>{0x80, 200, 0, 2, 0, 0, 1, 0x90, 1, 2, 3, 4, 0xFF, 0x01, 0x01, 0x00, 0x00,
                                          0x00, 0x00, 0x00}));
    EXPECT_EQ(MediaCtrlSendEntruckPkt(kSession, 7, rtcp, sizeof(rtcp)), 1);
    EXPECT_EQ(MediaCtrlSendEntruckPkt(999, MEDIA_PACKET_AUDIO_RTP, rtcp, sizeof(rtcp)), -1);
    uint8_t head[2] = {};
    EXPECT_EQ(MediaCtrlGetSocketTypeByPktType(MEDIA_PACKET_DATA_RTP, &head[0], &head[1]), 0);
    EXPECT_EQ(head[0], 0U);
    EXPECT_EQ(head[1], 2U);
}

TEST_F(StreamBlockTest, EveryFiveThousandthShortMeasurementSendIsLogged)
{
    ASSERT_EQ(MediaCtrlOpenStream(id, &block->negotiated, 0), 0U);
    MediaCtrlCloseSocket(kSession);  // every send now fails
    const uint8_t packet[16] = {0x80};
    LogCapture logs;
    for (uint32_t i = 0; i < 4999; ++i) {
        ASSERT_EQ(MediaCtrlSendEntruckPkt(kSession, MEDIA_PACKET_AUDIO_RTP, packet, sizeof(packet)), 1);
    }
    EXPECT_EQ(MediaCtrlGetEntruckShortSendCount(), 4999U);
    EXPECT_FALSE(logs.Contains("fail to send private head"));
    EXPECT_EQ(MediaCtrlSendEntruckPkt(kSession, MEDIA_PACKET_AUDIO_RTP, packet, sizeof(packet)), 1);
    EXPECT_TRUE(logs.Contains("fail to send private head"));
}

TEST_F(StreamBlockTest, SendCallbackPutsThePacketOnTheMixedSocket)
{
    ASSERT_EQ(MediaCtrlOpenStream(id, &block->negotiated, 0), 0U);
    std::vector<uint8_t> rtp(100, 0x11);
    rtp[0] = 0x80;
    rtp[1] = 112;
    EXPECT_EQ(MediaCtrlSendPktCallBack(kSession, MEDIA_PACKET_AUDIO_RTP, rtp.data(), 100), 100);
    const std::vector<uint8_t> got = ServerReceive();
    ASSERT_GE(got.size(), 100U);
    EXPECT_EQ(std::vector<uint8_t>(got.end() - 100, got.end()), rtp);
}

// Listener records of the codec-change list.
std::vector<std::string> g_heard;

void Listener(uint32_t ssrc, uint32_t direction, uint32_t on)
{
    g_heard.push_back(std::to_string(ssrc) + (direction == 1 ? " local " : " remote ") + (on != 0 ? "on" : "off"));
}

class StreamHook : public StreamBlockTest {
protected:
    void SetUp() override
    {
        StreamBlockTest::SetUp();
        g_heard.clear();
        CodecChgFuncRegister(&block->codecChgList, 0, &Listener);
        CodecChgFuncRegister(&block->codecChgList, 1, &Listener);
    }
    void TearDown() override
    {
        MediaCtrlCodecChgListFree(&block->codecChgList);
        StreamBlockTest::TearDown();
    }
    void AudioUp(uint32_t streams)
    {
        MediaAudioStreamParam audio{};
        audio.uiStreamNum = streams;
        MediaStreamUpdateParam update{MEDIA_STREAM_DIR_UP, MEDIA_STREAM_AUDIO, &audio};
        MediaCtrlUpdateStreamHook(kSession, &update);
    }
    void VideoUp(const std::vector<uint32_t> &ssrcs)
    {
        MediaVideoUpStreamParam video{};
        video.uiParamMask = MEDIA_VIDEO_UP_STREAM_INFO_MASK;
        for (uint32_t ssrc : ssrcs) {
            MediaUpStreamTbl &table = video.stUpStreamInfo.stUpStreamTbl;
            table.astSvcResolutionTable[table.uiTableNum++].uiSsrc = ssrc;
        }
        MediaStreamUpdateParam update{MEDIA_STREAM_DIR_UP, MEDIA_STREAM_VIDEO, &video};
        MediaCtrlUpdateStreamHook(kSession, &update);
    }
};

TEST_F(StreamHook, ListenersHearEachAudioUpStreamOnceOnAndOnceOff)
{
    AudioUp(1);
    AudioUp(1);
    AudioUp(0);
    EXPECT_EQ(g_heard, (std::vector<std::string>{"100 local on", "100 local off"}));
}

TEST_F(StreamHook, DroppedVideoLayerIsTheOnlyOneReportedGone)
{
    VideoUp({400, 401, 402});
    g_heard.clear();
    VideoUp({400, 402});
    EXPECT_EQ(g_heard, (std::vector<std::string>{"401 local off"}));
}

TEST_F(StreamHook, RemoteStreamsComeAndGoWithTheirUpdates)
{
    MediaAudioDownStreamParam audio{};
    audio.streamMode = MEDIA_AUDIO_STREAM_OPEN;
    audio.uiStreamNum = 1;
    audio.stAudioStream[0].uiSsrc = 203;
    MediaStreamUpdateParam update{MEDIA_STREAM_DIR_DOWN, MEDIA_STREAM_AUDIO, &audio};
    MediaCtrlUpdateStreamHook(kSession, &update);
    MediaCtrlUpdateStreamHook(kSession, &update);
    MediaVideoDownStreamParam video{};
    video.uiStreamNum = 1;
    video.stDownStream[0].ulLable = 305;
    MediaStreamUpdateParam down{MEDIA_STREAM_DIR_DOWN, MEDIA_STREAM_VIDEO, &video};
    MediaCtrlUpdateStreamHook(kSession, &down);
    video.uiStreamNum = 0;
    MediaCtrlUpdateStreamHook(kSession, &down);
    EXPECT_EQ(g_heard,
              (std::vector<std::string>{"203 remote on", "305 remote on", "305 remote off"}));
}

TEST_F(StreamHook, SsrcPastItsTableIsLoggedAndIgnored)
{
    // A server range wider than the 40 tracked send layers.
    block->negotiated.video.sendSsrcEnd = 480;
    LogCapture logs;
    VideoUp({400 + MEDIA_CTRL_SEND_VIDEO_TRACK + 5});
    EXPECT_TRUE(g_heard.empty());
    EXPECT_TRUE(logs.Contains("lies past the 40-entry local table"));
    // One inside the table is tracked as before.
    VideoUp({401});
    EXPECT_EQ(g_heard, (std::vector<std::string>{"401 local on"}));
}

TEST_F(StreamBlockTest, CloseGivesUpAfterTheBoundAndStillFinishes)
{
    ASSERT_EQ(MediaCtrlOpenStream(id, &block->negotiated, 0), 0U);
    media.SetClosePolls(1000000);
    const uint32_t before = dodada_test::NeighboursFake::UpMs();
    LogCapture logs;
    EXPECT_EQ(MediaCtrlCloseStream(id, 0), 1U);
    const uint32_t waited = dodada_test::NeighboursFake::UpMs() - before;
    EXPECT_GE(waited, MEDIA_CTRL_CLOSE_WAIT_MS);
    EXPECT_LT(waited, MEDIA_CTRL_CLOSE_WAIT_MS + 50);
    EXPECT_TRUE(logs.Contains("audio open 1, video open 1"));
    EXPECT_EQ(media.Count("MEDIA_DeleteSession"), 1U);
    EXPECT_EQ(block->mediaSessionId, MEDIA_CTRL_NO_SESSION);
    EXPECT_EQ(RtcMediaGetLocalPort(kSession, RTC_MEDIA_SOCKET_MIXED), 0U);
}

TEST_F(StreamBlockTest, CloseOfThePreviewBlockKeepsCaptureAndSession)
{
    g_mediaCfg.localVideoEnabled = 1;
    ASSERT_EQ(MediaCtrlOpenCapture(id, 0), 0U);
    ASSERT_EQ(MediaCtrlOpenStream(id, &block->negotiated, 0), 0U);
    block->previewOn = 1;
    media.ClearCalls();
    EXPECT_EQ(MediaCtrlCloseStream(id, 0), 0U);
    EXPECT_EQ(media.Count("MEDIA_CloseCapture"), 0U);
    EXPECT_EQ(media.Count("MEDIA_DeleteSession"), 0U);
    EXPECT_EQ(media.Count("MEDIA_CloseStream"), 2U);
    EXPECT_EQ(block->mediaSessionId, kSession);
}

TEST_F(StreamBlockTest, RejoinCloseKeepsSessionCaptureAndTable)
{
    g_mediaCfg.localVideoEnabled = 1;
    ASSERT_EQ(MediaCtrlOpenCapture(id, 0), 0U);
    ASSERT_EQ(MediaCtrlOpenStream(id, &block->negotiated, 0), 0U);
    block->upStreams[0].isvalid = 1;
    block->upStreams[0].ssrc = 401;
    block->stream.isAudioSending = 1;
    block->upStreamCaps.count = 2;
    EXPECT_EQ(MediaCtrlCloseStreamForReJoin(id), 0U);
    EXPECT_EQ(block->captureOn, 1U);
    EXPECT_EQ(block->mediaSessionId, kSession);
    EXPECT_EQ(block->upStreams[0].ssrc, 401U);
    EXPECT_EQ(block->stream.isAudioSending, 0U);
    EXPECT_EQ(block->upStreamCaps.count, 0U);
    EXPECT_EQ(media.Count("MEDIA_DeleteSession"), 0U);
}

TEST_F(StreamBlockTest, SecondSessionIsNeverMade)
{
    EXPECT_EQ(MediaCtrlCreatSession(id), 0U);
    EXPECT_EQ(media.Count("MEDIA_CreateSession"), 0U);
    EXPECT_EQ(MediaCtrlCreatSession(7), 3U);
}

}  // namespace
