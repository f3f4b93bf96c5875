// Reference counts of platform view handles, one entry per view that holds
// at least one reference.
#include "support/media_view_ref.h"

#include <mutex>
#include <unordered_map>

#include "support/rtc_log.h"

namespace {

std::mutex g_viewRefLock;

std::unordered_map<const void *, uint32_t> &ViewRefs()
{
    // Never destroyed: service threads may still release views while the
    // exit handlers run.
    static auto *const refs = new std::unordered_map<const void *, uint32_t>();
    return *refs;
}

}  // namespace

extern "C" {

void MediaCallObjectiveCRetain(void *view)
{
    if (view == nullptr) {
        return;
    }
    uint32_t count;
    {
        std::lock_guard<std::mutex> lock(g_viewRefLock);
        count = ++ViewRefs()[view];
    }
    RTC_LOG_INF("view[%p] retained, references %u", view, count);
}

void MediaCallObjectiveCRelease(void *view)
{
    if (view == nullptr) {
        return;
    }
    bool held = false;
    uint32_t count = 0;
    {
        std::lock_guard<std::mutex> lock(g_viewRefLock);
        auto &refs = ViewRefs();
        const auto entry = refs.find(view);
        if (entry != refs.end()) {
            held = true;
            count = --entry->second;
            if (count == 0) {
                refs.erase(entry);
            }
        }
    }
    if (!held) {
        RTC_LOG_WARN("view[%p] holds no reference", view);
        return;
    }
    RTC_LOG_INF("view[%p] released, references %u", view, count);
}

uint32_t MediaCallObjectiveCRefCount(const void *view)
{
    if (view == nullptr) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(g_viewRefLock);
    const auto &refs = ViewRefs();
    const auto entry = refs.find(view);
    return entry == refs.end() ? 0 : entry->second;
}

}  // extern "C"
