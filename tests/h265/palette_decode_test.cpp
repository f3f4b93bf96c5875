// Palette coding units from the H.265 stream writer against the samples the
// test computes from what the writer coded (no Debian decoder reads screen
// content): each CU's current palette (reused predictor entries resolved by
// the writer), its indices and its escape values (as they are under
// transquant bypass, else dequantised with the CU's QPs). Pictures are
// decoded on one thread and with the row threads. Damaged palette syntax is
// refused with its message (with the row threads, a refused CU in one CTB
// row stops the row below at its parse wait); corrupted palette streams
// never take the decoder out of bounds.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "decoder_host.h"
#include "h265/syntax/h265d_decoder.h"
#include "hevc_writer.h"

namespace {

using h265_test::DecoderHost;
using namespace dodada::h265dec;
namespace hw = dodada_hevc;


uint32_t Hash(uint32_t a, uint32_t b, uint32_t c)
{
    uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u ^ (c + 0x165667B1u) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

// What a CU's chooser gets and returns.
using Chooser = hw::PaletteChooser;

// Indices in blocks of 4x4 (so that runs of both kinds occur) drawn from
// 0..count-1 with a seed, plus a sprinkle of the given value.
std::vector<int> BlockIndices(int n, int count, uint32_t seed, int sprinkle = -1)
{
    std::vector<int> indices(static_cast<size_t>(n * n));
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            int v = static_cast<int>(Hash(seed, static_cast<uint32_t>(x / 4), static_cast<uint32_t>(y / 4)) %
                                     static_cast<uint32_t>(count));
            if (sprinkle >= 0 && Hash(seed + 1, static_cast<uint32_t>(x), static_cast<uint32_t>(y)) % 7 == 0) {
                v = sprinkle;
            }
            indices[static_cast<size_t>(y * n + x)] = v;
        }
    }
    return indices;
}

std::vector<hw::PaletteEntry> Escapes(int n, uint32_t seed, int limit)
{
    std::vector<hw::PaletteEntry> escapes(static_cast<size_t>(n * n));
    for (int i = 0; i < n * n; ++i) {
        for (int c = 0; c < 3; ++c) {
            escapes[static_cast<size_t>(i)][static_cast<size_t>(c)] =
                static_cast<int>(Hash(seed, static_cast<uint32_t>(i), static_cast<uint32_t>(c)) %
                                 static_cast<uint32_t>(limit + 1));
        }
    }
    return escapes;
}

hw::PaletteEntry Colour(uint32_t seed)
{
    return {static_cast<int>(Hash(seed, 1, 0) % 256), static_cast<int>(Hash(seed, 2, 0) % 256),
            static_cast<int>(Hash(seed, 3, 0) % 256)};
}

// Every CU all escape samples, values up to limit.
Chooser EscapesOnly(int limit)
{
    return [limit](int x0, int y0, int n, const std::vector<hw::PaletteEntry> &) {
        hw::PaletteCu cu;
        cu.indices.assign(static_cast<size_t>(n * n), 0);
        cu.escapes = Escapes(n, static_cast<uint32_t>(x0 * 977 + y0), limit);
        cu.qp_delta = static_cast<int>(Hash(static_cast<uint32_t>(x0), static_cast<uint32_t>(y0), 9) % 11) - 5;
        return cu;
    };
}

// One new entry and no escape: the whole CU one colour without index syntax.
Chooser OneEntry()
{
    return [](int x0, int y0, int n, const std::vector<hw::PaletteEntry> &) {
        hw::PaletteCu cu;
        cu.entries = {Colour(static_cast<uint32_t>(x0 * 31 + y0))};
        cu.indices.assign(static_cast<size_t>(n * n), 0);
        return cu;
    };
}

// New entries only (count of them), with or without escapes, transposed or
// not, with copy-above runs or index runs only.
Chooser NewEntries(int count, bool escape, bool transpose, bool copyAbove, int escapeLimit = 255)
{
    return [=](int x0, int y0, int n, const std::vector<hw::PaletteEntry> &) {
        hw::PaletteCu cu;
        const auto seed = static_cast<uint32_t>(x0 * 131 + y0 * 7);
        for (int i = 0; i < count; ++i) {
            cu.entries.push_back(Colour(seed + static_cast<uint32_t>(i) * 1000));
        }
        cu.escape = escape;
        cu.transpose = transpose;
        cu.copy_above = copyAbove;
        cu.indices = BlockIndices(n, count, seed, escape ? count : -1);
        if (escape) {
            cu.escapes = Escapes(n, seed, escapeLimit);
        }
        return cu;
    };
}

// Reuses every other predictor entry and the last one (at most half of
// maxSize) and adds one or two new entries: the predictor fills up and
// drops its oldest entries that were not reused.
Chooser Reusing(int maxSize)
{
    return [maxSize](int x0, int y0, int n, const std::vector<hw::PaletteEntry> &predictor) {
        hw::PaletteCu cu;
        const auto seed = static_cast<uint32_t>(x0 * 17 + y0 * 3);
        const int start = static_cast<int>(seed % 2);
        const int last = static_cast<int>(predictor.size()) - 1;
        for (int i = start; i < last && static_cast<int>(cu.reuse.size()) < maxSize / 2 - 1; i += 2) {
            cu.reuse.push_back(i);
        }
        // The last entry: which one it is depends on what the updates
        // dropped.
        if (last >= 0) {
            cu.reuse.push_back(last);
        }
        const int fresh = 1 + static_cast<int>(seed % 2);
        for (int i = 0; i < fresh; ++i) {
            cu.entries.push_back(Colour(seed + static_cast<uint32_t>(i) * 77));
        }
        const int size = static_cast<int>(cu.reuse.size() + cu.entries.size());
        cu.escape = seed % 3 == 0;
        cu.indices = BlockIndices(n, size, seed, cu.escape ? size : -1);
        if (cu.escape) {
            cu.escapes = Escapes(n, seed, 255);
        }
        return cu;
    };
}

// One colour per CU, close to its neighbours' (so that deblocking would
// change the edges if it filtered palette samples).
Chooser Smooth()
{
    return [](int x0, int y0, int n, const std::vector<hw::PaletteEntry> &) {
        hw::PaletteCu cu;
        const int v = 100 + ((x0 / 8 + y0 / 8) % 4) * 3;
        cu.entries = {{v, v + 20, v - 20}, {v + 2, v + 21, v - 21}};
        cu.indices = BlockIndices(n, 2, static_cast<uint32_t>(x0 + y0 * 3));
        return cu;
    };
}

uint8_t Dequant(int escape, int qp)
{
    static constexpr int kLevelScale[6] = {40, 45, 51, 57, 64, 72};
    const int64_t v = (((static_cast<int64_t>(escape) * kLevelScale[qp % 6]) << (qp / 6)) + 32) >> 6;
    return static_cast<uint8_t>(v > 255 ? 255 : (v < 0 ? 0 : v));
}

struct Picture {
    int width;
    int height;
    std::vector<uint8_t> planes[3];
    Picture(int w, int h) : width(w), height(h)
    {
        planes[0].assign(static_cast<size_t>(w * h), 0);
        planes[1].assign(static_cast<size_t>(w * h / 4), 0);
        planes[2].assign(static_cast<size_t>(w * h / 4), 0);
    }
};

// The samples of the traced CUs: a palette entry, or at escape positions
// the escape value (chroma from the luma position at twice the chroma
// coordinates).
Picture Expected(const std::vector<hw::PaletteTrace> &trace, int width, int height)
{
    Picture pic(width, height);
    for (const hw::PaletteTrace &t : trace) {
        const int escapeIndex = static_cast<int>(t.palette.size());
        for (int c = 0; c < 3; ++c) {
            const int step = c == 0 ? 1 : 2;
            const int stride = c == 0 ? width : width / 2;
            for (int y = 0; y < t.size / step; ++y) {
                for (int x = 0; x < t.size / step; ++x) {
                    const auto r = static_cast<size_t>(y * step * t.size + x * step);
                    const int index = t.indices[r];
                    uint8_t sample = 0;
                    if (t.escape && index == escapeIndex) {
                        const int e = t.escapes[r][static_cast<size_t>(c)];
                        sample = t.bypass ? static_cast<uint8_t>(e) : Dequant(e, t.qp[c]);
                    } else {
                        sample = static_cast<uint8_t>(t.palette[static_cast<size_t>(index)][static_cast<size_t>(c)]);
                    }
                    pic.planes[c][static_cast<size_t>((t.y0 / step + y) * stride + t.x0 / step + x)] = sample;
                }
            }
        }
    }
    return pic;
}

// The first difference between a decoded picture and the expected one, or
// "" when they are equal.
std::string Compare(const IVL265D_OUTARGS &out, const Picture &expected)
{
    if (out.apucPlane[0] == nullptr) {
        return "no planes";
    }
    for (int c = 0; c < 3; ++c) {
        const int w = c == 0 ? expected.width : expected.width / 2;
        const int h = c == 0 ? expected.height : expected.height / 2;
        const uint32_t stride = c == 0 ? out.uiYStride : out.uiUVStride;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const int got = out.apucPlane[c][y * static_cast<int>(stride) + x];
                const int want = expected.planes[c][static_cast<size_t>(y * w + x)];
                if (got != want) {
                    return "plane " + std::to_string(c) + " at " + std::to_string(x) + "," + std::to_string(y) +
                           ": " + std::to_string(got) + " instead of " + std::to_string(want);
                }
            }
        }
    }
    return "";
}

struct Stream {
    hw::Vps vps;
    hw::Sps sps;
    hw::Pps pps;
    std::vector<hw::Slice> slices;  // of one IDR picture
    // A suffix SEI before every slice segment but the first: with row
    // threads each segment is then a run of the threads of its own.
    bool seiBetweenSegments = false;
    Stream()
    {
        sps.width = 176;
        sps.height = 144;
        sps.log2_diff_max_min_cb = 2;  // 32x32 CTBs
        sps.log2_diff_max_min_tb = 3;  // transforms (and palette CUs) up to 32x32
        sps.extension = true;
        sps.scc = true;
        sps.curr_pic_ref = false;
        sps.palette = true;
        sps.palette_max_size = 16;
        sps.delta_palette_max_predictor_size = 16;
        pps.deblocking_control = true;
        pps.deblocking_disabled = true;
        pps.init_qp_minus26 = 4;
    }
    // The units and the trace of every palette CU.
    hw::Unit Units(const Chooser &chooser, int cuLog2, std::vector<hw::PaletteTrace> *trace) const
    {
        std::vector<hw::Unit> units = {hw::WriteVps(vps), hw::WriteSps(sps), hw::WritePps(pps, sps)};
        for (hw::Slice s : slices) {
            if (seiBetweenSegments && !s.first_slice) {
                units.push_back(hw::WriteSei(5, std::vector<uint8_t>(17, 0x5A), 40));  // user data unregistered
            }
            s.palette_cus = true;
            s.palette_cu = chooser;
            s.palette_cu_log2 = cuLog2;
            s.palette_trace = trace;
            units.push_back(hw::WriteSlice(s, sps, pps));
        }
        return hw::Concat(units);
    }
};

hw::Slice IdrSlice(int64_t address = 0, int64_t count = -1, bool dependent = false, int64_t sliceAddress = 0)
{
    hw::Slice s;
    s.nal.type = 19;
    s.slice_type = 2;
    s.first_slice = address == 0;
    s.address = address;
    s.ctu_count = count;
    s.dependent = dependent;
    s.slice_address = sliceAddress;
    s.entry_points = true;
    return s;
}

// Decodes the access unit and takes its picture (from the drain if it did
// not leave at once).
uint32_t DecodePicture(DecoderHost &host, const hw::Unit &au, IVL265D_OUTARGS *out)
{
    const uint32_t code = host.DecodeAU(au);
    if (code == kH265Ok && host.out.eDecodeStatus != 0) {
        (void)host.DecodeFrame(nullptr, 0, 1);
    }
    *out = host.out;
    return code;
}

struct Case {
    const char *name;
    Chooser chooser;
    int cuLog2;
    std::function<void(Stream &)> setup;
};

void NoSetup(Stream &) {}

TEST(H265Palette, DecodedSamplesEqualWhatTheWriterCoded)
{
    const Case cases[] = {
        {"escapes only, 8x8", EscapesOnly(255), 3, NoSetup},
        // Escape values above 255 dequantise to 8-bit samples at low QPs.
        {"escapes above 255 at QP 0", EscapesOnly(420), 4, [](Stream &s) { s.pps.init_qp_minus26 = -26; }},
        {"escapes at QP 45", EscapesOnly(3), 5, [](Stream &s) { s.pps.init_qp_minus26 = 19; }},
        {"one entry without escape", OneEntry(), 4, NoSetup},
        {"entries and escapes, 16x16", NewEntries(5, true, false, true), 4, NoSetup},
        {"entries and escapes, 32x32", NewEntries(9, true, false, true), 5, NoSetup},
        {"transpose", NewEntries(6, true, true, true), 4, NoSetup},
        {"index runs only", NewEntries(4, false, false, false), 3, NoSetup},
        {"transposed index runs only", NewEntries(3, true, true, false), 5, NoSetup},
        {"transquant bypass escapes", NewEntries(3, true, false, true), 4,
         [](Stream &s) {
             s.pps.transquant_bypass = true;
             for (hw::Slice &sl : s.slices) {
                 sl.transquant_bypass_cus = true;
             }
         }},
        {"cu_qp_delta on escapes", EscapesOnly(255), 4,
         [](Stream &s) {
             s.pps.cu_qp_delta = true;
             s.pps.cb_qp_offset = 3;
             s.pps.cr_qp_offset = -2;
         }},
        {"a full predictor drops its oldest unused entries", Reusing(4), 3,
         [](Stream &s) {
             s.sps.palette_max_size = 4;
             s.sps.delta_palette_max_predictor_size = 3;
         }},
        {"predictor from the SPS initialisers", Reusing(8), 4,
         [](Stream &s) {
             s.sps.palette_max_size = 8;
             s.sps.palette_initializers = {{10, 20, 30, 40, 50}, {60, 70, 80, 90, 100}, {110, 120, 130, 140, 150}};
         }},
        {"predictor from the PPS initialisers", Reusing(8), 4,
         [](Stream &s) {
             s.sps.palette_max_size = 8;
             s.sps.palette_initializers = {{1, 2}, {3, 4}, {5, 6}};
             s.pps.scc = true;
             s.pps.curr_pic_ref = false;
             s.pps.palette_initializers = 6;
         }},
        {"predictor over wavefront rows", Reusing(8), 4, [](Stream &s) { s.pps.wpp = true; }},
        {"predictor over wavefront rows, 64x64 CTBs", Reusing(8), 5,
         [](Stream &s) {
             s.pps.wpp = true;
             s.sps.log2_diff_max_min_cb = 3;
         }},
        {"predictor over slices and dependent slice segments", Reusing(8), 4,
         [](Stream &s) {
             s.pps.dependent_slice_segments = true;
             s.slices = {IdrSlice(0, 9), IdrSlice(9, 4, true, 0), IdrSlice(13, 5), IdrSlice(18, -1, true, 13)};
         }},
        // The predictor (and the context states) of a segment's end reach
        // the dependent segment after the unit, which the row threads
        // decode in a run of their own.
        {"predictor over dependent slice segments with units between them", Reusing(8), 4,
         [](Stream &s) {
             s.pps.dependent_slice_segments = true;
             s.slices = {IdrSlice(0, 9), IdrSlice(9, 4, true, 0), IdrSlice(13, 5, true, 0), IdrSlice(18, -1, true, 0)};
             s.seiBetweenSegments = true;
         }},
        {"wavefront rows with dependent slice segments", Reusing(8), 4,
         [](Stream &s) {
             s.pps.wpp = true;
             s.pps.dependent_slice_segments = true;
             s.slices = {IdrSlice(0, 12), IdrSlice(12, 9, true, 0), IdrSlice(21, -1, true, 0)};
         }},
        // No CTB above and to the right: the predictor starts each row from
        // the initialisers, as the context states are initialised.
        {"wavefront rows one CTB wide", Reusing(8), 4,
         [](Stream &s) {
             s.pps.wpp = true;
             s.sps.width = 32;
             s.sps.height = 96;
             s.sps.palette_max_size = 8;
             s.sps.palette_initializers = {{10, 20, 30, 40}, {60, 70, 80, 90}, {110, 120, 130, 140}};
         }},
        {"tiles", Reusing(8), 4,
         [](Stream &s) {
             s.pps.tiles = true;
             s.pps.tile_columns_minus1 = 1;
             s.pps.tile_rows_minus1 = 1;
         }},
        // Deblocking leaves palette samples alone (every CU is a palette CU).
        {"deblocking on", Smooth(), 3,
         [](Stream &s) {
             s.pps.deblocking_disabled = false;
             s.pps.init_qp_minus26 = 14;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Stream stream;
        stream.slices = {IdrSlice()};
        c.setup(stream);
        std::vector<hw::PaletteTrace> trace;
        const hw::Unit au = stream.Units(c.chooser, c.cuLog2, &trace);
        ASSERT_FALSE(trace.empty());
        int copyRuns = 0;
        int runs = 0;
        for (const hw::PaletteTrace &t : trace) {
            copyRuns += t.copy_runs;
            runs += t.runs;
        }
        const Picture expected =
            Expected(trace, static_cast<int>(stream.sps.width), static_cast<int>(stream.sps.height));
        // An instance made for 10-bit samples decodes the 8-bit pictures
        // alike (only its allocations are larger).
        for (const auto &[threads, bitDepth] : {std::pair{0u, 8u}, std::pair{1u, 8u}, std::pair{0u, 10u},
                                                std::pair{1u, 10u}}) {
            SCOPED_TRACE(std::string(threads == 0 ? "one thread" : "row threads") + ", instance bit depth " +
                         std::to_string(bitDepth));
            DecoderHost host;
            host.params.eThreadType = threads;
            host.params.iBitDepth = bitDepth;
            ASSERT_EQ(host.Create(), kH265Ok);
            IVL265D_OUTARGS out{};
            // The other cases still run when one fails.
            const uint32_t code = DecodePicture(host, au, &out);
            EXPECT_EQ(code, kH265Ok) << host.AllLogs();
            EXPECT_EQ(out.eDecodeStatus, 0u);
            if (code != kH265Ok || out.eDecodeStatus != 0) {
                continue;
            }
            EXPECT_EQ(Compare(out, expected), "") << runs << " runs, " << copyRuns << " copy-above";
            // Every CU is counted in the skip-or-palette statistics.
            uint32_t palette = 0;
            for (int i = 14; i < 18; ++i) {
                palette += out.auiCuStat[i];
            }
            EXPECT_EQ(palette, trace.size());
        }
    }
}

TEST(H265Palette, DamagedPaletteSyntaxIsRefused)
{
    struct Refusal {
        const char *name;
        std::function<void(hw::PaletteCu &)> damage;
        std::function<void(Stream &)> setup;
        std::string message;
        int at;  // the damaged CU (in coding order, from 1)
    };
    const Refusal refusals[] = {
        {"cu_qp_delta 27", [](hw::PaletteCu &cu) { cu.qp_delta = 27; }, [](Stream &s) { s.pps.cu_qp_delta = true; },
         "Palette Mode's cu_qp_delta is 27", 5},  // the first CU of the second CTB codes a delta
        {"200 signalled entries", [](hw::PaletteCu &cu) { cu.num_signalled_override = 200; }, NoSetup,
         "the num_signalled_palette_entries is 200", 3},
        // An 8-bit count would take 300 as 44: the whole value is checked.
        {"300 signalled entries", [](hw::PaletteCu &cu) { cu.num_signalled_override = 300; }, NoSetup,
         "the num_signalled_palette_entries is 300", 3},
        {"more entries than palette_max_size",
         [](hw::PaletteCu &cu) {
             for (int i = 0; i < 17; ++i) {
                 cu.entries.push_back({i, i, i});
             }
             cu.indices.assign(cu.indices.size(), 0);
         },
         NoSetup, "the Current Palette Size is 17, should not been larger than palette_max_size 16", 3},
    };
    for (const Refusal &r : refusals) {
        SCOPED_TRACE(r.name);
        Stream stream;
        stream.slices = {IdrSlice()};
        r.setup(stream);
        int calls = 0;
        const Chooser good = EscapesOnly(255);
        const Chooser chooser = [&](int x0, int y0, int n, const std::vector<hw::PaletteEntry> &predictor) {
            hw::PaletteCu cu = good(x0, y0, n, predictor);
            if (++calls == r.at) {
                r.damage(cu);
            }
            return cu;
        };
        const hw::Unit au = stream.Units(chooser, 4, nullptr);
        DecoderHost host;
        ASSERT_EQ(host.Create(), kH265Ok);
        IVL265D_OUTARGS out{};
        EXPECT_EQ(DecodePicture(host, au, &out), kH265BadSliceData) << host.AllLogs();
        EXPECT_TRUE(host.Logged(r.message, kLogError)) << host.AllLogs();
    }
}

// A CU whose syntax is refused (200 signalled entries) in CTB row k of an
// IDR picture, decoded with the row threads: the run of row k stops at the
// CU, and the runs of the rows below stop at their parse wait instead of
// parsing on (the jobs of rows k to 4 count as stopped), whichever worker's
// context met the fault, and also when row k is the last. The picture is not
// output and the call gives the slice data code, as on one thread; the
// next IDR picture decodes to the writer's samples and reports the error.
TEST(H265Palette, ARefusedCuInACtbRowStopsTheRowBelowAtItsParseWait)
{
    Stream stream;  // 6x5 CTBs of 32x32, 8x8 palette CUs
    stream.slices = {IdrSlice()};
    std::vector<hw::PaletteTrace> trace;
    const hw::Unit good = stream.Units(EscapesOnly(255), 3, &trace);
    const Picture expected = Expected(trace, 176, 144);
    for (int row : {0, 1, 2, 4}) {
        SCOPED_TRACE("refused CU in CTB row " + std::to_string(row));
        const Chooser plain = EscapesOnly(255);
        const Chooser chooser = [&](int x0, int y0, int n, const std::vector<hw::PaletteEntry> &predictor) {
            hw::PaletteCu cu = plain(x0, y0, n, predictor);
            if (x0 == 72 && y0 == row * 32 + 8) {  // inside the third CTB of the row (the last is 16 high)
                cu.num_signalled_override = 200;
            }
            return cu;
        };
        const hw::Unit damaged = stream.Units(chooser, 3, nullptr);
        for (uint32_t threads : {0u, 1u}) {
            SCOPED_TRACE(threads == 0 ? "one thread" : "row threads");
            DecoderHost host;
            host.params.eThreadType = threads;
            ASSERT_EQ(host.Create(), kH265Ok);
            IVL265D_OUTARGS out{};
            EXPECT_EQ(DecodePicture(host, damaged, &out), kH265BadSliceData) << host.AllLogs();
            EXPECT_NE(out.eDecodeStatus, 0u);
            EXPECT_TRUE(host.Logged("the num_signalled_palette_entries is 200", kLogError)) << host.AllLogs();
            if (threads == 1) {
                EXPECT_EQ(host.Dec()->iRowJobsStopped, 5 - row);
            }
            ASSERT_EQ(DecodePicture(host, good, &out), kH265Ok) << host.AllLogs();
            EXPECT_EQ(out.eDecodeStatus, 0u);
            EXPECT_EQ(out.bDecodeError, 1u);
            EXPECT_EQ(Compare(out, expected), "");
            if (threads == 1) {
                EXPECT_EQ(host.Dec()->iRowJobsStopped, 0);
            }
        }
    }
}

// Byte changes anywhere in the slice data of palette pictures: whatever
// the decoder makes of them, it stays inside its buffers (checked by the
// sanitizers) and the next intact picture decodes to the expected samples.
TEST(H265Palette, CorruptedPaletteDataStaysInBounds)
{
    Stream stream;
    stream.slices = {IdrSlice()};
    stream.pps.wpp = true;
    stream.sps.palette_max_size = 6;
    stream.sps.delta_palette_max_predictor_size = 4;
    std::vector<hw::PaletteTrace> trace;
    const hw::Unit au = stream.Units(Reusing(6), 3, &trace);
    const Picture expected = Expected(trace, 176, 144);
    const hw::Unit slice = hw::WriteSlice(
        [&] {
            hw::Slice s = IdrSlice();
            s.palette_cus = true;
            s.palette_cu = Reusing(6);
            s.palette_cu_log2 = 3;
            return s;
        }(),
        stream.sps, stream.pps);
    const size_t sliceStart = au.size() - slice.size();
    for (uint32_t threads : {0u, 1u}) {
        DecoderHost host;
        host.params.eThreadType = threads;
        ASSERT_EQ(host.Create(), kH265Ok);
        for (uint32_t k = 0; k < 60; ++k) {
            hw::Unit damaged = au;
            const size_t at = sliceStart + 12 + Hash(k, threads, 5) % (slice.size() - 12);
            damaged[at] = static_cast<uint8_t>(damaged[at] ^ (1u + Hash(k, 7, 7) % 255));
            IVL265D_OUTARGS out{};
            (void)DecodePicture(host, damaged, &out);
        }
        IVL265D_OUTARGS out{};
        ASSERT_EQ(DecodePicture(host, au, &out), kH265Ok) << host.AllLogs();
        EXPECT_EQ(Compare(out, expected), "");
    }
}

}  // namespace
