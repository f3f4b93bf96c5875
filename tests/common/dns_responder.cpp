/*
 * Answers DNS queries over UDP from a script, and builds and reads the messages involved. A
 * responder's thread polls its socket, records each query, runs the current script on it and sends
 * every reply the script returns to the asker. One mutex guards the script and the recorded
 * queries, while the reply count is read without it. The free functions write uncompressed names
 * and big-endian fields, so a script can form its replies from the query it is given.
 */
#include "common/dns_responder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace dodada_test {
namespace {

constexpr size_t kHeaderSize = 12;
constexpr int kPollMs = 20;

void PutU16(Bytes *out, uint16_t value)
{
    out->push_back((uint8_t)(value >> 8));
    out->push_back((uint8_t)(value & 0xFF));
}

// Writes each label behind its length byte and ends with a zero: "a.bc" becomes 1 'a' 2 'b' 'c' 0.
// An empty name gives the zero alone, and a trailing dot adds nothing.
void PutName(Bytes *out, const std::string &name)
{
    size_t start = 0;
    while (start < name.size()) {
        size_t dot = name.find('.', start);
        if (dot == std::string::npos) {
            dot = name.size();
        }
        out->push_back((uint8_t)(dot - start));
        out->insert(out->end(), name.begin() + (long)start, name.begin() + (long)dot);
        start = dot + 1;
    }
    out->push_back(0);
}

// Offset after the first question's name; 0 when there is none.
size_t QuestionNameEnd(const Bytes &query)
{
    size_t pos = kHeaderSize;
    while (pos < query.size() && query[pos] != 0) {
        // The extra 1 steps over the length byte itself. A length that points past the end carries
        // pos out of the query, which ends the loop and gives 0.
        pos += query[pos] + 1U;
    }
    return pos < query.size() ? pos + 1 : 0;
}

// Port 0 lets the system choose, so the port is read back with getsockname. The caller owns the
// returned descriptor; on failure it is -1 and *bound is left as it was.
int BindUdp(const std::string &ip, uint16_t port, uint16_t *bound)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    inet_pton(AF_INET, ip.c_str(), &addr.sin_addr);
    socklen_t len = sizeof(addr);
    if (bind(fd, (sockaddr *)&addr, sizeof(addr)) != 0 || getsockname(fd, (sockaddr *)&addr, &len) != 0) {
        close(fd);
        return -1;
    }
    *bound = ntohs(addr.sin_port);
    return fd;
}

}  // namespace

DnsRecord DnsA(const std::string &name, const std::string &ipv4, uint32_t ttl)
{
    Bytes data(4);
    inet_pton(AF_INET, ipv4.c_str(), data.data());
    return DnsRecord{name, 1, ttl, data};
}

DnsRecord DnsAaaa(const std::string &name, const std::string &ipv6, uint32_t ttl)
{
    Bytes data(16);
    inet_pton(AF_INET6, ipv6.c_str(), data.data());
    return DnsRecord{name, 28, ttl, data};
}

DnsRecord DnsCname(const std::string &name, const std::string &target, uint32_t ttl)
{
    Bytes data;
    PutName(&data, target);
    return DnsRecord{name, 5, ttl, data};
}

uint16_t DnsQueryId(const Bytes &query)
{
    return query.size() < 2 ? 0 : (uint16_t)((query[0] << 8) | query[1]);
}

std::string DnsQueryName(const Bytes &query)
{
    std::string name;
    size_t pos = kHeaderSize;
    while (pos < query.size() && query[pos] != 0) {
        const size_t label = query[pos];
        // A label cut short by the end of the query is dropped, and the labels read before it are
        // returned.
        if (pos + 1 + label > query.size()) {
            return name;
        }
        if (!name.empty()) {
            name += '.';
        }
        name.append((const char *)query.data() + pos + 1, label);
        pos += label + 1;
    }
    return name;
}

uint16_t DnsQueryType(const Bytes &query)
{
    const size_t end = QuestionNameEnd(query);
    return end == 0 || end + 2 > query.size() ? 0 : (uint16_t)((query[end] << 8) | query[end + 1]);
}

Bytes DnsBuildAnswer(const Bytes &query, uint8_t rcode, const std::vector<DnsRecord> &answers)
{
    Bytes out;
    PutU16(&out, DnsQueryId(query));
    // 0x81 marks a response with recursion desired; the next byte sets recursion available and
    // carries rcode in its low four bits.
    out.push_back(0x81);
    out.push_back((uint8_t)(0x80 | (rcode & 0x0F)));
    PutU16(&out, 1);
    PutU16(&out, (uint16_t)answers.size());
    PutU16(&out, 0);
    PutU16(&out, 0);
    const size_t end = QuestionNameEnd(query);
    // The 4 bytes after the name are the question's type and class. For "a.bc" the name fills
    // bytes 12 to 17, end is 18, and bytes 12 to 21 are copied.
    if (end != 0 && end + 4 <= query.size()) {
        out.insert(out.end(), query.begin() + kHeaderSize, query.begin() + (long)end + 4);
    }
    for (const DnsRecord &r : answers) {
        PutName(&out, r.name);
        PutU16(&out, r.type);
        PutU16(&out, 1);
        PutU16(&out, (uint16_t)(r.ttl >> 16));
        PutU16(&out, (uint16_t)(r.ttl & 0xFFFF));
        PutU16(&out, (uint16_t)r.data.size());
        out.insert(out.end(), r.data.begin(), r.data.end());
    }
    return out;
}

Bytes DnsMakeQuery(uint16_t id, const std::string &name, uint16_t type)
{
    Bytes out;
    PutU16(&out, id);
    PutU16(&out, 0x0100);
    PutU16(&out, 1);
    PutU16(&out, 0);
    PutU16(&out, 0);
    PutU16(&out, 0);
    PutName(&out, name);
    PutU16(&out, type);
    PutU16(&out, 1);
    return out;
}

// Makes one attempt without a retry; an empty result stands for a failed socket or send, a timeout
// or an empty datagram alike. The socket is bound to loopback, so the server has to be on this
// machine.
Bytes DnsExchange(const std::string &ip, uint16_t port, const Bytes &query, int timeoutMs)
{
    uint16_t unused = 0;
    const int fd = BindUdp("127.0.0.1", 0, &unused);
    if (fd < 0) {
        return {};
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    inet_pton(AF_INET, ip.c_str(), &to.sin_addr);
    Bytes answer;
    if (sendto(fd, query.data(), query.size(), 0, (sockaddr *)&to, sizeof(to)) == (ssize_t)query.size()) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) == 1) {
            uint8_t buffer[4096];
            const ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
            if (n > 0) {
                answer.assign(buffer, buffer + n);
            }
        }
    }
    close(fd);
    return answer;
}

DnsResponder::DnsResponder(const std::string &ip, Script script) : ip_(ip), script_(std::move(script))
{
    fd_ = BindUdp(ip, 0, &port_);
    // Without a socket no thread starts, which is why the destructor checks joinable and the
    // descriptor.
    if (fd_ >= 0) {
        thread_ = std::thread([this] { Run(); });
    }
}

DnsResponder::~DnsResponder()
{
    // The thread sees the flag after at most one poll timeout once it is idle. The socket is
    // closed only after the join, so the loop never polls a closed descriptor.
    stop_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
    if (fd_ >= 0) {
        close(fd_);
    }
}

std::string DnsResponder::Endpoint() const
{
    return ip_ + ":" + std::to_string(port_);
}

// Takes effect from the next query; one already being answered keeps the copy it took.
void DnsResponder::SetScript(Script script)
{
    std::lock_guard<std::mutex> lock(mutex_);
    script_ = std::move(script);
}

std::vector<Bytes> DnsResponder::Queries() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return queries_;
}

size_t DnsResponder::QueryCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return queries_.size();
}

bool DnsResponder::WaitReplies(size_t count) const
{
    // Waits up to about ten seconds, 1000 sleeps of 10 ms. It counts replies, not queries, so a
    // script that returns two replies to one query adds two.
    for (int i = 0; i < 1000 && replies_.load() < count; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return replies_.load() >= count;
}

void DnsResponder::Run()
{
    while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, kPollMs) != 1) {
            continue;
        }
        uint8_t buffer[4096];
        sockaddr_in from{};
        socklen_t fromLen = sizeof(from);
        const ssize_t n = recvfrom(fd_, buffer, sizeof(buffer), 0, (sockaddr *)&from, &fromLen);
        if (n <= 0) {
            continue;
        }
        const Bytes query(buffer, buffer + n);
        // The script is copied under the lock but called after its release, so it may itself call
        // Queries or SetScript without a deadlock. The query is recorded first and so counts even
        // when there is no script.
        Script script;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            queries_.push_back(query);
            script = script_;
        }
        if (!script) {
            continue;
        }
        for (const Bytes &reply : script(query)) {
            (void)sendto(fd_, reply.data(), reply.size(), 0, (sockaddr *)&from, fromLen);
            // Raised after sendto returns, so a count seen by WaitReplies covers only sends
            // already attempted.
            ++replies_;
        }
    }
}

}  // namespace dodada_test
