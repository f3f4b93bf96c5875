// The media session's video and data routes over a recording video side:
// member creation and release, packet and frame routes, stream open, close
// and update, the capability parts with their order and result rule,
// capture, TMMBR and re-initialisation routes, and the RTP-stack
// connections of net-adapt mode 1 over the fake video engine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media_bus_env.h"
#include "media_fake_video_engine.h"
#include "media_layer/common/media_api.h"
#include "media_layer/session/media_manager.h"
#include "media_layer_test_env.h"
#include "media_recording_video.h"

namespace {

using media_test::FakeVideoEngine;
using media_test::FakeVme;
using media_test::RecordingAudioSide;
using media_test::RecordingVideoSide;
using Calls = std::vector<std::string>;

// Audio and video are both on, with the last value, the net-adapt mode, at 0.
constexpr MediaInitParam kAudioVideo{1, 1, "", 0};
// Differs from kAudioVideo only in the last value. With mode 1 a session makes its RTP-stack
// connections while it is being created.
constexpr MediaInitParam kRtpStack{1, 1, "", 1};

// Stands in as the send callback of a channel: it takes the packet, does nothing with it and
// reports success.
int32_t DropPacket(MediaSessionId, MediaPacketType, const uint8_t *, uint32_t)
{
    return 0;
}

// Gives the data callbacks a non-null decoder output function; it does nothing with the frame.
void NoFrame(MediaSessionId, MediaRawFrame *) {}

// Runs the media API over recording audio and video sides and two fake engines. Tests compare the
// full list of recorded calls, so both the order and the absence of extra calls are checked.
class SessionVideoTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The tests' leftovers go before MEDIA_Uninit, while the recording sides, being members,
        // still exist.
        for (MediaSessionId id : sessions_) {
            (void)MEDIA_DeleteSession(id);
        }
        (void)MEDIA_Uninit();
    }
    // Starts the layer on first use and makes a session. The init argument counts only for the
    // first call in a test; later calls ignore it.
    MediaSessionId NewSession(const MediaInitParam &init = kAudioVideo)
    {
        if (!inited_) {
            EXPECT_EQ(MEDIA_Init(&init), 0U);
            inited_ = true;
            videoEngine_.ClearCalls();  // the engine loading
        }
        MediaSessionId id = 0;
        EXPECT_EQ(MEDIA_CreateSession(&id), 0U);
        sessions_.push_back(id);
        // Drops the calls made by the creation itself, so a test's list starts with its own first
        // action. The video engine's list is left alone, which is how the RTP-stack test can still
        // see the connections being made.
        video_.ClearCalls();
        return id;
    }
    // Builds the channel settings shared by the open tests. The bandwidth 1500 turns up again as
    // SetStatBandwidth(1500).
    static MediaChanParam Chan(MediaStreamType type, uint32_t encrypted)
    {
        MediaChanParam chan{};
        chan.enMediaType = type;
        chan.bEncrypted = encrypted;
        chan.uiBandwidth = 1500;
        chan.pfnSendPktCb = &DropPacket;
        return chan;
    }

    FakeVme engine_;
    FakeVideoEngine videoEngine_;
    RecordingAudioSide audio_;
    RecordingVideoSide video_;
    std::vector<MediaSessionId> sessions_;
    // Also set by a test that calls MEDIA_Init itself, so that NewSession does not start the layer
    // again.
    bool inited_ = false;
};

TEST_F(SessionVideoTest, MembersAreMadeInOrderAndReleasedWithTheSession)
{
    // Initialises and creates by hand, since NewSession would clear the very creation calls this
    // test is about.
    ASSERT_EQ(MEDIA_Init(&kAudioVideo), 0U);
    videoEngine_.ClearCalls();  // the engine loading
    MediaSessionId id = 0;
    ASSERT_EQ(MEDIA_CreateSession(&id), 0U);
    const std::string sid = std::to_string(id);
    // The video object has its event callback before the data object is made.
    EXPECT_EQ(video_.Calls(), (Calls{"CreateVideo(" + sid + ")", "video.SetEventCbCallback(" + sid + ",video-events)",
                                     "CreateData(" + sid + ")"}));
    EXPECT_EQ(audio_.Count("CreateAudio"), 1U);
    // One video and one data object; audio is counted separately.
    EXPECT_EQ(video_.Live(), 2);
    EXPECT_TRUE(videoEngine_.Calls().empty()) << "no RTP-stack connections outside net-adapt mode 1";
    video_.ClearCalls();
    ASSERT_EQ(MEDIA_DeleteSession(id), 0U);
    EXPECT_EQ(video_.Calls(), (Calls{"video.Release", "data.Release"}));
    EXPECT_EQ(audio_.Count("Release"), 1U);
    EXPECT_EQ(video_.Live(), 0);
}

TEST_F(SessionVideoTest, WithoutVideoAndDataObjectsTheirRoutesDoNothing)
{
    // Has to come before NewSession, because the objects are made during session creation. The
    // session is still created when both are refused.
    video_.FailCreate(true, true);
    const MediaSessionId id = NewSession();
    MediaChanParam video = Chan(MEDIA_STREAM_VIDEO, 0);
    MediaChanParam data = Chan(MEDIA_STREAM_DATA, 0);
    // Without an object only opening a stream and adjusting TMMBR report an error. Closing,
    // capture input, received packets and updates return 0, and the streams read as closed.
    EXPECT_EQ(MEDIA_OpenStream(id, &video), MEDIA_ERR_INVALID);
    EXPECT_EQ(MEDIA_OpenStream(id, &data), MEDIA_ERR_INVALID) << "no data object";
    EXPECT_EQ(MEDIA_CloseStream(id, MEDIA_STREAM_DATA), 0U);
    MediaRawFrame frame{};
    frame.enMediaType = MEDIA_STREAM_DATA;
    EXPECT_EQ(MEDIA_CaptureInput(id, &frame), 0U);
    const uint8_t packet[12] = {0x80};
    EXPECT_EQ(MEDIA_RecvPacket(id, MEDIA_PACKET_DATA_RTP, packet, sizeof(packet)), 0U);
    EXPECT_EQ(MEDIA_IsStreamClosed(id, MEDIA_STREAM_VIDEO), 1U);
    EXPECT_EQ(MEDIA_IsStreamClosed(id, MEDIA_STREAM_DATA), 1U);
    MediaVideoDownStreamParam down{};
    MediaStreamUpdateParam update{MEDIA_STREAM_DIR_DOWN, MEDIA_STREAM_DATA, &down};
    EXPECT_EQ(MEDIA_UpdateStream(id, &update), 0U) << "the update's own -1 is not passed on";
    const MediaTmmbrAdjustParam adjust{MEDIA_STREAM_DATA, 0, 0};
    uint32_t status = 0;
    EXPECT_EQ(MEDIA_AdjustTmmbr(id, &adjust, &status), MEDIA_ERR_INVALID);
    // Not even a failed attempt reached the recording side; the creation attempts were cleared in
    // NewSession.
    EXPECT_TRUE(video_.Calls().empty());
    MediaChanParam audio = Chan(MEDIA_STREAM_AUDIO, 0);
    EXPECT_EQ(MEDIA_OpenStream(id, &audio), 0U) << "audio still served";
    EXPECT_EQ(audio_.Count("OpenStream"), 1U);
}

// A packet type and the single call it has to cause on the video side.
struct PacketCase {
    const char *name;
    MediaPacketType type;
    const char *call;  // empty: reaches no video object
};

// Adds the parameter to the existing fixture through WithParamInterface, which avoids a second
// Test base.
class SessionPacketRouteTest : public SessionVideoTest, public ::testing::WithParamInterface<PacketCase> {};

TEST_P(SessionPacketRouteTest, RoutesByPacketType)
{
    const MediaSessionId id = NewSession();
    const uint8_t packet[20] = {0x80};
    EXPECT_EQ(MEDIA_RecvPacket(id, GetParam().type, packet, sizeof(packet)), 0U);
    const std::string call = GetParam().call;
    // The whole list is compared, so a packet delivered to both objects would fail as well.
    EXPECT_EQ(video_.Calls(), call.empty() ? Calls{} : Calls{call});
}

// The expected text holds the packet type and the length, 20 being the size of the test packet.
// Audio and unknown types return 0 and leave the video side untouched.
INSTANTIATE_TEST_SUITE_P(Types, SessionPacketRouteTest,
                         ::testing::Values(PacketCase{"VideoRtp", 2, "video.RecvPacket(2,20)"},
                                           PacketCase{"VideoRtcp", 3, "video.RecvPacket(3,20)"},
                                           PacketCase{"DataRtp", 4, "data.RecvPacket(4,20)"},
                                           PacketCase{"DataRtcp", 5, "data.RecvPacket(5,20)"},
                                           PacketCase{"AudioRtp", 0, ""}, PacketCase{"UnknownType", 6, ""}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(SessionVideoTest, VideoOpenGivesCallbacksAndSrtpBeforeAndAfterTheOpen)
{
    const MediaSessionId id = NewSession();
    const std::string sid = std::to_string(id);
    MediaChanParam chan = Chan(MEDIA_STREAM_VIDEO, 1);
    EXPECT_EQ(MEDIA_OpenStream(id, &chan), 0U);
    // The send callbacks, the SRTP pointer and the bandwidth are handed over before the open; SRTP
    // is switched on only once the stream is open.
    EXPECT_EQ(video_.Calls(), (Calls{"video.SetSendCallbacks(" + sid + ",video-events)", "video.SetMediaSrtpPtr(set)",
                                     "video.SetStatBandwidth(1500)", "video.OpenStream", "video.EnableStreamSRTP"}));
    video_.ClearCalls();
    // An unencrypted open does not just skip SRTP, it switches it off, so nothing stays on from
    // the encrypted open before.
    chan.bEncrypted = 0;
    EXPECT_EQ(MEDIA_OpenStream(id, &chan), 0U);
    EXPECT_EQ(video_.Calls().back(), "video.DisableStreamSRTP");

    // The stream opened but SRTP failed: the SRTP result; an open failure
    // is not hidden by SRTP that worked.
    chan.bEncrypted = 1;
    video_.SetResult("video.EnableStreamSRTP", MEDIA_ERR_INVALID);
    EXPECT_EQ(MEDIA_OpenStream(id, &chan), MEDIA_ERR_INVALID);
    video_.SetResult("video.EnableStreamSRTP", 0);
    // SRTP works again here, so the returned error can only be the open's own.
    video_.SetResult("video.OpenStream", MEDIA_ERR_NOT_OFFERED);
    EXPECT_EQ(MEDIA_OpenStream(id, &chan), MEDIA_ERR_NOT_OFFERED);
}

TEST_F(SessionVideoTest, DataOpenUsesTheDataEventsAndIgnoresItsSrtpResult)
{
    const MediaSessionId id = NewSession();
    const std::string sid = std::to_string(id);
    MediaChanParam chan = Chan(MEDIA_STREAM_DATA, 1);
    // The same failure that a video open passes on is dropped for data: the open returns 0
    // although SRTP was not enabled.
    video_.SetResult("data.EnableStreamSRTP", MEDIA_ERR_INVALID);
    EXPECT_EQ(MEDIA_OpenStream(id, &chan), 0U);
    EXPECT_EQ(video_.Calls(), (Calls{"data.SetSendCallbacks(" + sid + ",data-events)", "data.SetMediaSrtpPtr(set)",
                                     "data.SetStatBandwidth(1500)", "data.OpenStream", "data.EnableStreamSRTP"}));
    video_.ClearCalls();
    EXPECT_EQ(MEDIA_CloseStream(id, MEDIA_STREAM_DATA), 0U);
    EXPECT_EQ(MEDIA_CloseStream(id, MEDIA_STREAM_VIDEO), 0U);
    // Each close is followed by switching off SRTP on the same object, in the order in which the
    // streams were closed.
    EXPECT_EQ(video_.Calls(), (Calls{"data.CloseStream", "data.DisableStreamSRTP", "video.CloseStream",
                                     "video.DisableStreamSRTP"}));
}

TEST_F(SessionVideoTest, UpdatesReachTheirObjectByDirectionAndMask)
{
    const MediaSessionId id = NewSession();
    MediaVideoDownStreamParam down{};
    MediaStreamUpdateParam update{MEDIA_STREAM_DIR_DOWN, MEDIA_STREAM_VIDEO, &down};
    EXPECT_EQ(MEDIA_UpdateStream(id, &update), 0U);
    MediaVideoUpStreamParam up{};
    // Two mask bits make two calls: the mirror bit gives SetAdvancedEncoderConfig with bMirrorY,
    // here 1, and the stream info bit gives UpdateCameraCapability.
    up.uiParamMask = MEDIA_VIDEO_UP_MIRROR_MASK | MEDIA_VIDEO_UP_STREAM_INFO_MASK;
    up.bMirrorY = 1;
    update = {MEDIA_STREAM_DIR_UP, MEDIA_STREAM_VIDEO, &up};
    EXPECT_EQ(MEDIA_UpdateStream(id, &update), 0U);
    // The update still points at up, so changing the mask there changes what is sent. For data,
    // the stream info bit leads to UpdateUpStreamInfo instead.
    update.enMediaStreamType = MEDIA_STREAM_DATA;
    up.uiParamMask = MEDIA_VIDEO_UP_STREAM_INFO_MASK;
    EXPECT_EQ(MEDIA_UpdateStream(id, &update), 0U);
    update.enMediaStreamDir = 2;
    EXPECT_EQ(MEDIA_UpdateStream(id, &update), 0U) << "an unknown direction is only logged";
    EXPECT_EQ(video_.Calls(), (Calls{"video.UpdateDownStreams", "video.SetAdvancedEncoderConfig(1)",
                                     "video.UpdateCameraCapability", "data.UpdateUpStreamInfo"}));
    // Unlike the missing data object, whose failure is hidden, an error from an existing object is
    // returned to the caller.
    video_.SetResult("video.UpdateDownStreams", MEDIA_ERR_NOT_OFFERED);
    update = {MEDIA_STREAM_DIR_DOWN, MEDIA_STREAM_VIDEO, &down};
    EXPECT_EQ(MEDIA_UpdateStream(id, &update), MEDIA_ERR_NOT_OFFERED) << "a route not built stays visible";
}

// Fills caps so that nearly every capability part has something to do. The mask takes the nine
// lowest bits except the data process one.
MediaVideoCaps AllParts(MediaSessionId id)
{
    MediaVideoCaps caps{};
    caps.uiSessionID = id;
    caps.uiParamMask = 0x1FFU & ~VIDEOCAPS_DATA_PROCESS_MASK;
    // Four bits for the four video callbacks, and 0x7 further down for the three data ones.
    caps.stVideoCalbacks.uiParamMask = 0xF;
    // The format 400 shows up in both video output calls. The data output is registered with 100,
    // though no format is set for it here.
    caps.stVideoCalbacks.uiExtDataFormat = 400;
    caps.stDataCallbacks.uiParamMask = 0x7;
    caps.stDataCallbacks.pfnDecoderOutput = &NoFrame;
    caps.bPaddingSwitch = 1;
    return caps;
}

TEST_F(SessionVideoTest, CapsPartsRunInTheirOrderAndTheLastResultCounts)
{
    const MediaSessionId id = NewSession();
    MediaVideoCaps caps = AllParts(id);
    // SetVideoExtraInfo is the last part with a result: the two padding calls after it do not
    // replace the 7.
    video_.SetResult("video.SetVideoExtraInfo", 7);
    EXPECT_EQ(MEDIA_SetVideoCaps(&caps), 7U);
    EXPECT_EQ(video_.Calls(),
              (Calls{"video.SetCaptureInfo", "video.SetLclRenderInfo", "video.SetDecoderOutputCallback(400)",
                     "video.SetDecoderRenderOutputCallback(400)", "video.SetEncryptAfterEncoderCallback",
                     "video.SetDecryptBeforeDecoderCallback", "data.SetDecoderOutputCallback(100)",
                     "data.SetEncryptAfterEncoderCallback", "data.SetDecryptBeforeDecoderCallback",
                     "video.SetVideoProcessInfo", "video.SetVideoExtraInfo", "video.SetPaddingSwitch(1)",
                     "data.SetPaddingSwitch(1)"}));

    struct Case {
        uint32_t mask;
        uint32_t result;
    };
    video_.SetResult("video.SetCaptureInfo", 5);
    // SetCaptureInfo now returns 5. The device part alone therefore gives 5, but together with the
    // video callbacks, which run later and succeed, the result is 0: a later success hides an
    // earlier failure. An empty mask does nothing and gives 0, and the resolution table part alone
    // is refused.
    for (const Case &c : {Case{VIDEOCAPS_VIDEO_PADDING_MASK, 0}, Case{VIDEOCAPS_DEVICE_MASK, 5},
                          Case{VIDEOCAPS_DEVICE_MASK | VIDEOCAPS_VIDEO_CALLBACKS_MASK, 0},
                          Case{VIDEOCAPS_RES_TABLE_MASK, MEDIA_ERR_INVALID}, Case{0, 0}}) {
        caps.uiParamMask = c.mask;
        EXPECT_EQ(MEDIA_SetVideoCaps(&caps), c.result) << "mask 0x" << std::hex << c.mask;
    }
    video_.ClearCalls();
    caps.uiParamMask = VIDEOCAPS_VIDEO_PADDING_MASK;
    // One switch value goes to both the video and the data object.
    caps.bPaddingSwitch = 0;
    EXPECT_EQ(MEDIA_SetVideoCaps(&caps), 0U);
    EXPECT_EQ(video_.Calls(), (Calls{"video.SetPaddingSwitch(0)", "data.SetPaddingSwitch(0)"}));
}

TEST_F(SessionVideoTest, CaptureTmmbrStatusAndEngineRoutes)
{
    const MediaSessionId id = NewSession();
    MediaCameraParam camera{};
    EXPECT_EQ(MEDIA_OpenCapture(id, &camera), 0U);
    video_.SetResult("video.UpdateCapture", 9);
    EXPECT_EQ(MEDIA_UpdateCapture(id, &camera), 9U);
    EXPECT_EQ(MEDIA_CloseCapture(id, 1), 0U);
    video_.SetResult("video.IsCaptureClosed", 1);
    EXPECT_EQ(MEDIA_IsCaptureClosed(id), 1U);
    uint32_t status = 0;
    // The last two values are passed on unchanged, so {1, 0} becomes AdjustTmmbr(1,0) on the
    // object picked by the media type. Audio has no such route and is refused without any call.
    MediaTmmbrAdjustParam adjust{MEDIA_STREAM_VIDEO, 1, 0};
    EXPECT_EQ(MEDIA_AdjustTmmbr(id, &adjust, &status), 0U);
    adjust = {MEDIA_STREAM_DATA, 2, 1};
    EXPECT_EQ(MEDIA_AdjustTmmbr(id, &adjust, &status), 0U);
    adjust.MediaType = MEDIA_STREAM_AUDIO;
    EXPECT_EQ(MEDIA_AdjustTmmbr(id, &adjust, &status), MEDIA_ERR_INVALID);
    const MediaRemoteStreamStatus remote{MEDIA_STREAM_VIDEO, 0x1234, 1};
    EXPECT_EQ(MEDIA_RemoteStreamStatusNotify(id, &remote), 0U);
    EXPECT_EQ(MEDIA_SetTmmbr(id, 0, 800), 0U) << "asked of the local sending: counted as kind 0";
    EXPECT_EQ(MEDIA_ReInitVideo(3), 0U);
    EXPECT_EQ(video_.Calls(),
              (Calls{"video.OpenCapture", "video.UpdateCapture", "video.CloseCapture", "video.IsCaptureClosed",
                     "video.AdjustTmmbr(1,0)", "data.AdjustTmmbr(2,1)", "video.UpdateRmoteStreamStatus",
                     "video.SetStatTmmbr(0,800)", "video.ReInitVideoProcess(3)"}));

    // With no session left, MEDIA_ReInitVideo has no video object to go through: the call with 3
    // above went to the session's object, the call with 4 goes out as ReInitVideoDirect.
    ASSERT_EQ(MEDIA_DeleteSession(id), 0U);
    sessions_.clear();
    video_.ClearCalls();
    // Only its address is used, as an engine pointer.
    int engine = 0;
    EXPECT_EQ(MEDIA_ReInitVideo(4), 0U);
    EXPECT_EQ(MEDIA_RegisterExtCodecEngine(&engine), 0U);
    video_.SetResult("UnRegisterExtCodecEngine", 6);
    EXPECT_EQ(MEDIA_UnRegisterExtCodecEngine(), 6U);
    EXPECT_EQ(video_.Calls(), (Calls{"ReInitVideoDirect(4)", "RegisterExtCodecEngine", "UnRegisterExtCodecEngine"}));
}

TEST_F(SessionVideoTest, VideoCapsReadPassesTheReadResult)
{
    ASSERT_EQ(MEDIA_Init(&kAudioVideo), 0U);
    // Keeps NewSession from initialising a second time should it be used here.
    inited_ = true;
    MediaVideoCapsInfo info{};
    EXPECT_EQ(MEDIA_GetVideoCaps(&info), 0U);
    // The read's own code 4 is not passed on; it comes back as MEDIA_ERR_FAIL.
    video_.SetResult("GetVideoCaps", 4);
    EXPECT_EQ(MEDIA_GetVideoCaps(&info), MEDIA_ERR_FAIL);
    info.uiParamMask = MEDIA_VIDEO_CAPS_CODEC_MASK;
    // No session has id 99. The read is still scripted to fail, yet the error is
    // MEDIA_ERR_INVALID, so the missing session decides.
    info.uiSessionID = 99;
    EXPECT_EQ(MEDIA_GetVideoCaps(&info), MEDIA_ERR_INVALID) << "the codec part needs a session";
}

// ---- RTP-stack connections ----

TEST_F(SessionVideoTest, RtpStackModeMakesAndDeletesBothConnections)
{
    const MediaSessionId id = NewSession(kRtpStack);
    // Kind 0 is the send connection and kind 1 the receive one; the send connection is made first.
    EXPECT_EQ(videoEngine_.Calls(), (Calls{"VME_V_Connection_Create(0)", "VME_V_Connection_Create(1)"}));
    EXPECT_EQ(videoEngine_.Connections().size(), 2U);
    // Both ids travel in one number, send in the upper 16 bits and receive in the lower: ids 1 and
    // 2 give 65536 + 2 = 65538. Video and data share the same pair.
    EXPECT_EQ(video_.LastConnection("video"), 1U << 16 | 2U);
    EXPECT_EQ(video_.LastConnection("data"), 1U << 16 | 2U);
    videoEngine_.ClearCalls();
    ASSERT_EQ(MEDIA_DeleteSession(id), 0U);
    sessions_.clear();
    EXPECT_EQ(videoEngine_.Calls(), (Calls{"VME_V_Connection_Delete(1,0)", "VME_V_Connection_Delete(2,1)"}));
    EXPECT_TRUE(videoEngine_.Connections().empty());
}

TEST_F(SessionVideoTest, RefusedConnectionsLeaveNoneBehind)
{
    const MediaSessionId id = NewSession(kRtpStack);
    // Holds a reference to the session so that its connection methods can be called directly. It
    // ends with the test body, before TearDown deletes the session.
    MediaRef media(MediaManager().GetMedia(id));
    ASSERT_TRUE(media);
    // Removes the pair made along with the session, so that the creations below start from none.
    ASSERT_EQ(media->DeleteVRTPConnection(), 0U);
    videoEngine_.ClearCalls();

    videoEngine_.Script("VME_V_Connection_Create(0)", VME_V_ERR_NOT_INITED);
    EXPECT_EQ(media->CreateVRTPConnection(), MEDIA_ERR_INVALID);
    EXPECT_EQ(videoEngine_.Calls(), (Calls{"VME_V_Connection_Create(0)"})) << "no receive connection is tried";
    // A scripted result stays until it is replaced, so the send connection is allowed again before
    // the receive one is refused.
    videoEngine_.Script("VME_V_Connection_Create(0)", 0);

    videoEngine_.ClearCalls();
    videoEngine_.Script("VME_V_Connection_Create(1)", VME_V_ERR_NO_RESOURCE);
    EXPECT_EQ(media->CreateVRTPConnection(), MEDIA_ERR_INVALID);
    const Calls calls = videoEngine_.Calls();
    // The three calls are create send, create receive and delete send.
    ASSERT_EQ(calls.size(), 3U);
    EXPECT_EQ(calls[2].rfind("VME_V_Connection_Delete(", 0), 0U) << "the send connection goes again";
    // The deleted id depends on how many connections the fake has given out, so only the start of
    // the call and its kind, 0 for send, are compared.
    EXPECT_EQ(calls[2].substr(calls[2].size() - 3), ",0)");
    EXPECT_TRUE(videoEngine_.Connections().empty());
    // The id reads 0 again, so no stale connection can be used or deleted later.
    EXPECT_EQ(media->SendConnectionId(), 0U);
}

TEST_F(SessionVideoTest, AllSessionWalksStopAtTheFirstFailure)
{
    const MediaSessionId first = NewSession();
    const MediaSessionId second = NewSession();
    // Outside mode 1 sessions have no connections, so the count below comes from the walk alone.
    EXPECT_TRUE(videoEngine_.Connections().empty());
    EXPECT_EQ(MediaManager().CreateAllMediaVrtpConnection(), 0U);
    // Two sessions with a send and a receive connection each.
    EXPECT_EQ(videoEngine_.Connections().size(), 4U);
    EXPECT_EQ(MediaManager().DeleteAllMediaVrtpConnection(), 0U);
    EXPECT_TRUE(videoEngine_.Connections().empty());

    videoEngine_.ClearCalls();
    videoEngine_.Script("VME_V_Connection_Create", VME_V_ERR_NOT_INITED);
    EXPECT_EQ(MediaManager().CreateAllMediaVrtpConnection(), MEDIA_ERR_INVALID);
    // Had the walk gone on, the second session would have added another
    // VME_V_Connection_Create(0).
    EXPECT_EQ(videoEngine_.Calls(), (Calls{"VME_V_Connection_Create(0)"})) << "the walk ends at the first session";
    (void)first;
    (void)second;
}

}  // namespace
