// The Y4M file reader and the camera source that plays a file in a loop.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <libyuv/planar_functions.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>
#include <vector>

#include "video_engine/capture/camera_frame_source.h"
#include "video_engine/common/video_times.h"

namespace vme_engine {

namespace {

// Header and frame-header lines longer than this are not taken.
constexpr size_t kMaxLineLength = 1024;
// The shortest frame header: "FRAME" and its line feed.
constexpr uint64_t kFrameHeaderBytes = 6;

// Reads up to and without the line feed; false at the end of the file or
// for a line that is too long.
bool ReadLine(FILE *file, std::string &line)
{
    line.clear();
    for (;;) {
        const int c = fgetc(file);
        if (c == EOF) {
            return false;
        }
        if (c == '\n') {
            return true;
        }
        if (line.size() >= kMaxLineLength) {
            return false;
        }
        line.push_back(static_cast<char>(c));
    }
}

// A decimal field value; false unless it is all digits and fits.
bool ParseNumber(const std::string &text, uint32_t &value)
{
    if (text.empty() || text.size() > 9) {
        return false;
    }
    uint32_t result = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        result = result * 10 + static_cast<uint32_t>(c - '0');
    }
    value = result;
    return true;
}

size_t FrameBytes(const Y4mStreamInfo &info)
{
    return static_cast<size_t>(info.width) * info.height * 3 / 2;
}

size_t LumaBytes(const Y4mStreamInfo &info)
{
    return static_cast<size_t>(info.width) * info.height;
}

}  // namespace

Y4mFileReader::~Y4mFileReader()
{
    Close();
}

void Y4mFileReader::Close()
{
    if (file_ != nullptr) {
        (void)fclose(static_cast<FILE *>(file_));
        file_ = nullptr;
    }
}

int32_t Y4mFileReader::Open(const std::string &path)
{
    Close();
    info_ = Y4mStreamInfo();
    framesRead_ = 0;
    FILE *file = fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return -1;
    }
    file_ = file;
    if (ParseHeader() != 0) {
        Close();
        return -1;
    }
    const long start = ftell(file);
    if (start < 0) {
        Close();
        return -1;
    }
    firstFrame_ = start;
    // The file must hold at least one complete picture: a file too short for
    // the picture its header announces is refused before a buffer of that
    // size is made (the header alone may ask for hundreds of megabytes).
    if (fseek(file, 0, SEEK_END) != 0) {
        Close();
        return -1;
    }
    const long end = ftell(file);
    if (end < start || static_cast<uint64_t>(end - start) < kFrameHeaderBytes + FrameBytes(info_) ||
        fseek(file, firstFrame_, SEEK_SET) != 0) {
        Close();
        return -1;
    }
    std::vector<uint8_t> probe(FrameBytes(info_));
    if (!ReadOne(probe.data(), probe.data() + LumaBytes(info_)) || fseek(file, firstFrame_, SEEK_SET) != 0) {
        Close();
        return -1;
    }
    return 0;
}

int32_t Y4mFileReader::ParseHeader()
{
    std::string line;
    if (!ReadLine(static_cast<FILE *>(file_), line) || line.compare(0, 10, "YUV4MPEG2 ") != 0) {
        return -1;
    }
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t numerator = 30;
    uint32_t denominator = 1;
    size_t position = 10;
    while (position < line.size()) {
        size_t end = line.find(' ', position);
        if (end == std::string::npos) {
            end = line.size();
        }
        const std::string token = line.substr(position, end - position);
        position = end + 1;
        if (token.empty()) {
            continue;
        }
        const std::string value = token.substr(1);
        switch (token[0]) {
            case 'W':
                if (!ParseNumber(value, width)) {
                    return -1;
                }
                break;
            case 'H':
                if (!ParseNumber(value, height)) {
                    return -1;
                }
                break;
            case 'F': {
                const size_t colon = value.find(':');
                if (colon == std::string::npos || !ParseNumber(value.substr(0, colon), numerator) ||
                    !ParseNumber(value.substr(colon + 1), denominator) || numerator == 0 || denominator == 0) {
                    return -1;
                }
                break;
            }
            case 'C':
                // 8-bit 4:2:0 only; the chroma siting variants share the
                // layout.
                if (value != "420jpeg" && value != "420" && value != "420mpeg2" && value != "420paldv") {
                    return -1;
                }
                break;
            default:
                break;  // interlacing, aspect and extensions do not change the layout
        }
    }
    if (width == 0 || height == 0 || width > kPixelBufferMaxSide || height > kPixelBufferMaxSide ||
        (width & 1U) != 0 || (height & 1U) != 0) {
        return -1;
    }
    info_.width = width;
    info_.height = height;
    info_.rateNumerator = numerator;
    info_.rateDenominator = denominator;
    return 0;
}

bool Y4mFileReader::ReadOne(uint8_t *luma, uint8_t *chroma)
{
    FILE *file = static_cast<FILE *>(file_);
    std::string line;
    if (!ReadLine(file, line) || line.compare(0, 5, "FRAME") != 0) {
        return false;
    }
    const size_t lumaBytes = LumaBytes(info_);
    const size_t chromaBytes = FrameBytes(info_) - lumaBytes;
    return fread(luma, 1, lumaBytes, file) == lumaBytes && fread(chroma, 1, chromaBytes, file) == chromaBytes;
}

int32_t Y4mFileReader::ReadFrame(uint8_t *destination, size_t capacity)
{
    if (destination == nullptr || capacity < FrameBytes(info_)) {
        return -1;
    }
    return ReadFrame(destination, destination + LumaBytes(info_));
}

int32_t Y4mFileReader::ReadFrame(uint8_t *luma, uint8_t *chroma)
{
    if (file_ == nullptr || luma == nullptr || chroma == nullptr) {
        return -1;
    }
    if (!ReadOne(luma, chroma)) {
        // The end (or a truncated last picture): start over.
        if (fseek(static_cast<FILE *>(file_), firstFrame_, SEEK_SET) != 0 || !ReadOne(luma, chroma)) {
            return -1;
        }
    }
    ++framesRead_;
    return 0;
}

int32_t Y4mFileReader::ReadNextFrame(uint8_t *destination, size_t capacity)
{
    if (file_ == nullptr || destination == nullptr || capacity < FrameBytes(info_)) {
        return -1;
    }
    FILE *file = static_cast<FILE *>(file_);
    const int c = fgetc(file);
    if (c == EOF) {
        return 1;
    }
    if (ungetc(c, file) == EOF || !ReadOne(destination, destination + LumaBytes(info_))) {
        return -1;
    }
    ++framesRead_;
    return 0;
}

namespace {

class Y4mFrameSource : public CameraFrameSource {
public:
    explicit Y4mFrameSource(CameraClock clock) : clock_(std::move(clock)) {}
    ~Y4mFrameSource() override { CpuPixelBufferRelease(buffer_); }

    int32_t Open(const std::string &path)
    {
        if (reader_.Open(path) != 0) {
            return -1;
        }
        const Y4mStreamInfo &info = reader_.Info();
        picture_.resize(static_cast<size_t>(info.width) * info.height * 3 / 2);
        picturesPerUs_ = static_cast<double>(info.rateNumerator) / static_cast<double>(info.rateDenominator) / 1e6;
        return CpuPixelBufferCreate(info.width, info.height, kPixelFormatNV12Full, &buffer_);
    }

    CpuPixelBuffer *NextFrame(uint32_t, uint32_t) override
    {
        const uint64_t now = clock_ ? clock_() : 0;
        if (!started_) {
            started_ = true;
            startUs_ = now;
        }
        const uint64_t elapsed = now > startUs_ ? now - startUs_ : 0;
        // The picture nearest to now: a call a little early or late for
        // its picture (the caller's ticks jitter) still gets it.
        const double nearest = std::floor(static_cast<double>(elapsed) * picturesPerUs_ + 0.5);
        uint64_t due = nearest < 1e18 ? static_cast<uint64_t>(nearest) : static_cast<uint64_t>(1e18);
        if (!clock_) {
            due = shown_ ? index_ + 1 : 0;  // no clock: the caller paces, one picture per call
        }
        if (shown_ && due <= index_) {
            due = index_;  // not due yet (or the clock went back): the same picture again
        } else {
            const uint64_t first = shown_ ? index_ + 1 : 0;
            // Pictures between the last shown one and the due one are read
            // and dropped (the file has no index to seek by), at most
            // kY4mMaxSkip of them.
            const uint64_t skip = std::min<uint64_t>(due - first, kY4mMaxSkip);
            for (uint64_t i = 0; i < skip; ++i) {
                if (reader_.ReadFrame(picture_.data(), picture_.size()) != 0) {
                    return nullptr;
                }
            }
            if (!Convert()) {
                return nullptr;
            }
            shown_ = true;
            index_ = due;
        }
        VideoTimesNote("capture", index_);
        return buffer_;
    }

private:
    // Reads the next picture of the file into the buffer.
    bool Convert()
    {
        const int w = static_cast<int>(buffer_->width);
        const int h = static_cast<int>(buffer_->height);
        const size_t lumaBytes = static_cast<size_t>(w) * h;
        // Unpadded luma rows take the file's plane as it is; padded ones
        // are copied row by row from the picture.
        const bool inPlace = buffer_->strides[0] == static_cast<uint32_t>(w);
        uint8_t *luma = inPlace ? buffer_->planes[0] : picture_.data();
        if (reader_.ReadFrame(luma, picture_.data() + lumaBytes) != 0) {
            return false;
        }
        if (!inPlace) {
            libyuv::CopyPlane(picture_.data(), w, buffer_->planes[0], static_cast<int>(buffer_->strides[0]), w, h);
        }
        const uint8_t *u = picture_.data() + lumaBytes;
        const uint8_t *v = u + static_cast<size_t>(w / 2) * (h / 2);
        libyuv::MergeUVPlane(u, w / 2, v, w / 2, buffer_->planes[1], static_cast<int>(buffer_->strides[1]), w / 2,
                             h / 2);
        return true;
    }

    CameraClock clock_;
    Y4mFileReader reader_;
    std::vector<uint8_t> picture_;
    CpuPixelBuffer *buffer_ = nullptr;
    double picturesPerUs_ = 0;
    bool started_ = false;
    uint64_t startUs_ = 0;
    bool shown_ = false;
    uint64_t index_ = 0;  // the picture in the buffer, counted on the clock from 0
};

}  // namespace

uint64_t CameraMonotonicUs()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

std::unique_ptr<CameraFrameSource> CreateY4mFrameSource(const std::string &path, CameraClock clock)
{
    auto source = std::make_unique<Y4mFrameSource>(std::move(clock));
    if (source->Open(path) != 0) {
        return nullptr;
    }
    return source;
}

}  // namespace vme_engine
