// The RTP stack's connections end to end in one process, against GStreamer
// on the same frames: the access units of a 640x360 H.264 fixture (60
// frames) go into a send connection's stream, its paced packets straight
// into a receive connection's InputPacket (no sockets), and the frames come
// out of GetFrame; the process steps of both connections run every
// millisecond of the stack's test clock, 33 per frame. GStreamer in process
// runs appsrc ! rtph264pay ! rtpjitterbuffer ! rtph264depay ! appsink over
// the same access units. The ratio compares the times to take all frames
// out.
#include <benchmark/benchmark.h>
#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "codec_fixture.h"
#include "gst_depay_reference.h"
#include "ratio_report.h"
#include "scratch_dir.h"
#include "vrtp/interface/vrtp_interface.h"
#include "vrtp_manual_clock.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The two SSRCs are mirrored between the ends: SetUp gives the sender 0x11223344 as local and
// 0x55667788 as remote, and the receiver the reverse. Changing one end alone would leave the
// streams addressed to different sources.
constexpr uint32_t kSendSsrc = 0x11223344;
constexpr uint32_t kRecvSsrc = 0x55667788;
// Clock steps run after each input frame; 60 frames take 60 * 33 = 1980 ms of test time. The
// reference pipeline is given the same spacing.
constexpr int kFrameMs = 33;

// Encodes the fixture on the first call and hands out the cached units afterwards. Both benchmarks
// call it ahead of their timed loop, so the encoding is not measured. An empty result ends the
// process, so callers may count on at least one frame.
const std::vector<Bytes> &Frames()
{
    static std::vector<Bytes> frames;
    if (!frames.empty()) {
        return frames;
    }
    dodada_scratch::ScratchDir dir("vrtp_connection_bench");
    dodada_fixture::EncodeSettings settings;
    settings.name = "conn_h264";
    settings.width = 640;
    settings.height = 360;
    settings.frames = 60;
    settings.x264Extra = ":weightp=0";
    frames = dodada_fixture::SplitAccessUnits(dodada_fixture::MakeStream(dir.Path(), settings), settings.codec);
    if (frames.empty()) {
        std::fprintf(stderr, "ffmpeg could not make the fixture\n");
        std::exit(1);
    }
    return frames;
}

// The send connection's way out: its RTP straight into the receive
// connection (RTCP is left out: nothing is lost, nothing to ask for).
class Wire : public ConnectionOutputCallback {
public:
    // The target is borrowed and has to outlive its use here. A null target turns the object into
    // a sink that drops what it is given.
    explicit Wire(VrtpConnection *to) : m_to(to) {}
    int32_t SendPacket(VrtpPacketId &, VrtpPacketInfo &info) override
    {
        // The receiver runs inside the sender's own output call, on the same buffer, so there is
        // no queue between the two connections.
        if (info.isRtcp == 0 && m_to != nullptr) {
            VrtpPacketInfo in{};
            in.data = info.data;
            in.length = info.length;
            in.size = info.length;
            (void)m_to->InputPacket(nullptr, in);
        }
        // Success is reported whatever InputPacket answered; a refused packet shows up later as a
        // missing frame in the count.
        return 0;
    }
    int32_t SendPacketReserved(VrtpPacketId &, VrtpPacketInfo &) override { return 0; }

private:
    VrtpConnection *m_to;
};

// Both ends get identical settings apart from the swapped SSRCs, so payload type, codec and error
// correction agree by construction.
void SetUp(VrtpStream *stream, uint32_t local, uint32_t remote)
{
    VrtpStreamAttr attr{2, 1};
    stream->SetAttr(attr);
    VrtpRtpParams rtp{};
    // Has to stay equal to frame.payloadType in Ours; the reference uses pt=96 as well.
    rtp.pt = 96;
    // The reference's mtu=1362 includes the 12-byte RTP header, and 1362 - 12 = 1350, so both
    // sides cut the frames to a similar size.
    rtp.maxDivideLen = 1350;
    stream->SetRtpParams(rtp);
    VrtpCodecParams codec{VRTP_CODEC_H264, 0, 20000, 0};
    stream->SetCodecParams(codec);
    VrtpErrorCorrectionParams ec{static_cast<VrtpFecType>(0), 1, 1000, 0, 1, 0};
    stream->SetErrorCorrectionParams(ec);
    VrtpSsrc localSsrc{local, local};
    stream->SetSendSsrc(localSsrc);
    VrtpSsrc remoteSsrc{remote, remote};
    stream->SetReceiveSsrc(remoteSsrc);
}

void Ours(benchmark::State &state)
{
    const std::vector<Bytes> &frames = Frames();
    vrtp_test::ManualClock clock;
    // Frames() is const while VrtpFrameInfo wants a writable pointer. The copies are made once,
    // outside the timing, and stay owned here.
    std::vector<Bytes> copies = frames;
    size_t out = 0;
    for (auto _ : state) {
        std::unique_ptr<VrtpConnection> receiver(VrtpConnection::Create(2, VRTP_DIRECTION_RECV));
        std::unique_ptr<VrtpConnection> sender(VrtpConnection::Create(1, VRTP_DIRECTION_SEND));
        Wire wire(receiver.get());
        Wire none(nullptr);
        VrtpPacingParams pacing{1, 50000, 500};
        VrtpPacingPriorityParams priority{1, 1.0F, 1.0F, 1.0F, 1.0F};
        for (VrtpConnection *c : {sender.get(), receiver.get()}) {
            c->SetPacingParams(pacing);
            c->SetPacingPriorityParams(2, priority);
        }
        sender->RegisterPacketOutputCallback(&wire);
        receiver->RegisterPacketOutputCallback(&none);
        VrtpStream *outStream = sender->CreateStream(1);
        SetUp(outStream, kSendSsrc, kRecvSsrc);
        outStream->SetSendBandwidth(50000);
        VrtpStream *inStream = receiver->CreateStream(2);
        SetUp(inStream, kRecvSsrc, kSendSsrc);
        VrtpJitterBufferParams jb{3, 0};
        inStream->SetJitterBufferParams(jb);
        out = 0;
        // Drains everything that is ready, since one step may complete more than one frame. The
        // caller owns the returned buffer, hence the delete[].
        auto pull = [&] {
            for (;;) {
                VrtpFrameInfo frame{};
                if (inStream->GetFrame(frame) != 1 || frame.data == nullptr) {
                    return;
                }
                delete[] frame.data;
                ++out;
            }
        };
        // The order matters: time moves first, then the sender releases packets due at the new
        // time, the receiver processes them in the same millisecond, and finished frames are taken
        // last.
        auto step = [&] {
            clock.Advance(1);
            sender->ProcessInternalEvent(nullptr, 0);
            receiver->ProcessInternalEvent(nullptr, 0);
            pull();
        };
        for (size_t i = 0; i < copies.size(); ++i) {
            VrtpFrameInfo frame{};
            frame.data = copies[i].data();
            frame.length = static_cast<uint32_t>(copies[i].size());
            frame.bufSize = frame.length;
            // 3000 ticks of the 90 kHz RTP clock are 1/30 s: frame 0 gets 90000, frame 59 gets
            // 267000.
            frame.timestamp = static_cast<uint32_t>(90000 + i * 3000);
            frame.payloadType = 96;
            (void)outStream->InputFrame(frame);
            for (int ms = 0; ms < kFrameMs; ++ms) {
                step();
            }
        }
        // Gives late frames up to 2000 more steps, stopping as soon as all are out. The cap keeps
        // a lost frame from looping forever.
        for (int ms = 0; ms < 2000 && out < frames.size(); ++ms) {
            step();
        }
    }
    // The count restarts in each iteration, so this judges the last one.
    if (out != frames.size()) {
        state.SkipWithError("not every frame came out");
    }
    state.counters["frames"] = static_cast<double>(out);
}

void Reference(benchmark::State &state)
{
    const std::vector<Bytes> &frames = Frames();
    // One buffer per access unit, made before the timed loop.
    static const std::vector<std::vector<Bytes>> units = [&frames] {
        std::vector<std::vector<Bytes>> out;
        for (const Bytes &frame : frames) {
            out.push_back({frame});
        }
        return out;
    }();
    // latency=0 and sync=false keep the pipeline from waiting on real time, so its processing is
    // what gets measured.
    const size_t out = dodada_bench::RunGstPipeline(
        state,
        "appsrc name=src format=time is-live=false "
        "caps=video/x-h264,stream-format=byte-stream,alignment=au,width=640,height=360,framerate=30/1 "
        "! rtph264pay pt=96 mtu=1362 config-interval=-1 ! rtpjitterbuffer latency=0 mode=none "
        "! rtph264depay ! appsink name=sink sync=false",
        units, kFrameMs);
    if (out != frames.size()) {
        state.SkipWithError("GStreamer did not give every frame");
    }
    state.counters["frames"] = static_cast<double>(out);
}

// Wall time is used because GStreamer works on its own threads, which the main thread's CPU time
// would miss.
BENCHMARK(Ours)->Name("connections_640x360/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Reference)->Name("connections_640x360/ref")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv)
{
    gst_init(&argc, &argv);
    VrtpInitParams params{nullptr, VRTP_LOG_NONE, nullptr, nullptr};
    VrtpConnection::Init(params);
    // The result is kept so that gst_deinit can run after the last pipeline and before the return.
    const int ret = dodada_bench::RunWithRatios(argc, argv, true);
    gst_deinit();
    return ret;
}
