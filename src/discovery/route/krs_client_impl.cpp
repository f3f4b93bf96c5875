#include "discovery/route/krs_client_impl.h"

#include "discovery/route/file_path.h"
#include "discovery/route/log.h"
#include "discovery/route/system_info.h"

namespace netcradle {

const char *const kServerConfigFileName = "krs_sdk_server_config.json";
const char *const kCaFileName = "zqb_root.pem";

namespace {

// The platform's resource copy: a "ct-krs" folder holding the work folder,
// whose "krs/config" serves when the work folder's own "config" lacks a file.
const char *const kResourceFolderName = "ct-krs";

// Without a log function of the application's, the client's lines go to
// the service log at the level each names.
void DefaultLogOutput(const char *line)
{
    LogToService(LogLineLevel(line), line);
}

int DefaultLogLevel()
{
    return LOG_LEVEL_INFO;
}

bool IsUsableFile(const FilePath &path)
{
    return path.Exists() && path.IsFile();
}

}  // namespace

KrsClientImpl::KrsClientImpl(const std::shared_ptr<KrsBaseInfo> &baseInfo,
                             const std::shared_ptr<KrsModuleContext> &context)
    : m_krsBaseInfo(baseInfo), moduleContext_(context)
{
    if (!moduleContext_) {
        moduleContext_ = std::make_shared<KrsModuleContextImpl>();
        moduleContext_->SetLogFunc(&DefaultLogOutput);
        moduleContext_->SetLogLevelFunc(&DefaultLogLevel);
    }
}

int KrsClientImpl::CheckBaseInfo() const
{
    const struct {
        CtString value;
        const char *message;
    } kRequired[] = {
        {m_krsBaseInfo->GetPackageName(), "package name must be set."},
        {m_krsBaseInfo->GetPackageVersion(), "package version must be set."},
        {m_krsBaseInfo->GetProductName(), "product name must be set."},
        {m_krsBaseInfo->GetProductLine(), "product line must be set."},
        {m_krsBaseInfo->GetConfigFilePath(), "configure file path must be set."},
    };
    for (const auto &field : kRequired) {
        if (field.value.IsEmpty()) {
            KRS_LOG(moduleContext_, LOG_LEVEL_ERROR, "%s", field.message);
            return KRS_BASE_INFO_INVALID;
        }
    }
    return KRS_SUCCESS;
}

int KrsClientImpl::SetSystemInfoOption(krs::KrsBaseInfoInner &inner) const
{
    auto device = std::make_shared<ClientDeviceInfo>();
    (void)GetSystemInfo(device);
    inner.os_name = !device->osName.empty() ? device->osName : m_krsBaseInfo->GetOsName().GetData();
    inner.os_version = !device->osVersion.empty() ? device->osVersion : m_krsBaseInfo->GetOsVersion().GetData();
    inner.device_name = !device->deviceName.empty() ? device->deviceName : m_krsBaseInfo->GetDeviceName().GetData();
    inner.reserved_device_text = m_krsBaseInfo->GetReservedText2().GetData();
    if (inner.os_name.empty() || inner.os_version.empty() || inner.device_name.empty()) {
        KRS_LOG(moduleContext_, LOG_LEVEL_ERROR, "Set ClientDevice System Info error");
        return KRS_SYSTEM_INFO_ERROR;
    }
    return KRS_SUCCESS;
}

int KrsClientImpl::KrsSetServicConfigAndCer(krs::KrsBaseInfoInner &inner, const std::string &workFolder) const
{
    const FilePath ownConfig = FilePath(workFolder).Join("config");
    // Only a resource copy that holds the work folder is looked at, never a
    // folder relative to the process's current folder.
    std::vector<FilePath> configFolders = {ownConfig};
    const FilePath canonicalWork = FilePath(workFolder).MakeAbsolute();
    if (canonicalWork.IsAbsolute() && canonicalWork.Components().size() >= 2) {
        const FilePath parent = canonicalWork.ParentPath();
        if (parent.FileName() == kResourceFolderName) {
            configFolders.push_back(parent.Join("krs").Join("config"));
        }
    }
    inner.service_config_path = kNoServiceConfigFile;
    for (const FilePath &folder : configFolders) {
        const FilePath file = folder.Join(kServerConfigFileName);
        if (IsUsableFile(file)) {
            inner.service_config_path = file.MakeAbsolute().ToString();
            break;
        }
    }
    if (inner.service_config_path == kNoServiceConfigFile) {
        KRS_LOG(moduleContext_, LOG_LEVEL_INFO, "no config file, use internal config");
    }
    for (const FilePath &folder : configFolders) {
        const FilePath file = folder.Join(kCaFileName);
        if (IsUsableFile(file)) {
            inner.ca_file_path = file.MakeAbsolute().ToString();
            return KRS_SUCCESS;
        }
    }
    KRS_LOG(moduleContext_, LOG_LEVEL_ERROR, "Check CA file failed");
    return KRS_CA_FILE_MISSING;
}

int KrsClientImpl::SetWorkPath(krs::KrsBaseInfoInner &inner) const
{
    const std::string workFolder = m_krsBaseInfo->GetConfigFilePath().GetData();
    const FilePath work(workFolder);
    if (workFolder.empty() || !work.Exists()) {
        KRS_LOG(moduleContext_, LOG_LEVEL_ERROR, "the configure file path must set and exists");
        return KRS_WORK_PATH_INVALID;
    }
    const FilePath router = work.Join("router");
    if (!router.Exists() || !router.IsDirectory()) {
        KRS_LOG(moduleContext_, LOG_LEVEL_ERROR, "the configure file path must contains router dir");
        return KRS_WORK_PATH_INVALID;
    }
    inner.router_files_folder = router.MakeAbsolute().ToString();
    const int result = KrsSetServicConfigAndCer(inner, workFolder);
    if (result != KRS_SUCCESS) {
        return result;
    }
    const FilePath cache = work.Join("cache");
    inner.cache_file_path = cache.ToString();
    if (!(cache.Exists() && cache.IsDirectory()) && !CreateDirectories(cache)) {
        KRS_LOG(moduleContext_, LOG_LEVEL_ERROR, "make cache path failed");
        return KRS_CREATE_FAILED;
    }
    return KRS_SUCCESS;
}

int KrsClientImpl::Init()
{
    if (!m_krsBaseInfo) {
        KRS_LOG(moduleContext_, LOG_LEVEL_ERROR, "m_krsBaseInfo is NULL");
        return KRS_CREATE_FAILED;
    }
    if (CheckBaseInfo() != KRS_SUCCESS) {
        return KRS_BASE_INFO_INVALID;
    }
    std::shared_ptr<krs::KrsBaseInfoInner> inner;
    try {
        inner = std::make_shared<krs::KrsBaseInfoInner>();
    } catch (const std::bad_alloc &) {
        KRS_LOG(moduleContext_, LOG_LEVEL_ERROR, "Create KRSBaseInfoInner object failed");
        return KRS_CREATE_FAILED;
    }
    const KrsBaseInfo &base = *m_krsBaseInfo;
    inner->package_name = base.GetPackageName().GetData();
    inner->package_version = base.GetPackageVersion().GetData();
    inner->product_line = base.GetProductLine().GetData();
    inner->product_name = base.GetProductName().GetData();
    if (SetSystemInfoOption(*inner) != KRS_SUCCESS) {
        return KRS_SYSTEM_INFO_ERROR;
    }
    inner->app_name = base.GetAppName().GetData();
    inner->reg_country = base.GetRegCountry().GetData();
    inner->ser_country = base.GetSerCountry().GetData();
    inner->issue_country = base.GetIssueCountry().GetData();
    inner->country_source = base.GetCountrySource().GetData();
    inner->proxy_address = base.GetProxyAddress().GetData();
    inner->proxy_user_name = base.GetProxyUserName().GetData();
    inner->proxy_password = base.GetProxyPassword();
    const int workResult = SetWorkPath(*inner);
    if (workResult != KRS_SUCCESS) {
        return workResult;
    }
    try {
        helper_ = std::make_shared<KrsClientHelper>(inner, moduleContext_);
    } catch (const std::bad_alloc &) {
        KRS_LOG(moduleContext_, LOG_LEVEL_ERROR, "make memory for krsClientHelper object failed");
        return KRS_CREATE_FAILED;
    }
    return helper_->KrsInit();
}

CtString KrsClientImpl::GetKrsUrl(const CtString &serviceName, const CtString &key)
{
    std::string url;
    if (helper_) {
        (void)helper_->GetServiceUrlByKey(serviceName.GetData(), key.GetData(), url);
    }
    return CtString(url.c_str());
}

CtUrlMap KrsClientImpl::GetKrsUrls(const CtString &serviceName)
{
    std::map<std::string, std::string> urls;
    if (helper_) {
        (void)helper_->GetServiceUrls(serviceName.GetData(), urls);
    }
    return KrsClientHelper::ToCtUrlMap(urls);
}

void KrsClientImpl::AsyncGetKrsUrl(const CtString &serviceName, const CtString &key, UrlCallback callback)
{
    if (!helper_) {
        KRS_LOG(moduleContext_, LOG_LEVEL_INFO, "In KrsClientHelper, the threadPool not init");
        if (callback != nullptr) {
            callback(CtString(), KRS_FAILURE);
        }
        return;
    }
    helper_->AsyncGetKrsUrl(serviceName.GetData(), key.GetData(), callback);
}

void KrsClientImpl::AsyncGetKrsUrls(const CtString &serviceName, UrlsCallback callback)
{
    if (!helper_) {
        KRS_LOG(moduleContext_, LOG_LEVEL_INFO, "In KrsClientHelper, the threadPool not init");
        if (callback != nullptr) {
            callback(CtUrlMap(), KRS_FAILURE);
        }
        return;
    }
    helper_->AsyncGetKrsUrls(serviceName.GetData(), callback);
}

std::shared_ptr<KrsClient> CreateKrsClient(const std::shared_ptr<KrsBaseInfo> &baseInfo,
                                           const std::shared_ptr<KrsModuleContext> &moduleContext)
{
    return std::make_shared<KrsClientImpl>(baseInfo, moduleContext);
}

}  // namespace netcradle
