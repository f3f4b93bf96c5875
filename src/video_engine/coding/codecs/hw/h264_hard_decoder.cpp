#include "video_engine/coding/codecs/hw/h264_hard_decoder.h"

#include <cstring>

#include "video_engine/coding/codecs/hw/hw_annexb.h"
#include "video_engine/common/aligned_memory.h"
#include "video_engine/common/colour_convert.h"
#include "video_engine/common/cpu_pixel_buffer.h"
#include "video_engine/common/gpu_texture.h"
#include "video_engine/common/metal_device.h"
#include "video_engine/common/pixel_buffer_frame.h"
#include "video_engine/common/platform_object_array.h"
#include "video_engine/common/critical_section_wrapper.h"
#include "video_engine/common/trace.h"

namespace vme_engine {

int32_t GreenOrGreyFrame(const uint8_t *buffer, uint32_t n)
{
    if (buffer == nullptr || n == 0) {
        return 0;
    }
    const uint8_t v = buffer[n - 1];
    const uint64_t tailStart = static_cast<uint64_t>(n) * 11 / 12;
    for (int64_t position = static_cast<int64_t>(n) - 1; position >= static_cast<int64_t>(tailStart);
         position -= 500) {
        const uint8_t b = buffer[position];
        if ((b != 0 && b != 128) || b != v) {
            return 0;
        }
    }
    const uint8_t luma = v == 128 ? 130 : 0;
    const int64_t lumaEnd = static_cast<int64_t>(n) * 2 / 3 - 1;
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
    if (staging == nullptr || image._buffer == nullptr || frameSize > stagingSize || frameSize > image._size ||
        picture.format() != HwPixelBuffer::kNv12) {
        return false;
    }
    const uint32_t pitch = picture.BytesPerRow(0);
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
    image._width = width;
    image._height = height;
    image._length = static_cast<uint32_t>(frameSize);
    return true;
}

// ---- driver ----

H264HardDecoderDriver::H264HardDecoderDriver() : lock_(CriticalSectionWrapper::CreateCriticalSection()) {}

H264HardDecoderDriver::~H264HardDecoderDriver()
{
    (void)Release();
    delete lock_;
}

int32_t H264HardDecoderDriver::InitDecode(const VideoCodec &, int32_t)
{
    return 0;
}

int32_t H264HardDecoderDriver::RegisterDecodeCompleteCallback(DecodedImageCallback *callback)
{
    callback_ = callback;
    return 0;
}

int32_t H264HardDecoderDriver::Reset()
{
    return 0;
}

int32_t H264HardDecoderDriver::Release()
{
    CriticalSectionScope hold(lock_);
    session_.reset();
    formatDescription_.reset();
    FreeBuffers();
    avcc_.clear();
    avcc_.shrink_to_fit();
    sps_.clear();
    pps_.clear();
    delete textureCache_;
    textureCache_ = nullptr;
    CpuPixelBufferRelease(texturePixels_);
    texturePixels_ = nullptr;
    return 0;
}

void H264HardDecoderDriver::FreeBuffers()
{
    AlignedFree(decodedImage_._buffer);
    AlignedFree(tempBuffer_);
    decodedImage_._buffer = nullptr;
    decodedImage_._size = 0;
    decodedImage_._length = 0;
    tempBuffer_ = nullptr;
    tempBufferSize_ = 0;
}

bool H264HardDecoderDriver::GrowBuffers(uint32_t frameSize)
{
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

int32_t H264HardDecoderDriver::CreateSession()
{
    session_.reset();
    const int32_t status = HwDecompressionSession::Create(formatDescription_, DidDecompress, this, session_);
    if (status != kHwStatusOk) {
        VME_TRACE(kTraceModule, kTraceError, -1, "VTDecompressionSessionCreate err: %d", status);
        return -1;
    }
    return 0;
}

int32_t H264HardDecoderDriver::Decode(const EncodedImage &image, DecoderOutputInfo &, uint32_t, const void *,
                                      int64_t renderTimeMs, uint32_t)
{
    VME_TRACE(kTraceModule, kTraceInfo, -1, "vldecode frame:%u", image._timeStamp);
    const bool key = image._frameType == kKeyFrame;
    if (key && (image._buffer == nullptr || image._length == 0)) {
        return 0;
    }
    const uint8_t *input = image._length != 0 ? image._buffer : nullptr;
    const uint32_t length = input != nullptr ? image._length : 0;
    // A byte per start code more than the frame: three-byte start codes
    // become four-byte lengths, and no frame overflows the buffer.
    // Only the converted bytes are read: the buffer is not cleared first.
    avcc_.resize(LengthPrefixedCapacity(length, CountStartCodes(input, length)));
    AnnexBConversion converted{};
    if (input != nullptr && ConvertToLengthPrefixed(input, length, key ? 2 : 0, avcc_.data(),
                                                    static_cast<uint32_t>(avcc_.size()), converted) != 0) {
        VME_TRACE(kTraceModule, kTraceError, -1, "Decode error memcpy 264 nal buf failed%d", -1);
        return -1;
    }
    if (key) {
        if (converted.setsSeen < 2) {
            return 0;
        }
        const uint8_t *sps = input + converted.setOffset[0];
        const uint8_t *pps = input + converted.setOffset[1];
        if (converted.setSize[0] != 0 && (sps[0] & 0x1F) == 7) {
            sps_.assign(sps, sps + converted.setSize[0]);
        }
        if (converted.setSize[1] != 0 && (pps[0] & 0x1F) == 8) {
            pps_.assign(pps, pps + converted.setSize[1]);
        }
        auto format = std::make_shared<HwFormatDescription>();
        format->parameterSets = {sps_, pps_};
        if (sps_.empty() || pps_.empty()) {
            VME_TRACE(kTraceModule, kTraceError, -1, "CMVideoFormatDescriptionCreateFromH264ParameterSets err:%d",
                      kHwStatusParameterError);
            return -1;
        }
        formatDescription_ = format;
        if (CreateSession() != 0) {
            VME_TRACE(kTraceModule, kTraceError, -1, "createDecSession failed");
            return -1;
        }
        // Parameter sets alone: the session is ready, nothing to decode.
        if (converted.outLength == 0) {
            return 0;
        }
    }
    int32_t status = kHwStatusInvalidSession;
    if (session_) {
        auto *record = new FrameRecord{image._timeStamp, renderTimeMs};
        status = session_->DecodeFrame(avcc_.data(), converted.outLength, record);
        if (status != kHwStatusOk) {
            delete record;
        }
    }
    if (status == kHwStatusOk) {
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

void H264HardDecoderDriver::DidDecompress(void *driverRef, void *frameRef, int32_t status, uint32_t,
                                          const std::shared_ptr<HwPixelBuffer> &picture)
{
    auto *driver = static_cast<H264HardDecoderDriver *>(driverRef);
    auto *record = static_cast<FrameRecord *>(frameRef);
    const FrameRecord copy = record != nullptr ? *record : FrameRecord{0, 0};
    delete record;
    if (driver == nullptr || status != kHwStatusOk || !picture) {
        return;
    }
    if (picture->Lock() != kHwStatusOk) {
        VME_TRACE(kTraceModule, kTraceError, -1, "CVPixelBufferLockBaseAddress failed.");
        return;
    }
    MetalDevice &device = MetalDevice::Instance();
    const int32_t optimised = device.GetOptimalFlowEnable() != 0 && device.GetRenderHookFlag() == 0 &&
                              device.GetDevice() != nullptr;
    if (optimised != driver->optimisedFlow_) {
        VME_TRACE(kTraceModule, kTraceInfo, -1, "Enable postprocess optimized flow: %d ", optimised);
        driver->optimisedFlow_ = optimised;
    }
    if (optimised != 0) {
        driver->DeliverTextures(copy, *picture);
    } else {
        driver->Deliver(copy, *picture);
    }
    (void)picture->Unlock();
}

void H264HardDecoderDriver::Deliver(const FrameRecord &record, HwPixelBuffer &picture)
{
    CriticalSectionScope hold(lock_);
    const uint32_t frameSize = picture.width() * picture.height() * 3 / 2;
    if (!GrowBuffers(frameSize)) {
        return;
    }
    if (!Nv12PictureToI420(picture, tempBuffer_, tempBufferSize_, decodedImage_)) {
        VME_TRACE(kTraceModule, kTraceError, -1, "didDecompress error memcpy y buf failed%d", -1);
        return;
    }
    decodedImage_._timeStamp = record.timeStamp;
    renderTimeMs_ = record.renderTimeMs;
    lastGreenOrGrey_ = GreenOrGreyFrame(decodedImage_._buffer, decodedImage_._length);
    if (lastGreenOrGrey_ != 0) {
        VME_TRACE(kTraceModule, kTraceError, -1, "The frame is green or gray (%d)!!!!  _timeStamp:%u",
                  lastGreenOrGrey_, record.timeStamp);
        return;
    }
    if (callback_ != nullptr) {
        (void)callback_->Decoded(decodedImage_);
    }
    VME_TRACE(kTraceModule, kTraceInfo, -1, "dec success");
}

void H264HardDecoderDriver::DeliverTextures(const FrameRecord &record, const HwPixelBuffer &picture)
{
    CriticalSectionScope hold(lock_);
    if (textureCache_ == nullptr) {
        textureCache_ = GpuTextureCache::Create();
        if (textureCache_ == nullptr) {
            VME_TRACE(kTraceModule, kTraceError, -1, "CVMetalTextureCacheCreate failed: %d", -1);
            return;
        }
    }
    const uint32_t width = picture.width();
    const uint32_t height = picture.height();
    if (texturePixels_ == nullptr || texturePixels_->width != width || texturePixels_->height != height) {
        CpuPixelBufferRelease(texturePixels_);
        texturePixels_ = nullptr;
        if (CpuPixelBufferCreate(width, height, kPixelFormatNV12Full, &texturePixels_) != 0) {
            return;
        }
    }
    for (uint32_t plane = 0; plane < 2; ++plane) {
        const uint32_t rowBytes = plane == 0 ? width : (width + 1) / 2 * 2;
        for (uint32_t row = 0; row < picture.PlaneRows(plane) && row < texturePixels_->planeHeights[plane]; ++row) {
            std::memcpy(texturePixels_->planes[plane] + static_cast<size_t>(row) * texturePixels_->strides[plane],
                        picture.Plane(plane) + static_cast<size_t>(row) * picture.BytesPerRow(plane), rowBytes);
        }
    }
    GpuTexture *luma = nullptr;
    GpuTexture *chroma = nullptr;
    int32_t status = textureCache_->CreateTextureFromImage(*texturePixels_, 0, kGpuTextureR8, width, height, &luma);
    if (status != 0) {
        VME_TRACE(kTraceModule, kTraceError, -1, "Error CVMetalTextureCacheCreateTextureFromImage0 failed:%d", status);
        return;
    }
    status = textureCache_->CreateTextureFromImage(*texturePixels_, 1, kGpuTextureRG8, width / 2, height / 2, &chroma);
    if (status != 0) {
        VME_TRACE(kTraceModule, kTraceError, -1, "Error CVMetalTextureCacheCreateTextureFromImage1 failed:%d", status);
        textureCache_->ReleaseTexture(luma);
        return;
    }
    PlatformObjectArray textures(2);
    textures.Append(luma);
    textures.Append(chroma);
    PixelBufferFrame frame;
    frame.pixelBuffer = texturePixels_;
    frame.imageType = kPixelBufferNV12;
    frame.width = width;
    frame.height = height;
    frame.captureTime = record.renderTimeMs;
    frame.textures = &textures;
    if (callback_ != nullptr) {
        (void)callback_->DecodedPixelBuffer(frame);
    }
    textureCache_->ReleaseTexture(luma);
    textureCache_->ReleaseTexture(chroma);
    VME_TRACE(kTraceModule, kTraceInfo, -1, "dec success");
}

}  // namespace vme_engine
