#include "rtp_peers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "child_process.h"
#include "codec_fixture.h"
#include "frame_md5.h"

namespace dodada_fixture {

namespace {

const char *EncodingName(VideoCodec codec)
{
    return codec == VideoCodec::H264 ? "H264" : "H265";
}

bool Bindable(uint16_t port)
{
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) {
        return false;
    }
    sockaddr_in b{};
    b.sin_family = AF_INET;
    b.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    b.sin_port = htons(port);
    const bool ok = bind(s, reinterpret_cast<sockaddr *>(&b), sizeof(b)) == 0;
    close(s);
    return ok;
}

// An even port whose neighbour is free too (RTP and RTCP), chosen by the
// system.
bool FreePortPair(uint16_t &port)
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        const int a = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(addr);
        if (a < 0 || bind(a, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0 ||
            getsockname(a, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
            if (a >= 0) {
                close(a);
            }
            continue;
        }
        const uint16_t p = ntohs(addr.sin_port);
        close(a);
        if (p % 2 != 0 || p > 65000) {
            continue;
        }
        if (Bindable(p) && Bindable(static_cast<uint16_t>(p + 1))) {
            port = p;
            return true;
        }
    }
    return false;
}

// One line of /proc/net/udp: the local port, the bytes waiting in the
// receive queue and the socket's inode.
struct UdpSocketLine {
    uint16_t port = 0;
    long receiveQueue = 0;
    unsigned long inode = 0;
};

std::vector<UdpSocketLine> UdpSockets()
{
    std::vector<UdpSocketLine> out;
    std::ifstream in("/proc/net/udp");
    std::string line;
    std::getline(in, line);  // the heading
    while (std::getline(in, line)) {
        // "  sl: local_address rem_address st tx_queue:rx_queue tr:when retrnsmt uid timeout inode ..."
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
        unsigned long inode = 0;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
        if (!fields) {
            continue;
        }
        const std::string::size_type portColon = local.find(':');
        const std::string::size_type queueColon = queues.find(':');
        if (portColon == std::string::npos || queueColon == std::string::npos) {
            continue;
        }
        UdpSocketLine entry;
        entry.port = static_cast<uint16_t>(std::stoul(local.substr(portColon + 1), nullptr, 16));
        entry.receiveQueue = std::stol(queues.substr(queueColon + 1), nullptr, 16);
        entry.inode = inode;
        out.push_back(entry);
    }
    return out;
}

// Inodes of the sockets the process holds open.
std::set<unsigned long> SocketInodesOf(pid_t pid)
{
    std::set<unsigned long> out;
    std::error_code ignored;
    const std::string dir = "/proc/" + std::to_string(pid) + "/fd";
    for (const auto &entry : std::filesystem::directory_iterator(dir, ignored)) {
        const std::string target = std::filesystem::read_symlink(entry.path(), ignored).string();
        unsigned long inode = 0;
        if (std::sscanf(target.c_str(), "socket:[%lu]", &inode) == 1) {
            out.insert(inode);
        }
    }
    return out;
}

// The process's own UDP socket on the port, as its /proc/net/udp line;
// false when no socket of that process holds the port. Another program
// may hold the port for a moment (a port chosen as free is free for
// everyone), so only a socket of the peer itself proves it listens.
bool SocketOfProcessOnPort(pid_t pid, uint16_t port, UdpSocketLine *found)
{
    const std::set<unsigned long> inodes = SocketInodesOf(pid);
    for (const UdpSocketLine &entry : UdpSockets()) {
        if (entry.port == port && inodes.count(entry.inode) != 0) {
            *found = entry;
            return true;
        }
    }
    return false;
}

void PutWord(uint8_t *out, uint32_t value)
{
    const uint32_t big = htonl(value);
    std::memcpy(out, &big, sizeof(big));
}

}  // namespace

std::string PeerErrorText(const std::string &path)
{
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    const size_t keep = bytes.size() > 4000 ? 4000 : bytes.size();
    return std::string(bytes.end() - static_cast<std::ptrdiff_t>(keep), bytes.end());
}

namespace {

// Sends the packets to ffmpeg reading an SDP description on a free port
// pair, with the given output arguments; false with *error set when it
// did not start, take the packets or end well.
bool RunFfmpegOverUdp(const RtpPeerSession &session, const RtpPackets &packets,
                      const std::vector<std::string> &output, std::string *error)
{
    // The port pair is free when chosen, but a program running beside may
    // take one of them before ffmpeg binds it; ffmpeg then ends at once and
    // another pair is tried.
    const std::string base = session.dir + "/" + session.name;
    const std::string sdp = base + ".sdp";
    const std::string err = base + ".udp.err";
    uint16_t port = 0;
    ChildProcess ffmpeg;
    bool listening = false;
    for (int attempt = 0; attempt < 3 && !listening; ++attempt) {
        if (!FreePortPair(port)) {
            *error = "no free port pair";
            return false;
        }
        {
            std::ofstream out(sdp);
            const int pt = session.payloadType;
            out << "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=rtp\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                << "m=video " << port << " RTP/AVP " << pt << "\r\na=rtpmap:" << pt << " "
                << EncodingName(session.codec) << "/90000\r\n";
            if (session.codec == VideoCodec::H264) {
                out << "a=fmtp:" << pt << " packetization-mode=" << session.packetizationMode << "\r\n";
            }
        }
        std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
                                         "-protocol_whitelist", "file,udp,rtp", "-i", sdp};
        argv.insert(argv.end(), output.begin(), output.end());
        if (!ffmpeg.Start(argv, "", err)) {
            *error = "ffmpeg did not start";
            return false;
        }
        // Listening means both of ffmpeg's own sockets are open: the RTP
        // port's and, opened after it, the RTCP port's.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(session.timeoutMs / 2);
        int code = -1;
        bool ended = false;
        UdpSocketLine rtp;
        UdpSocketLine rtcp;
        while (!ended && std::chrono::steady_clock::now() < deadline) {
            listening = SocketOfProcessOnPort(ffmpeg.Pid(), port, &rtp) &&
                        SocketOfProcessOnPort(ffmpeg.Pid(), static_cast<uint16_t>(port + 1), &rtcp);
            if (listening) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ended = ffmpeg.Wait(0, code);
        }
        if (ended) {
            *error = "ffmpeg ended before taking packets: " + PeerErrorText(err);
            continue;
        }
        if (!listening) {
            *error = "ffmpeg did not open its ports";
            return false;
        }
    }
    if (!listening) {
        return false;
    }
    error->clear();
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    for (size_t i = 0; i < packets.bytes.size(); ++i) {
        if (i > 0 && packets.frame[i] != packets.frame[i - 1]) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const std::vector<uint8_t> &p = packets.bytes[i];
        if (sendto(s, p.data(), p.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof(to)) !=
            static_cast<ssize_t>(p.size())) {
            *error = "sendto failed";
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // ffmpeg reads RTCP before RTP when both wait, so the BYE goes only once
    // it has taken every RTP packet from its socket.
    const auto drained = std::chrono::steady_clock::now() + std::chrono::milliseconds(session.timeoutMs / 2);
    UdpSocketLine rtp;
    while (SocketOfProcessOnPort(ffmpeg.Pid(), port, &rtp) && rtp.receiveQueue > 0 &&
           std::chrono::steady_clock::now() < drained) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // An RTCP compound of an empty receiver report and a BYE on the
    // neighbouring port ends ffmpeg's input.
    uint8_t bye[16] = {0x80, 201, 0, 1, 0, 0, 0, 0, 0x81, 203, 0, 1};
    PutWord(bye + 4, session.ssrc + 1);
    PutWord(bye + 12, session.ssrc);
    to.sin_port = htons(static_cast<uint16_t>(port + 1));
    int code = -1;
    bool ended = false;
    for (int tries = 0; tries < 100 && !ended; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        (void)sendto(s, bye, sizeof(bye), 0, reinterpret_cast<sockaddr *>(&to), sizeof(to));
        ended = ffmpeg.Wait(100, code);
    }
    close(s);
    if (!ended || code != 0) {
        *error = std::string(ended ? "ffmpeg failed: " : "ffmpeg did not finish: ") + PeerErrorText(err);
        return false;
    }
    return true;
}

}  // namespace

std::vector<std::string> RtpThroughFfmpeg(const RtpPeerSession &session, const RtpPackets &packets,
                                          std::string *error)
{
    const std::string md5 = session.dir + "/" + session.name + ".udp.md5";
    if (!RunFfmpegOverUdp(session, packets, {"-fps_mode", "passthrough", "-pix_fmt", "yuv420p", "-f", "framemd5", md5},
                          error)) {
        return {};
    }
    return ReadFrameMd5File(md5);
}

std::string RtpThroughFfmpegCopy(const RtpPeerSession &session, const RtpPackets &packets, std::string *error)
{
    const bool h264 = session.codec == VideoCodec::H264;
    const std::string out = session.dir + "/" + session.name + (h264 ? ".udp.h264" : ".udp.h265");
    if (!RunFfmpegOverUdp(session, packets, {"-c", "copy", "-f", h264 ? "h264" : "hevc", out}, error)) {
        return "";
    }
    return out;
}

std::string RtpThroughGstreamer(const RtpPeerSession &session, const RtpPackets &packets, std::string *error)
{
    // RFC 4571: each packet behind its 16-bit length.
    std::vector<uint8_t> framed;
    for (const std::vector<uint8_t> &p : packets.bytes) {
        framed.push_back(static_cast<uint8_t>(p.size() >> 8));
        framed.push_back(static_cast<uint8_t>(p.size()));
        framed.insert(framed.end(), p.begin(), p.end());
    }
    const bool h264 = session.codec == VideoCodec::H264;
    const std::string base = session.dir + "/" + session.name;
    const std::string in = base + ".rtpstream";
    const std::string out = base + (h264 ? ".gst.h264" : ".gst.h265");
    if (!WriteFileBytes(in, framed)) {
        *error = "cannot write " + in;
        return "";
    }
    const std::string caps = std::string("application/x-rtp-stream,media=video,clock-rate=90000,encoding-name=") +
                             EncodingName(session.codec) + ",payload=" + std::to_string(session.payloadType);
    const std::vector<std::string> argv = {"gst-launch-1.0", "-q", "filesrc", "location=" + in, "!", caps, "!",
                                           "rtpstreamdepay", "!", h264 ? "rtph264depay" : "rtph265depay", "!",
                                           h264 ? "h264parse" : "h265parse", "!",
                                           std::string(h264 ? "video/x-h264" : "video/x-h265") +
                                               ",stream-format=byte-stream,alignment=au",
                                           "!", "filesink", "location=" + out};
    const std::string err = base + ".gst.err";
    const int code = RunBounded(argv, session.timeoutMs, "", err);
    if (code != 0) {
        *error = "gst-launch-1.0 failed: " + PeerErrorText(err);
        return "";
    }
    return out;
}

}  // namespace dodada_fixture
