// The UDP socket of this platform.
#include "video_engine/transport/udp_socket_linux.h"

#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>

#include "video_engine/common/trace.h"
#include "video_engine/transport/udp_socket_manager.h"

namespace vme_engine {

namespace {

// Pending injected faults, keyed by fd; the flag keeps the normal path free
// of the lock.
struct InjectedFaults {
    std::mutex mutex;
    std::map<int32_t, int32_t> send;
    std::map<int32_t, int32_t> receive;
};

InjectedFaults &Faults()
{
    static InjectedFaults faults;
    return faults;
}

std::atomic<bool> g_faultsPending{false};

// Moves the fault waiting for fd, if there is one, into error and removes it, so it strikes once.
// The member pointer picks the send or the receive table.
bool TakeFault(std::map<int32_t, int32_t> InjectedFaults::*table, int32_t fd, int32_t &error)
{
    if (!g_faultsPending.load(std::memory_order_acquire)) {
        return false;
    }
    InjectedFaults &faults = Faults();
    std::lock_guard<std::mutex> guard(faults.mutex);
    auto &entries = faults.*table;
    auto it = entries.find(fd);
    if (it == entries.end()) {
        return false;
    }
    error = it->second;
    entries.erase(it);
    // Recomputed over both tables under the lock: with a send fault on fd 5 and a receive fault on
    // fd 7, taking the first leaves the flag set for the second.
    g_faultsPending.store(!faults.send.empty() || !faults.receive.empty(), std::memory_order_release);
    return true;
}

// Stores the fault before raising the flag; a second one for the same fd and table replaces the
// first.
void AddFault(std::map<int32_t, int32_t> InjectedFaults::*table, int32_t fd, int32_t error)
{
    InjectedFaults &faults = Faults();
    std::lock_guard<std::mutex> guard(faults.mutex);
    (faults.*table)[fd] = error;
    g_faultsPending.store(true, std::memory_order_release);
}

constexpr int32_t kReceiveBufferSize = 2048;

}  // namespace

void UdpSocketFailNextSendForTest(int32_t fd, int32_t error)
{
    AddFault(&InjectedFaults::send, fd, error);
}

void UdpSocketFailNextReceiveForTest(int32_t fd, int32_t error)
{
    AddFault(&InjectedFaults::receive, fd, error);
}

// Builds a socket in a fixed order: descriptor, options, then SetCallback, which gives it to a
// worker. On failure the object is deleted and null returned. A socket returned here is ended
// through CloseAndWait, not delete, since a worker holds the pointer too.
UdpSocketWrapper *UdpSocketWrapper::CreateSocket(int32_t id, UdpSocketManager *mgr, void *obj,
                                                 IncomingSocketCallback callback, bool ipV6Enable, bool /*unused*/)
{
    VME_TRACE(kTraceModule, kTraceInfo, id, "UdpSocketWrapper::CreateSocket");
    auto *s = new UdpSocketLinux(id, mgr, ipV6Enable);
    s->init();
    // init returns 0 even without a descriptor, so the descriptor itself is checked. The upper
    // bound comes from the workers' select, whose fd_set has no room for numbers of FD_SETSIZE and
    // above.
    if (s->GetFd() == -1 || s->GetFd() >= FD_SETSIZE) {
        VME_TRACE(kTraceModule, kTraceError, id, "UdpSocketWrapper::CreateSocket failed to initialize socket");
        delete s;
        return nullptr;
    }
    const int on = 1;
    if (!s->SetSockopt(SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on))) {
        VME_TRACE(kTraceModule, kTraceError, id,
                  "UdpSocketLinux::setsockopt(SO_REUSEADDR, 1) = SOCKET_ERROR, WSAerror: %d", s->GetErr());
    }
    s->ClearDeleteEvent();
    if (!s->SetCallback(obj, callback)) {
        VME_TRACE(kTraceModule, kTraceError, id, "UdpSocketWrapper::CreateSocket failed to set callback");
        delete s;
        return nullptr;
    }
    return s;
}

UdpSocketLinux::UdpSocketLinux(int32_t id, UdpSocketManager *mgr, bool ipV6Enable)
    : id_(id),
      mgr_(mgr),
      ipV6_(ipV6Enable),
      sockCrit_(CriticalSectionWrapper::CreateCriticalSection()),
      closeDoneCond_(ConditionVariableWrapper::CreateConditionVariable()),
      fdClosedCond_(ConditionVariableWrapper::CreateConditionVariable())
{
    VME_TRACE(kTraceModule, kTraceInfo, id_, "mgr(%p) ipV6Enable %d", static_cast<void *>(mgr), ipV6Enable ? 1 : 0);
}

UdpSocketLinux::~UdpSocketLinux()
{
    // FinishClose has already set -1 after a worker's close; closing the number twice could hit a
    // descriptor opened meanwhile.
    if (socket_ != -1) {
        (void)close(socket_);
        socket_ = -1;
    }
}

int32_t UdpSocketLinux::init()
{
    if (created_) {
        return 0;
    }
    // SOCK_CLOEXEC in place of a separate close-on-exec call; the broken
    // pipe signal is suppressed per send (MSG_NOSIGNAL).
    socket_ = socket(ipV6_ ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (socket_ != -1) {
        int on = 1;
        // select can report a datagram that the kernel then drops for a bad checksum; a blocking
        // read would stall the worker with all its sockets.
        if (ioctl(socket_, FIONBIO, &on) == -1) {
            VME_TRACE(kTraceModule, kTraceInfo, id_, "ioctl failed");
        }
    }
    created_ = true;
    return 0;
}

bool UdpSocketLinux::SetCallback(void *obj, IncomingSocketCallback callback)
{
    // Set before AddSocket, because a worker may read the socket and call back as soon as it is
    // added.
    obj_ = obj;
    incomingCb_ = callback;
    VME_TRACE(kTraceModule, kTraceInfo, id_, "UdpSocketLinux(%p)::SetCallback obj:0x%p _incomingCb:0x%p",
              static_cast<void *>(this), obj, reinterpret_cast<void *>(callback));
    if (mgr_ != nullptr && mgr_->AddSocket(this)) {
        VME_TRACE(kTraceModule, kTraceInfo, id_, "UdpSocketLinux(%p)::SetCallback socket added to manager",
                  static_cast<void *>(this));
        return true;
    }
    VME_TRACE(kTraceModule, kTraceError, id_, "UdpSocketLinux(%p)::SetCallback error adding me to mgr",
              static_cast<void *>(this));
    return false;
}

socklen_t UdpSocketLinux::AddressLength() const
{
    return ipV6_ ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
}

bool UdpSocketLinux::Bind(const sockaddr_storage &name)
{
    const socklen_t size = AddressLength();
    if (bind(socket_, reinterpret_cast<const sockaddr *>(&name), size) == 0) {
        VME_TRACE(kTraceModule, kTraceInfo, id_, "UdpSocketLinux::Bind() size:%u _bIPV6:%d", size, ipV6_ ? 1 : 0);
        return true;
    }
    error_ = errno;
    VME_TRACE(kTraceModule, kTraceError, id_, "UdpSocketLinux::Bind() error: %d  size:%u _bIPV6:%d", error_, size,
              ipV6_ ? 1 : 0);
    return false;
}

bool UdpSocketLinux::ValidHandle()
{
    return socket_ != -1;
}

bool UdpSocketLinux::SetSockopt(int32_t level, int32_t optname, const void *optval, int32_t optlen)
{
    if (setsockopt(socket_, level, optname, optval, static_cast<socklen_t>(optlen)) == 0) {
        return true;
    }
    error_ = errno;
    VME_TRACE(kTraceModule, kTraceError, id_, "UdpSocketLinux::SetSockopt(), error:%d", error_);
    return false;
}

int32_t UdpSocketLinux::SetTOS(int32_t serviceType)
{
    const int tos = serviceType;
    return SetSockopt(IPPROTO_IP, IP_TOS, &tos, sizeof(tos)) ? 0 : -1;
}

int32_t UdpSocketLinux::SendTo(const void *buffer, int32_t length, const sockaddr_storage &to)
{
    int32_t injected = 0;
    // Checked before the system call, so a send with an injected fault puts nothing on the wire.
    if (TakeFault(&InjectedFaults::send, socket_, injected)) {
        error_ = injected;
        VME_TRACE(kTraceModule, kTraceError, id_, "UdpSocketLinux::SendTo() error: %d", error_);
        return -1;
    }
    const ssize_t sent = sendto(socket_, buffer, static_cast<size_t>(length), MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr *>(&to), AddressLength());
    if (sent < 0) {
        error_ = errno;
        VME_TRACE(kTraceModule, kTraceError, id_, "UdpSocketLinux::SendTo() error: %d", error_);
        return -1;
    }
    return static_cast<int32_t>(sent);
}

void UdpSocketLinux::HasIncoming()
{
    int8_t buffer[kReceiveBufferSize];
    sockaddr_storage from{};
    socklen_t fromLength = sizeof(from);
    // One datagram is read per call; what exceeds the buffer is cut off by the system.
    ssize_t received = recvfrom(socket_, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr *>(&from), &fromLength);
    int32_t injected = 0;
    // The real read comes first, so the datagram is used up and select does not report it again.
    // After a real error the fault stays queued for a later read.
    if (received >= 0 && TakeFault(&InjectedFaults::receive, socket_, injected)) {
        received = -1;
        errno = injected;
    }
    if (received == 0) {
        return;
    }
    if (received < 0) {
        // Nothing here clears this flag again, so ReceiveErrorSeen tells of an error at any time
        // so far.
        receiveError_ = 1;
        error_ = errno;
        VME_TRACE(kTraceModule, kTraceWarning, id_, "this:0x%p socket(%d) recvlen:%d _error:%d",
                  static_cast<void *>(this), socket_, static_cast<int>(received), error_);
        return;
    }
    if (wantsIncoming_ != 0 && incomingCb_ != nullptr) {
        incomingCb_(obj_, buffer, static_cast<int32_t>(received), &from);
    }
}

// Stops delivery to the callback and asks the manager to drop the socket. True means that a worker
// has the removal queued and finishes the close in FinishClose; false leaves the object to the
// caller.
bool UdpSocketLinux::CleanUp()
{
    wantsIncoming_ = 0;
    if (socket_ == -1) {
        VME_TRACE(kTraceModule, kTraceError, id_, "_socket == INVALID_SOCKET");
        return false;
    }
    VME_TRACE(kTraceModule, kTraceInfo, id_, "calling UdpSocketManager::RemoveSocket()...");
    return mgr_ != nullptr && mgr_->RemoveSocket(this);
}

// Ends the socket's life from the owner's side; the pointer must not be used afterwards, as the
// worker or this call deletes the object. Callbacks and FinishClose run on the same worker thread,
// so no callback is running once this returns. For the same reason it must not be called from a
// callback on that worker: the thread would wait for itself.
void UdpSocketLinux::CloseAndWait()
{
    sockCrit_->Enter();
    closing_ = true;
    if (!CleanUp()) {
        // No worker holds this socket, so none will close and delete it:
        // the owner's close finishes it here.
        closing_ = false;
        sockCrit_->Leave();
        delete this;
        return;
    }
    // Waiting gives up sockCrit_, which FinishClose needs in order to enter.
    while (!fdClosed_) {
        fdClosedCond_->Wait(*sockCrit_);
    }
    closeDone_ = true;
    closeDoneCond_->WakeAll();
    sockCrit_->Leave();
}

void UdpSocketLinux::FinishClose()
{
    CriticalSectionScope scope(sockCrit_.get());
    if (!closing_) {
        return;
    }
    (void)close(socket_);
    socket_ = -1;
    fdClosed_ = true;
    fdClosedCond_->WakeAll();
    // UpdateSocketMap deletes the object right after this returns, so the worker first waits until
    // the owner has finished with the flags and condition variables.
    while (!closeDone_) {
        closeDoneCond_->Wait(*sockCrit_);
    }
}

}  // namespace vme_engine
