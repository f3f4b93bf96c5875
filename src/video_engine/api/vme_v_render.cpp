// Render objects: the handle record's life (create, delete), the handle
// check, binding and unbinding the stream, start and stop, the display
// parameters (applied by a renderer, or recorded and handed to the decoder
// that draws), the extended attributes and the calls of other platforms.
#include "video_engine/api/vme_v_render.h"
#include "video_engine/api/vme_v_pre_record.h"
#include "video_engine/api/vme_v_data_hook.h"
#include "video_engine/api/vme_v_msg_observers.h"

#include <string.h>

#include <new>

#include "video_engine/api/vme_v_capture.h"
#include "video_engine/api/vme_v_enc_channel.h"
#include "video_engine/api/vme_v_picture.h"
#include "video_engine/api/vme_v_version.h"
#include "video_engine/api/vme_video_util.h"

using vme_engine::TraceFxnIn;
using vme_engine::TraceFxnOut;
using vme_engine::TraceIn;
using vme_engine::TraceOut;

namespace {

// Prefixes of the log lines. kTag mostly marks refused arguments and handles, kTagFatal failed
// engine calls and failed allocation.
const char *const kTag = "Dfx_0_Bs_Rnd";
const char *const kTagFatal = "Dfx_1_Bs_Rnd ";

// Inclusive upper bound. The error text in SetRendererParams spells the range out as [1, 30], so a
// change here needs that message changed too.
constexpr uint32_t kMaxRenderFrameRate = 30;

// A bare cast that checks nothing. The handle has to pass FindRenderbDeletedInVideoEngine before a
// field is read; VME_V_Render_Delete casts first only because VideoRender_Delete_Internal makes
// that check on the pointer value.
VME_V_RENDER_CHANNEL_HANDLE *AsRender(void *handle)
{
    return static_cast<VME_V_RENDER_CHANNEL_HANDLE *>(handle);
}

// Puts the render deletion into the shared channel table. VME_V_Render_Create calls this for each
// new object, which is harmless because the lambda assigns the same fixed entry each time.
void InstallRenderOps()
{
    VmeVAddChannelOps([](VmeVChannelOps &table) {
        table.renderDelete = VmeVOpOn<VME_V_RENDER_CHANNEL_HANDLE, VideoRender_Delete_Internal>;
    });
}

// The engine render type of a render mode and whether it makes its renderer
// at creation.
uint32_t EngineRenderType(uint32_t mode, bool *atCreation)
{
    *atCreation = true;
    // An unknown mode is not refused: it takes kVmeVRenderTypeDefault and, with *atCreation still
    // true, gets its renderer at once.
    switch (mode) {
        case VME_V_RENDER_MODE_METAL: return 40;
        case VME_V_RENDER_MODE_OPENGLES: return 41;
        case VME_V_RENDER_MODE_METAL_34: return 34;
        case VME_V_RENDER_MODE_METAL_35: return 35;
        // This type is kept in uiEngineRenderType and serves twice: AddStreamLocked recognises a
        // deferred object by it when a capture is bound, and then passes it to CreateRenderer.
        case VME_V_RENDER_MODE_DEFERRED: *atCreation = false; return kVmeVRenderTypeDeferred;
        case VME_V_RENDER_MODE_DECODER: *atCreation = false; return kVmeVRenderTypeDecoder;
        default: return kVmeVRenderTypeDefault;
    }
}

// Only quarter turns pass, and there is no wrap-around: 360 is refused. A negative angle arrives
// as a huge unsigned number (-90 becomes 4294967206) and is refused as well.
bool ValidRotation(uint32_t rotation)
{
    return rotation == 0 || rotation == 90 || rotation == 180 || rotation == 270;
}

// The modes a renderer accepts; 3, 4 and 5 are refused before an engine call is made. The decoder
// path does not ask this and relies on the display mode conversion alone.
bool RendererDisplayMode(uint32_t mode)
{
    return mode == 0 || mode == 1 || mode == 2 || mode == 6;
}

// The first 32-bit field of a capture or decoder record: its id.
uint32_t StreamIdOf(const void *stream)
{
    // Works for both record types only while the id stays their first member; a field placed ahead
    // of it would yield a wrong stream id. The bytes are read here, so the stream must already
    // have been found in a slot table.
    uint32_t id = 0;
    memcpy(&id, stream, sizeof(id));
    return id;
}

// Applies the recorded parameters through the decoder that draws: 0, or the
// code that ends the call.
uint32_t ApplyParamsToDecoder(VME_V_RENDER_CHANNEL_HANDLE *handle, uint32_t engineFailure)
{
    vme_engine::ViECodec *codec = VmeVEngine().vieCodec;
    // Takes the values from the record, not from the caller, so VME_V_Render_SetParams has to
    // store them before it calls this.
    const VME_V_RENDER_PARAMS &params = handle->stParams;
    if (codec->SetDisplayOrientation(handle->uiStreamId, static_cast<int32_t>(params.eRotateAngle)) != 0) {
        const uint32_t error = VmeVLastError();
        VME_V_API_ERROR("SetDisplayOrientation faied result=%d", static_cast<int>(error));
        // engineFailure chooses what the caller sees. AddStreamLocked passes 0 and gets the
        // engine's own code; VME_V_Render_SetParams passes VME_V_ERR_INVALID_PARAM and gets that
        // in its place. The real code is then found only in the log line above.
        return engineFailure != 0 ? engineFailure : error;
    }
    uint32_t mode = 0;
    const uint32_t converted = VME_Video_DisplayModeConversionTo(params.eDisplayMode, &mode);
    if (converted != 0) {
        VME_V_API_ERROR("VME_Video_DisplayModeConversionTo faied result=%d", static_cast<int>(converted));
        // A failed conversion is not an engine failure, so its code goes back unchanged whatever
        // engineFailure holds. The orientation set before it stays in force.
        return converted;
    }
    if (codec->setDisplayMode(handle->uiStreamId, mode) != 0) {
        const uint32_t error = VmeVLastError();
        VME_V_API_ERROR("setDisplayMode faied result=%d", static_cast<int>(error));
        return engineFailure != 0 ? engineFailure : error;
    }
    if (codec->MirrorRenderStream(handle->uiStreamId, static_cast<int32_t>(params.bMirrorXAxis),
                                  static_cast<int32_t>(params.bMirrorYAxis)) != 0) {
        const uint32_t error = VmeVLastError();
        VME_V_API_ERROR("MirrorRenderStream faied result=%d", static_cast<int>(error));
        return engineFailure != 0 ? engineFailure : error;
    }
    return 0;
}

// Hands the recorded parameters and the time-out image to the renderer the
// stream was just added to: 0 or the engine's last error.
uint32_t ApplyParamsToRenderer(VME_V_RENDER_CHANNEL_HANDLE *handle, uint32_t streamId)
{
    vme_engine::ViERender *render = VmeVEngine().vieRender;
    void *window = handle->pWindow;
    // Runs at every bind to a renderer, even if no parameters were ever set: the record is zeroed
    // at creation, so display mode 0 and rotation 0 are sent then.
    const VME_V_RENDER_PARAMS &params = handle->stParams;
    if (render->MirrorRenderStream(streamId, window, static_cast<int32_t>(params.bMirrorYAxis),
                                   static_cast<int32_t>(params.bMirrorXAxis),
                                   static_cast<int32_t>(params.bMirrorYAxis)) != 0) {
        VME_V_API_ERROR("%s Render channel(%p) MirrorRenderStream(streamId:%d, bMirrorXAxis:%d, bMirrorYAxis:%d) "
                        "failed!\n",
                        kTagFatal, static_cast<void *>(handle), static_cast<int>(streamId),
                        static_cast<int>(params.bMirrorXAxis), static_cast<int>(params.bMirrorYAxis));
        return VmeVLastError();
    }
    uint32_t mode = 0;
    const uint32_t converted = VME_Video_DisplayModeConversionTo(params.eDisplayMode, &mode);
    if (converted != 0) {
        VME_V_API_ERROR("%s Render channel(%p) Setparam:displayMode(streamId:%d, displayMode:%d) failed!\n", kTag,
                        static_cast<void *>(handle), static_cast<int>(streamId), static_cast<int>(params.eDisplayMode));
        return converted;
    }
    if (render->SetDisplayMode(streamId, window, mode) != 0) {
        VME_V_API_ERROR("%s Render channel(%p) SetDisplayMode(streamId:%d, displayMode:%d) failed!\n", kTagFatal,
                        static_cast<void *>(handle), static_cast<int>(streamId), static_cast<int>(mode));
        return VmeVLastError();
    }
    if (render->SetRoation(streamId, window, static_cast<int32_t>(params.eRotateAngle)) != 0) {
        VME_V_API_ERROR("%s Render channel(%p) Rotating RenderStream(streamId:%d, eRotateAngle:%d) failed!\n",
                        kTagFatal, static_cast<void *>(handle), static_cast<int>(streamId),
                        static_cast<int>(params.eRotateAngle));
        return VmeVLastError();
    }
    // Null pixels mean that no time-out image was kept, and the renderer is left as it is.
    // Otherwise the image is handed over again at each bind, together with its time-out.
    if (handle->stTimeOutImage.pcData != nullptr) {
        vme_engine::ViEPicture picture;
        // The descriptor is a local variable, so it is zeroed first; a field the conversion does
        // not fill would otherwise hold stack garbage.
        memset(&picture, 0, sizeof(picture));
        (void)FrameToViEPicture(&picture, &handle->stTimeOutImage);
        if (VmeVEngine().vieFile->SetRenderTimeoutImage(window, picture, handle->uiTimeOut) != 0) {
            VME_V_API_ERROR("%s Render channel(%p) ( picture:%p) failed!", kTagFatal, static_cast<void *>(handle),
                            static_cast<void *>(&picture));
            return VmeVLastError();
        }
    }
    return 0;
}

// The binding steps after the handle check (engine mutex held).
uint32_t AddStreamLocked(VME_V_RENDER_CHANNEL_HANDLE *handle, void *stream)
{
    VmeVEngineBlock &engine = VmeVEngine();
    // One stream per render object. Adding the stream that is already bound is refused too; it has
    // to be removed first.
    if (handle->hStream != nullptr) {
        VME_V_API_ERROR("%s hRenHandle(%p) has stream handle(%p), remove existed stream handle or add to other "
                        "renderHandle!",
                        kTag, static_cast<void *>(handle), handle->hStream);
        return VME_V_ERR_INVALID_HANDLE;
    }
    // The lookups compare addresses and return the table size when nothing matches, so an unknown
    // pointer is turned away without being read. The result also decides below whether the record
    // may be treated as a capture.
    const bool capture = FindHandleSlot(engine.captureSlots, kVmeVCaptureSlots, stream) != kVmeVCaptureSlots;
    const bool decoder = FindHandleSlot(engine.decoderSlots, kVmeVDecoderSlots, stream) != kVmeVDecoderSlots;
    if (!capture && !decoder) {
        VME_V_API_ERROR("%s TestRenderStreamHandle Failed!", kTag);
        VME_V_API_ERROR("%s hHandle(%p) is not capture handle or decoder handle, hRenHandle(%p) not support!", kTag,
                        stream, static_cast<void *>(handle));
        return VME_V_ERR_INVALID_HANDLE;
    }
    const uint32_t streamId = StreamIdOf(stream);
    // Stored before the binding is complete because ApplyParamsToDecoder takes the id from the
    // record, not as an argument.
    handle->uiStreamId = streamId;
    // Late creation is for captures only. A decoder bound to an object without a renderer leaves
    // bRendererCreated at 0 and draws into the window itself.
    if (capture && handle->bRendererCreated == 0) {
        const auto *record = static_cast<const VME_V_CAPTURE_HANDLE *>(stream);
        // Either condition is enough: the special camera name gives even a decoder-mode object a
        // renderer, and the deferred type takes one for any camera. The compare is bounded by the
        // name field's length, so it stops there even if the name has no terminator.
        if (strncmp(record->stCameraInfo.szCameraName, kVmeVRenderAtBindCamera, VME_V_CAMERA_NAME_LEN) == 0 ||
            handle->uiEngineRenderType == kVmeVRenderTypeDeferred) {
            if (engine.vieRender->CreateRenderer(handle->pWindow, handle->uiEngineRenderType) == nullptr) {
                VME_V_API_ERROR("create render failed!");
                // Fetched before the deletion, which makes engine calls of its own that could
                // replace the last error.
                const uint32_t error = VmeVLastError();
                // The render object goes: its handle is invalid afterwards.
                (void)VideoRender_Delete_Internal(handle);
                return error;
            }
            // From now on the object follows the renderer path everywhere: start, stop, unbinding
            // and parameters all branch on this flag. Removing the stream does not reset it, so a
            // second bind reuses the renderer.
            handle->bRendererCreated = 1;
        }
    }
    // The flag may have been set just above, so a deferred object bound to a capture takes this
    // branch in the same call.
    if (handle->bRendererCreated != 0) {
        if (engine.vieRender->AddRenderer(streamId, handle->pWindow) != 0) {
            VME_V_API_ERROR("%s Add stream to render(%p) failed!", kTagFatal, static_cast<void *>(handle));
            return VmeVLastError();
        }
        const uint32_t applied = ApplyParamsToRenderer(handle, streamId);
        if (applied != 0) {
            return applied;
        }
    } else {
        (void)engine.vieCodec->setNativeWindow(streamId, handle->pWindow, 0);
        // Parameters stay in the requested state when the decoder did not take them, for instance
        // because no stream was bound yet. They are sent again here, now that uiStreamId names a
        // stream. An object whose parameters were never set is in the none state and skips this.
        if (handle->uiParamsState == kVmeVRenderParamsRequested) {
            const uint32_t applied = ApplyParamsToDecoder(handle, 0);
            if (applied != 0) {
                return applied;
            }
        }
    }
    // Written last, so a non-null hStream means that every step above succeeded.
    // VideoRender_HasStream and the check at the top of this function rely on it.
    handle->hStream = stream;
    return 0;
}

// The renderer path of the parameters: checks, then each step recorded as
// it is applied.
uint32_t SetRendererParams(VME_V_RENDER_CHANNEL_HANDLE *handle, const VME_V_RENDER_PARAMS *params)
{
    // All three range checks come before the first engine call, so a value refused here leaves
    // both the renderer and stParams as they were.
    if (!ValidRotation(params->eRotateAngle)) {
        VME_V_API_ERROR("eRotateAngle:%d is invalid", static_cast<int>(params->eRotateAngle));
        return VME_V_ERR_INVALID_PARAM;
    }
    if (!RendererDisplayMode(params->eDisplayMode)) {
        VME_V_API_ERROR("eDisplayMode:%d is not support", static_cast<int>(params->eDisplayMode));
        return VME_V_ERR_INVALID_PARAM;
    }
    // Both ends are allowed: 1 and 30 pass, 0 and 31 do not. A caller that zeroes the structure
    // and fills in only the display fields is therefore refused.
    if (params->uiFrameRate < 1 || params->uiFrameRate > kMaxRenderFrameRate) {
        VME_V_API_ERROR("uiFrameRate:%d is not in range[1, 30]", static_cast<int>(params->uiFrameRate));
        return VME_V_ERR_INVALID_PARAM;
    }
    vme_engine::ViERender *render = VmeVEngine().vieRender;
    void *window = handle->pWindow;
    const uint32_t streamId = handle->uiStreamId;
    if (render->MirrorRenderStream(streamId, window, static_cast<int32_t>(params->bMirrorYAxis), 0,
                                   static_cast<int32_t>(params->bMirrorYAxis)) != 0) {
        VME_V_API_ERROR("Render channel(%p) MirrorRenderStream(streamId:%p,  bMirrorXAxis:%d, bMirrorYAxis:%d) "
                        "failed!\n",
                        static_cast<void *>(handle), reinterpret_cast<void *>(static_cast<uintptr_t>(streamId)), 0,
                        static_cast<int>(params->bMirrorYAxis));
        return VmeVLastError();
    }
    // A renderer never mirrors about the X axis.
    handle->stParams.bMirrorXAxis = 0;
    handle->stParams.bMirrorYAxis = params->bMirrorYAxis;
    uint32_t mode = 0;
    if (VME_Video_DisplayModeConversionTo(params->eDisplayMode, &mode) != 0) {
        VME_V_API_ERROR("VME_Video_DisplayModeConversionTo(eDisplayMode=%d, displayMode=%d) failed!",
                        static_cast<int>(params->eDisplayMode), static_cast<int>(mode));
        return VME_V_ERR_INVALID_PARAM;
    }
    if (render->SetDisplayMode(streamId, window, mode) != 0) {
        VME_V_API_ERROR("Render channel(%p) SetDisplayMode(hWindow:%p, eDisplayMode:%d) failed!",
                        static_cast<void *>(handle), window, static_cast<int>(params->eDisplayMode));
        return VmeVLastError();
    }
    // Recording after each success keeps stParams in step with the renderer when a later call
    // fails. If the rotation below is refused, the record holds the new mirroring and display mode
    // but still the old angle and frame rate, and VME_V_Render_GetParams reports just that.
    handle->stParams.eDisplayMode = params->eDisplayMode;
    if (render->SetRoation(streamId, window, static_cast<int32_t>(params->eRotateAngle)) != 0) {
        VME_V_API_ERROR("Render channel(%p) Rotating RenderStream(streamId:%p, eRotateAngle:%d) failed!\n",
                        static_cast<void *>(handle), reinterpret_cast<void *>(static_cast<uintptr_t>(streamId)),
                        static_cast<int>(params->eRotateAngle));
        return VmeVLastError();
    }
    handle->stParams.eRotateAngle = params->eRotateAngle;
    // The rate is set on the window alone, with no stream id, unlike the three settings before it.
    // ApplyParamsToRenderer does not send it again at a bind.
    if (render->SetRenderFrameRate(window, params->uiFrameRate) != 0) {
        VME_V_API_ERROR("Render channel(%p) set frame rate %u failed!\n", static_cast<void *>(handle),
                        params->uiFrameRate);
        return VmeVLastError();
    }
    handle->stParams.uiFrameRate = params->uiFrameRate;
    return 0;
}

}  // namespace

// Despite the name, 0 means that the handle is registered. Since only the pointer value is looked
// up, a handle that was already deleted can be passed. The answer holds only while the engine
// mutex is held.
uint32_t FindRenderbDeletedInVideoEngine(const void *handle)
{
    return VmeVFindHandle(VmeVEngine().renderSlots, kVmeVRenderSlots, handle, kTag, "hRenHandle", "render");
}

// Passes the slot-table check to the shared entry routine. The lock belongs to the caller, so
// after a 0 the object cannot be deleted by another thread until that lock is released.
uint32_t VmeVEnterRender(std::unique_lock<std::mutex> &lock, const char *function, void *handle)
{
    return VmeVEnterHandle(lock, function, "hRenHandle", handle, FindRenderbDeletedInVideoEngine);
}

// Reads the record, so render must be null or a live object, such as an entry of the slot table.
// With a null stream the answer is true for an object that has nothing bound.
bool VideoRender_HasStream(const void *render, const void *stream)
{
    const auto *handle = static_cast<const VME_V_RENDER_CHANNEL_HANDLE *>(render);
    return handle != nullptr && handle->uiRenderMask == kVmeVRenderMagic && handle->hStream == stream;
}

void VideoRender_ReleaseStream(const void *stream, bool firstOnly)
{
    // Neither internal call changes the slot table, so it can be walked while objects are unbound.
    // If slots 2 and 5 both show the stream, firstOnly ends the walk after slot 2; otherwise both
    // are stopped and unbound.
    for (void *render : VmeVEngine().renderSlots) {
        if (render != nullptr && VideoRender_HasStream(render, stream)) {
            (void)VideoRender_Stop_Internal(render);
            (void)VideoRender_RemoveStream_Internal(render);
            if (firstOnly) {
                return;
            }
        }
    }
}

// The mutex is held from the search for a slot to its filling, so no other call can take the slot
// in between. The object enters the table last, which means that a failed creation leaves the
// table untouched.
uint32_t VME_V_Render_Create(VME_V_RENDER_HANDLE *phRenHandle, void *pWnd, uint32_t RenderMode)
{
    std::unique_lock<std::mutex> lock;
    if (VmeVEnter(lock, "VME_V_Render_Create") != 0) {
        return VME_V_ERR_NOT_INITED;
    }
    TraceIn(1, "%-37s%p\r\n                %-37s%p\r\n                %-37s%u", "phRenHandle",
            static_cast<void *>(phRenHandle), "pWnd", pWnd, "RenderMode", RenderMode);
    if (phRenHandle == nullptr) {
        VME_V_API_ERROR("%s phRenHandle is NULL!", kTag);
        return VME_V_ERR_INVALID_PARAM;
    }
    if (pWnd == nullptr) {
        VME_TRACE(::vme_engine::kTraceApi, ::vme_engine::kTraceWarning, 0, "%s pWnd is NULL", kTag);
        return VME_V_ERR_INVALID_PARAM;
    }
    VmeVEngineBlock &engine = VmeVEngine();
    // The table size stands for "no free slot", so the result must be compared with it before it
    // is used as an index.
    const int32_t slot = FindFreeHandleSlot(engine.renderSlots, kVmeVRenderSlots);
    if (slot == kVmeVRenderSlots) {
        VME_V_API_ERROR("%s No free render channel id to create a new render channel!", kTag);
        return VME_V_ERR_NO_RESOURCE;
    }
    // A window that already has a render module is refused, before anything is allocated.
    if (engine.vieRender->HasRenderModule(pWnd) != 0) {
        VME_V_API_ERROR("%s Window: 0x%p is in use", kTag, pWnd);
        return VME_V_ERR_INVALID_HANDLE;
    }
    // The non-throwing form is what makes the null check below meaningful; a plain new would throw
    // instead of returning null.
    auto *handle = new (std::nothrow) VME_V_RENDER_CHANNEL_HANDLE;
    if (handle == nullptr) {
        VME_V_API_ERROR("%s pstRenderHandle is NULL!", kTagFatal);
        return VME_V_ERR_NO_MEMORY;
    }
    // VideoRender_Delete_Internal tests pointers and flags to see what was set up, so all of them
    // must start at zero. The record has to remain a plain structure: a member with a constructor
    // would be overwritten here.
    memset(handle, 0, sizeof(*handle));
    InstallRenderOps();
    // The pre-record writers are created with the handle once they exist.
    handle->uiRenderMask = kVmeVRenderMagic;
    handle->pstEngine = &engine;
    handle->pWindow = pWnd;
    // The id follows the slot: slot 3 gives 0x3003. A later object in the same slot gets the same
    // id again.
    handle->uiRenderId = kVmeVRenderIdBase + static_cast<uint32_t>(slot);
    *phRenHandle = handle;
    bool atCreation = true;
    handle->uiEngineRenderType = EngineRenderType(RenderMode, &atCreation);
    if (atCreation) {
        if (engine.vieRender->CreateRenderer(pWnd, handle->uiEngineRenderType) == nullptr) {
            VME_V_API_ERROR("%s create render failed!", kTagFatal);
            // A plain delete is enough here. The object is not in the slot table yet, so
            // VideoRender_Delete_Internal would refuse it, and the pre-record writers have not
            // been made.
            delete handle;
            *phRenHandle = nullptr;
            return VmeVLastError();
        }
        handle->bRendererCreated = 1;
    }
    handle->pInPreRecord = new DataPreRecode();
    handle->pOutPreRecord = new DataPreRecode();
    // From this point the handle passes FindRenderbDeletedInVideoEngine and other calls accept it.
    engine.renderSlots[slot] = handle;
    VmeVCreated("VME_V_Render_Create", "hRenHandle", handle);
    return 0;
}

// Checks the handle itself, so VME_V_Render_Stop can pass on what the application gave it.
// Stopping an object that is not running only logs a warning and returns 0.
uint32_t VideoRender_Stop_Internal(void *render)
{
    if (render == nullptr) {
        return VME_V_ERR_FAILED;
    }
    const uint32_t check = FindRenderbDeletedInVideoEngine(render);
    if (check != 0) {
        return check;
    }
    VME_V_RENDER_CHANNEL_HANDLE *handle = AsRender(render);
    if (handle->bStarted == 0) {
        VME_V_API_WARN("%s stream hHandle(%p) in Render handle(%p) is not started before!", kTag, handle->hStream,
                       render);
        return 0;
    }
    // Without a renderer there is nothing to stop in the engine, and only the flag changes. If
    // StopRender fails, the function returns with bStarted still set, so the stop can be tried
    // again.
    if (handle->bRendererCreated != 0 &&
        VmeVEngine().vieRender->StopRender(handle->uiRenderId, handle->pWindow) != 0) {
        VME_V_API_ERROR("Render channel(%p) stop stream channel(%p) failed!", render, handle->hStream);
        return VmeVLastError();
    }
    // The dump writers are reset only after rendering has stopped.
    VmeVResetPreRecord(handle->pInPreRecord);
    VmeVResetPreRecord(handle->pOutPreRecord);
    handle->bStarted = 0;
    return 0;
}

// Unlike the stop, this reads the handle without a check, so the caller must have validated it.
uint32_t VideoRender_RemoveStream_Internal(void *render)
{
    VME_V_RENDER_CHANNEL_HANDLE *handle = AsRender(render);
    // With no stream bound the engine is not called and the result is 0, so a repeated removal
    // does no harm. For an object without a renderer only the pointer is cleared;
    // VME_V_Render_RemoveStream takes the window back from the decoder itself.
    if (handle->bRendererCreated != 0 && handle->hStream != nullptr &&
        VmeVEngine().vieRender->RemoveRenderer(handle->uiStreamId, handle->pWindow) != 0) {
        VME_V_API_ERROR("%s Remove stream(%p) to render(%p) failed!", kTagFatal, handle->hStream, render);
        return VmeVLastError();
    }
    handle->hStream = nullptr;
    return 0;
}

// Tears down in reverse of use: stop, detach writers and observer, unbind, drop hooks, delete the
// renderer, then free the slot and the record. A non-zero result can mean two things: after a
// failed unbind the handle still exists, after a failed DeleteRenderer it is gone.
uint32_t VideoRender_Delete_Internal(VME_V_RENDER_CHANNEL_HANDLE *handle)
{
    const uint32_t check = FindRenderbDeletedInVideoEngine(handle);
    if (check != 0) {
        return check;
    }
    VmeVEngineBlock &engine = VmeVEngine();
    uint32_t result = 0;
    if (handle->bStarted != 0) {
        result = VideoRender_Stop_Internal(handle);
        if (result != 0) {
            // A failed stop is only logged; the deletion goes on.
            VME_V_API_ERROR("%s VideoRender_Stop_Internal failure %p!", kTagFatal, static_cast<void *>(handle));
        }
    }
    // The renderer is told to let go of the writer before the writer is freed, or it could still
    // write through the old pointer. Clearing the field matters because the function can return
    // early below: a second delete would otherwise free the writer twice.
    if (handle->pInPreRecord != nullptr) {
        (void)engine.vieRender->SetRenderInPreRecord(handle->uiRenderId, handle->pWindow, nullptr);
        delete handle->pInPreRecord;
        handle->pInPreRecord = nullptr;
    }
    if (handle->pOutPreRecord != nullptr) {
        (void)engine.vieRender->SetRenderOutPreRecord(handle->pWindow, nullptr);
        delete handle->pOutPreRecord;
        handle->pOutPreRecord = nullptr;
    }
    // Deregistered first, so that no callback can reach an observer that has been dropped.
    if (handle->pRdrInfoObserver != nullptr) {
        (void)engine.vieRender->DeRegisterRenderRdrInfoCB(handle->uiRenderId, handle->pWindow);
        VmeVDropMsgObserver(handle->pRdrInfoObserver);
    }
    if (handle->hStream != nullptr) {
        const uint32_t removed = VideoRender_RemoveStream_Internal(handle);
        if (removed != 0) {
            VME_V_API_ERROR("%s Remove stream failed, render handle=%p,stream handle=%d!", kTagFatal,
                            static_cast<void *>(handle), static_cast<int>(handle->uiStreamId));
            // The object stays in the slot table with its stream, so the deletion can be repeated.
            // The steps above find their pointers cleared and are skipped then.
            return removed;
        }
    }
    (void)VmeVRegisterHook(VME_V_HOOK_RENDER_INPUT, 0, handle, nullptr);
    (void)VmeVRegisterHook(VME_V_HOOK_RENDER_OUTPUT, 0, handle, nullptr);
    // Both hooks were unregistered just above, so the engine has been told to drop them before
    // they are freed. Deleting a null hook does nothing.
    delete handle->pInputHook;
    handle->pInputHook = nullptr;
    delete handle->pRenderHook;
    handle->pRenderHook = nullptr;
    if (handle->bRendererCreated != 0) {
        result = engine.vieRender->DeleteRenderer(handle->pWindow) != 0 ? VmeVLastError() : 0;
    }
    // The kept image's pixels belong to this object and were allocated as an array. Null, when no
    // image was set, is fine.
    delete[] handle->stTimeOutImage.pcData;
    // The check on entry already found the handle and the mutex has been held since, so the lookup
    // yields a valid index. The slot must be emptied, or later checks would accept a freed
    // pointer.
    const int32_t slot = FindHandleSlot(engine.renderSlots, kVmeVRenderSlots, handle);
    engine.renderSlots[slot] = nullptr;
    memset(handle, 0, sizeof(*handle));
    delete handle;
    return result;
}

uint32_t VME_V_Render_Delete(VME_V_RENDER_HANDLE hRenHandle)
{
    if (hRenHandle == nullptr) {
        return VME_V_ERR_INVALID_HANDLE;
    }
    std::unique_lock<std::mutex> lock;
    // Only the engine is checked here; VideoRender_Delete_Internal checks the handle, so a second
    // delete of the same handle returns an error without touching freed memory.
    if (VmeVEnterUnchecked(lock, "VME_V_Render_Delete", "hRenHandle", hRenHandle) != 0) {
        return VME_V_ERR_NOT_INITED;
    }
    const uint32_t result = VideoRender_Delete_Internal(AsRender(hRenHandle));
    TraceFxnOut("VME_V_Render_Delete");
    return result;
}

uint32_t VME_V_Render_AddStream(VME_V_RENDER_HANDLE hRenHandle, void *hHandle)
{
    // The engine mutex is held for the whole call: a render object or
    // stream deleted from another thread meanwhile would otherwise be used
    // after it was freed.
    std::unique_lock<std::mutex> lock;
    if (VmeVEnter(lock, "VME_V_Render_AddStream") != 0) {
        return VME_V_ERR_NOT_INITED;
    }
    TraceIn(1, "%-37s%p\r\n                %-37s%p", "hRenHandle", hRenHandle, "hHandle", hHandle);
    if (hHandle == nullptr) {
        VME_V_API_ERROR("%s hHandle is NULL!", kTag);
        return VME_V_ERR_INVALID_HANDLE;
    }
    const uint32_t check = FindRenderbDeletedInVideoEngine(hRenHandle);
    if (check != 0) {
        return check;
    }
    // The object may no longer exist after a failure: when the late renderer creation fails,
    // AddStreamLocked deletes it. Nothing here may read the handle after this call.
    const uint32_t result = AddStreamLocked(AsRender(hRenHandle), hHandle);
    if (result == 0) {
        TraceFxnOut("VME_V_Render_AddStream");
    }
    return result;
}

uint32_t VME_V_Render_RemoveStream(VME_V_RENDER_HANDLE hRenHandle)
{
    if (hRenHandle == nullptr) {
        return VME_V_ERR_INVALID_PARAM;
    }
    std::unique_lock<std::mutex> lock;
    const uint32_t check = VmeVEnterRender(lock, "VME_V_Render_RemoveStream", hRenHandle);
    if (check != 0) {
        TraceFxnOut("VME_V_Render_RemoveStream");
        return check;
    }
    VME_V_RENDER_CHANNEL_HANDLE *handle = AsRender(hRenHandle);
    uint32_t result = 0;
    // The two paths differ on failure. With a renderer, a refused removal keeps hStream set and
    // the object still counts as bound. Without one, the null window tells the decoder to stop
    // drawing, and hStream is cleared even if that call fails.
    if (handle->bRendererCreated != 0) {
        result = VideoRender_RemoveStream_Internal(handle);
    } else {
        if (VmeVEngine().vieCodec->setNativeWindow(handle->uiStreamId, nullptr, 0) != 0) {
            result = VmeVLastError();
        }
        handle->hStream = nullptr;
    }
    TraceFxnOut("VME_V_Render_RemoveStream");
    return result;
}

// No stream needs to be bound; the call works on the render id and the window. For an object
// without a renderer it only sets bStarted.
uint32_t VME_V_Render_Start(VME_V_RENDER_HANDLE hRenHandle)
{
    std::unique_lock<std::mutex> lock;
    const uint32_t check = VmeVEnterRender(lock, "VME_V_Render_Start", hRenHandle);
    if (check != 0) {
        return check;
    }
    VME_V_RENDER_CHANNEL_HANDLE *handle = AsRender(hRenHandle);
    // A second start succeeds without reaching the engine, so starts are not counted and a single
    // stop ends them all.
    if (handle->bStarted != 0) {
        VME_V_API_WARN("<- Render handle(%p) is started already!", hRenHandle);
        return 0;
    }
    if (handle->bRendererCreated != 0 &&
        VmeVEngine().vieRender->StartRender(handle->uiRenderId, handle->pWindow) != 0) {
        VME_V_API_ERROR("%s Render channle(%p) start failed!", kTagFatal, hRenHandle);
        return VmeVLastError();
    }
    // Set only after the engine accepted the start, so a failed start can be repeated and a stop
    // after it has nothing to undo.
    handle->bStarted = 1;
    TraceFxnOut("VME_V_Render_Start");
    return 0;
}

uint32_t VME_V_Render_Stop(VME_V_RENDER_HANDLE hRenHandle)
{
    if (hRenHandle == nullptr) {
        return VME_V_ERR_FAILED;
    }
    std::unique_lock<std::mutex> lock;
    if (VmeVEnter(lock, "VME_V_Render_Stop") != 0) {
        return VME_V_ERR_NOT_INITED;
    }
    TraceIn(1, "%-37s%p", "hRenHandle", hRenHandle);
    const uint32_t result = VideoRender_Stop_Internal(hRenHandle);
    TraceFxnOut("VME_V_Render_Stop");
    return result;
}

uint32_t VME_V_Render_SetParams(VME_V_RENDER_HANDLE hRenHandle, const VME_V_RENDER_PARAMS *pstParams)
{
    std::unique_lock<std::mutex> lock;
    // The pointer must be checked before the trace below, which already reads the parameters. The
    // handle is checked only after that trace.
    const uint32_t entered = VmeVEnterWithArgument(lock, "VME_V_Render_SetParams", pstParams, "pstParams is NULL!");
    if (entered != 0) {
        return entered;
    }
    TraceIn(1,
            "%-37s%p\r\n                %-37s%u\r\n                %-37s%u\r\n                %-37s%u\r\n"
            "                %-37s%u\r\n                %-37s%u",
            "hRenHandle", hRenHandle, "eDisplayMode", pstParams->eDisplayMode, "bMirrorXAxis",
            pstParams->bMirrorXAxis, "bMirrorYAxis", pstParams->bMirrorYAxis, "eRotateAngle",
            pstParams->eRotateAngle, "uiFrameRate", pstParams->uiFrameRate);
    const uint32_t check = FindRenderbDeletedInVideoEngine(hRenHandle);
    if (check != 0) {
        return check;
    }
    VME_V_RENDER_CHANNEL_HANDLE *handle = AsRender(hRenHandle);
    // Set before the values are applied, so that a failure on the decoder path leaves the request
    // open for the next bind. The renderer path does not use this state: it reapplies the record
    // at every bind.
    handle->uiParamsState = kVmeVRenderParamsRequested;
    uint32_t result = 0;
    if (handle->bRendererCreated != 0) {
        result = SetRendererParams(handle, pstParams);
    } else {
        // The decoder draws: no range checks, the frame rate is not used.
        handle->stParams.eDisplayMode = pstParams->eDisplayMode;
        handle->stParams.eRotateAngle = pstParams->eRotateAngle;
        handle->stParams.bMirrorXAxis = pstParams->bMirrorXAxis;
        handle->stParams.bMirrorYAxis = pstParams->bMirrorYAxis;
        // An engine failure comes back as VME_V_ERR_INVALID_PARAM, yet the values stay recorded
        // and requested. Parameters set before a stream is bound can thus be reported as failed
        // here and still take effect in AddStreamLocked.
        result = ApplyParamsToDecoder(handle, VME_V_ERR_INVALID_PARAM);
        if (result == 0) {
            handle->uiParamsState = kVmeVRenderParamsApplied;
        }
    }
    if (result == 0) {
        TraceFxnOut("VME_V_Render_SetParams");
    }
    return result;
}

uint32_t VME_V_Render_GetParams(VME_V_RENDER_HANDLE hRenHandle, VME_V_RENDER_PARAMS *pstParams)
{
    std::unique_lock<std::mutex> lock;
    // Returns the record, not a query to the engine. On the decoder path it may hold values that
    // the decoder has not accepted yet, and on a new object it is all zeros, including the frame
    // rate.
    const uint32_t check = VmeVEnterWithArgument(VmeVEnterRender, lock, "VME_V_Render_GetParams", hRenHandle, pstParams,
                                                 "pstParams is NULL!");
    if (check != 0) {
        return check;
    }
    *pstParams = AsRender(hRenHandle)->stParams;
    TraceOut(1, "%-37s%u\r\n                %-37s%u\r\n                %-37s%u\r\n                %-37s%u",
             "eDisplayMode", pstParams->eDisplayMode, "bMirrorXAxis", pstParams->bMirrorXAxis, "bMirrorYAxis",
             pstParams->bMirrorYAxis, "eRotateAngle", pstParams->eRotateAngle);
    TraceFxnOut("VME_V_Render_GetParams");
    return 0;
}

uint32_t VME_V_Render_SetHighExtAttribute(VME_V_RENDER_HANDLE hRenHandle, uint32_t enType, const void *pInParam)
{
    // The type and the pointer are checked before the lock is taken, so a bad argument gives
    // VME_V_ERR_INVALID_PARAM even when the engine is not initialised.
    if (enType != VME_V_RENDER_REMAIN_FRAME && enType != VME_V_RENDER_DEV_ORITATION) {
        VME_V_API_ERROR("%s enType is invalid, failed!", kTag);
        return VME_V_ERR_INVALID_PARAM;
    }
    if (pInParam == nullptr) {
        VME_V_API_ERROR("%s pInParam is NULL, failed!", kTag);
        return VME_V_ERR_INVALID_PARAM;
    }
    std::unique_lock<std::mutex> lock;
    if (VmeVEnter(lock, "VME_V_Render_SetHighExtAttribute") != 0) {
        return VME_V_ERR_NOT_INITED;
    }
    TraceIn(1, "%-37s%p\r\n                %-37s%u", "hRenHandle", hRenHandle, "enType", enType);
    const uint32_t check = FindRenderbDeletedInVideoEngine(hRenHandle);
    if (check != 0) {
        return check;
    }
    uint32_t value = 0;
    // Four bytes are read whatever the attribute, so pInParam must point to at least that many.
    // The copy puts no alignment demand on the pointer.
    memcpy(&value, pInParam, sizeof(value));
    // Only the lowest byte decides: 0x101 gives flag 1, while 0x100 gives flag 0 although the
    // value is not zero. On a little-endian machine this is the first byte at pInParam.
    const uint8_t lowest = static_cast<uint8_t>(value & 0xFFU);
    TraceIn(0, "%-37s%u", "pInParam", lowest);
    const int32_t flag = lowest != 0 ? 1 : 0;
    VME_V_RENDER_CHANNEL_HANDLE *handle = AsRender(hRenHandle);
    VmeVEngineBlock &engine = VmeVEngine();
    if (enType == VME_V_RENDER_REMAIN_FRAME) {
        if (engine.vieRender->SetNeedRemainFrame(handle->uiStreamId, handle->pWindow, flag) != 0) {
            const uint32_t error = VmeVLastError();
            VME_V_API_ERROR("SetNeedRemainFrame faied result=%d", static_cast<int>(error));
            return error;
        }
    } else if (handle->bRendererCreated != 0) {
        // The orientation goes to whoever draws: the renderer here, or the decoder in the branch
        // below, which is addressed by stream id alone.
        if (engine.vieRender->SetDevOrientation(handle->uiStreamId, handle->pWindow, flag) != 0) {
            const uint32_t error = VmeVLastError();
            VME_V_API_ERROR("SetDevOrientation faied result=%d", static_cast<int>(error));
            return error;
        }
    } else if (engine.vieCodec->SetDevOrientation(handle->uiStreamId, flag) != 0) {
        const uint32_t error = VmeVLastError();
        VME_V_API_ERROR("Codec SetDevOrientation faied result=%d", static_cast<int>(error));
        return error;
    }
    TraceFxnOut("VME_V_Render_SetHighExtAttribute");
    return 0;
}

// Ignores its arguments and takes no lock, so the answer is the same for an invalid handle or an
// engine that is not initialised. The platform calls below work the same way.
uint32_t VME_V_Render_UseIndex(VME_V_RENDER_HANDLE, uint32_t)
{
    return VmeVRefuseUnsupported("func used for android!");
}

uint32_t VME_V_Render_SetSurface(VME_V_RENDER_HANDLE, void *)
{
    return VmeVRefuseUnsupported("only support for Android platform\n");
}

uint32_t VME_V_Render_SetMode(VME_V_RENDER_HANDLE, uint32_t)
{
    return VmeVRefuseUnsupported("only support for Windows\n");
}

uint32_t VME_V_Render_SetRegion(VME_V_RENDER_HANDLE, const void *)
{
    return VmeVRefuseUnsupported("func used for windows!");
}

uint32_t VME_V_Render_GetRegion(VME_V_RENDER_HANDLE, void *)
{
    return VmeVRefuseUnsupported("func used for windows!");
}

uint32_t VME_V_Render_FixLayout(VME_V_RENDER_HANDLE, uint32_t)
{
    return VmeVRefuseUnsupported("func used for NativeRCS!");
}

uint32_t VME_V_Render_SetStartImage(VME_V_RENDER_HANDLE, const VME_V_FRAME *)
{
    return VmeVRefuseUnsupported("not support on current platform!");
}

// Refuses every rate. It logs the message itself, unlike the calls above, in order to include the
// value.
uint32_t VME_V_Render_SetScaleRate(VME_V_RENDER_HANDLE, float fScaleRate)
{
    VME_V_API_ERROR("fScaleRate(%f) < 1!", static_cast<double>(fScaleRate));
    return VME_V_ERR_NOT_SUPPORTED;
}
