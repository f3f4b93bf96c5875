#include "media_relay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/udp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>
#include <vector>

#include "relay_overlay.h"
#include "relay_repeats.h"
#include "relay_rtp.h"
#include "relay_send_plan.h"

namespace media_relay {

namespace {

constexpr int kPollMs = 10;
constexpr size_t kBufferSize = kMaxDatagram + 64;
// An outgoing datagram is built in place: the overlay header, then room for
// a packet of kBufferSize bytes.
constexpr size_t kOutSlot = kV0HeadLen + kBufferSize;
// Datagrams taken by one receive call and sent by one send call.
constexpr unsigned kBatch = 32;
// Datagrams read in one pass of the loop before the held queue is looked at.
constexpr unsigned kPassDatagrams = 256;
constexpr int kReceiveBuffer = 4 * 1024 * 1024;

uint64_t MonotonicUs()
{
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

bool Overlaps(const SsrcRange &a, const SsrcRange &b)
{
    return !a.Empty() && !b.Empty() && a.begin < b.end && b.begin < a.end;
}

using Bytes = std::vector<uint8_t>;

}  // namespace

struct MediaRelay::Impl {
    // A running attack on what a client receives.
    struct Attack {
        AttackSettings settings;
        HostileMaker maker;
        std::unique_ptr<SrtpSession> rtp;   // the attacker's own sessions under the client's key
        std::unique_ptr<SrtpSession> rtcp;
        std::unique_ptr<SrtpSession> heartbeat;
        uint64_t firstVideoUs = 0;  // the first video RTP packet delivered to the client
        uint64_t sent = 0;
        explicit Attack(const AttackSettings &s) : settings(s), maker(s.seed) {}
    };

    struct Client {
        ClientId id = 0;
        ClientConfig config;
        std::unique_ptr<SrtpSession> mediaIn;
        std::unique_ptr<SrtpSession> mediaOut;      // RTP toward the client
        std::unique_ptr<SrtpSession> mediaOutRtcp;  // SRTCP toward the client: one index series per SSRC
        std::unique_ptr<SrtpSession> heartbeatIn;
        std::unique_ptr<SrtpSession> heartbeatOut;
        std::optional<sockaddr_in> addr;
        std::unordered_map<uint32_t, uint32_t> ssrcMap;  // source SSRC -> SSRC toward this client
        std::set<uint32_t> usedSsrcs;
        std::unique_ptr<impairment::Stage> up;
        std::unique_ptr<impairment::Stage> down;
        ClientCounters counters;
        RepeatCounter videoRepeats;  // by sequence number, on clear and protected legs alike
        std::unique_ptr<Attack> attack;

        bool Sends(uint32_t ssrc) const
        {
            return config.audioSend.Contains(ssrc) || config.videoSend.Contains(ssrc);
        }
        bool Srtp() const { return config.crypto == CryptoType::kSrtp; }

        // The receiver SSRC now carries source. A new source numbers its
        // packets afresh: the SRTP stream toward this client under that SSRC
        // starts again too, or the sequence numbers of a user who left and
        // joined again would fail its replay check (the client makes a new
        // receive session for each subscription, so it expects a new stream).
        // The SRTCP index is the relay's own count and simply goes on.
        void Assign(uint32_t source, uint32_t receiverSsrc)
        {
            ssrcMap[source] = receiverSsrc;
            usedSsrcs.insert(receiverSsrc);
            if (mediaOut) {
                mediaOut->ForgetStream(receiverSsrc);
            }
        }
    };

    // A packet held back by an impairment stage.
    struct Held {
        Bytes bytes;
        sockaddr_in addr{};
        ClientId client = 0;
        Direction direction = Direction::kUp;
    };

    mutable std::mutex lock;
    int fd = -1;
    int offPathFd = -1;  // an attack's other sender
    int wakeFd = -1;
    sockaddr_in self{};
    std::thread thread;
    std::atomic<bool> running{false};
    std::map<ClientId, Client> clients;
    ClientId nextId = 1;
    MeasurementAnswer answer = MeasurementAnswer::kAnswer;
    bool dropVideo = false;
    impairment::DelayQueue<Held> held;
    // The datagrams waiting to leave (relay thread only): datagram i is
    // built in slot i of the arena, so that none is allocated or copied
    // once more on its way out.
    std::vector<uint8_t> arena = std::vector<uint8_t>(kBatch * kOutSlot);
    std::vector<QueuedDatagram> outgoing = std::vector<QueuedDatagram>(kBatch);
    size_t queued = 0;
    bool segmentedSends = true;  // off once the system refuses a segmented send
    RelayCounters totals;
    std::atomic<Clock> clock{nullptr};

    uint64_t NowUs() const
    {
        const Clock c = clock.load();
        return c != nullptr ? c() : MonotonicUs();
    }

    Client *FindSender(uint32_t ssrc)
    {
        for (auto &[id, client] : clients) {
            if (client.Sends(ssrc)) {
                return &client;
            }
        }
        return nullptr;
    }

    // The length of the overlay header toward the client (BuildOverlay).
    static size_t HeadLen(const Client &client)
    {
        return client.config.overlayVersion == 1 ? kV1HeadLen : kV0HeadLen;
    }

    // The slot the next queued datagram is built in (kOutSlot bytes); a
    // full queue is sent first.
    uint8_t *Slot()
    {
        if (queued >= kBatch) {
            FlushSends();
        }
        return arena.data() + queued * kOutSlot;
    }

    // Queues the datagram built in Slot(). The queue leaves in as few
    // system calls as it can (FlushSends), at the latest when the batch of
    // received datagrams that caused it has been handled.
    void Commit(size_t len, const sockaddr_in &to) { outgoing[queued++] = QueuedDatagram{len, to}; }

    void SendCopy(const Bytes &datagram, const sockaddr_in &to)
    {
        if (datagram.size() > kOutSlot) {
            return;
        }
        std::memcpy(Slot(), datagram.data(), datagram.size());
        Commit(datagram.size(), to);
    }

    // Sends the queue: each address gets its datagrams in the order they
    // were queued (PlanSends). When the socket refuses a send, the first
    // datagram of it is dropped, as a refused single send was, and the rest
    // are tried again; a segmented send refused for its segmentation is
    // tried again unsegmented, and no more segmented sends are made.
    void FlushSends()
    {
        bool done[kBatch] = {};
        size_t left = queued;
        while (left > 0) {
            bool planned[kBatch];
            std::copy(done, done + queued, planned);
            size_t order[kBatch];
            SendGroup groups[kBatch];
            const size_t count = PlanSends(outgoing.data(), planned, queued, segmentedSends, order, groups);
            mmsghdr messages[kBatch]{};
            iovec pieces[kBatch]{};
            alignas(cmsghdr) uint8_t controls[kBatch][CMSG_SPACE(sizeof(uint16_t))]{};
            for (size_t g = 0; g < count; ++g) {
                const SendGroup &group = groups[g];
                for (size_t k = 0; k < group.count; ++k) {
                    const size_t index = order[group.first + k];
                    pieces[group.first + k].iov_base = arena.data() + index * kOutSlot;
                    pieces[group.first + k].iov_len = outgoing[index].len;
                }
                msghdr &header = messages[g].msg_hdr;
                header.msg_name = &outgoing[order[group.first]].to;
                header.msg_namelen = sizeof(sockaddr_in);
                header.msg_iov = &pieces[group.first];
                header.msg_iovlen = group.count;
                if (group.count > 1) {
                    header.msg_control = controls[g];
                    header.msg_controllen = sizeof(controls[g]);
                    cmsghdr *control = CMSG_FIRSTHDR(&header);
                    control->cmsg_level = SOL_UDP;
                    control->cmsg_type = UDP_SEGMENT;
                    control->cmsg_len = CMSG_LEN(sizeof(uint16_t));
                    const auto segment = static_cast<uint16_t>(group.segment);
                    std::memcpy(CMSG_DATA(control), &segment, sizeof(segment));
                }
            }
            const int sent = ::sendmmsg(fd, messages, static_cast<unsigned>(count), 0);
            const int error = errno;
            const size_t finished = sent > 0 ? static_cast<size_t>(sent) : 0;
            for (size_t g = 0; g < finished; ++g) {
                for (size_t k = 0; k < groups[g].count; ++k) {
                    done[order[groups[g].first + k]] = true;
                }
                left -= groups[g].count;
            }
            if (sent > 0) {
                continue;
            }
            const bool segmentRefused =
                error == EIO || error == EINVAL || error == ENOPROTOOPT || error == EOPNOTSUPP;
            if (groups[0].count > 1 && segmentRefused) {
                segmentedSends = false;
                continue;
            }
            done[order[groups[0].first]] = true;
            --left;
        }
        queued = 0;
    }

    // Frames the packet that lies in the slot after room for the client's
    // overlay header (HeadLen) and queues it, past the client's downward
    // impairment.
    void Deliver(Client &client, uint8_t *slot, size_t len)
    {
        if (!client.addr || len > kMaxOverlayPayload) {
            return;
        }
        const size_t total =
            BuildOverlay(slot, client.config.overlayVersion, kFlagOverlay, len, self, *client.addr) + len;
        if (client.down) {
            const uint64_t now = NowUs();
            const impairment::Decision decision = client.down->Offer(total, now);
            if (decision.fate != impairment::Fate::kDeliver) {
                ++client.counters.impairedDown;
                return;
            }
            if (decision.releaseUs > now) {
                held.Push(decision.releaseUs,
                          Held{Bytes(slot, slot + total), *client.addr, client.id, Direction::kDown});
                return;
            }
        }
        Commit(total, *client.addr);
        ++client.counters.delivered;
    }

    std::optional<uint32_t> MapFor(Client &receiver, uint32_t source, bool audio)
    {
        const auto found = receiver.ssrcMap.find(source);
        if (found != receiver.ssrcMap.end()) {
            return found->second;
        }
        if (!audio || receiver.config.audioBySubscription) {
            return std::nullopt;
        }
        for (const SsrcRange &range : {receiver.config.topN, receiver.config.audioReceive}) {
            for (uint64_t ssrc = range.begin; ssrc < range.end; ++ssrc) {
                if (receiver.usedSsrcs.count(static_cast<uint32_t>(ssrc)) == 0) {
                    receiver.Assign(source, static_cast<uint32_t>(ssrc));
                    return static_cast<uint32_t>(ssrc);
                }
            }
        }
        return std::nullopt;
    }

    void Forward(Client &sender, const uint8_t *packet, size_t len, PacketKind kind)
    {
        const uint32_t ssrc = SenderSsrc(packet, kind);
        const bool audio = sender.config.audioSend.Contains(ssrc);
        for (auto &[id, receiver] : clients) {
            if (id == sender.id || receiver.config.room != sender.config.room || !receiver.addr) {
                continue;
            }
            // Mapped and protected where it leaves from: after the room
            // for the receiver's overlay header in the next send slot.
            uint8_t *slot = Slot();
            uint8_t *out = slot + HeadLen(receiver);
            std::memcpy(out, packet, len);
            size_t outLen = len;
            bool mapped = true;
            if (kind == PacketKind::kRtp) {
                const std::optional<uint32_t> target = MapFor(receiver, ssrc, audio);
                mapped = target.has_value();
                if (mapped) {
                    SetRtpSsrc(out, *target);
                    if (receiver.attack) {
                        receiver.attack->maker.NoteRtp(out, outLen, !audio);
                        if (!audio && receiver.attack->firstVideoUs == 0 && receiver.addr) {
                            receiver.attack->firstVideoUs = NowUs();
                        }
                    }
                }
            } else {
                // A plain reference: Clang 14 cannot capture a structured binding.
                auto &to = receiver;
                // Reports and feedback about a stream the sender receives
                // name it by the SSRC the relay gave it toward the sender:
                // those of this receiver's streams get the receiver's own
                // SSRC back, so that its sending side knows them (a watcher's
                // requests for a key frame or a retransmission).
                std::optional<uint32_t> firstAbout;  // the first of them the packet names
                const auto toReceiver = [&](uint32_t s) -> std::optional<uint32_t> {
                    for (const auto &[source, given] : sender.ssrcMap) {
                        if (given == s && to.Sends(source)) {
                            if (!firstAbout) {
                                firstAbout = source;
                            }
                            return source;
                        }
                    }
                    return std::nullopt;
                };
                const int aboutReceiver = RewriteRtcpMediaSsrcs(out, outLen, toReceiver);
                const auto fromSender = [&](uint32_t s) -> std::optional<uint32_t> {
                    if (!sender.Sends(s)) {
                        return s;  // not one of the sender's streams: left as it is
                    }
                    const std::optional<uint32_t> given = MapFor(to, s, sender.config.audioSend.Contains(s));
                    // Feedback about the receiver's own streams reaches it
                    // even when it does not receive the sender's stream. A
                    // client hears RTCP only from an SSRC of its own ranges,
                    // and sorts it into audio or video by that SSRC: such a
                    // packet comes under the SSRC of the receiver's stream
                    // it is about.
                    return given || !firstAbout ? given : firstAbout;
                };
                mapped = aboutReceiver >= 0 && RewriteRtcpSsrcs(out, outLen, fromSender);
            }
            if (!mapped) {
                ++receiver.counters.unmapped;
                continue;
            }
            if (receiver.Srtp()) {
                const bool protectedOk = kind == PacketKind::kRtp
                                             ? receiver.mediaOut->ProtectRtp(out, &outLen, kBufferSize)
                                             : receiver.mediaOutRtcp->ProtectRtcp(out, &outLen, kBufferSize);
                if (!protectedOk) {
                    ++receiver.counters.protectFailures;
                    continue;
                }
            }
            Deliver(receiver, slot, outLen);
            ++sender.counters.forwarded;
        }
    }

    // A packet from a client, after its upward impairment; it is
    // unprotected in place.
    void Process(Client &sender, uint8_t *packet, size_t len, const sockaddr_in &from)
    {
        const PacketKind kind = ClassifyPacket(packet, len);
        if (sender.Srtp()) {
            bool ok = false;
            if (kind == PacketKind::kHeartbeat) {
                ok = sender.heartbeatIn->UnprotectRtp(packet, &len);
            } else if (kind == PacketKind::kRtp) {
                ok = sender.mediaIn->UnprotectRtp(packet, &len);
            } else {
                ok = sender.mediaIn->UnprotectRtcp(packet, &len);
            }
            if (!ok) {
                ++(kind == PacketKind::kRtp || kind == PacketKind::kHeartbeat ? sender.counters.authFailures
                                                                              : sender.counters.rtcpAuthFailures);
                return;
            }
        }
        if (!sender.addr) {
            sender.addr = from;
        } else if (!SameAddress(*sender.addr, from)) {
            ++sender.counters.wrongAddress;
            return;
        }
        if (kind == PacketKind::kHeartbeat) {
            uint8_t *slot = Slot();
            uint8_t *out = slot + HeadLen(sender);
            std::memcpy(out, packet, len);
            size_t outLen = len;
            if (sender.attack) {
                sender.attack->maker.NoteHeartbeat(out, outLen);
            }
            if (sender.Srtp() && !sender.heartbeatOut->ProtectRtp(out, &outLen, kBufferSize)) {
                ++sender.counters.protectFailures;
                return;
            }
            Deliver(sender, slot, outLen);
            ++sender.counters.heartbeatsReflected;
            return;
        }
        if (kind == PacketKind::kRtp) {
            CountMedia(sender.counters, packet, len);
            const uint32_t ssrc = SenderSsrc(packet, kind);
            if (sender.config.videoSend.Contains(ssrc)) {
                CountVideo(sender.counters, packet, len);
                const auto seq = static_cast<uint16_t>((packet[2] << 8) | packet[3]);
                sender.counters.videoRepeats += sender.videoRepeats.Note(ssrc, seq) ? 1 : 0;
                if (dropVideo) {
                    ++sender.counters.videoDropped;
                    return;
                }
            }
        }
        Forward(sender, packet, len, kind);
    }

    static size_t RtpHeaderLength(const uint8_t *rtp, size_t len)
    {
        size_t header = 12 + 4 * static_cast<size_t>(rtp[0] & 0x0F);
        if ((rtp[0] & 0x10) != 0 && len >= header + 4) {
            header += 4 + 4 * ((static_cast<size_t>(rtp[header + 2]) << 8) | rtp[header + 3]);
        }
        return header;
    }

    void CountVideo(ClientCounters &counters, const uint8_t *rtp, size_t len)
    {
        const size_t header = RtpHeaderLength(rtp, len);
        const uint64_t now = NowUs();
        ++counters.videoRtpPackets;
        counters.videoPayloadType = rtp[1] & 0x7FU;
        counters.videoPayloadBytes += len > header ? len - header : 0;
        if (counters.videoFirstUs == 0) {
            counters.videoFirstUs = now;
        }
        counters.videoLastUs = now;
    }

    // A packet offered to the client's uplink, counted in its second since
    // the client's first video RTP packet (nothing before that one).
    void CountOffered(ClientCounters &counters, PacketKind kind, bool video, size_t len)
    {
        if (kind != PacketKind::kRtp && kind != PacketKind::kRtcp) {
            return;
        }
        const uint64_t now = NowUs();
        if (counters.upFromUs == 0) {
            if (kind != PacketKind::kRtp || !video) {
                return;
            }
            counters.upFromUs = now;
        }
        const uint64_t second = (now - counters.upFromUs) / 1000000u;
        if (second >= ClientCounters::kUpSeconds) {
            return;
        }
        if (counters.upBytesPerSecond.size() <= second) {
            counters.upBytesPerSecond.resize(second + 1, 0);
            counters.upVideoBytesPerSecond.resize(second + 1, 0);
        }
        counters.upBytesPerSecond[second] += len;
        if (kind == PacketKind::kRtp && video) {
            counters.upVideoBytesPerSecond[second] += len;
        }
    }

    static void CountMedia(ClientCounters &counters, const uint8_t *rtp, size_t len)
    {
        ++counters.rtpPackets;
        size_t header = 12 + 4 * static_cast<size_t>(rtp[0] & 0x0F);
        if ((rtp[0] & 0x10) != 0 && len >= header + 4) {
            header += 4 + 4 * ((static_cast<size_t>(rtp[header + 2]) << 8) | rtp[header + 3]);
        }
        counters.rtpPayloadBytes += len > header ? len - header : 0;
        if ((rtp[1] & 0x7F) != 127) {
            return;
        }
        ++counters.rtpPayloadType127;
        // Each redundant block has a 4-byte header with the F bit set.
        uint64_t blocks = 0;
        for (size_t at = header; at < len && (rtp[at] & 0x80) != 0; at += 4) {
            ++blocks;
        }
        counters.redundantBlocksMax = std::max(counters.redundantBlocksMax, blocks);
    }

    void AnswerMeasurement(const uint8_t *body, size_t len, const sockaddr_in &from)
    {
        if (answer == MeasurementAnswer::kIgnore || len < kMeasureBodyLen) {
            ++totals.measurementsIgnored;
            return;
        }
        uint8_t *slot = Slot();
        BuildOverlay(slot, 0, kFlagMeasureResponse, len, self, from);
        uint8_t *out = slot + kV0HeadLen;
        std::memcpy(out, body, len);  // time_begin, family, task type and sequence echoed
        out[34] = 0;
        out[35] = answer == MeasurementAnswer::kStop ? 1 : 0;
        Commit(kV0HeadLen + len, from);
        ++totals.measurementsAnswered;
    }

    // A datagram as received; its payload is processed in place.
    void HandleDatagram(uint8_t *data, size_t len, const sockaddr_in &from)
    {
        ++totals.datagrams;
        OverlayFrame frame;
        if (!ParseOverlay(data, len, &frame)) {
            ++totals.malformed;
            return;
        }
        uint8_t *payload = data + frame.headerLen;
        const size_t payloadLen = len - frame.headerLen;
        if (frame.IsMeasurement()) {
            if (frame.IsMeasureRequest()) {
                AnswerMeasurement(payload, payloadLen, from);
            }
            return;
        }
        const PacketKind kind = ClassifyPacket(payload, payloadLen);
        if (kind == PacketKind::kInvalid) {
            ++totals.malformed;
            return;
        }
        Client *sender = FindSender(SenderSsrc(payload, kind));
        if (sender == nullptr) {
            ++totals.unknownSsrc;
            return;
        }
        if (sender->addr && !SameAddress(*sender->addr, from)) {
            ++sender->counters.wrongAddress;
            return;
        }
        ++sender->counters.received;
        const uint32_t ssrc = SenderSsrc(payload, kind);
        CountOffered(sender->counters, kind, sender->config.videoSend.Contains(ssrc), payloadLen);
        if (sender->up) {
            const uint64_t now = NowUs();
            const bool audio = kind == PacketKind::kRtp && sender->config.audioSend.Contains(ssrc);
            const impairment::Decision decision = sender->up->Offer(payloadLen, now, audio);
            if (decision.fate != impairment::Fate::kDeliver) {
                ++sender->counters.impairedUp;
                return;
            }
            if (decision.releaseUs > now) {
                held.Push(decision.releaseUs,
                          Held{Bytes(payload, payload + payloadLen), from, sender->id, Direction::kUp});
                return;
            }
        }
        Process(*sender, payload, payloadLen, from);
    }

    void ReleaseDue()
    {
        for (Held &item : held.PopDue(NowUs())) {
            const auto client = clients.find(item.client);
            if (client == clients.end()) {
                continue;  // removed while its packet was held
            }
            if (item.direction == Direction::kUp) {
                Process(client->second, item.bytes.data(), item.bytes.size(), item.addr);
            } else {
                SendCopy(item.bytes, item.addr);
                ++client->second.counters.delivered;
            }
        }
    }

    // Sends the hostile datagrams due toward the client: perSecond of them
    // evenly over the attack's time (at most a pass's worth at once).
    void AttackClient(Client &client, uint64_t now)
    {
        Attack &attack = *client.attack;
        if (attack.firstVideoUs == 0 || !client.addr) {
            return;
        }
        const uint64_t begin = attack.firstVideoUs + uint64_t{attack.settings.startMs} * 1000u;
        const uint64_t end = begin + uint64_t{attack.settings.durationMs} * 1000u;
        if (now < begin) {
            return;
        }
        const uint64_t due = (std::min(now, end) - begin) * attack.settings.perSecond / 1000000u;
        for (unsigned n = 0; attack.sent < due && n < kPassDatagrams; ++n) {
            ++attack.sent;
            uint8_t *slot = Slot();
            uint8_t *out = slot + HeadLen(client);
            HostilePacket packet;
            if (!attack.maker.Next(out, kBufferSize - kSrtpMaxOverhead, &packet)) {
                continue;
            }
            size_t len = packet.len;
            if (client.Srtp()) {
                // Keyed where the attacker's session takes the index (it
                // refuses one far behind those it protected before).
                SrtpSession &session = packet.rtcp        ? *attack.rtcp
                                       : packet.heartbeat ? *attack.heartbeat
                                                          : *attack.rtp;
                const bool keyed = packet.keyed && (packet.rtcp ? session.ProtectRtcp(out, &len, kBufferSize)
                                                                : session.ProtectRtp(out, &len, kBufferSize));
                if (!keyed) {
                    // A forged tag (and for RTCP an index with the E bit set).
                    const size_t tail = packet.rtcp ? 14 : 10;
                    attack.maker.Fill(out + len, tail);
                    if (packet.rtcp) {
                        out[len] |= 0x80;
                    }
                    len += tail;
                }
            }
            if (len > kMaxOverlayPayload) {
                continue;
            }
            const size_t total =
                BuildOverlay(slot, client.config.overlayVersion, kFlagOverlay, len, self, *client.addr) + len;
            if (packet.offPath) {
                (void)::sendto(offPathFd, slot, total, 0, reinterpret_cast<const sockaddr *>(&*client.addr),
                               sizeof(sockaddr_in));
            } else {
                Commit(total, *client.addr);
            }
            ClientCounters &counters = client.counters;
            ++counters.attackDatagrams;
            counters.attackFirstUs = counters.attackFirstUs == 0 ? now : counters.attackFirstUs;
            counters.attackLastUs = now;
        }
    }

    void AttackAll()
    {
        const uint64_t now = NowUs();
        for (auto &[id, client] : clients) {
            if (client.attack) {
                AttackClient(client, now);
            }
        }
    }

    void Run()
    {
        // One byte more than the largest datagram per slot: a longer one is
        // seen as too long instead of arriving cut short.
        constexpr size_t kSlot = kMaxDatagram + 1;
        std::vector<uint8_t> buffers(kBatch * kSlot);
        sockaddr_in sources[kBatch];
        iovec pieces[kBatch];
        mmsghdr messages[kBatch];
        while (running.load()) {
            struct pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
            ::poll(fds, 2, kPollMs);
            if ((fds[1].revents & POLLIN) != 0) {
                uint64_t value = 0;
                (void)!::read(wakeFd, &value, sizeof(value));
            }
            std::lock_guard<std::mutex> guard(lock);
            for (unsigned taken = 0; taken < kPassDatagrams && (fds[0].revents & POLLIN) != 0;) {
                for (unsigned i = 0; i < kBatch; ++i) {
                    sources[i] = sockaddr_in{};
                    pieces[i].iov_base = buffers.data() + i * kSlot;
                    pieces[i].iov_len = kSlot;
                    messages[i] = mmsghdr{};
                    messages[i].msg_hdr.msg_name = &sources[i];
                    messages[i].msg_hdr.msg_namelen = sizeof(sources[i]);
                    messages[i].msg_hdr.msg_iov = &pieces[i];
                    messages[i].msg_hdr.msg_iovlen = 1;
                }
                const int n = ::recvmmsg(fd, messages, kBatch, MSG_DONTWAIT, nullptr);
                if (n <= 0) {
                    break;
                }
                for (int i = 0; i < n; ++i) {
                    HandleDatagram(buffers.data() + static_cast<size_t>(i) * kSlot, messages[i].msg_len, sources[i]);
                }
                FlushSends();
                taken += static_cast<unsigned>(n);
                if (static_cast<unsigned>(n) < kBatch) {
                    break;  // the socket is empty
                }
            }
            ReleaseDue();
            AttackAll();
            FlushSends();
        }
    }
};

MediaRelay::MediaRelay() : impl_(std::make_unique<Impl>()) {}

MediaRelay::~MediaRelay()
{
    Stop();
}

bool MediaRelay::Start(std::string *error)
{
    auto fail = [&](const char *what) {
        if (error != nullptr) {
            *error = std::string(what) + ": " + std::strerror(errno);
        }
        Stop();
        return false;
    };
    if (impl_->running.load()) {
        return true;
    }
    impl_->fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (impl_->fd < 0) {
        return fail("socket");
    }
    ::setsockopt(impl_->fd, SOL_SOCKET, SO_RCVBUF, &kReceiveBuffer, sizeof(kReceiveBuffer));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(impl_->fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0) {
        return fail("bind");
    }
    socklen_t len = sizeof(impl_->self);
    if (::getsockname(impl_->fd, reinterpret_cast<sockaddr *>(&impl_->self), &len) != 0) {
        return fail("getsockname");
    }
    impl_->offPathFd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    addr.sin_port = 0;
    if (impl_->offPathFd < 0 || ::bind(impl_->offPathFd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0) {
        return fail("bind (attack)");
    }
    impl_->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (impl_->wakeFd < 0) {
        return fail("eventfd");
    }
    impl_->running.store(true);
    impl_->thread = std::thread([this] { impl_->Run(); });
    return true;
}

void MediaRelay::Stop()
{
    if (impl_->running.exchange(false)) {
        Poke();
    }
    if (impl_->thread.joinable()) {
        impl_->thread.join();
    }
    if (impl_->fd >= 0) {
        ::close(impl_->fd);
        impl_->fd = -1;
    }
    if (impl_->wakeFd >= 0) {
        ::close(impl_->wakeFd);
        impl_->wakeFd = -1;
    }
    if (impl_->offPathFd >= 0) {
        ::close(impl_->offPathFd);
        impl_->offPathFd = -1;
    }
}

uint16_t MediaRelay::Port() const
{
    return ntohs(impl_->self.sin_port);
}

std::optional<ClientId> MediaRelay::AddClient(const ClientConfig &config, std::string *error)
{
    auto refuse = [&](const char *why) -> std::optional<ClientId> {
        if (error != nullptr) {
            *error = why;
        }
        return std::nullopt;
    };
    if (config.crypto != CryptoType::kSrtp && config.crypto != CryptoType::kNone) {
        return refuse("crypto type must be 1 (SRTP) or 2 (none)");
    }
    if (config.overlayVersion > 1) {
        return refuse("overlay version must be 0 or 1");
    }
    if (config.audioSend.Empty() && config.videoSend.Empty()) {
        return refuse("a client needs a send range");
    }
    if (Overlaps(config.audioSend, config.videoSend)) {
        return refuse("audio and video send ranges overlap");
    }
    Impl::Client client;
    client.config = config;
    if (config.crypto == CryptoType::kSrtp) {
        client.mediaIn = SrtpSession::Create(config.offerKey, SrtpSession::Direction::kInbound);
        client.mediaOut = SrtpSession::Create(config.serverKey, SrtpSession::Direction::kOutbound);
        client.mediaOutRtcp = SrtpSession::Create(config.serverKey, SrtpSession::Direction::kOutbound);
        client.heartbeatIn = SrtpSession::Create(config.offerKey, SrtpSession::Direction::kInbound);
        client.heartbeatOut = SrtpSession::Create(config.serverKey, SrtpSession::Direction::kOutbound);
        if (!client.mediaIn || !client.mediaOut || !client.mediaOutRtcp || !client.heartbeatIn ||
            !client.heartbeatOut) {
            return refuse("SRTP sessions cannot be made");
        }
    }
    std::lock_guard<std::mutex> guard(impl_->lock);
    for (const auto &[id, other] : impl_->clients) {
        for (const SsrcRange &mine : {config.audioSend, config.videoSend}) {
            if (Overlaps(mine, other.config.audioSend) || Overlaps(mine, other.config.videoSend)) {
                return refuse("send range overlaps another client's");
            }
        }
    }
    client.id = impl_->nextId++;
    const ClientId id = client.id;
    impl_->clients.emplace(id, std::move(client));
    return id;
}

bool MediaRelay::RemoveClient(ClientId id)
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    const auto found = impl_->clients.find(id);
    if (found == impl_->clients.end()) {
        return false;
    }
    const Impl::Client removed = std::move(found->second);
    impl_->clients.erase(found);
    // Free the SSRCs other receivers had mapped for the removed sender.
    for (auto &[otherId, receiver] : impl_->clients) {
        for (auto entry = receiver.ssrcMap.begin(); entry != receiver.ssrcMap.end();) {
            if (removed.Sends(entry->first)) {
                receiver.usedSsrcs.erase(entry->second);
                entry = receiver.ssrcMap.erase(entry);
            } else {
                ++entry;
            }
        }
    }
    return true;
}

// Forwards sourceSsrc to the receiver as receiverSsrc, which must lie in
// the receiver's range of the given kind.
bool MediaRelay::Map(ClientId receiverId, uint32_t sourceSsrc, uint32_t receiverSsrc, SsrcRange ClientConfig::*range)
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    const auto found = impl_->clients.find(receiverId);
    if (found == impl_->clients.end()) {
        return false;
    }
    Impl::Client &receiver = found->second;
    if (!(receiver.config.*range).Contains(receiverSsrc)) {
        return false;
    }
    const auto current = receiver.ssrcMap.find(sourceSsrc);
    if (current != receiver.ssrcMap.end() && current->second == receiverSsrc) {
        return true;
    }
    if (receiver.usedSsrcs.count(receiverSsrc) != 0) {
        return false;  // already carries another source
    }
    if (current != receiver.ssrcMap.end()) {
        receiver.usedSsrcs.erase(current->second);
    }
    receiver.Assign(sourceSsrc, receiverSsrc);
    return true;
}

bool MediaRelay::Unmap(ClientId receiverId, uint32_t sourceSsrc, SsrcRange ClientConfig::*range)
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    const auto found = impl_->clients.find(receiverId);
    if (found == impl_->clients.end()) {
        return false;
    }
    Impl::Client &receiver = found->second;
    const auto current = receiver.ssrcMap.find(sourceSsrc);
    if (current == receiver.ssrcMap.end() || !(receiver.config.*range).Contains(current->second)) {
        return false;
    }
    receiver.usedSsrcs.erase(current->second);
    receiver.ssrcMap.erase(current);
    return true;
}

bool MediaRelay::MapVideo(ClientId receiver, uint32_t sourceSsrc, uint32_t receiverSsrc)
{
    return Map(receiver, sourceSsrc, receiverSsrc, &ClientConfig::videoReceive);
}

bool MediaRelay::UnmapVideo(ClientId receiver, uint32_t sourceSsrc)
{
    return Unmap(receiver, sourceSsrc, &ClientConfig::videoReceive);
}

bool MediaRelay::MapAudio(ClientId receiver, uint32_t sourceSsrc, uint32_t receiverSsrc)
{
    return Map(receiver, sourceSsrc, receiverSsrc, &ClientConfig::audioReceive);
}

bool MediaRelay::UnmapAudio(ClientId receiver, uint32_t sourceSsrc)
{
    return Unmap(receiver, sourceSsrc, &ClientConfig::audioReceive);
}

bool MediaRelay::SetImpairment(ClientId id, Direction direction, const impairment::Settings &settings,
                               uint64_t seed)
{
    if (!impairment::Valid(settings)) {
        return false;
    }
    std::lock_guard<std::mutex> guard(impl_->lock);
    const auto found = impl_->clients.find(id);
    if (found == impl_->clients.end()) {
        return false;
    }
    std::unique_ptr<impairment::Stage> &stage = direction == Direction::kUp ? found->second.up : found->second.down;
    stage = settings.Active() ? std::make_unique<impairment::Stage>(settings, seed) : nullptr;
    return true;
}

bool MediaRelay::SetAttack(ClientId id, const AttackSettings &settings)
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    const auto found = impl_->clients.find(id);
    if (found == impl_->clients.end()) {
        return false;
    }
    Impl::Client &client = found->second;
    if (!settings.Active()) {
        client.attack.reset();
        return true;
    }
    auto attack = std::make_unique<Impl::Attack>(settings);
    if (client.Srtp()) {
        attack->rtp = SrtpSession::Create(client.config.serverKey, SrtpSession::Direction::kOutbound);
        attack->rtcp = SrtpSession::Create(client.config.serverKey, SrtpSession::Direction::kOutbound);
        attack->heartbeat = SrtpSession::Create(client.config.serverKey, SrtpSession::Direction::kOutbound);
        if (!attack->rtp || !attack->rtcp || !attack->heartbeat) {
            return false;
        }
    }
    client.attack = std::move(attack);
    return true;
}

void MediaRelay::SetDropVideo(bool drop)
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    impl_->dropVideo = drop;
}

void MediaRelay::SetMeasurementAnswer(MeasurementAnswer answer)
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    impl_->answer = answer;
}

std::optional<ClientCounters> MediaRelay::Counters(ClientId id) const
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    const auto found = impl_->clients.find(id);
    if (found == impl_->clients.end()) {
        return std::nullopt;
    }
    ClientCounters counters = found->second.counters;
    const uint64_t now = impl_->NowUs();
    if (found->second.up) {
        counters.upLink = found->second.up->LinkSeconds(now);
    }
    if (found->second.down) {
        counters.downLink = found->second.down->LinkSeconds(now);
    }
    return counters;
}

RelayCounters MediaRelay::Totals() const
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    return impl_->totals;
}

void MediaRelay::SetClock(Clock clock)
{
    impl_->clock.store(clock);
}

void MediaRelay::Poke()
{
    if (impl_->wakeFd >= 0) {
        const uint64_t one = 1;
        (void)!::write(impl_->wakeFd, &one, sizeof(one));
    }
}

}  // namespace media_relay
