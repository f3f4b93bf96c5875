// The engine's file interface: still pictures in and out of the video path.
#include "video_engine/core/vie_file_impl.h"

#include <stdlib.h>
#include <string.h>

#include "video_engine/common/video_images.h"
#include "video_engine/common/jpeg_coder.h"
#include "video_engine/common/trace.h"
#include "video_engine/common/video_frame.h"
#include "video_engine/core/vie_capture_snapshot.h"
#include "video_engine/core/vie_capturer.h"
#include "video_engine/core/vie_input_manager.h"
#include "video_engine/core/vie_render_manager.h"
#include "video_engine/core/vie_renderer.h"

namespace vme_engine {

// Moves still pictures between caller-owned ViEPicture buffers and the engine's VideoFrame
// objects. Outgoing snapshots fetch a frame from a capturer or renderer and end in FillPicture,
// which allocates the caller's block; incoming pictures are converted to a VideoFrame first and
// then given to a capturer or renderer. Capturers and renderers are looked up through read scopes
// that stay open while the object is in use. Most failures are traced and return -1, and the
// setters and the JPEG decoder also set a last error.
#define FILE_TRACE(level, id, ...) VME_TRACE(kTraceModule, (level), (id), __VA_ARGS__)

namespace {

constexpr uint32_t kMinTimeoutMs = 33;
constexpr uint32_t kMaxTimeoutMs = 10000;
// Upper bound for I420 lengths and for the JPEG work block. It fits in 32 bits, so the later casts
// of checked lengths to uint32_t lose nothing.
constexpr uint64_t kMaxFrameLength = 2147483631;
constexpr uint64_t kJpegHeaderRoom = 4096;

// width x height x 3 / 2 in 64 bits.
uint64_t I420Length(uint32_t width, uint32_t height)
{
    // The cast comes before the first multiplication, because 65536 x 65536 would wrap to 0 in 32
    // bits; here it gives 6442450944, which the length checks refuse. The division comes last and
    // rounds down: 640 x 480 gives 460800, 3 x 3 gives 13.
    return static_cast<uint64_t>(width) * height * 3 / 2;
}

}  // namespace

// Both kinds of failure return -1 and differ only in the trace: -1 from the decoder or null data
// counts as a decoding failure, any other non-zero result as a failed conversion to I420.
int32_t ConvertJPEGToVideoFrame(int32_t traceId, const ViEPicture &picture, VideoFrame &frame)
{
    FILE_TRACE(kTraceInfo, traceId, "ConvertJPEGToVideoFrame");
    const int32_t result = DecodeJpegIntoFrame(picture.data, picture.size, frame);
    if (result == -1 || picture.data == nullptr) {
        FILE_TRACE(kTraceError, traceId, "could decode file  from jpeg format");
        return -1;
    }
    if (result != 0) {
        FILE_TRACE(kTraceError, traceId, " could not convert jpeg's data to i420 format");
        return -1;
    }
    return 0;
}

int32_t ConvertPictureToVideoFrame(int32_t traceId, const ViEPicture &picture, VideoFrame &frame)
{
    // Zero passes both divisibility tests, since 0 % 8 is 0; the length == 0 test further down
    // refuses such a picture.
    if (picture.width % 8 != 0) {
        FILE_TRACE(kTraceError, traceId, "image width can not be divided by 8!");
        return -1;
    }
    if (picture.height % 8 != 0) {
        FILE_TRACE(kTraceError, traceId, "image height can not be divided by 8!");
        return -1;
    }
    const uint64_t length = I420Length(picture.width, picture.height);
    // The picture must hold every byte that is copied out of it.
    if (picture.data == nullptr || length == 0 || length > kMaxFrameLength || picture.size < length) {
        FILE_TRACE(kTraceError, traceId, "could not copy frame ipicture.data to videoFrame ");
        return -1;
    }
    frame.CopyBuffer(picture.data, static_cast<uint32_t>(length));
    // The length left in the frame shows whether the copy took place. A picture.size larger than
    // needed is accepted and the extra bytes are ignored: 640 x 480 copies 460800 bytes even when
    // size is 500000.
    if (frame.Length() != length) {
        FILE_TRACE(kTraceError, traceId, "could not copy frame ipicture.data to videoFrame ");
        return -1;
    }
    // The copy receives only bytes and a length, so the dimensions have to be set separately for
    // the frame to describe its contents.
    frame.SetWidth(picture.width);
    frame.SetHeight(picture.height);
    return 0;
}

ViEFileImpl::ViEFileImpl()
{
    FILE_TRACE(kTraceInfo, InstanceId(), "ViEFileImpl::ViEFileImpl() Ctor");
}

ViEFileImpl::~ViEFileImpl()
{
    FILE_TRACE(kTraceInfo, InstanceId(), "ViEFileImpl::~ViEFileImpl() Dtor");
}

int32_t ViEFileImpl::Release()
{
    FILE_TRACE(kTraceInfo, InstanceId(), "ViEFile::Release()");
    const int32_t count = Decrement();
    if (count < 0) {
        FILE_TRACE(kTraceWarning, InstanceId(), "ViEFile release too many times");
        SetLastError(kViEErrorReleasedTooOften);
        return -1;
    }
    FILE_TRACE(kTraceInfo, InstanceId(), "ViEFile reference count: %d", count);
    return count;
}

// Fills picture only once everything has succeeded, so a failed call leaves its fields as they
// were. Any type other than kViERawMjpeg yields plain I420, and picture.type is not changed. The
// new block belongs to the caller and comes from malloc, so it must be released with free; the
// previous value of picture.data is simply overwritten.
int32_t ViEFileImpl::FillPicture(const VideoFrame &frame, uint32_t type, ViEPicture &picture)
{
    const uint32_t width = frame.Width();
    const uint32_t height = frame.Height();
    const uint64_t length = I420Length(width, height);
    // The first test is true only when width or height is 0: one pixel already gives 3. The last
    // test keeps the memcpy calls below from reading past the end of a frame that holds fewer
    // bytes than its dimensions require.
    if (static_cast<uint64_t>(width) * height * 3 < 2 || length > kMaxFrameLength || frame.Length() < length) {
        FILE_TRACE(kTraceError, TraceId(), "size 0 to malloc ");
        return -1;
    }
    if (type != kViERawMjpeg) {
        auto *data = static_cast<uint8_t *>(malloc(length));
        if (data == nullptr) {
            FILE_TRACE(kTraceError, TraceId(), "Could not gain picture.data malloc ");
            return -1;
        }
        memcpy(data, frame.Buffer(), length);
        picture.data = data;
        picture.size = static_cast<uint32_t>(length);
        picture.width = width;
        picture.height = height;
        return 0;
    }
    // The encoder writes the JPEG over its input: twice the I420 length and
    // room for the headers and tables leave space for the JPEG of a noisy
    // (or tiny) picture that is longer than the picture itself.
    const uint64_t room = length * 2 + kJpegHeaderRoom;
    // The JPEG path reaches the limit at about half the picture size of the I420 path. A 32768 x
    // 32768 frame has 1610612736 I420 bytes, which is within the limit, but its work block would
    // need more than 3.2 billion and is refused.
    if (room > kMaxFrameLength) {
        FILE_TRACE(kTraceError, TraceId(), "size 0 to malloc ");
        return -1;
    }
    auto *work = static_cast<uint8_t *>(malloc(room));
    if (work == nullptr) {
        FILE_TRACE(kTraceError, TraceId(), "Could not gain picture.data malloc ");
        return -1;
    }
    memcpy(work, frame.Buffer(), length);
    RawImage image;
    image._width = width;
    image._height = height;
    image._buffer = work;
    // On input _length is the number of picture bytes and _size the capacity of the block. For 640
    // x 480 they are 460800 and 925696.
    image._length = static_cast<uint32_t>(length);
    image._size = static_cast<uint32_t>(room);
    JpegEncoder encoder;
    if (encoder.Encode(image) != 0) {
        FILE_TRACE(kTraceError, TraceId(), "Could not encode i420 -> jpeg!");
        free(work);
        return -1;
    }
    // After encoding, _size no longer means the capacity but the length of the JPEG that now
    // stands at the start of work.
    const uint32_t jpegLength = image._size;
    auto *data = static_cast<uint8_t *>(malloc(jpegLength));
    if (data == nullptr) {
        free(work);
        FILE_TRACE(kTraceError, TraceId(), "Could not gain picture.data malloc ");
        return -1;
    }
    // The JPEG moves to a block of exactly its own length, so the caller does not keep the much
    // larger work block.
    memcpy(data, work, jpegLength);
    free(work);
    picture.data = data;
    picture.size = jpegLength;
    picture.width = width;
    picture.height = height;
    return 0;
}

// Turns the capturer's callback delivery into a blocking call: a temporary snapshot object is
// registered, the thread waits until a frame arrives or the wait runs out, and the object is
// deregistered. The read scope spans the whole wait because the capturer is needed again
// afterwards.
int32_t ViEFileImpl::GetNextCapturedFrame(int32_t captureId, VideoFrame &frame)
{
    ViEInputManagerReadScope scope(*input_manager());
    ViECapturer *capturer = scope.Capture(captureId);
    if (capturer == nullptr) {
        FILE_TRACE(kTraceWarning, TraceId(), "videoChannel: %d Invalid", captureId);
        return -1;
    }
    ViECaptureSnapshot snapshot;
    if (capturer->RegisterFrameCallback(-1, &snapshot) != 0) {
        return -1;
    }
    // The result is kept instead of returned at once, because the capturer holds the address of a
    // local object. Deregistration must happen after a time-out as well as after a frame, before
    // snapshot goes out of scope.
    const bool arrived = snapshot.WaitForFrame(frame, CaptureSnapshotWaitMs());
    (void)capturer->DeregisterFrameCallback(&snapshot);
    if (!arrived) {
        FILE_TRACE(kTraceWarning, TraceId(), "videoChannel: %dGetNextCapturedFrame failed!", captureId);
        return -1;
    }
    FILE_TRACE(kTraceWarning, TraceId(), "videoChannel: %dGetNextCapturedFrame successful!", captureId);
    return 0;
}

int32_t ViEFileImpl::GetCaptureDeviceSnapshot(int32_t captureId, ViEPicture &picture)
{
    FILE_TRACE(kTraceInfo, TraceId(), "GetCaptureDeviceSnapshot %d ", captureId);
    VideoFrame frame;
    if (GetNextCapturedFrame(captureId, frame) != 0) {
        FILE_TRACE(kTraceError, TraceId(), "Could not gain acces to capture device %d video frame %d", captureId,
                   -1);
        return -1;
    }
    // The capturer's read scope ended when GetNextCapturedFrame returned, so copying or JPEG
    // encoding works on the local frame without holding the input manager.
    return FillPicture(frame, picture.type, picture);
}

// The window alone selects the renderer; streamId appears only in the traces.
int32_t ViEFileImpl::GetRenderSnapshot(uint32_t streamId, void *window, ViEPicture &picture)
{
    ViERenderManagerReadScope scope(*render_manager());
    ViERenderer *renderer = scope.FindModuleValue(window);
    if (renderer == nullptr) {
        FILE_TRACE(kTraceError, TraceId(), "the relation between videochannel=%d and window=%p is wrong!",
                   static_cast<int>(streamId), window);
        return -1;
    }
    VideoFrame frame;
    if (renderer->GetLastRenderedFrame(frame) == -1) {
        FILE_TRACE(kTraceError, TraceId(), "GetLastRenderedFrame() failed, videoChannel=%d!",
                   static_cast<int>(streamId));
        return -1;
    }
    // Only -1 counts as a failure of the renderer call above, so a window that has not drawn
    // anything yet is recognised by its empty frame.
    if (frame.Length() == 0) {
        FILE_TRACE(kTraceError, TraceId(), "There are no picture currently!");
        return -1;
    }
    return FillPicture(frame, picture.type, picture);
}

// The checks run in the order type, capturer, picture, and the first failure decides the last
// error. A damaged picture for an unknown capture id therefore reports 12404 and not 12401.
int32_t ViEFileImpl::SetCaptureDeviceImage(int32_t captureId, const ViEPicture &picture)
{
    FILE_TRACE(kTraceInfo, TraceId(), "(captureId: %d)", captureId);
    if (picture.type != kViERawI420 && picture.type != kViERawMjpeg) {
        FILE_TRACE(kTraceError, TraceId(), "(captureId: %d) Not a valid picture type(%d).", captureId,
                   static_cast<int>(picture.type));
        SetLastError(kViEFileInvalidArgument);
        return -1;
    }
    ViEInputManagerReadScope scope(*input_manager());
    ViECapturer *capturer = scope.Capture(captureId);
    if (capturer == nullptr) {
        SetLastError(kViEFileInvalidCapture);
        return -1;
    }
    VideoFrame frame;
    if (picture.type == kViERawMjpeg) {
        if (ConvertJPEGToVideoFrame(TraceId(), picture, frame) != 0) {
            FILE_TRACE(kTraceError, TraceId(), "(captureId: %d) Failed to open file.", captureId);
            SetLastError(kViEFileInvalidFile);
            return -1;
        }
    } else if (ConvertPictureToVideoFrame(TraceId(), picture, frame) != 0) {
        FILE_TRACE(kTraceError, TraceId(), "(captureId: %d) Failed to use picture.", captureId);
        SetLastError(kViEFileInvalidFile);
        return -1;
    }
    if (capturer->SetCaptureDeviceImage(frame) != 0) {
        SetLastError(kViEFileSetCaptureImageError);
        return -1;
    }
    return 0;
}

int32_t ViEFileImpl::SetRenderTimeoutImage(void *window, const ViEPicture &picture, uint32_t timeoutMs)
{
    FILE_TRACE(kTraceInfo, TraceId(), "videoChannel");
    // Only I420 is taken here; a JPEG, which SetCaptureDeviceImage accepts, must be decoded first,
    // for instance with DecodeJpgFile.
    if (picture.type != kViERawI420) {
        FILE_TRACE(kTraceError, TraceId(), " Not a valid picture type.");
        SetLastError(kViEFileInvalidArgument);
        return -1;
    }
    ViERenderManagerReadScope scope(*render_manager());
    ViERenderer *renderer = scope.FindModuleValue(window);
    if (renderer == nullptr) {
        FILE_TRACE(kTraceError, TraceId(), "the relation between window=%p is wrong!", window);
        SetLastError(kViEFileInvalidArgument);
        return -1;
    }
    VideoFrame frame;
    if (ConvertPictureToVideoFrame(TraceId(), picture, frame) != 0) {
        FILE_TRACE(kTraceError, TraceId(), "Failed to use picture.");
        SetLastError(kViEFileSetCaptureImageError);
        return -1;
    }
    // A value out of range is corrected with a warning and does not fail the call: 0 becomes 33
    // and 60000 becomes 10000.
    uint32_t timeout = timeoutMs;
    if (timeout < kMinTimeoutMs) {
        timeout = kMinTimeoutMs;
        FILE_TRACE(kTraceWarning, TraceId(), " Invalid timeoutMs, using %d.", static_cast<int>(timeout));
    } else if (timeout > kMaxTimeoutMs) {
        timeout = kMaxTimeoutMs;
        FILE_TRACE(kTraceWarning, TraceId(), " Invalid timeoutMs, using %d.", static_cast<int>(timeout));
    }
    if (renderer->SetTimeoutImage(frame, timeout) != 0) {
        SetLastError(kViEFileSetRenderTimeoutError);
        return -1;
    }
    return 0;
}

// Decodes before looking at the output buffer, because the number of bytes needed is known only
// from the decoded frame. If the buffer is missing or too small, i420 stays untouched.
int32_t ViEFileImpl::DecodeJpgFile(const ViEPicture &jpeg, ViEPicture &i420)
{
    VideoFrame frame;
    if (ConvertJPEGToVideoFrame(TraceId(), jpeg, frame) != 0) {
        FILE_TRACE(kTraceError, TraceId(), " Failed to ConvertJPEGToVideoFrame.");
        SetLastError(kViEFileInvalidFile);
        return -1;
    }
    if (i420.data == nullptr || i420.size < frame.Length()) {
        FILE_TRACE(kTraceError, TraceId(), "jpg decodedPicture.size :%d <= startImage.Size():%d error",
                   static_cast<int>(i420.size), static_cast<int>(frame.Length()));
        SetLastError(kViEFileInvalidArgument);
        return -1;
    }
    memcpy(i420.data, frame.Buffer(), frame.Length());
    // The field changes from capacity to bytes used. With a buffer of 500000 bytes and a frame of
    // 460800, size comes back as 460800, so a caller that reuses the buffer must set the capacity
    // again.
    i420.size = frame.Length();
    i420.width = frame.Width();
    i420.height = frame.Height();
    i420.type = kViERawI420;
    return 0;
}

// Shared lookup and error handling for both image formats; draw receives the renderer and returns
// 0 on success. The template can be defined in this source file because its only uses are the two
// methods below.
template <typename Draw>
int32_t ViEFileImpl::Display(void *window, Draw draw)
{
    ViERenderManagerReadScope scope(*render_manager());
    ViERenderer *renderer = scope.FindModuleValue(window);
    if (renderer == nullptr) {
        // No last error here, unlike the other images.
        FILE_TRACE(kTraceError, TraceId(), "the relation between  window=%p is wrong!", window);
        return -1;
    }
    if (draw(*renderer) != 0) {
        SetLastError(kViEFileSetStartImageError);
        return -1;
    }
    return 0;
}

int32_t ViEFileImpl::DisplayImage(void *window, const uint8_t *argb, uint32_t width, uint32_t height)
{
    // Capturing by reference is enough, since Display runs the lambda before it returns and does
    // not keep it.
    return Display(window, [&](ViERenderer &renderer) { return renderer.DisplayImage(argb, width, height); });
}

int32_t ViEFileImpl::DisplayYuvImage(void *window, const uint8_t *i420, uint32_t width, uint32_t height)
{
    return Display(window, [&](ViERenderer &renderer) { return renderer.DisplayYuvImage(i420, width, height); });
}

}  // namespace vme_engine
