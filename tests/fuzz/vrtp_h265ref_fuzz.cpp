// The RTP stack's H.265 reference parser on arbitrary access units: the
// input is an Annex B byte stream, split into access units fed one by one
// to a parser, then fed whole as one more access unit. With
// DODADA_FUZZ_SEED_DIR set, streams of crafted units (explicit, predicted
// and long-term sets, tiles, weights, SEI, end of sequence) and an x265
// stream with B pictures (when ffmpeg is at hand) are written there first.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "annexb_split.h"
#include "codec_fixture.h"
#include "hevc_writer.h"
#include "vrtp/ref_parser/h265_ref.h"

namespace {

using namespace dodada_hevc;

// Blocks given back are kept for the next instance of the same sizes: a
// fresh instance's tables would otherwise be new pages each time, and the
// page faults would cost most of the run. Blocks still out after Delete
// end the run. The kept blocks are freed when the process exits: once the
// map is gone they would be reachable only through stale copies, so the
// exit's leak check would find them or not depending on what the stacks
// still hold.
struct BlockCache {
    std::multimap<uint32_t, void *> blocks;
    BlockCache() = default;
    BlockCache(const BlockCache &) = delete;
    BlockCache &operator=(const BlockCache &) = delete;
    ~BlockCache()
    {
        for (const auto &entry : blocks) {
            std::free(entry.second);
        }
    }
};
BlockCache g_cache;
std::map<void *, uint32_t> g_out;

void *Malloc(uint32_t, uint32_t size)
{
    void *block = nullptr;
    const auto cached = g_cache.blocks.find(size);
    if (cached != g_cache.blocks.end()) {
        block = cached->second;
        g_cache.blocks.erase(cached);
    } else {
        block = std::malloc(size);
    }
    g_out.emplace(block, size);
    return block;
}

void Free(uint32_t, void *block)
{
    const auto out = g_out.find(block);
    if (out == g_out.end()) {
        std::abort();  // not ours, or given back twice
    }
    g_cache.blocks.emplace(out->second, block);
    g_out.erase(out);
}

void Log(uint32_t, int32_t, const char *, ...) {}

void WriteSeed(const std::string &dir, int index, const std::vector<uint8_t> &stream)
{
    std::ofstream out(dir + "/seed_" + std::to_string(index), std::ios::binary);
    out.write(reinterpret_cast<const char *>(stream.data()), static_cast<std::streamsize>(stream.size()));
}

std::vector<uint8_t> CraftedStream(bool tiles, bool weighted)
{
    Vps vps;
    Sps sps;
    sps.st_rps.resize(2);
    sps.st_rps[0].s0 = {-1};
    sps.st_rps[1].inter = true;
    sps.st_rps[1].delta_rps_sign = 1;
    sps.st_rps[1].used_by_curr_pic = {1, 1};
    sps.long_term_present = true;
    sps.lt_sps = {{0, 1}};
    sps.sao = true;
    sps.temporal_mvp = true;
    Pps pps;
    pps.tiles = tiles;
    pps.tile_columns_minus1 = tiles ? 1 : 0;
    pps.weighted_pred = weighted;
    pps.lists_modification = true;
    pps.num_ref_idx_l0_default_minus1 = 1;
    std::vector<Unit> units = {WriteVps(vps), WriteSps(sps), WritePps(pps, sps), WriteSei(240, {1, 2, 3}),
                               WriteSei(137, std::vector<uint8_t>(24, 5))};
    Slice idr;
    idr.nal.type = 19;
    idr.slice_type = 2;
    units.push_back(WriteSlice(idr, sps, pps));
    for (int poc = 1; poc < 6; ++poc) {
        Slice p;
        p.poc_lsb = poc;
        p.st_rps_sps_flag = poc > 1;
        p.st_rps_idx = poc % 2;
        p.st_rps.s0 = {-1};
        p.lt = {LongTerm{0, 0, 1, poc == 3, 0}};
        p.num_long_term_sps = poc == 4 ? 1 : 0;
        p.weights_l0 = std::vector<Weight>(2);
        p.weights_l0[0].luma_flag = 1;
        p.mod_l0 = poc == 5;
        p.list_entry_l0 = {1, 0};
        units.push_back(WriteSlice(p, sps, pps));
    }
    units.push_back(WriteEos());
    Slice cra;
    cra.nal.type = 21;
    cra.slice_type = 2;
    cra.poc_lsb = 8;
    units.push_back(WriteSlice(cra, sps, pps));
    return Concat(units);
}

void WriteSeeds(const std::string &dir)
{
    int index = 0;
    WriteSeed(dir, index++, CraftedStream(false, false));
    WriteSeed(dir, index++, CraftedStream(true, false));
    WriteSeed(dir, index++, CraftedStream(false, true));
    dodada_fixture::EncodeSettings settings{"h265ref_seed", dodada_fixture::VideoCodec::H265, 3, 2, false, 6, 64, 64,
                                            8, "", ":bframes=2:b-adapt=0"};
    const std::vector<uint8_t> stream = dodada_fixture::MakeStream(dir, settings);
    if (!stream.empty()) {
        WriteSeed(dir, index++, stream);
    }
    std::remove((dir + "/h265ref_seed.h265").c_str());
}

vrtp::IVL265DRef_HANDLE Create()
{
    vrtp::tagIVL265DREF_INIT_PARAM init{};
    init.iMaxWidth = 4096;
    init.iMaxHeight = 2160;
    init.iMaxRefNum = 4;
    init.iMaxVPSNum = 16;
    init.iMaxSPSNum = 16;
    init.iMaxPPSNum = 16;
    init.iBitDepth = 8;
    init.eOutputOrder = vrtp::IH265D_DISPLAY_ORDER;
    init.MallocFxn = &Malloc;
    init.FreeFxn = &Free;
    init.LogFxn = &Log;
    vrtp::IVL265DRef_HANDLE handle = nullptr;
    return vrtp::IVL265DRef_Create(&handle, &init) == 0 ? handle : nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const char *dir = std::getenv("DODADA_FUZZ_SEED_DIR");
    if (dir != nullptr) {
        WriteSeeds(dir);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::vector<uint8_t> stream(data, data + size);
    vrtp::tagIVL265DRef_OUTARGS out{};
    vrtp::IVL265DRef_HANDLE handle = Create();
    if (handle == nullptr) {
        return 0;
    }
    uint64_t timeStamp = 0;
    for (std::vector<uint8_t> au : dodada_fixture::SplitAccessUnits(stream, dodada_fixture::VideoCodec::H265)) {
        vrtp::tagIH265DECREF_INARGS in{au.data(), static_cast<uint32_t>(au.size()), timeStamp += 3000, 0};
        (void)vrtp::IVL265DRef_DecodeAU(handle, &in, &out);
    }
    // Then all of it as one access unit, on top of that state.
    std::vector<uint8_t> whole = stream;
    vrtp::tagIH265DECREF_INARGS in{whole.data(), static_cast<uint32_t>(whole.size()), 0, 0};
    (void)vrtp::IVL265DRef_DecodeAU(handle, &in, &out);
    (void)vrtp::IVL265DRef_Delete(handle);
    if (!g_out.empty()) {
        std::abort();  // a block the instance did not give back
    }
    return 0;
}
