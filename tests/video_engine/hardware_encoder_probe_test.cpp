// The hardware encoder probe over Debian's libavcodec encoders.
#include <gtest/gtest.h>

#include "trace_capture.h"
#include "video_engine/common/hardware_encoder_probe.h"
#include "video_engine/common/platform_version.h"

// Debian's x265 (3.5) keeps about 1 KiB per opened encoder that its close
// does not free (allocated by x265_encoder_open with x265's own allocator);
// allocations of x265's allocator are not counted as leaks. The sanitizer
// matches suppressions against the innermost frames only. Every other leak,
// the encoder context of libavcodec included, stays checked.
extern "C" __attribute__((visibility("default"), used)) const char *__lsan_default_suppressions()
{
    return "leak:x265_malloc\n";
}

namespace {

using vme_engine::IsSupportHardEncoder;

TEST(VideoHardwareEncoderProbe, H264AndH265OpenWithTemporalLayers)
{
    vme_test::TraceCapture capture(3);
    for (int call = 0; call < 2; ++call) {
        SCOPED_TRACE("call " + std::to_string(call));
        uint32_t layer = 77;
        EXPECT_EQ(IsSupportHardEncoder(vme_engine::kHardEncoderH264, layer), vme_engine::kHardEncoderSupported);
        EXPECT_EQ(layer, 77u);  // unchanged for H.264
        layer = 77;
        EXPECT_EQ(IsSupportHardEncoder(vme_engine::kHardEncoderH265, layer), vme_engine::kHardEncoderSupported);
        EXPECT_EQ(layer, 3u);
    }
    ASSERT_TRUE(capture.Flush());
    EXPECT_EQ(capture.Matching("VVTCompressionSessionCreate success\xEF\xBC\x8C" "codectype:0,uiMaxHierarchicalLayer:77")
                  .size(),
              2u);
    EXPECT_EQ(capture.Matching("VVTCompressionSessionCreate success 0\xEF\xBC\x8C" "codectype:1,uiMaxHierarchicalLayer:3")
                  .size(),
              2u);
}

TEST(VideoHardwareEncoderProbe, UnsupportedAnswersZeroWithTheErrorLine)
{
    vme_test::TraceCapture capture(1);
    vme_engine::SetHardEncoderUnsupportedForTest(true);
    for (int codec : {0, 1}) {
        uint32_t layer = 5;
        EXPECT_EQ(IsSupportHardEncoder(codec, layer), 0u);
        EXPECT_EQ(layer, 5u);
    }
    vme_engine::SetHardEncoderUnsupportedForTest(false);
    ASSERT_TRUE(capture.Flush());
    EXPECT_EQ(capture.Matching("VTCompressionSessionCreate error").size(), 2u * 2u);  // at once and queued
    EXPECT_FALSE(capture.Matching("\xEF\xBC\x8C" "codectype:1").empty());
    uint32_t layer = 0;
    EXPECT_EQ(IsSupportHardEncoder(vme_engine::kHardEncoderH264, layer), vme_engine::kHardEncoderSupported);
}

TEST(VideoHardwareEncoderProbe, H265NeedsPlatformRelease11)
{
    vme_test::TraceCapture capture(1);
    struct Case {
        int32_t release;
        uint32_t h265;
    };
    const Case cases[] = {{10, 0u}, {11, vme_engine::kHardEncoderSupported}, {16, vme_engine::kHardEncoderSupported}};
    for (const Case &c : cases) {
        vme_engine::SetPlatformMajorVersion(c.release);
        uint32_t layer = 5;
        EXPECT_EQ(IsSupportHardEncoder(vme_engine::kHardEncoderH265, layer), c.h265) << c.release;
        EXPECT_EQ(layer, c.h265 != 0 ? 3u : 5u) << c.release;
        EXPECT_EQ(IsSupportHardEncoder(vme_engine::kHardEncoderH264, layer), vme_engine::kHardEncoderSupported)
            << "H.264 at every release";
    }
    vme_engine::SetPlatformMajorVersion(vme_engine::kDefaultPlatformVersion);
    ASSERT_TRUE(capture.Flush());
    const char *tooOld = "VTCompressionSessionCreate failed,os version is too old\xEF\xBC\x8C" "codectype:1";
    EXPECT_EQ(capture.Matching(tooOld).size(), 2u);  // at once and queued, once
}

}  // namespace
