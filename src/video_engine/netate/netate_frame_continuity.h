// Decodability of a complete frame given what was output before: the
// frame-number chain (H.264 frame_num with its reordering step, H.265 picture
// order count under the stream's prediction pattern) and the sequence-number
// chain. The jitter buffer owns the state and updates it as frames go out.
#ifndef DODADA_VIDEO_ENGINE_NETATE_NETATE_FRAME_CONTINUITY_H
#define DODADA_VIDEO_ENGINE_NETATE_NETATE_FRAME_CONTINUITY_H

#include <stdint.h>

namespace vme_v_netate {

// Timestamp distance (90 kHz, about half a second) after which a long
// sequence gap breaks a frame-number chain.
constexpr int32_t kNetateContinuityTicks = 45090;

struct NetATEContinuityState {
    int32_t lastOutSeqNum;     // -1 until a frame went out
    int32_t lastFrameNum;      // frame number of the last output frame, -1 unknown
    uint32_t lastOutTimeStamp;
    int32_t log2MaxFrameNum;   // from the decoder with each size query; <= 0 unknown
    int32_t h265Mode;          // H.265 prediction pattern: 0 IPPP, 1 and 2 with non-reference frames
    uint32_t h265MaxFrameNum;  // 0 until an SPS was seen
    int32_t lastFrameType;     // type of the last output frame
    int32_t keyFrameFailed;    // the last key frame went out failed
};

// Nothing output yet: sequence and frame-number chains unknown.
void NetATE_ContinuityReset(NetATEContinuityState *state);

// a - b on a circle of modulus maxFrameNum (65536 when 0), folded back when
// the distance exceeds 80 % of the circle.
int32_t NetATE_CircFrameDiff(uint32_t a, uint32_t b, uint32_t maxFrameNum);

// 1 when nothing went out yet or firstSeq directly follows the last output
// packet.
int32_t NetATE_SeqContinuous(const NetATEContinuityState &state, uint16_t firstSeq);

struct NetATEFrameSpan {
    int32_t frameType;    // 3 key, 6 reference, 4 non-reference
    int32_t hasSliceInfo;
    uint16_t span;        // last - first sequence number
    uint16_t firstSeq;
    uint32_t count;       // packets of the frame
    int32_t frameNum;     // -1 unknown
    int32_t step;         // reordering step (H.264)
    uint32_t timeStamp;
};

// H.264: 1 when the frame may be decoded after what went out; standAlone:
// the frame was judged whole on its own (returned when the chains cannot
// tell).
int32_t IsH264ContinueAndCompleteFrame(const NetATEContinuityState &state, const NetATEFrameSpan &frame,
                                       int32_t standAlone);
// 1 when frameNum follows lastFrameNum: +1, +step+1, or 0 after the mask.
bool NetATE_H264FrameNumFollows(int32_t frameNum, int32_t lastFrameNum, int32_t step, int32_t mask);
// 1 when a non-reference frame numbered frameNum may follow the last output
// frame (number lastFrameNum, type lastFrameType). H.264 numbers a
// non-reference picture one past the previous reference picture
// (PrevRefFrameNum + 1 modulo MaxFrameNum, mask = MaxFrameNum - 1) and a
// run of non-reference pictures shares that number: after a reference or
// key frame the number is lastFrameNum + 1, after a non-reference frame it
// is lastFrameNum; after a frame of unknown type either.
bool NetATE_H264NonRefFollows(int32_t frameNum, int32_t lastFrameNum, int32_t lastFrameType, int32_t mask);
// H.265: the same by the prediction pattern.
int32_t IsH265ContinueAndCompleteFrame(const NetATEContinuityState &state, const NetATEFrameSpan &frame);

}  // namespace vme_v_netate

#endif
