// Media control: the resolution tables of the video send strategy.
#include "media_ctrl/config/media_ctrl_res_tables.h"

#include <cstring>

#include "control_base/media_ctrl_result.h"
#include "media_ctrl/trace/media_trace_callers.h"
#include "support/rtc_log.h"

namespace {

// Turns the encoder configuration into a table of resolutions with bit rate ranges and hands it to
// the media layer. MediaVideoResTableProc reads the default table on first use, picks a builder by
// disableAdjustRes, sends the result and keeps a copy. Both builders go through BuildRows, from
// the highest stream type down; the adjusting one also fills gaps between streams with generated
// sizes. The index in this list selects the entries of the bit rate arrays, and the gaps at 11-12,
// 22-23 and 29 separate the aspect ratios. The default table, current table and set flag are
// shared state.
constexpr MediaResInfoEntry kResList[] = {
    {1920, 1080, 1}, {1600, 900, 2}, {1280, 720, 3}, {1120, 630, 4}, {960, 540, 5},  {800, 450, 6},
    {640, 360, 7},   {480, 270, 8},  {320, 180, 9},  {160, 90, 10},  {960, 720, 13}, {800, 600, 14},
    {640, 480, 15},  {480, 360, 16}, {400, 300, 17}, {320, 240, 18}, {240, 180, 19}, {160, 120, 20},
    {120, 90, 21},   {480, 480, 24}, {360, 360, 25}, {240, 240, 26}, {180, 180, 27}, {120, 120, 28},
};

// kbit/s by resolution index.
constexpr uint16_t kFloor[MEDIA_CTRL_RES_INDEX_COUNT] = {0,   1000, 750, 500, 450, 400, 300, 200, 160, 80,
                                                         64,  0,    0,   450, 320, 250, 200, 200, 100, 80,
                                                         64,  64,   0,   0,   200, 150, 80,  64,  64,  0};
// Upper limits: 1280x720 has index 3, so a configured 5000 is cut to 4000. The entries also serve
// as divisors when rates are scaled between two sizes, so a listed size needs a value other than 0
// here and in kFloor.
constexpr uint16_t kCeiling[MEDIA_CTRL_RES_INDEX_COUNT] = {0,    8000, 6000, 4000, 2800, 2400, 2100, 1700, 1050, 600,
                                                           270,  0,    0,    3000, 2200, 1800, 1000, 900,  600,  450,
                                                           270,  240,  0,    0,    1360, 660,  450,  330,  270,  0};
// Stands in for a configured minimum of 0 in MediaAdjustBitRate, and is the first choice for the
// minimum of a generated row.
constexpr uint16_t kDefaultMin[MEDIA_CTRL_RES_INDEX_COUNT] = {0,   1600, 1314, 1024, 617, 521, 470, 285, 195, 130,
                                                              64,  0,    0,    600,  500, 400, 200, 190, 150, 120,
                                                              90,  64,   0,    0,    285, 195, 130, 90,  64,  0};
// First choice for the maximum of a generated row, used while it lies below the maximum of the row
// above.
constexpr uint16_t kScaleMax[MEDIA_CTRL_RES_INDEX_COUNT] = {0,   3200, 2624, 2048, 1234, 1043, 900, 855, 390, 195,
                                                            90,  0,    0,    1200, 1000, 800,  400, 380, 300, 240,
                                                            180, 90,   0,    0,    855,  390,  195, 180, 90,  0};
// Floors for the builder that generates no rows. They differ from kFloor only at indexes 13 to 17,
// where they are lower: 640x480 has 165 here and 250 there.
constexpr uint16_t kPlainFloor[MEDIA_CTRL_RES_INDEX_COUNT] = {0,   1000, 750, 500, 450, 400, 300, 200, 160, 80,
                                                              64,  0,    0,   300, 215, 165, 135, 135, 100, 80,
                                                              64,  64,   0,   0,   200, 150, 80,  64,  64,  0};
constexpr uint32_t kMaxTblType = 6;
// 320x180 and 240x180 may still be generated; 160x90 and 160x120 may not.
constexpr uint16_t kLowestGeneratedHeight = 180;
constexpr uint32_t kFpsCeiling = 30;

// A usTblNum of 0 means the default has not been read from the media layer yet.
MediaResolutionTbl g_defaultTable = {};
MediaResolutionTbl g_currentTable = {};
uint32_t g_tableSet = 0;

// An unlisted size gives MEDIA_CTRL_RES_INDEX_COUNT, one past the end of the rate arrays, so
// callers must compare the result with that bound before indexing.
uint32_t IndexOf(uint32_t width, uint32_t height)
{
    MediaResInfoEntry entry{};
    return MediaCtrlGetResInfoFromRes(width, height, &entry) == 1 ? entry.index : MEDIA_CTRL_RES_INDEX_COUNT;
}

// Copies a stream record into a row without applying any limits. The bit rates are narrowed to 16
// bits here, before the clamping. The starting bandwidth equals the minimum, so a caller that
// changes the minimum afterwards has to copy it to usBandwidth again.
void SetOneResParam(MediaResolutionCaps &row, const MediaVideoEncEntry &stream, uint32_t streamType)
{
    row = MediaResolutionCaps{};
    row.usWidth = stream.width;
    row.usHeight = stream.height;
    row.ucMaxFramerate = stream.frameRate;
    row.ucMiniFramerate = stream.minFrameRate;
    row.usMaxBandwidth = static_cast<uint16_t>(stream.bitRate);
    row.usMiniBandwidth = static_cast<uint16_t>(stream.minBitRate);
    row.enSvcResolutionType = streamType;
    row.usBandwidth = row.usMiniBandwidth;
    RTC_LOG_DBG("MediaSetOneResParam [%u * %u] FS[%u - %u] BitRate[%u - %u] bandwidth[%u]",
                static_cast<uint32_t>(row.usWidth), static_cast<uint32_t>(row.usHeight),
                static_cast<uint32_t>(row.ucMiniFramerate), static_cast<uint32_t>(row.ucMaxFramerate),
                static_cast<uint32_t>(row.usMiniBandwidth), static_cast<uint32_t>(row.usMaxBandwidth),
                static_cast<uint32_t>(row.usBandwidth));
}

// The next configured stream below a type, with its bit rates adjusted like
// a row; false when the current range already reaches it.
bool CheckIsNeedGenLitterRes(const MediaVideoEncTable &config, uint32_t type, uint16_t min, uint16_t max,
                             MediaVideoEncEntry *next)
{
    RTC_LOG_DBG(" MediaCheckIsNeedGenLitterRestype[%u] bitrate[%u-%u]", type, static_cast<uint32_t>(min),
                static_cast<uint32_t>(max));
    // After MediaAdjustBitRate the two limits of a listed size are equal only when the maximum is
    // 0, so a stream configured with bit rate 0 gets no generated rows.
    if (type >= MEDIA_CTRL_ENC_STREAMS || min == max) {
        return false;
    }
    // No stream lies below type 0. next keeps the zeros set by the caller, so generation has no
    // target size and runs down to the smallest allowed height.
    if (type == 0) {
        return true;
    }
    int32_t j = static_cast<int32_t>(type) - 1;
    while (j >= 0 && config.rows[j].valid == 0) {
        --j;
    }
    // Without a valid lower stream the case is the same as type 0, and next stays zeroed.
    if (j < 0) {
        return true;
    }
    const MediaVideoEncEntry &lower = config.rows[j];
    uint32_t nextMax = lower.bitRate;
    const uint32_t lowerIndex = IndexOf(lower.width, lower.height);
    // The lower stream's own row will be capped in the same way, so the comparison has to use the
    // capped maximum.
    if (lowerIndex < MEDIA_CTRL_RES_INDEX_COUNT && kCeiling[lowerIndex] < nextMax) {
        nextMax = kCeiling[lowerIndex];
    }
    RTC_LOG_DBG(" MediaCheckIsNeedGenLitterRes BitRate[%u - %u - %u]", lower.bitRate, static_cast<uint32_t>(min),
                nextMax);
    // The ranges already overlap when this minimum lies below the lower maximum. With 1280x720 at
    // 1024-2048, a lower stream at 1200 needs no extra rows, while one at 900 leaves a gap from
    // 900 to 1024.
    if (min < nextMax) {
        return false;
    }
    *next = lower;
    // A scratch row gives next the same limits that the lower stream will get when the builder
    // reaches it. For an unlisted size MediaAdjustBitRate changes nothing and the configured rates
    // stay.
    MediaResolutionCaps scratch{};
    scratch.usMiniBandwidth = static_cast<uint16_t>(lower.minBitRate);
    scratch.usMaxBandwidth = static_cast<uint16_t>(lower.bitRate);
    scratch.ucMaxFramerate = lower.frameRate;
    MediaAdjustBitRate(&scratch, lowerIndex);
    next->minBitRate = scratch.usMiniBandwidth;
    next->bitRate = scratch.usMaxBandwidth;
    RTC_LOG_DBG("need to gerenate litter, next res BitRate[%u - %u]", next->minBitRate, next->bitRate);
    return true;
}

// The stream record of the next smaller size R (index r) below the row L
// (index k).
MediaVideoEncEntry GenLitterResParam(const MediaResInfoEntry &r, const MediaResolutionCaps &l,
                                     const MediaVideoEncEntry &next, uint32_t k)
{
    MediaVideoEncEntry g{};
    g.width = r.width;
    g.height = r.height;
    g.minFrameRate = l.ucMiniFramerate;
    g.frameRate = l.ucMaxFramerate;
    // Protects the divisions by kFloor[k] and kCeiling[k] below. The record then leaves with both
    // rates 0, and equal rates make the caller stop after this row.
    if (k >= MEDIA_CTRL_RES_INDEX_COUNT || r.index >= MEDIA_CTRL_RES_INDEX_COUNT || kFloor[k] == 0 ||
        kCeiling[k] == 0) {
        return g;
    }
    const uint32_t ri = r.index;
    // The table value is taken if it is below the larger row's limit; otherwise that limit is
    // scaled by the ratio of the two sizes. From 1280x720 at 1024-2048, 1120x630 gets 617-1234.
    // From 500-1000 it gets 450 * 500 / 500 = 450 and 2800 * 1000 / 4000 = 700.
    g.minBitRate = kDefaultMin[ri] < l.usMiniBandwidth ? kDefaultMin[ri]
                                                       : kFloor[ri] * static_cast<uint32_t>(l.usMiniBandwidth) / kFloor[k];
    g.bitRate = kScaleMax[ri] < l.usMaxBandwidth ? kScaleMax[ri]
                                                 : kCeiling[ri] * static_cast<uint32_t>(l.usMaxBandwidth) / kCeiling[k];
    // One limit may come from the table and the other from scaling, which can cross them. From
    // 1280x720 at 650-700, 1120x630 gets minimum 617 but maximum 490, which is raised to 627.
    if (g.bitRate < g.minBitRate) {
        g.bitRate = g.minBitRate + 10U;
    }
    // The maximum has to reach above the larger row's minimum, or the two ranges would leave a
    // gap. In the 650-700 case, 627 is not above 650 and becomes 660. The ceiling of the smaller
    // size wins if it is lower.
    if (g.bitRate <= l.usMiniBandwidth) {
        g.bitRate = kCeiling[ri] < l.usMiniBandwidth ? kCeiling[ri] : l.usMiniBandwidth + 10U;
    }
    // Keeps the minimum above that of the next configured stream, by 10 where this still fits
    // under the maximum and otherwise by 1.
    if (g.minBitRate <= next.minBitRate) {
        g.minBitRate = next.minBitRate + 10U < g.bitRate ? next.minBitRate + 10U : next.minBitRate + 1U;
    }
    return g;
}

// Appends rows, each derived from the one before it. With 1280x720 at 1024-2048 and a configured
// 640x360 at 285-900, it adds 1120x630 at 617-1234 and stops, because 617 is below 900. With no
// lower stream it goes on through 320x180, as long as the table has room.
void GenerateLitterResTbl(uint32_t type, MediaResolutionTbl &table, const MediaVideoEncEntry &next)
{
    while (true) {
        // An empty table has no last row to start from, and a full one has no slot for the next.
        if (table.usTblNum == 0 || table.usTblNum >= MEDIA_RESOLUTION_ROWS) {
            RTC_LOG_WARN("usTblNum[%u] is error", static_cast<uint32_t>(table.usTblNum));
            return;
        }
        const MediaResolutionCaps last = table.stResolutionCaps[table.usTblNum - 1];
        const uint32_t k = IndexOf(last.usWidth, last.usHeight);
        if (k >= MEDIA_CTRL_RES_INDEX_COUNT) {
            RTC_LOG_ERR("MediaCtrlGetResInfoFromRes [%u*%u] err", static_cast<uint32_t>(last.usWidth),
                        static_cast<uint32_t>(last.usHeight));
            return;
        }
        MediaResInfoEntry smaller{};
        // The index after the smallest size of a ratio is missing from the list: 160x90 has index
        // 10 and there is no 11. The walk therefore cannot cross into another aspect ratio.
        if (MediaCtrlGetResInfoFromType(k + 1U, &smaller) == 0) {
            return;
        }
        // The next configured size gets its own row from the builder, so generating it here would
        // put it in the table twice.
        if ((smaller.width == next.width && smaller.height == next.height) ||
            smaller.height < kLowestGeneratedHeight) {
            RTC_LOG_DBG("not need to continue Generate Litter Res");
            return;
        }
        const MediaVideoEncEntry g = GenLitterResParam(smaller, last, next, k);
        MediaResolutionCaps &row = table.stResolutionCaps[table.usTblNum];
        SetOneResParam(row, g, type);
        row.usBandwidth = row.usMiniBandwidth;
        table.usTblNum++;
        // Once the new minimum lies under the next stream's maximum, the gap is closed.
        if (g.minBitRate == g.bitRate || g.minBitRate < next.bitRate) {
            RTC_LOG_DBG("not need to continue Generate Litter Res");
            return;
        }
    }
}

// Both builders: the streams from type 4 down to 0; false when a sizeless
// stream asks for the default table.
template <typename AddRow>
bool BuildRows(const MediaVideoEncTable &config, MediaResolutionTbl &table, const char *name, AddRow addRow)
{
    // Only the count is reset; the table type set by the caller is kept. addRow has to advance
    // usTblNum itself and may add several rows, which is why the loop tests for space before each
    // stream.
    table.usTblNum = 0;
    for (int32_t type = static_cast<int32_t>(MEDIA_CTRL_ENC_STREAMS) - 1;
         type >= 0 && table.usTblNum < MEDIA_RESOLUTION_ROWS; --type) {
        const MediaVideoEncEntry &stream = config.rows[type];
        RTC_LOG_DBG("%s streamType[%u] isValid[%u]", name, static_cast<uint32_t>(type), stream.valid);
        if (stream.valid == 0) {
            continue;
        }
        // Rows already added are given up here, since the caller replaces the whole table on
        // false.
        if (stream.width == 0 && stream.height == 0) {
            return false;
        }
        const uint32_t index = IndexOf(stream.width, stream.height);
        // An unlisted size has no limits to apply, so only this stream is left out and the
        // remaining ones are still built.
        if (index >= MEDIA_CTRL_RES_INDEX_COUNT) {
            RTC_LOG_ERR("MediaCtrlGetResInfoFromRes [%u*%u] err", static_cast<uint32_t>(stream.width),
                        static_cast<uint32_t>(stream.height));
            continue;
        }
        addRow(static_cast<uint32_t>(type), stream, index);
    }
    return true;
}

// Clears the set flag, so it has to run after MediaVideoResTableProc has set it.
void UseDefaultTable(MediaResolutionTbl &table, const char *name)
{
    table = g_defaultTable;
    g_tableSet = 0;
    RTC_LOG_INF("%s use default res tbl", name);
}

}  // namespace

extern "C" {

uint32_t MediaCtrlGetResInfoFromRes(uint32_t width, uint32_t height, MediaResInfoEntry *out)
{
    for (const MediaResInfoEntry &entry : kResList) {
        if (entry.width == width && entry.height == height) {
            if (out != nullptr) {
                *out = entry;
            }
            RTC_LOG_DBG("MediaCtrlGetResInfoFromRes [%u]-[%u] ratioType[%u]", width, height, entry.index);
            return 1;
        }
    }
    return 0;
}

// Exact lookup by index. A gap in the numbering gives 0, and GenerateLitterResTbl relies on this
// to find the end of an aspect ratio.
uint32_t MediaCtrlGetResInfoFromType(uint32_t index, MediaResInfoEntry *out)
{
    for (const MediaResInfoEntry &entry : kResList) {
        if (entry.index == index) {
            if (out != nullptr) {
                *out = entry;
            }
            RTC_LOG_DBG("MediaCtrlGetResInfoFromType [%u]-[%u] ratioType[%u]", static_cast<uint32_t>(entry.width),
                        static_cast<uint32_t>(entry.height), index);
            return 1;
        }
    }
    return 0;
}

// Emptying the default table also makes the next MediaVideoResTableProc read it from the media
// layer again.
void MediaVideoResTableInit(void)
{
    g_defaultTable = MediaResolutionTbl{};
    g_currentTable = MediaResolutionTbl{};
    g_tableSet = 0;
}

// Gives 1 while the last table was built from configured streams, and 0 after initialisation or
// after a fall back to the default table.
uint32_t MediaIsVideoResTableSet(void)
{
    return g_tableSet;
}

// The pointer refers to the live table, whose contents change with the next
// MediaVideoResTableProc, so copy it if a stable view is needed.
const MediaResolutionTbl *MediaGetCurrentVideoResTable(void)
{
    return &g_currentTable;
}

// Forces a row's limits into the range of its size and keeps them apart. For 1280x720 (500 to
// 4000), 0-5000 becomes 1024-4000.
void MediaAdjustBitRate(MediaResolutionCaps *row, uint32_t index)
{
    if (row == nullptr || index >= MEDIA_CTRL_RES_INDEX_COUNT) {
        return;
    }
    uint32_t min = row->usMiniBandwidth == 0 ? kDefaultMin[index] : row->usMiniBandwidth;
    uint32_t max = row->usMaxBandwidth;
    min = min > kFloor[index] ? min : kFloor[index];
    max = max < kCeiling[index] ? max : kCeiling[index];
    // Equal limits are spread by 100, downwards if that stays above the floor. At 1280x720,
    // 2000-2000 becomes 1900-2000 and 500-500 becomes 500-600.
    if (min == max) {
        if (max > kFloor[index] + 100U) {
            min = max - 100U;
        } else {
            max = min + 100U;
        }
    }
    // A configured maximum may lie under the floor, and it is then respected: at 1280x720 a
    // maximum of 300 gives 290-300. A minimum of 3000 with maximum 2000 falls back to the floor,
    // giving 500-2000.
    if (min > max) {
        min = kFloor[index] < max ? kFloor[index] : (max > 10U ? max - 10U : 0U);
    }
    row->usMiniBandwidth = static_cast<uint16_t>(min);
    row->usMaxBandwidth = static_cast<uint16_t>(max);
    RTC_LOG_DBG("MediaAdjustBitRate [%u-%u] ", min, max);
}

void MediaSetResTableDisAdjRes(const MediaVideoEncTable *config, MediaResolutionTbl *table)
{
    if (config == nullptr || table == nullptr) {
        return;
    }
    const bool built = BuildRows(*config, *table, "MediaSetResTableDisAdjRes",
                                 [table](uint32_t type, const MediaVideoEncEntry &stream, uint32_t index) {
                                     MediaResolutionCaps &row = table->stResolutionCaps[table->usTblNum++];
                                     SetOneResParam(row, stream, type);
                                     // A minimum of 0 becomes the plain floor here, not the
                                     // kDefaultMin value that the adjusting builder would use.
                                     row.usMiniBandwidth = row.usMiniBandwidth > kPlainFloor[index]
                                                               ? row.usMiniBandwidth
                                                               : kPlainFloor[index];
                                     row.usMaxBandwidth =
                                         row.usMaxBandwidth < kCeiling[index] ? row.usMaxBandwidth : kCeiling[index];
                                     // Equal limits are allowed in this builder: 640x480 with a
                                     // maximum of 100 has floor 165 and ends as 100-100.
                                     if (row.usMiniBandwidth > row.usMaxBandwidth) {
                                         row.usMiniBandwidth = row.usMaxBandwidth;
                                     }
                                     row.usBandwidth = row.usMiniBandwidth;
                                 });
    if (!built) {
        UseDefaultTable(*table, "MediaSetResTableDisAdjRes");
    }
}

void MediaSetResTableEnAdjRes(const MediaVideoEncTable *config, MediaResolutionTbl *table)
{
    if (config == nullptr || table == nullptr) {
        return;
    }
    const bool built = BuildRows(
        *config, *table, "MediaSetResTableEnAdjRes",
        [config, table](uint32_t type, const MediaVideoEncEntry &stream, uint32_t index) {
            // The count is advanced first because GenerateLitterResTbl takes the last counted row
            // as its starting point. The rates must be adjusted before the gap check for the same
            // reason.
            MediaResolutionCaps &row = table->stResolutionCaps[table->usTblNum++];
            SetOneResParam(row, stream, type);
            MediaAdjustBitRate(&row, index);
            row.usBandwidth = row.usMiniBandwidth;
            MediaVideoEncEntry next{};
            if (CheckIsNeedGenLitterRes(*config, type, row.usMiniBandwidth, row.usMaxBandwidth, &next)) {
                GenerateLitterResTbl(type, *table, next);
            } else {
                RTC_LOG_DBG("not need to continue Generate Litter Res");
            }
        });
    if (!built) {
        UseDefaultTable(*table, "MediaSetResTableEnAdjRes");
    }
}

// Returns MEDIA_CTRL_ERR_PARAM for a null table and otherwise the media layer's own code, with 0
// for success. If the id has no block, session 0 is used.
uint32_t MediaSetVideoResTable(MediaCtrlCbId id, const MediaResolutionTbl *table)
{
    if (table == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    const MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    MediaVideoCaps caps{};
    caps.uiSessionID = block == nullptr ? 0U : block->mediaSessionId;
    caps.uiParamMask = VIDEOCAPS_RES_TABLE_MASK;
    caps.stResTbl = *table;
    const uint32_t ret = MEDIA_SetVideoCaps_Caller(&caps);
    if (ret != 0) {
        RTC_LOG_ERR("call MEDIA_SetVideoCaps VIDEOCAPS_RES_TABLE_MASK err");
    }
    return ret;
}

// Reads the table of the first codec entry. Each failure gives 1 and leaves the caller's table
// untouched.
uint32_t MediaGetVideoResTable(MediaCtrlCbId id, MediaResolutionTbl *table)
{
    const MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (table == nullptr) {
        return 1;
    }
    MediaVideoCapsInfo info{};
    info.uiSessionID = block == nullptr ? 0U : block->mediaSessionId;
    info.uiParamMask = MEDIA_VIDEO_CAPS_CODEC_MASK;
    const uint32_t ret = MEDIA_GetVideoCaps_Caller(&info);
    if (ret != 0) {
        RTC_LOG_ERR("failed to get video caps! Ret:%d", static_cast<int>(ret));
        return 1;
    }
    *table = info.stVideoCapInfo.stVideoCodec[0].stVideoResolutionTbl;
    return 0;
}

void MediaVideoResTableProc(MediaCtrlCbId id, const MediaVideoEncTable *config)
{
    if (config == nullptr) {
        return;
    }
    // Read before this call sends its own table. If it fails, nothing is sent and the current
    // table stays, and a later call tries again because the count is still 0.
    if (g_defaultTable.usTblNum == 0 && MediaGetVideoResTable(id, &g_defaultTable) != 0) {
        RTC_LOG_ERR("MediaCtrlGetVideoResTable fail");
        return;
    }
    MediaResolutionTbl table{};
    table.enTblType = g_defaultTable.enTblType > kMaxTblType ? 0U : g_defaultTable.enTblType;
    RTC_LOG_INF("MediaVideoResTableProc enTblType[%u]", table.enTblType);
    // Set before building, because the builder clears it again when it falls back to the default
    // table.
    g_tableSet = 1;
    if (config->disableAdjustRes == 1) {
        MediaSetResTableDisAdjRes(config, &table);
    } else {
        MediaSetResTableEnAdjRes(config, &table);
    }
    (void)MediaSetVideoResTable(id, &table);
    // Kept whatever the send returned, so MediaVideoResTableReapply can send it again later.
    g_currentTable = table;
}

// Sends a pending configuration to each block that has a media session. The pending mark is
// cleared after the loop, so one session does not use it up for the others, and it stays set if no
// session was found.
void MediaVideoResTableApplyAll(void)
{
    bool ran = false;
    for (MediaCtrlCbId id = 0; id < MEDIA_CTRL_CB_COUNT && g_mediaCfg.encTable.pending == 1; ++id) {
        const MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
        if (block == nullptr || block->mediaSessionId == MEDIA_CTRL_NO_SESSION) {
            continue;
        }
        MediaVideoResTableProc(id, &g_mediaCfg.encTable);
        ran = true;
    }
    if (ran) {
        g_mediaCfg.encTable.pending = 0;
    }
}

void MediaVideoResTableReapply(MediaCtrlCbId id)
{
    // An empty current table means nothing was built yet, and the media layer keeps what it has.
    if (g_currentTable.usTblNum != 0) {
        (void)MediaSetVideoResTable(id, &g_currentTable);
    }
}

uint32_t MediaGetLowerStreamFps(uint32_t n, const uint32_t values[5])
{
    if (values == nullptr || n == 0) {
        return kFpsCeiling;
    }
    // Searches from the last value down for one that is not 30, reading at most five. For n = 5
    // and {15, 30, 20, 30, 30} the result is 20; if all are 30, it is 30.
    for (int32_t i = static_cast<int32_t>(n < 5 ? n : 5) - 1; i >= 0; --i) {
        if (values[i] != kFpsCeiling) {
            return values[i];
        }
    }
    return kFpsCeiling;
}

}  // extern "C"
