/* The strategy of one media session: the only entry points the session
 * calls to have its send layers chosen, its send bandwidth spread and its
 * parameters kept. Every operation takes the strategy's own lock, so the
 * session's threads (and the bandwidth probe's tick) never act on it at
 * once; callbacks are raised under that lock and their receivers only post
 * work or raise events.
 *
 * The receive-side distribution, the send bandwidth probe and the CPU
 * adapter are not in this object yet: the operations that would reach
 * them validate their arguments and change nothing else. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_STRATEGY_H
#define DODADA_MEDIA_LAYER_MEDIA_STRATEGY_H

#include <stdint.h>

#include "media_layer/media_strategy_types.h"
#include "media_layer/media_strategy_up.h"
#include "media_layer/media_utils.h"
#include "media_layer/media_video_caps_records.h"

class Strategy {
public:
    /* codec answers the codec configuration's queries; it must outlive the
     * strategy. */
    explicit Strategy(const StrategyCodecQueries &codec);

    Strategy(const Strategy &) = delete;
    Strategy &operator=(const Strategy &) = delete;

    uint32_t StrategySetParams(const StrategyParamInfo *params);
    uint32_t StrategyGetParams(uint32_t protocol, MediaResolutionTbl *table);
    uint32_t StrategyGetDatarateTable(uint32_t protocol, uint32_t *rowCount, uint32_t *tableType,
                                      const SvcResolutionConfigRow **rows);
    uint32_t StrategySetDatarateTable(const SvcResolutionTableRef *table);
    uint32_t StrategyGetStragyType();
    void StrategyUpdateCameraCapability(uint32_t width, uint32_t height, uint32_t frameRate);
    uint32_t StrategyJudgeUpdateSvcUpStream(uint32_t width);
    uint32_t StrategyUpdateSvcUpStream();
    uint32_t StrategySetAllUpStream(const SvcUpStreamRequest *request);
    /* windows: the receive-side window list (its distribution is not built
     * yet); 1 for null, else 0. */
    uint32_t StrategySetAllDownStream(const void *windows);
    uint32_t StrategyUpdateRemoteTmmbr(uint32_t bandwidth);
    uint32_t StrategyUpdateLocalTmmbr(uint32_t bandwidth);
    uint32_t Strategy_RegisterCallBack(void *session, StrategyCallBack callBack);
    uint32_t StrategyDataAction(const StrategyDataShareInfo *info);
    uint32_t StrategyResetParams();

    /* The probe's report of a TMMBR and flow-control bandwidth for the send
     * direction. */
    static void RtcStrategyDetectBandwidth(Strategy *strategy, uint32_t tmmbr, uint32_t flowCtrl);

    uint32_t LastDataAction() const { return lastDataAction_; }
    /* The up strategy, for tests that drive its stages; take no lock. */
    CRTCSvcStrategyUp &UpForTest() { return up_; }

private:
    MediaMutex mutex_;
    CRTCSvcStrategyUp up_;
    uint32_t lastDataAction_ = 0;
};

#endif
