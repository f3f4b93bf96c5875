// The video engine's reader/writer lock. Every operation returns the POSIX
// result (0 on success).
#ifndef DODADA_VIDEO_ENGINE_COMMON_RW_LOCK_WRAPPER_H
#define DODADA_VIDEO_ENGINE_COMMON_RW_LOCK_WRAPPER_H

namespace vme_engine {

class RWLockWrapper {
public:
    // A new lock on which Init has been called (returned even when Init
    // failed, as the engine's callers expect an object).
    static RWLockWrapper *CreateRWLock();

    virtual ~RWLockWrapper() = default;
    virtual int AcquireLockExclusive() = 0;
    virtual int ReleaseLockExclusive() = 0;
    virtual int AcquireLockShared() = 0;
    virtual int ReleaseLockShared() = 0;
    virtual int Init() = 0;

protected:
    RWLockWrapper() = default;
};

}  // namespace vme_engine

#endif
