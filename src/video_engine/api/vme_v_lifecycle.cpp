// The engine's life cycle: VME_V_Engine_Init, the exits, the init count and
// the light teardown that both the exits and a failed initialisation run.
#include <string.h>

#include <new>
#include <shared_mutex>

#include "video_engine/api/vme_v_dec_channel.h"
#include "video_engine/api/vme_v_engine_state.h"
#include "video_engine/api/vme_v_log_files.h"
#include "video_engine/api/vme_v_msg_observers.h"
#include "video_engine/api/vme_v_session_info.h"
#include "video_engine/api/vme_v_trace_observers.h"
#include "video_engine/api/vme_v_version.h"
#include "video_engine/api/vme_video_util.h"
#include "video_engine/capture/camera_capture_module.h"

using vme_engine::Trace;
using vme_engine::VideoEngine;

namespace {

// Whether this engine's start installed the camera layer (then its teardown
// takes it off again). Read and written under the engine mutex.
bool g_cameraLayerInstalled = false;

// Counts the starts and exits of one shared engine, builds it on the first start and tears it down
// when the count reaches zero. VME_V_Engine_Init holds the engine mutex while it zeroes the block,
// applies the log settings and has BuildEngine create the observers and interfaces; only then is
// the init flag raised. Both exits go through EngineExit, which lowers the count and runs
// VideoEngine_Exit_Light_Internal at zero. A failed start runs the same teardown through InitFail,
// which copes with a half-built engine because whatever was not reached is still null.
constexpr char kInitFormat[] =
    "%-37s%d\r\n                %-37s%d\r\n                %-37s%d\r\n                %-37s%d\r\n"
    "                %-37s%d\r\n                %-37s%d";

void TraceInitValues(void (*out)(int, const char *, ...), const VME_V_ENGINE_INIT_PARAMS &record)
{
    out(1, kInitFormat, "bEnableOnlineDebug", static_cast<int>(record.bEnableOnlineDebug), "eLogLevel",
        static_cast<int>(record.eLogLevel), "uiCpuLoadOptimization", static_cast<int>(record.uiCpuLoadOptimization),
        "uiCpuLoadThreshold", static_cast<int>(record.uiCpuLoadThreshold), "uiLogSize",
        static_cast<int>(record.uiLogSize), "bEnableAutoTestLog", static_cast<int>(record.bEnableAutoTestLog));
}

// Runs one channel operation of the teardown; an empty entry fails.
uint32_t RunOp(uint32_t (*op)(void *), void *handle)
{
    return op != nullptr ? op(handle) : VME_V_ERR_FAILED;
}

// An empty entry counts as not started, so the teardown then skips the stop and goes on to the
// delete.
bool IsStarted(uint32_t (*started)(void *), void *handle)
{
    return started != nullptr && started(handle) != 0;
}

// Takes the pointer by reference so that the block's own field is cleared, which turns a repeated
// release into a no-op. Fields still null after a start that failed early are passed over.
template <typename Interface>
void ReleaseInterface(Interface *&pointer)
{
    if (pointer != nullptr) {
        pointer->Release();
        pointer = nullptr;
    }
}

// The teardown runs this twice, before the interfaces go and after the engine is deleted; clearing
// the pointer keeps the camera observer from being released a second time.
void ReleaseCameraObserver(VmeVEngineBlock &engine)
{
    VmeVReleaseEngineObservers();
    if (engine.cameraChangeObserver != nullptr) {
        const VmeVChannelOps &ops = VmeVChannelOpsTable();
        if (ops.cameraChangeRelease != nullptr) {
            ops.cameraChangeRelease(engine.cameraChangeObserver);
        }
        engine.cameraChangeObserver = nullptr;
    }
}

// Deletes every occupied slot of a table; the delete empties its slot.
void DeleteSlots(void **slots, int32_t count, uint32_t (*remove)(void *), const char *message, uint32_t &result,
                 bool &lastFailed, bool keepCode)
{
    for (int32_t index = 0; index < count; ++index) {
        void *handle = slots[index];
        if (handle == nullptr) {
            continue;
        }
        const uint32_t code = RunOp(remove, handle);
        lastFailed = code != 0;
        if (code != 0) {
            VME_V_API_ERROR(message, index, handle);
            // With keepCode, which the encoder table uses, a delete that returns 7 makes result 7;
            // without it result becomes VME_V_ERR_FAILED. A later failure replaces either one,
            // while a later success leaves it alone.
            result = keepCode ? code : VME_V_ERR_FAILED;
        }
    }
}

// The global release joins the threads of process-wide helpers, which may
// call back into the engine's API: it runs after the engine mutex is let go.
uint32_t InitFail(const char *message, std::unique_lock<std::mutex> &lock)
{
    VME_V_API_ERROR("%s", message);
    // The flag is not raised yet on this path, so without true the teardown would refuse and
    // release nothing of what was built.
    VideoEngine_Exit_Light_Internal(true);
    lock.unlock();
    vme_engine::VideoEngineGlobalRelease();
    return VME_V_ERR_FAILED;
}

// Steps 11 to 19 of the initialisation: observers, the engine and its
// interfaces. A non-null message names the failed step.
const char *BuildEngine(VmeVEngineBlock &engine, const VME_V_ENGINE_INIT_PARAMS &caller,
                        const char *traceFolder)
{
    engine.traceCallback = new (std::nothrow) TraceCallbackImpl(VME_V_TraceToLogFile);
    if (engine.traceCallback == nullptr || VideoEngine::SetTraceCallback(engine.traceCallback) != 0) {
        return "Register internal trace callback failed!";
    }
    VideoEngine::SetTraceFilter(VmeVLogLevel());
    vme_engine::TraceFxnIn("VME_V_Engine_Init");
    TraceInitValues(vme_engine::TraceIn, caller);

    engine.videoEngine = VideoEngine::Create();
    if (engine.videoEngine == nullptr) {
        return "VideoEngine::Create() failed!";
    }
    VideoEngine::SetTraceFile(traceFolder);
    engine.vieBase = vme_engine::ViEBase::GetInterface(engine.videoEngine);
    if (engine.vieBase == nullptr || engine.vieBase->Init() != 0) {
        return "ViEBase::GetInterface() failed!";
    }
    // Each pointer goes into the block before it is tested, so a return part-way leaves the
    // earlier ones where the teardown finds them. vieEncryption is not fetched in this function
    // and stays null from the zeroed block.
    if ((engine.vieCapture = vme_engine::ViECapture::GetInterface(engine.videoEngine)) == nullptr) {
        return "ViECapture::GetInterface() failed!";
    }
    if ((engine.vieRtpRtcp = vme_engine::ViERTP_RTCP::GetInterface(engine.videoEngine)) == nullptr) {
        return "ViERTP_RTCP::GetInterface() failed!";
    }
    if ((engine.vieRender = vme_engine::ViERender::GetInterface(engine.videoEngine)) == nullptr) {
        return "ViERender::GetInterface() failed!";
    }
    if ((engine.vieCodec = vme_engine::ViECodec::GetInterface(engine.videoEngine)) == nullptr) {
        return "ViECodec::GetInterface() failed!";
    }
    if ((engine.vieImageProcess = vme_engine::ViEImageProcess::GetInterface(engine.videoEngine)) == nullptr) {
        return "ViEImageProcess::GetInterface() failed!";
    }
    if ((engine.vieNetwork = vme_engine::ViENetwork::GetInterface(engine.videoEngine)) == nullptr) {
        return "ViENetwork::GetInterface() failed!";
    }
    if ((engine.vieFile = vme_engine::ViEFile::GetInterface(engine.videoEngine)) == nullptr) {
        return "ViEFile::GetInterface() failed!";
    }
    engine.bweChangedCallback = new (std::nothrow) BWEChangedCallbackImpl();
    // This observer is optional: without memory for it, or when its registration is refused, the
    // start goes on, whereas a failure of the trace observers below ends it.
    if (engine.bweChangedCallback != nullptr) {
        (void)engine.vieBase->RegisterBWEChangedCallback(engine.bweChangedCallback);
    }
    engine.traceReportCallback = new (std::nothrow) TraceReportCallbackImpl();
    if (engine.traceReportCallback == nullptr) {
        return "Malloc memory for TraceReportCallbackImpl failed!";
    }
    if (VideoEngine::SetTraceReportCallback(engine.traceReportCallback) != 0) {
        return "Register TraceReportCallback failed!";
    }
    engine.traceKeyLogCallback = new (std::nothrow) TraceKeyLogCBImpl();
    if (engine.traceKeyLogCallback == nullptr) {
        return "Malloc memory for TraceKeyLogCBImpl failed!";
    }
    if (VideoEngine::SetTraceKeyLogCB(engine.traceKeyLogCallback) != 0) {
        return "Register TraceKeyLogCBImpl failed!";
    }
    return nullptr;
}

void StartRtpStack()
{
    VME_V_MODULE_TRACE(vme_engine::kTraceWarning | vme_engine::kTraceKeyLogFlag, "VME_VrtpConnection_Init begin");
    // A failure is traced and nothing more: the init flag is already up and VME_V_Engine_Init
    // still returns 0.
    if (vme_engine::ViEConnection::Init() != 0) {
        VME_V_MODULE_TRACE(vme_engine::kTraceError | vme_engine::kTraceKeyLogFlag, "VrtpConnection_Init failed");
    }
    VME_V_MODULE_TRACE(vme_engine::kTraceWarning | vme_engine::kTraceKeyLogFlag, "VME_VrtpConnection_Init over");
}

uint32_t EngineExit(const char *name, bool globalRelease)
{
    std::unique_lock<std::mutex> lock;
    // Besides the init check this waits for calls that have let the mutex go, so the teardown does
    // not start while one of them is out.
    if (VmeVLockInited(lock) != 0) {
        return VME_V_ERR_NOT_INITED;
    }
    vme_engine::TraceFxnIn(name);
    std::atomic<int32_t> &count = VmeVInitCount();
    // Three starts need three exits: the count goes from 3 to 2, 1 and 0, and only the last exit
    // takes the engine down. The test keeps the count from going below zero.
    if (count.load() > 0) {
        --count;
    }
    const int32_t left = count.load();
    vme_engine::TraceOut(1, "%-37s%d", "iReferenceCount", left);
    if (left > 0) {
        return 0;
    }
    const uint32_t result = VideoEngine_Exit_Light_Internal();
    lock.unlock();
    // After the engine mutex is let go (see InitFail).
    if (globalRelease) {
        vme_engine::VideoEngineGlobalRelease();
    }
    vme_engine::TraceFxnOut(name);
    return result;
}

}  // namespace

uint32_t VME_V_Engine_Init(const VME_V_ENGINE_INIT_PARAMS *pstInitParams)
{
    if (pstInitParams == nullptr) {
        return VME_V_ERR_INVALID_PARAM;
    }
    // Taken directly, since VmeVLockInited refuses while the flag is down. Holding it through the
    // whole build makes a second thread's start wait, then find the flag up and only add to the
    // count.
    std::unique_lock<std::mutex> lock(VmeVEngineMutex());
    ++VmeVInitCount();
    // A running engine keeps its settings: the new record is not looked at beyond the null test,
    // and changes to the log settings go through VME_V_Engine_SetParams.
    if (VmeVEngineInited().load() != 0) {
        return 0;
    }
    VME_V_ENGINE_INIT_PARAMS working = *pstInitParams;
    working.szLogPath[VME_V_LOG_PATH_LEN - 1] = '\0';
    char canonical[256] = {0};
    const char *traceFolder = canonical;
    if (checkPath(canonical, VME_V_LOG_PATH_LEN, working.szLogPath) != 0) {
        VME_V_API_ERROR("checkPath(CANONICAL_FILEPATH) failed");
        // A path that checkPath refuses does not stop the start, as it does in
        // VME_V_Engine_SetParams; the trace folder falls back to the terminated copy.
        traceFolder = working.szLogPath;
    }
    VmeVEngineBlock &engine = VmeVEngine();
    {
        // Received packets read the decoder table without the engine mutex.
        const std::lock_guard<std::shared_mutex> table(VmeVDecoderTableLock());
        memset(&engine, 0, sizeof(engine));
    }
    VmeVSetAutoTestLog(working.bEnableAutoTestLog);
    VmeVClearLogEncryptFunction();
    VmeVSetGivenLogLevel(static_cast<uint32_t>(working.eLogLevel));
    Trace::CreateTrace();
    SetInitParam(&working);
    // The engine lists and opens the platform's cameras itself, as it does
    // on a phone; a device list or capture module a test or tool installed
    // before the start is kept.
    g_cameraLayerInstalled = vme_engine::videocapturemodule::InstallCameraCaptureUnlessInstalled();

    const char *failure = BuildEngine(engine, *pstInitParams, traceFolder);
    if (failure != nullptr) {
        return InitFail(failure, lock);
    }
    FreeSessionInfo();
    // Raised only now, with the interfaces and observers in place, because from here on the
    // unlocked test in VmeVCheckInited lets other calls through to the mutex.
    VmeVEngineInited().store(1);
    TraceInitValues(vme_engine::TraceConf, working);
    vme_engine::TraceConf(1, "%-37s%s %s %s", "OS and version", kVmeVProductString, kVmeVVersionString,
                          VmeVBuildStamp());
    StartRtpStack();
    lock.unlock();
    vme_engine::TraceFxnOut("VME_V_Engine_Init");
    return 0;
}

uint32_t VME_V_Engine_Exit(void)
{
    return EngineExit("VME_V_Engine_Exit", true);
}

uint32_t VME_V_Engine_Exit_Light(void)
{
    // Same count and teardown as VME_V_Engine_Exit, but VideoEngineGlobalRelease is left out, so
    // what that call would release stays.
    return EngineExit("VME_V_Engine_Exit_Light", false);
}

// Reads the atomic count without the mutex or an init check, so it also answers 0 before the first
// start.
uint32_t VME_V_Engine_GetInitCount(int32_t *piCount)
{
    if (piCount == nullptr) {
        VME_V_API_ERROR("VME_V_Engine_GetCountOfInit---INVALID PARAM:piCount:%p", static_cast<void *>(piCount));
        return VME_V_ERR_INVALID_PARAM;
    }
    vme_engine::TraceFxnIn("VME_V_Engine_GetInitCount");
    vme_engine::TraceIn(1, "%-37s%p", "piCount", static_cast<void *>(piCount));
    *piCount = VmeVInitCount().load();
    vme_engine::TraceOut(1, "%-37s%d", "piCount", *piCount);
    vme_engine::TraceFxnOut("VME_V_Engine_GetInitCount");
    return 0;
}

uint32_t VideoEngine_Exit_Light_Internal(bool skipInitCheck)
{
    if (!skipInitCheck && VmeVEngineInited().load() == 0) {
        VME_V_API_ERROR("VME Video Engine is not inited!");
        return VME_V_ERR_NOT_INITED;
    }
    VmeVEngineBlock &engine = VmeVEngine();
    const VmeVChannelOps &ops = VmeVChannelOpsTable();
    uint32_t result = 0;
    bool lastFailed = false;

    // Channels go in stages: captures are deleted, started decoders and then started encoders are
    // stopped, and only after that are decoders, encoders and renders deleted. A failed step is
    // noted in result and the loop carries on with the next slot, so one failing channel does not
    // keep the rest of the engine from being released.
    DeleteSlots(engine.captureSlots, kVmeVCaptureSlots, ops.captureDelete,
                "Delete capture channel failed, ChannelID=%d, handle=%p!", result, lastFailed, false);
    for (int32_t index = 0; index < kVmeVDecoderSlots; ++index) {
        void *handle = engine.decoderSlots[index];
        if (handle == nullptr || !IsStarted(ops.decoderStarted, handle)) {
            continue;
        }
        // The session is handed over while the decoder is still started. An empty entry is passed
        // over silently here, while for the encoders below RunOp turns it into a traced failure.
        if (ops.insertRecvSession != nullptr) {
            (void)ops.insertRecvSession(handle);
        }
        lastFailed = RunOp(ops.decoderStop, handle) != 0;
        if (lastFailed) {
            VME_V_API_ERROR("DecoderChannel_Stop_Internal failed, ChannelID=%d, handle=%p!", index, handle);
            result = VME_V_ERR_FAILED;
        }
    }
    for (int32_t index = 0; index < kVmeVEncoderSlots; ++index) {
        void *handle = engine.encoderSlots[index];
        if (handle == nullptr || !IsStarted(ops.encoderStarted, handle)) {
            continue;
        }
        // The session record is bookkeeping: its failure is traced and does
        // not make the teardown fail.
        if (RunOp(ops.insertSendSession, handle) != 0) {
            VME_V_API_ERROR("InsertSendSessionInfo err ChannelID=%d, handle=%p!", index, handle);
        }
        lastFailed = RunOp(ops.encoderStop, handle) != 0;
        if (lastFailed) {
            VME_V_API_ERROR("EncoderChannel_Stop_Internal failed, ChannelID=%d, handle=%p!", index, handle);
            result = VME_V_ERR_FAILED;
        }
    }
    DeleteSlots(engine.decoderSlots, kVmeVDecoderSlots, ops.decoderDelete,
                "Delete decoder channel failed, ChannelID=%d, handle=%p!", result, lastFailed, false);
    DeleteSlots(engine.encoderSlots, kVmeVEncoderSlots, ops.encoderDelete,
                "Delete encoder channel failed, ChannelID=%d, handle=%p!", result, lastFailed, true);
    DeleteSlots(engine.renderSlots, kVmeVRenderSlots, ops.renderDelete,
                "Delete Render channel failed, ChannelID=%d, handle=%p!", result, lastFailed, false);
    ReleaseCameraObserver(engine);

    // The interfaces were obtained from videoEngine, so they are given back before it is deleted;
    // vieBase, the first obtained, goes last.
    ReleaseInterface(engine.vieCapture);
    ReleaseInterface(engine.vieRtpRtcp);
    ReleaseInterface(engine.vieRender);
    ReleaseInterface(engine.vieCodec);
    ReleaseInterface(engine.vieImageProcess);
    ReleaseInterface(engine.vieNetwork);
    ReleaseInterface(engine.vieFile);
    if (engine.vieEncryption != nullptr) {
        (void)DeinitSrtp();
        ReleaseInterface(engine.vieEncryption);
    }
    ReleaseInterface(engine.vieBase);
    VME_V_API_INFO("--> VME_VideoEngine exit OK");
    // A refused delete is traced and makes result VME_V_ERR_FAILED, but the teardown goes on, as
    // the observers and log files below still have to be released.
    if (engine.videoEngine != nullptr && !VideoEngine::Delete(engine.videoEngine)) {
        VME_V_API_ERROR("VideoEngine::Delete() failed!");
        result = VME_V_ERR_FAILED;
    }
    ReleaseCameraObserver(engine);
    if (lastFailed) {
        VME_V_API_INFO("VME_VideoEngine exit failed!");
    }
    FreeSessionInfo();
    // Unregistered before the delete, so that no trace line is sent to a freed object. The trace
    // report and key log observers below follow the same order.
    if (engine.traceCallback != nullptr) {
        VideoEngine::SetTraceCallback(nullptr);
        delete engine.traceCallback;
        engine.traceCallback = nullptr;
    }
    // Nothing is deregistered from vieBase here, because that interface has been released by now;
    // only the callback held by the observer is cleared.
    if (engine.bweChangedCallback != nullptr) {
        engine.bweChangedCallback->SetCallback(nullptr, 0);
        delete engine.bweChangedCallback;
        engine.bweChangedCallback = nullptr;
    }
    if (engine.traceReportCallback != nullptr) {
        VideoEngine::SetTraceReportCallback(nullptr);
        engine.traceReportCallback->SetCallback(nullptr);
        delete engine.traceReportCallback;
        engine.traceReportCallback = nullptr;
    }
    if (engine.traceKeyLogCallback != nullptr) {
        VideoEngine::SetTraceKeyLogCB(nullptr);
        engine.traceKeyLogCallback->SetCallback(nullptr);
        delete engine.traceKeyLogCallback;
        engine.traceKeyLogCallback = nullptr;
    }
    // Comes after the trace callback is removed, since that callback was built on
    // VME_V_TraceToLogFile and would otherwise still be writing.
    VME_V_CloseLogFiles();
    Trace::ReturnTrace();
    if (g_cameraLayerInstalled) {
        vme_engine::videocapturemodule::RemoveCameraCapture();
        g_cameraLayerInstalled = false;
    }
    // Lowered last, with the mutex still held: a call that passed the unlocked test and is waiting
    // for the mutex then reads 0 in the second test of VmeVLockInited and is refused.
    VmeVEngineInited().store(0);
    return result;
}
