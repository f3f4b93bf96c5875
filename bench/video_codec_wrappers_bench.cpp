// The software H.264 codec wrappers and the software H.265 decoder wrapper
// against their codec library called directly in the same run, at 640x360
// and 1280x720: each decoder wrapper (unit splitting for H.264, one I420
// copy per picture, callback) against the decoder fed the same units; the encoder wrapper (one copy into the pool,
// the hop to its encoding thread, output gathering) against the encoder
// called on the caller's thread. Each codec called directly gets the
// wrapper's creation settings, its memory functions included (the engine's
// aligned allocator), so that where the codec's buffers fall within their
// cache lines is the same on both sides. The process's CPU time is compared: it
// counts the wrapper's encoding thread with the caller's copy and hand-off,
// and not the time a busy machine keeps either thread waiting for a
// processor (the decoders run on the caller's thread, where wall time adds
// only that waiting). The caller blocks while it waits for the encoder's
// output. Goals: decoder <= 1.10, encoder <= 1.05.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "codec_fixture.h"
#include "dodada/vl264_decoder.h"
#include "dodada/vl264_encoder.h"
#include "dodada/vl265_decoder.h"
#include "ratio_report.h"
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

void RegisterDecoder(const Fixture &f)
{
    const std::string name = "decode_" + std::to_string(f.width) + "x" + std::to_string(f.height);
    dodada_bench::ProcessCpuPair(
        name,
        [&f] {
            CountingSink sink;
            vme_engine::H264Decoder decoder;
            decoder.RegisterDecodeCompleteCallback(&sink);
            vme_engine::VideoCodec settings{};
            settings.width = static_cast<uint16_t>(f.width);
            settings.height = static_cast<uint16_t>(f.height);
            (void)decoder.InitDecode(settings, 1);
            for (const auto &unit : f.units) {
                std::vector<uint8_t> bytes = unit;
                vme_engine::EncodedImage image;
                image._buffer = bytes.data();
                image._length = static_cast<uint32_t>(bytes.size());
                image._completeFrame = 1;
                vme_engine::DecoderOutputInfo info;
                (void)decoder.Decode(image, info, 0, nullptr, 0, 0);
            }
            benchmark::DoNotOptimize(sink.pictures);
        },
        [&f] {
            IVL264D_HANDLE handle = nullptr;
            IVL264D_INIT_PARAM param{nullptr, 30, vme_engine::DecoderCodecMalloc, vme_engine::CodecFree, BenchLog};
            (void)IVL264D_Create(&handle, &param);
            int pictures = 0;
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
                    (void)IVL264D_Decode(handle, &in, &out);
                    pictures += out.bPictureOut;
                    p += c;
                }
            }
            (void)IVL264D_Delete(handle);
            benchmark::DoNotOptimize(pictures);
        });
}

void RegisterH265Decoder(const Fixture &f)
{
    const std::string name = "decode265_" + std::to_string(f.width) + "x" + std::to_string(f.height);
    dodada_bench::ProcessCpuPair(
        name,
        [&f] {
            CountingSink sink;
            vme_engine::H265SoftDecoder decoder;
            decoder.RegisterDecodeCompleteCallback(&sink);
            vme_engine::VideoCodec settings{};
            settings.codecType = vme_engine::kVideoCodecH265Dec;
            settings.width = static_cast<uint16_t>(f.width);
            settings.height = static_cast<uint16_t>(f.height);
            (void)decoder.InitDecode(settings, 1);
            for (const auto &unit : f.units265) {
                std::vector<uint8_t> bytes = unit;
                vme_engine::EncodedImage image;
                image._buffer = bytes.data();
                image._length = static_cast<uint32_t>(bytes.size());
                image._completeFrame = 1;
                vme_engine::DecoderOutputInfo info;
                (void)decoder.Decode(image, info, 0, nullptr, 0, 0);
            }
            benchmark::DoNotOptimize(sink.pictures);
        },
        [&f] {
            // The wrapper's creation settings.
            IVL265D_INIT_PARAM param{};
            param.iMaxWidth = f.width;
            param.iMaxHeight = f.height;
            param.iMaxRefNum = 4;
            param.iMaxVPSNum = 1;
            param.iMaxSPSNum = 1;
            param.iMaxPPSNum = 1;
            param.iBitDepth = 8;
            param.eOutputOrder = IH265D_DISPLAY_ORDER;
            param.MallocFxn = vme_engine::DecoderCodecMalloc;
            param.FreeFxn = vme_engine::CodecFree;
            param.LogFxn = BenchLog265;
            IVL265D_HANDLE handle = nullptr;
            (void)IVL265D_Create(&handle, &param);
            int pictures = 0;
            for (const auto &unit : f.units265) {
                std::vector<uint8_t> bytes = unit;
                IVL265D_INARGS in{};
                in.pStream = bytes.data();
                in.iStreamSize = static_cast<uint32_t>(bytes.size());
                IVL265D_OUTARGS out{};
                (void)IVL265D_DecodeAU(handle, &in, &out);
                pictures += out.eDecodeStatus == 0 ? 1 : 0;
            }
            (void)IVL265D_Delete(handle);
            benchmark::DoNotOptimize(pictures);
        });
}

void RegisterEncoder(const Fixture &f)
{
    const std::string name = "encode_" + std::to_string(f.width) + "x" + std::to_string(f.height);
    const size_t frameBytes = static_cast<size_t>(f.width) * f.height * 3 / 2;
    dodada_bench::ProcessCpuPair(
        name,
        [&f, frameBytes] {
            ImageCounter counter;
            vme_engine::H264Encoder encoder;
            encoder.RegisterEncodeCompleteCallback(&counter);
            vme_engine::VideoCodec s{};
            s.width = static_cast<uint16_t>(f.width);
            s.height = static_cast<uint16_t>(f.height);
            s.startBitrate = f.width >= 1280 ? 2000 : 800;
            s.maxBitrate = s.startBitrate;
            s.maxFramerate = 30;
            s.codecSpecific.H264.profile = 66;
            s.codecSpecific.H264.peakRatio = 1.5F;
            (void)encoder.InitEncode(s, 1, 1200, 0);
            for (int i = 0; i < kFrames; ++i) {
                vme_engine::RawImage image;
                image._width = static_cast<uint32_t>(f.width);
                image._height = static_cast<uint32_t>(f.height);
                image._timeStamp = 3000u * static_cast<uint32_t>(i);
                image._buffer = const_cast<uint8_t *>(f.clip.data() + frameBytes * static_cast<size_t>(i));
                image._length = static_cast<uint32_t>(frameBytes);
                // Keep the pool from overflowing: wait while both entries
                // are taken. Block until the frame two back was delivered
                // (its entry returns right after), so that the waiting does
                // not spin against the encoding thread for a whole frame.
                counter.WaitFor(i - 1);
                while (encoder.FreeEntries() == 0) {
                    std::this_thread::yield();
                }
                vme_engine::VideoFrameType type = vme_engine::kDeltaFrame;
                (void)encoder.Encode(image, nullptr, type, 0);
            }
            counter.WaitFor(kFrames);
            (void)encoder.Release();
        },
        [&f, frameBytes] {
            size_t bytes = 0;
            IVL264E_INIT_PARAM init{};
            init.pUserData = &bytes;
            init.iMaxWidth = f.width;
            init.iMaxHeight = f.height;
            init.iRefNum = 1;
            init.MallocFxn = vme_engine::CodecMalloc;
            init.FreeFxn = vme_engine::CodecFree;
            init.LogFxn = BenchLog;
            init.StreamFxn = BenchStream;
            init.iThreadNum = 1;
            init.iShortTermRefFrmCnt = 1;
            IVL264E_HANDLE handle = nullptr;
            (void)IVL264E_Create(&handle, &init);
            IVL264E_CTRL_PARAM ctrl{};
            ctrl.iImgWidth = f.width;
            ctrl.iImgHeight = f.height;
            ctrl.iImgStride = f.width;
            ctrl.iBitRate = f.width >= 1280 ? 2000 : 800;
            ctrl.iMaxBitRate = ctrl.iBitRate;
            ctrl.fFrameRate = 30;
            ctrl.eProfile = 66;
            ctrl.fPeakRatio = 1.5F;
            ctrl.iFmeThresh = 20;
            (void)IVL264E_Control(handle, IVL264E_CTRL_SET, &ctrl);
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
                ctrl.iSkipMode = 0;
                (void)IVL264E_Control(handle, IVL264E_CTRL_SET, &ctrl);
                IVL264E_OUTARGS out{};
                (void)IVL264E_Encode(handle, &in, &out);
            }
            (void)IVL264E_Delete(handle);
            benchmark::DoNotOptimize(bytes);
        });
}

}  // namespace

int main(int argc, char **argv)
{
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
        RegisterDecoder(f);
        RegisterH265Decoder(f);
        RegisterEncoder(f);
    }
    return dodada_bench::RunWithRatios(argc, argv);
}
