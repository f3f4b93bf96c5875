// Decodability of a complete frame given what was output before.
#include "video_engine/netate/netate_frame_continuity.h"

#include "video_engine/netate/netate_com_func.h"
#include "video_engine/netate/netate_defs.h"

namespace vme_v_netate {

namespace {

// Judges whether a frame can be decoded after the last one that went out. Both codec checks first
// compare the packet count with the sequence span, then use the frame-number chain, with direct
// sequence adjacency as a fallback on some paths. They read the continuity state without changing
// it, so their answers hold only if the caller resets it at the start and updates it after each
// output frame.
constexpr int32_t kTraceModule = 4;
// Frame types of the continuity state.
constexpr int32_t kKeyFrame = 3;
// The checks below also compare frame types with the literals 3, 4 and 6, so these values must
// change together with them.
constexpr int32_t kNonRefFrame = 4;
constexpr int32_t kRefFrame = 6;
constexpr int32_t kLongTermRefFrame = 7;

// Four bits give 15, the highest frame number. Zero stands for an unknown width, and the upper
// limit of 30 keeps the shift within a signed 32-bit value.
int32_t Mask(const NetATEContinuityState &state)
{
    if (state.log2MaxFrameNum <= 0 || state.log2MaxFrameNum > 30) {
        return 0;
    }
    return (1 << state.log2MaxFrameNum) - 1;
}

// Sequence distance from a reference (-1: before sequence 0).
int32_t SeqDistance(uint16_t first, int32_t reference)
{
    return NetATE_SeqDiff(first, static_cast<uint16_t>(reference < 0 ? 65535 : reference));
}

// Both conditions must hold: many packets missed within a short time, or a long pause with few
// packets missed, does not break the chain.
bool LongBreak(const NetATEContinuityState &state, const NetATEFrameSpan &frame, int32_t reference, int32_t limit)
{
    return SeqDistance(frame.firstSeq, reference) > limit &&
           NetATE_TsDiff(frame.timeStamp, state.lastOutTimeStamp) >= kNetateContinuityTicks;
}

}  // namespace

void NetATE_ContinuityReset(NetATEContinuityState *state)
{
    *state = NetATEContinuityState{};
    // Zero is a valid sequence and frame number, so "nothing yet" needs -1 here.
    state->lastOutSeqNum = -1;
    state->lastFrameNum = -1;
}

int32_t NetATE_CircFrameDiff(uint32_t a, uint32_t b, uint32_t maxFrameNum)
{
    const int64_t m = maxFrameNum != 0 ? maxFrameNum : 65536;
    // With modulus 16 the fold is 12: 1 minus 15 is -14 and becomes 2, while 14 minus 2 is exactly
    // 12 and stays. The 64-bit type keeps the subtraction of unsigned inputs from wrapping.
    const int64_t fold = (m * 8) / 10;
    int64_t d = static_cast<int64_t>(a) - static_cast<int64_t>(b);
    if (d > 0 && d > fold) {
        d -= m;
    } else if (d < 0 && d < -fold) {
        d += m;
    }
    return static_cast<int32_t>(d);
}

int32_t NetATE_SeqContinuous(const NetATEContinuityState &state, uint16_t firstSeq)
{
    if (state.lastOutSeqNum < 0) {
        return 1;
    }
    // The cast carries the wrap, so 65535 is followed by 0.
    return firstSeq == static_cast<uint16_t>(state.lastOutSeqNum + 1) ? 1 : 0;
}

bool NetATE_H264FrameNumFollows(int32_t frameNum, int32_t lastFrameNum, int32_t step, int32_t mask)
{
    if (frameNum < 0 || lastFrameNum < 0) {
        return false;
    }
    // The step allows for numbers skipped by reordering. With mask 15, step 1 and last number 14,
    // both 15 and 0 are accepted, the latter because 14 + 1 reaches the mask.
    return frameNum == lastFrameNum + 1 || frameNum == lastFrameNum + step + 1 ||
           (frameNum == 0 && (lastFrameNum == mask || lastFrameNum + step == mask));
}

bool NetATE_H264NonRefFollows(int32_t frameNum, int32_t lastFrameNum, int32_t lastFrameType, int32_t mask)
{
    if (frameNum < 0 || lastFrameNum < 0) {
        return false;
    }
    const bool same = frameNum == lastFrameNum;
    // Masking handles the wrap: with mask 15, number 0 comes after 15.
    const bool next = frameNum == ((lastFrameNum + 1) & mask);
    switch (lastFrameType) {
    case kNonRefFrame:
        return same;
    case kKeyFrame:
    case kRefFrame:
    case kLongTermRefFrame:
        return next;
    default:
        return same || next;
    }
}

int32_t IsH264ContinueAndCompleteFrame(const NetATEContinuityState &state, const NetATEFrameSpan &frame,
                                       int32_t standAlone)
{
    // A span of 4 needs five packets. Widening before the addition keeps a span of 65535 from
    // wrapping to 0.
    const bool contiguous = static_cast<uint32_t>(frame.span) + 1 == frame.count;
    const int32_t mask = Mask(state);
    // Without slice information, or with packets missing, the frame number is not consulted. A
    // whole frame directly after the last output passes if it is a key frame or the number width
    // is known; anything else gets the caller's own verdict.
    if (frame.hasSliceInfo == 0 || !contiguous) {
        if (contiguous && NetATE_SeqContinuous(state, frame.firstSeq) != 0) {
            return (frame.frameType == 3 || state.log2MaxFrameNum > 0) ? 1 : 0;
        }
        return standAlone;
    }
    if (frame.frameType == 3) {
        return 1;
    }
    if (frame.frameType == 4 && state.log2MaxFrameNum > 0) {
        int32_t reference = 65535;
        if (NetATE_H264NonRefFollows(frame.frameNum, state.lastFrameNum, state.lastFrameType, mask)) {
            reference = state.lastOutSeqNum;
        } else if (state.lastOutSeqNum >= 0) {
            return 0;
        }
        // Either closeness in sequence or closeness in time is enough. With mask 15 the sequence
        // limit is 32 packets.
        if (SeqDistance(frame.firstSeq, reference) <= 2 * mask + 2 ||
            NetATE_TsDiff(frame.timeStamp, state.lastOutTimeStamp) < kNetateContinuityTicks) {
            return 1;
        }
        NETATE_TRACE(kTraceModule, 2, 0, "Check continue failure, ts %u, frame num %d, last frame num %d",
                     frame.timeStamp, frame.frameNum, state.lastFrameNum);
        return 0;
    }
    if (state.log2MaxFrameNum <= 0) {
        return 0;
    }
    if (NetATE_H264FrameNumFollows(frame.frameNum, state.lastFrameNum, frame.step, mask)) {
        // Frame numbers repeat after mask + 1 values, so after a long gap a match may be chance,
        // from a later round of the numbering.
        if (LongBreak(state, frame, state.lastOutSeqNum, mask + 1)) {
            NETATE_TRACE(kTraceModule, 2, 0, "Check continue failure, ts %u, frame num %d, last frame num %d",
                         frame.timeStamp, frame.frameNum, state.lastFrameNum);
            return 0;
        }
        return 1;
    }
    // When the number does not follow, direct sequence adjacency still admits the frame, and so
    // does having no earlier output.
    return state.lastOutSeqNum >= 0 ? NetATE_SeqContinuous(state, frame.firstSeq) : 1;
}

int32_t IsH265ContinueAndCompleteFrame(const NetATEContinuityState &state, const NetATEFrameSpan &frame)
{
    const bool contiguous = static_cast<uint32_t>(frame.span) + 1 == frame.count;
    if (!contiguous) {
        return 0;
    }
    const int32_t seqcont = NetATE_SeqContinuous(state, frame.firstSeq);
    if (frame.hasSliceInfo == 0) {
        return seqcont;
    }
    // Key frames pass before the mode and keyFrameFailed tests, so a new key frame can end a run
    // of refusals.
    if (frame.frameType == 3) {
        return 1;
    }
    const bool known = frame.frameNum >= 0 && state.lastFrameNum >= 0;
    const uint32_t m = state.h265MaxFrameNum != 0 ? state.h265MaxFrameNum : 65536;
    // The 0 used for unknown numbers is a placeholder; the function returns before any pattern
    // reads it.
    const int32_t d = known ? NetATE_CircFrameDiff(static_cast<uint32_t>(frame.frameNum),
                                                   static_cast<uint32_t>(state.lastFrameNum), m)
                            : 0;
    const int32_t last = state.lastFrameType;
    if (state.h265Mode < 0 || state.h265Mode > 2 || (state.h265Mode == 2 && state.keyFrameFailed != 0)) {
        return 0;
    }
    if (!known) {
        return 0;  // the pattern needs both frame numbers
    }
    bool decodable = false;
    switch (state.h265Mode) {
    case 0:
        // Needs the exact successor, whatever the frame type: with m = 256, only 0 follows 255.
        decodable = static_cast<uint32_t>(frame.frameNum) == (static_cast<uint32_t>(state.lastFrameNum) + 1) % m;
        break;
    case 1:
        if (frame.frameType == 4) {
            // Two non-reference frames in a row do not fit this pattern, whatever their distance.
            decodable = d < 2 && last != 4;
        } else {
            decodable = d >= 1 && d <= 2;
        }
        break;
    case 2:
        // The allowed distance depends on both types: a reference frame 3 ahead fits after a key
        // or reference frame, but after a non-reference frame the limit is 2. Pairs not listed
        // return 0 at once, without the sequence fallback.
        if (frame.frameType == 6 && (last == 3 || last == 6)) {
            decodable = d >= 1 && d <= 3;
        } else if (frame.frameType == 6 && last == 4) {
            decodable = d >= 1 && d <= 2;
        } else if (frame.frameType == 4 && (last == 3 || last == 6)) {
            decodable = d >= 1 && d <= 2;
        } else if (frame.frameType == 4 && last == 4) {
            decodable = d == 1;
        } else {
            return 0;
        }
        break;
    default:
        return 0;
    }
    // A number outside the pattern is still accepted when the frame's first packet directly
    // follows the last one output.
    return decodable ? 1 : seqcont;
}

}  // namespace vme_v_netate
