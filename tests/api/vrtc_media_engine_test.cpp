// The media engine: raw frames of each kind reach the observers that want
// them, another connection's frames reach only that connection's observer,
// encrypted frames go through the application's observer within their
// buffer, and registrations run safely while frames flow.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "api/vrtc_connection_impl.h"
#include "api/vrtc_frame_crypt.h"
#include "api/vrtc_media_engine.h"
#include "api_fixture.h"

namespace {

using namespace api_test;

[[maybe_unused]] const bool g_stopTimers = (dodada_test::StopTimerTaskAtExit(), true);

class VideoWatcher : public IVRTCVideoFrameObserver {
public:
    VideoWatcher(CallLog *log, std::string id, bool capture, bool render)
        : log_(log), id_(std::move(id)), capture_(capture), render_(render)
    {
    }
    bool onVideoFrameCapture(const VRTCExternalVideoFrame *f) override
    {
        if (log_ != nullptr) {
            log_->Add(Call((id_ + ".capture").c_str(), f->width));
        }
        return true;
    }
    bool onVideoFrameRender(const char *userId, const VRTCExternalVideoFrame *f) override
    {
        if (log_ != nullptr) {
            log_->Add(Call((id_ + ".render").c_str(), userId, f->dataLen));
        }
        return true;
    }
    bool requireCaptureVideoFrame() override { return capture_; }
    bool requireRenderVideoFrame() override { return render_; }

private:
    CallLog *log_;
    std::string id_;
    bool capture_;
    bool render_;
};

class AudioWatcher : public IVRTCAudioFrameObserver {
public:
    explicit AudioWatcher(CallLog *log) : log_(log) {}
    bool onAudioFramePlayback(const VRTCExternalAudioFrame *f) override { return Add("playback", f); }
    bool onAudioFrameMixed(const VRTCExternalAudioFrame *f) override { return Add("mixed", f); }
    bool onAudioFrameRecord(const VRTCExternalAudioFrame *f) override { return Add("record", f); }
    bool requireRecordAudioFrame() override { return true; }
    bool requirePlaybackAudioFrame() override { return true; }
    bool requireMixedAudioFrame() override { return false; }

private:
    bool Add(const char *what, const VRTCExternalAudioFrame *f)
    {
        if (log_ != nullptr) {
            log_->Add(Call(what, f->dataLen));
        }
        return true;
    }
    CallLog *log_;
};

class RoomWatcher : public IVRTCConnectionVideoFrameObserver {
public:
    CallLog log;
    bool onVideoFrameRender(IVRTCConnection *c, const char *userId, const VRTCExternalVideoFrame *) override
    {
        log.Add(Call("room.render", c->getRoomId(), userId));
        return true;
    }
};

// Grows encrypted frames by 4 bytes (or by what it is told) and shrinks
// decrypted ones by 4.
class CryptWatcher : public IVRTCEncDecryptFrameObserver {
public:
    uint32_t growth = 4;
    CallLog *log = nullptr;
    void onMediaFrameEncrypt(int frameType, VRTCFrameBuffer *frame) override
    {
        if (log != nullptr) {
            log->Add(Call("encrypt", frameType, frame->size, frame->capacity));
        }
        frame->size += growth;
    }
    void onMediaFrameDecrypt(int frameType, VRTCFrameBuffer *frame) override
    {
        if (log != nullptr) {
            log->Add(Call("decrypt", frameType, frame->size));
        }
        frame->size -= 4;
    }
};

// A video frame told apart by its data length.
MediaCtrlRawDataFrame Video(uint32_t dataLen)
{
    MediaCtrlRawDataFrame f{};
    f.video.mediaType = 1;
    f.video.width = 640;
    f.video.height = 360;
    f.video.uiDataLen = dataLen;
    return f;
}

MediaCtrlRawDataFrame Audio()
{
    MediaCtrlRawDataFrame f{};
    f.audio.mediaType = 0;
    f.audio.iSamples = 480;
    f.audio.iBytesPerSample = 2;
    f.audio.iChannels = 2;
    return f;
}

using MediaEngine = EngineTest;

TEST_F(MediaEngine, ExistsOnlyWithTheEngine)
{
    EXPECT_EQ(createVRtcEngine()->getMediaEngine(), createVRtcEngine()->getMediaEngine());
    getVRtcEngine()->release();
    EXPECT_EQ(VRTCMediaEngineIfAny(), nullptr) << "release destroyed it";
}

TEST_F(MediaEngine, EachKindReachesItsObserver)
{
    CallLog log;
    VideoWatcher video(&log, "v", true, true);
    AudioWatcher audio(&log);
    IVRTCEngine *engine = Engine();
    IVRTCMediaEngine *media = engine->getMediaEngine();
    ASSERT_NE(media, nullptr);
    ASSERT_EQ(media->setVideoFrameObserver(&video), 0U);
    ASSERT_EQ(media->setAudioFrameObserver(&audio), 0U);
    MediaCtrlRawDataFrame v = Video(77);
    MediaCtrlRawDataFrame a = Audio();
    const RtcRoomHandle room = DefaultHandle();
    EXPECT_EQ(VRTCRawDataCallback(room, "u1", 0, &v), 0U);
    EXPECT_EQ(VRTCRawDataCallback(room, "u1", 1, &v), 0U);
    EXPECT_EQ(VRTCRawDataCallback(room, "", 2, &a), 0U);
    EXPECT_EQ(VRTCRawDataCallback(room, "", 3, &a), 0U);
    EXPECT_EQ(VRTCRawDataCallback(room, "", 4, &a), 0U);
    EXPECT_EQ(VRTCRawDataCallback(room, "", 5, &a), 0U);
    EXPECT_EQ(log.Calls(), (std::vector<std::string>{"v.capture(640)", "v.render(u1,77)", "playback(1920)",
                                                     "mixed(1920)", "record(1920)"}));
    engine->release();
}

TEST_F(MediaEngine, VideoObserversGetTheFramesTheyWantInPointerOrder)
{
    CallLog log;
    std::vector<VideoWatcher> watchers;
    watchers.emplace_back(&log, "a", false, true);
    watchers.emplace_back(&log, "b", true, true);
    VideoWatcher *renderOnly = &watchers[0];
    VideoWatcher *both = &watchers[1];
    IVRTCEngine *engine = Engine();
    IVRTCMediaEngine *media = engine->getMediaEngine();
    MediaCtrlRawDataFrame v = Video(5);
    const RtcRoomHandle room = DefaultHandle();

    ASSERT_EQ(media->setVideoFrameObserver(renderOnly), 0U);
    (void)VRTCRawDataCallback(room, "u1", 0, &v);
    EXPECT_TRUE(log.Calls().empty()) << "nobody wants captured frames yet";

    ASSERT_EQ(media->setVideoFrameObserver(both), 0U);
    ASSERT_EQ(media->setVideoFrameObserver(renderOnly), 0U) << "registered once";
    (void)VRTCRawDataCallback(room, "u1", 0, &v);
    (void)VRTCRawDataCallback(room, "u2", 1, &v);
    std::vector<std::string> renders = {"a.render(u2,5)", "b.render(u2,5)"};
    if (both < renderOnly) {
        std::swap(renders[0], renders[1]);
    }
    EXPECT_EQ(log.Calls(), (std::vector<std::string>{"b.capture(640)", renders[0], renders[1]}));

    log.Clear();
    EXPECT_EQ(engine->leaveRoom(), 0U);
    (void)VRTCRawDataCallback(room, "u1", 0, &v);
    EXPECT_TRUE(log.Calls().empty()) << "no captured frame after leaving";
    (void)VRTCRawDataCallback(room, "u3", 1, &v);
    EXPECT_EQ(log.Calls().size(), 2U) << "rendered frames keep flowing";
    engine->release();
}

TEST_F(MediaEngine, AnotherRoomsFramesGoOnlyToItsObserver)
{
    CallLog log;
    VideoWatcher video(&log, "v", true, true);
    RoomWatcher roomWatcher;
    IVRTCEngine *engine = Engine();
    IVRTCMediaEngine *media = engine->getMediaEngine();
    ASSERT_EQ(media->setVideoFrameObserver(&video), 0U);
    IVRTCConnection *connection = engine->createConnection("room-m", nullptr);
    ASSERT_NE(connection, nullptr);
    ASSERT_EQ(media->setConnectionVideoFrameObserver(connection, &roomWatcher), 0U);
    EXPECT_EQ(media->setConnectionVideoFrameObserver(nullptr, &roomWatcher), 0U);

    MediaCtrlRawDataFrame v = Video(9);
    (void)VRTCRawDataCallback(static_cast<IVRTCConnectionImpl *>(connection)->getHandle(), "u4", 1, &v);
    EXPECT_EQ(roomWatcher.log.Calls(), (std::vector<std::string>{"room.render(room-m,u4)"}));
    EXPECT_TRUE(log.Calls().empty());

    ASSERT_EQ(media->setConnectionVideoFrameObserver(connection, nullptr), 0U);
    (void)VRTCRawDataCallback(static_cast<IVRTCConnectionImpl *>(connection)->getHandle(), "u4", 1, &v);
    EXPECT_EQ(roomWatcher.log.Calls().size(), 1U) << "unset";
    connection->destroyConnection();
    engine->release();
}

struct CryptRow {
    const char *name;
    bool encrypt;
    uint32_t mediaKind;
    uint32_t growth;
    uint32_t length;
    uint32_t capacity;
    std::string seen;
    uint32_t lengthAfter;
};

const CryptRow kCryptRows[] = {
    {"audio frames are type 0", true, 0, 4, 100, 120, "encrypt(0,100,120)", 104},
    {"video frames are type 1", true, 1, 4, 100, 120, "encrypt(1,100,120)", 104},
    {"auxiliary video frames are type 1", true, 2, 4, 100, 120, "encrypt(1,100,120)", 104},
    {"a size filling the buffer is kept", true, 1, 20, 100, 120, "encrypt(1,100,120)", 120},
    {"a size beyond the buffer drops the frame", true, 1, 21, 100, 120, "encrypt(1,100,120)", 0},
    {"decryption writes the smaller size back", false, 0, 4, 100, 100, "decrypt(0,100)", 96},
};

class CryptBridge : public EngineTest, public ::testing::WithParamInterface<CryptRow> {};

TEST_P(CryptBridge, HandsTheFrameToTheObserverWithinItsBuffer)
{
    const CryptRow &row = GetParam();
    CallLog log;
    CryptWatcher watcher;
    watcher.growth = row.growth;
    watcher.log = &log;
    IVRTCEngine *engine = Engine();
    ASSERT_EQ(engine->getMediaEngine()->setEncDecryptFrameObserver(&watcher), 0U);
    RtcFrameCryptCallback encrypt = nullptr;
    RtcFrameCryptCallback decrypt = nullptr;
    getEncDecryptFrameCallbacks(&encrypt, &decrypt);
    ASSERT_NE(encrypt, nullptr);
    ASSERT_NE(decrypt, nullptr);

    std::vector<uint8_t> bytes(row.capacity);
    RtcFrameCryptParams params{bytes.data(), row.length, row.capacity};
    (row.encrypt ? encrypt : decrypt)(0, row.mediaKind, &params);
    EXPECT_EQ(log.Calls(), (std::vector<std::string>{row.seen}));
    EXPECT_EQ(params.length, row.lengthAfter);
    engine->release();
    setEncDecryptFrameCallbacks(nullptr, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Rows, CryptBridge, ::testing::ValuesIn(kCryptRows), RowNamer());

TEST_F(MediaEngine, ReplacedObserversAreNeverUsedAfterTheSetterReturns)
{
    IVRTCEngine *engine = Engine();
    IVRTCMediaEngine *media = engine->getMediaEngine();
    ASSERT_EQ(media->setEncDecryptFrameObserver(nullptr), 0U);
    RtcFrameCryptCallback encrypt = nullptr;
    RtcFrameCryptCallback decrypt = nullptr;
    getEncDecryptFrameCallbacks(&encrypt, &decrypt);
    const RtcRoomHandle room = DefaultHandle();

    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&, t] {
            MediaCtrlRawDataFrame v = Video(1);
            MediaCtrlRawDataFrame a = Audio();
            std::vector<uint8_t> bytes(64);
            while (!stop.load()) {
                for (uint32_t kind = 0; kind < 5; ++kind) {
                    (void)VRTCRawDataCallback(room, "u", kind, kind < 2 ? &v : &a);
                }
                RtcFrameCryptParams params{bytes.data(), 8, 64};
                encrypt(0, static_cast<uint32_t>(t % 2), &params);
            }
        });
    }
    std::vector<std::unique_ptr<VideoWatcher>> video;
    for (int i = 0; i < 200; ++i) {
        auto *audio = new AudioWatcher(nullptr);
        auto *crypt = new CryptWatcher();
        ASSERT_EQ(media->setAudioFrameObserver(audio), 0U);
        ASSERT_EQ(media->setEncDecryptFrameObserver(crypt), 0U);
        if (i % 20 == 0) {
            video.push_back(std::make_unique<VideoWatcher>(nullptr, "w", true, true));
            (void)media->setVideoFrameObserver(video.back().get());
        }
        // Replaced: destroyed at once, as an application may.
        ASSERT_EQ(media->setAudioFrameObserver(nullptr), 0U);
        ASSERT_EQ(media->setEncDecryptFrameObserver(nullptr), 0U);
        delete audio;
        delete crypt;
    }
    stop = true;
    for (std::thread &t : threads) {
        t.join();
    }
    engine->release();
    setEncDecryptFrameCallbacks(nullptr, nullptr);
}

}  // namespace
