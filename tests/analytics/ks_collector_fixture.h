// A loopback HTTPS analytics collector with its test CA and RSA key pair,
// and an SDK configuration that reports to it, for the intake, reporter,
// builder and adapter tests.
#ifndef DODADA_TESTS_ANALYTICS_KS_COLLECTOR_FIXTURE_H
#define DODADA_TESTS_ANALYTICS_KS_COLLECTOR_FIXTURE_H

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "analytics/framework/engine_sdk.h"
#include "analytics/sdk/ks_conf.h"
#include "analytics_collector.h"
#include "analytics/analytics_test_util.h"
#include "common/temp_dir.h"
#include "http_server.h"
#include "test_pki.h"

namespace analytics_test {

// The CA, the server and the collector; one TLS server at a time per
// process.
struct LoopbackCollector {
    dodada_test::TempDir dir {"ks_collector"};
    test_pki::TestPki pki;
    std::string caFile = dir.Join("cacert.pem");
    std::unique_ptr<http_server::HttpServer> server;
    std::unique_ptr<http_server::AnalyticsCollector> collector;

    bool Start(std::vector<http_server::Response> answers = {http_server::Response::Text(200, "")})
    {
        const TestKeys &keys = TestKeys::Get();
        if (!keys.ok || !test_pki::MakeTestPki(&pki) || !dodada_test::WriteFileText(caFile, pki.caCertPem)) {
            return false;
        }
        http_server::ServerOptions options;
        options.tls = true;
        options.certPem = pki.serverCertPem;
        options.keyPem = pki.serverKeyPem;
        server = std::make_unique<http_server::HttpServer>(options);
        collector = std::make_unique<http_server::AnalyticsCollector>(
            *server, dodada_test::ReadFileText(keys.rsaPrivate), std::move(answers));
        return server->Start();
    }

    std::string Base() const { return server->BaseUrl(); }
};

inline keenstat::detail::KsConf CollectorConf(const LoopbackCollector &c, const std::string &dbPath)
{
    keenstat::detail::KsConf conf;
    conf.service_tag = "TAG_TEST";
    conf.app_id = "com.example.test";
    conf.app_version = "v1.0.0";
    conf.device_type = "iOS";
    conf.events_common.properties._lib_name = "KeenstatCppSDK";
    conf.events_common.properties._lib_ver = "1.0.0.305";
    conf.db_path = dbPath;
    conf.pubkey_path = TestKeys::Get().rsaPublic;
    conf.cacert_path = c.caFile;
    conf.report_url_map = {{keenstat::EventType::Oper, c.Base() + http_server::kAnalyticsOperPath},
                           {keenstat::EventType::Maint, c.Base() + http_server::kAnalyticsMaintPath},
                           {keenstat::EventType::DiffPrivacy, c.Base() + http_server::kAnalyticsDiffPrivacyPath}};
    return conf;
}

// Polls a condition every 20 ms until it holds or timeoutMs passes.
template <typename F>
bool WaitUntil(F condition, int timeoutMs = 10000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Rows of the event table read with the sqlite3 command; -1 when it fails.
inline long SqliteCount(const std::string &db, const std::string &where = "")
{
    const auto r = Run("sqlite3 " + ShellQuote(db) + " " +
                       ShellQuote("select count(*) from event" + (where.empty() ? "" : " where " + where) + ";") +
                       " 2>/dev/null");
    return r.ok ? std::stol(r.out) : -1;
}

}  // namespace analytics_test

#endif
