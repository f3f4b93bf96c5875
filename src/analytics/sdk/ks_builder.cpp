// The analytics builder.
#include "analytics/sdk/ks_builder.h"

#include <utility>

#include "analytics/framework/engine_sdk.h"
#include "analytics/framework/fw_logger.h"
#include "analytics/sdk/event_db.h"
#include "analytics/sdk/http_reporter.h"
#include "analytics/sdk/ks_impl.h"
#include "analytics/sdk/ks_log.h"

namespace keenstat {

namespace {
constexpr char kLibName[] = "KeenstatCppSDK";
constexpr char kLibVersion[] = "1.0.0.305";
constexpr char kBuildTag[] = "f6b13ca*";
}  // namespace

KsBuilder::KsBuilder(const std::string &logFolder, const std::string &logFileName, int logLevel, int logSizeKiB)
{
    framework::EngineSDK::GetInstance().Start();
    auto &logger = framework::LoggerImpl::GetInstance();
    logger.SetLogName(logFileName);
    logger.SetLogPath(logFolder);
    logger.SetLogSize(logSizeKiB);
    logger.SetLogLevel(logLevel);
    // Without a folder there is no log file: the logger would write into
    // the working directory.
    if (logFolder.empty()) {
        logger.Stop();
    } else {
        logger.Start();
    }
}

KsBuilder &KsBuilder::serviceTag(std::string tag)
{
    if (detail::KSImpl::is_service_tag_valid(tag)) {
        conf_.service_tag = std::move(tag);
        KS_LOG(framework::LOG_INF) << "service_tag set";
    } else {
        KS_LOG(framework::LOG_ERR) << "service_tag not changed.";
    }
    return *this;
}

KsBuilder &KsBuilder::appId(std::string id)
{
    if (detail::KSImpl::is_app_id_valid(id)) {
        conf_.app_id = std::move(id);
        KS_LOG(framework::LOG_INF) << "app_id set";
    } else {
        KS_LOG(framework::LOG_ERR) << "app_id not changed.";
    }
    return *this;
}

KsBuilder &KsBuilder::appVersion(std::string version)
{
    conf_.app_version = std::move(version);
    KS_LOG(framework::LOG_INF) << "app_version set";
    return *this;
}

KsBuilder &KsBuilder::deviceType(std::string type)
{
    conf_.device_type = std::move(type);
    KS_LOG(framework::LOG_INF) << "device_type set";
    return *this;
}

KsBuilder &KsBuilder::dbPath(const std::string &path)
{
    conf_.db_path = path;
    KS_LOG(framework::LOG_INF) << "db_path set";
    return *this;
}

KsBuilder &KsBuilder::pubkeyPath(const std::string &path)
{
    conf_.pubkey_path = path;
    KS_LOG(framework::LOG_INF) << "pubkey_path set";
    return *this;
}

KsBuilder &KsBuilder::reportUrlMap(const std::map<EventType, std::string> &urls)
{
    for (const EventType type : {EventType::Oper, EventType::Maint, EventType::DiffPrivacy}) {
        const auto it = urls.find(type);
        if (it != urls.end() && conf_.report_url_map.count(type) == 0) {
            conf_.report_url_map.emplace(type, it->second);
        }
    }
    if (urls.size() > conf_.report_url_map.size()) {
        KS_LOG(framework::LOG_ERR) << "extra type and urls in incoming report url map, ignoring, map.size"
                                   << urls.size();
    }
    KS_LOG(framework::LOG_INF) << "report_url_map set";
    return *this;
}

KsBuilder &KsBuilder::caCertPath(const std::string &path)
{
    conf_.cacert_path = path;
    KS_LOG(framework::LOG_INF) << "cacert_path set";
    return *this;
}

std::unique_ptr<Keenstat> KsBuilder::build(std::error_code &ec)
{
    conf_.events_common.properties._lib_name = kLibName;
    conf_.events_common.properties._lib_ver = kLibVersion;
    conf_.events_common.properties._app_ver = conf_.app_version;
    KS_LOG(framework::LOG_INF) << "prop._lib_name" << ":" << kLibName << " " << "prop._lib_ver" << ":" << kLibVersion
                               << " " << "\"" << kBuildTag << "\"" << ":" << kBuildTag;
    ec = detail::runtime_pre_check(conf_);
    if (ec) {
        KS_LOG(framework::LOG_ERR) << "runtime pre-check failed.";
        return std::make_unique<Keenstat>();
    }
    return std::make_unique<detail::KSImpl>(conf_);
}

namespace detail {

std::error_code runtime_pre_check(const KsConf &conf)
{
    std::error_code ec = HttpReporter::http_conf_check(make_http_reporter_conf(conf));
    if (ec) {
        return ec;
    }
    if (make_sqlite_event_db(make_event_db_conf(conf)) == nullptr) {
        return make_error_code(KsErrc::database_error);
    }
    if (!KSImpl::is_service_tag_valid(conf.service_tag)) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    if (!KSImpl::is_app_id_valid(conf.app_id)) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    return {};
}

}  // namespace detail
}  // namespace keenstat
