#include "support/rtc_srtp_lib.h"

#include <gtest/gtest.h>

#include <srtp2/srtp.h>

#ifdef DODADA_SRTP_NSS
#include <nss.h>
#endif

#include <cstdio>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "common/log_capture.h"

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

// The process log's lines that mention an SSRC collision.
std::vector<std::string> CollisionLines(const dodada_test::LogCapture &log)
{
    std::vector<std::string> lines;
    for (const dodada_test::LogRecord &record : log.Records()) {
        if (record.text.find("SSRC collision") != std::string::npos) {
            lines.push_back(record.text);
        }
    }
    return lines;
}

// One libsrtp2 session with the given SSRC type and a fixed key.
srtp_t MakeSession(srtp_ssrc_type_t type, unsigned char *key)
{
    srtp_policy_t policy{};
    srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtp);
    srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtcp);
    policy.ssrc.type = type;
    policy.key = key;
    policy.window_size = 1024;
    srtp_t session = nullptr;
    return srtp_create(&session, &policy) == srtp_err_status_ok ? session : nullptr;
}

// A session that declares its streams outbound but unprotects what it
// receives makes libsrtp2 raise a collision for every packet: logged unless
// the unprotecting thread expects it, then counted only. The expectation
// belongs to the thread that declared it and ends with its last End.
TEST(RtcSrtpLib, CollisionsAreLoggedUnlessTheUnprotectingThreadExpectsThem)
{
    struct Case {
        const char *name;
        int depth;             // Begin calls before the packets
        int ends;              // End calls before the packets
        bool otherThread;      // the packets are unprotected on another thread
        bool logged;
    };
    const Case cases[] = {
        {"not expected", 0, 0, false, true},
        {"expected", 1, 0, false, false},
        {"expected, nested", 2, 1, false, false},
        {"expectation ended", 1, 1, false, true},
        {"End without Begin", 0, 1, false, true},
        {"expected by another thread", 1, 0, true, true},
    };
    constexpr uint32_t kPackets = 5;
    ASSERT_EQ(RtcSrtpLibAcquire(), 0);
    dodada_test::LogCapture log;
    unsigned char key[30];
    for (unsigned i = 0; i < sizeof(key); ++i) {
        key[i] = static_cast<unsigned char>(i * 11 + 3);
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        srtp_t sender = MakeSession(ssrc_any_outbound, key);
        srtp_t receiver = MakeSession(ssrc_any_outbound, key);
        ASSERT_NE(sender, nullptr);
        ASSERT_NE(receiver, nullptr);
        for (int i = 0; i < c.depth; ++i) {
            RtcSrtpExpectCollisionsBegin();
        }
        for (int i = 0; i < c.ends; ++i) {
            RtcSrtpExpectCollisionsEnd();
        }
        const size_t linesBefore = log.Count("SSRC collision");
        const uint64_t countedBefore = RtcSrtpExpectedCollisions();
        auto unprotectAll = [&] {
            for (uint32_t n = 0; n < kPackets; ++n) {
                unsigned char packet[64 + SRTP_MAX_TRAILER_LEN] = {0x80, 96, 0, static_cast<unsigned char>(n + 1),
                                                                   0, 0, 0, 0, 0x12, 0x34, 0x56, 0x78};
                int length = 64;
                ASSERT_EQ(srtp_protect(sender, packet, &length), srtp_err_status_ok);
                ASSERT_EQ(srtp_unprotect(receiver, packet, &length), srtp_err_status_ok);
                EXPECT_EQ(length, 64);
            }
        };
        if (c.otherThread) {
            std::thread(unprotectAll).join();
        } else {
            unprotectAll();
        }
        for (int i = c.ends; i < c.depth; ++i) {
            RtcSrtpExpectCollisionsEnd();
        }
        EXPECT_EQ(log.Count("SSRC collision") - linesBefore, c.logged ? kPackets : 0u);
        EXPECT_EQ(RtcSrtpExpectedCollisions() - countedBefore, c.logged ? 0u : kPackets);
        srtp_dealloc(sender);
        srtp_dealloc(receiver);
    }
    const std::vector<std::string> lines = CollisionLines(log);
    ASSERT_FALSE(lines.empty());
    // One line per event, as libsrtp2's own reporter words it (the stream is
    // the session's template until the packet authenticates).
    const std::regex line("libsrtp2: srtp: in stream 0x(0|12345678): SSRC collision");
    for (const std::string &text : lines) {
        EXPECT_TRUE(std::regex_match(text, line)) << text;
    }
    EXPECT_EQ(RtcSrtpLibRelease(), 0);
}

}  // namespace
