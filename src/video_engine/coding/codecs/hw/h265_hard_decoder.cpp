// The H.265 decoder over the platform's hardware decompression session.
#include "video_engine/coding/codecs/hw/h265_hard_decoder.h"

#include "video_engine/common/critical_section_wrapper.h"
#include "video_engine/common/platform_version.h"
#include "video_engine/common/trace.h"

namespace vme_engine {

// Decodes H.265 access units in two halves that share decodedImage_ and pictureReady_. Decode
// converts the input, starts a session at each key frame and submits the sample; DidDecompress,
// called before DecodeFrame returns, converts the picture to I420 and raises the flag. Decode then
// checks the result and delivers it itself, so a lost or failed picture shows in its return value.
// This works only because the session is synchronous.
H265HardDecoderDriver::H265HardDecoderDriver() : HardDecoderDriver(DidDecompress, this) {}

H265HardDecoderDriver::~H265HardDecoderDriver()
{
    (void)Release();
}

int32_t H265HardDecoderDriver::InitDecode(const VideoCodec &, int32_t)
{
    // Decode repeats this check at each key frame, so an ignored failure here does not lead to a
    // session.
    if (PlatformMajorVersion() < kHardH265PlatformVersion) {
        VME_TRACE(kTraceModule, kTraceError, -1, "init 265 VLDecode failed,system version not support");
        return -1;
    }
    return 0;
}

int32_t H265HardDecoderDriver::Release()
{
    CriticalSectionScope hold(lock_);
    ReleaseSession();
    // With the sets gone, the next key frame has to bring all three before a session can start.
    for (auto &set : sets_) {
        set.clear();
    }
    return 0;
}

int32_t H265HardDecoderDriver::Decode(const EncodedImage &image, DecoderOutputInfo &info, uint32_t, const void *,
                                      int64_t, uint32_t)
{
    const uint8_t *input = nullptr;
    AnnexBConversion converted{};
    int32_t answer = 0;
    if (!ConvertAccessUnit(image, 3, "265", &input, converted, &answer)) {
        return answer;
    }
    if (image._frameType == kKeyFrame) {
        for (int s = 0; s < 3; ++s) {
            const uint8_t *set = input + converted.setOffset[s];
            // The NAL type is the six bits above the lowest bit of the first byte: 0x40 gives 32
            // (VPS), 0x42 gives 33 (SPS) and 0x44 gives 34 (PPS), matching s = 0, 1 and 2. A set
            // that is absent or of another type leaves the earlier one in place.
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
        if (!StartSession(std::move(format))) {
            return -1;
        }
        // The access unit held parameter sets only, so the session is ready and there is no sample
        // to submit.
        if (converted.outLength == 0) {
            return 0;
        }
    }
    // Cleared before every submission: only a picture of this frame counts.
    pictureReady_ = false;
    // No frame reference is passed, as the image is still at hand when the call returns.
    const int32_t status =
        session_ ? session_->DecodeFrame(avcc_.data(), converted.outLength, nullptr) : kHwStatusInvalidSession;
    if (status == kHwStatusOk) {
        // The sample was accepted but no picture came through: none was delivered, or locking,
        // growing the buffers or converting failed in DidDecompress.
        if (!pictureReady_) {
            VME_TRACE(kTraceModule, kTraceError, -1, "_isLockAddr 0");
            return -1;
        }
        // Taken only after DecodeFrame has returned, because DidDecompress takes the same lock
        // during that call.
        CriticalSectionScope hold(lock_);
        VME_TRACE(kTraceModule, kTraceInfo, -1, "dec success");
        const int32_t greenOrGrey = GreenOrGreyFrame(decodedImage_._buffer, decodedImage_._length);
        if (greenOrGrey != 0) {
            VME_TRACE(kTraceModule, kTraceError, -1, "The frame is green or gray (%d)!!!!  _timeStamp:%u", greenOrGrey,
                      image._timeStamp);
            return -1;
        }
        // Stamped after the check, so a rejected picture does not change the time stamp or
        // rotation. The output info is likewise filled in only for a delivered picture.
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
    return SubmissionFailed(status);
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
        // 1920 x 1080 gives 3110400 bytes of I420.
        const uint32_t frameSize = picture->width() * picture->height() * 3 / 2;
        // This early return needs its own Unlock, or the picture would stay locked.
        if (!driver->GrowBuffers(frameSize)) {
            (void)picture->Unlock();
            return;
        }
        // The flag is raised only after a complete conversion, so Decode never delivers the
        // contents left from an earlier frame.
        if (Nv12PictureToI420(*picture, driver->tempBuffer_, driver->tempBufferSize_, driver->decodedImage_)) {
            driver->pictureReady_ = true;
        }
    }
    (void)picture->Unlock();
}

}  // namespace vme_engine
