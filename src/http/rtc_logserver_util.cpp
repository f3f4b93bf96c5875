// The log-server client: parameter block, the three signed form posts and
// the object-store PUT over RtcHttpSynSend.
#include "http/rtc_logserver_util.h"

#include <openssl/sha.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "http/http_trans.h"
#include "http/rtc_http_syn_send.h"
#include "http/rtc_log_upload_env.h"
#include "http/rtc_log_upload_new.h"
#include "dodada/rtc_msg_id.h"
#include "support/kavo_file.h"
#include "support/kavo_mem.h"
#include "support/rtc_crypto.h"
#include "support/rtc_json.h"
#include "support/rtc_log.h"
#include "support/securec.h"

#ifndef DODADA_LOG_SERVER_URL
#define DODADA_LOG_SERVER_URL ""
#endif
#ifndef DODADA_LOG_SERVER_SECRET
#define DODADA_LOG_SERVER_SECRET ""
#endif
#ifndef DODADA_LOG_SERVER_MODEL
#define DODADA_LOG_SERVER_MODEL "dodada"
#endif
#ifndef DODADA_LOG_SERVER_ROM_VERSION
#define DODADA_LOG_SERVER_ROM_VERSION "0"
#endif

namespace {

constexpr const char kFormContentType[] = "application/x-www-form-urlencoded;charset=UTF-8";
constexpr const char kServerDomainPath[] = "/v2/getServerDomain";
constexpr const char kUploadInfoPath[] = "/v2/getUploadInfo";
constexpr const char kNotifyPath[] = "/v2/notifyUploadSucc";
constexpr uint32_t kProgressDomain = 25;
constexpr uint32_t kProgressInfo = 50;
constexpr uint32_t kProgressPut = 75;
constexpr uint32_t kProgressDone = 100;
constexpr uint32_t kStatusOk = 200;

using rtc_logserver::kPutHeaderCount;
using rtc_logserver::kPutHeaderNames;
using rtc_logserver::ParseNotifySuccResponse;
using rtc_logserver::ParserGetServerDomainResponse;
using rtc_logserver::ParserGetUploadInfoResponse;
using rtc_logserver::RtcLogServerParam;

constexpr size_t kContentMd5Index = 6;

RtcLogServerParam g_param;

std::mutex g_settingsLock;
std::string g_baseUrl = DODADA_LOG_SERVER_URL;
std::string g_secret = DODADA_LOG_SERVER_SECRET;

std::string BaseUrl()
{
    std::lock_guard<std::mutex> guard(g_settingsLock);
    return g_baseUrl;
}

std::string Secret()
{
    std::lock_guard<std::mutex> guard(g_settingsLock);
    return g_secret;
}

uint32_t SetSetting(std::string *setting, const char *value)
{
    if (value == nullptr || std::strlen(value) >= RTC_LOGSERVER_SETTING_LEN) {
        return 1;
    }
    std::lock_guard<std::mutex> guard(g_settingsLock);
    *setting = value;
    return 0;
}

uint32_t LoadFile(RtcLogServerParam *param)
{
    FILE *file = std::fopen(param->filePath.c_str(), "rb");
    if (file == nullptr) {
        RTC_LOG_ERR("upload zip file open failed, path %s", param->filePath.c_str());
        return 1;
    }
    uint32_t ret = 1;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        const long length = std::ftell(file);
        if (length >= 0 && std::fseek(file, 0, SEEK_SET) == 0) {
            param->fileContent.resize(static_cast<size_t>(length));
            const size_t read = length == 0 ? 0 : std::fread(param->fileContent.data(), 1, param->fileContent.size(), file);
            ret = read == param->fileContent.size() ? 0 : 1;
        }
    }
    std::fclose(file);
    if (ret != 0) {
        RTC_LOG_ERR("upload zip file read failed, path %s", param->filePath.c_str());
        param->fileContent.clear();
    }
    return ret;
}

uint32_t GetFileProperties(RtcLogServerParam *param, const char *path, const char *name)
{
    param->fileContent.clear();
    param->fileSize.clear();
    param->fileMd5.clear();
    param->fileSha256.clear();
    param->filePath = path;
    param->fileName = name;
    if (LoadFile(param) != 0) {
        return 1;
    }
    param->fileSize = std::to_string(param->fileContent.size());
    param->fileSha256 = rtc_logserver::FileSha256(param->fileContent);
    return 0;
}

void SetDefaultParam(RtcLogServerParam *param)
{
    if (!param->appID.empty()) {
        return;
    }
    param->appID = RTC_LOGSERVER_FIXED_APP_ID;
    param->shaSN = param->deviceId;
    param->model = DODADA_LOG_SERVER_MODEL;
    param->romVersion = DODADA_LOG_SERVER_ROM_VERSION;
    param->ovraVersion = "OVRA6.0";
    param->osVersion = "andriod7.0";
    if (param->countryCode.empty()) {
        param->countryCode = "460";
    }
    param->logType = '0';
    param->encryptKey = Secret();
    param->patchSize = '1';
    param->patchNum = '1';
    param->patchVer = '0';
    param->others = '0';
}

// "CN" is sent as the mobile country code 460; any other country as given.
void SetCountryCode(RtcLogServerParam *param, const char *country)
{
    if (std::strcmp(country, "CN") == 0) {
        param->countryCode = "460";
    } else if (country[0] != '\0') {
        param->countryCode = country;
    }
    RTC_LOG_DBG("log server country code is %s", param->countryCode.c_str());
}

std::string UploadInfoStr(const RtcLogServerParam &param)
{
    RtcJson *root = RtcJsonCreateObject();
    if (root == nullptr) {
        RTC_LOG_ERR("root is null");
        return "";
    }
    RtcJsonAddItemToObject(root, "fileMd5", RtcJsonCreateString(param.fileMd5.c_str()));
    RtcJsonAddItemToObject(root, "fileSha256", RtcJsonCreateString(param.fileSha256.c_str()));
    RtcJsonAddItemToObject(root, "fileSize", RtcJsonCreateString(param.fileSize.c_str()));
    char *text = RtcJsonPrintUnformatted(root);
    RtcJsonFree(root);
    if (text == nullptr) {
        RTC_LOG_ERR("root is null");
        return "";
    }
    std::string result = text;
    KAVO_FREE(text);
    return result;
}

using Fields = std::vector<std::pair<const char *, const std::string *>>;

std::string FormBody(const Fields &fields, size_t reserve)
{
    std::string body;
    body.reserve(reserve);
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i != 0) {
            body += '&';
        }
        body += fields[i].first;
        body += '=';
        body += *fields[i].second;
    }
    return body;
}

bool FillHeader(RTC_HTTPTRANS_Header *header, const char *name, const std::string &value)
{
    if (strcpy_s(header->name, sizeof(header->name), name) != 0 ||
        strcpy_s(header->value, sizeof(header->value), value.c_str()) != 0) {
        RTC_LOG_ERR("strcpy_s failed");
        return false;
    }
    return true;
}

const char *JsonString(const RtcJson *root, const char *key)
{
    return RtcJsonGetStringValue(root, key);
}

// The shared checks of every answer: JSON with a zero "resCode".
RtcJson *ParseCommon(const char *body)
{
    if (body == nullptr) {
        return nullptr;
    }
    RtcJson *root = RtcJsonParse(body);
    if (root == nullptr) {
        RTC_LOG_ERR("parser rsp error");
        return nullptr;
    }
    if (RtcJsonGetObjectItem(root, "resCode") == nullptr) {
        RTC_LOG_ERR("resCode missing");
        RtcJsonFree(root);
        return nullptr;
    }
    const int32_t resCode = RtcJsonGetNumberValue(root, "resCode");
    if (resCode != 0) {
        RTC_LOG_ERR(" log server rsp %d", resCode);
        RtcJsonFree(root);
        return nullptr;
    }
    return root;
}

using Parser = uint32_t (*)(RtcLogServerParam *, const char *);

struct FormRequest {
    std::string base;
    const char *path;
    std::string key;
    Fields fields;
    size_t reserve;
    const char *statusMessage;
    Parser parser;
};

// Sends one signed form post; 0 when a 200 answer was accepted. *sent
// tells whether the request went out at all.
uint32_t SendForm(RtcLogServerParam *param, const FormRequest &request, bool *sent)
{
    RTC_LOG_INF("enter..");
    *sent = false;
    const std::string query = std::string("appID=") + param->appID;
    const std::string url = request.base + request.path + "?" + query;
    const std::string body = FormBody(request.fields, request.reserve);
    const std::string signature = rtc_logserver::GetSignature("POST", request.path, query, body, request.key);
    const std::string authorization = "HMAC-SHA256 appID=" + param->appID + ", signature=\"" + signature + "\"";
    RTC_HTTPTRANS_Header headers[2]{};
    if (!FillHeader(&headers[0], "Content-Type", kFormContentType) ||
        !FillHeader(&headers[1], "Authorization", authorization)) {
        return 1;
    }
    RTC_HTTPTRANS_TlsInfo tls{};
    char *rspBody = nullptr;
    uint32_t status = kStatusOk;
    const uint32_t ret = RtcHttpSynSend(url.c_str(), body.c_str(), static_cast<uint32_t>(body.size()),
                                        RTC_HTTPTRANS_METHOD_POST, headers, 2, nullptr, &tls, 0, &rspBody, &status);
    (void)memset_s(headers, sizeof(headers), 0, sizeof(headers));
    *sent = true;
    RTC_LOG_INF("ret:%d, response:%d", static_cast<int>(ret), static_cast<int>(status));
    uint32_t result = 1;
    // Answers carry the access token or pre-signed credentials: only their
    // length is logged.
    const size_t bodyLen = rspBody == nullptr ? 0 : std::strlen(rspBody);
    if (ret != 0) {
        RTC_LOG_ERR(" call http block failed");
    } else if (status != kStatusOk) {
        RTC_LOG_ERR("%s (%zu bytes)", request.statusMessage, bodyLen);
    } else if (request.parser(param, rspBody) != 0) {
        RTC_LOG_ERR(" logserver response failed body: (%zu bytes)", bodyLen);
    } else {
        result = 0;
    }
    KAVO_FREE_SET_NULL(&rspBody);
    RTC_LOG_INF("leave..");
    return result;
}

Fields DeviceFields(RtcLogServerParam *p)
{
    return {{"shaSN", &p->shaSN},         {"model", &p->model},         {"romVersion", &p->romVersion},
            {"ovraVersion", &p->ovraVersion}, {"osVersion", &p->osVersion}, {"countryCode", &p->countryCode}};
}

uint32_t GetServerDomain(RtcLogServerParam *p)
{
    FormRequest request{BaseUrl(), kServerDomainPath, Secret(), DeviceFields(p), 1024,
                        " get log server domain failed body:", &ParserGetServerDomainResponse};
    request.fields.push_back({"appID", &p->appID});
    bool sent = false;
    return SendForm(p, request, &sent);
}

uint32_t GetUploadInfo(RtcLogServerParam *p)
{
    const std::string info = UploadInfoStr(*p);
    const std::string hashList = "[" + info + "]";
    FormRequest request{p->serverDomain, kUploadInfoPath, p->accessToken, DeviceFields(p), 2048,
                        " get log server domain failed body:", &ParserGetUploadInfoResponse};
    const Fields rest = {{"logType", &p->logType},       {"fileName", &p->fileName},   {"fileHashList", &hashList},
                         {"fileSize", &p->fileSize},     {"encryptKey", &p->encryptKey}, {"patchSize", &p->patchSize},
                         {"patchNum", &p->patchNum},     {"patchVer", &p->patchVer},   {"others", &p->others}};
    request.fields.insert(request.fields.end(), rest.begin(), rest.end());
    bool sent = false;
    return SendForm(p, request, &sent);
}

uint32_t UploadToKos(RtcLogServerParam *p)
{
    RTC_LOG_INF("enter..");
    RTC_HTTPTRANS_Header headers[kPutHeaderCount]{};
    for (size_t i = 0; i < kPutHeaderCount; ++i) {
        const std::string &value = i == kContentMd5Index ? std::string() : p->putHeaders[i];
        if (!FillHeader(&headers[i], kPutHeaderNames[i], value)) {
            return 1;
        }
    }
    RTC_HTTPTRANS_TlsInfo tls{};
    char *rspBody = nullptr;
    uint32_t status = kStatusOk;
    const uint32_t ret = RtcHttpSynSend(p->uploadUrl.c_str(), p->fileContent.data(),
                                        static_cast<uint32_t>(p->fileContent.size()), RTC_HTTPTRANS_METHOD_PUT,
                                        headers, kPutHeaderCount, nullptr, &tls, 0, &rspBody, &status);
    (void)memset_s(headers, sizeof(headers), 0, sizeof(headers));
    RTC_LOG_INF("ret:%d, response:%d", static_cast<int>(ret), static_cast<int>(status));
    uint32_t result = 1;
    if (ret != 0) {
        RTC_LOG_ERR(" call http block failed");
    } else if (status != kStatusOk) {
        RTC_LOG_ERR(" upload to kos failed body: %s", rspBody == nullptr ? "" : rspBody);
    } else {
        result = 0;
    }
    KAVO_FREE_SET_NULL(&rspBody);
    RTC_LOG_INF("leave..");
    return result;
}

// Once the request went out the step counts as done: the file arrived.
uint32_t NotifyUploadSuccess(RtcLogServerParam *p)
{
    FormRequest request{p->serverDomain, kNotifyPath, p->accessToken, DeviceFields(p), 2048,
                        "notify upload success failed body:", &ParseNotifySuccResponse};
    request.fields.push_back({"fileUniqueFlag", &p->fileUniqueFlag});
    request.fields.push_back({"patchVer", &p->patchVer});
    request.fields.push_back({"uploadTime", &p->currentTime});
    bool sent = false;
    (void)SendForm(p, request, &sent);
    return sent ? 0 : 1;
}

struct Step {
    uint32_t (*run)(RtcLogServerParam *);
    const char *stopLine;
    const char *failLine;
    uint32_t progress;
};

constexpr Step kSteps[] = {
    {&GetServerDomain, "stopped before GetServerDomain", "GetServerDomain failed", kProgressDomain},
    {&GetUploadInfo, "stopped before GetUploadInfo", "GetUploadInfo failed", kProgressInfo},
    {&UploadToKos, "stopped before UploadToKos", "UploadToKos failed", kProgressPut},
    {&NotifyUploadSuccess, "stopped before NotifyUploadSuccess", "NotifyUploadSuccess failed", kProgressDone},
};

uint32_t Upload(RtcLogServerParam *param, const char *path, const char *name)
{
    RTC_LOG_INF("enter");
    if (GetFileProperties(param, path, name) != 0) {
        RTC_LOG_ERR("GetFileProperties failed");
        return 1;
    }
    SetDefaultParam(param);
    uint32_t result = 0;
    for (const Step &step : kSteps) {
        if (RtcLogUploadIsRunning() == 0) {
            RTC_LOG_ERR("%s", step.stopLine);
            result = 1;
            break;
        }
        if (step.run(param) != 0) {
            RTC_LOG_ERR("%s", step.failLine);
            result = 1;
            break;
        }
        rtc_log_upload::Notify(RTC_NOTIFY_LOG_UPLOAD_PROGRESS, step.progress);
    }
    param->fileContent.clear();
    param->fileContent.shrink_to_fit();
    return result;
}

}  // namespace

namespace rtc_logserver {

uint32_t ParserGetServerDomainResponse(RtcLogServerParam *param, const char *body)
{
    RtcJson *root = ParseCommon(body);
    if (root == nullptr) {
        return 1;
    }
    uint32_t ret = 1;
    const char *domain = JsonString(root, "serverDomain");
    if (domain != nullptr) {
        param->serverDomain = std::string("https://") + domain;
        const char *token = JsonString(root, "accessToken");
        if (token != nullptr) {
            param->accessToken = token;
            ret = 0;
        }
    }
    RtcJsonFree(root);
    return ret;
}

uint32_t ParserGetUploadInfoResponse(RtcLogServerParam *param, const char *body)
{
    RtcJson *root = ParseCommon(body);
    if (root == nullptr) {
        return 1;
    }
    uint32_t ret = 1;
    const char *flag = JsonString(root, "fileUniqueFlag");
    const char *time = flag == nullptr ? nullptr : JsonString(root, "currentTime");
    if (flag != nullptr) {
        param->fileUniqueFlag = flag;
    }
    if (time != nullptr) {
        param->currentTime = time;
        const RtcJson *info = RtcJsonGetArrayItem(RtcJsonGetObjectItem(root, "uploadInfoList"), 0);
        const char *url = info == nullptr ? nullptr : JsonString(info, "uploadUrl");
        const char *method = url == nullptr ? nullptr : JsonString(info, "method");
        const char *objectId = method == nullptr ? nullptr : JsonString(info, "objectId");
        const RtcJson *headers = objectId == nullptr ? nullptr : RtcJsonGetObjectItem(info, "headers");
        if (url != nullptr) {
            param->uploadUrl = url;
        }
        if (method != nullptr) {
            param->method = method;
        }
        if (objectId != nullptr) {
            param->objectId = objectId;
        }
        size_t found = 0;
        for (; headers != nullptr && found < kPutHeaderCount; ++found) {
            const char *value = JsonString(headers, kPutHeaderNames[found]);
            if (value == nullptr) {
                break;
            }
            param->putHeaders[found] = value;
        }
        ret = found == kPutHeaderCount ? 0 : 1;
        // The zip goes only where the transport verifies the host.
        if (ret == 0 && param->uploadUrl.rfind("https://", 0) != 0) {
            RTC_LOG_ERR("upload url is not https");
            ret = 1;
        }
    }
    RtcJsonFree(root);
    return ret;
}

uint32_t ParseNotifySuccResponse(RtcLogServerParam *, const char *body)
{
    RtcJson *root = ParseCommon(body);
    if (root == nullptr) {
        return 1;
    }
    RtcJsonFree(root);
    return 0;
}


std::string GetSignature(const std::string &method, const std::string &path, const std::string &query,
                         const std::string &body, const std::string &key)
{
    std::string text = method + "&" + path + "&";
    if (!query.empty()) {
        text += query + "&";
    }
    text += body + "&appID=" RTC_LOGSERVER_FIXED_APP_ID;
    uint8_t *digest = nullptr;
    int digestLen = 0;
    if (RtcHmacSHA256(reinterpret_cast<const uint8_t *>(key.data()), static_cast<int>(key.size()),
                      reinterpret_cast<const uint8_t *>(text.data()), static_cast<int>(text.size()), &digest,
                      &digestLen) != 0) {
        return "";
    }
    char *encoded = nullptr;
    uint32_t encodedLen = 0;
    std::string signature;
    if (RtcBase64Encode(digest, digestLen, &encoded, &encodedLen) == 0) {
        signature.assign(encoded, encodedLen);
    }
    if (encoded != nullptr) {
        KAVO_FREE(encoded);
    }
    KAVO_FREE(digest);
    return signature;
}

std::string FileSha256(const std::string &content)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char *>(content.data()), content.size(), digest);
    char hex[2 * SHA256_DIGEST_LENGTH + 1] = {};
    for (size_t i = 0; i < SHA256_DIGEST_LENGTH; ++i) {
        (void)snprintf_s(hex + 2 * i, 3, 2, "%02x", digest[i]);
    }
    return hex;
}

}  // namespace rtc_logserver

extern "C" {

uint32_t RtcLogServerSetBaseUrl(const char *url)
{
    return SetSetting(&g_baseUrl, url);
}

uint32_t RtcLogServerSetSecret(const char *secret)
{
    return SetSetting(&g_secret, secret);
}

uint32_t RtcLogUploadToLogServer(const char *zipPath, uint32_t, const char *zipName, uint32_t, const char *deviceId,
                                 uint32_t)
{
    if (zipPath == nullptr || zipName == nullptr || deviceId == nullptr) {
        RTC_LOG_ERR("param error");
        return 1;
    }
    const RtcLogUploadEnv env = rtc_log_upload::Env();
    RtcLogUploadServiceInfo info{};
    if (env.getServiceInfo == nullptr || env.getServiceInfo(&info) != 0) {
        RTC_LOG_ERR("rtcServiceCfg is null");
        return 1;
    }
    g_param.deviceId = deviceId;
    SetCountryCode(&g_param, info.countryCode);
    return Upload(&g_param, zipPath, zipName);
}

void RtcLogServerResetParam(void)
{
    g_param = RtcLogServerParam{};
}

}  // extern "C"
