// The engine's holder of one RTP-stack connection (net-adapt mode 1).
#include "video_engine/channel/vie_connection.h"

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <vector>

#include "video_engine/channel/vie_vrtp_channel.h"
#include "video_engine/common/sys_info.h"
#include "video_engine/common/trace.h"

namespace vme_engine {

namespace {

#define CONNECTION_TRACE(level, ...) VME_TRACE(kTraceModule, (level), -1, __VA_ARGS__)

constexpr uint32_t kVrtpLogLevel = 3;
constexpr uint32_t kPacingIntervalMs = 20;

// The lock guards both maps and nextConnectionId. nextStreamId is atomic instead, so
// ConnectChannel can draw ids without taking the registry lock.
struct Registry {
    std::mutex lock;
    // Index 0 holds the send connections, index 1 the receive ones. Each entry is one reference,
    // and every GetConnection result adds another; WaitSoleOwner relies on that count.
    std::map<uint32_t, std::shared_ptr<ViEConnection>> connections[2];
    // Shared by both types, so a send and a receive connection get different ids until
    // DeleteAllConnections starts the count again.
    uint32_t nextConnectionId = 0;
    std::atomic<uint32_t> nextStreamId{0};
};

Registry &TheRegistry()
{
    // Allocated once and never deleted, so threads still running at process exit do not meet a
    // destroyed mutex or map.
    static Registry *registry = new Registry();
    return *registry;
}

// The text is passed as an argument and not as the format, so percent signs in it are not read as
// conversions. The level the stack gives is ignored and every line is traced as a warning.
void VME_VrtpLog(const char *text, uint32_t)
{
    VME_TRACE(kTraceVrtp, kTraceWarning, -1, "vrtp_log:%s", text);
}

// Must stay paired with VrtpFree: the stack gets both in InitRtpStack, and a block from malloc has
// to end in free.
void *VrtpMalloc(uint32_t size)
{
    return malloc(size);
}

void VrtpFree(void *pointer)
{
    free(pointer);
}

// The connections whose SendStreamPacket this thread is inside, innermost
// last (the application's send function may close a stream or send on
// another connection from inside one).
thread_local std::vector<const ViEConnection *> t_sendingIn;

// Waits (1 ms steps) until nobody but the caller holds the connection.
void WaitSoleOwner(const std::shared_ptr<ViEConnection> &connection)
{
    // The connection must already be out of the registry, or its entry keeps the count at 2 and
    // the loop never ends. Once it is out, no lookup can add a reference, so a count of 1 is
    // final. The calling thread may hold no second reference of its own, as it would wait for
    // itself.
    while (connection.use_count() > 1) {
        SleepMS(1);
    }
}

}  // namespace

int32_t ViEConnection::InitRtpStack()
{
    VrtpInitParams params{VME_VrtpLog, static_cast<VrtpLogLevel>(kVrtpLogLevel), VrtpMalloc, VrtpFree};
    CONNECTION_TRACE(kTraceInfo, "vrtp loglevel:%d", static_cast<int>(kVrtpLogLevel));
    return VrtpConnection::Init(params);
}

// The registry lock is held until the connection is filed. Its thread may already run by then, but
// a packet it emits goes through GetConnection, which blocks on this lock and so finds the entry
// instead of failing.
std::shared_ptr<ViEConnection> ViEConnection::Create(uint32_t type, uint32_t &connectionId)
{
    Registry &registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    // The id is used up and handed out even when creation fails: after id 0, a failed attempt
    // takes 1 and the next connection gets 2.
    const uint32_t id = registry.nextConnectionId++;
    connectionId = id;
    std::shared_ptr<ViEConnection> connection(new (std::nothrow) ViEConnection(id, type));
    // The first test covers a failed allocation, the second a stack that gave no connection, which
    // the constructor cannot report itself.
    if (connection == nullptr || connection->connection_ == nullptr) {
        CONNECTION_TRACE(kTraceError, "Create connection failed, id:%u type:%d", id, static_cast<int>(type));
        return nullptr;
    }
    if (!connection->Initialize()) {
        // This runs the destructor under the registry lock. That cannot block on "VrtpProc",
        // because Initialize returns false only when the thread has not started.
        connection.reset();
        CONNECTION_TRACE(kTraceError, "Init connection failed, id:%u type:%d", id, static_cast<int>(type));
        return nullptr;
    }
    // Types other than 1 are filed as send, the same mapping the constructor uses for the
    // direction.
    registry.connections[type == 1 ? 1 : 0][id] = connection;
    return connection;
}

int32_t ViEConnection::DeleteConnection(uint32_t type, uint32_t connectionId)
{
    Registry &registry = TheRegistry();
    std::shared_ptr<ViEConnection> connection;
    {
        std::lock_guard<std::mutex> guard(registry.lock);
        // The index is clamped before the type is checked, so the array is not overrun. With type
        // 7 this picks the send map, and the next line then reports nothing found, so a send
        // connection with that id is not deleted by mistake.
        auto &map = registry.connections[type == 1 ? 1 : 0];
        const auto found = type <= 1 ? map.find(connectionId) : map.end();
        if (found == map.end()) {
            CONNECTION_TRACE(kTraceError, "Delete connection faild, can't find connection with id:%u", connectionId);
            return -1;
        }
        // Copied before the erase, so that removing the entry does not drop the last reference and
        // run the destructor under the registry lock.
        connection = found->second;
        map.erase(found);
    }
    // Packets and reports still inside the connection finish first.
    WaitSoleOwner(connection);
    // The destructor runs here, on the deleting thread and outside the registry lock. It waits for
    // "VrtpProc", which may itself be waiting for that lock in GetConnection; holding it would
    // block both for good.
    connection.reset();
    return 0;
}

// The returned reference keeps the connection alive. Callers should drop it soon, since
// DeleteConnection and DeleteAllConnections wait until it is gone.
std::shared_ptr<ViEConnection> ViEConnection::GetConnection(uint32_t type, uint32_t connectionId)
{
    Registry &registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    if (type <= 1) {
        const auto &map = registry.connections[type];
        const auto found = map.find(connectionId);
        if (found != map.end()) {
            return found->second;
        }
    }
    CONNECTION_TRACE(kTraceWarning, "Get connection faild, can't find connection with id:%u", connectionId);
    return nullptr;
}

void ViEConnection::DeleteAllConnections()
{
    Registry &registry = TheRegistry();
    // The references move here under the lock and are destroyed after it is released, for the same
    // reason as in DeleteConnection. The stream id counter is not reset, so stream ids go on
    // counting.
    std::vector<std::shared_ptr<ViEConnection>> doomed;
    {
        std::lock_guard<std::mutex> guard(registry.lock);
        for (auto &map : registry.connections) {
            for (auto &entry : map) {
                doomed.push_back(entry.second);
            }
            map.clear();
        }
        registry.nextConnectionId = 0;
    }
    for (auto &connection : doomed) {
        WaitSoleOwner(connection);
        connection.reset();
    }
}

uint32_t ViEConnection::NextStreamId()
{
    // Only reads the counter: nothing is reserved, and a ConnectChannel on another thread may take
    // this id right after.
    return TheRegistry().nextStreamId.load();
}

ViEConnection::ViEConnection(uint32_t id, uint32_t type)
    : id_(id),
      direction_(type == 1 ? VRTP_DIRECTION_RECV : VRTP_DIRECTION_SEND),
      connection_(VrtpConnection::Create(id, type == 1 ? VRTP_DIRECTION_RECV : VRTP_DIRECTION_SEND))
{
}

bool ViEConnection::Initialize()
{
    // The type given here must match the map Create files the connection in, because SendPacket
    // finds its connection again by type and id.
    output_.reset(new (std::nothrow) ConnectionOutputImpl(id_, direction_ == VRTP_DIRECTION_SEND ? 0 : 1));
    if (output_ == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, -1, "Initialize: new ConnectionOutputImpl failed");
        return false;
    }
    connection_->RegisterPacketOutputCallback(output_.get());
    // The directions switch on different events: the first flag on a receive connection, the third
    // on a send one. NotifyPacingStatus accordingly looks up only type 0.
    ConnectionEventEnabled enabled = direction_ == VRTP_DIRECTION_RECV ? ConnectionEventEnabled{1, 0, 0}
                                                                       : ConnectionEventEnabled{0, 0, 1};
    connection_->RegisterEventCallback(enabled, &notify_);
    // The thread gets a bare pointer to this object, so the object has to outlive it; the
    // destructor stops the thread before anything else. Both callbacks are registered by now, as
    // the stack may emit from the first round on.
    thread_.reset(ThreadWrapper::CreateThread(ProcessThread, this, kRealtimePriority, "VrtpProc"));
    if (thread_ == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, -1, "Initialize: new VrtpProcThread failed");
        return false;
    }
    unsigned int threadId = 0;
    if (!thread_->Start(threadId)) {
        VME_TRACE(kTraceModule, kTraceError, -1, "Initialize: VrtpProcThread start failed");
        return false;
    }
    // Set only after a successful start. StopProcessThread reads it to skip a thread that was
    // created but never ran.
    threadStarted_ = true;
    return true;
}

bool ViEConnection::ProcessThread(void *object)
{
    return static_cast<ViEConnection *>(object)->Process();
}

bool ViEConnection::Process()
{
    // The stack's timers and pacing run inside this call, so packets and pacing reports can come
    // back into this class from here. lock_ must therefore not be held around it.
    connection_->ProcessInternalEvent(nullptr, 0xffffffffU);
    // Bit rates the streams reported and key-frame requests held behind the
    // pacer's backlog, applied outside the stack's calls.
    std::vector<std::shared_ptr<StreamNotifyImpl>> notifications;
    {
        // Shared pointers are collected under lock_ and used after it is released. A channel
        // disconnected in between lets go of its callback object, but the copy keeps that object
        // alive through the loop below.
        std::lock_guard<std::mutex> guard(lock_);
        for (const auto &entry : decChannels_) {
            if (entry.second != nullptr && entry.second->EventCallback() != nullptr) {
                notifications.push_back(entry.second->EventCallback());
            }
        }
    }
    for (const auto &notification : notifications) {
        notification->ApplyPendingBitrate();
        notification->AnswerHeldRequest();
    }
    // The pause comes on top of the round's own work, so rounds are at least 1 ms apart, not
    // exactly 1 ms.
    SleepMS(1);
    // The result is the same every round; the thread ends through StopProcessThread.
    return true;
}

void ViEConnection::StopProcessThread()
{
    // Covers a connection whose Initialize failed early, and a second call after a completed stop.
    if (thread_ == nullptr || !threadStarted_) {
        return;
    }
    // The thread runs the stack's connection and the callbacks below:
    // nothing of them may go before it ended, however many waits it takes.
    for (;;) {
        thread_->SetNotAlive();
        if (thread_->Stop()) {
            break;
        }
        CONNECTION_TRACE(kTraceWarning, "Not able to stop vrtp process thread for device %d, waiting",
                         static_cast<int>(id_));
    }
    threadStarted_ = false;
}

ViEConnection::~ViEConnection()
{
    StopProcessThread();
    // Null when the stack gave no connection; then no callback was registered and no channel
    // joined.
    if (connection_ != nullptr) {
        // Channel pairs still joined are released before their streams go.
        std::vector<std::pair<ViEVrtpChannel *, ViEVrtpChannel *>> pairs;
        {
            // The pairs are copied out and the maps cleared under lock_, while the channel calls
            // below run without it, since releasing a channel may wait for threads that need the
            // lock.
            std::lock_guard<std::mutex> guard(lock_);
            for (const auto &entry : encChannels_) {
                const auto dec = decChannels_.find(entry.first);
                pairs.emplace_back(entry.second, dec != decChannels_.end() ? dec->second : nullptr);
            }
            encChannels_.clear();
            decChannels_.clear();
        }
        for (const auto &pair : pairs) {
            // The streams are not deleted one by one here; the channels only let go of them, and
            // the streams go with the stack's connection.
            for (ViEVrtpChannel *channel : {pair.second, pair.first}) {
                if (channel != nullptr) {
                    (void)channel->DeregisterEventCallback();
                    channel->ResetVrtpStream();
                    channel->SetStreamId(0);
                }
            }
        }
        // The stack forgets both callbacks and is destroyed before output_ goes, so it is never
        // left with a pointer to a destroyed receiver.
        ConnectionEventEnabled none{0, 0, 0};
        connection_->RegisterEventCallback(none, nullptr);
        connection_->RegisterPacketOutputCallback(nullptr);
        connection_.reset();
    }
    output_.reset();
    thread_.reset();
}

int32_t ViEConnection::SetConnectionParams(const ConnectionBweParams &params)
{
    // The stack takes current, minimum, maximum in this order, while the trace below prints
    // maximum before minimum.
    VrtpBweParams bwe{params.current, params.minimum, params.maximum, params.type, 0};
    (void)connection_->SetBweParams(bwe);
    // Only a send connection paces its packets; a receive one passes 0 here. The pacer starts from
    // the current rate given by the caller.
    uint32_t pacing = 0;
    if (direction_ == VRTP_DIRECTION_SEND) {
        pacing = 1;
    } else if (direction_ != VRTP_DIRECTION_RECV) {
        CONNECTION_TRACE(kTraceError, "SetConnectionParams direction is error:%d", static_cast<int>(direction_));
        return -1;
    }
    CONNECTION_TRACE(kTraceInfo, "VrtpBweParams curr : %d, max : %d, min : %d, type: %d enablepacing: %d",
                     static_cast<int>(params.current), static_cast<int>(params.maximum),
                     static_cast<int>(params.minimum), static_cast<int>(params.type), static_cast<int>(pacing));
    VrtpPacingParams pacingParams{pacing, params.current, kPacingIntervalMs};
    (void)connection_->SetPacingParams(pacingParams);
    VrtpPacingPriorityParams video = kVrtpMainVideoPacing;
    (void)connection_->SetPacingPriorityParams(2, video);
    VrtpPacingPriorityParams data{7, 1.0F, 1.2F, 2.0F, 5.0F};
    (void)connection_->SetPacingPriorityParams(1, data);
    return 0;
}

int32_t ViEConnection::ConnectChannel(ViEVrtpChannel *encChannel, ViEVrtpChannel *decChannel, bool upstream)
{
    if (encChannel->GetVrtpStream() != nullptr || decChannel->GetVrtpStream() != nullptr) {
        // A channel serves one stream: a second would be bound over the first.
        CONNECTION_TRACE(kTraceError, "ConnectChannel: channel already joined to a stream, connectionId: %u", id_);
        return -1;
    }
    // Ids are drawn atomically: concurrent pairs never share one.
    const uint32_t streamId = TheRegistry().nextStreamId.fetch_add(1);
    // The stream id is spent even if this fails. The channels are touched only after it succeeds,
    // so a failure leaves the pair as it was.
    VrtpStream *stream = connection_->CreateStream(streamId);
    if (stream == nullptr) {
        CONNECTION_TRACE(kTraceError, "CreateStream failed, connectionId: %u streamId: %u", id_, streamId);
        return -1;
    }
    encChannel->SetConnectionId(id_);
    decChannel->SetConnectionId(id_);
    // Both channels carry the same id, so ReleaseChannel can find the pair from either of them.
    encChannel->SetStreamId(streamId);
    decChannel->SetStreamId(streamId);
    // One channel registers the stream and the other only gets the pointer. The registering one
    // must be passed first to DisconnectChannel. ReleaseChannel picks it by direction, so upstream
    // has to be true on a send connection and false on a receive one.
    if (upstream) {
        (void)encChannel->RegisterVrtpStream(stream);
        decChannel->SetVrtpStream(stream);
    } else {
        encChannel->SetVrtpStream(stream);
        (void)decChannel->RegisterVrtpStream(stream);
    }
    (void)decChannel->RegisterrEventCallback();
    CONNECTION_TRACE(kTraceInfo, "connectionId: %u streamId: %u stream: %p encChannel: %p decChannel: %p", id_, streamId,
                     static_cast<void *>(stream), static_cast<void *>(encChannel), static_cast<void *>(decChannel));
    // The pair is published last and in one locked step: a packet for this stream finds either
    // both channels fully bound or no pair at all, in which case SendStreamPacket returns -1.
    std::lock_guard<std::mutex> guard(lock_);
    encChannels_[streamId] = encChannel;
    decChannels_[streamId] = decChannel;
    CONNECTION_TRACE(kTraceInfo,
                     "Insert stream(id:%u, enc:%p, dec:%p), current enc channel map size: %d, dec channel map size: %d",
                     streamId, static_cast<void *>(encChannel), static_cast<void *>(decChannel),
                     static_cast<int>(encChannels_.size()), static_cast<int>(decChannels_.size()));
    return 0;
}

int32_t ViEConnection::DisconnectChannel(ViEVrtpChannel *registering, ViEVrtpChannel *other)
{
    VrtpStream *stream = registering->GetVrtpStream();
    // A pair already released has no stream, so a second disconnect stops here without touching
    // the maps.
    if (stream == nullptr) {
        CONNECTION_TRACE(kTraceError, "DisconnectChannel vrtpStream is null");
        return -1;
    }
    // Read first, because the id is set back to 0 at the end and is needed for the maps and the
    // trace.
    const uint32_t streamId = registering->GetStreamId();
    {
        // No packet or report reaches the pair after this: new sends no
        // longer find it, and the ones that found it before end first.
        std::unique_lock<std::mutex> guard(lock_);
        encChannels_.erase(streamId);
        decChannels_.erase(streamId);
        CONNECTION_TRACE(kTraceInfo, "Remove stream(id:%u), current enc channel map size: %d, dec channel map size: %d",
                         streamId, static_cast<int>(encChannels_.size()), static_cast<int>(decChannels_.size()));
        // The wait gives up lock_ while it sleeps. Running sends need that lock to count
        // themselves out, so they could not finish otherwise.
        WaitForSendsLocked(guard);
    }
    (void)other->DeregisterEventCallback();
    (void)registering->DeregisterEventCallback();
    // Both channels let go of the stream once their threads are out of it;
    // only then does the stream go.
    registering->ResetVrtpStream();
    other->ResetVrtpStream();
    (void)connection_->DeleteStream(stream);
    CONNECTION_TRACE(kTraceInfo, "DisconnectChannel streamId : %u ", streamId);
    registering->SetStreamId(0);
    other->SetStreamId(0);
    return 0;
}

int32_t ViEConnection::ReleaseChannel(ViEVrtpChannel *channel)
{
    ViEVrtpChannel *encChannel = nullptr;
    ViEVrtpChannel *decChannel = nullptr;
    {
        // Held for the lookup only. DisconnectChannel takes lock_ itself, and a std::mutex cannot
        // be locked twice by one thread.
        std::lock_guard<std::mutex> guard(lock_);
        const uint32_t streamId = channel->GetStreamId();
        const auto enc = encChannels_.find(streamId);
        const auto dec = decChannels_.find(streamId);
        // The id alone proves nothing: a released channel has id 0, and 0 is also the first stream
        // id drawn. If stream 0 still serves another pair, the pointer comparison fails for both
        // channels and -1 is returned, so that pair is left alone.
        if (enc == encChannels_.end() || dec == decChannels_.end() ||
            (enc->second != channel && dec->second != channel)) {
            return -1;
        }
        encChannel = enc->second;
        decChannel = dec->second;
    }
    // The channel that bound the stream: the encoder channel of a sent
    // stream, the decoder channel of a received one.
    return direction_ == VRTP_DIRECTION_SEND ? DisconnectChannel(encChannel, decChannel)
                                             : DisconnectChannel(decChannel, encChannel);
}

// Does not lock by itself, because its callers keep lock_ across the lookup and what they do with
// the result.
int32_t ViEConnection::GetStreamChannels(uint32_t streamId, ViEVrtpChannel *&encChannel,
                                         ViEVrtpChannel *&decChannel)
{
    const auto enc = encChannels_.find(streamId);
    if (enc == encChannels_.end()) {
        CONNECTION_TRACE(kTraceWarning, "Get stream(id:%u) enc channel failed.", streamId);
        return -1;
    }
    if (enc->second == nullptr) {
        CONNECTION_TRACE(kTraceError, "Get stream(id:%u) enc channel is null.", streamId);
        return -1;
    }
    const auto dec = decChannels_.find(streamId);
    if (dec == decChannels_.end()) {
        CONNECTION_TRACE(kTraceError, "Get stream(id:%u) dec channel failed.", streamId);
        return -1;
    }
    if (dec->second == nullptr) {
        CONNECTION_TRACE(kTraceError, "Get stream(id:%u) dec channel is null.", streamId);
        return -1;
    }
    // Both results are written only once both channels are found. On failure the caller's pointers
    // keep their values, which is why callers start them at null.
    encChannel = enc->second;
    decChannel = dec->second;
    return 0;
}

int32_t ViEConnection::SendStreamPacket(uint32_t streamId, const VrtpPacketInfo &info)
{
    ViEVrtpChannel *encChannel = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock_);
        ViEVrtpChannel *decChannel = nullptr;
        const int32_t ret = GetStreamChannels(streamId, encChannel, decChannel);
        if (ret != 0 || encChannel == nullptr) {
            CONNECTION_TRACE(kTraceWarning, "Get stream(id:%u) channels(%p) failed. ret = %d", streamId,
                             static_cast<void *>(encChannel), static_cast<int>(ret));
            return -1;
        }
        // Counted in the same locked step as the lookup. Were the lock released in between, a
        // disconnect could see no send running and release the channel this one is about to use.
        ++sends_;
    }
    // Records that this thread is inside the connection, so that a disconnect made from the
    // application's send function does not wait for its own caller.
    t_sendingIn.push_back(this);
    const int32_t sent = encChannel->SendPackets(info.data, info.length, info.isRtcp, info.isKeyFrame);
    t_sendingIn.pop_back();
    {
        std::lock_guard<std::mutex> guard(lock_);
        --sends_;
    }
    // Notified without the lock, so a woken thread can take it at once. The reference held in
    // ConnectionOutputImpl::SendPacket keeps the condition variable alive up to here.
    sendsEnded_.notify_all();
    return sent;
}

void ViEConnection::WaitForSendsLocked(std::unique_lock<std::mutex> &held)
{
    // Sends of this thread cannot end while it waits here, so they are left out. With three sends
    // running and one of them on this thread, own is 1 and the wait ends when sends_ falls from 3
    // to 1. The count covers all streams of the connection, so sends on other streams are waited
    // for too.
    const auto own = static_cast<uint32_t>(std::count(t_sendingIn.begin(), t_sendingIn.end(), this));
    sendsEnded_.wait(held, [this, own] { return sends_ <= own; });
}

size_t ViEConnection::StreamCount()
{
    std::lock_guard<std::mutex> guard(lock_);
    // Both maps gain and lose their entries together, so either size gives the number of joined
    // streams.
    return encChannels_.size();
}

int32_t ViEConnection::RegisterBandwidthNotifyCallback(uint64_t userId, ChannelMsgCallback callback)
{
    CONNECTION_TRACE(kTraceInfo, "registerBandwidthNotifyCallback connection id:%d userId:%llu callback:%p",
                     static_cast<int>(id_), static_cast<unsigned long long>(userId),
                     reinterpret_cast<void *>(callback));
    // Replaces an earlier callback; a null one switches the reports off, as NotifyBandwidth then
    // returns early.
    notify_.Register(userId, callback);
    return 0;
}

int32_t ViEConnection::GetSendStatistics(VrtpConnectionSendStatistic *statistics)
{
    if (statistics == nullptr) {
        return -1;
    }
    *statistics = {};
    return connection_->GetSendStatistics(*statistics);
}

int32_t ViEConnection::GetRecvStatistics(VrtpConnectionRecvStatistic *statistics)
{
    if (statistics == nullptr) {
        return -1;
    }
    *statistics = {};
    return connection_->GetRecvStatistics(*statistics);
}

int32_t ViEConnection::InputRtpPacket(uint8_t *data, uint32_t length)
{
    // RTP goes in without a stream and with 0 as the fourth value; InputRtcpPacket passes the
    // caller's stream and 1. Both run the stack on the calling thread.
    VrtpPacketInfo info{data, length, length, 0, 0, 0};
    return connection_->InputPacket(nullptr, info);
}

int32_t ViEConnection::InputRtcpPacket(VrtpStream *stream, uint8_t *data, uint32_t length)
{
    VrtpPacketInfo info{data, length, length, 1, 0, 0};
    return connection_->InputPacket(stream, info);
}

// ---- Callbacks of the stack ----

int32_t ConnectionOutputImpl::SendPacket(VrtpPacketId &id, VrtpPacketInfo &info)
{
    // Looked up for each packet instead of keeping a pointer. The reference lasts until the send
    // returns, so a delete waits for it; once the entry is erased, further packets are refused
    // with -1.
    std::shared_ptr<ViEConnection> connection = ViEConnection::GetConnection(type_, connectionId_);
    if (connection == nullptr) {
        CONNECTION_TRACE(kTraceError, "Send packet error, connection(id:%u, type:%d) is null.", connectionId_,
                         static_cast<int>(type_));
        return -1;
    }
    return connection->SendStreamPacket(id.streamId, info);
}

void ConnectionNotifyCallBackImpl::Register(uint64_t userId, ChannelMsgCallback callback)
{
    std::lock_guard<std::mutex> guard(lock_);
    userId_ = userId;
    callback_ = callback;
}

void ConnectionNotifyCallBackImpl::NotifyBandwidth(uint32_t connectionId, uint32_t bandwidth)
{
    // Held during the callback, so user id and callback stay a matching pair and Register returns
    // only after a running report ends. The callback must not register again on the same
    // connection from inside.
    std::lock_guard<std::mutex> guard(lock_);
    if (callback_ == nullptr) {
        return;
    }
    CONNECTION_TRACE(kTraceInfo, "Notify connection(id:%u) userId:%llu tmmbr:%u", connectionId,
                     static_cast<unsigned long long>(userId_), bandwidth);
    // The record lives on this stack frame, so the application has to copy what it wants to keep
    // after the callback returns.
    ConnectionBitrateRecord record{connectionId, bandwidth, 0};
    callback_(userId_, kMsgBitrateReport, &record);
}

void ConnectionNotifyCallBackImpl::NotifyPacingStatus(uint32_t connectionId, VrtpPacingStatus *status)
{
    if (status == nullptr) {
        return;
    }
    std::shared_ptr<ViEConnection> connection = ViEConnection::GetConnection(0, connectionId);
    if (connection == nullptr) {
        // A status still in flight while its connection is being deleted (a
        // stream close): nothing is left to tell, and nothing is wrong.
        CONNECTION_TRACE(kTraceWarning, "Pacing error, get connection(id:%u, type:0) failed.", connectionId);
        return;
    }
    // Stays locked through both walks, so the channel pointers remain valid. The channel calls
    // below must not come back to a method that takes this lock.
    std::lock_guard<std::mutex> guard(connection->Lock());
    // The count comes from the report and is capped to the size of the local array.
    const uint32_t count = status->streamCount < VRTP_MAX_STREAMS ? status->streamCount : VRTP_MAX_STREAMS;
    uint64_t bytesPerFrame[VRTP_MAX_STREAMS] = {};
    uint64_t total = 0;
    for (uint32_t i = 0; i < count; ++i) {
        ViEVrtpChannel *encChannel = nullptr;
        ViEVrtpChannel *decChannel = nullptr;
        const int32_t ret = connection->GetStreamChannels(status->streams[i].streamId, encChannel, decChannel);
        if (ret != 0) {
            // A stream the pacer still knows whose channel is not bound (yet,
            // or any more): this status is skipped.
            CONNECTION_TRACE(kTraceWarning, "Get stream channels(%p) failed. ret = %d", static_cast<void *>(decChannel),
                             static_cast<int>(ret));
            break;
        }
        // Done before the threshold checks, so the channel learns its backlog even when no frame
        // is dropped.
        decChannel->NotePacerBacklog(status->streams[i].cachedBytes, status->streams[i].bandwidth);
        uint32_t frameRate = 0;
        (void)decChannel->GetEncoderFrameRate(frameRate);
        // Turns kbit/s into bytes per second, then into bytes per frame: 800 kbit/s is 100000
        // bytes per second, or 4000 per frame at 25 frames per second. With a frame rate of 0 the
        // full second stays, which makes the limit far looser. The 64-bit cast keeps the product
        // from overflowing.
        bytesPerFrame[i] = static_cast<uint64_t>(status->streams[i].bandwidth) * 1000 / 8;
        if (frameRate != 0) {
            bytesPerFrame[i] /= frameRate;
        }
        total += bytesPerFrame[i];
    }
    // The connection may hold three average frames of all streams together. With 4000 and 1000
    // bytes per frame the limit is 15000, so 16000 cached bytes go on to the check of single
    // streams.
    if (status->cachedDataByte <= 3 * total) {
        return;
    }
    CONNECTION_TRACE(kTraceInfo, "expectMaxCachedData: %u dataCached: %u", static_cast<uint32_t>(3 * total),
                     status->cachedDataByte);
    for (uint32_t j = 0; j < count; ++j) {
        // Only streams over their own three frames count. If the 16000 bytes are split into 11000
        // and 5000, the first stream stays under its 12000 and is left alone, while the second
        // exceeds 3000.
        if (status->streams[j].cachedBytes <= 3 * bytesPerFrame[j]) {
            continue;
        }
        ViEVrtpChannel *encChannel = nullptr;
        ViEVrtpChannel *decChannel = nullptr;
        const int32_t ret = connection->GetStreamChannels(status->streams[j].streamId, encChannel, decChannel);
        if (ret != 0) {
            // The stream's channel went between the two walks (a stream
            // close): as in the first walk, nothing is left to drop.
            CONNECTION_TRACE(kTraceWarning, "Get stream channels failed. ret = %d", static_cast<int>(ret));
            break;
        }
        // The counter belongs to the position in the report, not to the stream id, and is kept
        // between reports.
        uint64_t &counter = connection->DropCounter(j);
        ++counter;
        // Every second overfull report at this position drops a frame: a count of 1 does nothing,
        // 2 drops, 3 does nothing, 4 drops. The backlog thus gets a report's time to drain between
        // two drops.
        if (counter % 2 == 0) {
            (void)decChannel->DropFrame();
            CONNECTION_TRACE(kTraceInfo, "stream %d DropFrame", static_cast<int>(status->streams[j].streamId));
        }
    }
}

}  // namespace vme_engine
