/* The strategy's parameter store: the negotiated bandwidths, the P-frame
 * type, the send SSRC range and the SVC resolution tables of types 0 to 6.
 * Each table type keeps its own copy of its rows, so configuring one type
 * never changes what another reads. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_STRATEGY_PARAMS_H
#define DODADA_MEDIA_LAYER_MEDIA_STRATEGY_PARAMS_H

#include <stdint.h>

#include "media_layer/strategy/media_strategy_types.h"

/* Defaults of a fresh store. */
constexpr uint32_t kStrategyDefaultBandwidth = 4096;

/* The built-in H.264 table (types 4 and 6) and the three H.265 variants
 * (type 5). */
constexpr uint32_t kSvcH264BuiltinRows = 8;
constexpr uint32_t kSvcH265BuiltinRows = 6;
constexpr uint32_t kSvcH265Variants = 3;
extern const SvcResolutionConfigRow kSvcH264Table[kSvcH264BuiltinRows];
extern const SvcResolutionConfigRow kSvcH265Tables[kSvcH265Variants][kSvcH265BuiltinRows];

class StrategyParams {
public:
    /* h265Variant picks the built-in H.265 table; an unknown variant reads
     * variant 0. */
    explicit StrategyParams(uint32_t h265Variant);

    /* 0, or 1 for a null record. */
    uint32_t StrategyParamsSetParams(const StrategyParamInfo *info);
    /* Fills the record (with 4096 for unset bandwidths and 0xFFFFFFFF for an
     * unset SSRC range end) and the table of the type the record carries;
     * 0, or 1 for a null record. */
    uint32_t StrategyParamsGetParams(StrategyParamInfo *info) const;
    /* Copies a table of at most 12 rows into the store of its type; 0, or 1
     * for a null or empty reference, a type above 6 or too many rows. */
    uint32_t StrategyParamsSetSvcResolutionTable(const SvcResolutionTableRef *table);
    /* Fills row count and rows of the reference's type (types above 6 are
     * left as they are); 0, or 1 for a null reference. */
    uint32_t StrategyParamsGetSvcResolutionTable(SvcResolutionTableRef *table) const;

    StrategyParams(const StrategyParams &) = delete;
    StrategyParams &operator=(const StrategyParams &) = delete;

private:
    StrategyParamInfo params_{};
    SvcResolutionConfigRow rows_[kSvcTableTypes][kSvcConfigRowsMax] = {};
    uint32_t rowCounts_[kSvcTableTypes] = {};
};

#endif
