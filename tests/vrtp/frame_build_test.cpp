// Frame builders: completeness of crafted packet runs, the per-format
// writers and their error paths, and frames of x264/x265 streams cut by our
// dividers and RTP sender, rebuilt unit for unit, with lost packets and lost
// reference frames held back on both reference paths.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "codec_fixture.h"
#include "hevc_idr_w_radl.h"
#include "scratch_dir.h"
#include "vrtp/frame/frame_build.h"
#include "vrtp/frame/nal_info.h"
#include "vrtp/packet/rtp_receiver.h"
#include "vrtp_send_harness.h"
#include "vrtp_test_log.h"

namespace {

using dodada_fixture::EncodeSettings;
using dodada_fixture::VideoCodec;
using vrtp_test::TestLog;
using Bytes = std::vector<uint8_t>;

// Packets made from payloads, classified by the builder as the jitter
// buffer does.
class PacketRun {
public:
    // Only a reference is kept, so the builder has to be created before the run and outlive it.
    explicit PacketRun(vrtp::FrameBuild &builder) : m_builder(builder) {}

    // Stands in for the receive path: the fields a receiver would fill are set by hand and the
    // payload is copied to offset 12. layerId has to be set before Classify, which passes it on to
    // the parser. The returned reference aliases the packet in the list, so a test can still
    // change a field such as isFec before the frame is judged.
    vrtp::RtpPacket &Add(uint16_t seq, const Bytes &payload, bool marker = false, uint32_t ts = 9000,
                         uint8_t layerId = 0)
    {
        auto packet = std::make_unique<vrtp::RtpPacket>();
        vrtp::ResetRtpPacket(*packet);
        // Twelve bytes is the fixed RTP header without CSRCs or extension. The header bytes
        // themselves are not written, since the builder is given the parsed fields.
        std::copy(payload.begin(), payload.end(), packet->data + 12);
        packet->payload = packet->data + 12;
        packet->payloadLength = static_cast<uint32_t>(payload.size());
        packet->length = 12 + packet->payloadLength;
        packet->sequenceNumber = seq;
        packet->timestamp = ts;
        packet->marker = marker ? 1 : 0;
        packet->layerId = layerId;
        Classify(*packet);
        return Keep(std::move(packet));
    }
    // Takes ownership of the packet and lists it in call order. The list holds raw pointers to
    // wrappers, and each wrapper a raw pointer to its packet; both live on the heap, so growing
    // the vectors moves only the owning pointers and leaves the listed addresses valid.
    vrtp::RtpPacket &Keep(std::unique_ptr<vrtp::RtpPacket> packet)
    {
        auto wrapper = std::make_unique<vrtp::PacketWrapper>();
        wrapper->m_buffer = packet.get();
        m_list.push_back(wrapper.get());
        m_wrappers.push_back(std::move(wrapper));
        m_packets.push_back(std::move(packet));
        return *m_packets.back();
    }
    // Copies the parser's findings into the packet whether or not parsing succeeded. As info
    // starts zeroed, a payload refused before anything is written leaves nalType 0. Both paths
    // call it before Keep, while the caller still holds the packet.
    void Classify(vrtp::RtpPacket &packet)
    {
        vrtp::PacketParseInfo info{};
        info.layerId = packet.layerId;
        m_parseResult = m_builder.ParsePacket(packet.payload, packet.payloadLength, info);
        packet.nalType = info.nalType;
        packet.firstPkt = info.firstPkt;
        packet.firstMb = info.firstMb;
        packet.isKeyFrame = info.isKey;
    }
    const vrtp::FramePacketList &List() const { return m_list; }
    // Empties the list alone. Packets and wrappers stay owned until the run is destroyed, so
    // references handed out by Add remain usable after a Clear.
    void Clear() { m_list.clear(); }
    // Result of the latest Classify only; each further packet overwrites it.
    int32_t ParseResult() const { return m_parseResult; }

private:
    vrtp::FrameBuild &m_builder;
    std::vector<std::unique_ptr<vrtp::RtpPacket>> m_packets;
    // Declared between the packets and the list, so destruction goes list, wrappers, packets and
    // no pointer outlives what it points to.
    std::vector<std::unique_ptr<vrtp::PacketWrapper>> m_wrappers;
    vrtp::FramePacketList m_list;
    int32_t m_parseResult = 0;
};

// A frame with an owned buffer.
struct BuiltFrame {
    // The frame points into bytes, so bytes must not be resized, and a copy of this struct would
    // still point into the original's buffer. The capacity is also what BuildFrame sees as
    // bufSize, which lets a test choose a buffer that is too small.
    explicit BuiltFrame(uint32_t capacity) : bytes(capacity)
    {
        frame.data = bytes.data();
        frame.bufSize = capacity;
    }
    // Takes the length that BuildFrame reported rather than the whole capacity, so unused tail
    // bytes don't enter a comparison.
    Bytes Data() const { return Bytes(frame.data, frame.data + frame.length); }
    Bytes bytes;
    VrtpFrameInfo frame{};
};

// In H.264 the low five bits of a unit's first byte are its type: 0x67 gives 7 for the SPS, 0x68
// gives 8 for the PPS and 0x06 gives 6 for the SEI. Their sizes of 7, 4 and 4 bytes enter the
// length sums below.
const Bytes kSps = {0x67, 0x42, 0xc0, 0x1e, 0xab, 0x40, 0xb0};
const Bytes kPps = {0x68, 0xce, 0x3c, 0x80};
const Bytes kSei = {0x06, 0x05, 0x01, 0x80};

// Makes one H.264 FU-A fragment. The first byte keeps the top three bits of the indicator and gets
// type 28; the second holds the start bit, the end bit and the original type. Fu(0x60, 5, true,
// false, ...) begins 0x7c 0x85, from which the builder restores the unit header 0x60 | 5 = 0x65.
// The body must therefore leave that header out.
Bytes Fu(uint8_t indicator, uint8_t type, bool start, bool end, const Bytes &body)
{
    Bytes out{static_cast<uint8_t>((indicator & 0xe0) | 28),
              static_cast<uint8_t>((start ? 0x80 : 0) | (end ? 0x40 : 0) | type)};
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Makes a STAP-A: one header byte of type 24, then each unit behind its 16-bit big-endian size. An
// SPS of 7 bytes and a PPS of 4 give 1 + 2 + 7 + 2 + 4 = 16 bytes. A unit above 65535 bytes would
// have its size cut.
Bytes StapA(const std::vector<Bytes> &units)
{
    Bytes out{0x78};
    for (const Bytes &u : units) {
        out.push_back(static_cast<uint8_t>(u.size() >> 8));
        out.push_back(static_cast<uint8_t>(u.size()));
        out.insert(out.end(), u.begin(), u.end());
    }
    return out;
}

// The expected output form: each unit costs its size plus a four-byte start code.
Bytes AnnexB(const std::vector<Bytes> &units)
{
    Bytes out;
    for (const Bytes &u : units) {
        out.insert(out.end(), {0, 0, 0, 1});
        out.insert(out.end(), u.begin(), u.end());
    }
    return out;
}

// ---- Completeness ----

struct CompleteCase {
    // Becomes part of the test name, so it must be unique and hold only letters, digits and
    // underscores.
    std::string name;
    // seq, payload, marker
    std::vector<std::tuple<uint16_t, Bytes, bool>> packets;
    // Tells the check that the frame's end is known without a marker. It decides the result for
    // packets 10 and 11 with no marker: FRAME_NO_END when false, FRAME_COMPLETE when true.
    bool endKnown;
    vrtp::FrameCompleteType expected;
};

// A P frame may open with its first slice fragment, while a key frame has to open with its SPS. A
// hole among the slices, as in 10, 11, 13, is FRAME_PACKET_MISSING, but a hole between the
// parameter sets and the first slice, as in 10, 11, 13 of a key frame, counts as FRAME_NO_START.
// Sequence numbers follow each other modulo 65536, so 65534, 65535, 0 has no gap.
std::vector<CompleteCase> CompleteCases()
{
    // Slice bodies long enough for the first_mb_in_slice read.
    const Bytes pStart = Fu(0x60, 1, true, false, {0x9a, 0x11, 0x12, 0x13, 0x14});
    // Neither start nor end bit is set, so a run that opens with this packet has lost the
    // beginning of its slice.
    const Bytes pMid = Fu(0x60, 1, false, false, {0x22});
    const Bytes pEnd = Fu(0x60, 1, false, true, {0x33});
    // Type 5 is an IDR slice, which puts these runs under the key frame rule about the SPS.
    const Bytes idrStart = Fu(0x60, 5, true, false, {0x88, 0x84, 0x01, 0x02, 0x03});
    const Bytes idrEnd = Fu(0x60, 5, false, true, {0x44});
    return {
        {"gap_before_marker", {{10, pStart, false}, {11, pMid, false}, {13, pEnd, true}}, false,
         vrtp::FRAME_PACKET_MISSING},
        {"all_present", {{10, pStart, false}, {11, pMid, false}, {12, pMid, false}, {13, pEnd, true}}, false,
         vrtp::FRAME_COMPLETE},
        {"key_without_sps", {{11, kPps, false}, {12, idrStart, false}, {13, idrEnd, true}}, false,
         vrtp::FRAME_NO_START},
        {"gap_before_first_slice", {{10, kSps, false}, {11, kPps, false}, {13, idrStart, false}, {14, idrEnd, true}},
         false, vrtp::FRAME_NO_START},
        {"key_complete", {{10, kSps, false}, {11, kPps, false}, {12, idrStart, false}, {13, idrEnd, true}}, false,
         vrtp::FRAME_COMPLETE},
        {"no_marker_end_unknown", {{10, pStart, false}, {11, pMid, false}}, false, vrtp::FRAME_NO_END},
        {"no_marker_next_frame_seen", {{10, pStart, false}, {11, pMid, false}}, true, vrtp::FRAME_COMPLETE},
        {"no_marker_gap_next_frame_seen", {{10, pStart, false}, {12, pMid, false}}, true,
         vrtp::FRAME_PACKET_MISSING},
        {"first_slice_missing", {{11, pMid, false}, {12, pEnd, true}}, false, vrtp::FRAME_NO_START},
        {"sequence_wrap", {{65534, pStart, false}, {65535, pMid, false}, {0, pEnd, true}}, false,
         vrtp::FRAME_COMPLETE},
    };
}

class FrameCompleteTest : public ::testing::TestWithParam<CompleteCase> {};

// Each case gets a new builder, so no parameter sets or references carry over from the case
// before.
TEST_P(FrameCompleteTest, IntraCheck)
{
    auto builder = vrtp::FrameBuild::Create(false, VRTP_CODEC_H264);
    PacketRun run(*builder);
    for (const auto &[seq, payload, marker] : GetParam().packets) {
        run.Add(seq, payload, marker);
    }
    // The last argument is false to leave references out: these short payloads are no decodable
    // slices, and only the run of packets is to be judged.
    EXPECT_EQ(builder->IsFrameComplete(run.List(), GetParam().endKnown, false), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, FrameCompleteTest, ::testing::ValuesIn(CompleteCases()),
                         [](const ::testing::TestParamInfo<CompleteCase> &info) { return info.param.name; });

TEST(FrameCompleteEdgeTest, EmptyListFilteredFramesAndMissingTracker)
{
    // The log is captured through one shared instance, so it is switched off again at the end.
    // Only EXPECT macros follow, which means that the closing call is reached even when a check
    // fails.
    TestLog::Install(VRTP_LOG_ERROR);
    auto builder = vrtp::FrameBuild::Create(false, VRTP_CODEC_H264);
    PacketRun run(*builder);
    // An empty list is answered before anything else counts, even with the end known and the
    // reference check asked for.
    EXPECT_EQ(builder->IsFrameComplete(run.List(), true, true), vrtp::FRAME_CHECK_UNAVAILABLE);
    // A run whose only slice packet is FEC: intact by numbers, nothing to judge.
    vrtp::RtpPacket &fec = run.Add(10, {0x41, 0x9a, 0x84, 0x01, 0x02, 0x03}, true);
    // Set after Add, because Classify never touches isFec. The payload was parsed as an ordinary
    // slice, so it is this flag alone that takes the packet out of the judgement.
    fec.isFec = 1;
    EXPECT_EQ(builder->IsFrameComplete(run.List(), true, true), vrtp::FRAME_NO_VALID_PACKET);
    EXPECT_TRUE(TestLog::Get().Contains("No valid packet"));
    TestLog::Install(VRTP_LOG_NONE);
}

// ---- Writers ----

TEST(FrameBuildH264Test, StapASplitsIntoUnits)
{
    auto builder = vrtp::FrameBuild::Create(false, VRTP_CODEC_H264);
    PacketRun run(*builder);
    run.Add(1, StapA({kSps, kPps}), true);
    // The calculated length becomes the exact capacity, so the build succeeds only if it covers
    // both start codes: 4 + 7 + 4 + 4 = 19 bytes out of a 16-byte payload.
    BuiltFrame frame(builder->CalcFrameLen(run.List(), true));
    ASSERT_EQ(builder->BuildFrame(run.List(), frame.frame, true), 0);
    EXPECT_EQ(frame.Data(), AnnexB({kSps, kPps}));
    EXPECT_TRUE(builder->IsOnlyParamSet());
}

// Each unit's 2-byte size becomes a 4-byte start code: a frame sized by
// payload + 4 alone has no room for a third unit, nor for what follows.
TEST(FrameBuildH264Test, AggregationOfThreeUnitsKeepsEveryUnitAndTheFollowingSlice)
{
    auto builder = vrtp::FrameBuild::Create(false, VRTP_CODEC_H264);
    PacketRun run(*builder);
    // The payload is 1 + 9 + 6 + 6 = 22 bytes and the output 11 + 8 + 8 = 27, one more than
    // payload + 4. The SEI is kept here because it travels inside the aggregate; a packet holding
    // only an SEI is left out of the frame.
    run.Add(1, StapA({kSps, kPps, kSei}), true);
    VrtpFrameInfo alone{};
    ASSERT_EQ(builder->BuildFrame(run.List(), alone, true), 0);
    // With no buffer given, BuildFrame allocates one with new[] and leaves it to the caller. It is
    // taken over before the checks, so a failing one doesn't leak it.
    std::unique_ptr<uint8_t[]> releaseAlone(alone.data);
    EXPECT_EQ(Bytes(alone.data, alone.data + alone.length), AnnexB({kSps, kPps, kSei}));

    run.Clear();
    run.Add(1, StapA({kSps, kPps, kSei}));
    // The two fragments join into one 7-byte unit, so the aggregate's 27 bytes are followed by 4 +
    // 7 more, 38 in all. A length that is short for the aggregate would show up here as a refused
    // or cut slice.
    run.Add(2, Fu(0x60, 5, true, false, {0x88, 0x84, 0x01, 0x02, 0x03}));
    run.Add(3, Fu(0x60, 5, false, true, {0x04}), true);
    VrtpFrameInfo frame{};
    ASSERT_EQ(builder->BuildFrame(run.List(), frame, true), 0);
    std::unique_ptr<uint8_t[]> release(frame.data);
    EXPECT_EQ(Bytes(frame.data, frame.data + frame.length),
              AnnexB({kSps, kPps, kSei, {0x65, 0x88, 0x84, 0x01, 0x02, 0x03, 0x04}}));

    auto hevc = vrtp::FrameBuild::Create(false, VRTP_CODEC_H265);
    PacketRun ap(*hevc);
    const Bytes vps = {0x40, 0x01, 0x0c}, sps = {0x42, 0x01, 0x01}, pps = {0x44, 0x01, 0xc1};
    // An H.265 aggregation packet has a two-byte header whose type is (0x60 >> 1) = 48. Three
    // units of 3 bytes make a payload of 2 + 3 * 5 = 17 bytes and an output of 3 * 7 = 21.
    Bytes payload = {0x60, 0x01};
    for (const Bytes &u : {vps, sps, pps}) {
        // The high size byte is fixed at 0, which is right only for units under 256 bytes.
        payload.insert(payload.end(), {0, static_cast<uint8_t>(u.size())});
        payload.insert(payload.end(), u.begin(), u.end());
    }
    ap.Add(1, payload, true);
    VrtpFrameInfo apFrame{};
    ASSERT_EQ(hevc->BuildFrame(ap.List(), apFrame, true), 0);
    std::unique_ptr<uint8_t[]> releaseAp(apFrame.data);
    EXPECT_EQ(Bytes(apFrame.data, apFrame.data + apFrame.length), AnnexB({vps, sps, pps}));
}

TEST(FrameBuildH264Test, CachedParameterSetsGoInFrontOfALaterIdrFrame)
{
    // One builder has to serve all three frames, because the parameter sets are remembered in it
    // and not in the run. The Clear calls matter as well: without them the earlier packets would
    // be built again and hide whether the cache was used.
    auto builder = vrtp::FrameBuild::Create(false, VRTP_CODEC_H264);
    PacketRun run(*builder);
    run.Add(1, kSps);
    run.Add(2, kPps, true, 1000);
    BuiltFrame params(256);
    ASSERT_EQ(builder->BuildFrame(run.List(), params.frame, true), 0);
    EXPECT_TRUE(builder->IsOnlyParamSet());
    EXPECT_EQ(params.Data(), AnnexB({kSps, kPps}));

    run.Clear();
    // No SPS or PPS is in this run, so the ones expected in front of the slice can come only from
    // the builder's memory: 11 + 8 + 10 = 29 bytes.
    run.Add(3, Fu(0x60, 5, true, false, {0x88, 0x84, 0x01}), false, 2000);
    run.Add(4, Fu(0x60, 5, false, true, {0x02, 0x03}), true, 2000);
    BuiltFrame idr(256);
    ASSERT_EQ(builder->BuildFrame(run.List(), idr.frame, true), 0);
    // The answer belongs to the frame built last: it was true after the parameter sets and turns
    // false once a slice has been built.
    EXPECT_FALSE(builder->IsOnlyParamSet());
    EXPECT_EQ(idr.Data(), AnnexB({kSps, kPps, {0x65, 0x88, 0x84, 0x01, 0x02, 0x03}}));

    // A P frame is not given them.
    run.Clear();
    run.Add(5, {0x41, 0x9a, 0x05}, true, 3000);
    BuiltFrame p(256);
    ASSERT_EQ(builder->BuildFrame(run.List(), p.frame, true), 0);
    EXPECT_EQ(p.Data(), AnnexB({{0x41, 0x9a, 0x05}}));
}

TEST(FrameBuildH264Test, SeiAndFecPacketsStayOutOfFrameAndLength)
{
    auto builder = vrtp::FrameBuild::Create(false, VRTP_CODEC_H264);
    PacketRun run(*builder);
    run.Add(1, kSei);
    run.Add(2, {0x41, 0x9a, 0x05, 0x06});
    vrtp::RtpPacket &fec = run.Add(3, {0x41, 0x9a, 0x07});
    fec.isFec = 1;
    // The second byte opens the slice header. 0x9a starts with a one bit, so first_mb_in_slice is
    // 0; 0x40 starts with 010, which reads as 1, so this is a later slice of the same frame.
    run.Add(4, {0x41, 0x40, 0x08}, true);
    // Only the two slices count, each with a start code: 4 + 4 and 4 + 3. The SEI and the FEC
    // packet add nothing.
    EXPECT_EQ(builder->CalcFrameLen(run.List(), true), 8U + 7U);
    BuiltFrame frame(64);
    ASSERT_EQ(builder->BuildFrame(run.List(), frame.frame, true), 0);
    EXPECT_EQ(frame.Data(), AnnexB({{0x41, 0x9a, 0x05, 0x06}, {0x41, 0x40, 0x08}}));
    // Without a buffer one of the frame's length is made.
    VrtpFrameInfo owned{};
    // Builds the same list a second time, which also shows that building doesn't use up the run.
    ASSERT_EQ(builder->BuildFrame(run.List(), owned, true), 0);
    std::unique_ptr<uint8_t[]> release(owned.data);
    EXPECT_EQ(owned.bufSize, 15U);
    EXPECT_EQ(Bytes(owned.data, owned.data + owned.length), frame.Data());
}

TEST(FrameBuildH264Test, ErrorPaths)
{
    TestLog::Install(VRTP_LOG_ERROR);
    auto builder = vrtp::FrameBuild::Create(false, VRTP_CODEC_H264);
    PacketRun run(*builder);
    run.Add(1, {0x41, 0x9a, 0x05, 0x06}, true);
    // The unit needs 4 + 4 = 8 bytes, so a buffer of 7 is short by exactly one.
    BuiltFrame small(7);
    EXPECT_EQ(builder->BuildFrame(run.List(), small.frame, true), -2);
    EXPECT_TRUE(TestLog::Get().Contains("No enough buffer."));

    run.Clear();
    // With the SEI left out, nothing remains to be written. That is error -1, apart from the -2
    // for a buffer that is too small.
    run.Add(2, kSei, true);
    BuiltFrame none(64);
    EXPECT_EQ(builder->BuildFrame(run.List(), none.frame, true), -1);
    EXPECT_TRUE(TestLog::Get().Contains("Error size."));

    // A STAP-A whose second unit claims more than the payload holds: the
    // first unit stays.
    run.Clear();
    Bytes bad = StapA({kSps});
    // The size field claims 0x0040 = 64 bytes while only two follow.
    bad.insert(bad.end(), {0x00, 0x40, 0x68, 0xce});
    run.Add(3, bad, true);
    BuiltFrame partial(128);
    EXPECT_EQ(builder->BuildFrame(run.List(), partial.frame, true), 0);
    EXPECT_TRUE(TestLog::Get().Contains("Error pktLen."));
    const Bytes first = AnnexB({kSps});
    // The build still returns 0, and only the intact first unit is pinned: the length is bounded
    // from below and the comparison stops at the end of that unit.
    ASSERT_GE(partial.frame.length, first.size());
    EXPECT_EQ(Bytes(partial.frame.data, partial.frame.data + first.size()), first);

    // A payload of a single byte is too short to parse. Add keeps the packet all the same, so the
    // failure shows only in nalType 0 and in ParseResult.
    EXPECT_EQ(run.Add(4, {0x41}).nalType, 0U);
    EXPECT_EQ(run.ParseResult(), -1);
    EXPECT_TRUE(TestLog::Get().Contains("Error Length 1."));
    TestLog::Install(VRTP_LOG_NONE);
}

// An SPS gives type 1. For slices the nri bits decide: 0x41 has nri 2 and gives 3, 0x01 has nri 0
// and gives 2. Those same 0x01 bytes with layerId 3 give 1, so the layer overrides what the unit
// says.
TEST(FrameBuildH264Test, FrameTypesOfPackets)
{
    auto builder = vrtp::FrameBuild::Create(false, VRTP_CODEC_H264);
    PacketRun run(*builder);
    EXPECT_EQ(builder->GetFrameType(run.Add(1, kSps)), 1U);
    EXPECT_EQ(builder->GetFrameType(run.Add(2, {0x41, 0x9a})), 3U);
    EXPECT_EQ(builder->GetFrameType(run.Add(3, {0x01, 0x9a})), 2U);
    EXPECT_EQ(builder->GetFrameType(run.Add(4, {0x01, 0x9a}, false, 1, 3)), 1U);
}

// Makes one H.265 fragment of type 49. The mask 0x81 keeps the forbidden bit and the top bit of
// the layer id, and byte1 carries the rest of the layer id and the temporal id. HevcFu(19, true,
// false, ...) begins 0x62 0x01 0x93, and the restored header is 19 << 1 = 0x26, then 0x01.
Bytes HevcFu(uint8_t type, bool start, bool end, const Bytes &body, uint8_t byte0 = 0, uint8_t byte1 = 0x01)
{
    Bytes out{static_cast<uint8_t>((49 << 1) | (byte0 & 0x81)), byte1,
              static_cast<uint8_t>((start ? 0x80 : 0) | (end ? 0x40 : 0) | type)};
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

TEST(FrameBuildH265Test, IdrFuBehindThreeByteStartCodeAndLayer63Cleared)
{
    auto builder = vrtp::FrameBuild::Create(false, VRTP_CODEC_H265);
    PacketRun run(*builder);
    run.Add(1, HevcFu(19, true, false, {0xaf, 0x11, 0x22}));
    run.Add(2, HevcFu(19, false, true, {0x33}));
    // Start and end bits together: a whole unit in one fragment, which must get its own start
    // code.
    run.Add(3, HevcFu(1, true, true, {0xd0, 0x44}));
    // 0x03 holds type 1 and the top bit of the layer id, 0xf9 the five low bits: 32 + 31 = 63.
    // With the layer cleared the header becomes 0x02 0x01.
    run.Add(4, {0x03, 0xf9, 0x55, 0x66}, true);  // LayerId 63, TemporalId 1
    BuiltFrame frame(128);
    ASSERT_EQ(builder->BuildFrame(run.List(), frame.frame, true), 0);
    const Bytes expected = {0, 0, 1, 0x26, 0x01, 0xaf, 0x11, 0x22, 0x33,          // IDR_W_RADL
                            0, 0, 0, 1, 0x02, 0x01, 0xd0, 0x44,                    // TRAIL_R
                            0, 0, 0, 1, 0x02, 0x01, 0x55, 0x66};                   // LayerId 0
    EXPECT_EQ(frame.Data(), expected);
}

// Encrypted content can't be parsed into units, so the builder drops the first byte of each
// payload and joins the rest with no start codes: 01 02, then 03, then 06. The third packet
// contributes nothing.
TEST(FrameBuildE2EETest, PayloadsWithoutTheirFirstByte)
{
    TestLog::Install(VRTP_LOG_ERROR);
    auto builder = vrtp::FrameBuild::Create(true, VRTP_CODEC_H264);
    PacketRun run(*builder);
    run.Add(1, {0x90, 0x01, 0x02}, false, 9000, 3);
    run.Add(2, {0x10, 0x03}, false, 9000, 3);
    run.Add(3, {0x12, 0x04, 0x05}, true, 9000, 3);  // rewritten to type 6: an SEI, left out
    run.Add(4, {0x10, 0x06}, true, 9000, 3);
    BuiltFrame frame(64);
    ASSERT_EQ(builder->BuildFrame(run.List(), frame.frame, true), 0);
    EXPECT_EQ(frame.Data(), (Bytes{0x01, 0x02, 0x03, 0x06}));
    // The low bits of 0x05 give type 5, which the encrypted format refuses with -2, a code of its
    // own beside the -1 for a payload that is too short.
    EXPECT_EQ(run.Add(5, {0x05, 0x01}).nalType, 0U);
    EXPECT_EQ(run.ParseResult(), -2);
    EXPECT_TRUE(TestLog::Get().Contains("Error Type 5"));
    TestLog::Install(VRTP_LOG_NONE);
}

// ---- Round trip through our dividers and RTP sender ----

enum class Flavour { Avc, Hevc, Encrypted };

struct RoundTripCase {
    std::string name;
    Flavour flavour;
    // Given both to the harness and to maxDivideLen. The value 255 cuts frames into many more
    // fragments than 1350, so both short and long runs are rebuilt.
    uint32_t limit;
};

struct SentFrame {
    std::vector<Bytes> datagrams;
    Bytes source;
    bool key;
};

class FrameRoundTripTest : public ::testing::TestWithParam<RoundTripCase> {
protected:
    // Encodes a short clip, sends each access unit through one harness and records the datagrams
    // with the unit they came from. A single harness keeps the sequence numbers running across
    // frames. A failed ASSERT here keeps the test body from running.
    void SetUp() override
    {
        const RoundTripCase &c = GetParam();
        const VideoCodec codec = c.flavour == Flavour::Hevc ? VideoCodec::H265 : VideoCodec::H264;
        // One reference frame is asked for, which is what makes the refFrameTs below true for each
        // P frame. The key interval of 8 within 18 frames brings a new key frame after the one
        // that a later test loses.
        EncodeSettings s{c.name, codec, 1, 1, codec == VideoCodec::H264, 8, 176, 144, 18, ":weightp=0", ":info=0"};
        Bytes stream = dodada_fixture::MakeStream(m_dir.Path(), s);
        if (codec == VideoCodec::H265) {
            // Rewritten before the stream is split, so the key flags, the recorded sources and the
            // datagrams all come from the same bytes.
            vrtp_test::RewriteIdrNLpAsIdrWRadl(stream);
        }
        ASSERT_FALSE(stream.empty());
        m_codec = codec == VideoCodec::H264 ? VRTP_CODEC_H264 : VRTP_CODEC_H265;
        VrtpRtpParams params{};
        params.pt = 96;
        params.enableRef = 1;
        params.refId = 4;
        // Starting at 65530, the sequence numbers wrap after six packets, so completeness is also
        // tested across the wrap.
        params.initSeq = 65530;
        params.maxDivideLen = c.limit;
        const bool e2ee = c.flavour == Flavour::Encrypted;
        vrtp_test::SendHarness harness(m_codec, c.limit, params, 0x1234, e2ee);
        // Kept for Receive, which has to read the datagrams with the same payload type and
        // reference extension id as they were written with.
        m_params = params;
        uint32_t lastKeyTs = 0;
        for (const Bytes &au : dodada_fixture::SplitAccessUnits(stream, codec)) {
            SentFrame sent;
            sent.source = au;
            std::vector<vrtp::NalInfo> units;
            sent.key = false;
            if (m_codec == VRTP_CODEC_H264) {
                vrtp::H264Info::FindNal(au.data(), static_cast<uint32_t>(au.size()), units);
            } else {
                vrtp::H265Info::FindNal(au.data(), static_cast<uint32_t>(au.size()), units);
            }
            for (const vrtp::NalInfo &u : units) {
                sent.key = sent.key || u.streamNalType == vrtp::NAL_TYPE_IDR;
            }
            // The sender works on a copy, so sent.source stays as the encoder wrote it whatever
            // happens to the buffer.
            Bytes copy = au;
            VrtpFrameInfo frame{};
            frame.data = copy.data();
            frame.length = static_cast<uint32_t>(copy.size());
            frame.bufSize = frame.length;
            frame.timestamp = static_cast<uint32_t>(3000 * (m_frames.size() + 1));
            frame.frameType = sent.key ? 1 : 3;
            // A key frame names itself as its reference, any other frame the one before it: the
            // third frame has timestamp 9000 and, unless it is a key frame, reference 6000.
            frame.refFrameTs = sent.key ? frame.timestamp : frame.timestamp - 3000;
            frame.layerId = sent.key ? 3 : 1;
            lastKeyTs = sent.key ? frame.timestamp : lastKeyTs;
            // The callback copies each datagram while InputFrame runs, header included, so sent
            // may be moved into the list only after the call has returned.
            ASSERT_EQ(harness.InputFrame(frame, [&](const vrtp::RtpPacket &p) {
                sent.datagrams.emplace_back(p.data, p.data + p.length);
            }), 0);
            m_frames.push_back(std::move(sent));
        }
        ASSERT_EQ(m_frames.size(), 18U);
    }

    // The units the sender puts on the wire (AUD and SEI are never sent).
    std::vector<Bytes> SentUnits(const Bytes &au) const
    {
        std::vector<vrtp::NalInfo> units;
        if (m_codec == VRTP_CODEC_H264) {
            vrtp::H264Info::FindNal(au.data(), static_cast<uint32_t>(au.size()), units);
        } else {
            vrtp::H265Info::FindNal(au.data(), static_cast<uint32_t>(au.size()), units);
        }
        std::vector<Bytes> out;
        for (const vrtp::NalInfo &u : units) {
            out.emplace_back(u.data, u.data + u.size);
        }
        return out;
    }
    // Comparing units instead of raw bytes makes the start code length irrelevant, which matters
    // because the builder puts a three-byte code in front of an H.265 IDR.
    static std::vector<Bytes> BuiltUnits(const Bytes &frame)
    {
        std::vector<Bytes> out;
        for (const auto &span : dodada_fixture::SplitNalUnits(frame.data(), frame.size())) {
            out.emplace_back(frame.begin() + static_cast<std::ptrdiff_t>(span.offset),
                             frame.begin() + static_cast<std::ptrdiff_t>(span.offset + span.size));
        }
        return out;
    }
    // The frame's datagrams received, all but the one at skip.
    void Receive(PacketRun &run, const SentFrame &sent, size_t skip = SIZE_MAX)
    {
        // A new receiver for each call, so nothing remains from the frame before. The ASSERT below
        // returns only from this helper; the calling test goes on with the packets listed so far.
        vrtp::RtpReceiver receiver;
        receiver.SetRtpParams(m_params);
        for (size_t i = 0; i < sent.datagrams.size(); ++i) {
            if (i == skip) {
                continue;
            }
            auto packet = std::make_unique<vrtp::RtpPacket>();
            vrtp::ResetRtpPacket(*packet);
            Bytes copy = sent.datagrams[i];
            ASSERT_EQ(receiver.InputPacket(copy.data(), static_cast<uint32_t>(copy.size()), *packet), 0);
            // Follows InputPacket, which fills the payload and layer that Classify reads, and
            // precedes Keep, which takes the packet away.
            run.Classify(*packet);
            run.Keep(std::move(packet));
        }
    }
    bool Encrypted() const { return GetParam().flavour == Flavour::Encrypted; }

    dodada_scratch::ScratchDir m_dir{"framebuild"};
    VrtpCodecType m_codec = VRTP_CODEC_H264;
    VrtpRtpParams m_params{};
    std::vector<SentFrame> m_frames;
};

TEST_P(FrameRoundTripTest, EveryFrameRebuildsToItsUnits)
{
    // One builder serves the whole stream, since later frames depend on the parameter sets and
    // references it has taken in from earlier ones.
    auto builder = vrtp::FrameBuild::Create(Encrypted(), m_codec);
    PacketRun run(*builder);
    for (size_t i = 0; i < m_frames.size(); ++i) {
        run.Clear();
        Receive(run, m_frames[i]);
        EXPECT_EQ(builder->IsFrameComplete(run.List(), false, !Encrypted()), vrtp::FRAME_COMPLETE) << "frame " << i;
        VrtpFrameInfo frame{};
        ASSERT_EQ(builder->BuildFrame(run.List(), frame, true), 0) << "frame " << i;
        std::unique_ptr<uint8_t[]> release(frame.data);
        const Bytes built(frame.data, frame.data + frame.length);
        // An encrypted frame is opaque and must come back byte for byte, start codes included. A
        // plain one is compared by units, because AUD and SEI were never sent.
        if (Encrypted()) {
            EXPECT_EQ(built, m_frames[i].source) << "frame " << i;
        } else {
            EXPECT_EQ(BuiltUnits(built), SentUnits(m_frames[i].source)) << "frame " << i;
        }
    }
}

TEST_P(FrameRoundTripTest, AFrameMissingAnyPacketIsNeverComplete)
{
    auto builder = vrtp::FrameBuild::Create(Encrypted(), m_codec);
    PacketRun run(*builder);
    for (size_t i = 0; i < m_frames.size(); i += 3) {
        for (size_t skip = 0; skip < m_frames[i].datagrams.size(); ++skip) {
            run.Clear();
            Receive(run, m_frames[i], skip);
            // The end is known from the next frame's packet only when the
            // sequence number after the frame's last one arrived.
            const bool lastLost = skip + 1 == m_frames[i].datagrams.size();
            // When the last packet is the lost one, both passes use false; otherwise the frame is
            // judged once with its end unknown and once with it known.
            for (const bool endKnown : {false, !lastLost}) {
                // The reference check is off, so a missing reference can't be what makes the frame
                // incomplete.
                EXPECT_NE(builder->IsFrameComplete(run.List(), endKnown, false), vrtp::FRAME_COMPLETE)
                    << "frame " << i << " without packet " << skip;
            }
        }
    }
}

TEST_P(FrameRoundTripTest, ALostReferenceHoldsDependantsUntilTheNextKeyFrame)
{
    if (Encrypted()) {
        GTEST_SKIP() << "encrypted frames are judged by timestamps only";
    }
    TestLog::Install(VRTP_LOG_NONE);
    // Runs the same loss over both reference paths, first by POC and then by the timestamps
    // carried with the packets, each with a new builder that knows nothing of the other pass.
    for (const bool byTimestamp : {false, true}) {
        auto builder = vrtp::FrameBuild::Create(false, m_codec);
        builder->EnableReferenceExt(byTimestamp);
        PacketRun run(*builder);
        const size_t lost = 2;
        bool keyAgain = false;
        for (size_t i = 0; i < m_frames.size(); ++i) {
            if (i == lost) {
                continue;
            }
            // Updated before the expectation is formed, so the key frame itself already counts as
            // recovered. Frame 3 refers to the lost frame 2 and is refused, frame 4 refers to the
            // refused frame 3, and so on until a key frame.
            keyAgain = keyAgain || (i > lost && m_frames[i].key);
            run.Clear();
            Receive(run, m_frames[i]);
            const vrtp::FrameCompleteType expected =
                i < lost || keyAgain ? vrtp::FRAME_COMPLETE : vrtp::FRAME_REFERENCE_MISSING;
            EXPECT_EQ(builder->IsFrameComplete(run.List(), false, true), expected)
                << "frame " << i << (byTimestamp ? " by timestamp" : " by POC");
        }
        // Without a later key frame the loop would pass and leave the recovery untested.
        EXPECT_TRUE(keyAgain);
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, FrameRoundTripTest,
                         ::testing::Values(RoundTripCase{"avc_1350", Flavour::Avc, 1350},
                                           RoundTripCase{"avc_255", Flavour::Avc, 255},
                                           RoundTripCase{"hevc_1350", Flavour::Hevc, 1350},
                                           RoundTripCase{"hevc_255", Flavour::Hevc, 255},
                                           RoundTripCase{"e2ee_1350", Flavour::Encrypted, 1350},
                                           RoundTripCase{"e2ee_255", Flavour::Encrypted, 255}),
                         [](const ::testing::TestParamInfo<RoundTripCase> &info) { return info.param.name; });

}  // namespace
