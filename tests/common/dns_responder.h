// Test peers of the DNS resolver: a scripted UDP responder that answers each
// query with whatever its script makes of it (silence, error codes, wrong
// ids, cut or malformed messages, chosen records), and dnsmasq run in the
// foreground on a loopback address and a free port as the real resolver.
#ifndef DODADA_TESTS_COMMON_DNS_RESPONDER_H
#define DODADA_TESTS_COMMON_DNS_RESPONDER_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

#include "common/temp_dir.h"

namespace dodada_test {

using Bytes = std::vector<uint8_t>;

// One resource record of an answer.
struct DnsRecord {
    std::string name;
    uint16_t type;
    uint32_t ttl;
    Bytes data;
};

DnsRecord DnsA(const std::string &name, const std::string &ipv4, uint32_t ttl);
DnsRecord DnsAaaa(const std::string &name, const std::string &ipv6, uint32_t ttl);
DnsRecord DnsCname(const std::string &name, const std::string &target, uint32_t ttl);

// The query's id, first question name (dotted) and type.
uint16_t DnsQueryId(const Bytes &query);
std::string DnsQueryName(const Bytes &query);
uint16_t DnsQueryType(const Bytes &query);
// An answer to query: its id and question, flags response + recursion
// available, the response code and the records.
Bytes DnsBuildAnswer(const Bytes &query, uint8_t rcode, const std::vector<DnsRecord> &answers);

// A UDP DNS server on ip and a free port, answering from a thread.
class DnsResponder {
public:
    // Responses to one query, sent in order to its sender; none is silence.
    using Script = std::function<std::vector<Bytes>(const Bytes &query)>;

    explicit DnsResponder(const std::string &ip, Script script = nullptr);
    ~DnsResponder();
    DnsResponder(const DnsResponder &) = delete;
    DnsResponder &operator=(const DnsResponder &) = delete;

    const std::string &Ip() const { return ip_; }
    uint16_t Port() const { return port_; }
    // "ip:port" for the server-list setting.
    std::string Endpoint() const;
    void SetScript(Script script);
    std::vector<Bytes> Queries() const;
    size_t QueryCount() const;
    // Replies sent so far.
    size_t ReplyCount() const { return replies_.load(); }
    // Waits (at most 10 s) until at least count replies were sent.
    bool WaitReplies(size_t count) const;

private:
    void Run();

    std::string ip_;
    uint16_t port_ = 0;
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<size_t> replies_{0};
    mutable std::mutex mutex_;
    Script script_;
    std::vector<Bytes> queries_;
    std::thread thread_;
};

// dnsmasq on ip and a free port: no resolv.conf, no system hosts file, the
// given hosts file text, "--cname" aliases, names under ".test" local
// (unknown ones get NXDOMAIN), the local time-to-live, and a query log.
class DnsmasqPeer {
public:
    DnsmasqPeer(const std::string &ip, const std::string &hostsText, const std::vector<std::string> &cnames,
                uint32_t localTtl);
    ~DnsmasqPeer();
    DnsmasqPeer(const DnsmasqPeer &) = delete;
    DnsmasqPeer &operator=(const DnsmasqPeer &) = delete;

    // True once dnsmasq answers queries.
    bool Ready() const { return ready_; }
    const std::string &Ip() const { return ip_; }
    uint16_t Port() const { return port_; }
    std::string Endpoint() const;
    // Queries of the log for name ("query[A] name from"); type "A" or "AAAA".
    size_t QueriesFor(const std::string &type, const std::string &name) const;

private:
    TempDir dir_;
    std::string ip_;
    uint16_t port_ = 0;
    pid_t pid_ = -1;
    bool ready_ = false;
};

// Sends query to ip:port from a fresh socket and returns the answer (empty
// after timeoutMs).
Bytes DnsExchange(const std::string &ip, uint16_t port, const Bytes &query, int timeoutMs);
// A query message as the resolver builds it (id, type, class IN).
Bytes DnsMakeQuery(uint16_t id, const std::string &name, uint16_t type);

}  // namespace dodada_test

#endif
