// FEC recovery scheduling in the jitter buffer: every packet goes to the
// stream's FEC decoder, each frame records the groups covering its packets
// and how many of each group arrived, and the decoder is asked to rebuild a
// group once it can (Sec3: as soon as enough packets are present; RERS:
// following the 12-bit group counter from a fully received key group on).
#include <algorithm>
#include <vector>

#include "support/securec.h"
#include "vrtp/base/clock.h"
#include "vrtp/jitter/jitter_buffer.h"
#include "vrtp/base/log_trace.h"
#include "vrtp/base/seq_diff.h"

namespace vrtp {

namespace {

// Group numbers run from 0 to 4094 and then start again at 0, so the modulus is 4095 and not 4096;
// a value such as 0xFFFF can therefore stand for "no group yet".
constexpr uint32_t kGroupModulo = 4095;
// Upper bound on the group entries of one frame that the RERS code looks at; entries past it are
// ignored, even when the frame holds more.
constexpr uint32_t kRersScanGroups = 48;
constexpr int64_t kKeyWaitMs = 2000;

// a - b for group numbers modulo 4095; negative when a is behind b.
int32_t GroupDistance(uint32_t a, uint32_t b)
{
    // For a >= b the result is the plain difference. A smaller a counts as ahead just after the
    // wrap: a = 1, b = 4094 gives -4093, then 2. The window is narrow, since b - a must exceed
    // 4090, so a = 4, b = 4094 stays at -4090. The other direction is not folded: a = 4094, b = 0
    // gives 4094, which RersJudgeGroup allows for.
    int32_t d = static_cast<int32_t>(a) - static_cast<int32_t>(b);
    if (a >= b || (b > 4000 && b - a > 4090)) {
        d = (d + static_cast<int32_t>(kGroupModulo)) % static_cast<int32_t>(kGroupModulo);
    }
    return d;
}

// Both ends are inclusive, and the test uses signed differences rather than plain comparison, so
// that a range may run from the top of the 16-bit numbers into the low ones.
bool SeqIn(uint16_t seq, uint16_t first, uint16_t last)
{
    return SystemU16Dif(seq, first) >= 0 && SystemU16Dif(last, seq) >= 0;
}

// Leaves parityNum alone; RersQueryCanRecoverFrame sets that field itself from the group's fecNum.
void CopyChoice(const JbFecGroup &group, FecInfo &info)
{
    info.firstSeq = group.firstSeq;
    info.lastSeq = group.lastSeq;
    info.mediaNum = group.mediaNum;
    info.groupNo = group.groupNo;
    info.fecNum = group.fecNum;
    info.resetFlag = group.resetFlag;
    info.groupIndex = group.groupIndex;
}

}  // namespace

// Runs one packet through the decoder and returns the result of the last rebuilt packet's
// UpdateJBList call, 0 when nothing was to be done, or -1 when the decoder gives up. Rebuilt
// packets take the same route as received ones: parsed, stored, then counted in their groups.
int32_t JitterBuffer::FecDecProcess(PacketWrapper *wrapper, Deferred &deferred)
{
    if (m_fec == nullptr) {
        return 0;
    }
    RtpPacket &packet = *wrapper->m_buffer;
    FecInfo info;
    (void)memset_s(&info, sizeof(info), 0, sizeof(info));
    (void)m_fec->UpdateFecInfo(packet.data, &packet.length, packet, &info);
    packet.isFec = info.isFec;
    UpdateFrameFecInfo(info, packet.sequenceNumber, packet.timestamp);
    // For RERS the decision made while counting is thrown away: the query first clears
    // canRecoverFrame and then decides by group order. For other types the result of
    // UpdateFrameFecInfo stands.
    if (m_fecType == VRTP_FEC_RERS) {
        RersQueryCanRecoverFrame(info, deferred);
    }
    if (info.canRecoverFrame == 0) {
        return 0;
    }
    FecPacketList rebuilt;
    int32_t ret = 0;
    {
        // The lock covers just the decoder's use of the packet list. It is released before
        // UpdateJBList is called for the rebuilt packets below.
        CriticalSectionScoped packets(m_packetLock);
        ret = m_fec->Process(m_packets, rebuilt, &info);
    }
    if (ret == kFecProcessGiveUp) {
        VRTP_TRACE_ID(VRTP_LOG_ERROR, m_packetId, "Fec process error.");
        // Packets rebuilt before the decoder gave up are not used, but their references still have
        // to be dropped here. The key-frame request is only counted; it goes out later with the
        // rest of the deferred work.
        for (PacketWrapper *w : rebuilt) {
            w->Release();
        }
        ++deferred.keyRequests;
        return -1;
    }
    int32_t result = 0;
    for (PacketWrapper *w : rebuilt) {
        RtpPacket &repaired = *w->m_buffer;
        // A rebuilt length of 0 or one beyond the packet buffer is skipped before the data is
        // copied, because the copy below trusts this length.
        if (repaired.length != 0 && repaired.length <= kRtpPacketDataSize) {
            bool parsed = true;
            if (m_rtpReceiver != nullptr) {
                // Read the rebuilt datagram back as if it had arrived.
                std::vector<uint8_t> datagram(repaired.data, repaired.data + repaired.length);
                // The parser reads from a separate copy since `repaired`, which owns the original
                // bytes, is also the packet it writes its result to.
                parsed = m_rtpReceiver->InputPacket(datagram.data(), static_cast<uint32_t>(datagram.size()),
                                                    repaired) == 0;
            }
            if (parsed) {
                bool stored = false;
                result = UpdateJBList(w, true, stored);
                // A packet that was not stored must not raise a group's receive count. The answer
                // in `again` is not acted on here, so a group that becomes solvable through a
                // rebuilt packet waits for the next call.
                if (stored) {
                    FecInfo again;
                    (void)memset_s(&again, sizeof(again), 0, sizeof(again));
                    (void)m_fec->UpdateFecInfo(repaired.data, &repaired.length, repaired, &again);
                    repaired.isFec = again.isFec;
                    UpdateFrameFecInfo(again, repaired.sequenceNumber, repaired.timestamp);
                }
            }
        }
        // Gives up this list's reference whether or not the packet was parsed or stored.
        w->Release();
    }
    // The RERS time mark moves forward only; a group older than the mark leaves it as it is.
    if (m_fecType == VRTP_FEC_RERS && SystemU32Dif(info.lastTs, m_fecTs) >= 0) {
        m_fecTs = info.lastTs;
    }
    return result;
}

// Counts media and FEC packets alike, walking from the newest packet back and stopping at the
// first one before the range. This relies on m_packets being in sequence order. With 10, 11, 13
// and 14 stored, the range 10 to 13 gives 3.
uint32_t JitterBuffer::CountStoredInRange(uint16_t first, uint16_t last)
{
    CriticalSectionScoped packets(m_packetLock);
    uint32_t count = 0;
    for (auto it = m_packets.end(); it != m_packets.begin();) {
        --it;
        const uint16_t seq = (*it)->m_buffer->sequenceNumber;
        if (SystemU16Dif(seq, first) < 0) {
            break;
        }
        count += SeqIn(seq, first, last) ? 1 : 0;
    }
    return count;
}

// Ties a packet to its group in the frames that carry it. An FEC packet brings the group's
// description and creates entries; a media packet can only look its group up among entries already
// made, and gets the description copied into info. The walk goes from the newest frame back and
// ends at the first one older than the packet.
void JitterBuffer::UpdateFrameFecInfo(FecInfo &info, uint16_t seq, uint32_t timestamp)
{
    uint32_t covered = 0;
    for (auto it = m_frames.end(); it != m_frames.begin();) {
        --it;
        Video_Frame &frame = *it;
        if (SystemU32Dif(frame.info.timestamp, timestamp) < 0) {
            break;
        }
        JbFecGroup *entry = nullptr;
        if (info.isFec != 0) {
            if (info.mediaNum == 0) {
                break;  // an FEC packet the decoder could not place
            }
            info.valid = 1;
            // Two ranges overlap exactly when one of them starts inside the other, so both
            // directions are tested. Frame 100 to 109 and group 95 to 104 overlap by the second
            // test alone.
            const bool overlap = SeqIn(info.firstSeq, frame.firstSeq, frame.lastSeq) ||
                                 SeqIn(frame.firstSeq, info.firstSeq, info.lastSeq);
            if (overlap) {
                ++covered;
                // Within a frame a group is identified by its first sequence number, so further
                // FEC packets of the same group find the existing entry instead of adding another.
                for (uint16_t i = 0; i < frame.fecGroupNum; ++i) {
                    if (frame.fecGroups[i].firstSeq == info.firstSeq) {
                        entry = &frame.fecGroups[i];
                        break;
                    }
                }
                if (entry == nullptr) {
                    if (frame.fecGroupNum >= Video_Frame::kMaxGroups) {
                        VRTP_TRACE_ID(VRTP_LOG_ERROR, m_packetId, "err fecGroupNum");
                        return;
                    }
                    JbFecGroup added{};
                    added.used = 1;
                    added.firstSeq = info.firstSeq;
                    added.lastSeq = info.lastSeq;
                    added.mediaNum = info.mediaNum;
                    added.groupNo = info.groupNo;
                    added.fecNum = info.fecNum;
                    added.parityNum = info.parityNum;
                    added.resetFlag = info.resetFlag;
                    added.prevFecNum = info.prevFecNum;
                    added.prevMediaNum = info.prevMediaNum;
                    // Tells a group that begins in this frame from one carried over from an
                    // earlier frame: for a frame starting at 100, a group starting at 100 gives 1
                    // and one starting at 95 gives 0. RersQueryCompleteFrame needs this to pick a
                    // key frame it can start from.
                    added.startsHere = SystemU16Dif(info.firstSeq, frame.firstSeq) >= 0 ? 1 : 0;
                    added.groupIndex = info.groupIndex;
                    frame.fecGroups[frame.fecGroupNum] = added;
                    entry = &frame.fecGroups[frame.fecGroupNum];
                    ++frame.fecGroupNum;
                    // Keep the entries in order of their first sequence number.
                    for (uint16_t i = frame.fecGroupNum - 1; i > 0; --i) {
                        if (SystemU16Dif(frame.fecGroups[i].firstSeq, frame.fecGroups[i - 1].firstSeq) >= 0) {
                            break;
                        }
                        // The new entry moves down one place with each swap, so the pointer has to
                        // follow it; otherwise the counting below would raise another group's
                        // recvNum.
                        std::swap(frame.fecGroups[i], frame.fecGroups[i - 1]);
                        entry = &frame.fecGroups[i - 1];
                    }
                }
            }
        } else if (frame.fecGroupNum > 0 && frame.fecGroups[0].used != 0) {
            for (uint16_t i = 0; i < frame.fecGroupNum; ++i) {
                JbFecGroup &group = frame.fecGroups[i];
                if (SeqIn(seq, group.firstSeq, group.lastSeq)) {
                    entry = &group;
                    info.firstSeq = group.firstSeq;
                    info.lastSeq = group.lastSeq;
                    info.mediaNum = group.mediaNum;
                    info.groupNo = group.groupNo;
                    info.fecNum = group.fecNum;
                    info.parityNum = group.parityNum;
                    info.resetFlag = group.resetFlag;
                    info.groupIndex = group.groupIndex;
                    info.valid = 1;
                    break;
                }
            }
        }
        const bool inFrame = SeqIn(seq, frame.firstSeq, frame.lastSeq);
        if (entry != nullptr && inFrame) {
            // The first count is taken from the store, which picks up media packets that came
            // before any FEC packet had described the group. After that each packet adds one. The
            // count belongs to this frame's entry, so a group spanning two frames is counted
            // separately in each.
            if (entry->recvNum != 0) {
                ++entry->recvNum;
            } else {
                entry->recvNum = CountStoredInRange(entry->firstSeq, entry->lastSeq);
            }
        }
        // Any mediaNum packets of the group are enough, whichever kind they are: for 10 media
        // packets, 8 media and 2 FEC packets satisfy it. A mediaNum of 0 is excluded, as it would
        // be met at once.
        if (inFrame && info.canRecoverFrame == 0 && info.valid != 0 && entry != nullptr && entry->mediaNum != 0 &&
            entry->recvNum >= entry->mediaNum) {
            info.canRecoverFrame = 1;
            break;
        }
    }
    m_maxFecGroupFrames = std::max(m_maxFecGroupFrames, covered);
}

// Picks the group the decoder should work on next. While waiting for a key frame nothing is
// chosen. After that the expected group is tried first (mode 0), and a start from the latest
// suitable key frame (mode 1) only if mode 0 has nothing to offer.
void JitterBuffer::RersQueryCanRecoverFrame(FecInfo &info, Deferred &deferred)
{
    info.canRecoverFrame = 0;
    if (m_waitingForKey != 0) {
        if (!RersFindKeyFrame(deferred)) {
            return;
        }
        m_waitingForKey = 0;
    }
    JbFecGroup choice{};
    // The query returns true for "nothing chosen", so one false result is enough to go on with
    // `choice` filled in or left empty.
    if (RersQueryCompleteFrame(choice, 0) && RersQueryCompleteFrame(choice, 1)) {
        return;
    }
    if (m_lastGroupNo == 0xFFFF) {
        m_lastGroupNo = static_cast<uint16_t>(choice.groupNo);
    } else {
        // An older choice is refused once, yet its number is stored, so the same group passes next
        // time. With 10 stored, choice 7 has distance -3 and returns; when 7 is chosen again the
        // distance is 0 and it goes ahead.
        const bool older = GroupDistance(choice.groupNo, m_lastGroupNo) < 0;
        m_lastGroupNo = static_cast<uint16_t>(choice.groupNo);
        if (older) {
            return;
        }
    }
    info.canRecoverFrame = 1;
    CopyChoice(choice, info);
    info.parityNum = choice.fecNum;
}

// Looks for a frame of type 1 whose first group has enough packets, and sets the RERS time mark to
// it. The very first one is taken whatever its timestamp; later ones must not lie before the mark,
// so that recovery does not go back in time.
bool JitterBuffer::RersFindKeyFrame(Deferred &deferred)
{
    const int64_t now = NowMs();
    bool asked = false;
    for (Video_Frame &frame : m_frames) {
        const JbFecGroup &first = frame.fecGroups[0];
        if (frame.info.frameType == 1 && frame.fecGroupNum > 0 && first.mediaNum != 0 &&
            first.recvNum >= first.mediaNum) {
            if (m_keyFound == 0) {
                m_keyFound = 1;
                m_fecTs = frame.info.timestamp;
                return true;
            }
            if (SystemU32Dif(frame.info.timestamp, m_fecTs) >= 0) {
                m_fecTs = frame.info.timestamp;
                return true;
            }
        }
        // One request per packet is enough: the stream's request path
        // de-duplicates them anyway.
        if (m_keyFound == 0 && !asked && now - static_cast<int64_t>(m_firstPacketTime) > kKeyWaitMs) {
            asked = true;
            ++deferred.keyRequests;
        }
    }
    return false;
}

// Estimates how many groups have come since this frame by assuming that later frames hold as many
// groups as it does: 2 groups and 3 later frames give 2 * 3 + 1 = 7. The iterator must point at a
// frame, since for end() the distance minus one would wrap.
uint32_t JitterBuffer::GroupsSince(FrameIt frame)
{
    const uint32_t after = static_cast<uint32_t>(std::distance(frame, m_frames.end())) - 1;
    return frame->fecGroupNum * after + 1;
}

// Returns false when the caller should go on with `choice`, and true when there is nothing to do
// now. That includes the judgement kNone, which returns false without moving the expected group
// number.
bool JitterBuffer::RersQueryCompleteFrame(JbFecGroup &choice, uint32_t mode)
{
    FrameIt start = m_frames.end();
    if (mode == 0) {
        for (auto it = m_frames.begin(); it != m_frames.end() && start == m_frames.end(); ++it) {
            const uint16_t n = std::min<uint16_t>(it->fecGroupNum, kRersScanGroups);
            for (uint16_t i = 0; i < n; ++i) {
                if (GroupDistance(it->fecGroups[i].groupNo, m_expectedGroupNo) == 0) {
                    start = it;
                    break;
                }
            }
        }
        // The frame holding the expected group may lie before the time mark. Such frames are
        // already dealt with, so the start moves on to the first frame at or after it, or to the
        // end, which means nothing to do.
        while (start != m_frames.end() && SystemU32Dif(start->info.timestamp, m_fecTs) < 0) {
            ++start;
        }
    } else {
        if (m_frames.empty()) {
            return true;
        }
        // There is no break, so the last match wins and recovery restarts at the newest key frame
        // whose first group begins in it. A group carried over from an earlier frame would need
        // packets from before the restart. With no such frame the oldest one is used.
        for (auto it = m_frames.begin(); it != m_frames.end(); ++it) {
            if (it->info.frameType == 1 && it->fecGroupNum > 0 && it->fecGroups[0].startsHere != 0) {
                start = it;
            }
        }
        if (start == m_frames.end()) {
            start = m_frames.begin();
        }
    }
    if (start == m_frames.end()) {
        return true;
    }
    const RersJudgement judgement = RersJudgeGroup(start, choice);
    if (judgement == RersJudgement::kRecover) {
        // Moves on only after a group was chosen, and wraps with the group counter: 4094 is
        // followed by 0.
        m_expectedGroupNo = static_cast<uint16_t>((m_expectedGroupNo + 1) % kGroupModulo);
        VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId, "next frameNum to to %d", m_expectedGroupNo);
        return false;
    }
    return judgement == RersJudgement::kWait;
}

// Completeness can be judged only for the frame directly behind the last output, because otherwise
// packets lost at its front would go unseen. FEC packets are skipped, media packets must follow
// one another without a gap, and the last one must carry the marker, which shows that nothing is
// missing at the tail.
bool JitterBuffer::WholeFrameArrived(const Video_Frame &frame)
{
    if (m_lastOutSeq == -1 || frame.firstSeq != static_cast<uint16_t>(m_lastOutSeq + 1)) {
        return false;
    }
    CriticalSectionScoped packets(m_packetLock);
    uint16_t expected = frame.firstSeq;
    bool marker = false;
    for (PacketWrapper *wrapper : m_packets) {
        const RtpPacket &packet = *wrapper->m_buffer;
        if (!SeqIn(packet.sequenceNumber, frame.firstSeq, frame.lastSeq) || packet.isFec != 0) {
            continue;
        }
        if (packet.sequenceNumber != expected) {
            return false;
        }
        marker = packet.marker != 0;
        expected = static_cast<uint16_t>(expected + 1);
    }
    return marker;
}

// Compares the frame's groups with the expected number: kRecover means `choice` can be solved,
// kWait that more packets may help, and kNone that waiting for the expected group is pointless
// here.
JitterBuffer::RersJudgement JitterBuffer::RersJudgeGroup(FrameIt frame, JbFecGroup &choice)
{
    const uint16_t count = std::min<uint16_t>(frame->fecGroupNum, kRersScanGroups);
    // A key frame does not need what came before it, so the expected number jumps to its first
    // group and missing groups in front of it are given up.
    if (frame->info.frameType == 1 && count > 0 && GroupsSince(frame) > 0 &&
        SystemU32Dif(frame->info.timestamp, m_fecTs) >= 0 &&
        GroupDistance(frame->fecGroups[0].groupNo, m_expectedGroupNo) > 0) {
        m_expectedGroupNo = static_cast<uint16_t>(frame->fecGroups[0].groupNo);
        VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId, "change frameNum to %d", m_expectedGroupNo);
    }
    bool passedOver = false;
    uint32_t distinct = 0;
    for (uint16_t i = 0; i < count; ++i) {
        const JbFecGroup &group = frame->fecGroups[i];
        // Neighbouring entries with the same group number are one group, and only the first is
        // judged.
        if (i > 0 && group.groupNo == frame->fecGroups[i - 1].groupNo) {
            continue;
        }
        ++distinct;
        const int32_t d = GroupDistance(group.groupNo, m_expectedGroupNo);
        if (d == 0) {
            return RersJudgeFrame(frame, i, choice) ? RersJudgement::kRecover : RersJudgement::kWait;
        }
        // The expected group is absent and this one lies beyond it. Distances above 4088 are
        // groups just behind across the wrap, such as 4094 seen from 0, and fall through as passed
        // over.
        if (d >= 1 && d <= 4088) {
            // A late group still gets time while few groups have followed. A frame with one group
            // waits until six later frames exist, since 1 * 6 + 1 reaches 7.
            if (GroupsSince(frame) < 7) {
                VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId, "frame %d not arrived and not enouth, wait",
                              static_cast<int32_t>(m_expectedGroupNo));
                return RersJudgement::kWait;
            }
            VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId, "there is too much frame after %d, need to fill empty",
                          static_cast<int32_t>(m_expectedGroupNo));
            choice = JbFecGroup{};
            // An empty placeholder that carries just the number before the group found. Adding the
            // modulus first keeps the unsigned subtraction from wrapping: group 0 gives 4094.
            choice.groupNo = (group.groupNo + kGroupModulo - 1) % kGroupModulo;
            return RersJudgement::kNone;
        }
        passedOver = true;
    }
    if (distinct < frame->fecGroupNum && !passedOver && WholeFrameArrived(*frame)) {
        m_fecTs = frame->info.timestamp;
        VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId, "uitsRERSreturn %u", m_fecTs);
        return RersJudgement::kWait;
    }
    return RersJudgement::kNone;
}

// Counts afresh from the stored packets instead of using recvNum, because the decision needs media
// and FEC packets apart. The marker is read from the last media position: first sequence 100 with
// 10 media packets means packet 109.
void JitterBuffer::RersCountGroup(const JbFecGroup &group, uint32_t &media, uint32_t &fec, bool &marker)
{
    CriticalSectionScoped packets(m_packetLock);
    media = 0;
    fec = 0;
    marker = false;
    for (PacketWrapper *wrapper : m_packets) {
        const RtpPacket &packet = *wrapper->m_buffer;
        if (!SeqIn(packet.sequenceNumber, group.firstSeq, group.lastSeq)) {
            continue;
        }
        if (packet.isFec != 0) {
            ++fec;
        } else {
            ++media;
            if (static_cast<uint32_t>(SystemU16Dif(packet.sequenceNumber, group.firstSeq)) + 1 == group.mediaNum) {
                marker = packet.marker != 0;
            }
        }
    }
}

// Decides whether the group can be solved, alone or together with a following one. `choice` is
// written only on success, so the caller's value survives a refusal.
bool JitterBuffer::RersJudgeFrame(FrameIt frame, uint32_t entry, JbFecGroup &choice)
{
    const JbFecGroup &group = frame->fecGroups[entry];
    uint32_t media = 0;
    uint32_t fec = 0;
    bool marker = false;
    RersCountGroup(group, media, fec, marker);
    // All media packets of the group are there and the frame is next in line for output, so the
    // time mark can advance without any repair.
    if (m_lastOutSeq != -1 && frame->firstSeq == static_cast<uint16_t>(m_lastOutSeq + 1) &&
        media == group.mediaNum && SystemU32Dif(frame->info.timestamp, m_fecTs) > 0) {
        m_fecTs = frame->info.timestamp;
        VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId, "uitsRERSreturn %u", m_fecTs);
    }
    // The first argument is 24 less the number of missing media packets: 8 of 10 received gives 8
    // + 24 - 10 = 22. The min stops the unsigned value from wrapping when more than 24 are
    // missing, and gives 0 instead.
    bool ok = m_fec->CanRecover(media + 24 - std::min<uint32_t>(group.mediaNum, media + 24), fec);
    if (!ok) {
        // The group may be solved together with the one or two after it.
        const JbFecGroup *second = nullptr;
        const JbFecGroup *third = nullptr;
        const uint16_t count = std::min<uint16_t>(frame->fecGroupNum, kRersScanGroups);
        if (entry + 1 < count) {
            second = &frame->fecGroups[entry + 1];
            third = entry + 2 < count ? &frame->fecGroups[entry + 2] : nullptr;
        } else {
            auto next = std::next(frame);
            // The first group of the next frame qualifies only if that frame starts at most 11
            // sequence numbers after this one ends; a wider gap points to a lost frame or lost
            // groups in between.
            if (next != m_frames.end() && next->fecGroupNum > 0 &&
                SystemU16Dif(next->firstSeq, frame->lastSeq) <= 11) {
                second = &next->fecGroups[0];
                auto after = std::next(next);
                third = after != m_frames.end() && after->fecGroupNum > 0 ? &after->fecGroups[0] : nullptr;
            }
        }
        if (second != nullptr) {
            uint32_t media2 = 0;
            uint32_t fec2 = 0;
            bool marker2 = false;
            RersCountGroup(*second, media2, fec2, marker2);
            const uint32_t index = entry + 1 < count ? entry + 1 : 0;
            // Two groups are pooled: with 10 media packets each, 7 + 2 received of the first and
            // 10 + 2 of the second make 21, which covers the 20 needed although the first group
            // alone falls short.
            if (media + fec + media2 + fec2 >= group.mediaNum + second->mediaNum) {
                VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId, "Canrecover2 group:%d", static_cast<int32_t>(index));
                ok = true;
            } else if (third != nullptr) {
                uint32_t media3 = 0;
                uint32_t fec3 = 0;
                bool marker3 = false;
                RersCountGroup(*third, media3, fec3, marker3);
                if (media + fec + media2 + fec2 + media3 + fec3 >
                    group.mediaNum + second->mediaNum + third->mediaNum + 1) {
                    VRTP_TRACE_ID(VRTP_LOG_INFO, m_packetId, "Canrecover3 group:%d", static_cast<int32_t>(index + 1));
                }
            }
        }
    }
    if (ok) {
        choice = group;
    }
    return ok;
}

}  // namespace vrtp
