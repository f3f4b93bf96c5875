// The table through which the service core reaches its neighbours.
#include "service/rtc_service_ops.h"

#include "service/rtc_conn_state.h"
#include "service/rtc_pkt_count.h"
#include "service/rtc_service_params.h"
#include "service/rtc_user_name.h"
#include "support/rtc_hook_table.h"

namespace {

#define RTC_SERVICE_OPS_DEFAULT(ret, name, params) &name,
constexpr RtcServiceOps g_defaultOps = {RTC_SERVICE_OPS_LIST(RTC_SERVICE_OPS_DEFAULT)};
#undef RTC_SERVICE_OPS_DEFAULT

constinit rtc_service::HookTable<RtcServiceOps> g_ops(g_defaultOps);

}  // namespace

extern "C" {

const RtcServiceOps *RtcServiceGetOps(void)
{
    return g_ops.Get();
}

const RtcServiceOps *RtcServiceGetDefaultOps(void)
{
    return g_ops.BuiltIn();
}

void RtcServiceSetOps(const RtcServiceOps *ops)
{
    g_ops.Install(ops);
}

}  // extern "C"
