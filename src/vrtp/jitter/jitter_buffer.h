// The receive side's jitter buffer: received RTP packets in sequence order
// grouped into frames by timestamp, FEC recovery scheduling, frame building
// through the frame builder, output paced by the estimated jitter and frame
// rate, key-frame requests, the NACK list and receive statistics.
//
// Three threads use one buffer: the receive thread (InputPacket), the
// stream's process thread (ProcessEvent, GetLostPacketSn, GetMarkLtrf) and
// the decoding thread (GetFrame). Every entry takes the frame-list lock for
// its whole run and the packet-list lock inside it where the packet list is
// walked (always in this order), so counters, markers and estimator results
// are never touched by two threads at once. The callbacks (key-frame
// requests, frame and packet output) run after the locks are released.
#ifndef DODADA_VRTP_JITTER_BUFFER_H
#define DODADA_VRTP_JITTER_BUFFER_H

#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <utility>
#include <vector>

#include "vrtp/packet/buffer_pool.h"
#include "vrtp/base/critical_section.h"
#include "vrtp/fec/fec_dec_base.h"
#include "vrtp/frame/frame_build.h"
#include "vrtp/jitter/jb_event_callback.h"
#include "vrtp/jitter/jitter_estimate.h"
#include "vrtp/packet/rtp_receiver.h"
#include "vrtp/frame/stream_recv_frame_statistic.h"
#include "vrtp/jitter/stream_recv_pkt_statistic.h"
#include "vrtp/interface/vrtp_interface.h"

namespace vrtp {

// Output policies of VrtpJitterBufferParams.
enum JbPolicy : uint32_t {
    JB_POLICY_FRAME_PUSH = 0,   // built frames through OutputFrame when their time has come
    JB_POLICY_FRAME_PACKETS = 1, // a built frame's packets, renumbered, through OutputPacket
    JB_POLICY_PACKETS = 2,      // contiguous packets, renumbered, through OutputPacket
    JB_POLICY_PULL = 3,         // GetFrame
};

// One RERS/Sec3 group as a frame sees it.
struct JbFecGroup {
    uint32_t used;
    uint16_t firstSeq;
    uint16_t lastSeq;
    uint32_t mediaNum;
    uint32_t recvNum;  // packets received so far in the group's range
    uint32_t groupNo;
    uint32_t fecNum;
    uint32_t parityNum;  // Sec3: parity symbols of the group
    uint8_t resetFlag;
    uint8_t prevFecNum;
    uint8_t prevMediaNum;
    uint8_t startsHere;  // firstSeq is not before the frame's first sequence number
    uint8_t groupIndex;
};

// One timestamp.
struct Video_Frame {
    static constexpr uint16_t kGroupRoom = 50;
    static constexpr uint16_t kMaxGroups = 49;

    VrtpFrameInfo info;
    JbFecGroup fecGroups[kGroupRoom];
    uint16_t firstSeq;
    uint16_t lastSeq;
    uint32_t packets;
    uint32_t complete;
    uint32_t built;
    uint64_t buildTime;
    uint32_t output;
    uint32_t onlyParamSet;
    uint8_t layerId;
    uint16_t fecGroupNum;
};

// What the output interval depends on.
struct JbPaceInput {
    uint32_t frameRate;    // frames per second, 0 while unknown
    uint32_t tenSecRate;   // 10-second average frame rate, 0 while unknown
    uint32_t okNum;        // complete frames waiting for output
    uint32_t jitter;       // effective jitter, ms
    uint32_t maxJitter;    // cap of the jitter in the protected-frame count, ms
    uint8_t dataChannel;
    uint8_t lastOkQuick;   // the previous complete output was quick
    uint8_t outputStarted;
    uint32_t lastOutTs;
    uint32_t timestamp;    // the candidate's
};

struct JbPaceResult {
    int32_t interval;  // ms before smoothing
    uint32_t protect;  // frames the jitter covers (P)
    uint32_t quick;
    bool higherRule;
    bool farBehind;  // more than kFarBehindMs of frames beyond P wait: out at once
};

// Complete frames waiting beyond those the jitter covers, in ms of the
// frame rate, from which the buffer no longer paces them: the receiver fell
// behind (it was stopped, or a queue delivered seconds of frames at once)
// and the decoder takes them as fast as it decodes, the renderer keeping
// the newest, until a second's worth is left for the higher rate rule.
constexpr uint32_t kFarBehindMs = 1000;

// The output interval of the next complete frame: the higher rate rule when
// more complete frames wait than the jitter covers, else the lower rule.
JbPaceResult JbOutputInterval(const JbPaceInput &input);

class JitterBuffer {
public:
    static constexpr uint32_t kMaxFrames = 100;
    // No frame out for this long while packets keep arriving: the output
    // state is stuck (one packet far ahead moved it past every real one),
    // and the buffer starts afresh and asks for a key frame.
    static constexpr uint64_t kStallReinitMs = 3000;
    // A process step this long after the previous one: the receiver itself
    // was not running, and that time does not count towards the restart.
    static constexpr uint64_t kSuspendedMs = 1000;
    static constexpr int32_t kNackSpan = 450;
    static constexpr int32_t kNackSpanDataChannel = 1000;
    static constexpr uint32_t kMaxNackList = 1000;
    // A step of more than this in media time between two frames (frames
    // lost whole) restarts the frame-rate window without a sample.
    static constexpr uint32_t kFrameGapMs = 1000;

    explicit JitterBuffer(const VrtpPacketId &packetId);
    ~JitterBuffer();
    JitterBuffer(const JitterBuffer &) = delete;
    JitterBuffer &operator=(const JitterBuffer &) = delete;

    // Collaborators, not owned.
    void RegisterFec(FecDecBase *fec);
    void RegisterRtpReceiver(RtpReceiver *receiver);
    void RegisterDataOutputCallback(StreamOutputCallback *callback);
    void RegisterJbEventCallback(JbEventProcessCallback *callback);

    int32_t SetCodecParams(const VrtpCodecParams &params);
    int32_t SetErrorCorrectionParams(const VrtpErrorCorrectionParams &params);
    int32_t SetParams(const VrtpJitterBufferParams &params);
    void EnableReferenceExt(int32_t enable);
    void LtrEnableRefExt(int32_t enable);
    void SetDataChannel(bool dataChannel);

    // Receive thread: the buffer takes its own reference. 0 or negative.
    int32_t InputPacket(PacketWrapper *wrapper);

    // Process thread.
    void ProcessEvent();
    // 0 with the missing numbers appended, or -1 (span too long: the stream
    // asks for a key frame).
    int32_t GetLostPacketSn(std::vector<uint16_t> &lost);
    uint32_t GetMarkLtrf();

    // Decoding thread: 1 with a frame, 0 with none, -1 when the policy is
    // not 3, -2 when the build failed. The frame's buffer is new[] when
    // frame.data is null (the caller delete[]s it).
    int32_t GetFrame(VrtpFrameInfo &frame);

    void ReinitJb();
    void GetStreamRecvStatistics(StreamRecvPktStatistic &pkt, StreamRecvFrameStatistic &frame);

    // Read-outs for the stream and tests (under the locks).
    uint32_t StoredPackets();
    uint32_t StoredFrames();
    uint32_t EffectiveJitter();
    uint32_t FrameRate();
    uint32_t OkNum();
    uint32_t RecoveredPackets();  // rebuilt by FEC since the start or reinit

private:
    using PacketIt = std::list<PacketWrapper *>::iterator;
    using FrameIt = std::list<Video_Frame>::iterator;

    // Work done after the locks are released.
    struct Deferred {
        StreamOutputCallback *output = nullptr;  // taken under the lock
        JbEventProcessCallback *event = nullptr;
        uint32_t keyRequests = 0;
        std::vector<std::pair<VrtpFrameInfo, uint8_t *>> frames;  // policy 0; buffer owned here
        std::vector<RtpPacket *> packets;                         // policies 1 and 2
    };
    void Deliver(Deferred &deferred);

    // Lists.
    int32_t UpdateJBList(PacketWrapper *wrapper, bool repaired, bool &stored);
    void PlacePacket(PacketWrapper *wrapper);
    void PlaceFrame(const RtpPacket &packet, uint64_t now);
    // Counts a new frame; the frame rate from windows of media time.
    void UpdateFrameRate(uint8_t layerId, uint32_t timestamp, uint64_t now);
    FrameIt FindFrame(uint32_t timestamp);
    void CollectRun(uint32_t timestamp, FramePacketList &run, PacketIt &after);
    void UpdateNetworkJitter(const RtpPacket &packet);
    void ReinitLocked();
    void CleanInvalidPacket();
    void DeleteHistoryFrame();
    uint32_t KeepFrames() const;
    void RecordStatistics(uint64_t now);

    // Building.
    FrameCompleteType CheckComplete(const FramePacketList &run, PacketIt after, bool checkReference);
    bool FrameCompleteByTs(uint32_t timestamp, bool checkReference);
    bool FindBuildStart(PacketIt &start);
    bool BuildFrame(bool force, uint32_t target);
    void UpdateBuildJitter(uint32_t timestamp, uint64_t now);
    bool TryBuildFrame();
    bool ForceBuildTo(uint32_t target);
    // Whether frames may be skipped to reach a frame whose newest packet
    // arrived at newestArrival: the output starved 100 ms, or that packet
    // is older than max(1.5 x build jitter, 100) ms.
    bool ForceAllowed(uint64_t now, int64_t newestArrival) const;
    // The next frame to build misses packets (a sequence gap after the last
    // built packet, or a hole in its own) while the frame built before it
    // was complete: the chain is whole, so the frame is worth waiting for.
    bool NextFrameStillMissingPackets();
    bool FrameForceOut4KeyOrUseLtrf();
    bool FrameForceOut4Structure();

    // Output.
    FrameIt GetOutputFrame();
    bool CanFrameOut(FrameIt &frame, uint64_t now);
    int32_t SmoothOutInterval(uint64_t now, int32_t interval);
    // A complete frame has waited the effective jitter since it was built:
    // it goes even when the output interval has not passed. The interval
    // alone keeps any delay a late frame once set (a complete frame never
    // goes sooner than a frame's spacing after the one before, so the
    // frames after a late one wait for it), up to a whole frame's spacing
    // on a link without jitter; past the jitter no wait protects against
    // anything.
    bool WaitedOutJitter(const Video_Frame &frame, uint64_t now) const;
    bool CanOkFrameOut(Video_Frame &frame, int32_t interval, uint32_t quick, uint64_t now);
    // The frame that went out, or end() when none did.
    FrameIt FrameContinuousOutput(uint64_t now, Deferred &deferred);
    void OutputPacketCopy(const RtpPacket &packet, Deferred &deferred);
    void OutputFramePackets(const Video_Frame &frame, Deferred &deferred);
    void PacketContinuousOutput(uint64_t now, Deferred &deferred);
    void KeyFrameResync();

    // FEC recovery scheduling.
    int32_t FecDecProcess(PacketWrapper *wrapper, Deferred &deferred);
    void UpdateFrameFecInfo(FecInfo &info, uint16_t seq, uint32_t timestamp);
    uint32_t CountStoredInRange(uint16_t first, uint16_t last);
    void RersQueryCanRecoverFrame(FecInfo &info, Deferred &deferred);
    bool RersFindKeyFrame(Deferred &deferred);
    // true: wait.
    enum class RersJudgement { kRecover, kWait, kNone };
    // true: wait.
    bool RersQueryCompleteFrame(JbFecGroup &choice, uint32_t mode);
    RersJudgement RersJudgeGroup(FrameIt frame, JbFecGroup &choice);
    bool RersJudgeFrame(FrameIt frame, uint32_t entry, JbFecGroup &choice);
    void RersCountGroup(const JbFecGroup &group, uint32_t &media, uint32_t &fec, bool &marker);
    uint32_t GroupsSince(FrameIt frame);
    bool WholeFrameArrived(const Video_Frame &frame);

    VrtpPacketId m_packetId;
    FecDecBase *m_fec = nullptr;
    RtpReceiver *m_rtpReceiver = nullptr;
    StreamOutputCallback *m_output = nullptr;
    JbEventProcessCallback *m_event = nullptr;
    std::unique_ptr<JitterEstimate> m_jitterEstimate;
    std::unique_ptr<BuildIntervalEstimate> m_buildIntervalEstimate;
    std::unique_ptr<FrameBuild> m_frameBuild;

    CriticalSection m_frameLock;
    CriticalSection m_packetLock;
    std::list<PacketWrapper *> m_packets;
    std::list<Video_Frame> m_frames;

    uint32_t m_policy = JB_POLICY_FRAME_PACKETS;
    uint8_t m_dataChannel = 0;
    uint32_t m_maxJitter = 2000;

    uint32_t m_framesNotOut = 0;
    uint32_t m_okNum = 0;
    uint32_t m_buildNum = 0;
    uint32_t m_lastOutTs = 0;
    uint32_t m_maxFecGroupFrames = 0;

    bool m_jitterPairSet = false;
    uint32_t m_prevSendMs = 0;
    uint64_t m_prevArrivalMs = 0;
    int32_t m_relativeDelay = 0;

    uint64_t m_lastOutputTime = 0;
    bool m_canOutStarted = false;
    uint32_t m_effectiveJitter = 0;
    uint32_t m_curNetJitter = 0;
    uint32_t m_quick = 0;
    uint8_t m_firstOkOutput = 0;
    uint8_t m_lastOkQuick = 0;
    uint64_t m_lastQuickTime = 0;

    uint32_t m_lastBuiltTs = 0;
    uint32_t m_lastCompleteBuiltTs = 0;
    uint32_t m_prevBuildComplete = 1;
    int32_t m_lastBuiltSeq = -1;
    uint32_t m_curBuildJitter = 0;
    uint64_t m_lastCompleteBuildTime = 0;
    bool m_completeBuildSeen = false;
    int32_t m_lastOutSeq = -1;

    uint64_t m_lastContinuousOutTime = 0;
    uint64_t m_lastCompleteOutTime = 0;

    uint32_t m_frameRate = 0;
    uint32_t m_tenSecRate = 0;
    uint32_t m_tenSecCount = 0;
    uint32_t m_tenSecSum = 0;
    uint64_t m_tenSecStart = 0;
    uint32_t m_windowFrames = 0;
    bool m_windowStarted = false;
    uint32_t m_windowStartTs = 0;  // RTP timestamp the frame-rate window starts at
    uint32_t m_newestFrameTs = 0;  // the newest frame's RTP timestamp
    std::list<uint32_t> m_windowFrameSamples;
    std::list<uint32_t> m_windowLengthSamples;

    uint64_t m_lastProcessTime = 0;
    uint16_t m_outSeq = 0;
    uint8_t m_refExtParams = 0;
    uint8_t m_enableE2EE = 0;
    uint8_t m_refExtPackets = 0;
    uint32_t m_codecType = 0;
    uint32_t m_fecType = 0;

    uint32_t m_started = 0;
    uint32_t m_fecTs = 0;
    uint16_t m_expectedGroupNo = 1;
    uint16_t m_lastGroupNo = 0xFFFF;
    uint32_t m_keyFound = 0;
    uint64_t m_firstPacketTime = 0;
    uint32_t m_waitingForKey = 1;
    uint32_t m_lastMarkLtrfTs = 0;

    std::deque<std::pair<uint64_t, int32_t>> m_outIntervals;
    int64_t m_outIntervalSum = 0;
    uint64_t m_lastManyMissingWarn = 0;
    uint64_t m_lastNoContinueWarn = 0;
    uint64_t m_lastInputTime = 0;
    uint64_t m_lastStatTime = 0;

    // Statistics.
    uint32_t m_recvFrames[4] = {};
    uint32_t m_recvFramesTotal = 0;
    uint32_t m_outFrames[4] = {};
    uint32_t m_outFramesTotal = 0;
    uint32_t m_buildingTs = 0;
    uint32_t m_buildResult = FRAME_CHECK_UNAVAILABLE;
    uint32_t m_normalPackets = 0;
    uint32_t m_recoveredPackets = 0;
    uint32_t m_mediaPackets = 0;
    uint32_t m_fecPackets = 0;
    uint32_t m_recoveredTotal = 0;
    uint64_t m_gapBuckets[4] = {};
    uint64_t m_gapTotal = 0;
    uint32_t m_gapCount = 0;
    uint64_t m_noPacketTotal = 0;
    uint32_t m_noPacketCount = 0;
    uint32_t m_fecPercent = 0;
    uint32_t m_recoverPercent = 0;
    uint32_t m_failedBuilds = 0;
    uint32_t m_forcedKeyBuilds = 0;
    uint32_t m_forcedStructureBuilds = 0;
    uint64_t m_aveFrameDelay = 0;
    uint64_t m_frameDelaySum = 0;
    uint32_t m_frameDelayCount = 0;
};

}  // namespace vrtp

#endif
