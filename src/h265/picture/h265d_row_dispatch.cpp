#include "h265/picture/h265d_row_dispatch.h"

#include "h265/picture/h265d_row_threads.h"

namespace dodada::h265dec {

namespace {

// Slice segment units in the collected access unit.
int32_t CollectedSliceSegments(const H265D_DECODER *dec)
{
    const H265D_NAL_COLLECTION &c = dec->stCollect;
    int32_t count = 0;
    for (int32_t i = 0; i < c.count && i < kMaxSliceNum; ++i) {
        const int32_t type = c.nalType[i];
        count += (type >= 0 && type <= 9) || (type >= 16 && type <= 21) ? 1 : 0;
    }
    return count;
}

// The CTU after the last one of the tile that holds the CTU at ts (tile
// scan).
int32_t TileEnd(const H265D_PPS *pps, int32_t ts, int32_t total)
{
    int32_t end = ts + 1;
    while (end < total && pps->TileId[end] == pps->TileId[ts]) {
        ++end;
    }
    return end;
}

// One slice segment, no tiles: the rows to the picture's end. Nothing is
// collected to follow the segment, so one that ends early leaves the
// picture incomplete (the dispatcher finds no segment to go on with).
uint32_t ProcessLcusInThreads(H265D_DECODER *dec, int32_t *ts, int32_t total, RowsEnd *end)
{
    return RunRowsInPool(dec, ts, total, false, end);
}

// Several slice segments, no tiles: the rows to the picture's end, each
// segment followed by the next collected one where it ends, inside a row
// or at its end, by the thread whose turn it is to parse; the CTUs keep
// the slice state they were parsed with.
uint32_t MultSliceThreads(H265D_DECODER *dec, int32_t *ts, int32_t total, RowsEnd *end)
{
    return RunRowsInPool(dec, ts, total, true, end);
}

// One tile whose CTUs lie in one slice segment (the picture's only one, or
// the tile's own, whose header the dispatcher reads before the tile): the
// tile's rows, the first with nothing to wait for (the tiles before it are
// finished).
uint32_t MultTileThreads(H265D_DECODER *dec, int32_t *ts, int32_t tileEnd, RowsEnd *end)
{
    return RunRowsInPool(dec, ts, tileEnd, false, end);
}

// One tile of a tile row whose slice segments start and end inside the
// tile: the tile's rows with the segments followed as in MultSliceThreads;
// a segment that ends with the tile is followed by the dispatcher before
// the next tile.
uint32_t MultTileSliceThreads(H265D_DECODER *dec, int32_t *ts, int32_t tileEnd, RowsEnd *end)
{
    return RunRowsInPool(dec, ts, tileEnd, true, end);
}

}  // namespace

void ApplyThreadFallbacks(H265D_DECODER *dec)
{
    const H265D_SPS *sps = dec->pstCurSPS;
    const H265D_PPS *pps = dec->pstCurPPS;
    if (dec->iRowWorkers == 0) {
        return;
    }
    if (sps->PicWidthInCtbsY <= 3) {
        dec->iRowWorkers = 0;
        return;
    }
    if (sps->PicHeightInCtbsY < dec->iRowWorkers) {
        dec->iRowWorkers = sps->PicHeightInCtbsY;
    }
    if (pps->tiles_enabled_flag != 0 && pps->num_tile_rows > 1 && CollectedSliceSegments(dec) > 1) {
        dec->iRowWorkers = 0;
    }
}

// The layout is read from the collected access unit: one slice segment
// unit, or as many as tile columns in a picture of one tile row (a segment
// per tile), makes every range one segment's. Whatever the layout, a
// segment that ends before the picture does goes on with the next
// collected one that starts there: a decoder that follows no segments
// returns at the segment's end and the dispatcher reads the next header
// (between tiles, where the layout puts a segment start; inside a range
// only when the units are not as the count said), so no picture is dropped
// that one thread would decode. A unit other than a slice segment of the
// picture ends the call; the picture goes on after it in the next call.
uint32_t DecodeRowsInPool(H265D_DECODER *dec, int32_t *ts, int32_t total)
{
    const H265D_PPS *pps = dec->pstCurPPS;
    const int32_t segments = CollectedSliceSegments(dec);
    const bool tiles = pps->tiles_enabled_flag != 0;
    const bool segmentPerTile = tiles && pps->num_tile_rows == 1 && segments == pps->num_tile_columns;
    for (;;) {
        RowsEnd end = RowsEnd::kFailed;
        uint32_t result = kH265Ok;
        if (!tiles) {
            result = segments == 1 ? ProcessLcusInThreads(dec, ts, total, &end)
                                   : MultSliceThreads(dec, ts, total, &end);
        } else {
            const int32_t tileEnd = TileEnd(pps, *ts, total);
            result = segments == 1 || segmentPerTile ? MultTileThreads(dec, ts, tileEnd, &end)
                                                     : MultTileSliceThreads(dec, ts, tileEnd, &end);
        }
        if (result != kH265Ok || *ts >= total || end == RowsEnd::kSegmentsOver) {
            return result;
        }
        if (end == RowsEnd::kSegmentEnded) {
            bool taken = false;
            result = TakeSegmentAt(dec, dec->pstSliceCtx, *ts, &taken);
            if (result != kH265Ok || !taken) {
                return result;
            }
        }
    }
}

}  // namespace dodada::h265dec
