// Video through two RTP stack connections over UDP on 127.0.0.1: a send
// connection and a receive connection, each with its own socket (an
// OS-chosen port), its own process thread (1 ms steps) and its own socket
// thread, joined by the impairment library's UDP forwarder (seeded loss,
// bursts, delay, jitter, reorder and capacity, each direction on its own).
// The caller's access units go into the send stream at the frame rate; a
// decoding thread pulls the receive stream's frames with GetFrame. RTCP
// (reports, NACK, FIR, XR) comes back through the forwarder.
#ifndef DODADA_TOOLS_VRTP_LOOPBACK_H
#define DODADA_TOOLS_VRTP_LOOPBACK_H

#include <cstdint>
#include <string>
#include <vector>

#include "impairment.h"
#include "vrtp/interface/vrtp_interface.h"

namespace vrtp_loopback {

constexpr uint32_t kSendSsrc = 0x11223344;
constexpr uint32_t kRecvSsrc = 0x55667788;
constexpr uint32_t kFirstTimestamp = 90000;
constexpr uint8_t kPayloadType = 96;

struct Settings {
    VrtpCodecType codec = VRTP_CODEC_H264;
    std::vector<std::vector<uint8_t>> frames;  // access units in decoding order
    uint32_t fps = 30;
    VrtpFecType fecType = static_cast<VrtpFecType>(0);  // 1 Sec3, 2 RERS, other none
    uint32_t redRate = 0;                                // FEC redundancy, percent
    uint32_t enableArq = 1;                              // NACK and retransmission
    uint32_t maxDivideLen = 1100;
    uint32_t sendBandwidth = 2000;  // kbit/s given to the send stream and pacing
    impairment::Settings toReceiver;  // the media direction
    impairment::Settings toSender;    // the feedback direction
    uint64_t seed = 7;
    // Bandwidth estimation: the send stream stamps the estimation element and
    // the receive connection estimates from it, starting at sendBandwidth.
    bool bwe = false;
    // Long-term-reference feedback: the frames are marked as a long-term
    // reference stream, both streams have it on, the receiver sends its loss
    // reports and the sender analyses them.
    bool ltr = false;
    // Learned-model estimation: the receive connection hands its network-state
    // records to the application (NotifyAppData), which gives each to the
    // send connection's InputBweRlData; the send connection, holding this
    // model, answers with NotifyBandwidth. Empty: off.
    std::vector<uint8_t> rlModel;
    size_t ssrcChangeAt = 0;  // frame index at which the sender takes a new SSRC; 0 never
    uint32_t tailMs = 1000;   // how long the ends run after the last frame
};

struct ReceivedFrame {
    uint32_t timestamp = 0;
    uint32_t frameType = 0;
    std::vector<uint8_t> bytes;  // Annex B
};

struct Result {
    bool ok = false;
    std::string error;
    std::vector<ReceivedFrame> frames;  // in GetFrame order
    VrtpSendStatistic send{};
    VrtpReceiveStatistic recv{};
    VrtpConnectionSendStatistic sendConnection{};
    VrtpConnectionRecvStatistic recvConnection{};
    impairment::Counters toReceiver{};
    impairment::Counters toSender{};
    uint32_t rtpSent = 0;          // RTP datagrams the send connection put on its socket
    uint32_t retransmissions = 0;  // of them, retransmissions
    std::vector<uint32_t> bandwidthNotices;  // the receive connection's NotifyBandwidth values, in order
    uint32_t appRecords = 0;                     // records carried from receiver to sender
    std::vector<uint32_t> senderBandwidthNotices;  // the send connection's NotifyBandwidth values
    std::vector<VrtpLtrEvent> ltrEvents;     // the send stream's NotifyLtrEvent records
    uint32_t idrRequests = 0;                // the send stream's NotifyIdrRequest calls
    uint32_t reinits = 0;                    // receive-side re-initialisations after an SSRC change
    // The receive statistics' share of packets FEC recovered is a figure of
    // one-second windows: its largest value, read after every frame.
    uint32_t peakRecoverPercent = 0;
};

// The index of the source frame a received timestamp belongs to.
inline size_t FrameIndex(uint32_t timestamp, uint32_t fps)
{
    return (timestamp - kFirstTimestamp) / (90000U / fps);
}

Result Run(const Settings &settings);

}  // namespace vrtp_loopback

#endif
