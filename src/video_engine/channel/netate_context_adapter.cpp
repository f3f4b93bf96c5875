// The channels' network-adaptation adapter over the engine's own send and
// receive contexts (video_engine/netate).
#include "video_engine/channel/netate_context_adapter.h"

#include <string.h>

#include "support/securec.h"
#include "video_engine/netate/netate_adapter_api.h"

namespace vme_engine {

using vme_v_netate::NetATERecvContext;
using vme_v_netate::NetATESendContext;
using vme_v_netate::VME_V_NETATE_RECV_PARAMS_STRU;
using vme_v_netate::VME_V_NETATE_SEND_PARAMS_STRU;

namespace {

// Casts back the untyped pointer that AdaptCreate handed out. The cast checks nothing: null stays
// null, and a receive context passed here would be undefined behaviour, so each caller must know
// which kind of context it holds.
NetATESendContext *Send(void *context)
{
    return static_cast<NetATESendContext *>(context);
}

// The receive-side twin of Send, with the same precondition: the pointer must come from a create
// call of the receive kind.
NetATERecvContext *Recv(void *context)
{
    return static_cast<NetATERecvContext *>(context);
}

// The contexts call TMMBR notifications with a 32-bit user id and no owner:
// the adapter registers a key of this table as the user id and the table
// gives the channel's function and 64-bit user id back.
struct TmmbrTarget {
    NetATETmmbrFunction function;
    uint64_t userId;
};

// Guards the table and the key counter. As a function-local static it is built on first use, in a
// thread-safe way, so it does not depend on the initialisation order of other static objects.
std::mutex &TmmbrMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::map<uint32_t, TmmbrTarget> &TmmbrTable()
{
    static std::map<uint32_t, TmmbrTarget> table;
    return table;
}

// Stores a target under a fresh non-zero key and returns the key. Zero is kept free because
// Bridges and RemoveTmmbrTarget use it for "nothing registered".
uint32_t AddTmmbrTarget(const TmmbrTarget &target)
{
    // The counter is read and changed only under the table mutex taken on the next line; two
    // registrations could otherwise draw the same key.
    static uint32_t next = 0;
    std::lock_guard<std::mutex> lock(TmmbrMutex());
    // After 4294967295 the counter wraps to 0, which is skipped, and goes on at 1. If key 1 is
    // still registered it moves on to 2, so a long-lived registration is not overwritten by a
    // wrapped key.
    do {
        ++next;
    } while (next == 0 || TmmbrTable().count(next) != 0);
    TmmbrTable()[next] = target;
    return next;
}

// Accepts 0 and keys that are already gone, so callers can pass a stored key without first
// checking whether anything was registered.
void RemoveTmmbrTarget(uint32_t key)
{
    if (key != 0) {
        std::lock_guard<std::mutex> lock(TmmbrMutex());
        TmmbrTable().erase(key);
    }
}

// The one function that contexts get for TMMBR notifications of both directions. The key they pass
// back as user id selects the target, and the 64-bit user id from the table goes to the channel in
// its place. The middle argument is ignored.
void TmmbrTrampoline(uint32_t key, int32_t, uint32_t *value)
{
    TmmbrTarget target{};
    {
        std::lock_guard<std::mutex> lock(TmmbrMutex());
        const auto found = TmmbrTable().find(key);
        // A key that has been removed ends here quietly, so a late notification for a replaced
        // registration does not reach the new function.
        if (found == TmmbrTable().end()) {
            return;
        }
        // The target is copied and the mutex released before the call below. The channel's
        // function may therefore register or unregister TMMBR callbacks itself; with the
        // non-recursive mutex still held, that would deadlock.
        target = found->second;
    }
    if (target.function != nullptr && value != nullptr) {
        target.function(target.userId, *value);
    }
}

// The context's interface and the channel's share a class name but live in different namespaces
// and differ in return type. This object implements the context's one and forwards to the
// channel's, dropping the answer because the context's method returns nothing.
class IdrBridge : public vme_v_netate::NetATEIDRReqReceive {
public:
    void IDRRequestReceive() override
    {
        if (target != nullptr) {
            (void)target->IDRRequestReceive();
        }
    }
    // Not owned. Null means nobody listens, and the call is then swallowed.
    vme_engine::NetATEIDRReqReceive *target = nullptr;
};

// The same forwarding as IdrBridge for the jitter-buffer notification, with the value passed
// through unchanged.
class JbBridge : public vme_v_netate::NetATEJBIsFull {
public:
    void JBIsFull(int32_t value) override
    {
        if (target != nullptr) {
            (void)target->JBIsFull(value);
        }
    }
    vme_engine::NetATEJBIsFull *target = nullptr;
};

// Carries the channel's function and user data for stream id changes. Its own address is what the
// context holds as callback owner, so the object must stay at one address for as long as the
// callback is registered.
struct StreamBridge {
    static void Call(void *owner, uint32_t, int32_t event, uint64_t *streamId)
    {
        const StreamBridge *bridge = static_cast<const StreamBridge *>(owner);
        if (bridge->function != nullptr && streamId != nullptr) {
            // The id goes out twice: by value as the stream id and by pointer as the record. A
            // channel that reads the record must treat it as one 64-bit id that belongs to the
            // caller.
            bridge->function(bridge->userData, event, *streamId, streamId);
        }
    }
    void *userData = nullptr;
    NetATEStreamIdChangeFunction function = nullptr;
};

}  // namespace

// A receive context calls the owning channel's encoder operations with its
// owner and the context's own setting record: the adapter keeps the
// channel's operations per owner and translates the record.
std::mutex &OwnerMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Maps an owning channel to the operations it passed to AdaptCreate. Only receive contexts with a
// non-null owner get an entry, and AdaptDestroy takes it out again.
std::map<void *, NetATEAdapterCallbacks> &OwnerTable()
{
    static std::map<void *, NetATEAdapterCallbacks> table;
    return table;
}

// Copies the operations out under the lock, so the bridges below call into the channel with the
// mutex free. A channel operation that creates or destroys a context would otherwise block on this
// same mutex. When it answers false, callbacks is left as it was.
bool OwnerCallbacks(void *owner, NetATEAdapterCallbacks &callbacks)
{
    std::lock_guard<std::mutex> lock(OwnerMutex());
    const auto found = OwnerTable().find(owner);
    if (found == OwnerTable().end()) {
        return false;
    }
    callbacks = found->second;
    return true;
}

// Installed in the context in place of the channel's getEncoderSettings. It answers -1 without
// touching the record when the record is null, the owner is not in the table or the channel gave
// no such operation.
int32_t GetEncSettingBridge(void *owner, vme_v_netate::VME_V_NETATE_ENC_SETTING_STRU *setting)
{
    NetATEAdapterCallbacks callbacks{};
    if (setting == nullptr || !OwnerCallbacks(owner, callbacks) || callbacks.getEncoderSettings == nullptr) {
        return -1;
    }
    // Zeroed first, because the fields are copied to the context's record whatever the channel
    // answers. A field the channel leaves alone arrives as 0 and not as stack contents.
    NetATEEncoderSettings settings{};
    const int32_t result = callbacks.getEncoderSettings(owner, settings);
    setting->iEncBitrate = static_cast<int32_t>(settings.bitrate);
    setting->frameRate = static_cast<int32_t>(settings.frameRate);
    setting->height = static_cast<int32_t>(settings.height);
    setting->width = static_cast<int32_t>(settings.width);
    return result;
}

// The opposite direction of GetEncSettingBridge: the context's signed fields become the channel's
// unsigned ones, and the packet rate travels beside the record because the record has no field for
// it. A negative field would turn into a very large number, for example -1 into 4294967295.
int32_t SetEncSettingBridge(void *owner, const vme_v_netate::VME_V_NETATE_ENC_SETTING_STRU *setting,
                            uint32_t packetRate)
{
    NetATEAdapterCallbacks callbacks{};
    if (setting == nullptr || !OwnerCallbacks(owner, callbacks) || callbacks.setSendCodec == nullptr) {
        return -1;
    }
    NetATEEncoderSettings settings{};
    settings.bitrate = static_cast<uint32_t>(setting->iEncBitrate);
    settings.frameRate = static_cast<uint32_t>(setting->frameRate);
    settings.height = static_cast<uint32_t>(setting->height);
    settings.width = static_cast<uint32_t>(setting->width);
    return callbacks.setSendCodec(owner, settings, packetRate);
}

// Needs no record translation, only the lookup by owner. An unknown owner or an absent operation
// gives -1.
int32_t KeyFrameBridge(void *owner)
{
    NetATEAdapterCallbacks callbacks{};
    if (!OwnerCallbacks(owner, callbacks) || callbacks.requestKeyFrame == nullptr) {
        return -1;
    }
    return callbacks.requestKeyFrame(owner);
}

// What a context holds of the adapter: the notification objects it calls.
struct NetATEContextAdapter::Bridges {
    IdrBridge idr;
    JbBridge jb;
    StreamBridge stream;
    // Keys into the TMMBR table, 0 when nothing is registered. The two directions have separate
    // keys so that replacing one registration leaves the other alone.
    uint32_t sendTmmbrKey = 0;
    uint32_t recvTmmbrKey = 0;
};

// Translates the channel's send parameters into the context's record. Many field names differ
// between the two, so the pairing here is the reference, and NetATEChannelSendParams must mirror
// it line by line: a field changed in one only would be altered by a get followed by a set.
VME_V_NETATE_SEND_PARAMS_STRU NetATEContextSendParams(const NetATESendParam &in)
{
    VME_V_NETATE_SEND_PARAMS_STRU out{};
    // The field named reserved1 is in use: it carries onlyRtp here, whereas in the receive record
    // the field of the same name carries pliEnable.
    out.reserved1 = in.onlyRtp;
    out.StreamMode = in.channelMode;
    out.bEnableTMMBR = in.tmmbr;
    out.bMotiondetect = in.motionDetect;
    out.bDataChannel = in.dataChannel;
    out.connectMode = in.connectMode;
    // Width sits in the low 32 bits and height in the high 32. For 1280x720 that is 720 * 2^32 +
    // 1280, or 0x000002D000000500. The height is widened before the shift, since shifting a 32-bit
    // value by 32 is undefined.
    out.streamPart1 = static_cast<uint64_t>(in.width) | static_cast<uint64_t>(in.height) << 32;
    out.streamPart2 = in.frameRate;
    out.bEnableARS = in.ars;
    out.scopeStart = in.qualityMode;
    out.scopeListSize = in.ladderCount;
    // Copies the whole fixed-size ladder and not just ladderCount entries; the unused ones travel
    // along, and the count alone tells which are valid.
    for (int i = 0; i < kNetATELadderSize; ++i) {
        const NetATELadderEntry &e = in.ladder[i];
        // Filled by position, so the order of the six values has to follow the declaration order
        // of the context's entry type. Two swapped values of the same type would still compile.
        out.scopeList[i] = {e.width, e.height, e.minFrameRate, e.maxFrameRate, e.minQualityBitrate,
                            e.maxQualityBitrate};
    }
    out.curbw = in.startBitrate;
    out.uiMaxBandWidth = in.arsMaxBitrate;
    out.uiMinBandWidth = in.arsMinBitrate;
    out.packOption = in.svcPacsiNal;
    out.bDateTrafficShaping = in.trafficShaping;
    out.h264PacketMode = in.h264Packetization;
    out.h265PacketMode = in.h265Packetization;
    out.maxDivideLen = in.maxPacketLength;
    out.bMultiFrm = in.multiFrameFec;
    out.eProtectType = in.antiLossMode;
    out.bECAutoCtrl = in.arsFec;
    // Despite its name, this field receives the channel's packet store time in milliseconds and
    // not a number of packets.
    out.uiARQMaxStorePktCount = in.packetStoreTimeMs;
    out.ucKeyFrameFecRate = in.fecRedundancy[0];
    out.ucNonKeyFrameFecRate = in.fecRedundancy[1];
    out.ucPackFecOption = in.payloadType;
    out.eCodecType = in.codecFamily;
    out.localRtpSSRC = in.rtpSsrc;
    out.localRtcpSSRC = in.rtcpSsrc;
    // Both memcpy calls on the CNAME, here and in NetATEChannelSendParams, rely on the two arrays
    // having equal size. Changing one alone stops the build instead of reading or writing past the
    // shorter one.
    static_assert(sizeof(out.rtcpCName) == sizeof(in.cname), "the CNAME fields differ");
    memcpy(out.rtcpCName, in.cname, sizeof(out.rtcpCName));
    // A name that fills the whole array has no terminator of its own. Its last character is given
    // up so that the context can treat the field as a C string.
    out.rtcpCName[sizeof(out.rtcpCName) - 1] = '\0';
    out.uiScalePNum = in.scalePCount;
    return out;
}

// The inverse of NetATEContextSendParams, used by GetSendParams once the context has answered 0.
// It writes into the caller's record in place.
void NetATEChannelSendParams(const VME_V_NETATE_SEND_PARAMS_STRU &in, NetATESendParam &out)
{
    out.onlyRtp = in.reserved1;
    out.channelMode = in.StreamMode;
    out.tmmbr = in.bEnableTMMBR;
    out.motionDetect = in.bMotiondetect;
    out.dataChannel = in.bDataChannel;
    out.connectMode = in.connectMode;
    // The cast keeps the low 32 bits, the width; the shift on the next line brings the height
    // down. 0x000002D000000500 gives 0x500 = 1280 and 0x2D0 = 720 again.
    out.width = static_cast<uint32_t>(in.streamPart1);
    out.height = static_cast<uint32_t>(in.streamPart1 >> 32);
    out.frameRate = in.streamPart2;
    out.ars = in.bEnableARS;
    out.qualityMode = in.scopeStart;
    out.ladderCount = in.scopeListSize;
    for (int i = 0; i < kNetATELadderSize; ++i) {
        const vme_v_netate::VME_V_NETATE_SCOPE_ENTRY_STRU &e = in.scopeList[i];
        out.ladder[i] = {e.width, e.height, e.minFrameRate, e.maxFrameRate, e.minQmRate, e.maxQmRate};
    }
    out.startBitrate = in.curbw;
    out.arsMaxBitrate = in.uiMaxBandWidth;
    out.arsMinBitrate = in.uiMinBandWidth;
    out.svcPacsiNal = in.packOption;
    out.trafficShaping = in.bDateTrafficShaping;
    out.h264Packetization = in.h264PacketMode;
    out.h265Packetization = in.h265PacketMode;
    out.maxPacketLength = in.maxDivideLen;
    out.multiFrameFec = in.bMultiFrm;
    out.antiLossMode = in.eProtectType;
    out.arsFec = in.bECAutoCtrl;
    out.packetStoreTimeMs = in.uiARQMaxStorePktCount;
    out.fecRedundancy[0] = in.ucKeyFrameFecRate;
    out.fecRedundancy[1] = in.ucNonKeyFrameFecRate;
    out.payloadType = in.ucPackFecOption;
    out.codecFamily = in.eCodecType;
    out.rtpSsrc = in.localRtpSSRC;
    out.rtcpSsrc = in.localRtcpSSRC;
    memcpy(out.cname, in.rtcpCName, sizeof(out.cname));
    out.cname[sizeof(out.cname) - 1] = '\0';
    out.scalePCount = in.uiScalePNum;
}

// Translates the receive parameters for the context. All three reserved fields carry values: the
// PLI switch, the FEC payload type and the RED payload type. NetATEChannelRecvParams reads them
// back in the same pairing.
VME_V_NETATE_RECV_PARAMS_STRU NetATEContextRecvParams(const NetATERecvParam &in)
{
    VME_V_NETATE_RECV_PARAMS_STRU out{};
    out.StreamMode = in.streamMode;
    out.eCodecType = in.codecFamily;
    out.bDataChannel = in.dataChannel;
    out.payloadType = in.payloadType;
    out.curBR = in.curTmmbr;
    out.minBR = in.minTmmbr;
    out.maxBR = in.maxTmmbr;
    out.firMode = in.firMethod;
    out.reserved1 = in.pliEnable;
    out.eProtectType = in.protectType;
    out.jbOption = in.errorConcealment;
    out.reserved2 = in.fecPayloadType;
    out.reserved3 = in.redPayloadType;
    return out;
}

// Returns a fresh record by value, so GetRecvParams replaces the caller's parameters as a whole
// and no old field survives.
NetATERecvParam NetATEChannelRecvParams(const VME_V_NETATE_RECV_PARAMS_STRU &in)
{
    NetATERecvParam out{};
    out.streamMode = in.StreamMode;
    out.codecFamily = in.eCodecType;
    out.dataChannel = in.bDataChannel;
    out.payloadType = in.payloadType;
    out.curTmmbr = in.curBR;
    out.minTmmbr = in.minBR;
    out.maxTmmbr = in.maxBR;
    out.firMethod = in.firMode;
    out.pliEnable = in.reserved1;
    out.protectType = in.eProtectType;
    out.errorConcealment = in.jbOption;
    out.fecPayloadType = in.reserved2;
    out.redPayloadType = in.reserved3;
    return out;
}

NetATEContextAdapter::NetATEContextAdapter() = default;

// The TMMBR table is static and outlives the adapter, so the keys still held by the bridges are
// taken out here; the entries would otherwise stay until the process ends.
NetATEContextAdapter::~NetATEContextAdapter()
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto &entry : bridges_) {
        RemoveTmmbrTarget(entry.second->sendTmmbrKey);
        RemoveTmmbrTarget(entry.second->recvTmmbrKey);
    }
}

// Finds the context's bridges or makes them on first use. The reference is used after the mutex is
// released. It stays valid because the object is held through a unique_ptr and does not move when
// entries for other contexts come or go; only ForgetContext or the adapter's end removes it.
NetATEContextAdapter::Bridges &NetATEContextAdapter::BridgesOf(void *context)
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::unique_ptr<Bridges> &slot = bridges_[context];
    if (slot == nullptr) {
        slot = std::make_unique<Bridges>();
    }
    return *slot;
}

// Drops what the adapter keeps for a context, its table keys before the bridges that store them. A
// context that never registered anything has no entry, and the call then does nothing.
void NetATEContextAdapter::ForgetContext(void *context)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = bridges_.find(context);
    if (found == bridges_.end()) {
        return;
    }
    RemoveTmmbrTarget(found->second->sendTmmbrKey);
    RemoveTmmbrTarget(found->second->recvTmmbrKey);
    bridges_.erase(found);
}

// Creates a context with the bridge functions standing in for the channel's three operations. Only
// -1 counts as "nothing made"; with any other answer, even a non-zero one, the context and lock go
// to the caller and the owner link is kept, because the caller must still run AdaptDestroy.
int32_t NetATEContextAdapter::AdaptCreate(void *owner, void *&context, CriticalSectionWrapper *&lock, int32_t kind,
                                          const NetATEAdapterCallbacks &callbacks, int32_t dataType)
{
    // Entries the caller left out stay out, so the context's own check of
    // the record still refuses it.
    vme_v_netate::VME_V_NETATE_RECV_CB_STRU record{};
    record.pfnGetEncSetting = callbacks.getEncoderSettings != nullptr ? GetEncSettingBridge : nullptr;
    record.pfnSetEncSetting = callbacks.setSendCodec != nullptr ? SetEncSettingBridge : nullptr;
    record.pfnRequestKeyFrame = callbacks.requestKeyFrame != nullptr ? KeyFrameBridge : nullptr;
    // The clock, trace and spare entries take no channel argument, so they need no lookup by owner
    // and go to the context as they are.
    record.pfnGetTick = callbacks.clockMs;
    record.pfnTrace = callbacks.trace;
    record.pfnSpare = callbacks.spare;
    // A send context uses only the clock and the trace, and a null owner cannot be looked up, so
    // neither gets a table entry.
    const bool keepOwner = kind == kNetATERecvContext && owner != nullptr;
    if (keepOwner) {
        std::lock_guard<std::mutex> guard(OwnerMutex());
        // Entered before the context is made, so that an operation called during creation already
        // finds its owner. The failure branch below takes the entry out again.
        OwnerTable()[owner] = callbacks;
    }
    // Locals receive the results, so the caller's context and lock stay untouched when creation
    // answers -1.
    void *made = nullptr;
    CriticalSectionWrapper *section = nullptr;
    const int32_t result = vme_v_netate::VME_V_NetATE_Adapt_Create(owner, &made, &section, kind, &record, dataType);
    if (result == -1) {
        if (keepOwner) {
            std::lock_guard<std::mutex> guard(OwnerMutex());
            OwnerTable().erase(owner);
        }
        return -1;
    }
    context = made;
    lock = section;
    if (keepOwner) {
        std::lock_guard<std::mutex> guard(mutex_);
        // AdaptDestroy gets only the context, not its owner. This link is how it finds the owner's
        // entry to erase.
        owners_[made] = owner;
    }
    return result;
}

// Removes the adapter's records first and then lets the context go. With either pointer null it
// answers 1 before changing anything, so the registrations of a context passed without its lock
// remain.
int32_t NetATEContextAdapter::AdaptDestroy(void *context, CriticalSectionWrapper *lock, int32_t kind)
{
    if (context == nullptr || lock == nullptr) {
        return 1;
    }
    ForgetContext(context);
    {
        std::lock_guard<std::mutex> guard(mutex_);
        const auto found = owners_.find(context);
        if (found != owners_.end()) {
            // The two mutexes nest in this order here, mutex_ outside and the owner mutex inside.
            // AdaptCreate takes them one after the other, not nested. New code must not take them
            // the other way round, or two threads could block each other.
            std::lock_guard<std::mutex> ownerGuard(OwnerMutex());
            OwnerTable().erase(found->second);
            owners_.erase(found);
        }
    }
    return vme_v_netate::VME_V_NetATE_Adapt_Destroy(context, lock, kind);
}

int32_t NetATEContextAdapter::ConnectEncDecChannel(void *sendContext, void *recvContext)
{
    return vme_v_netate::VME_V_NetATE_ConnectEncDecChannel(Send(sendContext), Recv(recvContext));
}

int32_t NetATEContextAdapter::SendDisconnect(void *sendContext)
{
    return vme_v_netate::VME_V_NetATE_SendDisconnect(Send(sendContext));
}

int32_t NetATEContextAdapter::RecvDisconnect(void *recvContext)
{
    return vme_v_netate::VME_V_NetATE_RecvDisconnect(Recv(recvContext));
}

int32_t NetATEContextAdapter::SendIsActive(void *context)
{
    return vme_v_netate::VME_V_NetATE_SendIsActive(Send(context));
}

// The answer comes from the context's GetChannelType call. Null is caught here and answered with
// 1, the same value as having no adapter.
int32_t NetATEContextAdapter::GetVersion(void *context)
{
    return context == nullptr ? 1 : vme_v_netate::VME_V_NetATE_GetChannelType(Send(context));
}

// Fetches one RTCP datagram. Length is cleared first, so each early return and each datagram that
// does not fit reads as "nothing to send".
int32_t NetATEContextAdapter::Send_GetRTCP(void *context, uint8_t *buffer, uint32_t capacity, uint32_t &length)
{
    length = 0;
    if (buffer == nullptr) {
        return 1;
    }
    // With room for the largest datagram the context writes straight into the caller's buffer,
    // saving a copy.
    if (capacity >= vme_v_netate::kRtcpMaxDatagram) {
        return vme_v_netate::VME_V_NetATE_Send_GetRTCP(Send(context), buffer, capacity, &length);
    }
    uint8_t datagram[vme_v_netate::kRtcpMaxDatagram];
    uint32_t taken = 0;
    const int32_t result = vme_v_netate::VME_V_NetATE_Send_GetRTCP(Send(context), datagram, sizeof(datagram), &taken);
    // A datagram too large for the caller is taken from the context but not delivered. With
    // capacity 100 and 180 bytes taken, nothing is copied, length stays 0 and the context's result
    // is still returned, so callers must look at length and not only at the result.
    if (taken > 0 && taken <= capacity) {
        memcpy(buffer, datagram, taken);
        length = taken;
    }
    return result;
}

int32_t NetATEContextAdapter::SetWIFIInfo(void *context, int32_t rssi, int32_t linkSpeed, int32_t frequency,
                                          const char *bssid)
{
    return vme_v_netate::VME_V_NetATE_SetWIFIInfo(Send(context), rssi, linkSpeed, frequency, bssid);
}

int32_t NetATEContextAdapter::SetAssignedTMMBR(void *context, uint32_t rate)
{
    return vme_v_netate::VME_V_NetATE_SetAssignedTMMBR(Send(context), rate);
}

int32_t NetATEContextAdapter::GetAssignedTMMBR(void *context, uint32_t &rate)
{
    return vme_v_netate::VME_V_NetATE_GetAssignedTMMBR(Send(context), &rate);
}

int32_t NetATEContextAdapter::SetSendState(void *context, int32_t on)
{
    return vme_v_netate::VME_V_NetATE_SetSendState(Send(context), on);
}

void NetATEContextAdapter::Send_WaitForWork(void *context, uint32_t maxMs)
{
    (void)vme_v_netate::VME_V_NetATE_Send_WaitForWork(Send(context), maxMs);
}

void NetATEContextAdapter::Send_Wake(void *context)
{
    (void)vme_v_netate::VME_V_NetATE_Send_Wake(Send(context));
}

// Fetches one RTP packet in the same two ways as Send_GetRTCP. The context's call is given no
// capacity, so the size check below is what keeps it from writing past a short buffer.
int32_t NetATEContextAdapter::Send_GetRTP(void *context, uint8_t *buffer, uint32_t capacity, uint32_t &length)
{
    length = 0;
    if (buffer == nullptr) {
        return 1;
    }
    if (capacity >= vme_v_netate::kNetatePacketSize) {
        return vme_v_netate::VME_V_NetATE_Send_GetRTP(Send(context), buffer, &length);
    }
    // The context writes up to a whole packet; a smaller buffer takes only
    // packets that fit (a larger one is consumed and dropped).
    uint8_t packet[vme_v_netate::kNetatePacketSize];
    uint32_t taken = 0;
    const int32_t result = vme_v_netate::VME_V_NetATE_Send_GetRTP(Send(context), packet, &taken);
    // Unlike the RTCP path, this one also asks for result 0 before it copies, so after a failing
    // answer the length is 0 whatever the context reported.
    if (result == 0 && taken > 0 && taken <= capacity) {
        memcpy(buffer, packet, taken);
        length = taken;
    }
    return result;
}

int32_t NetATEContextAdapter::UpdateSendTransportState(void *context, uint32_t value)
{
    return vme_v_netate::VME_V_NetATE_UpdateSendTransportState(Send(context), static_cast<int32_t>(value));
}

// The caller's params are written only when the context answers 0; after any other answer they
// keep their former contents.
int32_t NetATEContextAdapter::GetSendParams(void *context, NetATESendParam &params)
{
    VME_V_NETATE_SEND_PARAMS_STRU record{};
    const int32_t result = vme_v_netate::VME_V_NetATE_GetSendParams(Send(context), &record);
    if (result == 0) {
        NetATEChannelSendParams(record, params);
    }
    return result;
}

// The context works on a local translated record, so nothing it may write there flows back into
// params.
int32_t NetATEContextAdapter::SetSendParams(void *context, const NetATESendParam &params)
{
    VME_V_NETATE_SEND_PARAMS_STRU record = NetATEContextSendParams(params);
    return vme_v_netate::VME_V_NetATE_SetSendParams(Send(context), &record);
}

int32_t NetATEContextAdapter::SetBitrateRange(void *context, uint32_t maximum, uint32_t minimum)
{
    return vme_v_netate::VME_V_NetATE_SetBitrateRange(Send(context), maximum, minimum);
}

int32_t NetATEContextAdapter::EnableRTCP(void *context, int32_t enable)
{
    return vme_v_netate::VME_V_NetATE_EnableRTCP(Send(context), enable);
}

int32_t NetATEContextAdapter::SetSTGConnectModeParam(void *context, int32_t first, int32_t second)
{
    return vme_v_netate::VME_V_NetATE_SetSTGConnectModeParam(Send(context), first, second);
}

// The context takes a float. Integers up to 16777216 (2^24) convert exactly; above that the rate
// is rounded, for example 16777217 to 16777216.
int32_t NetATEContextAdapter::SetOverAdjRate(void *context, uint32_t rate)
{
    return vme_v_netate::VME_V_NetATE_SetOverAdjRate(Send(context), static_cast<float>(rate));
}

int32_t NetATEContextAdapter::SetFlowCtrlBitrate(void *context, uint32_t rate)
{
    return vme_v_netate::VME_V_NetATE_SetFlowCtrlBitrate(Send(context), static_cast<int32_t>(rate));
}

// Registers, replaces or, with a null function, removes the channel's notification. The old key
// goes first, so repeated registration does not pile up entries in the table. The context then
// gets the new key as its user id and the shared trampoline as its function.
int32_t NetATEContextAdapter::SenderTmmbrCallback(void *context, void *handle, uint64_t userId,
                                                  NetATETmmbrFunction function)
{
    if (context == nullptr) {
        return 1;
    }
    Bridges &bridges = BridgesOf(context);
    RemoveTmmbrTarget(bridges.sendTmmbrKey);
    // The key is stored in the bridges so that the next registration, ForgetContext or the
    // destructor can remove it. Without a function it is 0 and the context is handed a null
    // callback.
    bridges.sendTmmbrKey = function != nullptr ? AddTmmbrTarget({function, userId}) : 0;
    return vme_v_netate::VME_V_NetATE_SenderTmmbrCallback(Send(context), handle, bridges.sendTmmbrKey,
                                                          function != nullptr ? TmmbrTrampoline : nullptr);
}

int32_t NetATEContextAdapter::SetSendNetChrParams(void *context, uint32_t intervalMs)
{
    // The call takes a pointer, here to the by-value parameter, which is valid only until this
    // method returns.
    return vme_v_netate::VME_V_NetATE_SetSendNetChrParams(Send(context), &intervalMs);
}

int32_t NetATEContextAdapter::SetSendRtpSeq(void *context, uint16_t sequence)
{
    return vme_v_netate::VME_V_NetATE_SetSendRtpSeq(Send(context), sequence);
}

int32_t NetATEContextAdapter::SetRtpExtHeader(void *context, int32_t value)
{
    return vme_v_netate::VME_V_NetATE_SetRtpExtHeader(Send(context), static_cast<uint32_t>(value));
}

int32_t NetATEContextAdapter::SetFirRespondInterval(void *context, uint32_t intervalMs)
{
    return vme_v_netate::VME_V_NetATE_SetFirRespondInterval(Send(context), intervalMs);
}

// Only the low 8 bits of id reach the context: 5 stays 5, while 261 would also arrive as 5. The
// other extension-id setters of this adapter narrow in the same way.
int32_t NetATEContextAdapter::SetRTPExtHeadStreamID(void *context, int32_t kind, int32_t id, uint64_t streamId)
{
    return vme_v_netate::VME_V_NetATE_SetRTPExtHeadStreamID(Send(context), kind, static_cast<uint8_t>(id), streamId);
}

int32_t NetATEContextAdapter::SetRTPExtHeadHARQID(void *context, int32_t kind, int32_t id)
{
    // The hybrid-ARQ element is the one that carries the send time and the
    // byte count (kind 101).
    return vme_v_netate::VME_V_NetATE_SetRTPExtHeadSendTimeID(Send(context), kind, static_cast<uint8_t>(id));
}

int32_t NetATEContextAdapter::SetRTCPCName(void *context, const char *name)
{
    return vme_v_netate::VME_V_NetATE_SetRTCPCName(Send(context), name);
}

// The mark reaches the context through its SetSocketUnsentDataLen call, so whoever follows the
// value into the context has to look under that name.
int32_t NetATEContextAdapter::SetSendFrameMark(void *context, int32_t mark)
{
    return vme_v_netate::VME_V_NetATE_SetSocketUnsentDataLen(Send(context), mark);
}

// Copies the frame description into the context's record; the payload itself is not copied here.
// The channel's sendFlag lands in extFlag2. dropNext is passed on as given, null included.
int32_t NetATEContextAdapter::Send_PutFrame(void *context, const uint8_t *payload, uint32_t length,
                                            const NetATEFrameInfo &info, uint32_t encoderFlag, int32_t *dropNext)
{
    vme_v_netate::VME_V_NETATE_FRAME_INFO_STRU frame{};
    frame.frameType = static_cast<int32_t>(info.frameType);
    frame.timeStamp = info.timeStamp;
    frame.width = info.width;
    frame.height = info.height;
    frame.rotation = info.rotation;
    frame.extFlag1 = info.extFlag1;
    frame.extFlag2 = info.sendFlag;
    return vme_v_netate::VME_V_NetATE_Send_PutFrame(Send(context), payload, length, &frame, encoderFlag, dropNext);
}

int32_t NetATEContextAdapter::UpdateQmStatistics(void *context, uint32_t motion)
{
    return vme_v_netate::VME_V_NetATE_UpdateQmStatistics(Send(context), static_cast<int32_t>(motion));
}

int32_t NetATEContextAdapter::WhetherDropNextFrame(void *context, int32_t &dropNext)
{
    return vme_v_netate::VME_V_NetATE_WhetherDropNextFrame(Send(context), &dropNext);
}

// Both times are cut to their low 32 bits: 4294967301 ms becomes 5. Only differences between such
// times, taken modulo 2^32, keep their meaning across the wrap.
int32_t NetATEContextAdapter::DropFramebyBitRateDataConf(void *context, int64_t nowMs, int64_t intervalMs)
{
    return vme_v_netate::VME_V_NetATE_DropFramebyBitRateDataConf(Send(context), static_cast<uint32_t>(nowMs),
                                                                 static_cast<uint32_t>(intervalMs));
}

int32_t NetATEContextAdapter::SetDivideParam(void *context, int32_t enable16BitCrop)
{
    return vme_v_netate::VME_V_NetATE_SetDivideParam(Send(context), static_cast<uint32_t>(enable16BitCrop));
}

int32_t NetATEContextAdapter::RecvIsActive(void *context)
{
    return vme_v_netate::VME_V_NetATE_RecvIsActive(Recv(context));
}

int32_t NetATEContextAdapter::GetCodecTypeFromPT(void *context, uint8_t payloadType)
{
    return vme_v_netate::VME_V_NetATE_GetCodecTypeFromPT(Recv(context), payloadType);
}

// Replaces params as a whole on 0 and leaves them alone otherwise.
int32_t NetATEContextAdapter::GetRecvParams(void *context, NetATERecvParam &params)
{
    VME_V_NETATE_RECV_PARAMS_STRU record{};
    const int32_t result = vme_v_netate::VME_V_NetATE_GetRecvParams(Recv(context), &record);
    if (result == 0) {
        params = NetATEChannelRecvParams(record);
    }
    return result;
}

int32_t NetATEContextAdapter::SetRecvParams(void *context, const NetATERecvParam &params)
{
    const VME_V_NETATE_RECV_PARAMS_STRU record = NetATEContextRecvParams(params);
    return vme_v_netate::VME_V_NetATE_SetRecvParams(Recv(context), &record);
}

// Length is a reference but is only read here, so the caller's value does not change.
int32_t NetATEContextAdapter::Recv_PutRTCP(void *context, const uint8_t *packet, int32_t &length)
{
    // A negative length must stop here: the cast below would turn -1 into 4294967295 bytes. A
    // length of 0 is passed on for the context to judge.
    if (packet == nullptr || length < 0) {
        return 1;
    }
    return vme_v_netate::VME_V_NetATE_Recv_PutRTCP(Recv(context), packet, static_cast<uint32_t>(length));
}

int32_t NetATEContextAdapter::Recv_PutRTP(void *context, const uint8_t *packet, uint32_t length, int64_t arrivalMs)
{
    // The contexts count milliseconds modulo 2^32.
    return vme_v_netate::VME_V_NetATE_Recv_PutRTP(Recv(context), packet, length, static_cast<uint32_t>(arrivalMs));
}

int32_t NetATEContextAdapter::RecvReset(void *context)
{
    return vme_v_netate::VME_V_NetATE_RecvReset(Recv(context));
}

int32_t NetATEContextAdapter::Recv_ForceFir(void *context, int32_t value)
{
    if (context == nullptr) {
        return 1;
    }
    return vme_v_netate::VME_V_NetATE_Recv_ForceFir(Recv(context), value);
}

// Registers the channel's function through the context's StreamBridge. The bridge is filled before
// the context learns of it, so the first call already finds the function and user data. A null
// function clears both the bridge and the context's callback.
int32_t NetATEContextAdapter::RecvStreamIdChangeCallback(void *context, void *userData,
                                                         NetATEStreamIdChangeFunction function)
{
    if (context == nullptr) {
        return 1;
    }
    Bridges &bridges = BridgesOf(context);
    bridges.stream.userData = userData;
    bridges.stream.function = function;
    return vme_v_netate::VME_V_NetATE_RecvStreamIdChangeCallback(Recv(context), &bridges.stream, nullptr, 0,
                                                                 function != nullptr ? StreamBridge::Call : nullptr);
}

// The context is given the bridge and not the channel's object. With a null object it gets null
// too, so it no longer holds a pointer into the bridges.
int32_t NetATEContextAdapter::RegisterIDRRequestRec(void *context, NetATEIDRReqReceive *object)
{
    if (context == nullptr) {
        return 1;
    }
    Bridges &bridges = BridgesOf(context);
    bridges.idr.target = object;
    return vme_v_netate::VME_V_NetATE_RegisterIDRRequestRec(Recv(context), object != nullptr ? &bridges.idr : nullptr);
}

int32_t NetATEContextAdapter::RegisterJBIsFull(void *context, NetATEJBIsFull *object)
{
    if (context == nullptr) {
        return 1;
    }
    Bridges &bridges = BridgesOf(context);
    bridges.jb.target = object;
    return vme_v_netate::VME_V_NetATE_RegisterJBIsFull(Recv(context), object != nullptr ? &bridges.jb : nullptr);
}

int32_t NetATEContextAdapter::SetSTGParam(void *context, uint32_t value)
{
    return vme_v_netate::VME_V_NetATE_SetSTGParam(Recv(context), value);
}

int32_t NetATEContextAdapter::SetJBParam(void *context, uint32_t first, uint32_t second)
{
    return vme_v_netate::VME_V_NetATE_SetJBParam(Recv(context), first, second);
}

int32_t NetATEContextAdapter::SetNetATEStreamID(void *context, uint64_t streamId)
{
    return vme_v_netate::VME_V_NetATE_SetNetATEStreamID(Recv(context), streamId);
}

// Works like SenderTmmbrCallback on the receive context, with its own key. A channel that
// registers for both directions therefore has two table entries, each removed independently.
int32_t NetATEContextAdapter::RecvTmmbrCallback(void *context, void *handle, uint64_t userId,
                                                NetATETmmbrFunction function)
{
    if (context == nullptr) {
        return 1;
    }
    Bridges &bridges = BridgesOf(context);
    RemoveTmmbrTarget(bridges.recvTmmbrKey);
    bridges.recvTmmbrKey = function != nullptr ? AddTmmbrTarget({function, userId}) : 0;
    return vme_v_netate::VME_V_NetATE_RecvTmmbrCallback(Recv(context), handle, bridges.recvTmmbrKey,
                                                        function != nullptr ? TmmbrTrampoline : nullptr);
}

int32_t NetATEContextAdapter::SetRecvNetChrParams(void *context, uint32_t intervalMs)
{
    return vme_v_netate::VME_V_NetATE_SetRecvNetChrParams(Recv(context), &intervalMs);
}

int32_t NetATEContextAdapter::SetRecvCVOID(void *context, int32_t id)
{
    return vme_v_netate::VME_V_NetATE_SetRecvCVOID(Recv(context), static_cast<uint8_t>(id));
}

int32_t NetATEContextAdapter::SetRecvTMMBR(void *context, int32_t type, uint32_t bitrate)
{
    return vme_v_netate::VME_V_NetATE_SetRecvTMMBR(Recv(context), type, bitrate);
}

int32_t NetATEContextAdapter::SetInitFirSeq(void *context, uint8_t sequence)
{
    return vme_v_netate::VME_V_NetATE_SetInitFirSeq(Recv(context), sequence);
}

// Uses the context's SendTimeID call, as the send side does in SetRTPExtHeadHARQID; both ends have
// to name the same header element for the receiver to find it.
int32_t NetATEContextAdapter::SetRecvRTPExtHeadHARQID(void *context, int32_t kind, int32_t id)
{
    return vme_v_netate::VME_V_NetATE_SetRecvRTPExtHeadSendTimeID(Recv(context), kind, static_cast<uint8_t>(id));
}

int32_t NetATEContextAdapter::SetRecvRTPExtHeadStreamID(void *context, int32_t kind, int32_t id)
{
    return vme_v_netate::VME_V_NetATE_SetRecvRTPExtHeadStreamID(Recv(context), kind, static_cast<uint8_t>(id));
}

// Spreads the context's named figures over the numbered fields of the channel's record. This is
// the place to look up what each number holds: values[1], for instance, is the extended highest
// sequence number. The record is left untouched unless the answer is 0.
int32_t NetATEContextAdapter::GetRecvInfo(void *context, NetATERecvInfo &info)
{
    vme_v_netate::NetATERecvInfo kept{};
    const int32_t result = vme_v_netate::VME_V_NetATE_GetRecvInfo(Recv(context), &kept);
    if (result == 0) {
        info.value0 = kept.lastRtt;
        info.values[0] = kept.cumulativeLost;
        info.values[1] = kept.extendedHighestSeq;
        info.values[2] = kept.jitter;
        info.values[3] = kept.rtt;
        info.value5 = kept.fractionLost;
        info.value6 = kept.delayVariation;
        info.value7 = kept.lossPercent;
    }
    return result;
}

// The four values are packet rate, send bitrate, send frame rate and input bitrate, in that order,
// and rate is the redundancy rate. GetRecvNetStatus fills the same record type with different
// figures, so a reader must know which call filled it.
int32_t NetATEContextAdapter::GetSendNetStatus(void *context, int32_t type, NetATEStatusRecord &record)
{
    vme_v_netate::NetATESendNetStatus status{};
    const int32_t result = vme_v_netate::VME_V_NetATE_GetSendNetStatus(Send(context), type, &status);
    if (result == 0) {
        record.values[0] = static_cast<uint32_t>(status.packetRate);
        record.values[1] = static_cast<uint32_t>(status.sendBitrate);
        record.values[2] = static_cast<uint32_t>(status.sendFrameRate);
        record.values[3] = static_cast<uint32_t>(status.inputBitrate);
        record.rate = static_cast<float>(status.redRate);
    }
    return result;
}

// Fills the channel's send record from a local copy of the context's statistics. A failing answer
// returns before the first assignment, so the record keeps its old figures.
int32_t NetATEContextAdapter::GetChrSndRTPRTCPStatistics(void *context, ChrSndRtpRtcpStatistics &record)
{
    vme_v_netate::NetATESendChrStatistics chr{};
    const int32_t result = vme_v_netate::VME_V_NetATE_GetChrSndRTPRTCPStatistics(Send(context), &chr);
    if (result != 0) {
        return result;
    }
    // Turns a negative figure into 0. A plain cast would report -1 as 4294967295 in the record.
    auto whole = [](int32_t value) { return value > 0 ? static_cast<uint32_t>(value) : 0U; };
    record.actualImageWidth = chr.width;
    record.actualImageHeight = chr.height;
    record.actualImageFrameRate = chr.frameRate;
    record.firstSendSeq = chr.initialSeq;
    record.keyRedundanceRate = whole(chr.redRate[0]);
    record.refRedundanceRate = whole(chr.redRate[1]);
    record.noRefRedundanceRate = whole(chr.redRate[2]);
    // The four encode-delay fields are filled from the context's intake times, which is where a
    // change to these figures has to be made.
    record.maxChannelEncodeDelay = chr.intakeMax;
    record.minChannelEncodeDelay = chr.intakeMin;
    record.meanChannelEncodeDelay = chr.intakeAvg;
    record.currentChannelEncodeDelay = chr.intakeLast;
    record.sendFrameCounts = chr.framesPut;
    record.encBytesOut = chr.bytesPut;
    record.bytesSent = chr.bytesSent;
    record.estimateBitrate = whole(chr.curBitrate);
    record.nackBytesOut = chr.resentBytes;
    record.channelEncodeOverTimeCnt = chr.slowIntakes;
    record.availableEncBitrate = whole(chr.encBitrate);
    record.sendFecPktCnt = chr.fecPackets;
    record.sendArqPktCnt = chr.resentPackets;
    record.beforeSendFramesRate = chr.intakeFrameRate;
    // The order fixes which slot each text gets: key frames in 0, received NACKs in 1, resent
    // packets in 2.
    const char *texts[3] = {chr.keyFrameLog, chr.recvNackLog, chr.resentLog};
    for (int i = 0; i < 3; ++i) {
        (void)strncpy_s(record.seqTexts[i], kChrTextSize, texts[i], kChrTextSize - 1);
    }
    return 0;
}

// Fills only part of the receive record. Fields without an assignment here keep what the receiver
// put there, so the record must not be cleared in this method.
int32_t NetATEContextAdapter::GetRecvNetChrStatus(void *context, ChrRcvRtpRtcpStatistics &record)
{
    vme_v_netate::NetATERecvNetChrStatus chr{};
    const int32_t result = vme_v_netate::VME_V_NetATE_GetRecvNetChrStatus(Recv(context), &chr);
    if (result != 0) {
        return result;
    }
    record.jitter = chr.jitter;
    record.rtt = chr.rtt;
    record.codecPtError = chr.payloadTypeMismatches;
    record.jbDiscardBytes = chr.jbDroppedBytes;
    record.rcvFirRequestCount = chr.firReceived;
    // The four decode-delay fields carry the context's FEC recovery times, and the over-time count
    // below carries its slow recoveries.
    record.maxChannelDecodeDelay = chr.fecRecoverMax;
    record.minChannelDecodeDelay = chr.fecRecoverMin;
    record.meanChannelDecodeDelay = chr.fecRecoverAvg;
    record.currentChannelDecodeDelay = chr.fecRecoverLast;
    record.channelDecodeOverTimeCnt = chr.fecSlowRecoveries;
    record.rcvRedBytes = chr.fecBytes;
    record.rcvFrameCounts = chr.framesOut;
    record.rcvFirFrameCount = static_cast<uint32_t>(chr.keyFramesOut);
    record.maxContinuousLostPktCount = chr.longestLostRun;
    record.jbCurrentDepth = chr.jbBufferedMs;
    record.recvFrameRate = chr.jbRecvFrameRate;
    record.rcvValue64 = chr.jbReInitCount;
    record.rcvValue32 = chr.jbRenderFrameRate;
    record.frameFailCnt = chr.failedFrameCount;
    // These go to slots 1 to 3 of texts, as the i + 1 in the loop shows; slot 0 is not written
    // here. Each copy is limited to kChrTextSize - 1 characters plus the terminator, so a longer
    // text is cut short and not refused.
    const char *texts[3] = {chr.nackLog, chr.packetList, chr.failedFrames};
    for (int i = 0; i < 3; ++i) {
        (void)strncpy_s(record.texts[i + 1], kChrTextSize, texts[i], kChrTextSize - 1);
    }
    const char *moreTexts[2] = {chr.timedOutPackets, chr.keyFrames};
    for (int i = 0; i < 2; ++i) {
        (void)strncpy_s(record.moreTexts[i], kChrTextSize, moreTexts[i], kChrTextSize - 1);
    }
    return 0;
}

// Sets values to loss rate, round-trip time, jitter and bitrate. It does not write rate, which
// keeps whatever the caller had in it.
int32_t NetATEContextAdapter::GetRecvNetStatus(void *context, int32_t type, NetATEStatusRecord &record)
{
    vme_v_netate::NetATERecvNetStatus status{};
    const int32_t result = vme_v_netate::VME_V_NetATE_GetRecvNetStatus(Recv(context), type, &status);
    if (result == 0) {
        record.values[0] = status.lossRate;
        record.values[1] = status.rtt;
        record.values[2] = status.jitter;
        record.values[3] = status.bitrate;
    }
    return result;
}

}  // namespace vme_engine
