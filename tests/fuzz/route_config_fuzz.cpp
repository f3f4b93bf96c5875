// libFuzzer target for the route-service client's configuration readers and
// the answer head it writes: each input is read as a server configuration
// file, as a route configuration file, and as the header block of a route
// server's answer, from which the head of a success cache text is made. The
// server configuration's time-out must come out bounded, and the head must
// read back as a success with its own rule and time, whatever headers the
// server sent.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "discovery/route/krs_clock.h"
#include "discovery/route/krs_http_logic.h"
#include "discovery/route/krs_server_logic.h"
#include "discovery/route/route_config_json.h"

namespace {

constexpr int64_t kNow = 1700000000;
const char *const kRule = "app_name=demo&ser_country=DE";
const char *const kBody = R"({"resultCode":0,"services":{"rtc_signal":{"websocket":"wss://fuzz"}}})";

int64_t FixedNow()
{
    return kNow;
}

void ReadConfigs(const std::string &text)
{
    try {
        const krs::ServerConfig config = krs::ParseServerConfigText(text);
        if (config.queryTimeout < krs::kQueryTimeoutMin || config.queryTimeout > krs::kQueryTimeoutMax) {
            std::abort();
        }
    } catch (const nlohmann::json::exception &) {
    }
    try {
        (void)krs::ParseRouteConfigText(text);
    } catch (const nlohmann::json::exception &) {
    }
}

void HeadReadsBack(const std::string &headers)
{
    const std::string start = std::string("Rule: ") + kRule + "\r\nService-List: " +
                              krs::MakeServiceListBody({"rtc_signal"}) + "\r\nCache-time: " + std::to_string(kNow) +
                              "\r\n";
    const std::string head = krs::MakeCacheHeadText(start, headers);
    if (head.compare(0, start.size(), start) != 0 || head.size() < 4 || head.compare(head.size() - 4, 4, "\r\n\r\n") != 0 ||
        head.find("\r\n\r\n") != head.size() - 4) {
        std::abort();
    }
    auto instance = std::make_shared<krs::KrsClientInstance>();
    instance->baseInfo = std::make_shared<krs::KrsBaseInfoInner>();
    krs::KrsServerLogic logic(nullptr, instance);
    (void)logic.ParseCacheText(head + kBody);
    if (!instance->cacheStatusOk || instance->queryString != kRule || instance->cacheTime != kNow ||
        instance->serviceUrlInfo.services["rtc_signal"]["websocket"] != "wss://fuzz") {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    netcradle::KrsSetClock(&FixedNow);
    const std::string text(reinterpret_cast<const char *>(data), size);
    ReadConfigs(text);
    HeadReadsBack(text);
    return 0;
}
