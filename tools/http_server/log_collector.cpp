// The log-collection endpoint: query, token and multipart "file" of each
// upload the loopback server recorded.
#include "log_collector.h"

namespace http_server {

namespace {

// The value of parameter name ("name=value" or name="value") in a header.
std::string HeaderParam(const std::string &header, const std::string &name)
{
    const std::string key = name + "=";
    size_t at = 0;
    while ((at = header.find(key, at)) != std::string::npos) {
        // The match must start a parameter. In form-data; filename="a"; name="file" the first
        // "name=" sits inside "filename=" after an "e" and is passed over, and the second one,
        // after a blank, counts.
        if (at == 0 || header[at - 1] == ' ' || header[at - 1] == ';') {
            break;
        }
        at += key.size();
    }
    if (at == std::string::npos) {
        return "";
    }
    at += key.size();
    // A quoted value runs to the next quote and may hold blanks or semicolons; if the closing
    // quote is missing, the rest of the header is taken.
    if (at < header.size() && header[at] == '"') {
        const size_t end = header.find('"', at + 1);
        return header.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
    }
    const size_t end = header.find_first_of("; \r\n", at);
    return header.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

}  // namespace

bool MultipartField(const std::string &contentType, const std::string &body, const std::string &name,
                    std::string *fileName, std::string *data)
{
    const std::string boundary = HeaderParam(contentType, "boundary");
    if (contentType.find("multipart/form-data") == std::string::npos || boundary.empty()) {
        return false;
    }
    const std::string delimiter = "--" + boundary;
    size_t at = body.find(delimiter);
    while (at != std::string::npos) {
        // The 2 skips the line break after the delimiter. At the closing delimiter it skips the
        // final "--" instead; no part head follows there, so the search ends with false.
        const size_t headStart = at + delimiter.size() + 2;
        const size_t headEnd = body.find("\r\n\r\n", headStart);
        if (headEnd == std::string::npos) {
            return false;
        }
        // The line break before a delimiter belongs to the delimiter, not to the data, so content
        // that itself ends in a line break keeps it.
        const size_t next = body.find("\r\n" + delimiter, headEnd + 4);
        if (next == std::string::npos) {
            return false;
        }
        const std::string head = body.substr(headStart, headEnd - headStart);
        if (HeaderParam(head, "name") == name) {
            *fileName = HeaderParam(head, "filename");
            *data = body.substr(headEnd + 4, next - headEnd - 4);
            return true;
        }
        // Steps over the line break, so at points to the delimiter again, as it did on entry to
        // the loop.
        at = next + 2;
    }
    return false;
}

// Keeps a reference, so the server must outlive the collector.
LogCollector::LogCollector(HttpServer &server, std::vector<Response> answers) : server_(server)
{
    Answer(std::move(answers));
}

// Replaces the earlier answers, and the server starts again with the first of the new ones.
void LogCollector::Answer(std::vector<Response> answers)
{
    server_.Script(kLogCollectorPath, std::move(answers));
}

std::string LogCollector::Host() const
{
    return "127.0.0.1:" + std::to_string(server_.Port());
}

// Built afresh from the server's records on each call, in order of arrival; requests to other
// paths are left out.
std::vector<LogUpload> LogCollector::Uploads() const
{
    std::vector<LogUpload> uploads;
    for (const Request &request : server_.Requests()) {
        if (request.path != kLogCollectorPath) {
            continue;
        }
        LogUpload upload;
        upload.method = request.method;
        upload.authorization = request.Header("authorization");
        // The only argument: the rest of the URI, "&" of the name included.
        const size_t query = request.uri.find("?file=");
        if (query != std::string::npos) {
            // 6 is the length of "?file=".
            upload.fileQuery = request.uri.substr(query + 6);
        }
        // Without such a part, fileName and fileData stay empty and hasFilePart is false.
        upload.hasFilePart =
            MultipartField(request.Header("content-type"), request.body, "file", &upload.fileName, &upload.fileData);
        uploads.push_back(std::move(upload));
    }
    return uploads;
}

}  // namespace http_server
