// The cache file and route-server parts of KrsServerLogic.
#include "discovery/route/krs_server_logic.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <map>
#include <nlohmann/json.hpp>
#include <openssl/crypto.h>

#include "discovery/route/file_util.h"
#include "discovery/route/krs_clock.h"
#include "discovery/route/krs_http_logic.h"
#include "discovery/route/string_util.h"
#include "discovery/route/thread_pool.h"

namespace krs {

using netcradle::LOG_LEVEL_DEBUG;
using netcradle::LOG_LEVEL_ERROR;
using netcradle::LOG_LEVEL_INFO;
using netcradle::LOG_LEVEL_WARN;

namespace {

const char *const kProductToken = "NETCRADLE_MP_KRS";
const char *const kProductVersion = "5.0.4.300";

// A decimal number the way strtoll with base 10 reads it: 0 without digits.
int64_t ReadNumber(const std::string &text)
{
    return static_cast<int64_t>(std::strtoll(text.c_str(), nullptr, 10));
}

// a + b, held at the ends of the range: cache heads come from a file, and
// their times and max-ages may be anything.
int64_t SaturatingAdd(int64_t a, int64_t b)
{
    int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        return b > 0 ? INT64_MAX : INT64_MIN;
    }
    return sum;
}

// The answer body's fields; a wrong type leaves as the JSON library's
// exception.
ServiceUrlInfo ReadAnswer(const std::string &body)
{
    const nlohmann::json answer = nlohmann::json::parse(body);
    if (!answer.is_object()) {
        throw nlohmann::json::type_error::create(302, "the answer is not an object", &answer);
    }
    ServiceUrlInfo info;
    const nlohmann::json &code = answer.at("resultCode");
    if (code.is_boolean()) {
        info.resultCode = code.get<bool>() ? 1 : 0;
    } else {
        if (!code.is_number()) {
            throw nlohmann::json::type_error::create(302, "resultCode is not a number", &code);
        }
        info.resultCode = static_cast<int32_t>(code.get<int64_t>());
    }
    if (answer.contains("errorDesc")) {
        info.errorDesc = answer.at("errorDesc").get<std::string>();
    }
    if (answer.contains("errorList")) {
        info.errorList = answer.at("errorList").get<std::map<std::string, std::string>>();
    }
    if (answer.contains("services")) {
        info.services = answer.at("services").get<ServiceUrls>();
    }
    return info;
}

}  // namespace

int KrsServerLogic::GetAllServiceUrl(bool allowLocal, bool useCache)
{
    KRS_LOG(moduleContext_, LOG_LEVEL_INFO,
            "KrsServerLogic::GetAllServiceUrl, enter to get all url from cache, server or local.");
    int result = netcradle::KRS_FAILURE;
    if (useCache) {
        KRS_LOG(moduleContext_, LOG_LEVEL_INFO,
                "KrsServerLogic::GetAllServiceUrl, enter to get all service url from local cache file.");
        if (GetAllServiceUrlFromCache() == 0) {
            return netcradle::KRS_SUCCESS;
        }
    }
    const bool heldBack =
        instance_->cacheStatusOk && netcradle::KrsNowSeconds() < SaturatingAdd(instance_->cacheTime, kSuppressSeconds);
    if (!heldBack) {
        KRS_LOG(moduleContext_, LOG_LEVEL_INFO,
                "KrsServerLogic::GetAllServiceUrl, enter to get all service url from server.");
        result = GetAllServiceUrlFromServer();
    }
    if (result != netcradle::KRS_SUCCESS && allowLocal) {
        KRS_LOG(moduleContext_, LOG_LEVEL_INFO,
                "KrsServerLogic::GetAllServiceUrl, enter to get all service url from local file.");
        instance_->expireTime = SaturatingAdd(netcradle::KrsNowSeconds(), kSuppressSeconds);
        instance_->cacheStatusOk = false;
        result = GetAllServiceUrlFromLocal();
    }
    if (result != netcradle::KRS_SUCCESS) {
        KRS_LOG(moduleContext_, LOG_LEVEL_INFO, "KrsServerLogic::GetAllServiceUrl, init all service url failure");
    }
    return result;
}

int KrsServerLogic::GetAllServiceUrlFromCache()
{
    std::string text;
    if (netcradle::ReadFile(instance_->baseInfo->cache_file_path, text) != netcradle::FILE_OK) {
        KRS_LOG(moduleContext_, LOG_LEVEL_WARN, "KrsClientHelper::KrsInit, cannot read the local cache file");
        return 1;
    }
    return ParseCacheText(text);
}

int KrsServerLogic::ParseCacheText(const std::string &text)
{
    const std::vector<std::string> parts = netcradle::SplitOnce(text, "\r\n\r\n");
    if (parts.size() != 2) {
        KRS_LOG(moduleContext_, LOG_LEVEL_WARN,
                "KrsClientHelper::KrsInit, cannot parse the local cache file to head and body");
        return 1;
    }
    const std::vector<std::string> lines = netcradle::SplitAll(parts[0], "\r\n");
    if (lines.size() == 1) {
        KRS_LOG(moduleContext_, LOG_LEVEL_WARN, "KrsClientHelper::KrsInit, cannot parse the local cache head");
        return 1;
    }
    if (ParaseHeaders(lines) != 0 || ParaseBody(parts[1]) != 0) {
        return 1;
    }
    if (netcradle::KrsNowSeconds() > instance_->expireTime) {
        KRS_LOG(moduleContext_, LOG_LEVEL_WARN, "KrsServerLogic::GetAllServiceUrlFromCache: cache has expired.");
        return 1;
    }
    return 0;
}

int KrsServerLogic::ParaseHeaders(const std::vector<std::string> &lines)
{
    // A line's name is the text before its first ":", compared whole: a
    // name merely containing "Rule" or "Cache-time" (inside the service list,
    // say) selects nothing.
    std::map<std::string, std::string> values;
    static const char *const kNames[] = {"Expires",    "Cache-Control", "Rule", "Access-Control-Allow-Origin",
                                         "Cache-time", "Cache-status"};
    for (const std::string &line : lines) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        const std::string name = line.substr(0, colon);
        for (const char *known : kNames) {
            if (name == known) {
                std::string value = line.substr(colon + 1);
                netcradle::Trim(value);
                values[name] = value;
                break;
            }
        }
    }
    instance_->cacheStatusOk = values["Cache-status"] == "success";
    instance_->cacheTime = ReadNumber(values["Cache-time"]);
    if (instance_->cacheStatusOk) {
        instance_->expireTime = SaturatingAdd(instance_->cacheTime, ReadNumber(values["Cache-Control"]));
        instance_->queryString = values["Rule"];
        instance_->expires = ReadNumber(values["Expires"]);
        instance_->allowOrigin = values["Access-Control-Allow-Origin"];
        return 0;
    }
    KRS_LOG(moduleContext_, LOG_LEVEL_WARN, "parse the local cache head failure: failed to access the server");
    instance_->expireTime = SaturatingAdd(instance_->cacheTime, kSuppressSeconds);
    return 1;
}

int KrsServerLogic::ParaseBody(const std::string &body)
{
    ServiceUrlInfo info;
    try {
        info = ReadAnswer(body);
    } catch (const nlohmann::json::exception &error) {
        KRS_LOG(moduleContext_, LOG_LEVEL_WARN, "KrsServerLogic::ParaseBody, parse response body failure: %s",
                error.what());
        return 1;
    }
    if (info.resultCode != 0) {
        KRS_LOG(moduleContext_, LOG_LEVEL_WARN, "KrsServerLogic::ParaseBody, resultCode return error:%d.",
                info.resultCode);
        return 1;
    }
    instance_->serviceUrlInfo = std::move(info);
    return 0;
}

std::string KrsServerLogic::MakeUserAgent()
{
    const KrsBaseInfoInner &base = *instance_->baseInfo;
    const std::string serviceName = instance_->serviceName.empty() ? "no_service_name" : instance_->serviceName;
    const std::string agent = "User-Agent: " + base.package_name + "/" + base.package_version + " (" + base.os_name +
                              ";" + base.os_version + ";" + base.device_name + ") " + kProductToken + "/" +
                              kProductVersion + "/" + base.product_line + "/" + base.product_name + " " + serviceName;
    KRS_LOG(moduleContext_, LOG_LEVEL_INFO, "agent is: %s", agent.c_str());
    return agent;
}

std::string KrsServerLogic::MakeQueryStr()
{
    const KrsBaseInfoInner &base = *instance_->baseInfo;
    const std::map<std::string, std::string> pairs = {
        {"reg_country", base.reg_country},       {"ser_country", base.ser_country},
        {"issue_country", base.issue_country},   {"country_source", base.country_source},
        {"app_name", base.app_name},
    };
    std::string query;
    for (const auto &pair : pairs) {
        if (!pair.second.empty()) {
            query += pair.first + "=" + pair.second + "&";
        }
    }
    if (!query.empty()) {
        query.pop_back();
    }
    KRS_LOG(moduleContext_, LOG_LEVEL_INFO, "query str is:%s", query.c_str());
    return query;
}

KrsServerLogic::KrsRequestResult KrsServerLogic::ThreadFunc(
    const std::shared_ptr<KrsClientInstance> &instance,
    const std::shared_ptr<netcradle::KrsModuleContext> &moduleContext, const std::string &url)
{
    KrsRequestResult result = RunRequest(instance, moduleContext, url);
    // The TLS library keeps state per thread (its random generators) that
    // it frees only at the thread's end; a pool worker may idle on past the
    // process's library clean-up, so the state goes with each request.
    OPENSSL_thread_stop();
    return result;
}

KrsServerLogic::KrsRequestResult KrsServerLogic::RunRequest(
    const std::shared_ptr<KrsClientInstance> &instance,
    const std::shared_ptr<netcradle::KrsModuleContext> &moduleContext, const std::string &url)
{
    KrsRequestResult result;
    std::shared_ptr<KrsHttpLogic> request;
    try {
        request = std::make_shared<KrsHttpLogic>(instance, moduleContext, url);
    } catch (const std::bad_alloc &) {
        KRS_LOG(moduleContext, LOG_LEVEL_ERROR, "KrsServerLogic::ThreadFunc, can not make KrsHttpLogic shared_ptr");
        return result;
    }
    result.code = request->InitHttpLogic();
    if (result.code != 0) {
        return result;
    }
    result.code = request->PostHttpsRequest();
    if (result.code != 0) {
        result.text = request->MakeFailedCache();
        return result;
    }
    result.text = request->MakeCacheHead() + request->GetResponseBody();
    KRS_LOG(moduleContext, LOG_LEVEL_DEBUG, "\n%s", result.text.c_str());
    return result;
}

int KrsServerLogic::GetAllServiceUrlFromServer()
{
    instance_->requestHeaders = {"Content-Type: application/json;charset=UTF-8", MakeUserAgent()};
    instance_->queryString = MakeQueryStr();
    const std::chrono::seconds timeout(instance_->queryTimeout);
    const std::string cachePath = instance_->baseInfo->cache_file_path;
    const std::shared_ptr<netcradle::ThreadPool> pool = instance_->requestPool;
    if (!pool) {
        KRS_LOG(moduleContext_, LOG_LEVEL_ERROR, "KrsClientHelper::KrsInit, the internal thread pool not init");
        return 1;
    }
    // The requests read a copy of what they need: one that outlives its wait
    // still reads while this thread goes on writing the instance.
    auto request = std::make_shared<KrsClientInstance>();
    request->baseInfo = instance_->baseInfo;
    request->serviceList = instance_->serviceList;
    request->requestHeaders = instance_->requestHeaders;
    request->queryString = instance_->queryString;
    request->queryTimeout = instance_->queryTimeout;
    std::string successText;
    std::string failureText;
    bool answered = false;
    for (const std::string &url : instance_->serverUrls) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::future<KrsRequestResult> future;
        try {
            future = pool->Submit(&KrsServerLogic::ThreadFunc, request, moduleContext_, url);
        } catch (const std::exception &error) {
            KRS_LOG(moduleContext_, LOG_LEVEL_ERROR, "KrsServerLogic::GetAllServiceUrlFromServer, %s", error.what());
            continue;
        }
        if (future.wait_until(deadline) != std::future_status::ready) {
            continue;  // a late result is dropped
        }
        KrsRequestResult result;
        try {
            result = future.get();
        } catch (const std::exception &error) {
            KRS_LOG(moduleContext_, LOG_LEVEL_ERROR, "KrsServerLogic::GetAllServiceUrlFromServer, %s", error.what());
            continue;
        }
        if (result.code != 0) {
            failureText = std::move(result.text);
            continue;
        }
        successText = std::move(result.text);
        answered = true;
        break;
    }
    if (answered) {
        KRS_LOG(moduleContext_, LOG_LEVEL_INFO, "GetAllServiceUrlFromServer, Get All KRS server Success");
        if (netcradle::WriteFile(successText, cachePath, std::ios::out | std::ios::binary) != netcradle::FILE_OK) {
            KRS_LOG(moduleContext_, LOG_LEVEL_ERROR, "GetAllServiceUrlFromServer, cannot write the cache file");
        }
        return GetAllServiceUrlFromCache();
    }
    KRS_LOG(moduleContext_, LOG_LEVEL_INFO, "GetAllServiceUrlFromServer, Get All KRS server Failure");
    if (netcradle::WriteFile(failureText, cachePath, std::ios::out | std::ios::binary) != netcradle::FILE_OK) {
        KRS_LOG(moduleContext_, LOG_LEVEL_ERROR, "GetAllServiceUrlFromServer, cannot write the cache file");
    }
    return 1;
}

}  // namespace krs
