/*
 * Runs PlanSends over a table of queues and compares the groups it returns with the groups written
 * in the table. Cases builds the table from small helpers for addresses, runs of equal datagrams
 * and index ranges. The test hands the planner its output arrays and turns each returned group
 * back into a list of queue indexes through the order array. Apart from the table, it checks that
 * the members of a group share an address and fit its segment length, and that no datagram stays
 * unmarked.
 */
#include "relay_send_plan.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using media_relay::kMaxSegmentedBytes;
using media_relay::kMaxSegments;
using media_relay::PlanSends;
using media_relay::QueuedDatagram;
using media_relay::SendGroup;

sockaddr_in To(uint16_t port, uint32_t host = INADDR_LOOPBACK)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(host);
    a.sin_port = htons(port);
    return a;
}

// Both the order of the groups and the order inside each one are compared, so {{0, 2}, {1, 3}}
// means a first send with datagrams 0 and 2, then a second with 1 and 3.
struct Case {
    std::string name;
    std::vector<QueuedDatagram> queue;
    std::vector<size_t> done;  // indexes already dealt with
    bool segmented;
    std::vector<std::vector<size_t>> groups;  // the queue indexes of each send, in send order
};

std::vector<QueuedDatagram> Same(size_t count, size_t len, const sockaddr_in &to)
{
    return std::vector<QueuedDatagram>(count, QueuedDatagram{len, to});
}

std::vector<size_t> Range(size_t first, size_t count)
{
    std::vector<size_t> r(count);
    for (size_t i = 0; i < count; ++i) {
        r[i] = first + i;
    }
    return r;
}

std::vector<Case> Cases()
{
    const sockaddr_in a = To(5000);
    const sockaddr_in b = To(5002);
    const sockaddr_in aOtherPort = To(5001);
    // The host is in host byte order until To converts it, so adding 1 gives 127.0.0.2.
    const sockaddr_in aOtherHost = To(5000, INADDR_LOOPBACK + 1);
    std::vector<Case> cases = {
        {"empty", {}, {}, true, {}},
        {"two receivers take turns", {{100, a}, {100, b}, {100, a}, {100, b}}, {}, true, {{0, 2}, {1, 3}}},
        {"a shorter one ends a run as its last",
         {{100, a}, {100, a}, {60, a}, {100, a}},
         {},
         true,
         {{0, 1, 2}, {3}}},
        {"a longer one starts a run of its own", {{60, a}, {100, a}, {100, a}}, {}, true, {{0}, {1, 2}}},
        {"a run is not taken past a datagram of another length to its address",
         {{100, a}, {100, b}, {120, a}, {100, b}, {100, a}},
         {},
         true,
         {{0}, {1, 3}, {2, 4}}},
        {"port and host both tell receivers apart",
         {{100, a}, {100, aOtherPort}, {100, aOtherHost}, {100, a}},
         {},
         true,
         {{0, 3}, {1}, {2}}},
        {"unsegmented: one datagram a send, in queue order",
         {{100, a}, {100, b}, {100, a}},
         {},
         false,
         {{0}, {1}, {2}}},
        {"datagrams already sent are left out", {{100, a}, {100, a}, {100, a}}, {1}, true, {{0, 2}}},
        {"empty datagrams are sent alone", {{0, a}, {0, a}, {100, a}, {0, a}}, {}, true, {{0}, {1}, {2}, {3}}},
    };
    Case bytes{"a run stops short of the byte limit", Same(50, 1400, a), {}, true, {}};
    // The two expected groups hold only while fit lies between 25 and 49 and does not exceed
    // kMaxSegments; change the 50 if the limits move.
    const size_t fit = kMaxSegmentedBytes / 1400;
    bytes.groups = {Range(0, fit), Range(fit, 50 - fit)};
    cases.push_back(bytes);
    // Datagrams of 10 bytes keep the total small, so that the count is reached before the byte
    // limit; the 6 left over form the second group.
    Case segments{"a run stops at the segment limit", Same(kMaxSegments + 6, 10, a), {}, true, {}};
    segments.groups = {Range(0, kMaxSegments), Range(kMaxSegments, 6)};
    cases.push_back(segments);
    return cases;
}

TEST(RelaySendPlan, GroupsFollowTheirTable)
{
    for (const Case &c : Cases()) {
        SCOPED_TRACE(c.name);
        const size_t n = c.queue.size();
        // A plain array, because vector<bool> packs its elements and has no bool pointer to give;
        // the trailing () starts each mark as false.
        std::unique_ptr<bool[]> planned(new bool[n + 1]());
        for (size_t i : c.done) {
            planned[i] = true;
        }
        bool *marks = planned.get();
        std::vector<size_t> order(n + 1, 999);
        std::vector<SendGroup> groups(n + 1);
        const size_t count = PlanSends(c.queue.data(), marks, n, c.segmented, order.data(), groups.data());
        std::vector<std::vector<size_t>> got;
        // A group's first and count select a stretch of order, not of the queue: order 0, 2, 1, 3
        // with groups (0, 2) and (2, 2) reads back as {0, 2} and {1, 3}.
        for (size_t g = 0; g < count; ++g) {
            std::vector<size_t> members(order.begin() + static_cast<long>(groups[g].first),
                                        order.begin() + static_cast<long>(groups[g].first + groups[g].count));
            got.push_back(members);
            // Every member but the last has the segment length; the last
            // is no longer; all go to one address.
            for (size_t k = 0; k < members.size(); ++k) {
                const QueuedDatagram &d = c.queue[members[k]];
                EXPECT_TRUE(media_relay::SameAddress(d.to, c.queue[members[0]].to));
                if (k + 1 < members.size()) {
                    EXPECT_EQ(d.len, groups[g].segment);
                } else {
                    EXPECT_LE(d.len, groups[g].segment);
                }
            }
        }
        EXPECT_EQ(got, c.groups);
        for (size_t i = 0; i < n; ++i) {
            EXPECT_TRUE(marks[i]) << "datagram " << i << " left unplanned";
        }
    }
}

}  // namespace
