// The RTP stack's receive path against GStreamer on the same packets: the
// datagrams of a 640x360 H.264 fixture (60 frames, cut by our divider and
// RTP sender) through our RTP receiver and jitter buffer to frames out of
// GetFrame (pull policy, no loss, the test clock stepped 33 ms per frame),
// and through GStreamer in process (appsrc ! rtpjitterbuffer ! rtph264depay
// ! appsink) to depayloaded access units. The ratio compares the times to
// take all frames out.
#include <benchmark/benchmark.h>
#include <gst/gst.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "codec_fixture.h"
#include "gst_depay_reference.h"
#include "ratio_report.h"
#include "scratch_dir.h"
#include "vrtp/jitter/jitter_buffer.h"
#include "vrtp/packet/rtp_receiver.h"
#include "vrtp_manual_clock.h"
#include "vrtp_send_harness.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Datagrams grouped by the access unit they were cut from, in sending order, so both receivers can
// be fed one frame at a time.
struct Trace {
    std::vector<std::vector<Bytes>> frames;  // datagrams per frame
    size_t packets = 0;
};

// Used by the sender that records the trace and by the receiver that replays it, so payload type
// and first sequence number agree at both ends.
VrtpRtpParams Params()
{
    VrtpRtpParams params{};
    params.pt = 96;
    params.initSeq = 1000;
    params.maxDivideLen = 1350;
    return params;
}

// Builds the trace once; a non-empty frames list marks it as built. There is no lock, so calls
// must not overlap.
const Trace &GetTrace()
{
    static Trace trace;
    if (!trace.frames.empty()) {
        return trace;
    }
    dodada_scratch::ScratchDir dir("vrtp_recv_bench");
    dodada_fixture::EncodeSettings settings;
    settings.name = "recv_h264";
    settings.width = 640;
    settings.height = 360;
    settings.frames = 60;
    settings.x264Extra = ":weightp=0";
    std::vector<Bytes> units =
        dodada_fixture::SplitAccessUnits(dodada_fixture::MakeStream(dir.Path(), settings), settings.codec);
    if (units.empty()) {
        std::fprintf(stderr, "ffmpeg could not make the fixture\n");
        std::exit(1);
    }
    vrtp_test::SendHarness sender(VRTP_CODEC_H264, 1350, Params(), 0x11223344);
    trace.frames.resize(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        VrtpFrameInfo frame{};
        frame.data = units[i].data();
        frame.length = static_cast<uint32_t>(units[i].size());
        // Starts one second into the 90 kHz clock and adds 3000 ticks a frame, so index 2 gets
        // 96000. That is 33.3 ms a frame, close to the 33 ms clock step used in replay.
        frame.timestamp = static_cast<uint32_t>(90000 + i * 3000);
        (void)sender.InputFrame(frame, [&](const vrtp::RtpPacket &p) {
            // Copies the bytes, so the trace does not depend on the packet's buffer after the sink
            // returns.
            trace.frames[i].emplace_back(p.data, p.data + p.length);
            ++trace.packets;
        });
    }
    return trace;
}

void Ours(benchmark::State &state)
{
    const Trace &trace = GetTrace();
    // Static because the benchmark library may call this function several times while it settles
    // the iteration count; the pool and its stream lock are then set up only once.
    static vrtp::PacketPool pool;
    static const bool locked = pool.CreateStreamLock(0);
    (void)locked;
    vrtp_test::ManualClock clock;
    std::vector<uint8_t> buffer(4 << 20);
    Bytes scratch;
    size_t out = 0;
    for (auto _ : state) {
        // Every pass replays the same sequence numbers and timestamps, so it needs a receiver and
        // jitter buffer without history. The receiver is declared first and so destroyed last,
        // which keeps the registered pointer valid for the jitter buffer's whole life.
        vrtp::RtpReceiver receiver;
        receiver.SetRtpParams(Params());
        vrtp::JitterBuffer jb(VrtpPacketId{1, 1});
        VrtpCodecParams codec{VRTP_CODEC_H264, 0, 1000, 0};
        jb.SetCodecParams(codec);
        VrtpJitterBufferParams params{vrtp::JB_POLICY_PULL, 0};
        jb.SetParams(params);
        jb.RegisterRtpReceiver(&receiver);
        out = 0;
        // Drains what is ready, counting frames until GetFrame returns something other than 1.
        auto pull = [&] {
            for (;;) {
                VrtpFrameInfo frame{};
                frame.data = buffer.data();
                frame.bufSize = static_cast<uint32_t>(buffer.size());
                if (jb.GetFrame(frame) != 1) {
                    return;
                }
                ++out;
            }
        };
        for (const std::vector<Bytes> &datagrams : trace.frames) {
            for (const Bytes &d : datagrams) {
                vrtp::PacketWrapper *w = pool.AcquireBuffer(0);
                // This loop's own reference, dropped by the Release below whether or not the
                // receiver accepted the datagram.
                w->AddRef();
                vrtp::ResetRtpPacket(*w->m_buffer);
                // The receiver works on a copy, so the shared trace stays unchanged for later
                // passes.
                scratch = d;
                if (receiver.InputPacket(scratch.data(), static_cast<uint32_t>(scratch.size()), *w->m_buffer) == 0) {
                    // Arrival time comes from the test clock and is set before the jitter buffer
                    // gets the packet.
                    w->m_buffer->timeMs = clock.Ms();
                    (void)jb.InputPacket(w);
                }
                w->Release();
            }
            jb.ProcessEvent();
            pull();
            clock.Advance(33);
        }
        // Gives held frames up to 100 steps of 10 ms, one second of test time, to come out, and
        // stops early once all have.
        for (int i = 0; i < 100 && out < trace.frames.size(); ++i) {
            clock.Advance(10);
            jb.ProcessEvent();
            pull();
        }
    }
    // out restarts at 0 in each pass, so this checks the last pass.
    if (out != trace.frames.size()) {
        state.SkipWithError("not every frame came out");
    }
    state.counters["frames"] = static_cast<double>(out);
}

void Reference(benchmark::State &state)
{
    const Trace &trace = GetTrace();
    const size_t out = dodada_bench::RunGstH264Depay(state, trace.frames, 33);
    state.counters["frames"] = static_cast<double>(out);
}

// Wall time is compared because GStreamer works on threads of its own, whose CPU time the
// benchmark thread's figure would miss.
BENCHMARK(Ours)->Name("recv_640x360/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Reference)->Name("recv_640x360/ref")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv)
{
    // Runs first because it takes GStreamer's own options out of argv before the benchmark library
    // reads the rest.
    gst_init(&argc, &argv);
    VrtpInitParams params{nullptr, VRTP_LOG_NONE, nullptr, nullptr};
    VrtpConnection::Init(params);
    const int ret = dodada_bench::RunWithRatios(argc, argv, true);
    gst_deinit();
    return ret;
}
