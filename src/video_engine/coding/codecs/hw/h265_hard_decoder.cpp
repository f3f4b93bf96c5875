#include "video_engine/coding/codecs/hw/h265_hard_decoder.h"

#include "video_engine/coding/codecs/hw/h264_hard_decoder.h"
#include "video_engine/coding/codecs/hw/hw_annexb.h"
#include "video_engine/common/aligned_memory.h"
#include "video_engine/common/critical_section_wrapper.h"
#include "video_engine/common/platform_version.h"
#include "video_engine/common/trace.h"

namespace vme_engine {

H265HardDecoderDriver::H265HardDecoderDriver() : lock_(CriticalSectionWrapper::CreateCriticalSection()) {}

H265HardDecoderDriver::~H265HardDecoderDriver()
{
    (void)Release();
    delete lock_;
}

int32_t H265HardDecoderDriver::InitDecode(const VideoCodec &, int32_t)
{
    if (PlatformMajorVersion() < kHardH265PlatformVersion) {
        VME_TRACE(kTraceModule, kTraceError, -1, "init 265 VLDecode failed,system version not support");
        return -1;
    }
    return 0;
}

int32_t H265HardDecoderDriver::RegisterDecodeCompleteCallback(DecodedImageCallback *callback)
{
    callback_ = callback;
    return 0;
}

void H265HardDecoderDriver::FreeBuffers()
{
    AlignedFree(decodedImage_._buffer);
    AlignedFree(tempBuffer_);
    decodedImage_._buffer = nullptr;
    decodedImage_._size = 0;
    decodedImage_._length = 0;
    tempBuffer_ = nullptr;
    tempBufferSize_ = 0;
}

int32_t H265HardDecoderDriver::Release()
{
    CriticalSectionScope hold(lock_);
    session_.reset();
    formatDescription_.reset();
    FreeBuffers();
    avcc_.clear();
    for (auto &set : sets_) {
        set.clear();
    }
    return 0;
}

int32_t H265HardDecoderDriver::CreateSession()
{
    session_.reset();
    const int32_t status = HwDecompressionSession::Create(formatDescription_, DidDecompress, this, session_);
    if (status != kHwStatusOk) {
        VME_TRACE(kTraceModule, kTraceError, -1, "VTDecompressionSessionCreate err: %d", status);
        return -1;
    }
    return 0;
}

int32_t H265HardDecoderDriver::Decode(const EncodedImage &image, DecoderOutputInfo &info, uint32_t, const void *,
                                      int64_t, uint32_t)
{
    const bool key = image._frameType == kKeyFrame;
    if (key && (image._buffer == nullptr || image._length == 0)) {
        return 0;
    }
    const uint8_t *input = image._length != 0 ? image._buffer : nullptr;
    const uint32_t length = input != nullptr ? image._length : 0;
    // Only the converted bytes are read: the buffer is not cleared first.
    avcc_.resize(LengthPrefixedCapacity(length, CountStartCodes(input, length)));
    AnnexBConversion converted{};
    if (input != nullptr && ConvertToLengthPrefixed(input, length, key ? 3 : 0, avcc_.data(),
                                                    static_cast<uint32_t>(avcc_.size()), converted) != 0) {
        VME_TRACE(kTraceModule, kTraceError, -1, "Decode error memcpy 265 nal buf failed%d", -1);
        return -1;
    }
    if (key) {
        if (converted.setsSeen < 3) {
            return 0;
        }
        for (int s = 0; s < 3; ++s) {
            const uint8_t *set = input + converted.setOffset[s];
            if (converted.setSize[s] != 0 && ((set[0] >> 1) & 0x3F) == 32 + s) {
                sets_[s].assign(set, set + converted.setSize[s]);
            }
        }
        if (PlatformMajorVersion() < kHardH265PlatformVersion) {
            VME_TRACE(kTraceModule, kTraceError, -1,
                      "CMVideoFormatDescriptionCreateFromHEVCParameterSets not support,system version is not support");
            return -1;
        }
        if (sets_[0].empty() || sets_[1].empty() || sets_[2].empty()) {
            VME_TRACE(kTraceModule, kTraceError, -1, "CMVideoFormatDescriptionCreateFromHEVCParameterSets err:%d",
                      kHwStatusParameterError);
            return -1;
        }
        auto format = std::make_shared<HwFormatDescription>();
        format->hevc = true;
        format->parameterSets = {sets_[0], sets_[1], sets_[2]};
        formatDescription_ = format;
        if (CreateSession() != 0) {
            VME_TRACE(kTraceModule, kTraceError, -1, "createDecSession failed");
            return -1;
        }
        if (converted.outLength == 0) {
            return 0;
        }
    }
    // Cleared before every submission: only a picture of this frame counts.
    pictureReady_ = false;
    const int32_t status =
        session_ ? session_->DecodeFrame(avcc_.data(), converted.outLength, nullptr) : kHwStatusInvalidSession;
    if (status == kHwStatusOk) {
        if (!pictureReady_) {
            VME_TRACE(kTraceModule, kTraceError, -1, "_isLockAddr 0");
            return -1;
        }
        CriticalSectionScope hold(lock_);
        VME_TRACE(kTraceModule, kTraceInfo, -1, "dec success");
        const int32_t greenOrGrey = GreenOrGreyFrame(decodedImage_._buffer, decodedImage_._length);
        if (greenOrGrey != 0) {
            VME_TRACE(kTraceModule, kTraceError, -1, "The frame is green or gray (%d)!!!!  _timeStamp:%u", greenOrGrey,
                      image._timeStamp);
            return -1;
        }
        decodedImage_._timeStamp = image._timeStamp;
        decodedImage_._rotation = image._rotation;
        if (callback_ != nullptr) {
            (void)callback_->Decoded(decodedImage_);
        }
        info.displayWidth = decodedImage_._width;
        info.displayHeight = decodedImage_._height;
        info.pictureBytes = decodedImage_._length;
        return 0;
    }
    if (status == kHwStatusBadData) {
        VME_TRACE(kTraceModule, kTraceError, -1, "decode failed status=%d(Bad data)", status);
    } else if (status == kHwStatusInvalidSession) {
        VME_TRACE(kTraceModule, kTraceError, -1, " Invalid session, reset decoder session");
        if (formatDescription_) {
            (void)CreateSession();
        }
    } else {
        VME_TRACE(kTraceModule, kTraceError, -1, "decode failed status=%d", status);
    }
    return -1;
}

void H265HardDecoderDriver::DidDecompress(void *driverRef, void *, int32_t status, uint32_t,
                                          const std::shared_ptr<HwPixelBuffer> &picture)
{
    auto *driver = static_cast<H265HardDecoderDriver *>(driverRef);
    if (driver == nullptr || status != kHwStatusOk || !picture) {
        return;
    }
    if (picture->Lock() != kHwStatusOk) {
        driver->pictureReady_ = false;
        VME_TRACE(kTraceModule, kTraceError, -1, "could not lock");
        return;
    }
    {
        CriticalSectionScope hold(driver->lock_);
        const uint32_t frameSize = picture->width() * picture->height() * 3 / 2;
        const uint32_t wanted = frameSize > kHardDecoderBufferBytes ? frameSize : kHardDecoderBufferBytes;
        if (driver->decodedImage_._size < frameSize || driver->tempBufferSize_ < frameSize ||
            driver->decodedImage_._buffer == nullptr || driver->tempBuffer_ == nullptr) {
            driver->FreeBuffers();
            driver->decodedImage_._buffer = static_cast<uint8_t *>(AlignedMalloc(wanted));
            driver->tempBuffer_ = static_cast<uint8_t *>(AlignedMalloc(wanted));
            if (driver->decodedImage_._buffer == nullptr || driver->tempBuffer_ == nullptr) {
                VME_TRACE(kTraceModule, kTraceError, -1, "_decodedImage._buffer == NULL || tempbuf == NULL");
                driver->FreeBuffers();
                (void)picture->Unlock();
                return;
            }
            driver->decodedImage_._size = wanted;
            driver->tempBufferSize_ = wanted;
        }
        if (Nv12PictureToI420(*picture, driver->tempBuffer_, driver->tempBufferSize_, driver->decodedImage_)) {
            driver->pictureReady_ = true;
        }
    }
    (void)picture->Unlock();
}

}  // namespace vme_engine
