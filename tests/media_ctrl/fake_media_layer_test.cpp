// The recording fake of the media layer that media control's tests stand
// on: deep copies, scripted results, write-backs, closed-query polls and
// events raised on its own thread.
#include "common/fake_media_layer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "media_ctrl/trace/media_trace_callers.h"
#include "media_ctrl/trace/media_trace_ops.h"

namespace {

using dodada_test::FakeMediaLayer;
using dodada_test::MediaCall;

struct SeenEvent {
    std::thread::id thread;
    void *context;
    MediaEventRecord record;
    std::vector<uint8_t> payload;
    uint32_t sessionId;
    void *param;
    uint32_t paramLen;
};

std::mutex g_seenMutex;
std::vector<SeenEvent> g_seen;

void OnEvent(void *context, const MediaEventRecord *record, uint32_t sessionId, void *param, uint32_t paramLen)
{
    SeenEvent seen{std::this_thread::get_id(), context, *record, {}, sessionId, param, paramLen};
    if (record->pParam != nullptr) {
        const auto *bytes = static_cast<const uint8_t *>(record->pParam);
        seen.payload.assign(bytes, bytes + record->uiParamLen);
    }
    std::lock_guard<std::mutex> lock(g_seenMutex);
    g_seen.push_back(std::move(seen));
}

std::vector<SeenEvent> Seen()
{
    std::lock_guard<std::mutex> lock(g_seenMutex);
    return g_seen;
}

class FakeMediaLayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::lock_guard<std::mutex> lock(g_seenMutex);
        g_seen.clear();
    }

    FakeMediaLayer fake_;
};

TEST_F(FakeMediaLayerTest, EventsArriveOnTheFakesThreadThroughTheRegisteredCallback)
{
    int context = 0;
    ASSERT_EQ(MEDIA_SetCallback_Caller(&OnEvent, &context), 0u);
    const MediaDecodeSuccessInfo decoded{77, 640, 360};
    fake_.RaiseEvent(RTC_MEDIA_NTF_V_DECODE_SUCCESS, 3, decoded);
    ASSERT_TRUE(fake_.WaitEventsDelivered());

    const std::vector<SeenEvent> seen = Seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NE(seen[0].thread, std::this_thread::get_id());
    EXPECT_EQ(seen[0].thread, fake_.EventThreadId());
    EXPECT_EQ(seen[0].context, &context);
    EXPECT_EQ(seen[0].record.uiEventId, static_cast<uint32_t>(RTC_MEDIA_NTF_V_DECODE_SUCCESS));
    EXPECT_EQ(seen[0].record.uiSessionId, 3u);
    EXPECT_EQ(seen[0].record.uiParamLen, sizeof(decoded));
    ASSERT_EQ(seen[0].payload.size(), sizeof(decoded));
    EXPECT_EQ(std::memcmp(seen[0].payload.data(), &decoded, sizeof(decoded)), 0);
    // Only event 11 repeats its values after the record.
    EXPECT_EQ(seen[0].sessionId, 0u);
    EXPECT_EQ(seen[0].param, nullptr);
    EXPECT_EQ(seen[0].paramLen, 0u);
}

TEST_F(FakeMediaLayerTest, UserVolumeEventRepeatsSessionPayloadAndLength)
{
    ASSERT_EQ(MEDIA_SetCallback_Caller(&OnEvent, nullptr), 0u);
    MediaUserVolumeInfo volume{};
    volume.ucTtlUserCnt = 1;
    volume.stUserIdEnergy[0] = {42, 90};
    fake_.RaiseEvent(RTC_MEDIA_NTF_A_USERID_VOLUME, 5, volume);
    ASSERT_TRUE(fake_.WaitEventsDelivered());

    const std::vector<SeenEvent> seen = Seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].sessionId, 5u);
    EXPECT_EQ(seen[0].param, seen[0].record.pParam);
    EXPECT_NE(seen[0].param, nullptr);
    EXPECT_EQ(seen[0].paramLen, sizeof(volume));
}

TEST_F(FakeMediaLayerTest, EventsWithoutCallbackAndPrivateIdsAreDropped)
{
    fake_.RaiseEvent(RTC_MEDIA_NTF_A_ALARM, 1, nullptr, 0);
    ASSERT_TRUE(fake_.WaitEventsDelivered());
    ASSERT_EQ(MEDIA_SetCallback_Caller(&OnEvent, nullptr), 0u);
    fake_.RaiseEvent(2001, 1, nullptr, 0);
    fake_.RaiseEvent(MEDIA_EVENT_HEARTBEAT, 1, nullptr, 0);
    ASSERT_TRUE(fake_.WaitEventsDelivered());

    const std::vector<SeenEvent> seen = Seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].record.uiEventId, static_cast<uint32_t>(MEDIA_EVENT_HEARTBEAT));
    EXPECT_EQ(fake_.DroppedEvents(), 2u);
}

TEST_F(FakeMediaLayerTest, RecordsDeepCopiesOfAnUpdateAndItsList)
{
    MediaAudioDownStreamParam down{};
    down.streamMode = MEDIA_AUDIO_STREAM_OPEN;
    down.uiStreamNum = 2;
    down.stAudioStream[0] = {101, 10};
    down.stAudioStream[1] = {102, 20};
    MediaStreamUpdateParam update{MEDIA_STREAM_DIR_DOWN, MEDIA_STREAM_AUDIO, &down};
    ASSERT_EQ(MEDIA_UpdateStream_Caller(6, &update), 0u);
    // The caller reuses its records after the call.
    down.uiStreamNum = 0;
    update.enMediaStreamDir = MEDIA_STREAM_DIR_UP;

    const std::vector<MediaCall> calls = fake_.Calls("MEDIA_UpdateStream");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args, std::vector<uint64_t>{6});
    EXPECT_EQ(calls[0].Record<MediaStreamUpdateParam>().enMediaStreamDir, MEDIA_STREAM_DIR_DOWN);
    const auto branch = calls[0].Branch<MediaAudioDownStreamParam>();
    EXPECT_EQ(branch.uiStreamNum, 2u);
    EXPECT_EQ(branch.stAudioStream[1].uiSsrc, 102u);
    EXPECT_EQ(branch.stAudioStream[1].gain, 20u);
}

TEST_F(FakeMediaLayerTest, ScriptedResultsPerCallComeBeforeThePerFunctionResult)
{
    fake_.SetResult("MEDIA_OpenStream", 5);
    fake_.QueueResults("MEDIA_OpenStream", {1, 0xFFFFFFFFU});
    MediaChanParam chan{};
    EXPECT_EQ(MEDIA_OpenStream_Caller(1, &chan), 1u);
    EXPECT_EQ(MEDIA_OpenStream_Caller(1, &chan), 0xFFFFFFFFU);
    EXPECT_EQ(MEDIA_OpenStream_Caller(1, &chan), 5u);
    EXPECT_EQ(fake_.Count("MEDIA_OpenStream"), 3u);
    // Unscripted functions answer like the media layer.
    EXPECT_EQ(MEDIA_SetAudioCaps_Caller(nullptr), MEDIA_ERR_NULL_PARAM);
    EXPECT_EQ(MEDIA_UpdateStream_Caller(1, nullptr), MEDIA_ERR_INVALID);
}

TEST_F(FakeMediaLayerTest, WritesBackSessionIdsBandwidthSharesAndPlayIndex)
{
    MediaSessionId first = 0;
    MediaSessionId second = 0;
    ASSERT_EQ(MEDIA_CreateSession_Caller(&first), 0u);
    ASSERT_EQ(MEDIA_CreateSession_Caller(&second), 0u);
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(second, 2u);

    fake_.SetDistributeBandwidth(301, 450);
    MediaVideoDownStreamParam down{};
    down.uiStreamNum = 2;
    down.stDownStream[0].ulLable = 301;
    down.stDownStream[0].ulMaxBandwidth = 900;
    down.stDownStream[1].ulLable = 302;
    down.stDownStream[1].ulMaxBandwidth = 600;
    down.stDownStream[2].ulLable = 303;  // past the count: left alone
    MediaStreamUpdateParam update{MEDIA_STREAM_DIR_DOWN, MEDIA_STREAM_DATA, &down};
    ASSERT_EQ(MEDIA_UpdateStream_Caller(first, &update), 0u);
    EXPECT_EQ(down.stDownStream[0].ulDistributeBandwidth, 450u);
    EXPECT_EQ(down.stDownStream[1].ulDistributeBandwidth, 600u);
    EXPECT_EQ(down.stDownStream[2].ulDistributeBandwidth, 0u);

    fake_.SetNextPlayIndex(9);
    MediaAudioFilePlayParam play{};
    play.operType = MEDIA_FILE_PLAY_START;
    ASSERT_EQ(MEDIA_AudioFilePlay_Caller(&play), 0u);
    EXPECT_EQ(play.iPlayIndex, 9);
    play.operType = MEDIA_FILE_PLAY_STOP;
    ASSERT_EQ(MEDIA_AudioFilePlay_Caller(&play), 0u);
    EXPECT_EQ(play.iPlayIndex, 9);
}

TEST_F(FakeMediaLayerTest, CapabilityListsAreHandedOutAndReleased)
{
    dodada_test::FakeAudioCapsAnswer audio;
    audio.inputs = {"microphone", "headset"};
    MediaAudioCodecInfo opus{};
    std::strcpy(opus.stCodec.codecName, "opus");
    audio.codecs = {opus};
    fake_.SetAudioCapsAnswer(audio);
    MediaAudioCapsInfo audioInfo{};
    audioInfo.uiParamMask = MEDIA_AUDIO_CAPS_DEVICE_MASK | MEDIA_AUDIO_CAPS_CODEC_MASK;
    ASSERT_EQ(MEDIA_GetAudioCaps_Caller(&audioInfo), 0u);
    ASSERT_EQ(audioInfo.stAudioDevice.uiInputNum, 2u);
    EXPECT_STREQ(audioInfo.stAudioDevice.pstInputDevice[1].strName, "headset");
    EXPECT_STREQ(audioInfo.stAudioDevice.pstOutPutDevice[0].strName, "speaker");
    ASSERT_EQ(audioInfo.stAudioCodec.uiCodecNum, 1u);
    EXPECT_STREQ(audioInfo.stAudioCodec.pstAudioCodec[0].stCodec.codecName, "opus");

    dodada_test::FakeVideoCapsAnswer video;
    MediaVideoCaptureDevice camera{};
    camera.uiDeviceID = 12;
    video.cameras = {camera, camera, camera};
    video.cameraNames[12] = "front";
    fake_.SetVideoCapsAnswer(video);
    MediaVideoCapsInfo videoInfo{};
    videoInfo.uiParamMask = MEDIA_VIDEO_CAPS_CAMERA_LIST_MASK | MEDIA_VIDEO_CAPS_CAMERA_NAME_MASK;
    videoInfo.stCameraInfo.uiDeviceID = 12;
    ASSERT_EQ(MEDIA_GetVideoCaps_Caller(&videoInfo), 0u);
    EXPECT_EQ(videoInfo.stDeviceInfo.uiCaptureNum, 3u);
    EXPECT_STREQ(videoInfo.stCameraInfo.strName, "front");
    EXPECT_EQ(fake_.OutstandingLists(), 4u);

    EXPECT_EQ(MEDIA_ReleaseMem_Caller(&audioInfo, ENUM_FREE_AUDIO_CAPS), 0u);
    EXPECT_EQ(audioInfo.stAudioDevice.pstInputDevice, nullptr);
    EXPECT_EQ(audioInfo.stAudioCodec.pstAudioCodec, nullptr);
    EXPECT_EQ(fake_.OutstandingLists(), 1u);
    EXPECT_EQ(MEDIA_ReleaseMem_Caller(&videoInfo, ENUM_FREE_VIDEO_CAPS), 0u);
    EXPECT_EQ(videoInfo.stDeviceInfo.pstCapture, nullptr);
    EXPECT_EQ(fake_.OutstandingLists(), 0u);
    EXPECT_EQ(MEDIA_ReleaseMem_Caller(&videoInfo, 3), MEDIA_ERR_NULL_PARAM);
}

TEST_F(FakeMediaLayerTest, StreamClosesAfterTheScriptedNumberOfPolls)
{
    fake_.SetClosePolls(2);
    MediaChanParam chan{};
    chan.enMediaType = MEDIA_STREAM_VIDEO;
    EXPECT_EQ(MEDIA_IsStreamClosed_Caller(1, MEDIA_STREAM_VIDEO), 1u);  // never opened
    ASSERT_EQ(MEDIA_OpenStream_Caller(1, &chan), 0u);
    EXPECT_EQ(MEDIA_IsStreamClosed_Caller(1, MEDIA_STREAM_VIDEO), 0u);
    ASSERT_EQ(MEDIA_CloseStream_Caller(1, MEDIA_STREAM_VIDEO), 0u);
    EXPECT_EQ(MEDIA_IsStreamClosed_Caller(1, MEDIA_STREAM_VIDEO), 0u);
    EXPECT_EQ(MEDIA_IsStreamClosed_Caller(1, MEDIA_STREAM_VIDEO), 0u);
    EXPECT_EQ(MEDIA_IsStreamClosed_Caller(1, MEDIA_STREAM_VIDEO), 1u);
    EXPECT_EQ(MEDIA_IsStreamClosed_Caller(1, MEDIA_STREAM_AUDIO), 1u);  // another stream

    MediaCameraParam camera{};
    ASSERT_EQ(MEDIA_OpenCapture_Caller(1, &camera), 0u);
    EXPECT_EQ(MEDIA_IsCaptureClosed_Caller(1), 0u);
    ASSERT_EQ(MEDIA_CloseCapture_Caller(1, 0), 0u);
    EXPECT_EQ(MEDIA_IsCaptureClosed_Caller(1), 0u);
    EXPECT_EQ(MEDIA_IsCaptureClosed_Caller(1), 0u);
    EXPECT_EQ(MEDIA_IsCaptureClosed_Caller(1), 1u);
}

TEST(FakeMediaLayerLifetimeTest, RestoresTheBuiltInTableWhenItGoes)
{
    const MediaCtrlMediaOps *builtIn = MediaCtrlGetDefaultMediaOps();
    {
        FakeMediaLayer fake;
        EXPECT_NE(MediaCtrlGetMediaOps(), builtIn);
    }
    EXPECT_EQ(MediaCtrlGetMediaOps(), builtIn);
}

}  // namespace
