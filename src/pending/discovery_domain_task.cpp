// Placeholder until server discovery is built: no domain query task can be
// started, so a signalling link to a host name fails. The address-text test
// is real: links to address texts do not need the query.
#include <arpa/inet.h>
#include <string.h>

#include "discovery/rtc_domain_query_task.h"
#include "support/rtc_log.h"

namespace {
constexpr uint32_t kNotOffered = 90000001;
}

extern "C" {

uint32_t RtcDomainQueryCheckIsDomain(const char *host)
{
    if (host == nullptr || host[0] == '\0') {
        return 1;
    }
    if (strchr(host, ',') != nullptr) {
        return 0;
    }
    unsigned char addr[sizeof(struct in6_addr)];
    if (inet_pton(AF_INET6, host, addr) == 1 || inet_pton(AF_INET, host, addr) == 1) {
        return 0;
    }
    RTC_LOG_DBG("domain ip");
    return 1;
}

uint32_t RtcDomainQueryStartTask(RtcDomainQueryTask *task)
{
    if (task != nullptr) {
        memset(task, 0, sizeof(*task));
    }
    RTC_LOG_WARN("server discovery is not built: domain query task not started");
    return kNotOffered;
}

uint32_t RtcDomainQueryCheckTaskResult(RtcDomainQueryTask *)
{
    return 0xFFFFFFFFU;
}

uint32_t RtcDomainQueryCancelTask(RtcDomainQueryTask *)
{
    return 0;
}

}  // extern "C"
