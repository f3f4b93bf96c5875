// The domain query's address helpers: the first valid entry, the backup
// list built from address texts, and the reachable choice, which probes the
// candidates on the signalling port (127.0.0.1 listens, 127.0.0.2 refuses).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "discovery/dns/dns_test_peers.h"
#include "discovery/rtc_domain_query.h"
#include "support/kavo_mem.h"

namespace {

RtcDomainQueryIpInfo Entry(const char *ip, int32_t valid)
{
    RtcDomainQueryIpInfo e{};
    // One byte less than the field is copied, so the zeroed last byte still ends a text that fills
    // it; strncpy adds no terminator then.
    strncpy(e.ip, ip, sizeof(e.ip) - 1);
    e.valid = valid;
    return e;
}

TEST(AddressHelpers, FirstValidEntryAndBackupList)
{
    const RtcDomainQueryIpInfo entries[] = {Entry("10.0.0.1", 0), Entry("10.0.0.2", 1), Entry("10.0.0.3", 1)};
    // A text found in none of the entries, so the check below proves that the call wrote dest.
    RtcDomainQueryIpInfo dest = Entry("stale", 0);
    EXPECT_EQ(RtcDomainQueryGetFirstValidIp(&dest, entries, 3), 1U);
    EXPECT_STREQ(dest.ip, "10.0.0.2");
    EXPECT_EQ(RtcDomainQueryGetFirstValidIp(&dest, entries, 1), 0U);
    EXPECT_EQ(RtcDomainQueryGetFirstValidIp(&dest, nullptr, 3), 0U);

    const std::string longText(200, '7');
    const char *texts[] = {"192.0.2.1", longText.c_str(), "192.0.2.3"};
    RtcDomainQueryIpInfo *list = nullptr;
    int32_t count = -1;
    ASSERT_EQ(RtcGetConfigBackupIp(&list, &count, texts, 3), 1U);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(count, 3);
    EXPECT_STREQ(list[0].ip, "192.0.2.1");
    EXPECT_EQ(strlen(list[1].ip), sizeof(list[1].ip) - 1);  // cut at 128 characters
    EXPECT_STREQ(list[2].ip, "192.0.2.3");
    for (int i = 0; i < 3; i++) {
        // Backup entries come out unmarked, so a search for the first valid entry would pass over
        // them.
        EXPECT_EQ(list[i].valid, 0);
    }
    // The list is the caller's to free. Clearing the pointer lets the last check show that the two
    // failing calls leave it null.
    KAVO_FREE(list);
    list = nullptr;
    EXPECT_EQ(RtcGetConfigBackupIp(&list, &count, texts, 0), 0U);
    EXPECT_EQ(RtcGetConfigBackupIp(&list, &count, nullptr, 3), 0U);
    EXPECT_EQ(list, nullptr);
}

TEST(AddressHelpers, ReachableChoiceProbesTheSignallingPort)
{
    dodada_test::ProbeListeners listeners({"127.0.0.1"});
    ASSERT_TRUE(listeners.Ok());
    // The refusing address stands first, so taking the first candidate unprobed would fail the
    // test. Both start with valid 0, so the 1 expected in dest comes from the selection.
    RtcDomainQueryIpInfo candidates[] = {Entry("127.0.0.2", 0), Entry("127.0.0.1", 0)};
    RtcDomainQueryIpInfo dest{};
    ASSERT_EQ(RtcDomainQuerySelectReachableIp(candidates, 2, &dest, nullptr), 1U);
    EXPECT_STREQ(dest.ip, "127.0.0.1");
    EXPECT_EQ(dest.valid, 1);

    // Nobody listens on either address any more.
    RtcDomainQueryIpInfo refused[] = {Entry("127.0.0.2", 0), Entry("127.0.0.3", 0)};
    // Clears the valid 1 of the first choice, which would otherwise fail the last check if a
    // failed selection leaves dest alone.
    dest = RtcDomainQueryIpInfo{};
    EXPECT_EQ(RtcDomainQuerySelectReachableIp(refused, 2, &dest, nullptr), 0U);
    EXPECT_EQ(dest.valid, 0);
}

}  // namespace
