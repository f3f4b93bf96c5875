// An application whose send function hands each packet straight to the
// peer session's MEDIA_RecvPacket, on the engine's own sending thread, over
// the real video engine in both net-adapt modes: two sessions A and B open
// their video streams, A's layer (external capture, the engine's H.264
// coder) crosses to B and B's reports cross back, and the streams close
// while pictures still flow, round after round. No round may hang (a
// watchdog ends a stuck program with a message) and, under
// ThreadSanitizer, no lock order may be taken both ways.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/temp_dir.h"
#include "media_bus_env.h"
#include "media_layer/common/media_api.h"
#include "media_layer/common/media_log.h"
#include "media_layer/common/media_msg.h"
#include "media_layer/session/media_manager.h"
#include "media_layer/session/media_session.h"
#include "media_layer/common/media_types.h"
#include "media_layer/video/media_video.h"
#include "media_layer/video/media_video_down_stream.h"
#include "media_layer/engine/media_video_engine.h"
#include "media_layer/video/media_video_up_stream.h"
#include "media_srtp_peer.h"
#include "media_two_sessions.h"

// Debian's x265 keeps about 1 KiB per opened encoder that its close does
// not free (the engine's hardware probe opens one); not counted as a leak.
extern "C" __attribute__((visibility("default"), used)) const char *__lsan_default_suppressions()
{
    return "leak:x265_malloc\n";
}

namespace {

using media_test::g_wire;

constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 180;
constexpr uint32_t kLayerA = 3000;
constexpr uint32_t kSsrcStartB = 4000;
constexpr int kRounds = 4;
// A round that sees no decoded picture within this time counts as failed
// (not as stuck): pictures take a few seconds under ThreadSanitizer.
constexpr auto kPictureWait = std::chrono::seconds(60);
// The whole program well past its slowest run (a round takes a second or
// two, several times that under ThreadSanitizer): past it, it is stuck.
constexpr auto kProgramLimit = std::chrono::seconds(600);

// Ends the program with a message if the test has not finished in time: a
// deadlocked close would otherwise hang it until the runner's time-out.
class Watchdog {
public:
    Watchdog()
        : thread_([this] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (!done_changed_.wait_for(lock, kProgramLimit, [this] { return done_; })) {
                  std::fprintf(stderr, "media_video_sync_send_test: stuck (a close waits for a send that waits "
                                       "for the close)\n");
                  std::abort();
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        done_changed_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable done_changed_;
    bool done_ = false;
    std::thread thread_;
};

struct Decoded {
    std::mutex mutex;
    std::condition_variable changed;
    size_t count = 0;
};
Decoded g_decoded;

void OnDecodedFrame(MediaSessionId, MediaRawFrame *frame)
{
    if (frame == nullptr || frame->param.stVideoFrame.pcData == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(g_decoded.mutex);
    ++g_decoded.count;
    g_decoded.changed.notify_all();
}

class SyncSendCloseTest : public ::testing::TestWithParam<uint32_t> {
protected:
    void SetUp() override
    {
        ASSERT_EQ(MediaLogInit(MEDIA_LOG_DEBUG, 16384, dir_.Join("rtc_media.log").c_str()), 0);
        MediaVideoSetEngineLoading(1);
        const MediaInitParam init{0, 1, "", GetParam()};
        ASSERT_EQ(MEDIA_Init(&init), 0U);
        inited_ = true;
        ASSERT_EQ(VideoEngineLoaded(), 1U);
        g_wire.Reset();  // no courier: every send delivers on the sending thread
    }
    void TearDown() override
    {
        EndRound();
        g_wire.Reset();
        if (inited_) {
            EXPECT_EQ(MEDIA_Uninit(), 0U);
        }
        MediaVideoSetEngineLoading(0);
        (void)MediaLogExit();
    }

    static CRTCVideo *VideoOf(MediaSessionId id)
    {
        MediaRef media(MediaManager().GetMedia(id));
        return media ? dynamic_cast<CRTCVideo *>(media->Video()) : nullptr;
    }
    static MediaChanParam Chan(uint32_t ssrcStart, const MediaSrtpKeyParam &send, const MediaSrtpKeyParam &recv)
    {
        MediaChanParam chan{};
        chan.enMediaType = MEDIA_STREAM_VIDEO;
        chan.uiBandwidth = 800;
        chan.pfnSendPktCb = &media_test::Forward;
        chan.bEncrypted = 1;
        chan.stSrtpParam.stSendKey = send;
        chan.stSrtpParam.stRecvKey = recv;
        MediaVideoChanParam &v = chan.chan.stVideoChanParam;
        v.astEncParamsArry[0] = MediaVideoCodecParam{0, 106, 0, 0, 0};
        v.usEncPtNum = 1;
        v.astDecParamsArry[0] = MediaVideoCodecParam{0, 106, 0, 0, 0};
        v.usDecPtNum = 1;
        v.stSvcSendSsrcRange = MediaSsrcRange{ssrcStart, ssrcStart + 9};
        return chan;
    }
    void Drain() { ASSERT_EQ(MediaMsgDrain(MEDIA_MSG_THREAD_VIDEO, 30000), 0); }

    // A sends one 320x180 layer from external capture, B watches it.
    void StartRound()
    {
        ASSERT_EQ(MEDIA_CreateSession(&a_), 0U);
        ASSERT_EQ(MEDIA_CreateSession(&b_), 0U);
        g_wire.Join(a_, b_);
        MediaVideoCaps caps{};
        caps.uiSessionID = a_;
        caps.uiParamMask = VIDEOCAPS_DEVICE_MASK;
        caps.stVideoDevice.uiParamMask = MEDIA_VIDEO_DEVICE_CAPTURE_TYPE_MASK;
        caps.stVideoDevice.enCaptureType = MEDIA_CAPTURE_EXTERNAL;
        ASSERT_EQ(MEDIA_SetVideoCaps(&caps), 0U);
        MediaCameraParam camera{};
        camera.uiWidth = kWidth;
        camera.uiHeight = kHeight;
        camera.uiFramesize = 15;
        ASSERT_EQ(MEDIA_OpenCapture(a_, &camera), 0U);
        const MediaSrtpKeyParam keyAB = media_test::MakeSrtpKey(MEDIA_SRTP_SUITE_AES_CM_128_HMAC_SHA1_80,
                                                                MEDIA_SRTP_SECURITY_ENCRYPT_AUTH, 5);
        const MediaSrtpKeyParam keyBA = media_test::MakeSrtpKey(MEDIA_SRTP_SUITE_AES_CM_128_HMAC_SHA1_80,
                                                                MEDIA_SRTP_SECURITY_ENCRYPT_AUTH, 77);
        MediaChanParam chanA = Chan(kLayerA, keyAB, keyBA);
        MediaChanParam chanB = Chan(kSsrcStartB, keyBA, keyAB);
        ASSERT_EQ(MEDIA_OpenStream(a_, &chanA), 0U);
        ASSERT_EQ(MEDIA_OpenStream(b_, &chanB), 0U);
        open_ = true;
        Drain();
        ASSERT_NE(VideoOf(a_), nullptr);
        ASSERT_NE(VideoOf(b_), nullptr);
        VideoOf(b_)->SetDecoderOutputCallback(&OnDecodedFrame, VIDEO_DECODER_FORMAT_I420);

        auto table = std::make_unique<MediaSvcResolutionTable>();
        table->uiSsrcStart = kLayerA;
        table->uiSsrcEnd = kLayerA + 9;
        table->uiLayerNum = 1;
        SvcResolutionSet &layer = table->astLayers[0];
        layer.enProtocolType = 0;
        layer.uiSsrc = kLayerA;
        layer.usWidth = kWidth;
        layer.usHeight = kHeight;
        layer.usBandwidth = 600;
        layer.usFrameRate = 15;
        layer.uiTableNum = 1;
        layer.astTable[0] = SvcResolutionRow{kHeight, kWidth, 7, 15, 600, 200};
        ASSERT_EQ(VideoOf(a_)->UpdateUpStream(table.get()), 0U);
        auto down = std::make_unique<MediaVideoDownStreamParam>();
        down->uiStreamNum = 1;
        down->stDownStream[0].ulLable = kLayerA;
        down->stDownStream[0].ulWidth = kWidth;
        down->stDownStream[0].ulHeight = kHeight;
        ASSERT_EQ(VideoOf(b_)->UpdateDownStreams(down.get()), 0U);
        Drain();
        ASSERT_EQ(VideoOf(a_)->UpStreamSlot(0)->IsEncoderStarted(), 1U);
        CRTCVideoDownStream *watched = VideoOf(b_)->FindDownStream(kLayerA);
        ASSERT_NE(watched, nullptr);
        ASSERT_EQ(watched->IsDecoderStarted(), 1U);
    }

    void CloseStreams()
    {
        if (!open_) {
            return;
        }
        open_ = false;
        for (MediaSessionId id : {a_, b_}) {
            EXPECT_EQ(MEDIA_CloseStream(id, MEDIA_STREAM_VIDEO), 0U);
        }
    }
    void EndRound()
    {
        CloseStreams();
        if (a_ != 0) {
            (void)MEDIA_CloseCapture(a_, 0);
        }
        if (inited_) {
            Drain();
        }
        for (MediaSessionId id : {a_, b_}) {
            if (id != 0) {
                (void)MEDIA_DeleteSession(id);
            }
        }
        a_ = 0;
        b_ = 0;
        g_wire.Reset();
    }

    dodada_test::TempDir dir_{"media_video_sync_send_test"};
    bool inited_ = false;
    bool open_ = false;
    MediaSessionId a_ = 0;
    MediaSessionId b_ = 0;
};

TEST_P(SyncSendCloseTest, StreamsOpenAndCloseWhileTheSendFunctionReceives)
{
    Watchdog watchdog;
    for (int round = 0; round < kRounds; ++round) {
        {
            std::lock_guard<std::mutex> lock(g_decoded.mutex);
            g_decoded.count = 0;
        }
        StartRound();
        if (HasFatalFailure()) {
            return;
        }
        // Pictures flow until the streams are closed under them.
        std::atomic<bool> stop{false};
        std::thread pusher([&] {
            std::vector<uint8_t> picture(kWidth * kHeight * 3 / 2);
            for (uint32_t n = 0; !stop.load(); ++n) {
                for (size_t i = 0; i < picture.size(); ++i) {
                    picture[i] = static_cast<uint8_t>((i * 7 + n * 13) >> 3);
                }
                (void)media_test::CaptureI420(a_, 1, picture.data(), kWidth, kHeight);
                std::this_thread::sleep_for(std::chrono::milliseconds(66));
            }
        });
        // Until B decoded a few pictures and sent a report back to A (each
        // direction's send function then has received on its thread).
        const auto deadline = std::chrono::steady_clock::now() + kPictureWait;
        bool decoded = false;
        bool reported = false;
        while (!(decoded && reported) && std::chrono::steady_clock::now() < deadline) {
            std::unique_lock<std::mutex> lock(g_decoded.mutex);
            decoded = g_decoded.changed.wait_for(lock, std::chrono::milliseconds(50),
                                                 [] { return g_decoded.count >= 3; });
            lock.unlock();
            reported = !g_wire.SentOf(b_, MEDIA_PACKET_VIDEO_RTCP).empty();
        }
        CloseStreams();
        stop = true;
        pusher.join();
        EXPECT_TRUE(decoded) << "round " << round << ": B decoded pictures before the close";
        EXPECT_TRUE(reported) << "round " << round << ": B reported back";
        EndRound();
    }
}

INSTANTIATE_TEST_SUITE_P(NetAdaptModes, SyncSendCloseTest, ::testing::Values(0U, 1U),
                         [](const ::testing::TestParamInfo<uint32_t> &info) {
                             return std::string("Mode") + std::to_string(info.param);
                         });

}  // namespace
