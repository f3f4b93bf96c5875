// Flat functions that bind the application's platform views to video: the
// local preview view, a remote user's main and auxiliary stream views, and
// the rotation, display mode, mirroring and orientation of remote views.
// Views are opaque handles the application owns; media control draws into
// them on the service main thread. Binding waits for the main thread; the
// display settings are queued.
#include <cstring>

#include "dodada/vl_rtc_api.h"
#include "flat_api/rtc_api_frame.h"
#include "flat_api/rtc_api_hooks.h"
#include "flat_api/rtc_api_media_hooks.h"
#include "flat_api/rtc_api_record_json.h"
#include "support/media_view_ref.h"
#include "control_base/rtc_service_msg.h"
#include "support/securec.h"

namespace {

using namespace rtc_api;

// Stream types a remote view may ask for.
constexpr uint32_t kMaxViewStreamType = 4;

// Posts a request for a remote user (the id travels with its terminator).
uint32_t PostUserId(uint32_t msgId, RtcRoomHandle handle, uint32_t value, const char *userId)
{
    // The id must be a terminated, non-null string, since strlen reads it to size the payload. The
    // callers run JudgeValidUserid on it first. The returned code covers the posting only.
    return RtcServiceMsgAsynSendWithHandle(msgId, handle, value, 0, 0, userId,
                                           static_cast<uint32_t>(strlen(userId) + 1));
}

// Requests for a remote user that wait for the main thread's answer.
uint32_t SendUserId(uint32_t msgId, RtcRoomHandle handle, uint32_t value, const char *userId)
{
    // Same payload as PostUserId, so "bob" is sent as 4 bytes, but the caller blocks and gets the
    // main thread's result. The null arguments at the end say that no reply data is expected.
    return RtcServiceMsgSynSendWithHandle(msgId, handle, value, 0, 0, userId,
                                          static_cast<uint32_t>(strlen(userId) + 1), nullptr, nullptr, nullptr);
}

// The view's low 32 bits, as the call lines print it.
uint32_t ViewLow32(const void *view)
{
    // On a 64-bit platform the upper half is dropped: 0x123456789 becomes 0x23456789. Two views
    // can therefore print the same number, so the value serves log lines and cannot be turned back
    // into a pointer.
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(view));
}

}  // namespace

extern "C" {

// Posts a local view with one reference held on it; the reference travels
// with the request, or is given back when the post fails.
static uint32_t rtcPostLocalView(uint32_t fromSetup, const RtcLocalViewInfo *viewInfo)
{
    // The reference has to be taken before the post. Once the request is queued, the main thread
    // may handle it before this thread runs on, and a retain made afterwards could come too late.
    MediaCallObjectiveCRetain(viewInfo->view);
    const uint32_t result =
        RtcServiceMsgAsynSend(RTC_SERVICE_MSG_SETUP_LOCAL_VIEW, fromSetup, 0, 0, viewInfo, sizeof(*viewInfo));
    // Only a failed post gives the reference back, because then no request exists to carry it.
    // Releasing after a successful post would take away the reference that the queued request
    // relies on. The original error code is replaced by one fixed code.
    if (result != RTC_ERR_CODE_SUCCESS) {
        MediaCallObjectiveCRelease(viewInfo->view);
        return RTC_ERR_CODE_SYN_SEND_MSG_ERROR;
    }
    return RTC_ERR_CODE_SUCCESS;
}

static uint32_t VL_RTC_SetupLocalView_Real(void *view)
{
    RTC_LOG_INF("VL_RTC_SetupLocalView interface called, view[%u]", ViewLow32(view));
    // Starts zeroed, so the fields other than the view reach the main thread as zero.
    RtcLocalViewInfo viewInfo = {};
    viewInfo.view = view;
    // The 1 marks a request from this plain call; VL_RTC_SetupLocalViewEx sends 0, which lets the
    // main thread tell a bare view from a record filled in by the caller.
    return rtcPostLocalView(1, &viewInfo);
}

uint32_t VL_RTC_SetupLocalView(void *view)
{
    return RtcApiCall(
        __func__, [&] { return Struct("view", Addr(view)); }, [&] { return VL_RTC_SetupLocalView_Real(view); });
}

static uint32_t VL_RTC_SetupLocalViewEx_Real(const RtcLocalViewInfo *viewInfo)
{
    // Only the record pointer is checked. The view inside it is handed on as it is, null included.
    if (viewInfo == nullptr) {
        RTC_LOG_ERR("Invalid param, viewInfo NULL");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    RTC_LOG_INF("VL_RTC_SetupLocalViewEx interface called, view[%u]", ViewLow32(viewInfo->view));
    // The caller's whole record is posted, with its other fields kept, unlike the zeroed one of
    // VL_RTC_SetupLocalView.
    return rtcPostLocalView(0, viewInfo);
}

uint32_t VL_RTC_SetupLocalViewEx(const RtcLocalViewInfo *viewInfo)
{
    return RtcApiCall(
        __func__, [&] { return Struct("viewInfo", RtcLocalViewInfoToJson(viewInfo)); },
        [&] { return VL_RTC_SetupLocalViewEx_Real(viewInfo); });
}

static uint32_t VL_RTC_SetupRemoteView_Real(RtcRoomHandle handle, const char *userId, void *view)
{
    // The handle is checked before anything else and its error code is returned unchanged, so a
    // bad handle can be told from a bad argument. With both wrong, the caller sees the handle's
    // code.
    const uint32_t check = RtcApiCheckHandle(__func__, handle);
    if (check != RTC_ERR_CODE_SUCCESS) {
        return check;
    }
    // The id has to pass this before the copy below reads it as a string.
    if (JudgeValidUserid(userId) != RTC_ERR_CODE_SUCCESS) {
        RTC_LOG_ERR("userId is error");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    RTC_LOG_INF("VL_RTC_SetupRemoteView interface called, handle[%d], view[%p]", handle, view);
    // Zeroed first, so the fields that this call has no argument for travel as zero.
    RtcRemoteViewInfo viewInfo = {};
    viewInfo.view = view;
    // A second guard after the legality check: the copy fails with a nonzero code if the id and
    // its terminator do not fit the array, and no request is sent then.
    const int copied = strcpy_s(viewInfo.userId, sizeof(viewInfo.userId), userId);
    if (copied != 0) {
        RTC_LOG_ERR("userId strcpy_s fail: %d", copied);
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    // The record lives on this function's stack, and the call waits for the answer before that
    // stack is left. A null view is allowed here, in contrast to the start calls, which go through
    // rtcCheckRemoteViewInfo.
    return RtcServiceMsgSynSendWithHandle(RTC_SERVICE_MSG_SETUP_REMOTE_VIEW, handle, 0, 0, 0, &viewInfo,
                                          sizeof(viewInfo), nullptr, nullptr, nullptr);
}

uint32_t VL_RTC_SetupRemoteView(RtcRoomHandle handle, const char *userId, void *view)
{
    return RtcApiCall(
        __func__,
        [&] { return Struct("handle", Num(handle), "userId", MaskedText(userId), "view", Addr(view)); },
        [&] { return VL_RTC_SetupRemoteView_Real(handle, userId, view); });
}

// Looks up the view of a user's main or auxiliary stream, with isAux carried as the request's
// value. The user id is not put through JudgeValidUserid here, so the main thread's answer decides
// about an unknown or empty one.
static uint32_t VL_RTC_GetRemoteViewFromUserId_Real(RtcRoomHandle handle, const char *userId, uint32_t isAux,
                                                    void **render)
{
    const uint32_t check = RtcApiCheckHandle(__func__, handle);
    if (check != RTC_ERR_CODE_SUCCESS) {
        return check;
    }
    RTC_LOG_INF("VL_RTC_GetRemoteVIewFromUserId interface called");
    // A missing user id travels as one zero byte. The reply's payload (the
    // view) is copied on this thread once the answer is in.
    const char *id = userId != nullptr ? userId : "";
    // Takes the reply when the caller passes no render pointer, so the request still runs and its
    // result code still comes back.
    void *view = nullptr;
    // The size of a pointer, 8 bytes on a 64-bit platform: the reply is the view handle itself,
    // not the data behind it.
    uint32_t viewLen = sizeof(view);
    // The waiting send is needed because the reply goes into the caller's variable or into the
    // local one above, and the local one is gone once this function returns.
    return RtcServiceMsgSynSendWithHandle(RTC_SERVICE_MSG_GET_REMOTE_VIEW_INDEX, handle, isAux, 0, 0, id,
                                          static_cast<uint32_t>(strlen(id) + 1), nullptr,
                                          render != nullptr ? static_cast<void *>(render) : &view, &viewLen);
}

uint32_t VL_RTC_GetRemoteViewFromUserId(RtcRoomHandle handle, const char *userId, uint32_t isAux, void **render)
{
    // The getter form takes a fourth part, a lambda that describes the outcome from the result
    // code and the returned view.
    return RtcApiCallGetter(
        __func__,
        [&] {
            return Struct("handle", Num(handle), "userId", MaskedText(userId), "isAux", Num(isAux), "render",
                          Addr(render));
        },
        [&] { return VL_RTC_GetRemoteViewFromUserId_Real(handle, userId, isAux, render); },
        [&](uint32_t result) {
            // A null render is a legal argument for this call, so the pointer is tested before it
            // is read.
            return RtcApiGetterResult(result, "renderRet", Addr(render == nullptr ? nullptr : *render));
        });
}

// The record checks shared by the main and auxiliary stream views: a
// record, a user id that ends inside its array and is legal (idError logged
// otherwise), and a view unless the stream goes to the application's own
// output (outputEnabled() == 1, asked only for a null view). Lines are
// logged under func.
static uint32_t rtcCheckRemoteViewInfo(const char *func, const RtcRemoteViewInfo *viewInfo, const char *idError,
                                       uint32_t (*outputEnabled)(void))
{
    // Has to be the first check, since the ones after it read fields of the record.
    if (viewInfo == nullptr) {
        RTC_API_LOG(func, RTC_LOG_ERROR, "Invalid param, viewInfo NULL");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    // The record's id must end inside its array before it is read as text.
    if (strnlen(viewInfo->userId, sizeof(viewInfo->userId)) == sizeof(viewInfo->userId) ||
        JudgeValidUserid(viewInfo->userId) != RTC_ERR_CODE_SUCCESS) {
        // The message is passed as an argument to "%s" and not as the format, so a percent sign in
        // it would be printed literally. The func argument makes the line carry the calling
        // function's name instead of this helper's.
        RTC_API_LOG(func, RTC_LOG_ERROR, "%s", idError);
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    // Only the exact answer 1 excuses a null view; 0 or 2 leads to the error. A non-null view
    // passes whatever the output setting is.
    if (viewInfo->view == nullptr && outputEnabled() != 1) {
        RTC_API_LOG(func, RTC_LOG_ERROR, "view is NULL");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    // The stream type is left to the caller: the main-stream start checks it afterwards, the
    // auxiliary start does not use it as a condition.
    return RTC_ERR_CODE_SUCCESS;
}

static uint32_t VL_RTC_StartRemoteStreamView_Real(RtcRoomHandle handle, const RtcRemoteViewInfo *viewInfo)
{
    RTC_LOG_INF("VL_RTC_StartRemoteStreamView interface called");
    const uint32_t check = RtcApiCheckHandle(__func__, handle);
    if (check != RTC_ERR_CODE_SUCCESS) {
        return check;
    }
    // The main stream asks the hook for remote video output, while the auxiliary stream passes the
    // one for remote data output. This check must stay ahead of the streamType test, because it is
    // what rules out a null record.
    const uint32_t record =
        rtcCheckRemoteViewInfo(__func__, viewInfo, "userId is error", RtcApiGetHooks()->extMediaIsRemoteVideoOutEnable);
    if (record != RTC_ERR_CODE_SUCCESS) {
        return record;
    }
    // Accepts 0 to 4 and refuses 5 and above. The value is printed as unsigned, and no lower bound
    // is tested.
    if (viewInfo->streamType > kMaxViewStreamType) {
        RTC_LOG_ERR("streamType[%u] is error", viewInfo->streamType);
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    // The record goes out whole. Its view may still be null at this point, if the external output
    // is on. The call returns only after the main thread has answered.
    return RtcServiceMsgSynSendWithHandle(RTC_SERVICE_MSG_START_REMOTE_STREAM_VIEW, handle, 0, 0, 0, viewInfo,
                                          sizeof(*viewInfo), nullptr, nullptr, nullptr);
}

uint32_t VL_RTC_StartRemoteStreamView(RtcRoomHandle handle, const RtcRemoteViewInfo *viewInfo)
{
    return RtcApiCall(
        __func__, [&] { return Struct("handle", Num(handle), "viewInfo", RtcRemoteViewInfoToJson(viewInfo)); },
        [&] { return VL_RTC_StartRemoteStreamView_Real(handle, viewInfo); });
}

static uint32_t VL_RTC_StopRemoteStreamView_Real(RtcRoomHandle handle, const char *userId)
{
    const uint32_t check = RtcApiCheckHandle(__func__, handle);
    if (check != RTC_ERR_CODE_SUCCESS) {
        return check;
    }
    // The code is kept so that the log shows why the id was refused; the caller gets the general
    // parameter error instead.
    const uint32_t valid = JudgeValidUserid(userId);
    if (valid != RTC_ERR_CODE_SUCCESS) {
        RTC_LOG_ERR("Invalid userId, Ret:%d", valid);
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    RTC_LOG_INF("VL_RTC_StopRemoteStreamView interface called");
    // Stopping waits for the main thread, unlike the display settings, so its answer is known
    // before the application goes on to do something else with the view. The value 0 is a filler,
    // as the message needs only the user.
    return SendUserId(RTC_SERVICE_MSG_STOP_REMOTE_STREAM_VIEW, handle, 0, userId);
}

uint32_t VL_RTC_StopRemoteStreamView(RtcRoomHandle handle, const char *userId)
{
    return RtcApiCall(
        __func__, [&] { return Struct("handle", Num(handle), "userId", MaskedText(userId)); },
        [&] { return VL_RTC_StopRemoteStreamView_Real(handle, userId); });
}

// The user-id check ("Invalid userId, Ret:%d"), call line and post shared
// by the main-stream display settings; the handle is checked by the caller.
static uint32_t rtcPostRemoteViewValue(const char *func, const char *called, uint32_t msgId, RtcRoomHandle handle,
                                       const char *userId, uint32_t value)
{
    // Takes the name for the log lines from func, because __func__ here would name the helper for
    // each of the settings.
    const uint32_t valid = JudgeValidUserid(userId);
    if (valid != RTC_ERR_CODE_SUCCESS) {
        RTC_API_LOG(func, RTC_LOG_ERROR, "Invalid userId, Ret:%d", valid);
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    RTC_API_LOG(func, RTC_LOG_INFO, "%s", called);
    // Success means that the setting was queued. Whether the user exists or has a view is not
    // known at this point.
    return PostUserId(msgId, handle, value, userId);
}

// A live handle, then the shared user-id check and post.
static uint32_t rtcSetRemoteViewValue(const char *func, const char *called, uint32_t msgId, RtcRoomHandle handle,
                                      const char *userId, uint32_t value)
{
    // A bad handle ends the call before the user id is looked at, which gives the settings the
    // same order of checks as the start and stop calls.
    const uint32_t check = RtcApiCheckHandle(func, handle);
    if (check != RTC_ERR_CODE_SUCCESS) {
        return check;
    }
    return rtcPostRemoteViewValue(func, called, msgId, handle, userId, value);
}

static uint32_t VL_RTC_SetRemoteViewRotation_Real(RtcRoomHandle handle, const char *userId, int32_t rotation)
{
    // __func__ is expanded here, so the log lines carry this function's name through both helpers.
    // The rotation is not checked against a list of legal values; it is passed on with its bits
    // unchanged.
    return rtcSetRemoteViewValue(__func__, "VL_RTC_SetRemoteViewRotation interface called",
                                 RTC_SERVICE_MSG_SET_REMOTE_VIEW_ROTATION, handle, userId,
                                 static_cast<uint32_t>(rotation));
}

uint32_t VL_RTC_SetRemoteViewRotation(RtcRoomHandle handle, const char *userId, int32_t rotation)
{
    return RtcApiCall(
        __func__,
        [&] { return Struct("handle", Num(handle), "userId", MaskedText(userId), "rotation", Num(rotation)); },
        [&] { return VL_RTC_SetRemoteViewRotation_Real(handle, userId, rotation); });
}

// While remote video goes to the application's external output there is no
// view to set up: the call succeeds without a request.
static uint32_t VL_RTC_SetRemoteViewDisplayMode_Real(RtcRoomHandle handle, const char *userId, int32_t displayMode)
{
    // This setting does not use rtcSetRemoteViewValue, because its test for external output
    // belongs between the handle check and the user-id check.
    const uint32_t check = RtcApiCheckHandle(__func__, handle);
    if (check != RTC_ERR_CODE_SUCCESS) {
        return check;
    }
    // A dead handle has already failed by now, but a malformed user id goes unnoticed while the
    // output is on, since the call returns before looking at it. The comparison is with exactly 1.
    if (RtcApiGetHooks()->extMediaIsRemoteVideoOutEnable() == 1) {
        RTC_LOG_INF("VL_RTC_SetRemoteViewDisplayMode interface called, RemoteVideo Out enable, return.");
        return RTC_ERR_CODE_SUCCESS;
    }
    // Enters the shared path after the handle check, which has already been done above.
    return rtcPostRemoteViewValue(__func__, "VL_RTC_SetRemoteViewDisplayMode interface called",
                                  RTC_SERVICE_MSG_SET_REMOTE_VIEW_DISPLAYMODE, handle, userId,
                                  static_cast<uint32_t>(displayMode));
}

uint32_t VL_RTC_SetRemoteViewDisplayMode(RtcRoomHandle handle, const char *userId, int32_t displayMode)
{
    return RtcApiCall(
        __func__,
        [&] {
            return Struct("handle", Num(handle), "userId", MaskedText(userId), "displayMode", Num(displayMode));
        },
        [&] { return VL_RTC_SetRemoteViewDisplayMode_Real(handle, userId, displayMode); });
}

static uint32_t VL_RTC_SetRemoteViewMirrorMode_Real(RtcRoomHandle handle, const char *userId, int32_t enable)
{
    // Mirroring is the one main-stream setting reduced to a plain switch: 5 and -1 both become 1,
    // and only 0 stays 0. The others forward the caller's number.
    return rtcSetRemoteViewValue(__func__, "VL_RTC_SetRemoteViewMirrorMode interface called",
                                 RTC_SERVICE_MSG_SET_REMOTE_VIEW_MIRRORMODE, handle, userId, enable != 0 ? 1U : 0U);
}

uint32_t VL_RTC_SetRemoteViewMirrorMode(RtcRoomHandle handle, const char *userId, int32_t enable)
{
    return RtcApiCall(
        __func__,
        [&] { return Struct("handle", Num(handle), "userId", MaskedText(userId), "enable", Num(enable)); },
        [&] { return VL_RTC_SetRemoteViewMirrorMode_Real(handle, userId, enable); });
}

static uint32_t VL_RTC_SetRemoteViewOrientation_Real(RtcRoomHandle handle, const char *userId, int32_t orientation)
{
    // Like the rotation, the orientation is forwarded without a range check, and a negative one
    // keeps its bit pattern.
    return rtcSetRemoteViewValue(__func__, "VL_RTC_SetRemoteViewOrientation interface called",
                                 RTC_SERVICE_MSG_SET_REMOTE_VIEW_ORIENTATION, handle, userId,
                                 static_cast<uint32_t>(orientation));
}

uint32_t VL_RTC_SetRemoteViewOrientation(RtcRoomHandle handle, const char *userId, int32_t orientation)
{
    return RtcApiCall(
        __func__,
        [&] {
            return Struct("handle", Num(handle), "userId", MaskedText(userId), "orientation", Num(orientation));
        },
        [&] { return VL_RTC_SetRemoteViewOrientation_Real(handle, userId, orientation); });
}

static uint32_t VL_RTC_StartRemoteAuxiliaryStreamView_Real(RtcRoomHandle handle, const RtcRemoteViewInfo *viewInfo)
{
    const uint32_t check = RtcApiCheckHandle(__func__, handle);
    if (check != RTC_ERR_CODE_SUCCESS) {
        return check;
    }
    // The record rules are those of the main stream, with two differences: a null view is excused
    // by the data output hook instead of the video one, and no limit on streamType follows.
    const uint32_t record = rtcCheckRemoteViewInfo(__func__, viewInfo, "userI is error",
                                                   RtcApiGetMediaHooks()->extMediaIsRemoteDataOutEnable);
    if (record != RTC_ERR_CODE_SUCCESS) {
        return record;
    }
    // Logged only once the checks have passed, so a refused call leaves just its error line. The
    // main-stream start logs its call line before checking.
    RTC_LOG_INF("VL_RTC_StartRemoteAuxiliaryStreamView interface called");
    // Sends the caller's own record and waits, so the caller has to keep it unchanged only for the
    // length of this call.
    return RtcServiceMsgSynSendWithHandle(RTC_SERVICE_MSG_START_REMOTE_SUB_STREAM_VIEW, handle, 0, 0, 0, viewInfo,
                                          sizeof(*viewInfo), nullptr, nullptr, nullptr);
}

uint32_t VL_RTC_StartRemoteAuxiliaryStreamView(RtcRoomHandle handle, const RtcRemoteViewInfo *viewInfo)
{
    return RtcApiCall(
        __func__, [&] { return Struct("handle", Num(handle), "viewInfo", RtcRemoteViewInfoToJson(viewInfo)); },
        [&] { return VL_RTC_StartRemoteAuxiliaryStreamView_Real(handle, viewInfo); });
}

// The checks shared by the auxiliary-stream calls that name a user: a live
// handle and a legal user id ("Invalid userId").
static uint32_t rtcCheckAuxUser(const char *func, RtcRoomHandle handle, const char *userId)
{
    // Returned as it came, so callers can pass this helper's result straight on without mapping
    // codes.
    const uint32_t check = RtcApiCheckHandle(func, handle);
    if (check != RTC_ERR_CODE_SUCCESS) {
        return check;
    }
    // Comes before any use of the id, as PostUserId and SendUserId measure it with strlen.
    if (JudgeValidUserid(userId) != RTC_ERR_CODE_SUCCESS) {
        RTC_API_LOG(func, RTC_LOG_ERROR, "Invalid userId");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    return RTC_ERR_CODE_SUCCESS;
}

static uint32_t VL_RTC_StopRemoteAuxiliaryStreamView_Real(RtcRoomHandle handle, const char *userId)
{
    // Handle and user are both settled here, so what follows can send the id without another test.
    const uint32_t check = rtcCheckAuxUser(__func__, handle, userId);
    if (check != RTC_ERR_CODE_SUCCESS) {
        return check;
    }
    RTC_LOG_INF("VL_RTC_StopRemoteAuxiliaryStreamView interface called");
    // Waits for the answer as the main-stream stop does, but uses the sub-stream message, so the
    // user's main view is not addressed by it.
    return SendUserId(RTC_SERVICE_MSG_STOP_REMOTE_SUB_STREAM_VIEW, handle, 0, userId);
}

uint32_t VL_RTC_StopRemoteAuxiliaryStreamView(RtcRoomHandle handle, const char *userId)
{
    return RtcApiCall(
        __func__, [&] { return Struct("handle", Num(handle), "userId", MaskedText(userId)); },
        [&] { return VL_RTC_StopRemoteAuxiliaryStreamView_Real(handle, userId); });
}

// The display settings of the auxiliary stream: checks, call line, post.
static uint32_t rtcSetAuxViewValue(const char *func, const char *called, uint32_t msgId, RtcRoomHandle handle,
                                   const char *userId, uint32_t value)
{
    // The counterpart of rtcSetRemoteViewValue with the same order: handle, user id, call line,
    // post. Nothing is logged as called or queued if either check fails.
    const uint32_t check = rtcCheckAuxUser(func, handle, userId);
    if (check != RTC_ERR_CODE_SUCCESS) {
        return check;
    }
    RTC_API_LOG(func, RTC_LOG_INFO, "%s", called);
    // The setting is queued and not waited for, so the new look may appear after this has
    // returned.
    return PostUserId(msgId, handle, value, userId);
}

static uint32_t VL_RTC_SetRemoteAuxiliaryStreamViewRotation_Real(RtcRoomHandle handle, const char *userId,
                                                                 int32_t rotation)
{
    // Differs from the main-stream rotation only in the message and the helper. The angle is
    // passed on unchecked.
    return rtcSetAuxViewValue(__func__, "VL_RTC_SetRemoteAuxiliaryStreamViewRotation interface called",
                              RTC_SERVICE_MSG_SET_REMOTE_SUB_STREAM_VIEW_ROTATION, handle, userId,
                              static_cast<uint32_t>(rotation));
}

uint32_t VL_RTC_SetRemoteAuxiliaryStreamViewRotation(RtcRoomHandle handle, const char *userId, int32_t rotation)
{
    return RtcApiCall(
        __func__,
        [&] { return Struct("handle", Num(handle), "userId", MaskedText(userId), "rotation", Num(rotation)); },
        [&] { return VL_RTC_SetRemoteAuxiliaryStreamViewRotation_Real(handle, userId, rotation); });
}

static uint32_t VL_RTC_SetRemoteSubStreamViewDisplayMode_Real(RtcRoomHandle handle, const char *userId,
                                                              int32_t displayMode)
{
    // Has no shortcut for external output: the mode is posted even while remote data goes to the
    // application, whereas VL_RTC_SetRemoteViewDisplayMode then returns without a request.
    return rtcSetAuxViewValue(__func__, "VL_RTC_SetRemoteSubStreamViewDisplayMode interface called",
                              RTC_SERVICE_MSG_SET_REMOTE_SUB_STREAM_VIEW_DISPLAYMODE, handle, userId,
                              static_cast<uint32_t>(displayMode));
}

uint32_t VL_RTC_SetRemoteSubStreamViewDisplayMode(RtcRoomHandle handle, const char *userId, int32_t displayMode)
{
    return RtcApiCall(
        __func__,
        [&] {
            return Struct("handle", Num(handle), "userId", MaskedText(userId), "displayMode", Num(displayMode));
        },
        [&] { return VL_RTC_SetRemoteSubStreamViewDisplayMode_Real(handle, userId, displayMode); });
}

static uint32_t VL_RTC_SetRemoteSubStreamViewMirrorMode_Real(RtcRoomHandle handle, const char *userId,
                                                             int32_t enable)
{
    // Reduced to 0 or 1 before posting, as for the main stream, so any nonzero enable turns
    // mirroring on.
    return rtcSetAuxViewValue(__func__, "VL_RTC_SetRemoteSubStreamViewMirrorMode interface called",
                              RTC_SERVICE_MSG_SET_REMOTE_SUB_STREAM_VIEW_MIRRORMODE, handle, userId,
                              enable != 0 ? 1U : 0U);
}

uint32_t VL_RTC_SetRemoteSubStreamViewMirrorMode(RtcRoomHandle handle, const char *userId, int32_t enable)
{
    // The description shows the caller's own number, for example 5, although the message then
    // carries 1.
    return RtcApiCall(
        __func__,
        [&] { return Struct("handle", Num(handle), "userId", MaskedText(userId), "enable", Num(enable)); },
        [&] { return VL_RTC_SetRemoteSubStreamViewMirrorMode_Real(handle, userId, enable); });
}

static uint32_t VL_RTC_SetRemoteAuxiliaryStreamViewOrientation_Real(RtcRoomHandle handle, const char *userId,
                                                                    int32_t orientation)
{
    // The cast only changes the type for the message's unsigned value; -1 would travel as
    // 0xFFFFFFFF.
    return rtcSetAuxViewValue(__func__, "VL_RTC_SetRemoteAuxiliaryStreamViewOrientation interface called",
                              RTC_SERVICE_MSG_SET_REMOTE_SUB_STREAM_VIEW_ORIENTATION, handle, userId,
                              static_cast<uint32_t>(orientation));
}

uint32_t VL_RTC_SetRemoteAuxiliaryStreamViewOrientation(RtcRoomHandle handle, const char *userId,
                                                        int32_t orientation)
{
    // The lambdas capture by reference, which relies on RtcApiCall finishing with them before it
    // returns, while the arguments still exist.
    return RtcApiCall(
        __func__,
        [&] {
            return Struct("handle", Num(handle), "userId", MaskedText(userId), "orientation", Num(orientation));
        },
        [&] { return VL_RTC_SetRemoteAuxiliaryStreamViewOrientation_Real(handle, userId, orientation); });
}

}  // extern "C"
