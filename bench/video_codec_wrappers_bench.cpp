// The software H.264 codec wrappers and the software H.265 decoder wrapper
// against their codec library called directly in the same run, at 640x360
// and 1280x720: each decoder wrapper (unit splitting for H.264, one I420
// copy per picture, callback) against the decoder fed the same units; the
// encoder wrapper (one copy into the pool, the hop to its encoding thread,
// output gathering) against the encoder called on the caller's thread. Each
// codec called directly gets the wrapper's creation settings, its memory
// functions included (the engine's aligned allocator), so that where the
// codec's buffers fall within their cache lines is the same on both sides.
// The coders are created once, as a call keeps its coders, and code the
// clip again in every iteration from a key frame: creating a codec zeroes
// its stores on fresh pages, which took half of an encoder iteration and two
// thirds of an H.265 decoder iteration and varied with the allocator's state
// by more than the wrappers' own work, so the figures measured set-up
// instead of the per-frame work the goals are about. The process's CPU time
// is compared: it counts the wrapper's encoding thread with the caller's
// copy and hand-off, and not the time a busy machine keeps either thread
// waiting for a processor (the decoders run on the caller's thread, where
// wall time adds only that waiting). The caller blocks while it waits for
// the encoder's output. The wrapper encodes on its own thread and the
// reference on the caller's: where the processors run at different speeds
// (a virtual machine sharing its cores), which one each lands on decides
// the encoder figure. So the benchmark keeps the whole process on the
// processor it starts on (the wrapper's hop then costs both threads'
// switches on that processor, which the wrapper's figure includes); run it
// under taskset -c N to choose the processor.
// On a shared machine the processor's speed drifts by more than the goals'
// margins within seconds, so the two sides are timed in rounds A B B A
// (paired_ratio.h): the figure to read is the median of the rounds'
// ratios, with its 95 % range. scripts/bench-instructions counts each side's
// instructions per frame instead, which shows what the wrapper itself adds
// whatever the load (less the kernel's part of the encoder's thread hop).
// Goals: decoder <= 1.10, encoder <= 1.05.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "codec_fixture.h"
#include "dodada/vl264_decoder.h"
#include "dodada/vl264_encoder.h"
#include "dodada/vl265_decoder.h"
#include "paired_ratio.h"
#include "scratch_dir.h"
#include "video_engine/coding/codec_callbacks.h"
#include "video_engine/coding/codecs/codec_wrapper_support.h"
#include "video_engine/coding/codecs/h264/h264_decoder.h"
#include "video_engine/coding/codecs/h264/h264_encoder.h"
#include "video_engine/coding/codecs/h265/h265_soft_decoder.h"
#include "video_engine/coding/frame_types.h"

namespace {

constexpr int kFrames = 10;

class CountingSink : public vme_engine::DecodedImageCallback {
public:
    int32_t Decoded(vme_engine::RawImage &) override
    {
        ++pictures;
        return 0;
    }
    int32_t DecodedTexture(const vme_engine::TextureFrame &) override { return 0; }
    int32_t DecodedSizeChanged(uint32_t, uint32_t) override { return 0; }
    int32_t DecodedPixelBuffer(const vme_engine::PixelBufferFrame &) override { return 0; }
    int pictures = 0;
};

class ImageCounter : public vme_engine::EncodedImageCallback {
public:
    int32_t Encoded(vme_engine::EncodedImage &, const void *, const void *) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++images;
        changed.notify_all();
        return 0;
    }
    int32_t FrameEncodedNotify(uint32_t) override { return 0; }
    int32_t EncodeFinishedNotify() override { return 0; }
    void WaitFor(int count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(60), [&] { return images >= count; });
    }
    std::mutex mutex;
    std::condition_variable changed;
    int images = 0;
};

void BenchLog(void *, int32_t, const char *, ...) {}
void BenchLog265(void *, uint32_t, const char *, ...) {}
void BenchStream(void *user, int32_t, const IVL264E_NAL *nal)
{
    *static_cast<size_t *>(user) += static_cast<size_t>(nal->iSize);
}

struct Fixture {
    int width;
    int height;
    std::vector<std::vector<uint8_t>> units;  // access units
    std::vector<uint8_t> clip;                // I420 frames
    std::vector<std::vector<uint8_t>> units265;  // x265 access units of the same clip
};

// The wrapper and the decoder it wraps, each created once; every iteration
// decodes the whole stream again from its first access unit (parameter sets
// and an IDR picture).
struct WrapperDecoders {
    CountingSink sink;
    vme_engine::H264Decoder h264;
    vme_engine::H265SoftDecoder h265;
};

struct DirectDecoders {
    ~DirectDecoders()
    {
        if (h264 != nullptr) {
            (void)IVL264D_Delete(h264);
        }
        if (h265 != nullptr) {
            (void)IVL265D_Delete(h265);
        }
    }
    IVL264D_HANDLE h264 = nullptr;
    IVL265D_HANDLE h265 = nullptr;
    int pictures = 0;
};

vme_engine::VideoCodec DecoderSettings(const Fixture &f, vme_engine::VideoCodecType type)
{
    vme_engine::VideoCodec settings{};
    settings.codecType = type;
    settings.width = static_cast<uint16_t>(f.width);
    settings.height = static_cast<uint16_t>(f.height);
    return settings;
}

// Feeds every unit to the wrapper as one complete frame; the wrapper may
// write into the unit, so it gets a copy (as the reference does).
void DecodeUnits(vme_engine::VideoDecoder &decoder, const std::vector<std::vector<uint8_t>> &units)
{
    for (const auto &unit : units) {
        std::vector<uint8_t> bytes = unit;
        vme_engine::EncodedImage image;
        image._buffer = bytes.data();
        image._length = static_cast<uint32_t>(bytes.size());
        image._completeFrame = 1;
        vme_engine::DecoderOutputInfo info;
        (void)decoder.Decode(image, info, 0, nullptr, 0, 0);
    }
}

void RegisterDecoders(const Fixture &f)
{
    const std::string size = std::to_string(f.width) + "x" + std::to_string(f.height);
    auto ours = std::make_shared<WrapperDecoders>();
    ours->h264.RegisterDecodeCompleteCallback(&ours->sink);
    ours->h265.RegisterDecodeCompleteCallback(&ours->sink);
    const bool opened = ours->h264.InitDecode(DecoderSettings(f, vme_engine::kVideoCodecH264), 1) == 0 &&
                        ours->h265.InitDecode(DecoderSettings(f, vme_engine::kVideoCodecH265Dec), 1) == 0;
    auto ref = std::make_shared<DirectDecoders>();
    IVL264D_INIT_PARAM param264{nullptr, 30, vme_engine::DecoderCodecMalloc, vme_engine::CodecFree, BenchLog};
    // The H.265 wrapper's creation settings.
    IVL265D_INIT_PARAM param265{};
    param265.iMaxWidth = f.width;
    param265.iMaxHeight = f.height;
    param265.iMaxRefNum = 4;
    param265.iMaxVPSNum = 1;
    param265.iMaxSPSNum = 1;
    param265.iMaxPPSNum = 1;
    param265.iBitDepth = 8;
    param265.eOutputOrder = IH265D_DISPLAY_ORDER;
    param265.MallocFxn = vme_engine::DecoderCodecMalloc;
    param265.FreeFxn = vme_engine::CodecFree;
    param265.LogFxn = BenchLog265;
    if (!opened || IVL264D_Create(&ref->h264, &param264) != 0 || IVL265D_Create(&ref->h265, &param265) != 0) {
        std::fprintf(stderr, "a decoder did not open at %s\n", size.c_str());
        std::exit(1);
    }
    dodada_bench::PairedProcessCpu(
        "decode_" + size,
        [&f, ours] {
            DecodeUnits(ours->h264, f.units);
            benchmark::DoNotOptimize(ours->sink.pictures);
        },
        [&f, ref] {
            for (const auto &unit : f.units) {
                std::vector<uint8_t> bytes = unit;
                uint32_t p = 0;
                while (p < bytes.size()) {
                    uint32_t c = vme_engine::H264SplitPoint(bytes.data() + p, static_cast<uint32_t>(bytes.size()) - p);
                    if (c == 0) {
                        c = static_cast<uint32_t>(bytes.size()) - p;
                    }
                    IVL264D_INARGS in{bytes.data() + p, static_cast<int32_t>(c), 1};
                    IVL264D_OUTARGS out{};
                    (void)IVL264D_Decode(ref->h264, &in, &out);
                    ref->pictures += out.bPictureOut;
                    p += c;
                }
            }
            benchmark::DoNotOptimize(ref->pictures);
        },
        static_cast<int>(f.units.size()));
    dodada_bench::PairedProcessCpu(
        "decode265_" + size,
        [&f, ours] {
            DecodeUnits(ours->h265, f.units265);
            benchmark::DoNotOptimize(ours->sink.pictures);
        },
        [&f, ref] {
            for (const auto &unit : f.units265) {
                std::vector<uint8_t> bytes = unit;
                IVL265D_INARGS in{};
                in.pStream = bytes.data();
                in.iStreamSize = static_cast<uint32_t>(bytes.size());
                IVL265D_OUTARGS out{};
                (void)IVL265D_DecodeAU(ref->h265, &in, &out);
                ref->pictures += out.eDecodeStatus == 0 ? 1 : 0;
            }
            benchmark::DoNotOptimize(ref->pictures);
        },
        static_cast<int>(f.units265.size()));
}

// As the decoders, both encoders are created once; every iteration codes
// the clip again, its first frame as a forced IDR picture.
struct WrapperEncoder {
    ImageCounter counter;
    vme_engine::H264Encoder encoder;
    int submitted = 0;
};

struct DirectEncoder {
    ~DirectEncoder()
    {
        if (handle != nullptr) {
            (void)IVL264E_Delete(handle);
        }
    }
    IVL264E_HANDLE handle = nullptr;
    IVL264E_CTRL_PARAM ctrl{};
    size_t bytes = 0;
};

void RegisterEncoder(const Fixture &f)
{
    const std::string name = "encode_" + std::to_string(f.width) + "x" + std::to_string(f.height);
    const size_t frameBytes = static_cast<size_t>(f.width) * f.height * 3 / 2;
    const int32_t bitRate = f.width >= 1280 ? 2000 : 800;
    auto ours = std::make_shared<WrapperEncoder>();
    ours->encoder.RegisterEncodeCompleteCallback(&ours->counter);
    vme_engine::VideoCodec s{};
    s.width = static_cast<uint16_t>(f.width);
    s.height = static_cast<uint16_t>(f.height);
    s.startBitrate = static_cast<uint32_t>(bitRate);
    s.maxBitrate = s.startBitrate;
    s.maxFramerate = 30;
    s.codecSpecific.H264.profile = 66;
    s.codecSpecific.H264.peakRatio = 1.5F;
    auto ref = std::make_shared<DirectEncoder>();
    IVL264E_INIT_PARAM init{};
    init.pUserData = &ref->bytes;
    init.iMaxWidth = f.width;
    init.iMaxHeight = f.height;
    init.iRefNum = 1;
    init.MallocFxn = vme_engine::CodecMalloc;
    init.FreeFxn = vme_engine::CodecFree;
    init.LogFxn = BenchLog;
    init.StreamFxn = BenchStream;
    init.iThreadNum = 1;
    init.iShortTermRefFrmCnt = 1;
    IVL264E_CTRL_PARAM &ctrl = ref->ctrl;
    ctrl.iImgWidth = f.width;
    ctrl.iImgHeight = f.height;
    ctrl.iImgStride = f.width;
    ctrl.iBitRate = bitRate;
    ctrl.iMaxBitRate = bitRate;
    ctrl.fFrameRate = 30;
    ctrl.eProfile = 66;
    ctrl.fPeakRatio = 1.5F;
    ctrl.iFmeThresh = 20;
    if (ours->encoder.InitEncode(s, 1, 1200, 0) != 0 || IVL264E_Create(&ref->handle, &init) != 0 ||
        IVL264E_Control(ref->handle, IVL264E_CTRL_SET, &ctrl) != 0) {
        std::fprintf(stderr, "an encoder did not open at %dx%d\n", f.width, f.height);
        std::exit(1);
    }
    dodada_bench::PairedProcessCpu(
        name,
        [&f, ours, frameBytes] {
            for (int i = 0; i < kFrames; ++i) {
                vme_engine::RawImage image;
                image._width = static_cast<uint32_t>(f.width);
                image._height = static_cast<uint32_t>(f.height);
                image._timeStamp = 3000u * static_cast<uint32_t>(ours->submitted);
                image._buffer = const_cast<uint8_t *>(f.clip.data() + frameBytes * static_cast<size_t>(i));
                image._length = static_cast<uint32_t>(frameBytes);
                // Keep the pool from overflowing: wait while both entries
                // are taken. Block until the frame two back was delivered
                // (its entry returns right after), so that the waiting does
                // not spin against the encoding thread for a whole frame.
                ours->counter.WaitFor(ours->submitted - 1);
                while (ours->encoder.FreeEntries() == 0) {
                    std::this_thread::yield();
                }
                vme_engine::VideoFrameType type = i == 0 ? vme_engine::kKeyFrame : vme_engine::kDeltaFrame;
                (void)ours->encoder.Encode(image, nullptr, type, 0);
                ++ours->submitted;
            }
            ours->counter.WaitFor(ours->submitted);
        },
        [&f, ref, frameBytes] {
            for (int i = 0; i < kFrames; ++i) {
                uint8_t *y = const_cast<uint8_t *>(f.clip.data() + frameBytes * static_cast<size_t>(i));
                IVL264E_INARGS in{};
                in.pY = y;
                in.pU = y + f.width * f.height;
                in.pV = y + f.width * f.height * 5 / 4;
                in.bForceIdr = i == 0 ? 1 : 0;
                for (int32_t &index : in.iLTRFIdxArray) {
                    index = -1;
                }
                // The wrapper's encoding thread applies its control record
                // (with the frame's skip mode) before every frame, which
                // restarts the rate control's window; the reference does the
                // same so that both encode the same stream.
                ref->ctrl.iSkipMode = 0;
                (void)IVL264E_Control(ref->handle, IVL264E_CTRL_SET, &ref->ctrl);
                IVL264E_OUTARGS out{};
                (void)IVL264E_Encode(ref->handle, &in, &out);
            }
            benchmark::DoNotOptimize(ref->bytes);
        },
        kFrames);
}

}  // namespace

int main(int argc, char **argv)
{
    dodada_bench::StayOnThisProcessor();
    dodada_scratch::ScratchDir dir("codec_wrappers_bench");
    static std::vector<Fixture> fixtures;
    for (const auto &size : {std::pair<int, int>{640, 360}, std::pair<int, int>{1280, 720}}) {
        dodada_fixture::EncodeSettings s;
        s.name = "bench" + std::to_string(size.first);
        s.width = size.first;
        s.height = size.second;
        s.frames = kFrames;
        s.keyint = 250;
        s.x264Extra = ":cabac=0:no-deblock=1:weightp=0:8x8dct=0";
        Fixture f{size.first, size.second,
                  dodada_fixture::SplitAccessUnits(dodada_fixture::MakeStream(dir.Path(), s),
                                                   dodada_fixture::VideoCodec::H264),
                  dodada_fixture::MakeI420Clip(dir.Path(), "testsrc2", size.first, size.second, kFrames),
                  {}};
        s.name = "bench265_" + std::to_string(size.first);
        s.codec = dodada_fixture::VideoCodec::H265;
        f.units265 = dodada_fixture::SplitAccessUnits(dodada_fixture::MakeStream(dir.Path(), s),
                                                      dodada_fixture::VideoCodec::H265);
        if (f.units.empty() || f.clip.empty() || f.units265.empty()) {
            std::fprintf(stderr, "no fixture for %dx%d (ffmpeg missing?)\n", size.first, size.second);
            return 1;
        }
        fixtures.push_back(std::move(f));
    }
    for (const Fixture &f : fixtures) {
        RegisterDecoders(f);
        RegisterEncoder(f);
    }
    return dodada_bench::RunPaired(argc, argv, "frame");
}
