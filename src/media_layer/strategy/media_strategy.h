/* The strategy of one media session: the only entry points the session
 * calls to have its send layers chosen, its send and receive bandwidths
 * spread, its send bandwidth probed and its parameters kept. Every
 * operation takes the strategy's own lock, and so does the probe's timer
 * tick, so the session's threads and the timer task never act on it at
 * once; callbacks are raised under that lock and their receivers only post
 * work or raise events. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_STRATEGY_H
#define DODADA_MEDIA_LAYER_MEDIA_STRATEGY_H

#include <stdint.h>

#include "media_layer/strategy/media_strategy_down.h"
#include "media_layer/strategy/media_strategy_probe.h"
#include "media_layer/strategy/media_strategy_types.h"
#include "media_layer/strategy/media_strategy_up.h"
#include "media_layer/common/media_utils.h"
#include "media_layer/common/media_video_caps_records.h"

class Strategy {
public:
    /* codec answers the codec configuration's queries and timer runs the
     * probe's ticks (the support runtime's timers unless a test gives its
     * own); both must outlive the strategy. */
    explicit Strategy(const StrategyCodecQueries &codec, StrategyTimer &timer = StrategyRuntimeTimer());
    /* Stops the probe's timer and waits until the timer task let go of it
     * before anything goes. */
    ~Strategy();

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
    /* The windows' distributed bandwidths are written into the list. */
    uint32_t StrategySetAllDownStream(SvcDownStreamList *list);
    uint32_t StrategyUpdateRemoteTmmbr(uint32_t bandwidth);
    uint32_t StrategyUpdateLocalTmmbr(uint32_t bandwidth);
    uint32_t Strategy_RegisterCallBack(void *session, StrategyCallBack callBack);
    uint32_t StrategyDataAction(const StrategyDataShareInfo *info);
    uint32_t StrategyResetParams();

    /* The probe's report of a TMMBR and flow-control bandwidth for the send
     * direction. */
    static void RtcStrategyDetectBandwidth(Strategy *strategy, uint32_t tmmbr, uint32_t flowCtrl);

    uint32_t LastDataAction() const { return lastDataAction_; }
    /* The parts, for tests that drive their stages; take no lock. */
    CRTCSvcStrategyUp &UpForTest() { return up_; }
    SvcStrategyDown &DownForTest() { return down_; }
    CRTCStrategyBandWidthDetect &ProbeForTest() { return probe_; }
    /* Runs one tick of the probe as its timer does (under the lock). */
    void ProbeTickForTest();

private:
    static void DetectCallBack(void *user, uint32_t tmmbr, uint32_t flowCtrl);

    MediaMutex mutex_;
    CRTCStrategyBandWidthDetect probe_;
    SvcStrategyDown down_;
    CRTCSvcStrategyUp up_;
    uint32_t lastDataAction_ = 0;
};

#endif
