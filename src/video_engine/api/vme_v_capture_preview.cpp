// The smaller calls of a capture object: the preview view and its display
// mode, the running state, the start image, snapshots, the capture
// statistics and their parameters, and the image check that capture and
// render images share.
#include <stdlib.h>
#include <string.h>

#include "support/securec.h"
#include "video_engine/api/vme_v_capture.h"
#include "video_engine/api/vme_v_enc_channel.h"
#include "video_engine/api/vme_v_log_files.h"
#include "video_engine/api/vme_v_picture.h"
#include "video_engine/api/vme_video_util.h"

using vme_engine::TraceArgumentsIn;
using vme_engine::TraceArgumentsOut;
using vme_engine::TraceConf;
using vme_engine::TraceFxnIn;
using vme_engine::TraceFxnInEx;
using vme_engine::TraceFxnOut;
using vme_engine::TraceFxnOutEx;
using vme_engine::TraceIn;
using vme_engine::TraceOut;

namespace {

constexpr uint32_t kImageMinSide = 90;
constexpr uint32_t kImageMaxWidth = 1920;
constexpr uint32_t kImageMaxHeight = 1200;
constexpr uint32_t kPreviewMaxDisplayMode = 2;

VME_V_CAPTURE_HANDLE *AsCapture(void *handle)
{
    return static_cast<VME_V_CAPTURE_HANDLE *>(handle);
}

int32_t CaptureId(void *handle)
{
    return static_cast<int32_t>(AsCapture(handle)->uiCaptureId);
}

// The started-camera precondition of the state and statistics queries.
uint32_t CheckStartedCamera(VME_V_CAPTURE_HANDLE *handle, const char *what)
{
    if (handle->eCaptureType != VME_V_CAPTURE_CAMERA) {
        VME_V_API_ERROR("Capture channel(%p) not support %s with capture type(%d)!", static_cast<void *>(handle), what,
                        static_cast<int>(handle->eCaptureType));
        return VME_V_ERR_INVALID_HANDLE;
    }
    if (handle->bStarted == 0) {
        VME_V_API_ERROR("Capture channel(%p)  is not start!", static_cast<void *>(handle));
        return VME_V_ERR_NOT_STARTED;
    }
    return 0;
}

}  // namespace

uint32_t VideoCapture_CheckImageParams(const VME_V_FRAME *frame)
{
    if (frame == nullptr) {
        VME_V_API_ERROR("pstFrame is NULL");
        return VME_V_ERR_INVALID_PARAM;
    }
    VmeVTraceFrame(false, frame);
    if (frame->eFormat == VME_V_IMAGE_I420) {
        const uint64_t size = static_cast<uint64_t>(frame->uiWidth) * frame->uiHeight * 3 / 2;
        if (frame->uiDataLen != size) {
            VME_V_API_ERROR(" input data length(%d) is not equal imageSize(%d)!", static_cast<int>(frame->uiDataLen),
                            static_cast<int>(size));
            return VME_V_ERR_INVALID_PARAM;
        }
    } else if (frame->eFormat != VME_V_IMAGE_JPEG) {
        VME_V_API_ERROR("just support VME_V_IMAGE_I420 or VME_V_IMAGE_JPEG!");
        return VME_V_ERR_INVALID_PARAM;
    }
    if (frame->pcData == nullptr) {
        VME_V_API_ERROR("pstFrame->pcData is NULL!");
        return VME_V_ERR_INVALID_PARAM;
    }
    if (frame->eFormat == VME_V_IMAGE_I420) {
        if (frame->uiWidth < kImageMinSide || frame->uiWidth > kImageMaxWidth) {
            VME_V_API_ERROR("imageWidth(%u) is invalid!Range[%u, %u]!", frame->uiWidth, kImageMinSide, kImageMaxWidth);
            return VME_V_ERR_INVALID_PARAM;
        }
        if (frame->uiHeight < kImageMinSide || frame->uiHeight > kImageMaxHeight) {
            VME_V_API_ERROR(" imageHeight(%u) is invalid!Range[%u, %u]!", frame->uiHeight, kImageMinSide,
                            kImageMaxHeight);
            return VME_V_ERR_INVALID_PARAM;
        }
    }
    if (frame->uiWidth % 4 != 0 || frame->uiHeight % 2 != 0) {
        VME_V_API_ERROR("imageWidth(%u) or imageHeight(%u) is invalid! Not with align 4 or 2!", frame->uiWidth,
                        frame->uiHeight);
        return VME_V_ERR_INVALID_PARAM;
    }
    return 0;
}

uint32_t VME_V_Capture_SetVideoPreview(VME_V_CAP_HANDLE hCapHandle, void *pView)
{
    if (pView == nullptr) {
        VME_V_API_ERROR("pView is NULL, hCapHandle(%x)", static_cast<unsigned>(reinterpret_cast<uintptr_t>(hCapHandle)));
        return VME_V_ERR_INVALID_PARAM;
    }
    std::unique_lock<std::mutex> lock;
    const uint32_t check = VmeVEnterCapture(lock, "VME_V_Capture_SetVideoPreview", hCapHandle);
    if (check != 0) {
        return check;
    }
    TraceIn(0, "%-37s%p", "pView", pView);
    VME_V_CAPTURE_HANDLE *handle = AsCapture(hCapHandle);
    if (handle->eCaptureType == VME_V_CAPTURE_EXTERNAL) {
        VME_V_API_ERROR("eCaptureType (%d)!, hCapHandle(%d)", static_cast<int>(handle->eCaptureType),
                        static_cast<int>(reinterpret_cast<uintptr_t>(hCapHandle)));
        return VME_V_ERR_INVALID_HANDLE;
    }
    if (VmeVEngine().vieCapture->SetCapturePreview(CaptureId(hCapHandle), pView) != 0) {
        VME_V_API_ERROR("Capture handle(%p) SetCapturePreview failed!!", hCapHandle);
        return VmeVLastError();
    }
    TraceFxnOut("VME_V_Capture_SetVideoPreview");
    return 0;
}

uint32_t VME_V_Capture_SetPreviewDisplayMode(VME_V_CAP_HANDLE hCapHandle, uint32_t eDisplayMode)
{
    std::unique_lock<std::mutex> lock;
    const uint32_t check = VmeVEnterCapture(lock, "VME_V_Capture_SetPreviewDisplayMode", hCapHandle);
    if (check != 0) {
        return check;
    }
    TraceIn(0, "%-37s%u", "eDisplayMode", eDisplayMode);
    if (eDisplayMode > kPreviewMaxDisplayMode) {
        VME_V_API_ERROR("eDisplayMode :%d is not in [%d, %d]", static_cast<int>(eDisplayMode), 0,
                        static_cast<int>(kPreviewMaxDisplayMode));
        return VME_V_ERR_INVALID_PARAM;
    }
    if (AsCapture(hCapHandle)->bStarted != 0) {
        VME_V_API_ERROR("hCapHandle(%p) has started already!", hCapHandle);
        return VME_V_ERR_STARTED;
    }
    uint32_t mode = 0;
    const uint32_t converted = VME_Video_DisplayModeConversionTo(eDisplayMode, &mode);
    if (converted != 0) {
        return converted;
    }
    if (VmeVEngine().vieCapture->SetCapturePreviewDisplayMode(CaptureId(hCapHandle), mode) != 0) {
        VME_V_API_ERROR("SetDisplayMode capture(%p) failed!", hCapHandle);
        return VmeVLastError();
    }
    TraceConf(1, "%-37s%u", "Set DisplayMode", eDisplayMode);
    TraceFxnOut("VME_V_Capture_SetPreviewDisplayMode");
    return 0;
}

uint32_t VME_V_Capture_GetState(VME_V_CAP_HANDLE hCapHandle, VME_V_CAPTURE_STATE *pstState)
{
    if (pstState == nullptr) {
        VME_V_API_ERROR("pstState is NULL!");
        return VME_V_ERR_INVALID_PARAM;
    }
    std::unique_lock<std::mutex> lock;
    if (VmeVLockInited(lock) != 0) {
        return VME_V_ERR_NOT_INITED;
    }
    TraceFxnInEx("VME_V_Capture_GetState");
    TraceArgumentsIn(1, "%-37s%p\r\n                %-37s%p", "hCapHandle", hCapHandle, "pstState",
                     static_cast<void *>(pstState));
    uint32_t check = FindCapbDeletedInVideoEngine(hCapHandle);
    if (check == 0) {
        check = CheckStartedCamera(AsCapture(hCapHandle), "GetState");
    }
    if (check != 0) {
        return check;
    }
    VME_V_CAPTURE_HANDLE *handle = AsCapture(hCapHandle);
    vme_engine::CaptureCapability capability;
    memset(&capability, 0, sizeof(capability));
    if (VmeVEngine().vieCapture->CurrentDeviceCfgCap(CaptureId(hCapHandle), capability) != 0) {
        VME_V_API_ERROR("CurrentDeviceCfgCap() failed!");
        return VmeVLastError();
    }
    pstState->uiCapWidth = handle->stCapParams.uiWidth;
    pstState->uiCapHeight = handle->stCapParams.uiHeight;
    pstState->uiCapFrameRate = handle->stCapParams.uiFrameRate;
    (void)VME_Video_RawVideoTypeConversionFrom(capability.rawType, &pstState->eCapFormat);
    pstState->uiOutWidth = capability.width;
    pstState->uiOutHeight = capability.height;
    pstState->uiOutFrameRate = capability.maxFPS;
    TraceArgumentsOut(1,
                      "%-37s%u\r\n                %-37s%u\r\n                %-37s%u\r\n                %-37s%u\r\n"
                      "                %-37s%u\r\n                %-37s%u\r\n                %-37s%u",
                      "uiCapWidth", pstState->uiCapWidth, "uiCapHeight", pstState->uiCapHeight, "uiCapFrameRate",
                      pstState->uiCapFrameRate, "eCapFormat", pstState->eCapFormat, "uiOutWidth",
                      pstState->uiOutWidth, "uiOutHeight", pstState->uiOutHeight, "uiOutFrameRate",
                      pstState->uiOutFrameRate);
    TraceFxnOutEx("VME_V_Capture_GetState");
    return 0;
}

uint32_t VME_V_Capture_SetStartImage(VME_V_CAP_HANDLE hCapHandle, const VME_V_FRAME *pstFrame)
{
    std::unique_lock<std::mutex> lock;
    const uint32_t check = VmeVEnterCapture(lock, "VME_V_Capture_SetStartImage", hCapHandle);
    if (check != 0) {
        return check;
    }
    VME_V_CAPTURE_HANDLE *handle = AsCapture(hCapHandle);
    if (handle->eCaptureType != VME_V_CAPTURE_CAMERA) {
        VME_V_API_ERROR("Capture channel(%p) is create with capture type(%d), not support set device image param!",
                        hCapHandle, static_cast<int>(handle->eCaptureType));
        return VME_V_ERR_INVALID_HANDLE;
    }
    const uint32_t image = VideoCapture_CheckImageParams(pstFrame);
    if (image != 0) {
        return image;
    }
    vme_engine::ViEPicture picture;
    memset(&picture, 0, sizeof(picture));
    (void)FrameToViEPicture(&picture, pstFrame);
    if (VmeVEngine().vieFile->SetCaptureDeviceImage(CaptureId(hCapHandle), picture) != 0) {
        VME_V_API_ERROR("Capture channel(%p) VME_V_Capture_SetStartImage(channelID:%d) failed!", hCapHandle,
                        CaptureId(hCapHandle));
        return VmeVLastError();
    }
    TraceFxnOut("VME_V_Capture_SetStartImage");
    return 0;
}

uint32_t VME_V_Capture_GetSnapshot(VME_V_CAP_HANDLE hCapHandle, VME_V_FRAME *pstFrame)
{
    if (pstFrame == nullptr) {
        VME_V_API_ERROR("pstFrame is NULL!");
        return VME_V_ERR_INVALID_PARAM;
    }
    if (pstFrame->eFormat != VME_V_IMAGE_I420 && pstFrame->eFormat != VME_V_IMAGE_JPEG) {
        VME_V_API_ERROR("ImageType(%d) is invalid!", static_cast<int>(pstFrame->eFormat));
        return VME_V_ERR_INVALID_PARAM;
    }
    if (pstFrame->pcData == nullptr || pstFrame->uiDataLen == 0) {
        VME_V_API_ERROR("pcData is NULL or uiDataLen == 0!");
        return VME_V_ERR_INVALID_PARAM;
    }
    std::unique_lock<std::mutex> lock;
    if (VmeVEnter(lock, "VME_V_Capture_GetSnapshot") != 0) {
        return VME_V_ERR_NOT_INITED;
    }
    TraceIn(1, "%-37s%p\r\n                %-37s%u", "hCapHandle", hCapHandle, "eFormat", pstFrame->eFormat);
    const uint32_t check = FindCapbDeletedInVideoEngine(hCapHandle);
    if (check != 0) {
        return check;
    }
    VME_V_CAPTURE_HANDLE *handle = AsCapture(hCapHandle);
    if (handle->bStarted == 0 || handle->eCaptureType != VME_V_CAPTURE_CAMERA) {
        VME_V_API_ERROR("Capture has not started or type != VME_V_CAPTURE_CAMERA");
        return kVmeVCaptureNoSnapshot;
    }
    vme_engine::ViEPicture picture;
    memset(&picture, 0, sizeof(picture));
    picture.type = VmeVSnapshotPictureType(pstFrame->eFormat);
    const int32_t taken = VmeVEngine().vieFile->GetCaptureDeviceSnapshot(CaptureId(hCapHandle), picture);
    if (taken != 0) {
        VME_V_API_ERROR("Capture channel(%p)  GetCaptureDeviceSnapshot(channelID:%d, picture:%p) failed!", hCapHandle,
                        CaptureId(hCapHandle), static_cast<void *>(&picture));
        return static_cast<uint32_t>(taken);
    }
    const uint32_t capacity = pstFrame->uiDataLen;
    switch (VmeVTakeSnapshot(picture, pstFrame)) {
        case VmeVSnapshot::kTooSmall:
            VME_V_API_ERROR("Capture channel(%p)  input bufsize(%d) < snapShort size(%d)!", hCapHandle,
                            static_cast<int>(capacity), static_cast<int>(picture.size));
            return VME_V_ERR_INVALID_PARAM;
        case VmeVSnapshot::kEmpty:
            VME_V_API_WARN("Capture channel(%p)  has no picture currently!", hCapHandle);
            return 0;
        case VmeVSnapshot::kCopied:
            break;
    }
    VmeVTraceFrame(true, pstFrame);
    TraceFxnOut("VME_V_Capture_GetSnapshot");
    return 0;
}

uint32_t VME_V_Capture_GetChrStatistics(VME_V_CAP_HANDLE hCapHandle, VME_V_CAP_CHR_STATISTICS *pstCapStatistics)
{
    if (pstCapStatistics == nullptr) {
        VME_V_API_ERROR("pstCapStatistics is NULL!");
        return VME_V_ERR_INVALID_PARAM;
    }
    const bool traced = VmeVAutoTestLog() != 0;
    std::unique_lock<std::mutex> lock;
    if (traced) {
        if (VmeVLockInited(lock) != 0) {
            return VME_V_ERR_NOT_INITED;
        }
        TraceFxnInEx("VME_V_Capture_GetChrStatistics");
        TraceArgumentsIn(1, "%-37s%p\r\n                %-37s%p", "hCapHandle", hCapHandle, "pstCapStatistics",
                         static_cast<void *>(pstCapStatistics));
    } else {
        lock = std::unique_lock<std::mutex>(VmeVEngineMutex());
    }
    uint32_t check = FindCapbDeletedInVideoEngine(hCapHandle);
    if (check == 0) {
        check = CheckStartedCamera(AsCapture(hCapHandle), "GetChrStatistics");
    }
    if (check != 0) {
        return check;
    }
    VME_V_CAPTURE_HANDLE *handle = AsCapture(hCapHandle);
    vme_engine::ViECapture *capture = VmeVEngine().vieCapture;
    vme_engine::CaptureCapability capability;
    memset(&capability, 0, sizeof(capability));
    if (capture->CurrentDeviceCfgCap(CaptureId(hCapHandle), capability) != 0) {
        VME_V_API_ERROR("CurrentDeviceCfgCap() failed!");
        return VmeVLastError();
    }
    (void)VME_Video_RawVideoTypeConversionFrom(capability.rawType, &pstCapStatistics->eCapFormat);
    pstCapStatistics->uiCapWidth = handle->stCapParams.uiWidth;
    pstCapStatistics->uiCapHeight = handle->stCapParams.uiHeight;
    pstCapStatistics->uiCapFrameRate = handle->stCapParams.uiFrameRate;
    pstCapStatistics->uiOutWidth = capability.width;
    pstCapStatistics->uiOutHeight = capability.height;
    vme_engine::ChrCapStatistics statistics;
    memset(&statistics, 0, sizeof(statistics));
    if (capture->GetChrCapStatistics(CaptureId(hCapHandle), statistics) != 0) {
        pstCapStatistics->uiOutCapFrames = 0;
        pstCapStatistics->uiCapOvertimeCnt = 0;
        pstCapStatistics->usCapValue1 = 0;
        pstCapStatistics->usCapValue2 = 0;
        VME_V_API_ERROR("GetChrCapStatistics() failed!");
        return VmeVLastError();
    }
    pstCapStatistics->uiOutCapFrames = statistics.outCapFrames;
    pstCapStatistics->uiCapOvertimeCnt = statistics.capOvertimeCount;
    pstCapStatistics->usCapValue1 = statistics.capValue1;
    pstCapStatistics->usCapValue2 = statistics.capValue2;
    pstCapStatistics->uiCapValue3 = statistics.capValue3;
    pstCapStatistics->uiBeforePreprocessFPS = statistics.beforePreprocessFps;
    pstCapStatistics->uiAfterPreprocessFPS = statistics.afterPreprocessFps;
    pstCapStatistics->uiCapToPreProcessDelay = statistics.capToPreProcessDelay;
    if (traced) {
        TraceArgumentsOut(
            1,
            "%-37s%u\r\n                %-37s%u\r\n                %-37s%u\r\n                %-37s%u\r\n"
            "                %-37s%u\r\n                %-37s%u\r\n                %-37s%llu\r\n"
            "                %-37s%llu\r\n                %-37s%u\r\n                %-37s%u\r\n"
            "                %-37s%u",
            "eCapFormat", pstCapStatistics->eCapFormat, "uiCapFrameRate", pstCapStatistics->uiCapFrameRate,
            "uiCapWidth", pstCapStatistics->uiCapWidth, "uiCapHeight", pstCapStatistics->uiCapHeight, "uiOutWidth",
            pstCapStatistics->uiOutWidth, "uiOutHeight", pstCapStatistics->uiOutHeight, "uiOutCapFrames",
            static_cast<unsigned long long>(pstCapStatistics->uiOutCapFrames), "uiCapOvertimeCnt",
            static_cast<unsigned long long>(pstCapStatistics->uiCapOvertimeCnt), "uiBeforePreprocessFPS",
            pstCapStatistics->uiBeforePreprocessFPS, "uiAfterPreprocessFPS", pstCapStatistics->uiAfterPreprocessFPS,
            "uiCapToPreProcessDelay", pstCapStatistics->uiCapToPreProcessDelay);
        TraceFxnOutEx("VME_V_Capture_GetChrStatistics");
    }
    return 0;
}

uint32_t VME_V_Capture_SetChrParams(VME_V_CAP_HANDLE hCapHandle, const VME_V_CAP_CHR_PARAMS *pstCapParams)
{
    if (pstCapParams == nullptr) {
        VME_V_API_ERROR("pstCapParams is NULL, hCapHandle(%x)",
                        static_cast<unsigned>(reinterpret_cast<uintptr_t>(hCapHandle)));
        return VME_V_ERR_INVALID_PARAM;
    }
    std::unique_lock<std::mutex> lock;
    const uint32_t check = VmeVEnterCapture(lock, "VME_V_Capture_SetChrParams", hCapHandle);
    if (check != 0) {
        return check;
    }
    TraceIn(0, "%-37s%u", "uiCapOverTimeInterval", pstCapParams->uiCapOverTimeInterval);
    VME_V_CAPTURE_HANDLE *handle = AsCapture(hCapHandle);
    if (handle->eCaptureType == VME_V_CAPTURE_EXTERNAL) {
        VME_V_API_ERROR("eCaptureType (%d) is not support!, hCapHandle(%d)", static_cast<int>(handle->eCaptureType),
                        static_cast<int>(reinterpret_cast<uintptr_t>(hCapHandle)));
        return VME_V_ERR_INVALID_HANDLE;
    }
    if (VmeVEngine().vieCapture->SetChrCapStatistics(CaptureId(hCapHandle), &pstCapParams->uiCapOverTimeInterval) !=
        0) {
        VME_V_API_ERROR("SetChrCapStatistics failed!");
        return VmeVLastError();
    }
    TraceFxnOut("VME_V_Capture_SetChrParams");
    return 0;
}
