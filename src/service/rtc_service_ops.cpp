// The table through which the service core reaches its neighbours.
#include "service/rtc_service_ops.h"

#include "control_base/rtc_service_calls.h"
#include "service/rtc_conn_state.h"
#include "service/rtc_media_cfg.h"
#include "service/rtc_pkt_count.h"
#include "service/rtc_service_entry.h"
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

// A function of an entry's own type that calls that entry of the table in
// force.
template <auto Entry>
struct OpsForward;

template <typename R, typename... A, R (*RtcServiceOps::*Entry)(A...)>
struct OpsForward<Entry> {
    static R Call(A... args) { return (g_ops.Get()->*Entry)(args...); }
};

// What the room session and the media features below the service reach of
// it (control_base/rtc_service_calls.h): the service's functions, and the
// entries of the table above through the table in force.
constexpr RtcServiceCalls MadeCalls()
{
    RtcServiceCalls calls{};
    calls.RtcServiceConnStateChange = &RtcServiceConnStateChange;
    calls.RtcServiceStartSessionIdReconnectDeadLineTimer = &RtcServiceStartSessionIdReconnectDeadLineTimer;
    calls.RtcServiceStopSessionIdReconnectDeadLineTimer = &RtcServiceStopSessionIdReconnectDeadLineTimer;
    calls.RtcServiceInitStreamPktInfoNotify = &RtcServiceInitStreamPktInfoNotify;
    calls.RtcServiceStartStreamRecvPktCount = &RtcServiceStartStreamRecvPktCount;
    calls.RtcServiceStartStreamSendPktCount = &RtcServiceStartStreamSendPktCount;
    calls.RtcServiceStopPktCountTimer = &RtcServiceStopPktCountTimer;
    calls.RtcMediaConfigApply = &RtcMediaConfigApply;
    calls.RtcServiceLoginOut = &RtcServiceLoginOut;
#define RTC_SERVICE_CALLS_FORWARD(name) calls.name = &OpsForward<&RtcServiceOps::name>::Call;
    RTC_SERVICE_CALLS_FORWARD(RtcServiceJoinRoom)
    RTC_SERVICE_CALLS_FORWARD(RtcServiceLeaveRoom)
    RTC_SERVICE_CALLS_FORWARD(RtcServiceStartRejoin)
    RTC_SERVICE_CALLS_FORWARD(RtcServiceSendWatchMsg)
    RTC_SERVICE_CALLS_FORWARD(RtcServiceStopAudioMixing)
    RTC_SERVICE_CALLS_FORWARD(RtcServiceStopAllEffects)
    RTC_SERVICE_CALLS_FORWARD(RtcServiceTrackPullStreamVideoStats)
    RTC_SERVICE_CALLS_FORWARD(RtcServiceTrackPullStreamAuxStats)
    RTC_SERVICE_CALLS_FORWARD(RtcServiceTrackPullStreamAudioStats)
    RTC_SERVICE_CALLS_FORWARD(KAVO_CreateRelTimer)
    RTC_SERVICE_CALLS_FORWARD(KAVO_StartRelTimer)
    RTC_SERVICE_CALLS_FORWARD(KAVO_StopRelTimer)
    RTC_SERVICE_CALLS_FORWARD(KAVO_FreeRelTimer)
#undef RTC_SERVICE_CALLS_FORWARD
    return calls;
}
constexpr RtcServiceCalls kCalls = MadeCalls();

// Provided when the library is loaded, before any room is handled; this
// file is in every program that links the service.
__attribute__((constructor)) void ProvideTheServiceCalls()
{
    RtcServiceCallsProvide(&kCalls);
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
