#include "video_engine/coding/codecs/hw/h264_hard_encoder.h"

#include <cstring>

#include "video_engine/api/vme_v_engine_state.h"
#include "video_engine/coding/codecs/pixel_buffer_i420.h"
#include "video_engine/common/codec_utility.h"
#include "video_engine/common/critical_section_wrapper.h"
#include "video_engine/common/tick_time.h"
#include "video_engine/common/trace.h"

namespace vme_engine {
namespace {

constexpr int32_t kMaxCreateFailures = 4;
constexpr uint32_t kMaxNalLength = 999999;
constexpr uint8_t kStartCode4[4] = {0, 0, 0, 1};
constexpr uint8_t kStartCode3[3] = {0, 0, 1};

// Appends bytes when they fit; false when they do not.
bool Put(uint8_t *output, uint32_t size, uint32_t &written, const uint8_t *data, size_t length)
{
    if (length > size - written) {
        return false;
    }
    std::memcpy(output + written, data, length);
    written += static_cast<uint32_t>(length);
    return true;
}

uint32_t ReadLength(const uint8_t *data)
{
    return (static_cast<uint32_t>(data[0]) << 24) | (static_cast<uint32_t>(data[1]) << 16) |
           (static_cast<uint32_t>(data[2]) << 8) | data[3];
}

}  // namespace

int32_t CheckHardEncoderSettings(const VideoCodec *settings, int32_t numberOfCores)
{
    if (settings == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, -1, "settings == NULL");
        return -4;
    }
    if (settings->maxFramerate < 1 || settings->maxFramerate > 60) {
        VME_TRACE(kTraceModule, kTraceError, -1, "settings->maxFramerate:%d < 1 || settings->maxFramerate > 60",
                  settings->maxFramerate);
        return -4;
    }
    if (settings->maxBitrate != 0 && settings->startBitrate > settings->maxBitrate) {
        VME_TRACE(kTraceModule, kTraceError, -1, "settings->startBitrate:%d > settings->maxBitrate:%d",
                  settings->startBitrate, settings->maxBitrate);
        return -4;
    }
    if (settings->width < 1 || settings->height < 1) {
        VME_TRACE(kTraceModule, kTraceError, -1, "settings->width:%d < 1 || settings->height:%d < 1",
                  settings->width, settings->height);
        return -4;
    }
    if (numberOfCores < 1) {
        VME_TRACE(kTraceModule, kTraceError, -1, "numberOfCores:%d < 1", numberOfCores);
        return -4;
    }
    return 0;
}

int32_t CopyI420IntoPixelBuffer(const RawImage &image, HwPixelBuffer &buffer)
{
    const uint32_t width = buffer.width();
    const uint32_t height = buffer.height();
    // A frame shorter than its size says is not read past its end.
    if (static_cast<uint64_t>(image._length) < static_cast<uint64_t>(width) * height * 3 / 2) {
        return -4;
    }
    if (buffer.Lock() != kHwStatusOk) {
        VME_TRACE(kTraceModule, kTraceError, -1, "pixelBuffer lock failed");
        return -1;
    }
    const uint8_t *u = image._buffer + width * height;
    const uint8_t *v = image._buffer + width * height * 5 / 4;
    if (buffer.BytesPerRow(0) == width && buffer.BytesPerRow(1) == buffer.BytesPerRow(2) &&
        buffer.BytesPerRow(1) == width / 2) {
        std::memcpy(buffer.Plane(0), image._buffer, static_cast<size_t>(width) * height);
        std::memcpy(buffer.Plane(1), u, static_cast<size_t>(width) * height / 4);
        std::memcpy(buffer.Plane(2), v, static_cast<size_t>(width) * height / 4);
    } else {
        for (uint32_t row = 0; row < height; ++row) {
            std::memcpy(buffer.Plane(0) + row * buffer.BytesPerRow(0), image._buffer + row * width, width);
        }
        for (uint32_t row = 0; row < height / 2; ++row) {
            std::memcpy(buffer.Plane(1) + row * buffer.BytesPerRow(1), u + row * (width / 2), width / 2);
            std::memcpy(buffer.Plane(2) + row * buffer.BytesPerRow(2), v + row * (width / 2), width / 2);
        }
    }
    if (buffer.Unlock() != kHwStatusOk) {
        VME_TRACE(kTraceModule, kTraceError, -1, "pixelBuffer unlock failed");
        return -1;
    }
    return 0;
}

int32_t SampleToAnnexB(const uint8_t *sample, uint32_t sampleLength, uint8_t *output, uint32_t outputSize,
                       uint32_t written)
{
    if (sample == nullptr || sampleLength < 4 || sampleLength > kMaxNalLength || written > outputSize) {
        VME_TRACE(kTraceModule, kTraceError, -1, "length err lastsize_mpeg:%d size:%d M_slicesize.a:%d", 0,
                  sampleLength, 0);
        return -1;
    }
    uint32_t offset = 0;
    bool first = true;
    while (offset < sampleLength) {
        if (offset + 4 > sampleLength) {
            return -1;
        }
        const uint32_t length = ReadLength(sample + offset);
        if (length == 0 || length > kMaxNalLength || length > sampleLength - offset - 4) {
            VME_TRACE(kTraceModule, kTraceError, -1, "length err lastsize_mpeg:%d size:%d M_slicesize.a:%d", offset,
                      sampleLength, length);
            return -1;
        }
        const bool fits = first ? Put(output, outputSize, written, kStartCode4, sizeof kStartCode4)
                                : Put(output, outputSize, written, kStartCode3, sizeof kStartCode3);
        if (!fits || !Put(output, outputSize, written, sample + offset + 4, length)) {
            VME_TRACE(kTraceModule, kTraceError, -1, "vtCallback error memcpy h264 Nal buf failed%d", -1);
            return -1;
        }
        first = false;
        offset += length + 4;
    }
    return static_cast<int32_t>(written);
}

// ---- driver ----

H264HardEncoderDriver::H264HardEncoderDriver()
    : lock_(CriticalSectionWrapper::CreateCriticalSection()),
      outputQueue_(new SerialQueue("264 encode callback queue"))
{
}

H264HardEncoderDriver::~H264HardEncoderDriver()
{
    VME_TRACE(kTraceModule, kTraceInfo, -1, "~H264HardEncoderDriver");
    stopped_.store(true);
    DeleteSession();
    (void)Release();
    // Queued conversions finish before the output buffer goes.
    outputQueue_->Sync([this] {
        delete[] encodedImage_._buffer;
        encodedImage_._buffer = nullptr;
        encodedImage_._size = 0;
    });
    outputQueue_.reset();
    delete lock_;
}

int32_t H264HardEncoderDriver::InitEncode(const VideoCodec &settings, int32_t numberOfCores, uint32_t, uint32_t)
{
    VME_TRACE(kTraceModule, kTraceInfo, -1, "InitEncode");
    CriticalSectionScope hold(lock_);
    const int32_t checked = CheckHardEncoderSettings(&settings, numberOfCores);
    if (checked != 0) {
        return checked;
    }
    const bool keep = session_ && settings.width == encWidth_ && settings.height == encHeight_ &&
                      settings.codecSpecific.H264.cabac == cabac_;
    if (!keep) {
        DeleteSession();
        const int32_t released = Release();
        if (released < 0) {
            VME_TRACE(kTraceModule, kTraceWarning, -1, "h264 enc release failed!");
            return released;
        }
    }
    bitRate_ = settings.startBitrate * 1000;
    frameRate_ = maxFrameRate_ = settings.maxFramerate;
    keyFrameInterval_ = settings.codecSpecific.H264.keyFrameInterval;
    profile_ = settings.codecSpecific.H264.profile;
    inputWidth_ = encWidth_ = settings.width;
    inputHeight_ = encHeight_ = settings.height;
    maxBitRate_ = settings.maxBitrate * 1000;
    cabac_ = settings.codecSpecific.H264.cabac;
    if (!keep) {
        createFailures_ = 0;
        encodeFailures_ = 0;
        clock_ = 0;
        if (CreateSession() < 0) {
            VME_TRACE(kTraceModule, kTraceError, -1, "createSession failed");
            return -1;
        }
    }
    ApplyProperties();
    return 0;
}

int32_t H264HardEncoderDriver::CreateSession()
{
    VME_TRACE(kTraceModule, kTraceInfo, -1, "createSession --> start");
    const int32_t status = HwCompressionSession::Create(encWidth_, encHeight_, "avc1", OutputHandler, this, session_);
    if (status != kHwStatusOk) {
        VME_TRACE(kTraceModule, kTraceError, -1, "VVTCompressionSessionCreate error %d,encWidth(%d),encHeight(%d)",
                  status, encWidth_, encHeight_);
        ++createFailures_;
    } else {
        VME_TRACE(kTraceModule, kTraceInfo, -1, "VVTCompressionSessionCreate  Success,encWidth(%d),encHeight(%d)",
                  encWidth_, encHeight_);
    }
    VME_TRACE(kTraceModule, kTraceInfo, -1, "createSession --> end");
    return status;
}

void H264HardEncoderDriver::DeleteSession()
{
    if (!session_) {
        return;
    }
    VME_TRACE(kTraceModule, kTraceInfo, -1, "deleteSession --> start");
    // Pending output still reaches the handler while the session completes.
    (void)session_->CompleteFrames();
    VME_TRACE(kTraceModule, kTraceInfo, -1, "VTCompressionSessionCompleteFrames  Success");
    session_->Invalidate();
    session_.reset();
    VME_TRACE(kTraceModule, kTraceInfo, -1, "deleteSession --> end");
}

void H264HardEncoderDriver::ApplyProperties()
{
    if (!session_) {
        return;
    }
    HwCompressionSession &session = *session_;
    int32_t status = session.SetProperty(kHwMaxKeyFrameInterval, static_cast<int32_t>(keyFrameInterval_));
    if (status != 0) {
        VME_TRACE(kTraceModule, kTraceError, -1, "VTSessionSetProperty kVTCompressionPropertyKey_MaxKeyFrameInterval error %d",
                  status);
    }
    status = session.SetProperty(kHwExpectedFrameRate, frameRate_);
    if (status != 0) {
        VME_TRACE(kTraceModule, kTraceError, -1, "VTSessionSetProperty kVTCompressionPropertyKey_ExpectedFrameRate error %d",
                  status);
    }
    status = session.SetProperty(kHwAllowFrameReordering, 0);
    if (status != 0) {
        VME_TRACE(kTraceModule, kTraceError, -1,
                  "VTSessionSetProperty kVTCompressionPropertyKey_AllowFrameReordering error %d", status);
    }
    status = session.SetProperty(kHwAverageBitRate, bitRate_);
    if (status != 0) {
        VME_TRACE(kTraceModule, kTraceError, -1,
                  "VTSessionSetProperty kVTCompressionPropertyKey_AverageBitRate error %d,averagebitRate %u", status,
                  bitRate_);
    }
    // At most 1.5 times the average rate within any second.
    status = session.SetProperty(kHwDataRateLimits, static_cast<int64_t>(bitRate_) * 3 / 16, 1);
    if (status != 0) {
        VME_TRACE(kTraceModule, kTraceError, -1,
                  "VTSessionSetProperty kVTCompressionPropertyKey_DataRateLimits error %d,newBitRate %u", status,
                  bitRate_);
    }
    status = session.SetProperty(kHwRealTime, 1);
    if (status != 0) {
        VME_TRACE(kTraceModule, kTraceError, -1, "VTSessionSetProperty kVTCompressionPropertyKey_RealTime error %d",
                  status);
    }
    const HwProfileLevel level = profile_ == 66 ? kHwH264BaselineAuto : profile_ == 100 ? kHwH264HighAuto : kHwH264MainAuto;
    status = session.SetProperty(kHwProfileLevel, level);
    if (status != 0) {
        VME_TRACE(kTraceModule, kTraceError, -1, "VTSessionSetProperty kVTCompressionPropertyKey_ProfileLevel error %d",
                  status);
    }
    status = session.SetProperty(kHwEntropyMode, cabac_ != 0 ? kHwEntropyCabac : kHwEntropyCavlc);
    if (status != 0) {
        VME_TRACE(kTraceModule, kTraceError, -1,
                  cabac_ != 0 ? "VTSessionSetProperty CABAC kVTCompressionPropertyKey_H264EntropyMode error %d"
                              : "VTSessionSetProperty CAVLC kVTCompressionPropertyKey_H264EntropyMode error %d",
                  status);
    }
    (void)session.PrepareToEncodeFrames();
}

int32_t H264HardEncoderDriver::ResetInternal()
{
    VME_TRACE(kTraceModule, kTraceInfo, -1, "ResetInternal");
    (void)Release();
    const int32_t status = CreateSession();
    ApplyProperties();
    return status;
}

int32_t H264HardEncoderDriver::Reset()
{
    CriticalSectionScope hold(lock_);
    DeleteSession();
    return ResetInternal();
}

int32_t H264HardEncoderDriver::Release()
{
    CriticalSectionScope hold(lock_);
    inputPixelBuffer_.reset();
    return 0;
}

int32_t H264HardEncoderDriver::RegisterEncodeCompleteCallback(EncodedImageCallback *callback)
{
    callback_ = callback;
    return 0;
}

int32_t H264HardEncoderDriver::GetStatistics(VideoEncoderStatistics &statistics)
{
    statistics.encoderCaptureToEncodeMs = encodeDelayMs_.load();
    return 0;
}

int32_t H264HardEncoderDriver::PrepareFrame(uint32_t encodeWidth, uint32_t encodeHeight, VideoFrameType frameType)
{
    if (encodeWidth * encodeHeight != encWidth_ * encHeight_) {
        VME_TRACE(kTraceModule, kTraceInfo, -1,
                  "orignal encWidth %d, encHeight:%d,inputImage encWidth %d, inputImage encHeight %d\n", encWidth_,
                  encHeight_, encodeWidth, encodeHeight);
        DeleteSession();
        const uint32_t oldWidth = encWidth_;
        const uint32_t oldHeight = encHeight_;
        encWidth_ = encodeWidth;
        encHeight_ = encodeHeight;
        if (ResetInternal() != 0) {
            encWidth_ = oldWidth;
            encHeight_ = oldHeight;
            VME_TRACE(kTraceModule, kTraceError, -1, "ios hard encoder reset err ");
            return -1;
        }
        return 0;
    }
    if (needReset_) {
        DeleteSession();
        const int32_t status = CreateSession();
        if (status != 0) {
            VME_TRACE(kTraceModule, kTraceError, -1, "Reset error %d", status);
        }
        ApplyProperties();
        needReset_ = false;
        return 0;
    }
    if ((callback_ != nullptr && callback_->EncodeFinishedNotify() != 0) || frameType == kKeyFrame) {
        VME_TRACE(kTraceModule, kTraceInfo, -1, "VTSessionSetProperty kVTEncodeFrameOptionKey_ForceKeyFrame need");
        return 1;
    }
    return 0;
}

int32_t H264HardEncoderDriver::Submit(const std::shared_ptr<HwPixelBuffer> &buffer, bool forceKey, uint32_t timeStamp,
                                      int64_t captureTimeMs, bool countFailure)
{
    clock_ += 1000000.0 / frameRate_;
    if (!session_) {
        // A failed re-creation: the frame cannot go anywhere; try again.
        needReset_ = true;
        return kHwStatusInvalidSession;
    }
    auto *record = new FrameRecord{timeStamp, captureTimeMs};
    const int32_t status = session_->EncodeFrame(buffer, static_cast<int64_t>(clock_), forceKey, record);
    if (status != kHwStatusOk) {
        delete record;
        VME_TRACE(kTraceModule, kTraceError, -1, "VTCompressionSessionEncodeFrame error %d", status);
        needReset_ = true;
        if (countFailure) {
            ++encodeFailures_;
        }
    }
    return status;
}

int32_t H264HardEncoderDriver::Encode(const RawImage &image, const void *, VideoFrameType &frameType, uint32_t)
{
    CriticalSectionScope hold(lock_);
    if (image._buffer == nullptr || image._length == 0) {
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
    const int32_t prepared = PrepareFrame(image._encodeWidth, image._encodeHeight, frameType);
    if (prepared < 0) {
        return prepared;
    }
    if (image._width != inputWidth_ || image._height != inputHeight_ || !inputPixelBuffer_) {
        VME_TRACE(kTraceModule, kTraceInfo, -1,
                  "orignal width = %d, height = %d,inputImage width: %d, inputImage height %d\n", inputWidth_,
                  inputHeight_, image._width, image._height);
        inputWidth_ = image._width;
        inputHeight_ = image._height;
        inputPixelBuffer_ = HwPixelBuffer::Create(HwPixelBuffer::kI420, inputWidth_, inputHeight_);
    }
    const int32_t copied = CopyI420IntoPixelBuffer(image, *inputPixelBuffer_);
    if (copied != 0) {
        return copied;
    }
    return Submit(inputPixelBuffer_, prepared == 1, image._timeStamp, image._captureTimeMs, true);
}

int32_t H264HardEncoderDriver::EncodePixelBuffer(const PixelBufferFrame &frame, const void *, VideoFrameType &frameType,
                                                 uint32_t)
{
    CriticalSectionScope hold(lock_);
    if (frame.pixelBuffer == nullptr) {
        return -4;
    }
    if (callback_ == nullptr) {
        return -7;
    }
    if (createFailures_ >= kMaxCreateFailures) {
        return -6;
    }
    if (frame.width < 1 || frame.height < 1) {
        return -4;
    }
    const int32_t prepared = PrepareFrame(frame.width, frame.height, frameType);
    if (prepared < 0) {
        return prepared;
    }
    // The session takes I420: the frame's CPU pixel buffer is converted into
    // a buffer of the session's format.
    std::shared_ptr<HwPixelBuffer> buffer = HwPixelBuffer::Create(HwPixelBuffer::kI420, frame.width, frame.height);
    std::vector<uint8_t> planar(static_cast<size_t>(frame.width) * frame.height * 3 / 2);
    if (!buffer || ConvertPixelBufferToI420(frame, planar.data(), static_cast<uint32_t>(planar.size())) != 0) {
        return -4;
    }
    const uint32_t width = frame.width;
    const uint32_t height = frame.height;
    for (uint32_t row = 0; row < height; ++row) {
        std::memcpy(buffer->Plane(0) + row * buffer->BytesPerRow(0), planar.data() + row * width, width);
    }
    for (uint32_t row = 0; row < height / 2; ++row) {
        std::memcpy(buffer->Plane(1) + row * buffer->BytesPerRow(1),
                    planar.data() + width * height + row * (width / 2), width / 2);
        std::memcpy(buffer->Plane(2) + row * buffer->BytesPerRow(2),
                    planar.data() + width * height * 5 / 4 + row * (width / 2), width / 2);
    }
    const int64_t capture = frame.captureTime;
    return Submit(buffer, prepared == 1, static_cast<uint32_t>(capture * 90), capture, false);
}

void H264HardEncoderDriver::OutputHandler(void *driverRef, void *frameRef, int32_t status, uint32_t infoFlags,
                                          const std::shared_ptr<HwSampleBuffer> &sample)
{
    auto *driver = static_cast<H264HardEncoderDriver *>(driverRef);
    auto *record = static_cast<FrameRecord *>(frameRef);
    if (driver == nullptr) {
        delete record;
        return;
    }
    if (driver->stopped_.load()) {
        VME_TRACE(kTraceModule, kTraceError, -1, "264 encoder is stopped");
        delete record;
        return;
    }
    if ((infoFlags & kHwInfoFrameDropped) == 0 && sample && status == kHwStatusOk && sample->dataReady &&
        record != nullptr) {
        const FrameRecord copy = *record;
        delete record;
        driver->outputQueue_->Async([driver, copy, sample] { driver->ConvertOutput(copy, *sample); });
        return;
    }
    VME_TRACE(kTraceModule, kTraceError, -1, "264 sampleBuffer is invalid,status:%d,sampleBuffer:%p,infoFlags:%d",
              status, static_cast<const void *>(sample.get()), infoFlags);
    delete record;
}

void H264HardEncoderDriver::ConvertOutput(FrameRecord record, const HwSampleBuffer &sample)
{
    if (stopped_.load()) {
        VME_TRACE(kTraceModule, kTraceError, -1, "264 encoder is stopped 2");
        return;
    }
    const uint32_t width = encWidth_;
    const uint32_t height = encHeight_;
    // Room for the frame whatever its size: its own bytes plus a start code
    // per unit and the parameter sets.
    uint64_t need = static_cast<uint64_t>(width) * height * 2;
    uint64_t frameNeed = sample.data.size() + sample.data.size() / 4 + 16;
    if (sample.format) {
        for (const auto &set : sample.format->parameterSets) {
            frameNeed += set.size() + 4;
        }
    }
    need = std::max(need, frameNeed);
    if (encodedImage_._buffer == nullptr || encodedImage_._size < need) {
        delete[] encodedImage_._buffer;
        encodedImage_._buffer = new uint8_t[need];
        encodedImage_._size = static_cast<uint32_t>(need);
    }
    uint8_t *out = encodedImage_._buffer;
    const uint32_t size = encodedImage_._size;
    uint32_t written = 0;
    const bool key = sample.hasAttachments && !sample.dependsOnOthers;
    if (key) {
        if (sample.format && sample.format->parameterSets.size() >= 2) {
            for (size_t i = 0; i < 2; ++i) {
                const auto &set = sample.format->parameterSets[i];
                if (!Put(out, size, written, kStartCode4, sizeof kStartCode4) ||
                    !Put(out, size, written, set.data(), set.size())) {
                    VME_TRACE(kTraceModule, kTraceError, -1,
                              i == 0 ? "vtCallback error memcpy sps buf failed%d" : "vtCallback error memcpy pps buf failed%d",
                              -1);
                }
            }
        }
    }
    const int32_t length =
        SampleToAnnexB(sample.data.data(), static_cast<uint32_t>(sample.data.size()), out, size, written);
    if (length < 0) {
        return;
    }
    encodedImage_._length = static_cast<uint32_t>(length);
    encodedImage_._timeStamp = record.timeStamp;
    encodedImage_._frameType = key ? kKeyFrame : kAltRefFrame;
    encodedImage_._codecType = kVideoCodecH264Hard;
    encodedImage_._encodedWidth = width;
    encodedImage_._encodedHeight = height;
    if (record.captureTimeMs != 0) {
        encodeDelayMs_.store(static_cast<uint32_t>(TickTime::MillisecondTimestamp() - record.captureTimeMs));
    }
    if (VmeVNetAdaptMode().load() == 1) {
        const int32_t codeLength = GetStartCodeLength(out, encodedImage_._length);
        if (codeLength < 0) {
            VME_TRACE(kTraceModule, kTraceError, -1, "FindNalStartOffset failed. offset:%d", codeLength);
            return;
        }
        (void)SetHardEncoderLayerIdTo2(out, encodedImage_._length, static_cast<uint32_t>(codeLength));
    }
    if (callback_ != nullptr) {
        (void)callback_->Encoded(encodedImage_, nullptr, nullptr);
    }
}

int32_t H264HardEncoderDriver::SetRates(uint32_t bitrateKbit, uint32_t frameRate)
{
    CriticalSectionScope hold(lock_);
    if (frameRate != kKeepFrameRate && (frameRate < 1 || frameRate > 30)) {
        return -4;
    }
    uint32_t newBitRate = bitrateKbit * 1000;
    if (maxBitRate_ != 0 && newBitRate > maxBitRate_) {
        newBitRate = maxBitRate_;
    }
    const uint32_t oldBitRate = bitRate_;
    const uint32_t oldFrameRate = frameRate_;
    int32_t frameStatus = 0;
    int32_t rateStatus = 0;
    if (frameRate != kKeepFrameRate && frameRate != frameRate_) {
        frameRate_ = frameRate;
        frameStatus = session_ ? session_->SetProperty(kHwExpectedFrameRate, frameRate_) : kHwStatusInvalidSession;
        if (frameStatus != 0) {
            VME_TRACE(kTraceModule, kTraceError, -1,
                      "VTSessionSetProperty kVTCompressionPropertyKey_ExpectedFrameRate error %d,newFrameRate %u",
                      frameStatus, frameRate_);
            needReset_ = true;
        }
    }
    if (newBitRate != bitRate_) {
        bitRate_ = newBitRate;
        if (session_) {
            (void)session_->SetProperty(kHwAverageBitRate, bitRate_);
        }
        VME_TRACE(kTraceModule, kTraceInfo, -1, "set H264 newBitRate %u", bitRate_);
        rateStatus = session_ ? session_->SetProperty(kHwDataRateLimits, static_cast<int64_t>(bitRate_) * 3 / 16, 1)
                              : kHwStatusInvalidSession;
        if (rateStatus != 0) {
            VME_TRACE(kTraceModule, kTraceError, -1,
                      "VTSessionSetProperty kVTCompressionPropertyKey_DataRateLimits error %d,newBitRate %u",
                      rateStatus, bitRate_);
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

int32_t H264HardEncoderDriver::SetCabac(int32_t cabac)
{
    CriticalSectionScope hold(lock_);
    VME_TRACE(kTraceModule, kTraceInfo, -1, "SetCabac:newCabac:%d m_cabac:%d", cabac, cabac_);
    if (cabac != cabac_) {
        cabac_ = cabac;
        needReset_ = true;
    }
    return 0;
}

void H264HardEncoderDriver::FlushOutput()
{
    {
        CriticalSectionScope hold(lock_);
        if (session_) {
            (void)session_->CompleteFrames();
        }
    }
    outputQueue_->Sync([] {});
}

int32_t H264HardEncoderDriver::EncodeTexture(const TextureFrame &, const void *, VideoFrameType &, uint32_t)
{
    return -1;
}

int32_t H264HardEncoderDriver::EncodeCoded(const CodedFrame &, const void *, VideoFrameType &)
{
    return -1;
}

int32_t H264HardEncoderDriver::SetComplexityControlQP(uint32_t)
{
    return -1;
}

int32_t H264HardEncoderDriver::SetKeyFramePeriod(uint32_t)
{
    return -1;
}

int32_t H264HardEncoderDriver::SetCodecQuality(uint32_t)
{
    return -1;
}

int32_t H264HardEncoderDriver::IsReferenceNal(const uint8_t *, uint32_t)
{
    return 0;
}

// ---- channel ----

H264HardEncoderChannel::H264HardEncoderChannel() : driver_(new H264HardEncoderDriver) {}

H264HardEncoderChannel::~H264HardEncoderChannel() = default;

int32_t H264HardEncoderChannel::InitEncode(const VideoCodec &settings, int32_t numberOfCores,
                                           uint32_t maxPayloadSize, uint32_t spare)
{
    const int32_t checked = CheckHardEncoderSettings(&settings, numberOfCores);
    if (checked != 0) {
        return checked;
    }
    const int32_t released = Release();
    if (released < 0) {
        VME_TRACE(kTraceModule, kTraceWarning, -1, "h264 enc release failed!");
        return released;
    }
    if (!driver_) {
        VME_TRACE(kTraceModule, kTraceError, -1, "h264 ios hard encoder is NULL!");
        return -1;
    }
    const int32_t result = driver_->InitEncode(settings, numberOfCores, maxPayloadSize, spare);
    initialised_.store(true);
    return result;
}

int32_t H264HardEncoderChannel::Encode(const RawImage &image, const void *info, VideoFrameType &frameType,
                                       uint32_t skip)
{
    if (!initialised_.load()) {
        return -7;
    }
    return driver_->Encode(image, info, frameType, skip);
}

int32_t H264HardEncoderChannel::EncodePixelBuffer(const PixelBufferFrame &frame, const void *info,
                                                  VideoFrameType &frameType, uint32_t skip)
{
    if (!initialised_.load()) {
        return -7;
    }
    return driver_->EncodePixelBuffer(frame, info, frameType, skip);
}

int32_t H264HardEncoderChannel::EncodeTexture(const TextureFrame &, const void *, VideoFrameType &, uint32_t)
{
    return -1;
}

int32_t H264HardEncoderChannel::EncodeCoded(const CodedFrame &, const void *, VideoFrameType &)
{
    return -1;
}

int32_t H264HardEncoderChannel::RegisterEncodeCompleteCallback(EncodedImageCallback *callback)
{
    if (callback == nullptr || !driver_) {
        return -1;
    }
    return driver_->RegisterEncodeCompleteCallback(callback);
}

int32_t H264HardEncoderChannel::GetStatistics(VideoEncoderStatistics &statistics)
{
    return initialised_.load() ? driver_->GetStatistics(statistics) : -7;
}

int32_t H264HardEncoderChannel::Release()
{
    initialised_.store(false);
    return driver_->Release();
}

int32_t H264HardEncoderChannel::Reset()
{
    return initialised_.load() ? driver_->Reset() : -7;
}

int32_t H264HardEncoderChannel::SetRates(uint32_t bitrateKbit, uint32_t frameRate)
{
    return initialised_.load() ? driver_->SetRates(bitrateKbit, frameRate) : -7;
}

int32_t H264HardEncoderChannel::IsReferenceNal(const uint8_t *nal, uint32_t length)
{
    return initialised_.load() ? driver_->IsReferenceNal(nal, length) : -7;
}

int32_t H264HardEncoderChannel::SetCabac(int32_t cabac)
{
    return initialised_.load() ? driver_->SetCabac(cabac) : -7;
}

int32_t H264HardEncoderChannel::SetComplexityControlQP(uint32_t)
{
    return -1;
}

int32_t H264HardEncoderChannel::SetKeyFramePeriod(uint32_t)
{
    return -1;
}

int32_t H264HardEncoderChannel::SetCodecQuality(uint32_t)
{
    return -1;
}

}  // namespace vme_engine
