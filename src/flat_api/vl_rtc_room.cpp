// Flat functions of rooms: join and leave, the local user's role, the
// signature renewal and the room's transport switches.
#include <cstring>

#include "control_base/rtc_room_handle.h"
#include "control_base/rtc_service_msg.h"
#include "dodada/vl_rtc_api.h"
#include "flat_api/rtc_api_frame.h"
#include "flat_api/rtc_api_payloads.h"
#include "flat_api/rtc_api_record_json.h"
#include "service/rtc_legal_check.h"
#include "support/rtc_crypto.h"
#include "support/securec.h"

namespace {

using namespace rtc_api;

// Inclusive upper bound. The join compares it with no lower bound, so 0, 1 and 2 pass and 3 is
// refused.
constexpr uint32_t kMaxMediaType = 2;
// Inclusive as well, but scenario and sfuType are also tested against 0, so 0 to 3 pass while -1
// and 4 are refused.
constexpr int32_t kMaxScenario = 3;
constexpr int32_t kMaxSfuType = 3;
// Remote audio modes the join chooses by its scenario.
constexpr uint32_t kRemoteAudioModeScenario0 = 1;
// Used for each scenario other than 0. The mode is chosen before the join checks its record, so a
// scenario of 7 also selects this value although the join itself is then refused.
constexpr uint32_t kRemoteAudioModeOther = 2;

// The join's argument checks after the bound room id was read; the first
// refusal is logged under the helper's name func and makes the result
// false.
bool CheckJoinRecord(const char *func, const char *boundRoomId, const RtcJoinRoomInfo *info)
{
    // Has to come first, since each later check reads through the pointer. VL_RTC_JoinRoom lets a
    // null record through to here, so this is where it is refused.
    if (info == nullptr) {
        RTC_API_LOG(func, RTC_LOG_ERROR, "Invalid param, joinRoomInfo NULL");
        return false;
    }
    // A reference into the caller's record, not a copy: the checks read the same bytes that are
    // posted afterwards.
    const RtcUserInfo &user = info->userInfo;
    // Texts that fill their whole field have no terminator: too long.
    if (strnlen(info->roomId, sizeof(info->roomId)) == sizeof(info->roomId) ||
        RtcServiceIsLegalRoomId(info->roomId) != 1) {
        RTC_API_LOG(func, RTC_LOG_ERROR, "roomId is error");
        return false;
    }
    // The order of the two halves matters: JudgeValidUserid gets the id only after strnlen has
    // found a terminator inside the field.
    if (strnlen(user.userId, sizeof(user.userId)) == sizeof(user.userId) ||
        JudgeValidUserid(user.userId) != RTC_ERR_CODE_SUCCESS) {
        RTC_API_LOG(func, RTC_LOG_ERROR, "userInfo.userId is error");
        return false;
    }
    // Only the length is judged, so an empty name passes. strnlen stops at the field size, so a
    // result equal to that size means no terminator was found.
    if (strnlen(user.userName, sizeof(user.userName)) >= sizeof(user.userName)) {
        RTC_API_LOG(func, RTC_LOG_ERROR, "userName is error");
        return false;
    }
    if (info->mediaType > kMaxMediaType) {
        RTC_API_LOG(func, RTC_LOG_ERROR, "mediaType is error");
        return false;
    }
    if (user.role != 0 && user.role != 1) {
        RTC_API_LOG(func, RTC_LOG_ERROR, "role is error");
        return false;
    }
    // An empty signature passes the join, whereas the role change with signature and the renewal
    // both refuse one.
    if (strnlen(user.authorization, sizeof(user.authorization)) >= sizeof(user.authorization)) {
        RTC_API_LOG(func, RTC_LOG_ERROR, "signature length is error");
        return false;
    }
    if (strnlen(user.optionInfo, sizeof(user.optionInfo)) >= sizeof(user.optionInfo)) {
        RTC_API_LOG(func, RTC_LOG_ERROR, "optionInfo length is error");
        return false;
    }
    // The record must name the room the handle was bound to. The comparison includes the
    // terminator, so a handle bound to "room1" does not match a record for "room10". It stands
    // after the room id check because the message prints both ids as terminated texts.
    if (strncmp(boundRoomId, info->roomId, RTC_MAX_ROOM_ID_LEN) != 0) {
        RTC_API_LOG(func, RTC_LOG_ERROR, "handle roomId[%s], join roomId[%s], not match", boundRoomId, info->roomId);
        return false;
    }
    if (user.scenario < 0 || user.scenario > kMaxScenario) {
        RTC_API_LOG(func, RTC_LOG_ERROR, "joinRoomInfo userInfo scenario param[%d] error", user.scenario);
        return false;
    }
    if (user.sfuType < 0 || user.sfuType > kMaxSfuType) {
        RTC_API_LOG(func, RTC_LOG_ERROR, "joinRoomInfo userInfo sfuType param[%d] error", user.sfuType);
        return false;
    }
    return true;
}

}  // namespace

extern "C" {

// Works in a fixed order: read the bound room id, check the record against it, take a reference,
// post the join. Each refusal before the post ends in the same branch, which also stops the
// preview.
static uint32_t VL_RTC_JoinRoom_Real(RtcRoomHandle handle, const RtcJoinRoomInfo *joinRoomInfo)
{
    // Taken on entry, before the checks, so the time they need is not counted as part of the
    // join's start. The message parameters are 32 bits wide, hence the split: 0x0000018F12345678
    // travels as upper 0x18F and lower 0x12345678, and (upper << 32) | lower gives it back.
    const uint64_t joinTime = KAVO_GetTimeMs();
    const auto upper = static_cast<uint32_t>(joinTime >> 32);
    const auto lower = static_cast<uint32_t>(joinTime & 0xFFFFFFFFULL);

    char boundRoomId[RTC_MAX_ROOM_ID_LEN] = {0};
    const uint32_t live = RtcRoomHandleGetRoomId(handle, boundRoomId, sizeof(boundRoomId));
    // From here on this flag carries the verdict of all the steps; the record is looked at only
    // when the handle gave its room id.
    bool accepted = live == 0;
    if (!accepted) {
        RTC_LOG_ERR("Invalid param, handle invalid");
    } else {
        // Passing __func__ makes the refusals appear in the log under this function's name rather
        // than the helper's.
        accepted = CheckJoinRecord(__func__, boundRoomId, joinRoomInfo);
    }
    // The room keeps the join's reference from the successful post until it
    // is left. A handle released since the check cannot be referenced.
    if (accepted && RtcRoomHandleRef(handle) != 0) {
        RTC_LOG_ERR("Invalid param, handle invalid");
        accepted = false;
    }
    // Reached by a bad handle, a refused record and a failed reference alike. No reference is held
    // in any of these cases, so there is nothing to release.
    if (!accepted) {
        // A preview started for the join is stopped with it.
        (void)RtcServiceMsgAsynSend(RTC_SERVICE_MSG_STOP_PREVIEW, 0, 0, 0, nullptr, 0);
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    RTC_LOG_INF("VL_RTC_JoinRoom interface called");
    const uint32_t ret = RtcServiceMsgAsynSendWithHandle(RTC_SERVICE_MSG_JOIN_ROOM, handle, upper, lower, 0,
                                                         joinRoomInfo, sizeof(*joinRoomInfo));
    // No room will take over the reference when the post fails, so it is given back here; without
    // that the count would stay one too high. After a successful post it must not be released
    // here.
    if (ret != 0) {
        (void)RtcRoomHandleUnref(handle);
    }
    return ret;
}

uint32_t VL_RTC_JoinRoom(RtcRoomHandle handle, const RtcJoinRoomInfo *joinRoomInfo)
{
    // The exported functions share this shape: the first callable builds the traced arguments, the
    // second does the work and yields the result.
    return RtcApiCall(
        __func__,
        [&] { return Struct("handle", Num(handle), "joinRoomInfo", RtcJoinRoomInfoToJson(joinRoomInfo)); },
        [&] {
            // The room's remote audio mode follows the scenario; it is queued
            // ahead of the join (a full call with its own trace, whatever the
            // join's outcome).
            if (joinRoomInfo != nullptr) {
                (void)VL_RTC_SetRemoteAudioMode(handle, joinRoomInfo->userInfo.scenario == 0
                                                            ? kRemoteAudioModeScenario0
                                                            : kRemoteAudioModeOther);
            }
            return VL_RTC_JoinRoom_Real(handle, joinRoomInfo);
        });
}

// Only posts the leave. It does not release the join's reference itself, so that reference
// outlasts this call.
static uint32_t VL_RTC_LeaveRoom_Real(RtcRoomHandle handle)
{
    const uint32_t check = RtcApiCheckHandle(__func__, handle);
    if (check != RTC_ERR_CODE_SUCCESS) {
        return check;
    }
    RTC_LOG_INF("VL_RTC_LeaveRoom interface called");
    return RtcServiceMsgAsynSendWithHandle(RTC_SERVICE_MSG_LEAVE_ROOM, handle, 0, 0, 0, nullptr, 0);
}

uint32_t VL_RTC_LeaveRoom(RtcRoomHandle handle)
{
    return RtcApiCall(
        __func__, [&] { return Struct("handle", Num(handle)); }, [&] { return VL_RTC_LeaveRoom_Real(handle); });
}

static uint32_t VL_RTC_ConnectOtherRoom_Real(const RtcRoomRoleInfo *)
{
    RTC_LOG_INF("VL_RTC_ConnectOtherRoom interface called");
    return RTC_ERR_CODE_SYSTEM_ERROR;
}

uint32_t VL_RTC_ConnectOtherRoom(const RtcRoomRoleInfo *connectInfo)
{
    return RtcApiCall(
        __func__, [&] { return Struct("connectInfo", RtcRoomRoleInfoToJson(connectInfo)); },
        [&] { return VL_RTC_ConnectOtherRoom_Real(connectInfo); });
}

static uint32_t VL_RTC_DisconnectOtherRoom_Real(const RtcRoomRoleInfo *)
{
    RTC_LOG_INF("VL_RTC_DisconnectOtherRoom interface called");
    return RTC_ERR_CODE_SYSTEM_ERROR;
}

uint32_t VL_RTC_DisconnectOtherRoom(const RtcRoomRoleInfo *connectInfo)
{
    return RtcApiCall(
        __func__, [&] { return Struct("connectInfo", RtcRoomRoleInfoToJson(connectInfo)); },
        [&] { return VL_RTC_DisconnectOtherRoom_Real(connectInfo); });
}

static uint32_t VL_RTC_SetUserRoleWithRoomId_Real(const char *, uint32_t)
{
    RTC_LOG_INF("VL_RTC_SetUserRoleWithRoomId interface called");
    return RTC_ERR_CODE_SYSTEM_ERROR;
}

uint32_t VL_RTC_SetUserRoleWithRoomId(const char *roomId, uint32_t role)
{
    // The room id enters the trace through MaskedText, not as plain text.
    return RtcApiCall(
        __func__, [&] { return Struct("roomId", MaskedText(roomId), "role", Num(role)); },
        [&] { return VL_RTC_SetUserRoleWithRoomId_Real(roomId, role); });
}

static uint32_t VL_RTC_SetUserRole_Real(RtcRoomHandle handle, int32_t role)
{
    const uint32_t check = RtcApiCheckHandle(__func__, handle);
    if (check != RTC_ERR_CODE_SUCCESS) {
        return check;
    }
    RTC_LOG_INF("VL_RTC_SetUserRole interface called");
    // The role travels as the first message parameter with its bits unchanged, and no payload is
    // attached.
    return RtcServiceMsgAsynSendWithHandle(RTC_SERVICE_MSG_SET_USER_ROLE, handle, static_cast<uint32_t>(role), 0, 0,
                                           nullptr, 0);
}

uint32_t VL_RTC_SetUserRole(RtcRoomHandle handle, int32_t role)
{
    return RtcApiCall(
        __func__, [&] { return Struct("handle", Num(handle), "role", Num(role)); },
        [&] { return VL_RTC_SetUserRole_Real(handle, role); });
}

static uint32_t VL_RTC_SetUserRoleWithSignature_Real(RtcRoomHandle handle, int32_t role, const char *authorization,
                                                     uint64_t ctime)
{
    RTC_LOG_INF("VL_RTC_SetUserRoleWithSignature interface called");
    const uint32_t check = RtcApiCheckHandle(__func__, handle);
    if (check != RTC_ERR_CODE_SUCCESS) {
        return check;
    }
    // Null is tested before the first character is read. The scan is bounded at one past the
    // limit, which is enough to tell the cases apart: a signature of exactly the maximum length
    // passes, a longer one yields maximum + 1 and is refused without reading further.
    if (authorization == nullptr || authorization[0] == '\0' ||
        strnlen(authorization, RTC_API_SIGNATURE_MAX_LEN + 1) > RTC_API_SIGNATURE_MAX_LEN) {
        RTC_LOG_ERR("authorization is invalid");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    // Cleared before use because the whole record is posted, including the bytes behind the
    // signature's terminator, which would otherwise hold old stack contents.
    RtcRoleSignatureInfo info;
    (void)memset_s(&info, sizeof(info), 0, sizeof(info));
    const int copied = strcpy_s(info.authorization, sizeof(info.authorization), authorization);
    if (copied != 0) {
        RTC_LOG_ERR("strcpy_s failed! Ret:0x%x", static_cast<unsigned>(copied));
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    info.ctime = ctime;
    // The record is wiped straight after this call, so the post must be finished with it on
    // return. The result is kept in a variable so that the wipe happens whether the post succeeded
    // or not.
    const uint32_t ret = RtcServiceMsgAsynSendWithHandle(RTC_SERVICE_MSG_SET_USER_ROLE_WITH_SIGNATURE, handle,
                                                         static_cast<uint32_t>(role), 0, 0, &info, sizeof(info));
    // The signature does not stay behind on the stack.
    (void)memset_s(&info, sizeof(info), 0, sizeof(info));
    return ret;
}

uint32_t VL_RTC_SetUserRoleWithSignature(RtcRoomHandle handle, int32_t role, const char *authorization,
                                         uint64_t ctime)
{
    // The trace lists only the handle and the role; the signature and ctime are left out on
    // purpose of keeping it to those two.
    return RtcApiCall(
        __func__, [&] { return Struct("handle", Num(handle), "role", Num(role)); },
        [&] { return VL_RTC_SetUserRoleWithSignature_Real(handle, role, authorization, ctime); });
}

static uint32_t VL_RTC_RenewSignature_Real(RtcRoomHandle handle, const char *signature, uint64_t ctime)
{
    const uint32_t check = RtcApiCheckHandle(__func__, handle);
    if (check != RTC_ERR_CODE_SUCCESS) {
        return check;
    }
    if (signature == nullptr) {
        RTC_LOG_ERR("Invalid param, signature NULL");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    // Measured once, up to one past the limit, and reused by both length checks below.
    const size_t signatureLen = strnlen(signature, RTC_API_SIGNATURE_MAX_LEN + 1);
    if (signatureLen == 0 || signatureLen > RTC_API_SIGNATURE_MAX_LEN) {
        RTC_LOG_ERR("signature length is error");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    // The signalling link presents the signature again on every
    // reconnection from an encrypted copy that holds RTC_CRYPTO_TEXT_MAX
    // characters: a longer one would make each rejoin fail, so it is
    // refused here instead.
    if (signatureLen > RTC_CRYPTO_TEXT_MAX) {
        RTC_LOG_ERR("signature of %u characters is longer than the %u the signalling link keeps",
                    static_cast<uint32_t>(signatureLen), static_cast<uint32_t>(RTC_CRYPTO_TEXT_MAX));
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    // The renewal travels in a user record of which only authorization and ctime are filled. Its
    // other fields are zero, so a role of 0 or an empty user id in this message carries no request
    // to change them.
    RtcUserInfo user;
    (void)memset_s(&user, sizeof(user), 0, sizeof(user));
    const int copied = strcpy_s(user.authorization, sizeof(user.authorization), signature);
    if (copied != 0) {
        RTC_LOG_ERR("signature strcpy_s failed, %d", copied);
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    user.ctime = ctime;
    RTC_LOG_INF("VL_RTC_RenewSignature interface called");
    const uint32_t ret =
        RtcServiceMsgAsynSendWithHandle(RTC_SERVICE_MSG_RENEW_SIGNATURE, handle, 0, 0, 0, &user, sizeof(user));
    (void)memset_s(&user, sizeof(user), 0, sizeof(user));
    return ret;
}

uint32_t VL_RTC_RenewSignature(RtcRoomHandle handle, const char *signature, uint64_t ctime)
{
    // The trace shows ctime but not the signature.
    return RtcApiCall(
        __func__, [&] { return Struct("handle", Num(handle), "ctime", Num64(ctime)); },
        [&] { return VL_RTC_RenewSignature_Real(handle, signature, ctime); });
}

// The signalling links take TLS from the server configuration that server
// discovery stores; a room has no switch of its own, so the request cannot
// be honoured and is reported as not offered instead of as done.
static uint32_t VL_RTC_EnableTls_Real(RtcRoomHandle handle, int32_t enable)
{
    // The handle is logged but not checked: the result is the same for a live handle, a dead one
    // and either value of enable.
    RTC_LOG_INF("VL_RTC_EnableTls interface called, handle[%d], enable[%d]", handle, enable);
    RTC_LOG_WARN("TLS of the signalling links follows the server configuration, not offered per room");
    return RTC_ERR_CODE_SYSTEM_ERROR;
}

uint32_t VL_RTC_EnableTls(RtcRoomHandle handle, int32_t enable)
{
    return RtcApiCall(
        __func__, [&] { return Struct("handle", Num(handle), "enable", Num(enable)); },
        [&] { return VL_RTC_EnableTls_Real(handle, enable); });
}

// Unlike the role and signature calls this posts no message; it writes the setting directly into
// the room's context.
static uint32_t VL_RTC_EnableSrtp_Real(RtcRoomHandle handle, int32_t enable)
{
    RTC_LOG_INF("VL_RTC_EnableSrtp interface called, handle[%d], enable[%d]", handle, enable);
    // The validity test and the write share one hold of the lock. Testing first and locking
    // afterwards would leave a gap in which the handle could be released before its context is
    // used.
    RtcRoomHandleLock();
    const bool live = RtcRoomHandleIsValid(handle) == 1;
    if (live) {
        // The value is stored as given, not reduced to 0 or 1.
        RtcRoomHandleGetCtx(handle)->roomCfg.encryption = static_cast<uint32_t>(enable);
    }
    // Both outcomes pass through this single unlock; the error is logged afterwards from the saved
    // flag, outside the lock.
    RtcRoomHandleUnlock();
    if (!live) {
        RTC_LOG_ERR("handle invalid");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    return RTC_ERR_CODE_SUCCESS;
}

uint32_t VL_RTC_EnableSrtp(RtcRoomHandle handle, int32_t enable)
{
    return RtcApiCall(
        __func__, [&] { return Struct("handle", Num(handle), "enable", Num(enable)); },
        [&] { return VL_RTC_EnableSrtp_Real(handle, enable); });
}

}  // extern "C"
