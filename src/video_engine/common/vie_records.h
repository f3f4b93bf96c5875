// Records that cross between the video API and the engine core: capture
// formats, pictures, external frames, hook frames and a channel's
// network-adaptation send parameters.
#ifndef DODADA_VIDEO_ENGINE_COMMON_VIE_RECORDS_H
#define DODADA_VIDEO_ENGINE_COMMON_VIE_RECORDS_H

#include <stdint.h>

#include "video_engine/common/vie_chr_records.h"

namespace vme_engine {

// Engine raw picture types the API layer names directly.
constexpr uint32_t kViERawI420 = 0;
constexpr uint32_t kViERawMjpeg = 10;
constexpr uint32_t kViERawUnknown = 99;
constexpr uint32_t kViECodecUnknownType = 23;

// The engine's capture format; the API zeroes every field it does not set.
struct CaptureCapability {
    uint32_t width;
    uint32_t height;
    uint32_t expectedCaptureDelay;
    uint32_t maxFPS;
    uint32_t interlaced;
    uint32_t rawType;    // engine raw type
    uint32_t codecType;  // kViECodecUnknownType when none
    uint32_t reserved[2];
    uint32_t captureSource;
};

// A picture handed to or returned by the engine's file side.
struct ViEPicture {
    uint8_t *data;
    uint32_t size;
    uint32_t width;
    uint32_t height;
    uint32_t type;  // engine raw type: kViERawI420 or kViERawMjpeg
    uint32_t reserved;
};

// A frame pushed into an external capturer.
struct ViEExternalFrameInfo {
    uint32_t width;
    uint32_t height;
    uint32_t extParam;
    uint32_t reserved0;
    uint32_t bufferLength;
    void *extData;
    int32_t extDataLength;
    uint32_t rawType;
    uint32_t codecType;
    uint32_t reserved1[2];
};

// A frame or packet passing a data-hook point; the engine goes on with the
// length the hook leaves.
struct DataHookFrame {
    uint32_t rawType;  // 99 for encoded frames
    uint32_t codecType;
    uint32_t width;
    uint32_t height;
    uint8_t *data;
    uint32_t bufferSize;
    uint32_t length;
    uintptr_t nativeHandle;
    uint32_t nativeValue;
};

// A hook record over a picture or packet; the trailing native fields zero.
inline DataHookFrame DataHookFrameOf(uint32_t rawType, uint32_t codecType, uint32_t width, uint32_t height,
                                     uint8_t *data, uint32_t bufferSize, uint32_t length)
{
    DataHookFrame record{};
    record.rawType = rawType;
    record.codecType = codecType;
    record.width = width;
    record.height = height;
    record.data = data;
    record.bufferSize = bufferSize;
    record.length = length;
    return record;
}

constexpr int kNetATELadderSize = 11;
constexpr int kNetATECNameSize = 256;

struct NetATELadderEntry {
    uint32_t width;
    uint32_t height;
    uint32_t minFrameRate;
    uint32_t maxFrameRate;
    uint32_t minQualityBitrate;
    uint32_t maxQualityBitrate;
};

// A channel's network-adaptation send parameters.
struct NetATESendParam {
    uint32_t onlyRtp;
    uint32_t channelMode;
    uint32_t motionDetect;
    uint32_t defaultLadder;
    uint32_t dataChannel;
    uint32_t connectMode;
    uint32_t width;
    uint32_t height;
    uint32_t frameRate;
    uint32_t ars;
    uint32_t qualityMode;
    uint32_t ladderCount;
    NetATELadderEntry ladder[kNetATELadderSize];
    uint32_t arsMaxBitrate;
    uint32_t arsMinBitrate;
    // The send codec's start bit rate (kbit/s): the network adaptation sends
    // at it until the receiver's first rate feedback arrives.
    uint32_t startBitrate;
    uint32_t trafficShaping;
    uint32_t h264Packetization;
    uint32_t h265Packetization;
    uint32_t maxPacketLength;
    uint32_t antiLossMode;
    uint32_t arsFec;
    uint8_t payloadType;
    uint32_t codecFamily;  // 1 H.264, 2 H.265
    void *encoderHandle;
    uint32_t svcPacsiNal;
    uint32_t scalePCount;
    uint32_t bandwidthRise;
    uint32_t longTermRef;
    uint32_t channelDataType;
    uint32_t tmmbr;
    uint32_t multiFrameFec;
    uint32_t packetStoreTimeMs;
    uint8_t fecRedundancy[2];
    uint32_t rtpSsrc;
    uint32_t rtcpSsrc;
    uint8_t rtpPriorityId;
    char cname[kNetATECNameSize];
};

// A channel's network-adaptation receive parameters.
struct NetATERecvParam {
    uint32_t streamMode;  // 0 to 3
    uint32_t codecFamily;
    uint32_t dataChannel;
    uint32_t payloadType;
    uint32_t curTmmbr;
    uint32_t minTmmbr;
    uint32_t maxTmmbr;
    uint32_t firMethod;  // 0, 1, 2 or 9
    uint32_t pliEnable;
    uint32_t protectType;
    uint32_t errorConcealment;
    uint32_t fecPayloadType;
    uint32_t redPayloadType;
};

// Pre-processing switches of a capturer.
struct CaptureProcessParams {
    uint32_t denoise;
    uint32_t multiFrameDenoise;
    uint32_t contrastEnhance;
    uint32_t faceBeauty;
    uint32_t brighten;
    uint32_t backgroundMode;
    char backgroundImageDirectory[256];
};

// A capturer's statistics: counters of the capture module, then the
// capturer's figures (the API copies the record in this order).
struct ChrCapStatistics {
    uint64_t outCapFrames;
    uint64_t capOvertimeCount;
    uint16_t capValue1;
    uint16_t capValue2;
    uint32_t capValue3;
    uint32_t beforePreprocessFps;
    uint32_t afterPreprocessFps;
    uint32_t capToPreProcessDelay;
};

// A render stream's statistics as the render module fills them; the API
// copies the record unchanged.
struct RenderChrStatistics {
    uint32_t renderFrameRate;
    uint32_t renderDelay;
    uint64_t renderedFrames;
    uint64_t droppedFrames;
    uint64_t lastRenderTimeMs;
    const void *lastFrame;
};

}  // namespace vme_engine

#endif
