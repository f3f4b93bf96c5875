// The engine core as the video API reaches it: the engine object and its
// reference-counted sub-interfaces. The object itself is built through a
// factory seam that the engine-object code fills; until then Create answers
// null. The RTP-stack start (ViEConnection::Init) goes through the same seam.
#ifndef DODADA_VIDEO_ENGINE_CORE_VIDEO_ENGINE_H
#define DODADA_VIDEO_ENGINE_CORE_VIDEO_ENGINE_H

#include <stdint.h>

#include "video_engine/coding/video_codec.h"
#include "video_engine/common/trace.h"
#include "video_engine/core/vie_observers.h"

namespace vme_engine {

// Engine error codes the API layer names.
constexpr uint32_t kViENotInitialized = 12000;
constexpr uint32_t kViECodecInvalidListId = 12100;

class ViEBase;
class ViECapture;
class ViERTP_RTCP;
class ViERender;
class ViECodec;
class ViEImageProcess;
class ViENetwork;
class ViEFile;
class ViEEncryption;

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
    // A new engine (with the channel manager the net-adapt mode selects), or
    // null when it cannot be built.
    static VideoEngine *Create();
    // false (tracing the first interface still referenced) while any
    // sub-interface holds a reference, or for a null pointer; otherwise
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

// The engine core's global release step; 0.
int32_t VideoEngineGlobalRelease();

// Every sub-interface drops the reference of its GetInterface with Release
// and answers the references left.
class ViEInterface {
public:
    virtual int32_t Release() = 0;

protected:
    virtual ~ViEInterface() = default;
};

class ViEBase : public ViEInterface {
public:
    static ViEBase *GetInterface(VideoEngine *engine);
    // -1 ("Init called twice") when already initialised, else 0.
    virtual int32_t Init() = 0;
    // The last error code, reset to 0 by the call.
    virtual uint32_t LastError() = 0;
    virtual int32_t SetAppState(uint8_t state) = 0;
    virtual int32_t RegisterBWEChangedCallback(BWEChangedCallback *callback) = 0;
};

class ViECapture : public ViEInterface {
public:
    static ViECapture *GetInterface(VideoEngine *engine);
};

class ViERTP_RTCP : public ViEInterface {
public:
    static ViERTP_RTCP *GetInterface(VideoEngine *engine);
};

class ViERender : public ViEInterface {
public:
    static ViERender *GetInterface(VideoEngine *engine);
};

class ViECodec : public ViEInterface {
public:
    static ViECodec *GetInterface(VideoEngine *engine);
    // The codec database's entry of a list id; 0, or -1 with last error
    // kViECodecInvalidListId.
    virtual int32_t GetCodec(uint8_t listNumber, VideoCodec &codec) = 0;
    // 0x100 when the platform's hardware encoder for the codec (0 H.264,
    // 1 H.265) can be created, else 0; -1 when not initialised.
    virtual int32_t IsSupportHardCodec(int32_t codec) = 0;
};

class ViEImageProcess : public ViEInterface {
public:
    static ViEImageProcess *GetInterface(VideoEngine *engine);
};

class ViENetwork : public ViEInterface {
public:
    static ViENetwork *GetInterface(VideoEngine *engine);
};

class ViEFile : public ViEInterface {
public:
    static ViEFile *GetInterface(VideoEngine *engine);
};

class ViEEncryption : public ViEInterface {
public:
    static ViEEncryption *GetInterface(VideoEngine *engine);
};

// The RTP-stack connection set-up.
class ViEConnection {
public:
    // 0 on success; 0xFFFFFFFF until the RTP-stack mode fills the seam.
    static int32_t Init();
};

// What builds the engine object and starts the RTP stack. A null member
// keeps the built-in answer (no engine; a failing RTP-stack start; the trace
// for the observer installers).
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
