// The log server and its object store on the loopback HTTPS server.
// /v2/getServerDomain, /v2/getUploadInfo and /v2/notifyUploadSucc take form
// posts signed "HMAC-SHA256 appID=..., signature=\"<base64>\"" over
// "POST&<path>&appID=<id>&<body>&appID=1090": the first under the shared
// secret, the others under the access token the first issued; a bad
// signature gets 401. getServerDomain names this server; getUploadInfo
// returns an https upload URL on it (/kos/put) with method, objectId and the
// nine headers the PUT must send; the PUT is accepted only with those
// headers and a body whose SHA-256 is the one of fileHashList. Faults are
// scripted per endpoint.
#ifndef DODADA_TOOLS_LOG_SERVER_H
#define DODADA_TOOLS_LOG_SERVER_H

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "http_server.h"

namespace http_server {

inline constexpr const char *kLogServerDomainPath = "/v2/getServerDomain";
inline constexpr const char *kLogServerUploadInfoPath = "/v2/getUploadInfo";
inline constexpr const char *kLogServerNotifyPath = "/v2/notifyUploadSucc";
inline constexpr const char *kLogServerPutPath = "/kos/put";

// Form fields of a body, in order ("a=1&b=2" split at every "&").
std::vector<std::pair<std::string, std::string>> FormFields(const std::string &body);
// Base64 HMAC-SHA256 of text under key.
std::string HmacSha256Base64(const std::string &key, const std::string &text);

// Faults of the next answers (all off by default).
struct LogServerFaults {
    int domainStatus = 200;
    int uploadInfoStatus = 200;
    int putStatus = 200;
    int notifyResCode = 0;
    std::string dropUploadInfoMember; // a member of uploadInfoList[0]["headers"]
    bool emptyUploadInfoList = false;
    bool plainUploadUrl = false;      // "http://" instead of "https://"
    int uploadInfoDelayMs = 0;
};

// One PUT the object store accepted.
struct StoredObject {
    std::string fileName; // the fileName field of its getUploadInfo
    std::string body;
};

class LogServer {
public:
    // Installs the endpoints on a started TLS server.
    LogServer(HttpServer &server, std::string secret, std::string token);

    void SetFaults(const LogServerFaults &faults);
    std::vector<StoredObject> Objects() const;
    // What went wrong with a request (bad signature, header, hash); empty
    // while everything arrived right.
    std::vector<std::string> Faults() const;
    std::string HostPort() const;
    // The signed text's check of one form post under key: empty when right.
    static std::string CheckSigned(const Request &request, const std::string &key);

private:
    Response Domain(const Request &request);
    Response UploadInfo(const Request &request);
    Response Put(const Request &request);
    Response Notify(const Request &request);
    Response Reject(const std::string &fault);

    HttpServer &server_;
    std::string secret_;
    std::string token_;
    mutable std::mutex lock_;
    LogServerFaults faults_;
    std::vector<std::string> seen_;
    std::vector<StoredObject> objects_;
    std::string pendingName_;
    std::string pendingSha_;
    std::string pendingSize_;
};

}  // namespace http_server

#endif
