// The coding module's face of a hardware encoder: a VideoEncoder that owns
// one codec's driver (H.264 or H.265), checks the settings before handing
// them on, and refuses frame and rate calls (-7) until InitEncode has run
// and after Release.
#ifndef DODADA_VIDEO_ENGINE_CODING_CODECS_HW_HARD_ENCODER_CHANNEL_H
#define DODADA_VIDEO_ENGINE_CODING_CODECS_HW_HARD_ENCODER_CHANNEL_H

#include <stdint.h>

#include <atomic>
#include <memory>

#include "video_engine/coding/codecs/hw/hard_encoder_driver.h"
#include "video_engine/common/trace.h"

namespace vme_engine {

// Guards a codec's hardware encoder driver behind the VideoEncoder interface. InitEncode checks
// the settings, releases what ran before, sets the driver up and raises initialised_; the frame,
// rate, statistics and reset calls read that flag and go to the driver or answer -7. Release
// lowers it again, so InitEncode has to follow before more frames are taken.
template <typename CodecDriver>
class HardEncoderChannel : public VideoEncoder {
public:
    HardEncoderChannel() : driver_(new CodecDriver) {}
    ~HardEncoderChannel() override = default;
    HardEncoderChannel(const HardEncoderChannel &) = delete;
    HardEncoderChannel &operator=(const HardEncoderChannel &) = delete;

    int32_t InitEncode(const VideoCodec &settings, int32_t numberOfCores, uint32_t maxPayloadSize,
                       uint32_t spare) override
    {
        // Checked before Release, so refused settings leave a running encoder as it was.
        const int32_t checked = CheckHardEncoderSettings(&settings, numberOfCores);
        if (checked != 0) {
            return checked;
        }
        // This lowers initialised_ as well, so calls that arrive during the set-up get -7.
        const int32_t released = Release();
        if (released < 0) {
            VME_TRACE(kTraceModule, kTraceWarning, -1, "hard enc release failed!");
            return released;
        }
        if (!driver_) {
            VME_TRACE(kTraceModule, kTraceError, -1, "hard encoder is NULL!");
            return -1;
        }
        const int32_t result = driver_->InitEncode(settings, numberOfCores, maxPayloadSize, spare);
        initialised_.store(true);
        return result;
    }
    int32_t Encode(const RawImage &image, const void *info, VideoFrameType &frameType, uint32_t skip) override
    {
        return initialised_.load() ? driver_->Encode(image, info, frameType, skip) : -7;
    }
    int32_t EncodePixelBuffer(const PixelBufferFrame &frame, const void *info, VideoFrameType &frameType,
                              uint32_t skip) override
    {
        return initialised_.load() ? driver_->EncodePixelBuffer(frame, info, frameType, skip) : -7;
    }
    int32_t RegisterEncodeCompleteCallback(EncodedImageCallback *callback) override
    {
        // initialised_ is not asked here, so the callback can be registered before InitEncode.
        if (callback == nullptr || !driver_) {
            return -1;
        }
        return driver_->RegisterEncodeCompleteCallback(callback);
    }
    int32_t GetStatistics(VideoEncoderStatistics &statistics) override
    {
        return initialised_.load() ? driver_->GetStatistics(statistics) : -7;
    }
    int32_t Release() override
    {
        // Lowered before the driver releases, so a call that starts during the release is already
        // refused.
        initialised_.store(false);
        return driver_->Release();
    }
    int32_t Reset() override { return initialised_.load() ? driver_->Reset() : -7; }
    int32_t SetRates(uint32_t bitrateKbit, uint32_t frameRate) override
    {
        return initialised_.load() ? driver_->SetRates(bitrateKbit, frameRate) : -7;
    }
    // As a template member this is compiled only where it is used, so only then does the driver
    // need a SetCabac.
    int32_t SetCabac(int32_t cabac) { return initialised_.load() ? driver_->SetCabac(cabac) : -7; }

    // The channel keeps ownership; the pointer is valid only as long as the channel lives.
    CodecDriver *Driver() const { return driver_.get(); }

protected:
    // Held by its codec type, so a derived channel can reach methods this class does not forward,
    // such as EncodeForcing.
    std::unique_ptr<CodecDriver> driver_;
    std::atomic<bool> initialised_{false};
};

}  // namespace vme_engine

#endif
