// The base of the engine's channel, render and input managers: one reader-
// writer lock.
#include "video_engine/core/vie_manager_base.h"

#include <atomic>

namespace vme_engine {

namespace {

// Atomic because a test may set or clear the hook while other threads are opening write scopes.
std::atomic<void (*)(const ViEManagerBase *)> g_writeScopeHook{nullptr};

}  // namespace

void SetManagerWriteScopeHookForTest(void (*hook)(const ViEManagerBase *manager))
{
    g_writeScopeHook.store(hook);
}

ViEManagerBase::ViEManagerBase() : instanceLock_(RWLockWrapper::CreateRWLock()) {}

ViEManagerBase::~ViEManagerBase()
{
    delete instanceLock_;
    instanceLock_ = nullptr;
}

ViEManagerReadScope::ViEManagerReadScope(const ViEManagerBase *manager) : manager_(manager), refCount_(0)
{
    manager_->instanceLock_->AcquireLockShared();
}

ViEManagerReadScope::~ViEManagerReadScope()
{
    manager_->instanceLock_->ReleaseLockShared();
}

ViEManagerWriteScope::ViEManagerWriteScope(ViEManagerBase *manager) : manager_(manager)
{
    // Loaded once, so the null test and the call use the same pointer even if the hook is cleared
    // in between. The call comes before the lock request, so a test is told of a waiting writer
    // while readers still hold the lock.
    auto hook = g_writeScopeHook.load();
    if (hook != nullptr) {
        hook(manager_);
    }
    manager_->instanceLock_->AcquireLockExclusive();
}

ViEManagerWriteScope::~ViEManagerWriteScope()
{
    manager_->instanceLock_->ReleaseLockExclusive();
}

}  // namespace vme_engine
