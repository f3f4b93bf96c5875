// The base of the engine's channel, render and input managers: one
// reader-writer lock. Lookups run inside a read scope (shared); changes of a
// manager's tables inside a write scope (exclusive). A caller that holds two
// managers' locks at once takes the channel manager's before the input
// manager's.
#ifndef DODADA_VIDEO_ENGINE_CORE_VIE_MANAGER_BASE_H
#define DODADA_VIDEO_ENGINE_CORE_VIE_MANAGER_BASE_H

#include <stdint.h>

#include "video_engine/common/rw_lock_wrapper.h"

namespace vme_engine {

class ViEManagerBase {
public:
    ViEManagerBase();
    virtual ~ViEManagerBase();
    ViEManagerBase(const ViEManagerBase &) = delete;
    ViEManagerBase &operator=(const ViEManagerBase &) = delete;

private:
    friend class ViEManagerReadScope;
    friend class ViEManagerWriteScope;
    RWLockWrapper *instanceLock_;
};

// Holds the manager's lock shared for its lifetime.
class ViEManagerReadScope {
public:
    explicit ViEManagerReadScope(const ViEManagerBase *manager);
    virtual ~ViEManagerReadScope();
    ViEManagerReadScope(const ViEManagerReadScope &) = delete;
    ViEManagerReadScope &operator=(const ViEManagerReadScope &) = delete;

protected:
    const ViEManagerBase *manager_;
    int32_t refCount_;
};

// Holds the manager's lock exclusively for its lifetime.
class ViEManagerWriteScope {
public:
    explicit ViEManagerWriteScope(ViEManagerBase *manager);
    ~ViEManagerWriteScope();
    ViEManagerWriteScope(const ViEManagerWriteScope &) = delete;
    ViEManagerWriteScope &operator=(const ViEManagerWriteScope &) = delete;

private:
    ViEManagerBase *manager_;
};

// The count query the engine's managers answer: the channel manager its
// encoder and decoder channels; the input and render managers their one
// count first.
class ChannelNumGet {
public:
    virtual void GetChannelNum(uint32_t &first, uint32_t &second) = 0;
    virtual ~ChannelNumGet() = default;
};

// The name the managers' own code uses for the write scope.
using ViEManagerScoped = ViEManagerWriteScope;

// Test seam: called on the constructing thread right before a write scope
// asks for its lock (null removes it). Process-wide.
void SetManagerWriteScopeHookForTest(void (*hook)(const ViEManagerBase *manager));

}  // namespace vme_engine

#endif
