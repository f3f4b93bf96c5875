// Peers of the domain query's tests: the route helper's work folder (what
// the service keeps as the route-service path, with "krs-user" inside)
// routed to the loopback HTTPS route server, and route answers for the two
// services the helper asks for.
#ifndef DODADA_TESTS_DISCOVERY_QUERY_QUERY_TEST_PEERS_H
#define DODADA_TESTS_DISCOVERY_QUERY_QUERY_TEST_PEERS_H

#include <sys/stat.h>

#include <map>
#include <string>

#include "common/temp_dir.h"
#include "discovery/route/route_client_fixture.h"

namespace query_test {

inline const std::string kRtcService = "com.velora.cloud.videoqtn";
inline const std::string kKsService = "com.velora.cloud.keenstat.aspg";

// Replaces every from in text by to.
inline std::string ReplaceAll(std::string text, const std::string &from, const std::string &to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// A route-server answer: the signalling service's key-to-url pairs and the
// analytics service's (each left out when empty).
inline std::string RouteBody(const std::map<std::string, std::string> &rtc,
                             const std::map<std::string, std::string> &ks)
{
    auto object = [](const std::map<std::string, std::string> &pairs) {
        std::string text;
        for (const auto &pair : pairs) {
            text += (text.empty() ? "" : ",") + ("\"" + pair.first + "\":\"" + pair.second + "\"");
        }
        return "{" + text + "}";
    };
    std::string services;
    if (!rtc.empty()) {
        services += "\"" + kRtcService + "\":" + object(rtc);
    }
    if (!ks.empty()) {
        services += (services.empty() ? "" : ",") + ("\"" + kKsService + "\":" + object(ks));
    }
    return R"({"resultCode":0,"errorDesc":"","services":{)" + services + "}}";
}

// The service's route-service folder: Path() is what RtcInit keeps, the
// client's work folder is Path() + "/krs-user/".
class RouteFolder {
public:
    RouteFolder() : dir_("krs_ct") {}
    const std::string &Path() const { return dir_.Path(); }

    // The work folder with the committed SDK route file (its services
    // renamed to the helper's), the server configuration naming baseUrl and
    // the CA file.
    bool Make(const std::string &baseUrl, const std::string &caPem)
    {
        const std::string work = dir_.Join("krs-user");
        if (!MakeDir(work) || !MakeDir(work + "/router") || !MakeDir(work + "/config")) {
            return false;
        }
        const std::string file = "krs_sdk_global_route_config_rtc.json";
        std::string text = dodada_test::ReadFileText(std::string(ROUTE_FIXTURE_DIR) + "/router/" + file);
        text = ReplaceAll(ReplaceAll(text, "\"rtc_signal\"", "\"" + kRtcService + "\""), "\"rtc_analytics\"",
                          "\"" + kKsService + "\"");
        const std::string config = R"({"krs_server": {"krs_base_url": [")" + baseUrl +
                                   R"("], "krs_query_endpoint": ")" + route_test::kEndpoint +
                                   R"(", "krs_query_timeout": 5}})";
        return !text.empty() && dodada_test::WriteFileText(work + "/router/" + file, text) &&
               dodada_test::WriteFileText(work + "/config/krs_sdk_server_config.json", config) &&
               dodada_test::WriteFileText(work + "/config/zqb_root.pem", caPem);
    }

private:
    static bool MakeDir(const std::string &path) { return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST; }
    dodada_test::TempDir dir_;
};

}  // namespace query_test

#endif
