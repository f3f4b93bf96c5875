// The engine's UDP socket. Sockets are made only by CreateSocket and
// registered with a socket manager, whose worker thread reads them and calls
// the receive callback; sends run directly on the caller's thread.
#ifndef DODADA_VIDEO_ENGINE_TRANSPORT_UDP_SOCKET_WRAPPER_H
#define DODADA_VIDEO_ENGINE_TRANSPORT_UDP_SOCKET_WRAPPER_H

#include <stdint.h>
#include <sys/socket.h>

namespace vme_engine {

class UdpSocketManager;

// Runs on a worker thread for every datagram of more than 0 bytes while the
// socket wants incoming datagrams; data is the worker's buffer.
typedef void (*IncomingSocketCallback)(void *obj, const int8_t *data, int32_t length, const sockaddr_storage *from);

class UdpSocketWrapper {
public:
    // A registered socket, or null when the system socket cannot be made,
    // its number does not fit the worker's read set, or the manager refuses
    // it. A null obj and callback make a send-only socket (still watched:
    // what arrives is read and dropped). The last flag is not used.
    static UdpSocketWrapper *CreateSocket(int32_t id, UdpSocketManager *mgr, void *obj,
                                          IncomingSocketCallback callback, bool ipV6Enable, bool unused = false);

    virtual ~UdpSocketWrapper() = default;
    virtual int32_t init() = 0;
    virtual bool SetCallback(void *obj, IncomingSocketCallback callback) = 0;
    virtual bool Bind(const sockaddr_storage &name) = 0;
    // Hand received datagrams to the callback from now on; true.
    virtual bool StartReceiving();
    // The count is ignored.
    virtual bool StartReceiving(uint32_t receiveBuffers);
    // Received datagrams are read and dropped from now on; true.
    virtual bool StopReceiving();
    virtual bool ValidHandle() = 0;
    virtual bool SetSockopt(int32_t level, int32_t optname, const void *optval, int32_t optlen) = 0;
    virtual int32_t SetTOS(int32_t serviceType) = 0;
    // Not supported: -1.
    virtual int32_t SocketReservedA();
    // Bytes sent, or -1 with the system error kept for GetErr.
    virtual int32_t SendTo(const void *buffer, int32_t length, const sockaddr_storage &to) = 0;
    virtual int32_t SocketReservedB() = 0;
    virtual void ClearDeleteEvent() = 0;
    // Closes the socket; on return no callback for it runs again and its
    // worker deletes it: the owner only forgets the pointer. The default
    // does nothing.
    virtual void CloseAndWait();
    virtual bool SetSocketQoS(int32_t serviceType, int32_t tokenRate, int32_t bucketSize, int32_t peekBandwith,
                              int32_t minPolicedSize, int32_t maxSduSize, const sockaddr_storage &stRemName,
                              int32_t overrideDSCP) = 0;
    // 0.
    virtual int32_t SocketReservedC();
    // A read on this socket has failed.
    virtual bool ReceiveErrorSeen() = 0;
    virtual int32_t GetErr() = 0;
    virtual int32_t SetId(int32_t id) = 0;
    // The system socket, -1 when none.
    virtual int32_t GetFd() = 0;

    bool WantsIncoming() const { return wantsIncoming_ != 0; }

protected:
    UdpSocketWrapper() = default;
    // Written by the owner, read by the worker without a lock.
    volatile uint32_t wantsIncoming_ = 0;
};

// Test seam of the socket layer: the next send (or read) on the system
// socket fd fails with the given errno; a read still takes the datagram off
// the socket. Process-wide; one pending fault per fd and kind.
void UdpSocketFailNextSendForTest(int32_t fd, int32_t error);
void UdpSocketFailNextReceiveForTest(int32_t fd, int32_t error);

}  // namespace vme_engine

#endif
