// Long-term reference control of the software H.264 encoder: decides per
// frame whether to mark it as a long-term reference and whether (and from
// which picture order count) to predict it from one, from a list of the last
// 14 marked frames, the receiver's acknowledgments, the round-trip time and
// a few timers; falls back to a key-frame request when no usable reference
// is left. The per-frame calls run on the encoding thread; SetLtrfInfo runs
// on the channel's thread, so every field it touches is an atomic scalar.
#ifndef DODADA_VIDEO_ENGINE_CODING_CODECS_H264_H264_LTR_CONTROL_H
#define DODADA_VIDEO_ENGINE_CODING_CODECS_H264_H264_LTR_CONTROL_H

#include <stdint.h>

#include <atomic>

namespace vme_engine {

struct LtrDecision {
    int32_t markLtrf = 0;
    int32_t useLtrf = 0;
    int32_t pocTemp = -1;
    int32_t findRefPoc = 0;
};

class H264LtrControl {
public:
    static constexpr int kListSize = 14;

    H264LtrControl();

    // The state after the codec is (re)created: empty list, clocks at now,
    // the receiver's permission on.
    void Reset();

    // The decision before a frame. needIdr is the encoder's key-frame
    // request; the decision may raise it. temporalLayers: the codec's
    // temporal layer count (0 for one layer).
    LtrDecision MarkOrUseLtrf(bool isForceIdr, std::atomic<uint32_t> &needIdr, uint32_t temporalLayers);
    // After a delivered frame: enters a marked frame into the list (a key
    // frame restarts it). Returns the encoded image's marked flag.
    uint32_t UpdateLtrfList(bool enabled, bool isMarkLtr, int32_t ltrfPoc, uint32_t frameTs, bool keyFrame);
    // Receiver feedback for the frame with RTP timestamp markFrameTs (0:
    // none); markInterval receives the current marking interval.
    void SetLtrfInfo(uint32_t markFrameTs, uint32_t rtt, uint32_t ltrfUse, uint16_t &markInterval);

    // Frame counting of the encoding thread.
    void RestartFrameCount() { m_frameNum = 0; }
    void AdvanceFrameCount() { ++m_frameNum; }
    void AdvanceUseCount() { ++m_useLtrNum; }
    void NoteKeyFrameTime(int64_t nowMs) { m_lastIdrTime = nowMs; }

    // The time between marks from the unacknowledged count and the RTT.
    uint32_t CalMarkInterval();

    // Read-outs for tests and traces.
    int32_t AckState(int index) const { return m_ltrfAckState[index].load(); }
    uint32_t FrameTs(int index) const { return m_ltrfFrameTs[index].load(); }
    int32_t Poc(int index) const { return m_ltrfPoc[index].load(); }
    int32_t CurrentRefPoc() const { return m_currentRefPoc.load(); }
    int32_t NewestMarkPoc() const { return m_newMarkLtrfPoc.load(); }
    uint32_t MarkInterval() const { return m_markInterval.load(); }
    uint32_t Rtt() const { return m_rtt.load(); }
    int64_t RecvRpsiTime() const { return m_recvRpsiTime.load(); }
    uint32_t MarkNotAckNum() const;

private:
    void EnableMarkOrUseLtr(LtrDecision &d, int64_t now, uint32_t temporalLayers);
    void FindRefPoc(LtrDecision &d, int64_t now, std::atomic<uint32_t> &needIdr);
    bool IsBaseLayer(uint32_t temporalLayers) const;

    std::atomic<int32_t> m_ltrfAckState[kListSize];
    std::atomic<uint32_t> m_ltrfFrameTs[kListSize];
    std::atomic<int32_t> m_ltrfPoc[kListSize];
    std::atomic<int32_t> m_newMarkLtrfPoc{-1};
    std::atomic<int32_t> m_currentRefPoc{-1};
    std::atomic<uint32_t> m_markInterval{0};
    uint32_t m_lastMarkInterval = 0;
    std::atomic<uint32_t> m_rtt{0};
    std::atomic<uint8_t> m_useLtrf{0};
    std::atomic<int64_t> m_recvRpsiTime{0};
    std::atomic<int64_t> m_recvDifRpsiTime{0};
    int64_t m_lastMarkLtrfTime = 0;
    int64_t m_lastIdrTime = 0;
    int64_t m_lastUseLtrfTime = 0;
    uint32_t m_useLtrNum = 0;
    uint32_t m_frameNum = 0;
};

}  // namespace vme_engine

#endif
