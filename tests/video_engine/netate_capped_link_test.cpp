// Two ends over real UDP sockets on 127.0.0.1 through the seeded UDP
// forwarder of the impairment library, in real time: end A's camera thread
// feeds a generated clip to the software H.264 encoder wrapper (libx264
// behind its codec table), whose images go into A's send context; A's and
// B's sending, receiving and decoding threads move RTP and RTCP through the
// forwarder. The encoder follows the rate and key-frame requests that A's
// receive context hands out from B's feedback.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "netate_context_fixture.h"
#include "netate_udp_end.h"
#include "netate_wire_units.h"
#include "udp_forwarder.h"
#include "video_engine/coding/codecs/h264/h264_encoder.h"
#include "video_engine/netate/netate_rtcp_ops.h"
#include "x264_encoder_codec.h"

namespace vme_test {
namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kClipFrames = 60;

using Clock = std::chrono::steady_clock;

uint32_t MsSince(Clock::time_point start)
{
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

const std::vector<uint8_t> &Clip()
{
    static const std::vector<uint8_t> clip = [] {
        dodada_scratch::ScratchDir dir("netate_capped_clip");
        return dodada_fixture::MakeI420Clip(dir.Path(), "mandelbrot", kWidth, kHeight, kClipFrames);
    }();
    return clip;
}

bool HasIdr(const Bytes &frame)
{
    for (size_t i = 0; i + 3 < frame.size(); ++i) {
        if (frame[i] == 0 && frame[i + 1] == 0 && frame[i + 2] == 1 && (frame[i + 3] & 0x1F) == 5) {
            return true;
        }
    }
    return false;
}

// The contexts' clock follows the monotonic clock (one writer).
class TickThread {
public:
    TickThread() : start_(Clock::now())
    {
        FakeNow() = kBase;
        thread_ = std::thread([this] {
            while (running_.load()) {
                FakeNow() = kBase + MsSince(start_);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    ~TickThread()
    {
        running_ = false;
        thread_.join();
    }

private:
    static constexpr uint32_t kBase = 500000;
    Clock::time_point start_;
    std::atomic<bool> running_{true};
    std::thread thread_;
};

// One end: a linked send and receive context, its socket, and its sending
// and receiving threads; B also pulls frames on a decoding thread.
class End {
public:
    // tmmbr: the end asks for its peer's rate with TMMBR and follows the
    // peer's TMMBR (else NetAPP reports carry the receive side's state).
    End(uint32_t curbw, uint32_t maxbw, bool tmmbr = true)
    {
        VME_V_NETATE_RECV_PARAMS_STRU r = RecvParams(1, VME_V_PROTECT_NACK, 96);
        r.firMode = 1;
        r.curBR = curbw;
        r.maxBR = maxbw;
        VME_V_NETATE_SEND_PARAMS_STRU p = SendParams(1, VME_V_PROTECT_NACK, 0);
        p.localRtpSSRC = pair.send->uiSsrc;
        p.localRtcpSSRC = pair.send->uiSsrc;
        p.bEnableTMMBR = tmmbr ? 1 : 0;
        p.bEnableARS = 1;
        p.bECAutoCtrl = 1;
        p.curbw = curbw;
        p.uiMaxBandWidth = maxbw;
        p.scopeList[0] = {kWidth, kHeight, 5, 15, 100, maxbw};
        EXPECT_EQ(VME_V_NetATE_SetSendParams(pair.send, &p), 0);
        EXPECT_EQ(VME_V_NetATE_SetRecvParams(pair.recv, &r), 0);
        // Room for a retransmission on a loaded machine.
        EXPECT_EQ(VME_V_NetATE_SetJBParam(pair.recv, 300, 800), 0);
        EXPECT_EQ(VME_V_NetATE_EnableRTCP(pair.send, 1), 0);
        EXPECT_EQ(VME_V_NetATE_SetRTCPCName(pair.send, "VME-video"), 0);
        EXPECT_EQ(VME_V_NetATE_SetFirRespondInterval(pair.send, 1000), 0);
    }
    ~End() { Stop(); }
    End(const End &) = delete;
    End &operator=(const End &) = delete;

    void Start(uint16_t forwarderPort, bool decode)
    {
        port_ = forwarderPort;
        threads_.emplace_back([this] { SendLoop(); });
        threads_.emplace_back([this] { ReceiveLoop(); });
        if (decode) {
            threads_.emplace_back([this] { DecodeLoop(); });
        }
    }
    void Stop()
    {
        running_ = false;
        for (std::thread &t : threads_) {
            t.join();
        }
        threads_.clear();
    }
    // The decoder state of the stream (from its first SPS), 0 until known.
    std::atomic<int32_t> decoderState{0};
    // Sends a datagram the way the sending thread does.
    void SendRaw(const Bytes &datagram) { socket.SendToPort(port_, datagram); }

    // Frames pulled so far, each with its pull time (ms since the epoch of
    // the steady clock).
    std::vector<std::pair<uint32_t, bool>> Frames()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return frames_;
    }

    ContextPair pair;
    UdpEnd socket;

private:
    void SendLoop()
    {
        uint8_t buffer[kRtcpMaxDatagram];
        while (running_.load()) {
            bool sent = false;
            for (int i = 0; i < 64; ++i) {
                uint32_t length = 0;
                (void)VME_V_NetATE_Send_GetRTP(pair.send, buffer, &length);
                if (length == 0) {
                    break;
                }
                socket.SendToPort(port_, Bytes(buffer, buffer + length));
                sent = true;
            }
            uint32_t length = 0;
            (void)VME_V_NetATE_Send_GetRTCP(pair.send, buffer, sizeof(buffer), &length);
            if (length != 0) {
                socket.SendToPort(port_, Bytes(buffer, buffer + length));
            }
            if (!sent) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
    }
    void ReceiveLoop()
    {
        while (running_.load()) {
            socket.Wait(5);
            for (const Bytes &d : socket.Receive()) {
                // RTP and RTCP share the socket; an RTCP packet type is 200..206.
                if (d.size() >= 2 && d[1] >= 200 && d[1] <= 206) {
                    (void)VME_V_NetATE_Recv_PutRTCP(pair.recv, d.data(), static_cast<uint32_t>(d.size()));
                } else if (d.size() >= 12) {
                    (void)VME_V_NetATE_Recv_PutRTP(pair.recv, d.data(), static_cast<uint32_t>(d.size()),
                                                   FakeNow().load());
                }
            }
        }
    }
    void DecodeLoop()
    {
        const auto epoch = Clock::time_point{};
        while (running_.load()) {
            std::vector<RecvFrame> pulled;
            PullRecvFrames(pair.recv, decoderState.load(), 20, &pulled);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                for (const RecvFrame &f : pulled) {
                    frames_.emplace_back(MsSince(epoch), HasIdr(f.data));
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    uint16_t port_ = 0;
    std::atomic<bool> running_{true};
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::vector<std::pair<uint32_t, bool>> frames_;
};

// End A's camera and encoder: the wrapper over libx264, its rate and frame
// rate following the encoder settings A's receive context hands out, a key
// frame after each key-frame request.
class Camera : public vme_engine::EncodedImageCallback {
public:
    // receiver: the end whose decoder state follows the stream's SPS.
    Camera(End &end, End &receiver, uint32_t startKbit) : end_(end), receiver_(receiver), kbit_(startKbit)
    {
        end.pair.recv->pOwner = this;
        end.pair.recv->pfnSetEncSetting = OnSettings;
        end.pair.recv->pfnRequestKeyFrame = OnKeyRequest;
        encoder_.RegisterEncodeCompleteCallback(this);
        vme_engine::VideoCodec s{};
        s.codecType = vme_engine::kVideoCodecH264;
        s.width = kWidth;
        s.height = kHeight;
        s.startBitrate = startKbit;
        s.maxBitrate = 4000;
        s.maxFramerate = 30;
        s.codecSpecific.H264.profile = 66;
        s.codecSpecific.H264.keyFrameInterval = 0;
        s.codecSpecific.H264.usMaxWidth = kWidth;
        s.codecSpecific.H264.usMaxHeight = kHeight;
        s.codecSpecific.H264.peakRatio = 1.0F;
        EXPECT_EQ(encoder_.InitEncode(s, 1, 1200, 0), 0);
    }
    ~Camera() override
    {
        Stop();
        encoder_.Release();
    }
    Camera(const Camera &) = delete;
    Camera &operator=(const Camera &) = delete;

    void Start()
    {
        thread_ = std::thread([this] { Run(); });
    }
    void Stop()
    {
        running_ = false;
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    // The times (ms since start) of the key-frame requests received.
    std::vector<uint32_t> KeyRequests()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return keyRequests_;
    }
    int32_t EncoderKbit() { return codec_.Bitrate(); }
    uint64_t Frames() const { return frames_.load(); }
    uint64_t EncodedBytes() const { return bytes_.load(); }

    int32_t Encoded(vme_engine::EncodedImage &image, const void *, const void *) override
    {
        VME_V_NETATE_FRAME_INFO_STRU info{};
        info.frameType = image._frameType == vme_engine::kKeyFrame ? 3 : 1;
        info.timeStamp = image._timeStamp;
        info.width = image._encodedWidth;
        info.height = image._encodedHeight;
        if (info.frameType == 3) {
            receiver_.decoderState = WireDecoderState(1, Bytes(image._buffer, image._buffer + image._length));
        }
        int32_t drop = 0;
        (void)VME_V_NetATE_Send_PutFrame(end_.pair.send, image._buffer, image._length, &info, 0, &drop);
        frames_++;
        bytes_ += image._length;
        return 0;
    }
    int32_t FrameEncodedNotify(uint32_t) override { return 0; }
    int32_t EncodeFinishedNotify() override { return 0; }

private:
    static int32_t OnSettings(void *owner, const VME_V_NETATE_ENC_SETTING_STRU *setting, uint32_t)
    {
        auto *self = static_cast<Camera *>(owner);
        std::lock_guard<std::mutex> lock(self->mutex_);
        if (setting->iEncBitrate > 0) {
            self->kbit_ = static_cast<uint32_t>(setting->iEncBitrate);
        }
        if (setting->frameRate > 0) {
            self->fps_ = static_cast<uint32_t>(setting->frameRate);
        }
        self->changed_ = true;
        return 0;
    }
    static int32_t OnKeyRequest(void *owner)
    {
        auto *self = static_cast<Camera *>(owner);
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->keyRequests_.push_back(MsSince(self->start_));
        self->keyPending_ = true;
        return 0;
    }

    void Run()
    {
        const std::vector<uint8_t> &clip = Clip();
        const size_t frameBytes = static_cast<size_t>(kWidth) * kHeight * 3 / 2;
        std::vector<uint8_t> picture(frameBytes);
        uint32_t index = 0;
        auto next = Clock::now();
        while (running_.load()) {
            vme_engine::VideoFrameType type = vme_engine::kDeltaFrame;
            uint32_t fps = 15;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (changed_) {
                    (void)encoder_.SetRates(kbit_, fps_);
                    changed_ = false;
                }
                fps = std::clamp<uint32_t>(fps_, 1, 30);
                if (keyPending_) {
                    type = vme_engine::kKeyFrame;
                    keyPending_ = false;
                }
            }
            std::copy_n(clip.begin() + static_cast<std::ptrdiff_t>(frameBytes * (index % kClipFrames)), frameBytes,
                        picture.begin());
            vme_engine::RawImage image;
            image._width = kWidth;
            image._height = kHeight;
            image._timeStamp = index * 6000;
            image._buffer = picture.data();
            image._length = static_cast<uint32_t>(frameBytes);
            image._size = static_cast<uint32_t>(frameBytes);
            (void)encoder_.Encode(image, nullptr, type, 0);
            ++index;
            next += std::chrono::milliseconds(1000 / fps);
            std::this_thread::sleep_until(next);
            if (Clock::now() > next + std::chrono::milliseconds(500)) {
                next = Clock::now();  // a stalled machine does not catch up in a burst
            }
        }
    }

    End &end_;
    End &receiver_;
    X264EncoderCodec codec_;
    vme_engine::H264Encoder encoder_{&X264EncoderCodec::Api()};
    std::mutex mutex_;
    uint32_t kbit_;
    uint32_t fps_ = 15;
    bool changed_ = true;
    bool keyPending_ = false;
    std::vector<uint32_t> keyRequests_;
    Clock::time_point start_ = Clock::now();
    std::atomic<bool> running_{true};
    std::atomic<uint64_t> frames_{0};
    std::atomic<uint64_t> bytes_{0};
    std::thread thread_;
};

// The forwarder's 600 kbit/s cap on A -> B brings A from 1500 kbit/s to the
// cap: B's estimators ask for less with TMMBR, A's send rate and encoder
// follow.
// Both ends over the forwarder with the contexts' clock running; A's camera
// feeds its encoder.
struct Call {
    Call(const impairment::Settings &toB, const impairment::Settings &toA, uint32_t startKbit, bool tmmbrA = true,
         bool tmmbrB = true)
        : a(startKbit, 2000, tmmbrA),
          b(startKbit, 2000, tmmbrB),
          forwarder(toB, toA, 20261215),
          camera(a, b, startKbit)
    {
        EXPECT_TRUE(forwarder.Start(a.socket.Address(), b.socket.Address()));
        EXPECT_EQ(VME_V_NetATE_SetSendState(a.pair.send, 1), 0);
        a.Start(forwarder.PortForA(), false);
        b.Start(forwarder.PortForB(), true);
        camera.Start();
    }
    ~Call()
    {
        camera.Stop();
        a.Stop();
        b.Stop();
        forwarder.Stop();
    }

    TickThread tick;
    End a;
    End b;
    impairment::UdpForwarder forwarder;
    Camera camera;
};

// Waits (bounded) until done() holds.
template <typename F>
bool WaitUntil(F done, uint32_t timeoutMs)
{
    const auto start = Clock::now();
    while (!done()) {
        if (MsSince(start) > timeoutMs) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

uint32_t NowMs()
{
    return MsSince(Clock::time_point{});
}

bool IdrAfter(End &end, uint32_t sinceMs)
{
    for (const auto &frame : end.Frames()) {
        if (frame.first >= sinceMs && frame.second) {
            return true;
        }
    }
    return false;
}

// The forwarder's 600 kbit/s cap on A -> B brings A from 1500 kbit/s down:
// B's estimators ask for less with TMMBR, A's send rate follows and its
// encoder is set to, and delivers, the cap's rate.
TEST(CappedLinkTest, TmmbrBringsTheSenderToTheCap)
{
    ClearTraces();
    ASSERT_FALSE(Clip().empty());
    impairment::Settings toB;
    toB.bandwidthBps = 600000;
    toB.delayMs = 25;
    impairment::Settings toA;
    toA.delayMs = 25;
    Call call(toB, toA, 1500);
    // One sample a second for 20 s: the send rate, the encoder's rate and
    // what the encoder delivered in that second.
    struct Sample {
        int32_t sendKbit;
        int32_t encoderKbit;
        uint64_t encodedBytes;
        uint32_t ms;
    };
    std::vector<Sample> samples;
    const auto start = Clock::now();
    while (MsSince(start) < 20000) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        samples.push_back({call.a.pair.send->_iCurBitrate.load(), call.camera.EncoderKbit(), call.camera.EncodedBytes(),
                           MsSince(start)});
    }
    const size_t framesAtB = call.b.Frames().size();
    ASSERT_GE(samples.size(), 12U);
    // Measured on a quiet machine: B's receive estimator finds the link
    // carrying 590..605 kbit/s; its first cut is bounded by the sender
    // estimator's rule of at most half the old rate (1500 -> 750) and the
    // loss then stays level, which no reduction rule answers, so B asks
    // for 750..790 kbit/s from about 4 s on; the send rate
    // follows and the loss-discounted encoder rate is 577..629 kbit/s,
    // which the encoder delivers (560..670 a second): within 20 % of the
    // cap. On a loaded machine the sending thread's bursts lose more at the
    // cap and the encoder rate went down to 420. So over the last 8 s: the
    // send rate under 1000, the encoder's rate and output at most 20 % above
    // the cap and at least half of it.
    const Sample &from = samples[samples.size() - 9];
    const Sample &to = samples.back();
    const double delivered = static_cast<double>(to.encodedBytes - from.encodedBytes) * 8.0 / (to.ms - from.ms);
    double encoderSum = 0;
    for (size_t i = samples.size() - 8; i < samples.size(); ++i) {
        encoderSum += samples[i].encoderKbit;
        EXPECT_LT(samples[i].sendKbit, 1000) << "at " << samples[i].ms << " ms";
    }
    const double encoderMean = encoderSum / 8;
    RecordProperty("encoder_kbit_last_8s", std::to_string(encoderMean));
    RecordProperty("delivered_kbit_last_8s", std::to_string(delivered));
    RecordProperty("send_kbit_end", std::to_string(to.sendKbit));
    EXPECT_GE(encoderMean, 300.0);
    EXPECT_LE(encoderMean, 720.0);
    EXPECT_GE(delivered, 300.0) << "kbit/s the encoder delivered";
    EXPECT_LE(delivered, 720.0) << "kbit/s the encoder delivered";
    int32_t startKbit = 0;
    for (size_t i = 0; i < 3; ++i) {
        startKbit = std::max(startKbit, samples[i].encoderKbit);
    }
    EXPECT_GE(startKbit, 1300) << "the encoder started near 1500 kbit/s";
    EXPECT_TRUE(Traced("bEnableTMMBR=TRUE, Send TMMBR"));
    EXPECT_GT(framesAtB, 100U) << "frames kept arriving";
}

// A FIR from B's decoder (Recv_ForceFir) and a PLI reach A's key-frame
// callback over the forwarder and a key frame follows at B; A answers FIRs
// at most once per respond interval (1000 ms) and PLIs at most every
// 200 ms, whatever B repeats.
TEST(CappedLinkTest, FirAndPliBringAKeyFrame)
{
    ClearTraces();
    ASSERT_FALSE(Clip().empty());
    impairment::Settings toB;
    toB.delayMs = 25;
    impairment::Settings toA;
    toA.delayMs = 25;
    Call call(toB, toA, 800);
    ASSERT_TRUE(WaitUntil([&] { return call.b.Frames().size() >= 15; }, 10000)) << "the stream flows";
    const size_t keysAtStart = call.camera.KeyRequests().size();

    // FIR: B's send context asks until a key frame arrives; a FIR datagram
    // of B's RTCP sender follows 300 ms later (a new FIR sequence number).
    const uint32_t firAt = NowMs();
    ASSERT_EQ(VME_V_NetATE_Recv_ForceFir(call.b.pair.recv, 1), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    uint8_t buffer[kRtcpMaxDatagram];
    uint32_t length = 0;
    NetATESendContext *bSend = call.b.pair.send;
    bSend->rtcpSender.SetRemoteSsrc(call.a.pair.send->uiSsrc);
    ASSERT_EQ(bSend->rtcpSender.SendRTCP(buffer, &length, kRtcpFlagRr | kRtcpFlagFir, 0, nullptr, 200, 0, 0, nullptr),
              0);
    call.b.SendRaw(Bytes(buffer, buffer + length));
    EXPECT_TRUE(WaitUntil([&] { return call.camera.KeyRequests().size() > keysAtStart && IdrAfter(call.b, firAt); },
                          10000))
        << "a key frame after the FIR";
    EXPECT_TRUE(WaitUntil([&] { return call.a.pair.recv->uiFirRecvCount >= 2; }, 5000)) << "both FIRs arrived";
    EXPECT_TRUE(WaitUntil([&] { return call.b.pair.send->bNeedFir.load() == 0; }, 5000))
        << "the key frame ends B's requests";

    // PLI: two 100 ms apart.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    const size_t keysBeforePli = call.camera.KeyRequests().size();
    const uint32_t pliAt = NowMs();
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(bSend->rtcpSender.SendRTCP(buffer, &length, kRtcpFlagRr | kRtcpFlagPli, 0, nullptr, 200, 0, 0,
                                             nullptr),
                  0);
        call.b.SendRaw(Bytes(buffer, buffer + length));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(WaitUntil([&] { return call.camera.KeyRequests().size() > keysBeforePli && IdrAfter(call.b, pliAt); },
                          10000))
        << "a key frame after the PLI";
    EXPECT_TRUE(Traced("recv PLI"));
    EXPECT_TRUE(Traced("recv FIR Req"));

    // The answers' spacing (A's clock decides, so a stalled machine only
    // spreads them): FIR answers 1000 ms apart, any two 200 ms apart.
    const std::vector<uint32_t> keys = call.camera.KeyRequests();
    for (size_t i = keysAtStart + 1; i < keys.size(); ++i) {
        EXPECT_GE(keys[i] - keys[i - 1], i < keysBeforePli ? 999U : 199U) << "request " << i;
    }
}

// Without TMMBR on either end B's receive estimator reports its state in
// NetAPP; a loss reduction reaches A's sender estimator, which weighs it
// against what A actually sent, and A's send rate and encoder come down from
// 1500 kbit/s under the 600 kbit/s cap.
TEST(CappedLinkTest, NetAppReportsBringTheSenderDownWithoutTmmbr)
{
    ClearTraces();
    ASSERT_FALSE(Clip().empty());
    impairment::Settings toB;
    toB.bandwidthBps = 600000;
    toB.delayMs = 25;
    impairment::Settings toA;
    toA.delayMs = 25;
    Call call(toB, toA, 1500, false, false);
    int32_t startKbit = 0;
    std::vector<int32_t> sendKbit;
    std::vector<int32_t> encoderKbit;
    const auto start = Clock::now();
    while (MsSince(start) < 20000) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        sendKbit.push_back(call.a.pair.send->_iCurBitrate.load());
        encoderKbit.push_back(call.camera.EncoderKbit());
        if (sendKbit.size() <= 2) {
            startKbit = std::max(startKbit, encoderKbit.back());
        }
    }
    ASSERT_GE(sendKbit.size(), 12U);
    // Measured: B reports a loss reduction about 3 s in; A takes it (half its
    // rate at most per step: 750) and stays there. Over the last 8 s the
    // send rate and the encoder stay under 1000 and at least at a third of
    // the cap.
    for (size_t i = sendKbit.size() - 8; i < sendKbit.size(); ++i) {
        EXPECT_LT(sendKbit[i], 1000) << "second " << i;
        EXPECT_GE(sendKbit[i], 200) << "second " << i;
        EXPECT_LT(encoderKbit[i], 1000) << "second " << i;
    }
    EXPECT_GE(startKbit, 1300) << "the encoder started near 1500 kbit/s";
    EXPECT_TRUE(Traced("set _eVer = VME_V_V2R5_NETATE")) << "A read B's 16-byte NetAPP";
    EXPECT_TRUE(Traced("Reduce! curBitrate_"));
    EXPECT_FALSE(Traced("Send TMMBR"));
}

// A clean link: B sends no TMMBR, so each RTCP packet from B more than a
// second after the last change raises A's rate by 10 % (the probe), from
// 1000 kbit/s up to uiMaxBandWidth (2000) and no further; A's encoder
// follows.
TEST(CappedLinkTest, CleanLinkProbeRisesToTheMaximum)
{
    ClearTraces();
    ASSERT_FALSE(Clip().empty());
    impairment::Settings toB;
    toB.delayMs = 25;
    impairment::Settings toA;
    toA.delayMs = 25;
    Call call(toB, toA, 1000, true, false);
    std::vector<int32_t> sendKbit;
    const auto start = Clock::now();
    // 1000 x 1.1^7 passes 1900: seven probes, about 8 s on a quiet machine.
    const bool reached = WaitUntil(
        [&] {
            const int32_t rate = call.a.pair.send->_iCurBitrate.load();
            if (sendKbit.empty() || sendKbit.back() != rate) {
                sendKbit.push_back(rate);
            }
            return rate >= 1900;
        },
        20000);
    ASSERT_TRUE(reached) << "rate after " << MsSince(start) << " ms: " << call.a.pair.send->_iCurBitrate.load();
    // Each change one probe: at most 10 % above the one before (rounded
    // down), and never above the maximum.
    for (size_t i = 1; i < sendKbit.size(); ++i) {
        EXPECT_LE(sendKbit[i], sendKbit[i - 1] * 110 / 100 + 1) << "change " << i;
        EXPECT_GE(sendKbit[i], sendKbit[i - 1]) << "change " << i;
        EXPECT_LE(sendKbit[i], 2000);
    }
    EXPECT_GE(sendKbit.size(), 5U) << "the rise took several probes";
    EXPECT_TRUE(WaitUntil([&] { return call.a.pair.send->_iCurBitrate.load() == 2000; }, 5000))
        << "the next probe reaches the maximum";
    // The encoder follows (less a loss discount when a loaded machine
    // delivers packets late enough to count as lost).
    EXPECT_TRUE(WaitUntil([&] { return call.camera.EncoderKbit() >= 1600; }, 5000))
        << "the encoder follows: " << call.camera.EncoderKbit();
    EXPECT_TRUE(Traced("bEnableTMMBR=TRUE, iCurBitrate"));
    EXPECT_FALSE(Traced("Send TMMBR"));
}

}  // namespace
}  // namespace vme_test
