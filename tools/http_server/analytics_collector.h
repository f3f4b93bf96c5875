// An analytics collector on the loopback HTTP(S) server: answers POST on
// the three report paths from a script (status, delay, stall) and opens
// every report it received with its own code: the body inflated (zlib), the
// JSON parsed, the content key decrypted with the test private key
// (RSA-OAEP, SHA-1), the payload decrypted (AES-128-CBC, vector first),
// inflated and parsed. It checks the six identity headers and that
// "Request-Id" equals the report's "requestid".
#ifndef DODADA_TOOLS_ANALYTICS_COLLECTOR_H
#define DODADA_TOOLS_ANALYTICS_COLLECTOR_H

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

#include "http_server.h"

namespace http_server {

inline constexpr const char *kAnalyticsOperPath = "/common/zorvioperqrt";
inline constexpr const char *kAnalyticsMaintPath = "/common/zorvimaintqrt";
inline constexpr const char *kAnalyticsDiffPrivacyPath = "/common/common2";

// One event of an opened report.
struct AnalyticsEvent {
    std::string name;       // "event"
    std::string type;       // "type": "oper", "maint", "diffprivacy"
    std::string eventTime;  // "eventtime"
    nlohmann::json properties;
};

// One report as the collector read it; opened is false with the reason in
// error when any step failed.
struct AnalyticsReport {
    std::string path;
    std::string method;
    HeaderList headers;  // the six identity headers and any others, lower-case names
    bool headersValid = false;  // all six present and Request-Id == requestid
    bool opened = false;
    std::string error;
    nlohmann::json header;    // the clear report header
    nlohmann::json payload;   // the decrypted payload document
    std::vector<AnalyticsEvent> events;
    int answered = 0;         // the status the collector answered with
};

// Inflates one zlib stream; false when the bytes are not a whole stream.
bool ZlibInflate(const std::string &in, std::string *out);

// Opens a report body with the private key (PEM); fills header, payload
// and events, or error.
bool OpenAnalyticsReport(const std::string &body, const std::string &privateKeyPem, AnalyticsReport *report);

class AnalyticsCollector {
public:
    // Serves the three paths on server; answers are played in order, the
    // last one repeating, across all paths.
    AnalyticsCollector(HttpServer &server, std::string privateKeyPem, std::vector<Response> answers);
    ~AnalyticsCollector();
    AnalyticsCollector(const AnalyticsCollector &) = delete;
    AnalyticsCollector &operator=(const AnalyticsCollector &) = delete;

    void Answer(std::vector<Response> answers);
    // Every report received so far, in arrival order.
    std::vector<AnalyticsReport> Reports() const;
    // Waits (bounded) until at least count reports have been received.
    bool WaitForReports(size_t count, int timeoutMs) const;
    // The events of every received report, in arrival order.
    std::vector<AnalyticsEvent> Events() const;
    // The events of the reports answered with 200.
    std::vector<AnalyticsEvent> AcceptedEvents() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace http_server

#endif
