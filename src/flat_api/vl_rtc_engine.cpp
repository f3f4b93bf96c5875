// Flat functions of the engine, the connections and the logs: start and
// stop of the service, the device id, the room connections and their
// look-ups, log settings, tracking statistics, log upload and the tracking
// and network information the application feeds in.
#include <cstring>

#include "control_base/rtc_room_handle.h"
#include "control_base/rtc_service_msg.h"
#include "dodada/vl_rtc_api.h"
#include "flat_api/rtc_api_connection.h"
#include "flat_api/rtc_api_frame.h"
#include "flat_api/rtc_api_hooks.h"
#include "flat_api/rtc_api_record_json.h"
#include "service/rtc_config.h"
#include "service/rtc_legal_check.h"
#include "service/rtc_log_service.h"
#include "service/rtc_service_entry.h"
#include "service/rtc_service_lifecycle.h"
#include "support/securec.h"

namespace {

using namespace rtc_api;

constexpr size_t kAppIdMaxLen = 128;
// Network kind text of VL_RTC_TrackNetworkChanged, terminator included.
constexpr size_t kNetworkTextLen = 17;

// The device id buffer shared by every caller of VL_RTC_GetDeviceId.
char g_deviceId[RTC_CFG_DEVICE_ID_LEN];

}  // namespace

extern "C" {

// ---- Engine ----

const char *VL_RTC_GetVersion(void)
{
    return RTC_SERVICE_SDK_VERSION;
}

static const char *VL_RTC_GetDeviceId_Real(void)
{
    const RtcServiceGlobalCfg *cfg = RtcConfigGetGlobalCfg();
    if (cfg == nullptr) {
        return "";
    }
    if (strncpy_s(g_deviceId, sizeof(g_deviceId), cfg->deviceId, strnlen(cfg->deviceId, sizeof(cfg->deviceId))) !=
        0) {
        RTC_LOG_WARN("copy deviceUUID failed");
    }
    return g_deviceId;
}

const char *VL_RTC_GetDeviceId(void)
{
    return VL_RTC_GetDeviceId_Real();
}

static uint32_t VL_RTC_Init_Real(const RtcInitConfig *config, RTCNotifyFunc notifyFun)
{
    if (config->appId == nullptr) {
        RTC_LOG_ERR("Invalid param");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    const size_t appIdLen = strnlen(config->appId, kAppIdMaxLen + 1);
    if (appIdLen == 0 || appIdLen > kAppIdMaxLen ||
        RtcServiceIsLegalString(config->appId, static_cast<uint32_t>(appIdLen), RTC_LEGAL_SPECIAL_EXTENDED) != 1) {
        RTC_LOG_ERR("appId is error");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    // The proxy settings stored by VL_RTC_SetNetProxy stay as they are.
    return RtcInit(config, nullptr, notifyFun);
}

uint32_t VL_RTC_InitWithConfig(const RtcInitConfig *config, RTCNotifyFunc notifyFun)
{
    if (config == nullptr) {
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    return RtcApiCall(
        __func__,
        [&] {
            return Struct("config->domain", Text(config->domain), "config->appId", Text(config->appId),
                          "config->areaCode", Num(config->areaCode), "notifyFun", FuncAddr(notifyFun));
        },
        [&] { return VL_RTC_Init_Real(config, notifyFun); });
}

static uint32_t VL_RTC_UnInit_Real(void)
{
    RTC_LOG_INF("VL_RTC_UnInit interface called");
    return RtcUnInit();
}

uint32_t VL_RTC_UnInit(void)
{
    return VL_RTC_UnInit_Real();
}

// ---- Connections ----

RtcRoomHandle VL_RTC_CreateConnection_Real(void *infoData, RtcConnectionReleaseFunc releaseInfoData)
{
    RTC_LOG_INF("VL_RTC_CreateConnection interface called");
    return RtcRoomHandleCreate(infoData, releaseInfoData);
}

RtcRoomHandle VL_RTC_CreateConnection(void *infoData, RtcConnectionReleaseFunc releaseInfoData)
{
    return static_cast<RtcRoomHandle>(RtcApiCall(
        __func__, [&] { return Struct("infoData", Addr(infoData), "releaseInfoData", FuncAddr(releaseInfoData)); },
        [&] { return static_cast<uint32_t>(VL_RTC_CreateConnection_Real(infoData, releaseInfoData)); }));
}

void VL_RTC_DestroyConnection_Real(RtcRoomHandle handle)
{
    RTC_LOG_INF("VL_RTC_DestroyConnection interface called, handle: [%d]", handle);
    // References beyond the creator's belong to a join in progress or a
    // joined room: the room is left, and the leave drops them.
    if (RtcRoomHandleDestroy(handle) == 1 &&
        RtcServiceMsgAsynSendWithHandle(RTC_SERVICE_MSG_LEAVE_ROOM, handle, 0, 0, 0, nullptr, 0) != 0) {
        RTC_LOG_ERR("handle: [%d] send leave room failed", handle);
    }
}

void VL_RTC_DestroyConnection(RtcRoomHandle handle)
{
    RtcApiCallVoid(
        __func__, [&] { return Struct("handle", Num(handle)); }, [&] { VL_RTC_DestroyConnection_Real(handle); });
}

uint32_t VL_RTC_ConnectionBindRoomId_Real(RtcRoomHandle handle, const char *roomId)
{
    RTC_LOG_INF("VL_RTC_ConnectionBindRoomId interface called");
    if (roomId == nullptr) {
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    if (RtcServiceIsLegalRoomId(roomId) != 1) {
        RTC_LOG_ERR("roomId is error");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    return RtcRoomHandleBindRoomId(handle, roomId) == 0 ? RTC_ERR_CODE_SUCCESS : RTC_ERR_CODE_PARAM_ERROR;
}

uint32_t VL_RTC_ConnectionBindRoomId(RtcRoomHandle handle, const char *roomId)
{
    return RtcApiCall(
        __func__, [&] { return Struct("handle", Num(handle), "roomId", MaskedText(roomId)); },
        [&] { return VL_RTC_ConnectionBindRoomId_Real(handle, roomId); });
}

static uint32_t VL_RTC_DeactivateConnection_Real(RtcRoomHandle handle)
{
    RTC_LOG_INF("VL_RTC_DeactivateConnection interface called");
    (void)RtcRoomHandleDeactivate(handle);
    return RTC_ERR_CODE_SUCCESS;
}

uint32_t VL_RTC_DeactivateConnection(RtcRoomHandle handle)
{
    return RtcApiCall(
        __func__, [&] { return Struct("handle", Num(handle)); },
        [&] { return VL_RTC_DeactivateConnection_Real(handle); });
}

static void *VL_RTC_GetConnectionInfoData_Real(RtcRoomHandle handle)
{
    RtcRoomHandleLock();
    void *infoData = RtcRoomHandleGetPrivate(handle);
    RtcRoomHandleUnlock();
    return infoData;
}

void *VL_RTC_GetConnectionInfoData(RtcRoomHandle handle)
{
    return VL_RTC_GetConnectionInfoData_Real(handle);
}

static uint32_t VL_RTC_GetConnectionRoomId_Real(RtcRoomHandle handle, char *roomId, uint32_t len)
{
    if (roomId == nullptr) {
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    return RtcRoomHandleGetRoomId(handle, roomId, len);
}

uint32_t VL_RTC_GetConnectionRoomId(RtcRoomHandle handle, char *roomId, uint32_t len)
{
    return VL_RTC_GetConnectionRoomId_Real(handle, roomId, len);
}

static RtcRoomHandle VL_RTC_GetConnectionHandle_Real(const char *roomId)
{
    if (roomId == nullptr) {
        RTC_LOG_INF("VL_RTC_GetConnectionHandle interface called, roomId is null.");
        return RTC_ROOM_HANDLE_NONE;
    }
    // No connection is bound to the empty room id: unbound connections hold
    // an empty one.
    if (roomId[0] == '\0') {
        return RTC_ROOM_HANDLE_NONE;
    }
    RtcRoomHandleLock();
    const RtcRoomHandle handle = RtcRoomHandleFindByRoomIdNoLock(roomId);
    RtcRoomHandleUnlock();
    return handle;
}

RtcRoomHandle VL_RTC_GetConnectionHandle(const char *roomId)
{
    return VL_RTC_GetConnectionHandle_Real(roomId);
}

// ---- Logs and statistics ----

static uint32_t VL_RTC_SetLogParam_Real(uint32_t enable, const RtcLogParam *logInfo)
{
    if (enable != 1) {
        return RtcLogSetLogParam(enable, 0, nullptr);
    }
    if (logInfo == nullptr) {
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    // A terminated copy: a path filling the whole field is too long and is
    // refused, never read past the record.
    char path[sizeof(logInfo->path) + 1] = {0};
    std::memcpy(path, logInfo->path, strnlen(logInfo->path, sizeof(logInfo->path)));
    const uint32_t ret = RtcLogSetLogParam(1, logInfo->level, path);
    (void)RtcApiGetHooks()->statsSetFilePath(path, 0);
    return ret;
}

uint32_t VL_RTC_SetLogParam(uint32_t enable, const RtcLogParam *logInfo)
{
    return RtcApiCall(
        __func__, [&] { return Struct("enable", Num(enable), "logInfo", RtcLogParamToJson(logInfo)); },
        [&] { return VL_RTC_SetLogParam_Real(enable, logInfo); });
}

static uint32_t VL_RTC_SetDefaultLogPath_Real(const char *filePath)
{
    if (filePath == nullptr) {
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    if (RtcApiGetHooks()->statsSetFilePath(filePath, 1) != 0) {
        return RTC_ERR_CODE_SYSTEM_ERROR;
    }
    if (RtcLogSetDefaultLogPath(filePath) != 0) {
        return RTC_ERR_CODE_SYSTEM_ERROR;
    }
    return RTC_ERR_CODE_SUCCESS;
}

uint32_t VL_RTC_SetDefaultLogPath(const char *filePath)
{
    return RtcApiCall(
        __func__, [&] { return Struct("filePath", Text(filePath)); },
        [&] { return VL_RTC_SetDefaultLogPath_Real(filePath); });
}

static uint32_t VL_RTC_EnableRtcStats_Real(uint32_t enable)
{
    RTC_LOG_INF("VL_RTC_EnableRtcStats interface called");
    uint32_t status = RTC_SDK_STATUS_DOWN;
    (void)RtcServiceGetSDKStatus(&status);
    // While the service core runs the switch belongs to the main thread.
    if (status == RTC_SDK_STATUS_UP) {
        return RtcServiceMsgAsynSend(RTC_SERVICE_MSG_ENABLE_STATS, enable, 0, 0, nullptr, 0);
    }
    (void)RtcApiGetHooks()->statsSetEnable(enable);
    return RTC_ERR_CODE_SUCCESS;
}

uint32_t VL_RTC_EnableRtcStats(uint32_t enable)
{
    return RtcApiCall(
        __func__, [&] { return Struct("enable", Num(enable)); }, [&] { return VL_RTC_EnableRtcStats_Real(enable); });
}

static uint32_t VL_RTC_LogUpload_Real(void)
{
    RTC_LOG_INF("VL_RTC_LogUpload interface called");
    return RtcApiGetHooks()->logUploadStart(0, "");
}

uint32_t VL_RTC_LogUpload(void)
{
    return RtcApiCall(__func__, [] { return static_cast<RtcJson *>(nullptr); }, [] { return VL_RTC_LogUpload_Real(); });
}

static uint32_t VL_RTC_LogUploadStatic_Real(const char *logPath, const char *ident1, const char *ident2,
                                            const char *ident3)
{
    RTC_LOG_INF("VL_RTC_LogUploadStatic interface called");
    if (logPath == nullptr || ident1 == nullptr || ident2 == nullptr || ident3 == nullptr) {
        RTC_LOG_ERR("invalid param, logPath or upload identifier is null");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    return RtcApiGetHooks()->logUploadStatic(logPath, ident1, ident2, ident3);
}

uint32_t VL_RTC_LogUploadStatic(const char *logPath, const char *ident1, const char *ident2, const char *ident3)
{
    return VL_RTC_LogUploadStatic_Real(logPath, ident1, ident2, ident3);
}

// ---- Tracking and network information ----

static uint32_t VL_RTC_SetBasicTrackInfo_Real(const RtcBasicTrackInfo *basicInfo)
{
    RTC_LOG_INF("VL_RTC_SetBasicTrackInfo interface called");
    if (basicInfo == nullptr) {
        RTC_LOG_ERR("invalid param, basicInfo is null!");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    return RtcServiceMsgAsynSend(RTC_SERVICE_MSG_SET_BASIC_TRACK_INFO, 0, 0, 0, basicInfo, sizeof(*basicInfo));
}

uint32_t VL_RTC_SetBasicTrackInfo(const RtcBasicTrackInfo *basicInfo)
{
    return RtcApiCall(
        __func__, [&] { return Struct("basicInfo", RtcBasicTrackInfoToJson(basicInfo)); },
        [&] { return VL_RTC_SetBasicTrackInfo_Real(basicInfo); });
}

static uint32_t VL_RTC_TrackNetworkChanged_Real(const char *network)
{
    RTC_LOG_INF("VL_RTC_TrackNetworkChanged interface called");
    if (network == nullptr) {
        RTC_LOG_ERR("network is null!");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    if (strnlen(network, kNetworkTextLen) >= kNetworkTextLen) {
        RTC_LOG_ERR("network length is too large!");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    char text[kNetworkTextLen] = {0};
    const int ret = strcpy_s(text, sizeof(text), network);
    if (ret != 0) {
        RTC_LOG_ERR("strcpy_s failed! Ret:0x%x", static_cast<unsigned>(ret));
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    return RtcServiceMsgAsynSend(RTC_SERVICE_MSG_TRACK_NETWORK_CHANGED, 0, 0, 0, text, sizeof(text));
}

uint32_t VL_RTC_TrackNetworkChanged(const char *network)
{
    return RtcApiCall(
        __func__, [&] { return Struct("network", Text(network)); },
        [&] { return VL_RTC_TrackNetworkChanged_Real(network); });
}

static uint32_t VL_RTC_NetworkChanged_Real(int32_t currentStatus)
{
    RTC_LOG_INF("VL_RTC_NetworkChanged interface called, currentStatus:%d", currentStatus);
    return RtcServiceMsgAsynSend(RTC_SERVICE_MSG_NETWORK_CHANGED, static_cast<uint32_t>(currentStatus), 0, 0,
                                 nullptr, 0);
}

uint32_t VL_RTC_NetworkChanged(int32_t currentStatus)
{
    return RtcApiCall(
        __func__, [&] { return Struct("currentStatus", Num(currentStatus)); },
        [&] { return VL_RTC_NetworkChanged_Real(currentStatus); });
}

}  // extern "C"
