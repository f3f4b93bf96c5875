// The configuration-reading members of KrsClientHelper.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "discovery/route/file_path.h"
#include "discovery/route/file_util.h"
#include "discovery/route/krs_client_helper.h"
#include "discovery/route/route_config_json.h"

namespace netcradle {

const char *const kNoServiceConfigFile = "NO_SERVICE_CONFIGURE_FILE";
const char *const kAppRouteConfigPrefix = "krs_app_global_route_config";
const char *const kSdkRouteConfigPrefix = "krs_sdk_global_route_config_";
const char *const kRouteConfigSuffix = ".json";

namespace {

const char *const kAppRouteConfigFile = "krs_app_global_route_config.json";

bool IsFolderEntry(const std::string &folder, const struct dirent &entry)
{
    if (entry.d_type != DT_UNKNOWN) {
        return entry.d_type == DT_DIR;
    }
    // Some file systems leave the type to a stat of the entry.
    struct stat info {};
    const std::string path = folder + "/" + entry.d_name;
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

KrsClientHelper::KrsClientHelper(const std::shared_ptr<krs::KrsBaseInfoInner> &baseInfo,
                                 const std::shared_ptr<KrsModuleContext> &moduleContext)
    : baseInfo_(baseInfo), moduleContext_(moduleContext)
{
}

int KrsClientHelper::CreateInstance()
{
    if (!baseInfo_) {
        KRS_LOG(moduleContext_, LOG_LEVEL_ERROR, "KrsClientHelper::KrsInit, param KrsBaseInfoInner is null");
        return KRS_CREATE_FAILED;
    }
    instance_ = std::make_shared<krs::KrsClientInstance>();
    instance_->baseInfo = baseInfo_;
    return KRS_SUCCESS;
}

int KrsClientHelper::ParseServerConfig()
{
    if (!instance_) {
        return KRS_CREATE_FAILED;
    }
    if (baseInfo_->service_config_path == kNoServiceConfigFile) {
        return KRS_NO_SERVICE_CONFIG_FILE;
    }
    std::string text;
    if (ReadFile(baseInfo_->service_config_path, text) != FILE_OK) {
        KRS_LOG(moduleContext_, LOG_LEVEL_ERROR, "KrsClientHelper::KrsInit, cannot read the service configure file");
        return KRS_READ_SERVICE_CONFIG_FAILED;
    }
    krs::ServerConfig config;
    try {
        config = krs::ParseServerConfigText(text);
    } catch (const nlohmann::json::parse_error &) {
        KRS_LOG(moduleContext_, LOG_LEVEL_ERROR, "KrsClientHelper::KrsInit, cannot parse the service configure file");
        return KRS_SERVICE_CONFIG_NOT_JSON;
    } catch (const nlohmann::json::exception &error) {
        KRS_LOG(moduleContext_, LOG_LEVEL_ERROR, "KrsClientHelper::KrsInit, parse server config failure: %s",
                error.what());
        return KRS_SERVICE_CONFIG_INVALID;
    }
    // The cache file is named after the first server url: without one the
    // client has no cache key.
    if (config.baseUrls.empty()) {
        KRS_LOG(moduleContext_, LOG_LEVEL_ERROR, "KrsClientHelper::KrsInit, parse server config failure: %s",
                "krs_base_url is empty");
        return KRS_SERVICE_CONFIG_INVALID;
    }
    std::vector<std::string> serverUrls;
    for (const std::string &baseUrl : config.baseUrls) {
        serverUrls.push_back(baseUrl + config.queryEndpoint);
    }
    instance_->serverUrls = std::move(serverUrls);
    instance_->queryTimeout = config.queryTimeout;
    return KRS_SUCCESS;
}

std::vector<std::string> KrsClientHelper::ListRouteConfigFiles(const std::string &folder, const std::string &prefix,
                                                               const std::string &suffix) const
{
    std::vector<std::string> names;
    DIR *dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return names;
    }
    const bool wholeName = prefix + suffix == kAppRouteConfigFile;
    while (const struct dirent *entry = readdir(dir)) {
        if (IsFolderEntry(folder, *entry)) {
            continue;
        }
        const std::string name = entry->d_name;
        bool taken;
        if (wholeName) {
            taken = name == kAppRouteConfigFile;
        } else {
            const size_t suffixAt = name.find(suffix);
            taken = name.find(prefix) == 0 && suffixAt != std::string::npos && suffixAt + suffix.size() == name.size();
        }
        if (taken) {
            names.push_back(name);
        }
    }
    closedir(dir);
    return names;
}

int KrsClientHelper::ReadRouteFiles(const std::vector<std::string> &names, const char *debugText,
                                    const char *errorText, int errorCode, std::vector<krs::RouteConfig> &configs)
{
    for (const std::string &name : names) {
        KRS_LOG(moduleContext_, LOG_LEVEL_DEBUG, "%s%s", debugText, name.c_str());
        const std::string path = (FilePath(baseInfo_->router_files_folder) / FilePath(name)).ToString();
        std::string text;
        if (ReadFile(path, text) != FILE_OK) {
            KRS_LOG(moduleContext_, LOG_LEVEL_ERROR, "%s", errorText);
            return errorCode;
        }
        configs.push_back(krs::ParseRouteConfigText(text));
    }
    return KRS_SUCCESS;
}

int KrsClientHelper::ParserRouteConfigFiles(const std::vector<std::string> &appFiles,
                                            const std::vector<std::string> &sdkFiles,
                                            std::vector<krs::RouteConfig> &appConfigs,
                                            std::vector<krs::RouteConfig> &sdkConfigs)
{
    const int appResult = ReadRouteFiles(appFiles, "Parser APK Router Configure File: ",
                                         "KrsClientHelper::KrsInit, cannot read the apk route configure file",
                                         KRS_READ_APP_ROUTE_CONFIG_FAILED, appConfigs);
    if (appResult != KRS_SUCCESS) {
        return appResult;
    }
    return ReadRouteFiles(sdkFiles, "Parser SDK Router Configure File: ",
                          "KrsClientHelper::KrsInit, cannot read the sdk route configure file",
                          KRS_READ_SDK_ROUTE_CONFIG_FAILED, sdkConfigs);
}

int KrsClientHelper::ParseRouteAndServiceList()
{
    if (!instance_) {
        return KRS_CREATE_FAILED;
    }
    const std::string &folder = baseInfo_->router_files_folder;
    const std::vector<std::string> appFiles = ListRouteConfigFiles(folder, kAppRouteConfigPrefix, kRouteConfigSuffix);
    const std::vector<std::string> sdkFiles = ListRouteConfigFiles(folder, kSdkRouteConfigPrefix, kRouteConfigSuffix);
    if (appFiles.empty() && sdkFiles.empty()) {
        KRS_LOG(moduleContext_, LOG_LEVEL_ERROR, "KrsClientHelper::KrsInit, Route config file folder is empty");
        return KRS_NO_ROUTE_CONFIG_FILE;
    }
    std::vector<krs::RouteConfig> appConfigs;
    std::vector<krs::RouteConfig> sdkConfigs;
    try {
        const int result = ParserRouteConfigFiles(appFiles, sdkFiles, appConfigs, sdkConfigs);
        if (result != KRS_SUCCESS) {
            return result;
        }
    } catch (const nlohmann::json::exception &error) {
        KRS_LOG(moduleContext_, LOG_LEVEL_ERROR, "KrsClientHelper::KrsInit, parse route config failure: %s",
                error.what());
        return KRS_ROUTE_CONFIG_INVALID;
    }
    instance_->appRouteConfigs = std::move(appConfigs);
    instance_->sdkRouteConfigs = std::move(sdkConfigs);
    instance_->serviceList = GetAllServiceList();
    const std::vector<krs::RouteConfig> &apps = instance_->appRouteConfigs;
    if (!apps.empty() && !apps.front().applications.empty()) {
        baseInfo_->app_name = apps.front().applications.front().name;
    }
    KRS_LOG(moduleContext_, LOG_LEVEL_INFO, "the current app_name: %s", baseInfo_->app_name.c_str());
    KRS_LOG(moduleContext_, LOG_LEVEL_DEBUG, "Parser Router Configure Get Service Size: %d",
            static_cast<int>(instance_->serviceList.size()));
    return KRS_SUCCESS;
}

std::vector<std::string> KrsClientHelper::GetAllServiceList() const
{
    std::vector<std::string> names;
    if (!instance_) {
        return names;
    }
    for (const krs::RouteConfig &config : instance_->appRouteConfigs) {
        for (const krs::RouteApplication &application : config.applications) {
            if (application.name == baseInfo_->app_name) {
                names.insert(names.end(), application.services.begin(), application.services.end());
            } else {
                KRS_LOG(moduleContext_, LOG_LEVEL_DEBUG, "not current app config. %s|%s", application.name.c_str(),
                        baseInfo_->app_name.c_str());
            }
        }
    }
    for (const krs::RouteConfig &config : instance_->sdkRouteConfigs) {
        for (const krs::RouteService &service : config.services) {
            names.push_back(service.name);
        }
    }
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

}  // namespace netcradle
