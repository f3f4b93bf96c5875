// Capture objects: the handle record's life (create, delete), the handle
// check, parameters, start and stop, the link to encoder channels and the
// processing parameters. External frames are in vme_v_capture_input.cpp.
#include "video_engine/api/vme_v_capture.h"
#include "video_engine/api/vme_v_pre_record.h"
#include "video_engine/api/vme_v_data_hook.h"
#include "video_engine/api/vme_v_msg_observers.h"

#include <string.h>

#include <new>

#include "support/securec.h"
#include "video_engine/api/vme_v_enc_channel.h"
#include "video_engine/api/vme_v_render.h"
#include "video_engine/api/vme_v_version.h"
#include "video_engine/api/vme_video_util.h"

using vme_engine::TraceConf;
using vme_engine::TraceFxnIn;
using vme_engine::TraceFxnOut;
using vme_engine::TraceIn;
using vme_engine::TraceOut;

namespace {

// Prefixes for log lines. This one marks refusals found in this layer's own records, such as a
// full table or an encoder that is not linked; the second one marks failed memory allocation and
// failed engine calls.
const char *const kTag = "Dfx_0_Bs_Cap";
const char *const kTagFatal = "Dfx_1_Bs_Cap";

// Inclusive limits that VME_V_Capture_SetParams applies to camera captures only. 1920x1080 at 30
// frames passes, 1920x1201 does not.
constexpr uint32_t kCameraMinSide = 90;
constexpr uint32_t kCameraMaxWidth = 1920;
constexpr uint32_t kCameraMaxHeight = 1200;
constexpr uint32_t kCameraMinFps = 2;
constexpr uint32_t kCameraMaxFps = 30;
// The engine's answers to a camera it cannot open.
constexpr uint32_t kCameraBusy = 12306;
// This code and the busy one are merged into kVmeVCameraAllocateFailed by VME_V_Capture_Create;
// other engine codes reach the caller unchanged.
constexpr uint32_t kCameraMissing = 12311;
// The resolved background-image folder with its NUL.
constexpr size_t kBackgroundPathSize = 236;
// Masked camera ids in log lines; an id too long for it logs as empty.
constexpr uint32_t kMaskedIdSize = 256;

// A bare cast that proves nothing about the pointer. Pass the handle through
// FindCapbDeletedInVideoEngine before reading a field, or give the result to a function that does
// so first, as the internal stop and delete do.
VME_V_CAPTURE_HANDLE *AsCapture(void *handle)
{
    return static_cast<VME_V_CAPTURE_HANDLE *>(handle);
}

// Puts the capture delete function into the shared channel operation table, wrapped to fit the
// table's signature. VME_V_Capture_Create calls it before it enters the new record in a slot, so
// the entry exists by the time a capture can be found there.
void InstallCaptureOps()
{
    VmeVAddChannelOps([](VmeVChannelOps &table) {
        table.captureDelete = VmeVOpOn<VME_V_CAPTURE_HANDLE, VideoCapture_Delete_Internal>;
    });
}

// Counts by walking the slot table, so no separate counter has to be kept in step with create and
// delete. With two cameras, one external capture and the rest empty, asking for the camera type
// gives 2.
int32_t CountCapturesOfType(uint32_t type)
{
    int32_t count = 0;
    for (void *slot : VmeVEngine().captureSlots) {
        // The conditional operator binds more loosely than && and ==, so the whole test selects 1
        // or 0. The null test must stay first, since an empty slot has no record to read.
        count += slot != nullptr && AsCapture(slot)->eCaptureType == type ? 1 : 0;
    }
    return count;
}

// Detaches and drops one pre-record writer of the capture.
void ReleaseCapturePreRecords(VME_V_CAPTURE_HANDLE *handle)
{
    vme_engine::ViECapture *capture = VmeVEngine().vieCapture;
    const auto id = static_cast<int32_t>(handle->uiCaptureId);
    // The engine is given a null writer before the object is deleted, so that it is not left with
    // a pointer to freed memory. Clearing the field afterwards makes a second call harmless. The
    // last argument is 1 for an external capture and 0 for a camera.
    if (handle->pInPreRecord != nullptr) {
        (void)capture->SetCapInputPreRecord(id, nullptr, handle->eCaptureType == VME_V_CAPTURE_EXTERNAL ? 1 : 0);
        delete handle->pInPreRecord;
        handle->pInPreRecord = nullptr;
    }
    if (handle->pOutPreRecord != nullptr) {
        (void)capture->SetCapOutPreRecord(id, nullptr);
        delete handle->pOutPreRecord;
        handle->pOutPreRecord = nullptr;
    }
}

// The first-frame observer and the hooks the engine may hold; each
// removal releases its object. A hook whose removal the engine refused
// goes with the capture.
void ReleaseCaptureHooks(VME_V_CAPTURE_HANDLE *handle)
{
    // Deregistered from the engine first and dropped second, for the observer must outlive its
    // registration.
    if (handle->pFirstFrameObserver != nullptr) {
        (void)VmeVEngine().vieCapture->DeregisterCapFirFrame(static_cast<int32_t>(handle->uiCaptureId));
        VmeVDropMsgObserver(handle->pFirstFrameObserver);
    }
    (void)VmeVRegisterHook(VME_V_HOOK_CAPTURE_OUTPUT, 0, handle, nullptr);
    (void)VideoCapture_CaptureInput_RegisterHook(0, handle, nullptr);
    (void)VmeVRegisterHook(VME_V_HOOK_CAPTURE_RENDER_I420, 0, handle, nullptr);
    (void)VmeVRegisterHook(VME_V_HOOK_CAPTURE_RENDER_RGBA, 0, handle, nullptr);
    // The hook containers go last, after the four removals above have run on the handle. Deleting
    // a null pointer does nothing, so a capture that never had a hook needs no test.
    delete handle->pDataHook;
    handle->pDataHook = nullptr;
    delete handle->pRenderHook;
    handle->pRenderHook = nullptr;
}

}  // namespace

// Despite the name, 0 means the handle may be used; any other value is the code to return. The
// internal functions here call it themselves, so they may be given a handle that has not been
// checked.
uint32_t FindCapbDeletedInVideoEngine(const void *handle)
{
    return VmeVFindHandle(VmeVEngine().captureSlots, kVmeVCaptureSlots, handle, kTag, "hCapHandle", "capture");
}

// Entry for functions that need a valid capture handle: it combines the common entry with the
// handle check. The lock object belongs to the caller, so whatever is locked through it stays
// locked until the caller's scope ends, which covers the later use of the record.
uint32_t VmeVEnterCapture(std::unique_lock<std::mutex> &lock, const char *function, void *handle)
{
    return VmeVEnterHandle(lock, function, "hCapHandle", handle, FindCapbDeletedInVideoEngine);
}

// Chooses the type, checks the slot and the limit for that type, allocates the engine device and
// only then enters the record in the slot table. A refusal before the engine call leaves
// *phCapHandle unchanged, while a refused engine allocation sets it to null.
uint32_t VME_V_Capture_Create(VME_V_CAP_HANDLE *phCapHandle, const VME_V_CAMERA_INFO *pstCameraInfo,
                              int32_t szCameraType)
{
    if (phCapHandle == nullptr) {
        VME_V_API_ERROR("%s phCapHandle is NULL!", kTag);
        return VME_V_ERR_INVALID_PARAM;
    }
    std::unique_lock<std::mutex> lock;
    if (VmeVEnter(lock, "VME_V_Capture_Create") != 0) {
        return VME_V_ERR_NOT_INITED;
    }
    TraceIn(1, "%-37s%p\r\n                %-37s%d", "phCapHandle", static_cast<void *>(phCapHandle), "szCameraType",
            szCameraType);
    if (pstCameraInfo != nullptr) {
        // Cleared first: an id too long to mask logs as empty, never in clear.
        char masked[kMaskedIdSize];
        memset(masked, 0, sizeof(masked));
        // The log works on a bounded copy because the caller's id may lack a NUL. At most
        // sizeof(id) - 1 characters are taken, which leaves room for the terminator.
        char id[VME_V_CAMERA_ID_LEN];
        (void)strncpy_s(id, sizeof(id), pstCameraInfo->szCameraID, strnlen(pstCameraInfo->szCameraID, sizeof(id) - 1));
        vme_engine::GetMaskStr(id, masked, sizeof(masked));
        TraceIn(0, "%-37s%s\r\n                %-37s%.255s\r\n                %-37s%d", "szCameraID", masked,
                "szCameraName", pstCameraInfo->szCameraName, "AndroidCameraType", szCameraType);
    } else {
        TraceIn(0, "%-37s", "pstCameraInfo NULL");
    }
    // Only a warning: the value is otherwise just logged, and creation goes on with the default.
    if (szCameraType != 0) {
        VME_V_API_WARN("szCameraType param only android platform has supported, other platform change to default!");
    }
    VmeVEngineBlock &engine = VmeVEngine();
    const int32_t slot = FindFreeHandleSlot(engine.captureSlots, kVmeVCaptureSlots);
    // The search answers the table size when no slot is free, so this value must never be used as
    // an index.
    if (slot == kVmeVCaptureSlots) {
        VME_V_API_ERROR("%s No free capture channel id to create a new capture channel!", kTag);
        return VME_V_ERR_NO_RESOURCE;
    }
    // The presence of camera data alone decides the type: a null pstCameraInfo asks for an
    // external capture, whose frames the application supplies. Each type has its own limit, so one
    // can be full while the other still has room, provided a slot is free.
    const uint32_t type = pstCameraInfo != nullptr ? VME_V_CAPTURE_CAMERA : VME_V_CAPTURE_EXTERNAL;
    const int32_t limit = type == VME_V_CAPTURE_CAMERA ? kVmeVMaxCameraCaptures : kVmeVMaxExternalCaptures;
    if (CountCapturesOfType(type) >= limit) {
        VME_V_API_ERROR("%s no free eCaptureType(%d) cature channel to create,the most can be created is:%d  ", kTag,
                        static_cast<int>(type), limit);
        return VME_V_ERR_NO_RESOURCE;
    }
    auto *handle = new (std::nothrow) VME_V_CAPTURE_HANDLE;
    if (handle == nullptr) {
        VME_V_API_ERROR("%s malloc() failed! pstCapHandle is NULL!", kTagFatal);
        return VME_V_ERR_NO_MEMORY;
    }
    // Gives each pointer, flag and encoder entry its empty value. Later code relies on this, for
    // example on bStarted and bParamsSet being 0 and on null entries in ahEncHandle.
    memset(handle, 0, sizeof(*handle));
    InstallCaptureOps();
    handle->uiCapMask = kVmeVCaptureMagic;
    handle->pstEngine = &engine;
    // Derived from the slot, so two live captures cannot share an id: slot 0 gets the base value
    // and slot 3 the base plus 3. The id becomes free for reuse together with its slot.
    handle->uiCaptureId = kVmeVCaptureIdBase + static_cast<uint32_t>(slot);
    int32_t allocated = 0;
    if (type == VME_V_CAPTURE_CAMERA) {
        // Copied by value, so the caller's record may go away after the call. The two forced
        // terminators keep the name and id usable as C strings even when the caller filled the
        // fields completely.
        handle->stCameraInfo = *pstCameraInfo;
        handle->stCameraInfo.szCameraName[VME_V_CAMERA_NAME_LEN - 1] = '\0';
        handle->stCameraInfo.szCameraID[VME_V_CAMERA_ID_LEN - 1] = '\0';
        allocated = engine.vieCapture->AllocateCaptureDevice(handle->stCameraInfo.szCameraID, VME_V_CAMERA_ID_LEN,
                                                             handle->uiCaptureId, 0);
    } else {
        // The external-capture interface the engine answers is not kept.
        void *external = nullptr;
        allocated = engine.vieCapture->AllocateExternalCaptureDevice(static_cast<int32_t>(handle->uiCaptureId),
                                                                    external);
    }
    if (allocated != 0) {
        // Fetched before the log call and the cleanup, and kept in a local because it may still be
        // translated.
        uint32_t error = VmeVLastError();
        // The translation applies to cameras only; an external capture passes the same numbers on
        // as they are.
        if (type == VME_V_CAPTURE_CAMERA && (error == kCameraBusy || error == kCameraMissing)) {
            error = kVmeVCameraAllocateFailed;
        }
        VME_V_API_ERROR("%s Allocate CaptureDevice(eCaptureType:%d) failed!", kTagFatal, static_cast<int>(type));
        // A plain delete is enough here, since the record owns nothing yet and is in no slot.
        // Anything allocated for it above this point would have to be released here as well.
        delete handle;
        *phCapHandle = nullptr;
        return error;
    }
    // Created only after the engine has accepted the device, so the failure path above has no
    // writers to free. ReleaseCapturePreRecords deletes both.
    handle->pInPreRecord = new DataPreRecode();
    handle->pOutPreRecord = new DataPreRecode();
    handle->eCaptureType = type;
    // From here on the handle check can find the record, and CountCapturesOfType includes it. The
    // type is therefore set before this line.
    engine.captureSlots[slot] = handle;
    handle->uiConnectedCount = 0;
    *phCapHandle = handle;
    VmeVCreated("VME_V_Capture_Create", "hCapHandle", handle);
    return 0;
}

// Shared by VME_V_Capture_Stop and the delete path. Stopping a capture that is not running only
// logs a warning and answers 0, so callers may stop twice.
uint32_t VideoCapture_Stop_Internal(VME_V_CAPTURE_HANDLE *handle)
{
    const uint32_t check = FindCapbDeletedInVideoEngine(handle);
    if (check != 0) {
        return check;
    }
    if (handle->bStarted == 0) {
        VME_V_API_WARN("hCapHandle(%p) has not started before!", static_cast<void *>(handle));
        return 0;
    }
    // On refusal bStarted keeps its value, so the capture still counts as running and a later stop
    // asks the engine again.
    if (VmeVEngine().vieCapture->StopCapture(static_cast<int32_t>(handle->uiCaptureId)) != 0) {
        VME_V_API_ERROR("Capture handle(%p) stop failed!!", static_cast<void *>(handle));
        return VmeVLastError();
    }
    // Both writers are reset after the engine has stopped the capture and are kept, since the same
    // capture may be started again.
    VmeVResetPreRecord(handle->pInPreRecord);
    VmeVResetPreRecord(handle->pOutPreRecord);
    handle->bStarted = 0;
    return 0;
}

// Undoes one link in three places: the engine, the encoder's pointer back to the capture, and this
// capture's list. The engine goes first; if it refuses, both records stay as they were, and the
// delete path deals with what remains.
uint32_t VideoCapture_Disconnect_Internal(void *capture, void *encoder)
{
    uint32_t check = FindCapbDeletedInVideoEngine(capture);
    if (check == 0) {
        check = FindEncbDeletedInVideoEngine(encoder);
    }
    if (check != 0) {
        return check;
    }
    VME_V_CAPTURE_HANDLE *handle = AsCapture(capture);
    int32_t index = 0;
    // The bound is tested before the entry is read. Reaching VME_V_CAPTURE_MAX_ENCODERS means the
    // encoder is not listed, which is answered with its own code and without an engine call.
    while (index < VME_V_CAPTURE_MAX_ENCODERS && handle->ahEncHandle[index] != encoder) {
        ++index;
    }
    if (index == VME_V_CAPTURE_MAX_ENCODERS) {
        VME_V_API_ERROR("%s hEncHandle(%p) is not connect with capHandle(%p)!", kTag, encoder, capture);
        return kVmeVCaptureNotConnected;
    }
    const int32_t channel = static_cast<VME_V_ENC_CHANNEL_HANDLE *>(encoder)->iChannelId;
    if (VmeVEngine().vieCapture->DisconnectCaptureDevice(channel) != 0) {
        VME_V_API_ERROR("%s DisconnectCaptureDevice(CapHandle:%p, EncHandle:%p) failed!", kTagFatal, capture,
                        encoder);
        return VmeVLastError();
    }
    EncoderChannel_ClearCaptureLink(encoder);
    handle->ahEncHandle[index] = nullptr;
    --handle->uiConnectedCount;
    return 0;
}

// Removes the encoder from the capture's records only; neither the engine nor the encoder is
// touched. A capture handle that fails the check is ignored, so the caller need not know whether
// the capture still exists.
void VideoCapture_DropEncoder(void *capture, const void *encoder)
{
    if (FindCapbDeletedInVideoEngine(capture) != 0) {
        return;
    }
    VME_V_CAPTURE_HANDLE *handle = AsCapture(capture);
    // The loop variable is a reference to the pointer, so assigning null changes the array itself.
    // uiConnectedCount drops once for each entry cleared and stays equal to the number of entries
    // in use.
    for (void *&slot : handle->ahEncHandle) {
        if (slot == encoder) {
            slot = nullptr;
            --handle->uiConnectedCount;
        }
    }
}

// Tears the capture down in a fixed order: stop, writers and hooks, render stream, encoder links,
// engine device, slot, memory. After the first check no failure ends it early, so a non-zero
// result from the device release still means that the handle is gone.
uint32_t VideoCapture_Delete_Internal(VME_V_CAPTURE_HANDLE *handle)
{
    const uint32_t check = FindCapbDeletedInVideoEngine(handle);
    if (check != 0) {
        return check;
    }
    VmeVEngineBlock &engine = VmeVEngine();
    // A failed stop is logged and the teardown continues, because leaving here would keep the
    // record and its slot in use.
    if (handle->bStarted != 0 && VideoCapture_Stop_Internal(handle) != 0) {
        VME_V_API_ERROR("Stop capture channel failed, handle=%p!", static_cast<void *>(handle));
    }
    ReleaseCapturePreRecords(handle);
    ReleaseCaptureHooks(handle);
    // Runs while the record is still in its slot and the engine device still exists, so a handle
    // check made on the way would still find the capture.
    VideoRender_ReleaseStream(handle, true);
    if (handle->uiConnectedCount != 0) {
        // Each pointer is copied into the loop variable, so the disconnect may set the array entry
        // to null during the walk. A refused disconnect leaves its entry in place for the next
        // loop.
        for (void *encoder : handle->ahEncHandle) {
            if (encoder != nullptr) {
                (void)VideoCapture_Disconnect_Internal(handle, encoder);
            }
        }
    }
    // An encoder whose disconnect was refused must not keep pointing at the
    // freed record.
    for (void *encoder : handle->ahEncHandle) {
        // The order of the tests matters: the encoder must be known to exist before its record is
        // read. The last test spares an encoder that now points to a different capture.
        if (encoder != nullptr && FindEncbDeletedInVideoEngine(encoder) == 0 &&
            static_cast<VME_V_ENC_CHANNEL_HANDLE *>(encoder)->hCapHandle == handle) {
            EncoderChannel_ClearCaptureLink(encoder);
        }
    }
    uint32_t result = 0;
    // The failure is remembered, not returned, so that the slot and the memory below are released
    // in either case.
    if (engine.vieCapture->ReleaseCaptureDevice(static_cast<int32_t>(handle->uiCaptureId)) != 0) {
        VME_V_API_ERROR("%s ReleaseCaptureDevice(CaptureId[%u]) failed!", kTagFatal, handle->uiCaptureId);
        result = VmeVLastError();
    }
    // The index needs no test against the table size, since the check at the top has already found
    // this handle in the table.
    const int32_t slot = FindHandleSlot(engine.captureSlots, kVmeVCaptureSlots, handle);
    engine.captureSlots[slot] = nullptr;
    delete[] handle->pcJpegPad;
    // Wipes the magic value and all pointers before the memory is given back, so everything the
    // record owns must have been released by now. The pad buffer is freed just above for that
    // reason.
    memset(handle, 0, sizeof(*handle));
    delete handle;
    return result;
}

uint32_t VME_V_Capture_Delete(VME_V_CAP_HANDLE hCapHandle)
{
    std::unique_lock<std::mutex> lock;
    if (VmeVEnterUnchecked(lock, "VME_V_Capture_Delete", "hCapHandle", hCapHandle) != 0) {
        return VME_V_ERR_NOT_INITED;
    }
    // The cast comes before any check, which is fine because the pointer is not read until the
    // internal function has validated it.
    const uint32_t result = VideoCapture_Delete_Internal(AsCapture(hCapHandle));
    TraceFxnOut("VME_V_Capture_Delete");
    return result;
}

// For a camera it checks the ranges and sets size and rate in the engine; for both types it sets
// the rotation. The values are then kept for VME_V_Capture_GetParams and for the check in
// VME_V_Capture_Start.
uint32_t VME_V_Capture_SetParams(VME_V_CAP_HANDLE hCapHandle, VME_V_CAPTURE_PARAMS *pstCapParams)
{
    if (pstCapParams == nullptr) {
        VME_V_API_ERROR("pstCapParams is NULL, hCapHandle(%x)",
                        static_cast<unsigned>(reinterpret_cast<uintptr_t>(hCapHandle)));
        return VME_V_ERR_INVALID_PARAM;
    }
    std::unique_lock<std::mutex> lock;
    if (VmeVEnter(lock, "VME_V_Capture_SetParams") != 0) {
        return VME_V_ERR_NOT_INITED;
    }
    TraceIn(1,
            "%-37s%p\r\n                %-37s%u\r\n                %-37s%u\r\n                %-37s%u\r\n"
            "                %-37s%u\r\n                %-37s%u",
            "hCapHandle", hCapHandle, "eRotationType", pstCapParams->eRotationType, "uiFrameRate",
            pstCapParams->uiFrameRate, "uiWidth", pstCapParams->uiWidth, "uiHeight", pstCapParams->uiHeight,
            "eCaptureSource", pstCapParams->eCaptureSource);
    const uint32_t check = FindCapbDeletedInVideoEngine(hCapHandle);
    if (check != 0) {
        return check;
    }
    VME_V_CAPTURE_HANDLE *handle = AsCapture(hCapHandle);
    // Normalises the caller's own structure, which is why the parameter is not const: a source of
    // 5 reads as 0 after the call, even if a later check refuses the rest.
    if (pstCapParams->eCaptureSource != 1) {
        pstCapParams->eCaptureSource = 0;
    }
    const auto id = static_cast<int32_t>(handle->uiCaptureId);
    vme_engine::ViECapture *capture = VmeVEngine().vieCapture;
    // External captures skip this block, so their width, height and rate are neither checked nor
    // sent to the engine here.
    if (handle->eCaptureType == VME_V_CAPTURE_CAMERA) {
        if (pstCapParams->uiWidth < kCameraMinSide || pstCapParams->uiWidth > kCameraMaxWidth) {
            VME_V_API_ERROR("Capture channel(%p): input width(%d) is invalid!Range[%d, %d]", hCapHandle,
                            static_cast<int>(pstCapParams->uiWidth), static_cast<int>(kCameraMinSide),
                            static_cast<int>(kCameraMaxWidth));
            return VME_V_ERR_INVALID_PARAM;
        }
        if (pstCapParams->uiHeight < kCameraMinSide || pstCapParams->uiHeight > kCameraMaxHeight) {
            VME_V_API_ERROR("Capture channel(%p): input height(%d) is invalid!Range[%d, %d]", hCapHandle,
                            static_cast<int>(pstCapParams->uiHeight), static_cast<int>(kCameraMinSide),
                            static_cast<int>(kCameraMaxHeight));
            return VME_V_ERR_INVALID_PARAM;
        }
        if (pstCapParams->uiFrameRate < kCameraMinFps || pstCapParams->uiFrameRate > kCameraMaxFps) {
            VME_V_API_ERROR("Capture channel(%p): input fps(%d) is invalid!Range[%d, %d]", hCapHandle,
                            static_cast<int>(pstCapParams->uiFrameRate), static_cast<int>(kCameraMinFps),
                            static_cast<int>(kCameraMaxFps));
            return VME_V_ERR_INVALID_PARAM;
        }
        vme_engine::CaptureCapability capability;
        memset(&capability, 0, sizeof(capability));
        capability.width = pstCapParams->uiWidth;
        capability.height = pstCapParams->uiHeight;
        capability.maxFPS = pstCapParams->uiFrameRate;
        // The raw type is fixed to I420 and the codec type to unknown; the caller's parameters
        // only choose size, rate and source.
        capability.rawType = vme_engine::kViERawI420;
        capability.codecType = vme_engine::kViECodecUnknownType;
        capability.captureSource = pstCapParams->eCaptureSource;
        if (capture->SetCaptureParams(id, capability) != 0) {
            VME_V_API_ERROR("Capture handle(%p) SetParams failed!!", hCapHandle);
            return VmeVLastError();
        }
    }
    int32_t rotation = static_cast<int32_t>(pstCapParams->eRotationType);
    // Only quarter turns reach the engine. Another value is not an error: 45 is logged as 0 and
    // sent as 0.
    if (rotation != 0 && rotation != 90 && rotation != 180 && rotation != 270) {
        TraceConf(1, "%-37s%d", "pstCapParams->eRotationType", 0);
        rotation = 0;
    }
    if (capture->SetRotateCapturedFrames(id, rotation) != 0) {
        VME_V_API_ERROR("Capture handle(%p) SetRotateCapturedFrames failed!!", hCapHandle);
        return VmeVLastError();
    }
    // Reached only when each engine call has succeeded, so after a refusal the previously stored
    // parameters and the flag remain. bParamsSet is what allows a camera capture to start.
    handle->stCapParams = *pstCapParams;
    handle->bParamsSet = 1;
    TraceFxnOut("VME_V_Capture_SetParams");
    return 0;
}

uint32_t VME_V_Capture_GetParams(VME_V_CAP_HANDLE hCapHandle, VME_V_CAPTURE_PARAMS *pstCapParams)
{
    if (pstCapParams == nullptr) {
        VME_V_API_ERROR("pstCapParams is NULL, hCapHandle(%d)",
                        static_cast<int>(reinterpret_cast<uintptr_t>(hCapHandle)));
        return VME_V_ERR_INVALID_PARAM;
    }
    std::unique_lock<std::mutex> lock;
    const uint32_t check = VmeVEnterCapture(lock, "VME_V_Capture_GetParams", hCapHandle);
    if (check != 0) {
        return check;
    }
    VME_V_CAPTURE_HANDLE *handle = AsCapture(hCapHandle);
    // Without this test the zeroed fields from creation would look like real settings. The
    // caller's structure is not written in this case.
    if (handle->bParamsSet == 0) {
        VME_TRACE(::vme_engine::kTraceApi, ::vme_engine::kTraceWarning, 0, "VME_V_Capture_SetParams first");
        return VME_V_ERR_CALL_ORDER;
    }
    *pstCapParams = handle->stCapParams;
    TraceOut(1,
             "%-37s%u\r\n                %-37s%u\r\n                %-37s%u\r\n                %-37s%u\r\n"
             "                %-37s%u",
             "pstCapParams->eRotationType", pstCapParams->eRotationType, "pstCapParams->uiFrameRate",
             pstCapParams->uiFrameRate, "pstCapParams->uiWidth", pstCapParams->uiWidth, "pstCapParams->uiHeight",
             pstCapParams->uiHeight, "pstCapParams->eCaptureSource", pstCapParams->eCaptureSource);
    TraceFxnOut("VME_V_Capture_GetParams");
    return 0;
}

// Starting a running capture logs a warning and answers 0 without calling the engine again.
uint32_t VME_V_Capture_Start(VME_V_CAP_HANDLE hCapHandle)
{
    std::unique_lock<std::mutex> lock;
    const uint32_t check = VmeVEnterCapture(lock, "VME_V_Capture_Start", hCapHandle);
    if (check != 0) {
        return check;
    }
    VME_V_CAPTURE_HANDLE *handle = AsCapture(hCapHandle);
    if (handle->bStarted != 0) {
        VME_V_API_WARN("hCapHandle(%p) has started already!", hCapHandle);
        return 0;
    }
    // A camera needs a successful VME_V_Capture_SetParams first, while an external capture may
    // start without one.
    if (handle->eCaptureType == VME_V_CAPTURE_CAMERA && handle->bParamsSet == 0) {
        VME_V_API_ERROR("%s hCapHandle(%p) has not set params!", kTag, hCapHandle);
        return VME_V_ERR_CALL_ORDER;
    }
    vme_engine::ViECapture *capture = VmeVEngine().vieCapture;
    const auto id = static_cast<int32_t>(handle->uiCaptureId);
    if (capture->StartCapture(id) != 0) {
        VME_V_API_ERROR("%s Capture handle(%p) start failed!!", kTagFatal, hCapHandle);
        return VmeVLastError();
    }
    // Set before the read-back below, so a camera whose read-back fails still counts as started,
    // and VME_V_Capture_Stop or the delete path will stop it in the engine.
    handle->bStarted = 1;
    if (handle->eCaptureType == VME_V_CAPTURE_CAMERA) {
        // The configuration actually in use is read back for the log only; it does not change the
        // stored parameters, so VME_V_Capture_GetParams keeps answering what was set.
        vme_engine::CaptureCapability capability;
        memset(&capability, 0, sizeof(capability));
        if (capture->CurrentDeviceCfgCap(id, capability) != 0) {
            VME_V_API_ERROR("%s CurrentDeviceCfgCap() failed!", kTagFatal);
            return VmeVLastError();
        }
        TraceOut(1, "%-37s%u\r\n                %-37s%u\r\n                %-37s%u\r\n                %-37s%u",
                 "width", capability.width, "height", capability.height, "rawType", capability.rawType, "maxFPS",
                 capability.maxFPS);
    }
    TraceFxnOut("VME_V_Capture_Start");
    return 0;
}

uint32_t VME_V_Capture_Stop(VME_V_CAP_HANDLE hCapHandle)
{
    std::unique_lock<std::mutex> lock;
    if (VmeVEnter(lock, "VME_V_Capture_Stop") != 0) {
        return VME_V_ERR_NOT_INITED;
    }
    TraceIn(1, "%-37s%p", "hCapHandle", hCapHandle);
    const uint32_t result = VideoCapture_Stop_Internal(AsCapture(hCapHandle));
    TraceFxnOut("VME_V_Capture_Stop");
    return result;
}

// Checks both handles, finds a free list entry, links the two in the engine and then records the
// link on both sides: the encoder through RegisterConnectCap, the capture in ahEncHandle.
uint32_t VME_V_Capture_Connect(VME_V_CAP_HANDLE hCapHandle, VME_V_ENC_HANDLE hEncHandle)
{
    std::unique_lock<std::mutex> lock;
    if (VmeVEnter(lock, "VME_V_Capture_Connect") != 0) {
        return VME_V_ERR_NOT_INITED;
    }
    TraceIn(1, "%-37s%p\r\n                %-37s%p", "hCapHandle", hCapHandle, "hEncHandle", hEncHandle);
    uint32_t check = FindCapbDeletedInVideoEngine(hCapHandle);
    if (check == 0) {
        check = FindEncbDeletedInVideoEngine(hEncHandle);
    }
    if (check != 0) {
        return check;
    }
    VME_V_CAPTURE_HANDLE *handle = AsCapture(hCapHandle);
    auto *encoder = static_cast<VME_V_ENC_CHANNEL_HANDLE *>(hEncHandle);
    // A channel that carries only RTCP has no video to encode, so it is refused as an invalid
    // handle before anything is changed.
    if (encoder->enChannelDataType == VME_V_DATATYPE_ONLY_RTCP) {
        VME_V_API_ERROR("pstEncChannelHandle(%p) is VME_V_ONLY_RTCP status channel!", hEncHandle);
        return VME_V_ERR_INVALID_HANDLE;
    }
    // The entry is looked for before the engine is called, so a full list is refused with no
    // engine link to undo.
    int32_t free = 0;
    while (free < VME_V_CAPTURE_MAX_ENCODERS && handle->ahEncHandle[free] != nullptr) {
        ++free;
    }
    if (free == VME_V_CAPTURE_MAX_ENCODERS) {
        VME_V_API_ERROR("%s pstCapHandle(%p) just support connect %d!", kTag, hCapHandle,
                        VME_V_CAPTURE_MAX_ENCODERS);
        return VME_V_ERR_NO_RESOURCE;
    }
    if (VmeVEngine().vieCapture->ConnectCaptureDevice(static_cast<int32_t>(handle->uiCaptureId),
                                                      encoder->iChannelId) != 0) {
        VME_V_API_ERROR("%s ConnectCaptureDevice(CapHandle:%p, EncHandle:%p) failed!", kTagFatal, hCapHandle,
                        hEncHandle);
        return VmeVLastError();
    }
    if (RegisterConnectCap(handle, encoder) != 0) {
        // The encoder feeds another capture: the engine link stands, the
        // encoder is not listed here.
        VME_V_API_ERROR("%s RegisterConnectCap(CapHandle:%p, EncHandle:%p) failed!", kTag, hCapHandle, hEncHandle);
        TraceFxnOut("VME_V_Capture_Connect");
        return 0;
    }
    // The entry and the count change together. VideoCapture_Delete_Internal skips its disconnect
    // loop when the count is 0, so an entry without its count would not be disconnected there.
    handle->ahEncHandle[free] = encoder;
    ++handle->uiConnectedCount;
    TraceFxnOut("VME_V_Capture_Connect");
    return 0;
}

uint32_t VME_V_Capture_Disconnect(VME_V_CAP_HANDLE hCapHandle, VME_V_ENC_HANDLE hEncHandle)
{
    std::unique_lock<std::mutex> lock;
    if (VmeVEnter(lock, "VME_V_Capture_Disconnect") != 0) {
        return VME_V_ERR_NOT_INITED;
    }
    TraceIn(1, "%-37s%p\r\n                %-37s%p", "hCapHandle", hCapHandle, "hEncHandle", hEncHandle);
    const uint32_t result = VideoCapture_Disconnect_Internal(hCapHandle, hEncHandle);
    TraceFxnOut("VME_V_Capture_Disconnect");
    return result;
}

// Builds a zeroed engine record from the caller's switches and sends it in a single call. Each
// call sends the complete set, so a field left at 0 by the caller is sent as 0 and does not keep
// its earlier value.
uint32_t VME_V_Capture_SetProcessParams(VME_V_CAP_HANDLE hCapHandle, const VME_V_CAPTURE_PROCESS_PARAMS *pstParams)
{
    std::unique_lock<std::mutex> lock;
    const uint32_t entered =
        VmeVEnterWithArgument(lock, "VME_V_Capture_SetProcessParams", pstParams, "pstParams is NULL!");
    if (entered != 0) {
        return entered;
    }
    // A terminated, bounded copy of the folder, used from here on in place of the caller's field,
    // which may have no NUL.
    char directory[VME_V_BR_IMG_DIR_LEN];
    (void)strncpy_s(directory, sizeof(directory), pstParams->szBRImgDirectory,
                    strnlen(pstParams->szBRImgDirectory, sizeof(directory) - 1));
    TraceIn(1,
            "%-37s%p\r\n                %-37s%u\r\n                %-37s%u\r\n                %-37s%u\r\n"
            "                %-37s%u\r\n                %-37s%u\r\n                %-37s%u\r\n"
            "                %-37s%.200s",
            "hCapHandle", hCapHandle, "bDenoise", pstParams->bDenoise, "bContrastEnhancement",
            pstParams->bContrastEnhancement, "bMultFrameDenoise", pstParams->bMultFrameDenoise, "bFaceBeauty",
            pstParams->bFaceBeauty, "bBrighten", pstParams->bBrighten, "eBackgroundMode", pstParams->eBackgroundMode,
            "szBRImgDirectory", directory);
    const uint32_t check = FindCapbDeletedInVideoEngine(hCapHandle);
    if (check != 0) {
        return check;
    }
    vme_engine::CaptureProcessParams params;
    memset(&params, 0, sizeof(params));
    params.denoise = pstParams->bDenoise;
    params.multiFrameDenoise = pstParams->bMultFrameDenoise;
    params.contrastEnhance = pstParams->bContrastEnhancement;
    params.faceBeauty = pstParams->bFaceBeauty;
    params.brighten = pstParams->bBrighten;
    params.backgroundMode = pstParams->eBackgroundMode;
    (void)memcpy_s(params.backgroundImageDirectory, sizeof(params.backgroundImageDirectory), directory,
                   sizeof(directory));
    // Only mode 2 has its folder resolved and checked. In other modes the text goes along as
    // given, so a bad path does not make the call fail here.
    if (pstParams->eBackgroundMode == 2) {
        char resolved[kBackgroundPathSize];
        // A refused path ends the call before the engine is asked, so none of the other switches
        // in this call take effect either.
        if (checkPath(resolved, sizeof(resolved), directory) != 0) {
            VME_V_API_ERROR("stBackgroundProcess.szBRImgDirectory check failed");
            return VME_V_ERR_PATH;
        }
        // Cleared so that no tail of the unresolved path stays behind a shorter resolved one. The
        // copy below takes strlen + 1 bytes to include the NUL.
        memset(params.backgroundImageDirectory, 0, sizeof(params.backgroundImageDirectory));
        if (memcpy_s(params.backgroundImageDirectory, sizeof(params.backgroundImageDirectory), resolved,
                     strlen(resolved) + 1) != 0) {
            VME_V_API_ERROR("memcpy_s failed");
            return VME_V_ERR_NO_MEMORY;
        }
    }
    if (VmeVEngine().vieCapture->SetCaptureProcessParams(static_cast<int32_t>(AsCapture(hCapHandle)->uiCaptureId),
                                                         params) != 0) {
        VME_V_API_ERROR("Capture handle(%p) SetParams failed!!", hCapHandle);
        return VmeVLastError();
    }
    TraceFxnOut("VME_V_Capture_SetProcessParams");
    return 0;
}

// This and the functions below refuse at once: their parameters are unnamed and unread, so neither
// the handle nor the engine state affects the answer.
uint32_t VME_V_Capture_FixLayout(VME_V_CAP_HANDLE, uint32_t)
{
    return VmeVRefuseUnsupported("only support for android");
}

uint32_t VME_V_Capture_SetWindowsDesktopGdi(VME_V_CAP_HANDLE, uint32_t)
{
    return VmeVRefuseUnsupported("not support on current platform");
}

uint32_t VME_V_Capture_SetDeinterleave(VME_V_CAP_HANDLE, uint32_t)
{
    return VmeVRefuseUnsupported("not support on current platform");
}

// The output pointer is not written, so a caller must look at the code before it reads its buffer.
uint32_t VME_V_Engine_QueryCameraCapability(const VME_V_CAMERA_INFO *, void *)
{
    return VmeVRefuseUnsupported("not support on current platform");
}

uint32_t VME_V_Capture_ShowSettingsDialogBox(VME_V_CAP_HANDLE, void *)
{
    return VmeVRefuseUnsupported("only support for Windows");
}

uint32_t VME_V_Capture_OpenFlashLight(VME_V_CAP_HANDLE, uint32_t)
{
    return VmeVRefuseUnsupported("not support on current platform");
}
