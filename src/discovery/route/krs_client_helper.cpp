// Start-up and lookups of KrsClientHelper.
#include <nlohmann/json.hpp>

#include "discovery/route/file_path.h"
#include "discovery/route/krs_client_helper.h"
#include "discovery/route/krs_clock.h"
#include "discovery/route/string_util.h"
#include "discovery/route/thread_pool.h"

namespace netcradle {

namespace {

// The cache key when every part of it is empty.
const char *const kDefaultCacheKey = "com.velora.krs";
// The largest queue capacity never fills.
constexpr uint64_t kUnboundedQueue = static_cast<uint64_t>(-1);

}  // namespace

int KrsClientHelper::KrsInit()
{
    if (!baseInfo_) {
        KRS_LOG(moduleContext_, LOG_LEVEL_ERROR, "KrsClientHelper::KrsInit, param KrsBaseInfoInner is null");
        return KRS_CREATE_FAILED;
    }
    if (CheckBaseInfo() != KRS_SUCCESS) {
        return KRS_BASE_INFO_INVALID;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    serverLogic_.reset();
    if (CreateInstance() != KRS_SUCCESS) {
        KRS_LOG(moduleContext_, LOG_LEVEL_ERROR, "KrsClientHelper::KrsInit, create KrsClientInstance failure");
        return KRS_CREATE_FAILED;
    }
    int result = ParseServerConfig();
    if (result != KRS_SUCCESS) {
        return result;
    }
    MakeCacheFilePath();
    result = ParseRouteAndServiceList();
    if (result != KRS_SUCCESS) {
        return result;
    }
    try {
        instance_->threadPool = std::make_shared<ThreadPool>("krsThreadPool", kWorkerLimit, kUnboundedQueue);
        instance_->requestPool = std::make_shared<ThreadPool>("krsRequestPool", kWorkerLimit, kUnboundedQueue);
    } catch (const std::exception &) {
        KRS_LOG(moduleContext_, LOG_LEVEL_ERROR, "KrsClientHelper::KrsInit, the internal thread pool not init");
        instance_->threadPool.reset();
        instance_->requestPool.reset();
        return KRS_FAILURE;
    }
    try {
        serverLogic_ = std::make_shared<krs::KrsServerLogic>(moduleContext_, instance_);
    } catch (const std::exception &) {
        KRS_LOG(moduleContext_, LOG_LEVEL_ERROR, "KrsClientHelper::KrsInit, can not create KrsServerLogic shared_ptr");
        return KRS_FAILURE;
    }
    return serverLogic_->GetAllServiceUrl(true, true);
}

int KrsClientHelper::CheckBaseInfo()
{
    const struct {
        const std::string &value;
        const char *message;
    } kRequired[] = {
        {baseInfo_->os_name, "os_name is null."},
        {baseInfo_->os_version, "os_version is null."},
        {baseInfo_->device_name, "device_name is null."},
        {baseInfo_->package_name, "package_name is null."},
        {baseInfo_->package_version, "package_version is null."},
        {baseInfo_->product_line, "product_line is null."},
        {baseInfo_->product_name, "product_name is null."},
        {baseInfo_->service_config_path, "service config path is null."},
        {baseInfo_->router_files_folder, "router_files_folder is null."},
        {baseInfo_->cache_file_path, "cache file path is null."},
    };
    for (const auto &field : kRequired) {
        if (field.value.empty()) {
            KRS_LOG(moduleContext_, LOG_LEVEL_ERROR, "%s", field.message);
            return KRS_BASE_INFO_INVALID;
        }
    }
    return KRS_SUCCESS;
}

void KrsClientHelper::MakeCacheFilePath()
{
    const krs::KrsBaseInfoInner &base = *baseInfo_;
    std::string key = base.app_name + base.package_name + base.reg_country + base.ser_country + base.issue_country;
    if (instance_ && !instance_->serverUrls.empty()) {
        key += instance_->serverUrls.front();
    }
    if (key.empty()) {
        key = kDefaultCacheKey;
    }
    const std::string name = Sha256Hex(reinterpret_cast<const uint8_t *>(key.data()), key.size());
    baseInfo_->cache_file_path = FilePath(base.cache_file_path).Join(FilePath(name)).ToString();
}

int KrsClientHelper::CheckCacheExpired()
{
    if (instance_->expireTime >= KrsNowSeconds()) {
        return KRS_SUCCESS;
    }
    KRS_LOG(moduleContext_, LOG_LEVEL_INFO, "CheckCacheExpired: the cache is expired");
    instance_->expires = 0;
    instance_->allowOrigin.clear();
    instance_->expireTime = 0;
    const int result = serverLogic_->GetAllServiceUrl(false, false);
    if (result != KRS_SUCCESS) {
        KRS_LOG(moduleContext_, LOG_LEVEL_INFO, "result is not ok, result is %d", result);
    }
    return result;
}

int KrsClientHelper::ErrorStringToCode(const std::string &error)
{
    static const std::map<std::string, int> kCodes = {
        {"NOT_FIND_APPLICATION", KRS_NOT_FIND_APPLICATION},
        {"NOT_FIND_SERVICE_LIST", KRS_NOT_FIND_SERVICE_LIST},
        {"NOT_FIND_SERVING_COUNTRY_GROUP", KRS_NOT_FIND_SERVING_COUNTRY_GROUP},
        {"NOT_FIND_SERVICE", KRS_NOT_FIND_SERVICE},
        {"NOT_FIND_ADDRESS", KRS_NOT_FIND_ADDRESS},
        {"NOT_FIND_COUNTRY", KRS_NOT_FIND_COUNTRY},
    };
    const auto found = kCodes.find(error);
    return found == kCodes.end() ? KRS_FAILURE : found->second;
}

CtUrlMap KrsClientHelper::ToCtUrlMap(const std::map<std::string, std::string> &urls)
{
    if (urls.empty()) {
        return CtUrlMap();
    }
    CtUrlMap map(urls.size());
    for (const auto &pair : urls) {
        map.Add(CtString(pair.first.c_str()), CtString(pair.second.c_str()));
    }
    return map;
}

int KrsClientHelper::FindServiceLocked(const std::string &serviceName,
                                       const std::map<std::string, std::string> **urls)
{
    const krs::ServiceUrlInfo &info = instance_->serviceUrlInfo;
    const auto error = info.errorList.find(serviceName);
    if (error != info.errorList.end()) {
        return ErrorStringToCode(error->second);
    }
    const auto found = info.services.find(serviceName);
    if (found == info.services.end()) {
        return KRS_URL_NOT_FOUND;
    }
    *urls = &found->second;
    return KRS_SUCCESS;
}

int KrsClientHelper::GetServiceUrls(const std::string &serviceName, std::map<std::string, std::string> &urls)
{
    KRS_LOG(moduleContext_, LOG_LEVEL_INFO, "enter to get service url by service name logic");
    std::lock_guard<std::mutex> lock(mutex_);
    if (!instance_ || !serverLogic_) {
        return KRS_FAILURE;
    }
    const int expired = CheckCacheExpired();
    if (expired != KRS_SUCCESS) {
        return expired;
    }
    KRS_LOG(moduleContext_, LOG_LEVEL_INFO, "GetServiceUrls: go on to get KRS from Memory.");
    const std::map<std::string, std::string> *found = nullptr;
    const int code = FindServiceLocked(serviceName, &found);
    if (code != KRS_SUCCESS) {
        return code;
    }
    urls = *found;
    const std::string text = nlohmann::json(urls).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    KRS_LOG(moduleContext_, LOG_LEVEL_INFO, "found urls: %s", text.c_str());
    return KRS_SUCCESS;
}

int KrsClientHelper::GetServiceUrlByKey(const std::string &serviceName, const std::string &key, std::string &url)
{
    KRS_LOG(moduleContext_, LOG_LEVEL_INFO, "enter to get service url by key and service name logic");
    std::lock_guard<std::mutex> lock(mutex_);
    if (!instance_ || !serverLogic_) {
        return KRS_FAILURE;
    }
    const int expired = CheckCacheExpired();
    if (expired != KRS_SUCCESS) {
        return expired;
    }
    KRS_LOG(moduleContext_, LOG_LEVEL_INFO, "GetServiceUrlByKey: go on to get KRS from Memory");
    const std::map<std::string, std::string> *found = nullptr;
    const int code = FindServiceLocked(serviceName, &found);
    if (code != KRS_SUCCESS) {
        return code;
    }
    const auto entry = found->find(key);
    if (entry == found->end()) {
        return KRS_URL_NOT_FOUND;
    }
    url = entry->second;
    KRS_LOG(moduleContext_, LOG_LEVEL_INFO, "found url:%s", url.c_str());
    return KRS_SUCCESS;
}

namespace {

// Queues the task on the helper's pool: false when there is no pool or it
// refused the task (the message is logged then).
bool QueueLookup(const std::shared_ptr<KrsModuleContext> &context, const std::shared_ptr<ThreadPool> &pool,
                 const char *refusedText, const Task &task)
{
    if (!pool) {
        KRS_LOG(context, LOG_LEVEL_INFO, "In KrsClientHelper, the threadPool not init");
        return false;
    }
    bool queued = false;
    try {
        queued = pool->AddTask(task);
    } catch (const std::exception &) {
        queued = false;
    }
    if (!queued) {
        KRS_LOG(context, LOG_LEVEL_INFO, "%s", refusedText);
    }
    return queued;
}

}  // namespace

void KrsClientHelper::AsyncGetKrsUrls(const std::string &serviceName, UrlsCallback callback)
{
    std::shared_ptr<ThreadPool> pool;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pool = instance_ ? instance_->threadPool : nullptr;
    }
    const std::shared_ptr<KrsClientHelper> self = weak_from_this().lock();
    const bool queued =
        self && QueueLookup(moduleContext_, pool, "KrsClientHelper::AsyncGetKrsUrls, add task failed",
                            [self, serviceName, callback] {
                                std::map<std::string, std::string> urls;
                                const int code = self->GetServiceUrls(serviceName, urls);
                                if (callback != nullptr) {
                                    callback(ToCtUrlMap(urls), static_cast<KrsErrorCodeType>(code));
                                }
                            });
    if (!queued && !self) {
        KRS_LOG(moduleContext_, LOG_LEVEL_INFO, "In KrsClientHelper, the threadPool not init");
    }
    if (!queued && callback != nullptr) {
        callback(CtUrlMap(), KRS_FAILURE);
    }
}

void KrsClientHelper::AsyncGetKrsUrl(const std::string &serviceName, const std::string &key, UrlCallback callback)
{
    std::shared_ptr<ThreadPool> pool;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pool = instance_ ? instance_->threadPool : nullptr;
    }
    const std::shared_ptr<KrsClientHelper> self = weak_from_this().lock();
    const bool queued =
        self && QueueLookup(moduleContext_, pool, "KrsClientHelper::AsyncGetKrsUrl, add task failed",
                            [self, serviceName, key, callback] {
                                std::string url;
                                const int code = self->GetServiceUrlByKey(serviceName, key, url);
                                if (callback != nullptr) {
                                    callback(CtString(url.c_str()), static_cast<KrsErrorCodeType>(code));
                                }
                            });
    if (!queued && !self) {
        KRS_LOG(moduleContext_, LOG_LEVEL_INFO, "In KrsClientHelper, the threadPool not init");
    }
    if (!queued && callback != nullptr) {
        callback(CtString(), KRS_FAILURE);
    }
}

}  // namespace netcradle
