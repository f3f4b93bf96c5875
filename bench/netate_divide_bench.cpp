// H.264 access units to RTP packets: the network adaptation's packetiser
// (mode 1, FEC off, packets handed out and returned to the pool as the
// sending thread does) against libavformat's RTP muxer writing the same
// units to memory, for 1280x720 and 1920x1080 streams at 4 Mbit/s made at
// run time with ffmpeg. Prints the ratio of our time to the muxer's (goal:
// at most 1). The rows "..._sec3_r30" packetise the same streams with the
// FEC object building SEC3 groups at redundancy 30, against the same muxer
// run (which sends no FEC): what the FEC adds on top.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "codec_fixture.h"
#include "ratio_report.h"
#include "rtp_muxer_reference.h"
#include "scratch_dir.h"
#include "video_engine/netate/netate_divide.h"
#include "video_engine/netate/netate_fec.h"

namespace {

using dodada_fixture::VideoCodec;
using namespace vme_v_netate;

// Times the splitting of whole H.264 clips into RTP packets, by VMEVideoNATEDivide with its packet
// pool and by the reference muxer. GetClip encodes a clip on first use and keeps it, so both sides
// read the same access units and the encoding stays out of the timed loops. One iteration is one
// whole clip; in Ours each unit is fed in, its packets are read out and their nodes go back to the
// pool before the next unit.
struct Clip {
    int width = 0;
    int height = 0;
    std::vector<std::vector<uint8_t>> accessUnits;
    std::vector<int32_t> frameTypes;
    size_t bytes = 0;
};

// The cache is keyed by height alone, so a height must be used with one width only. The reference
// returned stays valid, as std::map does not move its entries and the map is static.
const Clip &GetClip(int width, int height)
{
    static std::map<int, Clip> clips;
    auto found = clips.find(height);
    if (found != clips.end()) {
        return found->second;
    }
    dodada_scratch::ScratchDir dir("netate_divide_bench");
    dodada_fixture::EncodeSettings settings;
    settings.name = "bench_" + std::to_string(height);
    settings.width = width;
    settings.height = height;
    settings.frames = 50;
    // As long as the clip, so the interval forces no second key frame.
    settings.keyint = 50;
    settings.x264Extra = ":bitrate=4000:vbv-maxrate=4000:vbv-bufsize=4000";
    Clip clip;
    clip.width = width;
    clip.height = height;
    clip.accessUnits =
        dodada_fixture::SplitAccessUnits(dodada_fixture::MakeStream(dir.Path(), settings), VideoCodec::H264);
    // Ends the whole run, as without a clip there is nothing to time.
    if (clip.accessUnits.empty()) {
        std::fprintf(stderr, "ffmpeg could not make the %s fixture\n", settings.name.c_str());
        std::exit(1);
    }
    for (const std::vector<uint8_t> &au : clip.accessUnits) {
        clip.bytes += au.size();
        int32_t type = 1;
        for (const dodada_fixture::NalSpan &nal : dodada_fixture::SplitNalUnits(au.data(), au.size())) {
            // The low five bits of a NAL unit's first byte are its type, and 5 is an IDR slice. A
            // unit of 0x67, 0x68, 0x65 (types 7, 8, 5) gets 3; one with no IDR slice keeps 1. Once
            // set, later NAL units do not undo it.
            type = (au[nal.offset] & 0x1F) == 5 ? 3 : type;
        }
        clip.frameTypes.push_back(type);
    }
    return clips.emplace(height, std::move(clip)).first->second;
}

// redRate 0: FEC off; otherwise SEC3 groups at that redundancy.
void Ours(benchmark::State &state, int width, int height, int32_t redRate)
{
    const Clip &clip = GetClip(width, height);
    // The pool is built on this storage, so the vector must not be resized or freed while the pool
    // is in use.
    std::vector<NetatePacketNode> slots(2000);
    VME_NetATE_PacketPool *pool = nullptr;
    if (VME_NetATE_PacketPool_Create(static_cast<uint32_t>(slots.size()), slots.data(), &pool) != 0) {
        state.SkipWithError("no pool");
        return;
    }
    // Handed to divide through Init; whatever blocks it holds at the end are freed by this
    // function.
    NetatePacketNode *blocks[kDivideMaxBlocks] = {};
    VMEVideoNATEDivide divide;
    divide.Init(0x1234, 0, blocks);
    divide.SetPayloadType(96);
    VMEVideoNATEErrCorrect fec;
    // At 0 no encoder is attached and the loop below packetises media only.
    if (redRate > 0) {
        VME_V_NETATE_FEC_PARAMS_STRU params{};
        params.eProtectionType = VME_V_PROTECT_FEC_NACK;  // SEC3
        params.eCodecType = 1;
        params.ucKeyFrameFecRate = static_cast<uint8_t>(redRate);
        params.ucNonKeyFrameFecRate = static_cast<uint8_t>(redRate);
        if (fec.SetParams(&params) != 0) {
            state.SkipWithError("FEC parameters refused");
            return;
        }
        divide.SetFecEncoder(&fec);
    }
    // The rate matches the clips' 4 Mbit/s, and 0x1234 is the value Init was given. The 1350 in
    // the next call is also what Reference passes to the muxer, so both split to the same limit.
    const VME_V_NETATE_CODEC_PARAM_STRU codec{0, 0, 0, 4000000, 25, 0x1234, 0};
    (void)divide.SetH264Params(&codec, 1350, 1, 0, 0, VME_V_PROTECT_FEC_NACK, 0);
    uint8_t out[kNetatePacketSize];
    uint64_t packets = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < clip.accessUnits.size(); ++i) {
            VME_V_NETATE_DIVIDE_PARAM_STRU param{};
            param.frameType = clip.frameTypes[i];
            param.iRedRate = redRate;
            VME_V_NETATE_FRAME_INFO_STRU frame{};
            frame.frameType = clip.frameTypes[i];
            // 3600 ticks of the 90 kHz video clock are 40 ms, or 25 frames per second. The times
            // start from 0 again with each iteration.
            frame.timeStamp = static_cast<uint32_t>(i * 3600);
            frame.width = static_cast<uint32_t>(width);
            frame.height = static_cast<uint32_t>(height);
            const std::vector<uint8_t> &au = clip.accessUnits[i];
            (void)divide.InputH264Frame(pool, au.data(), static_cast<uint32_t>(au.size()), &param, &frame, 1,
                                        nullptr);
            // Null starts the walk at the unit's first packet; the loop ends at the first nonzero
            // return.
            NetatePacketNode *cursor = nullptr;
            uint32_t length = 0;
            while (divide.GetRtpToSend(pool, &cursor, out, &length) == 0) {
                ++packets;
            }
            // Needed after every unit because the pool has 2000 slots. Two seconds at 4 Mbit/s are
            // about 1,000,000 bytes, or some 740 packets of 1350, so without the return the third
            // iteration would run out.
            NetatePacketNode *used = nullptr;
            while (VME_NetATE_PacketPool_TakeUsed(pool, &used) == 0) {
                (void)VME_NetATE_PacketPool_Release(used);
            }
        }
    }
    // Keeps the count, and so the loop that makes it, from being optimised away.
    benchmark::DoNotOptimize(packets);
    // fec is declared after divide and so destroyed before it; detaching leaves divide no pointer
    // to a dead object.
    divide.SetFecEncoder(nullptr);
    // Only the clip's own bytes count, not headers or FEC packets, so the rows with and without
    // FEC share one scale.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * clip.bytes));
    VME_NetATE_PacketPool_Destroy(pool);
    // Entries that were never filled are null, which delete[] accepts.
    for (NetatePacketNode *block : blocks) {
        delete[] block;
    }
}

void Reference(benchmark::State &state, int width, int height)
{
    const Clip &clip = GetClip(width, height);
    // Takes the same units, sizes and 1350 limit as Ours.
    dodada_bench::RunRtpMuxer(state, clip.accessUnits, AV_CODEC_ID_H264, width, height, 1350);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * clip.bytes));
}

BENCHMARK_CAPTURE(Ours, p720, 1280, 720, 0)->Name("packetise_720p_4M/ours");
BENCHMARK_CAPTURE(Reference, p720, 1280, 720)->Name("packetise_720p_4M/ref");
// The last argument is redRate. The muxer has no such setting, so the reference row below repeats
// the plain run under this name to give the FEC row its partner.
BENCHMARK_CAPTURE(Ours, p720sec3, 1280, 720, 30)->Name("packetise_720p_4M_sec3_r30/ours");
BENCHMARK_CAPTURE(Reference, p720sec3, 1280, 720)->Name("packetise_720p_4M_sec3_r30/ref");
BENCHMARK_CAPTURE(Ours, p1080, 1920, 1080, 0)->Name("packetise_1080p_4M/ours");
BENCHMARK_CAPTURE(Reference, p1080, 1920, 1080)->Name("packetise_1080p_4M/ref");
BENCHMARK_CAPTURE(Ours, p1080sec3, 1920, 1080, 30)->Name("packetise_1080p_4M_sec3_r30/ours");
BENCHMARK_CAPTURE(Reference, p1080sec3, 1920, 1080)->Name("packetise_1080p_4M_sec3_r30/ref");

}  // namespace

int main(int argc, char **argv)
{
    return dodada_bench::RunWithRatios(argc, argv);
}
