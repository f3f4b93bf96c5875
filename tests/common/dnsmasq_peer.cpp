#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "common/dns_responder.h"

extern char **environ;

namespace dodada_test {
namespace {

constexpr int kStartTries = 3;
constexpr int kReadyTries = 50;
constexpr int kReadyWaitMs = 100;

// A UDP port free on ip right now.
uint16_t FreeUdpPort(const std::string &ip)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return 0;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    inet_pton(AF_INET, ip.c_str(), &addr.sin_addr);
    socklen_t len = sizeof(addr);
    uint16_t port = 0;
    if (bind(fd, (sockaddr *)&addr, sizeof(addr)) == 0 && getsockname(fd, (sockaddr *)&addr, &len) == 0) {
        port = ntohs(addr.sin_port);
    }
    close(fd);
    return port;
}

pid_t Spawn(const std::vector<std::string> &args, const std::string &errPath)
{
    std::vector<char *> argv;
    for (const std::string &a : args) {
        argv.push_back(const_cast<char *>(a.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

}  // namespace

DnsmasqPeer::DnsmasqPeer(const std::string &ip, const std::string &hostsText, const std::vector<std::string> &cnames,
                         uint32_t localTtl)
    : dir_("dnsmasq"), ip_(ip)
{
    WriteFileText(dir_.Join("hosts"), hostsText);
    for (int attempt = 0; attempt < kStartTries && !ready_; ++attempt) {
        port_ = FreeUdpPort(ip);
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
        pid_ = Spawn(args, dir_.Join("stderr"));
        if (pid_ < 0) {
            return;
        }
        for (int i = 0; i < kReadyTries && !ready_; ++i) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;  // exited (port taken): another port
                break;
            }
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
    const std::string needle = "query[" + type + "] " + name + " from";
    size_t count = 0;
    for (size_t pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + 1)) {
        ++count;
    }
    return count;
}

}  // namespace dodada_test
