// The codec interfaces of the coding layer: VideoEncoder and VideoDecoder,
// which the codec wrappers implement and the generic encoder and decoder
// call, and the two completion callbacks the codecs call back. The order of
// the virtual operations is fixed: implementations elsewhere are written
// against it.
#ifndef DODADA_VIDEO_ENGINE_CODING_VIDEO_CODEC_INTERFACE_H
#define DODADA_VIDEO_ENGINE_CODING_VIDEO_CODEC_INTERFACE_H

#include <stdint.h>

#include "video_engine/coding/codec_frame_records.h"
#include "video_engine/common/video_codec.h"
#include "video_engine/common/video_images.h"

namespace vme_engine {

// Leaves the frame rate unchanged in SetRates.
constexpr uint32_t kKeepFrameRate = 0xFFFFFFFF;
// Restores the configured value in SetKeyFramePeriod / SetCodecQuality.
constexpr uint32_t kRestoreConfigured = 0xFFFF;

// Called on the encoder's output thread for every encoded picture.
class EncodedImageCallback {
public:
    virtual ~EncodedImageCallback() = default;
    virtual int32_t Encoded(EncodedImage &image, const void *codecSpecificInfo, const void *fragmentation) = 0;
    virtual int32_t FrameEncodedNotify(uint32_t value) = 0;
    virtual int32_t EncodeFinishedNotify() = 0;
};

// Called before the decoder's Decode returns.
class DecodedImageCallback {
public:
    virtual ~DecodedImageCallback() = default;
    virtual int32_t Decoded(RawImage &image) = 0;
    virtual int32_t DecodedTexture(const TextureFrame &frame) = 0;
    virtual int32_t DecodedSizeChanged(uint32_t width, uint32_t height) = 0;
    virtual int32_t DecodedPixelBuffer(const PixelBufferFrame &frame) = 0;
};

class VideoEncoder {
public:
    virtual ~VideoEncoder() = default;
    virtual int32_t InitEncode(const VideoCodec &settings, int32_t numberOfCores, uint32_t maxPayloadSize,
                               uint32_t spare) = 0;
    // frameType: in the requested type, out the produced one.
    virtual int32_t Encode(const RawImage &image, const void *codecSpecificInfo, VideoFrameType &frameType,
                           uint32_t skip) = 0;
    virtual int32_t EncodeTexture(const TextureFrame &frame, const void *codecSpecificInfo,
                                  VideoFrameType &frameType, uint32_t skip);
    virtual int32_t EncodePixelBuffer(const PixelBufferFrame &frame, const void *codecSpecificInfo,
                                      VideoFrameType &frameType, uint32_t skip) = 0;
    virtual int32_t EncodeCoded(const CodedFrame &frame, const void *codecSpecificInfo, VideoFrameType &frameType);
    virtual int32_t RegisterEncodeCompleteCallback(EncodedImageCallback *callback) = 0;
    virtual int32_t GetStatistics(VideoEncoderStatistics &statistics) = 0;
    virtual int32_t Release() = 0;
    virtual int32_t Reset() = 0;
    // Bit rate in kbit/s; frame rate kKeepFrameRate leaves it unchanged.
    virtual int32_t SetRates(uint32_t bitrateKbit, uint32_t frameRate) = 0;
    virtual int32_t SetComplexityControlQP(uint32_t value);
    virtual int32_t RegisterControlVideoSourceCB(void *callback, uint32_t spare1, uint32_t spare2, uint32_t spare3,
                                                 uint32_t spare4, uint32_t spare5, uint32_t spare6);
    virtual int32_t DeRegisterControlVideoSourceCB();
    // Two cost values of the last encoded frame; the default leaves them.
    virtual void GetFrameCost(uint64_t &first, uint64_t &second);
    virtual int32_t SetKeyFramePeriod(uint32_t period);
    virtual int32_t SetCodecQuality(uint32_t quality);
    // Default: the size divided by times; times 0 gives VCM_PARAMETER_ERROR.
    virtual int32_t GetResizeResolution(uint32_t width, uint32_t height, uint32_t times, uint32_t &outWidth,
                                        uint32_t &outHeight);
    virtual int32_t SetEncodeTimeThreshold(const uint32_t *threshold);
    // 1 for camera video, 0 for other content.
    virtual int32_t IsVideoScene();
    virtual void SetLtrfInfo(uint32_t markedTimeStamp, uint32_t rttMs, uint32_t useLtrf, uint16_t &markInterval);
    // 1 when the unit behind a 3- or 4-byte start code has a non-zero
    // nal_ref_idc; length bounds the read (0 when too short).
    virtual int32_t IsReferenceNal(const uint8_t *nal, uint32_t length);
};

class VideoDecoder {
public:
    virtual ~VideoDecoder() = default;
    virtual int32_t InitDecode(const VideoCodec &settings, int32_t numberOfCores) = 0;
    // dropAfterDecoding: 1 for a frame released early to catch up; its
    // picture need not be delivered.
    virtual int32_t Decode(const EncodedImage &image, DecoderOutputInfo &info, uint32_t missingFrame,
                           const void *codecSpecificInfo, int64_t renderTimeMs, uint32_t dropAfterDecoding) = 0;
    virtual int32_t RegisterDecodeCompleteCallback(DecodedImageCallback *callback) = 0;
    virtual int32_t Release() = 0;
    // Initialises again with the settings of the last InitDecode.
    virtual int32_t Reset() = 0;
    virtual int32_t GetStatistics(DecoderStatistics &statistics);
    virtual int32_t SetDecodeTimeThreshold(const uint32_t *threshold);
    virtual RawImage *GetDecodedImage() = 0;
    virtual int32_t SetNativeWindow(void *window, int32_t cropType);
    virtual int32_t SetDisplayParam1(int32_t value);
    virtual int32_t SetDisplayParam2(int32_t value);
    virtual int32_t SetDisplayParam3(int32_t value1, int32_t value2, float f1, float f2, float f3);
};

}  // namespace vme_engine

#endif
