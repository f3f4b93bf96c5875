// The packetiser with the real FEC object: an x264 stream made at test time
// is packetised with SEC3 and with SEC5 groups, packets are dropped by a
// table of loss patterns applied to every group, the rest is fed to the
// receive side's FEC object (IsFecPacket, InputPacket, then SEC3Parse or
// SEC5Parse per group), and the media packets in the receive queue are
// rebuilt by the strict depacketiser. Within the FEC count every packet
// comes back byte for byte and the units equal the source's (less SEI and
// AUD, PPS only in key frames); beyond it the lost packets stay lost and
// nothing wrong is made up.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "codec_fixture.h"
#include "netate_divide_harness.h"
#include "scratch_dir.h"
#include "video_engine/netate/netate_fec.h"

namespace vme_test {
namespace {

constexpr uint32_t kSsrc = 0x5EED0FEC;
constexpr uint32_t kSec3 = 30;
constexpr uint32_t kSec5 = 32;
constexpr uint32_t kRecvSlots = 1500;

struct Source {
    std::vector<Bytes> accessUnits;
    std::vector<bool> key;
    std::vector<Bytes> expected;  // the units that must reach the wire
};

const Source &GetSource()
{
    static const Source source = [] {
        dodada_scratch::ScratchDir dir("netate_divide_fec");
        dodada_fixture::EncodeSettings s;
        s.name = "divide_fec";
        s.width = 320;
        s.height = 240;
        s.frames = 10;
        s.keyint = 10;
        s.x264Extra = ":bitrate=1000:vbv-maxrate=1000:vbv-bufsize=1000";
        Source out;
        out.accessUnits = dodada_fixture::SplitAccessUnits(dodada_fixture::MakeStream(dir.Path(), s),
                                                           dodada_fixture::VideoCodec::H264);
        for (const Bytes &au : out.accessUnits) {
            bool key = false;
            const std::vector<Bytes> units = SplitUnits(au);
            for (const Bytes &u : units) {
                key = key || (u[0] & 0x1F) == 5;
            }
            out.key.push_back(key);
            for (const Bytes &u : units) {
                const uint8_t type = u[0] & 0x1F;
                if (type != 6 && type != 9 && (type != 8 || key)) {
                    out.expected.push_back(u);
                }
            }
        }
        return out;
    }();
    return source;
}

VME_V_NETATE_FEC_PARAMS_STRU FecParams(uint32_t scheme)
{
    VME_V_NETATE_FEC_PARAMS_STRU params{};
    params.eProtectionType = scheme;
    params.eCodecType = 1;
    params.ucKeyFrameFecRate = 30;
    params.ucNonKeyFrameFecRate = 30;
    return params;
}

// The stream packetised in mode 1 at redundancy 30 with the FEC object as
// encoder: every packet as handed out.
std::vector<Bytes> Packetise(uint32_t scheme)
{
    const Source &src = GetSource();
    DivideHarness h(400, kSsrc, 65520);  // the numbers wrap within the stream
    VMEVideoNATEErrCorrect fec;
    const VME_V_NETATE_FEC_PARAMS_STRU params = FecParams(scheme);
    EXPECT_EQ(fec.SetParams(&params), 0);
    h.divide.SetFecEncoder(&fec);
    h.divide.SetPayloadType(96);
    const VME_V_NETATE_CODEC_PARAM_STRU codec{0, 0, 0, 1000000, 25, kSsrc, 0};
    EXPECT_EQ(h.divide.SetH264Params(&codec, 1350, 1, 0, 0, scheme, 0), 0);
    std::vector<Bytes> sent;
    for (size_t i = 0; i < src.accessUnits.size(); ++i) {
        const Bytes &au = src.accessUnits[i];
        const int32_t type = src.key[i] ? 3 : 1;
        VME_V_NETATE_DIVIDE_PARAM_STRU p{};
        p.frameType = type;
        p.iRedRate = 30;
        p.sec5GroupCount = 4;
        p.sec5FecCount = 2;
        VME_V_NETATE_FRAME_INFO_STRU info{};
        info.frameType = type;
        info.timeStamp = static_cast<uint32_t>(i * 3600);
        info.width = 320;
        info.height = 240;
        EXPECT_EQ(h.divide.InputH264Frame(h.pool, au.data(), static_cast<uint32_t>(au.size()), &p, &info, 1, nullptr),
                  0);
        for (Bytes &packet : h.Take()) {
            sent.push_back(std::move(packet));
        }
        NetatePacketNode *used = nullptr;
        while (VME_NetATE_PacketPool_TakeUsed(h.pool, &used) == 0) {
            (void)VME_NetATE_PacketPool_Release(used);
        }
        h.cursor = nullptr;
    }
    EXPECT_GT(h.divide.GetFecCounter(), 0U);
    h.divide.SetFecEncoder(nullptr);
    return sent;
}

struct Group {
    uint16_t firstSeq;
    uint16_t lastSeq;
    uint32_t K;
    uint32_t P;
    size_t firstIndex;  // of the first media packet in the sent list
};

// The groups as the receive side reads them from the FEC packets.
std::vector<Group> Groups(uint32_t scheme, const std::vector<Bytes> &sent)
{
    VMEVideoNATEErrCorrect probe;
    const VME_V_NETATE_FEC_PARAMS_STRU params = FecParams(scheme);
    (void)probe.SetParams(&params);
    const uint16_t seq0 = NetATE_Read16(&sent[0][2]);
    std::map<size_t, Group> groups;
    for (Bytes packet : sent) {
        uint32_t length = static_cast<uint32_t>(packet.size());
        NetATEFecInfo info{};
        if (probe.IsFecPacket(packet.data(), &length, NetATE_FecRtpHeaderLength(packet.data(), length), &info) == 1) {
            const size_t first = static_cast<uint16_t>(info.fecFirstSN - seq0);
            groups[first] = {info.fecFirstSN, info.fecLastSN, info.K, info.P, first};
        }
    }
    std::vector<Group> out;
    for (const auto &entry : groups) {
        out.push_back(entry.second);
    }
    return out;
}

struct Pattern {
    const char *name;
    bool recoverable;
    bool mediaLost;
    // Positions in a group of K media and M FEC packets (media first).
    std::vector<uint32_t> (*drop)(uint32_t K, uint32_t M);
};

std::vector<uint32_t> Range(uint32_t from, uint32_t count)
{
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < count; ++i) {
        out.push_back(from + i);
    }
    return out;
}

const Pattern kPatterns[] = {
    {"first media", true, true, [](uint32_t, uint32_t) { return Range(0, 1); }},
    {"last media (marker)", true, true, [](uint32_t K, uint32_t) { return Range(K - 1, 1); }},
    {"every FEC packet", true, false, [](uint32_t K, uint32_t M) { return Range(K, M); }},
    {"M media from the front", true, true, [](uint32_t K, uint32_t M) { return Range(0, M < K ? M : K); }},
    {"last media and the FEC packets but one", true, true, [](uint32_t K, uint32_t M) { return Range(K - 1, M); }},
    {"M + 1 media and FEC", false, true, [](uint32_t K, uint32_t M) { return Range(K - 1 - (M < K ? M : K - 1), M + 1); }},
};

class DivideFecTest : public ::testing::TestWithParam<uint32_t> {};

TEST_P(DivideFecTest, LossWithinTheFecCountIsRecoveredToTheSourceUnits)
{
    const uint32_t scheme = GetParam();
    const Source &src = GetSource();
    ASSERT_FALSE(src.accessUnits.empty());
    const std::vector<Bytes> sent = Packetise(scheme);
    const std::vector<Group> groups = Groups(scheme, sent);
    ASSERT_GE(groups.size(), src.accessUnits.size());

    // Every media packet is in exactly one group; the FEC packets follow it.
    std::vector<int> owner(sent.size(), -1);
    for (size_t g = 0; g < groups.size(); ++g) {
        const uint32_t n = static_cast<uint16_t>(groups[g].lastSeq - groups[g].firstSeq) + 1u;
        ASSERT_GT(n, groups[g].K);
        ASSERT_LE(groups[g].firstIndex + n, sent.size());
        for (uint32_t i = 0; i < n; ++i) {
            EXPECT_EQ(owner[groups[g].firstIndex + i], -1) << "packet " << groups[g].firstIndex + i;
            owner[groups[g].firstIndex + i] = static_cast<int>(g);
        }
    }
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_NE(owner[i], -1) << "packet " << i << " is in no group";
    }

    for (const Pattern &pattern : kPatterns) {
        SCOPED_TRACE(pattern.name);
        std::set<size_t> dropped;
        std::set<size_t> lostMedia;
        for (const Group &g : groups) {
            const uint32_t m = static_cast<uint16_t>(g.lastSeq - g.firstSeq) + 1u - g.K;
            for (uint32_t pos : pattern.drop(g.K, m)) {
                dropped.insert(g.firstIndex + pos);
                if (pos < g.K) {
                    lostMedia.insert(g.firstIndex + pos);
                }
            }
        }
        EXPECT_EQ(!lostMedia.empty(), pattern.mediaLost);

        DivideHarness receive(kRecvSlots);
        VMEVideoNATEErrCorrect receiver;
        const VME_V_NETATE_FEC_PARAMS_STRU params = FecParams(scheme);
        ASSERT_EQ(receiver.SetParams(&params), 0);
        for (size_t i = 0; i < sent.size(); ++i) {
            if (dropped.count(i) != 0) {
                continue;
            }
            Bytes packet = sent[i];
            uint32_t length = static_cast<uint32_t>(packet.size());
            NetATEFecInfo info{};
            const int32_t isFec =
                receiver.IsFecPacket(packet.data(), &length, NetATE_FecRtpHeaderLength(packet.data(), length), &info);
            ASSERT_EQ(receiver.InputPacket(receive.pool, packet.data(), length, 0, isFec), 0);
        }
        for (const Group &g : groups) {
            int32_t frames = 0;
            if (scheme == kSec5) {
                (void)receiver.SEC5Parse(receive.pool, g.firstSeq, g.lastSeq, g.K, g.P, &frames);
            } else {
                (void)receiver.SEC3Parse(receive.pool, g.firstSeq, g.lastSeq, g.K, g.P, &frames);
            }
        }

        // Media in the queue: each equal to what was sent, in order.
        const uint16_t seq0 = NetATE_Read16(&sent[0][2]);
        Depacketiser depacketiser(true);
        std::set<size_t> present;
        for (NetatePacketNode *node = receive.pool->pUsedList->pFirst; node != nullptr; node = node->pNext) {
            if (node->bIsFec != 0) {
                continue;
            }
            const size_t index = static_cast<uint16_t>(NetATE_Read16(node->data + 2) - seq0);
            ASSERT_LT(index, sent.size());
            EXPECT_EQ(Bytes(node->data, node->data + node->uiPkLen), sent[index]) << "packet " << index;
            present.insert(index);
            if (pattern.recoverable) {
                depacketiser.Add(Bytes(node->data, node->data + node->uiPkLen));
            }
        }
        size_t mediaSent = 0;
        for (size_t g = 0; g < groups.size(); ++g) {
            mediaSent += groups[g].K;
        }
        if (pattern.recoverable) {
            EXPECT_EQ(present.size(), mediaSent);
            EXPECT_TRUE(depacketiser.Units() == src.expected) << depacketiser.Units().size() << " units of "
                                                              << src.expected.size();
        } else {
            EXPECT_EQ(present.size(), mediaSent - lostMedia.size());
            for (size_t index : lostMedia) {
                EXPECT_EQ(present.count(index), 0U) << "packet " << index << " made up";
            }
        }
        NetatePacketNode *used = nullptr;
        while (VME_NetATE_PacketPool_TakeUsed(receive.pool, &used) == 0) {
            (void)VME_NetATE_PacketPool_Release(used);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Schemes, DivideFecTest, ::testing::Values(kSec3, kSec5),
                         [](const ::testing::TestParamInfo<uint32_t> &info) {
                             return std::string(info.param == kSec5 ? "SEC5" : "SEC3");
                         });

}  // namespace
}  // namespace vme_test
