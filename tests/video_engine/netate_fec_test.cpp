// FEC packets of both codings: groups of hand-made media packets are
// protected, every pattern of losses the code covers is recovered byte for
// byte into the receive queue, patterns beyond it are refused, and the SEC3
// code itself is checked against plain polynomial evaluation.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <iterator>

#include "netate_fec_harness.h"
#include "video_engine/netate/netate_bit_reader.h"
#include "video_engine/netate/netate_fec_cm256.h"
#include "video_engine/netate/netate_sec3_rs.h"

namespace vme_v_netate {
namespace {

using fec_test::Bytes;
using fec_test::Group;
using fec_test::Harness;
using fec_test::Media;
using fec_test::MediaPacket;

// c(x) evaluated at x by Horner's rule, symbols highest power first.
uint8_t Evaluate(const std::vector<uint8_t> &symbols, uint8_t x)
{
    uint8_t value = 0;
    for (uint8_t s : symbols) {
        value = static_cast<uint8_t>(NetATE_GfMul(value, x) ^ s);
    }
    return value;
}

Bytes Unescaped(Bytes packet)
{
    const uint32_t body = NetATE_CopyRbsp(packet.data() + 12, static_cast<uint32_t>(packet.size() - 12), kRbspCopyMax,
                                          packet.data() + 12);
    packet.resize(12 + body);
    return packet;
}

// The parity bytes of a sent FEC packet.
Bytes Parity(const Bytes &sent, uint32_t nalSize)
{
    Bytes packet = Unescaped(sent);
    NetATEFecSei sei{};
    EXPECT_EQ(NetATE_FecReadSei(packet.data(), static_cast<uint32_t>(packet.size()), 12, nalSize, &sei), 0);
    return Bytes(packet.begin() + sei.parityOffset, packet.begin() + sei.parityOffset + sei.parityLength);
}

TEST(NetateSec3Code, EveryColumnIsACodewordAndErasuresComeBack)
{
    std::mt19937 rng(7);
    for (uint32_t p : {2u, 4u, 6u, 8u, 10u, 12u}) {
        const uint8_t *g = NetATE_Sec3Generator(p);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g[p], 1);
        for (uint32_t j = 1; j <= p; ++j) {  // the roots a^1..a^P
            uint8_t v = 0;
            for (uint32_t t = p + 1; t-- > 0;) {
                v = static_cast<uint8_t>(NetATE_GfMul(v, NetATE_GfPow(j)) ^ g[t]);
            }
            EXPECT_EQ(v, 0) << "P " << p << " root " << j;
        }
    }
    EXPECT_EQ(NetATE_Sec3Generator(3), nullptr);
    EXPECT_EQ(NetATE_Sec3Generator(14), nullptr);
    EXPECT_EQ(NetATE_GfMul(0x80, 2), 0x1D);  // x^8 = x^4 + x^3 + x^2 + 1

    for (int round = 0; round < 30; ++round) {
        const uint32_t k = 1 + rng() % 40;
        const uint32_t p = 2 * (1 + rng() % 6);
        // Odd rounds: packet-sized units, each at least half the width, so
        // that the bytes all units hold take the vector path.
        const bool wide = (round & 1) != 0;
        const uint32_t width = wide ? 200 + rng() % 1300 : 1 + rng() % 64;
        std::vector<Bytes> rows(k + p, Bytes(width));
        std::vector<uint32_t> lengths(k);
        std::vector<const uint8_t *> units(k);
        std::vector<uint8_t *> parity(p);
        for (uint32_t i = 0; i < k; ++i) {
            lengths[i] = wide ? width / 2 + rng() % (width / 2 + 1) : rng() % (width + 1);
            std::generate(rows[i].begin(), rows[i].begin() + lengths[i], [&] { return static_cast<uint8_t>(rng()); });
            units[i] = rows[i].data();
        }
        for (uint32_t c = 0; c < p; ++c) {
            parity[c] = rows[k + c].data();
        }
        ASSERT_EQ(NetATE_Sec3Encode(units.data(), lengths.data(), k, p, width, parity.data()), 0);
        for (uint32_t b = 0; b < width; ++b) {
            std::vector<uint8_t> column;
            for (uint32_t i = 0; i < k + p; ++i) {
                column.push_back(rows[i][b]);
            }
            for (uint32_t j = 1; j <= p; ++j) {
                ASSERT_EQ(Evaluate(column, NetATE_GfPow(j)), 0) << "K " << k << " P " << p << " column " << b;
            }
        }
        // Up to P erasures anywhere in the codeword.
        std::vector<Bytes> received = rows;
        std::vector<uint8_t> erased(k + p, 0);
        std::vector<uint32_t> order(k + p);
        for (uint32_t i = 0; i < k + p; ++i) {
            order[i] = i;
        }
        std::shuffle(order.begin(), order.end(), rng);
        const uint32_t lose = rng() % (p + 1);
        for (uint32_t i = 0; i < lose; ++i) {
            erased[order[i]] = 1;
            std::fill(received[order[i]].begin(), received[order[i]].end(), 0xA5);
        }
        std::vector<uint8_t *> ptrs(k + p);
        for (uint32_t i = 0; i < k + p; ++i) {
            ptrs[i] = received[i].data();
        }
        Bytes scratch(p * width);
        ASSERT_EQ(NetATE_Sec3DecodeErasures(ptrs.data(), k, p, width, erased.data(), scratch.data()), 0);
        EXPECT_EQ(received, rows) << "K " << k << " P " << p << " lost " << lose;
        if (lose < p) {
            continue;
        }
        erased[order[p]] = 1;  // one more than the code holds
        EXPECT_EQ(NetATE_Sec3DecodeErasures(ptrs.data(), k, p, width, erased.data(), scratch.data()), -1);
    }
}

struct Scheme {
    uint32_t protectType;
    uint32_t codec;
    const char *name;
};

class NetateFecGroups : public ::testing::TestWithParam<Scheme> {};

// K = 5, M = 3: all 93 patterns of at most three of the eight sent
// packets are recovered byte-exact; every pattern of four is refused and
// leaves the queue's media as received.
TEST_P(NetateFecGroups, EveryPatternUpToMIsRecoveredAndBeyondIsRefused)
{
    const Scheme scheme = GetParam();
    Harness h(scheme.protectType, scheme.codec);
    std::mt19937 rng(11);
    std::vector<MediaPacket> media = Media(5, rng);
    const Group group = h.Send(1000, media, 3, rng);
    ASSERT_EQ(group.packets.size(), 8u);
    if (scheme.protectType != VME_V_PROTECT_SEC5_NACK) {
        const uint32_t word = fec_test::TrailerWord(Unescaped(group.packets[5]));
        EXPECT_EQ((word >> 8) & 0x0F, 3u);
        EXPECT_EQ((word >> 12) & 0x0F, 4u);
        EXPECT_EQ((word >> 24) & 1, 0u);
        EXPECT_EQ((fec_test::TrailerWord(Unescaped(group.packets[7])) >> 24) & 1, 1u);
        EXPECT_EQ((word >> 25) & 1, 1u);  // the last media packet ends the frame
    }
    uint32_t recovered = 0;
    uint32_t refused = 0;
    for (uint32_t mask = 0; mask < 256; ++mask) {
        const int lost = std::popcount(mask);
        if (lost > 4) {
            continue;
        }
        Harness::Clear(h.recv());
        std::vector<bool> drop(8);
        for (uint32_t i = 0; i < 8; ++i) {
            drop[i] = ((mask >> i) & 1) != 0;
        }
        const NetATEFecInfo info = h.Receive(group, drop);
        if ((mask & 0xE0) == 0xE0) {
            continue;  // no FEC packet arrived: nothing names the group
        }
        ASSERT_EQ(info.bIsFec, 1);
        EXPECT_EQ(info.fecFirstSN, 1000);
        EXPECT_EQ(info.fecLastSN, 1007);
        EXPECT_EQ(info.K, 5u);
        int32_t out = 0;
        const uint32_t mediaLost = static_cast<uint32_t>(std::popcount(mask & 0x1F));
        (void)h.Parse(info, &out);
        if (lost <= 3) {
            EXPECT_EQ(h.MediaIntact(group), 5u) << scheme.name << " mask " << mask;
            // FEC positions are all filled, so a NACK list skips them.
            for (uint16_t s = 1005; s < 1008; ++s) {
                const NetatePacketNode *node = h.Find(s);
                ASSERT_NE(node, nullptr) << "mask " << mask << " seq " << s;
                EXPECT_EQ(node->bIsFec, 1);
                if (drop[s - 1000]) {  // a filler: header (and 0x66 for SEC3)
                    EXPECT_EQ(node->uiPkLen, scheme.protectType == VME_V_PROTECT_SEC5_NACK ? 12u : 13u);
                    EXPECT_EQ(node->data[1] & 0x80, 0);
                }
            }
            ++recovered;
        } else {
            EXPECT_EQ(h.MediaIntact(group), 5u - mediaLost) << scheme.name << " mask " << mask;
            EXPECT_EQ(h.Find(static_cast<uint16_t>(1000 + std::countr_zero(mask))), nullptr);
            ++refused;
        }
    }
    // 93 patterns of up to three and 70 of four, less those without any FEC
    // packet (one and five).
    EXPECT_EQ(recovered, 92u);
    EXPECT_EQ(refused, 65u);
}

INSTANTIATE_TEST_SUITE_P(Schemes, NetateFecGroups,
                         ::testing::Values(Scheme{VME_V_PROTECT_FEC, 1, "sec3_h264"},
                                           Scheme{VME_V_PROTECT_FEC_NACK, 2, "sec3_h265"},
                                           Scheme{VME_V_PROTECT_SEC5_NACK, 1, "sec5_h264"}),
                         [](const ::testing::TestParamInfo<Scheme> &info) { return std::string(info.param.name); });

// Random groups: SEC3 up to K = 40, M = 12; SEC5 up to the largest code the
// sender plans (K + M <= 140, M <= 70); random losses up to the FEC count.
TEST(NetateFecRandomGroups, RecoverUpToTheFecCountByteExact)
{
    struct Case {
        uint32_t protectType;
        uint32_t maxK;
        uint32_t maxM;
    };
    for (const Case &c : {Case{VME_V_PROTECT_FEC, 40, 12}, Case{VME_V_PROTECT_SEC5_NACK, 70, 70}}) {
        Harness h(c.protectType, 1, 800);
        std::mt19937 rng(c.protectType);
        uint16_t seq = 65000;  // groups run across the wrap
        for (int round = 0; round < 24; ++round) {
            const uint32_t k = 1 + rng() % c.maxK;
            uint32_t m = 1 + rng() % c.maxM;
            const Group group = h.Send(seq, Media(k, rng, 1, 1100), m, rng);
            const uint32_t sent = static_cast<uint32_t>(group.packets.size()) - k;
            if (c.protectType == VME_V_PROTECT_FEC) {
                ASSERT_EQ(sent, std::min({k, m, 12u}));
            } else {
                ASSERT_EQ(sent, m);
            }
            std::vector<uint32_t> order(k + sent);
            for (uint32_t i = 0; i < order.size(); ++i) {
                order[i] = i;
            }
            std::shuffle(order.begin(), order.end(), rng);
            const uint32_t lose = 1 + rng() % sent;
            std::vector<bool> drop(k + sent);
            for (uint32_t i = 0; i < lose; ++i) {
                drop[order[i]] = true;
            }
            // Keep one FEC packet to name the group.
            uint32_t keep = k + rng() % sent;
            if (drop[keep]) {
                drop[keep] = false;
                drop[order[lose]] = true;
            }
            Harness::Clear(h.recv());
            const NetATEFecInfo info = h.Receive(group, drop);
            int32_t out = 0;
            (void)h.Parse(info, &out);
            EXPECT_EQ(h.MediaIntact(group), k) << "type " << c.protectType << " K " << k << " sent " << sent
                                                << " lost " << lose;
            seq = static_cast<uint16_t>(seq + k + sent);
        }
    }
}

TEST(NetateSec3Pack, CountsLimitsAndSlots)
{
    Harness h(VME_V_PROTECT_FEC, 1);
    std::mt19937 rng(3);
    int32_t rc = -5;
    EXPECT_EQ(h.Send(0, Media(20, rng), 15, rng, &rc).packets.size(), 32u);  // 12 FEC packets
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(h.Send(0, Media(41, rng), 4, rng, &rc).packets.size(), 41u);
    EXPECT_EQ(rc, NETATE_ERR_FEC_PARAM);
    EXPECT_EQ(h.Send(0, Media(6, rng), 0, rng, &rc).packets.size(), 6u);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(h.sender.SEC3Pack(nullptr, nullptr, 3, 3), NETATE_FEC_NO_INPUT);
    EXPECT_EQ(h.sender.SEC5Pack(h.send(), nullptr, 3, 3), NETATE_FEC_NO_INPUT);

    // A queue shorter than K.
    NetatePacketNode *only = h.AddMedia(5, {1, true, 40}, rng);
    EXPECT_EQ(h.sender.SEC3Pack(h.send(), only, 3, 2), NETATE_FEC_BROKEN_QUEUE);
    EXPECT_EQ(VME_NetATE_PacketPool_UsedCount(h.send()), 1u);
    Harness::Clear(h.send());

    // No free slot for the parity packets: nothing is appended.
    Harness small(VME_V_PROTECT_FEC, 1, 5);
    NetatePacketNode *last = nullptr;
    for (uint16_t s = 0; s < 4; ++s) {
        last = small.AddMedia(s, {1, s == 3, 100}, rng);
    }
    EXPECT_EQ(small.sender.SEC3Pack(small.send(), last, 4, 2), NETATE_FEC_NO_SLOT);
    EXPECT_EQ(VME_NetATE_PacketPool_UsedCount(small.send()), 4u);
    EXPECT_EQ(VME_NetATE_PacketPool_FreeCount(small.send()), 1u);
    EXPECT_EQ(small.sender.SEC5Pack(small.send(), last, 4, 2), NETATE_FEC_NO_SLOT);
    EXPECT_EQ(VME_NetATE_PacketPool_UsedCount(small.send()), 4u);
    EXPECT_EQ(small.sender.SEC5Pack(small.send(), last, 200, 57), NETATE_ERR_PACK_PARAM);
    EXPECT_EQ(small.sender.SEC5Pack(small.send(), last, 4, 257), NETATE_ERR_PACK_PARAM);
    Harness::Clear(small.send());
}

// The parity of K = 3, M = 1 is the XOR of the three zero-padded packets;
// SEC5 writes its SEI unescaped.
TEST(NetateSec5Pack, SingleParityIsTheXorOfThePackets)
{
    Harness h(VME_V_PROTECT_SEC5_NACK, 1);
    std::mt19937 rng(5);
    const Group group = h.Send(77, {{10, false, 300}, {10, false, 1000}, {10, true, 17}}, 1, rng);
    ASSERT_EQ(group.packets.size(), 4u);
    Bytes expected(1012, 0);
    for (int i = 0; i < 3; ++i) {
        for (size_t b = 0; b < group.packets[i].size(); ++b) {
            expected[b] ^= group.packets[i][b];
        }
    }
    const Bytes &fec = group.packets[3];
    NetATEFecSei sei{};
    ASSERT_EQ(NetATE_FecReadSei(fec.data(), static_cast<uint32_t>(fec.size()), 12, 1, &sei), 0);
    EXPECT_EQ(Bytes(fec.begin() + sei.parityOffset, fec.begin() + sei.parityOffset + sei.parityLength), expected);
    EXPECT_EQ(fec[12], 0x06);
    EXPECT_EQ(fec[13], kFecSeiTypeH264);
    const uint16_t lengthXor = (312 ^ 1012 ^ 29);
    EXPECT_EQ(sei.lengthParity[0], lengthXor >> 8);
    EXPECT_EQ(sei.lengthParity[1], lengthXor & 0xFF);
    EXPECT_EQ(sei.K, 3u);
    EXPECT_EQ(fec.back(), 0x80);
    EXPECT_EQ(sei.word & 0x0000FFFFu, 1u << 8);  // M = 1, no marker parity
    EXPECT_EQ((sei.word >> 24) & 1, 1u);
    EXPECT_EQ(fec[1] & 0x80, 0);
}

// The exact bytes of the FEC packets both codings send, pinned by a digest
// per case (FNV-1a over every packet's length and bytes, media and FEC, of
// two groups in a row), with the FEC byte count and the count of FEC
// packets that went out; then the first group with up to M media packets
// lost is recovered byte for byte. Cases cross the SEI size byte
// boundaries, longer FEC headers, K = 1, an odd SEC3 parity count, the
// unescaped SEC3 type and groups whose longest packet just fits or just
// misses the FEC packet (which then goes out empty).
TEST(NetateFecPack, PacketBytesAreStable)
{
    struct Case {
        uint32_t protectType;
        uint32_t codec;
        uint16_t fecHeader;
        uint32_t K;
        uint32_t M;
        uint32_t minPayload;
        uint32_t maxPayload;
        uint32_t longest;  // payload of the first packet when non-zero
        uint64_t digest;
        uint64_t fecBytes;
        int32_t changed;  // SEC5: a recovered packet of another frame
    };
    const Case cases[] = {
        {VME_V_PROTECT_SEC5_NACK, 1, 12, 20, 6, 20, 1200, 0, 0x440F1739995B9138ULL, 14202, 0},
        {VME_V_PROTECT_SEC5_NACK, 2, 12, 7, 3, 1, 300, 0, 0xBEC99E30BA1F29AFULL, 1932, 1},
        {VME_V_PROTECT_SEC5_NACK, 1, 16, 5, 5, 230, 260, 0, 0x64585FB2C4DFF57EULL, 2950, 0},
        {VME_V_PROTECT_SEC5_NACK, 2, 12, 1, 2, 1, 900, 0, 0x3B4E46AA559620A9ULL, 3206, 0},
        {VME_V_PROTECT_SEC5_NACK, 1, 12, 40, 30, 1, 1100, 0, 0x4135A8AC5295AF39ULL, 67710, 1},
        {VME_V_PROTECT_SEC5_NACK, 1, 12, 6, 2, 100, 1300, 1460, 0x4316D2BEA7D3D4A1ULL, 6000, 0},
        {VME_V_PROTECT_SEC5_NACK, 1, 12, 6, 2, 100, 1300, 1461, 0x043633E927B640EFULL, 0, 0},
        {VME_V_PROTECT_SEC5_NACK, 2, 12, 4, 2, 1400, 1488, 1488, 0xB546DBE4B8ABF41EULL, 0, 0},
        {VME_V_PROTECT_FEC, 1, 12, 20, 6, 20, 1200, 0, 0x95C4236F19B5D54CULL, 14214, 0},
        {VME_V_PROTECT_FEC_NACK, 2, 12, 9, 3, 1, 600, 0, 0x09F3CB5B079144D1ULL, 3660, 0},
        {13, 1, 16, 10, 4, 1, 800, 0, 0x753E5C44B55C57C5ULL, 6292, 0},
        {VME_V_PROTECT_FEC, 1, 12, 6, 2, 100, 1300, 1472, 0x8DF61CB8464DD8C6ULL, 6000, 0},
        {VME_V_PROTECT_FEC, 1, 12, 6, 2, 100, 1300, 1473, 0x60241839DEC402FAULL, 0, 0},
    };
    for (size_t n = 0; n < std::size(cases); ++n) {
        const Case &c = cases[n];
        Harness h(c.protectType, c.codec);
        h.sender.SetFecHeaderLen(c.fecHeader);
        std::mt19937 rng(static_cast<uint32_t>(100 + n));
        uint64_t digest = 0xCBF29CE484222325ull;
        auto mix = [&digest](uint8_t b) {
            digest = (digest ^ b) * 0x100000001B3ull;
        };
        Group first;
        uint64_t sentFec = 0;  // FEC packets that went out non-empty
        uint16_t seq = 4000;
        for (int g = 0; g < 2; ++g) {
            // Two frames, the second from the middle on; sizes straight from
            // the generator, whose output the standard fixes.
            std::vector<MediaPacket> media;
            for (uint32_t i = 0; i < c.K; ++i) {
                const uint32_t payload = c.minPayload + static_cast<uint32_t>(rng() % (c.maxPayload - c.minPayload + 1));
                media.push_back({i < c.K / 2 ? 90000u : 93000u, i + 1 == c.K / 2 || i + 1 == c.K, payload});
            }
            if (c.longest != 0) {
                media[0].payload = c.longest;
            }
            int32_t rc = -1;
            Group group = h.Send(seq, media, c.M, rng, &rc);
            EXPECT_EQ(rc, 0) << "case " << n;
            for (size_t i = c.K; i < group.packets.size(); ++i) {
                sentFec += group.packets[i].empty() ? 0 : 1;
            }
            for (const Bytes &packet : group.packets) {
                for (int i = 0; i < 4; ++i) {
                    mix(static_cast<uint8_t>(packet.size() >> (8 * i)));
                }
                for (uint8_t b : packet) {
                    mix(b);
                }
            }
            seq = static_cast<uint16_t>(seq + group.packets.size());
            if (g == 0) {
                first = std::move(group);
            }
        }
        EXPECT_EQ(digest, c.digest) << "case " << n;
        EXPECT_EQ(h.sender.GetFecBytes(), c.fecBytes) << "case " << n;
        EXPECT_EQ(h.sender.GetFecPackets(), sentFec) << "case " << n;
        if (c.fecBytes == 0) {
            continue;  // the FEC packets went out empty
        }
        // A longer FEC header is a CSRC list to the receiver.
        for (size_t i = c.K; i < first.packets.size(); ++i) {
            first.packets[i][0] = static_cast<uint8_t>(0x80 | ((c.fecHeader - 12) / 4));
        }
        // The first min(K, sent FEC) media packets lost.
        const size_t sent = first.packets.size() - c.K;
        std::vector<bool> drop(first.packets.size(), false);
        for (size_t i = 0; i < std::min<size_t>(c.K, sent); ++i) {
            drop[i] = true;
        }
        const NetATEFecInfo info = h.Receive(first, drop);
        ASSERT_EQ(info.bIsFec, 1) << "case " << n;
        int32_t changed = -1;
        EXPECT_EQ(h.Parse(info, &changed), 0) << "case " << n;
        if (c.protectType == VME_V_PROTECT_SEC5_NACK) {
            EXPECT_EQ(changed, c.changed) << "case " << n;
        }
        EXPECT_EQ(h.MediaIntact(first), c.K) << "case " << n;
    }
}

// SEC5 reads each media packet zero-padded with its length behind it; on
// both sides the slots are left zero past the packet afterwards.
TEST(NetateSec5Pack, MediaSlotsStayZeroPastThePacket)
{
    auto zeroTail = [](const NetatePacketNode *node) {
        return std::all_of(node->data + node->uiPkLen, node->data + kNetatePacketSize, [](uint8_t b) { return b == 0; });
    };
    Harness h(VME_V_PROTECT_SEC5_NACK, 1);
    std::mt19937 rng(31);
    NetatePacketNode *last = nullptr;
    for (uint16_t s = 0; s < 6; ++s) {
        last = h.AddMedia(static_cast<uint16_t>(700 + s), {5, s == 5, 100 + 150u * s}, rng);
    }
    ASSERT_EQ(h.sender.SEC5Pack(h.send(), last, 6, 3), 0);
    Group group;
    group.K = 6;
    group.firstSeq = 700;
    uint16_t seq = 706;
    for (NetatePacketNode *node = h.send()->pUsedList->pFirst; node != nullptr; node = node->pNext) {
        if (node->bIsFec == 0) {
            EXPECT_TRUE(zeroTail(node)) << "seq " << NetATE_Read16(node->data + 2);
        } else {
            std::memcpy(node->data, last->data, 12);
            node->data[1] &= 0x7F;
            NetATE_Write16(node->data + 2, seq++);
        }
        group.packets.emplace_back(node->data, node->data + node->uiPkLen);
    }
    Harness::Clear(h.send());
    ASSERT_EQ(group.packets.size(), 9u);
    const NetATEFecInfo info = h.Receive(group, {true, false, true, false, false, true, false, false, false});
    int32_t changed = -1;
    ASSERT_EQ(h.Parse(info, &changed), 0);
    EXPECT_EQ(h.MediaIntact(group), 6u);
    for (NetatePacketNode *node = h.recv()->pUsedList->pFirst; node != nullptr; node = node->pNext) {
        EXPECT_TRUE(zeroTail(node)) << "seq " << NetATE_Read16(node->data + 2);
    }
}

// With the SEC3 parity of a single unit u being u * coefficient, a unit that
// makes parity 00 00 01 shows the escaping on the wire and its removal.
TEST(NetateSec3Pack, EscapedParityIsRestoredOnReceipt)
{
    uint8_t one = 1;
    const uint8_t *unit = &one;
    uint32_t length = 1;
    uint8_t p0 = 0;
    uint8_t p1 = 0;
    uint8_t *parity[2] = {&p0, &p1};
    ASSERT_EQ(NetATE_Sec3Encode(&unit, &length, 1, 2, 1, parity), 0);
    ASSERT_NE(p0, 0);
    uint8_t inverse = 1;
    while (NetATE_GfMul(inverse, p0) != 1) {
        ++inverse;
    }
    Harness h(VME_V_PROTECT_FEC, 1);
    std::mt19937 rng(1);
    NetatePacketNode *node = h.AddMedia(500, {3000, true, 40}, rng);
    for (int i = 0; i < 40; ++i) {
        node->data[12 + i] = 0;
    }
    node->data[12 + 20] = inverse;  // parity bytes 18..20 become 00 00 01
    const uint8_t firstPayloadByte = node->data[12];
    ASSERT_EQ(h.sender.SEC3Pack(h.send(), node, 1, 1), 0);
    NetatePacketNode *fec = node->pNext;
    ASSERT_NE(fec, nullptr);
    std::memcpy(fec->data, node->data, 12);
    fec->data[1] &= 0x7F;
    NetATE_Write16(fec->data + 2, 501);
    const Bytes wire(fec->data, fec->data + fec->uiPkLen);
    const Bytes media(node->data, node->data + node->uiPkLen);
    EXPECT_EQ(firstPayloadByte, 0);
    const uint8_t escaped[] = {0, 0, 3, 1};
    EXPECT_NE(std::search(wire.begin(), wire.end(), std::begin(escaped), std::end(escaped)), wire.end());
    Harness::Clear(h.send());

    Group group;
    group.K = 1;
    group.firstSeq = 500;
    group.packets = {media, wire};
    const NetATEFecInfo info = h.Receive(group, {true, false});
    ASSERT_EQ(info.bIsFec, 1);
    const NetatePacketNode *stored = h.Find(501);
    ASSERT_NE(stored, nullptr);
    EXPECT_GT(wire.size(), 63u);
    EXPECT_EQ(stored->uiPkLen, 63u);  // header, SEI head 3, parity 40, trailer 8
    const Bytes parityBytes = Parity(wire, 1);
    EXPECT_EQ(parityBytes[18], 0);
    EXPECT_EQ(parityBytes[19], 0);
    EXPECT_EQ(parityBytes[20], 1);
    int32_t frames = -1;
    EXPECT_EQ(h.Parse(info, &frames), 0);
    EXPECT_EQ(h.MediaIntact(group), 1u);
}

// The jitter buffer clears the marker of a parameter-set packet; bit 25 of
// the trailer gives it back when the group is decoded.
TEST(NetateSec3Parse, ClearedMarkerComesBackFromTheTrailer)
{
    Harness h(VME_V_PROTECT_FEC, 1);
    std::mt19937 rng(9);
    const Group group = h.Send(10, Media(4, rng), 2, rng);
    (void)h.Receive(group, {true, false, false, false, false, false});
    NetatePacketNode *last = const_cast<NetatePacketNode *>(h.Find(13));
    ASSERT_NE(last, nullptr);
    last->data[1] &= 0x7F;
    Bytes fec = group.packets[4];
    uint32_t length = static_cast<uint32_t>(fec.size());
    NetATEFecInfo info{};
    ASSERT_EQ(h.receiver.IsFecPacket(fec.data(), &length, 12, &info), 1);
    int32_t frames = -1;
    EXPECT_EQ(h.Parse(info, &frames), 0);
    EXPECT_EQ(frames, 0);
    EXPECT_EQ(h.MediaIntact(group), 4u);
}

// Frames wholly lost inside a group take the neighbouring frame's
// timestamp +- 900 per frame and are counted for the jitter buffer.
TEST(NetateSec3Parse, WhollyLostFramesTakeNeighbourTimestamps)
{
    struct Case {
        std::vector<bool> drop;  // over 6 media + 3 FEC packets
        int32_t frames;
    };
    // Frames: A = packets 0,1 (ts 9000), B = 2, C = 3, D = 4,5 (ts 9000 + 900 per frame).
    const std::vector<MediaPacket> media = {{9000, false, 200}, {9000, true, 300}, {9900, true, 100},
                                          {10800, true, 150}, {11700, false, 400}, {11700, true, 90}};
    const Case cases[] = {
        {{false, false, true, false, false, false}, 1},        // B after A: 9000 + 900
        {{false, false, true, true, false, false}, 2},         // B, C: +900, +1800
        {{true, true, false, false, false, false}, 1},         // A before B: 9900 - 900
        {{false, false, false, true, true, true}, 2},          // C and D: +900, +1800
        {{false, true, false, false, true, false}, 0},         // parts of A and D only
    };
    for (const Case &c : cases) {
        Harness h(VME_V_PROTECT_FEC, 1);
        std::mt19937 rng(2);
        const Group group = h.Send(300, media, 3, rng);
        std::vector<bool> drop = c.drop;
        drop.resize(9, false);
        const NetATEFecInfo info = h.Receive(group, drop);
        int32_t frames = -1;
        EXPECT_EQ(h.Parse(info, &frames), 0);
        EXPECT_EQ(frames, c.frames);
        EXPECT_EQ(h.MediaIntact(group), 6u);
    }
}

TEST(NetateSec3Pack, H265LastPacketCarriesLayer63)
{
    Harness h(VME_V_PROTECT_FEC, 2);
    std::mt19937 rng(4);
    const Group group = h.Send(40, Media(3, rng), 2, rng);
    ASSERT_EQ(group.packets.size(), 5u);
    EXPECT_EQ(group.packets[2][12] & 0x01, 0x01);
    EXPECT_EQ(group.packets[2][13] >> 3, 31);
    EXPECT_EQ(((group.packets[1][12] & 1) << 5) | (group.packets[1][13] >> 3), 0);
    EXPECT_EQ(group.packets[3][12], 0x4E);
    EXPECT_EQ(group.packets[3][13], 0x00);
    EXPECT_EQ(group.packets[3][14], kFecSeiTypeH265);
    // The receiver gets the packet as sent; the frame builder clears the layer.
    Harness::Clear(h.recv());
    const NetATEFecInfo info = h.Receive(group, {false, false, true, false, false});
    int32_t frames = 0;
    EXPECT_EQ(h.Parse(info, &frames), 0);
    EXPECT_EQ(h.MediaIntact(group), 3u);
}

// The packetiser may write FEC packets with a longer RTP header (here one
// CSRC): the SEI follows the FEC header length and is found behind it.
TEST(NetateSec3Pack, LongerFecHeaderIsSkippedOnReceipt)
{
    for (uint32_t type : {static_cast<uint32_t>(VME_V_PROTECT_FEC), static_cast<uint32_t>(VME_V_PROTECT_SEC5_NACK)}) {
        Harness h(type, 1);
        h.sender.SetFecHeaderLen(16);
        std::mt19937 rng(21);
        Group group = h.Send(900, Media(6, rng), 2, rng);
        ASSERT_EQ(group.packets.size(), 8u);
        for (size_t i = 6; i < 8; ++i) {
            group.packets[i][0] = 0x81;  // one CSRC, its four bytes left zero
            EXPECT_EQ(group.packets[i][16], 0x06);
        }
        const NetATEFecInfo info = h.Receive(group, {false, true, false, false, true, false, false, false});
        ASSERT_EQ(info.bIsFec, 1);
        int32_t out = 0;
        EXPECT_EQ(h.Parse(info, &out), 0);
        EXPECT_EQ(h.MediaIntact(group), 6u) << "type " << type;
    }
}

TEST(NetateFecReceive, OldFormatAndNonFecPackets)
{
    Harness h(VME_V_PROTECT_FEC, 1);
    uint8_t packet[40] = {0x80, 96, 0, 1};
    packet[12] = 0x06;
    packet[13] = kFecSeiTypeOld;
    uint32_t length = sizeof(packet);
    NetATEFecInfo info{};
    EXPECT_EQ(h.receiver.IsFecPacket(packet, &length, 12, &info), 0);
    EXPECT_EQ(info.bOldFormat, 1);
    packet[13] = 5;  // another SEI: media
    EXPECT_EQ(h.receiver.IsFecPacket(packet, &length, 12, &info), 0);
    EXPECT_EQ(info.bOldFormat, 0);
    packet[12] = 0x65;
    EXPECT_EQ(h.receiver.IsFecPacket(packet, &length, 12, &info), 0);
    length = 13;
    EXPECT_EQ(h.receiver.IsFecPacket(packet, &length, 12, &info), 0);
    // An FEC SEI whose size does not match the packet names no group.
    packet[12] = 0x06;
    packet[13] = kFecSeiTypeH264;
    packet[14] = 200;
    length = sizeof(packet);
    EXPECT_EQ(h.receiver.IsFecPacket(packet, &length, 12, &info), 1);
    EXPECT_EQ(info.K, 0u);
}

TEST(NetateFecReceive, InputPacketKeepsSequenceOrderAndTheStoredDuplicate)
{
    Harness h(VME_V_PROTECT_FEC, 1);
    auto packet = [](uint16_t seq, uint8_t fill, uint32_t size) {
        Bytes p(size, fill);
        p[0] = 0x80;
        p[1] = 96;
        NetATE_Write16(p.data() + 2, seq);
        return p;
    };
    const uint16_t order[] = {5, 3, 65535, 4, 0, 7};
    for (uint16_t s : order) {
        const Bytes p = packet(s, 0x11, 50);
        ASSERT_EQ(h.receiver.InputPacket(h.recv(), p.data(), 50, 1, 0), 0);
    }
    const Bytes duplicate = packet(4, 0x22, 60);
    EXPECT_EQ(h.receiver.InputPacket(h.recv(), duplicate.data(), 60, 1, 0), 0);
    std::vector<uint16_t> seen;
    for (NetatePacketNode *n = h.recv()->pUsedList->pFirst; n != nullptr; n = n->pNext) {
        seen.push_back(NetATE_Read16(n->data + 2));
    }
    EXPECT_EQ(seen, (std::vector<uint16_t>{65535, 0, 3, 4, 5, 7}));
    EXPECT_EQ(h.Find(4)->uiPkLen, 50u);
    EXPECT_EQ(h.Find(4)->data[20], 0x11);
    Bytes big(1501, 0x80);
    EXPECT_EQ(h.receiver.InputPacket(h.recv(), big.data(), 1501, 1, 0), NETATE_FEC_INPUT_LENGTH);

    Harness small(VME_V_PROTECT_FEC, 1, 1);
    const Bytes p = packet(1, 0, 20);
    EXPECT_EQ(small.receiver.InputPacket(small.recv(), p.data(), 20, 1, 0), 0);
    EXPECT_EQ(small.receiver.InputPacket(small.recv(), p.data(), 20, 1, 0), NETATE_FEC_INPUT_NO_SLOT);
}

// K and M come from the peer: codes beyond 256 blocks, more losses than the
// 70-block recovery area, or FEC packets of different lengths are not
// decoded, and nothing is written outside the area (ASan watches).
TEST(NetateSec5Parse, OversizedOrInconsistentGroupsAreLeftToNack)
{
    Harness h(VME_V_PROTECT_SEC5_NACK, 1, 900);
    std::mt19937 rng(8);
    // 100 media and 80 FEC packets, 75 media lost: within the code, beyond the area.
    const Group group = h.Send(2000, Media(100, rng, 20, 100), 80, rng);
    ASSERT_EQ(group.packets.size(), 180u);
    std::vector<bool> drop(180, false);
    for (int i = 0; i < 75; ++i) {
        drop[i] = true;
    }
    NetATEFecInfo info = h.Receive(group, drop);
    const uint32_t queued = VME_NetATE_PacketPool_UsedCount(h.recv());
    int32_t changed = 0;
    EXPECT_EQ(h.receiver.SEC5Parse(h.recv(), info.fecFirstSN, info.fecLastSN, info.K, 0, &changed), 1);
    EXPECT_EQ(VME_NetATE_PacketPool_UsedCount(h.recv()), queued);

    // The same group named as K + M = 300 and as K = 0.
    EXPECT_EQ(h.receiver.SEC5Parse(h.recv(), 2000, 2299, 100, 0, &changed), 1);
    EXPECT_EQ(h.receiver.SEC5Parse(h.recv(), 2000, 2179, 0, 0, &changed), 1);
    EXPECT_EQ(h.receiver.SEC5Parse(h.recv(), 2000, 2179, 180, 0, &changed), 1);
    EXPECT_EQ(VME_NetATE_PacketPool_UsedCount(h.recv()), queued);

    // A forged trailer: K 250 and M 255 in an otherwise valid FEC packet.
    Bytes forged = group.packets[100];
    forged[forged.size() - 2] = 250;
    forged[forged.size() - 7] = 255;  // W bits 8..15
    uint32_t length = static_cast<uint32_t>(forged.size());
    ASSERT_EQ(h.receiver.IsFecPacket(forged.data(), &length, 12, &info), 1);
    EXPECT_EQ(info.K, 250u);
    EXPECT_EQ(h.receiver.SEC5Parse(h.recv(), info.fecFirstSN, info.fecLastSN, info.K, 0, &changed), 1);
    EXPECT_EQ(VME_NetATE_PacketPool_UsedCount(h.recv()), queued);

    // FEC packets of different parity lengths in one group.
    Harness mixed(VME_V_PROTECT_SEC5_NACK, 1);
    const Group a = mixed.Send(10, Media(3, rng, 200, 200), 2, rng);
    const Group b = mixed.Send(10, Media(3, rng, 300, 300), 2, rng);
    Group spliced = a;
    spliced.packets[4] = b.packets[4];
    info = mixed.Receive(spliced, {true, false, false, false, false});
    EXPECT_EQ(mixed.receiver.SEC5Parse(mixed.recv(), info.fecFirstSN, info.fecLastSN, info.K, 0, &changed), 1);
    EXPECT_EQ(mixed.Find(10), nullptr);
}

// SEC5 recovers lost packets into free slots of the receive pool: they take
// their places in sequence order between the packets queued around the
// group; with too few free slots the first lost ones are stored and the
// rest left to NACK; a recovery that is not the packet of its position is
// refused and every slot taken for it is free again.
TEST(NetateSec5Parse, RecoveredPacketsTakeFreeSlotsInOrder)
{
    auto plain = [](uint16_t seq) {
        Bytes p(40, 0x33);
        p[0] = 0x80;
        p[1] = 96;
        NetATE_Write16(p.data() + 2, seq);
        return p;
    };
    auto sequence = [](VME_NetATE_PacketPool *pool) {
        std::vector<uint16_t> seen;
        for (NetatePacketNode *n = pool->pUsedList->pFirst; n != nullptr; n = n->pNext) {
            seen.push_back(NetATE_Read16(n->data + 2));
        }
        return seen;
    };
    std::mt19937 rng(41);
    {
        Harness h(VME_V_PROTECT_SEC5_NACK, 1);
        const Group group = h.Send(1000, Media(5, rng, 20, 1200), 3, rng);
        for (uint16_t s : {uint16_t{999}, uint16_t{1020}}) {
            const Bytes p = plain(s);
            ASSERT_EQ(h.receiver.InputPacket(h.recv(), p.data(), 40, 0, 0), 0);
        }
        const NetATEFecInfo info = h.Receive(group, {true, false, true, false, false, false, true, false});
        int32_t changed = 0;
        ASSERT_EQ(h.Parse(info, &changed), 0);
        EXPECT_EQ(h.MediaIntact(group), 5u);
        EXPECT_EQ(sequence(h.recv()),
                  (std::vector<uint16_t>{999, 1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1020}));
        EXPECT_EQ(VME_NetATE_PacketPool_UsedCount(h.recv()) + VME_NetATE_PacketPool_FreeCount(h.recv()), 600u);
    }
    {
        // Five packets arrive into six slots: one left for three lost.
        Harness h(VME_V_PROTECT_SEC5_NACK, 1, 8);
        const Group group = h.Send(1000, Media(5, rng, 20, 1200), 3, rng);
        const NetATEFecInfo info = h.Receive(group, {true, false, true, true, false, false, false, false});
        ASSERT_EQ(VME_NetATE_PacketPool_UsedCount(h.recv()), 5u);
        NetatePacketNode *extra[2] = {};
        ASSERT_EQ(VME_NetATE_PacketPool_GetEmptyPack(h.recv(), &extra[0]), 0);
        ASSERT_EQ(VME_NetATE_PacketPool_GetEmptyPack(h.recv(), &extra[1]), 0);
        int32_t changed = 0;
        ASSERT_EQ(h.Parse(info, &changed), 0);
        EXPECT_EQ(h.MediaIntact(group), 3u);
        EXPECT_EQ(sequence(h.recv()), (std::vector<uint16_t>{1000, 1001, 1004, 1005, 1006, 1007}));
        EXPECT_EQ(VME_NetATE_PacketPool_FreeCount(h.recv()), 0u);
        for (NetatePacketNode *node : extra) {
            ASSERT_EQ(VME_NetATE_PacketPool_Release(node), 0);
        }
    }
    {
        // A parity byte under the sequence number changed in transit.
        Harness h(VME_V_PROTECT_SEC5_NACK, 1);
        Group group = h.Send(1000, Media(5, rng, 100, 100), 3, rng);
        Bytes &fec = group.packets[5];
        NetATEFecSei sei{};
        ASSERT_EQ(NetATE_FecReadSei(fec.data(), static_cast<uint32_t>(fec.size()), 12, 1, &sei), 0);
        fec[sei.parityOffset + 2] ^= 0x5A;
        const NetATEFecInfo info = h.Receive(group, {false, true, false, false, false, false, true, true});
        const uint32_t free = VME_NetATE_PacketPool_FreeCount(h.recv());
        int32_t changed = 0;
        EXPECT_EQ(h.Parse(info, &changed), 1);
        EXPECT_EQ(h.Find(1001), nullptr);
        EXPECT_EQ(VME_NetATE_PacketPool_FreeCount(h.recv()), free);
        EXPECT_EQ(sequence(h.recv()), (std::vector<uint16_t>{1000, 1002, 1003, 1004, 1005}));
    }
}

// SEC3 groups that do not add up are refused: bad spans, a parity packet of
// another group, a received payload longer than the parity.
TEST(NetateSec3Parse, InvalidGroupsAreRefused)
{
    Harness h(VME_V_PROTECT_FEC, 1);
    std::mt19937 rng(12);
    int32_t frames = 0;
    EXPECT_EQ(h.receiver.SEC3Parse(h.recv(), 0, 60, 40, 12, &frames), NETATE_FEC_PARSE_INVALID);
    EXPECT_EQ(h.receiver.SEC3Parse(h.recv(), 0, 4, 5, 4, &frames), NETATE_FEC_PARSE_INVALID);
    EXPECT_EQ(h.receiver.SEC3Parse(h.recv(), 0, 20, 5, 12, &frames), NETATE_FEC_PARSE_INVALID);
    EXPECT_EQ(h.receiver.SEC3Parse(h.recv(), 0, 7, 5, 3, &frames), NETATE_FEC_PARSE_INVALID);
    EXPECT_EQ(h.receiver.SEC3Parse(h.recv(), 0, 7, 5, 4, &frames), NETATE_FEC_PARSE_NOTHING);

    const Group a = h.Send(100, Media(4, rng), 2, rng);
    const Group b = h.Send(100, Media(4, rng), 2, rng);
    Group spliced = a;
    spliced.packets[5] = b.packets[5];
    const NetATEFecInfo info = h.Receive(spliced, {false, true, false, false, false, false});
    EXPECT_EQ(h.Parse(info, &frames), NETATE_FEC_PARSE_INVALID);
    EXPECT_EQ(h.Find(101), nullptr);
}

}  // namespace
}  // namespace vme_v_netate
