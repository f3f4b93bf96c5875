// The codec interface's operations on the channel object itself: receive
// codec, decoder statistics, the hooks and pre-records of the decoding side,
// decoder notifications, key-frame requests and the display settings.
#include "video_engine/channel/vie_vrtp_channel.h"
#include "video_engine/common/trace.h"
#include "video_engine/core/vie_codec_impl.h"

namespace vme_engine {

namespace {

constexpr int kKey = kTraceKeyLogFlag;

}  // namespace

#define CODEC_TRACE(level, id, ...) VME_TRACE(kTraceModule, (level), (id), __VA_ARGS__)

int32_t ViECodecImpl::SetReceiveCodec(int32_t channel, const VideoCodec &codec)
{
    CODEC_TRACE(kTraceInfo, TraceId(channel), "(videoChannel: %d, codecType: %d)", channel,
                static_cast<int>(codec.codecType));
    if (!ViECodecValid(codec)) {
        CODEC_TRACE(kTraceError | kKey, TraceId(channel), "Codec InValid");
        SetLastError(kViECodecInvalidCodec);
        return -1;
    }
    return OnChannel(channel, "No channel %d", kTraceError | kKey, [&](ViEChannel &found) {
        if (found.SetReceiveCodec(codec) != 0) {
            CODEC_TRACE(kTraceError | kKey, TraceId(channel), "Could not set receive codec for channel %d", channel);
            SetLastError(kViECodecUnknownError);
            return -1;
        }
        return 0;
    });
}

int32_t ViECodecImpl::SetReceiveFECMethod(int32_t channel, int32_t method)
{
    (void)channel;
    (void)method;
    return 0;
}

int32_t ViECodecImpl::GetDecFrameRate(int32_t channel, int32_t type, float &frameRate)
{
    return OnChannel(channel, "No channel %d is NULL", kTraceError | kKey, [&](ViEChannel &found) {
        uint32_t rate = 0;
        const int32_t result = found.GetDecFrameRate(type, rate);
        frameRate = static_cast<float>(rate);
        return result;
    });
}

int32_t ViECodecImpl::GetChrDecoderStatistics(int32_t channel, ChrDecoderStatistics &statistics)
{
    return OnChannel(channel, "No channel %d", kTraceError | kKey, [&](ViEChannel &found) {
        (void)found.GetChrDecoderStatistics(statistics);
        return 0;
    });
}

// The missing-channel line is written under the argument trace module.
int32_t ViECodecImpl::SetChrDecoderParams(int32_t channel, uint32_t decodeOverTime, uint32_t delayOverTime)
{
    ViEChannelManagerReadScope scope(*channel_manager());
    ViEChannel *found = scope.Channel(channel);
    if (found == nullptr) {
        VME_TRACE(kTraceArgument, kTraceError | kKey, TraceId(channel), "No channel %d", channel);
        SetLastError(kViECodecInvalidChannelId);
        return -1;
    }
    const uint32_t params[2] = {decodeOverTime, delayOverTime};
    (void)found->SetChrDecoderParams(params);
    return 0;
}

int32_t ViECodecImpl::GetDecodedSize(int32_t channel, int32_t type, uint32_t &width, uint32_t &height)
{
    return OnChannel(channel, "No channel %d", kTraceError,
                     [&](ViEChannel &found) { return found.GetDecodedSize(type, width, height); });
}

// The hook pairs: entry trace "videoChannel: %d", the channel's result.
#define CHANNEL_HOOK_PAIR(Register, Deregister)                                                              \
    int32_t ViECodecImpl::Register(int32_t channel, DataHook *hook)                                        \
    {                                                                                                        \
        CODEC_TRACE(kTraceInfo, TraceId(channel), "videoChannel: %d", channel);                              \
        return OnChannel(channel, "No channel %d", kTraceError,                                              \
                         [&](ViEChannel &found) { return found.Register(hook); });                           \
    }                                                                                                        \
    int32_t ViECodecImpl::Deregister(int32_t channel)                                                        \
    {                                                                                                        \
        CODEC_TRACE(kTraceInfo, TraceId(channel), "videoChannel: %d", channel);                              \
        return OnChannel(channel, "No channel %d", kTraceError,                                              \
                         [&](ViEChannel &found) { return found.Deregister(); });                             \
    }

CHANNEL_HOOK_PAIR(RegisterDecodedDataHook, DeregisterDecodedDataHook)
CHANNEL_HOOK_PAIR(RegisterDecodedDataI420Hook, DeregisterDecodedDataI420Hook)
CHANNEL_HOOK_PAIR(RegisterDecodedDataRgbaHook, DeregisterDecodedDataRgbaHook)
CHANNEL_HOOK_PAIR(RegisterDecodedDataBgraHook, DeregisterDecodedDataBgraHook)
CHANNEL_HOOK_PAIR(RegisterDecodedRGBDataHook, DeregisterDecodedRGBDataHook)
CHANNEL_HOOK_PAIR(RegisterDecodedYUY2DataHook, DeregisterDecodedYUY2DataHook)
CHANNEL_HOOK_PAIR(RegisterDecodedGLESTextureHook, DeregisterDecodedGLESTextureHook)

#undef CHANNEL_HOOK_PAIR

int32_t ViECodecImpl::RegisterDecodingDataHook(int32_t channel, DataHook *hook)
{
    CODEC_TRACE(kTraceInfo, TraceId(channel), "videoChannel: %d", channel);
    return OnChannel(channel, "No channel %d", kTraceError, [&](ViEChannel &found) {
        if (found.RegisterDecodingDataHook(hook) != 0) {
            CODEC_TRACE(kTraceError, TraceId(channel), "RegisterDecodingDataHook failed for channel %d", channel);
            SetLastError(kViECodecUnknownError);
            return -1;
        }
        return 0;
    });
}

int32_t ViECodecImpl::DeregisterDecodingDataHook(int32_t channel)
{
    CODEC_TRACE(kTraceInfo, TraceId(channel), "videoChannel: %d", channel);
    return OnChannel(channel, "No channel %d", kTraceError,
                     [](ViEChannel &found) { return found.DeregisterDecodingDataHook(); });
}

int32_t ViECodecImpl::RegisterGetBufPtrCallback(int32_t channel, GetBufPtrCallback *callback)
{
    CODEC_TRACE(kTraceInfo, TraceId(channel), "videoChannel: %d", channel);
    return OnChannel(channel, "No channel %d", kTraceError, [&](ViEChannel &found) {
        (void)found.RegisterGetBufPtrCallback(callback);
        return 0;
    });
}

int32_t ViECodecImpl::DeRegisterGetBufPtrCallback(int32_t channel)
{
    CODEC_TRACE(kTraceInfo, TraceId(channel), "videoChannel: %d", channel);
    return OnChannel(channel, "No channel %d", kTraceError, [](ViEChannel &found) {
        (void)found.DeRegisterGetBufPtrCallback();
        return 0;
    });
}

// The encryption hooks live on the RTP-stack channel; a plain channel
// refuses them without a last error.
#define VRTP_HOOK(Operation, ...)                                                                            \
    return OnChannel(channel, "No channel %d", kTraceError, [&](ViEChannel &found) {                         \
        auto *vrtp = dynamic_cast<ViEVrtpChannel *>(&found);                                                 \
        return vrtp == nullptr ? -1 : vrtp->Operation(__VA_ARGS__);                                          \
    })

int32_t ViECodecImpl::RegisterEncryptAfterEncoderDataHook(int32_t channel, DataHook *hook)
{
    CODEC_TRACE(kTraceInfo, TraceId(channel), "videoChannel: %d", channel);
    VRTP_HOOK(RegisterEncryptAfterEncoderDataHook, hook);
}

int32_t ViECodecImpl::DeregisterEncryptAfterEncoderDataHook(int32_t channel)
{
    CODEC_TRACE(kTraceInfo, TraceId(channel), "videoChannel: %d", channel);
    VRTP_HOOK(DeregisterEncryptAfterEncoderDataHook);
}

int32_t ViECodecImpl::RegisterDecryptBeforeDecoderDataHook(int32_t channel, DataHook *hook)
{
    CODEC_TRACE(kTraceInfo, TraceId(channel), "videoChannel: %d", channel);
    VRTP_HOOK(RegisterDecryptBeforeDecoderDataHook, hook);
}

int32_t ViECodecImpl::DeregisterDecryptBeforeDecoderDataHook(int32_t channel)
{
    CODEC_TRACE(kTraceInfo, TraceId(channel), "videoChannel: %d", channel);
    VRTP_HOOK(DeregisterDecryptBeforeDecoderDataHook);
}

#undef VRTP_HOOK

int32_t ViECodecImpl::SetDecInPreRecord(int32_t channel, DataHook *writer)
{
    CODEC_TRACE(kTraceInfo, TraceId(channel), "videoChannel: %d", channel);
    return OnChannel(channel, "No channel %d", kTraceError, [&](ViEChannel &found) {
        (void)found.SetDecInPreRecord(writer);
        return 0;
    });
}

int32_t ViECodecImpl::SetDecOutPreRecord(int32_t channel, DataHook *writer)
{
    CODEC_TRACE(kTraceInfo, TraceId(channel), "videoChannel: %d", channel);
    return OnChannel(channel, "No channel %d", kTraceError,
                     [&](ViEChannel &found) { return found.SetDecOutPreRecord(writer); });
}

int32_t ViECodecImpl::RegisterDecoderSizeChg(int32_t channel, ViEDecoderSizeChange *observer)
{
    return OnChannel(channel, "No channel %d", kTraceError, [&](ViEChannel &found) {
        (void)found.RegisterDecoderSizeChg(observer);
        return 0;
    });
}

int32_t ViECodecImpl::DeregisterDecoderSizeChg(int32_t channel)
{
    return OnChannel(channel, "No channel %d", kTraceError, [](ViEChannel &found) {
        (void)found.DeregisterDecoderSizeChg();
        return 0;
    });
}

int32_t ViECodecImpl::RegisterDecoderFreeze(int32_t channel, ViEDecoderFreeze *observer)
{
    return OnChannel(channel, "No channel %d", kTraceError, [&](ViEChannel &found) {
        (void)found.RegisterDecoderFreeze(observer);
        return 0;
    });
}

int32_t ViECodecImpl::DeregisterDecoderFreeze(int32_t channel)
{
    return OnChannel(channel, "No channel %d", kTraceError, [](ViEChannel &found) {
        (void)found.DeregisterDecoderFreeze();
        return 0;
    });
}

int32_t ViECodecImpl::RegisterDecoderPtChg(int32_t channel, ViEDecoderPTChange *observer)
{
    return OnChannel(channel, "No channel %d", kTraceError, [&](ViEChannel &found) {
        (void)found.RegisterDecoderPtChg(observer);
        return 0;
    });
}

int32_t ViECodecImpl::DeregisterDecoderPtChg(int32_t channel)
{
    return OnChannel(channel, "No channel %d", kTraceError, [](ViEChannel &found) {
        (void)found.DeregisterDecoderPtChg();
        return 0;
    });
}

int32_t ViECodecImpl::ForceIdrRequest(int32_t channel)
{
    CODEC_TRACE(kTraceInfo, TraceId(channel), "videoChannel:%d", channel);
    return OnChannel(channel, "No channel %d", kTraceError, [&](ViEChannel &found) {
        if (found.ForceIdrRequest() != 0) {
            CODEC_TRACE(kTraceError, TraceId(channel), "ForceIdrRequest() failed.");
            SetLastError(kViECodecUnknownError);
            return -1;
        }
        return 0;
    });
}

int32_t ViECodecImpl::RegisterDecoderIdrRequest(int32_t channel, ViEDecoderIDRRequest *observer)
{
    return OnChannel(channel, "No channel %d", kTraceError, [&](ViEChannel &found) {
        if (found.RegisterDecoderIDRReq(observer) != 0) {
            SetLastError(kViECodecUnknownError);
            return -1;
        }
        return 0;
    });
}

int32_t ViECodecImpl::DeregisterDecoderIdrRequest(int32_t channel)
{
    return OnChannel(channel, "No channel %d", kTraceError,
                     [](ViEChannel &found) { return found.DeregisterDecoderIDRReq(); });
}

int32_t ViECodecImpl::setNativeWindow(uint32_t streamId, void *window, int32_t reserved)
{
    if (streamId > 255) {
        return 0;
    }
    const auto channel = static_cast<int32_t>(streamId);
    return OnChannel(channel, "No channel %d", kTraceError, [&](ViEChannel &found) {
        if (found.SetNativeWindow(window, reserved) != 0) {
            CODEC_TRACE(kTraceError, TraceId(channel), "SetNativeWindow failed channelID:%d", channel);
            SetLastError(kViECodecUnknownError);
            return -1;
        }
        return 0;
    });
}

int32_t ViECodecImpl::setDisplayMode(uint32_t streamId, uint32_t displayMode)
{
    const auto channel = static_cast<int32_t>(streamId);
    return OnChannel(channel, "No channel %d", kTraceError, [&](ViEChannel &found) {
        if (found.SetDisplayMode(static_cast<int32_t>(displayMode)) != 0) {
            CODEC_TRACE(kTraceError, TraceId(channel), "setDisplayMode failed channelID:%d", channel);
            SetLastError(kViECodecUnknownError);
            return -1;
        }
        return 0;
    });
}

int32_t ViECodecImpl::SetDevOrientation(uint32_t streamId, int32_t flag)
{
    (void)flag;
    return OnChannel(static_cast<int32_t>(streamId), "No channel %d", kTraceError, [](ViEChannel &) { return 0; });
}

int32_t ViECodecImpl::setScaleRate(int32_t channel, float rate)
{
    (void)rate;
    return OnChannel(channel, "No channel %d", kTraceError, [](ViEChannel &) { return 0; });
}

int32_t ViECodecImpl::MirrorRenderStream(uint32_t streamId, int32_t mirrorX, int32_t mirrorY)
{
    const auto channel = static_cast<int32_t>(streamId);
    return OnChannel(channel, "No channel %d", kTraceError, [&](ViEChannel &found) {
        if (found.MirrorRenderStream(mirrorX, mirrorY) != 0) {
            CODEC_TRACE(kTraceError, TraceId(channel), "MirrorRenderStream failed channelID:%d", channel);
            SetLastError(kViECodecUnknownError);
            return -1;
        }
        return 0;
    });
}

int32_t ViECodecImpl::SetDisplayOrientation(uint32_t streamId, int32_t rotation)
{
    const auto channel = static_cast<int32_t>(streamId);
    return OnChannel(channel, "No channel %d", kTraceError, [&](ViEChannel &found) {
        if (found.SetDisplayOrientation(rotation) != 0) {
            CODEC_TRACE(kTraceError, TraceId(channel), "SetDisplayOrientation failed channelID:%d", channel);
            SetLastError(kViECodecUnknownError);
            return -1;
        }
        return 0;
    });
}

int32_t ViECodecImpl::SetEnableSuperResolution(int32_t channel, int32_t enable)
{
    (void)enable;
    return OnChannel(channel, "No channel %d", kTraceError, [](ViEChannel &) { return 0; });
}

int32_t ViECodecImpl::SetEnableSharpness(int32_t channel, int32_t enable)
{
    (void)enable;
    return OnChannel(channel, "No channel %d", kTraceError, [](ViEChannel &) { return 0; });
}

int32_t ViECodecImpl::SetEnableDering(int32_t channel, int32_t enable)
{
    return OnChannel(channel, "No channel %d", kTraceError, [&](ViEChannel &found) {
        (void)found.SetEnableDering(enable);
        return 0;
    });
}

}  // namespace vme_engine
