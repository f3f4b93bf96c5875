// The probe opens the encoder the hardware wrappers run on and closes it at
// once. For H.265 the two session properties of the platform (the expected
// frame rate 32 and a base-layer frame rate, which gives temporal layers)
// become the encoder's frame rate and x265's temporal-layer setting; whether
// the encoder took the latter is read from the sub-layer count of the video
// parameter set it produced.
extern "C" {
#include <libavutil/dict.h>
#include <libavutil/error.h>
}

#include <atomic>

#include "support/rtc_av_library.h"
#include "video_engine/common/hardware_encoder_probe.h"
#include "video_engine/common/platform_version.h"
#include "video_engine/common/trace.h"

namespace vme_engine {
namespace {

constexpr int kProbeWidth = 640;
constexpr int kProbeHeight = 480;
constexpr int kExpectedFrameRate = 32;
constexpr uint32_t kLayersWithTemporalScaling = 3;
constexpr int kHevcVpsNalType = 32;

std::atomic<bool> g_unsupported{false};

struct Opened {
    int status;      // avcodec_open2's result (0: opened)
    int subLayers;   // of the parameter sets the encoder made; 0 unknown
};

// Sub-layers of the first H.265 video parameter set in Annex B extradata.
int HevcSubLayers(const uint8_t *data, int size)
{
    for (int i = 0; i + 6 <= size; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && ((data[i + 3] >> 1) & 0x3F) == kHevcVpsNalType) {
            // After the two header bytes: id (4 bits), two flags, max layers
            // minus 1 (6 bits), max sub-layers minus 1 (3 bits).
            return ((data[i + 6] >> 1) & 0x07) + 1;
        }
    }
    return 0;
}

Opened OpenEncoder(const RtcAvLibrary &av, const AVCodec *codec, bool h265, bool temporalLayers)
{
    Opened opened{AVERROR(ENOMEM), 0};
    AVCodecContext *context = av.avcodec_alloc_context3(codec);
    if (context == nullptr) {
        return opened;
    }
    context->width = kProbeWidth;
    context->height = kProbeHeight;
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    context->time_base = AVRational{1, kExpectedFrameRate};
    context->framerate = AVRational{kExpectedFrameRate, 1};
    if (h265) {
        // The parameter sets are read back from the extradata.
        context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    // The probe encodes nothing: x264 runs on one thread instead of starting
    // and joining its worker threads for nothing (the probe runs inside the
    // engine's start-up, which the media layer's start waits for). Its
    // answer does not depend on the threads. x265's thread pool is left
    // alone: switching it off ("pools=none") makes x265 keep the copies of
    // that setting it takes.
    context->thread_count = 1;
    AVDictionary *options = nullptr;
    (void)av.av_dict_set(&options, "preset", "ultrafast", 0);
    if (!h265) {
        (void)av.av_dict_set(&options, "x264-params", "log=-1", 0);
    } else {
        (void)av.av_dict_set(&options, "x265-params", temporalLayers ? "temporal-layers=1:log-level=error" : "log-level=error",
                          0);
    }
    opened.status = av.avcodec_open2(context, codec, &options);
    if (opened.status == 0 && h265) {
        opened.subLayers = HevcSubLayers(context->extradata, context->extradata_size);
    }
    av.av_dict_free(&options);
    av.avcodec_free_context(&context);
    return opened;
}

}  // namespace

uint32_t IsSupportHardEncoder(int32_t codec, uint32_t &maxHierarchicalLayer)
{
    const bool h265 = codec == kHardEncoderH265;
    // The platform has no hardware H.265 encoder before that release.
    if (h265 && PlatformMajorVersion() < kHardH265PlatformVersion) {
        VME_TRACE(kTraceModule, kTraceError, -1,
                  "VTCompressionSessionCreate failed,os version is too old\uFF0Ccodectype:%d", codec);
        return 0;
    }
    // The codec library is opened on first use; without it there is no
    // encoder to find.
    const RtcAvLibrary *av = g_unsupported.load() ? nullptr : RtcAvLibraryGet();
    const AVCodec *encoder = av != nullptr ? av->avcodec_find_encoder_by_name(h265 ? "libx265" : "libx264") : nullptr;
    if (encoder == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, -1, "VTCompressionSessionCreate error %d\uFF0Ccodectype:%d",
                  AVERROR_ENCODER_NOT_FOUND, codec);
        return 0;
    }
    if (!h265) {
        const Opened opened = OpenEncoder(*av, encoder, false, false);
        if (opened.status != 0) {
            VME_TRACE(kTraceModule, kTraceError, -1, "VTCompressionSessionCreate error %d\uFF0Ccodectype:%d",
                      opened.status, codec);
            return 0;
        }
        VME_TRACE(kTraceModule, kTraceInfo, -1,
                  "VVTCompressionSessionCreate success\uFF0Ccodectype:%d,uiMaxHierarchicalLayer:%u", codec,
                  maxHierarchicalLayer);
        return kHardEncoderSupported;
    }
    Opened opened = OpenEncoder(*av, encoder, true, true);
    if (opened.status == 0) {
        maxHierarchicalLayer = opened.subLayers > 1 ? kLayersWithTemporalScaling : 0;
    } else {
        // Refused with the temporal layers: try without them.
        opened = OpenEncoder(*av, encoder, true, false);
        if (opened.status != 0) {
            VME_TRACE(kTraceModule, kTraceError, -1, "VTCompressionSessionCreate error %d\uFF0Ccodectype:%d",
                      opened.status, codec);
            return 0;
        }
        maxHierarchicalLayer = 0;
    }
    VME_TRACE(kTraceModule, kTraceInfo, -1,
              "VVTCompressionSessionCreate success %d\uFF0Ccodectype:%d,uiMaxHierarchicalLayer:%u", opened.status, codec,
              maxHierarchicalLayer);
    return kHardEncoderSupported;
}

void SetHardEncoderUnsupportedForTest(bool unsupported)
{
    g_unsupported.store(unsupported);
}

}  // namespace vme_engine
