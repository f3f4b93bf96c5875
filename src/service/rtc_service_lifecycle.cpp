// Start and stop of the service and the bodies of its three threads.
#include "service/rtc_service_lifecycle.h"

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "dodada/rtc_error.h"
#include "dodada/rtc_msg_id.h"
#include "platform/media_framework.h"
#include "service/rtc_config.h"
#include "service/rtc_log_service.h"
#include "control_base/rtc_media_cfg_state.h"
#include "service/rtc_media_notify_post.h"
#include "control_base/rtc_room_ctrl_cb.h"
#include "control_base/rtc_room_handle.h"
#include "service/rtc_service_defer.h"
#include "service/rtc_service_dispatch.h"
#include "service/rtc_service_entry.h"
#include "control_base/rtc_service_msg.h"
#include "service/rtc_log_upload_env.h"
#include "service/rtc_service_ops.h"
#include "support/kavo_mem.h"
#include "support/kavo_msg.h"
#include "support/kavo_thread.h"
#include "support/kavo_timer.h"
#include "support/rtc_log.h"
#include "support/securec.h"

#ifndef DODADA_COMMIT_ID
#define DODADA_COMMIT_ID "unknown"
#endif

namespace {

constexpr uint32_t kMainMid = 0;
constexpr uint32_t kMsgpExistsErr = KAVO_MSG_ERR_MSGP_EXISTS;
constexpr size_t kErrTextLen = 64;
// Most messages dropped from the main queue at stop.
constexpr uint32_t kDropQueuedLimit = 4 * RTC_SERVICE_QUEUE_MSG_COUNT;

// The service's state record. Fields the threads and the application
// threads share are atomics; the thread handles are written by RtcInit before
// the threads they name can be waited for and read after.
struct RtcServiceManager {
    std::atomic<uint32_t> state{RTC_SERVICE_STATE_IDLE};
    std::atomic<uint32_t> exitFlag{0};
    std::atomic<uint32_t> mainThreadStatus{RTC_SERVICE_THREAD_STOPPED};
    std::atomic<uint32_t> notifyThreadStatus{RTC_SERVICE_THREAD_STOPPED};
    std::atomic<uint32_t> uninitFlag{0};
    std::atomic<uint32_t> msgpDone{0};
    pthread_t msgpThread{};
    pthread_t timerThread{};
    pthread_t mainThread{};
    pthread_t notifyThread{};
    std::atomic<bool> msgpCreated{false};
    std::atomic<bool> mainCreated{false};
    std::atomic<bool> notifyCreated{false};
    std::atomic<RTCNotifyFunc> notifyFunc{nullptr};
};

RtcServiceManager g_rtcServiceManager;
// Serialises the state transitions of RtcInit and RtcUnInit; never held
// across a wait for a thread.
std::mutex g_lifecycleMutex;

std::atomic<uint32_t> g_mediaPlayerReady{0};

// What RtcInit has brought up so far; the unwinding of a failed start takes
// down exactly these, in reverse order.
enum StartStage : uint32_t {
    kStageNone = 0,
    kStageConfig,
    kStageLog,
    kStageRoomHandle,
    kStageTimerInit,
    kStageTimerStart,
    kStageMsgp,
    kStageMainThread,
    kStageDomainQuery,
};

void ResetManager()
{
    RtcServiceManager &m = g_rtcServiceManager;
    m.exitFlag = 0;
    m.mainThreadStatus = RTC_SERVICE_THREAD_STOPPED;
    m.notifyThreadStatus = RTC_SERVICE_THREAD_STOPPED;
    m.uninitFlag = 0;
    m.msgpDone = 0;
    m.msgpThread = pthread_t{};
    m.timerThread = pthread_t{};
    m.mainThread = pthread_t{};
    m.notifyThread = pthread_t{};
    m.msgpCreated = false;
    m.mainCreated = false;
    m.notifyCreated = false;
    m.notifyFunc = nullptr;
}

// Back to idle: the whole record is zero again.
void SetIdle()
{
    std::lock_guard<std::mutex> lock(g_lifecycleMutex);
    ResetManager();
    g_rtcServiceManager.state = RTC_SERVICE_STATE_IDLE;
}

const char *ErrText(int err, char *buf, size_t size)
{
    buf[0] = '\0';
    // The GNU strerror_r returns its text, which may or may not be buf.
    const char *text = strerror_r(err, buf, size);
    return text == nullptr ? "" : text;
}

bool IsServiceThread()
{
    const RtcServiceManager &m = g_rtcServiceManager;
    const pthread_t self = pthread_self();
    return (m.mainCreated && pthread_equal(self, m.mainThread) != 0) ||
           (m.notifyCreated && pthread_equal(self, m.notifyThread) != 0) ||
           (m.msgpCreated && pthread_equal(self, m.msgpThread) != 0);
}

// ---- Thread bodies ----

void *MsgpThreadBody(void *)
{
    if (KAVO_PthreadSetName("RtcServiceMsgpInit") != 0) {
        RTC_LOG_DBG("KAVO_PthreadSetName RtcServiceMsgpInit fail !");
    }
    RTC_LOG_DBG("RtcServiceMsgpInit thread enter ");
    const KAVO_MSG_ERR ret = KAVO_MSGP_Run();
    if (ret == kMsgpExistsErr) {
        RTC_LOG_INF("MSGP is already exist");
    }
    RTC_LOG_DBG("RtcServiceMsgpInit thread leave, Ret : %u", ret);
    g_rtcServiceManager.msgpDone = 1;
    return nullptr;
}

// Set while the main thread empties its queue at stop.
std::atomic<bool> g_dropQueued{false};

uint32_t MainMsgProcEntry(void *msg)
{
    if (g_dropQueued.load()) {
        RtcServiceReleaseDroppedMsg(msg == nullptr ? nullptr : RtcServiceMsgFromRecv(msg));
        return 0;
    }
    RtcServiceMainMsgProc(msg);
    return 0;
}

// At stop: no media event is posted any more, and the messages still queued
// are dropped, their record copies freed (the queue goes away with the
// thread). Bounded: other posters may still add messages.
void DropQueuedMediaEvents()
{
    RtcServiceMediaNotifyClose();
    g_dropQueued = true;
    for (uint32_t i = 0; i < kDropQueuedLimit; ++i) {
        if (KAVO_MSG_GetAndDispatchByName(RTC_SERVICE_MAIN_APP, KAVO_MSG_RECV_NOWAIT) != KAVO_MSG_OK) {
            break;
        }
    }
    g_dropQueued = false;
}

uint32_t NotifyMsgProcEntry(void *msg)
{
    RtcServiceNotifyMsgProc(msg);
    return 0;
}

bool ShouldReceive(const std::atomic<uint32_t> &status)
{
    return status.load() == RTC_SERVICE_THREAD_RUNNING && g_rtcServiceManager.exitFlag.load() == 0;
}

void *MainThreadBody(void *)
{
    RtcServiceManager &m = g_rtcServiceManager;
    if (KAVO_PthreadSetName("RtcServiceMainRunProcess") != 0) {
        RTC_LOG_ERR("KAVO_PthreadSetName RtcServiceMainRunProcess fail !");
    }
    RTC_LOG_INF("RtcServiceMainRunProcess thread enter !");
    KAVO_MSG_ERR ret = RTC_OPS(KAVO_MSG_Init)(RTC_SERVICE_MAIN_APP, RTC_SERVICE_QUEUE_BYTES, RTC_SERVICE_QUEUE_MSG_COUNT);
    if (ret != KAVO_MSG_OK) {
        RTC_LOG_ERR("KAVO_MSG_Init failed Ret:0x%x, RtcServiceMainRunProcess thread leave !", ret);
        m.mainThreadStatus = RTC_SERVICE_THREAD_FAILED;
        return nullptr;
    }
    RTC_LOG_DBG("KAVO_MSG_Init ok!");
    ret = KAVO_MSG_RegisterMIDByName(RTC_SERVICE_MAIN_APP, kMainMid, &MainMsgProcEntry);
    if (ret != KAVO_MSG_OK) {
        RTC_LOG_ERR("KAVO_MSG_RegisterMIDByName err, Ret:0x%x, RtcServiceMainRunProcess thread leave !", ret);
        (void)KAVO_MSG_UnInit(RTC_SERVICE_MAIN_APP);
        m.mainThreadStatus = RTC_SERVICE_THREAD_FAILED;
        return nullptr;
    }
    RTC_LOG_DBG("process msg register ok!");
    // Media events raised from here on wait in the queue for the loop.
    RtcServiceMediaNotifyOpen();
    RtcNetProxyConfig proxy{};
    RtcServiceCopyNetProxyConfig(&proxy);
    ret = RTC_OPS(RtcServiceSetNetProxyConfig)(&proxy);
    (void)memset_s(&proxy, sizeof(proxy), 0, sizeof(proxy));
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceSetNetProxyConfig fail ret:0x%x!", ret);
    }
    ret = RtcServiceInit();
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceInit fail Ret:0x%x, RtcServiceMainRunProcess thread leave !", ret);
        DropQueuedMediaEvents();
        (void)KAVO_MSG_UnRegMIDByName(RTC_SERVICE_MAIN_APP, kMainMid);
        (void)KAVO_MSG_UnInit(RTC_SERVICE_MAIN_APP);
        m.mainThreadStatus = RTC_SERVICE_THREAD_FAILED;
        return nullptr;
    }
    RTC_LOG_INF("RtcServiceInit ok!");
    m.mainThreadStatus = RTC_SERVICE_THREAD_RUNNING;
    while (ShouldReceive(m.mainThreadStatus)) {
        ret = KAVO_MSG_GetAndDispatchByName(RTC_SERVICE_MAIN_APP, 0);
        if (ret != KAVO_MSG_OK && ret != KAVO_MSG_ERR_NO_MSG) {
            const int err = errno;
            char buf[kErrTextLen];
            m.mainThreadStatus = RTC_SERVICE_THREAD_STOPPED;
            RTC_LOG_ERR("KAVO_MSG_GetAndDispatchByName fail uiRet:0x%x, Error code=%d, Error str = %s", ret, err,
                        ErrText(err, buf, sizeof(buf)));
        }
    }
    RTC_LOG_INF("while loop break");
    DropQueuedMediaEvents();
    ret = RtcServiceUnInit();
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceUnInit fail Ret:0x%x", ret);
    }
    ret = KAVO_MSG_UnRegMIDByName(RTC_SERVICE_MAIN_APP, kMainMid);
    if (ret != KAVO_MSG_OK) {
        RTC_LOG_ERR("KAVO_MSG_UnRegMIDByName err(process) Ret:0x%x", ret);
    } else {
        RTC_LOG_INF("KAVO_MSG_UnRegMIDByName ok(process)");
    }
    (void)KAVO_MSG_UnInit(RTC_SERVICE_MAIN_APP);
    RTC_LOG_INF("RtcServiceMainRunProcess thread leave!");
    m.mainThreadStatus = RTC_SERVICE_THREAD_STOPPED;
    return nullptr;
}

void *NotifyThreadBody(void *)
{
    RtcServiceManager &m = g_rtcServiceManager;
    if (KAVO_PthreadSetName("RtcServiceNotifyThread") != 0) {
        RTC_LOG_ERR("KAVO_PthreadSetName RtcServiceNotifyThread fail !");
    }
    RTC_LOG_INF("RtcServiceNotifyThread thread enter !");
    KAVO_MSG_ERR ret =
        RTC_OPS(KAVO_MSG_Init)(RTC_SERVICE_NOTIFY_APP, RTC_SERVICE_QUEUE_BYTES, RTC_SERVICE_QUEUE_MSG_COUNT);
    if (ret != KAVO_MSG_OK) {
        RTC_LOG_ERR("init notify msg queue failed uiRet:0x%x", ret);
        m.notifyThreadStatus = RTC_SERVICE_THREAD_FAILED;
        return nullptr;
    }
    RTC_LOG_DBG("notify msg init ok");
    ret = KAVO_MSG_RegisterMIDByName(RTC_SERVICE_NOTIFY_APP, kMainMid, &NotifyMsgProcEntry);
    if (ret != KAVO_MSG_OK) {
        RTC_LOG_ERR("register app msg failed uiRet:0x%x", ret);
        (void)KAVO_MSG_UnInit(RTC_SERVICE_NOTIFY_APP);
        m.notifyThreadStatus = RTC_SERVICE_THREAD_FAILED;
        return nullptr;
    }
    RTC_LOG_DBG("notify msg registed ok");
    m.notifyThreadStatus = RTC_SERVICE_THREAD_RUNNING;
    while (ShouldReceive(m.notifyThreadStatus)) {
        ret = KAVO_MSG_GetAndDispatchByName(RTC_SERVICE_NOTIFY_APP, 0);
        if (ret != KAVO_MSG_OK && ret != KAVO_MSG_ERR_NO_MSG) {
            const int err = errno;
            char buf[kErrTextLen];
            m.notifyThreadStatus = RTC_SERVICE_THREAD_STOPPED;
            RTC_LOG_ERR("KAVO_MSG_GetAndDispatchByName fail: 0x%x, Error code = %d, Error str = %s", ret, err,
                        ErrText(err, buf, sizeof(buf)));
        }
    }
    RTC_LOG_INF("notify msg while loop break");
    ret = KAVO_MSG_UnRegMIDByName(RTC_SERVICE_NOTIFY_APP, kMainMid);
    if (ret != KAVO_MSG_OK) {
        RTC_LOG_ERR("KAVO_MSG_UnRegMIDByName err(notify) Ret:0x%x", ret);
    } else {
        RTC_LOG_INF("KAVO_MSG_UnRegMIDByName ok(notify)");
    }
    (void)KAVO_MSG_UnInit(RTC_SERVICE_NOTIFY_APP);
    RTC_LOG_INF("RtcServiceNotifyThread thread leave !");
    m.notifyThreadStatus = RTC_SERVICE_THREAD_STOPPED;
    return nullptr;
}

// ---- Shutdown pieces shared by RtcUnInit and the unwinding of RtcInit ----

// Wakes both service threads for good and joins those that were started.
// false when a join failed.
bool StopServiceThreads()
{
    RtcServiceManager &m = g_rtcServiceManager;
    bool joined = true;
    m.exitFlag = 1;
    if (m.notifyCreated) {
        (void)RtcServiceMsgNotify(RTC_NOTIFY_END, 0, nullptr, 0);
    }
    if (m.mainCreated) {
        (void)RtcServiceMsgAsynSend(RTC_SERVICE_MSG_END, 0, 0, 0, nullptr, 0);
    }
    if (m.notifyCreated) {
        const int32_t ret = RTC_OPS(KAVO_PthreadJoin)(m.notifyThread, nullptr);
        if (ret != 0) {
            RTC_LOG_ERR("KAVO_PthreadJoin notifyMsgThread fail:0x%x", ret);
            joined = false;
        } else {
            RTC_LOG_INF("notifyMsgThread exit OK");
        }
        m.notifyCreated = false;
    }
    if (m.mainCreated) {
        const int32_t ret = RTC_OPS(KAVO_PthreadJoin)(m.mainThread, nullptr);
        if (ret != 0) {
            RTC_LOG_ERR("KAVO_PthreadJoin mainMsgThread fail:0x%x", ret);
            joined = false;
        } else {
            RTC_LOG_INF("mainMsgThread exit OK");
        }
        m.mainCreated = false;
    }
    return joined;
}

// Stops the bus's message process and joins its thread; false when the join
// failed.
bool StopMsgpThread()
{
    RtcServiceManager &m = g_rtcServiceManager;
    (void)KAVO_MSGP_Stop();
    if (!m.msgpCreated) {
        return true;
    }
    m.msgpCreated = false;
    const int32_t ret = RTC_OPS(KAVO_PthreadJoin)(m.msgpThread, nullptr);
    if (ret != 0) {
        RTC_LOG_ERR("KAVO_PthreadJoin g_rtcServiceManager.msgpThread failed:0x%x!", ret);
        return false;
    }
    RTC_LOG_INF("msgpThread exit OK");
    return true;
}

// Takes down what a failed start brought up, in reverse order, and returns
// the service to idle.
void UnwindStart(StartStage stage)
{
    (void)StopServiceThreads();
    if (stage >= kStageDomainQuery) {
        RTC_OPS(RtcDomainQueryUninit)();
    }
    if (stage >= kStageConfig) {
        RtcConfigUnInit();
    }
    if (stage >= kStageMsgp) {
        (void)StopMsgpThread();
    }
    if (stage >= kStageTimerInit) {
        (void)KAVO_UninitTimerTask();
    }
    if (stage >= kStageTimerStart) {
        (void)KAVO_StopTimerTask();
    }
    if (stage >= kStageRoomHandle) {
        RtcMediaConfigClear();
        (void)RtcRoomHandleUnInit();
    }
    RtcServiceClearCacheMsg();
    if (stage >= kStageLog) {
        RtcLogUnInit();
    }
    SetIdle();
}

void TakeProxyConfig(const RtcNetProxyConfig *proxy)
{
    if (proxy == nullptr) {
        return;
    }
    RtcNetProxyConfig staged{};
    if (strncpy_s(staged.addr, sizeof(staged.addr), proxy->addr, sizeof(proxy->addr) - 1) != 0) {
        RTC_LOG_ERR("addr strcpy_s fail");
    }
    if (strncpy_s(staged.name, sizeof(staged.name), proxy->name, sizeof(proxy->name) - 1) != 0) {
        RTC_LOG_ERR("name strcpy_s fail");
    }
    if (strncpy_s(staged.pwd, sizeof(staged.pwd), proxy->pwd, sizeof(proxy->pwd) - 1) != 0) {
        RTC_LOG_ERR("pwd strcpy_s fail");
    }
    staged.type = proxy->type;
    staged.port = proxy->port;
    RtcServiceStoreNetProxyConfig(&staged);
    (void)memset_s(&staged, sizeof(staged), 0, sizeof(staged));
}

// The optional parts started once the threads run; their failures are
// logged and start-up goes on.
void StartOptionalParts()
{
    uint32_t ret = RtcServiceMsgStrInit();
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceMsgStrInit fail, Ret:%u", ret);
    }
    if (RTC_OPS(RTC_HTTPTRANS_Init)() != 0) {
        RTC_LOG_ERR("RTC_HTTPTRANS_Init failed");
    } else {
        RtcServiceInstallLogUploadEnv();
        if (RTC_OPS(RtcLogUploadInitNew)() != 0) {
            RTC_LOG_ERR("RtcLogUploadInitNew failed");
        }
        RTC_OPS(RtcLogActiveUploadStashFolders)();
    }
    (void)RTC_OPS(RtcExtMediaInit)();
    if (RTC_OPS(MediaPlayerOpenDefault)() == 0) {
        g_mediaPlayerReady = 1;
    }
    (void)RTC_OPS(RtcPingInit)();
}

// Steps of RtcInit from the configuration to the running threads; the
// service is in state 1. 0, or the result RtcInit returns after unwinding.
uint32_t StartService(const RtcInitConfig *config, const RtcNetProxyConfig *proxy, RTCNotifyFunc notifyFunc)
{
    RtcServiceManager &m = g_rtcServiceManager;
    RtcServiceSetKrsSettings(config->domain, config->cachePath);

    uint32_t ret = RTC_OPS(RtcConfigInit)(config);
    if (ret != 0) {
        RTC_LOG_ERR("RtcConfigInit failed");
        UnwindStart(kStageNone);
        return ret;
    }
    RtcLogInit();
    RtcMediaConfigReset();
    if (RTC_OPS(RtcRoomHandleInit)() != 0) {
        RTC_LOG_ERR("RtcRoomHandleInit fail");
        UnwindStart(kStageLog);
        return RTC_ERR_CODE_SYSTEM_ERROR;
    }
    if (config->appId == nullptr) {
        RTC_LOG_ERR("appId:%p", static_cast<const void *>(config->appId));
        UnwindStart(kStageRoomHandle);
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    RTC_LOG_INF("Platform:%s, RTC SDK VERSION:%s, BUILD DATE:%s, %s, COMMIT ID:%s", RTC_SERVICE_PLATFORM,
                RTC_SERVICE_SDK_VERSION, __DATE__, __TIME__, DODADA_COMMIT_ID);

    int32_t code = RTC_OPS(KAVO_InitTimerTask)();
    if (code != 0) {
        RTC_LOG_ERR("init timer task failed:0x%x!", code);
        UnwindStart(kStageRoomHandle);
        return RTC_ERR_CODE_SYSTEM_ERROR;
    }
    RTC_LOG_DBG("KAVO_InitTimerTask");
    code = RTC_OPS(KAVO_StartTimerTask)(&m.timerThread, nullptr);
    if (code != 0) {
        RTC_LOG_ERR("start timer task failed:0x%x!", code);
        UnwindStart(kStageTimerInit);
        return RTC_ERR_CODE_SYSTEM_ERROR;
    }
    RTC_LOG_DBG("KAVO_StartTimerTask");

    if (RTC_OPS(KAVO_PthreadCreate)(&m.msgpThread, nullptr, &MsgpThreadBody, nullptr) != 0) {
        RTC_LOG_ERR("KAVO_PthreadCreate MsgP thread failed");
        UnwindStart(kStageTimerStart);
        return RTC_ERR_CODE_SYSTEM_ERROR;
    }
    m.msgpCreated = true;
    RTC_LOG_DBG("create RtcServiceMsgpInit thread");
    if (RtcServiceWaitMsgpInit() != 0) {
        UnwindStart(kStageMsgp);
        return RTC_ERR_CODE_SYSTEM_ERROR;
    }
    RTC_LOG_DBG("RtcServiceWaitMsgpInit ok");

    TakeProxyConfig(proxy);
    m.mainThreadStatus = RTC_SERVICE_THREAD_STARTING;
    if (RTC_OPS(KAVO_PthreadCreate)(&m.mainThread, nullptr, &MainThreadBody, nullptr) != 0) {
        RTC_LOG_ERR("KAVO_PthreadCreate MainThread failed");
        m.mainThreadStatus = RTC_SERVICE_THREAD_STOPPED;
        UnwindStart(kStageMsgp);
        return RTC_ERR_CODE_SYSTEM_ERROR;
    }
    m.mainCreated = true;
    RTC_LOG_DBG("create RtcServiceMainRunProcess thread");

    ret = RtcServiceRegisterNotifyCallBack(notifyFunc);
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceRegisterNotifyCallBack fail, Ret:%d", ret);
        UnwindStart(kStageMainThread);
        return RTC_ERR_CODE_SYSTEM_ERROR;
    }
    RTC_LOG_DBG("RtcServiceRegisterNotifyCallBack OK");

    RTC_OPS(RtcDomainQueryInit)(nullptr);
    ret = RtcServiceWaitMainThreadStart();
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceWaitMainThreadStart fail, Ret:%u", ret);
        UnwindStart(kStageDomainQuery);
        return RTC_ERR_CODE_SYSTEM_ERROR;
    }
    ret = RtcServiceWaitNotifyThreadStart();
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceWaitNotifyThreadStart fail, Ret:%u", ret);
        UnwindStart(kStageDomainQuery);
        return RTC_ERR_CODE_SYSTEM_ERROR;
    }
    return 0;
}

// Polls while a service thread's status is "starting", sleeping between
// polls; *count is the number of sleeps. False when the thread was still
// starting after the allowed polls.
bool PollWhileStarting(const std::atomic<uint32_t> &status, uint32_t *count)
{
    while (status.load() == RTC_SERVICE_THREAD_STARTING) {
        if (*count >= RTC_SERVICE_THREAD_START_POLLS) {
            return false;
        }
        (void)RTC_OPS(KAVO_SleepMs)(RTC_SERVICE_POLL_MS);
        ++*count;
    }
    return true;
}

}  // namespace

extern "C" {

uint32_t RtcServiceWaitMsgpInit(void)
{
    for (uint32_t count = 0;; ++count) {
        if (KAVO_MSGP_IsRunning() == 1) {
            RTC_LOG_DBG("wait kavo msg thread created, count: %d", static_cast<int>(count));
            return 0;
        }
        // A message process that already ended will not come up.
        if (count >= RTC_SERVICE_THREAD_START_POLLS || g_rtcServiceManager.msgpDone.load() != 0) {
            RTC_LOG_ERR("kavo msg thread create failed!");
            return 1;
        }
        (void)RTC_OPS(KAVO_SleepMs)(RTC_SERVICE_POLL_MS);
    }
}

uint32_t RtcServiceWaitMainThreadStart(void)
{
    const RtcServiceManager &m = g_rtcServiceManager;
    uint32_t count = 0;
    if (!PollWhileStarting(m.mainThreadStatus, &count)) {
        RTC_LOG_ERR("main thread create fail, wait count:%u !", count);
        return 1;
    }
    const uint32_t status = m.mainThreadStatus.load();
    RTC_LOG_DBG("wait main msg thread created, count: %d, mainThreadInitStatus:%d", static_cast<int>(count),
                static_cast<int>(status));
    return status == RTC_SERVICE_THREAD_RUNNING ? 0 : 1;
}

uint32_t RtcServiceWaitNotifyThreadStart(void)
{
    const RtcServiceManager &m = g_rtcServiceManager;
    uint32_t count = 0;
    if (!PollWhileStarting(m.notifyThreadStatus, &count)) {
        RTC_LOG_ERR("notify msg thread create fail, wait count:%u !", count);
        return 1;
    }
    const uint32_t status = m.notifyThreadStatus.load();
    RTC_LOG_DBG("wait notify msg thread created, count: %d, notifyThreadInitStatus: %d", static_cast<int>(count),
                static_cast<int>(status));
    return status == RTC_SERVICE_THREAD_RUNNING ? 0 : 1;
}

void RtcServiceWaitingToServiceInit(void)
{
    uint32_t count = 0;
    while (g_rtcServiceManager.state.load() == RTC_SERVICE_STATE_INITIALISING) {
        if (count >= RTC_SERVICE_INIT_WAIT_POLLS) {
            RTC_LOG_WARN("wait init timeout");
            return;
        }
        (void)RTC_OPS(KAVO_SleepMs)(RTC_SERVICE_POLL_MS);
        ++count;
    }
}

void RtcServiceWaitingToLeaveRoom(void)
{
    RtcRoomHandleCtx *ctxs[RTC_ROOM_HANDLE_SLOTS] = {};
    RtcRoomHandle handles[RTC_ROOM_HANDLE_SLOTS] = {};
    RtcRoomHandleLock();
    const uint32_t count = RtcRoomHandleGetAllCtx(ctxs);
    for (uint32_t i = 0; i < count; ++i) {
        // A room is found by the room id bound to its handle; a connection
        // without one names its handle in its control block.
        handles[i] = ctxs[i]->roomId[0] != '\0' ? RtcRoomHandleFindByRoomIdNoLock(ctxs[i]->roomId)
                                                 : ctxs[i]->roomCtrlCB.handle;
    }
    RtcRoomHandleUnlock();
    // The statuses are read under the table's lock: a room released
    // meanwhile has its context cleared under it.
    bool idle[RTC_ROOM_HANDLE_SLOTS] = {};
    RtcRoomHandleLock();
    for (uint32_t i = 0; i < count; ++i) {
        idle[i] = RtcRoomCtrlCBGetStatus(&ctxs[i]->roomCtrlCB) == RTC_ROOM_STATUS_IDLE;
    }
    RtcRoomHandleUnlock();
    for (uint32_t i = 0; i < count; ++i) {
        if (idle[i]) {
            continue;
        }
        if (RtcServiceMsgAsynSendWithHandle(RTC_SERVICE_MSG_LEAVE_ROOM, handles[i], 0, 0, 0, nullptr, 0) != 0) {
            RTC_LOG_ERR("room: [%s] send leave room failed", ctxs[i]->roomId);
        }
    }
    for (uint32_t polls = 0;; ++polls) {
        bool allIdle = true;
        RtcRoomHandleLock();
        for (uint32_t i = 0; i < count; ++i) {
            if (RtcRoomCtrlCBGetStatus(&ctxs[i]->roomCtrlCB) != RTC_ROOM_STATUS_IDLE) {
                allIdle = false;
                break;
            }
        }
        RtcRoomHandleUnlock();
        if (allIdle) {
            return;
        }
        if (polls >= RTC_SERVICE_LEAVE_WAIT_POLLS) {
            RTC_LOG_WARN("leave room timeout");
            return;
        }
        (void)RTC_OPS(KAVO_SleepMs)(RTC_SERVICE_POLL_MS);
    }
}

uint32_t RtcServiceRegisterNotifyCallBack(RTCNotifyFunc notifyFunc)
{
    RtcServiceManager &m = g_rtcServiceManager;
    if (notifyFunc == nullptr) {
        RTC_LOG_ERR("callBackFun null");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    const uint32_t status = m.notifyThreadStatus.load();
    if (status == RTC_SERVICE_THREAD_STARTING || status == RTC_SERVICE_THREAD_RUNNING) {
        RTC_LOG_ERR("notify msg is already init");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    m.notifyFunc = notifyFunc;
    m.notifyThreadStatus = RTC_SERVICE_THREAD_STARTING;
    const int32_t ret = RTC_OPS(KAVO_PthreadCreate)(&m.notifyThread, nullptr, &NotifyThreadBody, nullptr);
    if (ret != 0) {
        RTC_LOG_ERR("create msg notify thread failed, Ret:%d", ret);
        m.notifyThreadStatus = RTC_SERVICE_THREAD_FAILED;
        return static_cast<uint32_t>(ret);
    }
    m.notifyCreated = true;
    RTC_LOG_INF("register notify callback success");
    return 0;
}

uint32_t RtcInit(const RtcInitConfig *config, const RtcNetProxyConfig *proxy, RTCNotifyFunc notifyFunc)
{
    if (config == nullptr) {
        RTC_LOG_WARN("RtcInit param error, config is NULL");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    {
        std::lock_guard<std::mutex> lock(g_lifecycleMutex);
        switch (g_rtcServiceManager.state.load()) {
            case RTC_SERVICE_STATE_INITIALISED:
                // Under the lock, so that no shutdown tears the configuration
                // down meanwhile.
                RtcConfigUpdateDomainAndAppId(config->domain, config->appId);
                RTC_LOG_WARN("RTC SDK has already inited");
                return RTC_SERVICE_ALREADY_INITED;
            case RTC_SERVICE_STATE_INITIALISING:
                RTC_LOG_ERR("RTC SDK in initializing");
                return RTC_ERR_CODE_SERVICE_INITIALIZING;
            case RTC_SERVICE_STATE_UNINITIALISING:
                RTC_LOG_ERR("RTC SDK in un initializing");
                return RTC_ERR_CODE_SERVICE_UNINITIALIZING;
            default:
                break;
        }
        ResetManager();
        g_rtcServiceManager.state = RTC_SERVICE_STATE_INITIALISING;
    }
    const uint32_t ret = StartService(config, proxy, notifyFunc);
    if (ret != 0) {
        return ret;
    }
    StartOptionalParts();
    {
        std::lock_guard<std::mutex> lock(g_lifecycleMutex);
        g_rtcServiceManager.state = RTC_SERVICE_STATE_INITIALISED;
    }
    RTC_OPS(RtcLogCurrentUploadInit)();
    RTC_LOG_INF("RtcInit OK");
    return 0;
}

uint32_t RtcUnInit(void)
{
    RTC_LOG_INF("RtcUnInit enter");
    RTC_OPS(RtcLogUploadCurrentFolder)();
    if (IsServiceThread()) {
        // A service thread cannot join itself; the shutdown would stall
        // half-way. Nothing changes.
        RTC_LOG_ERR("RtcUnInit called on a service thread");
        return RTC_ERR_CODE_SYSTEM_ERROR;
    }
    {
        std::unique_lock<std::mutex> lock(g_lifecycleMutex);
        uint32_t state = g_rtcServiceManager.state.load();
        if (state == RTC_SERVICE_STATE_INITIALISING) {
            lock.unlock();
            RtcServiceWaitingToServiceInit();
            lock.lock();
            state = g_rtcServiceManager.state.load();
            if (state == RTC_SERVICE_STATE_IDLE) {
                RTC_LOG_WARN("init fail, has un init");
                return 0;
            }
            if (state == RTC_SERVICE_STATE_INITIALISING) {
                RTC_LOG_ERR("wait init timeout, RtcUnInit fail");
                return RTC_ERR_CODE_SERVICE_INITIALIZING;
            }
            if (state == RTC_SERVICE_STATE_INITIALISED) {
                RTC_LOG_DBG("init success, start un init");
            }
        }
        if (state == RTC_SERVICE_STATE_IDLE) {
            RTC_LOG_WARN("has not init");
            return 0;
        }
        if (state == RTC_SERVICE_STATE_UNINITIALISING) {
            RTC_LOG_ERR("RTC SDK in un initializing");
            return RTC_ERR_CODE_SERVICE_UNINITIALIZING;
        }
        g_rtcServiceManager.state = RTC_SERVICE_STATE_UNINITIALISING;
        g_rtcServiceManager.uninitFlag = 1;
    }

    RtcServiceWaitingToLeaveRoom();
    g_rtcServiceManager.notifyThreadStatus = RTC_SERVICE_THREAD_STOPPED;
    g_rtcServiceManager.mainThreadStatus = RTC_SERVICE_THREAD_STOPPED;
    bool joined = StopServiceThreads();

    RTC_OPS(RtcDomainQueryUninit)();
    (void)RTC_OPS(RtcPingUninit)();
    RTC_OPS(RtcLogUpladUnInitNew)();
    (void)RTC_OPS(RtcExtMediaUnInit)();
    // Every audio file player goes, with its decode thread.
    RTC_OPS(RtcServiceCloseMediaPlayers)();
    g_mediaPlayerReady = 0;
    (void)RTC_OPS(RTC_HTTPTRANS_Uninit)();
    RtcConfigUnInit();
    RtcServiceMsgStrUnInit();
    joined = StopMsgpThread() && joined;

    (void)KAVO_UninitTimerTask();
    RTC_LOG_INF("KAVO_UninitTimerTask OK");
    (void)KAVO_StopTimerTask();
    RTC_LOG_INF("KAVO_StopTimerTask OK");

    RtcMediaConfigClear();
    (void)RtcRoomHandleUnInit();
    RtcServiceClearCacheMsg();
    RTC_LOG_INF("RtcUnInit leave");
    RtcLogUnInit();
    // Every thread of the library has been joined and what they held is
    // freed, but glibc keeps the freed memory in each thread's arena (tens
    // of MB after calls): it goes back to the system here.
    (void)KAVO_MemGiveBackFree();
    // Even after a failed join the service is taken down completely, so
    // that it can be started again.
    SetIdle();
    return joined ? 0 : RTC_ERR_CODE_SYSTEM_ERROR;
}

void RtcSetAudioScheme(uint32_t scheme)
{
    RtcServiceSetAudioScheme(scheme);
}

uint32_t RtcServiceGetState(void)
{
    return g_rtcServiceManager.state.load();
}

uint32_t RtcServiceGetMainThreadStatus(void)
{
    return g_rtcServiceManager.mainThreadStatus.load();
}

uint32_t RtcServiceGetNotifyThreadStatus(void)
{
    return g_rtcServiceManager.notifyThreadStatus.load();
}

uint32_t RtcServiceIsUninitializing(void)
{
    return g_rtcServiceManager.uninitFlag.load();
}

RTCNotifyFunc RtcServiceGetNotifyCallBack(void)
{
    return g_rtcServiceManager.notifyFunc.load();
}

uint32_t RtcServiceIsMediaPlayerReady(void)
{
    // The player plays through the media framework, which is opened by
    // this first question (a file request), not at the start; without it
    // the media layer's file player serves.
    return g_mediaPlayerReady.load() != 0 && MediaFrameworkGet() != nullptr ? 1U : 0U;
}

}  // extern "C"
