// Send strategy: starting and stopping the CPU adapter with the local share
// and handing it the share's parameters.
#include "media_layer/common/media_log.h"
#include "media_layer/strategy/media_strategy_up.h"

// Switches CPU detection on or off together with the local share.
// SvcStrategySetCpuAapterShareParams starts or stops the adapter and then sends it the share's
// level record; starting also registers SvcStrategyCpuOperation with this object as its context.
uint32_t CRTCSvcStrategyUp::SvcStrategyCPUStart()
{
    (void)cpu_.CpuAdapterStrategyStartCpuDetct();
    if (cpu_.CpuAdapterStrategyRegisterCallBack(this, &SvcStrategyCpuOperation) != 0) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "CpuAdapterStrategyRegisterCallBack fail !");
        return 1;
    }
    MEDIA_LOGI(MEDIA_MODULE_STRATEGY, "SvcStrategyCPUStart OK");
    return 0;
}

uint32_t CRTCSvcStrategyUp::SvcStrategyCPUStop()
{
    (void)cpu_.CpuAdapterStrategyStopCpuDect();
    MEDIA_LOGI(MEDIA_MODULE_STRATEGY, "SvcStrategyCPUStop OK");
    return 0;
}

void CRTCSvcStrategyUp::SvcStrategySetCpuAapterShareParams(uint32_t enable, const StrategyDataShareInfo *share)
{
    // Stopping needs a non-null share too: with null, nothing is started, stopped or sent.
    if (share == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "[CPU]pstShareParams is null");
        return;
    }
    // The switch comes before the parameters and its result is dropped, so the adapter gets its
    // parameters even when the callback registration failed.
    if (enable != 0) {
        (void)SvcStrategyCPUStart();
    } else {
        (void)SvcStrategyCPUStop();
    }
    CpuAdapterParams params{};
    params.bEnable = enable;
    // Only the starting level comes from the share; level1 and level2 are fixed at 1 and 3.
    params.levelbegin = share->usCurrentCpuLevel;
    params.level1 = 1;
    params.level2 = 3;
    const uint32_t ret = cpu_.CpuAdapterStrategySetAdapterParams(kCpuAdapterShare, &params);
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "[CPU]CallCpuAdapterSetSendParams err,IRet:%u", ret);
    }
}

uint32_t CRTCSvcStrategyUp::SvcStrategyCpuOperation(void *, uint32_t item, uint32_t level)
{
    // No CPU-load measurement runs, so nothing calls this; a call would
    // change nothing.
    MEDIA_LOGI(MEDIA_MODULE_STRATEGY, "[CPU]operation item:%u level:%u ignored", item, level);
    return 0;
}
