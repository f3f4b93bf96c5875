// The HTTP reporter: the identity headers in their order with the extra
// headers sorted after them (read raw from a TCP responder), answers matched
// to their own reports when they arrive in reverse order, transfer errors,
// a server the CA file does not vouch for, and the configurations that give
// the refusing base reporter.
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "analytics/framework/engine_sdk.h"
#include "analytics/sdk/http_reporter.h"
#include "ks_collector_fixture.h"
#include "raw_responder.h"

namespace {

using analytics_test::LogTap;
using http_server::Response;
using keenstat::EventType;
using keenstat::detail::EventRecord;
using keenstat::detail::EventRecords;
using keenstat::detail::HttpReporter;

struct Outcome {
    int code = 0;
    std::string message;
};

// Collects (code, message) of the reports it made callbacks for, by label.
class Outcomes {
public:
    // The returned callback keeps a plain pointer to this object and its own copy of the label, so
    // the Outcomes must outlive every callback that may still fire. Callbacks may come from
    // another thread, hence the lock around the push.
    keenstat::detail::ReportCallback For(const std::string &label)
    {
        return [this, label](int code, const std::string &message) {
            std::lock_guard<std::mutex> g(lock_);
            // Entries are appended as callbacks fire, so the index in got_ is the order of arrival
            // and not the order of sending.
            got_.push_back({label, {code, message}});
            cond_.notify_all();
        };
    }
    // Returns true as soon as count callbacks have been made, counting those that came before the
    // call, and false when timeoutMs runs out first. A test that expects silence checks for false.
    bool Wait(size_t count, int timeoutMs = 15000)
    {
        std::unique_lock<std::mutex> g(lock_);
        return cond_.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return got_.size() >= count; });
    }
    // Returns a copy taken under the lock, so the caller can index it while further callbacks
    // arrive. It may be empty, so tests assert Wait before they read element 0.
    std::vector<std::pair<std::string, Outcome>> Got()
    {
        std::lock_guard<std::mutex> g(lock_);
        return got_;
    }

private:
    std::mutex lock_;
    std::condition_variable cond_;
    std::vector<std::pair<std::string, Outcome>> got_;
};

// The record's own type stays 1 even when a test sends it as EventType::Oper; the type passed to
// report() picks the URL.
EventRecords OneRecord(const std::string &name)
{
    EventRecord record;
    record.id = 1;
    record.serviceTag = "TAG_TEST";
    record.eventName = name;
    record.eventType = 1;
    record.eventTime = "1700000000000";
    // The value is JSON text whose native_sdk member is itself a string holding JSON, not a nested
    // object.
    record.eventData = R"({"native_sdk":"{}"})";
    return {record};
}

// A port on 127.0.0.1 that refuses connections (bound, never listening).
class RefusingPort {
public:
    RefusingPort()
    {
        // The descriptor stays open for the object's lifetime, which keeps the port number from
        // being handed to another process that might listen on it.
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(addr);
        // sin_port is still zero here, so bind lets the kernel pick a free port and getsockname
        // reads the choice back. If any step fails port_ stays 0, which the test checks before it
        // builds a URL.
        if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) == 0 &&
            getsockname(fd_, reinterpret_cast<sockaddr *>(&addr), &len) == 0) {
            port_ = ntohs(addr.sin_port);
        }
    }
    ~RefusingPort()
    {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    int Port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// The engine is shared by the whole suite while each test gets its own collector, so recorded
// reports and prepared answers don't leak from one test to the next.
class KsReporter : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        (void)LogTap::Path();
        // Runs once for the suite, so a test that stops the engine must start it again before it
        // ends.
        framework::EngineSDK::GetInstance().Start();
    }
    // A fatal failure in SetUp makes googletest skip the test body, so no test runs without a
    // listening collector.
    void SetUp() override { ASSERT_TRUE(c_.Start()); }

    // Builds a fresh configuration on each call, so a test can change its copy without touching
    // the others.
    keenstat::detail::HttpReporterConf Conf() const
    {
        return keenstat::detail::make_http_reporter_conf(analytics_test::CollectorConf(c_, ""));
    }

    analytics_test::LoopbackCollector c_;
};

TEST_F(KsReporter, SixIdentityHeadersInOrderThenTheExtraHeadersSortedByName)
{
    http_server::RawResponder raw;
    ASSERT_TRUE(raw.Start());
    raw.SetReply({"HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", false});
    auto conf = Conf();
    // Only the Maint address is replaced, and with plain http, so the responder sees the request
    // bytes without TLS in between.
    conf.report_url_map[EventType::Maint] = "http://127.0.0.1:" + std::to_string(raw.Port()) + "/common/zorvimaintqrt";
    // Given out of order on purpose: Zeta, Alpha, Mid must come out as Alpha, Mid, Zeta.
    conf.extra_headers = {{"Zeta", "z"}, {"Alpha", "a"}, {"Mid", "m"}};
    auto reporter = keenstat::detail::make_http_reporter(conf);
    ASSERT_TRUE(reporter->is_available(EventType::Maint));
    Outcomes outcomes;
    // A false error code only says that the report was taken on; the HTTP status arrives later
    // through the callback.
    ASSERT_FALSE(reporter->report(EventType::Maint, OneRecord("1"), outcomes.For("one")));
    ASSERT_TRUE(outcomes.Wait(1));
    EXPECT_EQ(outcomes.Got()[0].second.code, 200);
    ASSERT_TRUE(raw.WaitForRequests(1, 5000));
    const std::string request = raw.Requests()[0];

    // The names in the order they appear in the request head.
    std::vector<std::string> names;
    // The blank line that ends the head. Its first CRLF also ends the last header line, which is
    // what stops the loop below.
    const size_t headEnd = request.find("\r\n\r\n");
    // Starts after the request line, which has no header name.
    size_t pos = request.find("\r\n") + 2;
    while (pos < headEnd) {
        const size_t eol = request.find("\r\n", pos);
        names.push_back(request.substr(pos, request.find(':', pos) - pos));
        // For the last header eol equals headEnd, so pos becomes headEnd + 2 and the loop ends.
        pos = eol + 2;
    }
    const std::vector<std::string> ours = {"App-Id",      "App-Ver",    "Sdk-Name", "Sdk-Ver",
                                           "Device-Type", "Request-Id", "Alpha",    "Mid",
                                           "Zeta"};
    std::vector<std::string> seen;
    for (const std::string &name : names) {
        // Drops names the HTTP client adds by itself, such as Host, so the comparison covers the
        // relative order of the reporter's headers and nothing else. A missing or doubled header
        // still fails it.
        if (std::find(ours.begin(), ours.end(), name) != ours.end()) {
            seen.push_back(name);
        }
    }
    EXPECT_EQ(seen, ours);
    EXPECT_EQ(http_server::RawHeader(request, "App-Id"), "com.example.test");
    EXPECT_EQ(http_server::RawHeader(request, "Sdk-Name"), "KeenstatCppSDK");
    EXPECT_EQ(http_server::RawHeader(request, "Sdk-Ver"), "1.0.0.305");
    EXPECT_EQ(http_server::RawHeader(request, "Device-Type"), "iOS");
    EXPECT_EQ(http_server::RawHeader(request, "Request-Id").size(), 32U);
    // Both outcomes are accepted: no Content-Type at all, or the one libcurl puts on a POST by
    // default.
    EXPECT_TRUE(http_server::RawHeader(request, "Content-Type").empty() ||
                http_server::RawHeader(request, "Content-Type") == "application/x-www-form-urlencoded");
    // The compression lies inside the report document, so the HTTP layer must not announce an
    // encoding.
    EXPECT_TRUE(request.find("Content-Encoding") == std::string::npos);

    // The body is the report itself and opens with the private key.
    http_server::AnalyticsReport opened;
    // The body starts four bytes after headEnd, past the two CRLF pairs.
    ASSERT_TRUE(http_server::OpenAnalyticsReport(request.substr(headEnd + 4),
                                                 dodada_test::ReadFileText(analytics_test::TestKeys::Get().rsaPrivate),
                                                 &opened))
        << opened.error;
    // The same id must stand in the HTTP header and in the document, so that the two can be
    // matched.
    EXPECT_EQ(opened.header.value("requestid", ""), http_server::RawHeader(request, "Request-Id"));
}

TEST_F(KsReporter, AnswersArrivingInReverseOrderReachTheirOwnReports)
{
    Response slow = Response::Text(500, "");
    // The delay holds back only the first answer, long enough for the second report to be sent and
    // answered meanwhile.
    slow.delayMs = 1500;
    c_.collector->Answer({slow, Response::Text(200, "")});
    auto reporter = keenstat::detail::make_http_reporter(Conf());
    Outcomes outcomes;
    ASSERT_FALSE(reporter->report(EventType::Maint, OneRecord("first"), outcomes.For("first")));
    // Waits until the first report has reached the collector, so that it takes the slow answer.
    // Without this the two requests could arrive in either order and swap their answers.
    ASSERT_TRUE(c_.collector->WaitForReports(1, 10000));
    ASSERT_FALSE(reporter->report(EventType::Oper, OneRecord("second"), outcomes.For("second")));
    ASSERT_TRUE(outcomes.Wait(2));
    const auto got = outcomes.Got();
    EXPECT_EQ(got[0].first, "second");
    EXPECT_EQ(got[0].second.code, 200);
    EXPECT_EQ(got[1].first, "first");
    EXPECT_EQ(got[1].second.code, 500);
    // A 500 is a completed transfer, so the status is the code and there is no error text.
    EXPECT_TRUE(got[1].second.message.empty());
    const auto reports = c_.collector->Reports();
    // The collector lists reports by arrival: "first" is at index 0 here although its answer came
    // last.
    ASSERT_EQ(reports.size(), 2U);
    EXPECT_EQ(reports[0].events[0].name, "first");
    EXPECT_EQ(reports[1].path, http_server::kAnalyticsOperPath);
    EXPECT_EQ(reports[1].header.value("serviceid", ""), "zorvioperqrt");
}

TEST_F(KsReporter, TransferFailuresReachTheCallbackWithTheClientsCode)
{
    RefusingPort refusing;
    ASSERT_NE(refusing.Port(), 0);
    // A second authority, unrelated to the one that signed the collector's certificate. Trusting
    // only this one must make the TLS handshake fail.
    test_pki::CertAuthority other;
    ASSERT_TRUE(other.Make(test_pki::KeyType::kEc, "Other CA"));
    const std::string otherCa = c_.dir.Join("other_ca.pem");
    ASSERT_TRUE(dodada_test::WriteFileText(otherCa, other.CertPem()));

    struct Case {
        const char *what;
        std::string url;
        std::string cacert;
        const char *message;
    };
    const Case cases[] = {
        {"refused port", "https://127.0.0.1:" + std::to_string(refusing.Port()) + "/common/zorvimaintqrt", c_.caFile,
         "CURLE_COULDNT_CONNECT"},
        // The collector's certificate is not from the CA the file names.
        {"untrusted server", c_.Base() + http_server::kAnalyticsMaintPath, otherCa, "CURLE_PEER_FAILED_VERIFICATION"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto conf = Conf();
        conf.report_url_map[EventType::Maint] = c.url;
        conf.cacert_path = c.cacert;
        auto reporter = keenstat::detail::make_http_reporter(conf);
        Outcomes outcomes;
        ASSERT_FALSE(reporter->report(EventType::Maint, OneRecord("1"), outcomes.For("x")));
        ASSERT_TRUE(outcomes.Wait(1));
        // Both failures carry the same code, 12; only the message, the name of curl's own error,
        // tells them apart.
        EXPECT_EQ(outcomes.Got()[0].second.code, 12);
        EXPECT_EQ(outcomes.Got()[0].second.message, c.message);
    }
    // The untrusted case does reach the collector's port, but verification fails before the
    // request is sent, so no report may be recorded.
    EXPECT_TRUE(c_.collector->Reports().empty());
}

TEST_F(KsReporter, AConfigurationThatFailsTheCheckGivesTheBaseReporter)
{
    struct Case {
        const char *what;
        // A plain function pointer is enough because the lambdas capture nothing. Each one spoils
        // a single field of an otherwise valid configuration.
        void (*change)(keenstat::detail::HttpReporterConf &);
        const char *logged;
    };
    const Case cases[] = {
        {"no type-2 URL", [](auto &c) { c.report_url_map.erase(EventType::DiffPrivacy); },
         "can't find url for EventType:diffprivacy"},
        {"no CA file", [](auto &c) { c.cacert_path += ".missing"; }, " is not regular file"},
        {"CA path is a folder", [](auto &c) { c.cacert_path = "/tmp"; }, "CACert:/tmp is not regular file"},
        {"empty app id", [](auto &c) { c.app_id.clear(); }, "conf.app_id should not be empty"},
        {"empty device type", [](auto &c) { c.device_type.clear(); }, "conf.device_type should not be empty"},
        {"public key file holds a certificate", [](auto &c) { c.pubkey_path = c.cacert_path; }, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto conf = Conf();
        c.change(conf);
        LogTap tap;
        // The check is called directly because the factory reports no error of its own: it hands
        // back a reporter in either case.
        EXPECT_EQ(HttpReporter::http_conf_check(conf), std::make_error_code(std::errc::invalid_argument));
        EXPECT_TRUE(tap.Contains(c.logged));
        // The result is still usable as an object, so callers need no null test; it is just
        // unavailable for each type and refuses each report.
        auto reporter = keenstat::detail::make_http_reporter(conf);
        for (EventType type : {EventType::Oper, EventType::Maint, EventType::DiffPrivacy}) {
            EXPECT_FALSE(reporter->is_available(type));
            EXPECT_EQ(reporter->report(type, OneRecord("1"), nullptr),
                      keenstat::make_error_code(keenstat::KsErrc::not_implemented));
        }
    }
    EXPECT_TRUE(c_.collector->Reports().empty());
}

TEST_F(KsReporter, AnUnknownTypeHasNoUrl)
{
    // Built directly with a valid configuration, so the refusals below come from the missing URL.
    // That is why the error is invalid_argument and not the base reporter's not_implemented.
    HttpReporter reporter(Conf());
    LogTap tap;
    EXPECT_EQ(reporter.lookup_url(static_cast<EventType>(7)), "");
    EXPECT_TRUE(tap.Contains("can't report: report url for type:7not found."));
    EXPECT_FALSE(reporter.is_available(static_cast<EventType>(7)));
    EXPECT_EQ(reporter.report(static_cast<EventType>(7), OneRecord("1"), nullptr),
              std::make_error_code(std::errc::invalid_argument));
}

TEST_F(KsReporter, DestroyingTheReporterWithAReportInFlightCallsNothing)
{
    Response slow = Response::Text(200, "");
    slow.delayMs = 3000;
    c_.collector->Answer({slow});
    // Declared outside the inner block, so it is still alive if a callback were to fire after the
    // reporter is gone.
    Outcomes outcomes;
    {
        HttpReporter reporter(Conf());
        ASSERT_FALSE(reporter.report(EventType::Maint, OneRecord("1"), outcomes.For("gone")));
        // Makes sure the request is truly in flight when the block ends and the reporter is
        // destroyed.
        ASSERT_TRUE(c_.collector->WaitForReports(1, 10000));
    }
    // The answer is due 3000 ms after the request, so a wait of 4000 ms covers the moment at which
    // a late callback would come.
    EXPECT_FALSE(outcomes.Wait(1, 4000));
}

}  // namespace

namespace {

TEST_F(KsReporter, AStoppedEngineHoldsNoCaller)
{
    auto &engine = framework::EngineSDK::GetInstance();
    {
        HttpReporter reporter(Conf());
        // Stopped after the reporter was built, so both report() and the destructor run against an
        // engine that is not running.
        engine.Stop();
        // Neither the report nor the reporter's end waits for a next start.
        EXPECT_EQ(reporter.report(EventType::Maint, OneRecord("1"), nullptr),
                  keenstat::make_error_code(keenstat::KsErrc::server_error));
    }
    // Needed for the rest of the suite too, since the engine is started just once in
    // SetUpTestSuite.
    engine.Start();
    HttpReporter reporter(Conf());
    Outcomes outcomes;
    // A new reporter must work normally after the restart, which shows that the stop leaves
    // nothing behind that blocks later reports.
    ASSERT_FALSE(reporter.report(EventType::Maint, OneRecord("1"), outcomes.For("after restart")));
    ASSERT_TRUE(outcomes.Wait(1));
    EXPECT_EQ(outcomes.Got()[0].second.code, 200);
}

}  // namespace
