// The loopback log server: signed form endpoints and the object store.
#include "log_server.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <nlohmann/json.hpp>

namespace http_server {

namespace {

// Plays the server side of a log upload on top of HttpServer. A client first asks for the domain
// with a request signed by the secret and gets a token, which signs its later upload-info and
// notify requests. The upload-info step remembers the announced name, hash and size, and the PUT
// is checked against them before the object is stored. Handlers run on the HTTP server's thread
// and share that state with the caller through one mutex. Requests that fail a check are answered
// with 401 and noted, and configured faults alter the answers to those that pass.
std::string Sha256Hex(const std::string &data)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char *>(data.data()), data.size(), digest);
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    // High half first: the byte 0x3a gives "3" and then "a".
    for (unsigned char byte : digest) {
        hex += kHex[byte >> 4];
        hex += kHex[byte & 0xF];
    }
    return hex;
}

// Takes the first field of that name, without decoding. A missing field and an empty one both give
// an empty string.
std::string FieldOf(const std::string &body, const std::string &name)
{
    for (const auto &[key, value] : FormFields(body)) {
        if (key == name) {
            return value;
        }
    }
    return "";
}

// The order is shared with the value arrays in UploadInfo and Put, where entry i belongs to name
// i. A change here has to be made in both of them too.
const char *const kPutHeaderNames[] = {"Authorization", "x-amz-content-sha256", "x-amz-date",
                                       "connection",    "Host",                 "Content-Length",
                                       "Content-MD5",   "Content-Type",         "user-agent"};

}  // namespace

// Splits at "&" and then at the first "=", so "a=1&b&c=x=y" gives a with "1", b with an empty
// value and c with "x=y". Percent escapes are left as they are.
std::vector<std::pair<std::string, std::string>> FormFields(const std::string &body)
{
    std::vector<std::pair<std::string, std::string>> fields;
    size_t start = 0;
    // The "<=" keeps an empty last term: "a=1&" gives two fields, and an empty body gives one with
    // empty name and value.
    while (start <= body.size()) {
        size_t end = body.find('&', start);
        if (end == std::string::npos) {
            end = body.size();
        }
        const std::string term = body.substr(start, end - start);
        const size_t eq = term.find('=');
        fields.emplace_back(term.substr(0, eq), eq == std::string::npos ? "" : term.substr(eq + 1));
        start = end + 1;
    }
    return fields;
}

std::string HmacSha256Base64(const std::string &key, const std::string &text)
{
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int macLen = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char *>(text.data()),
         text.size(), mac, &macLen);
    // The 32 bytes of a SHA-256 MAC become 44 characters, and EVP_EncodeBlock adds a NUL. The
    // returned length leaves the NUL out.
    unsigned char encoded[4 * EVP_MAX_MD_SIZE];
    const int encodedLen = EVP_EncodeBlock(encoded, mac, static_cast<int>(macLen));
    return std::string(reinterpret_cast<char *>(encoded), static_cast<size_t>(encodedLen));
}

// The handlers registered here hold this object's address, so it must live as long as the server
// may still pass requests to them.
LogServer::LogServer(HttpServer &server, std::string secret, std::string token)
    : server_(server), secret_(std::move(secret)), token_(std::move(token))
{
    // Has the server record the headers that Put compares, including those libwebsockets has no
    // token for.
    for (const char *name : kPutHeaderNames) {
        server_.CaptureHeader(name);
    }
    server_.Handle(kLogServerDomainPath, [this](const Request &r) { return Domain(r); });
    server_.Handle(kLogServerUploadInfoPath, [this](const Request &r) { return UploadInfo(r); });
    server_.Handle(kLogServerPutPath, [this](const Request &r) { return Put(r); });
    server_.Handle(kLogServerNotifyPath, [this](const Request &r) { return Notify(r); });
}

// Replaces the whole set of faults; a request already being handled finishes with the old ones, as
// handlers hold the lock.
void LogServer::SetFaults(const LogServerFaults &faults)
{
    std::lock_guard<std::mutex> g(lock_);
    faults_ = faults;
}

std::vector<StoredObject> LogServer::Objects() const
{
    std::lock_guard<std::mutex> g(lock_);
    return objects_;
}

std::vector<std::string> LogServer::Faults() const
{
    std::lock_guard<std::mutex> g(lock_);
    return seen_;
}

// Asks the server on each call, since the port is known only after Start.
std::string LogServer::HostPort() const
{
    return "127.0.0.1:" + std::to_string(server_.Port());
}

// Returns an empty string when the request is in order, else the text of the fault. It reads no
// shared state, so the caller passes in the key: secret_ for Domain, token_ for the others.
std::string LogServer::CheckSigned(const Request &request, const std::string &key)
{
    const size_t q = request.uri.find("?appID=");
    if (request.method != "POST" || q == std::string::npos) {
        return request.path + ": not a POST with appID";
    }
    const std::string appId = request.uri.substr(q + 7);
    // For path "/p", query "appID=7" and body "a=1" the signed text is
    // "POST&/p&appID=7&a=1&appID=1090". The body enters exactly as received, so the client must
    // sign the same bytes it sends.
    const std::string text = "POST&" + request.path + "&appID=" + appId + "&" + request.body + "&appID=1090";
    const std::string expected = "HMAC-SHA256 appID=" + appId + ", signature=\"" + HmacSha256Base64(key, text) + "\"";
    if (request.Header("Authorization") != expected) {
        return request.path + ": bad signature";
    }
    if (request.Header("Content-Type") != "application/x-www-form-urlencoded;charset=UTF-8") {
        return request.path + ": bad content type";
    }
    return "";
}

// The caller must already hold lock_, since seen_ is changed here without taking it.
Response LogServer::Reject(const std::string &fault)
{
    seen_.push_back(fault);
    return Response::Text(401, "{\"resCode\":401}");
}

Response LogServer::Domain(const Request &request)
{
    std::lock_guard<std::mutex> g(lock_);
    const std::string fault = CheckSigned(request, secret_);
    if (!fault.empty()) {
        return Reject(fault);
    }
    // The fault applies after the signature check, so a badly signed request gets 401 whatever
    // status is configured.
    if (faults_.domainStatus != 200) {
        return Response::Text(faults_.domainStatus, "{}");
    }
    return Response::Text(200,
                          nlohmann::json{{"resCode", 0}, {"serverDomain", HostPort()}, {"accessToken", token_}}.dump());
}

Response LogServer::UploadInfo(const Request &request)
{
    std::lock_guard<std::mutex> g(lock_);
    const std::string fault = CheckSigned(request, token_);
    if (!fault.empty()) {
        return Reject(fault);
    }
    // The last argument turns exceptions off: invalid JSON yields a discarded value, which is not
    // an array and is rejected below.
    const auto list = nlohmann::json::parse(FieldOf(request.body, "fileHashList"), nullptr, false);
    if (!list.is_array() || list.size() != 1 || !list[0].contains("fileSha256") || !list[0].contains("fileSize")) {
        return Reject("bad fileHashList");
    }
    // There is one pending upload. A further upload-info request overwrites it, and Put then
    // checks against the newer values.
    pendingName_ = FieldOf(request.body, "fileName");
    pendingSha_ = list[0]["fileSha256"].get<std::string>();
    pendingSize_ = FieldOf(request.body, "fileSize");
    nlohmann::json headers = nlohmann::json::object();
    const std::string values[] = {"AWS4-HMAC-SHA256 Credential=test/kos", "UNSIGNED-PAYLOAD", "20261214T170000Z",
                                  "keep-alive", HostPort(), pendingSize_, "", "application/zip", "log-uploader"};
    for (size_t i = 0; i < std::size(kPutHeaderNames); ++i) {
        // A dropped header is missing from the answer, yet Put goes on checking it.
        if (faults_.dropUploadInfoMember != kPutHeaderNames[i]) {
            headers[kPutHeaderNames[i]] = values[i];
        }
    }
    const std::string scheme = faults_.plainUploadUrl ? "http://" : "https://";
    // The ids count stored objects: the first upload gets "obj-0" and "flag-0", and the numbers
    // stay the same until a PUT has been stored.
    nlohmann::json info = {{"uploadUrl", scheme + HostPort() + kLogServerPutPath},
                           {"method", "PUT"},
                           {"objectId", "obj-" + std::to_string(objects_.size())},
                           {"headers", headers}};
    nlohmann::json answer = {{"resCode", 0},
                             {"fileUniqueFlag", "flag-" + std::to_string(objects_.size())},
                             {"currentTime", "1765731600"},
                             {"uploadInfoList", faults_.emptyUploadInfoList ? nlohmann::json::array()
                                                                            : nlohmann::json::array({info})}};
    Response response = Response::Text(faults_.uploadInfoStatus, answer.dump());
    // The HTTP server waits this time by its own timer after the handler has returned, so lock_ is
    // not held during the delay.
    response.delayMs = faults_.uploadInfoDelayMs;
    return response;
}

Response LogServer::Put(const Request &request)
{
    std::lock_guard<std::mutex> g(lock_);
    if (request.method != "PUT") {
        return Reject("PUT expected");
    }
    // Has to match the values UploadInfo hands out, entry by entry; the size is compared as text
    // with the Content-Length header.
    const std::string expected[] = {"AWS4-HMAC-SHA256 Credential=test/kos", "UNSIGNED-PAYLOAD", "20261214T170000Z",
                                    "keep-alive", HostPort(), pendingSize_, "", "application/zip", "log-uploader"};
    for (size_t i = 0; i < std::size(kPutHeaderNames); ++i) {
        // Content-MD5 is exempt, so the client may send it or leave it out. The first header that
        // differs ends the check and is named in the fault.
        if (std::string(kPutHeaderNames[i]) != "Content-MD5" && request.Header(kPutHeaderNames[i]) != expected[i]) {
            return Reject(std::string("PUT header ") + kPutHeaderNames[i]);
        }
    }
    // The computed hash is in lower-case hex and compared as text, so the announced one must be in
    // lower case too.
    if (Sha256Hex(request.body) != pendingSha_) {
        return Reject("PUT body does not match fileHashList");
    }
    // Reached when the upload itself was in order; the object is then not stored, so Objects() and
    // the next ids do not change.
    if (faults_.putStatus != 200) {
        return Response::Text(faults_.putStatus, "store failed");
    }
    objects_.push_back({pendingName_, request.body});
    return Response::Text(200, "");
}

Response LogServer::Notify(const Request &request)
{
    std::lock_guard<std::mutex> g(lock_);
    const std::string fault = CheckSigned(request, token_);
    if (!fault.empty()) {
        return Reject(fault);
    }
    // The HTTP status stays 200; a configured failure shows in resCode alone.
    return Response::Text(200, nlohmann::json{{"resCode", faults_.notifyResCode}}.dump());
}

}  // namespace http_server
