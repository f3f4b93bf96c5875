// A receive stream that one validly keyed packet far ahead locked out
// (MediaSrtpLockout): its real packets come back once the lock-out has
// lasted, forged ones never bring anything back, and a stream that passes
// is never touched; on RTCP and on RTP, with the time given by the test.
#include "media_layer/srtp/media_srtp_lockout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "media_layer/srtp/media_srtp_policy.h"
#include "media_srtp_peer.h"
#include "support/rtc_srtp_lib.h"

namespace {

using Bytes = std::vector<uint8_t>;
using media_test::MakeSrtpKey;
using media_test::SrtpPeer;

constexpr uint32_t kSsrc = 4242;
// A packet every half second, as reports and heartbeats come.
constexpr int64_t kStepMs = 500;

Bytes Rtp(uint16_t seq)
{
    Bytes p(12 + 40, 0x33);
    p[0] = 0x80;
    p[1] = 96;
    p[2] = static_cast<uint8_t>(seq >> 8);
    p[3] = static_cast<uint8_t>(seq);
    std::memset(&p[4], 0, 4);
    p[8] = static_cast<uint8_t>(kSsrc >> 24);
    p[9] = static_cast<uint8_t>(kSsrc >> 16);
    p[10] = static_cast<uint8_t>(kSsrc >> 8);
    p[11] = static_cast<uint8_t>(kSsrc);
    return p;
}

// A receiver report without blocks.
Bytes Report()
{
    Bytes p{0x80, 201, 0, 1, 0, 0, 0, 0};
    p[4] = static_cast<uint8_t>(kSsrc >> 24);
    p[5] = static_cast<uint8_t>(kSsrc >> 16);
    p[6] = static_cast<uint8_t>(kSsrc >> 8);
    p[7] = static_cast<uint8_t>(kSsrc);
    return p;
}

struct Case {
    const char *name;
    bool rtcp;
};

class Lockout : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        ASSERT_EQ(RtcSrtpLibAcquire(), 0);
        key_ = MakeSrtpKey(MEDIA_SRTP_SUITE_AES_CM_128_HMAC_SHA1_80, MEDIA_SRTP_SECURITY_ENCRYPT_AUTH, 9);
        const MediaSrtpCryptoNumbers numbers = {1, 30, 3, 20, 10};
        std::memcpy(keyCopy_, key_.aucKey, sizeof(keyCopy_));
        MediaSrtpFillPolicy(&policy_, &numbers, &numbers, keyCopy_, 4096);
        ASSERT_EQ(srtp_create(&session_, &policy_), srtp_err_status_ok);
        lockout_.SetPolicy(policy_, key_.aucKey, 30);
    }
    void TearDown() override
    {
        srtp_dealloc(session_);
        RtcSrtpLibRelease();
    }

    // The next real packet of the kind, from sender.
    Bytes Next(SrtpPeer &sender, uint16_t *seq)
    {
        return GetParam().rtcp ? sender.ProtectRtcp(Report()) : sender.Protect(Rtp((*seq)++));
    }
    // Unprotects a copy the way the receive paths do, at time now.
    bool Taken(const Bytes &wire)
    {
        Bytes packet = wire;
        int len = static_cast<int>(packet.size());
        const bool rtcp = GetParam().rtcp;
        const srtp_err_status_t first = rtcp ? MediaSrtpUnprotectRtcp(session_, packet.data(), &len)
                                             : MediaSrtpUnprotect(session_, packet.data(), &len);
        return lockout_.AfterUnprotect(session_, rtcp, packet.data(), static_cast<int>(wire.size()), &len, first,
                                       now_) == srtp_err_status_ok;
    }
    // A keyed packet far ahead of the real stream: 3000 reports on, or
    // 20000 numbers.
    Bytes FarAhead()
    {
        SrtpPeer attacker(key_, false);
        uint16_t seq = 20000;
        Bytes far;
        for (int i = 0; i < (GetParam().rtcp ? 3000 : 1); ++i) {
            far = Next(attacker, &seq);
        }
        return far;
    }

    MediaSrtpKeyParam key_{};
    uint8_t keyCopy_[30] = {};
    srtp_policy_t policy_{};
    srtp_t session_ = nullptr;
    MediaSrtpLockout lockout_;
    int64_t now_ = 100000;
};

// Ten real packets pass; a keyed one far ahead passes and locks the real
// ones out; they fail until three have failed and two seconds have gone
// since a packet passed: the fourth comes back, and every one after it.
// Real packets from before the one the stream came back with stay refused.
TEST_P(Lockout, RealPacketsComeBackOnceTheLockOutHasLasted)
{
    SrtpPeer sender(key_, false);
    uint16_t seq = 1;
    std::vector<Bytes> before;
    for (int i = 0; i < 10; ++i, now_ += kStepMs) {
        before.push_back(Next(sender, &seq));
        ASSERT_TRUE(Taken(before.back())) << i;
    }
    const Bytes far = FarAhead();
    ASSERT_TRUE(Taken(far)) << "validly keyed";
    int firstBack = -1;
    for (int i = 0; i < 12; ++i) {
        now_ += kStepMs;
        const bool taken = Taken(Next(sender, &seq));
        if (taken && firstBack < 0) {
            firstBack = i;
        }
        EXPECT_EQ(taken, firstBack >= 0) << i;
    }
    EXPECT_EQ(firstBack, 3) << "2 s after the far packet, the fourth real one";
    EXPECT_EQ(lockout_.Restarts(), 1U);
    EXPECT_EQ(lockout_.Tries(), 1U);
    for (const Bytes &old : before) {
        EXPECT_FALSE(Taken(old)) << "a packet from before the lock-out";
    }
    EXPECT_TRUE(Taken(Next(sender, &seq)));
}

// Forged packets (a broken tag) for ten seconds after the stream went
// quiet: tried at most once per two seconds, never taken, and the stream's
// state is as it was: its next real packet passes, an earlier one does not.
TEST_P(Lockout, ForgedPacketsNeverStartTheStreamAfresh)
{
    SrtpPeer sender(key_, false);
    uint16_t seq = 1;
    Bytes earlier;
    for (int i = 0; i < 10; ++i, now_ += kStepMs) {
        earlier = Next(sender, &seq);
        ASSERT_TRUE(Taken(earlier));
    }
    const Bytes far = FarAhead();
    for (int i = 0; i < 100; ++i, now_ += 100) {
        Bytes forged = far;
        forged.back() ^= static_cast<uint8_t>(1 + i);
        EXPECT_FALSE(Taken(forged)) << i;
    }
    EXPECT_EQ(lockout_.Restarts(), 0U);
    EXPECT_LE(lockout_.Tries(), 5U);
    EXPECT_FALSE(Taken(earlier)) << "a replay of a packet that passed";
    EXPECT_TRUE(Taken(Next(sender, &seq)));
}

// While real packets keep passing, replays between them never cause a
// try, however many.
TEST_P(Lockout, ReplaysBetweenPassingPacketsAreRefusedWithoutATry)
{
    SrtpPeer sender(key_, false);
    uint16_t seq = 1;
    std::vector<Bytes> passed;
    for (int i = 0; i < 20; ++i, now_ += kStepMs) {
        passed.push_back(Next(sender, &seq));
        ASSERT_TRUE(Taken(passed.back()));
        for (const Bytes &old : passed) {
            EXPECT_FALSE(Taken(old));
        }
    }
    EXPECT_EQ(lockout_.Tries(), 0U);
    EXPECT_EQ(lockout_.Restarts(), 0U);
}

INSTANTIATE_TEST_SUITE_P(Kinds, Lockout, ::testing::Values(Case{"Rtcp", true}, Case{"Rtp", false}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
