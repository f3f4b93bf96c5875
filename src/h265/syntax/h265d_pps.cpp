// Picture parameter sets: the set's id and SPS, the shared reading of the
// rest (h26x_syntax/h265_pps.h) with this decoder's own refusals, the tile
// layout with the CTB address conversions, and the dequantisation factor tables
// (scaling factor x levelScale) of every transform size.
#include "h265/syntax/h265d_bitstream.h"
#include "h265/syntax/h265d_memory.h"
#include "h265/syntax/h265d_param_sets.h"
#include "h265/syntax/h265d_syntax_reader.h"
#include "h26x_syntax/h265_pps.h"
#include "support/securec.h"

namespace dodada::h265dec {

// Six QP steps double the factor: 40, 45, 51, 57, 64, 72, and a seventh entry would be 80. One
// period therefore covers every QP, and the index is qP % 6, as in the second dimension of the
// dequant tables.
const int32_t levelScale[6] = {40, 45, 51, 57, 64, 72};

// Indexed by raster position y * 4 + x, and gives the place in the scan. The diagonals run from
// lower left to upper right, so (0, 1), raster 4, comes at 1 and (1, 0), raster 1, at 2.
const uint8_t g_ucDiagScan4x4_inv[16] = {0, 2, 5, 9, 1, 4, 8, 12, 3, 7, 11, 14, 6, 10, 13, 15};

// Also serves the 16x16 and 32x32 tables, whose lists hold only 64 entries that are spread over
// the larger block.
const uint8_t g_ucDiagScan8x8_inv[64] = {
    0,  2,  5,  9,  14, 20, 27, 35, 1,  4,  8,  13, 19, 26, 34, 42, 3,  7,  12, 18, 25, 33,
    41, 48, 6,  11, 17, 24, 32, 40, 47, 53, 10, 16, 23, 31, 39, 46, 52, 57, 15, 22, 30, 38,
    45, 51, 56, 60, 21, 29, 37, 44, 50, 55, 59, 62, 28, 36, 43, 49, 54, 58, 61, 63};

namespace {

// Returns from the function that uses it and expects pUserData and logFxn by those names there.
// The do/while makes it a single statement after an if.
#define PPS_FAIL(...)                               \
    do {                                            \
        logFxn(pUserData, kLogError, __VA_ARGS__);  \
        return kH265BadPps;                         \
    } while (0)

// Rounds a count of int32_t entries up to whole alignment blocks. With an alignment of 64 a block
// is 16 entries, so 120 becomes 128. The alignment must be at least 4, or perBlock would be zero
// and the division undefined.
uint32_t RoundUpEntries(uint32_t entries, uint32_t alignment)
{
    const uint32_t perBlock = alignment / sizeof(int32_t);
    return (entries + perBlock - 1) / perBlock * perBlock;
}

// Turns scaling lists, stored in diagonal scan order, into factors in raster order, multiplied by
// each of the six level scales in advance. An entry of 255 at the largest scale gives 255 * 72 =
// 18360, which still fits int16_t.
void BuildDequantTables(H265D_PPS *pps, const H265D_SCALING_LIST *list)
{
    for (int32_t matrix = 0; matrix < 6; ++matrix) {
        for (int32_t r = 0; r < 6; ++r) {
            const int32_t scale = levelScale[r];
            for (int32_t pos = 0; pos < 16; ++pos) {
                pps->dequant4x4[matrix][r][pos] =
                    static_cast<int16_t>(scale * list->lists[0][matrix][g_ucDiagScan4x4_inv[pos]]);
            }
            for (int32_t pos = 0; pos < 64; ++pos) {
                pps->dequant8x8[matrix][r][pos] =
                    static_cast<int16_t>(scale * list->lists[1][matrix][g_ucDiagScan8x8_inv[pos]]);
            }
            for (int32_t y = 0; y < 16; ++y) {
                for (int32_t x = 0; x < 16; ++x) {
                    // Each of the 64 list entries covers a 2x2 square: x = 9, y = 5 reads entry 2
                    // * 8 + 4 = 20.
                    const int32_t pos = (y / 2) * 8 + x / 2;
                    pps->dequant16x16[matrix][r][y * 16 + x] =
                        static_cast<int16_t>(scale * list->lists[2][matrix][g_ucDiagScan8x8_inv[pos]]);
                }
            }
            // The DC factor is coded apart from the list. It has to be written after the loops,
            // which have just filled position 0 from the list's first entry.
            pps->dequant16x16[matrix][r][0] = static_cast<int16_t>(scale * list->dc[2][matrix]);
        }
    }
    // The 32x32 tables exist for two matrices only, taken from indices 0 and 1 of the list's last
    // size.
    for (int32_t matrix = 0; matrix < 2; ++matrix) {
        for (int32_t r = 0; r < 6; ++r) {
            const int32_t scale = levelScale[r];
            for (int32_t y = 0; y < 32; ++y) {
                for (int32_t x = 0; x < 32; ++x) {
                    // Here an entry covers a 4x4 square: x = 13, y = 6 reads entry 1 * 8 + 3 = 11.
                    const int32_t pos = (y / 4) * 8 + x / 4;
                    pps->dequant32x32[matrix][r][y * 32 + x] =
                        static_cast<int16_t>(scale * list->lists[3][matrix][g_ucDiagScan8x8_inv[pos]]);
                }
            }
            pps->dequant32x32[matrix][r][0] = static_cast<int16_t>(scale * list->dc[3][matrix]);
        }
    }
}

// What this decoder reads differently: every extension value kept, the
// tile counts bounded one at a time, explicit tile sizes read up to the one
// that fills the picture, reference-location entries up to the 64 layer ids.
constexpr h26x::H265PpsForm kPpsForm{.keepExtensionFields = true,
                                     .readRowsBeforeColumnCheck = false,
                                     .tileCountLimit = UINT32_MAX,
                                     .tileSizesStopWhenFull = true,
                                     .uniformSpacingByDefault = true,
                                     .saturateLoggedOffsets = false,
                                     .unreadableMergeLevelAsMinus1 = false,
                                     .maxRefLocOffsets = 64};

// The decoder's part of the PPS reading: its log, the tile work tables and
// their CTB address tables, the dequantisation tables of the scaling lists,
// and the syntax it refuses on top of the shared checks.
struct PpsSide : H265dSyntaxLog {
    // DecodePPS fills this struct by position, base first, so the order of these members must
    // match its initialiser. The pointers are borrowed for the length of one call.
    H265D_DECODER *dec;
    const H265D_SPS *sps;
    H265D_PPS *pps;
    H265D_BIT_STREAM *bs;

    // The width and height tables hold the tiles of the creation maximum.
    bool TileGrid(uint32_t columns, uint32_t rows)
    {
        // kPpsForm gives UINT32_MAX as the tile count limit, so the bound that matters is the
        // capacity InitPPS recorded. The counts are compared as unsigned, before the casts made
        // for the log.
        if (columns > dec->uiTileColEntries || rows > dec->uiTileRowEntries) {
            Error("IVL265D_Decode : the tile grid %d x %d is larger than the maximum picture size allows!\n",
                  static_cast<int32_t>(columns), static_cast<int32_t>(rows));
            return false;
        }
        return true;
    }
    // The width and height tables belong to the decoder and are shared by all PPS slots. Each PPS
    // overwrites them, so their contents have to be turned into the slot's own tables by
    // SetPpsTables before another set is read.
    int32_t *ColumnWidths() { return dec->piTileColWidth; }
    int32_t *RowHeights() { return dec->piTileRowHeight; }
    void SingleTile()
    {
        // One column and one row span the whole picture, so SetPpsTables needs no special case and
        // yields equal raster and tile-scan addresses.
        dec->piTileColWidth[0] = sps->PicWidthInCtbsY;
        dec->piTileRowHeight[0] = sps->PicHeightInCtbsY;
    }
    // The tables are sized for the creation maximum; a sequence larger than
    // that is refused when a slice activates it, so its tables are not built.
    void TilesRead()
    {
        // InitPPS counted the tables in CTBs of 16 samples, the smallest size, and this uses the
        // same rounding. A maximum of 1920x1080 allows 120 x 68 CTBs; larger CTBs give fewer and
        // fit as well.
        if (static_cast<uint32_t>(sps->PicWidthInCtbsY) <= (static_cast<uint32_t>(dec->iMaxWidth) + 15) / 16 &&
            static_cast<uint32_t>(sps->PicHeightInCtbsY) <= (static_cast<uint32_t>(dec->iMaxHeight) + 15) / 16) {
            SetPpsTables(dec, sps, pps);
        }
    }
    // The explicit sizes stop at the one that fills the picture: nothing is
    // left (0) for the last.
    void TileSizeOverrun(bool columns, int32_t index, int64_t last, int32_t)
    {
        if (columns) {
            Error("IVL265D_Decode : column_width[%d] of tile is %d, it should be bigger than 0!\n", index,
                  static_cast<int32_t>(last));
        } else {
            Error("IVL265D_Decode : row_height[%d] of tile is %d, it should be bigger than 0!\n", index,
                  static_cast<int32_t>(last));
        }
    }
    // Uses the lists coded in the PPS, or those of its SPS when it has none. The factors are
    // computed into the PPS slot at this moment, so they reflect the SPS as it stood when the PPS
    // was read.
    bool ScalingList(bool present)
    {
        if (present) {
            if (DecodeScalingListData(bs, &pps->scaling, pUserData, logFxn) != 0) {
                return false;
            }
            BuildDequantTables(pps, &pps->scaling);
        } else {
            BuildDequantTables(pps, &sps->scaling);
        }
        return true;
    }
    // Chroma QP offset lists are not decoded; reading on would take their
    // values for the SAO offset scales.
    bool ChromaQpOffsetLists(int32_t flag)
    {
        if (flag != 0) {
            Error("IVL265D_Decode : the value of chroma_qp_offset_list_enabled_flag is %d, it should be equal to "
                  "0!\n",
                  flag);
            return false;
        }
        return true;
    }
};

}  // namespace

// Allocates everything for the creation maximum, so reading a PPS later needs no memory.
// iMaxWidth, iMaxHeight, iMaxPPSNum, uiAlign and the memory manager must be set before.
void InitPPS(H265D_DECODER *dec)
{
    const uint32_t alignment = dec->uiAlign;
    const uint32_t colEntries = RoundUpEntries((static_cast<uint32_t>(dec->iMaxWidth) + 15) / 16, alignment);
    const uint32_t rowEntries = RoundUpEntries((static_cast<uint32_t>(dec->iMaxHeight) + 15) / 16, alignment);
    // One entry per CTB of the smallest size: 1920x1080 gives 120 * 68 = 8160 entries for each of
    // the three address tables of a slot.
    const uint32_t ctbEntries = ((static_cast<uint32_t>(dec->iMaxWidth) + 15) / 16) *
                                ((static_cast<uint32_t>(dec->iMaxHeight) + 15) / 16);
    H265D_MEM_MANAGE *mm = &dec->stMm;
    // One more entry than tiles: the boundary tables hold num + 1 values.
    dec->uiTileColEntries = colEntries;
    dec->uiTileRowEntries = rowEntries;
    dec->piTileColWidth = static_cast<int32_t *>(VL265D_MmMalloc(mm, (colEntries + 1) * 4, alignment));
    dec->piTileRowHeight = static_cast<int32_t *>(VL265D_MmMalloc(mm, (rowEntries + 1) * 4, alignment));
    for (uint32_t i = 0; i < dec->iMaxPPSNum; ++i) {
        auto *pps = static_cast<H265D_PPS *>(VL265D_MmMalloc(mm, sizeof(H265D_PPS), alignment));
        dec->apstPPS[i] = pps;
        if (pps == nullptr) {
            // The slot keeps the null pointer, and with no record to hold them its tables are not
            // allocated.
            continue;
        }
        pps->colBd = static_cast<int32_t *>(VL265D_MmMalloc(mm, (colEntries + 1) * 4, alignment));
        pps->rowBd = static_cast<int32_t *>(VL265D_MmMalloc(mm, (rowEntries + 1) * 4, alignment));
        pps->CtbAddrRsToTs = static_cast<int32_t *>(VL265D_MmMalloc(mm, ctbEntries * 4, alignment));
        pps->CtbAddrTsToRs = static_cast<int32_t *>(VL265D_MmMalloc(mm, ctbEntries * 4, alignment));
        pps->TileId = static_cast<int32_t *>(VL265D_MmMalloc(mm, ctbEntries * 4, alignment));
    }
    dec->pstCurPPS = nullptr;
}

// Builds the slot's boundaries, address conversions and tile ids. The decoder's width and height
// tables must hold this PPS's tiles, adding up to the picture size of the given SPS, and that size
// must fit what InitPPS allocated.
void SetPpsTables(H265D_DECODER *dec, const H265D_SPS *sps, H265D_PPS *pps)
{
    const int32_t *colWidth = dec->piTileColWidth;
    const int32_t *rowHeight = dec->piTileRowHeight;
    const int32_t widthInCtbs = sps->PicWidthInCtbsY;
    const int32_t heightInCtbs = sps->PicHeightInCtbsY;
    pps->colBd[0] = 0;
    // Running sums: widths 4, 3, 3 give boundaries 0, 4, 7, 10. The last one is the picture width.
    for (int32_t i = 0; i < pps->num_tile_columns; ++i) {
        pps->colBd[i + 1] = pps->colBd[i] + colWidth[i];
    }
    pps->rowBd[0] = 0;
    for (int32_t j = 0; j < pps->num_tile_rows; ++j) {
        pps->rowBd[j + 1] = pps->rowBd[j] + rowHeight[j];
    }
    const int32_t picSize = widthInCtbs * heightInCtbs;
    for (int32_t rs = 0; rs < picSize; ++rs) {
        const int32_t tbX = rs % widthInCtbs;
        const int32_t tbY = rs / widthInCtbs;
        int32_t tileX = 0;
        // Stopping at the last column keeps tileX a valid index without a test against the right
        // edge.
        while (tileX < pps->num_tile_columns - 1 && tbX >= pps->colBd[tileX + 1]) {
            ++tileX;
        }
        int32_t tileY = 0;
        while (tileY < pps->num_tile_rows - 1 && tbY >= pps->rowBd[tileY + 1]) {
            ++tileY;
        }
        int32_t ts = 0;
        // Counts the CTBs decoded earlier: first the tiles to the left in this tile row, then the
        // complete tile rows above.
        for (int32_t i = 0; i < tileX; ++i) {
            ts += rowHeight[tileY] * colWidth[i];
        }
        for (int32_t j = 0; j < tileY; ++j) {
            ts += widthInCtbs * rowHeight[j];
        }
        // Adds the raster position inside the tile. In a picture 4 CTBs wide and 2 high with
        // columns of 2 and 2, raster 2 starts the second tile and becomes 2 * 2 = 4, while raster
        // 4 becomes 1 * 2 = 2.
        ts += (tbY - pps->rowBd[tileY]) * colWidth[tileX] + tbX - pps->colBd[tileX];
        pps->CtbAddrRsToTs[rs] = ts;
        pps->CtbAddrTsToRs[ts] = rs;
    }
    int32_t tileIdx = 0;
    for (int32_t j = 0; j < pps->num_tile_rows; ++j) {
        for (int32_t i = 0; i < pps->num_tile_columns; ++i, ++tileIdx) {
            for (int32_t y = pps->rowBd[j]; y < pps->rowBd[j + 1]; ++y) {
                for (int32_t x = pps->colBd[i]; x < pps->colBd[i + 1]; ++x) {
                    // TileId is indexed by tile-scan address, not by raster address, so the
                    // conversion table above must be complete first. Tiles are numbered row by row
                    // from 0.
                    pps->TileId[pps->CtbAddrRsToTs[y * widthInCtbs + x]] = tileIdx;
                }
            }
        }
    }
}

// Reads one PPS straight into its slot. The SPS it names must already have been decoded, because
// the tile layout and the fallback scaling lists come from it.
uint32_t DecodePPS(H265D_DECODER *dec, H265D_BIT_STREAM *bs, void *pUserData, IVL265D_LogFxn logFxn)
{
    const uint32_t ppsId = H265Dec_ue_v(bs);
    // The first test guards the fixed slot array, the second the number of slots that InitPPS
    // filled. An id refused here leaves every slot untouched.
    if (ppsId >= kMaxPpsSlots) {
        PPS_FAIL("IVL265D_Decode : the value of pps_pic_parameter_set_id is %d, it should be less than 64 !\n",
                 static_cast<int32_t>(ppsId));
    }
    if (ppsId >= dec->iMaxPPSNum) {
        PPS_FAIL("IVL265D_Decode : The value of pps_pic_parameter_set_id is %d, which is more than the value of "
                 "iMaxPPSNumMinus1,Please enlarge the parameter of iMaxPPSNum !\n", static_cast<int32_t>(ppsId));
    }
    H265D_PPS *pps = dec->apstPPS[ppsId];
    // Cleared before anything is overwritten, so a set that fails halfway cannot pass for the
    // earlier one. It is set again only after the whole reading has succeeded.
    pps->valid = 0;
    pps->pps_pic_parameter_set_id = static_cast<int32_t>(ppsId);
    const uint32_t spsId = H265Dec_ue_v(bs);
    if (spsId > dec->iMaxSPSNum - 1) {
        PPS_FAIL("IVL265D_Decode : the value of pps_seq_parameter_set_id is %d, it should be in the range of "
                 "0~iMaxSPSNum - 1!\n", static_cast<int32_t>(spsId));
    }
    const H265D_SPS *sps = dec->apstSPS[spsId];
    if (sps->valid == 0) {
        PPS_FAIL("IVL265D_Decode : The ID of SPS that current PPS refered is %d, which is not exist!\n",
                 static_cast<int32_t>(spsId));
    }
    pps->pps_seq_parameter_set_id = static_cast<int32_t>(spsId);
    H265dSyntaxReader reader{bs};
    PpsSide side{{pUserData, logFxn}, dec, sps, pps, bs};
    if (!h26x::H265_ReadPps(reader, side, kPpsForm, *pps, *sps)) {
        return kH265BadPps;
    }
    pps->valid = 1;
    return kH265Ok;
}

}  // namespace dodada::h265dec
