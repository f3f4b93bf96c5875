// Both coding-module sides over the network adaptation: frames of a
// generated clip go through a send module (our H.264 encoder), the send
// channel's packetisation callback into a send context, an in-memory pipe
// with seeded loss and FEC, a receive context and a receive module. The
// delivered pictures are matched to their source frames by timestamp; each
// is close to its source (PSNR) and equal to ffmpeg's decoding of the
// stream as it was sent, so none was built from damaged data.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "codec_fixture.h"
#include "coding_module_fixture.h"
#include "decoded_frames.h"
#include "impairment.h"
#include "netate_context_fixture.h"
#include "scratch_dir.h"
#include "tick_clock_fixture.h"

namespace vme_test {
namespace {

using vme_engine::VideoCodec;
using vme_engine::VideoCodingModule;

constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 240;
constexpr int kFrames = 60;
constexpr uint32_t kFrameMs = 66;
constexpr uint8_t kPayloadType = 96;

const std::vector<uint8_t> &Clip()
{
    static const std::vector<uint8_t> clip = [] {
        dodada_scratch::ScratchDir dir("coding_module_pipe");
        return dodada_fixture::MakeI420Clip(dir.Path(), "testsrc2", kWidth, kHeight, kFrames);
    }();
    return clip;
}

struct ModuleDeleter {
    void operator()(VideoCodingModule *module) const { VideoCodingModule::Destroy(module); }
};
using ModulePtr = std::unique_ptr<VideoCodingModule, ModuleDeleter>;

struct PipeCase {
    const char *name;
    double lossRate;
    size_t minimumPictures;  // of kFrames (60 measured in both cases)
};

class CodingModulePipeTest : public ::testing::TestWithParam<PipeCase> {
protected:
    void SetUp() override
    {
        ASSERT_EQ(Clip().size(), size_t{kWidth} * kHeight * 3 / 2 * kFrames);
        FakeNow() = 500000;
    }

    void Advance(uint32_t ms)
    {
        FakeNow() += ms;
        clock_.AdvanceMs(ms);
    }

    ManualTickClock clock_;
};

TEST_P(CodingModulePipeTest, PicturesCrossBothModules)
{
    const PipeCase &c = GetParam();
    ContextPair pair;
    pair.Configure(1, VME_V_PROTECT_FEC, 50);
    pair.send->fMeanLoss = 50.0F;
    pair.send->uiCurRtt = 100;

    RecordingSendChannel channel;
    channel.send = pair.send;
    ModulePtr sender(VideoCodingModule::Create(1, 2));
    ASSERT_EQ(sender->RegisterTransportCallback(&channel), 0);
    VideoCodec s = H264SendSettings(kWidth, kHeight, 1);
    s.plType = kPayloadType;
    ASSERT_EQ(sender->RegisterSendCodec(&s, 1, 1200), 0);
    ASSERT_EQ(sender->SetSessionStarting(1), 0);

    PictureSink sink;
    ModulePtr receiver(VideoCodingModule::Create(2, 1));
    ASSERT_EQ(receiver->InitializeReceiver(), 0);
    ASSERT_EQ(receiver->RegisterReceiveCallback(&sink), 0);
    VideoCodec r{};
    r.codecType = vme_engine::kVideoCodecH264Dec;
    r.plType = kPayloadType;
    r.width = kWidth;
    r.height = kHeight;
    ASSERT_EQ(receiver->RegisterReceiveCodec(&r, 1, 1), 0);
    ASSERT_EQ(receiver->SetNetATERecvContext(pair.recv, 1), 0);

    impairment::Settings settings;
    settings.lossRate = c.lossRate;
    impairment::Stage stage(settings, 20261215);
    impairment::DelayQueue<Bytes> queue;
    size_t lost = 0;
    auto step = [&] {
        Advance(kFrameMs);
        const uint64_t nowUs = static_cast<uint64_t>(FakeNow().load()) * 1000;
        for (Bytes &packet : Drain(pair.send)) {
            const impairment::Decision d = stage.Offer(packet.size(), nowUs);
            if (d.fate == impairment::Fate::kDeliver) {
                queue.Push(d.releaseUs, std::move(packet));
            } else {
                ++lost;
            }
        }
        for (Bytes &packet : queue.PopDue(nowUs)) {
            (void)VME_V_NetATE_Recv_PutRTP(pair.recv, packet.data(), static_cast<uint32_t>(packet.size()),
                                           FakeNow().load());
        }
        // As the decoding thread: a few calls per frame period.
        for (int i = 0; i < 4; ++i) {
            (void)receiver->Decode(static_cast<uint16_t>(50));
        }
    };

    uint32_t shapingDrops = 0;
    for (int i = 0; i < kFrames; ++i) {
        vme_engine::VideoFrame frame;
        LoadFrame(frame, Clip(), kWidth, kHeight, static_cast<size_t>(i), 3600u * static_cast<uint32_t>(i + 1));
        const size_t before = channel.count.load();
        ASSERT_EQ(sender->AddVideoFrame(frame, nullptr, nullptr), 0) << i;
        vme_engine::VideoEncoderStatistics stats{};
        ASSERT_EQ(sender->GetEncoderStatistics(stats), 0);
        if (stats.shapingDrops == shapingDrops) {
            ASSERT_TRUE(WaitFor([&] { return channel.count.load() == before + 1; })) << i;
        }
        shapingDrops = stats.shapingDrops;
        step();
    }
    for (int i = 0; i < 40; ++i) {
        step();
    }
    sender.reset();

    const auto sent = channel.Frames();
    ASSERT_EQ(sent.size() + shapingDrops, static_cast<size_t>(kFrames));
    for (int32_t result : channel.putResults) {
        EXPECT_EQ(result, 0);
    }
    std::vector<uint8_t> stream;
    std::map<uint32_t, size_t> sentIndex;  // timestamp -> index in the sent stream
    for (size_t i = 0; i < sent.size(); ++i) {
        stream.insert(stream.end(), sent[i].bytes.begin(), sent[i].bytes.end());
        sentIndex[sent[i].timeStamp] = i;
    }
    dodada_scratch::ScratchDir dir("coding_module_pipe_ref");
    const dodada_fixture::DecodedFrames reference = dodada_fixture::DecodeWithFfmpeg(dir.Path(), stream, kWidth, kHeight);
    ASSERT_TRUE(reference.ok) << reference.error;
    ASSERT_EQ(static_cast<size_t>(reference.frames), sent.size());

    const size_t frameBytes = size_t{kWidth} * kHeight * 3 / 2;
    std::set<uint32_t> seen;
    for (const PictureSink::Picture &picture : sink.pictures) {
        ASSERT_EQ(picture.bytes.size(), frameBytes);
        ASSERT_EQ(picture.timeStamp % 3600, 0u);
        const size_t source = picture.timeStamp / 3600 - 1;
        ASSERT_LT(source, static_cast<size_t>(kFrames));
        EXPECT_TRUE(seen.insert(picture.timeStamp).second) << "delivered twice: " << source;
        ASSERT_EQ(sentIndex.count(picture.timeStamp), 1u);
        const size_t index = sentIndex[picture.timeStamp];
        EXPECT_TRUE(std::equal(picture.bytes.begin(), picture.bytes.end(),
                               reference.i420.begin() + static_cast<std::ptrdiff_t>(frameBytes * index)))
            << "picture of frame " << source << " differs from the stream's decoding";
        // Measured 50.4 dB at the lowest for this clip at 600 kbit/s; 40 dB
        // leaves a margin for encoder tuning.
        EXPECT_GT(PicturePsnr(picture.bytes.data(), Clip().data() + frameBytes * source, frameBytes), 40.0) << source;
    }
    EXPECT_GE(sink.pictures.size(), c.minimumPictures) << "of " << sent.size() << " sent, " << lost << " packets lost";
    if (c.lossRate > 0) {
        // 28 packets lost with this seed, spread over many frames; without
        // FEC rebuilding them far fewer pictures would come out.
        EXPECT_GT(lost, 10u) << "the seed loses packets";
    } else {
        EXPECT_EQ(sink.pictures.size(), sent.size());
    }
}

INSTANTIATE_TEST_SUITE_P(Loss, CodingModulePipeTest,
                         ::testing::Values(PipeCase{"NoLoss", 0.0, kFrames}, PipeCase{"Loss3pct", 0.03, 57}),
                         [](const ::testing::TestParamInfo<PipeCase> &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vme_test
