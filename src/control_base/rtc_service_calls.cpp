// The service's calls: stand-ins until the service provides its functions.
#include "control_base/rtc_service_calls.h"

#include "support/rtc_hook_table.h"

namespace {

#define RTC_SERVICE_CALLS_EMPTY(ret, name, params, empty) \
    &rtc_service::EmptyEntry<decltype(RtcServiceCalls::name)>::Call<empty>,

// Every entry a stand-in, but the timers: the support runtime's own.
constexpr RtcServiceCalls BuiltIn()
{
    RtcServiceCalls calls = {RTC_SERVICE_CALLS_LIST(RTC_SERVICE_CALLS_EMPTY)};
    calls.KAVO_CreateRelTimer = &KAVO_CreateRelTimer;
    calls.KAVO_StartRelTimer = &KAVO_StartRelTimer;
    calls.KAVO_StopRelTimer = &KAVO_StopRelTimer;
    calls.KAVO_FreeRelTimer = &KAVO_FreeRelTimer;
    return calls;
}
#undef RTC_SERVICE_CALLS_EMPTY

constinit rtc_service::HookTable<RtcServiceCalls> g_calls(BuiltIn());

}  // namespace

extern "C" {

const RtcServiceCalls *RtcServiceCallsGet(void)
{
    return g_calls.Get();
}

void RtcServiceCallsProvide(const RtcServiceCalls *calls)
{
    if (calls != nullptr) {
        g_calls.Provide(*calls);
    }
}

}  // extern "C"
