// Camera enumeration: the camera count, each camera's name and id, its
// capture formats and its orientation, asked of the engine's capture side.
#include <string.h>

#include "video_engine/api/vme_v_capture.h"
#include "video_engine/api/vme_v_enc_channel.h"
#include "video_engine/api/vme_video_util.h"

using vme_engine::TraceFxnIn;
using vme_engine::TraceFxnOut;
using vme_engine::TraceIn;
using vme_engine::TraceOut;

namespace {

// An upper bound for what the capture side may answer, not a limit on the index that
// VME_V_Engine_EnumCamera takes.
constexpr uint32_t kMaxCameraCount = 100;
// Masked camera ids in log lines; an id too long for it logs as empty.
constexpr uint32_t kMaskedIdSize = 256;

// Bounded by the field size, so an id that fills the field without a NUL is not read past its end.
// Such an id counts as not empty; only a NUL in the first byte makes it empty.
bool CameraIdEmpty(const VME_V_CAMERA_INFO *camera)
{
    return strnlen(camera->szCameraID, VME_V_CAMERA_ID_LEN) == 0;
}

// The orientation query takes the id without its field size.
bool CameraIdTerminated(const VME_V_CAMERA_INFO *camera)
{
    // strnlen answers the field size itself when it finds no NUL, so only a smaller result proves
    // that the text ends inside the field. An empty id passes, with length 0.
    return strnlen(camera->szCameraID, VME_V_CAMERA_ID_LEN) < VME_V_CAMERA_ID_LEN;
}

}  // namespace

// Writes the engine's count to *puiCount and answers 0, or answers the count itself as the code
// when it exceeds 100.
uint32_t VME_V_Engine_GetCameraCount(uint32_t *puiCount)
{
    std::unique_lock<std::mutex> lock;
    const uint32_t entered = VmeVEnterWithArgument(lock, "VME_V_Engine_GetCameraCount", puiCount, "puiCount is NULL!");
    if (entered != 0) {
        return entered;
    }
    *puiCount = static_cast<uint32_t>(VmeVEngine().vieCapture->NumberOfCaptureDevices());
    // A negative engine answer is caught here too, because the cast to unsigned makes it huge: -1
    // becomes 4294967295, which is both left in *puiCount and returned as the code. A count of 100
    // still passes.
    if (*puiCount > kMaxCameraCount) {
        VME_V_API_ERROR("GetCameraCount failed!,*puiCount:%d", static_cast<int>(*puiCount));
        return *puiCount;
    }
    TraceOut(1, "%-37s%u", "*puiCount", *puiCount);
    TraceFxnOut("VME_V_Engine_GetCameraCount");
    return 0;
}

uint32_t VME_V_Engine_EnumCamera(uint32_t uiIndex, VME_V_CAMERA_INFO *pstCamera)
{
    std::unique_lock<std::mutex> lock;
    if (VmeVEnter(lock, "VME_V_Engine_EnumCamera") != 0) {
        return VME_V_ERR_NOT_INITED;
    }
    TraceIn(1, "%-37s%u\r\n                %-37s%p", "uiIndex", uiIndex, "pstCamera", static_cast<void *>(pstCamera));
    if (pstCamera == nullptr) {
        VME_V_API_ERROR("pstCamera is NULL!");
        return VME_V_ERR_INVALID_PARAM;
    }
    // Any earlier content of the caller's record is lost once the pointer has passed the check,
    // whether or not the index names a camera.
    memset(pstCamera, 0, sizeof(*pstCamera));
    if (VmeVEngine().vieCapture->GetCaptureDevice(uiIndex, pstCamera->szCameraName, VME_V_CAMERA_NAME_LEN,
                                                  pstCamera->szCameraID, VME_V_CAMERA_ID_LEN) != 0) {
        VME_V_API_ERROR("Get device index(%d) failed!", static_cast<int>(uiIndex));
        // Cleared a second time so that a failed query leaves no half-filled name or id behind.
        // VmeVLastError then supplies the code for the caller.
        memset(pstCamera, 0, sizeof(*pstCamera));
        return VmeVLastError();
    }
    // An engine that fills a field to its end still leaves a terminated text.
    pstCamera->szCameraName[VME_V_CAMERA_NAME_LEN - 1] = '\0';
    // Must come before the masking and the trace below, which read the two fields as C strings.
    pstCamera->szCameraID[VME_V_CAMERA_ID_LEN - 1] = '\0';
    // Cleared first: an id too long to mask logs as empty, never in clear.
    char masked[kMaskedIdSize];
    memset(masked, 0, sizeof(masked));
    vme_engine::GetMaskStr(pstCamera->szCameraID, masked, sizeof(masked));
    TraceOut(1, "%-37s%s\r\n                %-37s%.255s", "szCameraID", masked, "szCameraName",
             pstCamera->szCameraName);
    TraceFxnOut("VME_V_Engine_EnumCamera");
    return 0;
}

uint32_t VME_V_Engine_GetCapabilityCount(const VME_V_CAMERA_INFO *pstCameraInfo, int32_t *piCapabilityCount)
{
    std::unique_lock<std::mutex> lock;
    if (VmeVEnter(lock, "VME_V_Engine_GetCapabilityCount") != 0) {
        return VME_V_ERR_NOT_INITED;
    }
    TraceIn(1, "%-37s%p\r\n                %-37s%p", "pstCameraInfo", static_cast<const void *>(pstCameraInfo),
            "piCapabilityCount", static_cast<void *>(piCapabilityCount));
    if (pstCameraInfo == nullptr) {
        VME_V_API_ERROR("pstCamera is NULL!");
        return VME_V_ERR_INVALID_PARAM;
    }
    if (piCapabilityCount == nullptr) {
        VME_V_API_ERROR("piCapabilityCount is NULL!");
        return VME_V_ERR_INVALID_PARAM;
    }
    // Checked before the engine is asked, so a zeroed record, such as a failed
    // VME_V_Engine_EnumCamera leaves, is refused as an invalid parameter.
    if (CameraIdEmpty(pstCameraInfo)) {
        VME_V_API_ERROR("input captureID is invalid!");
        return VME_V_ERR_INVALID_PARAM;
    }
    const int32_t count = VmeVEngine().vieCapture->NumberOfCapabilities(pstCameraInfo->szCameraID,
                                                                        VME_V_CAMERA_ID_LEN);
    // The engine reports failure as a negative count, which becomes the returned code: -1 is
    // answered as 0xFFFFFFFF. The caller's count is set to 0 in that case, while a camera with no
    // formats gives 0 with a success code.
    if (count < 0) {
        *piCapabilityCount = 0;
        VME_V_API_ERROR("GetCapabilityCount() failed!");
        return static_cast<uint32_t>(count);
    }
    *piCapabilityCount = count;
    TraceOut(1, "%-37s%d", "*piCapabilityCount", count);
    TraceFxnOut("VME_V_Engine_GetCapabilityCount");
    return 0;
}

// Fetches one format into an engine-side record and copies width, height, maximum rate and the
// converted raw type to the caller. The caller's record is written only after the engine has
// succeeded.
uint32_t VME_V_Engine_EnumCapability(const VME_V_CAMERA_INFO *pstCameraInfo, int32_t iIndex,
                                     VME_V_CAPABILITY *pstCaptureCapbility)
{
    std::unique_lock<std::mutex> lock;
    if (VmeVEnter(lock, "VME_V_Engine_EnumCapability") != 0) {
        return VME_V_ERR_NOT_INITED;
    }
    TraceIn(1, "%-37s%p\r\n                %-37s%d", "pstCameraInfo", static_cast<const void *>(pstCameraInfo),
            "iIndex", iIndex);
    if (pstCameraInfo == nullptr) {
        VME_V_API_ERROR("pstCamera is NULL!");
        return VME_V_ERR_INVALID_PARAM;
    }
    if (CameraIdEmpty(pstCameraInfo)) {
        VME_V_API_ERROR("input captureID is invalid!");
        return VME_V_ERR_INVALID_PARAM;
    }
    if (pstCaptureCapbility == nullptr) {
        VME_V_API_ERROR("pstCaptureCapbility is NULL!");
        return VME_V_ERR_INVALID_PARAM;
    }
    vme_engine::CaptureCapability capability;
    // Zeroed and given the unknown codec type first, so that a field the engine does not fill has
    // a defined value when it is read below.
    memset(&capability, 0, sizeof(capability));
    capability.codecType = vme_engine::kViECodecUnknownType;
    // iIndex is not range-checked here. The cast turns a negative index into a very large one, -1
    // into 4294967295, and the engine decides whether it exists.
    if (VmeVEngine().vieCapture->GetCaptureCapability(pstCameraInfo->szCameraID, VME_V_CAMERA_ID_LEN,
                                                      static_cast<uint32_t>(iIndex), capability) != 0) {
        (void)VmeVLastError();
        VME_V_API_ERROR("GetCaptureCapability() failed!");
        // A fixed code: whatever the engine refused, the caller sees the format as not supported,
        // unlike the other queries here, which pass an engine code on.
        return VME_V_ERR_NOT_SUPPORTED;
    }
    pstCaptureCapbility->uiWidth = capability.width;
    pstCaptureCapbility->uiHeight = capability.height;
    pstCaptureCapbility->uiCapFps = capability.maxFPS;
    (void)VME_Video_RawVideoTypeConversionFrom(capability.rawType, &pstCaptureCapbility->eCapFormat);
    TraceOut(1, "%-37s%p\r\n                %-37s%u\r\n                %-37s%u\r\n                %-37s%u",
             "pstCameraInfo", static_cast<const void *>(pstCameraInfo), "uiCapFps", pstCaptureCapbility->uiCapFps,
             "uiWidth", pstCaptureCapbility->uiWidth, "uiHeight", pstCaptureCapbility->uiHeight);
    TraceFxnOut("VME_V_Engine_EnumCapability");
    return 0;
}

// Both pointers are checked before the lock is taken, so a null argument is refused with the
// parameter code even when the engine is not initialised. The result goes through a local, which
// leaves *piOrientation untouched on failure.
uint32_t VME_V_Engine_GetOrientation(const VME_V_CAMERA_INFO *pstCamera, uint32_t *piOrientation)
{
    if (piOrientation == nullptr) {
        VME_V_API_ERROR("piOrientation is NULL!\n");
        return VME_V_ERR_INVALID_PARAM;
    }
    if (pstCamera == nullptr) {
        VME_V_API_ERROR("pstCamera is NULL!\n");
        return VME_V_ERR_INVALID_PARAM;
    }
    std::unique_lock<std::mutex> lock;
    if (VmeVLockInited(lock) != 0) {
        return VME_V_ERR_NOT_INITED;
    }
    // Needed because the call below passes only the pointer, without the field size that the other
    // queries hand over; a missing NUL would let a reader run past the field.
    if (!CameraIdTerminated(pstCamera)) {
        VME_V_API_ERROR("input captureID is invalid!");
        return VME_V_ERR_INVALID_PARAM;
    }
    uint32_t orientation = 0;
    if (VmeVEngine().vieCapture->GetOrientation(pstCamera->szCameraID, orientation) != 0) {
        VME_V_API_ERROR(" getOrientation fail!");
        return VmeVLastError();
    }
    *piOrientation = orientation;
    return 0;
}
