// The FFmpeg libraries are opened by the first caller, not at start: a
// process that decodes nothing never maps them. Their own log goes to the
// service log, never to the standard error.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/log_capture.h"
#include "common/mapped_library.h"
#include "support/rtc_av_library.h"
#include "support/rtc_log.h"

namespace {

using dodada_test::Mapped;

TEST(AvLibrary, OpenedOnFirstUseWithEveryCall)
{
    EXPECT_FALSE(Mapped("libavcodec.so")) << "linked or opened before first use";
    EXPECT_FALSE(Mapped("libavformat.so"));
    EXPECT_FALSE(Mapped("libavutil.so"));
    EXPECT_FALSE(Mapped("libswresample.so"));

    const RtcAvLibrary *av = RtcAvLibraryGet();
    ASSERT_NE(av, nullptr);
    EXPECT_TRUE(Mapped("libavcodec.so"));
    EXPECT_TRUE(Mapped("libavformat.so"));
    EXPECT_TRUE(Mapped("libavutil.so"));
    EXPECT_TRUE(Mapped("libswresample.so"));
    EXPECT_EQ(RtcAvLibraryGet(), av) << "opened once";

    // Every slot resolved, and the calls are the libraries' own.
    const auto *slots = reinterpret_cast<void *const *>(av);
    for (size_t i = 0; i < sizeof(RtcAvLibrary) / sizeof(void *); ++i) {
        EXPECT_NE(slots[i], nullptr) << "slot " << i;
    }
    const AVCodec *pcm = av->avcodec_find_decoder(AV_CODEC_ID_PCM_S16LE);
    ASSERT_NE(pcm, nullptr);
    EXPECT_STREQ(pcm->name, "pcm_s16le");
    AVPacket *packet = av->av_packet_alloc();
    ASSERT_NE(packet, nullptr);
    av->av_packet_free(&packet);
    EXPECT_EQ(packet, nullptr);
}

// The utility and resampling calls reach the libraries: 480 stereo samples
// at 48 kHz become 160 mono samples at 16 kHz of the same level.
TEST(AvLibrary, ResamplesThroughTheOpenedLibraries)
{
    const RtcAvLibrary *av = RtcAvLibraryGet();
    ASSERT_NE(av, nullptr);
    AVChannelLayout stereo {};
    AVChannelLayout mono {};
    av->av_channel_layout_default(&stereo, 2);
    av->av_channel_layout_default(&mono, 1);
    EXPECT_NE(av->av_channel_layout_compare(&stereo, &mono), 0);
    EXPECT_EQ(av->av_get_bytes_per_sample(AV_SAMPLE_FMT_S16), 2);

    SwrContext *swr = nullptr;
    ASSERT_EQ(av->swr_alloc_set_opts2(&swr, &mono, AV_SAMPLE_FMT_S16, 16000, &stereo, AV_SAMPLE_FMT_S16, 48000, 0,
                                      nullptr),
              0);
    ASSERT_EQ(av->swr_init(swr), 0);
    std::vector<int16_t> in(480 * 2, 1000);
    std::vector<int16_t> out(400, 0);
    const uint8_t *inPlanes[] = {reinterpret_cast<const uint8_t *>(in.data())};
    uint8_t *outPlanes[] = {reinterpret_cast<uint8_t *>(out.data())};
    const int got = av->swr_convert(swr, outPlanes, 400, inPlanes, 480);
    EXPECT_GE(got, 100);
    EXPECT_LE(got, 160);
    EXPECT_NEAR(out[got / 2], 1000, 50);
    av->swr_free(&swr);
    EXPECT_EQ(swr, nullptr);

    AVDictionary *options = nullptr;
    EXPECT_GE(av->av_dict_set(&options, "key", "value", 0), 0);
    const AVDictionaryEntry *entry = av->av_dict_get(options, "key", nullptr, 0);
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->value, "value");
    av->av_dict_free(&options);
    EXPECT_EQ(options, nullptr);
}

// The libraries' log: fatal lines reach the service log as errors, errors
// and warnings as warnings, finer lines are dropped, and nothing reaches the
// standard error.
TEST(AvLibrary, TheLibrariesLogGoesToTheServiceLog)
{
    ASSERT_NE(RtcAvLibraryGet(), nullptr);
    using AvLog = void (*)(void *, int, const char *, ...);
    const auto avLog = reinterpret_cast<AvLog>(dlsym(RTLD_DEFAULT, "av_log"));
    ASSERT_NE(avLog, nullptr);
    dodada_test::LogCapture capture;
    ::testing::internal::CaptureStderr();
    avLog(nullptr, AV_LOG_FATAL, "planted fatal\n");
    avLog(nullptr, AV_LOG_ERROR, "planted error %d\n", 7);
    avLog(nullptr, AV_LOG_WARNING, "planted warning\n");
    avLog(nullptr, AV_LOG_VERBOSE, "planted verbose\n");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    const std::vector<dodada_test::LogRecord> records = capture.Records();
    ASSERT_EQ(records.size(), 3U);
    EXPECT_EQ(records[0].text, "media libraries: planted fatal");
    EXPECT_EQ(records[0].level, static_cast<uint32_t>(RTC_LOG_ERROR));
    EXPECT_EQ(records[1].text, "media libraries: planted error 7");
    EXPECT_EQ(records[1].level, static_cast<uint32_t>(RTC_LOG_WARNING));
    EXPECT_EQ(records[2].text, "media libraries: planted warning");
    EXPECT_EQ(records[2].level, static_cast<uint32_t>(RTC_LOG_WARNING));
}

}  // namespace
