// The connection: construction, the stream table, SSRC routing of both
// input paths, the process step and the bandwidth notifications.
#include "vrtp/stream/vrtp_connection_impl.h"

#include <cstring>

#include "vrtp/base/byte_order.h"
#include "vrtp/base/clock.h"
#include "vrtp/base/log_trace.h"
#include "vrtp/rate/net_recv_state_for_rl.h"

// Makes a connection with one fixed direction. Its streams are later built from that direction,
// and the enable record passed to CreateStream is then not read. If the object cannot be allocated
// the result is null, so the caller must test it.
VrtpConnection *VrtpConnection::Create(uint32_t connectionId, VrtpConnectionDirection direction)
{
    return new (std::nothrow) vrtp::VrtpConnectionImpl(connectionId, direction);
}

// Makes a connection whose parts are picked one by one. The direction stays VRTP_DIRECTION_NONE,
// which is what makes CreateStream read each stream's own enable record.
VrtpConnection *VrtpConnection::Create(uint32_t connectionId, VrtpConnectionEnabled &enabled)
{
    return new (std::nothrow) vrtp::VrtpConnectionImpl(connectionId, enabled);
}

namespace vrtp {

namespace {
// Packets the shared pool may hold per live stream. The limit follows the stream count: 3 streams
// give 15000.
constexpr uint32_t kPoolLimitPerStream = 5000;
// Length of the fixed RTP header. InputPacket refuses this length too, so 13 bytes is the shortest
// datagram accepted, and both SSRC reads (bytes 4 to 7 for RTCP, 8 to 11 for RTP) stay inside the
// data.
constexpr uint32_t kMinDatagram = 12;
}  // namespace

// m_pacing stays 0 here, so the process step does not drive the pacing sender until
// SetPacingParams sets a nonzero value. m_directSend stays false, so media is still handed to the
// pacing sender.
VrtpConnectionImpl::VrtpConnectionImpl(uint32_t connectionId, VrtpConnectionDirection direction)
    : m_connectionId(connectionId), m_direction(direction), m_packetId{connectionId, VRTP_ID_UNSET}
{
    VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId, "enter connectionId %u direction %d", connectionId, direction);
    m_pacingSender = std::make_unique<PacingSender>(connectionId, this);
    m_packetPool = std::make_unique<PacketPool>();
    // A receiver measures bandwidth with the estimator; any other direction gets the learned-model
    // inference, active from the start. The enable-record constructor can create both, or neither.
    if (direction == VRTP_DIRECTION_RECV) {
        m_bandwidthEstimator = std::make_unique<BandwidthEstimator>(connectionId);
        (void)m_bandwidthEstimator->RegisterBWEChangedCallback(this);
    } else {
        m_rlInfer = std::make_unique<RlInferBandWidth>();
        m_rlActive = true;
    }
}

VrtpConnectionImpl::VrtpConnectionImpl(uint32_t connectionId, const VrtpConnectionEnabled &enabled)
    : m_connectionId(connectionId), m_direction(VRTP_DIRECTION_NONE), m_enabled(enabled),
      m_packetId{connectionId, VRTP_ID_UNSET}
{
    VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId, "enter, pacing %d, bwe %d, rlInfer %d", enabled.pacing, enabled.bwe,
                  enabled.rlInfer);
    m_pacing = enabled.pacing;
    m_packetPool = std::make_unique<PacketPool>();
    m_pacingSender = std::make_unique<PacingSender>(connectionId, this);
    // Without pacing, SendRtpPacket and SendArqRtpPacket drop and count what they are given. RTCP
    // still leaves, as FlushRtcp hands it to OutputRtcp directly.
    if (enabled.pacing == 0) {
        m_pacingSender->SetDirectSendFlag(true);
        m_directSend = true;
    }
    if (enabled.bwe != 0) {
        m_bandwidthEstimator = std::make_unique<BandwidthEstimator>(connectionId);
        (void)m_bandwidthEstimator->RegisterBWEChangedCallback(this);
    }
    // Creating the inference does not activate it: m_rlActive stays false until SetBweParams comes
    // with type 2. Until then OnRlBweParamPrepared passes the states to the application.
    if (enabled.rlInfer != 0) {
        m_rlInfer = std::make_unique<RlInferBandWidth>();
    }
}

// Tears down in order of dependence. The maps and the list hold bare pointers into m_streams, so
// they are emptied first, and the streams were given a bare pointer to the packet pool, so they go
// before it. The stream lock is taken before the map lock, as everywhere else both are held.
VrtpConnectionImpl::~VrtpConnectionImpl()
{
    VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId, "enter");
    {
        WriteLockScoped hold(m_streamLock);
        std::lock_guard<std::mutex> maps(m_mapLock);
        m_rtpSsrcMap.clear();
        m_rtcpSsrcMap.clear();
        m_streamList.clear();
        for (auto &stream : m_streams) {
            stream.reset();
        }
    }
    m_pacingSender.reset();
    m_packetPool.reset();
    m_rlInfer.reset();
    m_bandwidthEstimator.reset();
}

int32_t VrtpConnectionImpl::SetBweParams(VrtpBweParams &params)
{
    VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId, "curBw %u, minBw %u, maxBw %u, type %d, extId %u", params.curBw,
                  params.minBw, params.maxBw, params.type, params.extId);
    if (m_bandwidthEstimator != nullptr) {
        (void)m_bandwidthEstimator->SetParams(params);
    }
    // Type 2 switches to the learned model, creating it when the connection was made without one.
    // This comes before the parameters are passed on below, so a new inference object receives
    // them too. No other type clears m_rlActive again.
    if (params.type == 2) {
        if (m_rlInfer == nullptr) {
            m_rlInfer = std::make_unique<RlInferBandWidth>();
        }
        m_rlActive = true;
    }
    if (m_rlInfer != nullptr) {
        (void)m_rlInfer->SetParams(params);
    }
    return 0;
}

int32_t VrtpConnectionImpl::InputBweRlData(uint8_t *data, uint32_t length)
{
    // The data must be exactly one NetRecvStateForRl, byte for byte. An inference object must
    // exist even if it is not active, in which case the state ends up at the application instead.
    if (data == nullptr || length != sizeof(NetRecvStateForRl) || m_rlInfer == nullptr) {
        VRTP_TRACE_ID(VRTP_LOG_ERROR, m_packetId, "Invalid");
        return -1;
    }
    NetRecvStateForRl state{};
    // Copied rather than cast, because the caller's byte pointer need not be aligned for the
    // struct.
    std::memcpy(&state, data, sizeof(state));
    OnRlBweParamPrepared(state);
    return 0;
}

int32_t VrtpConnectionImpl::SetRlModel(uint8_t *data, uint32_t length)
{
    // On a connection made with rlInfer 0, SetBweParams with type 2 has to come first, or there is
    // nothing to load the model into.
    if (m_rlInfer == nullptr) {
        VRTP_TRACE_ID(VRTP_LOG_ERROR, m_packetId, "m_rlInfer == nullptr");
        return -1;
    }
    return m_rlInfer->SetModel(data, length);
}

int32_t VrtpConnectionImpl::SetPacingParams(VrtpPacingParams &params)
{
    m_pacing = params.pacing;
    m_enabled.pacing = params.pacing;
    m_pacingSender->SetInitParam(params);
    return 0;
}

int32_t VrtpConnectionImpl::SetPacingPriorityParams(VrtpPacingPriority priority, VrtpPacingPriorityParams &params)
{
    (void)m_pacingSender->SetPacingPriorityParams(priority, params);
    return 0;
}

VrtpStream *VrtpConnectionImpl::CreateStream(uint32_t streamId)
{
    // Only connections made from an enable record read the stream's record;
    // these get a stream with every part off.
    VrtpStreamEnabled none{};
    return CreateStream(streamId, none);
}

VrtpStream *VrtpConnectionImpl::CreateStream(uint32_t streamId, VrtpStreamEnabled &enabled)
{
    VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId, "enter");
    WriteLockScoped hold(m_streamLock);
    uint32_t index = 0;
    // Takes the lowest free slot, so slots are reused: with 0, 1 and 2 filled and 1 deleted, the
    // next stream gets 1. This index, not streamId, is the key for the pacing sender, the pool's
    // stream lock and m_ssrcHeardMs.
    while (index < VRTP_MAX_STREAMS && m_streams[index] != nullptr) {
        ++index;
    }
    if (index == VRTP_MAX_STREAMS) {
        VRTP_TRACE_ID(VRTP_LOG_ERROR, m_packetId, "can not find valid id in range [0, 127]");
        return nullptr;
    }
    const VrtpPacketId id{m_connectionId, streamId};
    std::unique_ptr<VrtpStreamImpl> stream =
        m_direction != VRTP_DIRECTION_NONE
            ? std::make_unique<VrtpStreamImpl>(index, id, m_direction, m_packetPool.get())
            : std::make_unique<VrtpStreamImpl>(index, id, enabled, m_packetPool.get());
    VrtpStreamImpl *raw = stream.get();
    m_streams[index] = std::move(stream);
    // The slot may have belonged to a deleted stream, whose last time would otherwise count as
    // this stream's SSRC being heard.
    m_ssrcHeardMs[index].store(0);
    m_streamList.push_back(raw);
    raw->RegisterConnectionProcessCallback(this);
    (void)m_packetPool->CreateStreamLock(index);
    m_packetPool->SetMaxCount(kPoolLimitPerStream * static_cast<uint32_t>(m_streamList.size()));
    (void)m_pacingSender->SetStreamEnabled(index, id, true);
    VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId, "leave, stream %p, id %u", static_cast<void *>(raw), streamId);
    return raw;
}

// Looks the pointer up by comparing addresses only, so an unknown pointer is never dereferenced.
// The caller holds m_streamLock, shared or exclusive, for as long as it uses the result.
VrtpStreamImpl *VrtpConnectionImpl::FindLocked(VrtpStream *stream)
{
    for (VrtpStreamImpl *entry : m_streamList) {
        if (static_cast<VrtpStream *>(entry) == stream) {
            return entry;
        }
    }
    return nullptr;
}

int32_t VrtpConnectionImpl::DeleteStream(VrtpStream *stream)
{
    VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId, "enter. stream %p", static_cast<void *>(stream));
    WriteLockScoped hold(m_streamLock);
    VrtpStreamImpl *found = FindLocked(stream);
    if (found == nullptr) {
        VRTP_TRACE_ID(VRTP_LOG_ERROR, m_packetId, "stream %p not exist", static_cast<void *>(stream));
        return -1;
    }
    // The list and both maps must forget the stream before its slot is reset, since they hold bare
    // pointers to it. The exclusive lock keeps the receive and process paths out meanwhile.
    m_streamList.remove(found);
    {
        std::lock_guard<std::mutex> maps(m_mapLock);
        std::erase_if(m_rtpSsrcMap, [found](const auto &entry) { return entry.second == found; });
        std::erase_if(m_rtcpSsrcMap, [found](const auto &entry) { return entry.second == found; });
    }
    // Read before the reset below, after which found points to a destroyed stream.
    const uint32_t index = found->StreamIndex();
    m_streams[index].reset();
    (void)m_pacingSender->SetStreamEnabled(index, {VRTP_ID_UNSET, VRTP_ID_UNSET}, false);
    // When the last stream goes, the pool keeps its previous limit instead of being set to 0.
    if (!m_streamList.empty()) {
        m_packetPool->SetMaxCount(kPoolLimitPerStream * static_cast<uint32_t>(m_streamList.size()));
    }
    VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId, "leave");
    return 0;
}

// An SSRC found in the map wins; otherwise a lone stream takes the packet, and with none or
// several streams the result is null. The pointer outlives the map lock because the caller holds
// m_streamLock, and DeleteStream needs that exclusively.
VrtpStreamImpl *VrtpConnectionImpl::RouteLocked(const std::map<uint32_t, VrtpStreamImpl *> &map, uint32_t ssrc)
{
    {
        std::lock_guard<std::mutex> maps(m_mapLock);
        const auto it = map.find(ssrc);
        if (it != map.end()) {
            return it->second;
        }
    }
    return m_streamList.size() == 1 ? m_streamList.front() : nullptr;
}

bool VrtpConnectionImpl::IsStrayLocked(const VrtpStreamImpl &stream, uint32_t ssrc, int64_t nowMs)
{
    const VrtpSsrc current = stream.GetReceiveSsrc();
    std::atomic<int64_t> &heard = m_ssrcHeardMs[stream.StreamIndex()];
    // The stream has no receive SSRC yet, so whichever comes first may be adopted.
    if (current.rtpSsrc == 0) {
        return false;
    }
    if (ssrc == current.rtpSsrc) {
        heard.store(nowMs);
        return false;
    }
    // Strays do not renew the time, so they cannot prolong the hold. With the current SSRC last
    // heard at 10000 ms, another one is a stray at 10499 and may take over at 10500. A time of 0
    // means the current SSRC was set but no packet of it has come, and another may replace it at
    // once.
    const int64_t last = heard.load();
    return last != 0 && nowMs - last < kSsrcHoldMs;
}

int32_t VrtpConnectionImpl::InputPacket(VrtpStream *stream, VrtpPacketInfo &info)
{
    if (info.data == nullptr || info.length <= kMinDatagram) {
        return -1;
    }
    // RTCP carries its sender's SSRC in bytes 4 to 7. These packets skip the stray test, the
    // receive counters and the estimator, and the stream's own result is not passed on: 0 only
    // says that a stream was found.
    if (info.isRtcp != 0) {
        const uint32_t ssrc = BufferToUWord32(info.data + 4);
        ReadLockScoped hold(m_streamLock);
        VrtpStreamImpl *target = stream != nullptr ? FindLocked(stream) : RouteLocked(m_rtcpSsrcMap, ssrc);
        if (target == nullptr) {
            return -1;
        }
        (void)target->InputRtcpPacket(info.data, info.length);
        return 0;
    }
    // Counted before routing, so the totals include strays and packets that no stream takes.
    m_recvBytes += info.length;
    ++m_recvPackets;
    VRTP_TRACE_ID(VRTP_LOG_DEBUG, m_packetId, "connection recv RTP packet");
    const int64_t now = NowMs();
    const uint32_t ssrc = BufferToUWord32(info.data + 8);
    int32_t result = 0;
    uint8_t extId = 0;
    bool dataChannel = false;
    {
        ReadLockScoped hold(m_streamLock);
        VrtpStreamImpl *target = stream != nullptr ? FindLocked(stream) : RouteLocked(m_rtpSsrcMap, ssrc);
        if (target != nullptr && IsStrayLocked(*target, ssrc, now)) {
            const uint32_t before = m_strayDropped.fetch_add(1);
            // fetch_add returns the count before this drop, so the warning appears for drops 1,
            // 201, 401 and so on.
            if (before % 200 == 0) {
                VRTP_TRACE_ID(VRTP_LOG_WARNING, m_packetId, "stray ssrc %u kept from stream %u, dropped %u", ssrc,
                              target->StreamIndex(), before + 1);
            }
            // From here a stray is handled like a packet without a stream: it can still reach the
            // estimator, with extension id 0 and not marked as data channel.
            target = nullptr;
        }
        if (target != nullptr) {
            result = target->InputRtpPacket(info.data, info.length, now);
            const VrtpSsrc current = target->GetReceiveSsrc();
            // A new SSRC is adopted only after the stream accepted the packet, so a rejected one
            // cannot change the routing.
            if (result == 0 && (ssrc != current.rtpSsrc || ssrc != current.rtcpSsrc)) {
                VrtpSsrc adopted{ssrc, ssrc};
                (void)target->SetReceiveSsrc(adopted);
                // IsStrayLocked stores a time only for the SSRC already current, so the hold of
                // the newly adopted one has to be started here. Otherwise the next packet of
                // another SSRC could displace it immediately.
                m_ssrcHeardMs[target->StreamIndex()].store(now);
            }
            extId = target->GetBweExtId();
            dataChannel = target->IsDataChannel();
        } else {
            result = m_bandwidthEstimator != nullptr ? 0 : -1;
        }
    }
    // Runs after the stream lock was released, so a bandwidth notification raised from here does
    // not reach the application with that lock held.
    if (m_bandwidthEstimator != nullptr) {
        (void)m_bandwidthEstimator->IncomingPacket(info, extId, static_cast<uint64_t>(now), dataChannel);
    }
    return result;
}

void VrtpConnectionImpl::RegisterPacketOutputCallback(ConnectionOutputCallback *callback)
{
    m_pacingSender->RegisterPacketOutputCallback(callback);
}

void VrtpConnectionImpl::RegisterEventCallback(ConnectionEventEnabled &enabled, ConnectionNotifyCallback *callback)
{
    VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId, "bandwidthNotify %d, appNotify %d, pacingNotify %d",
                  enabled.bandwidthNotify, enabled.appNotify, enabled.pacingNotify);
    m_eventEnabled = enabled;
    m_notify = callback;
    // The pacing sender gets null when pacing events are not wanted. The other two kinds are
    // filtered by this class, at the moment of notifying.
    m_pacingSender->RegisterEventCallback(enabled.pacingNotify != 0 ? callback : nullptr);
}

// One step: pacing sender, estimator, streams, then the RTCP the streams built. A given stream
// narrows only the ProcessEvent part; null means all streams, and a pointer not in the list is
// passed over.
void VrtpConnectionImpl::ProcessInternalEvent(VrtpStream *stream, uint32_t mask)
{
    VRTP_TRACE_ID(VRTP_LOG_DEBUG, m_packetId, "mask %u", mask);
    if (Paced()) {
        // Must run without m_streamLock held, as sent packets can come back through
        // EnqueueNackPacket, which takes that lock itself.
        m_pacingSender->SendPacketProcess();
    }
    if (m_bandwidthEstimator != nullptr) {
        m_bandwidthEstimator->Process(static_cast<uint64_t>(NowMs()));
    }
    {
        ReadLockScoped hold(m_streamLock);
        if (stream != nullptr) {
            VrtpStreamImpl *target = FindLocked(stream);
            if (target != nullptr) {
                target->ProcessEvent(mask);
            }
        } else {
            for (VrtpStreamImpl *entry : m_streamList) {
                entry->ProcessEvent(mask);
            }
        }
    }
    FlushRtcp();
}

void VrtpConnectionImpl::FlushRtcp()
{
    std::vector<PendingRtcp> out;
    {
        std::lock_guard<std::mutex> hold(m_rtcpOutLock);
        // Swapping empties the queue in one short hold, so the output runs unlocked. Packets
        // queued meanwhile wait for the next flush.
        out.swap(m_rtcpOut);
    }
    for (PendingRtcp &packet : out) {
        (void)m_pacingSender->OutputRtcp(packet.id, packet.data.data(), static_cast<uint32_t>(packet.data.size()));
    }
}

int32_t VrtpConnectionImpl::GetSendStatistics(VrtpConnectionSendStatistic &stat)
{
    stat = {};
    m_pacingSender->GetConnectionSendStatistics(stat);
    {
        ReadLockScoped hold(m_streamLock);
        stat.streamCount = static_cast<uint32_t>(m_streamList.size());
    }
    stat.maxPacketBuffers = m_packetPool->MaxCount();
    stat.freePacketBuffers = m_packetPool->FreeCount();
    return 0;
}

int32_t VrtpConnectionImpl::GetRecvStatistics(VrtpConnectionRecvStatistic &stat)
{
    stat = {};
    if (m_bandwidthEstimator != nullptr) {
        m_bandwidthEstimator->GetRecvStatistics(stat);
    }
    {
        ReadLockScoped hold(m_streamLock);
        stat.streamCount = static_cast<uint32_t>(m_streamList.size());
    }
    stat.maxPacketBuffers = m_packetPool->MaxCount();
    stat.freePacketBuffers = m_packetPool->FreeCount();
    // Set after the estimator filled the record, so the connection's own RTP totals are the ones
    // reported.
    stat.totalBytes = m_recvBytes;
    stat.totalPacketNum = m_recvPackets;
    return 0;
}

int32_t VrtpConnectionImpl::SendRtpPacket(PacketWrapper *wrapper)
{
    if (m_directSend) {
        // The pacing sender takes no packet in direct-send mode and nothing
        // else would send it: dropped and counted.
        ++m_unpacedDropped;
        return -1;
    }
    return m_pacingSender->InputPacket(wrapper);
}

int32_t VrtpConnectionImpl::SendArqRtpPacket(PacketWrapper *wrapper)
{
    if (m_directSend) {
        ++m_unpacedDropped;
        return -1;
    }
    return m_pacingSender->InputArqPacket(wrapper);
}

int32_t VrtpConnectionImpl::SendRtcpPacket(PacketWrapper *wrapper)
{
    // Called from a stream's process step, under the connection's stream
    // lock and the stream's own: sent by FlushRtcp at the end of the step.
    if (wrapper == nullptr || wrapper->m_buffer == nullptr) {
        return -1;
    }
    const RtpPacket &packet = *wrapper->m_buffer;
    // A deep copy, so the wrapper and its buffer are no longer needed once this returns.
    PendingRtcp pending{packet.packetId, std::vector<uint8_t>(packet.data, packet.data + packet.length)};
    std::lock_guard<std::mutex> hold(m_rtcpOutLock);
    m_rtcpOut.push_back(std::move(pending));
    return 0;
}

// Takes only the map lock: the receive path gets here with m_streamLock held shared, and asking
// for it exclusively would block forever. An SSRC already mapped moves to the latest stream, while
// a stream's earlier SSRCs stay mapped to it until it is deleted.
void VrtpConnectionImpl::OnSsrcConfiged(VrtpStreamImpl *stream, VrtpSsrc &ssrc)
{
    std::lock_guard<std::mutex> maps(m_mapLock);
    m_rtpSsrcMap[ssrc.rtpSsrc] = stream;
    m_rtcpSsrcMap[ssrc.rtpSsrc] = stream;
}

void VrtpConnectionImpl::OnStreamBandwidthChanged(uint32_t streamIndex, uint32_t bandwidth)
{
    (void)m_pacingSender->SetStreamBandwidth(streamIndex, bandwidth);
}

void VrtpConnectionImpl::OnStreamPacingClear(uint32_t streamIndex, int32_t clearCache, int32_t clearStream)
{
    (void)m_pacingSender->ClearStreamCache(streamIndex, clearCache != 0, clearStream != 0);
}

void VrtpConnectionImpl::OnStreamPriorityChanged(uint32_t streamIndex, VrtpPacingPriority priority, int32_t isMain)
{
    (void)m_pacingSender->SetStreamPriority(streamIndex, priority, isMain != 0);
}

int32_t VrtpConnectionImpl::GetStreamSendStatistics(uint32_t streamIndex, StreamSendPktStatistic &packets,
                                                    StreamSendFrameStatistic &frames)
{
    return m_pacingSender->GetStreamSendStatistics(streamIndex, packets, frames);
}

// Keeps a sent packet with its stream for retransmission. The wrapper and its buffer must not be
// null, and streamIndex is the slot number, not the stream id.
int32_t VrtpConnectionImpl::EnqueueNackPacket(PacketWrapper *wrapper)
{
    const uint32_t index = wrapper->m_buffer->streamIndex;
    if (index >= VRTP_MAX_STREAMS) {
        VRTP_TRACE_ID(VRTP_LOG_ERROR, m_packetId, "Invalid streamId");
        return -1;
    }
    ReadLockScoped hold(m_streamLock);
    if (m_streams[index] == nullptr) {
        // The pacer took this packet out before its stream was deleted: the
        // packet still goes out, but there is no stream left to retransmit it.
        VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId, "stream %u gone; packet not kept for retransmission", index);
        return -1;
    }
    return m_streams[index]->EnqueueNackPacket(wrapper);
}

void VrtpConnectionImpl::OnReceivedTMMBRChanged(uint32_t kbps)
{
    // Results arriving before RegisterEventCallback, or with bandwidth events turned off, are
    // dropped and not kept for later.
    if (m_notify != nullptr && m_eventEnabled.bandwidthNotify != 0) {
        m_notify->NotifyBandwidth(m_connectionId, kbps);
    }
}

// The state goes one of two ways: through the active model, giving a bandwidth notification, or
// raw to the application. A failed inference is only logged; it does not fall back to the
// application.
void VrtpConnectionImpl::OnRlBweParamPrepared(NetRecvStateForRl &state)
{
    if (m_rlActive && m_rlInfer != nullptr) {
        uint32_t bandwidth = 0;
        if (m_rlInfer->InferBandWidth(state, bandwidth) != 0) {
            VRTP_TRACE_ID(VRTP_LOG_ERROR, m_packetId, "Infer bandwidth failed");
        } else {
            OnReceivedTMMBRChanged(bandwidth);
        }
        return;
    }
    if (m_notify != nullptr && m_eventEnabled.appNotify != 0) {
        // The pointer refers to the caller's state, which InputBweRlData keeps on its stack, so
        // the receiver must copy whatever it needs after the call.
        m_notify->NotifyAppData(m_connectionId, &state, sizeof(NetRecvStateForRl));
    }
}

}  // namespace vrtp
