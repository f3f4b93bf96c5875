// The codec settings record every layer of the video engine passes around,
// with its H.264 and H.265 layouts, and the engine's codec types. A producer
// clears the whole record before filling it; it is copied whole.
#ifndef DODADA_VIDEO_ENGINE_COMMON_VIDEO_CODEC_H
#define DODADA_VIDEO_ENGINE_COMMON_VIDEO_CODEC_H

#include <stdint.h>

namespace vme_engine {

enum VideoCodecType : int32_t {
    kVideoCodecH264 = 1,
    kVideoCodecH264Hard = 2,
    kVideoCodecSvc = 3,
    kVideoCodecH265Scc = 6,
    kVideoCodecH265Hard = 7,
    kVideoCodecH265Auto = 8,
    kVideoCodecH264Dec = 9,
    kVideoCodecH264HardDec = 10,
    kVideoCodecH264HardDec2 = 11,
    kVideoCodecH264HardDec3 = 12,
    kVideoCodecH265HardDec2 = 13,
    kVideoCodecSvcDec = 14,
    kVideoCodecH265Dec = 16,
    kVideoCodecH265HardDec = 17,
    kVideoCodecUnknown = 23,
};

// Kind of frame data fed to the encoder or produced by the decoder.
enum VideoCodecDataType : int32_t {
    kVideoCodecDataRaw = 0,
    kVideoCodecDataNative = 1,
    kVideoCodecDataExternal = 2,
    kVideoCodecDataTexture = 3,
};

constexpr int kPayloadNameSize = 32;
// No periodic key frames.
constexpr uint32_t kNoPeriodicKeyFrame = 0x7FFFFFFF;

struct H264Settings {
    int32_t packetizationMode;  // 1, 2 or 3
    int32_t reservedH264;
    int32_t profile;  // 66 baseline, 77 main, 100 high
    uint32_t keyFrameInterval;
    uint32_t sliceBytes;
    int8_t qualityPad;
    int8_t quality;  // second byte of its slot
    int16_t qualityPad2;
    int32_t fmo;
    float peakRatio;
    float skipThreshold;
    int32_t referenceCount;
    int32_t cabac;
    int32_t transform8x8;  // set exactly when profile is 100
    int32_t temporalLayerMode;
    int32_t svcExtension;
    int32_t reservedH264b;
    int32_t dataChannel;
    int32_t skipMode;
    int32_t rcType;  // 1 = VBR
    int32_t intraRefresh;
    uint16_t usMaxWidth;
    uint16_t usMaxHeight;
    int32_t reservedTail[4];
    int32_t shortTermRefCount;
    int32_t longTermRefCount;
    int32_t longTermRefInterval;
};

struct H265Settings {
    int32_t packetizationMode;
    uint32_t keyFrameInterval;
    uint8_t quality;  // first byte of its slot
    uint8_t qualityPad[3];
    float peakRatio;
    int32_t reservedH265;
    uint16_t usMaxWidth;
    uint16_t usMaxHeight;
    int32_t wppThreadNum;
    int32_t qualityLevel;
    int32_t hierarchical;
    int32_t transformSkip;
    int32_t skipStaticFrame;
    int32_t temporalLayerNum;
    int32_t autoMode;   // 1 for "H265_AUTO"
    int32_t autoParam;  // 41 for "H265_AUTO"
    int32_t reservedH265b;
    int32_t internalBitrateCtrl;
};

// The two layouts share their storage; the unused tail stays zero.
union VideoCodecSpecific {
    H264Settings H264;
    H265Settings H265;
};

struct VideoCodec {
    VideoCodecType codecType;
    VideoCodecDataType dataType;
    char plName[kPayloadNameSize];
    uint8_t plType;  // 0 is invalid
    uint32_t keyInterval;  // forced key frame every keyInterval seconds
    uint16_t width;
    uint16_t height;
    uint32_t startBitrate;  // kbit/s
    uint32_t maxBitrate;    // 0: derived at registration
    uint32_t minBitrate;
    uint8_t maxFramerate;
    int32_t reservedSetting;
    uint32_t sendBitrate;
    VideoCodecSpecific codecSpecific;
    int32_t enableLtrf;
    int32_t effectPriority;
    int32_t extSetting1;
    int32_t hardwareDecode;
    int32_t extSetting2;
    int32_t bUsing360p;
    int32_t extSetting3;
    int32_t encoderMode;
    int32_t extSetting4;  // instance count of a database entry
    int32_t layerNum;     // temporal layers the hardware encoder builds
    int32_t bMirrorY;
    int32_t bExternalResample;
    int32_t bExternalStreamCtrl;
    // The frame rate the encoder's rate control plans with when the source
    // delivers fewer frames than maxFramerate (0: maxFramerate). Only a rate
    // change reads it: the processing module's frame-rate target stays
    // maxFramerate, so that a source as fast as the target loses no frame.
    uint8_t codedFramerate;
};

// Family of a codec type.
enum VideoCodecFamily {
    kVideoCodecFamilyNone = 0,
    kVideoCodecFamilyH264 = 1,
    kVideoCodecFamilyH265 = 2,
};

struct VideoCodecTypeInfo {
    VideoCodecType type;
    const char *name;
    VideoCodecFamily family;
    bool encoder;
};

// The entry of a listed type (kVideoCodecUnknown included), or null.
const VideoCodecTypeInfo *FindVideoCodecType(int32_t type);

}  // namespace vme_engine

#endif
