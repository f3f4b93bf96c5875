// The H.264 decoder over the platform's hardware decompression session
// (HardDecoderDriver, as the H.265 one).
#include "video_engine/coding/codecs/hw/h264_hard_decoder.h"

#include <cstring>

#include "video_engine/common/cpu_pixel_buffer.h"
#include "video_engine/common/gpu_texture.h"
#include "video_engine/common/metal_device.h"
#include "video_engine/common/pixel_buffer_frame.h"
#include "video_engine/common/platform_object_array.h"
#include "video_engine/common/critical_section_wrapper.h"
#include "video_engine/common/trace.h"

namespace vme_engine {

// Builds a decompression session from each key frame's parameter sets and feeds it the access
// units as length-prefixed NAL units. Decode hands the converted bytes in avcc_ to the session
// together with a heap-allocated FrameRecord, and the session calls DidDecompress before
// DecodeFrame returns. From there a picture goes to callback_ either as I420 through Deliver or as
// two textures through DeliverTextures. Both of these hold lock_, which also keeps Release from
// freeing their buffers in mid-use. Until a key frame has started a session, other frames have
// nothing to be decoded with.
H264HardDecoderDriver::H264HardDecoderDriver() : HardDecoderDriver(DidDecompress, this) {}

H264HardDecoderDriver::~H264HardDecoderDriver()
{
    (void)Release();
}

// The settings are not needed here, because the session is created in Decode from the stream's own
// SPS and PPS.
int32_t H264HardDecoderDriver::InitDecode(const VideoCodec &, int32_t)
{
    return 0;
}

// After this the stream must resume with a key frame that brings both sets, as the remembered ones
// are cleared. The pointers are nulled so that a second call, such as the destructor's, does not
// free them again and DeliverTextures creates them anew.
int32_t H264HardDecoderDriver::Release()
{
    CriticalSectionScope hold(lock_);
    ReleaseSession();
    avcc_.shrink_to_fit();
    sps_.clear();
    pps_.clear();
    delete textureCache_;
    textureCache_ = nullptr;
    CpuPixelBufferRelease(texturePixels_);
    texturePixels_ = nullptr;
    return 0;
}

int32_t H264HardDecoderDriver::Decode(const EncodedImage &image, DecoderOutputInfo &, uint32_t, const void *,
                                      int64_t renderTimeMs, uint32_t)
{
    VME_TRACE(kTraceModule, kTraceInfo, -1, "vldecode frame:%u", image._timeStamp);
    const uint8_t *input = nullptr;
    AnnexBConversion converted{};
    int32_t answer = 0;
    if (!ConvertAccessUnit(image, 2, "264", &input, converted, &answer)) {
        return answer;
    }
    if (image._frameType == kKeyFrame) {
        const uint8_t *sps = input + converted.setOffset[0];
        const uint8_t *pps = input + converted.setOffset[1];
        // A set is replaced only when the access unit carries one and the low five bits of its
        // first byte give the right NAL type: 0x67 & 0x1F is 7 (SPS), 0x68 & 0x1F is 8 (PPS).
        // Otherwise the set of an earlier key frame stays in use.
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
        if (!StartSession(std::move(format))) {
            return -1;
        }
        // Parameter sets alone: the session is ready, nothing to decode.
        if (converted.outLength == 0) {
            return 0;
        }
    }
    // This value stands when there is no session, so a delta frame ahead of the first key frame
    // ends in SubmissionFailed.
    int32_t status = kHwStatusInvalidSession;
    if (session_) {
        // DidDecompress deletes the record when it is called; the delete below covers a failed
        // submission. This relies on a failing DecodeFrame not having called the handler, or the
        // record would be deleted twice.
        auto *record = new FrameRecord{image._timeStamp, renderTimeMs};
        status = session_->DecodeFrame(avcc_.data(), converted.outLength, record);
        if (status != kHwStatusOk) {
            delete record;
        }
    }
    // Success means the sample was accepted. A picture that DidDecompress or Deliver drops
    // afterwards still gives 0, since neither reports back.
    if (status == kHwStatusOk) {
        return 0;
    }
    return SubmissionFailed(status);
}

void H264HardDecoderDriver::DidDecompress(void *driverRef, void *frameRef, int32_t status, uint32_t,
                                          const std::shared_ptr<HwPixelBuffer> &picture)
{
    auto *driver = static_cast<H264HardDecoderDriver *>(driverRef);
    auto *record = static_cast<FrameRecord *>(frameRef);
    // The record is copied and deleted before the first early return, so that no path out of the
    // handler leaks it.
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
    // The path is chosen anew for each picture, so it can change in mid-stream. Textures need the
    // flow enabled, no render hook and a Metal device; optimisedFlow_ only serves to trace a
    // change once.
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
    // I420 takes 12 bits a pixel: 1280 x 720 gives 1382400 bytes.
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
    // The time stamp is already stored at this point, so a green or grey picture updates the
    // fields but never reaches the callback.
    lastGreenOrGrey_ = GreenOrGreyFrame(decodedImage_._buffer, decodedImage_._length);
    if (lastGreenOrGrey_ != 0) {
        VME_TRACE(kTraceModule, kTraceError, -1, "The frame is green or gray (%d)!!!!  _timeStamp:%u",
                  lastGreenOrGrey_, record.timeStamp);
        return;
    }
    // The callback runs with lock_ held, which keeps decodedImage_ unchanged while it is being
    // read.
    if (callback_ != nullptr) {
        (void)callback_->Decoded(decodedImage_);
    }
    VME_TRACE(kTraceModule, kTraceInfo, -1, "dec success");
}

void H264HardDecoderDriver::DeliverTextures(const FrameRecord &record, const HwPixelBuffer &picture)
{
    CriticalSectionScope hold(lock_);
    // The cache is made on first use. If that fails, this picture is dropped and the next one
    // tries again.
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
        // Nulled before the create call, so that a failure leaves no dangling pointer and the next
        // picture allocates again.
        texturePixels_ = nullptr;
        if (CpuPixelBufferCreate(width, height, kPixelFormatNV12Full, &texturePixels_) != 0) {
            return;
        }
    }
    for (uint32_t plane = 0; plane < 2; ++plane) {
        // Chroma rows hold interleaved byte pairs, so an odd width is rounded up: width 5 gives 6
        // bytes, or three pairs.
        const uint32_t rowBytes = plane == 0 ? width : (width + 1) / 2 * 2;
        // Rows are copied one at a time because the two buffers may have different strides, and
        // the smaller row count bounds the loop.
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
        // The luma texture already exists here and has to be given back before leaving.
        textureCache_->ReleaseTexture(luma);
        return;
    }
    PlatformObjectArray textures(2);
    textures.Append(luma);
    textures.Append(chroma);
    PixelBufferFrame frame;
    // The frame only borrows this buffer: the next picture of the same size overwrites it, and the
    // textures are released as soon as the callback returns.
    frame.pixelBuffer = texturePixels_;
    frame.imageType = kPixelBufferNV12;
    frame.width = width;
    frame.height = height;
    // The capture time field carries the render time that was passed to Decode.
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
