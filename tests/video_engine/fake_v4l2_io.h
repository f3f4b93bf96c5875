// Test helper: scripted V4L2 devices behind the V4l2Io seam. Each device
// offers formats, discrete frame sizes (or one stepwise range) and frame
// intervals, pads its rows, fills dequeued buffers with a picture that
// carries the frame number, and fails chosen calls with chosen errno values.
#ifndef DODADA_TESTS_VIDEO_ENGINE_FAKE_V4L2_IO_H
#define DODADA_TESTS_VIDEO_ENGINE_FAKE_V4L2_IO_H

#include <errno.h>
#include <linux/videodev2.h>
#include <string.h>
#include <sys/mman.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "video_engine/capture/v4l2_camera_backend.h"
#include "video_engine/common/frame_number_code.h"

namespace vme_test {

// Plays a V4L2 camera from a script, from opening and format negotiation through buffer mapping to
// streaming. FakeV4l2Camera is the script; each Open makes a handle with its own format, buffers
// and queue that points at that script. A frame comes out only when the stream is on, a buffer is
// queued and the test has granted a frame, so the test sets the pace. The picture is drawn at the
// moment of dequeuing, straight into the memory that Mmap gave out. Failures are reported as the
// system calls do, by -1 or MAP_FAILED with errno set.
struct FakeV4l2Camera {
    std::string card = "Fake Camera";
    uint32_t capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
    std::vector<uint32_t> formats = {V4L2_PIX_FMT_NV12};
    std::vector<std::pair<uint32_t, uint32_t>> sizes = {{640, 480}};
    bool stepwise = false;
    v4l2_frmsize_stepwise range{};
    std::vector<uint32_t> rates = {30, 15};  // discrete intervals 1/rate
    // With 32 and a 640x480 NV12 format, a row takes 672 bytes and the image 672 * 480 * 3 / 2 =
    // 483840.
    uint32_t padding = 0;                     // bytes beyond each row
    int openErrno = 0;
    int streamOnErrno = 0;
    int dequeueErrnoAfter = -1;  // fail DQBUF with ENODEV after this many frames
    // Lowers only the reported byte count; the buffer is still filled completely.
    uint32_t bytesUsedShortBy = 0;
};

// The picture of frame index in the format: NV12 and planar 4:2:0 carry the
// frame number in their luma; packed formats a per-frame byte pattern.
// Padding bytes are 0xEE.
inline void FillFakePicture(uint32_t format, uint32_t rowBytes, uint32_t width, uint32_t height, uint32_t index,
                            uint8_t *memory, size_t length)
{
    // Comes first because the loops below write only the visible part of each row. What stays 0xEE
    // is padding, so a reader that ignores the row stride picks up these bytes and shows it.
    memset(memory, 0xEE, length);
    if (format == V4L2_PIX_FMT_UYVY || format == V4L2_PIX_FMT_YUYV) {
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width * 2; ++x) {
                // Each frame raises every byte by 7, modulo 256: x 10, y 2 gives 40 in frame 0 and
                // 47 in frame 1.
                memory[static_cast<size_t>(y) * rowBytes + x] = static_cast<uint8_t>((x * 3 + y * 5 + index * 7) & 0xFF);
            }
        }
        return;
    }
    for (uint32_t y = 0; y < height; ++y) {
        // Background luma runs from 90 to 129 and repeats after 40 frames. The frame number is
        // drawn afterwards, since this fill would erase it.
        memset(memory + static_cast<size_t>(y) * rowBytes, 90 + static_cast<int>(index % 40), width);
    }
    (void)vme_engine::DrawFrameNumber(memory, rowBytes, width, height, index);
    uint8_t *chroma = memory + static_cast<size_t>(rowBytes) * height;
    const uint32_t chromaRow = format == V4L2_PIX_FMT_NV12 ? rowBytes : rowBytes / 2;
    const uint32_t chromaWidth = format == V4L2_PIX_FMT_NV12 ? width : width / 2;
    // Both layouts hold the same amount of chroma. For 640x480 without padding, NV12 has 240
    // interleaved rows of 640 bytes; the planar case has 240 rows of 320 for U followed by 240 for
    // V, walked here as 480 rows.
    const uint32_t chromaRows = format == V4L2_PIX_FMT_NV12 ? height / 2 : height;  // U then V for 4:2:0
    for (uint32_t y = 0; y < chromaRows; ++y) {
        for (uint32_t x = 0; x < chromaWidth; ++x) {
            chroma[static_cast<size_t>(y) * chromaRow + x] = static_cast<uint8_t>(100 + ((x + y + index) % 50));
        }
    }
}

// The mutex guards the cameras and handles. The frame allowance and the call counters are atomic,
// so the test can read or raise them without it. The allowance is one pool for all cameras, not
// one per device.
class FakeV4l2Io : public vme_engine::V4l2Io {
public:
    void Add(const std::string &path, const FakeV4l2Camera &camera)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Adding a path again replaces the script in place. Open handles point at the same map
        // entry, so they follow the new script from their next call, though a format already set
        // stays until VIDIOC_S_FMT.
        cameras_[path] = camera;
    }
    // Lets count more frames be dequeued.
    void AllowFrames(int count) { allowed_.fetch_add(count); }
    // Frames allowed and not yet dequeued.
    int Remaining() const { return allowed_.load(); }

    bool Exists(const std::string &path) override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return cameras_.count(path) != 0;
    }
    int Open(const std::string &path) override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        auto camera = cameras_.find(path);
        if (camera == cameras_.end()) {
            errno = ENOENT;
            return -1;
        }
        if (camera->second.openErrno != 0) {
            errno = camera->second.openErrno;
            return -1;
        }
        // Descriptors are not reused, so an ioctl on a closed one is answered with EBADF and
        // cannot hit a later handle.
        const int fd = nextFd_++;
        handles_[fd].camera = &camera->second;
        ++opens_;
        return fd;
    }
    int Close(int fd) override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Frees the handle's buffers too, so memory obtained from Mmap must not be touched after
        // this.
        handles_.erase(fd);
        ++closes_;
        return 0;
    }
    int Ioctl(int fd, unsigned long request, void *argument) override;
    void *Mmap(size_t length, int fd, int64_t offset) override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // An unknown descriptor throws std::out_of_range here and in Poll, whereas Ioctl answers
        // with an errno.
        Handle &handle = handles_.at(fd);
        // Undoes the offset handed out by VIDIOC_QUERYBUF: 33554432 divided by 16777216 is buffer
        // 2.
        const size_t index = static_cast<size_t>(offset) / kOffsetStep;
        if (index >= handle.buffers.size() || length != handle.buffers[index].size()) {
            errno = EINVAL;
            return MAP_FAILED;
        }
        ++maps_;
        // This is the buffer's own storage, valid until the next VIDIOC_REQBUFS or Close on the
        // handle.
        return handle.buffers[index].data();
    }
    int Munmap(void *, size_t) override
    {
        // Only counted, as the memory belongs to the handle. Tests can compare this with maps() to
        // find mappings left behind.
        ++unmaps_;
        return 0;
    }
    int Poll(int fd, int timeoutMs) override
    {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            Handle &handle = handles_.at(fd);
            const int failAfter = handle.camera->dequeueErrnoAfter;
            // Checked before the frame allowance, so the failure is noticed even when no frame is
            // granted or queued. The dequeue that follows then gets ENODEV.
            if (handle.streaming && failAfter >= 0 && handle.produced >= static_cast<uint32_t>(failAfter)) {
                return 1;  // the vanished device wakes the poll
            }
            if (handle.streaming && !handle.queued.empty() && allowed_.load() > 0) {
                return 1;
            }
        }
        // Sleeps at most 5 ms however long the timeout is, and outside the lock, so other threads
        // can queue buffers or stop the stream meanwhile.
        std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs < 5 ? timeoutMs : 5));
        return 0;
    }

    int sParmCalls() const { return sParmCalls_.load(); }
    uint32_t lastRate() const { return lastRate_.load(); }
    int maps() const { return maps_.load(); }
    int unmaps() const { return unmaps_.load(); }
    int releases() const { return releases_.load(); }
    int opens() const { return opens_.load(); }
    int closes() const { return closes_.load(); }

private:
    static constexpr size_t kOffsetStep = 1 << 24;
    struct Handle {
        FakeV4l2Camera *camera = nullptr;
        uint32_t width = 0;
        uint32_t height = 0;
        uint32_t format = 0;
        uint32_t rowBytes = 0;
        uint32_t imageBytes = 0;
        std::vector<std::vector<uint8_t>> buffers;
        std::deque<uint32_t> queued;
        bool streaming = false;
        // Frames dequeued since Open, and also the number drawn into the next picture. Stopping
        // and restarting the stream does not reset it.
        uint32_t produced = 0;
    };

    std::mutex mutex_;
    std::map<std::string, FakeV4l2Camera> cameras_;
    std::map<int, Handle> handles_;
    int nextFd_ = 100;
    std::atomic<int> allowed_{0};
    std::atomic<int> sParmCalls_{0};
    std::atomic<uint32_t> lastRate_{0};
    std::atomic<int> maps_{0};
    std::atomic<int> unmaps_{0};
    std::atomic<int> releases_{0};
    std::atomic<int> opens_{0};
    std::atomic<int> closes_{0};
};

inline int FakeV4l2Io::Ioctl(int fd, unsigned long request, void *argument)
{
    std::lock_guard<std::mutex> guard(mutex_);
    auto found = handles_.find(fd);
    if (found == handles_.end()) {
        errno = EBADF;
        return -1;
    }
    Handle &handle = found->second;
    const FakeV4l2Camera &camera = *handle.camera;
    switch (request) {
        case VIDIOC_QUERYCAP: {
            auto *capability = static_cast<v4l2_capability *>(argument);
            memset(capability, 0, sizeof(*capability));
            // The cleared record and the bound one short of the field keep the name
            // zero-terminated even when it is cut.
            strncpy(reinterpret_cast<char *>(capability->card), camera.card.c_str(), sizeof(capability->card) - 1);
            capability->capabilities = camera.capabilities;
            return 0;
        }
        case VIDIOC_ENUM_FMT: {
            auto *description = static_cast<v4l2_fmtdesc *>(argument);
            // EINVAL past the last entry is how V4L2 enumeration ends; callers raise the index
            // until they meet it.
            if (description->index >= camera.formats.size()) {
                errno = EINVAL;
                return -1;
            }
            description->pixelformat = camera.formats[description->index];
            return 0;
        }
        case VIDIOC_ENUM_FRAMESIZES: {
            auto *size = static_cast<v4l2_frmsizeenum *>(argument);
            if (camera.stepwise) {
                // A stepwise range is described by a single entry, so only index 0 exists.
                if (size->index != 0) {
                    errno = EINVAL;
                    return -1;
                }
                size->type = V4L2_FRMSIZE_TYPE_STEPWISE;
                size->stepwise = camera.range;
                return 0;
            }
            if (size->index >= camera.sizes.size()) {
                errno = EINVAL;
                return -1;
            }
            size->type = V4L2_FRMSIZE_TYPE_DISCRETE;
            size->discrete.width = camera.sizes[size->index].first;
            size->discrete.height = camera.sizes[size->index].second;
            return 0;
        }
        case VIDIOC_ENUM_FRAMEINTERVALS: {
            auto *interval = static_cast<v4l2_frmivalenum *>(argument);
            // The requested size and format are not looked at: the same rates are offered for all
            // of them.
            if (interval->index >= camera.rates.size()) {
                errno = EINVAL;
                return -1;
            }
            interval->type = V4L2_FRMIVAL_TYPE_DISCRETE;
            interval->discrete.numerator = 1;
            interval->discrete.denominator = camera.rates[interval->index];
            return 0;
        }
        case VIDIOC_S_FMT: {
            auto *format = static_cast<v4l2_format *>(argument);
            // A format change needs VIDIOC_STREAMOFF first, as the buffers in use were sized for
            // the old format.
            if (handle.streaming) {
                errno = EBUSY;
                return -1;
            }
            v4l2_pix_format &pix = format->fmt.pix;
            const bool packed = pix.pixelformat == V4L2_PIX_FMT_UYVY || pix.pixelformat == V4L2_PIX_FMT_YUYV;
            // Whatever is asked for is accepted, without checking it against the offered formats
            // and sizes.
            handle.width = pix.width;
            handle.height = pix.height;
            handle.format = pix.pixelformat;
            handle.rowBytes = (packed ? pix.width * 2 : pix.width) + camera.padding;
            // Packed formats take two bytes per pixel, the others one and a half: 640x480 without
            // padding is 614400 bytes for UYVY and 460800 for NV12.
            handle.imageBytes = packed ? handle.rowBytes * pix.height : handle.rowBytes * pix.height * 3 / 2;
            pix.bytesperline = handle.rowBytes;
            pix.sizeimage = handle.imageBytes;
            return 0;
        }
        case VIDIOC_S_PARM: {
            auto *parameters = static_cast<v4l2_streamparm *>(argument);
            ++sParmCalls_;
            // Only the denominator is kept, so a request for 1/15 second is recorded as 15.
            lastRate_.store(parameters->parm.capture.timeperframe.denominator);
            return 0;
        }
        case VIDIOC_S_CTRL:
            errno = EINVAL;
            return -1;
        case VIDIOC_REQBUFS: {
            auto *requestBuffers = static_cast<v4l2_requestbuffers *>(argument);
            // Cleared for both outcomes, because queued indexes refer to buffers that are about to
            // be replaced or freed.
            handle.queued.clear();
            // A count of zero is the V4L2 way to free the buffers; releases() counts these calls.
            if (requestBuffers->count == 0) {
                handle.buffers.clear();
                ++releases_;
                return 0;
            }
            // Grants the full count, each sized by the last VIDIOC_S_FMT, which therefore has to
            // come first. Pointers from earlier Mmap calls become invalid.
            handle.buffers.assign(requestBuffers->count, std::vector<uint8_t>(handle.imageBytes));
            return 0;
        }
        case VIDIOC_QUERYBUF: {
            auto *buffer = static_cast<v4l2_buffer *>(argument);
            if (buffer->index >= handle.buffers.size()) {
                errno = EINVAL;
                return -1;
            }
            buffer->length = static_cast<uint32_t>(handle.buffers[buffer->index].size());
            // The offset is only a token for Mmap, not a position in real memory, so a buffer may
            // be larger than the step.
            buffer->m.offset = static_cast<uint32_t>(buffer->index * kOffsetStep);
            return 0;
        }
        case VIDIOC_QBUF: {
            auto *buffer = static_cast<v4l2_buffer *>(argument);
            if (buffer->index >= handle.buffers.size()) {
                errno = EINVAL;
                return -1;
            }
            handle.queued.push_back(buffer->index);
            return 0;
        }
        case VIDIOC_DQBUF: {
            auto *buffer = static_cast<v4l2_buffer *>(argument);
            // With a limit of 3, frames 0, 1 and 2 are delivered and the fourth call fails. Being
            // tested first, this wins over an empty queue.
            if (camera.dequeueErrnoAfter >= 0 && handle.produced >= static_cast<uint32_t>(camera.dequeueErrnoAfter)) {
                errno = ENODEV;
                return -1;
            }
            if (handle.queued.empty() || allowed_.load() <= 0) {
                errno = EAGAIN;
                return -1;
            }
            // Spent only once a frame is certain, so a failed dequeue costs no allowance.
            allowed_.fetch_sub(1);
            buffer->index = handle.queued.front();
            handle.queued.pop_front();
            std::vector<uint8_t> &memory = handle.buffers[buffer->index];
            FillFakePicture(handle.format, handle.rowBytes, handle.width, handle.height, handle.produced, memory.data(),
                            memory.size());
            // The subtraction is unsigned, so the shortfall has to stay within the image size.
            buffer->bytesused = handle.imageBytes - camera.bytesUsedShortBy;
            buffer->flags = 0;
            // Raised after the picture is drawn, which makes the first frame number 0.
            ++handle.produced;
            return 0;
        }
        case VIDIOC_STREAMON:
            // A scripted failure returns before the flag is set, so the handle stays stopped and
            // Poll reports no frames.
            if (camera.streamOnErrno != 0) {
                errno = camera.streamOnErrno;
                return -1;
            }
            handle.streaming = true;
            return 0;
        case VIDIOC_STREAMOFF:
            handle.streaming = false;
            // As in V4L2, stopping takes all buffers off the queue; they must be queued again
            // before a restarted stream can deliver.
            handle.queued.clear();
            return 0;
        default:
            errno = ENOTTY;
            return -1;
    }
}

}  // namespace vme_test

#endif
