// POSIX implementation of the engine's reader-writer lock.
#include <pthread.h>

#include "video_engine/common/rw_lock_wrapper.h"

namespace vme_engine {
namespace {

class RWLockLinux : public RWLockWrapper {
public:
    ~RWLockLinux() override
    {
        // A lock whose Init never ran or failed is not passed to pthread_rwlock_destroy.
        if (initialised_) {
            (void)pthread_rwlock_destroy(&lock_);
        }
    }
    int AcquireLockExclusive() override
    {
        return pthread_rwlock_wrlock(&lock_);
    }
    int ReleaseLockExclusive() override
    {
        // Shared and exclusive holds end through the same POSIX call, so the calling thread must
        // already hold the lock in the matching mode.
        return pthread_rwlock_unlock(&lock_);
    }
    int AcquireLockShared() override
    {
        return pthread_rwlock_rdlock(&lock_);
    }
    int ReleaseLockShared() override
    {
        return pthread_rwlock_unlock(&lock_);
    }
    int Init() override
    {
        const int result = pthread_rwlock_init(&lock_, nullptr);
        initialised_ = result == 0;
        return result;
    }

private:
    pthread_rwlock_t lock_ = PTHREAD_RWLOCK_INITIALIZER;
    bool initialised_ = false;
};

}  // namespace

RWLockWrapper *RWLockWrapper::CreateRWLock()
{
    // The caller owns the object and deletes it through the base class; a failed Init leaves no
    // sign in the returned pointer.
    RWLockWrapper *lock = new RWLockLinux();
    (void)lock->Init();
    return lock;
}

}  // namespace vme_engine
