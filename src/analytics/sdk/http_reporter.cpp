// The reporter: configuration check, URL lookup, request assembly and the
// hand-over to the "SDK" engine, and the matching of answers to reports by
// link id.
#include "analytics/sdk/http_reporter.h"

#include <unistd.h>

#include <sys/stat.h>

#include <utility>

#include "analytics/framework/engine_sdk.h"
#include "analytics/framework/fw_algorithm.h"
#include "analytics/sdk/compression.h"
#include "analytics/sdk/crypto.h"
#include "analytics/sdk/ks_log.h"
#include "analytics/sdk/report_format.h"

namespace keenstat::detail {
namespace {

std::error_code InvalidArgument()
{
    return std::make_error_code(std::errc::invalid_argument);
}

bool IsReadableRegularFile(const std::string &path)
{
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), R_OK) == 0;
}

}  // namespace

std::error_code EventReporter::report(EventType, const EventRecords &, ReportCallback)
{
    return make_error_code(KsErrc::not_implemented);
}

bool EventReporter::is_available(EventType)
{
    return false;
}

HttpReporter::HttpReporter(HttpReporterConf conf) : conf_(std::move(conf))
{
    if (http_conf_check(conf_)) {
        KS_LOG(framework::LOG_ERR) << "PARAM ERROR";
    }
}

HttpReporter::~HttpReporter()
{
    // The links belong to the engine's thread: they are released there so
    // that no response handler of this reporter runs after this point. A
    // stopped engine runs nothing any more and they are released here.
    auto &engine = framework::EngineSDK::GetInstance();
    if (!engine.OnEngineThread() && engine.Running()) {
        (void)engine.SynExec([this] {
            links_.clear();
            callbacks_.clear();
            return 0;
        });
    }
    links_.clear();
    callbacks_.clear();
}

std::error_code HttpReporter::http_conf_check(const HttpReporterConf &conf)
{
    if (conf.app_id.empty()) {
        KS_LOG(framework::LOG_ERR) << "conf.app_id should not be empty";
        return InvalidArgument();
    }
    if (conf.app_version.empty()) {
        KS_LOG(framework::LOG_ERR) << "conf.app_version should not be empty";
        return InvalidArgument();
    }
    if (conf.device_type.empty()) {
        KS_LOG(framework::LOG_ERR) << "conf.device_type should not be empty";
        return InvalidArgument();
    }
    if (conf.pubkey_path.empty()) {
        KS_LOG(framework::LOG_ERR) << "conf.pubkey_path should not be empty";
        return InvalidArgument();
    }
    for (const EventType type : {EventType::Oper, EventType::Maint, EventType::DiffPrivacy}) {
        if (conf.report_url_map.count(type) == 0) {
            KS_LOG(framework::LOG_ERR) << "can't find url for EventType:" << event_type_name(type);
            return InvalidArgument();
        }
    }
    if (!IsReadableRegularFile(conf.cacert_path)) {
        KS_LOG(framework::LOG_ERR) << "CACert:" << conf.cacert_path << " is not regular file";
        return InvalidArgument();
    }
    std::error_code ec;
    const UniquePkey key = read_pubkey(conf.pubkey_path, ec);
    if (ec || key == nullptr) {
        return InvalidArgument();
    }
    return {};
}

std::string HttpReporter::lookup_url(EventType type) const
{
    const auto it = conf_.report_url_map.find(type);
    if (it == conf_.report_url_map.end()) {
        KS_LOG(framework::LOG_ERR) << "can't report: report url for type:" << static_cast<int64_t>(type)
                                   << "not found.";
        return {};
    }
    return it->second;
}

bool HttpReporter::is_available(EventType type)
{
    return !lookup_url(type).empty();
}

std::error_code HttpReporter::report(EventType type, const EventRecords &records, ReportCallback callback)
{
    const std::string url = lookup_url(type);
    if (url.empty()) {
        return InvalidArgument();
    }
    const std::string requestId = framework::Algorithm::GetInstance().RandomString(32);
    std::error_code ec;
    const std::string text = assemble_event_report(conf_, type, records, requestId, ec);
    if (ec) {
        return ec;
    }
    const Bytes compressed = deflate(reinterpret_cast<const uint8_t *>(text.data()), text.size());
    if (compressed.empty()) {
        // An empty body would carry none of the records yet could be
        // answered with success, which removes them.
        KS_LOG(framework::LOG_ERR) << "report compression failed, reqId:" << requestId;
        return make_error_code(KsErrc::crypto_failure);
    }
    std::string body(compressed.begin(), compressed.end());

    headers_.clear();
    headers_.push_back({"App-Id", conf_.app_id});
    headers_.push_back({"App-Ver", conf_.app_version});
    headers_.push_back({"Sdk-Name", conf_.events_common.properties._lib_name});
    headers_.push_back({"Sdk-Ver", conf_.events_common.properties._lib_ver});
    headers_.push_back({"Device-Type", conf_.device_type});
    headers_.push_back({"Request-Id", requestId});
    for (const auto &[name, value] : conf_.extra_headers) {
        headers_.push_back({name, value});
    }

    framework::HttpRspCallback handler = [this, requestId](int linkId, int code, const std::string &msg,
                                                           const framework::HttpHeadList &heads,
                                                           const std::string &rspBody) {
        OnRecvHttpRsp(linkId, code, msg, heads, rspBody, requestId);
    };
    KS_LOG(framework::LOG_INF) << "request_id" << ":" << requestId;

    auto &engine = framework::EngineSDK::GetInstance();
    if (!engine.Running()) {
        // A stopped engine would hold this caller until its next start.
        KS_LOG(framework::LOG_ERR) << "engine stopped, report not sent, reqId:" << requestId;
        return make_error_code(KsErrc::server_error);
    }
    engine.SynExecEx([this, url, heads = headers_, body = std::move(body), handler = std::move(handler),
                      callback = std::move(callback), &engine]() mutable {
        std::shared_ptr<framework::IHttp> link = engine.NewHttp();
        if (link == nullptr) {
            return;
        }
        link->SetCaFile(conf_.cacert_path);
        (void)link->SendMsg(framework::HTTP_POST, url, heads, body, std::move(handler), nullptr);
        const int linkId = link->GetLinkId();
        links_[linkId] = std::move(link);
        if (callback) {
            callbacks_[linkId] = std::move(callback);
        }
    });
    return {};
}

void HttpReporter::OnRecvHttpRsp(int linkId, int code, const std::string &msg, const framework::HttpHeadList &,
                                 const std::string &, const std::string &requestId)
{
    if (code == 200) {
        KS_LOG(framework::LOG_INF) << "report success,reqId:" << requestId;
    } else {
        KS_LOG(framework::LOG_ERR) << "report error,statusCode:" << code << ", reqId:" << requestId;
    }
    // The entry goes now, the link itself only when this handler returns:
    // the link holds the handler that is running.
    std::shared_ptr<framework::IHttp> finished;
    const auto link = links_.find(linkId);
    if (link != links_.end()) {
        finished = std::move(link->second);
        links_.erase(link);
    }
    const auto found = callbacks_.find(linkId);
    if (found != callbacks_.end()) {
        ReportCallback callback = std::move(found->second);
        callbacks_.erase(found);
        callback(code, msg);
    }
}

std::unique_ptr<EventReporter> make_http_reporter(const HttpReporterConf &conf)
{
    if (HttpReporter::http_conf_check(conf)) {
        return std::make_unique<EventReporter>();
    }
    return std::make_unique<HttpReporter>(conf);
}

}  // namespace keenstat::detail
