// The table through which the service core reaches its neighbours.
#include "service/rtc_service_ops.h"

#include "service/rtc_conn_state.h"
#include "service/rtc_pkt_count.h"
#include "service/rtc_service_params.h"
#include "service/rtc_user_name.h"
#include "support/rtc_hook_table.h"

namespace {

#define RTC_SERVICE_OPS_DEFAULT(ret, name, params) t.name = &name;
#define RTC_SERVICE_OPS_STAND_IN(ret, name, params) \
    t.name = &rtc_service::EmptyEntry<decltype(RtcServiceOps::name)>::Call<>;
// The service's own entries and those of the areas below it; stand-ins for
// the flat interface's until it provides them.
constexpr RtcServiceOps DefaultOps()
{
    RtcServiceOps t{};
    RTC_SERVICE_OPS_OWN(RTC_SERVICE_OPS_DEFAULT)
    RTC_SERVICE_OPS_FLAT_API(RTC_SERVICE_OPS_STAND_IN)
    return t;
}
#undef RTC_SERVICE_OPS_STAND_IN
#undef RTC_SERVICE_OPS_DEFAULT
constexpr RtcServiceOps g_defaultOps = DefaultOps();

constinit rtc_service::HookTable<RtcServiceOps> g_ops(g_defaultOps);

// Provided when the library is loaded, before any room is handled; this
// file is in every program that links the service.
__attribute__((constructor)) void ProvideTheServiceCalls()
{
    RtcServiceProvideCalls();
}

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

void RtcServiceProvideOps(const RtcServiceOps *defaults)
{
    if (defaults != nullptr) {
        g_ops.Provide(*defaults);
    }
}

}  // extern "C"
