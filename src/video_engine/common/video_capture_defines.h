// Records and callback interfaces of the capture module: the capability that
// comes with every frame, the raw formats, the texture and coded-frame
// records, and the interfaces of the engine's capturer that the module calls.
#ifndef DODADA_VIDEO_ENGINE_COMMON_VIDEO_CAPTURE_DEFINES_H
#define DODADA_VIDEO_ENGINE_COMMON_VIDEO_CAPTURE_DEFINES_H

#include <stdint.h>

#include "video_engine/common/video_codec.h"
#include "video_engine/common/pixel_buffer_frame.h"
#include "video_engine/common/video_frame.h"
#include "video_engine/common/video_types.h"

namespace vme_engine {

enum VideoRawFormat : int32_t {
    kVideoRawI420 = 0,
    kVideoRawYV12 = 1,
    kVideoRawYUY2 = 2,
    kVideoRawUYVY = 3,
    kVideoRawIYUV = 4,
    kVideoRawARGB = 5,
    kVideoRawRGB24 = 6,
    kVideoRawRGB565 = 7,
    kVideoRawARGB4444 = 8,
    kVideoRawARGB1555 = 9,
    kVideoRawMJPEG = 10,
    kVideoRawNV12 = 11,
    kVideoRawNV21 = 12,
    kVideoRawUnknown = 99,
};

// A raw (not yet coded) frame carries the codec type kVideoCodecUnknown (23)
// of video_codec.h.

constexpr int kCaptureFpsListSize = 128;

struct VideoCaptureCapability {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t maxFPS = 0;
    uint32_t fpsNumerator = 0;
    uint32_t fpsDenominator = 0;
    uint32_t FPS[kCaptureFpsListSize] = {};
    int64_t fpsTimeInterval[kCaptureFpsListSize] = {};
    uint32_t fpsIndex = 0;
    uint32_t FPSNum = 0;
    int32_t rawType = kVideoRawUnknown;
    int32_t codecType = kVideoCodecUnknown;
    int32_t interlaced = 0;
    int32_t eCapSource = 0;
};

// The raw format's VideoType; 0 outside 0 to 16.
VideoType RawVideoTypeToVideoType(int32_t rawType);

// What IncomingFrameTexture hands on (56 bytes).
struct VideoCaptureTextureRecord {
    uint64_t handle;
    int32_t values[5];
    uint8_t reserved[8];
    int64_t timeStampMs;
    int32_t tail;
};
static_assert(sizeof(VideoCaptureTextureRecord) == 56, "the texture record is 56 bytes");

// What IncomingFrameCoded hands on: a copy of the coded bytes, valid for the
// call only.
struct VideoCaptureCodedFrame {
    uint8_t *data;
    uint32_t length;
    uint32_t width;
    uint32_t height;
    int64_t timeStampMs;
    int32_t keyFrameMarker;  // 1 when the flag was 0
};

struct CaptureStatistics {
    uint64_t incomingFrames;
    uint64_t lateFrames;
    uint32_t callerField;
    uint32_t captureFrameRate;
};

class VideoCaptureDataCallback {
public:
    virtual void OnIncomingCapturedFrame(int32_t id, VideoFrame &frame, int32_t codecType) = 0;
    virtual void OnIncomingCapturedTextureFrame(int32_t id, VideoCaptureTextureRecord *record) = 0;
    virtual void OnIncomingCapturedPixelBufferFrame(PixelBufferFrame *frame) = 0;
    virtual void OnIncomingCapturedCodedFrame(int32_t id, VideoCaptureCodedFrame *frame) = 0;
    virtual int32_t GetConsumerMaxValue(int32_t *value) = 0;
    virtual ~VideoCaptureDataCallback() = default;
};

class VideoCaptureFeedBack {
public:
    virtual void OnCaptureFrameRate(int32_t id, uint32_t frameRate) = 0;
    // alarm 0: pictures stopped; 1: they resumed.
    virtual void OnNoPictureAlarm(int32_t id, int32_t alarm) = 0;
    virtual ~VideoCaptureFeedBack() = default;
};

class RestartCaptureCallback {
public:
    virtual void OnRestartCamera() = 0;
    virtual void OnSwitchCameraMode() = 0;
    virtual ~RestartCaptureCallback() = default;
};

// Frame consumers request frame rates (and sizes) of the source.
class ControlVideoSourceCallback {
public:
    virtual ~ControlVideoSourceCallback() = default;
    virtual void CVS_SetResolution(int32_t id, uint32_t width, uint32_t height)
    {
        (void)id;
        (void)width;
        (void)height;
    }
    virtual void CVS_SetBitrate(int32_t id, uint32_t bitrate)
    {
        (void)id;
        (void)bitrate;
    }
    virtual void CVS_SetFrameRate(int32_t id, uint32_t frameRate) = 0;
    virtual void CVS_Reserved() {}
};

}  // namespace vme_engine

#endif
