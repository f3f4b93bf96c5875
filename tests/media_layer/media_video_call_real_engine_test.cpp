// A video call between two sessions A and B of one process over the real
// video engine and its own H.264 coder, in both net-adapt modes: A takes
// 320x180 I420 pictures from the application (external capture) with a
// frame number drawn into each, its layer's packets leave through SRTP and
// A's send function hands them to B's MEDIA_RecvPacket (and B's back to
// A's) through a wire thread. B's decoded pictures carry increasing numbers and stay close to the
// pictures pushed (PSNR against the pushed picture of the same number);
// with a seeded 5 % loss of A's RTP on the wire, pictures still arrive.
// The same pictures pushed as a screen share (media type 2) cross from A's
// data object to B's data decoder output.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <deque>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/process_threads.h"
#include "common/temp_dir.h"
#include "media_bus_env.h"
#include "media_event_sink.h"
#include "media_layer/common/media_api.h"
#include "media_layer/data/media_data.h"
#include "media_layer/common/media_log.h"
#include "media_layer/session/media_manager.h"
#include "media_layer/session/media_session.h"
#include "media_layer/common/media_types.h"
#include "media_layer/video/media_video.h"
#include "media_two_sessions.h"
#include "media_layer/video/media_video_decoder.h"
#include "media_layer/engine/media_video_engine.h"
#include "media_layer/stats/media_video_statistics.h"
#include "media_srtp_peer.h"
#include "video_engine/common/frame_number_code.h"

// Debian's x265 keeps about 1 KiB per opened encoder that its close does
// not free (the engine's hardware probe opens one while it lists its
// codecs); allocations of x265's allocator are not counted as leaks.
extern "C" __attribute__((visibility("default"), used)) const char *__lsan_default_suppressions()
{
    return "leak:x265_malloc\n";
}

namespace {

using media_test::MakeSrtpKey;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 180;
constexpr uint32_t kFrameBytes = kWidth * kHeight * 3 / 2;
constexpr uint32_t kLayerA = 3000;
constexpr uint32_t kSsrcStartB = 4000;
constexpr uint32_t kFrames = 60;
constexpr uint32_t kTickFrames = kFrames / 5;

// The wire between the sessions: like a network it hands packets over on a
// thread of its own (the engine calls the send function with its own locks
// held, and a receive entering the engine from there would take them in the
// other order). RTP of A's layer is dropped with the loss rate (a seeded
// generator, so a run is repeatable); heartbeats and RTCP always pass.
struct WirePacket {
    MediaSessionId to;
    MediaPacketType type;
    Bytes bytes;
};
struct Wire {
    std::mutex mutex;
    std::condition_variable queued;
    std::deque<WirePacket> queue;
    bool stop = false;
    std::map<MediaSessionId, MediaSessionId> peer;
    std::map<MediaSessionId, size_t> rtp;
    std::map<MediaSessionId, size_t> rtcp;
    // Bytes of every RTP-type packet put on the way to the peer.
    std::map<MediaSessionId, uint64_t> rtpBytes;
    size_t lost = 0;
    // Packets forwarded again with a sequence number already forwarded
    // (retransmissions of packets that did arrive).
    std::map<MediaSessionId, std::set<uint16_t>> forwardedSeqs;
    size_t duplicates = 0;
    double loss = 0.0;
    std::mt19937 random{20261215};
    // Synchronous: the send function itself calls the peer's
    // MEDIA_RecvPacket (after a short pause, as a send that blocks a
    // little), as an application that loops packets back in process does.
    bool synchronous = false;
};
Wire g_wire;

constexpr auto kSynchronousSendPause = std::chrono::milliseconds(1);

int32_t Forward(MediaSessionId session, MediaPacketType type, const uint8_t *data, uint32_t length)
{
    std::unique_lock<std::mutex> lock(g_wire.mutex);
    const auto peer = g_wire.peer.find(session);
    if (peer == g_wire.peer.end() || g_wire.stop) {
        return static_cast<int32_t>(length);  // the call is over
    }
    const bool rtpType = type == MEDIA_PACKET_VIDEO_RTP || type == MEDIA_PACKET_DATA_RTP;
    const bool heartbeat = rtpType && length >= 2 && data[1] == 96;
    if (rtpType && !heartbeat) {
        ++g_wire.rtp[session];
        if (g_wire.loss > 0.0 && std::uniform_real_distribution<double>(0.0, 1.0)(g_wire.random) < g_wire.loss) {
            ++g_wire.lost;
            return static_cast<int32_t>(length);
        }
        const auto seq = static_cast<uint16_t>(data[2] << 8 | data[3]);
        if (!g_wire.forwardedSeqs[session].insert(seq).second) {
            ++g_wire.duplicates;
        }
    } else if (type == MEDIA_PACKET_VIDEO_RTCP || type == MEDIA_PACKET_DATA_RTCP) {
        ++g_wire.rtcp[session];
    }
    if (rtpType) {
        g_wire.rtpBytes[session] += length;
    }
    if (g_wire.synchronous) {
        const MediaSessionId to = peer->second;
        lock.unlock();
        std::this_thread::sleep_for(kSynchronousSendPause);
        (void)MEDIA_RecvPacket(to, type, data, length);
        return static_cast<int32_t>(length);
    }
    g_wire.queue.push_back({peer->second, type, Bytes(data, data + length)});
    g_wire.queued.notify_one();
    return static_cast<int32_t>(length);
}

// The wire's thread: packets to the peer's MEDIA_RecvPacket in order until
// the wire stops (what is still queued then is dropped).
void DeliverPackets()
{
    std::unique_lock<std::mutex> lock(g_wire.mutex);
    while (true) {
        g_wire.queued.wait(lock, [] { return g_wire.stop || !g_wire.queue.empty(); });
        if (g_wire.stop) {
            g_wire.queue.clear();
            return;
        }
        WirePacket packet = std::move(g_wire.queue.front());
        g_wire.queue.pop_front();
        lock.unlock();
        (void)MEDIA_RecvPacket(packet.to, packet.type, packet.bytes.data(),
                               static_cast<uint32_t>(packet.bytes.size()));
        lock.lock();
    }
}

// A pushed picture: a gradient with a fine grain that both move with the
// number (so the coder has detail and motion to code), the number drawn
// over its top-left corner.
Bytes Picture(uint32_t number)
{
    Bytes p(kFrameBytes);
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) {
            const uint32_t u = x + 2 * number;
            const uint32_t grain = ((u * 2654435761U) ^ (y * 40503U)) >> 27;  // 0..31
            p[y * kWidth + x] = static_cast<uint8_t>(40 + (u % 160) / 2 + (y + number) % 90 + grain);
        }
    }
    const uint32_t chroma = kWidth * kHeight / 4;
    for (uint32_t i = 0; i < chroma; ++i) {
        const uint32_t x = i % (kWidth / 2);
        const uint32_t y = i / (kWidth / 2);
        p[kWidth * kHeight + i] = static_cast<uint8_t>(96 + (x + number) % 64);
        p[kWidth * kHeight + chroma + i] = static_cast<uint8_t>(160 - (y + number) % 64);
    }
    EXPECT_EQ(vme_engine::DrawFrameNumber(p.data(), kWidth, kWidth, kHeight, number), 0);
    return p;
}

// PSNR of two I420 pictures over all three planes.
double Psnr(const uint8_t *a, const uint8_t *b, size_t length)
{
    double sum = 0.0;
    for (size_t i = 0; i < length; ++i) {
        const double d = static_cast<double>(a[i]) - static_cast<double>(b[i]);
        sum += d * d;
    }
    if (sum == 0.0) {
        return 99.0;
    }
    return 10.0 * std::log10(255.0 * 255.0 * static_cast<double>(length) / sum);
}

// B's decoded pictures: number and PSNR against the pushed picture, in
// arrival order; pictures of another size or unreadable are counted.
struct Decoded {
    std::mutex mutex;
    std::condition_variable changed;
    std::map<uint32_t, Bytes> pushed;
    std::vector<uint32_t> numbers;
    std::vector<double> psnr;
    size_t unreadable = 0;
    size_t otherSize = 0;
};
Decoded g_decoded;

void OnDecodedFrame(MediaSessionId, MediaRawFrame *frame)
{
    if (frame == nullptr || frame->param.stVideoFrame.pcData == nullptr) {
        return;
    }
    const MediaVideoFrame &f = frame->param.stVideoFrame;
    std::lock_guard<std::mutex> lock(g_decoded.mutex);
    if (f.uiWidth != kWidth || f.uiHeight != kHeight || f.uiDataLen < kFrameBytes) {
        ++g_decoded.otherSize;
    } else {
        uint32_t number = 0;
        if (vme_engine::ReadFrameNumber(f.pcData, kWidth, kWidth, kHeight, &number) != 0) {
            ++g_decoded.unreadable;
        } else {
            g_decoded.numbers.push_back(number);
            const auto pushed = g_decoded.pushed.find(number);
            g_decoded.psnr.push_back(pushed != g_decoded.pushed.end() ? Psnr(pushed->second.data(), f.pcData, kFrameBytes)
                                                                      : 0.0);
        }
    }
    g_decoded.changed.notify_all();
}

// The numbers of the pushed pictures B did not show (" none" for none).
std::string NotShown(const std::vector<uint32_t> &numbers)
{
    std::string missing;
    for (uint32_t n = 1; n <= kFrames; ++n) {
        if (std::find(numbers.begin(), numbers.end(), n) == numbers.end()) {
            missing += " " + std::to_string(n);
        }
    }
    return missing.empty() ? " none" : missing;
}

struct CallCase {
    const char *name;
    uint32_t netAdaptMode;
    double loss;         // share of A's RTP the wire drops
    size_t minDecoded;   // of kFrames pictures pushed
    bool synchronousWire = false;
    size_t minShared = 0;  // the share's floor when it differs (0: minDecoded)
};

// A call that does not end within this time is stuck (a deadlock): the
// program aborts with a message instead of hanging (a run takes about
// 15 s, several times that on a loaded machine).
constexpr auto kCallTimeLimit = std::chrono::seconds(240);

class RealEngineVideoCallTest : public ::testing::TestWithParam<CallCase> {
protected:
    void SetUp() override
    {
        ASSERT_EQ(MediaVmeV(), MediaVmeVDefault()) << "the built-in table names the real engine";
        ASSERT_EQ(MediaLogInit(MEDIA_LOG_DEBUG, 16384, dir_.Join("rtc_media.log").c_str()), 0);
        MediaVideoSetEngineLoading(1);
        const MediaInitParam init{0, 1, "", GetParam().netAdaptMode};
        ASSERT_EQ(MEDIA_Init(&init), 0U);
        inited_ = true;
        ASSERT_EQ(VideoEngineLoaded(), 1U);
        {
            std::lock_guard<std::mutex> lock(g_wire.mutex);
            g_wire.loss = GetParam().loss;
            g_wire.synchronous = GetParam().synchronousWire;
            g_wire.stop = false;
        }
        wireThread_ = std::thread(&DeliverPackets);
    }
    void TearDown() override
    {
        EndCall();
        {
            std::lock_guard<std::mutex> lock(g_wire.mutex);
            g_wire.peer.clear();
            g_wire.stop = true;
            g_wire.queued.notify_one();
        }
        if (wireThread_.joinable()) {
            wireThread_.join();
        }
        if (inited_) {
            EXPECT_EQ(MEDIA_Uninit(), 0U);
        }
        EXPECT_EQ(dodada_test::ThreadsNamed("RTCV-EmptyPkt"), 0) << "no heartbeat thread outlives its session";
        MediaVideoSetEngineLoading(0);
        VideoStatisticsTimerOffForTest(false);
        (void)MediaLogExit();
        {
            std::lock_guard<std::mutex> lock(g_wire.mutex);
            g_wire.peer.clear();
            g_wire.rtp.clear();
            g_wire.rtcp.clear();
            g_wire.lost = 0;
            g_wire.forwardedSeqs.clear();
            g_wire.duplicates = 0;
            g_wire.loss = 0.0;
            g_wire.synchronous = false;
            g_wire.random.seed(20261215);
        }
        std::lock_guard<std::mutex> lock(g_decoded.mutex);
        g_decoded.pushed.clear();
        g_decoded.numbers.clear();
        g_decoded.psnr.clear();
        g_decoded.unreadable = 0;
        g_decoded.otherSize = 0;
    }

    // Ends the call: streams (unless closed), capture, then the sessions.
    // The streams close before the sessions go, as an application closes
    // them: the close stops each session's heartbeat thread.
    void EndCall()
    {
        if (!streamsClosed_) {
            CloseStreams();
        }
        if (a_ != 0) {
            (void)MEDIA_CloseCapture(a_, 0);
        }
        if (inited_) {
            Drain();
        }
        {
            std::lock_guard<std::mutex> lock(g_wire.mutex);
            g_wire.peer.clear();
        }
        for (MediaSessionId id : {a_, b_}) {
            if (id != 0) {
                (void)MEDIA_DeleteSession(id);
            }
        }
        a_ = 0;
        b_ = 0;
        streamsClosed_ = false;
    }

    void CloseStreams()
    {
        streamsClosed_ = true;
        for (MediaSessionId id : {a_, b_}) {
            if (id != 0) {
                EXPECT_EQ(MEDIA_CloseStream(id, MEDIA_STREAM_VIDEO), 0U);
                EXPECT_EQ(MEDIA_CloseStream(id, MEDIA_STREAM_DATA), 0U);
            }
        }
    }

    static MediaChanParam Chan(uint32_t ssrcStart, const MediaSrtpKeyParam &send, const MediaSrtpKeyParam &recv,
                               MediaStreamType type = MEDIA_STREAM_VIDEO)
    {
        MediaChanParam chan{};
        chan.enMediaType = type;
        chan.uiBandwidth = 800;
        chan.pfnSendPktCb = &Forward;
        chan.bEncrypted = 1;
        chan.stSrtpParam.stSendKey = send;
        chan.stSrtpParam.stRecvKey = recv;
        MediaVideoChanParam &v = chan.chan.stVideoChanParam;
        v.astEncParamsArry[0] = type == MEDIA_STREAM_DATA ? MediaVideoCodecParam{0, 106, kWidth, kHeight, 15}
                                                          : MediaVideoCodecParam{0, 106, 0, 0, 0};
        v.usEncPtNum = 1;
        v.astDecParamsArry[0] = MediaVideoCodecParam{0, 106, 0, 0, 0};
        v.usDecPtNum = 1;
        v.stSvcSendSsrcRange = MediaSsrcRange{ssrcStart, ssrcStart + 9};
        return chan;
    }
    static CRTCVideo *VideoOf(MediaSessionId id)
    {
        MediaRef media(MediaManager().GetMedia(id));
        return media ? dynamic_cast<CRTCVideo *>(media->Video()) : nullptr;
    }
    static CRTCData *DataOf(MediaSessionId id)
    {
        MediaRef media(MediaManager().GetMedia(id));
        return media ? dynamic_cast<CRTCData *>(media->Data()) : nullptr;
    }
    void Drain() { ASSERT_EQ(MediaMsgDrain(MEDIA_MSG_THREAD_VIDEO, 30000), 0); }
    std::string Log() { return dodada_test::ReadFileText(dir_.Join("rtc_media.log")); }

    // A sends a 320x180 layer fed by external capture, B watches it.
    void StartCall()
    {
        ASSERT_EQ(MEDIA_CreateSession(&a_), 0U);
        ASSERT_EQ(MEDIA_CreateSession(&b_), 0U);
        {
            std::lock_guard<std::mutex> lock(g_wire.mutex);
            g_wire.peer[a_] = b_;
            g_wire.peer[b_] = a_;
        }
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

        const MediaSrtpKeyParam keyAB =
            MakeSrtpKey(MEDIA_SRTP_SUITE_AES_CM_128_HMAC_SHA1_80, MEDIA_SRTP_SECURITY_ENCRYPT_AUTH, 5);
        const MediaSrtpKeyParam keyBA =
            MakeSrtpKey(MEDIA_SRTP_SUITE_AES_CM_128_HMAC_SHA1_80, MEDIA_SRTP_SECURITY_ENCRYPT_AUTH, 77);
        MediaChanParam chanA = Chan(kLayerA, keyAB, keyBA);
        MediaChanParam chanB = Chan(kSsrcStartB, keyBA, keyAB);
        ASSERT_EQ(MEDIA_OpenStream(a_, &chanA), 0U);
        ASSERT_EQ(MEDIA_OpenStream(b_, &chanB), 0U);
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

        CRTCVideoUpStream *up = VideoOf(a_)->UpStreamSlot(0);
        ASSERT_EQ(up->Ssrc(), kLayerA);
        ASSERT_EQ(up->IsEncoderStarted(), 1U);
        ASSERT_EQ(up->CaptureConnected(), 1U) << "the external capture feeds the layer";
        CRTCVideoDownStream *watched = VideoOf(b_)->FindDownStream(kLayerA);
        ASSERT_NE(watched, nullptr);
        ASSERT_EQ(watched->IsDecoderStarted(), 1U);
    }

    // A shares a 320x180 screen (the share's external capture), B watches
    // it; the camera streams are open too (they make the session's SRTP),
    // with no layer.
    void StartShare()
    {
        ASSERT_EQ(MEDIA_CreateSession(&a_), 0U);
        ASSERT_EQ(MEDIA_CreateSession(&b_), 0U);
        {
            std::lock_guard<std::mutex> lock(g_wire.mutex);
            g_wire.peer[a_] = b_;
            g_wire.peer[b_] = a_;
        }
        const MediaSrtpKeyParam keyAB =
            MakeSrtpKey(MEDIA_SRTP_SUITE_AES_CM_128_HMAC_SHA1_80, MEDIA_SRTP_SECURITY_ENCRYPT_AUTH, 5);
        const MediaSrtpKeyParam keyBA =
            MakeSrtpKey(MEDIA_SRTP_SUITE_AES_CM_128_HMAC_SHA1_80, MEDIA_SRTP_SECURITY_ENCRYPT_AUTH, 77);
        MediaChanParam videoA = Chan(kLayerA + 100, keyAB, keyBA);
        MediaChanParam videoB = Chan(kSsrcStartB + 100, keyBA, keyAB);
        ASSERT_EQ(MEDIA_OpenStream(a_, &videoA), 0U);
        ASSERT_EQ(MEDIA_OpenStream(b_, &videoB), 0U);
        MediaChanParam shareA = Chan(kLayerA, keyAB, keyBA, MEDIA_STREAM_DATA);
        MediaChanParam shareB = Chan(kSsrcStartB, keyBA, keyAB, MEDIA_STREAM_DATA);
        ASSERT_EQ(MEDIA_OpenStream(a_, &shareA), 0U);
        ASSERT_EQ(MEDIA_OpenStream(b_, &shareB), 0U);
        Drain();
        ASSERT_NE(DataOf(a_), nullptr);
        ASSERT_NE(DataOf(b_), nullptr);
        MediaVideoCaps caps{};
        caps.uiSessionID = b_;
        caps.uiParamMask = VIDEOCAPS_DATA_CALLBACKS_MASK;
        caps.stDataCallbacks.uiParamMask = DATA_CBK_DECODE_OUTPUT_MASK;
        caps.stDataCallbacks.uiExtDataFormat = VIDEO_DECODER_FORMAT_I420;
        caps.stDataCallbacks.pfnDecoderOutput = &OnDecodedFrame;
        ASSERT_EQ(MEDIA_SetVideoCaps(&caps), 0U);

        MediaVideoUpStreamParam up{};
        up.uiParamMask = MEDIA_VIDEO_UP_STREAM_INFO_MASK;
        up.stUpStreamInfo.stUpStreamTbl.uiTableNum = 1;
        MediaSvcResolution &entry = up.stUpStreamInfo.stUpStreamTbl.astSvcResolutionTable[0];
        entry.uiSsrc = kLayerA;
        entry.usWidth = kWidth;
        entry.usHeight = kHeight;
        entry.usBandwidth = 600;
        entry.ulFramerate = 15;
        MediaStreamUpdateParam share{MEDIA_STREAM_DIR_UP, MEDIA_STREAM_DATA, &up};
        ASSERT_EQ(MEDIA_UpdateStream(a_, &share), 0U);
        auto down = std::make_unique<MediaVideoDownStreamParam>();
        down->uiStreamNum = 1;
        down->stDownStream[0].ulLable = kLayerA;
        down->stDownStream[0].ulWidth = kWidth;
        down->stDownStream[0].ulHeight = kHeight;
        MediaStreamUpdateParam watch{MEDIA_STREAM_DIR_DOWN, MEDIA_STREAM_DATA, down.get()};
        ASSERT_EQ(MEDIA_UpdateStream(b_, &watch), 0U);
        Drain();

        CRTCVideoUpStream *upStream = DataOf(a_)->UpStream();
        ASSERT_EQ(upStream->Ssrc(), kLayerA);
        ASSERT_EQ(upStream->IsEncoderStarted(), 1U);
        ASSERT_EQ(upStream->CaptureConnected(), 1U) << "the share's capture feeds the encoder";
        ASSERT_EQ(DataOf(b_)->DownStream()->Ssrc(), kLayerA);
        ASSERT_EQ(DataOf(b_)->DownStream()->IsDecoderStarted(), 1U);
    }

    // Pushes the numbered pictures at the layer's frame rate (the encoder
    // keeps its rate by dropping pictures that come faster); with stop,
    // until it is set. With ticks, every kTickFrames-th picture is followed
    // by a statistics tick of both sessions' video objects.
    void PushPictures(uint32_t mediaType = MEDIA_STREAM_VIDEO, const std::atomic<bool> *stop = nullptr,
                      bool ticks = false)
    {
        for (uint32_t n = 1; n <= kFrames && (stop == nullptr || !stop->load()); ++n) {
            if (ticks && n % kTickFrames == 0) {
                for (MediaSessionId id : {a_, b_}) {
                    ASSERT_EQ(VideoOf(id)->VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_INSPECT, 0, 0, nullptr, 0), 0U);
                }
            }
            Bytes picture = Picture(n);
            {
                std::lock_guard<std::mutex> lock(g_decoded.mutex);
                g_decoded.pushed[n] = picture;
            }
            const uint32_t taken = media_test::CaptureI420(a_, mediaType, picture.data(), kWidth, kHeight);
            if (stop == nullptr) {
                ASSERT_EQ(taken, 0U) << "picture " << n;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1000 / 15));
        }
    }

    // Waits (bounded) until B decoded at least count pictures.
    void WaitForDecoded(size_t count)
    {
        std::unique_lock<std::mutex> lock(g_decoded.mutex);
        (void)g_decoded.changed.wait_for(lock, std::chrono::seconds(30),
                                         [&] { return g_decoded.numbers.size() >= count; });
    }

    // Waits (bounded) until B decoded a picture numbered at least last or
    // no picture came for a while.
    void WaitForPictures(uint32_t last)
    {
        std::unique_lock<std::mutex> lock(g_decoded.mutex);
        size_t seen = g_decoded.numbers.size();
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < give_up) {
            if (!g_decoded.numbers.empty() && g_decoded.numbers.back() >= last) {
                return;
            }
            if (!g_decoded.changed.wait_for(lock, std::chrono::seconds(5),
                                            [&] { return g_decoded.numbers.size() != seen; })) {
                return;
            }
            seen = g_decoded.numbers.size();
        }
    }

    // Aborts the program when the test has not ended in time.
    class Watchdog {
    public:
        Watchdog()
            : thread_([this] {
                  std::unique_lock<std::mutex> lock(mutex_);
                  if (!ended_.wait_for(lock, kCallTimeLimit, [this] { return done_; })) {
                      std::fprintf(stderr, "the call did not end within %lld s: stuck (a deadlock)\n",
                                   static_cast<long long>(kCallTimeLimit.count()));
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
            ended_.notify_all();
            thread_.join();
        }

    private:
        std::mutex mutex_;
        std::condition_variable ended_;
        bool done_ = false;
        std::thread thread_;
    };

    // The statistics of the call's last UI report (4th tick) and its dot
    // data (5th tick), taken while the pictures flowed: A reports its layer,
    // B the layer it receives, both at the call's size and with rates; with
    // the seeded loss B's dot data (the worst of its period) reports a loss.
    void CheckStatistics()
    {
        for (uint32_t id : {static_cast<uint32_t>(RTC_MEDIA_NTF_V_UISTATS),
                            static_cast<uint32_t>(RTC_MEDIA_NTF_V_DOTDATA)}) {
            SCOPED_TRACE(id);
            std::map<MediaSessionId, size_t> reports;
            std::map<MediaSessionId, std::unique_ptr<SvcVideoDotdata>> last;
            for (const auto &e : sink_.Of(id)) {
                ASSERT_EQ(e.payload.size(), sizeof(SvcVideoDotdata));
                ++reports[e.sessionId];
                last[e.sessionId] = std::make_unique<SvcVideoDotdata>(e.As<SvcVideoDotdata>());
            }
            uint64_t bytesToB = 0;
            {
                std::lock_guard<std::mutex> lock(g_wire.mutex);
                bytesToB = g_wire.rtpBytes[a_];
            }
            const size_t expected = id == RTC_MEDIA_NTF_V_UISTATS ? 2U : 1U;
            ASSERT_EQ(reports[a_], expected);
            ASSERT_EQ(reports[b_], expected);
            const SvcVideoDotdata &a = *last[a_];
            const SvcVideoDotdata &b = *last[b_];
            ASSERT_EQ(a.encCount, 1U);
            EXPECT_EQ(a.decCount, 0U);
            EXPECT_EQ(a.enc[0].ssrc, kLayerA);
            EXPECT_EQ(a.enc[0].actW, kWidth);
            EXPECT_EQ(a.enc[0].actH, kHeight);
            EXPECT_GT(a.enc[0].bitrate, 0U);
            EXPECT_GT(a.enc[0].BytesSent, 0U) << "bytes sent in the period";
            EXPECT_EQ(b.encCount, 0U);
            ASSERT_EQ(b.decCount, 1U);
            const VideoDecDotdataStatistics &d = b.dec[0];
            std::printf("[ figures  ] %s report %u of B: %ux%u, %u fps, %u kbit/s, %llu bytes, loss %u (mean %u)\n",
                        GetParam().name, id, d.actW, d.actH, d.DecFrameRate, d.bitrate,
                        static_cast<unsigned long long>(d.RcvBytes), d.PktLoss, d.usMeanPktLoss);
            EXPECT_EQ(d.ssrc, kLayerA);
            EXPECT_EQ(d.actW, kWidth);
            EXPECT_EQ(d.actH, kHeight);
            EXPECT_GT(d.DecFrameRate, 0U);
            EXPECT_GT(d.bitrate, 0U);
            // Received in the report's period: some, and no more than the
            // wire carried from A in the whole call.
            EXPECT_GT(d.RcvBytes, 0U);
            EXPECT_LE(d.RcvBytes, bytesToB);
            if (GetParam().loss > 0.0 && id == RTC_MEDIA_NTF_V_DOTDATA) {
                EXPECT_GT(d.PktLoss, 0U) << "the seeded loss reported";
            }
        }
    }

    Watchdog watchdog_;
    media_test::EventSink sink_;
    dodada_test::TempDir dir_{"media_video_call_real"};
    MediaSessionId a_ = 0;
    MediaSessionId b_ = 0;
    bool inited_ = false;
    bool streamsClosed_ = false;
    std::thread wireThread_;
};

TEST_P(RealEngineVideoCallTest, NumberedPicturesCrossFromAToB)
{
    // The statistics tick with the pictures (five ticks: UI reports on the
    // 2nd and 4th, the dot data on the 5th).
    VideoStatisticsTimerOffForTest(true);
    StartCall();
    if (HasFatalFailure()) {
        return;
    }
    PushPictures(MEDIA_STREAM_VIDEO, nullptr, true);
    WaitForPictures(kFrames);
    Drain();
    std::vector<uint32_t> numbers;
    std::vector<double> psnr;
    size_t unreadable = 0;
    size_t otherSize = 0;
    {
        std::lock_guard<std::mutex> lock(g_decoded.mutex);
        numbers = g_decoded.numbers;
        psnr = g_decoded.psnr;
        unreadable = g_decoded.unreadable;
        otherSize = g_decoded.otherSize;
    }
    size_t rtpA = 0;
    size_t rtcpB = 0;
    size_t lost = 0;
    size_t duplicates = 0;
    {
        std::lock_guard<std::mutex> lock(g_wire.mutex);
        rtpA = g_wire.rtp[a_];
        rtcpB = g_wire.rtcp[b_];
        lost = g_wire.lost;
        duplicates = g_wire.duplicates;
    }
    const double minPsnr = psnr.empty() ? 0.0 : *std::min_element(psnr.begin(), psnr.end());
    double meanPsnr = 0.0;
    for (double p : psnr) {
        meanPsnr += p;
    }
    meanPsnr = psnr.empty() ? 0.0 : meanPsnr / static_cast<double>(psnr.size());
    const std::string missing = NotShown(numbers);
    RecordProperty("decoded", std::to_string(numbers.size()));
    RecordProperty("psnr_min", std::to_string(minPsnr));
    std::printf("[ figures  ] %s: A sent %zu RTP (%zu lost, %zu again), B sent %zu RTCP; B decoded %zu of %u "
                "(unreadable %zu), PSNR min %.2f mean %.2f dB; not shown:%s\n",
                GetParam().name, rtpA, lost, duplicates, rtcpB, numbers.size(), kFrames, unreadable, minPsnr,
                meanPsnr, missing.c_str());

    ASSERT_GT(rtpA, 0U) << "A's layer put RTP on the wire";
    EXPECT_EQ(VideoOf(a_)->PacketCounts().rtpDropped, 0U);
    // A packet sent again after it arrived is a replay to SRTP; nothing
    // else is refused.
    EXPECT_LE(VideoOf(b_)->PacketCounts().recvRtpDropped, duplicates);
    EXPECT_GT(rtcpB, 0U) << "B reports about the stream it receives";
    if (GetParam().loss > 0.0) {
        EXPECT_GT(lost, 0U);
    }

    ASSERT_GE(numbers.size(), GetParam().minDecoded);
    for (size_t i = 1; i < numbers.size(); ++i) {
        EXPECT_GT(numbers[i], numbers[i - 1]) << "picture " << i << " of B";
    }
    EXPECT_EQ(otherSize, 0U);
    EXPECT_EQ(unreadable, 0U) << "only whole pictures are shown";
    // Measured over runs with and without loss: minimum 34.1 to 38.7 dB,
    // mean 42.6 to 44.7 dB at 600 kbit/s; the floor leaves 4 dB.
    EXPECT_GE(minPsnr, 30.0);

    CheckStatistics();
}

// The share: the same pictures through A's data object reach B's data
// decoder output, in order and close to what was pushed (measured in
// RTP-stack mode: 48 to 52 of 60, PSNR minimum 36.4 dB; in the engine's own
// network adaptation 52 to 57, PSNR minimum 37.0 dB, its RTP under the
// share's SSRC: under one it drew itself A's data object dropped it all).
TEST_P(RealEngineVideoCallTest, ScreenShareCrossesFromAToB)
{
    StartShare();
    if (HasFatalFailure()) {
        return;
    }
    PushPictures(MEDIA_STREAM_DATA);
    WaitForPictures(kFrames - 5);
    std::vector<uint32_t> numbers;
    std::vector<double> psnr;
    size_t unreadable = 0;
    {
        std::lock_guard<std::mutex> lock(g_decoded.mutex);
        numbers = g_decoded.numbers;
        psnr = g_decoded.psnr;
        unreadable = g_decoded.unreadable;
    }
    size_t rtpA = 0;
    size_t lost = 0;
    {
        std::lock_guard<std::mutex> lock(g_wire.mutex);
        rtpA = g_wire.rtp[a_];
        lost = g_wire.lost;
    }
    const double minPsnr = psnr.empty() ? 0.0 : *std::min_element(psnr.begin(), psnr.end());
    std::printf("[ figures  ] share %s: A sent %zu RTP (%zu lost); B decoded %zu of %u, PSNR min %.2f dB; "
                "not shown:%s\n",
                GetParam().name, rtpA, lost, numbers.size(), kFrames, minPsnr, NotShown(numbers).c_str());
    ASSERT_GT(rtpA, 0U);
    EXPECT_EQ(DataOf(a_)->PacketCounts().rtpDropped, 0U);
    ASSERT_GE(numbers.size(), GetParam().minShared != 0 ? GetParam().minShared : GetParam().minDecoded);
    for (size_t i = 1; i < numbers.size(); ++i) {
        EXPECT_GT(numbers[i], numbers[i - 1]) << "picture " << i << " of B";
    }
    EXPECT_EQ(unreadable, 0U);
    EXPECT_GE(minPsnr, 30.0);
}

// Net-adapt mode 1 (the RTP stack carries the layer) passes most pictures
// (measured 44 to 55 of 60 on a clean wire, 45 to 47 with 5 % loss, while
// the layer started at up to 1536 kbit/s; 37 of 60 clean and with 5 % loss
// since it starts at the call's start rate of 200 kbit/s, where the encoder
// skips every other picture from the 17th until the estimate has risen; in
// a cold CI run on two busy cores the skipping began at the 3rd picture,
// 29 of 60, so the clean floor is the lossy one's, 24).
// Mode 0 (the engine's own network adaptation, sending from the codec's
// start bit rate until the first TMMBR) passed all 60 in each of 20 runs;
// its floor of 54 leaves 10 % for a loaded machine. The share in mode 0
// loses 3 to 8 of the first 20 pictures: a data channel's traffic shaping
// drops the next picture whenever more than one waits to be sent, as after
// the first key frame while the rate is still low; its floor is 45.
INSTANTIATE_TEST_SUITE_P(NetAdaptModes, RealEngineVideoCallTest,
                         ::testing::Values(CallCase{"Mode1Clean", 1, 0.0, kFrames * 2 / 5},
                                           CallCase{"Mode1Loss5", 1, 0.05, kFrames * 2 / 5},
                                           CallCase{"Mode0Clean", 0, 0.0, kFrames * 9 / 10, false, kFrames * 3 / 4}),
                         [](const ::testing::TestParamInfo<CallCase> &info) { return std::string(info.param.name); });

// The wire calls the peer's MEDIA_RecvPacket from inside the send
// function, as an application looping packets back in process does, and
// the streams close while pictures still flow: a close waits for what the
// connection is doing, while the connection's own thread is inside the send
// function and the receive it makes enters the engine. The pictures cross
// and the call ends (the watchdog aborts a stuck call).
class SynchronousWireCallTest : public RealEngineVideoCallTest {};

TEST_P(SynchronousWireCallTest, StreamsCloseWhilePicturesFlow)
{
    // Each call closes at one moment of the traffic; a few calls make a
    // close during a send likely.
    constexpr int kCalls = 3;
    for (int call = 0; call < kCalls; ++call) {
        StartCall();
        if (HasFatalFailure()) {
            return;
        }
        std::atomic<bool> stop{false};
        std::thread pusher([&] { PushPictures(MEDIA_STREAM_VIDEO, &stop); });
        WaitForDecoded(GetParam().minDecoded);
        CloseStreams();
        stop = true;
        pusher.join();
        std::vector<uint32_t> numbers;
        {
            std::lock_guard<std::mutex> lock(g_decoded.mutex);
            numbers = g_decoded.numbers;
        }
        std::printf("[ figures  ] %s call %d: B decoded %zu pictures before the close\n", GetParam().name, call,
                    numbers.size());
        EXPECT_GE(numbers.size(), GetParam().minDecoded) << "call " << call;
        for (size_t i = 1; i < numbers.size(); ++i) {
            EXPECT_GT(numbers[i], numbers[i - 1]) << "picture " << i << " of B";
        }
        EndCall();
        // What the ended call's decoder still delivered is not the next call's.
        std::lock_guard<std::mutex> lock(g_decoded.mutex);
        g_decoded.numbers.clear();
        g_decoded.psnr.clear();
    }
}

// In mode 1 the close waits for the connection's thread; in mode 0 for the
// encoder channel's own sending thread, which calls the send function with
// the sender's lock held.
INSTANTIATE_TEST_SUITE_P(NetAdaptModes, SynchronousWireCallTest,
                         ::testing::Values(CallCase{"Mode1", 1, 0.0, 10, true}, CallCase{"Mode0", 0, 0.0, 10, true}),
                         [](const ::testing::TestParamInfo<CallCase> &info) { return std::string(info.param.name); });

}  // namespace
