// Reading of libcurl's response header lines and the names of its result
// codes.
#ifndef DODADA_ANALYTICS_FRAMEWORK_HTTP_HEADER_LINE_H
#define DODADA_ANALYTICS_FRAMEWORK_HTTP_HEADER_LINE_H

#include <cstddef>
#include <string>

#include "analytics/framework/http.h"

namespace framework {

// One header line of len bytes (not terminated). A status line ("HTTP/"
// and longer than 9 characters) sets *status to the number after its first
// blank (0 when none; at most 9 digits are read); another line, less a
// final CR LF, that holds a colon is appended to heads as key (before the
// first colon) and value (after it, less one leading blank). Lines without
// a colon are ignored.
void HttpReadHeaderLine(const char *data, size_t len, int *status, HttpHeadList *heads);

// The name of a libcurl result code as libcurl's header spells it (codes
// 0 to 97), "unknow" for any other.
std::string HttpCurlCodeName(int code);

}  // namespace framework

#endif
