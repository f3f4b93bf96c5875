// External frame input of a capture object: the per-frame path, which copies
// no raw pixels, traces nothing on success but one status line a second, and
// hands the caller's buffer straight to the engine.
#include <string.h>

#include <new>

#include "support/securec.h"
#include "video_engine/api/vme_v_capture.h"
#include "video_engine/api/vme_v_enc_channel.h"
#include "video_engine/api/vme_video_util.h"
#include "video_engine/common/monotonic_time.h"

namespace {

// Checks one external frame, describes it to the engine and passes it on under the engine mutex.
// Checks that need only the arguments run before the lock, so a malformed frame costs no waiting;
// those that read the capture record run after it. A frame travels as a reference in its extra
// data, as a raw buffer or as a JPEG, and only a short JPEG is copied, into a buffer that the
// capture record owns. A counter shared by all captures paces the status line.
constexpr uint64_t kMinInputArea = 90ULL * 90ULL;
constexpr uint64_t kMaxInputArea = 7680ULL * 4800ULL;
constexpr uint32_t kMinRawFormat = 100;
constexpr uint32_t kMaxRawFormat = 401;

// The names are qualified from the global namespace, so the macro works both inside the unnamed
// namespace and in the global functions below.
#define VME_V_INPUT_ERROR(...) VME_TRACE(::vme_engine::kTraceArgument, ::vme_engine::kTraceError, 0, __VA_ARGS__)

// Touched under the engine mutex only.
VmeVFrameStatus g_inputStatus{};

// The bytes the engine reads for a JPEG frame: the caller's bytes, zero
// padded to the length the engine is told, in a buffer kept with the
// capture. Null when the buffer cannot be had.
uint8_t *PaddedJpeg(VME_V_CAPTURE_HANDLE *handle, const VME_V_FRAME *frame, uint32_t length)
{
    // The buffer only grows, so a smaller frame after a large one reuses it without allocating.
    if (handle->uiJpegPadSize < length) {
        delete[] handle->pcJpegPad;
        handle->pcJpegPad = new (std::nothrow) uint8_t[length];
        // A failed allocation leaves null and size 0 together, so the next short frame tries again
        // instead of writing through a freed pointer.
        handle->uiJpegPadSize = handle->pcJpegPad != nullptr ? length : 0;
        if (handle->pcJpegPad == nullptr) {
            return nullptr;
        }
    }
    (void)memcpy_s(handle->pcJpegPad, handle->uiJpegPadSize, frame->pcData, frame->uiDataLen);
    (void)memset_s(handle->pcJpegPad + frame->uiDataLen, handle->uiJpegPadSize - frame->uiDataLen, 0,
                   length - frame->uiDataLen);
    return handle->pcJpegPad;
}

}  // namespace

bool VmeVFrameStatusDue(VmeVFrameStatus &status, int64_t nowMs, uint32_t *count)
{
    ++status.calls;
    // The first call only sets the starting time; without this, the zero in lastMs would make the
    // first frame report at once on most clocks.
    if (!status.started) {
        status.started = true;
        status.lastMs = nowMs;
    }
    // Exactly 1000 ms is not enough. With calls every 40 ms from time 0, the one at 1000 is the
    // 26th and answers false; the one at 1040 answers true with a count of 27.
    if (nowMs - status.lastMs <= 1000) {
        return false;
    }
    *count = status.calls;
    status.calls = 0;
    status.lastMs = nowMs;
    return true;
}

uint32_t VME_V_Capture_InputData(VME_V_CAP_HANDLE hCapHandle, const VME_V_FRAME *pstFrame)
{
    if (VmeVEngineInited().load() == 0) {
        return VME_V_ERR_NOT_INITED;
    }
    if (hCapHandle == nullptr) {
        VME_V_INPUT_ERROR("hCapHandle is NULL!");
        return VME_V_ERR_INVALID_HANDLE;
    }
    // Either form of payload suffices; when both are present the reference wins and the buffer's
    // length is ignored.
    const bool reference = pstFrame != nullptr && pstFrame->pExtData != nullptr && pstFrame->iExtDataLen > 0;
    const bool buffer = pstFrame != nullptr && pstFrame->pcData != nullptr && pstFrame->uiDataLen != 0;
    if (!reference && !buffer) {
        VME_V_INPUT_ERROR("pstFrame is NULL or pcData is NULL or uiDataLen = 0!");
        return VME_V_ERR_INVALID_PARAM;
    }
    // Widening before the multiplication matters: 65536 x 65537 would wrap to 65536 in 32 bits and
    // pass the range check.
    const uint64_t area = static_cast<uint64_t>(pstFrame->uiWidth) * pstFrame->uiHeight;
    // The limits apply to the area, not to each side: 30 x 270 gives 8100 and passes, as does a
    // portrait 4800 x 7680, while a zero side gives 0 and fails.
    if (area < kMinInputArea || area > kMaxInputArea) {
        VME_V_INPUT_ERROR("Capture channel(%p): input width(%d) or height(%d) is invalid!Range[%d*%d, %d*%d]",
                          hCapHandle, static_cast<int>(pstFrame->uiWidth), static_cast<int>(pstFrame->uiHeight), 90,
                          90, 7680, 4800);
        return VME_V_ERR_INVALID_PARAM;
    }
    const uint32_t format = pstFrame->eFormat;
    if (format < kMinRawFormat || format > kMaxRawFormat) {
        VME_V_INPUT_ERROR("Capture channel(%p): input rawType(%d) is invalid!", hCapHandle, static_cast<int>(format));
        return VME_V_ERR_INVALID_PARAM;
    }
    // These three values lie inside the numeric range above but are refused all the same.
    if (format == 104 || format == 105 || format == 203) {
        VME_V_INPUT_ERROR("Capture channel(%p): input rawType(%d) is invalid! ", hCapHandle, static_cast<int>(format));
        return VME_V_ERR_INVALID_PARAM;
    }
    std::lock_guard<std::mutex> guard(VmeVEngineMutex());
    // The engine may have been shut down while this call waited for the mutex, so the first check
    // is not enough.
    if (VmeVEngineInited().load() == 0) {
        return VME_V_ERR_NOT_INITED;
    }
    // The lookup must come before the cast and the first read of the record, since a deleted
    // handle points to freed memory.
    const uint32_t check = FindCapbDeletedInVideoEngine(hCapHandle);
    if (check != 0) {
        return check;
    }
    auto *handle = static_cast<VME_V_CAPTURE_HANDLE *>(hCapHandle);
    if (handle->eCaptureType != VME_V_CAPTURE_EXTERNAL) {
        VME_V_INPUT_ERROR("Current capture type(%d) is not VME_V_CAPTURE_EXTERNAL!",
                          static_cast<int>(handle->eCaptureType));
        return VME_V_ERR_INVALID_HANDLE;
    }
    if (handle->bStarted == 0) {
        VME_V_INPUT_ERROR("Capture channel(%p) has not started!", hCapHandle);
        return VME_V_ERR_NOT_STARTED;
    }
    vme_engine::ViEExternalFrameInfo info;
    // Zeroing first leaves the extra-data fields empty for the buffer and JPEG branches, which do
    // not set them.
    memset(&info, 0, sizeof(info));
    info.width = pstFrame->uiWidth;
    info.height = pstFrame->uiHeight;
    info.codecType = vme_engine::kViECodecUnknownType;
    (void)RawVideoTypeConversionTo(format, &info.rawType);
    uint8_t *data = pstFrame->pcData;
    if (reference) {
        info.extData = pstFrame->pExtData;
        info.extDataLength = pstFrame->iExtDataLen;
        info.extParam = pstFrame->uiExtDataParam;
        info.bufferLength = 0;
    } else if (format == VME_V_IMAGE_JPEG) {
        // The engine reads w x h x 3 / 2 bytes of a JPEG frame whatever the
        // caller's buffer holds: a shorter buffer goes on as a padded copy.
        info.bufferLength = static_cast<uint32_t>(area * 3 / 2);
        if (pstFrame->uiDataLen < info.bufferLength) {
            data = PaddedJpeg(handle, pstFrame, info.bufferLength);
            if (data == nullptr) {
                VME_V_INPUT_ERROR("Capture channel(%p): no memory for the JPEG frame!", hCapHandle);
                return VME_V_ERR_NO_MEMORY;
            }
        }
    } else {
        info.bufferLength = pstFrame->uiDataLen;
    }
    uint32_t count = 0;
    // Counted before the engine call, so frames the engine refuses are included, while those
    // turned away by the checks above are not.
    if (VmeVFrameStatusDue(g_inputStatus, vme_engine::MonotonicMilliseconds(), &count)) {
        VME_TRACE(vme_engine::kTraceStatus, vme_engine::kTraceInfo, 0,
                  "[EXTCap_Status] id(%x) format(%d) W(%u) H(%u) Len(%u) FPS(%d)", handle->uiCaptureId,
                  static_cast<int>(format), pstFrame->uiWidth, pstFrame->uiHeight, pstFrame->uiDataLen,
                  static_cast<int>(count));
    }
    if (VmeVEngine().vieCapture->IncomingFrame(static_cast<int32_t>(handle->uiCaptureId), data, info) != 0) {
        VME_V_INPUT_ERROR("Input data to Video capture(%p) failed!", hCapHandle);
        // The code is fetched while the mutex is still held, before another call waiting for it
        // can run.
        return VmeVLastError();
    }
    return 0;
}
