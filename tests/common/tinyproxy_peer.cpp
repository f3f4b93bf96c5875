/*
 * Runs tinyproxy as a child process for one test and answers questions about it from its log file.
 * The constructor picks a port, writes the configuration, spawns the proxy and polls until a
 * connection succeeds; ready_ stays false if no attempt gets that far. Configuration, output and
 * log share dir_, which outlives the process because members are destroyed after the destructor
 * body has called Kill().
 */
#include "common/tinyproxy_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "common/peer_process.h"

namespace dodada_test {
namespace {

constexpr int kStartTries = 3;
constexpr int kReadyTries = 100;
constexpr int kReadyWaitMs = 50;
const char kRequestHead[] = "): CONNECT ";
const char kTunnelLine[] = "Established connection to host";

// Probes the port with a real connect and closes it at once, so a true result means something is
// listening on loopback.
bool Accepts(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) == 0;
    close(fd);
    return ok;
}

std::string Config(const TinyproxyOptions &o, int port, const std::string &logPath)
{
    std::ostringstream c;
    c << "Port " << port << "\n"
      << "Listen 127.0.0.1\n"
      << "Bind " << o.outgoingAddress << "\n"
      << "Timeout 600\n"
      << "MaxClients 50\n"
      << "Allow 127.0.0.1\n"
      << "DisableViaHeader Yes\n"
      << "LogFile \"" << logPath << "\"\n"
      << "LogLevel Info\n";
    if (!o.user.empty()) {
        c << "BasicAuth " << o.user << " " << o.password << "\n";
    }
    for (int p : o.connectPorts) {
        c << "ConnectPort " << p << "\n";
    }
    return c.str();
}

}  // namespace

TinyproxyPeer::TinyproxyPeer(TinyproxyOptions options) : dir_("tinyproxy"), options_(std::move(options))
{
    // An attempt sleeps at most 100 times 50 ms, about 5 s, before the child is killed and the
    // next attempt begins. With options_.port at 0 a new free port is asked for each time, so the
    // configuration is rewritten too.
    for (int attempt = 0; attempt < kStartTries && !ready_; ++attempt) {
        port_ = options_.port != 0 ? options_.port : FreeLoopbackPort(SOCK_STREAM, "127.0.0.1");
        if (port_ == 0 || !WriteFileText(dir_.Join("tinyproxy.conf"), Config(options_, port_, dir_.Join("log")))) {
            return;
        }
        pid_ = SpawnPeer({"tinyproxy", "-d", "-c", dir_.Join("tinyproxy.conf")}, dir_.Join("output"),
                         dir_.Join("output"));
        if (pid_ < 0) {
            return;
        }
        for (int i = 0; i < kReadyTries && !ready_; ++i) {
            int status = 0;
            // WNOHANG returns 0 while the child still runs. Once it returns the pid the child is
            // reaped, and pid_ must be cleared so that Kill() can't signal a reused process id.
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;  // exited (the port was taken meanwhile): another port
                break;
            }
            ready_ = Accepts(port_);
            if (!ready_) {
                std::this_thread::sleep_for(std::chrono::milliseconds(kReadyWaitMs));
            }
        }
        if (!ready_) {
            Kill();
        }
    }
}

TinyproxyPeer::~TinyproxyPeer()
{
    Kill();
}

// Reaps the child after the signal so no zombie stays. Resetting pid_ makes a second call, such as
// the destructor's, do nothing; port_ is kept, so Url() still gives the same address.
void TinyproxyPeer::Kill()
{
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

std::string TinyproxyPeer::Url(bool withCredentials) const
{
    std::string url = "http://";
    if (withCredentials && !options_.user.empty()) {
        url += options_.user + ":" + options_.password + "@";
    }
    return url + "127.0.0.1:" + std::to_string(port_);
}

std::string TinyproxyPeer::Log() const
{
    return ReadFileText(dir_.Join("log"));
}

std::vector<std::string> TinyproxyPeer::ConnectTargets() const
{
    std::vector<std::string> targets;
    std::istringstream lines(Log());
    std::string line;
    while (std::getline(lines, line)) {
        const size_t at = line.find(kRequestHead);
        if (at == std::string::npos) {
            continue;
        }
        const size_t begin = at + sizeof(kRequestHead) - 1;
        targets.push_back(line.substr(begin, line.find(' ', begin) - begin));
    }
    return targets;
}

size_t TinyproxyPeer::TunnelsOpened() const
{
    const std::string log = Log();
    size_t count = 0;
    for (size_t at = log.find(kTunnelLine); at != std::string::npos; at = log.find(kTunnelLine, at + 1)) {
        ++count;
    }
    return count;
}

}  // namespace dodada_test
