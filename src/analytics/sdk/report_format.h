// The analytics report: a clear header and the sealed payload ("event", hex
// of vector + ciphertext of the deflated payload JSON). Documents are
// compact, keys in ascending byte order, strict UTF-8.
#ifndef DODADA_ANALYTICS_SDK_REPORT_FORMAT_H
#define DODADA_ANALYTICS_SDK_REPORT_FORMAT_H

#include <nlohmann/json.hpp>

#include <string>
#include <system_error>
#include <utility>

#include "analytics/sdk/crypto.h"
#include "analytics/sdk/event_record.h"
#include "analytics/sdk/keenstat.h"
#include "analytics/sdk/ks_conf.h"
#include "analytics/sdk/report_common.h"

namespace keenstat::detail {

struct ReportHeader {
    std::string protocol_version;
    std::string compress_mode;
    std::string serviceid;
    std::string appid;
    std::string hmac;
    std::string chifer;
    std::string timestamp;
    std::string servicetag;
    std::string requestid;
};

struct SealedReport {
    ReportHeader header;
    std::string event;
};

struct ReportPayload {
    EventsCommon events_common;
    EventRecords events;
};

void to_json(nlohmann::json &j, const CommonProperties &value);
void to_json(nlohmann::json &j, const EventsCommon &value);
void to_json(nlohmann::json &j, const ReportHeader &value);
void to_json(nlohmann::json &j, const SealedReport &value);
// Throws nlohmann::json exceptions when eventData is not JSON.
void to_json(nlohmann::json &j, const EventRecord &value);

// "zorvi" + event_type_name + "qrt".
std::string report_service_id(EventType type);

// Compact, strict-UTF-8 text of a document (throws on invalid UTF-8).
std::string dump_report_json(const nlohmann::json &doc);

// The payload's JSON text. A record whose data is not JSON or holds text
// that is not UTF-8 is left out with a log line (its id is logged); an
// invalid common part sets invalid_argument and gives an empty text.
std::string payload_json_text(const ReportPayload &payload, std::error_code &ec);
std::string payload_json_text(const EventsCommon &common, const EventRecords &events, std::error_code &ec);

// Payload JSON -> deflate -> envelope_seal: (encrypted key, sealed data).
std::pair<Bytes, Bytes> seal_payload(EVP_PKEY *pubkey, const ReportPayload &payload, std::error_code &ec);
// The same over the payload's parts, without copying them.
std::pair<Bytes, Bytes> seal_payload(EVP_PKEY *pubkey, const EventsCommon &common, const EventRecords &events,
                                     std::error_code &ec);

// The whole report text for the records of one type; empty with ec set on
// any failure (unreadable key: crypto_failure; sealing failure:
// crypto_failure; header text not UTF-8: invalid_argument).
std::string assemble_event_report(const HttpReporterConf &conf, EventType type, const EventRecords &records,
                                  const std::string &requestId, std::error_code &ec);

}  // namespace keenstat::detail

#endif
