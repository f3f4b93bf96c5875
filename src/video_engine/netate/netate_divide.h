// The packetiser of a send context: one H.264 or H.265 access unit (Annex B)
// becomes RTP packets on the send list (the send pool's used list): the RTP
// header with its one-byte header extension chosen by a mask, single NAL
// units, aggregates and fragments (H.264: STAP-A, FU-A; H.265: aggregation
// packets and fragmentation units), a PACSI unit in front of scalable
// frames, per-unit fragment sizes and the FEC grouping planned once per
// access unit, the frame cropping of standard H.264 sizes written into the
// SPS, and the FEC encoder triggered when a group is complete. The sending
// thread takes the packets one by one with GetRtpToSend.
//
// No lock of its own: the send context serialises frame input and
// GetRtpToSend; the pool has its own lock.
#ifndef DODADA_VIDEO_ENGINE_NETATE_NETATE_DIVIDE_H
#define DODADA_VIDEO_ENGINE_NETATE_NETATE_DIVIDE_H

#include <stdint.h>

#include "video_engine/netate/netate_au_info.h"
#include "video_engine/netate/netate_defs.h"
#include "video_engine/netate/netate_fec_encoder.h"
#include "video_engine/netate/netate_packet_pool.h"

namespace vme_v_netate {

constexpr uint32_t kDivideBlockPackets = 1000;  // packets per block the send list grows by
constexpr uint32_t kDivideMaxBlocks = 4;
constexpr uint32_t kDivideSingleNalMax = 1372;  // largest unit of a single-NAL-unit (mode 0) packet
constexpr uint32_t kDivideDefaultLimit = 1350;
constexpr uint32_t kDivideLargeScheme = 32;     // eProtectType of the large-group (SEC5) scheme

// Trace module (packet and stream details) and levels of the packetiser.
constexpr int kDivideTraceModule = 6;
constexpr int kDivideTraceError = 0;
constexpr int kDivideTraceInfo = 2;

// Results beyond the shared ones.
constexpr int32_t NETATE_DIVIDE_UNIT_TOO_LARGE = -3;
constexpr int32_t NETATE_DIVIDE_NO_PACKET = 19;

// Extension mask bits (one mask per frame; the value 1 alone: no extension).
constexpr uint8_t kDivideExtNone = 1;
constexpr uint8_t kDivideExtHybridArq = 2;
constexpr uint8_t kDivideExtCvo = 4;
constexpr uint8_t kDivideExtDivideSize = 8;
constexpr uint8_t kDivideExtElement3 = 16;
constexpr uint8_t kDivideExtStreamId = 32;

// Codec parameters of the send side, replaced whole.
struct VME_V_NETATE_CODEC_PARAM_STRU {
    uint32_t pacsiPerFrame;  // 1: a PACSI with every frame
    uint32_t reserved1;
    uint32_t reserved2;
    uint32_t bitrate;        // written into the stream layout's layer description
    uint32_t frameRate;
    uint32_t localSsrc;      // the SSRC in stream modes 1 and 2
    uint32_t priorityId;     // PRID, 0..63
};

// The per-frame protection plan the send side hands over; the packetiser
// reads it and writes height, NRI, grouping flag and redundancy rate.
struct VME_V_NETATE_DIVIDE_PARAM_STRU {
    int32_t frameType;
    uint32_t groupFlag;        // multi-frame grouping of this frame
    uint32_t sec5GroupCount;   // large scheme: minimum packets / half group
    uint32_t sec5FecCount;     // large scheme: FEC packets per group
    int32_t iRedRate;          // percent, 0..100
    int32_t loss;              // from the bandwidth module
    uint32_t height;
    uint32_t rtt;              // ms
    int32_t refRedRate;        // reference-frame redundancy rate, percent
    uint32_t nri;
};

class VMEVideoNATEDivide {
public:
    VMEVideoNATEDivide();

    // blocks: the send context's table of kDivideMaxBlocks block pointers
    // (null entries are free); blocks the packetiser adds stay there for the
    // context to free.
    void Init(uint32_t ssrc, uint16_t firstSeq, NetatePacketNode **blocks);
    void SetFecEncoder(IVMEVideoNATEFecEncoder *fec) { m_fec = fec; }

    int32_t SetH264Params(const VME_V_NETATE_CODEC_PARAM_STRU *codec, uint32_t payloadSize, uint32_t mode,
                          uint32_t multiFrameGroup, uint32_t unused, uint32_t protectType, uint32_t streamMode);
    int32_t SetH265Params(const VME_V_NETATE_CODEC_PARAM_STRU *codec, uint32_t payloadSize, uint32_t mode,
                          uint32_t multiFrameGroup, uint32_t unused, uint32_t protectType, uint32_t streamMode);
    int32_t UpdateCodecParams(const VME_V_NETATE_CODEC_PARAM_STRU *codec);

    int32_t InputH264Frame(VME_NetATE_PacketPool *sendList, const uint8_t *data, uint32_t length,
                           VME_V_NETATE_DIVIDE_PARAM_STRU *param, const VME_V_NETATE_FRAME_INFO_STRU *frame,
                           uint8_t extMask, uint8_t *outNri);
    int32_t InputH265Frame(VME_NetATE_PacketPool *sendList, const uint8_t *data, uint32_t length,
                           VME_V_NETATE_DIVIDE_PARAM_STRU *param, const VME_V_NETATE_FRAME_INFO_STRU *frame,
                           uint8_t extMask);

    // Copies the packet behind *cursor (the list's first when null) to out
    // (1500 bytes) and moves the cursor there. 0; 1 without list; 52 with
    // *outLength 0 when there is nothing more.
    int32_t GetRtpToSend(VME_NetATE_PacketPool *sendList, NetatePacketNode **cursor, uint8_t *out,
                         uint32_t *outLength);

    void EnableCVO(uint32_t enable, uint8_t id);
    void SetSequenceNumber(uint16_t seq) { m_seq = seq; }
    void SetPayloadType(uint8_t pt) { m_payloadType = pt; }
    void SetNriPromotion(uint32_t on) { m_nriPromotion = on; }
    void SetScalePNum(uint32_t n) { m_scalePNum = n; }
    void SetMinFour(uint32_t on) { m_minFour = on; }
    void SetMinSix(uint32_t on) { m_minSix = on; }
    void SetSpsCrop(uint8_t on) { m_spsCrop = on; }
    void SetDivideSize(uint16_t value) { m_divideSize = value; }
    void SetHybridArqId(uint8_t id) { m_hybridArqId = id; }
    void SetStreamIdElement(uint8_t id, uint64_t value)
    {
        m_streamIdId = id;
        m_streamId = value;
    }
    int32_t GetQueuedBytes() const { return m_queuedBytes; }
    uint16_t GetSequenceNumber() const { return m_seq; }
    uint64_t GetFecCounter() const { return m_fec != nullptr ? m_fec->GetFecBytes() : 0; }
    uint32_t GetSsrc() const { return m_ssrc; }
    uint32_t GetPayloadLimit() const { return m_limit; }
    // The plan of the last frame, for the send side's statistics and tests.
    uint32_t GroupSize() const { return m_groupSize; }
    uint32_t GroupFecCount() const { return m_groupFec; }
    int32_t FramePacketsLeft() const { return m_framePacketsLeft; }
    uint32_t DeferredPackets() const { return m_deferredPackets; }
    uint16_t DeferralCounter() const { return m_deferralCounter; }
    uint16_t DonCounter() const { return m_don; }
    int32_t FragmentSize(uint32_t unit) const { return unit < kAuMaxNalUnits ? m_fragmentSize[unit] : 0; }

    // Writes the RTP header (and the extension the mask selects) into out
    // and advances the sequence number; returns the header length.
    uint32_t BuildRtpHeader(uint8_t *out, uint8_t payloadType, uint32_t marker, uint32_t timeStamp, uint8_t extMask,
                            uint8_t layer);
    // The header length handed to the FEC encoder for a frame with this mask.
    static uint32_t PlannedHeaderLength(uint8_t extMask);

    // Plans the fragment sizes and FEC grouping of an access unit.
    void CalcH264MTU(const AuTable *table, VME_V_NETATE_DIVIDE_PARAM_STRU *param, uint32_t extraPackets);
    void CalcH265MTU(const AuTable *table, VME_V_NETATE_DIVIDE_PARAM_STRU *param);

private:
    struct Cursor {
        const uint8_t *data;    // the access unit
        uint32_t unit;          // current NAL unit
        uint32_t offset;        // read position (start of the current unit's prefix)
        uint32_t end;           // end of the last unit that is sent
        uint32_t timeStamp;
        uint8_t extMask;
        uint8_t layer;
        int32_t frameType;
    };

    int32_t SendVideoPacket(VME_NetATE_PacketPool *sendList, uint8_t *packet, uint32_t length, uint32_t remaining,
                            uint8_t extMask, uint32_t headerLength, uint8_t nri, bool h264);
    bool CropSps(uint8_t *packet, uint32_t *length, uint32_t headerLength) const;
    NetatePacketNode *TakePacket(VME_NetATE_PacketPool *sendList, int32_t *result);
    void ProtectGroup(VME_NetATE_PacketPool *sendList, NetatePacketNode *last, uint32_t timeStamp, uint8_t extMask);

    // Planning helpers shared by both codecs.
    struct Plan;
    void PlanUnits(const AuTable *table, const VME_V_NETATE_DIVIDE_PARAM_STRU *param, bool h264, uint32_t extraPackets,
                   Plan *plan);
    void FinishPlan(const AuTable *table, VME_V_NETATE_DIVIDE_PARAM_STRU *param, bool h264, Plan *plan);

    // Per frame: the height into the plan, the FEC header length, the
    // orientation fields; the group restarts without multi-frame grouping.
    void BeginFrame(VME_V_NETATE_DIVIDE_PARAM_STRU *param, const VME_V_NETATE_FRAME_INFO_STRU *frame,
                    uint8_t extMask, bool h264);
    // Mode 0: one group of at most 12 units.
    void PlanPerUnit(const AuTable *table, const VME_V_NETATE_DIVIDE_PARAM_STRU *param, uint32_t extraPackets);
    int32_t PacketLoop(VME_NetATE_PacketPool *sendList, const AuTable *table, Cursor *c, bool h264);
    int32_t SetParams(const VME_V_NETATE_CODEC_PARAM_STRU *codec, uint32_t payloadSize, uint32_t mode,
                      uint32_t multiFrameGroup, uint32_t protectType, uint32_t streamMode, bool h264);

    bool H264Dropped(const AuTable *table, uint32_t unit, int32_t frameType) const;
    uint32_t LastSentEnd(const AuTable *table, uint32_t length, int32_t frameType, bool h264) const;
    void SkipUnit(const AuTable *table, Cursor *c) const;
    uint32_t Remaining(const Cursor &c) const { return c.end > c.offset ? c.end - c.offset : 0; }

    int32_t SendH264PACSI(VME_NetATE_PacketPool *sendList, const Cursor &c, uint8_t nri, uint32_t remaining,
                          uint32_t width, uint32_t height);
    int32_t SendH264Single(VME_NetATE_PacketPool *sendList, const AuTable *table, Cursor *c);
    int32_t SendH264StapA(VME_NetATE_PacketPool *sendList, const AuTable *table, Cursor *c, bool *tooLarge);
    int32_t SendH264FuA(VME_NetATE_PacketPool *sendList, const AuTable *table, Cursor *c);
    int32_t SendH265Single(VME_NetATE_PacketPool *sendList, const AuTable *table, Cursor *c);
    int32_t SendH265Aggregate(VME_NetATE_PacketPool *sendList, const AuTable *table, Cursor *c, bool *tooLarge);
    int32_t SendH265Fu(VME_NetATE_PacketPool *sendList, const AuTable *table, Cursor *c);
    // Sends the current unit as fragments: header bytes for the first, the
    // indicator and the header flags per fragment come from the codec.
    int32_t SendFragments(VME_NetATE_PacketPool *sendList, const AuTable *table, Cursor *c, bool h264);
    int32_t SendWholeUnit(VME_NetATE_PacketPool *sendList, const AuTable *table, Cursor *c, bool h264);

    IVMEVideoNATEFecEncoder *m_fec = nullptr;
    uint32_t m_minFour = 0;
    uint32_t m_h264Mode = 0;
    uint32_t m_h265Mode = 1;
    uint32_t m_protectType = 30;
    uint32_t m_limit = kDivideDefaultLimit;
    uint32_t m_ssrc = 0x7DC100E7;
    uint32_t m_groupPackets = 0;
    uint32_t m_groupSize = 0;
    uint32_t m_groupFec = 0;
    int32_t m_framePacketsLeft = 0;
    uint32_t m_deferredPackets = 0;
    int32_t m_fragmentSize[kAuMaxNalUnits] = {};
    uint32_t m_paramSets = 0;
    uint32_t m_multiFrameGroup = 0;
    uint16_t m_groupOpen = 0;
    uint16_t m_deferralCounter = 0;
    uint16_t m_seq = 0;
    uint8_t m_payloadType = 106;
    uint32_t m_nriPromotion = 1;
    int32_t m_queuedBytes = 0;
    uint16_t m_divideSize = 0xFFFF;
    uint32_t m_cvoEnable = 0;
    uint32_t m_minSix = 0;
    uint8_t m_cvoId = 0;
    uint8_t m_spsCrop = 1;
    uint8_t m_camera = 0;
    uint8_t m_flip = 0;
    uint16_t m_orientation = 0;
    uint32_t m_streamMode = 0;
    VME_V_NETATE_CODEC_PARAM_STRU m_codec{};
    uint32_t m_lastLayoutTime = 0;
    uint16_t m_don = 0;
    uint32_t m_lastType8Time = 0;
    uint8_t m_hybridArqId = 0;
    uint8_t m_streamIdId = 0;
    uint64_t m_streamId = 0;
    NetatePacketNode **m_blocks = nullptr;
    uint32_t m_scalePNum = 0;
    H264Information m_h264Info;
    H265Information m_h265Info;
};

}  // namespace vme_v_netate

#endif
