// The resolver against scripted UDP responders: the query's bytes and ids,
// per-record time-to-live, error, silent, refusing, stray, truncated and
// malformed answers, records of the wrong type or size, and the running
// flag.
#include <poll.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/dns_responder.h"
#include "common/log_capture.h"
#include "discovery/dns/dns_resolver.h"
#include "discovery/dns/dns_test_peers.h"
#include "support/kavo_socket.h"

namespace dodada_test {
namespace {

using Clock = std::chrono::steady_clock;
// Time-out of resolutions that are to succeed: they end when a probe
// connects, so a long one costs nothing and keeps a starved peer thread on a
// loaded machine from failing them.
constexpr uint32_t kWinTimeoutSec = 30;

// Answers every query with the records made for it.
DnsResponder::Script Answer(std::function<std::vector<DnsRecord>(const std::string &name)> records,
                            uint8_t rcode = 0)
{
    // Both values are captured by copy, since the script runs long after Answer has returned. The
    // reply is built from the query itself, so its id and question match what the resolver sent.
    return [records, rcode](const Bytes &q) {
        return std::vector<Bytes>{DnsBuildAnswer(q, rcode, records(DnsQueryName(q)))};
    };
}

class ResolveScriptedTest : public ::testing::Test {
protected:
    uint32_t Resolve(const std::string &name, const std::vector<const DnsResponder *> &responders,
                     uint32_t timeoutSec, uint32_t *index, const int32_t *running = nullptr,
                     uint32_t type = DNS_SEARCH_A)
    {
        // The order of the responders is the order of the servers, so the index that comes back
        // can be compared with a position in the caller's list.
        std::vector<DNS_IpAddr> servers;
        for (const DnsResponder *r : responders) {
            servers.push_back(DnsServer(r->Ip(), r->Port()));
        }
        std::string copy = name;
        DNS_HostName host{type, copy.data()};
        // Reset on each call because DNS_Resolve overwrites it with the number of addresses found;
        // the index below is likewise the server count going in.
        count_ = DNS_MAX_ADDRS;
        *index = (uint32_t)servers.size();
        return DNS_Resolve(&host, addrs_, &count_, running, timeoutSec, ttls_, servers.data(), index);
    }

    DNS_IpAddr addrs_[DNS_MAX_ADDRS] = {};
    uint32_t ttls_[DNS_MAX_ADDRS] = {0};
    uint32_t count_ = 0;
};

TEST_F(ResolveScriptedTest, QueryBytes)
{
    struct Case {
        const char *name;
        uint32_t type;
        std::vector<uint8_t> question;  // labels, type, class
    };
    // A name is written as length-prefixed labels ended by a zero byte, then two bytes of type (1
    // for A, 28 for AAAA) and two of class. "host.test" gives 11 + 4 = 15 bytes. The trailing dot
    // of "host.test." must not add an empty label, so both forms have the same bytes.
    const Case cases[] = {
        {"host.test", DNS_SEARCH_A, {4, 'h', 'o', 's', 't', 4, 't', 'e', 's', 't', 0, 0, 1, 0, 1}},
        {"host.test.", DNS_SEARCH_A, {4, 'h', 'o', 's', 't', 4, 't', 'e', 's', 't', 0, 0, 1, 0, 1}},
        {"a.bc.test", DNS_SEARCH_AAAA, {1, 'a', 2, 'b', 'c', 4, 't', 'e', 's', 't', 0, 0, 28, 0, 1}},
        {"x", DNS_SEARCH_A, {1, 'x', 0, 0, 1, 0, 1}},
    };
    DnsResponder responder("127.0.0.1");
    DNS_IpAddr server = DnsServer(responder.Ip(), responder.Port());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string name = c.name;
        int32_t sock = -1;
        DNS_SentQuery sent{};
        const size_t before = responder.QueryCount();
        ASSERT_EQ(0U, DNS_Query(name.data(), (uint32_t)name.size(), &server, c.type, &sock, &sent));
        // The responder receives on its own time, so the test waits up to 200 x 5 ms = 1 s for the
        // count to move. The count from before the send is the base, as one responder serves all
        // cases.
        for (int i = 0; i < 200 && responder.QueryCount() == before; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_EQ(before + 1, responder.QueryCount());
        const Bytes query = responder.Queries().back();
        // The DNS header is 12 bytes, so "host.test" makes a query of 27 bytes with nothing after
        // the question.
        ASSERT_EQ(12 + c.question.size(), query.size());
        // Header bytes 2 to 11, the id being left out because it varies: flags 0x0100 (recursion
        // desired), one question, and zero answer, authority and additional records.
        EXPECT_EQ(std::vector<uint8_t>({0x01, 0x00, 0, 1, 0, 0, 0, 0, 0, 0}),
                  std::vector<uint8_t>(query.begin() + 2, query.begin() + 12));
        EXPECT_EQ(c.question, std::vector<uint8_t>(query.begin() + 12, query.end()));
        // The id handed back must be the one on the wire, since DNS_Read is later given this
        // structure to tell its own answer from others.
        EXPECT_EQ(DnsQueryId(query), sent.id);
        EXPECT_EQ(1U, sent.idSet);
        KAVO_CloseSocket(sock);
    }
}

TEST_F(ResolveScriptedTest, QueryIdsAreUnpredictable)
{
    // Each query on a fresh socket: a counter would give every id one more
    // than the one before.
    DnsResponder responder("127.0.0.1");
    DNS_IpAddr server = DnsServer(responder.Ip(), responder.Port());
    constexpr size_t kQueries = 32;
    for (size_t i = 0; i < kQueries; ++i) {
        std::string name = "host.test";
        int32_t sock = -1;
        DNS_SentQuery sent{};
        ASSERT_EQ(0U, DNS_Query(name.data(), (uint32_t)name.size(), &server, DNS_SEARCH_A, &sock, &sent));
        KAVO_CloseSocket(sock);
    }
    for (int i = 0; i < 400 && responder.QueryCount() < kQueries; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const std::vector<Bytes> queries = responder.Queries();
    // Every query must have arrived; a lost one would hide an id and join two queries that were
    // not neighbours.
    ASSERT_EQ(kQueries, queries.size());
    std::set<uint16_t> ids;
    size_t steps = 0;
    for (size_t i = 0; i < queries.size(); ++i) {
        ids.insert(DnsQueryId(queries[i]));
        // The cast wraps the sum to 16 bits, so an id of 65535 followed by 0 counts as a step too.
        if (i > 0 && DnsQueryId(queries[i]) == (uint16_t)(DnsQueryId(queries[i - 1]) + 1)) {
            ++steps;
        }
    }
    // Random ids: a step of one or a repeated id is rare (a few in ten
    // thousand per pair); these bounds leave room for several.
    EXPECT_LT(steps, 4U);
    EXPECT_GE(ids.size(), kQueries - 4);
}

TEST_F(ResolveScriptedTest, ReSendsRepeatTheOutstandingIdAndNoOtherIdIsTaken)
{
    // Silent to the first two sends; to the third, answers carrying the ids
    // a counter would have used for the earlier sends (with another
    // address), then the right answer.
    auto seen = std::make_shared<std::atomic<int>>(0);
    DnsResponder responder("127.0.0.1", [seen](const Bytes &q) {
        if (++*seen < 3) {
            return std::vector<Bytes>{};
        }
        std::vector<Bytes> replies;
        // The cast makes the ids wrap: for a query id of 3, back = 1 gives 2 and back = 5 gives
        // 65534. back starts at 1, so no stray carries the right id.
        for (uint16_t back = 1; back <= 15; ++back) {
            Bytes stray = DnsBuildAnswer(q, 0, {DnsA(DnsQueryName(q), "127.0.0.9", 10)});
            const uint16_t id = (uint16_t)(DnsQueryId(q) - back);
            // The id is the first two bytes of the message, high byte first.
            stray[0] = (uint8_t)(id >> 8);
            stray[1] = (uint8_t)(id & 0xFF);
            replies.push_back(stray);
        }
        replies.push_back(DnsBuildAnswer(q, 0, {DnsA(DnsQueryName(q), "127.0.0.3", 10)}));
        return replies;
    });
    std::string name = "host.test";
    DNS_IpAddr server = DnsServer(responder.Ip(), responder.Port());
    int32_t sock = -1;
    DNS_SentQuery sent{};
    for (int send = 0; send < 3; ++send) {
        // sock and sent are passed again unchanged, which turns the second and third call into
        // re-sends: they use the open socket and the id already in sent.
        ASSERT_EQ(0U, DNS_Query(name.data(), (uint32_t)name.size(), &server, DNS_SEARCH_A, &sock, &sent));
    }
    // All 15 + 1 replies have to be sent before the reads begin, and this also guarantees that the
    // three queries were recorded.
    ASSERT_TRUE(responder.WaitReplies(16));
    const std::vector<Bytes> queries = responder.Queries();
    ASSERT_EQ(3U, queries.size());
    for (const Bytes &q : queries) {
        EXPECT_EQ(sent.id, DnsQueryId(q)) << "a re-send repeats the id of the query outstanding";
    }
    // Sixteen replies: fifteen ignored, the last one taken.
    uint32_t taken = 0;
    // Each UDP read takes one datagram, so sixteen replies need sixteen passes. An ignored answer
    // must leave sock and sent usable, or the right answer at the end could not be read.
    for (int read = 0; read < 16; ++read) {
        struct pollfd p {sock, POLLIN, 0};
        ASSERT_EQ(1, poll(&p, 1, 5000));
        uint32_t count = DNS_MAX_ADDRS;
        const uint32_t ret = DNS_Read(sock, &sent, addrs_, &count, ttls_);
        if (ret == 0) {
            ++taken;
            // A fatal check, as addrs_[0] below means something only if an address was stored.
            ASSERT_EQ(1U, count);
            EXPECT_EQ("127.0.0.3", AddrText(addrs_[0]));
        } else {
            EXPECT_EQ(DNS_READ_IGNORED, ret);
        }
    }
    EXPECT_EQ(1U, taken);
    KAVO_CloseSocket(sock);
}

TEST_F(ResolveScriptedTest, OnlyRecordsOfTheTypeAskedAndOfItsSizeAreTaken)
{
    // Each answer holds the wrong records first, then the right one.
    auto record = [](const std::string &name, uint16_t type, size_t size) {
        return DnsRecord{name, type, 10, Bytes(size, 0x7F)};
    };
    struct Case {
        const char *what;
        uint32_t type;
        std::vector<std::pair<uint16_t, size_t>> wrong;  // type and data size
        const char *right;
    };
    // Type and size are varied separately. {28, 4} has the size of an A record but the wrong type,
    // and {1, 16} the reverse, so a reader that checks just one of the two would take one of them.
    const Case cases[] = {
        {"AAAA records to an A query", DNS_SEARCH_A, {{28, 16}, {28, 4}}, "127.0.0.3"},
        {"an empty AAAA record to an A query (read as ::)", DNS_SEARCH_A, {{28, 0}}, "127.0.0.3"},
        {"A records of other sizes", DNS_SEARCH_A, {{1, 0}, {1, 3}, {1, 5}, {1, 16}}, "127.0.0.3"},
        {"an A record to an AAAA query", DNS_SEARCH_AAAA, {{1, 4}}, "::1"},
        {"AAAA records of other sizes", DNS_SEARCH_AAAA, {{28, 0}, {28, 4}, {28, 15}, {28, 17}}, "::1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Capturing c and record by reference is sound because the responder is created inside the
        // loop and is gone before either of them.
        DnsResponder responder("127.0.0.1", [&c, &record](const Bytes &q) {
            const std::string name = DnsQueryName(q);
            std::vector<DnsRecord> records;
            for (const auto &w : c.wrong) {
                records.push_back(record(name, w.first, w.second));
            }
            records.push_back(c.type == DNS_SEARCH_A ? DnsA(name, c.right, 20) : DnsAaaa(name, c.right, 20));
            return std::vector<Bytes>{DnsBuildAnswer(q, 0, records)};
        });
        std::string name = "host.test";
        DNS_IpAddr server = DnsServer(responder.Ip(), responder.Port());
        int32_t sock = -1;
        DNS_SentQuery sent{};
        ASSERT_EQ(0U, DNS_Query(name.data(), (uint32_t)name.size(), &server, c.type, &sock, &sent));
        struct pollfd p {sock, POLLIN, 0};
        ASSERT_EQ(1, poll(&p, 1, 5000));
        uint32_t count = DNS_MAX_ADDRS;
        EXPECT_EQ(0U, DNS_Read(sock, &sent, addrs_, &count, ttls_));
        KAVO_CloseSocket(sock);
        // A skipped record must not use up a slot: the right address has to be the only one, at
        // index 0.
        ASSERT_EQ(1U, count);
        EXPECT_EQ(c.right, AddrText(addrs_[0]));
        // Wrong records carry 10 and the right one 20, so a time-to-live stored for a skipped
        // record would show here.
        EXPECT_EQ(20U, ttls_[0]);
    }
}

TEST_F(ResolveScriptedTest, EachAddressKeepsTheTtlOfItsOwnRecordThroughACnameChain)
{
    ProbeListeners listeners({"127.0.0.6"});
    ASSERT_TRUE(listeners.Ok());
    // The four records carry four different times, 50, 60, 30 and 40, so a value taken from an
    // alias or from the neighbouring address is seen at once.
    DnsResponder responder("127.0.0.1", Answer([](const std::string &name) {
        return std::vector<DnsRecord>{DnsCname(name, "mid.test", 50), DnsCname("mid.test", "end.test", 60),
                                      DnsA("end.test", "127.0.0.5", 30), DnsA("end.test", "127.0.0.6", 40)};
    }));
    // The reader alone: two addresses with their own time-to-live.
    std::string name = "alias.test";
    DNS_IpAddr server = DnsServer(responder.Ip(), responder.Port());
    int32_t sock = -1;
    DNS_SentQuery sent{};
    ASSERT_EQ(0U, DNS_Query(name.data(), (uint32_t)name.size(), &server, DNS_SEARCH_A, &sock, &sent));
    struct pollfd p {sock, POLLIN, 0};
    ASSERT_EQ(1, poll(&p, 1, 5000));
    uint32_t count = DNS_MAX_ADDRS;
    ASSERT_EQ(0U, DNS_Read(sock, &sent, addrs_, &count, ttls_));
    KAVO_CloseSocket(sock);
    // The two CNAME records take no slot, so the third record of the answer lands at index 0 and
    // the fourth at index 1.
    ASSERT_EQ(2U, count);
    EXPECT_EQ("127.0.0.5", AddrText(addrs_[0]));
    EXPECT_EQ(30U, ttls_[0]);
    EXPECT_EQ("127.0.0.6", AddrText(addrs_[1]));
    EXPECT_EQ(40U, ttls_[1]);
    // The resolution: the listening address with its record's time-to-live.
    uint32_t index = 0;
    ASSERT_EQ(0U, Resolve("alias.test", {&responder}, kWinTimeoutSec, &index));
    EXPECT_EQ("127.0.0.6", AddrText(addrs_[0]));
    // The winner was second in the answer but is returned at index 0; its time-to-live has to move
    // with it, or 30 would stand here.
    EXPECT_EQ(40U, ttls_[0]);
}

TEST_F(ResolveScriptedTest, NameErrorClosesOnlyThatServer)
{
    ProbeListeners listeners({"127.0.0.3"});
    ASSERT_TRUE(listeners.Ok());
    // Response code 3 is the DNS name error. It says that the name does not exist, yet the
    // resolver must go on waiting for the other server.
    DnsResponder failing("127.0.0.1", Answer([](const std::string &) { return std::vector<DnsRecord>{}; }, 3));
    // The second server answers only after the first one's error was sent,
    // so the error is read first.
    DnsResponder answering("127.0.0.2", [&failing](const Bytes &q) {
        failing.WaitReplies(1);
        return std::vector<Bytes>{DnsBuildAnswer(q, 0, {DnsA(DnsQueryName(q), "127.0.0.3", 10)})};
    });
    LogCapture log;
    uint32_t index = 0;
    ASSERT_EQ(0U, Resolve("host.test", {&failing, &answering}, kWinTimeoutSec, &index));
    EXPECT_EQ("127.0.0.3", AddrText(addrs_[0]));
    EXPECT_EQ(1U, index);
    // Without this check the test would also pass if the second answer had won before the error
    // was looked at.
    EXPECT_TRUE(log.Contains("DNS_Read i:0")) << "the error answer was read";
}

TEST_F(ResolveScriptedTest, SilentServersTimeOutAfterTwiceTheTimeoutPollsResendingEachTime)
{
    DnsResponder first("127.0.0.1");
    DnsResponder second("127.0.0.2");
    uint32_t index = 0;
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(DNS_ERR_TIMEOUT, Resolve("host.test", {&first, &second}, 1, &index));
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    // Three empty polls of 500 ms; each re-sends to both servers.
    EXPECT_GE(elapsed.count(), 1400);
    for (const DnsResponder *r : {&first, &second}) {
        // The last re-send may still be under way when DNS_Resolve returns, so up to 1 s is
        // allowed for it. Four queries are expected: the first send and one after each of the
        // three empty polls.
        for (int i = 0; i < 100 && r->QueryCount() < 4; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const std::vector<Bytes> queries = r->Queries();
        ASSERT_EQ(4U, queries.size());
        std::set<uint16_t> ids;
        for (const Bytes &q : queries) {
            ids.insert(DnsQueryId(q));
            EXPECT_EQ("host.test", DnsQueryName(q));
        }
        EXPECT_EQ(1U, ids.size()) << "every re-send repeats the id of the query outstanding";
    }
}

TEST_F(ResolveScriptedTest, RefusedAddressIsClosedAndAnotherWins)
{
    // 127.0.0.2 refuses; it is answered first, so its probe is polled first.
    ProbeListeners listeners({"127.0.0.3"});
    ASSERT_TRUE(listeners.Ok());
    DnsResponder responder("127.0.0.1", Answer([](const std::string &name) {
        return std::vector<DnsRecord>{DnsA(name, "127.0.0.2", 10), DnsA(name, "127.0.0.3", 20)};
    }));
    LogCapture log;
    uint32_t index = 0;
    ASSERT_EQ(0U, Resolve("host.test", {&responder}, kWinTimeoutSec, &index));
    EXPECT_EQ("127.0.0.3", AddrText(addrs_[0]));
    EXPECT_EQ(20U, ttls_[0]);
    EXPECT_TRUE(log.Contains("detect poll failed"));
}

TEST_F(ResolveScriptedTest, OnlyRefusingAddressesEndByTheTimeout)
{
    ProbeListeners listeners({"127.0.0.3"});
    ASSERT_TRUE(listeners.Ok());
    DnsResponder responder("127.0.0.1", Answer([](const std::string &name) {
        return std::vector<DnsRecord>{DnsA(name, "127.0.0.2", 10), DnsA(name, "127.0.0.4", 10)};
    }));
    uint32_t index = 0;
    // An answer was read without error, so the result is the time-out and not the read failure
    // that servers without a usable answer produce.
    EXPECT_EQ(DNS_ERR_TIMEOUT, Resolve("host.test", {&responder}, 1, &index));
}

TEST_F(ResolveScriptedTest, ClearedRunningFlagEndsTheLoopAtItsNextPass)
{
    DnsResponder silent("127.0.0.1");
    int32_t running = 1;
    std::thread stopper([&running] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // The flag is shared between two threads, so it is written atomically; the resolver is
        // given its address and sees the change while it runs.
        __atomic_store_n(&running, 0, __ATOMIC_RELEASE);
    });
    uint32_t index = 0;
    const Clock::time_point start = Clock::now();
    const uint32_t ret = Resolve("host.test", {&silent}, 30, &index, &running);
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    // Joined before the checks: the thread refers to running on this stack, and destroying a
    // std::thread that is still joinable ends the program.
    stopper.join();
    EXPECT_EQ(DNS_ERR_TIMEOUT, ret);
    // The flag drops after 300 ms and is noticed at the next pass. 3 s leaves room for a slow
    // machine and is still far below the 30 s time-out.
    EXPECT_LT(elapsed.count(), 3000) << "a 30 s time-out was cut short";
}

TEST_F(ResolveScriptedTest, StrayAnswersAreIgnoredAndTheRightOneTaken)
{
    // Each stray answer points at a listening address; taking it would win.
    struct Case {
        const char *what;
        std::function<Bytes(const Bytes &)> stray;
    };
    // Each stray is wrong in one respect. The XOR with a non-zero value always changes the low id
    // byte; the other two keep the right id and differ in the question, by name or by type 28 in
    // place of 1, so comparing the id alone would let them through.
    const Case cases[] = {
        {"id not sent",
         [](const Bytes &q) {
             Bytes a = DnsBuildAnswer(q, 0, {DnsA(DnsQueryName(q), "127.0.0.9", 10)});
             a[1] ^= 0x5A;
             return a;
         }},
        {"other name",
         [](const Bytes &q) {
             Bytes other = DnsMakeQuery(DnsQueryId(q), "evil.test", 1);
             return DnsBuildAnswer(other, 0, {DnsA("evil.test", "127.0.0.9", 10)});
         }},
        {"other type",
         [](const Bytes &q) {
             Bytes other = DnsMakeQuery(DnsQueryId(q), DnsQueryName(q), 28);
             return DnsBuildAnswer(other, 0, {DnsA(DnsQueryName(q), "127.0.0.9", 10)});
         }},
    };
    ProbeListeners listeners({"127.0.0.3", "127.0.0.9"});
    ASSERT_TRUE(listeners.Ok());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DnsResponder responder("127.0.0.1", [&c](const Bytes &q) {
            // The stray goes out ahead of the right answer, so the resolver has to pass over it
            // and keep the same server open for the next datagram.
            return std::vector<Bytes>{c.stray(q), DnsBuildAnswer(q, 0, {DnsA(DnsQueryName(q), "127.0.0.3", 10)})};
        });
        uint32_t index = 0;
        ASSERT_EQ(0U, Resolve("host.test", {&responder}, kWinTimeoutSec, &index));
        EXPECT_EQ("127.0.0.3", AddrText(addrs_[0]));
        EXPECT_EQ(0, listeners.TakeConnections("127.0.0.9"));
        listeners.TakeConnections("127.0.0.3");
    }
}

TEST_F(ResolveScriptedTest, BrokenAnswersFailOnlyTheirServer)
{
    // A good answer with 127.0.0.9 (listening) spoilt in one place.
    struct Case {
        const char *what;
        std::function<void(Bytes *)> spoil;
    };
    // Offsets from the end rest on the tail of an A record: type (2), class (2), time-to-live (4),
    // data length (2), address (4). So size - 5 is the low byte of the length, and 0x40 claims 64
    // bytes where 4 remain; size - 13 is the low byte of the type, and 5 makes it a CNAME. From
    // the front, byte 2 holds the response bit, byte 3 the response code, byte 7 the low byte of
    // the answer count, and byte 12 the first label's length, where 0x3F claims 63 bytes.
    const Case cases[] = {
        {"header cut", [](Bytes *a) { a->resize(7); }},
        {"question cut", [](Bytes *a) { a->resize(16); }},
        {"record name cut", [](Bytes *a) { a->resize(29); }},
        {"record fixed part cut", [](Bytes *a) { a->resize(a->size() - 8); }},
        {"record data cut", [](Bytes *a) { a->resize(a->size() - 1); }},
        {"data length past the end", [](Bytes *a) { (*a)[a->size() - 5] = 0x40; }},
        {"label running past the end", [](Bytes *a) { (*a)[12] = 0x3F; }},
        {"not a response", [](Bytes *a) { (*a)[2] &= 0x7F; }},
        {"no answer records", [](Bytes *a) { (*a)[7] = 0; }},
        {"server failure code", [](Bytes *a) { (*a)[3] |= 2; }},
        {"only an alias", [](Bytes *a) { (*a)[a->size() - 13] = 5; }},
    };
    ProbeListeners listeners({"127.0.0.3", "127.0.0.9"});
    ASSERT_TRUE(listeners.Ok());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DnsResponder broken("127.0.0.1", [&c](const Bytes &q) {
            // The question of "host.test" fills bytes 12 to 26. A cut to 7 therefore ends inside
            // the header, a cut to 16 inside the first label, and a cut to 29 two bytes into the
            // answer record.
            Bytes a = DnsBuildAnswer(q, 0, {DnsA(DnsQueryName(q), "127.0.0.9", 10)});
            c.spoil(&a);
            return std::vector<Bytes>{a};
        });
        // Waits until the broken answer has been sent; otherwise the good one could win before the
        // broken one was read and the case would prove nothing.
        DnsResponder good("127.0.0.2", [&broken](const Bytes &q) {
            broken.WaitReplies(1);
            return std::vector<Bytes>{DnsBuildAnswer(q, 0, {DnsA(DnsQueryName(q), "127.0.0.3", 10)})};
        });
        LogCapture log;
        uint32_t index = 0;
        ASSERT_EQ(0U, Resolve("host.test", {&broken, &good}, kWinTimeoutSec, &index));
        EXPECT_EQ("127.0.0.3", AddrText(addrs_[0]));
        // Index 1 is the good server: the broken answer closed the first server and left the
        // second one waiting.
        EXPECT_EQ(1U, index);
        EXPECT_TRUE(log.Contains("DNS_Read i:0, dnsSockId:")) << "the broken answer was read";
        EXPECT_EQ(0, listeners.TakeConnections("127.0.0.9"));
        listeners.TakeConnections("127.0.0.3");
    }
}

TEST_F(ResolveScriptedTest, EveryServerFailingEndsWithTheReadFailure)
{
    DnsResponder first("127.0.0.1", Answer([](const std::string &) { return std::vector<DnsRecord>{}; }, 3));
    DnsResponder second("127.0.0.2", Answer([](const std::string &) { return std::vector<DnsRecord>{}; }, 3));
    uint32_t index = 0;
    // With no server left to wait for, the resolver returns the failure of the read, 1, and not
    // DNS_ERR_TIMEOUT.
    EXPECT_EQ(1U, Resolve("host.test", {&first, &second}, kWinTimeoutSec, &index));
}

TEST_F(ResolveScriptedTest, ParameterChecks)
{
    DnsResponder responder("127.0.0.1");
    DNS_IpAddr server = DnsServer(responder.Ip(), responder.Port());
    char name[] = "host.test";
    char empty[] = "";
    DNS_HostName host{DNS_SEARCH_A, name};
    DNS_HostName emptyHost{DNS_SEARCH_A, empty};
    uint32_t count = 1;
    uint32_t zero = 0;
    uint32_t one = 1;
    // Each call has one bad argument and is otherwise valid, so the error can come from that
    // argument alone: no host, no room for addresses, no servers, an empty name.
    EXPECT_EQ(DNS_ERR_PARAM, DNS_Resolve(nullptr, addrs_, &count, nullptr, 1, ttls_, &server, &one));
    EXPECT_EQ(DNS_ERR_PARAM, DNS_Resolve(&host, addrs_, &zero, nullptr, 1, ttls_, &server, &one));
    // The counts are in and out values, so zero is set again before it serves as the server count.
    zero = 0;
    EXPECT_EQ(DNS_ERR_PARAM, DNS_Resolve(&host, addrs_, &count, nullptr, 1, ttls_, &server, &zero));
    EXPECT_EQ(DNS_ERR_PARAM, DNS_Resolve(&emptyHost, addrs_, &count, nullptr, 1, ttls_, &server, &one));
    // The checks have to come before any send: four rejected calls must leave the responder
    // without a query.
    EXPECT_EQ(0U, responder.QueryCount());
}

TEST(DnsHostNameTest, LengthAndLabelLimits)
{
    struct Case {
        std::string name;
        uint32_t expected;
    };
    // A label may have 63 characters and a whole name 255. "test." plus 64 letters puts the long
    // label last, where no dot follows to end it. In the two longest names each replace swaps one
    // letter for a dot, so the length stays 255 or 256; their labels are 50, 49, 49, 49 and 54 or
    // 55 long, all allowed, and the total alone decides.
    const Case cases[] = {
        {"host.test", 0},
        {std::string(63, 'a') + ".test", 0},
        {std::string(64, 'a') + ".test", 1},
        {"test." + std::string(64, 'a'), 1},
        {std::string(255, 'a').replace(50, 1, ".").replace(100, 1, ".").replace(150, 1, ".").replace(200, 1, "."),
         0},
        {std::string(256, 'a').replace(50, 1, ".").replace(100, 1, ".").replace(150, 1, ".").replace(200, 1, "."),
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.size());
        EXPECT_EQ(c.expected, dnsCheckHostName(c.name.c_str()));
    }
    // A null name is refused with the same result as one that is too long, and is not read.
    EXPECT_EQ(1U, dnsCheckHostName(nullptr));
}

}  // namespace
}  // namespace dodada_test
