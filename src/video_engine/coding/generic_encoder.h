// Between the coding module's send side and the codec wrappers: the generic
// encoder forces key frames at the configured interval, converts frame
// types, times encode calls and frame gaps and forwards the codec
// operations; the encoded-frame callback takes every encoded picture,
// strips the first SEI unit of hardware H.264 output, hands the picture to
// the send channel and feeds the media optimisation.
#ifndef DODADA_VIDEO_ENGINE_CODING_GENERIC_ENCODER_H
#define DODADA_VIDEO_ENGINE_CODING_GENERIC_ENCODER_H

#include <stdint.h>

#include <atomic>

#include "video_engine/coding/frame_types.h"
#include "video_engine/coding/h264_informations.h"
#include "video_engine/coding/vcm_callbacks.h"
#include "video_engine/coding/video_codec_interface.h"

namespace vme_engine {

class VCMMediaOptimization;
class VideoFrame;

// Resolution class of an encoded picture for the send channel: 0 above
// 360 wide or from 481 high, 2 at exactly 144 wide, else 1.
uint32_t VCMEncodedResolutionClass(uint32_t encodedWidth, uint32_t encodedHeight);

class VCMEncodedFrameCallback : public EncodedImageCallback {
public:
    explicit VCMEncodedFrameCallback(int32_t id);

    void SetTransportCallback(VCMPacketizationCallback *callback)
    {
        _sendCallback = callback;
    }
    void SetMediaOpt(VCMMediaOptimization *mediaOpt)
    {
        _mediaOpt = mediaOpt;
    }
    void SetPayloadType(uint8_t payloadType)
    {
        _payloadType = payloadType;
    }
    void SetCodecType(uint32_t codecType)
    {
        _codecType = codecType;
    }
    void SetInternalSource(uint32_t internalSource)
    {
        _internalSource = internalSource;
    }
    uint8_t PayloadType() const
    {
        return _payloadType;
    }
    VCMPacketizationCallback *TransportCallback() const
    {
        return _sendCallback;
    }
    uint32_t EncodedBytes() const
    {
        return _lastEncodedLength;
    }

    int32_t Encoded(EncodedImage &image, const void *codecSpecificInfo, const void *fragmentation) override;
    int32_t FrameEncodedNotify(uint32_t value) override;
    int32_t EncodeFinishedNotify() override;

private:
    // Removes the first SEI unit of a hardware H.264 picture in place. -1
    // when the picture does not split into NAL units.
    int32_t RemoveFirstSei(EncodedImage &image);

    VCMPacketizationCallback *_sendCallback = nullptr;
    VCMMediaOptimization *_mediaOpt = nullptr;
    uint32_t _lastEncodedLength = 0;
    uint8_t _payloadType = 0;
    uint32_t _codecType = 1;
    uint32_t _internalSource = 0;
    int32_t _id;
    H264Informations _nalSplitter;
};

class VCMGenericEncoder {
public:
    VCMGenericEncoder(VideoEncoder *encoder, int32_t id, uint32_t internalSource);
    VCMGenericEncoder(const VCMGenericEncoder &) = delete;
    VCMGenericEncoder &operator=(const VCMGenericEncoder &) = delete;

    int32_t InitEncode(const VideoCodec &settings, int32_t numberOfCores, uint32_t maxPayloadSize, uint32_t spare);
    // frameType: in the requested type, out the type asked of the encoder
    // (kVideoFrameKey when the key-frame interval ran out).
    int32_t Encode(const VideoFrame &frame, const void *codecSpecificInfo, FrameType &frameType, uint32_t skip);
    int32_t EncodePixelBuffer(PixelBufferFrame &frame, const void *codecSpecificInfo, FrameType &frameType,
                              uint32_t skip);
    int32_t EncodeTexture(const TextureFrame &frame, const void *codecSpecificInfo, FrameType &frameType,
                          uint32_t skip);
    int32_t EncodeCoded(const CodedFrame &frame, const void *codecSpecificInfo, FrameType &frameType);
    int32_t RequestFrame(FrameType frameType);
    int32_t Release();
    int32_t Reset();
    int32_t SetRates(uint32_t bitrateKbit, uint32_t frameRate);
    uint32_t BitRate() const
    {
        return _bitRate;
    }
    uint32_t FrameRate() const
    {
        return _frameRate;
    }
    int32_t RegisterEncodeCallback(VCMEncodedFrameCallback *callback);
    uint32_t InternalSource() const
    {
        return _internalSource;
    }
    // first: the frame-interval threshold (ms) shared by every generic
    // encoder; second: the H.264/H.265 encoders' encode-time threshold.
    int32_t SetChrParams(const uint32_t params[2]);
    int32_t SetKeyFramePeriod(uint32_t period);
    int32_t SetCodecQuality(uint32_t quality);
    int32_t GetResizeResolution(uint32_t width, uint32_t height, uint32_t times, uint32_t &outWidth,
                                uint32_t &outHeight);
    void GetFrameCost(uint64_t &first, uint64_t &second);
    int32_t SetComplexityControlQP(uint32_t value);
    void SetLtrfInfo(uint32_t markedTimeStamp, uint32_t rttMs, uint32_t useLtrf, uint16_t &markInterval);
    void RegisterControlVideoSourceCB(void *callback);
    void DeRegisterControlVideoSourceCB();
    int32_t IsVideoScene();
    int32_t GetStatistics(VideoEncoderStatistics &statistics);

    VideoEncoder *Encoder() const
    {
        return _encoder;
    }
    // Null after Reset until a callback is registered again.
    VCMEncodedFrameCallback *EncodedFrameCallback() const
    {
        return _encodedFrameCallback;
    }
    uint32_t KeyFrameIntervalMs() const
    {
        return _keyFrameIntervalMs;
    }
    uint64_t FrameGapCount() const
    {
        return _frameGapCount;
    }
    // Encode-call durations (ms) since the encoder was made.
    void EncodeTimes(uint32_t &maxMs, uint32_t &minMs, uint32_t &avgMs, uint32_t &lastMs) const
    {
        maxMs = _maxEncodeMs;
        minMs = _minEncodeMs;
        avgMs = _avgEncodeMs;
        lastMs = _lastEncodeMs;
    }

    // The frame-interval threshold shared by every generic encoder.
    static uint32_t FrameIntervalThresholdMs();

private:
    // Steps shared by the frame paths: frame gap, forced key frame, the
    // type conversion. Returns the call's start time.
    int64_t BeginEncode(FrameType &frameType, VideoFrameType &videoType);
    void EndEncode(int64_t startMs, VideoFrameType videoType);

    int32_t _id;
    VideoEncoder *_encoder;
    VideoCodecType _codecType = kVideoCodecUnknown;
    VCMEncodedFrameCallback *_encodedFrameCallback = nullptr;
    uint32_t _bitRate = 0;
    uint32_t _frameRate = 0;
    uint32_t _internalSource;
    uint32_t _keyFrameIntervalMs = 0;
    int64_t _lastKeyFrameMs = 0;
    int64_t _lastEncodeCallMs = 0;
    uint64_t _frameGapCount = 0;
    uint32_t _maxEncodeMs = 0;
    uint32_t _minEncodeMs = 100000;
    uint32_t _avgEncodeMs = 0;
    uint32_t _lastEncodeMs = 0;
    uint32_t _totalEncodeMs = 0;
    uint32_t _encodeCalls = 0;
    uint32_t _keyFramesTotal = 0;
    uint32_t _framesSinceInit = 0;
    uint32_t _framesSinceReset = 0;
    uint32_t _keyFramesSinceReset = 0;
    uint32_t _rateLimits[2] = {0, 0};
    uint32_t _lastSetRate = 0;
    uint32_t _captureToEncodeMs = 0;
};

}  // namespace vme_engine

#endif
