// The module process thread: one thread ("VMEV_MainProc") that sleeps until
// the earliest registered module is due (never longer than 100 ms) and runs
// every module that is due. Modules are never owned.
#ifndef DODADA_VIDEO_ENGINE_COMMON_PROCESS_THREAD_H
#define DODADA_VIDEO_ENGINE_COMMON_PROCESS_THREAD_H

#include <stdint.h>

#include "video_engine/common/module.h"

namespace vme_engine {

class ProcessThread {
public:
    // 0 when the thread was created and started; -1 when one already runs or
    // it cannot be created or started.
    virtual int32_t Start() = 0;
    // 0 when no thread runs afterwards; -1 when it did not end in time.
    virtual int32_t Stop() = 0;
    // 0 when added; -1 when already registered.
    virtual int32_t RegisterModule(const Module *module) = 0;
    // 0 when removed; -1 when not registered.
    virtual int32_t DeRegisterModule(const Module *module) = 0;
    // Does not stop a running thread: owners call Stop first.
    virtual ~ProcessThread() = default;
};

ProcessThread *CreateProcessThread();
void DestroyProcessThread(ProcessThread *processThread);

}  // namespace vme_engine

#endif
