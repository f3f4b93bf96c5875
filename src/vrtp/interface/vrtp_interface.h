// The RTP stack's contract with the video engine: the public interfaces
// (connection, stream, frame analysis), every record and enumeration that
// crosses the boundary, and the callback interfaces through which packets,
// frames and events come back. Declared in the global namespace; the
// implementations live in namespace vrtp. Virtual operations are declared in
// their slot order; keep it.
#ifndef DODADA_VRTP_VRTP_INTERFACE_H
#define DODADA_VRTP_VRTP_INTERFACE_H

#include <cstdint>

namespace vrtp {
struct NetRecvStateForRl;
}

// ---- Enumerations (all 32-bit) ----

// A line is written when its level is at most the configured one.
enum VrtpLogLevel : uint32_t {
    VRTP_LOG_NONE = 0,
    VRTP_LOG_ERROR = 1,
    VRTP_LOG_WARNING = 2,
    VRTP_LOG_INFO = 3,
    VRTP_LOG_DEBUG = 4,
};

enum VrtpConnectionDirection : uint32_t {
    // Made from a VrtpConnectionEnabled record; each stream follows its own
    // VrtpStreamEnabled record.
    VRTP_DIRECTION_NONE = 0,
    VRTP_DIRECTION_SEND = 1,
    VRTP_DIRECTION_RECV = 2,
};

// No other value creates a packetiser or frame builder.
enum VrtpCodecType : uint32_t {
    VRTP_CODEC_H264 = 1,
    VRTP_CODEC_H265 = 2,
};

// Any other value means no forward error correction.
enum VrtpFecType : uint32_t {
    VRTP_FEC_SEC3 = 1,
    VRTP_FEC_RERS = 2,
};

// 0 to 4, one pacing queue per value; data channels use 1, video 2.
using VrtpPacingPriority = uint32_t;

// ---- Records given to a connection ----

using VrtpLogCallback = void (*)(const char *text, uint32_t length);
using VrtpMallocFunc = void *(*)(uint32_t size);
using VrtpFreeFunc = void (*)(void *ptr);

struct VrtpInitParams {
    VrtpLogCallback logCallback;  // every log line; the text is also zero-terminated
    VrtpLogLevel logLevel;        // highest level written
    VrtpMallocFunc mallocFunc;    // allocator for packet buffers
    VrtpFreeFunc freeFunc;        // releases what mallocFunc returned
};

struct VrtpConnectionEnabled {
    uint32_t pacing;   // paced sending; off puts the pacing sender in direct-send mode
    uint32_t bwe;      // create the bandwidth estimator
    uint32_t rlInfer;  // create the learned-model bandwidth inference
};

struct ConnectionEventEnabled {
    uint32_t bandwidthNotify;
    uint32_t appNotify;
    uint32_t pacingNotify;
};

struct VrtpBweParams {
    uint32_t curBw;  // starting bandwidth, kbit/s
    uint32_t minBw;  // kbit/s
    uint32_t maxBw;  // kbit/s
    uint32_t type;   // 2 selects the learned-model estimation
    uint32_t extId;  // header-extension id of the bandwidth-estimation element
};

struct VrtpPacingParams {
    uint32_t pacing;    // paced sending on
    uint32_t bw;        // kbit/s
    uint32_t interval;  // ms
};

struct VrtpPacingPriorityParams {
    uint32_t mode;
    float ratio1000;
    float ratio100;
    float ratio10;
    float IDRratio;
};

// The main video's queue: all three checks, the 10 ms budget at the rate
// itself (what a window sends past it is owed by the next ones), so that
// the video leaves at its estimate and a backlog waits in the pacer, where
// the audio, sent beside it, passes it, rather than in the link's queue.
constexpr VrtpPacingPriorityParams kVrtpMainVideoPacing{7, 1.0F, 1.1F, 1.1F, 1.0F};

// One datagram in or out. On input only data, length and isRtcp are read.
struct VrtpPacketInfo {
    uint8_t *data;
    uint32_t length;
    uint32_t size;        // equals length in every packet the stack produces
    uint32_t isRtcp;      // 1 for RTCP
    uint32_t isRetrans;   // 1 for a retransmission handed out by pacing
    uint32_t isKeyFrame;  // 1 when the RTP packet belongs to a key frame
};

// 0xFFFFFFFF in either field means unset.
struct VrtpPacketId {
    uint32_t connectionId;
    uint32_t streamId;
};

constexpr uint32_t VRTP_ID_UNSET = 0xFFFFFFFFU;

// ---- Records given to a stream ----

struct VrtpStreamEnabled {
    uint32_t enableJb;
    uint32_t enableFecDec;
    uint32_t enableArqRequest;
    uint32_t enableBuild;
    uint32_t enableDivide;
    uint32_t enableFecEnc;
    uint32_t enableArqResponse;
    uint32_t enableRtcpBuild;
    uint32_t enableRtcpParse;
    uint32_t enableRtpBuild;
    uint32_t enableRtpParse;
};

struct StreamEventEnabled {
    uint32_t idrNotify;
    uint32_t ltrNotify;
    uint32_t reserved;  // not read
    uint32_t bitrateNotify;
    uint32_t serviceStreamIdNotify;
};

struct VrtpStreamAttr {
    VrtpPacingPriority priority;
    uint32_t isMain;  // 0 marks a data-channel stream
};

struct VrtpRtpParams {
    uint8_t pt;
    uint32_t enableCvo;
    uint8_t cvoId;
    uint32_t enableRef;
    uint8_t refId;
    uint32_t enableBwe;
    uint8_t bweId;
    uint16_t initSeq;       // the first packet sent carries initSeq + 1
    uint32_t maxDivideLen;  // taken only when 255 to 1350
    uint32_t enableServiceStreamId;
    uint8_t serviceStreamId;      // extension id of the service-stream-id element
    uint64_t serviceStreamIdVal;  // kept by the caller, not read
};

struct VrtpSsrc {
    uint32_t rtpSsrc;
    uint32_t rtcpSsrc;
};

struct VrtpCodecParams {
    VrtpCodecType codecType;
    uint32_t enableE2EE;  // frames are end-to-end encrypted and opaque
    uint32_t bitRate;
    uint32_t enableLtrf;
};

struct VrtpJitterBufferParams {
    uint32_t policy;
    uint32_t thres;
};

struct VrtpErrorCorrectionParams {
    VrtpFecType fecType;
    uint32_t enableArq;
    uint32_t arqTimeoutThres;
    uint32_t redRate;  // percent
    uint32_t init;     // redRate is an initial value
    uint32_t enableMulti;
};

struct VrtpRemoteReceiveInfo {
    uint32_t rttDelay;  // ms
    uint32_t jitter;    // ms
    uint32_t lostRate;  // percent 0..100
};

// One encoded frame (Annex B byte stream for H.264/H.265).
struct VrtpFrameInfo {
    uint8_t *data;
    uint32_t bufSize;
    uint32_t length;
    uint32_t timestamp;   // 90 kHz
    uint32_t refFrameTs;  // timestamp of the frame this one references
    uint16_t rotation;    // degrees, a multiple of 90
    uint8_t nri;
    uint8_t auxByte;
    uint8_t payloadType;
    uint8_t layerId;     // 0..3
    uint32_t frameType;  // 1 key frame
    uint32_t width;
    uint32_t height;
    uint32_t isQuickOut;
    uint8_t isLtrfStream;
    uint8_t isMarkLtrf;
    uint32_t ltrfTs;
    uint8_t isUseLtrf;
};

struct VrtpFrameAnalysisResult {
    int32_t selfPoc;
    int32_t refPoc;
    uint32_t refTs;
    uint8_t layerId;
};

// ---- Records handed out by callbacks ----

struct VrtpLtrEvent {
    uint32_t frameTs;
    uint8_t useLtrf;
    uint32_t rtt;  // ms
};

constexpr uint32_t VRTP_MAX_STREAMS = 64;

struct VrtpPacingStreamStatus {
    uint32_t streamId;
    uint32_t bandwidth;  // kbit/s
    uint32_t cachedBytes;
};

struct VrtpPacingStatus {
    uint32_t connectionId;
    uint32_t targetBandwidth;  // kbit/s
    uint32_t cachedDataByte;
    uint32_t streamCount;  // valid entries of streams
    VrtpPacingStreamStatus streams[VRTP_MAX_STREAMS];
};

// Argument of NotifyStreamCacheCleared.
struct VrtpStreamCacheCleared {
    uint32_t connectionId;
    uint32_t streamId;
    uint32_t cleared;  // 1
};

// ---- Statistics records ----

struct VrtpConnectionSendStatistic {
    uint64_t totalBytes;
    uint32_t totalPacketNum;
    uint32_t sendBitrate;
    uint32_t targetBandwidth;
    uint32_t cachedDataByte;
    uint32_t streamCount;
    uint32_t maxPacketBuffers;
    uint32_t freePacketBuffers;
};

struct VrtpConnectionRecvStatistic {
    uint64_t totalBytes;
    uint32_t totalPacketNum;
    uint32_t recvBitrate;
    uint32_t estimatedBandwidth;
    int32_t netState;
    uint32_t lostRate;
    uint32_t longTermLost;
    int32_t aveDelay;
    int32_t netJitter;
    uint32_t streamCount;
    uint32_t maxPacketBuffers;
    uint32_t freePacketBuffers;
};

struct VrtpSendStatistic {
    uint64_t totalBits;
    uint32_t totalPacketNum;
    uint32_t sendBitrate;
    uint32_t packetRate;
    uint32_t redRate;
    uint32_t rtt;
    uint32_t remoteJitter;
    uint32_t remoteLostRate;
    uint32_t firSent;
    uint32_t remoteExtValue;
    uint32_t remoteCumulativeLost;
    uint32_t remoteHighestSeq;
    uint32_t frameRate;
    uint32_t sendBandwidth;
    uint32_t mediaBandwidth;
    uint32_t configuredRedRate;
    uint32_t framesInput;
    uint32_t framesSent;
    uint32_t framesLayer23;
    uint32_t framesLayer1;
    uint32_t framesLayer0;
    uint32_t pacingInMedia;
    uint32_t pacingInFec;
    uint32_t pacingInArq;
    uint32_t pacingOutMedia;
    uint32_t pacingOutFec;
    uint32_t pacingOutArq;
    uint32_t cachedBytes;
    uint64_t maxDelay;
    uint64_t aveDelay;
    uint32_t idrRequestsReceived;
    uint32_t nackReceived;
    uint32_t nackResent;
    uint32_t nackNotFound;
    uint32_t nackBeforeKeyFrame;
    uint32_t nackTooSoon;
    uint32_t nackTimedOut;
    uint32_t nackOverBandwidth;
};

struct VrtpReceiveStatistic {
    uint64_t totalBits;
    uint32_t totalPacketNum;
    uint32_t recvBitrate;
    uint32_t lostRate;
    uint32_t jitter;
    uint64_t rtt;
    uint32_t keyFramesOut;
    uint32_t eStatCodecType;
    uint32_t lostTotal;
    uint32_t maxLostBurst;
    uint32_t fecPercent;
    uint32_t recoverPercent;
    uint32_t storedPackets;
    uint32_t noPacketCount;
    uint64_t noPacketTotal;
    uint32_t nackSent;
    uint32_t firCount;
    uint32_t effectiveJitter;
    uint32_t okNum;
    uint32_t frameRate;
    uint32_t recvFrames;
    uint32_t recvFramesLayer23;
    uint32_t recvFramesLayer1;
    uint32_t recvFramesLayer0;
    uint32_t outFrames;
    uint32_t outFramesLayer23;
    uint32_t outFramesLayer1;
    uint32_t outFramesLayer0;
    uint32_t storedFrames;
    uint32_t failedBuilds;
    uint64_t outGapTotal;
    uint32_t outGapCount;
    uint32_t refErrorTotal;
    uint32_t refInvalidPoc;
    uint32_t refLostKeyFrame;
    uint32_t refLargeDiff;
    uint32_t refMissing;
    uint32_t refAnalysisFailed;
    uint32_t forcedKeyBuilds;
    uint32_t forcedStructureBuilds;
    uint64_t sinceLastOutput;
    uint32_t buildResult;
    uint64_t aveFrameDelay;
};

// ---- Callback interfaces (implemented by the user, not owned) ----

class ConnectionOutputCallback {
public:
    // One RTP or RTCP datagram of the id's stream, to send now. The result is
    // ignored.
    virtual int32_t SendPacket(VrtpPacketId &id, VrtpPacketInfo &info) = 0;
    // Never called by the stack.
    virtual int32_t SendPacketReserved(VrtpPacketId &id, VrtpPacketInfo &info) = 0;
    virtual ~ConnectionOutputCallback() = default;
};

class ConnectionNotifyCallback {
public:
    virtual void NotifyBandwidth(uint32_t connectionId, uint32_t bandwidth) = 0;
    virtual void NotifyAppData(uint32_t connectionId, vrtp::NetRecvStateForRl *state, uint32_t length) = 0;
    virtual void NotifyPacingStatus(uint32_t connectionId, VrtpPacingStatus *status) = 0;
    virtual void NotifyStreamCacheCleared(uint32_t connectionId, VrtpStreamCacheCleared *info) = 0;
    virtual ~ConnectionNotifyCallback() = default;
};

class StreamNotifyCallback {
public:
    virtual void NotifyIdrRequest(VrtpPacketId &id) = 0;
    virtual void NotifyLtrEvent(VrtpPacketId &id, VrtpLtrEvent &event) = 0;
    // Never called by the stack.
    virtual void NotifyReserved(VrtpPacketId &id) = 0;
    virtual void NotifyBitrate(VrtpPacketId &id, uint32_t mediaBitrate, uint32_t fecBitrate, uint32_t arqBitrate) = 0;
    virtual void NotifyServiceStreamIdChanged(uint64_t &serviceStreamId) = 0;
    virtual ~StreamNotifyCallback() = default;
};

class StreamOutputCallback {
public:
    // A completed frame (jitter-buffer policy 0).
    virtual void OutputFrame(VrtpPacketId &id, VrtpFrameInfo &frame) = 0;
    // One received packet (policies 1 and 2); data is a 1648-byte buffer from
    // the allocator of Init that passes to the receiver of the call.
    virtual void OutputPacket(VrtpPacketId &id, VrtpPacketInfo &info) = 0;
};

// ---- Public interfaces ----

class VrtpStream;

class VrtpConnection {
public:
    // Process-wide set-up before any connection: log buffers, level and
    // callback, allocator pair. Always 0; a later call replaces the settings.
    static int32_t Init(VrtpInitParams &params);
    // Defined with the connection's implementation; the caller owns the
    // result and deletes it.
    static VrtpConnection *Create(uint32_t connectionId, VrtpConnectionDirection direction);
    static VrtpConnection *Create(uint32_t connectionId, VrtpConnectionEnabled &enabled);

    virtual ~VrtpConnection() = default;
    virtual int32_t SetBweParams(VrtpBweParams &params) = 0;
    virtual int32_t InputBweRlData(uint8_t *data, uint32_t length) = 0;
    virtual int32_t SetRlModel(uint8_t *data, uint32_t length) = 0;
    virtual int32_t SetPacingParams(VrtpPacingParams &params) = 0;
    virtual int32_t SetPacingPriorityParams(VrtpPacingPriority priority, VrtpPacingPriorityParams &params) = 0;
    virtual VrtpStream *CreateStream(uint32_t streamId) = 0;
    virtual VrtpStream *CreateStream(uint32_t streamId, VrtpStreamEnabled &enabled) = 0;
    virtual int32_t DeleteStream(VrtpStream *stream) = 0;
    virtual int32_t InputPacket(VrtpStream *stream, VrtpPacketInfo &info) = 0;
    virtual void RegisterPacketOutputCallback(ConnectionOutputCallback *callback) = 0;
    virtual void RegisterEventCallback(ConnectionEventEnabled &enabled, ConnectionNotifyCallback *callback) = 0;
    virtual void ProcessInternalEvent(VrtpStream *stream, uint32_t mask) = 0;
    virtual int32_t GetSendStatistics(VrtpConnectionSendStatistic &stat) = 0;
    virtual int32_t GetRecvStatistics(VrtpConnectionRecvStatistic &stat) = 0;
};

class VrtpStream {
public:
    virtual int32_t SetAttr(VrtpStreamAttr &attr) = 0;
    virtual int32_t SetRtpParams(VrtpRtpParams &params) = 0;
    virtual int32_t SetSendSsrc(VrtpSsrc &ssrc) = 0;
    virtual int32_t SetReceiveSsrc(VrtpSsrc &ssrc) = 0;
    virtual int32_t SetServiceStreamID(uint64_t serviceStreamId) = 0;
    virtual int32_t SetCodecParams(VrtpCodecParams &params) = 0;
    virtual int32_t SetJitterBufferParams(VrtpJitterBufferParams &params) = 0;
    virtual int32_t SetErrorCorrectionParams(VrtpErrorCorrectionParams &params) = 0;
    virtual void SetSendBandwidth(uint32_t bitrate) = 0;
    virtual int32_t SetPacingClear(int32_t clearCache, int32_t clearStream) = 0;
    virtual void SetRemoteRecvInfo(VrtpRemoteReceiveInfo &info) = 0;
    virtual int32_t InputFrame(VrtpFrameInfo &frame) = 0;
    // Always -1: received packets enter through the connection.
    virtual int32_t InputPacket(VrtpPacketInfo &info) = 0;
    virtual void SendFir() = 0;
    virtual void RegisterDataOutputCallback(StreamOutputCallback *callback) = 0;
    virtual void RegisterEventCallback(StreamEventEnabled &enabled, StreamNotifyCallback *callback) = 0;
    virtual int32_t GetSendStatistics(VrtpSendStatistic &stat) = 0;
    virtual int32_t GetReceiveStatistics(VrtpReceiveStatistic &stat) = 0;
    // 1 a frame was written, 0 none ready, negative on error.
    virtual int32_t GetFrame(VrtpFrameInfo &frame) = 0;
    virtual void SetFrameRate(uint32_t framesPerSecond) = 0;
    virtual ~VrtpStream() = default;
};

class VrtpFrameAnalysis {
public:
    // Defined with the frame analysis; the caller owns the result.
    static VrtpFrameAnalysis *Create(VrtpCodecType codecType);
    virtual ~VrtpFrameAnalysis() = default;
    virtual int32_t Analysis(VrtpFrameInfo &frame, VrtpFrameAnalysisResult &result) = 0;
};

#endif
