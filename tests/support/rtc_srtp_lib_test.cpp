#include "support/rtc_srtp_lib.h"

#include <gtest/gtest.h>

#include <srtp2/srtp.h>

#ifdef DODADA_SRTP_NSS
#include <nss.h>
#endif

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

#ifdef DODADA_SRTP_NSS
// libsrtp2's NSS ciphers start NSS and take it down again whenever the last
// of them goes: the library keeps NSS up from its start to its shutdown, so
// srtp_init's self-tests and the sessions made after it find it running.
TEST(RtcSrtpLib, NssStaysUpFromTheFirstAcquireToTheLastRelease)
{
    ASSERT_FALSE(NSS_IsInitialized()) << "NSS was up before the library started";
    ASSERT_EQ(RtcSrtpLibAcquire(), 0);
    EXPECT_TRUE(NSS_IsInitialized()) << "NSS went down at the end of srtp_init";
    ASSERT_EQ(RtcSrtpLibAcquire(), 0);
    EXPECT_TRUE(SessionCanBeMade());
    EXPECT_EQ(RtcSrtpLibRelease(), 0);
    EXPECT_TRUE(NSS_IsInitialized()) << "NSS went down with the last session or a user still holding the library";
    EXPECT_EQ(RtcSrtpLibRelease(), 0);
    EXPECT_FALSE(NSS_IsInitialized()) << "the last release left NSS up";
}
#endif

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
