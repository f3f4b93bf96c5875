// A reader-writer lock with scoped holders. Not recursive: a thread must not
// take it shared while holding it exclusive, or the other way round.
#ifndef DODADA_VRTP_RW_LOCK_H
#define DODADA_VRTP_RW_LOCK_H

#include <shared_mutex>

namespace vrtp {

class RWLock {
public:
    void AcquireLockExclusive() { m_lock.lock(); }
    void ReleaseLockExclusive() { m_lock.unlock(); }
    void AcquireLockShared() { m_lock.lock_shared(); }
    void ReleaseLockShared() { m_lock.unlock_shared(); }

private:
    std::shared_mutex m_lock;
};

class ReadLockScoped {
public:
    explicit ReadLockScoped(RWLock &lock) : m_lock(lock) { m_lock.AcquireLockShared(); }
    ~ReadLockScoped() { m_lock.ReleaseLockShared(); }
    ReadLockScoped(const ReadLockScoped &) = delete;
    ReadLockScoped &operator=(const ReadLockScoped &) = delete;

private:
    RWLock &m_lock;
};

class WriteLockScoped {
public:
    explicit WriteLockScoped(RWLock &lock) : m_lock(lock) { m_lock.AcquireLockExclusive(); }
    ~WriteLockScoped() { m_lock.ReleaseLockExclusive(); }
    WriteLockScoped(const WriteLockScoped &) = delete;
    WriteLockScoped &operator=(const WriteLockScoped &) = delete;

private:
    RWLock &m_lock;
};

}  // namespace vrtp

#endif
