// Receive-side fixtures of the jitter buffer tests: hand-made RTP packets
// and an x264 stream made at test time, packetised by our packetiser.
#ifndef DODADA_TESTS_VIDEO_ENGINE_NETATE_JB_FIXTURE_H
#define DODADA_TESTS_VIDEO_ENGINE_NETATE_JB_FIXTURE_H

#include <gtest/gtest.h>

#include <vector>

#include "codec_fixture.h"
#include "video_engine/netate/netate_fec.h"
#include "netate_divide_harness.h"
#include "scratch_dir.h"

namespace vme_test {

inline Bytes RtpPacket(uint16_t seq, uint32_t ts, const Bytes &payload, bool marker = false)
{
    Bytes p(12, 0);
    p[0] = 0x80;
    p[1] = static_cast<uint8_t>((marker ? 0x80 : 0) | 96);
    NetATE_Write16(&p[2], seq);
    NetATE_Write32(&p[4], ts);
    NetATE_Write32(&p[8], 0x01020304);
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
}

// A packetised stream: its packets in sending order, each packet's source
// frame, and the source access units.
struct StreamPackets {
    std::vector<Bytes> packets;
    std::vector<size_t> frame;
    std::vector<Bytes> units;  // the source access units
    size_t frames = 0;
    int keyint = 0;
};

// Access units through our packetiser (mode 1, payload limit 1100, the
// numbers wrapping within the stream); frame i gets timestamp 3600 + i *
// 3600 and is sent as a key frame when isKey(i). The H.265 packets carry an
// orientation element (id 3, rotation 90).
template <typename IsKey>
inline void PacketiseUnits(StreamPackets *made, const std::vector<Bytes> &units, bool h264, uint32_t width,
                           uint32_t height, IsKey isKey)
{
    made->frames = units.size();
    made->units = units;
    DivideHarness h(400, 0x5EED0101, 65500);
    h.divide.SetFecEncoder(nullptr);
    h.divide.SetPayloadType(96);
    const VME_V_NETATE_CODEC_PARAM_STRU params{0, 0, 0, 500000, 25, 0x5EED0101, 0};
    if (h264) {
        EXPECT_EQ(h.divide.SetH264Params(&params, 1100, 1, 0, 0, 30, 0), 0);
    } else {
        h.divide.EnableCVO(1, 3);
        EXPECT_EQ(h.divide.SetH265Params(&params, 1100, 1, 0, 0, 30, 0), 0);
    }
    for (size_t i = 0; i < units.size(); ++i) {
        const int32_t type = isKey(i) ? 3 : 1;
        VME_V_NETATE_DIVIDE_PARAM_STRU p{};
        p.frameType = type;
        VME_V_NETATE_FRAME_INFO_STRU info{};
        info.frameType = type;
        info.timeStamp = static_cast<uint32_t>(3600 + i * 3600);
        info.width = width;
        info.height = height;
        info.rotation = 90;
        const uint32_t size = static_cast<uint32_t>(units[i].size());
        EXPECT_EQ(h264 ? h.divide.InputH264Frame(h.pool, units[i].data(), size, &p, &info, 0, nullptr)
                       : h.divide.InputH265Frame(h.pool, units[i].data(), size, &p, &info, kDivideExtCvo),
                  0);
        for (Bytes &packet : h.Take()) {
            made->packets.push_back(std::move(packet));
            made->frame.push_back(i);
        }
        NetatePacketNode *used = nullptr;
        while (VME_NetATE_PacketPool_TakeUsed(h.pool, &used) == 0) {
            (void)VME_NetATE_PacketPool_Release(used);
        }
        h.cursor = nullptr;
    }
}

// An x264 (or x265) stream (IDR every 10 frames, no B-frames) packetised
// with fragments and parameter-set aggregates.
inline StreamPackets *MakeStreamPackets(dodada_fixture::VideoCodec codec)
{
    const bool h264 = codec == dodada_fixture::VideoCodec::H264;
    StreamPackets *made = new StreamPackets();
    dodada_scratch::ScratchDir dir(h264 ? "netate_jb_input" : "netate_jb_input_h265");
    dodada_fixture::EncodeSettings s;
    s.name = h264 ? "jb_input" : "jb_input_h265";
    s.codec = codec;
    s.frames = 20;
    s.keyint = 10;
    s.width = 320;
    s.height = 240;
    const std::vector<uint8_t> stream = dodada_fixture::MakeStream(dir.Path(), s);
    made->keyint = s.keyint;
    PacketiseUnits(made, dodada_fixture::SplitAccessUnits(stream, s.codec), h264, 320, 240,
                   [&s](size_t i) { return i % static_cast<size_t>(s.keyint) == 0; });
    return made;
}

inline const StreamPackets &H264Packets()
{
    static StreamPackets *made = MakeStreamPackets(dodada_fixture::VideoCodec::H264);
    return *made;
}

inline const StreamPackets &H265Packets()
{
    static StreamPackets *made = MakeStreamPackets(dodada_fixture::VideoCodec::H265);
    return *made;
}

// Units written as the builders write them: a 4-byte start code each.
inline Bytes AnnexB4(const std::vector<Bytes> &units)
{
    Bytes out;
    for (const Bytes &u : units) {
        out.insert(out.end(), {0, 0, 0, 1});
        out.insert(out.end(), u.begin(), u.end());
    }
    return out;
}

// The units of a source access unit that go out: the packetiser never sends
// delimiters and SEI.
inline std::vector<Bytes> SentUnits(const Bytes &accessUnit)
{
    std::vector<Bytes> units;
    for (Bytes &u : SplitUnits(accessUnit)) {
        if ((u[0] & 0x1F) != 6 && (u[0] & 0x1F) != 9) {
            units.push_back(std::move(u));
        }
    }
    return units;
}

// The H.265 units that go out (no delimiters).
inline std::vector<Bytes> SentUnitsH265(const Bytes &accessUnit)
{
    std::vector<Bytes> units;
    for (Bytes &u : SplitUnits(accessUnit)) {
        const int type = (u[0] >> 1) & 0x3F;
        if (type != 35) {
            units.push_back(std::move(u));
        }
    }
    return units;
}

inline int NalType(const Bytes &packet)
{
    RtpView v;
    EXPECT_TRUE(ParseRtp(packet, &v));
    return packet.size() > v.headerLength ? packet[v.headerLength] & 0x1F : -1;
}


// Access units packetised with the real FEC object (mode 1, no header
// extensions; SEC3 or SEC5 by params.eProtectionType) at redundancy 30;
// frame i gets timestamp 3600 + i * tsStep. frameOf gets each packet's
// source frame.
inline std::vector<Bytes> PacketiseWithFec(const std::vector<Bytes> &units, int keyint, bool h264,
                                           const VME_V_NETATE_FEC_PARAMS_STRU &params, uint32_t tsStep,
                                           std::vector<size_t> *frameOf)
{
    DivideHarness h(400, 0x5EED0FEC, 65500);
    VMEVideoNATEErrCorrect sender;
    EXPECT_EQ(sender.SetParams(&params), 0);
    h.divide.SetFecEncoder(&sender);
    h.divide.SetPayloadType(96);
    const VME_V_NETATE_CODEC_PARAM_STRU codec{0, 0, 0, 1000000, 25, 0x5EED0FEC, 0};
    EXPECT_EQ(h264 ? h.divide.SetH264Params(&codec, 1100, 1, 0, 0, params.eProtectionType, 0)
                   : h.divide.SetH265Params(&codec, 1100, 1, 0, 0, params.eProtectionType, 0),
              0);
    std::vector<Bytes> sent;
    for (size_t i = 0; i < units.size(); ++i) {
        const int32_t type = i % static_cast<size_t>(keyint) == 0 ? 3 : 1;
        VME_V_NETATE_DIVIDE_PARAM_STRU p{};
        p.frameType = type;
        p.iRedRate = 30;
        p.sec5GroupCount = 4;
        p.sec5FecCount = 2;
        VME_V_NETATE_FRAME_INFO_STRU info{};
        info.frameType = type;
        info.timeStamp = static_cast<uint32_t>(3600 + i * tsStep);
        info.width = 320;
        info.height = 240;
        const uint32_t size = static_cast<uint32_t>(units[i].size());
        EXPECT_EQ(h264 ? h.divide.InputH264Frame(h.pool, units[i].data(), size, &p, &info, 1, nullptr)
                       : h.divide.InputH265Frame(h.pool, units[i].data(), size, &p, &info, 1),
                  0);
        for (Bytes &packet : h.Take()) {
            sent.push_back(std::move(packet));
            frameOf->push_back(i);
        }
        NetatePacketNode *used = nullptr;
        while (VME_NetATE_PacketPool_TakeUsed(h.pool, &used) == 0) {
            (void)VME_NetATE_PacketPool_Release(used);
        }
        h.cursor = nullptr;
    }
    h.divide.SetFecEncoder(nullptr);
    return sent;
}


}  // namespace vme_test

#endif
