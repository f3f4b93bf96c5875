// The send and receive roads of the network adaptation together: x264 and
// x265 streams made at test time go through the packetiser with the FEC
// object (SEC3 and SEC5), lose packets at random with fixed seeds, and the
// FEC receiver and the jitter buffer rebuild them. Every frame that comes
// out whole equals the source's units (less SEI and delimiters, the SPS as
// the packetiser cropped it); frames of groups that lost more than their
// FEC count go out failed, and with at most the FEC count lost every frame
// comes back. Time comes from a test tick.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "netate_fec_harness.h"
#include "netate_jb_harness.h"
#include "trace_headers.h"

namespace vme_test {
namespace {

using namespace vme_v_netate;

struct Source {
    std::vector<Bytes> units;
    int keyint = 10;
    bool h264 = true;
    std::string path;
};

// Made once per program; the directory lives as long as the program.
dodada_scratch::ScratchDir &Scratch()
{
    static dodada_scratch::ScratchDir *dir = new dodada_scratch::ScratchDir("netate_fec_round_trip");
    return *dir;
}

Source MakeSource(const char *name, dodada_fixture::VideoCodec codec, int height)
{
    dodada_fixture::EncodeSettings s;
    s.name = name;
    s.codec = codec;
    s.frames = 20;
    s.keyint = 10;
    s.width = 320;
    s.height = height;
    Source out;
    const std::vector<uint8_t> stream = dodada_fixture::MakeStream(Scratch().Path(), s);
    out.units = dodada_fixture::SplitAccessUnits(stream, codec);
    out.keyint = s.keyint;
    out.h264 = codec == dodada_fixture::VideoCodec::H264;
    out.path = Scratch().Path() + "/" + name + (out.h264 ? ".src.h264" : ".src.h265");
    EXPECT_TRUE(dodada_fixture::WriteFileBytes(out.path, stream));
    return out;
}

// Coded 320x192 without cropping: the packetiser crops its SPS to 320x180.
const Source &H264Coded192()
{
    static const Source s = MakeSource("fec_rt_h264", dodada_fixture::VideoCodec::H264, 192);
    return s;
}

const Source &H265Source()
{
    static const Source s = MakeSource("fec_rt_h265", dodada_fixture::VideoCodec::H265, 240);
    return s;
}

VME_V_NETATE_FEC_PARAMS_STRU FecParams(uint32_t scheme, bool h264)
{
    VME_V_NETATE_FEC_PARAMS_STRU params{};
    params.eProtectionType = scheme;
    params.eCodecType = h264 ? 1 : 2;
    params.ucKeyFrameFecRate = 30;
    params.ucNonKeyFrameFecRate = 30;
    return params;
}

const char *SchemeName(uint32_t scheme)
{
    return scheme == 32 ? "SEC5" : "SEC3";
}

// The SPS unit as the packetiser sent it (a single-unit packet).
Bytes WireSps(const std::vector<Bytes> &sent)
{
    for (const Bytes &packet : sent) {
        if (NalType(packet) == 7) {
            RtpView v;
            EXPECT_TRUE(ParseRtp(packet, &v));
            return Bytes(packet.begin() + v.headerLength, packet.end());
        }
    }
    return {};
}

// The units an H.264 frame must come out with: the sent units, the SPS
// replaced by the one on the wire.
Bytes Expected(const Source &src, size_t i, const Bytes &wireSps)
{
    std::vector<Bytes> units = SentUnits(src.units[i]);
    for (Bytes &u : units) {
        if ((u[0] & 0x1F) == 7) {
            u = wireSps;
        }
    }
    return AnnexB4(units);
}

// Losses per group drawn with a fixed seed: 0..limit(M) packets at random
// positions among media and FEC packets.
std::set<uint16_t> RandomLoss(const std::map<uint16_t, FecGroup> &groups, uint32_t seed,
                              uint32_t (*limit)(uint32_t M), std::set<uint16_t> *overLimit)
{
    std::mt19937 rng(seed);
    std::set<uint16_t> lost;
    for (const auto &entry : groups) {
        const FecGroup &g = entry.second;
        const uint32_t n = static_cast<uint16_t>(g.last - g.first) + 1u;
        const uint32_t m = n - g.K;
        const uint32_t count = std::min<uint32_t>(n, static_cast<uint32_t>(rng() % (limit(m) + 1)));
        std::vector<uint32_t> positions(n);
        for (uint32_t i = 0; i < n; ++i) {
            positions[i] = i;
        }
        std::shuffle(positions.begin(), positions.end(), rng);
        for (uint32_t i = 0; i < count; ++i) {
            lost.insert(static_cast<uint16_t>(g.first + positions[i]));
        }
        if (count > m) {
            overLimit->insert(g.first);
        }
    }
    return lost;
}

class FecRoundTrip : public JitterBuffer {
protected:
    void Checked(const Source &src, const std::vector<OutFrame> &out, const Bytes &wireSps)
    {
        for (const OutFrame &f : out) {
            if (f.ok == 0) {
                continue;
            }
            const size_t i = IndexOf(f.ts);
            ASSERT_LT(i, src.units.size());
            if (src.h264) {
                EXPECT_EQ(f.data, Expected(src, i, wireSps)) << "frame " << i;
            } else {
                EXPECT_TRUE(SplitUnits(f.data) == SentUnitsH265(src.units[i])) << "frame " << i;
            }
        }
    }
};

// At most the FEC count lost in every group: every frame comes back, byte
// for byte, SEC3 and SEC5, H.264 and H.265, three seeds each.
TEST_F(FecRoundTrip, SeededLossWithinTheFecCountRecoversEveryFrame)
{
    for (const Source *src : {&H264Coded192(), &H265Source()}) {
        const int32_t log2 = src->h264 ? Log2MaxFrameNum(StreamPackets{{}, {}, src->units, 0, 0}) : 0;
        for (uint32_t scheme : {30U, 32U}) {
            const VME_V_NETATE_FEC_PARAMS_STRU params = FecParams(scheme, src->h264);
            std::vector<size_t> frameOf;
            const std::vector<Bytes> sent = PacketiseWithFec(src->units, src->keyint, src->h264, params, 3600, &frameOf);
            const std::map<uint16_t, FecGroup> groups = FecGroupsOf(sent, params);
            ASSERT_GE(groups.size(), 10U);
            const Bytes wireSps = src->h264 ? WireSps(sent) : Bytes{};
            for (uint32_t seed : {1U, 2U, 3U}) {
                SCOPED_TRACE(std::string(src->h264 ? "H.264 " : "H.265 ") + SchemeName(scheme) + " seed " +
                             std::to_string(seed));
                Restart();
                jb->SetParams(0, scheme, src->h264 ? kNetateCodecH264 : kNetateCodecH265, 0, 0);
                std::set<uint16_t> over;
                const std::set<uint16_t> lost =
                    RandomLoss(groups, seed, [](uint32_t m) { return m; }, &over);
                ASSERT_TRUE(over.empty());
                ASSERT_GE(lost.size(), groups.size() / 2) << "the seed loses too little";
                (void)RunWithFec(sent, frameOf, src->units.size(), lost, params, log2);
                ASSERT_EQ(frames.size(), src->units.size());
                for (size_t i = 0; i < frames.size(); ++i) {
                    EXPECT_EQ(frames[i].ok, 1) << "frame " << i;
                    EXPECT_EQ(IndexOf(frames[i].ts), i);
                }
                Checked(*src, frames, wireSps);
            }
        }
    }
}

// Up to two packets more than the FEC count lost per group: whole frames
// equal the source; a frame is whole exactly when no group that lost
// beyond its FEC count took one of its media packets or one of the frames
// it is predicted from since the last key frame; every frame that kept a
// packet is reported, whole or failed (but for broken frames behind the
// last whole key frame, which wait for the next one).
TEST_F(FecRoundTrip, SeededLossBeyondTheFecCountFailsFramesNeverBuildsThemWrong)
{
    const Source &src = H264Coded192();
    const int32_t log2 = Log2MaxFrameNum(StreamPackets{{}, {}, src.units, 0, 0});
    for (uint32_t scheme : {30U, 32U}) {
        const VME_V_NETATE_FEC_PARAMS_STRU params = FecParams(scheme, true);
        std::vector<size_t> frameOf;
        const std::vector<Bytes> sent = PacketiseWithFec(src.units, src.keyint, true, params, 3600, &frameOf);
        const std::map<uint16_t, FecGroup> groups = FecGroupsOf(sent, params);
        const Bytes wireSps = WireSps(sent);
        std::map<uint16_t, size_t> frameOfSeq;
        for (size_t i = 0; i < sent.size(); ++i) {
            frameOfSeq[NetATE_Read16(&sent[i][2])] = frameOf[i];
        }
        size_t failedRuns = 0;
        for (uint32_t seed : {11U, 12U, 13U, 14U}) {
            SCOPED_TRACE(std::string(SchemeName(scheme)) + " seed " + std::to_string(seed));
            Restart();
            jb->SetParams(0, scheme, kNetateCodecH264, 0, 0);
            std::set<uint16_t> over;
            const std::set<uint16_t> lost = RandomLoss(groups, seed, [](uint32_t m) { return m + 2; }, &over);
            // Frames that lost a media packet for good.
            std::set<size_t> broken;
            std::vector<size_t> received(src.units.size(), 0);
            for (const auto &entry : groups) {
                const FecGroup &g = entry.second;
                for (uint32_t k = 0; k < g.K; ++k) {
                    const uint16_t seq = static_cast<uint16_t>(g.first + k);
                    if (lost.count(seq) != 0 && over.count(g.first) != 0) {
                        broken.insert(frameOfSeq.at(seq));
                    }
                }
            }
            for (size_t i = 0; i < sent.size(); ++i) {
                if (lost.count(NetATE_Read16(&sent[i][2])) == 0) {
                    ++received[frameOf[i]];
                }
            }
            (void)RunWithFec(sent, frameOf, src.units.size(), lost, params, log2);
            Checked(src, frames, wireSps);
            std::map<size_t, int32_t> okOf;
            for (const OutFrame &f : frames) {
                EXPECT_TRUE(okOf.emplace(IndexOf(f.ts), f.ok).second) << "frame " << IndexOf(f.ts) << " twice";
            }
            bool chainBroken = false;
            size_t wholeKeyAfter = 0;  // the last whole key frame
            for (size_t k = 0; k < src.units.size(); k += static_cast<size_t>(src.keyint)) {
                wholeKeyAfter = broken.count(k) == 0 ? k : wholeKeyAfter;
            }
            for (size_t i = 0; i < src.units.size(); ++i) {
                if (i % static_cast<size_t>(src.keyint) == 0) {
                    chainBroken = false;
                }
                chainBroken = chainBroken || broken.count(i) != 0;
                auto at = okOf.find(i);
                if (at == okOf.end()) {
                    // Wholly lost, or behind a broken frame with no whole key
                    // frame after it: held for a key frame that never comes.
                    EXPECT_TRUE((broken.count(i) != 0 && received[i] == 0) || (chainBroken && wholeKeyAfter <= i))
                        << "frame " << i << " never reported";
                    continue;
                }
                EXPECT_EQ(at->second, chainBroken ? 0 : 1) << "frame " << i;
            }
            failedRuns += broken.empty() ? 0 : 1;
        }
        EXPECT_GE(failedRuns, 2U) << "the seeds should break some frames";
    }
}

// Every media packet arrives and one FEC packet of each group that has
// two or more is lost: the group is parsed when enough of it arrived, the
// missing FEC positions get fillers, and the jitter buffer's NACK list,
// built after every frame went in, never asks for a number. The same run
// without parsing asks for the lost FEC packets.
TEST_F(FecRoundTrip, FillersKeepLostFecPacketsOffTheNackList)
{
    const Source &src = H264Coded192();
    const int32_t log2 = Log2MaxFrameNum(StreamPackets{{}, {}, src.units, 0, 0});
    for (uint32_t scheme : {30U, 32U}) {
        SCOPED_TRACE(SchemeName(scheme));
        const VME_V_NETATE_FEC_PARAMS_STRU params = FecParams(scheme, true);
        std::vector<size_t> frameOf;
        const std::vector<Bytes> sent = PacketiseWithFec(src.units, src.keyint, true, params, 3600, &frameOf);
        const std::map<uint16_t, FecGroup> groups = FecGroupsOf(sent, params);
        std::mt19937 rng(scheme);
        std::set<uint16_t> lost;
        for (const auto &entry : groups) {
            const FecGroup &g = entry.second;
            const uint32_t m = static_cast<uint16_t>(g.last - g.first) + 1u - g.K;
            if (m >= 2) {
                lost.insert(static_cast<uint16_t>(g.first + g.K + rng() % m));
            }
        }
        ASSERT_GE(lost.size(), 5U);
        for (bool parse : {true, false}) {
            SCOPED_TRACE(parse ? "parsed" : "not parsed");
            Restart();
            jb->SetParams(0, scheme, kNetateCodecH264, 0, 0);
            NetATELostMap history;
            std::set<uint16_t> asked;
            size_t lists = 0;
            auto nack = [&] {
                uint16_t count = 0;
                int32_t keyFrame = 0;
                const uint16_t *list = jb->CreateNackList(pool, &history, 0, g_now.load(), &count, &keyFrame);
                EXPECT_EQ(keyFrame, 0);
                for (uint16_t i = 0; list != nullptr && i < count; ++i) {
                    asked.insert(list[i]);
                }
                ++lists;
            };
            const std::set<uint16_t> parsed =
                RunWithFec(sent, frameOf, src.units.size(), lost, params, log2, parse, nack);
            EXPECT_EQ(lists, src.units.size());
            ASSERT_EQ(frames.size(), src.units.size());
            for (const OutFrame &f : frames) {
                EXPECT_EQ(f.ok, 1) << "frame " << IndexOf(f.ts);
            }
            if (parse) {
                EXPECT_EQ(parsed.size(), groups.size());
                EXPECT_TRUE(asked.empty()) << "asked for " << asked.size() << " numbers, first "
                                           << (asked.empty() ? 0 : *asked.begin());
                continue;
            }
            // Each lost FEC packet but one behind the last packet sent.
            std::set<uint16_t> askedLost;
            for (uint16_t seq : asked) {
                EXPECT_EQ(lost.count(seq), 1U) << "asked for " << seq;
                askedLost.insert(seq);
            }
            EXPECT_GE(askedLost.size(), lost.size() - 1);
        }
    }
}

// SPS fields in front of the VUI (those an x264 High-profile SPS carries).
const char *const kSpsFields[] = {
    "profile_idc", "constraint_set0_flag", "constraint_set1_flag", "constraint_set2_flag", "constraint_set3_flag",
    "level_idc", "seq_parameter_set_id", "chroma_format_idc", "bit_depth_luma_minus8", "bit_depth_chroma_minus8",
    "log2_max_frame_num_minus4", "pic_order_cnt_type", "log2_max_pic_order_cnt_lsb_minus4", "max_num_ref_frames",
    "gaps_in_frame_num_allowed_flag", "pic_width_in_mbs_minus1", "pic_height_in_map_units_minus1",
    "frame_mbs_only_flag", "direct_8x8_inference_flag", "frame_cropping_flag", "frame_crop_left_offset",
    "frame_crop_right_offset", "frame_crop_top_offset", "frame_crop_bottom_offset", "vui_parameters_present_flag"};

// The packetiser crops the 320x192 SPS: ffmpeg's header trace of the frames
// that came out of the buffer reads the source SPS with bottom cropping of
// 12 lines (6 units), every other field unchanged.
TEST_F(FecRoundTrip, CroppedSpsComesOutOfTheBufferAsRewritten)
{
    const Source &src = H264Coded192();
    const int32_t log2 = Log2MaxFrameNum(StreamPackets{{}, {}, src.units, 0, 0});
    const VME_V_NETATE_FEC_PARAMS_STRU params = FecParams(30, true);
    std::vector<size_t> frameOf;
    const std::vector<Bytes> sent = PacketiseWithFec(src.units, src.keyint, true, params, 3600, &frameOf);
    const std::map<uint16_t, FecGroup> groups = FecGroupsOf(sent, params);
    // Every SPS packet lost and recovered from its group.
    std::set<uint16_t> lost;
    for (const Bytes &packet : sent) {
        if (NalType(packet) == 7) {
            lost.insert(NetATE_Read16(&packet[2]));
        }
    }
    ASSERT_EQ(lost.size(), 2U);
    Restart();
    jb->SetParams(0, 30, kNetateCodecH264, 0, 0);
    (void)RunWithFec(sent, frameOf, src.units.size(), lost, params, log2);
    ASSERT_EQ(frames.size(), src.units.size());
    Bytes stream;
    for (const OutFrame &f : frames) {
        ASSERT_EQ(f.ok, 1);
        stream.insert(stream.end(), f.data.begin(), f.data.end());
    }
    const std::string path = Scratch().Path() + "/fec_rt_out.h264";
    ASSERT_TRUE(dodada_fixture::WriteFileBytes(path, stream));
    const auto traced = dodada_fixture::TraceHeaders(path, dodada_fixture::VideoCodec::H264);
    const auto source = dodada_fixture::TraceHeaders(src.path, dodada_fixture::VideoCodec::H264);
    auto spsOf = [](const std::vector<dodada_fixture::TracedUnit> &units) {
        std::vector<dodada_fixture::TracedUnit> out;
        for (const auto &u : units) {
            if (dodada_fixture::TracedValue(u, "nal_unit_type", -1) == 7) {
                out.push_back(u);
            }
        }
        return out;
    };
    const auto outSps = spsOf(traced);
    const auto srcSps = spsOf(source);
    ASSERT_GE(outSps.size(), 2U);
    ASSERT_FALSE(srcSps.empty());
    EXPECT_EQ(dodada_fixture::TracedValue(srcSps[0], "frame_cropping_flag", -1), 0);
    // The fields before the VUI as the source has them; the VUI is the
    // writer's own (no aspect ratio or timing, a bitstream restriction).
    auto beforeVui = [](const dodada_fixture::TracedUnit &unit) {
        dodada_fixture::TracedUnit out;
        for (const auto &field : unit) {
            if (std::find(std::begin(kSpsFields), std::end(kSpsFields), field.first) != std::end(kSpsFields)) {
                out.insert(field);
            }
        }
        return out;
    };
    for (const auto &sps : outSps) {
        dodada_fixture::TracedUnit want = beforeVui(srcSps[0]);
        EXPECT_EQ(want.size(), 20U) << "fields the trace names differently";
        want["frame_cropping_flag"] = 1;
        want["frame_crop_left_offset"] = 0;
        want["frame_crop_right_offset"] = 0;
        want["frame_crop_top_offset"] = 0;
        want["frame_crop_bottom_offset"] = 6;
        EXPECT_EQ(beforeVui(sps), want);
        EXPECT_EQ(dodada_fixture::TracedValue(sps, "vui_parameters_present_flag", -1), 1);
        EXPECT_EQ(dodada_fixture::TracedValue(sps, "bitstream_restriction_flag", -1), 1);
        EXPECT_EQ(dodada_fixture::TracedValue(sps, "max_num_reorder_frames", -1), 0);
        EXPECT_EQ(dodada_fixture::TracedValue(sps, "max_dec_frame_buffering", -1),
                  dodada_fixture::TracedValue(sps, "max_num_ref_frames", -2) + 1);
    }
    // The other units come out as the source's.
    Checked(src, frames, WireSps(sent));
}

// A SEC3 group over four small P frames of the stream loses whole
// frames: the recovered packets take the timestamp of the nearest frame
// received in the group, one frame (900 ticks) per frame between them, and
// come out of the buffer whole. At 900 ticks a frame that is the true
// timestamp; at 3600 ticks a lone lost frame comes out 900 after the one
// before it.
TEST_F(FecRoundTrip, WhollyLostFramesTakeTheNeighbourTimestamp)
{
    const StreamPackets &src = H264Packets();
    const int32_t log2 = Log2MaxFrameNum(src);
    // P frames 1..4, a few packets each (a group spans at most four frames).
    const size_t a = 1;
    std::vector<size_t> packetsOf(src.frames, 0);
    for (size_t f : src.frame) {
        ++packetsOf[f];
    }
    for (size_t f = a; f <= a + 3; ++f) {
        ASSERT_LE(packetsOf[f], 3U) << "frame " << f;
    }
    constexpr uint32_t kFec = 6;
    struct Case {
        const char *name;
        uint32_t step;
        std::vector<size_t> lost;  // frames of the group (0..3)
        int32_t shift;             // of the recovered timestamps against the source's
    } cases[] = {
        {"two in the middle", 900, {1, 2}, 0},
        {"the first two", 900, {0, 1}, 0},
        {"the last two", 900, {2, 3}, 0},
        {"one at 25 fps", 3600, {2}, 900 - 3600},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fec_test::Harness fec(30, 1);
        std::vector<Bytes> media;
        std::vector<Bytes> sent;
        std::vector<size_t> frameOf;
        for (size_t i = 0; i < src.packets.size(); ++i) {
            Bytes packet = src.packets[i];
            RtpView v;
            ASSERT_TRUE(ParseRtp(packet, &v));
            if (v.extension) {
                // The group is rebuilt with a plain header: the fixture's
                // empty extension goes.
                ASSERT_EQ(v.extensionWords, 0U);
                packet.erase(packet.begin() + 12, packet.begin() + 16);
                packet[0] &= static_cast<uint8_t>(~0x10);
            }
            NetATE_Write32(&packet[4], static_cast<uint32_t>(3600 + src.frame[i] * c.step));
            const size_t f = src.frame[i];
            if (f > a + 3) {
                NetATE_Write16(&packet[2], static_cast<uint16_t>(NetATE_Read16(&packet[2]) + kFec));
            }
            if (f >= a && f <= a + 3) {
                media.push_back(packet);
                continue;
            }
            if (f == a + 4 && !media.empty() && frameOf.back() < a) {
                // The group goes out behind its last media packet.
                const fec_test::Group group = fec.SendPackets(media, kFec);
                ASSERT_EQ(group.packets.size(), media.size() + kFec);
                sent.insert(sent.end(), group.packets.begin(), group.packets.end());
                frameOf.insert(frameOf.end(), group.packets.size(), a + 3);
            }
            sent.push_back(packet);
            frameOf.push_back(f);
        }
        std::set<uint16_t> lost;
        for (size_t i = 0, k = 0; i < src.packets.size(); ++i) {
            if (src.frame[i] >= a && src.frame[i] <= a + 3) {
                if (std::count(c.lost.begin(), c.lost.end(), src.frame[i] - a) != 0) {
                    lost.insert(NetATE_Read16(&media[k][2]));
                }
                ++k;
            }
        }
        ASSERT_LE(lost.size(), kFec);
        Restart();
        jb->SetParams(0, 30, kNetateCodecH264, 0, 0);
        const std::set<uint16_t> parsed = RunWithFec(sent, frameOf, src.frames, lost, FecParams(30, true), log2);
        EXPECT_EQ(parsed.size(), 1U);
        ASSERT_EQ(frames.size(), src.frames);
        for (size_t i = 0; i < frames.size(); ++i) {
            const bool recovered = i >= a && i <= a + 3 && std::count(c.lost.begin(), c.lost.end(), i - a) != 0;
            const uint32_t ts = static_cast<uint32_t>(3600 + i * c.step + (recovered ? c.shift : 0));
            EXPECT_EQ(frames[i].ok, 1) << "frame " << i;
            EXPECT_EQ(frames[i].ts, ts) << "frame " << i;
            EXPECT_EQ(frames[i].data, AnnexB4(SentUnits(src.units[i]))) << "frame " << i;
        }
    }
}

}  // namespace
}  // namespace vme_test
