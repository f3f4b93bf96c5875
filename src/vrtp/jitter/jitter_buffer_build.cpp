// The jitter buffer's frame building: completeness of a packet range, the
// unforced build of the next frame, forced builds up to a key frame, a
// long-term-reference user or a later decodable frame (each given up to only
// once the frames skipped have had their wait), and the build jitter.
#include <algorithm>

#include "vrtp/base/clock.h"
#include "vrtp/jitter/jitter_buffer.h"
#include "vrtp/base/log_trace.h"
#include "vrtp/base/seq_diff.h"

namespace vrtp {

namespace {

// Upper limit on the passes of ForceBuildTo. One pass moves past at most one timestamp, so with
// kMaxFrames at 100 the loop gives up after 101 passes.
constexpr uint32_t kMaxForcedBuilds = JitterBuffer::kMaxFrames + 1;

}  // namespace

// Judges one timestamp's packets. `after` must be the list position right behind the run (or
// end()), because the packet there can prove where the frame ends. Callers hold the packet lock,
// as the iterator and the raw pointers in the run point into the packet list.
FrameCompleteType JitterBuffer::CheckComplete(const FramePacketList &run, PacketIt after, bool checkReference)
{
    if (run.empty()) {
        return FRAME_CHECK_UNAVAILABLE;
    }
    bool endKnown = false;
    for (const PacketWrapper *wrapper : run) {
        if (wrapper->m_buffer->marker != 0) {
            endKnown = true;
            break;
        }
    }
    // Without a marker the end is still known when the next stored packet follows with no gap. The
    // cast keeps this true across the wrap: a run ending at 65535 is closed by a packet numbered
    // 0.
    if (!endKnown && after != m_packets.end()) {
        endKnown = (*after)->m_buffer->sequenceNumber == static_cast<uint16_t>(run.back()->m_buffer->sequenceNumber + 1);
    }
    const FrameCompleteType result = m_frameBuild->IsFrameComplete(run, endKnown, checkReference);
    // The force paths also check frames further ahead; their results must not overwrite the one
    // kept for the frame BuildFrame last tried, which sets m_buildingTs before it calls here.
    if (run.front()->m_buffer->timestamp == m_buildingTs) {
        m_buildResult = result;
    }
    return result;
}

bool JitterBuffer::FrameCompleteByTs(uint32_t timestamp, bool checkReference)
{
    FramePacketList run;
    PacketIt after;
    CollectRun(timestamp, run, after);
    return CheckComplete(run, after, checkReference) == FRAME_COMPLETE;
}

// Finds the first packet behind the build position, which is the pair m_lastBuiltSeq and
// m_lastBuiltTs. It can move m_lastBuiltSeq as it searches, so it is not a pure query. Needs the
// packet lock.
bool JitterBuffer::FindBuildStart(PacketIt &start)
{
    start = m_packets.end();
    if (m_packets.empty()) {
        return false;
    }
    // -1 means that nothing has been built yet, so there is no position to compare with and the
    // oldest stored packet starts the first frame.
    if (m_lastBuiltSeq == -1) {
        start = m_packets.begin();
        return true;
    }
    for (auto it = m_packets.begin(); it != m_packets.end(); ++it) {
        const RtpPacket &packet = *(*it)->m_buffer;
        const int32_t dSeq = SystemU16Dif(packet.sequenceNumber, static_cast<uint16_t>(m_lastBuiltSeq));
        const int32_t dTs = SystemU32Dif(packet.timestamp, m_lastBuiltTs);
        if (dSeq <= 0) {
            continue;
        }
        if (dTs > 0) {
            start = it;
            return true;
        }
        // A later packet of the timestamp already built is stepped over and the position moves
        // with it. With 100 built, 101 of the same timestamp and 102 of a new one, the position
        // becomes 101 and the start is 102, so NextFrameStillMissingPackets sees no gap.
        if (dTs == 0) {
            m_lastBuiltSeq = packet.sequenceNumber;
            continue;
        }
        VRTP_TRACE_ID(VRTP_LOG_WARNING, m_packetId, "Not expected, ts %u, seq %d", packet.timestamp,
                      packet.sequenceNumber);
        start = it;
        return true;
    }
    return false;
}

// Advances the build position by one timestamp. Unforced, the frame must be complete or nothing
// changes but m_buildingTs and what the search moved. Forced, a frame before the target is passed
// over as incomplete without being checked. True means the position advanced, not that the frame
// is usable. The force paths call this with the packet lock already held, so that lock must be
// re-entrant for its owner.
bool JitterBuffer::BuildFrame(bool force, uint32_t target)
{
    CriticalSectionScoped packets(m_packetLock);
    PacketIt start;
    if (!FindBuildStart(start)) {
        return false;
    }
    const uint32_t timestamp = (*start)->m_buffer->timestamp;
    FramePacketList run;
    PacketIt after = start;
    while (after != m_packets.end() && (*after)->m_buffer->timestamp == timestamp) {
        run.push_back(*after);
        ++after;
    }
    m_buildingTs = timestamp;
    // The target itself gets the normal completeness check, now that the frames before it have
    // been passed over; force applies just to those in between.
    if (force && timestamp == target) {
        force = false;
    }
    bool complete = false;
    if (!force) {
        if (CheckComplete(run, after, true) != FRAME_COMPLETE) {
            return false;
        }
        complete = true;
    }
    const uint64_t now = static_cast<uint64_t>(NowMs());
    FrameIt frame = FindFrame(timestamp);
    // Packets without a frame entry still move the position; otherwise the next call would start
    // at the same packets again.
    if (frame == m_frames.end()) {
        VRTP_TRACE_ID(VRTP_LOG_WARNING, m_packetId, "Ops! Frame not found, ts %u", timestamp);
        m_lastBuiltTs = timestamp;
        m_lastBuiltSeq = run.back()->m_buffer->sequenceNumber;
        ++m_buildNum;
        return true;
    }
    if (frame->info.data != nullptr) {
        VRTP_TRACE_ID(VRTP_LOG_WARNING, m_packetId, "Ops! Not expected, ts %u.", timestamp);
        delete[] frame->info.data;
        frame->info.data = nullptr;
        frame->info.bufSize = 0;
    }
    if (frame->built != 0) {
        VRTP_TRACE_ID(VRTP_LOG_WARNING, m_packetId, "Ops! Frame build, ts %u", timestamp);
    }
    // Only the push policy assembles the frame's data here; for the others this step just marks
    // the entry. If assembly fails, the frame counts as built but incomplete and is not tried
    // again, since the position moves on below.
    if (m_policy == JB_POLICY_FRAME_PUSH && complete) {
        if (m_frameBuild->BuildFrame(run, frame->info, true) != 0) {
            delete[] frame->info.data;
            frame->info.data = nullptr;
            frame->info.bufSize = 0;
            complete = false;
        }
    }
    frame->built = 1;
    frame->complete = complete ? 1 : 0;
    frame->onlyParamSet = complete && m_frameBuild->IsOnlyParamSet() ? 1 : 0;
    m_lastBuiltTs = timestamp;
    m_lastBuiltSeq = frame->lastSeq;
    ++m_buildNum;
    if (complete) {
        ++m_okNum;
        frame->buildTime = now;
        // Must run before m_prevBuildComplete is overwritten below: the jitter sample depends on
        // how the frame before this one ended.
        UpdateBuildJitter(timestamp, now);
    } else {
        ++m_failedBuilds;
    }
    m_prevBuildComplete = complete ? 1 : 0;
    VRTP_TRACE_ID(VRTP_LOG_DEBUG, m_packetId, "Build frame %u, ok %d", timestamp, complete ? 1 : 0);
    return true;
}

// Takes one jitter sample per complete frame: the time since the last complete build minus the
// spacing the timestamps call for, never below 0. Example: timestamps 3000 apart are 33 ms at 90
// ticks per ms, so a build 50 ms after the last gives a sample of 17.
void JitterBuffer::UpdateBuildJitter(uint32_t timestamp, uint64_t now)
{
    if (!m_completeBuildSeen) {
        m_completeBuildSeen = true;
        m_lastCompleteBuildTime = now;
        m_lastCompleteBuiltTs = timestamp;
        return;
    }
    int64_t expected = 0;
    // After a frame that was passed over or failed, expected stays 0 and the whole time since the
    // last complete build counts as jitter.
    if (m_prevBuildComplete != 0) {
        expected = SystemU32Dif(timestamp, m_lastCompleteBuiltTs) / 90;
        if (m_tenSecRate != 0) {
            // Caps the expected spacing at three average frame intervals, 100 ms at 30 frames per
            // second, so a large timestamp step cannot hide a real delay.
            expected = std::min<int64_t>(expected, 3000 / m_tenSecRate);
        }
    }
    const int64_t sample = std::max<int64_t>(0, static_cast<int64_t>(now - m_lastCompleteBuildTime) - expected);
    // The reference moves before the sample is judged, so even a discarded sample leaves the next
    // one measured from this frame.
    m_lastCompleteBuildTime = now;
    m_lastCompleteBuiltTs = timestamp;
    if (sample > static_cast<int64_t>(m_maxJitter)) {
        // Longer than the buffer ever waits: the stream stopped (an outage,
        // or this receiver was not running), which no buffering covers. As
        // a jitter peak it would hold the frames a jitter that large
        // protects, and the wait for a frame's missing packets, for seconds
        // after the stream came back; the timing starts afresh instead.
        return;
    }
    const int32_t value = static_cast<int32_t>(sample);
    m_buildIntervalEstimate->UpdatePeakJitter(value, 0);
    m_buildIntervalEstimate->UpdateBaseJitter(value);
    m_curBuildJitter = m_buildIntervalEstimate->GetCurJitter();
}

// Tries the cheapest step first: the next frame in order, then a jump to a key frame or
// long-term-reference user, then a jump to a nearby decodable frame. With RERS the last step is
// left out. One true can stand for several frames passed over.
bool JitterBuffer::TryBuildFrame()
{
    if (BuildFrame(false, 0)) {
        return true;
    }
    if (FrameForceOut4KeyOrUseLtrf()) {
        return true;
    }
    return m_fecType != VRTP_FEC_RERS && FrameForceOut4Structure();
}

// Passes over frames until the target is the last one built. On false, frames already passed over
// stay that way; the position is not restored.
bool JitterBuffer::ForceBuildTo(uint32_t target)
{
    for (uint32_t i = 0; i < kMaxForcedBuilds; ++i) {
        const uint32_t beforeTs = m_lastBuiltTs;
        const int32_t beforeSeq = m_lastBuiltSeq;
        const bool built = BuildFrame(true, target);
        if (built && m_lastBuiltTs == target) {
            return true;
        }
        // Stops when a pass built nothing or left the position unchanged, as another pass would do
        // the same.
        if (!built || (m_lastBuiltTs == beforeTs && m_lastBuiltSeq == beforeSeq)) {
            VRTP_TRACE_ID(VRTP_LOG_ERROR, m_packetId, "No build, ts %u.", m_lastBuiltTs);
            return false;
        }
    }
    return false;
}

bool JitterBuffer::ForceAllowed(uint64_t now, int64_t newestArrival) const
{
    const bool idle = m_okNum == 0 && now - m_lastOutputTime >= 100;
    // At a build jitter of 80 ms the wait is 120 ms; at 50 ms it would be 75, so the 100 ms floor
    // applies.
    const uint64_t wait = std::max<uint64_t>(m_curBuildJitter * 3 / 2, 100);
    // The first comparison guards the unsigned subtraction: an arrival time ahead of now would
    // wrap to a huge age and look late.
    const bool late = now > static_cast<uint64_t>(newestArrival) && now - static_cast<uint64_t>(newestArrival) > wait;
    return idle || late;
}

// Called with the packet lock held. After a passed-over or failed frame, or before the first
// build, it returns false, which lets the caller jump without waiting.
bool JitterBuffer::NextFrameStillMissingPackets()
{
    if (m_lastBuiltSeq == -1 || m_prevBuildComplete == 0) {
        return false;
    }
    PacketIt start;
    if (!FindBuildStart(start)) {
        return false;
    }
    // A gap after the last built packet is a packet (or a whole frame) still
    // missing; so is a hole in the next frame's own packets.
    if (SystemU16Dif((*start)->m_buffer->sequenceNumber, static_cast<uint16_t>(m_lastBuiltSeq)) > 1) {
        return true;
    }
    FramePacketList run;
    PacketIt after;
    CollectRun((*start)->m_buffer->timestamp, run, after);
    return CheckComplete(run, after, false) != FRAME_COMPLETE;
}

bool JitterBuffer::FrameForceOut4KeyOrUseLtrf()
{
    CriticalSectionScoped packets(m_packetLock);
    bool found = false;
    uint32_t target = 0;
    bool checked = false;
    uint32_t checkedTs = 0;
    // Walks from the newest packet back to the build position, so the newest usable frame wins and
    // as much backlog as possible is skipped at once.
    for (auto it = m_packets.end(); it != m_packets.begin();) {
        --it;
        const RtpPacket &packet = *(*it)->m_buffer;
        if (m_lastBuiltSeq != -1 && SystemU16Dif(packet.sequenceNumber, static_cast<uint16_t>(m_lastBuiltSeq)) <= 0) {
            break;
        }
        // A frame has many packets; remembering the timestamp just checked avoids a full
        // completeness check for every one of them.
        if ((packet.isKeyFrame == 0 && packet.isUseLtrf == 0) || (checked && checkedTs == packet.timestamp)) {
            continue;
        }
        checked = true;
        checkedTs = packet.timestamp;
        // A key frame is checked without the reference check, while a long-term-reference user
        // must pass it too.
        const bool usable = packet.isKeyFrame != 0 ? FrameCompleteByTs(packet.timestamp, false)
                                                   : FrameCompleteByTs(packet.timestamp, true);
        if (usable) {
            found = true;
            target = packet.timestamp;
            break;
        }
    }
    if (!found) {
        return false;
    }
    // A frame of an unbroken chain that still misses packets may get them
    // from retransmission (a periodic key frame completes while the frames
    // before it wait for theirs): it is given the wait a later decodable
    // frame gives it. A broken chain goes to the key frame at once.
    if (NextFrameStillMissingPackets()) {
        FramePacketList run;
        PacketIt after;
        CollectRun(target, run, after);
        // The wait runs from the arrival of the target's latest packet, not its first.
        int64_t newest = 0;
        for (const PacketWrapper *wrapper : run) {
            newest = std::max(newest, wrapper->m_buffer->timeMs);
        }
        if (!ForceAllowed(static_cast<uint64_t>(NowMs()), newest)) {
            return false;
        }
    }
    VRTP_TRACE_ID(VRTP_LOG_DEBUG, m_packetId, "Force to build on key frame or useltrf %u, last %u.", target,
                  m_lastBuiltTs);
    if (!ForceBuildTo(target)) {
        return false;
    }
    ++m_forcedKeyBuilds;
    return true;
}

bool JitterBuffer::FrameForceOut4Structure()
{
    CriticalSectionScoped packets(m_packetLock);
    PacketIt start;
    if (!FindBuildStart(start)) {
        return false;
    }
    const uint64_t now = static_cast<uint64_t>(NowMs());
    bool found = false;
    uint32_t target = 0;
    PacketIt it = start;
    // Looks at no more than the next three timestamps. The inner loop moves the iterator past a
    // whole frame, so `continue` goes on with the next one.
    for (uint32_t frames = 0; frames < 3 && it != m_packets.end(); ++frames) {
        const uint32_t timestamp = (*it)->m_buffer->timestamp;
        // A key frame within reach ends the search: jumping to it is the job of
        // FrameForceOut4KeyOrUseLtrf, which TryBuildFrame runs first.
        if ((*it)->m_buffer->isKeyFrame != 0) {
            return false;
        }
        FramePacketList run;
        int64_t newest = 0;
        while (it != m_packets.end() && (*it)->m_buffer->timestamp == timestamp) {
            run.push_back(*it);
            newest = std::max(newest, (*it)->m_buffer->timestamp == timestamp ? (*it)->m_buffer->timeMs : 0);
            ++it;
        }
        if (CheckComplete(run, it, false) != FRAME_COMPLETE || CheckComplete(run, it, true) != FRAME_COMPLETE) {
            continue;
        }
        if (ForceAllowed(now, newest)) {
            ++m_forcedStructureBuilds;
            found = true;
            target = timestamp;
            break;
        }
    }
    if (!found) {
        return false;
    }
    VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId, "Force to build on frame structure %u, last %u.", target, m_lastBuiltTs);
    return ForceBuildTo(target);
}

}  // namespace vrtp
