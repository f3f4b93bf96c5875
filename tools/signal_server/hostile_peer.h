// The hostile signalling peer: drives a loopback signalling server (whose
// room host answers the join for real) so that a joined client gets the
// messages of a hostile feed, pushed one after another in the frames the
// feed chose, and answers to its requests mutated by the same feed (the
// join's answer stays real, so a client can join and rejoin).
#ifndef DODADA_TOOLS_SIGNAL_SERVER_HOSTILE_PEER_H
#define DODADA_TOOLS_SIGNAL_SERVER_HOSTILE_PEER_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include "hostile_messages.h"
#include "signal_server.h"

namespace signal_server {

class HostilePeer {
public:
    struct Options {
        // Least time between two messages (the copies of a flood go at once).
        int intervalMs = 20;
        // Messages queued in the server for the target at most; the peer
        // waits while more are.
        size_t maxBacklog = 8;
        // Mutates the answers to the client's requests (all but the join's
        // and the leave's).
        bool mutateAnswers = true;
    };

    // target names the connection to feed (0: none yet, the peer waits).
    // The server and the feed must outlive the peer.
    HostilePeer(SignalServer *server, HostileFeed *feed, std::function<int()> target, Options options);
    ~HostilePeer();
    HostilePeer(const HostilePeer &) = delete;
    HostilePeer &operator=(const HostilePeer &) = delete;

    // Called with each message's description before it is queued (and
    // each mutated answer's); for a log that survives a crash of the peer's
    // client.
    void SetLog(std::function<void(const std::string &)> log);
    // Installs the answer mutation in the server's scenario (the rest of
    // the scenario stays) and starts feeding.
    void Start(const Scenario &scenario);
    // Stops feeding and gives the server its scenario back unmutated.
    void Stop();

    uint64_t Messages() const { return messages_.load(); }
    uint64_t Bytes() const { return bytes_.load(); }
    uint64_t MutatedAnswers() const { return answers_.load(); }
    // Messages longer than a client accepts among Messages().
    uint64_t OverLimitMessages() const { return overLimit_.load(); }

private:
    void Run();

    SignalServer *server_;
    HostileFeed *feed_;
    std::function<int()> target_;
    Options options_;
    std::function<void(const std::string &)> log_;
    Scenario scenario_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> messages_{0};
    std::atomic<uint64_t> bytes_{0};
    std::atomic<uint64_t> answers_{0};
    std::atomic<uint64_t> overLimit_{0};
};

}  // namespace signal_server

#endif
