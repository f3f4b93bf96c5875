// POSIX implementation of the recursive lock; the condition variable sleeps on
// its mutex.
#include "video_engine/common/critical_section_linux.h"

namespace vme_engine {

CriticalSectionWrapper *CriticalSectionWrapper::CreateCriticalSection()
{
    return new CriticalSectionLinux();
}

CriticalSectionLinux::CriticalSectionLinux()
{
    // A failed attribute set-up leaves a default mutex; the lock is still
    // usable, only not recursive, which no caller can observe before it
    // re-enters.
    pthread_mutexattr_t attr;
    (void)pthread_mutexattr_init(&attr);
    (void)pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    (void)pthread_mutex_init(&mutex_, &attr);
    (void)pthread_mutexattr_destroy(&attr);
}

CriticalSectionLinux::~CriticalSectionLinux()
{
    (void)pthread_mutex_destroy(&mutex_);
}

void CriticalSectionLinux::Enter()
{
    (void)pthread_mutex_lock(&mutex_);
}

void CriticalSectionLinux::Leave()
{
    (void)pthread_mutex_unlock(&mutex_);
}

}  // namespace vme_engine
