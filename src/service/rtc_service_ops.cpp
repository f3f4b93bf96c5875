// The table through which the service core reaches its neighbours.
#include "service/rtc_service_ops.h"

#include <atomic>

#include "service/rtc_conn_state.h"
#include "service/rtc_pkt_count.h"
#include "service/rtc_service_params.h"
#include "service/rtc_user_name.h"

namespace {

#define RTC_SERVICE_OPS_DEFAULT(ret, name, params) &name,
const RtcServiceOps g_defaultOps = {RTC_SERVICE_OPS_LIST(RTC_SERVICE_OPS_DEFAULT)};
#undef RTC_SERVICE_OPS_DEFAULT

RtcServiceOps g_installedOps = g_defaultOps;
std::atomic<const RtcServiceOps *> g_ops{&g_defaultOps};

}  // namespace

extern "C" {

const RtcServiceOps *RtcServiceGetOps(void)
{
    return g_ops.load(std::memory_order_acquire);
}

const RtcServiceOps *RtcServiceGetDefaultOps(void)
{
    return &g_defaultOps;
}

void RtcServiceSetOps(const RtcServiceOps *ops)
{
    if (ops == nullptr) {
        g_ops.store(&g_defaultOps, std::memory_order_release);
        return;
    }
    // Never written while in use: the table is only replaced while the
    // service is down, so the copy may be taken in place.
#define RTC_SERVICE_OPS_MERGE(ret, name, params) \
    g_installedOps.name = (ops->name != nullptr) ? ops->name : g_defaultOps.name;
    RTC_SERVICE_OPS_LIST(RTC_SERVICE_OPS_MERGE)
#undef RTC_SERVICE_OPS_MERGE
    g_ops.store(&g_installedOps, std::memory_order_release);
}

}  // extern "C"
