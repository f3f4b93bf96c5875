// The hardware H.264 coder channels over the platform stand-in against the
// libraries under the stand-in called directly in the same run, at 640x360
// and 1280x720:
// - encode: the encoder channel (one copy of each frame into its pixel
//   buffer, the session's hop to the platform thread, the conversion of
//   the length-prefixed sample to Annex B) against libx264 through
//   libavcodec opened with the options the session derives from the
//   channel's properties, fed the same frames (copied into its frame, as
//   the session does); goal <= 1.10;
// - decode: the decoder channel (Annex B to length-prefixed units, the
//   session rebuilt at the key frame, the session's NV12 picture copied and
//   converted to I420, the green/grey check, the callback) against
//   libavcodec's h264 decoder fed the same access units, each picture made
//   into the platform's padded NV12 the way the stand-in makes it, plus one
//   libyuv NV12ToI420 of that picture; goal <= 1.10. The stand-in's NV12 is
//   work a hardware decoder does without the processor, so both sides do it;
//   converting one constant picture instead would also leave the
//   reference's source in the cache;
// - convert: ConvertToI420 from NV12 against libyuv's NV12ToI420 on the
//   same frame; goal <= 1.05.
// The coders are opened once and code the clip again in every iteration.
// The process's CPU time is compared: it counts the work of every thread
// (the encoder's output runs on the platform's threads) and, unlike wall
// time, not the waits a busy machine adds to the hand-offs between them.
#include <benchmark/benchmark.h>
#include <libyuv/convert.h>
#include <libyuv/planar_functions.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "annexb_split.h"
#include "codec_fixture.h"
#include "ratio_report.h"
#include "scratch_dir.h"
#include "support/rtc_av_library.h"
#include "video_engine/coding/codecs/hw/decompression_session.h"
#include "video_engine/coding/codecs/hw/h264_hard_decoder.h"
#include "video_engine/coding/codecs/hw/h264_hard_encoder.h"
#include "video_engine/common/colour_convert.h"
#include "video_engine/common/metal_device.h"

namespace {

constexpr int kFrames = 10;

using dodada_bench::ProcessCpuPair;

class ImageCounter : public vme_engine::EncodedImageCallback {
public:
    int32_t Encoded(vme_engine::EncodedImage &image, const void *, const void *) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        bytes_ += image._length;
        ++images_;
        changed_.notify_all();
        return 0;
    }
    int32_t FrameEncodedNotify(uint32_t) override { return 0; }
    int32_t EncodeFinishedNotify() override { return 0; }
    // The bytes of count images, or 0 when they did not come within 60 s.
    size_t WaitFor(int count)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        const bool all = changed_.wait_for(lock, std::chrono::seconds(60), [&] { return images_ >= count; });
        return all ? bytes_ : 0;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    size_t bytes_ = 0;
    int images_ = 0;
};

class CountingSink : public vme_engine::DecodedImageCallback {
public:
    int32_t Decoded(vme_engine::RawImage &image) override
    {
        ++pictures;
        bytes += image._length;
        return 0;
    }
    int32_t DecodedTexture(const vme_engine::TextureFrame &) override { return 0; }
    int32_t DecodedSizeChanged(uint32_t, uint32_t) override { return 0; }
    int32_t DecodedPixelBuffer(const vme_engine::PixelBufferFrame &) override { return 0; }
    int pictures = 0;
    size_t bytes = 0;
};

struct Fixture {
    int width;
    int height;
    std::vector<uint8_t> clip;                // kFrames I420 frames
    std::vector<std::vector<uint8_t>> units;  // access units of an x264 stream
    std::vector<uint8_t> nv12;                // the first frame as NV12
};

vme_engine::VideoCodec EncoderSettings(const Fixture &f)
{
    vme_engine::VideoCodec s{};
    s.codecType = vme_engine::kVideoCodecH264Hard;
    s.width = static_cast<uint16_t>(f.width);
    s.height = static_cast<uint16_t>(f.height);
    s.startBitrate = f.width >= 1280 ? 2000 : 800;
    s.maxBitrate = s.startBitrate;
    s.maxFramerate = 30;
    s.codecSpecific.H264.profile = 66;
    s.codecSpecific.H264.keyFrameInterval = 300;
    return s;
}

// The properties the channel gives its session in InitEncode.
using Properties = std::map<vme_engine::HwCompressionProperty, std::pair<int64_t, int64_t>>;

Properties SessionProperties(const Fixture &f)
{
    vme_engine::H264HardEncoderChannel channel;
    ImageCounter counter;
    (void)channel.RegisterEncodeCompleteCallback(&counter);
    (void)channel.InitEncode(EncoderSettings(f), 1, 1200, 0);
    Properties properties;
    vme_engine::HwCompressionSession *session = channel.Driver()->Session();
    if (session == nullptr) {
        return properties;
    }
    for (vme_engine::HwCompressionProperty key :
         {vme_engine::kHwMaxKeyFrameInterval, vme_engine::kHwExpectedFrameRate, vme_engine::kHwAverageBitRate,
          vme_engine::kHwDataRateLimits, vme_engine::kHwProfileLevel, vme_engine::kHwEntropyMode}) {
        int64_t value = 0;
        int64_t value2 = 0;
        if (session->GetProperty(key, value, &value2)) {
            properties[key] = {value, value2};
        }
    }
    (void)channel.Release();
    return properties;
}

int64_t Property(const Properties &properties, vme_engine::HwCompressionProperty key, int64_t fallback)
{
    const auto found = properties.find(key);
    return found != properties.end() ? found->second.first : fallback;
}

// libx264 through libavcodec with the options the stand-in's session opens
// it with for these properties.
AVCodecContext *OpenX264(const RtcAvLibrary &av, const Fixture &f, const Properties &p)
{
    const AVCodec *codec = av.avcodec_find_encoder_by_name("libx264");
    AVCodecContext *context = codec != nullptr ? av.avcodec_alloc_context3(codec) : nullptr;
    if (context == nullptr) {
        return nullptr;
    }
    const int64_t frameRate = Property(p, vme_engine::kHwExpectedFrameRate, 30);
    context->width = f.width;
    context->height = f.height;
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    context->time_base = AVRational{1, 1000000};
    context->framerate = AVRational{static_cast<int>(frameRate > 0 ? frameRate : 30), 1};
    context->max_b_frames = 0;
    context->thread_count = 1;
    const int64_t keyInterval = Property(p, vme_engine::kHwMaxKeyFrameInterval, 0);
    context->gop_size = keyInterval > 0 ? static_cast<int>(keyInterval) : 0x7FFFFFFF / 2;
    context->bit_rate = Property(p, vme_engine::kHwAverageBitRate, 0);
    const auto limits = p.find(vme_engine::kHwDataRateLimits);
    if (limits != p.end() && limits->second.first > 0 && limits->second.second > 0) {
        context->rc_max_rate = limits->second.first * 8 / limits->second.second;
        context->rc_buffer_size = static_cast<int>(limits->second.first * 8);
    }
    const int64_t profile = Property(p, vme_engine::kHwProfileLevel, vme_engine::kHwH264MainAuto);
    const bool cabac = Property(p, vme_engine::kHwEntropyMode, vme_engine::kHwEntropyCavlc) == vme_engine::kHwEntropyCabac;
    AVDictionary *options = nullptr;
    (void)av.av_dict_set(&options, "tune", "zerolatency", 0);
    (void)av.av_dict_set(&options, "forced-idr", "1", 0);
    (void)av.av_dict_set(&options, "preset", "veryfast", 0);
    (void)av.av_dict_set(&options, "profile",
                         profile == vme_engine::kHwH264BaselineAuto ? "baseline"
                         : profile == vme_engine::kHwH264HighAuto   ? "high"
                                                                    : "main",
                         0);
    const std::string params =
        std::string("log=-1:bframes=0:rc-lookahead=0:sync-lookahead=0:slices=2:cabac=") + (cabac ? "1" : "0");
    (void)av.av_dict_set(&options, "x264-params", params.c_str(), 0);
    const int opened = av.avcodec_open2(context, codec, &options);
    av.av_dict_free(&options);
    if (opened < 0) {
        av.avcodec_free_context(&context);
    }
    return context;
}

// The channel and the reference live across the iterations (opened once,
// as a call keeps its encoder): each iteration codes the clip's frames, the
// first as a forced key frame, and waits for all of them.
struct ChannelEncoder {
    ImageCounter counter;
    vme_engine::H264HardEncoderChannel channel;
    int submitted = 0;
};

struct ReferenceEncoder {
    ~ReferenceEncoder()
    {
        if (av != nullptr) {
            av->av_packet_free(&packet);
            av->avcodec_free_context(&context);
        }
    }
    const RtcAvLibrary *av = nullptr;
    AVCodecContext *context = nullptr;
    AVPacket *packet = nullptr;
    int64_t pts = 0;
};

void RegisterEncoder(const Fixture &f, const Properties &properties)
{
    const std::string name = "encode_" + std::to_string(f.width) + "x" + std::to_string(f.height);
    const size_t frameBytes = static_cast<size_t>(f.width) * f.height * 3 / 2;
    auto ours = std::make_shared<ChannelEncoder>();
    (void)ours->channel.RegisterEncodeCompleteCallback(&ours->counter);
    (void)ours->channel.InitEncode(EncoderSettings(f), 1, 1200, 0);
    auto ref = std::make_shared<ReferenceEncoder>();
    ref->av = RtcAvLibraryGet();
    ref->context = OpenX264(*ref->av, f, properties);
    ref->packet = ref->av->av_packet_alloc();
    ProcessCpuPair(
        name,
        [&f, ours, frameBytes] {
            for (int i = 0; i < kFrames; ++i) {
                vme_engine::RawImage image;
                image._width = image._encodeWidth = static_cast<uint32_t>(f.width);
                image._height = image._encodeHeight = static_cast<uint32_t>(f.height);
                image._buffer = const_cast<uint8_t *>(f.clip.data() + frameBytes * static_cast<size_t>(i));
                image._length = image._size = static_cast<uint32_t>(frameBytes);
                image._timeStamp = 3000u * static_cast<uint32_t>(ours->submitted);
                vme_engine::VideoFrameType type = i == 0 ? vme_engine::kKeyFrame : vme_engine::kDeltaFrame;
                if (ours->channel.Encode(image, nullptr, type, 0) == 0) {
                    ++ours->submitted;
                }
            }
            benchmark::DoNotOptimize(ours->counter.WaitFor(ours->submitted));
        },
        [&f, ref, frameBytes] {
            const RtcAvLibrary &av = *ref->av;
            size_t bytes = 0;
            for (int i = 0; i < kFrames; ++i) {
                // A frame of its own per submission, as the session makes.
                AVFrame *frame = av.av_frame_alloc();
                frame->format = AV_PIX_FMT_YUV420P;
                frame->width = f.width;
                frame->height = f.height;
                (void)av.av_frame_get_buffer(frame, 0);
                const uint8_t *source = f.clip.data() + frameBytes * static_cast<size_t>(i);
                for (int plane = 0; plane < 3; ++plane) {
                    const int rows = plane == 0 ? f.height : f.height / 2;
                    const int columns = plane == 0 ? f.width : f.width / 2;
                    for (int row = 0; row < rows; ++row) {
                        std::memcpy(frame->data[plane] + static_cast<ptrdiff_t>(row) * frame->linesize[plane],
                                    source + static_cast<size_t>(row) * columns, static_cast<size_t>(columns));
                    }
                    source += static_cast<size_t>(rows) * columns;
                }
                frame->pts = ref->pts;
                ref->pts += 33333;
                frame->pict_type = i == 0 ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
                (void)av.avcodec_send_frame(ref->context, frame);
                av.av_frame_free(&frame);
                while (av.avcodec_receive_packet(ref->context, ref->packet) == 0) {
                    bytes += static_cast<size_t>(ref->packet->size);
                    av.av_packet_unref(ref->packet);
                }
            }
            benchmark::DoNotOptimize(bytes);
        });
}

struct ReferenceDecoder {
    ~ReferenceDecoder()
    {
        if (av != nullptr) {
            av->av_frame_free(&frame);
            av->av_packet_free(&packet);
            av->avcodec_free_context(&context);
        }
    }
    const RtcAvLibrary *av = nullptr;
    AVCodecContext *context = nullptr;
    AVPacket *packet = nullptr;
    AVFrame *frame = nullptr;
    std::shared_ptr<vme_engine::HwPixelBuffer> nv12;
    std::vector<uint8_t> i420;
};

struct ChannelDecoder {
    CountingSink sink;
    vme_engine::H264HardDecoderChannel channel;
};

// As for the encoder, the decoders live across the iterations; each
// iteration decodes the stream from its key frame.
void RegisterDecoder(const Fixture &f)
{
    const std::string name = "decode_" + std::to_string(f.width) + "x" + std::to_string(f.height);
    auto ours = std::make_shared<ChannelDecoder>();
    (void)ours->channel.RegisterDecodeCompleteCallback(&ours->sink);
    vme_engine::VideoCodec settings{};
    settings.codecType = vme_engine::kVideoCodecH264HardDec;
    settings.width = static_cast<uint16_t>(f.width);
    settings.height = static_cast<uint16_t>(f.height);
    (void)ours->channel.InitDecode(settings, 1);
    auto ref = std::make_shared<ReferenceDecoder>();
    ref->av = RtcAvLibraryGet();
    const AVCodec *codec = ref->av->avcodec_find_decoder(AV_CODEC_ID_H264);
    ref->context = ref->av->avcodec_alloc_context3(codec);
    ref->context->thread_count = 1;
    ref->context->flags |= AV_CODEC_FLAG_LOW_DELAY;
    (void)ref->av->avcodec_open2(ref->context, codec, nullptr);
    ref->packet = ref->av->av_packet_alloc();
    ref->frame = ref->av->av_frame_alloc();
    ref->nv12 = vme_engine::HwPixelBuffer::Create(vme_engine::HwPixelBuffer::kNv12, static_cast<uint32_t>(f.width),
                                                  static_cast<uint32_t>(f.height), vme_engine::kHwDecodedRowPadding);
    ref->i420.resize(static_cast<size_t>(f.width) * f.height * 3 / 2);
    ProcessCpuPair(
        name,
        [&f, ours] {
            for (size_t i = 0; i < f.units.size(); ++i) {
                vme_engine::EncodedImage image;
                image._buffer = const_cast<uint8_t *>(f.units[i].data());
                image._length = image._size = static_cast<uint32_t>(f.units[i].size());
                image._frameType = i == 0 ? vme_engine::kKeyFrame : vme_engine::kDeltaFrame;
                image._timeStamp = 3000u * static_cast<uint32_t>(i);
                image._completeFrame = 1;
                vme_engine::DecoderOutputInfo info;
                (void)ours->channel.Decode(image, info, 0, nullptr, 0, 0);
            }
            benchmark::DoNotOptimize(ours->sink.bytes);
        },
        [&f, ref] {
            const RtcAvLibrary &av = *ref->av;
            const int w = f.width;
            const int h = f.height;
            uint8_t *i420 = ref->i420.data();
            size_t bytes = 0;
            for (const auto &unit : f.units) {
                ref->packet->data = const_cast<uint8_t *>(unit.data());
                ref->packet->size = static_cast<int>(unit.size());
                (void)av.avcodec_send_packet(ref->context, ref->packet);
                while (av.avcodec_receive_frame(ref->context, ref->frame) == 0) {
                    // The platform's picture of this frame, NV12 with padded
                    // rows, made as the stand-in makes it (a hardware decoder
                    // writes it without the processor)...
                    vme_engine::HwPixelBuffer &nv12 = *ref->nv12;
                    const AVFrame &decoded = *ref->frame;
                    libyuv::CopyPlane(decoded.data[0], decoded.linesize[0], nv12.Plane(0),
                                      static_cast<int>(nv12.BytesPerRow(0)), w, h);
                    libyuv::MergeUVPlane(decoded.data[1], decoded.linesize[1], decoded.data[2], decoded.linesize[2],
                                         nv12.Plane(1), static_cast<int>(nv12.BytesPerRow(1)), (w + 1) / 2,
                                         (h + 1) / 2);
                    // ...and one conversion of it to I420.
                    (void)libyuv::NV12ToI420(nv12.Plane(0), static_cast<int>(nv12.BytesPerRow(0)), nv12.Plane(1),
                                             static_cast<int>(nv12.BytesPerRow(1)), i420, w, i420 + w * h, w / 2,
                                             i420 + w * h * 5 / 4, w / 2, w, h);
                    bytes += ref->i420.size() + static_cast<size_t>(ref->frame->width);
                    av.av_frame_unref(ref->frame);
                }
            }
            benchmark::DoNotOptimize(bytes);
        });
}

void RegisterConversion(const Fixture &f)
{
    const std::string name = "nv12_to_i420_" + std::to_string(f.width) + "x" + std::to_string(f.height);
    const int w = f.width;
    const int h = f.height;
    static std::vector<std::vector<uint8_t>> outputs;
    outputs.emplace_back(static_cast<size_t>(w) * h * 3 / 2);
    uint8_t *out = outputs.back().data();
    ProcessCpuPair(
        name,
        [&f, out, w, h] {
            benchmark::DoNotOptimize(vme_engine::ConvertToI420(vme_engine::kNV12, f.nv12.data(),
                                                               static_cast<uint32_t>(w), static_cast<uint32_t>(h),
                                                               out, 0, 0, 0));
        },
        [&f, out, w, h] {
            benchmark::DoNotOptimize(libyuv::NV12ToI420(f.nv12.data(), w, f.nv12.data() + w * h, w, out, w,
                                                        out + w * h, w / 2, out + w * h * 5 / 4, w / 2, w, h));
        });
}

}  // namespace

int main(int argc, char **argv)
{
    if (RtcAvLibraryGet() == nullptr) {
        std::fprintf(stderr, "libavcodec is not available\n");
        return 1;
    }
    // The decoder channel delivers I420 pictures, not the GPU path's textures.
    vme_engine::MetalDevice::Instance().SetOptimalFlowEnable(0);
    dodada_scratch::ScratchDir dir("hw_codecs_bench");
    static std::vector<Fixture> fixtures;
    static std::vector<Properties> properties;
    for (const auto &size : {std::pair<int, int>{640, 360}, std::pair<int, int>{1280, 720}}) {
        dodada_fixture::EncodeSettings s;
        s.name = "bench" + std::to_string(size.first) + ".h264";
        s.width = size.first;
        s.height = size.second;
        s.frames = kFrames;
        s.keyint = 250;
        Fixture f{size.first, size.second,
                  dodada_fixture::MakeI420Clip(dir.Path(), "testsrc2", size.first, size.second, kFrames),
                  dodada_fixture::SplitAccessUnits(dodada_fixture::MakeStream(dir.Path(), s),
                                                   dodada_fixture::VideoCodec::H264),
                  {}};
        const size_t frameBytes = static_cast<size_t>(f.width) * f.height * 3 / 2;
        if (f.units.size() != static_cast<size_t>(kFrames) || f.clip.size() != frameBytes * kFrames) {
            std::fprintf(stderr, "no fixture for %dx%d (ffmpeg missing?)\n", size.first, size.second);
            return 1;
        }
        f.nv12.resize(frameBytes);
        const int w = f.width;
        const int h = f.height;
        (void)libyuv::I420ToNV12(f.clip.data(), w, f.clip.data() + w * h, w / 2, f.clip.data() + w * h * 5 / 4, w / 2,
                                 f.nv12.data(), w, f.nv12.data() + w * h, w, w, h);
        fixtures.push_back(std::move(f));
    }
    for (const Fixture &f : fixtures) {
        properties.push_back(SessionProperties(f));
        if (properties.back().empty()) {
            std::fprintf(stderr, "the compression session did not open\n");
            return 1;
        }
    }
    for (size_t i = 0; i < fixtures.size(); ++i) {
        RegisterEncoder(fixtures[i], properties[i]);
        RegisterDecoder(fixtures[i]);
        RegisterConversion(fixtures[i]);
    }
    return dodada_bench::RunWithRatios(argc, argv);
}
