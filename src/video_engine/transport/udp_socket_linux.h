// The UDP socket of this platform: a non-blocking, close-on-exec datagram
// socket with the close handshake that keeps callbacks from running after
// the owner let go of it.
#ifndef DODADA_VIDEO_ENGINE_TRANSPORT_UDP_SOCKET_LINUX_H
#define DODADA_VIDEO_ENGINE_TRANSPORT_UDP_SOCKET_LINUX_H

#include <memory>

#include "video_engine/common/condition_variable_wrapper.h"
#include "video_engine/common/critical_section_wrapper.h"
#include "video_engine/transport/udp_socket_wrapper.h"

namespace vme_engine {

class UdpSocketLinux : public UdpSocketWrapper {
public:
    UdpSocketLinux(int32_t id, UdpSocketManager *mgr, bool ipV6Enable);
    ~UdpSocketLinux() override;

    int32_t init() override;
    bool SetCallback(void *obj, IncomingSocketCallback callback) override;
    bool Bind(const sockaddr_storage &name) override;
    bool ValidHandle() override;
    bool SetSockopt(int32_t level, int32_t optname, const void *optval, int32_t optlen) override;
    int32_t SetTOS(int32_t serviceType) override;
    int32_t SendTo(const void *buffer, int32_t length, const sockaddr_storage &to) override;
    int32_t SocketReservedB() override { return -1; }
    void ClearDeleteEvent() override { deleteEvent_ = false; }
    void CloseAndWait() override;
    bool SetSocketQoS(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, const sockaddr_storage &,
                      int32_t) override
    {
        return false;
    }
    bool ReceiveErrorSeen() override { return receiveError_ != 0; }
    int32_t GetErr() override { return error_; }
    int32_t SetId(int32_t id) override
    {
        id_ = id;
        return 0;
    }
    int32_t GetFd() override { return socket_; }

    // Worker side: reads one datagram and hands it up.
    void HasIncoming();
    // Worker side, inside its map update: closes the system socket when the
    // owner is closing, then waits until the owner's close has completed.
    void FinishClose();

private:
    bool CleanUp();
    socklen_t AddressLength() const;

    int32_t id_;
    UdpSocketManager *mgr_;
    bool ipV6_;
    bool created_ = false;
    bool deleteEvent_ = false;
    IncomingSocketCallback incomingCb_ = nullptr;
    void *obj_ = nullptr;
    volatile int32_t error_ = 0;
    volatile int32_t receiveError_ = 0;
    int32_t socket_ = -1;
    std::unique_ptr<CriticalSectionWrapper> sockCrit_;
    std::unique_ptr<ConditionVariableWrapper> closeDoneCond_;
    std::unique_ptr<ConditionVariableWrapper> fdClosedCond_;
    bool closing_ = false;
    bool closeDone_ = false;
    bool fdClosed_ = false;
};

}  // namespace vme_engine

#endif
