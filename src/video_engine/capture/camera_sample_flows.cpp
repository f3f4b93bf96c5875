// Frame side of the camera session driver: every camera frame reaches the
// capture module through the GPU flow (the pixel buffer and textures of its
// two planes, no copy) or the CPU flow (the raw NV12 or UYVY bytes for the
// module's one conversion into I420).
#include <string.h>
#include <time.h>

#include <atomic>

#include "support/securec.h"
#include "video_engine/capture/camera_session_driver.h"
#include "video_engine/capture/video_capture_impl.h"
#include "video_engine/common/gpu_texture.h"
#include "video_engine/common/metal_device.h"
#include "video_engine/common/pixel_buffer_frame.h"
#include "video_engine/common/platform_object_array.h"
#include "video_engine/common/trace.h"
#include "video_engine/common/sys_info.h"
#include "video_engine/process/gpu/gl_camera_process.h"
#include "video_engine/process/gpu/gl_filter_face_beauty.h"
#include "video_engine/process/gpu/gl_filter_group.h"
#include "video_engine/process/gpu/gl_filter_rgba2nv12.h"
#include "video_engine/process/gpu/gl_pixel_buffer.h"

namespace vme_engine {
namespace videocapturemodule {

namespace {

// Frames after a restart that are dropped before delivery resumes.
constexpr int32_t kRestartDroppedFrames = 10;

// The frame-rate trace, shared by every driver of the process.
std::atomic<uint32_t> g_framesThisSecond{0};
// Starts at 0, so the first frame of the process already counts as a new second and traces a count
// of 1.
std::atomic<int64_t> g_lastSecond{0};

// Monotonic milliseconds: setting the system clock does not shift the captureTime put on GPU
// frames. 12 s and 345678901 ns give 12000 + 345 = 12345.
int64_t NowMs()
{
    timespec now{};
    (void)clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

int64_t WallSecond()
{
    timespec now{};
    (void)clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int64_t>(now.tv_sec);
}

}  // namespace

#define DRIVER_TRACE(level, ...) VME_TRACE(kTraceModule, (level), _traceId, __VA_ARGS__)

void VideoCaptureIOSDeviceDriverObjC::OnCameraFrame(CpuPixelBuffer &buffer)
{
    captureOutput(buffer);
}

// Holds _monitor for the whole frame, delivery included. Code that waits for the camera's frame
// thread to end must therefore not hold _monitor, or the two wait for each other.
void VideoCaptureIOSDeviceDriverObjC::captureOutput(CpuPixelBuffer &buffer)
{
    std::lock_guard<std::recursive_mutex> monitor(_monitor);
    // _cameraOpenStatus changes at once in startCapturePreset and stopCapture, _capturing when the
    // queued task has run. Asking for both drops frames that arrive between a stop request and the
    // real stop.
    if (!_capturing || !_cameraOpenStatus) {
        return;
    }
    // The GPU flow takes bi-planar NV12 only; cameras of other formats
    // (packed UYVY) go through the CPU flow even where it is on.
    const bool nv12 = buffer.format == kPixelFormatNV12Full || buffer.format == kPixelFormatNV12Video;
    const int32_t optimized = nv12 && MetalDevice::Instance().CaptureUsesGpuFlow() ? 1 : 0;
    // The flow is chosen anew for every frame; the stored value limits the trace to changes of
    // flow.
    if (optimized != _bOptimizedFlow) {
        DRIVER_TRACE(kTraceInfo, "Enable preprocess optimized flow: %d ", optimized);
        _bOptimizedFlow = optimized;
    }
    if (optimized != 0) {
        optimizedFlowWithSampleBuffer(buffer);
    } else {
        traditionalFlowWithSampleBuffer(buffer);
    }
    const uint32_t count = g_framesThisSecond.fetch_add(1) + 1;
    const int64_t second = WallSecond();
    // exchange hands the old second to one caller, so a single driver reports each turn. The count
    // runs from after the first frame of one second through the first frame of the next: 30 at a
    // steady 30 frames per second.
    if (g_lastSecond.exchange(second) != second) {
        DRIVER_TRACE(kTraceInfo, "Capture Frame Rate: %u ", count);
        {
            // Lock order is _monitor, _capbilityLock, _capabilityCopyLock throughout the driver.
            // The measured rate replaces the one setCaptureFPS stored.
            std::lock_guard<std::mutex> guard(_capbilityLock);
            std::lock_guard<std::mutex> copyGuard(_capabilityCopyLock);
            _actualCapability.maxFPS = count;
        }
        g_framesThisSecond.store(0);
    }
}

void VideoCaptureIOSDeviceDriverObjC::optimizedFlowWithSampleBuffer(CpuPixelBuffer &buffer)
{
    if (_owner == nullptr) {
        return;
    }
    // Made on the first GPU frame and kept for later ones until sessionRemoveInBackground or the
    // destructor deletes it. After a failure the next frame tries again.
    if (_textureCache == nullptr) {
        _textureCache = GpuTextureCache::Create();
        if (_textureCache == nullptr) {
            DRIVER_TRACE(kTraceError, "CVMetalTextureCacheCreate failed: %d", -1);
            return;
        }
    }
    GpuTexture *luma = nullptr;
    int32_t result = _textureCache->CreateTextureFromImage(buffer, 0, kGpuTextureR8, buffer.width, buffer.height, &luma);
    if (result != 0) {
        DRIVER_TRACE(kTraceError, "Error CVMetalTextureCacheCreateTextureFromImage0 failed:%d", result);
        return;
    }
    // The chroma plane has half the width and height and two channels per texel: a 1280x720 frame
    // gives a 640x360 texture beside the 1280x720 luma one.
    GpuTexture *chroma = nullptr;
    result = _textureCache->CreateTextureFromImage(buffer, 1, kGpuTextureRG8, buffer.width / 2, buffer.height / 2,
                                                   &chroma);
    if (result != 0) {
        DRIVER_TRACE(kTraceError, "Error CVMetalTextureCacheCreateTextureFromImage1 failed:%d", result);
        // The luma texture exists by now and would be left behind by an early return without this.
        _textureCache->ReleaseTexture(luma);
        return;
    }
    PlatformObjectArray textures(2);
    textures.Append(luma);
    textures.Append(chroma);
    PixelBufferFrame frame;
    // The frame only borrows: the pixel buffer stays with the caller, the array is a local and
    // both textures are released right after the call. Whatever is to outlive
    // IncomingPixelBufferFrame needs a hold of its own.
    frame.pixelBuffer = &buffer;
    frame.ownsPixelBuffer = 0;
    frame.imageType = kPixelBufferNV12;
    frame.width = buffer.width;
    frame.height = buffer.height;
    frame.captureTime = NowMs();
    frame.rotation = 0;
    frame.textures = &textures;
    {
        std::lock_guard<std::mutex> guard(_capbilityLock);
        (void)_owner->IncomingPixelBufferFrame(frame, _actualCapability);
    }
    frame.textures = nullptr;
    _textureCache->ReleaseTexture(luma);
    _textureCache->ReleaseTexture(chroma);
}

// Returns the picture as one block without row padding, or null with size 0 when a plane is
// missing or its rows are too short. The result points either into the camera buffer, valid while
// that is locked, or into _packed, valid until the next packing.
const uint8_t *VideoCaptureIOSDeviceDriverObjC::PackPlanes(const CpuPixelBuffer &buffer, int32_t rawType,
                                                         uint32_t *size)
{
    *size = 0;
    const uint32_t w = buffer.width;
    const uint32_t h = buffer.height;
    if (rawType == kVideoRawUYVY) {
        const size_t rowBytes = static_cast<size_t>(w) * 2;
        if (buffer.planeCount < 1 || buffer.planes[0] == nullptr || buffer.strides[0] < rowBytes) {
            return nullptr;
        }
        *size = static_cast<uint32_t>(rowBytes * h);
        // No padding, so the plane is handed on without a copy. A 640 pixel row takes 1280 bytes;
        // with a stride of 1344 the loop below leaves out 64 bytes per row.
        if (buffer.strides[0] == rowBytes) {
            return buffer.planes[0];
        }
        _packed.resize(rowBytes * h);
        for (uint32_t y = 0; y < h; ++y) {
            memcpy(_packed.data() + rowBytes * y, buffer.planes[0] + static_cast<size_t>(buffer.strides[0]) * y,
                   rowBytes);
        }
        return _packed.data();
    }
    // NV12: the luma rows, then the interleaved chroma rows.
    const size_t chromaRowBytes = static_cast<size_t>((w + 1) / 2) * 2;
    // Odd sizes round up so the last column and row keep their chroma. 5x3 has 15 luma bytes and 2
    // chroma rows of 6, 27 in all; 640x480 has 307200 + 153600 = 460800.
    const uint32_t chromaRows = (h + 1) / 2;
    if (buffer.planeCount < 2 || buffer.planes[0] == nullptr || buffer.planes[1] == nullptr ||
        buffer.strides[0] < w || buffer.strides[1] < chromaRowBytes) {
        return nullptr;
    }
    const size_t lumaBytes = static_cast<size_t>(w) * h;
    *size = static_cast<uint32_t>(lumaBytes + chromaRowBytes * chromaRows);
    // Unpadded rows with the chroma plane right after the luma plane: the
    // buffer is the block already.
    if (buffer.strides[0] == w && buffer.strides[1] == chromaRowBytes &&
        buffer.planes[1] == buffer.planes[0] + lumaBytes) {
        return buffer.planes[0];
    }
    _packed.resize(*size);
    for (uint32_t y = 0; y < h; ++y) {
        memcpy(_packed.data() + static_cast<size_t>(w) * y,
               buffer.planes[0] + static_cast<size_t>(buffer.strides[0]) * y, w);
    }
    for (uint32_t y = 0; y < chromaRows; ++y) {
        memcpy(_packed.data() + lumaBytes + chromaRowBytes * y,
               buffer.planes[1] + static_cast<size_t>(buffer.strides[1]) * y, chromaRowBytes);
    }
    return _packed.data();
}

void VideoCaptureIOSDeviceDriverObjC::traditionalFlowWithSampleBuffer(CpuPixelBuffer &buffer)
{
    if (_owner == nullptr) {
        return;
    }
    // restartCapture sets the flag. The next ten frames are counted and dropped before the buffer
    // is locked; the eleventh clears flag and count and is delivered.
    if (_restart == 1) {
        if (_restartCaptureFrameCount < kRestartDroppedFrames) {
            ++_restartCaptureFrameCount;
            return;
        }
        DRIVER_TRACE(kTraceInfo, "reset the restart flag");
        _restart = 0;
        _restartCaptureFrameCount = 0;
    }
    // The lock must last until the picture has been handed on, because PackPlanes may return a
    // pointer into the buffer. Both exits below unlock it.
    if (CpuPixelBufferLock(&buffer) != 0) {
        DRIVER_TRACE(kTraceError, "capture could not lock. ret = %d", -1);
        return;
    }
    // Held through the call into the owner. The mutex is not recursive, so code reached from
    // IncomingFrame on this thread must not take it again; getCaptureDeviceCurrentCapability needs
    // the copy lock alone.
    std::lock_guard<std::mutex> guard(_capbilityLock);
    const bool sizeChanged = buffer.width != _lastCurrentWidth || buffer.height != _lastCurrentHeight;
    if (sizeChanged) {
        DRIVER_TRACE(kTraceInfo,
                     "[CAP]capture resolution changed:before(width=%u height=%u) after(width=%u height=%u)",
                     _lastCurrentWidth, _lastCurrentHeight, buffer.width, buffer.height);
        // Stored before the stop, so ProcessCallbackData refuses results of the old size that
        // still come in while stopPreProcess waits.
        _lastCurrentWidth = buffer.width;
        _lastCurrentHeight = buffer.height;
        stopPreProcess();
    }
    // The raw type is worked out again only when size or format changes, and PackPlanes relies on
    // it to choose the layout.
    if (sizeChanged || buffer.format != _acturalRawTypeIos) {
        std::lock_guard<std::mutex> copyGuard(_capabilityCopyLock);
        if (buffer.format == kPixelFormatUYVY) {
            _actualCapability.rawType = kVideoRawUYVY;
        } else if (buffer.format == kPixelFormatNV12Full) {
            _actualCapability.rawType = kVideoRawNV12;
        } else {
            _actualCapability.rawType = kVideoRawUnknown;
        }
        _acturalRawTypeIos = buffer.format;
        DRIVER_TRACE(kTraceInfo, "actualCapbility changed:_actualCapability.rawType=%d", _actualCapability.rawType);
    }
    // The frame is read with the buffer's own size and row lengths: padded
    // rows and planes apart from each other are packed into one block first,
    // and the capability handed on carries the delivered size, which may
    // differ from the preset's.
    VideoCaptureCapability frameInfo = _actualCapability;
    frameInfo.width = buffer.width;
    frameInfo.height = buffer.height;
    uint32_t frameSize = 0;
    // For an unknown type or a refused layout the size stays 0, which also keeps the frame out of
    // the beauty branch.
    const uint8_t *picture = _actualCapability.rawType == kVideoRawUnknown
                                 ? nullptr
                                 : PackPlanes(buffer, _actualCapability.rawType, &frameSize);
    _frameSize = frameSize;
    // Beautification works on NV12 frames (the GL chain's input); other
    // formats go on unprocessed.
    if (enablePreProcess && _actualCapability.rawType == kVideoRawNV12 && _frameSize != 0) {
        // The frame that starts the process is not processed itself. If the start fails,
        // startedPreProcess stays false and the next frame tries again. In this branch delivery is
        // left to ProcessCallbackData, hence the return without IncomingFrame.
        if (!startedPreProcess) {
            DRIVER_TRACE(kTraceWarning, "[BEAUTY]enable process, but is not started! start preprocess");
            startPreProcessWithWidth(buffer.width, buffer.height);
        } else if (cameraProcess != nullptr) {
            cameraProcess->processFrame(picture, static_cast<int>(buffer.width),
                                        static_cast<int>(buffer.height), static_cast<int>(_frameSize));
        }
        (void)CpuPixelBufferUnlock(&buffer);
        return;
    }
    (void)_owner->IncomingFrame(picture != nullptr ? picture : buffer.planes[0], _frameSize, frameInfo, 0, 0);
    (void)CpuPixelBufferUnlock(&buffer);
}

int32_t VideoCaptureIOSDeviceDriverObjC::SetPreProcess(int32_t enable)
{
    std::lock_guard<std::recursive_mutex> monitor(_monitor);
    // Takes effect with the next frame. Switching off does not end a running process: frames just
    // go past it until stopCapture or a size change stops it.
    enablePreProcess = enable != 0;
    DRIVER_TRACE(kTraceInfo, "[BEAUTY]iOS enalbe beauty: %d", enable);
    return 0;
}

namespace {

// The pointer must be the one given to setProcessEndCallback with exactly this class type, since
// the cast from void cannot adjust it.
void ForwardProcessEnd(void *user, uint32_t framebuffer, int width, int height)
{
    static_cast<VideoCaptureIOSDeviceDriverObjC *>(user)->ProcessCallbackData(framebuffer, width, height);
}

// Polls of a stopping GL camera process, 10 ms apart (about 5 s).
constexpr int kStopPolls = 500;

}  // namespace

// Builds the filter chain for one frame size and starts the GL process. It is reached from the
// frame path with _monitor held, so it cannot overlap with stopCapture.
void VideoCaptureIOSDeviceDriverObjC::startPreProcessWithWidth(uint32_t width, uint32_t height)
{
    if (width == 0 || height == 0) {
        DRIVER_TRACE(kTraceError, "[BEAUTY]invalid width or height");
        return;
    }
    if (!enablePreProcess) {
        return;
    }
    if (cameraProcess != nullptr) {
        // A process whose stop never completed: it is let go and destroyed
        // once its loop ends. Its chain is still in its hands, so a new one
        // is made for the new process (framebuffers belong to one context).
        GLCameraProcess::letGo(cameraProcess);
        cameraProcess = nullptr;
        filterGroup = nullptr;
        beautyFilter = nullptr;
        packFilter = nullptr;
        pixelBuffer = nullptr;
    }
    (void)GLCameraProcess::deleteRetired();
    cameraProcess = new GLCameraProcess();
    DRIVER_TRACE(kTraceInfo, "[BEAUTY]create new filterGroup");
    filterGroup = new GLFilterGroup(GLFilterGroup::kModeNV12, static_cast<int>(width), static_cast<int>(height));
    beautyFilter = new GLFilterFaceBeauty();
    packFilter = new GLFilterRGBA2NV12();
    // Order matters: the packing filter comes last because ProcessCallbackData reads its NV12
    // output from the final framebuffer.
    filterGroup->addFilter(beautyFilter);
    filterGroup->addFilter(packFilter);
    cameraProcess->setFilterGroup(filterGroup);
    cameraProcess->setProcessEndCallback(this, &ForwardProcessEnd);
    // Chain and callback are set before the thread runs. When it does not start, no stop message
    // will ever free the chain, so everything is deleted here, the group before the filters it
    // refers to.
    if (cameraProcess->startThread() != 0) {
        DRIVER_TRACE(kTraceError, "[BEAUTY]GL camera process did not start");
        delete cameraProcess;
        cameraProcess = nullptr;
        delete filterGroup;
        filterGroup = nullptr;
        delete beautyFilter;
        beautyFilter = nullptr;
        delete packFilter;
        packFilter = nullptr;
        return;
    }
    startedPreProcess = true;
}

// Receives a finished framebuffer from the GL process and delivers it to the owner. The checks
// drop results that arrive after a stop, after switching off or with an outdated size.
void VideoCaptureIOSDeviceDriverObjC::ProcessCallbackData(uint32_t framebuffer, int width, int height)
{
    if (!enablePreProcess || !startedPreProcess || width <= 0 || height <= 0 ||
        static_cast<uint32_t>(width) != _lastCurrentWidth || static_cast<uint32_t>(height) != _lastCurrentHeight ||
        cameraProcess == nullptr) {
        return;
    }
    const uint32_t frameBytes = static_cast<uint32_t>(width) * static_cast<uint32_t>(height) * 3 / 2;
    // Made on first use and again whenever the size differs; stop_pre_process_task deletes it with
    // the rest of the chain.
    if (pixelBuffer == nullptr || pixelBuffer->Width() != width || pixelBuffer->Height() != height) {
        delete pixelBuffer;
        pixelBuffer = new GLPixelBuffer(width, height);
    }
    DRIVER_TRACE(kTraceWarning, "[GLProcess]ProcessCallbackData before");
    const int version = cameraProcess->glVersion();
    const uint8_t *pixels = nullptr;
    // The GL version of the process decides how the pixels are read back; with any other version
    // the frame is dropped.
    if (version == 3) {
        pixels = pixelBuffer->readPixels(framebuffer);
    } else if (version == 2) {
        pixels = pixelBuffer->readPixelsDirect(framebuffer);
    } else {
        DRIVER_TRACE(kTraceWarning, "[GLProcess]ProcessCallbackData done");
        return;
    }
    if (pixels != nullptr) {
        if (_owner != nullptr && enablePreProcess) {
            // The first width x height x 3 / 2 bytes of the read-back are
            // the NV12 frame the packing pass wrote.
            VideoCaptureCapability frameInfo = _actualCapability;
            frameInfo.width = static_cast<int32_t>(width);
            frameInfo.height = static_cast<int32_t>(height);
            frameInfo.rawType = kVideoRawNV12;
            (void)_owner->IncomingFrame(pixels, frameBytes, frameInfo, 0, 0);
        } else {
            DRIVER_TRACE(kTraceWarning, "[BEAUTY]ProcessCallbackData _owner = null");
        }
    }
    DRIVER_TRACE(kTraceWarning, "[GLProcess]ProcessCallbackData done");
}

// The clean-up half of a stop: stopPreProcess passes this object along with its stop message. The
// callback is cleared first, so no result can reach a chain that is being deleted.
void VideoCaptureIOSDeviceDriverObjC::stop_pre_process_task()
{
    if (cameraProcess != nullptr) {
        cameraProcess->setProcessEndCallback(nullptr, nullptr);
    }
    delete filterGroup;
    filterGroup = nullptr;
    delete beautyFilter;
    beautyFilter = nullptr;
    delete packFilter;
    packFilter = nullptr;
    delete pixelBuffer;
    pixelBuffer = nullptr;
}

void VideoCaptureIOSDeviceDriverObjC::stopPreProcess()
{
    // Cleared before the message goes out, so ProcessCallbackData ignores results still in
    // progress.
    startedPreProcess = false;
    if (cameraProcess == nullptr) {
        return;
    }
    cameraProcess->runOnGL(new GLCameraMessage{CAMERA_PROCESS_STOP_TYPE, static_cast<GLPreProcessOwner *>(this)});
    for (int i = 0; i < kStopPolls && !cameraProcess->isStopped(); ++i) {
        SleepMS(10);
    }
    // After a timeout the pointer is kept on purpose: the process may still use the chain.
    // startPreProcessWithWidth lets it go later, or the destructor deletes it.
    if (!cameraProcess->isStopped()) {
        DRIVER_TRACE(kTraceError, "[BEAUTY]Stop Camera process[ios beauty] thread failed.");
        return;
    }
    delete cameraProcess;
    cameraProcess = nullptr;
    DRIVER_TRACE(kTraceInfo, "[BEAUTY]Stop Camera process[ios beauty] thread success");
}

}  // namespace videocapturemodule
}  // namespace vme_engine
