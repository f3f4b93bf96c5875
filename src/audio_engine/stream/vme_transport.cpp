// The channel's transport: the send-transport callback or the engine's own
// UDP sockets, their addresses and the start and stop of each direction.
#include "audio_engine/stream/vme_transport.h"

#include "audio_engine/log/vme_log.h"
#include "audio_engine/net/vme_net_access.h"
#include "audio_engine/os/vme_os_guard.h"
#include "support/securec.h"

namespace {

VME_TRANSPORT_STRU *Of(VME_HANDLE handle)
{
    return static_cast<VME_TRANSPORT_STRU *>(handle);
}

uint32_t CopyAddress(const char *from, uint16_t fromPort, uint16_t *port, char *address, uint32_t size)
{
    if (port == nullptr || address == nullptr || size == 0) {
        return VME_TRANSPORT_ERR_NOT_SET;
    }
    *port = fromPort;
    return strcpy_s(address, size, from) == 0 ? 0 : VME_TRANSPORT_ERR_NOT_SET;
}

// Sockets need both ports; a transport without configuration cannot start.
bool Configured(const VME_TRANSPORT_STRU &t)
{
    return t.enTransType != VME_TRANSPORT_NONE &&
           (t.enTransType != VME_TRANSPORT_SOCKETS || (t.iSetLocalPortFlag != 0 && t.iSetRemotePortFlag != 0));
}

}  // namespace

uint32_t VME_Transport_Create(VME_TRANSPORT_STRU **out, int32_t channel)
{
    if (out == nullptr) {
        return VME_TRANSPORT_ERR_ALLOC;
    }
    *out = nullptr;
    auto *t = static_cast<VME_TRANSPORT_STRU *>(VME_malloc(sizeof(VME_TRANSPORT_STRU)));
    if (t == nullptr) {
        return VME_TRANSPORT_ERR_ALLOC;
    }
    (void)memset_s(t, sizeof(*t), 0, sizeof(*t));
    t->lChannel = channel;
    t->enTransType = VME_TRANSPORT_NONE;
    t->hLock = VME_OS_CriticalSection_Create();
    if (t->hLock == nullptr) {
        VME_free(t);
        return VME_TRANSPORT_ERR_LOCK;
    }
    *out = t;
    return 0;
}

void VME_Transport_Destroy(VME_TRANSPORT_STRU *t)
{
    if (t != nullptr) {
        (void)VME_OS_CriticalSection_Delete(t->hLock);
        VME_free(t);
    }
}

uint32_t VME_Transport_SetSendTransport(VME_TRANSPORT_STRU *t, VME_SendTransportCallback callback, void *user)
{
    if (t == nullptr) {
        return VME_TRANSPORT_ERR_NOT_SET;
    }
    VmeLockGuard guard(t->hLock);
    t->pfnSend = callback;
    t->pUser = user;
    t->szRemote[0] = '\0';
    t->enTransType = VME_TRANSPORT_CALLBACK;
    return 0;
}

uint32_t VME_Transport_GetType(VME_TRANSPORT_STRU *t)
{
    if (t == nullptr) {
        return VME_TRANSPORT_NONE;
    }
    VmeLockGuard guard(t->hLock);
    return t->enTransType;
}

uint32_t VME_Transport_SetLocalAddress(VME_TRANSPORT_STRU *t, uint16_t port, const char *address)
{
    if (t == nullptr) {
        return VME_TRANSPORT_ERR_NOT_SET;
    }
    uint8_t ipv6 = 0;
    VME_NetAccess_GetIPv6(t->lChannel, &ipv6);
    const char *text = address != nullptr ? address : (ipv6 != 0 ? "::" : "0.0.0.0");
    VmeLockGuard guard(t->hLock);
    if (strcpy_s(t->szLocal, sizeof(t->szLocal), text) != 0) {
        return VME_TRANSPORT_ERR_NOT_SET;
    }
    t->usLocalPort = port;
    t->enTransType = VME_TRANSPORT_SOCKETS;
    t->iSetLocalPortFlag = 1;
    return 0;
}

uint32_t VME_Transport_GetLocalAddress(VME_TRANSPORT_STRU *t, uint16_t *port, char *address, uint32_t size)
{
    if (t == nullptr) {
        return VME_TRANSPORT_ERR_NOT_SET;
    }
    VmeLockGuard guard(t->hLock);
    return CopyAddress(t->szLocal, t->usLocalPort, port, address, size);
}

int32_t VME_Transport_SetRemoteAddress(VME_TRANSPORT_STRU *t, uint16_t port, const char *address)
{
    if (t == nullptr || address == nullptr) {
        return -1;
    }
    VmeLockGuard guard(t->hLock);
    if (strcpy_s(t->szRemote, sizeof(t->szRemote), address) != 0) {
        return -1;
    }
    t->usRemotePort = port;
    const int32_t ret = VME_NetAccess_SockAddrInit(t->lChannel, address, port);
    if (ret == 0) {
        // The address takes the place of the callback.
        t->pfnSend = nullptr;
        t->pUser = nullptr;
        t->enTransType = VME_TRANSPORT_SOCKETS;
        t->iSetRemotePortFlag = 1;
    }
    return ret;
}

uint32_t VME_Transport_GetRemoteAddress(VME_TRANSPORT_STRU *t, uint16_t *port, char *address, uint32_t size)
{
    if (t == nullptr) {
        return VME_TRANSPORT_ERR_NOT_SET;
    }
    VmeLockGuard guard(t->hLock);
    return CopyAddress(t->szRemote, t->usRemotePort, port, address, size);
}

uint32_t VME_Transport_StartRecv(VME_TRANSPORT_STRU *t)
{
    if (t == nullptr) {
        return VME_TRANSPORT_ERR_NOT_SET;
    }
    {
        VmeLockGuard guard(t->hLock);
        VME_LOG(VME_LOG_SLOT_NET, VME_LOG_INFO,
                "--> VME_Transport_StartRecv(enTransType=%d, iSetLocalPortFlag:%d, iSetRemotePortFlag:%d)",
                static_cast<int>(t->enTransType), t->iSetLocalPortFlag, t->iSetRemotePortFlag);
        if (!Configured(*t)) {
            return VME_TRANSPORT_ERR_NOT_SET;
        }
        if (t->enTransType == VME_TRANSPORT_SOCKETS) {
            return VME_NetAccess_CreatRecvSocket(t->lChannel, t->usLocalPort, t->szLocal);
        }
    }
    VME_LOG(VME_LOG_SLOT_NET, VME_LOG_INFO, "<-- VME_Transport_StartRecv");
    return 0;
}

void VME_Transport_StopRecv(VME_TRANSPORT_STRU *t)
{
    if (t == nullptr) {
        return;
    }
    VME_LOG(VME_LOG_SLOT_NET, VME_LOG_INFO, "Call beg: VME_Transport_StopRecv(iChannel=%d)", t->lChannel);
    VME_NetAccess_DeleteRecvSocket(t->lChannel);
    VME_LOG(VME_LOG_SLOT_NET, VME_LOG_INFO, "Call end: VME_Transport_StopRecv");
}

uint32_t VME_Transport_StartSend(VME_TRANSPORT_STRU *t)
{
    if (t == nullptr) {
        return VME_TRANSPORT_ERR_NOT_SET;
    }
    {
        VmeLockGuard guard(t->hLock);
        VME_LOG(VME_LOG_SLOT_NET, VME_LOG_INFO, "--> (enTransType=%d, iSetLocalPortFlag:%d, iSetRemotePortFlag:%d)",
                static_cast<int>(t->enTransType), t->iSetLocalPortFlag, t->iSetRemotePortFlag);
        if (!Configured(*t)) {
            return VME_TRANSPORT_ERR_NOT_SET;
        }
        if (t->enTransType == VME_TRANSPORT_SOCKETS) {
            const uint32_t ret = VME_NetAccess_CreatSendSocket(t->lChannel, t->usLocalPort, t->szLocal);
            if (ret != 0) {
                return ret;
            }
        }
    }
    VME_LOG(VME_LOG_SLOT_NET, VME_LOG_INFO, "<--");
    return 0;
}

void VME_Transport_StopSend(VME_TRANSPORT_STRU *t)
{
    if (t == nullptr) {
        return;
    }
    VME_LOG(VME_LOG_SLOT_NET, VME_LOG_INFO, "--> VME_Transport_StopSend(iChannel=%d)", t->lChannel);
    VME_NetAccess_DeleteSendSocket(t->lChannel);
    VME_LOG(VME_LOG_SLOT_NET, VME_LOG_INFO, "<-- VME_Transport_StopSend");
}

void VME_Transport_SetRTPSending(VME_TRANSPORT_STRU *t)
{
    if (t != nullptr) {
        VME_LOG(VME_LOG_SLOT_NET, VME_LOG_KEY_INFO, "rtp packet send up 0.");
        VmeLockGuard guard(t->hLock);
        t->ucFirstRtpSend = 1;
    }
}

uint32_t VME_Transport_DataSend(VME_TRANSPORT_STRU *t, const VME_PACKET_STRU *packet)
{
    if (t == nullptr || packet == nullptr) {
        return VME_TRANSPORT_ERR_TYPE;
    }
    // The type, the callback and its user data are read together: another
    // thread may set the transport while packets leave. The callback runs
    // outside the lock, as the application may call back into the engine.
    uint32_t type = VME_TRANSPORT_NONE;
    VME_SendTransportCallback callback = nullptr;
    void *user = nullptr;
    {
        VmeLockGuard guard(t->hLock);
        if (t->ucFirstRtpSend != 0 && packet->uiPacketType == VME_PACKET_TYPE_RTP) {
            VME_LOG(VME_LOG_SLOT_NET, VME_LOG_KEY_INFO, "rtp packet send up 1.");
            t->ucFirstRtpSend = 0;
        }
        type = t->enTransType;
        if (type == VME_TRANSPORT_SOCKETS) {
            return VME_NetAccess_DataSend(t->lChannel, packet);
        }
        callback = t->pfnSend;
        user = t->pUser;
    }
    if (type == VME_TRANSPORT_CALLBACK) {
        if (packet->uiPacketType != VME_PACKET_TYPE_RTP && packet->uiPacketType != VME_PACKET_TYPE_RTCP) {
            return VME_TRANSPORT_ERR_PACKET_TYPE;
        }
        if (callback != nullptr) {
            (void)callback(user, t->lChannel, packet->aucData, packet->uiLength,
                           static_cast<int32_t>(packet->uiPacketType));
        }
        return 0;
    }
    return VME_TRANSPORT_ERR_TYPE;
}

uint32_t VME_Transport_OpsCreate(int32_t channel, VME_HANDLE *transport)
{
    if (transport == nullptr) {
        return VME_TRANSPORT_ERR_ALLOC;
    }
    VME_TRANSPORT_STRU *created = nullptr;
    const uint32_t ret = VME_Transport_Create(&created, channel);
    *transport = created;
    return ret;
}

void VME_Transport_OpsRelease(VME_HANDLE transport)
{
    VME_Transport_Destroy(Of(transport));
}

uint32_t VME_Transport_OpsStartRecv(VME_HANDLE transport)
{
    return VME_Transport_StartRecv(Of(transport));
}

void VME_Transport_OpsStopRecv(VME_HANDLE transport)
{
    VME_Transport_StopRecv(Of(transport));
}

uint32_t VME_Transport_OpsStartSend(VME_HANDLE transport)
{
    return VME_Transport_StartSend(Of(transport));
}

void VME_Transport_OpsStopSend(VME_HANDLE transport)
{
    VME_Transport_StopSend(Of(transport));
}
