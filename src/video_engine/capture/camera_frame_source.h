// Picture sources of the synthetic cameras: moving colour bars carrying the
// frame-number code, and a Y4M file played in a loop. Both deliver NV12 full
// range ('420f') pixel buffers with padded rows.
#ifndef DODADA_VIDEO_ENGINE_CAPTURE_CAMERA_FRAME_SOURCE_H
#define DODADA_VIDEO_ENGINE_CAPTURE_CAMERA_FRAME_SOURCE_H

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>

#include "video_engine/common/cpu_pixel_buffer.h"

namespace vme_engine {

class CameraFrameSource {
public:
    virtual ~CameraFrameSource() = default;
    // The next picture, at the requested size where the source can make
    // any size (a file keeps its own). Valid until the next call; null on
    // failure.
    virtual CpuPixelBuffer *NextFrame(uint32_t width, uint32_t height) = 0;
};

// Eight colour bars moving 4 pixels to the left per frame, the frame's
// number (0, 1, 2...) drawn with the frame-number code.
std::unique_ptr<CameraFrameSource> CreatePatternFrameSource();

// Stream parameters of a Y4M file.
struct Y4mStreamInfo {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t rateNumerator = 0;
    uint32_t rateDenominator = 0;
};

// Reads the I420 pictures of a Y4M file (4:2:0 colour spaces, 8 bits, even
// sizes), starting over after the last complete one.
class Y4mFileReader {
public:
    Y4mFileReader() = default;
    ~Y4mFileReader();
    Y4mFileReader(const Y4mFileReader &) = delete;
    Y4mFileReader &operator=(const Y4mFileReader &) = delete;

    // 0; -1 when the file cannot be read, its header is not a Y4M header
    // this reader takes, or it holds no complete picture.
    int32_t Open(const std::string &path);
    const Y4mStreamInfo &Info() const { return info_; }
    // Reads the next picture (width x height x 3 / 2 bytes) into
    // destination. 0, or -1.
    int32_t ReadFrame(uint8_t *destination, size_t capacity);
    // The same with the luma plane (width x height bytes) read into luma
    // and the two chroma planes after it into chroma.
    int32_t ReadFrame(uint8_t *luma, uint8_t *chroma);
    // Reads the next picture without starting over: 0; 1 at the end of the
    // file; -1 for a damaged frame header, a truncated picture or a
    // destination below the picture size.
    int32_t ReadNextFrame(uint8_t *destination, size_t capacity);
    // Pictures read since Open, repeats included.
    uint64_t FramesRead() const { return framesRead_; }

private:
    int32_t ParseHeader();
    // Reads one picture at the current position, its luma plane into luma
    // and its chroma planes into chroma; false at the end or on a damaged
    // frame header.
    bool ReadOne(uint8_t *luma, uint8_t *chroma);
    void Close();

    void *file_ = nullptr;  // FILE *
    Y4mStreamInfo info_;
    long firstFrame_ = 0;
    uint64_t framesRead_ = 0;
};

// The monotonic time in microseconds, as a camera source reads it.
using CameraClock = std::function<uint64_t()>;
// CLOCK_MONOTONIC in microseconds.
uint64_t CameraMonotonicUs();

// Null when the file cannot be opened as by Y4mFileReader::Open. The source
// plays the file in a loop in real time, like a camera showing the picture
// of now: its first call shows picture 0, and every later one the picture
// the file's frame rate (its header) puts nearest to the time since then on
// clock, whatever the rate it is called at; pictures in between are
// skipped, and a call before the next picture is due shows the same one
// again. Each call notes the picture it hands on in the video times file
// (common/video_times.h) as "capture N": picture N is the file's picture N
// modulo its length. After a stall of more than kY4mMaxSkip pictures the
// source goes on from the next picture in the file with N still following
// the clock. Without a clock (an empty one) the caller paces: each call
// shows the next picture.
constexpr uint64_t kY4mMaxSkip = 256;
std::unique_ptr<CameraFrameSource> CreateY4mFrameSource(const std::string &path,
                                                        CameraClock clock = CameraMonotonicUs);

}  // namespace vme_engine

#endif
