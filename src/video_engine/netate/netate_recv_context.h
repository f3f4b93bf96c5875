// The receive context of the network adaptation engine: one per decoder
// channel. It takes RTP packets from the channel's receiver (header and
// extension parsing, SSRC changes, statistics, rate estimation, FEC
// classification and recovery), hands them to its jitter buffer, gives the
// decoder the frames the buffer releases, and keeps the receive-side rate
// state. A plain record
// with its components by value; the operations are free functions over it
// (netate_recv_ops.h).
//
// The receive lock covers the link, the SSRC adoption and every write into
// the linked send context.
#ifndef DODADA_VIDEO_ENGINE_NETATE_NETATE_RECV_CONTEXT_H
#define DODADA_VIDEO_ENGINE_NETATE_NETATE_RECV_CONTEXT_H

#include <stdint.h>

#include <atomic>

#include "video_engine/common/map_wrapper.h"
#include "video_engine/netate/netate_context_params.h"
#include "video_engine/netate/netate_defs.h"
#include "video_engine/netate/netate_divide.h"
#include "video_engine/netate/netate_fec.h"
#include "video_engine/netate/netate_jitter_buffer.h"
#include "video_engine/netate/netate_net_analyze.h"
#include "video_engine/netate/netate_packet_pool.h"
#include "video_engine/netate/netate_receiver_bitrate_estimator.h"
#include "video_engine/netate/netate_rtcp_receiver.h"
#include "video_engine/netate/netate_send_context.h"

namespace vme_engine {
class CriticalSectionWrapper;
}

namespace vme_v_netate {

constexpr uint32_t kRecvStorePackets = 500;
constexpr uint32_t kRecvStoreRtcpOnly = 100;
constexpr uint32_t kRecvGrowBlockPackets = 1000;
constexpr uint32_t kRecvGrowBlocks = 4;
constexpr uint8_t kRecvExtSendTime = 101;
constexpr uint8_t kRecvExtStreamId = 104;
constexpr uint32_t kRecvStreamIdChangeEvent = 411;

// Called as function(owner, user id, event, pointer to the new stream id).
using NetATEStreamIdChangeFunc = void (*)(void *owner, uint32_t userId, int32_t event, uint64_t *streamId);

// Statistic kept as current, minimum, maximum and average.
struct NetATERecvStat {
    int32_t cur;
    int32_t min;
    int32_t max;
    int32_t avg;
};

constexpr uint32_t kNetATERecvTextBytes = 512;

// The last report-block values the peer sent about the own stream.
struct NetATERecvInfo {
    uint32_t cumulativeLost;
    uint32_t extendedHighestSeq;
    uint32_t jitter;  // RTP units
    uint32_t rtt;     // ms
    uint16_t lastRtt;  // ms
    uint16_t delayVariation;
    uint8_t fractionLost;  // 8-bit RTCP fraction
    uint8_t lossPercent;   // fraction x 100 / 255
};

// What ParseRtpHeader reads from a packet.
struct NetATERecvHeader {
    uint32_t ssrc;
    uint16_t sequence;
    uint32_t sendTime;   // ms
    uint32_t bytesSent;  // cumulative bytes of the sender
    uint64_t streamId;   // 0 when absent
};

struct NetATERecvContext {
    // Components.
    VMEVideoNATERtcpReceiver rtcpReceiver;
    ReceiverBitrateEstimator estimator;
    VMEVideoNATEErrCorrect fec;
    NetAnalyze netAnalyze;
    vme_engine::MapWrapper *pPayloadMap = nullptr;  // payload type -> codec type

    // Link and owner.
    NetATESendContext *_pSendNetATE = nullptr;
    void *pOwner = nullptr;
    int32_t _eVer = 0;
    VME_V_NETATE_RECV_PARAMS_STRU params{};
    // Whether params carry RTP the context handles (NetATE_RtpActive of
    // their protection and codec): set with params under the receive lock,
    // read by the decoding thread without it.
    std::atomic<bool> rtpActive{NetATE_RtpActive(0, 0)};
    int32_t eChannelType = VME_V_DATATYPE_RTP_RTCP;
    uint32_t uiExpectedPT = 0;
    int32_t bInitDone = 0;

    // Stream.
    uint32_t uiRemoteSsrc = 0;
    uint16_t usHighestSeq = 0;
    int32_t bHighestValid = 0;
    int32_t iFirstSeq = -1;
    int32_t bFirstPacketSeen = 0;
    int32_t bSsrcReset = 0;
    std::atomic<int32_t> bResyncRequest{0};
    uint64_t _streamId = 0;
    uint8_t ucCvoId = 0;
    uint32_t bCvoEnable = 0;
    uint8_t ucSendTimeId = 0;  // 0: none configured
    uint8_t ucStreamIdId = 0;
    int32_t iDecoderState = -1;
    int32_t bStg = 0;

    // Statistics.
    NetATERecvStat recvBitrate{};
    NetATERecvStat packetRate{};
    NetATERecvStat zeroLostRate{};
    NetATERecvStat jitter{};
    int32_t renderLostRate = 0;
    std::atomic<int32_t> bRtcpEnabled{1};
    uint32_t uiRTT = 0;
    uint64_t ullRecvBits = 0;
    uint64_t ullRecvBytes = 0;
    uint64_t ullRecvPackets = 0;
    uint64_t ullFecBytes = 0;
    uint32_t uiPtMismatch = 0;
    uint32_t uiSecondPackets = 0;
    uint32_t uiSecondBits = 0;
    uint32_t uiStatWindowStart = 0;
    uint32_t uiFecTimer = 0;
    uint32_t uiFecRecoveryThreshold = 0;  // ms; slower recoveries are counted

    // Rate control.
    uint32_t _uiLastRecvTmmbr = 0;
    int32_t _iLastRedRate = -1;
    // Set by the RTCP path, read by the paired send context's frame input
    // and packet sending on their own threads.
    std::atomic<int32_t> m_bLRedRate{50};
    int32_t bTmmbrActive = 0;
    uint32_t uiTmmbrActiveTime = 0;
    uint32_t uiLastRawTmmbr = 0;
    uint32_t uiCappedTmmbr = 0;  // the data-channel cap's last value
    uint32_t uiLastAppliedTmmbr = 0;
    uint32_t uiTmmbrChangeTime = 0;
    int32_t bTmmbrWasZero = 0;
    int32_t bAssignedTmmbr = 0;
    // ABR: the count of reports with the send rate well under the allowed
    // one, the encoder-bitrate ceiling it raised (0 none), its last rise.
    int32_t _abr_rise_count = 0;
    uint32_t uiAbrCeiling = 0;
    uint32_t uiLastAbrRise = 0;
    int32_t bAbrRisen = 0;
    uint32_t uiLastReportTime = 0;  // the last report block taken
    int32_t bReportSeen = 0;  // the engine assigned the TMMBR (SetRecvTMMBR)
    // The transport-backlog limit (kbit/s) and its times.
    uint32_t uiBacklogRate = 0;
    uint32_t uiBacklogChangeTime = 0;
    uint32_t uiBacklogReduceTime = 0;
    int32_t bBacklogReduced = 0;
    // The Wi-Fi limit (kbit/s): current and target rate, last change.
    uint32_t uiWifiRate = 0;
    uint32_t uiWifiTarget = 0;
    uint32_t uiWifiChangeTime = 0;
    int32_t bWifiStarted = 0;
    // The report-driven rate (TMMBR off): the last report that moved the
    // rate, the last arming of the jitter update, the last extended report
    // given to bandwidth management.
    uint32_t uiRateReportTime = 0;
    int32_t bRateReportSeen = 0;
    uint32_t uiJitterArmTime = 0;
    int32_t bJitterArmed = 0;
    uint32_t uiExtendReportTime = 0;
    int32_t bExtendReportSeen = 0;
    int32_t iBaseRedLevel = 0;  // 0, 1, 2 by RTT
    uint32_t uiBaseRedLevelTime = 0;

    // Callbacks.
    NetATEKeyFrameRequestFunc pfnRequestKeyFrame = nullptr;
    NetATEGetEncSettingFunc pfnGetEncSetting = nullptr;
    NetATESetEncSettingFunc pfnSetEncSetting = nullptr;
    NetATESpareFunc pfnSpare = nullptr;
    NetATETickFunc pfnTick = nullptr;
    NetATETmmbrNotifyFunc pfnRecvTmmbr = nullptr;
    void *hDecHandle = nullptr;
    uint32_t uiTmmbrUser = 0;
    NetATEStreamIdChangeFunc pfnStreamIdChange = nullptr;
    void *pStreamIdOwner = nullptr;
    void *hStreamIdHandle = nullptr;
    uint32_t uiStreamIdUser = 0;

    // Lock and store.
    vme_engine::CriticalSectionWrapper *pRecvLock = nullptr;
    NetatePacketNode *pStoreBlock = nullptr;
    NetatePacketNode *apGrowBlocks[kRecvGrowBlocks] = {};
    VME_NetATE_PacketPool *pStore = nullptr;
    // Wakes the decoding thread: a packet put, the receive state reset.
    NetATEWake wake;
    NetateJitterBuffer jb;  // orders the stored packets into frames

    // FEC recovery times (ms) and frames handed out.
    uint32_t uiFecRecoverLast = 0;
    uint32_t uiFecRecoverMax = 0;
    uint32_t uiFecRecoverMin = 100000;
    uint32_t uiFecRecoverAvg = 0;
    uint64_t ullFecRecoverTotal = 0;
    uint32_t uiFecRecoverCount = 0;
    uint32_t uiFecSlowCount = 0;
    uint64_t ullFramesOut = 0;
    uint64_t ullKeyFramesOut = 0;

    // The peer's reports: the kept report block, FIR requests received, and
    // the text of NACK ranges sent (written by the RTCP paths).
    NetATERecvInfo stRecvInfo{};
    uint32_t uiFirRecvCount = 0;
    char szNackLog[kNetATERecvTextBytes] = {};

    // RTCP intake: the peer is this engine (its CNAME), the average RTT of
    // the reports (the send context's RTT), the smoothed RTT of the report
    // blocks, the time of the last key-frame request answering a FIR or PLI.
    int32_t bPeerIsEngine = 0;
    uint32_t uiAvgRtt = 0;
    uint32_t uiSmoothedRtt = 0;
    int32_t bSmoothedRttSet = 0;
    uint32_t uiLastKeyAnswer = 0;
    int32_t bKeyAnswered = 0;
};

}  // namespace vme_v_netate

#endif
