/* The send half of the strategy: turns the watchers' requests into the
 * layers the camera encoder produces, spreads the send bandwidth over them
 * and answers the watchers. Pure logic: everything it decides leaves
 * through the registered callback. Not locked: its owner (Strategy)
 * serialises every call. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_STRATEGY_UP_H
#define DODADA_MEDIA_LAYER_MEDIA_STRATEGY_UP_H

#include <stdint.h>

#include "media_layer/strategy/media_strategy_cpu.h"
#include "media_layer/strategy/media_strategy_params.h"
#include "media_layer/strategy/media_strategy_types.h"

/* Watch protocol types: which codecs the chosen layers use. */
enum : uint32_t { kWatchAllH264 = 0, kWatchAllH265 = 1, kWatchHybrid = 2 };

/* Below this encode bandwidth every choice spreads it over the layers. */
constexpr uint32_t kSvcSpreadBandwidthBelow = 4032;

/* Three inputs meet here: the stored parameters, the watchers' requests and the remote TMMBR.
   rawChosen_ holds the layers in force with their rates. A TMMBR enters through
   SvcStrategyRecvRemoteTmmbrProcess, is spread over those layers by
   SvcStrategyUpdateResolutionBandwidth and leaves as callback type 1. */
class CRTCSvcStrategyUp {
public:
    /* codec is held by reference, so it must outlive this object. */
    explicit CRTCSvcStrategyUp(const StrategyCodecQueries &codec);

    CRTCSvcStrategyUp(const CRTCSvcStrategyUp &) = delete;
    CRTCSvcStrategyUp &operator=(const CRTCSvcStrategyUp &) = delete;

    /* Gives direct access to the stored parameters; a change made through it does not by itself
       spread the bandwidth again. */
    StrategyParams &Params() { return params_; }
    void RegisterCallBack(void *user, StrategyCallBack callBack);

    /* Tables and rows. */
    const SvcResolutionConfigRow *SvcStrategyGetResolutionDataRateTable(uint32_t *rowCount, uint32_t *tableType);
    uint32_t SvcStrategyGetDatarateTable(uint32_t protocol, uint32_t *rowCount, uint32_t *tableType,
                                         const SvcResolutionConfigRow **rows);
    static uint16_t SvcStrategyGetMaxOrMinDataRateByFrameType(uint32_t pFrameType, const SvcResolutionConfigRow &row,
                                                              bool maximum);
    uint32_t SvcStrategyGetLimitMaxSendResolution();
    static void SvcStrategyConvertConfigTableRowToRawTableRow(uint32_t pFrameType, const SvcRawResolutionRow *src,
                                                              const SvcResolutionConfigRow *tableRow,
                                                              SvcRawResolutionRow *dest);
    static void NormaliseOrientation(SvcRawResolutionTable *table);

    /* The stages of the layer choice, in the order they run. */
    void SvcStrategyGetResolutionTableByBandwidth(const SvcRawResolutionTable &request, SvcRawResolutionTable *out);
    void SvcStrategyGetCombinedResolutionTable(const SvcRawResolutionTable &request, SvcRawResolutionTable *inOut);
    void SvcStrategyGetDestResolutionTable(SvcRawResolutionTable *inOut);
    void SvcStrategyAdjustChoicedResolutionByBandwidth(SvcRawResolutionTable *inOut);
    void SvcStrategyResolution90PProtocolH265ToH264(SvcRawResolutionTable *inOut);
    void SvcStrategyGetMediaSvcResolutionTable(const SvcRawResolutionTable &chosen, MediaSvcResolutionTable *media);

    /* Watch requests and the response. */
    uint32_t SvcStrategySetAllSvcUpStream(const SvcUpStreamRequest *request);
    uint32_t SvcStrategyPrescreenAllSvcUpStream(SvcUpStreamRequest *request);
    uint32_t SvcStrategyIsSetRepeatUpStream(const SvcUpStreamRequest &request) const;
    void SvcStrategyIsSetBandwidthFormLast(SvcRawResolutionTable *table) const;
    uint32_t SvcStrategyUpdataSvcUpStream(SvcUpStreamRequest *request, bool save);
    uint32_t SvcStrategyOnChosingResolutionReq(SvcRawResolutionTable *request, SvcRawResolutionTable *chosen,
                                               MediaSvcResolutionTable *media);
    void SvcStrategyRspUpStream(const char *seqNo, const SvcRawResolutionTable &table, uint32_t limit);
    uint32_t SvcStrategyJudgeSvcUpStream(uint32_t width);
    uint32_t SvcStrategyUpdateUpStreamByCapability();
    void SvcStrategyUpdateCameraCapability(uint32_t width, uint32_t height, uint32_t frameRate);

    /* Layer bandwidths and remote TMMBR. */
    void SvcStrategyLookupDataRate(ResolutionBwEntry *entry);
    /* First step of the default split. rows must run from the largest layer to the smallest,
       because bandwidth is handed out from the end. set needs room for count entries and should
       come in zeroed. */
    void SvcStrategyGetInitialResolutionBandwidth(uint32_t bandwidth, const SvcRawResolutionRow *rows, uint32_t count,
                                                  ResolutionBwEntry *set);
    /* Second step: relies on the smaller layers still standing at their maximum as the first step
       left them, so it must directly follow it. */
    static void SvcStrategyAdjustInitialResolutionBandwidth(uint32_t count, ResolutionBwEntry *set);
    /* Last step: hands out what the earlier steps left over, to the layers that are switched on. */
    static void SvcStrategyReassignRemainBandwidth(uint32_t bandwidth, uint32_t count, ResolutionBwEntry *set);
    /* Replaces the three steps above when bEncAdjustRes_ is 1. */
    static void SvcStrategyAssignBandwidthForDisAdjRes(uint32_t bandwidth, uint32_t count, ResolutionBwEntry *set);
    void SvcStrategyGetInitialBandwidthForStream(const SvcRawResolutionTable &table, ResolutionBwEntry *set);
    /* Returns 1 when it has filled set, and 0 when the caller has to use the default split
       instead. */
    uint32_t SvcStrategyJudgeHybridProtocolUpdateResolutionBandwidth(uint32_t bandwidth,
                                                                     const SvcRawResolutionTable *table,
                                                                     ResolutionBwEntry *set);
    /* Needs a non-null table. Writes the new rates into its rows and, matched by SSRC, into
       rawChosen_; sendTmmbn is passed on as the callback's second value. */
    void SvcStrategyUpdateResolutionBandwidth(uint32_t bandwidth, uint32_t flowCtrl, uint32_t sendTmmbn,
                                              SvcRawResolutionTable *table);
    void SvcStrategySetResolutionBandwidth(SvcRawResolutionTable *table);
    void SvcStrategyRecvRemoteTmmbrProcess(uint32_t tmmbr, uint32_t flowCtrl);
    /* Returns 0 with the sum written, or 1 with *sum untouched when no layer is chosen. */
    uint32_t GetSumOfMinDataRateOfAllUpStreams(uint32_t *sum);
    void SvcStrategyUpdateSendBandwidth(uint32_t tmmbr, uint32_t flowCtrl);
    void SvcStrategyResetParams();

    /* The CPU adapter: started and stopped with the local share. */
    uint32_t SvcStrategyCPUStart();
    uint32_t SvcStrategyCPUStop();
    void SvcStrategySetCpuAapterShareParams(uint32_t enable, const StrategyDataShareInfo *share);
    /* The adapter's entry; no measurement calls it. */
    static uint32_t SvcStrategyCpuOperation(void *user, uint32_t item, uint32_t level);
    const CpuAdapterStrategy &CpuAdapter() const { return cpu_; }

    /* State, for the owner and tests. */
    uint32_t EncAdjustRes() const { return bEncAdjustRes_; }
    /* 0 stands for no TMMBR. With bEncAdjustRes_ at 1 this may be higher than what the peer sent,
       since it is lifted to the sum of the layers' minimum rates. */
    uint32_t RemoteTmmbr() const { return remoteTmmbr_; }
    uint32_t FlowCtrlBandwidth() const { return flowCtrlBandwidth_; }
    uint32_t WatchProtocolType() const { return watchProtocolType_; }
    uint32_t ResolutionTableType() const { return resolutionTableType_; }
    /* Refers to the live table, whose rates change with the next distribution; take a copy to
       compare before and after. */
    const SvcRawResolutionTable &RawChosenTable() const { return rawChosen_; }
    const SvcRawResolutionTable &LastRequest() const { return lastRequest_; }
    /* The three setters only write the field: no bandwidth is spread and no callback is raised. */
    void SetEncAdjustResForTest(uint32_t value) { bEncAdjustRes_ = value; }
    void SetWatchProtocolTypeForTest(uint32_t value) { watchProtocolType_ = value; }
    void SetRawChosenTableForTest(const SvcRawResolutionTable &table) { rawChosen_ = table; }

private:
    /* The saved data-rate lists of the last media table: per layer the
     * (height, width) of each entry. */
    struct SavedDataRateLists {
        uint32_t layerNum;
        uint32_t entryNum[kSvcLayersMax];
        uint16_t height[kSvcLayersMax][kSvcLayersMax];
        uint16_t width[kSvcLayersMax][kSvcLayersMax];
    };

    void Raise(uint32_t type, uint32_t value, uint32_t value2, void *data);
    StrategyParamInfo StoredParams() const;
    const SvcResolutionConfigRow *StageTable(uint32_t *rowCount);
    bool DataRateListsChanged(const MediaSvcResolutionTable &media) const;
    void SaveDataRateLists(const MediaSvcResolutionTable &media);
    /* Clears set, fills it again and returns how many layers got a rate. The hybrid split calls it
       repeatedly with different bandwidths to compare that count. */
    uint32_t RedistributeH264(uint32_t bandwidth, const SvcRawResolutionRow *rows, uint32_t count,
                              ResolutionBwEntry *set);

    const StrategyCodecQueries &codec_;
    void *cbUser_ = nullptr;
    StrategyCallBack callBack_ = nullptr;
    /* At 1 every layer gets a share in proportion to its maximum rate, and a low TMMBR is lifted
       to the sum of the minimums. Otherwise larger layers may be switched off to serve the smaller
       ones. */
    uint32_t bEncAdjustRes_ = 0;
    /* Kept even while no layer is chosen, so that the next choice can spread it. */
    uint32_t remoteTmmbr_ = 0;
    /* 0 means that no probing value applies; the per-layer flow-control entries then stay 0 as
       well. */
    uint32_t flowCtrlBandwidth_ = 0;
    SavedDataRateLists saved_{};
    /* Updated in place by each distribution. Whether a rate went from zero to non-zero or back
       decides if the watchers are told. */
    SvcRawResolutionTable rawChosen_{};
    /* Only kWatchHybrid enables the separate split for H.265 and H.264 layers. */
    uint32_t watchProtocolType_ = 0;
    /* Set to 1 for a moment while the hybrid split rates its H.265 rows, then restored. */
    uint32_t resolutionTableType_ = 0;
    SvcRawResolutionTable lastRequest_{};
    StrategyParams params_;
    uint32_t lastCaptureWidth_ = 0;
    uint32_t maxSendWidth_ = 0;
    CpuAdapterStrategy cpu_;
};

#endif
