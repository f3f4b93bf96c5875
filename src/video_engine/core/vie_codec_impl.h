// The engine's codec interface: the send and receive codecs of a channel,
// key frames, the adaptive resolution and frame-rate switches, encoder and
// decoder statistics, the application's hooks and pre-record objects on the
// encoder and the channel, decoder notifications and the display settings of
// decoder channels. It owns no channel state: each operation finds the
// channel or its encoder inside a channel-manager read scope and forwards.
#ifndef DODADA_VIDEO_ENGINE_CORE_VIE_CODEC_IMPL_H
#define DODADA_VIDEO_ENGINE_CORE_VIE_CODEC_IMPL_H

#include <stdint.h>

#include "video_engine/common/trace.h"
#include "video_engine/common/vie_interfaces.h"
#include "video_engine/common/vie_ref_count.h"
#include "video_engine/core/vie_shared_data.h"

namespace vme_engine {

// Error codes of the codec interface.
constexpr int32_t kViECodecInvalidCodec = 12103;
constexpr int32_t kViECodecInvalidChannelId = 12104;
constexpr int32_t kViECodecInUse = 12105;
constexpr int32_t kViECodecUnknownError = 12106;

// Whether a codec record may be used: the payload name matches the codec
// type, the payload type is below 128 and the size fits the type's limit
// (traced when not).
bool ViECodecValid(const VideoCodec &codec);

class ViECodecImpl : public virtual ViESharedData, public ViECodec, public ViERefCount {
public:
    ViECodecImpl();
    ~ViECodecImpl() override;

    int32_t Release() override;
    int32_t IsSupportHardCodec(int32_t codec) override;
    int32_t GetCodec(uint8_t listNumber, VideoCodec &codec) override;

    // Encoder side.
    int32_t SetSendCodec(int32_t channel, const VideoCodec &codec, int32_t dataChannel, int32_t reserved) override;
    int32_t EnableH264ComplexityControlQP(int32_t channel, int32_t enable) override;
    int32_t GetSendCodec(int32_t channel, VideoCodec &codec);
    int32_t SetResizeMode(int32_t channel, int32_t mode) override;
    int32_t SetImageScaleStatus(int32_t channel, int32_t enable);
    int32_t SetChrEncoderParams(int32_t channel, uint32_t encodeOverTime, uint32_t delayOverTime) override;
    int32_t SendKeyFrame(int32_t channel) override;
    int32_t EnableARS(int32_t channel, int32_t enable) override;
    int32_t EnableMotionDetect(int32_t channel, int32_t enable) override;
    int32_t EnableEmptyFrame(int32_t channel, int32_t enable) override;
    int32_t EnableProtectionType(int32_t channel, int32_t enable) override;
    int32_t EnableARSCtrlSize(int32_t channel, int32_t enable) override;
    int32_t EnableARSCtrlFps(int32_t channel, int32_t enable) override;
    int32_t EnableARSCtrlFec(int32_t channel, int32_t enable) override;
    int32_t EnableComplementVideoARS(int32_t channel, int32_t enable) override;
    int32_t SetARSFramerateRange(int32_t channel, uint32_t maximum, uint32_t minimum) override;
    int32_t SetARSFramesizeRange(int32_t channel, uint32_t count, const uint32_t *widths, const uint32_t *heights,
                                 const uint32_t *minFrameRates, const uint32_t *maxFrameRates) override;
    int32_t GetCurEncInfo(int32_t channel, int32_t stream, uint32_t &width, uint32_t &height, uint32_t &frameRate,
                          uint32_t &bitrate, uint32_t &window, uint32_t &bytesLeft, uint32_t &contentMode) override;
    int32_t GetChrEncoderStatistics(int32_t channel, ChrEncoderStatistics &statistics) override;
    int32_t GetEncodingFpsAndRate(int32_t channel, uint32_t intervalMs, uint8_t &fps, uint16_t &kbps,
                                  uint16_t &acknowledgedIFrames);
    int32_t SetSessionStarting(int32_t channel, int32_t starting) override;
    int32_t RegisterEncInputDataHook(int32_t channel, DataHook *hook) override;
    int32_t DeregisterEncInputDataHook(int32_t channel) override;
    int32_t RegisterEncOutputDataHook(int32_t channel, DataHook *hook) override;
    int32_t DeregisterEncOutputDataHook(int32_t channel) override;
    int32_t SetEncInPreRecord(int32_t channel, DataHook *writer) override;
    int32_t SetEncOutPreRecord(int32_t channel, DataHook *writer) override;
    int32_t SetImageScaleType(int32_t channel, int32_t type);
    int32_t SetUpResampleCallback(int32_t channel, ViEUpResample *observer) override;
    int32_t EnableMirrorLeftRight(int32_t channel, int32_t enable);
    int32_t ResetEncoder(int32_t channel);

    // Channel side.
    int32_t SetReceiveCodec(int32_t channel, const VideoCodec &codec) override;
    // The operation without effect after SetReceiveCodec; 0.
    int32_t SetReceiveFECMethod(int32_t channel, int32_t method) override;
    int32_t GetDecFrameRate(int32_t channel, int32_t type, float &frameRate) override;
    int32_t GetChrDecoderStatistics(int32_t channel, ChrDecoderStatistics &statistics) override;
    int32_t SetChrDecoderParams(int32_t channel, uint32_t decodeOverTime, uint32_t delayOverTime) override;
    int32_t GetDecodedSize(int32_t channel, int32_t type, uint32_t &width, uint32_t &height) override;
    int32_t RegisterDecodedDataHook(int32_t channel, DataHook *hook) override;
    int32_t DeregisterDecodedDataHook(int32_t channel) override;
    int32_t RegisterDecodedDataI420Hook(int32_t channel, DataHook *hook) override;
    int32_t DeregisterDecodedDataI420Hook(int32_t channel) override;
    int32_t RegisterDecodedDataRgbaHook(int32_t channel, DataHook *hook) override;
    int32_t DeregisterDecodedDataRgbaHook(int32_t channel) override;
    int32_t RegisterDecodedDataBgraHook(int32_t channel, DataHook *hook) override;
    int32_t DeregisterDecodedDataBgraHook(int32_t channel) override;
    int32_t RegisterDecodedRGBDataHook(int32_t channel, DataHook *hook) override;
    int32_t DeregisterDecodedRGBDataHook(int32_t channel) override;
    int32_t RegisterDecodedYUY2DataHook(int32_t channel, DataHook *hook) override;
    int32_t DeregisterDecodedYUY2DataHook(int32_t channel) override;
    int32_t RegisterDecodedGLESTextureHook(int32_t channel, DataHook *hook) override;
    int32_t DeregisterDecodedGLESTextureHook(int32_t channel) override;
    int32_t RegisterDecodingDataHook(int32_t channel, DataHook *hook) override;
    int32_t DeregisterDecodingDataHook(int32_t channel) override;
    int32_t RegisterGetBufPtrCallback(int32_t channel, GetBufPtrCallback *callback) override;
    int32_t DeRegisterGetBufPtrCallback(int32_t channel) override;
    int32_t RegisterEncryptAfterEncoderDataHook(int32_t channel, DataHook *hook) override;
    int32_t DeregisterEncryptAfterEncoderDataHook(int32_t channel) override;
    int32_t RegisterDecryptBeforeDecoderDataHook(int32_t channel, DataHook *hook) override;
    int32_t DeregisterDecryptBeforeDecoderDataHook(int32_t channel) override;
    int32_t SetDecInPreRecord(int32_t channel, DataHook *writer) override;
    int32_t SetDecOutPreRecord(int32_t channel, DataHook *writer) override;
    int32_t RegisterDecoderSizeChg(int32_t channel, ViEDecoderSizeChange *observer) override;
    int32_t DeregisterDecoderSizeChg(int32_t channel) override;
    int32_t RegisterDecoderFreeze(int32_t channel, ViEDecoderFreeze *observer) override;
    int32_t DeregisterDecoderFreeze(int32_t channel) override;
    int32_t RegisterDecoderPtChg(int32_t channel, ViEDecoderPTChange *observer) override;
    int32_t DeregisterDecoderPtChg(int32_t channel) override;
    int32_t ForceIdrRequest(int32_t channel) override;
    int32_t RegisterDecoderIdrRequest(int32_t channel, ViEDecoderIDRRequest *observer) override;
    int32_t DeregisterDecoderIdrRequest(int32_t channel) override;
    // The display operations name the channel by its stream id: ids outside
    // 0 to 255 answer 0 without a lookup (setNativeWindow).
    int32_t setNativeWindow(uint32_t streamId, void *window, int32_t reserved) override;
    int32_t setDisplayMode(uint32_t streamId, uint32_t displayMode) override;
    int32_t SetDevOrientation(uint32_t streamId, int32_t flag) override;
    int32_t setScaleRate(int32_t channel, float rate);
    int32_t MirrorRenderStream(uint32_t streamId, int32_t mirrorX, int32_t mirrorY) override;
    int32_t SetDisplayOrientation(uint32_t streamId, int32_t rotation) override;
    int32_t SetEnableSuperResolution(int32_t channel, int32_t enable);
    int32_t SetEnableSharpness(int32_t channel, int32_t enable);
    int32_t SetEnableDering(int32_t channel, int32_t enable);

private:
    // The common pattern: trace entry (when given), look the channel up
    // inside a read scope, -1 with 12104 and the missing text when absent,
    // else op's result.
    template <typename Op>
    int32_t OnChannel(int32_t channel, const char *missing, int missingLevel, Op op);
    template <typename Op>
    int32_t OnEncoder(int32_t channel, const char *missing, int missingLevel, Op op);
};

template <typename Op>
int32_t ViECodecImpl::OnChannel(int32_t channel, const char *missing, int missingLevel, Op op)
{
    ViEChannelManagerReadScope scope(*channel_manager());
    ViEChannel *found = scope.Channel(channel);
    if (found == nullptr) {
        Trace::Add(__FILE__, __LINE__, __FUNCTION__, kTraceModule, missingLevel, TraceId(channel), missing, channel);
        SetLastError(kViECodecInvalidChannelId);
        return -1;
    }
    return op(*found);
}

template <typename Op>
int32_t ViECodecImpl::OnEncoder(int32_t channel, const char *missing, int missingLevel, Op op)
{
    ViEChannelManagerReadScope scope(*channel_manager());
    ViEEncoder *encoder = scope.Encoder(channel);
    if (encoder == nullptr) {
        Trace::Add(__FILE__, __LINE__, __FUNCTION__, kTraceModule, missingLevel, TraceId(channel), missing, channel);
        SetLastError(kViECodecInvalidChannelId);
        return -1;
    }
    return op(*encoder);
}

}  // namespace vme_engine

#endif
