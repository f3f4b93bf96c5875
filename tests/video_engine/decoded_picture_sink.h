// Test helper: a decode-complete callback that keeps a copy of every
// picture the decoder hands it.
#ifndef DODADA_TESTS_VIDEO_ENGINE_DECODED_PICTURE_SINK_H
#define DODADA_TESTS_VIDEO_ENGINE_DECODED_PICTURE_SINK_H

#include <cstdint>
#include <vector>

#include "video_engine/coding/video_codec_interface.h"

namespace vme_test {

// Decoded fills this by position, so the field order here must match the order of the values in
// its braces.
struct SunkPicture {
    uint32_t width;
    uint32_t height;
    uint32_t timeStamp;
    uint32_t damage;
    uint16_t rotation;
    int64_t captureTimeMs;
    std::vector<uint8_t> i420;
};

class DecodedPictureSink : public vme_engine::DecodedImageCallback {
public:
    // Copies _length bytes out of the image's buffer, so the stored picture does not depend on
    // that buffer afterwards. A zero _length still adds an entry, with empty bytes.
    int32_t Decoded(vme_engine::RawImage &image) override
    {
        pictures.push_back({image._width, image._height, image._timeStamp, image._damageState, image._rotation,
                            image._captureTimeMs, std::vector<uint8_t>(image._buffer, image._buffer + image._length)});
        return 0;
    }
    // Frames arriving through this or the next two callbacks are accepted with 0 but not recorded.
    int32_t DecodedTexture(const vme_engine::TextureFrame &) override { return 0; }
    int32_t DecodedSizeChanged(uint32_t, uint32_t) override { return 0; }
    int32_t DecodedPixelBuffer(const vme_engine::PixelBufferFrame &) override { return 0; }

    // Every picture's bytes, concatenated.
    std::vector<uint8_t> All() const
    {
        std::vector<uint8_t> out;
        for (const SunkPicture &p : pictures) {
            out.insert(out.end(), p.i420.begin(), p.i420.end());
        }
        return out;
    }

    // Kept in callback order and never cleared here. There is no lock, so read it only when no
    // Decoded call can be running.
    std::vector<SunkPicture> pictures;
};

}  // namespace vme_test

#endif
