// The interfaces between the coding module and the video channels: the send
// channel takes encoded frames, protection and statistics; the receive
// channel takes decoded pictures and key-frame requests; the module's own
// helpers reach it through the last two. Where a destructor is declared last
// it holds the last slots.
#ifndef DODADA_VIDEO_ENGINE_CODING_VCM_CALLBACKS_H
#define DODADA_VIDEO_ENGINE_CODING_VCM_CALLBACKS_H

#include <stdint.h>

#include "video_engine/coding/codec_frame_records.h"
#include "video_engine/coding/frame_types.h"

namespace vme_engine {

class VideoFrame;

// Implemented by the send channel.
class VCMPacketizationCallback {
public:
    // Motion value for the network adaptation's quality-mode statistics.
    virtual int32_t UpdateQmStatistics(uint32_t motion) = 0;
    // dropNext: set to 1 when the next frame is to be dropped.
    virtual int32_t WhetherDropNextFrame(int32_t &dropNext) = 0;
    // intervalMs: since the last frame dropped this way (500 before the
    // first). Non-zero: drop the frame.
    virtual int32_t DropFramebyBitRateDataConf(int64_t nowMs, int64_t intervalMs) = 0;
    virtual int32_t SendData(FrameType frameType, uint8_t payloadType, uint32_t timeStamp, uint32_t encoderFlag,
                             uint32_t isMarkLtr, uint32_t useLtrf, const uint8_t *payload, uint16_t rotation,
                             uint8_t extFlag1, uint8_t sendFlag, uint32_t payloadLength, uint32_t resolutionClass,
                             const void *fragmentation, int32_t *dropNext, uint32_t imageSize, uint32_t encodedWidth,
                             uint32_t encodedHeight) = 0;
    virtual int32_t FrameEncodedNotify(uint32_t value) = 0;
    virtual int32_t EncodeFinishedNotify() = 0;
    virtual ~VCMPacketizationCallback() = default;
};

// Implemented by the send channel.
class VCMProtectionCallback {
public:
    // Factors out of 255 of the selected protection method.
    virtual int32_t ProtectionRequest(uint8_t deltaFecFactor, uint8_t nrdFecFactor, uint8_t keyFecFactor,
                                      bool nack) = 0;
    virtual int32_t ProtectionSpare1() = 0;
    virtual int32_t ProtectionSpare2() = 0;
    virtual int32_t ProtectionSpare3() = 0;
    virtual int32_t ProtectionSpare4() = 0;
    virtual ~VCMProtectionCallback() = default;
};

class VCMSendStatisticsCallback {
public:
    virtual int32_t SendStatistics(uint32_t bitrateKbit, uint32_t frameRate) = 0;
    virtual ~VCMSendStatisticsCallback() = default;
};

class VCMQMSettingsCallback {
public:
    virtual int32_t SetVideoQMSettings(uint32_t frameRate, uint32_t width, uint32_t height) = 0;
    virtual ~VCMQMSettingsCallback() = default;
};

// Implemented by the receive channel and by the capturer (loop-back).
class VCMReceiveCallback {
public:
    virtual int32_t FrameToRender(VideoFrame &frame) = 0;
    virtual int32_t FrameToRender(const TextureFrame &frame);
    virtual void DecodedFrameSizeChanged(uint32_t unused, uint32_t width, uint32_t height);
    virtual int32_t PixelBufferFrameToRender(const PixelBufferFrame &frame);
    virtual ~VCMReceiveCallback() = default;
};

// Implemented by the receive channel; called with kVideoFrameKey when the
// module needs a key frame from the sender.
class VCMFrameTypeCallback {
public:
    virtual int32_t FrameTypeRequest(FrameType frameType) = 0;
    virtual ~VCMFrameTypeCallback() = default;
};

// The receiver wants a key frame.
class VideoDecoderIDRRequest {
public:
    virtual int32_t RequestIDR() = 0;
    virtual ~VideoDecoderIDRRequest() = default;
};

// Implemented by the coding module for its protection method.
class VCMEncoderSettingCallback {
public:
    virtual int32_t SetKeyFramePeriodAtLowBitrate(uint32_t period) = 0;
    virtual int32_t SetCodecHighQuality(uint32_t quality) = 0;
    virtual int32_t GetEncResizeResolution(uint32_t width, uint32_t height, uint32_t times, uint32_t &outWidth,
                                           uint32_t &outHeight) = 0;
    virtual ~VCMEncoderSettingCallback() = default;
};

// Implemented by the coding module: asynchronous decoders report a decoded
// picture size through it.
class AsyncDecodedDataInfoCallback {
public:
    virtual ~AsyncDecodedDataInfoCallback() = default;
    virtual int32_t UpdateDecodedInfo(uint32_t width, uint32_t height, uint32_t asynchronous) = 0;
};

}  // namespace vme_engine

#endif
