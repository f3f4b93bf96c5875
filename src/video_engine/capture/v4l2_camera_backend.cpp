// Cameras of the Linux video capture interface (V4L2).
#include "video_engine/capture/v4l2_camera_backend.h"

#include <errno.h>
#include <fcntl.h>
#include <libv4l2.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <pthread.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <libyuv/convert_from.h>
#include <libyuv/planar_functions.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "video_engine/common/trace.h"

namespace vme_engine {

namespace {

// Finds, opens and streams V4L2 cameras, handing the observer NV12 or UYVY pictures. The backend
// looks at no more than two nodes, probes them for a format and presets, and Open passes a
// descriptor to a V4l2CameraDevice, which closes it in the end. Starting sets the format, maps and
// queues the driver's buffers and starts a thread that dequeues a buffer, delivers its picture and
// queues it again. Stopping ends that thread before the buffers are unmapped. Device access goes
// through V4l2Io, whose failures arrive in errno and become camera error codes in V4l2ErrorCode.
constexpr uint32_t kBufferCount = 4;
// About the longest a stop waits for a frame thread with no picture coming, as stop_ is looked at
// again after each poll.
constexpr int kPollMs = 100;

// Repeats a request that a signal interrupted. After another failure errno is still that of the
// request, which callers read straight away.
int RetryIoctl(V4l2Io &io, int fd, unsigned long request, void *argument)
{
    int result = 0;
    do {
        result = io.Ioctl(fd, request, argument);
    } while (result == -1 && errno == EINTR);
    return result;
}

// The minimal bytes per row of the format's first plane.
uint32_t MinimalRowBytes(uint32_t format, uint32_t width)
{
    // The two packed formats store 2 bytes per pixel, while the others begin with a plane of
    // 1-byte luma: 640 pixels take 1280 or 640 bytes.
    return format == V4L2_PIX_FMT_UYVY || format == V4L2_PIX_FMT_YUYV ? width * 2 : width;
}

// Bytes a picture of the format takes with the row length.
size_t PictureBytes(uint32_t format, uint32_t rowBytes, uint32_t height)
{
    // NV12 and YUV420 come to the same size for even rows: 640 by 480 is 307200 bytes of luma and
    // 153600 of chroma. An odd height rounds the chroma rows up, so 5 rows have 3.
    switch (format) {
        case V4L2_PIX_FMT_NV12:
            return static_cast<size_t>(rowBytes) * height + static_cast<size_t>(rowBytes) * ((height + 1) / 2);
        case V4L2_PIX_FMT_YUV420:
            return static_cast<size_t>(rowBytes) * height + 2 * static_cast<size_t>(rowBytes / 2) * ((height + 1) / 2);
        default:
            return static_cast<size_t>(rowBytes) * height;
    }
}

// What a node can do, filled in by ProbeDevice and meaningful only when that returned 0. A format
// of 0 stands for none found.
struct Probe {
    std::string card;
    uint32_t format = 0;
    bool presets[kCameraPresetCount] = {};
};

// Capture and streaming capability, a format taken and the presets its
// frame sizes cover. 0, or -1.
int32_t ProbeDevice(V4l2Io &io, int fd, Probe &probe)
{
    v4l2_capability capability{};
    if (RetryIoctl(io, fd, VIDIOC_QUERYCAP, &capability) != 0) {
        return -1;
    }
    // The general capabilities describe the whole device, device_caps this one node. A camera can
    // have further nodes that capture no video, and these must not pass.
    const uint32_t caps =
        (capability.capabilities & V4L2_CAP_DEVICE_CAPS) != 0 ? capability.device_caps : capability.capabilities;
    if ((caps & V4L2_CAP_VIDEO_CAPTURE) == 0 || (caps & V4L2_CAP_STREAMING) == 0) {
        return -1;
    }
    // Bounded by the array, so a card name without a terminating zero is not read past its end.
    probe.card.assign(reinterpret_cast<const char *>(capability.card),
                      strnlen(reinterpret_cast<const char *>(capability.card), sizeof(capability.card)));
    std::vector<uint32_t> offered;
    // The driver ends the list by failing the request; the limit of 64 ends it for a driver that
    // does not.
    for (uint32_t index = 0; index < 64; ++index) {
        v4l2_fmtdesc description{};
        description.index = index;
        description.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (RetryIoctl(io, fd, VIDIOC_ENUM_FMT, &description) != 0) {
            break;
        }
        offered.push_back(description.pixelformat);
    }
    probe.format = 0;
    // Our order decides, not the driver's: a camera that lists YUYV before UYVY is used with UYVY.
    for (uint32_t wanted : V4l2PreferredFormats()) {
        for (uint32_t format : offered) {
            if (format == wanted) {
                probe.format = wanted;
                break;
            }
        }
        if (probe.format != 0) {
            break;
        }
    }
    if (probe.format == 0) {
        return -1;
    }
    for (uint32_t index = 0; index < 256; ++index) {
        v4l2_frmsizeenum size{};
        size.index = index;
        size.pixel_format = probe.format;
        // Also the normal end of the list. A driver that lists no sizes leaves the presets false,
        // and the probe still succeeds.
        if (RetryIoctl(io, fd, VIDIOC_ENUM_FRAMESIZES, &size) != 0) {
            break;
        }
        for (int32_t preset = 0; preset < kCameraPresetCount; ++preset) {
            uint32_t width = 0;
            uint32_t height = 0;
            (void)CameraPresetSize(preset, width, height);
            // A discrete entry is a single size, so results are gathered with |= and a later entry
            // does not clear a preset found before.
            if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
                probe.presets[preset] |= size.discrete.width == width && size.discrete.height == height;
            } else {
                const v4l2_frmsize_stepwise &range = size.stepwise;
                // A step of 0 would be a division by zero in the remainders below.
                const uint32_t stepW = range.step_width != 0 ? range.step_width : 1;
                const uint32_t stepH = range.step_height != 0 ? range.step_height : 1;
                // The limits are compared first, so the unsigned subtractions cannot wrap. With a
                // minimum width of 160 and steps of 16, 640 fits because 480 is a multiple of 16.
                probe.presets[preset] |= width >= range.min_width && width <= range.max_width &&
                                         height >= range.min_height && height <= range.max_height &&
                                         (width - range.min_width) % stepW == 0 &&
                                         (height - range.min_height) % stepH == 0;
            }
        }
        if (size.type != V4L2_FRMSIZE_TYPE_DISCRETE) {
            break;  // one range describes them all
        }
    }
    return 0;
}

// One opened camera. control_ guards the preset, the rate and the streaming state. The frame
// thread does not lock it itself and shares stop_ with the controlling side.
class V4l2CameraDevice : public CameraDevice {
public:
    V4l2CameraDevice(std::shared_ptr<V4l2Io> io, int fd, CameraDeviceDescription description, uint32_t format,
                     CameraDeviceObserver *observer)
        : io_(std::move(io)), fd_(fd), description_(std::move(description)), format_(format), observer_(observer)
    {
        // If the probe found no presets, preset_ stays at 640x480 and the driver may answer with a
        // size of its own.
        for (int32_t preset = kCameraPreset1920x1080; preset >= 0; --preset) {
            if (description_.presets[preset]) {
                preset_ = preset;
                break;
            }
        }
    }

    ~V4l2CameraDevice() override
    {
        // The frame thread uses the descriptor and converted_, so it has to end before they are
        // released.
        StopRunning();
        CpuPixelBufferRelease(converted_);
        (void)io_->Close(fd_);
    }

    const CameraDeviceDescription &Description() const override { return description_; }
    bool CanSetPreset(int32_t preset) const override
    {
        return preset >= 0 && preset < kCameraPresetCount && description_.presets[preset];
    }

    int32_t SetPreset(int32_t preset) override
    {
        if (!CanSetPreset(preset)) {
            return -1;
        }
        std::unique_lock<std::mutex> control(control_);
        // Asking for the current preset does not interrupt a running stream.
        if (preset == preset_) {
            return 0;
        }
        preset_ = preset;
        if (!streaming_) {
            return 0;
        }
        // The format cannot change while streaming: stop, apply, start.
        StopStreaming(control);
        // Restarted below the level of StartRunning and StopRunning, so the observer sees no stop
        // and start events for a change of size.
        const int32_t error = StartStreaming();
        if (error != 0) {
            // The observer may call Running, which takes this lock. The camera is stopped by now,
            // and preset_ keeps the new value for the next start.
            control.unlock();
            observer_->OnCameraSessionEvent({CameraSessionEvent::kRuntimeError, error});
            return -1;
        }
        return 0;
    }

    bool SupportsFrameRate(uint32_t fps) const override
    {
        // Keeps 0 out of fps_, where it means that no rate was set.
        if (fps == 0) {
            return false;
        }
        uint32_t width = 0;
        uint32_t height = 0;
        {
            std::lock_guard<std::mutex> control(control_);
            (void)CameraPresetSize(preset_, width, height);
        }
        // The rates are those at the current preset's size, so the answer can change after
        // SetPreset.
        for (uint32_t index = 0; index < 256; ++index) {
            v4l2_frmivalenum interval{};
            interval.index = index;
            interval.pixel_format = format_;
            interval.width = width;
            interval.height = height;
            // The end of the list without a match. A driver that cannot list intervals therefore
            // supports no rate here.
            if (RetryIoctl(*io_, fd_, VIDIOC_ENUM_FRAMEINTERVALS, &interval) != 0) {
                return false;
            }
            // Cross-multiplied in 64 bits, without rounding or overflow. An interval of 1/30
            // matches 30 fps as 30 equals 30 * 1; 1001/30000 does not, as 30000 is not 30030.
            if (interval.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
                // n/d seconds per frame is 1/fps.
                if (interval.discrete.numerator != 0 &&
                    static_cast<uint64_t>(interval.discrete.denominator) ==
                        static_cast<uint64_t>(fps) * interval.discrete.numerator) {
                    return true;
                }
                continue;
            }
            const v4l2_fract &shortest = interval.stepwise.min;
            const v4l2_fract &longest = interval.stepwise.max;
            // Asks whether 1/fps lies between the shortest and the longest interval. From 1/60 to
            // 1/5, 30 fps passes (30 <= 60 and 5 <= 30) and 4 fps fails (5 > 4).
            return static_cast<uint64_t>(shortest.numerator) * fps <= shortest.denominator &&
                   static_cast<uint64_t>(longest.denominator) <= static_cast<uint64_t>(longest.numerator) * fps;
        }
        return false;
    }

    int32_t SetFrameRate(uint32_t fps) override
    {
        if (!SupportsFrameRate(fps)) {
            return -1;
        }
        // Locked only now because SupportsFrameRate takes the same lock, which is not recursive.
        std::lock_guard<std::mutex> control(control_);
        // Stored even if the driver refuses it now; StartStreaming applies it again.
        fps_ = fps;
        return ApplyFrameRate();
    }

    int32_t SetAutoModes() override
    {
        // Where the camera has them; a control it lacks is no failure.
        const std::pair<uint32_t, int32_t> controls[] = {{V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_APERTURE_PRIORITY},
                                                         {V4L2_CID_FOCUS_AUTO, 1},
                                                         {V4L2_CID_AUTO_WHITE_BALANCE, 1}};
        for (const auto &[id, value] : controls) {
            v4l2_control control{};
            control.id = id;
            control.value = value;
            // These four errors pass over one control and go on, so a camera with fixed focus
            // still gets automatic white balance. Another error ends the loop with the later
            // controls untouched.
            if (RetryIoctl(*io_, fd_, VIDIOC_S_CTRL, &control) != 0 && errno != EINVAL && errno != ENOTTY &&
                errno != ERANGE && errno != EACCES) {
                return V4l2ErrorCode(errno);
            }
        }
        return 0;
    }

    int32_t StartRunning() override
    {
        std::unique_lock<std::mutex> control(control_);
        if (streaming_) {
            return 0;
        }
        const int32_t error = StartStreaming();
        // Released before the event so that the observer can query the device. The frame thread is
        // already running, and its first picture may come before the event.
        control.unlock();
        if (error == 0) {
            observer_->OnCameraSessionEvent({CameraSessionEvent::kDidStartRunning, 0});
        }
        return error;
    }

    void StopRunning() override
    {
        std::unique_lock<std::mutex> control(control_);
        if (!streaming_) {
            return;
        }
        StopStreaming(control);
        control.unlock();
        observer_->OnCameraSessionEvent({CameraSessionEvent::kDidStopRunning, 0});
    }

    bool Running() const override
    {
        std::lock_guard<std::mutex> control(control_);
        return streaming_;
    }

private:
    // One driver buffer in our address space. Its place in mappings_ equals the driver's buffer
    // index, which CaptureLoop relies on.
    struct Mapping {
        void *start;
        size_t length;
    };

    int32_t ApplyFrameRate()
    {
        // No rate was asked for, so the driver keeps its own.
        if (fps_ == 0) {
            return 0;
        }
        v4l2_streamparm parameters{};
        parameters.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        // The driver takes the time per frame, the inverse of the rate: 1/30 of a second for 30
        // fps.
        parameters.parm.capture.timeperframe.numerator = 1;
        parameters.parm.capture.timeperframe.denominator = fps_;
        return RetryIoctl(*io_, fd_, VIDIOC_S_PARM, &parameters) == 0 ? 0 : -1;
    }

    // The format of the preset, as the driver agreed to it. 0 or an error
    // code.
    int32_t ApplyFormat()
    {
        uint32_t width = 0;
        uint32_t height = 0;
        (void)CameraPresetSize(preset_, width, height);
        v4l2_format format{};
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        format.fmt.pix.width = width;
        format.fmt.pix.height = height;
        format.fmt.pix.pixelformat = format_;
        format.fmt.pix.field = V4L2_FIELD_NONE;
        // The driver may change the values instead of refusing them, so the structure is read back
        // afterwards.
        if (RetryIoctl(*io_, fd_, VIDIOC_S_FMT, &format) != 0) {
            return V4l2ErrorCode(errno);
        }
        const v4l2_pix_format &agreed = format.fmt.pix;
        // Another size is accepted within the limits, but not another pixel format, since Deliver
        // reads the memory by format_.
        if (agreed.pixelformat != format_ || agreed.width == 0 || agreed.height == 0 ||
            agreed.width > kPixelBufferMaxSide || agreed.height > kPixelBufferMaxSide) {
            return kCameraErrorUnknown;
        }
        // Pictures carry this agreed size, which can differ from the preset's.
        width_ = agreed.width;
        height_ = agreed.height;
        // Rows are at least as long as the picture; a driver that reports no
        // row length packs them.
        rowBytes_ = agreed.bytesperline >= MinimalRowBytes(format_, width_) ? agreed.bytesperline
                                                                            : MinimalRowBytes(format_, width_);
        return 0;
    }

    int32_t StartStreaming()
    {
        // The format comes first, as the buffer sizes and the possible rates follow from it. A
        // refused frame rate does not stop the start.
        int32_t error = ApplyFormat();
        if (error != 0) {
            return error;
        }
        (void)ApplyFrameRate();
        v4l2_requestbuffers request{};
        request.count = kBufferCount;
        request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        request.memory = V4L2_MEMORY_MMAP;
        if (RetryIoctl(*io_, fd_, VIDIOC_REQBUFS, &request) != 0) {
            return V4l2ErrorCode(errno);
        }
        // The driver may grant more or fewer buffers than asked for, so the loop below goes by its
        // count.
        if (request.count == 0) {
            return kCameraErrorUnknown;
        }
        for (uint32_t index = 0; index < request.count; ++index) {
            v4l2_buffer buffer{};
            buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buffer.memory = V4L2_MEMORY_MMAP;
            buffer.index = index;
            if (RetryIoctl(*io_, fd_, VIDIOC_QUERYBUF, &buffer) != 0) {
                error = V4l2ErrorCode(errno);
                break;
            }
            void *start = io_->Mmap(buffer.length, fd_, buffer.m.offset);
            if (start == MAP_FAILED) {
                error = V4l2ErrorCode(errno);
                break;
            }
            // Recorded before queuing, so that ReleaseBuffers also unmaps a buffer that could not
            // be queued.
            mappings_.push_back({start, buffer.length});
            // The driver fills only queued buffers, so they are handed over before the stream is
            // switched on.
            if (RetryIoctl(*io_, fd_, VIDIOC_QBUF, &buffer) != 0) {
                error = V4l2ErrorCode(errno);
                break;
            }
        }
        if (error == 0) {
            v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            if (RetryIoctl(*io_, fd_, VIDIOC_STREAMON, &type) != 0) {
                error = V4l2ErrorCode(errno);
            }
        }
        // Undoes a partial start: if the third buffer fails to map, the first two are unmapped,
        // and streaming_ is still false.
        if (error != 0) {
            ReleaseBuffers();
            return error;
        }
        streaming_ = true;
        // Cleared before the thread exists; left true by the last stop, it would end the loop at
        // once.
        stop_.store(false);
        thread_ = std::thread([this] { CaptureLoop(); });
        return 0;
    }

    // Ends the frame thread (the control lock is let go meanwhile) and the
    // stream.
    void StopStreaming(std::unique_lock<std::mutex> &control)
    {
        // Called with control_ held and returns with it held, but other calls can get in while the
        // thread is joined.
        streaming_ = false;
        stop_.store(true);
        std::thread thread = std::move(thread_);
        // An observer call on the frame thread may be waiting for this lock, and joining with it
        // held would then never end.
        control.unlock();
        if (thread.joinable()) {
            // True when the observer stops the camera from inside a callback on the frame thread,
            // which cannot join itself.
            if (thread.get_id() == std::this_thread::get_id()) {
                thread.detach();
            } else {
                thread.join();
            }
        }
        control.lock();
        // Switched off before unmapping, so the driver has given up the buffers by then.
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        (void)RetryIoctl(*io_, fd_, VIDIOC_STREAMOFF, &type);
        ReleaseBuffers();
    }

    void ReleaseBuffers()
    {
        // Unmapped before the request below, as a driver may refuse to free buffers that are still
        // mapped.
        for (const Mapping &mapping : mappings_) {
            (void)io_->Munmap(mapping.start, mapping.length);
        }
        mappings_.clear();
        v4l2_requestbuffers request{};
        // A count of 0 frees the driver's buffers. While they exist a driver may refuse a new
        // format, and SetPreset could not restart the stream.
        request.count = 0;
        request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        request.memory = V4L2_MEMORY_MMAP;
        (void)RetryIoctl(*io_, fd_, VIDIOC_REQBUFS, &request);
    }

    void CaptureLoop()
    {
        (void)pthread_setname_np(pthread_self(), "v4l2 frames");
        while (!stop_.load()) {
            const int ready = io_->Poll(fd_, kPollMs);
            if (ready < 0 && errno != EINTR) {
                Fail(errno);
                return;
            }
            // A timeout or an interrupted poll is no failure, only an occasion to look at stop_
            // again.
            if (ready <= 0) {
                continue;
            }
            v4l2_buffer buffer{};
            buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buffer.memory = V4L2_MEMORY_MMAP;
            if (RetryIoctl(*io_, fd_, VIDIOC_DQBUF, &buffer) != 0) {
                // The descriptor does not block, so a wake-up without a finished buffer ends here
                // instead of waiting in the driver.
                if (errno == EAGAIN) {
                    continue;
                }
                Fail(errno);
                return;
            }
            // A picture the driver marked as damaged is skipped, but its buffer still goes back
            // into the queue below.
            if (buffer.index < mappings_.size() && (buffer.flags & V4L2_BUF_FLAG_ERROR) == 0) {
                Deliver(mappings_[buffer.index], buffer.bytesused);
            }
            // Queued again only after Deliver has returned, because the observer may have been
            // reading this very memory. Without it the driver would run out of buffers after a few
            // frames.
            if (RetryIoctl(*io_, fd_, VIDIOC_QBUF, &buffer) != 0) {
                Fail(errno);
                return;
            }
        }
    }

    // A device lost or failing while streaming: the session's runtime error.
    void Fail(int error)
    {
        const int32_t code = error == ENODEV ? kCameraErrorDeviceDisconnected : V4l2ErrorCode(error);
        VME_TRACE(kTraceModule, kTraceError, 0, "v4l2 streaming failed: errno %d", error);
        // Only reports the failure: streaming_ stays true and the buffers stay mapped until the
        // stream is stopped. The calling loop ends right after.
        observer_->OnCameraSessionEvent({CameraSessionEvent::kRuntimeError, code});
    }

    void Deliver(const Mapping &mapping, uint32_t bytesUsed)
    {
        const size_t needed = PictureBytes(format_, rowBytes_, height_);
        // Where the driver reports no byte count, the whole buffer is taken as filled.
        const size_t filled = bytesUsed != 0 ? bytesUsed : mapping.length;
        // The first test keeps reads inside the mapping, the second drops cut-off pictures: YUYV
        // at 640 by 480 needs 614400 bytes, so one of 500000 is not delivered.
        if (needed > mapping.length || needed > filled) {
            VME_TRACE(kTraceModule, kTraceWarning, 0, "v4l2 frame of %zu bytes, %zu needed: dropped", filled, needed);
            return;
        }
        uint8_t *base = static_cast<uint8_t *>(mapping.start);
        // For NV12 and UYVY this only points into the mapped buffer, without copying pixels, so
        // the observer may use it only until OnCameraFrame returns.
        CpuPixelBuffer picture;
        picture.width = width_;
        picture.height = height_;
        if (format_ == V4L2_PIX_FMT_NV12) {
            picture.format = kPixelFormatNV12Full;
            picture.planeCount = 2;
            picture.planes[0] = base;
            // The interleaved chroma follows the last luma row, padding included: at 640 bytes by
            // 480 rows it begins at 307200.
            picture.planes[1] = base + static_cast<size_t>(rowBytes_) * height_;
            picture.strides[0] = rowBytes_;
            picture.strides[1] = rowBytes_;
            observer_->OnCameraFrame(picture);
            return;
        }
        if (format_ == V4L2_PIX_FMT_UYVY) {
            picture.format = kPixelFormatUYVY;
            picture.planeCount = 1;
            picture.planes[0] = base;
            picture.strides[0] = rowBytes_;
            observer_->OnCameraFrame(picture);
            return;
        }
        // The remaining formats are converted to NV12 in a buffer reused from frame to frame. If
        // it cannot be made, this frame is dropped and the next one tries again.
        if (converted_ == nullptr || converted_->width != width_ || converted_->height != height_) {
            CpuPixelBufferRelease(converted_);
            converted_ = nullptr;
            if (CpuPixelBufferCreate(width_, height_, kPixelFormatNV12Full, &converted_) != 0) {
                return;
            }
        }
        const int w = static_cast<int>(width_);
        const int h = static_cast<int>(height_);
        int result = -1;
        if (format_ == V4L2_PIX_FMT_YUYV) {
            result = libyuv::YUY2ToNV12(base, static_cast<int>(rowBytes_), converted_->planes[0],
                                        static_cast<int>(converted_->strides[0]), converted_->planes[1],
                                        static_cast<int>(converted_->strides[1]), w, h);
        } else {
            // Chroma rows are half as long as luma rows: with 640 bytes by 480 rows, u begins at
            // 307200 and v 320 * 240 bytes later, at 384000.
            const int chromaRow = static_cast<int>(rowBytes_ / 2);
            const uint8_t *u = base + static_cast<size_t>(rowBytes_) * height_;
            const uint8_t *v = u + static_cast<size_t>(chromaRow) * ((height_ + 1) / 2);
            result = libyuv::I420ToNV12(base, static_cast<int>(rowBytes_), u, chromaRow, v, chromaRow,
                                        converted_->planes[0], static_cast<int>(converted_->strides[0]),
                                        converted_->planes[1], static_cast<int>(converted_->strides[1]), w, h);
        }
        // libyuv answers 0 on success; a failed conversion costs this frame and the stream goes
        // on.
        if (result == 0) {
            observer_->OnCameraFrame(*converted_);
        }
    }

    // Shared with the backend, so it outlasts whichever of the two goes first.
    std::shared_ptr<V4l2Io> io_;
    const int fd_;
    const CameraDeviceDescription description_;
    // Fixed when the camera is opened, as the presets were probed for this format alone.
    const uint32_t format_;
    // Not owned. Called from the frame thread as well as from the threads that control the camera,
    // and possibly by the destructor.
    CameraDeviceObserver *observer_;
    mutable std::mutex control_;
    int32_t preset_ = kCameraPreset640x480;
    uint32_t fps_ = 0;
    bool streaming_ = false;
    // Atomic because the frame thread reads it without holding control_.
    std::atomic<bool> stop_{false};
    std::thread thread_;
    // Read by the frame thread; changed only while it does not run.
    std::vector<Mapping> mappings_;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    uint32_t rowBytes_ = 0;
    CpuPixelBuffer *converted_ = nullptr;
};

}  // namespace

const std::vector<uint32_t> &V4l2PreferredFormats()
{
    // In order of preference: the first two reach the observer as they are, the last two cost a
    // conversion per frame.
    static const std::vector<uint32_t> formats = {V4L2_PIX_FMT_NV12, V4L2_PIX_FMT_UYVY, V4L2_PIX_FMT_YUYV,
                                                  V4L2_PIX_FMT_YUV420};
    return formats;
}

int32_t V4l2ErrorCode(int error)
{
    switch (error) {
        case EACCES:
        case EPERM:
            return kCameraErrorNoPermission;
        case EBUSY:
            return kCameraErrorDeviceBusy;
        case ENODEV:
        case ENXIO:
        case ENOENT:
            return kCameraErrorDeviceDisconnected;
        default:
            return kCameraErrorUnknown;
    }
}

bool SystemV4l2Io::Exists(const std::string &path)
{
    // Asks only whether the path exists, so a node we may not open still counts as present and
    // Authorization can report it as denied.
    return access(path.c_str(), F_OK) == 0;
}

int SystemV4l2Io::Open(const std::string &path)
{
    // Without O_NONBLOCK, dequeuing could wait in the driver and the frame thread would not see
    // stop_.
    return v4l2_open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
}

int SystemV4l2Io::Close(int fd)
{
    return v4l2_close(fd);
}

int SystemV4l2Io::Ioctl(int fd, unsigned long request, void *argument)
{
    // libv4l2 can offer converted formats on top of the driver's own, so requests, mappings and
    // closing go through it for the same descriptor.
    return v4l2_ioctl(fd, request, argument);
}

void *SystemV4l2Io::Mmap(size_t length, int fd, int64_t offset)
{
    return v4l2_mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, offset);
}

int SystemV4l2Io::Munmap(void *address, size_t length)
{
    return v4l2_munmap(address, length);
}

int SystemV4l2Io::Poll(int fd, int timeoutMs)
{
    pollfd entry{};
    entry.fd = fd;
    entry.events = POLLIN;
    const int result = poll(&entry, 1, timeoutMs);
    // poll counts an error condition as a ready descriptor and sets no errno, so one is made up
    // here: a hang-up reads as a lost device, the rest as an I/O error. If a picture is waiting as
    // well, it is fetched first.
    if (result > 0 && (entry.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 && (entry.revents & POLLIN) == 0) {
        errno = (entry.revents & POLLHUP) != 0 ? ENODEV : EIO;
        return -1;
    }
    return result;
}

V4l2CameraBackend::V4l2CameraBackend(const std::string &firstDevice, std::shared_ptr<V4l2Io> io)
    : firstDevice_(firstDevice), io_(std::move(io))
{
}

std::vector<std::string> V4l2CameraBackend::Nodes()
{
    std::vector<std::string> nodes;
    // Without the first node the second is not looked for.
    if (!io_->Exists(firstDevice_)) {
        return nodes;
    }
    nodes.push_back(firstDevice_);
    // The node numbered one higher is the second camera.
    size_t digits = firstDevice_.size();
    // Steps back over the trailing digits, so that /dev/video9 splits into /dev/video and 9 and
    // its neighbour is /dev/video10.
    while (digits > 0 && firstDevice_[digits - 1] >= '0' && firstDevice_[digits - 1] <= '9') {
        --digits;
    }
    // A path without a number at its end has no neighbour, and a limit of five digits keeps
    // std::stoul within its range.
    if (digits < firstDevice_.size() && firstDevice_.size() - digits < 6) {
        const std::string second =
            firstDevice_.substr(0, digits) + std::to_string(std::stoul(firstDevice_.substr(digits)) + 1);
        if (io_->Exists(second)) {
            nodes.push_back(second);
        }
    }
    return nodes;
}

bool V4l2CameraBackend::CameraAvailable()
{
    return !Nodes().empty();
}

CameraAuthorization V4l2CameraBackend::Authorization()
{
    for (const std::string &node : Nodes()) {
        const int fd = io_->Open(node);
        if (fd >= 0) {
            (void)io_->Close(fd);
            return kCameraAuthorizationAuthorized;
        }
        // A refused node settles the answer at once. Other errors, such as a busy camera, move on
        // to the next node, and if none decides, the status stays undetermined.
        if (errno == EACCES || errno == EPERM) {
            return kCameraAuthorizationDenied;
        }
    }
    return kCameraAuthorizationNotDetermined;
}

std::vector<CameraDeviceDescription> V4l2CameraBackend::Devices()
{
    std::vector<CameraDeviceDescription> devices;
    for (const std::string &node : Nodes()) {
        CameraDeviceDescription device;
        device.uniqueId = node;
        device.name = node;
        // Goes by the place in the result and not by the node: if the first node is skipped as
        // unusable, the second becomes the front camera.
        device.position = devices.empty() ? kCameraPositionFront : kCameraPositionBack;
        const int fd = io_->Open(node);
        // A node that cannot be opened now, perhaps because it is busy, is still listed under its
        // path but without presets.
        if (fd >= 0) {
            Probe probe;
            const int32_t usable = ProbeDevice(*io_, fd, probe);
            (void)io_->Close(fd);
            if (usable != 0) {
                continue;  // not a camera this backend can run
            }
            if (!probe.card.empty()) {
                device.name = probe.card;
            }
            for (int32_t preset = 0; preset < kCameraPresetCount; ++preset) {
                device.presets[preset] = probe.presets[preset];
            }
        }
        devices.push_back(device);
    }
    return devices;
}

int32_t V4l2CameraBackend::Open(const std::string &uniqueId, CameraDeviceObserver *observer,
                                std::unique_ptr<CameraDevice> &device)
{
    CameraDeviceDescription description;
    bool known = false;
    // Only a node in the current list can be opened; another path answers -1 even if it exists.
    for (const CameraDeviceDescription &candidate : Devices()) {
        if (candidate.uniqueId == uniqueId) {
            description = candidate;
            known = true;
        }
    }
    if (!known) {
        return -1;
    }
    const int fd = io_->Open(uniqueId);
    if (fd < 0) {
        return V4l2ErrorCode(errno);
    }
    Probe probe;
    // Probed again on the new descriptor: the pixel format is needed, and the listing may have
    // been unable to open the node. On failure no device owns the descriptor yet, so it is closed
    // here.
    if (ProbeDevice(*io_, fd, probe) != 0) {
        (void)io_->Close(fd);
        return -1;
    }
    for (int32_t preset = 0; preset < kCameraPresetCount; ++preset) {
        description.presets[preset] = probe.presets[preset];
    }
    device = std::make_unique<V4l2CameraDevice>(io_, fd, description, probe.format, observer);
    return 0;
}

}  // namespace vme_engine
