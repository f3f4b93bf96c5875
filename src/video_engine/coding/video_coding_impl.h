// The coding module's implementation. Send side (video_coding_send.cpp):
// drop checks, frame-type requests and the generic encoder, statistics once
// a second. Receive side (video_coding_receive.cpp): frames pulled from the
// network adaptation or handed in, decodability through the generic
// decoder, key-frame requests, freezes, the recorder. Periodic work and the
// shared parts in video_coding_impl.cpp.
#ifndef DODADA_VIDEO_ENGINE_CODING_VIDEO_CODING_IMPL_H
#define DODADA_VIDEO_ENGINE_CODING_VIDEO_CODING_IMPL_H

#include <stdint.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>

#include "video_engine/coding/codec_database.h"
#include "video_engine/coding/media_optimization.h"
#include "video_engine/coding/pre_record_files.h"
#include "video_engine/coding/select_resolution.h"
#include "video_engine/coding/vcm_frame_buffer.h"
#include "video_engine/coding/vcm_timing.h"
#include "video_engine/coding/video_coding_module.h"
#include "video_engine/common/critical_section_wrapper.h"

namespace vme_engine {

// Declares one object that serves either direction of a channel and holds the state of both sides.
// Outside calls come in through the module interface, periodic work through Process, and
// asynchronous decoders report back through UpdateDecodedInfo. The encoder and decoder pointers
// are borrowed from _codecDataBase, while the locks and the recorder's image are raw pointers that
// the destructor deletes. Several threads use the object, so a field that two of them share needs
// its lock or an atomic type. Member order matters, because construction follows it and the smart
// pointers are released in reverse.
class VCMGenericEncoder;

// The network adaptation's frame type code of a complete frame as the codec
// frame type: 3 (key) kKeyFrame, 4 (non-reference) kDeltaFrame, 6
// (reference) and 7 (long-term reference) kAltRefFrame.
uint32_t VCMFrameTypeOfNetATECode(int32_t code);

// A periodic timer on the coding layer's clock.
struct VCMProcessTimer {
    // Set by the module's constructor: 1000 for the statistics, 1500 for the rates.
    int64_t periodMs;
    // Time of the last run. Remaining only reads it, so whoever serves the timer must set it, or
    // the timer stays due.
    int64_t lastMs;
    int64_t Remaining(int64_t nowMs) const
    {
        // With a period of 1000 and lastMs 5000, a call at 5400 gives 600, and one at 6200 gives
        // -200, which is returned as 0. Process takes 0 as due.
        const int64_t left = periodMs - (nowMs - lastMs);
        return left > 0 ? left : 0;
    }
};

// Besides the module interface it takes on two callback roles. The constructor passes this object
// to _decodedFrameCallback but not to the dual callback, so only the first is given a way to
// report to it.
class VideoCodingModuleImpl : public VideoCodingModule,
                              public VCMEncoderSettingCallback,
                              public AsyncDecodedDataInfoCallback {
public:
    // Parts are allocated with nothrow new, so a failure leaves a null member instead of an
    // exception. Code that uses such a part must test it first, as Process does with _mediaOpt.
    VideoCodingModuleImpl(int32_t id, uint32_t channelType);
    // No other thread may still be in a method when this runs, because it deletes the locks those
    // methods enter.
    ~VideoCodingModuleImpl() override;
    // A copy would delete the same locks twice, and _decodedFrameCallback was given this object's
    // address.
    VideoCodingModuleImpl(const VideoCodingModuleImpl &) = delete;
    VideoCodingModuleImpl &operator=(const VideoCodingModuleImpl &) = delete;

    int64_t TimeUntilNextProcess() override;
    int32_t Process() override;

    int32_t InitializeSender() override;
    int32_t ResetEncoder() override;
    int32_t RegisterSendCodec(const VideoCodec *settings, uint32_t numberOfCores, uint32_t maxPayloadSize) override;
    int32_t SendCodec(VideoCodec *settings) const override;
    VideoCodecType SendCodec() const override;
    int32_t RegisterExternalEncoder(VideoEncoder *encoder, uint8_t payloadType, uint32_t internalSource) override;
    uint32_t Bitrate() const override;
    int32_t RegisterTransportCallback(VCMPacketizationCallback *callback) override;
    int32_t RegisterSendStatisticsCallback(VCMSendStatisticsCallback *callback) override;
    int32_t RegisterVideoQMCallback(VCMQMSettingsCallback *callback) override;
    int32_t RegisterProtectionCallback(VCMProtectionCallback *callback) override;
    int32_t SetFecType(uint32_t type) override;
    int32_t EnableMultiFrameSEC(uint32_t flag) override;
    int32_t SetVideoProtection(int32_t protection, bool enable) override;
    int32_t SetInitFecFactor(uint8_t key, uint8_t delta, uint8_t nrd) override;
    int32_t SetFECLossRate(uint32_t loss, uint32_t second, uint32_t rate) override;
    int32_t AddVideoFrame(const VideoFrame &frame, const ContentMetrics *metrics,
                          const void *codecSpecificInfo) override;
    int32_t AddPixelBufferVideoFrame(PixelBufferFrame &frame, const ContentMetrics *metrics,
                                     const void *codecSpecificInfo) override;
    int32_t AddVideoTextureFrame(const TextureFrame &frame, const ContentMetrics *metrics,
                                 const void *codecSpecificInfo) override;
    int32_t AddVideoCodedFrame(const CodedFrame &frame, const void *codecSpecificInfo) override;
    int32_t FrameTypeRequest(FrameType frameType) override;
    int32_t SentFrameCount(uint32_t &key, uint32_t &delta) const override;

    int32_t InitializeReceiver() override;
    int32_t RegisterReceiveCodec(const VideoCodec *settings, int32_t numberOfCores, uint32_t requireKeyFrame) override;
    int32_t RegisterExternalDecoder(VideoDecoder *decoder, uint8_t payloadType,
                                    uint32_t internalRenderTiming) override;
    int32_t RegisterReceiveCallback(VCMReceiveCallback *callback) override;
    int32_t SetThreadStopFlag(uint32_t flag) override;
    uint32_t IsDecoding() const override;
    int32_t RegisterFrameTypeCallback(VCMFrameTypeCallback *callback) override;
    int32_t Decode(uint16_t maxWaitMs) override;
    void WakeDecoder() override;
    int32_t Decode(uint32_t framePresent, const EncodedImage &image, uint32_t &firRequest) override;
    int32_t DecodeFrameRate(uint32_t type, float &fps) override;
    int32_t ResetDecoder() override;
    int32_t SetRenderDelay(uint32_t ms) override;

    int32_t GetEncoderStatistics(VideoEncoderStatistics &statistics) override;
    int32_t GetDecoderStatistics(VCMDecoderStatisticsRecord &statistics) override;
    int32_t SetChrDecoderParams(const uint32_t params[2]) override;
    int32_t SetChrEncoderParams(const uint32_t params[2]) override;
    int32_t SetRateCtrlValue(uint32_t value) override;
    int32_t SetRawFrameRateFlag(uint32_t flag) override;
    int32_t EnableProtectionType(uint32_t value) override;
    int32_t SetAuxValue(uint32_t value) override;
    int32_t SetUserFrameRateRange(uint32_t maxRate, uint32_t minRate) override;
    int32_t SetScope(uint32_t count, const uint32_t *widths, const uint32_t *heights, const uint32_t *minFrameRates,
                     const uint32_t *maxFrameRates) override;
    int32_t EnableARSCtrlFrameSize(uint32_t flag) override;
    int32_t EnableARSCtrlFrameRate(uint32_t flag) override;
    int32_t EnableARSCtrlBitRate(uint32_t flag) override;
    int32_t EnableComplementVideoARS(uint32_t flag) override;
    int32_t GetSendRateInfo(uint32_t type, uint32_t &frames, uint32_t &kbps, int64_t &periodMs) override;
    int32_t GetEncodedSize(uint32_t &width, uint32_t &height) override;
    int32_t LastFrameMarker(uint32_t &marker) override;
    int32_t GetEncodeTime(uint32_t &maxMs, uint32_t &minMs, uint32_t &avgMs, uint32_t &lastMs) override;
    int32_t GetTargetBitrate(uint32_t &kbps) override;
    int32_t RegisterDecodingDataHook(VCMFrameHook *hook) override;
    int32_t DeRegisterDecodingDataHook() override;
    int32_t RegisterDecoderInputHook(VCMFrameHook *hook) override;
    int32_t GetEncResizeResolution(uint32_t width, uint32_t height, uint32_t times, uint32_t &outWidth,
                                   uint32_t &outHeight) override;
    int32_t GetEncoderAnalysisData(uint64_t &first, uint64_t &second) override;

    int32_t SetRecordBuffer(VCMRecordBuffer *record) override;
    int32_t StartRecord(uint32_t recordRawImage) override;
    int32_t PauseRecord() override;
    int32_t StopRecord() override;
    int32_t GetDecodedRawImage() override;
    int32_t ReleaseDecodedRawImage() override;

    int32_t RegisterDecoderIDRRequest(VideoDecoderIDRRequest *callback) override;
    int32_t DeRegisterDecoderIDRRequest() override;
    int32_t ForceIdrRequest() override;
    int32_t GetEncodingFpsAndRate(uint32_t intervalMs, uint8_t &fps, uint16_t &kbps) override;
    int32_t SetSessionStarting(uint32_t starting) override;
    int32_t storeNativeWindow(void *window, int32_t cropType) override;
    int32_t SetDisplayParam1(uint32_t value) override;
    int32_t SetDisplayParam2(uint32_t value) override;
    // Keeps its place in the interface's fixed order of virtual operations and reports success
    // without doing anything; so do DisplayReserved2, Reserved88 and Reserved89.
    int32_t DisplayReserved1() override
    {
        return 0;
    }
    int32_t SetDisplayParam3(uint32_t value1, uint32_t value2) override;
    int32_t DisplayReserved2() override
    {
        return 0;
    }
    int32_t SetNetATERecvContext(void *context, uint32_t enabled) override;
    int32_t SetSendCodec(const VideoCodec *settings) override;
    int32_t SetComplexityControlQP(uint32_t value) override;
    int32_t GetVideoProfile(uint16_t &profile) override;
    uint32_t IsCodecDatabaseReady() const override
    {
        return 1;
    }
    int32_t GetDecodedSize(uint32_t &width, uint32_t &height) override;
    int32_t SetCaculateFreezeTimeFlag(uint32_t flag) override;
    int32_t RegisterDecodeFrameChangedCallback(ViEDecodeFrameObserver *observer) override;
    int32_t DeRegisterDecodeFrameChangedCallback() override;
    int32_t Reserved88() override
    {
        return 0;
    }
    int32_t Reserved89() override
    {
        return 0;
    }
    int32_t RegisterDecoderFreezeCallback(ViEDecoderFreezeObserver *observer) override;
    int32_t DeRegisterDecoderFreezeCallback() override;
    int32_t RegisterDecoderPTChangedCallback(ViEDecoderPtObserver *observer) override;
    int32_t DeRegisterDecoderPTChangedCallback() override;
    int32_t SetDataConfMode(uint32_t value) override;
    int32_t ReleaseEncoder() override;
    int32_t RegisterControlVideoSourceCB(void *callback, uint32_t w1, uint32_t w2, uint32_t w3, uint32_t w4,
                                         uint32_t w5, uint32_t w6) override;
    int32_t DeRegisterControlVideoSourceCB(uint32_t w1, uint32_t w2, uint32_t w3, uint32_t w4, uint32_t w5,
                                           uint32_t w6, uint32_t w7) override;
    // Ignores its pointer, so null is accepted too.
    int32_t SetCodecDatabaseParam(void *) override
    {
        return 0;
    }
    int32_t SetNetATEFrameDropDisabled(uint32_t flag) override;
    int32_t SetLtrfInfo(uint32_t markedTimeStamp, uint32_t rttMs, uint32_t useLtrf, uint16_t &markInterval) override;
    int32_t SetKeyFramePeriodAtLowBitrate(uint32_t enable) override;
    int32_t SetCodecHighQuality(uint32_t high) override;
    VideoCodecType ReceiveCodec() const override;
    // Also the asynchronous decoders' report (third value: their flag).
    int32_t UpdateDecodedInfo(uint32_t width, uint32_t height, uint32_t timeStamp) override;

    // Test views.
    FrameType NextFrameType() const;
    uint32_t StallCount() const
    {
        return _stallCount;
    }
    // Reads the queue without a lock, so call it only while no other thread adds or removes
    // frames.
    size_t PendingFrameCount() const
    {
        return _pendingFrames.size();
    }
    // Gives the live member, not a copy: the reference is valid as long as the module and shows
    // later changes.
    const VCMQmResolutionNew &QmResolution() const
    {
        return _qmResolution;
    }

private:
    // Plain pointers without a destructor: dropping an entry from _pendingFrames frees neither
    // frame nor data, so each removal has to deal with both. The module's destructor calls
    // FreePendingFrames for what is left.
    struct PendingFrame {
        int64_t arrivalMs;
        VCMFrameBuffer *frame;
        uint8_t *data;
    };

    // Takes the settings by non-const reference and may change them, so a caller that holds a
    // const VideoCodec, as RegisterSendCodec does, needs a copy to pass.
    int32_t ConfigEncoder(VideoCodec &settings);
    // The send channel's packetisation callback as the current generic
    // encoder reaches it, or null.
    VCMPacketizationCallback *SendChannelCallback() const;
    // Drop checks of the frame paths. capDataConfInterval: the interval is
    // capped at 1000 ms; dataConfTypes: the send codec types that use the
    // data-conference check.
    bool ShapingDrop(const char *operation, bool capDataConfInterval, bool onlySccDataConf, bool withId);
    bool AcceptFrame(int32_t *result);
    void CountInputFrame();
    // The encode step comes in as a function of the frame type, which leaves the choice of type
    // here and lets paths with different frame classes share it.
    int32_t EncodeWithRequestedType(const std::function<int32_t(FrameType)> &encode);
    void ProcessSendStatistics();
    void ProcessReceiveStatistics(int64_t nowMs);

    int32_t DecodeFrame(VCMFrameBuffer &frame, uint32_t dropAfterDecoding, uint32_t checkDecodability);
    int32_t RequestKeyFrame();
    bool NetAteActive() const;
    // Takes microseconds, while ProcessReceiveStatistics takes milliseconds. The rates it works
    // out on the decoding thread are copied by the process thread under _recordCritSect, so they
    // must be written under that lock.
    void ReceiveStatisticsWindow(int64_t nowUs);
    // Decode's wait when no frame was due: at most maxWaitMs, and no later
    // than the next close of the receive statistics window or the next
    // freeze sample, both taken at the decoding thread's steps.
    void WaitForFrame(void *context, uint16_t maxWaitMs);
    void ApplyDisplaySettings();
    void FreePendingFrames();

    // The debug pre-record dump holder: made first, freed first.
    std::unique_ptr<PreRecordFiles> _preRecordFiles;
    // Send side.
    int32_t _id;
    // Guards _encoder, _mediaOpt and the send counters in the periodic work. It is held while
    // SendStatistics runs.
    CriticalSectionWrapper *_sendCritSect;
    CriticalSectionWrapper *_encoderCritSect;
    CriticalSectionWrapper *_frameTypeCritSect;
    // Borrowed from _codecDataBase and null while there is no encoder. Test it under _sendCritSect
    // and do not delete it.
    VCMGenericEncoder *_encoder = nullptr;
    std::unique_ptr<VCMEncodedFrameCallback> _encodedFrameCallback;
    FrameType _nextFrameType = kVideoFrameDelta;
    // Source of the bit rate, codec size and frame counts of the send statistics. A failed
    // allocation leaves it null, so it is tested before use.
    std::unique_ptr<VCMMediaOptimization> _mediaOpt;
    VideoCodecType _sendCodecType = kVideoCodecUnknown;
    VCMSendStatisticsCallback *_sendStatsCallback = nullptr;
    uint32_t _netAteDropDisabled = 0;
    // Owns what _encoder and _decoder point to. Dropping a codec in it makes the matching pointer
    // stale, so clear that pointer as the destructor does.
    std::unique_ptr<VCMCodecDatabase> _codecDataBase;
    VCMProcessTimer _statsTimer;
    // Restarted on a receive channel too, where its expiry does no work but still shortens the
    // wait from TimeUntilNextProcess.
    VCMProcessTimer _rateTimer;
    // 1 receives and 2 sends. With another value Process only restarts its timers.
    uint32_t _channelType;
    uint32_t _encodedWidth = 0;
    uint32_t _encodedHeight = 0;
    uint32_t _lastEncodedFrameTotal = 0;
    uint32_t _framesEncodedLastSecond = 0;
    VCMQmResolutionNew _qmResolution;
    VCMQMSettingsCallback *_qmSettingsCallback = nullptr;
    uint64_t _framesOffered = 0;
    uint32_t _shapingDrops = 0;
    uint16_t _inputRateCount = 0;
    // In microseconds, from TickTime, unlike the millisecond times of the two timers.
    int64_t _inputRateWindowStartUs;
    uint32_t _inputFrameRate = 0;
    uint32_t _dataConfMode = 0;
    int64_t _lastDataConfDropMs = 0;
    uint32_t _encoderStarted = 0;
    uint32_t _complexityControlQP = 0;
    uint32_t _encChrParamsRequested[2] = {0, 0};
    uint32_t _encChrParamsApplied[2] = {0, 0};
    void *_controlVideoSourceCB = nullptr;
    uint32_t _rateCtrlValue = 0;
    uint32_t _rawFrameRateFlag = 0;

    // Receive side.
    CriticalSectionWrapper *_receiveCritSect;
    // Declared before the objects that are given its address, _dualTiming and
    // _decodedFrameCallback, so that it is destroyed after them. Keep this order.
    std::unique_ptr<VCMTiming> _timing;
    std::unique_ptr<VCMTiming> _dualTiming;
    std::unique_ptr<VCMDecodedFrameCallback> _decodedFrameCallback;
    std::unique_ptr<VCMDecodedFrameCallback> _dualDecodedFrameCallback;
    VCMFrameTypeCallback *_frameTypeCallback = nullptr;
    // Set by the decoding thread under _receiveCritSect (the process
    // thread reads its frame rate under it).
    VCMGenericDecoder *_decoder = nullptr;
    std::unique_ptr<VCMFrameBuffer> _frameBuffer;
    // Set by the decoding thread, read by a stop that waits for the decode
    // in progress.
    std::atomic<uint32_t> _isDecoding{0};
    uint32_t _bytesAccumulated = 0;
    uint32_t _framesAccumulated = 0;
    // Bytes, not bits. The process thread copies it together with _receiveFrameRate under
    // _recordCritSect, so that both come from the same window.
    uint32_t _receiveBytesPerSecond = 0;
    uint32_t _receiveFrameRate = 0;
    int64_t _statsWindowStartUs = 0;
    // The decoded size, written by the decoding thread and read by the
    // process thread's statistics.
    std::atomic<uint32_t> _lastDecodedWidth{0};
    std::atomic<uint32_t> _lastDecodedHeight{0};
    // Non-zero width and height let Process update the decoder's frame rate. Each value is atomic
    // by itself, not as a pair: while 1280x720 changes to 640x480, a reader can see 640x720.
    std::atomic<uint32_t> _decodedWidth{0};
    std::atomic<uint32_t> _decodedHeight{0};
    // Not owned: the destructor deletes neither the hooks nor _recordBuffer, so whoever registers
    // one must keep it alive while it is registered.
    VCMFrameHook *_decodingDataHook = nullptr;
    VCMFrameHook *_decoderInputHook = nullptr;
    VCMRecordBuffer *_recordBuffer = nullptr;
    uint32_t _recordMode = 3;
    VideoCodec _receiveCodecCopy{};
    uint32_t _recordRawImage = 0;
    // Owned here and deleted by the destructor, unlike _recordBuffer, which belongs to the caller.
    RawImage *_recordImage = nullptr;
    uint32_t _recordWaitKeyFrame = 0;
    CriticalSectionWrapper *_recordCritSect;
    CriticalSectionWrapper *_windowCritSect;
    VideoDecoderIDRRequest *_decoderIdrRequest = nullptr;
    void *_nativeWindow = nullptr;
    int32_t _cropType = 0;
    uint32_t _displayParam1 = 0xFFFFFFFF;
    uint32_t _displayParam2 = 0;
    uint32_t _displayParam3[2] = {0, 0};
    // Counted on the process thread, read by the statistics getters.
    std::atomic<uint32_t> _stallCount{0};
    // Not atomic, unlike _stallCount, so keep it to the process thread. It is set at construction,
    // which makes silence before the first picture count as stalls too.
    int64_t _lastActiveMs;
    void *_netAteRecvContext = nullptr;
    uint32_t _netAteEnabled = 0;
    uint32_t _noFrameTimeoutMs = 1500;
    uint16_t _videoProfile = 0;
    // Owned, and released in the destructor only after _codecDataBase, since a codec may still use
    // it until then; the same holds for the next two.
    std::unique_ptr<VCMDecodeFrameChangedCallback> _decodeFrameChangedCallback;
    std::unique_ptr<VCMDecoderPTChangedCallback> _ptChangedCallback;
    std::unique_ptr<VCMDecoderFreezeCallback> _freezeCallback;
    uint32_t _chrDecParamsRequested[2] = {0, 0};
    uint32_t _chrDecParamsApplied[2] = {0, 0};
    int64_t _LastVcmDecodeTime = 0;
    std::deque<PendingFrame> _pendingFrames;
    uint32_t _lastLog2MaxFrameNum = 0xFFFFFFFF;
    int64_t _lastGoodDecodeUs = 0;
    bool _renderTiming = false;
};

}  // namespace vme_engine

#endif
