// The engine core as the video API reaches it: the engine object and its
// reference-counted sub-interfaces. The object itself (VideoEngineImpl) and
// the RTP-stack start (ViEConnection::Init) are built through a factory seam
// that a test may fill with its own engine.
#ifndef DODADA_VIDEO_ENGINE_CORE_VIDEO_ENGINE_H
#define DODADA_VIDEO_ENGINE_CORE_VIDEO_ENGINE_H

#include <stdint.h>

#include "video_engine/channel/vie_connection.h"
#include "video_engine/common/video_codec.h"
#include "video_engine/common/trace.h"
#include "video_engine/common/vie_interfaces.h"
#include "video_engine/common/vie_observers.h"

namespace vme_engine {

// Engine error codes the API layer names.
constexpr uint32_t kViENotInitialized = 12000;
constexpr uint32_t kViECodecInvalidListId = 12100;

// The order in which Delete reports a sub-interface still referenced.
enum ViEInterfaceKind {
    kViEInterfaceBase = 0,
    kViEInterfaceCapture,
    kViEInterfaceCodec,
    kViEInterfaceEncryption,
    kViEInterfaceImageProcess,
    kViEInterfaceNetwork,
    kViEInterfaceRender,
    kViEInterfaceRtpRtcp,
    kViEInterfaceFile,
    kViEInterfaceCount,
};

class VideoEngine {
public:
    // A new engine (with the channel manager the net-adapt mode of this
    // moment selects), or null when it cannot be built.
    static VideoEngine *Create();
    // false (tracing the first interface still referenced) while any
    // sub-interface but the file interface holds a reference, or for a null
    // pointer; otherwise
    // destroys the engine and clears the pointer.
    static bool Delete(VideoEngine *&engine);

    // Install an observer in the trace (null removes it); 0, or -1 when no
    // trace exists.
    static int32_t SetTraceCallback(TraceCallback *callback);
    static int32_t SetTraceReportCallback(TraceReportCallback *callback);
    static int32_t SetTraceKeyLogCB(TraceKeyLogCB *callback);
    // The trace folder (at most 236 characters kept); 0.
    static int32_t SetTraceFile(const char *folder);
    static int32_t SetTraceFilter(uint32_t filter);

    // The sub-interfaces, each with a reference taken for the caller.
    virtual ViEBase *AcquireBase() = 0;
    virtual ViECapture *AcquireCapture() = 0;
    virtual ViERTP_RTCP *AcquireRtpRtcp() = 0;
    virtual ViERender *AcquireRender() = 0;
    virtual ViECodec *AcquireCodec() = 0;
    virtual ViEImageProcess *AcquireImageProcess() = 0;
    virtual ViENetwork *AcquireNetwork() = 0;
    virtual ViEFile *AcquireFile() = 0;
    virtual ViEEncryption *AcquireEncryption() = 0;
    // References a sub-interface still holds.
    virtual int32_t InterfaceRefCount(ViEInterfaceKind kind) const = 0;

    virtual ~VideoEngine() = default;
};

// The engine core's global release step: ends and joins the threads of the
// process-wide helpers (camera state watcher, camera session queue) and
// releases the GPU device. 0, or -1 when called on a helper's own thread
// (that helper's thread is then left running).
int32_t VideoEngineGlobalRelease();

// The RTP-stack start, ViEConnection::Init (vie_connection.h): the
// factory's connectionInit, by default ViEConnection::InitRtpStack.

// What builds the engine object and starts the RTP stack. A null member
// keeps the built-in answer (VideoEngineImpl; ViEConnection::InitRtpStack;
// the trace for the observer installers).
struct VideoEngineFactory {
    VideoEngine *(*create)();
    int32_t (*connectionInit)();
    int32_t (*setTraceCallback)(TraceCallback *callback);
    int32_t (*setTraceReportCallback)(TraceReportCallback *callback);
    int32_t (*setTraceKeyLogCB)(TraceKeyLogCB *callback);
};

// Replaces the factory (null restores the built-in one). Set before
// VME_V_Engine_Init; not for use while an engine exists.
void SetVideoEngineFactory(const VideoEngineFactory *factory);

}  // namespace vme_engine

#endif
