// Images of a render object: the time-out image it keeps (always as I420),
// images the application pushes, snapshots of what it last drew, the frame
// callback of external render objects and the render statistics.
#include <string.h>

#include <new>

#include "support/securec.h"
#include "video_engine/api/vme_v_capture.h"
#include "video_engine/api/vme_v_enc_channel.h"
#include "video_engine/api/vme_v_picture.h"
#include "video_engine/api/vme_v_render.h"
#include "video_engine/api/vme_video_util.h"
#include "video_engine/common/monotonic_time.h"

using vme_engine::TraceFxnIn;
using vme_engine::TraceFxnOut;
using vme_engine::TraceIn;
using vme_engine::TraceOut;

namespace {

// The I420 size of the largest image a JPEG time-out image may decode to
// (1920 x 1200).
constexpr uint32_t kJpegDecodeCapacity = 3456000;

// Touched under the engine mutex only.
VmeVFrameStatus g_displayStatus{};

// Plain cast with no check of its own. The exported functions here call it only after
// FindRenderbDeletedInVideoEngine has answered 0 for the same pointer, and new callers must keep
// that order.
VME_V_RENDER_CHANNEL_HANDLE *AsRender(void *handle)
{
    return static_cast<VME_V_RENDER_CHANNEL_HANDLE *>(handle);
}

// Frees the kept pixels and zeroes the whole image record, so the pointer is null and the sizes
// are 0 afterwards. Calling it twice in a row is harmless, because delete[] on a null pointer does
// nothing.
void DropTimeOutImage(VME_V_RENDER_CHANNEL_HANDLE *handle)
{
    delete[] handle->stTimeOutImage.pcData;
    memset(&handle->stTimeOutImage, 0, sizeof(handle->stTimeOutImage));
}

// Replaces the kept image by a copy of length bytes of an I420 picture.
uint32_t KeepTimeOutImage(VME_V_RENDER_CHANNEL_HANDLE *handle, const uint8_t *data, uint32_t length, uint32_t width,
                          uint32_t height, const char *failure)
{
    // The old image goes first, so old and new copies are never held at the same time. The price
    // is that a failed allocation below leaves the render object with no time-out image at all,
    // not with the previous one.
    DropTimeOutImage(handle);
    // The nothrow form makes a failed allocation come back as null, which becomes an error code
    // here instead of an exception crossing the C-style API.
    auto *copy = new (std::nothrow) uint8_t[length];
    if (copy == nullptr) {
        VME_V_API_ERROR(failure, static_cast<void *>(handle));
        return VME_V_ERR_NO_MEMORY;
    }
    (void)memcpy_s(copy, length, data, length);
    // From here the handle owns the copy, and DropTimeOutImage is what releases it. eFormat is
    // still 0 from the memset at this point; VME_V_Render_SetTimeOutImage fills it in after this
    // function succeeds.
    handle->stTimeOutImage.pcData = copy;
    handle->stTimeOutImage.uiDataLen = length;
    handle->stTimeOutImage.uiWidth = width;
    handle->stTimeOutImage.uiHeight = height;
    return 0;
}

// Decodes into a temporary buffer of fixed size, then hands the result to KeepTimeOutImage, which
// makes a second copy of exactly the decoded length. A small picture therefore does not hold the
// full buffer: 640 x 480 in I420 keeps 640 * 480 * 3 / 2 = 460800 bytes, while the 3456000 byte
// buffer is freed before returning.
uint32_t KeepJpegTimeOutImage(VME_V_RENDER_CHANNEL_HANDLE *handle, const VME_V_FRAME *frame)
{
    auto *decoded = new (std::nothrow) uint8_t[kJpegDecodeCapacity];
    if (decoded == nullptr) {
        VME_V_API_ERROR("Could not gain decodedPicture.data malloc!");
        return VME_V_ERR_NO_MEMORY;
    }
    vme_engine::ViEPicture jpeg;
    // Zeroed first so that a field FrameToViEPicture does not set holds 0 and not stack garbage.
    // The output picture below gets the same treatment.
    memset(&jpeg, 0, sizeof(jpeg));
    (void)FrameToViEPicture(&jpeg, frame);
    vme_engine::ViEPicture picture;
    memset(&picture, 0, sizeof(picture));
    // The decoder writes into the buffer allocated above. size carries the capacity into the call
    // and is read afterwards as the length of the decoded picture.
    picture.data = decoded;
    picture.size = kJpegDecodeCapacity;
    picture.type = vme_engine::kViERawI420;
    // The size is tested again after decoding because KeepTimeOutImage reads that many bytes from
    // the temporary buffer. On this path the previously kept image is still untouched, since it is
    // dropped only once decoding has succeeded.
    if (VmeVEngine().vieFile->DecodeJpgFile(jpeg, picture) != 0 || picture.size > kJpegDecodeCapacity) {
        delete[] decoded;
        VME_V_API_ERROR("Render channel(%p) DecodeJpgFile(picture:%p) failed!", static_cast<void *>(handle),
                        static_cast<const void *>(&jpeg));
        return VmeVLastError();
    }
    const uint32_t result =
        KeepTimeOutImage(handle, decoded, picture.size, picture.width, picture.height, "Render channel(%p) malloc failed!");
    // Released whether or not the copy succeeded, because KeepTimeOutImage never takes over the
    // buffer it is given.
    delete[] decoded;
    return result;
}

}  // namespace

// Runs its checks from the cheapest to the most specific: engine entered, handle known, render
// stopped, image parameters accepted. Only then is the kept image replaced. The lock object stays
// in scope until return, so decoding and copying also happen inside it.
uint32_t VME_V_Render_SetTimeOutImage(VME_V_RENDER_HANDLE hRenHandle, uint32_t uiTime, const VME_V_FRAME *pstFrame)
{
    std::unique_lock<std::mutex> lock;
    if (VmeVEnter(lock, "VME_V_Render_SetTimeOutImage") != 0) {
        return VME_V_ERR_NOT_INITED;
    }
    TraceIn(1, "%-37s%p\r\n                %-37s%u\r\n                %-37s%p", "hRenHandle", hRenHandle, "uiTime",
            uiTime, "pstFrame", static_cast<const void *>(pstFrame));
    const uint32_t check = FindRenderbDeletedInVideoEngine(hRenHandle);
    if (check != 0) {
        return check;
    }
    VME_V_RENDER_CHANNEL_HANDLE *handle = AsRender(hRenHandle);
    // A started render is refused, so this function never frees the kept pixels of a render that
    // is running. The application has to stop the render, set the image and start it again.
    if (handle->bStarted != 0) {
        VME_V_API_ERROR("VME_V_Render_Stop first!");
        return VME_V_ERR_STARTED;
    }
    const uint32_t image = VideoCapture_CheckImageParams(pstFrame);
    if (image != 0) {
        return image;
    }
    // The JPEG branch needs a decode, while other formats are copied byte for byte with the
    // caller's length and dimensions. Either way the handle ends up with its own copy, and the
    // caller may reuse its buffer after the call.
    const uint32_t result =
        pstFrame->eFormat == VME_V_IMAGE_JPEG
            ? KeepJpegTimeOutImage(handle, pstFrame)
            : KeepTimeOutImage(handle, pstFrame->pcData, pstFrame->uiDataLen, pstFrame->uiWidth, pstFrame->uiHeight,
                               "Could not gain pstRenderHandle->stFrameTimeOutImage.pcData malloc !");
    if (result != 0) {
        return result;
    }
    // Set for both branches, since a decoded JPEG is I420 too. The time-out is stored only after
    // the image has been kept, so a failed call leaves the earlier uiTimeOut in place.
    handle->stTimeOutImage.eFormat = VME_V_IMAGE_I420;
    handle->uiTimeOut = uiTime;
    TraceFxnOut("VME_V_Render_SetTimeOutImage");
    return 0;
}

uint32_t VME_V_Render_DisplayImage(VME_V_RENDER_HANDLE hRenHandle, const VME_V_FRAME *pstFrame)
{
    // Takes the engine mutex directly and then validates the frame before the handle. A bad frame
    // together with a bad handle therefore answers VME_V_ERR_INVALID_PARAM.
    std::lock_guard<std::mutex> guard(VmeVEngineMutex());
    if (pstFrame == nullptr) {
        VME_V_API_ERROR("pstFrame is NULL");
        return VME_V_ERR_INVALID_PARAM;
    }
    if (pstFrame->eFormat != VME_V_IMAGE_ARGB && pstFrame->eFormat != VME_V_IMAGE_I420) {
        VME_V_API_ERROR("just support VME_V_IMAGE_ARGB and VME_V_IMAGE_I420!");
        return VME_V_ERR_INVALID_PARAM;
    }
    if (pstFrame->pcData == nullptr) {
        VME_V_API_ERROR("pstFrame->pcData is NULL!");
        return VME_V_ERR_INVALID_PARAM;
    }
    // The engine reads the whole picture from the caller's buffer, which
    // must hold it.
    const uint64_t width = pstFrame->uiWidth;
    // Both factors are widened to 64 bits before they are multiplied. In 32 bits, 65536 x 65536
    // would wrap to 0.
    const uint64_t height = pstFrame->uiHeight;
    // Below 2^64; any picture is at least this many bytes, so the sizes
    // below are computed only once it is known to fit in 32 bits.
    const uint64_t pixels = width * height;
    // Starts as the bare pixel count, which is also the value reported when the buffer cannot even
    // hold one byte per pixel. Zero stays zero and is refused below.
    uint64_t picture = pixels;
    // For 3 x 3 pixels, ARGB needs 9 * 4 = 36 bytes. I420 needs 9 for luma plus two chroma planes
    // of 2 x 2, so 9 + 2 * 2 * 2 = 17. Adding 1 before halving rounds odd sides up; without it the
    // last chroma column and row would be missing from the count.
    if (pixels != 0 && pixels <= pstFrame->uiDataLen) {
        picture = pstFrame->eFormat == VME_V_IMAGE_ARGB ? pixels * 4
                                                        : pixels + 2 * ((width + 1) / 2) * ((height + 1) / 2);
    }
    // A buffer larger than the picture is accepted; only a shorter one or an empty picture is
    // refused.
    if (picture == 0 || picture > pstFrame->uiDataLen) {
        VME_V_API_ERROR("pstFrame %lux%lu needs %llu bytes, uiDataLen is %lu!",
                        static_cast<unsigned long>(pstFrame->uiWidth), static_cast<unsigned long>(pstFrame->uiHeight),
                        static_cast<unsigned long long>(picture), static_cast<unsigned long>(pstFrame->uiDataLen));
        return VME_V_ERR_INVALID_PARAM;
    }
    const uint32_t check = FindRenderbDeletedInVideoEngine(hRenHandle);
    if (check != 0) {
        return check;
    }
    VME_V_RENDER_CHANNEL_HANDLE *handle = AsRender(hRenHandle);
    uint32_t count = 0;
    // One status record serves every render object, so the count traced as FPS is not kept per
    // render. The line shows the stream id and size of the frame that happened to make the report
    // due.
    if (VmeVFrameStatusDue(g_displayStatus, vme_engine::MonotonicMilliseconds(), &count)) {
        VME_TRACE(vme_engine::kTraceStatus, vme_engine::kTraceInfo, 0,
                  "[EXTRdr_Status] id(%x) format(%d) W(%lu) H(%lu) Len(%lu) FPS(%d)", handle->uiStreamId,
                  static_cast<int>(pstFrame->eFormat), static_cast<unsigned long>(pstFrame->uiWidth),
                  static_cast<unsigned long>(pstFrame->uiHeight), static_cast<unsigned long>(pstFrame->uiDataLen),
                  static_cast<int>(count));
    }
    vme_engine::ViEFile *file = VmeVEngine().vieFile;
    // The drawing calls receive the window and the caller's pixels but no length, which is why the
    // size had to be proved above. Because the format was limited to two values, the second branch
    // can only be I420.
    const int32_t drawn = pstFrame->eFormat == VME_V_IMAGE_ARGB
                              ? file->DisplayImage(handle->pWindow, pstFrame->pcData, pstFrame->uiWidth,
                                                   pstFrame->uiHeight)
                              : file->DisplayYuvImage(handle->pWindow, pstFrame->pcData, pstFrame->uiWidth,
                                                      pstFrame->uiHeight);
    if (drawn != 0) {
        VME_V_API_ERROR("Render channel(%p) display image failed!", hRenHandle);
    }
    return 0;
}

uint32_t VME_V_Render_GetSnapshot(VME_V_RENDER_HANDLE hRenHandle, VME_V_FRAME *pstFrame)
{
    std::unique_lock<std::mutex> lock;
    // The null test on pstFrame has to come before the trace below, which already reads three of
    // its fields.
    const uint32_t entered = VmeVEnterWithArgument(lock, "VME_V_Render_GetSnapshot", pstFrame, "pstFrame is NULL!");
    if (entered != 0) {
        return entered;
    }
    TraceIn(1,
            "%-37s%p\r\n                %-37s%p\r\n                %-37s%u\r\n                %-37s%p\r\n"
            "                %-37s%u",
            "hRenHandle", hRenHandle, "pstFrame", static_cast<void *>(pstFrame), "eFormat", pstFrame->eFormat,
            "pcData", static_cast<void *>(pstFrame->pcData), "uiDataLen", pstFrame->uiDataLen);
    // The handle is checked before the buffer fields, so an unknown handle wins over a missing
    // buffer or a zero length when both are wrong.
    const uint32_t check = FindRenderbDeletedInVideoEngine(hRenHandle);
    if (check != 0) {
        return check;
    }
    if (pstFrame->pcData == nullptr) {
        VME_V_API_ERROR("pcData is NULL!");
        return VME_V_ERR_INVALID_PARAM;
    }
    if (pstFrame->uiDataLen == 0) {
        VME_V_API_ERROR("uiDataLen is 0!");
        return VME_V_ERR_INVALID_PARAM;
    }
    if (pstFrame->eFormat != VME_V_IMAGE_I420 && pstFrame->eFormat != VME_V_IMAGE_JPEG) {
        VME_V_API_ERROR("eFormat is not VME_V_IMAGE_JPEG or VME_V_IMAGE_I420 !");
        return VME_V_ERR_INVALID_PARAM;
    }
    VME_V_RENDER_CHANNEL_HANDLE *handle = AsRender(hRenHandle);
    if (handle->bStarted == 0) {
        VME_V_API_ERROR("hRenHandle(%d) is not start", static_cast<int>(reinterpret_cast<uintptr_t>(hRenHandle)));
        return 0;
    }
    vme_engine::ViEPicture picture;
    memset(&picture, 0, sizeof(picture));
    // The requested output format is translated to the engine's picture type before the call, so
    // the engine is asked for I420 or JPEG directly and no conversion happens here.
    picture.type = VmeVSnapshotPictureType(pstFrame->eFormat);
    const int32_t taken = VmeVEngine().vieFile->GetRenderSnapshot(handle->uiStreamId, handle->pWindow, picture);
    if (taken != 0) {
        VME_V_API_ERROR("Render channel(%p)  GetRenderSnapshot(channelID:%d, picture:%p) failed!", hRenHandle,
                        static_cast<int>(handle->uiStreamId), static_cast<void *>(&picture));
        return static_cast<uint32_t>(taken);
    }
    // Saved before VmeVTakeSnapshot receives the frame, because uiDataLen is the buffer's capacity
    // on entry and may hold something else afterwards. The error message needs the original
    // figure.
    const uint32_t capacity = pstFrame->uiDataLen;
    switch (VmeVTakeSnapshot(picture, pstFrame)) {
        case VmeVSnapshot::kTooSmall:
            VME_V_API_ERROR("Render channel(%p)  input bufsize(%d) < snapShort size(%d)!", hRenHandle,
                            static_cast<int>(capacity), static_cast<int>(picture.size));
            return VME_V_ERR_INVALID_PARAM;
        case VmeVSnapshot::kEmpty:
            VME_V_API_WARN("<- Render channel(%p)  has no picture currently!", hRenHandle);
            // With no picture to deliver, the sizes are cleared so a caller that ignores the code
            // does not treat its old buffer content as a new snapshot. The too-small case above
            // does not clear them here.
            pstFrame->uiWidth = 0;
            pstFrame->uiHeight = 0;
            pstFrame->uiDataLen = 0;
            return VME_V_ERR_FAILED;
        case VmeVSnapshot::kCopied:
            break;
    }
    VmeVTraceFrame(true, pstFrame);
    TraceFxnOut("VME_V_Render_GetSnapshot");
    return 0;
}

uint32_t VME_V_Render_SetFrameCallBack(VME_V_RENDER_HANDLE hRenHandle, uint64_t uiUserID,
                                       VME_V_RENDER_FRAME_CALLBACK fxnFrameCallback)
{
    std::unique_lock<std::mutex> lock;
    if (VmeVEnter(lock, "VME_V_Render_SetFrameCallBack") != 0) {
        return VME_V_ERR_NOT_INITED;
    }
    TraceIn(1, "%-37s%p\r\n                %-37s%llu\r\n                %-37s%p", "hRenHandle", hRenHandle,
            "uiUserID", static_cast<unsigned long long>(uiUserID), "fxnFrameCallback",
            reinterpret_cast<void *>(fxnFrameCallback));
    // Kept although the call can never succeed: an unknown or deleted handle still gets the
    // lookup's own code, and only a valid one reaches the refusal below. Neither the callback nor
    // the user id is stored.
    const uint32_t check = FindRenderbDeletedInVideoEngine(hRenHandle);
    if (check != 0) {
        return check;
    }
    // No render mode makes an external render object, so no frame callback
    // can be registered on this platform.
    VME_V_API_ERROR("renderHandle(%d) is not  External Render !",
                    static_cast<int>(reinterpret_cast<uintptr_t>(hRenHandle)));
    return VME_V_ERR_INVALID_HANDLE;
}

uint32_t VME_V_Render_GetRenderStatistics(VME_V_RENDER_HANDLE hRenHandle, VME_V_RENDER_STATISTICS *pstStatistics)
{
    std::lock_guard<std::mutex> guard(VmeVEngineMutex());
    // Runs before the null test on pstStatistics, so a bad handle decides the code when both
    // arguments are wrong.
    const uint32_t check = FindRenderbDeletedInVideoEngine(hRenHandle);
    if (check != 0) {
        return check;
    }
    if (pstStatistics == nullptr) {
        return VME_V_ERR_INVALID_PARAM;
    }
    VME_V_RENDER_CHANNEL_HANDLE *handle = AsRender(hRenHandle);
    // Before a renderer exists there is nothing to query, and the caller's record keeps whatever
    // values it had. Callers that want zeros in that case must clear it themselves.
    if (handle->bRendererCreated == 0) {
        return 0;
    }
    vme_engine::ViERender *render = VmeVEngine().vieRender;
    pstStatistics->uiIncomingFrameRate = render->GetIncomingFrameRate(handle->pWindow, handle->uiStreamId);
    pstStatistics->uiIncomingRenderTime = render->GetIncomingRenderTime(handle->pWindow, handle->uiStreamId);
    vme_engine::RenderChrStatistics statistics;
    // The local record is zeroed so that figures the renderer does not fill reach the caller as 0
    // and not as leftover stack bytes.
    memset(&statistics, 0, sizeof(statistics));
    render->GetRenderChrStatics(handle->pWindow, handle->uiStreamId, statistics);
    pstStatistics->stRenderChrStatics = statistics;
    return 0;
}
