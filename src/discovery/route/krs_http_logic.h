// One request of the route-service client: an HTTPS POST of the service list
// to one route-server url over libcurl's easy interface, with the client's
// headers, query string, proxy and certificate settings. It also turns the
// outcome into the cache text that the server logic stores (a success head,
// or a complete failure record). One object serves one url once.
#ifndef DODADA_DISCOVERY_ROUTE_KRS_HTTP_LOGIC_H
#define DODADA_DISCOVERY_ROUTE_KRS_HTTP_LOGIC_H

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "discovery/route/krs_module_context.h"
#include "discovery/route/krs_records.h"

typedef void CURL;
struct curl_slist;

namespace krs {

// The body of the failure record.
extern const char *const kFailedCacheBody;

// {"services":[...]} written compactly, names as they are.
std::string MakeServiceListBody(const std::vector<std::string> &services);

// The head of a success cache text: headStart (the "Rule", "Service-List"
// and "Cache-time" lines), "Cache-status: success", one "Cache-Control"
// line for each line of the final header block of responseHeaders that
// names Cache-Control (its value after the first "=", trimmed), and the
// closing blank line.
std::string MakeCacheHeadText(const std::string &headStart, const std::string &responseHeaders);

class KrsHttpLogic {
public:
    KrsHttpLogic(const std::shared_ptr<KrsClientInstance> &instance,
                 const std::shared_ptr<netcradle::KrsModuleContext> &moduleContext, const std::string &url);
    virtual ~KrsHttpLogic();
    KrsHttpLogic(const KrsHttpLogic &) = delete;
    KrsHttpLogic &operator=(const KrsHttpLogic &) = delete;

    // Makes the easy handle, the header list, the url with "?" and the query
    // string, and the body: 0, or 1 without an easy handle.
    int InitHttpLogic();
    // The transfer: 0 when the server answered with status 200, else 1. An
    // answer (headers, body as received or decoded) above the project's
    // answer bound (support/rtc_http_cap.h) ends the transfer and fails it.
    int PostHttpsRequest();
    // Whether the last transfer failed because its answer passed the bound.
    bool AnswerTooLarge() const { return oversized_; }
    // The head of a success cache text, closed by its blank line.
    std::string MakeCacheHead() const;
    // A whole failure cache text.
    std::string MakeFailedCache() const;
    const std::string &GetResponseBody() const { return responseBody_; }
    const std::string &Url() const { return url_; }

    // Appends size * count bytes to the string userdata points to; 0 without
    // one, or when the string would pass the answer bound.
    static size_t WriteCallback(char *data, size_t size, size_t count, void *userdata);

private:
    // "Rule", "Service-List" and "Cache-time" lines.
    std::string MakeHeadStart() const;
    void SetProxyAndCertificate();

    std::shared_ptr<KrsClientInstance> instance_;
    std::shared_ptr<netcradle::KrsModuleContext> moduleContext_;
    std::string url_;
    std::string postBody_;
    std::string responseHeaders_;
    std::string responseBody_;
    CURL *curl_ = nullptr;
    curl_slist *headerList_ = nullptr;
    bool oversized_ = false;
};

}  // namespace krs

#endif
