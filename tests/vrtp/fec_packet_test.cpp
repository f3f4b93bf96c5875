// Both FEC schemes at packet level: H.264 and H.265 fixture frames go
// through the real frame divider, RTP sender and FEC encoder; the seeded
// impairment stage drops packets; the RTP receiver and the FEC decoder
// (UpdateFecInfo, then Process group by group) give back the lost media
// packets, compared byte for byte with what was sent.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "codec_fixture.h"
#include "fixture_access_units.h"
#include "fec_harness.h"
#include "impairment.h"
#include "vrtp_test_log.h"

namespace {

using dodada_fixture::EncodeSettings;
using dodada_fixture::VideoCodec;
using vrtp_test::Bytes;
using vrtp_test::FecReceiver;
using vrtp_test::FecSender;

vrtp_test::FixtureAccessUnits *const g_fixtures = vrtp_test::FixtureAccessUnits::Register("vrtp_fec");

// Access units of a small stream (two IDRs, 352x288 so key frames span
// more than one group), made on first use.
const std::vector<Bytes> &Frames(VrtpCodecType codec)
{
    EncodeSettings s;
    s.codec = codec == VRTP_CODEC_H264 ? VideoCodec::H264 : VideoCodec::H265;
    s.name = codec == VRTP_CODEC_H264 ? "fec264" : "fec265";
    s.width = 352;
    s.height = 288;
    s.frames = 40;
    s.keyint = 20;
    return g_fixtures->Get(s);
}

VrtpFrameInfo FrameInfo(Bytes &bytes, uint32_t index)
{
    VrtpFrameInfo frame{};
    frame.data = bytes.data();
    frame.bufSize = static_cast<uint32_t>(bytes.size());
    frame.length = static_cast<uint32_t>(bytes.size());
    frame.timestamp = 90000 + index * 3000;
    frame.width = 352;
    frame.height = 288;
    return frame;
}

struct Group {
    vrtp::FecInfo info{};
    std::vector<uint16_t> seqs;  // media then FEC
};

// The groups a stream was sent in, read from its FEC packets.
std::vector<Group> SentGroups(const std::vector<vrtp_test::FecSentPacket> &sent, VrtpCodecType codec,
                              VrtpFecType type)
{
    FecReceiver reader(codec, type, vrtp_test::FecRtpParams(0));
    std::vector<Group> groups;
    std::set<uint16_t> seen;
    for (const auto &p : sent) {
        if (!p.isFec) {
            continue;
        }
        vrtp::FecInfo info{};
        if (reader.Offer(p.bytes, info) != 0 || info.valid != 1) {
            continue;
        }
        if (seen.insert(info.firstSeq).second) {
            Group g;
            g.info = info;
            const uint16_t n = static_cast<uint16_t>(info.lastSeq - info.firstSeq + 1);
            for (uint16_t i = 0; i < n; ++i) {
                g.seqs.push_back(static_cast<uint16_t>(info.firstSeq + i));
            }
            groups.push_back(g);
        }
    }
    return groups;
}

struct LossRun {
    uint32_t groups = 0;
    uint32_t lostMedia = 0;
    uint32_t recovered = 0;      // lost media packets given back
    uint32_t mismatches = 0;     // given back with a wrong byte, length, marker or timestamp
    uint32_t unrecovered = 0;    // lost in a group the code can solve, not given back
    uint32_t headerMismatch = 0; // FEC payload written behind a header of another size
};

// Sends the fixture, drops packets with the seeded stage and walks the
// groups in sending order. A group of which no FEC packet arrived is
// described from the next group's record of its predecessor (RERS), as the
// jitter buffer does.
LossRun RunLossy(VrtpCodecType codec, VrtpFecType type, uint32_t redRate, double lossRate, uint64_t seed)
{
    LossRun run;
    const VrtpRtpParams params = vrtp_test::FecRtpParams(65000, true);
    FecSender sender(codec, type, redRate, params);
    std::vector<Bytes> frames = Frames(codec);
    for (uint32_t i = 0; i < frames.size(); ++i) {
        VrtpFrameInfo frame = FrameInfo(frames[i], i);
        EXPECT_EQ(sender.InputFrame(frame), 0) << i;
    }
    run.headerMismatch = sender.HeaderMismatches();
    std::map<uint16_t, const vrtp_test::FecSentPacket *> bySeq;
    for (const auto &p : sender.Sent()) {
        bySeq[vrtp_test::SeqOf(p.bytes)] = &p;
    }
    const std::vector<Group> groups = SentGroups(sender.Sent(), codec, type);
    run.groups = static_cast<uint32_t>(groups.size());

    impairment::Settings settings;
    settings.lossRate = lossRate;
    impairment::Stage stage(settings, seed);
    FecReceiver receiver(codec, type, params);
    std::set<uint16_t> lost;
    std::map<uint16_t, vrtp::FecInfo> received;  // by first sequence number
    uint64_t now = 0;
    for (const auto &p : sender.Sent()) {
        now += 1000;
        if (stage.Offer(p.bytes.size(), now).fate != impairment::Fate::kDeliver) {
            lost.insert(vrtp_test::SeqOf(p.bytes));
            continue;
        }
        vrtp::FecInfo info{};
        const int32_t ret = receiver.Offer(p.bytes, info);
        EXPECT_EQ(ret, 0);
        EXPECT_EQ(info.isFec != 0, p.isFec);
        if (info.valid == 1 && received.count(info.firstSeq) == 0) {
            received[info.firstSeq] = info;
        }
    }
    std::set<uint16_t> given;
    for (size_t g = 0; g < groups.size(); ++g) {
        const Group &group = groups[g];
        vrtp::FecInfo info{};
        auto found = received.find(group.info.firstSeq);
        if (found != received.end()) {
            info = found->second;
        } else if (type == VRTP_FEC_RERS && g + 1 < groups.size() &&
                   received.count(groups[g + 1].info.firstSeq) != 0) {
            const vrtp::FecInfo &next = received[groups[g + 1].info.firstSeq];
            info.valid = 1;
            info.isFec = 1;
            info.mediaNum = next.prevMediaNum;
            info.fecNum = next.prevFecNum;
            info.firstSeq = static_cast<uint16_t>(next.firstSeq - next.prevFecNum - next.prevMediaNum);
            info.lastSeq = static_cast<uint16_t>(next.firstSeq - 1);
            info.groupNo = (next.groupNo + 4094) % 4095;
        } else if (type == VRTP_FEC_RERS) {
            info = group.info;  // two groups in a row without FEC: the walk knows the layout
        } else {
            continue;
        }
        std::vector<Bytes> rebuilt;
        (void)receiver.Process(info, &rebuilt);
        for (const Bytes &b : rebuilt) {
            const uint16_t seq = vrtp_test::SeqOf(b);
            auto orig = bySeq.find(seq);
            if (orig == bySeq.end() || orig->second->isFec) {
                continue;  // placeholders of FEC packets
            }
            const Bytes &o = orig->second->bytes;
            const bool same = vrtp_test::PayloadOf(b) == vrtp_test::PayloadOf(o) &&
                              vrtp_test::TsOf(b) == vrtp_test::TsOf(o) &&
                              vrtp_test::MarkerOf(b) == vrtp_test::MarkerOf(o);
            run.mismatches += same ? 0 : 1;

            if (lost.count(seq) != 0) {
                given.insert(seq);
            }
        }
        // Sec3 solves any m losses of the k + m packets sent.
        if (type == VRTP_FEC_SEC3) {
            uint32_t lostHere = 0;
            for (uint16_t s : group.seqs) {
                lostHere += lost.count(s) != 0 ? 1 : 0;
            }
            if (lostHere <= group.info.fecNum) {
                for (uint32_t i = 0; i < group.info.mediaNum; ++i) {
                    const uint16_t s = group.seqs[i];
                    run.unrecovered += lost.count(s) != 0 && given.count(s) == 0 ? 1 : 0;
                }
            }
        }
    }
    for (uint16_t s : lost) {
        auto orig = bySeq.find(s);
        if (orig != bySeq.end() && !orig->second->isFec) {
            ++run.lostMedia;
        }
    }
    run.recovered = static_cast<uint32_t>(given.size());
    return run;
}

struct SchemeCase {
    VrtpCodecType codec;
    VrtpFecType type;
};

class FecLossTest : public ::testing::TestWithParam<SchemeCase> {
protected:
    void SetUp() override { vrtp_test::TestLog::Install(VRTP_LOG_WARNING); }
};

TEST_P(FecLossTest, SeededLossesComeBackByteExact)
{
    const SchemeCase c = GetParam();
    ASSERT_FALSE(Frames(c.codec).empty());
    uint32_t lostTotal = 0;
    uint32_t recoveredTotal = 0;
    for (uint64_t seed = 1; seed <= 4; ++seed) {
        const LossRun run = RunLossy(c.codec, c.type, 50, 0.05, seed);
        ASSERT_GT(run.groups, 10u);
        EXPECT_EQ(run.headerMismatch, 0u);
        EXPECT_EQ(run.mismatches, 0u) << "seed " << seed;
        EXPECT_EQ(run.unrecovered, 0u) << "seed " << seed;
        lostTotal += run.lostMedia;
        recoveredTotal += run.recovered;
    }
    ASSERT_GT(lostTotal, 20u);
    // At 5 % loss and 50 % redundancy nearly every lost packet comes back.
    EXPECT_GE(recoveredTotal * 100, lostTotal * 90) << recoveredTotal << " of " << lostTotal;
    std::printf("%u of %u lost media packets rebuilt\n", recoveredTotal, lostTotal);
}

INSTANTIATE_TEST_SUITE_P(Schemes, FecLossTest,
                         ::testing::Values(SchemeCase{VRTP_CODEC_H264, VRTP_FEC_SEC3},
                                           SchemeCase{VRTP_CODEC_H265, VRTP_FEC_SEC3},
                                           SchemeCase{VRTP_CODEC_H264, VRTP_FEC_RERS},
                                           SchemeCase{VRTP_CODEC_H265, VRTP_FEC_RERS}),
                         [](const ::testing::TestParamInfo<SchemeCase> &info) {
                             return std::string(info.param.type == VRTP_FEC_SEC3 ? "Sec3" : "Rers") +
                                    (info.param.codec == VRTP_CODEC_H264 ? "H264" : "H265");
                         });

}  // namespace
