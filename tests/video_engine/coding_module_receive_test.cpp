// The coding module's receive side. Frames of x264 streams made at test
// time come out of a real network adaptation receive context, fed by a send
// context through an in-memory pipe, or are handed in as the RTP-stack
// channel does; pictures are compared with ffmpeg's decoding of the same
// stream. Also: the answer without an active receive context, the frame
// types the decoder sees, the no-frame time-out, FIR versus key-frame
// requests after decode errors, freezes, the freeze tick at size 96, the
// recorder's wait for a key frame and display settings kept for the decoder.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "coding_module_fixture.h"
#include "decoded_frames.h"
#include "netate_context_fixture.h"
#include "tick_clock_fixture.h"
#include "trace_capture.h"
#include "video_engine/coding/codecs/h264/h264_decoder.h"
#include "video_engine/common/sys_info.h"

namespace vme_test {
namespace {

using vme_engine::EncodedImage;
using vme_engine::VideoCodec;
using vme_engine::VideoCodingModule;
using vme_engine::VideoCodingModuleImpl;

constexpr uint8_t kPayloadType = 96;

struct ModuleDeleter {
    void operator()(VideoCodingModule *module) const { VideoCodingModule::Destroy(module); }
};
using ModulePtr = std::unique_ptr<VideoCodingModule, ModuleDeleter>;

struct Stream {
    std::vector<uint8_t> bytes;
    std::vector<Bytes> units;
    std::vector<bool> key;
    dodada_fixture::DecodedFrames reference;  // ffmpeg's decoding
    int width;
    int height;
};

Stream MakeTestStream(const std::string &name, int width, int height, int frames, int keyint)
{
    dodada_scratch::ScratchDir dir(name);
    dodada_fixture::EncodeSettings s;
    s.name = name + ".h264";
    s.width = width;
    s.height = height;
    s.frames = frames;
    s.keyint = keyint;
    s.x264Extra = ":cabac=0:weightp=0:8x8dct=0";
    Stream out;
    out.width = width;
    out.height = height;
    out.bytes = dodada_fixture::MakeStream(dir.Path(), s);
    out.units = dodada_fixture::SplitAccessUnits(out.bytes, dodada_fixture::VideoCodec::H264);
    for (size_t i = 0; i < out.units.size(); ++i) {
        out.key.push_back(static_cast<int>(i) % keyint == 0);
    }
    out.reference = dodada_fixture::DecodeWithFfmpeg(dir.Path(), out.bytes, width, height);
    return out;
}

const Stream &Main()
{
    static const Stream stream = MakeTestStream("coding_recv_main", 320, 240, 30, 10);
    return stream;
}

const Stream &Small(int size)
{
    static const Stream s96 = MakeTestStream("coding_recv_96", 96, 96, 4, 4);
    static const Stream s176 = MakeTestStream("coding_recv_176", 176, 144, 6, 3);
    return size == 96 ? s96 : s176;
}

// Our H.264 decoder behind the external-decoder slot, recording the frame
// types and display settings it is given; its results can be replaced by a
// scripted failure.
class RecordingDecoder : public vme_engine::VideoDecoder {
public:
    int32_t InitDecode(const VideoCodec &settings, int32_t cores) override { return inner.InitDecode(settings, cores); }
    int32_t Decode(const EncodedImage &image, vme_engine::DecoderOutputInfo &info, uint32_t missing, const void *csi,
                   int64_t renderTimeMs, uint32_t drop) override
    {
        frameTypes.push_back(image._frameType);
        if (fail) {
            return -1;
        }
        return inner.Decode(image, info, missing, csi, renderTimeMs, drop);
    }
    int32_t RegisterDecodeCompleteCallback(vme_engine::DecodedImageCallback *callback) override
    {
        return inner.RegisterDecodeCompleteCallback(callback);
    }
    int32_t Release() override { return inner.Release(); }
    int32_t Reset() override { return inner.Reset(); }
    vme_engine::RawImage *GetDecodedImage() override { return inner.GetDecodedImage(); }
    int32_t SetDisplayParam1(int32_t value) override
    {
        displayParam1.push_back(value);
        return 0;
    }

    vme_engine::H264Decoder inner;
    std::vector<uint32_t> frameTypes;
    std::vector<int32_t> displayParam1;
    bool fail = false;
};

std::atomic<int> g_sleeps{0};
void CountSleep(uint32_t)
{
    g_sleeps.fetch_add(1);
}
int64_t FixedClock()
{
    return 0;
}

class CodingModuleReceiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(Main().units.size(), 30u);
        ASSERT_TRUE(Main().reference.ok) << Main().reference.error;
        FakeNow() = 500000;
        g_sleeps = 0;
        vme_engine::SetSleepHooksForTest(&CountSleep, &FixedClock);
        module_.reset(VideoCodingModule::Create(9, 1));
        ASSERT_EQ(module_->InitializeReceiver(), 0);
        ASSERT_EQ(module_->RegisterReceiveCallback(&sink_), 0);
        ASSERT_EQ(module_->RegisterFrameTypeCallback(&requests_), 0);
        ASSERT_EQ(module_->RegisterDecoderFreezeCallback(&freezes_), 0);
    }
    void TearDown() override
    {
        module_.reset();
        vme_engine::SetSleepHooksForTest(nullptr, nullptr);
    }

    void RegisterCodec(int width, int height)
    {
        VideoCodec r{};
        r.codecType = vme_engine::kVideoCodecH264Dec;
        r.plType = kPayloadType;
        r.width = static_cast<uint16_t>(width);
        r.height = static_cast<uint16_t>(height);
        ASSERT_EQ(module_->RegisterReceiveCodec(&r, 1, 1), 0);
    }

    // Frames first..last of the main stream into the send context, through
    // the pipe, into the receive context; 40 ms of fake time per frame on
    // both clocks.
    void Feed(size_t first, size_t last) { Feed(pair_, first, last); }
    void Feed(ContextPair &pair, size_t first, size_t last)
    {
        const Stream &s = Main();
        for (size_t i = first; i <= last; ++i) {
            const VME_V_NETATE_FRAME_INFO_STRU info = FrameInfo(s.key[i], static_cast<uint32_t>(i));
            int32_t drop = 0;
            ASSERT_EQ(VME_V_NetATE_Send_PutFrame(pair.send, s.units[i].data(), static_cast<uint32_t>(s.units[i].size()),
                                                 &info, 0, &drop),
                      0);
            Advance(40);
            for (Bytes &packet : Drain(pair.send)) {
                ASSERT_EQ(VME_V_NetATE_Recv_PutRTP(pair.recv, packet.data(), static_cast<uint32_t>(packet.size()),
                                                   FakeNow().load()),
                          0);
            }
        }
    }

    void Advance(uint32_t ms)
    {
        FakeNow() += ms;
        clock_.AdvanceMs(ms);
    }

    // Slot-33 calls until `pictures` pictures were delivered (bounded). The
    // frames go in one at a time: a receive context holding too many hands
    // them out for catching up, and their pictures are not delivered.
    std::vector<int32_t> DecodeUntil(size_t pictures)
    {
        std::vector<int32_t> results;
        for (int i = 0; i < 400 && sink_.pictures.size() < pictures; ++i) {
            results.push_back(module_->Decode(static_cast<uint16_t>(50)));
            Advance(5);
        }
        return results;
    }

    // The image of a unit of a small stream as the RTP-stack channel hands it in.
    static EncodedImage Image(const Stream &s, size_t i)
    {
        EncodedImage image;
        image._buffer = const_cast<uint8_t *>(s.units[i].data());
        image._length = static_cast<uint32_t>(s.units[i].size());
        image._size = image._length;
        image._timeStamp = 3000u * static_cast<uint32_t>(i + 1);
        image._frameType = s.key[i] ? vme_engine::kKeyFrame : vme_engine::kAltRefFrame;
        image._completeFrame = 1;
        image._payloadType = kPayloadType;
        return image;
    }

    ManualTickClock clock_;
    ContextPair pair_;
    RecordingDecoder decoder_;  // outlives the module, which releases it
    PictureSink sink_;
    KeyFrameRequests requests_;
    FreezeObserver freezes_;
    ModulePtr module_;
};

// Without an enabled, active receive context every slot-33 call answers -4
// at once: no 2 ms sleep.
TEST_F(CodingModuleReceiveTest, InactiveReceiveContextAnswersAtOnce)
{
    RegisterCodec(320, 240);
    struct Case {
        const char *what;
        bool context;
        uint32_t enabled;
        bool configured;
    };
    for (const Case &c : std::vector<Case>{{"disabled", true, 0, true},
                                           {"not configured", true, 1, false},
                                           {"no context", false, 1, true}}) {
        ContextPair pair;
        if (c.configured) {
            pair.Configure(1, VME_V_PROTECT_NACK, 0);
        }
        ASSERT_EQ(module_->SetNetATERecvContext(c.context ? pair.recv : nullptr, c.enabled), 0);
        g_sleeps = 0;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(module_->Decode(static_cast<uint16_t>(50)), vme_engine::VCM_PARAMETER_ERROR) << c.what;
        }
        EXPECT_EQ(g_sleeps.load(), 0) << c.what;
        ASSERT_EQ(module_->SetNetATERecvContext(nullptr, 0), 0);
    }
    // An active context without frames sleeps once per call.
    pair_.Configure(1, VME_V_PROTECT_NACK, 0);
    ASSERT_EQ(module_->SetNetATERecvContext(pair_.recv, 1), 0);
    g_sleeps = 0;
    EXPECT_EQ(module_->Decode(static_cast<uint16_t>(50)), 0);
    EXPECT_EQ(g_sleeps.load(), 1);
}

// Every frame of the stream crosses the send and receive contexts and the
// module; the pictures equal ffmpeg's decoding, key frames reach the
// decoder as key frames and reference deltas as kAltRefFrame. A gap of more
// than 1500 ms without frames answers -13 until a frame decodes again.
TEST_F(CodingModuleReceiveTest, FramesFromTheReceiveContextDecodeAsFfmpegDoes)
{
    RecordingDecoder &decoder = decoder_;
    RegisterCodec(320, 240);
    ASSERT_EQ(module_->RegisterExternalDecoder(&decoder, kPayloadType, 0), 0);
    pair_.Configure(1, VME_V_PROTECT_NACK, 0);
    ASSERT_EQ(module_->SetNetATERecvContext(pair_.recv, 1), 0);

    for (size_t i = 0; i < 20; ++i) {
        Feed(i, i);
        DecodeUntil(i + 1);
    }
    ASSERT_EQ(sink_.pictures.size(), 20u);

    Advance(1501);
    EXPECT_EQ(module_->Decode(static_cast<uint16_t>(50)), vme_engine::VCM_NO_FRAME_TIMEOUT);
    Advance(10);
    EXPECT_EQ(module_->Decode(static_cast<uint16_t>(50)), vme_engine::VCM_NO_FRAME_TIMEOUT);

    Feed(20, 20);
    const std::vector<int32_t> results = DecodeUntil(21);
    ASSERT_FALSE(results.empty());
    EXPECT_NE(results.back(), vme_engine::VCM_NO_FRAME_TIMEOUT) << "a decoded frame ends the time-out";
    for (size_t i = 21; i < 30; ++i) {
        Feed(i, i);
        DecodeUntil(i + 1);
    }
    ASSERT_EQ(sink_.pictures.size(), 30u);
    EXPECT_EQ(module_->Decode(static_cast<uint16_t>(50)), 0);

    const Stream &s = Main();
    const size_t frameBytes = 320 * 240 * 3 / 2;
    ASSERT_EQ(decoder.frameTypes.size(), 30u);
    for (size_t i = 0; i < 30; ++i) {
        const auto &picture = sink_.pictures[i];
        EXPECT_EQ(picture.timeStamp, 3600u * i);
        ASSERT_EQ(picture.bytes.size(), frameBytes);
        EXPECT_TRUE(std::equal(picture.bytes.begin(), picture.bytes.end(),
                               s.reference.i420.begin() + static_cast<std::ptrdiff_t>(frameBytes * i)))
            << "picture " << i;
        EXPECT_EQ(decoder.frameTypes[i], s.key[i] ? vme_engine::kKeyFrame : vme_engine::kAltRefFrame) << i;
    }
    uint32_t width = 0;
    uint32_t height = 0;
    ASSERT_EQ(module_->GetDecodedSize(width, height), 0);
    EXPECT_EQ(width, 320u);
    EXPECT_EQ(height, 240u);
    vme_engine::VCMDecoderStatisticsRecord stats{};
    ASSERT_EQ(module_->GetDecoderStatistics(stats), 0);
    EXPECT_EQ(stats.framesDecoded, 30u);
    EXPECT_EQ(stats.keyFrames, 3u);
    EXPECT_TRUE(requests_.types.empty());
}

// The receive context's frame type codes of this stream, read from a second
// context pair fed the same way: 3 for key frames, 6 for x264's reference
// P frames, which the decoder saw as kKeyFrame and kAltRefFrame (above).
// Long-term reference frames (7) go to the decoder as reference deltas too,
// non-reference frames (4) as deltas.
TEST_F(CodingModuleReceiveTest, FrameTypeCodesOfTheStream)
{
    EXPECT_EQ(vme_engine::VCMFrameTypeOfNetATECode(3), static_cast<uint32_t>(vme_engine::kKeyFrame));
    EXPECT_EQ(vme_engine::VCMFrameTypeOfNetATECode(4), static_cast<uint32_t>(vme_engine::kDeltaFrame));
    EXPECT_EQ(vme_engine::VCMFrameTypeOfNetATECode(6), static_cast<uint32_t>(vme_engine::kAltRefFrame));
    EXPECT_EQ(vme_engine::VCMFrameTypeOfNetATECode(7), static_cast<uint32_t>(vme_engine::kAltRefFrame));

    ContextPair pair;
    pair.Configure(1, VME_V_PROTECT_NACK, 0);
    std::vector<RecvFrame> frames;
    const Stream &s = Main();
    for (size_t i = 0; i < 12; ++i) {
        Feed(pair, i, i);
        PullRecvFrames(pair.recv, -1, 10, &frames);
    }
    // The last frame waits for the next one to be known whole.
    ASSERT_GE(frames.size(), 11u);
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].type, s.key[i] ? 3 : 6) << i;
    }
}

// A decode error while the receive context is active asks it for a FIR
// (the send side's flag) and not the frame-type callback; slot 34 sets its
// out flag instead; without the network adaptation the module asks for a
// key frame itself.
TEST_F(CodingModuleReceiveTest, DecodeErrorsAskForFirOrKeyFrame)
{
    RecordingDecoder &decoder = decoder_;
    decoder.fail = true;
    RegisterCodec(320, 240);
    ASSERT_EQ(module_->RegisterExternalDecoder(&decoder, kPayloadType, 0), 0);
    pair_.Configure(1, VME_V_PROTECT_NACK, 0);
    ASSERT_EQ(module_->SetNetATERecvContext(pair_.recv, 1), 0);
    pair_.send->bNeedFir = 0;
    Feed(0, 0);
    for (int i = 0; i < 100 && decoder.frameTypes.empty(); ++i) {
        EXPECT_EQ(module_->Decode(static_cast<uint16_t>(50)), 0);
        Advance(5);
    }
    ASSERT_EQ(decoder.frameTypes.size(), 1u);
    EXPECT_EQ(pair_.send->bNeedFir, 1);
    EXPECT_TRUE(requests_.types.empty());

    const Stream &small = Small(176);
    uint32_t fir = 9;
    EXPECT_EQ(module_->Decode(1, Image(small, 0), fir), 0);
    EXPECT_EQ(fir, 1u);
    EXPECT_TRUE(requests_.types.empty());

    ASSERT_EQ(module_->SetNetATERecvContext(nullptr, 0), 0);
    EXPECT_EQ(module_->Decode(1, Image(small, 0), fir), 0);
    EXPECT_EQ(fir, 0u);
    EXPECT_EQ(requests_.types, std::vector<vme_engine::FrameType>{vme_engine::kVideoFrameKey});
}

// Decodes 250 ms apart notify a freeze of 250 ms; 200 ms apart none.
TEST_F(CodingModuleReceiveTest, FreezeNotifiedAbove200Ms)
{
    const Stream &s = Small(176);
    RegisterCodec(176, 144);
    uint32_t fir = 0;
    ASSERT_EQ(module_->Decode(1, Image(s, 0), fir), 0);
    clock_.AdvanceMs(250);
    ASSERT_EQ(module_->Decode(1, Image(s, 1), fir), 0);
    clock_.AdvanceMs(200);
    ASSERT_EQ(module_->Decode(1, Image(s, 2), fir), 0);
    EXPECT_EQ(freezes_.freezes, std::vector<uint32_t>{250});
    EXPECT_EQ(sink_.pictures.size(), 3u);
}

// A decoded size of 96 in either dimension stops slot 33's freeze tick: a
// second and more without decodes counts a long freeze only for the other
// size.
TEST_F(CodingModuleReceiveTest, Size96StopsTheFreezeTick)
{
    for (int size : {96, 176}) {
        SCOPED_TRACE(size);
        const Stream &s = Small(size);
        ModulePtr module(VideoCodingModule::Create(10, 1));
        VideoCodec r{};
        r.codecType = vme_engine::kVideoCodecH264Dec;
        r.plType = kPayloadType;
        r.width = static_cast<uint16_t>(s.width);
        r.height = static_cast<uint16_t>(s.height);
        ASSERT_EQ(module->RegisterReceiveCodec(&r, 1, 1), 0);
        uint32_t fir = 0;
        ASSERT_EQ(module->Decode(1, Image(s, 0), fir), 0);
        clock_.AdvanceMs(1200);
        EXPECT_EQ(module->Decode(static_cast<uint16_t>(50)), vme_engine::VCM_PARAMETER_ERROR);
        vme_engine::VCMDecoderStatisticsRecord stats{};
        ASSERT_EQ(module->GetDecoderStatistics(stats), 0);
        EXPECT_EQ(stats.longFreezeCount, size == 96 ? 0u : 1u);
    }
}

// StartRecord(0) waits for a key frame: a delta frame asks for one and
// leaves the record idle; the next key frame fills it.
TEST_F(CodingModuleReceiveTest, RecorderWaitsForAKeyFrame)
{
    const Stream &s = Small(176);
    RegisterCodec(176, 144);
    uint32_t fir = 0;
    ASSERT_EQ(module_->Decode(1, Image(s, 0), fir), 0);
    std::vector<uint8_t> data(100000, 0);
    vme_engine::VCMRecordBuffer record{};
    record.data = data.data();
    record.dataLength = static_cast<uint32_t>(data.size());
    ASSERT_EQ(module_->SetRecordBuffer(&record), 0);
    ASSERT_EQ(module_->StartRecord(0), 0);

    ASSERT_EQ(module_->Decode(1, Image(s, 1), fir), 0);
    EXPECT_EQ(record.state, vme_engine::kRecordIdle);
    EXPECT_EQ(requests_.types, std::vector<vme_engine::FrameType>{vme_engine::kVideoFrameKey});
    EXPECT_EQ(sink_.pictures.size(), 2u) << "the delta frame is still decoded";

    ASSERT_EQ(module_->Decode(1, Image(s, 2), fir), 0);
    ASSERT_EQ(module_->Decode(1, Image(s, 3), fir), 0);
    EXPECT_EQ(record.state, vme_engine::kRecordFilled);
    ASSERT_EQ(record.dataLength, s.units[3].size());
    EXPECT_TRUE(std::equal(s.units[3].begin(), s.units[3].end(), data.begin()));
    EXPECT_EQ(record.frameType, vme_engine::kVideoFrameKey);
    EXPECT_EQ(record.timeStamp, 3000u * 4);
    EXPECT_EQ(record.width, 176u);
    EXPECT_EQ(record.height, 144u);
    EXPECT_EQ(record.codec.codecType, vme_engine::kVideoCodecH264Dec);
    EXPECT_EQ(requests_.types.size(), 2u) << "frame 2 also waited";
    ASSERT_EQ(module_->StopRecord(), 0);
}

// A display setting made before the first frame reaches the decoder once,
// when it exists; one made afterwards reaches it at once.
TEST_F(CodingModuleReceiveTest, DisplaySettingKeptForTheDecoder)
{
    const Stream &s = Small(176);
    RecordingDecoder &decoder = decoder_;
    RegisterCodec(176, 144);
    ASSERT_EQ(module_->RegisterExternalDecoder(&decoder, kPayloadType, 0), 0);
    ASSERT_EQ(module_->SetDisplayParam1(5), 0);
    EXPECT_TRUE(decoder.displayParam1.empty());
    uint32_t fir = 0;
    ASSERT_EQ(module_->Decode(1, Image(s, 0), fir), 0);
    ASSERT_EQ(module_->Decode(1, Image(s, 1), fir), 0);
    EXPECT_EQ(decoder.displayParam1, std::vector<int32_t>{5});
    ASSERT_EQ(module_->SetDisplayParam1(6), 0);
    EXPECT_EQ(decoder.displayParam1, (std::vector<int32_t>{5, 6}));
    EXPECT_EQ(module_->ReceiveCodec(), vme_engine::kVideoCodecH264Dec);
}

// Undoes a byte-wise XOR "encryption" of the frame in place, as a
// decryption hook would; the input hook records what it sees.
class XorHook : public vme_engine::VCMFrameHook {
public:
    void OnFrame(vme_engine::VCMHookFrameRecord &record) override
    {
        records.push_back(record);
        if (key == 0) {
            return;
        }
        for (uint32_t i = 0; i < record.length; ++i) {
            record.data[i] ^= key;
        }
        record.length -= trailer;
    }
    uint8_t key = 0;
    uint32_t trailer = 0;  // bytes the hook strips from the end
    std::vector<vme_engine::VCMHookFrameRecord> records;
};

// The decoding-data hook rewrites each frame in place before decoding (here
// it removes an XOR scrambling and a trailer): the pictures are those of the
// plain stream. The decoder-input hook sees each frame after it.
TEST_F(CodingModuleReceiveTest, DecodingHookRewritesFramesInPlace)
{
    const Stream &s = Small(176);
    RegisterCodec(176, 144);
    XorHook decrypt;
    decrypt.key = 0x5A;
    decrypt.trailer = 4;
    XorHook input;
    ASSERT_EQ(module_->RegisterDecodingDataHook(&decrypt), 0);
    ASSERT_EQ(module_->RegisterDecoderInputHook(&input), 0);
    uint32_t fir = 0;
    for (size_t i = 0; i < s.units.size(); ++i) {
        std::vector<uint8_t> scrambled = s.units[i];
        scrambled.insert(scrambled.end(), {1, 2, 3, 4});
        for (uint8_t &b : scrambled) {
            b ^= 0x5A;
        }
        EncodedImage image = Image(s, i);
        image._buffer = scrambled.data();
        image._length = static_cast<uint32_t>(scrambled.size());
        image._size = image._length;
        ASSERT_EQ(module_->Decode(1, image, fir), 0) << i;
        ASSERT_EQ(input.records.size(), i + 1);
        EXPECT_EQ(input.records[i].first, 99u);
        EXPECT_EQ(input.records[i].second, static_cast<uint32_t>(vme_engine::kVideoCodecUnknown));
        EXPECT_EQ(input.records[i].length, s.units[i].size()) << "the length the decoding hook left";
    }
    ASSERT_EQ(decrypt.records.size(), s.units.size());
    EXPECT_EQ(decrypt.records[1].first, static_cast<uint32_t>(vme_engine::kVideoCodecH264Dec));
    ASSERT_EQ(sink_.pictures.size(), s.units.size());
    const size_t frameBytes = 176 * 144 * 3 / 2;
    for (size_t i = 0; i < sink_.pictures.size(); ++i) {
        EXPECT_TRUE(std::equal(sink_.pictures[i].bytes.begin(), sink_.pictures[i].bytes.end(),
                               s.reference.i420.begin() + static_cast<std::ptrdiff_t>(frameBytes * i)))
            << "picture " << i;
    }
    ASSERT_EQ(module_->DeRegisterDecodingDataHook(), 0);
    ASSERT_EQ(module_->RegisterDecoderInputHook(nullptr), 0);
}

class FrameSizes : public vme_engine::ViEDecodeFrameObserver {
public:
    void OnDecodeFrameChanged(uint32_t width, uint32_t height) override { sizes.emplace_back(width, height); }
    std::vector<std::pair<uint32_t, uint32_t>> sizes;
};

// Key-frame requests without a frame-type callback fail with their
// diagnosis tags; the receive statistics: decoded sizes reach the observer,
// a second of more than two frames makes a decode answer -14, and the
// statistics tick counts a stall only while nothing is received.
TEST_F(CodingModuleReceiveTest, KeyFrameRequestsAndReceiveStatistics)
{
    TraceCapture trace;
    const Stream &s = Small(176);
    FrameSizes sizes;
    ASSERT_EQ(module_->InitializeReceiver(), 0);
    ASSERT_EQ(module_->RegisterReceiveCallback(&sink_), 0);
    ASSERT_EQ(module_->RegisterDecodeFrameChangedCallback(&sizes), 0);
    RegisterCodec(176, 144);
    EXPECT_EQ(module_->ForceIdrRequest(), -1);
    EXPECT_TRUE(trace.WaitFor([](const CapturedLine &line) {
        return line.text.find("Dfx_1_Bs_Enc Dfx_1_NotSmth_Dec Dfx_1_Jam_RcvRkt No frame type request callback") !=
               std::string::npos;
    }));
    ASSERT_EQ(module_->RegisterFrameTypeCallback(&requests_), 0);
    EXPECT_EQ(module_->ForceIdrRequest(), 0);
    EXPECT_EQ(requests_.types, std::vector<vme_engine::FrameType>{vme_engine::kVideoFrameKey});

    auto *impl = static_cast<VideoCodingModuleImpl *>(module_.get());
    clock_.AdvanceMs(1000);
    module_->Process();
    EXPECT_EQ(impl->StallCount(), 1u) << "nothing received yet";

    uint32_t fir = 0;
    std::vector<int32_t> results;
    for (size_t i = 0; i < s.units.size(); ++i) {
        results.push_back(module_->Decode(1, Image(s, i), fir));
        clock_.AdvanceMs(100);
    }
    EXPECT_EQ(results, std::vector<int32_t>(s.units.size(), 0));
    EXPECT_EQ(sizes.sizes, (std::vector<std::pair<uint32_t, uint32_t>>(s.units.size(), {176, 144})));
    clock_.AdvanceMs(500);
    // The window of the first second closes with 6 frames: the next decoded
    // frame answers -14.
    EXPECT_EQ(module_->Decode(1, Image(s, 0), fir), vme_engine::VCM_DECODED_FRAME_RATE);
    clock_.AdvanceMs(1000);
    module_->Process();
    EXPECT_EQ(impl->StallCount(), 1u) << "receiving";
    EXPECT_TRUE(trace.WaitFor([](const CapturedLine &line) {
        return line.text.find("[Dec_Status]") != std::string::npos &&
               line.text.find("W( 176) H( 144)") != std::string::npos;
    }));
    vme_engine::VCMDecoderStatisticsRecord stats{};
    ASSERT_EQ(module_->GetDecoderStatistics(stats), 0);
    EXPECT_EQ(stats.stallCount, 1u);
    EXPECT_EQ(stats.framesDecoded, 7u);
}

}  // namespace
}  // namespace vme_test
