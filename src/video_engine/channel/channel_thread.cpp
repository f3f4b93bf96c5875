// Starting a thread of the channel code: made and started through the thread
// wrapper, with the owner's traces when either step fails.
#include "video_engine/channel/channel_thread.h"

#include "video_engine/common/trace.h"

namespace vme_engine {

ThreadWrapper *StartChannelThread(ThreadRunFunction run, void *object, int priority, const char *name,
                                  int32_t traceId, const char *createError, const char *startError)
{
    ThreadWrapper *thread = ThreadWrapper::CreateThread(run, object, priority, name);
    if (thread == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, traceId, "%s", createError);
        return nullptr;
    }
    unsigned int threadId = 0;
    if (!thread->Start(threadId)) {
        delete thread;
        VME_TRACE(kTraceModule, kTraceError, traceId, "%s", startError);
        return nullptr;
    }
    return thread;
}

}  // namespace vme_engine
