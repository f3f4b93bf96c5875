// The log settings of a running engine: VME_V_Engine_SetParams and
// GetInitParams, the last error message and the log-encryption hook.
#include <string.h>
#include <unistd.h>

#include <new>

#include "video_engine/api/vme_v_engine_state.h"
#include "video_engine/api/vme_v_log_files.h"
#include "video_engine/api/vme_v_trace_observers.h"
#include "video_engine/api/vme_video_util.h"

using vme_engine::TraceFxnIn;
using vme_engine::TraceFxnOut;

namespace {

// Reads and changes the log settings while the engine runs. VME_V_Engine_SetParams checks the
// caller's record and its log directory without the engine mutex, then takes the mutex to store
// the settings, make sure a trace callback is registered and set the trace filter.
// VME_V_Engine_GetInitParams goes the other way and builds a record from the log settings and the
// engine block. The last two functions neither take the engine mutex nor test the init flag.
constexpr char kFiveValues[] =
    "%-37s%d\r\n                %-37s%d\r\n                %-37s%d\r\n                %-37s%d\r\n"
    "                %-37s%d";

void TraceFiveValues(void (*out)(int, const char *, ...), const VME_V_ENGINE_INIT_PARAMS &record)
{
    out(1, kFiveValues, "bEnableOnlineDebug", static_cast<int>(record.bEnableOnlineDebug), "eLogLevel",
        static_cast<int>(record.eLogLevel), "uiCpuLoadOptimization", static_cast<int>(record.uiCpuLoadOptimization),
        "uiCpuLoadThreshold", static_cast<int>(record.uiCpuLoadThreshold), "uiLogSize",
        static_cast<int>(record.uiLogSize));
}

// strncmp stops at VME_V_LOG_PATH_LEN, so a caller's path without a terminator is not read past
// that length.
bool SameLogSettings(const VME_V_ENGINE_INIT_PARAMS &record)
{
    char stored[VME_V_LOG_PATH_LEN];
    VmeVLogDirectory(stored);
    return strncmp(stored, record.szLogPath, VME_V_LOG_PATH_LEN) == 0 &&
           VmeVLogLevel() == static_cast<uint32_t>(record.eLogLevel) && VmeVRawLogSize() == record.uiLogSize;
}

}  // namespace

uint32_t VME_V_Engine_SetParams(const VME_V_ENGINE_INIT_PARAMS *pstInitParams)
{
    VME_V_ENGINE_INIT_PARAMS working;
    memset(&working, 0, sizeof(working));
    if (VmeVCheckInited() != 0) {
        return VME_V_ERR_NOT_INITED;
    }
    TraceFxnIn("VME_V_Engine_SetParams");
    if (pstInitParams == nullptr) {
        VME_V_API_ERROR("pstInitParams is NULL!");
        return VME_V_ERR_INVALID_PARAM;
    }
    TraceFiveValues(vme_engine::TraceIn, *pstInitParams);
    working = *pstInitParams;
    // Ends a path that fills the whole array inside it; only the copy is changed, as the caller's
    // record is const.
    working.szLogPath[VME_V_LOG_PATH_LEN - 1] = '\0';
    char canonical[256] = {0};
    if (checkPath(canonical, VME_V_LOG_PATH_LEN, working.szLogPath) != 0) {
        VME_V_API_ERROR("checkPath(CANONICAL_FILEPATH) failed");
        return VME_V_ERR_INVALID_PARAM;
    }
    // A directory that is missing or unreadable is refused here, before any setting has changed.
    if (access(canonical, R_OK) != 0) {
        return VME_V_ERR_INVALID_PARAM;
    }
    // The engine mutex keeps an exit from tearing the observers and files
    // down while they are replaced here.
    std::unique_lock<std::mutex> lock;
    if (VmeVLockInited(lock) != 0) {
        return VME_V_ERR_NOT_INITED;
    }
    // These two are stored ahead of the comparison, so they take effect even when directory, level
    // and size match and SetInitParam is skipped.
    VmeVSetGivenLogLevel(static_cast<uint32_t>(pstInitParams->eLogLevel));
    VmeVSetAutoTestLog(pstInitParams->bEnableAutoTestLog);
    if (SameLogSettings(*pstInitParams)) {
        VME_V_API_ERROR("isSameDirectory");
    } else {
        SetInitParam(&working);
    }
    VmeVEngineBlock &engine = VmeVEngine();
    // The callback made by VME_V_Engine_Init is reused, and a new one is made only when the block
    // has none. Either way it is registered again below.
    if (engine.traceCallback == nullptr) {
        engine.traceCallback = new (std::nothrow) TraceCallbackImpl(VME_V_TraceToLogFile);
        if (engine.traceCallback == nullptr) {
            VME_V_API_ERROR("Register internal trace callback failed!");
            return VME_V_ERR_NO_MEMORY;
        }
    }
    const int32_t installed = vme_engine::VideoEngine::SetTraceCallback(engine.traceCallback);
    if (installed != 0) {
        VME_V_API_ERROR("Register internal trace callback failed!");
        return static_cast<uint32_t>(installed);
    }
    // Comes after SetInitParam, so the filter takes the level that holds once the record is
    // applied.
    vme_engine::VideoEngine::SetTraceFilter(VmeVLogLevel());
    lock.unlock();
    TraceFxnOut("VME_V_Engine_SetParams");
    return 0;
}

uint32_t VME_V_Engine_GetInitParams(VME_V_ENGINE_INIT_PARAMS *pstInitParams)
{
    std::unique_lock<std::mutex> lock;
    const uint32_t entered =
        VmeVEnterWithArgument(lock, "VME_V_Engine_GetInitParams", pstInitParams, "pstInitParams is NULL");
    if (entered != 0) {
        return entered;
    }
    const uint32_t given = VmeVGivenLogLevel();
    const VmeVEngineBlock &engine = VmeVEngine();
    // Levels 0 to 4 are reported as given and anything above as 3: a given 4 comes back as 4, a
    // given 5 as 3.
    pstInitParams->eLogLevel = given < 5 ? given : 3;
    pstInitParams->uiLogSize = VmeVLogBudgetSum();
    pstInitParams->bEnableOnlineDebug = engine.onlineDebug;
    pstInitParams->uiCpuLoadOptimization = engine.cpuLoadOptimization;
    pstInitParams->uiCpuLoadThreshold = engine.cpuLoadThreshold;
    VmeVLogDirectory(pstInitParams->szLogPath);
    TraceFiveValues(vme_engine::TraceOut, *pstInitParams);
    lock.unlock();
    TraceFxnOut("VME_V_Engine_GetInitParams");
    return 0;
}

uint32_t VME_V_DFX_GetLastErrorMsg(char *pszMsg, uint32_t uiLength)
{
    // VmeVCopyLastErrorMsg is told no length, so a buffer shorter than VME_V_LAST_ERROR_MSG_LEN is
    // refused rather than filled in part.
    if (uiLength < VME_V_LAST_ERROR_MSG_LEN) {
        VME_V_API_ERROR("uiLength(%u) < %d!", uiLength, VME_V_LAST_ERROR_MSG_LEN);
        return VME_V_ERR_INVALID_PARAM;
    }
    if (pszMsg == nullptr) {
        VME_V_API_ERROR("pszMsg is NULL");
        return VME_V_ERR_INVALID_PARAM;
    }
    VmeVCopyLastErrorMsg(pszMsg);
    return 0;
}

uint32_t VME_V_Engine_SetLogEncryptCallback(void *pvUser, VME_V_LOG_ENCRYPT_CALLBACK pfnEncrypt)
{
    // A real start runs VmeVClearLogEncryptFunction, so this call belongs after VME_V_Engine_Init,
    // not before it.
    VmeVSetLogEncryptHook(pvUser, pfnEncrypt);
    TraceFxnOut("VME_V_Engine_SetLogEncryptCallback");
    return 0;
}
