// Flat functions of the screen-share target, the network test and the echo
// test. The network test runs on a hidden room connection of its own,
// kept here from its start until it is stopped or has ended.
//
// The test connection is made, bound and destroyed through the checking
// functions behind the connection exports, so those steps leave no trace of
// their own.
#include <cstring>
#include <mutex>

#include "control_base/rtc_log_mask.h"
#include "control_base/rtc_room_handle.h"
#include "control_base/rtc_service_msg.h"
#include "dodada/vl_rtc_api.h"
#include "flat_api/rtc_api_connection.h"
#include "flat_api/rtc_api_frame.h"
#include "flat_api/rtc_api_network_test.h"
#include "flat_api/rtc_api_record_json.h"
#include "room/rtc_room_network.h"

namespace {

using namespace rtc_api;

// An expected bitrate is 0 (no expectation) or lies in this range (bit/s).
constexpr uint32_t kMinTestBitrate = 100000;
constexpr uint32_t kMaxTestBitrate = 5000000;

// The running network test's connection. Start, stop and the end of a
// test take the lock for their whole sequence, so two starts can never
// both find no test and both create a connection.
std::mutex g_networkTestLock;
RtcRoomHandle g_networkTestHandle = RTC_ROOM_HANDLE_NONE;

bool IsLegalTestBitrate(uint32_t bitrate)
{
    return bitrate == 0 || (bitrate >= kMinTestBitrate && bitrate <= kMaxTestBitrate);
}

// The record's room id as a terminated text (a full field is no legal id
// and is refused by the binding).
struct RoomIdText {
    char text[RTC_API_ROOM_ID_LEN + 1] = {0};
    explicit RoomIdText(const RtcNetworkTestConfig &config)
    {
        std::memcpy(text, config.roomId, strnlen(config.roomId, sizeof(config.roomId)));
    }
};

struct MaskedRoomId {
    char text[RTC_API_ROOM_ID_LEN + 1] = {0};
    explicit MaskedRoomId(const char *roomId) { RtcLogStringMasking(roomId, text, sizeof(text)); }
};

}  // namespace

extern "C" {

// ---- Screen share ----

static uint32_t VL_RTC_SelectScreenShareTarget_Real(const RtcScreenShareTarget *param)
{
    if (param == nullptr) {
        RTC_LOG_ERR("param is null");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    RTC_LOG_INF("VL_RTC_SelectScreenShareTarget type:%d HWND:%x", static_cast<int32_t>(param->type),
                static_cast<uint32_t>(reinterpret_cast<uintptr_t>(param->view)));
    return RtcServiceMsgAsynSend(RTC_SERVICE_MSG_SELECT_SCREENSHARE_TARGET, 0, 0, 0, param, sizeof(*param));
}

uint32_t VL_RTC_SelectScreenShareTarget(const RtcScreenShareTarget *param)
{
    return RtcApiCall(
        __func__, [&] { return Struct("param", RtcScreenShareTargetToJson(param)); },
        [&] { return VL_RTC_SelectScreenShareTarget_Real(param); });
}

static uint32_t VL_RTC_HiddenShareWindow_Real(void *view, int32_t isRemove)
{
    RTC_LOG_INF("VL_RTC_HiddenShareWindow interface called");
    const uint64_t viewValue = reinterpret_cast<uintptr_t>(view);
    return RtcServiceMsgAsynSend(RTC_SERVICE_MSG_HIDDEN_SHARE_WINDOW, static_cast<uint32_t>(isRemove), 0, 0,
                                 &viewValue, sizeof(viewValue));
}

uint32_t VL_RTC_HiddenShareWindow(void *view, int32_t isRemove)
{
    return RtcApiCall(
        __func__, [&] { return Struct("view", Addr(view), "isRemove", Num(isRemove)); },
        [&] { return VL_RTC_HiddenShareWindow_Real(view, isRemove); });
}

// ---- Network test ----

static uint32_t VL_RTC_StartNetworkTest_Real(const RtcNetworkTestConfig *networkTestConfig)
{
    RTC_LOG_INF("VL_RTC_StartNetworkTest interface called");
    if (networkTestConfig == nullptr) {
        RTC_LOG_ERR("networkTestConfig is null");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    if (networkTestConfig->enableUplinkTest == 0 && networkTestConfig->enableDownlinkTest == 0) {
        RTC_LOG_ERR("enableUplinkTest and enableDownlinkTest both false");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    if (!IsLegalTestBitrate(networkTestConfig->expectedUplinkBitrate)) {
        RTC_LOG_ERR("expectedUplinkBitrate: %d is not right",
                    static_cast<int32_t>(networkTestConfig->expectedUplinkBitrate));
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    if (!IsLegalTestBitrate(networkTestConfig->expectedDownlinkBitrate)) {
        RTC_LOG_ERR("expectedDownlinkBitrate: %d is not right",
                    static_cast<int32_t>(networkTestConfig->expectedDownlinkBitrate));
        return RTC_ERR_CODE_PARAM_ERROR;
    }

    std::lock_guard<std::mutex> lock(g_networkTestLock);
    if (g_networkTestHandle != RTC_ROOM_HANDLE_NONE) {
        RTC_LOG_ERR("network testing, handle: %d", g_networkTestHandle);
        return RTC_ERR_CODE_WRONG_ORDER;
    }
    const RoomIdText roomId(*networkTestConfig);
    const RtcRoomHandle handle = VL_RTC_CreateConnection_Real(nullptr, nullptr);
    if (handle == RTC_ROOM_HANDLE_NONE) {
        RTC_LOG_ERR("roomId: %s create connection failed", MaskedRoomId(roomId.text).text);
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    if (VL_RTC_ConnectionBindRoomId_Real(handle, roomId.text) != RTC_ERR_CODE_SUCCESS) {
        RTC_LOG_ERR("roomId: %s connection bind roomid failed", MaskedRoomId(roomId.text).text);
        VL_RTC_DestroyConnection_Real(handle);
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    // The test's own reference, kept by its room until the room is left.
    (void)RtcRoomHandleRef(handle);
    const uint32_t ret = RtcServiceMsgAsynSendWithHandle(RTC_SERVICE_MSG_START_NETWORK_TEST, handle, 0, 0, 0,
                                                         networkTestConfig, sizeof(*networkTestConfig));
    if (ret != RTC_ERR_CODE_SUCCESS) {
        (void)RtcRoomHandleUnref(handle);
        VL_RTC_DestroyConnection_Real(handle);
        return ret;
    }
    g_networkTestHandle = handle;
    return RTC_ERR_CODE_SUCCESS;
}

uint32_t VL_RTC_StartNetworkTest(const RtcNetworkTestConfig *networkTestConfig)
{
    return RtcApiCall(
        __func__, [&] { return Struct("networkTestConfig", RtcNetworkTestConfigToJson(networkTestConfig)); },
        [&] { return VL_RTC_StartNetworkTest_Real(networkTestConfig); });
}

static uint32_t VL_RTC_StopNetworkTest_Real(void)
{
    RTC_LOG_INF("VL_RTC_StopNetworkTest interface called");
    std::lock_guard<std::mutex> lock(g_networkTestLock);
    if (g_networkTestHandle == RTC_ROOM_HANDLE_NONE) {
        RTC_LOG_ERR("network test connection not exists");
        return RTC_ERR_CODE_SUCCESS;
    }
    const RtcRoomHandle handle = g_networkTestHandle;
    // While the test's room holds its reference the destruction posts the
    // leave of that room.
    VL_RTC_DestroyConnection_Real(handle);
    const uint32_t ret =
        RtcServiceMsgAsynSendWithHandle(RTC_SERVICE_MSG_STOP_NETWORK_TEST, handle, 0, 0, 0, nullptr, 0);
    if (ret == RTC_ERR_CODE_SUCCESS) {
        g_networkTestHandle = RTC_ROOM_HANDLE_NONE;
    }
    return ret;
}

uint32_t VL_RTC_StopNetworkTest(void)
{
    return RtcApiCall(
        __func__, [] { return static_cast<RtcJson *>(nullptr); }, [] { return VL_RTC_StopNetworkTest_Real(); });
}

void RtcApiNetworkTestEnded(RtcRoomHandle handle)
{
    std::lock_guard<std::mutex> lock(g_networkTestLock);
    if (handle == RTC_ROOM_HANDLE_NONE || handle != g_networkTestHandle) {
        return;
    }
    RTC_LOG_INF("network test ended, handle: %d", handle);
    VL_RTC_DestroyConnection_Real(handle);
    g_networkTestHandle = RTC_ROOM_HANDLE_NONE;
}

namespace {

// The room session hands over the connection of a network test that ended
// by itself through this release; installed when the library is loaded,
// before any test can start.
__attribute__((constructor)) void HandTheTestConnectionReleaseToTheRoomSession()
{
    RtcServiceSetNetworkTestEndedHook(&RtcApiNetworkTestEnded);
}

}  // namespace

// ---- Echo test ----

static uint32_t VL_RTC_StartEchoTest_Real(int32_t intervalInSeconds)
{
    RTC_LOG_INF("VL_RTC_StartEchoTest interface called, intervalInSeconds: %d", intervalInSeconds);
    const uint32_t ret = RtcServiceMsgSynSend(RTC_SERVICE_MSG_START_ECHO_TEST, static_cast<uint32_t>(intervalInSeconds),
                                              0, 0, nullptr, 0, nullptr, nullptr, nullptr);
    if (ret != RTC_ERR_CODE_SUCCESS) {
        RTC_LOG_ERR("send msg error, Ret = 0x%x", ret);
        return RTC_ERR_CODE_SYN_SEND_MSG_ERROR;
    }
    return RTC_ERR_CODE_SUCCESS;
}

uint32_t VL_RTC_StartEchoTest(int32_t intervalInSeconds)
{
    return RtcApiCall(
        __func__, [&] { return Struct("intervalInSeconds", Num(intervalInSeconds)); },
        [&] { return VL_RTC_StartEchoTest_Real(intervalInSeconds); });
}

static uint32_t VL_RTC_StopEchoTest_Real(void)
{
    RTC_LOG_INF("VL_RTC_StopEchoTest interface called");
    const uint32_t ret =
        RtcServiceMsgSynSend(RTC_SERVICE_MSG_STOP_ECHO_TEST, 0, 0, 0, nullptr, 0, nullptr, nullptr, nullptr);
    if (ret != RTC_ERR_CODE_SUCCESS) {
        RTC_LOG_ERR("send msg error, Ret = 0x%x", ret);
        return RTC_ERR_CODE_SYN_SEND_MSG_ERROR;
    }
    return RTC_ERR_CODE_SUCCESS;
}

uint32_t VL_RTC_StopEchoTest(void)
{
    return RtcApiCall(
        __func__, [] { return static_cast<RtcJson *>(nullptr); }, [] { return VL_RTC_StopEchoTest_Real(); });
}

}  // extern "C"
