// Holds one engine lock for a scope.
#ifndef DODADA_AUDIO_ENGINE_OS_VME_OS_GUARD_H
#define DODADA_AUDIO_ENGINE_OS_VME_OS_GUARD_H

#include "audio_engine/os/vme_os.h"

class VmeLockGuard {
public:
    explicit VmeLockGuard(VME_OS_LOCK lock) : lock_(lock) { (void)VME_OS_CriticalSection_Lock(lock_); }
    ~VmeLockGuard() { (void)VME_OS_CriticalSection_Unlock(lock_); }
    VmeLockGuard(const VmeLockGuard &) = delete;
    VmeLockGuard &operator=(const VmeLockGuard &) = delete;

private:
    VME_OS_LOCK lock_;
};

// Deletes a lock that may never have been made, and forgets it.
inline void VmeDeleteLock(VME_OS_LOCK &lock)
{
    if (lock != nullptr) {
        (void)VME_OS_CriticalSection_Delete(lock);
        lock = nullptr;
    }
}

#endif
