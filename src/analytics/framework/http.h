// The framework's HTTP(S) link interface: one request at a time per link,
// the outcome delivered on the thread of the engine that made the link.
#ifndef DODADA_ANALYTICS_FRAMEWORK_HTTP_H
#define DODADA_ANALYTICS_FRAMEWORK_HTTP_H

#include <functional>
#include <list>
#include <string>

namespace framework {

struct HttpHeadData {
    std::string key;
    std::string value;
};

using HttpHeadList = std::list<HttpHeadData>;

// Proxy settings of one request. The client empties the password buffer
// right after handing it to libcurl.
struct HttpProxyInfo {
    std::string addr;      // as libcurl takes a proxy ("host:port")
    std::string user;
    char password[129] = {0};
};

// Outcome codes besides an HTTP status.
enum : int { HTTP_CODE_TRANSFER_FAILED = 12, HTTP_CODE_TIMEOUT = 13 };

// (link id, code, message, response headers, response body): a completed
// exchange gives its HTTP status, an empty message, the headers in arrival
// order and the body; a failed transfer gives 12 and libcurl's error name.
using HttpRspCallback =
    std::function<void(int linkId, int code, const std::string &msg, const HttpHeadList &heads, const std::string &body)>;

// Request methods by number; any other number means GET.
enum : int { HTTP_POST = 0, HTTP_DELETE = 1, HTTP_PUT = 2, HTTP_GET = 3, HTTP_HEAD = 4 };

class IHttp {
public:
    virtual ~IHttp() = default;
    // 0 when the request started (or the link is unknown: nothing is sent),
    // -1 when refused (a request of this link is in flight). The callback
    // takes over only when the request is accepted.
    virtual int SendMsg(int method, const std::string &url, const HttpHeadList &heads, const std::string &body,
                        HttpRspCallback callback, HttpProxyInfo *proxy) = 0;
    // Cancels the running request; 1 when a callback was registered.
    virtual int Close() = 0;
    virtual int GetLinkId() = 0;
    // The CA file against which the server's certificate and host name are
    // verified; empty: the system's trust store. Applied from the next send.
    virtual void SetCaFile(const std::string &path) = 0;
};

}  // namespace framework

#endif
