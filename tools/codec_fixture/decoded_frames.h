// Decoded pictures for comparison with an encoder's reconstruction: the
// ffmpeg program's H.264 decoder (run as a child process, errors fatal) and
// the cropping of decoder output planes to I420 of the picture size.
#ifndef DODADA_TOOLS_DECODED_FRAMES_H
#define DODADA_TOOLS_DECODED_FRAMES_H

#include <cstdint>
#include <string>
#include <vector>

namespace dodada_fixture {

struct DecodedFrames {
    bool ok = false;
    std::string error;          // the decoder's complaint when !ok
    int frames = 0;
    std::vector<uint8_t> i420;  // frames of width x height, concatenated
};

// Decodes an H.264 Annex B stream with `ffmpeg -xerror` into I420 of the
// given size (the decoder applies the stream's cropping). dir: a writable
// scratch directory.
DecodedFrames DecodeWithFfmpeg(const std::string &dir, const std::vector<uint8_t> &stream, int width, int height);

// DecodeWithFfmpeg of several streams, the same result for each as one by
// one: a single ffmpeg run decodes them all (its start-up costs more than
// decoding a small stream). When that run fails or reports anything, each
// stream is decoded alone again, so a stream's error and frames are its own.
struct StreamToDecode {
    const std::vector<uint8_t> *stream = nullptr;
    int width = 0;
    int height = 0;
};
std::vector<DecodedFrames> DecodeManyWithFfmpeg(const std::string &dir, const std::vector<StreamToDecode> &streams);

// Appends one picture, cropped to width x height from its top-left corner,
// as I420 to out. The chroma planes are separate (interleaved: false) or one
// Cb/Cr plane at u (interleaved: true, v unused).
void AppendCroppedI420(std::vector<uint8_t> *out, const uint8_t *y, int strideY, const uint8_t *u, const uint8_t *v,
                       int strideC, int width, int height, bool interleaved);

// Index of the first frame where two I420 sequences differ, -1 when equal
// (a shorter sequence differs at its end).
int FirstDifferentFrame(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b, int width, int height);

}  // namespace dodada_fixture

#endif
