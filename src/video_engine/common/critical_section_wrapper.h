// The video engine's recursive lock and its scope guard. Every lock of the
// engine is made through CriticalSectionWrapper::CreateCriticalSection; the
// caller owns the result and deletes it through the virtual destructor.
#ifndef DODADA_VIDEO_ENGINE_COMMON_CRITICAL_SECTION_WRAPPER_H
#define DODADA_VIDEO_ENGINE_COMMON_CRITICAL_SECTION_WRAPPER_H

namespace vme_engine {

class CriticalSectionWrapper {
public:
    // A new recursive lock (the same thread may enter it again; each Enter
    // needs its Leave).
    static CriticalSectionWrapper *CreateCriticalSection();

    virtual ~CriticalSectionWrapper() = default;
    virtual void Enter() = 0;
    virtual void Leave() = 0;

protected:
    CriticalSectionWrapper() = default;
};

// Enters the lock for the lifetime of the scope.
class CriticalSectionScope {
public:
    explicit CriticalSectionScope(CriticalSectionWrapper *lock) : lock_(lock)
    {
        lock_->Enter();
    }
    ~CriticalSectionScope()
    {
        if (lock_ != nullptr) {
            lock_->Leave();
        }
        lock_ = nullptr;
    }
    CriticalSectionScope(const CriticalSectionScope &) = delete;
    CriticalSectionScope &operator=(const CriticalSectionScope &) = delete;

private:
    CriticalSectionWrapper *lock_;
};

}  // namespace vme_engine

#endif
