// Engine-wide settings and queries: version, net-adapt and camera modes,
// application state, optimal flow, the image-processing side's algorithm
// calls, external codec engines and the calls of other platforms.
#include <stdio.h>
#include <string.h>

#include <atomic>

#include "video_engine/api/vme_v_engine_state.h"
#include "video_engine/api/vme_v_settings.h"
#include "video_engine/api/vme_v_version.h"
#include "video_engine/common/metal_device.h"

using vme_engine::TraceFxnIn;
using vme_engine::TraceFxnOut;
using vme_engine::TraceIn;
using vme_engine::TraceOut;

namespace {

// Atomic because VME_V_Engine_SetCameraMode and VmeVCameraMode both work without the engine mutex.
std::atomic<int32_t> g_cameraMode{0};

}  // namespace

// Adjacent string literals are joined at compile time, so the result lives as long as the program
// and must not be freed. The stamp is the moment this source was compiled: a partial build that
// leaves it alone keeps the old date and time.
const char *VmeVBuildStamp()
{
    return __DATE__ ", " __TIME__;
}

const char *VmeVBuildDate()
{
    return __DATE__;
}

const char *VmeVBuildTime()
{
    return __TIME__;
}

int32_t VmeVCameraMode()
{
    return g_cameraMode.load();
}

// Asks the GPU device each time instead of keeping a copy here, so it cannot disagree with what
// VME_V_Engine_SetOptimalFlowEnable last stored there.
uint32_t VmeVOptimalFlowEnabled()
{
    return vme_engine::MetalDevice::Instance().GetOptimalFlowEnable();
}

// Needs neither an initialised engine nor its mutex, since it works only on constants and the
// caller's buffer. The application can ask for the version at any time.
uint32_t VME_V_Engine_GetVersion(char *pszVersion, uint32_t uiVersionLength)
{
    TraceFxnIn("VME_V_Engine_GetVersion");
    if (pszVersion == nullptr) {
        VME_V_API_ERROR("pszVersion is NULL!");
        return VME_V_ERR_INVALID_PARAM;
    }
    // The buffer must offer the full VME_V_VERSION_LEN however short the text is, because the copy
    // below writes that many bytes every time.
    if (uiVersionLength < VME_V_VERSION_LEN) {
        VME_V_API_ERROR("uiVersionLength[%d] is < %d!", static_cast<int>(uiVersionLength), VME_V_VERSION_LEN);
        return VME_V_ERR_INVALID_PARAM;
    }
    char version[VME_V_VERSION_LEN] = {0};
    // snprintf cuts a text that is too long and still terminates it. The limits of 20 do not
    // shorten anything: __DATE__ has 11 characters and __TIME__ has 8.
    snprintf(version, sizeof(version), "%s%s %.20s %.20s", kVmeVProductString, kVmeVVersionString, VmeVBuildDate(),
             VmeVBuildTime());
    // Built locally and then copied as a block, so the bytes after the text are the zeros of the
    // local array. The caller gets a fully defined buffer, and the last byte is set to the
    // terminator separately.
    memcpy(pszVersion, version, VME_V_VERSION_LEN - 1);
    pszVersion[VME_V_VERSION_LEN - 1] = '\0';
    TraceOut(1, "%-37s%s", "pszVersion", pszVersion);
    TraceFxnOut("VME_V_Engine_GetVersion");
    return 0;
}

uint32_t VME_V_Engine_SetNetAdaptMode(int32_t eNetAdaptMode)
{
    TraceFxnIn("VME_V_Engine_SetNetAdaptMode");
    TraceIn(1, "%-37s%d\r\n", "eNetAdaptMode", eNetAdaptMode);
    // Any value is stored unchecked, without the engine mutex and without asking whether the
    // engine is initialised. A mode can therefore be set before initialisation.
    VmeVNetAdaptMode().store(eNetAdaptMode);
    TraceFxnOut("VME_V_Engine_SetNetAdaptMode");
    return 0;
}

uint32_t VME_V_Engine_SetCameraMode(int32_t cameraMode)
{
    TraceFxnIn("VME_V_Engine_SetCameraMode");
    TraceIn(1, "%-37s%d\r\n", "cameraMode", cameraMode);
    // Like the net-adapt mode, the value is kept as given; this call does not itself notify a
    // camera. Readers see it at their next VmeVCameraMode.
    g_cameraMode.store(cameraMode);
    TraceFxnOut("VME_V_Engine_SetCameraMode");
    return 0;
}

uint32_t VME_V_Engine_SetAppState(uint32_t eAppState)
{
    // The parameter is unsigned, so the upper bound alone covers the range. The test precedes the
    // engine entry, which means a wrong state answers VME_V_ERR_INVALID_PARAM even when the engine
    // is not initialised.
    if (eAppState > VME_V_APPSTATE_BACKGROUND) {
        VME_V_API_ERROR("VME_V_APPSTATE_ACTIVE > eAppState or VME_V_APPSTATE_BACKGROUND < eAppState");
        return VME_V_ERR_INVALID_PARAM;
    }
    std::unique_lock<std::mutex> lock;
    if (VmeVEnter(lock, "VME_V_Engine_SetAppState") != 0) {
        return VME_V_ERR_NOT_INITED;
    }
    TraceIn(1, "%-37s%d\r\n", "eAppState", static_cast<int>(eAppState));
    const int32_t result = VmeVEngine().vieBase->SetAppState(static_cast<uint8_t>(eAppState & 0xFF));
    // The engine call is done and its result is held in a local, so the mutex is released before
    // the closing traces. Nothing after this line may touch engine state.
    lock.unlock();
    if (result != 0) {
        VME_V_API_ERROR("SetAppState failed!");
        return static_cast<uint32_t>(result);
    }
    TraceFxnOut("VME_V_Engine_SetAppState");
    return 0;
}

uint32_t VME_V_Engine_SetOptimalFlowEnable(uint32_t bEnableOptimalFlow)
{
    std::unique_lock<std::mutex> lock;
    if (VmeVEnter(lock, "VME_V_Engine_SetOptimalFlowEnable") != 0) {
        return VME_V_ERR_NOT_INITED;
    }
    TraceIn(1, "%-37s%d", "bEnableOptimalFlow", static_cast<int>(bEnableOptimalFlow));
    // The GPU device's switch is what the camera, the hardware decoder and
    // the renders read to choose between the pixel-buffer and memory flows.
    vme_engine::MetalDevice::Instance().SetOptimalFlowEnable(bEnableOptimalFlow != 0 ? 1U : 0U);
    lock.unlock();
    TraceFxnOut("VME_V_Engine_SetOptimalFlowEnable");
    return 0;
}

uint32_t VME_V_Engine_GetAlgoAbility(VME_V_ALGO_ABILITY *pstAlgoAbility)
{
    std::unique_lock<std::mutex> lock;
    // Null must be refused before the trace below reads the record. The engine test and the lock
    // come with the same call.
    const uint32_t entered =
        VmeVEnterWithArgument(lock, "VME_V_Engine_GetAlgoAbility", pstAlgoAbility, "pstAlgoAbility is NULL!");
    if (entered != 0) {
        return entered;
    }
    TraceIn(1, "%-37s%d", "uiAlgoMask", static_cast<int>(pstAlgoAbility->uiAlgoMask));
    // The image-processing side offers no algorithm: the record stays as it
    // came.
    TraceOut(1, "%-37s%d\r\n                %-37s%d\r\n                %-37s%d\r\n                %-37s%d",
             "uiAlgoMask", static_cast<int>(pstAlgoAbility->uiAlgoMask), "uiSuperResolutionAbilityMask",
             pstAlgoAbility->uiSuperResolutionAbilityMask, "uiBackgroundProcessAbilityMask",
             pstAlgoAbility->uiBackgroundProcessAbilityMask, "uiGestureControlAbilityMask",
             pstAlgoAbility->uiGestureControlAbilityMask);
    lock.unlock();
    TraceFxnOut("VME_V_Engine_GetAlgoAbility");
    return 0;
}

// Checks the engine and the pointer, traces the parameters and answers 0. No field of the record
// is stored, so its strings need not outlive the call.
uint32_t VME_V_Engine_AlgoInit(const VME_V_ALGO_INIT_PARAMS *pstAlgoInitParams)
{
    std::unique_lock<std::mutex> lock;
    const uint32_t entered =
        VmeVEnterWithArgument(lock, "VME_V_Engine_AlgoInit", pstAlgoInitParams, "pstAlgoInitParams is NULL.");
    if (entered != 0) {
        return entered;
    }
    // The directories are traced as addresses with %p and not as text, so a null path in the
    // record is not dereferenced here.
    TraceIn(1, "%-37s%u\r\n                %-37s%u\r\n                %-37s%p\r\n                %-37s%u",
            "uiAlgoMask", pstAlgoInitParams->uiAlgoMask, "uiSRAbilityMask", pstAlgoInitParams->uiSRAbilityMask,
            "pszSRModelDirectory", static_cast<const void *>(pstAlgoInitParams->pszSRModelDirectory),
            "uiMaxSupportSRCnt", pstAlgoInitParams->uiMaxSupportSRCnt);
    TraceIn(0, "%-37s%u\r\n                %-37s%p\r\n                %-37s%p\r\n                %-37s%p",
            "uiBPAbilityMask", pstAlgoInitParams->uiBPAbilityMask, "pszBPModelDirectory",
            static_cast<const void *>(pstAlgoInitParams->pszBPModelDirectory), "pszSegProcDirectory",
            static_cast<const void *>(pstAlgoInitParams->pszSegProcDirectory), "pszSegCoordDirectory",
            static_cast<const void *>(pstAlgoInitParams->pszSegCoordDirectory));
    // The resource loader of the image-processing side accepts any record.
    lock.unlock();
    TraceFxnOut("VME_V_Engine_AlgoInit");
    return 0;
}

// The mask is only traced. As VME_V_Engine_AlgoInit keeps nothing, there is nothing to release,
// and the call succeeds on an initialised engine without a matching init.
uint32_t VME_V_Engine_AlgoUninit(uint32_t uiAlgoMask)
{
    std::unique_lock<std::mutex> lock;
    if (VmeVEnter(lock, "VME_V_Engine_AlgoUninit") != 0) {
        return VME_V_ERR_NOT_INITED;
    }
    TraceIn(1, "%-37s%u", "uiAlgoMask", uiAlgoMask);
    lock.unlock();
    TraceFxnOut("VME_V_Engine_AlgoUninit");
    return 0;
}

// The pointer is tested for null and traced, but not stored. Ownership stays with the caller, who
// may release the object without calling VME_V_Engine_UnRegisterCodecEngine first.
uint32_t VME_V_Engine_RegisterCodecEngine(void *extCodecEngine)
{
    std::unique_lock<std::mutex> lock;
    const uint32_t entered =
        VmeVEnterWithArgument(lock, "VME_V_Engine_RegisterCodecEngine", extCodecEngine, "extCodecEngine is NULL");
    if (entered != 0) {
        return entered;
    }
    TraceIn(1, "%-37s%p", "extCodecEngine", extCodecEngine);
    // An external codec engine is accepted and not used.
    lock.unlock();
    TraceFxnOut("VME_V_Engine_RegisterCodecEngine");
    return 0;
}

// Holds the lock only for the entry check. It succeeds whether or not an engine was registered
// before, since registration leaves no state to undo.
uint32_t VME_V_Engine_UnRegisterCodecEngine(void)
{
    std::unique_lock<std::mutex> lock;
    if (VmeVEnter(lock, "VME_V_Engine_UnRegisterCodecEngine") != 0) {
        return VME_V_ERR_NOT_INITED;
    }
    lock.unlock();
    TraceFxnOut("VME_V_Engine_UnRegisterCodecEngine");
    return 0;
}

// Refused without entering the engine, so the answer does not depend on whether it is initialised.
// VME_V_Engine_SetAndroidObjects goes through the same helper and differs only in its message.
uint32_t VME_V_Engine_OpenLogcat(void)
{
    return VmeVRefuseUnsupported("Plaform is not surpport !");
}

// Unlike its two neighbours it does not use VmeVRefuseUnsupported; it traces the refusal itself
// and answers VME_V_ERR_INVALID_PARAM although it takes no parameter.
uint32_t VME_V_Engine_DetectPerformance(void)
{
    VME_V_API_ERROR("fuc not support");
    return VME_V_ERR_INVALID_PARAM;
}

uint32_t VME_V_Engine_SetAndroidObjects(void)
{
    return VmeVRefuseUnsupported("VME_VideoEngine_SetAndroidObjects is only support ANDROID !");
}
