// What the domain query's files share: the start-up of its thread (route
// lookup or the test setting, then storing the signalling address) and the
// process-lifetime result set.
#ifndef DODADA_DISCOVERY_QUERY_RTC_DOMAIN_QUERY_INTERNAL_H
#define DODADA_DISCOVERY_QUERY_RTC_DOMAIN_QUERY_INTERNAL_H

#include <stdint.h>

#include <mutex>

#include "discovery/rtc_domain_query.h"

namespace rtc_domain_query {

// How the start-up of the thread ended.
enum class StartResult {
    kResolve,  // a host name is stored: the DNS cycles follow
    kDone,     // an address literal of the test setting is stored: no cycles
    kFail,     // nothing (more) to do: the thread ends with its flag cleared
};

// True when the domain setting of cfg (an RtcServiceGlobalCfg) is a ws://
// or wss:// url: the test setting that stands for the route's answer.
bool HasUrlSetting(const void *cfg);
// Stores the url of the test setting (on the caller's thread, so that the
// signalling address is known when RtcDomainQueryInit returns).
StartResult StartFromSetting(void *cfg);
// Route lookup and storing of the signalling address into cfg.
StartResult StartFromRouteService(void *cfg);

// The result set and its lock: both live for the whole process, so that a
// task copying the results while the module restarts never meets a
// destroyed lock.
std::mutex &ResultMutex();
RtcDomainQueryIpInfo *Results();

}  // namespace rtc_domain_query

#endif
