#include "audio_engine/net/vme_net_access.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "audio_engine/log/vme_log.h"
#include "audio_engine/os/vme_os.h"
#include "audio_engine/vme_types.h"

#define VME_NET_LOG(level, ...) VME_LOG(VME_LOG_SLOT_NET, level, __VA_ARGS__)

namespace {

struct ChannelSockets {
    int32_t sock[2][2];  // [kind][0 receive, 1 send]
    uint8_t remote[2][VME_OS_SOCKADDR_LEN];
    uint32_t remoteLength[2];
    VME_PacketPool *pool;
    uint8_t dscp;
    uint8_t ipv6;
};

constexpr int kRecv = 0;
constexpr int kSend = 1;
constexpr uint32_t kLogEvery = 250;
constexpr int32_t kRecvTimeoutSeconds = 3;

ChannelSockets g_table[VME_MAX_CHANNELS];
VME_OS_LOCK g_lock = nullptr;
std::atomic<bool> g_setChanged{false};
std::atomic<uint8_t> g_rtpArrived{0};
std::atomic<uint32_t> g_queueFailures{0};

const char *KindName(int kind)
{
    return kind == kVmeNetKindRtp ? "RTP" : "RTCP";
}

bool ValidId(int32_t id)
{
    return id >= 0 && id < VME_MAX_CHANNELS;
}

class SocketsLock {
public:
    SocketsLock()
    {
        if (g_lock != nullptr) {
            VME_OS_CriticalSection_Lock(g_lock);
        }
    }
    ~SocketsLock()
    {
        if (g_lock != nullptr) {
            VME_OS_CriticalSection_Unlock(g_lock);
        }
    }
    SocketsLock(const SocketsLock &) = delete;
    SocketsLock &operator=(const SocketsLock &) = delete;
};

void ResetRecord(ChannelSockets &r)
{
    std::memset(&r, 0, sizeof(r));
    for (auto &kind : r.sock) {
        kind[kRecv] = -1;
        kind[kSend] = -1;
    }
    r.dscp = kVmeNetDefaultDscp;
}

// Closes one socket unless the other direction shares it.
void DeleteSocket(ChannelSockets &r, int kind, int side)
{
    const int32_t sock = r.sock[kind][side];
    if (sock < 0) {
        return;
    }
    if (r.sock[kind][1 - side] != sock) {
        VME_OS_Socket_Close(sock);
    }
    r.sock[kind][side] = -1;
}

// Reuses the other direction's socket of the kind, or creates and binds one;
// connects it to the kind's remote address.
bool OpenSocket(ChannelSockets &r, int kind, int side, uint16_t localPort, const char *localHost, const char *who)
{
    if (r.sock[kind][side] < 0) {
        if (r.sock[kind][1 - side] >= 0) {
            r.sock[kind][side] = r.sock[kind][1 - side];
        } else {
            // RTCP binds to the RTP port + 1, or lets the system choose too.
            const uint16_t port = kind == kVmeNetKindRtcp && localPort != 0 ? static_cast<uint16_t>(localPort + 1)
                                                                            : localPort;
            const int32_t sock = VME_OS_Socket_Creat_Bind(localHost, port);
            if (sock < 0) {
                VME_NET_LOG(VME_LOG_ERROR, "%s, %s Socket Create failed", who, kind == 0 ? "Rtp" : "Rtcp");
                return false;
            }
            r.sock[kind][side] = sock;
        }
    }
    if (side == kRecv) {
        const struct timeval timeout {kRecvTimeoutSeconds, 0};
        if (VME_OS_Socket_SetSockOpt(r.sock[kind][side], SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout)) != 0) {
            VME_NET_LOG(VME_LOG_ERROR, "%s, set time-out failed, err = 0x%x, err info: %s", who, VME_NET_ERR_TOS,
                        strerror(errno));
        }
    }
    if (r.remoteLength[kind] != 0 &&
        VME_OS_Socket_Connect(r.sock[kind][side], r.remote[kind], r.remoteLength[kind]) != 0) {
        VME_NET_LOG(VME_LOG_ERROR, "%s, %s VME_OS_Socket_Connect failed, err = 0x%x, err info: %s", who,
                    KindName(kind), errno + 0xF000, strerror(errno));
        return false;
    }
    return true;
}

uint32_t CreateSide(int32_t id, int side, uint16_t localPort, const char *localHost, const char *who)
{
    if (!ValidId(id)) {
        return VME_NET_ERR_SOCKET;
    }
    ChannelSockets &r = g_table[id];
    for (int kind = 0; kind < 2; ++kind) {
        if (!OpenSocket(r, kind, side, localPort, localHost, who)) {
            DeleteSocket(r, kVmeNetKindRtp, side);
            DeleteSocket(r, kVmeNetKindRtcp, side);
            return VME_NET_ERR_SOCKET;
        }
    }
    return 0;
}

uint16_t BoundPort(int32_t sock)
{
    sockaddr_storage address{};
    socklen_t length = sizeof(address);
    if (sock < 0 || getsockname(sock, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        return 0;
    }
    if (address.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<sockaddr_in6 *>(&address)->sin6_port);
    }
    return ntohs(reinterpret_cast<sockaddr_in *>(&address)->sin_port);
}

bool ValidIpv4(const char *text)
{
    const size_t length = std::strlen(text);
    if (length == 0 || length > 15) {
        return false;
    }
    int parts = 0;
    int digits = 0;
    int value = 0;
    for (size_t i = 0; i <= length; ++i) {
        const char c = text[i];
        if (c == '.' || c == '\0') {
            if (digits == 0 || value > 255) {
                return false;
            }
            ++parts;
            digits = 0;
            value = 0;
        } else if (c >= '0' && c <= '9') {
            if (++digits > 3) {
                return false;
            }
            value = value * 10 + (c - '0');
        } else {
            return false;
        }
    }
    return parts == 4;
}

bool ValidIpv6(const char *text)
{
    if (std::strlen(text) > 50) {
        return false;
    }
    const char *zone = std::strchr(text, '%');
    const size_t length = zone != nullptr ? static_cast<size_t>(zone - text) : std::strlen(text);
    if (length == 0 || length > 39) {
        return false;
    }
    int colons = 0;
    int doubles = 0;
    int group = 0;
    for (size_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (c == ':') {
            ++colons;
            group = 0;
            if (i + 1 < length && text[i + 1] == ':') {
                ++doubles;
            }
        } else if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) {
            if (++group > 4) {
                return false;
            }
        } else {
            return false;
        }
    }
    return doubles <= 1 && colons <= 7 && (doubles == 1 || colons == 7);
}

}  // namespace

uint32_t VME_NetAccess_Init()
{
    for (ChannelSockets &r : g_table) {
        ResetRecord(r);
    }
    if (g_lock == nullptr) {
        g_lock = VME_OS_CriticalSection_Create();
        if (g_lock == nullptr) {
            return VME_NET_ERR_LOCK;
        }
    }
    g_setChanged = false;
    return 0;
}

void VME_NetAccess_Release()
{
    for (int32_t id = 0; id < VME_MAX_CHANNELS; ++id) {
        VME_NetAccess_DeleteRecvSocket(id);
        VME_NetAccess_DeleteSendSocket(id);
    }
    if (g_lock != nullptr) {
        VME_OS_CriticalSection_Delete(g_lock);
        g_lock = nullptr;
    }
    g_setChanged = false;
}

uint32_t VME_NetAccess_RegPktPool(int32_t id, VME_PacketPool *pool)
{
    if (!ValidId(id)) {
        return VME_NET_ERR_NULL;
    }
    SocketsLock guard;
    g_table[id].pool = pool;
    return 0;
}

void VME_NetAccess_UnRegPktPool(int32_t id)
{
    VME_NET_LOG(VME_LOG_INFO, ". Enter VME_NetAccess_UnRegPktPool(iChannel=%d)", id);
    if (ValidId(id)) {
        SocketsLock guard;
        g_table[id].pool = nullptr;
    }
    VME_NET_LOG(VME_LOG_INFO, ". Leave VME_NetAccess_UnRegPktPool(iChannel=%d)", id);
}

int32_t VME_NetAccess_SockAddrInit(int32_t id, const char *host, uint16_t port)
{
    if (!ValidId(id) || host == nullptr) {
        return -1;
    }
    ChannelSockets &r = g_table[id];
    const uint16_t ports[2] = {port, static_cast<uint16_t>(port + 1)};
    for (int kind = 0; kind < 2; ++kind) {
        r.remoteLength[kind] = VME_OS_SOCKADDR_LEN;
        if (VME_OS_Socket_SockAddrInit(r.remote[kind], &r.remoteLength[kind], host, ports[kind]) != 0) {
            r.remoteLength[kind] = 0;
            VME_NET_LOG(VME_LOG_ERROR, "VME_NetAccess_SockAddrInit, %s VME_OS_Socket_SockAddrInit failed",
                        KindName(kind));
            return -1;
        }
        const int32_t sock = r.sock[kind][kRecv];
        if (sock >= 0 && VME_OS_Socket_Connect(sock, r.remote[kind], r.remoteLength[kind]) != 0) {
            const int error = errno;
            VME_NET_LOG(VME_LOG_ERROR, "VME_NetAccess_SockAddrInit,%s VME_OS_Socket_Connect failed, err = 0x%x, err info: %s",
                        KindName(kind), error + 0xF000, strerror(error));
            return error;
        }
    }
    return 0;
}

uint32_t VME_NetAccess_CreatRecvSocket(int32_t id, uint16_t localPort, const char *localHost)
{
    const uint32_t ret = CreateSide(id, kRecv, localPort, localHost, "VME_NetAccess_CreatRecvSocket");
    if (ret == 0) {
        SocketsLock guard;
        g_setChanged = true;
    }
    return ret;
}

uint32_t VME_NetAccess_CreatSendSocket(int32_t id, uint16_t localPort, const char *localHost)
{
    const uint32_t ret = CreateSide(id, kSend, localPort, localHost, "VME_NetAccess_CreatSendSocket");
    if (ret == 0 && g_table[id].ipv6 == 0) {
        (void)VME_NetAccess_SetSendTOS(id, g_table[id].dscp);
    }
    return ret;
}

void VME_NetAccess_DeleteRecvSocket(int32_t id)
{
    if (!ValidId(id)) {
        return;
    }
    SocketsLock guard;
    DeleteSocket(g_table[id], kVmeNetKindRtp, kRecv);
    DeleteSocket(g_table[id], kVmeNetKindRtcp, kRecv);
    g_setChanged = true;
}

void VME_NetAccess_DeleteSendSocket(int32_t id)
{
    if (!ValidId(id)) {
        return;
    }
    DeleteSocket(g_table[id], kVmeNetKindRtp, kSend);
    DeleteSocket(g_table[id], kVmeNetKindRtcp, kSend);
}

uint32_t VME_NetAccess_SetSendTOS(int32_t id, uint8_t dscp)
{
    if (!ValidId(id)) {
        return VME_NET_ERR_TOS;
    }
    ChannelSockets &r = g_table[id];
    r.dscp = dscp;
    if (r.sock[kVmeNetKindRtp][kSend] < 0) {
        return 0;  // applied when the sockets are created
    }
    const int tos = dscp * 4;
    for (int kind = 0; kind < 2; ++kind) {
        const int32_t sock = r.sock[kind][kSend];
        if (sock >= 0 && VME_OS_Socket_SetSockOpt(sock, IPPROTO_IP, IP_TOS, &tos, sizeof(tos)) != 0) {
            VME_NET_LOG(VME_LOG_ERROR, "Set %s TOS err setsockopt, err info: %s", kind == 0 ? "Rtp" : "Rtcp",
                        strerror(errno));
            return VME_NET_ERR_TOS;
        }
    }
    return 0;
}

uint32_t VME_NetAccess_GetSendTOS(int32_t id, uint8_t *dscp)
{
    if (dscp == nullptr) {
        return VME_NET_ERR_NULL;
    }
    if (!ValidId(id)) {
        return VME_NET_ERR_TOS;
    }
    const int32_t sock = g_table[id].sock[kVmeNetKindRtp][kSend];
    if (sock < 0) {
        *dscp = g_table[id].dscp;
        return 0;
    }
    int tos = 0;
    uint32_t length = sizeof(tos);
    if (VME_OS_Socket_GetSockOpt(sock, IPPROTO_IP, IP_TOS, &tos, &length) != 0) {
        return VME_NET_ERR_TOS;
    }
    *dscp = static_cast<uint8_t>(tos / 4);
    return 0;
}

void VME_NetAccess_SetIPv6(int32_t id, uint8_t flag)
{
    if (ValidId(id)) {
        g_table[id].ipv6 = flag;
    }
}

void VME_NetAccess_GetIPv6(int32_t id, uint8_t *flag)
{
    if (ValidId(id) && flag != nullptr) {
        *flag = g_table[id].ipv6;
    }
}

uint32_t VME_NetAccess_DataSend(int32_t id, const VME_PACKET_STRU *packet)
{
    if (!ValidId(id) || packet == nullptr) {
        return VME_NET_ERR_NULL;
    }
    if (packet->uiPacketType > 1) {
        return VME_NET_ERR_PACKET_TYPE;
    }
    const int kind = static_cast<int>(packet->uiPacketType);
    const int32_t sock = g_table[id].sock[kind][kSend];
    if (sock < 0) {
        return VME_NET_ERR_NO_SOCKET;
    }
    int32_t length = static_cast<int32_t>(packet->uiLength);
    if (VME_OS_Socket_Send(sock, packet->aucData, &length, 0) != 0 || length < 0) {
        VME_NET_LOG(VME_LOG_ERROR, "%s Net Send err 0x%x, err info: %s", kind == 0 ? " Rtp" : "Rtcp", errno,
                    strerror(errno));
        return VME_NET_ERR_SEND;
    }
    return 0;
}

uint32_t VME_NetAccess_DataRecvEX(int32_t id, const uint8_t *data, uint32_t length, int32_t rtcp)
{
    if (!ValidId(id) || data == nullptr || length > VME_PACKET_DATA_SIZE) {
        return VME_NET_ERR_QUEUE;
    }
    VME_PacketPool *pool = g_table[id].pool;
    VME_PACKET_STRU *packet = nullptr;
    if (pool == nullptr || VME_Packet_GetEmptyPack(pool, &packet) != 0 || packet == nullptr) {
        if (g_queueFailures++ % kLogEvery == 0) {
            VME_NET_LOG(VME_LOG_ERROR, "VME_Packet_GetEmptyPack err in VME_NetAccess_DataRecvEX\n");
        }
        return VME_NET_ERR_QUEUE;
    }
    std::memcpy(packet->aucData, data, length);
    packet->uiLength = length;
    packet->uiTime = VME_OS_GetTickCount();
    packet->uiPacketType = rtcp != 0 ? 1 : 0;
    if (rtcp == 0) {
        g_rtpArrived = 1;
    }
    VME_PacketPool_PutPack(pool, packet);
    return 0;
}

void VME_NetAccess_DataRecv(int32_t id, int32_t kind)
{
    if (!ValidId(id) || (kind != kVmeNetKindRtp && kind != kVmeNetKindRtcp)) {
        VME_NET_LOG(VME_LOG_ERROR, "VME_NetAccess_DataRecv, bad channel %d or kind %d", id, kind);
        return;
    }
    const int32_t sock = g_table[id].sock[kind][kRecv];
    VME_PacketPool *pool = g_table[id].pool;
    VME_PACKET_STRU *packet = nullptr;
    if (pool == nullptr || VME_Packet_GetEmptyPack(pool, &packet) != 0 || packet == nullptr) {
        VME_NET_LOG(VME_LOG_ERROR, "VME_Packet_GetEmptyPack err in VME_NetAccess_DataRecv\n");
        uint8_t discard[VME_PACKET_DATA_SIZE];
        int32_t length = sizeof(discard);
        (void)VME_OS_Socket_Recv(sock, discard, &length, 0);
        return;
    }
    int32_t length = VME_PACKET_DATA_SIZE;
    if (VME_OS_Socket_Recv(sock, packet->aucData, &length, 0) != 0 || length < 0) {
        VME_NET_LOG(VME_LOG_ERROR, "Net Recv err, err info: %s", strerror(errno));
        VME_PacketPool_FreePack(packet);
        return;
    }
    packet->uiLength = static_cast<uint32_t>(length);
    packet->uiPacketType = static_cast<uint32_t>(kind);
    packet->uiTime = VME_OS_GetTickCount();
    if (kind == kVmeNetKindRtp) {
        g_rtpArrived = 1;
    }
    VME_PacketPool_PutPack(pool, packet);
}

int32_t VME_NetAccess_IsAddressValid(const char *text, int32_t id)
{
    if (text == nullptr || !ValidId(id)) {
        return -1;
    }
    const bool ok = g_table[id].ipv6 == 0 ? ValidIpv4(text) : ValidIpv6(text);
    return ok ? 0 : -1;
}

uint16_t VME_NetAccess_LocalPort(int32_t id, int32_t kind, bool send)
{
    return BoundPort(VME_NetAccess_Socket(id, kind, send));
}

int32_t VME_NetAccess_Socket(int32_t id, int32_t kind, bool send)
{
    if (!ValidId(id) || (kind != 0 && kind != 1)) {
        return -1;
    }
    return g_table[id].sock[kind][send ? kSend : kRecv];
}

uint8_t VME_NetAccess_RtpArrived()
{
    return g_rtpArrived.load();
}

uint32_t VME_NetAccess_QueueFailures()
{
    return g_queueFailures.load();
}
