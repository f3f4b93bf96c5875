// Pixel-buffer frames: conversions between pixel buffers and I420 memory,
// and the plane textures of the buffers a frame makes.
#include "video_engine/common/pixel_buffer_frame.h"

#include <vector>

#include <libyuv/convert.h>
#include <libyuv/convert_from_argb.h>
#include <libyuv/planar_functions.h>

#include "support/securec.h"
#include "video_engine/common/colour_convert.h"
#include "video_engine/common/trace.h"
#include "video_engine/common/video_types.h"

namespace vme_engine {
namespace {

// Moves pictures between pixel buffers, packed I420 memory and plane textures on behalf of a
// frame. ConvertNormalBuffer2PixelBufferFrame goes inwards: it checks the input, makes or reuses
// createdPixelBuffer_, fills it under its lock, points pixelBuffer at it and loads the textures.
// Two methods go outwards, one from the pixel buffer's memory through libyuv and one from the
// textures through a GPU read-back. The frame frees what it created, and the textures have to go
// before the cache that made them.
constexpr int kKeyError = kTraceKeyLogFlag | kTraceError;

// Bytes of an I420 frame in the engine's layout (chroma w / 2 x h / 2).
uint64_t I420Bytes(uint32_t width, uint32_t height)
{
    // Widened to 64 bits before multiplying, so that large sizes do not wrap in the capacity
    // checks. Odd sizes round the chroma down: 5x3 gives 15 + 2 x 2 x 1 = 19.
    return static_cast<uint64_t>(width) * height + 2ULL * (width / 2) * (height / 2);
}

bool IsNV12(uint32_t format)
{
    return format == kPixelFormatNV12Video || format == kPixelFormatNV12Full;
}

// Clears a plane to value and copies rows of rowBytes into it.
int32_t CopyRows(const uint8_t *from, uint32_t fromStride, const CpuPixelBuffer &to, uint32_t plane,
                 uint32_t rowBytes, uint32_t rows, int value, const char *plane_name)
{
    uint8_t *dst = to.planes[plane];
    const size_t planeBytes = CpuPixelBufferPlaneBytes(to, plane);
    // A plane without padding is copied as one block. This path ignores fromStride, so it relies
    // on a packed source (fromStride equal to rowBytes), which the calls in FillI420 and FillNV12
    // pass.
    if (to.strides[plane] == rowBytes && rows == to.planeHeights[plane]) {
        const int err = memcpy_s(dst, planeBytes, from, static_cast<size_t>(rowBytes) * rows);
        if (err != 0) {
            VME_TRACE(kTraceArgument, kTraceError, 0, "%s memcpy_s error : %d", plane_name, err);
        }
        return err;
    }
    // The clear gives a defined value to the padding and to rows below the picture, so it has to
    // come before the copy.
    int err = memset_s(dst, planeBytes, value, planeBytes);
    if (err != 0) {
        VME_TRACE(kTraceArgument, kTraceError, 0, "%s memset_s error : %d", plane_name, err);
        return err;
    }
    for (uint32_t r = 0; r < rows; ++r) {
        err = memcpy_s(dst + static_cast<size_t>(r) * to.strides[plane], to.strides[plane],
                       from + static_cast<size_t>(r) * fromStride, rowBytes);
        if (err != 0) {
            VME_TRACE(kTraceArgument, kTraceError, 0, "%s memcpy_s error : %d", plane_name, err);
            return err;
        }
    }
    return 0;
}

}  // namespace

// Copies the pixelBuffer pointer and the listed fields. The created buffer, the textures, their
// cache and the owning flag are left out, since both destructors would otherwise free the same
// objects. The pixel buffer must stay alive while the copy uses it.
PixelBufferFrame::PixelBufferFrame(const PixelBufferFrame &other)
    : pixelBuffer(other.pixelBuffer),
      imageType(other.imageType),
      width(other.width),
      height(other.height),
      captureTime(other.captureTime),
      rotation(other.rotation),
      extra(other.extra)
{
}

PixelBufferFrame::~PixelBufferFrame()
{
    // The created buffer is excluded because it is released below through createdPixelBuffer_;
    // releasing it here as well would give it up twice.
    if ((ownsPixelBuffer & 1U) != 0 && pixelBuffer != createdPixelBuffer_) {
        CpuPixelBufferRelease(pixelBuffer);
    }
    ReleaseTextures();
    delete textureCache_;
    CpuPixelBufferRelease(createdPixelBuffer_);
}

int32_t PixelBufferFrame::convertPixelBufferRefToRawTypeBuffer(uint8_t *destination, size_t capacity, int32_t flag)
{
    if (destination == nullptr || pixelBuffer == nullptr) {
        return -1;
    }
    const int32_t locked = CpuPixelBufferLock(pixelBuffer);
    if (locked != 0) {
        VME_TRACE(kTraceModule, kKeyError, -1, "pixelBuffer lock failed res = %d", locked);
        return -1;
    }
    const CpuPixelBuffer &b = *pixelBuffer;
    const bool known = b.format == kPixelFormatBGRA || b.format == kPixelFormatI420 || IsNV12(b.format);
    int32_t result = 0;
    // A format outside the four known ones, or a non-zero flag, returns 0 with destination
    // untouched.
    if (flag == 0 && known) {
        const uint32_t w = b.width;
        const uint32_t h = b.height;
        const int iw = static_cast<int>(w);
        const int ih = static_cast<int>(h);
        // Odd sizes are refused: libyuv rounds chroma up, while this layout has room for w / 2 by
        // h / 2 samples only. A 4x2 picture needs 8 + 2 x 2 x 1 = 12 bytes, so a capacity of 11
        // fails. Going by planeCount, the second plane test looks at the last plane of whichever
        // format this is.
        if (w == 0 || h == 0 || (w & 1U) != 0 || (h & 1U) != 0 || I420Bytes(w, h) > capacity ||
            b.planes[0] == nullptr || b.planes[b.planeCount - 1] == nullptr) {
            VME_TRACE(kTraceArgument, kTraceError, -1, "cannot convert a %ux%u pixel buffer into %zu bytes", w, h,
                      capacity);
            result = -1;
        } else {
            uint8_t *y = destination;
            uint8_t *u = destination + I420UOffset(w, h);
            uint8_t *v = destination + I420VOffset(w, h);
            const int cw = iw / 2;
            if (b.format == kPixelFormatBGRA) {
                result = libyuv::ARGBToI420(b.planes[0], static_cast<int>(b.strides[0]), y, iw, u, cw, v, cw, iw, ih);
            } else if (b.format == kPixelFormatI420) {
                result = libyuv::I420Copy(b.planes[0], static_cast<int>(b.strides[0]), b.planes[1],
                                          static_cast<int>(b.strides[1]), b.planes[2], static_cast<int>(b.strides[2]),
                                          y, iw, u, cw, v, cw, iw, ih);
            } else {
                result = libyuv::NV12ToI420(b.planes[0], static_cast<int>(b.strides[0]), b.planes[1],
                                            static_cast<int>(b.strides[1]), y, iw, u, cw, v, cw, iw, ih);
            }
            result = result == 0 ? 0 : -1;
        }
    }
    (void)CpuPixelBufferUnlock(pixelBuffer);
    return result;
}

// Reads an NV12 frame back from its textures, not from pixelBuffer, and converts it to I420 with
// the frame's rotation applied.
int32_t PixelBufferFrame::ConvertToRawBuffer(uint8_t *destination, size_t capacity, int32_t flag)
{
    if (destination == nullptr) {
        return -1;
    }
    if (imageType == kPixelBufferBGRA && flag == 0) {
        return -1;
    }
    // Only NV12 with flag 0 is converted. BGRA with flag 0 is refused above, and the remaining
    // combinations return 0 without writing to destination.
    if (imageType != kPixelBufferNV12 || flag != 0) {
        return 0;
    }
    GpuTexture *luma = textures != nullptr ? textures->At(0) : nullptr;
    GpuTexture *chroma = textures != nullptr ? textures->At(1) : nullptr;
    const uint32_t w = width;
    const uint32_t h = height;
    // The textures may be larger than the frame but not smaller. The capacity test also holds for
    // a quarter turn, because an I420 picture of w x h takes as many bytes as one of h x w.
    if (luma == nullptr || chroma == nullptr || w == 0 || h == 0 || (w & 1U) != 0 || (h & 1U) != 0 ||
        luma->width < w || luma->height < h || chroma->width < w / 2 || chroma->height < h / 2 ||
        luma->format != kGpuTextureR8 || chroma->format != kGpuTextureRG8 || I420Bytes(w, h) > capacity) {
        VME_TRACE(kTraceModule, kTraceError, -1, "texture frame %ux%u cannot be read into %zu bytes", w, h, capacity);
        return -1;
    }
    const size_t lumaBytes = static_cast<size_t>(w) * h;
    // Luma rows followed by interleaved chroma at half the size: 4x2 takes 8 + 4 = 12 bytes. The
    // halving is exact since both sides are even.
    std::vector<uint8_t> nv12(lumaBytes + lumaBytes / 2);
    // Only the frame's own area of each texture is read.
    GpuTexture lumaArea = *luma;
    lumaArea.width = w;
    lumaArea.height = h;
    GpuTexture chromaArea = *chroma;
    chromaArea.width = w / 2;
    chromaArea.height = h / 2;
    // The row pitch is w for both reads: a luma row has w texels of one byte, a chroma row w / 2
    // texels of two.
    if (GpuReadTexture(lumaArea, nv12.data(), w, lumaBytes) != 0 ||
        GpuReadTexture(chromaArea, nv12.data() + lumaBytes, w, lumaBytes / 2) != 0) {
        VME_TRACE(kTraceModule, kTraceError, -1, "reading the textures back failed");
        return -1;
    }
    // 270, like any angle other than 0, 90 and 180, becomes -90.
    const int turn = rotation == 0 ? 0 : (rotation == 90 ? 90 : (rotation == 180 ? 180 : -90));
    return ConvertToI420(kNV12, nv12.data(), w, h, destination, 0, turn, static_cast<uint32_t>(nv12.size()));
}

int32_t PixelBufferFrame::ConvertNormalBuffer2PixelBufferFrame(const uint8_t *data, size_t size, int32_t sourceType,
                                                               int32_t width, int32_t height,
                                                               int32_t destinationType)
{
    if (data == nullptr) {
        VME_TRACE(kTraceModule, kKeyError, -1, "normalBuffer is nullptr");
        return -1;
    }
    if (sourceType != kPixelBufferI420 ||
        (destinationType != kPixelBufferI420 && destinationType != kPixelBufferNV12)) {
        VME_TRACE(kTraceModule, kKeyError, -1,
                  "current only support i420 to other pixel buffer, sourceImageType = %d, destImageType = %d",
                  sourceType, destinationType);
        return -1;
    }
    if (width < 1 || height < 1) {
        VME_TRACE(kTraceModule, kKeyError, -1, "param is wrong ,width = %d, height = %d", width, height);
        return -1;
    }
    const uint32_t w = static_cast<uint32_t>(width);
    const uint32_t h = static_cast<uint32_t>(height);
    if (I420Bytes(w, h) > size) {
        VME_TRACE(kTraceModule, kKeyError, -1, "normalBuffer of %zu bytes is short for %dx%d", size, width, height);
        return -1;
    }
    // Pictures that keep one size and type reuse the buffer and its textures; a change of either
    // makes them anew.
    if (createdPixelBuffer_ == nullptr || w != this->width || h != this->height || destinationType != imageType) {
        // The textures belong to the old buffer's planes and size.
        ReleaseTextures();
        // Cleared before the release, so that a failed create does not leave pixelBuffer pointing
        // at the old buffer.
        if (pixelBuffer == createdPixelBuffer_) {
            pixelBuffer = nullptr;
        }
        CpuPixelBufferRelease(createdPixelBuffer_);
        createdPixelBuffer_ = nullptr;
        const uint32_t format = destinationType == kPixelBufferNV12 ? kPixelFormatNV12Full : kPixelFormatI420;
        const int32_t created = CpuPixelBufferCreate(w, h, format, &createdPixelBuffer_);
        if (created != 0) {
            VME_TRACE(kTraceModule, kKeyError, -1, "CVPixelBufferCreate failed, result = %d", created);
            return -1;
        }
    }
    // Set before filling, because the Fill methods take the size from the members and
    // SetUpTextures takes the layout from imageType.
    this->width = w;
    this->height = h;
    imageType = destinationType;
    const int32_t locked = CpuPixelBufferLock(createdPixelBuffer_);
    if (locked != 0) {
        VME_TRACE(kTraceModule, kKeyError, -1, "pixelBuffer lock failed res = %d", locked);
        return -1;
    }
    const int32_t filled = destinationType == kPixelBufferNV12 ? FillNV12(data) : FillI420(data);
    (void)CpuPixelBufferUnlock(createdPixelBuffer_);
    if (filled != 0) {
        return filled;
    }
    // A pixel buffer the frame owned is replaced, not lost.
    if ((ownsPixelBuffer & 1U) != 0 && pixelBuffer != nullptr && pixelBuffer != createdPixelBuffer_) {
        CpuPixelBufferRelease(pixelBuffer);
    }
    ownsPixelBuffer = 0;
    pixelBuffer = createdPixelBuffer_;
    // Nulled first so that a failure in SetUpTextures leaves no list instead of an old one. The
    // conversion still returns 0 then, so users of textures must test for null.
    textures = nullptr;
    SetUpTextures();
    return 0;
}

int32_t PixelBufferFrame::FillI420(const uint8_t *data)
{
    const CpuPixelBuffer &b = *createdPixelBuffer_;
    const uint32_t w = width;
    const uint32_t h = height;
    // Padding gets 0 for luma and 128, the neutral value, for chroma, so that it carries no
    // colour. The first plane that fails ends the work.
    int32_t err = CopyRows(data, w, b, 0, w, h, 0, "yDestPlane");
    if (err == 0) {
        err = CopyRows(data + I420UOffset(w, h), w / 2, b, 1, w / 2, h / 2, 128, "uDestPlane");
    }
    if (err == 0) {
        err = CopyRows(data + I420VOffset(w, h), w / 2, b, 2, w / 2, h / 2, 128, "vDestPlane");
    }
    return err;
}

int32_t PixelBufferFrame::FillNV12(const uint8_t *data)
{
    const CpuPixelBuffer &b = *createdPixelBuffer_;
    const uint32_t w = width;
    const uint32_t h = height;
    const int32_t err = CopyRows(data, w, b, 0, w, h, 0, "yDestPlane");
    if (err != 0) {
        return err;
    }
    const uint32_t cw = w / 2;
    const uint32_t ch = h / 2;
    // The clear is skipped when merging overwrites the whole plane. For a width of 6, cw is 3 and
    // a merged row has 6 bytes; with a stride of 16 the other 10 stay at 128.
    if (b.strides[1] != cw * 2 || ch != b.planeHeights[1]) {
        const size_t planeBytes = CpuPixelBufferPlaneBytes(b, 1);
        const int cleared = memset_s(b.planes[1], planeBytes, 128, planeBytes);
        if (cleared != 0) {
            VME_TRACE(kTraceArgument, kTraceError, 0, "uvDestPlane memset_s error : %d", cleared);
            return cleared;
        }
    }
    // A width or height of 1 passes the caller's checks but has no chroma samples, so there is
    // nothing to merge.
    if (cw > 0 && ch > 0) {
        libyuv::MergeUVPlane(data + I420UOffset(w, h), static_cast<int>(cw), data + I420VOffset(w, h),
                             static_cast<int>(cw), b.planes[1], static_cast<int>(b.strides[1]), static_cast<int>(cw),
                             static_cast<int>(ch));
    }
    return 0;
}

void PixelBufferFrame::SetUpTextures()
{
    if (textureCache_ == nullptr) {
        textureCache_ = GpuTextureCache::Create();
        if (textureCache_ == nullptr) {
            VME_TRACE(kTraceModule, kTraceError, 0, "CVMetalTextureCacheCreate failed: %d", -1);
            return;
        }
    }
    const CpuPixelBuffer &b = *createdPixelBuffer_;
    const bool planar = imageType == kPixelBufferI420;
    // The slots point at the members, so that the loop stores new textures straight into the
    // frame. NV12 has no third slot, and a planes value of 2 keeps the loop away from the null.
    GpuTexture **slots[3] = {planar ? &yTexture_ : &lumaTexture_, planar ? &uTexture_ : &chromaTexture_,
                             planar ? &vTexture_ : nullptr};
    const uint32_t formats[3] = {kGpuTextureR8, planar ? kGpuTextureR8 : kGpuTextureRG8, kGpuTextureR8};
    const uint32_t planes = planar ? 3 : 2;
    // Marks the textures made in this call: a failure undoes just these, while refreshed ones stay
    // with the frame.
    bool made[3] = {false, false, false};
    for (uint32_t p = 0; p < planes; ++p) {
        GpuTexture *&texture = *slots[p];
        // The texture is a copy of the plane here, so an existing one is
        // loaded again with the new picture.
        int32_t result = 0;
        if (texture != nullptr) {
            result = textureCache_->Refresh(*texture);
        } else {
            result = textureCache_->CreateTextureFromImage(b, p, formats[p], b.planeWidths[p], b.planeHeights[p],
                                                           &texture);
            made[p] = result == 0;
        }
        if (result != 0) {
            VME_TRACE(kTraceModule, kTraceError, 0, "Error CVMetalTextureCacheCreateTextureFromImage%u failed:%d", p,
                      result);
            for (uint32_t q = 0; q < p; ++q) {
                if (made[q]) {
                    textureCache_->ReleaseTexture(*slots[q]);
                    *slots[q] = nullptr;
                }
            }
            return;
        }
    }
    // The list is rebuilt on each successful pass. The caller has already set textures to null, so
    // deleting the old list leaves that member pointing at nothing stale.
    delete ownTextures_;
    ownTextures_ = new PlatformObjectArray(static_cast<int32_t>(planes));
    for (uint32_t p = 0; p < planes; ++p) {
        ownTextures_->Append(*slots[p]);
    }
    textures = ownTextures_;
}

void PixelBufferFrame::ReleaseTextures()
{
    GpuTexture **all[5] = {&lumaTexture_, &chromaTexture_, &yTexture_, &uTexture_, &vTexture_};
    for (GpuTexture **texture : all) {
        if (*texture != nullptr && textureCache_ != nullptr) {
            textureCache_->ReleaseTexture(*texture);
        }
        *texture = nullptr;
    }
    // A list that came from elsewhere is left in place; only the frame's own would dangle after
    // the delete.
    if (textures == ownTextures_) {
        textures = nullptr;
    }
    delete ownTextures_;
    ownTextures_ = nullptr;
}

}  // namespace vme_engine
