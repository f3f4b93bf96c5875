// The JPEG decoder over libjpeg: a 4:2:0, 4:2:2 or 4:4:4 picture from memory
// into an I420 picture.
#include <string.h>

#include "video_engine/common/aligned_memory.h"
#include "video_engine/common/jpeg_coder.h"
#include "video_engine/common/jpeg_support.h"
#include "video_engine/common/video_frame.h"

namespace vme_engine {
namespace {

// Largest block the aligned allocator hands out.
constexpr uint64_t kLargestBuffer = 0x7FFFFFEF;

enum class Sampling { k420, k422, k444 };

uint32_t RoundUp(uint32_t value, uint32_t step)
{
    return (value + step - 1) / step * step;
}

// Bytes of the three planes of a w x h picture decoded in this sampling.
uint64_t PlanesSize(Sampling sampling, uint64_t width, uint64_t height)
{
    switch (sampling) {
        case Sampling::k420:
            return width * height * 3 / 2;
        case Sampling::k422:
            return width * height * 2;
        case Sampling::k444:
            return width * height * 3;
    }
    return 0;
}

// The sampling kind of a three-component picture whose chroma components
// are not subsampled themselves; false for any other layout.
bool FindSampling(const jpeg_decompress_struct &decompress, Sampling &sampling)
{
    if (decompress.num_components != 3) {
        return false;
    }
    for (int c = 1; c < 3; ++c) {
        if (decompress.comp_info[c].h_samp_factor != 1 || decompress.comp_info[c].v_samp_factor != 1) {
            return false;
        }
    }
    const int hs = decompress.max_h_samp_factor;
    const int vs = decompress.max_v_samp_factor;
    if (hs == 2 && vs == 2) {
        sampling = Sampling::k420;
    } else if (hs == 2 && vs == 1) {
        sampling = Sampling::k422;
    } else if (hs == 1 && vs == 1) {
        sampling = Sampling::k444;
    } else {
        return false;
    }
    return true;
}

// Whether count input bytes can hold the entropy-coded data of every block
// of the picture. A Huffman-coded sequential block takes two bits at least
// (a DC code and an AC code, one bit or more each), so count bytes code at
// most 4 * count blocks. libjpeg fills the blocks past the end of the data
// with zeros instead of failing, so a few hundred bytes that declare a
// 16384 x 16384 picture would otherwise have it decode (and, for a picture
// coded in several scans, zero and fill a whole-picture coefficient buffer
// of a gigabyte). Arithmetic coding has no such lower bound per block.
bool EntropyDataCanCode(const jpeg_decompress_struct &decompress, uint64_t count)
{
    if (decompress.arith_code) {
        return true;
    }
    uint64_t blocks = 0;
    for (int c = 0; c < decompress.num_components; ++c) {
        const jpeg_component_info &component = decompress.comp_info[c];
        blocks += static_cast<uint64_t>(component.width_in_blocks) * component.height_in_blocks;
    }
    return blocks <= 4 * count;
}

void CopyPlane(const uint8_t *source, uint32_t sourceStride, uint8_t *target, uint32_t width, uint32_t height)
{
    for (uint32_t row = 0; row < height; ++row) {
        memcpy(target + static_cast<size_t>(width) * row, source + static_cast<size_t>(sourceStride) * row, width);
    }
}

// Halves a chroma plane vertically (4:2:2 rows) or in both directions
// (4:4:4), rounding the averages.
void HalveChroma(const uint8_t *source, uint32_t stride, bool both, uint8_t *target, uint32_t width,
                 uint32_t height)
{
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t *upper = source + static_cast<size_t>(stride) * (2 * y);
        const uint8_t *lower = upper + stride;
        uint8_t *out = target + static_cast<size_t>(width) * y;
        for (uint32_t x = 0; x < width; ++x) {
            if (both) {
                out[x] = static_cast<uint8_t>(
                    (upper[2 * x] + upper[2 * x + 1] + lower[2 * x] + lower[2 * x + 1] + 2) >> 2);
            } else {
                out[x] = static_cast<uint8_t>((upper[x] + lower[x] + 1) >> 1);
            }
        }
    }
}

}  // namespace

JpegDecoder::JpegDecoder() : decompress_(new jpeg_decompress_struct()) {}

JpegDecoder::~JpegDecoder()
{
    delete decompress_;
}

int32_t JpegDecoder::Decode(const EncodedImage &input, RawImage &output)
{
    if (input._buffer == nullptr || input._size == 0) {
        return -1;
    }
    JpegErrorJump error;
    decompress_->err = JpegErrorJumpInstall(error);
    working_ = nullptr;
    if (setjmp(error.jump) != 0) {
        jpeg_destroy_decompress(decompress_);
        AlignedFree(working_);
        working_ = nullptr;
        return -1;
    }
    jpeg_CreateDecompress(decompress_, JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct));
    JpegMemorySourceSet(*decompress_, input._buffer, input._size);
    if (jpeg_read_header(decompress_, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(decompress_);
        return -1;
    }
    // The header gives the sampling, the size and the components' blocks:
    // what is refused is refused before libjpeg starts (which, for a
    // picture coded in several scans, reads them all into a buffer of the
    // whole picture) and before anything is allocated.
    Sampling sampling = Sampling::k420;
    if (decompress_->progressive_mode || !FindSampling(*decompress_, sampling)) {
        jpeg_destroy_decompress(decompress_);
        return kJpegUnsupported;
    }

    const uint32_t width = RoundUp(decompress_->image_width, 2);
    const uint32_t height = RoundUp(decompress_->image_height, 2);
    const uint32_t width16 = RoundUp(width, 16);
    const uint32_t height16 = RoundUp(height, 16);
    // Header sizes reach 65535: every size below is worked in 64 bits and
    // refused before any allocation when the allocator cannot give it.
    const uint64_t decodedSize = PlanesSize(sampling, width, height);
    const uint64_t paddedSize = PlanesSize(sampling, width16, height16);
    const uint64_t pictureSize = static_cast<uint64_t>(width) * height * 3 / 2;
    if (paddedSize > kLargestBuffer || !EntropyDataCanCode(*decompress_, input._size)) {
        jpeg_destroy_decompress(decompress_);
        return -1;
    }
    if (output._buffer != nullptr && output._size < decodedSize) {
        AlignedFree(output._buffer);
        output._buffer = nullptr;
        output._size = 0;
    }
    if (output._buffer == nullptr) {
        output._buffer = static_cast<uint8_t *>(AlignedMalloc(decodedSize));
        if (output._buffer == nullptr) {
            jpeg_destroy_decompress(decompress_);
            return -1;
        }
        output._size = static_cast<uint32_t>(decodedSize);
    }
    uint8_t *planes = output._buffer;
    if (paddedSize > decodedSize) {
        working_ = static_cast<uint8_t *>(AlignedMalloc(paddedSize));
        if (working_ == nullptr) {
            jpeg_destroy_decompress(decompress_);
            return -1;
        }
        planes = working_;
    }
    decompress_->raw_data_out = TRUE;
    if (!jpeg_start_decompress(decompress_)) {
        jpeg_destroy_decompress(decompress_);
        AlignedFree(working_);
        working_ = nullptr;
        return -1;
    }

    const uint32_t chromaStride = (sampling == Sampling::k444) ? width16 : width16 / 2;
    const uint32_t chromaRows = (sampling == Sampling::k420) ? height16 / 2 : height16;
    uint8_t *const yPlane = planes;
    uint8_t *const uPlane = yPlane + static_cast<size_t>(width16) * height16;
    uint8_t *const vPlane = uPlane + static_cast<size_t>(chromaStride) * chromaRows;
    const uint32_t lumaBand = (sampling == Sampling::k420) ? 16 : 8;
    JSAMPROW yRows[16];
    JSAMPROW uRows[8];
    JSAMPROW vRows[8];
    JSAMPARRAY rows[3] = {yRows, uRows, vRows};
    while (decompress_->output_scanline < decompress_->output_height) {
        const uint32_t start = decompress_->output_scanline;
        for (uint32_t i = 0; i < lumaBand; ++i) {
            yRows[i] = yPlane + static_cast<size_t>(width16) * (start + i);
        }
        const uint32_t chromaStart = (sampling == Sampling::k420) ? start / 2 : start;
        for (uint32_t i = 0; i < 8; ++i) {
            uRows[i] = uPlane + static_cast<size_t>(chromaStride) * (chromaStart + i);
            vRows[i] = vPlane + static_cast<size_t>(chromaStride) * (chromaStart + i);
        }
        if (jpeg_read_raw_data(decompress_, rows, lumaBand) == 0) {
            jpeg_abort(reinterpret_cast<j_common_ptr>(decompress_));
            jpeg_destroy_decompress(decompress_);
            AlignedFree(working_);
            working_ = nullptr;
            return -1;
        }
    }

    const uint32_t halfWidth = width / 2;
    const uint32_t halfHeight = height / 2;
    const size_t lumaSize = static_cast<size_t>(width) * height;
    const size_t chromaSize = static_cast<size_t>(halfWidth) * halfHeight;
    if (sampling == Sampling::k420) {
        if (working_ != nullptr) {
            CopyPlane(yPlane, width16, output._buffer, width, height);
            CopyPlane(uPlane, chromaStride, output._buffer + lumaSize, halfWidth, halfHeight);
            CopyPlane(vPlane, chromaStride, output._buffer + lumaSize + chromaSize, halfWidth, halfHeight);
        }
    } else {
        uint8_t *picture = static_cast<uint8_t *>(AlignedMalloc(pictureSize));
        if (picture == nullptr) {
            jpeg_destroy_decompress(decompress_);
            AlignedFree(working_);
            working_ = nullptr;
            return -1;
        }
        const bool both = (sampling == Sampling::k444);
        CopyPlane(yPlane, width16, picture, width, height);
        HalveChroma(uPlane, chromaStride, both, picture + lumaSize, halfWidth, halfHeight);
        HalveChroma(vPlane, chromaStride, both, picture + lumaSize + chromaSize, halfWidth, halfHeight);
        AlignedFree(output._buffer);
        output._buffer = picture;
        output._size = static_cast<uint32_t>(pictureSize);
    }
    AlignedFree(working_);
    working_ = nullptr;

    output._width = width;
    output._height = height;
    output._length = static_cast<uint32_t>(pictureSize);
    output._timeStamp = input._timeStamp;
    (void)jpeg_finish_decompress(decompress_);
    jpeg_destroy_decompress(decompress_);
    return 0;
}

int32_t DecodeJpegIntoFrame(const uint8_t *buffer, size_t count, VideoFrame &frame)
{
    if (count > UINT32_MAX) {
        return -1;
    }
    EncodedImage input;
    input._buffer = const_cast<uint8_t *>(buffer);
    input._size = static_cast<uint32_t>(count);
    input._length = static_cast<uint32_t>(count);
    RawImage output;
    JpegDecoder decoder;
    const int32_t result = decoder.Decode(input, output);
    if (result != 0) {
        AlignedFree(output._buffer);
        if (result == kJpegUnsupported) {
            uint8_t *none = nullptr;
            uint32_t noLength = 0;
            uint32_t noSize = 0;
            frame.Swap(none, noLength, noSize);
            AlignedFree(none);
            frame.SetWidth(0);
            frame.SetHeight(0);
        }
        return result;
    }
    uint8_t *picture = output._buffer;
    uint32_t length = output._length;
    uint32_t size = output._length;
    frame.Swap(picture, length, size);
    AlignedFree(picture);
    frame.SetWidth(output._width);
    frame.SetHeight(output._height);
    return 0;
}

}  // namespace vme_engine
