// Media control's built-in table reaches the media layer itself, and the
// service's trace receivers free what the traces hand them.
#include <gtest/gtest.h>

#include "common/fake_media_layer.h"
#include "media_ctrl/session/media_ctrl_service.h"
#include "media_ctrl/trace/media_trace.h"
#include "media_ctrl/trace/media_trace_callers.h"
#include "media_ctrl/trace/media_trace_encoders.h"
#include "media_ctrl/trace/media_trace_ops.h"
#include "stats/stats_service.h"

namespace {

TEST(MediaLayerDefaultTableTest, NamesTheMediaLayerFunctions)
{
    ASSERT_EQ(MediaCtrlGetMediaOps(), MediaCtrlGetDefaultMediaOps());
    const MediaCtrlMediaOps *ops = MediaCtrlGetDefaultMediaOps();
    EXPECT_EQ(ops->MEDIA_Init, &MEDIA_Init);
    EXPECT_EQ(ops->MEDIA_RecvPacket, &MEDIA_RecvPacket);
    EXPECT_EQ(ops->MEDIA_GetSessionStat, &MEDIA_GetSessionStat);
    // Before MEDIA_Init the media layer refuses session work.
    MediaSessionId id = 0;
    EXPECT_EQ(MEDIA_CreateSession_Caller(&id), MEDIA_ERR_NOT_INIT);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(MEDIA_IsStreamClosed_Caller(1, MEDIA_STREAM_AUDIO), 1u);
    EXPECT_EQ(MEDIA_Uninit_Caller(), MEDIA_ERR_INVALID);
}

// The service registers its trace receivers; they take over the texts
// (the sanitizer run checks that nothing leaks).
TEST(MediaLayerDefaultTableTest, ServiceTraceReceiversFreeWhatTheyAreHanded)
{
    dodada_test::FakeMediaLayer media;
    MediaCtrlSetTraceCallbacks(&RtcServiceTrackCallMediaApi, &RtcServiceTrackMediaOnNotifyCallBack);
    MediaSessionId id = 0;
    EXPECT_EQ(MEDIA_CreateSession_Caller(&id), 0u);
    MediaChanParam chan{};
    EXPECT_EQ(MEDIA_OpenStream_Caller(id, &chan), 0u);
    MediaStreamStartInfo start{640, 360, 0, 9};
    MediaCtrlTraceNotify(RTC_MEDIA_NTF_V_STREAM_ENCODER_START, 0, 0, MediaStreamStartInfoToJson(&start));
    MediaCtrlSetTraceCallbacks(nullptr, nullptr);
}

}  // namespace
