// The statistics sink: the table in force, empty entries until statistics
// installs its own.
#include "control_base/rtc_stats_sink.h"

#include "support/rtc_hook_table.h"

namespace {

#define RTC_STATS_SINK_EMPTY(ret, name, params, empty) &rtc_service::EmptyEntry<decltype(RtcStatsSink::name)>::Call<empty>,
constexpr RtcStatsSink kEmpty = {RTC_STATS_SINK_LIST(RTC_STATS_SINK_EMPTY)};
#undef RTC_STATS_SINK_EMPTY

constinit rtc_service::HookTable<RtcStatsSink> g_sink(kEmpty);

}  // namespace

extern "C" {

const RtcStatsSink *RtcStatsSinkGet(void)
{
    return g_sink.Get();
}

void RtcStatsSinkInstall(const RtcStatsSink *sink)
{
    g_sink.Install(sink);
}

}  // extern "C"
