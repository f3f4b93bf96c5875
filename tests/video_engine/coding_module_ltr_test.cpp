// Long-term references through a receive context into the receive module:
// a stream of our H.264 encoder with long-term marks (frames 10 and 25) and
// frames predicted from them (20, 25 from frame 10's picture, 28 from frame
// 25's) goes through a send context, an in-memory pipe and a receive
// context; slot 33 takes and decodes the frames. Every delivered picture
// equals the encoder's reconstruction. With every packet of frame 22 lost,
// frames 23 and 24 (predicted from it) come out of the receive context
// incomplete; frame 25, predicted from the long-term picture of frame 10,
// comes out whole, but its frame number does not follow and the stream's
// sequence parameters allow no gaps, so the decoder refuses it and the
// frames after it: no picture is built from them, and the module asks the
// receive context for a FIR, not the channel for a key frame. Timestamps
// start at 3600 (frame i has 3600 * (i + 1)).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "coding_module_fixture.h"
#include "h264_encode.h"
#include "ltr_clip_fixture.h"
#include "netate_context_fixture.h"
#include "tick_clock_fixture.h"

namespace vme_test {
namespace {

using vme_engine::VideoCodec;
using vme_engine::VideoCodingModule;

constexpr int kW = 176;
constexpr int kH = 144;
constexpr int kFrames = 30;
constexpr size_t kFrameBytes = size_t{kW} * kH * 3 / 2;

struct LtrStream {
    std::vector<Bytes> units;
    std::vector<uint8_t> recon;
};

// One IDR, then P frames; frames 10 and 25 are marked long-term, frames 20
// and 25 predict from frame 10's picture and frame 28 from frame 25's.
const LtrStream &Ltr()
{
    static const LtrStream stream = [] {
        dodada_scratch::ScratchDir dir("coding_module_ltr");
        const std::vector<uint8_t> clip = dodada_fixture::MakeI420Clip(dir.Path(), "testsrc2", kW, kH, kFrames);
        EXPECT_EQ(clip.size(), kFrameBytes * kFrames);
        const h264_tool::EncodeResult r = EncodeLtrMarkedClip(clip, kW, kH);
        EXPECT_EQ(r.createCode, 0U);
        LtrStream out;
        out.units = dodada_fixture::SplitAccessUnits(r.stream, dodada_fixture::VideoCodec::H264);
        out.recon = r.recon;
        return out;
    }();
    return stream;
}

struct ModuleDeleter {
    void operator()(VideoCodingModule *module) const { VideoCodingModule::Destroy(module); }
};

uint32_t RtpTimeStamp(const Bytes &packet)
{
    return packet.size() < 8 ? 0
                             : (static_cast<uint32_t>(packet[4]) << 24) | (static_cast<uint32_t>(packet[5]) << 16) |
                                   (static_cast<uint32_t>(packet[6]) << 8) | packet[7];
}

struct LtrCase {
    const char *name;
    int lostFrame;  // -1: none
};

class CodingModuleLtrTest : public ::testing::TestWithParam<LtrCase> {};

TEST_P(CodingModuleLtrTest, LongTermPredictedFramesDecodeFromTheReceiveContext)
{
    const LtrCase &c = GetParam();
    ASSERT_EQ(Ltr().units.size(), static_cast<size_t>(kFrames));
    ASSERT_EQ(Ltr().recon.size(), kFrameBytes * kFrames);
    FakeNow() = 500000;
    ManualTickClock clock;
    ContextPair pair;
    pair.Configure(1, VME_V_PROTECT_FEC, 0);

    PictureSink sink;
    KeyFrameRequests requests;
    std::unique_ptr<VideoCodingModule, ModuleDeleter> module(VideoCodingModule::Create(3, 1));
    ASSERT_EQ(module->InitializeReceiver(), 0);
    ASSERT_EQ(module->RegisterReceiveCallback(&sink), 0);
    ASSERT_EQ(module->RegisterFrameTypeCallback(&requests), 0);
    VideoCodec r{};
    r.codecType = vme_engine::kVideoCodecH264Dec;
    r.plType = 96;
    r.width = kW;
    r.height = kH;
    ASSERT_EQ(module->RegisterReceiveCodec(&r, 1, 1), 0);
    ASSERT_EQ(module->SetNetATERecvContext(pair.recv, 1), 0);
    pair.send->bNeedFir = 0;

    const auto advance = [&](uint32_t ms) {
        FakeNow() += ms;
        clock.AdvanceMs(ms);
    };
    size_t dropped = 0;
    for (int i = 0; i < kFrames + 20; ++i) {
        if (i < kFrames) {
            const Bytes &unit = Ltr().units[static_cast<size_t>(i)];
            const VME_V_NETATE_FRAME_INFO_STRU info = FrameInfo(i == 0, static_cast<uint32_t>(i + 1));
            int32_t drop = 0;
            ASSERT_EQ(VME_V_NetATE_Send_PutFrame(pair.send, unit.data(), static_cast<uint32_t>(unit.size()), &info, 0,
                                                 &drop),
                      0);
        }
        advance(40);
        for (Bytes &packet : Drain(pair.send)) {
            if (c.lostFrame >= 0 && RtpTimeStamp(packet) == static_cast<uint32_t>(c.lostFrame + 1) * 3600U) {
                ++dropped;
                continue;
            }
            ASSERT_EQ(VME_V_NetATE_Recv_PutRTP(pair.recv, packet.data(), static_cast<uint32_t>(packet.size()),
                                               FakeNow().load()),
                      0);
        }
        for (int k = 0; k < 4; ++k) {
            (void)module->Decode(static_cast<uint16_t>(50));
            advance(5);
        }
    }
    if (c.lostFrame >= 0) {
        ASSERT_GT(dropped, 0u);
    }

    std::set<size_t> delivered;
    for (const PictureSink::Picture &picture : sink.pictures) {
        ASSERT_EQ(picture.timeStamp % 3600, 0u);
        const size_t index = picture.timeStamp / 3600 - 1;
        ASSERT_LT(index, static_cast<size_t>(kFrames));
        EXPECT_TRUE(delivered.insert(index).second) << "delivered twice: " << index;
        ASSERT_EQ(picture.bytes.size(), kFrameBytes);
        EXPECT_TRUE(std::equal(picture.bytes.begin(), picture.bytes.end(),
                               Ltr().recon.begin() + static_cast<std::ptrdiff_t>(kFrameBytes * index)))
            << "picture of frame " << index << " differs from the encoder's reconstruction";
    }
    std::set<size_t> expected;
    for (size_t i = 0; i < static_cast<size_t>(c.lostFrame >= 0 ? c.lostFrame : kFrames); ++i) {
        expected.insert(i);
    }
    EXPECT_EQ(delivered, expected);
    EXPECT_EQ(pair.send->bNeedFir, c.lostFrame >= 0 ? 1 : 0) << "a FIR through the receive context";
    EXPECT_TRUE(requests.types.empty()) << "no key-frame request to the channel while the context is active";
}

INSTANTIATE_TEST_SUITE_P(Loss, CodingModuleLtrTest,
                         ::testing::Values(LtrCase{"Lossless", -1}, LtrCase{"Frame22Lost", 22}),
                         [](const ::testing::TestParamInfo<LtrCase> &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vme_test
