// The report and payload documents and their assembly.
#include "analytics/sdk/report_format.h"

#include <chrono>

#include "analytics/sdk/ks_log.h"

namespace keenstat::detail {
namespace {

using nlohmann::json;

std::error_code InvalidArgument()
{
    return std::make_error_code(std::errc::invalid_argument);
}

json EventsArray(const EventRecords &records)
{
    json events = json::array();
    for (const EventRecord &record : records) {
        events.push_back(record);
    }
    return events;
}

// The slow path, taken only when the whole payload could not be converted:
// each record alone, the ones that fail left out.
json EventsArrayLeavingOutInvalid(const EventRecords &records)
{
    json events = json::array();
    for (const EventRecord &record : records) {
        try {
            json one = record;
            (void)dump_report_json(one);
            events.push_back(std::move(one));
        } catch (const std::exception &e) {
            KS_LOG(framework::LOG_ERR) << "event left out of the report, id:" << record.id << " reason:" << e.what();
        }
    }
    return events;
}

}  // namespace

void to_json(json &j, const CommonProperties &v)
{
    j = json {{"_rom_ver", v._rom_ver},
              {"_ovra_ver", v._ovra_ver},
              {"_model", v._model},
              {"_mcc", v._mcc},
              {"_mnc", v._mnc},
              {"_package_name", v._package_name},
              {"_app_ver", v._app_ver},
              {"_lib_ver", v._lib_ver},
              {"_channel", v._channel},
              {"_lib_name", v._lib_name},
              {"_oaid_tracking_flag", v._oaid_tracking_flag},
              {"_net_type", v._net_type},
              {"_carrier", v._carrier}};
}

void to_json(json &j, const EventsCommon &v)
{
    j = json {{"androidid", v.androidid}, {"imei", v.imei}, {"uuid", v.uuid},
              {"udid", v.udid},           {"oaid", v.oaid}, {"upid", v.upid},
              {"sn", v.sn},               {"properties", v.properties},
              {"events_global_properties", v.events_global_properties}};
}

void to_json(json &j, const ReportHeader &v)
{
    j = json {{"protocol_version", v.protocol_version},
              {"compress_mode", v.compress_mode},
              {"serviceid", v.serviceid},
              {"appid", v.appid},
              {"hmac", v.hmac},
              {"chifer", v.chifer},
              {"timestamp", v.timestamp},
              {"servicetag", v.servicetag},
              {"requestid", v.requestid}};
}

void to_json(json &j, const SealedReport &v)
{
    j = json {{"header", v.header}, {"event", v.event}};
}

void to_json(json &j, const EventRecord &v)
{
    j = json {{"event", v.eventName},
              {"event_session_name", ""},
              {"eventtime", v.eventTime},
              {"first_session_event", ""},
              {"nc_common_flag", ""},
              {"properties", json::parse(v.eventData)},
              {"type", event_type_name(static_cast<EventType>(v.eventType))}};
}

std::string report_service_id(EventType type)
{
    return "zorvi" + event_type_name(type) + "qrt";
}

std::string dump_report_json(const json &doc)
{
    return doc.dump(-1, ' ', false, json::error_handler_t::strict);
}

std::string payload_json_text(const ReportPayload &payload, std::error_code &ec)
{
    return payload_json_text(payload.events_common, payload.events, ec);
}

std::string payload_json_text(const EventsCommon &eventsCommon, const EventRecords &events, std::error_code &ec)
{
    json common;
    try {
        common = eventsCommon;
        (void)dump_report_json(common);
    } catch (const std::exception &e) {
        KS_LOG(framework::LOG_ERR) << "events_common is not valid:" << e.what();
        ec = InvalidArgument();
        return {};
    }
    json doc;
    doc["events_common"] = std::move(common);
    try {
        doc["events"] = EventsArray(events);
        return dump_report_json(doc);
    } catch (const std::exception &) {
        doc["events"] = EventsArrayLeavingOutInvalid(events);
    }
    try {
        return dump_report_json(doc);
    } catch (const std::exception &e) {
        KS_LOG(framework::LOG_ERR) << "payload is not valid:" << e.what();
        ec = InvalidArgument();
    }
    return {};
}

std::pair<Bytes, Bytes> seal_payload(EVP_PKEY *pubkey, const ReportPayload &payload, std::error_code &ec)
{
    return seal_payload(pubkey, payload.events_common, payload.events, ec);
}

std::pair<Bytes, Bytes> seal_payload(EVP_PKEY *pubkey, const EventsCommon &common, const EventRecords &events,
                                     std::error_code &ec)
{
    if (ec) {
        return {};
    }
    const std::string text = payload_json_text(common, events, ec);
    if (ec) {
        return {};
    }
    const Bytes compressed = deflate(reinterpret_cast<const uint8_t *>(text.data()), text.size());
    if (compressed.empty() && !text.empty()) {
        // Sealing an empty stream would send a report without its events.
        KS_LOG(framework::LOG_ERR) << "compression failed, nothing is sealed.";
        ec = make_error_code(KsErrc::crypto_failure);
        return {};
    }
    auto sealed = envelope_seal(pubkey, compressed, ec);
    if (ec) {
        return {};
    }
    return sealed;
}

std::string assemble_event_report(const HttpReporterConf &conf, EventType type, const EventRecords &records,
                                  const std::string &requestId, std::error_code &ec)
{
    KS_LOG(framework::LOG_INF) << "static_cast<int64_t>(type)" << ":" << static_cast<int64_t>(type) << " "
                               << "request_id" << ":" << requestId;
    if (ec) {
        return {};
    }
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    const UniquePkey pubkey = read_pubkey(conf.pubkey_path, ec);
    if (ec) {
        return {};
    }
    const auto [encryptedKey, sealed] = seal_payload(pubkey.get(), conf.events_common, records, ec);
    if (ec) {
        return {};
    }
    ReportHeader header;
    header.protocol_version = "1";
    header.compress_mode = "1";
    header.serviceid = report_service_id(type);
    header.appid = conf.app_id;
    header.hmac = "";
    header.chifer = to_hex(encryptedKey);
    header.timestamp = std::to_string(micros / 1000);
    header.servicetag = conf.service_tag;
    header.requestid = requestId;
    try {
        // The document of a SealedReport, built in place: the sealed text is
        // the largest part of the report and is moved, not copied.
        json doc;
        doc["header"] = header;
        doc["event"] = to_hex(sealed);
        return dump_report_json(doc);
    } catch (const std::exception &e) {
        KS_LOG(framework::LOG_ERR) << "report header is not valid:" << e.what();
        ec = InvalidArgument();
    }
    return {};
}

}  // namespace keenstat::detail
