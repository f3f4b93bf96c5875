// What the H.264 and H.265 decoders over the platform's hardware decompression
// session have in common.
#include "video_engine/coding/codecs/hw/hard_decoder_driver.h"

#include <cstring>

#include "video_engine/common/aligned_memory.h"
#include "video_engine/common/colour_convert.h"
#include "video_engine/common/critical_section_wrapper.h"
#include "video_engine/common/trace.h"

namespace vme_engine {

// Prepares compressed frames for a hardware decompression session and turns its NV12 pictures into
// I420, with a sampling check for the flat pictures a failed decode leaves. ConvertAccessUnit
// fills avcc_ and finds the parameter sets, StartSession makes the session from a format
// description, and SubmissionFailed rebuilds it from that same description when it has become
// invalid. GrowBuffers has to succeed before its buffers can serve Nv12PictureToI420, which
// refuses missing or short ones.
int32_t GreenOrGreyFrame(const uint8_t *buffer, uint32_t n)
{
    if (buffer == nullptr || n == 0) {
        return 0;
    }
    const uint8_t v = buffer[n - 1];
    // Computed in 64 bits, since n * 11 can pass 32. The tail is the lower half of the V plane:
    // for 3110400 bytes V starts at 2592000 and the tail at 2851200. One byte in 500 is read.
    const uint64_t tailStart = static_cast<uint64_t>(n) * 11 / 12;
    for (int64_t position = static_cast<int64_t>(n) - 1; position >= static_cast<int64_t>(tailStart);
         position -= 500) {
        const uint8_t b = buffer[position];
        if ((b != 0 && b != 128) || b != v) {
            return 0;
        }
    }
    // A colourless picture has 128 chroma too, so the luma has to match as well before the frame
    // counts as grey.
    const uint8_t luma = v == 128 ? 130 : 0;
    const int64_t lumaEnd = static_cast<int64_t>(n) * 2 / 3 - 1;
    // The bottom eighth of the luma plane: bytes 1814400 to 2073599 at 1920x1080, its last 135
    // rows.
    const int64_t lumaStart = static_cast<int64_t>(n) * 7 / 12;
    for (int64_t position = lumaEnd; position >= lumaStart; position -= 500) {
        if (buffer[position] != luma) {
            return 0;
        }
    }
    return v == 0 ? 1 : 2;
}

bool Nv12PictureToI420(HwPixelBuffer &picture, uint8_t *staging, uint32_t stagingSize, RawImage &image)
{
    const uint32_t width = picture.width();
    const uint32_t height = picture.height();
    const uint64_t frameSize = static_cast<uint64_t>(width) * height * 3 / 2;
    // The 64-bit comparison also keeps the 32-bit offsets below from wrapping, since width *
    // height stays within stagingSize.
    if (staging == nullptr || image._buffer == nullptr || frameSize > stagingSize || frameSize > image._size ||
        picture.format() != HwPixelBuffer::kNv12) {
        return false;
    }
    const uint32_t pitch = picture.BytesPerRow(0);
    // Rows can carry padding, for instance a width of 1080 in a pitch of 1088. Copying row by row
    // then leaves it out, so staging is packed in either branch.
    if (pitch == width && picture.BytesPerRow(1) == width) {
        std::memcpy(staging, picture.Plane(0), static_cast<size_t>(width) * height);
        std::memcpy(staging + width * height, picture.Plane(1), static_cast<size_t>(width) * height / 2);
    } else {
        for (uint32_t row = 0; row < height; ++row) {
            std::memcpy(staging + row * width, picture.Plane(0) + static_cast<size_t>(row) * pitch, width);
        }
        for (uint32_t row = 0; row < height / 2; ++row) {
            std::memcpy(staging + width * height + row * width,
                        picture.Plane(1) + static_cast<size_t>(row) * picture.BytesPerRow(1), width);
        }
    }
    if (ConvertToI420(kNV12, staging, width, height, image._buffer, 0, 0, 0) <= 0) {
        return false;
    }
    // Set only after a successful conversion, so a failure leaves the earlier dimensions.
    image._width = width;
    image._height = height;
    image._length = static_cast<uint32_t>(frameSize);
    return true;
}

// handlerRef is only stored here: the codec's driver it points to is still under construction.
HardDecoderDriver::HardDecoderDriver(HwDecompressionOutputHandler handler, void *handlerRef)
    : lock_(CriticalSectionWrapper::CreateCriticalSection()), handler_(handler), handlerRef_(handlerRef)
{
}

// tempBuffer_ is a raw pointer and is not freed here, so a derived driver has to run
// ReleaseSession or FreeBuffers first.
HardDecoderDriver::~HardDecoderDriver()
{
    delete lock_;
}

int32_t HardDecoderDriver::RegisterDecodeCompleteCallback(DecodedImageCallback *callback)
{
    callback_ = callback;
    return 0;
}

void HardDecoderDriver::FreeBuffers()
{
    AlignedFree(decodedImage_._buffer);
    AlignedFree(tempBuffer_);
    decodedImage_._buffer = nullptr;
    decodedImage_._size = 0;
    decodedImage_._length = 0;
    tempBuffer_ = nullptr;
    tempBufferSize_ = 0;
}

bool HardDecoderDriver::GrowBuffers(uint32_t frameSize)
{
    // The buffers are never made below the default size, so only a larger frame can outgrow them:
    // 3840x2160 needs 12441600 bytes. Smaller frames afterwards keep the large buffers.
    if (frameSize > kHardDecoderBufferBytes && (decodedImage_._size < frameSize || tempBufferSize_ < frameSize)) {
        FreeBuffers();
    }
    const uint32_t wanted = frameSize > kHardDecoderBufferBytes ? frameSize : kHardDecoderBufferBytes;
    if (decodedImage_._buffer == nullptr || tempBuffer_ == nullptr) {
        FreeBuffers();
        decodedImage_._buffer = static_cast<uint8_t *>(AlignedMalloc(wanted));
        tempBuffer_ = static_cast<uint8_t *>(AlignedMalloc(wanted));
        if (decodedImage_._buffer == nullptr || tempBuffer_ == nullptr) {
            VME_TRACE(kTraceModule, kTraceError, -1, "_decodedImage._buffer == NULL || tempbuf == NULL");
            FreeBuffers();
            return false;
        }
        decodedImage_._size = wanted;
        tempBufferSize_ = wanted;
    }
    return true;
}

void HardDecoderDriver::ReleaseSession()
{
    session_.reset();
    formatDescription_.reset();
    FreeBuffers();
    avcc_.clear();
}

int32_t HardDecoderDriver::CreateSession()
{
    // The old session goes before the new one is made, so the two never exist side by side.
    session_.reset();
    const int32_t status = HwDecompressionSession::Create(formatDescription_, handler_, handlerRef_, session_);
    if (status != kHwStatusOk) {
        VME_TRACE(kTraceModule, kTraceError, -1, "VTDecompressionSessionCreate err: %d", status);
        return -1;
    }
    return 0;
}

bool HardDecoderDriver::ConvertAccessUnit(const EncodedImage &image, int32_t setCount, const char *codec,
                                          const uint8_t **input, AnnexBConversion &converted, int32_t *answer)
{
    const bool key = image._frameType == kKeyFrame;
    if (key && (image._buffer == nullptr || image._length == 0)) {
        *answer = 0;
        return false;
    }
    *input = image._length != 0 ? image._buffer : nullptr;
    const uint32_t length = *input != nullptr ? image._length : 0;
    // A byte per start code more than the frame: three-byte start codes
    // become four-byte lengths, and no frame overflows the buffer.
    // Only the converted bytes are read: the buffer is not cleared first.
    avcc_.resize(LengthPrefixedCapacity(length, CountStartCodes(*input, length)));
    // Only a key frame has its parameter sets collected. A delta frame without data skips the
    // conversion and still returns true, with *input null and converted as the caller passed it.
    if (*input != nullptr &&
        ConvertToLengthPrefixed(*input, length, key ? setCount : 0, avcc_.data(),
                                static_cast<uint32_t>(avcc_.size()), converted) != 0) {
        VME_TRACE(kTraceModule, kTraceError, -1, "Decode error memcpy %s nal buf failed%d", codec, -1);
        *answer = -1;
        return false;
    }
    // A key frame short of sets is passed over without an error: with setCount 3 and two sets
    // seen, Decode answers 0.
    if (key && converted.setsSeen < setCount) {
        *answer = 0;
        return false;
    }
    return true;
}

bool HardDecoderDriver::StartSession(std::shared_ptr<HwFormatDescription> format)
{
    // Kept even when the session cannot be made; SubmissionFailed needs it to build another.
    formatDescription_ = std::move(format);
    if (CreateSession() != 0) {
        VME_TRACE(kTraceModule, kTraceError, -1, "createDecSession failed");
        return false;
    }
    return true;
}

int32_t HardDecoderDriver::SubmissionFailed(int32_t status)
{
    if (status == kHwStatusBadData) {
        VME_TRACE(kTraceModule, kTraceError, -1, "decode failed status=%d(Bad data)", status);
    } else if (status == kHwStatusInvalidSession) {
        VME_TRACE(kTraceModule, kTraceError, -1, " Invalid session, reset decoder session");
        // The new session serves later frames only. The failed one is not submitted again, hence
        // -1 in this case too.
        if (formatDescription_) {
            (void)CreateSession();
        }
    } else {
        VME_TRACE(kTraceModule, kTraceError, -1, "decode failed status=%d", status);
    }
    return -1;
}

}  // namespace vme_engine
