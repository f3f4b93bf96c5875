// The jitter buffer's output: choice of the next frame, its timing by the
// effective jitter and frame rate (higher and lower rate rules, quick mode,
// interval smoothing), frame and packet output with renumbering, the
// key-frame resynchronisation of packet output, and GetFrame.
#include <algorithm>

#include "support/securec.h"
#include "vrtp/base/clock.h"
#include "vrtp/base/ext_mem.h"
#include "vrtp/jitter/jitter_buffer.h"
#include "vrtp/base/log_trace.h"
#include "vrtp/base/seq_diff.h"

namespace vrtp {

namespace {

constexpr uint32_t kSeiNalType = NAL_TYPE_SEI;

}  // namespace

// Returns the oldest frame that may still go out, built or not, so an unfinished frame holds back
// those behind it and output stays in order. Frames not ahead of the last output in both timestamp
// and sequence number are passed over but stay in the list.
JitterBuffer::FrameIt JitterBuffer::GetOutputFrame()
{
    for (auto it = m_frames.begin(); it != m_frames.end(); ++it) {
        if (it->output != 0) {
            continue;
        }
        if (m_lastOutSeq != -1 && (SystemU32Dif(it->info.timestamp, m_lastOutTs) <= 0 ||
                                   SystemU16Dif(it->firstSeq, static_cast<uint16_t>(m_lastOutSeq)) <= 0)) {
            continue;
        }
        // A newer frame has already been built past this one, so it will not be finished. Marking
        // it built but incomplete lets CanFrameOut release it at once instead of leaving it to
        // block the queue.
        if (it->built == 0 && m_lastBuiltSeq != -1 && SystemU32Dif(m_lastBuiltTs, it->info.timestamp) > 0 &&
            SystemU16Dif(static_cast<uint16_t>(m_lastBuiltSeq), it->lastSeq) >= 0) {
            VRTP_TRACE_ID(VRTP_LOG_WARNING, m_packetId, "Ops! Not expected, ts %u", it->info.timestamp);
            it->built = 1;
            it->complete = 0;
        }
        return it;
    }
    return m_frames.end();
}

// Averages the intervals asked for in the last 500 ms, so that a sudden change in the pace takes
// effect gradually: stored values 30 and 30 with a new 60 give 40. The new value is added before
// dividing, so the window is not empty even after a long pause.
int32_t JitterBuffer::SmoothOutInterval(uint64_t now, int32_t interval)
{
    // A running sum of the window: the step asks at every millisecond a
    // frame waits.
    while (!m_outIntervals.empty() && now - m_outIntervals.front().first >= 500) {
        m_outIntervalSum -= m_outIntervals.front().second;
        m_outIntervals.pop_front();
    }
    m_outIntervals.emplace_back(now, interval);
    m_outIntervalSum += interval;
    return static_cast<int32_t>(m_outIntervalSum / static_cast<int64_t>(m_outIntervals.size()));
}

// Both zero checks matter: with no jitter known the wait would count as over at once, and a build
// time of 0 means none was recorded and would look like a very long wait.
bool JitterBuffer::WaitedOutJitter(const Video_Frame &frame, uint64_t now) const
{
    return m_effectiveJitter != 0 && frame.buildTime != 0 && now - frame.buildTime >= m_effectiveJitter;
}

// Decides on a complete frame. A key frame that is the first complete output, or the first after
// an incomplete one, and frames on the data channel leave at once. Others wait for the interval,
// or 3 ms in quick mode, but no longer than the effective jitter after being built.
bool JitterBuffer::CanOkFrameOut(Video_Frame &frame, int32_t interval, uint32_t quick, uint64_t now)
{
    bool go = false;
    if (frame.info.frameType == 1 && m_firstOkOutput == 0) {
        go = true;
    } else if (m_dataChannel != 0) {
        go = true;
    } else {
        const int64_t wait = quick != 0 ? 3 : interval;
        go = static_cast<int64_t>(now - m_lastOutputTime) >= wait || WaitedOutJitter(frame, now);
    }
    if (!go) {
        return false;
    }
    uint8_t isQuick = 0;
    if (quick != 0 && m_frameRate != 0) {
        // The window is about one frame period, held between 25 and 100 ms: rate 30 gives 1000 /
        // 31 = 32, rate 5 gives 166 and is cut to 100, rate 60 gives 16 and is raised to 25.
        const uint64_t window = std::clamp<uint64_t>(1000 / (m_frameRate + 1), 25, 100);
        if (now - m_lastQuickTime < window) {
            // A frame inside the window is marked quick. One outside it is left unmarked and
            // starts a new window, so at least one unmarked frame appears per window.
            isQuick = 1;
        } else {
            m_lastQuickTime = now;
        }
    }
    m_lastOkQuick = isQuick;
    m_firstOkOutput = 1;
    frame.info.isQuickOut = isQuick;
    return true;
}

// Paces one frame for the policies that need timing. The iterator is passed by reference because
// the frame may be replaced by its successor, and the caller must not go on with an erased one.
bool JitterBuffer::CanFrameOut(FrameIt &frame, uint64_t now)
{
    // The first call only starts the clock. Without it the first frame would be measured against
    // an output time that was not yet set.
    if (!m_canOutStarted) {
        m_canOutStarted = true;
        m_lastOutputTime = now;
        return false;
    }
    const uint32_t jitter = std::max(m_curNetJitter, m_curBuildJitter);
    // Has to be stored before CanOkFrameOut runs, since WaitedOutJitter reads it from there.
    m_effectiveJitter = jitter;
    JbPaceInput input{};
    input.frameRate = m_frameRate;
    input.tenSecRate = m_tenSecRate;
    input.okNum = m_okNum;
    input.jitter = jitter;
    input.maxJitter = m_maxJitter;
    input.dataChannel = m_dataChannel;
    input.lastOkQuick = m_lastOkQuick;
    input.outputStarted = m_lastOutSeq != -1 ? 1 : 0;
    input.lastOutTs = m_lastOutTs;
    input.timestamp = frame->info.timestamp;
    const JbPaceResult pace = JbOutputInterval(input);
    const uint32_t quick = pace.quick;
    const uint32_t protect = pace.protect;
    int32_t interval = pace.interval;
    m_quick = quick;
    // A frame holding nothing but parameter sets is dropped once the next frame is built. Its
    // buffer is freed by hand before the erase, and `frame` moves to the successor for the
    // decisions below.
    if (m_policy == JB_POLICY_FRAME_PUSH && frame->onlyParamSet != 0) {
        auto next = std::next(frame);
        if (next != m_frames.end() && next->built != 0) {
            delete[] frame->info.data;
            m_frames.erase(frame);
            frame = next;
        }
    }
    // Called even if the frame then has to wait, so the average reflects each time the pace was
    // asked and not just the frames put out.
    interval = SmoothOutInterval(now, interval);
    bool go = false;
    // When output is far behind, a complete frame skips the interval altogether and is marked
    // quick, which lets the backlog drain.
    if (frame->complete != 0 && pace.farBehind) {
        go = true;
        m_firstOkOutput = 1;
        m_lastOkQuick = 1;
        frame->info.isQuickOut = 1;
    } else if (frame->complete != 0) {
        go = CanOkFrameOut(*frame, interval, quick, now);
    } else if (frame->built != 0) {
        go = true;
        m_firstOkOutput = 0;
    }
    if (go) {
        VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId,
                      "ts %u, ok %d, interval %d, jitter %d, okNum %d, buildNum %d, frameRate %d, quick %d, protect "
                      "%d jbdelaytime %llu framenri %u",
                      frame->info.timestamp, static_cast<int32_t>(frame->complete), interval,
                      static_cast<int32_t>(jitter), static_cast<int32_t>(m_okNum), static_cast<int32_t>(m_buildNum),
                      static_cast<int32_t>(m_frameRate), static_cast<int32_t>(quick), static_cast<int32_t>(protect),
                      static_cast<unsigned long long>(frame->buildTime != 0 ? now - frame->buildTime : 0),
                      static_cast<uint32_t>(frame->info.nri));
    }
    return go;
}

// Puts out at most one frame and records it as the last output; the caller repeats the call to get
// more. An incomplete frame is also marked as output, so it is skipped and the frames behind it
// can follow. The frame stays in the list, and the returned iterator points to it.
JitterBuffer::FrameIt JitterBuffer::FrameContinuousOutput(uint64_t now, Deferred &deferred)
{
    FrameIt frame = GetOutputFrame();
    if (frame == m_frames.end()) {
        return m_frames.end();
    }
    // The packet policy leaves timing to the receiver of the packets, so being built is enough;
    // other policies go through the pacing.
    const bool go = m_policy == JB_POLICY_FRAME_PACKETS ? frame->built != 0 : CanFrameOut(frame, now);
    if (!go) {
        return m_frames.end();
    }
    if (frame->complete != 0) {
        const uint64_t gap = now - m_lastCompleteOutTime;
        if (gap > 200) {
            VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId, "Output Frame diftime:%llu, curTime:%llu, lastTime:%llu",
                          static_cast<unsigned long long>(gap), static_cast<unsigned long long>(now),
                          static_cast<unsigned long long>(m_lastCompleteOutTime));
            // Gaps between complete frames are summed in milliseconds by size: 201 to 499 goes to
            // bucket 0, 500 to 999 to 1, 1000 to 2999 to 2, and longer ones to 3. A gap of 1200
            // adds 1200 to bucket 2.
            const uint32_t bucket = gap < 500 ? 0 : (gap < 1000 ? 1 : (gap >= 3000 ? 3 : 2));
            m_gapBuckets[bucket] += gap;
            m_gapTotal += gap;
            ++m_gapCount;
        }
        m_lastCompleteOutTime = now;
        if (frame->buildTime != 0) {
            m_frameDelaySum += now - frame->buildTime;
            ++m_frameDelayCount;
        }
        if (frame->info.isMarkLtrf != 0 && frame->info.ltrfTs != 0) {
            m_lastMarkLtrfTs = frame->info.ltrfTs;
        }
    }
    if (m_policy == JB_POLICY_FRAME_PACKETS) {
        OutputFramePackets(*frame, deferred);
    } else if (frame->complete != 0) {
        frame->info.rotation = 0;
        if (m_policy == JB_POLICY_FRAME_PUSH && frame->info.data != nullptr) {
            // The pointer moves to the deferred output and is cleared in the frame, so the buffer
            // has one owner. The info is copied first, while it still holds the size.
            deferred.frames.emplace_back(frame->info, frame->info.data);
            frame->info.data = nullptr;  // the buffer travels with the deferred output
            frame->info.bufSize = 0;
        }
    }
    // The counters are checked before each decrement so that they stop at 0 instead of wrapping.
    if (frame->built != 0 && m_buildNum > 0) {
        --m_buildNum;
    }
    if (frame->complete != 0 && m_okNum > 0) {
        --m_okNum;
    }
    if (m_framesNotOut > 0) {
        --m_framesNotOut;
    }
    m_lastOutputTime = now;
    m_lastOutTs = frame->info.timestamp;
    // From here on GetOutputFrame skips whatever lies at or before this sequence number, so late
    // packets of this frame cannot bring it back.
    m_lastOutSeq = frame->lastSeq;
    frame->output = 1;
    // The mask keeps the index within 0 to 3, whatever layer the frame reports.
    ++m_outFrames[frame->layerId & 3];
    ++m_outFramesTotal;
    return frame;
}

// Queues a renumbered copy, leaving the stored packet as it was. Packets that are not passed on,
// whether SEI or failed copies, return before m_outSeq is raised, so they leave no hole in the
// outgoing numbers.
void JitterBuffer::OutputPacketCopy(const RtpPacket &packet, Deferred &deferred)
{
    if (packet.nalType == kSeiNalType) {
        return;
    }
    void *block = ExtMemInited() ? ExtMalloc(kRtpPacketBlockSize) : nullptr;
    if (block == nullptr) {
        VRTP_TRACE_ID(VRTP_LOG_ERROR, m_packetId, "ExtMalloc failed, seq %d, ts %u", packet.sequenceNumber,
                      packet.timestamp);
        return;
    }
    (void)memset_s(block, kRtpPacketBlockSize, 0, kRtpPacketBlockSize);
    RtpPacket *copy = new (block) RtpPacket();
    ResetRtpPacket(*copy);
    // The length check ensures that the header bytes written below belong to the packet. A refused
    // block goes straight back to the pool, as nobody else holds it yet.
    if (!CopyRtpPacket(packet, *copy) || copy->length < kRtpHeaderSize) {
        ExtFree(block);
        return;
    }
    ++m_outSeq;
    VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId, "Change seq %d to %d, ts %u", packet.sequenceNumber, m_outSeq,
                  packet.timestamp);
    copy->sequenceNumber = m_outSeq;
    // The number is kept twice, in the parsed field and in the RTP header itself, and both must
    // agree. The header has it high byte first: 0x1234 is written as 0x12, 0x34.
    copy->data[2] = static_cast<uint8_t>(m_outSeq >> 8);
    copy->data[3] = static_cast<uint8_t>(m_outSeq & 0xFF);
    deferred.packets.push_back(copy);
}

// Packets are picked by timestamp and not by the frame's sequence range, and go out in the order
// in which they are stored.
void JitterBuffer::OutputFramePackets(const Video_Frame &frame, Deferred &deferred)
{
    CriticalSectionScoped packets(m_packetLock);
    for (PacketWrapper *wrapper : m_packets) {
        const RtpPacket &packet = *wrapper->m_buffer;
        if (packet.timestamp == frame.info.timestamp) {
            OutputPacketCopy(packet, deferred);
        }
    }
}

// Puts out the unbroken run of packets behind the last one sent, without waiting for whole frames.
// With 9 sent last and 10, 11 and 13 stored, 10 and 11 go out and 13 waits for 12. Before the
// first output, any stored packet may start the run.
void JitterBuffer::PacketContinuousOutput(uint64_t now, Deferred &deferred)
{
    CriticalSectionScoped packets(m_packetLock);
    auto it = m_packets.begin();
    if (m_lastOutSeq != -1) {
        while (it != m_packets.end() &&
               SystemU16Dif((*it)->m_buffer->sequenceNumber, static_cast<uint16_t>(m_lastOutSeq)) <= 0) {
            ++it;
        }
    }
    if (it == m_packets.end()) {
        return;
    }
    const uint16_t firstSeq = (*it)->m_buffer->sequenceNumber;
    if (m_lastOutSeq != -1 && firstSeq != static_cast<uint16_t>(m_lastOutSeq + 1)) {
        // Output stays blocked until the gap is filled or KeyFrameResync moves past it. The
        // warning is limited to one per 100 ms because this point can be reached on every call.
        if (now - m_lastNoContinueWarn >= 100) {
            m_lastNoContinueWarn = now;
            VRTP_TRACE_ID(VRTP_LOG_ERROR, m_packetId, "No continue time %d, last %d, current %d",
                          static_cast<int32_t>(now - m_lastContinuousOutTime), m_lastOutSeq, firstSeq);
        }
        return;
    }
    uint16_t expected = firstSeq;
    auto end = it;
    while (end != m_packets.end() && (*end)->m_buffer->sequenceNumber == expected) {
        OutputPacketCopy(*(*end)->m_buffer, deferred);
        // The cast makes 65535 continue with 0, so a run does not break at the wrap.
        expected = static_cast<uint16_t>(expected + 1);
        ++end;
    }
    const uint16_t last = static_cast<uint16_t>(expected - 1);
    m_lastOutSeq = last;
    m_lastBuiltSeq = last;
    m_lastContinuousOutTime = now;
    // Frames before the one the run ends in are fully out.
    auto ender = end != m_packets.end() ? end : std::prev(m_packets.end());
    const uint32_t enderTs = (*ender)->m_buffer->timestamp;
    for (auto back = ender; back != m_packets.begin();) {
        --back;
        if ((*back)->m_buffer->timestamp != enderTs) {
            m_lastOutTs = (*back)->m_buffer->timestamp;
            m_lastBuiltTs = m_lastOutTs;
            break;
        }
    }
}

// Gets packet output past a gap that will not fill: if packets are missing before a complete key
// frame, everything ahead of that frame is dropped and output resumes at its first packet. If none
// are missing, nothing is touched, and the packets go out in order as usual.
void JitterBuffer::KeyFrameResync()
{
    CriticalSectionScoped packets(m_packetLock);
    if (m_packets.empty()) {
        return;
    }
    bool found = false;
    uint32_t keyTs = 0;
    bool checked = false;
    uint32_t checkedTs = 0;
    // Searching from the newest packet finds the latest complete key frame, which skips the most
    // backlog. Packets at or before the last output end the search.
    for (auto it = m_packets.end(); it != m_packets.begin();) {
        --it;
        const RtpPacket &packet = *(*it)->m_buffer;
        if (m_lastOutSeq != -1 && SystemU16Dif(packet.sequenceNumber, static_cast<uint16_t>(m_lastOutSeq)) <= 0) {
            break;
        }
        // The packets of a frame share a timestamp, so remembering the last one checked avoids
        // repeating the completeness test for each of them.
        if (packet.isKeyFrame == 0 || (checked && checkedTs == packet.timestamp)) {
            continue;
        }
        checked = true;
        checkedTs = packet.timestamp;
        if (FrameCompleteByTs(packet.timestamp, false)) {
            found = true;
            keyTs = packet.timestamp;
            break;
        }
    }
    if (!found) {
        return;
    }
    auto first = std::find_if(m_packets.begin(), m_packets.end(),
                              [&](const PacketWrapper *w) { return w->m_buffer->timestamp == keyTs; });
    const uint16_t firstSeq = (*first)->m_buffer->sequenceNumber;
    // Stored packets between the last output (or the oldest stored) and the
    // key frame's first packet, against how many there should be.
    uint32_t stored = 0;
    int32_t expected = 0;
    if (m_lastOutSeq != -1) {
        for (auto it = m_packets.begin(); it != first; ++it) {
            stored += SystemU16Dif((*it)->m_buffer->sequenceNumber, static_cast<uint16_t>(m_lastOutSeq)) > 0 ? 1 : 0;
        }
        // Last output 100 and key frame start 110 should have 9 packets in between; with 5 of them
        // stored the gap is real and the drop goes ahead. A result of 0 means the key frame
        // follows directly.
        expected = SystemU16Dif(firstSeq, static_cast<uint16_t>(m_lastOutSeq)) - 1;
    } else {
        stored = static_cast<uint32_t>(std::distance(m_packets.begin(), first));
        // With nothing sent yet, the oldest stored packet is the only reference, so losses before
        // it do not count.
        expected = SystemU16Dif(firstSeq, m_packets.front()->m_buffer->sequenceNumber);
    }
    if (expected <= 0 || static_cast<int32_t>(stored) >= expected) {
        return;
    }
    VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId, "Clean Packets from %d to %d.",
                  static_cast<int32_t>(m_packets.front()->m_buffer->sequenceNumber), static_cast<int32_t>(firstSeq));
    // Must be read before the loop below removes these packets. The time of the last dropped
    // packet becomes the last output time, which still lies before the key frame.
    if (first != m_packets.begin()) {
        m_lastOutTs = (*std::prev(first))->m_buffer->timestamp;
        m_lastBuiltTs = m_lastOutTs;
    }
    while (m_packets.begin() != first) {
        // The list holds a reference to each packet, so it is released before the entry is
        // removed.
        m_packets.front()->Release();
        m_packets.pop_front();
    }
    // Makes the key frame's first packet the next one expected by PacketContinuousOutput. The cast
    // turns a start at 0 into 65535.
    m_lastOutSeq = static_cast<uint16_t>(firstSeq - 1);
    m_lastBuiltSeq = m_lastOutSeq;
}

// Hands one complete frame to a caller that polls. Returns 1 with a frame, 0 when none is ready or
// no builder exists, -1 under any policy but pull, and -2 when building failed. A frame that fails
// has already been marked as output, so the next call does not try it again.
int32_t JitterBuffer::GetFrame(VrtpFrameInfo &frame)
{
    Deferred deferred;
    int32_t result = 0;
    {
        // The frame lock is taken first and the packet lock inside it; code that needs both has to
        // keep this order to avoid a deadlock.
        CriticalSectionScoped frames(m_frameLock);
        deferred.output = m_output;
        deferred.event = m_event;
        if (m_policy != JB_POLICY_PULL) {
            VRTP_TRACE_ID(VRTP_LOG_ERROR, m_packetId, "Not supported, policy %d", static_cast<int32_t>(m_policy));
            return -1;
        }
        if (m_frameBuild == nullptr) {
            return 0;
        }
        const uint64_t now = static_cast<uint64_t>(NowMs());
        (void)TryBuildFrame();
        FrameIt out = m_frames.end();
        // Incomplete frames are passed over until a complete one turns up or nothing may go out
        // yet. The guard bounds the loop by the size of the frame list.
        for (uint32_t guard = 0; guard <= kMaxFrames; ++guard) {
            FrameIt next = FrameContinuousOutput(now, deferred);
            if (next == m_frames.end()) {
                break;
            }
            if (next->complete != 0) {
                out = next;
                break;
            }
        }
        if (out == m_frames.end()) {
            return 0;
        }
        // Fields are copied one by one, so the data pointer and buffer size set by the caller are
        // not overwritten before BuildFrame uses `frame`.
        frame.timestamp = out->info.timestamp;
        frame.payloadType = out->info.payloadType;
        frame.frameType = out->info.frameType;
        frame.rotation = 0;
        frame.isQuickOut = out->info.isQuickOut;
        frame.isMarkLtrf = out->info.isMarkLtrf;
        frame.ltrfTs = out->info.ltrfTs;
        frame.layerId = out->layerId;
        CriticalSectionScoped packets(m_packetLock);
        FramePacketList run;
        PacketIt after;
        CollectRun(out->info.timestamp, run, after);
        // The frame is put together again from the stored packets, directly into the caller's
        // structure, which is why the packet lock is held until this is done.
        if (run.empty() || m_frameBuild->BuildFrame(run, frame, true) != 0) {
            VRTP_TRACE_ID(VRTP_LOG_ERROR, m_packetId, "Build failed ts %u", out->info.timestamp);
            result = -2;
        } else {
            VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId, "Get frame ts %u, okNum %d, buildNum %d", out->info.timestamp,
                          static_cast<int32_t>(m_okNum), static_cast<int32_t>(m_buildNum));
            result = 1;
        }
    }
    // Runs after the block above has released both locks, so work done during delivery does not
    // hold up the threads that need them.
    Deliver(deferred);
    return result;
}

}  // namespace vrtp
