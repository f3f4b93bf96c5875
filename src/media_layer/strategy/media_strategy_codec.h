/* The codec configuration's answers as every session's strategy reads
 * them. Until the codec configuration is connected through
 * MediaStrategySetCodecQueries the answers are those of an empty
 * configuration (before the engine's codec enumeration filled it): no H.265
 * encoder, no hardware encoder, H.265 table variant 0. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_STRATEGY_CODEC_H
#define DODADA_MEDIA_LAYER_MEDIA_STRATEGY_CODEC_H

#include "media_layer/strategy/media_strategy_types.h"

/* Forwards each query to the installed answers; lives for the process. */
const StrategyCodecQueries &MediaStrategyCodec();
/* Installs the answers (null: the empty configuration's). The object must
 * outlive every later query. */
void MediaStrategySetCodecQueries(const StrategyCodecQueries *queries);

#endif
