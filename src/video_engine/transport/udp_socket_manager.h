// The process-wide UDP socket manager: up to eight worker threads that wait
// on all video sockets at once and hand each datagram to its socket.
#ifndef DODADA_VIDEO_ENGINE_TRANSPORT_UDP_SOCKET_MANAGER_H
#define DODADA_VIDEO_ENGINE_TRANSPORT_UDP_SOCKET_MANAGER_H

#include <stdint.h>

namespace vme_engine {

class UdpSocketWrapper;

class UdpSocketManager {
public:
    // Takes a reference on the process-wide manager, creating and starting
    // it with the first; numThreads returns the thread count the existing
    // manager was created with.
    static UdpSocketManager *AcquireInstance(int32_t id, uint8_t &numThreads);
    // Drops a reference; the last one stops the manager and deletes it.
    static void ReleaseInstance();

    virtual bool Start() = 0;
    virtual bool Stop() = 0;
    // The thread count asked for at creation (not the capped worker count).
    virtual uint8_t ThreadCount() { return numThreads_; }
    // The same count, as the manager helpers report it.
    virtual uint8_t WorkerThreadCount() { return numThreads_; }
    virtual bool AddSocket(UdpSocketWrapper *s) = 0;
    virtual bool RemoveSocket(UdpSocketWrapper *s) = 0;
    virtual ~UdpSocketManager() = default;
    virtual int32_t SetId(int32_t id) = 0;

protected:
    explicit UdpSocketManager(uint8_t numThreads) : numThreads_(numThreads) {}

private:
    // count 1 acquires, 0 releases.
    static UdpSocketManager *StaticInstance(int32_t count, int32_t id, uint8_t &numThreads);

    uint8_t numThreads_;
};

// A new, not yet started manager with min(numThreads, 8) workers (one when
// 0 is asked for).
UdpSocketManager *CreateUdpSocketManagerLinux(int32_t id, uint8_t &numThreads);

}  // namespace vme_engine

#endif
