// The JPEG encoder over libjpeg: an I420 picture written, band by band, into
// the JPEG file named beforehand.
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "support/securec.h"
#include "video_engine/common/jpeg_coder.h"
#include "video_engine/common/jpeg_support.h"
#include "video_engine/common/trace.h"

namespace vme_engine {
namespace {

constexpr int kBandRows = 16;
constexpr size_t kFileNameMax = 256;

// Row pointers of one 16-row band, clamped to the last row of each plane.
// With a width that is not a multiple of 16 libjpeg reads whole blocks past
// the row end, so the band is copied into padded rows (last sample repeated).
class BandFeeder {
public:
    BandFeeder(const uint8_t *picture, uint32_t width, uint32_t height)
        : picture_(picture), width_(width), height_(height), chromaWidth_(width / 2),
          paddedWidth_((width + 15) / 16 * 16), padded_(width % 16 != 0)
    {
        if (padded_) {
            rows_.resize(static_cast<size_t>(paddedWidth_) * kBandRows * 2);
        }
    }

    // Fills the Y, U and V row pointers for the band starting at row start.
    void Fill(uint32_t start, JSAMPROW *y, JSAMPROW *u, JSAMPROW *v)
    {
        const size_t lumaSize = static_cast<size_t>(width_) * height_;
        const uint8_t *uPlane = picture_ + lumaSize;
        const uint8_t *vPlane = uPlane + lumaSize / 4;
        const uint32_t lastChromaRow = (height_ - 1) / 2;
        for (uint32_t i = 0; i < kBandRows; ++i) {
            const uint32_t row = std::min(start + i, height_ - 1);
            y[i] = Row(picture_ + static_cast<size_t>(width_) * row, width_, i * paddedWidth_, paddedWidth_);
            if (i % 2 == 0) {
                const uint32_t chromaRow = std::min((start + i) / 2, lastChromaRow);
                const size_t offset = static_cast<size_t>(chromaWidth_) * chromaRow;
                const size_t base = static_cast<size_t>(kBandRows) * paddedWidth_;
                const size_t half = paddedWidth_ / 2;
                u[i / 2] = Row(uPlane + offset, chromaWidth_, base + (i / 2) * half, half);
                v[i / 2] = Row(vPlane + offset, chromaWidth_, base + (kBandRows / 2 + i / 2) * half, half);
            }
        }
    }

private:
    JSAMPROW Row(const uint8_t *source, uint32_t length, size_t slot, size_t slotLength)
    {
        if (!padded_) {
            return const_cast<JSAMPROW>(source);
        }
        uint8_t *target = rows_.data() + slot;
        memcpy(target, source, length);
        memset(target + length, source[length - 1], slotLength - length);
        return target;
    }

    const uint8_t *picture_;
    uint32_t width_;
    uint32_t height_;
    uint32_t chromaWidth_;
    uint32_t paddedWidth_;
    bool padded_;
    std::vector<uint8_t> rows_;
};

}  // namespace

JpegEncoder::JpegEncoder() : compress_(new jpeg_compress_struct())
{
    (void)SetFileName("Snapshot.jpg");
}

JpegEncoder::~JpegEncoder()
{
    delete compress_;
}

int32_t JpegEncoder::SetFileName(const char *fileName)
{
    if (fileName == nullptr) {
        return -4;
    }
    const size_t length = strnlen(fileName, kFileNameMax);
    memcpy(fileName_, fileName, length);
    fileName_[length] = '\0';
    return 0;
}

int32_t JpegEncoder::Encode(RawImage &image)
{
    const uint32_t width = image._width;
    const uint32_t height = image._height;
    // Two rows and columns at least, so that every plane has one sample.
    if (image._buffer == nullptr || image._size == 0 || width < 2 || height < 2) {
        return -1;
    }
    const uint64_t pictureSize = static_cast<uint64_t>(width) * height * 3 / 2;
    if (pictureSize > image._size) {
        return -1;
    }
    BandFeeder feeder(image._buffer, width, height);

    JpegErrorJump error;
    compress_->err = JpegErrorJumpInstall(error);
    output_ = nullptr;
    outputSize_ = 0;
    if (setjmp(error.jump) != 0) {
        jpeg_destroy_compress(compress_);
        free(output_);
        output_ = nullptr;
        return -1;
    }
    jpeg_CreateCompress(compress_, JPEG_LIB_VERSION, sizeof(jpeg_compress_struct));
    jpeg_mem_dest(compress_, &output_, &outputSize_);
    compress_->in_color_space = JCS_YCbCr;
    jpeg_set_defaults(compress_);
    compress_->image_width = width;
    compress_->image_height = height;
    compress_->input_components = 3;
    compress_->comp_info[0].h_samp_factor = 2;
    compress_->comp_info[0].v_samp_factor = 2;
    compress_->comp_info[1].h_samp_factor = 1;
    compress_->comp_info[1].v_samp_factor = 1;
    compress_->comp_info[2].h_samp_factor = 1;
    compress_->comp_info[2].v_samp_factor = 1;
    compress_->raw_data_in = TRUE;
    jpeg_start_compress(compress_, TRUE);

    JSAMPROW yRows[kBandRows];
    JSAMPROW uRows[kBandRows / 2];
    JSAMPROW vRows[kBandRows / 2];
    JSAMPARRAY planes[3] = {yRows, uRows, vRows};
    for (uint32_t start = 0; start < height; start += kBandRows) {
        feeder.Fill(start, yRows, uRows, vRows);
        jpeg_write_raw_data(compress_, planes, kBandRows);
    }
    jpeg_finish_compress(compress_);
    jpeg_destroy_compress(compress_);

    int32_t result = 0;
    // The JPEG must fit the buffer the caller provides (_size).
    if (outputSize_ <= image._size) {
        if (memcpy_s(image._buffer, image._size, output_, outputSize_) != 0) {
            VME_TRACE(kTraceArgument, kTraceError, -1, "[ERR] memcpy_s failed!");
            result = -1;
        } else {
            image._size = static_cast<uint32_t>(outputSize_);
        }
    } else {
        result = -1;
    }
    free(output_);
    output_ = nullptr;
    return result;
}

}  // namespace vme_engine
