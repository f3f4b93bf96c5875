// The engine's codec interface.
#include "video_engine/core/vie_codec_impl.h"

#include <string.h>

#include <algorithm>

#include "video_engine/coding/video_coding_module.h"
#include "video_engine/common/trace.h"
#include "video_engine/core/video_engine.h"

namespace vme_engine {

namespace {

constexpr int kKey = kTraceKeyLogFlag;

// What a codec type's record must satisfy.
enum class SizeRule { kNone, kWidthHeight, kArea36864000, kArea58982400 };

struct CodecRule {
    const char *name;  // first four bytes of the payload name; null: any
    SizeRule size;
};

// The rule of an engine codec type; false for a type that is never valid.
bool RuleOf(int32_t type, CodecRule &rule)
{
    switch (type) {
    case 1: case 2: case 3: case 9: case 10: case 11: case 12: case 14:
        rule = {"H264", SizeRule::kWidthHeight};
        return true;
    case 6:
        rule = {"H265", SizeRule::kArea36864000};
        return true;
    case 16:
        rule = {"H265", SizeRule::kArea58982400};
        return true;
    case 7: case 8: case 13: case 17:
        rule = {"H265", SizeRule::kWidthHeight};
        return true;
    case 20:
        rule = {"I420", SizeRule::kWidthHeight};
        return true;
    case 21: case 22:
        rule = {nullptr, SizeRule::kNone};
        return true;
    default:
        return false;
    }
}

}  // namespace

#define CODEC_TRACE(level, id, ...) VME_TRACE(kTraceModule, (level), (id), __VA_ARGS__)

bool ViECodecValid(const VideoCodec &codec)
{
    const int32_t type = static_cast<int32_t>(codec.codecType);
    CODEC_TRACE(kTraceInfo, -1, "codecType:%d", type);
    CodecRule rule{};
    if (!RuleOf(type, rule) || (rule.name != nullptr && memcmp(codec.plName, rule.name, 4) != 0)) {
        char name[kPayloadNameSize + 1] = {};
        memcpy(name, codec.plName, kPayloadNameSize);
        CODEC_TRACE(kTraceError | kKey, -1, "Codec type doesn't match plName %s", name);
        return false;
    }
    if (rule.size == SizeRule::kNone) {
        return true;
    }
    if (codec.plType >= 128) {
        CODEC_TRACE(kTraceError | kKey, -1, "Invalid codec payload type: %d", codec.plType);
        return false;
    }
    const uint32_t area = static_cast<uint32_t>(codec.width) * codec.height;
    switch (rule.size) {
    case SizeRule::kArea36864000:
        if (area >= 36864001U) {
            CODEC_TRACE(kTraceError | kKey, -1, "Invalid enc size: %u x %u", codec.width, codec.height);
            return false;
        }
        return true;
    case SizeRule::kArea58982400:
        if (area >= 58982401U) {
            CODEC_TRACE(kTraceError | kKey, -1, "Invalid dec size: %u x %u", codec.width, codec.height);
            return false;
        }
        return true;
    default:
        if (codec.width > 3840 || codec.height > 2400) {
            CODEC_TRACE(kTraceError, -1, "Invalid codec size: %u x %u", codec.width, codec.height);
            return false;
        }
        return true;
    }
}

ViECodecImpl::ViECodecImpl()
{
    CODEC_TRACE(kTraceInfo, InstanceId(), "ViECodecImpl::ViECodecImpl() Ctor");
}

ViECodecImpl::~ViECodecImpl()
{
    CODEC_TRACE(kTraceInfo, InstanceId(), "ViECodecImpl::~ViECodecImpl() Dtor");
}

int32_t ViECodecImpl::Release()
{
    CODEC_TRACE(kTraceInfo, InstanceId(), "ViECodecImpl::Release()");
    const int32_t count = Decrement();
    if (count < 0) {
        CODEC_TRACE(kTraceWarning | kKey, InstanceId(), "ViECodec released too many times");
        SetLastError(kViEErrorReleasedTooOften);
        return -1;
    }
    CODEC_TRACE(kTraceInfo | kKey, InstanceId(), "ViECodec reference count: %d", count);
    return count;
}

int32_t ViECodecImpl::IsSupportHardCodec(int32_t codec)
{
    CODEC_TRACE(kTraceInfo, TraceId(), "%s", "");
    if (!IsInitialized()) {
        SetLastError(kViEErrorNotInitialized);
        CODEC_TRACE(kTraceError, TraceId(), "ViE instance %d not initialized", InstanceId());
        return -1;
    }
    return static_cast<int32_t>(VideoCodingModule::IsSupportHardCodec(codec));
}

int32_t ViECodecImpl::GetCodec(uint8_t listNumber, VideoCodec &codec)
{
    CODEC_TRACE(kTraceDebug, TraceId(), "(listNumber: %d, codecType: %d)", listNumber,
                static_cast<int>(codec.codecType));
    if (!IsInitialized()) {
        SetLastError(kViEErrorNotInitialized);
        CODEC_TRACE(kTraceError | kKey, TraceId(), "ViE instance %d not initialized", InstanceId());
        return -1;
    }
    if (VideoCodingModule::Codec(listNumber, &codec) != 0) {
        CODEC_TRACE(kTraceError | kKey, TraceId(), "Could not get codec for listNumber: %u", listNumber);
        SetLastError(kViECodecInvalidListId);
        return -1;
    }
    return 0;
}

int32_t ViECodecImpl::SetSendCodec(int32_t channel, const VideoCodec &codec, int32_t dataChannel, int32_t reserved)
{
    (void)reserved;
    CODEC_TRACE(kTraceInfo, TraceId(channel),
                "codec: %d, plType: %d, width: %d, height: %d, bitrate: %d, maxBr: %d, minBr: %d, frameRate: %d, "
                "bUsing360p: %d bMirrorY:%dbExternalResample: %d, bExternalStreamCtrl: %d)",
                static_cast<int>(codec.codecType), codec.plType, codec.width, codec.height,
                static_cast<int>(codec.startBitrate), static_cast<int>(codec.maxBitrate),
                static_cast<int>(codec.minBitrate), codec.maxFramerate, codec.bUsing360p, codec.bMirrorY,
                codec.bExternalResample, codec.bExternalStreamCtrl);
    if (!ViECodecValid(codec)) {
        CODEC_TRACE(kTraceError | kKey, TraceId(channel), "Codec InValid.");
        SetLastError(kViECodecInvalidCodec);
        return -1;
    }
    ViEChannelManagerReadScope scope(*channel_manager());
    ViEChannel *found = scope.Channel(channel);
    if (found == nullptr) {
        CODEC_TRACE(kTraceError | kKey, TraceId(channel), "No channel %d", channel);
        SetLastError(kViECodecInvalidChannelId);
        return -1;
    }
    VideoCodec copy = codec;
    if (copy.maxBitrate == 0) {
        const uint32_t bySize = static_cast<uint32_t>(copy.width) * copy.height * copy.maxFramerate / 1000U;
        copy.maxBitrate = std::max(copy.startBitrate, bySize);
        CODEC_TRACE(kTraceInfo, TraceId(channel), "New max bitrate set to %d kbps",
                    static_cast<int>(copy.maxBitrate));
    }
    ViEEncoder *encoder = scope.Encoder(channel);
    if (encoder == nullptr) {
        CODEC_TRACE(kTraceError | kKey, TraceId(channel), "No encoder found for channel %d", channel);
        SetLastError(kViECodecInvalidChannelId);
        return -1;
    }
    const int32_t type = static_cast<int32_t>(copy.codecType);
    encoder->InitSendCodecState(type >= 6 && type <= 8 ? 1U : 0U);
    VideoCodec current;
    memset(&current, 0, sizeof(current));
    (void)encoder->GetEncoder(current);
    bool restart = false;
    if (current.codecType != copy.codecType || current.width != copy.width || current.height != copy.height ||
        current.enableLtrf != copy.enableLtrf) {
        if (scope.ChannelUsingViEEncoder(channel)) {
            CODEC_TRACE(kTraceError | kKey, TraceId(channel), "Settings differs from other channels using encoder");
            SetLastError(kViECodecInUse);
            return -1;
        }
        restart = true;
    }
    ViEInputManagerReadScope inputScope(*input_manager());
    if (restart) {
        encoder->Pause();
    }
    ViEFrameProviderBase *provider = inputScope.FrameProvider(encoder);
    if (encoder->SetEncoder(copy, false) != 0) {
        CODEC_TRACE(kTraceError | kKey, TraceId(channel), "Could not change encoder for channel %d", channel);
        SetLastError(kViECodecUnknownError);
        return -1;
    }
    // The data-channel flag goes to the encoder's coding module and reaches
    // the channel as its bandwidth value.
    if (dataChannel != 0) {
        encoder->SetVcmSendFlag(static_cast<uint32_t>(dataChannel));
    }
    if (found->SetSendCodec(copy, 0, dataChannel) != 0) {
        CODEC_TRACE(kTraceError | kKey, TraceId(channel), "Could not set send codec for channel %d", channel);
        SetLastError(kViECodecUnknownError);
        return -1;
    }
    (void)encoder->UpdateProtectionMethod();
    if (provider != nullptr) {
        (void)provider->FrameCallbackChanged();
    }
    if (restart) {
        (void)encoder->SendKeyFrame();
        encoder->Restart();
    }
    return 0;
}

int32_t ViECodecImpl::EnableH264ComplexityControlQP(int32_t channel, int32_t enable)
{
    CODEC_TRACE(kTraceInfo, TraceId(channel), "(videoChannel: %d)", channel);
    return OnEncoder(channel, "No encoder for channel %d", kTraceError | kKey,
                     [&](ViEEncoder &encoder) { return encoder.EnableH264ComplexityControlQP(enable); });
}

int32_t ViECodecImpl::GetSendCodec(int32_t channel, VideoCodec &codec)
{
    CODEC_TRACE(kTraceInfo, TraceId(channel), "(videoChannel: %d)", channel);
    return OnEncoder(channel, "No encoder for channel %d", kTraceError | kKey,
                     [&](ViEEncoder &encoder) { return encoder.GetEncoder(codec); });
}

int32_t ViECodecImpl::SetResizeMode(int32_t channel, int32_t mode)
{
    return OnEncoder(channel, "No encoder found for channel", kTraceError | kKey, [&](ViEEncoder &encoder) {
        (void)encoder.SetResizeMode(mode);
        return 0;
    });
}

int32_t ViECodecImpl::SetImageScaleStatus(int32_t channel, int32_t enable)
{
    CODEC_TRACE(kTraceInfo, TraceId(channel), "(videoChannel: %d, enable: %d)", channel, enable);
    return OnEncoder(channel, "No channel %d", kTraceError | kKey,
                     [&](ViEEncoder &encoder) { return encoder.ScaleInputImage(enable); });
}

int32_t ViECodecImpl::SetChrEncoderParams(int32_t channel, uint32_t encodeOverTime, uint32_t delayOverTime)
{
    ViEChannelManagerReadScope scope(*channel_manager());
    ViEEncoder *encoder = scope.Encoder(channel);
    if (encoder == nullptr) {
        VME_TRACE(kTraceArgument, kTraceError | kKey, TraceId(channel), "No channel %d", channel);
        SetLastError(kViECodecInvalidChannelId);
        return -1;
    }
    const uint32_t params[2] = {encodeOverTime, delayOverTime};
    (void)encoder->SetChrEncoderParams(channel, params);
    return 0;
}

int32_t ViECodecImpl::SendKeyFrame(int32_t channel)
{
    CODEC_TRACE(kTraceInfo, TraceId(channel), "(videoChannel: %d)", channel);
    return OnEncoder(channel, "No channel %d", kTraceError | kKey,
                     [](ViEEncoder &encoder) { return encoder.SendKeyFrame(); });
}

int32_t ViECodecImpl::EnableARS(int32_t channel, int32_t enable)
{
    CODEC_TRACE(kTraceInfo, TraceId(channel), "(videoChannel: %d)", channel);
    return OnEncoder(channel, "No channel %d", kTraceError,
                     [&](ViEEncoder &encoder) { return encoder.EnableARS(enable); });
}

int32_t ViECodecImpl::EnableMotionDetect(int32_t channel, int32_t enable)
{
    return OnEncoder(channel, "No channel %d", kTraceError, [&](ViEEncoder &encoder) {
        encoder.EnableMotionDetect(enable);
        return 0;
    });
}

int32_t ViECodecImpl::EnableEmptyFrame(int32_t channel, int32_t enable)
{
    CODEC_TRACE(kTraceInfo, TraceId(channel), "(videoChannel: %d)", channel);
    return OnEncoder(channel, "No channel %d", kTraceError,
                     [&](ViEEncoder &encoder) { return encoder.EnableEmptyFrame(enable); });
}

int32_t ViECodecImpl::EnableProtectionType(int32_t channel, int32_t enable)
{
    CODEC_TRACE(kTraceInfo, TraceId(channel), "(videoChannel: %d,enable: %d)", channel, enable);
    return OnEncoder(channel, "No channel %d", kTraceError,
                     [&](ViEEncoder &encoder) { return encoder.EnableProtectionType(enable); });
}

int32_t ViECodecImpl::EnableARSCtrlSize(int32_t channel, int32_t enable)
{
    CODEC_TRACE(kTraceInfo, TraceId(channel), "(videoChannel: %d)", channel);
    return OnEncoder(channel, " No channel %d", kTraceError, [&](ViEEncoder &encoder) {
        (void)encoder.EnableARSCtrlSize(enable);
        return 0;
    });
}

int32_t ViECodecImpl::EnableARSCtrlFps(int32_t channel, int32_t enable)
{
    CODEC_TRACE(kTraceInfo, TraceId(channel), "(videoChannel: %d)", channel);
    return OnEncoder(channel, "No channel %d", kTraceError, [&](ViEEncoder &encoder) {
        (void)encoder.EnableARSCtrlFps(enable);
        return 0;
    });
}

int32_t ViECodecImpl::EnableARSCtrlFec(int32_t channel, int32_t enable)
{
    CODEC_TRACE(kTraceInfo, TraceId(channel), "(videoChannel: %d,enable: %d)", channel, enable);
    return OnEncoder(channel, "No channel %d", kTraceError, [&](ViEEncoder &encoder) {
        (void)encoder.EnableARSCtrlFec(enable);
        return 0;
    });
}

int32_t ViECodecImpl::EnableComplementVideoARS(int32_t channel, int32_t enable)
{
    CODEC_TRACE(kTraceInfo, TraceId(channel), "(videoChannel: %d)", channel);
    return OnEncoder(channel, "No channel %d", kTraceError, [&](ViEEncoder &encoder) {
        (void)encoder.EnableComplementVideoARS(enable);
        return 0;
    });
}

int32_t ViECodecImpl::SetARSFramerateRange(int32_t channel, uint32_t maximum, uint32_t minimum)
{
    CODEC_TRACE(kTraceInfo, TraceId(channel), "videoChannel: %d maxFramerate: %d minFramerate: %d", channel,
                static_cast<int>(maximum), static_cast<int>(minimum));
    return OnEncoder(channel, "No channel %d", kTraceError, [&](ViEEncoder &encoder) {
        (void)encoder.SetARSFramerateRange(maximum, minimum);
        return 0;
    });
}

int32_t ViECodecImpl::SetARSFramesizeRange(int32_t channel, uint32_t count, const uint32_t *widths,
                                           const uint32_t *heights, const uint32_t *minFrameRates,
                                           const uint32_t *maxFrameRates)
{
    return OnEncoder(channel, "No channel %d", kTraceError, [&](ViEEncoder &encoder) {
        (void)encoder.SetARSFramesizeRange(count, widths, heights, minFrameRates, maxFrameRates);
        return 0;
    });
}

int32_t ViECodecImpl::GetCurEncInfo(int32_t channel, int32_t stream, uint32_t &width, uint32_t &height,
                                    uint32_t &frameRate, uint32_t &bitrate, uint32_t &window, uint32_t &bytesLeft,
                                    uint32_t &contentMode)
{
    ViEChannelManagerReadScope scope(*channel_manager());
    ViEEncoder *encoder = scope.Encoder(channel);
    if (encoder == nullptr) {
        CODEC_TRACE(kTraceError, TraceId(channel), "No channel %d", channel);
        SetLastError(kViECodecInvalidChannelId);
        return -1;
    }
    int64_t periodMs = 0;
    (void)encoder->GetCurEncInfo(static_cast<uint32_t>(stream), width, height, frameRate, bitrate, periodMs);
    window = static_cast<uint32_t>(periodMs);
    (void)encoder->GetCurEncInfo(contentMode);
    ViEChannel *found = scope.Channel(channel);
    if (found == nullptr) {
        CODEC_TRACE(kTraceError, TraceId(channel), "No channel %d", channel);
        SetLastError(kViECodecInvalidChannelId);
        return -1;
    }
    if (found->GetCurEncInfo(stream, bytesLeft) == -1) {
        CODEC_TRACE(kTraceError, TraceId(channel), "Failed to GetBytesLeft");
        SetLastError(kViECodecUnknownError);
        return -1;
    }
    return 0;
}

int32_t ViECodecImpl::GetChrEncoderStatistics(int32_t channel, ChrEncoderStatistics &statistics)
{
    ViEChannelManagerReadScope scope(*channel_manager());
    ViEEncoder *encoder = scope.Encoder(channel);
    ViEChannel *found = scope.Channel(channel);
    if (encoder == nullptr || found == nullptr) {
        CODEC_TRACE(kTraceError, TraceId(channel), "No channel %d", channel);
        SetLastError(kViECodecInvalidChannelId);
        return -1;
    }
    (void)encoder->GetChrEncoderStatistics(statistics);
    (void)found->GetCurEncInfo(0, statistics.bufferData);
    return 0;
}

int32_t ViECodecImpl::GetEncodingFpsAndRate(int32_t channel, uint32_t intervalMs, uint8_t &fps, uint16_t &kbps,
                                            uint16_t &acknowledgedIFrames)
{
    CODEC_TRACE(kTraceInfo, TraceId(channel), "videoChannel: %d", channel);
    return OnEncoder(channel, "No channel %d", kTraceError, [&](ViEEncoder &encoder) {
        return encoder.GetEncodingFpsAndRate(intervalMs, fps, kbps, acknowledgedIFrames);
    });
}

int32_t ViECodecImpl::SetSessionStarting(int32_t channel, int32_t starting)
{
    CODEC_TRACE(kTraceInfo, TraceId(channel), "videoChannel: %d", channel);
    return OnEncoder(channel, "No channel %d", kTraceWarning,
                     [&](ViEEncoder &encoder) { return encoder.SetSessionStarting(static_cast<uint32_t>(starting)); });
}

int32_t ViECodecImpl::RegisterEncInputDataHook(int32_t channel, DataHook *hook)
{
    CODEC_TRACE(kTraceInfo, TraceId(channel), "videoChannel: %d", channel);
    return OnEncoder(channel, "No channel %d", kTraceError, [&](ViEEncoder &encoder) {
        encoder.RegisterEncInputDataHook(hook);
        return 0;
    });
}

int32_t ViECodecImpl::DeregisterEncInputDataHook(int32_t channel)
{
    CODEC_TRACE(kTraceInfo, TraceId(channel), "videoChannel: %d", channel);
    return OnEncoder(channel, "No channel %d", kTraceError, [](ViEEncoder &encoder) {
        encoder.DeregisterEncInputDataHook();
        return 0;
    });
}

int32_t ViECodecImpl::RegisterEncOutputDataHook(int32_t channel, DataHook *hook)
{
    CODEC_TRACE(kTraceInfo, TraceId(channel), "videoChannel: %d", channel);
    return OnEncoder(channel, "No channel %d", kTraceError, [&](ViEEncoder &encoder) {
        (void)encoder.RegisterEncOutputDataHook(hook);
        return 0;
    });
}

int32_t ViECodecImpl::DeregisterEncOutputDataHook(int32_t channel)
{
    CODEC_TRACE(kTraceInfo, TraceId(channel), "videoChannel: %d", channel);
    return OnEncoder(channel, "No channel %d", kTraceError, [](ViEEncoder &encoder) {
        (void)encoder.DeregisterEncOutputDataHook();
        return 0;
    });
}

int32_t ViECodecImpl::SetEncInPreRecord(int32_t channel, DataHook *writer)
{
    CODEC_TRACE(kTraceInfo, TraceId(channel), "videoChannel: %d", channel);
    return OnEncoder(channel, "No channel %d", kTraceWarning, [&](ViEEncoder &encoder) {
        encoder.SetEncInPreRecord(writer);
        return 0;
    });
}

int32_t ViECodecImpl::SetEncOutPreRecord(int32_t channel, DataHook *writer)
{
    CODEC_TRACE(kTraceInfo, TraceId(channel), "videoChannel: %d", channel);
    return OnEncoder(channel, "No channel %d", kTraceWarning, [&](ViEEncoder &encoder) {
        encoder.SetEncOutPreRecord(writer);
        return 0;
    });
}

int32_t ViECodecImpl::SetImageScaleType(int32_t channel, int32_t type)
{
    CODEC_TRACE(kTraceInfo, TraceId(channel), "videoChannel: %d, enable: %d", channel, type);
    return OnEncoder(channel, "No channel %d", kTraceError,
                     [&](ViEEncoder &encoder) { return encoder.SetImageScaleType(type); });
}

int32_t ViECodecImpl::SetUpResampleCallback(int32_t channel, ViEUpResample *observer)
{
    CODEC_TRACE(kTraceInfo, TraceId(channel), "videoChannel: %d, enable: %d", channel, observer != nullptr ? 1 : 0);
    return OnEncoder(channel, "No channel %d", kTraceError,
                     [&](ViEEncoder &encoder) { return encoder.SetUpResampleCallback(observer); });
}

int32_t ViECodecImpl::EnableMirrorLeftRight(int32_t channel, int32_t enable)
{
    CODEC_TRACE(kTraceInfo, TraceId(channel), "videoChannel: %d, enable: %d", channel, enable);
    return OnEncoder(channel, "No channel %d", kTraceError,
                     [&](ViEEncoder &encoder) { return encoder.EnableMirrorLeftRight(enable); });
}

int32_t ViECodecImpl::ResetEncoder(int32_t channel)
{
    CODEC_TRACE(kTraceInfo, TraceId(channel), "videoChannel: %d", channel);
    return OnEncoder(channel, "No channel %d", kTraceError,
                     [](ViEEncoder &encoder) { return encoder.ResetEncoder(); });
}

}  // namespace vme_engine
