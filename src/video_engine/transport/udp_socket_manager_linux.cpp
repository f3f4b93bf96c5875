// The socket manager of this platform and its workers.
#include "video_engine/transport/udp_socket_manager_linux.h"

#include <errno.h>
#include <time.h>

#include <mutex>

#include "video_engine/common/trace.h"
#include "video_engine/transport/udp_socket_linux.h"

namespace vme_engine {

namespace {

// Runs the workers that wait with select on their sockets and let each ready one read a datagram.
// A process-wide manager, counted by reference, spreads sockets over the workers. Adding and
// removing only fill a worker's queues, which its thread applies in UpdateSocketMap at the start
// of each Process pass. The socket map therefore changes on that thread alone while it runs, under
// the worker's lock, and Process can walk it unlocked. A closing socket meets its owner in
// FinishClose and is then deleted by the worker.
void SleepMs(long ms)
{
    // The time goes into the nanoseconds field alone, so ms must stay below 1000: 10 gives
    // 10000000.
    timespec pause{0, ms * 1000000L};
    while (nanosleep(&pause, &pause) == -1 && errno == EINTR) {
    }
}

// Bounds how long a quiet worker takes to notice an added or removed socket, and so how long
// CloseAndWait usually blocks on it: about 0.3 s.
constexpr long kSelectTimeoutUs = 300000;

}  // namespace

UdpSocketManager *CreateUdpSocketManagerLinux(int32_t id, uint8_t &numThreads)
{
    return new UdpSocketManagerLinux(id, numThreads);
}

UdpSocketManager *UdpSocketManager::AcquireInstance(int32_t id, uint8_t &numThreads)
{
    return StaticInstance(1, id, numThreads);
}

void UdpSocketManager::ReleaseInstance()
{
    uint8_t numThreads = 0;
    (void)StaticInstance(0, -1, numThreads);
}

// Counts references under one lock, held through creation, Start and Stop, so no caller gets a
// manager that is being torn down. numThreads comes back as the count first asked for: after a
// first call with 12, which makes 8 workers, a call with 2 gets 12.
UdpSocketManager *UdpSocketManager::StaticInstance(int32_t count, int32_t id, uint8_t &numThreads)
{
    static std::mutex instanceLock;
    static UdpSocketManager *instance = nullptr;
    static int32_t refCount = 0;
    std::lock_guard<std::mutex> guard(instanceLock);
    VME_TRACE(kTraceModule, kTraceInfo, id, " [udpCrtiSect %p]", static_cast<void *>(&instanceLock));
    if (count == 1) {
        ++refCount;
        if (refCount == 1) {
            instance = CreateUdpSocketManagerLinux(id, numThreads);
            (void)instance->Start();
        } else if (instance != nullptr) {
            numThreads = instance->ThreadCount();
        }
        return instance;
    }
    if (refCount == 0) {
        return nullptr;
    }
    --refCount;
    if (refCount > 0) {
        if (instance != nullptr) {
            numThreads = instance->ThreadCount();
        }
        return instance;
    }
    UdpSocketManager *last = instance;
    instance = nullptr;
    // Deleted only after Stop succeeds, since a thread still running would use freed workers.
    if (last != nullptr && last->Stop()) {
        delete last;
    }
    return nullptr;
}

UdpSocketManagerLinux::UdpSocketManagerLinux(int32_t id, uint8_t &numThreads)
    : UdpSocketManager(numThreads), id_(id), crit_(CriticalSectionWrapper::CreateCriticalSection())
{
    // A manager asked for no worker still gets one, so that its sockets are
    // read.
    numOfWorkThreads_ = numThreads == 0 ? 1
                        : numThreads > kMaxNumberOfSocketManagers ? kMaxNumberOfSocketManagers
                                                                  : numThreads;
    for (uint8_t i = 0; i < numOfWorkThreads_; ++i) {
        socketMgr_[i] = new UdpSocketManagerLinuxImpl(id_);
        socketMgr_[i]->Init();
    }
    VME_TRACE(kTraceModule, kTraceInfo, id_, "UdpSocketManagerLinux(%d)::UdpSocketManagerLinux()",
              numOfWorkThreads_);
}

UdpSocketManagerLinux::~UdpSocketManagerLinux()
{
    for (uint8_t i = 0; i < numOfWorkThreads_; ++i) {
        delete socketMgr_[i];
        socketMgr_[i] = nullptr;
    }
}

bool UdpSocketManagerLinux::Start()
{
    VME_TRACE(kTraceModule, kTraceInfo, id_, "UdpSocketManagerLinux(%d)::Start()", numOfWorkThreads_);
    CriticalSectionScope scope(crit_.get());
    for (uint8_t i = 0; i < numOfWorkThreads_; ++i) {
        if (!socketMgr_[i]->Start()) {
            VME_TRACE(kTraceModule, kTraceError, id_,
                      "UdpSocketManagerLinux(%d)::Start() error starting socket managers", numOfWorkThreads_);
            return false;
        }
    }
    return true;
}

bool UdpSocketManagerLinux::Stop()
{
    VME_TRACE(kTraceModule, kTraceInfo, id_, "UdpSocketManagerLinux(%d)::Stop()", numOfWorkThreads_);
    CriticalSectionScope scope(crit_.get());
    for (uint8_t i = 0; i < numOfWorkThreads_; ++i) {
        if (!socketMgr_[i]->Stop()) {
            VME_TRACE(kTraceModule, kTraceError, id_,
                      "UdpSocketManagerLinux(%d)::Stop() there are still active socket managers",
                      numOfWorkThreads_);
            return false;
        }
    }
    return true;
}

bool UdpSocketManagerLinux::AddSocket(UdpSocketWrapper *s)
{
    CriticalSectionScope scope(crit_.get());
    const bool added = socketMgr_[nextSocketMgrToAssign_]->AddSocket(s);
    if (!added) {
        VME_TRACE(kTraceModule, kTraceError, id_,
                  "UdpSocketManagerLinux(%d)::AddSocket() failed to add socket to manager", numOfWorkThreads_);
    }
    // Consecutive additions go to one worker in pairs, so that an RTP socket
    // and the RTCP socket made right after it share a worker.
    if (incSocketMgrNextTime_) {
        incSocketMgrNextTime_ = false;
        // Starting at worker 0 with the flag clear, 3 workers get sockets in the order 0, 0, 1, 1,
        // 2, 2, 0. A refused socket uses up its turn too.
        nextSocketMgrToAssign_ = static_cast<uint8_t>((nextSocketMgrToAssign_ + 1) % numOfWorkThreads_);
    } else {
        incSocketMgrNextTime_ = true;
    }
    return added;
}

bool UdpSocketManagerLinux::RemoveSocket(UdpSocketWrapper *s)
{
    CriticalSectionScope scope(crit_.get());
    for (uint8_t i = 0; i < numOfWorkThreads_; ++i) {
        // No record says which worker got a socket, so they are asked in turn. Open descriptors
        // are unique in the process, so at most one worker knows it.
        if (socketMgr_[i]->RemoveSocket(s)) {
            return true;
        }
    }
    VME_TRACE(kTraceModule, kTraceError, id_,
              "UdpSocketManagerLinux(%d)::RemoveSocket() failed to remove socket from manager", numOfWorkThreads_);
    return false;
}

size_t UdpSocketManagerLinux::SocketsOfWorker(uint8_t index)
{
    return index < numOfWorkThreads_ ? socketMgr_[index]->SocketCount() : 0;
}

UdpSocketManagerLinuxImpl::UdpSocketManagerLinuxImpl(int32_t id)
    : id_(id), crit_(CriticalSectionWrapper::CreateCriticalSection())
{
    FD_ZERO(&readFds_);
}

UdpSocketManagerLinuxImpl::~UdpSocketManagerLinuxImpl()
{
    // The thread has to go first: the code below changes the map that Process reads without a
    // lock.
    delete thread_;
    thread_ = nullptr;
    {
        CriticalSectionScope scope(crit_.get());
        // Completes closes still queued, whose owners are blocked in CloseAndWait.
        UpdateSocketMap();
    }
    for (auto &entry : socketMap_) {
        // Sockets their owners never closed end here, so such an owner must not use its pointer
        // after this.
        delete entry.second;
    }
    socketMap_.clear();
    VME_TRACE(kTraceModule, kTraceInfo, id_, "UdpSocketManagerLinux deleted");
}

void UdpSocketManagerLinuxImpl::Init()
{
    thread_ = ThreadWrapper::CreateThread(Run, this, kRealtimePriority, "UdpSocketManagerLinuxImplThread");
    VME_TRACE(kTraceModule, kTraceInfo, id_, "Thread created");
}

bool UdpSocketManagerLinuxImpl::Start()
{
    if (thread_ == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, id_, "_thread == NULL");
        return false;
    }
    VME_TRACE(kTraceModule, kTraceInfo, id_, "Start UdpSocketManagerLinux");
    unsigned int threadId = 0;
    return thread_->Start(threadId);
}

bool UdpSocketManagerLinuxImpl::Stop()
{
    if (thread_ == nullptr) {
        VME_TRACE(kTraceModule, kTraceWarning, id_, "_thread == NULL");
        return true;
    }
    VME_TRACE(kTraceModule, kTraceInfo, id_, "Stop UdpSocketManagerLinux");
    thread_->SetNotAlive();
    return thread_->Stop();
}

bool UdpSocketManagerLinuxImpl::AddSocket(UdpSocketWrapper *s)
{
    const int32_t fd = s->GetFd();
    if (fd == -1 || fd >= FD_SETSIZE) {
        VME_TRACE(kTraceModule, kTraceError, id_, "sl->GetFd():%d == INVALID_SOCKET:%d or < FD_SETSIZE:%d", fd, -1,
                  FD_SETSIZE);
        return false;
    }
    CriticalSectionScope scope(crit_.get());
    // Queued and not put into the map, which the worker may be walking. The cast requires s to be
    // a UdpSocketLinux.
    addList_.push_back(static_cast<UdpSocketLinux *>(s));
    return true;
}

bool UdpSocketManagerLinuxImpl::RemoveSocket(UdpSocketWrapper *s)
{
    const int32_t fd = s->GetFd();
    CriticalSectionScope scope(crit_.get());
    bool known = socketMap_.count(fd) != 0;
    // A socket may be closed before its worker has taken it from the queue, so pending additions
    // count as known.
    for (UdpSocketLinux *pending : addList_) {
        known = known || pending->GetFd() == fd;
    }
    if (!known) {
        VME_TRACE(kTraceModule, kTraceError, id_, "RemoveSocket failed, s:0x%p", static_cast<void *>(s));
        return false;
    }
    removeList_.push_back(fd);
    return true;
}

size_t UdpSocketManagerLinuxImpl::SocketCount()
{
    CriticalSectionScope scope(crit_.get());
    // A queued removal is still counted until the worker applies it.
    return socketMap_.size() + addList_.size();
}

// Applies the queued changes; call it with crit_ held, from the worker or once its thread is gone.
// A socket added and removed between two passes is taken from addList_ and never enters the map.
// If an fd was queued twice, the second entry finds nothing and is skipped.
void UdpSocketManagerLinuxImpl::UpdateSocketMap()
{
    for (int32_t fd : removeList_) {
        UdpSocketLinux *fromAdd = nullptr;
        for (auto it = addList_.begin(); it != addList_.end(); ++it) {
            if ((*it)->GetFd() == fd) {
                fromAdd = *it;
                addList_.erase(it);
                break;
            }
        }
        UdpSocketLinux *fromMap = nullptr;
        auto found = socketMap_.find(fd);
        if (found != socketMap_.end()) {
            fromMap = found->second;
            socketMap_.erase(found);
        }
        UdpSocketLinux *finished = fromMap != nullptr ? fromMap : fromAdd;
        if (finished != nullptr) {
            // Blocks until the owner leaves its wait. That owner is already past RemoveSocket and
            // needs crit_ no more, so it can finish while the lock is held here.
            finished->FinishClose();
            delete finished;
        }
    }
    removeList_.clear();
    for (UdpSocketLinux *s : addList_) {
        socketMap_[s->GetFd()] = s;
    }
    addList_.clear();
}

bool UdpSocketManagerLinuxImpl::Run(void *obj)
{
    return static_cast<UdpSocketManagerLinuxImpl *>(obj)->Process();
}

bool UdpSocketManagerLinuxImpl::Process()
{
    FD_ZERO(&readFds_);
    {
        CriticalSectionScope scope(crit_.get());
        UpdateSocketMap();
    }
    if (socketMap_.empty()) {
        SleepMs(10);
        return true;
    }
    int32_t maxFd = 0;
    for (auto &entry : socketMap_) {
        FD_SET(entry.first, &readFds_);
        // Relies on the map giving descriptors in ascending order: 5, 9, 12 leave 12, and select
        // is passed 13.
        maxFd = entry.first;
    }
    timeval timeout{0, kSelectTimeoutUs};
    int ready = select(maxFd + 1, &readFds_, nullptr, nullptr, &timeout);
    if (ready == -1) {
        // The set is not meaningful after an error, so it is not read; the pause keeps a repeated
        // error from spinning.
        SleepMs(10);
        return true;
    }
    // On a timeout ready is 0 and the loop is skipped. crit_ is not held, so a callback can queue
    // additions or removals, which leaves the map and the iterator alone. A socket with more
    // datagrams waiting is ready again in the next pass.
    for (auto it = socketMap_.begin(); it != socketMap_.end() && ready > 0; ++it) {
        if (FD_ISSET(it->first, &readFds_)) {
            it->second->HasIncoming();
            --ready;
        }
    }
    return true;
}

}  // namespace vme_engine
