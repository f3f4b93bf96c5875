/*
 * Plays encoded frames in real time through a send and a receive connection of the RTP stack and
 * collects what came out. Run binds two sockets, starts the forwarder between them and wires up
 * callbacks and streams. It then starts two loops that drive the connections, two that read
 * datagrams, and a decoding thread, while the calling thread paces the frames in. Packets leave
 * through UdpOutput, cross the forwarder and enter the other connection through ReceiveLoop. Setup
 * has to be finished before the threads start, and the threads have to be joined before the
 * callbacks' records are copied.
 */
#include "vrtp_loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "udp_forwarder.h"
#include "vrtp/stream/vrtp_stream_impl.h"

namespace vrtp_loopback {
namespace {

// The sending stream, the receiving stream and the receive connection's estimator all use this id,
// so it has to stay the same for all three.
constexpr uint8_t kBweExtId = 1;
constexpr uint8_t kRefExtId = 4;
constexpr int kSocketBufferBytes = 4 << 20;

// Owns one descriptor, and copying is deleted because two owners would close it twice. The
// constructor does not throw; a failure shows as Fd() returning -1.
class Socket {
public:
    Socket()
    {
        m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        m_address.sin_family = AF_INET;
        m_address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (m_fd < 0) {
            return;
        }
        (void)setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &kSocketBufferBytes, sizeof(kSocketBufferBytes));
        // The port in m_address is still zero here, so bind lets the system choose one.
        // getsockname then overwrites m_address with the real port, which the forwarder needs to
        // reach this end.
        socklen_t length = sizeof(m_address);
        if (bind(m_fd, reinterpret_cast<sockaddr *>(&m_address), sizeof(m_address)) != 0 ||
            getsockname(m_fd, reinterpret_cast<sockaddr *>(&m_address), &length) != 0) {
            close(m_fd);
            // Marks the failure for the caller and keeps the destructor from closing the
            // descriptor again.
            m_fd = -1;
        }
    }
    ~Socket()
    {
        if (m_fd >= 0) {
            close(m_fd);
        }
    }
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;
    int Fd() const { return m_fd; }
    const sockaddr_in &Address() const { return m_address; }

private:
    int m_fd = -1;
    sockaddr_in m_address{};
};

using impairment::Loopback;

// A connection's way out: every datagram the pacing sender hands over goes
// to the forwarder's port facing this end.
class UdpOutput : public ConnectionOutputCallback {
public:
    // The descriptor is borrowed, so the Socket has to outlive this object.
    UdpOutput(int fd, const sockaddr_in &to) : m_fd(fd), m_to(to) {}
    // The result of sendto is dropped and 0 returned, so the counters tell how many RTP packets
    // were handed over, not how many arrived. RTCP is sent the same way but not counted.
    int32_t SendPacket(VrtpPacketId &, VrtpPacketInfo &info) override
    {
        if (info.isRtcp == 0) {
            ++rtp;
            if (info.isRetrans != 0) {
                ++retransmissions;
            }
        }
        (void)sendto(m_fd, info.data, info.length, 0, reinterpret_cast<const sockaddr *>(&m_to), sizeof(m_to));
        return 0;
    }
    int32_t SendPacketReserved(VrtpPacketId &, VrtpPacketInfo &) override { return 0; }

    std::atomic<uint32_t> rtp{0};
    std::atomic<uint32_t> retransmissions{0};

private:
    int m_fd;
    sockaddr_in m_to;
};

class SendEvents : public StreamNotifyCallback {
public:
    void NotifyIdrRequest(VrtpPacketId &) override { ++idrRequests; }
    void NotifyLtrEvent(VrtpPacketId &, VrtpLtrEvent &event) override
    {
        std::lock_guard<std::mutex> hold(lock);
        ltrEvents.push_back(event);
    }
    void NotifyReserved(VrtpPacketId &) override {}
    void NotifyBitrate(VrtpPacketId &, uint32_t, uint32_t, uint32_t) override {}
    void NotifyServiceStreamIdChanged(uint64_t &) override {}

    std::atomic<uint32_t> idrRequests{0};
    std::mutex lock;
    std::vector<VrtpLtrEvent> ltrEvents;
};

class ConnectionEvents : public ConnectionNotifyCallback {
public:
    void NotifyBandwidth(uint32_t, uint32_t bandwidth) override
    {
        std::lock_guard<std::mutex> hold(lock);
        notices.push_back(bandwidth);
    }
    // What the application does with a receive connection's record: carry
    // it to the sending side.
    void NotifyAppData(uint32_t, vrtp::NetRecvStateForRl *state, uint32_t length) override
    {
        // Without a target, or with a record of any length but 10 bytes, nothing is carried or
        // counted. The length test also keeps the memcpy below within both buffers.
        if (carryTo == nullptr || state == nullptr || length != 10) {
            return;
        }
        uint8_t record[10];
        std::memcpy(record, state, sizeof(record));
        ++appRecords;
        (void)carryTo->InputBweRlData(record, sizeof(record));
    }
    void NotifyPacingStatus(uint32_t, VrtpPacingStatus *) override {}
    void NotifyStreamCacheCleared(uint32_t, VrtpStreamCacheCleared *) override {}

    // Not owned. Run sets it only when a model is in use, before the threads start, and it must
    // not be used once the send connection is gone.
    VrtpConnection *carryTo = nullptr;
    std::atomic<uint32_t> appRecords{0};
    std::mutex lock;
    std::vector<uint32_t> notices;
};

// Datagrams from the socket into the connection until stopped; RTCP told
// apart by its packet type byte (192..207).
void ReceiveLoop(int fd, VrtpConnection *connection, const std::atomic<bool> &stop)
{
    uint8_t buffer[2048];
    while (!stop.load()) {
        pollfd p{fd, POLLIN, 0};
        // The 5 ms timeout bounds how long a silent socket can delay noticing stop.
        if (poll(&p, 1, 5) <= 0) {
            continue;
        }
        const ssize_t got = recv(fd, buffer, sizeof(buffer), 0);
        // Covers errors and empty datagrams, and guarantees that buffer[1] below was really
        // received.
        if (got < 2) {
            continue;
        }
        VrtpPacketInfo info{};
        info.data = buffer;
        info.length = static_cast<uint32_t>(got);
        info.size = info.length;
        // With payload type 96 the second byte of an RTP packet is 96, or 224 with the marker bit
        // set. Both fall outside 192..207, so media is not mistaken for RTCP; another payload type
        // would have to keep clear of that range too.
        info.isRtcp = (buffer[1] >= 192 && buffer[1] <= 207) ? 1U : 0U;
        (void)connection->InputPacket(nullptr, info);
    }
}

// The pause follows the work, so a step lasts 1 ms plus whatever the call took.
void ProcessLoop(VrtpConnection *connection, const std::atomic<bool> &stop)
{
    while (!stop.load()) {
        connection->ProcessInternalEvent(nullptr, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Run calls this for both streams with the same settings but the two SSRCs swapped, so what one
// end sends is what the other expects. Extension ids are filled in only when their feature is on.
void Configure(VrtpStream *stream, const Settings &s, bool bwe, uint32_t localSsrc, uint32_t remoteSsrc)
{
    VrtpStreamAttr attr{2, 1};
    stream->SetAttr(attr);
    VrtpRtpParams rtp{};
    rtp.pt = kPayloadType;
    rtp.maxDivideLen = s.maxDivideLen;
    if (bwe) {
        rtp.enableBwe = 1;
        rtp.bweId = kBweExtId;
    }
    if (s.ltr) {
        rtp.enableRef = 1;
        rtp.refId = kRefExtId;
    }
    stream->SetRtpParams(rtp);
    VrtpCodecParams codec{s.codec, 0, s.sendBandwidth, s.ltr ? 1U : 0U};
    stream->SetCodecParams(codec);
    VrtpErrorCorrectionParams ec{s.fecType, s.enableArq, 1000, s.redRate, 1, 0};
    stream->SetErrorCorrectionParams(ec);
    VrtpSsrc local{localSsrc, localSsrc};
    stream->SetSendSsrc(local);
    VrtpSsrc remote{remoteSsrc, remoteSsrc};
    stream->SetReceiveSsrc(remote);
}

}  // namespace

// Blocks for the whole playback: 300 frames at 30 fps take about 10 s, plus tailMs. On an early
// return ok stays false and error names the reason.
Result Run(const Settings &s)
{
    Result result;
    // Above 90000 the timestamp step 90000 / fps would become 0 and all frames would share one
    // timestamp; at 0 the division itself would fail.
    if (s.fps == 0 || s.fps > 90000) {
        result.error = "frame rate out of range";
        return result;
    }
    Socket sendSocket;
    Socket recvSocket;
    if (sendSocket.Fd() < 0 || recvSocket.Fd() < 0) {
        result.error = "cannot bind a UDP socket on 127.0.0.1";
        return result;
    }
    impairment::UdpForwarder forwarder(s.toReceiver, s.toSender, s.seed);
    if (!forwarder.Start(sendSocket.Address(), recvSocket.Address())) {
        result.error = "cannot start the UDP forwarder";
        return result;
    }
    // Each end sends to the forwarder port that faces it, not to its peer, so no packet bypasses
    // the impairments.
    UdpOutput sendOut(sendSocket.Fd(), Loopback(forwarder.PortForA()));
    UdpOutput recvOut(recvSocket.Fd(), Loopback(forwarder.PortForB()));
    // The callback objects are declared before the connections that hold pointers to them, so on
    // every return path they are destroyed later.
    SendEvents sendEvents;
    ConnectionEvents recvEvents;
    ConnectionEvents sendConnectionEvents;

    std::unique_ptr<VrtpConnection> sender(VrtpConnection::Create(1, VRTP_DIRECTION_SEND));
    std::unique_ptr<VrtpConnection> receiver(VrtpConnection::Create(2, VRTP_DIRECTION_RECV));
    VrtpPacingParams pacing{1, s.sendBandwidth, 500};
    VrtpPacingPriorityParams priority{1, 1.0F, 1.0F, 1.0F, 1.0F};
    for (VrtpConnection *c : {sender.get(), receiver.get()}) {
        c->SetPacingParams(pacing);
        c->SetPacingPriorityParams(2, priority);
    }
    sender->RegisterPacketOutputCallback(&sendOut);
    receiver->RegisterPacketOutputCallback(&recvOut);
    const bool learned = !s.rlModel.empty();
    // The receiver is set up for estimation in both modes. With a model its fourth value is 1 and
    // the sender gets parameters of its own below.
    if (s.bwe || learned) {
        VrtpBweParams bwe{s.sendBandwidth, 50, s.sendBandwidth, learned ? 1U : 0U, kBweExtId};
        receiver->SetBweParams(bwe);
    }
    if (learned) {
        VrtpBweParams bwe{s.sendBandwidth, 50, s.sendBandwidth, 2, 0};
        sender->SetBweParams(bwe);
        // Settings is const, so the model is copied into a buffer that can be passed as writable.
        std::vector<uint8_t> model = s.rlModel;
        if (sender->SetRlModel(model.data(), static_cast<uint32_t>(model.size())) != 0) {
            result.error = "the send connection refused the model";
            return result;
        }
        // Set only once the model has been accepted, and before any thread can deliver a record.
        recvEvents.carryTo = sender.get();
    }
    ConnectionEventEnabled connectionEvents{1, learned ? 1U : 0U, 0};
    receiver->RegisterEventCallback(connectionEvents, &recvEvents);
    ConnectionEventEnabled senderEvents{1, 0, 0};
    sender->RegisterEventCallback(senderEvents, &sendConnectionEvents);

    VrtpStream *out = sender->CreateStream(10);
    Configure(out, s, s.bwe || learned, kSendSsrc, kRecvSsrc);
    StreamEventEnabled events{1, s.ltr ? 1U : 0U, 0, 0, 0};
    out->RegisterEventCallback(events, &sendEvents);
    out->SetFrameRate(s.fps);
    out->SetSendBandwidth(s.sendBandwidth);

    VrtpStream *in = receiver->CreateStream(20);
    Configure(in, s, s.bwe || learned, kRecvSsrc, kSendSsrc);
    VrtpJitterBufferParams jb{3, 0};
    in->SetJitterBufferParams(jb);
    in->SetFrameRate(s.fps);

    // The threads start only now, when callbacks and streams are fully configured.
    std::atomic<bool> stop{false};
    std::thread sendProcess(ProcessLoop, sender.get(), std::cref(stop));
    std::thread recvProcess(ProcessLoop, receiver.get(), std::cref(stop));
    std::thread sendInput(ReceiveLoop, sendSocket.Fd(), sender.get(), std::cref(stop));
    std::thread recvInput(ReceiveLoop, recvSocket.Fd(), receiver.get(), std::cref(stop));

    // A flag of its own lets decoding end first, while the other loops still run.
    std::atomic<bool> stopDecoding{false};
    std::thread decoding([&] {
        while (!stopDecoding.load()) {
            VrtpFrameInfo frame{};
            // A frame that was returned brings a buffer this thread must free, hence the copy
            // followed by delete[]. The loop then asks again at once and sleeps only when nothing
            // is ready.
            if (in->GetFrame(frame) == 1 && frame.data != nullptr) {
                ReceivedFrame received;
                received.timestamp = frame.timestamp;
                received.frameType = frame.frameType;
                received.bytes.assign(frame.data, frame.data + frame.length);
                delete[] frame.data;
                result.frames.push_back(std::move(received));
                continue;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });

    // At 30 fps the step is 3000 ticks and the period 33333 microseconds. FrameIndex repeats this
    // integer division to map timestamps back to frames, so the two must change together.
    const uint32_t step = 90000U / s.fps;
    const auto period = std::chrono::microseconds(1000000 / s.fps);
    // Deadlines advance by a fixed period from this start, so time spent feeding a frame does not
    // add up as drift.
    auto next = std::chrono::steady_clock::now();
    for (size_t i = 0; i < s.frames.size(); ++i) {
        // Takes effect before the frame with this index goes in. Only the send stream is told; the
        // receive stream has to find out from the packets.
        if (s.ssrcChangeAt != 0 && i == s.ssrcChangeAt) {
            VrtpSsrc changed{kSendSsrc + 1, kSendSsrc + 1};
            out->SetSendSsrc(changed);
        }
        std::vector<uint8_t> copy = s.frames[i];
        VrtpFrameInfo frame{};
        frame.data = copy.data();
        frame.bufSize = static_cast<uint32_t>(copy.size());
        frame.length = frame.bufSize;
        // At 30 fps frame 2 gets 90000 + 2 * 3000 = 96000, and FrameIndex turns that back into 2.
        frame.timestamp = kFirstTimestamp + static_cast<uint32_t>(i) * step;
        // Every frame after the first names its direct predecessor as reference; the first has
        // none and carries 0.
        frame.refFrameTs = i == 0 ? 0 : frame.timestamp - step;
        frame.payloadType = kPayloadType;
        frame.isLtrfStream = s.ltr ? 1 : 0;
        (void)out->InputFrame(frame);
        VrtpReceiveStatistic now{};
        if (in->GetReceiveStatistics(now) == 0) {
            result.peakRecoverPercent = std::max(result.peakRecoverPercent, now.recoverPercent);
        }
        next += period;
        std::this_thread::sleep_until(next);
    }
    // Gives delayed and resent packets time to arrive while all threads are still running.
    std::this_thread::sleep_for(std::chrono::milliseconds(s.tailMs));
    // Once decoding is joined, result.frames no longer changes. The other loops are stopped next
    // and the forwarder last, before its counters are read.
    stopDecoding = true;
    decoding.join();
    stop = true;
    for (std::thread *t : {&sendProcess, &recvProcess, &sendInput, &recvInput}) {
        t->join();
    }
    forwarder.Stop();

    out->GetSendStatistics(result.send);
    in->GetReceiveStatistics(result.recv);
    sender->GetSendStatistics(result.sendConnection);
    receiver->GetRecvStatistics(result.recvConnection);
    result.toReceiver = forwarder.CountToB();
    result.toSender = forwarder.CountToA();
    result.rtpSent = sendOut.rtp;
    result.retransmissions = sendOut.retransmissions;
    // The loops driving the connections have ended, so the lists are copied without taking their
    // locks.
    result.bandwidthNotices = recvEvents.notices;
    result.appRecords = recvEvents.appRecords;
    result.senderBandwidthNotices = sendConnectionEvents.notices;
    result.ltrEvents = sendEvents.ltrEvents;
    result.idrRequests = sendEvents.idrRequests;
    // The cast is unchecked and relies on CreateStream returning a VrtpStreamImpl. It must come
    // before the receive connection is destroyed.
    result.reinits = static_cast<vrtp::VrtpStreamImpl *>(in)->ReinitCount();
    // The receiver goes first because its callback object may still hold a pointer to the sender.
    receiver.reset();
    sender.reset();
    result.ok = true;
    return result;
}

}  // namespace vrtp_loopback
