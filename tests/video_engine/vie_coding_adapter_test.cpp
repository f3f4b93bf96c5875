// The channels over the real coding module and the real network adaptation:
// with the coding-module adapters installed, a channel manager's encoder
// channel encodes a generated clip through its ViEEncoder and the coding
// module's encoder (the software H.264 encoder; the hardware H.265
// encoder's stand-in), sends it over 127.0.0.1 to a decoder channel,
// whose coding module pulls the frames out of its receive context and
// decodes them. Each delivered picture is matched to its source frame by
// timestamp, is close to it (PSNR) and has the MD5 of libavcodec's decoding
// of the stream the encoder sent, in order: no picture was built from
// damaged data.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "codec_fixture.h"
#include "coding_module_fixture.h"
#include "frame_md5.h"
#include "scratch_dir.h"
#include "udp_test_util.h"
#include "video_engine/channel/channel_coding_adapter.h"
#include "video_engine/channel/encoder_coding_adapter.h"
#include "video_engine/channel/netate_context_adapter.h"
#include "video_engine/channel/vie_channel.h"
#include "video_engine/channel/vie_encoder.h"
#include "video_engine/common/process_thread.h"
#include "video_engine/core/vie_channel_manager.h"
#include "video_engine/netate/netate_defs.h"

// Debian's x265 (3.5) keeps about 1 KiB per opened encoder that its close
// does not free (the hardware H.265 encoder's stand-in runs it); every other
// leak stays checked.
extern "C" __attribute__((visibility("default"), used)) const char *__lsan_default_suppressions()
{
    return "leak:x265_malloc\n";
}

namespace vme_test {
namespace {

using vme_engine::VideoCodec;
using vme_engine::ViEChannel;
using vme_engine::ViEChannelManager;
using vme_engine::ViEChannelManagerReadScope;
using vme_engine::ViEEncoder;

constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 240;
constexpr int kFrames = 40;
constexpr int64_t kFrameMs = 40;
constexpr int64_t kFirstRenderMs = 1000;
constexpr uint8_t kPayloadType = 96;
constexpr size_t kFrameBytes = size_t{kWidth} * kHeight * 3 / 2;
constexpr int kKeyRequestAt = 10;  // a key-frame request before this frame

const std::vector<uint8_t> &Clip()
{
    static const std::vector<uint8_t> clip = [] {
        dodada_scratch::ScratchDir dir("vie_coding_adapter");
        return dodada_fixture::MakeI420Clip(dir.Path(), "testsrc2", kWidth, kHeight, kFrames);
    }();
    return clip;
}

// Decoded pictures as the decoder channel delivers them, with their RTP
// timestamps.
class TimedSink : public vme_engine::ViEFrameCallback {
public:
    struct Picture {
        uint32_t timeStamp;
        uint32_t width;
        uint32_t height;
        std::vector<uint8_t> bytes;
    };
    void DeliverFrame(int, vme_engine::VideoFrame &frame, vme_engine::VideoFrame &, int, const uint32_t *,
                      int *) override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        pictures_.push_back({frame.TimeStamp(), frame.Width(), frame.Height(),
                             std::vector<uint8_t>(frame.Buffer(), frame.Buffer() + frame.Length())});
        changed_.notify_all();
    }
    void DeliverTextureFrame(int, vme_engine::ViETextureFrame *, int, const uint32_t *, int *) override {}
    void DeliverPixelBufferFrame(int, vme_engine::ViEPixelBufferFrame *, int, const uint32_t *, int *) override {}
    void DeliverCodedFrame(int, vme_engine::ViECodedFrame *, int, const uint32_t *) override {}
    void OnProviderDelay(int, int) override {}
    int GetCallbackParam(int &) override { return -1; }
    int GetPreferedFrameSettings(int &, int &, int &) override { return -1; }
    void OnProviderDeleted(int) override {}

    size_t Count()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return pictures_.size();
    }
    std::vector<Picture> Pictures()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return pictures_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Picture> pictures_;
};

// True when an Annex B access unit holds an IDR (H.264) or IRAP (H.265)
// picture.
bool IsKeyUnit(const uint8_t *data, uint32_t length, bool h265)
{
    for (uint32_t i = 0; i + 3 < length; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            const uint8_t type = h265 ? static_cast<uint8_t>((data[i + 3] >> 1) & 0x3F) : (data[i + 3] & 0x1F);
            if (h265 ? (type >= 16 && type <= 21) : type == 5) {
                return true;
            }
        }
    }
    return false;
}

// The encoded frames the encoder hands to its channel, in order, with the
// positions of the key frames among them.
class StreamHook : public vme_engine::DataHook {
public:
    int32_t OutputHookData(vme_engine::DataHookFrame &frame) override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        stream_.insert(stream_.end(), frame.data, frame.data + frame.length);
        if (IsKeyUnit(frame.data, frame.length, h265)) {
            keys_.push_back(frames_);
        }
        ++frames_;
        return 0;
    }
    std::vector<int> Keys()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return keys_;
    }
    bool h265 = false;
    void SetHookValues(uint64_t, uint32_t) override {}
    std::vector<uint8_t> Stream()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return stream_;
    }
    int Frames()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return frames_;
    }

private:
    std::mutex mutex_;
    std::vector<uint8_t> stream_;
    std::vector<int> keys_;
    int frames_ = 0;
};

vme_engine::NetATESendParam SendParams(uint32_t codecFamily)
{
    vme_engine::NetATESendParam p{};
    p.codecFamily = codecFamily;
    p.antiLossMode = vme_v_netate::VME_V_PROTECT_FEC;
    p.fecRedundancy[0] = 20;
    p.fecRedundancy[1] = 20;
    p.payloadType = kPayloadType;
    p.maxPacketLength = 1350;
    p.h264Packetization = 1;
    p.h265Packetization = 1;
    p.packetStoreTimeMs = 1000;
    p.arsMaxBitrate = 4000;
    p.arsMinBitrate = 100;
    p.ladderCount = 1;
    p.ladder[0] = {kWidth, kHeight, 5, 30, 100, 4000};
    snprintf(p.cname, sizeof(p.cname), "adapter@loopback");
    return p;
}

vme_engine::NetATERecvParam RecvParams(uint32_t codecFamily)
{
    vme_engine::NetATERecvParam r{};
    r.codecFamily = codecFamily;
    r.protectType = vme_v_netate::VME_V_PROTECT_FEC;
    r.payloadType = kPayloadType;
    r.curTmmbr = 2000;
    r.minTmmbr = 100;
    r.maxTmmbr = 4000;
    return r;
}

struct Leg {
    const char *name;
    uint32_t codecFamily;  // of the network adaptation: 1 H.264, 2 H.265
    VideoCodec send;
    vme_engine::VideoCodecType receiveType;
    dodada_fixture::VideoCodec md5Codec;
    double minimumPsnr;  // measured lowest at 1500 kbit/s: H.264 52.1 dB, H.265 49.8 dB
};

VideoCodec H264Send()
{
    VideoCodec s = H264SendSettings(kWidth, kHeight, 20);
    s.plType = kPayloadType;
    s.startBitrate = 1500;
    s.sendBitrate = 1500;
    s.maxBitrate = 3000;
    s.maxFramerate = 30;
    return s;
}

// The hardware H.265 encoder (its stand-in) with the software H.265 decoder
// behind the hardware-capable decoder type (hardware decoding off).
VideoCodec H265Send()
{
    VideoCodec s{};
    s.codecType = vme_engine::kVideoCodecH265Hard;
    s.plType = kPayloadType;
    s.width = kWidth;
    s.height = kHeight;
    s.startBitrate = 1500;
    s.sendBitrate = 1500;
    s.maxBitrate = 3000;
    s.minBitrate = 100;
    s.maxFramerate = 30;
    s.keyInterval = 20;  // seconds: no periodic key frame in this run
    return s;
}

class CodingAdapterTest : public ::testing::TestWithParam<Leg> {
protected:
    void SetUp() override
    {
        ASSERT_EQ(Clip().size(), kFrameBytes * kFrames);
        vme_engine::SetNetATEAdapter(&netate_);
        vme_engine::InstallCodingModuleAdapters();
        processThread_ = vme_engine::CreateProcessThread();
        ASSERT_EQ(processThread_->Start(), 0);
        manager_.reset(ViEChannelManager::CreateByNetAdaptMode(1, 2, 0));
        ASSERT_NE(manager_, nullptr);
        manager_->SetModuleProcessThread(processThread_);
    }
    void TearDown() override
    {
        manager_.reset();
        if (processThread_ != nullptr) {
            (void)processThread_->Stop();
            vme_engine::DestroyProcessThread(processThread_);
        }
        vme_engine::SetChannelCodingFactory(nullptr);
        vme_engine::SetEncoderCodingFactory(nullptr);
        vme_engine::SetNetATEAdapter(nullptr);
    }

    // Outlive the manager: a failed test leaves them registered.
    TimedSink sink_;
    StreamHook sent_;
    vme_engine::NetATEContextAdapter netate_;
    vme_engine::ProcessThread *processThread_ = nullptr;
    std::unique_ptr<ViEChannelManager> manager_;
};

TEST_P(CodingAdapterTest, PicturesCrossTwoChannelsThroughTheCodingModules)
{
    const Leg &leg = GetParam();
    int32_t encoderId = -1;
    int32_t decoderId = -1;
    ASSERT_EQ(manager_->CreateChannel(encoderId, 0), 0);
    ASSERT_EQ(manager_->CreateDecChannel(decoderId, 0), 0);
    ASSERT_EQ(manager_->SetNetATESendParam(encoderId, SendParams(leg.codecFamily)), 0);
    ASSERT_EQ(manager_->SetNetATERecvParam(decoderId, RecvParams(leg.codecFamily)), 0);

    TimedSink &sink = sink_;
    StreamHook &sent = sent_;
    const uint16_t encoderPort = FreePortPair();
    const uint16_t decoderPort = FreePortPair();
    ViEChannelManagerReadScope scope(*manager_);
    ViEChannel *encoderChannel = scope.Channel(encoderId);
    ViEChannel *decoderChannel = scope.Channel(decoderId);
    ViEEncoder *encoder = scope.Encoder(encoderId);
    ASSERT_NE(encoderChannel, nullptr);
    ASSERT_NE(decoderChannel, nullptr);
    ASSERT_NE(encoder, nullptr);
    ASSERT_NE(dynamic_cast<vme_engine::EncoderCodingAdapter *>(encoder->CodingModule()), nullptr)
        << "the encoder got the real coding module";

    VideoCodec receive{};
    receive.codecType = leg.receiveType;
    receive.plType = kPayloadType;
    receive.width = kWidth;
    receive.height = kHeight;
    ASSERT_EQ(decoderChannel->SetReceiveCodec(receive), 0);
    ASSERT_EQ(decoderChannel->RegisterFrameCallback(0, &sink), 0);
    ASSERT_EQ(decoderChannel->SetLocalReceiver(decoderPort, decoderPort + 1, "127.0.0.1"), 0);
    ASSERT_EQ(decoderChannel->StartReceive(), 0);
    ASSERT_EQ(encoderChannel->SetLocalReceiver(encoderPort, encoderPort + 1, "127.0.0.1"), 0);
    ASSERT_EQ(encoderChannel->SetSendDestination("127.0.0.1", 0, decoderPort, decoderPort + 1, 0, 0), 0);
    ASSERT_EQ(encoderChannel->StartSend(0), 0);

    sent.h265 = leg.codecFamily == 2;
    ASSERT_EQ(encoder->RegisterEncOutputDataHook(&sent), 0);
    ASSERT_EQ(encoder->SetEncoder(leg.send, false), 0);
    VideoCodec registered{};
    EXPECT_EQ(encoder->GetEncoder(registered), 0);
    ASSERT_EQ(encoder->SetSessionStarting(1), 0) << "the session start makes the encoder";
    // Until no frame has left the encoder for 200 ms (and, with pictures,
    // every encoded frame came out); bounded by 20 s.
    const auto settle = [&](bool withPictures) {
        int last = -1;
        for (int i = 0, quiet = 0; i < 2000 && quiet < 20; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const int now = sent.Frames();
            const bool out = !withPictures || sink.Count() >= static_cast<size_t>(now);
            quiet = now == last && out ? quiet + 1 : 0;
            last = now;
        }
    };

    // Frames at 25 per second of real time (below the codec's 30, so the
    // processing keeps them all); a stalled machine only spaces them more.
    int requestedAt = -1;
    for (int i = 0; i < kFrames; ++i) {
        vme_engine::VideoFrame frame;
        LoadFrame(frame, Clip(), kWidth, kHeight, static_cast<size_t>(i), 0);
        frame.SetRenderTimeMs(kFirstRenderMs + kFrameMs * i);
        vme_engine::VideoFrame spare;
        if (i == kKeyRequestAt) {
            // The frames before leave the encoder first, so the request
            // falls on the next encoded frame.
            settle(false);
            requestedAt = sent.Frames();
            ASSERT_EQ(encoder->SendKeyFrame(), 0);
        }
        encoder->DeliverFrame(0, frame, spare, 0, nullptr, nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(kFrameMs));
    }
    // The encoder may drop frames on a stalled machine: every frame it
    // encoded is awaited.
    settle(true);

    encoderChannel->StopSend();
    decoderChannel->StopReceive();
    decoderChannel->DeregisterFrameCallback(&sink);
    (void)encoder->DeregisterEncOutputDataHook();

    const std::vector<uint8_t> stream = sent.Stream();
    // The first frame and the one after the request are the only key frames
    // (the request is kept across a dropped frame).
    EXPECT_EQ(sent.Keys(), (std::vector<int>{0, requestedAt}));
    ASSERT_GT(sent.Frames(), kFrames / 2) << "frames encoded";
    ASSERT_GE(requestedAt, 0);
    const std::vector<std::string> reference = dodada_fixture::DecodeFrameMd5(stream, leg.md5Codec);
    ASSERT_EQ(reference.size(), static_cast<size_t>(sent.Frames())) << "libavcodec decodes every sent frame";
    std::map<std::string, size_t> referenceIndex;
    for (size_t i = 0; i < reference.size(); ++i) {
        referenceIndex.emplace(reference[i], i);
    }

    const auto pictures = sink.Pictures();
    // Loopback loses nothing, but a stalled machine may have the receive
    // context hand frames out for catching up (decoded, not delivered) or the
    // channel replace a picture still waiting for delivery. 40 of 40 on a
    // quiet machine.
    EXPECT_GE(pictures.size() * 2, static_cast<size_t>(sent.Frames()))
        << pictures.size() << " pictures of " << sent.Frames() << " sent";
    EXPECT_LE(pictures.size(), static_cast<size_t>(sent.Frames()));
    size_t nextReference = 0;
    double lowest = 100.0;
    for (const TimedSink::Picture &picture : pictures) {
        ASSERT_EQ(picture.width, kWidth);
        ASSERT_EQ(picture.height, kHeight);
        ASSERT_EQ(picture.bytes.size(), kFrameBytes);
        const int64_t renderMs = picture.timeStamp / 90;
        ASSERT_EQ(picture.timeStamp % 90, 0u);
        ASSERT_EQ((renderMs - kFirstRenderMs) % kFrameMs, 0) << picture.timeStamp;
        const auto source = static_cast<size_t>((renderMs - kFirstRenderMs) / kFrameMs);
        ASSERT_LT(source, static_cast<size_t>(kFrames));
        const std::vector<std::string> md5 = dodada_fixture::I420FrameMd5(picture.bytes, kWidth, kHeight);
        ASSERT_EQ(md5.size(), 1u);
        const auto found = referenceIndex.find(md5[0]);
        ASSERT_NE(found, referenceIndex.end()) << "picture of frame " << source << " is no picture of the stream";
        EXPECT_GE(found->second, nextReference) << "pictures in stream order, frame " << source;
        EXPECT_LE(found->second, source) << "no later picture of the stream than its source";
        nextReference = found->second + 1;
        const double psnr = PicturePsnr(picture.bytes.data(), Clip().data() + kFrameBytes * source, kFrameBytes);
        lowest = psnr < lowest ? psnr : lowest;
        EXPECT_GT(psnr, leg.minimumPsnr) << "frame " << source;
    }
    RecordProperty("lowest_psnr", std::to_string(lowest));
    RecordProperty("pictures", static_cast<int>(pictures.size()));
}

INSTANTIATE_TEST_SUITE_P(Codecs, CodingAdapterTest,
                         ::testing::Values(Leg{"H264", 1, H264Send(), vme_engine::kVideoCodecH264Dec,
                                               dodada_fixture::VideoCodec::H264, 35.0},
                                           Leg{"H265", 2, H265Send(), vme_engine::kVideoCodecH265HardDec2,
                                               dodada_fixture::VideoCodec::H265, 35.0}),
                         [](const ::testing::TestParamInfo<Leg> &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vme_test
