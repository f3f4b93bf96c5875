// The send context of the network adaptation engine: one per encoder
// channel. It packetises encoded frames with FEC, keeps the sent packets
// for retransmission, paces and shapes what the sending thread takes, and
// holds the outgoing RTCP state. A plain record with its components by
// value; the operations are free functions over it (netate_send_ops.h).
//
// Locks: the send lock covers the send list (the store), the sent-packet
// history and the shaping counters; the NACK lock the NACK ring and the
// retransmission byte budget (taken outside the send lock when both are
// held). Rate fields written by the receive thread and read by the sending
// thread are atomics. The RTCP lock covers what the sending thread's RTCP
// builder reads of the send parameters and the RTCP sender, and the link to
// the receive context (itself atomic, for the other readers); the builder
// takes the linked receive context's lock after it.
#ifndef DODADA_VIDEO_ENGINE_NETATE_NETATE_SEND_CONTEXT_H
#define DODADA_VIDEO_ENGINE_NETATE_NETATE_SEND_CONTEXT_H

#include <stdint.h>

#include <atomic>

#include "video_engine/netate/netate_bandwidth_management.h"
#include "video_engine/netate/netate_context_params.h"
#include "video_engine/netate/netate_defs.h"
#include "video_engine/netate/netate_divide.h"
#include "video_engine/netate/netate_fec.h"
#include "video_engine/netate/netate_packet_pool.h"
#include "video_engine/netate/netate_qm_select.h"
#include "video_engine/netate/netate_rtcp_sender.h"
#include "video_engine/netate/netate_sender_bitrate_estimator.h"
#include "video_engine/netate/netate_wake.h"

namespace vme_engine {
class CriticalSectionWrapper;
}

namespace vme_v_netate {

struct NetATERecvContext;

constexpr uint32_t kSendStorePackets = 1000;
constexpr uint32_t kSendStoreRtcpOnly = 2;
constexpr uint32_t kSendNackRingSize = 450;
// The sent-packet history is a fixed ring (no allocation per packet); the
// bitrate walk trims it to about 800 ms of packets.
constexpr uint32_t kSendHistorySize = 4096;
constexpr uint32_t kSendHistoryKeep = 300;
constexpr uint32_t kSendMaintenanceSlots = 5;
constexpr uint32_t kSendTextLogSize = 512;
constexpr uint32_t kSendBssidSize = 40;
constexpr uint32_t kSendTmmbrHistory = 20;
constexpr uint32_t kSendLossWindow = 10;
constexpr int32_t kSendStartBitrate = 50000;  // kbit/s until the first configuration

// A rate notification: function(user id, event code, pointer to the value).
using NetATETmmbrNotifyFunc = void (*)(uint32_t userId, int32_t event, uint32_t *value);

struct NetATESendNackEntry {
    uint16_t usSeq;
    uint16_t usNewestSeq;
    uint32_t uiLength;
};

struct NetATESentRecord {
    uint32_t uiTime;
    uint32_t uiLength;
};

// Current value with minimum, maximum and running average.
struct NetATEStatValue {
    int32_t cur;
    int32_t min;
    int32_t max;
    int32_t avg;
};

// On the send store the packet nodes' receive-side fields carry the send
// bookkeeping: uiArrivalTime is the (re)send time, uiFrameNum the last sent
// sequence number when the packet was (re)sent, uiLtrTimeStamp the time of
// its first send.
struct NetATESendContext {
    // Components.
    VMEVideoNATERtcpSender rtcpSender;
    VME_V_NETATE_SEND_PARAMS_STRU _stSendParams{};
    SenderBitrateEstimator senderEstimator;
    BandwidthManagement bandwidth;
    VMEVideoNATEErrCorrect fec;
    VMEVideoNATEDivide divide;
    QmSelect qm;

    // Link and identity.
    std::atomic<NetATERecvContext *> _pRecvNetATE{nullptr};
    uint32_t uiSsrc = 0;
    uint16_t usInitSeq = 0;
    int32_t eChannelType = VME_V_DATATYPE_RTP_RTCP;
    int32_t iEncChannel = -1;
    int32_t bInitDone = 0;

    // Rates (kbit/s).
    std::atomic<int32_t> _iCurBitrate{0};
    std::atomic<int32_t> _iFlowCtrlBitrate{0};
    std::atomic<int32_t> _iRecvBitrate{0};
    std::atomic<int32_t> iEncBitrate{0};
    std::atomic<int32_t> bNeedDropFrame{0};
    std::atomic<int32_t> bNeedFir{0};
    std::atomic<int32_t> bNeedPli{0};
    std::atomic<int32_t> _iUnsentPktCount{0};
    int32_t _iLastUnsentPktCount = 0;
    std::atomic<int32_t> _iSocketUnsentDataLen{0};
    int32_t iStgMode = 0;
    int32_t iStgValue = 0;
    int32_t bEnableRTCP = 0;
    uint32_t uiFirRespondInterval = 0;
    uint32_t uiLastSendTmmbr = 0;
    int32_t bFirstTmmbr = 0;
    uint32_t uiFirArrivalTime = 0;  // pending FIR arrival, 0 = none
    // Set by the linked receive context's RTCP path, read by the frame input.
    std::atomic<uint32_t> uiCurRtt{0};
    float fMeanLoss = 0.0f;  // mean of the loss window, percent
    float afLossWindow[kSendLossWindow]{};  // the last ten loss samples, oldest first

    // Frame intake measurement.
    NetATEStatValue inputBitrate{};  // bit/s
    uint32_t uiInputWindowStart = 0;
    uint64_t ullInputBytes = 0;
    uint32_t uiInputFrames = 0;
    NetATEStatValue redRate{};
    uint64_t ullRedRateSum = 0;
    uint32_t uiRedRateCount = 0;
    uint32_t uiIntakeLast = 0;
    uint32_t uiIntakeMin = 100000;
    uint32_t uiIntakeMax = 0;
    uint32_t uiIntakeAvg = 0;
    uint64_t ullIntakeTotal = 0;
    uint32_t uiIntakeFrames = 0;
    uint32_t uiIntakeThreshold = 0;
    uint32_t uiIntakeOverThreshold = 0;
    uint32_t uiIntakeWindowStart = 0;
    int64_t llFrameRateWindowUs = 0;
    uint32_t uiFrameRateFrames = 0;
    uint32_t uiPutFrameRate = 0;
    uint64_t ullFramesPut = 0;
    uint64_t ullBytesPut = 0;
    uint32_t uiSingleGroupFrames = 0;
    uint32_t uiMultiGroupFrames = 0;
    uint32_t bFramePut = 0;

    // Send measurement.
    NetATEStatValue sendBitrate{};
    NetATEStatValue sendFrameRate{};
    NetATEStatValue packetRate{};
    uint32_t uiSendWindowStart = 0;
    uint64_t ullWindowBytes = 0;
    uint32_t uiWindowFrames = 0;
    uint32_t uiLastWindowTimeStamp = 0;
    uint32_t uiPacketWindowStart = 0;
    uint32_t uiWindowPackets = 0;
    uint64_t ullSentBytes = 0;
    uint64_t ullSentPayload = 0;
    uint64_t ullSentPackets = 0;
    uint64_t ullResentPackets = 0;
    uint64_t ullResentBytes = 0;
    uint64_t ullRepeatPackets = 0;

    // Pacing and shaping.
    NetATESentRecord history[kSendHistorySize]{};
    uint32_t uiHistoryHead = 0;  // next write position
    uint32_t uiHistoryCount = 0;
    uint32_t uiWindow100Start = 0;
    uint32_t uiWindow100Bytes = 0;
    uint32_t uiWindow10Start = 0;
    uint32_t uiWindow10Bytes = 0;
    int32_t aiMaintenance[kSendMaintenanceSlots]{};
    uint32_t _dwTrafficMaintenanceIndex = 0;
    int32_t _dwMaintenanceOvershootBite = 0;
    uint32_t _dwLastShappingTime = 0;
    uint32_t _dwShappingSendByte = 0;
    uint32_t _uiLastTrafficTime = 0;
    uint32_t _uiTrafficSendByte = 0;
    float _fOvershootCoefficientDC = 1.0f;
    float _ucShootCoefficient = 1.0f;
    float fShapingCoefficient = 1.0f;
    float fPendingOverAdj = 0.0f;
    int32_t bOverAdjPending = 0;
    uint32_t uiBurstFactor = 1;
    uint32_t uiLastOvershootLog = 0;
    uint32_t uiHousekeepingTime = 0;
    uint32_t uiLastRtpStep = 0;  // tick of the last Send_GetRTP
    int32_t bRtpStepped = 0;
    NetatePacketNode *pRepeatPacket = nullptr;  // armed, sent once by the next call
    NetatePacketNode *pLastRepeat = nullptr;    // the last armed packet, repeated under flow control
    int32_t bRepeatResent = 0;                  // the flow-control repeat of this arming went out
    int32_t bRepeatArmed = 0;
    NetatePacketNode *pSendCursor = nullptr;  // last packet handed out

    // Retransmission.
    NetATESendNackEntry nackRing[kSendNackRingSize]{};
    uint32_t _NackWriteindex = 0;
    uint32_t uiNackReadIndex = 0;
    int32_t iArqByteBudget = 0;
    uint16_t usLastResentSeq = 0;
    uint16_t _usLastKeyFrameNetSN = 0;
    uint16_t usLastSentSeq = 0;
    int32_t bNackInApp = 0;

    // NACK intake (the peer's lists). Tail mode 0: the peer appends its
    // highest received number as the last entry; 1: plain lists.
    int32_t iNackTailMode = 0;
    int32_t bHavePrevNackLast = 0;
    uint16_t usPrevNackLast = 0;
    uint32_t uiListResends = 0;
    char szRecvNackLog[kSendTextLogSize]{};

    // RTCP scheduling (the sending thread; the flags are also written by
    // the receive thread).
    std::atomic<int32_t> bSending{0};
    std::atomic<int32_t> bByePending{0};
    std::atomic<int32_t> bNackPending{0};
    int32_t iPeerVer = 0;
    uint32_t uiLastReportTime = 0;
    int32_t bReportSent = 0;
    int32_t bExtendAppDue = 0;
    uint32_t uiNackCheckTime = 0;
    uint32_t uiNackSkip = 0;
    uint32_t uiNackCadence = 2;
    uint16_t ausNackList[kSendNackRingSize]{};
    uint32_t uiNackCount = 0;
    uint32_t uiLastFirTime = 0;
    uint32_t uiLastPliTime = 0;
    int32_t bFirSent = 0;
    int32_t bPliSent = 0;
    uint32_t uiLastRtcpStep = 0;  // tick of the schedule's last step
    int32_t bRtcpStepped = 0;
    std::atomic<uint64_t> ullRtcpPackets{0};

    // TMMBR sent and TMMBN exchanged (kbit/s): the last 20 TMMBR values
    // sent, the bitrate asked of the peer, the TMMBN to send and one taken
    // from the peer for the estimator.
    uint32_t auiTmmbrHistory[kSendTmmbrHistory]{};
    uint32_t uiTmmbrHistoryIndex = 0;
    int32_t _iGetBitrate = 0;
    uint32_t uiLastTmmbrTime = 0;
    std::atomic<int32_t> bTmmbnPending{0};
    std::atomic<int32_t> bTmmbnReceived{0};
    std::atomic<int32_t> bTmmbnValuePending{0};
    uint32_t uiPendingTmmbn = 0;
    VME_V_NETATE_ENC_SETTING_STRU stLastEncSetting{};
    // The TMMBR the engine assigns to the peer (applied by the RTCP
    // schedule) and the value last reported to the engine.
    uint32_t uiAssignedTmmbr = 0;
    uint32_t uiReportedTmmbr = 0;
    uint32_t uiLastEngineTmmbr = 0;  // the last bitrate the engine assigned (SetRecvTMMBR)
    std::atomic<int32_t> bAssignedPending{0};
    int32_t iPeerLossRate = 0;  // the loss rate of the peer's last NetAPP

    // Header extensions and packetiser switches.
    uint32_t bCvoEnable = 0;
    uint8_t ucCvoId = 7;
    uint16_t usLastOrientation = 0xFFFF;
    uint32_t bRtpExtHeader = 0;
    uint8_t ucSendTimeId = 0;
    uint8_t ucStreamIdId = 0;
    uint64_t ullStreamId = 0;
    uint32_t bDivideSizeSelected = 0;

    // SEC5: the second frame of a two-frame group reuses the plan.
    uint32_t bTwoFramePending = 0;
    uint32_t uiPendingD = 0;
    uint32_t uiPendingF = 0;

    // Wi-Fi link of the sending device (the BSSID zero-terminated).
    int32_t iWiFiRSSI = 0;
    int32_t iWiFiLinkSpeed = 0;
    int32_t iWiFiFrequency = 0;
    char szWiFiBssid[kSendBssidSize]{};

    // Text logs.
    char szKeyFrameLog[kSendTextLogSize]{};
    char szResendLog[kSendTextLogSize]{};

    // Callbacks.
    NetATETickFunc pfnTick = nullptr;
    NetATETraceFunc pfnTrace = nullptr;
    NetATETmmbrNotifyFunc pfnSenderTmmbr = nullptr;
    void *hEncHandle = nullptr;
    uint32_t uiTmmbrUser = 0;

    // Wakes the sending thread: a frame put, a NACK list taken in, an RTCP
    // request from another thread, the send state switched.
    NetATEWake wake;

    // Locks and store.
    vme_engine::CriticalSectionWrapper *pNackLock = nullptr;
    vme_engine::CriticalSectionWrapper *pSendLock = nullptr;
    vme_engine::CriticalSectionWrapper *pRtcpLock = nullptr;
    NetatePacketNode *pStoreBlock = nullptr;
    NetatePacketNode *apSpareBlocks[kDivideMaxBlocks] = {};
    VME_NetATE_PacketPool *pStore = nullptr;
};

}  // namespace vme_v_netate

#endif
