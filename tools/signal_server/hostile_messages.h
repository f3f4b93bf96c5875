// A seeded feed of hostile signalling messages made from the real message
// shapes the loopback server sends (every notification kind and the
// answers). Every other message is one step of a sweep that visits each
// member of each shape in turn (the shapes taking turns step by step) and
// replaces it with a 70 kB string, moves
// its value under a 5,000-character key, repeats it (or its array) 50
// times, or gives it the wrong type; the others carry one to three random
// mutations: members replaced by oversized strings of one character, keys
// thousands of characters long, members of the wrong type, missing
// members, deep nesting, arrays repeated many times, unknown ids, another
// kind's "type", a text cut short or with stray bytes. At a fixed interval
// a message is made longer than a client accepts (a member repeated as 70 kB
// strings until the text passes a given size). Each message also says how
// it is delivered: in one frame or in fragments of a given size, once or as
// a flood of copies. The same seed gives the same messages, so a failure
// reproduces.
#ifndef DODADA_TOOLS_SIGNAL_SERVER_HOSTILE_MESSAGES_H
#define DODADA_TOOLS_SIGNAL_SERVER_HOSTILE_MESSAGES_H

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace signal_server {

struct HostileMessage {
    std::string text;
    size_t fragment = 0;     // bytes per frame fragment, 0: one frame
    int copies = 1;          // sent back to back
    bool overLimit = false;  // one of the over-long messages
    std::string what;        // the shape and its mutations, for logs
};

class HostileFeed {
public:
    struct Limits {
        // Mutated texts that grow past this are made again with fewer
        // mutations (a client takes messages of up to 1 MiB).
        size_t maxBytes = 900 * 1024;
        // Every overLimitEvery-th message (0: none) is at least
        // overLimitBytes long.
        uint64_t overLimitEvery = 250;
        size_t overLimitBytes = 3 * 1024 * 1024;
    };

    HostileFeed(uint64_t seed, Limits limits);
    explicit HostileFeed(uint64_t seed) : HostileFeed(seed, Limits{}) {}

    // The next message. Thread-safe.
    HostileMessage Next();
    // The text (an answer the server built) with one to three mutations
    // that keep its request id, so that it reaches the client's answer
    // handling. Thread-safe.
    std::string MutateAnswer(const std::string &text, std::string *what);

    // The real shapes the feed starts from (unmutated), with their names.
    static std::vector<std::pair<std::string, std::string>> Shapes();

    uint64_t Seed() const { return seed_; }
    // The shapes the sweep has not yet given every kind of step. Thread-safe.
    std::vector<std::string> Unswept();

private:
    std::string MutateLocked(const std::string &text, bool keepRequestId, std::string *what);
    // The sweep's next step on its shape, then the sweep moves on.
    std::string SweepLocked(std::string *what);
    std::string OverLimitLocked(std::string *what);

    std::mutex lock_;
    uint64_t seed_;
    Limits limits_;
    std::mt19937_64 rng_;
    std::vector<std::pair<std::string, std::string>> shapes_;
    uint64_t count_ = 0;
    // Where the sweep is on each shape (the member, and the kind of step
    // on it), and the shape of its next step.
    struct SweepCursor {
        size_t node = 0;
        int kind = 0;
        uint64_t steps = 0;
    };
    std::vector<SweepCursor> sweepCursors_;
    size_t sweepShape_ = 0;
};

}  // namespace signal_server

#endif
