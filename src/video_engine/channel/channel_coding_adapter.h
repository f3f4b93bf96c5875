// The receive channel's coding module over the real VideoCodingModule: every
// operation of ChannelCodingModule becomes the module's slot, and the
// channel's callback and observer interfaces are bridged to the module's.
// InstallCodingModuleAdapters makes channels and encoders made afterwards
// use the real module (through SetChannelCodingFactory and
// SetEncoderCodingFactory).
#ifndef DODADA_VIDEO_ENGINE_CHANNEL_CHANNEL_CODING_ADAPTER_H
#define DODADA_VIDEO_ENGINE_CHANNEL_CHANNEL_CODING_ADAPTER_H

#include <stdint.h>

#include <atomic>
#include <memory>

#include "video_engine/channel/channel_coding.h"
#include "video_engine/coding/video_coding_module.h"

namespace vme_engine {

class ChannelCodingAdapter : public ChannelCodingModule {
public:
    // Null when the module cannot be made.
    static ChannelCodingModule *Create(int32_t id, int32_t kind);
    ~ChannelCodingAdapter() override;

    int64_t TimeUntilNextProcess() override;
    int32_t Process() override;

    int32_t InitializeReceiver() override;
    int32_t RegisterReceiveCallback(ChannelReceiveCallback *callback) override;
    int32_t RegisterFrameTypeCallback(ChannelFrameTypeCallback *callback) override;
    int32_t SetRenderDelay(uint32_t ms) override;
    int32_t RegisterDecodeFrameChangedCallback(ChannelDecoderFrameChange *callback) override;
    int32_t RegisterReceiveCodec(const VideoCodec &codec, int32_t numberOfCores, bool requireKeyFrame) override;
    int32_t SetNetATERecv(void *context, CriticalSectionWrapper *lock) override;
    int32_t Decode(uint32_t maxWaitMs) override;
    int32_t DecodeFrame(const ChannelEncodedFrame &frame) override;
    bool KeyFrameNeeded() override;
    bool DecodeInProgress() override;
    void SetThreadStopFlag(bool stop) override;
    void WakeDecoder() override;
    int32_t ResetDecoder() override;
    int32_t ForceIdrRequest() override;
    int32_t DecodedFrameRate(int32_t kind, uint32_t &rate) override;
    int32_t LastDecodedSize(uint32_t &width, uint32_t &height) override;
    int32_t VideoProfile(int32_t &profile) override;
    int32_t SetVideoProtection(int32_t method, bool enable) override;
    int32_t RegisterDecodingHook(ChannelDecodingHook *hook) override;
    int32_t SetDecInPreRecord(DataHook *writer) override;
    int32_t RegisterDecoderFreeze(ViEDecoderFreeze *observer) override;
    int32_t RegisterDecoderPtChange(ViEDecoderPTChange *observer) override;
    int32_t RegisterDecoderIDRRequest(ViEDecoderIDRRequest *observer) override;
    int32_t SetCaculateFreezeTimeFlag(int32_t flag) override;
    int32_t GetDecoderChrStatistics(ChrDecoderStatistics &record) override;
    int32_t SetChrDecoderParams(const uint32_t params[2]) override;
    int32_t SetRecordState(int32_t state) override;
    int32_t SetDisplayOrientation(int32_t value) override;
    int32_t SetDisplayMode(int32_t value) override;
    int32_t SetMirror(int32_t xAxis, int32_t yAxis) override;
    int32_t StoreNativeWindow(void *window, int32_t type) override;
    int32_t SetCodecDatabaseParam(void *user) override;

    // The whole module, for the operations the narrow interface leaves out
    // (external decoders, statistics, the recorder's buffer).
    VideoCodingModule &Module() { return *module_; }

private:
    struct Bridges;
    ChannelCodingAdapter(int32_t id, VideoCodingModule *module);

    VideoCodingModule *module_;
    std::unique_ptr<Bridges> bridges_;
    std::atomic<bool> keyFrameNeeded_{false};
};

// Channels and encoders made after this call get the real coding module.
void InstallCodingModuleAdapters();
// What the engine object installs when it is created: the real coding
// module for channels and encoders and the network adaptation engine's
// contexts, each only where nothing (a test's fake) is installed yet.
void InstallEngineAdaptersIfUnset();

}  // namespace vme_engine

#endif
