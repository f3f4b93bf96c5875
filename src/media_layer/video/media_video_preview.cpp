// Capture and local preview control of the main video object: the camera
// settings and local render settings of MEDIA_SetVideoCaps (messages 41 and
// 42), the capture open, update and close (51 to 53), the capability
// refresh (54), the engine hooks that hand captured and preview frames to
// the application, and the local render's start message.
#include <cstdint>
#include <cstring>
#include <new>

#include "media_layer/common/media_events.h"
#include "media_layer/common/media_log.h"
#include "media_layer/video/media_video.h"
#include "media_layer/video/media_video_capture.h"
#include "media_layer/engine/media_video_engine_callbacks.h"
#include "media_layer/video/media_video_render.h"
#include "media_layer/video/media_video_view_refs.h"

namespace {

// Drives the camera and the local preview as a pair. Called off the video thread, the setters post
// their record and return; the same method then runs again on the video thread and does the work.
// Opening goes capture first, then up streams, then preview, and closing runs the other way,
// because the later parts depend on the capture's engine handle. m_bCaptureClosed is written last
// in both directions. Frames and the render start come back through hooks that receive the
// object's address as user id.
constexpr uint32_t kAlarmEnableCapture = 500;

// The pairs raised here are state 1 with error 0 after an open, 3 with 2 after a failed open, 0
// with 0 after a close, and 3 with 4 after a failed close.
void RaiseLocalState(uint32_t state, uint32_t error)
{
    MediaLocalStateInfo info{state, error};
    (void)MediaEventNotify(RTC_MEDIA_NTF_V_LOCAL_STATE_CHANGE, 0, &info, sizeof(info));
}

// A raw engine frame as the application's video frame.
void HandFrame(CRTCVideo *video, MediaFrameCallback fn, const VME_V_HOOK_DATA *data)
{
    if (video == nullptr || data == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "capture hook without video object or frame");
        return;
    }
    // Having no callback is a normal state, for instance after CloseCapture has stored null, so
    // the frame is dropped without a log line.
    if (fn == nullptr) {
        return;
    }
    MediaRawFrame frame;
    MediaRawFrameFromHook(MEDIA_STREAM_VIDEO, data, 0, &frame);
    fn(video->SessionId(), &frame);
}

// Captured frames (hook kind 1) to the application's pre-processing output.
void VideoPreprocessinOutputCallback(uint64_t userId, uint32_t, VME_V_HOOK_DATA *data)
{
    // userId is the address given when the hook was registered. The application's function is
    // looked up for each frame, so a new or cleared one takes effect without registering the hook
    // again.
    auto *video = reinterpret_cast<CRTCVideo *>(static_cast<uintptr_t>(userId));
    HandFrame(video, video != nullptr ? video->PreprocessingOutputCb() : nullptr, data);
}

// Preview frames (hook kinds 15, 16, 19) to the application's render
// output.
void VideoRenderOutputCallback(uint64_t userId, uint32_t, VME_V_HOOK_DATA *data)
{
    auto *video = reinterpret_cast<CRTCVideo *>(static_cast<uintptr_t>(userId));
    HandFrame(video, video != nullptr ? video->RenderOutputCb() : nullptr, data);
}

// The render-size message of the local render: the engine reports the time
// (ms) of the render's start, raised as event 1015.
void VideoLocalRenderMsgProc(uint64_t userId, int32_t msgType, const void *data)
{
    if (msgType != VME_V_MSG_RENDER_SIZE_CHANGED || data == nullptr) {
        return;
    }
    // Mirrors the engine's message so that the handle is found at byte 8, after two 32-bit words;
    // a changed field order or size would misread it.
    struct RenderSizeMsg {
        uint32_t value;
        uint32_t unused;
        uint64_t handle;
    } msg{};
    std::memcpy(&msg, data, sizeof(msg));
    auto *handle = reinterpret_cast<VME_V_RENDER_HANDLE>(static_cast<uintptr_t>(msg.handle));
    CRTCVideoRender *render = CRTCVideoRender::FindByHandle(handle);
    auto *video = reinterpret_cast<CRTCVideo *>(static_cast<uintptr_t>(userId));
    if (render == nullptr || video == nullptr || render->RenderType() != VIDEO_RENDER_LOCAL) {
        MEDIA_LOGW(MEDIA_MODULE_VIDEO, "render message for unknown or remote render %p", handle);
        return;
    }
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "renderID:%p is local", handle);
    uint32_t ms = msg.value;
    MediaVideoEventFunc fn = video->EventCb();
    // The object's own event function takes precedence, and only without one does the process-wide
    // notifier get the event, so it is not delivered twice. ms is a local, so its address is good
    // for this call only.
    if (fn != nullptr) {
        (void)fn(MEDIA_EVENT_V_LOCAL_RENDER_START, video->SessionId(), &ms, sizeof(ms));
    } else {
        (void)MediaEventNotify(MEDIA_EVENT_V_LOCAL_RENDER_START, video->SessionId(), &ms, sizeof(ms));
    }
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "ProcessRenderStartNotify mSecond:%lu", static_cast<unsigned long>(ms));
}

// Folds any posting error into MEDIA_ERR_INVALID. A 0 from a setter called off the video thread
// therefore means that the message was posted, not that the setting was applied.
uint32_t Posted(uint32_t ret)
{
    return ret == 0 ? 0 : MEDIA_ERR_INVALID;
}

}  // namespace

// Allocates with nothrow, so a failure leaves a null pointer and a log line instead of an
// exception. The object lives on in that state, which is why the methods below test m_pCapture and
// m_pLclRender.
void CRTCVideo::CreateCaptureObjects()
{
    m_pCapture = new (std::nothrow) CRTCVideoCapture();
    if (m_pCapture != nullptr) {
        m_pCapture->SetOwnerSessionId(m_uiSessionId);
    }
    m_pLclRender = new (std::nothrow) CRTCVideoRender(VIDEO_RENDER_LOCAL);
    if (m_pCapture == nullptr || m_pLclRender == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "CRTCVideo: capture or local render not created");
    }
}

void CRTCVideo::DeleteCaptureObjects()
{
    // The preview stops drawing the capture before the capture goes.
    delete m_pLclRender;
    m_pLclRender = nullptr;
    delete m_pCapture;
    m_pCapture = nullptr;
}

// Feeds the application's frame straight into the capture on the caller's thread; nothing is
// posted.
uint32_t CRTCVideo::CaptureInput(MediaRawFrame *frame)
{
    if (frame == nullptr || m_pCapture == nullptr) {
        return MEDIA_ERR_INVALID;
    }
    return m_pCapture->InputExternData(&frame->param.stVideoFrame);
}

// Stricter than GetCaptureEngineHandle: it also refuses while m_bCaptureClosed is set, so during a
// reopening it fails until HandleOpenCapture has finished. captureId is written only on success;
// an id of 0 counts as no capture.
uint32_t CRTCVideo::GetCaptureEngineId(uint32_t *captureId)
{
    if (captureId == nullptr || m_pCapture == nullptr || m_bCaptureClosed.load() != 0) {
        return MEDIA_ERR_INVALID;
    }
    const uint32_t id = VideoCaptureIdOf(m_pCapture->EngineHandle());
    if (id == 0) {
        return MEDIA_ERR_INVALID;
    }
    *captureId = id;
    return 0;
}

uint32_t CRTCVideo::GetCaptureEngineHandle(VME_V_CAP_HANDLE *handle)
{
    if (handle == nullptr) {
        return MEDIA_ERR_INVALID;
    }
    // The engine's capture object exists from the capture's enable to its
    // disable; the up streams are connected inside that span, before the
    // closed flag is cleared.
    *handle = nullptr;
    if (m_pCapture == nullptr || m_pCapture->EngineHandle() == nullptr) {
        return MEDIA_ERR_INVALID;
    }
    *handle = m_pCapture->EngineHandle();
    return 0;
}

uint32_t CRTCVideo::GetCurrentCameraInfo(char *name, uint32_t nameLen, char *id, uint32_t idLen)
{
    if (m_pCapture == nullptr) {
        return MEDIA_ERR_INVALID;
    }
    return m_pCapture->GetCurrentCameraInfo(name, nameLen, id, idLen);
}

// Overlays the fields whose bits are set in uiParamMask and leaves the rest. With only the
// frame-rate bit set, 15 in usImageFrameRate replaces the current rate while camera, rotation and
// picture stay. Both pointers must be valid.
uint32_t CRTCVideo::UpdateCaptureInfo(const MediaVideoDevice *update, MediaVideoDevice *current)
{
    // Applied to a copy: a refused camera index changes nothing.
    MediaVideoDevice next = *current;
    const uint32_t mask = update->uiParamMask;
    if ((mask & MEDIA_VIDEO_DEVICE_CAMERA_ID_MASK) != 0) {
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, " Change camera crc id from (%u) to (%u)", next.uiCameraCRCId,
                   update->uiCameraCRCId);
        next.uiCameraCRCId = update->uiCameraCRCId;
    }
    if ((mask & MEDIA_VIDEO_DEVICE_DEFAULT_IMAGE_MASK) != 0) {
        const size_t n = strnlen(update->defaultImage, sizeof(update->defaultImage));
        // A path that fills the array is refused with a log line only: the old picture stays and
        // the remaining fields are still applied. strnlen keeps the scan inside the array even
        // without a terminator.
        if (n >= sizeof(update->defaultImage) - 1) {
            MEDIA_LOGE(MEDIA_MODULE_VIDEO, "SetCaptureInfo failed, strcpy_s err = %d", -1);
        } else {
            MEDIA_LOGI(MEDIA_MODULE_VIDEO, " Change picture path");
            std::memset(next.defaultImage, 0, sizeof(next.defaultImage));
            std::memcpy(next.defaultImage, update->defaultImage, n);
        }
    }
    if ((mask & MEDIA_VIDEO_DEVICE_ROTATION_MASK) != 0) {
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, " Change camera rotation from (%d) to (%d)", next.uiCameraRotation,
                   update->uiCameraRotation);
        next.uiCameraRotation = update->uiCameraRotation;
    }
    if ((mask & MEDIA_VIDEO_DEVICE_CAPTURE_TYPE_MASK) != 0) {
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, " Change camera type from (%d) to (%d)",
                   static_cast<int32_t>(next.enCaptureType), static_cast<int32_t>(update->enCaptureType));
        next.enCaptureType = update->enCaptureType;
    }
    if ((mask & MEDIA_VIDEO_DEVICE_CAMERA_POSITION_MASK) != 0) {
        MediaVideoCaptureDevice camera{};
        // The position is resolved to a device id here. This comes after the camera-id field, so
        // if both bits are set the id found by position wins. A failure also discards the fields
        // already changed in next.
        if (VideoGetCameraInfo(update->enCameraPosition, &camera) != 0) {
            MEDIA_LOGE(MEDIA_MODULE_VIDEO, "Change camera failed, index (%u) is invalid.", update->enCameraPosition);
            return MEDIA_ERR_INVALID;
        }
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, " Change camera crc id from (%u) to (%u)", next.uiCameraCRCId,
                   camera.uiDeviceID);
        next.uiCameraCRCId = camera.uiDeviceID;
        next.enCameraPosition = update->enCameraPosition;
    }
    if ((mask & MEDIA_VIDEO_DEVICE_FRAME_RATE_MASK) != 0) {
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, " Change image frame rate from (%u) to (%u)", next.usImageFrameRate,
                   update->usImageFrameRate);
        next.usImageFrameRate = update->usImageFrameRate;
    }
    if ((mask & MEDIA_VIDEO_DEVICE_DATA_FORMAT_MASK) != 0) {
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, " Change camera data format from (%d) to (%d)",
                   static_cast<int32_t>(next.uiDataFormat), static_cast<int32_t>(update->uiDataFormat));
        next.uiDataFormat = update->uiDataFormat;
    }
    *current = next;
    return 0;
}

// Merges the update into the capture's current settings and stores them, restarting an active
// capture only if ShouldCaptureRestart asks for it. A restart is close, store, open; a failing
// step ends it with that step's code, so a failed store or open returns with the capture still
// closed.
uint32_t CRTCVideo::SetCaptureInfo(const MediaVideoDevice *device)
{
    if (device == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>SetCaptureInfo error, pstCaptureInfo is null");
        return MEDIA_ERR_INVALID;
    }
    if (CMediaMsg::IsMainVideoThread() == 0) {
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "Send Msg MEDIA_MSG_ASYN_VIDEO_SET_CAPTUREINFO");
        return Posted(VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_SET_CAPTUREINFO, 0, 0, device, sizeof(*device)));
    }
    if (m_pCapture == nullptr) {
        return MEDIA_ERR_INVALID;
    }
    MediaVideoDevice current{};
    (void)m_pCapture->GetCaptureInfo(&current);
    uint32_t ret = UpdateCaptureInfo(device, &current);
    if (ret != 0) {
        return ret;
    }
    const uint32_t started = m_pCapture->CaptureStarted();
    const uint32_t enabled = m_pCapture->CaptureEnabled();
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "capture started:%d, setStart:%d", static_cast<int32_t>(started),
               static_cast<int32_t>(enabled));
    // With started and enabled both 0 there is nothing to restart, so the settings just wait for
    // the next open.
    if ((started == 0 && enabled == 0) || m_pCapture->ShouldCaptureRestart(&current) == 0) {
        return m_pCapture->SetCaptureInfo(&current);
    }
    // Read before HandleCloseCapture, which stops the preview and so loses this answer.
    const uint32_t previewRunning = m_pLclRender != nullptr ? m_pLclRender->RenderStarted() : 0;
    ret = HandleCloseCapture(previewRunning);
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "SetCaptureInfo failed, HandleCloseCapture ret = %d", static_cast<int32_t>(ret));
        return ret;
    }
    ret = m_pCapture->SetCaptureInfo(&current);
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "SetCaptureInfo failed, ret = %d", static_cast<int32_t>(ret));
        return ret;
    }
    // The preview comes back if it was running, or if the capture was enabled but had not started.
    // With previewRunning 0, enabled 1 and started 0 this is 1; with previewRunning 0 and started
    // 1 it is 0, so a capture running without preview stays that way.
    const uint32_t renderStart = previewRunning != 0 || (enabled != 0 && started == 0) ? 1 : 0;
    ret = HandleOpenCapture(renderStart);
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "SetCaptureInfo failed, HandleOpenCapture ret = %d,  shoudRenderStart:%d",
                   static_cast<int32_t>(ret), static_cast<int32_t>(renderStart));
        return ret;
    }
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "SetCaptureInfo open capture success!");
    return 0;
}

// Lays the masked fields over the local render's current settings, so fields with a clear bit keep
// their value, and passes the result to ApplyLclRenderInfo. Off the video thread the record is
// posted instead.
uint32_t CRTCVideo::SetLclRenderInfo(const MediaVideoLclRender *render)
{
    if (render == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "SetLclRenderInfo: local render record is null");
        return MEDIA_ERR_INVALID;
    }
    if (CMediaMsg::IsMainVideoThread() == 0) {
        // The message holds a reference on the view until its handler has
        // handed the view to the local render.
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "Send Msg MEDIA_MSG_ASYN_VIDEO_SET_LCLRENDERINFO view %p", render->hRenderHandle);
        VideoRetainCarriedView(MEDIA_MODULE_VIDEO, render->hRenderHandle);
        // If the post fails no handler will run, so the reference is given back here. If it
        // succeeds, HandleMsg releases it after this method has run on the video thread.
        if (VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_SET_LCLRENDERINFO, 0, 0, render, sizeof(*render)) != 0) {
            VideoReleaseCarriedView(MEDIA_MODULE_VIDEO, render->hRenderHandle);
            return MEDIA_ERR_INVALID;
        }
        return 0;
    }
    if (m_pLclRender == nullptr) {
        return MEDIA_ERR_INVALID;
    }
    VideoRenderInfo info{};
    (void)m_pLclRender->GetRenderInfo(&info);
    const uint32_t mask = render->uiParamMask;
    if ((mask & MEDIA_LCL_RENDER_VIEW_MASK) != 0) {
        info.hRenderHandle = render->hRenderHandle;
    }
    if ((mask & MEDIA_LCL_RENDER_MODE_MASK) != 0) {
        info.uiRenderMode = render->eRenderMode;
        // Also remembered in the object, because HandleOpenCapture compares the render's mode with
        // this value and restores it before the preview starts.
        m_uiLclRenderMode = render->eRenderMode;
    }
    if ((mask & MEDIA_LCL_RENDER_DISPLAY_MASK) != 0) {
        info.ucDisplayType = render->uiDisplayType;
    }
    if ((mask & MEDIA_LCL_RENDER_START_IMAGE_MASK) != 0) {
        const size_t n = strnlen(render->startImage, sizeof(render->startImage));
        // The limit is the destination's size. A path of exactly that length is refused too, since
        // it would leave no room for the terminator; the old image then stays.
        if (n >= sizeof(info.acStartImage)) {
            MEDIA_LOGE(MEDIA_MODULE_VIDEO, "SetCaptureInfo strcpy_s failed, err = %d", -1);
        } else {
            std::memset(info.acStartImage, 0, sizeof(info.acStartImage));
            std::memcpy(info.acStartImage, render->startImage, n);
        }
    }
    if ((mask & MEDIA_LCL_RENDER_MIRROR_MASK) != 0) {
        info.ucMirrorType = render->uiMirrorType;
    }
    if ((mask & MEDIA_LCL_RENDER_ROTATE_MASK) != 0) {
        info.ucRotateType = render->uiRotateType;
    }
    if ((mask & MEDIA_LCL_RENDER_ORIENTATION_MASK) != 0) {
        info.ucDeviceOrientation = render->uiDevideOrientation;
    }
    const uint32_t ret = ApplyLclRenderInfo(&info);
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "local render view %p handed over", info.hRenderHandle);
    return ret;
}

// A running render takes the settings in place, or is stopped, changed and enabled again if
// ShouldRenderRestart says so. A stopped render without a started capture only stores them, and
// HandleOpenCapture can enable it later; with a started capture it is enabled now. m_pLclRender
// must not be null, which SetLclRenderInfo tests first.
uint32_t CRTCVideo::ApplyLclRenderInfo(const VideoRenderInfo *info)
{
    uint32_t ret = 0;
    if (m_pLclRender->RenderStarted() != 0) {
        if (m_pLclRender->ShouldRenderRestart(info) == 0) {
            return m_pLclRender->SetRenderInfo(info);
        }
        ret = m_pLclRender->DisableRender();
        if (ret != 0) {
            MEDIA_LOGE(MEDIA_MODULE_VIDEO, "SetCaptureInfo failed, DisableRender ret = %d", static_cast<int32_t>(ret));
            return ret;
        }
        ret = m_pLclRender->SetRenderInfo(info);
        if (ret != 0) {
            MEDIA_LOGE(MEDIA_MODULE_VIDEO, "SetCaptureInfo failed, SetRenderInfo ret = %d", static_cast<int32_t>(ret));
            return ret;
        }
    } else {
        ret = m_pLclRender->SetRenderInfo(info);
        if (m_pCapture == nullptr || m_pCapture->CaptureStarted() == 0) {
            return ret;
        }
    }
    ret = m_pLclRender->EnableRender(m_pCapture != nullptr ? m_pCapture->EngineHandle() : nullptr);
    if (ret != 0) {
        // Without a view the failure is expected, so it is logged as information; the code is
        // still returned.
        if (m_pLclRender->View() == nullptr) {
            MEDIA_LOGI(MEDIA_MODULE_VIDEO, "no preview view, EnableRender ret = %d", static_cast<int32_t>(ret));
        } else {
            MEDIA_LOGE(MEDIA_MODULE_VIDEO, "SetCaptureInfo failed, EnableRender ret = %d", static_cast<int32_t>(ret));
        }
        return ret;
    }
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "start register local render notify userId:%llu.",
               static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(this)));
    RegisterRenderStartNotifyMsgCallback(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(this)));
    return 0;
}

// Has the engine report this render's size messages to VideoLocalRenderMsgProc, which gets userId
// back and casts it to the object. It must follow EnableRender, as the registration is tied to the
// render's engine handle. A failure is only logged and does not stop the preview.
void CRTCVideo::RegisterRenderStartNotifyMsgCallback(uint64_t userId)
{
    if (m_pLclRender == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO,
                   "err>VME_V_Engine_SetMsgCallback(VME_V_MSG_RENDER_SIZE_CHANGED):m_pLclRender is null");
        return;
    }
    if (m_pLclRender->EngineHandle() == nullptr) {
        // The preview has no render (no view was given): no size to report.
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "no local render: its size notify is not registered");
        return;
    }
    const uint32_t ret = MediaVmeV()->VME_V_Engine_SetMsgCallback(userId, VME_V_MSG_RENDER_SIZE_CHANGED,
                                                                  m_pLclRender->EngineHandle(),
                                                                  &VideoLocalRenderMsgProc);
    if (ret == 0) {
        MEDIA_LOGI(MEDIA_MODULE_VIDEO,
                   "VME_V_Engine_SetMsgCallback(VME_V_MSG_RENDER_SIZE_CHANGED)local success, userId:%llu",
                   static_cast<unsigned long long>(userId));
    } else {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>VME_V_Engine_SetMsgCallback(VME_V_MSG_RENDER_SIZE_CHANGED) local:ret(%d)",
                   static_cast<int32_t>(ret));
    }
}

// Only a failed EnableCapture fails the call, with its code and an alarm. A preview that cannot
// start is just a warning, so the capture still runs for the up streams.
uint32_t CRTCVideo::HandleOpenCapture(uint32_t renderStart)
{
    if (m_pCapture == nullptr) {
        return MEDIA_ERR_INVALID;
    }
    const uint32_t ret = m_pCapture->EnableCapture();
    if (ret != 0) {
        (void)AlarmMsgNotify(kAlarmEnableCapture, "video_enable_capture", static_cast<int32_t>(ret), "EnableCapture");
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "EnableCapture failed, ret = %d, isRenderStart:%d", static_cast<int32_t>(ret),
                   static_cast<int32_t>(renderStart));
        return ret;
    }
    // Comes after EnableCapture because the up streams connect to the engine handle. Passing this
    // attaches them, and the nullptr in HandleCloseCapture detaches them.
    UpdateUpStreamsCapture(this);
    if (renderStart != 0 && m_pLclRender != nullptr) {
        VideoRenderInfo info{};
        (void)m_pLclRender->GetRenderInfo(&info);
        if (info.uiRenderMode != m_uiLclRenderMode) {
            info.uiRenderMode = m_uiLclRenderMode;
            (void)m_pLclRender->SetRenderInfo(&info);
        }
        if (m_pLclRender->EnableRender(m_pCapture->EngineHandle()) != 0) {
            MEDIA_LOGW(MEDIA_MODULE_VIDEO, "warn>Open stream warn, failed to enable render.");
        }
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "start register local render notify userId:%llu.",
                   static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(this)));
        RegisterRenderStartNotifyMsgCallback(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(this)));
    }
    // Last, so that GetCaptureEngineId keeps refusing until the capture and its up streams are set
    // up.
    m_bCaptureClosed.store(0);
    return 0;
}

// Stops the preview if asked, detaches the up streams and then disables the capture, so its users
// go before it does. A preview that will not stop is only logged. A failed DisableCapture returns
// MEDIA_ERR_INVALID and leaves m_bCaptureClosed unchanged; a missing capture counts as closed.
uint32_t CRTCVideo::HandleCloseCapture(uint32_t renderStop)
{
    if (renderStop != 0 && m_pLclRender != nullptr) {
        const uint32_t ret = m_pLclRender->DisableRender();
        if (ret != 0) {
            MEDIA_LOGE(MEDIA_MODULE_VIDEO, "SetCaptureInfo failed, DisableRender ret = %d", static_cast<int32_t>(ret));
        }
    }
    UpdateUpStreamsCapture(nullptr);
    const uint32_t ret = m_pCapture != nullptr ? m_pCapture->DisableCapture() : 0;
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "DisableCapture failed, ret = %d", static_cast<int32_t>(ret));
        return MEDIA_ERR_INVALID;
    }
    m_bCaptureClosed.store(1);
    return 0;
}

// Raises the same alarm as a failed open. m_pCapture must not be null, which UpdateCapture tests
// first.
uint32_t CRTCVideo::HandleUpdateCapture()
{
    const uint32_t ret = m_pCapture->UpdateCapture();
    if (ret != 0) {
        (void)AlarmMsgNotify(kAlarmEnableCapture, "video_enable_capture", static_cast<int32_t>(ret), "EnableCapture");
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "EnableCapture failed, ret = %d", static_cast<int32_t>(ret));
    }
    return ret;
}

// Sets the capability and the application's callbacks before HandleOpenCapture starts the capture,
// so the first frame already meets them. A null callback in the record leaves the present one
// alone.
uint32_t CRTCVideo::OpenCapture(const MediaCameraParam *param)
{
    if (param == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>open capture error, pstCameraParam is null");
        return MEDIA_ERR_INVALID;
    }
    if (CMediaMsg::IsMainVideoThread() == 0) {
        MEDIA_LOGI(MEDIA_MODULE_VIDEO,
                   "Send Msg MEDIA_MSG_ASYN_VIDEO_OPEN_CAPTURE m_uiSendSSRCStart %d m_uiSendSSRCEnd %d "
                   "pfnPreprocessingOutput:%p bNeedCallback:%u",
                   static_cast<int32_t>(m_uiSendSSRCStart), static_cast<int32_t>(m_uiSendSSRCEnd),
                   reinterpret_cast<void *>(reinterpret_cast<uintptr_t>(param->pfnPreprocessingOutput)), param->bNeedCallback);
        return Posted(VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_OPEN_CAPTURE, 0, 0, param, sizeof(*param)));
    }
    if (m_pCapture == nullptr) {
        return MEDIA_ERR_INVALID;
    }
    // uiFramesize serves as the frame rate. One zero among the three is enough to skip the whole
    // capability: 1280 by 720 with a rate of 0 opens with whatever the capture had before.
    if (param->uiWidth != 0 && param->uiHeight != 0 && param->uiFramesize != 0) {
        const VideoCaptureCap cap{param->uiWidth, param->uiHeight, param->uiFramesize};
        m_pCapture->SetCaptureCapability(&cap);
    } else {
        MEDIA_LOGW(MEDIA_MODULE_VIDEO, "warn>max encode width %u, height %u framerate:%u", param->uiWidth,
                   param->uiHeight, param->uiFramesize);
    }
    if (param->pfnPreprocessingOutput != nullptr) {
        m_pfnPreprocessingOutput.store(param->pfnPreprocessingOutput);
        m_pCapture->SetCaptureOutputCallback(this, &VideoPreprocessinOutputCallback);
    }
    if (param->pfnRenderOutput != nullptr) {
        m_pfnRenderOutput.store(param->pfnRenderOutput);
        m_uiRenderFormat = param->uiRenderFormat;
        (void)m_pCapture->RegisterCaptureRenderCallBacks(this, &VideoRenderOutputCallback, param->uiRenderFormat);
    }
    const uint32_t ret = HandleOpenCapture(1);
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "HandleOpenCapture failed, ret = %d", static_cast<int32_t>(ret));
        // Only the exact value 1 requests the state event. For a posted call the event is how the
        // outcome gets out, since the caller has already had its return value.
        if (param->bNeedCallback == 1) {
            RaiseLocalState(3, 2);
        }
    } else {
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "HandleOpenCapture success");
        if (param->bNeedCallback == 1) {
            RaiseLocalState(1, 0);
        }
    }
    return ret;
}

// Changes size or rate without closing the capture. Values equal to the current ones return 0 at
// once. New values are stored if none is zero; a camera capture is then updated as well, while for
// other capture types storing them is all.
uint32_t CRTCVideo::UpdateCapture(const MediaCameraParam *param)
{
    if (param == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>update capture error, pstCameraParam is null");
        return MEDIA_ERR_INVALID;
    }
    if (CMediaMsg::IsMainVideoThread() == 0) {
        MEDIA_LOGI(MEDIA_MODULE_VIDEO,
                   "Send Msg MEDIA_MSG_ASYN_VIDEO_UPDATE_CAPTURE uiWidth %u uiHeight %u pfnPreprocessingOutput:%p",
                   param->uiWidth, param->uiHeight, reinterpret_cast<void *>(reinterpret_cast<uintptr_t>(param->pfnPreprocessingOutput)));
        return Posted(VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_UPDATE_CAPTURE, 0, 0, param, sizeof(*param)));
    }
    if (m_pCapture == nullptr) {
        return MEDIA_ERR_INVALID;
    }
    VideoCaptureCap current{};
    m_pCapture->GetCurrentCaptureCapability(&current);
    if (current.uiWidth == param->uiWidth && current.uiHeight == param->uiHeight &&
        current.uiFrameRate == param->uiFramesize) {
        MEDIA_LOGW(MEDIA_MODULE_VIDEO, "capture param is no change");
        return 0;
    }
    if (param->uiWidth != 0 && param->uiHeight != 0 && param->uiFramesize != 0) {
        const VideoCaptureCap cap{param->uiWidth, param->uiHeight, param->uiFramesize};
        m_pCapture->SetCaptureCapability(&cap);
    }
    if (m_pCapture->CaptureType() != MEDIA_CAPTURE_CAMERA) {
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "only update capture param");
        return 0;
    }
    const uint32_t ret = HandleUpdateCapture();
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "UpdateCapture End, result:%d", static_cast<int32_t>(ret));
    return ret;
}

// Closes the preview along with the capture and, if needCallback is 1, raises the resulting state.
// When posted, needCallback is the whole record.
uint32_t CRTCVideo::CloseCapture(uint32_t needCallback)
{
    if (CMediaMsg::IsMainVideoThread() == 0) {
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "Send Msg MEDIA_MSG_ASYN_VIDEO_CLOSE_CAPTURE Begin, bNeedCallback:%u",
                   needCallback);
        return Posted(
            VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_CLOSE_CAPTURE, 0, 0, &needCallback, sizeof(needCallback)));
    }
    // The hook goes first and the application's function pointer last, so a frame still on its way
    // during the close finds the function set. The pointer is cleared even if the close fails.
    if (m_pCapture != nullptr) {
        m_pCapture->ClearCaptureOutputCallback();
    }
    const uint32_t ret = HandleCloseCapture(1);
    m_pfnPreprocessingOutput.store(nullptr);
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "HandleCloseCapture failed, ret = %d", static_cast<int32_t>(ret));
        if (needCallback == 1) {
            RaiseLocalState(3, 4);
        }
    } else {
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "HandleCloseCapture success");
        if (needCallback == 1) {
            RaiseLocalState(0, 0);
        }
    }
    return ret;
}

uint32_t CRTCVideo::UpdateCameraCapability()
{
    if (CMediaMsg::IsMainVideoThread() == 0) {
        // No record goes with it, so the message body is just the object pointer and HandleMsg
        // reads nothing before calling this method again.
        return Posted(VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_UPDATE_CAPTURE_CAPABILITY, 0, 0, nullptr, 0));
    }
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "Handle Msg MEDIA_MSG_ASYN_VIDEO_UPDATE_CAPTURE_CAPABILITY");
    return 0;
}
