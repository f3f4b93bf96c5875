// The flat interface over the builder and the instance.
#include "analytics/sdk/ks_flat.h"

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <system_error>

#include "analytics/framework/engine_mgr.h"
#include "analytics/framework/engine_sdk.h"
#include "analytics/framework/fw_logger.h"
#include "analytics/framework/http_mgr.h"
#include "analytics/sdk/keenstat.h"
#include "analytics/sdk/ks_builder.h"

struct ks_builder {
    keenstat::KsBuilder builder;
};
struct ks_instance {
    std::unique_ptr<keenstat::Keenstat> instance;
};
struct ks_string {
    std::string text;
};
struct ks_error {
    std::error_code code;
};
struct ks_url_map {
    std::map<keenstat::EventType, std::string> urls;
};
struct ks_properties {
    keenstat::Properties entries;
};

extern "C" {

ks_builder *ks_builder_new(const ks_string *logFolder, const ks_string *logFileName, int logLevel, int logSizeKiB)
{
    if (logFolder == nullptr || logFileName == nullptr) {
        return nullptr;
    }
    return new ks_builder {keenstat::KsBuilder(logFolder->text, logFileName->text, logLevel, logSizeKiB)};
}

void ks_builder_free(ks_builder *builder)
{
    delete builder;
}

void ks_builder_set_service_tag(ks_builder *builder, const ks_string *value)
{
    if (builder != nullptr && value != nullptr) {
        builder->builder.serviceTag(value->text);
    }
}

void ks_builder_set_app_id(ks_builder *builder, const ks_string *value)
{
    if (builder != nullptr && value != nullptr) {
        builder->builder.appId(value->text);
    }
}

void ks_builder_set_app_version(ks_builder *builder, const ks_string *value)
{
    if (builder != nullptr && value != nullptr) {
        builder->builder.appVersion(value->text);
    }
}

void ks_builder_set_device_type(ks_builder *builder, const ks_string *value)
{
    if (builder != nullptr && value != nullptr) {
        builder->builder.deviceType(value->text);
    }
}

ks_builder *ks_builder_set_db_path(ks_builder *builder, const ks_string *value)
{
    if (builder != nullptr && value != nullptr) {
        builder->builder.dbPath(value->text);
    }
    return builder;
}

ks_builder *ks_builder_set_pubkey_path(ks_builder *builder, const ks_string *value)
{
    if (builder != nullptr && value != nullptr) {
        builder->builder.pubkeyPath(value->text);
    }
    return builder;
}

ks_builder *ks_builder_set_ca_cert_path(ks_builder *builder, const ks_string *value)
{
    if (builder != nullptr && value != nullptr) {
        builder->builder.caCertPath(value->text);
    }
    return builder;
}

ks_builder *ks_builder_set_report_url_map(ks_builder *builder, const ks_url_map *map)
{
    if (builder != nullptr && map != nullptr) {
        builder->builder.reportUrlMap(map->urls);
    }
    return builder;
}

ks_instance *ks_builder_build(ks_builder *builder, ks_error *error)
{
    if (builder == nullptr || error == nullptr) {
        return nullptr;
    }
    return new ks_instance {builder->builder.build(error->code)};
}

void ks_shutdown(void)
{
    framework::EngineSDK::GetInstance().Stop();
    // The reports are the only HTTP work of the process: with the engine
    // gone its HTTP thread ends too, instead of outliving the service.
    framework::EngineMgr::GetInstance().GetHttpMgr().StopThread();
    // The process-wide log file the builder's logger opened is closed with
    // the rest: a service taken down leaves no descriptor open.
    framework::LoggerImpl::GetInstance().Stop();
}

void ks_instance_free(ks_instance *instance)
{
    delete instance;
}

void ks_add_event(ks_instance *instance, int64_t type, const ks_string *name, const ks_properties *properties,
                  ks_error *error)
{
    if (instance == nullptr || instance->instance == nullptr || name == nullptr || properties == nullptr ||
        error == nullptr) {
        return;
    }
    error->code = instance->instance->AddEvent(static_cast<keenstat::EventType>(type), name->text, properties->entries);
}

void ks_add_event_and_report(ks_instance *instance, int64_t type, const ks_string *name,
                             const ks_properties *properties, ks_error *error)
{
    if (instance == nullptr || instance->instance == nullptr || name == nullptr || properties == nullptr ||
        error == nullptr) {
        return;
    }
    error->code =
        instance->instance->AddEventAndReport(static_cast<keenstat::EventType>(type), name->text, properties->entries);
}

void ks_report(ks_instance *instance, int64_t type, ks_error *error)
{
    if (instance == nullptr || instance->instance == nullptr || error == nullptr) {
        return;
    }
    error->code = instance->instance->Report(static_cast<keenstat::EventType>(type));
}

ks_error *ks_error_new(void)
{
    return new ks_error {};
}

void ks_error_free(ks_error *error)
{
    delete error;
}

bool ks_error_failed(const ks_error *error)
{
    return error == nullptr || error->code.value() != 0;
}

int ks_error_value(const ks_error *error)
{
    return error != nullptr ? error->code.value() : 0;
}

void ks_error_message(const ks_error *error, ks_string *out)
{
    if (error != nullptr && out != nullptr) {
        out->text = error->code.message();
    }
}

ks_url_map *ks_url_map_new(void)
{
    return new ks_url_map {};
}

void ks_url_map_free(ks_url_map *map)
{
    delete map;
}

void ks_url_map_set(ks_url_map *map, int64_t type, const ks_string *url)
{
    if (map != nullptr && url != nullptr) {
        (void)map->urls.emplace(static_cast<keenstat::EventType>(type), url->text);
    }
}

ks_properties *ks_properties_new(void)
{
    return new ks_properties {};
}

void ks_properties_free(ks_properties *properties)
{
    delete properties;
}

void ks_properties_set(ks_properties *properties, const ks_string *key, const ks_string *value)
{
    if (properties != nullptr && key != nullptr && value != nullptr) {
        (void)properties->entries.emplace(key->text, value->text);
    }
}

ks_string *ks_string_new(void)
{
    return new ks_string {};
}

void ks_string_free(ks_string *string)
{
    delete string;
}

void ks_string_assign(ks_string *string, const char *text, uint32_t maxLength)
{
    if (string == nullptr || text == nullptr) {
        return;
    }
    string->text.assign(text, strnlen(text, maxLength));
}

const char *ks_string_c_str(const ks_string *string)
{
    return string != nullptr ? string->text.c_str() : nullptr;
}

uint32_t ks_string_length(const ks_string *string)
{
    return string != nullptr ? static_cast<uint32_t>(string->text.size()) : 0;
}

}  // extern "C"
