// Records the codec interfaces hand around beside RawImage/EncodedImage: the
// texture frame (a GL texture where the GL path is on; pixel-buffer frames
// are common/pixel_buffer_frame.h), an already encoded frame given to an
// encoder, the decoder's output information and the encoder statistics.
#ifndef DODADA_VIDEO_ENGINE_CODING_CODEC_FRAME_RECORDS_H
#define DODADA_VIDEO_ENGINE_CODING_CODEC_FRAME_RECORDS_H

#include <stdint.h>

#include "video_engine/common/pixel_buffer_frame.h"

namespace vme_engine {

// A texture frame: three words, then the timestamp.
struct TextureFrame {
    uint32_t textureId = 0;  // GL texture
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t timeStamp = 0;  // 90 kHz
};

// An access unit encoded outside the engine, handed to an encoder to pass on.
struct CodedFrame {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t timeStamp = 0;  // 90 kHz
    const uint8_t *data = nullptr;  // Annex B
    uint32_t length = 0;
};

// Filled by a decoder at the end of a successful Decode (the caller zeroes
// it first). Width and height are the displayed size: exchanged for 90 and
// 270 degree rotation.
struct DecoderOutputInfo {
    uint32_t displayWidth = 0;
    uint32_t displayHeight = 0;
    uint32_t pictureBytes = 0;  // the decoded I420 picture
};

// Decode-time statistics of a decoder.
struct DecoderStatistics {
    uint32_t maxDecodeMs = 0;
    uint32_t minDecodeMs = 0;
    uint32_t avgDecodeMs = 0;
    uint32_t windowAvgDecodeMs = 0;
    uint64_t framesDecoded = 0;
};

// Encoder statistics. The encoders and the generic encoder fill the named
// fields; the spare ones belong to the engine API and stay 0 here.
struct VideoEncoderStatistics {
    uint32_t width;
    uint32_t height;
    uint64_t framesEncoded;
    uint64_t bytesEncoded;
    uint32_t spare1;
    uint32_t maxBitrate;  // kbit/s
    uint32_t spare2;
    uint32_t currentBitrate;  // kbit/s
    uint32_t maxEncodeMs;
    uint32_t minEncodeMs;
    uint32_t avgEncodeMs;
    uint32_t windowAvgEncodeMs;
    uint32_t spare3[5];
    uint32_t keyFrames;
    uint64_t frameGaps;  // gaps above the threshold
    uint32_t slowEncodes;
    uint32_t spare4[3];
    uint64_t framesOffered;
    uint32_t shapingDrops;
    uint32_t spare5;
    uint32_t inputFrameRate;
    uint32_t spare6;
    uint32_t captureToEncodeMs;         // measured by the generic encoder
    uint32_t encoderCaptureToEncodeMs;  // measured by the encoder
};

}  // namespace vme_engine

#endif
