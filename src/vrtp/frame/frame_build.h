// Frame builders: classify every received RTP payload of one codec, judge
// whether the packets of one timestamp form a complete frame whose
// reference is available, and rebuild the frame as an Annex B byte stream
// (start codes back, fragments joined, aggregation packets split).
#ifndef DODADA_VRTP_FRAME_BUILD_H
#define DODADA_VRTP_FRAME_BUILD_H

#include <cstdint>
#include <list>
#include <memory>

#include "vrtp/packet/buffer_pool.h"
#include "vrtp/frame/frame_ref.h"
#include "vrtp/packet/rtp_packet.h"
#include "vrtp/frame/stream_parse.h"
#include "vrtp/packet/video_nal.h"
#include "vrtp/interface/vrtp_interface.h"

namespace vrtp {

enum FrameCompleteType : uint32_t {
    FRAME_COMPLETE = 0,
    FRAME_CHECK_UNAVAILABLE = 1,
    FRAME_NO_END = 2,
    FRAME_PACKET_MISSING = 3,
    FRAME_NO_START = 4,
    FRAME_NO_VALID_PACKET = 5,
    FRAME_BUILD_ERROR = 6,
    FRAME_REFERENCE_MISSING = 7,
};

struct PacketParseInfo {
    uint32_t nalType;  // VideoStreamNalType
    uint8_t layerId;   // input: the packet's layer id
    uint8_t firstPkt;
    uint8_t firstMb;
    uint8_t isKey;
};

// One timestamp's packets in ascending sequence order.
using FramePacketList = std::list<PacketWrapper *>;

// SEI, type-30 and FEC packets never enter a frame, its length or a check.
bool NeedFilterPacket(const RtpPacket &packet);

class FrameBuild {
public:
    static constexpr uint32_t kMaxPayload = 1500;

    static std::unique_ptr<FrameBuild> Create(bool enableE2EE, VrtpCodecType codecType);

    FrameBuild(const FrameBuild &) = delete;
    FrameBuild &operator=(const FrameBuild &) = delete;
    virtual ~FrameBuild() = default;

    // 0, -1, or -2 (an encrypted payload of an unknown header type). The
    // record is zeroed by the caller, its layer id filled.
    virtual int32_t ParsePacket(uint8_t *payload, uint32_t length, PacketParseInfo &info) = 0;
    // VrtpFrameType suggested by one packet.
    virtual uint32_t GetFrameType(const RtpPacket &packet);
    virtual uint32_t CalcFrameLen(const FramePacketList &packets, bool full);
    virtual bool IsFirstMb(const uint8_t *payload, uint32_t length) = 0;

    FrameCompleteType IsFrameComplete(const FramePacketList &packets, bool endKnown, bool checkReference);
    // 0, -1 (size), -2 (buffer too small) or -3 (nothing built). A frame
    // without a buffer gets one from new[]; the caller releases it with
    // delete[].
    int32_t BuildFrame(const FramePacketList &packets, VrtpFrameInfo &frame, bool full);

    bool IsOnlyParamSet() const { return m_onlyParamSet != 0; }
    void EnableReferenceExt(bool enable);
    void Reset();
    void GetStreamRefFrameStatisitc(StreamRecvFrameStatistic &stat) const;

protected:
    FrameBuild(uint32_t aggregationHeaderLength, bool enableE2EE, VrtpCodecType codecType);

    virtual int32_t DoBuild(const RtpPacket &packet, VrtpFrameInfo &frame) = 0;
    virtual int32_t Build4FuA(const RtpPacket &packet, VrtpFrameInfo &frame) = 0;
    virtual int32_t Build4StapA(const RtpPacket &packet, VrtpFrameInfo &frame);
    virtual int32_t Build4Default(const RtpPacket &packet, VrtpFrameInfo &frame);
    virtual void DoBeforeBuild(const FramePacketList &packets);
    // STAP-A / AP: each unit's 2-byte size becomes a 4-byte start code.
    virtual bool IsAggregation(const RtpPacket &packet) const;
    uint32_t AggregationGrowth(const RtpPacket &packet) const;

    // Appends bytes when they fit; false otherwise.
    static bool Append(VrtpFrameInfo &frame, const uint8_t *bytes, uint32_t length);
    static bool AppendStartCode(VrtpFrameInfo &frame, uint32_t size = 4);

    uint32_t m_aggregationHeaderLength;
    uint8_t m_onlyParamSet = 0;
    uint8_t m_firstBuild = 1;
    uint8_t m_enableReferenceExt = 0;
    std::unique_ptr<FrameRefBase> m_frameRef;
    std::unique_ptr<StreamParse> m_streamParse;

private:
    FrameCompleteType IntraCheck(const FramePacketList &packets, bool endKnown) const;
    FrameCompleteType ReferenceCheck(const FramePacketList &packets);
};

class FrameBuildH264 : public FrameBuild {
public:
    FrameBuildH264();
    int32_t ParsePacket(uint8_t *payload, uint32_t length, PacketParseInfo &info) override;
    uint32_t GetFrameType(const RtpPacket &packet) override;
    uint32_t CalcFrameLen(const FramePacketList &packets, bool full) override;
    bool IsFirstMb(const uint8_t *payload, uint32_t length) override;

protected:
    int32_t DoBuild(const RtpPacket &packet, VrtpFrameInfo &frame) override;
    int32_t Build4FuA(const RtpPacket &packet, VrtpFrameInfo &frame) override;
    void DoBeforeBuild(const FramePacketList &packets) override;

private:
    int32_t StoreParamSets(const VrtpFrameInfo &frame);
    bool IsAggregation(const RtpPacket &packet) const override;

    uint8_t m_paramSetCache[kMaxPayload] = {};
    uint32_t m_paramSetLength = 0;
    uint8_t m_firstNalType = 255;
    uint8_t m_noParamSet = 0;
};

class FrameBuildH265 : public FrameBuild {
public:
    FrameBuildH265();
    int32_t ParsePacket(uint8_t *payload, uint32_t length, PacketParseInfo &info) override;
    uint32_t GetFrameType(const RtpPacket &packet) override;
    bool IsFirstMb(const uint8_t *payload, uint32_t length) override;

protected:
    int32_t DoBuild(const RtpPacket &packet, VrtpFrameInfo &frame) override;
    int32_t Build4FuA(const RtpPacket &packet, VrtpFrameInfo &frame) override;
    int32_t Build4Default(const RtpPacket &packet, VrtpFrameInfo &frame) override;
    bool IsAggregation(const RtpPacket &packet) const override;
};

// End-to-end-encrypted frames: payloads are opaque behind a one-byte header.
class FrameBuildE2EE : public FrameBuild {
public:
    FrameBuildE2EE();
    int32_t ParsePacket(uint8_t *payload, uint32_t length, PacketParseInfo &info) override;
    uint32_t GetFrameType(const RtpPacket &packet) override;
    bool IsFirstMb(const uint8_t *payload, uint32_t length) override;

protected:
    int32_t DoBuild(const RtpPacket &packet, VrtpFrameInfo &frame) override;
    int32_t Build4FuA(const RtpPacket &packet, VrtpFrameInfo &frame) override;
};

}  // namespace vrtp

#endif
