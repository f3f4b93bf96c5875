// Pieces of the WebSocket client that need no server: the HTTP date parser,
// the local address text of a socket, address and key masking, the
// assembly of received messages.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "signalling/rtc_trans.h"
#include "signalling/rtc_trans_util.h"
#include "signalling/wsclient_internal.h"
#include "support/kavo_mem.h"

TEST(WsClientDate, ParsesOnlyGmtDatesWithKnownMonths)
{
    struct Case {
        const char *text;
        bool ok;
        int64_t seconds;
    } cases[] = {
        {"Thu, 01 Jan 1970 00:00:05 GMT", true, 5},
        {"Sun, 06 Nov 1994 08:49:37 GMT", true, 784111777},
        {"Tue, 29 Feb 2028 23:59:59 GMT", true, 1835481599},
        {"Sun, 06 Nov 1994 08:49:37 UTC", false, 0},
        {"Sun, 06 Sept 1994 08:49:37 GMT", false, 0},
        {"Sun, 06 Nov 1994 08:49 GMT", false, 0},
        {"garbage", false, 0},
    };
    for (const auto &c : cases) {
        int64_t s = -1;
        EXPECT_EQ(WsClientParseHttpDate(c.text, &s), c.ok ? 0U : 1U) << c.text;
        if (c.ok) {
            EXPECT_EQ(s, c.seconds) << c.text;
        }
    }
}

namespace {

// Local address text of a TCP socket connected to a loopback listener of
// the given family; empty when the family is not available here.
std::string LocalTextOfConnected(int family, const char *addrText)
{
    int lfd = socket(family, SOCK_STREAM, 0);
    if (lfd < 0) {
        return "";
    }
    sockaddr_storage ss{};
    socklen_t len;
    if (family == AF_INET6) {
        auto *a = (sockaddr_in6 *)&ss;
        a->sin6_family = AF_INET6;
        inet_pton(AF_INET6, addrText, &a->sin6_addr);
        len = sizeof(*a);
    } else {
        auto *a = (sockaddr_in *)&ss;
        a->sin_family = AF_INET;
        inet_pton(AF_INET, addrText, &a->sin_addr);
        len = sizeof(*a);
    }
    std::string out;
    if (bind(lfd, (sockaddr *)&ss, len) == 0 && listen(lfd, 1) == 0 &&
        getsockname(lfd, (sockaddr *)&ss, &len) == 0) {
        int cfd = socket(family, SOCK_STREAM, 0);
        if (cfd >= 0 && connect(cfd, (sockaddr *)&ss, len) == 0) {
            char text[RTC_TRANS_ADDR_LEN] = {0};
            if (WsClientLocalAddrText(cfd, text, sizeof(text)) == 0) {
                out = text;
            }
        }
        if (cfd >= 0) {
            close(cfd);
        }
    }
    close(lfd);
    return out;
}

}  // namespace

// The local address is the socket's real address, IPv6 included.
TEST(WsClientLocalAddr, ReportsTheWholeAddress)
{
    EXPECT_EQ(LocalTextOfConnected(AF_INET, "127.0.0.1"), "127.0.0.1");
    std::string v6 = LocalTextOfConnected(AF_INET6, "::1");
    if (v6.empty()) {
        GTEST_SKIP() << "no IPv6 loopback here";
    }
    EXPECT_EQ(v6, "::1");
    // An IPv4-mapped address is reported as IPv4.
    std::string mapped = LocalTextOfConnected(AF_INET6, "::ffff:127.0.0.1");
    if (!mapped.empty()) {
        EXPECT_EQ(mapped, "127.0.0.1");
    }
}

TEST(TransLocalIp, StoreKeepsFullIpv6Texts)
{
    const char *longest = "ffff:ffff:ffff:ffff:ffff:ffff:255.255.255.255";  // 45 characters
    ASSERT_EQ(RTC_TRANS_SetLocalIp(longest), 0U);
    char *ip = RTC_TRANS_GetLocalIp();
    ASSERT_NE(ip, nullptr);
    EXPECT_STREQ(ip, longest);
    KAVO_FREE(ip);
    EXPECT_EQ(RTC_TRANS_SetLocalIp("ffff:ffff:ffff:ffff:ffff:ffff:255.255.255.2551"), 1U);
    EXPECT_EQ(RTC_TRANS_SetLocalIp(nullptr), 1U);
    ip = RTC_TRANS_GetLocalIp();
    EXPECT_STREQ(ip, longest);  // unchanged by the refused texts
    KAVO_FREE(ip);
}

TEST(TransMask, FiltersAddressTexts)
{
    struct Case {
        const char *src;
        const char *masked;  // null: fails
    } cases[] = {
        {"192.168.10.20", "192.**.**.20"},
        {"10.0.0.1", "10.**.**.1"},
        {"2409:8a00:6c1d:81c0:1c2d:3e4f:5a6b:7c8d", "2409:8a00:****:****:****:****:5a6b:7c8d"},
        {"10.20.30", nullptr},
        {"1.2.3", nullptr},
        {"1234.5.6.7", nullptr},
        {"1.2.3.4:8080", nullptr},
        {"fe80::1c2d:3e4f:5a6b:7c8d", nullptr},
        {"signal.example.test", nullptr},
    };
    for (const auto &c : cases) {
        char dst[RTC_TRANS_IP_TEXT_LEN];
        uint32_t ret = RTC_TRANS_Filter_ipaddr_str(c.src, dst, (int32_t)sizeof(dst));
        if (c.masked == nullptr) {
            EXPECT_EQ(ret, 1U) << c.src;
            EXPECT_STREQ(dst, "") << c.src;
        } else {
            EXPECT_EQ(ret, 0U) << c.src;
            EXPECT_STREQ(dst, c.masked) << c.src;
        }
    }
    char small[45];
    EXPECT_EQ(RTC_TRANS_Filter_ipaddr_str("10.0.0.1", small, (int32_t)sizeof(small)), 1U);
}

TEST(TransMask, MasksKeyValues)
{
    char uri[] = "/s?Authorization=zone=oversea&zone=x&Authorization=ab&end";
    RTC_TRANS_MaskKeyValue(uri, "Authorization=", "&", 0);
    EXPECT_STREQ(uri, "/s?Authorization=************&zone=x&Authorization=**&end");
    char noTerm[] = "/s?Authorization=abc";
    RTC_TRANS_MaskKeyValue(noTerm, "Authorization=", "&", 0);
    EXPECT_STREQ(noTerm, "/s?Authorization=abc");
    char withKey[] = "a=1&b=2&";
    RTC_TRANS_MaskKeyValue(withKey, "b=", "&", 1);
    EXPECT_STREQ(withKey, "a=1&***&");
}

// A link's message assembly from the chunks the library delivers: pieces of
// one message come out whole, a message may be as long as the limit and
// not a byte longer (refused, nothing kept, the next message is whole), and
// a chunk that starts a message drops what was left unfinished.
TEST(WsClientAssembly, JoinsChunksWithinTheLimitOnly)
{
    struct Chunk {
        size_t length;
        char fill;
        bool first;
        bool final;
    };
    struct Case {
        const char *name;
        std::vector<Chunk> chunks;
        std::vector<WsClientAssembly> outcomes;
        std::string lastText;  // text of the last DONE
    };
    const size_t limit = RTC_TRANS_MAX_RECV_LEN;
    const Case cases[] = {
        {"fragments",
         {{4096, 'a', true, false}, {4096, 'b', false, false}, {808, 'c', false, true}},
         {WSCLIENT_ASSEMBLY_MORE, WSCLIENT_ASSEMBLY_MORE, WSCLIENT_ASSEMBLY_DONE},
         std::string(4096, 'a') + std::string(4096, 'b') + std::string(808, 'c')},
        {"at the limit",
         {{limit - 1, 'd', true, false}, {1, 'e', false, true}},
         {WSCLIENT_ASSEMBLY_MORE, WSCLIENT_ASSEMBLY_DONE},
         std::string(limit - 1, 'd') + "e"},
        {"over the limit, then a message",
         {{limit, 'f', true, false}, {4096, 'g', false, false}, {3, 'h', true, true}},
         {WSCLIENT_ASSEMBLY_MORE, WSCLIENT_ASSEMBLY_REFUSED, WSCLIENT_ASSEMBLY_DONE},
         "hhh"},
        {"one chunk over the limit", {{limit + 1, 'i', true, true}}, {WSCLIENT_ASSEMBLY_REFUSED}, ""},
        {"unfinished message dropped",
         {{3, 'j', true, false}, {3, 'k', true, true}},
         {WSCLIENT_ASSEMBLY_MORE, WSCLIENT_ASSEMBLY_DONE},
         "kkk"},
        {"empty last chunk",
         {{5, 'l', true, false}, {0, 'm', false, true}},
         {WSCLIENT_ASSEMBLY_MORE, WSCLIENT_ASSEMBLY_DONE},
         "lllll"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WsClientLinkInfo link{};
        link.recvBuff = static_cast<char *>(KAVO_MALLOC_ZERO(WSCLIENT_RECV_BUF_INIT));
        link.capacity = WSCLIENT_RECV_BUF_INIT;
        ASSERT_NE(link.recvBuff, nullptr);
        std::string lastText;
        for (size_t i = 0; i < c.chunks.size(); ++i) {
            const Chunk &chunk = c.chunks[i];
            const std::string bytes(chunk.length, chunk.fill);
            char *text = nullptr;
            const char *why = nullptr;
            const WsClientAssembly outcome = WsClientAssemble(&link, bytes.data(), bytes.size(), chunk.first ? 1 : 0,
                                                              chunk.final ? 1 : 0, &text, &why);
            EXPECT_EQ(outcome, c.outcomes[i]) << "chunk " << i;
            EXPECT_EQ(text != nullptr, outcome == WSCLIENT_ASSEMBLY_DONE);
            EXPECT_EQ(why != nullptr, outcome == WSCLIENT_ASSEMBLY_REFUSED);
            if (outcome != WSCLIENT_ASSEMBLY_MORE) {
                EXPECT_EQ(link.length, 0U) << "nothing is kept after a message ends";
                EXPECT_LE(link.capacity, 64U * 1024U) << "a long message's buffer is not kept";
            }
            if (text != nullptr) {
                lastText = text;
                KAVO_FREE(text);
            }
            EXPECT_LT(link.length, link.capacity) << "room for the terminator";
        }
        EXPECT_TRUE(lastText == c.lastText) << lastText.size() << " bytes";
        KAVO_FREE(link.recvBuff);
    }
}
