// The only implementation of UdpTransport.
#include "video_engine/transport/udp_transport_impl.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <stdio.h>
#include <string.h>

#include <atomic>

#include "support/securec.h"
#include "video_engine/common/monotonic_time.h"
#include "video_engine/common/trace.h"

namespace vme_engine {

namespace {

// Runs the transport's sockets: it creates and binds them, sends RTP and RTCP, passes received
// datagrams up and rebuilds sockets the system has broken. Sends go through SendOn on the caller's
// thread, using the source sockets from InitializeSourcePorts if present and the receive sockets
// otherwise. Received datagrams come in on a worker thread through the static callbacks into
// IncomingFunction, which filters them and calls dataCallback_. socketCrit_ covers sockets and
// destination, filterCrit_ the filter and last sender, callbackCrit_ the receiver. Methods holding
// socketCrit_ call others that take it again, so the lock must be re-entrant.
constexpr const char *kWildcardV4 = "0.0.0.0";
constexpr const char *kWildcardV6 = "0000:0000:0000:0000:0000:0000:0000:0000";

// Based on the monotonic clock, so setting the system time does not disturb the check interval. 2
// s and 500,000 ns give 2,000,500.
int64_t MonotonicMicroseconds()
{
    const timespec now = MonotonicNow();
    // Widened before the multiplication, so a 32-bit time_t cannot overflow.
    return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// Atomic because a test may swap the clock while the process thread reads it.
std::atomic<int64_t (*)()> g_clock{nullptr};

int64_t NowUs()
{
    // Loaded once, so the pointer tested for null is the one that is called.
    auto clock = g_clock.load();
    return clock != nullptr ? clock() : MonotonicMicroseconds();
}

// Cuts a longer source to size - 1 characters and terminates it. size must not be 0, as size - 1
// would wrap.
void CopyText(char *destination, size_t size, const char *source)
{
    (void)strncpy_s(destination, size, source, size - 1);
}

// An IPv6 address (text and port) through the resolver, passive for binding.
bool ResolveIpv6(const char *ip, uint16_t port, bool passive, sockaddr_storage &address)
{
    // Room for the longest port text, 65535, and its terminator.
    char service[8];
    (void)snprintf(service, sizeof(service), "%u", port);
    addrinfo hints{};
    hints.ai_family = AF_INET6;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_protocol = IPPROTO_UDP;
    // AI_NUMERICHOST accepts address texts only, so no name lookup can block a caller that holds
    // socketCrit_.
    hints.ai_flags = AI_NUMERICHOST | (passive ? AI_PASSIVE : 0);
    addrinfo *result = nullptr;
    if (getaddrinfo(ip, service, &hints, &result) != 0 || result == nullptr) {
        return false;
    }
    // Cleared first, because an IPv6 address fills only the front of the storage. On a failed
    // lookup the caller's address stays untouched.
    address = {};
    (void)memcpy_s(&address, sizeof(address), result->ai_addr, result->ai_addrlen);
    // The list belongs to the resolver, so it is freed once the first entry has been copied out.
    freeaddrinfo(result);
    return true;
}

}  // namespace

void SetUdpTransportClockForTest(int64_t (*nowUs)())
{
    g_clock.store(nowUs);
}

// The caller owns the result and gives it back through Destroy. An object is returned even if no
// socket manager could be had; the initialize methods then return -1.
UdpTransport *UdpTransport::Create(int32_t id, uint8_t &numSocketThreads)
{
    VME_TRACE(kTraceModule, kTraceInfo, id, "Create(numSocketThreads:%d)", numSocketThreads);
    return new UdpTransportImpl(id, numSocketThreads);
}

void UdpTransport::Destroy(UdpTransport *transport)
{
    if (transport != nullptr) {
        VME_TRACE(kTraceModule, kTraceInfo, -1, "Destroy");
        delete transport;
    }
}

// Takes a reference to the shared socket manager, which the destructor gives back.
UdpTransportImpl::UdpTransportImpl(int32_t id, uint8_t &numSocketThreads)
    : id_(id),
      socketCrit_(CriticalSectionWrapper::CreateCriticalSection()),
      filterCrit_(CriticalSectionWrapper::CreateCriticalSection()),
      callbackCrit_(CriticalSectionWrapper::CreateCriticalSection()),
      recoveryCrit_(CriticalSectionWrapper::CreateCriticalSection()),
      addrCacheLock_(RWLockWrapper::CreateRWLock())
{
    mgr_ = UdpSocketManager::AcquireInstance(id_, numSocketThreads);
    if (mgr_ == nullptr) {
        // The reference was counted; drop it before asking again.
        UdpSocketManager::ReleaseInstance();
        mgr_ = UdpSocketManager::AcquireInstance(id_, numSocketThreads);
    }
    // Starts the first interval now, so the periodic check is not due at once.
    lastProcessTimeUs_ = NowUs();
    VME_TRACE(kTraceModule, kTraceInfo, id_, "created");
}

// The sockets go first and the manager reference last, because the manager's workers are what
// delete closed sockets.
UdpTransportImpl::~UdpTransportImpl()
{
    {
        CriticalSectionScope scope(socketCrit_.get());
        CloseSendSockets();
    }
    CloseReceiveSockets();
    if (mgr_ != nullptr) {
        UdpSocketManager::ReleaseInstance();
        mgr_ = nullptr;
    }
    VME_TRACE(kTraceModule, kTraceInfo, id_, "deleted");
}

// Takes the member by reference to clear it: after CloseAndWait the worker may delete the object,
// so the pointer must not be used again.
void UdpTransportImpl::CloseSocket(UdpSocketWrapper *&socket)
{
    if (socket != nullptr) {
        socket->CloseAndWait();
        socket = nullptr;
    }
}

// Takes recoveryCrit_, which Process also holds while it looks at the RTP socket.
void UdpTransportImpl::CloseReceiveSockets()
{
    CriticalSectionScope scope(recoveryCrit_.get());
    CloseSocket(ptrRtpSocket_);
    CloseSocket(ptrRtcpSocket_);
    // Without this, StartReceiving would return early and leave newly made sockets silent.
    receiving_ = 0;
}

// Takes no lock itself; the callers in this file hold socketCrit_. Closing a source socket also
// forgets the destination port, so SendPacket fails until InitializeSendSockets is called again,
// unless the sockets are merely being replaced.
void UdpTransportImpl::CloseSendSockets()
{
    if (ptrSendRtpSocket_ != nullptr) {
        CloseSocket(ptrSendRtpSocket_);
        if (rebuildingSourcePorts_ == 0) {
            destPort_ = 0;
        }
    }
    if (ptrSendRtcpSocket_ != nullptr) {
        CloseSocket(ptrSendRtcpSocket_);
        if (rebuildingSourcePorts_ == 0) {
            destPort_ = 0;
        }
    }
}

void UdpTransportImpl::SetWildcardBindIP()
{
    CopyText(bindIP_, sizeof(bindIP_), ipV6Enabled_ ? kWildcardV6 : kWildcardV4);
}

// Overwrites both pointers, so earlier sockets must be closed before the call. A null result is
// not checked here; BindLocalSocket reports it as kSocketInvalid.
void UdpTransportImpl::CreateReceiveSockets()
{
    ptrRtpSocket_ = UdpSocketWrapper::CreateSocket(id_, mgr_, this, IncomingRTPCallback, ipV6Enabled_ != 0);
    ptrRtcpSocket_ = UdpSocketWrapper::CreateSocket(id_, mgr_, this, IncomingRTCPCallback, ipV6Enabled_ != 0);
}

// Returns an ErrorCode, not 0 or -1, so that callers can store the reason in lastError_. The
// address comes from bindIP_, which must be set before.
int32_t UdpTransportImpl::BindLocalSocket(UdpSocketWrapper *socket, uint16_t port, bool rtp)
{
    if (socket == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, id_, rtp ? "_ptrRtpSocket == NULL" : "_ptrRtcpSocket == NULL");
        return kSocketInvalid;
    }
    sockaddr_storage address{};
    if (ipV6Enabled_ != 0) {
        if (!ResolveIpv6(bindIP_, port, true, address)) {
            if (rtp) {
                char masked[64] = {};
                // Only the masked form of the address is written to the trace.
                MaskIPAddress(bindIP_, masked, sizeof(masked));
                VME_TRACE(kTraceModule, kTraceError, id_, "Failed to get ipv6 address %s, port:%u", masked, port);
            } else {
                VME_TRACE(kTraceModule, kTraceError, id_, "Failed to get ipv6 address");
            }
            return kIpv6AddressUnresolved;
        }
    } else {
        auto *v4 = reinterpret_cast<sockaddr_in *>(&address);
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        (void)inet_pton(AF_INET, bindIP_, &v4->sin_addr);
    }
    if (!socket->Bind(address)) {
        if (rtp) {
            VME_TRACE(kTraceModule, kTraceWarning, id_, "Failed to bind to port:%d ", port);
        } else {
            VME_TRACE(kTraceModule, kTraceWarning, id_, "Failed to bind to port:xxx");
        }
        return kBindPortFailed;
    }
    return kNoSocketError;
}

// Sets the receiver, picks ports and address, then creates and binds both sockets. Datagrams are
// dropped until StartReceiving is called. Sockets from an earlier call are closed before the
// arguments are checked, so a refused port or address leaves none open.
int32_t UdpTransportImpl::InitializeReceiveSockets(UdpTransportData *packetCallback, uint16_t rtpPort,
                                                   const char *ipAddr, const char * /*multicastIpAddr*/,
                                                   uint16_t rtcpPort)
{
    VME_TRACE(kTraceModule, kTraceInfo, id_, "InitializeReceiveSockets");
    {
        CriticalSectionScope scope(callbackCrit_.get());
        // Waits for a running upcall on another thread, as IncomingFunction holds the same lock
        // during it. With null, only the receiver is detached: the sockets stay, and
        // IncomingFunction drops what arrives.
        dataCallback_ = packetCallback;
        if (packetCallback == nullptr) {
            VME_TRACE(kTraceModule, kTraceWarning, id_, "Closing down receive sockets");
            return 0;
        }
    }
    CriticalSectionScope scope(socketCrit_.get());
    CloseReceiveSockets();
    // Port 0 falls back to the send destination's port: after InitializeSendSockets with 5000, it
    // receives RTP on 5000 and RTCP on 5001.
    const uint16_t localRtp = rtpPort != 0 ? rtpPort : destPort_;
    if (localRtp == 0) {
        VME_TRACE(kTraceModule, kTraceError, id_, "InitializeReceiveSockets port 0 not allowed");
        lastError_ = kPortZero;
        return -1;
    }
    uint16_t localRtcp = rtcpPort;
    if (localRtcp == 0) {
        localRtcp = static_cast<uint16_t>(localRtp + 1);
        VME_TRACE(kTraceModule, kTraceInfo, id_,
                  "InitializeReceiveSockets RTCP port not configured using RTP port+1= xxx");
    }
    if (ipAddr != nullptr) {
        if (!IsIpAddressValid(ipAddr, ipV6Enabled_ != 0)) {
            VME_TRACE(kTraceModule, kTraceError, id_, "InitializeReceiveSockets invalid IP address");
            lastError_ = kIpAddressInvalid;
            return -1;
        }
        CopyText(bindIP_, sizeof(bindIP_), ipAddr);
    } else {
        // No address given means listening on all local interfaces.
        SetWildcardBindIP();
    }
    // Kept in members because InitializeReceivePorts binds to the same ports again without being
    // told them.
    localRtpPort_ = localRtp;
    localRtcpPort_ = localRtcp;
    if (mgr_ == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, id_, "InitializeReceiveSockets no socket manager");
        return -1;
    }
    return CreateAndBindReceiveSockets(false);
}

// Shared by the first setup and the rebuild; the flag only adds a trace line. The old sockets must
// be closed already, or their ports would still be taken. If either bind fails, both sockets are
// closed.
int32_t UdpTransportImpl::CreateAndBindReceiveSockets(bool rebuild)
{
    // New sockets carry no DSCP mark, so the stored value goes back to 0. After a rebuild SetToS
    // has to be called again for marking to continue.
    tosBySockopt_ = 0;
    dscp_ = 0;
    CreateReceiveSockets();
    int32_t result = BindLocalRTPSocket();
    if (result != kNoSocketError) {
        VME_TRACE(kTraceModule, kTraceError, id_, "InitializeReceiveSockets faild to bind RTP socket");
        lastError_ = result;
        CloseReceiveSockets();
        return -1;
    }
    result = BindLocalRTCPSocket();
    if (result != kNoSocketError) {
        VME_TRACE(kTraceModule, kTraceError, id_, "InitializeReceiveSockets faild to bind RTCP socket");
        lastError_ = result;
        CloseReceiveSockets();
        return -1;
    }
    if (rebuild) {
        VME_TRACE(kTraceModule, kTraceInfo, id_, "InitializeReceiveSockets continue");
    }
    // Only the RTP socket gets its receive buffer size set; the RTCP socket keeps the system
    // default.
    const int32_t bufferBytes = kSocketBufferBytes;
    if (!ptrRtpSocket_->SetSockopt(SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof(bufferBytes))) {
        VME_TRACE(kTraceModule, kTraceError, id_, "InitializeReceiveSockets set rtp recv socket IOBuf:%d failed!",
                  bufferBytes);
        return -1;
    }
    return 0;
}

// Rebuilds the receive sockets from the stored address and ports, so InitializeReceiveSockets must
// have run before. It starts both sockets but leaves receiving_ at 0; Process sets it through
// StartReceiving.
int32_t UdpTransportImpl::InitializeReceivePorts()
{
    CriticalSectionScope scope(socketCrit_.get());
    CloseReceiveSockets();
    if (CreateAndBindReceiveSockets(true) != 0) {
        return -1;
    }
    // Neither pointer can be null here, because binding a null socket already counts as a failure
    // above.
    if (!ptrRtpSocket_->StartReceiving()) {
        VME_TRACE(kTraceModule, kTraceError, id_, "Failed to start receive on RTP socket");
        lastError_ = kStartReceiveFailed;
        return -1;
    }
    if (!ptrRtcpSocket_->StartReceiving()) {
        VME_TRACE(kTraceModule, kTraceError, id_, "Failed to start receive on RTCP socket");
        lastError_ = kStartReceiveFailed;
        return -1;
    }
    return 0;
}

// Calling it again while receiving does nothing and returns 0. The buffer count is ignored.
int32_t UdpTransportImpl::StartReceiving(uint32_t /*numberOfSocketBuffers*/)
{
    VME_TRACE(kTraceModule, kTraceInfo, id_, "StartReceiving");
    CriticalSectionScope scope(socketCrit_.get());
    if (receiving_ != 0) {
        return 0;
    }
    // One socket may be missing, since SendOn creates just the one it needs; only having neither
    // is an error.
    if (ptrRtpSocket_ != nullptr && !ptrRtpSocket_->StartReceiving()) {
        VME_TRACE(kTraceModule, kTraceError, id_, "Failed to start receive on RTP socket");
        lastError_ = kStartReceiveFailed;
        return -1;
    }
    if (ptrRtcpSocket_ != nullptr && !ptrRtcpSocket_->StartReceiving()) {
        VME_TRACE(kTraceModule, kTraceError, id_, "Failed to start receive on RTCP socket");
        lastError_ = kStartReceiveFailed;
        return -1;
    }
    if (ptrRtpSocket_ == nullptr && ptrRtcpSocket_ == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, id_, "Failed to StartReceiving, no socket initialized");
        lastError_ = kStartReceiveFailed;
        return -1;
    }
    receiving_ = 1;
    return 0;
}

// The sockets stay open and bound, so StartReceiving can resume on them. It does not wait for the
// worker, which may still be delivering a datagram.
int32_t UdpTransportImpl::StopReceiving()
{
    VME_TRACE(kTraceModule, kTraceInfo, id_, "StopReceiving");
    CriticalSectionScope scope(socketCrit_.get());
    receiving_ = 0;
    if (ptrRtpSocket_ != nullptr) {
        ptrRtpSocket_->StopReceiving();
    }
    if (ptrRtcpSocket_ != nullptr) {
        ptrRtcpSocket_->StopReceiving();
    }
    return 0;
}

bool UdpTransportImpl::Receiving()
{
    return receiving_ != 0;
}

// Fills in the address from destIP_ and the given port, in the family chosen by ipV6Enabled_.
int32_t UdpTransportImpl::BuildRemoteAddress(sockaddr_storage &address, uint16_t port)
{
    // Cleared first, so no bytes of an earlier destination remain if the family has changed.
    address = {};
    if (ipV6Enabled_ != 0) {
        if (!ResolveIpv6(destIP_, port, false, address)) {
            VME_TRACE(kTraceModule, kTraceError, id_, "Failed to get ipv6 address");
            return -1;
        }
        return 0;
    }
    auto *v4 = reinterpret_cast<sockaddr_in *>(&address);
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    return inet_pton(AF_INET, destIP_, &v4->sin_addr) == 1 ? 0 : -1;
}

// Sets where packets go but creates no sockets. For an IPv4 multicast destination the sockets must
// exist already, as their TTL is set here; otherwise the call fails with kSocketInvalid.
int32_t UdpTransportImpl::InitializeSendSockets(const char *ipAddr, uint16_t rtpPort, uint16_t rtcpPort)
{
    VME_TRACE(kTraceModule, kTraceInfo, id_, "InitializeSendSockets");
    {
        CriticalSectionScope scope(socketCrit_.get());
        destPort_ = rtpPort;
        // An RTCP port of 0 means the port after RTP, so 5000 gives 5001.
        destRtcpPort_ = rtcpPort != 0 ? rtcpPort : static_cast<uint16_t>(rtpPort + 1);
        if (ipAddr != nullptr) {
            if (!IsIpAddressValid(ipAddr, ipV6Enabled_ != 0)) {
                VME_TRACE(kTraceModule, kTraceError, id_, "ipaddr:xxx is not valid in InitializeSendSockets!");
                lastError_ = kIpAddressInvalid;
                return -1;
            }
            // A null address keeps the destination of an earlier call, so the ports can be changed
            // alone. The stored text is checked again because the address family may have been
            // switched since.
            CopyText(destIP_, sizeof(destIP_), ipAddr);
        } else if (!IsIpAddressValid(destIP_, ipV6Enabled_ != 0)) {
            VME_TRACE(kTraceModule, kTraceError, id_, "_destIP:xxx is not valid in InitializeSendSockets!");
            lastError_ = kIpAddressInvalid;
            return -1;
        }
        // Built once here, so that SendOn need not convert text for each packet.
        if (BuildRemoteAddress(remoteRtpAddr_, destPort_) != 0) {
            VME_TRACE(kTraceModule, kTraceError, id_, "BuildRemoteRTPAddr failed!");
        }
        if (BuildRemoteAddress(remoteRtcpAddr_, destRtcpPort_) != 0) {
            VME_TRACE(kTraceModule, kTraceError, id_, "BuildRemoteRTCPAddr failed!");
        }
    }
    if (ipV6Enabled_ == 0) {
        in_addr destination{};
        if (inet_pton(AF_INET, destIP_, &destination) == 1) {
            const uint32_t firstOctet = ntohl(destination.s_addr) >> 24;
            if (firstOctet >= 224 && firstOctet <= 239) {
                return SetMulticastTtl();
            }
        }
    }
    return 0;
}

// Picks the sockets the way SendOn does, so the TTL lands on those that really send.
int32_t UdpTransportImpl::SetMulticastTtl()
{
    CriticalSectionScope scope(socketCrit_.get());
    UdpSocketWrapper *rtpSocket = ptrSendRtpSocket_ != nullptr ? ptrSendRtpSocket_ : ptrRtpSocket_;
    UdpSocketWrapper *rtcpSocket = ptrSendRtcpSocket_ != nullptr ? ptrSendRtcpSocket_ : ptrRtcpSocket_;
    if (rtpSocket == nullptr || !rtpSocket->ValidHandle() || rtcpSocket == nullptr || !rtcpSocket->ValidHandle()) {
        lastError_ = kSocketInvalid;
        VME_TRACE(kTraceModule, kTraceError, id_, "_lastError %d == kSocketInvalid", lastError_);
        return -1;
    }
    // The system default for multicast is 1, which would keep packets on the local network.
    const int ttl = 64;
    const bool rtpSet = rtpSocket->SetSockopt(IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof(ttl));
    // RTCP is tried only after RTP succeeded, so rtpSet alone tells below which socket failed.
    const bool rtcpSet = rtpSet && rtcpSocket->SetSockopt(IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof(ttl));
    if (!rtpSet || !rtcpSet) {
        VME_TRACE(kTraceModule, kTraceError, id_,
                  rtpSet ? "setsockopt for multicast error on RTCP socket" : "setsockopt for multicast error on RTP socket");
        CloseSocket(ptrRtpSocket_);
        lastError_ = kMulticastTtlFailed;
        return -1;
    }
    return 0;
}

// Creates separate sockets for sending, bound to all local interfaces; the source address is
// ignored. From then on SendOn prefers them to the receive sockets.
int32_t UdpTransportImpl::InitializeSourcePorts(const char * /*sourceIp*/, uint16_t rtpPort, uint16_t rtcpPort)
{
    VME_TRACE(kTraceModule, kTraceInfo, id_, "InitializeSourcePorts");
    // Checked before anything is closed, so a refused call leaves the current source sockets
    // working.
    if (rtpPort == 0) {
        VME_TRACE(kTraceModule, kTraceError, id_, "InitializeSourcePorts port 0 not allowed");
        lastError_ = kPortZero;
        return -1;
    }
    CriticalSectionScope scope(socketCrit_.get());
    // Replacing the source sockets keeps the destination: only closing the
    // destination sender (CloseSendSockets from the channel) forgets it.
    const int32_t wasRebuilding = rebuildingSourcePorts_;
    rebuildingSourcePorts_ = 1;
    CloseSendSockets();
    // Restored rather than cleared, because SendOn sets the flag around its own call to this
    // method.
    rebuildingSourcePorts_ = wasRebuilding;
    if (mgr_ == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, id_, "_mgr == NULL");
        return -1;
    }
    // Remembered for SendOn, which passes the same ports again when it rebuilds the sockets.
    sourceRtpPort_ = rtpPort;
    sourceRtcpPort_ = rtcpPort != 0 ? rtcpPort : static_cast<uint16_t>(rtpPort + 1);
    // The new sockets are unmarked, so an earlier SetToS no longer holds and must be repeated.
    tosBySockopt_ = 0;
    dscp_ = 0;
    // No receiver and no callback: these sockets only send.
    ptrSendRtpSocket_ = UdpSocketWrapper::CreateSocket(id_, mgr_, nullptr, nullptr, ipV6Enabled_ != 0);
    if (ptrSendRtpSocket_ == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, id_, "_ptrSendRtpSocket == NULL");
        lastError_ = kSocketInvalid;
        return -1;
    }
    ptrSendRtcpSocket_ = UdpSocketWrapper::CreateSocket(id_, mgr_, nullptr, nullptr, ipV6Enabled_ != 0);
    if (ptrSendRtcpSocket_ == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, id_, "_ptrSendRtcpSocket == NULL");
        lastError_ = kSocketInvalid;
        return -1;
    }
    // RTP is at index 0 and RTCP at index 1 in all three arrays, so one loop can bind both.
    const uint16_t ports[2] = {sourceRtpPort_, sourceRtcpPort_};
    sockaddr_storage *addresses[2] = {&sourceRtpAddr_, &sourceRtcpAddr_};
    UdpSocketWrapper *sockets[2] = {ptrSendRtpSocket_, ptrSendRtcpSocket_};
    for (int i = 0; i < 2; ++i) {
        sockaddr_storage &address = *addresses[i];
        address = {};
        if (ipV6Enabled_ != 0) {
            auto *v6 = reinterpret_cast<sockaddr_in6 *>(&address);
            v6->sin6_family = AF_INET6;
            v6->sin6_port = htons(ports[i]);
            v6->sin6_addr = in6addr_any;
        } else {
            auto *v4 = reinterpret_cast<sockaddr_in *>(&address);
            v4->sin_family = AF_INET;
            v4->sin_port = htons(ports[i]);
            v4->sin_addr.s_addr = htonl(INADDR_ANY);
        }
        if (!sockets[i]->Bind(address)) {
            lastError_ = kBindPortFailed;
            VME_TRACE(kTraceModule, kTraceError, id_, "retVal:%d != kNoSocketError", kBindPortFailed);
            return -1;
        }
    }
    const int32_t bufferBytes = kSocketBufferBytes;
    if (!ptrSendRtpSocket_->SetSockopt(SOL_SOCKET, SO_SNDBUF, &bufferBytes, sizeof(bufferBytes))) {
        VME_TRACE(kTraceModule, kTraceError, id_, "InitializeSourcePorts set rtp send socket IOBuf:%d failed!",
                  bufferBytes);
        return -1;
    }
    return 0;
}

// Sends one packet while holding socketCrit_, so no other thread that takes the lock can replace
// the socket midway. Uses the source socket, else the receive socket, else creates a receive
// socket. Returns the bytes sent or -1.
int32_t UdpTransportImpl::SendOn(bool rtp, const void *data, int length)
{
    CriticalSectionScope scope(socketCrit_.get());
    if (destIP_[0] == 0) {
        VME_TRACE(kTraceModule, kTraceError, id_, "_destIP[0] == 0");
        return -1;
    }
    // Port 0 means that no destination is set, or that CloseSendSockets has forgotten it.
    if ((rtp ? destPort_ : destRtcpPort_) == 0) {
        if (rtp) {
            VME_TRACE(kTraceModule, kTraceError, id_, "_destPort == 0");
        }
        return -1;
    }
    const sockaddr_storage &remote = rtp ? remoteRtpAddr_ : remoteRtcpAddr_;
    UdpSocketWrapper *source = rtp ? ptrSendRtpSocket_ : ptrSendRtcpSocket_;
    if (source != nullptr) {
        const int32_t sent = source->SendTo(data, length, remote);
        if (sent == -1) {
            VME_TRACE(kTraceModule, kTraceWarning, id_,
                      rtp ? "ret[%d], _ptrSendRtpSocket->GetErr()[%d]" : "ret[%d], _ptrSendRtcpSocket->GetErr()[%d]",
                      sent, source->GetErr());
            // The system has shut the socket down, so both source sockets are rebuilt on their old
            // ports. The current packet is not sent again: the caller gets -1 and the next packet
            // uses the new socket.
            if (source->GetErr() == EPIPE) {
                rebuildingSourcePorts_ = 1;
                (void)InitializeSourcePorts(nullptr, sourceRtpPort_, sourceRtcpPort_);
                rebuildingSourcePorts_ = 0;
            }
        }
        // source may point to a closed socket after a rebuild, so only the saved result is used
        // here.
        return sent;
    }
    // A reference to the member, so a socket created below is stored and found again by the next
    // send.
    UdpSocketWrapper *&receive = rtp ? ptrRtpSocket_ : ptrRtcpSocket_;
    if (receive == nullptr) {
        VME_TRACE(kTraceModule, kTraceInfo, id_,
                  rtp ? "Creating RTP socket since no receive or source socket is configured"
                      : "Creating RTCP socket since no receive or source socket is configured");
        // It has this transport's callback but does not deliver yet: until StartReceiving, what
        // arrives is read and dropped.
        receive = UdpSocketWrapper::CreateSocket(id_, mgr_, this, rtp ? IncomingRTPCallback : IncomingRTCPCallback,
                                                 ipV6Enabled_ != 0);
        SetWildcardBindIP();
        int32_t result = kSocketInvalid;
        if (rtp) {
            // The local port is taken from the destination: sending to port 5000 also binds
            // locally to 5000.
            localRtpPort_ = destPort_;
            result = BindLocalRTPSocket();
        } else {
            localRtcpPort_ = destRtcpPort_;
            result = BindLocalRTCPSocket();
        }
        if (result != kNoSocketError) {
            VME_TRACE(kTraceModule, kTraceError, id_,
                      rtp ? "SendPacket() failed to bind RTP socket" : "SendRTCPPacket() failed to bind RTCP socket");
            lastError_ = result;
            CloseReceiveSockets();
            return -1;
        }
    }
    return receive->SendTo(data, length, remote);
}

int UdpTransportImpl::SendPacket(int /*channel*/, const void *data, int length)
{
    return SendOn(true, data, length);
}

int UdpTransportImpl::SendRTCPPacket(int /*channel*/, const void *data, int length)
{
    VME_TRACE(kTraceModule, kTraceInfo, id_, "length:%d", length);
    return SendOn(false, data, length);
}

// Reports the configured address and ports, not what the system says about the sockets. Either
// text pointer may be null and is then skipped.
int32_t UdpTransportImpl::ReceiveSocketInformation(char *ipAddr, uint16_t &rtpPort, uint16_t &rtcpPort,
                                                   char *multicastIpAddr)
{
    VME_TRACE(kTraceModule, kTraceInfo, id_, "ReceiveSocketInformation");
    CriticalSectionScope scope(socketCrit_.get());
    rtpPort = localRtpPort_;
    rtcpPort = localRtcpPort_;
    // The caller's buffers must be this large: 16 bytes hold the longest IPv4 text, 15 characters,
    // and its terminator.
    const size_t size = ipV6Enabled_ != 0 ? 64 : 16;
    if (ipAddr != nullptr) {
        CopyText(ipAddr, size, bindIP_);
    }
    if (multicastIpAddr != nullptr) {
        CopyText(multicastIpAddr, size, multicastIP_);
    }
    return 0;
}

// Reports the last sender as noted by IncomingFunction, under the same lock. The address is shared
// by RTP and RTCP, while each has its own port. The buffer must hold 64 bytes with IPv6 on,
// otherwise 16.
int32_t UdpTransportImpl::RemoteSocketInformation(char *ipAddr, uint16_t &rtpPort, uint16_t &rtcpPort)
{
    VME_TRACE(kTraceModule, kTraceInfo, id_, "RemoteSocketInformation");
    CriticalSectionScope scope(filterCrit_.get());
    if (ipAddr != nullptr) {
        CopyText(ipAddr, ipV6Enabled_ != 0 ? 64 : 16, lastFromIP_);
    }
    rtpPort = lastRtpFromPort_;
    rtcpPort = lastRtcpFromPort_;
    return 0;
}

// Only sets the flag: existing sockets keep their family and stored addresses are not converted.
// Call it before the sockets, destination and filter address are set up.
int32_t UdpTransportImpl::EnableIpV6()
{
    VME_TRACE(kTraceModule, kTraceInfo, id_, "EnableIpV6");
    CriticalSectionScope scope(socketCrit_.get());
    ipV6Enabled_ = 1;
    return 0;
}

int32_t UdpTransportImpl::DisableIpV6()
{
    VME_TRACE(kTraceModule, kTraceInfo, id_, "DisableIpV6");
    CriticalSectionScope scope(socketCrit_.get());
    ipV6Enabled_ = 0;
    return 0;
}

bool UdpTransportImpl::IpV6Enabled()
{
    VME_TRACE(kTraceModule, kTraceInfo, id_, "_ipV6Enabled:%d", ipV6Enabled_);
    return ipV6Enabled_ != 0;
}

// Either a source socket or a destination port is enough, since SendOn can fall back to the
// receive socket.
bool UdpTransportImpl::SendSocketsInitialized()
{
    CriticalSectionScope scope(socketCrit_.get());
    if (ptrSendRtpSocket_ == nullptr && destPort_ == 0) {
        VME_TRACE(kTraceModule, kTraceWarning, id_, "_ptrSendRtpSocket == NULL and _destPort == 0");
        return false;
    }
    return true;
}

// Looks at the RTP socket alone.
bool UdpTransportImpl::ReceiveSocketsInitialized()
{
    CriticalSectionScope scope(socketCrit_.get());
    if (ptrRtpSocket_ == nullptr) {
        VME_TRACE(kTraceModule, kTraceWarning, id_, "_ptrRtpSocket == NULL");
        return false;
    }
    return true;
}

// The descriptor still belongs to the socket object, so the caller must not close it. It goes
// stale when the socket is closed or rebuilt.
int32_t UdpTransportImpl::RtpReceiveFd()
{
    CriticalSectionScope scope(socketCrit_.get());
    return ptrRtpSocket_ != nullptr ? ptrRtpSocket_->GetFd() : -1;
}

int32_t UdpTransportImpl::RtcpReceiveFd()
{
    CriticalSectionScope scope(socketCrit_.get());
    return ptrRtcpSocket_ != nullptr ? ptrRtcpSocket_->GetFd() : -1;
}

int32_t UdpTransportImpl::RtpSourceFd()
{
    CriticalSectionScope scope(socketCrit_.get());
    return ptrSendRtpSocket_ != nullptr ? ptrSendRtpSocket_->GetFd() : -1;
}

int32_t UdpTransportImpl::RtcpSourceFd()
{
    CriticalSectionScope scope(socketCrit_.get());
    return ptrSendRtcpSocket_ != nullptr ? ptrSendRtcpSocket_->GetFd() : -1;
}

// obj must be the UdpTransportImpl pointer given to CreateSocket. The class has several bases, so
// a pointer to one of them passed as void could come back with the wrong address.
void UdpTransportImpl::IncomingRTPCallback(void *obj, const int8_t *data, int32_t length, const sockaddr_storage *from)
{
    if (obj != nullptr && data != nullptr && length > 0) {
        static_cast<UdpTransportImpl *>(obj)->IncomingFunction(true, data, length, from);
    }
}

void UdpTransportImpl::IncomingRTCPCallback(void *obj, const int8_t *data, int32_t length,
                                            const sockaddr_storage *from)
{
    if (obj != nullptr && data != nullptr && length > 0) {
        static_cast<UdpTransportImpl *>(obj)->IncomingFunction(false, data, length, from);
    }
}

// Runs on a worker thread in two steps: the filter and sender bookkeeping under filterCrit_, then
// the upcall under callbackCrit_. filterCrit_ is released in between, so a slow receiver does not
// block threads that read or change the filter.
void UdpTransportImpl::IncomingFunction(bool rtp, const int8_t *data, int32_t length, const sockaddr_storage *from)
{
    char ip[64] = {};
    uint16_t port = 0;
    {
        CriticalSectionScope scope(filterCrit_.get());
        if (filterEnabled_ != 0 && !FilterIPAddress(from)) {
            VME_TRACE(kTraceModule, kTraceInfo, id_,
                      rtp ? "Incoming RTP packet blocked by IP filter" : "Incoming RTCP packet blocked by IP filter");
            return;
        }
        uint32_t ipSize = sizeof(ip);
        // RTP senders come from the one-entry cache; RTCP is rare enough to
        // convert every time.
        const int32_t converted = rtp ? IPAddressCached(*from, ip, ipSize, port) : IPAddress(*from, ip, ipSize, port);
        if (converted != 0) {
            VME_TRACE(kTraceModule, kTraceError, id_,
                      rtp ? "UdpTransportImpl::IncomingRTPFunction - Cannot get sender information"
                          : "UdpTransportImpl::IncomingRTCPFunction - Cannot get sender information");
            // An unreadable sender does not by itself drop the datagram: it goes up with an empty
            // address and port 0. If the filter is on and demands a port, 0 does not match and it
            // is blocked below.
            ip[0] = 0;
            port = 0;
        } else {
            CopyText(lastFromIP_, sizeof(lastFromIP_), ip);
        }
        // 0 allows any port; with 6000 set, a datagram from 6002 is dropped.
        const uint16_t allowedPort = rtp ? filterRtpPort_ : filterRtcpPort_;
        if (filterEnabled_ != 0 && allowedPort != 0 && allowedPort != port) {
            VME_TRACE(kTraceModule, kTraceInfo, id_,
                      rtp ? "Incoming RTP packet blocked by filter incoming from port:xxx allowed port:xxx"
                          : "Incoming RTCP packet blocked by filter incoming from port:xxx allowed port:xxx");
            if (rtp) {
                // After a port-blocked RTP packet RemoteSocketInformation reports an empty address
                // instead of the refused sender.
                lastFromIP_[0] = 0;
            }
            return;
        }
        (rtp ? lastRtpFromPort_ : lastRtcpFromPort_) = port;
    }
    // Held during the upcall, so once InitializeReceiveSockets has replaced the receiver from
    // another thread, the old one is no longer in use here.
    CriticalSectionScope scope(callbackCrit_.get());
    if (dataCallback_ == nullptr) {
        return;
    }
    if (rtp) {
        VME_TRACE(kTraceModule, kTraceInfo, id_, "Incoming RTP packet from ip:xxx port:xxx pktLen:%d", length);
        dataCallback_->IncomingRTPPacket(data, length, ip, sizeof(ip), port);
    } else {
        VME_TRACE(kTraceModule, kTraceInfo, id_, "Incoming RTCP packet");
        dataCallback_->IncomingRTCPPacket(data, length, ip, sizeof(ip), port);
    }
}

// Milliseconds until Process is due; 0 or less means now. With a 20 ms interval, 5,300 us since
// the last run leave 15, and 25,000 us give -5.
int64_t UdpTransportImpl::TimeUntilNextProcess()
{
    return kProcessIntervalMs - (NowUs() - lastProcessTimeUs_) / 1000;
}

// Takes socketCrit_ before recoveryCrit_, the order that arises when CloseReceiveSockets is called
// under socketCrit_. Reversing it could deadlock.
int32_t UdpTransportImpl::Process()
{
    CriticalSectionScope socketScope(socketCrit_.get());
    CriticalSectionScope recoveryScope(recoveryCrit_.get());
    // Stamped before the work, so a failed rebuild also waits a full interval.
    lastProcessTimeUs_ = NowUs();
    // Both conditions are needed: a read has failed and the error says the socket is no longer
    // connected. Only the RTP socket is watched, but the rebuild replaces both.
    if (ptrRtpSocket_ != nullptr && ptrRtpSocket_->ReceiveErrorSeen() && ptrRtpSocket_->GetErr() == ENOTCONN) {
        VME_TRACE(kTraceModule, kTraceWarning, id_, "_ptrRtpSocket[0x%p]", static_cast<void *>(ptrRtpSocket_));
        if (InitializeReceivePorts() == 0) {
            VME_TRACE(kTraceModule, kTraceWarning, id_, "_ptrRtpSocket[0x%p], _receiving[%d]",
                      static_cast<void *>(ptrRtpSocket_), receiving_);
            // StartReceiving returns at once while this is set; at 0 it runs through and sets the
            // flag again. Its argument has no effect.
            receiving_ = 0;
            if (StartReceiving(500) != 0) {
                VME_TRACE(kTraceModule, kTraceWarning, id_, "StartReceiving() fail.");
            }
        }
    }
    return 0;
}

}  // namespace vme_engine
