#include "api/vrtc_engine_impl.h"

#include <atomic>
#include <mutex>
#include <new>

#include "api/vrtc_conn_to_engine_handler.h"
#include "api/vrtc_connection_impl.h"
#include "api/vrtc_engine_guard.h"
#include "api/vrtc_informal.h"
#include "api/vrtc_media_engine.h"
#include "api/vrtc_platform_glue.h"
#include "control_base/rtc_log_mask.h"
#include "dodada/vl_rtc_api.h"
#include "support/rtc_log.h"
#include "support/securec.h"

using namespace velora::rtc;

namespace {

// Taken only by creation and release.
std::mutex g_engineMutex;

constexpr uint32_t kFailed = 0xFFFFFFFFU;
constexpr uint32_t kServiceRunning = 2;
constexpr size_t kLogPathChars = 226;

// A room id for a log line.
struct MaskedText {
    explicit MaskedText(const char *text)
    {
        RtcLogStringMasking(text != nullptr ? text : "", buf, sizeof(buf));
    }
    char buf[RTC_API_ROOM_ID_LEN + 1] = {};
};

void SetLogParam(const VRTCEngineConfig &config)
{
    uint32_t ret = 0;
    if (config.enableLog) {
        RtcLogParam info{};
        info.level = config.logLevel;
        if (config.logPath == nullptr ||
            strncpy_s(info.path, kLogPathChars + 1, config.logPath, kLogPathChars) != 0) {
            RtcLogGetLogFunc()("rtc", RTC_LOG_WARNING, "setLogParam", __FILE__, static_cast<uint32_t>(__LINE__),
                               "path strcpy_s fail");
        }
        ret = VL_RTC_SetLogParam(1, &info);
    } else {
        ret = VL_RTC_SetLogParam(0, nullptr);
    }
    RtcLogGetLogFunc()("rtc", RTC_LOG_INFO, "initialize", __FILE__, static_cast<uint32_t>(__LINE__),
                       "initialize -> setLogParam, ret = %d", static_cast<int32_t>(ret));
}

}  // namespace

extern "C" IVRTCEngine *createVRtcEngine(void)
{
    std::lock_guard<std::mutex> lock(g_engineMutex);
    IVRTCEngineImpl *engine = VRTCEngineGuardPeek();
    if (engine == nullptr) {
        engine = new (std::nothrow) IVRTCEngineImpl();
        VRTCEngineGuardPublish(engine);
    }
    return engine;
}

extern "C" IVRTCEngine *getVRtcEngine(void)
{
    return VRTCEngineGuardPeek();
}

extern "C" const char *getVersion(void)
{
    return VL_RTC_GetVersion();
}

IVRTCEngineImpl::IVRTCEngineImpl()
    : mEventHandler(nullptr), mCurrentConnection(nullptr), mInformal(nullptr), mWaterMarkObserver(nullptr)
{
}

IVRTCEngineImpl::~IVRTCEngineImpl()
{
    mEventHandler = nullptr;
}

uint32_t IVRTCEngineImpl::setJniLoadParams(void *param1, void *param2)
{
    (void)param1, (void)param2;
    RTC_LOG_INF("setJniLoadParams ");
    return 0;
}

uint32_t IVRTCEngineImpl::initialize(const VRTCEngineConfig *config)
{
    if (config == nullptr || config->eventHandler == nullptr) {
        RTC_LOG_ERR("eventHandler is null");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    SetLogParam(*config);
    const uint32_t statsRet = VL_RTC_EnableRtcStats(config->enableKsTrace ? 1U : 0U);
    RTC_LOG_INF("initialize -> enable ks, ret = %d", static_cast<int32_t>(statsRet));
    const VRTCPlatformPort &port = VRTCGetPlatformPort();
    (void)port.setMuteAudioRoute(config->muteAudioRoute);
    if (VRTCEngineGuardPeek() == nullptr) {
        return kFailed;
    }
    mEventHandler = config->eventHandler;

    char routePath[kVRTCPlatformPathLen] = {};
    const uint32_t platformRet = port.initPlatformPara(config->eventHandler, routePath, sizeof(routePath));
    if (platformRet != 0) {
        return platformRet;
    }
    RTC_LOG_INF("initPlatformPara. ret = %d", static_cast<int32_t>(platformRet));

    RtcInitConfig init{};
    const char *domain = port.domainOverride();
    init.domain = domain;
    init.cachePath = routePath[0] != '\0' ? routePath : nullptr;
    init.appId = config->appId;
    init.countryCode = config->countryCode;
    const uint32_t initRet = VL_RTC_InitWithConfig(&init, &RtcNotifyEntry);
    RTC_LOG_INF("InitWithConfig countryCode :%s", config->countryCode != nullptr ? config->countryCode : "");
    if (initRet == kServiceRunning) {
        RTC_LOG_INF("initPlatformPara. VL_RTC_InitWithConfig ret = RTC_SERVICE_STATUS_INITIALIZED");
        return 0;
    }
    if (initRet != 0) {
        RTC_LOG_ERR("initPlatformPara. VL_RTC_InitWithConfig ret = %d", static_cast<int32_t>(initRet));
        return initRet;
    }

    auto *connection = new (std::nothrow) IVRTCConnectionImpl();
    if (connection == nullptr) {
        RTC_LOG_ERR("create engine default connection failed");
        release();
        return kFailed;
    }
    VRTCConnectionTrack(connection);
    auto *relay = new (std::nothrow) VRTCConnectionToEngineHandler(config->eventHandler);
    if (relay == nullptr) {
        RTC_LOG_ERR("create connection event handler failed");
        VRTCConnectionDiscard(connection);
        release();
        return kFailed;
    }
    const RtcRoomHandle handle = VL_RTC_CreateConnection(connection, &VRTCConnectionRelease);
    if (handle == RTC_ROOM_HANDLE_NONE) {
        RTC_LOG_ERR("create handle failed");
        delete relay;
        VRTCConnectionDiscard(connection);
        release();
        return kFailed;
    }
    connection->attachHandle(handle, relay);
    mCurrentConnection = connection;
    RTC_LOG_INF("flavor = %s", domain != nullptr ? domain : "");
    return 0;
}

void IVRTCEngineImpl::release()
{
    std::lock_guard<std::mutex> lock(g_engineMutex);
    // From here no callback finds the engine, and none that found it is
    // still running.
    (void)VRTCEngineGuardWithdraw();
    mCurrentConnection = nullptr;
    VRTCDestroyEngineObjects();
    IVRTCInformalImpl *informal = mInformal.exchange(nullptr);
    if (informal != nullptr) {
        informal->release();
    }
    delete mWaterMarkObserver;
    mWaterMarkObserver = nullptr;
    VRTCGetPlatformPort().releasePlatformPara();
    delete this;
    const uint32_t ret = VL_RTC_UnInit();
    if (ret != 0) {
        RtcLogGetLogFunc()("rtc", RTC_LOG_ERROR, "release", __FILE__, static_cast<uint32_t>(__LINE__),
                           "UnInit ,ret:%d ", static_cast<int32_t>(ret));
    }
    // The service discards its handles without their release callbacks:
    // the default connection (with its relay) and the connections the
    // application still holds are released here.
    VRTCConnectionReleaseAll();
}

IVRTCConnection *IVRTCEngineImpl::createConnection(const char *roomId, IVRTCConnectionEventHandler *handler)
{
    const MaskedText masked(roomId);
    auto *connection = new (std::nothrow) IVRTCConnectionImpl();
    if (connection == nullptr) {
        RTC_LOG_ERR("create connection failed, roomId[%s]", masked.buf);
        return nullptr;
    }
    VRTCConnectionTrack(connection);
    const RtcRoomHandle handle = VL_RTC_CreateConnection(connection, &VRTCConnectionRelease);
    if (handle == RTC_ROOM_HANDLE_NONE) {
        RTC_LOG_ERR("create handle failed, roomId[%s]", masked.buf);
        VRTCConnectionDiscard(connection);
        return nullptr;
    }
    connection->attachHandle(handle, handler);
    if (connection->bindRoomId(roomId) != 0) {
        RTC_LOG_ERR("bind room id failed, roomId[%s]", masked.buf);
        // The service releases the object once the handle's last
        // reference goes.
        connection->destroyConnection();
        return nullptr;
    }
    return connection;
}

IVRTCConnectionImpl *IVRTCEngineImpl::defaultConnection(const char *operation) const
{
    IVRTCConnectionImpl *connection = mCurrentConnection.load();
    if (connection == nullptr) {
        RtcLogGetLogFunc()("rtc", RTC_LOG_ERROR, operation, __FILE__, static_cast<uint32_t>(__LINE__),
                           "%s. mCurrentConnection = null", operation);
    }
    return connection;
}

uint32_t IVRTCEngineImpl::joinRoom(const VRTCJoinParam *param)
{
    IVRTCConnectionImpl *connection = defaultConnection("joinRoom");
    if (connection == nullptr) {
        return RTC_ERR_CODE_WRONG_ORDER;
    }
    if (param == nullptr) {
        RTC_LOG_ERR("join param is null");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    if (connection->bindRoomId(param->roomId) != 0) {
        const MaskedText masked(param->roomId);
        RTC_LOG_ERR("bind room id failed, roomId[%s]", masked.buf);
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    return connection->joinRoom(param);
}

uint32_t IVRTCEngineImpl::leaveRoom()
{
    VRTCVideoObserver *fanOut = VRTCVideoObserverIfAny();
    if (fanOut != nullptr) {
        fanOut->setRequireCaptureVideoFrame(false);
        fanOut->setRequireRenderVideoFrame(false);
    }
    IVRTCConnectionImpl *connection = defaultConnection("leaveRoom");
    return connection != nullptr ? connection->leaveRoom() : static_cast<uint32_t>(RTC_ERR_CODE_WRONG_ORDER);
}

RtcRoomHandle IVRTCEngineImpl::getHandle() const
{
    IVRTCConnectionImpl *connection = mCurrentConnection.load();
    return connection != nullptr ? connection->getHandle() : RTC_ROOM_HANDLE_NONE;
}

bool IVRTCEngineImpl::isDefaultHandle(RtcRoomHandle handle) const
{
    return handle == RTC_ROOM_HANDLE_NONE || handle == getHandle();
}
