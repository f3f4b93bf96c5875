// The receive-side jitter buffer of one network adaptation video channel.
// It takes every received RTP packet of the stream (media and FEC), keeps
// the packets in sequence order in the receive packet pool, groups them
// into frames by timestamp, follows which FEC groups cover which frames,
// measures frame rates and network jitter, decides which frame is complete
// and decodable, builds it as an Annex B byte stream and hands the frames
// out at a paced rate. It owns no thread: the receive thread calls
// Recv_PutPacket, the decoding thread GetFrameSize and GetFrame; both hold
// the buffer's lock (taken before the pool's). Times are ticks of the
// process-wide NetATE tick, in ms.
#ifndef DODADA_VIDEO_ENGINE_NETATE_NETATE_JITTER_BUFFER_H
#define DODADA_VIDEO_ENGINE_NETATE_NETATE_JITTER_BUFFER_H

#include <stdint.h>

#include <atomic>

#include "video_engine/netate/netate_defs.h"
#include "video_engine/netate/netate_fec.h"
#include "video_engine/netate/netate_frame_build.h"
#include "video_engine/netate/netate_frame_continuity.h"
#include "video_engine/netate/netate_frame_search.h"
#include "video_engine/netate/netate_jb_input.h"
#include "video_engine/netate/netate_nack_list.h"
#include "video_engine/netate/netate_packet_pool.h"

namespace vme_engine {
class CriticalSectionWrapper;
}

namespace vme_v_netate {

// Trace module and levels of the jitter buffer's lines.
constexpr int32_t kNetateJbTrace = 4;
constexpr int32_t kNetateJbTraceError = 1;
constexpr int32_t kNetateJbTraceInfo = 2;

constexpr uint32_t kNetateJbFecGroups = 50;
constexpr uint32_t kNetateJbMaxFecGroups = 49;
constexpr uint32_t kNetateJbFrameRecords = 300;
constexpr uint32_t kNetateJbCapacity = 60;
constexpr uint32_t kNetateJbLongCapacity = 300;
constexpr uint32_t kNetateJbRecentOut = 3;
constexpr uint32_t kNetateJbRateRing = 10;
constexpr uint32_t kNetateJbHistory = 15;
constexpr uint32_t kNetateJbExpiredMs = 5000;
// IdleWaitMs: nothing due until a packet arrives.
constexpr uint32_t kNetateJbNoDue = 0xFFFFFFFFu;
constexpr uint32_t kNetateJbSmallParamSet = 150;
constexpr int32_t kNetateJbNoFrameRecord = 3;
constexpr int32_t kNetateJbFecSpan = 7;

// Frame types: 3 key, 6 reference delta, 4 non-reference delta, 7 delta
// predicted from a long-term reference, 0 unknown.
constexpr int32_t kNetateFrameKey = 3;
constexpr int32_t kNetateFrameRef = 6;
constexpr int32_t kNetateFrameNonRef = 4;
constexpr int32_t kNetateFrameLtr = 7;

struct NetateJbFecGroup {
    int32_t valid;
    uint16_t fecFirstSN;
    uint16_t fecLastSN;
    uint32_t K;
    uint32_t P;
};

// The FEC facts of one packet: filled from the FEC receiver's packet check
// for an FEC packet, completed here (group of a media packet, recoverable).
struct NetATEJbFecInfo {
    int32_t bIsFec;
    int32_t canrecover;
    int32_t groupKnown;
    uint16_t fecFirstSN;
    uint16_t fecLastSN;
    uint32_t K;
    uint32_t P;
};

// From the FEC receiver's answer for one packet.
NetATEJbFecInfo NetATE_JbFecInfoFrom(const NetATEFecInfo &info);

struct NetateJbFrame {
    uint8_t *buffer;  // the built frame, owned
    uint32_t bufsize;
    NetateJbFecGroup fec[kNetateJbFecGroups];
    uint16_t firSeq;
    uint16_t endSeq;
    uint32_t recvnum;
    uint32_t frameLen;
    uint32_t uiTs;
    uint32_t uiTime;  // arrival of the first packet
    uint32_t failTime;
    uint32_t buildTime;
    int32_t isFrameOk;
    int32_t built;
    int32_t onlyParamSet;
    int32_t isKey;
    NetATECvo cvo;
    int32_t frameNum;
    int32_t frameStep;
    uint8_t fecgroupnum;
    uint8_t temporalBits;
    int32_t inUse;
    uint8_t payloadType;
    int32_t eFrameType;
    NetateJbFrame *newer;
    NetateJbFrame *older;
};

struct NetateJbFrameList {
    NetateJbFrame *oldest;
    NetateJbFrame *newest;
    NetateJbFrame records[kNetateJbFrameRecords];
    NetateJbFrame *recent[kNetateJbRecentOut];  // handed out, oldest first
    uint32_t recentCount;
    uint32_t uiNum;
    uint32_t okNum;
    uint32_t uibuildNum;
    uint32_t capacity;
    uint32_t rrIndex;
};

// What Recv_PutPacket is told about one packet besides its bytes.
struct NetATEJbPut {
    const uint8_t *packet;
    uint32_t length;
    uint32_t arrivalTime;
    uint16_t headerLen;
    int32_t netJitter;  // network jitter estimate of the receive side, ms
};

// What GetFrame reports with the frame bytes.
struct NetATEJbFrameOut {
    uint32_t length;  // bytes written (0: nothing usable)
    int32_t isFrameOk;
    int32_t frameType;
    int32_t needKeyFrame;
    int32_t needKeyFrameAfterReset;
    uint8_t payloadType;
    uint32_t timeStamp;
    uint16_t rotation;  // kNetateCvoNone when no orientation was received
    int32_t temporal;   // the SPS at the timestamp allows frame-number gaps
};

class NetateJitterBuffer {
public:
    NetateJitterBuffer();
    ~NetateJitterBuffer();
    NetateJitterBuffer(const NetateJitterBuffer &) = delete;
    NetateJitterBuffer &operator=(const NetateJitterBuffer &) = delete;

    // Start values and the lock; 0, or 3 without memory for the lock.
    int32_t Init();
    // Frees every frame buffer and the lock (the destructor does it too).
    void Destroy();

    // Takes one received packet. 0 taken (or dropped as expired), 3 no
    // free slot or frame record, 7 an FEC group spanning 4 or more frames,
    // -1 a refused packet or an old packet after more than 5 s of silence
    // (the buffer re-initialised). fec may be null for a media packet.
    int32_t Recv_PutPacket(VME_NetATE_PacketPool *pool, const NetATEJbPut &put, NetATEJbFecInfo *fec,
                           int32_t *keyMaterial, int32_t *newFrame);
    // Empties packets and frames and restarts the stream state.
    void ReInit(VME_NetATE_PacketPool *pool);

    // Output: the size of the next frame due now (0 none); keyRequest set
    // when the buffer waited too long for a key frame.
    void GetFrameSize(VME_NetATE_PacketPool *pool, uint32_t *size, int32_t log2MaxFrameNum, int32_t *keyRequest,
                      int32_t *catchUp);
    // After a GetFrameSize that gave no frame: how long until the buffer
    // may give one without another packet arriving (ms, from now).
    // kNetateJbNoDue when only a packet can change the answer (no frame is
    // listed); the release time when the head frame is complete and held
    // back by the output pacing; pollMs when the answer depends on time in
    // ways the buffer does not schedule (frames still incomplete, searches
    // for a key frame or lost packets).
    uint32_t IdleWaitMs(uint32_t now, uint32_t pollMs) const;
    // Hands out the oldest built frame into dest[0..capacity). A frame
    // that does not fit is consumed and reported failed with length 0.
    // 0, or -1 when no built frame is listed.
    int32_t GetFrame(uint8_t *dest, uint32_t capacity, NetATEJbFrameOut *out, int32_t channelId);
    // Release step run by GetFrameSize (public for tests and the fuzzer).
    void ReadyForBuildFrame(VME_NetATE_PacketPool *pool, int32_t *keyRequest);

    // Completeness of the head frame.
    int32_t IsH264FrameOK(VME_NetATE_PacketPool *pool, int32_t *hasFEC, int32_t forced, uint32_t *length,
                          int32_t *onlyParamSet, int32_t *isKey);
    int32_t IsH265FrameOK(VME_NetATE_PacketPool *pool, int32_t *hasFEC, int32_t forced, uint32_t *length);
    // Whether the frame with this timestamp is complete and follows
    // lastFrameNum (skip decisions for an incomplete head frame).
    int32_t IsNextH264FrameComplete(VME_NetATE_PacketPool *pool, uint32_t ts, int32_t frameType,
                                    int32_t lastFrameNum);
    int32_t IsNextH265FrameComplete(VME_NetATE_PacketPool *pool, uint32_t ts, int32_t frameType,
                                    int32_t lastFrameNum);

    // The sequence numbers missing after the assembly position (the
    // caller holds the history's lock); *keyFrame 1 when the gap is too
    // large for NACK. The list stays valid until the next call.
    const uint16_t *CreateNackList(VME_NetATE_PacketPool *pool, NetATELostMap *history, int32_t jitter, uint32_t now,
                                   uint16_t *count, int32_t *keyFrame);
    // Whether CreateNackList may find anything: a sequence number missing
    // between two packets held from the assembly position on (the list
    // only holds numbers within such gaps; too large a gap asks for a key
    // frame instead).
    bool HasSequenceGap(VME_NetATE_PacketPool *pool) const;

    // Setters.
    void RegisterJBIsFull(NetATEJBIsFull *notifier) { _pJBIsFull = notifier; }
    void JBIsFull(uint64_t count);
    void AddRecoverFrame(int32_t n);
    void SetParams(int32_t jbOption, uint32_t protectType, int32_t codecType, uint32_t streamMode,
                   int32_t dataChannel);
    void SetJitterDelay(int32_t dynamic, uint32_t jitterDelay);
    void SetJBParam(uint32_t minDelay, uint32_t maxBuildTime);
    void SetSTGParam(uint32_t stgWait);
    void SetCVOID(uint8_t id);
    // Copies out the H.265 parameter values the FEC receiver lacks, takes
    // the ones it has new.
    void ExchangeH265Params(VMEVideoNATEErrCorrect *fec);

    // Statistics and texts. The report block: 0, largest sequence jump
    // minus one, largest packet count of 2 and of 3 frames, kbit/s. 1
    // copied (and cleared), 0 when no time passed since the last report.
    int32_t GetReportBlockInfo(uint16_t out[5]);
    uint64_t DroppedBytes() const { return _ullDroppedBytes; }
    uint64_t ReInitCount() const { return _ullReInitCount; }
    // The send side's notes of what it asked the peer for: a FIR (counted,
    // with its time) and the TMMBR bitrate (kbit/s). Single values written
    // by the sending thread.
    void NoteFirSent(uint32_t now)
    {
        _uiFirSentCount = _uiFirSentCount + 1;
        _uiLastFirSentTime = now;
    }
    void NoteTmmbrSent(uint32_t bitrate) { _uiLastTmmbrSent = bitrate; }
    uint32_t FirSentCount() const { return _uiFirSentCount; }
    uint32_t LastFirSentTime() const { return _uiLastFirSentTime; }
    uint32_t LastTmmbrSent() const { return _uiLastTmmbrSent; }
    uint32_t BufferedTimeMs() const;
    uint32_t GetFailFrameInfo(char *out, uint32_t size);
    void GetTimeOutRecvRtpInfo(char *out, uint32_t size);
    void GetRecvKeyFrameInfo(char *out, uint32_t size);

    // Read-only views for the receive side's statistics and for tests.
    const NetateJbFrameList &Frames() const { return _JbFrameList; }
    // Under the buffer's lock, like BufferedTimeMs.
    uint32_t RecvFramerate() const;
    uint32_t RenderFramerate() const;
    int32_t CurrentDelay() const { return _iCurrentDelay; }
    uint32_t JitterDelay() const { return _uiJitterDelay; }
    double MaxBuildTime() const { return _fMaxbuildTime; }
    uint32_t PendingFrames() const { return _uiFrameNum; }
    int32_t FindingKeyFrame() const { return _bFindKeyFrame; }
    int32_t LastOutSeqNum() const { return _lastOutSeqNum; }
    uint32_t MulFrameNum() const { return _uiMulFrameNum; }
    const NetATEParamSetCache &ParamSetCache() const { return _stCache; }
    // Complete frames found so far: led by a low-priority PACSI unit, and
    // the others (cleared by ReInit).
    uint32_t PacsiFrames() const { return _uiPacsiFrames; }
    uint32_t OtherCompleteFrames() const { return _uiOtherFrames; }
    // Parameter-set stores and the long-term reference list.
    const NetATEJbSliceFacts &SliceFacts() const { return _stFacts; }

private:
    struct CheckResult {
        int32_t ok;
        int32_t hasFEC;
        uint32_t length;
        int32_t onlyParamSet;
        int32_t isKey;
    };

    void Reset(uint32_t now);
    void ClearFrames();
    NetATEContinuityState Continuity() const;
    NetatePacketNode *HeadFirstPacket(VME_NetATE_PacketPool *pool);
    NetatePacketNode *LockHead(VME_NetATE_PacketPool *pool);
    void SettleHead(NetatePacketNode *first, int32_t type, bool take);
    int32_t PutPacketInfo(uint16_t seq, uint32_t ts, uint32_t length, int32_t repeat, NetATEJbFecInfo *fec,
                          int32_t *newFrame);
    void UpdateStatus(uint32_t now);
    NetateJbFrame *GetEmptyFrame();
    void InsertFrame(NetateJbFrame *frame);
    void UnlinkFrame(NetateJbFrame *frame);
    void FreeRecord(NetateJbFrame *frame);
    NetateJbFrame *FrameByTs(uint32_t ts);
    void SetOk(NetateJbFrame *frame, int32_t ok);
    void ParamSetTimestamp(VME_NetATE_PacketPool *pool, uint8_t *packet, uint32_t length, uint16_t headerLen);

    CheckResult CheckHead(VME_NetATE_PacketPool *pool, int32_t forced);
    NetateJbFrame *BuildHead(VME_NetATE_PacketPool *pool, const CheckResult &check, int32_t ok, uint32_t now);
    void MarkOk(NetateJbFrame *frame);
    bool Flush(VME_NetATE_PacketPool *pool, const CheckResult &head, uint32_t now, bool minimumFrames);
    bool ForceOut(VME_NetATE_PacketPool *pool, uint32_t now, int32_t *keyRequest);
    void ForceHead(VME_NetATE_PacketPool *pool, uint32_t now);
    void SkipLostNonRef(VME_NetATE_PacketPool *pool, uint32_t now, bool *applied, bool *toTemporal);
    void TemporalForceOut(VME_NetATE_PacketPool *pool, uint32_t now);
    void DropOldFrame(VME_NetATE_PacketPool *pool);
    void ResetOnOverflow(VME_NetATE_PacketPool *pool, uint32_t now);
    int32_t SpsGapsAllowed(uint32_t ts) const;
    void BuildDelayStats(const NetateJbFrame *frame, uint32_t now);

    // Key-frame and state flags.
    int32_t _bNeedKeyFrame = 1;
    int32_t _bNeedKeyFrameAfterReset = 0;
    int32_t _bLongWait = 0;
    int32_t _iJbOption = 0;
    int32_t _bFindKeyFrame = 1;
    int32_t _bFirstFrameBuilt = 0;
    int32_t _bLastKeyFrameFailed = 0;
    int32_t _bSkipNonRef = 0;
    // Output bookkeeping.
    uint32_t _uiLastOutTime = 0;
    // The last GetFrameSize held a complete head frame back for the pacing,
    // until _uiReleaseDue.
    int32_t _bHeldByPacing = 0;
    uint32_t _uiReleaseDue = 0;
    uint32_t _uiLastRealTimeOut = 0;
    uint32_t _uiLastDecTime = 0;
    int32_t _bLastDecTimeSet = 0;
    uint32_t _uiLastOutFrameTs = 0;
    int32_t _bOutStarted = 0;
    uint32_t _uiFrameNum = 0;
    uint32_t _uiFramesInQueue = 0;
    int32_t _lastOutSeqNum = -1;
    int32_t _GetFrameLastSn = -1;
    uint32_t _GetFrameLastTs = 0;
    uint32_t _lastOutTimeStamp = 0;
    int32_t _bHasLastOut = 0;
    NetatePacketNode *_pstGetFrame = nullptr;
    int32_t _iHeadFrameType = 0;
    int32_t _uiLastFrameType = 0;
    int32_t _ilastFrameNum = -1;
    uint32_t _uiCurDeltaFrameTS = 0;
    int32_t _iHeadFrameNum = -1;
    int32_t _iHeadFrameStep = 0;
    uint8_t _ucHeadTemporal = 0;
    // Grouping.
    uint32_t _uiMulFrameNum = 1;
    uint32_t _uiMulFrameCount = 0;
    // Rates.
    uint32_t recvFramerate = 0;
    uint32_t renderFrameRate = 0;
    uint32_t _uiRecvInPeriod = 0;
    uint32_t _uiRenderInPeriod = 0;
    uint32_t _uiPeriodStart = 0;
    int32_t _bPeriodStarted = 0;
    uint32_t _auiRenderRing[kNetateJbRateRing] = {};
    uint32_t _auiRecvRing[kNetateJbRateRing] = {};
    uint32_t _auiTimeRing[kNetateJbRateRing] = {};
    uint32_t _uiRingIndex = 0;
    uint32_t _uiRingSamples = 0;
    // Delay.
    int32_t _iCurrentDelay = 0;
    uint32_t _uiJitterDelay = 0;
    int32_t bDynamic = 1;
    uint32_t _uiMinDelay = 0;
    uint32_t _uiMaxBuildTime = 500;
    uint32_t _uiStgWait = 500;
    double _fMaxbuildTime = 0;
    double _fAvgbuildTime = 0;
    int32_t _bAvgStarted = 0;
    uint32_t _uiDecayCount = 0;
    uint32_t _uiDecayTime = 0;
    uint64_t _ullDelaySum = 0;
    uint32_t _uiDelayCount = 0;
    // Parameters.
    uint32_t _eProtectType = 0;
    uint32_t StreamMode = 0;
    int32_t eCodecType = kNetateCodecH264;
    int32_t bDataChannel = 0;
    uint8_t _ucCvoId = 0xFF;
    // Stream facts.
    int32_t _iHighestSeq = -1;
    uint16_t _ausReport[5] = {};
    uint32_t _uiReportTime = 0;
    uint32_t _uiRecvBytes = 0;
    uint64_t _ullDroppedBytes = 0;
    uint64_t _ullReInitCount = 0;
    std::atomic<uint32_t> _uiFirSentCount{0};
    std::atomic<uint32_t> _uiLastFirSentTime{0};
    std::atomic<uint32_t> _uiLastTmmbrSent{0};
    int32_t _bSmallParamSet = 0;
    int32_t _iNetJitter = 0;
    int32_t _ilog2_max_frame_num = -1;
    int32_t _aiTypeHistory[kNetateJbHistory] = {};
    int32_t _aiNumHistory[kNetateJbHistory] = {};
    int32_t _bH265SpsNew = 0;
    int32_t _bH265PpsNew = 0;
    NetATEJbSliceFacts _stFacts{};
    uint32_t _uiLastAccept = 0;
    // Build.
    NetATEParamSetCache _stCache{};
    // Complete frames led by a PACSI unit whose upper NRI bit is clear, and
    // all others; the mark is set by the head frame's check.
    uint32_t _uiPacsiFrames = 0;
    uint32_t _uiOtherFrames = 0;
    int32_t _bPacsiMark = 0;
    // Texts.
    char _szLostSeq[kNetateJbTextBytes] = {};
    char _szExpired[kNetateJbTextBytes] = {};
    char _szKeyFrames[kNetateJbTextBytes] = {};
    uint32_t _uiFailedFrames = 0;

    NetATENackState _stNack{};
    NetATEJBIsFull *_pJBIsFull = nullptr;
    vme_engine::CriticalSectionWrapper *_pLock = nullptr;
    NetateJbFrameList _JbFrameList{};
};

}  // namespace vme_v_netate

#endif
