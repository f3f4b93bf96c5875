// Sliding-window counter limiter.
#include "media_layer/common/media_counter_limiter.h"

#include <algorithm>
#include <iterator>

#include "media_layer/common/media_log.h"
#include "media_layer/common/media_utils.h"

// Keeps a ring of per-sub-window counters; CheckLimiter clears the expired ones, sums the rest and
// admits an amount only if the total stays within the limit. The methods share index_, the counter
// being filled, and startTime_, the start of its sub-window. Calling Init again clears the counts,
// but a rejected sub-window count leaves the old state untouched.
int32_t CounterLimiter::Init(uint32_t windowSizeMs, uint32_t limit, uint32_t subWindows)
{
    if (subWindows > kMaxSubWindows) {
        MEDIA_LOGE(MEDIA_MODULE_COMMON, "splitNUm err, %u", subWindows);
        return -1;
    }
    index_ = 0;
    windowSize_ = windowSizeMs;
    limit_ = limit;
    subWindows_ = subWindows == 0 ? 1 : subWindows;
    startTime_ = MediaNowMs();
    MEDIA_LOGI(MEDIA_MODULE_COMMON, "CounterLimiter::Init startTime %lld windowSize %u, limit %u",
               static_cast<long long>(startTime_), windowSize_, limit_);
    std::fill(std::begin(counters_), std::end(counters_), 0U);
    return 0;
}

int32_t CounterLimiter::CheckLimiter(uint32_t amount)
{
    if (windowSize_ == 0 || subWindows_ == 0) {
        return 0;
    }
    const int64_t now = MediaNowMs();
    const int64_t elapsed = std::max<int64_t>(now - startTime_, 0);
    const int64_t subLength = windowSize_ / subWindows_;
    const int64_t passed = subLength == 0 ? 0 : elapsed / subLength;
    if (passed > 0) {
        // One full turn clears every counter, so a long idle gap costs at most subWindows_ steps.
        const int64_t rotations = std::min<int64_t>(passed, subWindows_);
        for (int64_t i = 0; i < rotations; ++i) {
            index_ = (index_ + 1) % subWindows_;
            counters_[index_] = 0;
        }
        // Advances by whole sub-windows, not to now, to keep the remainder: with 100 ms
        // sub-windows, 250 ms elapsed rotates two and leaves 50 ms.
        startTime_ += passed * subLength;
    }
    uint64_t sum = 0;
    for (uint32_t i = 0; i < subWindows_; ++i) {
        sum += counters_[i];
    }
    // The 64-bit sum cannot wrap, and a refused amount uses up no quota.
    if (static_cast<uint64_t>(limit_) >= sum + amount) {
        counters_[index_] += amount;
        return 1;
    }
    MEDIA_LOGW(MEDIA_MODULE_COMMON, "CheckLimiter index %u overTimer %lld, curTime %lld startTime %lld", index_,
               static_cast<long long>(elapsed), static_cast<long long>(now), static_cast<long long>(startTime_));
    MEDIA_LOGW(MEDIA_MODULE_COMMON, "CheckLimiter count %llu size %u windowsLimit %u windowsNum %u",
               static_cast<unsigned long long>(sum), amount, limit_, subWindows_);
    return 0;
}
