// libFuzzer target for what the HTTP clients read from the outside: the log
// server's three answer readers, the transport's URL splitter
// (HTTP_ParseUrl), the framework's WebSocket URL splitter (WsSplitUrl) and
// the framework's answer collection (header lines and body pieces into a
// link's record, under the answer bound). Every input goes through each of
// them:
// - as a NUL-terminated answer body and as a URL;
// - as an answer on the wire: lines up to the first empty line are header
//   lines, the rest the body, cut into pieces whose sizes the body's own
//   bytes choose; with the first byte odd the record already holds nearly
//   the bound, so that the last pieces meet it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "analytics/framework/http_collect.h"
#include "analytics/framework/websocket_url.h"
#include "http/http_common.h"
#include "http/rtc_logserver_util.h"
#include "support/rtc_http_cap.h"

namespace {

void ReadAnswers(const std::string &body)
{
    rtc_logserver::RtcLogServerParam param;
    if (rtc_logserver::ParserGetServerDomainResponse(&param, body.c_str()) == 0 &&
        param.serverDomain.rfind("https://", 0) != 0) {
        std::abort();
    }
    if (rtc_logserver::ParserGetUploadInfoResponse(&param, body.c_str()) == 0 &&
        param.uploadUrl.rfind("https://", 0) != 0) {
        std::abort();
    }
    (void)rtc_logserver::ParseNotifySuccResponse(&param, body.c_str());
}

void SplitUrls(const std::string &url)
{
    const char *host = nullptr;
    const char *path = nullptr;
    if (HTTP_ParseUrl(url.c_str(), &host, &path) != 0 || host < url.c_str() || path < host ||
        path > url.c_str() + url.size()) {
        std::abort();
    }
    framework::WsUrlParts parts;
    if (framework::WsSplitUrl(url, &parts)) {
        const bool tls = strcasecmp(parts.scheme.c_str(), "wss") == 0 || strcasecmp(parts.scheme.c_str(), "https") == 0;
        if (parts.tls != tls || parts.path.empty() || parts.path[0] != '/' ||
            (parts.path.size() > 1 && parts.path[1] == '/')) {
            std::abort();
        }
    }
}

// One link record for every input: its body keeps room for the whole bound,
// so that starting nearly full costs only the bytes that change.
framework::HttpInfo &Record()
{
    static framework::HttpInfo *record = [] {
        auto *made = new framework::HttpInfo;
        made->rspBody.reserve(RTC_HTTP_MAX_BODY_LEN + 1);
        return made;
    }();
    return *record;
}

void Collect(const std::string &answer)
{
    framework::HttpInfo &record = Record();
    record.rspHeads.clear();
    record.status = 0;
    const size_t headEnd = answer.find("\r\n\r\n");
    const std::string head = headEnd == std::string::npos ? answer : answer.substr(0, headEnd + 2);
    const std::string body = headEnd == std::string::npos ? std::string() : answer.substr(headEnd + 4);
    for (size_t start = 0; start < head.size();) {
        const size_t lf = head.find('\n', start);
        const size_t end = lf == std::string::npos ? head.size() : lf + 1;
        // An exact-size copy, so that a read past the line is caught.
        std::vector<char> line(head.begin() + (long)start, head.begin() + (long)end);
        if (framework::HttpCollectHeader(line.data(), 1, line.size(), &record) != line.size()) {
            std::abort();
        }
        start = end;
    }
    const bool nearlyFull = !answer.empty() && (answer[0] & 1) != 0;
    const size_t before = nearlyFull ? RTC_HTTP_MAX_BODY_LEN - body.size() / 2 : 0;
    record.rspBody.resize(before, 'b');
    std::string kept;
    bool refused = false;
    for (size_t at = 0; at < body.size();) {
        const size_t piece = std::min<size_t>(body.size() - at, 1 + (unsigned char)body[at] % 64);
        std::vector<char> bytes(body.begin() + (long)at, body.begin() + (long)(at + piece));
        const size_t taken = framework::HttpCollectBody(bytes.data(), 1, piece, &record);
        const bool fits = before + kept.size() + piece <= RTC_HTTP_MAX_BODY_LEN;
        if (taken != (fits ? piece : 0)) {
            std::abort();
        }
        if (!fits) {
            refused = true;  // libcurl would end the transfer here
            break;
        }
        kept.append(bytes.data(), piece);
        at += piece;
    }
    if (record.rspBody.size() != before + kept.size() || record.rspBody.size() > RTC_HTTP_MAX_BODY_LEN ||
        record.rspBody.compare(before, std::string::npos, kept) != 0 || (refused && !nearlyFull)) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    const std::string untilNul = text.substr(0, strnlen(text.c_str(), text.size()));
    ReadAnswers(untilNul);
    SplitUrls(untilNul);
    Collect(text);
    return 0;
}
