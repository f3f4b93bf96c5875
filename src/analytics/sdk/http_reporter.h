// The reporter: sends one batch of stored events of one type to the
// collector URL configured for that type as one HTTP(S) POST of the
// compressed report, on the "SDK" engine's thread, and hands the outcome
// (HTTP status, or the client's failure code and text) to a completion
// callback. The server's certificate is verified against cacert_path.
#ifndef DODADA_ANALYTICS_SDK_HTTP_REPORTER_H
#define DODADA_ANALYTICS_SDK_HTTP_REPORTER_H

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <system_error>

#include "analytics/framework/http.h"
#include "analytics/sdk/event_record.h"
#include "analytics/sdk/keenstat.h"
#include "analytics/sdk/ks_conf.h"

namespace keenstat::detail {

// (code, message): the HTTP status with an empty message, or the client's
// failure code (12 for a transfer error) with the failure's text.
using ReportCallback = std::function<void(int code, const std::string &message)>;

// The base reporter stands in when the configuration check fails: it sends
// nothing and answers not_implemented; no type is available.
class EventReporter {
public:
    virtual ~EventReporter() = default;
    virtual std::error_code report(EventType type, const EventRecords &records, ReportCallback callback);
    virtual bool is_available(EventType type);
};

class HttpReporter : public EventReporter {
public:
    explicit HttpReporter(HttpReporterConf conf);
    ~HttpReporter() override;
    HttpReporter(const HttpReporter &) = delete;
    HttpReporter &operator=(const HttpReporter &) = delete;

    // Success once the request is handed to the HTTP client; the outcome
    // follows through callback (which may be empty). Never on the "SDK"
    // engine's thread, and calls on one reporter must not overlap.
    std::error_code report(EventType type, const EventRecords &records, ReportCallback callback) override;
    bool is_available(EventType type) override;

    // No error, or invalid_argument at the first failed check (logged).
    static std::error_code http_conf_check(const HttpReporterConf &conf);
    // The type's URL; empty (logged) when none is configured.
    std::string lookup_url(EventType type) const;

    // The response handler of one request, on the "SDK" engine's thread.
    void OnRecvHttpRsp(int linkId, int code, const std::string &msg, const framework::HttpHeadList &heads,
                       const std::string &body, const std::string &requestId);

private:
    HttpReporterConf conf_;
    framework::HttpHeadList headers_;
    std::map<int, std::shared_ptr<framework::IHttp>> links_;      // engine thread only
    std::map<int, ReportCallback> callbacks_;                     // engine thread only
};

// An HttpReporter when the configuration passes the check, else the base.
std::unique_ptr<EventReporter> make_http_reporter(const HttpReporterConf &conf);

}  // namespace keenstat::detail

#endif
