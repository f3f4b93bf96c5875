// The H.265 encoder over the platform's hardware compression session
// (hard_encoder_driver.h holds what both hardware encoders share).
#include "video_engine/coding/codecs/hw/h265_hard_encoder.h"

#include <algorithm>
#include <vector>

#include "video_engine/common/critical_section_wrapper.h"
#include "video_engine/common/platform_version.h"
#include "video_engine/common/tick_time.h"
#include "video_engine/common/trace.h"

namespace vme_engine {
namespace {

// Configures an H.265 compression session and spaces its frames, running a temporal-layer scheme
// where the session supports a base-layer frame rate. SetEncodeFrameRate decides whether the
// scheme runs and sets sessionFrameRate_, so it has to come before SessionBitRate scales the bit
// rate from it; ApplyProperties and ApplyRates both keep that order. PresentationStep steps the
// clock by the same rate. NoteDroppedOutput and RequestBaseLayer leave it notes, in atomics and
// under lock_, that lengthen a later step.
constexpr HardEncoderCodecTraits kH265Codec = {
    "265", "265 encode callback queue", "hvc1", kVideoCodecH265Hard,
    /*refusesEmptyFrames=*/false, /*keepsUnmatchedOutput=*/true, /*ratesNeedSession=*/true};

bool PlatformHasHevc()
{
    return PlatformMajorVersion() >= kHardH265PlatformVersion;
}

}  // namespace

H265HardEncoderDriver::H265HardEncoderDriver() : HardEncoderDriver(kH265Codec) {}

H265HardEncoderDriver::~H265HardEncoderDriver()
{
    VME_TRACE(kTraceModule, kTraceInfo, -1, "~H265HardEncoderDriver");
    Shutdown();
}

bool H265HardEncoderDriver::KeepsSession(const VideoCodec &) const
{
    // SetEncodeBitRate records here whether the session took its last data-rate limit; a session
    // that refused it is not kept.
    return rateLimitAccepted_;
}

void H265HardEncoderDriver::TakeSettings(const VideoCodec &settings)
{
    sessionFrameRate_ = settings.maxFramerate;
    keyFrameInterval_ = settings.codecSpecific.H265.keyFrameInterval;
    profile_ = 66;
    VME_TRACE(kTraceModule, kTraceInfo, -1, "layer Num:%d", settings.layerNum);
    layerPeriod_ = 4;
}

void H265HardEncoderDriver::RestartCounters()
{
    frameCount_ = 0;
    dropPending_.store(false);
    droppedSinceRealign_.store(0);
}

bool H265HardEncoderDriver::SessionAvailable() const
{
    return PlatformHasHevc();
}

int32_t H265HardEncoderDriver::SetEncodeFrameRate(uint32_t rate)
{
    std::vector<HwCompressionProperty> supported;
    // A failed query leaves the earlier answer in baseLayerSupported_ rather than turning the
    // scheme off.
    if (session_->CopySupportedProperties(supported) == kHwStatusOk) {
        baseLayerSupported_ = PlatformHasHevc() &&
                              std::find(supported.begin(), supported.end(), kHwBaseLayerFrameRate) != supported.end();
    }
    const uint32_t sessionRate = baseLayerSupported_ ? kLayerSessionFrameRate : rate;
    if (baseLayerSupported_) {
        layerPeriod_ = 4;
    }
    // Stored before the session answers, because SessionBitRate and PresentationStep work from it
    // whatever the status.
    sessionFrameRate_ = sessionRate;
    VME_TRACE(kTraceModule, kTraceInfo, -1, "set H265 frameRate %d", sessionRate);
    const int32_t status = session_->SetProperty(kHwExpectedFrameRate, sessionRate);
    if (status != 0) {
        VME_TRACE(kTraceModule, kTraceError, -1, "VTSessionSetProperty kVTCompressionPropertyKey_ExpectedFrameRate error %d",
                  status);
    } else if (baseLayerSupported_) {
        VME_TRACE(kTraceModule, kTraceInfo, -1, "set H265 baseLayer frameRate: %d", kBaseLayerFrameRate);
        const int32_t base = session_->SetProperty(kHwBaseLayerFrameRate, kBaseLayerFrameRate);
        if (base != 0) {
            VME_TRACE(kTraceModule, kTraceError, -1,
                      "VTSessionSetProperty kVTCompressionPropertyKey_BaseLayerFrameRate error %d", base);
        }
    }
    return status;
}

int32_t H265HardEncoderDriver::SetEncodeBitRate(uint32_t rate)
{
    VME_TRACE(kTraceModule, kTraceInfo, -1, "set H265 BitRate %u", rate);
    const int32_t status = session_->SetProperty(kHwAverageBitRate, rate);
    if (status != 0) {
        VME_TRACE(kTraceModule, kTraceError, -1,
                  "VTSessionSetProperty kVTCompressionPropertyKey_AverageBitRate error %d,newBitRate %u", status, rate);
    }
    // At most 1.2 times the average rate within a second.
    const uint32_t limit = static_cast<uint32_t>(static_cast<uint64_t>(rate) * 6 / 40);
    // The limit is in bytes over one second, so 1.2 / 8 becomes 6 / 40: 1000000 bit/s gives 150000
    // bytes, which is 1200000 bits.
    const int32_t limited = session_->SetProperty(kHwDataRateLimits, limit, 1);
    rateLimitAccepted_ = limited == 0;
    if (limited != 0) {
        VME_TRACE(kTraceModule, kTraceError, -1,
                  "VTSessionSetProperty kVTCompressionPropertyKey_DataRateLimits error %d,newBitRate %u, bitRateLimit %u",
                  limited, rate, limit);
    }
    // A refused limit shows only in rateLimitAccepted_, not in the returned status.
    return status;
}

// Keeps the asked bits per frame although the session is told another rate: 600000 bit/s at 15
// frame/s becomes 600000 * 32 / 15 = 1280000 under the scheme. Once SetEncodeFrameRate has run
// without the scheme, both rates are equal and nothing is scaled. A frame rate of 0 gives 0
// instead of a division by zero.
uint32_t H265HardEncoderDriver::SessionBitRate() const
{
    return frameRate_ == 0 ? 0
                           : static_cast<uint32_t>(static_cast<uint64_t>(bitRate_) * sessionFrameRate_ / frameRate_);
}

int32_t H265HardEncoderDriver::ApplyProperties()
{
    if (!session_) {
        return -1;
    }
    // A refused property does not stop the ones after it; once there is a session, only
    // PrepareToEncodeFrames decides the result.
    int32_t status = session_->SetProperty(kHwMaxKeyFrameInterval, static_cast<int32_t>(keyFrameInterval_));
    if (status != 0) {
        VME_TRACE(kTraceModule, kTraceError, -1,
                  "VTSessionSetProperty kVTCompressionPropertyKey_MaxKeyFrameInterval error %d", status);
    }
    (void)SetEncodeFrameRate(frameRate_);
    // Without reordering, frames come out in the order they went in, so none waits for a later
    // one.
    status = session_->SetProperty(kHwAllowFrameReordering, 0);
    if (status != 0) {
        VME_TRACE(kTraceModule, kTraceError, -1,
                  "VTSessionSetProperty kVTCompressionPropertyKey_AllowFrameReordering error %d", status);
    }
    (void)SetEncodeBitRate(SessionBitRate());
    (void)session_->SetProperty(kHwRealTime, 1);
    if (PlatformHasHevc()) {
        (void)session_->SetProperty(kHwProfileLevel, profile_ == 66 ? kHwHevcMainAuto : kHwHevcMain10Auto);
    }
    status = session_->PrepareToEncodeFrames();
    if (status != 0) {
        VME_TRACE(kTraceModule, kTraceError, -1,
                  "VTSessionSetProperty VTCompressionSessionPrepareToEncodeFrames error %d", status);
    }
    return status;
}

int32_t H265HardEncoderDriver::GetStatistics(VideoEncoderStatistics &)
{
    return 0;
}

int32_t H265HardEncoderDriver::EncodePixelBuffer(const PixelBufferFrame &, const void *, VideoFrameType &, uint32_t)
{
    return -1;
}

int32_t H265HardEncoderDriver::SetCabac(int32_t cabac)
{
    // HEVC has CABAC as its only entropy coder, so there is nothing to switch and the call
    // succeeds.
    VME_TRACE(kTraceModule, kTraceInfo, -1, "265 not support SetCabac:newCabac:%d m_cabac:%d", cabac, 0);
    return 0;
}

void H265HardEncoderDriver::RequestBaseLayer()
{
    CriticalSectionScope hold(lock_);
    if (baseLayerSupported_) {
        baseLayerRequest_ = true;
    }
}

// Returns how far the presentation clock moves for the next frame, in microseconds: 1000000 / 32 =
// 31250 under the scheme, and 0 while no rate is set.
double H265HardEncoderDriver::PresentationStep()
{
    double step = static_cast<double>(sessionFrameRate_ != 0 ? 1000000u / sessionFrameRate_ : 0u);
    if (!baseLayerSupported_) {
        return step;
    }
    ++frameCount_;
    // The exchange reads and clears the flag in one operation, so a drop noted meanwhile is not
    // lost. The step becomes 31250 * 4 = 125000, and a pending base-layer request waits for the
    // frame after.
    if (dropPending_.exchange(false)) {
        // The next frame jumps a whole base-layer period.
        step *= layerPeriod_;
    } else if (baseLayerRequest_) {
        // Drops are subtracted because the jump after a drop repeats the dropped frame's phase.
        // With the last realignment at frame 8 and no drops, frame 10 has phase 2 and steps 4 - 2
        // + 1 = 3 slots: frame 9 stood on slot 1, so frame 10 lands on slot 4, a base-layer slot.
        // At phase 0 the ordinary step already lands there.
        const uint32_t distance = frameCount_ - lastRealignFrame_ - droppedSinceRealign_.load();
        const uint32_t phase = distance % layerPeriod_;
        if (phase != 0) {
            step *= layerPeriod_ - phase + 1;
        }
        lastRealignFrame_ = frameCount_;
        droppedSinceRealign_.store(0);
        baseLayerRequest_ = false;
    }
    return step;
}

int32_t H265HardEncoderDriver::EncodeForcing(const RawImage &image, const void *, VideoFrameType &frameType, uint32_t,
                                             bool forceKeyFrame)
{
    return EncodeImage(image, frameType, forceKeyFrame);
}

void H265HardEncoderDriver::NoteDroppedOutput()
{
    // The next frame jumps a period, and the realignment counts the drop.
    dropPending_.store(true);
    droppedSinceRealign_.fetch_add(1);
}

bool H265HardEncoderDriver::ConvertsOutput() const
{
    return PlatformHasHevc();
}

void H265HardEncoderDriver::WriteParameterSets(const HwSampleBuffer &sample, uint8_t *out, uint32_t size,
                                               uint32_t &written)
{
    static const char *const kMissing[] = {"get vps error", "get sps error", "get pps error"};
    for (size_t i = 0; i < 3; ++i) {
        // Without a format all three errors are logged; with two sets only the PPS error is. The
        // order matters, as an SPS refers to its VPS and a PPS to its SPS.
        if (!sample.format || sample.format->parameterSets.size() <= i) {
            VME_TRACE(kTraceModule, kTraceError, -1, "%s", kMissing[i]);
            continue;
        }
        // The output buffer was sized for every parameter set.
        (void)PutParameterSet(out, size, written, sample.format->parameterSets[i]);
    }
}

bool H265HardEncoderDriver::FinishImage(const FrameRecord &record, uint8_t *)
{
    encodedImage_._reservedValue = record.encodeTimeMs;
    encodedImage_._markerFlag = 1;
    // The listener is not owned: it has to outlive the output or be cleared first.
    if (layerListener_ != nullptr) {
        layerListener_->OnLayerFrame(1, record.submittedMs, TickTime::MillisecondTimestamp());
    }
    return true;
}

int32_t H265HardEncoderDriver::ApplyRates(uint32_t newBitRate, uint32_t frameRate)
{
    int32_t frameStatus = 0;
    int32_t rateStatus = 0;
    bool frameRateChanged = false;
    if (frameRate != kKeepFrameRate && frameRate != frameRate_) {
        frameRate_ = frameRate;
        frameStatus = SetEncodeFrameRate(frameRate_);
        if (frameStatus != 0) {
            // frameRate_ already holds the refused rate, so asking for it again would be skipped
            // above; needReset_ keeps the failure known.
            needReset_ = true;
        } else {
            frameRateChanged = true;
        }
    }
    if (newBitRate == bitRate_) {
        // At an unchanged bit rate a new frame rate still moves the scale: 600000 bit/s going from
        // 15 to 20 frame/s takes the session from 1280000 to 960000.
        if (frameRateChanged && baseLayerSupported_) {
            const uint32_t scaled = SessionBitRate();
            if (scaled != bitRate_) {
                (void)SetEncodeBitRate(scaled);
            }
        }
    } else {
        bitRate_ = newBitRate;
        rateStatus = SetEncodeBitRate(SessionBitRate());
        if (rateStatus != 0) {
            needReset_ = true;
        }
    }
    return frameStatus + rateStatus;
}

}  // namespace vme_engine
