// The codec libraries (FFmpeg's libavcodec and the libx264 and libx265 it
// links) are opened by the first question that needs them, not by the
// service's start: a process that starts and stops the service, or makes
// an audio call, never maps them; the first question about the video
// coders does.
#include <gtest/gtest.h>

#include <string>

#include "common/bus_app.h"
#include "common/mapped_library.h"
#include "common/service_fakes.h"
#include "dodada/vl_rtc_api.h"
#include "media_layer/engine/media_video_codec_config.h"

namespace {

using dodada_test::NotifyRecorder;

[[maybe_unused]] const bool g_stopTimers = (dodada_test::StopTimerTaskAtExit(), true);

using dodada_test::Mapped;

TEST(CodecLibraries, OpenedByTheFirstQuestionNotByTheStart)
{
    const char *const kLibraries[] = {"libavcodec.so", "libx264.so", "libx265.so"};
    for (const char *library : kLibraries) {
        ASSERT_FALSE(Mapped(library)) << library << " is mapped before anything ran";
    }
    ASSERT_EQ(VL_RTC_SetLogParam(0, nullptr), 0U);
    RtcInitConfig config{};
    config.domain = "codec-libraries.example.invalid";
    config.appId = "codec-libraries-test";
    ASSERT_EQ(VL_RTC_InitWithConfig(&config, &NotifyRecorder::Callback), 0U);
    for (const char *library : kLibraries) {
        EXPECT_FALSE(Mapped(library)) << library << " is opened by the start";
    }
    EXPECT_TRUE(RTCVideoCodecConfig().RefillPending()) << "the video engine's start asked for the codec list";

    // The first question about the coders: the list is made, with the
    // hardware probe over the codec library.
    VideoCodecCapsEntry caps[2] = {};
    ASSERT_EQ(RTCVideoCodecConfig().GetVideoCodecCaps(caps), 0);
    EXPECT_FALSE(RTCVideoCodecConfig().RefillPending());
    EXPECT_EQ(caps[0].isValid, 1U);
    EXPECT_EQ(caps[0].isSupportEncoder, 1U);
    EXPECT_TRUE(Mapped("libavcodec.so")) << "the hardware probe asks the codec library";
    EXPECT_EQ(VL_RTC_UnInit(), 0U);
}

}  // namespace
