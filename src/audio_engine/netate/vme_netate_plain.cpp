// Adaptation off: a FIFO of received packet copies.
#include "audio_engine/netate/vme_netate_plain.h"

#include "audio_engine/os/vme_os.h"
#include "audio_engine/os/vme_os_guard.h"

namespace {

// Keeps received packets as full copies in a ring of fixed depth and hands them back oldest first,
// one per call. Parse writes at the slot after the last held entry and GetPacket reads at the
// first one, so the two meet only through first and count. Parse, GetPacket and Reinit change
// these under the adapter's lock. Create must run first, and its handle is valid until Release.
// Pack checks its pointers and leaves the packet untouched.
struct Copy {
    uint8_t data[VME_PACKET_DATA_SIZE];
    uint32_t length;
    uint32_t type;
    uint32_t time;
};

// The held entries are count slots from first on, wrapping at the depth: first 62 and count 3 mean
// slots 62, 63 and 0.
struct Adapter {
    int32_t channel;
    VME_OS_LOCK lock;
    Copy copies[VME_NETATE_PLAIN_DEPTH];
    int32_t first;
    int32_t count;
};

}  // namespace

uint32_t VME_NetatePlain_Create(int32_t channel, const VME_NETATE_CODEC_HOOKS_STRU *hooks, VME_HANDLE *adapter)
{
    (void)hooks;
    if (adapter == nullptr) {
        return VME_NETATE_ERR_ARGS;
    }
    Adapter *a = static_cast<Adapter *>(VME_malloc(sizeof(Adapter)));
    if (a == nullptr) {
        return VME_NETATE_ERR_NO_MEMORY;
    }
    a->channel = channel;
    // The memory comes from VME_malloc without a constructor, so the fields are set by hand. The
    // copies stay unset, and count 0 keeps them from being read.
    a->first = 0;
    a->count = 0;
    a->lock = VME_OS_CriticalSection_Create();
    if (a->lock == nullptr) {
        VME_free(a);
        return VME_NETATE_ERR_NO_MEMORY;
    }
    *adapter = a;
    return 0;
}

// No other call may still be using the adapter, since its lock goes away here too. Null is
// accepted.
void VME_NetatePlain_Release(VME_HANDLE adapter)
{
    Adapter *a = static_cast<Adapter *>(adapter);
    if (a != nullptr) {
        (void)VME_OS_CriticalSection_Delete(a->lock);
        VME_free(a);
    }
}

uint32_t VME_NetatePlain_Reinit(VME_HANDLE adapter)
{
    Adapter *a = static_cast<Adapter *>(adapter);
    if (a == nullptr) {
        return VME_NETATE_ERR_ARGS;
    }
    VmeLockGuard guard(a->lock);
    a->first = 0;
    a->count = 0;
    return 0;
}

uint32_t VME_NetatePlain_Pack(VME_HANDLE adapter, VME_PACKET_STRU *packet)
{
    return adapter == nullptr || packet == nullptr ? VME_NETATE_ERR_ARGS : 0;
}

uint32_t VME_NetatePlain_Parse(VME_HANDLE adapter, const VME_PACKET_STRU *packet)
{
    Adapter *a = static_cast<Adapter *>(adapter);
    if (a == nullptr || packet == nullptr || packet->uiLength > VME_PACKET_DATA_SIZE) {
        return VME_NETATE_ERR_ARGS;
    }
    VmeLockGuard guard(a->lock);
    // A full ring refuses the new packet and keeps the older ones.
    if (a->count == VME_NETATE_PLAIN_DEPTH) {
        return VME_NETATE_ERR_FULL;
    }
    // With first 60 and count 10 the free slot is 70 % 64 = 6.
    Copy &copy = a->copies[(a->first + a->count) % VME_NETATE_PLAIN_DEPTH];
    (void)VME_memcpy(copy.data, sizeof(copy.data), packet->aucData, packet->uiLength);
    copy.length = packet->uiLength;
    copy.type = packet->uiPacketType;
    copy.time = packet->uiTime;
    ++a->count;
    return 0;
}

uint32_t VME_NetatePlain_GetPacket(VME_HANDLE adapter, VME_PACKET_STRU *packet)
{
    Adapter *a = static_cast<Adapter *>(adapter);
    if (a == nullptr || packet == nullptr) {
        return VME_NETATE_ERR_ARGS;
    }
    VmeLockGuard guard(a->lock);
    if (a->count == 0) {
        return VME_NETATE_NONE_READY;
    }
    const Copy &copy = a->copies[a->first];
    (void)VME_memcpy(packet->aucData, sizeof(packet->aucData), copy.data, copy.length);
    packet->uiLength = copy.length;
    packet->uiPacketType = copy.type;
    packet->uiTime = copy.time;
    a->first = (a->first + 1) % VME_NETATE_PLAIN_DEPTH;
    --a->count;
    return 0;
}
