// The log-collection endpoint on the loopback HTTP(S) server: answers POST
// /v1/api/vlrtc_client/log_collect?file=<name> from a script and reads every
// upload back: the "file" query, the "Authorization: Token ..." header and
// the multipart field "file". The server library hands the query over
// percent-decoded: a name holding "#" or "+" arrives whole only when the
// client escaped them ("#" would end the URL, "+" would become a blank).
#ifndef DODADA_TOOLS_LOG_COLLECTOR_H
#define DODADA_TOOLS_LOG_COLLECTOR_H

#include <string>
#include <vector>

#include "http_server.h"

namespace http_server {

inline constexpr const char *kLogCollectorPath = "/v1/api/vlrtc_client/log_collect";

struct LogUpload {
    std::string method;
    std::string fileQuery;      // the "file" query value, decoded
    std::string authorization;  // the "Authorization" header
    bool hasFilePart = false;   // a multipart field named "file" was found
    std::string fileName;       // its filename parameter
    std::string fileData;       // its content
    // A POST with "Authorization: Token <token>" and a "file" field.
    bool Valid(const std::string &token) const
    {
        return method == "POST" && authorization == "Token " + token && hasFilePart;
    }
};

// The field named name of a multipart/form-data body.
bool MultipartField(const std::string &contentType, const std::string &body, const std::string &name,
                    std::string *fileName, std::string *data);

class LogCollector {
public:
    LogCollector(HttpServer &server, std::vector<Response> answers);
    void Answer(std::vector<Response> answers);
    std::vector<LogUpload> Uploads() const;
    // "127.0.0.1:port": the collection host.
    std::string Host() const;

private:
    HttpServer &server_;
};

}  // namespace http_server

#endif
