// The network adaptation's receive side against GStreamer on the same
// packets: a 1280x720 2 Mbit/s x264 stream made at run time, packetised by
// our packetiser, with one packet in ten swapped with its successor, goes
// through Recv_PutPacket and GetFrameSize/GetFrame (a bench tick stepped 40
// ms per frame) to Annex B frames, and through GStreamer in process (appsrc
// ! rtpjitterbuffer ! rtph264depay ! appsink) to depayloaded access units.
// The ratio compares the times to take all frames out (goal: at most 1).
#include <benchmark/benchmark.h>
#include <gst/gst.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "codec_fixture.h"
#include "gst_depay_reference.h"
#include "ratio_report.h"
#include "scratch_dir.h"
#include "video_engine/netate/netate_divide.h"
#include "video_engine/netate/netate_h264_headers.h"
#include "video_engine/netate/netate_jitter_buffer.h"

namespace {

using Bytes = std::vector<uint8_t>;
using namespace vme_v_netate;

// Compares the time our jitter buffer and a GStreamer pipeline take to turn one packet trace into
// H.264 frames. GetTrace encodes, packetises and reorders the stream on its first call and keeps
// the result, so both benchmarks read the same packets. Ours feeds them frame by frame under a
// simulated clock, g_tick, draining finished frames after each step, while Reference hands the
// whole trace to RunGstH264Depay. main must initialise GStreamer before the cases run.
constexpr uint32_t kSlots = 3000;

struct Trace {
    std::vector<std::vector<Bytes>> frames;  // packets in arrival order, by frame
    size_t packets = 0;
    int32_t log2MaxFrameNum = 0;
};

int32_t Log2MaxFrameNum(const Bytes &au)
{
    for (size_t i = 0; i + 4 < au.size(); ++i) {
        // Looks for an SPS, NAL type 7. A four-byte start code matches too, at its second zero,
        // and the loop bound leaves at least one byte after the NAL header for the reader.
        if (au[i] == 0 && au[i + 1] == 0 && au[i + 2] == 1 && (au[i + 3] & 0x1F) == 7) {
            H264SpsRecord sps{};
            (void)NetATE_H264ReadSps(au.data() + i + 4, static_cast<uint32_t>(au.size() - i - 4), &sps);
            return static_cast<int32_t>(sps.log2_max_frame_num_minus4 + 4);
        }
    }
    // No SPS found. A parsed one gives at least 4, so 0 cannot be mistaken for a real value.
    return 0;
}

const Trace &GetTrace()
{
    static Trace *made = nullptr;
    if (made != nullptr) {
        return *made;
    }
    made = new Trace();
    dodada_scratch::ScratchDir dir("netate_jb_bench");
    dodada_fixture::EncodeSettings s;
    s.name = "jb_bench_720p";
    s.width = 1280;
    s.height = 720;
    s.frames = 50;
    s.keyint = 50;
    s.x264Extra = ":bitrate=2000:vbv-maxrate=2000:vbv-bufsize=2000";
    const std::vector<Bytes> units =
        dodada_fixture::SplitAccessUnits(dodada_fixture::MakeStream(dir.Path(), s), dodada_fixture::VideoCodec::H264);
    if (units.empty()) {
        std::fprintf(stderr, "ffmpeg could not make the fixture\n");
        std::exit(1);
    }
    made->log2MaxFrameNum = Log2MaxFrameNum(units[0]);
    std::vector<NetatePacketNode> nodes(400);
    VME_NetATE_PacketPool *pool = nullptr;
    (void)VME_NetATE_PacketPool_Create(400, nodes.data(), &pool);
    NetatePacketNode *blocks[kDivideMaxBlocks] = {};
    VMEVideoNATEDivide divide;
    divide.Init(0x5EED0B0B, 1000, blocks);
    divide.SetFecEncoder(nullptr);
    divide.SetPayloadType(96);
    const VME_V_NETATE_CODEC_PARAM_STRU codec{0, 0, 0, 2000000, 25, 0x5EED0B0B, 0};
    (void)divide.SetH264Params(&codec, 1350, 1, 0, 0, 30, 0);
    std::vector<Bytes> sent;
    std::vector<size_t> frameOf;
    for (size_t i = 0; i < units.size(); ++i) {
        const int32_t type = i == 0 ? 3 : 1;
        VME_V_NETATE_DIVIDE_PARAM_STRU p{};
        p.frameType = type;
        VME_V_NETATE_FRAME_INFO_STRU info{};
        info.frameType = type;
        // RTP video time runs at 90 kHz, so 3600 units are 40 ms, the same step the bench clock
        // takes per frame.
        info.timeStamp = static_cast<uint32_t>(3600 + i * 3600);
        info.width = 1280;
        info.height = 720;
        (void)divide.InputH264Frame(pool, units[i].data(), static_cast<uint32_t>(units[i].size()), &p, &info,
                                    kDivideExtNone, nullptr);
        NetatePacketNode *cursor = nullptr;
        uint8_t buffer[kNetatePacketSize];
        uint32_t length = 0;
        while (divide.GetRtpToSend(pool, &cursor, buffer, &length) == 0) {
            sent.emplace_back(buffer, buffer + length);
            frameOf.push_back(i);
        }
        NetatePacketNode *used = nullptr;
        // sent holds copies of the bytes, so the frame's packets can leave the pool before the
        // next frame goes in.
        while (VME_NetATE_PacketPool_TakeUsed(pool, &used) == 0) {
            (void)VME_NetATE_PacketPool_Release(used);
        }
    }
    VME_NetATE_PacketPool_Destroy(pool);
    for (NetatePacketNode *block : blocks) {
        delete[] block;
    }
    // One packet in ten swapped with the next.
    std::mt19937 rng(0x10);
    for (size_t i = 0; i + 1 < sent.size(); ++i) {
        if (rng() % 10 == 0) {
            std::swap(sent[i], sent[i + 1]);
            // Skips the packet just moved back, so none is carried further than one place: after
            // swapping 4 and 5, the next candidate is 6.
            ++i;
        }
    }
    made->frames.resize(units.size());
    for (size_t i = 0; i < sent.size(); ++i) {
        // frameOf was not swapped, so frames keep their packet counts, and a swap across a
        // boundary makes a packet arrive with the neighbouring frame.
        made->frames[frameOf[i]].push_back(sent[i]);
    }
    made->packets = sent.size();
    return *made;
}

// Simulated milliseconds. It is not reset between passes, so the clock the buffer sees keeps
// moving forward.
uint32_t g_tick = 1;

uint32_t BenchTick()
{
    return g_tick;
}

void Ours(benchmark::State &state)
{
    const Trace &trace = GetTrace();
    std::vector<NetatePacketNode> nodes(kSlots);
    std::vector<uint8_t> frame(kNetateMaxFrameBytes);
    auto jb = std::make_unique<NetateJitterBuffer>();
    NetATE_SetProcessTick(&BenchTick);
    size_t out = 0;
    for (auto _ : state) {
        VME_NetATE_PacketPool *pool = nullptr;
        (void)VME_NetATE_PacketPool_Create(kSlots, nodes.data(), &pool);
        (void)jb->Init();
        jb->SetParams(0, 12, kNetateCodecH264, 0, 0);
        out = 0;
        // Takes out frames until GetFrameSize reports 0, since one step may complete several or
        // none. A frame counts only if GetFrame succeeds and marks it as good.
        auto drain = [&] {
            for (;;) {
                uint32_t size = 0;
                jb->GetFrameSize(pool, &size, trace.log2MaxFrameNum, nullptr, nullptr);
                if (size == 0) {
                    return;
                }
                NetATEJbFrameOut info{};
                if (jb->GetFrame(frame.data(), static_cast<uint32_t>(frame.size()), &info, 0) == 0 &&
                    info.isFrameOk != 0) {
                    ++out;
                }
            }
        };
        for (const std::vector<Bytes> &packets : trace.frames) {
            g_tick += 40;
            for (const Bytes &d : packets) {
                const NetATEJbPut put{d.data(), static_cast<uint32_t>(d.size()), g_tick, 12, 0};
                (void)jb->Recv_PutPacket(pool, put, nullptr, nullptr, nullptr);
            }
            drain();
        }
        // Frames may still be held back after the last packet, so the clock runs on for up to 20
        // steps, 800 ms, without input.
        for (int i = 0; i < 20 && out < trace.frames.size(); ++i) {
            g_tick += 40;
            drain();
        }
        // ReInit works on the pool, so it has to come before the pool is destroyed. The next pass
        // creates a new pool on the same nodes.
        jb->ReInit(pool);
        jb->Destroy();
        VME_NetATE_PacketPool_Destroy(pool);
    }
    // out restarts at 0 on every pass, so this checks the last one.
    if (out != trace.frames.size()) {
        state.SkipWithError("not every frame came out");
    }
    state.counters["frames"] = static_cast<double>(out);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * trace.packets));
}

void Reference(benchmark::State &state)
{
    const Trace &trace = GetTrace();
    const size_t out = dodada_bench::RunGstH264Depay(state, trace.frames, 40);
    state.counters["frames"] = static_cast<double>(out);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * trace.packets));
}

// Wall-clock time is compared because GStreamer works on threads of its own, which the main
// thread's CPU time would miss.
BENCHMARK(Ours)->Name("jb_720p_2M_reorder10/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Reference)->Name("jb_720p_2M_reorder10/ref")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv)
{
    // Also removes GStreamer's own options from argv before the benchmark flags are read.
    gst_init(&argc, &argv);
    const int ret = dodada_bench::RunWithRatios(argc, argv, true);
    gst_deinit();
    return ret;
}
