// The CPU adapter of the send strategy (see media_strategy_cpu.h).
#include "media_layer/strategy/media_strategy_cpu.h"

#include "media_layer/common/media_log.h"

CpuAdapterStrategy::~CpuAdapterStrategy()
{
    (void)CpuAdapterStrategyStopCpuDect();
}

uint32_t CpuAdapterStrategy::CpuAdapterStrategyStartCpuDetct()
{
    return 0;
}

uint32_t CpuAdapterStrategy::CpuAdapterStrategyStopCpuDect()
{
    MEDIA_LOGI(MEDIA_MODULE_STRATEGY, "Enter");
    return 0;
}

uint32_t CpuAdapterStrategy::CpuAdapterStrategyRegisterCallBack(void *user, CpuAdapterOperation entry)
{
    MEDIA_LOGI(MEDIA_MODULE_STRATEGY, "[CPU]pObjInstance:%u, callback:%u", user != nullptr ? 1U : 0U,
               entry != nullptr ? 1U : 0U);
    if (entry == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "[CPU]pfnCallBack is null");
        return 1;
    }
    user_ = user;
    entry_ = entry;
    return 0;
}

uint32_t CpuAdapterStrategy::CpuAdapterStrategySetAdapterParams(uint32_t item, const CpuAdapterParams *params)
{
    if (params == nullptr) {
        return 1;
    }
    MEDIA_LOGI(MEDIA_MODULE_STRATEGY, "[CPU]Item:%d(0:video,1:share), bEnable:%u, levelbegin:%u, level1:%u, level2:%u",
               static_cast<int32_t>(item), params->bEnable, params->levelbegin, params->level1, params->level2);
    if (item == kCpuAdapterVideo) {
        video_ = *params;
    } else if (item == kCpuAdapterShare) {
        share_ = *params;
    }
    return 0;
}
