// Starting a thread of the channel code: made and started through the
// thread wrapper, with the owner's traces when either step fails.
#ifndef DODADA_VIDEO_ENGINE_CHANNEL_CHANNEL_THREAD_H
#define DODADA_VIDEO_ENGINE_CHANNEL_CHANNEL_THREAD_H

#include <stdint.h>

#include "video_engine/common/thread_wrapper.h"

namespace vme_engine {

// The running thread, or null after tracing createError or startError.
ThreadWrapper *StartChannelThread(ThreadRunFunction run, void *object, int priority, const char *name,
                                  int32_t traceId, const char *createError, const char *startError);

}  // namespace vme_engine

#endif
