// A send pool and a receive pool around two FEC objects: groups of
// hand-made media packets are protected on the send side, carried as bytes
// (a packet of a drop mask left out) and fed to the receive side as the
// receive step does: IsFecPacket, then InputPacket.
#ifndef DODADA_TESTS_VIDEO_ENGINE_NETATE_FEC_HARNESS_H
#define DODADA_TESTS_VIDEO_ENGINE_NETATE_FEC_HARNESS_H

#include <cstring>
#include <random>
#include <vector>

#include "video_engine/netate/netate_com_func.h"
#include "video_engine/netate/netate_defs.h"
#include "video_engine/netate/netate_fec.h"
#include "video_engine/netate/netate_packet_pool.h"

namespace vme_v_netate {
namespace fec_test {

using Bytes = std::vector<uint8_t>;

struct MediaPacket {
    uint32_t ts;
    bool marker;
    uint32_t payload;  // bytes after the 12-byte header
};

struct Group {
    std::vector<Bytes> packets;  // K media then the FEC packets, as sent
    uint32_t K = 0;
    uint16_t firstSeq = 0;
};

class Harness {
public:
    Harness(uint32_t protectType, uint32_t codecType, uint32_t slots = 600)
        : m_sendBlock(slots), m_recvBlock(slots)
    {
        (void)VME_NetATE_PacketPool_Create(slots, m_sendBlock.data(), &m_send);
        (void)VME_NetATE_PacketPool_Create(slots, m_recvBlock.data(), &m_recv);
        VME_V_NETATE_FEC_PARAMS_STRU params{};
        params.eProtectionType = protectType;
        params.eCodecType = codecType;
        params.ucKeyFrameFecRate = 50;
        (void)sender.SetParams(&params);
        (void)receiver.SetParams(&params);
        m_codec = codecType;
    }
    ~Harness()
    {
        Clear(m_send);
        Clear(m_recv);
        VME_NetATE_PacketPool_Destroy(m_send);
        VME_NetATE_PacketPool_Destroy(m_recv);
    }
    Harness(const Harness &) = delete;
    Harness &operator=(const Harness &) = delete;

    static void Clear(VME_NetATE_PacketPool *pool)
    {
        NetatePacketNode *node = nullptr;
        while (VME_NetATE_PacketPool_TakeUsed(pool, &node) == 0) {
            VME_NetATE_PacketPool_Release(node);
        }
    }

    NetatePacketNode *AddMedia(uint16_t seq, const MediaPacket &packet, std::mt19937 &rng)
    {
        NetatePacketNode *slot = nullptr;
        if (VME_NetATE_PacketPool_GetEmptyPack(m_send, &slot) != 0) {
            return nullptr;
        }
        uint8_t *d = slot->data;
        d[0] = 0x80;
        d[1] = static_cast<uint8_t>(96 | (packet.marker ? 0x80 : 0));
        NetATE_Write16(d + 2, seq);
        NetATE_Write32(d + 4, packet.ts);
        NetATE_Write32(d + 8, 0x01020304);
        for (uint32_t i = 0; i < packet.payload; ++i) {
            d[12 + i] = static_cast<uint8_t>(rng());
        }
        if (packet.payload >= 2) {
            if (m_codec == 2) {
                d[12] = 0x02;  // TRAIL_R, layer 0
                d[13] = 0x01;
            } else {
                d[12] = 0x41;  // NRI 2, non-IDR slice
            }
        }
        slot->uiPkLen = 12 + packet.payload;
        slot->usHeaderLen = 12;
        slot->usNri = 2;
        (void)VME_NetATE_PacketPool_PutUsed(m_send, slot);
        return slot;
    }

    // Protects media (consecutive numbers from firstSeq) with M FEC packets
    // and returns the packets as sent; rc receives the pack result.
    Group Send(uint16_t firstSeq, const std::vector<MediaPacket> &media, uint32_t M, std::mt19937 &rng,
               int32_t *rc = nullptr)
    {
        Group group;
        group.K = static_cast<uint32_t>(media.size());
        group.firstSeq = firstSeq;
        NetatePacketNode *last = nullptr;
        for (size_t i = 0; i < media.size(); ++i) {
            last = AddMedia(static_cast<uint16_t>(firstSeq + i), media[i], rng);
        }
        Pack(&group, last, M, rc);
        return group;
    }

    // Protects whole RTP packets (consecutive numbers, no header extension)
    // with M FEC packets; the packets as sent.
    Group SendPackets(const std::vector<Bytes> &media, uint32_t M, int32_t *rc = nullptr)
    {
        Group group;
        group.K = static_cast<uint32_t>(media.size());
        group.firstSeq = media.empty() ? 0 : NetATE_Read16(media[0].data() + 2);
        NetatePacketNode *last = nullptr;
        for (const Bytes &packet : media) {
            NetatePacketNode *slot = nullptr;
            if (packet.size() > sizeof(slot->data) || VME_NetATE_PacketPool_GetEmptyPack(m_send, &slot) != 0) {
                return group;
            }
            std::memcpy(slot->data, packet.data(), packet.size());
            slot->uiPkLen = static_cast<uint32_t>(packet.size());
            slot->usHeaderLen = 12;
            (void)VME_NetATE_PacketPool_PutUsed(m_send, slot);
            last = slot;
        }
        Pack(&group, last, M, rc);
        return group;
    }


    // Feeds the group without the packets whose bit is set in drop;
    // the FEC information of the last FEC packet received.
    NetATEFecInfo Receive(const Group &group, const std::vector<bool> &drop)
    {
        NetATEFecInfo info{};
        for (size_t i = 0; i < group.packets.size(); ++i) {
            if (i < drop.size() && drop[i]) {
                continue;
            }
            Bytes packet = group.packets[i];
            uint32_t length = static_cast<uint32_t>(packet.size());
            NetATEFecInfo one{};
            const uint32_t header = NetATE_FecRtpHeaderLength(packet.data(), length);
            const int32_t isFec = receiver.IsFecPacket(packet.data(), &length, header, &one);
            if (isFec != 0) {
                info = one;
            }
            (void)receiver.InputPacket(m_recv, packet.data(), length, 0, isFec);
        }
        return info;
    }

    int32_t Parse(const NetATEFecInfo &info, int32_t *out)
    {
        if (NetATE_ProtectUsesSec5(static_cast<int32_t>(ProtectType()))) {
            return receiver.SEC5Parse(m_recv, info.fecFirstSN, info.fecLastSN, info.K, info.P, out);
        }
        return receiver.SEC3Parse(m_recv, info.fecFirstSN, info.fecLastSN, info.K, info.P, out);
    }

    const NetatePacketNode *Find(uint16_t seq) const
    {
        for (NetatePacketNode *node = m_recv->pUsedList->pFirst; node != nullptr; node = node->pNext) {
            if (NetATE_Read16(node->data + 2) == seq) {
                return node;
            }
        }
        return nullptr;
    }

    // Count of the group's media packets in the receive queue equal to
    // what was sent.
    uint32_t MediaIntact(const Group &group) const
    {
        uint32_t same = 0;
        for (uint32_t i = 0; i < group.K; ++i) {
            const NetatePacketNode *node = Find(static_cast<uint16_t>(group.firstSeq + i));
            if (node != nullptr && node->bIsFec == 0 && Bytes(node->data, node->data + node->uiPkLen) == group.packets[i]) {
                ++same;
            }
        }
        return same;
    }

    uint32_t ProtectType() const
    {
        VME_V_NETATE_FEC_PARAMS_STRU params{};
        sender.GetParams(&params);
        return params.eProtectionType;
    }

    VME_NetATE_PacketPool *send() { return m_send; }
    VME_NetATE_PacketPool *recv() { return m_recv; }

    VMEVideoNATEErrCorrect sender;
    VMEVideoNATEErrCorrect receiver;

private:
    // Runs the encoder over the send pool (its last packet `last`) and
    // gives the FEC packets the RTP header the packetiser writes.
    void Pack(Group *group, NetatePacketNode *last, uint32_t M, int32_t *rc)
    {
        const uint16_t firstSeq = group->firstSeq;
        const bool sec5 = NetATE_ProtectUsesSec5(static_cast<int32_t>(ProtectType()));
        const int32_t result = sec5 ? sender.SEC5Pack(m_send, last, group->K, M) : sender.SEC3Pack(m_send, last, group->K, M);
        if (rc != nullptr) {
            *rc = result;
        }
        // The packetiser's part: the FEC packets' RTP header.
        uint32_t c = 0;
        for (NetatePacketNode *node = m_send->pUsedList->pFirst; node != nullptr; node = node->pNext) {
            if (node->bIsFec != 0 && last != nullptr) {
                std::memcpy(node->data, last->data, 12);
                node->data[1] &= 0x7F;
                NetATE_Write16(node->data + 2, static_cast<uint16_t>(firstSeq + group->K + c));
                ++c;
            }
            group->packets.emplace_back(node->data, node->data + node->uiPkLen);
        }
        Clear(m_send);
    }

    std::vector<NetatePacketNode> m_sendBlock;
    std::vector<NetatePacketNode> m_recvBlock;
    VME_NetATE_PacketPool *m_send = nullptr;
    VME_NetATE_PacketPool *m_recv = nullptr;
    uint32_t m_codec = 1;
};

// K media packets, one frame per packet when framesEachPacket, else one frame.
inline std::vector<MediaPacket> Media(uint32_t K, std::mt19937 &rng, uint32_t minPayload = 20, uint32_t maxPayload = 1200)
{
    std::vector<MediaPacket> media;
    std::uniform_int_distribution<uint32_t> size(minPayload, maxPayload);
    for (uint32_t i = 0; i < K; ++i) {
        media.push_back({90000, i + 1 == K, size(rng)});
    }
    return media;
}

// Trailer word of a sent FEC packet (un-escaped copy).
inline uint32_t TrailerWord(const Bytes &packet)
{
    const size_t at = packet.size() - 8;
    return static_cast<uint32_t>(packet[at]) | (static_cast<uint32_t>(packet[at + 1]) << 8) |
           (static_cast<uint32_t>(packet[at + 2]) << 16) | (static_cast<uint32_t>(packet[at + 3]) << 24);
}

}  // namespace fec_test
}  // namespace vme_v_netate

#endif
