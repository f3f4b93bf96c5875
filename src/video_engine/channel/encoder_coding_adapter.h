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

class EncoderCodingAdapter : public EncoderCodingModule {
public:
    // Null when the module cannot be made.
    static EncoderCodingModule *Create(int32_t id);
    ~EncoderCodingAdapter() override;

    int64_t TimeUntilNextProcess() override;
    int32_t Process() override;

    int32_t InitializeSender() override;
    int32_t RegisterTransportCallback(VCMPacketizationCallback *callback) override;
    int32_t RegisterSendStatisticsCallback(VCMSendStatisticsCallback *callback) override;
    int32_t RegisterQMSettingsCallback(VCMQMSettingsCallback *callback) override;
    int32_t SendCodec(VideoCodec &codec) override;
    int32_t RegisterSendCodec(const VideoCodec &codec, uint32_t numberOfCores, uint32_t maxPayloadLength) override;
    int32_t SetSendCodec(const VideoCodec &codec) override;
    int32_t GetEncResizeResolution(uint32_t width, uint32_t height, uint32_t times, uint32_t &outWidth,
                                   uint32_t &outHeight) override;
    int32_t SetExternalStreamCtrl(int32_t enable) override;
    int32_t AddVideoFrame(const VideoFrame &frame, const ContentMetrics *metrics) override;
    int32_t GetMotionMeasures(double &first, double &second) override;
    int32_t StopEncoding() override;
    int32_t FrameTypeRequest(FrameType frameType) override;
    int32_t SetCodecDatabaseParam(void *user) override;

    // The whole module, for the operations the narrow interface leaves out
    // (the session start, protection, rate and scope settings).
    VideoCodingModule &Module() { return *module_; }

private:
    explicit EncoderCodingAdapter(VideoCodingModule *module) : module_(module) {}

    VideoCodingModule *module_;
};

}  // namespace vme_engine

#endif
