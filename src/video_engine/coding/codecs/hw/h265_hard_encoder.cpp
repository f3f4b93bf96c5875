#include "video_engine/coding/codecs/hw/h265_hard_encoder.h"

#include <algorithm>
#include <cstring>

#include "video_engine/coding/codecs/hw/h264_hard_encoder.h"
#include "video_engine/common/critical_section_wrapper.h"
#include "video_engine/common/platform_version.h"
#include "video_engine/common/tick_time.h"
#include "video_engine/common/trace.h"

namespace vme_engine {
namespace {

constexpr int32_t kMaxCreateFailures = 4;
constexpr uint8_t kStartCode4[4] = {0, 0, 0, 1};

bool PlatformHasHevc()
{
    return PlatformMajorVersion() >= kHardH265PlatformVersion;
}

}  // namespace

H265HardEncoderDriver::H265HardEncoderDriver()
    : lock_(CriticalSectionWrapper::CreateCriticalSection()),
      outputQueue_(new SerialQueue("265 encode callback queue"))
{
}

H265HardEncoderDriver::~H265HardEncoderDriver()
{
    VME_TRACE(kTraceModule, kTraceInfo, -1, "~H265HardEncoderDriver");
    stopped_.store(true);
    DeleteSession();
    (void)Release();
    outputQueue_->Sync([this] {
        delete[] encodedImage_._buffer;
        encodedImage_._buffer = nullptr;
        encodedImage_._size = 0;
    });
    outputQueue_.reset();
    delete lock_;
}

int32_t H265HardEncoderDriver::InitEncode(const VideoCodec &settings, int32_t numberOfCores, uint32_t, uint32_t)
{
    VME_TRACE(kTraceModule, kTraceInfo, -1, "InitEncode");
    CriticalSectionScope hold(lock_);
    const int32_t checked = CheckHardEncoderSettings(&settings, numberOfCores);
    if (checked != 0) {
        return checked;
    }
    const bool keep = session_ && settings.width == encWidth_ && settings.height == encHeight_ && rateLimitAccepted_;
    if (!keep) {
        DeleteSession();
        (void)Release();
    }
    bitRate_ = settings.startBitrate * 1000;
    frameRate_ = sessionFrameRate_ = maxFrameRate_ = settings.maxFramerate;
    keyFrameInterval_ = settings.codecSpecific.H265.keyFrameInterval;
    profile_ = 66;
    inputWidth_ = encWidth_ = settings.width;
    inputHeight_ = encHeight_ = settings.height;
    maxBitRate_ = settings.maxBitrate * 1000;
    VME_TRACE(kTraceModule, kTraceInfo, -1, "layer Num:%d", settings.layerNum);
    layerPeriod_ = 4;
    if (!keep) {
        createFailures_ = 0;
        encodeFailures_ = 0;
        clock_ = 0;
        frameCount_ = 0;
        dropPending_.store(false);
        droppedSinceRealign_.store(0);
        if (CreateSession() != 0) {
            VME_TRACE(kTraceModule, kTraceError, -1, "createSession failed");
            return -1;
        }
    }
    if (ApplyProperties() < 0) {
        VME_TRACE(kTraceModule, kTraceError, -1, "setSessionParameters failed");
        return -1;
    }
    return 0;
}

int32_t H265HardEncoderDriver::CreateSession()
{
    if (!PlatformHasHevc()) {
        return -1;
    }
    const int32_t status = HwCompressionSession::Create(encWidth_, encHeight_, "hvc1", OutputHandler, this, session_);
    if (status != kHwStatusOk) {
        VME_TRACE(kTraceModule, kTraceError, -1, "VVTCompressionSessionCreate error %d", status);
        ++createFailures_;
        return status;
    }
    VME_TRACE(kTraceModule, kTraceInfo, -1, "VVTCompressionSessionCreate  Success");
    return 0;
}

void H265HardEncoderDriver::DeleteSession()
{
    if (!session_) {
        return;
    }
    (void)session_->CompleteFrames();
    session_->Invalidate();
    session_.reset();
}

int32_t H265HardEncoderDriver::SetEncodeFrameRate(uint32_t rate)
{
    std::vector<HwCompressionProperty> supported;
    if (session_->CopySupportedProperties(supported) == kHwStatusOk) {
        baseLayerSupported_ = PlatformHasHevc() &&
                              std::find(supported.begin(), supported.end(), kHwBaseLayerFrameRate) != supported.end();
    }
    const uint32_t sessionRate = baseLayerSupported_ ? kLayerSessionFrameRate : rate;
    if (baseLayerSupported_) {
        layerPeriod_ = 4;
    }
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
    const int32_t limited = session_->SetProperty(kHwDataRateLimits, limit, 1);
    rateLimitAccepted_ = limited == 0;
    if (limited != 0) {
        VME_TRACE(kTraceModule, kTraceError, -1,
                  "VTSessionSetProperty kVTCompressionPropertyKey_DataRateLimits error %d,newBitRate %u, bitRateLimit %u",
                  limited, rate, limit);
    }
    return status;
}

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
    int32_t status = session_->SetProperty(kHwMaxKeyFrameInterval, static_cast<int32_t>(keyFrameInterval_));
    if (status != 0) {
        VME_TRACE(kTraceModule, kTraceError, -1,
                  "VTSessionSetProperty kVTCompressionPropertyKey_MaxKeyFrameInterval error %d", status);
    }
    (void)SetEncodeFrameRate(frameRate_);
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

int32_t H265HardEncoderDriver::ResetInternal()
{
    VME_TRACE(kTraceModule, kTraceInfo, -1, "ResetInternal");
    (void)Release();
    const int32_t created = CreateSession();
    return created + (created == 0 ? ApplyProperties() : 0);
}

int32_t H265HardEncoderDriver::Reset()
{
    CriticalSectionScope hold(lock_);
    DeleteSession();
    return ResetInternal();
}

int32_t H265HardEncoderDriver::Release()
{
    CriticalSectionScope hold(lock_);
    inputPixelBuffer_.reset();
    return 0;
}

int32_t H265HardEncoderDriver::RegisterEncodeCompleteCallback(EncodedImageCallback *callback)
{
    callback_ = callback;
    return 0;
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

double H265HardEncoderDriver::PresentationStep()
{
    double step = static_cast<double>(sessionFrameRate_ != 0 ? 1000000u / sessionFrameRate_ : 0u);
    if (!baseLayerSupported_) {
        return step;
    }
    ++frameCount_;
    if (dropPending_.exchange(false)) {
        // The next frame jumps a whole base-layer period.
        step *= layerPeriod_;
    } else if (baseLayerRequest_) {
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

int32_t H265HardEncoderDriver::Encode(const RawImage &image, const void *info, VideoFrameType &frameType,
                                      uint32_t skip)
{
    return EncodeForcing(image, info, frameType, skip, false);
}

int32_t H265HardEncoderDriver::EncodeForcing(const RawImage &image, const void *, VideoFrameType &frameType, uint32_t,
                                             bool forceKeyFrame)
{
    CriticalSectionScope hold(lock_);
    if (image._buffer == nullptr) {
        return -4;
    }
    if (callback_ == nullptr) {
        return -7;
    }
    if (createFailures_ >= kMaxCreateFailures) {
        return -6;
    }
    if (image._width == 0 || image._height == 0 || image._encodeWidth == 0 || image._encodeHeight == 0) {
        return -4;
    }
    bool forceKey = false;
    if (image._encodeWidth * image._encodeHeight != encWidth_ * encHeight_) {
        DeleteSession();
        const uint32_t oldWidth = encWidth_;
        const uint32_t oldHeight = encHeight_;
        encWidth_ = image._encodeWidth;
        encHeight_ = image._encodeHeight;
        if (ResetInternal() != 0) {
            encWidth_ = oldWidth;
            encHeight_ = oldHeight;
            VME_TRACE(kTraceModule, kTraceError, -1, "hard encoder reset err ");
            return -1;
        }
    } else if (needReset_) {
        DeleteSession();
        const int32_t created = CreateSession();
        const int32_t status = created + (created == 0 ? ApplyProperties() : 0);
        if (status != 0) {
            VME_TRACE(kTraceModule, kTraceError, -1, "Reset error %d", status);
        }
        needReset_ = false;
    } else if ((callback_->EncodeFinishedNotify() != 0) || frameType == kKeyFrame || forceKeyFrame) {
        forceKey = true;
    }
    if (image._width != inputWidth_ || image._height != inputHeight_ || !inputPixelBuffer_) {
        inputWidth_ = image._width;
        inputHeight_ = image._height;
        inputPixelBuffer_ = HwPixelBuffer::Create(HwPixelBuffer::kI420, inputWidth_, inputHeight_);
    }
    const int32_t copied = CopyI420IntoPixelBuffer(image, *inputPixelBuffer_);
    if (copied != 0) {
        return copied;
    }
    clock_ += PresentationStep();
    if (!session_) {
        needReset_ = true;
        return kHwStatusInvalidSession;
    }
    auto *record = new FrameRecord{image._timeStamp, image._encodeTimeMs, TickTime::MillisecondTimestamp()};
    const int32_t status = session_->EncodeFrame(inputPixelBuffer_, static_cast<int64_t>(clock_), forceKey, record);
    if (status != kHwStatusOk) {
        delete record;
        VME_TRACE(kTraceModule, kTraceError, -1, "VTCompressionSessionEncodeFrame error %d", status);
        needReset_ = true;
        ++encodeFailures_;
    }
    return status;
}

void H265HardEncoderDriver::OutputHandler(void *driverRef, void *frameRef, int32_t status, uint32_t infoFlags,
                                          const std::shared_ptr<HwSampleBuffer> &sample)
{
    auto *driver = static_cast<H265HardEncoderDriver *>(driverRef);
    auto *record = static_cast<FrameRecord *>(frameRef);
    if (driver == nullptr) {
        delete record;
        return;
    }
    if (driver->stopped_.load()) {
        VME_TRACE(kTraceModule, kTraceError, -1, "encoder is stopped");
        delete record;
        return;
    }
    if ((infoFlags & kHwInfoFrameDropped) == 0 && sample && status == kHwStatusOk && sample->dataReady) {
        const FrameRecord copy = record != nullptr ? *record : FrameRecord{0, 0, 0};
        delete record;
        driver->outputQueue_->Async([driver, copy, sample] { driver->ConvertOutput(copy, *sample); });
        return;
    }
    VME_TRACE(kTraceModule, kTraceError, -1, "sampleBuffer is invalid,status:%d,infoFlags:%d,sampleBuffer:%p", status,
              infoFlags, static_cast<const void *>(sample.get()));
    driver->dropPending_.store(true);
    driver->droppedSinceRealign_.fetch_add(1);
    delete record;
}

void H265HardEncoderDriver::ConvertOutput(const FrameRecord &record, const HwSampleBuffer &sample)
{
    if (!PlatformHasHevc()) {
        return;
    }
    if (stopped_.load()) {
        VME_TRACE(kTraceModule, kTraceError, -1, "encoder is stopped 2");
        return;
    }
    const uint32_t width = encWidth_;
    const uint32_t height = encHeight_;
    uint64_t need = static_cast<uint64_t>(sample.data.size()) + sample.data.size() / 4 + 16;
    if (sample.format) {
        for (const auto &set : sample.format->parameterSets) {
            need += set.size() + 4;
        }
    }
    need = std::max<uint64_t>(need, static_cast<uint64_t>(width) * height * 2);
    if (encodedImage_._buffer == nullptr || encodedImage_._size < need) {
        delete[] encodedImage_._buffer;
        encodedImage_._buffer = new uint8_t[need];
        encodedImage_._size = static_cast<uint32_t>(need);
    }
    uint8_t *out = encodedImage_._buffer;
    uint32_t written = 0;
    const bool key = sample.hasAttachments && !sample.dependsOnOthers;
    if (key) {
        static const char *const kMissing[] = {"get vps error", "get sps error", "get pps error"};
        for (size_t i = 0; i < 3; ++i) {
            if (!sample.format || sample.format->parameterSets.size() <= i) {
                VME_TRACE(kTraceModule, kTraceError, -1, "%s", kMissing[i]);
                continue;
            }
            const auto &set = sample.format->parameterSets[i];
            std::memcpy(out + written, kStartCode4, 4);
            std::memcpy(out + written + 4, set.data(), set.size());
            written += static_cast<uint32_t>(set.size() + 4);
        }
    }
    const int32_t length =
        SampleToAnnexB(sample.data.data(), static_cast<uint32_t>(sample.data.size()), out, encodedImage_._size, written);
    if (length < 0) {
        return;
    }
    encodedImage_._length = static_cast<uint32_t>(length);
    encodedImage_._timeStamp = record.timeStamp;
    encodedImage_._frameType = key ? kKeyFrame : kAltRefFrame;
    encodedImage_._reservedValue = record.cusTime;
    encodedImage_._codecType = kVideoCodecH265Hard;
    encodedImage_._markerFlag = 1;
    encodedImage_._encodedWidth = width;
    encodedImage_._encodedHeight = height;
    if (layerListener_ != nullptr) {
        layerListener_->OnLayerFrame(1, record.beforeEncodeMs, TickTime::MillisecondTimestamp());
    }
    if (callback_ != nullptr) {
        (void)callback_->Encoded(encodedImage_, nullptr, nullptr);
    }
}

int32_t H265HardEncoderDriver::SetRates(uint32_t bitrateKbit, uint32_t frameRate)
{
    CriticalSectionScope hold(lock_);
    if (frameRate != kKeepFrameRate && (frameRate < 1 || frameRate > 30)) {
        return -4;
    }
    if (!session_) {
        return -1;
    }
    uint32_t newBitRate = bitrateKbit * 1000;
    if (maxBitRate_ != 0 && newBitRate > maxBitRate_) {
        newBitRate = maxBitRate_;
    }
    const uint32_t oldBitRate = bitRate_;
    const uint32_t oldFrameRate = frameRate_;
    int32_t frameStatus = 0;
    int32_t rateStatus = 0;
    bool frameRateChanged = false;
    if (frameRate != kKeepFrameRate && frameRate != frameRate_) {
        frameRate_ = frameRate;
        frameStatus = SetEncodeFrameRate(frameRate_);
        if (frameStatus != 0) {
            needReset_ = true;
        } else {
            frameRateChanged = true;
        }
    }
    if (newBitRate == bitRate_) {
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
    const int32_t result = frameStatus + rateStatus;
    if (result != 0) {
        bitRate_ = oldBitRate;
        frameRate_ = oldFrameRate;
    }
    return result;
}

void H265HardEncoderDriver::FlushOutput()
{
    {
        CriticalSectionScope hold(lock_);
        if (session_) {
            (void)session_->CompleteFrames();
        }
    }
    outputQueue_->Sync([] {});
}

// ---- channel ----

H265HardEncoderChannel::H265HardEncoderChannel() : driver_(new H265HardEncoderDriver) {}

H265HardEncoderChannel::~H265HardEncoderChannel() = default;

int32_t H265HardEncoderChannel::InitEncode(const VideoCodec &settings, int32_t numberOfCores,
                                           uint32_t maxPayloadSize, uint32_t spare)
{
    const int32_t checked = CheckHardEncoderSettings(&settings, numberOfCores);
    if (checked != 0) {
        return checked;
    }
    const int32_t released = Release();
    if (released < 0) {
        VME_TRACE(kTraceModule, kTraceWarning, -1, "h265 enc release failed!");
        return released;
    }
    const int32_t result = driver_->InitEncode(settings, numberOfCores, maxPayloadSize, spare);
    initialised_.store(true);
    return result;
}

int32_t H265HardEncoderChannel::Encode(const RawImage &image, const void *info, VideoFrameType &frameType,
                                       uint32_t skip)
{
    return initialised_.load() ? driver_->Encode(image, info, frameType, skip) : -7;
}

int32_t H265HardEncoderChannel::EncodeForcing(const RawImage &image, const void *info, VideoFrameType &frameType,
                                              uint32_t skip, bool forceKeyFrame)
{
    return initialised_.load() ? driver_->EncodeForcing(image, info, frameType, skip, forceKeyFrame) : -7;
}

int32_t H265HardEncoderChannel::RegisterEncodeCompleteCallback(EncodedImageCallback *callback)
{
    if (callback == nullptr || !driver_) {
        return -1;
    }
    return driver_->RegisterEncodeCompleteCallback(callback);
}

int32_t H265HardEncoderChannel::Release()
{
    initialised_.store(false);
    return driver_->Release();
}

int32_t H265HardEncoderChannel::Reset()
{
    return initialised_.load() ? driver_->Reset() : -7;
}

int32_t H265HardEncoderChannel::SetRates(uint32_t bitrateKbit, uint32_t frameRate)
{
    return initialised_.load() ? driver_->SetRates(bitrateKbit, frameRate) : -7;
}

int32_t H265HardEncoderChannel::SetCabac(int32_t cabac)
{
    return initialised_.load() ? driver_->SetCabac(cabac) : -7;
}

void H265HardEncoderChannel::SetLayerListener(HardEncoderLayerListener *listener)
{
    if (initialised_.load()) {
        driver_->SetLayerListener(listener);
    }
}

void H265HardEncoderChannel::RequestBaseLayer()
{
    if (initialised_.load()) {
        driver_->RequestBaseLayer();
    }
}

}  // namespace vme_engine
