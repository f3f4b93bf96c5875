// The loopback server's hostile feed reaches, within the messages of a
// short attack, every message shape with every step of its sweep and every
// kind of random mutation and delivery, so that a room test of a minute,
// whose client rejoins now and then, meets all of them.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "hostile_messages.h"

namespace {

using signal_server::HostileFeed;

// Fewer messages than a minute's attack sends to a client (the room test
// asks for more than 500).
constexpr int kShortAttack = 500;

TEST(HostileFeed, AShortAttackReachesEveryShapeAndEveryKindOfMutation)
{
    HostileFeed feed(20240611);
    std::map<std::string, std::set<std::string>> sweepKinds;  // by shape
    std::string all;
    for (int i = 0; i < kShortAttack; ++i) {
        const signal_server::HostileMessage message = feed.Next();
        all += message.what + "\n";
        const size_t sweep = message.what.find("sweep ");
        if (sweep == std::string::npos) {
            continue;
        }
        const size_t colon = message.what.find(':', sweep);
        ASSERT_NE(colon, std::string::npos) << message.what;
        const std::string shape = message.what.substr(sweep + 6, colon - sweep - 6);
        for (const char *kind : {" long-string", " long-key", " x50", " wrong-type"}) {
            if (message.what.find(kind, colon) != std::string::npos) {
                sweepKinds[shape].insert(kind);
            }
        }
    }
    EXPECT_TRUE(feed.Unswept().empty()) << feed.Unswept().front();
    for (const auto &shape : HostileFeed::Shapes()) {
        SCOPED_TRACE(shape.first);
        EXPECT_EQ(sweepKinds[shape.first].size(), 4U) << "every step of the sweep on every shape";
    }
    for (const char *kind : {" long-string", " long-key(rename)", " duplicate-key", " long-key", " wrong-type",
                             " missing", " nested(", " array-x50", " unknown-ids", " type=", " cut", " stray-bytes",
                             "over the limit", " fragments of ", " flood x"}) {
        EXPECT_NE(all.find(kind), std::string::npos) << kind;
    }
}

}  // namespace
