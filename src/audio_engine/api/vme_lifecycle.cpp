// Counted initialisation and shutdown of the engine.
#include <mutex>

#include "audio_engine/api/vme_api_frame.h"
#include "audio_engine/api/vme_version.h"
#include "audio_engine/notify/vme_notify.h"
#include "audio_engine/os/vme_os.h"
#include "audio_engine/vme_ops.h"

namespace {

constexpr uint32_t kCodecOutOfNum = 0x6006;

// Serialises VME_Init and VME_Terminate for the life of the process: a lock
// created and deleted on demand could be deleted under a caller that is
// about to take it.
std::recursive_mutex g_initMutex;
// Stays 0 until an initialisation has fully succeeded. VME_Init and VME_Terminate change it while
// holding g_initMutex.
int32_t g_initCounter = 0;
// Null whenever the engine is down: VME_Init creates it before the modules, and VME_Uninit deletes
// it after them.
VME_OS_LOCK g_playoutLock = nullptr;
VME_OS_LOCK g_channelDeleteLock = nullptr;

// Records the failure's code and releases whatever was created.
bool Abort(uint32_t code)
{
    VmeApiSetError(code);
    // The engine may be half built here. VME_Uninit copes with locks not yet created, because
    // DeleteLock skips a null handle, and it leaves the state at VME_STATE_NONE so that VME_Init
    // can be tried again.
    VME_Uninit();
    return false;
}

// Steps after the logger: modules in their order; false after a failure
// that released everything.
bool CreateModules(const VME_INIT_PARAMS_STRU &params)
{
    const VME_ENGINE_OPS_STRU *ops = VME_Ops();
    // iParaNum tells how many leading fields the caller filled, and fields beyond it are ignored.
    // With iParaNum 3 the library path and log path are used, but not the trace path (needs 4) or
    // the codec callback (needs 6). A log path that is refused is logged and start-up goes on.
    if (params.iParaNum >= 2 && params.szLogPath[0] != '\0' && VME_Log_SetPath(params.szLogPath) != 0) {
        VME_API_LOG(VME_LOG_KEY_ERROR, "set log path error! use default path");
    }
    const char *libPath = params.iParaNum >= 1 && params.szLibPath[0] != '\0' ? params.szLibPath : nullptr;
    // A failure here is logged and does not stop start-up, unlike the codec registration below.
    if (ops->pfnCodecReset(libPath) != 0) {
        VME_API_LOG(VME_LOG_KEY_ERROR, "%d ---Codec Lib out of NUM", static_cast<int>(kCodecOutOfNum));
    }
    uint32_t ret = 0;
    if (params.iParaNum >= 6) {
        ret = ops->pfnCodecRegister(const_cast<void **>(&params.pfnRegCodec));
        if (ret != 0) {
            VME_API_LOG(VME_LOG_ERROR, "VME_Codec_Mgr_CallBackRegCodec Error");
            return Abort(ret);
        }
    }
    struct Step {
        uint32_t (*create)(void);
        const char *error;
    };
    // The order matters to VME_Uninit, which takes these three down in reverse: engine run, audio,
    // conference. The first failure ends the loop and releases everything through Abort.
    const Step steps[] = {{ops->pfnConfCreate, "VME_Conf_Create Error"},
                          {ops->pfnAudioCreate, "VME_Audio_Create Error"},
                          {VME_EngineRun_Create, "VME_EngineRun_Create Error"}};
    for (const Step &step : steps) {
        ret = step.create();
        if (ret != 0) {
            VME_API_LOG(VME_LOG_ERROR, "%s", step.error);
            return Abort(ret);
        }
    }
    const char *tracePath = params.iParaNum >= 4 && params.szTracePath[0] != '\0' ? params.szTracePath : nullptr;
    // The hook, netstat and VQM steps are optional: their error is logged and ret is overwritten
    // by the next step. The complexity control and the channel delete lock are required and go
    // through Abort.
    ret = ops->pfnHookInit(tracePath);
    if (ret != 0) {
        VME_API_LOG(VME_LOG_INFO, "VME_ADHook_Init error %d", static_cast<int>(ret));
    }
    ret = ops->pfnComplexityCreate();
    if (ret != 0) {
        VME_API_LOG(VME_LOG_ERROR, "VME_ComplexityControl_Create Error");
        return Abort(ret);
    }
    ret = ops->pfnNetstatCreate();
    if (ret != 0) {
        VME_API_LOG(VME_LOG_INFO, "VME_Netstat_Create error %d", static_cast<int>(ret));
    }
    g_channelDeleteLock = VME_OS_CriticalSection_Create();
    if (g_channelDeleteLock == nullptr) {
        VME_API_LOG(VME_LOG_ERROR, "g_hChannelDeleteLock Create Error");
        return Abort(VME_ERR_INVALPARAM);
    }
    ret = ops->pfnVqmCreate();
    if (ret != 0) {
        VME_API_LOG(VME_LOG_INFO, "VME_VQM_CreateModule failed, err = 0x%x", ret);
    }
    return true;
}

// Takes the handle by reference and clears it, so a second call does nothing and the accessors
// return null rather than a deleted lock.
void DeleteLock(VME_OS_LOCK &lock)
{
    if (lock != nullptr) {
        (void)VME_OS_CriticalSection_Delete(lock);
        lock = nullptr;
    }
}

}  // namespace

// Null before VME_Init and after shutdown, so a caller needs the engine to be initialised before
// taking it.
VME_OS_LOCK VmeApiPlayoutLock(void)
{
    return g_playoutLock;
}

int32_t VmeApiInitCount(void)
{
    return g_initCounter;
}

VME_OS_LOCK VmeApiChannelDeleteLock(void)
{
    return g_channelDeleteLock;
}

// Returns the one static mutex itself. It is recursive, so a thread that already holds it may
// still call VME_Init or VME_Terminate.
std::recursive_mutex &VmeApiInitMutex(void)
{
    return g_initMutex;
}

int32_t VME_Init(const VME_INIT_PARAMS_STRU *params)
{
    std::lock_guard<std::recursive_mutex> guard(g_initMutex);
    VmeExplainInit();
    // A repeated call just counts, and its params are ignored. After two calls the counter is 2:
    // the first VME_Terminate lowers it to 1 and the second shuts the engine down.
    if (VmeApiState() == VME_STATE_READY && g_initCounter >= 1) {
        g_initCounter++;
        VME_API_LOG(VME_LOG_KEY_API, "InitCounter (%d)", static_cast<int>(g_initCounter));
        return 0;
    }
    VmeApiSetState(VME_STATE_STARTING);
    VME_INIT_PARAMS_STRU none {};
    // A null params acts like iParaNum 0, so every optional path and callback keeps its default.
    const VME_INIT_PARAMS_STRU &given = params != nullptr ? *params : none;
    // Checked before anything is created, so resetting the state is enough and VME_Uninit is not
    // needed.
    if (given.iParaNum < 0) {
        VmeApiSetError(VME_ERR_INVALPARAM);
        VME_API_LOG(VME_LOG_ERROR, "iParaNum error");
        VmeApiSetState(VME_STATE_NONE);
        return -1;
    }
    g_playoutLock = VME_OS_CriticalSection_Create();
    if (g_playoutLock == nullptr) {
        VmeApiSetError(VME_ERR_INVALPARAM);
        VME_API_LOG(VME_LOG_ERROR, "VME_OS_CriticalSection_Create Error");
        VmeApiSetState(VME_STATE_NONE);  // nothing was created: not left half started
        return -1;
    }
    // From here on the playout lock exists, so a failure has to go through Abort to release it.
    if (VME_Log_Init() != 0) {
        VME_API_LOG(VME_LOG_ERROR, "VME_Log_Init Error");
        (void)Abort(VME_ERR_LOG);
        return -1;
    }
    // CreateModules has already recorded the error and released everything by the time it returns
    // false.
    if (!CreateModules(given)) {
        return -1;
    }
    // Counted after the last step that can fail, so a failed start leaves the counter at 0.
    g_initCounter++;
    VmeApiSetState(VME_STATE_READY);
    VME_API_LOG(VME_LOG_KEY_API, "!! VME Voice Engine Initialization Succeed , welcome!");
    VME_API_LOG(VME_LOG_KEY_API, "Version: %s", VmeVersionString());
    VME_API_LOG(VME_LOG_KEY_API, "Compile Date: %s,Time: %s\n", VmeBuildDate(), VmeBuildTime());
    VmeApiSetError(VME_ERR_OK);
    return 0;
}

// Shared by the failure path of VME_Init and the last VME_Terminate. It does not take g_initMutex,
// which both of them hold, and it leaves the counter to VME_Terminate.
void VME_Uninit(void)
{
    VmeApiSetState(VME_STATE_STOPPING);
    const VME_ENGINE_OPS_STRU *ops = VME_Ops();
    // A failure to stop the file is recorded and logged, but the teardown carries on.
    uint32_t ret = ops->pfnConfStopPlayingFile(5);
    if (ret != 0) {
        VmeApiSetError(ret);
        VME_API_LOG(VME_LOG_ERROR, "VME_StopPlayingFile---VME_Conf_StopPlayingFile");
    }
    // Channels go first, while the modules they use still exist. Each one is stopped in all three
    // directions before it is deleted, and the results are ignored so that one failing channel
    // does not hold up the rest.
    for (int32_t id = 0; id < VME_MAX_CHANNELS; ++id) {
        if (VME_CheckChID(id) == 0) {
            (void)ops->pfnStopListen(id);
            (void)ops->pfnStopSend(id);
            (void)ops->pfnStopPlayout(id);
            (void)ops->pfnDeleteChannel(id);
        }
    }
    VME_EngineRun_Destroy();
    VME_API_LOG(VME_LOG_INFO, "VME_Terminate Delete EngineRun_Delete OK!");
    ops->pfnSrtpDeinitLib();
    VME_API_LOG(VME_LOG_INFO, "VME_Terminate Delete SRTP LIB OK!");
    ops->pfnClearDataEncrypt();
    VME_API_LOG(VME_LOG_INFO, "End: VME_Terminate Delete DateEncrypt OK");
    ops->pfnClearDataDecrypt();
    VME_API_LOG(VME_LOG_INFO, "End: VME_Terminate Delete DateDecrypt OK");
    ops->pfnUnRegSei();
    VME_API_LOG(VME_LOG_INFO, "End: VME_Terminate unRegSeiCallback OK");
    ops->pfnHookUnInit();
    VME_API_LOG(VME_LOG_INFO, "VME_Terminate Delete VME_ADHook_UnInit OK!");
    ops->pfnAudioDestroy();
    VME_API_LOG(VME_LOG_INFO, "VME_Terminate Delete Audio_Destory OK!");
    ops->pfnConfDestroy();
    VME_API_LOG(VME_LOG_INFO, "VME_Terminate Delete Conf_Destroy OK!");
    ops->pfnCodecClear();
    VME_API_LOG(VME_LOG_INFO, "VME_Terminate Delete VME_Codec_Mgr_Delete OK!");
    ops->pfnComplexityDestroy();
    ops->pfnHookChannelRelease(VME_MAX_CHANNELS, 0);
    VME_API_LOG(VME_LOG_INFO, "VME_Terminate Delete ADHook_ChannelClear OK!");
    VME_Notify_ClearCallBack();
    ops->pfnVqmDestroy();
    VME_Log_UnInit();
    VME_ClearEncryptCallback();
    ops->pfnNetstatDestroy();
    // The locks go last, after the channels and modules whose calls may take them.
    DeleteLock(g_channelDeleteLock);
    DeleteLock(g_playoutLock);
    VmeApiSetState(VME_STATE_NONE);
}

int32_t VME_Terminate(void)
{
    VME_API_LOG(VME_LOG_KEY_API, "--> VME_Terminate");
    std::lock_guard<std::recursive_mutex> guard(g_initMutex);
    // Terminating an engine that is not initialised counts as success and leaves the last error
    // alone.
    if (VmeApiState() == VME_STATE_NONE) {
        return 0;
    }
    // Other users remain, so their engine keeps running. A count of 1 falls through to the real
    // shutdown.
    if (g_initCounter >= 2) {
        g_initCounter--;
        VME_API_LOG(VME_LOG_KEY_API, "<-- VME_Terminate---InitCounter (%d)", static_cast<int>(g_initCounter));
        return 0;
    }
    VME_API_LOG(VME_LOG_KEY_API, "!!VME Voice Engine Terminate , Bye!!");
    VME_Uninit();
    g_initCounter = 0;
    VME_Log_SetStatus(0);
    VmeApiSetError(VME_ERR_OK);
    return 0;
}
