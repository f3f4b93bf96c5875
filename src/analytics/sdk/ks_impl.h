// The working analytics instance: every added event becomes a stored
// record; the stored events of a type are reported on their own once at
// least min_report_count of them wait and min_report_interval seconds have
// passed since the last report attempt (steady clock), or when the host
// asks; a report answered with 200 removes its events.
#ifndef DODADA_ANALYTICS_SDK_KS_IMPL_H
#define DODADA_ANALYTICS_SDK_KS_IMPL_H

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <system_error>

#include "analytics/sdk/event_db.h"
#include "analytics/sdk/http_reporter.h"
#include "analytics/sdk/keenstat.h"
#include "analytics/sdk/ks_conf.h"

namespace keenstat::detail {

using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;

// The properties as one compact JSON object, keys in order, non-ASCII as
// UTF-8. Bytes that are not valid UTF-8 become U+FFFD.
std::string properties_json(const Properties &properties);

class KSImpl : public Keenstat {
public:
    // clock: the steady clock (a test gives its own).
    explicit KSImpl(KsConf conf, SteadyClock clock = nullptr);
    ~KSImpl() override;
    KSImpl(const KSImpl &) = delete;
    KSImpl &operator=(const KSImpl &) = delete;

    std::error_code AddEvent(EventType type, const std::string &name, const Properties &properties) override;
    std::error_code AddEventAndReport(EventType type, const std::string &name, const Properties &properties) override;
    std::error_code Report(EventType type) override;
    std::error_code clearData() override;

    std::error_code can_auto_report(EventType type);
    std::error_code report_records(EventType type);
    void HandleReportHttpRsp(int code, const std::string &message, const EventRecords &records);

    static bool is_app_id_valid(const std::string &appId);
    static bool is_service_tag_valid(const std::string &serviceTag);

private:
    EventRecord make_event_record(EventType type, const std::string &name, const Properties &properties) const;
    std::error_code report_record(const EventRecord &record);

    KsConf conf_;
    std::unique_ptr<EventDB> db_;
    std::unique_ptr<EventReporter> reporter_;
    SteadyClock clock_;
    std::chrono::steady_clock::time_point lastReportTime_ {};
    // Why the last due check of each type found no report due; a reason is
    // logged when it first applies, not again for every later event, and is
    // forgotten with each report attempt.
    enum class NotDue { None, Count, Interval };
    std::map<int64_t, NotDue> notDue_;
};

}  // namespace keenstat::detail

#endif
