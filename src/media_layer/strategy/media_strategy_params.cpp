// The strategy's parameter store and its built-in SVC resolution tables.
#include "media_layer/strategy/media_strategy_params.h"

#include "media_layer/common/media_log.h"
#include "support/securec.h"

// Columns: class, minimum channel bandwidth, height, width, frame rate
// min/max, then min/max data rate of single P, big_little_P and Ref_P.
const SvcResolutionConfigRow kSvcH264Table[kSvcH264BuiltinRows] = {
    {3, 1856, 720, 1280, 19, 20, 575, 862, 800, 1024, 782, 1274},
    {3, 1216, 540, 960, 19, 20, 471, 750, 468, 918, 671, 1006},
    {2, 960, 360, 640, 19, 20, 220, 370, 256, 640, 310, 501},
    {2, 704, 270, 480, 19, 20, 150, 248, 195, 293, 210, 345},
    {1, 448, 180, 320, 19, 20, 120, 150, 160, 195, 140, 210},
    {0, 64, 90, 160, 10, 15, 64, 90, 64, 90, 64, 90},
    {},
    {},
};

// The variants differ only in the minimum channel bandwidth and the big_little_P rates. The empty
// rows at the end belong to the table and are counted in its size, so a reader of a built-in table
// must expect rows of zeros after the four filled ones.
const SvcResolutionConfigRow kSvcH265Tables[kSvcH265Variants][kSvcH265BuiltinRows] = {
    {
        {3, 1100, 720, 1280, 20, 30, 342, 1024, 786, 1180, 1005, 1510},
        {3, 800, 540, 960, 20, 30, 240, 720, 543, 815, 700, 1155},
        {2, 600, 360, 640, 15, 30, 190, 570, 234, 640, 310, 501},
        {1, 200, 180, 320, 8, 20, 105, 210, 93, 234, 140, 210},
        {},
        {},
    },
    {
        {3, 1000, 720, 1280, 20, 30, 342, 1024, 682, 1021, 1005, 1510},
        {3, 700, 540, 960, 20, 30, 240, 720, 480, 720, 700, 1155},
        {2, 500, 360, 640, 15, 30, 190, 570, 210, 570, 310, 501},
        {1, 200, 180, 320, 8, 20, 105, 210, 84, 210, 140, 210},
        {},
        {},
    },
    {
        {3, 700, 720, 1280, 20, 30, 342, 1024, 513, 771, 1005, 1510},
        {3, 600, 540, 960, 20, 30, 240, 720, 400, 600, 700, 1155},
        {2, 500, 360, 640, 15, 30, 190, 570, 140, 498, 310, 501},
        {1, 150, 180, 320, 8, 20, 105, 210, 64, 140, 140, 210},
        {},
        {},
    },
};

// Gives a fresh store usable values before anything is configured. The SSRC range stays 0 to 0
// here, and a read reports its end as 0xFFFFFFFF.
StrategyParams::StrategyParams(uint32_t h265Variant)
{
    params_.uiEncodeBandwidth = kStrategyDefaultBandwidth;
    params_.uiBweBandwidth = kStrategyDefaultBandwidth;
    params_.uiStrategyType = 0;
    params_.uiPFrameType = kPFrameBigLittle;
    // Must come before the copy below, which uses the variant as an array index.
    if (h265Variant >= kSvcH265Variants) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "unknown h265 table variant %u, use 0", h265Variant);
        h265Variant = 0;
    }
    // Types 0 to 3 carry no built-in rows: nothing selects them and they
    // are read only once configured.
    for (uint32_t type : {kSvcTableH264Hw, kSvcTableH264}) {
        for (uint32_t i = 0; i < kSvcH264BuiltinRows; ++i) {
            rows_[type][i] = kSvcH264Table[i];
        }
        rowCounts_[type] = kSvcH264BuiltinRows;
    }
    for (uint32_t i = 0; i < kSvcH265BuiltinRows; ++i) {
        rows_[kSvcTableH265][i] = kSvcH265Tables[h265Variant][i];
    }
    rowCounts_[kSvcTableH265] = kSvcH265BuiltinRows;
}

// Merges a record into the store. A bandwidth of 0 means no change, while the SSRC range and the
// P-frame type are taken over as they are, even when 0. On a fresh store, an encode bandwidth of
// 2048 with a BWE bandwidth of 0 leaves 2048 and 4096. The strategy type of the record is not
// taken over.
uint32_t StrategyParams::StrategyParamsSetParams(const StrategyParamInfo *info)
{
    if (info == nullptr) {
        return 1;
    }
    MEDIA_LOGI(MEDIA_MODULE_STRATEGY,
               "[stragyparams]encode bandwidth:%u, bwe bandwidth:%u, ssrc-start:%u, ssrc-end:%u, frametype:%u",
               info->uiEncodeBandwidth, info->uiBweBandwidth, info->uiSsrcStart, info->uiSsrcEnd,
               info->uiPFrameType);
    if (info->uiEncodeBandwidth != 0) {
        params_.uiEncodeBandwidth = info->uiEncodeBandwidth;
    }
    if (info->uiBweBandwidth != 0) {
        params_.uiBweBandwidth = info->uiBweBandwidth;
    }
    params_.uiSsrcStart = info->uiSsrcStart;
    params_.uiSsrcEnd = info->uiSsrcEnd;
    params_.uiPFrameType = info->uiPFrameType;
    // A record without rows leaves the tables alone. The result of the table call is dropped, so a
    // table refused for its type or size doesn't undo the values stored above, and the call still
    // returns 0.
    if (info->stTable.uiRowCount != 0 && info->stTable.pstRows != nullptr) {
        (void)StrategyParamsSetSvcResolutionTable(&info->stTable);
    }
    return 0;
}

// The table type inside the record is an input: the caller has to set it before the call, as it
// selects the table that is returned. The other fields filled here are outputs.
uint32_t StrategyParams::StrategyParamsGetParams(StrategyParamInfo *info) const
{
    if (info == nullptr) {
        return 1;
    }
    info->uiPFrameType = params_.uiPFrameType;
    info->uiSsrcStart = params_.uiSsrcStart;
    // An end of 0 stands for a range without an upper limit. The replacement is made only in the
    // returned record, and the stored value stays 0.
    info->uiSsrcEnd = params_.uiSsrcEnd == 0 ? 0xFFFFFFFFU : params_.uiSsrcEnd;
    info->uiEncodeBandwidth = params_.uiEncodeBandwidth == 0 ? kStrategyDefaultBandwidth : params_.uiEncodeBandwidth;
    info->uiBweBandwidth = params_.uiBweBandwidth == 0 ? kStrategyDefaultBandwidth : params_.uiBweBandwidth;
    return StrategyParamsGetSvcResolutionTable(&info->stTable);
}

uint32_t StrategyParams::StrategyParamsSetSvcResolutionTable(const SvcResolutionTableRef *table)
{
    if (table == nullptr || table->pstRows == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "param is error!");
        return 1;
    }
    // The type indexes the arrays below and the row count sets the size of the copy, so both are
    // checked before anything is written. A refused table leaves the old one intact.
    if (table->uiTableType >= kSvcTableTypes) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "invalid table type!");
        return 1;
    }
    if (table->uiRowCount > kSvcConfigRowsMax) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "size overflow!");
        return 1;
    }
    const uint32_t type = table->uiTableType;
    const int err = memcpy_s(rows_[type], sizeof(rows_[type]), table->pstRows,
                             sizeof(SvcResolutionConfigRow) * table->uiRowCount);
    if (err != 0) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "memcpy_s failed, err = %d ", err);
    }
    // The count alone tells how much of the array is valid, as rows of a longer earlier table stay
    // behind the new ones. Going from 8 rows to 3 leaves five old rows that the count hides. A
    // count of 0 with a non-null pointer is accepted and makes the type empty.
    rowCounts_[type] = table->uiRowCount;
    MEDIA_LOGI(MEDIA_MODULE_STRATEGY, "Config Svc Resolution table ok, size:%u tblType[%u]", table->uiRowCount,
               type);
    return 0;
}

// Returns a pointer into the store and not a copy. It is valid only as long as the store exists,
// and configuring the same type later changes the rows behind it. Read the row count again after
// such a change.
uint32_t StrategyParams::StrategyParamsGetSvcResolutionTable(SvcResolutionTableRef *table) const
{
    if (table == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "pstCfgTbl is null");
        return 1;
    }
    // For an unknown type the count and the pointer keep what the caller put there, and the result
    // is still 0. The caller should therefore preset them if it can't be sure of the type.
    if (table->uiTableType < kSvcTableTypes) {
        table->uiRowCount = rowCounts_[table->uiTableType];
        // An empty type yields a null pointer, so a reader can test either the pointer or the
        // count. Types 0 to 3 read this way until they are configured.
        table->pstRows = rowCounts_[table->uiTableType] == 0 ? nullptr : rows_[table->uiTableType];
    }
    return 0;
}
