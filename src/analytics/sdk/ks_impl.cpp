// Event intake, the automatic-report rule, batch reads and removal after a
// confirmed report.
#include "analytics/sdk/ks_impl.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <mutex>
#include <regex>
#include <utility>

#include "analytics/sdk/ks_log.h"

namespace keenstat::detail {
namespace {

const EventType kAllTypes[] = {EventType::Oper, EventType::Maint, EventType::DiffPrivacy};

// The store is used from the host's thread (inserts, counts, reads) and
// from the engine's thread (removal after a report); one lock keeps their
// statements and transactions apart.
class LockedEventDB : public EventDB {
public:
    explicit LockedEventDB(std::unique_ptr<EventDB> inner) : inner_(std::move(inner)) {}

    std::error_code insert(const EventRecord &record) override
    {
        std::lock_guard<std::mutex> guard(lock_);
        return inner_->insert(record);
    }
    std::error_code insert(const EventRecords &records) override
    {
        std::lock_guard<std::mutex> guard(lock_);
        return inner_->insert(records);
    }
    EventRecords readAll(const std::string &serviceTag, int64_t type, int64_t maxCount, std::error_code &ec) override
    {
        std::lock_guard<std::mutex> guard(lock_);
        return inner_->readAll(serviceTag, type, maxCount, ec);
    }
    int64_t count(const std::string &serviceTag, int64_t type, std::error_code &ec) override
    {
        std::lock_guard<std::mutex> guard(lock_);
        return inner_->count(serviceTag, type, ec);
    }
    int64_t countUpTo(const std::string &serviceTag, int64_t type, int64_t limit, std::error_code &ec) override
    {
        std::lock_guard<std::mutex> guard(lock_);
        return inner_->countUpTo(serviceTag, type, limit, ec);
    }
    std::error_code remove(const EventRecords &records) override
    {
        std::lock_guard<std::mutex> guard(lock_);
        return inner_->remove(records);
    }

private:
    std::mutex lock_;
    std::unique_ptr<EventDB> inner_;
};

std::error_code DatabaseError()
{
    return make_error_code(KsErrc::database_error);
}

}  // namespace

std::string properties_json(const Properties &properties)
{
    nlohmann::json doc = nlohmann::json::object();
    for (const auto &[key, value] : properties) {
        doc[key] = value;
    }
    return doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

KSImpl::KSImpl(KsConf conf, SteadyClock clock)
    : conf_(std::move(conf)), clock_(clock ? std::move(clock) : SteadyClock([] { return std::chrono::steady_clock::now(); }))
{
    std::unique_ptr<EventDB> db = make_sqlite_event_db(make_event_db_conf(conf_));
    if (db != nullptr) {
        db_ = std::make_unique<LockedEventDB>(std::move(db));
    } else {
        KS_LOG(framework::LOG_ERR) << "event store could not be created, every operation fails.";
    }
    reporter_ = make_http_reporter(make_http_reporter_conf(conf_));
}

KSImpl::~KSImpl()
{
    // The reporter first: no answer can reach the store after this.
    reporter_.reset();
    db_.reset();
}

EventRecord KSImpl::make_event_record(EventType type, const std::string &name, const Properties &properties) const
{
    EventRecord record;
    record.id = 0;
    record.serviceTag = conf_.service_tag;
    record.eventName = name;
    record.eventType = static_cast<int64_t>(type);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    record.eventTime = std::to_string(static_cast<int64_t>(ms));
    record.eventData = properties_json(properties);
    return record;
}

std::error_code KSImpl::AddEvent(EventType type, const std::string &name, const Properties &properties)
{
    if (db_ == nullptr) {
        return DatabaseError();
    }
    const std::error_code ec = db_->insert(make_event_record(type, name, properties));
    if (ec) {
        return ec;
    }
    if (!can_auto_report(type)) {
        return report_records(type);
    }
    return {};
}

std::error_code KSImpl::can_auto_report(EventType type)
{
    if (db_ == nullptr) {
        return DatabaseError();
    }
    // Only whether the minimum is reached matters, and it is checked after
    // every insert: the store keeps its count, and a reading of the table
    // stops at the minimum, so an insert costs the same with any number of
    // events stored. Below the minimum the count is exact.
    std::error_code ec;
    const int64_t count = db_->countUpTo(conf_.service_tag, static_cast<int64_t>(type), conf_.min_report_count, ec);
    if (ec) {
        return ec;
    }
    NotDue &notDue = notDue_[static_cast<int64_t>(type)];
    if (count < conf_.min_report_count) {
        if (notDue != NotDue::Count) {
            notDue = NotDue::Count;
            KS_LOG(framework::LOG_INF) << "Can't auto report: event count:" << count << ",required:"
                                       << conf_.min_report_count << " (not logged again until a report)";
        }
        return make_error_code(KsErrc::not_due);
    }
    const auto passed = std::chrono::duration_cast<std::chrono::seconds>(clock_() - lastReportTime_).count();
    if (passed >= conf_.min_report_interval) {
        KS_LOG(framework::LOG_INF) << "auto report: event count:>=" << conf_.min_report_count << ",time_passed:"
                                   << passed << "s";
        return {};
    }
    if (notDue != NotDue::Interval) {
        notDue = NotDue::Interval;
        KS_LOG(framework::LOG_INF) << "Can't auto report: time_passed:" << passed << "s < required : "
                                   << conf_.min_report_interval << "s (not logged again until a report)";
    }
    return make_error_code(KsErrc::not_due);
}

std::error_code KSImpl::report_records(EventType type)
{
    lastReportTime_ = clock_();
    notDue_[static_cast<int64_t>(type)] = NotDue::None;
    if (db_ == nullptr) {
        return DatabaseError();
    }
    std::error_code ec;
    EventRecords records = db_->readAll(conf_.service_tag, static_cast<int64_t>(type), conf_.max_report_count, ec);
    if (ec) {
        return ec;
    }
    if (records.empty()) {
        KS_LOG(framework::LOG_INF) << "nothing to report.";
        return {};
    }
    KS_LOG(framework::LOG_INF) << "report: got " << records.size() << "records";
    if (!reporter_->is_available(type)) {
        KS_LOG(framework::LOG_INF) << "Server is not available.";
        return make_error_code(KsErrc::server_error);
    }
    EventRecords sent = records;
    return reporter_->report(type, records, [this, sent = std::move(sent)](int code, const std::string &message) {
        HandleReportHttpRsp(code, message, sent);
    });
}

void KSImpl::HandleReportHttpRsp(int code, const std::string &message, const EventRecords &records)
{
    if (code == 200) {
        if (db_ != nullptr) {
            (void)db_->remove(records);
        }
        KS_LOG(framework::LOG_INF) << "report success and remove records.";
        return;
    }
    KS_LOG(framework::LOG_ERR) << "report error , ec:" << code << ",errMsg:" << message;
}

std::error_code KSImpl::report_record(const EventRecord &record)
{
    lastReportTime_ = clock_();
    notDue_[record.eventType] = NotDue::None;
    const EventType type = static_cast<EventType>(record.eventType);
    if (!reporter_->is_available(type)) {
        return make_error_code(KsErrc::server_error);
    }
    return reporter_->report(type, EventRecords {record}, nullptr);
}

std::error_code KSImpl::AddEventAndReport(EventType type, const std::string &name, const Properties &properties)
{
    return report_record(make_event_record(type, name, properties));
}

std::error_code KSImpl::Report(EventType type)
{
    return report_records(type);
}

std::error_code KSImpl::clearData()
{
    if (db_ == nullptr) {
        return DatabaseError();
    }
    for (const EventType type : kAllTypes) {
        std::error_code ec;
        const EventRecords records =
            db_->readAll(conf_.service_tag, static_cast<int64_t>(type), std::numeric_limits<int64_t>::max(), ec);
        if (ec) {
            return ec;
        }
        ec = db_->remove(records);
        if (ec) {
            return ec;
        }
    }
    KS_LOG(framework::LOG_INF) << "Database cleared.";
    return {};
}

bool KSImpl::is_app_id_valid(const std::string &appId)
{
    static const char kPattern[] = "[a-zA-Z0-9_][a-zA-Z0-9. _-]{0,255}";
    static const std::regex pattern(kPattern, std::regex::ECMAScript);
    if (std::regex_match(appId, pattern)) {
        return true;
    }
    KS_LOG(framework::LOG_ERR) << "app_id:" << appId << "does not match regex:" << kPattern;
    return false;
}

bool KSImpl::is_service_tag_valid(const std::string &serviceTag)
{
    static const char kPattern[] = "[a-zA-Z][a-zA-Z0-9_]{0,255}";
    static const std::regex pattern(kPattern, std::regex::ECMAScript);
    if (std::regex_match(serviceTag, pattern)) {
        return true;
    }
    KS_LOG(framework::LOG_ERR) << "service_tag:" << serviceTag << "does not match regex:" << kPattern;
    return false;
}

}  // namespace keenstat::detail
