/*
 * Runs a real dnsmasq as a child process for as long as the peer object lives. The constructor
 * writes the hosts file, picks a free port, spawns dnsmasq and probes it over UDP, moving to
 * another port when the child exits early or stays silent. pid_ above 0 means a child that still
 * has to be signalled and reaped, by the constructor after a failed try and otherwise by the
 * destructor. QueriesFor later reads the log dnsmasq writes in the same temporary directory.
 */
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "common/dns_responder.h"
#include "common/peer_process.h"

namespace dodada_test {
namespace {

constexpr int kStartTries = 3;
constexpr int kReadyTries = 50;
constexpr int kReadyWaitMs = 100;

}  // namespace

DnsmasqPeer::DnsmasqPeer(const std::string &ip, const std::string &hostsText, const std::vector<std::string> &cnames,
                         uint32_t localTtl)
    : dir_("dnsmasq"), ip_(ip)
{
    WriteFileText(dir_.Join("hosts"), hostsText);
    for (int attempt = 0; attempt < kStartTries && !ready_; ++attempt) {
        // The port is free only at this moment; another process can take it before dnsmasq binds,
        // hence the retries.
        port_ = FreeLoopbackPort(SOCK_DGRAM, ip);
        std::vector<std::string> args = {"dnsmasq", "--keep-in-foreground", "--conf-file=/dev/null",
                                         "--no-resolv", "--no-hosts", "--addn-hosts=" + dir_.Join("hosts"),
                                         "--listen-address=" + ip, "--bind-interfaces",
                                         "--port=" + std::to_string(port_), "--local-ttl=" + std::to_string(localTtl),
                                         "--local=/test/", "--log-queries", "--log-facility=" + dir_.Join("log"),
                                         "--pid-file=", "--cache-size=0"};
        if (geteuid() == 0) {
            args.push_back("--user=root");
        }
        for (const std::string &c : cnames) {
            args.push_back("--cname=" + c);
        }
        pid_ = SpawnPeer(args, "/dev/null", dir_.Join("stderr"));
        if (pid_ < 0) {
            return;
        }
        for (int i = 0; i < kReadyTries && !ready_; ++i) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;  // exited (port taken): another port
                break;
            }
            // Any answer counts, NXDOMAIN too. With 50 probes of 100 ms a silent child is dropped
            // after about 5 s.
            ready_ = !DnsExchange(ip_, port_, DnsMakeQuery(1, "ready.test", 1), kReadyWaitMs).empty();
        }
        if (!ready_ && pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
}

DnsmasqPeer::~DnsmasqPeer()
{
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

std::string DnsmasqPeer::Endpoint() const
{
    return ip_ + ":" + std::to_string(port_);
}

size_t DnsmasqPeer::QueriesFor(const std::string &type, const std::string &name) const
{
    const std::string text = ReadFileText(dir_.Join("log"));
    // The closing " from" keeps a.test from matching a.test.test.
    const std::string needle = "query[" + type + "] " + name + " from";
    size_t count = 0;
    for (size_t pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + 1)) {
        ++count;
    }
    return count;
}

}  // namespace dodada_test
