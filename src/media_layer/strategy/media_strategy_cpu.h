/* The point where CPU-load adaptation of the local video and of the local
 * share attaches to the send strategy. No CPU-load measurement runs in this
 * system: starting the adapter starts no detection and its registered entry
 * is never called, so it changes no layer, frame rate or bandwidth. It keeps
 * the parameters it is given (one slot for video, one for the share) and
 * logs them. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_STRATEGY_CPU_H
#define DODADA_MEDIA_LAYER_MEDIA_STRATEGY_CPU_H

#include <stdint.h>

#include "media_layer/strategy/media_strategy_types.h"

/* Slots of the adapter. */
enum : uint32_t { kCpuAdapterVideo = 0, kCpuAdapterShare = 1 };

/* The entry a measurement would call: the user, the slot and the level. */
typedef uint32_t (*CpuAdapterOperation)(void *user, uint32_t item, uint32_t level);

class CpuAdapterStrategy {
public:
    CpuAdapterStrategy() = default;
    ~CpuAdapterStrategy();
    CpuAdapterStrategy(const CpuAdapterStrategy &) = delete;
    CpuAdapterStrategy &operator=(const CpuAdapterStrategy &) = delete;

    /* Start no measurement; 0. */
    uint32_t CpuAdapterStrategyStartCpuDetct();
    uint32_t CpuAdapterStrategyStopCpuDect();
    /* 0, or 1 for a null entry (nothing stored). */
    uint32_t CpuAdapterStrategyRegisterCallBack(void *user, CpuAdapterOperation entry);
    /* Item 0 or 1 stores the record in its slot, other items nothing; 0, or
     * 1 for a null record. */
    uint32_t CpuAdapterStrategySetAdapterParams(uint32_t item, const CpuAdapterParams *params);

    const CpuAdapterParams &VideoSlot() const { return video_; }
    const CpuAdapterParams &ShareSlot() const { return share_; }
    void *RegisteredUser() const { return user_; }
    CpuAdapterOperation RegisteredEntry() const { return entry_; }

private:
    void *user_ = nullptr;
    CpuAdapterOperation entry_ = nullptr;
    CpuAdapterParams video_{};
    CpuAdapterParams share_{};
};

#endif
