/* Records of the C++ interface (namespace velora::rtc): the arguments the
 * application hands to the engine and its connections, and the event records
 * the library hands to the application's event handlers.
 *
 * Ownership: the library never keeps a pointer the application passes in a
 * record; texts and arrays are copied before the call returns. Records and
 * texts the library passes to a handler are valid only during that call: a
 * handler copies what it keeps. Text arrays are zero-terminated within their
 * capacity (the terminator included). */
#ifndef DODADA_RTC_VRTC_TYPES_H
#define DODADA_RTC_VRTC_TYPES_H

#include <cstddef>
#include <cstdint>

namespace velora {
namespace rtc {

class IVRTCEngineEventHandler;

/* Capacity of a user id text in event records: 64 characters and the
 * terminator. */
constexpr size_t kVRTCUserIdLen = 65;

/* ---------------- Engine set-up ---------------- */

/* The configuration of IVRTCEngine::initialize. The caller keeps ownership
 * of every text; the engine copies what it needs during the call. */
struct VRTCEngineConfig {
    const char *appId = nullptr;        /* 1 to 128 characters */
    const char *countryCode = nullptr;
    bool enableKsTrace = false;         /* statistics and tracking reports */
    bool muteAudioRoute = false;        /* true: the library leaves the audio route alone */
    uint32_t logLevel = 0;              /* 0 error .. 3 debug */
    const char *logPath = nullptr;      /* log folder, at most 226 characters are used */
    uint32_t logSize = 0;               /* not used by the engine */
    bool enableLog = false;             /* the service log on or off */
    IVRTCEngineEventHandler *eventHandler = nullptr; /* required; must outlive release() */
};

/* ---------------- Rooms ---------------- */

/* The join parameters. A connection always joins its bound room: roomId is
 * read only by IVRTCEngine::joinRoom, which binds the default connection to
 * it first. */
struct VRTCJoinParam {
    const char *authorization = nullptr; /* at most 2048 characters kept; longer: joins without */
    const char *userId = nullptr;        /* required, at most 64 characters */
    const char *userName = nullptr;      /* required, at most 256 characters */
    const char *roomId = nullptr;
    int32_t scenario = 0;                /* 0 to 3 */
    int32_t role = 0;                    /* 0 joiner, 1 player */
    uint64_t ctime = 0;                  /* time value of the authorization */
    const char *optionInfo = nullptr;    /* at most 1024 characters kept; longer: joins without */
    bool autoSubscribeAudio = true;
    bool autoSubscribeVideo = false;
    int32_t sfuType = 0;                 /* 0 to 3 */
};

/* Frame encryption of a room (IVRTCConnection::setEncryption).
 *   0: none;
 *   1: built-in: cryptionSec, exactly 16 characters, is used directly as an
 *      AES-128 key in counter mode; a random 16-byte IV is appended to each
 *      frame. There is no integrity protection: a changed frame is not
 *      detected. The key is process-wide (one for audio, one for video, shared
 *      by every connection) and must be set before media flows;
 *   2: the application's callbacks registered through the media engine. */
struct VRTCEncryptionConfig {
    int32_t cryptionMode = 0;
    const char *cryptionSec = nullptr;
};

/* One remote view binding of setupAllRemoteView. */
struct VRTCViewInfo {
    void *view = nullptr;
    int32_t streamType = 0;
    const char *userId = nullptr;
    int32_t disableAdjustRes = 0;
    int32_t reserved = 0;                /* passed through */
};

/* ---------------- Video ---------------- */

struct VRTCVideoEncParam {
    int32_t streamFlag = 0;              /* which stream the setting is for, 0 to 4 */
    int32_t width = 0;
    int32_t height = 0;
    int32_t frameRate = 0;
    int32_t minFrameRate = 0;
    int32_t bitrate = 0;
    int32_t minBitrate = 0;
    bool disableAdjustRes = false;
};

/* Encoder setting of the screen-share (auxiliary) stream. */
struct VRTCAuxVideoEncParam {
    int32_t frameRate = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitrate = 0;
};

/* One video frame: a frame the application pushes, or a raw frame the library
 * hands over (then valid during the call only). */
struct VRTCExternalVideoFrame {
    uint32_t format = 0;                 /* 0 I420, 1 YUY2, 2 RGB24, 3 RGBA, 4 BGRA, 5 texture */
    uint32_t width = 0;
    uint32_t height = 0;
    void *data = nullptr;
    uint32_t dataLen = 0;
    uint32_t rawWord = 0;                /* raw frames: copied from the service's frame */
    uint32_t ssrc = 0;                   /* raw frames: the stream's synchronisation source */
    uint32_t textureType = 0;            /* texture fields: read only for format 5 */
    uint32_t textureId = 0;
    uint32_t textureFormat = 0;
    void *textureContext = nullptr;
};

/* One audio frame handed to the application. */
struct VRTCExternalAudioFrame {
    uint32_t frameType = 0;
    int32_t samples = 0;                 /* per channel */
    int32_t samplesPerSec = 0;
    int32_t bytesPerSample = 0;
    int32_t channels = 0;
    void *data = nullptr;
    uint32_t dataLen = 0;                /* samples x bytesPerSample x channels */
};

struct VRTCImageBufferFormat {
    int32_t format = 0;
    int32_t bufferType = 0;
};

struct VRTCCameraConfig {
    int32_t direction = 0;               /* default camera index */
};

/* Accepted by setVideoBeauty and not used. */
struct VRTCBeautyOptions {
    float buffingLevel = 0.0F;
    float complexionAlpha = 0.0F;
};

/* ---------------- Publishing, network test, proxy ---------------- */

constexpr size_t kVRTCPublishUrlLen = 1025;
constexpr size_t kVRTCMaxPublishUrls = 5;
constexpr size_t kVRTCMaxTranscodeUsers = 50;

struct VRTCPublishUrlList {
    uint32_t count = 0;                  /* 1 to 5 */
    char urls[kVRTCMaxPublishUrls][kVRTCPublishUrlLen] = {};
};

struct VRTCRtmpConfig {
    int32_t width = 0;
    int32_t height = 0;
    int32_t videoBitrate = 0;
    int32_t videoFramerate = 0;
    int32_t videoGop = 0;
    int32_t audioSampleRate = 0;
    int32_t audioBitrate = 0;
    int32_t audioChannels = 0;
    int32_t tmplate = 0;
};

struct VRTCRtmpUserInfo {
    char userId[64] = {};                /* 64 characters, terminator optional */
    bool main = false;
    bool slides = false;
    bool desktop = false;
    bool audio = false;
};

struct VRTCRtmpUserInfoList {
    int32_t count = 0;                   /* 1 to 50 */
    VRTCRtmpUserInfo users[kVRTCMaxTranscodeUsers] = {};
};

struct VRTCTranscodeConfig {
    VRTCRtmpConfig config;
    VRTCRtmpUserInfoList userList;
};

struct VRTCNetworkTestConfig {
    const char *userId = nullptr;
    const char *roomId = nullptr;
    const char *signature = nullptr;
    int64_t ctime = 0;
    int32_t enableUplinkTest = 0;
    int32_t enableDownlinkTest = 0;
    int32_t expectedUplinkBitrate = 0;
    int32_t expectedDownlinkBitrate = 0;
};

/* A null text keeps the value of an earlier setNetProxy call. */
struct VRTCNetProxyConfig {
    const char *addr = nullptr;          /* at most 64 characters */
    uint32_t port = 0;
    const char *name = nullptr;          /* at most 64 characters */
    const char *pwd = nullptr;           /* at most 64 characters */
};

/* ---------------- Screen share ---------------- */

struct VRTCScreenShareSourceInfo {
    uint64_t sourceId = 0;
    char sourceName[513] = {};
    uint32_t type = 0;
};

struct VRTCScreenCaptureOption {
    bool excludeMouse = false;
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

/* ---------------- Event records ---------------- */

struct VRTCLeaveStatsInfo {
    int64_t mildlyFrozenCounts;
    int64_t severelyFrozenCounts;
    int64_t totalMildlyFrozenTime;
    int64_t totalSeverelyFrozenTime;
    int64_t totalActiveTime;
};

// The audio and video statistics records below carry the figures of the C
// records of dodada/rtc_notify_bodies.h field by field, in the units given
// there (bit rates in kbit/s, loss in percent, delays in ms).
struct VRTCLocalVideoStats {
    int32_t width;
    int32_t height;
    int32_t bitRate;
    int32_t frameRate;
    int32_t packetLoss;
    int32_t delay;
    int32_t jitter;
    int64_t bytes;
    int32_t sendFrameRate;
    int32_t ssrc;
    int32_t currentEncDelay;
    int32_t currentRenderDelay;
    int32_t estimateBitRate;
    int32_t pktRate;
    int32_t sendBitRate;
    int32_t videoType;
    int32_t isH265;
};

struct VRTCRemoteVideoStats {
    char userId[kVRTCUserIdLen];
    int32_t width;
    int32_t height;
    int32_t buffered;
    int32_t bitRate;
    int32_t frameRate;
    int32_t packetLoss;
    int32_t delay;
    int32_t jitter;
    int64_t bytes;
    int32_t rendererOutputFrameRate;
    int32_t totalFrozenTime;
    int32_t frozenRate;
    int32_t ssrc;
    int32_t pktRate;
    int32_t currentDecDelay;
    int32_t currentRenderDelay;
    int32_t decErrorCnt;
    int32_t parseSrtpFail;
    int32_t recvFirFrameCount;
    int32_t recvFrameCount;
    int32_t stacRecvFrameCount;
    int32_t ulLittleFreezeCnt;
    int32_t ulMiddleFreezeCnt;
    int32_t ulLongFreezeCnt;
    int32_t ulLittleFreezeTime;
    int32_t ulMiddleFreezeTime;
    int32_t ulLongFreezeTime;
    int32_t estimatingRecvBitRate;
    int32_t totalPlayTime;
    int32_t videoType;
    int32_t isH265;
};

struct VRTCLocalAudioStats {
    int32_t sampleRate;
    int32_t channels;
    int32_t sendVEL;
    int32_t bitRate;
    int32_t packetLoss;
    int32_t delay;
    int32_t jitter;
    int64_t bytes;
};

struct VRTCRemoteAudioStats {
    char userId[kVRTCUserIdLen];
    int32_t sampleRate;
    int32_t channels;
    int32_t recvVEL;
    int32_t bitRate;
    int32_t packetLoss;
    int32_t delay;
    int32_t jitter;
    int64_t bytes;
    int32_t totalFrozenTime;
    int32_t frozenRate;
};

struct VRTCQualityInfo {
    char userId[kVRTCUserIdLen];
    int32_t width;
    int32_t height;
    uint32_t level;
};

struct VRTCUserVolumeInfo {
    char userId[kVRTCUserIdLen];
    uint32_t volume;
};

struct VRTCStreamPacketInfo {
    char userId[kVRTCUserIdLen];
    uint64_t recvPacketCount;
    bool isAux;
};

struct VRTCNetworkTestDirection {
    int32_t bitRate;
    int32_t packetLoss;
    int32_t delay;
    int32_t jitter;
};

struct VRTCNetworkTestResult {
    int32_t state;
    VRTCNetworkTestDirection uplink;
    VRTCNetworkTestDirection downlink;
};

struct VRTCOnStats {
    double cpuAppUsage;
    double cpuTotalUsage;
    uint32_t memoryAppUsageInKbytes;
    double memoryAppUsageRatio;
    double memoryTotalUsageRatio;
    int32_t gatewayRtt;
    uint64_t sendBytes;
    uint64_t sendVideoBytes;
    uint64_t sendAudioBytes;
    uint64_t receiveBytes;
    uint64_t receiveVideoBytes;
    uint64_t receiveAudioBytes;
    uint32_t sendBitRate;
    uint32_t sendVideoBitRate;
    uint32_t sendAudioBitRate;
    uint32_t receiveBitRate;
    uint32_t receiveVideoBitRate;
    uint32_t receiveAudioBitRate;
    uint32_t sendLossRate;
    uint32_t receiveLossRate;
    uint32_t lastmileDelay;
};

/* One watched stream of a watch (subscription) result: the stream, the
 * result byte, a code and the reason text. */
struct VRTCWatchResultInfo {
    char streamText[65];
    uint8_t result;
    uint32_t code;
    char reason[132];
};

struct VRTCPublishUrlStatus {
    char url[kVRTCPublishUrlLen];
    int32_t status;
    int32_t errCode;
};

struct VRTCPublishUrlStatusList {
    int32_t count;
    VRTCPublishUrlStatus urls[kVRTCMaxPublishUrls];
};

static_assert(sizeof(VRTCEngineConfig) == 48, "VRTCEngineConfig is 48 bytes");
static_assert(sizeof(VRTCJoinParam) == 64, "VRTCJoinParam is 64 bytes");
static_assert(sizeof(VRTCEncryptionConfig) == 16, "VRTCEncryptionConfig is 16 bytes");
static_assert(sizeof(VRTCViewInfo) == 32, "VRTCViewInfo is 32 bytes");
static_assert(sizeof(VRTCVideoEncParam) == 32, "VRTCVideoEncParam is 32 bytes");
static_assert(sizeof(VRTCAuxVideoEncParam) == 16, "VRTCAuxVideoEncParam is 16 bytes");
static_assert(sizeof(VRTCExternalVideoFrame) == 56, "VRTCExternalVideoFrame is 56 bytes");
static_assert(sizeof(VRTCExternalAudioFrame) == 40, "VRTCExternalAudioFrame is 40 bytes");
static_assert(sizeof(VRTCPublishUrlList) == 5132, "VRTCPublishUrlList is 5132 bytes");
static_assert(sizeof(VRTCRtmpUserInfo) == 68, "VRTCRtmpUserInfo is 68 bytes");
static_assert(sizeof(VRTCTranscodeConfig) == 3440, "VRTCTranscodeConfig is 3440 bytes");
static_assert(sizeof(VRTCNetworkTestConfig) == 48, "VRTCNetworkTestConfig is 48 bytes");
static_assert(sizeof(VRTCNetProxyConfig) == 32, "VRTCNetProxyConfig is 32 bytes");
static_assert(sizeof(VRTCScreenShareSourceInfo) == 528, "VRTCScreenShareSourceInfo is 528 bytes");
static_assert(sizeof(VRTCScreenCaptureOption) == 20, "VRTCScreenCaptureOption is 20 bytes");
static_assert(sizeof(VRTCLeaveStatsInfo) == 40, "VRTCLeaveStatsInfo is 40 bytes");
static_assert(sizeof(VRTCLocalVideoStats) == 80, "VRTCLocalVideoStats is 80 bytes");
static_assert(sizeof(VRTCRemoteVideoStats) == 200, "VRTCRemoteVideoStats is 200 bytes");
static_assert(sizeof(VRTCLocalAudioStats) == 40, "VRTCLocalAudioStats is 40 bytes");
static_assert(sizeof(VRTCRemoteAudioStats) == 112, "VRTCRemoteAudioStats is 112 bytes");
static_assert(sizeof(VRTCQualityInfo) == 80, "VRTCQualityInfo is 80 bytes");
static_assert(sizeof(VRTCUserVolumeInfo) == 72, "VRTCUserVolumeInfo is 72 bytes");
static_assert(sizeof(VRTCStreamPacketInfo) == 88, "VRTCStreamPacketInfo is 88 bytes");
static_assert(sizeof(VRTCNetworkTestResult) == 36, "VRTCNetworkTestResult is 36 bytes");
static_assert(sizeof(VRTCOnStats) == 136, "VRTCOnStats is 136 bytes");
static_assert(sizeof(VRTCWatchResultInfo) == 204, "VRTCWatchResultInfo is 204 bytes");
static_assert(sizeof(VRTCPublishUrlStatusList) == 5184, "VRTCPublishUrlStatusList is 5184 bytes");

}  // namespace rtc
}  // namespace velora

#endif
