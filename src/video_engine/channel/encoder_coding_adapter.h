// The encoder's coding module over the real VideoCodingModule (a send
// module, channel type 2): every operation of EncoderCodingModule becomes
// the module's slot. The encoder's packetisation, statistics and quality-mode
// callbacks are the module's own interfaces and pass through unchanged.
#ifndef DODADA_VIDEO_ENGINE_CHANNEL_ENCODER_CODING_ADAPTER_H
#define DODADA_VIDEO_ENGINE_CHANNEL_ENCODER_CODING_ADAPTER_H

#include <stdint.h>

#include "video_engine/channel/encoder_coding.h"
#include "video_engine/coding/video_coding_module.h"

namespace vme_engine {

// Presents a VideoCodingModule to the encoder through the narrower EncoderCodingModule interface.
// Outside code gets an adapter from Create, because the constructor is private, and receives it as
// the base type. The adapter owns the wrapped module until its destructor runs and keeps no other
// state, so the forwarded calls act directly on the module. Module() exposes that same object, so
// a change made through it also affects later calls through the interface.
class EncoderCodingAdapter : public EncoderCodingModule {
public:
    // Null when the module cannot be made.
    static EncoderCodingModule *Create(int32_t id);
    // References obtained from Module() end here, because the wrapped module is destroyed with the
    // adapter.
    ~EncoderCodingAdapter() override;

    int64_t TimeUntilNextProcess() override;
    int32_t Process() override;

    // The methods from here to SetCodecDatabaseParam are pure virtual in the base class; dropping
    // one leaves this class abstract and Create no longer compiles.
    int32_t InitializeSender() override;
    int32_t RegisterTransportCallback(VCMPacketizationCallback *callback) override;
    int32_t RegisterSendStatisticsCallback(VCMSendStatisticsCallback *callback) override;
    int32_t RegisterQMSettingsCallback(VCMQMSettingsCallback *callback) override;
    int32_t SendCodec(VideoCodec &codec) override;
    int32_t RegisterSendCodec(const VideoCodec &codec, uint32_t numberOfCores, uint32_t maxPayloadLength) override;
    int32_t SetSendCodec(const VideoCodec &codec) override;
    // Not a plain forward: a negative answer that still comes with a usable size is turned into 0.
    int32_t GetEncResizeResolution(uint32_t width, uint32_t height, uint32_t times, uint32_t &outWidth,
                                   uint32_t &outHeight) override;
    // Answers 0 without calling the module.
    int32_t SetExternalStreamCtrl(int32_t enable) override;
    int32_t AddVideoFrame(const VideoFrame &frame, const ContentMetrics *metrics) override;
    // Both parameters are read as well as written, so they need a value before the call.
    int32_t GetMotionMeasures(double &first, double &second) override;
    int32_t StopEncoding() override;
    int32_t FrameTypeRequest(FrameType frameType) override;
    int32_t SetCodecDatabaseParam(void *user) override;
    // The overrides from here on have base-class defaults. Removing one still compiles, but the
    // call then quietly falls back to the default and no longer reaches the module.
    int32_t SetLtrfInfo(uint32_t markedTimeStamp, uint32_t rttMs, uint32_t useLtrf, uint16_t &markInterval) override;
    int32_t GetEncodedSize(uint32_t &width, uint32_t &height) override;
    int32_t GetTargetBitrate(uint32_t &kbps) override;
    int32_t GetEncoderStatistics(VideoEncoderStatistics &statistics) override;
    int32_t GetEncodingFpsAndRate(uint32_t intervalMs, uint8_t &fps, uint16_t &kbps) override;
    int32_t ResetEncoder() override;
    int32_t SetFecType(uint32_t type) override;
    int32_t EnableMultiFrameSEC(uint32_t flag) override;
    int32_t SetFECLossRate(uint32_t loss, uint32_t second, uint32_t rate) override;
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
    int32_t EnableComplementVideoARS(uint32_t flag) override;
    int32_t GetSendRateInfo(uint32_t type, uint32_t &frames, uint32_t &kbps, int64_t &periodMs) override;
    int32_t LastFrameMarker(uint32_t &marker) override;
    int32_t SetComplexityControlQP(uint32_t value) override;
    int32_t SetDataConfMode(uint32_t value) override;
    int32_t SetSessionStarting(uint32_t starting) override;
    // The base default answers 0 here rather than -1; this override returns whatever the module
    // says.
    int32_t RegisterControlVideoSourceCB(void *callback) override;
    // The frame is passed as non-const, unlike texture and coded frames, so the module is able to
    // change it.
    int32_t AddPixelBufferVideoFrame(PixelBufferFrame &frame, const ContentMetrics *metrics) override;
    int32_t AddVideoTextureFrame(const TextureFrame &frame, const ContentMetrics *metrics) override;
    int32_t AddVideoCodedFrame(const CodedFrame &frame) override;

    // The whole module, for the operations the narrow interface leaves out.
    VideoCodingModule &Module() { return *module_; }

private:
    // Takes ownership of the module, which must not be null because the forwarding methods do not
    // test for it.
    explicit EncoderCodingAdapter(VideoCodingModule *module) : module_(module) {}

    // Owned; set once by the constructor and not reassigned, then destroyed in the destructor.
    VideoCodingModule *module_;
};

}  // namespace vme_engine

#endif
