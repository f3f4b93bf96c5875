// Send strategy: table choice, the stages of the layer choice and the media
// table describing the chosen layers.
#include <algorithm>

#include "media_layer/common/media_log.h"
#include "media_layer/strategy/media_strategy_up.h"

namespace {

// Stable sort by height, largest first: neighbours swap only when the first
// is strictly lower, so rows of equal height keep their order.
void SortByHeight(SvcRawResolutionTable *table)
{
    // The count is clamped to kSvcLayersMax, the same bound Append writes by, so a larger
    // uiTableNum is not followed past it.
    const uint32_t n = std::min(table->uiTableNum, kSvcLayersMax);
    // Written as pass + 1 < n because n - 1 would wrap around for an empty table.
    for (uint32_t pass = 0; pass + 1 < n; ++pass) {
        // Each pass settles one more row at the end. With three rows, pass 0 compares 0-1 and 1-2,
        // and pass 1 compares only 0-1.
        for (uint32_t i = 0; i + 1 < n - pass; ++i) {
            if (table->astRows[i].usHeight < table->astRows[i + 1].usHeight) {
                std::swap(table->astRows[i], table->astRows[i + 1]);
            }
        }
    }
}

// Orders neighbours of equal height by class, largest first.
void SortEqualHeightsByClass(SvcRawResolutionTable *table)
{
    // Needs a table already sorted by height, since only neighbours are compared and rows of
    // different height are never swapped. Two 720 rows of class 1 and 3 come out as 3, 1.
    const uint32_t n = std::min(table->uiTableNum, kSvcLayersMax);
    for (uint32_t pass = 0; pass + 1 < n; ++pass) {
        for (uint32_t i = 0; i + 1 < n - pass; ++i) {
            SvcRawResolutionRow &a = table->astRows[i];
            SvcRawResolutionRow &b = table->astRows[i + 1];
            if (a.usHeight == b.usHeight && a.enClass < b.enClass) {
                std::swap(a, b);
            }
        }
    }
}

// Both width and height must match exactly; class and protocol play no part.
bool HoldsSize(const SvcRawResolutionTable &table, uint16_t width, uint16_t height)
{
    for (uint32_t i = 0; i < std::min(table.uiTableNum, kSvcLayersMax); ++i) {
        if (table.astRows[i].usWidth == width && table.astRows[i].usHeight == height) {
            return true;
        }
    }
    return false;
}

// Compares enClass, the class a layer got from its config row, and not enResolutionType, the class
// that was asked for.
bool HoldsSizeOfClass(const SvcRawResolutionTable &table, uint16_t width, uint16_t height, uint32_t cls)
{
    for (uint32_t i = 0; i < std::min(table.uiTableNum, kSvcLayersMax); ++i) {
        const SvcRawResolutionRow &row = table.astRows[i];
        if (row.usWidth == width && row.usHeight == height && row.enClass == cls) {
            return true;
        }
    }
    return false;
}

// A row that arrives when the table is full is dropped without notice, so the order in which
// callers append decides which layers survive.
void Append(SvcRawResolutionTable *table, const SvcRawResolutionRow &row)
{
    if (table->uiTableNum < kSvcLayersMax) {
        table->astRows[table->uiTableNum++] = row;
    }
}

// A limit of 0 stands for no limit, so it has to be tested before the comparison.
bool WithinWidth(uint32_t width, uint32_t limit)
{
    return limit == 0 || width <= limit;
}

}  // namespace

// params_ is built from the constructor argument and not from codec_, so it does not depend on the
// order in which the members are declared.
CRTCSvcStrategyUp::CRTCSvcStrategyUp(const StrategyCodecQueries &codec)
    : codec_(codec), params_(codec.H265TableVariant())
{
}

// There is one callback slot: a later registration replaces the earlier one, and registering
// nullptr turns Raise into a no-op.
void CRTCSvcStrategyUp::RegisterCallBack(void *user, StrategyCallBack callBack)
{
    cbUser_ = user;
    callBack_ = callBack;
}

void CRTCSvcStrategyUp::Raise(uint32_t type, uint32_t value, uint32_t value2, void *data)
{
    if (callBack_ == nullptr) {
        return;
    }
    // The parameter block lives on this stack frame, so the callback must not keep the pointer
    // after it returns. Its result is ignored.
    StrategyCbParam param{value, value2, data};
    (void)callBack_(cbUser_, type, &param);
}

// Returns a copy, which each stage takes once at its start so that all its rows are judged by the
// same frame type and bandwidth. The copy starts out value-initialised because the result of the
// getter is not checked.
StrategyParamInfo CRTCSvcStrategyUp::StoredParams() const
{
    StrategyParamInfo info{};
    (void)params_.StrategyParamsGetParams(&info);
    return info;
}

// Picks the table from resolutionTableType_. Type 0 gives the H264 table, or its hardware variant
// when the query returns 1 and reports hardware. Type 1 gives the H265 table only when an H265
// encoder is available and is in hardware; otherwise it falls back to the plain H264 table, as
// does any other type.
const SvcResolutionConfigRow *CRTCSvcStrategyUp::SvcStrategyGetResolutionDataRateTable(uint32_t *rowCount,
                                                                                       uint32_t *tableType)
{
    uint32_t type = kSvcTableH264;
    if (resolutionTableType_ == 0) {
        bool hardware = false;
        if (codec_.QueryHardwareEncoder(kSvcProtocolH264, &hardware) == 1 && hardware) {
            type = kSvcTableH264Hw;
        }
    } else if (resolutionTableType_ == 1) {
        bool hardware = false;
        if (codec_.IsH265EncoderAvailable() && codec_.QueryHardwareEncoder(kSvcProtocolH265, &hardware) == 1 &&
            hardware) {
            type = kSvcTableH265;
        }
    }
    // The reference starts with no rows and a count of 0, which StageTable treats as a missing
    // table if the lookup fills nothing in.
    SvcResolutionTableRef ref{type, 0, nullptr};
    (void)params_.StrategyParamsGetSvcResolutionTable(&ref);
    if (rowCount != nullptr) {
        *rowCount = ref.uiRowCount;
    }
    if (tableType != nullptr) {
        *tableType = type;
    }
    return ref.pstRows;
}

// Looks up the table for a given protocol by setting resolutionTableType_ for the length of one
// call. A return of 0 means that the arguments were accepted; it does not report on the lookup, so
// callers have to check the rows pointer themselves.
uint32_t CRTCSvcStrategyUp::SvcStrategyGetDatarateTable(uint32_t protocol, uint32_t *rowCount, uint32_t *tableType,
                                                        const SvcResolutionConfigRow **rows)
{
    if (rowCount == nullptr || tableType == nullptr || rows == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "pstDatarateTbl is null");
        return 1;
    }
    if (protocol != kSvcProtocolH264 && protocol != kSvcProtocolH265) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "Unexpected video protocol type");
        return 1;
    }
    // The member also steers the layer stages through StageTable, so it must be put back before
    // returning. No early return may be added between here and the restore.
    const uint32_t saved = resolutionTableType_;
    resolutionTableType_ = protocol == kSvcProtocolH265 ? 1 : 0;
    *rows = SvcStrategyGetResolutionDataRateTable(rowCount, tableType);
    resolutionTableType_ = saved;
    return 0;
}

// Each config row holds a separate minimum and maximum rate for each P frame type. The stages must
// use the same frame type for both ends, or the range would mix two columns.
uint16_t CRTCSvcStrategyUp::SvcStrategyGetMaxOrMinDataRateByFrameType(uint32_t pFrameType,
                                                                      const SvcResolutionConfigRow &row, bool maximum)
{
    switch (pFrameType) {
        case kPFrameSingle:
            return maximum ? row.usSinglePMax : row.usSinglePMin;
        case kPFrameBigLittle:
            return maximum ? row.usBigLittlePMax : row.usBigLittlePMin;
        case kPFrameRef:
            return maximum ? row.usRefPMax : row.usRefPMin;
        default:
            MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "invalid frame type:%d", static_cast<int>(pFrameType));
            return 0;
    }
}

uint32_t CRTCSvcStrategyUp::SvcStrategyGetLimitMaxSendResolution()
{
    // The camera-capability handler stores nothing, no device limit is
    // configured and the CPU adapter keeps no level table, so every source
    // is 0 (no limit) until one of them is built.
    const uint32_t cameraWidth = 0;
    const uint32_t deviceLimit = 0;
    const uint32_t cpuLevelWidth = 0;
    uint32_t limit = 0;
    // Takes the smallest non-zero width. Zero sources are skipped, as they would otherwise win as
    // the smallest: 1280, 0 and 640 would give 640.
    for (uint32_t width : {cameraWidth, deviceLimit, cpuLevelWidth}) {
        if (width != 0 && (limit == 0 || width < limit)) {
            limit = width;
        }
    }
    maxSendWidth_ = limit;
    MEDIA_LOGI(MEDIA_MODULE_STRATEGY, "MaxSendResolutionWidth %d!", static_cast<int>(limit));
    return limit;
}

// Merges a request with a config row. Size, class, frame rate and bandwidth come from the config
// row, while protocol, SSRC, stream id, LTRF flag and requested class stay with the request. The
// bandwidth is the row's maximum, so callers that have a tighter figure must lower it afterwards.
void CRTCSvcStrategyUp::SvcStrategyConvertConfigTableRowToRawTableRow(uint32_t pFrameType,
                                                                      const SvcRawResolutionRow *src,
                                                                      const SvcResolutionConfigRow *tableRow,
                                                                      SvcRawResolutionRow *dest)
{
    if (src == nullptr || dest == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "pstSrcRow(%u) or PstDestRow(%u) is null", src == nullptr ? 0U : 1U,
                   dest == nullptr ? 0U : 1U);
        return;
    }
    // Without a config row the request is passed on unchanged, including its own bandwidth.
    if (tableRow == nullptr) {
        *dest = *src;
        return;
    }
    dest->enClass = tableRow->enClass;
    dest->enProtocolType = src->enProtocolType;
    dest->uiSsrc = src->uiSsrc;
    dest->usBandwidth = SvcStrategyGetMaxOrMinDataRateByFrameType(pFrameType, *tableRow, true);
    dest->usFrameRate = tableRow->usMaxFrameRate;
    dest->usHeight = tableRow->usHeight;
    dest->usWidth = tableRow->usWidth;
    // The requested class is kept beside the granted enClass because later stages still match
    // config rows against it.
    dest->enResolutionType = src->enResolutionType;
    dest->ulStreamId = src->ulStreamId;
    dest->bEnableLtrf = src->bEnableLtrf;
}

// Turns portrait rows into landscape, so that width is the longer side wherever sizes are
// compared: 360x640 becomes 640x360. Square rows stay as they are.
void CRTCSvcStrategyUp::NormaliseOrientation(SvcRawResolutionTable *table)
{
    for (uint32_t i = 0; i < std::min(table->uiTableNum, kSvcLayersMax); ++i) {
        SvcRawResolutionRow &row = table->astRows[i];
        if (row.usWidth < row.usHeight) {
            std::swap(row.usWidth, row.usHeight);
        }
    }
}

// Fetches the current table for one stage and limits its row count. rowCount must not be null, as
// it is read here. On a null result the calling stages return at once and leave their output table
// as it was.
const SvcResolutionConfigRow *CRTCSvcStrategyUp::StageTable(uint32_t *rowCount)
{
    const SvcResolutionConfigRow *rows = SvcStrategyGetResolutionDataRateTable(rowCount, nullptr);
    if (rows == nullptr || *rowCount == 0) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "svc resolution config table is not set!");
        return nullptr;
    }
    *rowCount = std::min(*rowCount, kSvcConfigRowsMax);
    return rows;
}

// Serves the requests that state a bandwidth. Each gets the first config row whose minimum rate it
// can pay and whose width is within the limit; the requested size is not looked at. With rows of
// 1500-3000 and 800-1400, a request for 1450 misses the first, takes the second and gets a
// bandwidth of 1400. A request that fits no row gets no layer.
void CRTCSvcStrategyUp::SvcStrategyGetResolutionTableByBandwidth(const SvcRawResolutionTable &request,
                                                                SvcRawResolutionTable *out)
{
    const StrategyParamInfo params = StoredParams();
    uint32_t rowCount = 0;
    const SvcResolutionConfigRow *rows = StageTable(&rowCount);
    if (rows == nullptr) {
        return;
    }
    const uint32_t limit = SvcStrategyGetLimitMaxSendResolution();
    // Emptied only once a table has been found, so a missing table leaves the caller's earlier
    // content in place.
    out->uiTableNum = 0;
    for (uint32_t i = 0; i < std::min(request.uiTableNum, kSvcLayersMax); ++i) {
        const SvcRawResolutionRow &r = request.astRows[i];
        // Requests without a bandwidth are chosen by size in
        // SvcStrategyGetCombinedResolutionTable, which skips the others in turn, so no request is
        // served by both.
        if (r.usBandwidth == 0) {
            continue;
        }
        for (uint32_t k = 0; k < rowCount; ++k) {
            const SvcResolutionConfigRow &t = rows[k];
            if (SvcStrategyGetMaxOrMinDataRateByFrameType(params.uiPFrameType, t, false) <= r.usBandwidth &&
                WithinWidth(t.usWidth, limit)) {
                SvcRawResolutionRow layer{};
                SvcStrategyConvertConfigTableRowToRawTableRow(params.uiPFrameType, &r, &t, &layer);
                layer.usBandwidth = std::min<uint16_t>(
                    r.usBandwidth, SvcStrategyGetMaxOrMinDataRateByFrameType(params.uiPFrameType, t, true));
                Append(out, layer);
                // The first fit ends the search, so the order of the config rows sets which size
                // is preferred.
                break;
            }
        }
    }
}

// Serves the requests without a bandwidth by size, then adds the layers already in inOut behind
// them. The result is two runs, each sorted by height, and not one sorted table;
// SvcStrategyGetDestResolutionTable therefore searches for its lowest row and sorts again at the
// end.
void CRTCSvcStrategyUp::SvcStrategyGetCombinedResolutionTable(const SvcRawResolutionTable &request,
                                                             SvcRawResolutionTable *inOut)
{
    const StrategyParamInfo params = StoredParams();
    uint32_t rowCount = 0;
    const SvcResolutionConfigRow *rows = StageTable(&rowCount);
    if (rows == nullptr) {
        return;
    }
    const uint32_t limit = SvcStrategyGetLimitMaxSendResolution();
    const bool fixedClasses = bEncAdjustRes_ == 1;
    SvcRawResolutionTable combined{};
    for (uint32_t i = 0; i < std::min(request.uiTableNum, kSvcLayersMax); ++i) {
        const SvcRawResolutionRow &r = request.astRows[i];
        if (r.usBandwidth != 0) {
            continue;
        }
        for (uint32_t k = 0; k < rowCount; ++k) {
            const SvcResolutionConfigRow &t = rows[k];
            if (t.usWidth > r.usWidth || !WithinWidth(t.usWidth, limit)) {
                continue;
            }
            // Reached when the exact size was not usable. If 1280x720 and 640x360 are requested
            // and the width limit is 640, the larger request arrives at the 640x360 row and stops,
            // since the other request brings that layer itself.
            if (t.usWidth < r.usWidth && HoldsSize(request, t.usWidth, t.usHeight)) {
                break;  // a smaller size of its own is requested: no layer for r
            }
            // A row of the wrong class is passed over and the search goes on downwards. The size
            // check above comes first, so it ends the search whatever the class of the row.
            if (fixedClasses && r.enResolutionType != kSvcAnyClass && r.enResolutionType != t.enClass) {
                continue;
            }
            // One layer per size is enough, except with fixed classes, where the same size may
            // appear once for each requested class.
            bool add = !HoldsSize(combined, t.usWidth, t.usHeight);
            if (!add && fixedClasses && r.enResolutionType != kSvcAnyClass) {
                add = !HoldsSizeOfClass(combined, t.usWidth, t.usHeight, r.enResolutionType);
            }
            if (add) {
                SvcRawResolutionRow layer{};
                SvcStrategyConvertConfigTableRowToRawTableRow(params.uiPFrameType, &r, &t, &layer);
                Append(&combined, layer);
            }
            // Also reached when the size was already held. A second request for 640x360 thus ends
            // here instead of sliding down to the next smaller row.
            break;
        }
    }
    SortByHeight(&combined);
    SortByHeight(inOut);
    // Has to follow the height sort, which brings rows of equal height next to each other.
    if (fixedClasses) {
        SortEqualHeightsByClass(&combined);
    }
    // Added last, so when the table fills up the layers from inOut are the ones that fall out,
    // lowest first.
    for (uint32_t i = 0; i < std::min(inOut->uiTableNum, kSvcLayersMax); ++i) {
        Append(&combined, inOut->astRows[i]);
    }
    *inOut = combined;
}

// Reduces the layers to at most one per class. The lowest layer is placed first, then each
// remaining one is added, dropped or moved to a lower class. The class stays unique because a row
// is appended only when no row in dest has its class.
void CRTCSvcStrategyUp::SvcStrategyGetDestResolutionTable(SvcRawResolutionTable *inOut)
{
    const StrategyParamInfo params = StoredParams();
    uint32_t rowCount = 0;
    const SvcResolutionConfigRow *rows = StageTable(&rowCount);
    if (rows == nullptr) {
        return;
    }
    const bool fixedClasses = bEncAdjustRes_ == 1;
    const uint32_t n = std::min(inOut->uiTableNum, kSvcLayersMax);
    SvcRawResolutionTable dest{};
    if (n != 0) {
        uint32_t lowest = 0;
        for (uint32_t i = 1; i < n; ++i) {
            // The strict comparison keeps the first of several equally low rows.
            if (inOut->astRows[i].usHeight < inOut->astRows[lowest].usHeight) {
                lowest = i;
            }
        }
        const SvcRawResolutionRow &seed = inOut->astRows[lowest];
        for (uint32_t k = 0; k < rowCount; ++k) {
            const SvcResolutionConfigRow &t = rows[k];
            if (t.usHeight <= seed.usHeight &&
                (!fixedClasses || seed.enResolutionType == kSvcAnyClass || seed.enResolutionType == t.enClass)) {
                SvcRawResolutionRow layer{};
                SvcStrategyConvertConfigTableRowToRawTableRow(params.uiPFrameType, &seed, &t, &layer);
                // The layer keeps the bandwidth it came with, not the maximum of the config row.
                layer.usBandwidth = seed.usBandwidth;
                Append(&dest, layer);
                break;
            }
        }
    }
    // The lowest row is visited again here. If its class was kept, its SSRC is found in dest and
    // it is dropped, so it is not counted twice.
    for (uint32_t i = 0; i < n; ++i) {
        const SvcRawResolutionRow &r = inOut->astRows[i];
        int32_t sameClass = -1;
        bool sameClassCovers = false;
        bool sameSsrc = false;
        for (uint32_t d = 0; d < dest.uiTableNum; ++d) {
            if (dest.astRows[d].enClass == r.enClass) {
                if (sameClass < 0) {
                    sameClass = static_cast<int32_t>(d);
                }
                sameClassCovers = sameClassCovers || dest.astRows[d].usHeight >= r.usHeight;
            }
            // Looks at all rows of dest, not just those of the same class, but the result matters
            // only when the class is already taken.
            sameSsrc = sameSsrc || dest.astRows[d].uiSsrc == r.uiSsrc;
        }
        if (sameClass < 0) {
            Append(&dest, r);
            continue;
        }
        // The layer is given up when the row holding its class is lower than it, when its SSRC
        // already has a row, or when it is class 0, which has no class below.
        if (!sameClassCovers || sameSsrc || r.enClass == 0) {
            continue;  // dropped
        }
        // A second layer of an occupied class moves one class down.
        for (uint32_t k = 0; k < rowCount; ++k) {
            // Takes the first config row of a lower class. From class 3, with rows ordered 3, 2,
            // 1, the layer lands on class 2.
            const SvcResolutionConfigRow &t = rows[k];
            if (t.enClass >= r.enClass) {
                continue;
            }
            bool merged = false;
            for (uint32_t d = 0; d < dest.uiTableNum; ++d) {
                if (dest.astRows[d].enClass == t.enClass) {
                    // The lower class is taken as well, so the two share one row at the smaller
                    // rate: 500 and 300 leave 300.
                    dest.astRows[d].usBandwidth = std::min(dest.astRows[d].usBandwidth, r.usBandwidth);
                    merged = true;
                    break;
                }
            }
            if (!merged) {
                SvcRawResolutionRow layer{};
                SvcStrategyConvertConfigTableRowToRawTableRow(params.uiPFrameType, &r, &t, &layer);
                layer.usBandwidth = std::min<uint16_t>(
                    SvcStrategyGetMaxOrMinDataRateByFrameType(params.uiPFrameType, t, true), r.usBandwidth);
                Append(&dest, layer);
            }
            break;
        }
    }
    // Layers were added in order of arrival. The next stages rely on falling height: one stops at
    // the first narrower row, the other reads the following row as its lower bound.
    SortByHeight(&dest);
    *inOut = dest;
}

// Caps the layers at the size the negotiated bandwidth allows. The leading rows at least as wide
// as the cap are merged into one: with a cap of 640 wide and layers of 1280, 960 and 320, the 960
// row is rewritten to 640, the 1280 row goes, and 640 and 320 remain.
void CRTCSvcStrategyUp::SvcStrategyAdjustChoicedResolutionByBandwidth(SvcRawResolutionTable *inOut)
{
    const StrategyParamInfo params = StoredParams();
    MEDIA_LOGI(MEDIA_MODULE_STRATEGY,
               "limit max encoder reolution by nego encode bandwidth(%u), PFrameType(%d, 0:single P, 1: "
               "big_little_P, 2:Ref_P)",
               params.uiEncodeBandwidth, static_cast<int>(params.uiPFrameType));
    // Zero means that no bandwidth is known, so the layers are not capped.
    if (params.uiEncodeBandwidth == 0) {
        MEDIA_LOGI(MEDIA_MODULE_STRATEGY, "video bandwidth is 0");
        return;
    }
    uint32_t rowCount = 0;
    const SvcResolutionConfigRow *rows = StageTable(&rowCount);
    if (rows == nullptr) {
        return;
    }
    const SvcResolutionConfigRow *cap = nullptr;
    for (uint32_t k = 0; k < rowCount; ++k) {
        // The first row that fits becomes the cap, so the order of the table matters here too.
        if (rows[k].usMinChannelBandwidth <= params.uiEncodeBandwidth) {
            cap = &rows[k];
            break;
        }
    }
    if (cap == nullptr) {
        // No row fits the bandwidth: there is no size to cap the layers at.
        MEDIA_LOGW(MEDIA_MODULE_STRATEGY, "no row fits encode bandwidth(%u)", params.uiEncodeBandwidth);
        return;
    }
    const bool fixedClasses = bEncAdjustRes_ == 1;
    const uint32_t n = std::min(inOut->uiTableNum, kSvcLayersMax);
    uint32_t p = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const SvcRawResolutionRow &row = inOut->astRows[i];
        if (row.usWidth < cap->usWidth) {
            break;
        }
        // With fixed classes two layers of the cap's width may stand side by side. Counting stops
        // at the second, so for 1280, 640, 640 only the first two rows are merged and the last 640
        // stays.
        if (fixedClasses && i > 0 && row.usWidth == cap->usWidth && inOut->astRows[i - 1].usWidth == cap->usWidth) {
            break;
        }
        ++p;
    }
    if (p == 0 || p >= kSvcLayersMax) {
        return;
    }
    const SvcRawResolutionRow &first = inOut->astRows[0];
    // A lone layer gets 0 here, so it counts as having no neighbour of equal width.
    const uint16_t secondWidth = n > 1 ? inOut->astRows[1].usWidth : 0;
    // A single layer that already has the cap's width and was asked for by class keeps its own
    // class and rates.
    if (fixedClasses && first.enResolutionType != kSvcAnyClass && first.usWidth == cap->usWidth &&
        secondWidth != first.usWidth) {
        return;
    }
    // The last of the wide rows is reused, so the merged layer carries that row's SSRC, stream id,
    // protocol and requested class. It must be changed before the copy below, which starts from
    // it.
    SvcRawResolutionRow &top = inOut->astRows[p - 1];
    top.usWidth = cap->usWidth;
    top.usHeight = cap->usHeight;
    // This is the config row's maximum and may exceed the encode bandwidth;
    // SvcStrategyGetMediaSvcResolutionTable applies that limit later.
    top.usBandwidth = SvcStrategyGetMaxOrMinDataRateByFrameType(params.uiPFrameType, *cap, true);
    top.usFrameRate = cap->usMaxFrameRate;
    top.enClass = cap->enClass;
    SvcRawResolutionTable capped{};
    for (uint32_t i = p - 1; i < n; ++i) {
        Append(&capped, inOut->astRows[i]);
    }
    *inOut = capped;
}

// Changes only the protocol of layers exactly 90 high, and only while watchProtocolType_ is
// kWatchAllH265. Size, class and rates stay as chosen.
void CRTCSvcStrategyUp::SvcStrategyResolution90PProtocolH265ToH264(SvcRawResolutionTable *inOut)
{
    MEDIA_LOGI(MEDIA_MODULE_STRATEGY, "Resolution90PProtocolH265ToH264 begin, svc-recv-watch-protocol-type[%u]",
               watchProtocolType_);
    if (inOut == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "pstDestSvcResolutionTable is null!");
        return;
    }
    if (watchProtocolType_ != kWatchAllH265) {
        return;
    }
    for (uint32_t i = 0; i < std::min(inOut->uiTableNum, kSvcLayersMax); ++i) {
        SvcRawResolutionRow &row = inOut->astRows[i];
        if (row.enProtocolType == kSvcProtocolH265 && row.usHeight == 90) {
            row.enProtocolType = kSvcProtocolH264;
            MEDIA_LOGI(MEDIA_MODULE_STRATEGY, "H265 90P convert to H264 90P !");
        }
    }
}

// Turns each chosen layer into a set holding its own values and the list of config sizes it may
// use. The layers must be sorted by falling height, because each list ends above the height of the
// next layer. If there is no config table, media is left untouched.
void CRTCSvcStrategyUp::SvcStrategyGetMediaSvcResolutionTable(const SvcRawResolutionTable &chosen,
                                                             MediaSvcResolutionTable *media)
{
    const StrategyParamInfo params = StoredParams();
    uint32_t rowCount = 0;
    const SvcResolutionConfigRow *rows = SvcStrategyGetResolutionDataRateTable(&rowCount, nullptr);
    if (rows == nullptr || rowCount == 0) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "pstResolutionDataRateTable is null");
        return;
    }
    rowCount = std::min(rowCount, kSvcConfigRowsMax);
    const uint32_t encode = params.uiEncodeBandwidth;
    // An encode bandwidth of 0 means no cap. The cast loses nothing, as it is reached only when
    // encode is below a 16-bit rate.
    auto capped = [encode](uint16_t rate) {
        return encode != 0 && rate > encode ? static_cast<uint16_t>(encode) : rate;
    };
    const bool fixedClasses = bEncAdjustRes_ == 1;
    const uint32_t n = std::min(chosen.uiTableNum, kSvcLayersMax);
    media->uiLayerNum = n;
    for (uint32_t i = 0; i < n; ++i) {
        const SvcRawResolutionRow &row = chosen.astRows[i];
        SvcResolutionSet &set = media->astLayers[i];
        // Clears what an earlier call left in this slot; uiTableNum must start at 0 because it is
        // the write index below.
        set = SvcResolutionSet{};
        // The set reports the granted class, not the class the layer was requested with.
        set.enResolutionType = row.enClass;
        set.enProtocolType = row.enProtocolType;
        set.uiSsrc = row.uiSsrc;
        set.usHeight = row.usHeight;
        set.usWidth = row.usWidth;
        set.usFrameRate = row.usFrameRate;
        set.ulStreamId = row.ulStreamId;
        set.bEnableLtrf = row.bEnableLtrf;
        set.usBandwidth = capped(row.usBandwidth);
        // The last layer has nothing below it, so its list is not bounded by a neighbour.
        const uint16_t nextHeight = i + 1 < n ? chosen.astRows[i + 1].usHeight : 0;
        for (uint32_t k = 0; k < rowCount && set.uiTableNum < kSvcLayersMax; ++k) {
            const SvcResolutionConfigRow &t = rows[k];
            bool take = false;
            if (!fixedClasses) {
                // Each layer covers the heights from its own down to just above the next. For
                // layers of 720 and 360, 720 takes 720 and 540, and 360 takes 360 and 180. Heights
                // under 180 are left out, except that a 90 layer takes the 90 and 120 rows.
                take = (t.usHeight <= row.usHeight && t.usHeight > nextHeight && t.usHeight >= 180) ||
                       (row.usHeight == 90 && (t.usHeight == 90 || t.usHeight == 120));
            } else {
                // With fixed classes a layer has one size only: the first row of its height and,
                // if a class was requested, of that class.
                take = t.usHeight == row.usHeight &&
                       (row.enResolutionType == kSvcAnyClass || t.enClass == row.enResolutionType);
            }
            if (!take) {
                continue;
            }
            SvcResolutionRow &entry = set.astTable[set.uiTableNum++];
            entry.usHeight = t.usHeight;
            entry.usWidth = t.usWidth;
            entry.usMinFrameRate = t.usMinFrameRate;
            entry.usMaxFrameRate = t.usMaxFrameRate;
            // Both ends are capped, so the range cannot turn round. With an encode bandwidth of
            // 800, 600-1500 becomes 600-800 and 1000-1500 becomes 800-800.
            entry.usMaxBitRate = capped(SvcStrategyGetMaxOrMinDataRateByFrameType(params.uiPFrameType, t, true));
            entry.usMinBitRate = capped(SvcStrategyGetMaxOrMinDataRateByFrameType(params.uiPFrameType, t, false));
            if (fixedClasses) {
                break;
            }
        }
    }
}
