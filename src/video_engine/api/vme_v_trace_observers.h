// The observers through which the engine receives the trace's lines and
// reports: the log-file writer's callback, the report and key-log observers
// (towards the application's message callback) and the bandwidth-change
// observer. Each report observer serialises its callback with its own lock.
#ifndef DODADA_VIDEO_ENGINE_API_VME_V_TRACE_OBSERVERS_H
#define DODADA_VIDEO_ENGINE_API_VME_V_TRACE_OBSERVERS_H

#include <stdint.h>

#include "video_engine/api/vme_v_api.h"
#include "video_engine/common/critical_section_wrapper.h"
#include "video_engine/common/trace.h"
#include "video_engine/common/vie_observers.h"

using VmeVLogWriter = int32_t (*)(void *context, int32_t unused1, int32_t unused2, int32_t kind, int32_t level,
                                  int32_t queued, const char *line);

class TraceCallbackImpl : public vme_engine::TraceCallback {
public:
    explicit TraceCallbackImpl(VmeVLogWriter writer) : writer_(writer) {}
    ~TraceCallbackImpl() override
    {
        writer_ = nullptr;
    }
    void Print(int kind, int level, char *text, int length, int queued) override;

private:
    VmeVLogWriter writer_;
};

// The message record of the report kinds: two 64-bit values.
struct VmeVReportRecord {
    uint64_t first;   // tag, or the key-log origin
    uint64_t second;  // the text's address
};

// Shared by the report and key-log observers: a callback set and called
// under the observer's own lock.
class VmeVMessageObserver {
public:
    VmeVMessageObserver();
    ~VmeVMessageObserver();
    VmeVMessageObserver(const VmeVMessageObserver &) = delete;
    VmeVMessageObserver &operator=(const VmeVMessageObserver &) = delete;
    void SetCallback(VME_V_MSG_CALLBACK callback);
    void Notify(int32_t type, uint64_t first, uint64_t second);

private:
    vme_engine::CriticalSectionWrapper *lock_;
    VME_V_MSG_CALLBACK callback_ = nullptr;
};

class TraceReportCallbackImpl : public vme_engine::TraceReportCallback, public VmeVMessageObserver {
public:
    void Report(const char *tag, const char *text) override;
};

class TraceKeyLogCBImpl : public vme_engine::TraceKeyLogCB, public VmeVMessageObserver {
public:
    void KeyLog(int type, const char *text) override;
};

// Reports a changed bandwidth estimate as message 620.
class BWEChangedCallbackImpl : public vme_engine::BWEChangedCallback {
public:
    BWEChangedCallbackImpl();
    ~BWEChangedCallbackImpl() override;
    BWEChangedCallbackImpl(const BWEChangedCallbackImpl &) = delete;
    BWEChangedCallbackImpl &operator=(const BWEChangedCallbackImpl &) = delete;
    int32_t OnBWEChanged(uint32_t estimate, uint64_t info) override;
    void SetCallback(VME_V_MSG_CALLBACK callback, uint64_t userId);

private:
    vme_engine::CriticalSectionWrapper *lock_;
    VME_V_MSG_CALLBACK callback_ = nullptr;
    uint64_t userId_ = 0;
};

#define VME_V_MSG_BITRATE_REPORT 620

struct VmeVBitrateReport {
    uint32_t id;
    uint32_t bitrate;
    uint64_t info;
};

#endif
