// POSIX implementation of the recursive lock; the condition variable sleeps
// on its mutex.
#ifndef DODADA_VIDEO_ENGINE_COMMON_CRITICAL_SECTION_LINUX_H
#define DODADA_VIDEO_ENGINE_COMMON_CRITICAL_SECTION_LINUX_H

#include <pthread.h>

#include "video_engine/common/critical_section_wrapper.h"

namespace vme_engine {

class CriticalSectionLinux : public CriticalSectionWrapper {
public:
    CriticalSectionLinux();
    ~CriticalSectionLinux() override;
    void Enter() override;
    void Leave() override;

private:
    friend class ConditionVariableLinux;
    pthread_mutex_t mutex_;
};

}  // namespace vme_engine

#endif
