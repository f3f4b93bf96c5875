// The answer callbacks of the framework's HTTP links.
#include "analytics/framework/http_collect.h"

#include "analytics/framework/http_header_line.h"
#include "support/rtc_http_cap.h"

namespace framework {

size_t HttpCollectBody(char *data, size_t size, size_t count, void *info)
{
    HttpInfo *record = static_cast<HttpInfo *>(info);
    const size_t length = size * count;
    if (data == nullptr || record == nullptr || RtcHttpBodyFits(record->rspBody.size(), length) == 0) {
        return 0;
    }
    record->rspBody.append(data, length);
    return length;
}

size_t HttpCollectHeader(char *data, size_t size, size_t count, void *info)
{
    HttpInfo *record = static_cast<HttpInfo *>(info);
    if (data != nullptr && record != nullptr) {
        HttpReadHeaderLine(data, size * count, &record->status, &record->rspHeads);
    }
    return size * count;
}

}  // namespace framework
