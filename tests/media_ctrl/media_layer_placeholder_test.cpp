// The media layer's stand-ins until it is built, through the wrappers and
// the built-in table: the service runs on them without media, and the
// service's trace receivers free what the traces hand them.
#include <gtest/gtest.h>

#include "common/log_capture.h"
#include "media_ctrl/media_ctrl_service.h"
#include "media_ctrl/media_trace.h"
#include "media_ctrl/media_trace_callers.h"
#include "media_ctrl/media_trace_encoders.h"
#include "media_ctrl/media_trace_ops.h"
#include "stats/stats_service.h"

namespace {

// Calls the media layer through its wrappers and checks the answers a caller gets when no media
// exists: set-up, sessions and streams succeed without effect, device and file queries say that
// nothing is offered, and bad arguments are still refused. SetUp insists that the built-in table
// is in use, since with any other table the results would say nothing about these functions.
// Session numbers and trace callbacks are shared by the whole process, so no test may count on a
// fresh start.
class MediaLayerPlaceholderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(MediaCtrlGetMediaOps(), MediaCtrlGetDefaultMediaOps()); }
};

TEST_F(MediaLayerPlaceholderTest, SetUpSucceedsWithAWarning)
{
    // The capture has to exist before the init call, or the warning would be missed.
    dodada_test::LogCapture log;
    MediaInitParam init{1, 1, "OPENSLES", 0};
    EXPECT_EQ(MEDIA_Init_Caller(&init), 0u);
    EXPECT_TRUE(log.Contains("the media layer is not built"));
    MediaFullLogParam logParam{};
    EXPECT_EQ(MEDIA_SetMediaLog_Caller(&logParam), 0u);
    EXPECT_EQ(MEDIA_SetCallback_Caller(nullptr, nullptr), 0u);
    EXPECT_EQ(MEDIA_Uninit_Caller(), 0u);
    EXPECT_EQ(MEDIA_Init_Caller(nullptr), MEDIA_ERR_NULL_PARAM);
}

TEST_F(MediaLayerPlaceholderTest, SessionsAreNumberedUpwardFromOne)
{
    MediaSessionId first = 0;
    MediaSessionId second = 0;
    ASSERT_EQ(MEDIA_CreateSession_Caller(&first), 0u);
    ASSERT_EQ(MEDIA_CreateSession_Caller(&second), 0u);
    // Tests in one process share the numbering, so the first number here may be above 1. Only the
    // step to the next one is exact.
    EXPECT_GE(first, 1u);
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(MEDIA_CreateSession_Caller(nullptr), MEDIA_ERR_NULL_PARAM);
    EXPECT_EQ(MEDIA_DeleteSession_Caller(first), 0u);
}

TEST_F(MediaLayerPlaceholderTest, StreamsDoNothingAndAreAlwaysClosed)
{
    MediaChanParam chan{};
    EXPECT_EQ(MEDIA_OpenStream_Caller(1, &chan), 0u);
    // Closed is the answer even right after a successful open, so a caller that polls for the
    // close ends at once.
    EXPECT_EQ(MEDIA_IsStreamClosed_Caller(1, MEDIA_STREAM_AUDIO), 1u);
    EXPECT_EQ(MEDIA_CloseStream_Caller(1, MEDIA_STREAM_AUDIO), 0u);
    MediaCameraParam camera{};
    EXPECT_EQ(MEDIA_OpenCapture_Caller(1, &camera), 0u);
    EXPECT_EQ(MEDIA_IsCaptureClosed_Caller(1), 1u);
    MediaVideoDownStreamParam down{};
    down.uiStreamNum = 1;
    // 123 is a marker: the update succeeds but must leave the caller's bandwidth field untouched.
    down.stDownStream[0].ulDistributeBandwidth = 123;
    MediaStreamUpdateParam update{MEDIA_STREAM_DIR_DOWN, MEDIA_STREAM_VIDEO, &down};
    EXPECT_EQ(MEDIA_UpdateStream_Caller(1, &update), 0u);
    EXPECT_EQ(down.stDownStream[0].ulDistributeBandwidth, 123u);
}

TEST_F(MediaLayerPlaceholderTest, QueriesAnswerThatNothingIsOffered)
{
    MediaAudioCapsInfo audio{};
    audio.uiParamMask = MEDIA_AUDIO_CAPS_DEVICE_MASK;
    EXPECT_EQ(MEDIA_GetAudioCaps_Caller(&audio), MEDIA_ERR_NOT_OFFERED);
    // After a refused query the device list stays null, so the caller has nothing to walk or
    // release.
    EXPECT_EQ(audio.stAudioDevice.pstInputDevice, nullptr);
    MediaVideoCapsInfo video{};
    EXPECT_EQ(MEDIA_GetVideoCaps_Caller(&video), MEDIA_ERR_NOT_OFFERED);
    EXPECT_EQ(MEDIA_ReleaseMem_Caller(&video, ENUM_FREE_VIDEO_CAPS), 0u);
    // The pointer is valid here; it is the kind 7 that is refused, with the same code as a null
    // argument.
    EXPECT_EQ(MEDIA_ReleaseMem_Caller(&video, 7), MEDIA_ERR_NULL_PARAM);
    MediaAudioFilePlayParam play{};
    // Set beforehand to show that a refused play call assigns no index.
    play.iPlayIndex = -1;
    EXPECT_EQ(MEDIA_AudioFilePlay_Caller(&play), MEDIA_ERR_NOT_OFFERED);
    EXPECT_EQ(play.iPlayIndex, -1);

    MediaAudioStreamStat entries[2] = {};
    // The count goes in as the room for two entries and comes back as the number filled. Unlike
    // the capability queries this call succeeds, so callers must read the count, here 0.
    MediaAudioStreamStatList stats{2, entries};
    EXPECT_EQ(MEDIA_GetSessionStat_Caller(1, 0, 0, &stats), 0u);
    EXPECT_EQ(stats.iStreamNum, 0);
}

// The service registers its trace receivers; they take over the texts
// (the sanitizer run checks that nothing leaks).
TEST_F(MediaLayerPlaceholderTest, ServiceTraceReceiversFreeWhatTheyAreHanded)
{
    MediaCtrlSetTraceCallbacks(&RtcServiceTrackCallMediaApi, &RtcServiceTrackMediaOnNotifyCallBack);
    MediaSessionId id = 0;
    EXPECT_EQ(MEDIA_CreateSession_Caller(&id), 0u);
    MediaChanParam chan{};
    EXPECT_EQ(MEDIA_OpenStream_Caller(id, &chan), 0u);
    MediaStreamStartInfo start{640, 360, 0, 9};
    // The encoder allocates the text and the call hands it over, so the test must not free it.
    MediaCtrlTraceNotify(RTC_MEDIA_NTF_V_STREAM_ENCODER_START, 0, 0, MediaStreamStartInfoToJson(&start));
    // Clears the process-wide receivers so that later tests do not trace into the service.
    MediaCtrlSetTraceCallbacks(nullptr, nullptr);
}

}  // namespace
