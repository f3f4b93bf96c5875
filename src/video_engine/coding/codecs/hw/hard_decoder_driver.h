// What the H.264 and H.265 decoders over the platform's hardware
// decompression session have in common. The driver keeps the format
// description and the session made from it, the buffer of length-prefixed
// NAL units it submits, the decoded I420 picture with its staging buffer
// (3110400 bytes at first, one 1920x1080 picture, grown for larger ones),
// the completion callback and the lock over the picture. Each codec supplies
// its output handler, its parameter sets and how a picture is delivered.
#ifndef DODADA_VIDEO_ENGINE_CODING_CODECS_HW_HARD_DECODER_DRIVER_H
#define DODADA_VIDEO_ENGINE_CODING_CODECS_HW_HARD_DECODER_DRIVER_H

#include <stdint.h>

#include <memory>
#include <vector>

#include "video_engine/coding/codecs/hw/decompression_session.h"
#include "video_engine/coding/codecs/hw/hw_annexb.h"
#include "video_engine/coding/video_codec_interface.h"

namespace vme_engine {

class CriticalSectionWrapper;

// The decoded-picture buffers' first size: one 1920x1080 I420 picture.
constexpr uint32_t kHardDecoderBufferBytes = 3110400;

// Samples an I420 buffer of n bytes: 0 good, 1 green (zeros), 2 grey (128
// chroma over luma 130), the way failed hardware pictures look.
int32_t GreenOrGreyFrame(const uint8_t *buffer, uint32_t n);

// Copies an NV12 pixel buffer's picture into the staging buffer and
// converts it into packed I420 in image (width, height, length set).
// false when a buffer is missing or too small.
bool Nv12PictureToI420(HwPixelBuffer &picture, uint8_t *staging, uint32_t stagingSize, RawImage &image);

class HardDecoderDriver : public VideoDecoder {
public:
    ~HardDecoderDriver() override;
    HardDecoderDriver(const HardDecoderDriver &) = delete;
    HardDecoderDriver &operator=(const HardDecoderDriver &) = delete;

    int32_t RegisterDecodeCompleteCallback(DecodedImageCallback *callback) override;
    // Nothing to reset: each key frame makes the session again.
    int32_t Reset() override { return 0; }
    RawImage *GetDecodedImage() override { return &decodedImage_; }

    // Read-outs for tests.
    HwDecompressionSession *Session() const { return session_.get(); }

protected:
    // handler: the codec's output handler, called with handlerRef (the
    // codec's driver).
    HardDecoderDriver(HwDecompressionOutputHandler handler, void *handlerRef);

    // Converts the access unit of image into avcc_ and, for a key frame,
    // finds its first setCount parameter sets (codec names the codec in the
    // failure's log line). true when decoding goes on; false with *answer
    // what Decode returns: 0 for an empty key frame or one without all its
    // sets, -1 for a failed conversion.
    bool ConvertAccessUnit(const EncodedImage &image, int32_t setCount, const char *codec, const uint8_t **input,
                           AnnexBConversion &converted, int32_t *answer);
    // Takes format and makes the session from it; false (logged) when the
    // session is not made.
    bool StartSession(std::shared_ptr<HwFormatDescription> format);
    // Logs a submission's failed status and, for an invalid session,
    // re-creates it from the format description. -1.
    int32_t SubmissionFailed(int32_t status);
    // Drops the session, the format description, the buffers and the
    // length-prefixed units (lock_ held).
    void ReleaseSession();
    // The decoded picture's and staging buffers: kept while they hold a
    // picture of frameSize bytes, otherwise made again at that size (and
    // at least kHardDecoderBufferBytes). false (logged, both freed) when
    // they cannot be made.
    bool GrowBuffers(uint32_t frameSize);
    void FreeBuffers();

    std::shared_ptr<HwFormatDescription> formatDescription_;
    std::vector<uint8_t> avcc_;
    RawImage decodedImage_;
    std::unique_ptr<HwDecompressionSession> session_;
    DecodedImageCallback *callback_ = nullptr;
    uint8_t *tempBuffer_ = nullptr;
    uint32_t tempBufferSize_ = 0;
    CriticalSectionWrapper *lock_;

private:
    int32_t CreateSession();

    HwDecompressionOutputHandler handler_;
    void *handlerRef_;
};

}  // namespace vme_engine

#endif
