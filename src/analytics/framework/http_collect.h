// How a link's transfer gathers its answer into the link's record: the
// header lines (read by HttpReadHeaderLine) and the body, bounded by the
// project's answer bound (support/rtc_http_cap.h). libcurl calls both with
// the record as user data.
#ifndef DODADA_ANALYTICS_FRAMEWORK_HTTP_COLLECT_H
#define DODADA_ANALYTICS_FRAMEWORK_HTTP_COLLECT_H

#include <cstddef>

#include "analytics/framework/http_mgr.h"

namespace framework {

// Appends size * count bytes to the record's body and returns that count;
// 0 (libcurl then ends the transfer with CURLE_WRITE_ERROR) without data or
// record, or when the body would pass the bound.
size_t HttpCollectBody(char *data, size_t size, size_t count, void *info);

// Reads one header line into the record's status or header list; returns
// size * count (a line is never refused).
size_t HttpCollectHeader(char *data, size_t size, size_t count, void *info);

}  // namespace framework

#endif
