// The coding-module adapters on their own: the channel's callback and
// observer interfaces reached through the real module (pictures, size and
// payload-type changes, freezes, the decoding-data hook rewriting frames in
// place, the decoder-input pre-record, key-frame and IDR requests, the FIR
// flag of frames handed in), deregistration by null, the decoder CHR
// thresholds changing how the module classes a freeze and its decoder record
// in the CHR record, and the encoder's resize answer before the session
// start.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "coding_module_fixture.h"
#include "decoded_frames.h"
#include "netate_context_fixture.h"
#include "tick_clock_fixture.h"
#include "video_engine/channel/channel_coding_adapter.h"
#include "video_engine/channel/encoder_coding_adapter.h"
#include "video_engine/common/vie_id.h"
#include "video_engine/common/vie_records.h"

namespace vme_test {
namespace {

using vme_engine::ChannelCodingAdapter;
using vme_engine::ChannelCodingModule;
using vme_engine::VideoCodec;

constexpr int kWidth = 176;
constexpr int kHeight = 144;
constexpr uint8_t kPayloadType = 96;
constexpr int32_t kChannel = 5;
constexpr uint8_t kScramble = 0x5A;

struct Stream {
    std::vector<Bytes> units;
    dodada_fixture::DecodedFrames reference;
};

// Six frames of x264 with a key frame every third.
const Stream &Small()
{
    static const Stream stream = [] {
        dodada_scratch::ScratchDir dir("coding_adapter_bridge");
        dodada_fixture::EncodeSettings s;
        s.name = "bridge.h264";
        s.width = kWidth;
        s.height = kHeight;
        s.frames = 6;
        s.keyint = 3;
        s.x264Extra = ":cabac=0:weightp=0:8x8dct=0";
        Stream out;
        const std::vector<uint8_t> bytes = dodada_fixture::MakeStream(dir.Path(), s);
        out.units = dodada_fixture::SplitAccessUnits(bytes, dodada_fixture::VideoCodec::H264);
        out.reference = dodada_fixture::DecodeWithFfmpeg(dir.Path(), bytes, kWidth, kHeight);
        return out;
    }();
    return stream;
}

// Every channel-side interface, recording what reaches it.
class ChannelSide : public vme_engine::ChannelReceiveCallback,
                    public vme_engine::ChannelFrameTypeCallback,
                    public vme_engine::ChannelDecoderFrameChange,
                    public vme_engine::ChannelDecodingHook,
                    public vme_engine::ViEDecoderFreeze,
                    public vme_engine::ViEDecoderPTChange,
                    public vme_engine::ViEDecoderIDRRequest,
                    public vme_engine::DataHook {
public:
    struct Picture {
        uint32_t timeStamp;
        Bytes bytes;
    };
    int32_t FrameToRender(vme_engine::VideoFrame &frame) override
    {
        pictures.push_back({frame.TimeStamp(), Bytes(frame.Buffer(), frame.Buffer() + frame.Length())});
        return 0;
    }
    int32_t FrameTypeRequest(int32_t frameType) override
    {
        frameTypes.push_back(frameType);
        return 0;
    }
    void DecoderFrameChange(int32_t channel, uint32_t width, uint32_t height) override
    {
        sizes.push_back({channel, static_cast<int32_t>(width), static_cast<int32_t>(height)});
    }
    // Descrambles the frame in place and drops the 4-byte tail added to it.
    void OnCodedFrame(vme_engine::ChannelCodedFrame &frame) override
    {
        hookCodecs.push_back(frame.firstField);
        frame.length -= 4;
        for (uint32_t i = 0; i < frame.length; ++i) {
            frame.data[i] ^= kScramble;
        }
    }
    void DecoderFreeze(int32_t channel, uint32_t freezeTime) override
    {
        freezes.push_back({channel, static_cast<int32_t>(freezeTime), 0});
    }
    void DecoderPtChange(int32_t channel, uint8_t payloadType, int32_t codecType) override
    {
        ptChanges.push_back({channel, payloadType, codecType});
    }
    void DecoderIDRRequest() override { ++idrRequests; }
    int32_t OutputHookData(vme_engine::DataHookFrame &frame) override
    {
        decoderInput.push_back({frame.rawType, frame.codecType, Bytes(frame.data, frame.data + frame.length)});
        return 0;
    }
    void SetHookValues(uint64_t, uint32_t) override {}

    struct Input {
        uint32_t rawType;
        uint32_t codecType;
        Bytes bytes;
    };
    std::vector<Picture> pictures;
    std::vector<int32_t> frameTypes;
    std::vector<std::vector<int32_t>> sizes;
    std::vector<uint32_t> hookCodecs;
    std::vector<std::vector<int32_t>> freezes;
    std::vector<std::vector<int32_t>> ptChanges;
    int idrRequests = 0;
    std::vector<Input> decoderInput;
};

struct AdapterDeleter {
    void operator()(ChannelCodingModule *module) const { ChannelCodingModule::Destroy(module); }
};
using AdapterPtr = std::unique_ptr<ChannelCodingModule, AdapterDeleter>;

class CodingAdapterBridgeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(Small().units.size(), 6u);
        ASSERT_TRUE(Small().reference.ok) << Small().reference.error;
        Open();
    }

    // A fresh adapter over a fresh module with the H.264 receive codec.
    void Open()
    {
        adapter_.reset(ChannelCodingAdapter::Create(vme_engine::ViEId(1, kChannel), 1));
        ASSERT_NE(adapter_, nullptr);
        ASSERT_EQ(adapter_->InitializeReceiver(), 0);
        VideoCodec r{};
        r.codecType = vme_engine::kVideoCodecH264Dec;
        r.plType = kPayloadType;
        r.width = kWidth;
        r.height = kHeight;
        ASSERT_EQ(adapter_->RegisterReceiveCodec(r, 1, false), 0);
    }

    // A unit as the RTP-stack channel hands it in: scrambled when the
    // decoding hook is to undo it (with 4 spare bytes at the end).
    int32_t Hand(size_t index, bool scrambled)
    {
        Bytes data = Small().units[index];
        if (scrambled) {
            for (uint8_t &byte : data) {
                byte ^= kScramble;
            }
            data.insert(data.end(), {1, 2, 3, 4});
        }
        const vme_engine::ChannelEncodedFrame frame{data.data(),
                                                    static_cast<uint32_t>(data.size()),
                                                    static_cast<uint32_t>(data.size()),
                                                    3000U * static_cast<uint32_t>(index + 1),
                                                    index % 3 == 0 ? 0 : 3,
                                                    1,
                                                    0,
                                                    0,
                                                    0,
                                                    kPayloadType,
                                                    23};
        return adapter_->DecodeFrame(frame);
    }

    // A non-IDR slice of nonsense.
    int32_t HandBroken(uint32_t timeStamp)
    {
        Bytes garbage(64, 0xFF);
        garbage[0] = 0;
        garbage[1] = 0;
        garbage[2] = 1;
        garbage[3] = 0x41;
        const vme_engine::ChannelEncodedFrame frame{garbage.data(), 64, 64, timeStamp, 3, 1, 0, 0, 0, kPayloadType, 23};
        return adapter_->DecodeFrame(frame);
    }

    ManualTickClock clock_;
    ChannelSide side_;
    AdapterPtr adapter_;
};

TEST_F(CodingAdapterBridgeTest, ChannelInterfacesReachedThroughTheModule)
{
    ASSERT_EQ(adapter_->RegisterReceiveCallback(&side_), 0);
    ASSERT_EQ(adapter_->RegisterFrameTypeCallback(&side_), 0);
    ASSERT_EQ(adapter_->RegisterDecodeFrameChangedCallback(&side_), 0);
    ASSERT_EQ(adapter_->RegisterDecodingHook(&side_), 0);
    ASSERT_EQ(adapter_->RegisterDecoderFreeze(&side_), 0);
    ASSERT_EQ(adapter_->RegisterDecoderPtChange(&side_), 0);
    ASSERT_EQ(adapter_->RegisterDecoderIDRRequest(&side_), 0);
    ASSERT_EQ(adapter_->SetDecInPreRecord(&side_), 0);

    for (size_t i = 0; i < 4; ++i) {
        clock_.AdvanceMs(i == 2 ? 250 : 40);
        ASSERT_EQ(Hand(i, true), 0) << i;
    }
    const size_t frameBytes = size_t{kWidth} * kHeight * 3 / 2;
    ASSERT_EQ(side_.pictures.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(side_.pictures[i].timeStamp, 3000U * (i + 1));
        EXPECT_TRUE(std::equal(side_.pictures[i].bytes.begin(), side_.pictures[i].bytes.end(),
                               Small().reference.i420.begin() + static_cast<std::ptrdiff_t>(frameBytes * i)))
            << "picture " << i;
        // The decoder input is the frame as the hook left it.
        ASSERT_LT(i, side_.decoderInput.size());
        EXPECT_EQ(side_.decoderInput[i].rawType, 99u);
        EXPECT_EQ(side_.decoderInput[i].codecType, static_cast<uint32_t>(vme_engine::kVideoCodecUnknown));
        EXPECT_EQ(side_.decoderInput[i].bytes, Small().units[i]) << i;
    }
    EXPECT_EQ(side_.hookCodecs.size(), 4u);
    EXPECT_EQ(side_.sizes, (std::vector<std::vector<int32_t>>(4, {kChannel, kWidth, kHeight})));
    EXPECT_EQ(side_.ptChanges,
              (std::vector<std::vector<int32_t>>{{kChannel, kPayloadType, vme_engine::kVideoCodecH264Dec}}));
    EXPECT_EQ(side_.freezes, (std::vector<std::vector<int32_t>>{{kChannel, 250, 0}}));
    EXPECT_TRUE(side_.frameTypes.empty());
    EXPECT_EQ(side_.idrRequests, 0);
    uint32_t width = 0;
    uint32_t height = 0;
    EXPECT_EQ(adapter_->LastDecodedSize(width, height), 0);
    EXPECT_EQ(width, static_cast<uint32_t>(kWidth));
    EXPECT_EQ(height, static_cast<uint32_t>(kHeight));

    // Null takes each interface off: a plain frame decodes unseen.
    ASSERT_EQ(adapter_->RegisterReceiveCallback(nullptr), 0);
    ASSERT_EQ(adapter_->RegisterDecodeFrameChangedCallback(nullptr), 0);
    ASSERT_EQ(adapter_->RegisterDecodingHook(nullptr), 0);
    ASSERT_EQ(adapter_->RegisterDecoderFreeze(nullptr), 0);
    ASSERT_EQ(adapter_->SetDecInPreRecord(nullptr), 0);
    clock_.AdvanceMs(400);
    ASSERT_EQ(Hand(4, false), 0);
    EXPECT_EQ(side_.pictures.size(), 4u);
    EXPECT_EQ(side_.sizes.size(), 4u);
    EXPECT_EQ(side_.hookCodecs.size(), 4u);
    EXPECT_EQ(side_.freezes.size(), 1u);
    EXPECT_EQ(side_.decoderInput.size(), 4u);
}

// The decoder thresholds reach the real module and take effect at its next
// decode: a 1500 ms gap between two frames is a long freeze under the
// built-in 1000 ms threshold and a middle one under a 2000 ms threshold; a
// further 250 ms gap is a little freeze and goes to the freeze list. The
// module's decoder record arrives field by field in the channel's
// quality-log record.
TEST_F(CodingAdapterBridgeTest, DecoderThresholdsAndRecordThroughTheModule)
{
    struct Case {
        bool set;
        uint32_t freezeThresholdMs;
        uint64_t middle;
        uint64_t longFreezes;
    };
    const Case cases[] = {{false, 0, 0, 1}, {true, 2000, 1, 0}, {true, 1200, 0, 1}};
    for (const Case &c : cases) {
        Open();
        if (c.set) {
            const uint32_t params[2] = {c.freezeThresholdMs, 100};
            ASSERT_EQ(adapter_->SetChrDecoderParams(params), 0);
        }
        clock_.AdvanceMs(40);
        ASSERT_EQ(Hand(0, false), 0);
        clock_.AdvanceMs(1500);
        ASSERT_EQ(Hand(1, false), 0);
        clock_.AdvanceMs(250);
        ASSERT_EQ(Hand(2, false), 0);

        vme_engine::ChrDecoderStatistics record;
        memset(&record, 0x5A, sizeof(record));
        const uint32_t untouched = record.decDelay;
        ASSERT_EQ(adapter_->GetDecoderChrStatistics(record), 0);
        const std::string label = "threshold " + std::to_string(c.freezeThresholdMs);
        EXPECT_EQ(record.middleFreezeCnt, c.middle) << label;
        EXPECT_EQ(record.longFreezeCnt, c.longFreezes) << label;
        EXPECT_EQ(record.littleFreezeCnt, 1u) << label;
        EXPECT_EQ(record.littleFreezeTime, 250u) << label;
        EXPECT_EQ(record.middleFreezeTime, 1500 * c.middle) << label;
        EXPECT_EQ(record.longFreezeTime, 1500 * c.longFreezes) << label;
        EXPECT_EQ(record.decFrameCounts, 3u) << label;
        EXPECT_EQ(record.decKeyFrameCnt, 1u) << label;
        EXPECT_EQ(record.decNonKeyFrameCnt, 2u) << label;
        EXPECT_GT(record.decKeyFrameSize, 0u) << label;
        EXPECT_GT(record.decNonKeyFrameSize, 0u) << label;
        EXPECT_GE(record.decBytesOut, Small().units[0].size() + Small().units[1].size() + Small().units[2].size()) << label;
        EXPECT_EQ(record.decErrorCnt, 0u) << label;
        EXPECT_NE(std::string(record.texts[1]).find(":250;"), std::string::npos) << record.texts[1];
        EXPECT_EQ(record.texts[0][0], '\0') << label;
        // The frame rates and the channel's delays are the channel's to write.
        EXPECT_EQ(record.decDelay, untouched);
        EXPECT_EQ(record.postProcessDelay, untouched);
        EXPECT_EQ(record.beforePostprocessFramesRate, untouched);
    }
}

// A frame that does not decode: without an active receive context the
// module asks the channel for a key frame (type 3) and the IDR observer;
// with one it asks the context for a FIR, which the RTP-stack channel reads
// once as KeyFrameNeeded.
TEST_F(CodingAdapterBridgeTest, DecodeErrorsBecomeKeyFrameRequests)
{
    ASSERT_EQ(adapter_->RegisterReceiveCallback(&side_), 0);
    ASSERT_EQ(adapter_->RegisterFrameTypeCallback(&side_), 0);
    ASSERT_EQ(adapter_->RegisterDecoderIDRRequest(&side_), 0);
    (void)HandBroken(3000);
    EXPECT_TRUE(side_.pictures.empty());
    EXPECT_EQ(side_.frameTypes, std::vector<int32_t>{3});
    EXPECT_GE(side_.idrRequests, 1);
    EXPECT_FALSE(adapter_->KeyFrameNeeded());

    ContextPair pair;
    pair.Configure(1, VME_V_PROTECT_NACK, 0);
    ASSERT_EQ(adapter_->SetNetATERecv(pair.recv, pair.recvSection), 0);
    (void)HandBroken(6000);
    EXPECT_TRUE(adapter_->KeyFrameNeeded());
    EXPECT_FALSE(adapter_->KeyFrameNeeded()) << "once";
    EXPECT_EQ(side_.frameTypes.size(), 1u) << "the context asks, not the channel";

    // Without a context the step answers at once with -4.
    ASSERT_EQ(adapter_->SetNetATERecv(nullptr, nullptr), 0);
    EXPECT_EQ(adapter_->Decode(0), vme_engine::VCM_PARAMETER_ERROR);
}

// Before the session start the module has no encoder and answers -1 with
// the plain division; the adapter gives that size as the answer, times 0
// stays refused.
TEST(EncoderCodingAdapterTest, ResizeAnswerBeforeTheSessionStart)
{
    std::unique_ptr<vme_engine::EncoderCodingModule> adapter(vme_engine::EncoderCodingAdapter::Create(7));
    ASSERT_NE(adapter, nullptr);
    VideoCodec codec{};
    EXPECT_EQ(adapter->SendCodec(codec), vme_engine::VCM_UNINITIALIZED);
    ASSERT_EQ(adapter->RegisterSendCodec(H264SendSettings(320, 240, 10), 1, 1200), 0);
    struct Case {
        uint32_t times;
        int32_t result;
        uint32_t width;
        uint32_t height;
    };
    for (const Case &c : {Case{1, 0, 320, 240}, Case{2, 0, 160, 120}, Case{0, -1, 320, 240}}) {
        uint32_t width = 0;
        uint32_t height = 0;
        EXPECT_EQ(adapter->GetEncResizeResolution(320, 240, c.times, width, height), c.result) << c.times;
        EXPECT_EQ(width, c.width) << c.times;
        EXPECT_EQ(height, c.height) << c.times;
    }
    EXPECT_EQ(adapter->SendCodec(codec), vme_engine::VCM_UNINITIALIZED) << "still no encoder";
}

}  // namespace
}  // namespace vme_test
