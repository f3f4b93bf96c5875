// The jitter buffer's configuration, packet input and placement, frame
// records and frame rate, the process step, cleaning, reinitialisation, the
// NACK list and statistics.
#include "vrtp/jitter/jitter_buffer.h"

#include <algorithm>

#include "support/securec.h"
#include "vrtp/base/clock.h"
#include "vrtp/base/log_trace.h"
#include "vrtp/base/seq_diff.h"

namespace vrtp {

namespace {

// Unsigned milliseconds, so an elapsed time is a plain subtraction. Several members that keep such
// a time, such as m_lastInputTime and m_lastOutputTime, use 0 for "nothing yet" and are tested for
// it before the subtraction.
uint64_t Now()
{
    return static_cast<uint64_t>(NowMs());
}

constexpr uint32_t kSeiNalType = NAL_TYPE_SEI;  // SEI-looking payloads: FEC packets

}  // namespace

JitterBuffer::JitterBuffer(const VrtpPacketId &packetId)
    : m_packetId(packetId),
      m_jitterEstimate(std::make_unique<JitterEstimate>()),
      m_buildIntervalEstimate(std::make_unique<BuildIntervalEstimate>())
{
    VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId, "enter stream %u, connection %u", packetId.streamId,
                  packetId.connectionId);
    // No climb of the network delay longer than the buffer ever waits is a
    // jitter peak.
    m_jitterEstimate->SetLargestPeak(m_maxJitter);
}

// Gives back the reference that PlacePacket took for each stored packet and frees the frame data.
// Where both locks are needed, m_frameLock is taken first and m_packetLock inside it; the same
// order holds throughout this file, and taking them the other way round could deadlock.
JitterBuffer::~JitterBuffer()
{
    VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId, "enter");
    {
        CriticalSectionScoped frames(m_frameLock);
        CriticalSectionScoped packets(m_packetLock);
        for (PacketWrapper *wrapper : m_packets) {
            wrapper->Release();
        }
        m_packets.clear();
        for (Video_Frame &frame : m_frames) {
            delete[] frame.info.data;
            frame.info.data = nullptr;
        }
        m_frames.clear();
    }
    VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId, "leave");
}

void JitterBuffer::RegisterFec(FecDecBase *fec)
{
    VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId, "enter");
    CriticalSectionScoped frames(m_frameLock);
    m_fec = fec;
}

void JitterBuffer::RegisterRtpReceiver(RtpReceiver *receiver)
{
    VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId, "enter");
    CriticalSectionScoped frames(m_frameLock);
    m_rtpReceiver = receiver;
}

// InputPacket and ProcessEvent copy this pointer under the lock and call it after the lock is
// released. A callback that is being replaced must therefore stay alive until calls already
// running have returned. The same holds for the event callback.
void JitterBuffer::RegisterDataOutputCallback(StreamOutputCallback *callback)
{
    VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId, "enter");
    CriticalSectionScoped frames(m_frameLock);
    m_output = callback;
}

void JitterBuffer::RegisterJbEventCallback(JbEventProcessCallback *callback)
{
    VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId, "enter");
    CriticalSectionScoped frames(m_frameLock);
    m_event = callback;
}

// Setting the same codec and enableE2EE again changes nothing, so the frame builder keeps its
// state. Any other combination replaces the builder. Until one exists, UpdateJBList refuses
// packets and ProcessEvent does no work.
int32_t JitterBuffer::SetCodecParams(const VrtpCodecParams &params)
{
    CriticalSectionScoped frames(m_frameLock);
    const uint8_t e2ee = params.enableE2EE != 0 ? 1 : 0;
    if (m_frameBuild != nullptr && m_codecType == params.codecType && m_enableE2EE == e2ee) {
        return 0;
    }
    if (m_frameBuild != nullptr) {
        VRTP_TRACE_ID(VRTP_LOG_WARNING, m_packetId, "Ops! Not expected.");
    }
    VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId, "codec: %d, enableE2EE: %d, bitRate: %d, enableLtrf:%d",
                  static_cast<int32_t>(params.codecType), e2ee, static_cast<int32_t>(params.bitRate),
                  static_cast<int32_t>(params.enableLtrf));
    m_codecType = params.codecType;
    m_enableE2EE = e2ee;
    CriticalSectionScoped packets(m_packetLock);
    m_frameBuild = FrameBuild::Create(e2ee != 0, params.codecType);
    // The reference extension is on while at least one of three flags is set: the one from
    // EnableReferenceExt, the one from LtrEnableRefExt, or enableE2EE. The flags outlive the
    // builder, so a new builder has to be told again.
    if (m_frameBuild != nullptr && (m_refExtParams | m_enableE2EE | m_refExtPackets) != 0) {
        m_frameBuild->EnableReferenceExt(true);
    }
    return 0;
}

int32_t JitterBuffer::SetErrorCorrectionParams(const VrtpErrorCorrectionParams &params)
{
    VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId, "fecType: %d, enableArq: %d, thres: %d",
                  static_cast<int32_t>(params.fecType), static_cast<int32_t>(params.enableArq),
                  static_cast<int32_t>(params.arqTimeoutThres));
    CriticalSectionScoped frames(m_frameLock);
    m_fecType = params.fecType;
    return 0;
}

int32_t JitterBuffer::SetParams(const VrtpJitterBufferParams &params)
{
    VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId, "policy: %d, thres: %d", static_cast<int32_t>(params.policy),
                  static_cast<int32_t>(params.thres));
    CriticalSectionScoped frames(m_frameLock);
    m_policy = params.policy;
    return 0;
}

// Passing 0 clears just this caller's flag. With m_enableE2EE or m_refExtPackets at 1 the combined
// value is still nonzero and the extension stays on.
void JitterBuffer::EnableReferenceExt(int32_t enable)
{
    CriticalSectionScoped frames(m_frameLock);
    VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId, "enableRef: %d, enableE2EE %d", enable, m_enableE2EE);
    m_refExtParams = enable != 0 ? 1 : 0;
    if (m_frameBuild != nullptr) {
        m_frameBuild->EnableReferenceExt((m_refExtParams | m_enableE2EE | m_refExtPackets) != 0);
    }
}

// Keeps its own flag beside the one of EnableReferenceExt, so that neither caller can switch off
// what the other has asked for.
void JitterBuffer::LtrEnableRefExt(int32_t enable)
{
    CriticalSectionScoped frames(m_frameLock);
    VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId, "enableRefExt: %d", enable);
    m_refExtPackets = enable != 0 ? 1 : 0;
    if (m_frameBuild != nullptr) {
        m_frameBuild->EnableReferenceExt((m_refExtParams | m_enableE2EE | m_refExtPackets) != 0);
    }
}

void JitterBuffer::SetDataChannel(bool dataChannel)
{
    VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId, "dataChannel: %d", dataChannel ? 1 : 0);
    CriticalSectionScoped frames(m_frameLock);
    m_dataChannel = dataChannel ? 1 : 0;
}

// Makes the calls that were collected under the locks: first frames, then packets, then key frame
// requests. It must run with no lock of the buffer held, so that a callback may call back into the
// buffer or take its time without blocking packet input.
void JitterBuffer::Deliver(Deferred &deferred)
{
    for (auto &frame : deferred.frames) {
        if (deferred.output != nullptr) {
            deferred.output->OutputFrame(m_packetId, frame.first);
        }
        // The array that travels with a frame is freed as soon as OutputFrame returns, and also
        // when there is no output. A receiver that needs the data longer has to copy it during the
        // call.
        delete[] frame.second;
    }
    for (RtpPacket *copy : deferred.packets) {
        VrtpPacketInfo info{};
        info.data = copy->data;
        info.length = copy->length;
        info.size = copy->length;
        if (deferred.output != nullptr) {
            deferred.output->OutputPacket(m_packetId, info);  // the copy passes to the receiver
        } else {
            // Without an output nobody takes over the copy, so it is freed here.
            ExtFree(copy);
        }
    }
    for (uint32_t i = 0; i < deferred.keyRequests; ++i) {
        if (deferred.event != nullptr) {
            deferred.event->JbNeedKeyFrame();
        }
    }
}

// Stores one received packet, updates the jitter estimate and runs the FEC step, all under
// m_frameLock, then delivers what that step produced. Returns -1 for a null wrapper or buffer and
// otherwise the result of the step that ended the work. The list takes its own reference, so the
// caller's reference is left as it was.
int32_t JitterBuffer::InputPacket(PacketWrapper *wrapper)
{
    if (wrapper == nullptr || wrapper->m_buffer == nullptr) {
        return -1;
    }
    Deferred deferred;
    int32_t ret = 0;
    {
        CriticalSectionScoped frames(m_frameLock);
        deferred.output = m_output;
        deferred.event = m_event;
        const uint64_t now = Now();
        // A silence of more than 200 ms is counted with its whole length: a gap of 250 ms adds 250
        // to the total, not 50, and one of exactly 200 ms adds nothing.
        if (m_lastInputTime != 0 && now - m_lastInputTime > 200) {
            VRTP_TRACE_ID(VRTP_LOG_DEBUG, m_packetId, "Not recv %u", static_cast<uint32_t>(now - m_lastInputTime));
            m_noPacketTotal += now - m_lastInputTime;
            ++m_noPacketCount;
        }
        m_lastInputTime = now;
        bool stored = false;
        ret = UpdateJBList(wrapper, false, stored);
        // A packet that came too late gives ret 0 with stored false: no error for the caller, but
        // it must not start the stream or feed the jitter estimate or FEC. Nothing has been
        // deferred at this point, so leaving without Deliver loses no callback.
        if (ret != 0 || !stored) {
            return ret;
        }
        const RtpPacket &packet = *wrapper->m_buffer;
        // The first packet stored after construction or ReinitLocked sets the starting points.
        // Without m_lastCompleteOutTime set here, the time since the last output would be counted
        // from an earlier run or from zero.
        if (m_started == 0) {
            m_started = 1;
            m_lastCompleteOutTime = now;
            m_fecTs = packet.timestamp;
            m_firstPacketTime = now;
        }
        // Has to follow UpdateJBList, which fills in the arrival time of a packet that came
        // without one.
        UpdateNetworkJitter(packet);
        m_curNetJitter = m_jitterEstimate->GetCurJitter();
        ret = FecDecProcess(wrapper, deferred);
    }
    Deliver(deferred);
    return ret;
}

// Compares the spacing of two successive packets on arrival with their spacing when sent. Packets
// sent 20 ms apart that arrive 35 ms apart give a sample of +15; arriving 12 ms apart they give
// -8. The first packet after a restart has no partner and just sets the pair.
void JitterBuffer::UpdateNetworkJitter(const RtpPacket &packet)
{
    // Without the send time extension the RTP timestamp stands in for the send time. Its clock
    // runs at 90 ticks per millisecond, so a step of 3000 ticks is 33 ms.
    const uint32_t sendMs = packet.hasBweExt != 0 ? packet.bweSendTimeMs : packet.timestamp / 90;
    const uint64_t arrival = static_cast<uint64_t>(packet.timeMs);
    if (!m_jitterPairSet) {
        m_jitterPairSet = true;
        m_prevSendMs = sendMs;
        m_prevArrivalMs = arrival;
        return;
    }
    const int64_t sample = static_cast<int64_t>(arrival - m_prevArrivalMs) - SystemU32Dif(sendMs, m_prevSendMs);
    // The pair moves on before the range check below. Otherwise one long outage would be measured
    // again with each following packet, and no sample would be accepted any more.
    m_prevSendMs = sendMs;
    m_prevArrivalMs = arrival;
    if (sample > static_cast<int64_t>(m_maxJitter) || -sample > static_cast<int64_t>(m_maxJitter)) {
        // A gap no buffering covers (nothing arrived for seconds: an outage,
        // or this receiver was not running; or seconds of packets lost
        // whole): only the pair moves on, as after a restart.
        return;
    }
    const int32_t clamped = static_cast<int32_t>(std::clamp<int64_t>(sample, -100000, 100000));
    // The running sum of the samples is the delay relative to the first packet of the pair: +15
    // and then -5 leave 10. The sum is formed in 64 bits and held to half the 32-bit range, so it
    // cannot overflow.
    m_relativeDelay = static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(m_relativeDelay) + clamped,
                                                               INT32_MIN / 2, INT32_MAX / 2));
    // The base estimate takes the single change, the peak estimate the accumulated delay, because
    // a delay that climbs over many packets shows in the sum and hardly in any one sample.
    m_jitterEstimate->UpdateBaseJitter(clamped);
    m_jitterEstimate->UpdatePeakJitter(m_relativeDelay, 0);
}

// Parses a packet, puts it into the packet list and updates its frame record. The caller must hold
// m_frameLock; m_packetLock is taken here. "stored" is separate from the return value because a
// packet that is too old is dropped with 0. "repaired" marks a packet that was recovered rather
// than received, and selects the counters.
int32_t JitterBuffer::UpdateJBList(PacketWrapper *wrapper, bool repaired, bool &stored)
{
    stored = false;
    if (m_frameBuild == nullptr) {
        VRTP_TRACE_ID(VRTP_LOG_ERROR, m_packetId, "m_frameBuild is null");
        return -1;
    }
    RtpPacket &packet = *wrapper->m_buffer;
    // A packet is too old just when both its timestamp and its sequence number are not newer than
    // the last output; -1 means nothing has gone out yet. After output up to timestamp 9000 and
    // sequence 100, a packet with 9000 and 101 is still stored, one with 9000 and 99 is dropped.
    if (m_lastOutSeq != -1 && SystemU32Dif(packet.timestamp, m_lastOutTs) <= 0 &&
        SystemU16Dif(packet.sequenceNumber, static_cast<uint16_t>(m_lastOutSeq)) <= 0) {
        VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId, "Too old packet ts %u, seq %d, lastOut %u, %d", packet.timestamp,
                      packet.sequenceNumber, m_lastOutTs, m_lastOutSeq);
        return 0;
    }
    PacketParseInfo info{};
    info.layerId = packet.layerId;
    const int32_t ret = m_frameBuild->ParsePacket(packet.payload, packet.payload != nullptr ? packet.payloadLength : 0,
                                                  info);
    // A packet without payload is refused even if the parser accepts the zero length, and then
    // returns -1 so that the caller does not see success.
    if (ret != 0 || packet.payload == nullptr) {
        VRTP_TRACE_ID(VRTP_LOG_ERROR, m_packetId, "ParsePacket failed in seq %d, ts %u, ret %d", packet.sequenceNumber,
                      packet.timestamp, ret);
        VRTP_TRACE_ID(VRTP_LOG_ERROR, m_packetId, "Update packet list failed.");
        return ret != 0 ? ret : -1;
    }
    // The parse results are written into the packet before it enters the list, because PlaceFrame
    // and GetLostPacketSn read them from there and do not parse again.
    packet.nalType = info.nalType;
    packet.isKeyFrame = info.isKey;
    packet.firstPkt = info.firstPkt;
    packet.firstMb = info.firstMb;
    packet.recover = repaired ? 1 : 0;
    const uint64_t now = Now();
    // A zero arrival time means that nobody has stamped the packet yet; a time already set is
    // kept.
    if (packet.timeMs == 0) {
        packet.timeMs = static_cast<int64_t>(now);
    }
    VRTP_TRACE_ID(VRTP_LOG_DEBUG, m_packetId,
                  "insert to jb sn %d, ts %u, type %d, firstPkt %d, firstMb %d, mark %d, recover %d, ref:%u, ssrc %u "
                  "pakcetLen %u paddingLen %u extLen %u",
                  packet.sequenceNumber, packet.timestamp, static_cast<int32_t>(packet.nalType),
                  static_cast<int32_t>(packet.firstPkt), static_cast<int32_t>(packet.firstMb),
                  static_cast<int32_t>(packet.marker), repaired ? 1 : 0, packet.refTimestamp, packet.ssrc,
                  packet.length, packet.paddingLength, packet.extLength);
    {
        CriticalSectionScoped packets(m_packetLock);
        PlacePacket(wrapper);
    }
    if (repaired) {
        // m_recoveredPackets belongs to the current statistics window and is zeroed by
        // RecordStatistics. m_recoveredTotal runs on, also across ReinitLocked.
        ++m_recoveredPackets;
        ++m_recoveredTotal;
    } else {
        ++m_normalPackets;
    }
    if (packet.nalType == kSeiNalType) {
        ++m_fecPackets;
    } else {
        ++m_mediaPackets;
    }
    PlaceFrame(packet, now);
    stored = true;
    return 0;
}

// Keeps m_packets in ascending sequence order with one entry per sequence number and one reference
// held per entry. The search starts at the newest end, where packets that arrive in order belong.
// With 10, 11 and 14 stored, 12 steps past 14, stops at 11 and is inserted before 14. The caller
// holds m_packetLock.
void JitterBuffer::PlacePacket(PacketWrapper *wrapper)
{
    const uint16_t seq = wrapper->m_buffer->sequenceNumber;
    auto it = m_packets.end();
    while (it != m_packets.begin()) {
        auto older = std::prev(it);
        const int32_t d = SystemU16Dif(seq, (*older)->m_buffer->sequenceNumber);
        if (d == 0) {
            // A duplicate replaces the stored packet, and the reference moves with it. The very
            // same wrapper is left alone, since a second reference would never be given back.
            if (*older != wrapper) {
                wrapper->AddRef();
                (*older)->Release();
                *older = wrapper;
            }
            return;
        }
        if (d > 0) {
            break;
        }
        it = older;
    }
    wrapper->AddRef();
    m_packets.insert(it, wrapper);
}

// Searches from the newest frame back, as most packets belong to a recent one. Returns end() if no
// record has exactly this timestamp.
JitterBuffer::FrameIt JitterBuffer::FindFrame(uint32_t timestamp)
{
    for (auto it = m_frames.end(); it != m_frames.begin();) {
        --it;
        if (it->info.timestamp == timestamp) {
            return it;
        }
    }
    return m_frames.end();
}

// Adds the packet to the record of its frame, or creates the record when this is the first packet
// with that timestamp. Packets may come in any order, so firstSeq and lastSeq widen in both
// directions: after 12, the arrival of 10 and then 14 gives the range 10 to 14.
void JitterBuffer::PlaceFrame(const RtpPacket &packet, uint64_t now)
{
    FrameIt found = FindFrame(packet.timestamp);
    if (found != m_frames.end()) {
        // Type 0 stands for "not known yet": each further packet gets a chance to settle it, and a
        // type once found is not overwritten.
        if (found->info.frameType == 0) {
            found->info.frameType = m_frameBuild->GetFrameType(packet);
        }
        // Counts arrivals: a duplicate that replaced its twin in the packet list adds one here as
        // well.
        ++found->packets;
        if (SystemU16Dif(packet.sequenceNumber, found->firstSeq) < 0) {
            found->firstSeq = packet.sequenceNumber;
        }
        if (SystemU16Dif(packet.sequenceNumber, found->lastSeq) > 0) {
            found->lastSeq = packet.sequenceNumber;
        }
        return;
    }
    Video_Frame frame;
    (void)memset_s(&frame, sizeof(frame), 0, sizeof(frame));
    // The record was zeroed above, so it starts as not output and with a null data pointer, which
    // delete[] accepts if the frame is dropped before it is built.
    frame.info.timestamp = packet.timestamp;
    frame.info.payloadType = packet.payloadType;
    frame.info.frameType = m_frameBuild->GetFrameType(packet);
    frame.info.isMarkLtrf = packet.isMarkLtrf;
    frame.info.ltrfTs = packet.ltrfTs;
    frame.info.isUseLtrf = packet.isUseLtrf;
    frame.info.layerId = packet.layerId;
    frame.firstSeq = packet.sequenceNumber;
    frame.lastSeq = packet.sequenceNumber;
    frame.packets = 1;
    frame.layerId = packet.layerId;
    // Frames are kept in ascending timestamp order. DeleteHistoryFrame relies on it when it takes
    // the front of the list as the oldest.
    auto it = m_frames.end();
    while (it != m_frames.begin()) {
        auto older = std::prev(it);
        if (SystemU32Dif(packet.timestamp, older->info.timestamp) > 0) {
            break;
        }
        it = older;
    }
    m_frames.insert(it, frame);
    VRTP_TRACE_ID(VRTP_LOG_DEBUG, m_packetId, "new frame ts %u, type %d", packet.timestamp,
                  static_cast<int32_t>(frame.info.frameType));
    // Reached just for a new record, so the rate counts frames and not packets.
    UpdateFrameRate(packet.layerId, packet.timestamp, now);
}

// Estimates the frame rate from windows of somewhat more than 100 ms of media time, summed over
// the last ten. At 30 frames per second the timestamps step by 3000: three frames give a length of
// 100, which does not close the window yet, the fourth gives 133, and 4 * 1000 / 133 is 30.
void JitterBuffer::UpdateFrameRate(uint8_t layerId, uint32_t timestamp, uint64_t now)
{
    ++m_framesNotOut;
    ++m_windowFrames;
    // The mask keeps the index within the four counters, so layer 5 would be counted under layer
    // 1.
    ++m_recvFrames[layerId & 3];
    ++m_recvFramesTotal;
    // Windows are measured in media time (the frames' RTP timestamps), not
    // in arrival time: a receiver that was stopped for seconds, or a link
    // that held seconds of packets and then delivered them at once, sees a
    // few frames in seconds and then tens in a millisecond while the source
    // never changed its rate, and the output paced by such a rate plays the
    // frames that waited slower than the source sends them.
    if (!m_windowStarted) {
        m_windowStarted = true;
        m_windowStartTs = timestamp;
        m_newestFrameTs = timestamp;
        m_tenSecStart = now;
    }
    // A frame that arrives late, with an older timestamp, is counted but does not move the newest
    // timestamp back.
    const int32_t step = SystemU32Dif(timestamp, m_newestFrameTs);
    if (step > 0) {
        m_newestFrameTs = timestamp;
        if (m_frameRate != 0 && step / 90 > static_cast<int32_t>(kFrameGapMs)) {
            // Frames lost whole (or a source that paused): the count of the
            // window says nothing about the rate, so it starts again here.
            m_windowStartTs = timestamp;
            // The frame that opens the new window is not counted in it. The count is then the
            // number of frame intervals, which matches the length measured from this frame's
            // timestamp.
            m_windowFrames = 0;
            return;
        }
    }
    const uint64_t length = static_cast<uint64_t>(std::max(0, SystemU32Dif(m_newestFrameTs, m_windowStartTs) / 90));
    if (m_frameRate == 0) {
        if (length > 0) {
            // The very first window does count its opening frame, so the early value is too high:
            // two frames 40 ms apart give 2 * 1000 / 40 = 50. The cut to 30 bounds it until a full
            // window replaces it. A length of 0 waits for another frame and avoids the division by
            // zero.
            m_frameRate = static_cast<uint32_t>(std::min<uint64_t>(30, m_windowFrames * 1000ULL / length));
        }
        return;
    }
    if (length <= 100) {
        return;
    }
    m_windowFrameSamples.push_back(m_windowFrames);
    m_windowLengthSamples.push_back(static_cast<uint32_t>(length));
    // Both lists are pushed and popped together, so entry n of one always belongs to entry n of
    // the other.
    while (m_windowFrameSamples.size() > 10) {
        m_windowFrameSamples.pop_front();
        m_windowLengthSamples.pop_front();
    }
    m_windowFrames = 0;
    m_windowStartTs = m_newestFrameTs;
    // Adds the rate that held up to this window; the new one is computed further down. The ten
    // seconds are measured in arrival time, unlike the windows, and the count is at least 1 when
    // it divides.
    m_tenSecSum += m_frameRate;
    ++m_tenSecCount;
    if (now - m_tenSecStart >= 10000) {
        m_tenSecRate = m_tenSecSum / m_tenSecCount;
        m_tenSecSum = 0;
        m_tenSecCount = 0;
        m_tenSecStart = now;
    }
    uint64_t frames = 0;
    uint64_t lengths = 0;
    for (uint32_t f : m_windowFrameSamples) {
        frames += f;
    }
    for (uint32_t l : m_windowLengthSamples) {
        lengths += l;
    }
    // Dividing the summed frames by the summed lengths weights each window by its length, so a
    // short window with one frame more or less does not sway the result as it would in a mean of
    // rates.
    m_frameRate = lengths > 0 ? static_cast<uint32_t>(frames * 1000 / lengths) : m_frameRate;
}

// Collects the first unbroken run of packets with this timestamp and sets "after" to the packet
// behind it, or to end() if the run closes the list or there is none. No references are added, so
// the pointers are good while the packets stay in the list. It takes no lock itself; the caller
// must hold them.
void JitterBuffer::CollectRun(uint32_t timestamp, FramePacketList &run, PacketIt &after)
{
    run.clear();
    after = m_packets.end();
    for (auto it = m_packets.begin(); it != m_packets.end(); ++it) {
        if ((*it)->m_buffer->timestamp == timestamp) {
            run.push_back(*it);
        } else if (!run.empty()) {
            after = it;
            return;
        }
    }
}

// The periodic step: restarts the buffer if it is overfull or stuck, otherwise cleans up and
// outputs according to the policy. Output and key frame requests are gathered under m_frameLock
// and delivered after it is released.
void JitterBuffer::ProcessEvent()
{
    Deferred deferred;
    {
        CriticalSectionScoped frames(m_frameLock);
        deferred.output = m_output;
        deferred.event = m_event;
        const uint64_t now = Now();
        // Calls less than 2 ms after the last step do nothing, and since nothing has been deferred
        // yet they can leave without Deliver.
        if (m_lastProcessTime != 0 && now - m_lastProcessTime < 2) {
            return;
        }
        if (m_lastProcessTime != 0 && now - m_lastProcessTime >= kSuspendedMs && m_lastOutputTime != 0 &&
            m_lastOutputTime <= m_lastProcessTime) {
            // The step, which runs every few milliseconds, did not run for
            // that long: this receiver was not running (a stopped process,
            // a machine that slept), and the time since the last output
            // says nothing of a stuck output state. Only the time it ran
            // counts towards the restart below: the frames that waited are
            // still good to catch up on.
            VRTP_TRACE_ID(VRTP_LOG_WARNING, m_packetId, "Process step resumed after %llu ms",
                          static_cast<unsigned long long>(now - m_lastProcessTime));
            // Moves the last output forward by the length of the pause. With the last output at
            // 1000, the last step at 1010 and now at 6010, it becomes 6000, and the output is 10
            // ms old as it was when the pause began.
            m_lastOutputTime = std::min(now, m_lastOutputTime + (now - m_lastProcessTime));
        }
        m_lastProcessTime = now;
        if (m_frameBuild == nullptr) {
            return;
        }
        if (m_frames.size() >= kMaxFrames) {
            VRTP_TRACE_ID(VRTP_LOG_ERROR, m_packetId, "Reinit JB because of too many frames, lastBuild %u",
                          m_lastBuiltTs);
            // ReinitLocked also clears the m_lastProcessTime set above, so the next call is
            // neither skipped as too early nor taken for a pause.
            ReinitLocked();
            // The restart drops all stored frames, so decoding can go on just from a key frame.
            // The request is counted here and sent by Deliver, outside the lock.
            ++deferred.keyRequests;
        } else if (m_lastOutputTime != 0 && now - m_lastOutputTime >= kStallReinitMs && m_lastInputTime != 0 &&
                   now - m_lastInputTime < 200) {
            // A stall needs both signs: no output for kStallReinitMs and a packet within the last
            // 200 ms. Silence from the network alone is no reason to restart. The restart zeroes
            // m_lastOutputTime, which keeps this check off until a frame has gone out again.
            VRTP_TRACE_ID(VRTP_LOG_WARNING, m_packetId, "Reinit JB: no frame out for %llu ms while packets arrive",
                          static_cast<unsigned long long>(now - m_lastOutputTime));
            ReinitLocked();
            ++deferred.keyRequests;
        } else {
            // Packets and frames already used are removed before new ones are built, judged by the
            // positions the previous step reached.
            CleanInvalidPacket();
            DeleteHistoryFrame();
            // Two policies build frames in this step and one passes packets on. Under
            // JB_POLICY_PULL the step just cleans up and records statistics.
            if (m_policy == JB_POLICY_FRAME_PUSH || m_policy == JB_POLICY_FRAME_PACKETS) {
                (void)TryBuildFrame();
                (void)FrameContinuousOutput(now, deferred);
            } else if (m_policy == JB_POLICY_PACKETS) {
                KeyFrameResync();
                PacketContinuousOutput(now, deferred);
            }
            RecordStatistics(now);
        }
    }
    Deliver(deferred);
}

// How many used frames CleanInvalidPacket and DeleteHistoryFrame leave in place: the size of the
// largest FEC group, but at least 3. A maximum of 2 gives 3, a maximum of 6 gives 6.
uint32_t JitterBuffer::KeepFrames() const
{
    return m_maxFecGroupFrames < 4 ? 3 : m_maxFecGroupFrames;
}

// Drops the oldest used packets, at most one timestamp per call. With KeepFrames() at 3 and five
// old frames, this call leaves four and the next one three. The caller holds m_frameLock.
void JitterBuffer::CleanInvalidPacket()
{
    CriticalSectionScoped packets(m_packetLock);
    // Under the pull policy a packet counts as used when it was output, otherwise when it was
    // built. -1 means that this point has not been reached, and nothing may be dropped.
    const int32_t reference = m_policy == JB_POLICY_PULL ? m_lastOutSeq : m_lastBuiltSeq;
    if (reference == -1 || m_packets.empty()) {
        return;
    }
    uint32_t frames = 0;
    bool any = false;
    uint32_t lastTs = 0;
    for (PacketWrapper *wrapper : m_packets) {
        const RtpPacket &packet = *wrapper->m_buffer;
        if (SystemU16Dif(packet.sequenceNumber, static_cast<uint16_t>(reference)) >= 0) {
            break;
        }
        // Packets of one frame lie next to each other in sequence order, so counting timestamp
        // changes counts frames. The flag is needed because 0 is a valid first timestamp.
        if (!any || packet.timestamp != lastTs) {
            ++frames;
            lastTs = packet.timestamp;
            any = true;
        }
    }
    if (frames <= KeepFrames()) {
        return;
    }
    const uint32_t oldestTs = m_packets.front()->m_buffer->timestamp;
    uint32_t released = 0;
    while (!m_packets.empty() && m_packets.front()->m_buffer->timestamp == oldestTs) {
        m_packets.front()->Release();
        m_packets.pop_front();
        ++released;
    }
    VRTP_TRACE_ID(VRTP_LOG_DEBUG, m_packetId, "Clean packets ts %u, size %d", oldestTs, static_cast<int32_t>(released));
}

// Trims the frame records that are finished with. Unlike CleanInvalidPacket it goes on until no
// more than KeepFrames() of them are left.
void JitterBuffer::DeleteHistoryFrame()
{
    if (m_lastOutSeq == -1) {
        return;
    }
    const uint16_t lastOutSeq = static_cast<uint16_t>(m_lastOutSeq);
    // A frame that was never output is still history once the output has passed both its timestamp
    // and its last sequence number.
    auto old = [&](const Video_Frame &f) {
        return SystemU32Dif(f.info.timestamp, m_lastOutTs) <= 0 && SystemU16Dif(f.lastSeq, lastOutSeq) <= 0;
    };
    uint32_t count = 0;
    for (const Video_Frame &frame : m_frames) {
        // The count stops at the first frame that may still be output, so finished frames behind
        // it do not add to the number to delete.
        if (frame.output == 0 && !old(frame)) {
            break;
        }
        ++count;
    }
    while (count > KeepFrames()) {
        auto victim = std::find_if(m_frames.begin(), m_frames.end(),
                                   [&](const Video_Frame &f) { return f.output != 0 || old(f); });
        if (victim == m_frames.end()) {
            VRTP_TRACE_ID(VRTP_LOG_WARNING, m_packetId, "Ops! Not expected.");
            return;
        }
        VRTP_TRACE_ID(VRTP_LOG_DEBUG, m_packetId, "Delete Frame %u", victim->info.timestamp);
        // The record holds a raw pointer, so its data must be freed before the erase.
        delete[] victim->info.data;
        m_frames.erase(victim);
        --count;
    }
}

// Restarts the buffer from outside. Unlike the restarts in ProcessEvent, this one queues no key
// frame request.
void JitterBuffer::ReinitJb()
{
    {
        CriticalSectionScoped frames(m_frameLock);
        ReinitLocked();
    }
}

// Returns the stream state to its start. The caller holds m_frameLock. Configuration, callbacks
// and running totals such as m_recvFramesTotal are left alone. A new member that describes the
// current stream has to be reset here too, or its old value leaks into the next run.
void JitterBuffer::ReinitLocked()
{
    CriticalSectionScoped packets(m_packetLock);
    for (PacketWrapper *wrapper : m_packets) {
        wrapper->Release();
    }
    m_packets.clear();
    for (Video_Frame &frame : m_frames) {
        delete[] frame.info.data;
    }
    m_frames.clear();
    // -1 marks "none", because 0 is a valid sequence number.
    m_lastBuiltSeq = -1;
    m_lastOutSeq = -1;
    m_started = 0;
    // The next packet then sets a new pair instead of being compared with one from before the
    // restart.
    m_jitterPairSet = false;
    m_prevSendMs = 0;
    m_prevArrivalMs = 0;
    m_relativeDelay = 0;
    m_lastOutputTime = 0;
    m_canOutStarted = false;
    m_lastBuiltTs = 0;
    m_lastCompleteBuiltTs = 0;
    m_prevBuildComplete = 1;
    m_completeBuildSeen = false;
    m_quick = 0;
    m_lastOkQuick = 0;
    m_firstOkOutput = 0;
    m_lastQuickTime = 0;
    m_frameRate = 0;
    m_tenSecRate = 0;
    m_tenSecCount = 0;
    m_tenSecSum = 0;
    m_tenSecStart = 0;
    m_windowFrames = 0;
    m_windowStarted = false;
    m_windowStartTs = 0;
    m_newestFrameTs = 0;
    m_windowFrameSamples.clear();
    m_windowLengthSamples.clear();
    m_framesNotOut = 0;
    m_okNum = 0;
    m_buildNum = 0;
    m_lastOutTs = 0;
    m_lastProcessTime = 0;
    m_outSeq = 0;
    m_outIntervals.clear();
    m_outIntervalSum = 0;
    m_fecTs = 0;
    m_expectedGroupNo = 1;
    m_lastGroupNo = 0xFFFF;
    m_keyFound = 0;
    m_firstPacketTime = 0;
    m_waitingForKey = 1;
    m_maxFecGroupFrames = 0;
    for (uint64_t &bucket : m_gapBuckets) {
        bucket = 0;
    }
    m_gapTotal = 0;
    m_gapCount = 0;
    m_normalPackets = 0;
    m_recoveredPackets = 0;
    m_mediaPackets = 0;
    m_fecPackets = 0;
    m_jitterEstimate->Init();
    m_buildIntervalEstimate->Init();
    m_curNetJitter = 0;
    m_curBuildJitter = 0;
    m_effectiveJitter = 0;
    if (m_frameBuild != nullptr) {
        // The builder is reset and not replaced, so the codec need not be set again.
        m_frameBuild->Reset();
    }
}

// Appends the missing sequence numbers, oldest first, to "lost", which is not cleared here. It
// walks back from the newest packet to find where the search should start, then lists the gaps
// from there on. Returns -1 and adds nothing if the span is too wide. A loss behind the newest
// packet cannot be seen until a later one arrives.
int32_t JitterBuffer::GetLostPacketSn(std::vector<uint16_t> &lost)
{
    CriticalSectionScoped frames(m_frameLock);
    CriticalSectionScoped packets(m_packetLock);
    if (m_packets.empty()) {
        return 0;
    }
    auto start = m_packets.end();
    auto newestKey = m_packets.end();  // the newest key frame's first packet
    bool keyStart = false;
    for (auto it = m_packets.end(); it != m_packets.begin();) {
        --it;
        const RtpPacket &packet = *(*it)->m_buffer;
        if (m_lastBuiltSeq != -1) {
            // Reached the last built frame or something older; nothing from here back is worth
            // asking for.
            if (SystemU32Dif(packet.timestamp, m_lastBuiltTs) <= 0) {
                break;
            }
            // A newer timestamp with an older sequence number does not fit the stream, so the
            // search does not go beyond it.
            if (SystemU16Dif(packet.sequenceNumber, static_cast<uint16_t>(m_lastBuiltSeq)) <= 0) {
                VRTP_TRACE_ID(VRTP_LOG_WARNING, m_packetId, "Not expected, ts %u, seq %d", packet.timestamp,
                              packet.sequenceNumber);
                break;
            }
        }
        start = it;
        const bool keyFirst = packet.isKeyFrame != 0 && packet.firstPkt != 0;
        // The walk goes backwards, so the first key frame start it meets is the newest one.
        if (keyFirst && newestKey == m_packets.end()) {
            newestKey = it;
        }
        // Frames before a key frame are skipped unless the chain up to them
        // is whole: then their missing packets are still worth asking for
        // (a periodic key frame, not a recovery).
        if (keyFirst && (m_lastBuiltSeq == -1 || m_prevBuildComplete == 0)) {
            keyStart = true;
            break;
        }
    }
    if (start == m_packets.end()) {
        return 0;
    }
    const int32_t limit = m_dataChannel != 0 ? kNackSpanDataChannel : kNackSpan;
    const uint16_t newest = m_packets.back()->m_buffer->sequenceNumber;
    // Packets lost right after the last built frame (the next frame's first
    // ones) are missing too: the list starts behind the last built packet.
    uint16_t previous = (*start)->m_buffer->sequenceNumber;
    auto next = std::next(start);
    // With 100 built last and 103 the oldest packet held, previous becomes 100 and the loop starts
    // at 103 itself, so that 101 and 102 are listed. When starting at a key frame this is skipped,
    // as what came before it is not needed.
    if (!keyStart && m_lastBuiltSeq != -1 &&
        SystemU16Dif(previous, static_cast<uint16_t>(m_lastBuiltSeq)) > 1) {
        previous = static_cast<uint16_t>(m_lastBuiltSeq);
        next = start;
    }
    if (!keyStart && newestKey != m_packets.end() && static_cast<uint16_t>(newest - previous) >= limit) {
        // Too much is missing behind the key frame that came (a receiver
        // that fell seconds behind, its socket overflowing): the forced
        // build skips to that key frame, whose own lost packets are what is
        // worth asking for. Without them it never completes, and the key
        // frames asked for instead come with their losses too.
        previous = (*newestKey)->m_buffer->sequenceNumber;
        next = std::next(newestKey);
    }
    // The starting packet is the newest one, so there is no gap to look for.
    if (next == m_packets.end()) {
        return 0;
    }
    const uint16_t first = previous;
    // The 16-bit cast carries the distance over the wrap: from 65534 to 3 the span is 5.
    const int32_t span = static_cast<uint16_t>(newest - first);
    if (span >= limit) {
        const uint64_t now = Now();
        // The warning is logged at most once in 100 ms, since this state can last over many calls;
        // -1 is returned each time.
        if (now - m_lastManyMissingWarn >= 100) {
            m_lastManyMissingWarn = now;
            VRTP_TRACE_ID(VRTP_LOG_WARNING, m_packetId, "Too many packets %d, current %d", span + 1, first);
        }
        return -1;
    }
    for (auto it = next; it != m_packets.end(); ++it) {
        const uint16_t seq = (*it)->m_buffer->sequenceNumber;
        // Runs across the wrap as well: between 65534 and 1 it lists 65535 and 0. Neighbouring
        // packets add nothing.
        for (uint16_t missing = static_cast<uint16_t>(previous + 1); missing != seq;
             missing = static_cast<uint16_t>(missing + 1)) {
            // A full list is a normal end. The oldest gaps are in it, and entries the caller
            // passed in count towards the limit.
            if (lost.size() >= kMaxNackList) {
                return 0;
            }
            lost.push_back(missing);
        }
        previous = seq;
    }
    return 0;
}

uint32_t JitterBuffer::GetMarkLtrf()
{
    CriticalSectionScoped frames(m_frameLock);
    return m_lastMarkLtrfTs;
}

// Closes a statistics window at most once a second: computes the percentages, logs a line and
// zeroes the window's counters. The caller holds m_frameLock.
void JitterBuffer::RecordStatistics(uint64_t now)
{
    if (m_lastStatTime != 0 && now - m_lastStatTime < 1000) {
        return;
    }
    m_lastStatTime = now;
    // Without a new delay sample the earlier average stays.
    if (m_frameDelayCount > 0) {
        m_aveFrameDelay = m_frameDelaySum / m_frameDelayCount;
    }
    m_frameDelaySum = 0;
    m_frameDelayCount = 0;
    // The two percentages have different bases. FEC is relative to media packets: 20 FEC and 100
    // media packets give 20. Recovery is a share of all packets: 5 recovered and 95 normal ones
    // give 5.
    m_fecPercent = m_mediaPackets > 0 ? m_fecPackets * 100 / m_mediaPackets : 0;
    const uint32_t received = m_normalPackets + m_recoveredPackets;
    m_recoverPercent = received > 0 ? m_recoveredPackets * 100 / received : 0;
    uint32_t storedPackets = 0;
    {
        // The size is read under the lock and logged after it is released, so writing the log does
        // not hold up m_packetLock.
        CriticalSectionScoped packets(m_packetLock);
        storedPackets = static_cast<uint32_t>(m_packets.size());
    }
    const uint64_t gapSum = m_gapBuckets[0] + m_gapBuckets[1] + m_gapBuckets[2] + m_gapBuckets[3];
    VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId,
                  "recvFrm %u|%u|%u|%u|%u, outFrm %u|%u|%u|%u|%u, frmCnt %u, pktCnt %u, build %u(%d), outDiff %llu, "
                  "okNum %u, jitter %u (net %u, build %u), frameRate %u, fec %d, recover %d, "
                  "dif %llu|%llu|%llu|%llu|%llu, notRecv %llu",
                  m_recvFrames[0], m_recvFrames[1], m_recvFrames[2], m_recvFrames[3], m_recvFramesTotal,
                  m_outFrames[0], m_outFrames[1], m_outFrames[2], m_outFrames[3], m_outFramesTotal,
                  static_cast<uint32_t>(m_frames.size()), storedPackets, m_buildingTs,
                  static_cast<int32_t>(m_buildResult),
                  static_cast<unsigned long long>(now - m_lastCompleteOutTime), m_okNum, m_effectiveJitter,
                  m_curNetJitter, m_curBuildJitter, m_frameRate,
                  static_cast<int32_t>(m_fecPercent), static_cast<int32_t>(m_recoverPercent),
                  static_cast<unsigned long long>(m_gapBuckets[0]), static_cast<unsigned long long>(m_gapBuckets[1]),
                  static_cast<unsigned long long>(m_gapBuckets[2]), static_cast<unsigned long long>(m_gapBuckets[3]),
                  static_cast<unsigned long long>(gapSum), static_cast<unsigned long long>(m_noPacketTotal));
    m_normalPackets = 0;
    m_recoveredPackets = 0;
    m_mediaPackets = 0;
    m_fecPackets = 0;
}

// Copies a snapshot under m_frameLock. The percentages and the average delay come from the last
// window that RecordStatistics closed, while counters and sizes are current.
void JitterBuffer::GetStreamRecvStatistics(StreamRecvPktStatistic &pkt, StreamRecvFrameStatistic &frame)
{
    CriticalSectionScoped frames(m_frameLock);
    const uint64_t now = Now();
    pkt.fecPercent = m_fecPercent;
    pkt.recoverPercent = m_recoverPercent;
    {
        CriticalSectionScoped packets(m_packetLock);
        pkt.storedPackets = static_cast<uint32_t>(m_packets.size());
    }
    pkt.noPacketCount = m_noPacketCount;
    pkt.noPacketTotal = m_noPacketTotal;
    pkt.effectiveJitter = m_effectiveJitter;
    pkt.okNum = m_okNum;
    frame.frameRate = m_frameRate;
    frame.recvFrames = m_recvFramesTotal;
    // Layers 2 and 3 are reported as one sum.
    frame.recvFramesLayer23 = m_recvFrames[2] + m_recvFrames[3];
    frame.recvFramesLayer1 = m_recvFrames[1];
    frame.recvFramesLayer0 = m_recvFrames[0];
    frame.outFrames = m_outFramesTotal;
    frame.outFramesLayer23 = m_outFrames[2] + m_outFrames[3];
    frame.outFramesLayer1 = m_outFrames[1];
    frame.outFramesLayer0 = m_outFrames[0];
    frame.storedFrames = static_cast<uint32_t>(m_frames.size());
    frame.failedBuilds = m_failedBuilds;
    frame.outGapTotal = m_gapTotal;
    frame.outGapCount = m_gapCount;
    frame.forcedKeyBuilds = m_forcedKeyBuilds;
    frame.forcedStructureBuilds = m_forcedStructureBuilds;
    frame.sinceLastOutput = now - m_lastCompleteOutTime;
    frame.buildResult = m_buildResult;
    frame.aveFrameDelay = m_aveFrameDelay;
    if (m_frameBuild != nullptr) {
        // The builder adds its own figures to the frame statistics; without a builder those fields
        // stay as the caller passed them.
        m_frameBuild->GetStreamRefFrameStatisitc(frame);
    }
}

uint32_t JitterBuffer::StoredPackets()
{
    CriticalSectionScoped frames(m_frameLock);
    CriticalSectionScoped packets(m_packetLock);
    return static_cast<uint32_t>(m_packets.size());
}

uint32_t JitterBuffer::StoredFrames()
{
    CriticalSectionScoped frames(m_frameLock);
    return static_cast<uint32_t>(m_frames.size());
}

// Takes the larger of the two current estimates at the time of the call and does not read
// m_effectiveJitter, the value that the statistics report.
uint32_t JitterBuffer::EffectiveJitter()
{
    CriticalSectionScoped frames(m_frameLock);
    return std::max(m_curNetJitter, m_curBuildJitter);
}

uint32_t JitterBuffer::FrameRate()
{
    CriticalSectionScoped frames(m_frameLock);
    return m_frameRate;
}

uint32_t JitterBuffer::OkNum()
{
    CriticalSectionScoped frames(m_frameLock);
    return m_okNum;
}

// Reports the running total, which neither a closed statistics window nor a restart sets back.
uint32_t JitterBuffer::RecoveredPackets()
{
    CriticalSectionScoped frames(m_frameLock);
    return m_recoveredTotal;
}

}  // namespace vrtp
