// Per-SSRC video SRTP against independent libsrtp2 sessions of the far
// end: interleaved streams both ways, RTCP both ways, slot binding and
// re-creation, rollover counters, the receive statistics lines, the
// library reference that the media layer's set-up takes for video, and the
// SSRC collisions libsrtp2 raises on every received packet (the receive
// sessions' streams count as outbound), which are not logged.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/log_capture.h"
#include "common/temp_dir.h"
#include "media_layer/common/media_api.h"
#include "media_layer/srtp/media_heartbeat_srtp.h"
#include "media_layer/common/media_log.h"
#include "media_layer/srtp/media_video_srtp.h"
#include "media_srtp_peer.h"
#include "support/rtc_srtp_lib.h"

namespace {

using dodada_test::ReadFileText;
using dodada_test::TempDir;
using media_test::MakeSrtpKey;
using media_test::SrtpPeer;

// Five distinct streams fit the six send slots, so lookups for them are not refused while all five
// stay bound.
constexpr uint32_t kSsrcs[] = {0x11111111, 0x22222222, 0x33333333, 0x44444444, 0x55555555};
// Capacity in bytes given to the protect calls. The longest packet put through Protect here is 212
// bytes plus a 10-byte tag, so it is never the limit.
constexpr int32_t kRoom = 1600;

// Builds a plain packet with the fixed 12-byte header: version 2, no padding, extension or CSRC
// entries, marker clear, payload type 96. Multi-byte fields go out in network byte order, since
// both ends read the sequence number and SSRC from these bytes.
std::vector<uint8_t> Rtp(uint32_t ssrc, uint16_t sn, uint32_t ts, size_t payload)
{
    std::vector<uint8_t> p(12 + payload);
    p[0] = 0x80;
    p[1] = 96;
    p[2] = static_cast<uint8_t>(sn >> 8);
    p[3] = static_cast<uint8_t>(sn);
    // The shift runs 24, 16, 8, 0, so the highest byte goes first: timestamp 0x12345678 becomes 12
    // 34 56 78 at offsets 4 to 7.
    for (int i = 0; i < 4; ++i) {
        p[4 + i] = static_cast<uint8_t>(ts >> (24 - 8 * i));
        p[8 + i] = static_cast<uint8_t>(ssrc >> (24 - 8 * i));
    }
    // The pattern starts at the low byte of the sequence number and steps by 3. Sequence 1000
    // gives 232, 235, 238 and so on, so neighbouring packets of one stream carry different
    // payloads.
    for (size_t i = 0; i < payload; ++i) {
        p[12 + i] = static_cast<uint8_t>(sn + i * 3);
    }
    return p;
}

// RR without blocks + a BYE, as a small compound.
std::vector<uint8_t> Rtcp(uint32_t ssrc)
{
    // Both parts are 8 bytes long, which RTCP's length field states as words minus one, hence the
    // 1. The zeros at offsets 4 and 12 are filled below with the same SSRC, as sender of the
    // report and as the source that leaves.
    std::vector<uint8_t> p = {0x80, 201, 0, 1, 0, 0, 0, 0, 0x81, 203, 0, 1, 0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        p[4 + i] = static_cast<uint8_t>(ssrc >> (24 - 8 * i));
        p[12 + i] = p[4 + i];
    }
    return p;
}

// Turns a generated key into the parameters that the enable call takes. EXPECT is used because a
// gtest ASSERT cannot return from a function with a result, so a failed conversion is reported and
// the test runs on.
VME_V_SRTP_PARAMS Params(uint32_t suite, uint32_t security, uint8_t seed)
{
    const MediaSrtpKeyParam key = MakeSrtpKey(suite, security, seed);
    VME_V_SRTP_PARAMS params{};
    EXPECT_TRUE(VideoSrtpParamsOfKey(&key, &params));
    return params;
}

// Holds one libsrtp2 reference around each test. The session objects are locals of the test
// bodies, so they are destroyed before TearDown gives the reference back.
class VideoSrtpTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(RtcSrtpLibAcquire(), 0); }
    // The log is ended here as well, for a test that a failed ASSERT left between OpenLog and
    // CloseLog. Its result is ignored because the log is often closed already or was never opened.
    void TearDown() override
    {
        (void)MediaLogExit();
        EXPECT_EQ(RtcSrtpLibRelease(), 0);
    }

    // Protects in a buffer with room for the tag; empty on failure.
    static std::vector<uint8_t> Protect(CRTCVideoSrtp &srtp, uint32_t ssrc, std::vector<uint8_t> p)
    {
        // The lookup binds a slot if the SSRC has none yet. With all slots taken it yields an
        // index that the protect call refuses, which the caller sees as an empty vector.
        const uint32_t index = srtp.srtpGetSend(ssrc);
        // The length must be read before the resize: it is the plain packet's length, while the
        // vector's size afterwards is the capacity. The call replaces it with the protected
        // length.
        int32_t len = static_cast<int32_t>(p.size());
        p.resize(kRoom);
        if (srtp.VME_SrtpProtectById(index, p.data(), &len, kRoom) != 0) {
            return {};
        }
        p.resize(static_cast<size_t>(len));
        return p;
    }
    // libsrtp2's status (0 ok); the packet is cut to its plain length.
    static int32_t Unprotect(CRTCVideoSrtp &srtp, uint32_t ssrc, std::vector<uint8_t> &p)
    {
        // The length goes in as the protected size and comes back as the plain one. On failure the
        // vector keeps its size, but the call works in place, so a test that needs the packet
        // again must copy it first.
        int32_t len = static_cast<int32_t>(p.size());
        const int32_t ret = srtp.VME_SrtpUnprotectById(srtp.srtpGetRecv(ssrc), p.data(), &len);
        if (ret == 0) {
            p.resize(static_cast<size_t>(len));
        }
        return ret;
    }

    void OpenLog()
    {
        log_ = dir_.Join("rtc_media.log");
        ASSERT_EQ(MediaLogInit(MEDIA_LOG_DEBUG, 4096, log_.c_str()), 0);
    }
    // The log is ended before the file is read, so the text holds what was written up to this
    // call.
    std::string CloseLog()
    {
        (void)MediaLogExit();
        return ReadFileText(log_);
    }

    TempDir dir_{"video_srtp"};
    std::string log_;
};

struct Suite {
    uint32_t suite;
    uint32_t security;
};

TEST_F(VideoSrtpTest, InterleavedStreamsAndRtcpPassTheFarEndBothWays)
{
    for (const Suite s : {Suite{1, 3}, Suite{2, 3}, Suite{1, 2}, Suite{2, 2}}) {
        SCOPED_TRACE("suite " + std::to_string(s.suite) + " security " + std::to_string(s.security));
        // The two directions get different seeds, so that a session set up with the other
        // direction's key would not pass the far end's authentication.
        const MediaSrtpKeyParam upKey = MakeSrtpKey(s.suite, s.security, 3);
        const MediaSrtpKeyParam downKey = MakeSrtpKey(s.suite, s.security, 90);
        CRTCVideoSrtp srtp;
        VME_V_SRTP_PARAMS up{};
        VME_V_SRTP_PARAMS down{};
        ASSERT_TRUE(VideoSrtpParamsOfKey(&upKey, &up));
        ASSERT_TRUE(VideoSrtpParamsOfKey(&downKey, &down));
        // The second argument picks the direction: 1 sets up sending, checked by farRecv, and 0
        // sets up receiving, fed by farSend.
        ASSERT_EQ(srtp.VME_EnableSvcSrtp(&up, 1), 0);
        ASSERT_EQ(srtp.VME_EnableSvcSrtp(&down, 0), 0);
        SrtpPeer farRecv(upKey, true);
        SrtpPeer farSend(downKey, false);
        ASSERT_TRUE(farRecv.Ok() && farSend.Ok());
        // Suite 2 shortens the RTP tag to 4 bytes, so a 212-byte packet grows to 216, or to 222
        // with the other suite. RTCP keeps a 10-byte tag in both.
        const size_t tag = s.suite == 2 ? 4 : 10;

        for (uint16_t round = 0; round < 8; ++round) {
            for (size_t k = 0; k < 5; ++k) {
                // The starting stream moves on by one each round: 0 1 2 3 4, then 1 2 3 4 0. A
                // session chosen by order of arrival instead of by SSRC would therefore fail.
                const uint32_t ssrc = kSsrcs[(k + round) % 5];
                const std::vector<uint8_t> plain = Rtp(ssrc, static_cast<uint16_t>(1000 + round), round * 3000U, 200);
                const std::vector<uint8_t> sent = Protect(srtp, ssrc, plain);
                ASSERT_EQ(sent.size(), plain.size() + tag);
                // The comparison starts after the 12 header bytes, because SRTP leaves the header
                // readable and enciphers what follows.
                EXPECT_NE(std::vector<uint8_t>(sent.begin() + 12, sent.begin() + 40),
                          std::vector<uint8_t>(plain.begin() + 12, plain.begin() + 40))
                    << "the payload is enciphered";
                EXPECT_EQ(farRecv.Unprotect(sent), plain);

                std::vector<uint8_t> got = farSend.Protect(plain);
                ASSERT_FALSE(got.empty());
                ASSERT_EQ(Unprotect(srtp, ssrc, got), 0);
                EXPECT_EQ(got, plain);
            }
        }
        for (uint32_t ssrc : kSsrcs) {
            // Rounds 0 to 7 send 1000 to 1007 on each stream, so the last number must be kept per
            // SSRC.
            EXPECT_EQ(srtp.VME_SrtpGetLastSendSn(ssrc), 1007U);
        }
        // A changed octet fails authentication in the slot.
        std::vector<uint8_t> forged = farSend.Protect(Rtp(kSsrcs[0], 2000, 9, 50));
        // Offset 20 lies in the payload, behind the header. Sequence 2000 is new and less than
        // half the number range ahead of 1007, so neither replay nor a wrong cycle explains the
        // refusal, and status 7 comes from the tag.
        forged[20] ^= 0x40;
        EXPECT_EQ(Unprotect(srtp, kSsrcs[0], forged), 7);

        for (uint32_t ssrc : kSsrcs) {
            std::vector<uint8_t> rtcp = Rtcp(ssrc);
            const size_t plainLen = rtcp.size();
            int32_t len = static_cast<int32_t>(plainLen);
            rtcp.resize(kRoom);
            ASSERT_EQ(srtp.VME_SrtpProtectRtcp(rtcp.data(), &len, kRoom), 0);
            // SRTCP appends a 4-byte index word and the tag, so the 16-byte compound becomes 30
            // bytes, for suite 2 as well.
            EXPECT_EQ(static_cast<size_t>(len), plainLen + 4 + 10);
            rtcp.resize(static_cast<size_t>(len));
            EXPECT_EQ(farRecv.UnprotectRtcp(rtcp), Rtcp(ssrc));

            std::vector<uint8_t> in = farSend.ProtectRtcp(Rtcp(ssrc));
            len = static_cast<int32_t>(in.size());
            ASSERT_EQ(srtp.VME_SrtpUnprotectRtcp(in.data(), &len), 0);
            // The vector is not cut after the call, so the comparison takes its first len bytes
            // and leaves out the old index and tag.
            EXPECT_EQ(std::vector<uint8_t>(in.begin(), in.begin() + len), Rtcp(ssrc));
        }
        // Without room for the SRTCP index and tag nothing is written.
        std::vector<uint8_t> tight = Rtcp(1);
        int32_t len = static_cast<int32_t>(tight.size());
        // The result needs 16 + 14 = 30 bytes and 26 are offered. The check must come before any
        // write, as the packet is compared unchanged afterwards.
        EXPECT_EQ(srtp.VME_SrtpProtectRtcp(tight.data(), &len, len + 10), 1);
        EXPECT_EQ(tight, Rtcp(1));
    }
}

// Every packet the video slots and the heartbeats unprotect makes libsrtp2
// raise an SSRC collision (their receive sessions' streams count as
// outbound): each is counted as expected and none reaches the process log.
TEST_F(VideoSrtpTest, ReceivedPacketsLogNoCollisions)
{
    const MediaSrtpKeyParam key = MakeSrtpKey(1, 3, 40);
    CRTCVideoSrtp video;
    // The same three arguments as for key above, so the video session can open what farSend
    // protects.
    const VME_V_SRTP_PARAMS down = Params(1, 3, 40);
    ASSERT_EQ(video.VME_EnableSvcSrtp(&down, 0), 0);
    HeartBeatSrtp heartbeat;
    HeartBeatSrtpParams heartbeatParams{};
    ASSERT_TRUE(HeartBeatSrtpParamsOfKey(&key, &heartbeatParams));
    ASSERT_EQ(heartbeat.HeartBeatEnableSvcSrtp(&heartbeatParams, 0), 0);
    SrtpPeer farSend(key, false);
    SrtpPeer heartbeatSend(key, false);
    ASSERT_TRUE(farSend.Ok() && heartbeatSend.Ok());

    dodada_test::LogCapture log;
    // The counter is not tied to this test's objects, so the check uses the difference and
    // collisions counted earlier do not matter.
    const uint64_t before = RtcSrtpExpectedCollisions();
    uint64_t unprotected = 0;
    for (uint16_t sn = 1; sn <= 4; ++sn) {
        for (uint32_t ssrc : {kSsrcs[0], kSsrcs[1]}) {
            std::vector<uint8_t> rtp = farSend.Protect(Rtp(ssrc, sn, sn * 3000U, 100));
            ASSERT_EQ(Unprotect(video, ssrc, rtp), 0);
            std::vector<uint8_t> rtcp = farSend.ProtectRtcp(Rtcp(ssrc));
            int32_t len = static_cast<int32_t>(rtcp.size());
            ASSERT_EQ(video.VME_SrtpUnprotectRtcp(rtcp.data(), &len), 0);
            // One RTP and one RTCP packet per stream. With the two heartbeat packets that makes 6
            // per round and 24 over the four rounds.
            unprotected += 2;
        }
        std::vector<uint8_t> beat = heartbeatSend.Protect(Rtp(kSsrcs[2], sn, sn, 20));
        int32_t len = static_cast<int32_t>(beat.size());
        ASSERT_EQ(heartbeat.HeartBeatSrtpUnprotectRtp(beat.data(), &len), 0);
        std::vector<uint8_t> beatRtcp = heartbeatSend.ProtectRtcp(Rtcp(kSsrcs[2]));
        len = static_cast<int32_t>(beatRtcp.size());
        ASSERT_EQ(heartbeat.HeartBeatSrtpUnprotectRtcp(beatRtcp.data(), &len), 0);
        unprotected += 2;
    }
    EXPECT_EQ(log.Count("SSRC collision"), 0u);
    EXPECT_EQ(RtcSrtpExpectedCollisions() - before, unprotected);
}

TEST_F(VideoSrtpTest, DisabledDirectionsRefuseAndFreeTheirSlots)
{
    CRTCVideoSrtp srtp;
    std::vector<uint8_t> p = Rtp(5, 1, 1, 20);
    int32_t len = static_cast<int32_t>(p.size());
    p.resize(kRoom);
    // A slot can be bound while the direction has no session: the lookup gives an index, and the
    // protect call is what refuses.
    EXPECT_EQ(srtp.VME_SrtpProtectById(srtp.srtpGetSend(5), p.data(), &len, kRoom), 1) << "no session yet";
    EXPECT_EQ(srtp.VME_SrtpUnprotectById(srtp.srtpGetRecv(5), p.data(), &len), 1);
    EXPECT_EQ(srtp.VME_SrtpProtectRtcp(p.data(), &len, kRoom), 1);
    EXPECT_EQ(srtp.VME_SrtpUnprotectRtcp(p.data(), &len), 1);

    VME_V_SRTP_PARAMS params = Params(1, 3, 1);
    ASSERT_EQ(srtp.VME_EnableSvcSrtp(&params, 1), 0);
    EXPECT_EQ(srtp.srtpGetSend(5), 0U) << "the lookup before the enable bound slot 0";
    EXPECT_EQ(srtp.VME_DisableSvcSrtp(1), 0);
    EXPECT_EQ(srtp.srtpGetSend(6), 0U) << "disable freed slot 0";
    // Set again to the 12 + 20 bytes of the packet, so the refusal below cannot come from a length
    // that an earlier call changed. Slot 0 is bound to SSRC 6 by now, but its direction is
    // disabled.
    len = 32;
    EXPECT_EQ(srtp.VME_SrtpProtectById(0, p.data(), &len, kRoom), 1);

    // Each bad set differs from a valid one in a single field, so the refusal can be put down to
    // that field.
    VME_V_SRTP_PARAMS bad = params;
    bad.eCipherType = 5;
    EXPECT_EQ(srtp.VME_EnableSvcSrtp(&bad, 1), 1) << "an unknown cipher is refused, not sent in clear";
    bad = params;
    bad.eAuthType = 1;
    EXPECT_EQ(srtp.VME_EnableSvcSrtp(&bad, 0), 1);
    EXPECT_EQ(srtp.VME_EnableSvcSrtp(nullptr, 0), 1);
    // An unknown suite is already stopped when the key is converted, before any session call.
    const MediaSrtpKeyParam unknown = MakeSrtpKey(7, 3, 1);
    EXPECT_FALSE(VideoSrtpParamsOfKey(&unknown, &params));
}

// The edge cases of the slots, rollover counters and statistics lines.
TEST_F(VideoSrtpTest, SlotRocAndStatisticsEdges)
{
    const MediaSrtpKeyParam key = MakeSrtpKey(1, 3, 44);
    VME_V_SRTP_PARAMS params{};
    ASSERT_TRUE(VideoSrtpParamsOfKey(&key, &params));

    // One edge case. run gets an object with both directions enabled and a peer that sends with
    // the same key. The name also matters: the loop below searches it for "ERR" and "wrap" to add
    // log checks, so renaming a case can change what is tested.
    struct Case {
        const char *name;
        std::function<void(CRTCVideoSrtp &, SrtpPeer &)> run;
        const char *logged; // expected in the log, or null
    };
    const Case cases[] = {
        {"first protect binds slot 0 and keeps it",
         [](CRTCVideoSrtp &srtp, SrtpPeer &) {
             ASSERT_FALSE(Protect(srtp, 0xA, Rtp(0xA, 1, 0, 10)).empty());
             EXPECT_EQ(srtp.srtpGetSend(0xA), 0U);
             EXPECT_EQ(srtp.srtpGetSend(0xB), 1U);
             ASSERT_FALSE(Protect(srtp, 0xB, Rtp(0xB, 1, 0, 10)).empty());
             // Re-init unbinds SSRC 0xB from slot 1 and leaves slot 0 alone, so the next new SSRC
             // gets index 1 rather than 2.
             EXPECT_EQ(srtp.VME_SrtpReinitSendSession(0xB), 0);
             EXPECT_EQ(srtp.srtpGetSend(0xC), 1U) << "the freed slot is taken again";
             EXPECT_EQ(srtp.srtpGetSend(0xA), 0U);
             EXPECT_EQ(srtp.VME_SrtpReinitSendSession(0xD), 1) << "no slot holds it";
         },
         "find free srtp block for ssrc(10) index(0)"},
        {"re-init gives a fresh session with last sequence 0x10000",
         [](CRTCVideoSrtp &srtp, SrtpPeer &) {
             ASSERT_FALSE(Protect(srtp, 0xA, Rtp(0xA, 300, 0, 10)).empty());
             EXPECT_EQ(srtp.VME_SrtpGetLastSendSn(0xA), 300U);
             uint32_t roc = 9;
             EXPECT_EQ(srtp.VME_GetSrtpStreamRoc(1, 0xA, &roc), 0);
             EXPECT_EQ(roc, 0U);
             // With 0xE in slot 1, the later lookup of 0xA returning 0 shows that the lowest free
             // slot is taken, not the next unused one, which would be 2.
             EXPECT_EQ(srtp.srtpGetSend(0xE), 1U);
             EXPECT_EQ(srtp.VME_SrtpReinitSendSession(0xA), 0);
             // 0x10000 is one above the largest 16-bit sequence number, so it marks "nothing sent"
             // without clashing with a real value.
             EXPECT_EQ(srtp.VME_SrtpGetLastSendSn(0xA), 0x10000U);
             EXPECT_EQ(srtp.srtpGetSend(0xA), 0U);
             EXPECT_EQ(srtp.VME_GetSrtpStreamRoc(1, 0xA, &roc), 2) << "the new session has not seen the stream";
         },
         "VME_SrtpReinitSendSession Ssrc(10) ok"},
        {"ROC read before the first packet gives 2",
         [](CRTCVideoSrtp &srtp, SrtpPeer &) {
             uint32_t roc = 0;
             // The lookup binds receive slot 0 to 0x77, which is 119 in the log line, but the
             // session has not met the stream and answers with status 2.
             EXPECT_EQ(srtp.VME_GetSrtpStreamRoc(0, 0x77, &roc), 2);
             EXPECT_EQ(srtp.VME_GetSrtpStreamRoc(0, 0, &roc), -1) << "SSRC 0 has no slot";
         },
         "SRTPINFO set RecvStat(0) ssrc to 119"},
        {"65530 then 5 counts a wrap",
         [](CRTCVideoSrtp &srtp, SrtpPeer &peer) {
             // From 65534 to 5 the number drops by more than half its range, which is read as 7
             // steps forward into the next cycle. The extended number is then 65536 + 5 = 65541.
             for (uint16_t sn : {65530, 65534, 5}) {
                 std::vector<uint8_t> p = peer.Protect(Rtp(0x99, sn, 0x12345678, 40));
                 EXPECT_EQ(Unprotect(srtp, 0x99, p), 0) << sn;
             }
             VideoSrtpRecvStat st{};
             ASSERT_TRUE(srtp.VME_SrtpGetRecvStat(srtp.srtpGetRecv(0x99), &st));
             EXPECT_EQ(st.uiMyRoc, 1U);
             EXPECT_EQ(st.uiRecvMaxSn, 5U);
             EXPECT_EQ(st.ullRocResult, (1ULL << 16) | 5U);
             EXPECT_EQ(st.uiPkts, 3U);
             // The statistics keep the upper half of the timestamp: 0x12345678 gives 0x1234.
             EXPECT_EQ(st.uiLastTsHigh, 0x1234U);
             uint32_t roc = 0;
             EXPECT_EQ(srtp.VME_GetSrtpStreamRoc(0, 0x99, &roc), 0);
             EXPECT_EQ(roc, 1U) << "libsrtp2 counted the same wrap";
         },
         "SRTPINFO ssrc(153) ROC(0) index(0) myroc(1) recv_max_sn(5) roc_result(65541) recv sn(5) recv pkt(3)"},
        {"a late packet before any wrap counts no negative cycle",
         [](CRTCVideoSrtp &srtp, SrtpPeer &) {
             // After 5, number 65530 is 11 steps back, which would belong to cycle -1, so cycle
             // and maximum stay as they are until 6 arrives. These packets are sent unprotected
             // and the result is ignored: sequence tracking does not depend on a successful
             // unprotect.
             for (uint16_t sn : {5, 65530, 6}) {
                 std::vector<uint8_t> p = Rtp(0x98, sn, 0, 40);
                 (void)Unprotect(srtp, 0x98, p);
             }
             VideoSrtpRecvStat st{};
             ASSERT_TRUE(srtp.VME_SrtpGetRecvStat(srtp.srtpGetRecv(0x98), &st));
             EXPECT_EQ(st.uiMyRoc, 0U);
             EXPECT_EQ(st.uiRecvMaxSn, 6U);
             EXPECT_EQ(st.ullRocResult, 6U);
         },
         nullptr},
        {"10000th packet prints STAT, first auth failure ERR 7",
         [](CRTCVideoSrtp &srtp, SrtpPeer &peer) {
             // Reaching the period writes the STAT line. Its 25 saved numbers are the latest ones,
             // so the list starts at 10000 - 24 = 9976.
             for (uint32_t i = 1; i <= VIDEO_SRTP_STAT_PERIOD; ++i) {
                 std::vector<uint8_t> p = peer.Protect(Rtp(0x55, static_cast<uint16_t>(i), i, 12));
                 ASSERT_EQ(Unprotect(srtp, 0x55, p), 0);
             }
             std::vector<uint8_t> bad = peer.Protect(Rtp(0x55, 20000, 1, 12));
             // The last byte belongs to the authentication tag, so the tag itself is damaged here,
             // not the payload.
             bad.back() ^= 1;
             EXPECT_EQ(Unprotect(srtp, 0x55, bad), 7);
             std::vector<uint8_t> replay = peer.Protect(Rtp(0x55, 20001, 1, 12));
             // Copied before the first unprotect, which works in place. The second try needs the
             // protected bytes to count as a replay, status 9, and not as a failed tag.
             std::vector<uint8_t> again = replay;
             EXPECT_EQ(Unprotect(srtp, 0x55, replay), 0);
             EXPECT_EQ(Unprotect(srtp, 0x55, again), 9);
             VideoSrtpRecvStat st{};
             ASSERT_TRUE(srtp.VME_SrtpGetRecvStat(0, &st));
             // The three extra packets are the damaged one, the good one and its repeat. Refused
             // packets count as received too, and two of the three are errors.
             EXPECT_EQ(st.uiPkts, VIDEO_SRTP_STAT_PERIOD + 3);
             EXPECT_EQ(st.uiErrPkts, 2U);
             EXPECT_EQ(st.uiErrAuth, 1U);
             EXPECT_EQ(st.uiErrReplay, 1U);
         },
         "SRTPINFO ssrc(85) STAT(0) index(0) myroc(0) recv_max_sn(10000) roc_result(10000) recv sn(10000) "
         "recv pkt(10000) recv err pkt(0)(7:0 9:0 10:0) saved 25 sn : 9976 9977"},
        {"index 6 is refused without touching a session",
         [](CRTCVideoSrtp &srtp, SrtpPeer &) {
             for (uint32_t ssrc = 1; ssrc <= 6; ++ssrc) {
                 EXPECT_EQ(srtp.srtpGetSend(ssrc), ssrc - 1);
             }
             // Index 6 is one past the last slot and serves as the "no slot" answer. The protect
             // call must check it before using it as an index.
             EXPECT_EQ(srtp.srtpGetSend(7), 6U) << "all six send slots are bound";
             std::vector<uint8_t> p = Rtp(7, 1, 0, 10);
             const std::vector<uint8_t> before = p;
             int32_t len = static_cast<int32_t>(p.size());
             p.resize(kRoom);
             EXPECT_EQ(srtp.VME_SrtpProtectById(6, p.data(), &len, kRoom), 1);
             EXPECT_EQ(std::vector<uint8_t>(p.begin(), p.begin() + len), before);
             EXPECT_EQ(srtp.VME_SrtpGetLastSendSn(1), 0x10000U) << "nothing protected in slot 0";
             EXPECT_EQ(srtp.VME_SrtpUnprotectById(51, p.data(), &len), 1);
         },
         "fail to get send block: no free block"},
        {"up-stream last-packet table",
         [](CRTCVideoSrtp &srtp, SrtpPeer &) {
             EXPECT_EQ(srtp.VME_GetUpStreamLastPktSnBySSRC(0x42), 0U) << "never set";
             const std::vector<uint8_t> p = Rtp(0x42, 777, 0, 0);
             // The entry takes its number from the header bytes, where 777 stands as 03 09. Twelve
             // bytes are the least accepted.
             EXPECT_EQ(srtp.VME_SetUpStreamLastPktSnBySSRC(srtp.GetLastPktIndexBySsrc(0x42), p.data(), 12), 0);
             EXPECT_EQ(srtp.VME_GetUpStreamLastPktSnBySSRC(0x42), 777U);
             // The first call finds the entry and resets it; the second finds none for this SSRC
             // and returns 1. A reset entry reads 0x10000, unlike the 0 of one that was never set.
             EXPECT_EQ(srtp.VME_LastPktSnReInit(0x42), 0);
             EXPECT_EQ(srtp.VME_LastPktSnReInit(0x42), 1);
             EXPECT_EQ(srtp.VME_GetUpStreamLastPktSnBySSRC(0x42), 0x10000U) << "re-initialised entry";
             EXPECT_EQ(srtp.VME_SetUpStreamLastPktSnBySSRC(6, p.data(), 12), 1);
             EXPECT_EQ(srtp.VME_SetUpStreamLastPktSnBySSRC(0, p.data(), 11), 1) << "shorter than a header";
         },
         "find free pkt block for ssrc(66) index(0)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OpenLog();
        // A new object for each case, so slot numbers start at 0 and the counters in the expected
        // log lines are exact.
        CRTCVideoSrtp srtp;
        ASSERT_EQ(srtp.VME_EnableSvcSrtp(&params, 1), 0);
        ASSERT_EQ(srtp.VME_EnableSvcSrtp(&params, 0), 0);
        SrtpPeer peer(key, false);
        ASSERT_TRUE(peer.Ok());
        c.run(srtp, peer);
        // The log is closed while srtp still exists, so nothing its destructor might log gets into
        // the searched text.
        const std::string text = CloseLog();
        if (c.logged != nullptr) {
            EXPECT_NE(text.find(c.logged), std::string::npos) << text.substr(0, 4000);
        }
        if (std::string(c.name).find("ERR") != std::string::npos) {
            EXPECT_NE(text.find("ERR(7)"), std::string::npos);
            EXPECT_NE(text.find("ERR(9)"), std::string::npos);
        }
        // Two names contain "wrap", the counted wrap and the late packet, so both cases must also
        // log a FIRST line.
        if (std::string(c.name).find("wrap") != std::string::npos) {
            EXPECT_NE(text.find("FIRST(0)"), std::string::npos);
        }
    }
}

TEST_F(VideoSrtpTest, RocSetOnAReceiveSlotLetsThePeersCycleThrough)
{
    const MediaSrtpKeyParam key = MakeSrtpKey(1, 3, 61);
    VME_V_SRTP_PARAMS params{};
    ASSERT_TRUE(VideoSrtpParamsOfKey(&key, &params));
    CRTCVideoSrtp srtp;
    ASSERT_EQ(srtp.VME_EnableSvcSrtp(&params, 0), 0);
    SrtpPeer peer(key, false);
    constexpr uint32_t kSsrc = 0x5150;
    std::vector<uint8_t> p = peer.Protect(Rtp(kSsrc, 100, 0, 30));
    ASSERT_EQ(Unprotect(srtp, kSsrc, p), 0);

    // The peer moves to cycle 3 without sending the packets in between, so number 101 stands for
    // index 3 * 65536 + 101 = 196709. The cycle is not sent in the packet but enters the tag, so
    // the receiver must already have the right one.
    ASSERT_TRUE(peer.SetRoc(kSsrc, 3));
    std::vector<uint8_t> skipped = peer.Protect(Rtp(kSsrc, 101, 0, 30));
    std::vector<uint8_t> copy = skipped;
    EXPECT_EQ(Unprotect(srtp, kSsrc, copy), 7) << "sent in cycle 3, guessed in cycle 0";
    EXPECT_EQ(srtp.VME_SetSrtpStreamRoc(0, kSsrc, 3), 0);
    // The same packet passes once the counter is set, so the failed try must not have marked its
    // number as seen.
    EXPECT_EQ(Unprotect(srtp, kSsrc, skipped), 0);
    EXPECT_EQ(skipped, Rtp(kSsrc, 101, 0, 30));
    // A further packet without another set shows that the receiver stays in cycle 3 by itself.
    std::vector<uint8_t> next = peer.Protect(Rtp(kSsrc, 102, 0, 30));
    EXPECT_EQ(Unprotect(srtp, kSsrc, next), 0);
    uint32_t roc = 0;
    EXPECT_EQ(srtp.VME_GetSrtpStreamRoc(0, kSsrc, &roc), 0);
    EXPECT_EQ(roc, 3U);
}

TEST_F(VideoSrtpTest, ConcurrentLookupsBindDistinctSlots)
{
    // Each round races on a new object with all slots free; the repeats give an unlucky
    // interleaving more chances to show up.
    for (int round = 0; round < 20; ++round) {
        CRTCVideoSrtp srtp;
        std::atomic<int> ready{0};
        uint32_t got[7] = {};
        std::vector<std::thread> threads;
        for (uint32_t t = 0; t < 7; ++t) {
            // The thread number is captured by value because the loop changes it. The rest is
            // shared by reference and outlives the threads, and each thread writes its own element
            // of got, which is read after the joins.
            threads.emplace_back([&, t] {
                ready.fetch_add(1);
                // Each thread waits until all seven have started, so that the lookups overlap
                // instead of running one after another.
                while (ready.load() < 7) {
                    std::this_thread::yield();
                }
                got[t] = srtp.srtpGetSend(100 + t);
            });
        }
        for (std::thread &th : threads) {
            th.join();
        }
        // Which thread gets which slot, and which one is refused, depends on timing, so the sorted
        // set of results is compared.
        std::vector<uint32_t> sorted(got, got + 7);
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6})) << "six slots and one refusal";
    }
}

TEST_F(VideoSrtpTest, MediaInitWithVideoHoldsOneLibraryReference)
{
    // Includes the reference that the fixture took in SetUp, so the count is compared with this
    // base and not with zero.
    const uint32_t base = RtcSrtpLibUsers();
    const MediaInitParam noVideo{0, 0, "none", 0};
    ASSERT_EQ(MEDIA_Init(&noVideo), 0U);
    // Measured rather than assumed, since set-up may take references for other uses. The video
    // share is then the difference to this value.
    const uint32_t withoutVideo = RtcSrtpLibUsers();
    EXPECT_EQ(MEDIA_Uninit(), 0U);
    EXPECT_EQ(RtcSrtpLibUsers(), base);

    const MediaInitParam video{0, 1, "none", 0};
    ASSERT_EQ(MEDIA_Init(&video), 0U);
    EXPECT_EQ(RtcSrtpLibUsers(), withoutVideo + 1);
    EXPECT_EQ(MEDIA_Uninit(), 0U);
    EXPECT_EQ(RtcSrtpLibUsers(), base) << "the video reference is given back";
    // MEDIA_Uninit has already returned the video reference, so a further release must report -1
    // and leave the fixture's own reference for TearDown.
    EXPECT_EQ(VME_SvcSrtpUninit(), -1) << "nothing left to give back";
}

}  // namespace
