#include "hevc_slice_data.h"

#include <algorithm>

#include "h264/encoder/cabac_coder.h"
#include "h264_header_writer.h"

namespace dodada_hevc {

namespace {

namespace h264 = dodada::h264;

// Context variables the CTUs use, with the standard's initialisation values
// for initType 0, 1 and 2.
enum Slot {
    kSaoMerge = 0,
    kSaoType = 1,
    kSplitCu = 2,  // 3 slots
    kBypass = 5,
    kSkip = 6,  // 3 slots
    kPredMode = 9,
    kPartMode = 10,
    kPrevIntra = 11,
    kChroma = 12,
    kSplitTransform = 13,  // 3 slots
    kCbfLuma = 16,         // 2 slots
    kCbfChroma = 18,       // 5 slots
    kMergeIdx = 23,
    kSlots = 24,
};

constexpr uint8_t kInit[3][kSlots] = {
    {153, 200, 139, 141, 157, 154, 154, 154, 154, 154, 184, 184, 63, 153, 138, 138, 111, 141, 94, 138, 182, 154, 154,
     154},
    {153, 185, 107, 139, 126, 154, 197, 185, 201, 149, 154, 154, 152, 124, 138, 94, 153, 111, 149, 107, 167, 154, 154,
     122},
    {153, 160, 107, 139, 126, 154, 197, 185, 201, 134, 154, 183, 152, 224, 167, 122, 153, 111, 149, 92, 167, 154, 154,
     137},
};

struct Geometry {
    int width, height;  // luma samples
    int ctbLog2, minCbLog2, minTbLog2, maxTbLog2;
    int widthCtbs, heightCtbs;
    std::vector<int> rsToTs, tsToRs, tileId;  // tileId by TS
    std::vector<int> colBd, rowBd;
};

Geometry MakeGeometry(const Sps &s, const Pps &p)
{
    Geometry g{};
    g.width = static_cast<int>(s.width);
    g.height = static_cast<int>(s.height);
    g.minCbLog2 = static_cast<int>(s.log2_min_cb_minus3) + 3;
    g.ctbLog2 = g.minCbLog2 + static_cast<int>(s.log2_diff_max_min_cb);
    g.minTbLog2 = static_cast<int>(s.log2_min_tb_minus2) + 2;
    g.maxTbLog2 = g.minTbLog2 + static_cast<int>(s.log2_diff_max_min_tb);
    const int ctb = 1 << g.ctbLog2;
    g.widthCtbs = (g.width + ctb - 1) / ctb;
    g.heightCtbs = (g.height + ctb - 1) / ctb;
    int cols = p.tiles ? static_cast<int>(p.tile_columns_minus1) + 1 : 1;
    int rows = p.tiles ? static_cast<int>(p.tile_rows_minus1) + 1 : 1;
    if (cols < 1 || rows < 1 || cols > g.widthCtbs || rows > g.heightCtbs ||
        (p.tiles && !p.uniform_spacing &&
         (p.column_width_minus1.size() + 1 < static_cast<size_t>(cols) ||
          p.row_height_minus1.size() + 1 < static_cast<size_t>(rows)))) {
        cols = rows = 0;  // no CTB order: no data
    }
    g.colBd.assign(static_cast<size_t>(cols) + 1, 0);
    g.rowBd.assign(static_cast<size_t>(rows) + 1, 0);
    for (int i = 0; i < cols; ++i) {
        const int w = p.uniform_spacing || !p.tiles
                          ? ((i + 1) * g.widthCtbs) / cols - (i * g.widthCtbs) / cols
                          : (i + 1 < cols ? static_cast<int>(p.column_width_minus1[static_cast<size_t>(i)]) + 1
                                          : g.widthCtbs - g.colBd[static_cast<size_t>(i)]);
        g.colBd[static_cast<size_t>(i) + 1] = g.colBd[static_cast<size_t>(i)] + w;
    }
    for (int i = 0; i < rows; ++i) {
        const int h = p.uniform_spacing || !p.tiles
                          ? ((i + 1) * g.heightCtbs) / rows - (i * g.heightCtbs) / rows
                          : (i + 1 < rows ? static_cast<int>(p.row_height_minus1[static_cast<size_t>(i)]) + 1
                                          : g.heightCtbs - g.rowBd[static_cast<size_t>(i)]);
        g.rowBd[static_cast<size_t>(i) + 1] = g.rowBd[static_cast<size_t>(i)] + h;
    }
    const int total = g.widthCtbs * g.heightCtbs;
    g.rsToTs.assign(static_cast<size_t>(total), 0);
    g.tsToRs.clear();
    g.tileId.clear();
    int tile = 0;
    for (int tr = 0; tr < rows; ++tr) {
        for (int tc = 0; tc < cols; ++tc, ++tile) {
            for (int y = g.rowBd[static_cast<size_t>(tr)]; y < g.rowBd[static_cast<size_t>(tr) + 1]; ++y) {
                for (int x = g.colBd[static_cast<size_t>(tc)]; x < g.colBd[static_cast<size_t>(tc) + 1]; ++x) {
                    if (x < 0 || y < 0 || x >= g.widthCtbs || y >= g.heightCtbs) {
                        continue;
                    }
                    const int rs = y * g.widthCtbs + x;
                    g.rsToTs[static_cast<size_t>(rs)] = static_cast<int>(g.tsToRs.size());
                    g.tsToRs.push_back(rs);
                    g.tileId.push_back(tile);
                }
            }
        }
    }
    return g;
}

// The depth of the coding unit covering (x, y): splits happen down to the
// CU size and where a square crosses the picture edge.
int DepthAt(const Geometry &g, int cuLog2, int x, int y)
{
    int log2 = g.ctbLog2;
    int depth = 0;
    int x0 = x >> log2 << log2;
    int y0 = y >> log2 << log2;
    while (log2 > g.minCbLog2 && (log2 > cuLog2 || x0 + (1 << log2) > g.width || y0 + (1 << log2) > g.height)) {
        --log2;
        ++depth;
        x0 = x >> log2 << log2;
        y0 = y >> log2 << log2;
    }
    return depth;
}

class CtuWriter {
public:
    CtuWriter(const Slice &sl, const Sps &s, const Pps &p)
        : sl_(sl), s_(s), p_(p), g_(MakeGeometry(s, p)), bytes_(1 << 20), scratch_(1 << 20)
    {
        initType_ = sl.slice_type == 2 ? 0 : (sl.slice_type == 1 ? 1 + sl.cabac_init_flag : 2 - sl.cabac_init_flag);
        qp_ = std::clamp(26 + static_cast<int>(p.init_qp_minus26 + sl.slice_qp_delta), 0, 51);
        pcmMin_ = static_cast<int>(s.pcm_log2_min_minus3) + 3;
        pcmMax_ = pcmMin_ + static_cast<int>(s.pcm_log2_diff);
        cuLog2_ = g_.ctbLog2;
        if (sl.pcm_cus && s.pcm) {
            cuLog2_ = std::max(std::min(g_.ctbLog2, pcmMax_), g_.minCbLog2);
        }
    }

    // sliceAddress: the address of the slice's independent segment.
    // The starts of the segment's substreams in the written bytes.
    std::vector<size_t> starts;

    std::vector<uint8_t> Write(int sliceAddress)
    {
        const int total = g_.widthCtbs * g_.heightCtbs;
        const int segmentTs = g_.rsToTs[static_cast<size_t>(sl_.address)];
        sliceTs_ = g_.rsToTs[static_cast<size_t>(sliceAddress)];
        const int end = sl_.ctu_count < 0 ? total : std::min(total, segmentTs + static_cast<int>(sl_.ctu_count));
        // The CTUs of earlier segments of the slice run on a scratch buffer
        // for the context states they leave.
        h264::VL264E_CabacEncodeInit(&cb_, scratch_.data(), scratch_.data() + scratch_.size());
        ResetStates();
        for (int ts = sliceTs_; ts < end; ++ts) {
            if (ts == segmentTs) {
                h264::VL264E_CabacEncodeInit(&cb_, bytes_.data(), bytes_.data() + bytes_.size());
                starts.assign(1, 0);
            }
            if (ts > sliceTs_) {
                StartCtu(ts);
            }
            Ctu(ts);
            const bool last = ts + 1 == end;
            h264::VL264E_CabacEncodeTerminal(&cb_, last || ts + 1 == segmentTs ? 1 : 0);
            if (last) {
                h264::VL264E_CabacEncodeFlush(&cb_);
                break;
            }
            if (ts + 1 == segmentTs) {
                h264::VL264E_CabacEncodeFlush(&cb_);
                continue;
            }
            if (SubstreamEnds(ts)) {
                h264::VL264E_CabacEncodeTerminal(&cb_, 1);
                h264::VL264E_CabacEncodeFlush(&cb_);
                h264::VL264E_CabacEncodeInit(&cb_, cb_.ptr, cb_.end);
                if (ts >= segmentTs) {
                    starts.push_back(static_cast<size_t>(cb_.ptr - bytes_.data()));
                }
            }
        }
        return std::vector<uint8_t>(bytes_.data(), cb_.ptr);
    }

private:
    void ResetStates()
    {
        for (int i = 0; i < kSlots; ++i) {
            const uint8_t v = kInit[initType_][i];
            cb_.state[i] = h264::VL264E_CabacInitState((v >> 4) * 5 - 45, ((v & 15) << 3) - 16, qp_);
        }
    }
    bool RowStart(int ts) const
    {
        const int rs = g_.tsToRs[static_cast<size_t>(ts)];
        const int x = rs % g_.widthCtbs;
        return std::find(g_.colBd.begin(), g_.colBd.end(), x) != g_.colBd.end() && p_.wpp;
    }
    bool SubstreamEnds(int ts) const
    {
        if (p_.tiles && g_.tileId[static_cast<size_t>(ts) + 1] != g_.tileId[static_cast<size_t>(ts)]) {
            return true;
        }
        return p_.wpp && (ts + 1) % g_.widthCtbs == 0;
    }
    // Whether the CTB at raster address rs precedes ts in the current slice
    // and tile.
    bool CtbAvailable(int rs, int ts) const
    {
        const int nts = g_.rsToTs[static_cast<size_t>(rs)];
        return nts >= sliceTs_ && nts < ts && g_.tileId[static_cast<size_t>(nts)] == g_.tileId[static_cast<size_t>(ts)];
    }
    // States at a tile start (initialised) and at a wavefront row start
    // (synchronised from the row above, or initialised); otherwise, at a
    // dependent segment's start too, they carry on.
    void StartCtu(int ts)
    {
        const bool tileStart = p_.tiles && g_.tileId[static_cast<size_t>(ts)] != g_.tileId[static_cast<size_t>(ts) - 1];
        if (tileStart) {
            ResetStates();
        } else if (RowStart(ts)) {
            const int rs = g_.tsToRs[static_cast<size_t>(ts)];
            const int x = rs % g_.widthCtbs;
            const int y = rs / g_.widthCtbs;
            if (y > 0 && x + 1 < g_.widthCtbs && CtbAvailable(rs - g_.widthCtbs + 1, ts)) {
                std::copy(stored_, stored_ + kSlots, cb_.state);
            } else {
                ResetStates();
            }
        }
    }
    void Ctu(int ts)
    {
        const int rs = g_.tsToRs[static_cast<size_t>(ts)];
        const int cx = rs % g_.widthCtbs;
        const int cy = rs / g_.widthCtbs;
        if (sl_.sao_luma || sl_.sao_chroma) {
            if (cx > 0 && CtbAvailable(rs - 1, ts)) {
                h264::VL264E_CabacEncodeDecision(&cb_, kSaoMerge, 0);
            }
            if (cy > 0 && CtbAvailable(rs - g_.widthCtbs, ts)) {
                h264::VL264E_CabacEncodeDecision(&cb_, kSaoMerge, 0);
            }
            for (int c = 0; c < 3; ++c) {
                if (c == 0 ? sl_.sao_luma : sl_.sao_chroma) {
                    Sao(c, rs);
                }
            }
        }
        Quad(ts, cx << g_.ctbLog2, cy << g_.ctbLog2, g_.ctbLog2, 0);
        if (p_.wpp && ts - (ts / g_.widthCtbs) * g_.widthCtbs == 1) {
            std::copy(cb_.state, cb_.state + kSlots, stored_);
        }
    }
    void Bypass(int value, int bits)
    {
        for (int b = bits - 1; b >= 0; --b) {
            h264::VL264E_CabacEncodeBypass(&cb_, (value >> b) & 1);
        }
    }
    // The SAO parameters of one component of a CTB (8-bit samples).
    void Sao(int c, int rs)
    {
        const int type = sl_.sao_type;
        if (c < 2) {
            h264::VL264E_CabacEncodeDecision(&cb_, kSaoType, type != 0 ? 1 : 0);
            if (type != 0) {
                h264::VL264E_CabacEncodeBypass(&cb_, type == 2 ? 1 : 0);
            }
        }
        if (type == 0) {
            return;
        }
        for (int offset : sl_.sao_offsets) {
            for (int i = 0; i < offset; ++i) {
                h264::VL264E_CabacEncodeBypass(&cb_, 1);
            }
            if (offset < 7) {
                h264::VL264E_CabacEncodeBypass(&cb_, 0);
            }
        }
        if (type == 1) {
            for (int i = 0; i < 4; ++i) {
                if (sl_.sao_offsets[i] != 0) {
                    h264::VL264E_CabacEncodeBypass(&cb_, i & 1);
                }
            }
            Bypass(sl_.sao_band_position, 5);
        } else if (c < 2) {
            Bypass(sl_.sao_eo_class < 0 ? rs % 4 : sl_.sao_eo_class, 2);
        }
    }
    // Whether the luma sample (x, y), left of or above the current block,
    // may be used for context selection.
    bool Available(int ts, int x, int y) const
    {
        if (x < 0 || y < 0) {
            return false;
        }
        const int rs = (y >> g_.ctbLog2) * g_.widthCtbs + (x >> g_.ctbLog2);
        return rs == g_.tsToRs[static_cast<size_t>(ts)] || CtbAvailable(rs, ts);
    }
    void Quad(int ts, int x0, int y0, int log2, int depth)
    {
        const int size = 1 << log2;
        const bool inside = x0 + size <= g_.width && y0 + size <= g_.height;
        bool split = log2 > g_.minCbLog2 && (!inside || log2 > cuLog2_);
        if (inside && log2 > g_.minCbLog2) {
            const int condL = Available(ts, x0 - 1, y0) && DepthAt(g_, cuLog2_, x0 - 1, y0) > depth ? 1 : 0;
            const int condA = Available(ts, x0, y0 - 1) && DepthAt(g_, cuLog2_, x0, y0 - 1) > depth ? 1 : 0;
            h264::VL264E_CabacEncodeDecision(&cb_, kSplitCu + condL + condA, split ? 1 : 0);
        }
        if (split) {
            const int half = size / 2;
            for (int i = 0; i < 4; ++i) {
                const int x1 = x0 + (i & 1) * half;
                const int y1 = y0 + (i >> 1) * half;
                if (x1 < g_.width && y1 < g_.height) {
                    Quad(ts, x1, y1, log2 - 1, depth + 1);
                }
            }
            return;
        }
        if (sl_.slice_type != 2 && sl_.skip_cus) {
            // Every CU of the slice is skipped: the left and above ones
            // count where they are available.
            const int condL = Available(ts, x0 - 1, y0) ? 1 : 0;
            const int condA = Available(ts, x0, y0 - 1) ? 1 : 0;
            h264::VL264E_CabacEncodeDecision(&cb_, kSkip + condL + condA, 1);
            if (sl_.five_minus_max_num_merge_cand < 4) {
                h264::VL264E_CabacEncodeDecision(&cb_, kMergeIdx, 0);  // merge_idx 0
            }
            return;
        }
        // An intra CU of this size.
        if (sl_.slice_type != 2) {
            h264::VL264E_CabacEncodeDecision(&cb_, kSkip, 0);  // no neighbour is skipped
            h264::VL264E_CabacEncodeDecision(&cb_, kPredMode, 1);
        }
        if (log2 == g_.minCbLog2) {
            h264::VL264E_CabacEncodeDecision(&cb_, kPartMode, 1);  // PART_2Nx2N
        }
        if (s_.pcm && log2 >= pcmMin_ && log2 <= pcmMax_) {
            const bool pcm = sl_.pcm_cus;
            h264::VL264E_CabacEncodeTerminal(&cb_, pcm ? 1 : 0);  // pcm_flag
            if (pcm) {
                PcmSamples(x0, y0, log2);
                return;
            }
        }
        h264::VL264E_CabacEncodeDecision(&cb_, kPrevIntra, 1);
        h264::VL264E_CabacEncodeBypass(&cb_, 0);  // mpm_idx 0
        h264::VL264E_CabacEncodeDecision(&cb_, kChroma, 0);  // mode 4
        TransformTree(log2, 0);
    }
    // After pcm_flag 1: the flush (the final bits and the alignment), the
    // samples, and the coder restarted after them.
    void PcmSamples(int x0, int y0, int log2)
    {
        h264::VL264E_CabacEncodeFlush(&cb_);
        dodada_fixture::BitWriter bits;
        const int depths[3] = {s_.pcm_bit_depth_luma_minus1 + 1, s_.pcm_bit_depth_chroma_minus1 + 1,
                               s_.pcm_bit_depth_chroma_minus1 + 1};
        for (int c = 0; c < 3; ++c) {
            const int shift = c == 0 ? 0 : 1;
            const int n = (1 << log2) >> shift;
            for (int y = 0; y < n; ++y) {
                for (int x = 0; x < n; ++x) {
                    bits.U(PcmSample((x0 >> shift) + x, (y0 >> shift) + y, c, sl_.poc_lsb, depths[c]), depths[c]);
                }
            }
        }
        const std::vector<uint8_t> &bytes = bits.Bytes();  // whole bytes: 96 x depth bits per 8x8
        uint8_t *at = cb_.ptr;
        const size_t room = static_cast<size_t>(cb_.end - at);
        const size_t count = std::min(room, bytes.size());
        std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count), at);
        h264::VL264E_CabacEncodeInit(&cb_, at + count, cb_.end);
    }

    void TransformTree(int log2, int depth)
    {
        int split = 0;
        if (log2 <= g_.maxTbLog2 && log2 > g_.minTbLog2 && depth < static_cast<int>(s_.depth_intra)) {
            h264::VL264E_CabacEncodeDecision(&cb_, kSplitTransform + 5 - log2, 0);
        } else {
            split = log2 > g_.maxTbLog2 ? 1 : 0;
        }
        if (log2 > 2 && depth == 0) {
            h264::VL264E_CabacEncodeDecision(&cb_, kCbfChroma + depth, 0);
            h264::VL264E_CabacEncodeDecision(&cb_, kCbfChroma + depth, 0);
        }
        if (split != 0) {
            for (int i = 0; i < 4; ++i) {
                TransformTree(log2 - 1, depth + 1);
            }
            return;
        }
        h264::VL264E_CabacEncodeDecision(&cb_, kCbfLuma + (depth == 0 ? 1 : 0), 0);
    }

    const Slice &sl_;
    const Sps &s_;
    const Pps &p_;
    Geometry g_;
    int initType_ = 0;
    int qp_ = 26;
    int sliceTs_ = 0;
    int pcmMin_ = 3;
    int pcmMax_ = 3;
    int cuLog2_ = 6;
    std::vector<uint8_t> bytes_;
    std::vector<uint8_t> scratch_;
    h264::CabacCoder cb_{};
    uint8_t stored_[kSlots] = {};
};

}  // namespace

int64_t CtbAddrTsToRs(const Sps &s, const Pps &p, int64_t ts)
{
    const Geometry g = MakeGeometry(s, p);
    return ts >= 0 && ts < static_cast<int64_t>(g.tsToRs.size()) ? g.tsToRs[static_cast<size_t>(ts)] : -1;
}

uint32_t PcmSample(int x, int y, int c, int pocLsb, int depth)
{
    const uint32_t v = static_cast<uint32_t>(x * 7 + y * 13 + ((x * y) >> 3) + c * 71 + pocLsb * 29);
    return v & ((1u << depth) - 1);
}

std::vector<uint8_t> SliceData(const Slice &sl, const Sps &s, const Pps &p, std::vector<uint32_t> *substreams)
{
    const int64_t sliceAddress = sl.dependent ? sl.slice_address : sl.address;
    const Geometry g = MakeGeometry(s, p);
    const auto total = static_cast<int64_t>(g.widthCtbs) * g.heightCtbs;
    if (g.ctbLog2 > 6 || g.minTbLog2 > 5 || s.chroma_format_idc != 1 || sl.address < 0 || sl.address >= total ||
        sliceAddress < 0 || sliceAddress > sl.address || static_cast<int64_t>(g.tsToRs.size()) != total) {
        return {};  // no data for a header the decoder refuses anyway
    }
    CtuWriter writer(sl, s, p);
    std::vector<uint8_t> data = writer.Write(static_cast<int>(sliceAddress));
    if (substreams != nullptr) {
        // Every substream ends with its stop bit (a non-zero byte), so the
        // escaping of one does not depend on the one before.
        substreams->clear();
        std::vector<size_t> bounds = writer.starts;
        bounds.push_back(data.size());
        for (size_t k = 0; k + 1 < bounds.size(); ++k) {
            uint32_t size = 0;
            int zeros = 0;
            for (size_t i = bounds[k]; i < bounds[k + 1]; ++i) {
                if (zeros >= 2 && data[i] <= 3) {
                    ++size;  // an emulation prevention byte before it
                    zeros = 0;
                }
                zeros = data[i] == 0 ? zeros + 1 : 0;
                ++size;
            }
            substreams->push_back(size);
        }
    }
    return data;
}

}  // namespace dodada_hevc
