// The process thread: one thread that runs the Process() of every registered
// module when its time comes, waking at least every 100 ms.
#include <atomic>

#include "video_engine/common/critical_section_wrapper.h"
#include "video_engine/common/event_wrapper.h"
#include "video_engine/common/list_wrapper.h"
#include "video_engine/common/process_thread.h"
#include "video_engine/common/sys_info.h"
#include "video_engine/common/thread_wrapper.h"
#include "video_engine/common/trace.h"

namespace vme_engine {
namespace {

// Runs registered modules on one thread, each pass being a call of Process. A pass asks the
// modules when they are next due, waits for the earliest time or this limit, then walks the list
// again and runs those that are due. One lock guards the module list, and an event cuts the wait
// short on a registration or a stop. The thread pointer doubles as the running flag: Stop clears
// it, and the waiting thread checks it on waking.
constexpr int64_t kMaxWaitMs = 100;

unsigned long long Address(const void *pointer)
{
    return static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(pointer));
}

class ProcessThreadImpl : public ProcessThread {
public:
    ProcessThreadImpl()
        : wake_(EventWrapper::Create()),
          lock_(CriticalSectionWrapper::CreateCriticalSection()),
          sysInfo_(SysInfoGetWrapper::Create())
    {
        VME_TRACE(kTraceModule, kTraceInfo, -1, "created");
    }

    // The thread uses the lock, the event and the system info until it ends, so Stop must have
    // returned 0 before the object is deleted.
    ~ProcessThreadImpl() override
    {
        delete lock_;
        delete wake_;
        delete sysInfo_;
        VME_TRACE(kTraceModule, kTraceInfo, -1, "deleted");
    }

    int32_t Start() override
    {
        CriticalSectionScope scope(lock_);
        if (thread_.load() != nullptr) {
            return -1;
        }
        ThreadWrapper *thread = ThreadWrapper::CreateThread(&ProcessThreadImpl::Run, this, kNormalPriority,
                                                            "VMEV_MainProc");
        if (thread == nullptr) {
            return -1;
        }
        // Stored before the thread starts, because Process takes a null pointer for a stop; a
        // thread that ran sooner could end its first pass at once.
        thread_.store(thread);
        unsigned int threadId = 0;
        if (!thread->Start(threadId)) {
            // Clears the pointer so that a later Start can try again.
            thread_.store(nullptr);
            delete thread;
            return -1;
        }
        return 0;
    }

    int32_t Stop() override
    {
        lock_->Enter();
        // The exchange hands the thread to one caller only; a second Stop finds null and returns
        // 0.
        ThreadWrapper *thread = thread_.exchange(nullptr);
        if (thread == nullptr) {
            lock_->Leave();
            return 0;
        }
        thread->SetNotAlive();
        (void)wake_->Set();
        // The lock is released before waiting for the thread, which may need it to finish its
        // pass; holding it here could block both sides.
        lock_->Leave();
        if (!thread->Stop()) {
            return -1;  // left running; the object is not deleted under it
        }
        delete thread;
        return 0;
    }

    // Puts the module at the front of the list, so the newest runs first within a pass, and wakes
    // the thread so that an earlier due time counts at once.
    int32_t RegisterModule(const Module *module) override
    {
        VME_TRACE(kTraceModule, kTraceInfo, -1, "RegisterModule(module:0x%llx)", Address(module));
        CriticalSectionScope scope(lock_);
        if (FindModule(module) != nullptr) {
            return -1;
        }
        (void)modules_.PushFront(module);
        VME_TRACE(kTraceModule, kTraceInfo, -1, "number of registered modules has increased to %u",
                  modules_.GetSize());
        (void)wake_->Set();
        return 0;
    }

    // Takes the lock that Process holds while it runs modules, so a call from another thread
    // returns only after the current run, and the module is not called again afterwards.
    int32_t DeRegisterModule(const Module *module) override
    {
        VME_TRACE(kTraceModule, kTraceInfo, -1, "DeRegisterModule(module:0x%llx)", Address(module));
        CriticalSectionScope scope(lock_);
        ListItem *item = FindModule(module);
        if (item == nullptr) {
            return -1;
        }
        const int result = modules_.Erase(item);
        VME_TRACE(kTraceModule, kTraceInfo, -1, "number of registered modules has decreased to %u",
                  modules_.GetSize());
        return result;
    }

private:
    static bool Run(void *self)
    {
        return static_cast<ProcessThreadImpl *>(self)->Process();
    }

    // Walks at most as many entries as the list counts.
    ListItem *FindModule(const Module *module) const
    {
        ListItem *item = modules_.First();
        for (unsigned int i = 0; i < modules_.GetSize() && item != nullptr; ++i) {
            if (item->GetItem() == module) {
                return item;
            }
            item = modules_.Next(item);
        }
        return nullptr;
    }

    bool Process()
    {
        int64_t waitMs = kMaxWaitMs;
        bool empty = false;
        {
            CriticalSectionScope scope(lock_);
            empty = modules_.Empty();
            ListItem *item = modules_.First();
            for (unsigned int i = 0; i < modules_.GetSize() && item != nullptr; ++i) {
                auto *module = static_cast<Module *>(item->GetItem());
                if (module == nullptr) {
                    return false;
                }
                const int64_t due = module->TimeUntilNextProcess();
                // Modules due in 30 and 250 ms give a wait of 30. With only the second, the wait
                // is 100 and that pass runs nothing.
                if (due < waitMs) {
                    waitMs = due;
                }
                item = modules_.Next(item);
            }
        }
        if (empty) {
            // Nothing to run: wait for a registration (or a stop) rather than
            // coming straight back.
            if (wake_->Wait(static_cast<uint32_t>(kMaxWaitMs)) == kEventError) {
                return true;
            }
            return thread_.load() != nullptr;
        }
        // A module already due gives 0 or less, and the pass goes on without waiting.
        if (waitMs > 0) {
            // Preset to active, so the event wait is chosen if the call leaves the state
            // unchanged.
            uint8_t state = kAppActive;
            (void)sysInfo_->GetAppState(state);
            if (state == kAppBackground) {
                // A plain sleep does not react to the event, so in the background a stop or a new
                // module may go unnoticed for up to 100 ms.
                SleepMS(static_cast<int>(waitMs));
            } else if (wake_->Wait(static_cast<uint32_t>(waitMs)) == kEventError) {
                return true;
            }
            if (thread_.load() == nullptr) {
                return false;  // a stop is under way
            }
        }
        // The lock was free during the wait and the list may have changed, so the walk starts
        // afresh.
        CriticalSectionScope scope(lock_);
        ListItem *item = modules_.First();
        for (unsigned int i = 0; i < modules_.GetSize() && item != nullptr; ++i) {
            auto *module = static_cast<Module *>(item->GetItem());
            if (module == nullptr) {
                return false;
            }
            // Asks again because a registration can end the wait before anything is due.
            if (module->TimeUntilNextProcess() < 1) {
                (void)module->Process();
            }
            item = modules_.Next(item);
        }
        return true;
    }

    EventWrapper *wake_;
    CriticalSectionWrapper *lock_;
    ListWrapper modules_;
    // Atomic because Process reads it without holding the lock.
    std::atomic<ThreadWrapper *> thread_{nullptr};
    SysInfoGetWrapper *sysInfo_;
};

}  // namespace

ProcessThread *CreateProcessThread()
{
    VME_TRACE(kTraceModule, kTraceInfo, -1, "CreateProcessThread()");
    return new ProcessThreadImpl();
}

// Accepts null, for which delete does nothing, and does not stop a running thread.
void DestroyProcessThread(ProcessThread *processThread)
{
    VME_TRACE(kTraceModule, kTraceInfo, -1, "DestroyProcessThread()");
    delete processThread;
}

}  // namespace vme_engine
