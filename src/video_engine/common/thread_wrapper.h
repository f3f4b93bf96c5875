// The video engine's threads. A thread calls its run function with its
// argument again and again while the function returns true and the owner has
// not asked it to stop.
//
// Owners stop a thread in this order: SetNotAlive, wake whatever the run
// function waits on, Stop; only when Stop fails do they Shutdown (cancel),
// and they delete the wrapper only after a Stop that returned true.
#ifndef DODADA_VIDEO_ENGINE_COMMON_THREAD_WRAPPER_H
#define DODADA_VIDEO_ENGINE_COMMON_THREAD_WRAPPER_H

#include <stdint.h>

namespace vme_engine {

typedef bool (*ThreadRunFunction)(void *argument);

// Priorities of the engine's threads (1 to 5). On this platform every thread
// runs with the normal time-sharing policy; the value is kept and traced.
enum ThreadPriority {
    kLowPriority = 1,
    kNormalPriority = 2,
    kHighPriority = 3,
    kHighestPriority = 4,
    kRealtimePriority = 5,
};

class ThreadWrapper {
public:
    // Longest name kept (longer names are cut).
    static constexpr unsigned kThreadMaxNameLength = 63;

    // A thread not yet running; null when its preparation fails. A null
    // name gives a thread without name.
    static ThreadWrapper *CreateThread(ThreadRunFunction run, void *argument, int priority, const char *name);

    virtual ~ThreadWrapper() = default;
    // The loop ends after the current call of the run function.
    virtual void SetNotAlive() = 0;
    // Creates and starts the thread; false only when no thread was created.
    // threadId is left unchanged.
    virtual bool Start(unsigned int &threadId) = 0;
    // Not supported here: always false.
    virtual bool SetAffinity(const int * /*processorNumbers*/, unsigned /*amountOfProcessors*/)
    {
        return false;
    }
    // Clears the alive flag and waits for the loop to end (up to about 10 s);
    // true when it ended.
    virtual bool Stop() = 0;
    // Cancels a started thread whose loop has not ended; false only when the
    // cancel request fails. Only for a thread whose Stop failed.
    virtual bool Shutdown()
    {
        return false;
    }
    // True when called on this wrapper's own running thread.
    virtual bool IsCurrentThread() const
    {
        return false;
    }

protected:
    ThreadWrapper() = default;
};

// Test seam: the number of 2 ms polls Stop makes before it gives up
// (5000, about 10 s, by default; 0 restores the default). Process-wide.
void SetThreadStopPollsForTest(uint32_t polls);

}  // namespace vme_engine

#endif
