/*
 * Produces the CABAC-coded data of one HEVC slice segment from the slice, SPS and PPS settings,
 * with the arithmetic coder of the H.264 encoder. SliceData checks the header values, has
 * CtuWriter code the CTUs in tile-scan order, and then works out the escaped size of each
 * substream. A CTU goes through Ctu for SAO and the QP prediction, then through Quad, which splits
 * down to one CU size for the slice and codes skipped, palette, PCM or residual-free intra CUs.
 * Context states, the palette predictor and the previous QP live in the writer and pass from CTU
 * to CTU, so the CTUs must be coded in order from the start of the slice, even for a later
 * segment.
 */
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
    // Each value is both a column of kInit and an index into cb_.state, so adding or moving a slot
    // means changing all three rows of kInit and kSlots with it.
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
    kCuQpDelta = 24,     // 2 slots
    kPaletteMode = 26,
    kRunPrefix = 27,     // 8 slots
    kCopyAbove = 35,     // both copy-above flags
    kTranspose = 36,
    kSlots = 37,
};

// The palette elements and cu_qp_delta_abs take 154 in every initType.
constexpr uint8_t kInit[3][kSlots] = {
    {153, 200, 139, 141, 157, 154, 154, 154, 154, 154, 184, 184, 63, 153, 138, 138, 111, 141, 94, 138, 182, 154, 154,
     154, 154, 154, 154, 154, 154, 154, 154, 154, 154, 154, 154, 154, 154},
    {153, 185, 107, 139, 126, 154, 197, 185, 201, 149, 154, 154, 152, 124, 138, 94, 153, 111, 149, 107, 167, 154, 154,
     122, 154, 154, 154, 154, 154, 154, 154, 154, 154, 154, 154, 154, 154},
    {153, 160, 107, 139, 126, 154, 197, 185, 201, 134, 154, 183, 152, 224, 167, 122, 153, 111, 149, 92, 167, 154, 154,
     137, 154, 154, 154, 154, 154, 154, 154, 154, 154, 154, 154, 154, 154},
};

// The picture's CTB layout. An rs address counts CTBs in raster order, a ts address in tile-scan
// order, which is the coding order; without tiles the two are equal. colBd and rowBd hold the tile
// edges in CTBs plus one closing edge.
struct Geometry {
    int width, height;  // luma samples
    int ctbLog2, minCbLog2, minTbLog2, maxTbLog2;
    int widthCtbs, heightCtbs;
    std::vector<int> rsToTs, tsToRs, tileId;  // tileId by TS
    std::vector<int> colBd, rowBd;
};

// Derives the layout from the parameter sets. A tile grid that does not fit gives an empty tsToRs
// rather than an error, and callers have to check for that.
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
    // Rounds up, so a partly covered CTB counts: 1080 rows with 64x64 CTBs give (1080 + 63) / 64 =
    // 17 CTB rows.
    g.widthCtbs = (g.width + ctb - 1) / ctb;
    g.heightCtbs = (g.height + ctb - 1) / ctb;
    int cols = p.tiles ? static_cast<int>(p.tile_columns_minus1) + 1 : 1;
    int rows = p.tiles ? static_cast<int>(p.tile_rows_minus1) + 1 : 1;
    // Also protects the loops below, which index the explicit size lists for every column and row
    // but the last.
    if (cols < 1 || rows < 1 || cols > g.widthCtbs || rows > g.heightCtbs ||
        (p.tiles && !p.uniform_spacing &&
         (p.column_width_minus1.size() + 1 < static_cast<size_t>(cols) ||
          p.row_height_minus1.size() + 1 < static_cast<size_t>(rows)))) {
        cols = rows = 0;  // no CTB order: no data
    }
    g.colBd.assign(static_cast<size_t>(cols) + 1, 0);
    g.rowBd.assign(static_cast<size_t>(rows) + 1, 0);
    for (int i = 0; i < cols; ++i) {
        // Uniform columns differ by at most one CTB: 10 CTBs in 3 columns become 3, 3 and 4. With
        // explicit sizes the last column takes whatever the others leave.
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
                    // Explicit tile sizes can run past the picture. CTBs outside it get no
                    // address, which keeps the rsToTs index in range.
                    if (x < 0 || y < 0 || x >= g.widthCtbs || y >= g.heightCtbs) {
                        continue;
                    }
                    const int rs = y * g.widthCtbs + x;
                    // The current length of tsToRs is the next tile-scan address, so this line
                    // must come before the push.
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
    // This must stay the same split rule as in Quad. Since the whole slice aims at one CU size, a
    // neighbour's depth can be worked out here instead of being stored. With 64x64 CTBs, 8x8
    // minimum CUs and a height of 1080, the row y = 1072 lies at depth 3: the squares of 64, 32
    // and 16 all reach down to 1088, and only the 8x8 one ends at 1080.
    while (log2 > g.minCbLog2 && (log2 > cuLog2 || x0 + (1 << log2) > g.width || y0 + (1 << log2) > g.height)) {
        --log2;
        ++depth;
        x0 = x >> log2 << log2;
        y0 = y >> log2 << log2;
    }
    return depth;
}

// Codes one slice segment. It keeps references to the slice, SPS and PPS, so these must outlive
// it.
class CtuWriter {
public:
    CtuWriter(const Slice &sl, const Sps &s, const Pps &p)
        : sl_(sl), s_(s), p_(p), g_(MakeGeometry(s, p)), bytes_(1 << 20), scratch_(1 << 20)
    {
        // cabac_init_flag swaps tables 1 and 2 between the slice types: type 1 uses table 1, or 2
        // with the flag set, and type 0 the reverse. Type 2 slices use table 0 regardless of the
        // flag.
        initType_ = sl.slice_type == 2 ? 0 : (sl.slice_type == 1 ? 1 + sl.cabac_init_flag : 2 - sl.cabac_init_flag);
        // The slice QP, for example 26 + 4 - 2 = 28. It sets up the context states as well as the
        // first QP prediction.
        qp_ = std::clamp(26 + static_cast<int>(p.init_qp_minus26 + sl.slice_qp_delta), 0, 51);
        pcmMin_ = static_cast<int>(s.pcm_log2_min_minus3) + 3;
        pcmMax_ = pcmMin_ + static_cast<int>(s.pcm_log2_diff);
        cuLog2_ = g_.ctbLog2;
        if (sl.pcm_cus && s.pcm) {
            // PCM needs a CU size that pcm_flag is allowed for, so the target drops to the largest
            // PCM size, though never below the minimum CU size.
            cuLog2_ = std::max(std::min(g_.ctbLog2, pcmMax_), g_.minCbLog2);
        }
        palette_ = s.extension && s.scc && s.palette;
        if (palette_ && sl.palette_cus && sl.palette_cu) {
            // Set after the PCM size, so palette wins when both are asked for, just as Quad tests
            // palette first. The cap at the largest transform size is there because Quad sends no
            // palette flag for bigger CUs.
            cuLog2_ = std::max(std::min({g_.ctbLog2, g_.maxTbLog2, sl.palette_cu_log2}), g_.minCbLog2);
        }
    }

    // sliceAddress: the address of the slice's independent segment.
    // The starts of the segment's substreams in the written bytes.
    std::vector<size_t> starts;

    // Runs over the CTUs from the start of the slice to the end of the segment and returns the
    // bytes of the segment only. Both addresses are raster addresses used as indexes, so they must
    // lie inside the picture; SliceData checks this first.
    std::vector<uint8_t> Write(int sliceAddress)
    {
        const int total = g_.widthCtbs * g_.heightCtbs;
        const int segmentTs = g_.rsToTs[static_cast<size_t>(sl_.address)];
        sliceTs_ = g_.rsToTs[static_cast<size_t>(sliceAddress)];
        // A negative ctu_count means up to the end of the picture. A larger count than fits is
        // cut: start 10 and count 5 in a picture of 12 CTBs end at 12.
        const int end = sl_.ctu_count < 0 ? total : std::min(total, segmentTs + static_cast<int>(sl_.ctu_count));
        // The CTUs of earlier segments of the slice run on a scratch buffer
        // for the context states they leave.
        h264::VL264E_CabacEncodeInit(&cb_, scratch_.data(), scratch_.data() + scratch_.size());
        ResetStates();
        ResetPredictor();
        qpPrev_ = qp_;
        segmentTs_ = segmentTs;
        for (int ts = sliceTs_; ts < end; ++ts) {
            if (ts == segmentTs) {
                // Only the output position changes here. The context states, predictor and
                // previous QP left by the scratch pass carry on into a dependent segment.
                h264::VL264E_CabacEncodeInit(&cb_, bytes_.data(), bytes_.data() + bytes_.size());
                starts.assign(1, 0);
            }
            // The first CTU of the slice needs no StartCtu, as the resets before the loop have
            // already prepared it.
            if (ts > sliceTs_) {
                StartCtu(ts);
            }
            Ctu(ts);
            const bool last = ts + 1 == end;
            // The end-of-segment bin. It is 1 for the last CTU of this segment and also for the
            // last CTU before it, where an earlier segment ends.
            h264::VL264E_CabacEncodeTerminal(&cb_, last || ts + 1 == segmentTs ? 1 : 0);
            if (last) {
                h264::VL264E_CabacEncodeFlush(&cb_);
                break;
            }
            // The scratch pass ends here. The next round restarts the coder on bytes_, so no
            // substream may be opened in between.
            if (ts + 1 == segmentTs) {
                h264::VL264E_CabacEncodeFlush(&cb_);
                continue;
            }
            if (SubstreamEnds(ts)) {
                // Closes the substream with a terminating bin of 1, then restarts the coder right
                // behind the flushed bytes in the same buffer.
                h264::VL264E_CabacEncodeTerminal(&cb_, 1);
                h264::VL264E_CabacEncodeFlush(&cb_);
                h264::VL264E_CabacEncodeInit(&cb_, cb_.ptr, cb_.end);
                // Substreams that end during the scratch pass belong to earlier segments and are
                // not recorded.
                if (ts >= segmentTs) {
                    starts.push_back(static_cast<size_t>(cb_.ptr - bytes_.data()));
                }
            }
        }
        return std::vector<uint8_t>(bytes_.data(), cb_.ptr);
    }

private:
    // The palette predictor from the PPS initialisers, else the SPS ones.
    void ResetPredictor()
    {
        predictor_.clear();
        if (p_.scc && p_.palette_initializers > 0) {
            for (int64_t i = 0; i < p_.palette_initializers; ++i) {
                // The PPS entries are a computed pattern and are not read from p_: entry i is 3i,
                // 3i + 1 and 3i + 2 modulo 256, so entry 2 is 6, 7, 8.
                const int v = static_cast<int>(i * 3);
                predictor_.push_back({v & 255, (v + 1) & 255, (v + 2) & 255});
            }
        } else if (s_.palette_initializers.size() == 3) {
            // The SPS lists are stored per component and are regrouped here into one entry per
            // colour. With no initialisers at all the predictor stays empty.
            for (size_t i = 0; i < s_.palette_initializers[0].size(); ++i) {
                predictor_.push_back(
                    {s_.palette_initializers[0][i], s_.palette_initializers[1][i], s_.palette_initializers[2][i]});
            }
        }
    }
    void ResetStates()
    {
        for (int i = 0; i < kSlots; ++i) {
            const uint8_t v = kInit[initType_][i];
            // The high four bits give the slope over QP and the low four the offset. 154 is 9 and
            // 10, so the slope is 9 * 5 - 45 = 0 and the offset 10 * 8 - 16 = 64, which makes the
            // start state the same at every QP.
            cb_.state[i] = h264::VL264E_CabacInitState((v >> 4) * 5 - 45, ((v & 15) << 3) - 16, qp_);
        }
    }
    // True for the first CTB of a row within its tile when wavefronts are on. The closing edge in
    // colBd never matches, because x stays below widthCtbs.
    bool RowStart(int ts) const
    {
        const int rs = g_.tsToRs[static_cast<size_t>(ts)];
        const int x = rs % g_.widthCtbs;
        return std::find(g_.colBd.begin(), g_.colBd.end(), x) != g_.colBd.end() && p_.wpp;
    }
    // Reads the tile of the following CTB, so it must not be asked about the last CTB of the
    // picture; Write leaves its loop before that can happen.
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
        // The limit is the start of the slice, not of the segment, so CTBs of earlier segments of
        // the same slice count as available. Callers check the picture edge first, since rs is
        // used as an index.
        const int nts = g_.rsToTs[static_cast<size_t>(rs)];
        return nts >= sliceTs_ && nts < ts && g_.tileId[static_cast<size_t>(nts)] == g_.tileId[static_cast<size_t>(ts)];
    }
    // States at a tile start (initialised) and at a wavefront row start
    // (synchronised from the row above, or initialised); otherwise, at a
    // dependent segment's start too, they carry on.
    void StartCtu(int ts)
    {
        // Looks at the CTB before ts, so ts must be above 0. Write ensures this by calling only
        // after the first CTU of the slice.
        const bool tileStart = p_.tiles && g_.tileId[static_cast<size_t>(ts)] != g_.tileId[static_cast<size_t>(ts) - 1];
        if (tileStart || RowStart(ts)) {
            qpPrev_ = qp_;  // the first quantisation group of a tile or a wavefront row
        }
        if (tileStart) {
            ResetStates();
            ResetPredictor();
        } else if (RowStart(ts)) {
            const int rs = g_.tsToRs[static_cast<size_t>(ts)];
            const int x = rs % g_.widthCtbs;
            const int y = rs / g_.widthCtbs;
            // The row above hands over its states after its second CTB, so that CTB must exist and
            // belong to this slice and tile. If the slice began at column 3 of the row above, the
            // CTB at column 1 is not part of it and the states are initialised instead.
            if (y > 0 && x + 1 < g_.widthCtbs && CtbAvailable(rs - g_.widthCtbs + 1, ts)) {
                std::copy(stored_, stored_ + kSlots, cb_.state);
                predictor_ = storedPredictor_;
            } else {
                ResetStates();
                ResetPredictor();
            }
        }
    }
    void Ctu(int ts)
    {
        const int rs = g_.tsToRs[static_cast<size_t>(ts)];
        const int cx = rs % g_.widthCtbs;
        const int cy = rs / g_.widthCtbs;
        if (sl_.sao_luma || sl_.sao_chroma) {
            // A merge flag is present only when that neighbour is available. It is sent as 0
            // because each CTB carries its own SAO parameters.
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
        // Must be set before Quad, because PaletteCoding adds its delta to qpPred_.
        qpPred_ = qpPrev_;
        deltaCoded_ = false;  // one quantisation group per CTB
        ts_ = ts;
        Quad(ts, cx << g_.ctbLog2, cy << g_.ctbLog2, g_.ctbLog2, 0);
        // The next CTB predicts from the coded QP, or from the unchanged prediction when this CTB
        // sent no delta.
        qpPrev_ = deltaCoded_ ? qpCoded_ : qpPred_;
        if (p_.wpp && ts - (ts / g_.widthCtbs) * g_.widthCtbs == 1) {
            // States and predictor are saved as a pair because StartCtu restores them as a pair.
            std::copy(cb_.state, cb_.state + kSlots, stored_);
            storedPredictor_ = predictor_;
        }
    }
    // Sends the low bits of value, highest first: 5 in 4 bits goes out as 0101. With 0 bits
    // nothing is written.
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
        // The type is sent for luma and for the first chroma component; the second chroma
        // component shares the latter's. The codes are 0 for off, 10 for type 1 and 11 for type 2.
        if (c < 2) {
            h264::VL264E_CabacEncodeDecision(&cb_, kSaoType, type != 0 ? 1 : 0);
            if (type != 0) {
                h264::VL264E_CabacEncodeBypass(&cb_, type == 2 ? 1 : 0);
            }
        }
        if (type == 0) {
            return;
        }
        // Each offset is a magnitude from 0 to 7 in truncated unary: 3 becomes 1110, while 7 is
        // seven ones with no closing 0.
        for (int offset : sl_.sao_offsets) {
            for (int i = 0; i < offset; ++i) {
                h264::VL264E_CabacEncodeBypass(&cb_, 1);
            }
            if (offset < 7) {
                h264::VL264E_CabacEncodeBypass(&cb_, 0);
            }
        }
        if (type == 1) {
            // Band offsets need signs, and only non-zero ones carry one. The second and fourth
            // offsets are made negative.
            for (int i = 0; i < 4; ++i) {
                if (sl_.sao_offsets[i] != 0) {
                    h264::VL264E_CabacEncodeBypass(&cb_, i & 1);
                }
            }
            Bypass(sl_.sao_band_position, 5);
        } else if (c < 2) {
            // A negative sao_eo_class cycles through the four edge classes by CTB address, so
            // address 6 gets class 2. The second chroma component again reuses the class of the
            // first.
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
        // A sample in the current CTB counts as available without a further check. That holds
        // because callers only ask for the left and above neighbours, which are coded earlier.
        return rs == g_.tsToRs[static_cast<size_t>(ts)] || CtbAvailable(rs, ts);
    }
    // Codes the quadtree below one square, down to its CUs. Which syntax elements appear, and in
    // what order, depends on the conditions a decoder tests too, so a changed condition here puts
    // the whole rest of the segment out of step.
    void Quad(int ts, int x0, int y0, int log2, int depth)
    {
        const int size = 1 << log2;
        const bool inside = x0 + size <= g_.width && y0 + size <= g_.height;
        // A square that crosses the picture edge is split whatever the target size is, as long as
        // it is above the minimum CU size.
        bool split = log2 > g_.minCbLog2 && (!inside || log2 > cuLog2_);
        // Without this condition met the decoder infers the split, so no flag is sent. The context
        // is the number of available neighbours, left and above, that are split deeper than this
        // square.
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
                // Quarters that start outside the picture do not exist in the stream.
                if (x1 < g_.width && y1 < g_.height) {
                    Quad(ts, x1, y1, log2 - 1, depth + 1);
                }
            }
            return;
        }
        if (p_.transquant_bypass) {
            h264::VL264E_CabacEncodeDecision(&cb_, kBypass, sl_.transquant_bypass_cus ? 1 : 0);
        }
        if (sl_.slice_type != 2 && sl_.skip_cus) {
            // Every CU of the slice is skipped: the left and above ones
            // count where they are available.
            const int condL = Available(ts, x0 - 1, y0) ? 1 : 0;
            const int condA = Available(ts, x0, y0 - 1) ? 1 : 0;
            h264::VL264E_CabacEncodeDecision(&cb_, kSkip + condL + condA, 1);
            // The number of merge candidates is 5 minus this field. At 4 just one candidate is
            // left, so there is no index to send.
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
        // The flag is sent whenever the SPS enables palette mode and the size allows it, even if
        // the slice uses no palette CUs.
        if (palette_ && log2 <= g_.maxTbLog2) {
            const bool palette = sl_.palette_cus && sl_.palette_cu;
            h264::VL264E_CabacEncodeDecision(&cb_, kPaletteMode, palette ? 1 : 0);
            if (palette) {
                PaletteCoding(x0, y0, log2);
                return;
            }
        }
        // For intra CUs the partitioning is sent only at the minimum CU size; larger ones are
        // always unsplit.
        if (log2 == g_.minCbLog2) {
            h264::VL264E_CabacEncodeDecision(&cb_, kPartMode, 1);  // PART_2Nx2N
        }
        if (s_.pcm && log2 >= pcmMin_ && log2 <= pcmMax_) {
            const bool pcm = sl_.pcm_cus;
            // pcm_flag goes through the terminating bin rather than a context, so that a 1 can be
            // followed by the flush in PcmSamples.
            h264::VL264E_CabacEncodeTerminal(&cb_, pcm ? 1 : 0);  // pcm_flag
            if (pcm) {
                PcmSamples(x0, y0, log2);
                return;
            }
        }
        // An intra CU here is prediction alone: luma takes the first most probable mode, chroma
        // follows it, and TransformTree signals no coefficients.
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
            // Chroma planes are half size in both directions, so an 8x8 CU carries 64 luma samples
            // and two times 16 chroma samples.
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
        // The copy is limited to the room left in the buffer, so it cannot run past cb_.end.
        const size_t count = std::min(room, bytes.size());
        std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count), at);
        // Arithmetic coding resumes directly behind the raw samples, with the context states from
        // before them.
        h264::VL264E_CabacEncodeInit(&cb_, at + count, cb_.end);
    }

    // Codes a transform tree in which every coded block flag is 0.
    void TransformTree(int log2, int depth)
    {
        int split = 0;
        // The flag is sent, as 0, only where a split is a free choice. Above the largest transform
        // size the split is inferred: a 64x64 CU with 32x32 transforms becomes four blocks at
        // depth 1 without a flag.
        if (log2 <= g_.maxTbLog2 && log2 > g_.minTbLog2 && depth < static_cast<int>(s_.depth_intra)) {
            h264::VL264E_CabacEncodeDecision(&cb_, kSplitTransform + 5 - log2, 0);
        } else {
            split = log2 > g_.maxTbLog2 ? 1 : 0;
        }
        // One 0 for each chroma component at the root settles the whole tree, since deeper levels
        // send a chroma flag only below a set one.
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

    // k-th order Exp-Golomb in bypass bins.
    void ExpGolomb(uint32_t value, int k)
    {
        // Each 1 passes over a group of 2^k values and doubles the next group. For value 4 and k =
        // 0 the groups of 1 and 2 are passed, leaving 1 in two bits: 110 then 01.
        while (value >= (1u << k)) {
            h264::VL264E_CabacEncodeBypass(&cb_, 1);
            value -= 1u << k;
            ++k;
        }
        h264::VL264E_CabacEncodeBypass(&cb_, 0);
        Bypass(static_cast<int>(value), k);
    }
    // Truncated binary code of value among n symbols.
    void TruncatedBinary(int value, int n)
    {
        // With a single possible symbol there is nothing to send.
        if (n <= 1) {
            return;
        }
        int k = 0;
        while ((2 << k) <= n) {
            ++k;
        }
        // The first u values take k bits and the rest k + 1. For n = 5, k is 2 and u is 3: values
        // 0 to 2 are 00, 01 and 10, while 3 and 4 become 110 and 111.
        const int u = (2 << k) - n;
        if (value < u) {
            Bypass(value, k);
        } else {
            Bypass(value + u, k + 1);
        }
    }
    // coeff_abs_level_remaining's binarisation with the Rice parameter.
    void LevelRemaining(uint32_t value, int rice)
    {
        uint32_t prefix = value >> rice;
        // Small values use a unary prefix and rice low bits: 20 with rice 3 has prefix 2 and
        // remainder 4, so 110 then 100.
        if (prefix < 4) {
            for (uint32_t i = 0; i < prefix; ++i) {
                h264::VL264E_CabacEncodeBypass(&cb_, 1);
            }
            h264::VL264E_CabacEncodeBypass(&cb_, 0);
            Bypass(static_cast<int>(value & ((1u << rice) - 1)), rice);
            return;
        }
        int p = 4;
        // Larger values get a longer prefix with a growing suffix. For 40 with rice 3, p stays 4
        // because 40 is below 48; the base is 32, and the remaining 8 goes out in four bits as
        // 1000.
        while (value >= ((((1u << (p + 1 - 3)) + 2) << rice))) {
            ++p;
        }
        for (int i = 0; i < p; ++i) {
            h264::VL264E_CabacEncodeBypass(&cb_, 1);
        }
        h264::VL264E_CabacEncodeBypass(&cb_, 0);
        const uint32_t base = ((1u << (p - 3)) + 2) << rice;
        Bypass(static_cast<int>(value - base), p - 3 + rice);
    }
    void CuQpDelta(int delta)
    {
        const int abs = delta < 0 ? -delta : delta;
        // Up to five ones use contexts, the first bin with its own slot and the others sharing
        // one. A delta of -7 is five ones with no closing 0, then 7 - 5 = 2 in Exp-Golomb as 101,
        // then the sign bit 1.
        const int prefix = std::min(abs, 5);
        for (int i = 0; i < prefix; ++i) {
            h264::VL264E_CabacEncodeDecision(&cb_, kCuQpDelta + (i == 0 ? 0 : 1), 1);
        }
        if (prefix < 5) {
            h264::VL264E_CabacEncodeDecision(&cb_, kCuQpDelta + (prefix == 0 ? 0 : 1), 0);
        } else {
            ExpGolomb(static_cast<uint32_t>(abs - 5), 0);
        }
        if (abs != 0) {
            h264::VL264E_CabacEncodeBypass(&cb_, delta < 0 ? 1 : 0);
        }
    }
    // PaletteRunMinus1 below maxRun (> 0): the prefix, then the suffix.
    void PaletteRun(int run, int maxRun, bool copy, int idc)
    {
        // cMax is the longest prefix possible, floor(log2(maxRun)) + 1. For maxRun 10 it is 4.
        int cMax = 1;
        while ((2 << (cMax - 1)) <= maxRun) {
            ++cMax;
        }
        int prefix = run;
        if (run > 1) {
            prefix = 1;
            while ((2 << (prefix - 1)) <= run) {
                ++prefix;  // floor(log2(run)) + 1
            }
        }
        // Slot offsets of the first five prefix bins; later bins are bypass coded. Copy runs and
        // index runs use separate slots, and the first bin of an index run picks its slot from the
        // coded index: 0, 1 to 2, or 3 and more.
        static constexpr int kCopyInc[5] = {5, 6, 6, 7, 7};
        static constexpr int kIndexInc[5] = {0, 3, 3, 4, 4};
        for (int i = 0; i < prefix + (prefix < cMax ? 1 : 0); ++i) {
            const int bin = i < prefix ? 1 : 0;
            if (i < 5) {
                int inc = copy ? kCopyInc[i] : kIndexInc[i];
                if (!copy && i == 0) {
                    inc = idc == 0 ? 0 : (idc < 3 ? 1 : 2);
                }
                h264::VL264E_CabacEncodeDecision(&cb_, kRunPrefix + inc, bin);
            } else {
                h264::VL264E_CabacEncodeBypass(&cb_, bin);
            }
        }
        if (prefix > 1) {
            const int base = 1 << (prefix - 1);
            // At the longest prefix the suffix covers only what maxRun leaves. With maxRun 10, run
            // 5 is 1110 and 01, while run 9 is 1111 without a closing 0 and then 1 among 3
            // symbols, which is 10.
            if (prefix == cMax) {
                TruncatedBinary(run - base, maxRun - base + 1);
            } else {
                Bypass(run - base, prefix - 1);
            }
        }
    }
    static int ChromaQp(int qpY, int offset)
    {
        static constexpr int kTable[14] = {29, 30, 31, 32, 33, 33, 34, 34, 35, 35, 36, 36, 37, 37};
        // The table covers 30 to 43; below it the value is kept and above it 6 is taken off. A
        // luma QP of 37 with offset 2 gives 39, which maps to 35.
        const int qPi = std::clamp(qpY + offset, 0, 57);
        return qPi < 30 ? qPi : (qPi > 43 ? qPi - 6 : kTable[qPi - 30]);
    }
    // One run of the index map in scan order. length counts samples and is at least 1; the stream
    // carries length - 1.
    struct Run {
        bool copy;
        int index;
        int length;
    };
    // palette_coding() of the CU as the chooser gives it, its escapes, and
    // the predictor update.
    void PaletteCoding(int x0, int y0, int log2)
    {
        const int n = 1 << log2;
        const int total = n * n;
        // The chooser sees the predictor as it stands before this CU, and cu.reuse indexes into
        // that same list.
        const PaletteCu cu = sl_.palette_cu(x0, y0, n, predictor_);
        const int maxSize = static_cast<int>(s_.palette_max_size);
        const int maxPredictor = maxSize + static_cast<int>(s_.delta_palette_max_predictor_size);
        // Reused entries: a run of 0 takes the next entry, r > 1 skips r - 1
        // entries first, 1 ends the list.
        std::vector<PaletteEntry> palette;
        std::vector<bool> reused(predictor_.size(), false);
        int next = 0;
        // cu.reuse must be in rising order. With 6 predictor entries and reuse 0, 1, 4 the codes
        // are 0, 0 and 3, and a closing 1 follows because entry 5 is left over.
        for (int e : cu.reuse) {
            ExpGolomb(static_cast<uint32_t>(e == next ? 0 : e - next + 1), 0);
            palette.push_back(predictor_.at(static_cast<size_t>(e)));
            reused[static_cast<size_t>(e)] = true;
            next = e + 1;
        }
        const int predicted = static_cast<int>(cu.reuse.size());
        // No end code is needed once the predictor is used up or the palette is full, as the list
        // then ends by itself.
        if (next < static_cast<int>(predictor_.size()) && predicted < maxSize) {
            ExpGolomb(1, 0);
        }
        if (predicted < maxSize) {
            // The override replaces only the count in the stream; the entries written below are
            // still those in cu.entries.
            ExpGolomb(static_cast<uint32_t>(cu.num_signalled_override >= 0 ? cu.num_signalled_override
                                                                           : static_cast<int64_t>(cu.entries.size())),
                      0);
        }
        // The new entries go out by component: first values of all entries, then the second
        // values, then the third.
        for (int c = 0; c < 3; ++c) {
            for (const PaletteEntry &entry : cu.entries) {
                Bypass(entry[static_cast<size_t>(c)], 8);
            }
        }
        palette.insert(palette.end(), cu.entries.begin(), cu.entries.end());
        const int size = static_cast<int>(palette.size());
        // With an empty palette every sample has to be an escape, so no flag is sent and escape
        // stays true.
        bool escape = true;
        if (size != 0) {
            escape = cu.escape;
            h264::VL264E_CabacEncodeBypass(&cb_, escape ? 1 : 0);
        }
        // Escape samples use the index just past the palette: 4 entries with escapes give maxIndex
        // 4, where 4 marks an escape. At 0 there is only one possible index and no index data is
        // sent.
        const int maxIndex = size - 1 + (escape ? 1 : 0);
        // The index map in traverse coordinates (the transpose reads the
        // CU column by column), and the scan.
        auto raster = [&](int tx, int ty) { return cu.transpose ? tx * n + ty : ty * n + tx; };
        std::vector<std::pair<int, int>> scan(static_cast<size_t>(total));
        for (int k = 0; k < total; ++k) {
            const int ty = k / n;
            // Odd rows run backwards, so each sample lies next to the one before it. For n = 8,
            // position 7 is column 7 of row 0 and position 8 is column 7 of row 1.
            scan[static_cast<size_t>(k)] = {(ty & 1) == 0 ? k % n : n - 1 - k % n, ty};
        }
        auto indexAt = [&](int k) {
            const auto [tx, ty] = scan[static_cast<size_t>(k)];
            return cu.indices.at(static_cast<size_t>(raster(tx, ty)));
        };
        // Valid only from the second row on, so k must be at least n.
        auto aboveAt = [&](int k) {
            const auto [tx, ty] = scan[static_cast<size_t>(k)];
            return cu.indices.at(static_cast<size_t>(raster(tx, ty - 1)));
        };
        std::vector<Run> runs;
        if (maxIndex > 0) {
            bool prevCopy = false;
            for (int k = 0; k < total;) {
                // Copying is preferred wherever it is allowed. It cannot start in the first row,
                // nor directly after another copy run, because such a run would have been part of
                // the one before.
                const bool copy = cu.copy_above && k >= n && !prevCopy && indexAt(k) == aboveAt(k);
                int length = 1;
                while (k + length < total &&
                       (copy ? (indexAt(k + length) == aboveAt(k + length)) : indexAt(k + length) == indexAt(k))) {
                    ++length;
                }
                runs.push_back({copy, indexAt(k), length});
                prevCopy = copy;
                k += length;
            }
        } else {
            runs.push_back({false, 0, total});
        }
        int indexRuns = 0;
        for (const Run &r : runs) {
            indexRuns += r.copy ? 0 : 1;
        }
        const int finalCopy = runs.back().copy ? 1 : 0;
        std::vector<int> idcs;
        if (maxIndex > 0) {
            // The first run is never a copy, so indexRuns is at least 1 and the subtraction cannot
            // wrap.
            LevelRemaining(static_cast<uint32_t>(indexRuns - 1), 3 + ((maxIndex + 1) >> 3));
            int k = 0;
            bool prevCopy = false;
            for (const Run &r : runs) {
                if (!r.copy) {
                    // The first index has no neighbour to rule out; a reference above every index
                    // leaves it unchanged.
                    int reference = maxIndex + 1;
                    if (k > 0) {
                        reference = prevCopy ? aboveAt(k) : indexAt(k - 1);
                    }
                    // A new index run cannot start with the index just before it, or after a copy
                    // run with the one above, since the previous run would have gone on. That
                    // value is dropped from the alphabet: with reference 2, index 3 is sent as 2
                    // and index 1 stays 1. Hence one symbol fewer from the second index on.
                    const int idc = r.index > reference ? r.index - 1 : r.index;
                    TruncatedBinary(idc, (idcs.empty() ? maxIndex : maxIndex - 1) + 1);
                    idcs.push_back(idc);
                }
                prevCopy = r.copy;
                k += r.length;
            }
            h264::VL264E_CabacEncodeDecision(&cb_, kCopyAbove, finalCopy);
            h264::VL264E_CabacEncodeDecision(&cb_, kTranspose, cu.transpose ? 1 : 0);
        }
        // Only escape samples depend on the QP here, so the delta is sent with the first palette
        // CU of the CTB that has escapes, and once at most.
        if (escape && p_.cu_qp_delta && !deltaCoded_) {
            CuQpDelta(cu.qp_delta);
            deltaCoded_ = true;
            // Wraps into 0 to 51: a prediction of 50 with a delta of 5 gives 107 % 52 = 3.
            qpCoded_ = ((qpPred_ + cu.qp_delta + 52) % 52 + 52) % 52;
        }
        // The runs.
        int remaining = indexRuns;
        int k = 0;
        bool prevCopy = false;
        size_t idcAt = 0;
        for (const Run &r : runs) {
            // The run type is sent only where both are possible. The first row and a run after a
            // copy must be index runs, as must a last sample with an index still to come; once no
            // index is left, only the final copy run can follow.
            if (maxIndex > 0 && k >= n && !prevCopy && remaining > 0 && k < total - 1) {
                h264::VL264E_CabacEncodeDecision(&cb_, kCopyAbove, r.copy ? 1 : 0);
            }
            int idc = 0;
            if (!r.copy && maxIndex > 0) {
                idc = idcs[idcAt++];
                --remaining;
            }
            // The last run has no length in the stream, since it fills the rest of the CU. A final
            // index run that a copy run still follows does send its length.
            if (maxIndex > 0 && (remaining > 0 || (r.copy ? 1 : 0) != finalCopy)) {
                // Keeps one sample for each index run still to come and one for the final copy
                // run: 64 samples, position 10, two runs left and a final copy give 64 - 10 - 1 -
                // 2 - 1 = 50.
                const int maxRun = total - k - 1 - remaining - finalCopy;
                if (maxRun > 0) {
                    PaletteRun(r.length - 1, maxRun, r.copy, idc);
                }
            }
            prevCopy = r.copy;
            k += r.length;
        }
        const bool bypass = p_.transquant_bypass && sl_.transquant_bypass_cus;
        if (escape) {
            for (int c = 0; c < 3; ++c) {
                for (int j = 0; j < total; ++j) {
                    const auto [tx, ty] = scan[static_cast<size_t>(j)];
                    // Chroma escapes exist only at even positions in both directions, as the
                    // picture is 4:2:0.
                    if (indexAt(j) != maxIndex || (c > 0 && ((tx | ty) & 1) != 0)) {
                        continue;
                    }
                    const int v = cu.escapes.at(static_cast<size_t>(raster(tx, ty)))[static_cast<size_t>(c)];
                    // With transquant bypass the sample value itself goes out in 8 bits; otherwise
                    // the value is coded with third order Exp-Golomb.
                    if (bypass) {
                        Bypass(v, 8);
                    } else {
                        ExpGolomb(static_cast<uint32_t>(v), 3);
                    }
                }
            }
        }
        // The predictor: the current palette, then the entries not reused.
        std::vector<PaletteEntry> updated = palette;
        // Entries already taken into the palette are left out, so they do not appear twice. A
        // palette of 3 with 2 of 6 old entries reused gives 3 + 4 = 7 entries, if maxPredictor
        // allows that many.
        for (size_t i = 0; i < predictor_.size() && static_cast<int>(updated.size()) < maxPredictor; ++i) {
            if (!reused[i]) {
                updated.push_back(predictor_[i]);
            }
        }
        predictor_ = updated;
        // CTUs before the segment are coded only for their states, so their CUs are not reported.
        if (sl_.palette_trace != nullptr && ts_ >= segmentTs_) {
            PaletteTrace t;
            t.x0 = x0;
            t.y0 = y0;
            t.size = n;
            t.palette = palette;
            t.escape = escape;
            t.transpose = cu.transpose;
            t.bypass = bypass;
            t.indices = cu.indices;
            t.escapes = cu.escapes;
            // The QP that holds for this CU: the coded one once the CTB has sent a delta, else the
            // predicted one.
            const int qpY = p_.cu_qp_delta && deltaCoded_ ? qpCoded_ : qpPred_;
            t.qp[0] = qpY;
            t.qp[1] = ChromaQp(qpY, static_cast<int>(p_.cb_qp_offset));
            t.qp[2] = ChromaQp(qpY, static_cast<int>(p_.cr_qp_offset));
            t.runs = static_cast<int>(runs.size());
            for (const Run &r : runs) {
                t.copy_runs += r.copy ? 1 : 0;
            }
            sl_.palette_trace->push_back(t);
        }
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
    bool palette_ = false;
    std::vector<PaletteEntry> predictor_;
    std::vector<PaletteEntry> storedPredictor_;
    int qpPrev_ = 26;   // qPY_PREV of the next CTB
    int qpPred_ = 26;   // the CTB's predicted QP
    int qpCoded_ = 26;  // its QP once a delta is coded
    bool deltaCoded_ = false;
    // The CTU being coded, kept for PaletteCoding, which is not handed the address.
    int ts_ = 0;
    int segmentTs_ = 0;
};

}  // namespace

// Returns -1 for an address outside the picture, and for every address when the tile grid is
// invalid. The whole layout is built anew on each call.
int64_t CtbAddrTsToRs(const Sps &s, const Pps &p, int64_t ts)
{
    const Geometry g = MakeGeometry(s, p);
    return ts >= 0 && ts < static_cast<int64_t>(g.tsToRs.size()) ? g.tsToRs[static_cast<size_t>(ts)] : -1;
}

// A fixed pattern without any state, so the same sample can be computed again from its position.
// For x = 9, y = 2, c = 0 and pocLsb = 0 it is 63 + 26 + 2 = 91; the result is cut to depth bits.
uint32_t PcmSample(int x, int y, int c, int pocLsb, int depth)
{
    const uint32_t v = static_cast<uint32_t>(x * 7 + y * 13 + ((x * y) >> 3) + c * 71 + pocLsb * 29);
    return v & ((1u << depth) - 1);
}

std::vector<uint8_t> SliceData(const Slice &sl, const Sps &s, const Pps &p, std::vector<uint32_t> *substreams)
{
    // A dependent segment continues the slice that began at slice_address, while an independent
    // one starts its own.
    const int64_t sliceAddress = sl.dependent ? sl.slice_address : sl.address;
    const Geometry g = MakeGeometry(s, p);
    const auto total = static_cast<int64_t>(g.widthCtbs) * g.heightCtbs;
    // These checks come before the writer is built, because Write uses both addresses as indexes.
    // A tsToRs of the wrong size shows a tile grid that MakeGeometry could not lay out.
    if (g.ctbLog2 > 6 || g.minTbLog2 > 5 || s.chroma_format_idc != 1 || sl.address < 0 || sl.address >= total ||
        sliceAddress < 0 || sliceAddress > sl.address || static_cast<int64_t>(g.tsToRs.size()) != total) {
        return {};  // no data for a header the decoder refuses anyway
    }
    CtuWriter writer(sl, s, p);
    // Write has to run first, as it fills the starts read below.
    std::vector<uint8_t> data = writer.Write(static_cast<int>(sliceAddress));
    if (substreams != nullptr) {
        // Every substream ends with its stop bit (a non-zero byte), so the
        // escaping of one does not depend on the one before.
        substreams->clear();
        std::vector<size_t> bounds = writer.starts;
        // The end of the data closes the last substream, so each size is taken between two
        // neighbouring bounds.
        bounds.push_back(data.size());
        for (size_t k = 0; k + 1 < bounds.size(); ++k) {
            uint32_t size = 0;
            int zeros = 0;
            for (size_t i = bounds[k]; i < bounds[k + 1]; ++i) {
                // Only the sizes include the escape bytes; the data returned is not escaped. The
                // bytes 0, 0, 1 count as 4, and four zero bytes count as 5, since the zero run
                // starts again after the inserted byte.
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
