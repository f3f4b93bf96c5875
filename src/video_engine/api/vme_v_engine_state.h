// The video API's process-wide engine state: the engine and callback
// mutexes, the init flag and count, the engine block (handle slot tables,
// interface pointers, observers) and what every API function shares (the
// init check under the engine mutex, error lines).
#ifndef DODADA_VIDEO_ENGINE_API_VME_V_ENGINE_STATE_H
#define DODADA_VIDEO_ENGINE_API_VME_V_ENGINE_STATE_H

#include <stdint.h>

#include <atomic>
#include <mutex>

#include "video_engine/api/vme_v_api.h"
#include "video_engine/common/trace.h"
#include "video_engine/common/vme_v_net_adapt_mode.h"
#include "video_engine/core/video_engine.h"

class TraceCallbackImpl;
class TraceReportCallbackImpl;
class TraceKeyLogCBImpl;
class BWEChangedCallbackImpl;

constexpr int32_t kVmeVCaptureSlots = 3;
constexpr int32_t kVmeVEncoderSlots = 32;
constexpr int32_t kVmeVDecoderSlots = 31;
constexpr int32_t kVmeVRenderSlots = 18;
constexpr int32_t kVmeVMaxCodecs = 9;

// Magic words of the handle records.
constexpr uint32_t kVmeVEncoderMagic = 0x40404040;
constexpr uint32_t kVmeVDecoderMagic = 0x50505050;
constexpr uint32_t kVmeVCaptureMagic = 0x20202020;
constexpr uint32_t kVmeVRenderMagic = 0x30303030;

// Zeroed as a whole by every real initialisation.
struct VmeVEngineBlock {
    void *captureSlots[kVmeVCaptureSlots];
    void *encoderSlots[kVmeVEncoderSlots];
    void *decoderSlots[kVmeVDecoderSlots];
    void *renderSlots[kVmeVRenderSlots];
    uint32_t codecCount;
    uint32_t codecListIds[kVmeVMaxCodecs];
    uint32_t onlineDebug;
    uint32_t cpuLoadOptimization;
    uint32_t cpuLoadThreshold;
    vme_engine::VideoEngine *videoEngine;
    vme_engine::ViEBase *vieBase;
    vme_engine::ViECapture *vieCapture;
    vme_engine::ViERTP_RTCP *vieRtpRtcp;
    vme_engine::ViERender *vieRender;
    vme_engine::ViECodec *vieCodec;
    vme_engine::ViEImageProcess *vieImageProcess;
    vme_engine::ViENetwork *vieNetwork;
    vme_engine::ViEFile *vieFile;
    vme_engine::ViEEncryption *vieEncryption;
    TraceCallbackImpl *traceCallback;
    TraceReportCallbackImpl *traceReportCallback;
    TraceKeyLogCBImpl *traceKeyLogCallback;
    BWEChangedCallbackImpl *bweChangedCallback;
    // The camera-change observer (deleted through cameraChangeRelease).
    void *cameraChangeObserver;
};

VmeVEngineBlock &VmeVEngine();
// Held for the body of every API call that touches engine state.
std::mutex &VmeVEngineMutex();
// Guards the message callback and every write into the log files.
std::mutex &VmeVCallbackMutex();

// The init flag and count (read without the engine mutex by the fast
// refusal and by VME_V_Engine_GetInitCount).
std::atomic<uint32_t> &VmeVEngineInited();
std::atomic<int32_t> &VmeVInitCount();
// The net-adapt mode, VmeVNetAdaptMode(), is in common/ for the folders
// below the API that read it.

// The two-step init check of the API frame: 0 with lock holding the engine
// mutex, or VME_V_ERR_NOT_INITED after the "not inited" error line.
uint32_t VmeVLockInited(std::unique_lock<std::mutex> &lock);
// The unlocked step alone.
uint32_t VmeVCheckInited();

// An API call that waits on a connection lets the engine mutex go for the
// wait: the connection's thread may be inside the application's send
// function, and that function may call back into the engine, so waiting
// with the mutex held could never end. (A received packet itself takes only
// its decoder's receive lock, see vme_v_dec_channel.h.) While such a call
// is out, every call entering through VmeVLockInited waits for it to come
// back, so handles, channels and the engine itself stay as they are; only
// the paths that take the mutex directly run meanwhile. Leave: lock is let go; Return: lock is
// taken back and the waiting calls may go on.
void VmeVLeaveEngineLock(std::unique_lock<std::mutex> &lock);
void VmeVReturnToEngineLock(std::unique_lock<std::mutex> &lock);

// Runs work (which must not enter the API) outside the engine mutex, as
// above; lock holds the mutex again on return.
template <typename Work>
auto VmeVOutsideEngineLock(std::unique_lock<std::mutex> &lock, Work &&work) -> decltype(work())
{
    struct Back {
        std::unique_lock<std::mutex> &held;
        ~Back() { VmeVReturnToEngineLock(held); }
    };
    VmeVLeaveEngineLock(lock);
    const Back back{lock};
    return work();
}

#define VME_V_API_ERROR(...) VME_TRACE(::vme_engine::kTraceApi, ::vme_engine::kTraceError, 0, __VA_ARGS__)
#define VME_V_API_INFO(...) VME_TRACE(::vme_engine::kTraceApi, ::vme_engine::kTraceInfo, 0, __VA_ARGS__)
#define VME_V_MODULE_TRACE(level, ...) VME_TRACE(::vme_engine::kTraceModule, (level), 0, __VA_ARGS__)

// The handle check of a channel kind, the handle never read: 0 while it
// stands in its slot table; VME_V_ERR_NOT_INITED, or VME_V_ERR_INVALID_HANDLE
// for a null handle or one not in the table, each with its error line
// (tag "Dfx_0_Bs_Cap", name "hCapHandle", kind "capture").
uint32_t VmeVFindHandle(void *const *slots, int32_t size, const void *handle, const char *tag, const char *name,
                        const char *kind);

// The frame of an entry: init check, engine mutex (held in lock on
// success), entry banner; 0 or VME_V_ERR_NOT_INITED.
uint32_t VmeVEnter(std::unique_lock<std::mutex> &lock, const char *function);
// The same after the refusal of a null argument (VME_V_ERR_INVALID_PARAM,
// with nullLine); 0 or the code.
uint32_t VmeVEnterWithArgument(std::unique_lock<std::mutex> &lock, const char *function, const void *argument,
                               const char *nullLine);

// The frame of a function on one handle (enter: the kind's, as
// VmeVEnterDecoder) after the refusal of a null argument
// (VME_V_ERR_INVALID_PARAM, with nullLine); 0 or the code.
uint32_t VmeVEnterWithArgument(uint32_t (*enter)(std::unique_lock<std::mutex> &, const char *, void *),
                               std::unique_lock<std::mutex> &lock, const char *function, void *handle,
                               const void *argument, const char *nullLine);

// The frame of a function on one handle: init check, engine mutex (held in
// lock on success), entry banner, the handle's argument line under name,
// then the kind's handle check; 0 or the code.
uint32_t VmeVEnterHandle(std::unique_lock<std::mutex> &lock, const char *function, const char *name, void *handle,
                         uint32_t (*check)(const void *));
// The same frame without the handle check, for the deletes (whose internal
// delete checks the handle itself): 0 or VME_V_ERR_NOT_INITED.
uint32_t VmeVEnterUnchecked(std::unique_lock<std::mutex> &lock, const char *function, const char *name, void *handle);

// The frame of a channel creation (encoder or decoder): the out pointer
// (named outName) must be set and the channel's data type (typeName) one of
// the three, each refusal VME_V_ERR_INVALID_PARAM with its line under tag;
// then the init check, the engine mutex (held in lock on success), the entry
// banner and the three arguments' lines (the flag named flagName). 0 or the
// code.
uint32_t VmeVEnterCreate(std::unique_lock<std::mutex> &lock, const char *function, const char *tag,
                         const char *outName, void *out, const char *flagName, uint32_t flag, const char *typeName,
                         uint32_t type);

// A function on one handle whose work is one call: the kind's entry
// (VmeVEnterDecoder and the like), work() with the engine mutex held, the
// exit banner. The entry's code when it refuses, else work's result.
template <typename Work>
uint32_t VmeVRunOnHandle(uint32_t (*enter)(std::unique_lock<std::mutex> &, const char *, void *), const char *function,
                         void *handle, Work work)
{
    std::unique_lock<std::mutex> lock;
    const uint32_t check = enter(lock, function, handle);
    if (check != 0) {
        return check;
    }
    const uint32_t result = work();
    vme_engine::TraceFxnOut(function);
    return result;
}

// The end of a channel creation: the new handle's line under name with the
// product, version and build, then the exit banner of function.
void VmeVCreated(const char *function, const char *name, void *handle);

// An entry this platform does not have: its error line, then
// VME_V_ERR_NOT_SUPPORTED.
uint32_t VmeVRefuseUnsupported(const char *line);

// Entries of the channel operations and of the encoder's peers over one
// channel kind's handle (the engine mutex held by their callers): the
// handle's started flag, work on it, and its internal delete (which clears
// a copy of the pointer, not the caller's).
template <typename Handle>
uint32_t VmeVOpStarted(void *handle)
{
    return static_cast<Handle *>(handle)->bStarted;
}

template <typename Handle, uint32_t (*Work)(Handle *)>
uint32_t VmeVOpOn(void *handle)
{
    return Work(static_cast<Handle *>(handle));
}

template <typename Handle, uint32_t (*Delete)(Handle **)>
uint32_t VmeVOpDelete(void *handle)
{
    Handle *local = static_cast<Handle *>(handle);
    return Delete(&local);
}

// What the teardown calls on channel handles. The channel code fills these;
// an empty entry answers failure (VME_V_ERR_FAILED), a started flag of 0 and
// a data type of 0.
struct VmeVChannelOps {
    uint32_t (*captureDelete)(void *handle);
    uint32_t (*decoderStarted)(void *handle);
    uint32_t (*decoderStop)(void *handle);
    uint32_t (*decoderDelete)(void *handle);
    uint32_t (*encoderStarted)(void *handle);
    uint32_t (*encoderStop)(void *handle);
    uint32_t (*encoderDelete)(void *handle);
    uint32_t (*encoderDataType)(void *handle);
    uint32_t (*renderDelete)(void *handle);
    uint32_t (*insertRecvSession)(void *handle);
    uint32_t (*insertSendSession)(void *handle);
    // Deregisters and deletes the camera-change observer.
    void (*cameraChangeRelease)(void *observer);
};

// Null restores the empty table.
void VmeVSetChannelOps(const VmeVChannelOps *ops);
// Adds a channel kind's entries to the installed table (the entries other
// kinds installed are kept); engine mutex held.
void VmeVAddChannelOps(void (*add)(VmeVChannelOps &table));
const VmeVChannelOps &VmeVChannelOpsTable();

// The light teardown; the caller holds the engine mutex. skipInitCheck is
// set by a failing initialisation.
uint32_t VideoEngine_Exit_Light_Internal(bool skipInitCheck = false);

// One enumerated codec (building the list when none is cached) into info;
// the caller holds the engine mutex.
uint32_t GetCodecFromInnerEngine(uint32_t index, VME_V_CODEC_INFO *info);

#endif
