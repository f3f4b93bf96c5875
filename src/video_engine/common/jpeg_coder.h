// JPEG snapshots and JPEG/MJPEG decoding of the video engine over libjpeg's
// raw-data interface: I420 in, baseline 4:2:0 JPEG out; 4:2:0, 4:2:2 and
// 4:4:4 JPEG in, I420 out.
#ifndef DODADA_VIDEO_ENGINE_COMMON_JPEG_CODER_H
#define DODADA_VIDEO_ENGINE_COMMON_JPEG_CODER_H

#include <stddef.h>
#include <stdint.h>

#include "video_engine/common/video_images.h"

struct jpeg_compress_struct;
struct jpeg_decompress_struct;

namespace vme_engine {

class VideoFrame;

// Results of the decoder beyond 0 and -1.
constexpr int32_t kJpegUnsupported = -2;

class JpegEncoder {
public:
    JpegEncoder();
    ~JpegEncoder();
    JpegEncoder(const JpegEncoder &) = delete;
    JpegEncoder &operator=(const JpegEncoder &) = delete;

    // -4 for a null name; else keeps at most 256 characters and returns 0.
    int32_t SetFileName(const char *fileName);
    const char *FileName() const { return fileName_; }

    // Compresses the I420 picture in image (at least w x h x 3 / 2 bytes of
    // capacity in _size) with libjpeg's default quality and writes the JPEG
    // over the picture, its length into _size. 0; -1 on bad input, a libjpeg
    // failure or a JPEG longer than the capacity.
    int32_t Encode(RawImage &image);

private:
    jpeg_compress_struct *compress_;
    char fileName_[257];
    // libjpeg's growing output buffer of the running call (kept outside the
    // stack so that the error return can release it).
    unsigned char *output_ = nullptr;
    unsigned long outputSize_ = 0;
};

class JpegDecoder {
public:
    JpegDecoder();
    ~JpegDecoder();
    JpegDecoder(const JpegDecoder &) = delete;
    JpegDecoder &operator=(const JpegDecoder &) = delete;

    // Decodes input._size JPEG bytes at input._buffer into an I420 picture
    // of the even-rounded size. The output buffer is an AlignedMalloc block:
    // one at least as large as the decoded size is reused, otherwise it is
    // released and replaced. 0; -1 on a decoding or memory failure or a
    // Huffman-coded picture of more blocks than its bytes can code; -2
    // (kJpegUnsupported) for progressive, non-three-component and other
    // sampling kinds than 4:2:0, 4:2:2 and 4:4:4.
    int32_t Decode(const EncodedImage &input, RawImage &output);

private:
    jpeg_decompress_struct *decompress_;
    // Working buffer of the running call (released on every return).
    uint8_t *working_ = nullptr;
};

// Decodes count JPEG bytes into frame (buffer exchanged, width, height and
// length set). 0; -1 when decoding fails; -2 for an unsupported picture,
// which leaves the frame without a buffer and with a zero size.
int32_t DecodeJpegIntoFrame(const uint8_t *buffer, size_t count, VideoFrame &frame);

}  // namespace vme_engine

#endif
