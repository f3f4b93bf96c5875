// The coding module of one video channel direction: the send channel gives
// it raw frames and takes encoded images through its packetisation
// callback; the receive channel has it pull complete frames from the
// network adaptation (or hands them in) and takes decoded pictures. The
// virtual operations keep a fixed order: the channels are written against
// it. Records the receive side shares with its callers are defined here.
#ifndef DODADA_VIDEO_ENGINE_CODING_VIDEO_CODING_MODULE_H
#define DODADA_VIDEO_ENGINE_CODING_VIDEO_CODING_MODULE_H

#include <stdint.h>

#include "video_engine/coding/codec_frame_records.h"
#include "video_engine/coding/frame_types.h"
#include "video_engine/coding/generic_decoder.h"
#include "video_engine/coding/vcm_callbacks.h"
#include "video_engine/coding/vcm_notify_callbacks.h"
#include "video_engine/common/video_codec.h"
#include "video_engine/common/video_images.h"
#include "video_engine/common/module.h"
#include "video_engine/common/video_frame.h"

namespace vme_engine {

struct ContentMetrics;

constexpr uint32_t kVcmTextListSize = 512;

// A frame about to be decoded as a hook sees it: first and second word
// (the receive codec type and a spare word for the decoding-data hook; 99
// and kVideoCodecUnknown for the decoder-input hook), the data, its buffer
// size and its length. The hook may rewrite the data in place and change
// the length (within size).
struct VCMHookFrameRecord {
    uint32_t first;
    uint32_t second;
    uint8_t *data;
    uint32_t size;
    uint32_t length;
    VideoCodec codec;  // zeroed
};

class VCMFrameHook {
public:
    virtual void OnFrame(VCMHookFrameRecord &record) = 0;
    virtual ~VCMFrameHook() = default;
};

// States of a recorder record.
enum VCMRecordState : uint32_t {
    kRecordIdle = 0,
    kRecordCapturing = 1,
    kRecordFilled = 2,
    kRecordReading = 3,
};

// The record the caller of the recorder operations provides and reads.
struct VCMRecordBuffer {
    uint32_t frameType;
    uint32_t timeStamp;
    uint8_t *data;        // the caller's buffer
    uint32_t dataLength;  // in: capacity of data; out: bytes copied
    VideoCodec codec;
    uint16_t width;
    uint16_t height;
    volatile uint32_t state;  // VCMRecordState; the caller sets 3 and 0
};

struct VCMDecoderStatisticsRecord {
    uint32_t framesDecoded;
    uint64_t bytesDecoded;
    uint32_t decodeTimes[4];
    uint32_t decodeErrors;
    uint32_t stallCount;
    uint64_t littleFreezeCount;
    uint64_t middleFreezeCount;
    uint64_t longFreezeCount;
    uint64_t littleFreezeTimeMs;
    uint64_t middleFreezeTimeMs;
    uint64_t longFreezeTimeMs;
    uint64_t decodeTime5;
    uint64_t deltaBytes;
    uint64_t deltaFrames;
    uint64_t keyFrames;
    uint64_t keyBytes;
    char errorList[kVcmTextListSize];
    char freezeList[kVcmTextListSize];
};

class VideoCodingModule : public Module {
public:
    // id: (engine instance << 16) + channel id; channelType 1 receive, 2 send.
    static VideoCodingModule *Create(int32_t id, uint32_t channelType);
    static void Destroy(VideoCodingModule *module);
    static int32_t Codec(uint32_t listId, VideoCodec *codec);
    static int32_t Codec(VideoCodecType codecType, VideoCodec *codec);
    // Non-zero when the platform encoder codes kind (0 H.264, 1 H.265).
    static uint32_t IsSupportHardCodec(int32_t kind);

    // Send side.
    virtual int32_t InitializeSender() = 0;
    virtual int32_t ResetEncoder() = 0;
    virtual int32_t RegisterSendCodec(const VideoCodec *settings, uint32_t numberOfCores,
                                      uint32_t maxPayloadSize) = 0;
    virtual int32_t SendCodec(VideoCodec *settings) const = 0;
    virtual VideoCodecType SendCodec() const = 0;
    virtual int32_t RegisterExternalEncoder(VideoEncoder *encoder, uint8_t payloadType, uint32_t internalSource) = 0;
    virtual uint32_t Bitrate() const = 0;
    virtual int32_t RegisterTransportCallback(VCMPacketizationCallback *callback) = 0;
    virtual int32_t RegisterSendStatisticsCallback(VCMSendStatisticsCallback *callback) = 0;
    virtual int32_t RegisterVideoQMCallback(VCMQMSettingsCallback *callback) = 0;
    virtual int32_t RegisterProtectionCallback(VCMProtectionCallback *callback) = 0;
    virtual int32_t SetFecType(uint32_t type) = 0;
    virtual int32_t EnableMultiFrameSEC(uint32_t flag) = 0;
    virtual int32_t SetVideoProtection(int32_t protection, bool enable) = 0;
    virtual int32_t SetInitFecFactor(uint8_t key, uint8_t delta, uint8_t nrd) = 0;
    virtual int32_t SetFECLossRate(uint32_t loss, uint32_t second, uint32_t rate) = 0;
    virtual int32_t AddVideoFrame(const VideoFrame &frame, const ContentMetrics *metrics,
                                  const void *codecSpecificInfo) = 0;
    virtual int32_t AddPixelBufferVideoFrame(PixelBufferFrame &frame, const ContentMetrics *metrics,
                                             const void *codecSpecificInfo) = 0;
    virtual int32_t AddVideoTextureFrame(const TextureFrame &frame, const ContentMetrics *metrics,
                                         const void *codecSpecificInfo) = 0;
    virtual int32_t AddVideoCodedFrame(const CodedFrame &frame, const void *codecSpecificInfo) = 0;
    virtual int32_t FrameTypeRequest(FrameType frameType) = 0;
    virtual int32_t SentFrameCount(uint32_t &key, uint32_t &delta) const = 0;

    // Receive side.
    virtual int32_t InitializeReceiver() = 0;
    virtual int32_t RegisterReceiveCodec(const VideoCodec *settings, int32_t numberOfCores,
                                         uint32_t requireKeyFrame) = 0;
    virtual int32_t RegisterExternalDecoder(VideoDecoder *decoder, uint8_t payloadType,
                                            uint32_t internalRenderTiming) = 0;
    virtual int32_t RegisterReceiveCallback(VCMReceiveCallback *callback) = 0;
    virtual int32_t SetThreadStopFlag(uint32_t flag) = 0;
    virtual uint32_t IsDecoding() const = 0;
    virtual int32_t RegisterFrameTypeCallback(VCMFrameTypeCallback *callback) = 0;
    // Takes the next frame of the network adaptation receive context and
    // decodes it; without one it waits at most maxWaitMs for a packet to
    // arrive or the jitter buffer's next release time.
    virtual int32_t Decode(uint16_t maxWaitMs) = 0;
    // Ends that wait at once (the decoding thread is being stopped).
    virtual void WakeDecoder() {}
    virtual int32_t Decode(uint32_t framePresent, const EncodedImage &image, uint32_t &firRequest) = 0;
    virtual int32_t DecodeFrameRate(uint32_t type, float &fps) = 0;
    virtual int32_t ResetDecoder() = 0;
    virtual int32_t SetRenderDelay(uint32_t ms) = 0;

    virtual int32_t GetEncoderStatistics(VideoEncoderStatistics &statistics) = 0;
    virtual int32_t GetDecoderStatistics(VCMDecoderStatisticsRecord &statistics) = 0;
    virtual int32_t SetChrDecoderParams(const uint32_t params[2]) = 0;
    virtual int32_t SetChrEncoderParams(const uint32_t params[2]) = 0;
    virtual int32_t SetRateCtrlValue(uint32_t value) = 0;
    virtual int32_t SetRawFrameRateFlag(uint32_t flag) = 0;
    virtual int32_t EnableProtectionType(uint32_t value) = 0;
    virtual int32_t SetAuxValue(uint32_t value) = 0;
    virtual int32_t SetUserFrameRateRange(uint32_t maxRate, uint32_t minRate) = 0;
    virtual int32_t SetScope(uint32_t count, const uint32_t *widths, const uint32_t *heights,
                             const uint32_t *minFrameRates, const uint32_t *maxFrameRates) = 0;
    virtual int32_t EnableARSCtrlFrameSize(uint32_t flag) = 0;
    virtual int32_t EnableARSCtrlFrameRate(uint32_t flag) = 0;
    virtual int32_t EnableARSCtrlBitRate(uint32_t flag) = 0;
    virtual int32_t EnableComplementVideoARS(uint32_t flag) = 0;
    virtual int32_t GetSendRateInfo(uint32_t type, uint32_t &frames, uint32_t &kbps, int64_t &periodMs) = 0;
    virtual int32_t GetEncodedSize(uint32_t &width, uint32_t &height) = 0;
    virtual int32_t LastFrameMarker(uint32_t &marker) = 0;
    virtual int32_t GetEncodeTime(uint32_t &maxMs, uint32_t &minMs, uint32_t &avgMs, uint32_t &lastMs) = 0;
    virtual int32_t GetTargetBitrate(uint32_t &kbps) = 0;
    virtual int32_t RegisterDecodingDataHook(VCMFrameHook *hook) = 0;
    virtual int32_t DeRegisterDecodingDataHook() = 0;
    virtual int32_t RegisterDecoderInputHook(VCMFrameHook *hook) = 0;
    virtual int32_t GetEncResizeResolution(uint32_t width, uint32_t height, uint32_t times, uint32_t &outWidth,
                                           uint32_t &outHeight) = 0;
    virtual int32_t GetEncoderAnalysisData(uint64_t &first, uint64_t &second) = 0;

    // Recorder.
    virtual int32_t SetRecordBuffer(VCMRecordBuffer *record) = 0;
    virtual int32_t StartRecord(uint32_t recordRawImage) = 0;
    virtual int32_t PauseRecord() = 0;
    virtual int32_t StopRecord() = 0;
    virtual int32_t GetDecodedRawImage() = 0;
    virtual int32_t ReleaseDecodedRawImage() = 0;

    virtual int32_t RegisterDecoderIDRRequest(VideoDecoderIDRRequest *callback) = 0;
    virtual int32_t DeRegisterDecoderIDRRequest() = 0;
    virtual int32_t ForceIdrRequest() = 0;
    virtual int32_t GetEncodingFpsAndRate(uint32_t intervalMs, uint8_t &fps, uint16_t &kbps) = 0;
    virtual int32_t SetSessionStarting(uint32_t starting) = 0;
    // window: the platform's native view, opaque here.
    virtual int32_t storeNativeWindow(void *window, int32_t cropType) = 0;
    virtual int32_t SetDisplayParam1(uint32_t value) = 0;
    virtual int32_t SetDisplayParam2(uint32_t value) = 0;
    virtual int32_t DisplayReserved1() = 0;
    virtual int32_t SetDisplayParam3(uint32_t value1, uint32_t value2) = 0;
    virtual int32_t DisplayReserved2() = 0;
    // context: the network adaptation receive context (NetATERecvContext).
    virtual int32_t SetNetATERecvContext(void *context, uint32_t enabled) = 0;
    virtual int32_t SetSendCodec(const VideoCodec *settings) = 0;
    virtual int32_t SetComplexityControlQP(uint32_t value) = 0;
    virtual int32_t GetVideoProfile(uint16_t &profile) = 0;
    virtual uint32_t IsCodecDatabaseReady() const = 0;
    virtual int32_t GetDecodedSize(uint32_t &width, uint32_t &height) = 0;
    virtual int32_t SetCaculateFreezeTimeFlag(uint32_t flag) = 0;
    virtual int32_t RegisterDecodeFrameChangedCallback(ViEDecodeFrameObserver *observer) = 0;
    virtual int32_t DeRegisterDecodeFrameChangedCallback() = 0;
    virtual int32_t Reserved88() = 0;
    virtual int32_t Reserved89() = 0;
    virtual int32_t RegisterDecoderFreezeCallback(ViEDecoderFreezeObserver *observer) = 0;
    virtual int32_t DeRegisterDecoderFreezeCallback() = 0;
    virtual int32_t RegisterDecoderPTChangedCallback(ViEDecoderPtObserver *observer) = 0;
    virtual int32_t DeRegisterDecoderPTChangedCallback() = 0;
    virtual int32_t SetDataConfMode(uint32_t value) = 0;
    virtual int32_t ReleaseEncoder() = 0;
    virtual int32_t RegisterControlVideoSourceCB(void *callback, uint32_t w1, uint32_t w2, uint32_t w3, uint32_t w4,
                                                 uint32_t w5, uint32_t w6) = 0;
    virtual int32_t DeRegisterControlVideoSourceCB(uint32_t w1, uint32_t w2, uint32_t w3, uint32_t w4, uint32_t w5,
                                                   uint32_t w6, uint32_t w7) = 0;
    virtual int32_t SetCodecDatabaseParam(void *param) = 0;
    virtual int32_t SetNetATEFrameDropDisabled(uint32_t flag) = 0;
    virtual int32_t SetLtrfInfo(uint32_t markedTimeStamp, uint32_t rttMs, uint32_t useLtrf,
                                uint16_t &markInterval) = 0;
    virtual int32_t SetKeyFramePeriodAtLowBitrate(uint32_t enable) = 0;
    virtual int32_t SetCodecHighQuality(uint32_t high) = 0;
    virtual VideoCodecType ReceiveCodec() const = 0;
    virtual int32_t UpdateDecodedInfo(uint32_t width, uint32_t height, uint32_t timeStamp) = 0;
};

}  // namespace vme_engine

#endif
