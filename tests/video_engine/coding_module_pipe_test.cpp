// Both coding-module sides over the network adaptation: frames of a
// generated clip go through a send module (our H.264 encoder), the send
// channel's packetisation callback into a send context, an in-memory pipe
// with seeded loss and FEC, a receive context and a receive module. The
// delivered pictures are matched to their source frames by timestamp; each
// is close to its source (PSNR) and equal to ffmpeg's decoding of the
// stream as it was sent, so none was built from damaged data. The H.265 leg
// runs the hardware H.265 encoder's stand-in into the software H.265
// decoder, compared by per-frame MD5 with libavcodec's decoding.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "codec_fixture.h"
#include "coding_module_fixture.h"
#include "decoded_frames.h"
#include "frame_md5.h"
#include "impairment.h"
#include "netate_context_fixture.h"
#include "scratch_dir.h"
#include "tick_clock_fixture.h"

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
    size_t minimumPictures;  // of kFrames (60 measured in every case)
    uint32_t codecFamily = 1;  // of the network adaptation: 1 H.264, 2 H.265
    double minimumPsnr = 40.0;
};

bool IsH265(const PipeCase &c)
{
    return c.codecFamily == 2;
}

VideoCodec SendSettings(const PipeCase &c)
{
    VideoCodec s = H264SendSettings(kWidth, kHeight, 1);
    if (IsH265(c)) {
        s.codecType = vme_engine::kVideoCodecH265Hard;
        // Inter pictures between key frames: the decoder's inter road.
        s.codecSpecific.H265.keyFrameInterval = 10;
    }
    return s;
}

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
    pair.Configure(c.codecFamily, VME_V_PROTECT_FEC, 50);
    pair.send->fMeanLoss = 50.0F;
    pair.send->uiCurRtt = 100;

    RecordingSendChannel channel;
    channel.send = pair.send;
    ModulePtr sender(VideoCodingModule::Create(1, 2));
    ASSERT_EQ(sender->RegisterTransportCallback(&channel), 0);
    VideoCodec s = SendSettings(c);
    s.plType = kPayloadType;
    ASSERT_EQ(sender->RegisterSendCodec(&s, 1, 1200), 0);
    ASSERT_EQ(sender->SetSessionStarting(1), 0);

    PictureSink sink;
    ModulePtr receiver(VideoCodingModule::Create(2, 1));
    ASSERT_EQ(receiver->InitializeReceiver(), 0);
    ASSERT_EQ(receiver->RegisterReceiveCallback(&sink), 0);
    VideoCodec r{};
    // The H.265 type takes the software decoder with hardware decoding off.
    r.codecType = IsH265(c) ? vme_engine::kVideoCodecH265HardDec2 : vme_engine::kVideoCodecH264Dec;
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
    if (IsH265(c)) {
        const auto keys = std::count_if(sent.begin(), sent.end(), [](const RecordingSendChannel::Sent &frame) {
            return frame.type == vme_engine::kVideoFrameKey;
        });
        // 8 measured: most pictures go the decoder's inter road (trailing
        // pictures, NAL unit types 0 and 1).
        EXPECT_GT(keys, 0);
        EXPECT_LT(static_cast<size_t>(keys), sent.size() / 4);
        const auto trailing = std::count_if(sent.begin(), sent.end(), [](const RecordingSendChannel::Sent &frame) {
            for (size_t i = 0; i + 3 < frame.bytes.size(); ++i) {
                if (frame.bytes[i] == 0 && frame.bytes[i + 1] == 0 && frame.bytes[i + 2] == 1 &&
                    ((frame.bytes[i + 3] >> 1) & 0x3F) <= 1) {
                    return true;
                }
            }
            return false;
        });
        EXPECT_EQ(static_cast<size_t>(trailing + keys), sent.size());
    }
    std::vector<uint8_t> stream;
    std::map<uint32_t, size_t> sentIndex;  // timestamp -> index in the sent stream
    for (size_t i = 0; i < sent.size(); ++i) {
        stream.insert(stream.end(), sent[i].bytes.begin(), sent[i].bytes.end());
        sentIndex[sent[i].timeStamp] = i;
    }
    const size_t frameBytes = size_t{kWidth} * kHeight * 3 / 2;
    dodada_fixture::DecodedFrames reference;
    std::vector<std::string> referenceMd5;
    if (IsH265(c)) {
        referenceMd5 = dodada_fixture::DecodeFrameMd5(stream, dodada_fixture::VideoCodec::H265);
        ASSERT_EQ(referenceMd5.size(), sent.size());
    } else {
        dodada_scratch::ScratchDir dir("coding_module_pipe_ref");
        reference = dodada_fixture::DecodeWithFfmpeg(dir.Path(), stream, kWidth, kHeight);
        ASSERT_TRUE(reference.ok) << reference.error;
        ASSERT_EQ(static_cast<size_t>(reference.frames), sent.size());
    }
    double lowest = 100.0;
    std::set<uint32_t> seen;
    for (const PictureSink::Picture &picture : sink.pictures) {
        ASSERT_EQ(picture.bytes.size(), frameBytes);
        ASSERT_EQ(picture.timeStamp % 3600, 0u);
        const size_t source = picture.timeStamp / 3600 - 1;
        ASSERT_LT(source, static_cast<size_t>(kFrames));
        EXPECT_TRUE(seen.insert(picture.timeStamp).second) << "delivered twice: " << source;
        ASSERT_EQ(sentIndex.count(picture.timeStamp), 1u);
        const size_t index = sentIndex[picture.timeStamp];
        if (IsH265(c)) {
            EXPECT_EQ(dodada_fixture::I420FrameMd5(picture.bytes, kWidth, kHeight),
                      std::vector<std::string>{referenceMd5[index]})
                << "picture of frame " << source << " differs from the stream's decoding";
        } else {
            EXPECT_TRUE(std::equal(picture.bytes.begin(), picture.bytes.end(),
                                   reference.i420.begin() + static_cast<std::ptrdiff_t>(frameBytes * index)))
                << "picture of frame " << source << " differs from the stream's decoding";
        }
        // Measured at the lowest for this clip at 600 kbit/s: H.264 50.4 dB,
        // H.265 45.4 dB; the threshold leaves a margin for encoder tuning.
        const double psnr = PicturePsnr(picture.bytes.data(), Clip().data() + frameBytes * source, frameBytes);
        lowest = psnr < lowest ? psnr : lowest;
        EXPECT_GT(psnr, c.minimumPsnr) << source;
    }
    RecordProperty("lowest_psnr", std::to_string(lowest));
    RecordProperty("pictures", static_cast<int>(sink.pictures.size()));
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
                         ::testing::Values(PipeCase{"NoLoss", 0.0, kFrames}, PipeCase{"Loss3pct", 0.03, 57},
                                           PipeCase{"H265NoLoss", 0.0, kFrames, 2, 38.0},
                                           PipeCase{"H265Loss3pct", 0.03, 57, 2, 38.0}),
                         [](const ::testing::TestParamInfo<PipeCase> &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vme_test
