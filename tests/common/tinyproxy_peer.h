// Test peer: tinyproxy, the HTTP proxy, run in the foreground on 127.0.0.1
// at a port the system chose, from a configuration written for the test:
// Basic proxy authorisation with one user, clients from 127.0.0.1 only,
// CONNECT allowed to the given ports only, outgoing connections made from
// a loopback address of their own (so that a server tells a connection
// through the proxy from a direct one by its peer address), and a log file
// that shows every request the proxy took.
#ifndef DODADA_TESTS_COMMON_TINYPROXY_PEER_H
#define DODADA_TESTS_COMMON_TINYPROXY_PEER_H

#include <sys/types.h>

#include <string>
#include <vector>

#include "common/temp_dir.h"

namespace dodada_test {

struct TinyproxyOptions {
    std::string user;      // empty: no proxy authorisation asked
    std::string password;
    std::vector<int> connectPorts;  // the ports CONNECT may reach (empty: none listed, all allowed)
    std::string outgoingAddress = "127.0.0.2";
    int port = 0;  // 0: a free port the system chooses; else this one (a restart on the same port)
};

class TinyproxyPeer {
public:
    static constexpr const char *kOutgoing = "127.0.0.2";

    explicit TinyproxyPeer(TinyproxyOptions options);
    ~TinyproxyPeer();
    TinyproxyPeer(const TinyproxyPeer &) = delete;
    TinyproxyPeer &operator=(const TinyproxyPeer &) = delete;

    // True once the proxy accepts connections.
    bool Ready() const { return ready_; }
    int Port() const { return port_; }
    // "http://127.0.0.1:<port>", with "user:password@" when withCredentials.
    std::string Url(bool withCredentials) const;
    // Ends the proxy at once (SIGKILL): every tunnel through it closes.
    void Kill();
    // The proxy's log so far.
    std::string Log() const;
    // The targets of the CONNECT requests the proxy received, in order
    // ("127.0.0.1:4433"), refused ones included.
    std::vector<std::string> ConnectTargets() const;
    // How many tunnels the proxy opened (requests it authorised and
    // connected).
    size_t TunnelsOpened() const;

private:
    TempDir dir_;
    TinyproxyOptions options_;
    int port_ = 0;
    pid_t pid_ = -1;
    bool ready_ = false;
};

}  // namespace dodada_test

#endif
