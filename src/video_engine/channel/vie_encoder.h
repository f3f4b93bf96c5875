// The encoding half of an encoder channel: a frame sink that pre-processes
// each raw frame with its processing module, encodes it with its coding
// module and hands the encoded data to the owning channel and to the
// channel's network adaptation send context. It keeps the pause state and
// the frame gate (closed while the target bit rate is 0), measures
// pre-processing time and capture-to-encode delay, and calls the
// application's data hooks on the frames going in and the data coming out.
#ifndef DODADA_VIDEO_ENGINE_CHANNEL_VIE_ENCODER_H
#define DODADA_VIDEO_ENGINE_CHANNEL_VIE_ENCODER_H

#include <stdint.h>

#include <atomic>
#include <mutex>

#include "video_engine/channel/encoder_coding.h"
#include "video_engine/channel/vie_channel_encoder.h"
#include "video_engine/channel/vie_send_ramp.h"
#include "video_engine/coding/select_resolution.h"
#include "video_engine/coding/vcm_callbacks.h"
#include "video_engine/common/video_codec.h"
#include "video_engine/common/critical_section_wrapper.h"
#include "video_engine/common/process_thread.h"
#include "video_engine/common/thread_wrapper.h"
#include "video_engine/common/vie_chr_records.h"
#include "video_engine/common/vie_frame_callback.h"
#include "video_engine/common/vie_observers.h"
#include "video_engine/common/vie_records.h"
#include "video_engine/process/video_processing_module.h"

namespace vme_engine {
class ControlVideoSourceCallback;
}

namespace vme_engine {

class ViEChannel;

// The NetATE frame type of a coding module frame type (7 and unknown types
// become 0).
uint32_t NetATEFrameTypeOf(uint32_t frameType);

// Motion level 0 (still) to 4 of a frame from its two motion measures.
int32_t MotionLevelOf(double first, double second);

// Largest payload of one packet with no contributing sources; each source
// takes 4 bytes of it.
constexpr uint32_t kEncoderMaxPayload = 1940;
constexpr uint32_t kEncoderMaxCsrcs = 15;
// The frame rate the coder's rate control plans with for a chosen one and
// the rate frames arrive at (0: not measured): the measured rate when the
// source is clearly (by a tenth or more) slower, else the chosen rate.
uint32_t CodedFrameRateOf(uint32_t chosen, uint32_t incoming);

// Lowest target bit rate SetEncoderCb leaves (kbit/s).
constexpr uint32_t kEncoderMinTargetKbit = 16;

// The level table an application gives an encoder on the RTP-stack path:
// the input size and rows of {width, height, minimum frame rate, maximum
// frame rate, minimum kbit/s, maximum kbit/s}; the encoder uses the first 11
// rows.
constexpr uint32_t kEncoderScopeRows = 16;
constexpr uint32_t kEncoderScopeColumns = 6;
struct ViEEncoderScope {
    uint32_t width;
    uint32_t height;
    uint32_t rowCount;
    uint32_t rows[kEncoderScopeRows][kEncoderScopeColumns];
};

// Test seam: makes the encoders' processing modules (null restores
// VideoProcessingModule::Create with the preprocessor). Process-wide.
using EncoderProcessingFactory = VideoProcessingModule *(*)(int32_t id);
void SetEncoderProcessingFactoryForTest(EncoderProcessingFactory factory);

class ViEEncoder : public ViEFrameCallback,
                   public VCMPacketizationCallback,
                   public VCMProtectionCallback,
                   public VCMSendStatisticsCallback,
                   public ViEChannelEncoder {
public:
    // Quality-mode settings from the coding module: a new size becomes the
    // processing module's target.
    class QMTestVideoSettingsCallback : public VCMQMSettingsCallback {
    public:
        QMTestVideoSettingsCallback(VideoProcessingModule *vpm, EncoderCodingModule *vcm, uint32_t numberOfCores,
                                    uint32_t maxPayloadLength);
        int32_t SetVideoQMSettings(uint32_t frameRate, uint32_t width, uint32_t height) override;
        void SetMaxPayloadLength(uint32_t length) { maxPayloadLength_ = length; }
        uint32_t MaxPayloadLength() const { return maxPayloadLength_; }

    private:
        VideoProcessingModule *vpm_;
        EncoderCodingModule *vcm_;
        uint32_t numberOfCores_;
        uint32_t maxPayloadLength_;
        uint32_t reserved_ = 0;
    };

    ViEEncoder(int32_t engineId, int32_t channelId, uint32_t numberOfCores, ProcessThread &moduleProcessThread,
               ViEChannel *channel);
    ~ViEEncoder() override;

    // Frame entries (ViEFrameCallback).
    void DeliverFrame(int id, VideoFrame &frame, VideoFrame &spareFrame, int numCSRCs, const uint32_t *csrcs,
                      int *motionLevel) override;
    void DeliverTextureFrame(int id, ViETextureFrame *frame, int numCSRCs, const uint32_t *csrcs,
                             int *motionLevel) override;
    void DeliverPixelBufferFrame(int id, ViEPixelBufferFrame *frame, int numCSRCs, const uint32_t *csrcs,
                                 int *motionLevel) override;
    void DeliverCodedFrame(int id, ViECodedFrame *frame, int numCSRCs, const uint32_t *csrcs) override;
    void OnProviderDelay(int, int) override {}
    int GetCallbackParam(int &param) override;
    int GetPreferedFrameSettings(int &width, int &height, int &frameRate) override;
    void OnProviderDeleted(int) override {}

    // Encoded data (VCMPacketizationCallback).
    int32_t UpdateQmStatistics(uint32_t motion) override;
    int32_t WhetherDropNextFrame(int32_t &dropNext) override;
    int32_t DropFramebyBitRateDataConf(int64_t nowMs, int64_t intervalMs) override;
    int32_t SendData(FrameType frameType, uint8_t payloadType, uint32_t timeStamp, uint32_t encoderFlag,
                     uint32_t isMarkLtr, uint32_t useLtrf, const uint8_t *payload, uint16_t rotation, uint8_t extFlag1,
                     uint8_t sendFlag, uint32_t payloadLength, uint32_t resolutionClass, const void *fragmentation,
                     int32_t *dropNext, uint32_t imageSize, uint32_t encodedWidth, uint32_t encodedHeight) override;
    int32_t FrameEncodedNotify(uint32_t) override { return 0; }
    int32_t EncodeFinishedNotify() override { return 0; }

    // Protection (never registered with the coding module: the send context
    // or the stream protects the packets).
    int32_t ProtectionRequest(uint8_t, uint8_t, uint8_t, bool) override { return 0; }
    int32_t ProtectionSpare1() override { return 0; }
    int32_t ProtectionSpare2() override { return 0; }
    int32_t ProtectionSpare3() override { return 0; }
    int32_t ProtectionSpare4() override { return 0; }
    // The coding module's once-a-second figures: the frame count is kept
    // for GetEncoderFrameRate.
    int32_t SendStatistics(uint32_t bitrate, uint32_t frameRate) override;

    // Offered to the network side (ViEChannelEncoder).
    int32_t GetEncoder(VideoCodec &codec) override;
    // True once the coding module has a send codec (GetEncoder answers 0
    // either way).
    bool HasSendCodec();
    int32_t SendKeyFrame() override;
    int32_t SetEncoderCb(const VideoCodec &codec, uint32_t packetRate) override;
    // The frames the coding module encoded over the last second (the frame
    // figure of encoding information kind 0; 0 when it has none); 0.
    int32_t GetEncoderFrameRate(uint32_t &frameRate) override;

    // Codec and rate control.
    int32_t SetEncoder(const VideoCodec &codec, bool processingOnly);
    // A new target rate from the stream: the level selector chooses size,
    // frame rate and a rate capped at the level's maximum, which reach the
    // coding module through SetEncoderCb (its result). Without a level table
    // the current codec's size and frame rate stay.
    int32_t SetBitrate(uint32_t bitrateKbit, uint32_t packetRate) override;
    // The frame rate the last SetBitrate chose; 0.
    int32_t GetTargetFrameRate(int32_t &frameRate) override;
    void GetChosenSendSettings(uint32_t &width, uint32_t &height, uint32_t &frameRate) override;
    // Hands the stream's long-term-reference event to the coding module and
    // keeps its marking interval and the use flag; 0.
    int32_t NotifyLtrEvent(uint32_t frameTs, uint32_t rtt, uint8_t useLtrf) override;
    uint16_t LtrMarkInterval() const { return ltrMarkInterval_.load(); }
    uint8_t LtrInUse() const { return ltrUseLtrf_.load(); }
    // The level table for SetBitrate (at most 11 rows); 0.
    int32_t SetScope(const ViEEncoderScope &scope);
    // With every new send codec: 1 for the H.265 codec types.
    void InitSendCodecState(uint32_t h265);

    // Statistics. The quality-log record: the encoded size, the frames
    // accepted, the pre-processing times and capture-to-encode delay, the
    // configured and current bit rates, then the coding module's figures; 0.
    int32_t GetChrEncoderStatistics(ChrEncoderStatistics &record);
    // The coding module's sending figures over intervalMs and the
    // acknowledged I-frame count (nothing raises it: 0); the coding
    // module's result.
    int32_t GetEncodingFpsAndRate(uint32_t intervalMs, uint8_t &fps, uint16_t &kbps, uint16_t &ackIFrameCount);
    void JudgeNeedToDeliverFrameToEncode(uint32_t bitrateKbit);
    int32_t UpdateProtectionMethod();
    void SetRtpExtHeader(int32_t flag) { rtpExtHeader_.store(flag); }
    void SetSendStarted(uint8_t mode) { sendMode_.store(mode); }

    void Pause();
    void Restart();

    // Motion level of a processed frame: the pre-analysis when there is one
    // (re-made for a new size), else the coding module's measures.
    int32_t MotionAnalyze(const VideoFrame &frame);
    // Last-frame repetition: the first raw frame after the start is stored
    // and encoded again every 50 ms ("ViEDeliverLastFrameThread") until
    // StopEncoding; live frames are not encoded meanwhile.
    int32_t StartDeliverLastFrame();
    void StopEncoding();
    bool LastFrameStored() const { return storedValid_.load(std::memory_order_acquire); }

    // Operations: switches, forwards to the processing module and the send
    // context.
    void SetNextDropAnswer(int32_t answer) override { pendingDropAnswer_.store(answer); }
    void EnableMotionDetect(int32_t enable) { motionDetect_.store(enable); }
    int32_t SetImageScaleType(int32_t type);
    int32_t SetUpResampleCallback(ViEUpResample *callback);
    int32_t EnableMirrorLeftRight(int32_t enable);
    int32_t SetResizeMode(int32_t mode);
    int32_t ScaleInputImage(int32_t enable);
    // -1, 0 or 1 is kept (0); anything else answers -1.
    int32_t SetCaptureState(int32_t state);
    int32_t GetCaptureState(int32_t &state);
    void StopRecord() {}
    ViEEncoder *GetSelf() { return this; }
    int32_t RegisterControlVideoSourceCB(ControlVideoSourceCallback *callback);
    void SetEnable16BitCrop(int32_t enable);

    // Forwards to the coding module; each answers the coding module's result
    // (-1 without one) unless stated.
    int32_t EnableARS(int32_t enable);  // the switch is kept
    int32_t EnableEmptyFrame(int32_t enable);
    int32_t EnableProtectionType(int32_t enable);
    int32_t EnableARSCtrlSize(int32_t enable);
    int32_t EnableARSCtrlFps(int32_t enable);
    int32_t EnableARSCtrlFec(int32_t enable);
    int32_t EnableComplementVideoARS(int32_t enable);  // the switch is kept
    int32_t SetARSFramerateRange(uint32_t maxFrameRate, uint32_t minFrameRate);
    int32_t SetARSFramesizeRange(uint32_t count, const uint32_t *widths, const uint32_t *heights,
                                 const uint32_t *minFrameRates, const uint32_t *maxFrameRates);
    // A null record answers -1; otherwise 0 whatever the module says.
    int32_t SetChrEncoderParams(int32_t channel, const uint32_t *params);
    // The encoded size, then the frames, kbit/s and period of kind; 0.
    int32_t GetCurEncInfo(uint32_t kind, uint32_t &width, uint32_t &height, uint32_t &frames, uint32_t &kbps,
                          int64_t &periodMs);
    int32_t GetCurEncInfo(uint32_t &lastFrameMarker);
    int32_t SetFecType(uint32_t type);            // 0
    int32_t EnableMultiFrameSEC(int32_t enable);  // 0
    int32_t SetFECLossRate(uint32_t loss, uint32_t second, uint32_t rate);
    // 0, or -1 when the module refuses.
    int32_t EnableH264ComplexityControlQP(int32_t enable);
    int32_t ResetEncoder();
    void SetVcmSendFlag(uint32_t flag);
    int32_t SetSessionStarting(uint32_t starting);
    bool ArsEnabled() const { return arsEnabled_.load() != 0; }
    bool ComplementArsEnabled() const { return complementArs_.load() != 0; }

    // The channel's send context and its lock handle (not owned).
    void SetSendNetATE(void *context, CriticalSectionWrapper *lock);
    // Hands the engine's coding-module user to the coding module: its
    // answer, -1 without a module.
    int32_t RegisterCodingModuleUser(void *user);
    // Forgets the owning channel and its send context (the encoder outlives
    // them when other channels share it); returns once no encoded frame is
    // inside them.
    void DetachChannel();
    // The id of the channel the encoder was made for.
    int32_t OwnerChannelId() const { return channelId_; }
    // Hooks and pre-records (not owned). Each setter returns once no frame is
    // inside the object it replaced.
    void RegisterEncInputDataHook(DataHook *hook);
    void DeregisterEncInputDataHook() { RegisterEncInputDataHook(nullptr); }
    int32_t RegisterEncOutputDataHook(DataHook *hook);
    int32_t DeregisterEncOutputDataHook() { return RegisterEncOutputDataHook(nullptr); }
    void SetEncInPreRecord(DataHook *record);
    void SetEncOutPreRecord(DataHook *record);

    // State read by tests and the statistics.
    uint64_t FrameCount();
    VideoCodec CurrentCodec();
    bool NeedToEncode() const { return needToEncode_.load() == 1; }
    uint8_t CsrcCount() const { return numCsrcs_.load(); }
    uint16_t MaxPreprocessMs() const { return maxPreprocessMs_.load(); }
    uint16_t AvgPreprocessMs() const { return avgPreprocessMs_.load(); }
    int32_t CaptureToEncodeDelayMs() const { return captureToEncodeMs_.load(); }
    EncoderCodingModule *CodingModule() const { return vcm_; }
    VideoProcessingModule *ProcessingModule() const { return vpm_; }
    QMTestVideoSettingsCallback *QMSettings() const { return qmSettings_; }
    bool HasPreAnalysis(uint32_t &width, uint32_t &height);

private:
    static bool RepeatDeliverLastFrameThread(void *object);
    bool RepeatDeliverLastFrameProcess();
    void StoreLastFrame(const VideoFrame &frame, const ContentMetrics *metrics);
    // Stops the repetition thread; false (thread kept) when it did not stop.
    bool StopLastFrameThread();
    void StoreCsrcCount(int numCSRCs);
    // The RTP timestamp of a frame rendered at renderTimeMs: 90 per ms, but
    // strictly after the previous frame's (see the definition).
    uint32_t NextRtpTimeStamp(int64_t renderTimeMs);
    // The frame gate, the pause and (count) the frame counter of the three
    // other frame entries: true when the frame goes on.
    bool AcceptFrame(bool count);
    // The coding module's send codec's data type, or -1 without one.
    int32_t SendDataType();
    void *SendContext();
    void CallHook(DataHook *hook, DataHookFrame &record, uint32_t &length);

    const int32_t engineId_;
    const int32_t channelId_;
    const int32_t traceId_;
    const uint32_t numberOfCores_;
    ProcessThread &moduleProcessThread_;
    ViEChannel *channel_;

    EncoderCodingModule *vcm_ = nullptr;
    VideoProcessingModule *vpm_ = nullptr;
    QMTestVideoSettingsCallback *qmSettings_ = nullptr;

    CriticalSectionWrapper *dataLock_;
    CriticalSectionWrapper *inputHookLock_;
    CriticalSectionWrapper *hookLock_;

    void *sendNetATE_ = nullptr;
    CriticalSectionWrapper *sendNetATELock_ = nullptr;
    DataHook *inputHook_ = nullptr;
    DataHook *inputPreRecord_ = nullptr;
    DataHook *outputHook_ = nullptr;
    DataHook *outputPreRecord_ = nullptr;

    VideoCodec codec_{};  // under dataLock_
    bool paused_ = false;
    uint64_t frameCount_ = 0;
    std::atomic<int32_t> needToEncode_{1};
    std::atomic<uint8_t> numCsrcs_{0};
    std::atomic<int32_t> resizeMode_{1};
    std::atomic<int32_t> motionDetect_{0};
    std::atomic<int32_t> captureState_{-1};
    std::atomic<int32_t> pendingDropAnswer_{-1};
    std::atomic<int32_t> rtpExtHeader_{0};
    std::atomic<uint8_t> sendMode_{0};
    std::atomic<int32_t> arsEnabled_{0};
    std::atomic<int32_t> complementArs_{0};
    // Frames the coding module encoded in its last second. Kept here so the
    // connection's pacing report can read it without the coding module's
    // send lock, which the capture thread holds while it encodes.
    std::atomic<uint32_t> encodedFrameRate_{0};

    // Written on the delivery thread, read by the statistics.
    std::atomic<uint16_t> maxPreprocessMs_{0};
    std::atomic<uint16_t> avgPreprocessMs_{0};
    uint64_t preprocessCount_ = 0;
    uint64_t preprocessTotalMs_ = 0;
    std::atomic<int32_t> captureToEncodeMs_{0};

    // The RTP timestamp given to the last frame, under stampLock_ (the frame
    // entries may run on different providers' threads).
    std::mutex stampLock_;
    bool haveLastStamp_ = false;
    uint32_t lastStamp_ = 0;

    // The level selector and the last SetBitrate's choice, under
    // selectorLock_ (SetBitrate runs on the stream's thread, SetScope on an
    // application thread).
    std::mutex selectorLock_;
    ResolutionLevelSelector selector_;
    bool scopeSet_ = false;
    uint16_t chosenWidth_ = 0;
    uint16_t chosenHeight_ = 0;
    uint32_t targetFrameRate_ = 0;
    // The pace at which SetBitrate's target may rise.
    SendRampLimit ramp_;
    std::atomic<uint16_t> ltrMarkInterval_{0};
    std::atomic<uint8_t> ltrUseLtrf_{0};

    // H.264 pre-analysis (hardware H.264 only) and its size, under preALock_.
    CriticalSectionWrapper *preALock_;
    void *motionHandle_ = nullptr;
    uint32_t preAWidth_ = 0;
    uint32_t preAHeight_ = 0;

    ThreadWrapper *lastFrameThread_ = nullptr;
    std::atomic<bool> lastFrameMode_{false};
    std::atomic<bool> storedValid_{false};
    VideoFrame storedFrame_;
    ContentMetrics storedMetrics_{};
};

}  // namespace vme_engine

#endif
