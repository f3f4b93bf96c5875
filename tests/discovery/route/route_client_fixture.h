// Test helpers of the route-service client against a loopback route server:
// a test clock, a work folder made from the committed fixtures with the
// server configuration pointing at the server and "config/zqb_root.pem"
// holding the test CA, the HTTPS route server with its certificates, and
// the answers it scripts.
#ifndef DODADA_TESTS_DISCOVERY_ROUTE_ROUTE_CLIENT_FIXTURE_H
#define DODADA_TESTS_DISCOVERY_ROUTE_ROUTE_CLIENT_FIXTURE_H

#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/utsname.h>

#include <cerrno>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "discovery/route/krs_client.h"
#include "discovery/route/krs_client_impl.h"
#include "discovery/route/krs_clock.h"
#include "discovery/route/route_log_capture.h"
#include "http_server.h"
#include "test_pki.h"

namespace route_test {

// The client's wall clock: a fixed second, moved by the tests; with a step
// every reading advances it (time passing between two readings).
class TestClock {
public:
    static constexpr int64_t kStart = 1700000000;

    TestClock()
    {
        Now() = kStart;
        Step() = 0;
        netcradle::KrsSetClock(&TestClock::Read);
    }
    ~TestClock() { netcradle::KrsSetClock(nullptr); }
    static void Set(int64_t seconds) { Now() = seconds; }
    static void Advance(int64_t seconds) { Now() += seconds; }
    static int64_t Get() { return Now().load(); }
    static void SetStep(int64_t step) { Step() = step; }

private:
    static std::atomic<int64_t> &Now()
    {
        static std::atomic<int64_t> now{kStart};
        return now;
    }
    static std::atomic<int64_t> &Step()
    {
        static std::atomic<int64_t> step{0};
        return step;
    }
    static int64_t Read() { return Now().fetch_add(Step().load()); }
};

// The endpoint that the work folder's server configuration appends.
inline const std::string kEndpoint = "/route/v1/services/query";

// The route server's path for one base path ("/a" gives "/a" + endpoint).
inline std::string RoutePath(const std::string &base)
{
    return base + kEndpoint;
}

// A route-server answer: status 200, the JSON body, the given extra headers.
inline http_server::Response Answer(const std::string &body, http_server::HeaderList headers = {})
{
    http_server::Response response;
    response.status = 200;
    response.headers = std::move(headers);
    response.headers.emplace_back("Content-Type", "application/json");
    response.body = body;
    return response;
}

inline http_server::Response AnswerMaxAge(const std::string &body, int maxAge)
{
    return Answer(body, {{"Cache-Control", "max-age=" + std::to_string(maxAge)}});
}

// A status-200 answer of some 64 KiB of gzip that decodes to 64 MiB of
// zeros: far past the client's answer bound once decoded.
inline http_server::Response GzipBombAnswer()
{
    http_server::Response response;
    response.headers = {{"Content-Type", "application/json"}, {"Content-Encoding", "gzip"}};
    response.body = http_server::GzipRepeated(std::string(65536, '\0'), 1024);
    return response;
}

// An answer routing rtc_signal's "websocket" key to the url.
inline std::string SignalBody(const std::string &url)
{
    return R"({"resultCode":0,"errorDesc":"","services":{"rtc_signal":{"websocket":")" + url + R"("}}})";
}

// The websocket url the local route configuration gives DE.
inline const std::string kLocalSignalUrl = "wss://sig-eu.route.test:8443/rtc";

// The test CA, a server certificate from it and one from another CA.
struct RouteCerts {
    test_pki::CertAuthority ca;
    test_pki::CertAuthority otherCa;
    test_pki::Identity trusted;
    test_pki::Identity untrusted;

    bool Make()
    {
        return ca.Make(test_pki::KeyType::kEc, "Route Test CA") && otherCa.Make(test_pki::KeyType::kEc, "Other CA") &&
               ca.IssueServer(&trusted, "IP:127.0.0.1") && otherCa.IssueServer(&untrusted, "IP:127.0.0.1");
    }
};

inline std::unique_ptr<http_server::HttpServer> StartRouteServer(const test_pki::Identity &identity)
{
    http_server::ServerOptions options;
    options.tls = true;
    options.certPem = identity.certPem;
    options.keyPem = identity.keyPem;
    auto server = std::make_unique<http_server::HttpServer>(options);
    if (!server->Start()) {
        return nullptr;
    }
    return server;
}

// A work folder: "router" with the committed route files (the SDK file
// always, the application file when asked), "config" with the server
// configuration and the CA file.
class WorkFolder {
public:
    WorkFolder() : dir_("route_work") {}

    const std::string &Path() const { return dir_.Path(); }
    std::string Join(const std::string &relative) const { return dir_.Join(relative); }

    bool Make(const std::vector<std::string> &baseUrls, int timeoutSeconds, const std::string &caPem,
              bool withAppFile = false)
    {
        if (!MakeFolder("router") || !MakeFolder("config")) {
            return false;
        }
        std::vector<std::string> files = {"krs_sdk_global_route_config_rtc.json"};
        if (withAppFile) {
            files.push_back("krs_app_global_route_config.json");
        }
        for (const std::string &file : files) {
            const std::string text = dodada_test::ReadFileText(std::string(ROUTE_FIXTURE_DIR) + "/router/" + file);
            if (text.empty() || !dodada_test::WriteFileText(Join("router/" + file), text)) {
                return false;
            }
        }
        std::string urls;
        for (const std::string &url : baseUrls) {
            urls += (urls.empty() ? "\"" : ", \"") + url + "\"";
        }
        const std::string config = R"({"krs_server": {"krs_base_url": [)" + urls + R"(], "krs_query_endpoint": ")" +
                                   kEndpoint + R"(", "krs_query_timeout": )" + std::to_string(timeoutSeconds) +
                                   "}}";
        return dodada_test::WriteFileText(Join("config/krs_sdk_server_config.json"), config) &&
               (caPem.empty() || dodada_test::WriteFileText(Join("config/zqb_root.pem"), caPem));
    }

    bool MakeFolder(const std::string &relative) const
    {
        const std::string path = Join(relative);
        return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
    }

    // The single file of "cache" (empty when there is none or several).
    std::string CacheFile() const
    {
        std::vector<std::string> names = Entries("cache");
        return names.size() == 1 ? Join("cache/" + names.front()) : std::string();
    }

    std::vector<std::string> Entries(const std::string &relative) const
    {
        std::vector<std::string> names;
        DIR *dir = opendir(Join(relative).c_str());
        if (dir == nullptr) {
            return names;
        }
        while (const struct dirent *entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        closedir(dir);
        return names;
    }

private:
    dodada_test::TempDir dir_;
};

// A base info as the service's route helper fills it.
inline std::shared_ptr<netcradle::KrsBaseInfo> MakeBaseInfo(const std::string &workFolder, const std::string &app,
                                                            const std::string &serCountry)
{
    auto info = netcradle::CreateKrsBaseInfo();
    info->SetPackageName("VlRtc");
    info->SetPackageVersion("1.0");
    info->SetProductName("PC");
    info->SetProductLine("rtc");
    info->SetAppName(app.c_str());
    info->SetSerCountry(serCountry.c_str());
    info->SetConfigFilePath(workFolder.c_str());
    return info;
}

// The user agent the client sends from this machine.
inline std::string ExpectedUserAgent()
{
    struct utsname name {};
    uname(&name);
    return std::string("VlRtc/1.0 (") + name.sysname + ";" + name.release + ";" + name.machine +
           ") NETCRADLE_MP_KRS/5.0.4.300/rtc/PC no_service_name";
}

// The client's helper, for its instance.
inline std::shared_ptr<netcradle::KrsClientHelper> HelperOf(const std::shared_ptr<netcradle::KrsClient> &client)
{
    auto impl = std::dynamic_pointer_cast<netcradle::KrsClientImpl>(client);
    return impl ? impl->Helper() : nullptr;
}

inline size_t CountRequests(const http_server::HttpServer &server, const std::string &path)
{
    size_t count = 0;
    for (const http_server::Request &request : server.Requests()) {
        count += request.path == path ? 1 : 0;
    }
    return count;
}

// The common frame: clock, log capture, certificates, work folder, server.
class RouteClientTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(certs_.Make()); }

    // Starts the server (trusted certificate unless told otherwise) and
    // writes the work folder with the given base paths.
    void StartWith(const std::vector<std::string> &basePaths, int timeoutSeconds = 3, bool withAppFile = false,
                   bool trusted = true)
    {
        server_ = StartRouteServer(trusted ? certs_.trusted : certs_.untrusted);
        ASSERT_NE(server_, nullptr);
        std::vector<std::string> urls;
        for (const std::string &path : basePaths) {
            urls.push_back(server_->BaseUrl() + path);
        }
        ASSERT_TRUE(work_.Make(urls, timeoutSeconds, certs_.ca.CertPem(), withAppFile));
    }

    std::shared_ptr<netcradle::KrsClient> MakeClient(const std::string &app = "demo", const std::string &ser = "DE")
    {
        return netcradle::CreateKrsClient(MakeBaseInfo(work_.Path(), app, ser), log_.Context());
    }

    TestClock clock_;
    RouteLogCapture log_;
    RouteCerts certs_;
    WorkFolder work_;
    std::unique_ptr<http_server::HttpServer> server_;
};

}  // namespace route_test

#endif
