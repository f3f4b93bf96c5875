// The own H.265 decoder on arbitrary byte streams. The first input byte
// chooses the thread type (bit 0) and the largest chunk of the stream call
// (the other bits); the rest is the stream. It goes access unit by access
// unit through IVL265D_DecodeAU on one instance, then through
// IVL265D_DecodeFrame on another in chunks whose sizes come from the stream's
// own bytes, drained with end-of-stream calls. Instances are made for a small
// maximum size, and the allocator refuses to hold more than 64 MiB at once
// (blocks given back are reused for blocks of the same size).
// With DODADA_FUZZ_SEED_DIR set, small libx265 streams (when ffmpeg is at
// hand) and crafted parameter-set streams are written there first as seeds.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "annexb_split.h"
#include "capped_memory.h"
#include "codec_fixture.h"
#include "dodada/vl265_decoder.h"
#include "hevc_writer.h"

namespace {

using namespace dodada_fixture;
namespace hw = dodada_hevc;

// Blocks given back are kept by size and handed out again: every input
// creates instances of the same sizes, and fresh pages for megabytes of
// buffers would cost most of the time. Both tables live until the process
// ends: destroyed at exit, they would leave the cached blocks unreachable
// when the leak check runs.
std::map<uint32_t, std::vector<void *>> &Cache()
{
    static auto *const cache = new std::map<uint32_t, std::vector<void *>>();
    return *cache;
}
std::map<void *, uint32_t> &Outstanding()
{
    static auto *const outstanding = new std::map<void *, uint32_t>();
    return *outstanding;
}

void *Malloc(void *, uint32_t size)
{
    std::vector<void *> &cached = Cache()[size];
    void *block = nullptr;
    if (!cached.empty()) {
        block = cached.back();
        cached.pop_back();
    } else {
        block = dodada_fuzz::CappedMalloc(size);
    }
    if (block != nullptr) {
        Outstanding()[block] = size;
    }
    return block;
}

void Free(void *, void *block)
{
    const auto found = Outstanding().find(block);
    if (found == Outstanding().end()) {
        std::abort();  // a block never handed out
    }
    Cache()[found->second].push_back(block);
    Outstanding().erase(found);
}

void Log(void *, uint32_t, const char *, ...) {}

void WriteSeed(const std::string &dir, int index, uint8_t control, const std::vector<uint8_t> &stream)
{
    std::ofstream out(dir + "/seed_" + std::to_string(index), std::ios::binary);
    out.put(static_cast<char>(control));
    out.write(reinterpret_cast<const char *>(stream.data()), static_cast<std::streamsize>(stream.size()));
}

void WriteSeeds(const std::string &dir)
{
    int index = 0;
    // Crafted parameter sets: tiles, scaling lists, PCM, reference sets,
    // extensions, SEI, delimiters and end of sequence.
    hw::Vps vps;
    vps.timing = true;
    hw::Sps sps;
    sps.width = 64;
    sps.height = 48;
    sps.log2_diff_max_min_cb = 1;
    sps.log2_diff_max_min_tb = 2;
    sps.scaling_list_enabled = true;
    sps.scaling_list_data = true;
    sps.pcm = true;
    hw::StRps rps;
    rps.s0 = {-1, -2};
    rps.used_s0 = {1, 1};
    hw::StRps predicted;
    predicted.inter = true;
    predicted.used_by_curr_pic = {1, 1, 1};
    sps.st_rps = {rps, predicted};
    sps.vui = true;
    sps.vui_timing = true;
    sps.extension = true;
    sps.range = true;
    sps.range_flags = 0x155;
    hw::Pps pps;
    pps.tiles = true;
    pps.tile_columns_minus1 = 1;
    pps.tile_rows_minus1 = 1;
    pps.deblocking_control = true;
    pps.scaling_list_data = true;
    pps.range = true;
    hw::Slice slice;
    slice.nal.type = 19;
    slice.slice_type = 2;
    const std::vector<uint8_t> user(20, 0x42);
    const std::vector<uint8_t> crafted = hw::Concat({hw::WriteAud(), hw::WriteVps(vps), hw::WriteSps(sps),
                                                     hw::WritePps(pps, sps), hw::WriteSei(240, user),
                                                     hw::WriteSlice(slice, sps, pps), hw::WriteEos()});
    WriteSeed(dir, index++, 0x10, crafted);
    WriteSeed(dir, index++, 0x11, crafted);
    // Crafted P slices: a set from the SPS, long-term pictures, weights,
    // list modification, wavefronts; then a CRA after an end of sequence
    // with a RASL picture.
    hw::Sps inter = sps;
    inter.long_term_present = true;
    inter.lt_sps = {{0, 1}};
    inter.max_num_reorder_pics = 1;
    hw::Pps weighted;
    weighted.weighted_pred = true;
    weighted.lists_modification = true;
    weighted.wpp = true;
    hw::Slice p1;
    p1.poc_lsb = 1;
    p1.st_rps_sps_flag = true;
    hw::Slice p2;
    p2.poc_lsb = 2;
    p2.st_rps.s0 = {-1};
    p2.st_rps.used_s0 = {1};
    p2.num_long_term_sps = 1;
    hw::LongTerm lt;
    lt.msb_present = true;
    p2.lt = {lt};
    p2.override_num_ref = true;
    p2.num_ref_idx_l0_minus1 = 1;
    p2.mod_l0 = true;
    p2.list_entry_l0 = {1, 0};
    hw::Weight w;
    w.luma_flag = 1;
    w.chroma_flag = 1;
    w.delta_luma_weight = 5;
    w.delta_chroma_offset[0] = 100;
    p2.weights_l0 = {w, w};
    p2.num_entry_point_offsets = 0;
    hw::Slice cra;
    cra.nal.type = 21;
    cra.slice_type = 2;
    cra.poc_lsb = 8;
    hw::Slice rasl;
    rasl.nal.type = 8;
    rasl.poc_lsb = 6;
    rasl.st_rps.s1 = {2};
    rasl.st_rps.used_s1 = {1};
    const std::vector<uint8_t> pictures =
        hw::Concat({hw::WriteVps(vps), hw::WriteSps(inter), hw::WritePps(weighted, inter),
                    hw::WriteSlice(slice, inter, weighted), hw::WriteSlice(p1, inter, weighted),
                    hw::WriteSlice(p2, inter, weighted), hw::WriteEos(), hw::WriteSlice(cra, inter, weighted),
                    hw::WriteSlice(rasl, inter, weighted)});
    WriteSeed(dir, index++, 0x12, pictures);
    WriteSeed(dir, index++, 0x0D, pictures);
    // PCM and intra CUs over 2x2 tiles and a dependent slice segment.
    hw::Sps pcmSps;
    pcmSps.width = 64;
    pcmSps.height = 48;
    pcmSps.log2_diff_max_min_cb = 1;
    pcmSps.log2_diff_max_min_tb = 2;
    pcmSps.pcm = true;
    hw::Pps tiled;
    tiled.tiles = true;
    tiled.tile_columns_minus1 = 1;
    tiled.tile_rows_minus1 = 1;
    tiled.dependent_slice_segments = true;
    tiled.deblocking_control = true;
    tiled.deblocking_disabled = true;
    hw::Slice pcmHead;
    pcmHead.nal.type = 19;
    pcmHead.slice_type = 2;
    pcmHead.pcm_cus = true;
    pcmHead.ctu_count = 2;  // tile 0
    hw::Slice pcmTail = pcmHead;
    pcmTail.first_slice = false;
    pcmTail.dependent = true;
    pcmTail.address = 2;  // tile 1 starts at raster address 2
    pcmTail.ctu_count = -1;
    WriteSeed(dir, index++, 0x14, hw::Concat({hw::WriteVps(vps), hw::WriteSps(pcmSps), hw::WritePps(tiled, pcmSps),
                                              hw::WriteSlice(pcmHead, pcmSps, tiled),
                                              hw::WriteSlice(pcmTail, pcmSps, tiled)}));
    // Palette CUs under wavefronts, on one thread and with the row threads:
    // reused predictor entries, new entries, escapes and both run types.
    hw::Sps paletteSps = pcmSps;
    paletteSps.pcm = false;
    paletteSps.log2_diff_max_min_cb = 2;
    paletteSps.log2_diff_max_min_tb = 2;
    paletteSps.extension = true;
    paletteSps.scc = true;
    paletteSps.curr_pic_ref = false;
    paletteSps.palette = true;
    paletteSps.palette_max_size = 6;
    paletteSps.delta_palette_max_predictor_size = 3;
    paletteSps.palette_initializers = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    hw::Pps palettePps;
    palettePps.wpp = true;
    palettePps.cu_qp_delta = true;
    hw::Slice paletteSlice;
    paletteSlice.nal.type = 19;
    paletteSlice.slice_type = 2;
    paletteSlice.entry_points = true;
    paletteSlice.palette_cus = true;
    paletteSlice.palette_cu_log2 = 3;
    paletteSlice.palette_cu = [](int x0, int y0, int n, const std::vector<hw::PaletteEntry> &predictor) {
        hw::PaletteCu cu;
        if (!predictor.empty()) {
            cu.reuse = {0};
        }
        cu.entries = {{x0 & 255, y0 & 255, 90}, {200, 10, 30}};
        cu.escape = ((x0 + y0) & 8) != 0;
        cu.transpose = (x0 & 8) != 0;
        const int size = static_cast<int>(cu.reuse.size() + cu.entries.size());
        for (int i = 0; i < n * n; ++i) {
            cu.indices.push_back((i / 5 + i % 3) % (size + (cu.escape ? 1 : 0)));
            cu.escapes.push_back({i & 255, (i * 3) & 255, 7});
        }
        cu.qp_delta = (x0 / 8) % 3 - 1;
        return cu;
    };
    const std::vector<uint8_t> palette = hw::Concat({hw::WriteVps(vps), hw::WriteSps(paletteSps),
                                                     hw::WritePps(palettePps, paletteSps),
                                                     hw::WriteSlice(paletteSlice, paletteSps, palettePps)});
    WriteSeed(dir, index++, 0x16, palette);
    WriteSeed(dir, index++, 0x17, palette);
    const std::vector<std::string> extras = {"", ":ctu=16:wpp=1:slices=2", ":scaling-list=default:tskip=1",
                                             ":bframes=2:b-adapt=0:temporal-layers=1", ":lossless=1:aud=1",
                                             ":bframes=3:b-pyramid=1:keyint=4:min-keyint=4:open-gop=1",
                                             ":keyint=1:min-keyint=1:no-deblock=1:sao=0:ctu=16",
                                             ":keyint=1:min-keyint=1:ctu=16:qp=40:deblock=3,-2",
                                             ":keyint=1:min-keyint=1:no-deblock=1:sao=0:cu-lossless=1:rd=6:tskip=1"};
    for (size_t i = 0; i < extras.size(); ++i) {
        EncodeSettings settings;
        settings.name = "h265dec_seed";
        settings.codec = VideoCodec::H265;
        settings.width = 64;
        settings.height = 48;
        settings.frames = i + 1 == extras.size() ? 10 : 3;
        settings.x265Extra = ":info=0" + extras[i];
        const std::vector<uint8_t> stream = MakeStream(dir, settings);
        if (!stream.empty()) {
            WriteSeed(dir, index++, static_cast<uint8_t>(0x20 + 2 * i + (i % 2)), stream);
        }
    }
    // Inter streams with weights over a fade, asymmetric partitions, five
    // merge candidates; P pictures without temporal candidates.
    const std::vector<std::string> motion = {
        ":bframes=2:b-adapt=0:ref=3:weightp=1:weightb=1:rect=1:amp=1:max-merge=5",
        ":bframes=0:ref=2:temporal-mvp=0:max-merge=1:weightp=1"};
    for (size_t i = 0; i < motion.size(); ++i) {
        EncodeSettings settings;
        settings.name = "h265dec_seed";
        settings.codec = VideoCodec::H265;
        settings.width = 64;
        settings.height = 48;
        settings.frames = 4;
        settings.filter = "fade=in:0:4";
        settings.x265Extra = ":info=0" + motion[i];
        const std::vector<uint8_t> stream = MakeStream(dir, settings);
        if (!stream.empty()) {
            WriteSeed(dir, index++, static_cast<uint8_t>(0x40 + i), stream);
        }
    }
    std::remove((dir + "/h265dec_seed.h265").c_str());
}

IVL265D_HANDLE Create(uint32_t threads)
{
    IVL265D_INIT_PARAM init{nullptr, 64, 64, 2, 2, 2, 4, 8, 0, threads, 1, 0, &Malloc, &Free, &Log};
    IVL265D_HANDLE handle = nullptr;
    return IVL265D_Create(&handle, &init) == 0 ? handle : nullptr;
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
    if (size < 1) {
        return 0;
    }
    const uint32_t threads = data[0] & 1;
    const size_t maxChunk = 1 + (data[0] >> 1);
    const std::vector<uint8_t> stream(data + 1, data + size);
    IVL265D_OUTARGS out{};
    IVL265D_HANDLE handle = Create(threads);
    if (handle != nullptr) {
        uint64_t stamp = 0;
        for (std::vector<uint8_t> &au : SplitAccessUnits(stream, VideoCodec::H265)) {
            IVL265D_INARGS in{au.data(), static_cast<uint32_t>(au.size()), stamp++, 0};
            out = IVL265D_OUTARGS{};
            (void)IVL265D_DecodeAU(handle, &in, &out);
        }
        (void)IVL265D_Delete(handle);
    }
    handle = Create(threads);
    if (handle != nullptr) {
        std::vector<uint8_t> copy = stream;
        size_t pos = 0;
        uint64_t stamp = 0;
        while (pos < copy.size()) {
            const size_t chunk = std::min(copy.size() - pos, 1 + copy[pos] % maxChunk);
            IVL265D_INARGS in{copy.data() + pos, static_cast<uint32_t>(chunk), stamp++, 0};
            out = IVL265D_OUTARGS{};
            const uint32_t result = IVL265D_DecodeFrame(handle, &in, &out);
            // A returned picture leaves input for the next call.
            const size_t used = out.iBytesUsed > 0 ? static_cast<size_t>(out.iBytesUsed) : chunk;
            pos += result == 0 && out.eDecodeStatus == 0 ? used : chunk;
        }
        uint8_t none = 0;
        for (int i = 0; i < 8; ++i) {
            IVL265D_INARGS flush{&none, 0, stamp, 1};
            out = IVL265D_OUTARGS{};
            if (IVL265D_DecodeFrame(handle, &flush, &out) != 0 || out.eDecodeStatus == 2) {
                break;
            }
        }
        (void)IVL265D_Delete(handle);
    }
    if (!Outstanding().empty()) {
        std::abort();  // a block outlived its instance
    }
    return 0;
}
