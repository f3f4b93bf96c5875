#include "discovery/route/krs_http_logic.h"

#include <curl/curl.h>

#include <mutex>
#include <nlohmann/json.hpp>

#include "discovery/route/krs_clock.h"
#include "discovery/route/string_util.h"
#include "support/rtc_http_cap.h"

namespace krs {

using netcradle::LOG_LEVEL_DEBUG;
using netcradle::LOG_LEVEL_ERROR;
using netcradle::LOG_LEVEL_INFO;

const char *const kFailedCacheBody = "{\"errorMsg\" : \"Request failed and suppressed for 5 minutes\"}";

namespace {

// The route server is reached over HTTPS only, redirects included.
const char *const kAllowedProtocols = "https";

}  // namespace

std::string MakeServiceListBody(const std::vector<std::string> &services)
{
    nlohmann::json body = nlohmann::json::object();
    body["services"] = services;
    return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

KrsHttpLogic::KrsHttpLogic(const std::shared_ptr<KrsClientInstance> &instance,
                           const std::shared_ptr<netcradle::KrsModuleContext> &moduleContext, const std::string &url)
    : instance_(instance), moduleContext_(moduleContext), url_(url)
{
}

KrsHttpLogic::~KrsHttpLogic()
{
    if (headerList_ != nullptr) {
        curl_slist_free_all(headerList_);
    }
    if (curl_ != nullptr) {
        curl_easy_cleanup(curl_);
    }
}

size_t KrsHttpLogic::WriteCallback(char *data, size_t size, size_t count, void *userdata)
{
    if (userdata == nullptr) {
        return 0;
    }
    const size_t length = size * count;
    std::string *collected = static_cast<std::string *>(userdata);
    // The answer is held whole in memory: past the bound the piece is
    // refused, which ends the transfer with CURLE_WRITE_ERROR.
    if (RtcHttpBodyFits(collected->size(), length) == 0) {
        return 0;
    }
    collected->append(data, length);
    return length;
}

int KrsHttpLogic::InitHttpLogic()
{
    static std::once_flag globalInit;
    std::call_once(globalInit, [] { (void)curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (curl_ != nullptr) {
        curl_easy_cleanup(curl_);
    }
    curl_ = curl_easy_init();
    if (curl_ == nullptr) {
        KRS_LOG(moduleContext_, LOG_LEVEL_INFO, "KrsHttpLogic::InitHttpLogic, can not curl_easy_init()");
        return 1;
    }
    if (headerList_ != nullptr) {
        curl_slist_free_all(headerList_);
        headerList_ = nullptr;
    }
    for (const std::string &line : instance_->requestHeaders) {
        KRS_LOG(moduleContext_, LOG_LEVEL_DEBUG, "Http Request Header: %s", line.c_str());
        curl_slist *grown = curl_slist_append(headerList_, line.c_str());
        if (grown != nullptr) {
            headerList_ = grown;
        }
    }
    url_ += "?" + instance_->queryString;
    KRS_LOG(moduleContext_, LOG_LEVEL_DEBUG, "Http Request URL: %s", url_.c_str());
    postBody_ = MakeServiceListBody(instance_->serviceList);
    KRS_LOG(moduleContext_, LOG_LEVEL_DEBUG, "Http Post Body: %s", postBody_.c_str());
    return 0;
}

void KrsHttpLogic::SetProxyAndCertificate()
{
    const KrsBaseInfoInner &base = *instance_->baseInfo;
    if (!base.proxy_address.empty()) {
        curl_easy_setopt(curl_, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
        curl_easy_setopt(curl_, CURLOPT_PROXY, base.proxy_address.c_str());
        curl_easy_setopt(curl_, CURLOPT_HTTPPROXYTUNNEL, 1L);
        if (!base.proxy_user_name.empty() && !base.proxy_password.IsEmpty()) {
            curl_easy_setopt(curl_, CURLOPT_PROXYUSERNAME, base.proxy_user_name.c_str());
            curl_easy_setopt(curl_, CURLOPT_PROXYPASSWORD, base.proxy_password.GetData());
        } else {
            curl_easy_setopt(curl_, CURLOPT_PROXYUSERNAME, "");
            curl_easy_setopt(curl_, CURLOPT_PROXYPASSWORD, "");
            curl_easy_setopt(curl_, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_NTLM));
        }
    }
    // The tunnel through a proxy ends at the route server, so its
    // certificate is verified either way, against the client's CA file only.
    curl_easy_setopt(curl_, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl_, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl_, CURLOPT_CAINFO, base.ca_file_path.c_str());
}

int KrsHttpLogic::PostHttpsRequest()
{
    KRS_LOG(moduleContext_, LOG_LEVEL_INFO, "KrsHttpLogic::PostHttpsRequest, enter to  post https request");
    if (curl_ == nullptr) {
        KRS_LOG(moduleContext_, LOG_LEVEL_ERROR,
                "KrsHttpLogic::PostHttpsRequest, m_pcurl not init, InitHttpLogic must call first");
        return 1;
    }
    const long timeout = instance_->queryTimeout;
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headerList_);
    curl_easy_setopt(curl_, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, postBody_.c_str());
    curl_easy_setopt(curl_, CURLOPT_POST, 1L);
    curl_easy_setopt(curl_, CURLOPT_READFUNCTION, nullptr);
    curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, &KrsHttpLogic::WriteCallback);
    curl_easy_setopt(curl_, CURLOPT_HEADERDATA, &responseHeaders_);
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &KrsHttpLogic::WriteCallback);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &responseBody_);
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl_, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_ANY));
    curl_easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, kAllowedProtocols);
    curl_easy_setopt(curl_, CURLOPT_REDIR_PROTOCOLS_STR, kAllowedProtocols);
    SetProxyAndCertificate();
    curl_easy_setopt(curl_, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl_, CURLOPT_MAXREDIRS, 1L);
    curl_easy_setopt(curl_, CURLOPT_AUTOREFERER, 1L);
    curl_easy_setopt(curl_, CURLOPT_ACCEPT_ENCODING, "gzip");
    // The compressed answer is bounded as it arrives, the decoded one by the
    // write callback.
    (void)RtcHttpCapReceived(curl_);
    curl_easy_setopt(curl_, CURLOPT_CONNECTTIMEOUT, timeout);
    curl_easy_setopt(curl_, CURLOPT_TIMEOUT, timeout);
    // HTTP/1.1: the cache head takes "Cache-Control" by its exact spelling,
    // which HTTP/2 would deliver in lower case.
    curl_easy_setopt(curl_, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));

    const CURLcode result = curl_easy_perform(curl_);
    long status = 0;
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
    KRS_LOG(moduleContext_, LOG_LEVEL_DEBUG, "curl_easy_perform result code=%d, http_code=%d",
            static_cast<int>(result), static_cast<int>(status));
    if (result != CURLE_OK) {
        oversized_ = RtcHttpCapRefused(result) != 0;
        if (oversized_) {
            KRS_LOG(moduleContext_, LOG_LEVEL_ERROR, "the answer is above %u bytes, refused", RTC_HTTP_MAX_BODY_LEN);
        }
        KRS_LOG(moduleContext_, LOG_LEVEL_ERROR, "Failed to access the server");
        return 1;
    }
    if (status == 200) {
        return 0;
    }
    KRS_LOG(moduleContext_, LOG_LEVEL_DEBUG, "http code=%ld", status);
    KRS_LOG(moduleContext_, LOG_LEVEL_ERROR, "Failed to access the server");
    return 1;
}

std::string KrsHttpLogic::MakeHeadStart() const
{
    return "Rule: " + instance_->queryString + "\r\n" + "Service-List: " + postBody_ + "\r\n" +
           "Cache-time: " + std::to_string(netcradle::KrsNowSeconds()) + "\r\n";
}

std::string KrsHttpLogic::MakeCacheHead() const
{
    return MakeCacheHeadText(MakeHeadStart(), responseHeaders_);
}

std::string MakeCacheHeadText(const std::string &headStart, const std::string &responseHeaders)
{
    std::string head = headStart + "Cache-status: success\r\n";
    // Only the final response's block: a redirect's or an interim
    // response's headers come before it.
    const std::vector<std::string> blocks = netcradle::SplitAll(responseHeaders, "\r\n\r\n");
    const std::string finalBlock = blocks.empty() ? std::string() : blocks.back();
    for (const std::string &line : netcradle::SplitAll(finalBlock, "\r\n")) {
        if (line.find("Cache-Control") == std::string::npos) {
            continue;
        }
        const size_t equals = line.find('=');
        std::string value = equals == std::string::npos ? line : line.substr(equals + 1);
        netcradle::Trim(value);
        head += "Cache-Control: " + value + "\r\n";
    }
    return head + "\r\n";
}

std::string KrsHttpLogic::MakeFailedCache() const
{
    return MakeHeadStart() + "Cache-status: failure\r\n\r\n" + kFailedCacheBody;
}

}  // namespace krs
