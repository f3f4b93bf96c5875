// The socket manager of this platform and its workers: each worker thread
// waits in select (at most 300 ms) on the sockets of its map and reads one
// datagram per ready socket per pass.
#ifndef DODADA_VIDEO_ENGINE_TRANSPORT_UDP_SOCKET_MANAGER_LINUX_H
#define DODADA_VIDEO_ENGINE_TRANSPORT_UDP_SOCKET_MANAGER_LINUX_H

#include <sys/select.h>

#include <list>
#include <map>
#include <memory>

#include "video_engine/common/critical_section_wrapper.h"
#include "video_engine/common/thread_wrapper.h"
#include "video_engine/transport/udp_socket_manager.h"

namespace vme_engine {

class UdpSocketLinux;

class UdpSocketManagerLinuxImpl {
public:
    explicit UdpSocketManagerLinuxImpl(int32_t id);
    virtual ~UdpSocketManagerLinuxImpl();
    virtual bool Start();
    virtual bool Stop();
    virtual void Init();
    virtual bool AddSocket(UdpSocketWrapper *s);
    virtual bool RemoveSocket(UdpSocketWrapper *s);

    // Sockets in the map or waiting to enter it (for tests and traces).
    size_t SocketCount();

private:
    static bool Run(void *obj);
    bool Process();
    void UpdateSocketMap();

    int32_t id_;
    ThreadWrapper *thread_ = nullptr;
    std::unique_ptr<CriticalSectionWrapper> crit_;
    fd_set readFds_;
    std::map<int32_t, UdpSocketLinux *> socketMap_;
    std::list<UdpSocketLinux *> addList_;
    std::list<int32_t> removeList_;
};

class UdpSocketManagerLinux : public UdpSocketManager {
public:
    static constexpr uint8_t kMaxNumberOfSocketManagers = 8;

    UdpSocketManagerLinux(int32_t id, uint8_t &numThreads);
    ~UdpSocketManagerLinux() override;

    bool Start() override;
    bool Stop() override;
    bool AddSocket(UdpSocketWrapper *s) override;
    bool RemoveSocket(UdpSocketWrapper *s) override;
    int32_t SetId(int32_t id) override
    {
        id_ = id;
        return 0;
    }

    // The workers actually made, and a worker's socket count (for tests).
    uint8_t WorkerCount() const { return numOfWorkThreads_; }
    size_t SocketsOfWorker(uint8_t index);

private:
    int32_t id_;
    std::unique_ptr<CriticalSectionWrapper> crit_;
    uint8_t numOfWorkThreads_;
    bool incSocketMgrNextTime_ = false;
    uint8_t nextSocketMgrToAssign_ = 0;
    UdpSocketManagerLinuxImpl *socketMgr_[kMaxNumberOfSocketManagers] = {};
};

}  // namespace vme_engine

#endif
