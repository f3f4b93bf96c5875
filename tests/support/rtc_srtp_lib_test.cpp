#include "support/rtc_srtp_lib.h"

#include <gtest/gtest.h>

#include <srtp2/srtp.h>

#include <thread>
#include <vector>

namespace {

// Whether libsrtp2 is usable right now: a session can only be made while the
// library is initialised (its crypto kernel knows no cipher otherwise).
bool SessionCanBeMade()
{
    unsigned char key[30] = {1, 2, 3};
    srtp_policy_t policy{};
    srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtp);
    srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtcp);
    policy.ssrc.type = ssrc_any_outbound;
    policy.key = key;
    srtp_t session = nullptr;
    if (srtp_create(&session, &policy) != srtp_err_status_ok) {
        return false;
    }
    srtp_dealloc(session);
    return true;
}

TEST(RtcSrtpLib, LibraryStaysUpUntilTheLastUserReleases)
{
    ASSERT_EQ(RtcSrtpLibAcquire(), 0);
    ASSERT_EQ(RtcSrtpLibAcquire(), 0);
    EXPECT_EQ(RtcSrtpLibUsers(), 2u);
    EXPECT_TRUE(SessionCanBeMade());

    EXPECT_EQ(RtcSrtpLibRelease(), 0);
    EXPECT_EQ(RtcSrtpLibUsers(), 1u);
    EXPECT_TRUE(SessionCanBeMade()) << "one user's release shut the library down under another";

    EXPECT_EQ(RtcSrtpLibRelease(), 0);
    EXPECT_EQ(RtcSrtpLibUsers(), 0u);
    EXPECT_FALSE(SessionCanBeMade()) << "the last release left the library initialised";

    // A later user brings it up again.
    ASSERT_EQ(RtcSrtpLibAcquire(), 0);
    EXPECT_TRUE(SessionCanBeMade());
    EXPECT_EQ(RtcSrtpLibRelease(), 0);
}

TEST(RtcSrtpLib, ReleaseWithoutAcquireIsRefusedAndChangesNothing)
{
    EXPECT_EQ(RtcSrtpLibRelease(), -1);
    EXPECT_EQ(RtcSrtpLibUsers(), 0u);
    ASSERT_EQ(RtcSrtpLibAcquire(), 0);
    EXPECT_EQ(RtcSrtpLibUsers(), 1u);
    EXPECT_EQ(RtcSrtpLibRelease(), 0);
}

TEST(RtcSrtpLib, UsersOnSeveralThreadsBalanceOut)
{
    ASSERT_EQ(RtcSrtpLibAcquire(), 0);  // held throughout: the library must never go down
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 200; ++i) {
                ASSERT_EQ(RtcSrtpLibAcquire(), 0);
                ASSERT_EQ(RtcSrtpLibRelease(), 0);
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(RtcSrtpLibUsers(), 1u);
    EXPECT_TRUE(SessionCanBeMade());
    EXPECT_EQ(RtcSrtpLibRelease(), 0);
}

}  // namespace
