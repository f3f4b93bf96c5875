// A receive path on the test clock for packet traces: fixture frames are
// cut by our dividers (and protected by an FEC encoder when asked), sent
// one frame every 33 ms through the seeded impairment stage, parsed by the
// RTP receiver into pool packets and put into a jitter buffer (policy 3,
// with the FEC decoder of the trace); every millisecond the process step
// runs and the decoding side pulls frames with GetFrame.
#ifndef DODADA_TESTS_VRTP_JB_TRACE_H
#define DODADA_TESTS_VRTP_JB_TRACE_H

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "fec_harness.h"
#include "impairment.h"
#include "jb_harness.h"
#include "vrtp/fec/fec_dec_base.h"
#include "vrtp/jitter/jitter_buffer.h"
#include "vrtp/packet/rtp_receiver.h"
#include "vrtp_send_harness.h"
#include "vrtp_manual_clock.h"

namespace vrtp_test {

struct TraceSettings {
    VrtpCodecType codec = VRTP_CODEC_H264;
    uint32_t fecType = 0;  // 0: no FEC
    uint32_t redRate = 0;  // percent
    impairment::Settings link;
    uint64_t seed = 1;
    bool nack = false;        // resend what GetLostPacketSn lists, 30 ms later
    int64_t tailMs = 1500;    // run on after the last frame
    uint32_t frameSpacingMs = 33;
    uint32_t timestampStep = 3000;  // RTP ticks from one frame to the next
    std::function<uint32_t(uint32_t frame)> extraDelayMs;  // on top of the link's, per frame
    // The receiver stopped for stallMs from stallAtMs on (from the trace's
    // start; -1: never), as a process that was suspended: nothing is input,
    // processed or pulled, the datagrams that arrive meanwhile wait in the
    // socket (up to stallHoldBytes, the rest dropped as the kernel drops
    // them) and all come in at once when it goes on.
    int64_t stallAtMs = -1;
    int64_t stallMs = 0;
    size_t stallHoldBytes = SIZE_MAX;
    // How many of the held datagrams go in each millisecond once it goes on,
    // between the buffer's process steps and pulls, as the receive thread
    // reads them beside the others (0: all before the first step).
    uint32_t stallDrainPerMs = 0;
    // Which thread wakes first when it goes on: the decoding thread (a pull
    // before anything is read) or the receive and process threads.
    bool stallDecoderFirst = true;
};

struct PulledFrame {
    int64_t ms;  // on the test clock
    uint32_t timestamp;
    uint32_t frameType;
    Bytes bytes;
};

struct TraceResult {
    std::vector<PulledFrame> frames;
    uint32_t failedPulls = 0;  // GetFrame -2
    uint32_t recovered = 0;
    uint32_t keyRequests = 0;
    uint32_t sentPackets = 0;
    uint32_t resent = 0;
    vrtp::StreamRecvPktStatistic pkt{};
    vrtp::StreamRecvFrameStatistic frame{};
};

// The receiving stream's parts, in the order they must be torn down.
class TraceReceiver {
public:
    TraceReceiver(ManualClock &clock, VrtpCodecType codec, uint32_t fecType, const VrtpRtpParams &params)
        : m_clock(clock)
    {
        m_pool.CreateStreamLock(0);
        m_rtp.SetRtpParams(params);
        m_fec = vrtp::FecDecBase::Create(static_cast<VrtpFecType>(fecType), 0);
        if (m_fec) {
            m_fec->RegisterPacketPool(&m_pool);
            m_fec->SetCodecType(codec);
            m_fec->SetFecInfo(0);
        }
        jb = std::make_unique<vrtp::JitterBuffer>(VrtpPacketId{3, 30});
        VrtpCodecParams codecParams{codec, 0, 800, 0};
        jb->SetCodecParams(codecParams);
        VrtpErrorCorrectionParams ec{static_cast<VrtpFecType>(fecType), 1, 0, 0, 0, 0};
        jb->SetErrorCorrectionParams(ec);
        VrtpJitterBufferParams jbParams{vrtp::JB_POLICY_PULL, 0};
        jb->SetParams(jbParams);
        jb->RegisterFec(m_fec.get());
        jb->RegisterRtpReceiver(&m_rtp);
        jb->RegisterJbEventCallback(&events);
    }
    ~TraceReceiver()
    {
        jb.reset();
        m_fec.reset();
    }

    // 0, the buffer's result, or -100 when the receiver refused the datagram.
    int32_t Deliver(const Bytes &datagram)
    {
        vrtp::PacketWrapper *w = m_pool.AcquireBuffer(0);
        if (w == nullptr) {
            return -101;
        }
        w->AddRef();
        vrtp::ResetRtpPacket(*w->m_buffer);
        Bytes copy = datagram;
        int32_t ret = -100;
        if (m_rtp.InputPacket(copy.data(), static_cast<uint32_t>(copy.size()), *w->m_buffer) == 0) {
            w->m_buffer->timeMs = m_clock.Ms();
            ret = jb->InputPacket(w);
        }
        w->Release();
        return ret;
    }
    // Pulls every frame that is due.
    void Pull(TraceResult &result)
    {
        for (int guard = 0; guard < 200; ++guard) {
            VrtpFrameInfo info{};
            const int32_t ret = jb->GetFrame(info);
            if (ret == 1) {
                result.frames.push_back({m_clock.Ms(), info.timestamp, info.frameType,
                                         Bytes(info.data, info.data + info.length)});
            } else if (ret == -2) {
                ++result.failedPulls;
            }
            delete[] info.data;
            if (ret != 1 && ret != -2) {
                return;
            }
        }
    }

    vrtp::PacketPool &Pool() { return m_pool; }

    RecordingJbEvents events;
    std::unique_ptr<vrtp::JitterBuffer> jb;

private:
    ManualClock &m_clock;
    vrtp::PacketPool m_pool;
    vrtp::RtpReceiver m_rtp;
    std::unique_ptr<vrtp::FecDecBase> m_fec;
};

inline VrtpFrameInfo TraceFrameInfo(Bytes &bytes, uint32_t index, uint32_t timestampStep = 3000)
{
    VrtpFrameInfo frame{};
    frame.data = bytes.data();
    frame.bufSize = static_cast<uint32_t>(bytes.size());
    frame.length = static_cast<uint32_t>(bytes.size());
    frame.timestamp = 90000 + index * timestampStep;
    frame.width = 352;
    frame.height = 288;
    return frame;
}

// Sends the access units as a 30 fps trace and returns what came out.
// A hook may look at the buffer after each millisecond (and drop a frame's
// packets, see dropFrame).
inline TraceResult RunTrace(const std::vector<Bytes> &units, const TraceSettings &s,
                            const std::function<bool(uint32_t frame, const FecSentPacket &)> &dropFrame = nullptr,
                            const std::function<void(int64_t ms, vrtp::JitterBuffer &)> &watch = nullptr)
{
    ManualClock clock;
    VrtpRtpParams sendParams = FecRtpParams(1000);
    VrtpRtpParams recvParams = sendParams;
    recvParams.enableBwe = 0;  // no pacer stamps send times here: the RTP timestamp stands in

    // Every datagram, frame by frame.
    std::vector<std::vector<FecSentPacket>> sentByFrame(units.size());
    std::vector<Bytes> copies = units;
    if (s.fecType != 0) {
        FecSender sender(s.codec, static_cast<VrtpFecType>(s.fecType), s.redRate, sendParams);
        size_t before = 0;
        for (uint32_t i = 0; i < copies.size(); ++i) {
            VrtpFrameInfo frame = TraceFrameInfo(copies[i], i, s.timestampStep);
            (void)sender.InputFrame(frame);
            const auto &sent = sender.Sent();
            sentByFrame[i].assign(sent.begin() + static_cast<std::ptrdiff_t>(before), sent.end());
            before = sent.size();
        }
    } else {
        SendHarness sender(s.codec, sendParams.maxDivideLen, sendParams, 0x11223344);
        for (uint32_t i = 0; i < copies.size(); ++i) {
            VrtpFrameInfo frame = TraceFrameInfo(copies[i], i, s.timestampStep);
            (void)sender.InputFrame(frame, [&](const vrtp::RtpPacket &p) {
                FecSentPacket sent;
                sent.bytes.assign(p.data, p.data + p.length);
                sentByFrame[i].push_back(std::move(sent));
            });
        }
    }

    TraceResult result;
    std::map<uint16_t, Bytes> bySeq;
    impairment::Stage stage(s.link, s.seed);
    impairment::DelayQueue<Bytes> queue;
    TraceReceiver receiver(clock, s.codec, s.fecType, recvParams);
    const int64_t start = clock.Ms();
    const int64_t end = start + static_cast<int64_t>(units.size()) * s.frameSpacingMs + s.tailMs;
    uint32_t next = 0;
    int64_t lastNack = 0;
    std::map<uint16_t, int64_t> resentAt;
    std::vector<Bytes> held;  // in the socket while the receiver is stopped
    size_t heldBytes = 0;
    bool wasStopped = false;
    for (int64_t now = start; now <= end; now = clock.Ms()) {
        const uint64_t nowUs = static_cast<uint64_t>(now - start) * 1000;
        const bool stopped = s.stallAtMs >= 0 && now - start >= s.stallAtMs && now - start < s.stallAtMs + s.stallMs;
        while (next < units.size() && now - start >= static_cast<int64_t>(next) * s.frameSpacingMs) {
            for (const FecSentPacket &p : sentByFrame[next]) {
                ++result.sentPackets;
                bySeq[SeqOf(p.bytes)] = p.bytes;
                if (dropFrame && dropFrame(next, p)) {
                    continue;
                }
                const impairment::Decision d = stage.Offer(p.bytes.size(), nowUs);
                if (d.fate == impairment::Fate::kDeliver) {
                    const uint64_t extra = s.extraDelayMs ? s.extraDelayMs(next) * 1000ULL : 0;
                    queue.Push(d.releaseUs + extra, p.bytes);
                }
            }
            ++next;
        }
        for (Bytes &datagram : queue.PopDue(nowUs)) {
            if (stopped) {
                if (heldBytes + datagram.size() <= s.stallHoldBytes) {
                    heldBytes += datagram.size();
                    held.push_back(std::move(datagram));
                }
                continue;
            }
            held.push_back(std::move(datagram));
        }
        if (stopped) {
            wasStopped = true;
            clock.Advance(1);
            continue;
        }
        if (wasStopped) {
            wasStopped = false;
            if (s.stallDecoderFirst) {
                receiver.Pull(result);
            }
        }
        const size_t drain = s.stallDrainPerMs == 0 ? held.size() : std::min<size_t>(held.size(), s.stallDrainPerMs);
        for (size_t i = 0; i < drain; ++i) {
            (void)receiver.Deliver(held[i]);
        }
        held.erase(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(drain));
        heldBytes = 0;
        receiver.jb->ProcessEvent();
        if (s.nack && now - lastNack >= 20) {
            lastNack = now;
            std::vector<uint16_t> lost;
            if (receiver.jb->GetLostPacketSn(lost) == 0) {
                for (uint16_t seq : lost) {
                    auto found = bySeq.find(seq);
                    auto last = resentAt.find(seq);
                    if (found == bySeq.end() || (last != resentAt.end() && now - last->second < 60)) {
                        continue;
                    }
                    resentAt[seq] = now;
                    ++result.resent;
                    queue.Push(nowUs + 30000, found->second);  // a clean resend path, 30 ms
                }
            }
        }
        receiver.Pull(result);
        if (watch) {
            watch(now, *receiver.jb);
        }
        clock.Advance(1);
    }
    result.recovered = receiver.jb->RecoveredPackets();
    result.keyRequests = receiver.events.keyRequests;
    receiver.jb->GetStreamRecvStatistics(result.pkt, result.frame);
    return result;
}

}  // namespace vrtp_test

#endif
